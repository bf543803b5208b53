// Paging through the print preview: drawing one prepared page of a long
// report at 100 % into an image against drawing the same page's text runs
// with a plain QPainter loop. Checked: the ratio at most 2, for a report of
// 50 pages and of 1,000 pages alike (a page change draws the page it shows;
// nothing is laid out again).

#include "bench/BenchReports.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWidgets.h"
#include "exchange/reports/PreparedPages.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/UserDataSet.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// A table of two text columns, 52 rows of 20 units to an A4 page.
struct TPreviewReport {
    // Prepares the whole report in the constructor, so layout is finished before a benchmark
    // starts its timer and the loops measure drawing alone.
    explicit TPreviewReport(int Pages) {
        // 50 pages give 2,600 records and 1,000 pages give 52,000. If the band height or page
        // setup changes, 52 must change too, or PreviewPage counts a bad run.
        Rows.RangeEndCount = Pages * 52;
        // The handler keeps this object's address, so the object must stay where it was built;
        // Reports holds it by pointer. A name other than "A" gets the second text: record 3 yields
        // "Row 4 of the long list" and "Second column 21".
        Rows.OnGetValue = [this](const QString& Name, QVariant& Value) {
            Value = Name == QLatin1String("A") ? QStringLiteral("Row %1 of the long list").arg(Rows.RecNo() + 1)
                                               : QStringLiteral("Second column %1").arg(Rows.RecNo() * 7);
        };
        Report.AddDataSet(&Rows);
        TfrxReportPage* page = Report.AddPage();
        page->Name = QStringLiteral("Page1");
        page->SetDefaults();
        page->Font.setFamily(ReportFontName);
        TfrxBand* band = page->AddBand(TfrxBandKind::MasterData);
        band->Name = QStringLiteral("MasterData1");
        // Band and memos name their data set by text, which has to match the name given to Rows
        // below.
        band->DataSet = QStringLiteral("Rows");
        band->Height = 20;
        for (int c = 0; c < 2; ++c) {
            auto* memo = band->Add<TfrxMemoView>();
            memo->Name = QStringLiteral("Memo%1").arg(c + 1);
            memo->DataSet = QStringLiteral("Rows");
            memo->DataField = c == 0 ? QStringLiteral("A") : QStringLiteral("B");
            // The columns start at 0 and 350 and are 340 wide, which leaves a gap of 10 between
            // their frames.
            memo->Left = c * 350;
            memo->Width = 340;
            memo->Height = 20;
            memo->Font.setFamily(ReportFontName);
            memo->Font.setPointSizeF(9);
            memo->Frame.SetAll(true);
        }
        Report.PrepareReport();
    }
    // Declared before Report, which is given its address: members are destroyed in reverse order,
    // so Rows outlives Report.
    TfrxUserDataSet Rows{QStringLiteral("Rows")};
    TfrxReport Report;
};

vexabench::TReportBench* Bench = nullptr;
// Shares its index with PageCounts. Both sides of a pair read the same prepared report, so they
// draw the same content.
std::unique_ptr<TPreviewReport> Reports[2];
constexpr int PageCounts[2] = {50, 1000};

// A4 at 96 dots per inch, as the preview shows a page at 100 %.
QImage& Canvas() {
    // 210 x 297 mm at 96 dots per inch is 793.7 x 1122.5, rounded up. Being static, the image is
    // allocated once and reused by both sides.
    static QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);
    return image;
}

void PreviewPage(benchmark::State& State, int Index) {
    const TPreparedPages& pages = Reports[Index]->Report.PreparedPages();
    // A page from the middle: index 25 of 50, or 500 of 1,000.
    const int shown = pages.Count() / 2;
    for (auto _ : State) {
        Canvas().fill(Qt::white);
        QPainter painter(&Canvas());
        pages.PaintPage(painter, shown);
        painter.end();
        benchmark::DoNotOptimize(Canvas().constBits());
    }
    // Checked once per call, outside the timed loop; the count reaches the verdict through
    // WrongRuns.
    if (pages.Count() != PageCounts[Index]) ++Bench->BadRuns;
}

void PlainPage(benchmark::State& State, int Index) {
    // Picks the same page as PreviewPage as long as the report has the expected page count.
    const TPreparedPage& page = Reports[Index]->Report.PreparedPages().Page(PageCounts[Index] / 2);
    for (auto _ : State) {
        Canvas().fill(Qt::white);
        QPainter painter(&Canvas());
        for (const TPreparedItem& item : page.Items)
            if (item.Kind == TPreparedItem::pkText) {
                painter.setFont(item.Font);
                painter.setPen(item.Color);
                // drawText at a point expects the baseline, hence top plus ascent: a top of 100
                // and an ascent of 9 draw at 109.
                painter.drawText(QPointF(item.Rect.left(), item.Rect.top() + item.Ascent), item.Text);
            } else if (item.Kind == TPreparedItem::pkLine || item.Kind == TPreparedItem::pkRect) {
                painter.setPen(item.Color);
                painter.drawLine(item.Rect.topLeft(), item.Rect.bottomRight());
            }
        // The painter must let go of the image before its pixels are read and the next pass fills
        // it.
        painter.end();
        benchmark::DoNotOptimize(Canvas().constBits());
    }
}

void Preview50(benchmark::State& S) { PreviewPage(S, 0); }
void Preview1000(benchmark::State& S) { PreviewPage(S, 1); }
void Plain50(benchmark::State& S) { PlainPage(S, 0); }
void Plain1000(benchmark::State& S) { PlainPage(S, 1); }

int PreviewBenchRun(int& argc, char** argv) {
    Bench = new vexabench::TReportBench;
    vexabench::OpenReportBench(*Bench);
    // Both reports must exist before RunBenchmarks, since the benchmark functions dereference them
    // unchecked.
    for (int i = 0; i < 2; ++i) Reports[i] = std::make_unique<TPreviewReport>(PageCounts[i]);
    vexabench::RegisterFunctionPair("page_of_50", "preview_page", "plain_page", Preview50, Plain50, 9, 20,
                                    benchmark::kMicrosecond);
    vexabench::RegisterFunctionPair("page_of_1000", "preview_page", "plain_page", Preview1000, Plain1000, 9, 20,
                                    benchmark::kMicrosecond);
    TRecordingReporter* rep = nullptr;
    vexabench::RunBenchmarks(argc, argv, rep);
    TVerdict v;
    // The names are family/subject and family/baseline and must match the registrations above.
    v.Ratio(*rep, "one preview page of 50 at 100 % / plain QPainter loop", "page_of_50/preview_page",
            "page_of_50/plain_page", 0, 2.0, "2");
    v.Ratio(*rep, "one preview page of 1,000 at 100 % / plain QPainter loop", "page_of_1000/preview_page",
            "page_of_1000/plain_page", 0, 2.0, "2");
    // Judges the preview's growth against the plain loop's, so a cost that rises with the page
    // count shows up even if both ratios pass.
    v.Scaling(*rep, "a preview page from a 50-page to a 1,000-page report", "page_of_1000/preview_page",
              "page_of_50/preview_page", "page_of_1000/plain_page", "page_of_50/plain_page");
    v.WrongRuns(Bench->BadRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    vexabench::WidgetsBenchMain(argc, argv, "bench_reports_preview", PreviewBenchRun);
}
