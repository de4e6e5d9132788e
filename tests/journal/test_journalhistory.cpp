// Each command of the journal window that writes leaves its changes in the journal's history
// under its own name, one command id for all its rows.
#include "db/database.h"
#include "db/history.h"
#include "db/programstate.h"
#include "db/tdm01keiri.h"
#include "journal/tmaininput.h"
#include "tests/support/scriptedprompter.h"
#include "tests/support/testdata.h"
#include "ui/dbcontrols.h"
#include "ui/pagedlist.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tolva;
using tolva::testing::ScriptedPrompter;
using tolva::testing::TestDataFolder;

namespace {

void typeIntoBox(DbEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

struct WindowChange {
    QString operation;
    qint64 rowId;  // 0: the row the command wrote
};

} // namespace

TEST(JournalHistory, EveryCommandOfTheWindowIsRecordedUnderItsName)
{
    const struct {
        const char* name;
        std::function<void(TMainInput&, Tdm01Keiri&, ScriptedPrompter&)> run;
        QString command;
        std::vector<WindowChange> changes;
    } commands[] = {
        {"post of a new row",
         [](TMainInput& w, Tdm01Keiri&, ScriptedPrompter&) {
             w.controls().navigator->click(DbNavigator::Insert);
             typeIntoBox(w.controls().day, QStringLiteral("2010/06/01"));
             typeIntoBox(w.controls().debitAmount, QStringLiteral("5000"));
             typeIntoBox(w.controls().creditAmount, QStringLiteral("5000"));
             w.controls().navigator->click(DbNavigator::Post);
         },
         QStringLiteral("仕訳入力（保存）"),
         {{QStringLiteral("insert"), 0}}},
        {"post of a changed row",
         [](TMainInput& w, Tdm01Keiri& dm, ScriptedPrompter&) {
             ASSERT_TRUE(dm.t01keiri.locate(QStringLiteral("id"), 2));
             typeIntoBox(w.controls().memo, QStringLiteral("changed"));
             w.controls().navigator->click(DbNavigator::Post);
         },
         QStringLiteral("仕訳入力（保存）"),
         {{QStringLiteral("update"), 2}}},
        {"delete",
         [](TMainInput& w, Tdm01Keiri& dm, ScriptedPrompter& prompts) {
             ASSERT_TRUE(dm.t01keiri.locate(QStringLiteral("id"), 2));
             prompts.answers = {true};
             w.controls().navigator->click(DbNavigator::Delete);
         },
         QStringLiteral("仕訳削除"),
         {{QStringLiteral("delete"), 2}}},
        {"copy of a row being changed: the change and the copy are one command",
         [](TMainInput& w, Tdm01Keiri& dm, ScriptedPrompter& prompts) {
             ASSERT_TRUE(dm.t01keiri.locate(QStringLiteral("id"), 2));
             typeIntoBox(w.controls().memo, QStringLiteral("changed"));
             prompts.answers = {true};
             w.controls().copy->click();
         },
         QStringLiteral("複製"),
         {{QStringLiteral("update"), 2}, {QStringLiteral("insert"), 0}}},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        TestDataFolder folder;
        auto db = Database::forFolder(folder.path());
        db->exec(QStringLiteral(
            "INSERT INTO shiwake (id, sDay, Lbunrui, Lcode, Lgaku, Rbunrui, Rcode, Rgaku, syori, Memo) VALUES "
            "(1, '2010-04-01', '15', '1501', 10000000, '11', '1111', 10000000, 10, '家賃'),"
            "(2, '2010-05-02', '04', '0411', 12000000, '11', '1111', 12000000, 10, 'スーパー')"));
        const qint64 earlier = history::read(*db, {}).size();
        programState().dataFolder = folder.path();
        Tdm01Keiri dm{programState()};
        dm.DataModuleCreate(folder.path());
        tolva::testing::prepareJournalQueries(dm);
        ScriptedPrompter prompts;
        {
            TMainInput window(dm);
            window.show();
            QApplication::setActiveWindow(&window);
            command.run(window, dm, prompts);
            EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Error).isEmpty())
                << prompts.texts(ScriptedPrompter::Message::Error).join(u'\n').toStdString();
            window.reject();
        }
        const QVector<history::Entry> all = history::read(*db, {});
        const QVector<history::Entry> made = all.mid(earlier);
        ASSERT_EQ(made.size(), qsizetype(command.changes.size()));
        const qint64 newest = db->lastInsertRowId();
        for (size_t i = 0; i < command.changes.size(); ++i) {
            EXPECT_EQ(made[i].command, command.command);
            EXPECT_EQ(made[i].operation, command.changes[i].operation);
            EXPECT_EQ(made[i].rowId, command.changes[i].rowId ? command.changes[i].rowId : newest);
            EXPECT_EQ(made[i].commandId, all[earlier - 1].commandId + 1) << "a command of its own, after the rows written before";
        }
        EXPECT_EQ(history::findings(*db), QStringList());
        dm.closeAll();
        Database::closeAll();
    }
}

namespace {

QVariant storedMemo(Database& db, qint64 id)
{
    Statement s = db.prepare(QStringLiteral("SELECT Memo FROM shiwake WHERE id = ?1"));
    s.bind(1, QVariant(id));
    return s.step() ? s.column(0) : QVariant();
}

} // namespace

TEST(JournalHistory, CtrlZTakesTheLastCommandBackAndCtrlYDoesItAgainButTypingInABoxIsTheBoxs)
{
    TestDataFolder folder;
    auto db = Database::forFolder(folder.path());
    db->exec(QStringLiteral("INSERT INTO shiwake (id, sDay, Lbunrui, Lcode, Lgaku, Rbunrui, Rcode, Rgaku, syori, Memo) VALUES "
                            "(1, '2010-04-01', '15', '1501', 10000000, '11', '1111', 10000000, 10, '家賃'),"
                            "(2, '2010-05-02', '04', '0411', 12000000, '11', '1111', 12000000, 10, 'スーパー')"));
    programState().dataFolder = folder.path();
    Tdm01Keiri dm{programState()};
    dm.DataModuleCreate(folder.path());
    tolva::testing::prepareJournalQueries(dm);
    ScriptedPrompter prompts;
    {
        TMainInput window(dm);
        window.show();
        QApplication::setActiveWindow(&window);
        const TMainInput::Controls& c = window.controls();
        ASSERT_TRUE(dm.t01keiri.locate(QStringLiteral("id"), 2));
        typeIntoBox(c.memo, QStringLiteral("first"));
        c.navigator->click(DbNavigator::Post);
        typeIntoBox(c.memo, QStringLiteral("second"));
        c.navigator->click(DbNavigator::Post);
        prompts.answers = {true};
        c.navigator->click(DbNavigator::Delete);
        ASSERT_FALSE(storedMemo(*db, 2).isValid());

        // The menu names the command each key would take.
        auto* edit = window.findChild<QMenu*>(QStringLiteral("editMenu"));
        ASSERT_NE(edit, nullptr);
        auto* undo = window.findChild<QAction*>(QStringLiteral("undoAction"));
        emit edit->aboutToShow();
        EXPECT_EQ(undo->text(), QStringLiteral("元に戻す: 仕訳削除(&U)"));
        EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("redoAction"))->isEnabled());
        emit edit->aboutToHide();

        const auto press = [&](QWidget* where, Qt::Key key) {
            where->setFocus();
            QTest::keyClick(where, key, Qt::ControlModifier);
        };
        press(c.list->grid(), Qt::Key_Z);
        EXPECT_EQ(storedMemo(*db, 2), QVariant(QStringLiteral("second")));
        EXPECT_EQ(dm.t01keiri.fieldByName(QStringLiteral("id")).value().toLongLong(), 2) << "the panel shows the row brought back";
        EXPECT_EQ(c.memo->text(), QStringLiteral("second"));
        press(c.list->grid(), Qt::Key_Y);
        EXPECT_FALSE(storedMemo(*db, 2).isValid());
        press(c.list->grid(), Qt::Key_Z);
        // In a box with nothing typed, the keys are the journal's too.
        press(c.memo, Qt::Key_Z);
        EXPECT_EQ(storedMemo(*db, 2), QVariant(QStringLiteral("first")));
        EXPECT_EQ(c.memo->text(), QStringLiteral("first"));

        // Typing in a box is taken back by the box, and the journal is left alone.
        const qsizetype recorded = history::read(*db, {}).size();
        QTest::keyClicks(c.memo, QStringLiteral("x"));
        QTest::keyClick(c.memo, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(c.memo->text(), QStringLiteral("first"));
        EXPECT_EQ(storedMemo(*db, 2), QVariant(QStringLiteral("first")));
        EXPECT_EQ(history::read(*db, {}).size(), recorded);
        // A row being typed is never overwritten by a step taken under it.
        typeIntoBox(c.memo, QStringLiteral("typing"));
        undo->trigger();
        EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Information).join(u'\n').contains(QStringLiteral("入力中の仕訳があります")));
        EXPECT_EQ(c.memo->text(), QStringLiteral("typing"));
        EXPECT_EQ(history::read(*db, {}).size(), recorded);
        c.navigator->click(DbNavigator::Cancel);

        // Back to the start, and no further: the rows written before are nobody's step.
        press(c.list->grid(), Qt::Key_Z);
        EXPECT_EQ(storedMemo(*db, 2), QVariant(QStringLiteral("スーパー")));
        press(c.list->grid(), Qt::Key_Z);
        EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Information).join(u'\n').contains(QStringLiteral("元に戻せる操作はありません。")));
        EXPECT_EQ(storedMemo(*db, 2), QVariant(QStringLiteral("スーパー")));
        window.reject();
    }
    EXPECT_EQ(history::findings(*db), QStringList());
    dm.closeAll();
    Database::closeAll();
}
