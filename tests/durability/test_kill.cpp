// A writing command killed at a random moment (a power cut, a crash): the books it leaves
// are the books before the command or after it, never between, they pass the integrity check,
// and the next program opens them, taking over the lock the dead one left.
#include "bench/bookgenerator.h"
#include "db/checksumvfs.h"
#include "db/database.h"
#include "db/datafolder.h"
#include "db/history.h"
#include "tests/durability/killedfolders.h"
#include "tests/support/testdata.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace tolva;
using namespace tolva::testing;

namespace {

// Runs the command to its end in its own process; how long that took. With `from`, on a copy
// of that folder made first.
qint64 runToTheEnd(const QString& folder, const QString& command, const QString& from = {})
{
    if (!from.isEmpty())
        copyFolder(from, folder);
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QStringLiteral(TOLVA_KILL_TARGET), {folder, command, QStringLiteral("2011")});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return timer.elapsed();
}

} // namespace

TEST(Durability, ACommandKilledAtAnyMomentLeavesTheBooksBeforeOrAfterIt)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    Database::closeAll();
    bookgen::BookOptions options;
    options.templateDir = templateDir();
    options.years = 3;
    options.lastDay = QDate(2012, 6, 30);
    (void)bookgen::generateBooks(books, 12000, 7, options);
    Database::closeAll();

    // 元に戻す takes the closing transfers back: its books are those the closing left.
    const QString closed = dir.filePath(QStringLiteral("reference-closing-transfers"));
    for (const QString& command : {QStringLiteral("year-totals"), QStringLiteral("closing-transfers"), QStringLiteral("undo")}) {
        SCOPED_TRACE(command.toStdString());
        const QString start = command == u"undo" ? closed : books;
        const QByteArray before = stateOf(start);
        const QString reference = dir.filePath(QStringLiteral("reference-") + command);
        copyFolder(start, reference);
        const qint64 duration = runToTheEnd(reference, command);
        const QByteArray after = stateOf(reference);
        ASSERT_NE(before, after);

        int killedBefore = 0, killedAfter = 0;
        // 50 rounds in the suite; TOLVA_KILL_ROUNDS=200 for a longer run by hand.
        const int rounds = qEnvironmentVariableIsSet("TOLVA_KILL_ROUNDS") ? qEnvironmentVariableIntValue("TOLVA_KILL_ROUNDS") : 50;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            const QString copy = dir.filePath(QStringLiteral("round-%1-%2").arg(command).arg(round));
            copyFolder(start, copy);
            QProcess child;
            child.start(QStringLiteral(TOLVA_KILL_TARGET), {copy, command, QStringLiteral("2011")});
            ASSERT_TRUE(child.waitForStarted());
            // Anywhere from the start of the process to a little past its usual end.
            QThread::usleep(QRandomGenerator::global()->bounded(quint32(duration * 1200 + 1)));
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished(10000);

            // The next program takes the folder over and opens the books with every check.
            QByteArray state;
            {
                datafolder::Lock lock(copy);
                ASSERT_TRUE(lock.acquired()) << lock.refusal().toStdString();
                Database::closeAll();
                EXPECT_EQ(integrityCheck(*Database::forFolder(copy)), QStringLiteral("ok"));
                EXPECT_EQ(history::findings(*Database::forFolder(copy)), QStringList()) << "the history agrees with the journal";
                state = stateOf(copy);
            }
            EXPECT_TRUE(state == before || state == after) << "torn books after a kill";
            (state == before ? killedBefore : killedAfter) += 1;
            QDir(copy).removeRecursively();
        }
        ::testing::Test::RecordProperty(("kills before/after: " + command).toStdString(),
                                        QStringLiteral("%1/%2").arg(killedBefore).arg(killedAfter).toStdString());
    }
}

// Books of layout 2 brought to checksums, killed at a random moment: the next program finds
// the old books (no checksums, layout 2) or the new ones (checksums, layout 3), every row as
// it was either way, and the copy the upgrade was making is gone once it takes the folder.
TEST(Durability, AnUpgradeKilledAtAnyMomentLeavesTheOldBooksOrTheNewOnes)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    Database::closeAll();
    TestDataFolder layoutTwo;
    makeBooksOfLayoutTwo(layoutTwo.path());
    bookgen::BookOptions options;
    options.templateDir = layoutTwo.path();
    options.years = 3;
    options.lastDay = QDate(2012, 6, 30);
    (void)bookgen::generateBooks(books, 12000, 7, options);
    Database::closeAll();
    const QByteArray before = stateOf(books);
    const qint64 duration = runToTheEnd(dir.filePath(QStringLiteral("reference")), QStringLiteral("upgrade"), books);

    int killedBefore = 0, killedAfter = 0;
    const int rounds = qEnvironmentVariableIsSet("TOLVA_KILL_ROUNDS") ? qEnvironmentVariableIntValue("TOLVA_KILL_ROUNDS") : 30;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QString copy = dir.filePath(QStringLiteral("round-%1").arg(round));
        copyFolder(books, copy);
        QProcess child;
        child.start(QStringLiteral(TOLVA_KILL_TARGET), {copy, QStringLiteral("upgrade"), QStringLiteral("2011")});
        ASSERT_TRUE(child.waitForStarted());
        QThread::usleep(QRandomGenerator::global()->bounded(quint32(duration * 1200 + 1)));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);

        int layout = 0;
        bool checksummed = false;
        {
            datafolder::Lock lock(copy);
            ASSERT_TRUE(lock.acquired()) << lock.refusal().toStdString();
            Database::closeAll();
            auto db = Database::forFolder(copy, Database::OpeningChecks::Full);
            EXPECT_EQ(integrityCheck(*db), QStringLiteral("ok"));
            layout = db->schemaVersion();
            checksummed = checksumvfs::isChecksummed(db->handle());
            db.reset();
            EXPECT_EQ(stateOf(copy), before) << "rows changed by a killed upgrade";
            EXPECT_EQ(QDir(copy).entryList({QStringLiteral("*tolva-tmp*")}, QDir::Files | QDir::Hidden), QStringList());
        }
        EXPECT_TRUE((layout == 2 && !checksummed) || (layout == Database::kSchemaVersion && checksummed))
            << "layout " << layout << (checksummed ? " with" : " without") << " checksums";
        (layout == 2 ? killedBefore : killedAfter) += 1;
        QDir(copy).removeRecursively();
    }
    ::testing::Test::RecordProperty("kills before/after: upgrade", QStringLiteral("%1/%2").arg(killedBefore).arg(killedAfter).toStdString());
}

// A statement's import killed at a random moment: every line of it is in the journal with its
// fingerprint, or none is.
TEST(Durability, AnImportKilledAtAnyMomentPostsTheWholeStatementOrNothing)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    Database::closeAll();
    bookgen::BookOptions options;
    options.templateDir = templateDir();
    options.years = 1;
    options.lastDay = QDate(2011, 12, 31);
    (void)bookgen::generateBooks(books, 3000, 11, options);
    Database::closeAll();
    const QString statement = dir.filePath(QStringLiteral("statement.csv"));
    {
        QFile file(statement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "日付,摘要,出金,入金\n";
        for (int i = 0; i < 3000; ++i)
            text += QStringLiteral("2012/%1/%2,店%3,%4,\n").arg(1 + i % 12).arg(1 + i % 28).arg(i % 50).arg(100 + i).toUtf8();
        file.write(text);
    }
    // The journal and the fingerprints recorded with it.
    const auto state = [](const QString& folder) {
        QByteArray s = stateOf(folder);
        Statement lines = Database::forFolder(folder)->prepare(
            QStringLiteral("SELECT count(*), ifnull(sum(shiwakeId), 0) FROM torikomiLine"));
        lines.step();
        s += QByteArray::number(lines.columnInt(0)) + '/' + QByteArray::number(lines.columnInt(1));
        Database::closeAll();
        return s;
    };
    const QByteArray before = state(books);
    const QString reference = dir.filePath(QStringLiteral("reference"));
    copyFolder(books, reference);
    QProcess run;
    QElapsedTimer timer;
    timer.start();
    run.start(QStringLiteral(TOLVA_KILL_TARGET), {reference, QStringLiteral("import"), statement});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const qint64 duration = timer.elapsed();
    const QByteArray after = state(reference);
    ASSERT_NE(before, after);

    int killedBefore = 0, killedAfter = 0;
    const int rounds = qEnvironmentVariableIsSet("TOLVA_KILL_ROUNDS") ? qEnvironmentVariableIntValue("TOLVA_KILL_ROUNDS") : 30;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QString copy = dir.filePath(QStringLiteral("round-%1").arg(round));
        copyFolder(books, copy);
        QProcess child;
        child.start(QStringLiteral(TOLVA_KILL_TARGET), {copy, QStringLiteral("import"), statement});
        ASSERT_TRUE(child.waitForStarted());
        QThread::usleep(QRandomGenerator::global()->bounded(quint32(duration * 1200 + 1)));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        QByteArray found;
        {
            datafolder::Lock lock(copy);
            ASSERT_TRUE(lock.acquired()) << lock.refusal().toStdString();
            Database::closeAll();
            EXPECT_EQ(integrityCheck(*Database::forFolder(copy)), QStringLiteral("ok"));
            found = state(copy);
        }
        EXPECT_TRUE(found == before || found == after) << "a statement partly imported after a kill";
        (found == before ? killedBefore : killedAfter) += 1;
        QDir(copy).removeRecursively();
    }
    ::testing::Test::RecordProperty("kills before/after: import",
                                    QStringLiteral("%1/%2").arg(killedBefore).arg(killedAfter).toStdString());
}
