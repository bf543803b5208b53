// The Microsoft 365 event step, which reads every event of the window and
// its pair rows on each run. Checked, on embedded databases paired with the
// loopback Graph service by a first run (5,000, then 20,000 events): an
// unchanged second run (a delta query with no changes) against loading the
// same events and pair rows from the database alone, at most 3; per-event
// cost at 20,000 within 1.3 of that at 5,000.
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/ItemModelServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/settings/SettingsWeb.h"
#include "mail/transfer/graph/OCItems.h"
#include "sync/microsoft/MS365Steps.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/ZoneScope.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Cache size handed to every TBenchDatabase built here, 268,435,456 bytes, so both event counts
// are measured under the same setting.
constexpr qint64 MSBenchCache = 256 * 1024 * 1024;
constexpr qint32 MSBenchDevice = 77;
// The window holds every generated event: the days used run from 2 January to 26 December 2024, so
// none falls on or outside its bounds.
const TDateTime MSWindowStart = TDateTime::EncodeDate(2024, 1, 1);
const TDateTime MSWindowEnd = TDateTime::EncodeDate(2025, 1, 1);

// One paired account: a database and the loopback service holding the same events. Tokens is
// filled by the first run and handed to each later one, which is what lets those runs ask for
// changes only. Members are destroyed from the bottom up, so the client goes before its server and
// DB before the File it was created on.
struct TMSBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<vexatest::MicrosoftGraphServer> Server;
    std::unique_ptr<TOutlookCom> Client;
    MS365Sync::TDeltaTokens Tokens;
    int Events = 0;
    int Bad = 0;
};

// Sets by event count, built on first use and kept until the program ends. The step and its
// baseline at one count therefore share a database, and CheckRatios can still read Bad after the
// runs.
std::map<int, std::unique_ptr<TMSBenchSet>> MSBenchSets;

QString EventsPath() {
    return QStringLiteral("/v1.0/me/calendars/cal1/calendarview");
}

// The service addresses are global settings while each set has its own server. Call this before a
// set's client sends anything, or its requests go to the server of the set used last.
void UseServer(TMSBenchSet& S) {
    Settings::CloudApps::MicrosoftAuthURL.Set(S.Server->URL());
    Settings::CloudApps::MicrosoftGraphURL.Set(S.Server->URL());
}

// One run of the step; false when it failed.
void RunStep(TMSBenchSet& S) {
    // The lists start empty on each run, so the cost of filling them from the database belongs to
    // the measured step. Only the client and the tokens carry over from run to run.
    TTaskList events(S.DB);
    TSyncInfoList rows(S.DB, stOutlookCom);
    TCategoryList categories(S.DB);
    categories.Load(CategoryTypeBit(ctCategory));
    std::vector<MS365Sync::TSyncItems> conflicts;
    S.Client->LoadCalendars();
    MS365Sync::SyncTasks(S.DB, MSBenchDevice, 1, sd2Way, *S.Client, events, rows, nullptr, categories, true,
                         conflicts, S.Tokens, MSWindowStart, MSWindowEnd);
    // BenchUnchanged loads the pair rows afresh after each run and expects one per event, so they
    // have to be in the database by the time this function returns.
    rows.Store(false, false);
}

// Returns the set for Count, building it on the first call: database, server, calendar, events on
// both sides, then the client and one unmeasured run. The reference into the map stays valid when
// the other count is added later, since std::map doesn't move its entries.
TMSBenchSet& MSBenchSet(int Count) {
    auto& s = MSBenchSets[Count];
    if (s) return *s;
    s = std::make_unique<TMSBenchSet>();
    s->File = std::make_unique<vexabench::TBenchDatabase>(MSBenchCache);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    s->Events = Count;
    s->Server = std::make_unique<vexatest::MicrosoftGraphServer>();
    s->Server->SetClientID(QStringLiteral("vexa-ms-client"));
    // At 1,000 events a page, a full read of 20,000 events takes 20 pages, far over the five
    // requests allowed to an unchanged step.
    s->Server->SetPageSize(1000);
    UseServer(*s);
    s->Server->SetCollection(QStringLiteral("/v1.0/me/calendars"),
                             {QJsonObject{{"id", "cal1"}, {"name", "Work"}, {"isDefaultCalendar", true}}});

    TCalendarList calendars(s->DB);
    calendars.LoadAccount(1);
    // Adds a calendar only if account 1 has none. The local events all go into the first one,
    // under the same name as the service's cal1.
    if (calendars.Count() == 0) {
        calendars.AddNew()->SetName(QStringLiteral("Work"));
        calendars.Store(false);
    }
    const qint32 idCalendar = qint32(calendars.Get(0)->idItem());

    // The same events on both sides: the first run pairs them by time and subject.
    std::vector<QJsonObject> remote;
    remote.reserve(size_t(Count));
    TTaskList local(s->DB);
    TWriteTransaction tr(s->DB);
    for (int i = 0; i < Count; ++i) {
        // One event a day for 360 days from 08:00, each further round a minute later, so no two
        // share a start. For i = 725 the day offset is 1 + 5 and the minute 2: 7 January, 08:02 to
        // 09:02. The last round at 20,000 events starts at 08:55.
        const TDateTime start(MSWindowStart.Value() + 1 + (i % 360) + (i / 360) * (1.0 / 1440.0) + 8.0 / 24);
        const TDateTime end(start.Value() + 1.0 / 24);
        const QString subject = QStringLiteral("Meeting %1").arg(i);
        remote.push_back(QJsonObject{
            {"id", QStringLiteral("ev%1").arg(i)},
            {"subject", subject},
            {"type", "singleInstance"},
            {"start", QJsonObject{{"dateTime", OCFormatDateTime(start, true)}, {"timeZone", "UTC"}}},
            {"end", QJsonObject{{"dateTime", OCFormatDateTime(end, true)}, {"timeZone", "UTC"}}},
            {"lastModifiedDateTime", QStringLiteral("2023-12-01T00:00:00Z")}});
        TTask* t = local.AddNew();
        t->SetTitle(subject);
        t->SetStartTime(start);
        t->SetEndTime(end);
        t->SetidCalendar(idCalendar);
    }
    local.Store(true, false);
    // Committed before the first run, which has to find these events as stored data.
    tr.Commit();
    s->Server->SetCollection(EventsPath(), remote);

    s->Client = std::make_unique<TOutlookCom>();
    s->Client->ApplicationID = QStringLiteral("vexa-ms-client");
    s->Client->CustomScopes = QStringLiteral("Calendars.ReadWrite offline_access");
    s->Client->SetRefreshToken(s->Server->CurrentRefreshToken());
    // The first run does the pairing and leaves its delta tokens in the set. It happens here,
    // outside any timing, so the benchmark sees unchanged runs only.
    RunStep(*s);
    return *s;
}

// Times either the step (Subject) or the plain loading of the same events and pair rows, then
// checks the state left behind. The clock is read by hand, so building the set and checking the
// result stay out of the figures.
void BenchUnchanged(benchmark::State& state, int Count, bool Subject) {
    TMSBenchSet& s = MSBenchSet(Count);
    UseServer(s);
    for (auto _ : state) {
        // The server's request log keeps growing, so its length now is the index of this run's
        // first request.
        const size_t requests = s.Server->Requests().size();
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        if (Subject) {
            RunStep(s);
            seen = Count;
        } else {
            TTaskList events(s.DB);
            events.LoadAccount(1, MSWindowStart, MSWindowEnd);
            TSyncInfoList rows(s.DB, stOutlookCom);
            rows.Load(MSBenchDevice, MS365Sync::dbEvents);
            seen = events.Count() + rows.Count();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
        // An unchanged run only reads, and reads no event by itself.
        bool wrote = false;
        const auto all = s.Server->Requests();
        // A path that goes on after /me/events/ addresses a single event; the calendar view has
        // another path and passes. Any method other than GET counts as a write.
        for (size_t i = requests; i < all.size(); ++i)
            if (all[i].Method != "GET" || all[i].Path().startsWith("/v1.0/me/events/")) wrote = true;
        TSyncInfoList rows(s.DB, stOutlookCom);
        rows.Load(MSBenchDevice, MS365Sync::dbEvents);
        // The row count shows lost or doubled pairs, the collection size events added or removed
        // on the service. The request limit holds for the step alone.
        if (wrote || rows.Count() != Count || int(s.Server->CollectionItems(EventsPath()).size()) != Count ||
            (Subject && all.size() - requests > 5)) {
            // Skipping marks just this benchmark as failed; the counter carries the failure into
            // the verdict.
            ++s.Bad;
            state.SkipWithError("the run changed the account or read event by event");
            break;
        }
    }
}

void RegisterBenchmarks() {
    vexabench::RegisterUnchangedSyncPairs({5000, 20000}, "load_events_and_rows", BenchUnchanged);
}

void CheckRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "20,000 events, unchanged event step / loading the events and rows", "unchanged_20000/sync",
            "unchanged_20000/load_events_and_rows", 0, 3.0, "3");
    // Compares cost per event, not total time: 10 ms at 5,000 events is 2 µs each, so 20,000
    // events may take up to 52 ms, 2.6 µs each.
    v.Flat("unchanged event step per event, 5,000 to 20,000 events",
           vexabench::MedianOf(rep, "unchanged_5000/sync"), 5000,
           vexabench::MedianOf(rep, "unchanged_20000/sync"), 20000, 1.3);
    int bad = 0;
    // Covers only the sets that were built, so counts that never ran add nothing.
    for (auto& [n, s] : MSBenchSets)
        bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_ms365_events", [](int& count, char** args) {
        // The generated times carry no zone of their own and are sent to the service marked UTC.
        // Local zone and GraphTimeZone are both UTC so that the two sides agree on each start;
        // otherwise the first run could not pair them by time.
        vexatest::TZoneScope zone("UTC");
        GraphTimeZone = QStringLiteral("UTC");
        InstallItemModelServices();
        RegisterBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
