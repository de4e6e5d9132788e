#include "journal/rowhistorywindow.h"

#include "db/database.h"
#include "db/history.h"
#include "ui/actionguard.h"
#include "ui/gridcells.h"
#include "ui/help.h"
#include "ui/windowsetup.h"

#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tolva {

namespace {

// A memo or an account name longer than this is cut in its cell and read whole in its tip.
constexpr int kWidestColumn = 320;

bool isAmount(int field)
{
    return field == rowhistory::DebitAmount || field == rowhistory::CreditAmount;
}

} // namespace

RowHistoryModel::RowHistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void RowHistoryModel::setVersions(QVector<rowhistory::Version> versions)
{
    beginResetModel();
    versions_ = std::move(versions);
    endResetModel();
}

int RowHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(versions_.size());
}

int RowHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kFirstField + rowhistory::kFieldCount;
}

QColor RowHistoryModel::changedColor()
{
    // A light yellow that stays lighter than the text in grey-scale; the bold face carries the
    // mark where colour is not seen.
    return QColor(255, 228, 140);
}

QVariant RowHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= versions_.size())
        return {};
    const rowhistory::Version& v = versions_[index.row()];
    const int field = index.column() - kFirstField;
    const bool changed = field >= 0 && v.changed[size_t(field)];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case At: return v.at;
        case Operation: return v.operation;
        case Command: return v.command;
        default: return v.row.cells[size_t(field)];
        }
    case Qt::ToolTipRole: {
        if (field < 0)
            return index.column() == Command ? v.command : QVariant();
        QString tip = v.row.cells[size_t(field)];
        if (!v.row.tips[size_t(field)].isEmpty())
            tip = v.row.tips[size_t(field)] + u'\n' + tip;
        if (changed)
            tip += QStringLiteral("\n（前の版から変更）");
        return tip;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((field >= 0 && isAmount(field) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return changed ? QVariant(QBrush(changedColor())) : QVariant();
    case Qt::FontRole: {
        // The row as it was deleted is set in italics: a row no longer in the journal.
        if (!changed && !v.deleted)
            return {};
        QFont font;
        font.setBold(changed);
        font.setItalic(v.deleted);
        return font;
    }
    default: return {};
    }
}

QVariant RowHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case At: return QStringLiteral("日時");
    case Operation: return QStringLiteral("操作");
    case Command: return QStringLiteral("コマンド");
    default: return rowhistory::fieldCaptions().value(section - kFirstField);
    }
}

RowHistoryWindow::RowHistoryWindow(const QString& folder, qint64 rowId, QWidget* owner) : QDialog(owner), rowId_(rowId)
{
    setObjectName(QStringLiteral("RowHistoryWindow"));
    setWindowTitle(QStringLiteral("仕訳の履歴 － NO.%1").arg(rowId));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);

    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    connect(help->addAction(QStringLiteral("サポートサイト")), &QAction::triggered, this,
            [this] { guarded(this, [&] { showHelp(this, QStringLiteral("RowHistoryWindow")); }); });

    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    model_ = new RowHistoryModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("HistoryGrid"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setWordWrap(false);
    layout->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    auto* legend = new QLabel(QStringLiteral("太字・色付きの欄：前の版から変わった項目　斜体の行：削除したときの内容"), this);
    buttons->addWidget(legend, 1);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    guarded(this, [&] {
        const std::shared_ptr<Database> db = Database::forFolder(folder);
        history::Filter filter;
        filter.rowId = rowId;
        rowhistory::MasterNames names(folder);
        model_->setVersions(rowhistory::versions(history::read(*db, filter), names));
    });
    const int count = model_->rowCount();
    summary_->setText(count == 0 ? QStringLiteral("仕訳 NO.%1 の変更履歴はありません。この帳簿が変更履歴を記録し始める前の仕訳か、"
                                                  "変更履歴のない帳簿です。")
                                       .arg(rowId)
                                 : QStringLiteral("仕訳 NO.%1 の変更履歴：%2 件（古い順）").arg(rowId).arg(count));

    grid_->resizeColumnsToContents();
    const QFontMetrics metrics = grid_->fontMetrics();
    // Amounts are never cut: their columns hold the largest amount with its sign and separators.
    const int amountWidth = metrics.horizontalAdvance(QStringLiteral("-999,999,999,999")) + 16;
    for (int column = 0; column < model_->columnCount(); ++column) {
        const int field = column - RowHistoryModel::kFirstField;
        int width = qMax(grid_->columnWidth(column) + 12, metrics.horizontalAdvance(model_->headerData(column, Qt::Horizontal).toString()) + 24);
        if (field >= 0 && isAmount(field))
            width = qMax(width, amountWidth);
        grid_->setColumnWidth(column, qMin(width, kWidestColumn));
    }
    resize(1100, 420);
}

QString RowHistoryWindow::summaryText() const
{
    return summary_->text();
}

void RowHistoryWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (widened_)
        return;
    widened_ = true;
    widenToColumns(this, grid_);
    fitWindowToScreen(*this);
}

RowHistoryWindow* openRowHistory(const QString& folder, qint64 rowId, QWidget* owner)
{
    auto* window = new RowHistoryWindow(folder, rowId, owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
    return window;
}

} // namespace tolva
