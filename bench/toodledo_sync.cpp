// The Toodledo sync, which walks the account's whole remote and local lists
// on every run. Checked, on embedded databases paired with a loopback
// Toodledo service by a first run (1,000 to-dos and 200 notes, then 10,000
// and 2,000): an unchanged second run against loading the same remote lists
// through the client and the local items and pair rows from the database
// alone, at most 2; ten times the items at most eleven times the time.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/Note.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsOther.h"
#include "sync/toodledo/Toodledo.h"
#include "sync/toodledo/ToodledoSync.h"
#include "testing/ToodledoServer.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Pairs a database with a local Toodledo server through one real sync and then times further syncs
// that find nothing to change. The baseline fetches the same remote lists with the client and
// loads the local items and pair rows, without comparing them. Each size has its own database,
// server and profile in TldBenchSets, but the service address is a global setting, so it is
// pointed at the right server before every benchmark. After each run the server's request log and
// item counts show whether the account was left alone.
constexpr qint64 TldBenchCache = 256 * 1024 * 1024;

// Profiles is built on DB and Profile is the entry its AddNew returned, so Profile is valid only
// as long as Profiles lives.
struct TTldBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<vexatest::ToodledoServer> Server;
    std::unique_ptr<TThreadParamList> Profiles;
    TThreadParam* Profile = nullptr;
    int ToDos = 0;
    int Notes = 0;
    int Bad = 0;
};
std::map<int, std::unique_ptr<TTldBenchSet>> TldBenchSets;
QTemporaryDir* TldSecrets = nullptr;

// The settings are shared by all sets. Without this call a benchmark would talk to the server of
// whichever set was used last. The secret must equal the one given to SetClient.
void TldUseServer(TTldBenchSet& S) {
    Settings::CloudApps::ToodledoURL = S.Server->URL();
    Settings::CloudApps::ToodledoAppSecret = QStringLiteral("tld-secret");
}

// An existing set is returned at once without touching the settings, which is why callers still
// have to call TldUseServer.
TTldBenchSet& TldBenchSet(int Count) {
    auto& s = TldBenchSets[Count];
    if (s) return *s;
    // The secret store is redirected to a temporary folder once, before the first profile exists;
    // doing it again for the second set would pull the store away from the first.
    if (!TldSecrets) {
        TldSecrets = new QTemporaryDir;
        TSecretStore::ResetForTests(TldSecrets->path());
    }
    s = std::make_unique<TTldBenchSet>();
    s->File = std::make_unique<vexabench::TBenchDatabase>(TldBenchCache);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    s->ToDos = Count;
    // 1,000 tasks bring 200 notes and 10,000 bring 2,000, which the item totals in
    // CheckToodledoSyncRatios repeat as 1,200 and 12,000.
    s->Notes = Count / 5;
    s->Server = std::make_unique<vexatest::ToodledoServer>();
    s->Server->SetClient(QStringLiteral("vexaplanner2"), QStringLiteral("tld-secret"));
    const QString home = s->Server->AddFolder(QStringLiteral("Home"));
    const QString ideas = s->Server->AddFolder(QStringLiteral("Ideas"));
    for (int i = 0; i < s->ToDos; ++i)
        s->Server->AddTask({{QStringLiteral("title"), QStringLiteral("Task %1").arg(i)},
                            {QStringLiteral("folder"), home},
                            {QStringLiteral("note"), QStringLiteral("Some words about task %1").arg(i)},
                            {QStringLiteral("priority"), QString::number(i % 4)}});
    for (int i = 0; i < s->Notes; ++i)
        s->Server->AddNote({{QStringLiteral("title"), QStringLiteral("Note %1").arg(i)},
                            {QStringLiteral("folder"), ideas},
                            {QStringLiteral("text"), QStringLiteral("The text of note %1").arg(i)}});
    s->Profiles = std::make_unique<TThreadParamList>(s->DB);
    s->Profile = s->Profiles->AddNew();
    s->Profile->SetSyncType(stToodledo);
    s->Profile->SetName(QStringLiteral("Toodledo"));
    s->Profile->SetItemTypes(ItemTypeBit(itToDo) | ItemTypeBit(itNote));
    s->Profile->SetDirection(sd2Way);
    s->Profile->SetDeleteItems(true);
    s->Profile->Params().SetValue(QStringLiteral("RefreshToken"), s->Server->CurrentRefreshToken());
    s->Profile->Store(false);
    TldUseServer(*s);
    // This untimed run creates the local items and pair rows. Without it the first timed run would
    // be a full import.
    ToodledoSyncRun(s->DB, *s->Profile, nullptr, {});
    return *s;
}

void BenchUnchanged(benchmark::State& state, int Count, bool Subject) {
    TTldBenchSet& s = TldBenchSet(Count);
    TldUseServer(s);
    for (auto _ : state) {
        // Marks where this run's requests begin in the server's log, which keeps growing over all
        // runs.
        const int requests = s.Server->Http().RequestCount();
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        if (Subject) {
            ToodledoSyncRun(s.DB, *s.Profile, nullptr, {});
            seen = Count;
        } else {
            TToodledo client;
            TldSetupClient(client);
            client.AccessToken = s.Profile->Params().Values(QStringLiteral("AccessToken"));
            client.SetRefreshToken(s.Profile->Params().Values(QStringLiteral("RefreshToken")));
            client.Connect();
            client.LoadFolders();
            client.LoadTasks();
            client.LoadNotes();
            // Both tokens go back into the profile in case connecting replaced them, so the next
            // run of either side continues with the current ones.
            s.Profile->Params().SetValue(QStringLiteral("AccessToken"), client.AccessToken);
            s.Profile->Params().SetValue(QStringLiteral("RefreshToken"), client.RefreshToken());
            TToDoList todos(s.DB);
            todos.LoadAccount(1);
            TNoteList notes(s.DB);
            notes.LoadAccount(1);
            notes.LoadTabs(false, 0);
            seen = client.TasksCount() + client.NotesCount() + todos.Count() + notes.Count();
            // The pair rows are loaded separately for the four db values -4 to -1, each into a
            // list of its own.
            for (qint32 db = -4; db <= -1; ++db) {
                TSyncInfoList rows(s.DB, stToodledo);
                rows.Load(s.Profile->idThreadParam(), db);
                seen += rows.Count();
            }
        }
        // The time is taken here, so walking the request log and copying the server's items below
        // is not measured.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
        // An unchanged run only reads: anything else is a wrong result.
        bool wrote = false;
        const auto all = s.Server->Requests();
        for (size_t i = size_t(requests); i < all.size(); ++i)
            if (!all[i].Path().endsWith("/get.php") && !all[i].Path().endsWith("/token.php")) wrote = true;
        // Besides writes, this catches lost or added items, and a run that sent no request at all,
        // which would otherwise look very fast.
        if (wrote || int(s.Server->Tasks().size()) != s.ToDos || int(s.Server->Notes().size()) != s.Notes ||
            s.Server->Http().RequestCount() == requests) {
            ++s.Bad;
            state.SkipWithError("the run changed the account");
            break;
        }
    }
}

void RegisterToodledoSyncBenchmarks() {
    vexabench::RegisterUnchangedSyncPairs({1000, 10000}, "load_lists_and_rows", BenchUnchanged);
}

void CheckToodledoSyncRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "10,000 to-dos and 2,000 notes, unchanged Toodledo sync / loading the lists and rows",
            "unchanged_10000/sync", "unchanged_10000/load_lists_and_rows", 0, 2.0, "2");
    // Compares time per item: 60 ms for 1,200 items is 0.05 ms each, so 12,000 items may take 660
    // ms, or 0.055 ms each, before the 1.1 limit is passed.
    v.Flat("unchanged Toodledo sync per item, 1,200 to 12,000 items",
           vexabench::MedianOf(rep, "unchanged_1000/sync"), 1200, vexabench::MedianOf(rep, "unchanged_10000/sync"),
           12000, 1.1);
    // Adds up the bad runs of both sides, since the account check applies to the baseline too.
    int bad = 0;
    for (auto& [n, s] : TldBenchSets) bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_toodledo_sync", [](int& count, char** args) {
        RegisterToodledoSyncBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckToodledoSyncRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
