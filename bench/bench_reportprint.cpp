// A long journal book printed to a PDF as the preview's print button writes it, and looked
// through in the preview: a year of
// 111,248 rows ("rShiwake", the tester's year; TOLVA_BENCH_ROWS=N for another count), made in
// memory so that the run measures the report engine alone. Time, pages, the memory resident
// before and the peak the print adds (from /proc/self/status, the peak reset through
// /proc/self/clear_refs). TOLVA_BENCH_PDF=FILE keeps the PDF there, to look at its pages.
// Beside them, the whole process printing a year from the journal window on the million-row
// books (BM_PrintJournalYearFromWindow), to be run alone.
#include "bench/benchbooks.h"
#include "db/database.h"
#include "db/largeblocks.h"
#include "db/programstate.h"
#include "db/tdm01keiri.h"
#include "journal/tmaininput.h"
#include "reports/reportproject.h"
#include "reports/reportrenderer.h"
#include "ui/prompter.h"
#include "ui/reportpreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QTimer>
#include <QWindow>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPainter>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace tolva;
using namespace tolva::reports;

namespace {

using benchbooks::resetPeak;
using benchbooks::statusMiB;

int rowCount()
{
    const char* rows = std::getenv("TOLVA_BENCH_ROWS");
    return rows ? std::max(1, std::atoi(rows)) : 111'248;
}

// Household rows: short memos mostly, one in eight too long for its column (set smaller or
// wrapped), six-digit entry numbers.
ReportData journalYear(const ReportLayout& layout, int rows)
{
    static const QStringList accounts{QStringLiteral("現金"), QStringLiteral("普通預金"), QStringLiteral("食費"),
                                      QStringLiteral("水道光熱費"), QStringLiteral("長期前払費用（保険料）"),
                                      QStringLiteral("給料"), QStringLiteral("未払金")};
    static const QStringList memos{QStringLiteral("スーパー"), QStringLiteral("電気代 11月分"),
                                   QStringLiteral("給与振込（配偶者） 11月分"), QStringLiteral("カード引落"),
                                   QStringLiteral("コンビニ"), QStringLiteral("ガソリン"), QStringLiteral("書籍"),
                                   QStringLiteral("固定資産税第3期分（令和7年度） 口座振替・前年の未納分を含む")};
    ReportData data;
    data.headerLines = {{QStringLiteral("期間：2025/ 01/ 01～2025/ 12/ 31"), QString(), QStringLiteral("作成日：2026/ 01/ 10")}};
    data.headerLines.resize(layout.headerLines.size());
    data.rows.reserve(std::size_t(rows));
    const QDate first(2025, 1, 1);
    for (int i = 0; i < rows; ++i) {
        const qint64 yen = 100 + (qint64(i) * 7919) % 250'000;
        data.rows.push_back({first.addDays(i * 365 / rows), QString::number(100'000 + i), accounts[i % accounts.size()],
                             Money::fromYen(yen), accounts[(i + 3) % accounts.size()], Money::fromYen(yen),
                             memos[i % memos.size()]});
    }
    return data;
}

void BM_PrintJournalYearToPdf(benchmark::State& state)
{
    const ReportProject project = readReportProject(QStringLiteral(TOLVA_REPORT_PROJECT));
    const ReportLayout layout = *project.find(QStringLiteral("rShiwake"));
    const ReportData data = journalYear(layout, rowCount());
    QTemporaryDir dir;
    const char* keep = std::getenv("TOLVA_BENCH_PDF");
    const QString file = keep ? QString::fromLocal8Bit(keep) : dir.filePath(QStringLiteral("journal.pdf"));
    const double before = statusMiB("VmRSS");
    resetPeak();
    int pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        pages = paintReport(layout, data, printer);
    }
    state.counters["rows"] = double(data.rows.size());
    state.counters["pages"] = pages;
    state.counters["MiB_before"] = before;
    state.counters["MiB_added_peak"] = statusMiB("VmHWM") - before;
    state.counters["PDF_MiB"] = QFile(file).size() / 1048576.0;
}

// The preview of the same year as a user looks through it: laid out (every row measured), shown
// at 100 %, then 200 pages visited from the first to the last. Memory is counted from before
// the rows were made, so the figure is all the print takes while its preview is open.
void BM_PreviewJournalYear(benchmark::State& state)
{
    const ReportProject project = readReportProject(QStringLiteral(TOLVA_REPORT_PROJECT));
    const ReportLayout layout = *project.find(QStringLiteral("rShiwake"));
    const double before = statusMiB("VmRSS");
    resetPeak();
    const ReportData data = journalYear(layout, rowCount());
    int pages = 0;
    double layOutMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::optional<LaidOutReport> laidOut = LaidOutReport::layOut(layout, data);
        layOutMs = double(timer.nsecsElapsed()) / 1e6;
        struct Pages final : ReportPages {
            explicit Pages(const LaidOutReport& laidOut) : laidOut(laidOut) {}
            int pageCount() const override { return laidOut.pageCount(); }
            QPageLayout pageLayout() const override { return laidOut.pageLayout(); }
            void drawPage(QPainter& painter, int page) const override { laidOut.drawPage(painter, page); }
            const LaidOutReport& laidOut;
        } report(*laidOut);
        pages = report.pageCount();
        ReportPreview preview(report, QStringLiteral("rShiwake"), nullptr);
        preview.show();
        for (int i = 0; i < 200; ++i) {
            preview.showPage(int(qint64(pages - 1) * i / 199));
            preview.repaint();
            QCoreApplication::processEvents();
        }
    }
    state.counters["rows"] = double(data.rows.size());
    state.counters["pages"] = pages;
    state.counters["layout_ms"] = layOutMs;
    state.counters["MiB_before"] = before;
    state.counters["MiB_added_peak"] = statusMiB("VmHWM") - before;
}

// The desktop's own preview, driven as a user drives it: the PDF's file name is the one
// question it asks, answered here; everything else goes to the desktop prompter, whose modal
// preview is looked through and printed from a timer once it is up.
class PrintingPrompter final : public Prompter {
public:
    PrintingPrompter(Prompter& desktop, QString pdf) : desktop_(desktop), pdf_(std::move(pdf)) {}

    // A message would wait for a click that never comes: it is kept for the run to fail with.
    void information(QWidget*, const QString& text) override { told << text; }
    void error(QWidget*, const QString& text, const QString& detail) override { told << text + u' ' + detail; }
    bool confirm(QWidget*, const QString&, QuestionKind) override { return true; }
    Answer ask(QWidget*, const QString&) override { return Answer::Yes; }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override
    {
        return pdf_;
    }
    std::optional<QString> openFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void setClipboardText(const QString&) override {}
    QString clipboardText() override { return {}; }
    bool openUrl(const QUrl&) override { return false; }
    void previewReport(QWidget* parent, const QString& title, const ReportLayOut& layOut, const QString& pdfPath) override
    {
        driveWhenShown();
        desktop_.previewReport(parent, title, layOut, pdfPath);
    }

    QStringList told;
    int pages = 0;
    double rssWithPreviewMiB = 0;  // laid out, shown, 200 pages looked at
    double rssAfterPdfMiB = 0;

private:
    void driveWhenShown()
    {
        QTimer::singleShot(10, [this] {
            auto* preview = dynamic_cast<ReportPreview*>(QApplication::activeModalWidget());
            if (!preview || !preview->windowHandle() || !preview->windowHandle()->isExposed()) {
                driveWhenShown();
                return;
            }
            pages = preview->findChild<QSpinBox*>(QStringLiteral("page"))->maximum();
            if (const char* zoom = std::getenv("TOLVA_BENCH_ZOOM"))
                preview->setZoom(std::atof(zoom));
            for (int i = 0; i < 200; ++i) {
                preview->showPage(int(qint64(pages - 1) * i / 199));
                preview->repaint();
                QCoreApplication::processEvents();
            }
            rssWithPreviewMiB = statusMiB("VmRSS");
            preview->findChild<QAction*>(QStringLiteral("savePdf"))->trigger();
            rssAfterPdfMiB = statusMiB("VmRSS");
            preview->reject();
        });
    }

    Prompter& desktop_;
    QString pdf_;
};

// The whole program's memory as a user meets it: the journal window on the million-row books,
// 仕訳帳 of a year (argument: the year; 2025 holds 118,412 rows, 2026 up to its last day
// 111,238), its preview looked through, saved as a PDF and closed. Counters are the process's
// own: resident before the window opened, with the window, at the peak (from the window on),
// with the preview, after the PDF and after the preview closed. TOLVA_BENCH_ZOOM=4 looks
// through the pages at 400 % (1 is 100 %, where the preview opens).
void BM_PrintJournalYearFromWindow(benchmark::State& state)
{
    const auto& b = benchbooks::books(1'000'000);
    const int year = int(state.range(0));
    QTemporaryDir dir;
    const char* keep = std::getenv("TOLVA_BENCH_PDF");
    const QString file = keep ? QString::fromLocal8Bit(keep) : dir.filePath(QStringLiteral("journal.pdf"));
    setPrompter(nullptr);
    PrintingPrompter driver(prompter(), file);
    setPrompter(&driver);
    const double atStart = statusMiB("VmRSS");
    double withWindow = 0;
    double peak = 0;
    double afterClose = 0;
    for (auto _ : state) {
        (void)Database::forFolder(b.folder);
        programState().dataFolder = b.folder;
        Tdm01Keiri dm{programState()};
        dm.DataModuleCreate(b.folder);
        for (auto [query, sql] : {std::pair{&dm.q25kamoku2, "select * from kamoku02"},
                                  std::pair{&dm.q16temp1, "select * from kamoku02"}, std::pair{&dm.q26temp, "select * from yoto"}}) {
            query->setSql(QString::fromLatin1(sql));
            query->open();
        }
        {
            TMainInput window(dm);
            window.show();
            QCoreApplication::processEvents();
            withWindow = statusMiB("VmRSS");
            resetPeak();
            const auto& c = window.controls();
            c.period->setChecked(true);
            c.periodFrom->setDate(QDate(year, 1, 1));
            c.periodTo->setDate(QDate(year, 12, 31));
            window.N3Click();
            peak = statusMiB("VmHWM");
            afterClose = statusMiB("VmRSS");
            window.close();
        }
        dm.closeAll();
        Database::closeAll();
    }
    setPrompter(nullptr);
    if (!driver.told.isEmpty() || !QFileInfo(file).isFile()) {
        const std::string why = ("no PDF written: " + driver.told.join(u'\n')).toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["pages"] = driver.pages;
    state.counters["MiB_at_start"] = atStart;
    state.counters["MiB_with_window"] = withWindow;
    state.counters["MiB_peak"] = peak;
    state.counters["MiB_with_preview"] = driver.rssWithPreviewMiB;
    state.counters["MiB_after_pdf"] = driver.rssAfterPdfMiB;
    state.counters["MiB_after_close"] = afterClose;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    keepLargeBlocks();  // as every program of ours starts
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_PrintJournalYearToPdf", BM_PrintJournalYearToPdf)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PreviewJournalYear", BM_PreviewJournalYear)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PrintJournalYearFromWindow", BM_PrintJournalYearFromWindow)
        ->Arg(2025)
        ->Arg(2026)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
