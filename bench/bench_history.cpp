// What keeping the journal's change history costs: posting one row, the closing transfers of a
// year over the generator's 150 accounts, and 1,000 rows written in one transaction as an
// import writes them, each on books with the history and on a copy whose history triggers are
// dropped (argument 1 and 0). The ratio of the two is the cost; the file's growth per row
// written is a counter (bytesPerRow) of the 1,000-row benchmark. Then what reading it costs on
// a history of a million changes: the rows deleted on a range of days, and one row's versions.
//
// Books of TOLVA_BENCH_ROWS rows (20,000 when not given) are generated once into a temporary
// folder; every benchmark runs on a copy of its own.
#include "bench/bookgenerator.h"
#include "closing/closingentries.h"
#include "closing/yearend.h"
#include "db/database.h"
#include "db/history.h"
#include "db/textformat.h"
#include "db/undo.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace tolva;

namespace {

const QTemporaryDir& generated()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        bookgen::BookOptions options;
        options.templateDir = QStringLiteral(TOLVA_TEMPLATE_DIR);
        bool ok = false;
        qint64 rows = qEnvironmentVariable("TOLVA_BENCH_ROWS").toLongLong(&ok);
        if (!ok || rows <= 0)
            rows = 20000;
        (void)bookgen::generateBooks(dir.filePath(QStringLiteral("books")), rows, 1, options);
        Database::closeAll();
        return true;
    }();
    (void)made;
    return dir;
}

// A copy of the generated books, with or without the history's triggers.
struct Books {
    explicit Books(bool history)
    {
        const QString from = generated().filePath(QStringLiteral("books"));
        for (const QString& name : QDir(from).entryList(QDir::Files))
            QFile::copy(QDir(from).filePath(name), QDir(dir.path()).filePath(name));
        db = Database::forFolder(dir.path());
        db->makeReadyForWriting();
        if (!history) {
            for (const char* trigger : {"shiwake_recorded_insert", "shiwake_recorded_update", "shiwake_recorded_delete"})
                db->exec(QStringLiteral("DROP TRIGGER %1").arg(QString::fromLatin1(trigger)));
        }
    }
    ~Books()
    {
        db.reset();
        Database::closeAll();
    }
    qint64 fileBytes()
    {
        Statement s = db->prepare(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"));
        return s.step() ? s.columnInt(0) : 0;
    }

    QTemporaryDir dir;
    std::shared_ptr<Database> db;
};

void insertRow(Statement& insert, int n)
{
    insert.bind(1, QStringLiteral("2025-06-%1").arg(1 + n % 28, 2, 10, QLatin1Char('0')));
    insert.bind(2, qint64(10000) * (100 + n % 5000));
    insert.bind(3, QStringLiteral("取込 %1").arg(n));
    insert.step();
    insert.reset();
}

const char* const kInsert = "INSERT INTO shiwake (sDay, Lbunrui, Lcode, Lgaku, Rbunrui, Rcode, Rgaku, syori, Memo)"
                            " VALUES (?1, '04', '0411', ?2, '11', '1111', ?2, 10, ?3)";

void BM_PostRow(benchmark::State& state)
{
    Books books(state.range(0) != 0);
    Statement insert = books.db->prepare(QString::fromLatin1(kInsert));
    int n = 0;
    for (auto _ : state) {
        history::CommandScope command(*books.db, QStringLiteral("仕訳入力（保存）"));
        insertRow(insert, n++);
    }
}
BENCHMARK(BM_PostRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Import1000Rows(benchmark::State& state)
{
    Books books(state.range(0) != 0);
    Statement insert = books.db->prepare(QString::fromLatin1(kInsert));
    const qint64 before = books.fileBytes();
    int n = 0;
    for (auto _ : state) {
        history::CommandScope command(*books.db, QStringLiteral("CSV取込"));
        Transaction transaction(*books.db);
        for (int i = 0; i < 1000; ++i)
            insertRow(insert, n++);
        transaction.commit();
    }
    state.counters["bytesPerRow"] = double(books.fileBytes() - before) / std::max(n, 1);
}
BENCHMARK(BM_Import1000Rows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The year's totals as the year-end aggregation leaves them, from the journal itself; then the
// transfers, which replace their own rows of the run before at every iteration.
void BM_ClosingTransfers(benchmark::State& state)
{
    Books books(state.range(0) != 0);
    const FiscalPeriod period{QDate(2024, 1, 1), QDate(2024, 12, 31)};
    Statement totals = books.db->prepare(QStringLiteral(
        "INSERT OR REPLACE INTO shisanH (nendo, kcode, Lgaku, Rgaku, LSgaku, RSgaku)"
        " SELECT ?1, code, sum(l), sum(r), 0, 0 FROM ("
        "  SELECT Lcode AS code, Lgaku AS l, 0 AS r FROM shiwake WHERE sDay BETWEEN ?2 AND ?3 AND syori <= 31"
        "  UNION ALL SELECT Rcode, 0, Rgaku FROM shiwake WHERE sDay BETWEEN ?2 AND ?3 AND syori <= 31)"
        " WHERE code IS NOT NULL GROUP BY code"));
    totals.bind(1, yearCode(period.start));
    totals.bind(2, textformat::isoDate(period.start));
    totals.bind(3, textformat::isoDate(period.end));
    totals.step();
    qint64 rows = 0;
    for (auto _ : state) {
        const ClosingTransfers done = runClosingTransfers(*books.db, period, std::nullopt);
        if (done.refusal) {
            state.SkipWithError(done.refusal->toStdString().c_str());
            break;
        }
        rows = qint64(done.written.closing.size() + done.written.opening.size());
    }
    state.counters["rowsWritten"] = double(rows);
}
BENCHMARK(BM_ClosingTransfers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 元に戻す and やり直し of the closing transfers (the year's rows of the 150 accounts written
// back or removed): one iteration takes the command back and does it again.
void BM_UndoRedoClosingTransfers(benchmark::State& state)
{
    Books books(true);
    const FiscalPeriod period{QDate(2024, 1, 1), QDate(2024, 12, 31)};
    (void)aggregateYearEnd(*books.db, period);
    const ClosingTransfers done = runClosingTransfers(*books.db, period, std::nullopt);
    if (done.refusal) {
        state.SkipWithError(done.refusal->toStdString().c_str());
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        rows = history::undo(*books.db).rowIds.size();
        (void)history::redo(*books.db);
    }
    state.counters["rowsPerStep"] = double(rows);
}
BENCHMARK(BM_UndoRedoClosingTransfers)->Unit(benchmark::kMillisecond);

// What the journal window's 編集 menu asks when it opens: the next step each way, after an
// import of `range(0)` rows (a command read whole to know what it changed).
void BM_NextStepsAfterImport(benchmark::State& state)
{
    Books books(true);
    Statement insert = books.db->prepare(QString::fromLatin1(kInsert));
    {
        history::CommandScope command(*books.db, QStringLiteral("CSV取込"));
        Transaction transaction(*books.db);
        for (int i = 0; i < state.range(0); ++i)
            insertRow(insert, i);
        transaction.commit();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(history::undoable(*books.db));
        benchmark::DoNotOptimize(history::redoable(*books.db));
    }
}
BENCHMARK(BM_NextStepsAfterImport)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

// Books whose history holds a million more changes (TOLVA_BENCH_HISTORY_ROWS), one a minute
// from now on, every fiftieth a delete of a row not written again: what the window of the
// deleted rows and a row's history read. Made once; they are only read.
Database& longHistory()
{
    static QTemporaryDir dir;
    static std::shared_ptr<Database> db = [] {
        const QString from = generated().filePath(QStringLiteral("books"));
        for (const QString& name : QDir(from).entryList(QDir::Files))
            QFile::copy(QDir(from).filePath(name), QDir(dir.path()).filePath(name));
        std::shared_ptr<Database> books = Database::forFolder(dir.path());
        books->makeReadyForWriting();
        bool ok = false;
        qint64 rows = qEnvironmentVariable("TOLVA_BENCH_HISTORY_ROWS").toLongLong(&ok);
        if (!ok || rows <= 0)
            rows = 1000000;
        Statement fill = books->prepare(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
            "INSERT INTO shiwakeRireki (changedAt, commandId, command, op, rowId, old_sDay, old_Lcode, old_Lgaku, old_Rcode, "
            "old_Rgaku, old_Memo, new_sDay, new_Lcode, new_Lgaku, new_Rcode, new_Rgaku, new_Memo) "
            "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+' || (i * 60) || ' seconds'), 1000000 + i, '仕訳入力（保存）', "
            "CASE WHEN i % 50 = 0 THEN 'delete' ELSE 'update' END, 10000000 + i % 300000, '2025-06-01', '0411', 10000000, '1111', "
            "10000000, 'memo', CASE WHEN i % 50 = 0 THEN NULL ELSE '2025-06-01' END, '0411', 10000000, '1111', 10000000, 'memo' "
            "FROM n"));
        fill.bind(1, QVariant(rows));
        (void)fill.step();
        return books;
    }();
    return *db;
}

// The local day of the newest change.
QDate lastDayOfHistory(Database& db)
{
    Statement last = db.prepare(QStringLiteral("SELECT changedAt FROM shiwakeRireki ORDER BY seq DESC LIMIT 1"));
    (void)last.step();
    QDateTime at = QDateTime::fromString(last.column(0).toString(), Qt::ISODateWithMs);
    return at.toLocalTime().date();
}

// The deleted rows' window: the last 30 days (argument 30) and every day (0) of the history.
void BM_DeletedRows(benchmark::State& state)
{
    Database& db = longHistory();
    const QDate last = lastDayOfHistory(db);
    const std::optional<QDate> from = state.range(0) > 0 ? std::optional<QDate>(last.addDays(-state.range(0))) : std::nullopt;
    const std::optional<QDate> to = state.range(0) > 0 ? std::optional<QDate>(last) : std::nullopt;
    qint64 found = 0;
    for (auto _ : state)
        found = history::deletedRows(db, from, to).size();
    state.counters["rows"] = double(found);
}
BENCHMARK(BM_DeletedRows)->Arg(30)->Arg(0)->Unit(benchmark::kMillisecond);

// A row's history, as its window reads it.
void BM_RowHistory(benchmark::State& state)
{
    Database& db = longHistory();
    qint64 found = 0;
    for (auto _ : state)
        found = history::read(db, {.rowId = 10000000 + 150, .from = std::nullopt, .to = std::nullopt}).size();
    state.counters["versions"] = double(found);
}
BENCHMARK(BM_RowHistory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
