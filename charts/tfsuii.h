#pragma once

#include "charts/trendseries.h"

#include <QDate>
#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

class QChartView;

namespace tolva {

class Database;
class HorizontalUpDown;
class Tdm01Keiri;

// "推移とグラフ": the monthly income and expenses, where the money goes, and the balances of
// chosen balance-sheet accounts, each drawn from one routine of charts/trendseries.h. Reads
// the journal and the masters; writes nothing to the books.
class TfSuii : public QDialog {
    Q_OBJECT
public:
    // The ledger an expense bar opens: its account over the period the chart shows.
    struct LedgerChoice {
        QString category;
        QString account;
        QDate from;
        QDate to;
        bool operator==(const LedgerChoice&) const = default;
    };
    using LedgerOpener = std::function<void(QWidget* owner, Tdm01Keiri& dm, const LedgerChoice& choice)>;
    // The ledger window lives in another folder: the program registers how to open it. Until
    // one is registered a click on a bar does nothing.
    static void registerLedger(LedgerOpener opener);

    enum class PeriodMode { FiscalYear, RecentMonths };
    enum Tab { TrendTab = 0, ExpensesTab = 1, BalancesTab = 2 };

    explicit TfSuii(Tdm01Keiri& dm, QWidget* parent = nullptr);
    ~TfSuii() override;

    // The day the recent months end with (today unless a test says otherwise).
    void setToday(const QDate& today) { today_ = today; }

    void FormShow();
    // Reads the series of the chosen period and kind and draws the three charts.
    void refresh();
    // The expense bar of `row` of the breakdown (0 the largest) clicked: its ledger.
    void openLedgerOf(int row);
    void SavePngClick();   // "画像保存"
    void PrintClick();     // "印刷"
    void HelpClick();      // "ｻﾎﾟｰﾄｻｲﾄ"

    [[nodiscard]] charts::DayRange period() const;
    // The range of the breakdown: the period, or the month chosen in its list.
    [[nodiscard]] charts::DayRange breakdownRange() const;
    [[nodiscard]] charts::TrendKind kind() const;
    [[nodiscard]] QStringList chosenAccounts() const;

    [[nodiscard]] const charts::IncomeExpenseTrend& trend() const { return trend_; }
    [[nodiscard]] const charts::ExpenseBreakdown& breakdown() const { return breakdown_; }
    [[nodiscard]] const charts::BalanceTrend& balances() const { return balances_; }
    // The expense accounts drawn as bars, the largest first (the rest is one bar "その他").
    [[nodiscard]] int breakdownBars() const { return breakdownBars_; }

    [[nodiscard]] QTabWidget* tabs() const { return tabs_; }
    [[nodiscard]] QRadioButton* yearModeButton() const { return yearMode_; }
    [[nodiscard]] QRadioButton* recentModeButton() const { return recentMode_; }
    [[nodiscard]] HorizontalUpDown* yearUpDown() const { return yearUpDown_; }
    [[nodiscard]] QLabel* yearLabel() const { return yearLabel_; }
    [[nodiscard]] QComboBox* recentMonthsList() const { return recentMonths_; }
    [[nodiscard]] QComboBox* kindList() const { return kind_; }
    [[nodiscard]] QComboBox* breakdownMonthList() const { return breakdownMonth_; }
    [[nodiscard]] QListWidget* accountList() const { return accounts_; }
    [[nodiscard]] QChartView* trendView() const { return trendView_; }
    [[nodiscard]] QChartView* expensesView() const { return expensesView_; }
    [[nodiscard]] QChartView* balancesView() const { return balancesView_; }
    [[nodiscard]] QChartView* currentView() const;
    [[nodiscard]] QAction* helpAction() const { return helpAction_; }

    // The words under each chart: the period and the totals it shows.
    [[nodiscard]] QString periodText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void fillAccountList();
    void fillBreakdownMonths();
    void drawTrend();
    void drawExpenses();
    void drawBalances();
    void refreshExpenses();
    void refreshBalances();
    [[nodiscard]] QString fileNamePart() const;
    [[nodiscard]] QString tabTitle() const;
    Database& db() const;

    Tdm01Keiri& dm_;
    QDate today_;
    int closingMonth_ = 12;
    bool filling_ = false;
    QRadioButton* yearMode_ = nullptr;
    QRadioButton* recentMode_ = nullptr;
    HorizontalUpDown* yearUpDown_ = nullptr;
    QLabel* yearLabel_ = nullptr;
    QComboBox* recentMonths_ = nullptr;
    QComboBox* kind_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QComboBox* breakdownMonth_ = nullptr;
    QListWidget* accounts_ = nullptr;
    QChartView* trendView_ = nullptr;
    QChartView* expensesView_ = nullptr;
    QChartView* balancesView_ = nullptr;
    QLabel* trendNote_ = nullptr;
    QLabel* expensesNote_ = nullptr;
    QLabel* balancesNote_ = nullptr;
    QAction* helpAction_ = nullptr;

    charts::IncomeExpenseTrend trend_;
    charts::ExpenseBreakdown breakdown_;
    charts::BalanceTrend balances_;
    int breakdownBars_ = 0;
};

} // namespace tolva
