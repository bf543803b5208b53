// The notes window's find dialog: the ordered match list over 20,000 notes
// with two pages each, 2 % of them holding the searched word, against one
// loop collecting the same matches (case-insensitive search of titles, page
// texts and page names) and a std::sort by (notebook, note, page, kind)
// tuples: at most 2. The search list is read once (it is read once per
// scope); a second search does not read it again.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsItems.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/MainServices.h"

#include <QHash>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <tuple>

namespace {

// A multiple of 50, so the notes with i % 50 == 3 number exactly 20000 / 50 = 400, the count each
// run demands.
constexpr int NotesFindBenchCount = 20000;

// The order of the members matters: they are destroyed from the last to the first, so the form
// goes before its database, and the database before the file it has open.
struct TNotesFindBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TNotesForm> Form;
    size_t Matches = 0;
};
std::unique_ptr<TNotesFindBenchSet> NotesFindBench;

// Builds the set on the first call and returns the same one afterwards. A run calls it ahead of
// its timed steps, so the building never counts.
TNotesFindBenchSet& NotesFindBenchSet() {
    if (NotesFindBench) return *NotesFindBench;
    NotesFindBench = std::make_unique<TNotesFindBenchSet>();
    TNotesFindBenchSet& s = *NotesFindBench;
    s.File = std::make_unique<vexabench::TBenchDatabase>(256 * 1024 * 1024);
    s.DB = std::make_unique<TDatabase>();
    s.DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*s.DB).Open(s.File->Path());
    RunCreationScripts(*s.DB);
    const qint32 tree = GetWritableNoteTree(*s.DB, 1, false, true);
    {
        TNoteList list(*s.DB);
        list.SetDefaultidTree(tree);
        for (int i = 0; i < NotesFindBenchCount; ++i) {
            TNote* note = list.AddNew();
            note->SetTitle(QStringLiteral("Note %1").arg(i));
            note->SetidTree(tree);
            for (int k = 0; k < 2; ++k) {
                QString text = QStringLiteral("Page %1 of note %2. ").arg(k).arg(i);
                // 2 % of the notes hold the word in their second page.
                if (k == 1 && i % 50 == 3) text += QStringLiteral("a Needle here. ");
                while (text.size() < 1024) text += QStringLiteral("lorem ipsum dolor sit amet consectetur ");
                // The filler overshoots, so the cut brings every page to exactly 1024 characters.
                // The searched word stands before the filler and survives it.
                note->Tabs().AddNew()->SetText(text.left(1024));
            }
        }
        list.Store(false);
    }
    // The form is constructed without a database argument, so the main database is set first.
    SetMainDatabase(s.DB.get());
    Settings::Notes::FilterType = -1;
    s.Form = std::make_unique<TNotesForm>();
    s.Form->resize(1000, 700);
    s.Form->show();
    s.Form->UpdateData();
    s.Form->FSearchChanged = true;
    // Reads the list here, so that the runs find it loaded for the scope "all".
    s.Form->LoadSearchList(QStringLiteral("all"));
    return s;
}

// The plain loop: the same matches, sorted by their tuples.
size_t NotesFindBenchLoop(TNotesForm& Form, const QString& Term) {
    // Maps a notebook's id to its position in FTrees, so that the sort follows the order of the
    // notebooks and not their ids.
    QHash<qint32, int> trees;
    for (qsizetype i = 0; i < Form.FTrees->Count(); ++i) trees.insert(qint32(Form.FTrees->Get(i)->idItem()), int(i));
    // Notebook position, note position, page position, kind (0 title, 1 page text, 2 page name)
    // and id. A title takes page -1 and so sorts before page 0: (0, 3, -1, 0, id) comes before (0,
    // 3, 1, 1, id).
    std::vector<std::tuple<int, int, int, int, qint64>> found;
    const TNoteList& notes = Form.FSearchView->Notes();
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        // A note whose notebook is not in FTrees gets -1 and sorts ahead of the others.
        const int tree = trees.value(note->idTree(), -1);
        if (note->Title().contains(Term, Qt::CaseInsensitive)) found.emplace_back(tree, int(i), -1, 0, note->idItem());
        for (qsizetype k = 0; k < note->Tabs().Count(); ++k) {
            TNoteTab* page = note->Tabs().Get(k);
            if (page->Text().contains(Term, Qt::CaseInsensitive)) found.emplace_back(tree, int(i), int(k), 1, page->idItem());
            if (page->Name().contains(Term, Qt::CaseInsensitive)) found.emplace_back(tree, int(i), int(k), 2, page->idItem());
        }
    }
    // Note position, page and kind already tell any two matches apart, so the id never decides the
    // order.
    std::sort(found.begin(), found.end());
    return found.size();
}

void NotesFindBenchRun(benchmark::State& state, bool subject) {
    TNotesFindBenchSet& s = NotesFindBenchSet();
    // The program's other benchmarks set their own main database, so each run sets this one again,
    // even when the set already exists.
    SetMainDatabase(s.DB.get());
    TNotesForm& form = *s.Form;
    // Taken after the set has done its read, so any rise during the loop means another one.
    const int loads = form.FSearchLoads;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        size_t count = 0;
        if (subject) {
            // Timed on purpose: a repeated search pays for this call too, which must not read the
            // list again.
            form.LoadSearchList(QStringLiteral("all"));
            // The term goes in upper-cased by the form's own function, while the plain loop
            // ignores case in each comparison.
            count = form.CollectFindMatches(TNotesForm::FindUpperCase(QStringLiteral("needle")), 0, false, false, false)
                        .size();
        } else {
            count = NotesFindBenchLoop(form, QStringLiteral("needle"));
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // Both sides must find exactly 400 matches, one per marked note, so surplus matches fail
        // the run as well as lost ones.
        if (count != size_t(NotesFindBenchCount / 50)) {
            state.SkipWithError("the match list missed pages");
            break;
        }
        if (form.FSearchLoads != loads) {
            state.SkipWithError("the search list was read again for the same scope");
            break;
        }
    }
}

} // namespace

void RegisterNotesFindBench() {
    vexabench::RegisterPair(
        "find", "window", "baseline",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), NotesFindBenchRun, subject)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        },
        5);
}

// The two names must stay the ones RegisterNotesFindBench registers: the family "find" with
// "window" and "baseline".
void CheckNotesFindBench(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict) {
    Verdict.Ratio(Reporter, "find dialog match list (2 %) / loop and tuple sort", "find/window", "find/baseline", 0, 2.0,
                  "2");
}

// Main calls this while the QApplication still exists, which the form's widgets need. Without a
// built set it does nothing.
void FreeNotesFindBench() {
    NotesFindBench.reset();
}
