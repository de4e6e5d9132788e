#include "tests/reports/pdftext.h"
#include "tests/support/scriptedprompter.h"
#include "ui/prompter.h"
#include "ui/reportpreview.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QPageLayout>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tolva;

namespace {

// As many pages as a year of a long book, each saying its number; remembers which it drew.
struct CountedPages final : ReportPages {
    explicit CountedPages(int count) : count(count) {}
    int pageCount() const override { return count; }
    QPageLayout pageLayout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 10, 15, 10),
                           QPageLayout::Millimeter);
    }
    void drawPage(QPainter& painter, int page) const override
    {
        drawn.push_back(page);
        painter.setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 12));
        painter.drawText(QPointF(100, 100), QStringLiteral("仕訳帳 %1 ページ").arg(page + 1));
    }
    [[nodiscard]] bool wasDrawn(int page) const { return std::find(drawn.begin(), drawn.end(), page) != drawn.end(); }

    int count;
    mutable std::vector<int> drawn;
};

// Pages with a black square over millimetres 10 to 20 of the printable area, across and down.
struct MarkedPages final : ReportPages {
    int pageCount() const override { return 3; }
    QPageLayout pageLayout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 10, 15, 10),
                           QPageLayout::Millimeter);
    }
    void drawPage(QPainter& painter, int) const override
    {
        const double dotsPerMm = painter.device()->logicalDpiX() / 25.4;
        painter.fillRect(QRectF(10 * dotsPerMm, 10 * dotsPerMm, 10 * dotsPerMm, 10 * dotsPerMm), Qt::black);
    }
};

} // namespace

// A preview of thousands of pages draws the pages the user looks at, when they come into view,
// and keeps only a few of them: its memory does not grow with the book.
TEST(ReportPreview, DrawsOnlyThePagesInViewAndKeepsAFew)
{
    const CountedPages pages(3000);
    ReportPreview preview(pages, QStringLiteral("rShiwake"), nullptr);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.wasDrawn(0); }));
    EXPECT_LE(pages.drawn.size(), 3u) << "opening draws the pages in view only";

    auto* view = preview.findChild<QAbstractScrollArea*>(QStringLiteral("pages"));
    auto* pageBox = preview.findChild<QSpinBox*>(QStringLiteral("page"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(pageBox, nullptr);
    EXPECT_EQ(pageBox->value(), 1);

    QTest::keyClick(view, Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.wasDrawn(2999); }));
    EXPECT_EQ(preview.currentPage(), 2999);
    EXPECT_EQ(pageBox->value(), 3000);

    // A page number typed into the box.
    pageBox->setFocus();
    pageBox->selectAll();
    QTest::keyClicks(pageBox, QStringLiteral("1500"));
    QTest::keyClick(pageBox, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.wasDrawn(1499); }));
    EXPECT_EQ(preview.currentPage(), 1499);

    // Paging on through the book.
    view->setFocus();
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(view, Qt::Key_PageDown);
        QCoreApplication::processEvents();
    }
    const int reached = preview.currentPage();
    EXPECT_GT(reached, 1520);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.wasDrawn(reached); }));
    EXPECT_LE(preview.keptPages(), 8);
    EXPECT_LT(pages.drawn.size(), 200u) << "pages drawn: far fewer than the book has";

    // Back to the first page by Home; it is drawn again, as it was no longer kept.
    pages.drawn.clear();
    QTest::keyClick(view, Qt::Key_Home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.wasDrawn(0); }));
    EXPECT_EQ(pageBox->value(), 1);

    // The whole page fits when asked for: the zoom shrinks, the page stays.
    auto* zoom = preview.findChild<QComboBox*>(QStringLiteral("zoom"));
    ASSERT_NE(zoom, nullptr);
    QTest::keyClick(view, Qt::Key_End);
    const double before = preview.zoom();
    zoom->setFocus();
    QTest::keyClick(zoom, Qt::Key_End);  // ページ全体, the last entry
    EXPECT_EQ(zoom->currentText(), QStringLiteral("ページ全体"));
    EXPECT_LT(preview.zoom(), before);
    EXPECT_EQ(preview.currentPage(), 2999);
}

// Zoomed in, a page takes many times the memory: the pages kept are bounded by their size, not
// their number, down to the pages in view.
TEST(ReportPreview, ZoomedInKeepsOnlyThePagesInView)
{
    const CountedPages pages(200);
    ReportPreview preview(pages, QStringLiteral("rShiwake"), nullptr);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    preview.setZoom(2.0);
    auto* view = preview.findChild<QAbstractScrollArea*>(QStringLiteral("pages"));
    ASSERT_NE(view, nullptr);
    const int pageHeight = view->verticalScrollBar()->maximum() / pages.count;
    const int inView = 1 + (view->viewport()->height() + pageHeight - 1) / pageHeight;
    for (int page = 0; page < 20; ++page) {
        preview.showPage(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pages.wasDrawn(page); }));
        EXPECT_LE(preview.keptPages(), inView) << "after page " << page + 1;
    }
    EXPECT_GE(preview.keptPages(), 1);
}

// Zoomed in far, a page is drawn as far as it shows instead of whole, and where it shows: the
// square of the page is at its place on the screen, scrolled or not, drawn whole or in part.
TEST(ReportPreview, APageZoomedInFarIsDrawnWhereItShows)
{
    struct Case {
        double zoom;
        QPoint scrolled;  // the scroll bars' values, pixels
        bool kept;        // drawn whole and kept, or drawn as far as it shows
    };
    for (const Case& c : {Case{1.0, {0, 0}, true}, Case{4.0, {0, 0}, false}, Case{4.0, {100, 50}, false}}) {
        const MarkedPages pages;
        ReportPreview preview(pages, QStringLiteral("rShiwake"), nullptr);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        preview.setZoom(c.zoom);
        auto* view = preview.findChild<QAbstractScrollArea*>(QStringLiteral("pages"));
        ASSERT_NE(view, nullptr);
        view->horizontalScrollBar()->setValue(c.scrolled.x());
        view->verticalScrollBar()->setValue(c.scrolled.y());
        QCoreApplication::processEvents();
        const QImage shown = view->viewport()->grab().toImage();

        // The page's corner is 12 pixels in from the view's when the page is wider than the view.
        const double pixelsPerMm = view->logicalDpiX() / 25.4 * c.zoom;
        const int pageLeft = view->viewport()->width() >= int(210 * pixelsPerMm) + 24
                                 ? (view->viewport()->width() - int(std::lround(210 * pixelsPerMm))) / 2
                                 : 12;
        const auto onScreen = [&](double xMm, double yMm) {
            return QPoint(pageLeft + int(std::lround(xMm * pixelsPerMm)) - c.scrolled.x(),
                          12 + int(std::lround(yMm * pixelsPerMm)) - c.scrolled.y());
        };
        // The square spans 25 to 35 mm of the paper across (left margin 15), 20 to 30 mm down.
        const QPoint inside = onScreen(30, 25);
        const QPoint beside = onScreen(22, 25);
        const QPoint below = onScreen(30, 33);
        for (const QPoint& point : {inside, beside, below})
            ASSERT_TRUE(shown.rect().contains(point)) << "zoom " << c.zoom;
        EXPECT_EQ(shown.pixelColor(inside), QColor(Qt::black)) << "zoom " << c.zoom << ", scrolled " << c.scrolled.x();
        EXPECT_EQ(shown.pixelColor(beside), QColor(Qt::white)) << "zoom " << c.zoom << ", scrolled " << c.scrolled.x();
        EXPECT_EQ(shown.pixelColor(below), QColor(Qt::white)) << "zoom " << c.zoom << ", scrolled " << c.scrolled.x();
        EXPECT_EQ(preview.keptPages() > 0, c.kept) << "zoom " << c.zoom;
    }
}

// PDF保存 writes every page through the output routine, to the file the user named.
TEST(ReportPreview, SavesEveryPageAsPdf)
{
    tolva::testing::ScriptedPrompter prompter;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("仕訳帳_2026.pdf"));
    prompter.fileNames.push_back(file);
    const CountedPages pages(5);
    ReportPreview preview(pages, QStringLiteral("rShiwake"), nullptr);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));

    QToolButton* save = nullptr;
    for (auto* button : preview.findChildren<QToolButton*>())
        if (button->defaultAction() && button->defaultAction()->objectName() == QStringLiteral("savePdf"))
            save = button;
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);

    const QStringList text = tolva::testing::pdfPages(file);
    ASSERT_EQ(text.size(), 5);
    for (int p = 0; p < 5; ++p)
        EXPECT_TRUE(text[p].contains(QStringLiteral("仕訳帳 %1 ページ").arg(p + 1))) << text[p].toStdString();
    EXPECT_TRUE(prompter.messages.empty());
}
