// tolva-cli import: the lines it can post on its own are posted, the rest listed with exit
// status 1; a second run posts nothing; usage errors are status 2 and nothing is written.
#include "bankimport/importbooks.h"
#include "db/database.h"
#include "tests/cli/clirun.h"
#include "tests/ledger/journalrows.h"
#include "tests/support/testdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::testing;

namespace {

class CliImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        addEntries(folder.path(), {
            {.day = "2024-01-01", .lcode = "1112", .lgaku = 100000, .rcode = "1503", .rgaku = 100000, .syori = 21},
            {.day = "2023-12-20", .lcode = "0414", .lgaku = 4000, .rcode = "1112", .rgaku = 4000, .memo = "ＡＢＣ電力"},
        });
        bankimport::addRule(*Database::forFolder(folder.path()), {0, QStringLiteral("給与"), {QStringLiteral("0211")}, 0});
        Database::closeAll();
        QStringEncoder cp932("windows-31j");
        statement = QDir(work.path()).filePath(QStringLiteral("明細.csv"));
        writeFile(statement, cp932.encode(QStringLiteral("取引日,摘要,お引出し,お預入れ,差引残高\r\n"
                                                         "R6.1.10,給与,,\"250,000\",\"346,000\"\r\n"
                                                         "R6.1.20,ＡＢＣ電力,\"5,000\",,\"341,000\"\r\n")));
    }
    [[nodiscard]] CliRun cli(QStringList arguments) const { return runCli(arguments, folder.path()); }
    qint64 rows()
    {
        Statement s = Database::forFolder(folder.path())->prepare(QStringLiteral("SELECT count(*) FROM shiwake"));
        s.step();
        const qint64 n = s.columnInt(0);
        Database::closeAll();
        return n;
    }

    TestDataFolder folder;
    QTemporaryDir work;
    QString statement;
};

} // namespace

TEST_F(CliImport, PostsWhatItCanListsTheRestAndPostsNothingTheSecondTime)
{
    const CliRun first = cli({"import", statement, "--account", "1112", "--format", "json"});
    ASSERT_EQ(first.exitCode, 0) << first.errText().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(first.out).object();
    EXPECT_EQ(json[QStringLiteral("posted")].toInt(), 2);
    const QJsonArray lines = json[QStringLiteral("lines")].toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0][QStringLiteral("suggestedBy")].toString(), QStringLiteral("rule"));
    EXPECT_EQ(lines[1][QStringLiteral("counterAccount")].toString(), QStringLiteral("0414"));
    EXPECT_EQ(lines[1][QStringLiteral("suggestedBy")].toString(), QStringLiteral("earlierRow"));
    EXPECT_TRUE(json[QStringLiteral("reconciliation")][QStringLiteral("matches")].toBool());
    EXPECT_EQ(rows(), 4);

    const CliRun second = cli({"import", statement, "--account", "1112"});
    EXPECT_EQ(second.exitCode, 0) << second.errText().toStdString();
    EXPECT_TRUE(second.outText().contains(QStringLiteral("取り込んだ行: 0 行、重複: 2 行"))) << second.outText().toStdString();
    EXPECT_TRUE(second.outText().contains(QStringLiteral("残高一致"))) << second.outText().toStdString();
    EXPECT_EQ(rows(), 4);
}

TEST_F(CliImport, ExitStatusOneWhenLinesAreLeftAndTwoForUsage)
{
    const QString more = QDir(work.path()).filePath(QStringLiteral("more.csv"));
    writeFile(more, QByteArray("\xEF\xBB\xBF")
                         + QStringLiteral("ご利用日,ご利用店名,ご利用金額\n2024/02/01,初めての店,1200\n2024/02/02,給与,-10\n").toUtf8());

    const CliRun dry = cli({"import", more, "--account", "1112", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 1);
    EXPECT_TRUE(dry.outText().contains(QStringLiteral("初めての店"))) << dry.outText().toStdString();
    EXPECT_TRUE(dry.outText().contains(QStringLiteral("相手科目なし"))) << dry.outText().toStdString();
    EXPECT_EQ(rows(), 2);

    const CliRun run = cli({"import", more, "--account", "1112"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errText().contains(QStringLiteral("1 行"))) << run.errText().toStdString();
    EXPECT_EQ(rows(), 3);  // the 給与 line, by its rule

    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
    } refused[] = {
        {"no account", {"import", statement}, 2},
        {"no file", {"import", "--account", "1112"}, 2},
        {"an unknown profile", {"import", statement, "--account", "1112", "--profile", "なし"}, 2},
        {"an account missing from the chart", {"import", statement, "--account", "9999"}, 1},
        {"a file that does not exist", {"import", statement + "x", "--account", "1112"}, 1},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const CliRun result = cli(r.arguments);
        EXPECT_EQ(result.exitCode, r.exitCode) << result.errText().toStdString();
        EXPECT_EQ(rows(), 3);
    }
}
