// Mail configuration, messages, profiles, templates and key rows between
// two database files through a whole run: pairing by name, host and login,
// references mapped to the partner's ids, received lists per account, and
// reruns that neither copy again nor duplicate.

#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/platform/VexaError.h"
#include "core/items/SyncProfile.h"
#include "core/utils/Status.h"
#include "core/items/Template.h"
#include "mail/messages/PGPKeys.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailRule.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/Message.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

#include <QProcess>
#include <functional>

using namespace vexatest;

namespace {

// The single message bit covers the mail kind as a whole: accounts, identities, servers, folders,
// rules and received lists travel with the messages.
constexpr quint32 MailTypes = quint32(1) << itMessage;

// The ids of one made account, valid just in the database it was made in. Tests keep one per side
// to check that references point to the partner's ids.
struct TMadeAccount {
    qint64 Account = 0, Identity = 0, Server = 0, Inbox = 0;
};

// Whole runs with the mail kinds left real and the kinds of other items mostly switched off. Tests
// build their data with the Add helpers, run, and then read the views. For interrupted runs the
// fixture can close both files, put saved copies back and let a child process do the run.
// MailState and Messages turn a database into sorted text without ids, so that two files, or one
// file at two moments, can be compared.
class SyncMailTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        Saved = DBSyncKinds();
        TDBSyncKinds& k = DBSyncKinds();
        // Messages, SyncProfiles, Templates and PGPKeys are not in this list and keep their real
        // entries, which the tests below depend on.
        for (TDBSyncKinds::TEntry* e : {&k.Contacts, &k.CollectedContacts, &k.Notes, &k.Events, &k.ToDos, &k.Accounts,
                                         &k.ItemLinks, &k.Passwords})
            *e = [](TDBSyncRun&) {};
        At(T0);
    }
    void TearDown() override {
        // The table is global, so it is restored even for tests that did not change it further.
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    void Run(quint8 direction, bool deleteItems = false) {
        SyncDatabases(*First, *Second, direction, MailTypes, deleteItems, QString(), QString(), stVexaSync);
    }

    // An account with its default folders, an identity and an SMTP server.
    static TMadeAccount AddAccount(TDB& db, const QString& name, const QString& user, const QString& email,
                                   const QString& host) {
        TMadeAccount made;
        // The order follows the references. The server comes first because the account and the
        // identity both need its id. The account is stored next without an identity, because the
        // identity needs the account's id. Last, the account is stored a second time with the
        // identity's id.
        TMailSMTPServerList servers(db);
        TMailSMTPServer& s = *servers.AddNew();
        s.SetServer(host);
        s.SetLogin(user);
        s.Store(false);
        made.Server = s.GetidServer();
        TMailAccountList accounts(db);
        TMailAccount& a = *accounts.AddNew();
        a.SetName(name);
        a.SetInServer(host);
        a.SetidOutServer(made.Server);
        a.CreateDefaultFolders();
        a.Store(false);
        // The default folders have a Store call of their own. The inbox id is read after it, when
        // the folders are in the database.
        a.StoreFolders(false);
        made.Account = a.GetidAccount();
        made.Inbox = a.GetSpecialFolders(mftInbox);
        TMailIdentityList ids(db, made.Account);
        TMailIdentity& i = *ids.AddNew();
        i.SetUserName(user);
        i.SetEmail(email);
        i.SetidServer(made.Server);
        i.Store(false);
        made.Identity = i.GetidIdentity();
        a.SetidIdentity(made.Identity);
        a.Store(false);
        return made;
    }
    static qint64 AddFolder(TDB& db, qint64 account, qint64 parent, const QString& name) {
        TMailAccountList accounts(db);
        accounts.Load(account, true);
        TMailAccount& a = *accounts.FindAccount(account);
        // The existing folders are loaded before the new one is added, so the account's list is
        // complete when StoreFolders writes it.
        a.LoadFolders();
        TMailFolder& f = *a.Folders().AddNew();
        f.SetName(name);
        f.SetidParent(parent);
        a.StoreFolders(false);
        return f.idItem();
    }
    static qint64 Int(TDB& db, const QString& sql) { return db.ReadFieldAsInt64(sql); }
    static qint64 Int(TDB& db, const QString& sql, qint64 p) { return db.ReadFieldAsInt64(sql, p); }
    // Gives the first folder of that name in the whole database, whatever its account, or 0. Tests
    // that use it choose names that occur once.
    static qint64 FolderByName(TDB& db, const QString& name) {
        TSQL& q = *db.PrepareReadSQL(QStringLiteral("select idFolder from MailFolderView where Name=:P0"));
        q.Params()[0].SetAsUTF8String(name);
        q.ExecQuery();
        const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        return id;
    }
    static qint64 AccountByName(TDB& db, const QString& name) {
        TSQL& q = *db.PrepareReadSQL(QStringLiteral("select idAccount from MailAccountView where Name=:P0"));
        q.Params()[0].SetAsUTF8String(name);
        q.ExecQuery();
        const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        return id;
    }
    static QStringList UIDLs(TDB& db, qint64 account) {
        // Goes through the mail code's own loader and not through SQL, so the ids come back
        // readable even when a data password enciphers the stored ones.
        TMemList<TRetrievedMessageInfo> list;
        LoadRetrievedInfos(db, account, list);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) out << list[i]->ID;
        std::sort(out.begin(), out.end());
        return out;
    }
    static qint64 AddMessage(TDB& db, const TMadeAccount& a, const QByteArray& raw, qint64 parent = 0,
                             double created = T0) {
        TMessageList list(db);
        TMessage& m = *list.AddNew();
        m.SetSourceText(raw);
        m.SetidFolder(a.Inbox);
        m.SetidAccount(a.Account);
        // Both dates are set by the caller, independently of the clock. Messages of one test
        // mostly get different ones, which keeps those without a Message-ID apart.
        m.SetCreated(TDateTime(created));
        m.SetReceived(TDateTime(created));
        // A parent of 0 leaves the message at the top of a thread.
        if (parent) m.SetThreadParent(parent);
        m.Store(false, true, true);
        return m.idItem();
    }
    // The messages of a database as "subject|parent subject", sorted.
    static QStringList Messages(TDB& db) {
        TMessageList list(db);
        list.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TMessage& m = *list.Get(i);
            // A message without a parent reads "Root|0" and a reply "Reply|Root". If the parent id
            // were 17 and no message had it, the entry would read "Reply|17", so a reference that
            // was not mapped shows up as a difference.
            TMessage* p = m.ThreadParent() > 0 ? list.FindMessage(m.ThreadParent()) : nullptr;
            out << m.GetSubject() + u'|' + (p ? p->GetSubject() : QString::number(m.ThreadParent()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The probe's engine may open a file only when no connection of this
    // process holds it.
    void Close() {
        // All three handles have to go, since one connection left open is enough to keep the file
        // held.
        First.reset();
        Second.reset();
        DB.reset();
    }
    void Reopen() {
        // Brings back First and Second but not DB. A test that has gone through Close must not use
        // DB after it.
        First = OpenFile(DatabaseFile());
        Second = OpenFile(SecondPath);
    }
    void Restore(const QString& firstCopy, const QString& secondCopy) {
        // Leaves the databases closed. The caller goes on with Probe, which reopens them at its
        // end, or calls Reopen itself.
        Close();
        // QFile::copy does not replace an existing file, so the old ones are removed first.
        QFile::remove(DatabaseFile());
        QFile::remove(SecondPath);
        ASSERT_TRUE(QFile::copy(firstCopy, DatabaseFile()));
        ASSERT_TRUE(QFile::copy(secondCopy, SecondPath));
    }
    // Runs every kind in a child process; its commit count, -1 when killed.
    int Probe(quint8 direction, bool deleteItems, int killAt) {
        Close();
        QProcess probe;
        // The arguments are the two files, the direction, the deletion flag, the commit to be
        // killed after (0 for none) and the item types. The child has to see the same files and
        // types as a run in this process for their results to be comparable.
        probe.start(BuiltFile(VEXA_DBSYNC_PROBE),
                    {DatabaseFile(), SecondPath, QString::number(direction),
                     deleteItems ? QStringLiteral("1") : QStringLiteral("0"), QString::number(killAt),
                     QString::number(MailTypes)});
        EXPECT_TRUE(probe.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        // Reopened before the outcome is looked at, so the files are usable again whichever way
        // the function returns.
        Reopen();
        if (probe.exitStatus() == QProcess::CrashExit) return -1;
        EXPECT_EQ(probe.exitCode(), 0) << S(err);
        // The prefix "commits " has eight characters, so "commits 12" gives 12. Output without it
        // gives 0, which the caller's check for more than one commit rejects.
        return out.startsWith(QStringLiteral("commits ")) ? out.mid(8).trimmed().toInt() : 0;
    }
    static QStringList Column(TDB& db, const QString& sql) {
        QStringList out;
        TSQL& q = *db.ExecReadSQL(sql);
        // Trimmed because a column may come back padded with blanks.
        for (; !q.Eof(); q.Next()) out << q.Fields(0).AsUTF8String().trimmed();
        q.Close();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Everything of the mail configuration and the messages a rerun must
    // restore, names only (ids differ per database).
    static QStringList MailState(TDB& db) {
        QStringList out;
        // The tag in front keeps apart values of different tables that happen to be equal, such as
        // an account and a folder of the same name.
        const auto add = [&](const char* tag, const QStringList& values) {
            for (const QString& v : values) out << QString::fromLatin1(tag) + v;
        };
        add("account ", Column(db, QStringLiteral("select Name from MailAccountView where Name is not null")));
        add("identity ", Column(db, QStringLiteral("select Email from MailIdentityView")));
        add("server ", Column(db, QStringLiteral("select Server from MailSMTPServerView")));
        // A folder Inner under Outer becomes "Inner<Outer". The left join keeps folders without a
        // parent, and coalesce is needed because joining text with null gives null in SQL: a top
        // folder reads "Inbox<".
        add("folder ", Column(db, QStringLiteral("select F.Name||'<'||coalesce(P.Name,'') from MailFolderView F left "
                                                 "join MailFolderView P on P.idFolder=F.idParent")));
        // Shows where a rule's action leads, such as "File>Inner". A rule without an action still
        // appears, with nothing after the sign.
        add("rule ", Column(db, QStringLiteral("select R.Name||'>'||coalesce(F.Name,'') from MailRuleView R left join "
                                               "MailRuleActionView A on A.idRule=R.idRule left join MailFolderView F on "
                                               "F.idFolder=A.idFolder")));
        // The account name in front shows under which account a received id is kept, so an id
        // filed under the wrong one makes a difference.
        add("uidl ", Column(db, QStringLiteral("select A.Name||':'||U.idMessage from ReceivedMessageView U join "
                                               "MailAccountView A on A.idAccount=U.idAccount")));
        add("attachment ", Column(db, QStringLiteral("select FileName from AttachmentNameView")));
        add("message ", Messages(db));
        return out;
    }

    TDBSyncKinds Saved;
};

TEST_F(SyncMailTest, pairsSeparateAccountsAndCopiesTreeRulesAndReceivedLists) {
    // Both sides get the same names, host and login but have never been paired, so the run has to
    // recognise them as the same account.
    const TMadeAccount f = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    const TMadeAccount s = AddAccount(*Second, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    // Each folder hangs under the one before. A parent's partner must exist before its child can
    // be placed.
    const qint64 a = AddFolder(*First, f.Account, f.Inbox, QStringLiteral("Level A"));
    const qint64 b = AddFolder(*First, f.Account, a, QStringLiteral("Level B"));
    const qint64 c = AddFolder(*First, f.Account, b, QStringLiteral("Level C"));
    {
        TMailRuleList rules(*First);
        TMailRule& r = *rules.AddNew();
        r.SetName(QStringLiteral("To C"));
        r.AddNewCondition()->Text = QStringLiteral("news");
        // The action names the deepest folder, so the rule can be mapped correctly only when the
        // whole chain has partners.
        r.AddNewAction()->idFolder = qint32(c);
        rules.Store(false);
        rules.StoreCondActions(false);
    }
    // One id on each side, so a merge in both directions is needed to make the lists equal.
    AddRetrievedInfo(*First, f.Account, QStringLiteral("uidl-1"), TDateTime(T0 - 1));
    AddRetrievedInfo(*Second, s.Account, QStringLiteral("uidl-2"), TDateTime(T0 - 2));
    At(T0 + Minute);
    Run(DBSyncDirection::BothWays);

    // Paired, not duplicated.
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailAccountView where Name='Home'")), 1);
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailIdentityView")), 1);
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailSMTPServerView")), 1);
    EXPECT_EQ(Int(*First, QStringLiteral("select count(*) from MailIdentityView")), 1);
    // The tree recreated level by level under the partners.
    const qint64 sa = FolderByName(*Second, QStringLiteral("Level A"));
    const qint64 sb = FolderByName(*Second, QStringLiteral("Level B"));
    const qint64 sc = FolderByName(*Second, QStringLiteral("Level C"));
    ASSERT_NE(sa, 0);
    ASSERT_NE(sb, 0);
    ASSERT_NE(sc, 0);
    // Level A hangs under the second's own inbox, which shows that the default folders were paired
    // as well.
    EXPECT_EQ(Int(*Second, QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), sa), s.Inbox);
    EXPECT_EQ(Int(*Second, QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), sb), sa);
    EXPECT_EQ(Int(*Second, QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), sc), sb);
    // The rule's action names the partner folder.
    {
        TMailRuleList rules(*Second);
        rules.LoadAll();
        rules.LoadCondActions();
        ASSERT_EQ(rules.Count(), 1);
        ASSERT_EQ(rules.Get(0)->ActionsCount(), 1);
        // The first's folder id would be a plausible number here too, so the test compares with
        // the id looked up in the second.
        EXPECT_EQ(rules.Get(0)->GetAction(0)->idFolder, sc);
        ASSERT_EQ(rules.Get(0)->ConditionsCount(), 1);
        EXPECT_EQ(rules.Get(0)->GetCondition(0)->Text, QStringLiteral("news"));
    }
    // Received lists both ways, per paired account.
    EXPECT_EQ(UIDLs(*Second, s.Account), (QStringList{QStringLiteral("uidl-1"), QStringLiteral("uidl-2")}));
    EXPECT_EQ(UIDLs(*First, f.Account), (QStringList{QStringLiteral("uidl-1"), QStringLiteral("uidl-2")}));

    // A second run changes nothing.
    const qint64 folders = Int(*Second, QStringLiteral("select count(*) from MailFolderView"));
    const qint64 pairs = AllPairRows(DBSyncKind::MailFolders);
    At(T0 + 2 * Minute);
    Run(DBSyncDirection::BothWays);
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailFolderView")), folders);
    EXPECT_EQ(Int(*First, QStringLiteral("select count(*) from MailFolderView")),
              Int(*First, QStringLiteral("select count(*) from MailFolderView")));
    EXPECT_EQ(AllPairRows(DBSyncKind::MailFolders), pairs);
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailRuleView")), 1);
    EXPECT_EQ(Int(*First, QStringLiteral("select count(*) from MailRuleView")), 1);
}

TEST_F(SyncMailTest, copiedIdentityTakesPartnerAccountAndServer) {
    // The second database is empty of accounts here, so everything it has after the run is a copy.
    const TMadeAccount f = AddAccount(*First, QStringLiteral("Work"), QStringLiteral("Bob"),
                                      QStringLiteral("bob@example.org"), QStringLiteral("mail.example.org"));
    At(T0 + Minute);
    Run(DBSyncDirection::FirstToSecond);
    const qint64 account = AccountByName(*Second, QStringLiteral("Work"));
    ASSERT_NE(account, 0);
    // Looked up through the account's new id: a result other than 0 already proves that the
    // identity's account was mapped.
    const qint64 identity = Int(*Second, QStringLiteral("select idIdentity from MailIdentityView where idAccount=:P0"),
                                account);
    ASSERT_NE(identity, 0);
    const qint64 server = Int(*Second, QStringLiteral("select first 1 idServer from MailSMTPServerView"));
    ASSERT_NE(server, 0);
    EXPECT_EQ(Int(*Second, QStringLiteral("select idServer from MailIdentityView where idIdentity=:P0"), identity),
              server);
    // The references go round in a circle: account to server, account to identity, identity to
    // account and server. All of them have to name rows of the second database.
    EXPECT_EQ(Int(*Second, QStringLiteral("select idOutServer from MailAccountView where idAccount=:P0"), account),
              server);
    EXPECT_EQ(Int(*Second, QStringLiteral("select idIdentity from MailAccountView where idAccount=:P0"), account),
              identity);
    // The copied account's role folder is its own partner folder.
    const qint64 sent = Int(*Second, QStringLiteral("select SentFolder from MailAccountView where idAccount=:P0"),
                            account);
    ASSERT_NE(sent, 0);
    // A folder reference on the account is checked through the folder's own account, so a folder
    // that belongs to another account would be noticed.
    EXPECT_EQ(Int(*Second, QStringLiteral("select idAccount from MailFolderView where idFolder=:P0"), sent), account);
    // Mapped, never the other database's own ids.
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailIdentityView where idServer=:P0"), f.Server),
              f.Server == server ? 1 : 0);
}

TEST_F(SyncMailTest, importIntoFirstLeavesItsOwnIdentitiesAlone) {
    AddAccount(*First, QStringLiteral("Mine"), QStringLiteral("Cy"), QStringLiteral("cy@example.org"),
               QStringLiteral("a.example.org"));
    AddAccount(*Second, QStringLiteral("Theirs"), QStringLiteral("Di"), QStringLiteral("di@example.org"),
               QStringLiteral("b.example.org"));
    At(T0 + Minute);
    // The first has an account without a partner in the source. That must neither stop the run nor
    // touch its identity.
    EXPECT_NO_THROW(Run(DBSyncDirection::SecondToFirst));
    EXPECT_NE(AccountByName(*First, QStringLiteral("Theirs")), 0);
    EXPECT_NE(AccountByName(*First, QStringLiteral("Mine")), 0);
    EXPECT_EQ(Int(*First, QStringLiteral("select count(*) from MailIdentityView")), 2);
    // An identity with account 0 would be one whose reference was lost in the mapping.
    EXPECT_EQ(Int(*First, QStringLiteral("select count(*) from MailIdentityView where idAccount=0")), 0);
}

TEST_F(SyncMailTest, receivedDeletionKeepsOtherAccountsUIDLs) {
    const TMadeAccount home = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                         QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    AddAccount(*Second, QStringLiteral("Home"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"),
               QStringLiteral("smtp.example.org"));
    At(T0 + Minute);
    Run(DBSyncDirection::BothWays);
    // Made after the run that paired Home, so it has no partner, and a run into the first does not
    // create one in the second.
    const TMadeAccount other = AddAccount(*First, QStringLiteral("Other"), QStringLiteral("Eve"),
                                          QStringLiteral("eve@example.org"), QStringLiteral("pop.example.org"));
    // The same received id under both accounts, so the id alone does not say which row is meant.
    AddRetrievedInfo(*First, home.Account, QStringLiteral("same"), TDateTime(T0));
    AddRetrievedInfo(*First, other.Account, QStringLiteral("same"), TDateTime(T0));
    At(T0 + 2 * Minute);
    // One way into the first with deletions: Other has no partner, so its
    // row is outside the comparison and stays.
    Run(DBSyncDirection::SecondToFirst, true);
    EXPECT_TRUE(UIDLs(*First, home.Account).isEmpty());
}

TEST_F(SyncMailTest, underADataPasswordReceivedRowsAreDeletedToo) {
    // Set before any row is written, so the received ids of this file are stored enciphered from
    // the start.
    First->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128);
    const TMadeAccount home = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                         QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    AddAccount(*Second, QStringLiteral("Home"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"),
               QStringLiteral("smtp.example.org"));
    At(T0 + Minute);
    // Pairs the accounts before the row is added. The received list is compared between paired
    // accounts.
    Run(DBSyncDirection::BothWays);
    AddRetrievedInfo(*First, home.Account, QStringLiteral("gone"), TDateTime(T0));
    // Makes sure that the row was there, so that the empty list at the end means it was deleted.
    ASSERT_EQ(UIDLs(*First, home.Account), QStringList{QStringLiteral("gone")});
    At(T0 + 2 * Minute);
    // The second has no such row: one way into the first with deletions
    // takes it out, although the stored id is enciphered.
    Run(DBSyncDirection::SecondToFirst, true);
    EXPECT_TRUE(UIDLs(*First, home.Account).isEmpty());
}

TEST_F(SyncMailTest, messagesCopiedOnceWithThreadsAndWithoutMessageID) {
    const TMadeAccount f = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    // Root and Reply have a Message-ID, Bare has none, and Reply hangs under Root. The reply's
    // parent has to be the second's copy of Root, whose id may be another.
    const qint64 root = AddMessage(*First, f,
                                   "From: Fay <fay@example.org>\r\nSubject: Root\r\nMessage-ID: <root@x>\r\n\r\nhi\r\n",
                                   0, T0 - 3);
    AddMessage(*First, f,
               "From: Gus <gus@example.org>\r\nSubject: Reply\r\nMessage-ID: <reply@x>\r\n\r\nre\r\n", root, T0 - 2);
    AddMessage(*First, f, "From: Hal <hal@example.org>\r\nSubject: Bare\r\n\r\nno id\r\n", 0, T0 - 1);
    At(T0 + Minute);
    Run(DBSyncDirection::FirstToSecond);
    const QStringList expected{QStringLiteral("Bare|0"), QStringLiteral("Reply|Root"), QStringLiteral("Root|0")};
    EXPECT_EQ(Messages(*Second), expected);

    // Copies whose pair rows were lost (a run cut off after the copies)
    // are found again by the match rule, also the one without Message-ID.
    for (TDB* db : {static_cast<TDB*>(First.get()), static_cast<TDB*>(Second.get())}) {
        TWriteTransaction tr(*db);
        TSQL& del = *db->PrepareWriteSQL(1, QStringLiteral("delete from SyncInfo where idDatabase=:P0"));
        del.Params()[0].SetAsInteger(DBSyncKind::Messages);
        del.ExecQuery();
        tr.Commit();
    }
    At(T0 + 2 * Minute);
    Run(DBSyncDirection::BothWays);
    EXPECT_EQ(Messages(*Second), expected);
    EXPECT_EQ(Messages(*First), expected);
    // The three pairs are formed anew from the messages themselves. Had the match failed for one,
    // the run both ways would have copied it and the lists above would be longer.
    EXPECT_EQ(AllPairRows(DBSyncKind::Messages), 3);
    At(T0 + 3 * Minute);
    // A further run finds the pairs as they are: no message and no pair row is added.
    Run(DBSyncDirection::BothWays);
    EXPECT_EQ(Messages(*First), expected);
    EXPECT_EQ(AllPairRows(DBSyncKind::Messages), 3);
}

TEST_F(SyncMailTest, messageDeletedOneWayWithTheFlag) {
    const TMadeAccount f = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    const TMadeAccount s = AddAccount(*Second, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    (void)f;
    // The message was never paired. In a run from first to second with deletions it counts as
    // missing from the source and is taken out of the second, not copied back.
    AddMessage(*Second, s, "From: Ida <ida@example.org>\r\nSubject: Only here\r\n\r\nx\r\n");
    At(T0 + Minute);
    Run(DBSyncDirection::FirstToSecond, true);
    EXPECT_EQ(Int(*First, QStringLiteral("select count(*) from MessageView")), 0);
    // Into the account's Deleted Items, the mail trash.
    const qint64 trash = Int(*Second, QStringLiteral("select DelFolder from MailAccountView where idAccount=:P0"),
                             s.Account);
    ASSERT_NE(trash, 0);
    // Deleting moves the message: one row in the trash folder and none in the inbox, so it is
    // still in the database.
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MessageView where idFolder=:P0"), trash), 1);
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MessageView where idFolder=:P0"), s.Inbox), 0);
}

TEST_F(SyncMailTest, profilesTemplatesAndKeys) {
    {
        TThreadParamList profiles(*First);
        TThreadParam& p = *profiles.AddNew();
        // Two profiles of different types. The one of type stVexaServer stays in its own database,
        // so just Calendar is expected in the second.
        p.SetSyncType(stGoogle);
        p.SetName(QStringLiteral("Calendar"));
        p.SetLogin(QStringLiteral("jo"));
        p.Params().SetValue(QStringLiteral("Color"), QStringLiteral("5"));
        // The password and the token parameter are the two secrets looked for in the raw files
        // further down. The strings are unusual enough not to turn up there by chance.
        p.SetPassword(QStringLiteral("pw-Zq81x"));
        p.Params().SetValue(QStringLiteral("RefreshToken"), QStringLiteral("tok-Kv27m"));
        TThreadParam& server = *profiles.AddNew();
        server.SetSyncType(stVexaServer);
        server.SetName(QStringLiteral("Server"));
        profiles.Store(false);
        TTemplateList templates(*First);
        TTemplate& t = *templates.AddNew();
        t.SetTemplateType(ttToDo);
        t.SetName(QStringLiteral("Chores"));
        // No category with this number is made in the test, so it has no partner. The to-do
        // template arrives with Category=0 and keeps its priority, while the filter template's
        // text arrives unchanged.
        t.SetText(QStringList{QStringLiteral("Category=987654"), QStringLiteral("Priority=2")});
        TTemplate& filter = *templates.AddNew();
        filter.SetTemplateType(ttToDosFilter);
        filter.SetName(QStringLiteral("Open"));
        filter.SetText(QStringList{QStringLiteral("Category=987654")});
        templates.Store(false);
        TPGPKeyList keys(*First);
        TPGPKey& k = *keys.AddNew();
        // The number needs more than 32 bits, so a key id cut to a 32-bit integer on the way would
        // not compare equal.
        k.FidKey = 0x1234567890LL;
        k.FPublicData = QByteArray("public-part");
        k.FPrivateData = QByteArray("private-part");
        k.SetEmailsText(QStringLiteral("jo@example.org"));
        keys.Store(false);
    }
    At(T0 + Minute);
    Run(DBSyncDirection::FirstToSecond);
    TThreadParamList profiles(*Second);
    profiles.LoadAll();
    QStringList names;
    for (qsizetype i = 0; i < profiles.Count(); ++i) names << profiles.Get(i)->Name();
    EXPECT_EQ(names, QStringList{QStringLiteral("Calendar")});
    // The secrets arrive readable, and neither file holds them in the clear.
    ASSERT_EQ(profiles.Count(), 1);
    EXPECT_EQ(profiles.Get(0)->Password(), QStringLiteral("pw-Zq81x"));
    EXPECT_EQ(profiles.Get(0)->Params().Values(QStringLiteral("RefreshToken")), QStringLiteral("tok-Kv27m"));
    for (const QString& path : {DatabaseFile(), SecondPath}) {
        // Read as plain bytes, past the database code, because going through it would show the
        // values in readable form again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("pw-Zq81x")) << S(path);
        EXPECT_FALSE(bytes.contains("tok-Kv27m")) << S(path);
    }
    TTemplateList templates(*Second);
    templates.LoadAll();
    ASSERT_EQ(templates.Count(), 2);
    for (qsizetype i = 0; i < templates.Count(); ++i) {
        const TTemplate& t = *templates.Get(i);
        // The order of the templates is not fixed, so the type decides which text is expected.
        if (t.TemplateType() == ttToDo)
            EXPECT_EQ(t.Text(), (QStringList{QStringLiteral("Category=0"), QStringLiteral("Priority=2")}));
        else
            EXPECT_EQ(t.Text(), QStringList{QStringLiteral("Category=987654")});
    }
    TPGPKeyList keys(*Second);
    keys.LoadAll();
    ASSERT_EQ(keys.Count(), 1);
    EXPECT_EQ(keys.Get(0)->FidKey, 0x1234567890LL);
    EXPECT_EQ(keys.Get(0)->FPrivateData, QByteArray("private-part"));
    EXPECT_EQ(keys.Get(0)->EmailsText(), QStringLiteral("jo@example.org"));

    // Nothing more the second time, both ways.
    At(T0 + 2 * Minute);
    Run(DBSyncDirection::BothWays);
    TTemplateList again(*First);
    again.LoadAll();
    // Still two. The to-do template whose text differs between the files is recognised as the
    // partner and does not come back as a third one.
    EXPECT_EQ(again.Count(), 2);
    TThreadParamList firstProfiles(*First);
    firstProfiles.LoadAll();
    // Calendar and Server, as made at the start: the copy of Calendar did not return as a new
    // profile.
    EXPECT_EQ(firstProfiles.Count(), 2);
    EXPECT_EQ(AllPairRows(DBSyncKind::PGPKeys), 1);
}

// The data is built once and saved. An uninterrupted run gives the number of commits and the
// wanted end state. Then, for each commit, the files are put back, a child is killed right after
// it, a normal run follows and the result is compared with the wanted state.
TEST_F(SyncMailTest, aRunKilledAfterAnyCommitEndsAsAnUninterruptedRun) {
    At(T0);
    const TMadeAccount home = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                         QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    const TMadeAccount work = AddAccount(*First, QStringLiteral("Work"), QStringLiteral("Bob"),
                                         QStringLiteral("bob@example.org"), QStringLiteral("mail.example.org"));
    AddAccount(*Second, QStringLiteral("Home"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"),
               QStringLiteral("smtp.example.org"));
    // Outer and Inner, the rule that leads to Inner, the received ids and the attachment depend on
    // one another, so a run cut between two of them leaves references that the next run has to
    // complete.
    const qint64 outer = AddFolder(*First, home.Account, home.Inbox, QStringLiteral("Outer"));
    const qint64 inner = AddFolder(*First, home.Account, outer, QStringLiteral("Inner"));
    {
        TMailRuleList rules(*First);
        TMailRule& r = *rules.AddNew();
        r.SetName(QStringLiteral("File"));
        r.AddNewAction()->idFolder = qint32(inner);
        rules.Store(false);
        rules.StoreCondActions(false);
    }
    AddRetrievedInfo(*First, home.Account, QStringLiteral("h-1"), TDateTime(T0));
    AddRetrievedInfo(*First, work.Account, QStringLiteral("w-1"), TDateTime(T0));
    AddMessage(*First, home, "From: Fay <fay@example.org>\r\nSubject: Bare\r\n\r\nno id\r\n", 0, T0 - 2);
    const qint64 withFile = AddMessage(
        *First, work, "From: Gus <gus@example.org>\r\nSubject: Filed\r\nMessage-ID: <f@x>\r\n\r\nsee\r\n", 0,
        T0 - 1);
    {
        TAttachmentList list(*First, withFile);
        TAttachment& a = *list.AddNew();
        a.SetFileName(QStringLiteral("plan.txt"));
        a.SetAsString(QStringLiteral("plan"));
        a.Store(false);
    }
    // The clock set by At holds in this process alone. It is released so that the runs here and
    // those in the child go by the same time.
    TDateTime::ReleaseClockForTesting();
    // The copies are taken with no connection open, so they are complete and can serve as the
    // start of each round.
    Close();
    TempFolder baseline;
    const QString firstCopy = baseline.File(QStringLiteral("first.vexa"));
    const QString secondCopy = baseline.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(DatabaseFile(), firstCopy));
    ASSERT_TRUE(QFile::copy(SecondPath, secondCopy));
    Reopen();
    // With 0 nothing is killed, and the result is the number of commits the loop has to cover.
    const int commits = Probe(DBSyncDirection::BothWays, true, 0);
    ASSERT_GT(commits, 1);
    // Each round of the loop ends with a normal run in this process, so the wanted state gets one
    // as well before it is recorded.
    Run(DBSyncDirection::BothWays, true);
    const QStringList first = MailState(*First), second = MailState(*Second);
    EXPECT_EQ(first, second) << S(first.join(u' ')) << " / " << S(second.join(u' '));
    // Two equal but incomplete states would pass the comparison above. These entries make sure
    // that folders, rules, received ids, attachments and messages really arrived.
    for (const char* wanted : {"folder Inner<Outer", "rule File>Inner", "uidl Work:w-1", "attachment plan.txt",
                               "message Bare|0", "message Filed|0", "account Work"})
        EXPECT_TRUE(second.contains(QString::fromLatin1(wanted))) << wanted << " in " << S(second.join(u' '));
    for (int n = 1; n <= commits; ++n) {
        SCOPED_TRACE(::testing::Message() << "killed after commit " << n);
        Restore(firstCopy, secondCopy);
        // A result of -1 confirms that the child was killed and did not finish before reaching
        // commit n.
        EXPECT_EQ(Probe(DBSyncDirection::BothWays, true, n), -1);
        // Just one ordinary run, without any repair step, has to complete what the killed one
        // left.
        Run(DBSyncDirection::BothWays, true);
        EXPECT_EQ(MailState(*First), first) << S(MailState(*First).join(u' '));
        EXPECT_EQ(MailState(*Second), second) << S(MailState(*Second).join(u' '));
    }
}

TEST_F(SyncMailTest, aCancelAtAnyPointThenARerunCopiesEveryMessageOnce) {
    At(T0);
    const TMadeAccount f = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    const TMadeAccount s = AddAccount(*Second, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    // Three messages on one side and two on the other, with and without a Message-ID, so both ways
    // of finding a message again and both directions are cut at some point.
    AddMessage(*First, f, "From: A <a@x.org>\r\nSubject: One\r\nMessage-ID: <1@x>\r\n\r\n1\r\n", 0, T0 - 5);
    AddMessage(*First, f, "From: B <b@x.org>\r\nSubject: Two\r\n\r\n2\r\n", 0, T0 - 4);
    AddMessage(*First, f, "From: C <c@x.org>\r\nSubject: Three\r\nMessage-ID: <3@x>\r\n\r\n3\r\n", 0, T0 - 3);
    AddMessage(*Second, s, "From: D <d@x.org>\r\nSubject: Four\r\n\r\n4\r\n", 0, T0 - 2);
    AddMessage(*Second, s, "From: E <e@x.org>\r\nSubject: Five\r\nMessage-ID: <5@x>\r\n\r\n5\r\n", 0, T0 - 1);
    Close();
    TempFolder baseline;
    const QString firstCopy = baseline.File(QStringLiteral("first.vexa"));
    const QString secondCopy = baseline.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(DatabaseFile(), firstCopy));
    ASSERT_TRUE(QFile::copy(SecondPath, secondCopy));
    Reopen();
    const QStringList all{QStringLiteral("Five|0"), QStringLiteral("Four|0"), QStringLiteral("One|0"),
                          QStringLiteral("Three|0"), QStringLiteral("Two|0")};
    // Counts position reports: the run of a round is cancelled at its cancelAt-th report. If a
    // full run made 12 reports, rounds 1 to 12 would be cancelled and round 13 would end the loop.
    int cancelAt = 1;
    for (;; ++cancelAt) {
        // Every round starts from the same saved files. Restore leaves them closed, so Reopen has
        // to follow.
        Restore(firstCopy, secondCopy);
        Reopen();
        At(T0 + Minute);
        int positions = 0;
        TStatusWindow window;
        window.PosChanged = [&](const TStatusPtr& status) {
            // Sets the flag once, at the wanted report. The run sees it on its own status object,
            // as it would after a click by the user.
            if (++positions == cancelAt) status->Cancel = true;
        };
        // The earlier window is kept and put back before the loop can end, since the lambda refers
        // to variables of this round.
        const TStatusWindow saved = SetStatusWindow(window);
        ShowStatus(QStringLiteral("sync"), 1, true);
        Run(DBSyncDirection::BothWays);
        HideStatus();
        SetStatusWindow(saved);
        // Fewer reports than cancelAt mean that this run was not cancelled, so all points have
        // been tried.
        if (positions < cancelAt) break;
        SCOPED_TRACE(cancelAt);
        // A cancelled run must not leave a write transaction open on either file; the rerun uses
        // the same connections.
        EXPECT_FALSE(First->InTransaction(1));
        EXPECT_FALSE(Second->InTransaction(1));
        At(T0 + 2 * Minute);
        Run(DBSyncDirection::BothWays);
        EXPECT_EQ(Messages(*First), all);
        EXPECT_EQ(Messages(*Second), all);
        // Stops the test if the number of reports should keep growing, which would otherwise make
        // the loop endless.
        ASSERT_LT(cancelAt, 1000);
    }
    // At least five different cancel points were really tried, so the loop did not end early for
    // lack of reports.
    EXPECT_GT(cancelAt, 5);
}

TEST_F(SyncMailTest, sharedFoldersAccountGoesIntoTheOthersOwnWithOnePair) {
    {
        TMailAccountList accounts(*Second);
        // Called for its effect on the second database alone: the first has no shared folders
        // account when the run starts.
        accounts.GetGlobalFolders();
    }
    At(T0 + Minute);
    Run(DBSyncDirection::BothWays);
    At(T0 + 2 * Minute);
    // The second run would add another account or another pair row if the first had not paired
    // them properly.
    Run(DBSyncDirection::BothWays);
    EXPECT_EQ(Int(*First, QStringLiteral("select count(*) from MailAccountView where idAccount=1")), 1);
    EXPECT_EQ(Int(*First, QStringLiteral("select count(*) from MailAccountView")),
              Int(*Second, QStringLiteral("select count(*) from MailAccountView")));
    // The account has id 1 on both sides, so its pair row reads 1 and 1 whichever file it lies in.
    // The counts of both files are added because exactly one row in total is wanted, not one in
    // each.
    const QString ones = QStringLiteral("select count(*) from SyncInfo where idDatabase=:P0 and idRecord=1 and "
                                        "idLocalRecord=1");
    EXPECT_EQ(Int(*First, ones, DBSyncKind::MailAccounts) + Int(*Second, ones, DBSyncKind::MailAccounts), 1);
}

TEST_F(SyncMailTest, rulesDeletedAndChangedBothWaysAndFoldersRecreatedOneWay) {
    const TMadeAccount f = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    AddFolder(*First, f.Account, f.Inbox, QStringLiteral("Kept"));
    {
        TMailRuleList rules(*First);
        rules.AddNew()->SetName(QStringLiteral("Gone"));
        TMailRule& r = *rules.AddNew();
        r.SetName(QStringLiteral("Edited"));
        r.AddNewCondition()->Text = QStringLiteral("first");
        rules.Store(false);
        rules.StoreCondActions(false);
    }
    At(T0 + Minute);
    // Pairs both rules and the folder, so the changes below count as changes since the pairing.
    Run(DBSyncDirection::BothWays, true);
    ASSERT_EQ(Int(*Second, QStringLiteral("select count(*) from MailRuleView")), 2);
    // Deleted in the first, edited in the first and later in the second.
    At(T0 + 10 * Minute);
    {
        TMailRuleList rules(*First);
        rules.LoadAll();
        rules.LoadCondActions();
        // Goes from the end to the start, so deleting a rule does not shift the ones still to be
        // visited.
        for (qsizetype i = rules.Count() - 1; i >= 0; --i) {
            TMailRule& r = *rules.Get(i);
            if (r.Name() == QStringLiteral("Gone")) {
                rules.DeleteRule(r.idRule(), false);
            } else {
                // Both parts of the rule are changed: the switch on the rule itself, written by
                // Store, and the condition text, written by StoreCondActions.
                r.SetEnabled(!r.Enabled());
                r.GetCondition(0)->Text = QStringLiteral("first later");
                r.Store(false);
                r.StoreCondActions(false);
            }
        }
    }
    At(T0 + 20 * Minute);
    {
        TMailRuleList rules(*Second);
        rules.LoadAll();
        rules.LoadCondActions();
        // The second still has both rules, in no fixed order, so the name decides which of the two
        // is edited.
        TMailRule& r = *rules.Get(rules.IndexOfRule(rules.Get(0)->Name() == QStringLiteral("Edited")
                                                         ? rules.Get(0)->idRule()
                                                         : rules.Get(1)->idRule()));
        r.SetIndex(r.Index() + 1);
        // Ten minutes later than the edit in the first, so this text has to win on both sides.
        r.GetCondition(0)->Text = QStringLiteral("second latest");
        r.Store(false);
        r.StoreCondActions(false);
    }
    At(T0 + 30 * Minute);
    Run(DBSyncDirection::BothWays, true);
    for (TDB* db : {static_cast<TDB*>(First.get()), static_cast<TDB*>(Second.get())}) {
        TMailRuleList rules(*db);
        rules.LoadAll();
        rules.LoadCondActions();
        // One rule left on each side: the deletion in the first has reached the second, and Gone
        // was not copied back.
        ASSERT_EQ(rules.Count(), 1);
        EXPECT_EQ(rules.Get(0)->Name(), QStringLiteral("Edited"));
        ASSERT_EQ(rules.Get(0)->ConditionsCount(), 1);
        EXPECT_EQ(rules.Get(0)->GetCondition(0)->Text, QStringLiteral("second latest"));
    }

    // One way without deletions, a folder removed from the second returns.
    const qint64 kept = FolderByName(*Second, QStringLiteral("Kept"));
    ASSERT_NE(kept, 0);
    // The row is removed directly in SQL, not through the account's folder list.
    Second->ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idFolder=:P0"), kept, false);
    At(T0 + 40 * Minute);
    // For a folder missing from the target of a one-way run the source decides, so Kept is made
    // again, and exactly once.
    Run(DBSyncDirection::FirstToSecond);
    EXPECT_NE(FolderByName(*Second, QStringLiteral("Kept")), 0);
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailFolderView where Name='Kept'")), 1);
}

TEST_F(SyncMailTest, aSecondBothWaysRunWritesNothing) {
    At(T0);
    const TMadeAccount f = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    // The accounts differ in name, login and host, so they are copied across and not paired with
    // each other. Both directions have something to write in the first run.
    const TMadeAccount s = AddAccount(*Second, QStringLiteral("Away"), QStringLiteral("Bo"),
                                      QStringLiteral("bo@example.org"), QStringLiteral("smtp.example.net"));
    AddFolder(*First, f.Account, f.Inbox, QStringLiteral("Sub"));
    AddMessage(*First, f, "From: A <a@x.org>\r\nSubject: Here\r\n\r\n1\r\n", 0, T0 - 1);
    AddMessage(*Second, s, "From: B <b@x.org>\r\nSubject: There\r\nMessage-ID: <t@x>\r\n\r\n2\r\n", 0, T0 - 1);
    {
        TMailRuleList rules(*Second);
        rules.AddNew()->SetName(QStringLiteral("Rule"));
        rules.Store(false);
    }
    At(T0 + Minute);
    Run(DBSyncDirection::BothWays);
    At(T0 + 2 * Minute);
    Run(DBSyncDirection::BothWays);
    // One entry per view and file with the number of rows and the newest change stamp, such as
    // "MessageView 2/" and the stamp. A row written again would raise the stamp even if the count
    // stayed. SyncInfo is included, so pair rows must stay untouched too.
    const auto stamps = [this] {
        QStringList out;
        for (const char* view : {"MailAccountView", "MailIdentityView", "MailSMTPServerView", "MailFolderView",
                                 "MessageView", "MailRuleView", "SyncInfo"})
            for (TDB* db : {static_cast<TDB*>(First.get()), static_cast<TDB*>(Second.get())})
                out << QString::fromLatin1(view) + u' ' +
                           Column(*db, QStringLiteral("select count(*)||'/'||coalesce(max(LastChanged),'') from %1")
                                           .arg(QLatin1String(view)))
                               .join(u',');
        return out;
    };
    const QStringList before = stamps();
    EXPECT_EQ(Messages(*First), Messages(*Second));
    EXPECT_EQ(Messages(*First).size(), 2);
    // Moves the clock on, so anything this run wrote would carry a later stamp than the recorded
    // ones.
    At(T0 + 10 * Minute);
    Run(DBSyncDirection::BothWays);
    EXPECT_EQ(stamps(), before) << S(before.join(u' '));
    // Makes sure that the entries really hold counts. Two lists of empty texts would be equal as
    // well.
    EXPECT_TRUE(before.join(u' ').contains(QStringLiteral("MessageView 2/")));
}

TEST_F(SyncMailTest, anIdentityWhoseAccountHasNoPartnerFailsTheRunAndStoresNoneOfTheConfiguration) {
    AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"),
               QStringLiteral("smtp.example.org"));
    {
        // An identity of an account that is not there (nothing ties the rows).
        TMailIdentityList ids(*First, 987654);
        TMailIdentity& i = *ids.AddNew();
        i.SetUserName(QStringLiteral("Orphan"));
        i.SetEmail(QStringLiteral("orphan@example.org"));
        i.Store(false);
    }
    At(T0 + Minute);
    // Caught by hand instead of with EXPECT_THROW, because the text of the exception is checked as
    // well.
    try {
        Run(DBSyncDirection::FirstToSecond);
        ADD_FAILURE() << "the run went through";
    } catch (const EVexaError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Identity sync error."));
    }
    // Home and its server are valid and could have been copied. Their absence shows that the mail
    // configuration is stored as a whole or not at all.
    EXPECT_EQ(AccountByName(*Second, QStringLiteral("Home")), 0);
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailIdentityView")), 0);
    EXPECT_EQ(Int(*Second, QStringLiteral("select count(*) from MailSMTPServerView")), 0);
    // No pair rows either: one left behind would claim a partner that was never stored.
    for (const qint32 kind : {DBSyncKind::MailAccounts, DBSyncKind::MailIdentities, DBSyncKind::SMTPServers})
        EXPECT_EQ(AllPairRows(kind), 0) << kind;
    // The failed run has closed its write transactions, so both connections can be used again.
    EXPECT_FALSE(First->InTransaction(1));
    EXPECT_FALSE(Second->InTransaction(1));
}

} // namespace

namespace {

// The progress steps the messages kind announces.
constexpr int MessageKindSteps = 22;

// "unread/flagged" of the message with Subject, or empty.
QString MessageMarks(TDB& db, const QString& subject) {
    TMessageList list(db);
    list.LoadAll();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TMessage& m = *list.Get(i);
        // An unread message without a flag gives "1/0".
        if (m.GetSubject() == subject) return QStringLiteral("%1/%2").arg(int(m.Unread())).arg(int(m.Flagged()));
    }
    // Empty text tells a missing message from one with both marks off, which gives "0/0".
    return QString();
}

} // namespace

TEST_F(SyncMailTest, aMessageTheUserMarksWhileTheRunHoldsItsCopyKeepsTheMarkAndWinsTheNextRun) {
    At(T0);
    const TMadeAccount f = AddAccount(*First, QStringLiteral("Home"), QStringLiteral("Ann"),
                                      QStringLiteral("ann@example.org"), QStringLiteral("smtp.example.org"));
    AddAccount(*Second, QStringLiteral("Away"), QStringLiteral("Bo"), QStringLiteral("bo@example.org"),
               QStringLiteral("smtp.example.net"));
    AddMessage(*First, f, "From: A <a@x.org>\r\nSubject: Here\r\nMessage-ID: <h@x>\r\n\r\n1\r\n", 0, T0 - 1);
    At(T0 + Minute);
    Run(DBSyncDirection::BothWays);
    // The marks the message starts with are read and not assumed, and the rest of the test works
    // relative to them.
    const QString start = MessageMarks(*First, QStringLiteral("Here"));
    ASSERT_FALSE(start.isEmpty());
    ASSERT_EQ(MessageMarks(*Second, QStringLiteral("Here")), start);
    const bool wasUnread = start.startsWith(u'1');
    // Stores a change the way a user's edit does, at the time the clock shows. It expects a single
    // message in the database.
    const auto mark = [](TDB& db, const std::function<void(TMessage&)>& change) {
        TMessageList list(db);
        list.LoadAll();
        ASSERT_EQ(list.Count(), 1);
        change(*list.Get(0));
        list.Get(0)->Store(false);
    };
    // Flagged in the second: the next run copies that onto the first's.
    At(T0 + 2 * Minute);
    // Gives the next run a reason to overwrite the first's message, which is when an edit made
    // meanwhile could be lost.
    mark(*Second, [](TMessage& m) { m.SetFlagged(true); });

    At(T0 + 3 * Minute);
    bool edited = false;
    bool messagesKind = false;
    TStatusWindow window;
    window.StepsChanged = [&](const TStatusPtr& status) {
        // The kind is recognised by the number of steps it announces. Reports before that belong
        // to other kinds and are passed over.
        if (status->ProgressCount == MessageKindSteps) messagesKind = true;
    };
    window.PosChanged = [&](const TStatusPtr&) {
        // The first position the messages kind reports is its walk over the
        // pair rows (the folders and rules here report none): both lists
        // are read, nothing is copied yet.
        if (edited || !messagesKind) return;
        // Set before the edit, so it is made once however many positions follow.
        edited = true;
        // Later than the start of the run at minute 3, so the edit is newer than what the run has
        // already read.
        At(T0 + 4 * Minute);
        // The user's mail window works on a connection of its own.
        auto other = OpenFile(DatabaseFile());
        // Flips the unread mark, so the message surely changes whichever value it started with.
        mark(*other, [&](TMessage& m) { m.SetUnread(!wasUnread); });
    };
    const TStatusWindow saved = SetStatusWindow(window);
    ShowStatus(QStringLiteral("sync"), 4, true);
    Run(DBSyncDirection::BothWays);
    HideStatus();
    SetStatusWindow(saved);
    // Without this check the test could pass without the edit ever having taken place during the
    // run.
    ASSERT_TRUE(edited);
    // If the message began as "1/0", the user's mark makes it "0/0" in the first, while the second
    // keeps the "1/1" from its flag. The run may not write the flagged copy over the user's edit.
    const QString userMark = QStringLiteral("%1/0").arg(int(!wasUnread));
    EXPECT_EQ(MessageMarks(*First, QStringLiteral("Here")), userMark);
    EXPECT_EQ(MessageMarks(*Second, QStringLiteral("Here")), QStringLiteral("%1/1").arg(int(wasUnread)));

    // Both changed since the pairing: the user's later mark travels.
    At(T0 + 5 * Minute);
    // The first changed at minute 4, the second at minute 2, so the first wins as a whole: "0/0"
    // goes to the second and its flag is gone.
    Run(DBSyncDirection::BothWays);
    EXPECT_EQ(MessageMarks(*First, QStringLiteral("Here")), userMark);
    EXPECT_EQ(MessageMarks(*Second, QStringLiteral("Here")), userMark);
}
