// Reminders of items and the yearly reminders of contact date fields on the
// program database.
#include "core/db/DB.h"
#include "core/items/MemoryStream.h"
#include "core/items/Reminder.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

// Stores reminders through lists, single objects and streams, then checks the rows with direct SQL
// counts and reads. The first fixture puts one note in the database and hangs the reminders on it.
// The second inserts a contact, fixes the clock and stores a yearly series for its field 15. In
// both, the owner's row comes first, and Store is what turns the objects into rows.
class ReminderDBTest : public vexatest::ItemDBTest {
protected:
    // The note is inserted by SQL before LoadAll, so the list finds exactly that one row. The base
    // SetUp has to run first, since the insert needs its database.
    void SetUp() override {
        ItemDBTest::SetUp();
        Notes = ItemDBTest::Notes();
        InsertNote(QStringLiteral("with reminders"));
        Notes->LoadAll();
        ASSERT_EQ(Notes->Count(), 1);
        Note = Notes->Note(0);
    }
    // The list goes while the base fixture is still up, and Note dangles from then on.
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        Notes.reset();
        ItemDBTest::TearDown();
    }
    int Rows(qint64 owner) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idTask=:P0"), owner);
    }
    std::unique_ptr<TTestNoteList> Notes;
    TTestNote* Note = nullptr;
};

TEST_F(ReminderDBTest, aTimeOfZeroDeletesEveryRowOfTheItem) {
    TReminderList list(Note);
    list.AddNew()->SetTime(TDateTime::Encode(2030, 1, 1, 9));
    list.AddNew()->SetTime(TDateTime::Encode(2030, 1, 2, 9));
    EXPECT_TRUE(Note->Modified());
    // Two rows are written here by the list. The single reminder below is a separate object that
    // never had a row.
    list.Store(false);
    EXPECT_EQ(Rows(Note->idItem()), 2);
    TReminder single(Note);
    single.SetTime(TDateTime::Encode(2030, 1, 3, 9));
    // Storing with time zero clears by item, not by reminder: both rows of the list go, although
    // this object wrote neither of them. The store also resets its modified flag.
    single.SetTime(TDateTime(0));
    single.Store(false);
    EXPECT_EQ(Rows(Note->idItem()), 0);
    EXPECT_FALSE(single.Modified());
}

TEST_F(ReminderDBTest, programAndAddressTravelAcrossTheTab) {
    TReminderList list(Note);
    TReminder* mail = list.AddNew();
    mail->SetTime(TDateTime::Encode(2030, 1, 1, 9));
    mail->SetRunProgram(QStringLiteral("/usr/bin/notify"));
    mail->SetEmail(QStringLiteral("ann@example.org"));
    TReminder* plain = list.AddNew();
    plain->SetTime(TDateTime::Encode(2030, 1, 2, 9));
    plain->SetRunProgram(QStringLiteral("/usr/bin/other"));
    list.Store(false);
    // Program and address share the RunProgram column, divided by a tab. Without an address no tab
    // is written, as the second row shows, and loading then gives an empty address.
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select RunProgram from Reminders where idReminder=:P0"),
                                        mail->idReminder()),
              QStringLiteral("/usr/bin/notify\tann@example.org"));
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select RunProgram from Reminders where idReminder=:P0"),
                                        plain->idReminder()),
              QStringLiteral("/usr/bin/other"));
    TReminderList loaded(Note);
    loaded.Load(true);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Get(0)->RunProgram(), QStringLiteral("/usr/bin/notify"));
    EXPECT_EQ(loaded.Get(0)->Email(), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(loaded.Get(1)->Email().isEmpty());
    EXPECT_FALSE(loaded.Modified());
    EXPECT_FALSE(loaded.Get(0)->Modified());
}

TEST_F(ReminderDBTest, aRowWithoutTheReminderColumnsReadsAsReset) {
    TReminder r(Note);
    r.SetTime(TDateTime::Encode(2030, 1, 1, 9));
    r.SetMessageType(2);
    TSQL& q = *DB->ExecReadSQL(QStringLiteral(
        "select 1 as idOther, current_timestamp, 1, 'x', 2, 'text', 'run' from rdb$database"));
    // The first column is not named idReminder, so the reader takes nothing from the row. The
    // message type falls back to 1, neither the 2 set before nor the 2 in the row, and the time is
    // emptied.
    r.LoadFromSQL(q);
    q.Close();
    EXPECT_TRUE(r.Time().IsEmpty());
    EXPECT_EQ(r.MessageType(), 1);
    EXPECT_FALSE(r.Modified());
    // NULL sound columns read the defaults.
    TSQL& n = *DB->ExecReadSQL(QStringLiteral(
        "select 7 as idReminder, timestamp '2030-01-01 09:00', cast(null as smallint), cast(null as varchar(10)), 1, "
        "'', 'prog' from rdb$database"));
    r.LoadFromSQL(n);
    n.Close();
    EXPECT_EQ(r.idReminder(), 7);
    EXPECT_EQ(r.SoundType(), 1);
    EXPECT_TRUE(r.SoundFile().isEmpty());
    EXPECT_EQ(r.RunProgram(), QStringLiteral("prog"));
    EXPECT_TRUE(r.Email().isEmpty());
}

TEST_F(ReminderDBTest, aModifiedListReplacesDismissedRowsAndTimeZeroEntriesStayAtZero) {
    TReminderList list(Note);
    list.AddNew()->SetTime(TDateTime::Encode(2030, 1, 1, 9));
    TReminder* dismissed = list.AddNew();
    dismissed->SetTime(TDateTime::Encode(2030, 1, 2, 9));
    list.Store(false);
    Exec(QStringLiteral("insert into ReminderUserData (idReminder, idUser, ShowTime, Status, RemindIn) values "
                        "(%1, (select idUser from Users where Name=current_user), null, 2, 0)")
             .arg(dismissed->idReminder()));
    TReminderList pending(Note);
    // Loading with false leaves out the reminder whose user row has status 2, while true also
    // brings dismissed ones. So only the reminder of 1 January is here.
    pending.Load(false);
    ASSERT_EQ(pending.Count(), 1);
    pending.AddNew(); // no time: dropped on storing
    // Moves the times by one day: 1 January 9:00 becomes 2 January 9:00. An empty time must not
    // move, or the entry would turn into a real reminder and be stored.
    pending.ChangeTime(1.0);
    EXPECT_EQ(pending.Get(0)->Time().Value(), TDateTime::Encode(2030, 1, 2, 9).Value());
    EXPECT_TRUE(pending.Get(1)->Time().IsEmpty());
    pending.SetModified(true);
    // The store replaces the rows of the item, including the dismissed one that this list never
    // loaded. Two rows and one untimed entry end as a single row, and the user row of the
    // dismissed reminder is gone too.
    pending.Store(false);
    EXPECT_EQ(pending.Count(), 1);
    EXPECT_EQ(Rows(Note->idItem()), 1);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ReminderUserData where idReminder=:P0"),
                                     dismissed->idReminder()),
              0);
}

TEST_F(ReminderDBTest, streamsCarryTheRemindersAndATruncatedOneChangesNothing) {
    TReminderList list(Note);
    TReminder* r = list.AddNew();
    r->SetTime(TDateTime::Encode(2030, 1, 1, 9));
    r->SetMessageText(QStringLiteral("Call back"));
    r->SetEmail(QStringLiteral("b@example.org"));
    list.AddNew();
    TMemoryStream stream;
    // The stream keeps the untimed second entry, which a store to the database would drop.
    list.StoreToStream(stream);
    TReminderList copy(Note);
    stream.SetPosition(0);
    copy.LoadFromStream(stream);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Get(0)->MessageText(), QStringLiteral("Call back"));
    EXPECT_EQ(copy.Get(0)->Email(), QStringLiteral("b@example.org"));
    EXPECT_EQ(copy.Get(0)->idReminder(), r->idReminder());
    // Reminders read from a stream count as modified, unlike those loaded from the database,
    // though they carry the same identifier.
    EXPECT_TRUE(copy.Get(0)->Modified());
    EXPECT_TRUE(copy.Get(1)->Time().IsEmpty());
    // Twenty bytes are missing at the end, so the read raises an error; the copy still holds its
    // two earlier reminders.
    TMemoryStream cut(stream.Data().left(stream.Size() - 20));
    EXPECT_THROW(copy.LoadFromStream(cut), EStreamError);
    EXPECT_EQ(copy.Count(), 2);
}

class ContFieldReminderDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // The yearly series starts from today's year, so the expected dates hold only with a fixed
        // clock. TearDown must release it for the tests that follow.
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 6, 15, 10));
        Contact = NewItemID(itContact);
        Exec(QStringLiteral("insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Created, "
                            "LastChanged, Status, Subject, CollAdr) values (%1, 1, -1, -1, current_timestamp, "
                            "current_timestamp, 0, 'Ann', 0)")
                 .arg(Contact));
    }
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        ItemDBTest::TearDown();
    }
    TDateTime FirstShowTime() {
        return DB->ReadFieldAsDateTime(
            QStringLiteral("select min(ShowTime) from Reminders where idTask=:P0 and idField=15"), Contact);
    }
    int Rows() {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idTask=:P0 and idField=15"),
                                      Contact);
    }
    qint64 Contact = 0;
};

TEST_F(ContFieldReminderDBTest, twentyYearlyRowsStartingThisYearWhenTheDateIsToday) {
    TContFieldReminder r(*DB, Contact, 15);
    r.SetTime(TDateTime::EncodeDate(1990, 6, 15));
    r.Store(0, false, false);
    EXPECT_EQ(Rows(), 20);
    EXPECT_EQ(FirstShowTime().Value(), TDateTime::EncodeDate(2026, 6, 15).Value());
    EXPECT_EQ(r.Time().Value(), TDateTime::EncodeDate(1990, 6, 15).Value());
    const QString text = DB->ReadFieldAsUTF8String(
        QStringLiteral("select MessageText from Reminders where idTask=:P0 and idField=15 order by ShowTime"), Contact);
    // Without a text of its own the row gets a generated one: the 36 years from 1990 to 2026, then
    // the day 20260615. Loading recognizes it and returns an empty text.
    EXPECT_EQ(text, QStringLiteral("!  3620260615"));
    TContFieldReminder loaded(*DB, Contact, 15);
    loaded.Load();
    EXPECT_TRUE(loaded.MessageText().isEmpty());
    // The loaded time is that of the first row; the year 1990 is not read back.
    EXPECT_EQ(loaded.Time().Value(), TDateTime::EncodeDate(2026, 6, 15).Value());

    // Yesterday's date starts next year; days before move each row.
    r.SetTime(TDateTime::EncodeDate(1990, 6, 14));
    r.SetMessageText(QStringLiteral("Birthday!"));
    // 14 June has passed on 15 June 2026, so the first occurrence is 2027-06-14, and two days
    // before makes it 2027-06-12.
    r.Store(2, false, false);
    EXPECT_EQ(Rows(), 20);
    EXPECT_EQ(FirstShowTime().Value(), TDateTime::EncodeDate(2027, 6, 12).Value());
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idTask=:P0 and "
                                                    "MessageText='Birthday!'"),
                                     Contact),
              20);
    // Nothing to do when unchanged; time 0 removes the rows.
    r.Store(0, true, false);
    EXPECT_EQ(Rows(), 20);
    r.SetTime(TDateTime(0));
    r.Store(0, false, false);
    EXPECT_EQ(Rows(), 0);
}

} // namespace
