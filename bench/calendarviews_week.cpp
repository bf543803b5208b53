// The week view on the calendar mix: the mix's week, 1,280 × 800 pixels,
// the new look, painted offscreen.
//
// Layout: its seven lists filled after a source change against the plain
// layout of the same items (keys once, std::sort by a tuple key, first-fit
// lanes); at most 3 times. Paint: one full paint into its buffer against a
// baseline that fills the same background and, for every item line the view
// paints, fills and frames its rectangle and draws its plain caption; at
// most 4 times. Four times the density: at most twice the paint (only the
// lines that fit are painted), the two densities painted in alternating
// rounds. Notes of 3,000 characters on every item: at
// most 1.5 times the paint without notes.

#include "bench/calendarviews_week.h"
#include "bench/BenchRatios.h"
#include "bench/calendarviews_lanes.h"

#include "core/utils/TagsList.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/WeekPlanner.h"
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
#include <utility>
#include <vector>

namespace {

const TDateTime WeekBenchMonday = TDateTime::EncodeDate(2026, 3, 2);


struct TWeekViewCase {
    TSPPlannerSource Source;
    std::unique_ptr<TSPWeekPlanner> View;
    // The lines the view painted: rectangle and plain caption.
    std::vector<std::pair<QRect, QString>> Lines;
};

// Kinds: 0 the mix, 1 the mix with 3,000 characters of notes on every item,
// 2 the mix without notes.
TWeekViewCase& WeekViewCaseOf(int Density, int Kind) {
    static std::map<std::pair<int, int>, std::unique_ptr<TWeekViewCase>> cases;
    auto& c = cases[{Density, Kind}];
    if (c) return *c;
    c = std::make_unique<TWeekViewCase>();
    TSPPlannerSource mix;
    CalendarViewsFill(mix, Density, WeekBenchMonday, 7);
    c->Source.BeginUpdate();
    for (int i = 0; i < mix.Count(); ++i) {
        const TSPPlanItem* from = mix.Items(i);
        const QString notes = Kind == 1 ? QString(3000, QChar('n')) : Kind == 0 ? from->Notes() : QString();
        TSPPlanItem* item = c->Source.AddItem({}, from->Title(), {}, notes, from->StartTime(), from->EndTime(),
                                              from->AllDayEvent(), false, from->Color(), bsBusy, -1, {});
        for (int k = 0; k < from->CategoriesCount(); ++k)
            item->AddCategory(from->GetCategoryName(k), from->GetCategoryColor(k));
    }
    c->Source.EndUpdate();
    c->View = std::make_unique<TSPWeekPlanner>();
    c->View->SetNewLookProperty(true);
    c->View->resize(1280, 800);
    // Shown (offscreen), so that the size takes effect.
    c->View->show();
    c->View->SetWeekStart(wsMonday);
    c->View->SetDate(WeekBenchMonday);
    c->View->SetSource(&c->Source);
    c->View->UpdateRowHeights();
    c->View->PaintBuffer();
    for (int day = 0; day < 7; ++day) {
        TSPDisplayItems* list = c->View->GetDayItems(day);
        const QRect box = c->View->BoxRect(day);
        for (int i = 0; i < list->Count(); ++i) {
            TSPDisplayItem* d = list->Items(i);
            if (c->View->IsInMoreRect(d) || d->DisplayRect.bottom() >= box.bottom()) continue;
            const TSPPlanItem* item = d->Item();
            c->Lines.emplace_back(d->DisplayRect,
                                  TagTextToPlain(item->Title().isEmpty() ? item->Notes() : item->Title()));
        }
    }
    return *c;
}

void BenchWeekLayout(benchmark::State& state, int Density) {
    TWeekViewCase& c = WeekViewCaseOf(Density, 0);
    for (auto _ : state) {
        c.View->SourceChanged();
        benchmark::DoNotOptimize(c.View->GetDayItems(0)->Count());
    }
    state.SetItemsProcessed(state.iterations() * c.Source.Count());
}

void BenchWeekPaint(benchmark::State& state, int Density, int Kind) {
    TWeekViewCase& c = WeekViewCaseOf(Density, Kind);
    for (auto _ : state) {
        c.View->PaintBuffer();
        benchmark::DoNotOptimize(c.View->BackBuffer().constBits());
    }
}

// The plain layout of the same items: plain titles and collation keys
// computed once, std::sort by a tuple key, first-fit lanes.
void BenchWeekPlainLayout(benchmark::State& state, int Density) {
    TWeekViewCase& c = WeekViewCaseOf(Density, 0);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    for (auto _ : state) {
        std::vector<TPlainLaneRow> rows = PlainLaneRows(collator, c.Source);
        PackPlainLanes(rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * c.Source.Count());
}

void BenchWeekPaintBaseline(benchmark::State& state, int Density) {
    TWeekViewCase& c = WeekViewCaseOf(Density, 0);
    QImage buffer(c.View->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&buffer);
        p.setFont(c.View->font());
        p.fillRect(buffer.rect(), ToQColor(c.View->BackgroundColor()));
        for (const auto& [rect, caption] : c.Lines) {
            p.fillRect(rect, Qt::white);
            p.drawRect(rect);
            p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, caption);
        }
        p.end();
        benchmark::DoNotOptimize(buffer.constBits());
    }
}

benchmark::internal::Benchmark* WeekViewTimed(benchmark::internal::Benchmark* B) {
    return B->MinTime(0.05)->Unit(benchmark::kMicrosecond);
}

void RegisterWeekViewPairs() {
    for (const int density : {1, 4}) {
        const std::string family = "week_view/density_" + std::to_string(density);
        vexabench::RegisterPair(family, "layout", "plain_rebuild",
                     [=](const std::string& name, bool subject) {
                         return WeekViewTimed(
                             subject ? benchmark::RegisterBenchmark(name.c_str(), BenchWeekLayout, density)
                                     : benchmark::RegisterBenchmark(name.c_str(), BenchWeekPlainLayout, density));
                     },
                     5);
        vexabench::RegisterPair(family, "paint", "paint_baseline",
                     [=](const std::string& name, bool subject) {
                         return WeekViewTimed(
                             subject ? benchmark::RegisterBenchmark(name.c_str(), BenchWeekPaint, density, 0)
                                     : benchmark::RegisterBenchmark(name.c_str(), BenchWeekPaintBaseline, density));
                     },
                     5);
    }
    // The density's growth from rounds run side by side: a change of the
    // machine's load between the two families' turns would otherwise show
    // as growth (or hide it).
    vexabench::RegisterPair("week_view/growth", "paint_density_4", "paint_density_1",
                 [](const std::string& name, bool subject) {
                     return WeekViewTimed(benchmark::RegisterBenchmark(name.c_str(), BenchWeekPaint, subject ? 4 : 1, 0));
                 },
                 7);
    vexabench::RegisterPair("week_view/notes", "paint_3000", "paint_none",
                 [](const std::string& name, bool subject) {
                     return WeekViewTimed(
                         benchmark::RegisterBenchmark(name.c_str(), BenchWeekPaint, 1, subject ? 1 : 2));
                 },
                 5);
}

} // namespace

void RegisterWeekViewBenchmarks() {
    RegisterWeekViewPairs();
}

void PrintWeekViewCounts() {
    for (const int density : {1, 4})
        std::printf("calendarviews: week_view/density_%d paints %zu item lines of %d items\n", density,
                    WeekViewCaseOf(density, 0).Lines.size(), WeekViewCaseOf(density, 0).Source.Count());
}

void CheckWeekViewBenchmarks(const vexabench::TRecordingReporter& reporter, vexabench::TVerdict& v) {
    for (const int density : {1, 4}) {
        const std::string family = "week_view/density_" + std::to_string(density);
        v.Ratio(reporter, family + " layout/plain rebuild", family + "/layout", family + "/plain_rebuild", 0, 3.0,
                "3");
        v.Ratio(reporter, family + " paint/baseline", family + "/paint", family + "/paint_baseline", 0, 4.0, "4");
    }
    // Judged on the median of the rounds' own ratios (runs of 1-2 ms).
    vexabench::PairedRatio(v, reporter, "week view paint at 4x density/at the mix", "week_view/growth/paint_density_4",
                           "week_view/growth/paint_density_1", 2.0, "2");
    v.Ratio(reporter, "week view paint with 3,000-character notes/without", "week_view/notes/paint_3000",
            "week_view/notes/paint_none", 0, 1.5, "1.5");
}

