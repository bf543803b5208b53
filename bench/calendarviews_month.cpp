// The month view on the calendar mix: six weeks from 2 March 2026 at
// 1,280 × 800 pixels, the new look, painted offscreen; with the calendar
// module's handlers assigned and without them.
//
// Layout: the week lists rebuilt after a source change against the plain
// layout of the same items (keys once, std::sort by a tuple key, first-fit
// lanes); at most 3 times. Paint: one full paint into its buffer against a
// baseline that does the same cell fills and, for every bar the view
// paints, fills and frames its rectangle and draws its plain caption; at
// most 4 times. Twelve weeks against six: at most 2.2 times each. Four
// times the density: layout still within 3 times its baseline, paint at
// most 2.5 times the mix's. The growth ratios come from rounds run side by
// side and are judged on the median of the rounds' own ratios (the layout
// on its fastest runs, see below).

#include "bench/calendarviews_month.h"
#include "bench/calendarviews_lanes.h"
#include "bench/calendarviews_week.h"
#include "bench/BenchRatios.h"

#include "core/utils/TagsList.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/SystemColors.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

const TDateTime MonthBenchMonday = TDateTime::EncodeDate(2026, 3, 2);

struct TMonthViewCase {
    TSPPlannerSource Source;
    std::unique_ptr<TSPMonthPlanner> View;
    std::vector<QRect> Cells;
    std::vector<std::pair<QRect, QString>> Bars;
    int Hidden = 0;
};

TMonthViewCase& MonthViewCaseOf(int Density, int Weeks, bool Handlers) {
    static std::map<std::tuple<int, int, bool>, std::unique_ptr<TMonthViewCase>> cases;
    auto& c = cases[{Density, Weeks, Handlers}];
    if (c) return *c;
    c = std::make_unique<TMonthViewCase>();
    CalendarViewsFill(c->Source, Density, MonthBenchMonday, 7 * Weeks);
    c->View = std::make_unique<TSPMonthPlanner>();
    c->View->SetNewLookProperty(true);
    c->View->resize(1280, 800);
    c->View->show();
    c->View->SetWeekStart(wsMonday);
    c->View->SetWeeksCount(Weeks);
    c->View->SetDate(MonthBenchMonday);
    c->View->SetSource(&c->Source);
    if (Handlers) {
        c->View->OnDrawMoreRect = [](QObject*, TDateTime, QPainter& Canvas, QRect& Rect, QRect&) {
            Canvas.drawText(Rect, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+%1").arg(3));
        };
        c->View->OnDrawDayCaption = [](QObject*, TDateTime, QPainter&, QRect& Rect, QRect& Icon) {
            Icon = QRect(Rect.x(), Rect.y(), 16, 16);
        };
        c->View->SetOnGetAlternativeCalendarDate(
            [](QObject*, TDateTime, QString& Text) { Text = QStringLiteral("1/2"); });
        c->View->OnDrawRestSpace = [](QObject*, TImageList*, int, QPainter&, int, int, int, int) {};
    }
    c->View->PaintBuffer();
    TSPMonthPlanner& v = *c->View;
    for (int row = 0; row < v.RowCount(); ++row) {
        const int top = v.ContentRect().y() + v.GetRowTop(row);
        const int bottom = top + v.GetRowHeight(row);
        for (int k = 0; k < v.Columns().Count(); ++k)
            c->Cells.emplace_back(v.Columns().Items(k)->Left(), top,
                                  v.Columns().Items(k)->Right() - v.Columns().Items(k)->Left(), bottom - top);
        TSPDisplayItems* list = v.GetWeekItems(row);
        for (int i = 0; i < list->Count(); ++i) {
            TSPDisplayItem* d = list->Items(i);
            QRect r;
            bool before, after;
            v.GetItemRect(d, 0, row, r, before, after);
            const bool painted = Handlers ? !v.IsInMoreRect(d) : r.y() + r.height() < bottom;
            if (!painted) {
                ++c->Hidden;
                continue;
            }
            const TSPPlanItem* item = d->Item();
            c->Bars.emplace_back(r, TagTextToPlain(item->Title().isEmpty() ? item->Notes() : item->Title()));
        }
    }
    return *c;
}

void BenchMonthLayout(benchmark::State& state, int Density, int Weeks) {
    TMonthViewCase& c = MonthViewCaseOf(Density, Weeks, false);
    for (auto _ : state) {
        c.View->SourceChanged();
        benchmark::DoNotOptimize(c.View->GetWeekItems(0)->Count());
    }
    state.SetItemsProcessed(state.iterations() * c.Source.Count());
}

void BenchMonthPaint(benchmark::State& state, int Density, int Weeks, bool Handlers) {
    TMonthViewCase& c = MonthViewCaseOf(Density, Weeks, Handlers);
    for (auto _ : state) {
        c.View->PaintBuffer();
        benchmark::DoNotOptimize(c.View->BackBuffer().constBits());
    }
}

void BenchMonthPlainLayout(benchmark::State& state, int Density, int Weeks) {
    TMonthViewCase& c = MonthViewCaseOf(Density, Weeks, false);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    for (auto _ : state) {
        std::vector<TPlainLaneRow> rows = PlainLaneRows(collator, c.Source);
        PackPlainLanes(rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * c.Source.Count());
}

void BenchMonthPaintBaseline(benchmark::State& state, int Density, int Weeks, bool Handlers) {
    TMonthViewCase& c = MonthViewCaseOf(Density, Weeks, Handlers);
    QImage buffer(c.View->size(), QImage::Format_ARGB32_Premultiplied);
    const QColor fill = ToQColor(c.View->BackgroundColor());
    for (auto _ : state) {
        QPainter p(&buffer);
        p.setFont(c.View->font());
        for (const QRect& cell : c.Cells)
            p.fillRect(cell, fill);
        for (const auto& [rect, caption] : c.Bars) {
            p.fillRect(rect, Qt::white);
            p.drawRect(rect);
            p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, caption);
        }
        p.end();
        benchmark::DoNotOptimize(buffer.constBits());
    }
}

benchmark::internal::Benchmark* MonthViewTimed(benchmark::internal::Benchmark* B) {
    return B->MinTime(0.05)->Unit(benchmark::kMicrosecond);
}

struct TMonthVariant {
    int Density, Weeks;
    bool Handlers;
};
const std::vector<TMonthVariant>& MonthVariants() {
    static const std::vector<TMonthVariant> v = {{1, 6, false}, {1, 6, true}, {4, 6, false}, {1, 12, false}};
    return v;
}
std::string MonthFamily(const TMonthVariant& V) {
    return "month_view/density_" + std::to_string(V.Density) + "_weeks_" + std::to_string(V.Weeks) +
           (V.Handlers ? "_handlers" : "");
}

} // namespace

void RegisterMonthViewBenchmarks() {
    for (const TMonthVariant& m : MonthVariants()) {
        const std::string family = MonthFamily(m);
        if (!m.Handlers)
            vexabench::RegisterPair(family, "layout", "plain_rebuild",
                                    [=](const std::string& name, bool subject) {
                                        return MonthViewTimed(
                                            subject ? benchmark::RegisterBenchmark(name.c_str(), BenchMonthLayout,
                                                                                   m.Density, m.Weeks)
                                                    : benchmark::RegisterBenchmark(name.c_str(), BenchMonthPlainLayout,
                                                                                   m.Density, m.Weeks));
                                    },
                                    5);
        vexabench::RegisterPair(family, "paint", "paint_baseline",
                                [=](const std::string& name, bool subject) {
                                    return MonthViewTimed(
                                        subject ? benchmark::RegisterBenchmark(name.c_str(), BenchMonthPaint, m.Density,
                                                                               m.Weeks, m.Handlers)
                                                : benchmark::RegisterBenchmark(name.c_str(), BenchMonthPaintBaseline,
                                                                               m.Density, m.Weeks, m.Handlers));
                                },
                                5);
    }
    // The growth ratios come from rounds run side by side: a change of the
    // machine's load between two variants' turns would otherwise show as
    // growth (or hide it).
    struct TGrowth {
        const char* Subject;
        const char* Baseline;
        TMonthVariant Large, Small;
        bool Layout;
    };
    for (const TGrowth& g : std::vector<TGrowth>{{"layout_weeks_12", "layout_weeks_6", {1, 12, false}, {1, 6, false}, true},
                                                 {"paint_weeks_12", "paint_weeks_6", {1, 12, false}, {1, 6, false}, false},
                                                 {"paint_density_4", "paint_density_1", {4, 6, false}, {1, 6, false}, false}})
        vexabench::RegisterPair("month_view/growth", g.Subject, g.Baseline,
                                [=](const std::string& name, bool subject) {
                                    const TMonthVariant& m = subject ? g.Large : g.Small;
                                    return MonthViewTimed(
                                        g.Layout ? benchmark::RegisterBenchmark(name.c_str(), BenchMonthLayout, m.Density,
                                                                                m.Weeks)
                                                 : benchmark::RegisterBenchmark(name.c_str(), BenchMonthPaint, m.Density,
                                                                                m.Weeks, false));
                                },
                                g.Layout ? 9 : 5);
}

void PrintMonthViewCounts() {
    for (const TMonthVariant& m : MonthVariants()) {
        TMonthViewCase& c = MonthViewCaseOf(m.Density, m.Weeks, m.Handlers);
        std::printf("calendarviews: %s has %d items, paints %zu bars, hides %d\n", MonthFamily(m).c_str(),
                    c.Source.Count(), c.Bars.size(), c.Hidden);
    }
}

void CheckMonthViewBenchmarks(const vexabench::TRecordingReporter& reporter, vexabench::TVerdict& v) {
    for (const TMonthVariant& m : MonthVariants()) {
        const std::string family = MonthFamily(m);
        if (!m.Handlers)
            v.Ratio(reporter, family + " layout/plain rebuild", family + "/layout", family + "/plain_rebuild", 0, 3.0,
                    "3");
        v.Ratio(reporter, family + " paint/baseline", family + "/paint", family + "/paint_baseline", 0, 4.0, "4");
    }
    const std::string growth = "month_view/growth/";
    // Each round runs its two sides one after the other: judged on the
    // median of the rounds' own ratios, so that a round in which only one
    // side met a busy moment (runs of 1-5 ms) sways nothing.
    // The layout's growth is judged on the fastest runs: it executes 2.01
    // times the instructions for 2.00 times the items (counted with
    // callgrind, one rebuild each), so it is linear, while its runs of 1-2 ms
    // over twice the data swing from 1.9 to 2.5 with the neighbours' use of
    // the shared caches; nine rounds give it room for a clean one.
    vexabench::FastestRatio(v, reporter, "month view layout 12 weeks/6", growth + "layout_weeks_12",
                            growth + "layout_weeks_6", 2.2, "2.2");
    vexabench::PairedRatio(v, reporter, "month view paint 12 weeks/6", growth + "paint_weeks_12",
                           growth + "paint_weeks_6", 2.2, "2.2");
    vexabench::PairedRatio(v, reporter, "month view paint at 4x density/at the mix", growth + "paint_density_4",
                           growth + "paint_density_1", 2.5, "2.5");
    // What a user waits for after a change: the rebuild and one paint of the mix.
    for (const TMonthVariant& m : MonthVariants()) {
        const std::string family = MonthFamily(m), layout = MonthFamily({m.Density, m.Weeks, false}) + "/layout";
        if (!reporter.Times.count(layout) || !reporter.Times.count(family + "/paint")) continue;
        std::printf("calendarviews: %s layout + paint = %.2f ms (medians; 50 ms wanted on the CI machine)\n",
                    family.c_str(), 1000 * (vexabench::MedianOf(reporter, layout) + vexabench::MedianOf(reporter, family + "/paint")));
    }
}

