// Overhead of the statement components over bare client calls, measured on an
// embedded database file: walking a cursor with the typed readers of
// TIBXSQLVAR, re-executing one prepared insert with the typed writers, and
// moving a large blob through LoadFromStream / SaveToStream, with and without
// buffer hooks. Each baseline makes the same isc_* calls through the same
// binding with descriptor areas filled by hand, and converts the values the
// same way. Subject and baseline run in alternating rounds in one process;
// the program prints the ratio of the medians against its limit and fails
// when a ratio is over it.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/BlobSegments.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/utils/DateTime.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vexabench;

namespace {

constexpr int FetchRows = 100000;
constexpr int HalfFetchRows = FetchRows / 2;
constexpr int InsertRows = 20000;
constexpr int HalfInsertRows = InsertRows / 2;
constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 LargeBlob = 32 * MiB;
// Holds the large blob's temporary pages and both tables without spilling.
constexpr qint64 CacheBytes = 96 * MiB;
constexpr qint64 InsertIdBase = 1000000;

const QStringList TransactionParams = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                       QStringLiteral("nowait")};

const char* const FetchTable = "create table BENCH_ROWS (ID bigint, NAME varchar(100) character set UTF8, "
                               "STAMP timestamp, NUM integer)";
const char* const InsertTable =
    "create table BENCH_INSERTS (ID bigint, NAME varchar(100) character set UTF8, "
    "STAMP timestamp, NUM integer)";
const char* const BlobTable = "create table BENCH_BLOBS (DATA blob sub_type 0)";
const char* const InsertSQL =
    "insert into BENCH_INSERTS (ID, NAME, STAMP, NUM) values (:ID, :NAME, :STAMP, :NUM)";
const char* const RawInsertSQL = "insert into BENCH_INSERTS (ID, NAME, STAMP, NUM) values (?, ?, ?, ?)";
const char* const RawFillSQL = "insert into BENCH_ROWS (ID, NAME, STAMP, NUM) values (?, ?, ?, ?)";

QByteArray FetchSQL(int rows) {
    return "select ID, NAME, STAMP, NUM from BENCH_ROWS rows " + QByteArray::number(rows);
}

// What a walk over the rows saw; equal sums on both sides show that both read
// and converted every value.
struct TRowSum {
    qint64 Rows = 0;
    qint64 Ids = 0;
    qint64 Chars = 0;
    quint32 Text = 0;
    double Stamps = 0;
    qint64 Nums = 0;

    void Add(qint64 id, const QString& name, double stamp, qint32 num) {
        ++Rows;
        Ids += id;
        Chars += name.size();
        Text = Text * 31 + (name.isEmpty() ? 0u : name.back().unicode());
        Stamps += stamp;
        Nums += num;
    }
    bool operator==(const TRowSum&) const = default;
};

struct TBench {
    TIBDatabase* Db = nullptr;
    IGDSLibrary* Lib = nullptr;
    unsigned short Dialect = 3;
    std::vector<QString> Names;
    std::vector<double> Stamps;
    // The sums of the first HalfFetchRows and of all FetchRows rows, as the
    // bare walk read them.
    TRowSum HalfSum;
    TRowSum FullSum;
    QByteArray BlobSource;
    std::vector<char> BlobTarget;
};

TBench* Ctx = nullptr;

const TRowSum& ExpectedSum(int rows) {
    return rows == FetchRows ? Ctx->FullSum : Ctx->HalfSum;
}

// The conversions of the typed accessors, written out: server day numbers
// count from 17.11.1858, times in 1/10000 s.
double StampToDouble(const ISC_TIMESTAMP& stamp) {
    const double days = double(qint64(stamp.timestamp_date) - IBDateOffset);
    const double time = double(stamp.timestamp_time) / double(IBTimeUnitsPerDay);
    return days >= 0 ? days + time : days - time;
}

ISC_TIMESTAMP DoubleToStamp(double value) {
    qint64 days = qint64(std::trunc(value));
    qint64 t = qint64(std::nearbyint(std::fabs(value - std::trunc(value)) * double(IBTimeUnitsPerDay)));
    if (t >= IBTimeUnitsPerDay) {
        t -= IBTimeUnitsPerDay;
        days += value >= 0 ? 1 : -1;
    }
    ISC_TIMESTAMP stamp;
    stamp.timestamp_date = ISC_DATE(days + IBDateOffset);
    stamp.timestamp_time = ISC_TIME(t);
    return stamp;
}

void Check(ISC_STATUS result, TStatusVector& status) {
    if (result > 0) RaiseEngineError(status, *Ctx->Lib);
}

// A bare statement handle, dropped on the way out.
class TRawStatement {
public:
    TRawStatement() {
        Check(Ctx->Lib->isc_dsql_alloc_statement2(FStatus.data(), Ctx->Db->HandleAddress(), &FHandle),
              FStatus);
    }
    ~TRawStatement() {
        if (FHandle) Ctx->Lib->isc_dsql_free_statement(FStatus.data(), &FHandle, DSQL_drop);
    }
    TRawStatement(const TRawStatement&) = delete;
    TRawStatement& operator=(const TRawStatement&) = delete;
    isc_stmt_handle* Handle() { return &FHandle; }

    void Prepare(isc_tr_handle* tr, const QByteArray& sql, XSQLDA* out) {
        Check(Ctx->Lib->isc_dsql_prepare(FStatus.data(), tr, &FHandle, 0, sql.constData(), Ctx->Dialect, out),
              FStatus);
    }

private:
    TStatusVector FStatus{};
    isc_stmt_handle FHandle = 0;
};

// The input area of the bare insert: the described types, the text entry as
// SQL_TEXT of the value's length as the component sends it.
struct TRawInsert {
    TRawArea In{4};
    qint64 Id = 0;
    ISC_TIMESTAMP Stamp{};
    ISC_LONG Num = 0;
    ISC_SHORT Ind[4] = {};

    TRawInsert(TRawStatement& st, isc_tr_handle* tr, const QByteArray& sql) {
        TStatusVector status{};
        st.Prepare(tr, sql, nullptr);
        Check(Ctx->Lib->isc_dsql_describe_bind(status.data(), st.Handle(), Ctx->Dialect, In.Da()), status);
        if (In.Da()->sqld != 4 || (In[0].sqltype & ~1) != SQL_INT64 || (In[1].sqltype & ~1) != SQL_VARYING ||
            (In[2].sqltype & ~1) != SQL_TIMESTAMP || (In[3].sqltype & ~1) != SQL_LONG)
            throw EIBClientError(0, QStringLiteral("unexpected parameter description"));
        In[0].sqldata = reinterpret_cast<char*>(&Id);
        In[1].sqltype = ISC_SHORT(SQL_TEXT | (In[1].sqltype & 1));
        In[2].sqldata = reinterpret_cast<char*>(&Stamp);
        In[3].sqldata = reinterpret_cast<char*>(&Num);
        for (int i = 0; i < 4; ++i)
            In[i].sqlind = &Ind[i];
    }

    void Execute(TRawStatement& st, isc_tr_handle* tr, TStatusVector& status, qint64 id, const QString& name,
                 double stamp, qint32 num) {
        Id = id;
        const QByteArray text = name.toUtf8();
        In[1].sqldata = const_cast<char*>(text.constData());
        In[1].sqllen = ISC_SHORT(text.size());
        Stamp = DoubleToStamp(stamp);
        Num = num;
        Check(Ctx->Lib->isc_dsql_execute(status.data(), tr, st.Handle(), Ctx->Dialect, In.Da()), status);
    }
};

// The output area of the bare walk, pointed at buffers of its own.
struct TRawRow {
    TRawArea Out{4};
    qint64 Id = 0;
    std::vector<char> Name;
    ISC_TIMESTAMP Stamp{};
    ISC_LONG Num = 0;
    ISC_SHORT Ind[4] = {};

    TRawRow(TRawStatement& st, isc_tr_handle* tr, int rows) {
        st.Prepare(tr, FetchSQL(rows), Out.Da());
        if (Out.Da()->sqld != 4 || (Out[0].sqltype & ~1) != SQL_INT64 ||
            (Out[1].sqltype & ~1) != SQL_VARYING || (Out[2].sqltype & ~1) != SQL_TIMESTAMP ||
            (Out[3].sqltype & ~1) != SQL_LONG)
            throw EIBClientError(0, QStringLiteral("unexpected column description"));
        Name.resize(size_t(Out[1].sqllen) + 2);
        Out[0].sqldata = reinterpret_cast<char*>(&Id);
        Out[1].sqldata = Name.data();
        Out[2].sqldata = reinterpret_cast<char*>(&Stamp);
        Out[3].sqldata = reinterpret_cast<char*>(&Num);
        for (int i = 0; i < 4; ++i)
            Out[i].sqlind = &Ind[i];
    }

    // One walk over the open cursor, reading every column as the typed
    // readers would.
    TRowSum Walk(TRawStatement& st, TStatusVector& status) {
        TRowSum sum;
        IGDSLibrary& lib = *Ctx->Lib;
        const qsizetype maxText = Out[1].sqllen;
        for (;;) {
            const ISC_STATUS r = lib.isc_dsql_fetch(status.data(), st.Handle(), Ctx->Dialect, Out.Da());
            if (r == 100) break;
            Check(r, status);
            const qint64 id = Ind[0] == -1 ? 0 : Id;
            const qsizetype length = std::min<qsizetype>(qFromLittleEndian<quint16>(Name.data()), maxText);
            const QString name = Ind[1] == -1 ? QString() : QString::fromUtf8(Name.data() + 2, length);
            const double stamp = Ind[2] == -1 ? 0 : StampToDouble(Stamp);
            const qint32 num = Ind[3] == -1 ? 0 : Num;
            sum.Add(id, name, stamp, num);
        }
        Check(lib.isc_dsql_free_statement(status.data(), st.Handle(), DSQL_close), status);
        return sum;
    }
};

TRowSum RawFetchOnce(int rows) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    StartOwnTransaction(tr, TransactionParams);
    TRawStatement st;
    TRawRow row(st, tr.HandleAddress(), rows);
    TStatusVector status{};
    Check(Ctx->Lib->isc_dsql_execute(status.data(), tr.HandleAddress(), st.Handle(), Ctx->Dialect, nullptr),
          status);
    const TRowSum sum = row.Walk(st, status);
    tr.Commit();
    return sum;
}

// Fetching

void BenchFetchComponent(benchmark::State& state, int rows) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    StartOwnTransaction(tr, TransactionParams);
    TIBSQL sql(Ctx->Db);
    sql.SetTransaction(&tr);
    sql.SetSQL(QString::fromLatin1(FetchSQL(rows)));
    sql.Prepare();
    for (auto _ : state) {
        TRowSum sum;
        for (sql.ExecQuery(); !sql.Eof(); sql.Next())
            sum.Add(sql.Fields(0).AsInt64(), sql.Fields(1).AsUTF8String(), sql.Fields(2).AsDateTime(),
                    sql.Fields(3).AsInteger());
        sql.Close();
        if (!(sum == ExpectedSum(rows))) {
            state.SkipWithError("the rows read differ from the bare walk's");
            break;
        }
    }
    tr.Commit();
}

void BenchFetchRaw(benchmark::State& state, int rows) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    StartOwnTransaction(tr, TransactionParams);
    TRawStatement st;
    TRawRow row(st, tr.HandleAddress(), rows);
    TStatusVector status{};
    for (auto _ : state) {
        Check(
            Ctx->Lib->isc_dsql_execute(status.data(), tr.HandleAddress(), st.Handle(), Ctx->Dialect, nullptr),
            status);
        const TRowSum sum = row.Walk(st, status);
        if (!(sum == ExpectedSum(rows))) {
            state.SkipWithError("the rows read differ from the first walk's");
            break;
        }
    }
    tr.Commit();
}

// Inserting

// Rows of this run's transaction, counted outside the timed part.
bool InsertedAsExpected(TIBTransaction& tr, int rows) {
    TIBSQL count(Ctx->Db);
    count.SetTransaction(&tr);
    count.SetSQL(QStringLiteral("select count(*), sum(NUM) from BENCH_INSERTS"));
    count.ExecQuery();
    const bool ok =
        count.Fields(0).AsInt64() == rows && count.Fields(1).AsInt64() == qint64(rows) * (rows - 1) / 2;
    count.Close();
    return ok;
}

// Each run's rows go in a transaction of their own, rolled back so that the
// table stays empty from run to run; only the inserts are timed.
void BenchInsertComponent(benchmark::State& state, int rows) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    TOwnTransactionSteps steps(tr, TransactionParams);
    TIBSQL ins(Ctx->Db);
    ins.SetTransaction(&tr);
    ins.SetSQL(QString::fromLatin1(InsertSQL));
    steps.Start();
    ins.Prepare();
    tr.Commit();
    TIBXSQLVAR& id = ins.ParamByName(QStringLiteral("ID"));
    TIBXSQLVAR& name = ins.ParamByName(QStringLiteral("NAME"));
    TIBXSQLVAR& stamp = ins.ParamByName(QStringLiteral("STAMP"));
    TIBXSQLVAR& num = ins.ParamByName(QStringLiteral("NUM"));
    for (auto _ : state) {
        steps.Start();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rows; ++i) {
            id.SetAsInt64(InsertIdBase + i);
            name.SetAsUTF8String(Ctx->Names[size_t(i)]);
            stamp.SetAsDateTime(Ctx->Stamps[size_t(i)]);
            num.SetAsInteger(i);
            ins.ExecQuery();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        const bool ok = InsertedAsExpected(tr, rows);
        tr.Rollback();
        if (!ok) {
            state.SkipWithError("the inserted rows are not all there");
            break;
        }
    }
}

void BenchInsertRaw(benchmark::State& state, int rows) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    TOwnTransactionSteps steps(tr, TransactionParams);
    TRawStatement st;
    steps.Start();
    TRawInsert ins(st, tr.HandleAddress(), RawInsertSQL);
    tr.Commit();
    TStatusVector status{};
    for (auto _ : state) {
        steps.Start();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rows; ++i)
            ins.Execute(st, tr.HandleAddress(), status, InsertIdBase + i, Ctx->Names[size_t(i)],
                        Ctx->Stamps[size_t(i)], i);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        const bool ok = InsertedAsExpected(tr, rows);
        tr.Rollback();
        if (!ok) {
            state.SkipWithError("the inserted rows are not all there");
            break;
        }
    }
}

// Blobs

// One blob written from a memory stream and read back into another through a
// blob parameter; each blob lives in a transaction of its own, rolled back so
// that the file does not grow. Only the two stream calls are timed.
void BenchBlobComponent(benchmark::State& state, bool hooks) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    TOwnTransactionSteps steps(tr, TransactionParams);
    TIBSQL sql(Ctx->Db);
    sql.SetTransaction(&tr);
    sql.SetSQL(QStringLiteral("insert into BENCH_BLOBS (DATA) values (:DATA)"));
    steps.Start();
    sql.Prepare();
    tr.Commit();
    TIBXSQLVAR& data = sql.ParamByName(QStringLiteral("DATA"));
    if (hooks) {
        // Column encryption fills these; a no-op shows the cost of the detour alone.
        Ctx->Db->BeforeBufferWrite = [](char*, qint32) {};
        Ctx->Db->AfterBufferRead = [](char*, qint32) {};
    }
    QBuffer source(&Ctx->BlobSource);
    source.open(QIODevice::ReadOnly);
    // Touched once beforehand, as the bare side's target is: truncating keeps
    // the capacity, so no run pays for page faults or growth.
    QByteArray target(LargeBlob, '\0');
    QBuffer sink(&target);
    for (auto _ : state) {
        steps.Start();
        source.seek(0);
        sink.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const auto start = std::chrono::steady_clock::now();
        data.LoadFromStream(source);
        data.SaveToStream(sink);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        sink.close();
        tr.Rollback();
        if (target != Ctx->BlobSource) {
            state.SkipWithError("blob read back differs from what was written");
            break;
        }
    }
    Ctx->Db->BeforeBufferWrite = nullptr;
    Ctx->Db->AfterBufferRead = nullptr;
}

void TransferRaw(isc_tr_handle* tr, TStatusVector& status) {
    IGDSLibrary& lib = *Ctx->Lib;
    const qint64 size = Ctx->BlobSource.size();
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    Check(lib.isc_create_blob2(status.data(), Ctx->Db->HandleAddress(), tr, &blob, &id, 0, nullptr), status);
    const char* src = Ctx->BlobSource.constData();
    for (qint64 pos = 0; pos < size; pos += BlobSegmentSize) {
        const auto piece = static_cast<unsigned short>(std::min<qint64>(BlobSegmentSize, size - pos));
        Check(lib.isc_put_segment(status.data(), &blob, piece, src + pos), status);
    }
    Check(lib.isc_close_blob(status.data(), &blob), status);
    Check(lib.isc_open_blob2(status.data(), Ctx->Db->HandleAddress(), tr, &blob, &id, 0, nullptr), status);
    char* dst = Ctx->BlobTarget.data();
    for (qint64 pos = 0; pos < size;) {
        const auto want = static_cast<unsigned short>(std::min<qint64>(BlobSegmentSize, size - pos));
        unsigned short got = 0;
        if (lib.isc_get_segment(status.data(), &blob, &got, want, dst + pos) != 0 &&
            status[1] != isc_segment_code)
            RaiseEngineError(status, lib);
        if (got == 0) RaiseEngineError(status, lib);
        pos += got;
    }
    Check(lib.isc_close_blob(status.data(), &blob), status);
}

void BenchBlobRaw(benchmark::State& state) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Ctx->Db);
    TOwnTransactionSteps steps(tr, TransactionParams);
    TStatusVector status{};
    const size_t size = size_t(Ctx->BlobSource.size());
    for (auto _ : state) {
        steps.Start();
        std::memset(Ctx->BlobTarget.data(), 0, size);
        const auto start = std::chrono::steady_clock::now();
        TransferRaw(tr.HandleAddress(), status);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        tr.Rollback();
        if (std::memcmp(Ctx->BlobSource.constData(), Ctx->BlobTarget.data(), size) != 0) {
            state.SkipWithError("blob read back differs from what was written");
            break;
        }
    }
}

// Set-up

// Texts of appointment titles: mostly ASCII with some umlauts, 15 to 90
// characters long.
void MakeValues(TBench& ctx) {
    static const char16_t* const Words[] = {u"Besprechung", u"Zahnarzt", u"Geburtstag",   u"\u00DCbergabe",
                                            u"Caf\u00E9",   u"Projekt",  u"R\u00FCckruf", u"Planung"};
    const TDateTime base = TDateTime::Encode(2026, 1, 5, 8, 0, 0, 0);
    ctx.Names.reserve(FetchRows);
    ctx.Stamps.reserve(FetchRows);
    for (int i = 0; i < FetchRows; ++i) {
        const QString first = QString::fromUtf16(Words[i % 8]);
        const QString second = QString::fromUtf16(Words[(i / 8) % 8]);
        ctx.Names.push_back(
            QStringLiteral("%1 %2 mit %3").arg(first, QString::number(i), second.repeated(1 + i % 5)));
        // Minutes apart, with milliseconds, so that the time of day varies.
        ctx.Stamps.push_back(base + (i * 37.0 + (i % 1000) / 1000.0) / 1440.0);
    }
}

void FillRows(TBench& ctx) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(ctx.Db);
    StartOwnTransaction(tr, TransactionParams);
    {
        TRawStatement st;
        TRawInsert ins(st, tr.HandleAddress(), RawFillSQL);
        TStatusVector status{};
        for (int i = 0; i < FetchRows; ++i)
            ins.Execute(st, tr.HandleAddress(), status, i, ctx.Names[size_t(i)], ctx.Stamps[size_t(i)],
                        i % 1000);
    }
    tr.Commit();
}

// The bare walk against the values written: the sums every later walk is
// compared with.
void CheckFilledRows(TBench& ctx) {
    ctx.HalfSum = RawFetchOnce(HalfFetchRows);
    ctx.FullSum = RawFetchOnce(FetchRows);
    TRowSum written;
    for (int i = 0; i < FetchRows; ++i)
        written.Add(i, ctx.Names[size_t(i)], ctx.Stamps[size_t(i)], i % 1000);
    const TRowSum& read = ctx.FullSum;
    if (read.Rows != written.Rows || read.Ids != written.Ids || read.Chars != written.Chars ||
        read.Text != written.Text || read.Nums != written.Nums ||
        std::fabs(read.Stamps - written.Stamps) > 1e-6 * std::fabs(written.Stamps))
        throw EIBClientError(0, QStringLiteral("the rows read back differ from those written"));
}

int Run(int argc, char** argv) {
    TBenchDatabase file(CacheBytes, [](TIBDatabase& creator) {
        for (const char* ddl : {FetchTable, InsertTable, BlobTable})
            ExecuteDDL(creator, ddl);
    });

    // The program's connections speak UTF-8.
    TIBDatabase db;
    file.Attach(db, {QStringLiteral("lc_ctype=UTF8")});

    TBench ctx;
    ctx.Db = &db;
    ctx.Lib = db.GDSLibrary();
    ctx.Dialect = static_cast<unsigned short>(db.SQLDialect());
    ctx.BlobSource.resize(LargeBlob);
    for (qsizetype i = 0; i < ctx.BlobSource.size(); ++i)
        ctx.BlobSource[i] = static_cast<char>((quint64(i) * 2654435761u) >> 13);
    ctx.BlobTarget.resize(size_t(LargeBlob));
    Ctx = &ctx;
    MakeValues(ctx);
    FillRows(ctx);
    CheckFilledRows(ctx);

    // The halved sizes serve the linearity check only and get fewer rounds.
    for (const int rows : {FetchRows, HalfFetchRows}) {
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchFetchComponent : BenchFetchRaw,
                                                rows)
                ->Iterations(3)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        };
        RegisterPair("fetch_" + std::to_string(rows), "TIBSQL", "raw", reg, rows == FetchRows ? 9 : 5);
    }
    for (const int rows : {InsertRows, HalfInsertRows}) {
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchInsertComponent : BenchInsertRaw,
                                                rows)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        RegisterPair("insert_" + std::to_string(rows), "TIBSQL", "raw", reg, rows == InsertRows ? 9 : 5);
    }
    for (const bool hooks : {false, true}) {
        const auto reg = [hooks](const std::string& name, bool subject) {
            auto* b = subject ? benchmark::RegisterBenchmark(name.c_str(), BenchBlobComponent, hooks)
                              : benchmark::RegisterBenchmark(name.c_str(), BenchBlobRaw);
            return b->Iterations(hooks ? 3 : 4)->UseManualTime()->Unit(benchmark::kMillisecond);
        };
        RegisterPair(hooks ? "blob_32MiB_hooks" : "blob_32MiB", "streams", "raw", reg);
    }

    // Warm the page cache with the table and the blob pages so that the first
    // measured run does not pay for it alone.
    {
        RawFetchOnce(FetchRows);
        TIBTransaction tr;
        tr.SetDefaultDatabase(&db);
        TStatusVector status{};
        StartOwnTransaction(tr, TransactionParams);
        TransferRaw(tr.HandleAddress(), status);
        tr.Rollback();
    }

    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    const TRecordingReporter& reporter = *rep;

    TVerdict v;
    v.Ratio(reporter, "fetch 100000 rows TIBSQL/raw", "fetch_100000/TIBSQL", "fetch_100000/raw", 0, 1.3,
            "1.3");
    v.Ratio(reporter, "insert 20000 rows TIBSQL/raw", "insert_20000/TIBSQL", "insert_20000/raw", 0, 1.3,
            "1.3");
    v.Ratio(reporter, "blob 32 MiB streams/raw", "blob_32MiB/streams", "blob_32MiB/raw", 0, 1.15, "1.15");
    v.Ratio(reporter, "blob 32 MiB streams with hooks/raw", "blob_32MiB_hooks/streams",
            "blob_32MiB_hooks/raw", 0, 1.5, "1.5");
    v.Scaling(reporter, "fetch 100000/50000 rows", "fetch_100000/TIBSQL", "fetch_50000/TIBSQL",
              "fetch_100000/raw", "fetch_50000/raw");
    v.Scaling(reporter, "insert 20000/10000 rows", "insert_20000/TIBSQL", "insert_10000/TIBSQL",
              "insert_20000/raw", "insert_10000/raw");
    TVerdict info;
    info.Ratio(reporter, "(info) fetch 50000 rows TIBSQL/raw", "fetch_50000/TIBSQL", "fetch_50000/raw", 0,
               1.3, "1.3");
    info.Ratio(reporter, "(info) insert 10000 rows TIBSQL/raw", "insert_10000/TIBSQL", "insert_10000/raw", 0,
               1.3, "1.3");

    Ctx = nullptr;
    db.Close();
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_db_statement", Run);
}
