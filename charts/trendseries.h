#pragma once

#include "db/codes.h"
#include "db/money.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolva {

class Database;

namespace charts {

// Which income and expense categories a figure covers: the household's (家計収入 02,
// 家計費 04), the business's (収益 01, 費用 03), or both together.
enum class TrendKind { Household, Business, Both };

inline constexpr const char* kBusinessIncomeCategory = "01";
inline constexpr const char* kHouseholdIncomeCategory = "02";
inline constexpr const char* kBusinessExpenseCategory = "03";
inline constexpr const char* kHouseholdExpenseCategory = "04";

[[nodiscard]] QStringList incomeCategories(TrendKind kind);
[[nodiscard]] QStringList expenseCategories(TrendKind kind);
// "家計", "事業", "家計＋事業" for the window's list, and the words of the command line.
[[nodiscard]] QString trendKindName(TrendKind kind);
[[nodiscard]] QString trendKindWord(TrendKind kind);

// One month of a range, both ends included: the calendar month, cut to the range at its ends.
struct MonthSpan {
    QDate start;
    QDate end;
    bool operator==(const MonthSpan&) const = default;
};
// Every month that a day of [from, to] falls in, in order; none for a start after the end.
[[nodiscard]] std::vector<MonthSpan> monthsOf(const QDate& from, const QDate& to);
// The last `count` whole calendar months up to and including the month of `today`.
struct DayRange {
    QDate from;
    QDate to;
    bool operator==(const DayRange&) const = default;
};
[[nodiscard]] DayRange lastMonths(const QDate& today, int count);

// An account of the chart with its category, as the series name it.
struct ChartAccount {
    QString code;
    QString name;
    QString category;      // Bunrui.code
    QString categoryName;  // Bunrui.Name
    std::optional<StatementCode> statement;
    std::optional<SideCode> side;
};
// The accounts the aggregations cover (the codes of codesToAggregate, read from the same
// account list: the stored code list with their account and category in the masters), in the
// list's code order.
[[nodiscard]] std::vector<ChartAccount> chartAccounts(Database& db);
// Those of them on the balance sheet (BP "1"), but the counter-account of the opening rows.
[[nodiscard]] std::vector<ChartAccount> balanceSheetAccounts(Database& db);
// The accounts the balances chart starts with: cash, the bank account, the card and the
// housing loan of the template's chart, those of them the books have.
[[nodiscard]] QStringList defaultBalanceAccounts(const std::vector<ChartAccount>& balanceSheet);

// --- the monthly trend ---------------------------------------------------------------------
//
// The figures count as the trial balance counts: the movements of the modes up to 21 of each
// account (its debit and credit), the closing adjustments (31) and the closing's own rows
// (41, 51) never. An income account adds its credit less its debit, an expense account its
// debit less its credit, so a refund lowers the month's expenses.

struct MonthFigures {
    MonthSpan month;
    Money income;
    Money expenses;
    [[nodiscard]] Money result() const { return income - expenses; }
    bool operator==(const MonthFigures&) const = default;
};
struct IncomeExpenseTrend {
    TrendKind kind = TrendKind::Both;
    std::vector<MonthFigures> months;  // every month of the range, empty ones as zeros
    Money totalIncome;
    Money totalExpenses;
};
[[nodiscard]] IncomeExpenseTrend incomeExpenseTrend(Database& db, const QDate& from, const QDate& to, TrendKind kind);

// --- where it goes -------------------------------------------------------------------------

struct ExpenseShare {
    ChartAccount account;
    Money amount;
    // The account's part of the total in tenths of a percent, rounded half up; display
    // only: the amounts are exact, the shares need not add up to 1000.
    int perMille = 0;
};
struct ExpenseBreakdown {
    QDate from;
    QDate to;
    TrendKind kind = TrendKind::Both;
    // The expense accounts with a total above zero over the range, the largest first (equal
    // amounts in code order).
    std::vector<ExpenseShare> accounts;
    Money total;  // of those accounts
};
[[nodiscard]] ExpenseBreakdown expenseBreakdown(Database& db, const QDate& from, const QDate& to, TrendKind kind);
// `part` of `total` in tenths of a percent, rounded half up; 0 when the total is not above zero.
[[nodiscard]] int perMilleOf(Money part, Money total);
// "23.4%"
[[nodiscard]] QString shareText(int perMille);

// --- balances over time --------------------------------------------------------------------
//
// The balance of an account at the end of a month is the ledger's balance of its fiscal year
// up to that day: from the first day of the fiscal year the day falls in (with the owner's
// closing month), so the year's opening rows (前期繰越, mode 21) carry the balance over, on the
// account's own side (debit less credit for a debit-side category, credit less debit
// otherwise). Counted as the trial balance counts, so the closing's own rows at the year's
// last day do not bring it to zero.

struct BalanceSeries {
    ChartAccount account;
    std::vector<Money> balances;  // one per month of the trend, at the month's last day
};
struct BalanceTrend {
    std::vector<MonthSpan> months;  // the balance stands at each month's end (or `to`)
    std::vector<BalanceSeries> accounts;
};
// The series of `codes`, in their order; a code that is not an account of the chart is left
// out.
[[nodiscard]] BalanceTrend balanceTrend(Database& db, const QDate& from, const QDate& to, const QStringList& codes,
                                        int closingMonth);

} // namespace charts
} // namespace tolva
