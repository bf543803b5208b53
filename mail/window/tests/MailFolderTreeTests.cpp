// The folder tree of the mail window over the fixture's mailbox.
#include "mail/model/Message.h"
#include "mail/window/MailFrm.h"
#include "mail/window/tests/MailWindowFixture.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using vexatest::MailWindowTest;

TEST_F(MailWindowTest, mailboxHoldsEveryRoleAndDateGroupWithStoredCounts) {
    for (const auto* account : {&Work, &Home}) {
        for (int role : {int(mftInbox), int(mftOutbox), int(mftSentItems), int(mftDeletedItems), int(mftDrafts),
                         int(mftSpam), int(mftArchive)})
            EXPECT_NE(account->Roles.value(role), 0) << role;
        EXPECT_GE(account->ID, 100);
    }
    EXPECT_EQ(Pop.Account->GetInProtocol(), 0);
    EXPECT_GE(Messages.size(), 190u);
    // Every day offset of the cycle has messages in the Work Inbox.
    std::set<double> days;
    for (const auto& m : MessagesOf(Work.Inbox())) days.insert(m.Date.DatePart().Value());
    for (int offset : DayOffsets()) EXPECT_TRUE(days.count(DaysAgo(offset).DatePart().Value())) << offset;
    // The account's own counting agrees with what was stored.
    TMailAccountList list(*Program);
    list.LoadAll();
    list.LoadFolders();
    TMailAccount* work = list.FindAccount(Work.ID);
    ASSERT_NE(work, nullptr);
    work->UpdateUnreadCount(0);
    TMailFolder* inbox = work->FindFolder(Work.Inbox());
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->TotalCount(), int(MessagesOf(Work.Inbox()).size()));
    EXPECT_EQ(inbox->UnreadCount(), UnreadOf(Work.Inbox()));
    EXPECT_TRUE(inbox->GetFavorite());
    EXPECT_TRUE(work->FindFolder(WorkAlpha)->GetFavorite());
    EXPECT_EQ(work->FindFolder(WorkAlpha)->GetidParent(), WorkProjects);
}

TEST_F(MailWindowTest, windowOpensOffscreenOnTheMailbox) {
    TMailForm& form = OpenForm();
    EXPECT_TRUE(form.isVisible());
}

} // namespace
