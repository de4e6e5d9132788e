#include "app/tmenu.h"
#include "app/windows.h"
#include "charts/tfsuii.h"
#include "db/database.h"
#include "db/programstate.h"
#include "db/tdm01keiri.h"
#include "ledger/tfm04motocho.h"
#include "tests/charts/chartsfixture.h"
#include "tests/cli/clirun.h"
#include "tests/support/helpshown.h"
#include "tests/support/scriptedprompter.h"
#include "tests/support/testdata.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tolva;
using tolva::testing::ScriptedPrompter;
using tolva::testing::TestDataFolder;

namespace {

class TrendWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        tolva::testing::addSmallYear(folder.path());
        programState().dataFolder = folder.path();
        programState().periodStart = QDate(2024, 4, 1);
        programState().periodEnd = QDate(2025, 3, 31);
        dm.DataModuleCreate(folder.path());
        TfSuii::registerLedger([this](QWidget*, Tdm01Keiri&, const TfSuii::LedgerChoice& choice) { opened.push_back(choice); });
        window = std::make_unique<TfSuii>(dm);
        window->setToday(QDate(2025, 4, 20));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        TfSuii::registerLedger({});
        dm.closeAll();
        tolva::testing::expectNoWindowLeftOpen();
    }

    static QStringList categories(QChartView* view, Qt::Alignment side)
    {
        for (QAbstractAxis* axis : view->chart()->axes(Qt::Horizontal | Qt::Vertical)) {
            if (auto* c = qobject_cast<QBarCategoryAxis*>(axis); c && (axis->alignment() & side))
                return c->categories();
        }
        return {};
    }

    TestDataFolder folder;
    Tdm01Keiri dm{programState()};
    ScriptedPrompter prompts;
    std::vector<TfSuii::LedgerChoice> opened;
    std::unique_ptr<TfSuii> window;
};

} // namespace

TEST_F(TrendWindow, TheThreeTabsDrawTheSeriesOfTheChosenYear)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("推移とグラフ"));
    EXPECT_EQ(window->tabs()->count(), 3);
    EXPECT_EQ(window->yearLabel()->text(), QStringLiteral("2024年度（04～03月）"));

    // The trend: twelve months from April, bars of income and expenses and the result's line.
    QChart* trend = window->trendView()->chart();
    ASSERT_EQ(trend->series().size(), 2);
    auto* bars = qobject_cast<QBarSeries*>(trend->series()[0]);
    auto* line = qobject_cast<QLineSeries*>(trend->series()[1]);
    ASSERT_TRUE(bars && line);
    ASSERT_EQ(bars->barSets().size(), 2);
    EXPECT_EQ(bars->barSets()[0]->count(), 12);
    EXPECT_EQ(line->count(), 12);
    const QStringList months = categories(window->trendView(), Qt::AlignBottom);
    EXPECT_EQ(months.first(), QStringLiteral("4月"));
    EXPECT_EQ(months.last(), QStringLiteral("3月"));
    // 380,000 yen of April's income plotted in yen (the largest amount is below a million).
    EXPECT_DOUBLE_EQ(bars->barSets()[0]->at(0), 380000.0);
    EXPECT_DOUBLE_EQ(line->at(1).y(), -119000.0);

    // Where it goes: the largest expense on top, with its amount and share.
    QChart* expenses = window->expensesView()->chart();
    ASSERT_EQ(expenses->series().size(), 1);
    ASSERT_TRUE(qobject_cast<QHorizontalBarSeries*>(expenses->series()[0]));
    const QStringList names = categories(window->expensesView(), Qt::AlignLeft);
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(names.last(), QStringLiteral("住居費  95,000円 (51.9%)"));
    EXPECT_EQ(window->breakdown().total, Money::fromYen(95000 + 58000 + 12000 + 12000 + 6000 + 0));

    // Balances: the four accounts chosen first, one line each over the twelve months.
    EXPECT_EQ(window->chosenAccounts(), (QStringList{"1111", "1112", "1313", "1412"}));
    EXPECT_EQ(window->balancesView()->chart()->series().size(), 4);
    auto* bank = qobject_cast<QLineSeries*>(window->balancesView()->chart()->series()[1]);
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->name(), QStringLiteral("1112 普通預金"));
    EXPECT_DOUBLE_EQ(bank->at(0).y(), 880000.0);

    // A housing loan of 25 million yen brings the axis to 万円.
    tolva::testing::addEntries(folder.path(), {{.day = "2024-04-01", .lcode = "2111", .lgaku = 25000000, .rcode = "1412",
                                                .rgaku = 25000000, .syori = 21}});
    window->refresh();
    bank = qobject_cast<QLineSeries*>(window->balancesView()->chart()->series()[1]);
    ASSERT_TRUE(bank);
    EXPECT_DOUBLE_EQ(bank->at(0).y(), 88.0) << "880,000 yen on an axis of 万円";
    const auto axes = window->balancesView()->chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(axes[0]->titleText(), QStringLiteral("金額（万円）"));

    // Household only, the last 24 months, and one account unchecked.
    window->kindList()->setCurrentIndex(window->kindList()->findText(QStringLiteral("家計")));
    EXPECT_EQ(window->trend().kind, charts::TrendKind::Household);
    window->recentMonthsList()->setCurrentIndex(1);
    EXPECT_TRUE(window->recentModeButton()->isChecked());
    EXPECT_EQ(window->trend().months.size(), 24u);
    EXPECT_EQ(window->trend().months.back().month.start, QDate(2025, 4, 1));
    EXPECT_EQ(categories(window->trendView(), Qt::AlignBottom).first(), QStringLiteral("2023/05"));
    window->accountList()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(window->balancesView()->chart()->series().size(), 3);
}

TEST_F(TrendWindow, AClickOnAnExpenseBarAsksForThatAccountsLedgerOfThePeriod)
{
    window->tabs()->setCurrentIndex(TfSuii::ExpensesTab);
    QChartView* view = window->expensesView();
    QTRY_VERIFY(view->isVisible());
    QChart* chart = view->chart();
    auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series()[0]);
    ASSERT_TRUE(series);
    // The bars run from the bottom up, so the top bar is the largest.
    const int top = series->barSets()[0]->count() - 1;
    const QPointF middle(series->barSets()[0]->at(top) / 2, top);
    const QPoint at = view->mapFromScene(chart->mapToScene(chart->mapToPosition(middle, series)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (TfSuii::LedgerChoice{"04", "0413", QDate(2024, 4, 1), QDate(2025, 3, 31)}));

    // A month chosen for the breakdown is the ledger's period.
    window->breakdownMonthList()->setCurrentIndex(window->breakdownMonthList()->findData(QDate(2024, 5, 1)));
    window->openLedgerOf(2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], (TfSuii::LedgerChoice{"03", "0316", QDate(2024, 5, 1), QDate(2024, 5, 31)}));
}

// What the program registers opens the ledger window on that account and period.
TEST_F(TrendWindow, TheLedgerWindowOpensOnTheChosenAccount)
{
    Tfm04Motocho ledger(dm);
    ledger.chooseAccount(QStringLiteral("04"), QStringLiteral("0411"), QDate(2024, 4, 1), QDate(2024, 5, 31));
    ledger.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ledger));
    EXPECT_TRUE(ledger.accountCheck()->isChecked());
    EXPECT_EQ(ledger.accountList()->currentText().left(4), QStringLiteral("0411"));
    EXPECT_EQ(ledger.gridModel().ledger().lines.size(), 2);
    EXPECT_EQ(ledger.gridModel().ledger().totals.balance, Money::fromYen(60000));
    EXPECT_EQ(ledger.startPicker()->date(), QDate(2024, 4, 1));
    ledger.close();
}

TEST_F(TrendWindow, TheChartIsSavedAsPngAndPrinted)
{
    QTemporaryDir out;
    const QString png = out.filePath(QStringLiteral("chart.png"));
    prompts.fileNames.push_back(png);
    QPushButton* save = window->findChild<QPushButton*>(QStringLiteral("SavePng"));
    ASSERT_TRUE(save);
    save->click();
    EXPECT_TRUE(prompts.proposedPaths.last().endsWith(QStringLiteral("月別の収支_2024.png"))) << prompts.proposedPaths.last().toStdString();
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));
    EXPECT_TRUE(prompts.messages.empty());

    prompts.reportPdfPath = out.filePath(QStringLiteral("chart.pdf"));
    window->tabs()->setCurrentIndex(TfSuii::BalancesTab);
    window->findChild<QPushButton*>(QStringLiteral("Print"))->click();
    EXPECT_EQ(prompts.previewedReports, QStringList{QStringLiteral("推移とグラフ")});
    EXPECT_EQ(prompts.pagesRendered, 1);
    EXPECT_GT(QFileInfo(prompts.reportPdfPath).size(), 1000);

    // Never onto the books' own files: refused with a message, the books left whole.
    const QFileInfo books(folder.file(QStringLiteral("tolva.sqlite")));
    const qint64 size = books.size();
    prompts.fileNames.push_back(books.filePath());
    save->click();
    ASSERT_EQ(prompts.texts(ScriptedPrompter::Message::Error).size(), 1u);
    EXPECT_TRUE(prompts.texts(ScriptedPrompter::Message::Error)[0].contains(QStringLiteral("tolva.sqlite")));
    EXPECT_EQ(QFileInfo(books.filePath()).size(), size);
}

TEST_F(TrendWindow, HelpShowsTheWindowsOwnPage)
{
    window->helpAction()->trigger();
    EXPECT_TRUE(prompts.messages.empty());
    const QString page = tolva::testing::shownHelpPage(window.get());
    EXPECT_TRUE(page.endsWith(QStringLiteral("help/TfSuii.html"))) << page.toStdString();
    EXPECT_TRUE(QFile::exists(page));
}

// The main window's button opens the charts, and what the program registers for a bar opens
// the ledger window on the largest expense of the year.
TEST_F(TrendWindow, TheMainWindowOpensTheChartsAndABarItsLedger)
{
    window.reset();
    tolva::testing::setOwner(folder.path(), 2024, 3);
    registerWindows();
    TMenu menu(folder.path());
    menu.setDataModule(dm);
    menu.show();
    QPushButton* button = menu.button(TMenu::Window::Trend);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("推移とグラフ"));

    QString caption, ledgerAccount, ledgerStatus;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* charts = qobject_cast<TfSuii*>(w);
            if (!charts || !charts->isVisible())
                continue;
            caption = charts->windowTitle();
            QTimer::singleShot(0, [&] {
                for (QWidget* l : QApplication::topLevelWidgets()) {
                    if (auto* ledger = qobject_cast<Tfm04Motocho*>(l); ledger && ledger->isVisible()) {
                        ledgerAccount = ledger->accountList()->currentText();
                        ledgerStatus = ledger->statusText();
                        ledger->close();
                    }
                }
            });
            charts->openLedgerOf(0);
            charts->close();
        }
    });
    button->click();
    EXPECT_EQ(caption, QStringLiteral("推移とグラフ"));
    EXPECT_EQ(ledgerAccount, QStringLiteral("0413 住居費"));
    EXPECT_TRUE(ledgerStatus.contains(QStringLiteral("残高 : ￥95,000"))) << ledgerStatus.toStdString();
    EXPECT_TRUE(prompts.messages.empty());
    menu.close();
}
