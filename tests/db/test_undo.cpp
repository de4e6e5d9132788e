// 元に戻す and やり直し over the journal's history: which command each takes, that the journal
// comes back exactly, and that a row changed since is never overwritten.
#include "db/database.h"
#include "db/history.h"
#include "db/undo.h"
#include "tests/support/faultyvfs.h"
#include "tests/support/testdata.h"

#include <QDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace tolva;
using tolva::testing::TestDataFolder;

namespace {

QString journalRows(Database& db)
{
    QStringList rows;
    Statement s = db.prepare(QStringLiteral("SELECT id, %1 FROM shiwake ORDER BY id").arg(history::journalColumns().join(u", ")));
    while (s.step()) {
        QStringList cells;
        for (int i = 0; i < s.columnCount(); ++i)
            cells << (s.column(i).isNull() ? QStringLiteral("∅") : s.column(i).toString() + u':' + QString::number(s.column(i).typeId()));
        rows << cells.join(u'|');
    }
    return rows.join(u'\n');
}

void runCommand(Database& db, const QString& caption, const QString& sql)
{
    history::CommandScope command(db, caption);
    Transaction transaction(db);
    for (const QString& statement : sql.split(u';', Qt::SkipEmptyParts))
        db.exec(statement);
    transaction.commit();
}

QString stepRefusal(const std::function<void()>& step)
{
    try {
        step();
    } catch (const history::StepRefused& refused) {
        return refused.message();
    }
    return {};
}

const QString kUndoRows = QStringLiteral(
    "INSERT INTO shiwake (sDay, Lbunrui, Lcode, Lgaku, Rbunrui, Rcode, Rgaku, syori, Memo) VALUES "
    "('2010-04-01', '04', '0411', 10000000, '11', '1111', 10000000, 10, '八百屋'),"
    "('2010-04-02', '04', '0412', 9223372036854775807, '11', '1111', 9223372036854775807, 10, NULL),"
    "('2010-04-03', '04', '0413', 5000, '11', '1112', 5000, 41, '決算整理')");

} // namespace

TEST(Undo, StepsGoBackAndForthThroughTheCommandsAndANewCommandEndsTheRedoLine)
{
    TestDataFolder folder;
    auto db = Database::forFolder(folder.path());
    const QString empty = journalRows(*db);
    EXPECT_FALSE(history::undoable(*db).available());
    EXPECT_FALSE(history::redoable(*db).available());

    runCommand(*db, QStringLiteral("仕訳入力（保存）"), kUndoRows);
    const QString posted = journalRows(*db);
    runCommand(*db, QStringLiteral("仕訳入力（保存）"), QStringLiteral("UPDATE shiwake SET Memo = '訂正', Lgaku = 20000000, Rgaku = 20000000 WHERE id = 1"));
    const QString changed = journalRows(*db);
    runCommand(*db, QStringLiteral("仕訳削除"), QStringLiteral("DELETE FROM shiwake WHERE id = 2"));
    const QString deleted = journalRows(*db);

    struct Step {
        const char* name;
        bool undo;                      // false: redo
        QString expectedCommand;        // what the step names before it is taken
        std::optional<QString> after;   // nullopt: refused, the journal as before
        std::function<void()> thenRun;  // a command of the user's after the step
    };
    QString copied;
    const std::vector<Step> steps = {
        {"the delete taken back", true, QStringLiteral("仕訳削除"), changed, {}},
        {"the change taken back", true, QStringLiteral("仕訳入力（保存）"), posted, {}},
        {"the change done again", false, QStringLiteral("仕訳入力（保存）"), changed, {}},
        {"the delete done again", false, QStringLiteral("仕訳削除"), deleted, {}},
        {"nothing left to do again", false, {}, std::nullopt, {}},
        {"the delete taken back once more, then a copy", true, QStringLiteral("仕訳削除"), changed,
         [&] {
             runCommand(*db, QStringLiteral("複製"), QStringLiteral("INSERT INTO shiwake (sDay, Lcode, Lgaku, Rcode, Rgaku, syori) "
                                                           "SELECT '2010-05-01', Lcode, Lgaku, Rcode, Rgaku, syori FROM shiwake WHERE id = 1"));
             copied = journalRows(*db);
         }},
        {"the copy ended the line of steps to do again", false, {}, std::nullopt, {}},
        {"the copy taken back", true, QStringLiteral("複製"), changed, {}},
        {"then the change", true, QStringLiteral("仕訳入力（保存）"), posted, {}},
        {"then the first post", true, QStringLiteral("仕訳入力（保存）"), empty, {}},
        {"nothing left to take back", true, {}, std::nullopt, {}},
        {"the first post done again", false, QStringLiteral("仕訳入力（保存）"), posted, {}},
        {"the change done again", false, QStringLiteral("仕訳入力（保存）"), changed, {}},
        {"the copy done again, not the delete it came after", false, QStringLiteral("複製"), std::nullopt, {}},
        {"and nothing more", false, {}, std::nullopt, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QString before = journalRows(*db);
        const history::Step next = step.undo ? history::undoable(*db) : history::redoable(*db);
        EXPECT_EQ(next.available(), !step.expectedCommand.isEmpty());
        EXPECT_EQ(next.caption, step.expectedCommand);
        const QString refusal = stepRefusal([&] { step.undo ? history::undo(*db) : history::redo(*db); });
        if (step.expectedCommand.isEmpty()) {
            EXPECT_EQ(refusal, step.undo ? QStringLiteral("元に戻せる操作はありません。") : QStringLiteral("やり直せる操作はありません。"));
            EXPECT_EQ(journalRows(*db), before);
        } else {
            EXPECT_EQ(refusal, QString());
            EXPECT_EQ(journalRows(*db), step.after.value_or(copied));
        }
        if (step.thenRun)
            step.thenRun();
    }

    // Each step is a command of the history, under the caption of the command it took.
    const QVector<history::Entry> entries = history::read(*db, {});
    QStringList captions;
    qint64 lastCommand = -1;
    for (const history::Entry& e : entries)
        if (std::exchange(lastCommand, e.commandId) != e.commandId)
            captions << e.command;
    EXPECT_EQ(captions.mid(3, 3), (QStringList{QStringLiteral("元に戻す（仕訳削除）"), QStringLiteral("元に戻す（仕訳入力（保存））"),
                                               QStringLiteral("やり直し（仕訳入力（保存））")}));
    EXPECT_EQ(history::findings(*db), QStringList());
}

TEST(Undo, ARowChangedSinceIsNeverOverwrittenAndOtherRowsDoNotStandInTheWay)
{
    const struct {
        const char* name;
        const char* laterWrite;  // another program's, between the command and the undo
        const char* refusal;     // empty: the undo goes through
    } cases[] = {
        {"the same row changed", "UPDATE shiwake SET Memo = '他のプログラム' WHERE id = 1", "（No.1）"},
        {"the row the command wrote deleted", "DELETE FROM shiwake WHERE id = 4", "（No.4）"},
        {"another row changed", "UPDATE shiwake SET Memo = '他の行' WHERE id = 3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDataFolder folder;
        {
            auto db = Database::forFolder(folder.path());
            runCommand(*db, QStringLiteral("仕訳入力（保存）"), kUndoRows);
            runCommand(*db, QStringLiteral("決算振替仕訳"),
                QStringLiteral("UPDATE shiwake SET Lgaku = 1, Rgaku = 1 WHERE id = 1;"
                               "INSERT INTO shiwake (sDay, Lcode, Lgaku, Rcode, Rgaku, syori) VALUES ('2011-03-31', '0411', 7, '2111', 7, 41)"));
        }
        tolva::testing::writeThroughAnotherConnection(folder.path(), c.laterWrite);
        auto db = Database::forFolder(folder.path());
        const QString before = journalRows(*db);
        const qsizetype recorded = history::read(*db, {}).size();
        // Another program's writes are nobody's step: the command before them is next.
        EXPECT_EQ(history::undoable(*db).caption, QStringLiteral("決算振替仕訳"));
        const QString refusal = stepRefusal([&] { history::undo(*db); });
        if (*c.refusal) {
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QStringLiteral("「決算振替仕訳」を元に戻すことはできません。後の操作「不明」"))) << refusal.toStdString();
            EXPECT_EQ(journalRows(*db), before);
            EXPECT_EQ(history::read(*db, {}).size(), recorded);
        } else {
            EXPECT_EQ(refusal, QString());
            Statement s = db->prepare(QStringLiteral("SELECT group_concat(id || ':' || ifnull(Memo, '') || ':' || Lgaku, ',') FROM shiwake"));
            ASSERT_TRUE(s.step());
            EXPECT_EQ(s.column(0).toString(), QStringLiteral("1:八百屋:10000000,2::9223372036854775807,3:他の行:5000"));
        }
        EXPECT_EQ(history::findings(*db), QStringList());
        Database::closeAll();
    }
}

namespace {

// Books with two commands of the user's, on the file system that counts and fails writes.
struct StepBooks {
    explicit StepBooks(bool undoneOnce)
    {
        runCommand(db(), QStringLiteral("仕訳入力（保存）"), kUndoRows);
        runCommand(db(), QStringLiteral("決算振替仕訳"),
            QStringLiteral("UPDATE shiwake SET Memo = '訂正' WHERE id = 1; DELETE FROM shiwake WHERE id = 2;"
                           "INSERT INTO shiwake (sDay, Lcode, Lgaku, Rcode, Rgaku, syori) VALUES ('2011-03-31', '0411', 7, '2111', 7, 41)"));
        if (undoneOnce)
            (void)history::undo(db());
    }
    ~StepBooks() { Database::closeAll(); }
    Database& db() { return *Database::forFolder(folder.path()); }
    QString state() { return tolva::testing::booksState(db()) + u'\n' + tolva::testing::historyState(db()); }

    tolva::testing::FaultyFileSystem files{tolva::testing::Fault::CountedWrites};  // before any connection is opened
    TestDataFolder folder;
};

} // namespace

TEST(Undo, EveryFailedWriteOfAStepLeavesTheBooksAsTheyWereAndTheStepGoesThroughAfterwards)
{
    using tolva::testing::FaultyFileSystem;
    for (const bool undoing : {true, false}) {
        SCOPED_TRACE(undoing ? "元に戻す" : "やり直し");
        const auto step = [&](Database& db) { undoing ? history::undo(db) : history::redo(db); };
        int writes = 0;
        QString after;
        {
            StepBooks books(!undoing);
            FaultyFileSystem::countFromHere();
            step(books.db());
            writes = FaultyFileSystem::counted();
            after = books.state();
        }
        ASSERT_GT(writes, 0);
        for (int point = 1; point <= writes; ++point) {
            for (int code : {SQLITE_IOERR_WRITE, SQLITE_FULL}) {
                SCOPED_TRACE(QStringLiteral("fault at write %1 of %2, code %3").arg(point).arg(writes).arg(code).toStdString());
                StepBooks books(!undoing);
                const QString before = books.state();
                FaultyFileSystem::countFromHere(point, code);
                EXPECT_THROW(step(books.db()), StoreError);
                ASSERT_TRUE(FaultyFileSystem::failed());
                EXPECT_EQ(books.state(), before);
                EXPECT_EQ(tolva::testing::integrityCheck(books.db()), QStringLiteral("ok"));

                FaultyFileSystem::countFromHere();
                step(books.db());
                EXPECT_EQ(books.state(), after);
            }
        }
    }
}
