// The note picker's rows against the plainest fill of the same model.
// Checked:
// - FillNoteRows of 20,000 notes of one tree, 2,000 top-level notes with
//   nine children each, at most 2 times adding the same 20,000 rows flat at
//   the top level (parent rows are found by hash, not by a search per note);
// - linear: 20,000 against 10,000 notes, measured against the flat fill's
//   own growth.

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchDatabase.h"
#include "bench/pickers_notes.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Schema.h"
#include "core/items/Note.h"
#include "core/utils/ItemID.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/pickers/SelNoteDlg.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using vexabench::RegisterPair;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// The notes' titles are kept through a program database; nothing is stored.
TDB& PickersNotesDB() {
    static vexabench::TBenchDatabase* file = new vexabench::TBenchDatabase(16 * 1024 * 1024);
    static TDB* db = [] {
        auto* d = new TDB;
        vexabench::CreateProgramDatabase(*d, file->Path());
        return d;
    }();
    return *db;
}

// Notes of tree 0 in the view's order: each parent followed by its children.
struct PickersNotesSet {
    TNoteList Notes{PickersNotesDB()};
    explicit PickersNotesSet(int Count) {
        for (int p = 0; p < Count / 10; ++p) {
            TNote* parent = NewNote(0, p * 10);
            for (int k = 1; k < 10; ++k) NewNote(parent->idItem(), p * 10 + k);
        }
    }
    TNote* NewNote(qint64 Parent, int Number) {
        auto* note = static_cast<TNote*>(Notes.Add(std::make_unique<TNote>(Notes, TVexaItem::TForLoading{})));
        note->SetidItem(NewItemID(itNote));
        if (Parent) note->SetidParent(Parent);
        note->SetTitle(QStringLiteral("Note %1").arg(Number));
        return note;
    }
};

PickersNotesSet& PickersNotesOf(int Count) {
    static PickersNotesSet large(20000), small(10000);
    return Count == 20000 ? large : small;
}

void PickersNotesFillRows(benchmark::State& State) {
    PickersNotesSet& set = PickersNotesOf(int(State.range(0)));
    for (auto _ : State) {
        TNodeTreeModel model(1);
        benchmark::DoNotOptimize(FillNoteRows(model, set.Notes, 0).size());
    }
}

void PickersNotesFlatFill(benchmark::State& State) {
    PickersNotesSet& set = PickersNotesOf(int(State.range(0)));
    for (auto _ : State) {
        TNodeTreeModel model(1);
        for (qsizetype i = 0; i < set.Notes.Count(); ++i) {
            TNote* note = set.Notes.Get(i);
            benchmark::DoNotOptimize(model.AddNode(QModelIndex(), {note, nullptr}, nmItem, {note->Title()}));
        }
    }
}

void PickersNotesRegister() {
    for (int notes : {20000, 10000}) {
        const std::string family = "notes_" + std::to_string(notes);
        RegisterPair(family, "FillNoteRows", "flat_fill", [notes](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? PickersNotesFillRows : PickersNotesFlatFill)
                ->Arg(notes)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        });
    }
}

} // namespace

void RegisterPickerNoteBenchmarks() {
    PickersNotesRegister();
}

void CheckPickerNoteRatios(TVerdict& v, const TRecordingReporter& reporter) {
    v.Ratio(reporter, "LoadNotes rows/flat model fill (20,000 notes in one tree)", "notes_20000/FillNoteRows",
            "notes_20000/flat_fill", 0, 2, "2");
    v.Scaling(reporter, "LoadNotes rows 20,000/10,000 notes", "notes_20000/FillNoteRows",
              "notes_10000/FillNoteRows", "notes_20000/flat_fill", "notes_10000/flat_fill");
}
