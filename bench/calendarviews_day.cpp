// The day view on the calendar mix: seven days at 30-minute rows, 1,280 ×
// 800 pixels, the new look, painted offscreen.
//
// Layout: the refill after a source change (distribution into the day
// columns and the all-day strip, with every tie rule and the lanes) against
// a plain one in the same run: items bucketed by day, plain titles and
// collation keys computed once, std::sort by a tuple key, lanes first-fit.
// At most 3 times the plain layout.
// Paint: one full paint into the buffer against a plain paint of the same
// background and, for every item the view paints, fillRect, drawRect and
// drawText of its plain caption in its rectangle. At most 4 times.
// Growth of the paint: 14 days against 7 at most 2.2 times, four times the
// density at most 4.5 times, notes of 3,000 characters on every item at
// most 1.5 times the paint without notes (each pair painted in alternating
// rounds).

#include "bench/calendarviews_day.h"
#include "bench/BenchRatios.h"
#include "bench/calendarviews_lanes.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/TagsList.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace vexabench;

namespace {

const TDateTime DayBenchWeek = TDateTime::EncodeDate(2026, 3, 2); // a Monday

enum TDayBenchNotes { dbnMix, dbnNone, dbnLong };

struct TDayBenchCase {
    TSPPlannerSource Source;
    std::unique_ptr<TSPDayPlanner> View;
    int Days = 7;
    // What the view paints, for the plain paint.
    struct TPainted {
        QRect Rect;
        QString Caption;
    };
    std::vector<TPainted> Painted;
};

std::string DayBenchFamily(int Days, int Density, TDayBenchNotes Notes) {
    std::string name = "day_planner/days_" + std::to_string(Days) + "/density_" + std::to_string(Density);
    if (Notes == dbnNone) name += "/no_notes";
    if (Notes == dbnLong) name += "/notes_3000";
    return name;
}

TDayBenchCase& DayBenchCaseOf(int Days, int Density, TDayBenchNotes Notes) {
    static std::map<std::string, std::unique_ptr<TDayBenchCase>> cases;
    auto& c = cases[DayBenchFamily(Days, Density, Notes)];
    if (c) return *c;
    c = std::make_unique<TDayBenchCase>();
    c->Days = Days;
    CalendarViewsFill(c->Source, Density, DayBenchWeek, Days);
    if (Notes != dbnMix) {
        c->Source.BeginUpdate();
        for (int i = 0; i < c->Source.Count(); ++i)
            c->Source.Items(i)->SetNotes(Notes == dbnLong ? QString(3000, QChar('n')) : QString());
        c->Source.EndUpdate();
    }
    c->View = std::make_unique<TSPDayPlanner>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    c->View->setFont(font);
    c->View->SetNewLookProperty(true);
    c->View->SetDate(DayBenchWeek);
    c->View->SetDayCount(Days);
    c->View->SetTimeScale(ts30Minutes);
    // The strip keeps to a third of the height, so that the grid stays comparable at every density.
    c->View->SetMaxAllDayAreaPercent(30);
    c->View->resize(1280, 800);
    c->View->SetSource(&c->Source);
    c->View->PaintBuffer();
    const QRect content = c->View->ContentRect(), strip = c->View->SubHeaderRect();
    for (int k = 0; k < c->View->ColumnItemsCount(); ++k) {
        TSPDisplayItems* list = c->View->GetColumnItems(k);
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->DisplayRect.intersects(content))
                c->Painted.push_back({list->Items(i)->DisplayRect, TagTextToPlain(list->Items(i)->Item()->Title())});
    }
    TSPDisplayItems* days = c->View->GetDayItems(0);
    for (int i = 0; i < days->Count(); ++i) {
        const QRect r = days->Items(i)->DisplayRect;
        if (r.y() + r.height() <= strip.y() + strip.height())
            c->Painted.push_back({r, TagTextToPlain(days->Items(i)->Item()->Title())});
    }
    return *c;
}

void DayBenchLayout(benchmark::State& state, int Days, int Density, TDayBenchNotes Notes) {
    TDayBenchCase& c = DayBenchCaseOf(Days, Density, Notes);
    for (auto _ : state) {
        c.View->SourceChanged();
        benchmark::DoNotOptimize(c.View->GetColumnItems(0)->Count());
    }
    state.SetItemsProcessed(state.iterations() * c.Source.Count());
}

// Items bucketed by day (the long ones into one strip), then each bucket
// sorted by a tuple key and packed first-fit.
void DayBenchPlainLayout(benchmark::State& state, int Days, int Density, TDayBenchNotes Notes) {
    TDayBenchCase& c = DayBenchCaseOf(Days, Density, Notes);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    const double first = DayBenchWeek.Value();
    for (auto _ : state) {
        std::vector<std::vector<TPlainLaneRow>> buckets(size_t(Days) + 1);
        for (int i = 0; i < c.Source.Count(); ++i) {
            const TSPPlanItem* item = c.Source.Items(i);
            const double s = item->StartTime(), e = item->EndTime();
            const QCollatorSortKey key = PlainLaneKey(collator, *item);
            if (item->AllDayEvent() || e - s >= 1) {
                buckets[size_t(Days)].push_back({s, e, key, 0});
                continue;
            }
            for (int d = std::max(0, int(std::floor(s - first))); d < Days; ++d) {
                if (s >= first + d + 1) break;
                if (e > first + d) buckets[size_t(d)].push_back({s, e, key, 0});
            }
        }
        for (auto& rows : buckets)
            PackPlainLanes(rows);
        benchmark::DoNotOptimize(buckets.data());
    }
    state.SetItemsProcessed(state.iterations() * c.Source.Count());
}

void DayBenchPaint(benchmark::State& state, int Days, int Density, TDayBenchNotes Notes) {
    TDayBenchCase& c = DayBenchCaseOf(Days, Density, Notes);
    for (auto _ : state) {
        c.View->PaintBuffer();
        benchmark::DoNotOptimize(c.View->BackBuffer().constBits());
    }
    state.SetItemsProcessed(state.iterations() * qint64(c.Painted.size()));
}

void DayBenchPlainPaint(benchmark::State& state, int Days, int Density, TDayBenchNotes Notes) {
    TDayBenchCase& c = DayBenchCaseOf(Days, Density, Notes);
    QImage image(c.View->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(c.View->font());
        p.fillRect(c.View->ContentRect(), QColor(0xFF, 0xFF, 0xE0));
        for (const auto& item : c.Painted) {
            p.fillRect(item.Rect, QColor(0xFF, 0xC0, 0x80));
            p.setPen(Qt::gray);
            p.drawRect(item.Rect.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.drawText(item.Rect, Qt::TextWordWrap, item.Caption);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * qint64(c.Painted.size()));
}

struct TDayBenchConfig {
    int Days, Density;
    TDayBenchNotes Notes;
};

const std::vector<TDayBenchConfig>& DayBenchConfigs() {
    static const std::vector<TDayBenchConfig> configs = {
        {7, 1, dbnMix}, {14, 1, dbnMix}, {7, 4, dbnMix}, {7, 1, dbnNone}, {7, 1, dbnLong}};
    return configs;
}

} // namespace

void RegisterDayPlannerBenchmarks() {
    SetPixelsPerInch(96);
    for (const TDayBenchConfig& c : DayBenchConfigs()) {
        const std::string family = DayBenchFamily(c.Days, c.Density, c.Notes);
        const bool main = c.Days == 7 && c.Density == 1 && c.Notes == dbnMix;
        if (main)
            RegisterPair(family, "layout", "plain_layout",
                         [=](const std::string& name, bool subject) {
                             return benchmark::RegisterBenchmark(name.c_str(),
                                                                 subject ? DayBenchLayout : DayBenchPlainLayout,
                                                                 c.Days, c.Density, c.Notes)
                                 ->MinTime(0.05)
                                 ->Unit(benchmark::kMicrosecond);
                         },
                         7);
        // The other configurations are painted by the growth pairs below.
        if (!main) continue;
        RegisterPair(family, "paint", "plain_paint",
                     [=](const std::string& name, bool subject) {
                         return benchmark::RegisterBenchmark(name.c_str(), subject ? DayBenchPaint : DayBenchPlainPaint,
                                                             c.Days, c.Density, c.Notes)
                             ->MinTime(0.05)
                             ->Unit(benchmark::kMicrosecond);
                     },
                     7);
    }
    // The growth ratios come from rounds run side by side: a change of the
    // machine's load between two families' turns would otherwise show as
    // growth (or hide it).
    struct TGrowth {
        const char* Subject;
        const char* Baseline;
        TDayBenchConfig Large, Small;
    };
    for (const TGrowth& g : std::vector<TGrowth>{{"paint_days_14", "paint_days_7", {14, 1, dbnMix}, {7, 1, dbnMix}},
                                                 {"paint_density_4", "paint_density_1", {7, 4, dbnMix}, {7, 1, dbnMix}},
                                                 {"paint_notes_3000", "paint_no_notes", {7, 1, dbnLong}, {7, 1, dbnNone}}})
        RegisterPair("day_planner/growth", g.Subject, g.Baseline,
                     [=](const std::string& name, bool subject) {
                         const TDayBenchConfig& c = subject ? g.Large : g.Small;
                         return benchmark::RegisterBenchmark(name.c_str(), DayBenchPaint, c.Days, c.Density, c.Notes)
                             ->MinTime(0.05)
                             ->Unit(benchmark::kMicrosecond);
                     },
                     7);
}

void PrintDayPlannerCounts() {
    for (const TDayBenchConfig& c : DayBenchConfigs()) {
        TDayBenchCase& bench = DayBenchCaseOf(c.Days, c.Density, c.Notes);
        std::printf("calendarviews: %s has %d items, %d painted\n", DayBenchFamily(c.Days, c.Density, c.Notes).c_str(),
                    bench.Source.Count(), int(bench.Painted.size()));
    }
}

void CheckDayPlannerBenchmarks(const TRecordingReporter& Reporter, TVerdict& Verdict) {
    const std::string week = DayBenchFamily(7, 1, dbnMix);
    Verdict.Ratio(Reporter, week + " layout/plain layout", week + "/layout", week + "/plain_layout", 0, 3.0, "3");
    Verdict.Ratio(Reporter, week + " paint/plain paint", week + "/paint", week + "/plain_paint", 0, 4.0, "4");
    // Judged on the median of the rounds' own ratios (runs of 5-20 ms).
    const std::string growth = "day_planner/growth/";
    PairedRatio(Verdict, Reporter, "day planner paint 14 days/7 days", growth + "paint_days_14", growth + "paint_days_7",
                2.2, "2.2");
    PairedRatio(Verdict, Reporter, "day planner paint density 4/1", growth + "paint_density_4",
                growth + "paint_density_1", 4.5, "4.5");
    PairedRatio(Verdict, Reporter, "day planner paint notes 3000/no notes", growth + "paint_notes_3000",
                growth + "paint_no_notes", 1.5, "1.5");
}
