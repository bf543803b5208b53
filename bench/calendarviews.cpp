// Calendar views. One generator of the program's typical calendar: 40 daily,
// 160 weekly (one to three weekdays), 400 monthly and 1,000 yearly all-day
// series (fixed seed), starts on quarter hours from 8:00 to 17:00 lasting 15
// minutes to 3 hours, 5 % spanning 2–4 days and 2 % crossing midnight,
// titles of 10–40 characters (some bold, some equal), categories on a third,
// icons on a quarter and notes of up to 3,000 characters on a fifth. Their
// occurrences come from the rules' own expansion (GetDatesInRange).
//
// The display lists' rebuild (sort with every tie rule, lanes from the slot
// intervals) of a week list on day cells (about 700 items) and of a day
// column on a 30-minute grid at minute resolution (about 100) against a
// plain rebuild in the same run: plain titles and collation keys computed
// once, std::sort by a tuple key, lanes first-fit. Checked: at most 3 times
// the plain rebuild, at the mix and at four times its density.

#include "bench/BenchSupport.h"
#include "bench/calendarviews_day.h"
#include "bench/calendarviews_lanes.h"
#include "bench/calendarviews_month.h"
#include "bench/calendarviews_week.h"
#include "bench/calendarviews_year.h"
#include "core/items/RepeatInfo.h"
#include "core/utils/TagsList.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"

#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace vexabench;

namespace {

const TDateTime CalendarWeek = TDateTime::EncodeDate(2026, 3, 2); // a Monday

struct TCalendarSeries {
    std::unique_ptr<TRepeatInfo> Rule;
    double StartTime = 0; // time of day
    double Length = 0;    // days
    bool AllDay = false;
    QString Title;
    bool Category = false, Icon = false;
    QString Notes;
};

// The series of the mix at Density times its size.
std::vector<TCalendarSeries> CalendarMix(int Density) {
    std::mt19937 random(1600u + unsigned(Density));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<QString> sharedTitles;
    for (int i = 0; i < 20; ++i)
        sharedTitles.push_back(QStringLiteral("Weekly team meeting %1").arg(i));
    std::vector<TCalendarSeries> out;
    auto add = [&](TRepeatType Type, bool AllDay) {
        TCalendarSeries s;
        s.Rule = std::make_unique<TRepeatInfo>(nullptr);
        s.Rule->SetStartDate(CalendarWeek.Value() - pick(7, 3 * 365));
        s.Rule->SetRepeatType(Type);
        if (Type == rtWeekly) {
            int mask = 0;
            for (int k = pick(1, 3); k > 0; --k)
                mask |= 1 << pick(0, 6);
            s.Rule->SetWeekMask(quint8(mask));
        } else if (Type == rtMonthly1) {
            s.Rule->SetDay(quint8(pick(1, 28)));
        } else if (Type == rtYearly1) {
            s.Rule->SetMonth(quint8(pick(1, 12)));
            s.Rule->SetDay(quint8(pick(1, 28)));
        }
        s.Rule->SetRepeatEndType(retNoEnd);
        s.AllDay = AllDay;
        if (AllDay) {
            s.Length = 1;
        } else {
            s.StartTime = (8 * 60 + 15 * pick(0, 36)) / 1440.0;
            const int shape = pick(0, 99);
            if (shape < 5)
                s.Length = pick(2, 4) + pick(0, 23) / 24.0;
            else if (shape < 7)
                s.Length = (24 * 60 - s.StartTime * 1440 + 15 * pick(1, 20)) / 1440.0;
            else
                s.Length = 15 * pick(1, 12) / 1440.0;
        }
        if (pick(0, 9) == 0) {
            s.Title = sharedTitles[size_t(pick(0, int(sharedTitles.size()) - 1))];
        } else {
            QString t;
            for (int k = pick(10, 40); k > 0; --k)
                t += QChar(k % 7 == 0 ? ' ' : 'a' + pick(0, 25));
            s.Title = t;
        }
        if (pick(0, 5) == 0) s.Title = "<b>" + s.Title + "</b>";
        s.Category = pick(0, 2) == 0;
        s.Icon = pick(0, 3) == 0;
        if (pick(0, 4) == 0) s.Notes = QString(pick(1, 3000), QChar('n'));
        out.push_back(std::move(s));
    };
    for (int d = 0; d < Density; ++d) {
        for (int i = 0; i < 40; ++i) add(rtDaily, false);
        for (int i = 0; i < 160; ++i) add(rtWeekly, false);
        for (int i = 0; i < 400; ++i) add(rtMonthly1, false);
        for (int i = 0; i < 1000; ++i) add(rtYearly1, true);
    }
    return out;
}

// The occurrences of a period as the calendar module hands them over.
void CalendarFill(TSPPlannerSource& Source, const std::vector<TCalendarSeries>& Mix, TDateTime From, TDateTime To) {
    Source.BeginUpdate();
    Source.Clear();
    for (const TCalendarSeries& s : Mix)
        // Occurrences that began up to four days earlier still reach in.
        for (TDateTime date : s.Rule->GetDatesInRange(From.Value() - 4, To.Value() - 1)) {
            const double start = std::floor(date.Value()) + s.StartTime, end = start + s.Length;
            if (end <= From.Value() || start >= To.Value()) continue;
            TSPPlanItem* item = Source.AddItem({}, s.Title, {}, s.Notes, start, end, s.AllDay, false, 0x80C0FF, bsBusy,
                                               -1, {});
            if (s.Category) item->AddCategory(QStringLiteral("Work"), 0x0080FF);
            if (s.Icon) item->Icons().Add(2);
        }
    Source.EndUpdate();
}

struct TCalendarCase {
    TSPPlannerSource Source;
    TDateTime CellStart;
    double CellDuration = 1;
};

std::map<std::string, std::unique_ptr<TCalendarCase>>& CalendarCases() {
    static std::map<std::string, std::unique_ptr<TCalendarCase>> cases;
    return cases;
}

TCalendarCase& CalendarCaseOf(bool Week, int Density) {
    auto& c = CalendarCases()[std::string(Week ? "week" : "day") + std::to_string(Density)];
    if (c) return *c;
    c = std::make_unique<TCalendarCase>();
    static std::map<int, std::vector<TCalendarSeries>> mixes;
    auto& mix = mixes[Density];
    if (mix.empty()) mix = CalendarMix(Density);
    // The day column shows the Wednesday of the week.
    const TDateTime from = Week ? CalendarWeek : TDateTime(CalendarWeek.Value() + 2);
    CalendarFill(c->Source, mix, from, from.Value() + (Week ? 7 : 1));
    c->CellStart = from;
    c->CellDuration = Week ? 1.0 : 30.0 / 1440.0;
    return *c;
}

// The views' rebuild of a list: every item added inside one update.
void BenchDisplayItems(benchmark::State& state, bool Week, int Density) {
    TCalendarCase& c = CalendarCaseOf(Week, Density);
    for (auto _ : state) {
        TSPDisplayItems list;
        list.BeginUpdate();
        list.SetCellStart(c.CellStart);
        list.SetCellDuration(c.CellDuration);
        for (int i = 0; i < c.Source.Count(); ++i)
            list.Add(c.Source.Items(i));
        list.EndUpdate();
        benchmark::DoNotOptimize(list.Items(0)->SpanRange());
    }
    state.SetItemsProcessed(state.iterations() * c.Source.Count());
}

// A plain rebuild: keys once, std::sort by tuple, first-fit lanes.
void BenchPlainRebuild(benchmark::State& state, bool Week, int Density) {
    TCalendarCase& c = CalendarCaseOf(Week, Density);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    for (auto _ : state) {
        std::vector<TPlainLaneRow> rows = PlainLaneRows(collator, c.Source);
        PackPlainLanes(rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * c.Source.Count());
}

std::string CalendarFamily(bool Week, int Density) {
    return std::string(Week ? "week_list" : "day_column") + "/density_" + std::to_string(Density);
}

void RegisterCalendarViewsBenchmarks() {
    for (const bool week : {true, false})
        for (const int density : {1, 4})
            RegisterPair(CalendarFamily(week, density), "display_items", "plain_rebuild",
                         [=](const std::string& name, bool subject) {
                             return benchmark::RegisterBenchmark(name.c_str(),
                                                                 subject ? BenchDisplayItems : BenchPlainRebuild,
                                                                 week, density)
                                 ->MinTime(0.05)
                                 ->Unit(benchmark::kMicrosecond);
                         },
                         7);
}

} // namespace

void CalendarViewsFill(TSPPlannerSource& Source, int Density, TDateTime From, int Days) {
    static std::map<int, std::vector<TCalendarSeries>> mixes;
    auto& mix = mixes[Density];
    if (mix.empty()) mix = CalendarMix(Density);
    CalendarFill(Source, mix, From, From.Value() + Days);
}

int main(int argc, char** argv) {
    // The views are widgets: a widget application, offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 2;
    try {
        RegisterCalendarViewsBenchmarks();
        RegisterDayPlannerBenchmarks();
        RegisterWeekViewBenchmarks();
        RegisterYearViewBenchmarks();
        RegisterMonthViewBenchmarks();
        for (const bool week : {true, false})
            for (const int density : {1, 4})
                std::printf("calendarviews: %s has %d items\n", CalendarFamily(week, density).c_str(),
                            CalendarCaseOf(week, density).Source.Count());
        PrintDayPlannerCounts();
        PrintWeekViewCounts();
        PrintYearViewCounts();
        PrintMonthViewCounts();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        for (const bool week : {true, false})
            for (const int density : {1, 4}) {
                const std::string family = CalendarFamily(week, density);
                v.Ratio(*reporter, family + " display items/plain rebuild", family + "/display_items",
                        family + "/plain_rebuild", 0, 3.0, "3");
            }
        CheckDayPlannerBenchmarks(*reporter, v);
        CheckWeekViewBenchmarks(*reporter, v);
        CheckYearViewBenchmarks(*reporter, v);
        CheckMonthViewBenchmarks(*reporter, v);
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_calendarviews: %s\n", e.what());
    }
    Leave(rc);
}
