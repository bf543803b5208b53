// The paste of tasks from the clipboard, against storing the same tasks.
// Checked: PasteToDosFromClipboard of 5,000 to-dos, 1,000 of them with ids
// that exist in the database (so they are renumbered), at most 1.5 times
// TToDoList.Store of 5,000 to-dos built in memory with the same fields, in
// alternating rounds of the same run. The paste asks once per 200 ids
// whether they exist, never once per to-do. Each round builds its clipboard
// data anew (untimed), so that the ids that are new stay new.

#include "bench/BenchDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/MemoryStream.h"
#include "core/items/ToDo.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/ItemID.h"
#include "modules/todo/ToDoServices.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int PasteBenchCount = 5000;
constexpr int PasteBenchExisting = 1000;

// A database of its own: the tens of thousands of pasted to-dos would
// weigh on the other cases' database.
TDB& PasteBenchDB() {
    static TDB* db = [] {
        static vexabench::TBenchDatabase file(64 << 20);
        auto* d = new TDatabase;
        d->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*d).Open(file.Path());
        RunCreationScripts(*d);
        return d;
    }();
    return *db;
}

qint32 PasteBenchList() {
    static const qint32 list = GetDefaultToDoList(PasteBenchDB(), 1, false, true);
    return list;
}

// The fields every to-do of both sides gets.
void PasteBenchFill(TToDo& ToDo, int I, qint32 idList) {
    const double now = TDateTime::Now().Value();
    ToDo.SetidList(idList);
    ToDo.SetTitle(QStringLiteral("pasted item %1").arg(I));
    ToDo.SetPriority(I % 7 - 3);
    if (I % 3 == 0) ToDo.SetEndTime(TDateTime(now + (I % 20)));
    if (I % 4 == 0) ToDo.SetCompletion(40);
}

// The to-dos that exist before every paste: their ids are pasted again.
const QList<qint64>& PasteBenchExistingIDs() {
    static const QList<qint64> ids = [] {
        TToDoList list(PasteBenchDB());
        for (int i = 0; i < PasteBenchExisting; ++i) PasteBenchFill(*list.AddNew(), i, PasteBenchList());
        list.Store(false);
        QList<qint64> out;
        for (qsizetype i = 0; i < list.Count(); ++i) out << list.Get(i)->idItem();
        return out;
    }();
    return ids;
}

// 5,000 to-dos in memory: the first 1,000 under ids that exist, the rest
// under ids this database has never seen.
void PasteBenchBuild(TToDoList& List) {
    const QList<qint64>& existing = PasteBenchExistingIDs();
    for (int i = 0; i < PasteBenchCount; ++i) {
        TToDo* todo = List.AddNew();
        if (i < existing.size()) todo->SetidItem(existing[i]);
        PasteBenchFill(*todo, i, PasteBenchList());
    }
}

void PasteBenchPaste(benchmark::State& State) {
    for (auto _ : State) {
        {
            TToDoList list(PasteBenchDB());
            PasteBenchBuild(list);
            TMemoryStream stream;
            list.StoreToStream(stream);
            PutClipboardData(stream.Data(), CF_VexaToDo, true);
        }
        const auto start = std::chrono::steady_clock::now();
        const QString ids =
            PasteToDosFromClipboard(PasteBenchDB(), PasteBenchList(), 0, TDateTime(), false, nullptr, nullptr);
        const auto stop = std::chrono::steady_clock::now();
        if (ids.count(u',') + 1 != PasteBenchCount) State.SkipWithError("not every to-do was pasted");
        State.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void PasteBenchStore(benchmark::State& State) {
    for (auto _ : State) {
        TToDoList list(PasteBenchDB());
        for (int i = 0; i < PasteBenchCount; ++i) PasteBenchFill(*list.AddNew(), i, PasteBenchList());
        const auto start = std::chrono::steady_clock::now();
        list.Store(false);
        const auto stop = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

} // namespace

void ToDoPasteBenchRegister() {
    vexabench::RegisterPair(
        "paste_5000", "PasteToDosFromClipboard", "Store",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? PasteBenchPaste : PasteBenchStore)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        7);
}

void ToDoPasteBenchVerdict(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict) {
    // Single runs of a few hundred milliseconds each, on a database that
    // grows by both sides' rows from round to round: judged on the median of
    // the rounds' own ratios, so that a busy moment that met only one side of
    // a round sways nothing.
    vexabench::PairedRatio(Verdict, Reporter,
                           "paste of 5,000 to-dos (1,000 existing ids)/Store of 5,000 to-dos built in memory",
                           "paste_5000/PasteToDosFromClipboard", "paste_5000/Store", 1.5, "1.5");
}
