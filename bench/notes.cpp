// The notes window's note tree, which users wait on while they type. On an
// embedded database of 20,000 notes in one notebook, five levels deep, tags
// on a third, two 2 KB pages each:
// - the note load with its re-measuring, against a plain tree model filled
//   in the same tree order from precomputed parents: at most 3;
// - a quick find matching 1 % of the notes, against one loop that
//   upper-cases each title, tag list and page once and tests for the term:
//   at most 1.5;
// - the first quick find over a list whose pages are not loaded, against the
//   note list's LoadTabs (false, 100000) followed by the same loop: at
//   most 1.5;
// - the merge of a refresh result of 20 notes whose titles changed
//   elsewhere (a repaint, no rebuild), against the note load of the same
//   view: at most 0.05;
// - the find dialog's match list (notes_find.cpp): at most 2;
// - the notes side list's tree load, the same with a sort, and its refresh
//   merge (notes_side.cpp): at most 4, 10 and 0.05.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsItems.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QHash>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int NotesBenchCount = 20000;
constexpr qint64 NotesBenchCacheBytes = 512 * 1024 * 1024;

struct TNotesBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TNotesForm> Form;
    qint32 Tree = 0;
};
std::unique_ptr<TNotesBenchSet> NotesBench;

QString NotesBenchPage(int i, int k) {
    QString text = QStringLiteral("Page %1 of note %2. ").arg(k).arg(i);
    while (text.size() < 2048) text += QStringLiteral("lorem ipsum dolor sit amet consectetur ");
    return text.left(2048);
}

TNotesBenchSet& NotesBenchSet() {
    if (NotesBench) return *NotesBench;
    NotesBench = std::make_unique<TNotesBenchSet>();
    TNotesBenchSet& s = *NotesBench;
    s.File = std::make_unique<TBenchDatabase>(NotesBenchCacheBytes);
    s.DB = std::make_unique<TDatabase>();
    s.DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*s.DB).Open(s.File->Path());
    RunCreationScripts(*s.DB);
    s.Tree = GetWritableNoteTree(*s.DB, 1, false, true);
    {
        // Five levels: each note hangs under the note i / 6 unless that
        // would go deeper.
        TNoteList list(*s.DB);
        list.SetDefaultidTree(s.Tree);
        std::vector<int> depth(NotesBenchCount, 0);
        std::vector<TNote*> notes(NotesBenchCount, nullptr);
        for (int i = 0; i < NotesBenchCount; ++i) {
            TNote* note = list.AddNew();
            notes[size_t(i)] = note;
            // 1 % carry the searched word in their title.
            note->SetTitle(i % 100 == 7 ? QStringLiteral("Needle %1").arg(i) : QStringLiteral("Note %1").arg(i));
            note->SetidTree(s.Tree);
            if (i % 3 == 0) note->SetTags(QStringLiteral("tag%1, common").arg(i % 17));
            for (int k = 0; k < 2; ++k) note->Tabs().AddNew()->SetText(NotesBenchPage(i, k));
        }
        list.Store(false);
        for (int i = 1; i < NotesBenchCount; ++i) {
            const int parent = i / 6;
            if (parent == i || depth[size_t(parent)] >= 4) continue;
            depth[size_t(i)] = depth[size_t(parent)] + 1;
            notes[size_t(i)]->SetidParent(notes[size_t(parent)]->idItem());
        }
        list.Store(false);
    }
    SetMainDatabase(s.DB.get());
    Settings::Notes::FilterType = -1;
    Settings::Notes::FindField = 0;
    Settings::Notes::QuickAdd = true;
    s.Form = std::make_unique<TNotesForm>();
    s.Form->resize(1280, 800);
    s.Form->show();
    s.Form->UpdateData();
    return s;
}

void NotesBenchSetFind(TNotesForm& Form, const QString& Text) {
    Form.FindCB->blockSignals(true);
    Form.FindCB->setText(Text);
    Form.FindCB->blockSignals(false);
}

// The plain fill: the same nodes in the same order, parents looked up in a
// precomputed table.
int NotesBenchPlainFill(TNotesForm& Form, TNodeTreeModel& Model) {
    TNoteList& notes = Form.FView->Notes();
    Model.BeginFill();
    QHash<qint64, QModelIndex> nodes;
    nodes.reserve(notes.Count());
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        const QModelIndex parent = nodes.value(note->idParent());
        TNodeObject object;
        object.Item = note;
        nodes.insert(note->idItem(), Model.AddNode(parent, object, 0, {note->Title()}));
    }
    Model.EndFill();
    return int(nodes.size());
}

// The baseline loop of the quick find: every title, tag list and page
// upper-cased once.
int NotesBenchLoop(TNoteList& Notes, const QString& Term) {
    int found = 0;
    for (qsizetype i = 0; i < Notes.Count(); ++i) {
        TNote* note = Notes.Get(i);
        bool hit = note->Title().toUpper().contains(Term) || note->GetTags().toUpper().contains(Term);
        for (qsizetype k = 0; k < note->Tabs().Count() && !hit; ++k)
            hit = note->Tabs().Get(k)->Text().toUpper().contains(Term);
        found += hit;
    }
    return found;
}

// A refresh result of Count notes spread over the list, each a copy with a
// new title.
std::unique_ptr<TNoteList> NotesBenchChangedTitles(TNotesForm& Form, int Count, int Round) {
    TNoteList& notes = Form.FView->Notes();
    auto result = std::make_unique<TNoteList>(notes.DB());
    for (int k = 0; k < Count; ++k) {
        TNote* from = notes.Get(qsizetype(k) * (notes.Count() / Count));
        TNote* changed = result->AddNew();
        changed->Assign(*from, true);
        changed->SetTitle(QStringLiteral("Renamed %1 %2").arg(Round).arg(k));
        changed->SetLastChanged(from->LastChanged() + 0.001);
    }
    return result;
}

void NotesBenchRun(benchmark::State& state, int mode, bool subject) {
    TNotesBenchSet& s = NotesBenchSet();
    TNotesForm& form = *s.Form;
    SetMainDatabase(s.DB.get());
    TNodeTreeModel plain(1);
    QTreeView plainView;
    plainView.setModel(&plain);
    int round = 0;
    for (auto _ : state) {
        std::unique_ptr<TNoteList> changed;
        if (mode == 3 && subject) changed = NotesBenchChangedTitles(form, 20, ++round);
        // Unmeasured preparation: the first quick find starts without pages.
        if (mode == 2) {
            form.FView->Load(0);
            form.FNoPages.clear();
        } else if (mode == 1 && subject) {
            form.FView->Notes().LoadTabs(false, 100000);
        }
        const auto start = std::chrono::steady_clock::now();
        if (mode == 3) {
            if (subject) {
                const int fills = form.FFillCount;
                form.MergeRefreshResult(changed.get(), nullptr, 0);
                // The repaint it asked for belongs to the merge.
                QApplication::processEvents();
                if (form.FFillCount != fills) {
                    state.SkipWithError("the merge of changed titles rebuilt the tree");
                    break;
                }
            } else {
                form.LoadNotes(false, QString());
                QApplication::processEvents();
                benchmark::DoNotOptimize(form.CountNotes());
            }
        } else if (mode == 0) {
            if (subject) {
                NotesBenchSetFind(form, QString());
                form.LoadNotes(false, QString());
                benchmark::DoNotOptimize(form.CountNotes());
            } else {
                form.FView->Sort();
                benchmark::DoNotOptimize(NotesBenchPlainFill(form, plain));
            }
        } else if (subject) {
            NotesBenchSetFind(form, QStringLiteral("needle"));
            form.LoadNotes(false, QString());
            if (form.CountNotes() < NotesBenchCount / 100) {
                state.SkipWithError("the quick find missed notes");
                break;
            }
        } else {
            TNoteList& notes = form.FView->Notes();
            if (mode == 2) notes.LoadTabs(false, 100000);
            else if (notes.Count() > 0 && notes.Get(0)->Tabs().Count() == 0) notes.LoadTabs(false, 100000);
            benchmark::DoNotOptimize(NotesBenchLoop(notes, QStringLiteral("NEEDLE")));
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        NotesBenchSetFind(form, QString());
    }
}

const char* const NotesBenchKinds[] = {"load", "quickfind", "first_quickfind", "merge"};

} // namespace

// The find dialog's match list (notes_find.cpp).
void RegisterNotesFindBench();
void CheckNotesFindBench(const TRecordingReporter& Reporter, TVerdict& Verdict);
void FreeNotesFindBench();
// The notes side list's tree load and merge (notes_side.cpp).
void RegisterNotesSideBench();
void CheckNotesSideBench(const TRecordingReporter& Reporter, TVerdict& Verdict);
void FreeNotesSideBench();

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        InstallItemModelServices();
        for (int mode = 0; mode < 4; ++mode) {
            const auto reg = [mode](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), NotesBenchRun, mode, subject)
                    ->Iterations(2)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
            vexabench::RegisterPair(NotesBenchKinds[mode], "window", "baseline", reg, 5);
        }
        RegisterNotesFindBench();
        RegisterNotesSideBench();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        const double limits[] = {3.0, 1.5, 1.5, 0.05};
        const char* const limitTexts[] = {"3", "1.5", "1.5", "0.05"};
        const char* const whats[] = {"note load with re-measuring / plain model fill",
                                     "quick find (1 %) / upper-casing loop",
                                     "first quick find / LoadTabs and the loop",
                                     "merge of 20 changed titles / note load of the view"};
        for (int mode = 0; mode < 4; ++mode) {
            const std::string family = NotesBenchKinds[mode];
            v.Ratio(*reporter, whats[mode], family + "/window", family + "/baseline", 0, limits[mode], limitTexts[mode]);
        }
        CheckNotesFindBench(*reporter, v);
        CheckNotesSideBench(*reporter, v);
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_notes: %s\n", e.what());
        rc = 2;
    }
    FreeNotesSideBench();
    FreeNotesFindBench();
    NotesBench.reset();
    SetMainDatabase(nullptr);
    vexabench::Leave(rc);
}
