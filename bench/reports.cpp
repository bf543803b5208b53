// The to-do printout: building, preparing and writing to PDF a table of
// 5,000 to-dos (due date, subject, completion) against a plain QPainter loop
// that draws the same texts and row lines into a QPdfWriter with the same
// page breaks. Checked: the ratio at most 3, and growth from 1,000 to 5,000
// rows no steeper than the plain loop's (no re-layout of earlier pages, no
// per-row query).

#include "bench/BenchRatios.h"
#include "bench/BenchReports.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWidgets.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTime.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Views[i] holds ReportBenchSizes[i] to-dos, and the benchmark functions pass the same index for
// both arrays.
struct TReportBenchSet : vexabench::TReportBench {
    std::unique_ptr<TToDoView> Views[2];
};
TReportBenchSet* ReportBench = nullptr;
constexpr int ReportBenchSizes[2] = {1000, 5000};

// Fills both views before anything is measured. OpenReportBench comes first because the views are
// built on its DB.
void ReportBenchData() {
    ReportBench = new TReportBenchSet;
    vexabench::OpenReportBench(*ReportBench);
    Settings::ToDos::PrintEmptyFields = true;
    for (int v = 0; v < 2; ++v) {
        auto view = std::make_unique<TToDoView>(ReportBench->DB, 3);
        for (int field : {305, 306, 307}) view->Fields().AddNew()->SetidField(field);
        for (int i = 0; i < ReportBenchSizes[v]; ++i) {
            TToDo* todo = view->ToDos().AddNew();
            todo->SetTitle(QStringLiteral("Task number %1 of the benchmark list").arg(i));
            // Days stop at 28, so every month, February included, gets a valid date: i = 13 gives
            // 14 February.
            todo->SetDueDate(TDateTime::EncodeDate(2024, 1 + i % 12, 1 + i % 28));
            todo->SetCompletion(i % 100);
        }
        ReportBench->Views[v] = std::move(view);
    }
}

// The report and data module are made anew inside the loop, so each iteration pays for building,
// preparing and export, with nothing carried over from the last one.
void ReportBenchPrint(benchmark::State& State, int Index) {
    const QString file = ReportBench->Dir.filePath(QStringLiteral("report.pdf"));
    for (auto _ : State) {
        TfrxReport report;
        TReportsDM dm;
        dm.ToDosReport(report, *ReportBench->Views[Index], rsStandart);
        report.PrepareReport();
        // The page count guards against a printout that saves but lacks rows. At least 16 pages
        // are asked for 1,000 rows and 83 for 5,000; at 56 rows a page they need 18 and 90. If
        // saving fails, the count is not looked at.
        if (!report.SaveToPdf(file) || report.PreparedPages().Count() < ReportBenchSizes[Index] / 60) {
            ++ReportBench->BadRuns;
            State.SkipWithError("the printout did not come out");
            break;
        }
    }
}

// The same texts, rows of 18 units, 56 rows a page, drawn directly.
void ReportBenchPlain(benchmark::State& State, int Index) {
    const QString file = ReportBench->Dir.filePath(QStringLiteral("plain.pdf"));
    TToDoView& view = *ReportBench->Views[Index];
    for (auto _ : State) {
        QPdfWriter writer(file);
        // At 96 dots per inch a painter unit is 1/96 inch, so 37.8 is 10 mm and the width of 718.1
        // is 190 mm: an A4 sheet with 10 mm free on either side. Resolution, page size and margins
        // are set before the painter opens so that they apply to the first page.
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Without margins of the writer's own, coordinates count from the sheet's edge; the loop
        // adds the 37.8 itself.
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        QFont font(ReportBench->Family);
        font.setPointSizeF(9);
        painter.setFont(font);
        const double left = 37.8, width = 718.1;
        double y = 37.8 + 20;
        int onPage = 0;
        TVexaItemList* list = view.GetDataList();
        for (qsizetype i = 0; i < list->Count(); ++i) {
            // Tested before a row is drawn, so a page is begun only when a row needs it; exactly
            // 56 rows would leave no empty page behind. The last row of a full page ends at 57.8 +
            // 56 * 18 = 1065.8, within the sheet's height of about 1122.
            if (onPage == 56) {
                writer.newPage();
                y = 37.8 + 20;
                onPage = 0;
            }
            TToDo& todo = static_cast<TToDo&>(*list->Get(i));
            painter.drawText(QPointF(left + 3, y + 14), view.GetFieldText(todo, 305, false));
            painter.drawText(QPointF(left + 159, y + 14), todo.Title());
            painter.drawText(QPointF(left + width - 30, y + 14), QString::number(todo.Completion()) + QLatin1Char('%'));
            painter.drawLine(QPointF(left, y), QPointF(left + width, y));
            y += 18;
            ++onPage;
        }
        // Ending the painter finishes the PDF, so this must come before the file size is read.
        painter.end();
        benchmark::DoNotOptimize(QFile(file).size());
    }
}

void ReportPrint1000(benchmark::State& S) { ReportBenchPrint(S, 0); }
void ReportPrint5000(benchmark::State& S) { ReportBenchPrint(S, 1); }
void ReportPlain1000(benchmark::State& S) { ReportBenchPlain(S, 0); }
void ReportPlain5000(benchmark::State& S) { ReportBenchPlain(S, 1); }

// The data must exist before RunBenchmarks, because the benchmark functions dereference
// ReportBench without a check. The names registered here are repeated as literals in the verdict
// calls and have to match them.
int ReportBenchRun(int& argc, char** argv) {
    ReportBenchData();
    vexabench::RegisterFunctionPair("todos_1000", "report_pdf", "plain_pdf", ReportPrint1000, ReportPlain1000, 5);
    vexabench::RegisterFunctionPair("todos_5000", "report_pdf", "plain_pdf", ReportPrint5000, ReportPlain5000, 5);
    TRecordingReporter* rep = nullptr;
    vexabench::RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "to-do printout of 5,000 rows to PDF / plain QPainter loop", "todos_5000/report_pdf",
            "todos_5000/plain_pdf", 0, 3.0, "3");
    v.Scaling(*rep, "to-do printout from 1,000 to 5,000 rows", "todos_5000/report_pdf", "todos_1000/report_pdf",
              "todos_5000/plain_pdf", "todos_1000/plain_pdf");
    v.WrongRuns(ReportBench->BadRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    vexabench::WidgetsBenchMain(argc, argv, "bench_reports", ReportBenchRun);
}
