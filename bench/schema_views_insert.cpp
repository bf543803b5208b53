// Inserting to-dos into one list through TODOEDITVIEW as a second login with
// the rights of the grant list, against the same inserts into a database
// whose to-do triggers are inactive. Both sides run the same prepared
// statement over the same client component, in one transaction per run that
// is rolled back afterwards (outside the measured time), so every run starts
// from the same empty list. The statement names creator and editor itself,
// as the triggers would stamp them, so that it also runs without them.
// Checked:
// - each ratio (triggers active / triggers inactive) at most 3, at 2,000 and
//   at 10,000 to-dos;
// - linear: from 2,000 to 10,000 to-dos the time with the triggers active
//   grows at most 1.25 times as much as the time without them.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/schema_views_bench.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace vexabench;

namespace {

constexpr qint64 InsertCacheBytes = 64 * 1024 * 1024;
const int Counts[] = {2000, 10000};
constexpr int Rounds = 5;

const QStringList InsertWriteParams = {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                 QStringLiteral("wait")};

const char* const InsertSQL = "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, "
                              "IDCREATOR, IDEDITOR, STATUS, TITLE, "
                              "TEXT, PRIORITY, COMPLETION, IDLIST, SHOWINSCH) values (:ID, 0, -1, -1, 2, 2, "
                              "0, :TITLE, 'text', 1, 0, 1, 0)";

// The to-do triggers switched off on the baseline's database.
const char* const ItemTriggers[] = {"TODOS_BI0", "TODOS_AI0", "TODOS_BU0", "TODOS_AU0",
                                    "TODOS_AU1", "TODOS_BD0", "TODOS_AD0"};

struct TList {
    std::unique_ptr<TBenchDatabase> File;
    TIBDatabase Second;
    TIBTransaction Tr;
    TOwnTransactionSteps Steps{Tr, InsertWriteParams};
    std::unique_ptr<TIBSQL> Insert;
    int BadRuns = 0;
};

TList* Lists[2] = {nullptr, nullptr}; // with the triggers, without them

void InsertExec(TDB& db, const QString& sql) {
    db.ExecWriteSQL(1, sql, false);
}

void Fill(const QString& path, bool triggers) {
    TDB owner;
    MakeBenchDatabase(owner, path);
    InsertExec(owner,
         QStringLiteral("insert into TODOLISTS (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, IDEDITOR, "
                        "NAME) values (1, 1, -1, -1, 1, 'list')"));
    if (!triggers)
        for (const char* name : ItemTriggers)
            InsertExec(owner, QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(QLatin1String(name)));
    owner.Close();
}

TList& List(bool triggers) {
    TList*& l = Lists[triggers ? 0 : 1];
    if (l) return *l;
    l = new TList;
    const auto start = std::chrono::steady_clock::now();
    l->File = std::make_unique<TBenchDatabase>(InsertCacheBytes);
    Fill(l->File->Path(), triggers);
    l->Second.SetLoginPrompt(false);
    l->Second.SetDatabaseName(l->File->Path());
    l->Second.SetParams({QStringLiteral("user_name=ANNA")});
    l->Second.Open();
    l->Tr.SetDefaultDatabase(&l->Second);
    l->Insert = std::make_unique<TIBSQL>(&l->Second);
    l->Insert->SetTransaction(&l->Tr);
    l->Insert->SetSQL(QString::fromLatin1(InsertSQL));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("database with the to-do triggers %s made in %.1f s\n", triggers ? "active" : "inactive",
                seconds);
    return *l;
}

qint64 CountTodos(TList& l) {
    TIBSQL count(&l.Second);
    count.SetTransaction(&l.Tr);
    count.SetSQL(QStringLiteral("select count(*) from TODOEDITVIEW where IDLIST = 1"));
    count.ExecQuery();
    const qint64 n = count.Fields(0).AsInt64();
    count.Close();
    return n;
}

void BenchInsert(benchmark::State& state, int count, bool triggers) {
    TList& l = List(triggers);
    for (auto _ : state) {
        l.Steps.Start();
        if (!l.Insert->Prepared()) l.Insert->Prepare();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= count; ++i) {
            l.Insert->ParamByName(QStringLiteral("ID")).SetAsInt64(i);
            l.Insert->ParamByName(QStringLiteral("TITLE")).SetAsString(QStringLiteral("to-do %1").arg(i));
            l.Insert->ExecQuery();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        const bool all = CountTodos(l) == count;
        l.Tr.Rollback();
        if (!all) {
            ++l.BadRuns;
            state.SkipWithError("the list does not hold every to-do inserted");
            break;
        }
    }
}

std::string InsertFamily(int count) {
    return "todoeditview_insert_" + std::to_string(count);
}
const char* const Subject = "view_as_second_login";
const char* const Baseline = "triggers_inactive";

} // namespace

void RegisterViewInsertBenchmarks() {
    for (const int count : Counts) {
        const auto reg = [count](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchInsert, count, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        RegisterPair(InsertFamily(count), Subject, Baseline, reg, Rounds);
    }
}

void CheckViewInsertRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    bool measured = false;
    for (const int count : Counts) {
        const std::string subject = InsertFamily(count) + "/" + Subject;
        if (reporter.Times.find(subject) == reporter.Times.end()) continue;
        measured = true;
        verdict.Ratio(reporter,
                      std::to_string(count) + " to-dos into one list, TODOEDITVIEW as second login / "
                                              "to-do triggers inactive",
                      subject, InsertFamily(count) + "/" + Baseline, 0, 3.0, "3");
    }
    if (!measured) return; // filtered out
    verdict.Scaling(reporter,
                    "insert " + std::to_string(Counts[1]) + "/" + std::to_string(Counts[0]) + " to-dos",
                    InsertFamily(Counts[1]) + "/" + Subject, InsertFamily(Counts[0]) + "/" + Subject,
                    InsertFamily(Counts[1]) + "/" + Baseline, InsertFamily(Counts[0]) + "/" + Baseline);
    for (int k = 0; k < 2; ++k) {
        const int bad = Lists[k] ? Lists[k]->BadRuns : 0;
        std::printf("runs that lost to-dos, triggers %s: %d (limit 0) %s\n", k == 0 ? "active" : "inactive",
                    bad, bad == 0 ? "ok" : "OVER LIMIT");
        verdict.AllOk = verdict.AllOk && bad == 0;
    }
}
