// 元に戻す and やり直し in the journal window: the journal's history takes the command back (or
// does it again); the window only keeps the panel and the list true to what it did.
#include "journal/tmaininput.h"

#include "db/database.h"
#include "db/tdm01keiri.h"
#include "db/undo.h"
#include "ui/dbcontrols.h"
#include "ui/prompter.h"

#include <QAction>
#include <QList>
#include <QStatusBar>

#include <algorithm>

namespace tolva {

void TMainInput::undoClick()
{
    takeStep(true);
}

void TMainInput::redoClick()
{
    takeStep(false);
}

void TMainInput::takeStep(bool undoing)
{
    Table& t = dm_.t01keiri;
    if (t.state() != Dataset::State::Browse) {
        // A row being typed is the user's own to keep or drop: a step taken under it could
        // remove the very row it edits.
        const QList<DbEdit*> boxes = findChildren<DbEdit*>();
        if (t.isModified() || std::any_of(boxes.begin(), boxes.end(), [](const DbEdit* box) { return box->hasTypedText(); })) {
            prompter().information(this, QStringLiteral("入力中の仕訳があります。保存（✓）するか取り消し（✗）してから、%1ください。")
                                             .arg(undoing ? QStringLiteral("元に戻して") : QStringLiteral("やり直して")));
            return;
        }
        t.cancel();
    }
    Database& db = *t.database();
    // Nothing to take is no error: the keys were simply pressed once more than there are steps.
    if (!(undoing ? history::undoable(db) : history::redoable(db)).available()) {
        prompter().information(this, undoing ? QStringLiteral("元に戻せる操作はありません。") : QStringLiteral("やり直せる操作はありません。"));
        return;
    }
    const history::StepResult result = undoing ? history::undo(db) : history::redo(db);
    t.refresh();
    // The panel goes to a row the step wrote back or changed, so the user sees what it did.
    for (qint64 id : result.rowIds)
        if (t.locate(QStringLiteral("id"), id))
            break;
    RefreshJournalList();
    c_.statusBar->showMessage(QStringLiteral("%1: 「%2」（書き戻した行 %3、元に戻した行 %4、削除した行 %5）")
                                  .arg(undoing ? QStringLiteral("元に戻しました") : QStringLiteral("やり直しました"), result.step.caption)
                                  .arg(result.inserted)
                                  .arg(result.updated)
                                  .arg(result.deleted));
}

void TMainInput::updateStepActions()
{
    if (!undoAction_ || !redoAction_)
        return;
    Database& db = *dm_.t01keiri.database();
    const history::Step undo = history::undoable(db);
    const history::Step redo = history::redoable(db);
    const bool writable = !db.readOnly();
    undoAction_->setEnabled(writable && undo.available());
    undoAction_->setText(undo.available() ? QStringLiteral("元に戻す: %1(&U)").arg(undo.caption) : QStringLiteral("元に戻す(&U)"));
    redoAction_->setEnabled(writable && redo.available());
    redoAction_->setText(redo.available() ? QStringLiteral("やり直し: %1(&R)").arg(redo.caption) : QStringLiteral("やり直し(&R)"));
}

} // namespace tolva
