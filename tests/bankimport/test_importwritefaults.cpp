// The post of a statement run once to count its writes, syncs and truncates, then again
// failing at each of them in turn: the post reports the failure, the books (the journal, its
// history and the fingerprints) are exactly as before and sound, and the same post then goes
// through.
#include "bankimport/importbooks.h"
#include "db/database.h"
#include "db/storeerror.h"
#include "tests/ledger/journalrows.h"
#include "tests/support/faultyvfs.h"
#include "tests/support/testdata.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::bankimport;
using namespace tolva::testing;

namespace {

struct Books {
    Books()
    {
        addEntries(folder.path(), {
            {.day = "2024-01-01", .lcode = "1112", .lgaku = 100000, .rcode = "1503", .rgaku = 100000, .syori = 21},
            {.day = "2023-12-20", .lcode = "0414", .lgaku = 4000, .rcode = "1112", .rgaku = 4000, .memo = "電力"},
        });
    }
    ~Books() { Database::closeAll(); }
    Database& db() { return *Database::forFolder(folder.path()); }
    // Everything the post writes: the journal, its history and the fingerprints.
    QString state()
    {
        QString s = booksState(db()) + u'\n' + historyState(db());
        Statement lines = db().prepare(QStringLiteral("SELECT fingerprint, shiwakeId FROM torikomiLine ORDER BY fingerprint"));
        while (lines.step())
            s += u'\n' + lines.column(0).toString() + u'|' + lines.column(1).toString();
        return s;
    }
    ImportPlan plan()
    {
        QString text = QStringLiteral("日付,摘要,出金,入金\n");
        for (int i = 1; i <= 40; ++i)
            text += QStringLiteral("2024/1/%1,電力,%2,\n").arg(1 + i % 28).arg(i * 10);
        ImportPlan p = planImport(db(), readBankStatement(text.toUtf8(), QStringLiteral("s.csv")), {QStringLiteral("1112"), {}});
        return p;
    }

    FaultyFileSystem files{Fault::CountedWrites};  // before any connection is opened
    TestDataFolder folder;
};

} // namespace

TEST(ImportWriteFaults, EveryFailedWriteLeavesTheBooksAsTheyWereAndThePostWorksAfterwards)
{
    int writes = 0;
    QString after;
    {
        Books books;
        const ImportPlan plan = books.plan();
        FaultyFileSystem::countFromHere();
        EXPECT_EQ(postImport(books.db(), plan, QDate(2024, 2, 1)).rowIds.size(), 40);
        writes = FaultyFileSystem::counted();
        after = books.state();
    }
    ASSERT_GT(writes, 0);
    for (int point = 1; point <= writes; ++point) {
        for (int code : {SQLITE_IOERR_WRITE, SQLITE_FULL}) {
            SCOPED_TRACE(QStringLiteral("fault at write %1 of %2, code %3").arg(point).arg(writes).arg(code).toStdString());
            Books books;
            const ImportPlan plan = books.plan();
            const QString before = books.state();
            FaultyFileSystem::countFromHere(point, code);
            EXPECT_THROW((void)postImport(books.db(), plan, QDate(2024, 2, 1)), StoreError);
            ASSERT_TRUE(FaultyFileSystem::failed());
            EXPECT_EQ(books.state(), before);
            EXPECT_EQ(integrityCheck(books.db()), QStringLiteral("ok"));

            FaultyFileSystem::countFromHere();
            (void)postImport(books.db(), plan, QDate(2024, 2, 1));
            EXPECT_EQ(books.state(), after);
        }
    }
    ::testing::Test::RecordProperty("fault points", writes);
}
