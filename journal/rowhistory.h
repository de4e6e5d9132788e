#pragma once

#include "db/dataset.h"
#include "db/history.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

namespace tolva {

// The journal's change history as the history windows show it: every version of a row, and
// the rows deleted on a range of days, with each field as a user reads it (dates yyyy/MM/dd,
// amounts as the grids write them, codes with the names of today's masters). No widgets.
namespace rowhistory {

// The fields of a journal row as the windows show them, in this order.
enum Field { Day, Debit, DebitAmount, Credit, CreditAmount, Use, Mode, Memo };
inline constexpr int kFieldCount = 8;
// 年月日, 借方, 借方金額, 貸方, 貸方金額, 用途/区分, 処理, 備考.
[[nodiscard]] const QStringList& fieldCaptions();

using Cells = std::array<QString, kFieldCount>;

// Names of codes from the masters as they are now, each code looked up once. A code its master
// no longer holds is shown alone.
class MasterNames {
public:
    explicit MasterNames(const QString& folder);
    // "5111 消耗品費", with the sub-account after it ("5111 消耗品費 / 511101 文具").
    [[nodiscard]] QString account(const QString& code, const QString& subCode);
    // "21 経費" (a category of accounts).
    [[nodiscard]] QString category(const QString& code);
    // "01 生活費 / 0101 食費" (a use and its category).
    [[nodiscard]] QString use(const QString& use, const QString& category);
    // "10 通常処理".
    [[nodiscard]] QString mode(const QVariant& mode);

private:
    // "code name", or the code alone when `find` finds nothing.
    template <typename Find>
    QString named(const QString& kind, const QString& code, Find find);
    Query query_;
    QHash<QString, QString> known_;
};

struct ShownRow {
    Cells cells;
    // The accounts' categories, which the cells leave out (the account code begins with its
    // category's): told beside the account.
    Cells tips;
};
// A row's stored values (history::journalColumns() order) as the windows show them.
[[nodiscard]] ShownRow shown(const QVector<QVariant>& values, MasterNames& names);

struct Version {
    qint64 seq = 0;
    QString at;         // local time, yyyy/MM/dd HH:mm:ss
    QString operation;  // 追加, 変更, 削除, 記録開始
    QString command;
    bool deleted = false;  // the row as it was when deleted
    ShownRow row;
    // The fields whose stored values differ from the version before (none for the first).
    std::array<bool, kFieldCount> changed{};
};
// Every version of one row from its history entries (oldest first), oldest first.
[[nodiscard]] QVector<Version> versions(const QVector<history::Entry>& entries, MasterNames& names);

struct DeletedRow {
    qint64 rowId = 0;
    QString at;  // when it was deleted, local time
    QString command;
    ShownRow row;
};
// The deletes of history::deletedRows as the list shows them.
[[nodiscard]] QVector<DeletedRow> deletedRows(const QVector<history::Entry>& deletes, MasterNames& names);

} // namespace rowhistory
} // namespace tolva
