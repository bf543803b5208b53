// The Google event pass, which loads every event of the account's calendars
// and its pair rows on each run. Checked, on embedded databases paired with
// the loopback Calendar API by a first run (5,000, then 20,000 events): an
// unchanged second run against loading the same events and pair rows from
// the database alone, at most 3; per-event cost at 20,000 within 1.3 of
// that at 5,000.
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ItemModelServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "sync/google/GoogleEventSync.h"
#include "testing/GoogleDriveServer.h"
#include "testing/ZoneScope.h"

#include <QDateTime>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 GEBenchCache = 256 * 1024 * 1024;
// RunPass writes the pairs under this number through the profile and BenchUnchanged loads them by
// it, so both must use the same constant or the count check finds no rows.
constexpr qint32 GEBenchDevice = 77;
const TDateTime GEFirstDay = TDateTime::EncodeDate(2024, 1, 1);

// What one event count needs, kept for the whole program so that later benchmarks reuse the paired
// database. Members are destroyed in reverse order, so DB goes before File, whose path it was
// created on.
struct TGEBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<vexatest::GoogleDriveServer> Server;
    QString Calendar;
    // Sync tokens of the last completed pass as "id=token" entries joined by commas; empty before
    // the first pass. With the database and the server, this is all that one pass hands to the
    // next.
    QString Tokens;
    int Events = 0;
    int Bad = 0;
};

std::map<int, std::unique_ptr<TGEBenchSet>> GEBenchSets;

// Appends Z without converting, so the text names the right moment only while the zone is UTC,
// which main sets before any set is built.
QString GEStamp(TDateTime T) {
    return T.ToQDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("Z");
}

// One run of the event pass in category mode, with the pairs stored.
bool RunPass(TGEBenchSet& S) {
    TGCalendars client;
    client.SetEndpoints(S.Server->URL(), S.Server->URL());
    client.ClientID = QStringLiteral("drive-client");
    client.ClientSecret = QStringLiteral("drive-secret");
    client.SetRefreshToken(QStringLiteral("1//refresh-0"));
    TThreadParamList params(S.DB);
    TThreadParam& profile = *params.AddNew();
    profile.SetidThreadParam(GEBenchDevice);
    profile.SetDirection(sd2Way);
    TTaskList events(S.DB);
    TSyncInfoList pairs(S.DB, stGoogle);
    TCategoryList categories(S.DB);
    categories.Load(CategoryTypeBit(ctCategory));
    std::vector<GoogleSync::TSyncItems> conflicts;
    QStringList selected;
    client.LoadCalendars(QString(), marNoRestrictions);
    // A false result returns before the pairs are stored and before the token list below is
    // rebuilt.
    if (!GoogleSync::SyncGoogleEvents(S.DB, profile, 1, client, events, pairs, nullptr, conflicts, categories, S.Tokens,
                                      selected))
        return false;
    // Without this the pairs would exist only in this list, and the next pass and the count check,
    // which both start from new lists, would not find them.
    pairs.Store(false, false);
    // Calendars without a token are left out. Two calendars a and b with tokens x and y give
    // "a=x,b=y".
    QStringList kept;
    for (int i = 0; i < client.CalendarCount(); ++i)
        if (!client.GetCalendar(i)->NextSyncToken().isEmpty())
            kept << client.GetCalendar(i)->ID() + u'=' + client.GetCalendar(i)->NextSyncToken();
    S.Tokens = kept.join(u',');
    // A conflict makes the run count as wrong, though its pairs and tokens are already kept.
    return conflicts.empty();
}

// Builds the set on the first call for a count and returns the same one afterwards. BenchUnchanged
// calls it before its loop, so neither the filling nor the first pass is timed.
TGEBenchSet& GEBenchSet(int Count) {
    auto& s = GEBenchSets[Count];
    if (s) return *s;
    s = std::make_unique<TGEBenchSet>();
    s->File = std::make_unique<vexabench::TBenchDatabase>(GEBenchCache);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    s->Events = Count;
    s->Server = std::make_unique<vexatest::GoogleDriveServer>();
    s->Server->SetPageSize(2500);
    s->Calendar = s->Server->AddCalendar(QStringLiteral("Work"), QStringLiteral("owner"), true);

    // The same events on both sides: the first run pairs them by time and title.
    TTaskList local(s->DB);
    local.SetDefaultidAccount(1);
    TWriteTransaction tr(s->DB);
    for (int i = 0; i < Count; ++i) {
        // Gives each event its own start, in days: i = 0 starts on 2 January 2024 at 08:00, i =
        // 359 on 26 December at 08:00, and i = 360 is back on 2 January at 08:01. The last of
        // 20,000 has i / 360 = 55 and starts at 08:55.
        const TDateTime start(GEFirstDay.Value() + 1 + (i % 360) + (i / 360) * (1.0 / 1440.0) + 8.0 / 24);
        const TDateTime end(start.Value() + 1.0 / 24);
        const QString title = QStringLiteral("Meeting %1").arg(i);
        s->Server->AddEvent(s->Calendar, QJsonObject{{"summary", title},
                                                     {"start", QJsonObject{{"dateTime", GEStamp(start)}}},
                                                     {"end", QJsonObject{{"dateTime", GEStamp(end)}}},
                                                     {"updated", "2023-12-01T00:00:00.000Z"}});
        TTask* t = local.AddNew();
        t->SetTitle(title);
        t->SetStartTime(start);
        t->SetEndTime(end);
    }
    local.Store(true, false);
    // The tasks are committed before the first pass, which works on the same database.
    tr.Commit();
    if (!RunPass(*s)) ++s->Bad;
    return *s;
}

void BenchUnchanged(benchmark::State& state, int Count, bool Subject) {
    TGEBenchSet& s = GEBenchSet(Count);
    for (auto _ : state) {
        // Marks where this iteration's requests begin, so the writes of the first pass are not
        // held against it.
        const size_t requests = s.Server->Requests().size();
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        bool ok = true;
        if (Subject) {
            ok = RunPass(s);
            seen = Count;
        } else {
            TTaskList events(s.DB);
            events.LoadAccount(1, TDateTime(), TDateTime());
            TSyncInfoList pairs(s.DB, stGoogle);
            pairs.Load(GEBenchDevice, GoogleSync::EventsKindKey);
            seen = events.Count() + pairs.Count();
        }
        // The clock is read before the checks below, which therefore stay out of the reported
        // time.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
        // An unchanged run only lists, and reads no event by itself.
        bool wrote = s.Server->WroteSince(requests);
        const auto all = s.Server->Requests();
        // A path ending in "/events" is a listing and is allowed; one such as ".../events/abc"
        // reads a single event and fails the iteration through the same flag as a write.
        for (size_t i = requests; i < all.size(); ++i)
            if (all[i].Method == "GET" && !all[i].Path().endsWith("/events") && all[i].Path().contains("/events/"))
                wrote = true;
        // Loaded anew from the database, so the check sees the stored rows: exactly one pair per
        // event, neither lost nor duplicated.
        TSyncInfoList pairs(s.DB, stGoogle);
        pairs.Load(GEBenchDevice, GoogleSync::EventsKindKey);
        if (!ok || wrote || pairs.Count() != Count) {
            ++s.Bad;
            state.SkipWithError("the run changed the account or read event by event");
            // SkipWithError does not leave a range-for loop by itself.
            break;
        }
    }
}

void RegisterBenchmarks() {
    // The sizes and the baseline name come back in the result names that CheckRatios looks up, so
    // change both places together.
    vexabench::RegisterUnchangedSyncPairs({5000, 20000}, "load_events_and_pairs", BenchUnchanged);
}

void CheckRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "20,000 events, unchanged event pass / loading the events and pairs", "unchanged_20000/sync",
            "unchanged_20000/load_events_and_pairs", 0, 3.0, "3");
    // Compares cost per event: if 5,000 events take 100 ms, or 0.02 ms each, 20,000 may take up to
    // 0.026 ms each, or 520 ms.
    v.Flat("unchanged event pass per event, 5,000 to 20,000 events", vexabench::MedianOf(rep, "unchanged_5000/sync"),
           5000, vexabench::MedianOf(rep, "unchanged_20000/sync"), 20000, 1.3);
    // Also brings in failed first passes, which no timed iteration reports.
    int bad = 0;
    for (auto& [n, s] : GEBenchSets)
        bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_google_events", [](int& count, char** args) {
        vexatest::TZoneScope zone("UTC");
        InstallItemModelServices();
        RegisterBenchmarks();
        TRecordingReporter* reporter = nullptr;
        // Sets the reporter, which is dereferenced just below; the sets are built during this
        // call, so the zone and the services must be in place before it.
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
