// The identifier list of a to-do export to another program database: the
// selected to-dos, then each assignee once, and the distinct categories,
// made by the shell's own builder for 50,000 and 100,000 to-dos (two
// assignees each out of 1,000 contacts, twenty categories) against one pass
// that only concatenates the same numbers, repeats and all, and records each
// in a set without asking it. The builder's set of 100,000 numbers outgrows
// the caches; the baseline's set shares that cost, so that the growth check
// sees the builder's own work. Checked:
// - the ratio (builder / concatenation) at most 1.5 for 100,000 to-dos (the
//   limit was 3 while the baseline kept no set; the builder measures below 1
//   of the baseline with one);
// - linear: the builder's growth from 50,000 to 100,000 at most 1.25 times
//   the concatenation's (sets, no search of the list made so far, which
//   would double the growth). The step was 10,000 to 100,000: the smaller
//   set fitted a core's own cache and the larger did not, and that moved the
//   growth by a fifth from one process to the next; both sizes now lie
//   beyond it.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/shell_export_bench.h"
#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ToDo.h"
#include "core/utils/ItemID.h"
#include "ui/shell/ProgramWindow.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const int IdsBenchSizes[] = {50000, 100000};
constexpr int IdsBenchContacts = 1000;
constexpr int IdsBenchCategories = 20;

struct TIdsSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TToDoList> List;
    qsizetype Expected = 0;
    int BadRuns = 0;
};
std::map<int, TIdsSet*> IdsSets;

TIdsSet& IdsToDos(int rows) {
    TIdsSet*& s = IdsSets[rows];
    if (s) return *s;
    s = new TIdsSet;
    s->File = std::make_unique<vexabench::TBenchDatabase>(64 * 1024 * 1024);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    const qint32 list = GetDefaultToDoList(s->DB, 0, false, true);
    s->List = std::make_unique<TToDoList>(s->DB);
    s->List->SetDefaultidList(list);
    QList<qint64> contacts;
    for (int c = 0; c < IdsBenchContacts; ++c) contacts << NewItemID(itContact);
    for (int i = 0; i < rows; ++i) {
        TToDo* todo = s->List->AddNew();
        todo->SetAssignees({QString::number(contacts[(i * 7) % IdsBenchContacts]),
                            QString::number(contacts[(i * 13 + 1) % IdsBenchContacts])});
        todo->SetAssigneesLoaded(true);
        todo->Category().SetidCategory(1 + i % IdsBenchCategories);
    }
    // Every to-do, every contact once.
    s->Expected = rows + IdsBenchContacts;
    std::printf("%d to-dos with assignees made\n", rows);
    return *s;
}

// The same numbers, only concatenated, each recorded unasked in a set as
// large as the builder's.
void IdsConcatenate(TToDoList& List, QString& IDs, QString& Categories) {
    QSet<qint64> recorded;
    recorded.reserve(int(List.Count()) * 2);
    IDs.clear();
    Categories.clear();
    for (qsizetype i = 0; i < List.Count(); ++i) {
        if (!IDs.isEmpty()) IDs += u',';
        const qint64 id = List.Get(i)->idItem();
        recorded.insert(id);
        IDs += QString::number(id);
    }
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TToDo* todo = List.Get(i);
        for (const QString& text : todo->GetAssignees()) {
            const qint64 id = text.toLongLong();
            recorded.insert(id);
            IDs += u',';
            IDs += QString::number(id);
        }
        if (!Categories.isEmpty()) Categories += u',';
        Categories += QString::number(todo->Category().idCategory());
    }
    benchmark::DoNotOptimize(recorded.size());
}

void BenchIds(benchmark::State& state, int rows, bool builder) {
    TIdsSet& s = IdsToDos(rows);
    for (auto _ : state) {
        QString ids, categories;
        const auto start = std::chrono::steady_clock::now();
        if (builder) ToDoTransferIDs(*s.List, ids, categories);
        else IdsConcatenate(*s.List, ids, categories);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        benchmark::DoNotOptimize(ids.size() + categories.size());
        if (builder && (ids.count(u',') + 1 != s.Expected || categories.count(u',') + 1 != IdsBenchCategories)) {
            ++s.BadRuns;
            state.SkipWithError("wrong identifier list");
            break;
        }
    }
}

std::string IdsFamily(int rows) {
    return "todo_ids_" + std::to_string(rows);
}

} // namespace

void RegisterToDoIdentifierBenchmarks() {
    InstallItemModelServices();
    for (const int rows : IdsBenchSizes) {
        const auto reg = [rows](const std::string& name, bool subject) {
            // Rounds of about a fifth of a second at either size, so that one
            // busy moment does not move a median.
            return benchmark::RegisterBenchmark(name.c_str(), BenchIds, rows, subject)
                ->Iterations(rows < 100000 ? 10 : 5)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(IdsFamily(rows), "builder", "concatenation", reg, 9);
    }
}

void CheckToDoIdentifierRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter) {
    const int large = IdsBenchSizes[1], small = IdsBenchSizes[0];
    Verdict.Ratio(Reporter, "to-do export identifiers, 100,000 to-dos: builder/concatenation",
                  IdsFamily(large) + "/builder", IdsFamily(large) + "/concatenation", 0, 1.5, "1.5");
    Verdict.Scaling(Reporter, "to-do export identifiers from 50,000 to 100,000 to-dos", IdsFamily(large) + "/builder",
                    IdsFamily(small) + "/builder", IdsFamily(large) + "/concatenation",
                    IdsFamily(small) + "/concatenation");
    for (const auto& [rows, set] : IdsSets)
        if (set->BadRuns) Verdict.AllOk = false;
}
