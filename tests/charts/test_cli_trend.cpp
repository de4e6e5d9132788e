#include "charts/trendseries.h"
#include "db/database.h"
#include "db/textformat.h"
#include "tests/charts/chartsfixture.h"
#include "tests/cli/clirun.h"
#include "tests/support/testdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::charts;
using tolva::testing::runCli;
using tolva::testing::TestDataFolder;

namespace {

class TrendCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        tolva::testing::addSmallYear(folder.path());
        tolva::testing::setOwner(folder.path(), 2024, 3);
        Database::closeAll();
    }
    TestDataFolder folder;
};

QString amount(Money m)
{
    return textformat::plainAmount(m);
}

} // namespace

// The three series of the JSON output are the routines' own, for the owner's fiscal year
// with closing month 3 when no range is given.
TEST_F(TrendCli, JsonCarriesTheSeriesOfTheCoreRoutines)
{
    const auto run = runCli({QStringLiteral("trend"), QStringLiteral("--kind"), QStringLiteral("household"),
                             QStringLiteral("--accounts"), QStringLiteral("1112,1113"), QStringLiteral("--format"),
                             QStringLiteral("json")},
                            folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    ASSERT_FALSE(json.isEmpty()) << run.outText().toStdString();
    EXPECT_EQ(json[QStringLiteral("from")].toString(), QStringLiteral("2024-04-01"));
    EXPECT_EQ(json[QStringLiteral("to")].toString(), QStringLiteral("2025-03-31"));

    std::shared_ptr<Database> db = Database::forFolder(folder.path());
    const QDate from(2024, 4, 1), to(2025, 3, 31);
    const IncomeExpenseTrend trend = incomeExpenseTrend(*db, from, to, TrendKind::Household);
    const QJsonArray months = json[QStringLiteral("months")].toArray();
    ASSERT_EQ(months.size(), qsizetype(trend.months.size()));
    for (qsizetype i = 0; i < months.size(); ++i) {
        const QJsonObject m = months[i].toObject();
        const MonthFigures& f = trend.months[size_t(i)];
        EXPECT_EQ(m[QStringLiteral("from")].toString(), textformat::isoDate(f.month.start));
        EXPECT_EQ(m[QStringLiteral("income")].toString(), amount(f.income));
        EXPECT_EQ(m[QStringLiteral("expenses")].toString(), amount(f.expenses));
        EXPECT_EQ(m[QStringLiteral("result")].toString(), amount(f.result()));
    }

    const ExpenseBreakdown breakdown = expenseBreakdown(*db, from, to, TrendKind::Household);
    const QJsonObject expenses = json[QStringLiteral("expenses")].toObject();
    EXPECT_EQ(expenses[QStringLiteral("total")].toString(), amount(breakdown.total));
    const QJsonArray accounts = expenses[QStringLiteral("accounts")].toArray();
    ASSERT_EQ(accounts.size(), qsizetype(breakdown.accounts.size()));
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const QJsonObject a = accounts[i].toObject();
        EXPECT_EQ(a[QStringLiteral("code")].toString(), breakdown.accounts[size_t(i)].account.code);
        EXPECT_EQ(a[QStringLiteral("amount")].toString(), amount(breakdown.accounts[size_t(i)].amount));
        EXPECT_EQ(a[QStringLiteral("perMille")].toInt(), breakdown.accounts[size_t(i)].perMille);
    }

    const BalanceTrend balances = balanceTrend(*db, from, to, {"1112", "1113"}, 3);
    const QJsonArray series = json[QStringLiteral("balances")].toObject()[QStringLiteral("accounts")].toArray();
    ASSERT_EQ(series.size(), 2);
    for (qsizetype a = 0; a < 2; ++a) {
        const QJsonArray values = series[a].toObject()[QStringLiteral("balances")].toArray();
        ASSERT_EQ(values.size(), 12);
        for (qsizetype m = 0; m < 12; ++m)
            EXPECT_EQ(values[m].toString(), amount(balances.accounts[size_t(a)].balances[size_t(m)]));
    }
}

TEST_F(TrendCli, TextAndCsvShowTheSameFiguresAndMistakesAreUsageErrors)
{
    const auto text = runCli({QStringLiteral("trend"), QStringLiteral("--from"), QStringLiteral("2024-04-01"),
                              QStringLiteral("--to"), QStringLiteral("2024-05-31")},
                             folder.path());
    ASSERT_EQ(text.exitCode, 0) << text.errText().toStdString();
    EXPECT_TRUE(text.outText().contains(QStringLiteral("2024/05"))) << text.outText().toStdString();
    EXPECT_TRUE(text.outText().contains(QStringLiteral("住居費"))) << text.outText().toStdString();
    EXPECT_TRUE(text.outText().contains(QStringLiteral("1112 普通預金")));

    const auto csv = runCli({QStringLiteral("trend"), QStringLiteral("--from"), QStringLiteral("2024-04-01"),
                             QStringLiteral("--to"), QStringLiteral("2024-05-31"), QStringLiteral("--format"),
                             QStringLiteral("csv"), QStringLiteral("--encoding"), QStringLiteral("utf-8")},
                            folder.path());
    ASSERT_EQ(csv.exitCode, 0) << csv.errText().toStdString();
    const QList<QStringList> rows = tolva::testing::parseCsv(csv.outText());
    // April of both kinds: 380,000 in, 42,000 out.
    EXPECT_TRUE(rows.contains(QStringList{"2024/04", "380,000", "42,000", "338,000"})) << csv.outText().toStdString();
    // The bank's balance at the end of May, in the fourth column after 月末 and cash.
    EXPECT_TRUE(rows.contains(QStringList{"2024/05/31", "28,000", "735,000", "54,000", "0"})) << csv.outText().toStdString();

    for (const QStringList& wrong : {QStringList{"--kind", "family"}, QStringList{"--accounts", "0411"}}) {
        const auto run = runCli(QStringList{QStringLiteral("trend")} + wrong, folder.path());
        EXPECT_EQ(run.exitCode, 2) << wrong.join(u' ').toStdString();
        EXPECT_FALSE(run.errText().isEmpty());
    }
}
