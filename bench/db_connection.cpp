// Overhead of the connection object over bare client calls, on an embedded
// database file:
// - 100,000 ReadFieldAsInteger calls with a parameter, cycling over 5
//   constant texts, against 5 statements prepared once and executed, fetched
//   and closed as often, with full logging (the "SQL" log file) off and on;
//   every TDB run must prepare exactly 5 statements;
// - ExecSQLBatch of 10,000 identifiers against a bare loop over one prepared
//   update.
// The baselines make the same isc_* calls through the same binding with
// descriptor areas filled by hand. Subject and baseline run in alternating
// rounds in one process; the program prints the ratio of the medians
// against its limit and fails when a ratio is over it.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/db_connection_bench.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/SQLLog.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vexabench;

namespace {

constexpr int ValueRows = 10000;
constexpr int ReadCalls = 100000;
constexpr int TextCount = 5;
constexpr int BatchValues = 10000;
constexpr qint64 CacheBytes = 32 * 1024 * 1024;

const QStringList ReadTransactionParams = {QStringLiteral("read"), QStringLiteral("read_committed"),
                                           QStringLiteral("rec_version")};
const QStringList WriteTransactionParams = {QStringLiteral("read_committed"),
                                            QStringLiteral("no_rec_version"), QStringLiteral("wait")};

const char* const ValuesTable =
    "create table BENCH_VALUES (ID integer not null primary key, V1 integer, V2 integer, V3 integer, "
    "V4 integer, V5 integer)";
const char* const RawFillSQL = "insert into BENCH_VALUES (ID, V1, V2, V3, V4, V5) values (?, ?, ?, ?, ?, ?)";
const char* const BatchSQL = "update BENCH_VALUES set V1=V1+1 where ID=:P0";
const char* const RawBatchSQL = "update BENCH_VALUES set V1=V1+1 where ID=?";

QString ReadText(int k) {
    return QStringLiteral("select V%1 from BENCH_VALUES where ID=:P0").arg(k + 1);
}
QByteArray RawReadText(int k) {
    return "select V" + QByteArray::number(k + 1) + " from BENCH_VALUES where ID=?";
}
// Column k of row id holds id * (k + 1) + k.
qint32 StoredValue(int id, int k) {
    return id * (k + 1) + k;
}
int ReadId(int call) {
    return int((qint64(call) * 7919) % ValueRows);
}

// Counts the preparations; every component and every baseline of this
// program goes through it, so both sides pay the same indirection.
class TPrepareCounter : public TGDSLibraryDecorator {
public:
    using TGDSLibraryDecorator::TGDSLibraryDecorator;
    std::atomic<int> Prepares{0};
    ISC_STATUS isc_dsql_prepare(ISC_STATUS* s, isc_tr_handle* tr, isc_stmt_handle* st, unsigned short len,
                                const ISC_SCHAR* sql, unsigned short dialect, XSQLDA* da) override {
        ++Prepares;
        return TGDSLibraryDecorator::isc_dsql_prepare(s, tr, st, len, sql, dialect, da);
    }
};

struct TConnectionBench {
    std::shared_ptr<TPrepareCounter> Counter;
    IGDSLibraryPtr PreviousLibrary;
    QTemporaryDir LogFolder;
    std::unique_ptr<TBenchDatabase> File;
    TIBDatabase Db; // the baselines' attachment
    IGDSLibrary* Lib = nullptr;
    unsigned short Dialect = 3;
    qint64 ExpectedReadSum = 0;
    QString BatchList;
    qint64 ExpectedBatchSum = 0;
    // Preparations of the TDB runs that did not make exactly TextCount.
    int BadPrepareRuns = 0;
    int SubjectRuns = 0;
};

TConnectionBench* Ctx = nullptr;

void Check(ISC_STATUS result, TStatusVector& status) {
    if (result > 0) RaiseEngineError(status, *Ctx->Lib);
}

// A bare statement handle with one 64-bit input (as the component binds an
// identifier) and, for a select, one integer column.
class TRawStatement {
public:
    TRawStatement(isc_tr_handle* tr, const QByteArray& sql, bool select) {
        IGDSLibrary& lib = *Ctx->Lib;
        Check(lib.isc_dsql_alloc_statement2(FStatus.data(), Ctx->Db.HandleAddress(), &FHandle), FStatus);
        Check(lib.isc_dsql_prepare(FStatus.data(), tr, &FHandle, 0, sql.constData(), Ctx->Dialect,
                                   select ? FOut.Da() : nullptr),
              FStatus);
        Check(lib.isc_dsql_describe_bind(FStatus.data(), &FHandle, Ctx->Dialect, FIn.Da()), FStatus);
        if (FIn.Da()->sqld != 1 || (select && (FOut.Da()->sqld != 1 || (FOut[0].sqltype & ~1) != SQL_LONG)))
            throw EIBClientError(0, QStringLiteral("unexpected description of ") + QString::fromLatin1(sql));
        FIn[0].sqltype = ISC_SHORT(SQL_INT64 | (FIn[0].sqltype & 1));
        FIn[0].sqlscale = 0;
        FIn[0].sqllen = sizeof(qint64);
        FIn[0].sqldata = reinterpret_cast<char*>(&FParam);
        FIn[0].sqlind = &FParamInd;
        if (select) {
            FOut[0].sqldata = reinterpret_cast<char*>(&FValue);
            FOut[0].sqlind = &FValueInd;
        }
    }
    ~TRawStatement() {
        if (FHandle) Ctx->Lib->isc_dsql_free_statement(FStatus.data(), &FHandle, DSQL_drop);
    }
    TRawStatement(const TRawStatement&) = delete;
    TRawStatement& operator=(const TRawStatement&) = delete;

    // Executes, fetches the first row and closes the cursor; -1 for no row.
    qint32 ReadInteger(isc_tr_handle* tr, qint64 param) {
        IGDSLibrary& lib = *Ctx->Lib;
        FParam = param;
        Check(lib.isc_dsql_execute2(FStatus.data(), tr, &FHandle, Ctx->Dialect, FIn.Da(), nullptr), FStatus);
        const ISC_STATUS r = lib.isc_dsql_fetch(FStatus.data(), &FHandle, Ctx->Dialect, FOut.Da());
        qint32 value = -1;
        if (r != 100) {
            Check(r, FStatus);
            value = FValueInd == -1 ? 0 : FValue;
        }
        Check(lib.isc_dsql_free_statement(FStatus.data(), &FHandle, DSQL_close), FStatus);
        return value;
    }

    void Execute(isc_tr_handle* tr, qint64 param) {
        FParam = param;
        Check(Ctx->Lib->isc_dsql_execute(FStatus.data(), tr, &FHandle, Ctx->Dialect, FIn.Da()), FStatus);
    }

private:
    TStatusVector FStatus{};
    isc_stmt_handle FHandle = 0;
    TRawArea FIn{1};
    TRawArea FOut{1};
    qint64 FParam = 0;
    ISC_SHORT FParamInd = 0;
    ISC_LONG FValue = 0;
    ISC_SHORT FValueInd = 0;
};

void FillValues() {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&Ctx->Db);
    StartOwnTransaction(tr, WriteTransactionParams);
    {
        TStatusVector status{};
        isc_stmt_handle h = 0;
        IGDSLibrary& lib = *Ctx->Lib;
        Check(lib.isc_dsql_alloc_statement2(status.data(), Ctx->Db.HandleAddress(), &h), status);
        Check(
            lib.isc_dsql_prepare(status.data(), tr.HandleAddress(), &h, 0, RawFillSQL, Ctx->Dialect, nullptr),
            status);
        TRawArea in(6);
        ISC_LONG values[6] = {};
        ISC_SHORT ind[6] = {};
        for (int i = 0; i < 6; ++i) {
            in.Bind(i, SQL_LONG, values[i], &ind[i]);
        }
        in.Da()->sqld = 6;
        for (int id = 0; id < ValueRows; ++id) {
            values[0] = id;
            for (int k = 0; k < TextCount; ++k)
                values[k + 1] = StoredValue(id, k);
            Check(lib.isc_dsql_execute(status.data(), tr.HandleAddress(), &h, Ctx->Dialect, in.Da()), status);
        }
        Check(lib.isc_dsql_free_statement(status.data(), &h, DSQL_drop), status);
    }
    tr.Commit();
}

// Made on first use; the SQL log of full logging goes to a folder of its own.
TConnectionBench& Bench() {
    if (Ctx) return *Ctx;
    Ctx = new TConnectionBench;
    Ctx->Counter = std::make_shared<TPrepareCounter>(ClientLibrary());
    Ctx->PreviousLibrary = SetClientLibraryForTesting(Ctx->Counter);
    LogsDir = Ctx->LogFolder.path() + u'/';
    Ctx->File = std::make_unique<TBenchDatabase>(
        CacheBytes, [](TIBDatabase& creator) { ExecuteDDL(creator, ValuesTable); });
    Ctx->File->Attach(Ctx->Db);
    Ctx->Lib = Ctx->Db.GDSLibrary();
    Ctx->Dialect = static_cast<unsigned short>(Ctx->Db.SQLDialect());
    FillValues();
    for (int call = 0; call < ReadCalls; ++call)
        Ctx->ExpectedReadSum += StoredValue(ReadId(call), call % TextCount);
    QStringList ids;
    for (int i = 0; i < BatchValues; ++i)
        ids << QString::number((qint64(i) * 3) % ValueRows);
    Ctx->BatchList = ids.join(u',');
    // The identifiers are distinct (3 and ValueRows share no factor).
    Ctx->ExpectedBatchSum = BatchValues;
    return *Ctx;
}

std::unique_ptr<TDB> OpenConnection() {
    auto db = std::make_unique<TDB>();
    db->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    db->Open(Ctx->File->Path());
    return db;
}

// One-value reads

void BenchReadComponent(benchmark::State& state, bool fullLogs) {
    TConnectionBench& b = Bench();
    const std::vector<QString> texts = [] {
        std::vector<QString> t;
        for (int k = 0; k < TextCount; ++k)
            t.push_back(ReadText(k));
        return t;
    }();
    Settings::Sync::FullLogs.Set(fullLogs);
    for (auto _ : state) {
        auto db = OpenConnection();
        const int preparesBefore = b.Counter->Prepares;
        const auto start = std::chrono::steady_clock::now();
        qint64 sum = 0;
        for (int call = 0; call < ReadCalls; ++call)
            sum += db->ReadFieldAsInteger(texts[size_t(call % TextCount)], ReadId(call));
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        const int prepares = b.Counter->Prepares - preparesBefore;
        ++b.SubjectRuns;
        if (prepares != TextCount) ++b.BadPrepareRuns;
        db.reset();
        if (sum != b.ExpectedReadSum) {
            state.SkipWithError("the values read differ from those stored");
            break;
        }
        if (prepares != TextCount) {
            state.SkipWithError(("prepared " + std::to_string(prepares) + " statements, not 5").c_str());
            break;
        }
    }
    Settings::Sync::FullLogs.Set(false);
}

void BenchReadRaw(benchmark::State& state) {
    TConnectionBench& b = Bench();
    TIBTransaction tr;
    tr.SetDefaultDatabase(&b.Db);
    StartOwnTransaction(tr, ReadTransactionParams);
    std::vector<std::unique_ptr<TRawStatement>> statements;
    for (int k = 0; k < TextCount; ++k)
        statements.push_back(std::make_unique<TRawStatement>(tr.HandleAddress(), RawReadText(k), true));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 sum = 0;
        for (int call = 0; call < ReadCalls; ++call)
            sum += statements[size_t(call % TextCount)]->ReadInteger(tr.HandleAddress(), ReadId(call));
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (sum != b.ExpectedReadSum) {
            state.SkipWithError("the values read differ from those stored");
            break;
        }
    }
    statements.clear();
    tr.Commit();
}

// Batches

// The rows the run changed, counted in its own transaction before the rollback.
bool BatchDone(TIBTransaction& tr) {
    TIBSQL sum(&Ctx->Db);
    sum.SetTransaction(&tr);
    sum.SetSQL(QStringLiteral("select sum(V1 - ID) from BENCH_VALUES"));
    sum.ExecQuery();
    const bool ok = sum.Fields(0).AsInt64() == Ctx->ExpectedBatchSum;
    sum.Close();
    return ok;
}

void BenchBatchComponent(benchmark::State& state) {
    TConnectionBench& b = Bench();
    Settings::Sync::FullLogs.Set(false);
    auto db = OpenConnection();
    const QString sql = QString::fromLatin1(BatchSQL);
    for (auto _ : state) {
        TWriteTransaction tr(*db);
        db->PrepareWriteSQL(1, sql);
        const auto start = std::chrono::steady_clock::now();
        db->ExecSQLBatch(1, sql, b.BatchList, true);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        TSQL* sum = db->PrepareWriteSQL(1, QStringLiteral("select sum(V1 - ID) from BENCH_VALUES"));
        sum->ExecQuery();
        const bool ok = sum->Fields(0).AsInt64() == b.ExpectedBatchSum;
        sum->Close();
        tr.Rollback();
        if (!ok) {
            state.SkipWithError("the batch did not change the rows it names");
            break;
        }
    }
}

void BenchBatchRaw(benchmark::State& state) {
    TConnectionBench& b = Bench();
    TIBTransaction tr;
    tr.SetDefaultDatabase(&b.Db);
    TOwnTransactionSteps steps(tr, WriteTransactionParams);
    std::vector<qint64> ids;
    ids.reserve(BatchValues);
    for (int i = 0; i < BatchValues; ++i)
        ids.push_back((qint64(i) * 3) % ValueRows);
    steps.Start();
    TRawStatement update(tr.HandleAddress(), RawBatchSQL, false);
    tr.Commit();
    for (auto _ : state) {
        steps.Start();
        const auto start = std::chrono::steady_clock::now();
        for (qint64 id : ids)
            update.Execute(tr.HandleAddress(), id);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        const bool ok = BatchDone(tr);
        tr.Rollback();
        if (!ok) {
            state.SkipWithError("the loop did not change the rows it names");
            break;
        }
    }
}

} // namespace

void RegisterConnectionBenchmarks() {
    for (const bool fullLogs : {false, true}) {
        const auto reg = [fullLogs](const std::string& name, bool subject) {
            auto* bench = subject ? benchmark::RegisterBenchmark(name.c_str(), BenchReadComponent, fullLogs)
                                  : benchmark::RegisterBenchmark(name.c_str(), BenchReadRaw);
            return bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        };
        RegisterPair(fullLogs ? "read_integer_fulllogs_on" : "read_integer_fulllogs_off", "TDB", "raw", reg,
                     7);
    }
    const auto reg = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchBatchComponent : BenchBatchRaw)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    RegisterPair("batch_10000", "ExecSQLBatch", "raw", reg, 9);
}

void CheckConnectionRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "100000 ReadFieldAsInteger TDB/raw, FullLogs off",
                  "read_integer_fulllogs_off/TDB", "read_integer_fulllogs_off/raw", 0, 1.5, "1.5");
    verdict.Ratio(reporter, "100000 ReadFieldAsInteger TDB/raw, FullLogs on", "read_integer_fulllogs_on/TDB",
                  "read_integer_fulllogs_on/raw", 0, 3.0, "3");
    verdict.Ratio(reporter, "ExecSQLBatch 10000 identifiers/raw", "batch_10000/ExecSQLBatch",
                  "batch_10000/raw", 0, 1.3, "1.3");
    if (Ctx) {
        const bool ok = Ctx->BadPrepareRuns == 0 && Ctx->SubjectRuns > 0;
        std::printf("prepares per TDB run of %d reads: %d of %d runs prepared other than %d (limit 0) %s\n",
                    ReadCalls, Ctx->BadPrepareRuns, Ctx->SubjectRuns, TextCount, ok ? "ok" : "OVER LIMIT");
        verdict.AllOk = verdict.AllOk && ok;
        // The "SQL" log of full logging is closed before its folder goes.
        FinalizeSQLLog();
        Ctx->Db.Close();
        Ctx->File.reset();
        SetClientLibraryForTesting(Ctx->PreviousLibrary);
        delete Ctx;
        Ctx = nullptr;
    }
}

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_db_connection", [](int& count, char** args) {
        RegisterConnectionBenchmarks();
        RegisterRebuildBenchmarks();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckConnectionRatios(v, *reporter);
        CheckRebuildRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
