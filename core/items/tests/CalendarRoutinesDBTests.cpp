// The day summaries, the overlap and busy counts, item accounts, the sync
// accounts of a container and the recent locations, on rows made by SQL in
// a fresh program database with the clock fixed.
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/CalendarServices.h"
#include "core/items/ItemHelpers.h"
#include "core/items/SyncProfile.h"
#include "core/items/TreeInfo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Modules.h"

#include <gtest/gtest.h>

namespace {

// Adds a holiday category, a to-do list and raw-row helpers to the task fixture. The helpers
// bypass the item classes, so the day summary is not told about new rows unless a test raises
// EventDaysChanged.
class CalendarRoutinesDBTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        // Keeps the secret store in this test's own temporary folder until TearDown resets it.
        TSecretStore::ResetForTests(Secrets.Path());
        // The summary cache is not tied to one database object, so it is emptied before and after
        // each test; otherwise answers from an earlier database could leak in.
        ResetDaySummary();
        Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values "
                            "(%1,'1.1.2020','_$H$_Holidays',255,0)")
                 .arg(HolidayCategory));
        const qint32 list = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                            "LastChanged) values (%1, 1, -1, -1, 'Home', current_timestamp)")
                 .arg(list));
        ToDoList = list;
    }
    void TearDown() override {
        ResetDaySummary();
        TSecretStore::ResetForTests();
        TaskDBTest::TearDown();
    }

    // Tests fill this by position and leave off the tail, so the field order is part of their
    // meaning: in {At(7, 9), At(7, 10), 0, 0, 0, 1} the last 1 is Status, which marks the event as
    // trashed. Reordering fields would silently change the rows.
    struct TEventRow {
        TDateTime Start, End;
        qint32 Category = 0;
        int AllDay = 0, Exclusive = 0, Status = 0;
        QString Location;
        // A fixed date, so that the order of recent locations depends only on dates a test gives.
        TDateTime LastChanged = TDateTime::Encode(2024, 1, 1);
        qint32 idCalendar = 0;
    };
    qint64 Event(const TEventRow& r) {
        const qint64 id = NewItemID(itTask);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,"
                              "StartTime,EndTime,Status,Category,AllDay,Exclusive,Location,Created,LastChanged) "
                              "values (:P0,0,:P1,-1,-1,'e',:P2,:P3,:P4,:P5,:P6,:P7,:P8,current_timestamp,:P9)"));
        sql.Params()[0].SetAsInt64(id);
        // 0 stands for the fixture's own calendar.
        sql.Params()[1].SetAsInteger(r.idCalendar ? r.idCalendar : Calendar);
        sql.Params()[2].SetAsDateTime(r.Start);
        sql.Params()[3].SetAsDateTime(r.End);
        sql.Params()[4].SetAsInteger(r.Status);
        sql.Params()[5].SetAsInteger(r.Category);
        sql.Params()[6].SetAsInteger(r.AllDay);
        sql.Params()[7].SetAsInteger(r.Exclusive);
        sql.Params()[8].SetAsUTF8String(r.Location);
        sql.Params()[9].SetAsDateTime(r.LastChanged);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // A Start or End of 0 is stored as date value 0 and stands for "not set". Every to-do made
    // here is untrashed, not floating, and has Completion -1.
    qint64 ToDo(TDateTime Start, TDateTime End, int ShowInSch = 1, const QString& Location = {},
                TDateTime LastChanged = TDateTime::Encode(2024, 1, 1)) {
        const qint64 id = NewItemID(itToDo);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,"
                              "Completion,Status,ShowInSch,Floating,StartTime,EndTime,Location,Created,LastChanged) "
                              "values (:P0,0,:P1,-1,-1,'t',-1,0,:P2,0,:P3,:P4,:P5,current_timestamp,:P6)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInteger(ToDoList);
        sql.Params()[2].SetAsInteger(ShowInSch);
        sql.Params()[3].SetAsDateTime(Start);
        sql.Params()[4].SetAsDateTime(End);
        sql.Params()[5].SetAsUTF8String(Location);
        sql.Params()[6].SetAsDateTime(LastChanged);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // Dates count in days, so the time is a fraction of 1440 minutes: At(0, 9, 30) is Day plus 570
    // / 1440, or about 0.396. Hour 0 gives midnight, the boundary several tests rely on.
    TDateTime At(int day, int hour, int minute = 0) const {
        return TDateTime(Day.Value() + day + (hour * 60 + minute) / 1440.0);
    }
    // The holiday flag is collected in a local because GetDaySummary needs a variable for it,
    // while most callers want only the count.
    int Summary(int day, bool* holiday = nullptr) {
        bool h = false;
        const int n = GetDaySummary(*DB, TDateTime(Day.Value() + day), h);
        if (holiday) *holiday = h;
        return n;
    }

    static constexpr qint32 HolidayCategory = 150;
    qint32 ToDoList = 0;
    vexatest::TempFolder Secrets;
};

TEST_F(CalendarRoutinesDBTest, eventsAndScheduledToDosCountOnTheDaysTheyTouch) {
    Event({At(1, 22), At(2, 0)});                       // ends at midnight: only day 1
    Event({At(3, 22), At(4, 1)});                       // past midnight: days 3 and 4
    Event({At(6, 10), At(6, 10)});                      // no length: day 6
    Event({At(7, 9), At(7, 10), 0, 0, 0, 1});           // trashed: nowhere
    Event({At(0, 0), At(3, 0), 0, 1});                  // all-day over days 0..2
    ToDo(0, At(10, 0));                                 // only due on day 10 at midnight: day 9
    ToDo(0, At(12, 15));                                // only due at a time: that day
    ToDo(At(14, 0), 0);                                 // only a start: its start day
    // The 0 is ShowInSch, so days 15 and 16 both stay empty.
    ToDo(At(15, 0), At(16, 0), 0);                      // not shown in the schedule
    Event({At(18, 8), At(18, 9), HolidayCategory});     // two holidays on one day
    Event({At(18, 0), At(19, 0), HolidayCategory, 1});
    // Day 18 now has three events, and the two holidays count among them. The all-day holiday ends
    // at midnight, so day 19 stays at 0.
    Event({At(18, 12), At(18, 13)});
    const qint32 hidden = InsertCalendar(QStringLiteral("Hidden"), -1);
    // Selected 0 in the per-user row is what hides the calendar.
    Exec(QStringLiteral("insert into CalendarUserDataView (idCalendar, CalendarIndex, Selected) values (%1, 5, 0)")
             .arg(hidden));
    Event({At(5, 9), At(5, 10), 0, 0, 0, 0, {}, {}, hidden});  // its calendar not shown
    // The rows were made by SQL, so the change has to be announced by hand. The summary lowers the
    // flag once it has taken the change in, as the last check shows.
    EventDaysChanged = true;

    struct Case { int day, count; bool holiday; };
    // Day 1 counts the all-day event and the one starting at 22:00, so 2. Day 2 has only the
    // all-day event, because the other ends at its midnight. Day 3 has only the event that starts
    // at 22:00, because the all-day one ends as that day begins.
    const Case cases[] = {{-1, 0, false}, {0, 1, false}, {1, 2, false}, {2, 1, false}, {3, 1, false},
                          {4, 1, false},  {5, 0, false}, {6, 1, false}, {7, 0, false}, {9, 1, false},
                          {10, 0, false}, {12, 1, false}, {14, 1, false}, {15, 0, false}, {16, 0, false},
                          {18, 3, true},  {19, 0, false}};
    for (const Case& c : cases) {
        bool holiday = true;
        EXPECT_EQ(Summary(c.day, &holiday), c.count) << c.day;
        EXPECT_EQ(holiday, c.holiday) << c.day;
    }
    EXPECT_FALSE(EventDaysChanged);
}

TEST_F(CalendarRoutinesDBTest, answersComeFromTheCacheUntilTheDayLeavesItsWindowOrEventsChange) {
    // This first question builds the cache around day 0 while there are no events yet, which is
    // what makes the later answers stale.
    EXPECT_EQ(Summary(0), 0);
    Event({At(5, 9), At(5, 10)});
    Event({At(250, 9), At(250, 10)});
    // Nothing told the cache: the old answer.
    EXPECT_EQ(Summary(5), 0);
    // The last day inside the window, so still answered from the cache.
    EXPECT_EQ(Summary(199), 0);
    // 250 days on lies outside the window of day 0 (days -200 .. 199): rebuilt around it.
    EXPECT_EQ(Summary(250), 1);
    // the new window starts at day 50: day 5 rebuilds again
    EXPECT_EQ(Summary(5), 1);
    // The previous question rebuilt the window around day 5, so day 6 lies inside it and keeps its
    // old count until the flag is raised.
    Event({At(6, 9), At(6, 10)});
    EXPECT_EQ(Summary(6), 0);
    EventDaysChanged = true;
    EXPECT_EQ(Summary(6), 1);

    // With the calendar module off the count is 0 although day 5 has an event. The switch is
    // global, so it is turned on again at once.
    ModuleEnabled[miCalendar] = false;
    EXPECT_EQ(Summary(5), 0);
    ModuleEnabled[miCalendar] = true;
    TDB closed;
    // Starts as true to prove that the call clears it even when the database is not open.
    bool holiday = true;
    EXPECT_EQ(GetDaySummary(closed, Day, holiday), 0);
    EXPECT_FALSE(holiday);
}

// Seven events sit around the hour from 9 to 10, each differing from the asked one in a single
// respect that should include or exclude it: kind, busy state, calendar, touching edge or trash.
// The expected numbers follow from which of them remain.
TEST_F(CalendarRoutinesDBTest, overlapAndBusyCountsLeaveOutTheEventItselfAndTheOtherKind) {
    const qint32 other = InsertCalendar(QStringLiteral("Other"), -1);
    const qint64 self = Event({At(0, 9), At(0, 10)});
    Event({At(0, 9, 30), At(0, 10, 30), 0, 0, 1});        // timed, busy
    Event({At(0, 0), At(1, 0), 0, 1, 1});                 // all-day, busy
    Event({At(0, 10), At(0, 11)});                        // touches the end only
    Event({At(0, 9), At(0, 10), 0, 0, 1, 0, {}, {}, other});
    Event({At(0, 11), At(0, 12), 0, 0, 1});               // busy, starting at 11:00
    Event({At(0, 9), At(0, 10), 0, 0, 1, 1});             // trashed

    // Only the 9:30 event is left: self is excluded, the one from 10 to 11 merely touches the end,
    // and the others are all-day, later, trashed or in another calendar.
    EXPECT_EQ(CountOverlappingTasks(*DB, At(0, 9), At(0, 10), self, false, Calendar), 1);
    // Asked as an all-day event, it is compared with all-day events only.
    EXPECT_EQ(CountOverlappingTasks(*DB, At(0, 9), At(0, 10), self, true, Calendar), 1);
    // An identifier of 0 excludes nothing, so self joins the 9:30 event.
    EXPECT_EQ(CountOverlappingTasks(*DB, At(0, 9), At(0, 10), 0, false, Calendar), 2);
    EXPECT_EQ(CountOverlappingTasks(*DB, At(0, 9), At(0, 10), 0, false, other), 1);
    // busy: timed and all-day alike, unless AllDay
    EXPECT_EQ(CountExclusiveTasks(*DB, At(0, 9), At(0, 10), self, false, Calendar), 2);
    // For an all-day question the timed busy event drops out and only the all-day one counts.
    EXPECT_EQ(CountExclusiveTasks(*DB, At(0, 9), At(0, 10), self, true, Calendar), 1);
    // starting exactly at From, with no length asked
    EXPECT_EQ(CountExclusiveTasks(*DB, At(0, 11), At(0, 11), self, false, Calendar), 2);
    // At 12:00 the event from 11 to 12 is already over, leaving the all-day one. At 11:00 the same
    // event was just starting and did count.
    EXPECT_EQ(CountExclusiveTasks(*DB, At(0, 12), At(0, 12), self, false, Calendar), 1);
}

TEST_F(CalendarRoutinesDBTest, aReadOnlyDefaultCalendarFallsBackToTheFirstOrdinaryOne) {
    // The last argument is 0 where the other tests pass -1, which makes this calendar read-only
    // and so unfit as the default.
    const qint32 shared = InsertCalendar(QStringLiteral("Shared"), 0);
    WriteParam2(*DB, QStringLiteral("DefaultCalendar"), QString::number(shared), 0);
    EXPECT_EQ(GetDefaultCalendar(*DB, 1, false, false), Calendar);
}

TEST_F(CalendarRoutinesDBTest, accountsAreMadeOnceAndNamedByKind) {
    EXPECT_EQ(GetAccountName(*DB, 77, itTask), QString());
    EXPECT_EQ(EnsureAccount(*DB, 77, QStringLiteral("Exchange")), 77);
    // The account exists by now, so its number comes back and the first name, "Exchange", is kept.
    EXPECT_EQ(EnsureAccount(*DB, 77, QStringLiteral("Other name")), 77);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Accounts where idAccount=77")), 1);
    EXPECT_EQ(GetAccountName(*DB, 77, itTask), QStringLiteral("Exchange"));
    EXPECT_EQ(GetAccountName(*DB, 78, itTask), QString());
}

TEST_F(CalendarRoutinesDBTest, recentLocationsAreTheTwentyNewestEachOnce) {
    // Room 0 is dated January 1 and Room 29 January 30, so a higher number means newer.
    for (int i = 0; i < 30; ++i)
        Event({At(0, 9), At(0, 10), 0, 0, 0, 0, QStringLiteral("Room %1").arg(i), TDateTime::Encode(2024, 1, 1 + i)});
    // Newer than every other row, yet it must not appear, because trashed events are left out.
    Event({At(0, 9), At(0, 10), 0, 0, 0, 1, QStringLiteral("Trashed"), TDateTime::Encode(2024, 3, 1)});
    // the newest event's location again, on a to-do, in another case
    ToDo(0, 0, 0, QStringLiteral("ROOM 29"), TDateTime::Encode(2024, 2, 15));
    // The old entry must be replaced; were the list appended to, the size would not be 20.
    QStringList list{QStringLiteral("stale")};
    LoadRecentLocations(*DB, list);
    // "ROOM 29" from the to-do is newest and absorbs "Room 29", since case is ignored. Nineteen
    // more follow, from Room 28 down to Room 10.
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.front(), QStringLiteral("ROOM 29"));
    EXPECT_EQ(list[1], QStringLiteral("Room 28"));
    EXPECT_EQ(list.back(), QStringLiteral("Room 10"));
    EXPECT_FALSE(list.contains(QStringLiteral("Room 29")));

    // The list goes into a single parameter, with a line break between entries.
    StoreRecentLocations(*DB, {QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("Locations"), 0), QStringLiteral("A\r\nB"));
}

// Adds stored sync accounts, which are tied to a calendar or to-do list only through the text
// parameters they carry.
class CalendarRoutinesSyncTest : public CalendarRoutinesDBTest {
protected:
    qint32 Account(const QString& name, const QStringList& params) {
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stGoogle);
        p.SetName(name);
        p.SetItemTypes(ItemTypeBit(itTask) | ItemTypeBit(itToDo));
        p.Params().Assign(params);
        p.Store(false);
        // The account belongs to the local list and goes away with it, so callers get its
        // identifier and look it up again.
        return p.idThreadParam();
    }
    TThreadParam* Find(TThreadParamList& list, qint32 id) {
        list.LoadAll();
        return list.FindParam(id);
    }
};

TEST_F(CalendarRoutinesSyncTest, renamingAContainerRenamesItsSyncAccountsAndTheContainer) {
    const qint32 calendar = InsertCalendar(QStringLiteral("Team"), -1);
    const qint32 feed = qint32(NewItemID(itToDoList));
    // The name is put into the text by replace, not bound as a parameter. It happens after arg, so
    // nothing in the mark can be taken for a placeholder.
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                        "LastChanged) values (%1, 1, -1, -1, :P0, current_timestamp)")
             .arg(feed)
             .replace(QStringLiteral(":P0"), QStringLiteral("'%1Feed'").arg(TTreeInfoList::SubscriptionMark())));
    const qint32 ofCalendar = Account(QStringLiteral("Team"), {QStringLiteral("idCalendar=%1").arg(calendar)});
    const qint32 ofList = Account(QStringLiteral("Feed"), {QStringLiteral("TreeID=%1").arg(feed)});
    // Carries the renamed calendar's number as its TreeID, but names a different calendar. It
    // would be renamed or deleted by mistake if both parameters were compared.
    const qint32 unrelated = Account(QStringLiteral("Else"), {QStringLiteral("idCalendar=%1").arg(Calendar),
                                                               QStringLiteral("TreeID=%1").arg(calendar)});

    UpdateSyncAccountsOfContainer(*DB, calendar, QStringLiteral("Team 2"), 255);
    UpdateSyncAccountsOfContainer(*DB, feed, QStringLiteral("News"), 99);
    // Both calls must have finished their own write transaction.
    EXPECT_FALSE(DB->InTransaction(1));

    // Loaded only after the updates, so the checks see stored values.
    TThreadParamList accounts(*DB);
    accounts.LoadAll();
    ASSERT_NE(accounts.FindParam(ofCalendar), nullptr);
    EXPECT_EQ(accounts.FindParam(ofCalendar)->Name(), QStringLiteral("Team 2"));
    EXPECT_EQ(accounts.FindParam(ofCalendar)->Params().Values(QStringLiteral("Color")), QStringLiteral("255"));
    EXPECT_EQ(accounts.FindParam(ofList)->Name(), QStringLiteral("News"));
    EXPECT_EQ(accounts.FindParam(ofList)->Params().Values(QStringLiteral("Color")), QStringLiteral("99"));
    // an account naming a calendar is matched by it alone, never by its list
    EXPECT_EQ(accounts.FindParam(unrelated)->Name(), QStringLiteral("Else"));

    // The container itself is renamed and recoloured along with its account.
    TCalendarList calendars(*DB);
    calendars.Load(QString::number(calendar));
    ASSERT_EQ(calendars.Count(), 1);
    EXPECT_EQ(calendars.Get(0)->GetName(), QStringLiteral("Team 2"));
    EXPECT_EQ(calendars.Get(0)->Color(), 255);
    // The list keeps its mark in front of the new name, while its account is called plain "News".
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from ToDoListEditView where idToDoList=%1").arg(feed)),
              TTreeInfoList::SubscriptionMark() + QStringLiteral("News"));
    EXPECT_EQ(Int(QStringLiteral("select Color from ToDoListEditView where idToDoList=%1").arg(feed)), 99);

    // Removes the calendar's account alone; the account that has this number only as its TreeID
    // must survive.
    DeleteSyncAccountsOfContainer(*DB, calendar);
    accounts.LoadAll();
    EXPECT_EQ(accounts.FindParam(ofCalendar), nullptr);
    EXPECT_NE(accounts.FindParam(ofList), nullptr);
    EXPECT_NE(accounts.FindParam(unrelated), nullptr);
    // The same for a to-do list, where the match goes through TreeID.
    DeleteSyncAccountsOfContainer(*DB, feed);
    accounts.LoadAll();
    EXPECT_EQ(accounts.FindParam(ofList), nullptr);
    EXPECT_NE(accounts.FindParam(unrelated), nullptr);
}

} // namespace
