// ledger CODE and export ledger CODE: the ledger window's lines, built by the same routine.
#include "cli/chartcodes.h"
#include "cli/output.h"
#include "cli/verbs.h"
#include "db/textformat.h"
#include "ledger/ledgerbook.h"
#include "reports/csvwriter.h"

#include <QDir>

#include <functional>

namespace tolva::cli {

namespace {

struct BuiltLedger {
    ChartEntry entry;
    FiscalPeriod range;
    Ledger ledger;
};

BuiltLedger build(Books& books, const QString& code, const Invocation::DateRange& given)
{
    BuiltLedger built;
    built.entry = chartEntry(books, QStringLiteral("元帳"), code);
    built.range = books.range(given);
    Query& statement = books.dm().q13motochou;
    built.ledger = buildLedger(statement, ledgerRequestFor(built.entry, built.range.start, built.range.end));
    statement.close();
    return built;
}

QByteArray jsonAmount(const std::optional<Money>& amount)
{
    return amount ? jsonString(textformat::plainAmount(*amount)) : QByteArray("null");
}

QByteArray jsonDate(const QDate& date)
{
    return date.isValid() ? jsonString(textformat::isoDate(date)) : QByteArray("null");
}

const char* kindName(ChartEntry::Level level)
{
    switch (level) {
    case ChartEntry::Level::Category: return "category";
    case ChartEntry::Level::Account: return "account";
    case ChartEntry::Level::SubAccount: break;
    }
    return "subAccount";
}

// The ledger as the verb reads it: the entry and range asked for, its lines read from the
// books as they are written out, never all held (a ten-year ledger has hundreds of thousands).
struct LedgerSource {
    ChartEntry entry;
    FiscalPeriod range;
    LedgerRequest request;
    QString folder;

    LedgerTotals stream(const std::function<void(LedgerLine&&)>& take) const
    {
        LedgerTotals totals;
        streamLedger(folder, request, totals, take);
        return totals;
    }
};

LedgerSource source(Books& books, const QString& code, const Invocation::DateRange& given)
{
    LedgerSource s;
    s.entry = chartEntry(books, QStringLiteral("元帳"), code);
    s.range = books.range(given);
    s.request = ledgerRequestFor(s.entry, s.range.start, s.range.end);
    s.folder = books.folder();
    return s;
}

void printText(const LedgerSource& ledger)
{
    QList<TextTable::Column> columns;
    for (int c = 0; c < kLedgerColumns; ++c) {
        const bool right = c == 3 || c == 4 || c == 5 || c == 7;
        columns << TextTable::Column{ledgerTitles()[c], right ? TextTable::Align::Right : TextTable::Align::Left};
    }
    // The columns are as wide as their widest cell: the lines are read once to measure them
    // and once more to write them (the books are locked in between).
    TextTable table(columns);
    (void)ledger.stream([&](LedgerLine&& line) { table.measure(ledgerCells(line)); });
    writeOut(ledgerExportTitle(ledger.entry) + u'\n' + ledgerExportPeriodLine(ledger.range.start, ledger.range.end) + QStringLiteral("\n\n"));
    table.writeHead();
    const LedgerTotals totals = ledger.stream([&](LedgerLine&& line) { table.writeRow(ledgerCells(line)); });
    table.flush();
    writeOut(u'\n' + ledgerStatusText(totals) + u'\n');
}

void printCsv(const LedgerSource& ledger, bool utf8)
{
    CsvOut out(utf8);
    out.row(ledgerTitles());
    (void)ledger.stream([&](LedgerLine&& line) { out.row(ledgerCells(line)); });
}

void printJson(const LedgerSource& ledger)
{
    QByteArray json = "{\"title\":" + jsonString(ledgerExportTitle(ledger.entry)) + ",\"code\":" + jsonString(ledger.entry.code)
                      + ",\"kind\":\"" + kindName(ledger.entry.level) + "\",\"debitType\":"
                      + (ledger.entry.side == SideCode::Debit ? "true" : "false") + ",\"from\":" + jsonDate(ledger.range.start)
                      + ",\"to\":" + jsonDate(ledger.range.end) + ",\"lines\":[";
    bool first = true;
    const LedgerTotals totals = ledger.stream([&](LedgerLine&& line) {
        json += (first ? "\n" : ",\n");
        first = false;
        json += "{\"date\":" + jsonDate(line.date) + ",\"description\":" + jsonString(line.description)
                + ",\"kubun\":" + jsonString(line.kubunName) + ",\"id\":" + QByteArray::number(line.id)
                + ",\"debit\":" + jsonAmount(line.debit) + ",\"credit\":" + jsonAmount(line.credit)
                + ",\"side\":" + jsonString(ledgerCell(line, 6)) + ",\"balance\":" + jsonAmount(line.balance) + "}";
        if (json.size() > (1 << 20)) {
            writeOut(json);
            json.clear();
        }
    });
    json += "],\"totals\":{\"debit\":" + jsonAmount(totals.debit) + ",\"credit\":" + jsonAmount(totals.credit)
            + ",\"balance\":" + jsonAmount(totals.balance) + "}}\n";
    writeOut(json);
}

int runLedger(const Invocation& invocation)
{
    invocation.expectPositional({QStringLiteral("CODE")});
    const QString code = invocation.positional().first();
    requireChartCodeLength(QStringLiteral("元帳"), code);
    const OutputChoice output = outputChoice(invocation);
    const Invocation::DateRange given = invocation.dateRange();
    Books books(invocation.dataFolder());
    const LedgerSource ledger = source(books, code, given);
    switch (output.format) {
    case Format::Text: printText(ledger); break;
    case Format::Csv: printCsv(ledger, output.utf8); break;
    case Format::Json: printJson(ledger); break;
    }
    return kOk;
}

int runExportLedger(const Invocation& invocation)
{
    invocation.expectPositional({QStringLiteral("CODE")});
    const QString code = invocation.positional().first();
    requireChartCodeLength(QStringLiteral("元帳"), code);
    const std::optional<QString> path = invocation.optional(QStringLiteral("output"));
    if (!path || path->trimmed().isEmpty())
        throw UsageError(QStringLiteral("出力先のファイルを -o FILE で指定してください。"));
    const Invocation::DateRange given = invocation.dateRange();
    checkOutputBeforeOpening(invocation.dataFolder(), *path, outputfile::Purpose::UserFile);

    Books books(invocation.dataFolder());
    const BuiltLedger built = build(books, code, given);
    if (built.ledger.lines.isEmpty()) {
        writeErr(QStringLiteral("期間 %1 にこの元帳の行がないため、出力しません。")
                     .arg(textformat::period(built.range.start, built.range.end)));
        return kFailed;
    }
    const csv::WriteOutcome outcome = writeLedgerExport(
        *path, ledgerExportTitle(built.entry), ledgerExportPeriodLine(built.range.start, built.range.end), built.ledger);
    if (!outcome.lossless()) {
        QList<int> lineNumbers;
        for (int row : outcome.linesWithReplacements)
            lineNumbers << row + 1;
        writeErr(csv::replacementNotice(*path, lineNumbers, ledgerExportNotes(outcome.linesWithReplacements, built.ledger)));
    }
    return kOk;
}

} // namespace

Verb ledgerVerb()
{
    QList<OptionSpec> options = rangeOptions(QStringLiteral("省略すると事業主の会計年度の初日・末日。"));
    options << formatOptions();
    return {{QStringLiteral("ledger")},
            QStringLiteral("CODE"),
            QStringLiteral("元帳: 分類・勘定科目・細目の行を残高とともに表示します"),
            QStringLiteral("CODE（分類は2桁、勘定科目は4桁、細目は6桁）の元帳を、元帳ウィンドウと同じ行・残高・合計で表示します。\n"
                           "残高は分類の貸借区分（LR）が「1」なら借方、そうでなければ貸方で増えます。"),
            options,
            runLedger};
}

Verb exportLedgerVerb()
{
    QList<OptionSpec> options = rangeOptions(QStringLiteral("省略すると事業主の会計年度の初日・末日。"));
    options << OptionSpec{{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("FILE"),
                          QStringLiteral("書き出すファイル（既にあれば置き換えます。拡張子は付けません）。")};
    return {{QStringLiteral("export"), QStringLiteral("ledger")},
            QStringLiteral("CODE -o FILE"),
            QStringLiteral("元帳のCSV出力: 元帳ウィンドウの「CSVファイル出力」と同じファイルを書きます"),
            QStringLiteral("CODE の元帳を、元帳ウィンドウの「CSVファイル出力」と同じ形（表題、期間、空行、見出し、各行。\n"
                           "Shift-JIS、CR LF）で FILE に書き出します。期間に行がなければ何も書きません。"),
            options,
            runExportLedger};
}

} // namespace tolva::cli
