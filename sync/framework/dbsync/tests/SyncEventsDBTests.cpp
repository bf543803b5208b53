// Calendar accounts, calendars and events between two database files
// through a whole run: read-only calendars, accounts only paired, series
// with their masters, participants without partners.

#include "core/items/Calendar.h"
#include "core/items/Participant.h"
#include "core/items/RepeatInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/SyncEvents.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

#include <functional>

using namespace vexatest;

namespace {

// Calendar events have the type itTask; each run of this fixture asks for that type only.
constexpr quint32 EventTypes = quint32(1) << itTask;

// Only the accounts and events entries do real work here. Contacts in particular are a stub, so no
// contact ever gets a partner, which the participant test relies on.
class SyncEventsTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        Saved = DBSyncKinds();
        TDBSyncKinds& k = DBSyncKinds();
        // Stubs and not empty entries, since a run that reaches an empty one ends with an error.
        for (TDBSyncKinds::TEntry* e : {&k.Contacts, &k.CollectedContacts, &k.NoteIcons, &k.Notes, &k.ToDos,
                                         &k.Messages, &k.Passwords, &k.ItemLinks, &k.SyncProfiles, &k.Templates,
                                         &k.PGPKeys})
            *e = [](TDBSyncRun&) {};
        k.Accounts = [](TDBSyncRun& Run) { SyncAccounts(Run); };
        k.Events = [](TDBSyncRun& Run) { SyncEvents(Run); };
        At(T0);
    }
    void TearDown() override {
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    // Deletions are off in each run. A non-empty ids limits the run to the listed events and
    // whatever they need.
    void Run(quint8 direction, const QString& ids = {}) {
        SyncDatabases(*First, *Second, direction, EventTypes, false, ids, QString(), stVexaSync);
    }
    static qint32 AddCalendar(TDB& db, const QString& name, bool readOnly = false) {
        TCalendarList list(db);
        TCalendar& c = *list.AddNew();
        c.SetName(name);
        c.SetReadOnly(readOnly);
        list.Store(false);
        return qint32(c.idItem());
    }
    // Times are day numbers with the time as a fraction: 46002.5 is noon, and 1.0 / 24 makes the
    // event one hour long. The callback runs after the defaults and before Store, so it can
    // replace any of them.
    static qint64 AddEvent(TDB& db, qint32 calendar, const QString& title, double start,
                           const std::function<void(TTask&)>& more = {}) {
        TTaskList list(db);
        TTask& t = *list.AddNew();
        t.SetidCalendar(calendar);
        t.SetTitle(title);
        t.SetStartTime(TDateTime(start));
        t.SetEndTime(TDateTime(start + 1.0 / 24));
        if (more) more(t);
        t.Store(false);
        return t.idItem();
    }
    // Returns the first event with that exact title, or null; the pointer lives as long as the
    // list.
    static TTask* Find(TTaskList& list, const QString& title) {
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == title) return list.Get(i);
        return nullptr;
    }

    TDBSyncKinds Saved;
};

// The two Team calendars pair by name at the first run. The colour set in First ten minutes later
// would then be exported, but the target is read-only.
TEST_F(SyncEventsTest, aReadOnlyCalendarIsNotOverwrittenAndAccountsAreNeverMade) {
    AddCalendar(*First, QStringLiteral("Team"));
    AddCalendar(*Second, QStringLiteral("Team"), true);
    // Only First has account 5, so the runs have nothing to pair it with.
    First->ExecWriteSQL(1,
                        QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (5, 'Cloud', "
                                       "current_timestamp)"),
                        false);
    At(T0 + Minute);
    Run(3);
    At(T0 + 10 * Minute);
    {
        TCalendarList list(*First);
        list.LoadAll();
        list.FindCalendar(QStringLiteral("Team"))->SetColor(0x00FF00);
        list.Store(false);
    }
    At(T0 + 20 * Minute);
    Run(1);
    TCalendarList second(*Second);
    second.LoadAll();
    TCalendar* team = second.FindCalendar(QStringLiteral("Team"));
    ASSERT_NE(team, nullptr);
    // The read-only calendar keeps its own colour although the source is newer.
    EXPECT_NE(team->Color(), 0x00FF00);
    EXPECT_TRUE(team->ReadOnly());
    EXPECT_EQ(Second->ReadFieldAsInteger(QStringLiteral("select count(*) from ACCOUNTS where IDACCOUNT=5")), 0);
    // Being left alone must not lead to a second Team calendar beside the first.
    EXPECT_EQ(Second->ReadFieldAsInteger(QStringLiteral("select count(*) from CALENDARS where NAME='Team'")), 1);
}

TEST_F(SyncEventsTest, anExportedOccurrenceBringsItsMasterWhichIsItsOwnParent) {
    const qint32 cal = AddCalendar(*First, QStringLiteral("Home"));
    qint64 master = 0;
    {
        TTaskList list(*First);
        TTask& m = *list.AddNew();
        m.SetidCalendar(cal);
        m.SetTitle(QStringLiteral("Standup"));
        // 46000.375 is nine in the morning of day 46000.
        m.SetStartTime(TDateTime(46000.375));
        m.SetEndTime(TDateTime(46000.4));
        // The master of a series names itself as parent. Its id can be read before Store, so this
        // needs no second save.
        m.SetidParent(m.idItem());
        m.SetRepeating(1);
        m.RepeatInfo().SetStartDate(TDateTime(46000.0));
        m.RepeatInfo().SetRepeatType(rtDaily);
        m.RepeatInfo().Store(false);
        m.Store(false);
        master = m.idItem();
    }
    // An occurrence moved to noon two days later. It points to the master and carries 2 where the
    // master carries 1.
    const qint64 occurrence = AddEvent(*First, cal, QStringLiteral("Standup moved"), 46002.5, [&](TTask& t) {
        t.SetidParent(master);
        t.SetRepeating(2);
    });
    AddEvent(*First, cal, QStringLiteral("Not listed"), 46003.5);
    // Only the occurrence is listed; the master has to come along because the copy needs a parent.
    Run(1, QString::number(occurrence));
    TTaskList second(*Second);
    second.LoadAll();
    EXPECT_EQ(Find(second, QStringLiteral("Not listed")), nullptr);
    TTask* m = Find(second, QStringLiteral("Standup"));
    TTask* o = Find(second, QStringLiteral("Standup moved"));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(o, nullptr);
    // The parent has to be the master's new id in Second. Copying the number from First could
    // point to another event or to none.
    EXPECT_EQ(m->idParent(), m->idItem());
    EXPECT_EQ(o->idParent(), m->idItem());
    // The repeat rule travels with the master, as exactly one row.
    EXPECT_EQ(Second->ReadFieldAsInteger(QStringLiteral("select count(*) from RepeatInfo where idTask=:P0"),
                                         m->idItem()),
              1);
}

TEST_F(SyncEventsTest, aParticipantWhoseContactHasNoPartnerIsLeftOut) {
    const qint32 cal = AddCalendar(*First, QStringLiteral("Work"));
    AddEvent(*First, cal, QStringLiteral("Review"), 46010.5, [](TTask& t) {
        // This guest has an address but no contact id, so there is nothing to translate.
        TParticipant& known = *t.Participants().AddNew();
        known.SetEmail(QStringLiteral("guest@example.invalid"));
        TParticipant& unpaired = *t.Participants().AddNew();
        unpaired.SetEmail(QStringLiteral("contact@example.invalid"));
        // No pair exists for this contact id, so the participant cannot be given a valid contact
        // in Second.
        unpaired.SetidContact(987654321);
    });
    Run(1);
    TTaskList second(*Second);
    second.LoadAll();
    TTask* copy = Find(second, QStringLiteral("Review"));
    ASSERT_NE(copy, nullptr);
    TParticipantList& parts = copy->Participants();
    ASSERT_EQ(parts.Count(), 1);
    EXPECT_EQ(parts.Get(0)->Email(), QStringLiteral("guest@example.invalid"));
    // Zero means that no contact is linked.
    EXPECT_EQ(parts.Get(0)->idContact(), 0);
    // A second run finds the pair unchanged.
    ResetDBSyncCounters(SyncCopiedCounts());
    At(T0 + 10 * Minute);
    Run(3);
    // The copy has one participant fewer than its source. That difference must not count as a
    // change, or the event would be copied again on each run.
    EXPECT_EQ(SyncCopiedCounts()[itTask], 0);
}

} // namespace
