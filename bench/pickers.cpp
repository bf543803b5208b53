// The parent picker's work against the plain operation it stands on.
// Checked:
// - TTreeForm's preparation (the removal of the edited item's subtree and
//   of completed to-dos while they are hidden) and the fill of its tree for
//   20,000 to-dos, 8,000 of them completed, at most 3 times one pass that
//   copies the list into a tree model shown in a tree (parents by hash);
// - linear in the to-dos (20,000 against 10,000).

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/pickers_contacts.h"
#include "bench/pickers_notes.h"
#include "core/items/ItemModelServices.h"
#include "core/db/DB.h"
#include "core/db/schema/Schema.h"
#include "core/items/ToDo.h"
#include "core/utils/ItemID.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/TreeForm.h"

#include <QApplication>
#include <QHash>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using vexabench::RegisterPair;
using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Groups of ten: a root with three children, each with two children of its
// own; four groups in ten are completed throughout.
// The list's kind reads its field definitions: an empty program database.
TDB& PickersBenchDB() {
    static TBenchDatabase file(64 * 1024 * 1024);
    static TDB db;
    if (!db.Connected()) {
        vexabench::CreateProgramDatabase(db, file.Path());
    }
    return db;
}

struct PickersBenchList {
    TToDoList ToDos{PickersBenchDB()};
    TToDo* Edited = nullptr;
    explicit PickersBenchList(int Count) {
        for (int g = 0; g < Count / 10; ++g) {
            const bool done = g % 10 < 4;
            TToDo* root = New(0, done);
            for (int c = 0; c < 3; ++c) {
                TToDo* child = New(root->idItem(), done);
                for (int k = 0; k < 2; ++k) New(child->idItem(), done);
            }
            if (g == Count / 20) Edited = root;
        }
    }
    TToDo* New(qint64 Parent, bool Done) {
        auto* todo = static_cast<TToDo*>(ToDos.Add(std::make_unique<TToDo>(ToDos, TVexaItem::TForLoading{})));
        todo->SetidItem(NewItemID(itToDo));
        todo->SetAccess(~quint64(0));
        todo->SetStatusReadOnly(false);
        todo->SetTitle(QStringLiteral("To-do %1").arg(ToDos.Count()));
        if (Parent) todo->SetidParent(Parent);
        if (Done) todo->SetCompletion(100);
        return todo;
    }
};

PickersBenchList& PickersBenchListOf(int Count) {
    static PickersBenchList large(20000), small(10000);
    return Count == 20000 ? large : small;
}

void PickersBenchTreeForm(benchmark::State& State) {
    PickersBenchList& l = PickersBenchListOf(int(State.range(0)));
    TTreeForm form(nullptr);
    form.FCurrentItem = l.Edited;
    for (auto _ : State) {
        form.PrepareCandidates(l.ToDos, true);
        form.FillTree();
        benchmark::DoNotOptimize(form.TreeModel->rowCount());
    }
}

// The least the picker does: every to-do copied once into a tree model shown
// in a tree, under its parent's node found by hash.
void PickersBenchOnePass(benchmark::State& State) {
    PickersBenchList& l = PickersBenchListOf(int(State.range(0)));
    TNodeTreeModel model(1);
    QTreeView tree;
    tree.setModel(&model);
    for (auto _ : State) {
        model.Clear();
        QHash<qint64, QModelIndex> nodes;
        nodes.reserve(l.ToDos.Count());
        for (qsizetype i = 0; i < l.ToDos.Count(); ++i) {
            TVexaItem* item = l.ToDos.Get(i);
            const QModelIndex parent = item->idParent() ? nodes.value(item->idParent()) : QModelIndex();
            nodes.insert(item->idItem(), model.AddNode(parent, {item, nullptr}, nmItem, {item->Subject()}));
        }
        tree.expandAll();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void PickersBenchRegister() {
    for (int count : {20000, 10000}) {
        const std::string family = "todos_" + std::to_string(count);
        RegisterPair(family, "TTreeForm", "one_pass", [count](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? PickersBenchTreeForm : PickersBenchOnePass)
                ->Arg(count)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vexabench::UseOwnEngineLockFolder();
    QApplication app(argc, argv);
    InstallItemModelServices();
    PickersBenchRegister();
    RegisterPickerContactBenchmarks();
    RegisterPickerNoteBenchmarks();
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "TTreeForm preparation and fill/one pass (20,000 to-dos)", "todos_20000/TTreeForm",
            "todos_20000/one_pass", 0, 3, "3");
    v.Scaling(*reporter, "TTreeForm 20,000/10,000 to-dos", "todos_20000/TTreeForm", "todos_10000/TTreeForm",
              "todos_20000/one_pass", "todos_10000/one_pass");
    CheckPickerContactRatios(v, *reporter);
    CheckPickerNoteRatios(v, *reporter);
    vexabench::Leave(v.AllOk ? 0 : 1);
}
