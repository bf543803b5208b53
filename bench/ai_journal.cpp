// The AI journal window's page read. One page of 100 entries from the
// newest end, and one from the middle (entries below a given id), of a
// 200,000-row journal against the same page of a 1,000-row journal, both
// through the same routine in the same run: at most 1.5x. A page read must
// walk the newest rows only, never sort the whole table.
// Both sides of a pair run in alternating rounds of the same run.

#include "ai/server/AIJournalRead.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"

#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vexabench;

namespace {

constexpr int JournalBenchPage = 100;
constexpr int JournalBenchReads = 50;

// A program database whose journal holds Rows tool calls, opened once.
struct TJournalBenchDatabase {
    explicit TJournalBenchDatabase(int Rows) : Rows(Rows) {
        CreateProgramDatabase(Db, File.Path(), {QStringLiteral("force_write=0")});
        ExecuteScript(
            *Db.DB(),
            QStringLiteral("execute block as declare i integer = 1; begin "
                           "while (i <= %1) do begin insert into AIJOURNAL (EVENTTIME, IDUSER, EVENTTYPE, "
                           "TOOL, PARAMS, RESULTCODE, RETURNEDIDS, CREATEDIDS) values (current_timestamp, 3, "
                           "4, 'search_notes', '{\"query\":\"plan\"}', 'ok', '1001,1002,1003', null); "
                           "i = i + 1; end end")
                .arg(Rows));
        // The statistics of a fresh table, as a database that has been in
        // use has them.
        for (const char* Index : {"PK_AIJOURNAL", "AIJOURNAL_IDX1", "AIJOURNAL_IDX2", "AIJOURNAL_IDX3"})
            ExecuteScript(*Db.DB(), QStringLiteral("set statistics index %1").arg(QLatin1String(Index)));
    }
    int Rows;
    TBenchDatabase File{256 << 20};
    TDB Db;
};

TJournalBenchDatabase* LargeInstance = nullptr;
TJournalBenchDatabase* SmallInstance = nullptr;

TJournalBenchDatabase& LargeJournal() {
    if (!LargeInstance) LargeInstance = new TJournalBenchDatabase(200000);
    return *LargeInstance;
}
TJournalBenchDatabase& SmallJournal() {
    if (!SmallInstance) SmallInstance = new TJournalBenchDatabase(1000);
    return *SmallInstance;
}

// The program ends without static destructors: the two files (some 60 MB)
// are closed and removed here.
void DropJournals() {
    for (TJournalBenchDatabase** B : {&LargeInstance, &SmallInstance}) {
        if (!*B) continue;
        (*B)->Db.Close();
        delete *B;
        *B = nullptr;
    }
}

void ReadPages(benchmark::State& State, TJournalBenchDatabase& B, bool Middle) {
    // Row ids run from 1 to Rows: the middle page is the one below Rows / 2.
    const qint64 Before = Middle ? B.Rows / 2 + 1 : 0;
    for (auto _ : State)
        for (int I = 0; I < JournalBenchReads; ++I) {
            const std::vector<TAIJournalEntry> Page = ReadAIJournalPage(&B.Db, Before, JournalBenchPage);
            if (Page.size() != size_t(JournalBenchPage) || (Middle && Page.front().IdEntry != Before - 1)) {
                State.SkipWithError("wrong page");
                return;
            }
        }
}

void BenchNewestLarge(benchmark::State& State) {
    ReadPages(State, LargeJournal(), false);
}
void BenchNewestSmall(benchmark::State& State) {
    ReadPages(State, SmallJournal(), false);
}
void BenchMiddleLarge(benchmark::State& State) {
    ReadPages(State, LargeJournal(), true);
}
void BenchMiddleSmall(benchmark::State& State) {
    ReadPages(State, SmallJournal(), true);
}

// The engine's plans of the two page statements, for the record.
void PrintPlans(TJournalBenchDatabase& B) {
    TIBTransaction Tr;
    Tr.SetDefaultDatabase(B.Db.DB());
    StartOwnTransaction(Tr, {});
    for (const char* Sql :
         {"select first 100 IDENTRY from AIJOURNAL order by IDENTRY desc",
          "select first 100 IDENTRY from AIJOURNAL where IDENTRY<:P0 order by IDENTRY desc"}) {
        TIBSQL Q;
        Q.SetDatabase(B.Db.DB());
        Q.SetTransaction(&Tr);
        Q.SetSQL(QString::fromLatin1(Sql));
        Q.Prepare();
        std::printf("plan of \"%s\":%s\n", Sql, Q.Plan().toUtf8().constData());
    }
    Tr.Commit();
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_ai_journal", [](int& Count, char** Args) {
        PrintPlans(LargeJournal());
        SmallJournal();
        RegisterFunctionPair("journal_page_newest", "rows_200000", "rows_1000", BenchNewestLarge,
                             BenchNewestSmall, 9);
        RegisterFunctionPair("journal_page_middle", "rows_200000", "rows_1000", BenchMiddleLarge,
                             BenchMiddleSmall, 9);
        TRecordingReporter* Reporter = nullptr;
        RunBenchmarks(Count, Args, Reporter);
        DropJournals();
        TVerdict V;
        V.Ratio(*Reporter, "newest page of 200,000 rows/of 1,000 rows", "journal_page_newest/rows_200000",
                "journal_page_newest/rows_1000", 0, 1.5, "1.5");
        V.Ratio(*Reporter, "middle page of 200,000 rows/of 1,000 rows", "journal_page_middle/rows_200000",
                "journal_page_middle/rows_1000", 0, 1.5, "1.5");
        return V.AllOk ? 0 : 1;
    });
}
