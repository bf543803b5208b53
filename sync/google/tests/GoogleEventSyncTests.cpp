// The calendar and event passes against the loopback Calendar API and an
// embedded program database.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/formats/RepeatRuleText.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "sync/google/GoogleEventSync.h"
#include "testing/GoogleDriveServer.h"
#include "testing/ZoneScope.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QThread>

namespace googleeventsynctest {

using namespace GoogleSync;
using GoogleCalendar::TGCalendar;
using vexatest::GoogleDriveServer;

// Seeds a loopback server and a test database with events, runs the sync between them and compares
// the titles, pair rows, requests and log lines that result. The fixture's Sync() is the common
// path: a fresh client loads the calendars, the calendar pass runs first in calendar mode, then
// the event pass, and a completed run stores its pairs and sync tokens. What carries over from one
// run to the next is the database, the server and the fixture's Selected and Tokens. Tests
// therefore call Sync() once to create pairs, change one or both sides, and call it again to see
// what crosses. Event times count from today, so seeded events lie a few days ahead on whatever
// day the tests run.
QString GoogleTime(int Days, int Hour) {
    const QDateTime t(QDate::currentDate().addDays(Days), QTime(Hour, 0));
    // A local QDateTime prints in ISO form without an offset. Converting it to its own offset
    // keeps the wall clock and adds the suffix, so 09:00 in Berlin in winter becomes
    // "T09:00:00+01:00".
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

// Builds a one-hour event without an "id"; tests that must know the identifier insert one or keep
// what AddEvent returns. Hour has to stay below 23, because Hour + 1 = 24 is no valid QTime. The
// fixed "updated" stamp lies years back, so a seeded event does not look freshly changed on
// Google.
QJsonObject GoogleEvent(const QString& Title, int Days, int Hour) {
    return QJsonObject{{"summary", Title},
                       {"start", QJsonObject{{"dateTime", GoogleTime(Days, Hour)}}},
                       {"end", QJsonObject{{"dateTime", GoogleTime(Days, Hour + 1)}}},
                       {"updated", "2020-01-01T00:00:00.000Z"}};
}

// Checks two rules without running a pass: which events the time window takes in, and what the
// hash of a calendar is made of.
TEST(GoogleEventRulesTest, theWindowAndTheCalendarHash) {
    const TDateTime min = TDateTime::Encode(2026, 1, 10), max = TDateTime::Encode(2026, 2, 10);
    struct Case {
        TDateTime Start, End;
        bool In;
    } cases[] = {
        {min, min, true},                                     // ends at StartMin with start = end
        {TDateTime(min.Value() - 0.5), min, false},          // ends exactly at StartMin
        {TDateTime(min.Value() - 0.5), TDateTime(min.Value() + 0.001), true},
        {TDateTime(max.Value() - 0.001), TDateTime(max.Value() + 1), true},
        {max, TDateTime(max.Value() + 1), false},            // starts at EndMax
    };
    // The cases set the rule as an end after min and a start before max, with both limits
    // exclusive, except that an event of no length at min still counts. Values are in days, so
    // 0.001 is about 86 seconds: an event from half a day before min to 86 seconds past it is in,
    // while one ending at min itself is out.
    for (const Case& c : cases) EXPECT_EQ(InEventWindow(c.Start, c.End, min, max), c.In) << c.Start.Value();

    GoogleDriveServer server;
    server.AddCalendar(QStringLiteral("Work"));
    TGCalendars client;
    client.SetEndpoints(server.URL(), server.URL());
    client.ClientID = QStringLiteral("drive-client");
    client.ClientSecret = QStringLiteral("drive-secret");
    client.SetRefreshToken(QStringLiteral("1//refresh-0"));
    // The hash and the lookup work on loaded calendars, so one is fetched from the server first.
    // Endpoints and credentials have to be set before this first request.
    client.LoadCalendars(QString(), marNoRestrictions);
    TGCalendar* c = client.GetCalendar(0);
    const qint32 hash = GoogleCalendarHash(*c);
    // The expected value is computed from the text "name|colour" before the override below is set,
    // so it stands for the calendar's own name. A new colour must change the hash, as the later
    // check shows.
    EXPECT_EQ(hash, LowHash(c->Name() + u'|' + QString::number(c->Color())));
    c->SetNameOverride(QStringLiteral("Other"));
    EXPECT_EQ(GoogleCalendarHash(*c), hash); // the override takes no part
    c->SetColor(0x123456);
    EXPECT_NE(GoogleCalendarHash(*c), hash);
    EXPECT_EQ(CalendarByHash(client, LowHash(c->ID())), c);
    // One added to a valid hash matches no calendar; the lookup then gives null and not the first
    // or nearest entry.
    EXPECT_EQ(CalendarByHash(client, LowHash(c->ID()) + 1), nullptr);
}

// Holds what outlives a single run: the server, the selection and the tokens. Each Sync() builds
// its client and lists anew, so a second call sees only what was stored, as a restarted program
// would.
class GoogleEventSyncTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        // The setting is reset on both sides of a test, so a value left elsewhere cannot decide
        // this test's conflicts and none is passed on. It happens inside the base fixture's
        // lifetime: after its SetUp and before its TearDown.
        Settings::Sync::ConflictReplace.Reset();
    }
    void TearDown() override {
        Settings::Sync::ConflictReplace.Reset();
        SchemaTest::TearDown();
    }

    // Tells three outcomes apart. Completed false with an empty Error means the pass returned
    // false, as on a cancel; Completed false with a text means something threw before the pass
    // returned. Conflicts is counted before any answer is applied.
    struct TResult {
        bool Completed = false;
        QString Error;
        size_t Conflicts = 0;
    };
    // One run of the event step: calendars (calendar mode), events, the
    // conflicts answered by Direction (-1: none applied), then the stores.
    TResult Sync(TSyncDirection Direction, bool DeleteItems, bool CalendarMode, int Direction2 = -1,
                 const std::function<void(TGCalendars&)>& Prepare = {}) {
        TGCalendars client;
        client.SetEndpoints(Server.URL(), Server.URL());
        client.ClientID = QStringLiteral("drive-client");
        client.ClientSecret = QStringLiteral("drive-secret");
        client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        // Runs after the credentials are set and before the first request, so a hook such as OnLog
        // is in place for the whole run.
        if (Prepare) Prepare(client);
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        // PairRows() and the tests load pair rows under the same number 7. Changing it here alone
        // would make them look at another profile's rows.
        profile.SetidThreadParam(7);
        profile.SetDirection(Direction);
        profile.SetDeleteItems(DeleteItems);
        TSyncInfoList calendarPairs(*DB, stGoogle), eventPairs(*DB, stGoogle);
        TCategoryList categories(*DB);
        categories.Load();
        TTaskList events(*DB);
        std::vector<GoogleSync::TSyncItems> conflicts;
        TResult result;
        try {
            client.LoadCalendars(QString(), marNoRestrictions);
            // Has to come before the event pass, which is handed the calendar pairs. In category
            // mode this step is skipped and the event pass gets a null pointer in their place.
            if (CalendarMode) SyncGoogleCalendars(*DB, profile, 1, client, calendarPairs, Selected);
            // The pass works with a copy. The member changes only after a completed run, so a
            // cancelled or failed one leaves the earlier tokens for the next attempt.
            QString tokens = Tokens;
            result.Completed = SyncGoogleEvents(*DB, profile, 1, client, events, eventPairs,
                                                CalendarMode ? &calendarPairs : nullptr, conflicts, categories, tokens,
                                                Selected);
            result.Conflicts = conflicts.size();
            // A pass that returns false stores neither pairs nor tokens here. The cancellation
            // test relies on that when it expects the next run to find the same changes again.
            if (result.Completed) {
                if (Direction2 >= 0) {
                    // One answer serves all conflicts of the run: 1 takes Google's side and 0 the
                    // local one, as the conflict test shows. With -1 they are only counted.
                    for (auto& c : conflicts) c.Direction = Direction2;
                    ApplyGoogleEventConflicts(client, eventPairs, CalendarMode ? &calendarPairs : nullptr, conflicts,
                                              categories, false);
                    // Taking Google's side alters local events, so they are stored after the
                    // answers were applied, and ahead of the pairs.
                    events.Store(false, false);
                }
                eventPairs.Store(false, false);
                // What the run keeps for the next incremental loads.
                QStringList kept;
                // Builds the text the next run receives, one "id=token" entry per calendar joined
                // by commas, such as "a=t1,b=t2". Calendars without a token are left out. A test
                // that plants a token by hand must use the same form.
                for (int i = 0; i < client.CalendarCount(); ++i)
                    if (!client.GetCalendar(i)->NextSyncToken().isEmpty())
                        kept << client.GetCalendar(i)->ID() + u'=' + client.GetCalendar(i)->NextSyncToken();
                Tokens = kept.join(u',');
            }
        } catch (const std::exception& e) {
            // The exception becomes text so that a test can print it beside a failed check on
            // Completed, instead of ending there.
            result.Error = QString::fromUtf8(e.what());
        }
        return result;
    }

    // Finds the calendar by name in account 1 or creates it, so repeated calls with one name give
    // the same id. A new calendar is stored before its id is returned, because the caller uses the
    // id in other lists.
    qint32 LocalCalendar(const QString& Name) {
        TCalendarList calendars(*DB);
        calendars.LoadAccount(1);
        if (TCalendar* c = calendars.FindCalendar(Name)) return qint32(c->idItem());
        TCalendar* c = calendars.AddNew();
        c->SetName(Name);
        c->Store(false);
        return qint32(c->idItem());
    }
    // Stores a one-hour event at once and returns its id. A zero idCalendar or idCategory leaves
    // that field as the new task has it, which is how category-mode tests add an event without
    // naming a calendar.
    qint64 AddEvent(qint32 idCalendar, const QString& Title, int Days, int Hour, qint32 idCategory = 0) {
        TTaskList list(*DB);
        list.SetDefaultidAccount(1);
        TTask* t = list.AddNew();
        if (idCalendar) t->SetidCalendar(idCalendar);
        if (idCategory) t->Category().SetidCategory(idCategory);
        // Times are day numbers with the hour as a fraction: Days 3 and Hour 10 give today +
        // 3.4167. The divisor must be 24.0, since an integer division would drop the hour.
        t->SetStartTime(TDateTime(TDateTime::Today().Value() + Days + Hour / 24.0));
        t->SetEndTime(TDateTime(TDateTime::Today().Value() + Days + (Hour + 1) / 24.0));
        t->SetTitle(Title);
        list.Store(false, false);
        return t->idItem();
    }
    // Reads the rows back from the database, not from a list of the run, so only stored changes
    // count. Each occurrence row adds its title, so a series of three shows up three times. Events
    // in the trash are not among them. Sorting makes the comparison independent of the load order.
    QStringList LocalTitles() {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        QStringList titles;
        for (qsizetype i = 0; i < list.Count(); ++i) titles << list[i]->Title();
        titles.sort();
        return titles;
    }
    // Reads the server's own store. A deleted event stays there with the status "cancelled" and
    // has to be skipped. A recurring event counts once for its master and once for each instance
    // held.
    QStringList GoogleTitles(const QString& CalendarID) {
        QStringList titles;
        for (const QJsonObject& e : Server.FindCalendar(CalendarID).Events)
            if (e.value("status").toString() != u"cancelled") titles << e.value("summary").toString();
        titles.sort();
        return titles;
    }
    // Counts what is stored for profile 7. Kind separates calendar pairs from event pairs, which
    // share the same list type.
    int PairRows(qint32 Kind) {
        TSyncInfoList pairs(*DB, stGoogle);
        pairs.Load(7, Kind);
        return int(pairs.Count());
    }
    // Counts requests other than GET from index From on; callers take the request count before a
    // run and pass it in. Token renewals are posts too but change no calendar, so they are left
    // out. Every counted write also fails the test and names the request, so this is usable only
    // where no write is expected.
    int Writes(size_t From) const {
        const auto requests = Server.Requests();
        int writes = 0;
        for (size_t i = From; i < requests.size(); ++i)
            if (requests[i].Method != "GET" && requests[i].Path() != "/o/oauth2/token") {
                ++writes;
                ADD_FAILURE() << requests[i].Method.constData() << ' ' << requests[i].Target.constData();
            }
        return writes;
    }

    void CheckCalendarMode(TSyncDirection Direction, const QStringList& Local, const QStringList& Google);
    void CheckCategoryMode(TSyncDirection Direction, const QStringList& Local, const QStringList& Google);
    void CheckDeletions(bool DeleteItems);

    // Fixes the zone for the fixture, so the offsets written by GoogleTime() do not depend on the
    // machine's settings.
    vexatest::TZoneScope Zone{"Europe/Berlin"};
    GoogleDriveServer Server;
    // Identifiers of the calendars taking part. Empty sets no limit, as most tests here use it.
    // The calendar pass may add to it when it creates a calendar on Google.
    QStringList Selected;
    // Sync tokens kept from the last completed run, in the form Sync() builds. Empty at the start
    // of each test.
    QString Tokens;
};

// Calendar mode, one direction: a Google and a local event in calendars
// of the same name.
void GoogleEventSyncTest::CheckCalendarMode(TSyncDirection Direction, const QStringList& Local,
                                            const QStringList& Google) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(work, GoogleEvent(QStringLiteral("From Google"), 2, 9));
    // The local calendar bears the same name as the Google one, so the pass has to bring the two
    // together by name instead of making a second "Work" on either side.
    AddEvent(LocalCalendar(QStringLiteral("Work")), QStringLiteral("Local one"), 3, 10);

    const TResult r = Sync(Direction, false, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(LocalTitles(), Local);
    EXPECT_EQ(GoogleTitles(work), Google);
    // Only a lower limit: the check is that calendar pairs were stored at all, whatever other
    // calendars take part.
    EXPECT_GE(PairRows(CalendarsKindKey), 1);
    // Unchanged, a second run writes nothing on either side.
    const size_t before = Server.Requests().size();
    // This run starts from the stored pairs and tokens of the first. A pair stored with wrong
    // stamps or hashes would show up here as a needless write or a duplicate title.
    const TResult again = Sync(Direction, false, true);
    ASSERT_TRUE(again.Completed) << again.Error.toStdString();
    EXPECT_EQ(Writes(before), 0);
    EXPECT_EQ(LocalTitles(), Local);
    EXPECT_EQ(GoogleTitles(work), Google);
}

TEST_F(GoogleEventSyncTest, calendarModeBothWays) {
    CheckCalendarMode(sd2Way, {"From Google", "Local one"}, {"From Google", "Local one"});
}
// One-way to Google without deletions: "Local one" is copied over, while "From Google" stays where
// it is, neither brought in nor removed.
TEST_F(GoogleEventSyncTest, calendarModeFromTheProgram) {
    CheckCalendarMode(sdFromVexa, {"Local one"}, {"From Google", "Local one"});
}
// The mirror case: the Google event comes in, and the local one is neither sent nor deleted.
TEST_F(GoogleEventSyncTest, calendarModeToTheProgram) {
    CheckCalendarMode(sdToVexa, {"From Google", "Local one"}, {"From Google"});
}

// Category mode, one direction: a Google event in the calendar "Home" and a
// local event of the category "Home".
void GoogleEventSyncTest::CheckCategoryMode(TSyncDirection Direction, const QStringList& Local,
                                            const QStringList& Google) {
    const QString home = Server.AddCalendar(QStringLiteral("Home"));
    Server.AddEvent(home, GoogleEvent(QStringLiteral("From Google"), 2, 9));
    qint32 category = 0;
    {
        TCategoryList categories(*DB);
        categories.Load();
        // The category is made here and stored before the event and the run use it. Its id is
        // taken ahead of the store, and the list goes out of scope before Sync() loads its own.
        category = categories.FindCategory(QStringLiteral("Home"), true);
        categories.Store(false);
    }
    // Zero would make AddEvent() leave the category unset, and the event would no longer belong to
    // "Home".
    ASSERT_NE(category, 0);
    AddEvent(0, QStringLiteral("Local one"), 3, 10, category);

    const TResult r = Sync(Direction, false, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(LocalTitles(), Local);
    EXPECT_EQ(GoogleTitles(home), Google);
    TTaskList list(*DB);
    list.LoadAccount(1, TDateTime(), TDateTime());
    // Covers the event brought in from Google as well: it must join the existing category through
    // the calendar's name, not get a second one called "Home".
    for (qsizetype i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i]->Category().idCategory(), category) << list[i]->Title().toStdString();
    // There are two events in all, and only one present on both sides has a pair. Both title lists
    // together count such an event twice, so taking off 2 leaves the number of pairs: 2 + 2 - 2 =
    // 2 for two-way, 1 + 2 - 2 = 1 for either single direction.
    EXPECT_EQ(PairRows(EventsKindKey), Local.size() + Google.size() - 2);
    const size_t before = Server.Requests().size();
    const TResult again = Sync(Direction, false, false);
    ASSERT_TRUE(again.Completed) << again.Error.toStdString();
    EXPECT_EQ(Writes(before), 0);
    EXPECT_EQ(LocalTitles(), Local);
    EXPECT_EQ(GoogleTitles(home), Google);
}

TEST_F(GoogleEventSyncTest, categoryModeBothWays) {
    CheckCategoryMode(sd2Way, {"From Google", "Local one"}, {"From Google", "Local one"});
}
TEST_F(GoogleEventSyncTest, categoryModeFromTheProgram) {
    CheckCategoryMode(sdFromVexa, {"Local one"}, {"From Google", "Local one"});
}
TEST_F(GoogleEventSyncTest, categoryModeToTheProgram) {
    CheckCategoryMode(sdToVexa, {"From Google", "Local one"}, {"From Google"});
}

TEST_F(GoogleEventSyncTest, categoryModeNamesTheCategoryAfterTheCalendar) {
    const QString home = Server.AddCalendar(QStringLiteral("Home"));
    Server.AddEvent(home, GoogleEvent(QStringLiteral("Dentist"), 1, 8));
    // No category "Home" was made beforehand, so the pass itself has to create it for the incoming
    // event.
    const TResult r = Sync(sd2Way, false, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    TTaskList list(*DB);
    list.LoadAccount(1, TDateTime(), TDateTime());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Category().GetName(), QStringLiteral("Home"));
    EXPECT_EQ(PairRows(EventsKindKey), 1);
}

TEST_F(GoogleEventSyncTest, aCancelledPassRollsBackAndTheNextRunPairsByTheRule) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    const QString gone = Server.AddEvent(work, GoogleEvent(QStringLiteral("Gone"), 1, 9));
    Server.AddEvent(work, GoogleEvent(QStringLiteral("Stays"), 1, 11));
    // Brings both events in and leaves pairs and a sync token behind. Deletions are switched on,
    // since the later runs must carry one across.
    ASSERT_TRUE(Sync(sd2Way, true, false).Completed);
    ASSERT_EQ(LocalTitles(), (QStringList{"Gone", "Stays"}));
    ASSERT_EQ(PairRows(EventsKindKey), 2);
    // Cancelled on Google (seen through the sync token), and a new local event.
    {
        // A second client plays the user on Google. The deletion goes through the API, so the
        // server keeps the event as cancelled and can report it to the next run.
        TGCalendars c;
        c.SetEndpoints(Server.URL(), Server.URL());
        c.ClientID = QStringLiteral("drive-client");
        c.ClientSecret = QStringLiteral("drive-secret");
        c.SetRefreshToken(QStringLiteral("1//refresh-0"));
        c.LoadCalendars(QString(), marNoRestrictions);
        for (int i = 0; i < c.CalendarCount(); ++i)
            if (c.GetCalendar(i)->ID() == work) c.GetCalendar(i)->DeleteEventByID(gone, false);
    }
    ASSERT_EQ(Server.FindEvent(work, gone).value("status").toString(), QStringLiteral("cancelled"));
    AddEvent(0, QStringLiteral("New"), 2, 9);
    // Two rows here: "Gone" and "Stays" are paired, while "New" was added locally and has none
    // yet.
    const int rowsBefore = PairRows(EventsKindKey);

    // The user cancels once the new event was sent (after pruning).
    ShowStatus(QStringLiteral("Sync"), QStringLiteral("Events"), 3, true);
    const TResult r = Sync(sd2Way, true, false, -1, [](TGCalendars& c) {
        // The client logs a request as it is sent, so the hook can set the cancel flag just when
        // the first new event goes out. The lookup needs the status opened for this thread above;
        // without it there would be no entry to mark.
        c.OnLog = [](const void*, const QString& text) {
            if (text.startsWith(QLatin1String("Sent: POST")) && text.contains(QLatin1String("/events")))
                FindStatus(StatusThreadID())->Cancel = true;
        };
    });
    HideStatus();
    // The entry still carries the cancel flag, so it is removed before the next Sync() on this
    // thread, which must not find it set.
    TStatusPtr own = FindStatus(StatusThreadID());
    FreeStatus(own);
    // False without an error text is how a cancel shows; an exception would have filled Error.
    EXPECT_FALSE(r.Completed);
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    // Nothing of the pass stays: the trashed event and its pair are back.
    EXPECT_EQ(LocalTitles(), (QStringList{"Gone", "New", "Stays"}));
    EXPECT_EQ(PairRows(EventsKindKey), rowsBefore);
    EXPECT_EQ(GoogleTitles(work), (QStringList{"New", "Stays"})); // what was sent stays sent

    // The next run finishes the deletion and pairs the sent event by the rule.
    const TResult next = Sync(sd2Way, true, false);
    ASSERT_TRUE(next.Completed) << next.Error.toStdString();
    EXPECT_EQ(LocalTitles(), (QStringList{"New", "Stays"}));
    EXPECT_EQ(GoogleTitles(work), (QStringList{"New", "Stays"}));
    // The pairs are "Stays" and the newly matched "New"; the one of "Gone" went with its event.
    EXPECT_EQ(PairRows(EventsKindKey), 2);
}


TEST_F(GoogleEventSyncTest, theFirstThePrimaryAndReadOnlyCalendarsAreNeverDeleted) {
    // The order of creation matters: this calendar has to be the first in the list. The other
    // three cover the primary one, a read-only one and an ordinary one that may be deleted.
    const QString first = Server.AddCalendar(QStringLiteral("First"));
    const QString primary = Server.AddCalendar(QStringLiteral("Mine"), QStringLiteral("owner"), true);
    const QString reader = Server.AddCalendar(QStringLiteral("Holidays"), QStringLiteral("reader"));
    const QString other = Server.AddCalendar(QStringLiteral("Other"));
    // Creates the local counterparts and their pairs. Without pairs the local deletions below
    // could not be told from calendars never seen before.
    ASSERT_TRUE(Sync(sd2Way, true, true).Completed);
    ASSERT_GE(PairRows(CalendarsKindKey), 4);
    {
        TCalendarList calendars(*DB);
        calendars.LoadAccount(1);
        for (const char* name : {"First", "Mine", "Holidays", "Other"})
            if (TCalendar* c = calendars.FindCalendar(QString::fromLatin1(name))) calendars.DeleteItem(c, true, false);
    }
    const TResult r = Sync(sd2Way, true, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(Server.FindCalendar(first).ID, first);
    EXPECT_EQ(Server.FindCalendar(primary).ID, primary);
    EXPECT_EQ(Server.FindCalendar(reader).ID, reader);
    // The lookup gives an entry with an empty identifier when nothing matches, so this shows that
    // the ordinary calendar was deleted while the three above were kept.
    EXPECT_TRUE(Server.FindCalendar(other).ID.isEmpty());
    // Left out of the run, not brought back locally.
    const TResult again = Sync(sd2Way, true, true);
    ASSERT_TRUE(again.Completed) << again.Error.toStdString();
    TCalendarList calendars(*DB);
    calendars.LoadAccount(1);
    EXPECT_EQ(calendars.FindCalendar(QStringLiteral("First")), nullptr);
    EXPECT_EQ(calendars.FindCalendar(QStringLiteral("Mine")), nullptr);
}

TEST_F(GoogleEventSyncTest, aLocalCalendarCreatedOnGoogleJoinsTheSelection) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddCalendar(QStringLiteral("Unselected"));
    LocalCalendar(QStringLiteral("Work"));
    LocalCalendar(QStringLiteral("Brand new"));
    // Restricts the run to "Work". "Brand new" exists only locally and has no Google identifier
    // yet, so it cannot be listed here in advance.
    Selected = QStringList{work};
    const TResult r = Sync(sd2Way, false, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    QString made;
    // The server chooses the identifier of the created calendar, so it is looked up through its
    // name.
    for (const auto& c : Server.Calendars())
        if (c.Resource.value("summary").toString() == u"Brand new") made = c.ID;
    ASSERT_FALSE(made.isEmpty());
    // If the new identifier were missing, a later run would treat the calendar just made like
    // "Unselected" and leave it out.
    EXPECT_TRUE(Selected.contains(made));
    EXPECT_TRUE(Selected.contains(work));
    // The unselected calendar is not made locally.
    TCalendarList calendars(*DB);
    calendars.LoadAccount(1);
    EXPECT_EQ(calendars.FindCalendar(QStringLiteral("Unselected")), nullptr);
}

TEST_F(GoogleEventSyncTest, syncTokensAreUsedWithPairsAndARefusedOneFallsBackToAFullLoad) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(work, GoogleEvent(QStringLiteral("One"), 1, 9));
    // Counts event listings that carry a sync token from the given request on. The path must end
    // in "/events", which keeps requests for a single event out; each match adds true, that is 1.
    const auto withToken = [&](size_t From) {
        int n = 0;
        const auto requests = Server.Requests();
        for (size_t i = From; i < requests.size(); ++i)
            n += requests[i].Path().endsWith("/events") && requests[i].Query().contains("syncToken=");
        return n;
    };
    // No pairs yet: a stored token is not used.
    Tokens = work + QStringLiteral("=stale");
    size_t before = Server.Requests().size();
    ASSERT_TRUE(Sync(sd2Way, false, false).Completed);
    // An incremental listing holds only changes. Used before any pair exists, it could leave out
    // "One", which would then never be created locally.
    EXPECT_EQ(withToken(before), 0);
    // The completed run has replaced the planted token with one given by the server, and the next
    // step sends that.
    ASSERT_FALSE(Tokens.isEmpty());
    // With pairs the token is sent; refused (410), the calendar loads in full.
    Server.FailNext("GET", "/calendar/v3/calendars/", GoogleDriveServer::Fault::Gone);
    before = Server.Requests().size();
    const TResult r = Sync(sd2Way, false, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    // Just the refused request carries the token; the listing that follows goes without it. The
    // title and pair checks below show that the full load neither duplicates nor deletes the known
    // event.
    EXPECT_EQ(withToken(before), 1);
    EXPECT_EQ(LocalTitles(), (QStringList{"One"}));
    EXPECT_EQ(PairRows(EventsKindKey), 1);
}

TEST_F(GoogleEventSyncTest, aRefusedCopyLeavesThePairForTheNextRun) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    const QString id = Server.AddEvent(work, GoogleEvent(QStringLiteral("Meeting"), 1, 9));
    ASSERT_TRUE(Sync(sd2Way, false, false).Completed);
    // Keeps the time stamp of the edit below apart from those of the run just finished, so the
    // edit is seen as later than the pair. Other tests wait here for the same reason.
    QThread::msleep(20);
    {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        ASSERT_EQ(list.Count(), 1);
        list[0]->SetLocation(QStringLiteral("Room 1"));
        list.Store(false, false);
    }
    // A plain 403 is answered once more after the token's renewal.
    struct Case {
        // Fault is the answer the server gives, and Requests tells how many writes in a row
        // receive it.
        GoogleDriveServer::Fault Fault;
        int Requests;
    } refusals[] = {{GoogleDriveServer::Fault::Forbidden, 2}, {GoogleDriveServer::Fault::EventTypeUnchangeable, 1}};
    for (const Case& c : refusals) {
        // The count has to match the number of attempts. With a single plain refusal queued, the
        // attempt after the token's renewal would succeed and the location would arrive too early.
        Server.FailNext("PUT", "/calendar/v3/calendars/", c.Fault, c.Requests);
        const TResult r = Sync(sd2Way, false, false);
        // A refused event does not end the pass: the run still completes, and only this copy is
        // missing on Google.
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        EXPECT_TRUE(Server.FindEvent(work, id).value("location").toString().isEmpty());
    }
    // Tried again, and sent this time.
    const TResult r = Sync(sd2Way, false, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(Server.FindEvent(work, id).value("location").toString(), QStringLiteral("Room 1"));
}

TEST_F(GoogleEventSyncTest, changesToEventsOfSharedCategoriesAreNotSent) {
    // The reader role makes the calendar read-only for the account, which gives its category the
    // shared type checked below.
    const QString shared = Server.AddCalendar(QStringLiteral("Team"), QStringLiteral("reader"));
    Server.AddEvent(shared, GoogleEvent(QStringLiteral("Standup"), 1, 9));
    const TResult first = Sync(sd2Way, false, false);
    ASSERT_TRUE(first.Completed) << first.Error.toStdString();
    QThread::msleep(20);
    {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list[0]->Category().Type(), ctGoogleShared);
        list[0]->SetLocation(QStringLiteral("elsewhere"));
        list.Store(false, false);
    }
    const size_t before = Server.Requests().size();
    ASSERT_TRUE(Sync(sd2Way, false, false).Completed);
    // The local edit is newer than the pair and would normally be written. For a shared category
    // the run must not even try.
    EXPECT_EQ(Writes(before), 0);
}

TEST_F(GoogleEventSyncTest, aConflictIsRecordedAndSettledEitherWay) {
    // 1 settles the conflict in Google's favour and 0 in favour of the program. Both rounds use
    // the same database and server, so calendar and title carry the number to keep them apart.
    for (int direction : {1, 0}) {
        SCOPED_TRACE(direction);
        const QString cal = Server.AddCalendar(QStringLiteral("Cal %1").arg(direction));
        // Google's stamp lies ahead of every pair: each run sees a change there.
        QJsonObject e = GoogleEvent(QStringLiteral("Both %1").arg(direction), 1, 9 + direction);
        e.insert("updated", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs));
        e.insert("location", "google place");
        const QString id = Server.AddEvent(cal, e);
        // One-way towards the program, so that this setup run writes nothing to Google.
        ASSERT_TRUE(Sync(sdToVexa, false, false).Completed); // created locally and paired
        QThread::msleep(20);
        {
            TTaskList list(*DB);
            list.LoadAccount(1, TDateTime(), TDateTime());
            for (qsizetype i = 0; i < list.Count(); ++i)
                if (list[i]->Title() == QStringLiteral("Both %1").arg(direction)) {
                    list[i]->SetLocation(QStringLiteral("local place"));
                    list.Store(false, false);
                }
        }
        const TResult r = Sync(sd2Way, false, false, direction);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        // Exactly one: only this round's event was edited locally since it was paired. In the
        // second round the calendar of the first is still present and must not add another
        // conflict.
        EXPECT_EQ(r.Conflicts, 1u);
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        QString local;
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list[i]->Title() == QStringLiteral("Both %1").arg(direction)) local = list[i]->Location();
        if (direction == 1) {
            // Google's place has replaced the local edit. In the other branch the local text stays
            // and is also written to the Google event.
            EXPECT_EQ(local, QStringLiteral("google place"));
        } else {
            EXPECT_EQ(local, QStringLiteral("local place"));
            EXPECT_EQ(Server.FindEvent(cal, id).value("location").toString(), QStringLiteral("local place"));
        }
    }
}

TEST_F(GoogleEventSyncTest, aSeriesPairsItsMasterWithTheFirstInstanceWhoseCancellationDeletesOneEvent) {
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    QJsonObject master = GoogleEvent(QStringLiteral("Daily"), 1, 9);
    master.insert("id", "m1");
    master.insert("recurrence", QJsonArray{"RRULE:FREQ=DAILY;COUNT=3"});
    Server.AddEvent(cal, master);
    // Adds the three instances that COUNT=3 stands for. Each names its master and has an original
    // start equal to its start, so none of them was moved.
    for (int day = 1; day <= 3; ++day) {
        QJsonObject instance = GoogleEvent(QStringLiteral("Daily"), day, 9);
        instance.insert("id", QStringLiteral("m1_%1").arg(day));
        instance.insert("recurringEventId", "m1");
        instance.insert("originalStartTime", QJsonObject{{"dateTime", GoogleTime(day, 9)}});
        Server.AddEvent(cal, instance);
    }
    const TResult r = Sync(sdToVexa, true, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    TSyncInfoList pairs(*DB, stGoogle);
    pairs.Load(7, EventsKindKey);
    // With false the lookup takes the hash of a Google identifier; with true, as further down, it
    // takes a local record's id.
    const qsizetype at = pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("m1")), false);
    ASSERT_GE(at, 0);
    EXPECT_EQ(pairs.Get(at)->IDStr(), QStringLiteral("m1"));
    // One row ties three things together: the master, its first instance as second identifier, and
    // the local master row. Later instances have rows of their own.
    EXPECT_EQ(pairs.Get(at)->ID2Str(), QStringLiteral("m1_1"));
    // The first instance stands for the master row: no pair of its own.
    EXPECT_LT(pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("m1_1")), false), 0);
    EXPECT_GE(pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("m1_2")), false), 0);
    // Kept before the list is loaded again, because the old row is then searched by its local
    // record and no longer by "m1".
    const qint64 masterLocal = pairs.Get(at)->idLocalRecord();

    // The first instance cancelled on Google: found through the master's
    // pair, it deletes that one local event and the master's pair row.
    {
        TGCalendars c;
        c.SetEndpoints(Server.URL(), Server.URL());
        c.ClientID = QStringLiteral("drive-client");
        c.ClientSecret = QStringLiteral("drive-secret");
        c.SetRefreshToken(QStringLiteral("1//refresh-0"));
        c.LoadCalendars(QString(), marNoRestrictions);
        c.GetCalendar(0)->DeleteEventByID(QStringLiteral("m1_1"), false);
    }
    const TResult again = Sync(sdToVexa, true, false);
    ASSERT_TRUE(again.Completed) << again.Error.toStdString();
    pairs.Load(7, EventsKindKey);
    // The row that paired the master with the first instance is gone (the
    // series itself, still on Google, pairs anew).
    EXPECT_LT(pairs.IndexOfSyncInfo(masterLocal, true), 0);
    EXPECT_GE(pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("m1_2")), false), 0);
    // The second argument selects the trash. The local event must turn up there, so the deletion
    // moved it and did not erase it.
    TTaskList trash(*DB, true);
    trash.LoadAccount(1, TDateTime(), TDateTime());
    bool trashed = false;
    for (qsizetype i = 0; i < trash.Count(); ++i) trashed |= trash[i]->idItem() == masterLocal;
    EXPECT_TRUE(trashed);
}

// A local change of a series' first occurrence writes the first instance
// the pair names, looked up by its identifier.
TEST_F(GoogleEventSyncTest, aChangedSeriesWritesItsFirstInstanceFetchedById) {
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    QJsonObject master = GoogleEvent(QStringLiteral("Daily"), 1, 9);
    master.insert("id", "s1");
    master.insert("recurrence", QJsonArray{"RRULE:FREQ=DAILY;COUNT=3"});
    Server.AddEvent(cal, master);
    for (int day = 1; day <= 3; ++day) {
        QJsonObject instance = GoogleEvent(QStringLiteral("Daily"), day, 9);
        instance.insert("id", QStringLiteral("s1_%1").arg(day));
        instance.insert("recurringEventId", "s1");
        instance.insert("originalStartTime", QJsonObject{{"dateTime", GoogleTime(day, 9)}});
        Server.AddEvent(cal, instance);
    }
    // Both directions that send to Google run in turn on the same series. The place differs, "Room
    // 2" then "Room 3", so the second round cannot pass on what the first one wrote.
    for (const TSyncDirection direction : {sd2Way, sdFromVexa}) {
        SCOPED_TRACE(int(direction));
        // Brings both sides level and makes sure the pair exists before the local edit.
        ASSERT_TRUE(Sync(direction, false, false).Completed);
        TSyncInfoList pairs(*DB, stGoogle);
        pairs.Load(7, EventsKindKey);
        const qsizetype at = pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("s1")), false);
        ASSERT_GE(at, 0);
        ASSERT_EQ(pairs.Get(at)->ID2Str(), QStringLiteral("s1_1"));
        const qint64 local = pairs.Get(at)->idLocalRecord();
        QThread::msleep(20);
        const QString place = direction == sd2Way ? QStringLiteral("Room 2") : QStringLiteral("Room 3");
        {
            TTaskList list(*DB);
            list.LoadAccount(1, TDateTime(), TDateTime());
            TTask* t = nullptr;
            for (qsizetype i = 0; i < list.Count(); ++i)
                if (list[i]->idItem() == local) t = list[i];
            ASSERT_NE(t, nullptr);
            // The series' first occurrence changed on its own.
            t->MarkOccurrenceChanged();
            ASSERT_EQ(t->Repeating(), 2);
            t->SetLocation(place);
            list.Store(false, false);
        }
        const TResult r = Sync(direction, false, false);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        // The part before the first "TasksCount " belongs to the newest run. Without the cut,
        // lines of earlier runs could satisfy or break the checks below. If the marker were
        // missing, indexOf would give -1 and left() would keep the whole text.
        QString log = ActionLogText();
        log = log.left(log.indexOf(QStringLiteral("TasksCount "))); // this run's lines
        // Listed with its series: written as the instance it is.
        EXPECT_TRUE(log.contains(QStringLiteral("Copy1 %1 s1_1").arg(local))) << log.toStdString();
        // "Copy3" is logged when the event had to be fetched by its identifier, as the test with
        // unlisted events shows. Here the instance was listed, so the line must be absent.
        EXPECT_FALSE(log.contains(QStringLiteral("Copy3 "))) << log.toStdString();
        EXPECT_EQ(Server.FindEvent(cal, QStringLiteral("s1_1")).value("location").toString(), place);
        // The change belongs to one occurrence, so the master must stay without a location;
        // writing it there would affect the whole series.
        EXPECT_TRUE(Server.FindEvent(cal, QStringLiteral("s1")).value("location").toString().isEmpty());
    }
}

// A series whose first occurrence was changed locally: a later change on
// Google to the first instance reaches that local row, listed with its
// series or on its own, and is not taken for a new event.
TEST_F(GoogleEventSyncTest, aGoogleChangeToTheFirstInstanceReachesTheChangedFirstOccurrence) {
    // The first round uses full listings, where the changed instance arrives with its series. The
    // second uses incremental ones, where it arrives without the unchanged master. The ids v1 and
    // v2 keep the rounds apart.
    for (const bool incremental : {false, true}) {
        SCOPED_TRACE(incremental);
        Server.SetIncrementalCalendarSync(incremental);
        const QString cal = Server.AddCalendar(incremental ? QStringLiteral("Inc") : QStringLiteral("Full"));
        const QString id = incremental ? QStringLiteral("v2") : QStringLiteral("v1");
        QJsonObject master = GoogleEvent(QStringLiteral("Standup ") + id, 1, 9);
        master.insert("id", id);
        master.insert("recurrence", QJsonArray{"RRULE:FREQ=DAILY;COUNT=3"});
        Server.AddEvent(cal, master);
        for (int day = 1; day <= 3; ++day) {
            QJsonObject instance = GoogleEvent(QStringLiteral("Standup ") + id, day, 9);
            instance.insert("id", QStringLiteral("%1_%2").arg(id).arg(day));
            instance.insert("recurringEventId", id);
            instance.insert("originalStartTime", QJsonObject{{"dateTime", GoogleTime(day, 9)}});
            Server.AddEvent(cal, instance);
        }
        const QString first = id + QStringLiteral("_1");
        ASSERT_TRUE(Sync(sd2Way, false, false).Completed);
        TSyncInfoList pairs(*DB, stGoogle);
        pairs.Load(7, EventsKindKey);
        const qsizetype at = pairs.IndexOfSyncInfo(TextHash64(id), false);
        ASSERT_GE(at, 0);
        ASSERT_EQ(pairs.Get(at)->ID2Str(), first);
        const qint64 local = pairs.Get(at)->idLocalRecord();
        // Fills the caller's list and returns a pointer into it, so the list must live as long as
        // the row is used. Gives null when the row is gone.
        const auto localRow = [&](TTaskList& List) -> TTask* {
            List.LoadAccount(1, TDateTime(), TDateTime());
            for (qsizetype i = 0; i < List.Count(); ++i)
                if (List[i]->idItem() == local) return List[i];
            return nullptr;
        };
        QThread::msleep(20);
        {
            TTaskList list(*DB);
            TTask* t = localRow(list);
            ASSERT_NE(t, nullptr);
            t->MarkOccurrenceChanged();
            t->SetLocation(QStringLiteral("Room 1"));
            list.Store(false, false);
        }
        // Sends the local edit out, so both sides agree before Google's own change is made.
        ASSERT_TRUE(Sync(sd2Way, false, false).Completed);
        ASSERT_EQ(Server.FindEvent(cal, first).value("location").toString(), QStringLiteral("Room 1"));
        // Counted after the local edit was stored and sent. The inner list is gone before the next
        // run starts.
        const qsizetype before = [&] {
            TTaskList list(*DB);
            list.LoadAccount(1, TDateTime(), TDateTime());
            return list.Count();
        }();

        // The stamp lies a minute ahead, so it is later than anything the run just before wrote
        // into the pair.
        Server.ChangeEvent(cal, first,
                           {{"location", "Room 9"},
                            {"updated", QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODateWithMs)}});
        const TResult r = Sync(sd2Way, false, false);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        QString log = ActionLogText();
        log = log.left(log.indexOf(QStringLiteral("TasksCount "))); // this run's lines
        // The line names the Google instance first and the local row second, as the copy goes
        // towards the program. An "Add3" line would mean that the instance was taken for a new
        // event.
        EXPECT_TRUE(log.contains(QStringLiteral("Copy4 %1 %2").arg(first).arg(local))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Add3 "))) << log.toStdString();
        TTaskList list(*DB);
        TTask* t = localRow(list);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Location(), QStringLiteral("Room 9"));
        // localRow() has just loaded this list, so its count is the state after the run. One row
        // more would be a duplicate of the first occurrence.
        EXPECT_EQ(list.Count(), before);
    }
}

// A new local series goes to Google as one recurring event: the instances
// Google lists for it pair with the local occurrence rows (the first with
// the master), and none of them comes back as a new event.
TEST_F(GoogleEventSyncTest, aNewLocalSeriesPairsWithTheInstancesGoogleMakes) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    const qint64 master = AddEvent(LocalCalendar(QStringLiteral("Work")), QStringLiteral("Series"), 1, 9);
    {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        // FindItem() is not typed for tasks, hence the cast. The pointer belongs to the list and
        // is valid only inside this block.
        TTask* t = static_cast<TTask*>(list.FindItem(master));
        ASSERT_NE(t, nullptr);
        TTaskRepeatInfo& info = t->RepeatInfo();
        // The start date is set before the rule is read into the same object. It is the event's
        // own day without the time, so the first occurrence falls on the existing row.
        info.SetStartDate(t->StartTime().DatePart());
        StrToRepeatInfo(QStringLiteral("RRULE:FREQ=DAILY;COUNT=3"), info);
        info.Store(false);
    }
    // Storing the rule has made the occurrence rows: COUNT=3 gives three local rows, the master
    // among them.
    ASSERT_EQ(LocalTitles(), QStringList(3, QStringLiteral("Series")));
    // The first run sends the series, the second meets the instances Google made from it. The
    // titles must be the same after both; an instance taken for a new event would give a fourth
    // local row.
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        const TResult r = Sync(sd2Way, false, true);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        EXPECT_EQ(LocalTitles(), QStringList(3, QStringLiteral("Series")));
        // The master and its three instances, nothing more.
        EXPECT_EQ(GoogleTitles(work), QStringList(4, QStringLiteral("Series")));
    }
    TSyncInfoList pairs(*DB, stGoogle);
    pairs.Load(7, EventsKindKey);
    QString masterID;
    // Only the master carries "recurrence", which tells it apart from its instances; its
    // identifier was chosen by the server.
    for (const QJsonObject& e : Server.FindCalendar(work).Events)
        if (e.contains("recurrence")) masterID = e.value("id").toString();
    const qsizetype at = pairs.IndexOfSyncInfo(TextHash64(masterID), false);
    ASSERT_GE(at, 0);
    EXPECT_EQ(pairs.Get(at)->idLocalRecord(), master);
    EXPECT_TRUE(pairs.Get(at)->ID2Str().startsWith(masterID + u'_')) << pairs.Get(at)->ID2Str().toStdString();
    // The further instances are paired each with its own occurrence row.
    QSet<qint64> rows;
    // Skips the master and its first instance, which share one pair. Every other event must have a
    // pair of its own that does not point to the local master.
    for (const QJsonObject& e : Server.FindCalendar(work).Events) {
        const QString id = e.value("id").toString();
        if (id == masterID || id == pairs.Get(at)->ID2Str()) continue;
        const qsizetype p = pairs.IndexOfSyncInfo(TextHash64(id), false);
        ASSERT_GE(p, 0) << id.toStdString();
        EXPECT_NE(pairs.Get(p)->idLocalRecord(), master);
        rows.insert(pairs.Get(p)->idLocalRecord());
    }
    // Three instances less the first leave two. A set drops duplicates, so two instances paired
    // with the same row would give 1.
    EXPECT_EQ(rows.size(), 2);
}

// With incremental listings an unchanged event is not listed: it keeps its
// pair and its local event, and a local change to it is written to the
// event fetched by its identifier.
TEST_F(GoogleEventSyncTest, anUnlistedEventStaysAndItsLocalChangeGoesToTheEventFetchedById) {
    // Makes the server answer a sync token with the changes alone, so what did not change is
    // missing from the listing.
    Server.SetIncrementalCalendarSync(true);
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    const QString single = Server.AddEvent(cal, GoogleEvent(QStringLiteral("Single"), 1, 8));
    QJsonObject master = GoogleEvent(QStringLiteral("Daily"), 1, 9);
    master.insert("id", "u1");
    master.insert("recurrence", QJsonArray{"RRULE:FREQ=DAILY;COUNT=3"});
    Server.AddEvent(cal, master);
    for (int day = 1; day <= 3; ++day) {
        QJsonObject instance = GoogleEvent(QStringLiteral("Daily"), day, 9);
        instance.insert("id", QStringLiteral("u1_%1").arg(day));
        instance.insert("recurringEventId", "u1");
        instance.insert("originalStartTime", QJsonObject{{"dateTime", GoogleTime(day, 9)}});
        Server.AddEvent(cal, instance);
    }
    ASSERT_TRUE(Sync(sd2Way, true, false).Completed);
    const QStringList titles = LocalTitles();
    const int rows = PairRows(EventsKindKey);
    ASSERT_FALSE(Tokens.isEmpty());

    size_t before = Server.Requests().size();
    // Nothing changed, so the events are absent from the listing although deletions are switched
    // on. Absence must not be read as a deletion: titles, pair rows and Google stay as they were.
    ASSERT_TRUE(Sync(sd2Way, true, false).Completed);
    EXPECT_EQ(Writes(before), 0);
    EXPECT_EQ(LocalTitles(), titles);
    EXPECT_EQ(PairRows(EventsKindKey), rows);

    TSyncInfoList pairs(*DB, stGoogle);
    pairs.Load(7, EventsKindKey);
    const qsizetype series = pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("u1")), false);
    const qsizetype one = pairs.IndexOfSyncInfo(TextHash64(single), false);
    ASSERT_GE(series, 0);
    ASSERT_GE(one, 0);
    const qint64 seriesLocal = pairs.Get(series)->idLocalRecord(), singleLocal = pairs.Get(one)->idLocalRecord();
    QThread::msleep(20);
    {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        for (qsizetype i = 0; i < list.Count(); ++i) {
            // The series' row is marked as a changed occurrence, so that only its first instance
            // is meant. The single event needs no such mark.
            if (list[i]->idItem() == seriesLocal) {
                list[i]->MarkOccurrenceChanged();
                list[i]->SetLocation(QStringLiteral("Hall"));
            } else if (list[i]->idItem() == singleLocal) {
                list[i]->SetLocation(QStringLiteral("Desk"));
            }
        }
        list.Store(false, false);
    }
    before = Server.Requests().size();
    const TResult r = Sync(sd2Way, true, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    QString log = ActionLogText();
    log = log.left(log.indexOf(QStringLiteral("TasksCount ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Copy3 %1 u1_1").arg(seriesLocal))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Copy3 %1 %2").arg(singleLocal).arg(single))) << log.toStdString();
    // Collects the single events that were fetched, by the last part of the path. Exactly the two
    // edited ones are expected, so the run must not fetch every unlisted event.
    QStringList fetched;
    const auto requests = Server.Requests();
    for (size_t i = before; i < requests.size(); ++i)
        if (requests[i].Method == "GET" && requests[i].Path().contains("/events/"))
            fetched << QString::fromUtf8(requests[i].Path()).section(u'/', -1);
    fetched.sort();
    // Only the fetched list is sorted. The expected one is written in order and relies on the
    // server's own identifier sorting before "u1_1".
    EXPECT_EQ(fetched.join(u','), QStringList({single, QStringLiteral("u1_1")}).join(u','));
    EXPECT_EQ(Server.FindEvent(cal, QStringLiteral("u1_1")).value("location").toString(), QStringLiteral("Hall"));
    EXPECT_EQ(Server.FindEvent(cal, single).value("location").toString(), QStringLiteral("Desk"));
    EXPECT_EQ(LocalTitles(), titles);
}

TEST_F(GoogleEventSyncTest, aCancelledMasterDeletesTheWholeLocalSeries) {
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    QJsonObject master = GoogleEvent(QStringLiteral("Weekly"), 1, 9);
    master.insert("id", "w1");
    master.insert("recurrence", QJsonArray{"RRULE:FREQ=DAILY;COUNT=3"});
    Server.AddEvent(cal, master);
    for (int day = 1; day <= 3; ++day) {
        QJsonObject instance = GoogleEvent(QStringLiteral("Weekly"), day, 9);
        instance.insert("id", QStringLiteral("w1_%1").arg(day));
        instance.insert("recurringEventId", "w1");
        instance.insert("originalStartTime", QJsonObject{{"dateTime", GoogleTime(day, 9)}});
        Server.AddEvent(cal, instance);
    }
    ASSERT_TRUE(Sync(sd2Way, true, false).Completed);
    ASSERT_FALSE(LocalTitles().isEmpty());
    {
        TGCalendars c;
        c.SetEndpoints(Server.URL(), Server.URL());
        c.ClientID = QStringLiteral("drive-client");
        c.ClientSecret = QStringLiteral("drive-secret");
        c.SetRefreshToken(QStringLiteral("1//refresh-0"));
        c.LoadCalendars(QString(), marNoRestrictions);
        // Only the master is named here. Cancelling a first instance removes one event, while
        // cancelling the master has to take all occurrence rows with it.
        c.GetCalendar(0)->DeleteEventByID(QStringLiteral("w1"), false);
    }
    const TResult r = Sync(sd2Way, true, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_TRUE(LocalTitles().isEmpty()) << LocalTitles().join(u',').toStdString();
}

// Runs one scenario for both settings: two paired events, one deleted on each side, then a two-way
// run. The switch alone decides whether the deletions cross.
void GoogleEventSyncTest::CheckDeletions(bool DeleteItems) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(work, GoogleEvent(QStringLiteral("G"), 1, 9));
    AddEvent(0, QStringLiteral("L"), 2, 9);
    ASSERT_TRUE(Sync(sd2Way, DeleteItems, false).Completed);
    ASSERT_EQ(LocalTitles(), (QStringList{"G", "L"}));
    ASSERT_EQ(GoogleTitles(work), (QStringList{"G", "L"}));
    // G deleted locally, L cancelled on Google.
    {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list[i]->Title() == u"G") DeleteTask(list[i], true, true, false);
        TGCalendars c;
        c.SetEndpoints(Server.URL(), Server.URL());
        c.ClientID = QStringLiteral("drive-client");
        c.ClientSecret = QStringLiteral("drive-secret");
        c.SetRefreshToken(QStringLiteral("1//refresh-0"));
        c.LoadCalendars(QString(), marNoRestrictions);
        // The run created "L" on Google under an identifier the test does not know, so the events
        // are loaded and searched by title.
        c.GetCalendar(0)->LoadEvents();
        for (int i = 0; i < c.GetCalendar(0)->EventCount(); ++i)
            if (c.GetCalendar(0)->GetEvent(i)->Title == u"L") c.GetCalendar(0)->GetEvent(i)->Delete(false);
    }
    const TResult r = Sync(sd2Way, DeleteItems, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    if (DeleteItems) {
        EXPECT_TRUE(LocalTitles().isEmpty()) << LocalTitles().join(u',').toStdString();
        EXPECT_TRUE(GoogleTitles(work).isEmpty()) << GoogleTitles(work).join(u',').toStdString();
        // Batches are used for deletions sent to Google, so none may be recorded when the switch
        // is off.
        EXPECT_FALSE(Server.BatchSizes().empty()); // the Google deletion went in a batch
    } else {
        // Neither deletion crosses; the event deleted locally loses its pair
        // and comes back from Google as a new one.
        EXPECT_EQ(LocalTitles(), (QStringList{"G", "L"}));
        EXPECT_EQ(GoogleTitles(work), (QStringList{"G"}));
        EXPECT_TRUE(Server.BatchSizes().empty());
    }
}

TEST_F(GoogleEventSyncTest, deletionsCrossBothWaysWithDeleteItems) {
    CheckDeletions(true);
}
TEST_F(GoogleEventSyncTest, deletionsStayOnTheirSideWithoutDeleteItems) {
    CheckDeletions(false);
}

// One combination to test: the way the second run goes and whether it may delete.
struct TEventDirectionCase {
    TSyncDirection Direction;
    bool DeleteItems;
};

// Adds the parameter to the common fixture, so each combination starts with its own server,
// database and tokens.
class GoogleEventDirectionTest : public GoogleEventSyncTest,
                                 public ::testing::WithParamInterface<TEventDirectionCase> {};

// Category mode: after a first run pairs G and L, G is deleted locally, L
// cancelled on Google, and each side makes a new event (N locally, M on
// Google).
TEST_P(GoogleEventDirectionTest, deletionsAndNewEventsFollowTheDirectionAndTheDeletionSwitch) {
    const auto [direction, deleteItems] = GetParam();
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(work, GoogleEvent(QStringLiteral("G"), 1, 9));
    AddEvent(0, QStringLiteral("L"), 2, 9);
    // The setup run is two-way without deletions in every case, whatever direction is under test,
    // so all cases start from the same two pairs.
    ASSERT_TRUE(Sync(sd2Way, false, false).Completed);
    ASSERT_EQ(LocalTitles(), (QStringList{"G", "L"}));
    ASSERT_EQ(GoogleTitles(work), (QStringList{"G", "L"}));
    {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list[i]->Title() == u"G") DeleteTask(list[i], true, true, false);
        TGCalendars c;
        c.SetEndpoints(Server.URL(), Server.URL());
        c.ClientID = QStringLiteral("drive-client");
        c.ClientSecret = QStringLiteral("drive-secret");
        c.SetRefreshToken(QStringLiteral("1//refresh-0"));
        c.LoadCalendars(QString(), marNoRestrictions);
        c.GetCalendar(0)->LoadEvents();
        for (int i = 0; i < c.GetCalendar(0)->EventCount(); ++i)
            if (c.GetCalendar(0)->GetEvent(i)->Title == u"L") c.GetCalendar(0)->GetEvent(i)->Delete(false);
    }
    // N and M are made after the pairing run, so neither has a pair. That is what sets them apart
    // from G and L, whose pairs show that the missing side was deleted.
    AddEvent(0, QStringLiteral("N"), 3, 9);
    Server.AddEvent(work, GoogleEvent(QStringLiteral("M"), 4, 9));
    QThread::msleep(20);

    const TResult r = Sync(direction, deleteItems, false);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    // A two-way run sets both flags and a one-way run just one. The expected lists are built from
    // them and the switch.
    const bool toGoogle = direction != sdToVexa, toLocal = direction != sdFromVexa;
    QStringList local, google;
    // G: deleted on Google with the switch (one-way to Google or two-way);
    // otherwise its unpaired Google event comes back where events come in.
    if (!(toGoogle && deleteItems)) google << "G";
    // Comes back locally only where events come in and the deletion did not cross. One-way to the
    // program this holds even with the switch on, because Google's copy stays.
    if (toLocal && !(toGoogle && deleteItems)) local << "G";
    // L: deleted locally with the switch where Google's deletions come in;
    // one-way to Google its pair goes and the event is sent again.
    if (!(toLocal && deleteItems)) local << "L";
    // Does not depend on the switch: in this direction the cancellation on Google is not taken
    // over, and the local event counts as one still to be sent.
    if (direction == sdFromVexa) google << "L";
    // N and M: copied where the direction sends them, else deleted with
    // the switch.
    if (!(direction == sdToVexa && deleteItems)) local << "N";
    // Unlike the local list, this needs no look at the switch: N reaches Google just where the
    // direction sends events there.
    if (toGoogle) google << "N";
    if (toLocal) local << "M";
    if (!(direction == sdFromVexa && deleteItems)) google << "M";
    // Worked out with the switch on, both sides end alike: M and N for two-way, L and N one-way to
    // Google, G and M one-way to the program. Two-way without it gives G, L, M, N locally and G,
    // M, N on Google.
    local.sort();
    google.sort();
    EXPECT_EQ(LocalTitles().join(u','), local.join(u','));
    EXPECT_EQ(GoogleTitles(work).join(u','), google.join(u','));
}

INSTANTIATE_TEST_SUITE_P(CategoryMode, GoogleEventDirectionTest,
                         ::testing::Values(TEventDirectionCase{sd2Way, false}, TEventDirectionCase{sd2Way, true},
                                           TEventDirectionCase{sdFromVexa, false}, TEventDirectionCase{sdFromVexa, true},
                                           TEventDirectionCase{sdToVexa, false}, TEventDirectionCase{sdToVexa, true}),
                         [](const ::testing::TestParamInfo<TEventDirectionCase>& Info) {
                             // Builds the test's name from the case, such as "ToGoogleDeleting"
                             // for sdFromVexa with deletions. Names must be unique and may hold
                             // only letters, digits and underscores, so a new case needs a
                             // distinct one.
                             return std::string(Info.param.Direction == sd2Way       ? "TwoWay"
                                                : Info.param.Direction == sdFromVexa ? "ToGoogle"
                                                                                     : "FromGoogle") +
                                    (Info.param.DeleteItems ? "Deleting" : "Keeping");
                         });

} // namespace googleeventsynctest
