#pragma once

#include "ui/gridcells.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QPointer>

class QScrollBar;

namespace tolva {

// A run of rows of a longer model: `count` rows from `top`, the part of a list that a
// PagedListView shows. The source changes by resets and changes of data (as a list read
// through a statement does); rows inserted or removed in it are taken as a reset.
class RowPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowPageModel(QObject* parent = nullptr);

    void setSource(QAbstractItemModel* source);
    [[nodiscard]] QAbstractItemModel* source() const { return source_; }
    [[nodiscard]] int top() const { return top_; }
    // Shows `count` rows from `top` (both within the source).
    void setPage(int top, int count);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The source was reset or changed its rows: the page is empty until set again.
    void sourceReset();

private:
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QPointer<QAbstractItemModel> source_;
    QList<QMetaObject::Connection> connections_;
    int top_ = 0;
    int count_ = 0;
};

// A list of whole rows however long its model: the grid holds only the rows that fit its
// height, and a scroll bar of its own walks the whole list. A Qt table keeps an entry per
// row in its vertical header, so a grid over a million rows cost in proportion to the list
// each time its model was reset; this one costs what its screen of rows costs.
//
// Rows are the model's rows throughout (the grid's own rows are a page of them). The keys
// that move between rows (arrows, Page Up/Down, Home, End, with or without Ctrl) and the
// wheel work on the whole list; Home and End leave the columns as they are.
class PagedListView : public QFrame {
    Q_OBJECT
public:
    explicit PagedListView(QWidget* parent = nullptr);

    // The whole list. The view does not own it.
    void setModel(QAbstractItemModel* model);
    [[nodiscard]] QAbstractItemModel* model() const;
    // The grid that shows the page: its columns, header, fonts and focus are the list's.
    [[nodiscard]] RowListView* grid() const { return grid_; }
    [[nodiscard]] QScrollBar* scrollBar() const { return bar_; }
    void setRowHeight(int height);

    [[nodiscard]] int rowCount() const;
    // The highlighted row, or -1.
    [[nodiscard]] int currentRow() const { return current_; }
    // Highlights the row and brings it into view; says nothing through currentRowChanged.
    void selectRow(int row, QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible);
    // No row highlighted.
    void clearSelection();
    void scrollToRow(int row, QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible);
    // The first row shown, and how many whole rows the grid has room for.
    [[nodiscard]] int topRow() const;
    [[nodiscard]] int rowsShown() const { return shown_; }
    // The row at a point of the grid's viewport, or -1.
    [[nodiscard]] int rowAt(const QPoint& position) const;
    // Where a cell is in the grid's viewport; empty when its row is not shown.
    [[nodiscard]] QRect visualRect(int row, int column) const;

signals:
    // The user made another row the current one (a click, a key, the wheel does not).
    void currentRowChanged(int row);
    void rowDoubleClicked(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PagedGrid;
    void relayout();
    void showFrom(int top);
    void syncSelection();
    void userMovesTo(int row);
    bool moveByKey(int key);
    void gridCurrentChanged(const QModelIndex& current);
    [[nodiscard]] int lastTop() const;

    RowListView* grid_ = nullptr;
    QScrollBar* bar_ = nullptr;
    RowPageModel* page_ = nullptr;
    int current_ = -1;
    int column_ = 0;
    int shown_ = 1;
    bool syncing_ = false;
};

} // namespace tolva
