// A list of a million rows as a user walks it: the grid holds a screen of rows, while the
// keys, the wheel, the bar and a click work on the whole list.
#include "ui/pagedlist.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// Rows named by their number; counts what the view reads.
class NumberedRows : public QAbstractTableModel {
public:
    explicit NumberedRows(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        maxRowRead = std::max(maxRowRead, index.row());
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    void setRows(int rows)
    {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    mutable int maxRowRead = -1;

private:
    int rows_;
};

class PagedList : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setModel(&model);
        view.setRowHeight(20);
        view.resize(360, 420);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // The text of the grid's first column in its row `row` (of the page).
    QString shownAt(int row) const
    {
        return view.grid()->model()->index(row, 0).data().toString();
    }
    // The row of the whole list the grid highlights, or -1.
    int highlighted() const
    {
        const auto rows = view.grid()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : view.topRow() + rows.first().row();
    }
    void click(int row)
    {
        QTest::mouseClick(view.grid()->viewport(), Qt::LeftButton, {}, view.visualRect(row, 1).center());
    }

    NumberedRows model{1'000'000};
    PagedListView view;
};

} // namespace

TEST_F(PagedList, TheGridHoldsAScreenOfRowsAndTheBarWalksTheWholeList)
{
    const int shown = view.rowsShown();
    ASSERT_GT(shown, 5);
    EXPECT_EQ(view.grid()->verticalHeader()->count(), shown) << "a screen of rows, not a million";
    EXPECT_LE(shown * 20, view.grid()->viewport()->height()) << "whole rows only";
    EXPECT_EQ(view.scrollBar()->maximum(), 1'000'000 - shown);
    EXPECT_EQ(view.scrollBar()->pageStep(), shown);
    EXPECT_LT(model.maxRowRead, 2 * shown);

    // Dragging the bar to the middle shows the rows there and reads nothing else.
    model.maxRowRead = -1;
    view.scrollBar()->setValue(500'000);
    EXPECT_EQ(view.topRow(), 500'000);
    EXPECT_EQ(shownAt(0), QStringLiteral("r500000c0"));
    EXPECT_EQ(shownAt(shown - 1), QStringLiteral("r%1c0").arg(500'000 + shown - 1));
    EXPECT_LT(model.maxRowRead, 500'000 + shown);
    // At the bar's end the last row is the grid's last.
    view.scrollBar()->setValue(view.scrollBar()->maximum());
    EXPECT_EQ(shownAt(shown - 1), QStringLiteral("r999999c0"));
}

TEST_F(PagedList, KeysMoveTheHighlightOverTheWholeListAndBringItIntoView)
{
    QSignalSpy moved(&view, &PagedListView::currentRowChanged);
    const int shown = view.rowsShown();
    click(2);
    ASSERT_EQ(view.currentRow(), 2);
    ASSERT_TRUE(view.grid()->hasFocus());

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;  // the current row after it
        int top;  // the first row shown after it
    };
    const int last = 1'000'000 - 1;
    const Step steps[] = {
        {Qt::Key_Up, {}, 1, 0},
        {Qt::Key_Up, {}, 0, 0},
        {Qt::Key_Up, {}, 0, 0},                        // nothing above the first row
        {Qt::Key_PageDown, {}, shown, 1},              // a page down: the row comes in at the bottom
        {Qt::Key_Down, {}, shown + 1, 2},
        {Qt::Key_End, Qt::ControlModifier, last, last - shown + 1},
        {Qt::Key_Down, {}, last, last - shown + 1},    // nothing below the last
        {Qt::Key_PageUp, {}, last - shown, last - shown},
        {Qt::Key_Home, {}, 0, 0},
        {Qt::Key_End, {}, last, last - shown + 1},
    };
    for (const Step& step : steps) {
        QTest::keyClick(view.grid(), step.key, step.modifiers);
        EXPECT_EQ(view.currentRow(), step.row) << QTest::toString(step.key);
        EXPECT_EQ(view.topRow(), step.top) << QTest::toString(step.key);
        EXPECT_EQ(highlighted(), step.row) << "the grid highlights the current row";
        EXPECT_EQ(moved.last().at(0).toInt(), view.currentRow());
    }
    // A key that goes nowhere says nothing.
    const qsizetype said = moved.size();
    QTest::keyClick(view.grid(), Qt::Key_Down);
    EXPECT_EQ(moved.size(), said);
}

TEST_F(PagedList, TheWheelScrollsWithoutMovingTheHighlightAndAClickAfterItTakesThatRow)
{
    QSignalSpy moved(&view, &PagedListView::currentRowChanged);
    view.selectRow(1000, QAbstractItemView::PositionAtCenter);
    EXPECT_TRUE(moved.isEmpty()) << "a row chosen by the program is not the user's";
    EXPECT_EQ(view.topRow(), 1000 - (view.rowsShown() - 1) / 2);
    EXPECT_EQ(highlighted(), 1000);

    const int top = view.topRow();
    const QPoint at = view.grid()->viewport()->rect().center();
    QWheelEvent down(at, view.grid()->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.grid()->viewport(), &down);
    EXPECT_EQ(view.topRow(), top + QApplication::wheelScrollLines());
    EXPECT_EQ(view.currentRow(), 1000);
    EXPECT_EQ(highlighted(), 1000);

    // Scrolled away, nothing in the grid is highlighted; back, the row is again.
    view.scrollBar()->setValue(5000);
    EXPECT_EQ(highlighted(), -1);
    EXPECT_EQ(view.currentRow(), 1000);
    view.scrollBar()->setValue(995);
    EXPECT_EQ(highlighted(), 1000);

    view.scrollBar()->setValue(123'456);
    click(123'459);
    EXPECT_EQ(view.currentRow(), 123'459);
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last().at(0).toInt(), 123'459);
    EXPECT_EQ(view.rowAt(view.visualRect(123'459, 0).center()), 123'459);
    EXPECT_EQ(view.topRow(), 123'456) << "a click on a shown row does not scroll";
}

TEST_F(PagedList, AShorterGridKeepsTheHighlightInViewAndAShorterListStartsAgain)
{
    view.selectRow(40'000, QAbstractItemView::PositionAtBottom);
    view.resize(360, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.grid()->verticalHeader()->count() == view.rowsShown() && view.rowsShown() < 15; }));
    EXPECT_GE(40'000, view.topRow());
    EXPECT_LT(40'000, view.topRow() + view.rowsShown());
    EXPECT_EQ(highlighted(), 40'000);
    EXPECT_EQ(view.currentRow(), 40'000);

    // The list read again, shorter: the grid starts at its top, nothing highlighted.
    model.setRows(3);
    EXPECT_EQ(view.topRow(), 0);
    EXPECT_EQ(view.currentRow(), -1);
    EXPECT_EQ(view.grid()->model()->rowCount(), 3);
    EXPECT_EQ(shownAt(2), QStringLiteral("r2c0"));
    EXPECT_FALSE(view.scrollBar()->isEnabled());
    model.setRows(0);
    EXPECT_EQ(view.grid()->model()->rowCount(), 0);
    QTest::keyClick(view.grid(), Qt::Key_End);
    EXPECT_EQ(view.currentRow(), -1);
}
