// The events pane of the Today view, rebuilt at every date change. On an
// embedded database of 5,000 events and 1,000 calendar-shown to-dos spread
// over the fourteen days the pane shows (a tenth of the events span two or
// three days), the pane filled by the real background refresh: the list's
// rebuild (LoadList) against asking each day's rule of every item and
// filling a flat model with what it lets through, in the same run: at most
// twice as long. BuildDays stays linear in items x shown days: the pane over seven days
// against fourteen, measured against the baseline's own growth.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/today_bench.h"
#include "core/db/SQLLog.h"
#include "core/db/schema/Database.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "modules/frames/SyncThr.h"
#include "modules/today/CalendarFrame.h"
#include "modules/today/TasksSubFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QDate>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr int TodayEventsBenchEvents = 5000;
constexpr int TodayEventsBenchToDos = 1000;
constexpr int TodayEventsBenchDays = 14;

using TTodayEventsBenchSet = TTodayBenchSet<TTasksSubForm>;
std::unique_ptr<TTodayEventsBenchSet> TodayEventsBench;

TTodayEventsBenchSet& TodayEventsBenchSet() {
    if (TodayEventsBench) return *TodayEventsBench;
    TodayEventsBench = std::make_unique<TTodayEventsBenchSet>();
    TTodayEventsBenchSet& s = *TodayEventsBench;
    TodayBenchOpenDatabase(s);
    const double today = TDateTime::Today().Value();
    {
        TTaskList events(*s.DB);
        for (int k = 0; k < TodayEventsBenchEvents; ++k) {
            TTask* event = events.AddNew();
            event->SetTitle(QStringLiteral("Event %1").arg(k));
            const double start = today + (k * 7919) % TodayEventsBenchDays + (8 + k % 10) / 24.0;
            const double length = k % 10 == 0 ? 1.0 + k % 3 : 1.0 / 24;
            event->SetStartTime(TDateTime(start));
            event->SetEndTime(TDateTime(start + length));
        }
        events.Store(false, false);
    }
    {
        TToDoList todos(*s.DB);
        for (int k = 0; k < TodayEventsBenchToDos; ++k) {
            TToDo* todo = todos.AddNew();
            todo->SetTitle(QStringLiteral("Scheduled %1").arg(k));
            const double start = today + (k * 31) % TodayEventsBenchDays + 0.5;
            todo->SetStartTime(TDateTime(start));
            todo->SetDueDate(TDateTime(start + 1.0 / 24));
            todo->SetShowInSchedule(true);
        }
        todos.Store(false);
    }
    SetMainDatabase(s.DB.get());
    Settings::Today::TasksPreview = TodayEventsBenchDays;
    Settings::Today::TasksPreviewPrior = 0;
    Settings::Tasks::ShowOnlyWorkDays = false;
    s.Pane = static_cast<TTasksSubForm*>(
        TodayBenchShowPane(s, 400, [](QWidget* Host) { return new TTasksSubForm(Host, true); }));
    s.Pane->UpdateData();
    TodayBenchWaitForRefresh(
        [&s] { return ModuleRefresh::TSyncThread::LiveCount() == 0 && s.Pane->View().Tasks().Count() > 0; },
        "the events pane's refresh did not arrive");
    if (s.Pane->View().Tasks().Count() < TodayEventsBenchEvents)
        throw std::runtime_error("the events pane's refresh missed events");
    TodayBenchShowPlain(s, 400);
    return s;
}

// Each shown day's rule over every item, and a flat model of what passes.
int TodayEventsBenchPlainFill(TTodayEventsBenchSet& s) {
    TTaskList& tasks = s.Pane->View().Tasks();
    s.Plain->setRowCount(0);
    QStandardItem* root = s.Plain->invisibleRootItem();
    int rows = 0;
    const double base = s.Pane->BaseDate().Value();
    for (const int offset : s.Pane->ShownDayOffsets())
        for (qsizetype i = 0; i < tasks.Count(); ++i) {
            TBaseTask* item = tasks.Get(i);
            if (!s.Pane->ItemShownOnDay(*item, TDateTime(base + offset))) continue;
            auto* node = new QStandardItem(item->Title());
            node->setData(QVariant::fromValue(TNodeObject{item, nullptr}), NodeObjectRole);
            node->setCheckable(true);
            root->appendRow(node);
            ++rows;
        }
    return rows;
}

void TodayEventsBenchRun(benchmark::State& state, bool subject, int days) {
    TTodayEventsBenchSet& s = TodayEventsBenchSet();
    SetMainDatabase(s.DB.get());
    Settings::Today::TasksPreview = days;
    TodayBenchLoop(
        state, subject, [&s] { s.Pane->LoadList(QString()); }, [&s] { return TodayEventsBenchPlainFill(s); },
        [&s] { return !s.Pane->GetDisplayed().isEmpty(); }, "the events pane shows no event");
    Settings::Today::TasksPreview = TodayEventsBenchDays;
}

} // namespace

void RegisterTodayEventsBenchmarks() {
    const auto reg = [](int days) {
        return [days](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(),
                                                [subject, days](benchmark::State& state) {
                                                    TodayEventsBenchRun(state, subject, days);
                                                })
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
    };
    vexabench::RegisterPair("events_load", "pane", "baseline", reg(TodayEventsBenchDays), 5);
    vexabench::RegisterPair("events_week", "pane", "baseline", reg(7), 3);
}

namespace {

// Twelve month grids drawn over the day counts' cache: SQL steps after the
// first, which fills the cache around its month.
int TodayEventsBenchGridSteps() {
    TTodayEventsBenchSet& s = TodayEventsBenchSet();
    SetMainDatabase(s.DB.get());
    QWidget host;
    auto* frame = new TCalendarFrame(&host);
    frame->resize(220, 200);
    const QDate first = QDate::currentDate();
    int steps = 0;
    ResetDaySummary();
    frame->SetMonth(TDateTime::EncodeDate(first.year(), first.month(), 1));
    frame->UpdateCalendar();
    SetSQLStepHookForTesting([&steps](const QString&) { ++steps; });
    for (int i = 1; i <= 12; ++i) {
        const QDate month = first.addMonths(i % 7 - 3);
        frame->SetMonth(TDateTime::EncodeDate(month.year(), month.month(), 1));
        frame->UpdateCalendar();
    }
    SetSQLStepHookForTesting({});
    return steps;
}

} // namespace

bool TodayEventsBenchVerdict(const vexabench::TRecordingReporter& Reporter) {
    vexabench::TVerdict v;
    const int steps = TodayEventsBenchGridSteps();
    std::printf("month grid: twelve redraws over cached days ran %d SQL steps after the first (limit 0) %s\n", steps,
                steps == 0 ? "ok" : "OVER LIMIT");
    if (steps != 0) v.AllOk = false;
    v.Ratio(Reporter, "events pane load (14 days, 5,000 events, 1,000 to-dos) / day-by-day filter and flat fill",
            "events_load/pane", "events_load/baseline", 0, 2.0, "2");
    v.Scaling(Reporter, "events pane load growth from 7 to 14 days against the baseline's", "events_load/pane",
              "events_week/pane", "events_load/baseline", "events_week/baseline", 1.5);
    return v.AllOk;
}

void FreeTodayEventsBench() {
    if (TodayEventsBench) TodayEventsBench->Host.reset();
    TodayEventsBench.reset();
}
