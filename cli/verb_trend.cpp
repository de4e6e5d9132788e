// trend: the three series of the window 推移とグラフ, from the same routines.
#include "charts/trendseries.h"
#include "cli/output.h"
#include "cli/verbs.h"
#include "db/database.h"
#include "db/textformat.h"

namespace tolva::cli {

namespace {

using namespace tolva::charts;

struct Trend {
    FiscalPeriod range;
    TrendKind kind = TrendKind::Both;
    IncomeExpenseTrend months;
    ExpenseBreakdown expenses;
    BalanceTrend balances;
};

TrendKind kindOf(const Invocation& invocation)
{
    const std::optional<QString> given = invocation.optional(QStringLiteral("kind"));
    if (!given)
        return TrendKind::Both;
    for (TrendKind kind : {TrendKind::Household, TrendKind::Business, TrendKind::Both}) {
        if (*given == trendKindWord(kind))
            return kind;
    }
    throw UsageError(QStringLiteral("--kind は household、business、both のいずれかです: %1").arg(*given));
}

// The codes of --accounts as given, each checked against the balance-sheet accounts; the
// window's first choice when the option is not given.
QStringList accountsOf(const Invocation& invocation, const std::vector<ChartAccount>& balanceSheet)
{
    const std::optional<QString> given = invocation.optional(QStringLiteral("accounts"));
    if (!given)
        return defaultBalanceAccounts(balanceSheet);
    QStringList codes;
    for (const QString& part : given->split(u',', Qt::SkipEmptyParts)) {
        const QString code = part.trimmed();
        const bool known = std::any_of(balanceSheet.begin(), balanceSheet.end(), [&](const ChartAccount& a) { return a.code == code; });
        if (!known)
            throw UsageError(QStringLiteral("--accounts の %1 は貸借対照表の勘定科目ではありません。").arg(code));
        if (!codes.contains(code))
            codes << code;
    }
    return codes;
}

QByteArray jsonMoney(Money amount)
{
    return jsonString(textformat::plainAmount(amount));
}

QByteArray jsonDate(const QDate& date)
{
    return jsonString(textformat::isoDate(date));
}

QString monthText(const MonthSpan& month)
{
    return QStringLiteral("%1/%2").arg(month.start.year()).arg(month.start.month(), 2, 10, QLatin1Char('0'));
}

QString accountTitle(const ChartAccount& account)
{
    return account.code + u' ' + account.name;
}

// The rows of each series, shared by the text table and the comma-separated lines.
QList<QStringList> monthRows(const Trend& t)
{
    QList<QStringList> rows;
    for (const MonthFigures& m : t.months.months)
        rows << QStringList{monthText(m.month), textformat::gridAmount(m.income), textformat::gridAmount(m.expenses),
                            textformat::gridAmount(m.result())};
    rows << QStringList{QStringLiteral("計"), textformat::gridAmount(t.months.totalIncome),
                        textformat::gridAmount(t.months.totalExpenses),
                        textformat::gridAmount(t.months.totalIncome - t.months.totalExpenses)};
    return rows;
}

QList<QStringList> expenseRows(const Trend& t)
{
    QList<QStringList> rows;
    for (const ExpenseShare& share : t.expenses.accounts)
        rows << QStringList{share.account.code, share.account.name, textformat::gridAmount(share.amount), shareText(share.perMille)};
    rows << QStringList{QString(), QStringLiteral("計"), textformat::gridAmount(t.expenses.total), QString()};
    return rows;
}

QStringList balanceTitles(const Trend& t)
{
    QStringList titles = {QStringLiteral("月末")};
    for (const BalanceSeries& series : t.balances.accounts)
        titles << accountTitle(series.account);
    return titles;
}

QList<QStringList> balanceRows(const Trend& t)
{
    QList<QStringList> rows;
    for (size_t i = 0; i < t.balances.months.size(); ++i) {
        QStringList row = {textformat::shortDate(t.balances.months[i].end)};
        for (const BalanceSeries& series : t.balances.accounts)
            row << textformat::gridAmount(series.balances[i]);
        rows << row;
    }
    return rows;
}

const QStringList kMonthTitles = {QStringLiteral("月"), QStringLiteral("収入"), QStringLiteral("支出"), QStringLiteral("収支")};
const QStringList kExpenseTitles = {QStringLiteral("コード"), QStringLiteral("勘定科目"), QStringLiteral("金額"), QStringLiteral("割合")};

QString heading(const Trend& t)
{
    return QStringLiteral("推移とグラフ（%1）\n期間：%2\n")
        .arg(trendKindName(t.kind), textformat::period(t.range.start, t.range.end));
}

void printTable(const QString& title, const QStringList& titles, const QList<QStringList>& rows, int leftColumns)
{
    QList<TextTable::Column> columns;
    for (int c = 0; c < titles.size(); ++c)
        columns << TextTable::Column{titles[c], c < leftColumns ? TextTable::Align::Left : TextTable::Align::Right};
    TextTable table(columns);
    for (const QStringList& row : rows)
        table.addRow(row);
    writeOut(u'\n' + title + u'\n');
    table.write();
}

void printText(const Trend& t)
{
    writeOut(heading(t));
    printTable(QStringLiteral("月別の収支"), kMonthTitles, monthRows(t), 1);
    printTable(QStringLiteral("支出の内訳"), kExpenseTitles, expenseRows(t), 2);
    printTable(QStringLiteral("月末残高"), balanceTitles(t), balanceRows(t), 1);
}

void printCsv(const Trend& t, bool utf8)
{
    CsvOut out(utf8);
    auto block = [&](const QString& title, const QStringList& titles, const QList<QStringList>& rows) {
        out.row({title});
        out.row(titles);
        for (const QStringList& row : rows)
            out.row(row);
    };
    out.row({QStringLiteral("推移とグラフ（%1）").arg(trendKindName(t.kind))});
    out.row({QStringLiteral("期間：") + textformat::period(t.range.start, t.range.end)});
    block(QStringLiteral("月別の収支"), kMonthTitles, monthRows(t));
    block(QStringLiteral("支出の内訳"), kExpenseTitles, expenseRows(t));
    block(QStringLiteral("月末残高"), balanceTitles(t), balanceRows(t));
}

QByteArray jsonAccount(const ChartAccount& account)
{
    return "\"code\":" + jsonString(account.code) + ",\"name\":" + jsonString(account.name) + ",\"category\":" + jsonString(account.category);
}

void printJson(const Trend& t)
{
    QByteArray json = "{\"from\":" + jsonDate(t.range.start) + ",\"to\":" + jsonDate(t.range.end) + ",\"kind\":"
                      + jsonString(trendKindWord(t.kind)) + ",\n\"months\":[";
    for (size_t i = 0; i < t.months.months.size(); ++i) {
        const MonthFigures& m = t.months.months[i];
        json += (i ? ",\n" : "\n");
        json += "{\"from\":" + jsonDate(m.month.start) + ",\"to\":" + jsonDate(m.month.end) + ",\"income\":" + jsonMoney(m.income)
                + ",\"expenses\":" + jsonMoney(m.expenses) + ",\"result\":" + jsonMoney(m.result()) + "}";
    }
    json += "],\n\"totalIncome\":" + jsonMoney(t.months.totalIncome) + ",\"totalExpenses\":" + jsonMoney(t.months.totalExpenses)
            + ",\n\"expenses\":{\"total\":" + jsonMoney(t.expenses.total) + ",\"accounts\":[";
    for (size_t i = 0; i < t.expenses.accounts.size(); ++i) {
        const ExpenseShare& share = t.expenses.accounts[i];
        json += (i ? ",\n" : "\n");
        json += "{" + jsonAccount(share.account) + ",\"amount\":" + jsonMoney(share.amount)
                + ",\"perMille\":" + QByteArray::number(share.perMille) + "}";
    }
    json += "]},\n\"balances\":{\"monthEnds\":[";
    for (size_t i = 0; i < t.balances.months.size(); ++i)
        json += (i ? "," : "") + jsonDate(t.balances.months[i].end);
    json += "],\"accounts\":[";
    for (size_t i = 0; i < t.balances.accounts.size(); ++i) {
        const BalanceSeries& series = t.balances.accounts[i];
        json += (i ? ",\n" : "\n");
        json += "{" + jsonAccount(series.account) + ",\"balances\":[";
        for (size_t m = 0; m < series.balances.size(); ++m)
            json += (m ? "," : "") + jsonMoney(series.balances[m]);
        json += "]}";
    }
    json += "]}}\n";
    writeOut(json);
}

int runTrend(const Invocation& invocation)
{
    invocation.expectPositional({});
    const OutputChoice output = outputChoice(invocation);
    const Invocation::DateRange given = invocation.dateRange();
    Trend t;
    t.kind = kindOf(invocation);

    Books books(invocation.dataFolder());
    t.range = books.range(given);
    Database& db = *Database::forFolder(books.folder());
    const QStringList accounts = accountsOf(invocation, balanceSheetAccounts(db));
    t.months = incomeExpenseTrend(db, t.range.start, t.range.end, t.kind);
    t.expenses = expenseBreakdown(db, t.range.start, t.range.end, t.kind);
    t.balances = balanceTrend(db, t.range.start, t.range.end, accounts, books.fiscalPeriod().end.month());
    switch (output.format) {
    case Format::Text: printText(t); break;
    case Format::Csv: printCsv(t, output.utf8); break;
    case Format::Json: printJson(t); break;
    }
    return kOk;
}

} // namespace

Verb trendVerb()
{
    QList<OptionSpec> options = rangeOptions(QStringLiteral("省略すると事業主の会計年度の初日・末日。"));
    options << OptionSpec{{QStringLiteral("accounts")}, QStringLiteral("CODES"),
                          QStringLiteral("月末残高を出す貸借対照表の勘定科目をコンマ区切りで（省略すると 1111,1112,1313,1412 のうち帳簿にあるもの）。")}
            << OptionSpec{{QStringLiteral("kind")}, QStringLiteral("KIND"),
                          QStringLiteral("収入・支出の分類: household（家計収入・家計費）、business（収益・費用）、both（両方、省略時）。")}
            << formatOptions();
    return {{QStringLiteral("trend")},
            QString(),
            QStringLiteral("推移とグラフ: 月別の収支、支出の内訳、月末残高を表示します"),
            QStringLiteral("「推移とグラフ」ウィンドウの三つのグラフの数字を表示します。月別の収入・支出・収支、期間の支出の\n"
                           "勘定科目ごとの金額と割合（大きい順）、選んだ勘定科目の月末残高（会計年度の初日からの残高で、\n"
                           "前期繰越を含みます）。金額は試算表と同じく処理ﾓｰﾄﾞ 21 以下の仕訳から数えます。"),
            options,
            runTrend};
}

} // namespace tolva::cli
