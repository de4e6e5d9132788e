#include "journal/deletedrowswindow.h"

#include "db/database.h"
#include "db/history.h"
#include "journal/rowhistorywindow.h"
#include "ui/actionguard.h"
#include "ui/datepicker.h"
#include "ui/gridcells.h"
#include "ui/help.h"
#include "ui/prompter.h"
#include "ui/windowsetup.h"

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

// The days listed when the window opens: the last 30 days up to today.
constexpr int kDaysShownAtFirst = 30;

} // namespace

DeletedRowsModel::DeletedRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void DeletedRowsModel::setRows(QVector<rowhistory::DeletedRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

qint64 DeletedRowsModel::idAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].rowId : 0;
}

int DeletedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int DeletedRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DeletedRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const rowhistory::DeletedRow& r = rows_[index.row()];
    if (role == Qt::TextAlignmentRole) {
        const bool right = index.column() == Number || index.column() == DebitAmount || index.column() == CreditAmount;
        return QVariant::fromValue((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (role == Qt::ToolTipRole && (index.column() == Debit || index.column() == Credit)) {
        const rowhistory::Field field = index.column() == Debit ? rowhistory::Debit : rowhistory::Credit;
        const QString& tip = r.row.tips[field];
        return tip.isEmpty() ? r.row.cells[field] : tip + u'\n' + r.row.cells[field];
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case DeletedAt: return r.at;
    case Number: return QString::number(r.rowId);
    case Day: return r.row.cells[rowhistory::Day];
    case Debit: return r.row.cells[rowhistory::Debit];
    case DebitAmount: return r.row.cells[rowhistory::DebitAmount];
    case Credit: return r.row.cells[rowhistory::Credit];
    case CreditAmount: return r.row.cells[rowhistory::CreditAmount];
    case Memo: return r.row.cells[rowhistory::Memo];
    case Command: return r.command;
    default: return {};
    }
}

QVariant DeletedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList captions = {QStringLiteral("削除日時"), QStringLiteral("No"),   QStringLiteral("年月日"),
                                         QStringLiteral("借方"),     QStringLiteral("金額"), QStringLiteral("貸方"),
                                         QStringLiteral("金額"),     QStringLiteral("備考"), QStringLiteral("コマンド")};
    return captions.value(section);
}

DeletedRowsWindow::DeletedRowsWindow(const QString& folder, QWidget* owner) : QDialog(owner), folder_(folder)
{
    setObjectName(QStringLiteral("DeletedRowsWindow"));
    setWindowTitle(QStringLiteral("削除された仕訳"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);

    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    connect(help->addAction(QStringLiteral("サポートサイト")), &QAction::triggered, this,
            [this] { guarded(this, [&] { showHelp(this, QStringLiteral("DeletedRowsWindow")); }); });

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("削除した日"), this));
    c_.from = new DatePicker(this);
    c_.from->setObjectName(QStringLiteral("DeletedFrom"));
    c_.to = new DatePicker(this);
    c_.to->setObjectName(QStringLiteral("DeletedTo"));
    const QDate today = QDate::currentDate();
    c_.from->setDate(today.addDays(-kDaysShownAtFirst));
    c_.to->setDate(today);
    c_.show = new QPushButton(QStringLiteral("表示"), this);
    range->addWidget(c_.from);
    range->addWidget(new QLabel(QStringLiteral("～"), this));
    range->addWidget(c_.to);
    range->addWidget(c_.show);
    range->addSpacing(16);
    c_.summary = new QLabel(this);
    range->addWidget(c_.summary, 1);
    layout->addLayout(range);

    model_ = new DeletedRowsModel(this);
    c_.grid = new QTableView(this);
    c_.grid->setObjectName(QStringLiteral("DeletedGrid"));
    c_.grid->setModel(model_);
    c_.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c_.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    c_.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    c_.grid->setWordWrap(false);
    c_.grid->verticalHeader()->hide();
    c_.grid->verticalHeader()->setDefaultSectionSize(c_.grid->fontMetrics().height() + 8);
    c_.grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    c_.grid->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics metrics = c_.grid->fontMetrics();
    const auto widthOf = [&](const char* sample) { return metrics.horizontalAdvance(QString::fromUtf8(sample)) + 16; };
    const int widths[] = {widthOf("2099/12/31 23:59:59"), widthOf("9999999"), widthOf("2099/12/31"),
                          widthOf("5111 消耗品費 / 511101 文房具"), widthOf("-999,999,999,999"),
                          widthOf("5111 消耗品費 / 511101 文房具"), widthOf("-999,999,999,999"),
                          widthOf("備考の欄の幅はこのくらい"), widthOf("仕訳入力（保存）")};
    for (int column = 0; column < DeletedRowsModel::kColumnCount; ++column)
        c_.grid->setColumnWidth(column, widths[column]);
    layout->addWidget(c_.grid, 1);

    auto* buttons = new QHBoxLayout;
    c_.history = new QPushButton(QStringLiteral("履歴"), this);
    c_.history->setToolTip(QStringLiteral("選んだ仕訳の変更履歴を表示します"));
    buttons->addWidget(c_.history);
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    for (QPushButton* button : {c_.show, c_.history, close})
        button->setAutoDefault(false);

    connect(c_.show, &QPushButton::clicked, this, [this] { guarded(this, [&] { showDeleted(); }); });
    connect(c_.history, &QPushButton::clicked, this, [this] { guarded(this, [&] { showHistory(); }); });
    connect(c_.grid, &QTableView::doubleClicked, this, [this] { guarded(this, [&] { showHistory(); }); });

    resize(1100, 480);
    guarded(this, [&] { showDeleted(); });
}

void DeletedRowsWindow::showDeleted()
{
    const QDate from = c_.from->date();
    const QDate to = c_.to->date();
    if (from > to) {
        prompter().information(this, QStringLiteral("削除した日の範囲は、始めの日を終わりの日以前にしてください。"));
        return;
    }
    const std::shared_ptr<Database> db = Database::forFolder(folder_);
    rowhistory::MasterNames names(folder_);
    model_->setRows(rowhistory::deletedRows(history::deletedRows(*db, from, to), names));
    const int count = model_->rowCount();
    c_.summary->setText(count == 0 ? QStringLiteral("この期間に削除された仕訳はありません。")
                                   : QStringLiteral("%L1 件（新しい削除から）").arg(count));
    if (count > 0)
        c_.grid->selectRow(0);
}

void DeletedRowsWindow::showHistory()
{
    const QModelIndex current = c_.grid->currentIndex();
    if (!current.isValid()) {
        prompter().information(this, QStringLiteral("履歴を見る仕訳を一覧から選んでください。"));
        return;
    }
    openRowHistory(folder_, model_->idAt(current.row()), this);
}

void DeletedRowsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (widened_)
        return;
    widened_ = true;
    widenToColumns(this, c_.grid);
    fitWindowToScreen(*this);
}

DeletedRowsWindow* openDeletedRows(const QString& folder, QWidget* owner)
{
    auto* window = new DeletedRowsWindow(folder, owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
    return window;
}

} // namespace tolva
