// A shown item list following one item stored elsewhere. On an embedded
// database of 10,000 notes in one notebook, three levels deep, shown in the
// notes window's tree:
// - one note added, one title changed, one note deleted by another list,
//   merged into the window by rows, against the window's note load of the
//   same view: at most 0.05 each;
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

#include <QApplication>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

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

// One note stored by another list and read back as a refresh reads it.
std::unique_ptr<TNoteList> ListsBenchStoredElsewhere(TListsBenchSet& s, int Round) {
    TNoteList other(*s.DB);
    TNote* note = other.AddNew();
    note->SetTitle(QStringLiteral("Added %1").arg(Round));
    note->SetidTree(s.Tree);
    other.Store(false);
    auto result = std::make_unique<TNoteList>(*s.DB);
    result->Load(QString::number(note->idItem()));
    return result;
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
        // The change notices of the store above and any refresh they started
        // are over before the clock runs: only the merge is measured. The
        // store's notice comes through the database's event thread, at a
        // time of its own: the refresh it starts is waited for (a second at
        // most), not left to land in the measured part.
        if (kind == lbAdd) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (!ModuleRefresh::RefreshThreadListExists() && std::chrono::steady_clock::now() < until)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QApplication::processEvents();
        ModuleRefresh::StopRefreshThreads();
        QApplication::processEvents();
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
        if (subject && form.FFillCount != fills) {
            state.SkipWithError("the merge of one note read the whole tree again");
            break;
        }
        benchmark::DoNotOptimize(form.CountNotes());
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
        for (int kind = 0; kind < 3; ++kind) {
            const auto reg = [kind](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), ListsBenchMerge, kind, subject)
                    ->Iterations(3)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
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
        for (int kind = 0; kind < 3; ++kind) {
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
    ListsBench.reset();
    SetMainDatabase(nullptr);
    vexabench::Leave(rc);
}
