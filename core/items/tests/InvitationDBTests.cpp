// Who is written to about a meeting, and the recipient list handed to the
// invitation mailer.
#include "core/items/BaseTask.h"
#include "core/items/Invitations.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/tests/BaseTaskTestKinds.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/UserPrompts.h"

#include <gtest/gtest.h>

namespace {

class InvitationDBTest : public vexatest::ItemDBTest {
protected:
    // The base runs first because it provides the database and the note tree. The calendar row
    // must exist before events are stored with it as their default.
    void SetUp() override {
        ItemDBTest::SetUp();
        Calendar = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral(
                 "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                 "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', "
                 "0, 0)")
                 .arg(Calendar));
        EventList = std::make_unique<TTestTaskList>(*DB, itTask);
        EventList->DefaultCalendar = Calendar;
        // Event exists only in memory here; a test that needs a stored item calls Store itself,
        // after adding its participants.
        Event = EventList->AddNew(itTask);
        Event->SetTitle(QStringLiteral("Meeting"));
    }
    // The mail hooks, the offline flag and the settings outlive a test, and the recording mailer
    // captures this fixture, so they are cleared here. The event list goes before the base
    // teardown because it was built on the base's database.
    void TearDown() override {
        SetMailAccountCheck({});
        SetICalendarMailer({});
        OfflineMode = false;
        Settings::Tasks::DontAskForPartItems.Reset();
        Settings::ToDos::DontAskForPartItems.Reset();
        EventList.reset();
        ItemDBTest::TearDown();
    }
    TParticipant* Add(const QString& name, const QString& email, TParticipantStatus status, bool sent) {
        TParticipant* p = Event->Participants().AddNew();
        p->SetName(name);
        p->SetEmail(email);
        p->SetStatus(status);
        p->SetInviteSent(sent);
        return p;
    }
    // A mail account and a mailer that records what it is handed.
    void InstallMailer() {
        // HasParticipantsToInvite stays false until the mail hooks are installed, whatever the
        // participants are.
        SetMailAccountCheck([](TDB&, bool) { return true; });
        SetICalendarMailer([this](TDB&, const QString& ids, const QString& recipients, bool cancel,
                                  TParticipantList& participants, bool) {
            Sent << QStringLiteral("%1:%2:%3:%4").arg(ids, recipients).arg(cancel).arg(participants.Count());
        });
    }
    TBaseTask* StoredEvent(const QString& title) {
        TBaseTask* item = EventList->AddNew(itTask);
        item->SetTitle(title);
        TParticipant* p = item->Participants().AddNew();
        p->SetName(title);
        p->SetEmail(title.toLower() + QStringLiteral("@example.org"));
        p->SetStatus(tpsAccepted);
        item->Store(false);
        return item;
    }
    QStringList Sent;
    qint32 Calendar = 0;
    std::unique_ptr<TTestTaskList> EventList;
    TBaseTask* Event = nullptr;
};

TEST_F(InvitationDBTest, OnlyAStoredItemHasAnybodyToWriteTo) {
    Add(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), tpsAccepted, true);
    // Ann is accepted and invited, yet the answer is false because the event has not been stored.
    // A null item gives false as well instead of failing.
    EXPECT_FALSE(HasInvitedParticipants(Event, true));
    EXPECT_FALSE(HasInvitedParticipants(nullptr, true));
    Event->Store(false);
    EXPECT_TRUE(HasInvitedParticipants(Event, false));
}

TEST_F(InvitationDBTest, WaitingWithoutAnInvitationCountsOnlyForInviting) {
    Add(QStringLiteral("Bob"), QStringLiteral("bob@example.org"), tpsNeedsAction, false);
    Add(QStringLiteral("Cy"), QStringLiteral("cy@example.org"), tpsDeclined, true);
    Event->Store(false);
    // The flag decides whether people still waiting for an invitation count. Bob has neither
    // answered nor been sent one, so he counts only with true; Cy declined and counts in neither
    // case.
    EXPECT_FALSE(HasInvitedParticipants(Event, false));
    EXPECT_TRUE(HasInvitedParticipants(Event, true));
    // No mail part registered: nothing can be mailed.
    EXPECT_FALSE(HasParticipantsToInvite(Event));
    InstallMailer();
    EXPECT_TRUE(HasParticipantsToInvite(Event));
}

TEST_F(InvitationDBTest, RecipientsAreAValidAddressListOfTheInvited) {
    // A comma in a name is dropped, giving Smith Ann, while quotes and a semicolon make the name
    // quoted with backslash escapes. Bob has no name, so his bare address is listed. He counts by
    // his tentative answer without a sent invitation, and Cy counts by the sent invitation without
    // an answer. The last three drop out for a missing address, a malformed one and a refusal.
    // Storing the event is not needed for this list.
    Add(QStringLiteral("Smith, Ann"), QStringLiteral("ann@example.org"), tpsAccepted, true);
    Add(QString(), QStringLiteral("bob@example.org"), tpsTentative, false);
    Add(QStringLiteral("Cy \"the\"; boss"), QStringLiteral("cy@example.org"), tpsNeedsAction, true);
    Add(QStringLiteral("No Address"), QString(), tpsAccepted, true);
    Add(QStringLiteral("Broken"), QStringLiteral("broken@"), tpsAccepted, true);
    Add(QStringLiteral("Dee"), QStringLiteral("dee@example.org"), tpsDeclined, true);
    EXPECT_EQ(GetParticipantAddresses(Event, true),
              QStringLiteral(
                  "Smith Ann <ann@example.org>,bob@example.org,\"Cy \\\"the\\\"; boss\" <cy@example.org>"));
}

TEST_F(InvitationDBTest, ListingAllMarksThemInvited) {
    TParticipant* waiting =
        Add(QStringLiteral("Bob"), QStringLiteral("bob@example.org"), tpsNeedsAction, false);
    TParticipant* none = Add(QStringLiteral("Nobody"), QStringLiteral("nobody"), tpsNeedsAction, false);
    // Listing with false has a side effect: Bob, still waiting, is marked as both asked and sent
    // by this call. Nobody has no valid address, is left out of the text and so keeps his unsent
    // state.
    EXPECT_EQ(GetParticipantAddresses(Event, false), QStringLiteral("Bob <bob@example.org>"));
    EXPECT_TRUE(waiting->InviteSent());
    EXPECT_TRUE(waiting->InviteAsked());
    EXPECT_FALSE(none->InviteSent());
}

TEST_F(InvitationDBTest, WithoutAMailerNothingIsAskedOrSent) {
    Add(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), tpsNeedsAction, true);
    Event->Store(false);
    TPromptAnswerer answers;
    // -1 means the question was never put, as distinct from 6 for Yes and 7 for No. The
    // cancellation answers true although nothing was mailed, so true does not prove that a mail
    // went out.
    EXPECT_EQ(AskSendInvitations(Event, false), -1);
    EXPECT_TRUE(SendCancellation(Event, false, false));
    EXPECT_TRUE(answers.Calls().isEmpty());
}

TEST_F(InvitationDBTest, RememberedAnswersAreWrittenBackAndSendOnlyWhileOnline) {
    InstallMailer();
    Add(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), tpsNeedsAction, false);
    Event->Store(false);
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK, true); // Yes, do not ask again
    EXPECT_EQ(AskSendInvitations(Event, false), 6);
    // The setting is 0 while the user is to be asked, 1 for a remembered Yes and -1 for a
    // remembered No. The next call therefore returns 6 with the prompt count still at 1.
    EXPECT_EQ(int(Settings::Tasks::DontAskForPartItems), 1);
    EXPECT_EQ(AskSendInvitations(Event, false), 6);
    EXPECT_EQ(answers.Calls().size(), 1);
    // Offline the remembered Yes does not hold: asked again, and a refused switch gives No.
    OfflineMode = true;
    // Two answers are queued because two prompts follow: Yes to sending, then No to going online.
    // The count rises from 1 to 3 and the result is 7 despite the first Yes.
    answers.AnswerButton(IDOK, false);
    answers.AnswerButton(IDNO);
    EXPECT_EQ(AskSendInvitations(Event, false), 7);
    EXPECT_EQ(answers.Calls().size(), 3);
    EXPECT_TRUE(OfflineMode);
    OfflineMode = false;
    answers.AnswerButton(IDCANCEL, true); // No, do not ask again
    // The Yes remembered earlier is still stored and would be used without a prompt now that the
    // program is online, leaving the queued No unused.
    Settings::Tasks::DontAskForPartItems = 0;
    EXPECT_EQ(AskSendInvitations(Event, false), 7);
    EXPECT_EQ(int(Settings::Tasks::DontAskForPartItems), -1);
    EXPECT_EQ(AskSendInvitations(Event, false), 7);
    EXPECT_EQ(answers.Calls().size(), 4);
    // Four answers were queued and four prompts shown, so none of the expected questions was
    // skipped.
    EXPECT_EQ(answers.Unanswered(), 0);
}

TEST_F(InvitationDBTest, ACancellationGoesOnlyToReachableInvitedParticipants) {
    InstallMailer();
    Add(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), tpsAccepted, true);
    Add(QStringLiteral("Bad"), QStringLiteral("bad address"), tpsAccepted, true);
    Add(QStringLiteral("Cy"), QStringLiteral("cy@example.org"), tpsDeclined, true);
    Event->Store(false);
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK, false);
    EXPECT_TRUE(SendCancellation(Event, false, false));
    ASSERT_EQ(Sent.size(), 1);
    // The closing 1:1 is the cancel flag and the participant count: the mailer gets a list holding
    // Ann alone, not the three people on the event.
    EXPECT_EQ(Sent[0], QStringLiteral("%1:Ann <ann@example.org>:1:1").arg(Event->idItem()));
}

TEST_F(InvitationDBTest, WithNobodyReachableNoCancellationIsSentOrAsked) {
    InstallMailer();
    Add(QStringLiteral("Bad"), QStringLiteral("bad address"), tpsAccepted, true);
    Event->Store(false);
    TPromptAnswerer answers;
    // Bad has accepted, but his address cannot be used, so the question is skipped along with the
    // mail. The result is still true, as there was nothing to fail.
    EXPECT_TRUE(SendCancellation(Event, false, false));
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_TRUE(answers.Calls().isEmpty());
}

TEST_F(InvitationDBTest, CancellationsByIdentifiers) {
    InstallMailer();
    const qint64 first = StoredEvent(QStringLiteral("First"))->idItem();
    const qint64 second = StoredEvent(QStringLiteral("Second"))->idItem();
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK, false);
    answers.AnswerButton(IDCANCEL, false);
    // Refusing one item is not a failure: the call goes on and returns true, unlike the refused
    // online switch in the next test.
    EXPECT_TRUE(AskCancelInvitationsForIDs(*DB, QStringLiteral("%1,%2").arg(first).arg(second)));
    ASSERT_EQ(answers.Calls().size(), 2);
    // Last to first: the second was agreed to, the first refused.
    ASSERT_EQ(Sent.size(), 1);
    EXPECT_TRUE(Sent[0].startsWith(QString::number(second) + u':'));
}

TEST_F(InvitationDBTest, ARefusedOnlineSwitchStopsBeforeTheSecondItem) {
    InstallMailer();
    // Drops the fixture's own unstored Meeting, so that the walk meets just the two events stored
    // next.
    EventList->Clear();
    StoredEvent(QStringLiteral("First"));
    StoredEvent(QStringLiteral("Second"));
    OfflineMode = true;
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK, false); // Yes for the last item
    answers.AnswerButton(IDNO);        // stay offline
    // Second is handled first: its Yes leads to the online question, and the No there ends the
    // walk with false. First is never asked about, hence two prompts and no mail.
    EXPECT_FALSE(AskCancelInvitations(*EventList));
    EXPECT_EQ(answers.Calls().size(), 2);
    EXPECT_TRUE(Sent.isEmpty());
}

} // namespace
