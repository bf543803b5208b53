// Item accounts (names, order, collapsed state) and calendars (the ReadOnly
// column's flag and kind, per-user settings, numbering, loading by ids).
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/SettingsCalendar.h"

#include <gtest/gtest.h>

namespace {

// Gives the tests known display texts and a fixed reminder default, and makes calendar rows by SQL
// so that a test can choose the raw ReadOnly value that TCalendar then has to interpret.
class CalendarDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // The tests compare names against these texts: account 1 is named by item kind from the
        // "My ..." entries, and "Calendar" is the stem of numbered new calendars.
        SetLangTexts({{179, QStringLiteral("Me")}, {121, QStringLiteral("Calendar")}, {122, QStringLiteral("To-Dos")},
                      {3915, QStringLiteral("Birthdays")}, {492, QStringLiteral("My notes")},
                      {237, QStringLiteral("My contacts")}, {3954, QStringLiteral("My to-dos")},
                      {3950, QStringLiteral("My calendars")}});
        // With this default a NULL Reminder reads as -1. The setting outlives the test object, so
        // TearDown resets it.
        Settings::Tasks::DefaultReminderMinutesBefore = -1;
    }
    void TearDown() override {
        Settings::Tasks::DefaultReminderMinutesBefore.Reset();
        ItemDBTest::TearDown();
    }
    // The ReadOnly value is pasted in as SQL text. No per-user row is made, so Selected and
    // Reminder start out NULL for the calendar.
    qint64 InsertCalendar(qint32 account, const QString& readOnly) {
        const qint64 id = NewItemID(itCalendar);
        // The select from the one-row table rdb$database yields a row only while the account is
        // missing. Account 5, used by two cases of the first test, is thus created once and found
        // the second time.
        Exec(QStringLiteral("insert into Accounts (idAccount, Name, LastChanged) select %1, 'Sync', current_timestamp "
                            "from rdb$database where not exists (select 1 from Accounts where idAccount=%1)")
                 .arg(account));
        Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                            "LastChanged, Name, Color, ReadOnly) values (%1, %2, -1, -1, current_timestamp, '', 0, %3)")
                 .arg(id)
                 .arg(account)
                 .arg(readOnly));
        return id;
    }
    // Reads the table itself, so the check does not depend on how TCalendar interprets the column.
    qint32 StoredReadOnly(qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select ReadOnly from Calendars where idCalendar=:P0"), id);
    }
};

// The same number means different things by account: 1 is the birthday kind in account 1 but the
// read-only flag in account 5, while in account 1 the flag is -1. The last two fields are the
// value expected after a store and the name shown for an empty stored name.
TEST_F(CalendarDBTest, theReadOnlyColumnCarriesTheFlagOrTheKind) {
    struct Case {
        qint32 account;
        const char* column;
        bool readOnly;
        TCalendarType type;
        qint32 storedBack;
        const char* name;
    } cases[] = {
        {1, "1", false, ctBirthdays, 1, "Birthdays"}, {5, "1", true, ctTasks, 1, ""},
        {1, "-1", true, ctTasks, -1, ""},             {1, "2", false, ctToDos, 2, "To-Dos"},
        {1, "0", false, ctTasks, 0, ""},              {5, "0", false, ctTasks, 0, ""},
    };
    for (const Case& c : cases) {
        const qint64 id = InsertCalendar(c.account, QString::fromLatin1(c.column));
        TCalendarList list(*DB);
        list.Load(QString::number(id));
        ASSERT_EQ(list.Count(), 1) << c.column;
        TCalendar* cal = list.Get(0);
        EXPECT_EQ(cal->ReadOnly(), c.readOnly) << c.account << "/" << c.column;
        EXPECT_EQ(cal->Type(), c.type) << c.account << "/" << c.column;
        EXPECT_EQ(cal->GetName(), QString::fromUtf8(c.name));
        // NULL Selected and Reminder: shown, no default reminder.
        EXPECT_TRUE(cal->Selected());
        EXPECT_EQ(cal->ReminderMinutesBefore(), -1);
        // The colour change gives Store something to write. The first case has ReadOnly() false,
        // yet its column must stay 1, because there the 1 carries the kind.
        cal->SetColor(0x123456);
        cal->Store(false);
        EXPECT_EQ(StoredReadOnly(id), c.storedBack) << c.account << "/" << c.column;
        // The kind of an existing calendar does not change. The first case is already a birthday
        // calendar, so the other five prove this.
        cal->SetCalendarType(ctBirthdays);
        EXPECT_EQ(cal->Type(), c.type);
    }
}

TEST_F(CalendarDBTest, perUserSettingsAreStoredAndNullsReadAsDefaults) {
    const qint64 id = InsertCalendar(1, QStringLiteral("0"));
    TCalendarList list(*DB);
    list.Load(QString::number(id));
    ASSERT_EQ(list.Count(), 1);
    TCalendar* cal = list.Get(0);
    // Nothing has been edited, so the flag is raised by hand to get a per-user row written from
    // the defaults.
    cal->SetUserDataModified(true);
    cal->Store(false);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Selected from CalendarUserDataView where idCalendar=:P0"), id), 1);
    // A count of 1 proves both that the row exists and that the default of -1 was stored as NULL.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from CalendarUserDataView where idCalendar=:P0 "
                                                    "and Reminder is null"),
                                     id),
              1);
    cal->SetSelected(false);
    cal->SetReminderMinutesBefore(15);
    cal->SetDisableReminders(true);
    cal->Store(false);
    // A fresh list shows what the database holds, not what the edited object remembers.
    TCalendarList again(*DB);
    again.Load(QString::number(id));
    EXPECT_FALSE(again.Get(0)->Selected());
    EXPECT_EQ(again.Get(0)->ReminderMinutesBefore(), 15);
    EXPECT_TRUE(again.Get(0)->DisableReminders());
}

// Numbers compare as numbers, so 10 beats 2, and "Calendar x" has none and is passed over: the
// next name is "Calendar 11". The three earlier calendars are still unsaved at that point, so the
// numbering has to look at the list in memory.
TEST_F(CalendarDBTest, newCalendarsAreNumberedAfterTheHighest) {
    TCalendarList list(*DB);
    list.AddNew()->SetName(QStringLiteral("Calendar 2"));
    list.AddNew()->SetName(QStringLiteral("Calendar 10"));
    list.AddNew()->SetName(QStringLiteral("Calendar x"));
    TCalendar* c = list.AddNew();
    EXPECT_EQ(c->GetName(), QStringLiteral("Calendar 11"));
    EXPECT_EQ(c->Index(), list.Get(2)->Index() + 1);
    list.Store(false);
    TCalendarList all(*DB);
    all.LoadAccount(1);
    // Account 1 may hold calendars besides these four, hence a lower bound.
    EXPECT_GE(all.Count(), 4);
    EXPECT_NE(all.FindCalendar(QStringLiteral("Calendar 11")), nullptr);
}

// Calendars draw 24 random bits: a new one whose identifier an older one
// (another user's, from a list this copy never loaded) already has draws
// another, never written over the older one.
TEST_F(CalendarDBTest, aNewCalendarDrawingAnIdentifierInUseDrawsAnotherAndTheOlderStays) {
    SeedRandomForTesting(20261221);
    TCalendarList first(*DB);
    TCalendar* older = first.AddNew();
    older->SetName(QStringLiteral("Older"));
    first.Store(false);
    // The same seed makes the second list draw the identifier the first one drew.
    SeedRandomForTesting(20261221);
    TCalendarList second(*DB);
    TCalendar* newer = second.AddNew();
    // Confirms that the clash really happens; without it the rest would pass while proving
    // nothing.
    ASSERT_EQ(newer->idItem(), older->idItem());
    newer->SetName(QStringLiteral("Newer"));
    ASSERT_NO_THROW(second.Store(false));
    // Store changes the identifier of the object itself, so idItem() must be read again
    // afterwards.
    EXPECT_NE(newer->idItem(), older->idItem());
    TCalendarList all(*DB);
    all.LoadAccount(1);
    ASSERT_NE(all.FindCalendar(QStringLiteral("Older")), nullptr);
    EXPECT_EQ(all.FindCalendar(QStringLiteral("Older"))->idItem(), older->idItem());
    ASSERT_NE(all.FindCalendar(QStringLiteral("Newer")), nullptr);
    EXPECT_EQ(all.FindCalendar(QStringLiteral("Newer"))->idItem(), newer->idItem());
    // The older object still points at its own row, so its rename must not land on the newer
    // calendar.
    older->SetName(QStringLiteral("Older renamed"));
    first.Store(false);
    TCalendarList again(*DB);
    again.LoadAccount(1);
    EXPECT_NE(again.FindCalendar(QStringLiteral("Older renamed")), nullptr);
}

TEST_F(CalendarDBTest, anAICallDoesNotCreateCalendarsAndIdListsAreNumbersOnly) {
    TCalendarList list(*DB);
    TCalendar* c = list.AddNew();
    TWriteTransaction tr(*DB);
    // The refusal applies between the begin and end calls. The end call has to come before the
    // plain store further down, which is expected to succeed.
    DB->AIBeginCall();
    EXPECT_THROW(c->Store(true), EAIContainerCreate);
    DB->AIEndCall();
    tr.Rollback();
    // The refused store leaves the calendar modified, so the next Store still writes it.
    EXPECT_TRUE(c->Modified());
    c->Store(false);
    TCalendarList loaded(*DB);
    // Text that is not a plain number is dropped, which leaves no identifier here and nothing to
    // load.
    loaded.Load(QStringLiteral("1) or (1=1"));
    EXPECT_EQ(loaded.Count(), 0);
    // Split at the commas, only the middle part is a number, so exactly that calendar is loaded.
    loaded.Load(QStringLiteral("x, %1, 2) or (1=1").arg(c->idItem()));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0)->idItem(), c->idItem());
}

TEST_F(CalendarDBTest, accountNamesByKindAndTheirOrder) {
    // With account 1 already present, these two make the three accounts counted below.
    for (int id : {7, 8}) {
        TAccountList add(*DB, itNote);
        TAccount* a = add.AddNew();
        a->SetidAccount(id);
        a->SetName(QStringLiteral("Profile %1").arg(id));
        a->Store(false);
    }
    TAccountList notes(*DB, itNote);
    notes.Load();
    ASSERT_EQ(notes.Count(), 3);
    EXPECT_EQ(notes.FindAccount(1)->GetName(), QStringLiteral("My notes"));
    EXPECT_EQ(notes.FindAccount(7)->GetName(), QStringLiteral("Profile 7"));
    // The stored name has no effect on the next list, which still shows account 1 by its kind. The
    // collapsed state, in contrast, is shared between kinds.
    notes.FindAccount(1)->SetName(QStringLiteral("Stored"));
    notes.FindAccount(1)->SetCollapsed(true);
    notes.Store(false);
    TAccountList contacts(*DB, itContact);
    contacts.Load();
    EXPECT_EQ(contacts.FindAccount(1)->GetName(), QStringLiteral("My contacts"));
    EXPECT_TRUE(contacts.FindAccount(1)->Collapsed());

    const auto orderRows = [this] {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from IndexView where idParent=0"));
    };
    // IndexModified() adds 1 for each account whose position has changed but is not yet stored.
    const auto changedRows = [this](TAccountList& list) {
        int n = 0;
        for (qsizetype i = 0; i < list.Count(); ++i) n += list.Get(i)->IndexModified();
        return n;
    };
    // The last of three to the top: three positions change.
    for (qsizetype i = 0; i < contacts.Count(); ++i) contacts.Get(i)->SetIndex(qint32(i));
    // Writes positions 0, 1 and 2 as the starting point for the moves below.
    contacts.StoreIndex();
    TAccountList order(*DB, itContact);
    order.Load();
    // A, B, C at 0, 1, 2 become C, A, B. The calls pick accounts by place, so the list must not
    // reorder itself while the indexes change.
    order.Get(2)->SetIndex(0);
    order.Get(0)->SetIndex(1);
    order.Get(1)->SetIndex(2);
    EXPECT_EQ(changedRows(order), 3);
    order.StoreIndex();
    EXPECT_EQ(changedRows(order), 0);
    TAccountList swapped(*DB, itContact);
    swapped.Load();
    // Swapping the first two leaves the third untouched: two changes, still three order rows, and
    // the third account's row keeps index 2.
    const qint32 third = swapped.Get(2)->idAccount();
    swapped.Get(0)->SetIndex(1);
    swapped.Get(1)->SetIndex(0);
    EXPECT_EQ(changedRows(swapped), 2);
    swapped.StoreIndex();
    EXPECT_EQ(orderRows(), 3);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select ItemIndex from IndexView where idParent=0 and idItem=:P0"),
                                     third),
              2);
}

} // namespace
