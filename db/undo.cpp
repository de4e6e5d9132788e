#include "db/undo.h"

#include "db/database.h"
#include "db/history.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <optional>

namespace tolva::history {

namespace {

// Commands are stored as runs of history rows: every row of a command carries its id, and
// ids grow with the rows (a command another connection wrote in between gets a new id), so
// walking the history backwards meets each command's rows together.
struct CommandRun {
    qint64 id = 0;
    QString caption;
    QString changedAt;  // of its newest row
    qint64 firstSeq = 0;
    qint64 lastSeq = 0;
    int rows = 0;
};

// Foreign: writes no command of the program named (a tool of the user's own connection). They
// are nobody's step to take back; taking back a command they touched is refused by the check
// of its rows.
enum class Kind { Baseline, Foreign, User, Undo, Redo };

QString openingOf(const char* caption)
{
    return QString::fromUtf8(caption) + QStringLiteral("（");
}

Kind kindOf(const CommandRun& run)
{
    if (run.id == 0)
        return Kind::Baseline;
    if (run.caption == QString::fromUtf8(kUnknownCommand))
        return Kind::Foreign;
    if (run.caption.startsWith(openingOf(kUndoCaption)))
        return Kind::Undo;
    if (run.caption.startsWith(openingOf(kRedoCaption)))
        return Kind::Redo;
    return Kind::User;
}

class BackwardWalk {
public:
    explicit BackwardWalk(Database& db)
        : s_(db.prepare(QStringLiteral("SELECT seq, commandId, command, changedAt FROM shiwakeRireki ORDER BY seq DESC")))
    {
        more_ = s_.step();
    }

    std::optional<CommandRun> next()
    {
        if (!more_)
            return std::nullopt;
        CommandRun run;
        run.id = s_.columnInt(1);
        run.caption = s_.column(2).toString();
        run.changedAt = s_.column(3).toString();
        run.lastSeq = s_.columnInt(0);
        // The history written before it began keeps no commands: one run ends the walk.
        if (run.id == 0) {
            more_ = false;
            return run;
        }
        do {
            run.firstSeq = s_.columnInt(0);
            ++run.rows;
            more_ = s_.step();
        } while (more_ && s_.columnInt(1) == run.id);
        return run;
    }

private:
    Statement s_;
    bool more_ = false;
};

using Values = QVector<QVariant>;

// One journal row as a command found it and as it left it (nullopt: no row).
struct RowChange {
    std::optional<Values> before;
    std::optional<Values> after;
};

bool sameValues(const std::optional<Values>& a, const std::optional<Values>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    for (qsizetype i = 0; i < a->size(); ++i) {
        const QVariant& x = a->at(i);
        const QVariant& y = b->at(i);
        if (x.isNull() != y.isNull())
            return false;
        // The same storage class compares exactly; an integer and a real compare by value.
        if (!x.isNull() && x != y)
            return false;
    }
    return true;
}

QString columnList(const QString& prefix)
{
    QStringList names;
    for (const QString& column : journalColumns())
        names << prefix + column;
    return names.join(QStringLiteral(", "));
}

// The rows a command changed, by number, with their state before and after it. Rows it left
// as it found them (written and removed again) are left out.
std::map<qint64, RowChange> changesOf(Database& db, const CommandRun& run)
{
    std::map<qint64, RowChange> rows;
    Statement s = db.prepare(QStringLiteral("SELECT rowId, op, %1, %2 FROM shiwakeRireki WHERE seq BETWEEN ?1 AND ?2 ORDER BY seq")
                                 .arg(columnList(QStringLiteral("old_")), columnList(QStringLiteral("new_"))));
    s.bind(1, QVariant(run.firstSeq));
    s.bind(2, QVariant(run.lastSeq));
    const int n = int(journalColumns().size());
    auto valuesFrom = [&](int first) {
        Values values;
        values.reserve(n);
        for (int i = 0; i < n; ++i)
            values << s.column(first + i);
        return values;
    };
    while (s.step()) {
        const qint64 rowId = s.columnInt(0);
        const QString op = s.column(1).toString();
        auto [it, first] = rows.try_emplace(rowId);
        if (first && (op == QLatin1String("update") || op == QLatin1String("delete")))
            it->second.before = valuesFrom(2);
        if (op == QLatin1String("delete"))
            it->second.after.reset();
        else
            it->second.after = valuesFrom(2 + n);
    }
    for (auto it = rows.begin(); it != rows.end();) {
        if (sameValues(it->second.before, it->second.after))
            it = rows.erase(it);
        else
            ++it;
    }
    return rows;
}

Step stepOf(const CommandRun& run)
{
    return Step{run.id, userCommandOf(run.caption), run.changedAt, run.rows};
}

struct Candidate {
    CommandRun run;
    std::map<qint64, RowChange> rows;
};

// The command 元に戻す takes back. Walking back from the newest command, every taking back
// met cancels the next command not yet cancelled (the one it took back, since takings back
// always go to the newest command still standing); doing again is a command like the user's.
std::optional<Candidate> findUndoable(Database& db)
{
    BackwardWalk walk(db);
    int cancelled = 0;
    while (std::optional<CommandRun> run = walk.next()) {
        switch (kindOf(*run)) {
        case Kind::Baseline:
            return std::nullopt;
        case Kind::Foreign:
            break;
        case Kind::Undo:
            ++cancelled;
            break;
        case Kind::User:
        case Kind::Redo: {
            // A command that left the journal as it found it has nothing to take back: it was
            // never the one a taking back went to, so it cancels nothing either.
            auto rows = changesOf(db, *run);
            if (rows.empty())
                break;
            if (cancelled > 0) {
                --cancelled;
                break;
            }
            return Candidate{*run, std::move(rows)};
        }
        }
    }
    return std::nullopt;
}

// The taking back やり直し undoes: the newest one not done again yet, as long as no command of
// the user's came after it (a new command starts a new line of steps).
std::optional<Candidate> findRedoable(Database& db)
{
    BackwardWalk walk(db);
    int redone = 0;
    while (std::optional<CommandRun> run = walk.next()) {
        switch (kindOf(*run)) {
        case Kind::Baseline:
        case Kind::User:
            return std::nullopt;
        case Kind::Foreign:
            break;
        case Kind::Redo:
            ++redone;
            break;
        case Kind::Undo:
            if (redone > 0) {
                --redone;
                break;
            }
            if (auto rows = changesOf(db, *run); !rows.empty())
                return Candidate{*run, std::move(rows)};
            break;
        }
    }
    return std::nullopt;
}

QString localTime(const QString& utc)
{
    QDateTime at = QDateTime::fromString(utc, Qt::ISODateWithMs);
    if (!at.isValid())
        return utc;
    at.setTimeZone(QTimeZone::utc());
    return at.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

std::optional<Values> currentRow(Database& db, qint64 rowId)
{
    Statement s = db.prepareCached(QStringLiteral("SELECT %1 FROM shiwake WHERE id = ?1").arg(journalColumns().join(QStringLiteral(", "))));
    s.bind(1, QVariant(rowId));
    std::optional<Values> values;
    if (s.step()) {
        values.emplace();
        for (int i = 0; i < s.columnCount(); ++i)
            values->append(s.column(i));
    }
    s.reset();
    db.recycle(std::move(s));
    return values;
}

// Puts every row of the candidate back to its state before the command, under `caption`,
// after making sure that each is still as the command left it.
StepResult takeBack(Database& db, const Candidate& candidate, const QString& caption, const QString& what)
{
    for (const auto& [rowId, change] : candidate.rows) {
        if (sameValues(currentRow(db, rowId), change.after))
            continue;
        Statement later = db.prepare(
            QStringLiteral("SELECT command, changedAt FROM shiwakeRireki WHERE rowId = ?1 AND seq > ?2 ORDER BY seq DESC LIMIT 1"));
        later.bind(1, QVariant(rowId));
        later.bind(2, QVariant(candidate.run.lastSeq));
        if (later.step())
            throw StepRefused(QStringLiteral("「%1」を%2ことはできません。後の操作「%3」（%4）が同じ仕訳（No.%5）を変えています。")
                                  .arg(userCommandOf(candidate.run.caption), what, later.column(0).toString(),
                                       localTime(later.column(1).toString()))
                                  .arg(rowId));
        throw StepRefused(QStringLiteral("「%1」を%2ことはできません。仕訳（No.%3）が変更履歴の記録と合いません（「帳簿の点検」で確かめてください）。")
                              .arg(userCommandOf(candidate.run.caption), what)
                              .arg(rowId));
    }

    StepResult result;
    result.step = stepOf(candidate.run);
    result.caption = caption;
    CommandScope command(db, caption);
    const QStringList& columns = journalColumns();
    QStringList assignments;
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        assignments << QStringLiteral("%1 = ?%2").arg(columns[i]).arg(i + 2);
        marks << QStringLiteral("?%1").arg(i + 2);
    }
    Statement remove = db.prepare(QStringLiteral("DELETE FROM shiwake WHERE id = ?1"));
    Statement update = db.prepare(QStringLiteral("UPDATE shiwake SET %1 WHERE id = ?1").arg(assignments.join(QStringLiteral(", "))));
    Statement insert = db.prepare(
        QStringLiteral("INSERT INTO shiwake (id, %1) VALUES (?1, %2)").arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (const auto& [rowId, change] : candidate.rows) {
        Statement* statement = nullptr;
        if (!change.before) {
            statement = &remove;
            ++result.deleted;
        } else if (change.after) {
            statement = &update;
            ++result.updated;
        } else {
            statement = &insert;
            ++result.inserted;
        }
        statement->reset();
        statement->bind(1, QVariant(rowId));
        if (change.before)
            for (qsizetype i = 0; i < change.before->size(); ++i)
                statement->bind(int(i) + 2, change.before->at(i));
        statement->step();
        result.rowIds << rowId;
    }
    return result;
}

void refuseOnReadOnlyBooks(Database& db)
{
    if (db.readOnly())
        throw StepRefused(db.readOnlyNotice());
    if (!db.hasTable(QString::fromLatin1(kTableName)))
        throw StepRefused(QStringLiteral("この帳簿には仕訳の変更履歴がありません。"));
}

} // namespace

QString userCommandOf(const QString& caption)
{
    for (const char* prefix : {kUndoCaption, kRedoCaption}) {
        const QString opening = openingOf(prefix);
        if (caption.startsWith(opening) && caption.endsWith(u'）'))
            return caption.mid(opening.size(), caption.size() - opening.size() - 1);
    }
    return caption;
}

Step undoable(Database& db)
{
    if (!db.hasTable(QString::fromLatin1(kTableName)))
        return {};
    std::optional<Candidate> candidate = findUndoable(db);
    return candidate ? stepOf(candidate->run) : Step{};
}

Step redoable(Database& db)
{
    if (!db.hasTable(QString::fromLatin1(kTableName)))
        return {};
    std::optional<Candidate> candidate = findRedoable(db);
    return candidate ? stepOf(candidate->run) : Step{};
}

StepResult undo(Database& db)
{
    refuseOnReadOnlyBooks(db);
    Transaction transaction(db);
    std::optional<Candidate> candidate = findUndoable(db);
    if (!candidate)
        throw StepRefused(QStringLiteral("元に戻せる操作はありません。"));
    StepResult result = takeBack(db, *candidate, QStringLiteral("%1（%2）").arg(QString::fromUtf8(kUndoCaption), userCommandOf(candidate->run.caption)),
                                 QStringLiteral("元に戻す"));
    transaction.commit();
    return result;
}

StepResult redo(Database& db)
{
    refuseOnReadOnlyBooks(db);
    Transaction transaction(db);
    std::optional<Candidate> candidate = findRedoable(db);
    if (!candidate)
        throw StepRefused(QStringLiteral("やり直せる操作はありません。"));
    StepResult result = takeBack(db, *candidate, QStringLiteral("%1（%2）").arg(QString::fromUtf8(kRedoCaption), userCommandOf(candidate->run.caption)),
                                 QStringLiteral("やり直す"));
    transaction.commit();
    return result;
}

} // namespace tolva::history
