// The CalDAV account run's converters against the loopback CalDAV server
// and embedded program databases: events with reminders, privacy,
// categories and series; to-dos with completion, priorities, alarms and
// parent links; refused and failed writes.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "sync/davsync/CalDAVSyncEvents.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/davsync/CalDAVSyncItems.h"
#include "testing/OutsideJudge.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QUrl>

using namespace vexatest;
using namespace CalDAVSync;

namespace {

// The pinned clock decides what counts as past: the event of 20 March lies ahead and takes the
// server's reminders, the one of 1 March is over and keeps its own.
const TDateTime Today = TDateTime::Encode(2026, 3, 10, 8, 0, 0);

// Two collections on the loopback server and two databases let an item travel from the server to
// the first database, on to the other collection and into the second database. A fault in a
// converter then shows as a difference at the end of the chain.
class CalDAVItemsTest : public CloudSyncTest {
protected:
    // The base has to run first, as it provides Server. The clock is set after it, so this value
    // is the one that holds. EmailAlarmsHost is a global setting that the to-do test changes, so
    // its value is kept here and put back in TearDown.
    void SetUp() override {
        CloudSyncTest::SetUp();
        TDateTime::SetClockForTesting(Today);
        Server->EnableCalDAV();
        Server->AddCalendar(Home() + QStringLiteral("/home"), QStringLiteral("Home"), QString(),
                            {QStringLiteral("VEVENT"), QStringLiteral("VTODO")});
        Server->AddCalendar(Home() + QStringLiteral("/copy"), QStringLiteral("Copy"), QString(),
                            {QStringLiteral("VEVENT"), QStringLiteral("VTODO")});
        FOldEmailHost = Settings::DAV::EmailAlarmsHost.Get();
    }
    void TearDown() override {
        Settings::DAV::EmailAlarmsHost = FOldEmailHost;
        CloudSyncTest::TearDown();
    }
    QString Home() const { return Server->CalendarHomePath(); }
    std::unique_ptr<TCDCalendar> Client(const QString& Collection) {
        auto c = std::make_unique<TCDCalendar>();
        c->SetUserName(QStringLiteral("ann"));
        c->SetPassword(QStringLiteral("pw"));
        c->ProdId = QStringLiteral("-//Quenterra//VexaPlanner//EN");
        c->SetBaseURL(Server->Address() + Home() + u'/' + Collection + u'/');
        return c;
    }
    // Every resource of the collection fetched.
    static void Fetch(TCDCalendar& C) {
        // Empties the client, lists the ETags, marks each listed item and then loads the marked
        // ones. The marks can be set only after the listing, because it is what fills the items. A
        // TCDEvent taken from C before this call must be looked up again afterwards.
        C.ClearEvents();
        C.ClearTasks();
        C.ClearItems();
        C.LoadAllItemsETags();
        for (int i = 0; i < C.ItemsCount(); ++i) C.GetItem(i)->GetOnNextMultiget = true;
        C.MultiGetFromAllItemsETags(2, 50);
    }
    void Put(const QString& Name, const QString& Body) {
        Server->PutCalendarObject(Home() + QStringLiteral("/home/") + Name,
                                  (QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n") + Body +
                                   QStringLiteral("END:VCALENDAR\r\n"))
                                      .toUtf8());
    }
    QString FOldEmailHost;
};

// A UTC wall time in the test's zone.
TDateTime FromUTC(int Y, int M, int D, int H, int Min) {
    // Expected values are built through the local zone, so the tests do not depend on where they
    // run: with Berlin as the zone, 13:00 UTC on 17 March 2026 gives 14:00.
    return TDateTime::FromQDateTime(QDateTime(QDate(Y, M, D), QTime(H, Min), Qt::UTC).toLocalTime());
}

// Keeps day, hour and minute but no month, so it suits dates within one month, and the texts sort
// by time. Seconds are cut off, not rounded; callers therefore add 1e-7 of a day, about 9 ms, so
// that a value a hair below the full minute does not print the minute before.
QString Stamp(TDateTime T, const QString& Title) {
    return T.ToQDateTime().toString(QStringLiteral("dd HH:mm ")) + Title;
}

// TDateTime counts in days, so 1.0 / 24 makes the event one hour long. The event belongs to List
// and is not stored here; the caller does that once the other fields are set.
TTask* NewEvent(TTaskList& List, const QString& Title, TDateTime Start) {
    TTask* t = List.AddNew();
    t->SetTitle(Title);
    t->SetStartTime(Start);
    t->SetEndTime(TDateTime(Start.Value() + 1.0 / 24));
    return t;
}

} // namespace

TEST_F(CalDAVItemsTest, eventRemindersPrivacyAndCategoryReachTheServer) {
    TCategoryList cats(*DB);
    cats.Load();
    const qint32 idCat = cats.FindCategory(QStringLiteral("a,b;c"), true);
    cats.Store(false);
    TTaskList list(*DB);
    const TDateTime start = TDateTime::Encode(2026, 3, 20, 10, 0, 0);
    TTask* t = NewEvent(list, QStringLiteral("Dentist"), start);
    t->SetStatus(isPrivate);
    t->Category().SetidCategory(idCat);
    const double offsets[] = {-15.0 / 1440, -1, -2, -3, -4, -5, -6}; // seven: only five go
    for (double o : offsets) t->Reminders().AddNew()->SetTime(TDateTime(start.Value() + o));
    list.Store(false, false);

    auto c = Client(QStringLiteral("home"));
    TCDEvent* e = c->NewEvent();
    // The converter fills the client's event and also writes it to the server; nothing else does
    // so before Fetch reads it back. The last argument tells whether an event without a category
    // may clear the one on the server: further down, false leaves "a,b;c" there and true empties
    // it.
    ASSERT_TRUE(EventToCalDAV(*t, *e, false));
    Fetch(*c);
    ASSERT_EQ(c->EventCount(), 1);
    TCDEvent& s = *c->GetEvent(0);
    EXPECT_EQ(s.Title(), QStringLiteral("Dentist"));
    EXPECT_EQ(s.Privacy(), epPrivate);
    EXPECT_EQ(s.Categories(), QStringLiteral("a,b;c")) << "read back unescaped as one category";
    EXPECT_TRUE(s.GetiCal().contains(QStringLiteral("CATEGORIES:a\\,b\\;c")));
    // Those added first are the ones that go up: the checks find 15 minutes and one day, and no
    // -P5D for the sixth.
    ASSERT_EQ(s.ReminderCount(), 5);
    const QString ical = s.GetiCal();
    EXPECT_TRUE(ical.contains(QStringLiteral("TRIGGER;RELATED=START:-PT15M\r\n")));
    EXPECT_TRUE(ical.contains(QStringLiteral("TRIGGER;RELATED=START:-P1D\r\n")));
    EXPECT_FALSE(ical.contains(QStringLiteral(":-P5D")));
    EXPECT_TRUE(EventMatches(s, *t));

    // Back into a second database: the reminders of a future event, the privacy.
    TTaskList other(Second());
    TTask* back = other.AddNew();
    {
        // The conversion and Store(true, false) run inside one write transaction, and the results
        // are looked at after Commit. The event lists in these tests pass true when a transaction
        // is open and false when they store without one.
        TWriteTransaction tr(Second());
        EXPECT_TRUE(CalDAVToEvent(s, *back));
        other.Store(true, false);
        tr.Commit();
    }
    EXPECT_EQ(back->Title(), QStringLiteral("Dentist"));
    EXPECT_EQ(back->GetStatus(), isPrivate);
    EXPECT_EQ(back->Category().idCategory(), 0) << "CATEGORIES is never read";
    ASSERT_EQ(back->Reminders().Count(), 5);
    EXPECT_NEAR(back->Reminders().Get(0)->Time().Value(), start.Value() - 15.0 / 1440, 1e-7);
    EXPECT_NEAR(back->Reminders().Get(1)->Time().Value(), start.Value() - 1, 1e-7);

    // Public again on the server: written as PUBLIC, and the category cleared only when asked.
    t->SetStatus(isPublic);
    t->Category().SetidCategory(0);
    ASSERT_TRUE(EventToCalDAV(*t, s, false));
    EXPECT_NE(s.Privacy(), epPrivate);
    EXPECT_EQ(s.Categories(), QStringLiteral("a,b;c"));
    ASSERT_TRUE(EventToCalDAV(*t, s, true));
    EXPECT_EQ(s.Categories(), QString());
}

TEST_F(CalDAVItemsTest, pastEventKeepsItsRemindersAndBadRuleCostsOnlyTheRecurrence) {
    Put(QStringLiteral("past.ics"),
        QStringLiteral("BEGIN:VEVENT\r\nUID:past\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260301T100000Z\r\n"
                       "DTEND:20260301T110000Z\r\nSUMMARY:Past\r\nRRULE:FREQ=SECONDLY\r\n"
                       "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\nEND:VEVENT\r\n"));
    auto c = Client(QStringLiteral("home"));
    Fetch(*c);
    ASSERT_EQ(c->EventCount(), 1);
    TTaskList list(*DB);
    TTask* t = NewEvent(list, QStringLiteral("Past"), TDateTime::Encode(2026, 3, 1, 11, 0, 0));
    // 9:00 is two hours before the start, the server's alarm half an hour before it, so the check
    // below can tell whose reminder was kept. The event ended before the pinned clock, and so the
    // server's alarm must not replace the local one.
    const TDateTime mine = TDateTime::Encode(2026, 3, 1, 9, 0, 0);
    t->Reminders().AddNew()->SetTime(mine);
    {
        TWriteTransaction tr(*DB);
        EXPECT_TRUE(CalDAVToEvent(*c->GetEvent(0), *t));
        list.Store(true, false);
        tr.Commit();
    }
    ASSERT_EQ(t->Reminders().Count(), 1);
    EXPECT_EQ(t->Reminders().Get(0)->Time().Value(), mine.Value());
    EXPECT_EQ(t->Repeating(), 0) << "a rule the reader cannot take leaves the event single";
    EXPECT_EQ(t->Title(), QStringLiteral("Past"));
}

TEST_F(CalDAVItemsTest, seriesWithChangedAndRemovedOccurrenceSurvivesTheRoundTrip) {
    // Daily from 16 March, five times. EXDATE takes out the 18th and the second VEVENT moves the
    // 17th from 9:00 to 13:00 UTC, which leaves four: 16, 17 moved, 19 and 20. Both parts share
    // the UID, so they form one event with two exceptions, a removed and a changed one.
    Put(QStringLiteral("series.ics"),
        QStringLiteral("BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20260101T000000Z\r\n"
                       "LAST-MODIFIED:20260102T000000Z\r\nDTSTART:20260316T090000Z\r\n"
                       "DTEND:20260316T100000Z\r\nSUMMARY:Stand-up\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"
                       "EXDATE:20260318T090000Z\r\nEND:VEVENT\r\n"
                       "BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20260101T000000Z\r\n"
                       "LAST-MODIFIED:20260105T000000Z\r\nRECURRENCE-ID:20260317T090000Z\r\n"
                       "DTSTART:20260317T130000Z\r\nDTEND:20260317T140000Z\r\nSUMMARY:Stand-up moved\r\n"
                       "END:VEVENT\r\n"));
    auto c = Client(QStringLiteral("home"));
    Fetch(*c);
    ASSERT_EQ(c->EventCount(), 1);
    TCDEvent& s = *c->GetEvent(0);
    ASSERT_EQ(s.ExceptionsCount(), 2);
    {
        // The resource as the text gives it (the server's getlastmodified aside).
        TCDEvent parsed(c.get(), false);
        parsed.SetiCal(QString::fromUtf8(Server->Content(Home() + QStringLiteral("/home/series.ics"))));
        EXPECT_NEAR(EventLastModified(parsed).Value(), FromUTC(2026, 1, 5, 0, 0).Value(), 1e-6)
            << "the latest time of the series and its occurrences, local time";
    }
    // Server -> first database.
    TTaskList list(*DB);
    TTask* master = list.AddNew();
    {
        TWriteTransaction tr(*DB);
        CalDAVToEvent(s, *master);
        list.Store(true, false);
        tr.Commit();
    }
    const qint64 idMaster = master->idItem();
    ASSERT_NE(idMaster, 0);
    TTaskList reread(*DB);
    reread.LoadSerie(idMaster);
    ASSERT_GE(reread.Count(), 4);

    // First database -> another collection -> second database.
    TTaskList series(*DB);
    // Loaded again so that the upload works from what the database holds and not from the objects
    // the download filled. FindItem then picks the master out of the series, which is what the
    // converter takes.
    series.LoadSerie(idMaster);
    TTask* m = static_cast<TTask*>(series.FindItem(idMaster));
    ASSERT_NE(m, nullptr);
    auto copy = Client(QStringLiteral("copy"));
    TCDEvent* out = copy->NewEvent();
    ASSERT_TRUE(EventToCalDAV(*m, *out, false));
    EXPECT_TRUE(out->RepeatRule().contains(QStringLiteral("FREQ=DAILY")));
    Fetch(*copy);
    ASSERT_EQ(copy->EventCount(), 1);
    TCDEvent& s2 = *copy->GetEvent(0);
    int removed = 0, changed = 0;
    // An exception without an instance is a removed occurrence, known only by its original time;
    // one with an instance is a changed occurrence with a title and times of its own. Counting
    // both shows that neither kind was lost or turned into the other.
    for (int i = 0; i < s2.ExceptionsCount(); ++i) {
        if (TCDEvent* inst = s2.GetExceptionInstance(i)) {
            ++changed;
            EXPECT_EQ(inst->Title(), QStringLiteral("Stand-up moved"));
            EXPECT_NEAR(inst->StartTimeInLocalTZ().Value(), FromUTC(2026, 3, 17, 13, 0).Value(), 1e-6);
        } else {
            ++removed;
            EXPECT_EQ(s2.GetExceptionOrigDateTime(i).DatePart(), FromUTC(2026, 3, 18, 9, 0).DatePart());
        }
    }
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(removed, 1);

    TTaskList second(Second());
    TTask* m2 = second.AddNew();
    {
        TWriteTransaction tr(Second());
        CalDAVToEvent(s2, *m2);
        second.Store(true, false);
        tr.Commit();
    }
    TTaskList check(Second());
    check.LoadSerie(m2->idItem());
    QStringList seen;
    for (qsizetype i = 0; i < check.Count(); ++i) {
        const TTask* t = check.Get(i);
        seen << Stamp(t->StartTime() + 1e-7, t->Title());
    }
    seen.sort();
    QStringList want{Stamp(FromUTC(2026, 3, 16, 9, 0) + 1e-7, QStringLiteral("Stand-up")),
                     Stamp(FromUTC(2026, 3, 17, 13, 0) + 1e-7, QStringLiteral("Stand-up moved")),
                     Stamp(FromUTC(2026, 3, 19, 9, 0) + 1e-7, QStringLiteral("Stand-up")),
                     Stamp(FromUTC(2026, 3, 20, 9, 0) + 1e-7, QStringLiteral("Stand-up"))};
    want.sort();
    EXPECT_EQ(seen, want);
}

TEST_F(CalDAVItemsTest, refusedWriteIsSkippedAndOtherFailuresNameTheItem) {
    TTaskList list(*DB);
    TTask* t = NewEvent(list, QStringLiteral("Board meeting"), TDateTime::Encode(2026, 3, 20, 10, 0, 0));
    list.Store(false, false);
    auto c = Client(QStringLiteral("home"));
    // The last two numbers are how many requests to fail and the status to give. A 403 makes the
    // converter return false without raising, so a caller can go on with the next item; a 500
    // raises with the item's kind and title. The same event object serves all three tries, and the
    // third goes through because the failures are used up.
    Server->Fail("PUT", QStringLiteral("/home/"), 1, 403);
    TCDEvent* e = c->NewEvent();
    EXPECT_FALSE(EventToCalDAV(*t, *e, false));
    Server->Fail("PUT", QStringLiteral("/home/"), 1, 500);
    try {
        EventToCalDAV(*t, *e, false);
        ADD_FAILURE() << "a 500 must raise";
    } catch (const std::exception& ex) {
        const QString text = QString::fromUtf8(ex.what());
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nTask: ")) && text.contains(QStringLiteral("Board meeting")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("pw")));
    }
    EXPECT_TRUE(EventToCalDAV(*t, *e, false));
}

TEST_F(CalDAVItemsTest, toDoCompletionPrioritiesAndAlarms) {
    TToDoList list(*DB);
    TToDo* td = list.AddNew();
    td->SetTitle(QStringLiteral("Report"));
    td->SetStartTime(TDateTime::Encode(2026, 3, 20, 9, 0, 0));
    td->SetDueDate(TDateTime::Encode(2026, 3, 21, 17, 0, 0));
    td->SetPriority(2);
    td->SetCompletion(50);
    const TDateTime r1 = TDateTime::Encode(2026, 3, 19, 8, 0, 0), r2 = TDateTime::Encode(2026, 3, 20, 8, 30, 0);
    td->Reminders().AddNew()->SetTime(r1);
    td->Reminders().AddNew()->SetTime(r2);
    list.Store(false);
    TSyncInfoList pairs(*DB, stCalDav);

    // The same to-do goes up twice. With the setting equal to the server's host the alarms must be
    // of the email kind, with an empty setting pop-ups; the remaining expectations are the same
    // for both.
    for (bool yahoo : {false, true}) {
        Settings::DAV::EmailAlarmsHost = yahoo ? QStringLiteral("127.0.0.1") : QString();
        auto c = Client(QStringLiteral("home"));
        TCDTask* s = c->NewTask();
        ASSERT_TRUE(ToDoToCalDAV(*td, *s, pairs));
        EXPECT_EQ(s->Priority(), 3) << "local 2 to most servers";
        EXPECT_FALSE(s->Completed());
        ASSERT_EQ(s->ReminderCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(s->GetReminder(i)->Period, rpDateTime);
            EXPECT_EQ(s->GetReminder(i)->Method, yahoo ? rmEmail : rmPopUp);
        }
        EXPECT_EQ(s->GetReminder(0)->DateTimeInLocalTZ().Value(), r1.Value());
        EXPECT_EQ(s->GetReminder(1)->DateTimeInLocalTZ().Value(), r2.Value());
        EXPECT_TRUE(ToDoMatches(*s, *td));
    }

    // Completion from the server: completed gives 100, open leaves 50 alone.
    auto c = Client(QStringLiteral("home"));
    TCDTask* s = c->NewTask();
    s->SetTitle(QStringLiteral("Report"));
    s->SetCompleted(false);
    s->SetPriority(4);
    CalDAVToToDo(*s, *td, pairs);
    EXPECT_EQ(td->Completion(), 50);
    EXPECT_EQ(td->Priority(), 2) << "server 4 reads as 2";
    s->SetCompleted(true);
    CalDAVToToDo(*s, *td, pairs);
    EXPECT_EQ(td->Completion(), 100);
    // Reopened after it was done: 100 cannot stand for an open to-do, and the result is 0, not the
    // 50 from before.
    s->SetCompleted(false);
    CalDAVToToDo(*s, *td, pairs);
    EXPECT_EQ(td->Completion(), 0);
}

TEST_F(CalDAVItemsTest, parentLinkThatWouldLoopIsRefused) {
    TToDoList list(*DB);
    TToDo* parent = list.AddNew();
    parent->SetTitle(QStringLiteral("Parent"));
    list.Store(false);
    TToDo* child = list.AddNew();
    child->SetTitle(QStringLiteral("Child"));
    child->SetidParent(parent->idItem());
    list.Store(false);

    TSyncInfoList pairs(*DB, stCalDav);
    // Each pair ties a server UID to a local id, and these pairs are how the converters turn
    // ParentID into idParent and back. Without a pair a link cannot be resolved, as "uid-unknown"
    // shows below.
    pairs.Add(TextHash64(QStringLiteral("uid-parent")), parent->idItem(), QStringLiteral("uid-parent"), QString());
    pairs.Add(TextHash64(QStringLiteral("uid-child")), child->idItem(), QStringLiteral("uid-child"), QString());
    auto c = Client(QStringLiteral("home"));
    TCDTask* s = c->NewTask();
    s->SetTitle(QStringLiteral("Parent"));

    // The server makes the parent a child of its own child, and of itself.
    for (const QString& rel : {QStringLiteral("uid-child"), QStringLiteral("uid-parent")}) {
        s->SetParentID(rel);
        CalDAVToToDo(*s, *parent, pairs);
        // No parent can be held as 0 or as the to-do's own id; both are read as 0 here. Taking
        // either link would make a circle: parent to child and back, or parent to itself.
        EXPECT_EQ(parent->idParent() == parent->idItem() ? 0 : parent->idParent(), 0) << rel.toStdString();
    }
    // A sound link is taken; the unknown one leaves the parent; none clears it.
    TCDTask* cs = c->NewTask();
    cs->SetTitle(QStringLiteral("Child"));
    cs->SetParentID(QStringLiteral("uid-unknown"));
    CalDAVToToDo(*cs, *child, pairs);
    EXPECT_EQ(child->idParent(), parent->idItem());
    cs->SetParentID(QString());
    CalDAVToToDo(*cs, *child, pairs);
    EXPECT_TRUE(child->idParent() == 0 || child->idParent() == child->idItem());
    cs->SetParentID(QStringLiteral("uid-parent"));
    CalDAVToToDo(*cs, *child, pairs);
    EXPECT_EQ(child->idParent(), parent->idItem());

    // Local to server: RELATED-TO through the parent's pair.
    ASSERT_TRUE(ToDoToCalDAV(*child, *cs, pairs));
    EXPECT_EQ(cs->ParentID(), QStringLiteral("uid-parent"));
}

namespace {

// The recent-action ring (the passes log there without a run log).
bool Logged(const QString& Text) {
    // Looks through the whole log text, so an entry from earlier in the test counts as well. The
    // text searched for should therefore be one that only the awaited step writes.
    return ActionLogText().contains(Text);
}

} // namespace

// Runs SyncEvents as a whole, where the base class serves tests of the converters. C is one client
// that lives through all passes of a test, and further clients play the second user. What one pass
// learns reaches the next through the database, the server and C, since the lists are made anew
// each time.
class CalDAVEventPassTest : public CalDAVItemsTest {
protected:
    qint32 Key() const { return CollectionItemKey(C->BaseURL(), 4711, false); }
    // Conflicts is emptied first, so it tells of the last pass only. An empty Token means there is
    // no earlier state to ask changes for; Stale makes the pass list all ETags first even with a
    // token, as the fallback test shows.
    bool Pass(TSyncDirection Direction, bool DeleteItems, const QString& Token = QString(), bool Stale = false) {
        TTaskList events(*DB);
        TSyncInfoList pairs(*DB, stCalDav);
        Conflicts.clear();
        TEventPassArgs a;
        a.idDevice = Key();
        a.Direction = Direction;
        a.DeleteItems = DeleteItems;
        a.idDatabase = -1;
        a.Token = Token;
        a.Stale = Stale;
        return SyncEvents(*DB, *C, events, pairs, Conflicts, a);
    }
    // Counts what the server recorded since the last ClearRecords. Clients used by the test itself
    // send requests too, so ServerTitles should not come between the pass and the count.
    int Count(const QByteArray& Method, const QByteArray& BodyPart) const {
        int n = 0;
        for (const auto& r : Server->RecordsOf(Method))
            if (r.Body.contains(BodyPart)) ++n;
        return n;
    }
    QStringList LocalTitles() {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) out << list.Get(i)->Title();
        out.sort();
        return out;
    }
    QStringList ServerTitles() {
        auto c = Client(QStringLiteral("home"));
        Fetch(*c);
        QStringList out;
        for (int i = 0; i < c->EventCount(); ++i) out << c->GetEvent(i)->Title();
        out.sort();
        return out;
    }
    void SetUp() override {
        CalDAVItemsTest::SetUp();
        C = Client(QStringLiteral("home"));
    }
    void AddServerEvent(const QString& UID, const QString& Title) {
        Put(UID + QStringLiteral(".ics"),
            QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260316T100000Z\r\n"
                           "DTEND:20260316T110000Z\r\nSUMMARY:%2\r\nEND:VEVENT\r\n")
                .arg(UID, Title));
    }
    std::unique_ptr<TCDCalendar> C;
    TConflictList Conflicts;
};

TEST_F(CalDAVEventPassTest, firstRunBothWaysThenAnUnchangedRunFetchesNothing) {
    AddServerEvent(QStringLiteral("srv-1"), QStringLiteral("From server"));
    {
        TTaskList list(*DB);
        NewEvent(list, QStringLiteral("From here"), TDateTime::Encode(2026, 3, 18, 9, 0, 0));
        list.Store(false, false);
    }
    ASSERT_TRUE(Pass(sd2Way, true));
    EXPECT_EQ(LocalTitles(), (QStringList{QStringLiteral("From here"), QStringLiteral("From server")}));
    EXPECT_EQ(ServerTitles(), (QStringList{QStringLiteral("From here"), QStringLiteral("From server")}));
    EXPECT_TRUE(Logged(QStringLiteral("SyncTasks OK")));
    {
        TSyncInfoList pairs(*DB, stCalDav);
        pairs.Load(Key(), -1);
        ASSERT_EQ(pairs.Count(), 2);
        for (qsizetype i = 0; i < pairs.Count(); ++i) EXPECT_FALSE(pairs.Get(i)->ID2Str().isEmpty());
    }

    // The token of the collection, then a run against an unchanged server.
    TTokenList tokens;
    // Taken after the pass, so the token already covers the event just uploaded. The next pass
    // then has nothing to fetch; with a token from before, its own upload would be listed as a
    // change.
    RecordSyncToken(*C, tokens);
    const QString token = tokens.Values(C->BaseURL());
    ASSERT_FALSE(token.isEmpty());
    Server->ClearRecords();
    ASSERT_TRUE(Pass(sd2Way, true, token, false));
    EXPECT_EQ(Count("REPORT", "sync-collection"), 1);
    EXPECT_EQ(Count("REPORT", "calendar-multiget"), 0) << "nothing changed: nothing fetched";
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 0u);
    EXPECT_EQ(LocalTitles().size(), 2);

    // A change on the server comes in by the token.
    {
        auto other = Client(QStringLiteral("home"));
        Fetch(*other);
        for (int i = 0; i < other->EventCount(); ++i)
            if (other->GetEvent(i)->Title() == QStringLiteral("From server")) {
                other->GetEvent(i)->SetTitle(QStringLiteral("Changed there"));
                other->GetEvent(i)->Store(false);
            }
    }
    RecordSyncToken(*C, tokens); // not this: the pass must use the old token
    ASSERT_TRUE(Pass(sd2Way, true, token, false));
    EXPECT_EQ(LocalTitles(), (QStringList{QStringLiteral("Changed there"), QStringLiteral("From here")}));
}

TEST_F(CalDAVEventPassTest, refusedTokenAndStaleTokenWith503FallBack) {
    AddServerEvent(QStringLiteral("srv-1"), QStringLiteral("One"));
    ASSERT_TRUE(Pass(sd2Way, true));
    TTokenList tokens;
    RecordSyncToken(*C, tokens);
    const QString token = tokens.Values(C->BaseURL());

    // The one failed REPORT is the question for changes since the token. The pass does not give
    // up; it lists all ETags instead and still succeeds.
    Server->Fail("REPORT", QStringLiteral("/home"), 1, 403);
    ASSERT_TRUE(Pass(sd2Way, true, token, false));
    EXPECT_TRUE(Logged(QStringLiteral("sync-collection refused, LoadAllItemsETags")));

    Server->ClearRecords();
    // The reverse way: a stale token makes the pass start with the full listing, and when this
    // PROPFIND gets 503, it falls back to asking by the token. The one event must come out neither
    // doubled nor deleted.
    Server->Fail("PROPFIND", QStringLiteral("/home"), 1, 503);
    ASSERT_TRUE(Pass(sd2Way, true, token, true));
    EXPECT_TRUE(Logged(QStringLiteral("LoadAllItemsETags HTTP/1.1 503")));
    EXPECT_EQ(Count("REPORT", "sync-collection"), 1) << "the changes listed by the token";
    EXPECT_EQ(LocalTitles(), QStringList{QStringLiteral("One")});
}

TEST_F(CalDAVEventPassTest, cancelledPassLeavesDatabaseUnchangedAndUnlocked) {
    AddServerEvent(QStringLiteral("srv-1"), QStringLiteral("One"));
    AddServerEvent(QStringLiteral("srv-2"), QStringLiteral("Two"));
    // Cancel is set on the status of the running thread, so ShowStatus must have made one before
    // FindStatus looks for it. The flag is up before the pass starts; the pass returns false and
    // leaves neither of the two server events in the database.
    ShowStatus(QStringLiteral("Run"), QStringLiteral("x"), 10, true);
    FindStatus(StatusThreadID())->Cancel = true;
    EXPECT_FALSE(Pass(sd2Way, true));
    HideStatus();
    EXPECT_TRUE(LocalTitles().isEmpty());
    // No transaction left behind: a write goes through at once.
    TTaskList list(*DB);
    NewEvent(list, QStringLiteral("After"), TDateTime::Encode(2026, 3, 18, 9, 0, 0));
    list.Store(false, false);
    EXPECT_EQ(LocalTitles(), QStringList{QStringLiteral("After")});
}

TEST_F(CalDAVEventPassTest, oneWayUploadDeletesUnpairedServerEventsAndMatchesLaterLocal) {
    AddServerEvent(QStringLiteral("srv-1"), QStringLiteral("Same"));
    AddServerEvent(QStringLiteral("srv-2"), QStringLiteral("Stranger"));
    {
        TTaskList list(*DB);
        NewEvent(list, QStringLiteral("Same"), TDateTime::Encode(2026, 3, 16, 11, 0, 0) - 1.0 / 24 + 1.0 / 24);
        list.Store(false, false);
    }
    // With sdFromVexa and deletion on, the local side is the model: a server event with no local
    // counterpart is removed. Stranger has none and goes, while Same has one with its title and
    // stays.
    ASSERT_TRUE(Pass(sdFromVexa, true));
    const QStringList server = ServerTitles();
    EXPECT_FALSE(server.contains(QStringLiteral("Stranger")));
    EXPECT_TRUE(server.contains(QStringLiteral("Same")));
}

TEST_F(CalDAVItemsTest, iCloudSeriesEndIsTheLastLocalSecondInUTC) {
    const QString old = Settings::DAV::ICloudDomain.Get();
    // Pointing the setting at the loopback server makes the client treat it as iCloud, which the
    // checks on UNTIL need. The old value is put back before the final check.
    Settings::DAV::ICloudDomain = QUrl(Server->Address()).authority();
    auto c = Client(QStringLiteral("home"));
    ASSERT_TRUE(c->IsiCloud());

    // Written: UNTIL at 23:59:59 local time of the last day, as UTC.
    TTaskList list(*DB);
    const TDateTime day = TDateTime::EncodeDate(2026, 3, 16);
    TTask* m = NewEvent(list, QStringLiteral("Daily"), TDateTime(day.Value() + 10.0 / 24));
    list.Store(false, false);
    TTaskRepeatInfo& rule = m->RepeatInfo();
    rule.SetStartDate(day);
    rule.SetRepeatType(rtDaily);
    rule.SetRepeatEndType(retDate);
    rule.SetEndDate(TDateTime::EncodeDate(2026, 3, 20));
    rule.Store(false);
    m->Store(false);
    TCDEvent* e = c->NewEvent();
    ASSERT_TRUE(EventToCalDAV(*m, *e, false));
    // In a zone one hour ahead of UTC this is 20260320T225959Z. It is worked out from the local
    // zone, so the check holds elsewhere too.
    const QString until =
        QDateTime(QDate(2026, 3, 20), QTime(23, 59, 59), Qt::LocalTime).toUTC().toString(QStringLiteral("yyyyMMddTHHmmss")) +
        u'Z';
    EXPECT_TRUE(e->RepeatRule().contains(QStringLiteral("UNTIL=") + until)) << e->RepeatRule().toStdString();

    // Read: the UTC instant seen in the event's own zone gives the last day.
    Put(QStringLiteral("ny.ics"),
        QStringLiteral("BEGIN:VEVENT\r\nUID:ny\r\nDTSTAMP:20260101T000000Z\r\n"
                       "DTSTART;TZID=America/New_York:20260316T090000\r\n"
                       "DTEND;TZID=America/New_York:20260316T100000\r\nSUMMARY:NY\r\n"
                       "RRULE:FREQ=DAILY;UNTIL=20260321T035959Z\r\nEND:VEVENT\r\n"));
    Fetch(*c);
    TCDEvent* ny = nullptr;
    for (int i = 0; i < c->EventCount(); ++i)
        if (c->GetEvent(i)->Title() == QStringLiteral("NY")) ny = c->GetEvent(i);
    ASSERT_NE(ny, nullptr);
    TTaskList other(*DB);
    TTask* t = other.AddNew();
    {
        TWriteTransaction tr(*DB);
        CalDAVToEvent(*ny, *t);
        other.Store(true, false);
        tr.Commit();
    }
    Settings::DAV::ICloudDomain = old;
    EXPECT_EQ(t->RepeatInfo().EndDate().Value(), TDateTime::EncodeDate(2026, 3, 20).Value());
}

TEST_F(CalDAVEventPassTest, privateServerEventWithExportPrivateOffIsNeverTouched) {
    Put(QStringLiteral("secret.ics"),
        QStringLiteral("BEGIN:VEVENT\r\nUID:secret\r\nDTSTAMP:20260101T000000Z\r\nCLASS:PRIVATE\r\n"
                       "DTSTART:20260316T100000Z\r\nDTEND:20260316T110000Z\r\nSUMMARY:Secret\r\nEND:VEVENT\r\n"));
    const bool old = Settings::Options::ExportPrivate.Get();
    // With ExportPrivate off, two ways of mishandling the event are tried: a two-way pass must not
    // copy it down, and an upload pass with deletion, which removes other server events without a
    // local counterpart, must leave this one.
    Settings::Options::ExportPrivate = false;
    ASSERT_TRUE(Pass(sd2Way, true));
    EXPECT_TRUE(LocalTitles().isEmpty()) << "never copied";
    ASSERT_TRUE(Pass(sdFromVexa, true));
    Settings::Options::ExportPrivate = old;
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Secret")}) << "never deleted on the server";
}

namespace {

// The occurrences another client shows for the resource, as "dd HH:mm
// title" in the zone given as argument: the series expanded by vobject and
// by dateutil, each moved occurrence standing in for the one it names.
const char* const CalDAVItemsJudge = R"PY(
import sys, json
from zoneinfo import ZoneInfo
import vobject
from dateutil.rrule import rrulestr
here = ZoneInfo(sys.argv[1])
cal = vobject.readOne(sys.stdin.buffer.read().decode('utf-8'))
events = cal.contents['vevent']
series = [e for e in events if not hasattr(e, 'recurrence_id')][0]
moved = [e for e in events if hasattr(e, 'recurrence_id')]
named = set(e.recurrence_id.value for e in moved)
def stamp(t, title):
    return t.astimezone(here).strftime('%d %H:%M ') + title
shown = [stamp(e.dtstart.value, e.summary.value) for e in moved]
rule = rrulestr(series.rrule.value, dtstart=series.dtstart.value, forceset=True)
for ex in series.contents.get('exdate', []):
    for x in ex.value:
        rule.exdate(x)
out = {
    'vobject': sorted([stamp(o, series.summary.value) for o in series.getrruleset(addRDate=True) if o not in named] + shown),
    'dateutil': sorted([stamp(o, series.summary.value) for o in rule if o not in named] + shown),
}
print(json.dumps(out))
)PY";

// Hands the resource to the script on stdin and the zone to show times in as its argument. The
// script drops the occurrences that a RECURRENCE-ID names and adds the moved ones, expanding the
// rule once with vobject and once with dateutil; Which picks the result. A judge that fails is
// reported together with the resource text.
std::string CalDAVItemsJudged(const QByteArray& Text, const char* Here, const char* Which) {
    const vexatest::TJudgeResult r =
        vexatest::RunPythonJudge(QString::fromUtf8(CalDAVItemsJudge), {QString::fromLatin1(Here)}, Text);
    EXPECT_TRUE(r.Ok()) << r.Describe().toStdString() << "\n" << Text.toStdString();
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.Out).object()[QLatin1String(Which)].toArray())
        out << v.toString();
    return out.join(QStringLiteral("; ")).toStdString();
}

// The occurrences of a stored series as the program shows them.
std::string ShownSeries(TDB& DB, qint64 IdMaster) {
    // Gives the same form as CalDAVItemsJudged, sorted "dd HH:mm title" entries joined by "; ", so
    // the two can be compared directly.
    TTaskList check(DB);
    check.LoadSerie(IdMaster);
    QStringList seen;
    for (qsizetype i = 0; i < check.Count(); ++i) {
        const TTask* t = check.Get(i);
        seen << Stamp(t->StartTime() + 1e-7, t->Title());
    }
    seen.sort();
    return seen.join(QStringLiteral("; ")).toStdString();
}

} // namespace

TEST_F(CalDAVItemsTest, aSeriesOfAFarZoneKeepsItsExceptionsOnTheirOccurrencesBothWays) {
    // Daily at 08:00 of the series' zone: the third occurrence removed, the
    // fourth two hours later, named in that zone. 08:00 in Tokyo is 19:00
    // of the day before in New York; 08:00 in New York is 21:00 in Tokyo.
    struct TCase {
        const char* Here;
        const char* SeriesZone;
        const char* Collection;
        // Tokyo seen from New York: 08:00 on 16 to 20 March becomes 19:00 on 15 to 19 March. The
        // 18th is removed, so the local 17th is missing; the 19th, moved to 10:00, shows as 18
        // March 21:00. The local date is a day behind the one in the exceptions, so matching them
        // by local date would hit the wrong occurrence.
        std::string Want;
    } cases[] = {
        {"America/New_York", "Asia/Tokyo", "home", "15 19:00 Call; 16 19:00 Call; 18 21:00 Later call; 19 19:00 Call"},
        {"Asia/Tokyo", "America/New_York", "copy", "16 21:00 Call; 17 21:00 Call; 19 23:00 Later call; 20 21:00 Call"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Here);
        vexatest::TZoneScope zone(k.Here);
        const QString path = Home() + u'/' + QLatin1String(k.Collection) + QStringLiteral("/far.ics");
        Server->PutCalendarObject(
            path, QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                                 "BEGIN:VEVENT\r\nUID:far\r\nDTSTAMP:20260101T000000Z\r\n"
                                 "DTSTART;TZID=%1:20260316T080000\r\nDTEND;TZID=%1:20260316T090000\r\n"
                                 "SUMMARY:Call\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEXDATE;TZID=%1:20260318T080000\r\n"
                                 "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:far\r\nDTSTAMP:20260101T000000Z\r\n"
                                 "RECURRENCE-ID;TZID=%1:20260319T080000\r\n"
                                 "DTSTART;TZID=%1:20260319T100000\r\nDTEND;TZID=%1:20260319T110000\r\n"
                                 "SUMMARY:Later call\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                      .arg(QLatin1String(k.SeriesZone))
                      .toUtf8());
        // Checks the expected text itself first: an outside library must read the original
        // resource this way before the program is measured by it.
        EXPECT_EQ(CalDAVItemsJudged(Server->Content(path), k.Here, "vobject"), k.Want);

        auto c = Client(QLatin1String(k.Collection));
        Fetch(*c);
        ASSERT_EQ(c->EventCount(), 1);
        TTaskList list(*DB);
        TTask* master = list.AddNew();
        {
            TWriteTransaction tr(*DB);
            ASSERT_TRUE(CalDAVToEvent(*c->GetEvent(0), *master));
            list.Store(true, false);
            tr.Commit();
        }
        const qint64 idMaster = master->idItem();
        ASSERT_NE(idMaster, 0);
        EXPECT_EQ(ShownSeries(*DB, idMaster), k.Want);

        // Edited here and written back to the same resource, twice: what the
        // server holds then expands to what the program shows.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            TTaskList series(*DB);
            series.LoadSerie(idMaster);
            TTask* m = static_cast<TTask*>(series.FindItem(idMaster));
            ASSERT_NE(m, nullptr);
            m->SetText(QStringLiteral("Agenda %1").arg(round));
            ASSERT_TRUE(EventToCalDAV(*m, *c->GetEvent(0), false));
            const QByteArray written = Server->Content(path);
            SCOPED_TRACE(written.toStdString());
            EXPECT_EQ(CalDAVItemsJudged(written, k.Here, "vobject"), k.Want);
            EXPECT_EQ(CalDAVItemsJudged(written, k.Here, "dateutil"), k.Want);
            Fetch(*c);
            ASSERT_EQ(c->EventCount(), 1);
        }

        // Read again into another database: every exception on its occurrence.
        TTaskList second(Second());
        TTask* m2 = second.AddNew();
        {
            TWriteTransaction tr(Second());
            ASSERT_TRUE(CalDAVToEvent(*c->GetEvent(0), *m2));
            second.Store(true, false);
            tr.Commit();
        }
        EXPECT_EQ(ShownSeries(Second(), m2->idItem()), k.Want);
    }
}
