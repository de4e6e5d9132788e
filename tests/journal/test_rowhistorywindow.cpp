// The history of a row seen from the journal window: a row posted, changed twice and deleted is
// found in 削除された仕訳 and shows its four versions with the changed fields marked; the
// list's context menu shows the history of the row clicked.
#include "db/database.h"
#include "db/programstate.h"
#include "db/tdm01keiri.h"
#include "journal/deletedrowswindow.h"
#include "journal/journallistmodel.h"
#include "journal/rowhistorywindow.h"
#include "journal/tmaininput.h"
#include "tests/support/helpshown.h"
#include "tests/support/scriptedprompter.h"
#include "tests/support/testdata.h"
#include "ui/dbcontrols.h"
#include "ui/help.h"
#include "ui/pagedlist.h"
#include "ui/windowsetup.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace tolva;
using tolva::testing::ScriptedPrompter;
using tolva::testing::TestDataFolder;

namespace {

// Typed keys where the test's keyboard has them; Japanese as an input method gives it.
void typeIntoPanel(DbEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        QTest::keyClicks(box, text);
    else
        box->setTypedText(text);
}

// The history window shown beside `owner` (the one opened last).
RowHistoryWindow* shownHistory(QWidget* owner)
{
    RowHistoryWindow* shown = nullptr;
    (void)QTest::qWaitFor([&] {
        for (RowHistoryWindow* w : owner->findChildren<RowHistoryWindow*>())
            if (w->isVisible())
                shown = w;
        return shown != nullptr;
    });
    return shown;
}

QStringList columnTexts(const QAbstractItemModel& model, int column)
{
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row)
        cells << model.index(row, column).data().toString();
    return cells;
}

// Which fields of each version are marked changed, by their look: a coloured ground and a
// bold face, on those cells and on no other.
std::vector<std::set<int>> markedFields(const RowHistoryModel& model)
{
    std::vector<std::set<int>> marked;
    for (int row = 0; row < model.rowCount(); ++row) {
        std::set<int> fields;
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex cell = model.index(row, column);
            const QVariant ground = cell.data(Qt::BackgroundRole);
            const bool bold = cell.data(Qt::FontRole).value<QFont>().bold();
            EXPECT_EQ(ground.isValid(), bold) << "row " << row << " column " << column;
            if (ground.isValid()) {
                EXPECT_EQ(ground.value<QBrush>().color(), RowHistoryModel::changedColor());
                fields.insert(column - RowHistoryModel::kFirstField);
            }
        }
        marked.push_back(fields);
    }
    return marked;
}

class RowHistoryFromJournalWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::forFolder(folder.path());
        // A row deleted and written again under its number: it is in the journal, not deleted.
        // And a deleted row whose account has since left the masters.
        db->exec(QStringLiteral(
            "INSERT INTO shiwake (id, sDay, Lcode, Lgaku, Rcode, Rgaku, syori, Memo) VALUES "
            "(50, '2010-04-01', '1501', 10000000, '1111', 10000000, 10, '家賃');"
            "DELETE FROM shiwake WHERE id = 50;"
            "INSERT INTO shiwake (id, sDay, Lcode, Lgaku, Rcode, Rgaku, syori, Memo) VALUES "
            "(50, '2010-04-01', '1501', 10000000, '1111', 10000000, 10, '家賃（訂正）');"
            "INSERT INTO shiwake (id, sDay, Lcode, Lgaku, Rcode, Rgaku, syori, Memo) VALUES "
            "(60, '2010-04-02', '9999', 20000000, '1111', 20000000, 10, '科目なし');"
            "DELETE FROM shiwake WHERE id = 60;"));
        programState().dataFolder = folder.path();
        dm = std::make_unique<Tdm01Keiri>(programState());
        dm->DataModuleCreate(folder.path());
        tolva::testing::prepareJournalQueries(*dm);
        window = std::make_unique<TMainInput>(*dm);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        window->reject();
        window.reset();
        tolva::testing::expectNoWindowLeftOpen();
        EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Error).isEmpty())
            << prompts.texts(ScriptedPrompter::Message::Error).join(u'\n').toStdString();
        dm->closeAll();
        dm.reset();
        db.reset();
        Database::closeAll();
    }

    const TMainInput::Controls& ui() const { return window->controls(); }

    TestDataFolder folder;
    std::shared_ptr<Database> db;
    std::unique_ptr<Tdm01Keiri> dm;
    ScriptedPrompter prompts;
    std::unique_ptr<TMainInput> window;
};

} // namespace

TEST_F(RowHistoryFromJournalWindow, APostedRowChangedTwiceAndDeletedShowsItsFourVersions)
{
    // Posted, then its memo changed, then its amounts.
    ui().navigator->click(DbNavigator::Insert);
    typeIntoPanel(ui().day, QStringLiteral("2010/06/01"));
    ui().debitCategory->choose(QStringLiteral("04"));
    ui().debitAccount->choose(QStringLiteral("0411"));
    ui().debitSubAccount->choose(QStringLiteral("041101"));
    typeIntoPanel(ui().debitAmount, QStringLiteral("5000"));
    typeIntoPanel(ui().creditAmount, QStringLiteral("5000"));
    ui().creditCategory->choose(QStringLiteral("11"));
    ui().creditAccount->choose(QStringLiteral("1111"));
    typeIntoPanel(ui().memo, QStringLiteral("米"));
    ui().navigator->click(DbNavigator::Post);
    const qint64 id = dm->t01keiri.fieldByName(QStringLiteral("id")).asInteger();
    ASSERT_GT(id, 60);
    typeIntoPanel(ui().memo, QStringLiteral("米と味噌"));
    ui().navigator->click(DbNavigator::Post);
    typeIntoPanel(ui().debitAmount, QStringLiteral("6000"));
    typeIntoPanel(ui().creditAmount, QStringLiteral("6000"));
    ui().navigator->click(DbNavigator::Post);

    // Ctrl+H from a box of the panel: the row's three versions so far.
    ui().memo->setFocus();
    QTest::keyClick(ui().memo, Qt::Key_H, Qt::ControlModifier);
    RowHistoryWindow* history = shownHistory(window.get());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->rowId(), id);
    EXPECT_EQ(history->model()->rowCount(), 3);
    history->close();

    prompts.answers = {true};
    ui().navigator->click(DbNavigator::Delete);
    ASSERT_FALSE(dm->t01keiri.locate(QStringLiteral("id"), id));

    ui().deletedRows->trigger();
    auto* deleted = window->findChild<DeletedRowsWindow*>();
    ASSERT_NE(deleted, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(deleted));
    const DeletedRowsModel& list = *deleted->model();
    // Newest delete first; row 50, written again, is not listed.
    EXPECT_EQ(columnTexts(list, DeletedRowsModel::Number), (QStringList{QString::number(id), QStringLiteral("60")}));
    EXPECT_EQ(columnTexts(list, DeletedRowsModel::Day), (QStringList{QStringLiteral("2010/06/01"), QStringLiteral("2010/04/02")}));
    EXPECT_EQ(columnTexts(list, DeletedRowsModel::Debit),
              (QStringList{QStringLiteral("0411 食費 / 041101 食料品"), QStringLiteral("9999")}))
        << "an account the masters no longer hold is shown by its code alone";
    EXPECT_EQ(columnTexts(list, DeletedRowsModel::DebitAmount), (QStringList{QStringLiteral("6,000"), QStringLiteral("2,000")}));
    EXPECT_EQ(columnTexts(list, DeletedRowsModel::Credit), (QStringList{QStringLiteral("1111 現金"), QStringLiteral("1111 現金")}));
    EXPECT_EQ(columnTexts(list, DeletedRowsModel::Memo), (QStringList{QStringLiteral("米と味噌"), QStringLiteral("科目なし")}));
    EXPECT_EQ(columnTexts(list, DeletedRowsModel::Command).first(), QStringLiteral("仕訳削除"));

    // The range of the deletion's days: nothing was deleted before today.
    const QDate today = QDate::currentDate();
    deleted->controls().from->setDate(today.addDays(-10));
    deleted->controls().to->setDate(today.addDays(-1));
    QTest::mouseClick(deleted->controls().show, Qt::LeftButton);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(deleted->controls().summary->text(), QStringLiteral("この期間に削除された仕訳はありません。"));
    deleted->controls().to->setDate(today);
    QTest::mouseClick(deleted->controls().show, Qt::LeftButton);
    ASSERT_EQ(list.rowCount(), 2);

    // The deleted row's history, through 履歴.
    deleted->controls().grid->selectRow(0);
    QTest::mouseClick(deleted->controls().history, Qt::LeftButton);
    history = shownHistory(deleted);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->rowId(), id);
    const RowHistoryModel& versions = *history->model();
    EXPECT_EQ(columnTexts(versions, RowHistoryModel::Operation),
              (QStringList{QStringLiteral("追加"), QStringLiteral("変更"), QStringLiteral("変更"), QStringLiteral("削除")}));
    EXPECT_EQ(columnTexts(versions, RowHistoryModel::Command),
              (QStringList{QStringLiteral("仕訳入力（保存）"), QStringLiteral("仕訳入力（保存）"), QStringLiteral("仕訳入力（保存）"),
                           QStringLiteral("仕訳削除")}));
    EXPECT_EQ(columnTexts(versions, RowHistoryModel::kFirstField + rowhistory::Memo),
              (QStringList{QStringLiteral("米"), QStringLiteral("米と味噌"), QStringLiteral("米と味噌"), QStringLiteral("米と味噌")}));
    EXPECT_EQ(columnTexts(versions, RowHistoryModel::kFirstField + rowhistory::CreditAmount),
              (QStringList{QStringLiteral("5,000"), QStringLiteral("5,000"), QStringLiteral("6,000"), QStringLiteral("6,000")}));
    EXPECT_EQ(columnTexts(versions, RowHistoryModel::kFirstField + rowhistory::Mode).first(), QStringLiteral("10 通常処理"));
    EXPECT_TRUE(columnTexts(versions, RowHistoryModel::At).first().startsWith(today.toString(QStringLiteral("yyyy/MM/dd "))));
    const std::vector<std::set<int>> expected = {
        {},                                                   // posted: nothing before it
        {rowhistory::Memo},                                   // the memo changed
        {rowhistory::DebitAmount, rowhistory::CreditAmount},  // the amounts changed
        {},                                                   // deleted as it was
    };
    EXPECT_EQ(markedFields(versions), expected);
    EXPECT_TRUE(versions.index(3, RowHistoryModel::kFirstField + rowhistory::Memo).data(Qt::FontRole).value<QFont>().italic())
        << "the row as it was deleted is told apart";
    history->close();
    deleted->close();
}

TEST_F(RowHistoryFromJournalWindow, TheListsContextMenuShowsTheHistoryOfTheRowClicked)
{
    // The list holds 50 alone, with a row of its own on top that the panel shows.
    ui().navigator->click(DbNavigator::Insert);
    typeIntoPanel(ui().day, QStringLiteral("2010/06/01"));
    typeIntoPanel(ui().debitAmount, QStringLiteral("5000"));
    typeIntoPanel(ui().creditAmount, QStringLiteral("5000"));
    ui().navigator->click(DbNavigator::Post);
    const qint64 posted = dm->t01keiri.fieldByName(QStringLiteral("id")).asInteger();
    JournalListModel& listed = *window->listModel();
    ASSERT_EQ(listed.rowCount(), 2);
    ASSERT_EQ(listed.idAt(0), posted);
    ASSERT_EQ(listed.idAt(1), 50);

    QTableView* list = ui().list->grid();
    const QPoint at = ui().list->visualRect(1, 2).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &menuEvent);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = window->findChild<QMenu*>(QStringLiteral("JournalListMenu"));
        return menu && menu->isVisible();
    }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("履歴(&H)…"));
    menu->actions().first()->trigger();
    menu->close();

    RowHistoryWindow* history = shownHistory(window.get());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->rowId(), 50);
    const RowHistoryModel& versions = *history->model();
    EXPECT_EQ(columnTexts(versions, RowHistoryModel::Operation),
              (QStringList{QStringLiteral("追加"), QStringLiteral("削除"), QStringLiteral("追加")}));
    EXPECT_EQ(columnTexts(versions, RowHistoryModel::Command), (QStringList(3, QStringLiteral("不明"))));
    // Written again: what differs from the row deleted under its number.
    EXPECT_EQ(markedFields(versions), (std::vector<std::set<int>>{{}, {}, {rowhistory::Memo}}));
    EXPECT_EQ(versions.index(0, RowHistoryModel::kFirstField + rowhistory::Debit).data().toString(), QStringLiteral("1501 事業主貸"));
    // F1, as every shown window gets it, shows the window's own help page.
    bindHelpKey(*history);
    QApplication::setActiveWindow(history);
    QTest::keyClick(history->grid(), Qt::Key_F1);
    EXPECT_TRUE(tolva::testing::shownHelpPage(history).endsWith(QStringLiteral("help/RowHistoryWindow.html")))
        << tolva::testing::shownHelpPage(history).toStdString();
    if (auto* help = history->findChild<HelpWindow*>())
        help->close();
    history->close();

    // A number no history knows: the window says so.
    RowHistoryWindow unknown(folder.path(), 999);
    EXPECT_EQ(unknown.model()->rowCount(), 0);
    EXPECT_TRUE(unknown.summaryText().contains(QStringLiteral("変更履歴はありません"))) << unknown.summaryText().toStdString();
}
