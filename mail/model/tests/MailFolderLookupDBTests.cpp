// Role folders found and made, the restoring of a lost role folder, the
// default account, the identities a reply is written from, unread counts
// and the small queries straight from the mail tables.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailQueries.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"

namespace {

using vexatest::MailModelDBTest;

// Tests build accounts and folders through a TMailAccountList on the fixture's DB and check the
// objects in memory. Where storing matters they also read the rows back with SQL or load a second
// list. The two helpers write rows by plain SQL, so a list already in memory does not learn of
// them until a count or a query reads the tables.
class MailLookupDBTest : public MailModelDBTest {
protected:
    // Goes past TMessage, so no header is parsed and no sender becomes known; the Outbox check in
    // countsAndQueries relies on that. MessageID is pasted between quotes as it stands, so it must
    // hold no apostrophe. It is filled in last, so a percent sign in it cannot be taken for a
    // placeholder.
    qint64 AddMessage(qint64 Folder, bool Unread, qint64 Account = 0, const QString& MessageID = QString()) {
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject, "
                            "Headers, Body, BodyText, Unread, MsgSize, idMessageStr) values (%1, 0, %2, %3, "
                            "current_timestamp, 'm', 'H', 'b', '', %4, 10, '%5')")
                 .arg(id)
                 .arg(Folder)
                 .arg(Account)
                 .arg(Unread ? 1 : 0)
                 .arg(MessageID));
        return id;
    }
    // Treats ParamView as a table of one row: the first call inserts it, later calls update it
    // without a where clause.
    void SetDefaultAccount(qint64 ID) {
        if (Count(QStringLiteral("select count(*) from ParamView")) == 0)
            Exec(QStringLiteral("insert into ParamView (MailDefAccount) values (%1)").arg(ID));
        else
            Exec(QStringLiteral("update ParamView set MailDefAccount=%1").arg(ID));
    }
};

// The rows run in order on one account and build on each other: the first makes the Inbox, and the
// second, which may not add, has to find that same folder.
TEST_F(MailLookupDBTest, serverFoldersAreMatchedToRoles) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    struct Case {
        const char* Name;
        qint64 Parent;
        bool AllowAdd;
        const char* Attributes;
        bool Search;
        int RoleAfter; // the role of the folder found or made; -9 none found
        const char* Shown;
        const char* Subject;
    };
    // A match by role also takes over the server's spelling: after "POSTEINGANG" the Inbox has
    // that as its Subject, while GetName still shows "Inbox". With Search false, "Sent Mail" finds
    // nothing although the Sent Items folder now has that Subject. "projects" does find Projects
    // without Search, whatever the letter case, and leaves its name alone.
    const Case cases[] = {
        {"Posteingang", 0, true, "", true, mftInbox, "Inbox", "Posteingang"},
        {"POSTEINGANG", 0, false, "", true, mftInbox, "Inbox", "POSTEINGANG"},
        {"Unerwünscht", 0, true, "\\HasNoChildren \\Junk", true, mftSpam, "Spam", "Unerwünscht"},
        {"Sent Items", 0, true, "", true, mftSentItems, "Sent Items", "Sent Items"},
        {"Sent Mail", 0, false, "", true, mftSentItems, "Sent Items", "Sent Mail"},
        {"Sent Mail", 0, false, "", false, -9, "", ""},
        {"Projects", 0, false, "", true, -9, "", ""},
        {"Projects", 0, true, "\\Noinferiors", true, mftNone, "Projects", "Projects"},
        {"projects", 0, false, "", false, mftNone, "Projects", "Projects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMailFolder* folder = account->FindFolder(QString::fromUtf8(c.Name), c.Parent, c.AllowAdd,
                                                  QString::fromUtf8(c.Attributes), c.Search, nullptr);
        // -9 marks a row where no folder may come back, so the loop has to go on before the
        // pointer is used below.
        if (c.RoleAfter == -9) {
            EXPECT_EQ(folder, nullptr);
            continue;
        }
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->GetFolderType(), c.RoleAfter);
        EXPECT_EQ(folder->GetName().toStdString(), c.Shown);
        EXPECT_EQ(folder->Subject().toStdString(), c.Subject);
    }
    const TMailFolder* inbox = account->FindFolder(account->GetSpecialFolders(mftInbox));
    EXPECT_TRUE(inbox->GetInToday());
    const TMailFolder* spam = account->FindFolder(account->GetSpecialFolders(mftSpam));
    // A Spam folder made by this lookup starts with sync type 1; one made by CreateSpamFolder is
    // stored with 2, as specialFoldersMadeOnDemandAndSharedFolders checks.
    EXPECT_EQ(spam->GetSyncType(), 1);
    EXPECT_FALSE(spam->GetAutoArchive());
    // The flag comes from the \Noinferiors attribute given when the folder was made. Adding is off
    // here, so this lookup cannot change the count checked next.
    EXPECT_TRUE(account->FindFolder(QStringLiteral("Projects"), 0, false, QString(), true, nullptr)->GetNoInferiors());
    // Nine rows, four folders: Inbox, Spam, Sent Items and Projects. A higher number would mean
    // that a lookup made a second folder instead of finding the first.
    EXPECT_EQ(account->Folders().Count(), 4);

    // A second server folder matching an already paired local one gets its own folder.
    TSyncInfoList pairs(*DB, stIMAP);
    const qint64 sent = account->GetSpecialFolders(mftSentItems);
    // Records the Sent Items folder as already paired. Handing this list to FindFolder keeps it
    // from returning that folder again, as the "Sent Mail" lookup did with nullptr in its place.
    pairs.Add(1, sent, QStringLiteral("Sent"), QString());
    TMailFolder* second = account->FindFolder(QStringLiteral("Sent"), 0, true, QString(), true, &pairs);
    ASSERT_TRUE(second);
    EXPECT_NE(second->idItem(), sent);
    // The new folder has no role because a role belongs to the account's slot, and the slot stays
    // with the folder that came first.
    EXPECT_EQ(second->GetFolderType(), mftNone);
    EXPECT_EQ(account->GetSpecialFolders(mftSentItems), sent);

    // Paths: upper levels made on the way, an empty last level gives none.
    TMailFolder* deep = account->FindFolder(QStringLiteral("Work/2024/Q1"), u'/', true, QString(), nullptr);
    ASSERT_TRUE(deep);
    // The path names the levels above the folder and leaves out the folder itself, so Q1 does not
    // appear.
    EXPECT_EQ(deep->GetPath(), QStringLiteral("\\Work\\2024\\"));
    // Comparing pointers shows that the second lookup walks down the existing levels and makes no
    // second chain.
    EXPECT_EQ(account->FindFolder(QStringLiteral("Work/2024/Q1"), u'/', false, QString(), nullptr), deep);
    EXPECT_EQ(account->FindFolder(QStringLiteral("Work/"), u'/', true, QString(), nullptr), nullptr);
    EXPECT_EQ(account->FindFolder(QString(), u'/', true, QString(), nullptr), nullptr);
    // Without leave to add, a missing upper level ends the lookup with nullptr.
    EXPECT_EQ(account->FindFolder(QStringLiteral("Gone/Q1"), u'/', false, QString(), nullptr), nullptr);
}

TEST_F(MailLookupDBTest, outlookSystemFoldersAreSwitchedOff) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    // The host name has to be set before the lookups, because FindFolder chooses the sync type of
    // a new folder while making it.
    account->SetInServer(QStringLiteral("imap-mail.outlook.com"));
    TMailFolder* calendar = account->FindFolder(QStringLiteral("Calendar"), u'/', true, QString(), nullptr);
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(calendar->GetSystemFolder());
    // -1 means switched off.
    EXPECT_EQ(calendar->GetSyncType(), -1);
    TMailFolder* birthdays = account->FindFolder(QStringLiteral("Calendar/Birthdays"), u'/', true, QString(), nullptr);
    ASSERT_TRUE(birthdays);
    EXPECT_EQ(birthdays->idParent(), calendar->idItem());
    // Birthdays is switched off like the Calendar folder above it, but the system mark stays with
    // Calendar alone.
    EXPECT_FALSE(birthdays->GetSystemFolder());
    EXPECT_EQ(birthdays->GetSyncType(), -1);
    TMailFolder* outbox = account->FindFolder(QStringLiteral("Outbox"), u'/', true, QString(), nullptr);
    EXPECT_EQ(outbox->GetFolderType(), mftOutbox);
    EXPECT_EQ(outbox->GetSyncType(), 3) << "an Outlook.com Outbox stays local";
    // Another provider: an ordinary folder of that name.
    TMailAccount* other = NewAccount(accounts);
    other->SetInServer(QStringLiteral("imap.example.org"));
    TMailFolder* plain = other->FindFolder(QStringLiteral("Calendar"), u'/', true, QString(), nullptr);
    EXPECT_FALSE(plain->GetSystemFolder());
    EXPECT_EQ(plain->GetSyncType(), 4);
    // The same name gives sync type 1 here and 3 on the Outlook.com host, so the host makes the
    // difference and not the role.
    EXPECT_EQ(other->FindFolder(QStringLiteral("Outbox"), u'/', true, QString(), nullptr)->GetSyncType(), 1);
}

TEST_F(MailLookupDBTest, specialFoldersMadeOnDemandAndSharedFolders) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    // Has to come before CreateDefaultFolders, which then puts the folders into account 1 and
    // merely points this account's slots at them.
    account->SetUseGlobalFolders(true);
    account->CreateDefaultFolders();
    account->Store(false);
    TMailAccount* shared = accounts.FindAccount(1);
    ASSERT_TRUE(shared);
    for (int role : {int(mftInbox), int(mftOutbox), int(mftSentItems), int(mftDeletedItems), int(mftDrafts)}) {
        EXPECT_NE(shared->GetSpecialFolders(role), 0) << role;
        EXPECT_EQ(account->GetSpecialFolders(role), shared->GetSpecialFolders(role)) << role;
    }
    // The account owns no folder although its five slots are filled. Code that walks Folders()
    // alone would miss the shared ones.
    EXPECT_EQ(account->Folders().Count(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailFolderView where idAccount=1")), 5);

    // One call makes the folder in account 1, fills the Spam slot of both accounts and writes this
    // account's row. The test calls no Store before reading SpamFolder back.
    account->CreateSpamFolder();
    const qint64 spam = shared->GetSpecialFolders(mftSpam);
    ASSERT_NE(spam, 0);
    EXPECT_EQ(account->GetSpecialFolders(mftSpam), spam);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select SpamFolder from MailAccountView where idAccount=:P0"),
                                   account->GetidAccount()),
              spam);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select SyncType from MailFolderView where idFolder=:P0"), spam), 2);
    // A second list, loaded from the tables, has to recognise the stored Spam folder. The count
    // goes from five default folders to six and stays there.
    TMailAccountList other(*DB);
    other.LoadAll();
    TMailAccount* again = other.FindAccount(account->GetidAccount());
    again->CreateSpamFolder();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailFolderView where idAccount=1")), 6) << "made once";
    EXPECT_EQ(other.GetGlobalFolders()->GetSpecialFolders(mftSpam), spam);

    // Templates after Drafts, Archive local.
    TMailAccount* own = NewAccount(accounts);
    own->CreateDefaultFolders();
    // Stores the default folders first, so the two calls below work on an account whose folders
    // already have their places.
    own->StoreFolders(false);
    own->CreateTemplatesFolder();
    own->CreateArchiveFolder();
    const TMailFolder* drafts = own->FindFolder(own->GetSpecialFolders(mftDrafts));
    const TMailFolder* templates = own->FindFolder(own->GetSpecialFolders(mftTemplates));
    const TMailFolder* archive = own->FindFolder(own->GetSpecialFolders(mftArchive));
    ASSERT_TRUE(templates && archive);
    // Templates is put in directly behind Drafts and not at the end of the list.
    EXPECT_EQ(templates->Index(), drafts->Index() + 1);
    EXPECT_EQ(archive->GetSyncType(), 3);
    EXPECT_TRUE(archive->GetAutoArchive());
    EXPECT_EQ(archive->Subject(), QStringLiteral("Archive"));

    // Local folders: a Deleted Items folder only, stored.
    TMailAccountList local(*DB);
    // Stores its work itself: the counts below read the tables, and the test never calls Store on
    // this list.
    local.AddLocalFolders();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailAccountView where idAccount=3")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailFolderView where idAccount=3")), 1);
    EXPECT_NE(local.FindAccount(3)->GetSpecialFolders(mftDeletedItems), 0);
    EXPECT_EQ(local.FindAccount(3)->GetSpecialFolders(mftInbox), 0);

    // Sorted: roles in role order, then the others by name; indexes renumbered.
    own->FindFolder(QStringLiteral("b10"), 0, true, QString(), false, nullptr);
    own->FindFolder(QStringLiteral("B9"), 0, true, QString(), false, nullptr);
    own->SortFolders();
    QStringList names;
    for (qsizetype i = 0; i < own->Folders().Count(); ++i) {
        names << own->Folders().Get(i)->GetName();
        // The stored index has to agree with the position in the list after sorting, counting from
        // 0.
        EXPECT_EQ(own->Folders().Get(i)->Index(), qint32(i));
    }
    EXPECT_EQ(names, (QStringList{"Inbox", "Outbox", "Sent Items", "Deleted Items", "Drafts", "Templates", "Archive",
                                  "B9", "b10"}));
}

TEST_F(MailLookupDBTest, restoredRoleFolderTakesItsPlaceUnlessTheSlotChanged) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    TMailFolder* inbox = account->FindFolder(QStringLiteral("Inbox"), 0, true, QString(), true, nullptr);
    TMailFolder* drafts = account->FindFolder(QStringLiteral("Drafts"), 0, true, QString(), true, nullptr);
    TMailFolder* plain = account->FindFolder(QStringLiteral("Plain"), 0, true, QString(), true, nullptr);
    ASSERT_EQ(drafts->GetFolderType(), mftDrafts);
    // 9999 belongs to no folder, so the Sent Items slot points at something lost, which is the
    // state RestoreFolder mends.
    account->SetSpecialFolders(mftSentItems, 9999);
    account->StoreFolders(false);
    account->Store(false);

    // The caller opens the transaction and ends it. RestoreFolder writes inside it and reports by
    // its result whether to commit or to roll back.
    TWriteTransaction tr(*DB);
    TMailFolder* restored = nullptr;
    EXPECT_TRUE(account->RestoreFolder(9999, QStringLiteral("Sent"), 0, QString(), mftSentItems, restored));
    tr.Commit();
    ASSERT_TRUE(restored);
    // The list was Inbox, Drafts, Plain. Sent Items comes before Drafts in role order, so the
    // restored folder takes index 1 and moves Drafts to 2 and Plain to 3.
    EXPECT_EQ(inbox->Index(), 0);
    EXPECT_EQ(restored->Index(), 1);
    EXPECT_EQ(drafts->Index(), 2);
    EXPECT_EQ(plain->Index(), 3);
    EXPECT_EQ(account->GetSpecialFolders(mftSentItems), restored->idItem());
    // Both the slot and the moved index of Drafts are already in the tables: RestoreFolder wrote
    // them together with the new folder, and no Store follows the commit.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select SentFolder from MailAccountView where idAccount=:P0"),
                                   account->GetidAccount()),
              restored->idItem());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select FolderIndex from MailFolderView where idFolder=:P0"),
                                   drafts->idItem()),
              2);

    // The slot no longer holds the old id: false, memory kept, the caller rolls back.
    const qint64 before = account->GetSpecialFolders(mftSentItems);
    TWriteTransaction rolledBack(*DB);
    TMailFolder* lost = nullptr;
    EXPECT_FALSE(account->RestoreFolder(9999, QStringLiteral("Sent"), 0, QString(), mftSentItems, lost));
    EXPECT_TRUE(DB->InTransaction(1)) << "never commits";
    // The rollback undoes the tables only, so the memory check below matters: a slot changed by
    // the failed call would no longer agree with the database.
    rolledBack.Rollback();
    EXPECT_EQ(account->GetSpecialFolders(mftSentItems), before);
    TMailFolder* ordinary = nullptr;
    TWriteTransaction ordinaryRestore(*DB);
    // With mftNone there is no slot to compare, so an old id of 0 is accepted and the folder is
    // simply made.
    EXPECT_TRUE(account->RestoreFolder(0, QStringLiteral("Other"), 0, QString(), mftNone, ordinary));
    ordinaryRestore.Commit();
}

TEST_F(MailLookupDBTest, defaultAccountChoices) {
    struct Case {
        std::vector<qint64> IDs; // 2 stands for AddAllInboxes
        qint64 Want;
    };
    // Accounts 1 and 2 are passed over while another one exists: {2, 1, 3, 150} gives 3 and {1,
    // 150, 160} gives 150. With nothing else in the list, {2, 1} falls back to 1. An empty list
    // gives nullptr, which the check turns into 0.
    const Case cases[] = {{{2, 1, 3, 150}, 3}, {{2, 1}, 1}, {{1, 150, 160}, 150}, {{}, 0}};
    for (const Case& c : cases) {
        TMailAccountList list(*DB);
        for (qint64 id : c.IDs) {
            if (id == 2) list.AddAllInboxes();
            else list.AddNew()->SetidAccount(id);
        }
        TMailAccount* found = list.GetDefAccount();
        EXPECT_EQ(found ? found->GetidAccount() : 0, c.Want) << c.IDs.size();
    }

    EXPECT_EQ(GetDefAccountID(*DB), 0);
    EXPECT_FALSE(HasMailAccount(*DB, false));
    Exec(QStringLiteral("insert into MailAccountView (idAccount, AccountIndex, InProtocol) values (1, 0, 1)"));
    Exec(QStringLiteral("insert into MailAccountView (idAccount, AccountIndex, InProtocol) values (150, 1, 1)"));
    // Makes the parameter row exist without a default, so that GetDefAccountID has to choose an
    // account and has a row to write its choice to.
    SetDefaultAccount(0);
    EXPECT_EQ(GetDefAccountID(*DB), 150) << "the second when the first is the shared folders";
    EXPECT_EQ(Count(QStringLiteral("select MailDefAccount from ParamView")), 150) << "written back";
    EXPECT_TRUE(HasMailAccount(*DB, false));
    EXPECT_FALSE(HasMailAccount(*DB, true)) << "IMAP without an Outbox";
    // A slot that is not 0 is enough for the Outbox check. The test makes no folder 5.
    Exec(QStringLiteral("update MailAccountView set OutboxFolder=5 where idAccount=150"));
    EXPECT_TRUE(HasMailAccount(*DB, true));
    TMailAccountList list(*DB);
    EXPECT_EQ(list.GetDefAccount()->GetidAccount(), 150) << "loaded into the list";
    // ModuleEnabled is global, so it has to be set back below. Left off, it would also hide what
    // the closed connection gives, since both cases answer 0.
    ModuleEnabled[miMail] = false;
    EXPECT_EQ(GetDefAccountID(*DB), 0);
    EXPECT_FALSE(HasMailAccount(*DB, false));
    ModuleEnabled[miMail] = true;
    DB->Close();
    EXPECT_EQ(GetDefAccountID(*DB), 0);
    // False on a closed connection means that nothing could be asked, not that the folder holds
    // messages.
    EXPECT_FALSE(IsFolderEmpty(*DB, 5)) << "a closed connection";
}

TEST_F(MailLookupDBTest, identitiesOfAnAccount) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    TMailIdentity* ann = account->GetDefIdentity();
    ann->SetUserName(QStringLiteral("Ann Lee"));
    ann->SetEmail(QStringLiteral("ann@example.org"));
    ann->SetReply(QStringLiteral("reply@example.org"));
    TMailIdentity* bob = account->GetIdentities().AddNew();
    bob->SetUserName(QStringLiteral("Bob Builder"));
    bob->SetEmail(QStringLiteral("bob@example.org"));
    // Identities are stored by a call of their own. Both they and the account must be in the
    // tables before the second list is loaded.
    account->GetIdentities().Store(false);
    account->SetModified(true);
    account->Store(false);

    TMailAccountList loaded(*DB);
    loaded.LoadAll();
    TMailAccount* a = loaded.FindAccount(account->GetidAccount());
    ASSERT_TRUE(a);
    struct Case {
        const char* Text;
        qint64 Want;
    };
    const Case cases[] = {
        {"Ann Lee <ann@example.org>", ann->GetidIdentity()},
        {"ANN@example.org", ann->GetidIdentity()},
        {"ann lee <other@example.org>", ann->GetidIdentity()},
        {"Bob Builder <bob@example.org>", bob->GetidIdentity()},
        {"\"BOB BUILDER\" <unknown@example.org>", bob->GetidIdentity()},
        {"bob@EXAMPLE.org, ann@example.org", bob->GetidIdentity()},
        {"nobody@example.org", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(a->FindIdentityID(QString::fromUtf8(c.Text)), c.Want) << c.Text;
    // This search returns a position, so it reports a miss as -1 where FindIdentityID reports 0.
    EXPECT_EQ(a->GetIdentities().IndexOfIdentity(QStringLiteral("no address at all")), -1);
    // The two checks split the addresses between them: IsOfEmail accepts the default identity's
    // reply address but not Bob's, and IsOfIdentityEmail accepts Bob's but not the default one.
    EXPECT_TRUE(a->IsOfEmail(QStringLiteral("REPLY@example.org")));
    EXPECT_FALSE(a->IsOfEmail(QStringLiteral("bob@example.org")));
    EXPECT_TRUE(a->IsOfIdentityEmail(QStringLiteral("bob@example.org")));
    EXPECT_FALSE(a->IsOfIdentityEmail(QStringLiteral("ann@example.org"))) << "the default identity is left out";
    // Addresses come in the order of the identities, joined by a comma without a space; the reply
    // address is left out.
    EXPECT_EQ(loaded.GetPartEMails(), QStringLiteral("ann@example.org,bob@example.org"));
    QString name, address;
    // GetDefFromAddress is given only the database, so the default account has to be in ParamView
    // before the call.
    SetDefaultAccount(account->GetidAccount());
    ASSERT_TRUE(GetDefFromAddress(*DB, name, address));
    EXPECT_EQ(name, QStringLiteral("Ann Lee"));
    EXPECT_EQ(address, QStringLiteral("ann@example.org"));
    // An account without a server makes one in memory.
    TMailSMTPServer* server = a->GetOutServer();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->GetPort(), 25);
    EXPECT_EQ(a->GetidOutServer(), server->GetidServer());
    // The account receives the new server's id without being marked as changed, so merely asking
    // for the server gives no cause to store the account.
    EXPECT_FALSE(a->Modified());
    // A server is made only where none was named. An id that leads nowhere gives nullptr, and
    // callers have to expect that.
    a->SetidOutServer(4711);
    EXPECT_EQ(a->GetOutServer(), nullptr) << "an id of no stored server";
}

TEST_F(MailLookupDBTest, countsAndQueries) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    TMailFolder* inbox = account->FindFolder(QStringLiteral("Inbox"), 0, true, QString(), true, nullptr);
    TMailFolder* quiet = account->FindFolder(QStringLiteral("Quiet"), 0, true, QString(), true, nullptr);
    TMailFolder* sub = account->FindFolder(QStringLiteral("Off"), quiet->idItem(), true, QString(), true, nullptr);
    TMailFolder* drafts = account->FindFolder(QStringLiteral("Drafts"), 0, true, QString(), true, nullptr);
    // These settings have to be stored before the view loads, because the view reads its own
    // copies of the folders from the tables.
    quiet->SetShowUnread(false);
    sub->SetSyncType(-1);
    account->StoreFolders(false);
    account->Store(false);
    AddMessage(inbox->idItem(), true);
    AddMessage(inbox->idItem(), true);
    AddMessage(inbox->idItem(), false);
    AddMessage(quiet->idItem(), true);
    const qint64 draft = AddMessage(drafts->idItem(), false, account->GetidAccount(), QStringLiteral("<m1@x>"));

    TMailFolderView view(*DB);
    view.LoadAll();
    view.LoadFolders();
    TMailAccount* a = view.FAccounts.FindAccount(account->GetidAccount());
    // 0 refreshes the whole account; a folder id, as further down, refreshes that folder.
    a->UpdateUnreadCount(0);
    // Hides the fixture's Count() for the rest of this test, so an SQL count cannot be called by
    // that name here.
    struct Count {
        TMailFolder* Folder;
        int Total, Unread;
    };
    // Quiet holds one unread message but has show-unread off, so it counts 1 in total and 0
    // unread. The folders belong to the first list and are looked up by id in the view's account.
    for (const Count& c : {Count{inbox, 3, 2}, Count{quiet, 1, 0}, Count{sub, 0, 0}, Count{drafts, 1, 0}}) {
        const TMailFolder* f = a->FindFolder(c.Folder->idItem());
        EXPECT_EQ(f->TotalCount(), c.Total) << f->Subject().toStdString();
        EXPECT_EQ(f->UnreadCount(), c.Unread) << f->Subject().toStdString();
    }
    // The All Inboxes figures take the three messages of the Inbox and leave out those in Quiet
    // and Drafts.
    EXPECT_EQ(view.FAccounts.AllInboxesTotalCount(), 3);
    EXPECT_EQ(view.FAccounts.AllInboxesUnreadCount(), 2);
    AddMessage(inbox->idItem(), true);
    a->UpdateUnreadCount(inbox->idItem());
    EXPECT_EQ(a->FindFolder(inbox->idItem())->UnreadCount(), 3);
    a->UpdateUnreadCount(quiet->idItem());
    EXPECT_EQ(a->FindFolder(quiet->idItem())->UnreadCount(), 0);

    const qint64 idAccount = account->GetidAccount();
    EXPECT_EQ(GetMessageFolderID(*DB, draft), drafts->idItem());
    // An unknown message or folder gives -1. GetSpecialFolderID below gives 0 instead, for an
    // empty slot, an unknown account and the role number 8 alike, so the two kinds of answer need
    // different tests.
    EXPECT_EQ(GetMessageFolderID(*DB, 42), -1);
    EXPECT_EQ(GetFolderAccountID(*DB, drafts->idItem()), idAccount);
    EXPECT_EQ(GetFolderAccountID(*DB, 42), -1);
    EXPECT_EQ(GetSpecialFolderID(*DB, idAccount, mftDrafts), drafts->idItem());
    EXPECT_EQ(GetSpecialFolderID(*DB, idAccount, mftSpam), 0);
    EXPECT_EQ(GetSpecialFolderID(*DB, 4242, mftInbox), 0);
    EXPECT_EQ(GetSpecialFolderID(*DB, idAccount, 8), 0);
    EXPECT_FALSE(MailIsTemplateMessage(*DB, draft));
    EXPECT_FALSE(MailIsTemplateMessage(*DB, 42));
    EXPECT_TRUE(IsFolderEmpty(*DB, quiet->idItem()) == false) << "a message";
    const qint64 empty = a->FindFolder(QStringLiteral("Empty"), 0, true, QString(), true, nullptr)->idItem();
    const qint64 offChild = a->FindFolder(QStringLiteral("Child"), empty, true, QString(), true, nullptr)->idItem();
    a->FindFolder(offChild)->SetSyncType(-1);
    a->StoreFolders(false);
    EXPECT_TRUE(IsFolderEmpty(*DB, empty)) << "a switched-off sub-folder does not count";
    // Any sync type that is not switched off will do: with 0 the sub-folder counts, and its parent
    // is no longer empty although neither holds a message.
    Exec(QStringLiteral("update MailFolderView set SyncType=0 where idFolder=%1").arg(offChild));
    EXPECT_FALSE(IsFolderEmpty(*DB, empty));
    // Three different answers: the message's id when found, -1 when the id is unknown and 0 when
    // the text is blank.
    EXPECT_EQ(FindOwnMessage(*DB, QStringLiteral("<m1@x>"), idAccount), draft);
    EXPECT_EQ(FindOwnMessage(*DB, QStringLiteral("<m2@x>"), idAccount), -1);
    EXPECT_EQ(FindOwnMessage(*DB, QStringLiteral("  "), idAccount), 0);

    // A message of the shared Templates folder: the folder's account is asked.
    TMailAccount* shared = accounts.GetGlobalFolders();
    shared->CreateTemplatesFolder();
    // The row carries idAccount, for which this test never makes a Templates folder, so going by
    // the message's own account would not recognise it as a template.
    const qint64 sharedTemplate = AddMessage(shared->GetSpecialFolders(mftTemplates), false, idAccount);
    EXPECT_TRUE(MailIsTemplateMessage(*DB, sharedTemplate));
    EXPECT_TRUE(IsTemplateMessage(*DB, sharedTemplate)) << "behind the item model's seam";
    // An account without an Outbox counts as having an empty one, while an unknown account gives
    // false.
    EXPECT_TRUE(AccountOutboxEmpty(*DB, idAccount));
    EXPECT_FALSE(AccountOutboxEmpty(*DB, 4242));
    // Uses Drafts as the Outbox because it already holds a message, the one written by AddMessage.
    account->SetSpecialFolders(mftOutbox, drafts->idItem());
    account->Store(false);
    // Only messages sent from one of the account's identities count.
    EXPECT_TRUE(AccountOutboxEmpty(*DB, idAccount)) << "a message without a known sender";
    TMailIdentity* me = account->GetDefIdentity();
    me->SetEmail(QStringLiteral("me@example.org"));
    account->GetIdentities().Store(false);
    TMessageList outgoing(*DB);
    TMessage* mine = outgoing.AddNew();
    // The From address differs from the identity's in letter case only and still has to match.
    // This message goes through TMessage, which reads the header, so its sender is known.
    mine->SetSourceText("From: Me <ME@example.org>\r\nSubject: out\r\n\r\nbody\r\n");
    mine->SetidFolder(drafts->idItem());
    mine->SetidAccount(idAccount);
    mine->Store(false, true, true);
    EXPECT_FALSE(AccountOutboxEmpty(*DB, idAccount));

    EXPECT_EQ(GetFolderLastUID(*DB, 42), -1);
    SetFolderLastUID(*DB, inbox->idItem(), 1234567);
    EXPECT_EQ(GetFolderLastUID(*DB, inbox->idItem()), 1234567);
    // SetFolderLastUID must not leave a transaction open behind it.
    EXPECT_FALSE(DB->InTransaction(1));

    TMemList<TRetrievedMessageInfo> infos;
    ClearRetrievedInfos(infos);
    EXPECT_EQ(infos.Count(), 0);
    const TDateTime when = TDateTime::Encode(2024, 3, 1, 10, 30);
    AddRetrievedInfo(*DB, idAccount, QStringLiteral("UID-1"), when);
    AddRetrievedInfo(*DB, idAccount, QStringLiteral("UID-2"), when);
    // Belongs to another account, so loading for idAccount must leave it out and give two entries.
    AddRetrievedInfo(*DB, 4242, QStringLiteral("UID-3"), when);
    LoadRetrievedInfos(*DB, idAccount, infos);
    ASSERT_EQ(infos.Count(), 2);
    // The loading order is not relied on, so the ids are sorted before the comparison. The date
    // check can use either entry, since both were added with the same time.
    QStringList ids{infos[0]->ID, infos[1]->ID};
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"UID-1", "UID-2"}));
    EXPECT_NEAR(infos[0]->Date.Value(), when.Value(), 1e-6);
    ClearRetrievedInfos(infos);
    EXPECT_EQ(infos.Count(), 0);
}

} // namespace

namespace {

// A new folder whose drawn identifier (24 random bits) another account's
// folder has gets one of its own: the other folder keeps its account, name
// and messages instead of being taken over by an update.
TEST_F(MailLookupDBTest, aNewFolderWhoseDrawnIdentifierIsTakenDrawsAnother) {
    TMailAccountList accounts(*DB);
    TMailAccount* a = NewAccount(accounts, 0, QStringLiteral("A"));
    TMailAccount* b = NewAccount(accounts, 0, QStringLiteral("B"));
    SeedRandomForTesting(31337);
    TMailFolder* theirs = a->Folders().AddNew();
    theirs->SetName(QStringLiteral("Receipts"));
    theirs->Store(false);
    const qint64 message = AddMessage(theirs->idItem(), true, a->GetidAccount());
    // Seeding again directly before AddNew leaves nothing in between that could draw a number and
    // spoil the repeat. AddNew draws the identifier at once, so the two folders share it before
    // the second is stored.
    SeedRandomForTesting(31337);
    TMailFolder* mine = b->Folders().AddNew();
    ASSERT_EQ(mine->idItem(), theirs->idItem()) << "the same seed draws the same identifier";
    mine->SetName(QStringLiteral("Projects"));
    // Store finds the identifier taken and gives the folder a new one. An idItem() read before the
    // first Store may therefore be out of date afterwards.
    ASSERT_NO_THROW(mine->Store(false));
    EXPECT_NE(mine->idItem(), theirs->idItem());
    EXPECT_EQ(Count(QStringLiteral("select idAccount from MailFolderView where idFolder=%1").arg(theirs->idItem())),
              a->GetidAccount());
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from MailFolderView where idFolder=:P0"), theirs->idItem()),
              QStringLiteral("Receipts"));
    EXPECT_EQ(Count(QStringLiteral("select idAccount from MailFolderView where idFolder=%1").arg(mine->idItem())),
              b->GetidAccount());
    // Messages refer to their folder by id, so this one would have ended up in the other account
    // had the second folder kept the shared number.
    EXPECT_EQ(Count(QStringLiteral("select idFolder from MessageView where idMessage=%1").arg(message)), theirs->idItem());
}

} // namespace
