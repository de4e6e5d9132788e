#include "db/history.h"

#include "db/database.h"
#include "db/storeerror.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <sqlite3.h>

namespace tolva::history {

namespace {

// tolva_command_id(last): the id of the command being recorded. `last` is the command id of
// the newest history row; a command that has none yet takes the next one, so ids grow with
// the history and a command's rows share one.
void commandIdFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* state = static_cast<CurrentCommand*>(sqlite3_user_data(context));
    const qint64 last = argc > 0 ? sqlite3_value_int64(argv[0]) : 0;
    // An id given to a write that was rolled back may be given again; one below the newest
    // row's belongs to a command that has ended.
    if (state->id == 0 || state->id < last)
        state->id = last + 1;
    sqlite3_result_int64(context, state->id);
}

void commandNameFunction(sqlite3_context* context, int, sqlite3_value**)
{
    auto* state = static_cast<CurrentCommand*>(sqlite3_user_data(context));
    const QByteArray& name = state->name.isEmpty() ? QByteArray(kUnknownCommand) : state->name;
    sqlite3_result_text(context, name.constData(), int(name.size()), SQLITE_TRANSIENT);
}

// Writes while no command is named are one command per transaction.
int endOfTransaction(void* data)
{
    auto* state = static_cast<CurrentCommand*>(data);
    if (state->depth == 0)
        state->id = 0;
    return 0;
}

void rolledBack(void* data)
{
    (void)endOfTransaction(data);
}

void registerWith(sqlite3* db, CurrentCommand* state, void (*destroy)(void*))
{
    // Innocuous: the books' triggers call them and the books do not trust their schema
    // (trusted_schema=OFF) with anything else.
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "tolva_command_id", 1, flags, state, commandIdFunction, nullptr, nullptr, destroy);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "tolva_command_name", 0, flags, state, commandNameFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw StoreError(QStringLiteral("仕訳の変更履歴の関数を登録できません: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    sqlite3_commit_hook(db, endOfTransaction, state);
    sqlite3_rollback_hook(db, rolledBack, state);
}

QString columnList(const QString& prefix, const QString& source = {})
{
    QStringList names;
    for (const QString& column : journalColumns())
        names << (source.isEmpty() ? prefix + column : source + column);
    return names.join(QStringLiteral(", "));
}

QString nulls()
{
    QStringList names;
    for (qsizetype i = 0; i < journalColumns().size(); ++i)
        names << QStringLiteral("NULL");
    return names.join(QStringLiteral(", "));
}

// One history row: the command comes from the connection's functions.
QString recordStatement(const QString& operation, const QString& rowId, const QString& beforeValues, const QString& afterValues,
                        const QString& condition = {})
{
    return QStringLiteral("INSERT INTO shiwakeRireki (changedAt, commandId, command, op, rowId, %1, %2) "
                          "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), "
                          "tolva_command_id((SELECT commandId FROM shiwakeRireki ORDER BY seq DESC LIMIT 1)), tolva_command_name(), "
                          "'%3', %4, %5, %6%7;")
        .arg(columnList(QStringLiteral("old_")), columnList(QStringLiteral("new_")), operation, rowId, beforeValues, afterValues,
             condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
}

} // namespace

void registerFunctions(sqlite3* db, CurrentCommand* state)
{
    registerWith(db, state, nullptr);
}

void registerFunctions(sqlite3* db)
{
    registerWith(db, new CurrentCommand, [](void* state) { delete static_cast<CurrentCommand*>(state); });
}

CommandScope::CommandScope(Database& db, const QString& caption) : state_(db.currentCommand())
{
    if (state_.depth++ == 0) {
        state_.name = caption.toUtf8();
        state_.id = 0;
    }
}

CommandScope::~CommandScope()
{
    if (--state_.depth == 0) {
        state_.name.clear();
        state_.id = 0;
    }
}

const QStringList& journalColumns()
{
    static const QStringList columns = {
        QStringLiteral("sDay"),    QStringLiteral("Lbunrui"), QStringLiteral("Lcode"), QStringLiteral("LScode"), QStringLiteral("Lgaku"),
        QStringLiteral("Rbunrui"), QStringLiteral("Rcode"),   QStringLiteral("RScode"), QStringLiteral("Rgaku"), QStringLiteral("yoto"),
        QStringLiteral("kubun"),   QStringLiteral("syori"),   QStringLiteral("Memo"),
    };
    return columns;
}

QStringList layoutStatements()
{
    // Each value is kept in a column of its own, as stored (amounts as their exact integers):
    // an empty value costs a byte, and the check compares them with the journal's as they are.
    QStringList columns;
    for (const QString& prefix : {QStringLiteral("old_"), QStringLiteral("new_")})
        for (const QString& column : journalColumns())
            columns << prefix + column;
    QStringList changed;
    for (const QString& column : journalColumns())
        changed << QStringLiteral("old.%1 IS NOT new.%1").arg(column);
    const QString oldValues = columnList({}, QStringLiteral("old."));
    const QString newValues = columnList({}, QStringLiteral("new."));
    return {
        QStringLiteral("CREATE TABLE shiwakeRireki (seq INTEGER PRIMARY KEY, changedAt TEXT NOT NULL, commandId INTEGER NOT NULL, "
                       "command TEXT NOT NULL, op TEXT NOT NULL, rowId INTEGER NOT NULL, %1)")
            .arg(columns.join(QStringLiteral(", "))),
        QStringLiteral("CREATE INDEX shiwakeRireki_rowId ON shiwakeRireki (rowId, seq)"),
        QStringLiteral("CREATE TRIGGER shiwakeRireki_unchanged BEFORE UPDATE ON shiwakeRireki BEGIN "
                       "SELECT RAISE(ABORT, '仕訳の変更履歴は書き換えられません。'); END"),
        QStringLiteral("CREATE TRIGGER shiwakeRireki_kept BEFORE DELETE ON shiwakeRireki BEGIN "
                       "SELECT RAISE(ABORT, '仕訳の変更履歴は削除できません。'); END"),
        QStringLiteral("CREATE TRIGGER shiwake_recorded_insert AFTER INSERT ON shiwake BEGIN %1 END")
            .arg(recordStatement(QStringLiteral("insert"), QStringLiteral("new.id"), nulls(), newValues)),
        QStringLiteral("CREATE TRIGGER shiwake_recorded_delete AFTER DELETE ON shiwake BEGIN %1 END")
            .arg(recordStatement(QStringLiteral("delete"), QStringLiteral("old.id"), oldValues, nulls())),
        // A row given another id is the old one gone and a new one written.
        QStringLiteral("CREATE TRIGGER shiwake_recorded_update AFTER UPDATE ON shiwake WHEN old.id IS NOT new.id OR %1 BEGIN %2 %3 %4 END")
            .arg(changed.join(QStringLiteral(" OR ")),
                 recordStatement(QStringLiteral("update"), QStringLiteral("new.id"), oldValues, newValues, QStringLiteral("old.id = new.id")),
                 recordStatement(QStringLiteral("delete"), QStringLiteral("old.id"), oldValues, nulls(), QStringLiteral("old.id <> new.id")),
                 recordStatement(QStringLiteral("insert"), QStringLiteral("new.id"), nulls(), newValues, QStringLiteral("old.id <> new.id"))),
    };
}

QStringList upgradeStatements()
{
    static const QRegularExpression trigger(QStringLiteral(R"(^CREATE TRIGGER (\w+) )"));
    QStringList statements;
    for (QString statement : layoutStatements()) {
        const QRegularExpressionMatch created = trigger.match(statement);
        if (created.hasMatch())
            statements << QStringLiteral("DROP TRIGGER IF EXISTS ") + created.captured(1);
        statement.replace(QRegularExpression(QStringLiteral(R"(^CREATE (TABLE|INDEX) )")), QStringLiteral("CREATE \\1 IF NOT EXISTS "));
        statements << statement;
    }
    // Rows that have a history already keep it.
    statements << QStringLiteral("INSERT INTO shiwakeRireki (changedAt, commandId, command, op, rowId, %1) "
                                 "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 0, '%2', '%3', id, %4 FROM shiwake "
                                 "WHERE NOT EXISTS (SELECT 1 FROM shiwakeRireki h WHERE h.rowId = shiwake.id) ORDER BY id")
                      .arg(columnList(QStringLiteral("new_")), QString::fromUtf8(kBaselineCommand),
                           QString::fromLatin1(kBaselineOperation), columnList({}));
    return statements;
}

namespace {

// The day a user names is a local day; the history keeps UTC.
QString utcStartOf(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), QTimeZone::systemTimeZone()).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString entryColumns()
{
    return QStringLiteral("seq, changedAt, commandId, command, op, rowId, %1, %2")
        .arg(columnList(QStringLiteral("old_")), columnList(QStringLiteral("new_")));
}

// The rows of a statement that selects entryColumns().
QVector<Entry> entriesOf(Statement& s)
{
    QVector<Entry> entries;
    const int n = int(journalColumns().size());
    while (s.step()) {
        Entry e;
        e.seq = s.columnInt(0);
        e.changedAt = s.column(1).toString();
        e.commandId = s.columnInt(2);
        e.command = s.column(3).toString();
        e.operation = s.column(4).toString();
        e.rowId = s.columnInt(5);
        if (e.operation == QLatin1String("update") || e.operation == QLatin1String("delete"))
            for (int i = 0; i < n; ++i)
                e.before << s.column(6 + i);
        if (e.operation != QLatin1String("delete"))
            for (int i = 0; i < n; ++i)
                e.after << s.column(6 + n + i);
        entries << e;
    }
    return entries;
}

// The first seq at or after which every change was made at `bound` or later (UTC text), by
// halving the range of seq: changedAt has no index, but seq is given in the order the changes
// were made, so their times grow with it. Each probe is one step into the primary key. seq
// has no gaps while nothing is rolled back, but a probe takes the next row that exists, so
// gaps cost nothing.
qint64 firstSeqAtOrAfter(Database& db, const QString& bound, qint64 low, qint64 high)
{
    Statement probe = db.prepare(QStringLiteral("SELECT seq, changedAt FROM shiwakeRireki WHERE seq >= ?1 ORDER BY seq LIMIT 1"));
    // Every row below `low` was made before the bound; every row from `high` on at or after it.
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        probe.reset();
        probe.bind(1, QVariant(middle));
        if (!probe.step() || probe.columnInt(0) >= high) {
            high = middle;
        } else if (probe.column(1).toString() < bound) {
            low = probe.columnInt(0) + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace

QVector<Entry> read(Database& db, const Filter& filter)
{
    if (!db.hasTable(QString::fromLatin1(kTableName)))
        return {};
    QStringList conditions;
    QVector<QVariant> values;
    if (filter.rowId) {
        conditions << QStringLiteral("rowId = ?%1").arg(values.size() + 1);
        values << QVariant(*filter.rowId);
    }
    if (filter.from) {
        conditions << QStringLiteral("changedAt >= ?%1").arg(values.size() + 1);
        values << QVariant(utcStartOf(*filter.from));
    }
    if (filter.to) {
        conditions << QStringLiteral("changedAt < ?%1").arg(values.size() + 1);
        values << QVariant(utcStartOf(filter.to->addDays(1)));
    }
    Statement s = db.prepare(QStringLiteral("SELECT %1 FROM shiwakeRireki%2 ORDER BY seq")
                                 .arg(entryColumns(),
                                      conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "))));
    for (int i = 0; i < values.size(); ++i)
        s.bind(i + 1, values[i]);
    return entriesOf(s);
}

QVector<Entry> deletedRows(Database& db, const std::optional<QDate>& from, const std::optional<QDate>& to)
{
    if (!db.hasTable(QString::fromLatin1(kTableName)))
        return {};
    // Each end alone: SQLite reads min() or max() of the key from the key's end only when it is
    // the statement's one aggregate, and would read the whole history for both at once.
    Statement firstRow = db.prepare(QStringLiteral("SELECT min(seq) FROM shiwakeRireki"));
    Statement lastRow = db.prepare(QStringLiteral("SELECT max(seq) FROM shiwakeRireki"));
    if (!firstRow.step() || firstRow.column(0).isNull() || !lastRow.step())
        return {};
    const qint64 first = firstRow.columnInt(0);
    const qint64 pastLast = lastRow.columnInt(0) + 1;
    // The days become a range of seq, found in the primary key (a few dozen probes for
    // millions of rows), and only that range is read: a delete is found among the changes of
    // its days, not among the whole history. Whether a row was written again after its delete
    // is one look into shiwakeRireki_rowId (rowId, seq) per delete. A clock put back between
    // two changes breaks the order of time and seq; changedAt is compared again on every row
    // read, so nothing outside the days is listed, only a delete beside such a jump may be
    // missed.
    const QString fromUtc = from ? utcStartOf(*from) : QString();
    const QString toUtc = to ? utcStartOf(to->addDays(1)) : QString();
    const qint64 low = from ? firstSeqAtOrAfter(db, fromUtc, first, pastLast) : first;
    const qint64 high = to ? firstSeqAtOrAfter(db, toUtc, low, pastLast) : pastLast;
    if (low >= high)
        return {};
    Statement s = db.prepare(QStringLiteral(
                                 "SELECT %1 FROM shiwakeRireki h WHERE h.seq >= ?1 AND h.seq < ?2 AND h.op = 'delete' "
                                 "AND h.changedAt >= ?3 AND h.changedAt < ?4 "
                                 "AND NOT EXISTS (SELECT 1 FROM shiwakeRireki later WHERE later.rowId = h.rowId AND later.seq > h.seq) "
                                 "ORDER BY h.seq DESC")
                                 .arg(entryColumns()));
    s.bind(1, QVariant(low));
    s.bind(2, QVariant(high));
    // Text compares below every timestamp when no day is given, and "~" above every one.
    s.bind(3, QVariant(fromUtc));
    s.bind(4, QVariant(to ? toUtc : QStringLiteral("~")));
    return entriesOf(s);
}

QString operationCaption(const QString& operation)
{
    if (operation == u"insert")
        return QStringLiteral("追加");
    if (operation == u"update")
        return QStringLiteral("変更");
    if (operation == u"delete")
        return QStringLiteral("削除");
    if (operation == QLatin1String(kBaselineOperation))
        return QStringLiteral("記録開始");
    return operation;
}

QString localTime(const QString& changedAt)
{
    QDateTime at = QDateTime::fromString(changedAt, Qt::ISODateWithMs);
    if (!at.isValid())
        return changedAt;
    at.setTimeZone(QTimeZone::utc());
    return at.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QStringList findings(Database& db)
{
    QStringList found;
    if (!db.hasTable(QString::fromLatin1(kTableName)))
        return found;
    QStringList differs;
    for (const QString& column : journalColumns())
        differs << QStringLiteral("h.new_%1 IS NOT s.%1").arg(column);
    // The newest history row of each journal row: the row as it is, or none after a delete.
    Statement wrong = db.prepare(QStringLiteral(
        "WITH last AS (SELECT rowId, max(seq) AS seq FROM shiwakeRireki GROUP BY rowId) "
        "SELECT last.rowId FROM last JOIN shiwakeRireki h ON h.seq = last.seq LEFT JOIN shiwake s ON s.id = last.rowId "
        "WHERE CASE WHEN h.op = 'delete' THEN s.id IS NOT NULL ELSE s.id IS NULL OR %1 END ORDER BY last.rowId")
                                     .arg(differs.join(QStringLiteral(" OR "))));
    const auto listed = [](Statement& s, QString sentence) {
        QStringList ids;
        int count = 0;
        while (s.step()) {
            if (++count <= 5)
                ids << QStringLiteral("%1").arg(s.columnInt(0));
        }
        if (count == 0)
            return QString();
        return sentence.arg(count).arg(ids.join(QStringLiteral("、")), count > 5 ? QStringLiteral(" ほか") : QString());
    };
    const QString disagreeing =
        listed(wrong, QStringLiteral("仕訳の変更履歴の最後の記録が仕訳帳と合わない行が %L1 行あります（仕訳番号 %2%3）。"));
    if (!disagreeing.isEmpty())
        found << disagreeing;
    Statement unrecorded = db.prepare(QStringLiteral(
        "SELECT s.id FROM shiwake s WHERE NOT EXISTS (SELECT 1 FROM shiwakeRireki h WHERE h.rowId = s.id) ORDER BY s.id"));
    const QString missing = listed(unrecorded, QStringLiteral("変更履歴のない仕訳が %L1 行あります（仕訳番号 %2%3）。"));
    if (!missing.isEmpty())
        found << missing;
    return found;
}

} // namespace tolva::history
