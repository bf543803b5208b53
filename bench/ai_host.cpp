// The AI host's TOML reader. ReadTomlStatements over a 1 MB settings text
// of many server tables (keys, strings, arrays, comments) against a plain
// memchr line scan of the same bytes: at most 5x; and linear: its time for
// the 1 MB text against the 100 KB one grows at most 1.1 times as much as
// the scan's does (10x the text, at most 11x the time).
// The AI journal window opened (made, loaded, shown, its first paint done)
// on a 200,000-entry journal against the two reads it starts with, the page
// of 500 entries and the count of the whole journal's lines that its count
// label shows: at most 1.5x, since only the shown rows are formatted. The
// count visits every entry (the engine counts no index alone), so the page
// read by itself is no floor for the window. Closing the window (hiding and
// destroying it) is not timed.
// Both sides of a pair run in alternating rounds of the same run; the
// reader's two sizes and their scans share their rounds as well.

#include "ai/host/ChatGPTToml.h"
#include "ai/host/windows/AIJournalFrm.h"
#include "ai/server/AIJournalRead.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWidgets.h"
#include "core/db/DB.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>

using namespace vexabench;

namespace {

QString ConfigText(qsizetype Bytes) {
    QString T = QStringLiteral(
        "# settings of the coding agent\r\nmodel = \"o3\"\r\napproval_policy = 'on-request'\r\n\r\n");
    for (int n = 0; T.size() < Bytes; ++n) {
        T += QStringLiteral(
                 "[mcp_servers.server%1]\r\ncommand = '/opt/tools/server%1/bin/run'\r\n"
                 "args = [\"--port\", \"%1\", # the port\r\n  '--quiet']\r\ntool_timeout_sec = 60\r\n\r\n"
                 "[mcp_servers.server%1.env]\r\nTOKEN = \"t\\u00e9%1\"\r\nLEVEL = { name = 'x', n = 1 "
                 "}\r\n\r\n")
                 .arg(n);
    }
    return T;
}

struct TTexts {
    QString Text;
    QByteArray Bytes;
};
const TTexts& Texts(qsizetype Size) {
    static TTexts Small{ConfigText(100 * 1024), {}}, Large{ConfigText(1024 * 1024), {}};
    TTexts& T = Size > 200 * 1024 ? Large : Small;
    if (T.Bytes.isEmpty()) T.Bytes = T.Text.toUtf8();
    return T;
}

void Read(benchmark::State& State, qsizetype Size) {
    const QString& Text = Texts(Size).Text;
    for (auto _ : State) {
        TTomlStatements St = ReadTomlStatements(Text);
        benchmark::DoNotOptimize(St.data());
    }
}
void Scan(benchmark::State& State, qsizetype Size) {
    const QByteArray& B = Texts(Size).Bytes;
    for (auto _ : State) {
        const char* P = B.constData();
        const char* End = P + B.size();
        qsizetype Lines = 0;
        while (P < End) {
            const void* Lf = std::memchr(P, '\n', size_t(End - P));
            if (!Lf) break;
            P = static_cast<const char*>(Lf) + 1;
            ++Lines;
        }
        benchmark::DoNotOptimize(Lines);
    }
}
void ReadLarge(benchmark::State& S) {
    Read(S, 1024 * 1024);
}
void ReadSmall(benchmark::State& S) {
    Read(S, 100 * 1024);
}
void ScanLarge(benchmark::State& S) {
    Scan(S, 1024 * 1024);
}
void ScanSmall(benchmark::State& S) {
    Scan(S, 100 * 1024);
}

// The reader and the scan at both sizes in the same rounds: the growth of
// each compares times taken at the same moments, so a neighbour's load that
// comes and goes weighs on both sizes alike. The order alternates from one
// round to the next. The scan, four times as quick, runs four times as many
// iterations a round: each side's round lasts about as long, and a short
// quiet spell favours neither.
void RegisterTomlRounds() {
    struct TRun {
        const char* Name;
        void (*Run)(benchmark::State&);
        int Iterations;
    };
    const TRun Runs[] = {{"toml_read_1mb/statements", ReadLarge, 5},
                         {"toml_read_1mb/memchr_lines", ScanLarge, 20},
                         {"toml_read_100kb/memchr_lines", ScanSmall, 80},
                         {"toml_read_100kb/statements", ReadSmall, 20}};
    constexpr int Rounds = 15;
    for (int Round = 1; Round <= Rounds; ++Round)
        for (int I = 0; I < 4; ++I) {
            const TRun& R = Runs[Round % 2 ? I : 3 - I];
            benchmark::RegisterBenchmark((std::string(R.Name) + "/round:" + std::to_string(Round)).c_str(), R.Run)
                ->UseRealTime()
                ->Iterations(R.Iterations)
                ->Unit(benchmark::kMicrosecond);
        }
}

// A program database whose journal holds 200,000 tool calls.
struct TJournalDatabase {
    TJournalDatabase() {
        CreateProgramDatabase(Db, File.Path(), {QStringLiteral("force_write=0")});
        ExecuteScript(*Db.DB(),
                      QStringLiteral(
                          "execute block as declare i integer = 1; begin "
                          "while (i <= 200000) do begin insert into AIJOURNAL (EVENTTIME, IDUSER, EVENTTYPE, "
                          "TOOL, PARAMS, RESULTCODE, RETURNEDIDS, CREATEDIDS) values (current_timestamp, 3, "
                          "4, 'search_notes', '{\"query\":\"plan\"}', 'ok', '1001,1002,1003', null); "
                          "i = i + 1; end end"));
        for (const char* Index : {"PK_AIJOURNAL", "AIJOURNAL_IDX1", "AIJOURNAL_IDX2", "AIJOURNAL_IDX3"})
            ExecuteScript(*Db.DB(), QStringLiteral("set statistics index %1").arg(QLatin1String(Index)));
    }
    TBenchDatabase File{256 << 20};
    TDB Db;
};
TJournalDatabase* JournalInstance = nullptr;
TJournalDatabase& Journal() {
    if (!JournalInstance) JournalInstance = new TJournalDatabase;
    return *JournalInstance;
}
void DropJournal() {
    if (!JournalInstance) return;
    JournalInstance->Db.Close();
    delete JournalInstance;
    JournalInstance = nullptr;
}

void OpenJournalWindow(benchmark::State& State) {
    TDB* Db = &Journal().Db;
    TAIJournalForm::Database = [Db] { return Db; };
    TAIJournalForm::DatabaseReady = [] { return true; };
    for (auto _ : State) {
        auto F = std::make_unique<TAIJournalForm>();
        if (!F->Load() || F->FLines.size() != size_t(AIJournalPageSize)) {
            State.SkipWithError("the window did not load a page");
            break;
        }
        F->show();
        QApplication::processEvents();
        // The window stands open and drawn: hiding and destroying it are
        // closing it, not opening it, and stay out of the time.
        State.PauseTiming();
        F->hide();
        F.reset();
        State.ResumeTiming();
    }
    TAIJournalForm::Database = nullptr;
    TAIJournalForm::DatabaseReady = nullptr;
}
void ReadJournalPage(benchmark::State& State) {
    TDB* Db = &Journal().Db;
    for (auto _ : State) {
        const std::vector<TAIJournalEntry> Page = ReadAIJournalPage(Db, 0, AIJournalPageSize);
        if (Page.size() != size_t(AIJournalPageSize) || CountAIJournalLines(Db) != 200000) {
            State.SkipWithError("wrong page or count");
            break;
        }
        benchmark::DoNotOptimize(Page.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    WidgetsBenchMain(argc, argv, "bench_ai_host", [](int& Count, char** Args) {
        RegisterTomlRounds();
        RegisterPair(
            "journal_open_200000", "window", "page_and_count",
            [](const std::string& Name, bool Subject) {
                return benchmark::RegisterBenchmark(Name.c_str(), Subject ? OpenJournalWindow : ReadJournalPage)
                    ->UseRealTime()
                    ->Iterations(5)
                    ->Unit(benchmark::kMillisecond);
            },
            15);
        TRecordingReporter* Reporter = nullptr;
        RunBenchmarks(Count, Args, Reporter);
        DropJournal();
        TVerdict V;
        V.Ratio(*Reporter, "TOML statements of 1 MB/memchr line scan", "toml_read_1mb/statements",
                "toml_read_1mb/memchr_lines", 0, 5, "5");
        V.Scaling(*Reporter, "TOML statements 1 MB/100 KB against the scan", "toml_read_1mb/statements",
                  "toml_read_100kb/statements", "toml_read_1mb/memchr_lines", "toml_read_100kb/memchr_lines",
                  1.1);
        V.Ratio(*Reporter, "journal window opened on 200,000 entries/page read of 500 and line count",
                "journal_open_200000/window", "journal_open_200000/page_and_count", 0, 1.5, "1.5");
        return V.AllOk ? 0 : 1;
    });
}
