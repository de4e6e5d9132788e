// The store work of each chart of 推移とグラフ on big books: the monthly income and expenses of
// the last complete fiscal year and of 36 months, the expenses by account of both, and the
// month-end balances of the four accounts the window starts with over the year and 36 months.
// Each is one call of its routine in charts/trendseries.h, as the window makes it.
//
// The books are the benchmarks' shared ones (1,000,000 rows, or TOLVA_BENCH_ROWS).
#include "bench/benchbooks.h"
#include "charts/trendseries.h"
#include "db/database.h"
#include "db/storeerror.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

using namespace tolva;
using namespace tolva::charts;

namespace {

benchbooks::Books& books()
{
    static benchbooks::Books b;
    return b;
}

// The 36 months that end with the last complete fiscal year.
DayRange threeYears()
{
    return {books().yearEnd.addDays(1).addMonths(-36), books().yearEnd};
}

void BM_MonthlyTrend_Year(benchmark::State& state)
{
    auto db = Database::forFolder(books().folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(incomeExpenseTrend(*db, books().yearStart, books().yearEnd, TrendKind::Both).totalIncome);
}
BENCHMARK(BM_MonthlyTrend_Year)->Unit(benchmark::kMillisecond);

void BM_MonthlyTrend_36Months(benchmark::State& state)
{
    auto db = Database::forFolder(books().folder);
    const DayRange range = threeYears();
    for (auto _ : state)
        benchmark::DoNotOptimize(incomeExpenseTrend(*db, range.from, range.to, TrendKind::Both).totalIncome);
}
BENCHMARK(BM_MonthlyTrend_36Months)->Unit(benchmark::kMillisecond);

void BM_ExpenseBreakdown_Year(benchmark::State& state)
{
    auto db = Database::forFolder(books().folder);
    size_t accounts = 0;
    for (auto _ : state)
        accounts = expenseBreakdown(*db, books().yearStart, books().yearEnd, TrendKind::Both).accounts.size();
    state.counters["accounts"] = double(accounts);
}
BENCHMARK(BM_ExpenseBreakdown_Year)->Unit(benchmark::kMillisecond);

void BM_ExpenseBreakdown_36Months(benchmark::State& state)
{
    auto db = Database::forFolder(books().folder);
    const DayRange range = threeYears();
    for (auto _ : state)
        benchmark::DoNotOptimize(expenseBreakdown(*db, range.from, range.to, TrendKind::Both).total);
}
BENCHMARK(BM_ExpenseBreakdown_36Months)->Unit(benchmark::kMillisecond);

void BM_Balances(benchmark::State& state, bool threeYearsLong)
{
    auto db = Database::forFolder(books().folder);
    const QStringList codes = defaultBalanceAccounts(balanceSheetAccounts(*db));
    const DayRange range = threeYearsLong ? threeYears() : DayRange{books().yearStart, books().yearEnd};
    const int closingMonth = books().yearEnd.month();
    for (auto _ : state)
        benchmark::DoNotOptimize(balanceTrend(*db, range.from, range.to, codes, closingMonth).accounts.size());
    state.counters["accounts"] = double(codes.size());
}
BENCHMARK_CAPTURE(BM_Balances, Year, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Balances, 36Months, true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    try {
        books() = benchbooks::books(benchbooks::wantedRows());
    } catch (const StoreError& e) {
        std::fprintf(stderr, "bench_charts: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    benchmark::AddCustomContext("books", books().folder.toStdString());
    benchmark::AddCustomContext("rows", std::to_string(books().rows));
    benchmark::AddCustomContext("fiscal_year", books().yearStart.toString(Qt::ISODate).toStdString() + ".."
                                                   + books().yearEnd.toString(Qt::ISODate).toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::closeAll();
    return 0;
}
