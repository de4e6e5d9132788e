#include "charts/trendseries.h"

#include "closing/aggregation.h"
#include "closing/closinggrid.h"
#include "db/database.h"
#include "db/fiscalperiod.h"
#include "db/tdm01keiri.h"

#include <QSet>

#include <algorithm>

namespace tolva::charts {

QStringList incomeCategories(TrendKind kind)
{
    switch (kind) {
    case TrendKind::Household: return {QLatin1String(kHouseholdIncomeCategory)};
    case TrendKind::Business: return {QLatin1String(kBusinessIncomeCategory)};
    case TrendKind::Both: break;
    }
    return {QLatin1String(kBusinessIncomeCategory), QLatin1String(kHouseholdIncomeCategory)};
}

QStringList expenseCategories(TrendKind kind)
{
    switch (kind) {
    case TrendKind::Household: return {QLatin1String(kHouseholdExpenseCategory)};
    case TrendKind::Business: return {QLatin1String(kBusinessExpenseCategory)};
    case TrendKind::Both: break;
    }
    return {QLatin1String(kBusinessExpenseCategory), QLatin1String(kHouseholdExpenseCategory)};
}

QString trendKindName(TrendKind kind)
{
    switch (kind) {
    case TrendKind::Household: return QStringLiteral("家計");
    case TrendKind::Business: return QStringLiteral("事業");
    case TrendKind::Both: break;
    }
    return QStringLiteral("家計＋事業");
}

QString trendKindWord(TrendKind kind)
{
    switch (kind) {
    case TrendKind::Household: return QStringLiteral("household");
    case TrendKind::Business: return QStringLiteral("business");
    case TrendKind::Both: break;
    }
    return QStringLiteral("both");
}

std::vector<MonthSpan> monthsOf(const QDate& from, const QDate& to)
{
    std::vector<MonthSpan> months;
    if (!from.isValid() || !to.isValid() || from > to)
        return months;
    QDate start = from;
    while (start <= to) {
        const QDate monthEnd(start.year(), start.month(), start.daysInMonth());
        const QDate end = std::min(monthEnd, to);
        months.push_back({start, end});
        start = monthEnd.addDays(1);
    }
    return months;
}

DayRange lastMonths(const QDate& today, int count)
{
    const QDate thisMonth(today.year(), today.month(), 1);
    const QDate first = thisMonth.addMonths(-(std::max(count, 1) - 1));
    return {first, QDate(today.year(), today.month(), today.daysInMonth())};
}

std::vector<ChartAccount> chartAccounts(Database& db)
{
    // The account list of the data module (q14kamokuBun), which codesToAggregate reads too:
    // the codes of qUnionCode.sql whose account and category exist, with their names and codes.
    Statement list = db.prepare(db.translation(Tdm01Keiri::kAccountListSql.join(u'\n')).sql);
    std::vector<ChartAccount> accounts;
    QSet<QString> seen;
    while (list.step()) {
        ChartAccount account;
        account.code = list.column(0).toString();
        // A stored query the user replaced may name a code twice; it is still one account.
        if (seen.contains(account.code))
            continue;
        seen.insert(account.code);
        account.name = list.column(1).toString();
        account.category = list.column(2).toString();
        account.categoryName = list.column(3).toString();
        account.statement = codeFromText<StatementCode>(list.column(4).toString());
        account.side = codeFromText<SideCode>(list.column(5).toString());
        accounts.push_back(account);
    }
    return accounts;
}

std::vector<ChartAccount> balanceSheetAccounts(Database& db)
{
    std::vector<ChartAccount> accounts = chartAccounts(db);
    std::erase_if(accounts, [](const ChartAccount& a) {
        return a.statement != StatementCode::BalanceSheet || a.code == QLatin1String(kBroughtForwardAccount);
    });
    return accounts;
}

QStringList defaultBalanceAccounts(const std::vector<ChartAccount>& balanceSheet)
{
    QStringList codes;
    for (const char* code : {"1111", "1112", "1313", "1412"}) {
        if (std::any_of(balanceSheet.begin(), balanceSheet.end(), [&](const ChartAccount& a) { return a.code == QLatin1String(code); }))
            codes << QLatin1String(code);
    }
    return codes;
}

namespace {

// The accounts of the chart whose category is one of `categories`.
std::vector<ChartAccount> accountsOf(const std::vector<ChartAccount>& accounts, const QStringList& categories)
{
    std::vector<ChartAccount> kept;
    for (const ChartAccount& a : accounts) {
        if (categories.contains(a.category))
            kept.push_back(a);
    }
    return kept;
}

QStringList codesOf(const std::vector<ChartAccount>& accounts)
{
    QStringList codes;
    for (const ChartAccount& a : accounts)
        codes << a.code;
    return codes;
}

// The balance of the trial balance on the account's own side.
Money ownSideBalance(const std::optional<SideCode>& side, Money debit, Money credit)
{
    return side == SideCode::Debit ? debit - credit : credit - debit;
}

} // namespace

IncomeExpenseTrend incomeExpenseTrend(Database& db, const QDate& from, const QDate& to, TrendKind kind)
{
    IncomeExpenseTrend trend;
    trend.kind = kind;
    const std::vector<ChartAccount> all = chartAccounts(db);
    const QStringList incomeCodes = codesOf(accountsOf(all, incomeCategories(kind)));
    const QStringList expenseCodes = codesOf(accountsOf(all, expenseCategories(kind)));
    for (const MonthSpan& month : monthsOf(from, to)) {
        MonthFigures figures;
        figures.month = month;
        for (const CodeTotals& t : totalsPerCode(db, AggregationLevel::Account, incomeCodes, month.start, month.end))
            figures.income += t.credit - t.debit;
        for (const CodeTotals& t : totalsPerCode(db, AggregationLevel::Account, expenseCodes, month.start, month.end))
            figures.expenses += t.debit - t.credit;
        trend.totalIncome += figures.income;
        trend.totalExpenses += figures.expenses;
        trend.months.push_back(figures);
    }
    return trend;
}

ExpenseBreakdown expenseBreakdown(Database& db, const QDate& from, const QDate& to, TrendKind kind)
{
    ExpenseBreakdown breakdown;
    breakdown.from = from;
    breakdown.to = to;
    breakdown.kind = kind;
    if (!from.isValid() || !to.isValid() || from > to)
        return breakdown;
    const std::vector<ChartAccount> accounts = accountsOf(chartAccounts(db), expenseCategories(kind));
    const std::vector<CodeTotals> totals = totalsPerCode(db, AggregationLevel::Account, codesOf(accounts), from, to);
    for (size_t i = 0; i < accounts.size(); ++i) {
        const Money amount = totals[i].debit - totals[i].credit;
        if (amount > Money()) {
            breakdown.accounts.push_back({accounts[i], amount, 0});
            breakdown.total += amount;
        }
    }
    std::stable_sort(breakdown.accounts.begin(), breakdown.accounts.end(),
                     [](const ExpenseShare& a, const ExpenseShare& b) { return a.amount > b.amount; });
    for (ExpenseShare& share : breakdown.accounts)
        share.perMille = perMilleOf(share.amount, breakdown.total);
    return breakdown;
}

int perMilleOf(Money part, Money total)
{
    if (!(total > Money()))
        return 0;
    // Rounded half up: (2·part·1000 + total) / (2·total), in 128 bits because part·2000 may
    // not fit in 64. Floor division keeps the rule for a negative part too.
    const __int128 p = part.units();
    const __int128 t = total.units();
    __int128 n = p * 2000 + t;
    __int128 q = n / (2 * t);
    if (n % (2 * t) != 0 && n < 0)
        --q;
    return int(q);
}

QString shareText(int perMille)
{
    return QStringLiteral("%1.%2%").arg(perMille / 10).arg(perMille % 10);
}

namespace {

FiscalPeriod fiscalPeriodOf(const QDate& day, int closingMonth)
{
    FiscalPeriod period = periodForFiscalYear(day.year(), closingMonth);
    if (day < period.start)
        period = periodForFiscalYear(day.year() - 1, closingMonth);
    else if (day > period.end)
        period = periodForFiscalYear(day.year() + 1, closingMonth);
    return period;
}

} // namespace

BalanceTrend balanceTrend(Database& db, const QDate& from, const QDate& to, const QStringList& codes, int closingMonth)
{
    BalanceTrend trend;
    trend.months = monthsOf(from, to);
    const std::vector<ChartAccount> all = chartAccounts(db);
    std::vector<ChartAccount> chosen;
    for (const QString& code : codes) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const ChartAccount& a) { return a.code == code; });
        if (it != all.end())
            chosen.push_back(*it);
    }
    for (const ChartAccount& account : chosen)
        trend.accounts.push_back({account, {}});
    if (trend.months.empty() || chosen.empty())
        return trend;

    const QStringList chosenCodes = codesOf(chosen);
    std::vector<Money> debit(chosen.size()), credit(chosen.size());
    auto add = [&](const QDate& start, const QDate& end) {
        const std::vector<CodeTotals> totals = totalsPerCode(db, AggregationLevel::Account, chosenCodes, start, end);
        for (size_t i = 0; i < chosen.size(); ++i) {
            debit[i] += totals[i].debit;
            credit[i] += totals[i].credit;
        }
    };

    // The days of the first fiscal year before the range count once, as one sum.
    FiscalPeriod year = fiscalPeriodOf(from, closingMonth);
    if (year.start < from)
        add(year.start, from.addDays(-1));
    for (const MonthSpan& month : trend.months) {
        // Fiscal years begin on the first of a month, so a month never straddles two.
        if (month.start > year.end) {
            year = fiscalPeriodOf(month.start, closingMonth);
            std::fill(debit.begin(), debit.end(), Money());
            std::fill(credit.begin(), credit.end(), Money());
        }
        add(month.start, month.end);
        for (size_t i = 0; i < chosen.size(); ++i)
            trend.accounts[i].balances.push_back(ownSideBalance(chosen[i].side, debit[i], credit[i]));
    }
    return trend;
}

} // namespace tolva::charts
