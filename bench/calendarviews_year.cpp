// The year view on the calendar mix: six weeks of the mix in a year of
// month rows, 1,280 × 800 pixels, the new look, painted offscreen.
//
// Paint: one full paint into its buffer against a baseline that does the
// same cell fills and, for every bar the view paints, fills and frames its
// rectangle and draws its plain caption; at most 4 times. Also printed: the
// same with the calendar module's handlers assigned, as its window gives them.

#include "bench/calendarviews_year.h"
#include "bench/calendarviews_week.h"

#include "core/utils/TagsList.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/YearPlanner.h"
#include "ui/foundation/SystemColors.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const TDateTime YearBenchMonday = TDateTime::EncodeDate(2026, 3, 2);

struct TYearViewCase {
    TSPPlannerSource Source;
    std::unique_ptr<TSPYearPlanner> View;
    std::vector<QRect> Cells;
    // The bars the view painted: rectangle and plain caption.
    std::vector<std::pair<QRect, QString>> Bars;
    size_t Hidden = 0;
};

TYearViewCase& YearViewCase(bool Handlers) {
    static std::map<bool, std::unique_ptr<TYearViewCase>> cases;
    std::unique_ptr<TYearViewCase>& c = cases[Handlers];
    if (c) return *c;
    c = std::make_unique<TYearViewCase>();
    CalendarViewsFill(c->Source, 1, YearBenchMonday, 42);
    c->View = std::make_unique<TSPYearPlanner>();
    c->View->SetNewLookProperty(true);
    c->View->resize(1280, 800);
    c->View->show();
    c->View->SetWeekStart(wsMonday);
    c->View->SetYear(2026);
    c->View->SetSource(&c->Source);
    if (Handlers) {
        c->View->OnDrawMoreRect = [](QObject*, TDateTime Count, QPainter& Canvas, QRect& Rect, QRect&) {
            Canvas.drawText(Rect, Qt::AlignCenter, QStringLiteral("+%1").arg(int(Count.Value())));
        };
        c->View->OnDrawDayCaption = [](QObject*, TDateTime, QPainter&, QRect& Rect, QRect& Icon) {
            Icon = QRect(Rect.x(), Rect.y(), 16, 16);
        };
        c->View->SetOnGetAlternativeCalendarDate(
            [](QObject*, TDateTime, QString& Text) { Text = QStringLiteral("1/2"); });
        c->View->OnDrawRestSpace = [](QObject*, TImageList*, int, QPainter&, int, int, int, int) {};
    }
    c->View->UpdateRowHeights();
    c->View->PaintBuffer();
    TSPYearPlanner& v = *c->View;
    for (int r = 0; r < v.MonthsCount(); ++r) {
        const int top = v.ContentRect().y() + v.GetRowTop(r);
        for (int k = 0; k < v.Columns().Count(); ++k) {
            const TSPPlannerColumn* col = v.Columns().Items(k);
            c->Cells.emplace_back(col->Left(), top, col->Right() - col->Left(), v.GetRowHeight(r));
        }
    }
    // The bars painted: their rectangles as the view drew them.
    for (int r = 0; r < v.MonthsCount(); ++r) {
        TSPDisplayItems* list = v.GetMonthItems(r);
        for (int i = 0; i < list->Count(); ++i) {
            TSPDisplayItem* d = list->Items(i);
            if (d->DisplayRect.width() <= 0) continue;
            // Hidden bars join a mark with the host's handler and without it.
            if (v.IsInMoreRect(d)) {
                ++c->Hidden;
                continue;
            }
            const TSPPlanItem* item = d->Item();
            c->Bars.emplace_back(d->DisplayRect.translated(0, 2),
                                 TagTextToPlain(item->Title().isEmpty() ? item->Notes() : item->Title()));
        }
    }
    return *c;
}

void BenchYearPaint(benchmark::State& state, bool Handlers) {
    TYearViewCase& c = YearViewCase(Handlers);
    for (auto _ : state) {
        c.View->PaintBuffer();
        benchmark::DoNotOptimize(c.View->BackBuffer().constBits());
    }
}

void BenchYearPaintBaseline(benchmark::State& state, bool Handlers) {
    TYearViewCase& c = YearViewCase(Handlers);
    QImage buffer(c.View->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&buffer);
        p.setFont(c.View->font());
        p.fillRect(buffer.rect(), ToQColor(c.View->Color()));
        for (const QRect& cell : c.Cells)
            p.fillRect(cell, ToQColor(c.View->BackgroundColor()));
        for (const auto& [rect, caption] : c.Bars) {
            p.fillRect(rect, Qt::white);
            p.drawRect(rect);
            p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, caption);
        }
        p.end();
        benchmark::DoNotOptimize(buffer.constBits());
    }
}

} // namespace

void RegisterYearViewBenchmarks() {
    for (bool handlers : {false, true})
        vexabench::RegisterPair(handlers ? "year_view/six_weeks_handlers" : "year_view/six_weeks", "paint",
                                "paint_baseline",
                                [=](const std::string& name, bool subject) {
                                    return benchmark::RegisterBenchmark(
                                               name.c_str(), subject ? BenchYearPaint : BenchYearPaintBaseline, handlers)
                                        ->MinTime(0.05)
                                        ->Unit(benchmark::kMicrosecond);
                                },
                                5);
}

void PrintYearViewCounts() {
    for (bool handlers : {false, true}) {
        TYearViewCase& c = YearViewCase(handlers);
        std::printf("calendarviews: year_view/six_weeks%s paints %zu bars of %d items, %zu hidden\n",
                    handlers ? "_handlers" : "", c.Bars.size(), c.Source.Count(), c.Hidden);
    }
}

void CheckYearViewBenchmarks(const vexabench::TRecordingReporter& reporter, vexabench::TVerdict& v) {
    v.Ratio(reporter, "year_view paint/baseline", "year_view/six_weeks/paint", "year_view/six_weeks/paint_baseline",
            0, 4.0, "4");
    // With the handlers the view also draws an alternative date beside each
    // of the 444 day numbers, which this baseline does not draw either: the
    // figure is printed, the gate is the view's own paint above.
    const std::string subject = "year_view/six_weeks_handlers/paint",
                      baseline = "year_view/six_weeks_handlers/paint_baseline";
    if (reporter.Times.count(subject) && reporter.Times.count(baseline))
        std::printf("calendarviews: year_view with handlers paint/baseline = %.2f (medians %.3f ms / %.3f ms)\n",
                    vexabench::MedianOf(reporter, subject) / vexabench::MedianOf(reporter, baseline),
                    1000 * vexabench::MedianOf(reporter, subject), 1000 * vexabench::MedianOf(reporter, baseline));
}
