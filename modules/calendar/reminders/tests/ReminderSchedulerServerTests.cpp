// The scheduler on a database of the test server with two logins: the
// program and the mail of a shared reminder run only in the copy of the
// item's editor; every copy shows and sounds it.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/utils/ItemID.h"
#include "modules/calendar/reminders/tests/ReminderTestCopy.h"

#include <gtest/gtest.h>

namespace {

using remindertest::ProgramCopy;

// Checks, with two database logins, which copy of the program acts on a shared reminder that is
// already due. SetUp pins the clock at 9:00 and SharedReminder stores a reminder for 8:00, so a
// copy finds it overdue as soon as it opens. The connection handed to SharedReminder decides who
// the editor is. Each test then opens ProgramCopy objects under chosen logins and compares the
// sounds, links and mails they recorded.
class ReminderServerTest : public vexatest::ItemServerTest {
protected:
    void SetUp() override {
        ItemServerTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before Owner is used.
        if (HasFatalFailure()) return;
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 0));
        // The id is static: the first test inserts the calendar and later tests of the run reuse
        // the row, so they need the same database.
        if (Calendar == 0) {
            Calendar = qint32(NewItemID(itCalendar));
            Owner->ExecWriteSQL(1,
                                QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, "
                                               "WriteAccess, LastChanged, Name, Color, ReadOnly) values (%1, 1, "
                                               "-1, -1, current_timestamp, 'Shared', 0, 0)")
                                    .arg(Calendar),
                                false);
        }
    }
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        ItemServerTest::TearDown();
    }
    // An event of the given connection's user (its editor) for everyone,
    // with a due reminder that opens a program and mails the item.
    qint64 SharedReminder(TDB& db) {
        const qint64 event = NewItemID(itTask);
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,"
                                       "Title,StartTime,EndTime,Status,Created,LastChanged) values (%1,0,%2,-1,-1,"
                                       "'Shared',timestamp '2026-03-10 10:00:00',timestamp '2026-03-10 11:00:00',"
                                       "0,current_timestamp,current_timestamp)")
                            .arg(event)
                            .arg(Calendar),
                        false);
        const qint64 id = NewItemID(itTask);
        // The row must be committed before a copy opens, because that copy reads through a
        // connection of its own.
        TWriteTransaction tr(db);
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("insert into ReminderEditView (idReminder,idTask,ShowTime,SoundType,MessageType,"
                              "RunProgram) values (:P0,:P1,timestamp '2026-03-10 08:00:00',1,1,:P2)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(event);
        // One field carries both orders, split by the tab: the part before it is the program to
        // open, the part after it the mail address.
        sql.Params()[2].SetAsString(QStringLiteral("/usr/bin/xmessage\tteam@example.org"));
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    static inline qint32 Calendar = 0;
};

TEST_F(ReminderServerTest, onlyTheEditorsCopyRunsTheProgramAndMailsTheItem) {
    const qint64 id = SharedReminder(*Anna);
    // The copy that must not act opens first and stays open, so it has every chance to take the
    // program or the mail before the editor's copy starts.
    ProgramCopy owner;
    owner.Open(*DatabaseName, Server->User, Server->Password);
    EXPECT_TRUE(owner.Lists(id));
    EXPECT_EQ(owner.Sounds.size(), 1u);
    EXPECT_TRUE(owner.Links.empty());
    EXPECT_TRUE(owner.Mails.empty());

    ProgramCopy anna;
    anna.Open(*DatabaseName, *SecondLogin, SecondPassword());
    EXPECT_TRUE(anna.Lists(id));
    EXPECT_EQ(anna.Sounds.size(), 1u);
    EXPECT_EQ(anna.Links, std::vector<QString>{QStringLiteral("/usr/bin/xmessage")});
    ASSERT_EQ(anna.Mails.size(), 1u);
    // The recorder joins ids, '>' and the address, so comparing the end checks the recipient
    // whatever the id text looks like.
    EXPECT_TRUE(anna.Mails[0].endsWith(QStringLiteral(">team@example.org")));
    // Once mailed, the tab and the address are gone from the stored field and only the program is
    // left.
    EXPECT_EQ(Owner->ReadFieldAsString(QStringLiteral("select RunProgram from REMINDERS where idReminder=:P0"), id)
                  .toStdString(),
              "/usr/bin/xmessage");
}

TEST_F(ReminderServerTest, anotherUsersProgramIsNotRunEvenWhenThatUserHasNoCopyOpen) {
    const qint64 id = SharedReminder(*Owner);
    ProgramCopy anna;
    anna.Open(*DatabaseName, *SecondLogin, SecondPassword());
    EXPECT_TRUE(anna.Lists(id));
    EXPECT_EQ(anna.Sounds.size(), 1u);
    EXPECT_TRUE(anna.Links.empty());
    EXPECT_TRUE(anna.Mails.empty());
    // The address stays for the editor's own copy.
    EXPECT_TRUE(Owner->ReadFieldAsString(QStringLiteral("select RunProgram from REMINDERS where idReminder=:P0"), id)
                    .contains(u'\t'));
}

} // namespace
