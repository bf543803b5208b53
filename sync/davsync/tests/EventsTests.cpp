// The events worker in cloud runs of two computers on one account, against
// the loopback CalDAV server: uploads, imports, pairing by content, the
// deletions by direction, the mapping of the program's own properties and
// runs broken off between the local commit and the pairing store.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CategoriesSyncThread.h"
#include "sync/davsync/TasksSyncThread.h"

#include <QRegularExpression>
#include <QThread>

using namespace vexatest;
using namespace CloudSync;

namespace {

// Three days ahead, so that reminders are read.
TDateTime EventDayAhead() {
    // The date part drops the time of day, so this is a midnight. It is taken from the program's
    // clock on each call and so follows the clock when a test moves it.
    return TDateTime(TDateTime::Now().DatePart() + 3);
}
// A TDateTime counts in days, so hours are divided by 24: EventAt(9) is midnight + 0.375, nine
// o'clock, and EventAt(8.25) is a quarter past eight.
TDateTime EventAt(double Hours) {
    return TDateTime(EventDayAhead().Value() + Hours / 24.0);
}

// A copy of the fields the tests compare, so that Events can return them after its task list is
// gone.
struct TEventData {
    QString Title;
    TDateTime Start, End;
    QString Location;
};

// *DB is the first computer and Second() the other; each has a profile of its own and they meet
// only on Server. A test changes one side, calls Sync for it, then compares the local events, the
// server's resources and the pairings.
class EventsTest : public CloudSyncTest {
protected:
    // The base comes first because it provides the server that CalDAV is then enabled on. The
    // calendar, event and category workers are the real ones, while templates get a fake. The
    // failure hook is static, so it is cleared before a test can run into one set elsewhere.
    void SetUp() override {
        CloudSyncTest::SetUp();
        Server->EnableCalDAV();
        SetLangTexts({{1032, QStringLiteral("Events")}});
        RegisterCalendarWorker();
        RegisterTasksWorker();
        RegisterCategoriesWorker();
        RegisterFakes({cwTemplates});
        TTasksSyncThread::FailureHook() = nullptr;
    }
    // A failed ASSERT leaves the test body early, past its own reset of the hook. Clearing it here
    // keeps a throwing hook out of the tests that follow.
    void TearDown() override {
        TTasksSyncThread::FailureHook() = nullptr;
        CloudSyncTest::TearDown();
    }
    QString DavURL() const { return Server->Address() + QStringLiteral("/remote.php/dav/"); }
    // The program's clock moved on by Seconds (and held there), so that
    // later changes count as after the last sync without waiting for them.
    static void PassSeconds(double Seconds) {
        // A day has 86400 seconds. The sum starts from Now(), which is the held time after the
        // first call, so calls add up: two of 6.5 put the clock 13 seconds on.
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + Seconds / 86400.0));
    }
    // The profile covers events alone. Its id is what Sync, Pairings and SetProfileParam take, and
    // it has meaning only in the database it was made in.
    qint32 Profile(TDB& Db, TSyncDirection Direction = sd2Way, bool DeleteItems = true) {
        return AddProfile(Db, stOwnCloud, DavURL(), ItemTypeBit(itTask), QStringLiteral("pw"), Direction,
                          DeleteItems);
    }
    // The value is set inside the profile's parameters, so the profile itself is marked modified
    // by hand before it is stored.
    static void SetProfileParam(TDB& Db, qint32 id, const QString& Key, const QString& Value) {
        TThreadParamList list(Db);
        list.Load(id);
        list.Get(0)->Params().SetValue(Key, Value);
        list.Get(0)->SetModified(true);
        list.Get(0)->Store(false);
    }
    // Runs the profile once and returns its error text, empty on success. Tests compare with
    // QString() for a good run and use EXPECT_NE where the run has to fail.
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
    // Looks for the collection by its display name under the calendar home, on each call. The
    // result is empty while no child has that name, so tests run a sync before they build a path
    // from it.
    QString Shared() const {
        const QString home = Server->CalendarHomePath();
        for (const QString& child : Server->Children(home))
            if (Server->DisplayName(home + u'/' + child) == QLatin1String("VexaPlanner")) return home + u'/' + child;
        return QString();
    }
    // The bodies of the resources in the shared collection, in the order the server lists them. A
    // collection that does not exist gives an empty list, the same as one without events.
    QStringList Resources() const {
        const QString shared = Shared();
        QStringList out;
        if (shared.isEmpty()) return out;
        for (const QString& child : Server->Children(shared)) out << QString::fromUtf8(Server->Content(shared + u'/' + child));
        return out;
    }
    // Counts what the server has on record, so a test calls ClearRecords right before the run it
    // measures; zero then means that run uploaded nothing.
    int Puts() const { return int(Server->RecordsOf("PUT").size()); }
    // More runs before the store, so extra properties are saved together with the event and do not
    // count as a later edit. The id is read after the store.
    static qint64 AddEvent(TDB& Db, const QString& Title, TDateTime Start, TDateTime End,
                           const std::function<void(TTask&)>& More = {}) {
        TTaskList list(Db);
        TTask* t = list.AddNew();
        t->SetTitle(Title);
        t->SetStartTime(Start);
        t->SetEndTime(End);
        if (More) More(*t);
        list.Store(false, false);
        return t->idItem();
    }
    // ASSERT_EQ returns from this helper only: when the event is not found, Change is not called
    // and the failure is recorded, but the calling test goes on.
    static void EditEvent(TDB& Db, qint64 ID, const std::function<void(TTask&)>& Change) {
        TTaskList list(Db);
        list.Load(QString::number(ID));
        ASSERT_EQ(list.Count(), 1);
        Change(*list.Get(0));
        list.Store(false, false);
    }
    static void DeleteEvent(TDB& Db, qint64 ID) {
        TTaskList list(Db);
        list.Load(QString::number(ID));
        list.DeleteTasks(QString::number(ID), true);
    }
    // The live events of account 1 by title.
    static std::vector<TEventData> Events(TDB& Db) {
        TTaskList list(Db);
        // 9125 days are 25 years of 365 days, on either side of today, which takes in all the
        // dates these tests use.
        list.LoadAccount(1, TDateTime(TDateTime::Now().DatePart() - 9125), TDateTime(TDateTime::Now().DatePart() + 9125));
        std::vector<TEventData> out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TTask* t = list.Get(i);
            out.push_back({t->Title(), t->StartTime(), t->EndTime(), t->Location()});
        }
        // Sorted by title because tests address the events by index: with "Other" and "Plan",
        // Events(...)[1] is "Plan" whichever was stored first.
        std::sort(out.begin(), out.end(), [](const TEventData& a, const TEventData& b) { return a.Title < b.Title; });
        return out;
    }
    static QStringList Titles(TDB& Db) {
        QStringList out;
        for (const auto& e : Events(Db)) out << e.Title;
        return out;
    }
    // Returns the id of the first event with exactly this title, 0 when there is none. Ids belong
    // to one database, so the other computer's copy has to be looked up by title.
    static qint64 FindEvent(TDB& Db, const QString& Title) {
        TTaskList list(Db);
        list.LoadAccount(1, TDateTime(TDateTime::Now().DatePart() - 9125), TDateTime(TDateTime::Now().DatePart() + 9125));
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == Title) return list.Get(i)->idItem();
        return 0;
    }
    // Counts the pairings stored locally for this profile under the events key. The server is not
    // asked, so the count can differ from the number of resources there.
    static int Pairings(TDB& Db, qint32 Profile) {
        TSyncInfoList list(Db, stOwnCloud);
        list.Load(Profile, CloudLayout::SubKeyEvents);
        return int(list.Count());
    }
    // Takes the first SUMMARY of each resource, so a series with changed occurrences gives one
    // title. The text is raw: an escaped comma keeps its backslash. The titles are sorted, so
    // expected lists have to be in that order too.
    QStringList ServerTitles() const {
        QStringList out;
        static const QRegularExpression summary(QStringLiteral("\r\nSUMMARY:([^\r\n]*)"));
        for (const QString& r : Resources()) {
            auto m = summary.match(r);
            if (m.hasMatch()) out << m.captured(1);
        }
        out.sort();
        return out;
    }
    // The line breaks on both sides make this a match of the whole title: "Plan" does not find
    // "Plan, edited". Without a match the text is empty, and a check that something is absent from
    // it would pass, so such a check needs another that the resource exists.
    QString ResourceOf(const QString& Title) const {
        for (const QString& r : Resources())
            if (r.contains(QStringLiteral("\r\nSUMMARY:") + Title + QStringLiteral("\r\n"))) return r;
        return QString();
    }
};

} // namespace

// The second run on each computer is the real proof of the pairings: without them both events
// would look new again and be written or imported a second time.
TEST_F(EventsTest, firstRunUploadsEverythingAndTheSecondRunDoesNothing) {
    const qint32 a = Profile(*DB);
    AddEvent(*DB, QStringLiteral("Dentist"), EventAt(9), EventAt(10));
    AddEvent(*DB, QStringLiteral("Lunch"), EventAt(12), EventAt(13));
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles(), (QStringList{QStringLiteral("Dentist"), QStringLiteral("Lunch")}));
    EXPECT_EQ(Pairings(*DB, a), 2);
    // Defaults leave no private property.
    EXPECT_FALSE(ResourceOf(QStringLiteral("Dentist")).contains(QStringLiteral("X-VEXA-")));
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Puts(), 0);
    EXPECT_EQ(Server->RecordsOf("DELETE").size(), 0u);
    EXPECT_EQ(Titles(*DB), (QStringList{QStringLiteral("Dentist"), QStringLiteral("Lunch")}));

    // The second computer imports both, and its next run changes nothing.
    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    const auto imported = Events(Second());
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].Title, QStringLiteral("Dentist"));
    // The tolerance is in days: 1e-6 is about 0.09 seconds, enough for the rounding of day
    // fractions but not for a shift of a whole second.
    EXPECT_NEAR(imported[0].Start.Value(), EventAt(9).Value(), 1e-6);
    EXPECT_NEAR(imported[0].End.Value(), EventAt(10).Value(), 1e-6);
    Server->ClearRecords();
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Puts(), 0);
    EXPECT_EQ(Titles(Second()).size(), 2);
}

TEST_F(EventsTest, theProgramsOwnPropertiesTravelToTheOtherComputer) {
    const qint32 a = Profile(*DB);
    AddEvent(*DB, QStringLiteral("Review"), EventAt(9), EventAt(10), [](TTask& t) {
        t.SetLocation(QStringLiteral("Room 4"));
        t.SetText(QStringLiteral("Bring the notes"));
        t.SetStatus(isPrivate);
        t.SetPriority(3);
        t.SetCompletion(40);
        t.Category().SetidCategory(2);
        t.SetExclusive(true);
        t.SetTags(QStringLiteral("work"));
        // 90 minutes are 90/1440 = 0.0625 days. This reminder is added first although it is the
        // later one; the other lies two days before the start. Finding the two-day one at index 0
        // below therefore shows an order by time, not by insertion.
        t.Reminders().AddNew()->SetTime(TDateTime(EventAt(9).Value() - 90.0 / 1440.0));
        TReminder* r = t.Reminders().AddNew();
        r->SetTime(TDateTime(EventAt(9).Value() - 2.0));
        r->SetMessageText(QStringLiteral("Two days left"));
    });
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString ics = ResourceOf(QStringLiteral("Review"));
    EXPECT_TRUE(ics.contains(QStringLiteral("X-VEXA-PRIORITY:3"))) << ics.toStdString();
    EXPECT_TRUE(ics.contains(QStringLiteral("X-VEXA-IDCATEGORY:2")));
    EXPECT_TRUE(ics.contains(QStringLiteral("X-VEXA-EXCLUSIVE:1")));
    // Reminders go in the order of their times.
    EXPECT_TRUE(ics.contains(QStringLiteral("X-VEXA-REMINDER-MESSAGETEXT:Two days left"))) << ics.toStdString();
    // Both spellings are the same duration of 90 minutes, so either is accepted.
    EXPECT_TRUE(ics.contains(QStringLiteral(":-PT90M")) || ics.contains(QStringLiteral(":-PT1H30M")))
        << ics.toStdString();
    EXPECT_TRUE(ics.contains(QStringLiteral(":-P2D"))) << ics.toStdString();
    EXPECT_TRUE(ics.contains(QStringLiteral("CLASS:PRIVATE")));

    // The second computer knows the event only through the server, so each value checked from here
    // on has been written to the resource and read back from it.
    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    TTaskList list(Second());
    list.Load(QString::number(FindEvent(Second(), QStringLiteral("Review"))));
    ASSERT_EQ(list.Count(), 1);
    TTask& t = *list.Get(0);
    EXPECT_EQ(t.Location(), QStringLiteral("Room 4"));
    EXPECT_EQ(t.Text(), QStringLiteral("Bring the notes"));
    EXPECT_EQ(t.GetStatus(), isPrivate);
    EXPECT_EQ(t.Priority(), 3);
    EXPECT_EQ(t.Completion(), 40);
    EXPECT_EQ(t.Category().idCategory(), 2);
    EXPECT_TRUE(t.Exclusive());
    EXPECT_EQ(t.GetTags(), QStringLiteral("work"));
    ASSERT_EQ(t.Reminders().Count(), 2);
    EXPECT_NEAR(t.Reminders().Get(0)->Time().Value(), EventAt(9).Value() - 2.0, 1e-6);
    EXPECT_NEAR(t.Reminders().Get(1)->Time().Value(), EventAt(9).Value() - 90.0 / 1440.0, 1e-6);
    EXPECT_EQ(t.Reminders().Get(0)->MessageText(), QStringLiteral("Two days left"));
}

TEST_F(EventsTest, alarmsBeyondTheFifthStayOnTheServerWhenTheEventIsEditedHere) {
    const qint32 a = Profile(*DB);
    // A run with nothing to send, made so that the shared collection exists and Shared() gives a
    // path to put the object under.
    ASSERT_EQ(Sync(*DB, a), QString());
    QString alarms;
    // The number fills both places of %1: i = 1 gives the description A10 with a trigger 10
    // minutes before the start, i = 7 gives A70 with 70 minutes.
    for (int i = 1; i <= 7; ++i)
        alarms += QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:A%1\r\nTRIGGER:-PT%1M\r\nEND:VALARM\r\n")
                      .arg(i * 10);
    const QString start = FormatICalDateTime(EventAt(9));
    const QString end = FormatICalDateTime(EventAt(10));
    Server->PutCalendarObject(
        Shared() + QStringLiteral("/seven.ics"),
        QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:seven\r\n"
                       "DTSTAMP:20260101T000000Z\r\nLAST-MODIFIED:20260101T000000Z\r\nDTSTART:%1\r\nDTEND:%2\r\n"
                       "SUMMARY:Seven\r\n%3END:VEVENT\r\nEND:VCALENDAR\r\n")
            .arg(start, end, alarms)
            .toUtf8());
    ASSERT_EQ(Sync(*DB, a), QString());
    const qint64 id = FindEvent(*DB, QStringLiteral("Seven"));
    ASSERT_NE(id, 0);
    {
        TTaskList list(*DB);
        list.Load(QString::number(id));
        // Of the seven alarms the local event holds five, so the other two exist only in the
        // server's resource.
        EXPECT_EQ(list.Get(0)->Reminders().Count(), 5);
    }
    // Well past the one-second margin of the last sync time.
    PassSeconds(2.1);
    EditEvent(*DB, id, [](TTask& t) { t.SetLocation(QStringLiteral("Here")); });
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString ics = ResourceOf(QStringLiteral("Seven"));
    EXPECT_TRUE(ics.contains(QStringLiteral("LOCATION:Here"))) << ics.toStdString();
    // Five alarms come from the local event and two have to be carried over from the server's
    // copy, 5 + 2 = 7. An upload built from the local event alone would leave five and delete
    // another client's data.
    EXPECT_EQ(ics.count(QStringLiteral("BEGIN:VALARM")), 7) << ics.toStdString();
}

// Both computers hold the same event before either has synchronized. When B runs, the resource
// that A uploaded has no pairing there, and matching by content is what links it to B's own event.
// Without that, B would import a second "Standup" and upload its own as another resource.
TEST_F(EventsTest, aNewServerEventEqualToAnUnpairedLocalOneIsPairedNotDuplicated) {
    const qint32 a = Profile(*DB);
    const qint32 b = Profile(Second());
    AddEvent(*DB, QStringLiteral("Standup"), EventAt(8), EventAt(8.25));
    AddEvent(Second(), QStringLiteral("Standup"), EventAt(8), EventAt(8.25));
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Standup")});
    EXPECT_EQ(Titles(Second()), QStringList{QStringLiteral("Standup")});
    EXPECT_EQ(Pairings(Second(), b), 1);
}

TEST_F(EventsTest, deletionsTravelBothWays) {
    const qint32 a = Profile(*DB);
    const qint32 b = Profile(Second());
    const qint64 gone = AddEvent(*DB, QStringLiteral("Gone"), EventAt(9), EventAt(10));
    AddEvent(*DB, QStringLiteral("Kept"), EventAt(11), EventAt(12));
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(Sync(Second(), b), QString());
    // Both events must have reached B first; otherwise the missing "Gone" at the end would prove
    // nothing about the deletion.
    ASSERT_EQ(Titles(Second()).size(), 2);
    // Deleted here while the collection did not change: still deleted on the server.
    DeleteEvent(*DB, gone);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Kept")});
    // The other computer follows.
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Titles(Second()), QStringList{QStringLiteral("Kept")});
    // The pairing of the deleted event is gone too. Left behind, it would describe an event that
    // neither side has.
    EXPECT_EQ(Pairings(Second(), b), 1);
}

TEST_F(EventsTest, theNewerChangeWinsWithTheServersFiveSecondTolerance) {
    // The server stamps its objects by the program's (moved) clock.
    Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    const qint32 a = Profile(*DB);
    const qint32 b = Profile(Second());
    const qint64 onA = AddEvent(*DB, QStringLiteral("Plan"), EventAt(9), EventAt(10));
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(Sync(Second(), b), QString());
    const qint64 onB = FindEvent(Second(), QStringLiteral("Plan"));
    ASSERT_NE(onB, 0);
    // B changes it first, A later: A's copy is newer than the server's.
    EditEvent(Second(), onB, [](TTask& t) { t.SetLocation(QStringLiteral("B")); });
    // The gaps are longer than the five-second tolerance. With B's edit at t, its upload is
    // stamped t + 6.5 and A's edit is made at t + 13, so A is newer by 6.5 seconds. With a gap
    // below five seconds the times could not decide the winner.
    PassSeconds(6.5);
    ASSERT_EQ(Sync(Second(), b), QString());
    PassSeconds(6.5);
    EditEvent(*DB, onA, [](TTask& t) { t.SetLocation(QStringLiteral("A")); });
    // This run finds both sides changed since A's last sync: its own edit and the copy B uploaded.
    // A's edit has to be the one that stays.
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_TRUE(ResourceOf(QStringLiteral("Plan")).contains(QStringLiteral("LOCATION:A")));
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Events(Second())[0].Location, QStringLiteral("A"));
}

TEST_F(EventsTest, directionsDecideWhatHappensToUnpairedEvents) {
    // To the program: local events without a pairing go to the trash.
    const qint32 a = Profile(*DB, sdToVexa);
    AddEvent(*DB, QStringLiteral("Local only"), EventAt(9), EventAt(10));
    // Nothing is uploaded in this direction, but the shared collection has to exist after this
    // run, since Shared() below builds the path of the foreign object from it.
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_TRUE(ServerTitles().isEmpty());
    EXPECT_TRUE(Titles(*DB).isEmpty());
    // From the program: server events without a pairing are deleted there.
    const qint32 b = Profile(Second(), sdFromVexa);
    Server->PutCalendarObject(
        Shared() + QStringLiteral("/foreign.ics"),
        QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:foreign\r\n"
                       "DTSTAMP:20260101T000000Z\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Foreign\r\nEND:VEVENT\r\n"
                       "END:VCALENDAR\r\n")
            .arg(FormatICalDateTime(EventAt(9)), FormatICalDateTime(EventAt(10)))
            .toUtf8());
    // It has the same hours as "Foreign" but another title, so the two are different events and
    // are not paired by content. One has to go up and the other has to be deleted.
    AddEvent(Second(), QStringLiteral("Mine"), EventAt(9), EventAt(10));
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Mine")});
    EXPECT_EQ(Titles(Second()), QStringList{QStringLiteral("Mine")});
}

// To the program, a local change under a server copy reported unchanged
// is replaced by that copy as the server holds it (read for the purpose).
TEST_F(EventsTest, toTheProgramALocalChangeGivesWayToTheUnchangedServerCopy) {
    const qint32 a = Profile(*DB);
    AddEvent(*DB, QStringLiteral("Plan"), EventAt(9), EventAt(10),
             [](TTask& t) { t.SetLocation(QStringLiteral("Room 1")); });
    AddEvent(*DB, QStringLiteral("Other"), EventAt(11), EventAt(12));
    ASSERT_EQ(Sync(*DB, a), QString());
    // Only B's profile is limited to one direction. A's two-way run above has filled the server,
    // and B's first run pairs both events before the local edit.
    const qint32 b = Profile(Second(), sdToVexa);
    ASSERT_EQ(Sync(Second(), b), QString());
    ASSERT_EQ(Titles(Second()), (QStringList{QStringLiteral("Other"), QStringLiteral("Plan")}));
    PassSeconds(10);
    EditEvent(Second(), FindEvent(Second(), QStringLiteral("Plan")), [](TTask& t) {
        t.SetTitle(QStringLiteral("Plan, edited"));
        t.SetLocation(QStringLiteral("Room 2"));
    });
    Server->ClearRecords();
    ASSERT_EQ(Sync(Second(), b), QString());
    // No upload at all: the edit on B must not reach the server, not even for a moment before the
    // server's copy is restored.
    EXPECT_EQ(Puts(), 0);
    const auto got = Events(Second());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Title, QStringLiteral("Plan"));
    EXPECT_EQ(got[1].Location, QStringLiteral("Room 1"));
    // The tolerance here is one second, 1/86400 of a day.
    EXPECT_NEAR(got[1].Start.Value(), EventAt(9).Value(), 1.0 / 86400);
}

// The user edits the event in the program while the run holds the
// server's change for it: the edit stays, and the next runs send it on.
TEST_F(EventsTest, anEventEditedWhileTheRunHoldsTheServersChangeKeepsTheEdit) {
    Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    const qint32 a = Profile(*DB);
    const qint32 b = Profile(Second());
    const qint64 onA = AddEvent(*DB, QStringLiteral("Plan"), EventAt(9), EventAt(10));
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(Sync(Second(), b), QString());
    const qint64 onB = FindEvent(Second(), QStringLiteral("Plan"));
    ASSERT_NE(onB, 0);
    PassSeconds(10);
    EditEvent(*DB, onA, [](TTask& t) { t.SetLocation(QStringLiteral("Server")); });
    ASSERT_EQ(Sync(*DB, a), QString());
    PassSeconds(10);
    // EditDuringRun arms a checkpoint hook for B's next run. The edit is made through the database
    // passed to the callback, not through Second(), so it reaches the run from outside, as a
    // user's edit would.
    const auto edited = EditDuringRun<TTasksSyncThread>(16, Second().DatabaseName(), [onB](TDB& Other) {
        EditEvent(Other, onB, [](TTask& t) { t.SetLocation(QStringLiteral("Local")); });
    });
    ASSERT_EQ(Sync(Second(), b), QString());
    // The hook is static like the failure hook and would otherwise still be in place for the later
    // runs of B and A.
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    // Tells an edit that was never made, because the run did not reach the checkpoint, from one
    // that was made and then overwritten.
    ASSERT_TRUE(*edited);
    EXPECT_EQ(Events(Second())[0].Location, QStringLiteral("Local"));
    // The clock moves on so that the kept edit counts as later than the run that met it. B then
    // uploads "Local", and A's run after that replaces its own "Server" with it.
    PassSeconds(10);
    ASSERT_EQ(Sync(Second(), b), QString());
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Events(*DB)[0].Location, QStringLiteral("Local"));
    EXPECT_EQ(Events(Second())[0].Location, QStringLiteral("Local"));
}

TEST_F(EventsTest, theDateRangeLeavesOldEventsOut) {
    const qint32 a = Profile(*DB);
    SetProfileParam(*DB, a, QString(SyncParamKey::DateRangeFrom), QStringLiteral("30"));
    // The day used is three days ahead, so "Old" lies 45 - 3 = 42 days back and "Recent" 20 - 3 =
    // 17. The limit of 30 days falls between them.
    AddEvent(*DB, QStringLiteral("Old"), TDateTime(EventDayAhead().Value() - 45), TDateTime(EventDayAhead().Value() - 45 + 1.0 / 24));
    AddEvent(*DB, QStringLiteral("Recent"), TDateTime(EventDayAhead().Value() - 20), TDateTime(EventDayAhead().Value() - 20 + 1.0 / 24));
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Recent")});
    // Being outside the range only keeps an event from the upload; it stays in the local database.
    EXPECT_EQ(Titles(*DB).size(), 2);
}

// A run broken off after the local commit, after the batch store or before
// the pairings are stored: the next run pairs what it finds, duplicating
// and losing nothing.
class EventsInterruptionTest : public EventsTest, public ::testing::WithParamInterface<int> {};

// Each broken run has two kinds of work: "Up", which B imports, and "Down", which B uploads.
// Depending on the step, "Down" may already be on the server without a pairing, and the next run
// has to recognize it.
TEST_P(EventsInterruptionTest, theNextRunPairsInsteadOfDuplicating) {
    const int step = GetParam();
    const qint32 a = Profile(*DB);
    const qint32 b = Profile(Second());
    AddEvent(*DB, QStringLiteral("Up"), EventAt(9), EventAt(10));
    ASSERT_EQ(Sync(*DB, a), QString());
    // B imports "Up" and uploads "Down" in the broken run.
    AddEvent(Second(), QStringLiteral("Down"), EventAt(14), EventAt(15));
    // The worker calls the hook with the number of its step, and the exception at the chosen step
    // ends the run with an error.
    TTasksSyncThread::FailureHook() = [step](int Step) {
        if (Step == step) throw EVexaError(QStringLiteral("broken off"));
    };
    // The run has to fail. A success would mean the hook was not called with this step and the
    // test had interrupted nothing.
    EXPECT_NE(Sync(Second(), b), QString());
    // What came from the server is paired in the commit that stored it.
    EXPECT_EQ(Pairings(Second(), b), 1);
    TTasksSyncThread::FailureHook() = nullptr;
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Titles(Second()), (QStringList{QStringLiteral("Down"), QStringLiteral("Up")}));
    EXPECT_EQ(ServerTitles(), (QStringList{QStringLiteral("Down"), QStringLiteral("Up")}));
    // Two pairings for two events on each side: "Up" kept the one from the broken run and "Down"
    // got its own now.
    EXPECT_EQ(Pairings(Second(), b), 2);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Titles(*DB), (QStringList{QStringLiteral("Down"), QStringLiteral("Up")}));
    // Nothing comes back on either side after a further pair of runs.
    ASSERT_EQ(Sync(Second(), b), QString());
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles().size(), 2);
    EXPECT_EQ(Titles(*DB).size(), 2);
    EXPECT_EQ(Titles(Second()).size(), 2);
}

// Each value makes a separate test that breaks off at this step. The numbers have to be ones the
// worker passes to FailureHook; with another number the broken run would succeed and the test
// would fail.
INSTANTIATE_TEST_SUITE_P(AfterStep, EventsInterruptionTest, ::testing::Values(18, 20, 21));

// One upload of a batch of twenty refused: the other nineteen stay paired,
// so that one of them changed on the server meanwhile comes in as a change,
// not as a second event beside the first; the refused one goes up next run.
// A refused deletion keeps its pairing, so the event is not imported back.
TEST_F(EventsTest, aRefusedUploadOrDeletionLeavesTheConfirmedOnesPaired) {
    const qint32 a = Profile(*DB);
    QStringList titles;
    std::vector<qint64> ids;
    for (int i = 0; i < 20; ++i) {
        // Padded to two digits, "Event 00" to "Event 19", so that the order of the texts is also
        // the order of the numbers.
        titles << QStringLiteral("Event %1").arg(i, 2, 10, QLatin1Char('0'));
        // The hours repeat after ten events: numbers 3 and 13 both start at three o'clock. Those
        // two differ only in their titles, so a pairing by time alone would mix them up.
        ids.push_back(AddEvent(*DB, titles.back(), EventAt(i % 10), EventAt(i % 10 + 0.5)));
    }
    titles.sort();
    // The server stamps its objects by the program's (moved) clock.
    Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    // The server answers one upload of an .ics resource with status 500 and accepts the others, so
    // 20 - 1 = 19 events arrive and get a pairing.
    Server->Fail("PUT", QStringLiteral(".ics"), 1, 500);
    EXPECT_NE(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles().size(), 19);
    EXPECT_EQ(Pairings(*DB, a), 19);
    // Another client changes one of the uploaded events.
    const QString shared = Shared();
    // Which event was refused is not fixed in the test, so it takes a resource that did arrive and
    // reads the title from its text.
    const QString first = shared + u'/' + Server->Children(shared).first();
    QString text = QString::fromUtf8(Server->Content(first));
    static const QRegularExpression summary(QStringLiteral("\r\nSUMMARY:([^\r\n]*)"));
    const QString changedTitle = summary.match(text).captured(1);
    ASSERT_FALSE(changedTitle.isEmpty());
    text.replace(QStringLiteral("\r\nSUMMARY:") + changedTitle + QStringLiteral("\r\n"),
                 QStringLiteral("\r\nSUMMARY:") + changedTitle + QStringLiteral(" moved\r\n"));
    // Both stamps are set one hour ahead, 1/24 of a day, so that this copy is clearly newer than
    // the local event. The \1 puts back the name of the property that matched.
    text.replace(QRegularExpression(QStringLiteral("\r\n(DTSTAMP|LAST-MODIFIED):[^\r\n]*")),
                 QStringLiteral("\r\n\\1:") + FormatICalDateTime(TDateTime(TDateTime::Now().Value() + 1.0 / 24)));
    PassSeconds(10);
    Server->PutCalendarObject(first, text.toUtf8());
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    // The expected list follows the change on the server. A second event beside the first would
    // show up as both titles, with and without "moved".
    titles[titles.indexOf(changedTitle)] += QStringLiteral(" moved");
    titles.sort();
    EXPECT_EQ(Titles(*DB).join(u','), titles.join(u','));
    EXPECT_EQ(ServerTitles().join(u','), titles.join(u','));
    EXPECT_EQ(Pairings(*DB, a), 20);
    // Only the refused event went up: nothing was matched and written again.
    EXPECT_EQ(Puts(), 1);
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Puts(), 0);

    // Two deleted here, one deletion refused: it stays paired and is
    // deleted by the next run instead of coming back.
    PassSeconds(10);
    // The ids were collected in the order of creation, so they still name events 3 and 4 even if
    // the title of one was changed above.
    DeleteEvent(*DB, ids[3]);
    DeleteEvent(*DB, ids[4]);
    Server->Fail("DELETE", QStringLiteral(".ics"), 1, 500);
    EXPECT_NE(Sync(*DB, a), QString());
    // One of two deletions got through, so the server has 20 - 1 = 19 events while the local side
    // has 20 - 2 = 18. The next run brings the server to 18 as well.
    EXPECT_EQ(ServerTitles().size(), 19);
    EXPECT_EQ(Titles(*DB).size(), 18);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles().size(), 18);
    EXPECT_EQ(Titles(*DB).size(), 18);
    EXPECT_EQ(Pairings(*DB, a), 18);
}

TEST_F(EventsTest, aSeriesWithAMovedAndARemovedOccurrenceTravelsAsOneResource) {
    const qint32 a = Profile(*DB);
    const TDateTime day = EventDayAhead();
    {
        TTaskList list(*DB);
        TTask* master = list.AddNew();
        master->SetTitle(QStringLiteral("Standup"));
        master->SetStartTime(EventAt(8));
        master->SetEndTime(EventAt(9));
        master->Store(false);
        TTaskRepeatInfo& rule = master->RepeatInfo();
        rule.SetStartDate(day);
        rule.SetOccurCount(5);
        // Returns the index of the exception for that day. Its task is the changed occurrence,
        // which gets a title and hours of its own below.
        const qsizetype moved = rule.AddChangingException(TDateTime(day.Value() + 2));
        TTask* late = rule.GetExceptions().Task(moved);
        late->SetTitle(QStringLiteral("Standup, late"));
        late->SetStartTime(TDateTime(day.Value() + 2 + 10.0 / 24));
        late->SetEndTime(TDateTime(day.Value() + 2 + 11.0 / 24));
        // An exception without a task stands for a removed occurrence. It has to come back on the
        // other computer in the same form, as a null task.
        rule.GetExceptions().Add(TTaskExceptions::KeyOf(TDateTime(day.Value() + 3)), nullptr);
        // The rule and its exceptions are stored inside one write transaction and kept by its
        // Commit. The block ends before the sync, so neither the transaction nor the list is still
        // alive during the run.
        TWriteTransaction tr(*DB);
        rule.StoreFromExceptions(true);
        tr.Commit();
    }
    ASSERT_EQ(Sync(*DB, a), QString());
    const QStringList resources = Resources();
    ASSERT_EQ(resources.size(), 1);
    const QString& ics = resources[0];
    EXPECT_TRUE(ics.contains(QStringLiteral("RRULE:"))) << ics.toStdString();
    // Only the moved occurrence is written as an event of its own with a RECURRENCE-ID. The
    // removed one appears as an EXDATE of the series, so a count of two would mean it was sent as
    // a changed one.
    EXPECT_EQ(ics.count(QStringLiteral("RECURRENCE-ID")), 1) << ics.toStdString();
    EXPECT_TRUE(ics.contains(QStringLiteral("EXDATE"))) << ics.toStdString();
    // A TEXT value's comma is escaped (RFC 5545 3.3.11), as every writer escapes it.
    EXPECT_TRUE(ics.contains(QStringLiteral("SUMMARY:Standup\\, late"))) << ics.toStdString();

    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    TTaskList list(Second());
    list.LoadAccount(1, TDateTime(day.Value() - 1), TDateTime(day.Value() + 30));
    TTask* master = nullptr;
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->GetidParent() == list.Get(i)->idItem()) master = list.Get(i);
    ASSERT_NE(master, nullptr);
    // The exceptions have to be loaded from the database into the rule before GetExceptions can
    // show them.
    master->RepeatInfo().LoadToExceptions();
    TTaskExceptions& back = master->RepeatInfo().GetExceptions();
    ASSERT_EQ(back.Count(), 2);
    // An exception is found by the day the rule gives it, not by its new start: the moved
    // occurrence begins at ten, but its key is that of day + 2.
    const qsizetype movedAt = back.IndexOf(TTaskExceptions::KeyOf(TDateTime(day.Value() + 2)));
    const qsizetype removedAt = back.IndexOf(TTaskExceptions::KeyOf(TDateTime(day.Value() + 3)));
    ASSERT_GE(movedAt, 0);
    ASSERT_GE(removedAt, 0);
    ASSERT_NE(back.Task(movedAt), nullptr);
    EXPECT_EQ(back.Task(movedAt)->Title(), QStringLiteral("Standup, late"));
    EXPECT_NEAR(back.Task(movedAt)->StartTime().Value(), day.Value() + 2 + 10.0 / 24, 1e-6);
    EXPECT_EQ(back.Task(removedAt), nullptr);
    // The second run of B writes nothing back.
    Server->ClearRecords();
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Puts(), 0);
}

TEST_F(EventsTest, userCategoriesArriveByPairingOrByTheirName) {
    const qint32 a = Profile(*DB);
    qint32 hobby = 0;
    {
        TCategoryList cats(*DB);
        cats.Load();
        hobby = cats.FindCategory(QStringLiteral("Hobby"), true);
        cats.Store(false);
    }
    ASSERT_GE(hobby, 100);
    AddEvent(*DB, QStringLiteral("Climbing"), EventAt(17), EventAt(19), [hobby](TTask& t) { t.Category().SetidCategory(hobby); });
    ASSERT_EQ(Sync(*DB, a), QString());
    // Another client's event with two category names and no id of this program, so the category
    // can only be found by name. The first name, "Garden", is the one expected below.
    Server->PutCalendarObject(
        Shared() + QStringLiteral("/garden.ics"),
        QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:garden\r\n"
                       "DTSTAMP:20260101T000000Z\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Weeding\r\n"
                       "CATEGORIES:Garden,Outdoor\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
            .arg(FormatICalDateTime(EventAt(9)), FormatICalDateTime(EventAt(10)))
            .toUtf8());
    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    // Compares names, not ids, because each database has category ids of its own. A missing event
    // gives an empty name, so the comparison fails instead of reading past an empty list.
    auto categoryOf = [&](const QString& Title) {
        TTaskList list(Second());
        list.Load(QString::number(FindEvent(Second(), Title)));
        return list.Count() ? list.Get(0)->Category().GetName() : QString();
    };
    EXPECT_EQ(categoryOf(QStringLiteral("Climbing")), QStringLiteral("Hobby"));
    EXPECT_EQ(categoryOf(QStringLiteral("Weeding")), QStringLiteral("Garden"));
}

TEST_F(EventsTest, perCollectionModeMovesEventsBetweenCollectionsAndNeverWritesBirthdays) {
    const QString home = Server->CalendarHomePath();
    Server->AddCalendar(home + QStringLiteral("/work"), QStringLiteral("Work"), QString(), {QStringLiteral("VEVENT")});
    Server->AddCalendar(home + QStringLiteral("/private"), QStringLiteral("Private"), QString(), {QStringLiteral("VEVENT")});
    Server->AddCalendar(home + QStringLiteral("/contact_birthdays"), QStringLiteral("Birthdays"), QString(),
                        {QStringLiteral("VEVENT")});
    Server->PutCalendarObject(
        home + QStringLiteral("/contact_birthdays/anna.ics"),
        QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:anna\r\n"
                       "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:%1\r\nDTEND;VALUE=DATE:%2\r\nSUMMARY:Anna\r\n"
                       "END:VEVENT\r\nEND:VCALENDAR\r\n")
            .arg(FormatICalDateTime(EventDayAhead()), FormatICalDateTime(TDateTime(EventDayAhead().Value() + 1)))
            .toUtf8());
    const qint32 a = AddProfile(*DB, stOwnCloud, DavURL(), ItemTypeBit(itTask));
    // With this parameter each collection becomes a calendar of the profile's own account, so the
    // items below are loaded with the account id a and not with account 1.
    SetProfileParam(*DB, a, QString(SyncParamKey::SyncCalendars), QStringLiteral("1"));
    EnsureAccount(*DB, a, QStringLiteral("Cloud"));
    ASSERT_EQ(Sync(*DB, a), QString());
    // The calendars came from the collections.
    TCalendarList cals(*DB);
    cals.LoadAccount(a);
    // These pointers lead into cals, so the list has to stay alive until the event has been moved
    // to priv further down.
    TCalendar* work = cals.FindCalendar(QStringLiteral("Work"));
    TCalendar* priv = cals.FindCalendar(QStringLiteral("Private"));
    ASSERT_TRUE(work && priv && cals.FindCalendar(QStringLiteral("Birthdays")));
    EXPECT_TRUE(cals.FindCalendar(QStringLiteral("Birthdays"))->ReadOnly());
    TTaskList events(*DB);
    events.LoadAccount(a, TDateTime(EventDayAhead().Value() - 2), TDateTime(EventDayAhead().Value() + 5));
    EXPECT_EQ(events.Count(), 1); // Anna's birthday

    const qint64 id = [&] {
        TTaskList list(*DB);
        // Set before AddNew so that the new event belongs to the profile's account. The AddEvent
        // helper does not set an account, so it is not used here.
        list.SetDefaultidAccount(a);
        TTask* t = list.AddNew();
        t->SetTitle(QStringLiteral("Budget"));
        t->SetStartTime(EventAt(9));
        t->SetEndTime(EventAt(10));
        t->SetidCalendar(qint32(work->idItem()));
        list.Store(false, false);
        return t->idItem();
    }();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Server->Children(home + QStringLiteral("/work")).size(), 1);
    PassSeconds(2.1);
    // Only the calendar changes. On the server this takes two writes, since the resource has to
    // appear in one collection and disappear from the other.
    EditEvent(*DB, id, [&](TTask& t) { t.SetidCalendar(qint32(priv->idItem())); });
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_TRUE(Server->Children(home + QStringLiteral("/work")).isEmpty());
    EXPECT_EQ(Server->Children(home + QStringLiteral("/private")).size(), 1);
    // The records were cleared before the run that moves the event, so this covers the requests of
    // that run.
    for (const auto& r : Server->Records())
        if (r.Method == "PUT" || r.Method == "DELETE") EXPECT_FALSE(r.Path.contains(QStringLiteral("contact_birthdays")));
    // The pairing followed the event: a later edit while nothing changed on
    // the server rewrites the one copy in its new collection.
    PassSeconds(2.1);
    EditEvent(*DB, id, [](TTask& t) { t.SetTitle(QStringLiteral("Budget 2")); });
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_TRUE(Server->Children(home + QStringLiteral("/work")).isEmpty());
    // The resource is looked up again because its name in the new collection is not assumed to be
    // the old one.
    const QStringList moved = Server->Children(home + QStringLiteral("/private"));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(Server->Content(home + QStringLiteral("/private/") + moved[0]).contains("SUMMARY:Budget 2"));
}

TEST_F(EventsTest, anniversariesOfContactsNeverGoToTheServer) {
    // The contact is stored first so that the event can refer to its id. The list stays in scope
    // because the callback below reads the id through c.
    TContactList contacts(*DB);
    TContact* c = contacts.AddNew();
    c->SetFullName(QStringLiteral("Ann"));
    contacts.Store(false);
    const qint32 a = Profile(*DB);
    AddEvent(*DB, QStringLiteral("Ann's birthday"), EventDayAhead(), TDateTime(EventDayAhead().Value() + 1),
             [&](TTask& t) {
                 t.SetAllDay(true);
                 // The link to the contact is what sets this event apart as an anniversary;
                 // "Party" has none and is uploaded.
                 t.SetidContact(c->idItem());
             });
    AddEvent(*DB, QStringLiteral("Party"), EventAt(18), EventAt(20));
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Party")});
    EXPECT_EQ(Pairings(*DB, a), 1);
    // Nor on a later run, and the anniversary stays here.
    Server->ClearRecords();
    PassSeconds(30);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Puts(), 0);
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Party")});
    // An id other than 0 means the event is still in the local database: it was neither sent nor
    // taken for one deleted on the server.
    EXPECT_NE(FindEvent(*DB, QStringLiteral("Ann's birthday")), 0);
}
