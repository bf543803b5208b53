// IMAP synchronisation against the loopback IMAP server with a real account
// manager and workers: the folder list both ways, messages, flags and
// deletions of a folder, the intake of arriving mail with rules and the
// spam test, and the account operations that queue work.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/Hashes.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "mail/model/MailRule.h"
#include "mail/model/MessageServerQueue.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailArrivalHooks.h"
#include "mail/transfer/MailCallbackRegistry.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "testing/TestSupport.h"
#include "testing/mail/IMAPServer.h"

#include <QMap>
#include <QCoreApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QFile>
#include <QEvent>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using vexatest::MailModelDBTest;
using vexatest::TEventRecorder;

// The login name is also the address that MakeMessage writes into "To".
const QByteArray SyncUser = "erin@example.test";
const QByteArray SyncPassword = "sync-pass";

// The body is built of whole lines of 57 bytes until it has at least bodySize: 200 gives four
// lines, 228 bytes. The id goes in without its angle brackets. The default date lies far in the
// past, so such a message does not count as one of today.
QByteArray MakeMessage(const QByteArray& id, const QByteArray& from, const QByteArray& subject, qsizetype bodySize = 200,
                       const QByteArray& date = "Mon, 02 Jan 2023 10:00:00 +0000") {
    QByteArray body;
    while (body.size() < bodySize) body += "Line of the message body for the synchronisation tests.\r\n";
    return "From: " + from + "\r\nTo: erin@example.test\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMessage-ID: <" + id + ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
           body;
}


// Base of the synchronisation tests. Tests change the server or the database, queue an action with
// Run and then check both sides. Accounts holds the objects the manager works with, while Reload
// reads the account anew from the database, so the checks see what was stored and not what a
// worker has in memory.
class IMAPSyncNet : public vexatest::MailNetTest {
protected:
    // The thread count and the two Install calls come before the first GetIMAPManager, which
    // creates a manager. Main and Today take the places of two windows and record the events sent
    // to them.
    void SetUp() override {
        MailNetTest::SetUp();
        FServer = std::make_unique<vexatest::IMAPServer>(FIdentity);
        FServer->AddUser(SyncUser, SyncPassword);
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        Settings::Mail::IMAPThreadCount.Set(3);
        InstallIMAPThreadManager();
        InstallIMAPSync();
        SetMailMainWindow(&Main);
        SetTodayMailPaneHandle(&Today);
    }
    // The threads stop first, since workers use the hooks, the server and the account. The hooks
    // are emptied next because tests fill them with lambdas that refer to their own locals.
    void TearDown() override {
        StopMailThreads();
        MailArrivalHooks() = TMailArrivalHooks();
        SetMailMainWindow(nullptr);
        SetTodayMailPaneHandle(nullptr);
        FServer.reset();
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        Accounts.reset();
        MailNetTest::TearDown();
    }

    // Replaces Accounts, so it belongs before the first use of the manager, which is obtained for
    // an account of that list. The id is kept apart because the tests look the account up again by
    // it. IDLE is off, so no worker rests in that command.
    TMailAccount& MakeAccount() {
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* account = Accounts->AddNew();
        account->SetName(QStringLiteral("Sync"));
        account->SetInProtocol(1);
        account->SetInServer(QStringLiteral("127.0.0.1"));
        account->SetInPort(FServer->TlsPort());
        account->SetInSSL(2);
        account->SetInLogin(QString::fromUtf8(SyncUser));
        account->SetInPass(QString::fromUtf8(SyncPassword));
        account->SetUseIdle(false);
        account->Store(false);
        idAccount = account->GetidAccount();
        return *account;
    }
    // Creates the account on first use when a test has not done so. GetIMAPManager returns the
    // same manager for the same account, so repeated calls reach one queue.
    TIMAPThreadManager& Manager() {
        if (!Accounts) MakeAccount();
        auto* m = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*Accounts->FindAccount(idAccount), false));
        EXPECT_NE(m, nullptr);
        return *m;
    }
    // Runs the queue until it is empty and every worker rests.
    bool WaitIdle(int ms = 20000) {
        // A single quiet look is not enough, because a finished action can be followed by others.
        // Three quiet looks in a row, 20 ms apart, are required, and any work seen in between
        // starts the count again.
        QElapsedTimer clock;
        clock.start();
        int quiet = 0;
        while (clock.elapsed() < ms) {
            // Results that workers post to this thread are delivered here, so callbacks and events
            // arrive while the test waits.
            QCoreApplication::processEvents();
            if (!Manager().IsRun()) {
                if (++quiet >= 3) return true;
            } else {
                quiet = 0;
            }
            QThread::msleep(20);
        }
        return false;
    }
    // Queues one action without an ID, waits for everything that follows from it and expects no
    // worker error. Tests that provoke an error call AddAction and WaitIdle themselves. A failed
    // wait ends this helper, not the test.
    void Run(TIMAPAction action, qint64 idFolder, const QString& data1 = {}, const QString& data2 = {}) {
        Manager().AddAction(action, idFolder, QString(), data1, data2);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Manager().ThreadsError(), QString());
    }
    // With folder 0 the folder list is followed by a sync of the folders; tests that want the list
    // alone pass -1.
    void SyncAll() { Run(acSyncFolders, 0); }

    // The account as stored now.
    TMailAccount& Reload() {
        // The previous list is destroyed by this assignment. References and folder pointers from
        // an earlier Reload are invalid after the next one, which is why tests keep ids across
        // calls.
        Fresh = std::make_unique<TMailAccountList>(*DB);
        Fresh->Load(idAccount, true);
        TMailAccount* a = Fresh->FindAccount(idAccount);
        a->LoadFolders();
        return *a;
    }
    // Compares with both the subject and the name and returns the first match or null. It does not
    // look at the parent, so names must be unique within the account for a clear result.
    TMailFolder* FolderNamed(TMailAccount& a, const QString& name) {
        for (qsizetype i = 0; i < a.Folders().Count(); ++i)
            if (a.Folders().Get(i)->Subject() == name || a.Folders().Get(i)->GetName() == name) return a.Folders().Get(i);
        return nullptr;
    }
    // Folder rows and message rows share one view. A folder's row has idDatabase 0 and the account
    // in idDevice; a message's row has the id of its folder in idDatabase.
    qint64 FolderRows() {
        return DB->ReadFieldAsInt64(
            QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and idDatabase=0 and idDevice=:P0"), idAccount);
    }
    // The key of a folder row is the hash of the full mailbox name, so a nested mailbox is asked
    // for as "Work/Projects" and not as "Projects".
    bool HasFolderRow(const QString& mailbox) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and idDatabase=0 "
                                                   "and idRecord=:P0"),
                                    TextHash64(mailbox)) > 0;
    }
    qint64 MessageCount(qint64 idFolder) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), idFolder);
    }
    // Counts the pairing rows of a folder, not its messages. The tests compare both numbers, as a
    // message without a row or a row without a message means a pending change.
    qint64 RowCount(qint64 idFolder) {
        return DB->ReadFieldAsInt64(
            QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and idDatabase=:P0"), idFolder);
    }
    // The messages of a folder as stored.
    std::unique_ptr<TMessageList> Stored(qint64 idFolder) {
        // A snapshot owned by the caller. Messages taken from it live as long as the list, so a
        // pointer must not be used after the list is loaded anew.
        auto list = std::make_unique<TMessageList>(*DB);
        list->LoadFromFolder(idFolder);
        return list;
    }
    // A folder's mailbox name as the worker forms it (separator "/").
    static QString FolderPathOf(TMailAccount& a, qint64 idFolder) {
        // Walks from the folder up to the root and puts each level in front: "Projects" first,
        // then "Work" before it, joined to "Work/Projects". The name stands in where the subject
        // is empty. An unknown id gives an empty path.
        QStringList levels;
        for (TMailFolder* f = a.FindFolder(idFolder); f; f = f->ParentInList())
            levels.prepend(f->Subject().isEmpty() ? f->GetName() : f->Subject());
        return levels.join(u'/');
    }
    // The UID of a message's row in a folder, 0 when it has none.
    qint64 RowUID(qint64 idFolder, qint64 idMessage) {
        // The row is looked up by folder and local message together, so a row still left in the
        // source folder of a move is not mistaken for the one in its target.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral(
            "select idRecord from SyncInfoView where SyncType=7 and idDatabase=:P0 and idLocalRecord=:P1"));
        q.Params()[0].SetAsInt64(idFolder);
        q.Params()[1].SetAsInt64(idMessage);
        q.ExecQuery();
        const qint64 uid = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        return uid;
    }
    // Moves a message locally on the given worker's connection.
    static void MoveLocally(TIMAPThread& w, qint64 idMessage, qint64 idFolder) {
        // Runs on a worker thread and therefore uses that worker's connection instead of the
        // fixture's DB. The pairing row is left alone; bringing it into line is the task of the
        // calls after the move.
        TDB& db = w.DB();
        TWriteTransaction tr(db);
        TSQL& sql = *db.PrepareWriteSQL(1, QStringLiteral("update MessageView set idFolder=:P0 where idMessage=:P1"));
        sql.Params()[0].SetAsInt64(idFolder);
        sql.Params()[1].SetAsInt64(idMessage);
        sql.ExecQuery();
        tr.Commit();
    }

    std::unique_ptr<vexatest::IMAPServer> FServer;
    // The manager's account lives in this list, so it is released after the threads have stopped.
    std::unique_ptr<TMailAccountList> Accounts;
    std::unique_ptr<TMailAccountList> Fresh;
    qint64 idAccount = 0;
    int FSavedCount = 5;
    // Events are collected in Types. Tests clear the list before the step whose events they want
    // to see.
    TEventRecorder Main;
    TEventRecorder Today;
};

// --- Folder list ------------------------------------------------------------

TEST_F(IMAPSyncNet, firstSyncMapsSpecialUseMailboxesAndQueuesTheInboxFirst) {
    // The third argument is the special-use attribute. It ties the mailbox to a role; "Work" has
    // none and becomes a plain folder.
    FServer->AddMailbox(SyncUser, "Sent", "\\Sent");
    FServer->AddMailbox(SyncUser, "Trash", "\\Trash");
    FServer->AddMailbox(SyncUser, "Drafts", "\\Drafts");
    FServer->AddMailbox(SyncUser, "Work");
    FServer->AddMailbox(SyncUser, "Work/Projects");
    QList<qint64> synced;
    std::mutex lock;
    // The recording routine replaces the real sync, so just the order of the folders is observed
    // and no message is fetched. It runs on workers, hence the lock.
    SetIMAPActionRoutine(acSyncFolder, [&](TIMAPThread& w) {
        std::lock_guard l(lock);
        synced.append(w.CurrentAction().idFolder);
    });
    // Two workers: a folder sync needs both free, so they run one by one in queue order.
    Settings::Mail::IMAPThreadCount.Set(2);
    MakeAccount();
    SyncAll();
    TMailAccount& a = Reload();
    // For each role the account must name an existing folder, and the folder row must carry the
    // server's mailbox name, such as "Trash" for Deleted Items.
    for (auto [role, name] : {std::pair{mftInbox, "INBOX"}, {mftSentItems, "Sent"}, {mftDeletedItems, "Trash"},
                              {mftDrafts, "Drafts"}}) {
        TMailFolder* f = a.FindFolder(a.GetSpecialFolders(role));
        ASSERT_NE(f, nullptr) << name;
        EXPECT_TRUE(HasFolderRow(QString::fromLatin1(name))) << name;
    }
    // The nested mailbox becomes a child folder with the short name, while its row keeps the full
    // path.
    TMailFolder* projects = FolderNamed(a, QStringLiteral("Projects"));
    ASSERT_NE(projects, nullptr);
    ASSERT_NE(projects->ParentInList(), nullptr);
    EXPECT_EQ(projects->ParentInList()->Subject(), QStringLiteral("Work"));
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Work/Projects")));
    // The default Outbox is the program's own queue: no mailbox is made on
    // the server for it.
    EXPECT_FALSE(FServer->HasMailbox(SyncUser, "Outbox"));
    EXPECT_FALSE(HasFolderRow(QStringLiteral("Outbox")));
    EXPECT_NE(a.GetSpecialFolders(mftOutbox), 0);
    // INBOX, Sent, Trash, Drafts, Work and Work/Projects make six. The Outbox has no row and would
    // be the seventh.
    EXPECT_EQ(FolderRows(), 6);
    ASSERT_FALSE(synced.isEmpty());
    EXPECT_EQ(synced.first(), a.GetSpecialFolders(mftInbox));
    // One sync for each folder with a row: none left out, none queued twice.
    EXPECT_EQ(synced.size(), 6);
    // The routine set above refers to locals of this test, so the real one is put back before they
    // go out of scope.
    SetIMAPActionRoutine(acSyncFolder, [](TIMAPThread& w) { w.SyncFolder(); });
}

TEST_F(IMAPSyncNet, createsAndDeletesAreCarriedBothWays) {
    FServer->AddMailbox(SyncUser, "Old");
    FServer->AddMailbox(SyncUser, "Gone");
    FServer->AddMailbox(SyncUser, "Sent", "\\Sent");
    MakeAccount();
    SyncAll();
    {
        // The reference is used inside this block alone, as the later Reload destroys the list
        // behind it.
        TMailAccount& a = Reload();
        ASSERT_NE(FolderNamed(a, QStringLiteral("Old")), nullptr);
        ASSERT_NE(FolderNamed(a, QStringLiteral("Gone")), nullptr);
        // Deleted locally while offline; a new local folder; new and removed mailboxes on the server.
        DB->ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idFolder=:P0"),
                         FolderNamed(a, QStringLiteral("Old"))->idItem(), false);
        // A folder without a row is new on this side. After the delete above, "Old" is the
        // opposite case: its row is still there but the folder is not, which marks it as deleted
        // here.
        TMailFolder* local = a.Folders().AddNew();
        local->SetName(QStringLiteral("Made here"));
        local->SetSyncType(4);
        local->Store(false);
    }
    // These two have a folder and a row here but no mailbox any more, so they count as removed on
    // the server. One is a plain folder, the other has a role.
    FServer->RemoveMailbox(SyncUser, "Gone");
    FServer->RemoveMailbox(SyncUser, "Sent");
    FServer->AddMailbox(SyncUser, "Fresh");
    SyncAll();
    TMailAccount& a = Reload();
    EXPECT_FALSE(FServer->HasMailbox(SyncUser, "Old"));
    EXPECT_FALSE(HasFolderRow(QStringLiteral("Old")));
    EXPECT_TRUE(FServer->HasMailbox(SyncUser, "Made here"));
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Made here")));
    ASSERT_NE(FolderNamed(a, QStringLiteral("Fresh")), nullptr);
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Fresh")));
    // A plain folder whose mailbox went is deleted (below Deleted Items) with its row.
    TMailFolder* gone = FolderNamed(a, QStringLiteral("Gone"));
    // Either outcome is accepted: the folder is gone altogether or lies somewhere below Deleted
    // Items.
    EXPECT_TRUE(!gone || gone->HasParent(a.GetSpecialFolders(mftDeletedItems)));
    EXPECT_FALSE(HasFolderRow(QStringLiteral("Gone")));
    // Sent Items is a special folder: kept with its row.
    ASSERT_NE(a.FindFolder(a.GetSpecialFolders(mftSentItems)), nullptr);
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Sent")));
}

TEST_F(IMAPSyncNet, lostSentFolderIsRestoredWithItsRow) {
    FServer->AddMailbox(SyncUser, "Sent", "\\Sent");
    MakeAccount();
    SyncAll();
    // The id is copied out at once, as the list it comes from is replaced by the next Reload.
    const qint64 oldSent = Reload().GetSpecialFolders(mftSentItems);
    ASSERT_NE(oldSent, 0);
    // The same local state as a plain folder deleted offline, a row without its folder. Because it
    // has the role of Sent Items, the mailbox must survive and the folder must come back.
    DB->ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idFolder=:P0"), oldSent, false);
    SyncAll();
    TMailAccount& a = Reload();
    const qint64 sent = a.GetSpecialFolders(mftSentItems);
    ASSERT_NE(a.FindFolder(sent), nullptr);
    EXPECT_TRUE(FServer->HasMailbox(SyncUser, "Sent"));
    // The row is found by the mailbox name and must now point to the folder that holds the role. A
    // row still pointing to the deleted folder would fail here even though a folder was made.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idLocalRecord from SyncInfoView where SyncType=7 and "
                                                  "idDatabase=0 and idRecord=:P0"),
                                   TextHash64(QStringLiteral("Sent"))),
              sent);
}

TEST_F(IMAPSyncNet, failedCreateIsRetriedBelowTheInbox) {
    MakeAccount();
    SyncAll();
    {
        TMailAccount& a = Reload();
        // Stored locally with no row, so the next run has to create a mailbox for it.
        TMailFolder* local = a.Folders().AddNew();
        local->SetName(QStringLiteral("Later"));
        local->SetSyncType(4);
        local->Store(false);
    }
    // Refuses a single CREATE, the one for the top level. The second attempt with the name
    // "INBOX/Later" then gets a normal answer.
    FServer->Script("CREATE", {"{tag} NO [CANNOT] Not at the top level\r\n", false, false, true});
    // Run also checks that no error remains: a refused first attempt that is made good does not
    // count as a failure of the action.
    Run(acSyncFolders, -1);
    TMailAccount& a = Reload();
    EXPECT_FALSE(FServer->HasMailbox(SyncUser, "Later"));
    EXPECT_TRUE(FServer->HasMailbox(SyncUser, "INBOX/Later"));
    TMailFolder* later = FolderNamed(a, QStringLiteral("Later"));
    ASSERT_NE(later, nullptr);
    // The local tree follows the server: the folder was made at the top level and is moved below
    // the Inbox, in line with its row "INBOX/Later".
    EXPECT_EQ(later->idParent(), a.GetSpecialFolders(mftInbox));
    EXPECT_TRUE(HasFolderRow(QStringLiteral("INBOX/Later")));
}

TEST_F(IMAPSyncNet, gmailTakesOneNewTopLevelFolderPerRunBelowItsContainer) {
    // The container is a mailbox of its own, with the Sent mailbox below it.
    FServer->AddMailbox(SyncUser, "[Gmail]");
    FServer->AddMailbox(SyncUser, "[Gmail]/Sent Mail", "\\Sent");
    MakeAccount();
    Run(acSyncFolders, -1);
    {
        TMailAccount& a = Reload();
        TMailFolder* gmail = FolderNamed(a, QStringLiteral("[Gmail]"));
        ASSERT_NE(gmail, nullptr);
        TMailFolder* inbox = a.FindFolder(a.GetSpecialFolders(mftInbox));
        ASSERT_NE(inbox, nullptr);
        // Prepares the local side: the Inbox is put below the container, and two new folders
        // without mailboxes stand at the top level.
        inbox->SetidParent(gmail->idItem());
        inbox->Store(false);
        for (const char* name : {"Alpha", "Beta"}) {
            TMailFolder* f = a.Folders().AddNew();
            f->SetName(QString::fromLatin1(name));
            f->SetSyncType(4);
            f->Store(false);
        }
    }
    // Which of the two goes first follows the folders' stored order (their
    // ids are drawn at random): one per run, the other in the next.
    Run(acSyncFolders, -1);
    const bool alphaFirst = FServer->HasMailbox(SyncUser, "[Gmail]/Alpha");
    // Unequal answers mean that exactly one of the two exists after this run.
    EXPECT_NE(alphaFirst, FServer->HasMailbox(SyncUser, "[Gmail]/Beta"));
    EXPECT_FALSE(FServer->HasMailbox(SyncUser, "Alpha"));
    EXPECT_FALSE(FServer->HasMailbox(SyncUser, "Beta"));
    Run(acSyncFolders, -1);
    EXPECT_TRUE(FServer->HasMailbox(SyncUser, "[Gmail]/Alpha"));
    EXPECT_TRUE(FServer->HasMailbox(SyncUser, "[Gmail]/Beta"));
    // The folder that had to wait is checked in detail, whichever it was: its parent is now the
    // container and its row has the full path.
    const QString second = alphaFirst ? QStringLiteral("Beta") : QStringLiteral("Alpha");
    TMailAccount& a = Reload();
    EXPECT_EQ(FolderNamed(a, second)->idParent(), FolderNamed(a, QStringLiteral("[Gmail]"))->idItem());
    EXPECT_TRUE(HasFolderRow(QStringLiteral("[Gmail]/") + second));
}

TEST_F(IMAPSyncNet, folderListOnlyQueuesNoFolderSync) {
    FServer->AddMailbox(SyncUser, "Work");
    std::atomic<int> synced{0};
    // Counts instead of syncing. The counter is atomic because the routine runs on workers.
    SetIMAPActionRoutine(acSyncFolder, [&](TIMAPThread&) { ++synced; });
    MakeAccount();
    Run(acSyncFolders, -1);
    // The new mailbox has arrived as a folder, so the missing syncs are not due to a run that did
    // nothing.
    EXPECT_NE(FolderNamed(Reload(), QStringLiteral("Work")), nullptr);
    EXPECT_EQ(synced.load(), 0);
    SetIMAPActionRoutine(acSyncFolder, [](TIMAPThread& w) { w.SyncFolder(); });
}

// --- Messages ----------------------------------------------------------------

class IMAPMessageSyncNet : public IMAPSyncNet {
protected:
    // The account goes through a full sync while its mailboxes are empty. What a test adds
    // afterwards is therefore new mail of a known account and not part of a first sync, which
    // announces nothing.
    void SetUp() override {
        IMAPSyncNet::SetUp();
        FServer->AddMailbox(SyncUser, "Work");
        FServer->AddMailbox(SyncUser, "Trash", "\\Trash");
        FServer->AddMailbox(SyncUser, "Drafts", "\\Drafts");
        MakeAccount();
        SyncAll();
        TMailAccount& a = Reload();
        // Ids are kept instead of folder pointers, since each Reload invalidates the pointers.
        WorkID = FolderNamed(a, QStringLiteral("Work"))->idItem();
        InboxID = a.GetSpecialFolders(mftInbox);
    }
    // Changes the stored folder through a fresh copy. In these tests 1 stands for headers only, 2
    // for whole messages, 4 for whole messages when new or unread, and 0 for a folder that is not
    // on the server.
    void SetSyncType(qint64 idFolder, qint32 type) {
        TMailAccount& a = Reload();
        a.FindFolder(idFolder)->SetSyncType(type);
        a.FindFolder(idFolder)->Store(false);
    }
    // Returns the first message with the subject, or null. The pointer belongs to the list passed
    // in.
    TMessage* BySubject(TMessageList& list, const QString& subject) {
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetSubject() == subject) return list.Get(i);
        return nullptr;
    }
    // Records the ids of queued uploads instead of sending them.
    void RecordAppends() {
        SetIMAPActionRoutine(acAppendMessage, [this](TIMAPThread& w) {
            // Workers append under this lock. The tests read Appends after WaitIdle, when no
            // worker has an action left.
            std::lock_guard l(Lock);
            Appends.append(w.CurrentAction().ID);
        });
    }
    // Clears the two routines that tests of this class replace and leaves the rest of the
    // cleaning, including the stop of the threads, to the base.
    void TearDown() override {
        SetIMAPActionRoutine(acAppendMessage, {});
        SetIMAPActionRoutine(acMoveMessages, {});
        IMAPSyncNet::TearDown();
    }
    qint64 WorkID = 0;
    qint64 InboxID = 0;
    std::mutex Lock;
    QStringList Appends;
};

TEST_F(IMAPMessageSyncNet, headersOnlyFolderFetchesOnlyTheSmallUnreadInboxMessageWhole) {
    SetSyncType(InboxID, 1);
    std::atomic<int> tested{0};
    // A score of 0.0 keeps the message in the Inbox, so the counts below are not disturbed by a
    // move to the spam folder.
    MailArrivalHooks().TestMessage = [&](TMessage&) {
        ++tested;
        return 0.0;
    };
    // The three messages differ in one respect each: 500 KB and unread, 2 MB and unread, small but
    // read. The size limit lies between the first two.
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("small@x", "Ann <ann@example.test>", "Small", 500 * 1024));
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("big@x", "Ann <ann@example.test>", "Big", 2 * 1024 * 1024));
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("seen@x", "Ann <ann@example.test>", "Seen"), {"\\Seen"});
    Run(acSyncFolder, InboxID);
    auto stored = Stored(InboxID);
    ASSERT_EQ(stored->Count(), 3);
    ASSERT_NE(BySubject(*stored, QStringLiteral("Small")), nullptr);
    EXPECT_TRUE(BySubject(*stored, QStringLiteral("Small"))->FullLoaded());
    EXPECT_FALSE(BySubject(*stored, QStringLiteral("Big"))->FullLoaded());
    EXPECT_FALSE(BySubject(*stored, QStringLiteral("Seen"))->FullLoaded());
    EXPECT_FALSE(BySubject(*stored, QStringLiteral("Seen"))->Unread());
    // The spam test ran once, for the one message that was fetched whole.
    EXPECT_EQ(tested.load(), 1);
    // Messages stored with headers alone are paired like the others, so each of the three has its
    // row.
    EXPECT_EQ(RowCount(InboxID), 3);
    // Three messages took the UIDs 1 to 3, and the highest is remembered for the folder.
    EXPECT_EQ(GetFolderLastUID(*DB, InboxID), 3);
    // Nothing changed: a second run stores and fetches nothing new.
    Run(acSyncFolder, InboxID);
    EXPECT_EQ(Stored(InboxID)->Count(), 3);
    EXPECT_EQ(RowCount(InboxID), 3);
}

TEST_F(IMAPMessageSyncNet, wholeFolderAndTheNewOrUnseenRule) {
    // Three days back is clearly before today in any time zone, so the age does not count in
    // favour of fetching the body.
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::RFC2822Date).toLatin1();
    const qint64 seen =
        FServer->AddMessage(SyncUser, "Work", MakeMessage("a@x", "Bob <bob@example.test>", "Old seen", 200, old), {"\\Seen"});
    const qint64 unseen = FServer->AddMessage(SyncUser, "Work", MakeMessage("b@x", "Bob <bob@example.test>", "Old unseen", 200, old));
    // Local time, as the rule speaks of today. The message is read, so its date is the sole reason
    // to fetch it whole.
    const QByteArray now = QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
    const qint64 today =
        FServer->AddMessage(SyncUser, "Work", MakeMessage("t@x", "Bob <bob@example.test>", "Seen today", 200, now), {"\\Seen"});
    Run(acSyncFolder, WorkID); // SyncType 4
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 3);
    EXPECT_FALSE(BySubject(*stored, QStringLiteral("Old seen"))->FullLoaded());
    EXPECT_TRUE(BySubject(*stored, QStringLiteral("Old unseen"))->FullLoaded());
    EXPECT_TRUE(BySubject(*stored, QStringLiteral("Seen today"))->FullLoaded());
    // The headers were asked for of the read messages only (the unread one
    // comes whole anyway); each message's body once.
    QList<QByteArray> headerSets, bodySets;
    for (const QByteArray& c : FServer->Commands()) {
        const qsizetype at = c.indexOf("UID FETCH ");
        if (at < 0) continue;
        // Cuts the UID set out of the command: it starts ten characters after the match, the
        // length of "UID FETCH ", and ends at the next space. "UID FETCH 1,3 (…" gives "1,3".
        const QByteArray set = c.mid(at + 10, c.indexOf(' ', at + 10) - at - 10);
        if (c.contains("RFC822.HEADER")) headerSets.append(set);
        if (c.contains("BODY.PEEK[]")) bodySets.append(set);
    }
    // Expands the sets to single UIDs, so the check does not depend on how the client groups them:
    // "1:2,5" gives 1, 2 and 5. For a part without a colon the first and the last end are the same
    // element.
    const auto uids = [](const QList<QByteArray>& Sets) {
        QList<qint64> out;
        for (const QByteArray& set : Sets)
            for (const QByteArray& part : set.split(',')) {
                const QList<QByteArray> ends = part.split(':');
                for (qint64 u = ends.first().toLongLong(); u <= ends.last().toLongLong(); ++u) out.append(u);
            }
        std::sort(out.begin(), out.end());
        return out;
    };
    // With UIDs 1 to 3 in the order added, headers are asked for 1 and 3 and bodies for 2 and 3.
    // The read message of today is in both: its header comes first and decides that the body is
    // wanted.
    EXPECT_EQ(uids(headerSets), (QList<qint64>{seen, today}));
    EXPECT_EQ(uids(bodySets), (QList<qint64>{unseen, today}));

    SetSyncType(WorkID, 2);
    // Old and read, so the rule for type 4 would have stored just its headers. Type 2 alone
    // explains the body.
    FServer->AddMessage(SyncUser, "Work", MakeMessage("c@x", "Bob <bob@example.test>", "Whole", 200, old), {"\\Seen"});
    Run(acSyncFolder, WorkID);
    stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 4);
    EXPECT_TRUE(BySubject(*stored, QStringLiteral("Whole"))->FullLoaded());
    // A whole-message folder also fetches the bodies of header-only messages.
    EXPECT_TRUE(BySubject(*stored, QStringLiteral("Old seen"))->FullLoaded());
}

// Whole messages go in batches of one command and one write transaction,
// their columns compressed ahead on helper threads: every message of more
// than one batch is stored as the server has it, with its row, whatever its
// form (a body without a final line break, an attachment split out).
TEST_F(IMAPMessageSyncNet, wholeMessagesOfSeveralBatchesAreStoredAsTheServerHasThem) {
    // All messages below are read. Without this type they would be kept as headers and no batch of
    // bodies would be asked for.
    SetSyncType(WorkID, 2);
    const QByteArray attachment =
        "From: Bob <bob@example.test>\r\nTo: erin@example.test\r\nSubject: With file\r\nMessage-ID: <f@x>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\nSee the file.\r\n--b\r\nContent-Type: application/octet-stream; "
        "name=\"a.bin\"\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n--b--\r\n";
    // Keyed by subject, since the order of the stored list is not what this test is about.
    QMap<QString, QByteArray> plain;
    for (int i = 0; i < 230; ++i) {
        const QByteArray subject = "Batch " + QByteArray::number(i);
        // Sizes grow with the index, from at least 100 bytes of body up to at least 9260, so a
        // batch holds messages of quite different length.
        QByteArray raw = MakeMessage("batch" + QByteArray::number(i) + "@x", "Bob <bob@example.test>", subject, 100 + i * 40);
        // True for 7, 57, 107, 157 and 207, so messages without a final break occur early and late
        // in the run and not in one batch alone.
        if (i % 50 == 7) raw.chop(2); // no line break at the end
        plain.insert(QString::fromLatin1(subject), raw);
        FServer->AddMessage(SyncUser, "Work", raw, {"\\Seen"});
    }
    FServer->AddMessage(SyncUser, "Work", attachment, {"\\Seen"});
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 231);
    EXPECT_EQ(RowCount(WorkID), 231);
    int same = 0;
    for (qsizetype i = 0; i < stored->Count(); ++i) {
        TMessage* m = stored->Get(i);
        EXPECT_TRUE(m->FullLoaded()) << m->GetSubject().toStdString();
        if (!plain.contains(m->GetSubject())) continue;
        QByteArray want = plain.value(m->GetSubject());
        // The stored source ends with a line break even where the server's copy has none, so the
        // expected text is completed in the same way.
        if (!want.endsWith("\r\n")) want += "\r\n";
        if (m->SourceText() == want) ++same;
        else ADD_FAILURE() << m->GetSubject().toStdString();
    }
    // Counts the texts that are equal byte for byte. Together with the map of 230 subjects it
    // shows that no message was skipped by the check above.
    EXPECT_EQ(same, 230);
    TMessage* file = BySubject(*stored, QStringLiteral("With file"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from AttachmentNameView where idParent=:P0"),
                                   file->idItem()),
              1);
    // The encoded content has left the source text and is held as an attachment, of which there is
    // one.
    EXPECT_FALSE(file->SourceText().contains("AAECAwQF"));
}

// Batches of whole messages asked for while the batch before is stored
// still come in the server's order: every message once, with its row, its
// id following its place on the server; the connection is in step after
// the run, so that the next run finds the message added since.
TEST_F(IMAPMessageSyncNet, wholeMessagesAskedAheadKeepTheServersOrder) {
    SetSyncType(WorkID, 2);
    constexpr int count = 650; // four commands, the last one short
    for (int i = 0; i < count; ++i)
        FServer->AddMessage(SyncUser, "Work",
                            MakeMessage("ahead" + QByteArray::number(i) + "@x", "Bob <bob@example.test>",
                                        "Ahead " + QByteArray::number(i), 100 + (i % 7) * 300),
                            {"\\Seen"});
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), count);
    EXPECT_EQ(RowCount(WorkID), count);
    // Marks each number once. Since the total is also 650, a repeated number would mean that
    // another one is missing.
    std::vector<bool> seen(count, false);
    for (qsizetype i = 0; i < stored->Count(); ++i) {
        TMessage* m = stored->Get(i);
        bool ok = false;
        // Takes off "Ahead ", six characters, and reads the rest: "Ahead 42" gives 42.
        const int n = m->GetSubject().mid(6).toInt(&ok);
        ASSERT_TRUE(ok && n >= 0 && n < count) << m->GetSubject().toStdString();
        EXPECT_FALSE(seen[size_t(n)]) << "stored twice: " << n;
        seen[size_t(n)] = true;
        EXPECT_TRUE(m->FullLoaded()) << n;
    }
    // The bodies were asked for in rising UID ranges, each UID once.
    std::vector<std::pair<qint64, qint64>> ranges;
    for (const QByteArray& c : FServer->Commands()) {
        const qsizetype at = c.indexOf("UID FETCH ");
        if (at < 0 || !c.contains("BODY.PEEK[]")) continue;
        const QByteArray set = c.mid(at + 10, c.indexOf(' ', at + 10) - at - 10);
        // -1 means no UID read yet. For a set like "201:300,305" the pair becomes 201 and 305;
        // gaps inside a set do not matter here.
        qint64 low = -1, high = -1;
        for (const QByteArray& part : set.split(','))
            for (const QByteArray& n : part.split(':')) {
                const qint64 v = n.toLongLong();
                low = low < 0 ? v : std::min(low, v);
                high = std::max(high, v);
            }
        ranges.emplace_back(low, high);
    }
    ASSERT_EQ(ranges.size(), 4u);
    // Each command must begin above the end of the one before. Equal or overlapping ends would
    // mean a UID asked for twice.
    for (size_t i = 1; i < ranges.size(); ++i) EXPECT_GT(ranges[i].first, ranges[i - 1].second) << i;
    // If an answer from the batches were still unread on the connection, this run would take it
    // for its own and miss the new message.
    FServer->AddMessage(SyncUser, "Work", MakeMessage("late@x", "Bob <bob@example.test>", "Late"), {"\\Seen"});
    Run(acSyncFolder, WorkID);
    stored = Stored(WorkID);
    EXPECT_EQ(stored->Count(), count + 1);
    EXPECT_NE(BySubject(*stored, QStringLiteral("Late")), nullptr);
}

TEST_F(IMAPMessageSyncNet, serverFlagsWinAndReadMailLeavesTheNewMailList) {
    QList<qint64> dropped;
    // Called with the id of a message that no longer belongs to the new mail. The list must
    // contain exactly one id at the end, so the first run, with the message unread, reports
    // nothing.
    MailArrivalHooks().DeleteNewMessage = [&](qint64 id) { dropped.append(id); };
    const qint64 uid = FServer->AddMessage(SyncUser, "Work", MakeMessage("f@x", "Cy <cy@example.test>", "Flags"));
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_TRUE(stored->Get(0)->Unread());
    const qint64 id = stored->Get(0)->idItem();
    // SetFlags replaces the whole set on the server. The two system flags become the read and the
    // flagged state, and the keyword "Project" becomes a tag.
    ASSERT_TRUE(FServer->SetFlags(SyncUser, "Work", uid, {"\\Seen", "\\Flagged", "Project"}));
    // The arrival in the first run has already sent events. Clearing them ties the event checked
    // below to the change of flags.
    Main.Types.clear();
    Run(acSyncFolder, WorkID);
    stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 1);
    // The same local id: the message was updated in place and not fetched as a new one.
    EXPECT_EQ(stored->Get(0)->idItem(), id);
    EXPECT_FALSE(stored->Get(0)->Unread());
    EXPECT_TRUE(stored->Get(0)->Flagged());
    EXPECT_TRUE(stored->Get(0)->HasTag(QStringLiteral("Project")));
    EXPECT_EQ(dropped, QList<qint64>{id});
    EXPECT_TRUE(Main.Types.contains(MailUnreadCountsEventType));
}

TEST_F(IMAPMessageSyncNet, oneChangeAmongManyUnchangedMessagesIsStillCarried) {
    SetSyncType(WorkID, 2);
    // The old date and \Seen keep these messages out of any rule for new mail, so changes of the
    // folder come from the steps of this test alone.
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::RFC2822Date).toLatin1();
    std::vector<qint64> uids;
    for (int i = 0; i < 20; ++i)
        uids.push_back(FServer->AddMessage(
            SyncUser, "Work",
            MakeMessage("m" + QByteArray::number(i) + "@x", "Ed <ed@example.test>", "M" + QByteArray::number(i), 200, old),
            {"\\Seen"}));
    Run(acSyncFolder, WorkID);
    ASSERT_EQ(MessageCount(WorkID), 20);
    // Nothing changed on either side: all stays as it was.
    Run(acSyncFolder, WorkID);
    EXPECT_EQ(MessageCount(WorkID), 20);
    EXPECT_EQ(RowCount(WorkID), 20);

    // A server flag change in one message.
    ASSERT_TRUE(FServer->SetFlags(SyncUser, "Work", uids[7], {"\\Flagged"}));
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_NE(BySubject(*stored, QStringLiteral("M7")), nullptr);
    EXPECT_TRUE(BySubject(*stored, QStringLiteral("M7"))->Unread());
    EXPECT_TRUE(BySubject(*stored, QStringLiteral("M7"))->Flagged());
    EXPECT_FALSE(BySubject(*stored, QStringLiteral("M8"))->Unread());

    // Each change below follows a run that found the folder in order, so the
    // next run would take the folder as it is unless the change shows.
    const auto settle = [&] { Run(acSyncFolder, WorkID); };
    // This run brings the folder into a state known to be in order, so the change made next is the
    // one thing that can make the following run look closer.
    settle();
    // A local flag change the server does not know: the server's flags win.
    const qint64 m3 = BySubject(*stored, QStringLiteral("M3"))->idItem();
    // Written past the message operations, so nothing is queued for the server. There the message
    // still has \Seen, and the sync sets it back to read.
    DB->ExecWriteSQL(1, QStringLiteral("update MessageView set Unread=1 where idMessage=:P0"), m3, false);
    Run(acSyncFolder, WorkID);
    stored = Stored(WorkID);
    EXPECT_FALSE(BySubject(*stored, QStringLiteral("M3"))->Unread());

    // A message deleted here only: its server copy is deleted.
    settle();
    // The message goes but its row stays. That difference is how the sync tells a deletion made
    // here from a message that is new on the server.
    DB->ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), m3, false);
    Run(acSyncFolder, WorkID);
    EXPECT_EQ(MessageCount(WorkID), 19);
    EXPECT_EQ(RowCount(WorkID), 19);
    bool deleted = false;
    for (const auto& m : FServer->Messages(SyncUser, "Work"))
        if (m.UID == uids[3]) deleted = m.Flags.contains("\\Deleted");
    EXPECT_TRUE(deleted);

    // A body lost here in a whole-message folder is fetched again.
    settle();
    const qint64 m5 = BySubject(*stored, QStringLiteral("M5"))->idItem();
    // The message and its row remain, just the body is missing. Counts alone would not reveal this
    // change.
    DB->ExecWriteSQL(1, QStringLiteral("update MessageView set Body=null where idMessage=:P0"), m5, false);
    Run(acSyncFolder, WorkID);
    stored = Stored(WorkID);
    ASSERT_NE(BySubject(*stored, QStringLiteral("M5")), nullptr);
    EXPECT_TRUE(BySubject(*stored, QStringLiteral("M5"))->FullLoaded());

    // Nothing written since a run found the folder in order: the next run
    // takes it as it is without reading its rows.
    const auto rowReads = [] {
        // Counts how often the log notes the reading of rows and returns -1 when the log cannot be
        // opened. The check for more than zero makes sure that the marker is really written, since
        // otherwise equal counts would prove nothing.
        QFile log(MailLogFileName());
        return log.open(QIODevice::ReadOnly) ? log.readAll().count("SyncInfo.Count") : qsizetype(-1);
    };
    settle();
    const qsizetype reads = rowReads();
    ASSERT_GT(reads, 0);
    Run(acSyncFolder, WorkID);
    // The count did not move, so the second run left the rows unread.
    EXPECT_EQ(rowReads(), reads);
    EXPECT_EQ(MessageCount(WorkID), 19);
    // A pairing row dropped by another writer: the rows are read again and
    // the message is paired anew by its headers, neither fetched twice nor
    // deleted.
    const qint64 m9 = BySubject(*Stored(WorkID), QStringLiteral("M9"))->idItem();
    // Here the message stays and the row goes, the reverse of the deletion above. Taken naively,
    // the server's copy would look new and the local one would look like an upload.
    DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=7 and idLocalRecord=:P0"), m9, false);
    ASSERT_EQ(RowCount(WorkID), 18);
    Run(acSyncFolder, WorkID);
    EXPECT_GT(rowReads(), reads);
    EXPECT_EQ(MessageCount(WorkID), 19);
    EXPECT_EQ(RowCount(WorkID), 19);
    EXPECT_NE(BySubject(*Stored(WorkID), QStringLiteral("M9")), nullptr);
}

TEST_F(IMAPMessageSyncNet, deletionsTravelBothWays) {
    const qint64 uid1 = FServer->AddMessage(SyncUser, "Work", MakeMessage("d1@x", "Di <di@example.test>", "One"));
    const qint64 uid2 = FServer->AddMessage(SyncUser, "Work", MakeMessage("d2@x", "Di <di@example.test>", "Two"));
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 2);
    const qint64 two = BySubject(*stored, QStringLiteral("Two"))->idItem();
    // The two messages are deleted on opposite sides, so one run has to carry both directions.
    ASSERT_TRUE(FServer->RemoveMessage(SyncUser, "Work", uid1));
    DB->ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), two, false);
    Run(acSyncFolder, WorkID);
    EXPECT_EQ(MessageCount(WorkID), 0);
    EXPECT_EQ(RowCount(WorkID), 0);
    const auto left = FServer->Messages(SyncUser, "Work");
    ASSERT_EQ(left.size(), 1u);
    // The server keeps the message deleted here with \Deleted set, while the one removed there is
    // simply gone. Locally neither a message nor a row is left.
    EXPECT_EQ(left[0].UID, uid2);
    EXPECT_TRUE(left[0].Flags.contains("\\Deleted"));
}

TEST_F(IMAPMessageSyncNet, aRefusedServerDeletionRollsTheRemovalsBack) {
    FServer->AddMessage(SyncUser, "Work", MakeMessage("x1@x", "Di <di@example.test>", "Stays"));
    FServer->AddMessage(SyncUser, "Work", MakeMessage("x2@x", "Di <di@example.test>", "Deleted here"));
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 2);
    DB->ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"),
                     BySubject(*stored, QStringLiteral("Deleted here"))->idItem(), false);
    // Refuses one UID STORE, the one that would mark the server's copy as deleted. The next run
    // gets a normal answer.
    FServer->Script("UID STORE", {"{tag} NO Store refused\r\n", false, false, true});
    // Queued directly instead of through Run, because Run would report the expected error as a
    // failure.
    Manager().AddAction(acSyncFolder, WorkID);
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(Manager().ThreadsError(), QString());
    EXPECT_EQ(RowCount(WorkID), 2); // the row of the deleted message is kept for the next run
    // The kept row still says that the message was deleted here, so this run repeats the request,
    // and the row goes once the server has agreed.
    Run(acSyncFolder, WorkID);
    EXPECT_EQ(RowCount(WorkID), 1);
    EXPECT_EQ(MessageCount(WorkID), 1);
    int deleted = 0;
    for (const auto& m : FServer->Messages(SyncUser, "Work")) deleted += m.Flags.contains("\\Deleted");
    EXPECT_EQ(deleted, 1);
}

TEST_F(IMAPMessageSyncNet, newUIDValidityKeepsTheLocalMessages) {
    FServer->AddMessage(SyncUser, "Work", MakeMessage("v1@x", "Ed <ed@example.test>", "V1"));
    FServer->AddMessage(SyncUser, "Work", MakeMessage("v2@x", "Ed <ed@example.test>", "V2"));
    // A message without Message-Id is never matched: it comes again.
    Run(acSyncFolder, WorkID);
    auto before = Stored(WorkID);
    ASSERT_EQ(before->Count(), 2);
    QSet<qint64> ids;
    for (qsizetype i = 0; i < before->Count(); ++i) ids.insert(before->Get(i)->idItem());
    // A new UIDVALIDITY makes all known UIDs of the mailbox void. The messages have to be paired
    // again by other means or they would be fetched a second time.
    FServer->SetUIDValidity(SyncUser, "Work", 777);
    Run(acSyncFolder, WorkID);
    auto after = Stored(WorkID);
    ASSERT_EQ(after->Count(), 2);
    // The ids are the old ones: the messages were kept and paired anew, not deleted and stored
    // again.
    for (qsizetype i = 0; i < after->Count(); ++i) EXPECT_TRUE(ids.contains(after->Get(i)->idItem()));
    EXPECT_EQ(RowCount(WorkID), 2);
    // The folder's own row keeps the UIDVALIDITY of the last sync in its Hash column, which is how
    // the next change is noticed.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select Hash from SyncInfoView where SyncType=7 and idDatabase=0 and "
                                                  "idLocalRecord=:P0"),
                                   WorkID),
              777);
}

TEST_F(IMAPMessageSyncNet, movesArePointedAtTheirNewUIDs) {
    FServer->AddMailbox(SyncUser, "Keep");
    // Fetches the folder list alone; the messages of Work are synced later, when they exist.
    Run(acSyncFolders, -1);
    const qint64 keep = FolderNamed(Reload(), QStringLiteral("Keep"))->idItem();
    {
        TMailAccount& a = Reload();
        TMailFolder* made = a.Folders().AddNew(); // no mailbox yet: the move creates it
        made->SetName(QStringLiteral("Made"));
        made->Store(false);
    }
    // Reloaded once more, so the id is that of the stored folder.
    const qint64 made = FolderNamed(Reload(), QStringLiteral("Made"))->idItem();
    for (const char* id : {"m1@x", "m2@x", "m3@x"})
        FServer->AddMessage(SyncUser, "Work", MakeMessage(id, "Fay <fay@example.test>", id));
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 3);
    // The move as the message operations do it: locally first, then on the server.
    SetIMAPActionRoutine(acMoveMessages, [this](TIMAPThread& w) {
        const TIMAPActionData a = w.CurrentAction();
        // The folders are needed before FolderPath can turn the ids of source and target into
        // mailbox names.
        w.Account()->LoadFolders();
        // Loads the rows of the source folder, from which LocalIDsToUIDSet takes the UIDs. It
        // happens before the local move, while the messages still lie in that folder.
        w.SyncInfo().Load(qint32(idAccount), qint32(a.idFolder));
        w.CheckResult(w.IMAP().SelectMailBox(w.FolderPath(a.idFolder)));
        const qint64 target = a.Data1.toLongLong();
        const QString set = w.LocalIDsToUIDSet(a.ID);
        MoveLocally(w, a.ID.toLongLong(), target);
        // The steps depend on each other: after a move that was carried out, the server's COPYUID
        // answer gives the new UIDs, and where it is missing the messages are matched by their
        // headers. A move that failed touches no row.
        if (w.MoveToMailBox(set, w.FolderPath(target)) && !w.ApplyCopyUID(target)) w.MatchMovedMessages(target, a.ID);
    });
    // COPYUID of MOVE.
    TMessage* first = BySubject(*stored, QStringLiteral("m1@x"));
    // The ID list holds local message ids, and the target folder goes into the first data field as
    // a number.
    Manager().AddAction(acMoveMessages, WorkID, QString::number(first->idItem()), QString::number(keep));
    ASSERT_TRUE(WaitIdle());
    auto inKeep = FServer->Messages(SyncUser, "Keep");
    ASSERT_EQ(inKeep.size(), 1u);
    // The row now stands under the target folder with the UID the server gave the moved copy, so
    // the target's next sync knows the message.
    EXPECT_EQ(RowUID(keep, first->idItem()),
              inKeep[0].UID);
    // A missing target is created on [TRYCREATE].
    TMessage* second = BySubject(*stored, QStringLiteral("m2@x"));
    // The same move into a folder that exists locally alone. The server refuses at first, and the
    // mailbox is created on the way.
    Manager().AddAction(acMoveMessages, WorkID, QString::number(second->idItem()), QString::number(made));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(FServer->HasMailbox(SyncUser, "Made"));
    auto inMade = FServer->Messages(SyncUser, "Made");
    ASSERT_EQ(inMade.size(), 1u);
    EXPECT_EQ(RowUID(made, second->idItem()),
              inMade[0].UID);
}

TEST_F(IMAPMessageSyncNet, movesWithoutCopyUIDAreMatchedByTheirHeaders) {
    FServer->AddMailbox(SyncUser, "Keep");
    FServer->DropCapability("MOVE"); // COPY, then \Deleted: the last answer carries no COPYUID
    // A client learns the capabilities when it connects. Cutting the connections makes the workers
    // log in again and see the shorter list.
    FServer->CutAll();
    Run(acSyncFolders, -1);
    const qint64 keep = FolderNamed(Reload(), QStringLiteral("Keep"))->idItem();
    // An older message in the target makes the match meaningful: picking simply the sole message
    // there would not be enough.
    FServer->AddMessage(SyncUser, "Keep", MakeMessage("k0@x", "Gil <gil@example.test>", "Already there"));
    Run(acSyncFolder, keep);
    FServer->AddMessage(SyncUser, "Work", MakeMessage("k1@x", "Gil <gil@example.test>", "Moved"));
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 1);
    const qint64 id = stored->Get(0)->idItem();
    SetIMAPActionRoutine(acMoveMessages, [this](TIMAPThread& w) {
        const TIMAPActionData a = w.CurrentAction();
        w.Account()->LoadFolders();
        // Loaded before MoveLocally, so the UIDs are still found below although the message has
        // already left the folder in the database.
        w.SyncInfo().Load(qint32(idAccount), qint32(a.idFolder));
        w.CheckResult(w.IMAP().SelectMailBox(w.FolderPath(a.idFolder)));
        const qint64 target = a.Data1.toLongLong();
        MoveLocally(w, a.ID.toLongLong(), target);
        if (w.MoveToMailBox(w.LocalIDsToUIDSet(a.ID), w.FolderPath(target)) && !w.ApplyCopyUID(target))
            w.MatchMovedMessages(target, a.ID);
    });
    Manager().AddAction(acMoveMessages, WorkID, QString::number(id), QString::number(keep));
    ASSERT_TRUE(WaitIdle());
    const auto inKeep = FServer->Messages(SyncUser, "Keep");
    ASSERT_EQ(inKeep.size(), 2u);
    // The last message in the target is the moved one. A wrong match would give the UID of the
    // message that was there before.
    EXPECT_EQ(RowUID(keep, id),
              inKeep.back().UID);
}

TEST_F(IMAPMessageSyncNet, localOnlyMessagesAreUploadedOrDropped) {
    RecordAppends();
    TMailAccount& a = Reload();
    const qint64 outbox = a.GetSpecialFolders(mftOutbox);
    ASSERT_NE(outbox, 0);
    // Stores a message with the given source directly in the database. It gets no row, so to the
    // sync it exists on this side alone.
    auto add = [&](qint64 folder, const QByteArray& source) {
        TMessageList list(*DB);
        TMessage* m = list.AddNew();
        m->SetidFolder(folder);
        m->SetidAccount(idAccount);
        m->SetSourceText(source);
        m->Store(false, true, true);
        return m->idItem();
    };
    const QByteArray whole = MakeMessage("w@x", "Erin <erin@example.test>", "Complete");
    // Cut before the blank line, so just headers remain. Such a message has no body that could be
    // uploaded, and without a copy on the server it is dropped.
    const qint64 headerOnly = add(WorkID, whole.left(whole.indexOf("\r\n\r\n")));
    const qint64 complete = add(WorkID, whole);
    // Sender and recipient are the same address. Kept in the Outbox, it must be neither uploaded
    // nor removed by that folder's sync.
    QByteArray self = MakeMessage("s@x", "Erin <erin@example.test>", "To myself");
    const qint64 toSelf = add(outbox, self);
    Run(acSyncFolder, WorkID);
    Run(acSyncFolder, outbox);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), headerOnly), 0);
    EXPECT_TRUE(Appends.contains(QString::number(complete)));
    // An Outbox message is waiting to be sent, not missing on the server, so no append is queued
    // for it.
    EXPECT_FALSE(Appends.contains(QString::number(toSelf)));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), toSelf), 1);
}

TEST_F(IMAPMessageSyncNet, editedDraftIsQueuedForUpload) {
    RecordAppends();
    const qint64 drafts = Reload().GetSpecialFolders(mftDrafts);
    FServer->AddMessage(SyncUser, "Drafts", MakeMessage("draft@x", "Erin <erin@example.test>", "Draft"));
    Run(acSyncFolder, drafts);
    auto stored = Stored(drafts);
    ASSERT_EQ(stored->Count(), 1);
    // A draft with headers alone could not be uploaded again, so the body has to be here before
    // the edit is simulated.
    ASSERT_TRUE(stored->Get(0)->FullLoaded());
    // Edited after its row was written (both in UTC): the row is put an hour back.
    DB->ExecWriteSQL(1, QStringLiteral("update MessageView set Created=dateadd(-1 second to current_timestamp) where idMessage=:P0"),
                     stored->Get(0)->idItem(), false);
    // The message now counts as written a second ago and its row as about an hour old. The draft
    // is thus newer than its last known state on the server, which is what calls for an upload.
    DB->ExecWriteSQL(1, QStringLiteral("update SyncInfoView set LastChanged=dateadd(-1 hour to LastChanged) where "
                                       "SyncType=7 and idLocalRecord=:P0"),
                     stored->Get(0)->idItem(), false);
    Run(acSyncFolder, drafts);
    EXPECT_TRUE(Appends.contains(QString::number(stored->Get(0)->idItem())));
}

TEST_F(IMAPMessageSyncNet, outboxSyncWithSendFlagStartsSendingEvenWhenItCannotSelect) {
    TMailAccount& a = Reload();
    const qint64 outbox = a.GetSpecialFolders(mftOutbox);
    {
        // Only mail of the account's own identities waits to be sent.
        TMailIdentity* identity = a.GetIdentities().AddNew();
        // The address equals the sender of the message below, which makes the message one of the
        // account's own.
        identity->SetidAccount(idAccount);
        identity->SetEmail(QStringLiteral("erin@example.test"));
        identity->Store(false);
        TMessageList list(*DB);
        TMessage* m = list.AddNew();
        m->SetidFolder(outbox);
        m->SetidAccount(idAccount);
        m->SetSourceText(MakeMessage("o@x", "Erin <erin@example.test>", "Out"));
        m->Store(false, true, true);
    }
    // Confirms the premise: there is no mailbox to select, so a start of the sending cannot depend
    // on a successful selection.
    EXPECT_FALSE(FServer->HasMailbox(SyncUser, "Outbox"));
    // The "1" goes into the second data field and asks for sending after the sync. Run also checks
    // that the missing mailbox leaves no error.
    Run(acSyncFolder, outbox, QString(), QStringLiteral("1"));
    bool sending = false;
    // Looks through the running mail threads for one in send mode. The account is compared too, so
    // a sending thread of another account would not count.
    ForEachMailThread([&](TMailThread& t) { sending = sending || (t.Mode() == mtmSend && t.idAccount() == idAccount); });
    EXPECT_TRUE(sending);
}

// --- Arrival -------------------------------------------------------------------

class IMAPArrivalNet : public IMAPMessageSyncNet {
protected:
    // Builds a rule with one condition, the subject containing a text, and one action. The name is
    // derived from the subject.
    void AddRule(const QString& subject, qint32 action, qint64 idFolder, bool afterSpam = true) {
        TMailRuleList rules(*DB);
        TMailRule* r = rules.AddNew();
        r->SetName(QStringLiteral("Rule ") + subject);
        r->SetApplySpamFilter(afterSpam);
        TMailRuleCondition* c = r->AddNewCondition();
        c->Field = rfSubject;
        c->Check = rcContains;
        c->Text = subject;
        TMailRuleAction* a = r->AddNewAction();
        a->Action = action;
        a->idFolder = qint32(idFolder);
        rules.Store(false);
        // Conditions and actions are stored by a call of their own after the rules. Without it the
        // rule would exist but match and do nothing.
        rules.StoreCondActions(false);
    }
    // Keeps the id and the silent mark of each reported message. The hook is called from workers,
    // hence the lock.
    void RecordNewMail() {
        MailArrivalHooks().OnNewMessage = [this](TMessage& m) {
            std::lock_guard l(Lock);
            NewMail.append({m.idItem(), m.DoNotNotify});
        };
    }
    QList<std::pair<qint64, bool>> NewMail;
};

TEST_F(IMAPArrivalNet, moveRuleMovesTheServerCopyToo) {
    // The second message does not contain the text and shows that the rule leaves other mail in
    // the Inbox.
    AddRule(QStringLiteral("[work]"), raMove, WorkID);
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("r1@x", "Hal <hal@example.test>", "[work] plan"));
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("r2@x", "Hal <hal@example.test>", "Lunch"));
    Run(acSyncFolder, InboxID);
    EXPECT_EQ(MessageCount(InboxID), 1);
    EXPECT_EQ(MessageCount(WorkID), 1);
    // Both counts on the server are checked: one message in Work and one left in INBOX mean a move
    // and not a copy.
    ASSERT_EQ(FServer->Messages(SyncUser, "Work").size(), 1u);
    EXPECT_EQ(FServer->Messages(SyncUser, "INBOX").size(), 1u);
    // The moved copy is found again by the target's sync, not fetched twice.
    Run(acSyncFolder, WorkID);
    EXPECT_EQ(MessageCount(WorkID), 1);
    // One row for one message: the moved message was paired with its copy in the target.
    EXPECT_EQ(RowCount(WorkID), 1);
}

TEST_F(IMAPArrivalNet, deleteRuleMovesToDeletedItemsOnBothSidesAsRead) {
    const qint64 deleted = Reload().GetSpecialFolders(mftDeletedItems);
    // No folder is given; the delete action finds Deleted Items through the account's role.
    AddRule(QStringLiteral("Offer"), raDelete, 0);
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("o1@x", "Ivy <ivy@example.test>", "Offer inside"));
    Run(acSyncFolder, InboxID);
    EXPECT_EQ(MessageCount(InboxID), 0);
    ASSERT_EQ(MessageCount(deleted), 1);
    EXPECT_FALSE(Stored(deleted)->Get(0)->Unread());
    const auto trash = FServer->Messages(SyncUser, "Trash");
    ASSERT_EQ(trash.size(), 1u);
    // The read state travels along: the copy in Trash has \Seen although the message arrived
    // unread.
    EXPECT_TRUE(trash[0].Flags.contains("\\Seen"));
    EXPECT_TRUE(FServer->Messages(SyncUser, "INBOX").empty());
}

TEST_F(IMAPArrivalNet, spamGoesToANewSpamFolderAndIsLearnt) {
    // A global setting, set back directly after the run so that later tests start from the usual
    // value.
    Settings::SpamFilter::MarkRead.Set(true);
    // The score decides by the subject: 0.99 is taken as spam, 0.1 is not. One message of each
    // kind shows both ways in a single run.
    MailArrivalHooks().TestMessage = [](TMessage& m) { return m.GetSubject().contains(QLatin1String("pills")) ? 0.99 : 0.1; };
    QList<std::pair<QString, bool>> learnt;
    MailArrivalHooks().AddMessage = [&](TMessage& m, TMailAccount&, bool spam) { learnt.append({m.GetSubject(), spam}); };
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("s1@x", "Spam <spam@example.test>", "Cheap pills"));
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("s2@x", "Jo <jo@example.test>", "Hello"));
    Run(acSyncFolder, InboxID);
    Settings::SpamFilter::MarkRead.Set(false);
    TMailAccount& a = Reload();
    const qint64 spam = a.GetSpecialFolders(mftSpam);
    // The account began without such a mailbox on the server; the role is filled by the arrival of
    // the first spam.
    ASSERT_NE(spam, 0);
    ASSERT_EQ(MessageCount(spam), 1);
    EXPECT_FALSE(Stored(spam)->Get(0)->Unread());
    EXPECT_EQ(MessageCount(InboxID), 1);
    // The spam mailbox did not exist: the move made it.
    const QByteArray box = FolderPathOf(a, spam).toUtf8();
    ASSERT_EQ(FServer->Messages(SyncUser, box).size(), 1u);
    EXPECT_TRUE(FServer->Messages(SyncUser, box)[0].Flags.contains("\\Seen"));
    EXPECT_TRUE(learnt.contains({QStringLiteral("Cheap pills"), true}));
    // The good message is learnt as well, with false, so both verdicts reach the filter.
    EXPECT_TRUE(learnt.contains({QStringLiteral("Hello"), false}));
}

TEST_F(IMAPArrivalNet, knownSendersAreNotSpamTested) {
    {
        TContactList contacts(*DB);
        TContact* known = contacts.AddNew();
        known->SetFullName(QStringLiteral("Known"));
        // The address in field 5 is the one in the sender line of the first message, which is how
        // the sender is recognised.
        known->SetFieldByID(5, QStringLiteral("known@example.test"));
        known->Store(false);
    }
    std::mutex lock;
    QStringList tested;
    MailArrivalHooks().TestMessage = [&](TMessage& m) {
        std::lock_guard l(lock);
        tested.append(m.GetSubject());
        // A high score for whatever is tested: a message that stays in the Inbox was therefore not
        // tested.
        return 0.99;
    };
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("k1@x", "Known <known@example.test>", "From a contact"));
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("k2@x", "Other <other@example.test>", "From a stranger"));
    Run(acSyncFolder, InboxID);
    EXPECT_EQ(tested, QStringList{QStringLiteral("From a stranger")});
    // The stranger's message has left for the spam folder, and the contact's message is the one
    // that remains.
    EXPECT_EQ(MessageCount(InboxID), 1);
    // With the exclusion off every sender is tested.
    Settings::SpamFilter::ExclContacts.Set(false);
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("k3@x", "Known <known@example.test>", "Contact again"));
    Run(acSyncFolder, InboxID);
    Settings::SpamFilter::ExclContacts.Set(true);
    EXPECT_TRUE(tested.contains(QStringLiteral("Contact again")));
}

TEST_F(IMAPArrivalNet, newMailIsRecordedAndAnnouncedExceptOnAFirstSync) {
    RecordNewMail();
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("n1@x", "Kim <kim@example.test>", "News"));
    // The sync in SetUp may have sent events of its own, so both recorders start empty.
    Main.Types.clear();
    Today.Types.clear();
    Run(acSyncFolder, InboxID);
    // Events posted by workers are delivered to the recorders here, in case one arrived after the
    // last look of WaitIdle.
    QCoreApplication::processEvents();
    ASSERT_EQ(NewMail.size(), 1);
    // The mark is false because the account was synced before this message came.
    EXPECT_FALSE(NewMail[0].second);
    EXPECT_TRUE(Main.Types.contains(MailUnreadCountsEventType));
    EXPECT_TRUE(Today.Types.contains(TodayMailNewUnreadEventType));
}

TEST_F(IMAPSyncNet, firstSyncOfANewAccountAnnouncesNothing) {
    std::mutex lock;
    QList<bool> silent;
    MailArrivalHooks().OnNewMessage = [&](TMessage& m) {
        std::lock_guard l(lock);
        silent.append(m.DoNotNotify);
    };
    // The message is on the server before the account exists, so the very first sync finds it as
    // old stock.
    FServer->AddMessage(SyncUser, "INBOX", MakeMessage("f1@x", "Lee <lee@example.test>", "Welcome"));
    MakeAccount();
    SyncAll();
    QCoreApplication::processEvents();
    ASSERT_EQ(silent.size(), 1);
    // The hook still runs for such a message, but with the mark not to notify, and the Today pane
    // gets no event.
    EXPECT_TRUE(silent[0]);
    EXPECT_FALSE(Today.Types.contains(TodayMailNewUnreadEventType));
}

// --- Operations -----------------------------------------------------------------

TEST_F(IMAPMessageSyncNet, operationsQueueOnlyWhatTheServerNeeds) {
    std::mutex lock;
    QStringList ran;
    for (TIMAPAction kind : {acChangeFlags, acSyncFolder, acExpunge, acSyncFolders, acSearch}) {
        // kind is captured by value, since the loop variable changes and ends while the routine is
        // still registered; the rest is shared by reference under the lock.
        SetIMAPActionRoutine(kind, [&, kind](TIMAPThread& w) {
            std::lock_guard l(lock);
            ran.append(QStringLiteral("%1:%2").arg(int(kind)).arg(w.CurrentAction().idFolder));
        });
    }
    // Taken from Accounts and not from Reload, as the operations below should work on the same
    // account object as the manager.
    TMailAccount& a = *Accounts->FindAccount(idAccount);
    a.LoadFolders();
    TMailFolder* local = a.Folders().AddNew();
    local->SetName(QStringLiteral("Local only"));
    // Type 0 marks a folder without a counterpart on the server, so a flag change in it has
    // nothing to send.
    local->SetSyncType(0);
    local->Store(false);
    ChangeFlags(a, local->idItem(), QStringLiteral("1"), QStringLiteral("\\Seen"), true, false);
    EXPECT_TRUE(Manager().QueuedActions().empty());
    // Out of the server: sync, then expunge of the source.
    MoveMessages(a, InboxID, local->idItem(), QStringLiteral("1"));
    ASSERT_TRUE(WaitIdle());
    // Kind 1 is the folder sync and kind 9 the expunge, both for the Inbox. The sync comes first:
    // it marks the messages that left as deleted, and the expunge then removes them.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("1:%1").arg(InboxID), QStringLiteral("9:%1").arg(InboxID)}));
    // Search needs the account in the all-inboxes view.
    ran.clear();
    a.SetInReceivingAll(false);
    SearchOnServer(&a, InboxID, QStringLiteral("1"), [](const QString&) {});
    // With the account taken out of the common view the request is dropped before it reaches the
    // queue.
    EXPECT_TRUE(Manager().QueuedActions().empty());
    // A check after the user stopped the work runs again.
    Manager().Cancel(true);
    // The cancelled state must not stick to the manager: the check queues the folder list with
    // folder 0, seen as "0:0".
    CheckMail(a, false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(ran.contains(QStringLiteral("0:0")));
    for (TIMAPAction kind : {acChangeFlags, acExpunge, acSearch}) SetIMAPActionRoutine(kind, {});
    // Puts the real sync routines back in place of the recording ones; the other kinds were
    // emptied in the loop above.
    InstallIMAPSync();
}

TEST_F(IMAPMessageSyncNet, changedTagsAndMessageLoaderRequestsReachTheQueue) {
    std::mutex lock;
    // Keeps the whole action, since here the fields count and not just the kind.
    std::vector<TIMAPActionData> ran;
    for (TIMAPAction kind : {acChangeFlags, acSeenAndMoveMessages}) {
        SetIMAPActionRoutine(kind, [&](TIMAPThread& w) {
            std::lock_guard l(lock);
            ran.push_back(w.CurrentAction());
        });
    }
    FServer->AddMessage(SyncUser, "Work", MakeMessage("t@x", "Mo <mo@example.test>", "Tagged"));
    Run(acSyncFolder, WorkID);
    auto stored = Stored(WorkID);
    ASSERT_EQ(stored->Count(), 1);
    TMessage* m = stored->Get(0);
    m->AddTag(QStringLiteral("Urgent"));
    // The tag has to be stored before the call below, which is given nothing but the message id.
    m->Store(false);
    MessageTagsChanged(*DB, {m->idItem()});
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].Action, acChangeFlags);
    // The caller names no folder. The queued action has the right one, so it was found from the
    // message.
    EXPECT_EQ(ran[0].idFolder, WorkID);
    EXPECT_EQ(ran[0].ID, QString::number(m->idItem()));
    EXPECT_TRUE(ran[0].Data1.contains(QLatin1String("Urgent")));
    EXPECT_EQ(ran[0].Data2, QStringLiteral("-1"));
    ran.clear();
    // The source folder comes before the target. The check of Data1 would show if the two were
    // swapped on the way.
    MessageServerQueue().SeenAndMoveMessages(*DB, idAccount, {m->idItem()}, WorkID, InboxID);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].Action, acSeenAndMoveMessages);
    EXPECT_EQ(ran[0].Data1, QString::number(InboxID));
    for (TIMAPAction kind : {acChangeFlags, acSeenAndMoveMessages}) SetIMAPActionRoutine(kind, {});
}

TEST_F(IMAPSyncNet, quotaAnswersAndAGoneCallerIsDropped) {
    FServer->SetQuota(SyncUser, 120, 2048);
    MakeAccount();
    SyncAll();
    TMailAccount& a = *Accounts->FindAccount(idAccount);
    QList<std::pair<qint64, qint64>> answers;
    // The callback runs on this thread while events are processed, so answers needs no lock.
    GetQuota(a, 0, [&](qint64 usage, qint64 limit) { answers.append({usage, limit}); });
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], (std::pair<qint64, qint64>{120, 2048}));

    // The caller goes before the answer: the answer goes nowhere.
    auto owner = std::make_unique<QObject>();
    bool called = false;
    GetQuota(a, 0, [&](qint64, qint64) { called = true; }, owner.get());
    // The object goes right after the request is queued, before this thread processes any events,
    // so the answer cannot have been delivered yet.
    owner.reset();
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    // Without QUOTA: (-1, -1).
    FServer->DropCapability("QUOTA");
    // The workers know the old capabilities until they connect again, so the connections are cut.
    FServer->CutAll();
    answers.clear();
    GetQuota(a, 0, [&](qint64 usage, qint64 limit) { answers.append({usage, limit}); });
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    ASSERT_EQ(answers.size(), 1);
    // The callback is still called once when the server cannot answer; -1 in both values tells
    // that case from a real quota.
    EXPECT_EQ(answers[0], (std::pair<qint64, qint64>{-1, -1}));
}

} // namespace
