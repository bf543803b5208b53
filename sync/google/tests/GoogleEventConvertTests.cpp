// The event conversions between Google Calendar events of the loopback
// service and local events of an embedded program database.

#include "core/db/WriteTransaction.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "sync/google/GoogleEventConvert.h"
#include "testing/GoogleDriveServer.h"
#include "testing/OutsideJudge.h"
#include "testing/ZoneScope.h"

#include <QDateTime>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace googleeventconverttest {

using namespace GoogleSync;
using GoogleCalendar::TGCalendar;
using GoogleCalendar::TGEvent;
using vexatest::GoogleDriveServer;

// Red sits in the lowest byte and blue in the third, so RGB(0xdc, 0x20, 0x20) gives 0x2020dc, not
// the 0xdc2020 of web notation.
TColor RGB(int r, int g, int b) {
    return TColor(r | (g << 8) | (b << 16));
}

// Days from today at a time of day, as the service writes a dateTime.
QString GoogleTime(int Days, int Hour) {
    // Qt's ISO format writes no offset for a plain local time. Converting to an explicit offset
    // first makes the text end in one, such as +01:00 for Berlin in winter, so it names a definite
    // instant.
    const QDateTime t(QDate::currentDate().addDays(Days), QTime(Hour, 0));
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

// Hour + Hours has to stay below 24, because QTime(24, 0) is invalid and the end does not roll
// over to the next day.
QJsonObject Timed(int Days, int Hour, int Hours = 1) {
    return QJsonObject{{"start", QJsonObject{{"dateTime", GoogleTime(Days, Hour)}}},
                       {"end", QJsonObject{{"dateTime", GoogleTime(Days, Hour + Hours)}}}};
}

// The order of the minutes is kept in the array. The tests compare reminders as ordered lists, so
// it matters.
QJsonArray Overrides(std::initializer_list<int> Minutes) {
    QJsonArray a;
    for (int m : Minutes) a.append(QJsonObject{{"method", "popup"}, {"minutes", m}});
    return a;
}

class GoogleEventConvertTest : public vexatest::SchemaTest {
protected:
    // The base set-up runs first because the lists below are built on *DB. The endpoints point at
    // the loopback server before a test makes its first request.
    void SetUp() override {
        SchemaTest::SetUp();
        Client.SetEndpoints(Server.URL(), Server.URL());
        Client.ClientID = QStringLiteral("drive-client");
        Client.ClientSecret = QStringLiteral("drive-secret");
        Client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        Tasks = std::make_unique<TTaskList>(*DB);
        Categories = std::make_unique<TCategoryList>(*DB);
        Categories->Load();
        // Both lists have the same kind but play different parts in the tests: Pairs ties Google
        // event ids to local events, CalendarPairs ties Google calendar ids to local calendars.
        Pairs = std::make_unique<TSyncInfoList>(*DB, stGoogle);
        CalendarPairs = std::make_unique<TSyncInfoList>(*DB, stGoogle);
    }
    void TearDown() override {
        // The lists were constructed on *DB, so they are released before the base class tears its
        // fixture down.
        Pairs.reset();
        CalendarPairs.reset();
        Categories.reset();
        Tasks.reset();
        SchemaTest::TearDown();
    }

    // The event as the client loads it from the service.
    TGEvent* Load(const QString& CalendarID, const QString& EventID) {
        // Calendars and events are fetched again on every call, so a check after a write works on
        // what the server holds now. An unknown calendar gives nullptr. Most tests dereference the
        // result directly and so rely on the calendar and event having been added first.
        Client.LoadCalendars(QString(), marNoRestrictions);
        for (int i = 0; i < Client.CalendarCount(); ++i) {
            TGCalendar* c = Client.GetCalendar(i);
            if (c->ID() != CalendarID) continue;
            c->LoadEvents();
            return c->FindEventByID(EventID);
        }
        return nullptr;
    }
    // Makes a one-hour event that belongs to Tasks and is not stored here. Times are fractions of
    // a day: Days 1 and Hour 10 give today + 1 + 10/24. Reminders lie 5, 10, 15 and so on minutes
    // before the start, so Reminders = 2 gives 5 and 10.
    TTask* NewTask(int Days, int Hour, int Reminders = 0) {
        TTask* t = Tasks->AddNew();
        t->SetStartTime(TDateTime(TDateTime::Today().Value() + Days + Hour / 24.0));
        t->SetEndTime(TDateTime(TDateTime::Today().Value() + Days + (Hour + 1) / 24.0));
        t->SetTitle(QStringLiteral("Local"));
        for (int i = 0; i < Reminders; ++i)
            t->Reminders().AddNew()->SetTime(TDateTime(t->StartTime().Value() - (i + 1) * 5 / 1440.0));
        return t;
    }
    // Turns reminder times back into minutes before the start, in list order. The times are
    // floating-point days, so 5 minutes may come back as 4.9999; rounding gives 5 where a bare
    // cast would give 4.
    std::vector<int> LocalMinutes(TTask& T) {
        std::vector<int> m;
        for (qsizetype i = 0; i < T.Reminders().Count(); ++i)
            m.push_back(int(std::lround((T.StartTime().Value() - T.Reminders().Get(i)->Time().Value()) * 1440)));
        return m;
    }
    // Reads the minutes in the order the service holds them. A missing key yields an empty object
    // or array in Qt, so an event without overrides gives an empty vector.
    std::vector<int> GoogleMinutes(const QJsonObject& Event) {
        std::vector<int> m;
        for (const QJsonValue& v : Event.value("reminders").toObject().value("overrides").toArray())
            m.push_back(v.toObject().value("minutes").toInt());
        return m;
    }

    // Members are constructed in declaration order and destroyed in reverse, so the zone comes
    // before the server, the client and the lists and goes after them.
    vexatest::TZoneScope Zone{"Europe/Berlin"};
    GoogleDriveServer Server;
    TGCalendars Client;
    std::unique_ptr<TTaskList> Tasks;
    std::unique_ptr<TCategoryList> Categories;
    std::unique_ptr<TSyncInfoList> Pairs, CalendarPairs;
};

TEST_F(GoogleEventConvertTest, remindersAreCopiedOneForOneAndPastEventsKeepTheirs) {
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    QJsonObject e = Timed(1, 10);
    e.insert("summary", "three");
    e.insert("reminders", QJsonObject{{"useDefault", false}, {"overrides", Overrides({10, 30, 60})}});
    const QString three = Server.AddEvent(cal, e);
    // Inserting an existing key replaces its value, so this event differs from the first in its
    // times only and still carries the reminders 10, 30 and 60.
    e.insert("start", Timed(-1, 10).value("start"));
    e.insert("end", Timed(-1, 10).value("end"));
    const QString past = Server.AddEvent(cal, e);

    // Google's three onto a local event with two.
    TTask* local = NewTask(1, 10, 2);
    // The local reminders start as 5 and 10. The expected list holds Google's three alone, so
    // neither old time may survive beside them.
    GoogleEventToTask(*Load(cal, three), *local, *Categories, *Pairs, CalendarPairs.get());
    EXPECT_EQ(LocalMinutes(*local), (std::vector<int>{10, 30, 60}));
    // An event that started before today keeps the local reminders.
    TTask* earlier = NewTask(-1, 10, 2);
    GoogleEventToTask(*Load(cal, past), *earlier, *Categories, *Pairs, CalendarPairs.get());
    EXPECT_EQ(LocalMinutes(*earlier), (std::vector<int>{5, 10}));

    // Three local reminders onto a Google event with two; seven send five.
    QJsonObject two = Timed(2, 9);
    two.insert("summary", "two");
    two.insert("reminders", QJsonObject{{"useDefault", false}, {"overrides", Overrides({1, 2})}});
    const QString twoID = Server.AddEvent(cal, two);
    TTask* three2 = NewTask(2, 9, 3);
    ASSERT_TRUE(TaskToGoogleEvent(*three2, *Load(cal, twoID), Client, false, CalendarPairs.get()));
    EXPECT_EQ(GoogleMinutes(Server.FindEvent(cal, twoID)), (std::vector<int>{5, 10, 15}));
    // The seven reminders lie at 5 to 35 minutes, and the two furthest from the start, 30 and 35,
    // are left out. The event already holds three from the previous write, so this also shows that
    // the list is replaced and not extended.
    TTask* seven = NewTask(2, 9, 7);
    ASSERT_TRUE(TaskToGoogleEvent(*seven, *Load(cal, twoID), Client, false, CalendarPairs.get()));
    EXPECT_EQ(GoogleMinutes(Server.FindEvent(cal, twoID)), (std::vector<int>{5, 10, 15, 20, 25}));
    // Google applies an event's own overrides only while useDefault is false.
    EXPECT_FALSE(Server.FindEvent(cal, twoID).value("reminders").toObject().value("useDefault").toBool());
}

TEST_F(GoogleEventConvertTest, busyTitlesPlaceholderOrganizersAndSeriesRows) {
    const QString busy = Server.AddCalendar(QStringLiteral("Busy"), QStringLiteral("freeBusyReader"));
    QJsonObject e = Timed(3, 8);
    // This summary must not reach the local event: with free/busy access the title is language
    // text 3916 instead.
    e.insert("summary", "hidden");
    e.insert("organizer", QJsonObject{{"email", GooglePlaceholderOrganizer.toUpper()}});
    const QString id = Server.AddEvent(busy, e);
    TTask* t = NewTask(3, 8);
    TGEvent* event = Load(busy, id);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GoogleEventTitle(*event), GetLangStr(3916));
    GoogleEventToTask(*event, *t, *Categories, *Pairs, CalendarPairs.get());
    EXPECT_EQ(t->Title(), GetLangStr(3916));
    EXPECT_TRUE(t->GetStatusReadOnly());
    // Nothing is written to a read-only calendar.
    const size_t before = Server.Requests().size();
    EXPECT_TRUE(TaskToGoogleEvent(*t, *event, Client, false, CalendarPairs.get()));
    EXPECT_EQ(Server.Requests().size(), before);

    // An instance: Repeating 2 when moved from its original start, else 1,
    // under the master's local event when the master is paired.
    const QString cal = Server.AddCalendar(QStringLiteral("Series"));
    // This instance was due at 10:00 and now starts at 12:00, which makes it a moved one with
    // Repeating 2. The next one starts at its original 10:00 and gets 1.
    QJsonObject moved = Timed(5, 12);
    moved.insert("summary", "moved");
    moved.insert("recurringEventId", "master1");
    moved.insert("originalStartTime", QJsonObject{{"dateTime", GoogleTime(5, 10)}});
    moved.insert("id", "master1_20260105");
    Server.AddEvent(cal, moved);
    QJsonObject kept = Timed(6, 10);
    kept.insert("summary", "kept");
    kept.insert("recurringEventId", "master1");
    kept.insert("originalStartTime", QJsonObject{{"dateTime", GoogleTime(6, 10)}});
    kept.insert("id", "master1_20260106");
    Server.AddEvent(cal, kept);
    // The parent is found through this pair: the hash and text of the master's Google id lead to
    // local id 4242. No local event with that id is created here, so the expected idParent can
    // only come from the pair.
    Pairs->Add(TextHash64(QStringLiteral("master1")), 4242, 0, QStringLiteral("master1"), QString());
    TTask* a = NewTask(5, 12);
    GoogleEventToTask(*Load(cal, QStringLiteral("master1_20260105")), *a, *Categories, *Pairs, CalendarPairs.get());
    EXPECT_EQ(a->idParent(), 4242);
    EXPECT_EQ(a->Repeating(), 2);
    TTask* b = NewTask(6, 10);
    GoogleEventToTask(*Load(cal, QStringLiteral("master1_20260106")), *b, *Categories, *Pairs, CalendarPairs.get());
    EXPECT_EQ(b->Repeating(), 1);

    // A rule the reader refuses leaves the event single.
    QJsonObject bad = Timed(7, 10);
    bad.insert("summary", "bad rule");
    bad.insert("recurrence", QJsonArray{"RRULE:W2 MO WE #x"});
    const QString badID = Server.AddEvent(cal, bad);
    TTask* c = NewTask(7, 10);
    GoogleEventToTask(*Load(cal, badID), *c, *Categories, *Pairs, CalendarPairs.get());
    EXPECT_EQ(c->Repeating(), 0);
}

// A Google series whose rule the program cannot hold (a frequency it has no
// record for) stays a single event here, and writing that
// single event back keeps the series' lines on Google: the program never
// showed the series, so it cannot have ended it.
TEST_F(GoogleEventConvertTest, aSeriesTheProgramCannotHoldStaysWholeOnGoogle) {
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    // Each inner list is the full recurrence of one event. The second adds an EXDATE and the third
    // a second RRULE, so keeping just the first line would be noticed.
    const QJsonArray rules[] = {{"RRULE:FREQ=HOURLY;COUNT=5"},
                                {"RRULE:FREQ=MINUTELY;INTERVAL=30", "EXDATE:20260310T100000Z"},
                                {"RRULE:FREQ=SECONDLY;INTERVAL=3600", "RRULE:FREQ=HOURLY;INTERVAL=7"}};
    for (const QJsonArray& lines : rules) {
        SCOPED_TRACE(lines.first().toString().toStdString());
        QJsonObject e = Timed(7, 10);
        e.insert("summary", "odd series");
        e.insert("recurrence", lines);
        const QString id = Server.AddEvent(cal, e);
        TTask* t = NewTask(7, 10);
        GoogleEventToTask(*Load(cal, id), *t, *Categories, *Pairs, CalendarPairs.get());
        EXPECT_EQ(t->Repeating(), 0);
        // The new title proves that a write took place. Without it, an untouched recurrence could
        // also mean that nothing was sent.
        t->SetTitle(QStringLiteral("renamed here"));
        ASSERT_TRUE(TaskToGoogleEvent(*t, *Load(cal, id), Client, false, CalendarPairs.get()));
        EXPECT_EQ(Server.FindEvent(cal, id).value("summary").toString(), QStringLiteral("renamed here"));
        EXPECT_EQ(Server.FindEvent(cal, id).value("recurrence").toArray(), lines);
    }
}

// A series that ends on a day, in zones on both sides of UTC: Google keeps
// UNTIL as the UTC instant that ends the user's last day. Read here, the
// series ends on that local day; written back, the series on Google has as
// many occurrences as here (a recurrence library expands what was written).
TEST_F(GoogleEventConvertTest, aSeriesEndingOnADayKeepsItsLastOccurrenceInEveryZone) {
    for (const char* zone : {"America/Los_Angeles", "Europe/Berlin", "Asia/Tokyo", "UTC"}) {
        SCOPED_TRACE(zone);
        // The zone is set before the dates are worked out, because currentDate depends on the
        // local zone.
        vexatest::TZoneScope scope(zone);
        const QTimeZone tz(zone);
        // The last day is two days after the first, so a daily rule has three occurrences, the
        // number expected at the end.
        const QDate first = QDate::currentDate().addDays(10), last = first.addDays(2);
        const QDateTime start(first, QTime(18, 0), tz);
        // The end of the local day can fall on another UTC date. In Tokyo 23:59:59 is 14:59:59Z on
        // the same day; in Los Angeles it is 06:59:59Z or 07:59:59Z on the next. Taking the date
        // straight from UNTIL would make the series a day too long there.
        const QString until = QDateTime(last, QTime(23, 59, 59), tz).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        const QString cal = Server.AddCalendar(QString::fromLatin1(zone));
        const QString id = Server.AddEvent(
            cal, QJsonObject{{"summary", "Evening class"},
                             {"start", QJsonObject{{"dateTime", start.toString(Qt::ISODate)}}},
                             {"end", QJsonObject{{"dateTime", start.addSecs(3600).toString(Qt::ISODate)}}},
                             {"recurrence", QJsonArray{QStringLiteral("RRULE:FREQ=DAILY;UNTIL=") + until}}});
        // No times are set here, unlike in NewTask; they are left to the conversion.
        TTask* t = Tasks->AddNew();
        {
            // As in the event pass: the series rows are written in its transaction.
            TWriteTransaction transaction(*DB);
            GoogleEventToTask(*Load(cal, id), *t, *Categories, *Pairs, CalendarPairs.get());
            Tasks->Store(true, false);
            transaction.Commit();
        }
        // For the master of a series Repeating is 1 as well. The test stops here if it is not,
        // since the repeat record is read next.
        ASSERT_EQ(t->Repeating(), 1);
        int y, m, d;
        t->RepeatInfo().EndDate().DecodeDate(y, m, d);
        EXPECT_EQ(QDate(y, m, d), last);

        // The series written back as the program holds it.
        ASSERT_TRUE(TaskToGoogleEvent(*t, *Load(cal, id), Client, false, CalendarPairs.get()));
        const QJsonObject written = Server.FindEvent(cal, id);
        // The count comes from Python's dateutil, independent of the program's own rule code. The
        // written event arrives on standard input and the zone as an argument; the start is
        // rebuilt as 18:00 in that zone on the first day. The machine running the test needs
        // Python with dateutil.
        const vexatest::TJudgeResult judged = vexatest::RunPythonJudge(
            QStringLiteral("import json,sys,datetime\n"
                           "from dateutil.rrule import rrulestr\n"
                           "from dateutil.tz import gettz\n"
                           "lines=json.loads(sys.stdin.read())['recurrence']\n"
                           "s=datetime.datetime(%1,%2,%3,18,0,tzinfo=gettz(sys.argv[1]))\n"
                           "print(len(list(rrulestr('\\n'.join(lines),dtstart=s,forceset=True))))\n")
                .arg(first.year()).arg(first.month()).arg(first.day()),
            {QString::fromLatin1(zone)}, QJsonDocument(written).toJson());
        // A judge that could not run stops the test with its own description, so it is not
        // mistaken for a wrong count.
        ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
        EXPECT_EQ(judged.Out.trimmed(), QByteArray("3")) << written.value("recurrence").toArray().first().toString().toStdString();
    }
}

TEST_F(GoogleEventConvertTest, coloursAndCategoriesByMode) {
    // Palette (loopback): event "1" #a4bdfc, "11" #dc2127.
    TCategory* red = Categories->FindCategory(Categories->FindCategory(QStringLiteral("Red"), true));
    // The colour is near palette entry "11" but not equal to it: #dc2020 against #dc2127. The
    // match below therefore has to go by closeness.
    red->SetColor(RGB(0xdc, 0x20, 0x20));
    Categories->Store(false);
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    QJsonObject e = Timed(1, 9);
    e.insert("summary", "coloured");
    e.insert("colorId", "11");
    const QString coloured = Server.AddEvent(cal, e);
    e.insert("colorId", "77"); // not in the palette
    const QString unknown = Server.AddEvent(cal, e);

    TTask* t = NewTask(1, 9);
    GoogleEventToTask(*Load(cal, coloured), *t, *Categories, *Pairs, CalendarPairs.get());
    EXPECT_EQ(t->Category().idCategory(), red->idCategory());
    // The same local event still has the Red category from the call before, so 0 shows that an
    // unknown colour key clears it.
    GoogleEventToTask(*Load(cal, unknown), *t, *Categories, *Pairs, CalendarPairs.get());
    EXPECT_EQ(t->Category().idCategory(), 0);

    // The palette side: the nearest key, none for the calendar's own colour.
    Client.LoadColors();
    // With -1 no calendar colour is excluded. In the next call the colour matches "11" exactly,
    // yet the key is empty because it is also the calendar's own.
    EXPECT_EQ(NearestEventColorKey(Client, RGB(0xdc, 0x20, 0x20), -1), QStringLiteral("11"));
    EXPECT_EQ(NearestEventColorKey(Client, RGB(0xdc, 0x21, 0x27), RGB(0xdc, 0x21, 0x27)), QString());
    // Pure green gets no key although the palette has entries, so the nearest one must also be
    // close enough.
    EXPECT_EQ(NearestEventColorKey(Client, RGB(0, 0xff, 0), -1), QString());

    // Category mode: the calendar's display name is the category, text 899
    // stands for none.
    const QString home = Server.AddCalendar(QStringLiteral("Home"));
    e.insert("colorId", "1");
    const QString homeEvent = Server.AddEvent(home, e);
    TTask* h = NewTask(1, 9);
    // Passing nullptr for the calendar pairs selects category mode. The event still has a colorId,
    // but the category follows the calendar's name.
    GoogleEventToTask(*Load(home, homeEvent), *h, *Categories, *Pairs, nullptr);
    ASSERT_NE(h->Category().idCategory(), 0);
    EXPECT_EQ(Categories->FindCategory(h->Category().idCategory())->GetName(), QStringLiteral("Home"));
    const QString none = Server.AddCalendar(GetLangStr(899));
    const QString noneEvent = Server.AddEvent(none, e);
    // The event comes in with the category Home, so 0 means it was taken away and not merely never
    // set.
    GoogleEventToTask(*Load(none, noneEvent), *h, *Categories, *Pairs, nullptr);
    EXPECT_EQ(h->Category().idCategory(), 0);
    // A read-only calendar's category is a shared one.
    const QString shared = Server.AddCalendar(QStringLiteral("Shared"), QStringLiteral("reader"));
    const QString sharedEvent = Server.AddEvent(shared, e);
    GoogleEventToTask(*Load(shared, sharedEvent), *h, *Categories, *Pairs, nullptr);
    EXPECT_EQ(h->Category().Type(), ctGoogleShared);

    // The calendar for a category: by name from the last, else created
    // (CreateCal) or the primary.
    Server.AddCalendar(QStringLiteral("Primary"), QStringLiteral("owner"), true);
    // The primary calendar was added after the client's last load, so the list is fetched again
    // before the lookups below use it.
    Client.LoadCalendars(QString(), marNoRestrictions);
    EXPECT_EQ(GoogleCalendarOfCategory(Client, QStringLiteral("Home"))->ID(), home);
    TCategory* fresh = Categories->FindCategory(Categories->FindCategory(QStringLiteral("Fresh"), true));
    // No calendar is named Fresh yet, so without CreateCal the primary one is returned. This call
    // has to come before the creating one, after which a calendar of that name exists.
    EXPECT_TRUE(GoogleCalendarForCategory(Client, *fresh, false)->IsPrimary());
    TGCalendar* made = GoogleCalendarForCategory(Client, *fresh, true);
    EXPECT_EQ(made->Name(), QStringLiteral("Fresh"));
    EXPECT_FALSE(made->ID().isEmpty());
}

TEST_F(GoogleEventConvertTest, refusalsAreSkippedAndMovesFollowTheEventType) {
    const QString from = Server.AddCalendar(QStringLiteral("From"));
    const QString to = Server.AddCalendar(QStringLiteral("To"));
    QJsonObject e = Timed(1, 9);
    e.insert("summary", "focus");
    e.insert("eventType", "focusTime");
    const QString focus = Server.AddEvent(from, e);
    e.insert("eventType", "default");
    const QString plain = Server.AddEvent(from, e);
    // Local calendar 77 now stands for "To". Giving the task that calendar while its Google event
    // lies in "From" is what asks for a move.
    CalendarPairs->Add(TextHash64(to), 77, 0, to, QString());

    TTask* t = NewTask(1, 9);
    t->SetidCalendar(77);
    // A focusTime event stays where it is, and the call still reports success.
    ASSERT_TRUE(TaskToGoogleEvent(*t, *Load(from, focus), Client, false, CalendarPairs.get()));
    EXPECT_FALSE(Server.FindEvent(from, focus).isEmpty()); // the move was skipped
    ASSERT_TRUE(TaskToGoogleEvent(*t, *Load(from, plain), Client, false, CalendarPairs.get()));
    EXPECT_TRUE(Server.FindEvent(from, plain).isEmpty());
    // The moved event is found under the same id in the new calendar.
    EXPECT_FALSE(Server.FindEvent(to, plain).isEmpty());

    // The fault is limited to PUT requests, so the loading done in the next call's arguments does
    // not use it up. Both kinds of refusal give a false result without an exception.
    Server.FailNext("PUT", "/calendar/v3/calendars/", GoogleDriveServer::Fault::Forbidden, 2);
    EXPECT_FALSE(TaskToGoogleEvent(*t, *Load(to, plain), Client, false, CalendarPairs.get()));
    Server.FailNext("PUT", "/calendar/v3/calendars/", GoogleDriveServer::Fault::EventTypeUnchangeable, 1);
    EXPECT_FALSE(TaskToGoogleEvent(*t, *Load(to, plain), Client, false, CalendarPairs.get()));
    Server.FailNext("PUT", "/calendar/v3/calendars/", GoogleDriveServer::Fault::ServerError, 1);
    // A server error is thrown, unlike the refusals above. The exception is caught by hand because
    // its text matters too: it has to end with the short text of the appointment that failed.
    try {
        TaskToGoogleEvent(*t, *Load(to, plain), Client, false, CalendarPairs.get());
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& err) {
        EXPECT_TRUE(err.Message().endsWith(QStringLiteral("\r\nAppointment: ") + t->GetShortText()))
            << err.Message().toStdString();
    }
}

} // namespace googleeventconverttest
