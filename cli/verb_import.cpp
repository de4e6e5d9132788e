// import FILE: a bank or card statement into the journal, as the window's 取込 does with the
// lines it ticks by itself: the new lines that have a counter account from a rule or an
// earlier row.
#include "bankimport/importbooks.h"
#include "cli/output.h"
#include "cli/verbs.h"
#include "db/database.h"
#include "db/tdm01keiri.h"
#include "db/textformat.h"

#include <algorithm>

namespace tolva::cli {

namespace {

using namespace bankimport;

enum class LineStatus { Posted, Planned, Duplicate, NoCounter };

QString statusText(const PlannedLine& line, LineStatus status)
{
    switch (status) {
    case LineStatus::Posted: return QStringLiteral("取込");
    case LineStatus::Planned: return QStringLiteral("取込予定");
    case LineStatus::Duplicate: return duplicateText(line.duplicate);
    case LineStatus::NoCounter: return QStringLiteral("相手科目なし");
    }
    return {};
}

const char* statusKey(LineStatus status)
{
    switch (status) {
    case LineStatus::Posted: return "posted";
    case LineStatus::Planned: return "planned";
    case LineStatus::Duplicate: return "duplicate";
    case LineStatus::NoCounter: return "noCounterAccount";
    }
    return "";
}

const char* sourceKey(SuggestionSource source)
{
    switch (source) {
    case SuggestionSource::None: return "none";
    case SuggestionSource::Rule: return "rule";
    case SuggestionSource::EarlierRow: return "earlierRow";
    case SuggestionSource::User: return "user";
    }
    return "";
}

QString counterText(const CounterAccount& c)
{
    return c.subAccount.isEmpty() ? c.code : c.code + u'-' + c.subAccount;
}

QByteArray jsonAmountOrNull(const std::optional<Money>& amount)
{
    return amount ? jsonString(textformat::plainAmount(*amount)) : QByteArray("null");
}

QByteArray jsonOrNull(const QString& text)
{
    return text.isEmpty() ? QByteArray("null") : jsonString(text);
}

int runImport(const Invocation& invocation)
{
    invocation.expectPositional({QStringLiteral("FILE")});
    const OutputChoice output = outputChoice(invocation, false);
    const std::optional<QString> accountCode = invocation.optional(QStringLiteral("account"));
    if (!accountCode || accountCode->isEmpty())
        throw UsageError(QStringLiteral("--account に明細の科目コード（例: 1112）を指定してください。"));
    const StatementAccount account{*accountCode, invocation.optional(QStringLiteral("sub-account")).value_or(QString())};
    const bool dryRun = invocation.isSet(QStringLiteral("dry-run"));
    const QString file = invocation.positional().value(0);

    Books books(invocation.dataFolder(), dryRun ? Books::Opening::Reading : Books::Opening::Writing,
                dryRun ? Books::Purpose::Reading : Books::Purpose::Writing);
    Database& db = *Database::forFolder(books.folder());
    std::optional<ImportProfile> profile;
    if (const std::optional<QString> name = invocation.optional(QStringLiteral("profile"))) {
        profile = findProfile(db, *name);
        if (!profile) {
            QStringList names;
            for (const ImportProfile& p : readProfiles(db))
                names << p.name;
            throw UsageError(QStringLiteral("明細の形式「%1」は保存されていません（保存されている形式: %2）。")
                                 .arg(*name, names.isEmpty() ? QStringLiteral("なし") : names.join(QStringLiteral("、"))));
        }
    }
    // The whole file is read and checked before anything is written.
    const BankStatement statement = readBankStatementFile(file, profile);
    ImportPlan plan = planImport(db, statement, account);
    // Only lines the books can take without a person's choice.
    for (PlannedLine& line : plan.lines)
        line.ticked = line.ticked && !line.counter.isEmpty();

    QVector<qint64> rowIds(plan.lines.size(), 0);
    if (!dryRun) {
        const PostOutcome outcome = postImport(db, plan);
        // postImport writes by day, in the statement's order within a day.
        QVector<int> order;
        for (int i = 0; i < plan.lines.size(); ++i) {
            if (plan.lines[i].ticked)
                order << i;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return plan.lines[a].line.date < plan.lines[b].line.date; });
        for (int k = 0; k < order.size() && k < outcome.rowIds.size(); ++k)
            rowIds[order[k]] = outcome.rowIds[k];
    }
    const std::optional<Reconciliation> reconciliation =
        dryRun ? std::nullopt : reconcile(db, books.dm().q13motochou, plan);

    QVector<LineStatus> statuses;
    int posted = 0;
    int duplicates = 0;
    int left = 0;
    for (const PlannedLine& line : plan.lines) {
        LineStatus status = LineStatus::NoCounter;
        if (line.ticked)
            status = dryRun ? LineStatus::Planned : LineStatus::Posted;
        else if (line.duplicate != DuplicateKind::None)
            status = LineStatus::Duplicate;
        statuses << status;
        posted += line.ticked ? 1 : 0;
        duplicates += status == LineStatus::Duplicate ? 1 : 0;
        left += status == LineStatus::NoCounter ? 1 : 0;
    }

    if (output.format == Format::Json) {
        QByteArray json = "{\"file\":" + jsonString(file) + ",\"account\":" + jsonString(account.code)
                          + ",\"subAccount\":" + jsonOrNull(account.subAccount) + ",\"encoding\":"
                          + jsonString(encodingName(statement.encoding)) + ",\"dryRun\":" + (dryRun ? "true" : "false")
                          + ",\"posted\":" + QByteArray::number(dryRun ? 0 : posted) + ",\"duplicates\":"
                          + QByteArray::number(duplicates) + ",\"withoutCounterAccount\":" + QByteArray::number(left)
                          + ",\"lines\":[";
        for (int i = 0; i < plan.lines.size(); ++i) {
            const PlannedLine& p = plan.lines[i];
            json += (i ? "," : "") + QByteArray("{\"line\":") + QByteArray::number(p.line.fileLine) + ",\"date\":"
                    + jsonString(textformat::isoDate(p.line.date)) + ",\"memo\":" + jsonString(p.line.memo)
                    + ",\"withdrawal\":" + jsonString(textformat::plainAmount(p.line.withdrawal)) + ",\"deposit\":"
                    + jsonString(textformat::plainAmount(p.line.deposit)) + ",\"balance\":" + jsonAmountOrNull(p.line.balance)
                    + ",\"counterAccount\":" + jsonOrNull(p.counter.code) + ",\"counterSubAccount\":"
                    + jsonOrNull(p.counter.subAccount) + ",\"suggestedBy\":\"" + sourceKey(p.source) + "\",\"status\":\""
                    + statusKey(statuses[i]) + "\",\"id\":" + (rowIds[i] ? QByteArray::number(rowIds[i]) : QByteArray("null"))
                    + "}";
        }
        json += "],\"reconciliation\":";
        if (reconciliation) {
            json += "{\"date\":" + jsonString(textformat::isoDate(reconciliation->date)) + ",\"statement\":"
                    + jsonString(textformat::plainAmount(reconciliation->statement)) + ",\"ledger\":"
                    + jsonString(textformat::plainAmount(reconciliation->ledger)) + ",\"matches\":"
                    + (reconciliation->matches() ? "true" : "false") + "}";
        } else {
            json += "null";
        }
        writeOut(json + "}\n");
    } else {
        TextTable table({{QStringLiteral("行"), TextTable::Align::Right},
                         {QStringLiteral("日付"), TextTable::Align::Left},
                         {QStringLiteral("摘要"), TextTable::Align::Left},
                         {QStringLiteral("出金"), TextTable::Align::Right},
                         {QStringLiteral("入金"), TextTable::Align::Right},
                         {QStringLiteral("相手科目"), TextTable::Align::Left},
                         {QStringLiteral("状態"), TextTable::Align::Left}});
        for (int i = 0; i < plan.lines.size(); ++i) {
            const PlannedLine& p = plan.lines[i];
            table.addRow({QString::number(p.line.fileLine), textformat::shortDate(p.line.date), p.line.memo,
                          p.line.isWithdrawal() ? textformat::gridAmount(p.line.withdrawal) : QString(),
                          p.line.isWithdrawal() ? QString() : textformat::gridAmount(p.line.deposit), counterText(p.counter),
                          statusText(p, statuses[i])});
        }
        table.write();
        writeOut(QStringLiteral("\n%1: %2 行、重複: %3 行、相手科目のない行: %4 行\n")
                     .arg(dryRun ? QStringLiteral("取込予定") : QStringLiteral("取り込んだ行"))
                     .arg(posted)
                     .arg(duplicates)
                     .arg(left));
        if (reconciliation)
            writeOut(reconciliationText(*reconciliation) + u'\n');
    }
    if (left > 0) {
        writeErr(QStringLiteral("相手科目が決まらない行が %1 行あります（取り込んでいません）。規則を作るか、仕訳画面の「明細の取込」で指定してください。")
                     .arg(left));
        return kFailed;
    }
    return kOk;
}

} // namespace

Verb importVerb()
{
    QList<OptionSpec> options{
        {{QStringLiteral("account")}, QStringLiteral("CODE"), QStringLiteral("明細の科目コード（例: 1112 普通預金、1313 クレジットカード）。必須。")},
        {{QStringLiteral("sub-account")}, QStringLiteral("CODE"), QStringLiteral("明細の細目コード（例: 111201）。")},
        {{QStringLiteral("profile")}, QStringLiteral("NAME"), QStringLiteral("見出しのない明細を、保存した形式（列の並び）で読みます。")},
        {{QStringLiteral("dry-run")}, QString(), QStringLiteral("何も書かずに、取り込む行と残る行を示します。")},
    };
    options << formatOptions(false);
    return {{QStringLiteral("import")},
            QStringLiteral("FILE"),
            QStringLiteral("明細の取込: 銀行・カードの明細（CSV）を仕訳に取り込みます"),
            QStringLiteral("明細の行のうち、まだ帳簿にない行で、相手科目が規則か以前の仕訳から決まるものを一つの処理で取り込みます。\n"
                           "帳簿にある行（同じ日・金額・摘要の仕訳、以前に取り込んだ行）は重複として取り込みません。\n"
                           "相手科目の決まらない行は一覧に示して取り込まず、終了コード 1 を返します。\n"
                           "明細に残高の列があれば、最後の残高を帳簿の残高と比べて示します。"),
            options,
            runImport};
}

} // namespace tolva::cli
