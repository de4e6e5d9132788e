// The statement import window driven as a user drives it: the file chosen, a line unticked
// with the mouse, 取込 clicked; lines without a counter account refused; a rule made from a
// line.
#include "bankimport/tftorikomi.h"
#include "db/database.h"
#include "db/programstate.h"
#include "db/tdm01keiri.h"
#include "journal/journallistmodel.h"
#include "journal/tmaininput.h"
#include "tests/ledger/journalrows.h"
#include "tests/support/scriptedprompter.h"
#include "tests/support/testdata.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringEncoder>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::bankimport;
using namespace tolva::testing;

namespace {

class ImportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        addEntries(folder.path(), {
            {.day = "2024-01-01", .lcode = "1112", .lgaku = 100000, .rcode = "1503", .rgaku = 100000, .syori = 21},
            {.day = "2023-12-20", .lcode = "0414", .lgaku = 4000, .rcode = "1112", .rgaku = 4000, .memo = "ＡＢＣ電力"},
            // Typed by hand before the statement came.
            {.day = "2024-01-12", .lcode = "0411", .lgaku = 3000, .rcode = "1112", .rgaku = 3000, .memo = "スーパー"},
        });
        state.dataFolder = folder.path();
        dm.DataModuleCreate(folder.path());
        statement = QDir(work.path()).filePath(QStringLiteral("bank.csv"));
        QFile file(statement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringEncoder("windows-31j").encode(QStringLiteral("取引日,摘要,お引出し,お預入れ,残高\r\n"
                                                                       "R6.1.10,ＡＢＣ電力,\"5,000\",,\"91,000\"\r\n"
                                                                       "R6.1.12,スーパー,\"3,000\",,\"88,000\"\r\n"
                                                                       "R6.1.15,ＡＢＣ電力,\"1,000\",,\"87,000\"\r\n")));
        file.close();
        window = std::make_unique<TfTorikomi>(dm);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        dm.closeAll();
        expectNoWindowLeftOpen();
    }
    Database& db() { return *Database::forFolder(folder.path()); }
    qint64 rows()
    {
        Statement s = db().prepare(QStringLiteral("SELECT count(*) FROM shiwake"));
        s.step();
        return s.columnInt(0);
    }
    QString cell(int row, int column) const
    {
        return window->model().data(window->model().index(row, column), Qt::DisplayRole).toString();
    }
    bool ticked(int row) const
    {
        return window->model().data(window->model().index(row, ImportGridModel::Tick), Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    // A click on the tick box of a row, where the view draws it.
    void clickTick(int row)
    {
        QTableView* grid = window->grid();
        const QModelIndex index = window->model().index(row, ImportGridModel::Tick);
        QStyleOptionViewItem option;
        option.initFrom(grid);
        option.rect = grid->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = ticked(row) ? Qt::Checked : Qt::Unchecked;
        const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    }
    void chooseFile()
    {
        prompts.openNames.push_back(statement);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("chooseFile")), Qt::LeftButton);
    }

    ScriptedPrompter prompts;
    TestDataFolder folder;
    QTemporaryDir work;
    QString statement;
    ProgramState state;
    Tdm01Keiri dm{state};
    std::unique_ptr<TfTorikomi> window;
};

} // namespace

TEST_F(ImportWindow, TheTickedLinesArePostedAndTheBalanceCompared)
{
    chooseFile();
    ASSERT_EQ(window->model().rowCount(), 3);
    EXPECT_EQ(cell(0, ImportGridModel::Account), QStringLiteral("0414 水道光熱費（家計）"));
    EXPECT_EQ(cell(1, ImportGridModel::Duplicate), QStringLiteral("重複（仕訳あり）"));
    EXPECT_EQ((QList<bool>{ticked(0), ticked(1), ticked(2)}), (QList<bool>{true, false, true}));

    // The user leaves the last line out, then takes it back in and out again.
    clickTick(2);
    EXPECT_FALSE(ticked(2));
    clickTick(2);
    EXPECT_TRUE(ticked(2));
    clickTick(2);
    EXPECT_FALSE(ticked(2));

    // Another account chosen reads the file again for it; back to the bank, the user's
    // choices start again too.
    QComboBox* account = window->accountList();
    account->setFocus();
    QTest::keyClicks(account, QStringLiteral("1313"));
    EXPECT_EQ(window->model().plan().account.code, QStringLiteral("1313"));
    EXPECT_EQ(cell(1, ImportGridModel::Duplicate), QString());
    QTest::keyClick(account, Qt::Key_Home);  // 1111 現金
    QTest::keyClick(account, Qt::Key_Down);
    EXPECT_EQ(window->model().plan().account.code, QStringLiteral("1112"));
    EXPECT_TRUE(ticked(2));
    clickTick(2);

    QTest::mouseClick(window->postButton(), Qt::LeftButton);
    EXPECT_EQ(rows(), 4);
    // The ledger holds December's row, the 10th and the typed 12th: 100,000 − 4,000 − 5,000
    // − 3,000 against the statement's 87,000 after the 15th, which is not in the books.
    EXPECT_TRUE(window->resultText().contains(QStringLiteral("1 行を取り込みました")));
    EXPECT_TRUE(window->resultText().contains(QStringLiteral("明細 ￥87,000、帳簿 ￥88,000、差額 -￥1,000")))
        << window->resultText().toStdString();
    // Read again, the posted line is known.
    EXPECT_EQ(cell(0, ImportGridModel::Duplicate), QStringLiteral("重複（取込済）"));
    EXPECT_EQ(cell(2, ImportGridModel::Duplicate), QString());

    // The last line now: the books agree with the statement.
    QTest::mouseClick(window->postButton(), Qt::LeftButton);
    EXPECT_EQ(rows(), 5);
    EXPECT_TRUE(window->resultText().contains(QStringLiteral("残高一致"))) << window->resultText().toStdString();
    EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Error).isEmpty());
}

TEST_F(ImportWindow, ATickedLineWithoutCounterAccountRefusesThePostAndARuleFillsIt)
{
    QFile file(statement);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("日付,摘要,出金,入金\n2024/2/1,ＸＹＺ書店 本店,1200,\n2024/2/3,ＸＹＺ書店 駅前店,800,\n").toUtf8());
    file.close();
    chooseFile();
    ASSERT_EQ(window->model().rowCount(), 2);
    EXPECT_EQ(cell(0, ImportGridModel::Account), QString());

    QTest::mouseClick(window->postButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.texts(ScriptedPrompter::Message::Error).size(), 1);
    EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Error)[0].contains(QStringLiteral("2行目 2024/02/01 ＸＹＺ書店 本店")));
    EXPECT_EQ(rows(), 3);

    // The first line's account chosen, a rule made from it with the text shortened.
    ImportGridModel& model = window->model();
    model.setData(model.index(0, ImportGridModel::Category), QStringLiteral("04"), Qt::EditRole);
    model.setData(model.index(0, ImportGridModel::Account), QStringLiteral("0419"), Qt::EditRole);

    // Its use and the use's category, the category chosen in the cell's list, which offers
    // the categories of the line's use alone.
    model.setData(model.index(0, ImportGridModel::Use), QStringLiteral("02"), Qt::EditRole);
    QTableView* grid = window->grid();
    const QModelIndex useCategory = model.index(0, ImportGridModel::UseCategory);
    grid->scrollTo(useCategory);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(useCategory).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(useCategory).center());
    auto* list = grid->viewport()->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr) << "the cell opens its list";
    QStringList offered;
    for (int i = 0; i < list->count(); ++i)
        offered << list->itemData(i).toString();
    EXPECT_EQ(offered, (QStringList{QString(), QStringLiteral("0201"), QStringLiteral("0202"), QStringLiteral("0203")}));
    list->setCurrentIndex(list->findData(QStringLiteral("0202")));
    QTest::keyClick(list, Qt::Key_Return);
    // The grid takes what the list holds once the key has gone through it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(0, ImportGridModel::UseCategory) == QStringLiteral("0202 経費"); }))
        << cell(0, ImportGridModel::UseCategory).toStdString();
    // Another use takes no category of the old one with it; the account stays.
    model.setData(model.index(0, ImportGridModel::Use), QStringLiteral("01"), Qt::EditRole);
    EXPECT_EQ(cell(0, ImportGridModel::UseCategory), QString());
    EXPECT_EQ(cell(0, ImportGridModel::Account), QStringLiteral("0419 教育費"));
    model.setData(model.index(0, ImportGridModel::Use), QStringLiteral("02"), Qt::EditRole);
    model.setData(useCategory, QStringLiteral("0202"), Qt::EditRole);

    grid->setCurrentIndex(model.index(0, ImportGridModel::Memo));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TorikomiRuleDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->patternEdit->setText(QStringLiteral("ＸＹＺ書店"));
        dialog->priorityBox->setValue(7);
        dialog->accept();
    });
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("rule")), Qt::LeftButton);
    EXPECT_EQ(cell(1, ImportGridModel::Account), QStringLiteral("0419 教育費"));
    EXPECT_EQ(cell(1, ImportGridModel::Use), QStringLiteral("02 事業"));
    EXPECT_EQ(cell(1, ImportGridModel::UseCategory), QStringLiteral("0202 経費"));
    const QVector<ImportRule> rules = readRules(db());
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].pattern, QStringLiteral("XYZ書店"));
    EXPECT_EQ(rules[0].priority, 7);
    EXPECT_EQ(rules[0].counter, (CounterAccount{QStringLiteral("0419"), {}, QStringLiteral("02"), QStringLiteral("0202")}));

    QTest::mouseClick(window->postButton(), Qt::LeftButton);
    EXPECT_EQ(rows(), 5);
    EXPECT_TRUE(window->resultText().contains(QStringLiteral("2 行を取り込みました")));
    Statement posted = db().prepare(QStringLiteral("SELECT count(*) FROM shiwake WHERE Lcode = '0419' AND yoto = '02' AND kubun = '0202'"));
    ASSERT_TRUE(posted.step());
    EXPECT_EQ(posted.columnInt(0), 2) << "both lines are posted with their use";
}

TEST_F(ImportWindow, TheListOfRulesRemovesTheChosenOneAfterAsking)
{
    addRule(db(), {0, QStringLiteral("電力"), {QStringLiteral("0414"), QStringLiteral("041401")}, 0});
    addRule(db(), {0, QStringLiteral("書店"), {QStringLiteral("0419")}, 0});
    prompts.answers = {false, true};
    int listed = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TorikomiRulesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        listed = dialog->table->rowCount();
        EXPECT_EQ(dialog->table->item(0, 1)->text(), QStringLiteral("0414 水道光熱費（家計）"));
        dialog->table->selectRow(0);
        auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("remove"));
        QTest::mouseClick(remove, Qt::LeftButton);  // answered いいえ
        EXPECT_EQ(dialog->table->rowCount(), 2);
        QTest::mouseClick(remove, Qt::LeftButton);  // answered はい
        EXPECT_EQ(dialog->table->rowCount(), 1);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("close")), Qt::LeftButton);
    });
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("rules")), Qt::LeftButton);
    EXPECT_EQ(listed, 2);
    const QVector<ImportRule> rules = readRules(db());
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].pattern, QStringLiteral("書店"));
    EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Question)[1].contains(QStringLiteral("「電力」")));
}

// The journal window's 表示 menu opens the import registered at start-up; what it posted is in
// the journal's list when the import window closes.
TEST(ImportFromJournal, TheMenuOpensTheImportAndTheListShowsWhatItPosted)
{
    ScriptedPrompter prompts;
    TestDataFolder folder;
    QTemporaryDir work;
    const QString statement = QDir(work.path()).filePath(QStringLiteral("s.csv"));
    {
        QFile file(statement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("日付,摘要,出金,入金\n2024/3/1,書店,1500,\n2024/3/2,書店,700,\n").toUtf8());
    }
    addEntry(folder.path(), {.day = "2024-02-01", .lcode = "0419", .lgaku = 900, .rcode = "1112", .rgaku = 900, .memo = "書店"});
    programState().dataFolder = folder.path();
    programState().periodStart = QDate(2024, 1, 1);
    programState().periodEnd = QDate(2024, 12, 31);
    Tdm01Keiri dm{programState()};
    dm.DataModuleCreate(folder.path());
    prepareJournalQueries(dm);
    TMainInput::registerStatementImport(
        [](QWidget* owner, Tdm01Keiri& dm) -> std::unique_ptr<QDialog> { return std::make_unique<TfTorikomi>(dm, owner); });
    {
        TMainInput journal(dm);
        journal.show();
        journal.SpeedButton2Click();
        ASSERT_EQ(journal.listModel()->rowCount(), 1);
        auto* item = journal.findChild<QAction*>(QStringLiteral("StatementImport"));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        bool posted = false;
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<TfTorikomi*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            prompts.openNames.push_back(statement);
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("chooseFile")), Qt::LeftButton);
            QTest::mouseClick(window->postButton(), Qt::LeftButton);
            posted = window->resultText().contains(QStringLiteral("2 行を取り込みました"));
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("close")), Qt::LeftButton);
        });
        item->trigger();
        EXPECT_TRUE(posted);
        EXPECT_EQ(journal.listModel()->rowCount(), 3);
        journal.reject();
    }
    TMainInput::registerStatementImport({});
    releaseJournalQueries(dm);
    dm.closeAll();
    EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Error).isEmpty());
    expectNoWindowLeftOpen();
}
