// The import of a 10,000-line bank statement into big books, as the window and tolva-cli
// import do it before anything is written: the file read and checked (code page 932, era
// dates, quoted amounts), then the plan: duplicates against the fingerprints and the
// journal, counter accounts from the rules and the account's earlier rows.
//
// The books are the benchmarks' shared ones of TOLVA_BENCH_ROWS rows (20,000 when not given;
// 1,000,000 takes minutes to generate the first time). The statement is made from the busiest
// asset account's own rows: half of its lines are rows the journal holds (duplicates), the
// others new lines whose memos the account has seen before.
#include "bankimport/importbooks.h"
#include "bench/benchbooks.h"
#include "db/database.h"
#include "db/storeerror.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringEncoder>

#include <cstdio>

using namespace tolva;
using namespace tolva::bankimport;

namespace {

constexpr int kLines = 10000;

struct Setup {
    benchbooks::Books books;
    StatementAccount account;
    QByteArray statement;  // code page 932
};

// The date as a Japanese bank prints it: the era's letter and year.
QString eraDate(const QDate& d)
{
    const auto form = [&](QChar letter, int firstYear) {
        return QStringLiteral("%1%2.%3.%4").arg(letter).arg(d.year() - firstYear + 1, 2, 10, QChar(u'0')).arg(d.month()).arg(d.day());
    };
    if (d >= QDate(2019, 5, 1))
        return form(u'R', 2019);
    if (d >= QDate(1989, 1, 8))
        return form(u'H', 1989);
    return form(u'S', 1926);
}

const Setup& setup(qint64 rows)
{
    static Setup s = [rows] {
        Setup made;
        made.books = benchbooks::books(rows);
        auto db = Database::forFolder(made.books.folder);
        Statement busiest = db->prepare(QStringLiteral(
            "SELECT Rcode FROM shiwake WHERE Rbunrui = '11' GROUP BY Rcode ORDER BY count(*) DESC LIMIT 1"));
        if (!busiest.step())
            throw StoreError(QStringLiteral("the books have no asset account"));
        made.account.code = busiest.column(0).toString();
        // The account's newest rows paid out of it, as a statement lists them: oldest first.
        Statement paid = db->prepare(QStringLiteral(
            "SELECT sDay, Memo, Rgaku FROM shiwake WHERE Rcode = ?1 AND Memo IS NOT NULL ORDER BY sDay DESC, id DESC LIMIT ?2"));
        paid.bind(1, made.account.code);
        paid.bind(2, qint64(kLines));
        struct Paid {
            QDate day;
            QString memo;
            qint64 yen;
        };
        QVector<Paid> rows;
        while (paid.step()) {
            rows.prepend({QDate::fromString(paid.column(0).toString(), Qt::ISODate),
                          paid.column(1).toString().replace(u'"', QStringLiteral("\"\"")), paid.columnInt(2) / Money::kUnitsPerYen});
        }
        if (rows.isEmpty())
            throw StoreError(QStringLiteral("the account has no rows with a memo"));
        // Every other line of the first round is a row of the journal; the others, and the
        // rounds after it (smaller books), move the row some years on: not in the journal, but
        // a memo the account knows.
        QStringList lines;
        for (int i = 0; i < kLines; ++i) {
            const Paid& p = rows[i % rows.size()];
            const int years = i / int(rows.size()) + (i % 2);
            lines << QStringLiteral("%1,\"%2\",\"%3\",,").arg(eraDate(p.day.addYears(years)), p.memo, QLocale(QLocale::English).toString(p.yen));
        }
        lines.prepend(QStringLiteral("取引日,摘要,お引出し,お預入れ,残高"));
        made.statement = QStringEncoder("windows-31j").encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        Database::closeAll();
        return made;
    }();
    return s;
}

void BM_ReadStatement(benchmark::State& state)
{
    const Setup& s = setup(state.range(0));
    for (auto _ : state) {
        const BankStatement statement = readBankStatement(s.statement, QStringLiteral("bench.csv"));
        benchmark::DoNotOptimize(statement.lines.size());
    }
    state.counters["lines"] = double(readBankStatement(s.statement, QStringLiteral("bench.csv")).lines.size());
}

// What the user waits for between choosing the file and seeing the grid.
void BM_ReadAndPlan(benchmark::State& state)
{
    const Setup& s = setup(state.range(0));
    auto db = Database::forFolder(s.books.folder);
    int duplicates = 0;
    int suggested = 0;
    for (auto _ : state) {
        const ImportPlan plan = planImport(*db, readBankStatement(s.statement, QStringLiteral("bench.csv")), s.account);
        duplicates = 0;
        suggested = 0;
        for (const PlannedLine& l : plan.lines) {
            duplicates += l.duplicate != DuplicateKind::None ? 1 : 0;
            suggested += l.counter.isEmpty() ? 0 : 1;
        }
    }
    state.counters["duplicates"] = duplicates;
    state.counters["suggested"] = suggested;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int64_t rows = benchbooks::wantedRows(20000);
    try {
        const Setup& s = setup(rows);
        benchmark::AddCustomContext("books", s.books.folder.toStdString());
        benchmark::AddCustomContext("account", s.account.code.toStdString());
    } catch (const StoreError& e) {
        std::fprintf(stderr, "bench_import: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    benchmark::RegisterBenchmark("BM_ReadStatement", &BM_ReadStatement)->Arg(rows)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadAndPlan", &BM_ReadAndPlan)->Arg(rows)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
