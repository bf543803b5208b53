// The passwords window's list, which users wait on. Checked:
// - loading 20,000 entries through a find text, a tag filter and a focused
//   group of 5,000 members (the window's LoadPassEntries) against applying
//   the same matcher and appending the survivors to a QStandardItemModel:
//   at most 1.5, and linear from 5,000 entries (growth at most 1.25 times
//   the baseline's);
// - sorting 20,000 entries by title through the view's compare against
//   std::sort by precomputed QCollatorSortKeys: at most 2;
// - the groups tree of 5,000 groups in eight levels against the same tree
//   in a QStandardItemModel (both load the groups): at most 2;
// - pasting 1,000 copied entries (a tenth equal to stored ones, renamed)
//   into the window over a database of 20,000 against storing the same
//   1,000 through TPassEntryList::Store: at most 2, and linear from 5,000
//   entries (growth at most 1.25 times the baseline's).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/items/MemoryStream.h"
#include "core/utils/Clipboard.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassFilters.h"
#include "modules/passwords/PassFrm.h"
#include "modules/passwords/PassGroupsTree.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QCollator>
#include <QHash>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 PassBenchCacheBytes = 256 * 1024 * 1024;
const int PassBenchSizes[] = {5000, 20000};
// A multiple of 8, so that the eight levels hold exactly 625 groups each; the parent lookup in
// PassBenchDatabase counts on equal levels.
constexpr int PassBenchGroups = 5000;
// Must stay a substring of the names given to every fourth entry in PassBenchSet and of none of
// the other texts set there, or the number of shown entries changes.
const QString PassBenchFind = QStringLiteral("user");

// One window per entry count, shared by the benchmarks that use that count. Shown is the number of
// entries after the first filtered load, which later loads must reproduce; BadRuns collects the
// runs that failed their check and is read by main.
struct TPassBenchSet {
    TPasswordsForm* Form = nullptr;
    int Shown = 0;
    int BadRuns = 0;
};

std::unique_ptr<TBenchDatabase> PassBenchFile;
// Declared after the file, so that static destruction would release the database object before the
// file under it.
std::unique_ptr<TDatabase> PassBenchDB;
// The sets and their forms are held by plain pointers and are not freed, so their addresses stay
// valid and unique; PassBenchPasteData uses them as keys.
std::map<int, TPassBenchSet*> PassBenchSets;

// Creates the database and its groups on the first call. It has to run before a form is created,
// since it also sets the main database.
TDatabase& PassBenchDatabase() {
    if (PassBenchDB) return *PassBenchDB;
    PassBenchFile = std::make_unique<TBenchDatabase>(PassBenchCacheBytes);
    PassBenchDB = std::make_unique<TDatabase>();
    PassBenchDB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    // The cast makes the lookup of Open start in TDB. The database has to be open before the
    // creation scripts run on it.
    static_cast<TDB&>(*PassBenchDB).Open(PassBenchFile->Path());
    RunCreationScripts(*PassBenchDB);
    SetMainDatabase(PassBenchDB.get());
    // Groups in eight levels: each level's groups hang under the one before.
    TPassGroupList groups(*PassBenchDB);
    // Ids of the groups one level up, from which the current level picks its parents. They are
    // collected before the groups are stored, so AddNew must already have assigned them.
    std::vector<qint64> previous;
    for (int i = 0; i < PassBenchGroups; ++i) {
        TPassGroup* g = groups.AddNew();
        g->SetTitle(QStringLiteral("Group %1").arg(i));
        // Integer division gives the level: groups 0 to 624 get 0, group 625 gets 1 and group 4999
        // gets 39992 / 5000 = 7.
        const int level = i * 8 / PassBenchGroups;
        // With 625 ids in the vector, group 1250 takes index 0, which is group 625, and group 1251
        // takes group 626. Each group above the last level thus gets exactly one child.
        if (level > 0 && !previous.empty()) g->SetidParent(previous[size_t(i % previous.size())]);
        // True for the last group of a level. At i = 624 the next group's level is 1, so the ids
        // of groups 0 to 623 and of group 624 itself are gathered as parents for the next level.
        if ((i + 1) * 8 / PassBenchGroups != level) {
            previous.clear();
            for (qsizetype k = groups.Count() - PassBenchGroups / 8; k < groups.Count(); ++k)
                if (k >= 0) previous.push_back(groups.Get(k)->idItem());
        }
    }
    groups.Store(false);
    return *PassBenchDB;
}

// Entries in memory: every fourth carries the find word, every other the
// tag; the focused group holds a quarter of them.
TPassBenchSet& PassBenchSet(int entries) {
    auto& s = PassBenchSets[entries];
    if (s) return *s;
    s = new TPassBenchSet;
    PassBenchDatabase();
    // The settings are fixed before the form is constructed, so that it is built with the same
    // layout whatever the defaults are.
    Settings::Passwords::QuickAdd = true;
    Settings::Passwords::VerticalSplit = false;
    Settings::Passwords::VertEntryMode = false;
    s->Form = new TPasswordsForm;
    s->Form->resize(1000, 700);
    // The entries are added straight to the window's own list and stay in memory;
    // PassBenchPasteData stores them later.
    TPassEntryList& list = s->Form->FPassView->Entries();
    QStringList members;
    for (int i = 0; i < entries; ++i) {
        TPassEntry* e = list.AddNew();
        // 7919 is a prime that divides neither 5,000 nor 20,000, so the titles are a shuffled run
        // of numbers without repeats. With 20,000 entries, i = 1, 2, 3 give 7919, 15838 and 3757.
        // The largest product, about 158 million, fits an int.
        e->SetFieldByID(801, QStringLiteral("Entry %1").arg((i * 7919) % entries));
        e->SetFieldByID(802, i % 4 == 0 ? QStringLiteral("user%1").arg(i) : QStringLiteral("name%1").arg(i));
        e->SetFieldByID(803, QStringLiteral("pw%1").arg(i));
        if (i % 2 == 0) e->SetTags(QStringLiteral("t1"));
        // Two of every four entries join until a quarter of all are in. With 20,000 entries the
        // 5,000 members come from the first 10,000; those with i % 4 == 0 also carry the tag and
        // the find word, so 2,500 pass all three conditions.
        if (i % 4 < 2 && members.size() < entries / 4) members << QString::number(e->idItem());
    }
    s->Form->UpdateData();
    TPassGroupList& groups = s->Form->FGrView->Groups();
    // The selection is set before the tree is loaded, so that the load can focus this group.
    // GetFocusedGroup below depends on it, and a null result ends the setup with an exception.
    s->Form->FGroups->FGrSelectedID = QStringList{QString::number(groups.Get(0)->idItem())};
    s->Form->FGroups->LoadGroupsTree();
    TPasswordsForm::GroupsChanged = false;
    TPassGroup* focused = s->Form->GetFocusedGroup();
    if (!focused) throw std::runtime_error("no focused group");
    focused->AddPassEntries(members.join(u','));
    s->Form->FFilters.SetTags({QStringLiteral("t1")});
    // Blocked signals keep setText from setting off a search of its own; the explicit
    // LoadPassEntries below does the filtered load once everything is in place.
    s->Form->FindCB->blockSignals(true);
    s->Form->FindCB->setText(PassBenchFind);
    s->Form->FindCB->blockSignals(false);
    s->Form->LoadPassEntries(QString(), false);
    s->Shown = s->Form->GetEntryCount();
    std::printf("%d entries: %d shown\n", entries, s->Shown);
    return *s;
}

// Both sides must arrive at the window's first count, s.Shown. The baseline works it out
// separately from the filters, the member ids and the find text, so it also cross-checks the
// window's result.
void BenchPassLoad(benchmark::State& state, int entries, bool subject) {
    TPassBenchSet& s = PassBenchSet(entries);
    TPasswordsForm& form = *s.Form;
    QStandardItemModel model;
    for (auto _ : state) {
        int shown = 0;
        const auto start = std::chrono::steady_clock::now();
        if (subject) {
            form.LoadPassEntries(QString(), false);
            shown = form.GetEntryCount();
        } else {
            TPassGroup* group = form.GetFocusedGroup();
            // A hash set makes each membership test constant in time; searching the id list for
            // every entry would multiply 20,000 entries by 5,000 members.
            QSet<qint64> ids;
            for (const QString& id : group->GetPassEntries()) ids.insert(id.toLongLong());
            const std::vector<qint32> fields = PassFindFields(*form.FPassView);
            TPassEntryList& list = form.FPassView->Entries();
            // The model is reused, so the rows of the previous run are dropped first, and that
            // cost falls within the measured time.
            model.setRowCount(0);
            for (qsizetype i = 0; i < list.Count(); ++i) {
                TPassEntry* e = list.Get(i);
                // The tests short-circuit, so the find text is compared only for entries that
                // passed the filters and belong to the group.
                if (!PassEntryPassesFilters(form.FFilters, *e, nullptr, false) || !ids.contains(e->idItem()) ||
                    !PassEntryMatchesFind(*form.FPassView, *e, PassBenchFind, fields, 0))
                    continue;
                model.appendRow(new QStandardItem(e->GetFieldByID(801)));
            }
            shown = model.rowCount();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (shown != s.Shown) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of entries");
            break;
        }
    }
}

void BenchPassSort(benchmark::State& state, bool subject) {
    TPassBenchSet& s = PassBenchSet(20000);
    TPasswordsForm& form = *s.Form;
    TPassEntryList& list = form.FPassView->Entries();
    // The neighbours are swapped before the clock starts, so the exchange itself is not measured.
    for (auto _ : state) {
        // Each run starts from the same shuffled order.
        for (qsizetype i = 0; i + 1 < list.Count(); i += 2) list.Exchange(i, i + 1);
        const auto start = std::chrono::steady_clock::now();
        if (subject) {
            form.FPassView->SetSortFields({QStringLiteral("801")});
            form.ResortEntries();
        } else {
            // Case is ignored and digits compare by value, so Entry 2 sorts before Entry 10.
            // Building the keys is part of the measured time.
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            collator.setNumericMode(true);
            std::vector<std::pair<QCollatorSortKey, TPassEntry*>> keys;
            keys.reserve(size_t(list.Count()));
            for (qsizetype i = 0; i < list.Count(); ++i)
                keys.emplace_back(collator.sortKey(list.Get(i)->GetFieldByID(801)), list.Get(i));
            // Only the pairs move; the window's list keeps its order. The strict less-than is what
            // std::sort needs, since returning true for equal keys would be undefined behaviour.
            std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
            benchmark::DoNotOptimize(keys.data());
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

// Each side builds a complete tree in every run. PassBenchSet comes first because it also creates
// the database that the baseline reads.
void BenchPassGroups(benchmark::State& state, bool subject) {
    TPassBenchSet& s = PassBenchSet(20000);
    TPasswordsForm& form = *s.Form;
    QStandardItemModel model;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int nodes = 0;
        if (subject) {
            form.FGroups->LoadGroupsTree();
            nodes = form.FGroups->Model().rowCount();
        } else {
            TPassGroupList groups(*PassBenchDB);
            groups.LoadAll();
            model.clear();
            // Maps group ids to the items of this run only. The model owns the items and clear()
            // deletes them, so the pointers must not outlive the iteration.
            QHash<qint64, QStandardItem*> byID;
            auto* all = new QStandardItem(QStringLiteral("All"));
            model.appendRow(all);
            for (qsizetype i = 0; i < groups.Count(); ++i) {
                TPassGroup* g = groups.Get(i);
                auto* item = new QStandardItem(g->Title());
                // A group whose parent has not been inserted yet goes under All, so the nesting
                // relies on parents coming before their children in the loaded list.
                QStandardItem* parent = byID.value(g->idParent(), all);
                parent->appendRow(item);
                byID.insert(g->idItem(), item);
            }
            model.appendRow(new QStandardItem(QStringLiteral("+")));
            // Counts top-level rows only, which here are All and the plus row; the value just
            // keeps the work observable and is not checked.
            nodes = model.rowCount();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        benchmark::DoNotOptimize(nodes);
    }
}

constexpr int PassBenchPasted = 1000;

// The window's entries stored, once per set, and the data of 1,000 copied
// entries: new ones, and every tenth equal to a stored entry.
QByteArray PassBenchPasteData(TPassBenchSet& s) {
    static std::map<TPassBenchSet*, QByteArray> data;
    // Returning early for a known set keeps the Store below to one call per window.
    if (auto it = data.find(&s); it != data.end()) return it->second;
    TPassEntryList& list = s.Form->FPassView->Entries();
    list.Store(false);
    TPassEntryList copied(*PassBenchDB);
    for (int i = 0; i < PassBenchPasted; ++i) {
        TPassEntry* e = copied.AddNew();
        // Indexes 0, 10, up to 990 copy a stored entry's three fields, which makes 100 equal
        // entries and 900 new ones. The copies follow the list's current order, whatever sorting
        // has done to it.
        if (i % 10 == 0) {
            TPassEntry* same = list.Get(i);
            for (const qint32 f : {801, 802, 803}) e->SetFieldByID(f, same->GetFieldByID(f));
        } else {
            e->SetFieldByID(801, QStringLiteral("Pasted %1").arg(i));
            e->SetFieldByID(802, QStringLiteral("paste%1").arg(i));
            e->SetFieldByID(803, QStringLiteral("pw-p%1").arg(i));
        }
    }
    // An empty group list is written ahead of the entries because the format has groups first; the
    // baseline in BenchPassPaste reads the two back in the same order.
    TPassGroupList noGroups(*PassBenchDB);
    TMemoryStream stream;
    noGroups.StoreToStream(stream);
    copied.StoreToStream(stream);
    return data[&s] = stream.Data();
}

// The pasted entries go again, from the database and the window's list.
void PassBenchRemovePasted(TPassEntryList& List, const QStringList& IDs) {
    List.DeleteItems(IDs.join(u','), false, false);
    for (const QString& id : IDs)
        if (const qsizetype at = List.IndexOfItem(id.toLongLong()); at >= 0) List.Delete(at);
}

// Measures only PasteMIClick or Store. Filling the clipboard, reading the stream, and removing the
// entries lie outside the clock, and both sides remove what they added so that each run starts
// from the same database size.
void BenchPassPaste(benchmark::State& state, int entries, bool subject) {
    TPassBenchSet& s = PassBenchSet(entries);
    TPasswordsForm& form = *s.Form;
    // Fetched before the loop, since the first call for a set also stores all of the window's
    // entries.
    const QByteArray data = PassBenchPasteData(s);
    TPassEntryList& list = form.FPassView->Entries();
    for (auto _ : state) {
        // Pasted entries are taken to be those from this index on, so the paste has to append to
        // the list. With 20,000 entries the new ones are at 20,000 to 20,999.
        const qsizetype before = list.Count();
        QStringList ids;
        double seconds = 0;
        if (subject) {
            PutClipboardData(data, QString::fromLatin1(PassEntryClipboardFormat), true, true);
            const auto start = std::chrono::steady_clock::now();
            form.PasteMIClick();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (qsizetype i = before; i < list.Count(); ++i) ids << QString::number(list.Get(i)->idItem());
            PassBenchRemovePasted(list, ids);
            // The window refreshes after a deletion, as it does after the
            // delete command.
            form.LoadPassEntries(QString(), false);
        } else {
            TMemoryStream stream(data);
            // The groups must be read although they are empty: that moves the stream to where the
            // entries begin.
            TPassGroupList groups(*PassBenchDB);
            groups.LoadFromStream(stream);
            TPassEntryList copied(*PassBenchDB);
            copied.LoadFromStream(stream);
            const auto start = std::chrono::steady_clock::now();
            copied.Store(false);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (qsizetype i = 0; i < copied.Count(); ++i) ids << QString::number(copied.Get(i)->idItem());
            PassBenchRemovePasted(copied, ids);
        }
        state.SetIterationTime(seconds);
        // All 1,000 must arrive, including the 100 equal to stored entries. The check comes after
        // the removal, so even a failed run has cleaned up the ids it found.
        if (ids.size() != PassBenchPasted) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of pasted entries");
            break;
        }
    }
}

// Used both to register the load benchmarks and to look up their results, so the two names cannot
// drift apart.
std::string PassBenchFamily(int entries) {
    return "load_" + std::to_string(entries);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    // Qt reads the platform when the application object is constructed, so this must be set first;
    // offscreen lets the forms run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The exit code: 0 when all checks hold, 1 when a limit or a run fails, 2 when an exception
    // ends the program.
    int rc = 0;
    try {
        InstallItemModelServices();
        for (const int entries : PassBenchSizes) {
            // The size is captured by value because the benchmark runs after this loop has ended.
            // UseManualTime makes the library take the times passed to SetIterationTime, which
            // leaves out setup and cleanup.
            const auto reg = [entries](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), BenchPassLoad, entries, subject)
                    ->Iterations(3)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
            vexabench::RegisterPair(PassBenchFamily(entries), "window", "standard_model", reg, 7);
        }
        vexabench::RegisterPair("sort_20000", "view", "collator_keys", [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchPassSort, subject)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }, 7);
        vexabench::RegisterPair("groups_5000", "tree", "standard_model", [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchPassGroups, subject)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }, 7);
        for (const int entries : PassBenchSizes)
            vexabench::RegisterPair("paste_" + std::to_string(entries), "window", "store",
                                    [entries](const std::string& name, bool subject) {
                                        return benchmark::RegisterBenchmark(name.c_str(), BenchPassPaste, entries, subject)
                                            ->Iterations(3)
                                            ->UseManualTime()
                                            ->Unit(benchmark::kMillisecond);
                                    }, 5);
        // Null until RunBenchmarks sets it, so the checks below can only follow the run.
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        // The names must match the registered family and side exactly. The limit is given twice,
        // as the number to compare and as text.
        v.Ratio(*reporter, "20,000 entries, LoadPassEntries / standard model", PassBenchFamily(20000) + "/window",
                PassBenchFamily(20000) + "/standard_model", 0, 1.5, "1.5");
        // Divides the window's growth by the baseline's: from 10 to 44 ms against 8 to 32 ms is
        // 4.4 / 4 = 1.1, so a slower machine does not count as poor scaling.
        v.Scaling(*reporter, "LoadPassEntries from 5,000 to 20,000 entries", PassBenchFamily(20000) + "/window",
                  PassBenchFamily(5000) + "/window", PassBenchFamily(20000) + "/standard_model",
                  PassBenchFamily(5000) + "/standard_model");
        v.Ratio(*reporter, "sorting 20,000 entries by title, view / collator keys", "sort_20000/view",
                "sort_20000/collator_keys", 0, 2.0, "2");
        v.Ratio(*reporter, "5,000 groups in eight levels, LoadGroupsTree / standard model", "groups_5000/tree",
                "groups_5000/standard_model", 0, 2.0, "2");
        v.Ratio(*reporter, "pasting 1,000 entries into 20,000, PasteMIClick / Store", "paste_20000/window",
                "paste_20000/store", 0, 2.0, "2");
        v.Scaling(*reporter, "pasting 1,000 entries into 5,000 and into 20,000", "paste_20000/window",
                  "paste_5000/window", "paste_20000/store", "paste_5000/store");
        // Wrong results fail the program even when every ratio is within its limit, because a run
        // that did the wrong work says nothing about speed.
        for (const auto& [entries, s] : PassBenchSets)
            if (s->BadRuns > 0) {
                std::printf("%d entries: %d runs gave wrong results\n", entries, s->BadRuns);
                v.AllOk = false;
            }
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_passwords: %s\n", e.what());
        rc = 2;
    }
    // Reached after success and after a caught exception alike, while the application object still
    // exists.
    vexabench::Leave(rc);
}
