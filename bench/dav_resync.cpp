// The unchanged re-sync of a CalDAV calendar and a CardDAV address book
// against the real DAV server of the peer tests (Radicale), each against the
// bare requests a client needs to learn that nothing changed: the calendar's
// sync-collection REPORT with the kept token, the book's ETag listing. Each
// run also checks from Radicale's log that the re-sync wrote nothing.
// Uses the running peers (VEXA_TEST_* in the environment) or starts its own
// with scripts/test-peers.

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/items/ItemModelServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "sync/dav/CDAddressbook.h"
#include "sync/dav/CDCalendar.h"
#include "sync/davsync/CalDAVSync.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/davsync/CardDAVSync.h"
#include "testing/PeerServers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace vexabench;

namespace {

// The fill script gets both counts as loop limits, and Setup and BareListing compare against them.
// The benchmark names and verdict texts spell out 1000 on their own, so they have to change
// together.
constexpr int Events = 1000;
constexpr int Cards = 1000;
// The faked clock starts here, and Tick moves it on. The script's events lie on 1 to 28 April
// 2027, so they are all still ahead of this time.
const TDateTime T0 = TDateTime::Encode(2027, 3, 2, 9, 0, 0);

// State shared by the setup, the benchmarks and the clean-up. Members are destroyed in reverse
// order, so DB goes before Folder removes the directory holding its file.
struct TFixture {
    QTemporaryDir Folder;
    QString OwnPeers; // the env file of peers this program started
    vexatest::TPeerServers Peers;
    std::unique_ptr<TDB> DB;
    // Ids of the two stored profiles. RunProfile looks its profile up again by these ids.
    qint32 Calendar = 0, Book = 0;
    // The sync token the first calendar run left behind. BareReport sends it, and Setup refuses to
    // go on while it is empty.
    QString Token;
};
std::unique_ptr<TFixture> F;
// Counts failures in the timed loops. They don't end the loop; main hands the sum to the verdict.
int BadRuns = 0;
int Minute = 0;

// TDateTime values count days, so a minute is 60 / 86400. The first call sets 09:01, the second
// 09:02, which gives every sync run a later time than the one before.
void Tick() {
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + (++Minute) * 60 / 86400.0));
}

// Peers that already run are used as they are and leave OwnPeers empty. Otherwise the script
// starts some and writes their settings to the env file, which is loaded into this process before
// asking again.
bool StartPeers() {
    QString why;
    if (vexatest::PeerServersAvailable(F->Peers, why)) return true;
    F->OwnPeers = F->Folder.filePath(QStringLiteral("peers.env"));
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral(VEXA_SOURCE_DIR "/scripts/test-peers"), QStringLiteral("start"), F->OwnPeers});
    // Waits up to five minutes. The exit code is looked at only once the process has finished. On
    // failure OwnPeers is cleared, so StopPeers won't try to stop peers that never came up.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "test-peers did not start: %s\n", p.readAllStandardError().constData());
        F->OwnPeers.clear();
        return false;
    }
    QFile env(F->OwnPeers);
    if (!env.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : env.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Splits at the first equals sign, so a value may contain more of them: A=b=c sets A to
        // b=c. Lines without a name or without the sign are skipped.
        if (eq > 0) qputenv(line.left(eq).constData(), line.mid(eq + 1).trimmed());
    }
    return vexatest::PeerServersAvailable(F->Peers, why);
}

// Does nothing for peers this program did not start. It must run while F still exists, because the
// stop command needs the env file in F->Folder.
void StopPeers() {
    if (F && !F->OwnPeers.isEmpty())
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VEXA_SOURCE_DIR "/scripts/test-peers"),
                                                   QStringLiteral("stop"), F->OwnPeers});
}

// Needs F->DB open and F->Peers filled in. The parameter object belongs to the local list, so
// callers keep just the id.
qint32 AddProfile(TSyncType Type, const QUrl& URL, TItemTypes Types) {
    TThreadParamList profiles(*F->DB);
    TThreadParam& p = *profiles.AddNew();
    p.SetSyncType(Type);
    p.SetName(QStringLiteral("Radicale"));
    p.SetURL(URL.toString());
    p.SetLogin(F->Peers.User);
    p.SetPassword(F->Peers.Password);
    p.SetItemTypes(Types);
    p.Store(false);
    return p.idThreadParam();
}

// Returns an empty string on success, otherwise the exception's text. The profile is loaded from
// the database each time, so a run starts from what the previous one stored, the sync token
// included. The id must belong to a stored profile.
QString RunProfile(qint32 id) {
    Tick();
    TThreadParamList list(*F->DB);
    list.Load(id);
    TThreadParam& p = *list.FindParam(id);
    try {
        if (p.SyncType() == stCardDav)
            CardDAVSyncRun(*F->DB, p.URL(), p, [](std::vector<::TSyncItems>&) { return false; });
        else
            CalDAVSync::CalDAVSyncRun(*F->DB, p.URL(), p, [](std::vector<::TSyncItems>&) { return false; });
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The order matters: peers, user, server content, database, profiles, first sync runs, then the
// check that everything was paired. On failure F stays set, so that main can still stop the peers.
bool Setup() {
    F = std::make_unique<TFixture>();
    if (!StartPeers()) return false;
    // Comes before the script and the profiles take URLs and login from F->Peers. The exact pair
    // counts checked at the end need collections holding nothing but the script's items.
    vexatest::NewDAVUser(F->Peers);
    // Arguments 0 and 1 are the collection URLs, 2 and 3 the counts. The day stays within 1 to 28:
    // item 27 falls on 20270428 and item 28 on 20270401 again. Each PUT must answer 201 Created,
    // so overwriting an existing item ends the script.
    const vexatest::TPeerScriptResult filled = vexatest::RunDAVScript(F->Peers, QStringLiteral(R"PY(
for i in range(int(args[2])):
    day = "202704%02d" % (1 + i % 28)
    text = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:e%d\r\n"
            "DTSTAMP:20270101T000000Z\r\nDTSTART:%sT100000Z\r\nDTEND:%sT110000Z\r\nSUMMARY:Event %d\r\n"
            "DESCRIPTION:Text of event %d\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n") % (i, day, day, i, i)
    st, h, b = dav("PUT", args[0] + "e%d.ics" % i, text.encode(), {"Content-Type": "text/calendar"})
    assert st == 201, st
for i in range(int(args[3])):
    text = ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c%d\r\nFN:First%d Last%d\r\nN:Last%d;First%d;;;\r\n"
            "EMAIL;TYPE=HOME:p%d@example.test\r\nTEL;TYPE=CELL:+49 170 %d\r\nEND:VCARD\r\n") % (i, i, i, i, i, i, i)
    st, h, b = dav("PUT", args[1] + "c%d.vcf" % i, text.encode(), {"Content-Type": "text/vcard"})
    assert st == 201, st
)PY"),
                                                                   {F->Peers.CalendarUrl().toString(),
                                                                    F->Peers.AddressBookUrl().toString(),
                                                                    QString::number(Events), QString::number(Cards)});
    if (!filled.Ok) {
        std::fprintf(stderr, "filling the server: %s\n", qPrintable(filled.Error));
        return false;
    }

    const QString path = F->Folder.filePath(QStringLiteral("dav.vexa"));
    F->DB = vexabench::NewProgramDatabaseFile(path);
    F->Calendar = AddProfile(stCalDav, F->Peers.CalendarUrl(), ItemTypeBit(itTask));
    F->Book = AddProfile(stCardDav, F->Peers.AddressBookUrl(), ItemTypeBit(itContact));
    // The first runs bring everything in and pair it.
    for (qint32 id : {F->Calendar, F->Book}) {
        const QString error = RunProfile(id);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "first run: %s\n", qPrintable(error));
            return false;
        }
    }
    // A new list, because the run saved the token through a list of its own.
    TThreadParamList again(*F->DB);
    again.Load(F->Calendar);
    CalDAVSync::TTokenList tokens;
    tokens.Assign(CalDAVSync::ReadTokenText(again.FindParam(F->Calendar)->Params().Values(QStringLiteral("TaskSyncToken"))));
    F->Token = tokens.Count() > 0 ? tokens.ValueFromIndex(0) : QString();
    TSyncInfoList events(*F->DB, stCalDav), cards(*F->DB, stCardDav);
    events.Load(F->Calendar, -1);
    cards.Load(F->Book, CardDAVSyncKinds::dbContacts);
    // A missing pair would leave real work for the timed runs. An empty token would turn the bare
    // REPORT into a request for the whole collection, which is no longer the question whether
    // anything changed.
    if (events.Count() != Events || cards.Count() != Cards || F->Token.isEmpty()) {
        std::fprintf(stderr, "setup: %lld event pairs, %lld card pairs, token '%s'\n",
                     static_cast<long long>(events.Count()), static_cast<long long>(cards.Count()), qPrintable(F->Token));
        return false;
    }
    return true;
}

// The writes Radicale logged from Mark on (the program's own requests).
int Writes(qint64 Mark) {
    // A line counts when it names a PUT or DELETE request and does not carry Python-urllib, the
    // default user agent of Python's urllib, which marks requests from scripts.
    int n = 0;
    for (const QString& line : vexatest::LogLinesSince(F->Peers.RadicaleLog, Mark))
        if ((line.contains(QStringLiteral("PUT request")) || line.contains(QStringLiteral("DELETE request"))) &&
            !line.contains(QStringLiteral("Python-urllib")))
            ++n;
    return n;
}

void ReSync(benchmark::State& State, qint32 Profile) {
    for (auto _ : State) {
        // The mark is taken before the clock starts and the log is read after the time is
        // recorded, so the checking costs nothing in the measured time.
        const qint64 mark = vexatest::LogSize(F->Peers.RadicaleLog);
        QElapsedTimer clock;
        clock.start();
        const QString error = RunProfile(Profile);
        State.SetIterationTime(clock.nsecsElapsed() / 1e9);
        const int writes = Writes(mark);
        if (!error.isEmpty() || writes != 0) {
            std::fprintf(stderr, "re-sync: '%s', %d writes\n", qPrintable(error), writes);
            ++BadRuns;
        }
    }
}

// The calendar's bare request: sync-collection with the kept token.
void BareReport(benchmark::State& State) {
    for (auto _ : State) {
        // A new client for each iteration, set up before the clock starts. Its item count can
        // therefore come only from this one request.
        TCDCalendar c;
        c.SetUserName(F->Peers.User);
        c.SetPassword(F->Peers.Password);
        c.SetBaseURL(F->Peers.CalendarUrl().toString());
        QElapsedTimer clock;
        clock.start();
        const bool ok = c.LoadChangedItemsETags(F->Token, false);
        State.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // The token dates from the end of the first sync and nothing has changed since, so the
        // right answer is a successful one with zero items.
        if (!ok || c.ItemsCount() != 0) {
            std::fprintf(stderr, "bare report: %d, %d items\n", int(ok), c.ItemsCount());
            ++BadRuns;
        }
    }
}

// The book's bare request: the ETag listing.
void BareListing(benchmark::State& State) {
    for (auto _ : State) {
        TCDAddressbook b;
        b.SetUserName(F->Peers.User);
        b.SetPassword(F->Peers.Password);
        b.SetBaseURL(F->Peers.AddressBookUrl().toString());
        QElapsedTimer clock;
        clock.start();
        // The outcome is judged by the count alone: with 1000 cards, 1000 or 1001 entries pass.
        b.LoadContactsETags();
        State.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // The listing names the book itself too.
        if (b.ContactCount() < Cards || b.ContactCount() > Cards + 1) {
            std::fprintf(stderr, "bare listing: %lld cards\n", static_cast<long long>(b.ContactCount()));
            ++BadRuns;
        }
    }
}

void Register() {
    // Takes plain function pointers, so the lambdas handed in must not capture. They read F when
    // they run, which is why Setup has to succeed first.
    const auto reg = [](void (*subject)(benchmark::State&), void (*baseline)(benchmark::State&)) {
        return [subject, baseline](const std::string& name, bool isSubject) {
            // One sync or request per measurement, timed by the value given to SetIterationTime
            // rather than by the library's own clock.
            return benchmark::RegisterBenchmark(name.c_str(), isSubject ? subject : baseline)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
    };
    // The family and the two variant names form the keys, such as caldav_unchanged_1000/sync, by
    // which main looks up the results. Renaming one side means renaming the other.
    RegisterPair("caldav_unchanged_1000", "sync", "report",
                 reg([](benchmark::State& s) { ReSync(s, F->Calendar); }, BareReport));
    RegisterPair("carddav_unchanged_1000", "sync", "listing",
                 reg([](benchmark::State& s) { ReSync(s, F->Book); }, BareListing));
}

} // namespace

int main(int argc, char** argv) {
    // Set first, before any code converts times. The 1 replaces a TZ already present in the
    // environment.
    setenv("TZ", "UTC", 1);
    BenchMain(argc, argv, "bench_dav_resync", [](int& count, char** args) {
        // The secret store is pointed at this directory before Setup creates profiles with
        // passwords. The directory lasts until the lambda returns, so it covers all runs.
        QTemporaryDir secrets;
        TSecretStore::ResetForTests(secrets.filePath(QStringLiteral("secrets")));
        Settings::Sync::FullLogs = false;
        InstallItemModelServices();
        // Setup can fail after the peers have started, so they are stopped on this path as well.
        if (!Setup()) {
            StopPeers();
            return 1;
        }
        Register();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        // With a limit of 1.5, a REPORT of 20 ms allows the re-sync 30 ms.
        v.Ratio(*reporter, "1,000 events, none changed: the CalDAV re-sync / its sync-collection REPORT",
                "caldav_unchanged_1000/sync", "caldav_unchanged_1000/report", 0, 1.5, "1.5");
        v.Ratio(*reporter, "1,000 cards, none changed: the CardDAV re-sync / the book's ETag listing",
                "carddav_unchanged_1000/sync", "carddav_unchanged_1000/listing", 0, 1.5, "1.5");
        v.WrongRuns(BadRuns);
        StopPeers();
        return v.AllOk ? 0 : 1;
    });
}
