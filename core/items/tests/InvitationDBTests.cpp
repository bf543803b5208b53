// Who is written to about a meeting, and the recipient list handed to the
// invitation mailer.
#include "core/items/BaseTask.h"
#include "core/items/Invitations.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/tests/BaseTaskTestKinds.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

class InvitationDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        Calendar = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                            "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', "
                            "0, 0)")
                 .arg(Calendar));
        EventList = std::make_unique<TTestTaskList>(*DB, itTask);
        EventList->DefaultCalendar = Calendar;
        Event = EventList->AddNew(itTask);
        Event->SetTitle(QStringLiteral("Meeting"));
    }
    void TearDown() override {
        SetMailAccountCheck({});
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
    qint32 Calendar = 0;
    std::unique_ptr<TTestTaskList> EventList;
    TBaseTask* Event = nullptr;
};

TEST_F(InvitationDBTest, OnlyAStoredItemHasAnybodyToWriteTo) {
    Add(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), tpsAccepted, true);
    EXPECT_FALSE(HasInvitedParticipants(Event, true));
    EXPECT_FALSE(HasInvitedParticipants(nullptr, true));
    Event->Store(false);
    EXPECT_TRUE(HasInvitedParticipants(Event, false));
}

TEST_F(InvitationDBTest, WaitingWithoutAnInvitationCountsOnlyForInviting) {
    Add(QStringLiteral("Bob"), QStringLiteral("bob@example.org"), tpsNeedsAction, false);
    Add(QStringLiteral("Cy"), QStringLiteral("cy@example.org"), tpsDeclined, true);
    Event->Store(false);
    EXPECT_FALSE(HasInvitedParticipants(Event, false));
    EXPECT_TRUE(HasInvitedParticipants(Event, true));
    // No mail part registered: nothing can be mailed.
    EXPECT_FALSE(HasParticipantsToInvite(Event));
    SetMailAccountCheck([](TDB&, bool forSending) { return forSending; });
    EXPECT_TRUE(HasParticipantsToInvite(Event));
}

TEST_F(InvitationDBTest, RecipientsAreAValidAddressListOfTheInvited) {
    Add(QStringLiteral("Smith, Ann"), QStringLiteral("ann@example.org"), tpsAccepted, true);
    Add(QString(), QStringLiteral("bob@example.org"), tpsTentative, false);
    Add(QStringLiteral("Cy \"the\"; boss"), QStringLiteral("cy@example.org"), tpsNeedsAction, true);
    Add(QStringLiteral("No Address"), QString(), tpsAccepted, true);
    Add(QStringLiteral("Broken"), QStringLiteral("broken@"), tpsAccepted, true);
    Add(QStringLiteral("Dee"), QStringLiteral("dee@example.org"), tpsDeclined, true);
    EXPECT_EQ(GetParticipantAddresses(Event, true),
              QStringLiteral("Smith Ann <ann@example.org>,bob@example.org,\"Cy \\\"the\\\"; boss\" <cy@example.org>"));
}

TEST_F(InvitationDBTest, ListingAllMarksThemInvited) {
    TParticipant* waiting = Add(QStringLiteral("Bob"), QStringLiteral("bob@example.org"), tpsNeedsAction, false);
    TParticipant* none = Add(QStringLiteral("Nobody"), QStringLiteral("nobody"), tpsNeedsAction, false);
    EXPECT_EQ(GetParticipantAddresses(Event, false), QStringLiteral("Bob <bob@example.org>"));
    EXPECT_TRUE(waiting->InviteSent());
    EXPECT_TRUE(waiting->InviteAsked());
    EXPECT_FALSE(none->InviteSent());
}

} // namespace
