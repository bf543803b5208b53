// Expanding all of the tasks window's task tree: 5,000 stored to-dos (1,000
// tasks with four sub-tasks each), all collapsed, opened by the window's
// expand-all command (the tree expanded and every task marked expanded for
// the user), against a plain tree view's expandAll over the same model.
// Checked: at most 1.5 times, and the flags are written afterwards in one
// transaction. That write is measured on its own: the 5,000 changed flags
// by the batched per-user write (one transaction) at most 0.5 times a store
// of each task (a transaction each, as every expanded row stored its task).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"
#include "modules/todo/ToDosFrm.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/MainServices.h"

#include <QAction>
#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int ExpandBenchParents = 1000;
constexpr int ExpandBenchChildren = 4;

struct TExpandBenchWindow {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TToDosForm> Form;
    QTreeView Plain;
    int Commits = 0;
    TExpandBenchWindow() {
        File = std::make_unique<vexabench::TBenchDatabase>(64 << 20);
        DB = std::make_unique<TDatabase>();
        DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*DB).Open(File->Path());
        RunCreationScripts(*DB);
        SetMainDatabase(DB.get());
        Settings::ToDos::FilterType = 0;
        Settings::ToDos::QuickAdd = false;
        Settings::ToDos::DateMode = 0;
        Form = std::make_unique<TToDosForm>();
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
        const qint32 idList = Form->GetDefaultidList();
        TWriteTransaction tr(*DB);
        const auto insert = [&](int I, qint64 Parent) {
            const qint64 id = NewItemID(itToDo);
            TSQL& sql = *DB->PrepareWriteSQL(
                1, QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,"
                                  "Completion,Completed,Status,ShowInSch,Floating,Created,LastChanged) values "
                                  "(:P0,:P1,:P2,-1,-1,:P3,-1,:P4,0,0,0,current_timestamp,current_timestamp)"));
            sql.Params()[0].SetAsInt64(id);
            sql.Params()[1].SetAsInt64(Parent);
            sql.Params()[2].SetAsInteger(idList);
            sql.Params()[3].SetAsUTF8String(QStringLiteral("task <b>%1</b> to do").arg(I));
            sql.Params()[4].SetAsDateTime(TDateTime(0));
            sql.ExecQuery();
            return id;
        };
        for (int p = 0, i = 0; p < ExpandBenchParents; ++p) {
            const qint64 parent = insert(i++, 0);
            for (int c = 0; c < ExpandBenchChildren; ++c) insert(i++, parent);
        }
        tr.Commit();
        Form->FView->ToDos().Clear();
        Form->FView->ToDos().LoadAll();
        Form->FView->SetViewMode(1);
        Form->LoadToDos(true, QString());
        DB->OnCommitTransaction = [this](TObject*) { ++Commits; };
        Plain.setModel(Form->FToDosModel);
        Plain.resize(1000, 700);
        Plain.show();
    }
};

TExpandBenchWindow& ExpandBenchWindow() {
    static TExpandBenchWindow* window = new TExpandBenchWindow;
    return *window;
}

bool ExpandBenchWritten(TToDosForm& Form) {
    return Form.FExpandedToStore.isEmpty() && !Form.StoreExpandedTimer->isActive();
}

void ExpandBenchCommand(benchmark::State& State) {
    TExpandBenchWindow& window = ExpandBenchWindow();
    SetMainDatabase(window.DB.get());
    TToDosForm& form = *window.Form;
    const int rows = form.FToDosModel->rowCount();
    for (auto _ : State) {
        State.PauseTiming();
        // Collapsed again (the same command) before each measured expand.
        if (form.ToDosVT->isExpanded(form.FToDosModel->index(0, 0))) form.ExpandCollapseAllAction->trigger();
        while (!ExpandBenchWritten(form)) QCoreApplication::processEvents();
        window.Commits = 0;
        State.ResumeTiming();
        form.ExpandCollapseAllAction->trigger();
        State.PauseTiming();
        // The flags follow in the event loop's next turn, in one transaction.
        while (!ExpandBenchWritten(form)) QCoreApplication::processEvents();
        if (window.Commits != 1) State.SkipWithError("expanding all wrote other than one transaction");
        if (!form.ToDosVT->isExpanded(form.FToDosModel->index(rows - 1, 0)))
            State.SkipWithError("expanding all left a row collapsed");
        State.ResumeTiming();
    }
}

// The write that follows: the flags of all 5,000 to-dos changed, written by
// the batched per-user write, against a store of each task.
void ExpandBenchWrite(benchmark::State& State, bool Batched) {
    TExpandBenchWindow& window = ExpandBenchWindow();
    SetMainDatabase(window.DB.get());
    TToDoList& tasks = window.Form->FView->ToDos();
    QList<TToDo*> all;
    for (qsizetype i = 0; i < tasks.Count(); ++i) all << tasks.Get(i);
    for (auto _ : State) {
        State.PauseTiming();
        const bool expand = !all.first()->Expanded();
        for (TToDo* todo : all) todo->SetExpanded(expand);
        window.Commits = 0;
        State.ResumeTiming();
        if (Batched)
            tasks.StoreUserData(all, false);
        else
            for (TToDo* todo : all) todo->Store(false);
        State.PauseTiming();
        if (window.Commits != (Batched ? 1 : all.size())) State.SkipWithError("the write took other than one transaction per write");
        State.ResumeTiming();
    }
}

void ExpandBenchPlain(benchmark::State& State) {
    TExpandBenchWindow& window = ExpandBenchWindow();
    for (auto _ : State) {
        State.PauseTiming();
        window.Plain.collapseAll();
        QCoreApplication::processEvents();
        State.ResumeTiming();
        window.Plain.expandAll();
    }
}

} // namespace

void ToDoExpandBenchRegister() {
    vexabench::RegisterPair(
        "expand_all_5000", "command", "plain",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? ExpandBenchCommand : ExpandBenchPlain)
                ->UseRealTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
        },
        5);
    vexabench::RegisterPair(
        "expanded_write_5000", "batched", "per_task",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(),
                                                [subject](benchmark::State& State) { ExpandBenchWrite(State, subject); })
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        5);
}

void ToDoExpandBenchVerdict(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict) {
    Verdict.Ratio(Reporter, "expand all of the task tree/plain expandAll of the same model (5,000 to-dos)",
                  "expand_all_5000/command", "expand_all_5000/plain", 0, 1.5, "1.5");
    Verdict.Ratio(Reporter, "batched write of 5,000 expanded flags/one store per task",
                  "expanded_write_5000/batched", "expanded_write_5000/per_task", 0, 0.5, "0.5");
}
