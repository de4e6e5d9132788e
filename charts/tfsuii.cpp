#include "charts/tfsuii.h"

#include "db/database.h"
#include "db/fiscalperiod.h"
#include "db/outputfile.h"
#include "db/tdm01keiri.h"
#include "db/textformat.h"
#include "ui/actionguard.h"
#include "ui/help.h"
#include "ui/prompter.h"
#include "ui/updown.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace tolva {

namespace {

TfSuii::LedgerOpener& ledgerOpener()
{
    static TfSuii::LedgerOpener opener;
    return opener;
}

// The expense accounts drawn one by one; the rest share the last bar.
constexpr int kMostExpenseBars = 12;

// How the value axis writes amounts: in yen, or in units of 万円 once the largest amount
// reaches a million yen, so that the labels stay short. The chart's numbers are for drawing
// only; every figure a user reads in a label comes from the exact amount.
struct AxisScale {
    qint64 yenPerUnit = 1;
    QString title;
};

AxisScale axisScaleFor(Money largest)
{
    const qint64 yen = std::abs(largest.roundedToYen());
    if (yen >= 1'000'000)
        return {10'000, QStringLiteral("金額（万円）")};
    return {1, QStringLiteral("金額（円）")};
}

double plotted(Money amount, const AxisScale& scale)
{
    return double(amount.units()) / double(Money::kUnitsPerYen) / double(scale.yenPerUnit);
}

// "1,234円"
QString yenText(Money amount)
{
    return textformat::gridAmount(amount) + QStringLiteral("円");
}

QString monthLabel(const charts::MonthSpan& month, bool withYear)
{
    return withYear ? QStringLiteral("%1/%2").arg(month.start.year()).arg(month.start.month(), 2, 10, QLatin1Char('0'))
                    : QStringLiteral("%1月").arg(month.start.month());
}

// Month labels: the month alone within one year's span, with the year when the span is longer
// than a year, so that two Aprils can be told apart; those stand upright, or 24 and 36 of
// them would not fit side by side.
QStringList monthLabels(const std::vector<charts::MonthSpan>& months)
{
    const bool withYear = months.size() > 12;
    QStringList labels;
    for (const charts::MonthSpan& month : months)
        labels << monthLabel(month, withYear);
    return labels;
}

QBarCategoryAxis* monthAxis(const std::vector<charts::MonthSpan>& months, const QFont& font)
{
    auto* axis = new QBarCategoryAxis;
    axis->append(monthLabels(months));
    axis->setLabelsFont(font);
    if (months.size() > 12)
        axis->setLabelsAngle(-90);
    return axis;
}

QValueAxis* valueAxis(const AxisScale& scale, double low, double high, const QFont& font)
{
    auto* axis = new QValueAxis;
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    // Whole numbers only on the axis: a span of a few units (an empty period) would repeat them.
    if (high - low < 10)
        high = low + 10;
    axis->setRange(low, high);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setTitleText(scale.title);
    axis->setLabelsFont(font);
    QFont title = font;
    title.setPointSizeF(font.pointSizeF() * 0.9);
    axis->setTitleFont(title);
    return axis;
}

QChart* newChart(const QFont& font)
{
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    // The axis numbers with the separators of the Japanese locale ("1,500").
    chart->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    chart->setLocalizeNumbers(true);
    chart->legend()->setFont(font);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QFont title = font;
    title.setPointSizeF(font.pointSizeF() * 1.2);
    title.setBold(true);
    chart->setTitleFont(title);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

// The chart of a tab as one printed page: the title line, then the chart drawn at the
// page's own resolution (the scene is vectors, not a screen shot).
class ChartPage final : public ReportPages {
public:
    ChartPage(QChartView& view, QString heading) : view_(view), heading_(std::move(heading)) {}
    int pageCount() const override { return 1; }
    QPageLayout pageLayout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    }
    void drawPage(QPainter& painter, int) const override
    {
        const QRect area = pageLayout().paintRectPixels(painter.device()->logicalDpiX());
        const QRect page(0, 0, area.width(), area.height());
        QFont font = QApplication::font();
        font.setPointSizeF(11);
        painter.setFont(font);
        const int line = painter.fontMetrics().height() * 2;
        painter.drawText(QRect(0, 0, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, heading_);
        const QRect target(0, line, page.width(), page.height() - line);
        view_.scene()->render(&painter, target, view_.sceneRect(), Qt::KeepAspectRatio);
    }

private:
    QChartView& view_;
    QString heading_;
};

} // namespace

void TfSuii::registerLedger(LedgerOpener opener)
{
    ledgerOpener() = std::move(opener);
}

TfSuii::TfSuii(Tdm01Keiri& dm, QWidget* parent) : QDialog(parent), dm_(dm), today_(QDate::currentDate())
{
    buildUi();
}

TfSuii::~TfSuii() = default;

Database& TfSuii::db() const
{
    return *dm_.t06temp1.database();
}

void TfSuii::buildUi()
{
    setObjectName(QStringLiteral("fSuii"));
    setWindowTitle(QStringLiteral("推移とグラフ"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 8);

    auto* menuBar = new QMenuBar(this);
    QMenu* output = menuBar->addMenu(QStringLiteral("出力"));
    QAction* png = output->addAction(QStringLiteral("画像保存（PNG）"));
    connect(png, &QAction::triggered, this, [this] { guarded(this, [&] { SavePngClick(); }); });
    QAction* print = output->addAction(QStringLiteral("印刷"));
    connect(print, &QAction::triggered, this, [this] { guarded(this, [&] { PrintClick(); }); });
    QMenu* helpMenu = menuBar->addMenu(QStringLiteral("ﾍﾙﾌﾟ"));
    helpAction_ = helpMenu->addAction(QStringLiteral("ｻﾎﾟｰﾄｻｲﾄ"));
    connect(helpAction_, &QAction::triggered, this, [this] { guarded(this, [&] { HelpClick(); }); });
    outer->setMenuBar(menuBar);

    // The period and what it counts.
    auto* choices = new QHBoxLayout;
    yearMode_ = new QRadioButton(QStringLiteral("年度"), this);
    yearMode_->setChecked(true);
    yearLabel_ = new QLabel(this);
    yearLabel_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("2026年度（04～03月）")));
    yearUpDown_ = new HorizontalUpDown(this);
    yearUpDown_->setRange(kFirstFiscalYear, kLastFiscalYear);
    recentMode_ = new QRadioButton(QStringLiteral("直近"), this);
    recentMonths_ = new QComboBox(this);
    for (int months : {12, 24, 36})
        recentMonths_->addItem(QStringLiteral("%1か月").arg(months), months);
    kind_ = new QComboBox(this);
    for (charts::TrendKind k : {charts::TrendKind::Household, charts::TrendKind::Business, charts::TrendKind::Both})
        kind_->addItem(charts::trendKindName(k), int(k));
    kind_->setCurrentIndex(kind_->findData(int(charts::TrendKind::Both)));
    auto* modes = new QButtonGroup(this);
    modes->addButton(yearMode_);
    modes->addButton(recentMode_);
    choices->addWidget(yearMode_);
    choices->addWidget(yearUpDown_);
    choices->addWidget(yearLabel_);
    choices->addSpacing(12);
    choices->addWidget(recentMode_);
    choices->addWidget(recentMonths_);
    choices->addSpacing(24);
    choices->addWidget(new QLabel(QStringLiteral("対象:"), this));
    choices->addWidget(kind_);
    choices->addStretch(1);
    outer->addLayout(choices);

    auto refreshOnChange = [this] {
        if (!filling_)
            guarded(this, [&] { refresh(); });
    };
    connect(modes, &QButtonGroup::buttonClicked, this, refreshOnChange);
    connect(yearUpDown_, &HorizontalUpDown::valueChanged, this, [this, refreshOnChange] {
        if (!filling_)
            yearMode_->setChecked(true);
        refreshOnChange();
    });
    connect(recentMonths_, &QComboBox::currentIndexChanged, this, [this, refreshOnChange] {
        if (!filling_)
            recentMode_->setChecked(true);
        refreshOnChange();
    });
    connect(kind_, &QComboBox::currentIndexChanged, this, refreshOnChange);

    auto makeView = [this] {
        auto* view = new QChartView(this);
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(400, 300);
        return view;
    };
    auto makeNote = [this] {
        auto* note = new QLabel(this);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        return note;
    };

    tabs_ = new QTabWidget(this);
    {
        auto* page = new QWidget(tabs_);
        auto* layout = new QVBoxLayout(page);
        trendView_ = makeView();
        trendNote_ = makeNote();
        layout->addWidget(trendView_, 1);
        layout->addWidget(trendNote_);
        tabs_->addTab(page, QStringLiteral("月別の収支"));
    }
    {
        auto* page = new QWidget(tabs_);
        auto* layout = new QVBoxLayout(page);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("期間:"), page));
        breakdownMonth_ = new QComboBox(page);
        breakdownMonth_->setMinimumContentsLength(12);
        row->addWidget(breakdownMonth_);
        row->addWidget(new QLabel(QStringLiteral("棒をクリックすると、その科目の元帳を開きます。"), page));
        row->addStretch(1);
        layout->addLayout(row);
        expensesView_ = makeView();
        expensesNote_ = makeNote();
        layout->addWidget(expensesView_, 1);
        layout->addWidget(expensesNote_);
        tabs_->addTab(page, QStringLiteral("支出の内訳"));
        connect(breakdownMonth_, &QComboBox::currentIndexChanged, this, [this] {
            if (!filling_)
                guarded(this, [&] { refreshExpenses(); });
        });
    }
    {
        auto* page = new QWidget(tabs_);
        auto* layout = new QHBoxLayout(page);
        auto* side = new QVBoxLayout;
        side->addWidget(new QLabel(QStringLiteral("科目:"), page));
        accounts_ = new QListWidget(page);
        accounts_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("1412 クレジットカード")) + 48);
        side->addWidget(accounts_, 1);
        layout->addLayout(side);
        auto* right = new QVBoxLayout;
        balancesView_ = makeView();
        balancesNote_ = makeNote();
        right->addWidget(balancesView_, 1);
        right->addWidget(balancesNote_);
        layout->addLayout(right, 1);
        tabs_->addTab(page, QStringLiteral("残高の推移"));
        connect(accounts_, &QListWidget::itemChanged, this, [this] {
            if (!filling_)
                guarded(this, [&] { refreshBalances(); });
        });
    }
    outer->addWidget(tabs_, 1);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const QString& text, const char* name, void (TfSuii::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("画像保存"), "SavePng", &TfSuii::SavePngClick);
    button(QStringLiteral("印刷"), "Print", &TfSuii::PrintClick);
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    outer->addLayout(buttons);

    resize(900, 640);
}

void TfSuii::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded(this, [&] { FormShow(); });
}

void TfSuii::FormShow()
{
    const ProgramState& state = dm_.state();
    closingMonth_ = state.periodEnd.isValid() ? state.periodEnd.month() : 12;
    {
        filling_ = true;
        auto done = qScopeGuard([this] { filling_ = false; });
        yearUpDown_->setValue(state.periodStart.isValid() ? state.periodStart.year() : today_.year());
        fillAccountList();
    }
    refresh();
}

void TfSuii::fillAccountList()
{
    const std::vector<charts::ChartAccount> accounts = charts::balanceSheetAccounts(db());
    const QStringList chosen = charts::defaultBalanceAccounts(accounts);
    accounts_->clear();
    for (const charts::ChartAccount& account : accounts) {
        auto* item = new QListWidgetItem(account.code + u' ' + account.name, accounts_);
        item->setData(Qt::UserRole, account.code);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(chosen.contains(account.code) ? Qt::Checked : Qt::Unchecked);
    }
}

charts::DayRange TfSuii::period() const
{
    if (recentMode_->isChecked())
        return charts::lastMonths(today_, recentMonths_->currentData().toInt());
    const FiscalPeriod fiscal = periodForFiscalYear(yearUpDown_->value(), closingMonth_);
    return {fiscal.start, fiscal.end};
}

charts::DayRange TfSuii::breakdownRange() const
{
    const QDate month = breakdownMonth_->currentData().toDate();
    if (month.isValid())
        return {month, QDate(month.year(), month.month(), month.daysInMonth())};
    return period();
}

charts::TrendKind TfSuii::kind() const
{
    return charts::TrendKind(kind_->currentData().toInt());
}

QStringList TfSuii::chosenAccounts() const
{
    QStringList codes;
    for (int i = 0; i < accounts_->count(); ++i) {
        if (accounts_->item(i)->checkState() == Qt::Checked)
            codes << accounts_->item(i)->data(Qt::UserRole).toString();
    }
    return codes;
}

QChartView* TfSuii::currentView() const
{
    switch (tabs_->currentIndex()) {
    case ExpensesTab: return expensesView_;
    case BalancesTab: return balancesView_;
    default: return trendView_;
    }
}

QString TfSuii::periodText() const
{
    const charts::DayRange range = period();
    return textformat::period(range.from, range.to);
}

void TfSuii::fillBreakdownMonths()
{
    const QDate kept = breakdownMonth_->currentData().toDate();
    breakdownMonth_->clear();
    breakdownMonth_->addItem(QStringLiteral("期間全体"), QDate());
    for (const charts::MonthSpan& month : charts::monthsOf(period().from, period().to))
        breakdownMonth_->addItem(QStringLiteral("%1年%2月").arg(month.start.year()).arg(month.start.month()), month.start);
    const int index = kept.isValid() ? breakdownMonth_->findData(kept) : -1;
    breakdownMonth_->setCurrentIndex(std::max(index, 0));
}

void TfSuii::refresh()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const charts::DayRange range = period();
    yearLabel_->setText(QStringLiteral("%1年度（%2～%3月）")
                            .arg(yearUpDown_->value())
                            .arg(closingMonth_ % 12 + 1, 2, 10, QLatin1Char('0'))
                            .arg(closingMonth_, 2, 10, QLatin1Char('0')));
    {
        filling_ = true;
        auto done = qScopeGuard([this] { filling_ = false; });
        fillBreakdownMonths();
    }
    trend_ = charts::incomeExpenseTrend(db(), range.from, range.to, kind());
    drawTrend();
    refreshExpenses();
    refreshBalances();
}

void TfSuii::refreshExpenses()
{
    const charts::DayRange range = breakdownRange();
    breakdown_ = charts::expenseBreakdown(db(), range.from, range.to, kind());
    drawExpenses();
}

void TfSuii::refreshBalances()
{
    const charts::DayRange range = period();
    balances_ = charts::balanceTrend(db(), range.from, range.to, chosenAccounts(), closingMonth_);
    drawBalances();
}

void TfSuii::drawTrend()
{
    const QFont font = QApplication::font();
    QChart* chart = newChart(font);
    chart->setTitle(QStringLiteral("月別の収入・支出（%1）").arg(charts::trendKindName(trend_.kind)));

    Money largest;
    for (const charts::MonthFigures& m : trend_.months) {
        for (Money amount : {m.income, m.expenses, m.result()})
            largest = std::max(largest, amount.isNegative() ? -amount : amount);
    }
    const AxisScale scale = axisScaleFor(largest);

    auto* income = new QBarSet(QStringLiteral("収入"));
    auto* expenses = new QBarSet(QStringLiteral("支出"));
    income->setColor(QColor(0x4c, 0x9a, 0xd6));
    expenses->setColor(QColor(0xe0, 0x7b, 0x53));
    auto* result = new QLineSeries;
    result->setName(QStringLiteral("収支"));
    result->setColor(QColor(0x2e, 0x7d, 0x32));
    result->setPointsVisible(true);
    QPen pen = result->pen();
    pen.setWidth(3);
    result->setPen(pen);
    double low = 0, high = 0;
    for (size_t i = 0; i < trend_.months.size(); ++i) {
        const charts::MonthFigures& m = trend_.months[i];
        *income << plotted(m.income, scale);
        *expenses << plotted(m.expenses, scale);
        result->append(double(i), plotted(m.result(), scale));
        for (Money amount : {m.income, m.expenses, m.result()}) {
            low = std::min(low, plotted(amount, scale));
            high = std::max(high, plotted(amount, scale));
        }
    }
    const std::vector<charts::MonthFigures> months = trend_.months;
    auto tip = [this, months](const QString& what, int index, bool shown, auto figure) {
        if (!shown || index < 0 || size_t(index) >= months.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(),
                           QStringLiteral("%1 %2: %3").arg(monthLabel(months[size_t(index)].month, true), what,
                                                           yenText(figure(months[size_t(index)]))),
                           this);
    };
    connect(income, &QBarSet::hovered, this, [tip](bool shown, int index) {
        tip(QStringLiteral("収入"), index, shown, [](const charts::MonthFigures& m) { return m.income; });
    });
    connect(expenses, &QBarSet::hovered, this, [tip](bool shown, int index) {
        tip(QStringLiteral("支出"), index, shown, [](const charts::MonthFigures& m) { return m.expenses; });
    });

    auto* bars = new QBarSeries;
    bars->append(income);
    bars->append(expenses);
    chart->addSeries(bars);
    chart->addSeries(result);

    std::vector<charts::MonthSpan> spans;
    for (const charts::MonthFigures& m : trend_.months)
        spans.push_back(m.month);
    QBarCategoryAxis* months_ = monthAxis(spans, font);
    chart->addAxis(months_, Qt::AlignBottom);
    bars->attachAxis(months_);
    result->attachAxis(months_);
    QValueAxis* amounts = valueAxis(scale, low, high, font);
    chart->addAxis(amounts, Qt::AlignLeft);
    bars->attachAxis(amounts);
    result->attachAxis(amounts);

    QChart* old = trendView_->chart();
    trendView_->setChart(chart);
    delete old;

    trendNote_->setText(QStringLiteral("%1　収入 %2　支出 %3　収支 %4")
                            .arg(periodText(), yenText(trend_.totalIncome), yenText(trend_.totalExpenses),
                                 yenText(trend_.totalIncome - trend_.totalExpenses)));
}

void TfSuii::drawExpenses()
{
    const QFont font = QApplication::font();
    QChart* chart = newChart(font);
    chart->setTitle(QStringLiteral("支出の内訳（%1）").arg(charts::trendKindName(breakdown_.kind)));
    chart->legend()->hide();

    const std::vector<charts::ExpenseShare>& accounts = breakdown_.accounts;
    breakdownBars_ = int(std::min<size_t>(accounts.size(), kMostExpenseBars));
    Money rest;
    int restCount = 0;
    for (size_t i = size_t(breakdownBars_); i < accounts.size(); ++i) {
        rest += accounts[i].amount;
        ++restCount;
    }
    const Money largest = accounts.empty() ? Money() : accounts.front().amount;
    const AxisScale scale = axisScaleFor(largest);

    // Horizontal bars run from the bottom up: the largest is appended last, to stand on top.
    auto* set = new QBarSet(QStringLiteral("支出"));
    set->setColor(QColor(0xe0, 0x7b, 0x53));
    QStringList labels;
    if (restCount > 0) {
        labels << QStringLiteral("その他 %1科目  %2 (%3)")
                      .arg(restCount)
                      .arg(yenText(rest), charts::shareText(charts::perMilleOf(rest, breakdown_.total)));
        *set << plotted(rest, scale);
    }
    for (int i = breakdownBars_ - 1; i >= 0; --i) {
        const charts::ExpenseShare& share = accounts[size_t(i)];
        labels << QStringLiteral("%1  %2 (%3)").arg(share.account.name, yenText(share.amount), charts::shareText(share.perMille));
        *set << plotted(share.amount, scale);
    }
    const int offset = restCount > 0 ? 1 : 0;
    const int bars = breakdownBars_;
    connect(set, &QBarSet::clicked, this, [this, offset, bars](int index) {
        // Bars from the bottom: the rest, then the smallest drawn account up to the largest.
        const int row = bars - 1 - (index - offset);
        if (index >= offset && row >= 0)
            guarded(this, [&] { openLedgerOf(row); });
    });
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);

    auto* names = new QBarCategoryAxis;
    names->append(labels);
    names->setLabelsFont(font);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    QValueAxis* amounts = valueAxis(scale, 0, plotted(largest, scale), font);
    chart->addAxis(amounts, Qt::AlignBottom);
    series->attachAxis(amounts);

    QChart* old = expensesView_->chart();
    expensesView_->setChart(chart);
    delete old;

    expensesNote_->setText(accounts.empty()
                               ? QStringLiteral("%1　この期間の支出はありません。").arg(textformat::period(breakdown_.from, breakdown_.to))
                               : QStringLiteral("%1　支出合計 %2（%3科目）")
                                     .arg(textformat::period(breakdown_.from, breakdown_.to), yenText(breakdown_.total))
                                     .arg(accounts.size()));
}

void TfSuii::drawBalances()
{
    const QFont font = QApplication::font();
    QChart* chart = newChart(font);
    chart->setTitle(QStringLiteral("月末残高の推移"));

    Money largest;
    for (const charts::BalanceSeries& series : balances_.accounts) {
        for (Money amount : series.balances)
            largest = std::max(largest, amount.isNegative() ? -amount : amount);
    }
    const AxisScale scale = axisScaleFor(largest);

    QBarCategoryAxis* months = monthAxis(balances_.months, font);
    chart->addAxis(months, Qt::AlignBottom);
    double low = 0, high = 0;
    // A pen of its own replaces the theme's colour, so each line is given one.
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                     QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
    size_t colour = 0;
    for (const charts::BalanceSeries& account : balances_.accounts) {
        auto* line = new QLineSeries;
        line->setName(account.account.code + u' ' + account.account.name);
        line->setPointsVisible(true);
        QPen pen(colours[colour++ % std::size(colours)]);
        pen.setWidth(2);
        line->setPen(pen);
        for (size_t i = 0; i < account.balances.size(); ++i) {
            const double y = plotted(account.balances[i], scale);
            line->append(double(i), y);
            low = std::min(low, y);
            high = std::max(high, y);
        }
        const charts::BalanceSeries copy = account;
        const std::vector<charts::MonthSpan> spans = balances_.months;
        connect(line, &QLineSeries::hovered, this, [this, copy, spans](const QPointF& point, bool shown) {
            const int i = int(std::lround(point.x()));
            if (!shown || i < 0 || size_t(i) >= copy.balances.size()) {
                QToolTip::hideText();
                return;
            }
            QToolTip::showText(QCursor::pos(),
                               QStringLiteral("%1 %2: %3").arg(copy.account.name, textformat::shortDate(spans[size_t(i)].end),
                                                               yenText(copy.balances[size_t(i)])),
                               this);
        });
        chart->addSeries(line);
        line->attachAxis(months);
    }
    QValueAxis* amounts = valueAxis(scale, low, high, font);
    chart->addAxis(amounts, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series())
        series->attachAxis(amounts);

    QChart* old = balancesView_->chart();
    balancesView_->setChart(chart);
    delete old;

    QStringList last;
    for (const charts::BalanceSeries& account : balances_.accounts) {
        if (!account.balances.empty())
            last << QStringLiteral("%1 %2").arg(account.account.name, yenText(account.balances.back()));
    }
    const QDate lastDay = balances_.months.empty() ? QDate() : balances_.months.back().end;
    balancesNote_->setText(last.isEmpty() ? QStringLiteral("残高を見る科目を左の一覧で選んでください。")
                                          : QStringLiteral("%1 現在　%2").arg(textformat::shortDate(lastDay), last.join(QStringLiteral("　"))));
}

void TfSuii::openLedgerOf(int row)
{
    if (row < 0 || size_t(row) >= breakdown_.accounts.size() || !ledgerOpener())
        return;
    const charts::ChartAccount& account = breakdown_.accounts[size_t(row)].account;
    ledgerOpener()(this, dm_, LedgerChoice{account.category, account.code, breakdown_.from, breakdown_.to});
}

QString TfSuii::tabTitle() const
{
    return tabs_->tabText(tabs_->currentIndex());
}

QString TfSuii::fileNamePart() const
{
    const charts::DayRange range = tabs_->currentIndex() == ExpensesTab ? breakdownRange() : period();
    return outputfile::periodNamePart(range.from, range.to, {dm_.state().periodStart, dm_.state().periodEnd});
}

void TfSuii::SavePngClick()
{
    const std::optional<QString> path = prompter().saveFileName(
        this, QStringLiteral("名前を付けて保存"), outputfile::userFilesFolder(),
        outputfile::proposedFileName({tabTitle(), fileNamePart()}, QStringLiteral("png")), QStringLiteral("PNG (*.png)"));
    if (!path)
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    currentView()->grab().toImage().save(&buffer, "PNG");
    outputfile::OutputFile file(*path);
    file.write(bytes);
    file.commit();
}

void TfSuii::PrintClick()
{
    QChartView& view = *currentView();
    const charts::DayRange range = tabs_->currentIndex() == ExpensesTab ? breakdownRange() : period();
    const QString heading = QStringLiteral("%1　%2").arg(tabTitle(), textformat::period(range.from, range.to));
    prompter().previewReport(
        this, QStringLiteral("推移とグラフ"),
        [&view, heading](const ReportProgress&) -> std::unique_ptr<ReportPages> { return std::make_unique<ChartPage>(view, heading); },
        outputfile::defaultOutputPath({tabTitle(), fileNamePart()}, QStringLiteral("pdf")));
}

void TfSuii::HelpClick()
{
    showHelp(this, QStringLiteral("TfSuii"));
}

} // namespace tolva
