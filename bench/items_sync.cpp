// Sync mapping rows: storing 10,000 new pairs through TSyncInfoList.Store
// against one prepared insert run 10,000 times in one transaction; loading
// them through TSyncInfoList.Load against a raw fetch of the same statement;
// and finding every item of a TVexaItemInfoList by identifier. Checked:
// - Store / prepared insert at most 1.3;
// - Load / raw fetch at most 1.3;
// - IndexOfItem of every id, index built once: time per look-up at 100,000
//   records at most 4 times that at 1,000 (a binary search per look-up; a
//   scan would grow a hundredfold).

#include "bench/items_sync.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/SyncInfo.h"
#include "core/utils/DateTime.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using vexabench::MedianOf;
using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Times three kinds of work by hand-set intervals, so that filling lists, clearing rows and
// checking results stay outside the measured span. Store and load rounds share one database, made
// on first use, but work on different devices, so clearing the one leaves the rows of the other in
// place. A round with a wrong result raises a counter and ends early. The final check, which has
// to follow the run, looks the recorded times up by name and fails the verdict if a counter is
// above zero.
constexpr qint64 SyncCacheBytes = 256 * 1024 * 1024;
constexpr int SyncRows = 10000;
constexpr qint32 SyncStoreDevice = 1;
constexpr qint32 SyncLoadDevice = 2;
const int SyncInfoSizes[] = {1000, 100000};

// Kept for the rest of the process once made, so the final check can still read BadRuns after the
// last round.
struct TSyncDatabase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    int BadRuns = 0;
};
// Stays null when no store or load round ran, for instance when only the look-ups were selected;
// the check allows for that.
TSyncDatabase* SyncSet = nullptr;

QString SyncIDText(int i) {
    return QStringLiteral("remote-%1@calendar").arg(i);
}

// Both sides of the store comparison must write the same values, so a change here needs the same
// change in the prepared insert. For i = 3 the row is 1003, 5000003, hash 3, "remote-3@calendar"
// and "etag".
void SyncFillList(TSyncInfoList& list) {
    for (int i = 0; i < SyncRows; ++i)
        list.Add(1000 + i, 5000000 + i, i, SyncIDText(i), QStringLiteral("etag"));
}

void SyncClearDevice(TDB& db, qint32 device) {
    // Runs before the clock starts. Without it the rows of the previous store round would remain
    // and the count after the next one would be wrong.
    db.ExecWriteSQL(1, QStringLiteral("delete from SYNCINFO where idDevice=%1").arg(device), false);
    // Sweep the deleted versions before the next timed round.
    db.ExecReadSQL(QStringLiteral("select count(*) from SYNCINFO"))->Close();
}

TSyncDatabase& SyncDatabase() {
    if (SyncSet) return *SyncSet;
    SyncSet = new TSyncDatabase;
    TSyncDatabase& d = *SyncSet;
    d.File = std::make_unique<TBenchDatabase>(SyncCacheBytes);
    d.DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    d.DB.Open(d.File->Path());
    RunCreationScripts(d.DB);
    TSyncInfoList list(d.DB, stCalDav);
    // Store takes no device, so this Load comes first to tie the list to one; the table is still
    // empty and nothing is fetched.
    list.Load(SyncLoadDevice, 0);
    SyncFillList(list);
    list.Store(false, false);
    return d;
}

void BenchSyncStore(benchmark::State& state, bool subject) {
    TSyncDatabase& d = SyncDatabase();
    for (auto _ : state) {
        SyncClearDevice(d.DB, SyncStoreDevice);
        TSyncInfoList list(d.DB, stCalDav);
        // The device was just cleared, so the list starts empty and each of the 10,000 pairs is
        // new to Store.
        list.Load(SyncStoreDevice, 0);
        SyncFillList(list);
        const auto start = std::chrono::steady_clock::now();
        if (subject) {
            list.Store(false, false);
        } else {
            // The list's own statement, bound the same way.
            TWriteTransaction tr(d.DB);
            // Prepared once, ahead of the loop. Sync type and device are written into the text,
            // while the six :P parameters are bound by position for each row.
            TSQL& insert = *d.DB.PrepareWriteSQL(
                1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,"
                                  "idLocalRecord,LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
                       .arg(int(stCalDav))
                       .arg(SyncStoreDevice));
            for (int i = 0; i < SyncRows; ++i) {
                insert.Params()[0].SetAsInteger(0);
                insert.Params()[1].SetAsInt64(1000 + i);
                insert.Params()[2].SetAsInteger(i);
                insert.Params()[3].SetAsInt64(5000000 + i);
                insert.Params()[4].SetAsDateTime(TDateTime::Now());
                // Both identifiers go into one column, joined by a comma: "remote-3@calendar,etag"
                // for i = 3.
                insert.Params()[5].SetAsUTF8String(SyncIDText(i) + QStringLiteral(",etag"));
                insert.ExecQuery();
            }
            // Inside the timed span, so the baseline includes the cost of making its rows
            // permanent.
            tr.Commit();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // Counted after the clock stops. A side that wrote too few rows would otherwise just look
        // fast.
        if (d.DB.ReadFieldAsInteger(
                QStringLiteral("select count(*) from SYNCINFO where idDevice=%1").arg(SyncStoreDevice)) !=
            SyncRows) {
            ++d.BadRuns;
            state.SkipWithError("wrong number of rows stored");
            break;
        }
    }
}

// Reads each column by its type and adds it to a sum handed to DoNotOptimize, so the compiler
// can't drop the reads. The row count returned lets the caller verify the fetch.
qint64 SyncRawFetch(TDB& db) {
    TSQL& q =
        *db.PrepareReadSQL(QStringLiteral("select idRecord,Hash,idLocalRecord,LastChanged,IDStr from "
                                          "SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=:P0")
                               .arg(int(stCalDav))
                               .arg(SyncLoadDevice));
    // The same database number that the timed Load is given.
    q.Params()[0].SetAsInteger(0);
    q.ExecQuery();
    qint64 rows = 0, check = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        check += q.Fields(0).AsInt64() + q.Fields(1).AsInteger() + q.Fields(2).AsInt64() +
                 qint64(q.Fields(3).AsDateTime()) + q.Fields(4).AsUTF8String().size();
    }
    q.Close();
    benchmark::DoNotOptimize(check);
    return rows;
}

void BenchSyncLoad(benchmark::State& state, bool subject) {
    TSyncDatabase& d = SyncDatabase();
    TSyncInfoList list(d.DB, stCalDav);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 rows = 0;
        if (subject) {
            list.Load(SyncLoadDevice, 0);
            rows = list.Count();
        } else {
            rows = SyncRawFetch(d.DB);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // The count is tested first, so the first item is only touched when the list is full. Its
        // second identifier must come back as "etag", which shows that the joined column was split
        // again.
        if (rows != SyncRows || (subject && list[0]->ID2Str() != QStringLiteral("etag"))) {
            ++d.BadRuns;
            state.SkipWithError("wrong rows loaded");
            break;
        }
        // Empties the list outside the measured time, so a further pass would not pay for freeing
        // these items.
        if (subject) list.Clear();
    }
}

int SyncIndexBadRuns = 0;

void BenchIndexOfItem(benchmark::State& state, int records) {
    std::vector<qint64> ids;
    ids.reserve(size_t(records));
    // Identifiers spread over the 64-bit range, in no order.
    quint64 x = 88172645463325252ull;
    for (int i = 0; i < records; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Dropping the lowest bit clears the top one, so the signed value is never negative: 2^63
        // + 6 becomes 2^62 + 3.
        ids.push_back(qint64(x >> 1));
    }
    for (auto _ : state) {
        // A new list for each pass, so no index built earlier carries over into the timing.
        TVexaItemInfoList list;
        for (const qint64 id : ids) {
            auto info = std::make_unique<TVexaItemInfo>();
            info->idItem = id;
            list.Add(std::move(info));
        }
        const auto start = std::chrono::steady_clock::now();
        // Each hit adds 1, so the sum equals the number of records only if no look-up failed.
        qint64 found = 0;
        for (const qint64 id : ids)
            found += list.IndexOfItem(id) >= 0;
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (found != records) {
            ++SyncIndexBadRuns;
            state.SkipWithError("not every id was found");
            break;
        }
    }
}

// Used for registering and for checking alike, so the two can't drift apart.
std::string SyncIndexName(int records) {
    return "indexofitem_every_id_" + std::to_string(records);
}

} // namespace

void RegisterSyncBenchmarks() {
    // One iteration per run, timed by what the benchmark itself reports through SetIterationTime.
    const auto store = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchSyncStore, subject)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("syncinfo_store_10000", "store", "prepared_insert", store, 7);
    const auto load = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchSyncLoad, subject)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("syncinfo_load_10000", "load", "raw_fetch", load, 7);
    for (const int records : SyncInfoSizes)
        benchmark::RegisterBenchmark(SyncIndexName(records).c_str(), BenchIndexOfItem, records)
            ->Iterations(1)
            ->Repetitions(5)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

void CheckSyncRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "10,000 new sync rows, TSyncInfoList.Store / prepared insert in one transaction",
                  "syncinfo_store_10000/store", "syncinfo_store_10000/prepared_insert", 0, 1.3, "1.3");
    verdict.Ratio(reporter, "10,000 sync rows, TSyncInfoList.Load / raw fetch of the same statement",
                  "syncinfo_load_10000/load", "syncinfo_load_10000/raw_fetch", 0, 1.3, "1.3");
    // Skipped when the look-ups were not run. Halving 100,000 records takes about 17 steps against
    // 10 for 1,000, a factor of 1.7, so the limit of 4 leaves room for slower memory access.
    if (reporter.Times.find(SyncIndexName(SyncInfoSizes[0])) != reporter.Times.end())
        verdict.Flat("TVexaItemInfoList.IndexOfItem of every id, time per id",
                     MedianOf(reporter, SyncIndexName(SyncInfoSizes[0])), SyncInfoSizes[0],
                     MedianOf(reporter, SyncIndexName(SyncInfoSizes[1])), SyncInfoSizes[1], 4.0);
    // Wrong results fail the verdict even when the ratios are within their limits.
    const int bad = (SyncSet ? SyncSet->BadRuns : 0) + SyncIndexBadRuns;
    if (bad > 0) {
        std::printf("sync rows: %d runs gave wrong results\n", bad);
        verdict.AllOk = false;
    }
}
