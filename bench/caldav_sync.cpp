// The CalDAV events pass over a calendar of 10,000 paired events (500 of
// them recurring), 50 changed on the server, with a valid sync token
// against a loopback server: the pass's time against loading the same
// local events and pairs and looking every pair up once. Each run also
// checks what the server saw: one sync-collection REPORT and one multiget
// of the 50 changed items, and no write.

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/items/ItemModelServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"
#include "sync/davsync/CalDAVSync.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/davsync/CalDAVSyncEvents.h"
#include "testing/WebDAVServer.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace vexabench;

namespace {

// Setup fills a loopback server with events and runs a first sync, which leaves the local events,
// their pairs and a sync token. Pass changes some events on the server and times one SyncEvents
// call from that token; Lists times plain loading and lookup of the same data. They share the
// fixture F, the test clock and BadRuns, so Setup has to come first. Each Pass also moves the
// fixture on, with a new round, new titles and a new token. Both set the iteration time
// themselves, which leaves preparation and checks out of the figures.
constexpr int Size = 10000;
constexpr int Recurring = 500;
constexpr int Changed = 50;
// Base of the test clock; Tick counts minutes from here.
const TDateTime T0 = TDateTime::Encode(2026, 3, 2, 9, 0, 0);

// Builds the calendar text of event i. The UID depends on i alone, so writing the same i with
// another title changes that event instead of adding one, and the events below Recurring keep
// their rule through every change.
QByteArray EventText(int i, const QString& Title) {
    // The day stays within 1 to 28 and the start hour within 6 to 17, so the date is valid and the
    // event ends on the same day. Event 30 falls on day 30 % 28 + 1 = 3 and starts at 6 + 30 % 12
    // = 12, giving 20260403T120000Z to 20260403T130000Z.
    const QString day = QStringLiteral("202604") + QString::number(1 + i % 28).rightJustified(2, u'0');
    const int hour = 6 + i % 12;
    const QString start = day + u'T' + QString::number(hour).rightJustified(2, u'0') + QStringLiteral("0000Z");
    const QString end = day + u'T' + QString::number(hour + 1).rightJustified(2, u'0') + QStringLiteral("0000Z");
    // As another client writes it: stamped with the time of the change.
    const QString stamp = iCal::DateTimeToICalUTC(TDateTime::Now());
    const QString id = QString::number(i);
    return (QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:e") + id +
            QStringLiteral("\r\nDTSTAMP:") + stamp + QStringLiteral("\r\nLAST-MODIFIED:") + stamp +
            QStringLiteral("\r\nDTSTART:") + start + QStringLiteral("\r\nDTEND:") + end +
            QStringLiteral("\r\nSUMMARY:") + Title + u' ' + id + QStringLiteral("\r\nDESCRIPTION:Text of event ") + id +
            QStringLiteral("\r\n") + (i < Recurring ? QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4\r\n") : QString()) +
            QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n"))
        .toUtf8();
}

struct TCalendarFixture {
    QTemporaryDir Folder;
    std::unique_ptr<vexatest::WebDAVServer> Server;
    std::unique_ptr<TDB> DB;
    // Id of the stored sync profile; the pairs are loaded by it and the pass gets it as idDevice.
    qint32 Profile = 0;
    QString Path;
    // Where the next Pass starts from. Setup takes it from the stored profile, and each Pass
    // replaces it with the one its client ends with.
    QString Token;
    // Number of passes so far; it selects which events change and goes into their new title.
    int Round = 0;
};
std::unique_ptr<TCalendarFixture> F;
// Raised by Setup, Pass and Lists when a check fails, and handed to the verdict at the end.
int BadRuns = 0;
int Minute = 0;

// Moves the test clock on by one minute. The value counts days, so a minute is 60 / 86400: the
// third call sets 09:03.
void Tick() {
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + (++Minute) * 60 / 86400.0));
}

QString URL() {
    return F->Server->Address() + F->Path + u'/';
}

std::unique_ptr<TCDCalendar> Client() {
    auto c = std::make_unique<TCDCalendar>();
    c->SetUserName(QStringLiteral("ann"));
    c->SetPassword(QStringLiteral("pw"));
    c->SetBaseURL(URL());
    return c;
}

void Setup() {
    F = std::make_unique<TCalendarFixture>();
    F->Server = std::make_unique<vexatest::WebDAVServer>(QStringLiteral("ann"), QStringLiteral("pw"));
    F->Server->EnableCalDAV();
    // The server takes its modification times from the program's clock, so Tick moves both sides
    // together.
    F->Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    F->Path = F->Server->CalendarHomePath() + QStringLiteral("/home");
    F->Server->AddCalendar(F->Path, QStringLiteral("Home"), QString(), {QStringLiteral("VEVENT")});
    for (int i = 0; i < Size; ++i)
        F->Server->PutCalendarObject(F->Path + QStringLiteral("/e%1.ics").arg(i), EventText(i, QStringLiteral("Event")));

    const QString path = F->Folder.filePath(QStringLiteral("events.vexa"));
    F->DB = vexabench::NewProgramDatabaseFile(path);
    TThreadParamList profiles(*F->DB);
    TThreadParam& p = *profiles.AddNew();
    p.SetSyncType(stCalDav);
    p.SetName(QStringLiteral("Calendar"));
    p.SetURL(URL());
    p.SetLogin(QStringLiteral("ann"));
    p.SetPassword(QStringLiteral("pw"));
    p.SetItemTypes(ItemTypeBit(itTask));
    p.Store(false);
    F->Profile = p.idThreadParam();
    // The first run brings every event in, pairs it and keeps the token.
    Tick();
    CalDAVSync::CalDAVSyncRun(*F->DB, URL(), p, [](std::vector<::TSyncItems>&) { return false; });
    // A second list reads the profile back from the database, so the token is the one the run
    // stored and not a value left in p.
    TThreadParamList again(*F->DB);
    again.Load(F->Profile);
    CalDAVSync::TTokenList tokens;
    tokens.Assign(CalDAVSync::ReadTokenText(again.Get(0)->Params().Values(QStringLiteral("TaskSyncToken"))));
    F->Token = tokens.Count() > 0 ? tokens.ValueFromIndex(0) : QString();
    TSyncInfoList pairs(*F->DB, stCalDav);
    pairs.Load(F->Profile, -1);
    // Without a pair for every event and a token, the later figures would measure something else.
    // The failure is counted and the program goes on, so the verdict reports it.
    if (pairs.Count() != Size || F->Token.isEmpty()) {
        std::fprintf(stderr, "setup: %lld pairs for %d events, token '%s'\n", static_cast<long long>(pairs.Count()),
                     Size, qPrintable(F->Token));
        ++BadRuns;
    }
}

int Count(const QByteArray& Method, const QByteArray& BodyPart = QByteArray()) {
    int n = 0;
    // Requests answered with 401 are left out, so one that is repeated with credentials counts
    // once. An empty BodyPart accepts any body.
    for (const auto& r : F->Server->RecordsOf(Method))
        if (r.Status != 401 && (BodyPart.isEmpty() || r.Body.contains(BodyPart))) ++n;
    return n;
}

// One events pass by token after 50 events changed on the server.
void Pass(benchmark::State& State) {
    for (auto _ : State) {
        // This tick gives the server's changes a later time than the previous sync; the one after
        // the loop puts the pass later than the changes.
        Tick();
        const QString title = QStringLiteral("Changed%1").arg(++F->Round);
        for (int k = 0; k < Changed; ++k) {
            // The step is 10000 / 50 = 200, so the 50 indices are distinct. Round 1 changes events
            // 1, 201, 401 and so on up to 9801, of which the first three are recurring; the next
            // round shifts each by one. This needs Size to be a multiple of Changed.
            const int i = (k * (Size / Changed) + F->Round) % Size;
            F->Server->PutCalendarObject(F->Path + QStringLiteral("/e%1.ics").arg(i), EventText(i, title));
        }
        Tick();
        // Drops the requests of Setup and earlier passes, so that Count sees just this one.
        F->Server->ClearRecords();
        auto client = Client();
        // Nothing is loaded into the two lists here, so whatever loading the pass needs falls
        // inside the timed call.
        TTaskList events(*F->DB);
        TSyncInfoList pairs(*F->DB, stCalDav);
        CalDAVSync::TConflictList conflicts;
        CalDAVSync::TEventPassArgs a;
        a.idDevice = F->Profile;
        a.Direction = sd2Way;
        a.DeleteItems = true;
        a.idDatabase = -1;
        a.CategoryFilter = -1;
        a.Token = F->Token;
        a.Stale = false;
        QElapsedTimer clock;
        clock.start();
        const bool done = CalDAVSync::SyncEvents(*F->DB, *client, events, pairs, conflicts, a);
        // Benchmark wants seconds. Everything below is checking and is not timed.
        State.SetIterationTime(clock.nsecsElapsed() / 1e9);

        int changed = 0;
        {
            // What the pass stored.
            TTaskList stored(*F->DB);
            // Read from the database into a fresh list, so the check covers what was stored and
            // not what the pass left in events.
            stored.LoadAccount(1, TDateTime(), TDateTime());
            // A series counts once (its occurrences carry its title).
            QSet<QString> titles;
            // The space after the title keeps rounds apart: "Changed1 " does not match "Changed12
            // 5". The event number in each title makes the set's size the number of changed
            // events.
            for (qsizetype i = 0; i < stored.Count(); ++i)
                if (stored.Get(i)->Title().startsWith(title + u' ')) titles.insert(stored.Get(i)->Title());
            changed = int(titles.size());
        }
        const int syncs = Count("REPORT", "sync-collection"), gets = Count("REPORT", "calendar-multiget");
        if (!done || changed != Changed || syncs != 1 || gets != 1 || Count("PUT") != 0 || !conflicts.empty()) {
            std::fprintf(stderr, "pass: done %d changed %d sync %d multiget %d puts %d conflicts %d\n", int(done),
                         changed, syncs, gets, Count("PUT"), int(conflicts.size()));
            ++BadRuns;
        }
        CalDAVSync::TTokenList tokens;
        CalDAVSync::RecordSyncToken(*client, tokens);
        // Without the new token the next pass would be sent this round's changes again along with
        // its own. If the client gives none, the old token stays.
        if (tokens.Count() > 0) F->Token = tokens.ValueFromIndex(0);
    }
}

// The local events and pairs loaded as the pass loads them, every pair looked up once.
void Lists(benchmark::State& State) {
    for (auto _ : State) {
        QElapsedTimer clock;
        clock.start();
        TTaskList events(*F->DB);
        events.LoadAccount(1, TDateTime(), TDateTime());
        events.LoadRepeating(true);
        TSyncInfoList pairs(*F->DB, stCalDav);
        pairs.Load(F->Profile, -1);
        int found = 0;
        for (qsizetype i = 0; i < pairs.Count(); ++i)
            if (events.FindItem(pairs.Get(i)->idLocalRecord())) ++found;
        State.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // Recurring events must be found as well, so anything below Size counts as a bad run.
        if (found != Size) {
            std::fprintf(stderr, "lists: %d pairs found\n", found);
            ++BadRuns;
        }
    }
}

void Register() {
    RegisterPair("caldav_10000", "pass", "lists", [](const std::string& name, bool subject) {
        // subject is captured by value because the benchmark runs later, when this outer lambda
        // has long returned.
        return benchmark::RegisterBenchmark(name.c_str(), [subject](benchmark::State& s) {
                   subject ? Pass(s) : Lists(s);
               })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }, 5);
}

} // namespace

int main(int argc, char** argv) {
    // Set before anything else runs, so that local times do not depend on the machine's zone.
    setenv("TZ", "UTC", 1);
    BenchMain(argc, argv, "bench_caldav_sync", [](int& count, char** args) {
        // Declared in the lambda so that the folder outlives Setup and all runs. The secret store
        // is pointed at it before Setup sets a password in the profile.
        QTemporaryDir secrets;
        TSecretStore::ResetForTests(secrets.filePath(QStringLiteral("secrets")));
        Settings::Sync::FullLogs = false;
        InstallItemModelServices();
        Setup();
        Register();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "10,000 paired events, 50 changed on the server: the events pass / loading its events and pairs",
                "caldav_10000/pass", "caldav_10000/lists", 0, 2.0, "2");
        v.WrongRuns(BadRuns);
        return v.AllOk ? 0 : 1;
    });
}
