// Meeting participants on a server database with two logins: each login
// keeps its own participants, so the other is neither asked nor mails them.
#include "core/items/Invitations.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/Task.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/utils/UserPrompts.h"

#include <gtest/gtest.h>

namespace {

class InvitationServerTest : public vexatest::ItemServerTest {
protected:
    void SetUp() override {
        ItemServerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the code below would use Owner when the server setup had not finished.
        // TearDown still runs after this return.
        if (IsSkipped() || HasFatalFailure()) return;
        Calendar = qint32(NewItemID(itCalendar));
        Owner->ExecWriteSQL(
            1,
            QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, "
                           "WriteAccess, LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, "
                           "-1, current_timestamp, 'Team', 0, 0)")
                .arg(Calendar),
            false);
        SetMailAccountCheck([](TDB&, bool) { return true; });
        // Captures this fixture, so TearDown must remove it. Only the item ids are kept, one entry
        // per mail.
        SetICalendarMailer(
            [this](TDB&, const QString& ids, const QString&, bool, TParticipantList&, bool) { Sent << ids; });
    }
    void TearDown() override {
        SetMailAccountCheck({});
        SetICalendarMailer({});
        ItemServerTest::TearDown();
    }
    // Stores through the given login, which makes the participant that login's own; the meeting
    // itself is open to both.
    qint64 Meeting(TDB& db) {
        TTaskList list(db);
        list.SetDefaultidCalendar(Calendar);
        TTask* item = list.AddNew();
        item->SetTitle(QStringLiteral("Planning"));
        item->SetStartTime(TDateTime::Encode(2024, 5, 10, 9, 0));
        item->SetEndTime(TDateTime::Encode(2024, 5, 10, 10, 0));
        item->SetidCalendar(Calendar);
        // All 64 bits set, the same value that -1 gives in the SQL above.
        item->SetAccess(~quint64(0));
        TParticipant* p = item->Participants().AddNew();
        p->SetName(QStringLiteral("Ann"));
        p->SetEmail(QStringLiteral("ann@example.org"));
        p->SetStatus(tpsAccepted);
        item->Store(false);
        return item->idItem();
    }
    qint32 Calendar = 0;
    QStringList Sent;
};

TEST_F(InvitationServerTest, ParticipantsOfOneLoginAreNotSeenByTheOther) {
    const qint64 owners = Meeting(*Owner);
    const qint64 annas = Meeting(*Anna);
    const QString ids = QStringLiteral("%1,%2").arg(owners).arg(annas);
    {
        // Both meetings are shared; each login sees only its own participants.
        TTaskList seen(*Anna);
        seen.Load(ids);
        ASSERT_EQ(seen.Count(), 2);
        for (qsizetype i = 0; i < seen.Count(); ++i)
            EXPECT_EQ(seen.Get(i)->Participants().Count(), seen.Get(i)->idItem() == annas ? 1 : 0);
    }
    TPromptAnswerer answers;
    // One answer for two ids: the owner's meeting shows Anna no participants, so it raises no
    // question.
    answers.AnswerButton(IDOK, false);
    EXPECT_TRUE(AskCancelInvitationsForIDs(*Anna, ids));
    EXPECT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(Sent, QStringList{QString::number(annas)});
    Sent.clear();
    answers.AnswerButton(IDOK, false);
    EXPECT_TRUE(AskCancelInvitationsForIDs(*Owner, ids));
    // The answerer is not reset between the logins, so 2 is the total of one prompt each. Sent was
    // cleared and holds only the second run.
    EXPECT_EQ(answers.Calls().size(), 2);
    EXPECT_EQ(Sent, QStringList{QString::number(owners)});
}

} // namespace
