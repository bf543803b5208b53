// Overhead of the database components over bare client calls, measured on an
// embedded database file: transaction start and commit through TIBTransaction,
// and blob transfer through the segment routines. Each subject runs in the
// same process as its bare baseline, in alternating rounds, and the program
// prints the ratio of the medians against its limit; it fails when a ratio
// is over its limit.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/BlobSegments.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBTransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vexabench;

namespace {

constexpr int TransactionsPerRun = 20000;
constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 LargeBlob = 32 * MiB;
constexpr qint64 SmallBlob = 4 * MiB;
constexpr qint64 CacheBytes = 64 * MiB;

// The published layout isc_start_multiple reads.
struct TEB {
    isc_db_handle* db;
    ISC_LONG tpb_len;
    const char* tpb;
};

const QStringList TransactionParams = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                       QStringLiteral("nowait")};

struct TBench {
    TIBDatabase* Db = nullptr;
    IGDSLibrary* Lib = nullptr;
    QByteArray TPB;
    std::vector<char> Source;
    std::vector<char> Target;
};

TBench* Ctx = nullptr;

void BenchTransactionsComponent(benchmark::State& state) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    TOwnTransactionSteps steps(tr, TransactionParams);
    for (auto _ : state) {
        steps.Start();
        tr.Commit();
    }
}

void BenchTransactionsRaw(benchmark::State& state) {
    IGDSLibrary* lib = Ctx->Lib;
    TStatusVector status{};
    TEB teb{Ctx->Db->HandleAddress(), static_cast<ISC_LONG>(Ctx->TPB.size()), Ctx->TPB.constData()};
    for (auto _ : state) {
        isc_tr_handle tr = 0;
        if (lib->isc_start_multiple(status.data(), &tr, 1, &teb) > 0) RaiseEngineError(status, *lib);
        if (lib->isc_commit_transaction(status.data(), &tr) > 0) RaiseEngineError(status, *lib);
    }
}

// One blob written and read back through the segment routines.
void TransferComponent(isc_tr_handle* tr, qint64 size, TStatusVector& status) {
    IGDSLibrary& lib = *Ctx->Lib;
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    if (lib.isc_create_blob2(status.data(), Ctx->Db->HandleAddress(), tr, &blob, &id, 0, nullptr) > 0)
        RaiseEngineError(status, lib);
    WriteBlobFromBuffer(lib, status, &blob, Ctx->Source.data(), size);
    if (lib.isc_close_blob(status.data(), &blob) > 0) RaiseEngineError(status, lib);
    if (lib.isc_open_blob2(status.data(), Ctx->Db->HandleAddress(), tr, &blob, &id, 0, nullptr) > 0)
        RaiseEngineError(status, lib);
    ReadBlobToBuffer(lib, status, &blob, Ctx->Target.data(), size);
    if (lib.isc_close_blob(status.data(), &blob) > 0) RaiseEngineError(status, lib);
}

// The same calls in the same segment sizes, written out by hand.
void TransferRaw(isc_tr_handle* tr, qint64 size, TStatusVector& status) {
    IGDSLibrary& lib = *Ctx->Lib;
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    if (lib.isc_create_blob2(status.data(), Ctx->Db->HandleAddress(), tr, &blob, &id, 0, nullptr) > 0)
        RaiseEngineError(status, lib);
    const char* src = Ctx->Source.data();
    for (qint64 pos = 0; pos < size; pos += BlobSegmentSize) {
        const auto piece = static_cast<unsigned short>(std::min<qint64>(BlobSegmentSize, size - pos));
        if (lib.isc_put_segment(status.data(), &blob, piece, src + pos) > 0) RaiseEngineError(status, lib);
    }
    if (lib.isc_close_blob(status.data(), &blob) > 0) RaiseEngineError(status, lib);
    if (lib.isc_open_blob2(status.data(), Ctx->Db->HandleAddress(), tr, &blob, &id, 0, nullptr) > 0)
        RaiseEngineError(status, lib);
    char* dst = Ctx->Target.data();
    for (qint64 pos = 0; pos < size;) {
        const auto want = static_cast<unsigned short>(std::min<qint64>(BlobSegmentSize, size - pos));
        unsigned short got = 0;
        if (lib.isc_get_segment(status.data(), &blob, &got, want, dst + pos) != 0 &&
            status[1] != isc_segment_code)
            RaiseEngineError(status, lib);
        if (got == 0) RaiseEngineError(status, lib);
        pos += got;
    }
    if (lib.isc_close_blob(status.data(), &blob) > 0) RaiseEngineError(status, lib);
}

using TTransfer = void (*)(isc_tr_handle*, qint64, TStatusVector&);

// Times only the blob calls; each blob lives in a transaction of its own,
// rolled back so that the file does not grow from run to run.
void BenchBlob(benchmark::State& state, TTransfer transfer, qint64 size) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    TOwnTransactionSteps steps(tr, TransactionParams);
    TStatusVector status{};
    for (auto _ : state) {
        steps.Start();
        std::memset(Ctx->Target.data(), 0, static_cast<size_t>(size));
        const auto start = std::chrono::steady_clock::now();
        transfer(tr.HandleAddress(), size, status);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        tr.Rollback();
        if (std::memcmp(Ctx->Source.data(), Ctx->Target.data(), static_cast<size_t>(size)) != 0) {
            state.SkipWithError("blob read back differs from what was written");
            break;
        }
    }
}

// The engine must hand back a temporary blob by its id in the same
// transaction, or the blob measurements would need a table in between.
void CheckTemporaryBlobReadBack() {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    StartOwnTransaction(tr, TransactionParams);
    TStatusVector status{};
    TransferComponent(tr.HandleAddress(), 3 * BlobSegmentSize + 17, status);
    tr.Rollback();
    if (std::memcmp(Ctx->Source.data(), Ctx->Target.data(), 3 * BlobSegmentSize + 17) != 0)
        throw EIBClientError(0, QStringLiteral("temporary blob read back differs"));
}

int Run(int argc, char** argv) {
    TBenchDatabase file(CacheBytes);

    TIBDatabase db;
    file.Attach(db);

    TBench ctx;
    ctx.Db = &db;
    ctx.Lib = db.GDSLibrary();
    {
        TIBTransaction probe;
        probe.SetDefaultDatabase(&db);
        StartOwnTransaction(probe, TransactionParams);
        ctx.TPB = probe.TPB();
        probe.Commit();
    }
    ctx.Source.resize(LargeBlob);
    ctx.Target.resize(LargeBlob);
    for (size_t i = 0; i < ctx.Source.size(); ++i)
        ctx.Source[i] = static_cast<char>((i * 2654435761u) >> 13);
    Ctx = &ctx;

    CheckTemporaryBlobReadBack();

    RegisterPair("transactions", "TIBTransaction", "raw", [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(),
                                            subject ? BenchTransactionsComponent : BenchTransactionsRaw)
            ->Iterations(TransactionsPerRun)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    });
    RegisterPair("blob_32MiB", "segment_routines", "raw", [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchBlob,
                                            subject ? TransferComponent : TransferRaw, LargeBlob)
            ->Iterations(4)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    });
    // An eighth of the size, for the linearity check; the bare side shows
    // whether a departure from it is the engine's.
    RegisterPair("blob_4MiB", "segment_routines", "raw", [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchBlob,
                                            subject ? TransferComponent : TransferRaw, SmallBlob)
            ->Iterations(32)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    });

    // Warm the file and the page cache so the first measured run does not pay
    // for growth alone.
    {
        TIBTransaction tr;
        tr.SetDefaultDatabase(&db);
        TOwnTransactionSteps steps(tr, TransactionParams);
        for (int i = 0; i < 2000; ++i) {
            steps.Start();
            tr.Commit();
        }
        TStatusVector status{};
        steps.Start();
        TransferRaw(tr.HandleAddress(), LargeBlob, status);
        tr.Rollback();
    }

    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    const TRecordingReporter& reporter = *rep;

    TVerdict v;
    v.Ratio(reporter, "transactions TIBTransaction/raw", "transactions/TIBTransaction", "transactions/raw", 0,
            1.15, "1.15");
    v.Ratio(reporter, "blob 32 MiB segment routines/raw", "blob_32MiB/segment_routines", "blob_32MiB/raw", 0,
            1.10, "1.10");
    v.Scaling(reporter, "blob 32 MiB/4 MiB", "blob_32MiB/segment_routines", "blob_4MiB/segment_routines",
              "blob_32MiB/raw", "blob_4MiB/raw");
    TVerdict info;
    info.Ratio(reporter, "(info) blob 4 MiB segment routines/raw", "blob_4MiB/segment_routines",
               "blob_4MiB/raw", 0, 1.10, "1.10");

    Ctx = nullptr;
    db.Close();
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_db_client", Run);
}
