// Overhead of the database components over bare client calls, measured on an
// embedded database file: transaction start and commit through TIBTransaction,
// and blob transfer through the segment routines. Each subject runs in the
// same process as its bare baseline, in alternating rounds, and the program
// prints the ratio of the medians against its limit; it fails when a ratio
// is over its limit.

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

namespace {

constexpr int TransactionsPerRun = 20000;
constexpr int Rounds = 9;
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

// Keeps every single run's real time per benchmark (rounds folded into one
// name) while the console goes on printing as usual.
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& r : reports) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string name = r.run_name.function_name;
            const auto round = name.find("/round:");
            if (round != std::string::npos) name.erase(round);
            // Seconds per iteration, whatever unit the console shows.
            Times[name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
        }
        ConsoleReporter::ReportRuns(reports);
    }

    std::map<std::string, std::vector<double>> Times;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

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
    tr.SetParams(TransactionParams);
    for (auto _ : state) {
        tr.StartTransaction();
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
    tr.SetParams(TransactionParams);
    TStatusVector status{};
    for (auto _ : state) {
        tr.StartTransaction();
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

void RegisterPair(const std::string& family, const std::string& subject, const std::string& baseline,
                  const std::function<benchmark::internal::Benchmark*(const std::string&, bool)>& reg) {
    // Alternating order within the rounds, so that drift (file growth, cache
    // warming) is shared by both sides.
    for (int round = 1; round <= Rounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        const bool subjectFirst = round % 2 == 0;
        if (subjectFirst) reg(family + "/" + subject + suffix, true);
        reg(family + "/" + baseline + suffix, false);
        if (!subjectFirst) reg(family + "/" + subject + suffix, true);
    }
}

struct TVerdict {
    bool AllOk = true;
    void Ratio(const TRecordingReporter& rep, const std::string& what, const std::string& subject,
               const std::string& baseline, double low, double high, const char* limitText) {
        const auto s = rep.Times.find(subject);
        const auto b = rep.Times.find(baseline);
        if (s == rep.Times.end() || b == rep.Times.end()) {
            std::printf("ratio %s = not measured\n", what.c_str());
            return;
        }
        const double ratio = Median(s->second) / Median(b->second);
        const double minRatio = Min(s->second) / Min(b->second);
        const bool ok = ratio >= low && ratio <= high;
        AllOk = AllOk && ok;
        std::printf("ratio %s = %.3f (limit %s) %s   [medians %.3g s / %.3g s; ratio of minima %.3f]\n",
                    what.c_str(), ratio, limitText, ok ? "ok" : "OVER LIMIT", Median(s->second),
                    Median(b->second), minRatio);
    }
};

// The engine must hand back a temporary blob by its id in the same
// transaction, or the blob measurements would need a table in between.
void CheckTemporaryBlobReadBack() {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    tr.SetParams(TransactionParams);
    tr.StartTransaction();
    TStatusVector status{};
    TransferComponent(tr.HandleAddress(), 3 * BlobSegmentSize + 17, status);
    tr.Rollback();
    if (std::memcmp(Ctx->Source.data(), Ctx->Target.data(), 3 * BlobSegmentSize + 17) != 0)
        throw EIBClientError(0, QStringLiteral("temporary blob read back differs"));
}

// The default page cache holds less than the large blob: it would spill to
// the file and make the large size dearer per byte than the small one. The
// parameter list gives page buffers one byte only, so the header value is set
// through a block of our own.
void SetPageBuffers(IGDSLibrary& lib, const QString& path, ISC_LONG buffers) {
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    dpb.append(char(isc_dpb_user_name)).append(char(6)).append("SYSDBA");
    dpb.append(char(isc_dpb_set_page_buffers)).append(char(4));
    for (int i = 0; i < 4; ++i)
        dpb.append(char((buffers >> (8 * i)) & 0xFF));
    const QByteArray name = QFile::encodeName(path);
    TStatusVector status{};
    isc_db_handle handle = 0;
    if (lib.isc_attach_database(status.data(), static_cast<short>(name.size()), name.constData(), &handle,
                                static_cast<short>(dpb.size()), dpb.constData()) > 0)
        RaiseEngineError(status, lib);
    if (lib.isc_detach_database(status.data(), &handle) > 0) RaiseEngineError(status, lib);
}

int Run(int argc, char** argv) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vexa-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_db_client: cannot make a temporary folder\n");
        return 2;
    }
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    {
        TIBDatabase creator;
        creator.SetLoginPrompt(false);
        creator.SetDatabaseName(path);
        creator.SetParams({QStringLiteral("USER 'SYSDBA'")});
        creator.CreateDatabase();
        creator.Close();
        // Without synchronous writes: an fsync per commit and per spilled
        // page would make disk latency, not client code, the measurement.
        creator.SetParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("force_write=0")});
        creator.Open();
        const qint32 pageSize = TIBDatabaseInfo(&creator).PageSize();
        creator.Close();
        SetPageBuffers(*creator.GDSLibrary(), path, static_cast<ISC_LONG>(CacheBytes / pageSize));
    }

    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetDatabaseName(path);
    db.SetParams({QStringLiteral("user_name=SYSDBA")});
    db.Open();

    {
        TIBDatabaseInfo info(&db);
        std::printf("database: page size %d, page buffers %d, forced writes %d\n", info.PageSize(),
                    info.NumBuffers(), info.ForcedWrites());
    }

    TBench ctx;
    ctx.Db = &db;
    ctx.Lib = db.GDSLibrary();
    {
        TIBTransaction probe;
        probe.SetDefaultDatabase(&db);
        probe.SetParams(TransactionParams);
        probe.StartTransaction();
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
        tr.SetParams(TransactionParams);
        for (int i = 0; i < 2000; ++i) {
            tr.StartTransaction();
            tr.Commit();
        }
        TStatusVector status{};
        tr.StartTransaction();
        TransferRaw(tr.HandleAddress(), LargeBlob, status);
        tr.Rollback();
    }

    benchmark::Initialize(&argc, argv);
    const auto options = ::isatty(::fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                                    : benchmark::ConsoleReporter::OO_Tabular;
    TRecordingReporter reporter(options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    TVerdict v;
    std::printf("\n");
    v.Ratio(reporter, "transactions TIBTransaction/raw", "transactions/TIBTransaction", "transactions/raw", 0,
            1.15, "1.15");
    v.Ratio(reporter, "blob 32 MiB segment routines/raw", "blob_32MiB/segment_routines", "blob_32MiB/raw", 0,
            1.10, "1.10");
    v.Ratio(reporter, "blob segment routines 32 MiB/4 MiB", "blob_32MiB/segment_routines",
            "blob_4MiB/segment_routines", 8 * 0.75, 8 * 1.25, "8 +/- 25%");
    TVerdict info;
    info.Ratio(reporter, "(info) blob 4 MiB segment routines/raw", "blob_4MiB/segment_routines",
               "blob_4MiB/raw", 0, 1.10, "1.10");
    info.Ratio(reporter, "(info) blob raw 32 MiB/4 MiB", "blob_32MiB/raw", "blob_4MiB/raw", 8 * 0.75,
               8 * 1.25, "8 +/- 25%");

    Ctx = nullptr;
    db.Close();
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A lock folder of our own: the embedded engine must not share its lock
    // files with a test or another benchmark running alongside.
    const QString lock = QDir::tempPath() + QStringLiteral("/vexa-bench-lock-%1").arg(::getpid());
    QDir().mkpath(lock);
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(lock).constData(), 1);
    QCoreApplication app(argc, argv);

    int rc = 0;
    try {
        rc = Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_db_client: %s\n", e.what());
        rc = 2;
    }
    QDir(lock).removeRecursively();
    // The embedded engine's threads may still hold the library: leave without
    // running static destructors that would race them.
    std::fflush(nullptr);
    std::_Exit(rc);
}
