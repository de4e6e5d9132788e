#include "ui/pagedlist.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace tolva {

// --- RowPageModel ---------------------------------------------------------------------

RowPageModel::RowPageModel(QObject* parent) : QAbstractTableModel(parent) {}

void RowPageModel::setSource(QAbstractItemModel* source)
{
    beginResetModel();
    for (const auto& connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    source_ = source;
    top_ = 0;
    count_ = 0;
    if (source_) {
        const auto reset = [this] {
            beginResetModel();
            top_ = 0;
            count_ = 0;
            endResetModel();
            emit sourceReset();
        };
        connections_ << connect(source_, &QAbstractItemModel::modelReset, this, reset)
                     << connect(source_, &QAbstractItemModel::rowsInserted, this, reset)
                     << connect(source_, &QAbstractItemModel::rowsRemoved, this, reset)
                     << connect(source_, &QAbstractItemModel::rowsMoved, this, reset)
                     << connect(source_, &QAbstractItemModel::layoutChanged, this, reset)
                     << connect(source_, &QAbstractItemModel::columnsInserted, this, reset)
                     << connect(source_, &QAbstractItemModel::columnsRemoved, this, reset)
                     << connect(source_, &QAbstractItemModel::dataChanged, this, &RowPageModel::sourceDataChanged)
                     << connect(source_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    endResetModel();
}

void RowPageModel::setPage(int top, int count)
{
    const int old = count_;
    if (count > old) {
        beginInsertRows({}, old, count - 1);
        top_ = top;
        count_ = count;
        endInsertRows();
    } else if (count < old) {
        beginRemoveRows({}, count, old - 1);
        top_ = top;
        count_ = count;
        endRemoveRows();
    } else if (top == top_) {
        return;
    }
    top_ = top;
    // The rows the grid kept now stand for other rows of the list.
    if (count_ > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
}

int RowPageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int RowPageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !source_ ? 0 : source_->columnCount();
}

QVariant RowPageModel::data(const QModelIndex& index, int role) const
{
    if (!source_ || !index.isValid() || index.row() >= count_)
        return {};
    return source_->data(source_->index(top_ + index.row(), index.column()), role);
}

QVariant RowPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!source_)
        return {};
    return source_->headerData(orientation == Qt::Vertical ? top_ + section : section, orientation, role);
}

Qt::ItemFlags RowPageModel::flags(const QModelIndex& index) const
{
    if (!source_ || !index.isValid() || index.row() >= count_)
        return Qt::NoItemFlags;
    return source_->flags(source_->index(top_ + index.row(), index.column()));
}

void RowPageModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    const int first = std::max(topLeft.row(), top_);
    const int last = std::min(bottomRight.row(), top_ + count_ - 1);
    if (first <= last)
        emit dataChanged(index(first - top_, topLeft.column()), index(last - top_, bottomRight.column()), roles);
}

// --- PagedGrid --------------------------------------------------------------------------

// The grid of a PagedListView: its vertical moves and scrolls are the list's.
class PagedGrid : public RowListView {
public:
    explicit PagedGrid(PagedListView* list) : RowListView(list), list_(list) {}

    void scrollTo(const QModelIndex& index, ScrollHint hint) override
    {
        // Putting the highlight back on a page never scrolls: the page was chosen to show it.
        if (list_->syncing_ || !index.isValid())
            return;
        list_->scrollToRow(list_->topRow() + index.row(), hint);
        // Sideways as a table does; every row of the page is whole in the viewport already.
        if (index.row() < model()->rowCount())
            RowListView::scrollTo(index, EnsureVisible);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) == 0 && list_->moveByKey(event->key())) {
            event->accept();
            return;
        }
        RowListView::keyPressEvent(event);
    }

private:
    PagedListView* list_;
};

// --- PagedListView --------------------------------------------------------------------

PagedListView::PagedListView(QWidget* parent) : QFrame(parent)
{
    // One frame around the grid and its bar, as around a table with its own bar.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    layout->setSpacing(0);
    grid_ = new PagedGrid(this);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    page_ = new RowPageModel(this);
    grid_->setModel(page_);
    bar_ = new QScrollBar(Qt::Vertical, this);
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->setSingleStep(1);
    layout->addWidget(grid_, 1);
    layout->addWidget(bar_);
    setFocusProxy(grid_);

    connect(bar_, &QScrollBar::valueChanged, this, &PagedListView::showFrom);
    connect(page_, &RowPageModel::sourceReset, this, [this] {
        current_ = -1;
        relayout();
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, &PagedListView::gridCurrentChanged);
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowDoubleClicked(page_->top() + index.row());
    });
    grid_->viewport()->installEventFilter(this);
    relayout();
}

void PagedListView::setModel(QAbstractItemModel* model)
{
    current_ = -1;
    page_->setSource(model);
    relayout();
}

void PagedListView::setRowHeight(int height)
{
    grid_->verticalHeader()->setDefaultSectionSize(height);
    relayout();
}

QAbstractItemModel* PagedListView::model() const
{
    return page_->source();
}

int PagedListView::rowCount() const
{
    return page_->source() ? page_->source()->rowCount() : 0;
}

int PagedListView::topRow() const
{
    return page_->top();
}

int PagedListView::lastTop() const
{
    return std::max(0, rowCount() - shown_);
}

void PagedListView::relayout()
{
    // Whole rows only: a row cut by the bottom edge would be scrolled into view by the grid
    // itself, moving the page under its own bar.
    const int rowHeight = std::max(1, grid_->verticalHeader()->defaultSectionSize());
    shown_ = std::max(1, grid_->viewport()->height() / rowHeight);
    const QSignalBlocker quiet(bar_);
    bar_->setRange(0, lastTop());
    bar_->setPageStep(shown_);
    bar_->setEnabled(bar_->maximum() > 0);
    int top = std::clamp(page_->top(), 0, lastTop());
    // A taller or shorter grid keeps the highlighted row in view.
    if (current_ >= 0 && current_ < rowCount() && current_ >= top + shown_)
        top = std::clamp(current_ - shown_ + 1, 0, lastTop());
    bar_->setValue(top);
    showFrom(top);
}

void PagedListView::showFrom(int top)
{
    top = std::clamp(top, 0, lastTop());
    // Rows leaving the page move the grid's current row to a neighbour: not the user's move.
    syncing_ = true;
    page_->setPage(top, std::min(shown_, rowCount() - top));
    syncing_ = false;
    if (bar_->value() != top) {
        const QSignalBlocker quiet(bar_);
        bar_->setValue(top);
    }
    syncSelection();
}

void PagedListView::syncSelection()
{
    QItemSelectionModel* selection = grid_->selectionModel();
    const int row = current_ - page_->top();
    syncing_ = true;
    if (current_ >= 0 && row >= 0 && row < page_->rowCount()) {
        const QModelIndex index = page_->index(row, std::clamp(column_, 0, std::max(0, page_->columnCount() - 1)));
        if (selection->currentIndex() != index || !selection->isRowSelected(row))
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selection->currentIndex().isValid() || selection->hasSelection()) {
        selection->clear();
    }
    syncing_ = false;
}

void PagedListView::scrollToRow(int row, QAbstractItemView::ScrollHint hint)
{
    if (row < 0 || row >= rowCount())
        return;
    const int top = page_->top();
    int wanted = top;
    switch (hint) {
    case QAbstractItemView::EnsureVisible:
        if (row < top)
            wanted = row;
        else if (row >= top + shown_)
            wanted = row - shown_ + 1;
        break;
    case QAbstractItemView::PositionAtTop:
        wanted = row;
        break;
    case QAbstractItemView::PositionAtBottom:
        wanted = row - shown_ + 1;
        break;
    case QAbstractItemView::PositionAtCenter:
        wanted = row - (shown_ - 1) / 2;
        break;
    }
    showFrom(wanted);
}

void PagedListView::selectRow(int row, QAbstractItemView::ScrollHint hint)
{
    if (row < 0 || row >= rowCount())
        return;
    current_ = row;
    scrollToRow(row, hint);
    syncSelection();
}

void PagedListView::clearSelection()
{
    current_ = -1;
    syncSelection();
}

int PagedListView::rowAt(const QPoint& position) const
{
    const int row = grid_->rowAt(position.y());
    return row < 0 ? -1 : page_->top() + row;
}

QRect PagedListView::visualRect(int row, int column) const
{
    const int inPage = row - page_->top();
    if (inPage < 0 || inPage >= page_->rowCount())
        return {};
    return grid_->visualRect(page_->index(inPage, column));
}

void PagedListView::userMovesTo(int row)
{
    const int before = current_;
    current_ = row;
    scrollToRow(row, QAbstractItemView::EnsureVisible);
    syncSelection();
    if (row != before)
        emit currentRowChanged(row);
}

bool PagedListView::moveByKey(int key)
{
    const int rows = rowCount();
    const int from = current_ >= 0 ? current_ : page_->top();
    int to = 0;
    switch (key) {
    case Qt::Key_Up:
        to = current_ >= 0 ? from - 1 : from;
        break;
    case Qt::Key_Down:
        to = current_ >= 0 ? from + 1 : from;
        break;
    case Qt::Key_PageUp:
        to = from - shown_;
        break;
    case Qt::Key_PageDown:
        to = from + shown_;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = rows - 1;
        break;
    default:
        return false;
    }
    if (rows > 0)
        userMovesTo(std::clamp(to, 0, rows - 1));

    return true;
}

void PagedListView::gridCurrentChanged(const QModelIndex& current)
{
    if (syncing_ || !current.isValid())
        return;
    // A click (or a move the grid made itself): the grid's row stands for a row of the list.
    column_ = current.column();
    const int row = page_->top() + current.row();
    if (row == current_)
        return;
    current_ = row;
    emit currentRowChanged(row);
}

bool PagedListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_->viewport()) {
        if (event->type() == QEvent::Resize) {
            relayout();
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Up and down walk the whole list through its bar; sideways stays the grid's.
            if (std::abs(wheel->angleDelta().y()) >= std::abs(wheel->angleDelta().x())) {
                QApplication::sendEvent(bar_, event);
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tolva
