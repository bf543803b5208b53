// Counting a mail folder as the properties dialog does (its two statements,
// events processed at most every 50 ms) against a raw fetch of the same
// statements through the statement component, on 10,000 and 100,000
// message rows. Checked:
// - the ratio (dialog count / raw fetch) at most 1.3 for each size;
// - linear: the count's growth from 10,000 to 100,000 rows at most 1.25
//   times the raw fetch's growth in the same run.

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "modules/frames/PropertiesDlg.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 DialogsBenchCacheBytes = 512 * 1024 * 1024;
const int DialogsBenchSizes[] = {10000, 100000};
constexpr qint64 DialogsBenchFolder = 5001;

struct TDialogsSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    int BadRuns = 0;
};
std::map<int, TDialogsSet*> DialogsSets;

void DialogsFill(TDB& db, int rows) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.DB());
    StartOwnTransaction(tr, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait")});
    TIBSQL sql(db.DB());
    sql.SetTransaction(&tr);
    sql.SetParamCheck(false);
    sql.SetSQL(QStringLiteral("insert into MAILACCOUNTS (IDACCOUNT, IDUSER, NAME, ACCOUNTINDEX) values (5000, 1, "
                              "'Bench', 0)"));
    sql.ExecQuery();
    sql.SetSQL(QStringLiteral("insert into MAILFOLDERS (IDFOLDER, IDPARENT, IDACCOUNT, IDUSER, NAME, FOLDERINDEX, "
                              "SYNCTYPE) values (%1, 0, 5000, 1, 'Inbox', 0, 0)")
                   .arg(DialogsBenchFolder));
    sql.ExecQuery();
    // Message identifiers carry their kind in the top byte.
    sql.SetSQL(QStringLiteral("execute block as declare i integer = 0; begin "
                              "while (i < %1) do begin "
                              "insert into MESSAGES (IDMESSAGE, IDPARENT, IDFOLDER, IDACCOUNT, IDUSER, CREATED, "
                              "SUBJECT, HEADERS, BODY, BODYTEXT, MSGSIZE) values (%2 + :i * 7919 + 1, 0, %3, "
                              "5000, 1, current_timestamp, 'Message ' || :i, 'From: a@example.org' || :i, "
                              "'<p>Body of message ' || :i || '</p>', 'Body of message ' || :i, 100); "
                              "i = i + 1; end end")
                   .arg(rows)
                   .arg(qint64(7) << 56)
                   .arg(DialogsBenchFolder));
    sql.ExecQuery();
    sql.Close();
    tr.Commit();
}

TDialogsSet& DialogsRows(int rows) {
    TDialogsSet*& s = DialogsSets[rows];
    if (s) return *s;
    s = new TDialogsSet;
    const auto start = std::chrono::steady_clock::now();
    s->File = std::make_unique<TBenchDatabase>(DialogsBenchCacheBytes);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    DialogsFill(s->DB, rows);
    s->DB.Close();
    s->DB.Open(s->File->Path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d messages made in %.1f s\n", rows, seconds);
    return *s;
}

// The same statements, every row read, nothing else.
qint64 DialogsRawFetch(TDB& db, qint64& size) {
    TSQL& q = *db.PrepareReadSQL(MailCountSQL(false));
    q.Params()[0].SetAsInt64(DialogsBenchFolder);
    q.ExecQuery();
    qint64 rows = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        size += q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
    }
    q.Close();
    size += db.ReadFieldAsInt64(MailAttachmentSizeSQL(false), DialogsBenchFolder);
    return rows;
}

void BenchDialogsCount(benchmark::State& state, int rows, bool dialog) {
    TDialogsSet& s = DialogsRows(rows);
    for (auto _ : state) {
        qint64 count = 0;
        qint64 size = 0;
        const auto start = std::chrono::steady_clock::now();
        if (dialog) {
            CountMailMessages(s.DB, MailCountSQL(false), DialogsBenchFolder, count, size,
                              [] { QCoreApplication::processEvents(); }, [] { return false; });
            size += s.DB.ReadFieldAsInt64(MailAttachmentSizeSQL(false), DialogsBenchFolder);
        } else
            count = DialogsRawFetch(s.DB, size);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        benchmark::DoNotOptimize(size);
        if (count != rows) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of rows");
            break;
        }
    }
}

std::string DialogsFamily(int rows) {
    return "mailfolder_" + std::to_string(rows);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_dialogs", [](int& count, char** args) {
        for (const int rows : DialogsBenchSizes) {
            const auto reg = [rows](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), BenchDialogsCount, rows, subject)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
            vexabench::RegisterPair(DialogsFamily(rows), "count", "raw_fetch", reg, 9);
        }
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        for (const int rows : DialogsBenchSizes)
            v.Ratio(*reporter, std::to_string(rows) + " messages, properties count / raw fetch",
                    DialogsFamily(rows) + "/count", DialogsFamily(rows) + "/raw_fetch", 0, 1.3, "1.3");
        const std::string small = DialogsFamily(DialogsBenchSizes[0]);
        const std::string large = DialogsFamily(DialogsBenchSizes[1]);
        v.Scaling(*reporter, "properties count from 10,000 to 100,000 messages", large + "/count", small + "/count",
                  large + "/raw_fetch", small + "/raw_fetch");
        for (const auto& [rows, s] : DialogsSets)
            if (s->BadRuns > 0) {
                std::printf("%d messages: %d runs gave wrong results\n", rows, s->BadRuns);
                v.AllOk = false;
            }
        return v.AllOk ? 0 : 1;
    });
}
