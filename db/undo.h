#pragma once

#include <QString>
#include <QVector>

#include "db/storeerror.h"

namespace tolva {

class Database;

// 元に戻す and やり直し over the journal's history: a command's changes of the journal are taken
// back together, by a command of their own that the history records like any other. Nothing
// besides the history is kept: which command is next to take back (or to do again) follows
// from the history alone, so the command line and every window agree, and books closed and
// opened again keep their steps.
namespace history {

// The captions under which taking back and doing again are recorded: "元に戻す（決算振替仕訳）".
inline constexpr const char* kUndoCaption = "元に戻す";
inline constexpr const char* kRedoCaption = "やり直し";

// A command that can be taken back (or done again).
struct Step {
    qint64 commandId = 0;   // 0: nothing to take back
    QString caption;        // the user's command ("決算振替仕訳"), never "元に戻す（…）"
    QString changedAt;      // when its last change was made, UTC as the history keeps it
    int changes = 0;        // history rows of the command
    [[nodiscard]] bool available() const { return commandId != 0; }
};

// What 元に戻す would take back: the newest command of the user that is not taken back yet.
[[nodiscard]] Step undoable(Database& db);
// What やり直し would do again: the command taken back last, as long as no command of the
// user's came after it.
[[nodiscard]] Step redoable(Database& db);

// Why a step could not be taken: a later command changed the same rows, nothing to take back,
// or books opened for reading. Nothing was written.
class StepRefused : public StoreError {
public:
    using StoreError::StoreError;
};

struct StepResult {
    Step step;              // the command taken back, or done again
    QString caption;        // the caption it was recorded under ("元に戻す（…）")
    int inserted = 0;       // journal rows written again
    int updated = 0;        // journal rows given their earlier values
    int deleted = 0;        // journal rows removed
    QVector<qint64> rowIds; // the rows it changed, in number order
};

// Takes back undoable(), in one transaction: every row the command wrote, changed or deleted
// gets the values it had before. Refused (StepRefused, naming the later command and the row)
// when a row is no longer as the command left it.
StepResult undo(Database& db);
// Does again what redoable() names, the same way.
StepResult redo(Database& db);

// The history caption a command of this kind is shown under: "元に戻す（決算振替仕訳）" gives
// "決算振替仕訳".
[[nodiscard]] QString userCommandOf(const QString& caption);

} // namespace history
} // namespace tolva
