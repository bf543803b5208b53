// A shown item list following one item stored elsewhere. On an embedded
// database of 10,000 notes in one notebook, three levels deep, shown in the
// notes window's tree:
// - one note added, one title changed, one note deleted by another list,
//   merged into the window by rows, against the window's note load of the
//   same view: at most 0.05 each for a title changed and a note deleted;
// - the note added, against Qt's own tree doing the same: the window's rows
//   in a QStandardItemModel shown by a plain QTreeView of the notes tree's
//   size, the same rows open, one row put in where the window put the note
//   and painted: at most 0.5. Most of what the merge of one new row costs
//   is Qt's, whatever the window does (the model's bookkeeping of every open
//   row's index, the rows below moved on screen); against the note load it
//   is printed without a limit;
// - the store of one note's title through a list with three listeners on
//   its before-change and store events (as many as the undo stack and two
//   windows connect), against the same store through a list with none: at
//   most 1.05.

#include "bench/BenchDatabase.h"
#include "bench/BenchListenedStore.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsItems.h"
#include "modules/frames/SyncThr.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"

#include <QApplication>
#include <QEvent>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int ListsBenchCount = 10000;
constexpr qint64 ListsBenchCacheBytes = 256 * 1024 * 1024;

struct TListsBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TNotesForm> Form;
    qint32 Tree = 0;
};
std::unique_ptr<TListsBenchSet> ListsBench;

TListsBenchSet& ListsBenchSet() {
    if (ListsBench) return *ListsBench;
    ListsBench = std::make_unique<TListsBenchSet>();
    TListsBenchSet& s = *ListsBench;
    s.File = std::make_unique<TBenchDatabase>(ListsBenchCacheBytes);
    s.DB = std::make_unique<TDatabase>();
    vexabench::CreateProgramDatabase(*s.DB, s.File->Path());
    s.Tree = GetWritableNoteTree(*s.DB, 1, false, true);
    {
        TNoteList list(*s.DB);
        list.SetDefaultidTree(s.Tree);
        std::vector<TNote*> notes;
        for (int i = 0; i < ListsBenchCount; ++i) {
            TNote* note = list.AddNew();
            note->SetTitle(QStringLiteral("Note %1").arg(i));
            note->SetidTree(s.Tree);
            notes.push_back(note);
        }
        list.Store(false);
        // Three levels: each note under note i / 8 while that is shallow enough.
        std::vector<int> depth(size_t(ListsBenchCount), 0);
        for (int i = 1; i < ListsBenchCount; ++i) {
            const int parent = i / 8;
            if (parent == i || depth[size_t(parent)] >= 2) continue;
            depth[size_t(i)] = depth[size_t(parent)] + 1;
            notes[size_t(i)]->SetidParent(notes[size_t(parent)]->idItem());
        }
        list.Store(false);
    }
    SetMainDatabase(s.DB.get());
    Settings::Notes::FilterType = -1;
    Settings::Notes::QuickAdd = true;
    s.Form = std::make_unique<TNotesForm>();
    s.Form->resize(1280, 800);
    s.Form->show();
    s.Form->UpdateData();
    return s;
}

enum TListsBenchKind { lbAdd, lbChange, lbDelete };

// Where the last merge put the added note: the rows from the top level down
// to it.
std::vector<int> ListsBenchAddedPath{0};

std::vector<int> ListsBenchPathOf(QModelIndex Row) {
    std::vector<int> path;
    for (; Row.isValid(); Row = Row.parent()) path.insert(path.begin(), Row.row());
    return path;
}

// One note stored by another list and read back as a refresh reads it.
std::unique_ptr<TNoteList> ListsBenchStoredElsewhere(TListsBenchSet& s, int Round) {
    TNoteList other(*s.DB);
    TNote* note = other.AddNew();
    note->SetTitle(QStringLiteral("Added %1").arg(Round));
    note->SetidTree(s.Tree);
    other.Store(false);
    auto result = std::make_unique<TNoteList>(*s.DB);
    result->Load(QString::number(note->idItem()));
    // The refresh thread reads the changed notes' attachment names with them.
    result->LoadAttachmentNames();
    return result;
}

// The change notices of a store and any refresh they started are over
// before the clock runs: only what follows is measured. The store's notice
// comes through the database's event thread, at a time of its own: the
// refresh it starts is waited for (a second at most), not left to land in
// the measured part.
void ListsBenchSettle(bool Stored) {
    if (Stored) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!ModuleRefresh::RefreshThreadListExists() && std::chrono::steady_clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QApplication::processEvents();
    ModuleRefresh::StopRefreshThreads();
    QApplication::processEvents();
}

void ListsBenchMerge(benchmark::State& state, int kind, bool subject) {
    TListsBenchSet& s = ListsBenchSet();
    TNotesForm& form = *s.Form;
    SetMainDatabase(s.DB.get());
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Unmeasured: what the refresh thread would hand over.
        std::unique_ptr<TNoteList> result;
        QStringList deleted;
        TNoteList& notes = form.FView->Notes();
        if (kind == lbAdd) {
            result = ListsBenchStoredElsewhere(s, round);
        } else if (kind == lbChange) {
            result = std::make_unique<TNoteList>(*s.DB);
            TNote* changed = result->AddNew();
            changed->Assign(*notes.Get(notes.Count() / 2), true);
            changed->SetTitle(QStringLiteral("Renamed %1").arg(round));
            changed->SetLastChanged(changed->LastChanged() + 0.001);
        } else {
            // The last note, a leaf, whose row goes.
            deleted << QString::number(notes.Get(notes.Count() - 1)->idItem());
        }
        ListsBenchSettle(kind == lbAdd);
        const int fills = form.FFillCount;
        const auto start = std::chrono::steady_clock::now();
        if (subject) {
            form.MergeRefreshResult(result.get(), kind == lbDelete ? &deleted : nullptr, 0);
            QApplication::processEvents();
        } else {
            form.LoadNotes(true, QString());
            QApplication::processEvents();
        }
        const auto stop = std::chrono::steady_clock::now();
        if (subject && kind == lbAdd) {
            const qint64 added = result->Get(0)->idItem();
            ListsBenchAddedPath =
                ListsBenchPathOf(form.FNotesModel->IndexOfItem(form.FView->Notes().FindItem(added)));
            if (ListsBenchAddedPath.empty()) ListsBenchAddedPath = {0};
        }
        if (subject && form.FFillCount != fills) {
            state.SkipWithError("the merge of one note read the whole tree again");
            break;
        }
        benchmark::DoNotOptimize(form.CountNotes());
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

// Qt's own tree with the window's rows: plain items in a plain view of the
// notes tree's size, the rows open that the window shows open; each row of
// one line, as a Qt program showing such a list would tell its view.
struct TListsBenchQtTree {
    QStandardItemModel Model;
    QTreeView View;
    int Paints = 0;
};
std::unique_ptr<TListsBenchQtTree> ListsQtTree;

class TListsBenchPaintCount : public QObject {
public:
    TListsBenchPaintCount(int& Count, QObject* Parent) : QObject(Parent), FCount(Count) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++FCount;
        return QObject::eventFilter(Watched, Event);
    }

private:
    int& FCount;
};

void ListsBenchCopyRows(const QAbstractItemModel& From, const QModelIndex& Parent, QStandardItem& To) {
    const int rows = From.rowCount(Parent);
    QList<QStandardItem*> items;
    items.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex row = From.index(r, 0, Parent);
        auto* item = new QStandardItem(row.data().toString());
        ListsBenchCopyRows(From, row, *item);
        items << item;
    }
    if (!items.isEmpty()) To.appendRows(items);
}

void ListsBenchExpandAsShown(const QTreeView& Shown, const QModelIndex& From, QTreeView& To, const QModelIndex& Row) {
    const QAbstractItemModel& from = *Shown.model();
    for (int r = 0; r < from.rowCount(From); ++r) {
        const QModelIndex child = from.index(r, 0, From);
        if (!from.hasChildren(child) || !Shown.isExpanded(child)) continue;
        const QModelIndex mine = To.model()->index(r, 0, Row);
        To.expand(mine);
        ListsBenchExpandAsShown(Shown, child, To, mine);
    }
}

TListsBenchQtTree& ListsBenchQtTree(TListsBenchSet& s) {
    if (ListsQtTree) return *ListsQtTree;
    ListsQtTree = std::make_unique<TListsBenchQtTree>();
    TListsBenchQtTree& t = *ListsQtTree;
    QTreeView& shown = *s.Form->NotesVT;
    ListsBenchCopyRows(*shown.model(), QModelIndex(), *t.Model.invisibleRootItem());
    t.View.setHeaderHidden(true);
    t.View.setUniformRowHeights(true);
    t.View.setModel(&t.Model);
    ListsBenchExpandAsShown(shown, QModelIndex(), t.View, QModelIndex());
    t.View.resize(shown.size());
    t.View.viewport()->installEventFilter(new TListsBenchPaintCount(t.Paints, &t.View));
    t.View.show();
    QApplication::processEvents();
    return t;
}

// One row put into Qt's tree where the window put its note, until painted;
// before each, unmeasured, the same note stored elsewhere and read back as
// for the merge.
void ListsBenchQtTreeAdd(benchmark::State& state) {
    TListsBenchSet& s = ListsBenchSet();
    TListsBenchQtTree& t = ListsBenchQtTree(s);
    int round = 0;
    for (auto _ : state) {
        ++round;
        const std::unique_ptr<TNoteList> added = ListsBenchStoredElsewhere(s, round);
        ListsBenchSettle(true);
        QStandardItem* parent = t.Model.invisibleRootItem();
        for (size_t k = 0; k + 1 < ListsBenchAddedPath.size() && parent; ++k)
            parent = parent->child(ListsBenchAddedPath[k]);
        if (!parent) parent = t.Model.invisibleRootItem();
        const int row = std::min(ListsBenchAddedPath.back(), parent->rowCount());
        const int paints = t.Paints;
        const auto start = std::chrono::steady_clock::now();
        parent->insertRow(row, new QStandardItem(added->Get(0)->Title()));
        // The view lays its rows out again on a timer of its own: the events
        // are handled until it has painted.
        for (int pass = 0; t.Paints == paints && pass < 1000; ++pass) QApplication::processEvents();
        const auto stop = std::chrono::steady_clock::now();
        if (t.Paints == paints) {
            state.SkipWithError("Qt's tree painted nothing after a row was put in");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

// The store of one title, with three listeners connected or with none.
void ListsBenchStore(benchmark::State& state, bool listeners) {
    TListsBenchSet& s = ListsBenchSet();
    TNoteList list(*s.DB);
    list.Load(QString::number(s.Form->FView->Notes().Get(1)->idItem()));
    vexabench::RunListenedStores(state, list, listeners, [listeners](TNote& Note, int Round) {
        Note.SetTitle(QStringLiteral("Stored %1 %2").arg(listeners).arg(Round));
    });
}

const char* const ListsBenchKinds[] = {"note_add", "note_change", "note_delete"};

} // namespace

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        InstallItemModelServices();
        const auto timed = [](benchmark::internal::Benchmark* Bench) {
            return Bench->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
        };
        // The note added: the merge, the note load and Qt's tree take turns
        // at going first in a round, each finding the caches as another left
        // them. Qt's tree puts its row where the last merge put the note.
        for (int round = 1; round <= 5; ++round) {
            const std::string suffix = "/round:" + std::to_string(round);
            const std::function<void()> turns[] = {
                [&] { timed(benchmark::RegisterBenchmark(("note_add/rows" + suffix).c_str(), ListsBenchMerge, int(lbAdd), true)); },
                [&] { timed(benchmark::RegisterBenchmark(("note_add/reload" + suffix).c_str(), ListsBenchMerge, int(lbAdd), false)); },
                [&] { timed(benchmark::RegisterBenchmark(("note_add/qt_tree" + suffix).c_str(), ListsBenchQtTreeAdd)); }};
            for (int k = 0; k < 3; ++k) turns[(round + k) % 3]();
        }
        for (int kind = lbChange; kind <= lbDelete; ++kind) {
            const auto reg = [kind, &timed](const std::string& name, bool subject) {
                return timed(benchmark::RegisterBenchmark(name.c_str(), ListsBenchMerge, kind, subject));
            };
            vexabench::RegisterPair(ListsBenchKinds[kind], "rows", "reload", reg, 5);
        }
        const auto regStore = [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), ListsBenchStore, subject)
                ->Iterations(20)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair("note_store", "listeners", "bare", regStore, 9);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        const char* const whats[] = {"one note added elsewhere, by rows / note load",
                                     "one title changed elsewhere, by rows / note load",
                                     "one note deleted elsewhere, by rows / note load"};
        v.Ratio(*reporter, "one note added elsewhere, by rows / Qt's own tree putting in the same row", "note_add/rows",
                "note_add/qt_tree", 0, 0.5, "0.5");
        {
            const double rows = vexabench::MedianOf(*reporter, "note_add/rows");
            const double load = vexabench::MedianOf(*reporter, "note_add/reload");
            if (rows > 0 && load > 0) std::printf("  for comparison: %s = %.3f\n", whats[0], rows / load);
        }
        for (int kind = 1; kind < 3; ++kind) {
            const std::string family = ListsBenchKinds[kind];
            v.Ratio(*reporter, whats[kind], family + "/rows", family + "/reload", 0, 0.05, "0.05");
        }
        vexabench::FastestRatio(v, *reporter, "note store with listeners / with none", "note_store/listeners",
                                "note_store/bare", 1.05, "1.05");
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_item_lists: %s\n", e.what());
        rc = 2;
    }
    ListsQtTree.reset();
    ListsBench.reset();
    SetMainDatabase(nullptr);
    vexabench::Leave(rc);
}
