#pragma once

#include "bankimport/statementfile.h"
#include "db/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace tolva {
class Database;
class Query;
} // namespace tolva

namespace tolva::bankimport {

// The account a statement belongs to (普通預金 1112, クレジットカード 1313…), with its
// sub-account when the user keeps one per bank or card.
struct StatementAccount {
    QString code;
    QString subAccount;
};

// The other side of a statement line's journal row.
struct CounterAccount {
    QString code;
    QString subAccount;
    QString yoto;   // use
    QString kubun;  // category of the use
    [[nodiscard]] bool isEmpty() const { return code.isEmpty(); }
    friend bool operator==(const CounterAccount&, const CounterAccount&) = default;
};

// A memo containing `pattern` (compared as normalisedMemo compares, letters of either case)
// gives `counter`. Of the rules that match, the highest priority wins, then the longest
// pattern, then the oldest rule.
struct ImportRule {
    qint64 id = 0;
    QString pattern;
    CounterAccount counter;
    int priority = 0;
};

[[nodiscard]] QVector<ImportRule> readRules(Database& db);
// Saves a new rule in a transaction of its own; returns its id.
qint64 addRule(Database& db, const ImportRule& rule);
void removeRule(Database& db, qint64 id);
// The rule that gives a memo's counter account, of `rules`, or nothing.
[[nodiscard]] const ImportRule* matchingRule(const QVector<ImportRule>& rules, const QString& memo);

[[nodiscard]] QVector<ImportProfile> readProfiles(Database& db);
[[nodiscard]] std::optional<ImportProfile> findProfile(Database& db, const QString& name);
// Saves a profile under its name, replacing one of that name.
void saveProfile(Database& db, const ImportProfile& profile);

enum class SuggestionSource { None, Rule, EarlierRow, User };
enum class DuplicateKind { None, InJournal, ImportedBefore };

struct PlannedLine {
    StatementLine line;
    // The line's identity across files: the account, the line's fields and which of the
    // file's identical lines it is.
    QString fingerprint;
    CounterAccount counter;
    SuggestionSource source = SuggestionSource::None;
    DuplicateKind duplicate = DuplicateKind::None;
    // Posted by 取込: new lines are, duplicates only when the user ticks them.
    bool ticked = false;
};

struct ImportPlan {
    StatementAccount account;
    QVector<PlannedLine> lines;
    std::optional<Money> closingBalance;
    QDate closingDate;
};

// What a statement would become in the books, read and not written:
//  1. each line's fingerprint; a fingerprint recorded with a journal row that still exists is
//     a line imported before;
//  2. the journal rows of the account over the statement's days, by day, side, amount and
//     memo: a line that matches one (each row matched once) is already in the journal;
//  3. the counter account from the first matching rule, else from the newest journal row of
//     the account with the same memo (the account's rows read once, newest kept per memo);
//  4. ticked: every line that is not a duplicate.
// Throws StoreError when the account is not an account of the chart.
[[nodiscard]] ImportPlan planImport(Database& db, const BankStatement& statement, const StatementAccount& account);
// Gives the lines whose counter account did not come from the user the counter of `rules`
// where one matches (after a rule was added).
void applyRules(ImportPlan& plan, const QVector<ImportRule>& rules);

struct PostOutcome {
    QVector<qint64> rowIds;           // the journal rows written, in posting order
    QVector<int> leftWithoutCounter;  // ticked lines (indexes of the plan) not posted
};

// Writes every ticked line that has a counter account as a mode-10 journal row (a withdrawal:
// the counter account debited, the statement's credited; a deposit the other way round),
// ordered by day and then by the statement's order, and records each line's fingerprint with
// its row; one transaction, recorded in the journal's history as the one command
// "明細の取込". Every counter account is checked against the chart before anything is
// written. Throws StoreError.
PostOutcome postImport(Database& db, const ImportPlan& plan, const QDate& importedOn = QDate::currentDate());

// The statement's closing balance against the account's ledger balance on that day.
struct Reconciliation {
    QDate date;
    Money statement;
    Money ledger;
    [[nodiscard]] bool matches() const { return statement == ledger; }
    [[nodiscard]] Money difference() const { return Money::fromUnits(statement.units() - ledger.units()); }
};
// Nothing when the statement has no balance column. The ledger balance is the ledger's own
// (buildLedger on `ledgerQuery`, the data module's q13motochou), on the account's own side.
[[nodiscard]] std::optional<Reconciliation> reconcile(Database& db, Query& ledgerQuery, const ImportPlan& plan);
// "残高一致（2024/01/31 ￥123,456）" or both figures and the difference.
[[nodiscard]] QString reconciliationText(const Reconciliation& r);

[[nodiscard]] QString duplicateText(DuplicateKind kind);

} // namespace tolva::bankimport
