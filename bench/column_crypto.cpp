// Cost of column encryption on reading, on an embedded database file:
// fetching 100,000 rows of three ~100-byte text columns through an armed
// connection against the same fetch through an unarmed one, for every
// cipher choice. Limits: 1.5x for craRijndael_256, 10x for craDES_Triple
// (see below), 4x for every other choice. Triple DES also has its added
// time checked against single DES's: its passes must cost what they are.
// A second table with 50,000 rows of ~200-byte values (the same bytes in
// half the rows) checks that the added cost grows no faster than the bytes.
// (The key is made once per connection, never per value: the password's
// digest and the key schedule per value would cost several times the whole
// deciphering, which the craRijndael_256 limit sees.)
// Both sides walk the rows the same way and sum the fetched text lengths.
// Every ratio is the median of the rounds' own ratios: a fetch lasts a
// fifth of a second, and a busy neighbour on the machine slows single runs
// of either side by a third, more for the engine's reads than for the
// ciphers.

#include "bench/BenchDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"

#include <QString>
#include <QStringList>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

using namespace vexabench;

namespace {

constexpr int Rows = 100000;
constexpr int ValueBytes = 100;
constexpr int LongRows = 50000;
constexpr int LongValueBytes = 200;
constexpr qint64 CacheBytes = 128 * 1024 * 1024;

const char* const AlgNames[] = {"craRijndael_128", "craRijndael_256", "craDES_Single",  "craDES_Triple",
                                "craBlowfish",     "craTwofish_128",  "craTwofish_256", "craSquare"};

struct TCryptoBench {
    std::unique_ptr<TBenchDatabase> File;
    qint64 ExpectedBytes = 0;
    qint64 ExpectedLongBytes = 0;
};
TCryptoBench* Ctx = nullptr;

QString TableDDL(const char* name, int bytes) {
    return QStringLiteral(
               "create table %1 (ID integer not null, A varchar(%2), B varchar(%2), C varchar(%2))")
        .arg(QLatin1String(name))
        .arg(bytes + 20);
}

// Value k of row id: text of about `bytes` bytes that varies by row.
QString Value(int id, int k, int bytes) {
    QString v = QStringLiteral("%1 %2 ").arg(id).arg(k);
    while (v.size() < bytes)
        v += QStringLiteral("lorem ipsum dolor sit amet ");
    v.truncate(bytes - (id % 7));
    return v;
}

qint64 Fill(TIBDatabase& db, const char* table, int rows, int bytes) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    StartOwnTransaction(tr, {});
    TIBSQL ins(&db);
    ins.SetTransaction(&tr);
    ins.SetSQL(
        QStringLiteral("insert into %1 (ID, A, B, C) values (:P0, :P1, :P2, :P3)").arg(QLatin1String(table)));
    qint64 total = 0;
    for (int id = 0; id < rows; ++id) {
        ins.Params()[0].SetAsInteger(id);
        for (int k = 0; k < 3; ++k) {
            const QString v = Value(id, k, bytes);
            ins.Params()[k + 1].SetAsString(v);
            total += v.toUtf8().size();
        }
        ins.ExecQuery();
    }
    tr.Commit();
    return total;
}

std::unique_ptr<TDB> OpenConnection(int alg) {
    auto db = std::make_unique<TDB>();
    db->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    db->Open(Ctx->File->Path());
    if (alg >= 0)
        db->SetPassword(DataPasswordBytes(QStringLiteral("bench password")), TABSCryptoAlgorithm(alg));
    return db;
}

// Walks every row of the table and sums the fetched text lengths.
qint64 FetchAll(TDB& db, const QString& sql) {
    TSQL* q = db.PrepareReadSQL(sql);
    qint64 bytes = 0;
    for (q->ExecQuery(); !q->Eof(); q->Next()) {
        const XSQLDA* da = q->Current().AsXSQLDA();
        for (int k = 0; k < da->sqld; ++k)
            bytes += qFromLittleEndian<quint16>(da->sqlvar[k].sqldata);
    }
    q->Close();
    return bytes;
}

// alg -1: unarmed.
void BenchFetch(benchmark::State& state, int alg, bool longValues) {
    auto db = OpenConnection(alg);
    const QString sql =
        QStringLiteral("select A, B, C from %1").arg(longValues ? "BENCH_LONG" : "BENCH_TEXT");
    const qint64 expected = longValues ? Ctx->ExpectedLongBytes : Ctx->ExpectedBytes;
    for (auto _ : state) {
        if (FetchAll(*db, sql) != expected) {
            state.SkipWithError("the lengths fetched differ from those stored");
            break;
        }
    }
}

std::string Family(int alg, bool longValues) {
    return std::string(longValues ? "fetch_50000x3x200/" : "fetch_100000x3x100/") + AlgNames[alg];
}

int Run(int& argc, char** argv) {
    Ctx = new TCryptoBench;
    Ctx->File = std::make_unique<TBenchDatabase>(CacheBytes, [](TIBDatabase& creator) {
        TIBTransaction tr;
        tr.SetDefaultDatabase(&creator);
        TOwnTransactionSteps steps(tr, {});
        for (const auto& [name, bytes] :
             {std::pair{"BENCH_TEXT", ValueBytes}, std::pair{"BENCH_LONG", LongValueBytes}}) {
            steps.Start();
            TIBSQL ddl(&creator);
            ddl.SetTransaction(&tr);
            ddl.SetSQL(TableDDL(name, bytes));
            ddl.ExecQuery();
            tr.Commit();
        }
        Ctx->ExpectedBytes = Fill(creator, "BENCH_TEXT", Rows, ValueBytes);
        Ctx->ExpectedLongBytes = Fill(creator, "BENCH_LONG", LongRows, LongValueBytes);
    });
    std::printf("fetched text bytes per run: %lld (short), %lld (long)\n", (long long)Ctx->ExpectedBytes,
                (long long)Ctx->ExpectedLongBytes);

    for (int alg = 0; alg < 8; ++alg) {
        for (const bool longValues : {false, true}) {
            // The long table serves the linearity check, for one choice.
            if (longValues && alg != craRijndael_256) continue;
            const auto reg = [alg, longValues](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), BenchFetch, subject ? alg : -1, longValues)
                    ->Iterations(2)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            };
            RegisterPair(Family(alg, longValues), "armed", "unarmed", reg, alg == craRijndael_256 ? 9 : 7);
        }
    }
    {
        // Warm the page cache with both tables.
        auto db = OpenConnection(-1);
        FetchAll(*db, QStringLiteral("select A, B, C from BENCH_TEXT"));
        FetchAll(*db, QStringLiteral("select A, B, C from BENCH_LONG"));
    }

    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    const TRecordingReporter& reporter = *rep;

    TVerdict v;
    for (int alg = 0; alg < 8; ++alg) {
        const std::string f = Family(alg, false);
        // Triple DES codes each 24-byte block as three DES lanes in three
        // passes, and a value's partial last block as nine lane codings:
        // 41 DES codings for a value of these lengths where single DES makes
        // 12.6, so its added time is up to 3.3 times single DES's. Single
        // DES alone adds about 2.5 times the unarmed fetch on a quiet
        // machine, which puts triple DES at 8 to 9 times it: the earlier
        // limit of 8 was the cost itself. 10 is single DES's own limit (3
        // added) times three passes; the pass check below keeps the power
        // to see a slowdown of the triple code alone.
        const double limit = alg == craRijndael_256 ? 1.5 : alg == craDES_Triple ? 10.0 : 4.0;
        const char* const limitText = alg == craRijndael_256 ? "1.5" : alg == craDES_Triple ? "10" : "4";
        PairedRatio(v, reporter, "fetch 100000 rows armed/unarmed, " + std::string(AlgNames[alg]),
                    f + "/armed", f + "/unarmed", limit, limitText);
    }
    {
        // Triple DES's added time over single DES's, each against its own
        // unarmed fetch: at most 3.5 (3.3 for the codings, less the work per
        // value both share, plus room for the swaps between passes).
        const std::string t = Family(craDES_Triple, false), d = Family(craDES_Single, false);
        const std::string tA = t + "/armed", tU = t + "/unarmed", dA = d + "/armed", dU = d + "/unarmed";
        double f[4] = {};
        const std::string what = "added time triple DES/single DES";
        if (FastestOfEach(v, reporter, what, {&tA, &tU, &dA, &dU}, f)) {
            const double triple = PairedMedianExtra(reporter.Times.at(tA), reporter.Times.at(tU));
            const double single = PairedMedianExtra(reporter.Times.at(dA), reporter.Times.at(dU));
            const double passes = single > 0 ? triple / single : 0;
            const bool ok = passes > 0 && passes <= 3.5;
            v.AllOk = v.AllOk && ok;
            std::printf("ratio %s, paired rounds = %.3f (limit 3.5) %s   [added %.3g s / %.3g s]\n",
                        what.c_str(), passes, ok ? "ok" : "OVER LIMIT", triple, single);
        }
    }
    // Added time per byte with 200-byte values over that with 100-byte values.
    const std::string s = Family(craRijndael_256, false);
    const std::string l = Family(craRijndael_256, true);
    const auto ran = [&](const std::string& name) {
        return reporter.Times.count(name) || reporter.Failed.count(name);
    };
    if (!ran(s + "/armed") || !ran(s + "/unarmed") || !ran(l + "/armed") || !ran(l + "/unarmed")) {
        std::printf("ratio added time per byte 200/100-byte values = skipped (filtered out)\n");
        return v.AllOk ? 0 : 1;
    }
    const auto extra = [&](const std::string& family) {
        const auto a = reporter.Times.find(family + "/armed"), u = reporter.Times.find(family + "/unarmed");
        return a == reporter.Times.end() || u == reporter.Times.end() ? 0.0
                                                                      : PairedMedianExtra(a->second, u->second);
    };
    const double shortExtra = extra(s) / double(Ctx->ExpectedBytes);
    const double longExtra = extra(l) / double(Ctx->ExpectedLongBytes);
    std::printf(
        "added time per byte, craRijndael_256: %.2f ns (100-byte values), %.2f ns (200-byte values)\n",
        shortExtra * 1e9, longExtra * 1e9);
    // A cost per value (a library call for a value's whole blocks and one
    // for its tail) gives 0.5, a cost per byte 1; any real mix lies between,
    // so the earlier lower limit of 0.5 could catch nothing but noise in the
    // two differences of some 25 and 40 ms. Under 0.25 the added time drowned
    // in that noise: not measured, which fails as well.
    const double perByte = shortExtra > 0 ? longExtra / shortExtra : 0;
    const bool linear = perByte > 0.25 && perByte < 2.0;
    std::printf("ratio added time per byte 200/100-byte values = %.2f (limit 0.25-2) %s\n", perByte,
                linear ? "ok" : "OVER LIMIT");
    return v.AllOk && linear ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_column_crypto", Run);
}
