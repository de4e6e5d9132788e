// A statement against the books: lines already there (typed, or imported from any file) are
// marked and left out, counter accounts come from the rules and from earlier rows, the post
// writes the rows of the ticked lines as one command, and the closing balance is compared
// with the ledger's.
#include "bankimport/importbooks.h"
#include "db/database.h"
#include "db/programstate.h"
#include "db/storeerror.h"
#include "db/tdm01keiri.h"
#include "tests/ledger/journalrows.h"
#include "tests/support/amounts.h"
#include "tests/support/testdata.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::bankimport;
using namespace tolva::testing;

namespace {

const StatementAccount kBank{QStringLiteral("1112"), {}};

class ImportBooks : public ::testing::Test {
protected:
    void SetUp() override { dm.DataModuleCreate(folder.path()); }
    Database& db() { return *Database::forFolder(folder.path()); }

    // A bank statement in UTF-8 from lines "date,memo,out,in,balance".
    static BankStatement bank(const QStringList& lines)
    {
        const QString text = QStringLiteral("日付,摘要,出金,入金,残高\n") + lines.join(u'\n') + u'\n';
        return readBankStatement(text.toUtf8(), QStringLiteral("bank.csv"));
    }
    ImportPlan plan(const BankStatement& s, const StatementAccount& account = kBank) { return planImport(db(), s, account); }

    static QList<DuplicateKind> duplicates(const ImportPlan& p)
    {
        QList<DuplicateKind> kinds;
        for (const PlannedLine& l : p.lines)
            kinds << l.duplicate;
        return kinds;
    }
    static QStringList counters(const ImportPlan& p)
    {
        QStringList codes;
        for (const PlannedLine& l : p.lines)
            codes << (l.counter.subAccount.isEmpty() ? l.counter.code : l.counter.code + u'/' + l.counter.subAccount);
        return codes;
    }
    // Every line gets `code` as its counter account.
    static void setCounters(ImportPlan& p, const char* code)
    {
        for (PlannedLine& l : p.lines) {
            if (l.counter.isEmpty()) {
                l.counter.code = QString::fromLatin1(code);
                l.source = SuggestionSource::User;
            }
        }
    }
    QStringList journal()
    {
        Statement s = db().prepare(QStringLiteral(
            "SELECT sDay, Lbunrui, Lcode, ifnull(LScode, '-'), Rbunrui, Rcode, ifnull(RScode, '-'), Lgaku / 10000, Rgaku / 10000,"
            " ifnull(yoto, '-'), ifnull(kubun, '-'), syori, Memo FROM shiwake ORDER BY id"));
        QStringList rows;
        while (s.step()) {
            QStringList cells;
            for (int i = 0; i < s.columnCount(); ++i)
                cells << s.column(i).toString();
            rows << cells.join(u' ');
        }
        return rows;
    }
    qint64 rowCount()
    {
        Statement s = db().prepare(QStringLiteral("SELECT count(*) FROM shiwake"));
        s.step();
        return s.columnInt(0);
    }

    TestDataFolder folder;
    ProgramState state;
    Tdm01Keiri dm{state};
};

constexpr auto N = DuplicateKind::None;
constexpr auto J = DuplicateKind::InJournal;
constexpr auto I = DuplicateKind::ImportedBefore;

} // namespace

TEST_F(ImportBooks, TheSameFileTwicePostsNothingAndAnOverlappingOneOnlyItsNewLines)
{
    // Two identical payments on one day are two lines; a line typed by hand before is there.
    addEntry(folder.path(), {.day = "2024-01-06", .lcode = "0411", .lgaku = 800, .rcode = "1112", .rgaku = 800, .memo = "スーパー"});
    const BankStatement january = bank({"2024/1/5,コンビニ,500,,", "2024/1/5,コンビニ,500,,", "2024/1/6,スーパー,800,,",
                                        "2024/1/10,給与,,250000,"});
    ImportPlan first = plan(january);
    EXPECT_EQ(duplicates(first), (QList<DuplicateKind>{N, N, J, N}));
    EXPECT_FALSE(first.lines[2].ticked);
    setCounters(first, "0411");
    first.lines[3].counter.code = QStringLiteral("0211");
    const PostOutcome posted = postImport(db(), first, QDate(2024, 2, 1));
    EXPECT_EQ(posted.rowIds.size(), 3);
    EXPECT_EQ(rowCount(), 4);

    // The same file again: every line is known, nothing is ticked.
    ImportPlan again = plan(january);
    EXPECT_EQ(duplicates(again), (QList<DuplicateKind>{I, I, J, I}));
    setCounters(again, "0411");
    EXPECT_TRUE(postImport(db(), again).rowIds.isEmpty());
    EXPECT_EQ(rowCount(), 4);

    // An overlapping statement: the lines of the 5th and 10th are known, one コンビニ of the
    // 5th is new (the earlier file had two, this one three), as is the 12th.
    const BankStatement overlap = bank({"2024/1/5,コンビニ,500,,", "2024/1/5,コンビニ,500,,", "2024/1/5,コンビニ,500,,",
                                        "2024/1/10,給与,,250000,", "2024/1/12,ガス,4000,,"});
    ImportPlan second = plan(overlap);
    EXPECT_EQ(duplicates(second), (QList<DuplicateKind>{I, I, N, I, N}));
    setCounters(second, "0414");
    EXPECT_EQ(postImport(db(), second).rowIds.size(), 2);
    EXPECT_EQ(rowCount(), 6);

    // A row the user deleted (or a post taken back) no longer counts as imported.
    db().exec(QStringLiteral("DELETE FROM shiwake WHERE Memo = 'ガス'"));
    EXPECT_EQ(duplicates(plan(overlap)), (QList<DuplicateKind>{I, I, I, I, N}));

    // The same line on another account's statement is another line.
    EXPECT_EQ(duplicates(plan(january, {QStringLiteral("1112"), QStringLiteral("111201")})), (QList<DuplicateKind>{N, N, N, N}));
}

TEST_F(ImportBooks, CounterAccountsComeFromTheRulesThenFromTheNewestEarlierRow)
{
    addEntries(folder.path(), {
        // Earlier rows of the account: the newer ＡＢＣ電力 row wins over the older one.
        {.day = "2023-11-20", .lcode = "0314", .lgaku = 100, .rcode = "1112", .rgaku = 100, .memo = "ＡＢＣ電力", .lscode = "031401"},
        {.day = "2023-12-20", .lcode = "0414", .lgaku = 100, .rcode = "1112", .rgaku = 100, .memo = "ＡＢＣ電力", .lscode = "041401", .kubun = "0101"},
        {.day = "2023-12-25", .lcode = "1112", .lgaku = 200000, .rcode = "0211", .rgaku = 200000, .memo = "給与"},
        // A row of another account teaches nothing about this one.
        {.day = "2023-12-26", .lcode = "0412", .lgaku = 50, .rcode = "1111", .rgaku = 50, .memo = "ドラッグストア"},
    });
    addRule(db(), {0, QStringLiteral("ｽｰﾊﾟｰ"), {QStringLiteral("0411"), QStringLiteral("041101"), QStringLiteral("01"), QStringLiteral("0101")}, 0});
    addRule(db(), {0, QStringLiteral("給与"), {QStringLiteral("0212")}, 0});  // a rule beats an earlier row
    addRule(db(), {0, QStringLiteral("ＡＢＣ"), {QStringLiteral("0415")}, 0});
    addRule(db(), {0, QStringLiteral("ＡＢＣ電力"), {QStringLiteral("0414"), QStringLiteral("041401")}, 0});  // longer wins
    addRule(db(), {0, QStringLiteral("ネット"), {QStringLiteral("0420")}, 5});  // priority wins over length
    addRule(db(), {0, QStringLiteral("ネットスーパー"), {QStringLiteral("0411")}, 0});

    ImportPlan p = plan(bank({"2024/1/5,スーパーＭＡＲＵ,3000,,", "2024/1/10,給与,,250000,", "2024/1/20,ＡＢＣ電力,5000,,",
                              "2024/1/21,ＡＢＣガス,4000,,", "2024/1/22,ネットスーパー,2000,,", "2024/1/23,ドラッグストア,900,,"}));
    EXPECT_EQ(counters(p), (QStringList{"0411/041101", "0212", "0414/041401", "0415", "0420", ""}));
    EXPECT_EQ(p.lines[0].counter.kubun, QStringLiteral("0101"));
    EXPECT_EQ(p.lines[0].source, SuggestionSource::Rule);

    // Without rules, the newest earlier row of the same memo.
    for (const ImportRule& r : readRules(db()))
        removeRule(db(), r.id);
    p = plan(bank({"2024/1/10,給与,,250000,", "2024/1/20,ＡＢＣ電力,5000,,"}));
    EXPECT_EQ(counters(p), (QStringList{"0211", "0414/041401"}));
    EXPECT_EQ(p.lines[1].counter.kubun, QStringLiteral("0101"));
    EXPECT_EQ(p.lines[1].source, SuggestionSource::EarlierRow);

    // A rule added afterwards changes the suggestions, not what the user chose.
    p.lines[0].counter = {QStringLiteral("0215")};
    p.lines[0].source = SuggestionSource::User;
    addRule(db(), {0, QStringLiteral("電力"), {QStringLiteral("0314")}, 0});
    addRule(db(), {0, QStringLiteral("給与"), {QStringLiteral("0212")}, 0});
    applyRules(p, readRules(db()));
    EXPECT_EQ(counters(p), (QStringList{"0215", "0314"}));

    // A rule needs a text and an account of the chart.
    EXPECT_THROW(addRule(db(), {0, QStringLiteral("  "), {QStringLiteral("0411")}, 0}), StoreError);
    EXPECT_THROW(addRule(db(), {0, QStringLiteral("x"), {QStringLiteral("9999")}, 0}), StoreError);
}

TEST_F(ImportBooks, ThePostWritesBothSidesAsOneCommandAndLeavesLinesWithoutACounterAccount)
{
    const StatementAccount card{QStringLiteral("1313"), QStringLiteral("131301")};
    ImportPlan p = plan(readBankStatement(QStringLiteral("ご利用日,ご利用店名,ご利用金額\n"
                                                         "2024/01/20,返品,-2000\n"
                                                         "2024/01/10,書店,1500\n"
                                                         "2024/01/11,不明な店,700\n")
                                              .toUtf8(),
                                          QStringLiteral("card.csv")),
                        card);
    p.lines[0].counter = {QStringLiteral("0420")};
    p.lines[1].counter = {QStringLiteral("0420"), {}, QStringLiteral("01"), QStringLiteral("0104")};
    const PostOutcome outcome = postImport(db(), p, QDate(2024, 2, 1));
    EXPECT_EQ(outcome.leftWithoutCounter, (QVector<int>{2}));
    // By day: the charge (the card credited) before the refund (the card debited).
    EXPECT_EQ(journal(), (QStringList{
                             "2024-01-10 04 0420 - 13 1313 131301 1500 1500 01 0104 10 書店",
                             "2024-01-20 13 1313 131301 04 0420 - 2000 2000 - - 10 返品",
                         }));
    Statement history = db().prepare(QStringLiteral("SELECT count(DISTINCT commandId), min(command) FROM shiwakeRireki WHERE op = 'insert'"));
    ASSERT_TRUE(history.step());
    EXPECT_EQ(history.columnInt(0), 1);
    EXPECT_EQ(history.column(1).toString(), QStringLiteral("明細の取込"));
    Statement recorded = db().prepare(QStringLiteral("SELECT count(*), min(importedOn) FROM torikomiLine"));
    ASSERT_TRUE(recorded.step());
    EXPECT_EQ(recorded.columnInt(0), 2);
    EXPECT_EQ(recorded.column(1).toString(), QStringLiteral("2024-02-01"));

    // A counter account missing from the chart refuses the whole post.
    ImportPlan bad = plan(bank({"2024/3/1,A,100,,", "2024/3/2,B,200,,"}));
    bad.lines[0].counter = {QStringLiteral("0411")};
    bad.lines[1].counter = {QStringLiteral("9999")};
    const QString before = booksState(db());
    EXPECT_THROW((void)postImport(db(), bad), StoreError);
    EXPECT_EQ(booksState(db()), before);

    // The statement's account must be one of the chart, its sub-account one of the account.
    EXPECT_THROW((void)plan(bank({"2024/3/1,A,100,,"}), {QStringLiteral("9999"), {}}), StoreError);
    EXPECT_THROW((void)plan(bank({"2024/3/1,A,100,,"}), {QStringLiteral("1112"), QStringLiteral("131301")}), StoreError);
}

TEST_F(ImportBooks, TheClosingBalanceIsComparedWithTheLedgers)
{
    addEntry(folder.path(), {.day = "2024-01-01", .lcode = "1112", .lgaku = 100000, .rcode = "1503", .rgaku = 100000, .syori = 21});
    ImportPlan p = plan(bank({"2024/1/5,電気,5000,,95000", "2024/1/6,振込,,1000,96000"}));
    setCounters(p, "0414");
    (void)postImport(db(), p);
    std::optional<Reconciliation> r = reconcile(db(), dm.q13motochou, p);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->matches());
    EXPECT_EQ(reconciliationText(*r), QStringLiteral("残高一致（2024/01/06 ￥96,000）"));

    // A row after the statement's last day does not count; one missing from the books does.
    addEntry(folder.path(), {.day = "2024-01-07", .lcode = "0411", .lgaku = 300, .rcode = "1112", .rgaku = 300});
    addEntry(folder.path(), {.day = "2024-01-06", .lcode = "0411", .lgaku = 200, .rcode = "1112", .rgaku = 200});
    r = reconcile(db(), dm.q13motochou, p);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ledger, yen(95800));
    EXPECT_EQ(reconciliationText(*r), QStringLiteral("残高不一致（2024/01/06）：明細 ￥96,000、帳簿 ￥95,800、差額 ￥200"));

    // A statement without balances has nothing to compare.
    EXPECT_FALSE(reconcile(db(), dm.q13motochou, plan(bank({"2024/1/8,電気,5000,,"}))).has_value());
}

TEST_F(ImportBooks, ProfilesAreSavedAndReadBack)
{
    ImportProfile p;
    p.name = QStringLiteral("地銀");
    p.columns = {.date = 0, .memo = 2, .withdrawal = 3, .deposit = 4, .balance = 5};
    p.dateForm = QStringLiteral("yyyyMMdd");
    p.skipLines = 2;
    p.positiveIs = PositiveIs::Deposit;
    p.encoding = Encoding::CodePage932;
    saveProfile(db(), p);
    ImportProfile card;
    card.name = QStringLiteral("カード");
    card.columns = {.date = 1, .memo = 0, .amount = 2};
    saveProfile(db(), card);

    const std::optional<ImportProfile> back = findProfile(db(), QStringLiteral("地銀"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->columns.date, 0);
    EXPECT_EQ(back->columns.memo, 2);
    EXPECT_EQ(back->columns.withdrawal, 3);
    EXPECT_EQ(back->columns.deposit, 4);
    EXPECT_EQ(back->columns.amount, -1);
    EXPECT_EQ(back->columns.balance, 5);
    EXPECT_EQ(back->dateForm, QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(back->skipLines, 2);
    EXPECT_EQ(back->positiveIs, PositiveIs::Deposit);
    EXPECT_EQ(back->encoding, Encoding::CodePage932);
    EXPECT_EQ(findProfile(db(), QStringLiteral("カード"))->columns.amount, 2);
    EXPECT_EQ(readProfiles(db()).size(), 2);
    EXPECT_FALSE(findProfile(db(), QStringLiteral("なし")).has_value());

    ImportProfile noAmount;
    noAmount.name = QStringLiteral("x");
    noAmount.columns = {.date = 0, .memo = 1};
    EXPECT_THROW(saveProfile(db(), noAmount), StoreError);
}

TEST(ImportLayout, BooksOfTheLayoutBeforeGetTheImportTablesAndKeepEverythingElse)
{
    TestDataFolder current;
    const auto schemaOf = [](Database& db) {
        QStringList schema;
        Statement rows = db.prepare(QStringLiteral("SELECT type, name, sql FROM sqlite_schema ORDER BY type, name"));
        while (rows.step())
            schema << rows.column(0).toString() + u' ' + rows.column(1).toString() + u' ' + rows.column(2).toString();
        return schema.join(u'\n');
    };
    const QString expectedSchema = schemaOf(*Database::forFolder(current.path()));
    Database::closeAll();

    TestDataFolder folder;
    addEntry(folder.path(), {.day = "2024-01-05", .lcode = "0411", .lgaku = 500, .rcode = "1112", .rgaku = 500, .memo = "コンビニ"});
    Database::forFolder(folder.path())
        ->exec(QStringLiteral("DROP TABLE torikomiRule; DROP TABLE torikomiProfile; DROP TABLE torikomiLine; PRAGMA user_version = 5"));
    Database::closeAll();

    auto db = Database::forFolder(folder.path());
    const QString before = booksState(*db);
    // Read as they are (a command that only reads never upgrades): no rules, no fingerprints.
    const BankStatement statement = readBankStatement(QStringLiteral("日付,摘要,出金\n2024/1/5,コンビニ,500\n2024/1/6,コンビニ,500\n").toUtf8(),
                                                      QStringLiteral("s.csv"));
    const ImportPlan old = planImport(*db, statement, kBank);
    EXPECT_EQ(old.lines[0].duplicate, DuplicateKind::InJournal);
    EXPECT_EQ(old.lines[1].counter.code, QStringLiteral("0411"));
    EXPECT_TRUE(readRules(*db).isEmpty());

    db->makeReadyForWriting();
    EXPECT_EQ(db->schemaVersion(), Database::kSchemaVersion);
    EXPECT_EQ(schemaOf(*db).toStdString(), expectedSchema.toStdString());
    EXPECT_EQ(booksState(*db), before);
    EXPECT_EQ(postImport(*db, planImport(*db, statement, kBank)).rowIds.size(), 1);
    EXPECT_EQ(planImport(*db, statement, kBank).lines[1].duplicate, DuplicateKind::ImportedBefore);
}
