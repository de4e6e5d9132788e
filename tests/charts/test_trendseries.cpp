#include "charts/trendseries.h"
#include "closing/aggregation.h"
#include "db/database.h"
#include "db/tdm01keiri.h"
#include "ledger/ledgerbook.h"
#include "tests/charts/chartsfixture.h"
#include "tests/support/amounts.h"
#include "tests/support/testdata.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::charts;
using tolva::testing::TestDataFolder;
using tolva::testing::yen;

namespace {

const QDate kYearStart(2024, 4, 1);
const QDate kYearEnd(2025, 3, 31);

class TrendSeries : public ::testing::Test {
protected:
    void SetUp() override { tolva::testing::addSmallYear(folder.path()); }
    void TearDown() override { Database::closeAll(); }

    Database& db() { return *database; }

    TestDataFolder folder;
    std::shared_ptr<Database> database = Database::forFolder(folder.path());
};

std::vector<qint64> inYen(const std::vector<Money>& amounts)
{
    std::vector<qint64> result;
    for (Money m : amounts)
        result.push_back(m.roundedToYen());
    return result;
}

} // namespace

TEST(TrendMonths, MonthsAreCutToTheRangeAndCountBackFromToday)
{
    struct Case {
        const char* what;
        QDate from, to;
        std::vector<MonthSpan> months;
    };
    const Case cases[] = {
        {"a range inside one month", QDate(2024, 2, 3), QDate(2024, 2, 10), {{QDate(2024, 2, 3), QDate(2024, 2, 10)}}},
        {"cut at both ends, a leap February whole",
         QDate(2024, 1, 31),
         QDate(2024, 3, 1),
         {{QDate(2024, 1, 31), QDate(2024, 1, 31)}, {QDate(2024, 2, 1), QDate(2024, 2, 29)}, {QDate(2024, 3, 1), QDate(2024, 3, 1)}}},
        {"across the turn of a year",
         QDate(2024, 12, 1),
         QDate(2025, 1, 31),
         {{QDate(2024, 12, 1), QDate(2024, 12, 31)}, {QDate(2025, 1, 1), QDate(2025, 1, 31)}}},
        {"a start after the end holds no month", QDate(2024, 5, 1), QDate(2024, 4, 30), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monthsOf(c.from, c.to), c.months) << c.what;

    EXPECT_EQ(lastMonths(QDate(2025, 2, 10), 12), (DayRange{QDate(2024, 3, 1), QDate(2025, 2, 28)}));
    EXPECT_EQ(lastMonths(QDate(2024, 2, 29), 24), (DayRange{QDate(2022, 3, 1), QDate(2024, 2, 29)}));
    EXPECT_EQ(monthsOf(lastMonths(QDate(2025, 2, 10), 36).from, lastMonths(QDate(2025, 2, 10), 36).to).size(), 36u);
}

// Every month of the fiscal year with closing month 3 is present, the empty ones as zeros; a
// row on a month's last day counts in that month and one on the next day in the next; the
// closing adjustment (31) and the closing's own rows (41, 51) never count; a refund lowers the
// month's expenses.
TEST_F(TrendSeries, MonthlyIncomeAndExpensesOfEachKind)
{
    struct Case {
        TrendKind kind;
        std::vector<qint64> income;    // April … March
        std::vector<qint64> expenses;
    };
    const Case cases[] = {
        {TrendKind::Household, {300000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {42000, 113000, 0, 0, 0, 0, 0, 0, 0, 24000, 0, -2000}},
        {TrendKind::Business, {80000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 6000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {TrendKind::Both, {380000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {42000, 119000, 0, 0, 0, 0, 0, 0, 0, 24000, 0, -2000}},
    };
    for (const Case& c : cases) {
        const IncomeExpenseTrend trend = incomeExpenseTrend(db(), kYearStart, kYearEnd, c.kind);
        ASSERT_EQ(trend.months.size(), 12u);
        std::vector<Money> income, expenses;
        for (const MonthFigures& m : trend.months) {
            income.push_back(m.income);
            expenses.push_back(m.expenses);
            EXPECT_EQ(m.result(), m.income - m.expenses);
        }
        EXPECT_EQ(inYen(income), c.income) << trendKindWord(c.kind).toStdString();
        EXPECT_EQ(inYen(expenses), c.expenses) << trendKindWord(c.kind).toStdString();
        EXPECT_EQ(trend.months.front().month, (MonthSpan{QDate(2024, 4, 1), QDate(2024, 4, 30)}));
        EXPECT_EQ(trend.months.back().month, (MonthSpan{QDate(2025, 3, 1), QDate(2025, 3, 31)}));

        // The year's totals are the trial balance's: each income account's credit less its
        // debit, each expense account's debit less its credit, over the same codes.
        Money income2, expenses2;
        for (const CodeTotals& t : aggregate(db(), AggregationLevel::Account, kYearStart, kYearEnd)) {
            const QString category = t.code.left(2);
            if (incomeCategories(c.kind).contains(category))
                income2 += t.credit - t.debit;
            if (expenseCategories(c.kind).contains(category))
                expenses2 += t.debit - t.credit;
        }
        EXPECT_EQ(trend.totalIncome, income2);
        EXPECT_EQ(trend.totalExpenses, expenses2);
    }
}

TEST_F(TrendSeries, ExpensesByAccountLargestFirstWithShares)
{
    const ExpenseBreakdown year = expenseBreakdown(db(), kYearStart, kYearEnd, TrendKind::Household);
    struct Row {
        QString code;
        qint64 amount;
        int perMille;
    };
    // 0411 is 42,000 + 18,000 less the 2,000 refunded; 0416 and 0417 tie and stand in code
    // order; 0499 has no row and is left out.
    const std::vector<Row> expected = {{"0413", 95000, 537}, {"0411", 58000, 328}, {"0416", 12000, 68}, {"0417", 12000, 68}};
    ASSERT_EQ(year.accounts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(year.accounts[i].account.code, expected[i].code);
        EXPECT_EQ(year.accounts[i].amount, yen(expected[i].amount));
        EXPECT_EQ(year.accounts[i].perMille, expected[i].perMille);
    }
    EXPECT_EQ(year.total, yen(177000));
    EXPECT_EQ(year.accounts[0].account.name, QStringLiteral("住居費"));
    EXPECT_EQ(shareText(year.accounts[0].perMille), QStringLiteral("53.7%"));
    EXPECT_EQ(shareText(5), QStringLiteral("0.5%"));
    // Half a tenth of a percent rounds up; amounts whose product overflows 64 bits still divide.
    EXPECT_EQ(perMilleOf(yen(1), yen(2000)), 1);
    EXPECT_EQ(perMilleOf(yen(1), yen(2001)), 0);
    EXPECT_EQ(perMilleOf(yen(999'999'999'999), yen(999'999'999'999)), 1000);
    EXPECT_EQ(perMilleOf(yen(5), Money()), 0);

    // The same amounts as the trial balance's debit less credit of each account.
    for (const CodeTotals& t : aggregate(db(), AggregationLevel::Account, kYearStart, kYearEnd)) {
        for (const ExpenseShare& share : year.accounts) {
            if (share.account.code == t.code) {
                EXPECT_EQ(share.amount, t.debit - t.credit) << t.code.toStdString();
            }
        }
    }

    // A month of both kinds: May's first day only.
    const ExpenseBreakdown may = expenseBreakdown(db(), QDate(2024, 5, 1), QDate(2024, 5, 31), TrendKind::Both);
    QStringList codes;
    for (const ExpenseShare& share : may.accounts)
        codes << share.account.code;
    EXPECT_EQ(codes, (QStringList{"0413", "0411", "0316"}));
    EXPECT_EQ(may.total, yen(119000));

    // A month without spending, and a business month whose only cost is an adjustment.
    EXPECT_TRUE(expenseBreakdown(db(), QDate(2024, 6, 1), QDate(2024, 6, 30), TrendKind::Both).accounts.empty());
    EXPECT_TRUE(expenseBreakdown(db(), QDate(2025, 3, 1), QDate(2025, 3, 31), TrendKind::Business).accounts.empty());
}

TEST_F(TrendSeries, MonthEndBalancesCarryTheOpeningRowsAndRestartWithEachFiscalYear)
{
    const BalanceTrend trend =
        balanceTrend(db(), kYearStart, QDate(2025, 4, 30), {"1111", "1112", "1313", "1113", "0411x"}, 3);
    ASSERT_EQ(trend.months.size(), 13u);
    EXPECT_EQ(trend.months[1].end, QDate(2024, 5, 31));
    ASSERT_EQ(trend.accounts.size(), 4u) << "a code that is no account is left out";

    const std::vector<qint64> cash = {-22000, 28000, 28000, 28000, 28000, 28000, 28000, 28000, 28000, 4000, 4000, 6000, 0};
    const std::vector<qint64> bank = {880000, 735000, 735000, 735000, 735000, 735000, 735000,
                                      735000, 735000, 735000, 735000, 699000, 598000};
    // A credit-side account: what the card owes is positive.
    const std::vector<qint64> card = {30000, 54000, 54000, 54000, 54000, 54000, 54000, 54000, 54000, 54000, 54000, 18000, 0};
    EXPECT_EQ(inYen(trend.accounts[0].balances), cash);
    EXPECT_EQ(inYen(trend.accounts[1].balances), bank);
    EXPECT_EQ(inYen(trend.accounts[2].balances), card);
    EXPECT_EQ(inYen(trend.accounts[3].balances), std::vector<qint64>(13, 0)) << "an account without rows";
    EXPECT_EQ(trend.accounts[1].account.name, QStringLiteral("普通預金"));

    // A range that starts within the fiscal year still counts the year's earlier rows.
    const BalanceTrend june = balanceTrend(db(), QDate(2024, 6, 1), QDate(2024, 6, 30), {"1111"}, 3);
    EXPECT_EQ(inYen(june.accounts[0].balances), std::vector<qint64>{28000});
    // With closing month 12, April 2025 lies in the calendar year 2025 and counts from January.
    const BalanceTrend calendar = balanceTrend(db(), QDate(2025, 4, 1), QDate(2025, 4, 30), {"1112"}, 12);
    EXPECT_EQ(inYen(calendar.accounts[0].balances), std::vector<qint64>{-36000 + 599000 - 1000});
}

// The balances are the ledger's of the fiscal year up to each month's end, except on the
// year's last day, where the ledger also shows the closing's own rows (mode 51 brings the
// bank account down by 100,000) that the trial balance does not count.
TEST_F(TrendSeries, BalancesEqualTheLedgersOfTheYear)
{
    ProgramState state;
    Tdm01Keiri dm(state);
    dm.DataModuleCreate(folder.path());
    const QStringList codes = {"1111", "1112", "1313"};
    const BalanceTrend trend = balanceTrend(db(), kYearStart, kYearEnd, codes, 3);
    for (size_t a = 0; a < size_t(codes.size()); ++a) {
        const bool debitType = codes[int(a)] != QStringLiteral("1313");
        for (size_t m = 0; m < trend.months.size(); ++m) {
            const Ledger ledger = buildLedger(dm.q13motochou, {LedgerKind::Account, codes[int(a)], debitType, kYearStart,
                                                               trend.months[m].end});
            Money expected = ledger.totals.balance;
            if (m == trend.months.size() - 1 && codes[int(a)] == QStringLiteral("1112"))
                expected += yen(100000);
            EXPECT_EQ(trend.accounts[a].balances[m], expected) << codes[int(a)].toStdString() << " month " << m;
        }
    }
    dm.closeAll();
}

TEST_F(TrendSeries, TheChartsAccountsAndTheFirstChoiceOfBalances)
{
    const std::vector<ChartAccount> balanceSheet = balanceSheetAccounts(db());
    ASSERT_FALSE(balanceSheet.empty());
    for (const ChartAccount& a : balanceSheet) {
        EXPECT_EQ(a.statement, StatementCode::BalanceSheet) << a.code.toStdString();
        EXPECT_NE(a.code, QStringLiteral("2111"));
    }
    EXPECT_EQ(defaultBalanceAccounts(balanceSheet), (QStringList{"1111", "1112", "1313", "1412"}));
    db().exec(QStringLiteral("DELETE FROM Kamoku WHERE code = '1412'"));
    EXPECT_EQ(defaultBalanceAccounts(balanceSheetAccounts(db())), (QStringList{"1111", "1112", "1313"}));
}
