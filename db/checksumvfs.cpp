#include "db/checksumvfs.h"

#include <sqlite3.h>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace tolva::checksumvfs {

namespace {

// File controls of the layer, far from SQLite's own numbers; a file system without the layer
// answers SQLITE_NOTFOUND.
constexpr int kLayoutControl = 0x546f6c01;
constexpr int kConversionControl = 0x546f6c02;
enum ConversionStep { kBegin = 1, kRolledBack = 2, kCommitted = 3 };

// Newer SQLite reads parts of a page when the file system says it may; a part cannot be
// verified, so the layer never says so.
constexpr int kSubpageRead = 0x00008000;

constexpr int kWalHeaderSize = 32;
constexpr int kFrameHeaderSize = 24;
constexpr std::uint32_t kWalMagic = 0x377f0682;  // the low bit says the frame sums read big-endian words
// A database of more than 1 GiB never uses the page that holds this byte: SQLite's locks live
// there.
constexpr sqlite3_int64 kPendingByte = 0x40000000;

enum class Layout { Unknown, Plain, Checksummed };

// What the files of one database share, whichever connection opened them: the layout the
// newest page 1 that went through the layer tells. The log of a database finds its state by
// name, so the layer works whatever other layers SQLite has above it.
struct Books {
    std::atomic<Layout> layout{Layout::Unknown};
    std::atomic<int> pageSize{0};
    std::atomic<bool> converting{false};
    Layout beforeConversion = Layout::Unknown;
    int openFiles = 0;  // under registryMutex

    [[nodiscard]] bool seals() const { return converting || layout == Layout::Checksummed; }
    [[nodiscard]] bool verifies() const { return !converting && layout == Layout::Checksummed; }
};

// Never destroyed: connections kept in static objects of a program close while it exits,
// after the statics made later than theirs are gone.
std::mutex& registryMutex = *new std::mutex;
std::map<std::string, std::unique_ptr<Books>>& registry()
{
    static auto* books = new std::map<std::string, std::unique_ptr<Books>>;
    return *books;
}

Books* acquireBooks(const std::string& path, bool create)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(path);
    if (it == registry().end()) {
        if (!create)
            return nullptr;
        it = registry().emplace(path, std::make_unique<Books>()).first;
    }
    ++it->second->openFiles;
    return it->second.get();
}

void releaseBooks(Books* books)
{
    std::lock_guard lock(registryMutex);
    for (auto it = registry().begin(); it != registry().end(); ++it) {
        if (it->second.get() == books) {
            if (--books->openFiles == 0)
                registry().erase(it);
            return;
        }
    }
}

sqlite3_vfs* lowerVfs = nullptr;
sqlite3_vfs checksumVfs{};

// A file of the layer: the file of the file system below follows it in the same allocation.
struct File {
    sqlite3_file base;
    Books* books = nullptr;
    bool isLog = false;
    bool freshAtOpen = false;  // an empty database file: SQLite may write pages before page 1
    std::string name;
    std::vector<unsigned char> scratch;
};
constexpr int kFileSize = int((sizeof(File) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t));

File& ours(sqlite3_file* f)
{
    return *reinterpret_cast<File*>(f);
}

sqlite3_file* lower(sqlite3_file* f)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kFileSize);
}

int lowerRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return lower(f)->pMethods->xRead(lower(f), buffer, amount, offset);
}

int lowerWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    return lower(f)->pMethods->xWrite(lower(f), buffer, amount, offset);
}

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void putBigEndian32(std::uint32_t value, unsigned char* p)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

std::uint32_t littleEndian32(const unsigned char* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

bool isPageSize(int amount)
{
    return amount >= 512 && amount <= 65536 && (amount & (amount - 1)) == 0;
}

bool isDatabaseHeader(const unsigned char* data)
{
    return std::memcmp(data, "SQLite format 3", 16) == 0;
}

// Takes the page size and the reserved bytes from a database header on its way through.
void noteHeader(Books& books, const unsigned char* header)
{
    if (!isDatabaseHeader(header))
        return;
    const int size = (header[16] << 8) | header[17];
    books.pageSize = size == 1 ? 65536 : size;
    books.layout = header[20] == kReserveBytes ? Layout::Checksummed : Layout::Plain;
}

bool checksumMatches(const unsigned char* page, int size)
{
    unsigned char sum[kReserveBytes];
    computeChecksum(page, size, sum);
    return std::memcmp(sum, page + size - kReserveBytes, kReserveBytes) == 0;
}

thread_local Mismatch lastFailure;

int mismatch(const File& file, long long page, long long frame)
{
    lastFailure.file = file.name;
    lastFailure.page = page;
    if (frame > 0)
        sqlite3_log(SQLITE_IOERR_DATA, "checksum of page %lld in frame %lld of \"%s\" does not match", page, frame,
                    file.name.c_str());
    else
        sqlite3_log(SQLITE_IOERR_DATA, "checksum of page %lld of \"%s\" does not match", page, file.name.c_str());
    return SQLITE_IOERR_DATA;
}

// `amount` bytes of `data` with the page's checksum in its last bytes, in the file's scratch
// buffer: the caller's buffer is SQLite's and stays as it was.
const unsigned char* sealed(File& file, const void* data, int amount)
{
    if (file.scratch.size() < size_t(amount))
        file.scratch.resize(size_t(amount));
    std::memcpy(file.scratch.data(), data, size_t(amount));
    computeChecksum(file.scratch.data(), amount, file.scratch.data() + amount - kReserveBytes);
    return file.scratch.data();
}

// --- the database file -----------------------------------------------------------------------

// Pages that SQLite wrote into a new file before its page 1 told that they have checksums (it
// writes a page out when its cache is full, in no particular order) get them now.
int sealPagesWrittenBefore(sqlite3_file* f)
{
    File& file = ours(f);
    const int pageSize = file.books->pageSize;
    sqlite3_int64 size = 0;
    if (int rc = lower(f)->pMethods->xFileSize(lower(f), &size); rc != SQLITE_OK)
        return rc;
    std::vector<unsigned char> page(size_t(pageSize), 0);
    for (sqlite3_int64 offset = pageSize; offset + pageSize <= size; offset += pageSize) {
        if (offset <= kPendingByte && kPendingByte < offset + pageSize)
            continue;
        if (int rc = lowerRead(f, page.data(), pageSize, offset); rc != SQLITE_OK)
            return rc;
        unsigned char sum[kReserveBytes];
        computeChecksum(page.data(), pageSize, sum);
        if (std::memcmp(sum, page.data() + pageSize - kReserveBytes, kReserveBytes) != 0) {
            if (int rc = lowerWrite(f, sum, kReserveBytes, offset + pageSize - kReserveBytes); rc != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

thread_local std::uint64_t pagesReadByThread = 0;

int databaseRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    File& file = ours(f);
    const int rc = lowerRead(f, buffer, amount, offset);
    if (rc != SQLITE_OK)
        return rc;  // a short read is zeros past the end of the file: nothing to verify
    if (amount == file.books->pageSize)
        ++pagesReadByThread;
    const auto* data = static_cast<const unsigned char*>(buffer);
    if (offset == 0 && amount >= 100)
        noteHeader(*file.books, data);
    if (file.books->verifies() && amount == file.books->pageSize && offset % amount == 0 && !checksumMatches(data, amount))
        return mismatch(file, offset / amount + 1, 0);
    return SQLITE_OK;
}

int databaseWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    File& file = ours(f);
    Books& books = *file.books;
    const Layout before = books.layout;
    if (offset == 0 && amount >= 100)
        noteHeader(books, static_cast<const unsigned char*>(buffer));
    int rc;
    if (books.seals() && amount == books.pageSize && offset % amount == 0)
        rc = lowerWrite(f, sealed(file, buffer, amount), amount, offset);
    else
        rc = lowerWrite(f, buffer, amount, offset);
    if (rc == SQLITE_OK && file.freshAtOpen && before == Layout::Unknown && books.layout == Layout::Checksummed)
        rc = sealPagesWrittenBefore(f);
    return rc;
}

// --- the log -----------------------------------------------------------------------------------
//
// A frame of the log is a 24-byte header and a page. SQLite sums each frame into its header
// (over the page, chained to the frame before) before the page reaches the layer, so the
// layer sums the frame again once the page carries its checksum; the sums SQLite keeps in
// memory for the next frame are not used: it sums each new frame from the previous one's
// header, as the layer does, or the layer sums it again. A page that SQLite writes again over
// a frame of the same transaction gets its checksum too, and SQLite sums those frames again
// from the file when the transaction commits.

sqlite3_int64 frameStart(int pageSize, sqlite3_int64 offset)
{
    if (offset < kWalHeaderSize)
        return -1;
    const sqlite3_int64 frameSize = pageSize + kFrameHeaderSize;
    return kWalHeaderSize + (offset - kWalHeaderSize) / frameSize * frameSize;
}

bool isFramePage(int pageSize, int amount, sqlite3_int64 offset)
{
    return amount == pageSize && frameStart(pageSize, offset) + kFrameHeaderSize == offset;
}

// SQLite's sum of a log frame: pairs of 32-bit words, big-endian in a log whose magic number
// says so and little-endian otherwise.
void sumFrameBytes(bool bigEndianWords, const unsigned char* data, int size, std::uint32_t& s1, std::uint32_t& s2)
{
    for (int i = 0; i < size; i += 8) {
        const std::uint32_t w1 = bigEndianWords ? bigEndian32(data + i) : littleEndian32(data + i);
        const std::uint32_t w2 = bigEndianWords ? bigEndian32(data + i + 4) : littleEndian32(data + i + 4);
        s1 += w1 + s2;
        s2 += w2 + s1;
    }
}

// Sums the frame at `start` again over its page as the file now holds it.
int resumFrame(sqlite3_file* f, sqlite3_int64 start, const unsigned char* page, int pageSize)
{
    unsigned char walHeader[kWalHeaderSize];
    if (int rc = lowerRead(f, walHeader, kWalHeaderSize, 0); rc != SQLITE_OK)
        return rc;
    const std::uint32_t magic = bigEndian32(walHeader);
    if ((magic & ~1u) != kWalMagic || bigEndian32(walHeader + 8) != std::uint32_t(pageSize))
        return SQLITE_OK;  // not a log SQLite would read
    const bool bigEndianWords = (magic & 1) != 0;
    unsigned char previous[8];
    if (start == kWalHeaderSize) {
        std::memcpy(previous, walHeader + 24, 8);
    } else if (int rc = lowerRead(f, previous, 8, start - pageSize - kFrameHeaderSize + 16); rc != SQLITE_OK) {
        return rc;
    }
    unsigned char frame[kFrameHeaderSize];
    if (int rc = lowerRead(f, frame, kFrameHeaderSize, start); rc != SQLITE_OK)
        return rc;
    std::uint32_t s1 = bigEndian32(previous);
    std::uint32_t s2 = bigEndian32(previous + 4);
    sumFrameBytes(bigEndianWords, frame, 8, s1, s2);
    sumFrameBytes(bigEndianWords, page, pageSize, s1, s2);
    unsigned char sums[8];
    putBigEndian32(s1, sums);
    putBigEndian32(s2, sums + 4);
    return lowerWrite(f, sums, 8, start + 16);
}

// Whether the frame at `start` holds SQLite's sum: the sum stored in the frame before it (or in
// the log's header), carried over the frame's first 8 bytes and its page. `frame` is the whole
// frame, `walHeader` the log's header.
bool frameSumHolds(sqlite3_file* f, const unsigned char* walHeader, sqlite3_int64 start, const unsigned char* frame, int pageSize)
{
    unsigned char previous[8];
    if (start == kWalHeaderSize)
        std::memcpy(previous, walHeader + 24, 8);
    else if (lowerRead(f, previous, 8, start - pageSize - kFrameHeaderSize + 16) != SQLITE_OK)
        return false;
    std::uint32_t s1 = bigEndian32(previous);
    std::uint32_t s2 = bigEndian32(previous + 4);
    const bool bigEndianWords = (bigEndian32(walHeader) & 1) != 0;
    sumFrameBytes(bigEndianWords, frame, 8, s1, s2);
    sumFrameBytes(bigEndianWords, frame + kFrameHeaderSize, pageSize, s1, s2);
    return std::memcmp(frame + 8, walHeader + 16, 8) == 0 && s1 == bigEndian32(frame + 16) && s2 == bigEndian32(frame + 20);
}

// SQLite plays a log back up to the first frame whose sum fails, and takes that frame for one
// a crash cut short: the frames after it are dropped without a word. A frame cut short is the
// last one written, so a frame whose page fails its checksum, followed by frames of the same
// log that hold their sums up to the end of a transaction, was written whole and changed on
// the disk afterwards: damage, and committed rows would be lost with it.
bool committedFramesFollow(sqlite3_file* f, sqlite3_int64 start, const unsigned char* frame, int pageSize)
{
    unsigned char walHeader[kWalHeaderSize];
    if (lowerRead(f, walHeader, kWalHeaderSize, 0) != SQLITE_OK || (bigEndian32(walHeader) & ~1u) != kWalMagic
        || bigEndian32(walHeader + 8) != std::uint32_t(pageSize) || std::memcmp(frame + 8, walHeader + 16, 8) != 0)
        return false;
    if (frameSumHolds(f, walHeader, start, frame, pageSize))
        return false;  // SQLite takes the frame; its page fails when it is read
    sqlite3_int64 size = 0;
    if (lower(f)->pMethods->xFileSize(lower(f), &size) != SQLITE_OK)
        return false;
    const sqlite3_int64 frameSize = pageSize + kFrameHeaderSize;
    std::vector<unsigned char> next(static_cast<size_t>(frameSize));
    for (sqlite3_int64 at = start + frameSize; at + frameSize <= size; at += frameSize) {
        if (lowerRead(f, next.data(), int(frameSize), at) != SQLITE_OK || !frameSumHolds(f, walHeader, at, next.data(), pageSize))
            return false;
        if (bigEndian32(next.data() + 4) != 0)
            return true;  // the end of a transaction
    }
    return false;
}

int logRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    File& file = ours(f);
    const int rc = lowerRead(f, buffer, amount, offset);
    if (rc != SQLITE_OK)
        return rc;
    // SQLite reads whole frames when it plays the log back after a program that did not end.
    const int pageSize = file.books->pageSize;
    if (pageSize > 0 && amount == pageSize + kFrameHeaderSize && frameStart(pageSize, offset) == offset
        && file.books->verifies()) {
        const auto* frame = static_cast<const unsigned char*>(buffer);
        if (!checksumMatches(frame + kFrameHeaderSize, pageSize) && committedFramesFollow(f, offset, frame, pageSize))
            return mismatch(file, bigEndian32(frame), (offset - kWalHeaderSize) / (pageSize + kFrameHeaderSize) + 1);
        return SQLITE_OK;
    }
    if (!isPageSize(amount) || !isFramePage(amount, amount, offset))
        return rc;
    const auto* data = static_cast<const unsigned char*>(buffer);
    if (isDatabaseHeader(data))
        noteHeader(*file.books, data);
    if (file.books->verifies() && amount == file.books->pageSize && !checksumMatches(data, amount)) {
        const sqlite3_int64 start = offset - kFrameHeaderSize;
        unsigned char number[4] = {};
        (void)lowerRead(f, number, 4, start);
        return mismatch(file, bigEndian32(number), (start - kWalHeaderSize) / (amount + kFrameHeaderSize) + 1);
    }
    return SQLITE_OK;
}

int logWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    File& file = ours(f);
    Books& books = *file.books;
    const int pageSize = books.pageSize;
    const auto* data = static_cast<const unsigned char*>(buffer);
    if (pageSize > 0 && isFramePage(pageSize, amount, offset)) {
        if (isDatabaseHeader(data))
            noteHeader(books, data);  // a conversion's new page 1
        if (!books.seals())
            return lowerWrite(f, buffer, amount, offset);
        const unsigned char* page = sealed(file, buffer, amount);
        if (int rc = lowerWrite(f, page, amount, offset); rc != SQLITE_OK)
            return rc;
        return resumFrame(f, offset - kFrameHeaderSize, page, amount);
    }
    if (int rc = lowerWrite(f, buffer, amount, offset); rc != SQLITE_OK)
        return rc;
    // A page written in two parts (SQLite syncs the log in the middle of one when it pads a
    // commit to the end of a sector): once its last part is there, it is sealed and summed.
    const sqlite3_int64 start = pageSize > 0 ? frameStart(pageSize, offset) : -1;
    const sqlite3_int64 pageEnd = start + kFrameHeaderSize + pageSize;
    if (start < 0 || !books.seals() || offset <= start + kFrameHeaderSize || offset + amount != pageEnd)
        return SQLITE_OK;
    if (file.scratch.size() < size_t(pageSize))
        file.scratch.resize(size_t(pageSize));
    unsigned char* page = file.scratch.data();
    if (int rc = lowerRead(f, page, pageSize, start + kFrameHeaderSize); rc != SQLITE_OK)
        return rc;
    computeChecksum(page, pageSize, page + pageSize - kReserveBytes);
    if (int rc = lowerWrite(f, page + pageSize - kReserveBytes, kReserveBytes, pageEnd - kReserveBytes); rc != SQLITE_OK)
        return rc;
    return resumFrame(f, start, page, pageSize);
}

// --- the methods of a file ----------------------------------------------------------------------

int fileClose(sqlite3_file* f)
{
    File& file = ours(f);
    const int rc = lower(f)->pMethods->xClose(lower(f));
    releaseBooks(file.books);
    file.~File();
    return rc;
}

int fileRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return ours(f).isLog ? logRead(f, buffer, amount, offset) : databaseRead(f, buffer, amount, offset);
}

int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    return ours(f).isLog ? logWrite(f, buffer, amount, offset) : databaseWrite(f, buffer, amount, offset);
}

int fileTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return lower(f)->pMethods->xTruncate(lower(f), size);
}

int fileSync(sqlite3_file* f, int flags)
{
    return lower(f)->pMethods->xSync(lower(f), flags);
}

int fileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return lower(f)->pMethods->xFileSize(lower(f), size);
}

int fileLock(sqlite3_file* f, int level)
{
    return lower(f)->pMethods->xLock(lower(f), level);
}

int fileUnlock(sqlite3_file* f, int level)
{
    return lower(f)->pMethods->xUnlock(lower(f), level);
}

int fileCheckReservedLock(sqlite3_file* f, int* result)
{
    return lower(f)->pMethods->xCheckReservedLock(lower(f), result);
}

int fileControl(sqlite3_file* f, int op, void* arg)
{
    File& file = ours(f);
    Books& books = *file.books;
    if (!file.isLog && op == kLayoutControl) {
        *static_cast<int*>(arg) = books.layout == Layout::Checksummed ? 1 : 0;
        return SQLITE_OK;
    }
    if (!file.isLog && op == kConversionControl) {
        switch (*static_cast<int*>(arg)) {
        case kBegin:
            books.beforeConversion = books.layout;
            books.converting = true;
            return SQLITE_OK;
        case kRolledBack:
            books.layout = books.beforeConversion;
            books.converting = false;
            return SQLITE_OK;
        case kCommitted:
            books.layout = Layout::Checksummed;
            books.converting = false;
            return SQLITE_OK;
        default:
            return SQLITE_MISUSE;
        }
    }
    const int rc = lower(f)->pMethods->xFileControl(lower(f), op, arg);
    if (rc == SQLITE_OK && op == SQLITE_FCNTL_VFSNAME)
        *static_cast<char**>(arg) = sqlite3_mprintf("%s/%z", checksumVfs.zName, *static_cast<char**>(arg));
    return rc;
}

int fileSectorSize(sqlite3_file* f)
{
    return lower(f)->pMethods->xSectorSize(lower(f));
}

int fileDeviceCharacteristics(sqlite3_file* f)
{
    return lower(f)->pMethods->xDeviceCharacteristics(lower(f)) & ~kSubpageRead;
}

int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** memory)
{
    return lower(f)->pMethods->xShmMap(lower(f), region, size, extend, memory);
}

int fileShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return lower(f)->pMethods->xShmLock(lower(f), offset, n, flags);
}

void fileShmBarrier(sqlite3_file* f)
{
    lower(f)->pMethods->xShmBarrier(lower(f));
}

int fileShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return lower(f)->pMethods->xShmUnmap(lower(f), deleteFlag);
}

// A mapped page would be read without the layer: books that are or may become checksummed are
// read through xRead. SQLite maps nothing unless told to (PRAGMA mmap_size); the books never
// are.
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** page)
{
    *page = nullptr;
    if (ours(f).books->layout != Layout::Plain || ours(f).books->converting || lower(f)->pMethods->iVersion < 3)
        return SQLITE_OK;
    return lower(f)->pMethods->xFetch(lower(f), offset, amount, page);
}

int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    if (lower(f)->pMethods->iVersion < 3)
        return SQLITE_OK;
    return lower(f)->pMethods->xUnfetch(lower(f), offset, page);
}

const sqlite3_io_methods fileMethods = {
    3,           fileClose,     fileRead,          fileWrite,     fileTruncate,          fileSync,
    fileSize,    fileLock,      fileUnlock,        fileCheckReservedLock, fileControl,   fileSectorSize,
    fileDeviceCharacteristics,  fileShmMap,        fileShmLock,   fileShmBarrier,        fileShmUnmap,
    fileFetch,   fileUnfetch,
};

// --- the file system ----------------------------------------------------------------------------

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    const bool database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const bool log = (flags & SQLITE_OPEN_WAL) != 0;
    // Journals, temporary databases and the rest hold no pages of the books as they are read.
    if (!name || (!database && !log))
        return lowerVfs->xOpen(lowerVfs, name, f, flags, outFlags);
    std::string path = name;
    if (log) {
        if (path.size() < 4 || path.compare(path.size() - 4, 4, "-wal") != 0)
            return lowerVfs->xOpen(lowerVfs, name, f, flags, outFlags);
        path.resize(path.size() - 4);
    }
    Books* books = acquireBooks(path, database);
    if (!books)
        return lowerVfs->xOpen(lowerVfs, name, f, flags, outFlags);

    File* file = new (f) File{};
    file->base.pMethods = nullptr;
    file->books = books;
    file->isLog = log;
    file->name = name;
    sqlite3_file* below = lower(f);
    below->pMethods = nullptr;
    int rc = lowerVfs->xOpen(lowerVfs, name, below, flags, outFlags);
    if (rc == SQLITE_OK && below->pMethods) {
        sqlite3_int64 size = 0;
        if (database && below->pMethods->xFileSize(below, &size) == SQLITE_OK)
            file->freshAtOpen = size == 0;
        file->base.pMethods = &fileMethods;
        return SQLITE_OK;
    }
    if (rc == SQLITE_OK)
        rc = SQLITE_CANTOPEN;
    releaseBooks(books);
    file->~File();
    f->pMethods = nullptr;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return lowerVfs->xDelete(lowerVfs, name, syncDir);
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return lowerVfs->xAccess(lowerVfs, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return lowerVfs->xFullPathname(lowerVfs, name, size, out);
}

void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return lowerVfs->xDlOpen(lowerVfs, name);
}

void vfsDlError(sqlite3_vfs*, int size, char* message)
{
    lowerVfs->xDlError(lowerVfs, size, message);
}

void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return lowerVfs->xDlSym(lowerVfs, handle, symbol);
}

void vfsDlClose(sqlite3_vfs*, void* handle)
{
    lowerVfs->xDlClose(lowerVfs, handle);
}

int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return lowerVfs->xRandomness(lowerVfs, size, out);
}

int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return lowerVfs->xSleep(lowerVfs, microseconds);
}

int vfsCurrentTime(sqlite3_vfs*, double* now)
{
    return lowerVfs->xCurrentTime(lowerVfs, now);
}

int vfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    return lowerVfs->xGetLastError(lowerVfs, size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return lowerVfs->xCurrentTimeInt64(lowerVfs, now);
}

int vfsSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return lowerVfs->xSetSystemCall(lowerVfs, name, call);
}

sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs*, const char* name)
{
    return lowerVfs->xGetSystemCall(lowerVfs, name);
}

const char* vfsNextSystemCall(sqlite3_vfs*, const char* name)
{
    return lowerVfs->xNextSystemCall(lowerVfs, name);
}

int fileControlOf(sqlite3* db, const char* schema, int op, int value, int* result = nullptr)
{
    int arg = value;
    const int rc = sqlite3_file_control(db, schema, op, &arg);
    if (result)
        *result = arg;
    return rc;
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        lowerVfs = sqlite3_vfs_find(nullptr);
        if (!lowerVfs)
            throw std::runtime_error("SQLite has no file system");
        checksumVfs.iVersion = lowerVfs->iVersion < 3 ? lowerVfs->iVersion : 3;
        checksumVfs.szOsFile = kFileSize + lowerVfs->szOsFile;
        checksumVfs.mxPathname = lowerVfs->mxPathname;
        checksumVfs.zName = "tolva-checksum";
        checksumVfs.pAppData = lowerVfs;
        checksumVfs.xOpen = vfsOpen;
        checksumVfs.xDelete = vfsDelete;
        checksumVfs.xAccess = vfsAccess;
        checksumVfs.xFullPathname = vfsFullPathname;
        checksumVfs.xDlOpen = vfsDlOpen;
        checksumVfs.xDlError = vfsDlError;
        checksumVfs.xDlSym = vfsDlSym;
        checksumVfs.xDlClose = vfsDlClose;
        checksumVfs.xRandomness = vfsRandomness;
        checksumVfs.xSleep = vfsSleep;
        checksumVfs.xCurrentTime = vfsCurrentTime;
        checksumVfs.xGetLastError = vfsGetLastError;
        checksumVfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        checksumVfs.xSetSystemCall = vfsSetSystemCall;
        checksumVfs.xGetSystemCall = vfsGetSystemCall;
        checksumVfs.xNextSystemCall = vfsNextSystemCall;
        if (sqlite3_vfs_register(&checksumVfs, 1) != SQLITE_OK)
            throw std::runtime_error("the checksum layer cannot be registered with SQLite");
    });
}

bool isChecksummed(sqlite3* db, const char* schema)
{
    int checksummed = 0;
    return fileControlOf(db, schema, kLayoutControl, 0, &checksummed) == SQLITE_OK && checksummed == 1;
}

Conversion::Conversion(sqlite3* db, const char* schema) : db_(db), schema_(schema)
{
    if (fileControlOf(db_, schema, kConversionControl, kBegin) != SQLITE_OK)
        throw std::logic_error("the books' file is not under the checksum layer");
}

Conversion::~Conversion()
{
    if (!ended_)
        (void)fileControlOf(db_, schema_.c_str(), kConversionControl, kRolledBack);
}

void Conversion::committed()
{
    (void)fileControlOf(db_, schema_.c_str(), kConversionControl, kCommitted);
    ended_ = true;
}

// Two running sums per lane of 32-bit words (a Fletcher sum in eight lanes, which the compiler
// turns into vector instructions), folded into 64 bits. A page of zeros sums to zeros: SQLite
// may leave a free page unwritten inside the file, and the online backup reads it.
std::uint64_t pagesRead()
{
    return pagesReadByThread;
}

void computeChecksum(const unsigned char* page, int size, unsigned char out[8])
{
    constexpr int kLanes = 8;
    std::uint32_t a[kLanes] = {};
    std::uint32_t b[kLanes] = {};
    const int words = (size - kReserveBytes) / 4;
    const int whole = words / kLanes * kLanes;
    for (int i = 0; i < whole; i += kLanes) {
        // Unrolled, the lanes become two vector additions per sum: 90 ns a 4 KiB page instead
        // of 400 at -O2, which every page read from the disk pays.
#pragma GCC unroll 8
        for (int lane = 0; lane < kLanes; ++lane) {
            a[lane] += littleEndian32(page + 4 * (i + lane));
            b[lane] += a[lane];
        }
    }
    for (int i = whole; i < words; ++i) {
        a[i - whole] += littleEndian32(page + 4 * i);
        b[i - whole] += a[i - whole];
    }
    std::uint64_t sum = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
        sum = (sum ^ a[lane]) * 0x100000001b3ull;
        sum = (sum ^ b[lane]) * 0x100000001b3ull;
    }
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(sum >> (8 * i));
}

const Mismatch& lastMismatch()
{
    return lastFailure;
}

} // namespace tolva::checksumvfs
