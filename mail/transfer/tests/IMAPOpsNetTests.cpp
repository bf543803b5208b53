// The IMAP workers' message operations against the loopback IMAP server
// with a real account manager: flag changes, moves, uploads, body loads,
// expunge, server search and mailbox renames, with the server's refusals
// and missing answers.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/Hashes.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailWindowSeam.h"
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
#include "mail/transfer/tests/MailShellScopes.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/LangText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using vexatest::MailModelDBTest;
using vexatest::TEventRecorder;

// The one server login the fixture's account uses. The seeding and inspection helpers pass OpsUser
// to the server, so tests that add a second account with this login reach the same mailboxes.
const QByteArray OpsUser = "olga@example.test";
const QByteArray OpsPassword = "ops-pass";

// Builds a complete plain-text message with CRLF line ends. The id goes in without angle brackets
// and ends up between them in the Message-ID header, where Seed later looks for it, so messages in
// one folder need different ids. Tests that need a recent message pass their own date in place of
// the fixed one from 2023.
QByteArray Mail(const QByteArray& id, const QByteArray& subject, const QByteArray& body = "Plain body of the message.\r\n",
                const QByteArray& date = "Mon, 02 Jan 2023 10:00:00 +0000") {
    return "From: Ann <ann@example.test>\r\nTo: olga@example.test\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMessage-ID: <" + id + ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
           body;
}


// Each test starts with a server, an account pointed at it and a finished folder sync, so the
// local folder ids are known. A test usually seeds a mailbox, changes the local database or the
// server behind the workers' backs, runs one action to its end with Run, and then compares three
// places: the server's messages, the message rows in SyncInfoView and the commands that crossed
// the wire.
class IMAPOpsNet : public vexatest::MailNetTest {
protected:
    void SetUp() override {
        MailNetTest::SetUp();
        // The server has to exist before MakeAccount, which reads its port, and its mailboxes have
        // to exist before the folder sync, which turns them into the local folders looked up at
        // the end of this method.
        FServer = std::make_unique<vexatest::IMAPServer>(FIdentity);
        FServer->AddUser(OpsUser, OpsPassword);
        FServer->AddMailbox(OpsUser, "Work");
        FServer->AddMailbox(OpsUser, "Archive");
        FServer->AddMailbox(OpsUser, "Drafts", "\\Drafts");
        FServer->AddMailbox(OpsUser, "Trash", "\\Trash");
        // The thread count is a program-wide setting, so the old value is kept for TearDown to put
        // back.
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        Settings::Mail::IMAPThreadCount.Set(3);
        InstallIMAPThreadManager();
        InstallIMAPSync();
        // Events meant for the mail window go to the recorder, where tests check their types.
        SetMailWindowHandle(&Window);
        MakeAccount();
        Run(acSyncFolders, 0);
        TMailAccount& a = Reload();
        // These lookups use the result of the folder sync directly. The ids are copied because the
        // folder objects belong to the list that the next Reload replaces.
        WorkID = FolderNamed(a, QStringLiteral("Work"))->idItem();
        ArchiveID = FolderNamed(a, QStringLiteral("Archive"))->idItem();
        InboxID = a.GetSpecialFolders(mftInbox);
        DraftsID = a.GetSpecialFolders(mftDrafts);
    }
    void TearDown() override {
        // The workers stop first, while the server, the accounts and the window recorder they may
        // use still exist. The account lists were built on the database, so they are released
        // before the base fixture takes that down.
        StopMailThreads();
        SetMailWindowHandle(nullptr);
        FServer.reset();
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        Fresh.reset();
        Accounts.reset();
        MailNetTest::TearDown();
    }

    void MakeAccount() {
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* account = Accounts->AddNew();
        account->SetName(QStringLiteral("Ops"));
        account->SetInProtocol(1);
        account->SetInServer(QStringLiteral("127.0.0.1"));
        // The port is asked of the running server.
        account->SetInPort(FServer->TlsPort());
        account->SetInSSL(2);
        account->SetInLogin(QString::fromUtf8(OpsUser));
        account->SetInPass(QString::fromUtf8(OpsPassword));
        account->SetUseIdle(false);
        account->Store(false);
        idAccount = account->GetidAccount();
    }
    // Looks the manager up again on every call, through the account object in Accounts and not the
    // copy that Reload makes. The cast to the concrete class gives the tests its error text, its
    // run state and its fields.
    TIMAPThreadManager& Manager() {
        auto* m = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*Accounts->FindAccount(idAccount), false));
        EXPECT_NE(m, nullptr);
        return *m;
    }
    // Polls about every 20 ms and wants three idle readings in a row, so a short gap between two
    // pieces of work does not count as the end. Idle, idle, busy, idle leaves the counter at 1 and
    // the wait goes on. Events are processed on each turn because workers hand results to this
    // thread. False means the time ran out first.
    bool WaitIdle(int ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        int quiet = 0;
        while (clock.elapsed() < ms) {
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
    // Runs one action to its end; the worker's error text is returned.
    QString Run(TIMAPAction action, qint64 idFolder, const QString& id = {}, const QString& data1 = {},
                const QString& data2 = {}) {
        // What the text arguments mean depends on the action. A flag change takes the flags and
        // the mode, a move takes the target folder's id in data1, and acRename takes the new
        // parent in id and the new name in data1. An empty result means the action ended without
        // an error.
        Manager().AddAction(action, idFolder, id, data1, data2);
        EXPECT_TRUE(WaitIdle());
        // One more turn of the event loop delivers what was posted just as the workers went idle.
        QCoreApplication::processEvents();
        return Manager().ThreadsError();
    }
    // Reads the account into a new list, so tests see what was stored and not what the objects in
    // Accounts hold in memory. Each call destroys the previous list: references and folder
    // pointers from an earlier Reload must not be used after it, so tests copy the ids they need
    // first.
    TMailAccount& Reload() {
        Fresh = std::make_unique<TMailAccountList>(*DB);
        Fresh->Load(idAccount, true);
        TMailAccount* a = Fresh->FindAccount(idAccount);
        a->LoadFolders();
        return *a;
    }
    // Returns the first folder whose subject or name matches. A negative idParent accepts a match
    // under any parent, while 0 asks for a top-level folder, which matters once both Work and
    // Archive/Work exist. The result is null when nothing matches.
    static TMailFolder* FolderNamed(TMailAccount& a, const QString& name, qint64 idParent = -1) {
        for (qsizetype i = 0; i < a.Folders().Count(); ++i) {
            TMailFolder* f = a.Folders().Get(i);
            if ((f->Subject() == name || f->GetName() == name) && (idParent < 0 || f->GetidParent() == idParent)) return f;
        }
        return nullptr;
    }
    // The UID of a message's row in a folder, 0 when it has none.
    qint64 RowUID(qint64 idFolder, qint64 idMessage) {
        // In message rows idDatabase is the local folder, idLocalRecord the local message and
        // idRecord the UID on the server. A message moved to another folder therefore needs a row
        // under the new folder with the new UID, which the move tests check from both sides.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral(
            "select idRecord from SyncInfoView where SyncType=7 and idDatabase=:P0 and idLocalRecord=:P1"));
        q.Params()[0].SetAsInt64(idFolder);
        q.Params()[1].SetAsInt64(idMessage);
        q.ExecQuery();
        const qint64 uid = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        return uid;
    }
    // Counts the message rows of one folder, which shows whether an action replaced a row or added
    // a second one.
    qint64 RowCount(qint64 idFolder) {
        return DB->ReadFieldAsInt64(
            QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and idDatabase=:P0"), idFolder);
    }
    // Mailboxes have rows in the same view, told apart by idDatabase 0. Their idRecord is a hash
    // of the full mailbox path, so renaming a parent changes the key of each mailbox below it too.
    bool HasFolderRow(const QString& mailbox, qint64 idFolder) {
        return DB->ReadFieldAsInt64(QStringLiteral("select max(idLocalRecord) from SyncInfoView where SyncType=7 and "
                                                   "idDatabase=0 and idRecord=:P0"),
                                    TextHash64(mailbox)) == idFolder;
    }
    // Puts messages on the server and takes them in with a folder sync;
    // answers their local ids in the same order.
    QList<qint64> Seed(const QByteArray& mailbox, qint64 idFolder, const QList<QByteArray>& messages,
                       const QList<QByteArray>& flags = {}) {
        // The messages all go up before the one sync, so a single run takes them in.
        for (const QByteArray& m : messages) FServer->AddMessage(OpsUser, mailbox, m, flags);
        EXPECT_EQ(Run(acSyncFolder, idFolder), QString());
        QList<qint64> ids;
        TMessageList list(*DB);
        list.LoadFromFolder(idFolder);
        for (const QByteArray& m : messages) {
            // The 13 is the length of the searched text up to and including the opening bracket.
            // For a message built with id f1@x, the part from there to the closing bracket is
            // f1@x, the form that GetMessageID is compared with.
            const qsizetype at = m.indexOf("Message-ID: <") + 13;
            const QString messageId = QString::fromLatin1(m.mid(at, m.indexOf('>', at) - at));
            for (qsizetype i = 0; i < list.Count(); ++i)
                if (list.Get(i)->GetMessageID() == messageId) ids.append(list.Get(i)->idItem());
        }
        // The inner loop does not stop at a match, so an id that occurs twice in the folder gives
        // too many entries and one that did not arrive gives too few. Both show up here, before a
        // test indexes the list.
        EXPECT_EQ(ids.size(), messages.size());
        return ids;
    }
    // Reads a message back from the database. A caller that uses the message over several
    // statements keeps the list in a variable; a chained call such as
    // Load(id)->Get(0)->FullLoaded() works because the temporary list lives to the end of the
    // expression.
    std::unique_ptr<TMessageList> Load(qint64 idMessage) {
        auto list = std::make_unique<TMessageList>(*DB);
        list->Load(QString::number(idMessage));
        return list;
    }
    // Changes the folder in the database and nothing else: no action is queued and the message's
    // row still names the old folder and UID. That is the state a move action starts from in these
    // tests, with the message already in the target locally and still in the source on the server.
    void MoveLocally(qint64 idMessage, qint64 idFolder) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("update MessageView set idFolder=:P0 where idMessage=:P1"));
        sql.Params()[0].SetAsInt64(idFolder);
        sql.Params()[1].SetAsInt64(idMessage);
        sql.ExecQuery();
        tr.Commit();
    }
    // How many commands so far begin with Text (after their tags).
    int CommandCount(const QByteArray& Text) {
        // Counts from the start of the server's log, including what SetUp caused, so tests take
        // the count before a step and compare it with the count after.
        int n = 0;
        for (const QByteArray& c : CommandsSince(0)) n += c.startsWith(Text) ? 1 : 0;
        return n;
    }
    // Flags come back in the server's order. An empty list can mean a message without flags or no
    // such UID, so tests check the UID first where the difference matters.
    QList<QByteArray> ServerFlags(const QByteArray& mailbox, qint64 uid) {
        for (const auto& m : FServer->Messages(OpsUser, mailbox))
            if (m.UID == uid) return m.Flags;
        return {};
    }
    // Commands sent since the mark, tags cut off.
    QList<QByteArray> CommandsSince(qsizetype mark) {
        // The mark is the size of the command log before the step under test. Cutting through the
        // first space turns a logged "a7 UID STORE 1" into "UID STORE 1", so tests can compare
        // beginnings without knowing the tags.
        QList<QByteArray> out;
        const QList<QByteArray> all = FServer->Commands();
        for (qsizetype i = mark; i < all.size(); ++i) out.append(all[i].mid(all[i].indexOf(' ') + 1));
        return out;
    }
    // Joins local ids with commas and no spaces, such as 4,7, the form in which actions take
    // several messages.
    static QString IDs(const QList<qint64>& ids) {
        QStringList out;
        for (qint64 id : ids) out.append(QString::number(id));
        return out.join(u',');
    }

    std::unique_ptr<vexatest::IMAPServer> FServer;
    std::unique_ptr<TMailAccountList> Accounts;
    // Kept apart from Accounts, whose objects the managers are looked up with, so that a Reload
    // does not replace those.
    std::unique_ptr<TMailAccountList> Fresh;
    qint64 idAccount = 0;
    qint64 WorkID = 0, ArchiveID = 0, InboxID = 0, DraftsID = 0;
    int FSavedCount = 5;
    TEventRecorder Window;
};

// --- Flags ---------------------------------------------------------------------------

TEST_F(IMAPOpsNet, flagChangesAddRemoveOrReplace) {
    // The three cases run on one message and build on each other, so their order matters. Mode 1
    // adds, 0 removes and -1 replaces the whole set: Seen, Flagged and $Label1 first gain
    // Answered, then lose Flagged, and at last become just Seen and $Label2.
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("f1@x", "Flags")}, {"\\Seen", "\\Flagged", "$Label1"});
    const qint64 uid = RowUID(WorkID, ids[0]);
    ASSERT_NE(uid, 0);
    struct TCase {
        const char* Flags;
        const char* Mode;
        QList<QByteArray> Expected;
    };
    const TCase cases[] = {
        {"\\Answered", "1", {"\\Seen", "\\Flagged", "$Label1", "\\Answered"}},
        {"\\Flagged", "0", {"\\Seen", "$Label1", "\\Answered"}},
        {"\\Seen $Label2", "-1", {"\\Seen", "$Label2"}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Run(acChangeFlags, WorkID, QString::number(ids[0]), QString::fromLatin1(c.Flags),
                      QString::fromLatin1(c.Mode)),
                  QString())
            << c.Mode;
        // The lists are compared with their order, so an added flag has to stand after those
        // already there.
        EXPECT_EQ(ServerFlags("Work", uid), c.Expected) << c.Mode;
    }
    // A message without a row: nothing to send, no error.
    const qsizetype mark = FServer->Commands().size();
    // The id has no row in the folder, so there is no UID to address a command to.
    EXPECT_EQ(Run(acChangeFlags, WorkID, QStringLiteral("999999"), QStringLiteral("\\Seen"), QStringLiteral("1")),
              QString());
    for (const QByteArray& c : CommandsSince(mark)) EXPECT_FALSE(c.startsWith("UID STORE")) << c.constData();
}

TEST_F(IMAPOpsNet, refusedFlagChangeIsSentOnceMoreAfterTwoSeconds) {
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("f2@x", "Retry")});
    const qint64 uid = RowUID(WorkID, ids[0]);
    // The last value makes the refusal apply to one command, so the repeated UID STORE is handled
    // normally. The second script has false there and goes on refusing, which uses up the retry as
    // well.
    FServer->Script("UID STORE", {"{tag} NO [INUSE] Try again\r\n", false, false, true});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run(acChangeFlags, WorkID, QString::number(ids[0]), QStringLiteral("\\Flagged"), QStringLiteral("1")),
              QString());
    // Only the lower bound is checked: the time proves that the worker waited before it sent the
    // command again, and a slow machine cannot fail the test.
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_TRUE(ServerFlags("Work", uid).contains("\\Flagged"));
    // Refused twice: the server's text is the worker's error.
    FServer->Script("UID STORE", {"{tag} NO [INUSE] Still busy\r\n", false, false, false});
    EXPECT_TRUE(Run(acChangeFlags, WorkID, QString::number(ids[0]), QStringLiteral("\\Seen"), QStringLiteral("1"))
                    .contains(QLatin1String("Still busy")));
}

// --- Moves ----------------------------------------------------------------------------

TEST_F(IMAPOpsNet, oneMessageMoveRepointsItsRowFromCopyUID) {
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("m1@x", "Move one")});
    // The local move comes first; the action then brings the server and the row into line with it.
    MoveLocally(ids[0], ArchiveID);
    const qsizetype mark = FServer->Commands().size();
    EXPECT_EQ(Run(acMoveMessages, WorkID, QString::number(ids[0]), QString::number(ArchiveID)), QString());
    ASSERT_EQ(FServer->Messages(OpsUser, "Archive").size(), 1u);
    EXPECT_TRUE(FServer->Messages(OpsUser, "Work").empty());
    // The UID in the target has to be the one the server gave the moved message, not the one it
    // had in Work.
    EXPECT_EQ(RowUID(ArchiveID, ids[0]), FServer->Messages(OpsUser, "Archive")[0].UID);
    EXPECT_EQ(RowUID(WorkID, ids[0]), 0);
    // No listing of the target was needed.
    for (const QByteArray& c : CommandsSince(mark)) EXPECT_FALSE(c.startsWith("UID FETCH")) << c.constData();
}

TEST_F(IMAPOpsNet, movesWithoutSingleCopyUIDAreMatchedInTheTarget) {
    // Three messages: COPYUID names sets. Without UIDPLUS: no COPYUID at all.
    for (bool uidPlus : {true, false}) {
        // The second pass runs on the same mailboxes, so Archive already holds the first three
        // messages when the next three arrive. The letter in the ids keeps them distinct, and
        // matching has to pick the right three out of six.
        SCOPED_TRACE(uidPlus);
        if (!uidPlus) FServer->DropCapability("UIDPLUS");
        const QByteArray tag = uidPlus ? "a" : "b";
        const QList<qint64> ids =
            Seed("Work", WorkID, {Mail("t1" + tag + "@x", "Three 1"), Mail("t2" + tag + "@x", "Three 2"),
                                  Mail("t3" + tag + "@x", "Three 3")});
        for (qint64 id : ids) MoveLocally(id, ArchiveID);
        EXPECT_EQ(Run(acMoveMessages, WorkID, IDs(ids), QString::number(ArchiveID)), QString());
        EXPECT_TRUE(FServer->Messages(OpsUser, "Work").empty());
        for (qint64 id : ids) {
            EXPECT_EQ(RowUID(WorkID, id), 0);
            const qint64 uid = RowUID(ArchiveID, id);
            ASSERT_NE(uid, 0);
            // A nonzero UID alone would also pass if two messages had their UIDs swapped. Finding
            // the server message with that UID and comparing its Message-ID shows that each row
            // points to its own message.
            const QByteArray messageId = "Message-ID: <" + Load(id)->Get(0)->GetMessageID().toLatin1() + '>';
            bool found = false;
            for (const auto& m : FServer->Messages(OpsUser, "Archive"))
                if (m.UID == uid) found = m.Bytes.contains(messageId);
            EXPECT_TRUE(found) << id;
        }
    }
}

TEST_F(IMAPOpsNet, headerOnlyMessageGetsItsBodyBeforeItLeaves) {
    // An old seen message of a recent-messages folder arrives as headers only.
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-5).toString(Qt::RFC2822Date).toLatin1();
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("h1@x", "Headers", "The body that was not loaded.\r\n", old)},
                                   {"\\Seen"});
    // The test means something only when the body is absent at the start, so this stops it if the
    // sync loaded the whole message.
    ASSERT_FALSE(Load(ids[0])->Get(0)->FullLoaded());
    MoveLocally(ids[0], ArchiveID);
    EXPECT_EQ(Run(acSeenAndMoveMessages, WorkID, QString::number(ids[0]), QString::number(ArchiveID)), QString());
    auto loaded = Load(ids[0]);
    EXPECT_TRUE(loaded->Get(0)->FullLoaded());
    // The text has to be in the local database, not merely on the server in the target mailbox.
    EXPECT_TRUE(loaded->Get(0)->SourceText().contains("The body that was not loaded."));
    ASSERT_EQ(FServer->Messages(OpsUser, "Archive").size(), 1u);
    EXPECT_TRUE(FServer->Messages(OpsUser, "Archive")[0].Flags.contains("\\Seen"));
}

TEST_F(IMAPOpsNet, unseenMoveClearsSeenAndMoveIntoMissingMailboxCreatesIt) {
    // The message starts out seen, so the missing flag at the end is the work of the action and
    // not how it was seeded.
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("u1@x", "Unseen")}, {"\\Seen"});
    // A local folder whose mailbox went: the server answers [TRYCREATE].
    FServer->RemoveMailbox(OpsUser, "Archive");
    MoveLocally(ids[0], ArchiveID);
    EXPECT_EQ(Run(acUnseenAndMoveMessages, WorkID, QString::number(ids[0]), QString::number(ArchiveID)), QString());
    ASSERT_TRUE(FServer->HasMailbox(OpsUser, "Archive"));
    // The target was removed and created again, so this one message is all that it can hold.
    ASSERT_EQ(FServer->Messages(OpsUser, "Archive").size(), 1u);
    EXPECT_FALSE(FServer->Messages(OpsUser, "Archive")[0].Flags.contains("\\Seen"));
    EXPECT_NE(RowUID(ArchiveID, ids[0]), 0);
}

TEST_F(IMAPOpsNet, unselectableMailboxEndsTheActionQuietly) {
    // Seeding comes before the mailbox is removed, because the message needs a row for the actions
    // to have something to do.
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("q1@x", "Quiet")});
    FServer->RemoveMailbox(OpsUser, "Work");
    for (TIMAPAction kind : {acChangeFlags, acMoveMessages, acExpunge, acLoadMessageBody}) {
        // One call serves the four kinds: the move gets a target folder, the others a flag, and
        // the mode 1 means add for the flag change. The empty error text shows that a mailbox that
        // cannot be opened is not reported as a failure.
        EXPECT_EQ(Run(kind, WorkID, QString::number(ids[0]), kind == acMoveMessages ? QString::number(ArchiveID)
                                                                                    : QStringLiteral("\\Seen"),
                      QStringLiteral("1")),
                  QString())
            << int(kind);
    }
    // The row stays although its mailbox is gone, so these actions leave the link between the
    // local message and its UID alone.
    EXPECT_NE(RowUID(WorkID, ids[0]), 0);
    EXPECT_TRUE(FServer->Messages(OpsUser, "Archive").empty());
}

// --- Uploads ----------------------------------------------------------------------------

TEST_F(IMAPOpsNet, editedDraftReplacesTheOldServerCopy) {
    const QList<qint64> ids = Seed("Drafts", DraftsID, {Mail("d1@x", "Draft v1")}, {"\\Draft", "\\Seen"});
    const qint64 oldUID = RowUID(DraftsID, ids[0]);
    ASSERT_NE(oldUID, 0);
    {
        auto list = Load(ids[0]);
        // The edited version keeps the Message-ID, so old and new copy on the server differ in
        // text and UID but not in that header.
        list->Get(0)->SetSourceText(Mail("d1@x", "Draft v2", "Edited text.\r\n"));
        list->Get(0)->Store(false, true, true);
    }
    EXPECT_EQ(Run(acAppendMessage, DraftsID, QString::number(ids[0])), QString());
    const auto messages = FServer->Messages(OpsUser, "Drafts");
    // Nothing is expunged here: the old copy remains, marked as deleted and no longer as a draft,
    // next to the new one.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(ServerFlags("Drafts", oldUID).contains("\\Draft"));
    EXPECT_TRUE(ServerFlags("Drafts", oldUID).contains("\\Deleted"));
    const qint64 newUID = RowUID(DraftsID, ids[0]);
    EXPECT_NE(newUID, oldUID);
    EXPECT_TRUE(ServerFlags("Drafts", newUID).contains("\\Draft"));
    EXPECT_EQ(messages.back().UID, newUID);
    EXPECT_TRUE(messages.back().Bytes.contains("Edited text."));
    // The row was moved to the new UID. A second row would tie one local message to two server
    // copies.
    EXPECT_EQ(RowCount(DraftsID), 1);
}

TEST_F(IMAPOpsNet, tooBigUploadIsReportedAtTheEndAndNeverQueuedAgain) {
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("b1@x", "Big"), Mail("b2@x", "Small")});
    // Without their rows both messages look as if they had never been uploaded, while the server
    // still holds the copies with UIDs 1 and 2.
    DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=7 and idDatabase=:P0"), WorkID, false);
    ASSERT_EQ(RowCount(WorkID), 0);
    FServer->Script("APPEND", {"{tag} NO [TOOBIG] Message too large\r\n", false, false, true});
    const QString error = Run(acAppendMessage, WorkID, IDs(ids));
    // The refusal must survive the rest of the run: the second upload succeeds after it, and the
    // error text still names the first one's failure.
    EXPECT_TRUE(error.contains(QLatin1String("[TOOBIG]"))) << error.toStdString();
    // The first was refused, the second went up.
    EXPECT_EQ(FServer->Messages(OpsUser, "Work").size(), 3u);
    EXPECT_EQ(RowUID(WorkID, ids[0]), 0);
    // The two seeded copies have UIDs 1 and 2, so the one upload that was accepted gets 3 and the
    // mailbox holds three messages.
    EXPECT_EQ(RowUID(WorkID, ids[1]), 3);
    // The manager remembers the refused message and takes it out of a list of ids. Of the two ids
    // passed in, just the second comes back.
    EXPECT_EQ(Manager().RemoveRefusedAppends(IDs(ids)), QString::number(ids[1]));
}

TEST_F(IMAPOpsNet, uploadWithoutStoredBodySendsNothingAndKeepsTheRow) {
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-5).toString(Qt::RFC2822Date).toLatin1();
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("n1@x", "No body", "Server only.\r\n", old)}, {"\\Seen"});
    ASSERT_FALSE(Load(ids[0])->Get(0)->FullLoaded());
    const qint64 uid = RowUID(WorkID, ids[0]);
    const qsizetype mark = FServer->Commands().size();
    // An upload normally retires the old server copy, as in the draft test. Here that copy has the
    // only body, so marking it deleted without a replacement would lose the text; the row and the
    // flags below have to be unchanged too.
    EXPECT_EQ(Run(acAppendMessage, WorkID, QString::number(ids[0])), QString());
    for (const QByteArray& c : CommandsSince(mark)) {
        EXPECT_FALSE(c.startsWith("APPEND")) << c.constData();
        EXPECT_FALSE(c.startsWith("UID STORE")) << c.constData();
    }
    EXPECT_EQ(RowUID(WorkID, ids[0]), uid);
    EXPECT_EQ(ServerFlags("Work", uid), QList<QByteArray>{"\\Seen"});
}

TEST_F(IMAPOpsNet, uploadWithoutAppendUIDIsMatchedByItsHeaders) {
    // Without UIDPLUS the answer to APPEND does not name the new UID, so the row has to come from
    // looking for the message in the mailbox.
    FServer->DropCapability("UIDPLUS");
    TMessageList list(*DB);
    // The message is created locally and has never been on the server, so it starts without a row.
    // Its id is read after Store.
    TMessage* m = list.AddNew();
    m->SetidAccount(idAccount);
    m->SetidFolder(WorkID);
    m->SetSourceText(Mail("l1@x", "Local"));
    m->Store(false, true, true);
    EXPECT_EQ(Run(acAppendMessage, WorkID, QString::number(m->idItem())), QString());
    ASSERT_EQ(FServer->Messages(OpsUser, "Work").size(), 1u);
    EXPECT_EQ(RowUID(WorkID, m->idItem()), FServer->Messages(OpsUser, "Work")[0].UID);
}

TEST_F(IMAPOpsNet, uploadPutsTheStoredAttachmentsBack) {
    // The 28 bytes encode to 40 characters on one line, short enough that no line break falls
    // inside them and the whole text can be searched for in the upload.
    const QByteArray attachment = QByteArray("Attached report, line one.\r\n").toBase64();
    const QByteArray text =
        "From: Olga <olga@example.test>\r\nTo: ann@example.test\r\nSubject: With file\r\n"
        "Date: Mon, 02 Jan 2023 10:00:00 +0000\r\nMessage-ID: <att@x>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
        "See the file.\r\n--b1\r\nContent-Type: text/plain; name=\"report.txt\"\r\nContent-Disposition: attachment; "
        "filename=\"report.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        attachment + "\r\n--b1--\r\n";
    TMessageList list(*DB);
    TMessage* m = list.AddNew();
    m->SetidAccount(idAccount);
    m->SetidFolder(WorkID);
    m->SetSourceText(text);
    m->Store(false, true, true);
    // Stored apart from the message text.
    ASSERT_GT(Count(QStringLiteral("select count(*) from AttachmentNameView where idParent=%1").arg(m->idItem())), 0);
    // Together with the check above, this shows that the stored source lacks the attachment, so
    // the upload has to be put together from two places.
    ASSERT_FALSE(Load(m->idItem())->Get(0)->SourceText().contains(attachment));
    EXPECT_EQ(Run(acAppendMessage, WorkID, QString::number(m->idItem())), QString());
    ASSERT_EQ(FServer->Messages(OpsUser, "Work").size(), 1u);
    const QByteArray uploaded = FServer->Messages(OpsUser, "Work")[0].Bytes;
    EXPECT_TRUE(uploaded.contains("See the file.")) << uploaded.constData();
    // The encoded text has to be there exactly as in the original message.
    EXPECT_TRUE(uploaded.contains(attachment)) << uploaded.constData();
    EXPECT_EQ(RowUID(WorkID, m->idItem()), FServer->Messages(OpsUser, "Work")[0].UID);
}

// --- Body loads -------------------------------------------------------------------------

TEST_F(IMAPOpsNet, bodyLoadStoresAndTellsTheMailWindow) {
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-5).toString(Qt::RFC2822Date).toLatin1();
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("lb@x", "Later", "Loaded on demand.\r\n", old)}, {"\\Seen"});
    ASSERT_FALSE(Load(ids[0])->Get(0)->FullLoaded());
    // The sync inside Seed may have left events behind, so they are dropped to make the later
    // check speak for the body load alone.
    Window.Types.clear();
    EXPECT_EQ(Run(acLoadMessageBody, WorkID, QString::number(ids[0])), QString());
    EXPECT_TRUE(Load(ids[0])->Get(0)->SourceText().contains("Loaded on demand."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Window.Types.contains(MailMessageReloadEventType));
    // A message moved here without an answer naming its new UID has no
    // row yet: it is found by its headers among the new UIDs first.
    const QByteArray moved = Mail("lr@x", "No row", "Found again.\r\n", old);
    const QList<qint64> more = Seed("Work", WorkID, {moved}, {"\\Seen"});
    // The same bytes are removed and added again, and the local row is deleted. What remains is a
    // message known locally by its headers and a server copy that no row points to, so the load
    // has to find the copy and write the row before it can fetch the body.
    FServer->RemoveMessage(OpsUser, "Work", RowUID(WorkID, more[0]));
    const qint64 uid = FServer->AddMessage(OpsUser, "Work", moved, {"\\Seen"});
    DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=7 and idLocalRecord=:P0"), more[0], false);
    ASSERT_EQ(RowUID(WorkID, more[0]), 0);
    EXPECT_EQ(Run(acLoadMessageBody, WorkID, QString::number(more[0])), QString());
    EXPECT_EQ(RowUID(WorkID, more[0]), uid);
    EXPECT_TRUE(Load(more[0])->Get(0)->SourceText().contains("Found again."));
}

TEST_F(IMAPOpsNet, loadMessageCallsItsCompletionOnceInEveryOutcome) {
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-5).toString(Qt::RFC2822Date).toLatin1();
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("lm@x", "Held", "Only in memory.\r\n", old)}, {"\\Seen"});
    struct TCall {
        QByteArray Source;
        bool Loaded;
    };
    QList<TCall> calls;
    // Each request registers its own completion and passes the id in both text arguments. It calls
    // AddAction directly because Run would wait for the end, and the last part of the test has to
    // act while the request is still in progress.
    auto request = [&] {
        const qint64 id = TMailCallbackRegistry::Register(
            [&](const QVariantList& a) { calls.append({a.value(0).toByteArray(), a.value(1).toBool()}); });
        Manager().AddAction(acLoadMessage, WorkID, QString::number(ids[0]), QString::number(id), QString::number(id));
    };
    // Loaded: the source comes with the completion; nothing is stored.
    request();
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].Loaded);
    EXPECT_TRUE(calls[0].Source.contains("Only in memory."));
    // The source went to the completion alone; the stored message still has headers only.
    EXPECT_FALSE(Load(ids[0])->Get(0)->FullLoaded());
    // The mailbox cannot be selected: once, unchanged.
    calls.clear();
    FServer->RemoveMailbox(OpsUser, "Work");
    request();
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls[0].Loaded);
    EXPECT_TRUE(calls[0].Source.isEmpty());
    // Cancelled while the server stalls: still once, unchanged.
    calls.clear();
    FServer->AddMailbox(OpsUser, "Work");
    // This script gives no answer to the next SELECT, which holds the worker inside the command so
    // that the cancel meets it there.
    FServer->Script("SELECT", {{}, true, false, true});
    // Earlier steps have selected the same mailbox, so the wait asks for one more than the count
    // so far. With three in the log, it waits for the fourth and not for one that is already
    // there.
    const int selects = CommandCount("SELECT \"Work\"");
    request();
    ASSERT_TRUE(FServer->WaitForCommand("SELECT \"Work\"", 10000, selects + 1));
    Manager().CancelAction(acLoadMessage);
    ASSERT_TRUE(WaitIdle());
    // The completion may reach this thread a little after the workers are idle, so it gets up to
    // five seconds. The extra turn of the event loop after it would let a second call show up in
    // the count.
    QElapsedTimer clock;
    clock.start();
    while (calls.isEmpty() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls[0].Loaded);
}

// File > Export's cancel, as the program wires it: the fetch of a message
// held as headers only, queued by the export's walk over its messages,
// ends when the shell's entry cancels the export's kind of work, and the
// export hears once that the message did not come. Cancelling another
// kind leaves the fetch alone.
TEST_F(IMAPOpsNet, theExportsCancelEndsItsBodyFetchThroughTheShellsEntry) {
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-5).toString(Qt::RFC2822Date).toLatin1();
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("ex@x", "Exported", "Fetched for the export.\r\n", old)}, {"\\Seen"});
    TMessageList list(*DB);
    list.Load(QString::number(ids[0]));
    ASSERT_EQ(list.Count(), 1);
    // A message that is already complete would need no fetch, and there would be nothing to
    // cancel.
    ASSERT_FALSE(list.Get(0)->FullLoaded());
    vexamailtest::TProgramMailTransfer transfer;

    // The SELECT stays unanswered, so the fetch is certain to be in progress for both cancels.
    FServer->Script("SELECT", {{}, true, false, true});
    const int selects = CommandCount("SELECT \"Work\"");
    QList<bool> outcomes;
    // The call returns while the fetch is under way and the answer comes later through the event
    // loop, so the list and outcomes have to stay alive until then.
    ForEachLoaded(list, [&](TMessage*, bool Loaded) { outcomes.append(Loaded); });
    ASSERT_TRUE(FServer->WaitForCommand("SELECT \"Work\"", 10000, selects + 1));
    // The wrong kind is cancelled first, while the fetch hangs. A cancel that ignored the kind
    // would end the run here.
    transfer->CancelIMAPAction(acSearch);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Manager().IsRun()) << "cancelling a search ended the export's fetch";
    EXPECT_TRUE(outcomes.isEmpty());

    transfer->CancelIMAPAction(IMailTransferShell::IMAPBodyFetchForExport);
    ASSERT_TRUE(WaitIdle());
    // Idle workers do not yet mean that the answer was delivered, so the event loop runs until it
    // is there or ten seconds have passed.
    QDeadlineTimer deadline(10000);
    while (outcomes.isEmpty() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_FALSE(outcomes[0]);
    EXPECT_FALSE(Load(ids[0])->Get(0)->FullLoaded());
}

TEST_F(IMAPOpsNet, accountOperationsReachTheirCallersThroughTheRegistry) {
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-5).toString(Qt::RFC2822Date).toLatin1();
    const QList<qint64> ids = Seed("Work", WorkID, {Mail("ao@x", "Caller", "Filled for the caller.\r\n", old)}, {"\\Seen"});
    TMailAccount& a = *Accounts->FindAccount(idAccount);
    a.LoadFolders();
    a.SetInReceivingAll(true);
    // The caller's message is filled on the user-interface thread.
    auto held = Load(ids[0]);
    TMessage* message = held->Get(0);
    int calls = 0;
    bool loaded = false;
    LoadMessage(a, *message, [&](TMessage* m, bool ok) {
        ++calls;
        // Success counts only if the callback gets the caller's own object and not another copy of
        // the message.
        loaded = ok && m == message;
    });
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(message->SourceText().contains("Filled for the caller."));
    // A caller gone before the answer: the answer is dropped.
    calls = 0;
    {
        // The owner dies at the end of the block, and the test processes no events before that.
        // Both answers therefore arrive for an owner that no longer exists, and the counter has to
        // stay at 0.
        QObject owner;
        LoadMessage(a, *message, [&](TMessage*, bool) { ++calls; }, &owner);
        SearchOnServer(&a, WorkID, EncodeIMAPSearchKeys({{skSubject, QStringLiteral("Caller"), {}, 0}}),
                       [&](const QString&) { ++calls; }, &owner);
    }
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    QString found;
    // The same search without an owner does answer, which shows that the silence before came from
    // the owner's end and not from a search without hits.
    SearchOnServer(&a, WorkID, EncodeIMAPSearchKeys({{skSubject, QStringLiteral("Caller"), {}, 0}}),
                   [&](const QString& IDs) { found = IDs; });
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(found, QString::number(ids[0]));
}

// --- Expunge and search -----------------------------------------------------------------

TEST_F(IMAPOpsNet, compressExpungesDeletedMessages) {
    Seed("Work", WorkID, {Mail("c1@x", "Keep"), Mail("c2@x", "Drop")});
    // UID 2 is the second seeded message. The flag is set straight on the server, so the local
    // side knows nothing of it when the expunge runs.
    FServer->SetFlags(OpsUser, "Work", 2, {"\\Deleted"});
    EXPECT_EQ(Run(acExpunge, WorkID), QString());
    ASSERT_EQ(FServer->Messages(OpsUser, "Work").size(), 1u);
    EXPECT_EQ(FServer->Messages(OpsUser, "Work")[0].UID, 1);
}

TEST_F(IMAPOpsNet, searchSendsUserTextAsStringsAndReturnsKnownMessages) {
    const QList<qint64> ids =
        Seed("Work", WorkID, {Mail("s1@x", "Quote a\"b\\c here"), Mail("s2@x", "Other"), Mail("s3@x", "Caf\xc3\xa9 talk")});
    // A hit the folder has no message for.
    FServer->AddMessage(OpsUser, "Work", Mail("s4@x", "Quote a\"b\\c too"));
    QStringList results;
    // Runs one search and returns the UID SEARCH command as it was sent, while the local ids found
    // go to results. The callback must be gone from the registry afterwards even when it was not
    // called, or each search without hits would leave one behind.
    auto search = [&](const TIMAPSearchRecArray& keys) {
        const qint64 id = TMailCallbackRegistry::Register([&](const QVariantList& a) { results.append(a.value(0).toString()); });
        const qsizetype mark = FServer->Commands().size();
        EXPECT_EQ(Run(acSearch, WorkID, EncodeIMAPSearchKeys(keys), QString::number(id)), QString());
        EXPECT_FALSE(TMailCallbackRegistry::IsRegistered(id));
        QByteArray wire;
        for (const QByteArray& c : CommandsSince(mark))
            if (c.startsWith("UID SEARCH")) wire = c;
        return wire;
    };
    // Quotes and backslashes escaped inside a quoted string.
    QByteArray wire = search({{skSubject, QStringLiteral("a\"b\\c"), {}, 0}});
    EXPECT_EQ(wire, QByteArray("UID SEARCH SUBJECT \"a\\\"b\\\\c\""));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], QString::number(ids[0]));
    // CR LF goes as a literal: it never ends the command line.
    results.clear();
    wire = search({{skText, QStringLiteral("x\r\nC9 LOGOUT"), {}, 0}});
    // The literal counts 12 bytes: x, CR, LF and the nine of "C9 LOGOUT". As the length is
    // announced first, the line break is part of the text and what follows it is not read as a
    // command.
    EXPECT_EQ(wire, QByteArray("UID SEARCH TEXT {12}\r\nx\r\nC9 LOGOUT"));
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(FServer->Messages(OpsUser, "Work").size() == 4u);
    // Non-ASCII: a literal with CHARSET UTF-8.
    wire = search({{skSubject, QStringLiteral("Caf\u00e9"), {}, 0}, {skUnseen, {}, {}, 0}});
    // The name has four characters but five bytes in UTF-8, and a literal's length counts bytes.
    // The next key follows directly after those bytes.
    EXPECT_TRUE(wire.startsWith("UID SEARCH CHARSET UTF-8 SUBJECT {5}\r\nCaf\xc3\xa9 UNSEEN")) << wire.constData();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], QString::number(ids[2]));
    // No hits: nothing is called.
    results.clear();
    search({{skFrom, QStringLiteral("nobody"), {}, 0}});
    EXPECT_TRUE(results.isEmpty());
    // A refused search is the worker's error.
    FServer->Script("UID SEARCH", {"{tag} NO [CANNOT] Search too complex\r\n", false, false, true});
    // Registered by hand because the search helper expects a run without errors.
    const qint64 id = TMailCallbackRegistry::Register([&](const QVariantList&) { results.append(QStringLiteral("x")); });
    EXPECT_TRUE(Run(acSearch, WorkID, EncodeIMAPSearchKeys({{skAll, {}, {}, 0}}), QString::number(id))
                    .contains(QLatin1String("Search too complex")));
    EXPECT_TRUE(results.isEmpty());
}

TEST(IMAPSearchKeys, criteriaAndActionText) {
    // The fields are the kind, a text, a date and a number, and each kind uses the one it needs.
    // The last text holds a semicolon, a comma and a percent sign to test the encoding.
    TIMAPSearchRecArray keys = {{skSince, {}, QDate(2024, 3, 5), 0},
                                {skLarger, {}, {}, 1024},
                                {skKeyword, QStringLiteral("$Label1"), {}, 0},
                                {skUID, QStringLiteral("1:5,7"), {}, 0},
                                {skBody, QStringLiteral("semi;colon,comma %"), {}, 0}};
    // Starts as true so that the later check proves the call sets it to false for plain ASCII
    // keys.
    bool utf8 = true;
    EXPECT_EQ(IMAPSearchCriteria(keys, utf8),
              QByteArray("SINCE 5-Mar-2024 LARGER 1024 KEYWORD $Label1 UID 1:5,7 BODY \"semi;colon,comma %\""));
    EXPECT_FALSE(utf8);
    EXPECT_EQ(IMAPSearchCriteria({}, utf8), QByteArray("ALL"));
    const QString text = EncodeIMAPSearchKeys(keys);
    // The sample has commas in the UID set and in the body text, so this shows that they are
    // escaped.
    EXPECT_FALSE(text.contains(u','));
    TIMAPSearchRecArray back;
    ASSERT_TRUE(DecodeIMAPSearchKeys(text, back));
    // The records are compared through the commands they produce, so the round trip counts as
    // right when the server would be asked the same thing.
    EXPECT_EQ(IMAPSearchCriteria(back, utf8), IMAPSearchCriteria(keys, utf8));
    // Values that would break out of the command are refused, not sent.
    for (const TIMAPSearchRec& bad : {TIMAPSearchRec{skKeyword, QStringLiteral("a) LOGOUT"), {}, 0},
                                      TIMAPSearchRec{skUID, QStringLiteral("1 LOGOUT"), {}, 0},
                                      TIMAPSearchRec{skBefore, {}, QDate(), 0}})
        EXPECT_ANY_THROW(IMAPSearchCriteria({bad}, utf8));
    // In turn: no key, an unknown key, a key without its value, a date that does not parse and a
    // number that does not parse.
    for (const char* text : {"", "NOKEY:1", "TEXT", "SINCE:yesterday", "LARGER:big"})
        EXPECT_FALSE(DecodeIMAPSearchKeys(QString::fromLatin1(text), back)) << text;
}

// --- Rename and move of mailboxes ---------------------------------------------------------

TEST_F(IMAPOpsNet, renameRewritesTheRowsOfTheWholeSubtree) {
    FServer->AddMailbox(OpsUser, "Work/Projects");
    FServer->AddMailbox(OpsUser, "Work/Projects/Old");
    Run(acSyncFolders, -1);
    TMailAccount& a = Reload();
    // Both ids are taken before the next Reload destroys the folders they come from.
    const qint64 projects = FolderNamed(a, QStringLiteral("Projects"))->idItem();
    const qint64 oldOne = FolderNamed(a, QStringLiteral("Old"))->idItem();
    Window.Types.clear();
    EXPECT_EQ(Run(acRename, WorkID, QString(), QStringLiteral("Jobs")), QString());
    EXPECT_TRUE(FServer->HasMailbox(OpsUser, "Jobs"));
    EXPECT_FALSE(FServer->HasMailbox(OpsUser, "Work"));
    // The local folder keeps its id and gets the new name, so its messages stay where they are.
    EXPECT_EQ(Reload().FindFolder(WorkID)->Subject(), QStringLiteral("Jobs"));
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Jobs"), WorkID));
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Jobs/Projects"), projects));
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Jobs/Projects/Old"), oldOne));
    // The old path must no longer lead to the folder, or a new mailbox created under that name
    // could be taken for it.
    EXPECT_FALSE(HasFolderRow(QStringLiteral("Work/Projects"), projects));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Window.Types.contains(MailFolderTreeChangedEventType));
    // No new name, or a move below its own sub-folder: nothing is sent.
    const qsizetype mark = FServer->Commands().size();
    EXPECT_EQ(Run(acRename, WorkID, QString(), QStringLiteral(" ")), QString());
    // The new parent lies two levels below the folder itself, so the move would make a loop in the
    // tree.
    EXPECT_EQ(Run(acRename, WorkID, QString::number(oldOne), QString(), QStringLiteral("0")), QString());
    for (const QByteArray& c : CommandsSince(mark)) EXPECT_FALSE(c.startsWith("RENAME")) << c.constData();
    EXPECT_EQ(Reload().FindFolder(WorkID)->GetidParent(), 0);
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Jobs"), WorkID));
    // A refused RENAME stores nothing.
    FServer->Script("RENAME", {"{tag} NO [CANNOT] Not allowed\r\n", false, false, true});
    EXPECT_TRUE(Run(acRename, WorkID, QString(), QStringLiteral("Tasks")).contains(QLatin1String("Not allowed")));
    // The name is stored after the server agrees, so a refusal leaves the folder and its row as
    // they were.
    EXPECT_EQ(Reload().FindFolder(WorkID)->Subject(), QStringLiteral("Jobs"));
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Jobs"), WorkID));
}

TEST_F(IMAPOpsNet, movedFolderTakesTheFirstFreeNumberedName) {
    FServer->AddMailbox(OpsUser, "Archive/Work");
    Run(acSyncFolders, -1);
    // Work (2), then a second Work moved there becomes Work (3).
    EXPECT_EQ(Run(acRename, WorkID, QString::number(ArchiveID), QString(), QStringLiteral("0")), QString());
    EXPECT_TRUE(FServer->HasMailbox(OpsUser, "Archive/Work (2)"));
    TMailAccount& a = Reload();
    EXPECT_EQ(a.FindFolder(WorkID)->Subject(), QStringLiteral("Work (2)"));
    EXPECT_EQ(a.FindFolder(WorkID)->GetidParent(), ArchiveID);
    EXPECT_TRUE(HasFolderRow(QStringLiteral("Archive/Work (2)"), WorkID));

    FServer->AddMailbox(OpsUser, "Work");
    Run(acSyncFolders, -1);
    // Two folders are now called Work. The parent 0 picks the new one at the top and not
    // Archive/Work, which has been there from the start.
    TMailFolder* second = FolderNamed(Reload(), QStringLiteral("Work"), 0);
    ASSERT_NE(second, nullptr);
    const qint64 secondID = second->idItem();
    EXPECT_EQ(Run(acRename, secondID, QString::number(ArchiveID), QString(), QStringLiteral("0")), QString());
    // Work and Work (2) are both taken in Archive by now, so the count goes on to 3.
    EXPECT_TRUE(FServer->HasMailbox(OpsUser, "Archive/Work (3)"));
    EXPECT_EQ(Reload().FindFolder(secondID)->Subject(), QStringLiteral("Work (3)"));
}

// --- The server's folder list for the subscription dialog ---------------------------

class ListServerFoldersNet : public IMAPOpsNet {
protected:
    void SetUp() override {
        IMAPOpsNet::SetUp();
        SetLangTexts({{80, QStringLiteral("Error")}, {4274, QStringLiteral("The sign-in was refused.")}});
    }
    void TearDown() override {
        SetLangTexts({});
        // The hooks are program-wide and the tests' lambdas refer to their local variables, which
        // are gone by now, so the hooks are emptied before another test can run them.
        SetAuthorizeAccountHook({});
        MailEngineHooks().InputLogin = {};
        IMAPOpsNet::TearDown();
    }
    // A second account of the stand-in's user, signing in as Login.
    TMailAccount& OtherAccount(const QString& Login, const QString& Password) {
        // The account goes into the list the managers are looked up with, and the returned
        // reference points into that list. It has no connection of its own until something asks
        // for its manager.
        TMailAccount* account = Accounts->AddNew();
        account->SetName(QStringLiteral("Other"));
        account->SetInProtocol(1);
        account->SetInServer(QStringLiteral("127.0.0.1"));
        account->SetInPort(FServer->TlsPort());
        account->SetInSSL(2);
        account->SetInLogin(Login);
        account->SetInPass(Password);
        account->SetUseIdle(false);
        // The sign-in test expects this address to be handed to the hook.
        account->GetDefIdentity()->SetEmail(QStringLiteral("olga@example.test"));
        account->Store(false);
        return *account;
    }
    static QStringList Sorted(QStringList l) {
        l.sort();
        return l;
    }
};

// Without a list the manager asks the server; with one it answers from it.
TEST_F(ListServerFoldersNet, theServersMailboxesAreAskedForOnceAndThenAnsweredFromTheManager) {
    TMailAccount& account = *Accounts->FindAccount(idAccount);
    FServer->AddMailbox(OpsUser, "Later");
    {
        // The folder sync in SetUp has filled the manager's list, so it is emptied to force a
        // question. The block gives the lock back before ListServerFolders runs.
        std::lock_guard lock(Manager().FLock);
        Manager().FMailBoxes.clear();
    }
    const int lists = CommandCount("LIST");
    QStringList names;
    ListServerFolders(account, names);
    EXPECT_GT(CommandCount("LIST"), lists) << "asked the server";
    QStringList expected;
    for (const QByteArray& n : FServer->MailboxNames(OpsUser)) expected.append(QString::fromUtf8(n));
    EXPECT_EQ(Sorted(names), Sorted(expected));
    EXPECT_TRUE(names.contains(QStringLiteral("Later")));
    // The flag marks a caller waiting for the list and has to be cleared once the list is there.
    EXPECT_FALSE(Manager().FWaitingMailBoxes.load());
    // Late commands of the first question must not fall into the second count.
    ASSERT_TRUE(WaitIdle());
    const int after = CommandCount("LIST");
    QStringList again;
    ListServerFolders(account, again);
    EXPECT_EQ(again, names);
    EXPECT_EQ(CommandCount("LIST"), after) << "the manager's list, no new question";
}

// Offline there is no manager: nothing is asked and the list stays as it was.
TEST_F(ListServerFoldersNet, offlineGivesNothingAndAsksNothing) {
    TMailAccount& account = OtherAccount(QString::fromUtf8(OpsUser), QString::fromUtf8(OpsPassword));
    const int connections = FServer->ConnectionCount();
    OfflineMode.store(true);
    // Starts with an entry, so the check can tell an untouched list from one that was cleared.
    QStringList names{QStringLiteral("kept")};
    ListServerFolders(account, names);
    // Reset before the checks, since this is program-wide and would put later tests offline as
    // well.
    OfflineMode.store(false);
    EXPECT_EQ(names, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(FServer->ConnectionCount(), connections);
}

// A refused login ends the wait with the refusal in an error box; the list
// stays empty and the workers no longer report logins as urgent.
TEST_F(ListServerFoldersNet, aRefusedLoginIsShownInAnErrorBoxAndGivesNoList) {
    TMailAccount& account = OtherAccount(QString::fromUtf8(OpsUser), QStringLiteral("wrong"));
    // Answers the login question as a user who gives up, so the wrong password is not replaced and
    // the refusal stands.
    MailEngineHooks().InputLogin = [](const QString&, QString&, QString&, bool&) { return false; };
    TPromptAnswerer prompts;
    prompts.AnswerButton(IDOK);
    QStringList names;
    ListServerFolders(account, names);
    EXPECT_TRUE(names.isEmpty());
    const QList<TPromptAnswerer::TCall> calls = prompts.Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Caption, GetLangStr(80));
    // The flags are masked because the box may carry others besides the error icon.
    EXPECT_EQ(calls[0].Flags & MB_ICONERROR, MB_ICONERROR);
    auto* m = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(account, false));
    ASSERT_NE(m, nullptr);
    // The box shows the worker's own error text, not a general message.
    EXPECT_EQ(calls[0].Text, m->ThreadsError());
    EXPECT_FALSE(m->FWaitingMailBoxes.load());
}

// A revoked OAuth token: the account's sign-in runs with the default
// identity's address; declined, nothing is shown; signed in again, the list
// comes after all.
TEST_F(ListServerFoldersNet, aRevokedTokenRunsTheSignInAndAfterItTheListComes) {
    // Atomic because the test changes it while the server may be checking a token on another
    // thread.
    std::atomic<bool> live{false};
    FServer->SetTokenCheck([&](const QByteArray&, const QByteArray& token) { return live.load() && token == "renewed"; });
    TMailAccount& account = OtherAccount(QStringLiteral("XOAUTH2"), QStringLiteral("refresh"));
    auto* m = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(account, false));
    ASSERT_NE(m, nullptr);
    // Puts a token into the manager as if it had just been obtained, under the lock that guards
    // these fields. It serves twice: for the token the server refuses and for the one it accepts.
    auto cache = [&](const QString& token) {
        std::lock_guard lock(m->FLock);
        m->FEmail = QString::fromUtf8(OpsUser);
        m->FAccessToken = token;
        m->FTokenTime = QDateTime::currentDateTimeUtc();
    };
    cache(QStringLiteral("revoked"));
    TPromptAnswerer prompts;
    QStringList asked;
    SetAuthorizeAccountHook([&](TMailAccount&, const QString& EMail) {
        asked.append(EMail);
        return false;
    });
    QStringList names;
    ListServerFolders(account, names);
    EXPECT_EQ(asked, QStringList{QStringLiteral("olga@example.test")});
    EXPECT_TRUE(names.isEmpty());
    // Declining the sign-in is the user's own choice, so the call ends without a prompt and with
    // an empty list.
    EXPECT_TRUE(prompts.Calls().isEmpty()) << "the sign-in, not an error box";

    asked.clear();
    SetAuthorizeAccountHook([&](TMailAccount&, const QString& EMail) {
        asked.append(EMail);
        // Both steps come before the hook returns true: the server has to accept the new token and
        // the manager has to hold it by the time the question is asked again.
        live.store(true);
        cache(QStringLiteral("renewed"));
        return true;
    });
    ListServerFolders(account, names);
    // One sign-in is enough. A second call would mean that the renewed token was not used.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(names.contains(QStringLiteral("Work")) && names.contains(QStringLiteral("Archive")))
        << names.join(u',').toStdString();
    EXPECT_TRUE(prompts.Calls().isEmpty());
}

} // namespace
