// The calendar's month printout: building, preparing and writing to PDF the
// twelve month pages of a year with 10,000 events against a plain QPainter
// loop that draws the day numbers and up to four event titles a day at
// fixed positions into a QPdfWriter, a page a month. Checked: the ratio at
// most 4, and growth from 2,500 to 10,000 events no steeper than the plain
// loop's (the events of a day are found by their start, not by a scan of
// the view per day; row positions are not re-sorted per week).

#include "bench/BenchRatios.h"
#include "bench/BenchReports.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWidgets.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

struct TCalendarBenchSet : vexabench::TReportBench {
    std::unique_ptr<TTaskView> Views[2];
};
TCalendarBenchSet* CalendarBench = nullptr;
constexpr int CalendarBenchSizes[2] = {2500, 10000};

void CalendarBenchData() {
    CalendarBench = new TCalendarBenchSet;
    vexabench::OpenReportBench(*CalendarBench);
    Settings::Tasks::PrintEmptyFields = true;
    SetFirstDay(0);
    const double first = TDateTime::EncodeDate(2025, 1, 1).Value();
    for (int v = 0; v < 2; ++v) {
        auto view = std::make_unique<TTaskView>(CalendarBench->DB);
        for (int field : {204, 206}) view->Fields().AddNew()->SetidField(field);
        const int n = CalendarBenchSizes[v];
        for (int i = 0; i < n; ++i) {
            TTask* task = view->Tasks().AddNew();
            task->SetTitle(QStringLiteral("Event %1 of the year").arg(i));
            // Spread over the year's days and hours; every 40th lasts three days.
            const double start = first + std::floor(365.0 * i / n) + (8 + i % 10) / 24.0;
            task->SetAllDay(i % 40 == 0);
            task->SetStartTime(TDateTime(i % 40 == 0 ? std::floor(start) : start));
            task->SetEndTime(TDateTime(i % 40 == 0 ? std::floor(start) + 3 : start + 1 / 24.0));
        }
        CalendarBench->Views[v] = std::move(view);
    }
}

void CalendarBenchPrint(benchmark::State& State, int Index) {
    const QString file = CalendarBench->Dir.filePath(QStringLiteral("months.pdf"));
    const double from = TDateTime::EncodeDate(2025, 1, 1).Value(), to = TDateTime::EncodeDate(2025, 12, 31).Value();
    for (auto _ : State) {
        TfrxReport report;
        TReportsDM dm;
        dm.TasksReport(report, *CalendarBench->Views[Index], from, to, 2, -1, -1, rsStandart);
        report.PrepareReport();
        if (!report.SaveToPdf(file) || report.PreparedPages().Count() != 12) {
            ++CalendarBench->BadRuns;
            State.SkipWithError("the printout did not come out");
            break;
        }
    }
}

// Twelve landscape pages of six week rows, seven day cells each: the day
// number and the titles of the first four events of the day, found by a
// walk through the start-ordered events.
void CalendarBenchPlain(benchmark::State& State, int Index) {
    const QString file = CalendarBench->Dir.filePath(QStringLiteral("plain.pdf"));
    TTaskList& list = CalendarBench->Views[Index]->Tasks();
    for (auto _ : State) {
        std::vector<TTask*> events;
        events.reserve(size_t(list.Count()));
        for (qsizetype i = 0; i < list.Count(); ++i) events.push_back(list.Get(i));
        std::stable_sort(events.begin(), events.end(),
                         [](TTask* A, TTask* B) { return A->StartTime().Value() < B->StartTime().Value(); });
        QPdfWriter writer(file);
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        QFont font(CalendarBench->Family);
        font.setPointSizeF(8);
        painter.setFont(font);
        const double left = 37.8, top = 37.8 + 150, cellW = 1047.0 / 7, cellH = 95;
        size_t next = 0;
        for (int month = 1; month <= 12; ++month) {
            if (month > 1) writer.newPage();
            painter.drawText(QPointF(left + 15, 37.8 + 40), QStringLiteral("Month %1").arg(month));
            const double first = TDateTime::EncodeDate(2025, month, 1).Value();
            const double grid = first - (TDateTime(first).ISODayOfWeek() - 1);
            while (next > 0 && events[next - 1]->StartTime().Value() >= grid) --next;
            for (int cell = 0; cell < 42; ++cell) {
                const double day = grid + cell;
                const double x = left + (cell % 7) * cellW, y = top + (cell / 7) * cellH;
                painter.drawRect(QRectF(x, y, cellW, cellH));
                painter.drawText(QPointF(x + cellW - 20, y + 14), QString::number(TDateTime(day).ToQDate().day()));
                while (next < events.size() && events[next]->StartTime().Value() < day) ++next;
                int shown = 0;
                for (size_t k = next; k < events.size() && events[k]->StartTime().Value() < day + 1 && shown < 4; ++k)
                    painter.drawText(QPointF(x + 4, y + 34 + 18 * shown++), events[k]->Title());
            }
        }
        painter.end();
        benchmark::DoNotOptimize(QFile(file).size());
    }
}

void CalendarPrint2500(benchmark::State& S) { CalendarBenchPrint(S, 0); }
void CalendarPrint10000(benchmark::State& S) { CalendarBenchPrint(S, 1); }
void CalendarPlain2500(benchmark::State& S) { CalendarBenchPlain(S, 0); }
void CalendarPlain10000(benchmark::State& S) { CalendarBenchPlain(S, 1); }

int CalendarBenchRun(int& argc, char** argv) {
    CalendarBenchData();
    vexabench::RegisterFunctionPair("months_2500", "report_pdf", "plain_pdf", CalendarPrint2500, CalendarPlain2500, 5);
    vexabench::RegisterFunctionPair("months_10000", "report_pdf", "plain_pdf", CalendarPrint10000, CalendarPlain10000,
                                    5);
    TRecordingReporter* rep = nullptr;
    vexabench::RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "12-month printout of 10,000 events to PDF / plain QPainter loop", "months_10000/report_pdf",
            "months_10000/plain_pdf", 0, 4.0, "4");
    v.Scaling(*rep, "month printout from 2,500 to 10,000 events", "months_10000/report_pdf",
              "months_2500/report_pdf", "months_10000/plain_pdf", "months_2500/plain_pdf");
    v.WrongRuns(CalendarBench->BadRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    vexabench::WidgetsBenchMain(argc, argv, "bench_reports_calendar", CalendarBenchRun);
}
