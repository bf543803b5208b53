// The tasks pane of the side bar, which is loaded again on every module
// switch and database change. On an embedded database of 10,000 to-dos in
// 20 lists (a third of them sub-tasks, dates spread over two months), the
// pane filled by the real background refresh, showing all lists (view mode
// 2) grouped by due date (date mode 1) with a search text: the tree load
// (LoadItems) against running the pane's filter over the same to-dos and
// filling a flat model with those it lets through, in alternating rounds
// of the same run: at most 2.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "bench/today_bench.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "modules/frames/SyncThr.h"
#include "modules/today/ToDosSubFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr int TodayBenchLists = 20;
constexpr int TodayBenchPerList = 500;

using TTodayToDosBenchSet = TTodayBenchSet<TToDosSubForm>;
std::unique_ptr<TTodayToDosBenchSet> TodayBench;

TTodayToDosBenchSet& TodayBenchSet() {
    if (TodayBench) return *TodayBench;
    TodayBench = std::make_unique<TTodayToDosBenchSet>();
    TTodayToDosBenchSet& s = *TodayBench;
    TodayBenchOpenDatabase(s);
    std::vector<qint32> lists;
    {
        TToDoListInfoList infos(*s.DB);
        for (int l = 0; l < TodayBenchLists; ++l) infos.AddNew()->SetName(QStringLiteral("List %1").arg(l));
        infos.Store(false);
        for (qsizetype l = 0; l < infos.Count(); ++l) lists.push_back(qint32(infos.Get(l)->idItem()));
    }
    {
        TToDoList todos(*s.DB);
        std::vector<TToDo*> made;
        const double today = TDateTime::Today().Value();
        for (int l = 0; l < TodayBenchLists; ++l)
            for (int k = 0; k < TodayBenchPerList; ++k) {
                TToDo* todo = todos.AddNew();
                todo->SetTitle(QStringLiteral("Task %1 of list %2").arg((k * 7919) % TodayBenchPerList).arg(l));
                todo->SetidList(lists[size_t(l)]);
                if (k % 4 != 0) todo->SetDueDate(TDateTime(today - 10 + (k * 37) % 60 + 0.5));
                made.push_back(todo);
            }
        todos.Store(false);
        // Every third to-do hangs under the one before it in its list.
        for (size_t i = 1; i < made.size(); ++i)
            if (i % 3 == 0 && made[i]->idList() == made[i - 1]->idList()) made[i]->SetidParent(made[i - 1]->idItem());
        todos.Store(false);
    }
    SetMainDatabase(s.DB.get());
    Settings::ToDos::SideQuickAdd = false;
    Settings::ToDos::SubViewMode = 2;
    Settings::Tasks::ToDosDateMode = 1;
    Settings::Layout::SubFormToDosShowSearch = true;
    TToDosSubForm::DataChanged[0] = true;
    s.Pane = static_cast<TToDosSubForm*>(
        TodayBenchShowPane(s, 300, [](QWidget* Host) { return new TToDosSubForm(Host); }));
    s.Pane->UpdateData();
    TodayBenchWaitForRefresh([] { return !TToDosSubForm::DataChanged[0]; }, "the tasks pane's refresh did not arrive");
    if (s.Pane->View().ToDos().Count() != TodayBenchLists * TodayBenchPerList)
        throw std::runtime_error("the tasks pane's refresh missed to-dos");
    // About one to-do in ten matches.
    s.Pane->SearchCB->setText(QStringLiteral("task 1"));
    s.Pane->SearchTimer->stop();
    s.Pane->LoadItems(QString());
    TodayBenchShowPlain(s, 300);
    return s;
}

// The filter over every to-do and a flat model of those it lets through.
int TodayBenchPlainFill(TTodayToDosBenchSet& s) {
    TToDoList& todos = s.Pane->View().ToDos();
    s.Plain->setRowCount(0);
    QStandardItem* root = s.Plain->invisibleRootItem();
    int rows = 0;
    for (qsizetype i = 0; i < todos.Count(); ++i) {
        TToDo* todo = todos.Get(i);
        if (!s.Pane->ItemMatches(todo, 0, 0)) continue;
        auto* item = new QStandardItem(todo->Title());
        item->setData(QVariant::fromValue(TNodeObject{todo, nullptr}), NodeObjectRole);
        item->setCheckable(true);
        root->appendRow(item);
        ++rows;
    }
    return rows;
}

void TodayBenchRun(benchmark::State& state, bool subject) {
    TTodayToDosBenchSet& s = TodayBenchSet();
    SetMainDatabase(s.DB.get());
    TodayBenchLoop(
        state, subject, [&s] { s.Pane->LoadItems(QString()); }, [&s] { return TodayBenchPlainFill(s); },
        [&s] { return !s.Pane->GetDisplayed().isEmpty(); }, "the tasks pane shows no to-do");
}

} // namespace

// The events pane's benchmarks (today_events.cpp).
TTodayBenchBase::~TTodayBenchBase() = default;

void TodayBenchOpenDatabase(TTodayBenchBase& Set) {
    Set.File = std::make_unique<vexabench::TBenchDatabase>(256 * 1024 * 1024);
    Set.DB = std::make_unique<TDatabase>();
    vexabench::CreateProgramDatabase(*Set.DB, Set.File->Path());
}

QWidget* TodayBenchShowPane(TTodayBenchBase& Set, int Width, const std::function<QWidget*(QWidget* Host)>& Make) {
    Set.Host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Set.Host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* pane = Make(Set.Host.get());
    layout->addWidget(pane);
    Set.Host->resize(Width, 800);
    Set.Host->show();
    return pane;
}

void TodayBenchShowPlain(TTodayBenchBase& Set, int Width) {
    Set.PlainHost = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Set.PlainHost.get());
    layout->setContentsMargins(0, 0, 0, 0);
    Set.Plain = new QStandardItemModel(Set.PlainHost.get());
    auto* view = new QTreeView(Set.PlainHost.get());
    view->setHeaderHidden(true);
    view->setModel(Set.Plain);
    layout->addWidget(view);
    Set.PlainHost->resize(Width, 800);
    Set.PlainHost->show();
    QApplication::processEvents();
}

void TodayBenchWaitForRefresh(const std::function<bool()>& Arrived, const char* What) {
    QElapsedTimer clock;
    clock.start();
    while (!Arrived()) {
        if (clock.elapsed() > 300000) throw std::runtime_error(What);
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
}

void TodayBenchLoop(benchmark::State& State, bool IsSubject, const std::function<void()>& Subject,
                    const std::function<int()>& Baseline, const std::function<bool()>& Shown, const char* Empty) {
    for (auto _ : State) {
        const auto start = std::chrono::steady_clock::now();
        if (IsSubject) Subject();
        else benchmark::DoNotOptimize(Baseline());
        const auto stop = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (IsSubject && !Shown()) {
            State.SkipWithError(Empty);
            break;
        }
        QApplication::processEvents();
    }
}

void RegisterTodayEventsBenchmarks();
bool TodayEventsBenchVerdict(const vexabench::TRecordingReporter& Reporter);
void FreeTodayEventsBench();

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        InstallItemModelServices();
        const auto reg = [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), TodayBenchRun, subject)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair("side_load", "pane", "baseline", reg, 9);
        RegisterTodayEventsBenchmarks();
        vexabench::TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        vexabench::TVerdict v;
        // Each round loads the pane and fills the plain model one after the
        // other (runs of 10-15 ms): judged on the median of the rounds' own
        // ratios, so that a busy moment that met only one side of a round
        // sways nothing.
        vexabench::PairedRatio(v, *reporter, "tasks pane load (all lists, by due date, searched) / filter and flat fill",
                               "side_load/pane", "side_load/baseline", 2.0, "2");
        const bool events = TodayEventsBenchVerdict(*reporter);
        rc = v.AllOk && events ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_today: %s\n", e.what());
        rc = 2;
    }
    ModuleRefresh::StopRefreshThreads();
    if (TodayBench) TodayBench->Host.reset();
    TodayBench.reset();
    FreeTodayEventsBench();
    // The client goes while the process is whole, as at the program's end.
    ReleaseClientLibrary();
    return rc;
}
