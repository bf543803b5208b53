// Sorting module views in memory. Checked:
// - TContactView.Sort by last and first name / std::sort of the same item
//   pointers by collation keys made for the run: at most 2 at 100,000
//   contacts, and the ratio at 100,000 within 1.3 of the one at 10,000
//   (each row's keys made once per sort).
// - TToDoView.Sort in tree mode of 10,000 to-dos in five levels, by due date
//   and by last change (the latest of each subtree) / std::sort of the same
//   item pointers by collation keys of their titles made for the run: at
//   most 3 (the subtree stamps made once per row per sort).
// - TNoteView.Sort by title of 10,000 notes in three levels / std::sort of
//   the same item pointers by collation keys of their titles: at most 3,
//   the to-do tree's bound (the same tree rule over keys made once per row:
//   the baseline walks no ancestors). The
//   comparison sort the tree views had before (TView::Sort, CompareItem at
//   every step) is printed beside it.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Schema.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/ToDo.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Times the sorting of contact, to-do and note views against a plain key sort of the same items.
// The item sets are built on first use, share one temporary database and are kept for later runs,
// so each benchmark shuffles its list before sorting. Only the sort lies between the two clock
// readings; the order is checked afterwards. A wrong order skips the benchmark and raises the
// shared BadRuns count, which CheckViewRatios turns into a failed verdict. The item model services
// have to be installed before the first view is made.
constexpr qint64 ViewsCacheBytes = 64 * 1024 * 1024;

// BadRuns collects wrong orders from all view benchmarks, so that a fast but wrong sort cannot
// pass on its ratio alone.
struct TViewsDatabase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    int BadRuns = 0;
};
TViewsDatabase* ViewsSet = nullptr;

// The order matters: the file must exist to give its path, the user name has to be set before
// Open, and the creation scripts need the open database. The object is never deleted, because the
// views built on it are kept to the end as well.
TViewsDatabase& ViewsDatabase() {
    if (ViewsSet) return *ViewsSet;
    ViewsSet = new TViewsDatabase;
    ViewsSet->File = std::make_unique<TBenchDatabase>(ViewsCacheBytes);
    ViewsSet->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    ViewsSet->DB.Open(ViewsSet->File->Path());
    RunCreationScripts(ViewsSet->DB);
    return *ViewsSet;
}

// Mixed case, accents and numbers, so that the order depends on collation and not on character
// codes. A number is appended to each name: Item 9 with 5 becomes Item 95, which numeric mode puts
// before Item 105 although 9 is greater than 1.
const char* const ViewsLastNames[] = {"Smith", "Müller", "garcía", "Nguyen", "O'Brien", "Kowalski",
                                      "Item 10", "Item 9", "Ōtomo", "Andersson", "Schmidt", "Lee"};
const char* const ViewsFirstNames[] = {"Anna", "bob", "Chloé", "Dmitri", "Eve", "Frank", "Ġorġ", "Hana"};

struct TContactSet {
    std::unique_ptr<TContactView> View;
};
// One set per row count, so the view sort and the key sort of one size work on the same contacts.
std::map<int, TContactSet*> ContactSets;

// Builds the contacts of one size on the first request. The generator is seeded with the row
// count, so a size has the same contacts in every run of the program.
TContactSet& Contacts(int rows) {
    // A reference to the map's own slot, null when the key is new; assigning s below therefore
    // stores the set in the map.
    TContactSet*& s = ContactSets[rows];
    if (s) return *s;
    s = new TContactSet;
    s->View = std::make_unique<TContactView>(ViewsDatabase().DB, false, false);
    TContactList& list = s->View->Contacts();
    std::mt19937 rng(rows);
    for (int i = 0; i < rows; ++i) {
        TContact* c = list.AddNew();
        // 12 names with 5,000 numbers give at most 60,000 last names, so among 100,000 contacts
        // many share one and the first name has to decide.
        const QString last = QString::fromUtf8(ViewsLastNames[rng() % std::size(ViewsLastNames)]) +
                             QString::number(rng() % 5000);
        c->SetFieldByID(1, QString::fromUtf8(ViewsFirstNames[rng() % std::size(ViewsFirstNames)]) +
                               QString::number(rng() % 100));
        c->SetFieldByID(2, last);
    }
    // Field 2 is the last name and field 1 the first name, as filled above; the baseline in
    // BenchContactSort asks for them in the same order.
    s->View->SetSortFields({QStringLiteral("2"), QStringLiteral("1")});
    return *s;
}

// The same item pointers by collation keys made for the run, with
// std::sort: the baseline of the view sorts.
template <class TKeyOf>
void ViewsKeySort(TVexaItemList& list, TKeyOf&& keyOf, int keys) {
    // Making the collator and the keys is part of the measured time, since a view sort has to make
    // its keys too.
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    struct TRow {
        TVexaItem* Item;
        QCollatorSortKey First, Second;
    };
    std::vector<TRow> keyed;
    keyed.reserve(size_t(list.Count()));
    // With keys at 1 the second key comes from an empty string in each row, so it compares equal
    // and the first key alone decides.
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TVexaItem* item = list.Get(i);
        keyed.push_back({item, collator.sortKey(keyOf(item, 0)),
                         collator.sortKey(keys > 1 ? keyOf(item, 1) : QString())});
    }
    // Sorts only the local rows. The list itself keeps its shuffled order, which is why the
    // callers do not check the order after this baseline.
    std::sort(keyed.begin(), keyed.end(), [](const TRow& a, const TRow& b) {
        const int r = a.First.compare(b.First);
        return r != 0 ? r < 0 : a.Second.compare(b.Second) < 0;
    });
    benchmark::DoNotOptimize(keyed.data());
}

// Fisher-Yates: position i is swapped with a random one from 0 to i, going down from the end. With
// three items, i = 2 picks from 0 to 2 and i = 1 from 0 to 1. An empty list or a single item is
// left alone.
void ViewsShuffle(TVexaItemList& list, std::mt19937& rng) {
    for (qsizetype i = list.Count() - 1; i > 0; --i)
        list.Exchange(i, qsizetype(rng() % quint32(i + 1)));
}

void BenchContactSort(benchmark::State& state, int rows, bool subject) {
    TContactSet& s = Contacts(rows);
    TContactList& list = s.View->Contacts();
    // The same series of swaps in each run, applied to whatever order the run before left behind.
    std::mt19937 rng(7);
    for (auto _ : state) {
        // Sort leaves the view's list in order, so without this the next run would be timed on
        // sorted input.
        ViewsShuffle(list, rng);
        bool sorted = true;
        const auto start = std::chrono::steady_clock::now();
        if (subject) {
            s.View->Sort();
        } else {
            ViewsKeySort(
                list,
                [](TVexaItem* item, int k) { return static_cast<TContact*>(item)->GetFieldByID(k == 0 ? 2 : 1); },
                2);
        }
        const auto stop = std::chrono::steady_clock::now();
        // The registration asks for manual time, so this value alone is reported; shuffling and
        // checking stay out of it.
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // Comparing neighbours is enough to show the whole list in order; equal neighbours give 0
        // and pass.
        if (subject)
            for (qsizetype i = 1; i < list.Count() && sorted; ++i)
                sorted = s.View->CompareItem(list.Get(i - 1), list.Get(i)) <= 0;
        if (!sorted) {
            ++ViewsDatabase().BadRuns;
            state.SkipWithError("contacts out of order");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
    }
}

// Each set of to-dos has 10,000 / 10 = 1,000 tops, and the remaining 9,000 have a parent.
constexpr int ViewsToDoRows = 10000;
constexpr int ViewsToDoLevels = 5;

struct TToDoSet {
    std::unique_ptr<TToDoView> View;
};
TToDoSet* ToDoSet = nullptr;

// A forest of to-dos in five levels: a tenth are tops, every other to-do
// hangs under a random earlier one of the four upper levels.
TToDoSet& ToDos() {
    // Both sort fields use this one set, so BenchToDoTreeSort chooses the field anew in each run.
    if (ToDoSet) return *ToDoSet;
    ToDoSet = new TToDoSet;
    ToDoSet->View = std::make_unique<TToDoView>(ViewsDatabase().DB, 3);
    TToDoList& list = ToDoSet->View->ToDos();
    std::mt19937 rng(11);
    std::vector<std::vector<TToDo*>> levels(ViewsToDoLevels);
    const double day = TDateTime::EncodeDate(2024, 1, 1).Value();
    for (int i = 0; i < ViewsToDoRows; ++i) {
        TToDo* t = list.AddNew();
        t->SetTitle(QStringLiteral("Task %1").arg(rng() % 3000));
        // A day out of 400 plus one of 96 quarter hours.
        t->SetDueDate(TDateTime(day + double(rng() % 400) + double(rng() % 96) / 96.0));
        int level = 0;
        if (i >= ViewsToDoRows / 10) {
            // Draws level 1 to 4 and moves up while the level above it is still empty. For i =
            // 1000 a drawn 3 becomes 1, as only the tops exist by then. The loop ends at level 1
            // at the latest, because levels[0] was filled by the first 1,000 rows.
            level = 1 + int(rng() % (ViewsToDoLevels - 1));
            while (levels[size_t(level - 1)].empty())
                --level;
            const auto& above = levels[size_t(level - 1)];
            // The parent was added earlier, so no to-do can become its own ancestor.
            t->SetidParent(above[rng() % above.size()]->idItem());
        }
        levels[size_t(level)].push_back(t);
        t->SetLastChanged(TDateTime(day + double(rng() % 100000) / 100.0));
    }
    // Mode 1 is the tree mode; the order check below expects each parent before its children.
    ToDoSet->View->SetViewMode(1);
    return *ToDoSet;
}

// Every to-do after its parent, neighbours in the view's order.
bool ViewsToDosInTreeOrder(TToDoView& view) {
    TToDoList& list = view.ToDos();
    std::unordered_map<const TVexaItem*, qsizetype> at;
    for (qsizetype i = 0; i < list.Count(); ++i)
        at[list.Get(i)] = i;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TVexaItem* parent = list.Get(i)->GetParent();
        if (parent && at[parent] >= i) return false;
        if (i > 0 && view.CompareItem(list.Get(i - 1), list.Get(i)) > 0) return false;
    }
    return true;
}

// Field 305 sorts by due date and 314 by last change. The baseline sorts by title in both cases,
// so its work does not depend on the field.
void BenchToDoTreeSort(benchmark::State& state, qint32 field, bool subject) {
    TToDoSet& s = ToDos();
    TToDoList& list = s.View->ToDos();
    s.View->SetSortFields({QString::number(field)});
    std::mt19937 rng(5);
    for (auto _ : state) {
        ViewsShuffle(list, rng);
        const auto start = std::chrono::steady_clock::now();
        if (subject)
            s.View->Sort();
        else
            ViewsKeySort(list, [](TVexaItem* item, int) { return static_cast<TToDo*>(item)->Title(); }, 1);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (subject && !ViewsToDosInTreeOrder(*s.View)) {
            ++ViewsDatabase().BadRuns;
            state.SkipWithError("to-dos out of tree order");
            break;
        }
    }
}

constexpr int ViewsNoteRows = 10000;

// The notes' view with the comparison sort of the base beside its own.
class TViewsNoteView : public TNoteView {
public:
    using TNoteView::TNoteView;
    // The qualified call runs the base class's sort even where TNoteView has its own.
    void ComparisonSort() { TView::Sort(); }
};

TViewsNoteView* NoteSet = nullptr;

// A tenth of the notes at the top, the others under a random earlier note
// of the two upper levels; titles "Note N" with repeats.
TViewsNoteView& Notes() {
    // No sort fields are set here, so the notes are measured in the order the view starts out
    // with. One set serves all three kinds of sort.
    if (NoteSet) return *NoteSet;
    NoteSet = new TViewsNoteView(ViewsDatabase().DB, false, false);
    TNoteList& list = NoteSet->Notes();
    std::mt19937 rng(13);
    std::vector<std::vector<TNote*>> levels(3);
    const double day = TDateTime::EncodeDate(2024, 1, 1).Value();
    for (int i = 0; i < ViewsNoteRows; ++i) {
        TNote* n = list.AddNew();
        // 8,000 possible titles for 10,000 notes make repeats certain, so ties have to be settled
        // too.
        n->SetTitle(QStringLiteral("Note %1").arg(rng() % 8000));
        int level = 0;
        if (i >= ViewsNoteRows / 10) {
            // Level 1 or 2. Until the first note of level 1 exists, a drawn 2 falls back to 1,
            // whose parents are the 1,000 tops.
            level = 1 + int(rng() % 2);
            while (levels[size_t(level - 1)].empty())
                --level;
            const auto& above = levels[size_t(level - 1)];
            n->SetidParent(above[rng() % above.size()]->idItem());
        }
        levels[size_t(level)].push_back(n);
        n->SetLastChanged(TDateTime(day + double(rng() % 100000) / 100.0));
    }
    return *NoteSet;
}

// 0 the view's sort, 1 the key sort, 2 the comparison sort.
void BenchNoteTreeSort(benchmark::State& state, int kind) {
    TViewsNoteView& view = Notes();
    TNoteList& list = view.Notes();
    std::mt19937 rng(3);
    for (auto _ : state) {
        ViewsShuffle(list, rng);
        const auto start = std::chrono::steady_clock::now();
        if (kind == 0)
            view.Sort();
        else if (kind == 1)
            ViewsKeySort(list, [](TVexaItem* item, int) { return item->Subject(); }, 1);
        else
            view.ComparisonSort();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        bool sorted = true;
        // The key sort does not touch the list, so after it the list is still shuffled and the
        // check would fail.
        if (kind != 1)
            for (qsizetype i = 1; i < list.Count() && sorted; ++i)
                sorted = view.CompareItem(list.Get(i - 1), list.Get(i)) <= 0;
        if (!sorted) {
            ++ViewsDatabase().BadRuns;
            state.SkipWithError("notes out of tree order");
            break;
        }
    }
}

// 100000 gives contactsort_100000. CheckViewRatios spells these names out, so a change of the
// prefix or the row counts has to be made there as well.
std::string ContactFamily(int rows) {
    return "contactsort_" + std::to_string(rows);
}

void RegisterViewBenchmarks() {
    for (const int rows : {10000, 100000}) {
        // One iteration is one shuffle and one sort. UseManualTime makes the benchmark report the
        // time set by SetIterationTime instead of that of the whole loop body.
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchContactSort, rows, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(ContactFamily(rows), "view_sort", "std_sort_keys", reg, 5);
    }
    for (const qint32 field : {305, 314}) {
        const auto reg = [field](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchToDoTreeSort, field, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair("todotree_" + std::to_string(field), "view_sort", "std_sort_keys", reg, 5);
    }
    // The pair covers kinds 0 and 1; the comparison sort, kind 2, has no partner and is registered
    // by itself below.
    const auto noteReg = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchNoteTreeSort, subject ? 0 : 1)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("notetree", "view_sort", "std_sort_keys", noteReg, 5);
    benchmark::RegisterBenchmark("notetree/comparison_sort", BenchNoteTreeSort, 2)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// Runs after the benchmarks and reads their times by name. The comparison sort is printed for
// information and has no bound, while wrong orders fail the verdict whatever the ratios say.
void CheckViewRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "100,000 contacts by last and first name, TContactView.Sort / std::sort by keys",
                  "contactsort_100000/view_sort", "contactsort_100000/std_sort_keys", 0, 2.0, "2");
    verdict.Ratio(reporter, "10,000 contacts by last and first name, TContactView.Sort / std::sort by keys",
                  "contactsort_10000/view_sort", "contactsort_10000/std_sort_keys", 0, 2.0, "2");
    // Compares the view-to-baseline ratio at the two sizes: 1.8 at 100,000 against 1.5 at 10,000
    // is a growth of 1.2 and within 1.3.
    verdict.Scaling(reporter, "contact sort growth 10,000 -> 100,000 against the key sort",
                    "contactsort_100000/view_sort", "contactsort_10000/view_sort",
                    "contactsort_100000/std_sort_keys", "contactsort_10000/std_sort_keys", 1.3);
    verdict.Ratio(reporter, "10,000 to-dos in five levels by due date, tree mode, TToDoView.Sort / std::sort by keys",
                  "todotree_305/view_sort", "todotree_305/std_sort_keys", 0, 3.0, "3");
    verdict.Ratio(reporter,
                  "10,000 to-dos in five levels by subtree change, tree mode, TToDoView.Sort / std::sort by keys",
                  "todotree_314/view_sort", "todotree_314/std_sort_keys", 0, 3.0, "3");
    verdict.Ratio(reporter, "10,000 notes in three levels by title, TNoteView.Sort / std::sort by keys",
                  "notetree/view_sort", "notetree/std_sort_keys", 0, 3.0, "3");
    for (const char* name : {"notetree/comparison_sort", "notetree/view_sort"}) {
        const auto it = reporter.Times.find(name);
        // A benchmark left out by a filter has no times; without this test the minimum below would
        // be read from an empty range.
        if (it == reporter.Times.end() || it->second.empty()) continue;
        std::printf("%s: median %.4f s, minimum %.4f s\n", name, vexabench::MedianOf(reporter, name),
                    *std::min_element(it->second.begin(), it->second.end()));
    }
    // Tests the pointer instead of calling ViewsDatabase(), which would create a database when no
    // view benchmark had run.
    if (ViewsSet && ViewsSet->BadRuns > 0) {
        std::printf("views: %d runs gave wrong results\n", ViewsSet->BadRuns);
        verdict.AllOk = false;
    }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_views", [](int& count, char** args) {
        // Comes before the run because the benchmarks create their views and items inside it;
        // registering them builds none yet.
        InstallItemModelServices();
        RegisterViewBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckViewRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
