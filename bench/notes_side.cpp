// The notes side list, which reloads its tree on every search keystroke,
// notebook switch and arrangement change. On an embedded database of 20,000
// notes in 50 notebooks (400 in the shown one), four levels deep, tags on a
// third, the list filled by the real background refresh:
// - the tree load (LoadItems) as after a keystroke in the search box or a
//   refresh, against filling a plain tree model with the shown notebook's
//   notes in the same tree order from precomputed parents: at most 4;
// - the same with the sort direction flipping, so that every load sorts the
//   notebook's notes again, against the same fill: at most 10;
// - the merge of a refresh result of 20 notes of the shown notebook edited
//   elsewhere (their pages: a later change time, the same rows; no
//   rebuild), against the tree load a merge that rebuilds runs after taking
//   the same changes: at most 0.05.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "modules/frames/SyncThr.h"
#include "modules/notes/NotesSubForm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int NotesSideBenchTrees = 50;
constexpr int NotesSideBenchPerTree = 400;

struct TNotesSideBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<QWidget> Host;
    TNotesSubForm* Pane = nullptr;
    std::unique_ptr<QWidget> PlainHost;
    std::unique_ptr<TNodeTreeModel> Plain;
    QTreeView* PlainView = nullptr;
    // The shown notebook's notes in tree order for title up (0) and down (1),
    // each with the position of its parent in that order (-1: top level).
    std::vector<TNote*> Order[2];
    std::vector<int> Parents[2];
};
std::unique_ptr<TNotesSideBenchSet> NotesSideBench;

// The rows of the pane's tree in tree order, each with its parent's position.
void NotesSideBenchRows(TNotesSubForm& Pane, std::vector<TNote*>& Order, std::vector<int>& Parents) {
    Order.clear();
    Parents.clear();
    QHash<const TNote*, int> at;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < Pane.FNotesModel->rowCount(parent); ++r) {
            const QModelIndex node = Pane.FNotesModel->index(r, 0, parent);
            if (TNote* note = Pane.NoteOfNode(node)) {
                const TNote* up = Pane.NoteOfNode(parent);
                at.insert(note, int(Order.size()));
                Parents.push_back(up ? at.value(up, -1) : -1);
                Order.push_back(note);
            }
            walk(node);
        }
    };
    walk(QModelIndex());
}

void NotesSideBenchWaitForRefresh() {
    QElapsedTimer clock;
    clock.start();
    while (TNotesSubForm::NotesChanged) {
        if (clock.elapsed() > 300000) throw std::runtime_error("the side list's refresh did not arrive");
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
}

TNotesSideBenchSet& NotesSideBenchSet() {
    if (NotesSideBench) return *NotesSideBench;
    NotesSideBench = std::make_unique<TNotesSideBenchSet>();
    TNotesSideBenchSet& s = *NotesSideBench;
    s.File = std::make_unique<vexabench::TBenchDatabase>(256 * 1024 * 1024);
    s.DB = std::make_unique<TDatabase>();
    s.DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*s.DB).Open(s.File->Path());
    RunCreationScripts(*s.DB);
    std::vector<qint32> trees;
    {
        TNoteTreeInfoList lists(*s.DB);
        for (int t = 0; t < NotesSideBenchTrees; ++t) {
            TTreeInfo* tree = lists.AddNew();
            tree->SetName(QStringLiteral("Notebook %1").arg(t));
        }
        lists.Store(false);
        for (qsizetype t = 0; t < lists.Count(); ++t) trees.push_back(qint32(lists.Get(t)->idItem()));
    }
    {
        // Four levels in each notebook: a note hangs under the note k / 6 of
        // its notebook unless that would go deeper.
        TNoteList list(*s.DB);
        std::vector<TNote*> notes;
        std::vector<int> depth;
        for (int t = 0; t < NotesSideBenchTrees; ++t)
            for (int k = 0; k < NotesSideBenchPerTree; ++k) {
                const int i = t * NotesSideBenchPerTree + k;
                TNote* note = list.AddNew();
                note->SetTitle(QStringLiteral("Note %1 of %2").arg((k * 7919) % NotesSideBenchPerTree).arg(t));
                note->SetidTree(trees[size_t(t)]);
                if (i % 3 == 0) note->SetTags(QStringLiteral("tag%1, common").arg(i % 17));
                notes.push_back(note);
                depth.push_back(0);
            }
        list.Store(false);
        for (int t = 0; t < NotesSideBenchTrees; ++t)
            for (int k = 1; k < NotesSideBenchPerTree; ++k) {
                const int i = t * NotesSideBenchPerTree + k;
                const int parent = t * NotesSideBenchPerTree + k / 6;
                if (parent == i || depth[size_t(parent)] >= 3) continue;
                depth[size_t(i)] = depth[size_t(parent)] + 1;
                notes[size_t(i)]->SetidParent(notes[size_t(parent)]->idItem());
            }
        list.Store(false);
    }
    {
        // The pane shows a notebook in the middle of the list.
        TNoteView view(*s.DB, false, true);
        view.Load(0);
        view.SetSelectedID(trees[NotesSideBenchTrees / 2]);
        view.Store();
    }
    SetMainDatabase(s.DB.get());
    Settings::Notes::SideQuickAdd = true;
    Settings::Layout::SubFormNotesShowSearch = true;
    Settings::Options::SubNotesHideTags = false;
    TNotesSubForm::ArrangeBy = 3;
    TNotesSubForm::NotesChanged = true;
    s.Host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(s.Host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    s.Pane = new TNotesSubForm(s.Host.get());
    layout->addWidget(s.Pane);
    s.Host->resize(280, 800);
    s.Host->show();
    s.Pane->UpdateData();
    NotesSideBenchWaitForRefresh();
    if (s.Pane->FView->Notes().Count() != NotesSideBenchTrees * NotesSideBenchPerTree)
        throw std::runtime_error("the side list's refresh missed notes");
    for (int d = 0; d < 2; ++d) {
        s.Pane->SetArrangeBy(d == 0 ? 3 : -3);
        s.Pane->LoadItems(QString());
        NotesSideBenchRows(*s.Pane, s.Order[d], s.Parents[d]);
        if (s.Order[d].size() != size_t(NotesSideBenchPerTree))
            throw std::runtime_error("the side list shows another number of notes");
    }
    // The baseline's tree beside it, of the same size and shown.
    s.PlainHost = std::make_unique<QWidget>();
    auto* plainLayout = new QVBoxLayout(s.PlainHost.get());
    plainLayout->setContentsMargins(0, 0, 0, 0);
    s.Plain = std::make_unique<TNodeTreeModel>(1);
    s.PlainView = new QTreeView(s.PlainHost.get());
    s.PlainView->setHeaderHidden(true);
    s.PlainView->setModel(s.Plain.get());
    plainLayout->addWidget(s.PlainView);
    s.PlainHost->resize(280, 800);
    s.PlainHost->show();
    QApplication::processEvents();
    return s;
}

// The plain fill: the same notes in the same tree order, parents from the
// precomputed table.
int NotesSideBenchPlainFill(TNotesSideBenchSet& s, int Direction) {
    const std::vector<TNote*>& order = s.Order[Direction];
    const std::vector<int>& parents = s.Parents[Direction];
    std::vector<QModelIndex> nodes(order.size());
    s.Plain->BeginFill();
    for (size_t i = 0; i < order.size(); ++i) {
        TNodeObject object;
        object.Item = order[i];
        const QModelIndex parent = parents[i] >= 0 ? nodes[size_t(parents[i])] : QModelIndex();
        nodes[i] = s.Plain->AddNode(parent, object, 0, {order[i]->Title()});
    }
    s.Plain->EndFill();
    return int(nodes.size());
}

// A refresh result of Count notes of the shown notebook edited elsewhere
// (their pages), each a copy with a later change time: the order and the
// rows stay.
std::unique_ptr<TNoteList> NotesSideBenchChanged(TNotesSideBenchSet& s, int Count) {
    const std::vector<TNote*>& order = s.Order[0];
    auto result = std::make_unique<TNoteList>(s.Pane->FView->Notes().DB());
    for (int k = 0; k < Count; ++k) {
        TNote* from = order[size_t(k) * (order.size() / size_t(Count))];
        TNote* changed = result->AddNew();
        changed->Assign(*from, true);
        changed->SetLastChanged(from->LastChanged() + 0.001);
    }
    return result;
}

// Mode 0: a reload (as after a keystroke in the search box or a refresh);
// 1: a reload with the other sort direction, so that it sorts; 2: the merge.
void NotesSideBenchRun(benchmark::State& state, int mode, bool subject) {
    TNotesSideBenchSet& s = NotesSideBenchSet();
    SetMainDatabase(s.DB.get());
    TNotesSubForm& pane = *s.Pane;
    for (auto _ : state) {
        // Unmeasured: the change set, and the arrangement for the next load.
        std::unique_ptr<TNoteList> changed;
        if (mode == 2) changed = NotesSideBenchChanged(s, 20);
        // The baseline is the load a merge that rebuilds runs after taking
        // the same changes.
        if (mode == 2 && !subject)
            for (qsizetype i = 0; i < changed->Count(); ++i)
                if (TVexaItem* mine = pane.FView->Notes().FindItem(changed->Get(i)->idItem())) {
                    const qintptr row = mine->Tag;
                    mine->Assign(*changed->Get(i), true);
                    mine->Tag = row;
                }
        if (mode == 1) pane.SetArrangeBy(TNotesSubForm::ArrangeBy == 3 ? -3 : 3);
        else if (TNotesSubForm::ArrangeBy != 3) {
            pane.SetArrangeBy(3);
            pane.LoadItems(QString());
            QApplication::processEvents();
        }
        const int direction = TNotesSubForm::ArrangeBy == 3 ? 0 : 1;
        const bool plain = mode < 2 && !subject;
        const bool merge = mode == 2 && subject;
        const int sorts = pane.FSortCount;
        const int loads = pane.FLoadCount;
        const auto start = std::chrono::steady_clock::now();
        if (plain) benchmark::DoNotOptimize(NotesSideBenchPlainFill(s, direction));
        else if (merge) pane.MergeRefreshResult(changed.get(), nullptr);
        else pane.LoadItems(QString());
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (merge && pane.FLoadCount != loads) {
            state.SkipWithError("the merge of 20 changed notes rebuilt the tree");
            break;
        }
        if (mode == 1 && subject && pane.FSortCount == sorts) {
            state.SkipWithError("the tree load did not sort");
            break;
        }
        if (!plain && pane.GetDisplayed().count(u',') + 1 != NotesSideBenchPerTree) {
            state.SkipWithError("the side list lost rows");
            break;
        }
        // The repaints the steps asked for, outside the measure.
        QApplication::processEvents();
    }
}

const char* const NotesSideBenchKinds[] = {"side_load", "side_sort", "side_merge"};

} // namespace

void RegisterNotesSideBench() {
    for (int mode = 0; mode < 3; ++mode) {
        const auto reg = [mode](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), NotesSideBenchRun, mode, subject)
                ->Iterations(4)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        };
        vexabench::RegisterPair(NotesSideBenchKinds[mode], "pane", "baseline", reg, 5);
    }
}

void CheckNotesSideBench(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict) {
    Verdict.Ratio(Reporter, "side list tree load / plain model fill of the notebook", "side_load/pane",
                  "side_load/baseline", 0, 4.0, "4");
    Verdict.Ratio(Reporter, "side list tree load with a sort / plain model fill of the notebook", "side_sort/pane",
                  "side_sort/baseline", 0, 10.0, "10");
    Verdict.Ratio(Reporter, "side list merge of 20 changed notes / tree load after them", "side_merge/pane",
                  "side_merge/baseline", 0, 0.05, "0.05");
}

void FreeNotesSideBench() {
    if (!NotesSideBench) return;
    ModuleRefresh::StopRefreshThreads();
    NotesSideBench->Host.reset();
    NotesSideBench->PlainHost.reset();
    NotesSideBench.reset();
}
