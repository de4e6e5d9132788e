#include "bankimport/importbooks.h"

#include "db/codes.h"
#include "db/dataset.h"
#include "db/database.h"
#include "db/history.h"
#include "db/storeerror.h"
#include "db/textformat.h"
#include "ledger/ledgerbook.h"

#include <QCryptographicHash>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>

namespace tolva::bankimport {

namespace {

constexpr const char* kCommandName = "明細の取込";
// The longest memo the books keep, as the journal window cuts a pasted one.
constexpr int kMemoMaxCharacters = 255;

QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString text(const Statement& s, int column)
{
    return s.column(column).toString();
}

// The category (Kamoku.bunrui) of an account of the chart, or nothing.
std::optional<QString> categoryOf(Database& db, const QString& code)
{
    Statement s = db.prepareCached(QStringLiteral("SELECT bunrui FROM Kamoku WHERE code = ?1"));
    s.bind(1, code);
    std::optional<QString> category;
    if (s.step())
        category = text(s, 0);
    db.recycle(std::move(s));
    return category;
}

bool isSubAccountOf(Database& db, const QString& subAccount, const QString& account)
{
    Statement s = db.prepareCached(QStringLiteral("SELECT 1 FROM Kamoku02 WHERE code = ?1 AND bunrui = ?2"));
    s.bind(1, subAccount);
    s.bind(2, account);
    const bool found = s.step();
    db.recycle(std::move(s));
    return found;
}

QString accountShown(const QString& code, const QString& subAccount)
{
    return subAccount.isEmpty() ? code : code + u'-' + subAccount;
}

// The fields of a line as its fingerprint reads them.
QString lineKey(const StatementLine& l)
{
    return QStringList{textformat::isoDate(l.date), QString::number(l.withdrawal.units()), QString::number(l.deposit.units()),
                       l.balance ? QString::number(l.balance->units()) : QString(), normalisedMemo(l.memo)}
        .join(u'\x1f');
}

QString fingerprintOf(const StatementAccount& account, const QString& key, int occurrence)
{
    const QString whole = QStringList{account.code, account.subAccount, key, QString::number(occurrence)}.join(u'\x1e');
    return QString::fromLatin1(QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A journal row of the account as a statement line would have written it: its day, whether
// the account is credited (a withdrawal), the amount and the memo without blanks at its ends.
QByteArray journalKey(QByteArrayView isoDay, bool withdrawal, qint64 units, QByteArrayView memo)
{
    QByteArray key;
    key.reserve(isoDay.size() + memo.size() + 24);
    key.append(isoDay).append(withdrawal ? 'W' : 'D').append(QByteArray::number(units)).append('\x1f').append(memo.trimmed());
    return key;
}

// A text column as SQLite holds it, without a copy (valid until the statement steps on).
QByteArrayView rawText(sqlite3_stmt* row, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(row, column)) : QByteArrayView();
}

bool importTablesPresent(Database& db)
{
    return db.hasTable(QStringLiteral("torikomiLine"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules and profiles

QVector<ImportRule> readRules(Database& db)
{
    QVector<ImportRule> rules;
    if (!db.hasTable(QStringLiteral("torikomiRule")))
        return rules;
    Statement s = db.prepare(
        QStringLiteral("SELECT id, pattern, code, subCode, yoto, kubun, priority FROM torikomiRule ORDER BY priority DESC, id"));
    while (s.step()) {
        ImportRule r;
        r.id = s.columnInt(0);
        r.pattern = text(s, 1);
        r.counter = {text(s, 2), text(s, 3), text(s, 4), text(s, 5)};
        r.priority = int(s.columnInt(6));
        rules << r;
    }
    return rules;
}

qint64 addRule(Database& db, const ImportRule& rule)
{
    const QString pattern = normalisedMemo(rule.pattern);
    if (pattern.isEmpty())
        throw StoreError(QStringLiteral("規則の文字列が空です。"));
    if (!categoryOf(db, rule.counter.code))
        throw StoreError(QStringLiteral("規則の科目「%1」は科目設定にありません。").arg(rule.counter.code));
    Transaction transaction(db);
    Statement s = db.prepare(QStringLiteral(
        "INSERT INTO torikomiRule (pattern, code, subCode, yoto, kubun, priority) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    s.bind(1, pattern);
    s.bind(2, rule.counter.code);
    s.bind(3, textOrNull(rule.counter.subAccount));
    s.bind(4, textOrNull(rule.counter.yoto));
    s.bind(5, textOrNull(rule.counter.kubun));
    s.bind(6, qint64(rule.priority));
    s.step();
    const qint64 id = db.lastInsertRowId();
    transaction.commit();
    return id;
}

void removeRule(Database& db, qint64 id)
{
    Transaction transaction(db);
    Statement s = db.prepare(QStringLiteral("DELETE FROM torikomiRule WHERE id = ?1"));
    s.bind(1, id);
    s.step();
    transaction.commit();
}

const ImportRule* matchingRule(const QVector<ImportRule>& rules, const QString& memo)
{
    const QString m = normalisedMemo(memo);
    const ImportRule* best = nullptr;
    for (const ImportRule& r : rules) {
        const QString pattern = normalisedMemo(r.pattern);
        if (pattern.isEmpty() || !m.contains(pattern, Qt::CaseInsensitive))
            continue;
        if (!best || r.priority > best->priority
            || (r.priority == best->priority
                && (pattern.size() > best->pattern.size() || (pattern.size() == best->pattern.size() && r.id < best->id))))
            best = &r;
    }
    return best;
}

namespace {

const char* encodingKey(Encoding e)
{
    switch (e) {
    case Encoding::Auto: return "auto";
    case Encoding::Utf8: return "utf-8";
    case Encoding::CodePage932: return "cp932";
    }
    return "auto";
}

Encoding encodingFromKey(const QString& key)
{
    if (key == u"utf-8")
        return Encoding::Utf8;
    if (key == u"cp932")
        return Encoding::CodePage932;
    return Encoding::Auto;
}

// Columns are stored counted from 1, null for none.
QVariant storedColumn(int column)
{
    return column >= 0 ? QVariant(qint64(column + 1)) : QVariant();
}

int columnOf(const Statement& s, int i)
{
    const QVariant v = s.column(i);
    return v.isNull() ? -1 : int(v.toLongLong()) - 1;
}

} // namespace

QVector<ImportProfile> readProfiles(Database& db)
{
    QVector<ImportProfile> profiles;
    if (!db.hasTable(QStringLiteral("torikomiProfile")))
        return profiles;
    Statement s = db.prepare(QStringLiteral(
        "SELECT name, dateColumn, memoColumn, withdrawalColumn, depositColumn, amountColumn, balanceColumn, dateForm, skipLines,"
        " positiveIs, encoding FROM torikomiProfile ORDER BY name"));
    while (s.step()) {
        ImportProfile p;
        p.name = text(s, 0);
        p.columns = {columnOf(s, 1), columnOf(s, 2), columnOf(s, 3), columnOf(s, 4), columnOf(s, 5), columnOf(s, 6)};
        p.dateForm = text(s, 7);
        p.skipLines = int(s.columnInt(8));
        p.positiveIs = text(s, 9) == u"deposit" ? PositiveIs::Deposit : PositiveIs::Withdrawal;
        p.encoding = encodingFromKey(text(s, 10));
        profiles << p;
    }
    return profiles;
}

std::optional<ImportProfile> findProfile(Database& db, const QString& name)
{
    for (const ImportProfile& p : readProfiles(db)) {
        if (p.name == name)
            return p;
    }
    return std::nullopt;
}

void saveProfile(Database& db, const ImportProfile& p)
{
    if (p.name.trimmed().isEmpty())
        throw StoreError(QStringLiteral("形式の名前が空です。"));
    if (p.columns.date < 0 || p.columns.memo < 0 || !p.columns.hasAmounts())
        throw StoreError(QStringLiteral("形式「%1」には日付・摘要・金額の列が必要です。").arg(p.name));
    Transaction transaction(db);
    Statement s = db.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO torikomiProfile (name, dateColumn, memoColumn, withdrawalColumn, depositColumn, amountColumn,"
        " balanceColumn, dateForm, skipLines, positiveIs, encoding) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
    s.bind(1, p.name.trimmed());
    s.bind(2, storedColumn(p.columns.date));
    s.bind(3, storedColumn(p.columns.memo));
    s.bind(4, storedColumn(p.columns.withdrawal));
    s.bind(5, storedColumn(p.columns.deposit));
    s.bind(6, storedColumn(p.columns.amount));
    s.bind(7, storedColumn(p.columns.balance));
    s.bind(8, textOrNull(p.dateForm));
    s.bind(9, qint64(p.skipLines));
    s.bind(10, QString::fromLatin1(p.positiveIs == PositiveIs::Deposit ? "deposit" : "withdrawal"));
    s.bind(11, QString::fromLatin1(encodingKey(p.encoding)));
    s.step();
    transaction.commit();
}

// ---------------------------------------------------------------------------------------------
// The plan

ImportPlan planImport(Database& db, const BankStatement& statement, const StatementAccount& account)
{
    if (!categoryOf(db, account.code))
        throw StoreError(QStringLiteral("明細の科目「%1」は科目設定にありません。").arg(account.code));
    if (!account.subAccount.isEmpty() && !isSubAccountOf(db, account.subAccount, account.code))
        throw StoreError(QStringLiteral("細目「%1」は科目「%2」の細目にありません。").arg(account.subAccount, account.code));

    ImportPlan plan;
    plan.account = account;
    plan.closingBalance = statement.closingBalance;
    plan.closingDate = statement.closingDate;
    plan.lines.reserve(statement.lines.size());

    // 1. Fingerprints, and those recorded with a row that still exists.
    QHash<QString, int> occurrences;
    const bool recorded = importTablesPresent(db);
    Statement imported;
    if (recorded)
        imported = db.prepare(QStringLiteral(
            "SELECT 1 FROM torikomiLine f JOIN shiwake s ON s.id = f.shiwakeId WHERE f.fingerprint = ?1"));
    QDate first;
    QDate last;
    for (const StatementLine& l : statement.lines) {
        PlannedLine p;
        p.line = l;
        const QString key = lineKey(l);
        p.fingerprint = fingerprintOf(account, key, ++occurrences[key]);
        if (recorded) {
            imported.bind(1, p.fingerprint);
            if (imported.step())
                p.duplicate = DuplicateKind::ImportedBefore;
            imported.reset();
        }
        if (!first.isValid() || l.date < first)
            first = l.date;
        if (!last.isValid() || l.date > last)
            last = l.date;
        plan.lines << p;
    }
    if (plan.lines.isEmpty())
        return plan;

    // 2. Rows of the account over the statement's days, each matched once. The rows are read
    // as SQLite holds them: on big books the account has hundreds of thousands.
    const bool withSub = !account.subAccount.isEmpty();
    QHash<QByteArray, int> journalRows;
    {
        Statement s = db.prepare(QStringLiteral(
            "SELECT sDay, 0, Lgaku, Memo FROM shiwake WHERE Lcode = ?1 AND sDay BETWEEN ?2 AND ?3 AND (?4 IS NULL OR LScode = ?4)"
            " UNION ALL "
            "SELECT sDay, 1, Rgaku, Memo FROM shiwake WHERE Rcode = ?1 AND sDay BETWEEN ?2 AND ?3 AND (?4 IS NULL OR RScode = ?4)"));
        s.bind(1, account.code);
        s.bind(2, textformat::isoDate(first));
        s.bind(3, textformat::isoDate(last));
        s.bind(4, withSub ? QVariant(account.subAccount) : QVariant());
        sqlite3_stmt* row = s.handle();
        while (s.step())
            ++journalRows[journalKey(rawText(row, 0), sqlite3_column_int(row, 1) != 0, sqlite3_column_int64(row, 2), rawText(row, 3))];
    }
    // A line imported before stands for its own row: those take their rows first, so that a
    // new line identical to an imported one is not taken for it.
    for (const DuplicateKind pass : {DuplicateKind::ImportedBefore, DuplicateKind::None}) {
        for (PlannedLine& p : plan.lines) {
            if (p.duplicate != pass)
                continue;
            const auto it = journalRows.find(journalKey(textformat::isoDate(p.line.date).toUtf8(), p.line.isWithdrawal(),
                                                        p.line.amount().units(), p.line.memo.toUtf8()));
            if (it == journalRows.end() || it.value() <= 0)
                continue;
            --it.value();
            if (pass == DuplicateKind::None)
                p.duplicate = DuplicateKind::InJournal;
        }
    }

    // 3. Counter accounts: the rules, else the newest row of the account with the memo. The
    // account's rows are read once, through its indexes, keeping the newest per memo the
    // statement has; a row's other columns are read only when it is the newest so far.
    struct Earlier {
        QByteArray day;
        qint64 id = 0;
        CounterAccount counter;
    };
    QHash<QByteArray, Earlier> earlier;  // by the memo's bytes
    for (const PlannedLine& p : plan.lines)
        earlier.insert(p.line.memo.toUtf8(), Earlier{});
    {
        Statement s = db.prepare(QStringLiteral(
            "SELECT Memo, sDay, id, Rcode, RScode, yoto, kubun FROM shiwake WHERE Lcode = ?1 AND (?2 IS NULL OR LScode = ?2)"
            " UNION ALL "
            "SELECT Memo, sDay, id, Lcode, LScode, yoto, kubun FROM shiwake WHERE Rcode = ?1 AND (?2 IS NULL OR RScode = ?2)"));
        s.bind(1, account.code);
        s.bind(2, withSub ? QVariant(account.subAccount) : QVariant());
        sqlite3_stmt* row = s.handle();
        const auto string = [row](int column) { return QString::fromUtf8(rawText(row, column)); };
        while (s.step()) {
            const QByteArrayView memo = rawText(row, 0);
            const auto it = earlier.find(QByteArray::fromRawData(memo.data(), memo.size()));
            if (it == earlier.end())
                continue;
            const QByteArrayView day = rawText(row, 1);
            const qint64 id = sqlite3_column_int64(row, 2);
            Earlier& e = it.value();
            if (e.id != 0 && (day < e.day || (day == e.day && id < e.id)))
                continue;
            e.day = day.toByteArray();
            e.id = id;
            e.counter = {string(3), string(4), string(5), string(6)};
        }
    }
    const QVector<ImportRule> rules = readRules(db);
    for (PlannedLine& p : plan.lines) {
        if (const ImportRule* rule = matchingRule(rules, p.line.memo)) {
            p.counter = rule->counter;
            p.source = SuggestionSource::Rule;
        } else if (const auto it = earlier.constFind(p.line.memo.toUtf8()); it != earlier.constEnd() && !it->counter.code.isEmpty()) {
            p.counter = it->counter;
            p.source = SuggestionSource::EarlierRow;
        }
        // 4.
        p.ticked = p.duplicate == DuplicateKind::None;
    }
    return plan;
}

void applyRules(ImportPlan& plan, const QVector<ImportRule>& rules)
{
    for (PlannedLine& p : plan.lines) {
        if (p.source == SuggestionSource::User)
            continue;
        if (const ImportRule* rule = matchingRule(rules, p.line.memo)) {
            p.counter = rule->counter;
            p.source = SuggestionSource::Rule;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The post

PostOutcome postImport(Database& db, const ImportPlan& plan, const QDate& importedOn)
{
    PostOutcome outcome;
    const std::optional<QString> accountCategory = categoryOf(db, plan.account.code);
    if (!accountCategory)
        throw StoreError(QStringLiteral("明細の科目「%1」は科目設定にありません。").arg(plan.account.code));

    // Checked whole before anything is written.
    QVector<int> order;
    QHash<QString, QString> categories;
    for (int i = 0; i < plan.lines.size(); ++i) {
        const PlannedLine& p = plan.lines[i];
        if (!p.ticked)
            continue;
        if (p.counter.isEmpty()) {
            outcome.leftWithoutCounter << i;
            continue;
        }
        if (!categories.contains(p.counter.code)) {
            const std::optional<QString> category = categoryOf(db, p.counter.code);
            if (!category)
                throw StoreError(QStringLiteral("明細ファイルの%1行目（%2）の相手科目「%3」は科目設定にありません。何も取り込んでいません。")
                                     .arg(p.line.fileLine)
                                     .arg(p.line.memo, p.counter.code));
            categories.insert(p.counter.code, *category);
        }
        order << i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return plan.lines[a].line.date < plan.lines[b].line.date; });
    if (order.isEmpty())
        return outcome;
    if (!importTablesPresent(db))
        throw StoreError(QStringLiteral("この帳簿は古い形式のため、明細を取り込めません。"));

    history::CommandScope command(db, QString::fromUtf8(kCommandName));
    Transaction transaction(db);
    Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO shiwake (sDay, Lbunrui, Lcode, LScode, Lgaku, Rbunrui, Rcode, RScode, Rgaku, yoto, kubun, syori, Memo)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?5, ?9, ?10, ?11, ?12)"));
    Statement record = db.prepare(
        QStringLiteral("INSERT OR REPLACE INTO torikomiLine (fingerprint, shiwakeId, importedOn) VALUES (?1, ?2, ?3)"));
    const QString on = textformat::isoDate(importedOn);
    for (int i : order) {
        const PlannedLine& p = plan.lines[i];
        const QString& counterCategory = categories[p.counter.code];
        const bool out = p.line.isWithdrawal();
        // A withdrawal leaves the statement's account: it is credited, the counter debited.
        insert.bind(1, textformat::isoDate(p.line.date));
        insert.bind(2, out ? counterCategory : *accountCategory);
        insert.bind(3, out ? p.counter.code : plan.account.code);
        insert.bind(4, textOrNull(out ? p.counter.subAccount : plan.account.subAccount));
        insert.bind(5, p.line.amount().units());
        insert.bind(6, out ? *accountCategory : counterCategory);
        insert.bind(7, out ? plan.account.code : p.counter.code);
        insert.bind(8, textOrNull(out ? plan.account.subAccount : p.counter.subAccount));
        insert.bind(9, textOrNull(p.counter.yoto));
        insert.bind(10, textOrNull(p.counter.kubun));
        insert.bind(11, qint64(code(ProcessingMode::Ordinary)));
        insert.bind(12, p.line.memo.left(kMemoMaxCharacters));
        insert.step();
        insert.reset();
        const qint64 id = db.lastInsertRowId();
        record.bind(1, p.fingerprint);
        record.bind(2, id);
        record.bind(3, on);
        record.step();
        record.reset();
        outcome.rowIds << id;
    }
    transaction.commit();
    return outcome;
}

// ---------------------------------------------------------------------------------------------
// Reconciliation

std::optional<Reconciliation> reconcile(Database& db, Query& ledgerQuery, const ImportPlan& plan)
{
    if (!plan.closingBalance || !plan.closingDate.isValid())
        return std::nullopt;
    Statement s = db.prepare(QStringLiteral("SELECT b.LR FROM Kamoku k JOIN Bunrui b ON b.code = k.bunrui WHERE k.code = ?1"));
    s.bind(1, plan.account.code);
    const bool debitType = s.step() && text(s, 0) == u"1";
    LedgerRequest request;
    request.kind = plan.account.subAccount.isEmpty() ? LedgerKind::Account : LedgerKind::SubAccount;
    request.code = plan.account.subAccount.isEmpty() ? plan.account.code : plan.account.subAccount;
    request.debitType = debitType;
    request.from = QDate(1900, 1, 1);
    request.to = plan.closingDate;
    const Ledger ledger = buildLedger(ledgerQuery, request);
    ledgerQuery.close();
    return Reconciliation{plan.closingDate, *plan.closingBalance, ledger.totals.balance};
}

QString reconciliationText(const Reconciliation& r)
{
    if (r.matches())
        return QStringLiteral("残高一致（%1 %2）").arg(textformat::shortDate(r.date), textformat::currency(r.statement));
    return QStringLiteral("残高不一致（%1）：明細 %2、帳簿 %3、差額 %4")
        .arg(textformat::shortDate(r.date), textformat::currency(r.statement), textformat::currency(r.ledger),
             textformat::currency(r.difference()));
}

QString duplicateText(DuplicateKind kind)
{
    switch (kind) {
    case DuplicateKind::None: return {};
    case DuplicateKind::InJournal: return QStringLiteral("重複（仕訳あり）");
    case DuplicateKind::ImportedBefore: return QStringLiteral("重複（取込済）");
    }
    return {};
}

} // namespace tolva::bankimport
