// Folder roles, the Gmail containers, the upward walks and the spreading
// setters on folder lists built in memory (no database is asked), and the
// provider table of the OAuth test.
#include "core/db/DB.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailOAuthService.h"
#include "mail/model/tests/MailModelTestTexts.h"

#include <gtest/gtest.h>

namespace {

// Folders are put in by Add with chosen ids and parents, so broken trees can be built as easily as
// sound ones. No name is matched to a role on the way in: a folder called INBOX has the Inbox role
// only once a test sets the slot.
class MailFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Names shown for roles, such as "Inbox" and "Sent Items", come from these texts. TearDown
        // removes them again because they are global.
        SetLangTexts(vexatest::MailModelTestTexts());
        Account = Accounts.AddNew();
    }
    void TearDown() override { ClearLangTexts(); }

    // Takes the row in as if it had been loaded. Fields not set here keep their defaults, which
    // later tests build on: sync type 4 and show-unread on.
    TMailFolder* Add(qint64 ID, qint64 Parent, const QString& Name, qint32 Index = 0) {
        TMailFolderRow row;
        row.idFolder = ID;
        row.idParent = Parent;
        row.Name = Name;
        row.FolderIndex = Index;
        return Account->Folders().AddLoaded(row);
    }

    TDB DB; // never connected
    // Has to stand after DB, since it is built with a reference to it and members are built in the
    // order they are declared.
    TMailAccountList Accounts{DB};
    TMailAccount* Account = nullptr;
};

TEST_F(MailFolderTest, rolesAndGmailContainers) {
    TMailFolder* inbox = Add(1, 0, QStringLiteral("Posteingang"));
    TMailFolder* twice = Add(2, 0, QStringLiteral("Both"));
    TMailFolder* gmail = Add(3, 0, QStringLiteral("[Gmail]"));
    TMailFolder* gmailInbox = Add(4, 3, QStringLiteral("INBOX"));
    TMailFolder* sentMail = Add(5, 3, QStringLiteral("Sent Mail"));
    TMailFolder* underInbox = Add(6, 4, QStringLiteral("Label"));
    TMailFolder* google = Add(7, 0, QStringLiteral("[Google Mail]"));
    TMailFolder* lower = Add(8, 0, QStringLiteral("[gmail]"));
    TMailFolder* topInbox = Add(9, 0, QStringLiteral("INBOX"));
    TMailFolder* deep = Add(10, 6, QStringLiteral("Deep"));
    TMailFolder* underSent = Add(11, 2, QStringLiteral("Below"));
    // Roles are read from the slots when asked, so it does not matter that the folders were added
    // first.
    Account->SetSpecialFolders(mftInbox, 1);
    Account->SetSpecialFolders(mftSpam, 2);
    Account->SetSpecialFolders(mftDrafts, 2);
    Account->SetSpecialFolders(mftSentItems, 5);
    struct Case {
        TMailFolder* Folder;
        int Type, High, Level;
        bool Gmail;
        const char* Name;
        const char* Path;
        TMailFolder* Parent;
    };
    // INBOX counts as a container below [Gmail] but not at the top, and "[gmail]" in small letters
    // is no container. Label's row names that INBOX as parent, yet GetParentFolder gives the
    // account's real Inbox and the level is 0. Deep counts the stored chain 6, 4, 3 and gets level
    // 3. Below has no role and takes Drafts from the folder above it, whose role name also stands
    // in the path.
    const Case cases[] = {
        {inbox, mftInbox, mftInbox, 0, false, "Inbox", "\\", nullptr},
        {twice, mftDrafts, mftDrafts, 0, false, "Drafts", "\\", nullptr}, // the lower ordinal of two slots
        {gmail, mftGmailContainer, mftGmailContainer, 0, true, "[Gmail]", "\\", nullptr},
        {gmailInbox, mftGmailContainer, mftGmailContainer, 0, true, "INBOX", "\\[Gmail]\\", nullptr},
        {sentMail, mftSentItems, mftSentItems, 0, false, "Sent Items", "\\[Gmail]\\", nullptr},
        {underInbox, mftNone, mftGmailContainer, 0, false, "Label", "\\[Gmail]\\INBOX\\", inbox},
        {google, mftGmailContainer, mftGmailContainer, 0, true, "[Google Mail]", "\\", nullptr},
        {lower, mftNone, mftNone, 0, false, "[gmail]", "\\", nullptr},
        {topInbox, mftNone, mftNone, 0, false, "INBOX", "\\", nullptr},
        {deep, mftNone, mftGmailContainer, 3, false, "Deep", "\\[Gmail]\\INBOX\\Label\\", underInbox},
        {underSent, mftNone, mftDrafts, 1, false, "Below", "\\Drafts\\", twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Folder->GetFolderType(), c.Type);
        EXPECT_EQ(c.Folder->GetHighFolderType(), c.High);
        EXPECT_EQ(c.Folder->GetLevel(), c.Level);
        EXPECT_EQ(c.Folder->IsGmailFolder(), c.Gmail);
        EXPECT_EQ(c.Folder->GetName().toStdString(), c.Name);
        EXPECT_EQ(c.Folder->GetPath().toStdString(), c.Path);
        EXPECT_EQ(c.Folder->GetParentFolder(), c.Parent);
    }
    EXPECT_TRUE(twice->HasSysSubFolder() == false);
    EXPECT_TRUE(gmail->HasSysSubFolder()) << "Sent Mail below it has a role";
    EXPECT_TRUE(gmail->HasSubFolder(QStringLiteral("INBOX"), 0));
    // The second argument leaves one folder out of the search. Folder 4 is the INBOX itself, so no
    // other child of that name remains.
    EXPECT_FALSE(gmail->HasSubFolder(QStringLiteral("INBOX"), 4));
    EXPECT_FALSE(gmail->HasSubFolder(QStringLiteral("Label"), 0)) << "direct children only";
    EXPECT_FALSE(gmail->HasFavSubFolder());
    // Deep lies three levels down, so the favourite search goes through the whole subtree, unlike
    // HasSubFolder.
    deep->SetFavorite(true);
    EXPECT_TRUE(gmail->HasFavSubFolder());
    EXPECT_EQ(Account->FavoritesCount(), 1);
}

TEST_F(MailFolderTest, missingParentsAndCyclesEndTheWalks) {
    // A and B name each other as parent, Self names itself, and Orphan names a folder that is not
    // in the list. A walk that simply followed the parents would never end on the first three.
    TMailFolder* a = Add(1, 2, QStringLiteral("A"));
    TMailFolder* b = Add(2, 1, QStringLiteral("B"));
    TMailFolder* self = Add(3, 3, QStringLiteral("Self"));
    TMailFolder* orphan = Add(4, 99, QStringLiteral("Orphan"));
    TMailFolder* belowOrphan = Add(5, 4, QStringLiteral("Child"));
    // A slot that points at a missing folder must not give any folder a role.
    Account->SetSpecialFolders(mftArchive, 77);
    for (TMailFolder* f : {a, b, self}) {
        SCOPED_TRACE(f->Subject().toStdString());
        EXPECT_LE(f->GetLevel(), Account->Folders().Count());
        EXPECT_EQ(f->GetHighFolderType(), mftNone);
        EXPECT_FALSE(f->HasParent(12345));
        // No result is checked here; the calls only have to return. Switching off walks down
        // through the children and switching on walks up through the parents, so both directions
        // meet the cycle.
        f->SetShowUnread(false);
        f->SetSyncType(-1);
        f->SetSyncType(2);
    }
    EXPECT_TRUE(a->HasParent(2));
    EXPECT_TRUE(a->HasParent(1)) << "the cycle comes round to itself";
    // The walk from A takes in B and stops before it reaches A again.
    EXPECT_EQ(a->GetPath(), QStringLiteral("\\B\\"));
    EXPECT_EQ(self->GetPath(), QString()) << "a folder that names itself has no parent in the list";
    EXPECT_EQ(orphan->GetPath(), QString()) << "a missing parent: no path";
    EXPECT_EQ(orphan->GetLevel(), 0);
    EXPECT_EQ(orphan->GetParentFolder(), nullptr);
    // There is no leading backslash because the chain breaks off at the missing parent and never
    // reaches the top.
    EXPECT_EQ(belowOrphan->GetPath(), QStringLiteral("Orphan\\"));
    EXPECT_EQ(belowOrphan->GetLevel(), 1);
}

TEST_F(MailFolderTest, settersSpreadAndStampOnlyOnChange) {
    TMailFolder* top = Add(1, 0, QStringLiteral("Top"));
    TMailFolder* mid = Add(2, 1, QStringLiteral("Mid"));
    TMailFolder* leaf = Add(3, 2, QStringLiteral("Leaf"));
    TMailFolder* other = Add(4, 0, QStringLiteral("Other"));

    // Switching off reaches every descendant; switching on a leaf switches
    // on its switched-off ancestors (to 0).
    top->SetSyncType(-3);
    // The folder itself keeps the exact value given, while its descendants get -1.
    EXPECT_EQ(top->GetSyncType(), -3);
    EXPECT_EQ(mid->GetSyncType(), -1);
    EXPECT_EQ(leaf->GetSyncType(), -1);
    EXPECT_EQ(other->GetSyncType(), 4);
    // The parents were off at -1 and -3, and both become 0. They do not take over the leaf's value
    // of 1.
    leaf->SetSyncType(1);
    EXPECT_EQ(leaf->GetSyncType(), 1);
    EXPECT_EQ(mid->GetSyncType(), 0);
    EXPECT_EQ(top->GetSyncType(), 0);

    // Show-unread off on a folder already off still reaches its subtree.
    for (TMailFolder* f : {top, mid, leaf}) f->SetModified(false);
    // Loads Top with show-unread already off and does not spread it, so Mid and Leaf are still on.
    // The stamps were cleared first, as the sync type changes above had set them.
    top->LoadFromRow({1, 0, TDateTime(), QStringLiteral("Top"), 0, 1, 0, 2, 0, 0, -1, MailColorNone});
    EXPECT_FALSE(top->GetShowUnread());
    top->SetShowUnread(false);
    EXPECT_FALSE(top->Modified()) << "unchanged: no stamp";
    EXPECT_FALSE(mid->GetShowUnread());
    EXPECT_FALSE(leaf->GetShowUnread());
    EXPECT_TRUE(leaf->Modified());
    EXPECT_TRUE(other->GetShowUnread());

    // A role folder shown by its role name keeps its stored name.
    Account->SetSpecialFolders(mftSentItems, 4);
    EXPECT_EQ(other->GetName(), QStringLiteral("Sent Items"));
    // The text equals the role name being shown, so it is not taken as a new name and the Subject
    // stays "Other". A different text is stored, though GetName goes on showing the role name.
    other->SetName(QStringLiteral("Sent Items"));
    EXPECT_EQ(other->Subject(), QStringLiteral("Other"));
    other->SetName(QStringLiteral("Gesendet"));
    EXPECT_EQ(other->Subject(), QStringLiteral("Gesendet"));
    EXPECT_EQ(other->GetName(), QStringLiteral("Sent Items"));

    // The Spam folder's days are its account's.
    Account->SetSpecialFolders(mftSpam, 2);
    Account->SetSpamDeleteDays(9);
    EXPECT_EQ(mid->GetDeleteDays(), 9);
    mid->SetDeleteDays(21);
    EXPECT_EQ(Account->GetSpamDeleteDays(), 21);
    leaf->SetDeleteDays(5);
    EXPECT_EQ(Account->GetSpamDeleteDays(), 21);
    EXPECT_EQ(leaf->GetDeleteDays(), 5);

    // Moving a folder below its own descendant is refused.
    top->SetidParent(3);
    EXPECT_EQ(top->idParent(), 0);
}

TEST_F(MailFolderTest, folderOrder) {
    TMailFolder* inbox = Add(1, 0, QStringLiteral("x"));
    TMailFolder* trash = Add(2, 0, QStringLiteral("y"));
    TMailFolder* gmail = Add(3, 0, QStringLiteral("[Gmail]"));
    TMailFolder* f2 = Add(4, 0, QStringLiteral("folder 2"));
    TMailFolder* f10 = Add(5, 0, QStringLiteral("Folder 10"));
    TMailFolder* child = Add(6, 1, QStringLiteral("a child"));
    Account->SetSpecialFolders(mftInbox, 1);
    Account->SetSpecialFolders(mftDeletedItems, 2);
    struct Case {
        TMailFolder* A;
        TMailFolder* B;
        int Sign;
    };
    // The Gmail container comes before the Inbox, and role folders come before ordinary ones.
    // "folder 2" comes before "Folder 10" because digits count as a number and case is ignored. "a
    // child" follows "folder 2" although a sorts before f, so lying below another folder weighs
    // more than the name.
    const Case cases[] = {
        {inbox, trash, -1}, {trash, inbox, 1}, {gmail, inbox, -1}, {f2, f10, -1}, {f10, f2, 1},
        {f2, trash, 1},     {trash, f2, -1},   {child, f2, 1},     {f2, child, -1}, {f2, f2, 0},
    };
    for (const Case& c : cases) {
        const int got = CompareMailFolders(c.A, c.B);
        // Reduces the result to -1, 0 or 1, since its sign is what gives the order and its size is
        // not tested.
        EXPECT_EQ((got > 0) - (got < 0), c.Sign) << c.A->Subject().toStdString() << " / " << c.B->Subject().toStdString();
    }
}

TEST(MailOAuthServiceTest, providerFragmentsInTheirOrder) {
    struct Case {
        const char* Host;
        TMailOAuthService Service;
        const char* SMTPName;
    };
    // Matching depends on case and needs more than the bare domain, so "IMAP.GMAIL.COM" and
    // "gmail.com" stay unknown. "mx.gmail.com.yahoo.net" contains two fragments and gives Yahoo,
    // so Yahoo has to be tested before Google. A provider name replaces the host for the two smtp
    // hosts; the other hosts come back unchanged.
    const Case cases[] = {
        {"imap.gmail.com", mosGoogle, "imap.gmail.com"},
        {"smtp.gmail.com", mosGoogle, "Google Mail"},
        {"outlook.office365.com", mosOffice365, "outlook.office365.com"},
        {"imap-mail.outlook.com", mosOutlook, "imap-mail.outlook.com"},
        {"imap.yandex.ru", mosYandex, "imap.yandex.ru"},
        {"imap.mail.yahoo.com", mosYahoo, "imap.mail.yahoo.com"},
        {"smtp.mail.yahoo.com", mosYahoo, "Yahoo Mail"},
        // Two fragments: the one tested first wins.
        {"mx.gmail.com.yahoo.net", mosYahoo, "mx.gmail.com.yahoo.net"},
        {"a.yandex.outlook.com", mosYandex, "a.yandex.outlook.com"},
        {"a.outlook.com.office365.com", mosOutlook, "a.outlook.com.office365.com"},
        {"IMAP.GMAIL.COM", mosUnknown, "IMAP.GMAIL.COM"},
        {"gmail.com", mosUnknown, "gmail.com"},
        {"", mosUnknown, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MailOAuthServiceOfHost(QString::fromLatin1(c.Host)), c.Service) << c.Host;
        EXPECT_EQ(MailSMTPProviderName(QString::fromLatin1(c.Host)).toStdString(), c.SMTPName) << c.Host;
    }
}

TEST_F(MailFolderTest, pseudoAccountNames) {
    struct Case {
        qint64 ID;
        const char* Name;
    };
    // The name follows from the id while none is stored: 1 and 3 share one text, 2 has its own,
    // and an ordinary account such as 150 stays empty.
    for (const Case& c : {Case{1, "Local Folders"}, Case{2, "All Inboxes"}, Case{3, "Local Folders"}, Case{150, ""}}) {
        Account->SetidAccount(c.ID);
        EXPECT_EQ(Account->GetName().toStdString(), c.Name) << c.ID;
    }
    Account->SetidAccount(2);
    // Clears the mark after the id changes above, so that the check below sees the effect of
    // SetName alone.
    Account->SetModified(false);
    Account->SetName(QStringLiteral("All Inboxes"));
    EXPECT_FALSE(Account->Modified()) << "the default name stores nothing";
}

} // namespace
