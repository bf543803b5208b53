// The module refresh thread on a to-do list of 50,000 rows of which 20 were
// changed since the list was loaded, against loading the same list whole
// (TToDoList.LoadAll) in the same run; and the comparison of snapshot and
// current records on 50,000 and 200,000 records. Checked:
// - the ratio (refresh / LoadAll) at most 0.3;
// - the comparison linear: its cost per record on 200,000 records at most
//   1.5 times that on 50,000 (look-ups through the sorted id index).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/ToDo.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/MainServices.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// The product is computed in int and only then widened to qint64; 512 MiB (536,870,912) fits, but
// a factor of 2048 would overflow.
constexpr qint64 RefreshBenchCacheBytes = 512 * 1024 * 1024;
constexpr int RefreshBenchRows = 50000;
// The updates step through the rows by a literal 2500, which is 50,000 / 20, so i = 19 still hits
// row 47,500. A count above 20 would address ids that were never inserted; change the rows, this
// count and the step together.
constexpr int RefreshBenchChanged = 20;
constexpr qint32 RefreshBenchList = 0x0D000001;
const int RefreshBenchDiffSizes[] = {50000, 200000};

// Shared by the refresh and LoadAll benchmarks. Snapshot is built on DB and DB is opened on the
// path File gives, so the members stand in that order; members are destroyed in reverse.
struct TRefreshSet {
    std::unique_ptr<TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<TToDoList> Snapshot;
    // Counts results that differ from the expected ones; a single one fails the verdict, however
    // good the times are.
    int BadRuns = 0;
};
// Stays null until RefreshData first runs, so a run in which only the comparison benchmarks
// execute leaves it null.
TRefreshSet* RefreshSet = nullptr;

// Writes the list row and its to-dos in one transaction of its own; nothing is kept until the
// Commit at the end.
void RefreshBenchFill(TDB& db) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.DB());
    StartOwnTransaction(tr, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait")});
    TIBSQL sql(db.DB());
    sql.SetTransaction(&tr);
    // The block below uses :i and :t as its own variables. With parameter checking on, they would
    // be taken for statement parameters, so this has to precede SetSQL.
    sql.SetParamCheck(false);
    sql.SetSQL(QStringLiteral("insert into TODOLISTS (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME, "
                              "LASTCHANGED) values (%1, 1, -1, -1, 'Bench', current_timestamp)")
                   .arg(RefreshBenchList));
    sql.ExecQuery();
    // One statement makes all the rows inside the engine, without a round trip per row. Ids carry
    // itToDo in the top byte and step by 7919: row 0 ends in 1, row 1 in 7920. Times advance a
    // minute per row and so end in early February 2024, well before the 2025 stamp that marks a
    // changed row. COMPLETION runs from -1 to 99.
    sql.SetSQL(QStringLiteral(
                   "execute block as declare i integer = 0; declare t timestamp; begin "
                   "while (i < %1) do begin "
                   "t = dateadd(i minute to timestamp '2024-01-01 08:00'); "
                   "insert into TODOS (IDTODO, IDPARENT, IDLIST, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
                   "IDCREATOR, IDEDITOR, STATUS, TITLE, TEXT, STARTTIME, ENDTIME, LOCATION, PRIORITY, CATEGORY, "
                   "COMPLETION, SHOWINSCH, TAGS, FLOATING, FOLLOWUPID) values "
                   "(%2 + :i * 7919 + 1, 0, %3, -1, -1, :t, :t, 1, 1, 0, 'To-do ' || :i, 'Notes of ' || :i, :t, "
                   "dateadd(1 day to :t), 'Office', 0, 0, mod(:i, 101) - 1, 0, 'home', 0, 0); "
                   "i = i + 1; end end")
                   .arg(RefreshBenchRows)
                   .arg(qint64(itToDo) << 56)
                   .arg(RefreshBenchList));
    sql.ExecQuery();
    sql.Close();
    tr.Commit();
}

// Builds the data on the first call and returns the same set afterwards. Whichever benchmark comes
// first pays for it, but outside its measured time, because both report manual times.
TRefreshSet& RefreshData() {
    if (RefreshSet) return *RefreshSet;
    RefreshSet = new TRefreshSet;
    TRefreshSet& s = *RefreshSet;
    const auto start = std::chrono::steady_clock::now();
    s.File = std::make_unique<TBenchDatabase>(RefreshBenchCacheBytes);
    s.DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(s.DB).Open(s.File->Path());
    RunCreationScripts(s.DB);
    RefreshBenchFill(s.DB);
    s.Snapshot = std::make_unique<TToDoList>(s.DB);
    // The snapshot has to be read before the updates below. Read after them, it would already hold
    // the new stamps, and a refresh would find no differences instead of 20.
    s.Snapshot->LoadAll();
    // Twenty rows changed after the window loaded its list.
    for (int i = 0; i < RefreshBenchChanged; ++i)
        s.DB.ExecWriteSQL(1,
                          QStringLiteral("update TODOS set LASTCHANGED=timestamp '2025-01-01 00:00:00' where "
                                         "IDTODO=%1")
                              .arg((qint64(itToDo) << 56) + qint64(i) * 2500 * 7919 + 1),
                          false);
    SetMainDatabase(&s.DB);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d to-dos made in %.1f s; loaded %lld\n", RefreshBenchRows, seconds,
                static_cast<long long>(s.Snapshot->Count()));
    if (s.Snapshot->Count() != RefreshBenchRows) ++s.BadRuns;
    return s;
}

// Times one refresh from starting the thread to holding its result. Checking the result,
// cancelling and waiting for the thread to end come after the stop time is taken.
void BenchRefreshBody(benchmark::State& state) {
    TRefreshSet& s = RefreshData();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ModuleRefresh::StartRefreshThread(*s.Snapshot, nullptr);
        // Both stay null when the loop gives up without a result; the check below tests for that
        // before it dereferences them.
        TVexaItemList* items = nullptr;
        QStringList* deleted = nullptr;
        // The user-interface thread sleeps in its event loop while the
        // thread reads, as in the program: a thread that has its result
        // wakes it with a queued call. (Spinning here took one of the two
        // cores from the reading thread and the engine.) A refresh that
        // fails posts nothing; the timer looks again every 20 ms.
        QTimer wake;
        wake.start(20);
        while (!ModuleRefresh::GetRefreshResult(*s.Snapshot, items, deleted)) {
            // No result and no live thread means that none will come, so the loop ends and the run
            // counts as bad instead of waiting for ever.
            if (ModuleRefresh::TSyncThread::LiveCount() == 0) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        wake.stop();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // No row was deleted from the table, so a right answer is 20 items together with a deleted
        // list that exists but is empty.
        if (!items || items->Count() != RefreshBenchChanged || !deleted || !deleted->isEmpty()) {
            ++s.BadRuns;
            // SkipWithError does not leave the loop body, so the cancelling and waiting below
            // still happen after a wrong result.
            state.SkipWithError("wrong refresh result");
        }
        ModuleRefresh::CancelRefreshThreads(s.Snapshot.get());
        // Untimed: the released thread closes its connection and goes.
        while (ModuleRefresh::TSyncThread::LiveCount() > 0) {
            // Events are still handled here so that queued calls to this thread get through.
            // Waiting down to zero matters for the next run: a leftover thread would keep
            // LiveCount above zero and compete for the processor.
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
}

// The baseline: a full load over the same connection and rows, after the 20 updates. Clear is left
// out of the time and empties the list, so each load starts from nothing.
void BenchRefreshLoadAll(benchmark::State& state) {
    TRefreshSet& s = RefreshData();
    TToDoList list(s.DB);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        list.LoadAll();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (list.Count() != RefreshBenchRows) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of rows");
        }
        list.Clear();
    }
}

// Shuffled ids, the current records a few changed, one in a thousand gone.
void RefreshBenchInfos(int records, TVexaItemInfoList& snapshot, TVexaItemInfoList& current) {
    // Seeding with the record count gives the same shuffle on each repetition, so the medians
    // compare equal work.
    QRandomGenerator random(records);
    std::vector<qint64> ids(static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) ids[size_t(i)] = (qint64(itToDo) << 56) + qint64(i) * 7919 + 1;
    std::shuffle(ids.begin(), ids.end(), random);
    for (int i = 0; i < records; ++i) {
        auto old = std::make_unique<TVexaItemInfo>();
        old->idItem = ids[size_t(i)];
        old->LastChanged = TDateTime(45000);
        snapshot.Add(std::move(old));
        // Skips one current record per thousand, so its id remains only in the snapshot: 50 ids of
        // 50,000 and 200 of 200,000.
        if (i % 1000 == 7) continue;
        auto now = std::make_unique<TVexaItemInfo>();
        // Reads the ids from the other end, so a record's place in one list says nothing about its
        // place in the other and the comparison has to look it up by id.
        now->idItem = ids[size_t(records - 1 - i)];
        // A day later for i = 3, 1000, 1997 and so on: 51 records of 50,000. None of these fall on
        // a skipped index at either size.
        now->LastChanged = TDateTime(i % 997 == 3 ? 45001 : 45000);
        current.Add(std::move(now));
    }
}

// Makes new lists for each iteration, so the comparison can't profit from anything an earlier one
// left in them. Building them is not timed.
void BenchRefreshCompare(benchmark::State& state, int records) {
    for (auto _ : state) {
        TVexaItemInfoList snapshot, current;
        RefreshBenchInfos(records, snapshot, current);
        QStringList deleted, changed;
        const auto start = std::chrono::steady_clock::now();
        ModuleRefresh::CompareItemInfos(snapshot, current, true, deleted, changed);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        benchmark::DoNotOptimize(changed.size() + deleted.size());
    }
}

// Used both to register and to look up the medians, so the two names can't drift apart.
std::string RefreshCompareName(int records) {
    return "refresh_compare/" + std::to_string(records);
}

void RegisterRefreshBenchmarks() {
    // The flag picks the function: true runs the refresh, false the full load. Manual time is
    // required, since both bodies report their own span and do untimed work around it.
    const auto reg = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchRefreshBody : BenchRefreshLoadAll)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("todos_50000", "refresh", "loadall", reg, 7);
    for (const int records : RefreshBenchDiffSizes)
        benchmark::RegisterBenchmark(RefreshCompareName(records).c_str(), BenchRefreshCompare, records)
            ->Iterations(1)
            ->Repetitions(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

void CheckRefreshRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "50,000 to-dos with 20 changed, refresh / TToDoList.LoadAll", "todos_50000/refresh",
                  "todos_50000/loadall", 0, 0.3, "0.3");
    const int small = RefreshBenchDiffSizes[0];
    const int large = RefreshBenchDiffSizes[1];
    // Judges cost per record, not total time: if 50,000 records took 10 ms, 200,000 could take up
    // to 60 ms, which is 4 times the records at 1.5 times the cost.
    verdict.Flat("comparing snapshot and current records, per record from 50,000 to 200,000",
                 vexabench::MedianOf(reporter, RefreshCompareName(small)), small,
                 vexabench::MedianOf(reporter, RefreshCompareName(large)), large, 1.5);
    if (RefreshSet && RefreshSet->BadRuns > 0) {
        std::printf("%d runs gave wrong results\n", RefreshSet->BadRuns);
        verdict.AllOk = false;
    }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_refresh", [](int& count, char** args) {
        InstallItemModelServices();
        RegisterRefreshBenchmarks();
        // RunBenchmarks sets this pointer; it is dereferenced only after that call.
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckRefreshRatios(v, *reporter);
        ModuleRefresh::StopRefreshThreads();
        return v.AllOk ? 0 : 1;
    });
}
