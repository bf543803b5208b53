// The calendar module window, on a program database made by the creation
// scripts. Checked:
// - the planner refill (LoadItems in the month view) of 5,000 and 20,000
//   loaded events against adding the same plan items straight to a
//   TSPPlannerSource and sorting them by order and title: at most 2, and
//   linear (the growth from 5,000 to 20,000 within 1.25 of the baseline's,
//   judged on the ratios of runs made side by side, which a changing load
//   touches alike);
// - the merge of a refresh result of 1,000 changed events into a list of
//   20,000 against copying those 1,000 events alone: at most 1.5 (one
//   look-up per item in the list's id index, no scan of the list);
// - a month-view repaint after each refill of 20,000 events, every 50th of
//   a holiday category, against the same without holiday categories: at
//   most 1.2 (the holiday days are computed once per refill, then each
//   painted day asks a binary search);
// - the table view's event list refilled with 20,000 events in date groups
//   (rows laid out once at the end) against sorting the same events with
//   the view's CompareItem alone: at most 3;
// - the table view's reload of 20,000 events with a find text and two
//   column filters against the same reload unfiltered: at most 1.5 (each
//   field text is made once per item and reload).
// Comparisons run in alternating rounds of the same run.

#include "bench/BenchSupport.h"
#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/Template.h"
#include "core/utils/TagsList.h"
#include "modules/calendar/TasksData.h"
#include "core/settings/SettingsCalendar.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/TasksList.h"
#include "modules/calendar/TasksFormServices.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlannerSource.h"

#include <QCollator>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

// A program database made by the creation scripts at Path, opened as the
// main connection (calendar.cpp, beside the database benchmarks).
void OpenCalendarWindowDatabase(const QString& Path);

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

const int WindowSizes[] = {5000, 20000};
constexpr int WindowMergeSize = 20000;
constexpr int WindowMergeChanged = 1000;
constexpr int WindowRepaintSize = 20000;
constexpr int WindowListSize = 20000;

struct TWindowDatabase {
    QTemporaryDir Dir;
    std::unique_ptr<TTasksForm> Form;
    qint32 Calendar = 0;
    int Loaded = 0;
};

TWindowDatabase& WindowDatabase() {
    static TWindowDatabase* Data = [] {
        auto* d = new TWindowDatabase;
        OpenCalendarWindowDatabase(d->Dir.filePath(QStringLiteral("window.vexa")));
        // The window with its services: the holiday days come from them.
        InstallTasksFormParts();
        d->Form = std::make_unique<TTasksForm>();
        d->Form->resize(1200, 900);
        d->Form->UpdateData();
        d->Form->SetTasksViewMode(2);
        d->Calendar = d->Form->GetDefaultidCalendar();
        return d;
    }();
    return *Data;
}

// Events spread over the six shown weeks of the month view, in memory.
void WindowFillEvents(TTaskList& List, int Count, qint32 Calendar, TDateTime From) {
    List.Clear();
    for (int i = 0; i < Count; ++i) {
        TTask* e = List.AddNew();
        e->SetidCalendar(Calendar);
        e->SetTitle(QStringLiteral("Event %1 of the week").arg(i % 997));
        const double start = From.Value() + (i % 42) + (8 + i % 10) / 24.0;
        e->SetStartTime(start);
        e->SetEndTime(start + 1.0 / 24);
    }
}

void WindowEnsureLoaded(int Count) {
    TWindowDatabase& d = WindowDatabase();
    if (d.Loaded == Count) return;
    WindowFillEvents(d.Form->Tasks(), Count, d.Calendar, TasksModule::PeriodStart);
    d.Loaded = Count;
}

void BenchWindowRefill(benchmark::State& state, int Count, bool Window) {
    WindowEnsureLoaded(Count);
    TWindowDatabase& d = WindowDatabase();
    TTaskList& list = d.Form->Tasks();
    TSPPlannerSource source;
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (Window) {
            d.Form->LoadItems(false, false, QString(), false);
        } else {
            source.BeginUpdate();
            source.Clear();
            for (qsizetype i = 0; i < list.Count(); ++i) {
                TBaseTask* e = list.Get(i);
                source.AddItem(QString::number(e->idItem()), e->GetSubjectHTML(), e->Location(), e->TextHTML(),
                               e->StartTime(), e->EndTime(), e->AllDay(), false, TColor(e->Color()), bsFree,
                               e->Completion(), QString());
            }
            source.SortItems([&](TSPPlanItem* A, TSPPlanItem* B) {
                if (A->ForcedOrder != B->ForcedOrder) return A->ForcedOrder < B->ForcedOrder ? -1 : 1;
                return collator.compare(TagTextToPlain(A->Title()), TagTextToPlain(B->Title()));
            });
            source.EndUpdate();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (Window && d.Form->TasksSource->Count() != Count)
        state.SkipWithError("the refill did not show every event");
}

// Every 50th event of a holiday category, or none.
void WindowSetHolidays(TTaskList& List, bool Holidays) {
    for (qsizetype i = 0; i < List.Count(); ++i) List.Get(i)->Category().SetIsHoliday(Holidays && i % 50 == 0);
}

void BenchWindowRepaint(benchmark::State& state, bool Holidays) {
    WindowEnsureLoaded(WindowRepaintSize);
    TWindowDatabase& d = WindowDatabase();
    TSPMonthPlanner* planner = d.Form->MonthViewMP;
    WindowSetHolidays(d.Form->Tasks(), Holidays);
    planner->resize(1000, 800);
    QImage canvas(planner->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        d.Form->LoadItems(false, false, QString(), false);
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&canvas);
        planner->render(&painter);
        painter.end();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    WindowSetHolidays(d.Form->Tasks(), false);
    if (d.Form->TasksSource->Count() != WindowRepaintSize) state.SkipWithError("the refill did not show every event");
}

struct TMergeCase {
    std::unique_ptr<TTaskList> List;
    std::unique_ptr<TTaskList> Changed;
    std::unique_ptr<TTaskList> Targets;
};

TMergeCase& MergeCase() {
    static TMergeCase* Data = [] {
        TWindowDatabase& d = WindowDatabase();
        auto* m = new TMergeCase;
        Q_UNUSED(d);
        m->List = std::make_unique<TTaskList>(TasksDB());
        m->Changed = std::make_unique<TTaskList>(TasksDB());
        m->Targets = std::make_unique<TTaskList>(TasksDB());
        WindowFillEvents(*m->List, WindowMergeSize, d.Calendar, TDateTime::EncodeDate(2026, 6, 1));
        for (int i = 0; i < WindowMergeChanged; ++i) {
            TBaseTask* held = m->List->Get(qsizetype(i) * (WindowMergeSize / WindowMergeChanged));
            TBaseTask* copy = m->Changed->AddNew(itTask);
            copy->Assign(*held, true);
            copy->SetTitle(copy->Title() + QStringLiteral(" (moved)"));
            m->Targets->AddNew(itTask);
        }
        return m;
    }();
    return *Data;
}

void BenchWindowMerge(benchmark::State& state, bool Merge) {
    TMergeCase& m = MergeCase();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (Merge) {
            MergeRefreshResult(*m.List, m.Changed.get(), nullptr);
        } else {
            for (qsizetype i = 0; i < m.Changed->Count(); ++i) m.Targets->Get(i)->Assign(*m.Changed->Get(i), true);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (Merge && m.List->Count() != WindowMergeSize) state.SkipWithError("the merge added or lost items");
}

// The table view's refill in date groups, the tree's rows laid out once at
// the end, against sorting the same events with the view's comparison.
void BenchListRefill(benchmark::State& state, bool List) {
    WindowEnsureLoaded(WindowListSize);
    TWindowDatabase& d = WindowDatabase();
    TEventList& list = *d.Form->EventList;
    TTaskList& tasks = d.Form->Tasks();
    TTaskView& view = d.Form->View();
    const bool grouped = Settings::Tasks::InGroups.Get();
    Settings::Tasks::InGroups.Set(true);
    std::vector<TBaseTask*> items;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (List) {
            list.Refill(false, false);
            list.Tree()->doItemsLayout();
        } else {
            items.clear();
            items.reserve(size_t(tasks.Count()));
            for (qsizetype i = 0; i < tasks.Count(); ++i) items.push_back(tasks.Get(i));
            std::stable_sort(items.begin(), items.end(),
                             [&view](TBaseTask* A, TBaseTask* B) { return view.CompareItem(A, B) < 0; });
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    Settings::Tasks::InGroups.Set(grouped);
    if (List && list.Model().ItemRowCount() != WindowListSize) state.SkipWithError("the list did not show every event");
}

// The table view's reload with the find text "week" (in every title, so each
// row is tested on the fields before the title) and two column filters that
// hide nothing, against the same reload with neither.
void BenchFilteredReload(benchmark::State& state, bool Filtered) {
    WindowEnsureLoaded(WindowListSize);
    TWindowDatabase& d = WindowDatabase();
    TTasksForm& form = *d.Form;
    const int mode = form.TasksViewMode();
    if (mode != 4) form.SetTasksViewMode(4);
    if (Filtered != (form.ColumnFilters() != nullptr)) form.FilterExecute();
    if (Filtered) {
        TTemplateList saved(TasksDB());
        saved.Load(ttTasksFilter);
        if (TTemplate* t = saved.FindTemplate(QStringLiteral("_"), true)) {
            t->SetTemplateType(ttTasksFilter);
            t->SetText({QStringLiteral("211=Nowhere"), QStringLiteral("203=Nowhere")});
            t->Store(false);
        }
    }
    form.EventList->SetFindText(Filtered ? QStringLiteral("week") : QString());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        form.LoadItems(false, false, QString(), false);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const int rows = form.EventList->Model().ItemRowCount();
    form.EventList->SetFindText(QString());
    if (form.ColumnFilters()) form.FilterExecute();
    if (mode != 4) form.SetTasksViewMode(mode);
    if (rows != WindowListSize) state.SkipWithError("the reload did not show every event");
}

std::string RefillFamily(int Count) {
    return "calendar_window/refill_" + std::to_string(Count);
}

// The refill's growth from 5,000 to 20,000 events against the baseline's.
// Each run of the refill is paired with the baseline's run of the same
// round and place, made right beside it, so load that comes and goes
// touches both; the growth is the median paired ratio at 20,000 over the
// median at 5,000 (the growth of the medians printed beside).
void RefillGrowth(TVerdict& v, const TRecordingReporter& rep) {
    const std::string names[] = {RefillFamily(20000) + "/load_items", RefillFamily(5000) + "/load_items",
                                 RefillFamily(20000) + "/source_add_sort", RefillFamily(5000) + "/source_add_sort"};
    for (const std::string& n : names) {
        if (rep.Failed.count(n)) {
            std::printf("ratio the refill's growth = not measured (a benchmark failed) OVER LIMIT\n");
            v.AllOk = false;
            return;
        }
        if (!rep.Times.count(n)) {
            std::printf("ratio the refill's growth = skipped (filtered out)\n");
            return;
        }
    }
    const auto paired = [&](const std::string& Ours, const std::string& Raw) {
        const std::vector<double>& ours = rep.Times.at(Ours);
        const std::vector<double>& raw = rep.Times.at(Raw);
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(ours.size(), raw.size()); ++i)
            if (raw[i] > 0) ratios.push_back(ours[i] / raw[i]);
        return vexabench::Median(ratios);
    };
    const double growth = paired(names[0], names[2]) / paired(names[1], names[3]);
    const auto median = [&](const std::string& N) { return vexabench::Median(rep.Times.at(N)); };
    const double ofMedians = (median(names[0]) / median(names[1])) / (median(names[2]) / median(names[3]));
    const bool ok = growth <= 1.25;
    v.AllOk = v.AllOk && ok;
    std::printf("ratio the refill from 5,000 to 20,000 events, ours/raw growth of the paired runs = %.3f (limit 1.25) %s"
                "   [of the medians %.3f]\n",
                growth, ok ? "ok" : "OVER LIMIT", ofMedians);
}

} // namespace

void RegisterCalendarWindowBenchmarks() {
    for (const int count : WindowSizes) {
        const auto reg = [count](const std::string& name, bool window) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchWindowRefill, count, window)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(RefillFamily(count), "load_items", "source_add_sort", reg, 9);
    }
    const auto paint = [](const std::string& name, bool holidays) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchWindowRepaint, holidays)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("calendar_window/month_repaint_20000", "holidays", "no_holidays", paint, 9);
    const auto reg = [](const std::string& name, bool merge) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchWindowMerge, merge)
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("calendar_window/merge_1000_into_20000", "merge", "copy", reg, 9);
    const auto listReg = [](const std::string& name, bool list) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchListRefill, list)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("calendar_window/list_refill_20000", "grouped_refill", "compare_sort", listReg, 9);
    const auto filterReg = [](const std::string& name, bool filtered) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchFilteredReload, filtered)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("calendar_window/list_reload_20000", "find_and_column_filters", "unfiltered", filterReg, 9);
}

void CheckCalendarWindowRatios(TVerdict& v, const TRecordingReporter& rep) {
    for (const int count : WindowSizes)
        v.Ratio(rep, std::to_string(count) + " events, the month view's refill / source add and sort",
                RefillFamily(count) + "/load_items", RefillFamily(count) + "/source_add_sort", 0, 2.0, "2");
    RefillGrowth(v, rep);
    v.Ratio(rep, "a month-view repaint of 20,000 events with holiday categories / without",
            "calendar_window/month_repaint_20000/holidays", "calendar_window/month_repaint_20000/no_holidays", 0,
            1.2, "1.2");
    v.Ratio(rep, "the merge of 1,000 changed events into 20,000 / copying the 1,000",
            "calendar_window/merge_1000_into_20000/merge", "calendar_window/merge_1000_into_20000/copy", 0, 1.5,
            "1.5");
    v.Ratio(rep, "the event list's grouped refill of 20,000 events / sorting them with CompareItem alone",
            "calendar_window/list_refill_20000/grouped_refill", "calendar_window/list_refill_20000/compare_sort", 0,
            3.0, "3");
    v.Ratio(rep, "the event list's reload of 20,000 events with a find text and two column filters / unfiltered",
            "calendar_window/list_reload_20000/find_and_column_filters", "calendar_window/list_reload_20000/unfiltered",
            0, 1.5, "1.5");
}
