// The year view on the calendar mix: six weeks of the mix in a year of
// month rows, 1,280 × 800 pixels, the new look, painted offscreen.
//
// Paint: one full paint into its buffer against a baseline that does the
// same cell fills and, for every bar the view paints, fills and frames its
// rectangle and draws its plain caption; at most 4 times.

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

TYearViewCase& YearViewCase() {
    static std::unique_ptr<TYearViewCase> c;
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
    for (int i = 0; i < c->Source.Count(); ++i) {
        const TSPPlanItem* item = c->Source.Items(i);
        if (item->DrawRect.isEmpty()) continue;
        c->Bars.emplace_back(item->DrawRect, TagTextToPlain(item->Title().isEmpty() ? item->Notes() : item->Title()));
    }
    for (const auto& more : v.MoreRects())
        c->Hidden += more->MoreItems().size();
    return *c;
}

void BenchYearPaint(benchmark::State& state) {
    TYearViewCase& c = YearViewCase();
    for (auto _ : state) {
        c.View->PaintBuffer();
        benchmark::DoNotOptimize(c.View->BackBuffer().constBits());
    }
}

void BenchYearPaintBaseline(benchmark::State& state) {
    TYearViewCase& c = YearViewCase();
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
    vexabench::RegisterPair("year_view/six_weeks", "paint", "paint_baseline",
                            [](const std::string& name, bool subject) {
                                return benchmark::RegisterBenchmark(name.c_str(),
                                                                    subject ? BenchYearPaint : BenchYearPaintBaseline)
                                    ->MinTime(0.05)
                                    ->Unit(benchmark::kMicrosecond);
                            },
                            5);
}

void PrintYearViewCounts() {
    TYearViewCase& c = YearViewCase();
    std::printf("calendarviews: year_view/six_weeks paints %zu bars of %d items, %zu hidden\n", c.Bars.size(),
                c.Source.Count(), c.Hidden);
}

void CheckYearViewBenchmarks(const vexabench::TRecordingReporter& reporter, vexabench::TVerdict& v) {
    v.Ratio(reporter, "year_view paint/baseline", "year_view/six_weeks/paint", "year_view/six_weeks/paint_baseline",
            0, 4.0, "4");
}
