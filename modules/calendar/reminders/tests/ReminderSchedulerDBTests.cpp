/*
 * Runs the reminder scheduler against a real test database and checks what fires, in which order,
 * and what is stored about it. A test inserts events, contacts and reminders, then opens one or
 * more program copies on the same database file and reads back the sounds, links, mails and window
 * contents each copy recorded. Time comes from a test clock, so a reminder falls due when the test
 * moves the clock and then either calls the tick itself or lets the event loop run. The status row
 * kept per reminder and user ties the copies together: a firing is claimed there before its sound
 * or program runs, which is why a second copy or a later open lists the reminder without repeating
 * it.
 */
#include "modules/calendar/reminders/ReminderScheduler.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/TimerThread.h"
#include "modules/calendar/reminders/tests/ReminderTestCopy.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using Reminders::TReminder;
using Reminders::TReminderScheduler;
using remindertest::ModulesScope;
using remindertest::ProgramCopy;
using vexatest::ProcessUntil;

// The columns of a reminder row a test chooses.
struct ReminderRow {
    // 0 is silent, 1 plays the default sound, and 2 plays SoundFile, or the default sound if that
    // file does not exist.
    int SoundType = 1;
    QString SoundFile;
    // 1 shows the title of the item; 2 shows MessageText, or the title again when that text is
    // empty.
    int MessageType = 1;
    QString MessageText;
    QString RunProgram;
    // The contact field that a date reminder belongs to, such as 1 for the birthday; 0 for a
    // reminder without one.
    qint32 idField = 0;
};

// Base of the database tests. It replaces program-wide state (date formats, language texts,
// program folder, clock) with fixed values so expected strings and times can be written out, and
// puts it back afterwards.
class ReminderSchedulerTest : public vexatest::SchemaTest {
protected:
    // The base class goes first because the calendar inserted at the end needs its database. The
    // clock starts at 9:00 on Day, so reminders before that are already due when a copy opens.
    void SetUp() override {
        SchemaTest::SetUp();
        // Kept before anything is changed, since the formats are shared by the whole process and
        // later tests need them back.
        OldFormats = *FormatSettings();
        TFormatSettings fs = OldFormats;
        fs.DateSeparator = u'.';
        fs.TimeSeparator = u':';
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        SetFormatSettings(fs);
        // Only the two texts the contact date tests expect: "Birthday" names field 1 and "years"
        // follows the count.
        SetLangTexts({{224, QStringLiteral("years")}, {251, QStringLiteral("Birthday")}});
        OldProgramDir = ProgramDir;
        ProgramDir = QStringLiteral("/program/");
        SetNow(Day, 9, 0);
        Calendar = InsertCalendar(QStringLiteral("Work"));
    }
    // Copies go first, while the clock, folder and database they use are still in place. The base
    // class goes last because it set up the database under everything else.
    void TearDown() override {
        Copies.clear();
        TDateTime::ReleaseClockForTesting();
        ProgramDir = OldProgramDir;
        ClearLangTexts();
        SetFormatSettings(OldFormats);
        SchemaTest::TearDown();
    }

    // A TDateTime counts days, so minutes are divided by the 1440 in a day: 9:30 adds 570 / 1440,
    // about 0.3958. The day passed in must be at midnight for the hour to come out right.
    static TDateTime At(TDateTime day, int hour, int minute = 0) {
        return TDateTime(day.Value() + (hour * 60 + minute) / 1440.0);
    }
    void SetNow(TDateTime day, int hour, int minute = 0) { TDateTime::SetClockForTesting(At(day, hour, minute)); }

    // Opens another running program on the same database, as the given user. Planning starts
    // inside Open, so insert rows and set the clock before calling this. The copy is held by
    // pointer, so a reference from an earlier call stays valid when the list grows.
    ProgramCopy& Copy(const QString& login = QStringLiteral("SYSDBA")) {
        Copies.push_back(std::make_unique<ProgramCopy>());
        Copies.back()->Open(DatabaseFile(), login);
        return *Copies.back();
    }

    // The name is pasted into the statement, so it must not contain an apostrophe. The color 255
    // is read back later as the CalendarColor of a due reminder.
    qint32 InsertCalendar(const QString& name) {
        const qint32 id = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                            "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, '%2', "
                            "255, 0)")
                 .arg(id)
                 .arg(name));
        return id;
    }
    // Inserts an event one hour long (1.0 / 24 of a day) with priority 2. A calendar of 0 stands
    // for the fixture's own calendar.
    qint64 AddEvent(const QString& title, TDateTime start, qint32 calendar = 0) {
        const qint64 id = NewItemID(itTask);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,"
                              "StartTime,EndTime,Status,Priority,Created,LastChanged) values (:P0,0,:P1,-1,-1,"
                              ":P2,:P3,:P4,0,2,current_timestamp,current_timestamp)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInteger(calendar ? calendar : Calendar);
        sql.Params()[2].SetAsUTF8String(title);
        sql.Params()[3].SetAsDateTime(start);
        sql.Params()[4].SetAsDateTime(TDateTime(start.Value() + 1.0 / 24));
        sql.ExecQuery();
        // Committed before returning, so a copy with its own connection can see the row.
        tr.Commit();
        return id;
    }
    qint64 AddContact(const QString& subject) {
        const qint64 id = NewItemID(itContact);
        Exec(QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
                            "STATUS, COLLADR, CREATED, LASTCHANGED) values (%1, 1, -1, -1, '%2', 0, 0, "
                            "current_timestamp, current_timestamp)")
                 .arg(id)
                 .arg(subject));
        return id;
    }
    // Ids count up from 5001 in the order of the calls, so a test can insert reminders out of time
    // order to prove that the firing order does not come from the id. No user row is written here:
    // the reminder starts out pending for everyone.
    qint64 AddReminder(qint64 item, TDateTime time, const ReminderRow& row = ReminderRow()) {
        const qint64 id = ++LastReminderID;
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into ReminderEditView (idReminder,idTask,idField,ShowTime,SoundType,"
                              "SoundFile,MessageType,MessageText,RunProgram) values (:P0,:P1,:P2,:P3,:P4,:P5,:P6,"
                              ":P7,:P8)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(item);
        sql.Params()[2].SetAsInteger(row.idField);
        sql.Params()[3].SetAsDateTime(time);
        sql.Params()[4].SetAsInteger(row.SoundType);
        sql.Params()[5].SetAsString(row.SoundFile);
        sql.Params()[6].SetAsInteger(row.MessageType);
        sql.Params()[7].SetAsUTF8String(row.MessageText);
        sql.Params()[8].SetAsString(row.RunProgram);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // The user rows of a reminder (any user), and the owner's status (-1: none).
    qint64 UserRows(qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from REMINDERUSERDATA where IDREMINDER=:P0"), id);
    }
    // Gives -1 for no row (still pending), 0 for snoozed, 1 for fired and 2 for dismissed. User 1
    // is the owner and user 2 the second login.
    qint32 Status(qint64 id, qint32 user = 1) {
        TSQL& q = *DB->ExecReadSQL(
            QStringLiteral("select STATUS from REMINDERUSERDATA where IDREMINDER=%1 and IDUSER=%2").arg(id).arg(user));
        // The value is taken before the query is closed, because the field belongs to the open
        // cursor.
        const qint32 status = q.Eof() ? -1 : q.Fields(0).AsInteger();
        q.Close();
        return status;
    }
    // Updates an existing user row, so the reminder must have fired before; on a pending one this
    // changes nothing. It has no user filter and would snooze the reminder for every user who has
    // a row.
    void Snooze(qint64 id, TDateTime until) {
        Exec(QStringLiteral("update REMINDERUSERDATA set STATUS=0, SHOWTIME=timestamp '%1' where IDREMINDER=%2")
                 .arg(FormatDateTime(QStringLiteral("yyyy'-'mm'-'dd hh':'nn':'ss"), until))
                 .arg(id));
    }
    // Must agree with the ProgramDir set in SetUp.
    static QString DefaultSound() { return QStringLiteral("/program/DefaultSound.wav"); }

    const TDateTime Day = TDateTime::EncodeDate(2026, 3, 10);
    qint32 Calendar = 0;
    qint64 LastReminderID = 5000;
    std::vector<std::unique_ptr<ProgramCopy>> Copies;
    TFormatSettings OldFormats;
    QString OldProgramDir;
};

// Contacts fill the first two places (0 and 1), then calendar 3, to-dos 4 and notes 2. A module
// that is off leaves -1 in its places, so contacts off gives "-1,-1,3,4,2"; with all four off the
// list is empty instead of a row of -1.
TEST(ReminderKindsTests, theKindsListFollowsTheModulesSwitchedOn) {
    struct Case {
        bool Contacts, Calendar, ToDos, Notes;
        const char* Kinds;
    };
    const Case cases[] = {
        {true, true, true, true, "0,1,3,4,2"},
        {false, true, true, true, "-1,-1,3,4,2"},
        {true, false, true, false, "0,1,-1,4,-1"},
        {false, false, false, true, "-1,-1,-1,-1,2"},
        {false, false, false, false, ""},
    };
    TReminderScheduler scheduler;
    for (const Case& c : cases) {
        ModulesScope scope;
        scope.Set(miContacts, c.Contacts);
        scope.Set(miCalendar, c.Calendar);
        scope.Set(miToDo, c.ToDos);
        scope.Set(miNotes, c.Notes);
        EXPECT_EQ(scheduler.GetReminderItemTypes().toStdString(), c.Kinds);
    }
}

TEST_F(ReminderSchedulerTest, dueRemindersFireInOnePassEarliestFirstAndPendingBeforeSnoozedOnATie) {
    const qint64 event = AddEvent(QStringLiteral("Review"), At(Day, 10));
    // Inserted before the earlier one, so it has the lower id and would come first if the pass
    // sorted by id.
    const qint64 late = AddReminder(event, At(Day, 8, 30));
    const qint64 early = AddReminder(event, At(Day, 8, 0));
    const qint64 snoozed = AddReminder(event, At(Day, 7, 0));
    // Snoozed by the owner to 8:30, the time of the pending one.
    Exec(QStringLiteral("insert into REMINDERUSERDATA (IDREMINDER, IDUSER, STATUS, SHOWTIME) values (%1, 1, 0, "
                        "timestamp '2026-03-10 08:30:00')")
             .arg(snoozed));
    // Half an hour ahead of the clock: it has to stay pending and become the next one the timer
    // waits for.
    const qint64 future = AddReminder(event, At(Day, 9, 30));

    ProgramCopy& copy = Copy();
    EXPECT_EQ(copy.Window.ShownIDs, (std::vector<qint64>{snoozed, early, late}));
    // The snoozed one was loaded at open (its time had come), so the pass
    // fired the two pending ones in their order.
    for (const qint64 id : {early, late, snoozed}) EXPECT_EQ(Status(id), 1) << id;
    // A reminder gets its user row when it fires, so a waiting one has none.
    EXPECT_EQ(Status(future), -1);
    EXPECT_EQ(copy.Scheduler.NextReminderID(), future);
    ASSERT_NE(copy.Scheduler.Timer(), nullptr);
    EXPECT_TRUE(copy.Scheduler.Timer()->Enabled());
    EXPECT_EQ(copy.Scheduler.Timer()->Time().Value(), At(Day, 9, 30).Value());
    // One sound for each of the three shown, including the snoozed one whose time had come.
    EXPECT_EQ(copy.Sounds.size(), 3u);
}

// Both fall at 10:00 and the clock stands at 9:00, so neither is loaded as due at open and a
// single pass has to order them. The snoozed one has the lower id, so sorting by id would give the
// opposite result.
TEST_F(ReminderSchedulerTest, aPendingReminderBeatsASnoozedOneOfTheSameTime) {
    const qint64 event = AddEvent(QStringLiteral("Review"), At(Day, 10));
    const qint64 snoozed = AddReminder(event, At(Day, 7, 0));
    Exec(QStringLiteral("insert into REMINDERUSERDATA (IDREMINDER, IDUSER, STATUS, SHOWTIME) values (%1, 1, 0, "
                        "timestamp '2026-03-10 10:00:00')")
             .arg(snoozed));
    const qint64 pending = AddReminder(event, At(Day, 10, 0));
    ProgramCopy& copy = Copy();
    EXPECT_TRUE(copy.Window.ShownIDs.empty());
    EXPECT_EQ(copy.Scheduler.NextReminderID(), pending);
    SetNow(Day, 10, 0);
    // Called directly, so one tick must fire both reminders without help from the event loop.
    copy.Scheduler.ReminderTimerTick();
    EXPECT_EQ(copy.Window.ShownIDs, (std::vector<qint64>{pending, snoozed}));
}

TEST_F(ReminderSchedulerTest, theTimerFiresAReminderWhenTheClockPassesItsTime) {
    const qint64 event = AddEvent(QStringLiteral("Call"), At(Day, 10));
    const qint64 id = AddReminder(event, At(Day, 9, 5));
    ProgramCopy& copy = Copy();
    EXPECT_TRUE(copy.Window.ShownIDs.empty());
    SetNow(Day, 9, 5);
    // Here the real timer does the work: the loop runs until it notices that the clock has reached
    // 9:05.
    ASSERT_TRUE(ProcessUntil([&] { return !copy.Window.ShownIDs.empty(); }));
    EXPECT_EQ(copy.Window.ShownIDs, std::vector<qint64>{id});
    EXPECT_EQ(copy.Sounds, std::vector<QString>{DefaultSound()});
    EXPECT_EQ(Status(id), 1);
    const TReminder* due = copy.Due(id);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->TaskText.toStdString(), "Call");
    // 1 for an event; the contact tests below expect 4.
    EXPECT_EQ(due->VideoMode, 1);
    // This and the priority are the values InsertCalendar and AddEvent wrote, which shows that the
    // due reminder carries data of its calendar and its item.
    EXPECT_EQ(due->CalendarColor, 255);
    EXPECT_EQ(due->Priority, 2);
    EXPECT_FALSE(due->ReadOnly);
    EXPECT_FALSE(due->Snoozed);
}

TEST_F(ReminderSchedulerTest, aReminderDueWhileClosedFiresOnceAtTheNextOpen) {
    const qint64 event = AddEvent(QStringLiteral("Dentist"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 10));
    {
        ProgramCopy& first = Copy();
        EXPECT_TRUE(first.Sounds.empty());
        // Closed before the clock moves to 11:00, so this copy has no chance to fire the 10:00
        // reminder.
        first.Close();
    }
    SetNow(Day, 11);
    ProgramCopy& second = Copy();
    EXPECT_EQ(second.Window.ShownIDs, std::vector<qint64>{id});
    EXPECT_EQ(second.Sounds, std::vector<QString>{DefaultSound()});
    EXPECT_EQ(UserRows(id), 1);
    EXPECT_EQ(Status(id), 1);
    // Fired at the program's clock, not the server's.
    EXPECT_NEAR(DB->ReadFieldAsDateTime(QStringLiteral("select SHOWTIME from REMINDERUSERDATA where IDREMINDER=:P0"),
                                        id)
                    .Value(),
                At(Day, 11).Value(), 1e-8);
    // The events the claim posted plan again without firing it twice.
    ASSERT_TRUE(second.AwaitAlerts());
    EXPECT_EQ(second.Sounds.size(), 1u);
    EXPECT_EQ(second.Window.ShownIDs.size(), 1u);
}

TEST_F(ReminderSchedulerTest, aFiredReminderComesBackAtTheNextOpenWithoutSound) {
    const qint64 event = AddEvent(QStringLiteral("Dentist"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 8));
    // This copy fires the 8:00 reminder, which leaves status 1 for the next one to find.
    Copy().Close();
    ProgramCopy& again = Copy();
    EXPECT_EQ(again.Window.ShownIDs, std::vector<qint64>{id});
    EXPECT_TRUE(again.Sounds.empty());
    // Without a sound the window still asks for attention, once.
    EXPECT_EQ(again.Window.Flashes, 1);
}

TEST_F(ReminderSchedulerTest, aFailureAfterTheClaimNeverRepeatsTheFiring) {
    const qint64 event = AddEvent(QStringLiteral("Train"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 8), {1, {}, 1, {}, QStringLiteral("/bin/true"), 0});
    // The first copy fails between the commit and the sound.
    auto crashing = std::make_unique<ProgramCopy>();
    // Set before Open, because the first pass runs inside it. The exception lands after the claim
    // is committed and before the sound and the program.
    crashing->Scheduler.Services().AfterClaim = [](const TReminder&) { throw std::runtime_error("power cut"); };
    crashing->Open(DatabaseFile(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(crashing->Sounds.empty());
    EXPECT_TRUE(crashing->Links.empty());
    // The claim survives the failure. Losing a sound is accepted here so that a program is never
    // started twice.
    EXPECT_EQ(Status(id), 1);
    crashing.reset();

    ProgramCopy& next = Copy();
    EXPECT_TRUE(next.Sounds.empty());
    EXPECT_TRUE(next.Links.empty());
    EXPECT_TRUE(next.Lists(id));
    EXPECT_EQ(next.Window.ShownIDs, std::vector<qint64>{id});
}

TEST_F(ReminderSchedulerTest, twoCopiesOfOneUserFireAReminderOnceAndBothListIt) {
    const qint64 event = AddEvent(QStringLiteral("Launch"), At(Day, 11));
    const qint64 id =
        AddReminder(event, At(Day, 9, 30), {1, {}, 1, {}, QStringLiteral("/bin/true\tteam@example.org"), 0});
    // Both copies open at 9:00 and plan the same 9:30 reminder, so they compete for one claim when
    // the clock moves.
    ProgramCopy& a = Copy();
    ProgramCopy& b = Copy();
    SetNow(Day, 9, 30);
    ASSERT_TRUE(ProcessUntil([&] { return a.Lists(id) && b.Lists(id); }));
    // Waits for outstanding database alerts in both copies, so a second firing caused by a late
    // one would show up in the sums below.
    ASSERT_TRUE(a.AwaitAlerts());
    ASSERT_TRUE(b.AwaitAlerts());
    EXPECT_EQ(a.Sounds.size() + b.Sounds.size(), 1u);
    EXPECT_EQ(a.Links.size() + b.Links.size(), 1u);
    EXPECT_EQ(a.Mails.size() + b.Mails.size(), 1u);
    // Either copy may win, so the mail is taken from whichever one sent it.
    const std::vector<QString>& mails = a.Mails.empty() ? b.Mails : a.Mails;
    EXPECT_EQ(mails[0], QString::number(event) + QStringLiteral(">team@example.org"));
    EXPECT_EQ(UserRows(id), 1);
    EXPECT_EQ(Status(id), 1);
    EXPECT_FALSE(a.Due(id)->Snoozed);
    EXPECT_FALSE(b.Due(id)->Snoozed);
    // The address is used once: the row keeps only the program.
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select RunProgram from REMINDERS where idReminder=:P0"), id)
                  .toStdString(),
              "/bin/true");
}

TEST_F(ReminderSchedulerTest, aCopyWhoseAlertArrivesBeforeItsTickListsTheReminderFiredElsewhere) {
    const qint64 event = AddEvent(QStringLiteral("Race"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 9, 30));
    ProgramCopy& a = Copy();
    ProgramCopy& b = Copy();
    SetNow(Day, 9, 30);
    // No events run here: a fires it, then b hears of the change first.
    a.Scheduler.ReminderTimerTick();
    // The alert path must find a reminder that is already fired and list it; a copy that only
    // reacted to its own tick would miss it.
    b.Scheduler.RemindersChanged();
    EXPECT_TRUE(a.Lists(id));
    EXPECT_TRUE(b.Lists(id));
    EXPECT_EQ(b.Window.ShownIDs, std::vector<qint64>{id});
    EXPECT_EQ(a.Sounds.size(), 1u);
    EXPECT_TRUE(b.Sounds.empty());
    // The tick b had planned still comes, finds the claim taken and neither shows nor plays
    // anything again.
    b.Scheduler.ReminderTimerTick();
    EXPECT_EQ(b.Window.ShownIDs.size(), 1u);
}

TEST_F(ReminderSchedulerTest, aTickForAReminderMovedLaterDoesNotFireItEarly) {
    const qint64 event = AddEvent(QStringLiteral("Moved"), At(Day, 12));
    const qint64 id = AddReminder(event, At(Day, 10));
    ProgramCopy& copy = Copy();
    EXPECT_EQ(copy.Scheduler.NextReminderID(), id);
    // Another window moves it to 11:00; its database event has not arrived
    // when the timer ticks at 10:00.
    Exec(QStringLiteral("update REMINDERS set SHOWTIME=timestamp '2026-03-10 11:00:00' where IDREMINDER=%1").arg(id));
    SetNow(Day, 10);
    // The tick has to read the time from the database again; trusting the 10:00 it planned would
    // fire an hour early. Having found 11:00, it sets the timer to that.
    copy.Scheduler.ReminderTimerTick();
    EXPECT_TRUE(copy.Window.ShownIDs.empty());
    EXPECT_TRUE(copy.Sounds.empty());
    EXPECT_EQ(Status(id), -1);
    EXPECT_EQ(copy.Scheduler.Timer()->Time().Value(), At(Day, 11).Value());
    EXPECT_TRUE(copy.Scheduler.Timer()->Enabled());
}

TEST_F(ReminderSchedulerTest, aReminderOneUserDismissedStillFiresForAnother) {
    ConnectSecondLogin();
    const qint64 event = AddEvent(QStringLiteral("All hands"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 8));
    ProgramCopy& owner = Copy();
    EXPECT_EQ(owner.Sounds.size(), 1u);
    // Only the owner's row exists at this point, so the missing user filter does no harm.
    Exec(QStringLiteral("update REMINDERUSERDATA set STATUS=2 where IDREMINDER=%1").arg(id));
    owner.Close();

    ProgramCopy& anna = Copy(SecondLogin());
    EXPECT_EQ(anna.Window.ShownIDs, std::vector<qint64>{id});
    EXPECT_EQ(anna.Sounds.size(), 1u);
    // Each user has a separate row: the owner's stays dismissed while the second user's becomes
    // fired.
    EXPECT_EQ(Status(id, 1), 2);
    EXPECT_EQ(Status(id, 2), 1);
}

TEST_F(ReminderSchedulerTest, editingTheTimeMakesADismissedReminderPendingAgain) {
    const qint64 event = AddEvent(QStringLiteral("Retro"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 8));
    ProgramCopy& copy = Copy();
    // Clears the alerts of the first firing, so that what follows is caused by the two updates.
    ASSERT_TRUE(copy.AwaitAlerts());
    Exec(QStringLiteral("update REMINDERUSERDATA set STATUS=2 where IDREMINDER=%1").arg(id));
    Exec(QStringLiteral("update REMINDERS set SHOWTIME=timestamp '2026-03-10 08:45:00' where IDREMINDER=%1").arg(id));
    // The new time removes the user rows, the dismissal with them. With no row left the reminder
    // counts as pending, and 8:45 is already past at 9:00, so it fires at once.
    EXPECT_EQ(UserRows(id), 0);
    ASSERT_TRUE(ProcessUntil([&] { return copy.Window.ShownIDs.size() == 2; }));
    EXPECT_EQ(copy.Sounds.size(), 2u);
    EXPECT_EQ(Status(id), 1);
}

TEST_F(ReminderSchedulerTest, aShownWindowIsRefilledFromTheDatabaseAfterAChange) {
    const qint64 event = AddEvent(QStringLiteral("Refill"), At(Day, 11));
    const qint64 kept = AddReminder(event, At(Day, 8));
    const qint64 gone = AddReminder(event, At(Day, 8, 30));
    ProgramCopy& copy = Copy();
    ASSERT_TRUE(copy.AwaitAlerts());
    ASSERT_TRUE(copy.Window.Shown);
    // Taken after the alerts have settled, so a higher number later means a refill caused by the
    // dismissal.
    const int refills = copy.Window.Refills;
    // Dismissed in another copy of the same user.
    Exec(QStringLiteral("update REMINDERUSERDATA set STATUS=2 where IDREMINDER=%1").arg(gone));
    ASSERT_TRUE(ProcessUntil([&] { return !copy.Lists(gone) && copy.Window.Refills > refills; }));
    EXPECT_TRUE(copy.Lists(kept));
    EXPECT_TRUE(copy.Window.Shown);
    Exec(QStringLiteral("update REMINDERUSERDATA set STATUS=2 where IDREMINDER=%1").arg(kept));
    ASSERT_TRUE(ProcessUntil([&] { return copy.Scheduler.DueReminders().empty(); }));
    // The window closes itself once its last reminder is gone.
    EXPECT_FALSE(copy.Window.Shown);
    EXPECT_EQ(copy.Sounds.size(), 2u);
}

TEST_F(ReminderSchedulerTest, theProgramsSchedulerAnswersTheProgramWideDatabaseEvents) {
    const qint64 event = AddEvent(QStringLiteral("Program"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 8));
    TReminderScheduler& program = TReminderScheduler::Program();
    std::vector<QString> sounds;
    // The hook refers to a local vector and Program() outlives this test, so the services are
    // reset at the end.
    program.Services().PlaySound = [&sounds](const QString& file) { sounds.push_back(file); };
    const int before = TDBEvents::Count();
    TReminderScheduler::RegisterProgramEvents();
    // The second call must add nothing: four handlers in total, or each database event would be
    // answered twice.
    TReminderScheduler::RegisterProgramEvents();
    EXPECT_EQ(TDBEvents::Count(), before + 4);

    TDatabase main;
    main.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(main).Open(DatabaseFile());
    SetMainDatabase(&main);
    // Opening connects the scheduler but fires nothing; the 8:00 reminder waits until the threads
    // start.
    TDBEvents::DoEvent(dbeAfterOpen);
    EXPECT_NE(program.ReminderDB(), nullptr);
    EXPECT_TRUE(sounds.empty());
    TDBEvents::DoEvent(dbeStartThreads);
    EXPECT_EQ(sounds, std::vector<QString>{DefaultSound()});
    EXPECT_EQ(program.ActiveCount(), 1);
    // Maintenance stops and starts the threads around its work.
    TDBEvents::DoEvent(dbeStopThreads);
    EXPECT_EQ(program.ReminderDB(), nullptr);
    TDBEvents::DoEvent(dbeStartThreads);
    EXPECT_NE(program.ReminderDB(), nullptr);
    // The restart loads the reminder as already fired, so it stays silent.
    EXPECT_EQ(sounds.size(), 1u);
    TDBEvents::DoEvent(dbeBeforeClose);
    TDBEvents::DoEvent(dbeStopThreads);
    EXPECT_EQ(program.ReminderDB(), nullptr);
    EXPECT_TRUE(program.DueReminders().empty());
    EXPECT_EQ(Status(id), 1);
    // The program-wide pointer is cleared before the local database it points to is closed.
    SetMainDatabase(nullptr);
    main.Close();
    program.Services() = {};
}

TEST_F(ReminderSchedulerTest, aFailedPlanningPassIsRetriedAMinuteLater) {
    const qint64 event = AddEvent(QStringLiteral("Retry"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 9, 0));
    // The first pass fails as a failed query would; the next ones work.
    auto copy = std::make_unique<ProgramCopy>();
    int passes = 0;
    // Fails on the first pass and lets later ones through. The error must not escape from Open or
    // leave the timer off, or no reminder would come until the next start.
    copy->Scheduler.Services().BeforePlan = [&passes] {
        if (passes++ == 0) throw EIBError(-901, QStringLiteral("connection lost to database"));
    };
    copy->Open(DatabaseFile(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(copy->Window.ShownIDs.empty());
    ASSERT_NE(copy->Scheduler.Timer(), nullptr);
    EXPECT_TRUE(copy->Scheduler.Timer()->Enabled());
    // One minute after the 9:00 failure. The tolerance of 1e-6 days is just under a tenth of a
    // second.
    EXPECT_NEAR(copy->Scheduler.Timer()->Time().Value(), At(Day, 9, 1).Value(), 1e-6);
    SetNow(Day, 9, 1);
    ASSERT_TRUE(ProcessUntil([&] { return !copy->Window.ShownIDs.empty(); }));
    EXPECT_EQ(copy->Window.ShownIDs, std::vector<qint64>{id});
    EXPECT_EQ(Status(id), 1);
}

TEST_F(ReminderSchedulerTest, withEveryModuleOffNothingIsPlannedAndContactsNeedTheirModule) {
    const qint64 event = AddEvent(QStringLiteral("Off"), At(Day, 11));
    const qint64 contact = AddContact(QStringLiteral("Ada"));
    const qint64 eventReminder = AddReminder(event, At(Day, 8));
    const qint64 contactReminder = AddReminder(contact, At(Day, 8));
    {
        // In its own block, so that this scope ends before the second part switches off contacts
        // alone.
        ModulesScope scope;
        for (int m : {miContacts, miCalendar, miToDo, miNotes}) scope.Set(m, false);
        ProgramCopy& copy = Copy();
        EXPECT_TRUE(copy.Window.ShownIDs.empty());
        EXPECT_TRUE(copy.Scheduler.Timer() == nullptr || !copy.Scheduler.Timer()->Enabled());
        copy.Close();
    }
    ModulesScope scope;
    scope.Set(miContacts, false);
    ProgramCopy& copy = Copy();
    // The event reminder fires now, so the pass with the modules off had left it pending and not
    // used it up.
    EXPECT_EQ(copy.Window.ShownIDs, std::vector<qint64>{eventReminder});
    EXPECT_EQ(Status(contactReminder), -1);
}

TEST_F(ReminderSchedulerTest, aCalendarWithRemindersOffDismissesThemSilently) {
    const qint32 quiet = InsertCalendar(QStringLiteral("Quiet"));
    Exec(QStringLiteral("insert into CalendarUserDataView (idCalendar, DisableReminders) values (%1, 1)").arg(quiet));
    const qint64 event = AddEvent(QStringLiteral("Muted"), At(Day, 11), quiet);
    const qint64 id = AddReminder(event, At(Day, 8));
    ProgramCopy& copy = Copy();
    EXPECT_TRUE(copy.Window.ShownIDs.empty());
    EXPECT_TRUE(copy.Sounds.empty());
    // Marked as dismissed without being shown, so it does not come up again at each open.
    EXPECT_EQ(Status(id), 2);
    EXPECT_FALSE(copy.Lists(id));
}

TEST_F(ReminderSchedulerTest, theFiftiethDueReminderFiresSilently) {
    const qint64 event = AddEvent(QStringLiteral("Many"), At(Day, 11));
    std::vector<qint64> ids;
    // Due from 8:00 to 8:49, one a minute, so all fifty are overdue at 9:00 and fire in one pass.
    for (int i = 0; i < 50; ++i) ids.push_back(AddReminder(event, At(Day, 8, i)));
    ProgramCopy& copy = Copy();
    EXPECT_EQ(copy.Window.ShownIDs.size(), 50u);
    // The first 49 sound and the fiftieth does not, though it is still shown and counted as
    // active.
    EXPECT_EQ(copy.Sounds.size(), 49u);
    EXPECT_EQ(copy.Scheduler.ActiveCount(), 50);
}

TEST_F(ReminderSchedulerTest, aSnoozedReminderWithItsTimeAheadWaitsOnTheSnoozedList) {
    const qint64 event = AddEvent(QStringLiteral("Later"), At(Day, 11));
    const qint64 id = AddReminder(event, At(Day, 8));
    // Fires the reminder once, because Snooze needs the user row this creates.
    Copy().Close();
    Snooze(id, At(Day, 9, 30));
    ProgramCopy& copy = Copy();
    EXPECT_TRUE(copy.Window.ShownIDs.empty());
    // A snoozed reminder is in the due list but not in the window until its time comes.
    ASSERT_TRUE(copy.Lists(id));
    EXPECT_TRUE(copy.Due(id)->Snoozed);
    EXPECT_EQ(copy.Scheduler.SnoozedCount(), 1);
    EXPECT_EQ(copy.Scheduler.NextReminderID(), id);
    SetNow(Day, 9, 30);
    ASSERT_TRUE(ProcessUntil([&] { return !copy.Window.ShownIDs.empty(); }));
    EXPECT_FALSE(copy.Due(id)->Snoozed);
    // Unlike a fired reminder loaded again at open, one that comes back from a snooze plays its
    // sound again.
    EXPECT_EQ(copy.Sounds.size(), 1u);
    EXPECT_EQ(Status(id), 1);
}

TEST_F(ReminderSchedulerTest, soundsProgramsAndTextsFollowTheRow) {
    vexatest::TempFolder folder;
    const QString own = folder.File(QStringLiteral("bell.wav"));
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The copies record the file name and the test never plays it, so a few bytes are enough to
    // make the file exist.
    file.write("RIFF");
    file.close();
    struct Case {
        ReminderRow Row;
        std::vector<QString> Sounds;
        std::vector<QString> Links;
        const char* Text;
    };
    const Case cases[] = {
        {{0, {}, 1, {}, {}, 0}, {}, {}, "Item"},
        {{1, {}, 1, {}, {}, 0}, {DefaultSound()}, {}, "Item"},
        {{2, own, 1, {}, {}, 0}, {own}, {}, "Item"},
        // A sound file that is gone falls back to the default sound.
        {{2, folder.File(QStringLiteral("gone.wav")), 1, {}, {}, 0}, {DefaultSound()}, {}, "Item"},
        {{1, {}, 2, QStringLiteral("Own words"), {}, 0}, {DefaultSound()}, {}, "Own words"},
        {{1, {}, 2, {}, {}, 0}, {DefaultSound()}, {}, "Item"},
        // Several TABs: split at the first.
        {{0, {}, 1, {}, QStringLiteral("https://example.org/a\tx@example.org\tmore"), 0},
         {},
         {QStringLiteral("https://example.org/a")},
         "Item"},
    };
    for (const Case& c : cases) {
        const qint64 event = AddEvent(QStringLiteral("Item"), At(Day, 11));
        const qint64 id = AddReminder(event, At(Day, 8), c.Row);
        ProgramCopy& copy = Copy();
        EXPECT_EQ(copy.Sounds, c.Sounds) << id;
        EXPECT_EQ(copy.Links, c.Links) << id;
        ASSERT_NE(copy.Due(id), nullptr);
        EXPECT_EQ(copy.Due(id)->TaskText.toStdString(), c.Text);
        copy.Close();
        // Dismisses everything fired so far, so the next case's copy does not load this reminder
        // as well.
        Exec(QStringLiteral("update REMINDERUSERDATA set STATUS=2"));
    }
}

// The message is "!", a count padded to four characters and a date as yyyymmdd: "!  4020260312"
// gives 40 and 12 March 2026. Count and date are read separately. A bad count drops the added text
// but keeps the date, and a bad date such as 20261399 keeps "40 years" but leaves the start at
// Day.
TEST_F(ReminderSchedulerTest, contactDateTextsGiveTheCountAndTheDate) {
    struct Case {
        QString Message;
        qint32 Field;
        const char* Text;
        TDateTime Start;
    };
    const TDateTime birthday = TDateTime::EncodeDate(2026, 3, 12);
    const Case cases[] = {
        {QStringLiteral("!  4020260312"), 1, "Ada  Birthday 40 years", birthday},
        // Too short, a count that is no number, a date that does not parse.
        {QStringLiteral("!  40"), 1, "Ada", Day},
        {QStringLiteral("!  x120260312"), 1, "Ada", birthday},
        {QStringLiteral("!  4020261399"), 1, "Ada  Birthday 40 years", Day},
        // A field of the user's own keeps its name.
        {QStringLiteral("!   720260312"), 150, "Ada  Anniversary 7 years", birthday},
    };
    // Field 150 has no language text, so its name has to come from this row.
    Exec(QStringLiteral("insert into CONTACTFIELDS (IDFIELD, IDPARENT, LASTCHANGED, ENABLED, NAME, GRINDEX, "
                        "DEFFIELDINDEX) values (150, 0, '1.1.1', 1, 'Anniversary', 0, 0)"));
    for (const Case& c : cases) {
        const qint64 contact = AddContact(QStringLiteral("Ada"));
        const qint64 id = AddReminder(contact, At(Day, 8), {0, {}, 1, c.Message, {}, c.Field});
        ProgramCopy& copy = Copy();
        const TReminder* due = copy.Due(id);
        ASSERT_NE(due, nullptr) << c.Message.toStdString();
        EXPECT_EQ(due->TaskText.toStdString(), c.Text) << c.Message.toStdString();
        EXPECT_EQ(due->StartTime.Value(), c.Start.Value()) << c.Message.toStdString();
        EXPECT_EQ(due->VideoMode, 4);
        // With a readable date the time text is the date alone, without a time of day.
        if (c.Start.Value() == birthday.Value()) {
            EXPECT_EQ(due->TimeStr, DateToStr(birthday));
        }
        copy.Close();
        Exec(QStringLiteral("update REMINDERUSERDATA set STATUS=2"));
    }
}

TEST_F(ReminderSchedulerTest, nullColumnsOfAReminderRowReadAsZeroOrEmpty) {
    const qint64 contact = AddContact(QStringLiteral("Grace"));
    const qint64 id = AddReminder(contact, At(Day, 8));
    // Written after the insert, because AddReminder fills these columns. The show time is left
    // alone, so the reminder is still due.
    Exec(QStringLiteral("update REMINDERS set SOUNDTYPE=NULL, SOUNDFILE=NULL, MESSAGETYPE=NULL, MESSAGETEXT=NULL, "
                        "RUNPROGRAM=NULL, IDFIELD=NULL where IDREMINDER=%1")
             .arg(id));
    ProgramCopy& copy = Copy();
    const TReminder* due = copy.Due(id);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->TaskText.toStdString(), "Grace");
    // Type 0 means silent, so a null sound type gives no sound, yet the reminder is shown under
    // its title and claimed like any other.
    EXPECT_EQ(due->SoundType, 0);
    EXPECT_EQ(due->MessageType, 0);
    EXPECT_TRUE(due->RunProgram.isEmpty());
    EXPECT_EQ(due->idField, 0);
    EXPECT_EQ(due->VideoMode, 4);
    EXPECT_TRUE(copy.Sounds.empty());
    EXPECT_TRUE(copy.Links.empty());
    EXPECT_EQ(Status(id), 1);
}

} // namespace
