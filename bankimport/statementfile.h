#pragma once

#include "db/money.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <optional>

namespace tolva::bankimport {

// How the bytes of a statement are text. Auto: a UTF-8 byte-order mark, or bytes that are
// valid UTF-8, make UTF-8; anything else is read as code page 932.
enum class Encoding { Auto, Utf8, CodePage932 };

// One record of a comma-separated file and the file line (from 1) it starts on.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};

struct CsvRecords {
    Encoding encoding = Encoding::Utf8;  // what the bytes were read as
    QVector<CsvRecord> records;
};

// The records of a comma-separated file: fields separated by ",", a field in double quotes
// may hold commas, line breaks and doubled quotes; lines end in CR LF or LF. Bytes that are
// not text in the encoding (or in either, for Auto) throw a StoreError naming `fileName` and
// the line.
[[nodiscard]] CsvRecords readCsvRecords(const QByteArray& bytes, Encoding encoding, const QString& fileName);

// A date as statements write it: 2024/1/5, 2024-01-05, 2024.1.5, 20240105, 2024年1月5日,
// and the Japanese eras 令和, 平成 and 昭和 by name or letter (R6.1.5, R06/01/05,
// 令和6年1月5日, 令和元年5月1日, H31.4.30, S64.1.7); full-width digits read as digits, a time
// after the date is ignored. Nothing for anything else, for a day that does not exist, and
// for an era date before the era's first day (平成1年1月7日 was still 昭和).
[[nodiscard]] std::optional<QDate> parseStatementDate(QStringView text);
// The same through a form the user saved ("yyyyMMdd", "yyyy/M/d", …), falling back to the
// forms above when the form is empty or "auto".
[[nodiscard]] std::optional<QDate> parseStatementDate(QStringView text, const QString& form);

// An amount as statements write it: whole yen, with or without thousands separators, a
// leading "-", "△" or "▲" for a negative figure, "¥" before or "円" after, full-width digits.
// `valid` false for anything else (a decimal included: yen are whole); an empty cell is
// valid without a value.
struct StatementAmount {
    bool valid = true;
    std::optional<Money> value;
};
[[nodiscard]] StatementAmount parseStatementAmount(QStringView text);

// A single amount column's sign: which of a withdrawal and a deposit a positive figure is.
// Card statements list charges as positive figures, refunds as negative ones.
enum class PositiveIs { Withdrawal, Deposit };

// Columns counted from 0; -1 when the statement has none.
struct StatementColumns {
    int date = -1;
    int memo = -1;
    int withdrawal = -1;  // お引出し, 出金, ご利用金額…
    int deposit = -1;     // お預入れ, 入金…
    int amount = -1;      // one column for both, signed
    int balance = -1;
    [[nodiscard]] bool hasAmounts() const { return withdrawal >= 0 || deposit >= 0 || amount >= 0; }
};

// How to read a statement whose columns are not named (or named otherwise): saved by name.
struct ImportProfile {
    QString name;
    StatementColumns columns;
    QString dateForm;  // empty or "auto": every form parseStatementDate knows
    int skipLines = 0;  // file lines before the first statement line
    PositiveIs positiveIs = PositiveIs::Withdrawal;
    Encoding encoding = Encoding::Auto;
};

// One line of the statement: a withdrawal (money out of the account, or a card's charge) or
// a deposit, never both; the balance after it when the statement has one.
struct StatementLine {
    int fileLine = 0;
    QDate date;
    QString memo;
    Money withdrawal;
    Money deposit;
    std::optional<Money> balance;
    [[nodiscard]] bool isWithdrawal() const { return withdrawal.units() != 0; }
    [[nodiscard]] Money amount() const { return isWithdrawal() ? withdrawal : deposit; }
};

struct BankStatement {
    QString fileName;
    Encoding encoding = Encoding::Utf8;
    StatementColumns columns;
    int headerLine = 0;  // the file line of the column names; 0 when read through a profile
    QVector<StatementLine> lines;
    // The balance the statement ends on and its day, when it has a balance column.
    std::optional<Money> closingBalance;
    QDate closingDate;
};

// The columns named in a header record, or nothing when it does not name a date, a memo and an
// amount column.
[[nodiscard]] std::optional<StatementColumns> columnsOfHeader(const QStringList& fields);

// Reads a whole statement and checks every line before anything is done with it: the
// columns found by their names in a header record (the first that names them, within the
// first 30 records) or given by `profile`; every date and amount valid. Lines with an empty
// date (totals) or without figures (notes) are passed over, as are lines of zero. Throws
// StoreError naming the file and the line of the first problem.
[[nodiscard]] BankStatement readBankStatement(const QByteArray& bytes, const QString& fileName,
                                              const std::optional<ImportProfile>& profile = std::nullopt);
// The same for a file on disk.
[[nodiscard]] BankStatement readBankStatementFile(const QString& path,
                                                  const std::optional<ImportProfile>& profile = std::nullopt);

// A memo as lines are compared by: full-width letters and digits as half-width, runs of blanks
// as one, no blanks at either end.
[[nodiscard]] QString normalisedMemo(const QString& memo);

[[nodiscard]] QString encodingName(Encoding encoding);

} // namespace tolva::bankimport
