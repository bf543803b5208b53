// The main window's item operations on a real database.
#include "core/items/Invitations.h"
#include "core/items/Participant.h"
#include "core/items/Task.h"
#include "ui/shell/tests/ShellDBFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace vexashelltest {
namespace {

// Cancels one event twice through the main form on a real database, with a recording function in
// place of the iCalendar mailer. With one participant who declined and one who still needs action,
// nothing may be sent. Once an accepted participant is added, the second cancellation must make a
// single mailer call addressed to that participant alone.
TEST_F(ShellDBTest, cancelTaskMailsTheCancellationOnlyToInvitedParticipants) {
    struct TSent {
        QString IDs, Recipients;
        bool Cancel = false;
        int Participants = 0;
    };
    std::vector<TSent> sent;
    SetICalendarMailer([&](TDB&, const QString& IDs, const QString& Recipients, bool Cancel,
                           TParticipantList& Participants, bool) {
        sent.push_back({IDs, Recipients, Cancel, int(Participants.Count())});
    });
    ASSERT_TRUE(Open());
    TTaskList events(*Form->FDB);
    TTask* event = events.AddNew();
    TParticipant* declined = event->Participants().AddNew();
    declined->SetEmail(QStringLiteral("declined@example.com"));
    declined->SetStatus(tpsDeclined);
    TParticipant* waiting = event->Participants().AddNew();
    waiting->SetEmail(QStringLiteral("waiting@example.com"));
    waiting->SetStatus(tpsNeedsAction); // never sent an invitation

    Form->CancelTask(*event);
    EXPECT_TRUE(sent.empty());

    TParticipant* accepted = event->Participants().AddNew();
    accepted->SetEmail(QStringLiteral("accepted@example.com"));
    accepted->SetStatus(tpsAccepted);
    Form->CancelTask(*event);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].IDs, QString::number(event->idItem()));
    EXPECT_EQ(sent[0].Recipients, QStringLiteral("accepted@example.com"));
    EXPECT_TRUE(sent[0].Cancel);
    // The mailer still gets the whole participant list of three; the choice of whom to write to
    // shows only in Recipients.
    EXPECT_EQ(sent[0].Participants, 3);
    // The mailer refers to the local vector, so it is taken away before that goes.
    SetICalendarMailer(nullptr);
}

} // namespace
} // namespace vexashelltest
