// The Android run's to-do passes on an embedded program database: 2,000
// and 20,000 to-dos in four levels, paired with the phone's tasks in
// memory, a tenth of them changed on each side (both passes with the
// phone's level sort, the to-do copies, the to-do store), against loading
// the to-dos and the rows and walking them once: at most 4; ten times the
// to-dos at most 1.1 times the loads' own growth. The batches to the phone
// are not part of it. The growth is taken from each size's passes against
// its loads round by round (the two runs of a round follow each other at
// once and share that moment's load): the work of both sides grows ten
// times exactly (393 M to 3,958 M instructions for the passes, 234 M to
// 2,366 M for the loads), while the medians of single runs of each side on
// a loaded machine scatter by more than the limit.

#include "bench/BenchAndroidRun.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidTasks.h"
#include "sync/android/AndroidTwoPass.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::RunAndroidKindPasses;
using vexabench::TAndroidPassesResult;
using vexabench::TVerdict;

constexpr qint64 ToDoBenchCache = 256 * 1024 * 1024;
constexpr int ClientID = 0;
constexpr int Levels = 4;

using TToDoBenchSet = vexabench::TAndroidBenchRun;
std::map<int, std::unique_ptr<TToDoBenchSet>> ToDoBenchSets;

QString Title(int I) { return QStringLiteral("To-do %1").arg(I); }
// Chains of four: the first of each is at the top, each other one under the one before.
int ParentOf(int I) { return I % Levels == 0 ? -1 : I - 1; }

// The phone's tasks as the run finds them: every tenth changed.
void ResetPhone(TToDoBenchSet& S) {
    TAndroidServerExt& server = *S.Run->FAndroidServer;
    server.List(akTask).Clear();
    for (int i = 0; i < S.Count; ++i) {
        TAnSTask* t = TAnSTask::Create(&server);
        t->SetID(i + 1);
        t->SetParentID(ParentOf(i) < 0 ? 0 : ParentOf(i) + 1);
        const bool changed = i % 10 == 0;
        t->SetTitle(changed ? Title(i) + QStringLiteral(" (changed on the phone)") : Title(i));
        t->SetPriority(qint8(i % 3));
        t->SetLastChanged(changed ? TDateTime::Encode(2025, 6, 1) : TDateTime::Encode(2024, 6, 1));
    }
}

// The rows as last synchronised, and every tenth to-do (from the sixth on) changed since.
void ResetDatabase(TToDoBenchSet& S) {
    TDB& db = S.DB;
    TWriteTransaction tr(db);
    TSQL& rows = *db.PrepareWriteSQL(1, QStringLiteral("update SyncInfo set LastChanged=:P0 where SyncType=21"));
    rows.Params()[0].SetAsDateTime(TDateTime::Encode(2025, 1, 1, 0, 0, 0));
    rows.ExecQuery();
    TSQL& all = *db.PrepareWriteSQL(1, QStringLiteral("update ToDos set LastChanged=:P0"));
    all.Params()[0].SetAsDateTime(TDateTime::Encode(2024, 1, 1, 0, 0, 0));
    all.ExecQuery();
    TSQL& changed = *db.PrepareWriteSQL(1, QStringLiteral("update ToDos set LastChanged=:P0 where idToDo=:P1"));
    for (size_t i = 5; i < S.Local.size(); i += 10) {
        changed.Params()[0].SetAsDateTime(TDateTime::Encode(2025, 6, 1, 0, 0, 0));
        changed.Params()[1].SetAsInt64(S.Local[i]);
        changed.ExecQuery();
    }
    tr.Commit();
}

TToDoBenchSet& ToDoBenchSet(int Count) {
    auto& s = ToDoBenchSets[Count];
    if (s) return *s;
    s = std::make_unique<TToDoBenchSet>();
    vexabench::OpenAndroidBenchRun(*s, Count, ToDoBenchCache);
    TToDoList todos(s->DB);
    todos.SetDefaultidAccount(1);
    TSyncInfoList rows(s->DB, stAndroid);
    rows.Load(ClientID, AnSKey::ToDos);
    for (int i = 0; i < Count; ++i) {
        TToDo* t = todos.AddNew();
        t->SetTitle(Title(i));
        t->SetPriority(i % 3 == 1 ? 2 : i % 3 == 2 ? 3 : 0);
        if (ParentOf(i) >= 0) t->SetidParent(s->Local[size_t(ParentOf(i))]);
        s->Local.push_back(t->idItem());
        rows.Add(i + 1, t->idItem(), 0, QString(), QString());
    }
    todos.Store(false);
    rows.Store(true, false);
    return *s;
}

// The baseline: the to-dos and their rows read, and each to-do and its pairing looked at once.
qint64 LoadAndWalkToDos(TDB& DB) {
    TToDoList todos(DB);
    todos.SetDefaultidAccount(1);
    todos.LoadAccount(1);
    TSyncInfoList rows(DB, stAndroid);
    rows.Load(ClientID, AnSKey::ToDos);
    qint64 seen = 0;
    for (qsizetype i = 0; i < todos.Count(); ++i) {
        TToDo* t = todos.Get(i);
        qint64 phone = 0;
        if (rows.FindID(t->idItem(), phone, true)) ++seen;
        seen += t->Title().size() + t->idParent() % 2 + t->Priority();
    }
    return seen;
}

void BenchToDos(benchmark::State& state, int Count, bool Subject) {
    TToDoBenchSet& s = ToDoBenchSet(Count);
    for (auto _ : state) {
        if (Subject) {
            ResetPhone(s);
            ResetDatabase(s);
        }
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        if (Subject) {
            TAndroidSync& run = *s.Run;
            const TAndroidPassesResult r = RunAndroidKindPasses(
                run, s.DB, itToDo, [&run] { return qint64(run.FToDos->Count()); }, [&run] { run.FToDos.reset(); });
            seen = r.Seen;
            if (!r.As(Count)) {
                ++s.Bad;
                state.SkipWithError(r.Why().c_str());
                break;
            }
        } else {
            seen = LoadAndWalkToDos(s.DB);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
    }
}

void CheckToDoRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "20,000 to-dos in four levels, 2,000 changed on each side / loading and walking them",
            "unchanged_20000/sync", "unchanged_20000/load_todos_and_rows", 0, 4.0, "4");
    vexabench::PairedScaling(v, rep, "to-do passes, 2,000 to 20,000 to-dos", "unchanged_20000/sync",
                             "unchanged_20000/load_todos_and_rows", "unchanged_2000/sync",
                             "unchanged_2000/load_todos_and_rows", 1.1);
    int bad = 0;
    for (auto& [n, s] : ToDoBenchSets) bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_android_todos", [](int& count, char** args) {
        vexabench::RegisterUnchangedSyncPairs({2000, 20000}, "load_todos_and_rows", BenchToDos);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckToDoRatios(v, *reporter);
        ToDoBenchSets.clear();
        return v.AllOk ? 0 : 1;
    });
}
