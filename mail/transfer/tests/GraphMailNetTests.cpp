// Microsoft Graph mail accounts against the loopback Graph service with a
// real account manager and Graph workers: the worker's connection and the
// shared token, the folder list both ways, rename and move.
#include "core/db/DB.h"
#include "core/db/SQLLog.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/settings/FileServices.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailRule.h"
#include "mail/transfer/MailArrivalHooks.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "mail/transfer/GraphExchangeThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"
#include "testing/WebAPIServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace {

using vexatest::MailModelDBTest;

// The ID is given bare and put in angle brackets here, so "a@x" becomes Message-ID <a@x>. Date,
// recipient and body are fixed, and the mail log test searches for that body text. The blank line
// before the body matters too: AddLocal cuts the text there to make a headers-only message.
QByteArray GraphMIME(const QByteArray& ID, const QByteArray& From, const QByteArray& Subject) {
    return "From: " + From + "\r\nTo: adele@vexa.test\r\nSubject: " + Subject +
           "\r\nDate: Mon, 02 Jan 2026 03:04:05 +0000\r\nMessage-ID: <" + ID +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nThe body of the message.\r\n";
}

// Fixture that joins a loopback Graph service to the real worker manager over a test database. A
// test changes the server through FGraph or the local side through SQL, queues an action with Run,
// waits for the workers, then compares both sides. Accounts holds the account the manager works
// with, Fresh is a second copy read back from the database, and idAccount ties the two together.
class GraphMailNet : public vexatest::MailNetTest {
protected:
    // The service addresses and the client ID are set before the manager is installed, so no
    // worker can start against other values. Text 4274 is added to the test texts because the
    // refused sign-in test compares the worker's error with it.
    void SetUp() override {
        MailNetTest::SetUp();
        TLangTexts texts = vexatest::MailModelTestTexts();
        texts.insert(4274, QStringLiteral("The sign-in to the mail account was refused."));
        SetLangTexts(texts);
        Settings::Sync::FullLogs.Set(true);
        // These settings are static and outlive the fixture, so the values found here are kept and
        // written back in TearDown; otherwise later tests in the process would go on using the
        // address of a loopback service that has gone.
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        FSavedClient = Settings::CloudApps::MicrosoftClientID.Get();
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        // Three workers is what the worker count and shared token tests expect. A test that needs
        // another number sets it before its first call of Manager().
        Settings::Mail::IMAPThreadCount.Set(3);
        InstallIMAPThreadManager();
        InstallIMAPSync();
    }
    void TearDown() override {
        // The threads stop before anything else is undone: a worker still running would otherwise
        // meet restored service addresses or a freed account list. The two lists were built on
        // *DB, so they go before the base class takes its own part down.
        StopMailThreads();
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
        Settings::CloudApps::MicrosoftClientID.Set(FSavedClient);
        Settings::Sync::FullLogs.Reset();
        Accounts.reset();
        Fresh.reset();
        MailNetTest::TearDown();
    }

    // Replaces the account list, so references from an earlier call are dead afterwards. The
    // password field carries the refresh token: by default the one the service accepts now, or a
    // given text when a test wants a refusal.
    TMailAccount& MakeAccount(const QString& RefreshToken = QString()) {
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* account = Accounts->AddNew();
        account->SetName(QStringLiteral("Graph"));
        // With this protocol value the manager hands out TExchangeThread workers, which the first
        // test checks by casting each of them.
        account->SetInProtocol(2);
        account->SetInPass(RefreshToken.isEmpty() ? FGraph.CurrentRefreshToken() : RefreshToken);
        account->SetTimeout(10);
        account->Store(false);
        // The id is kept because the later lookups, Reload, the SQL statements and Manager(), go
        // by id and not by this object.
        idAccount = account->GetidAccount();
        return *account;
    }
    // Makes the account on first use, so a test may start here. The lookup goes through Accounts
    // and not Fresh: Reload replaces Fresh, and must not free the account object that was handed
    // to GetIMAPManager.
    TIMAPThreadManager& Manager() {
        if (!Accounts) MakeAccount();
        auto* m = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*Accounts->FindAccount(idAccount), false));
        EXPECT_NE(m, nullptr);
        return *m;
    }
    // A listing of thousands of messages takes well over twenty seconds on a
    // loaded machine: the bound is one only a hung worker reaches.
    bool WaitIdle(int ms = 180000) {
        QElapsedTimer clock;
        clock.start();
        // One idle look proves little, because a worker may be between two actions. Three in a
        // row, 20 ms apart, are asked for: idle, idle, running, idle gives counts of 1, 2, 0, 1
        // and the wait goes on.
        int quiet = 0;
        while (clock.elapsed() < ms) {
            // Runs the events posted to the test thread, so work that depends on them goes on
            // while the test waits.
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
    // Queues one action and waits until the workers are idle, then expects no error. A test that
    // wants an error, or wants to act while the work runs, calls Manager().AddAction itself. The
    // ASSERT leaves this helper only; the calling test still runs on after a timeout, already
    // marked as failed.
    void Run(TIMAPAction action, qint64 idFolder, const QString& id = {}, const QString& data1 = {},
             const QString& data2 = {}) {
        Manager().AddAction(action, idFolder, id, data1, data2);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Manager().ThreadsError(), QString());
    }
    // Reads the account and its folders anew, so a check sees what was stored and not what an
    // object in memory holds. The call frees the list of the call before: account references and
    // folder pointers taken from that are dead, so tests copy the ids they need later.
    TMailAccount& Reload() {
        Fresh = std::make_unique<TMailAccountList>(*DB);
        Fresh->Load(idAccount, true);
        TMailAccount* a = Fresh->FindAccount(idAccount);
        a->LoadFolders();
        return *a;
    }
    // Gives the first folder of that name at whatever depth, or null when there is none. With two
    // folders of one name, such as the two called Projects, it cannot tell which one it found.
    TMailFolder* FolderNamed(TMailAccount& a, const QString& name) {
        for (qsizetype i = 0; i < a.Folders().Count(); ++i)
            if (a.Folders().Get(i)->GetName() == name) return a.Folders().Get(i);
        return nullptr;
    }
    // The Graph id paired with a local folder; empty when none.
    QString FolderGraphID(qint64 idFolder) {
        // A folder's pairing is the row with idDatabase 0, with the local folder id as
        // idLocalRecord. Its text is the server id, followed after a comma by the delta token once
        // there is one; the part before the first comma is taken, so "abc,token" and "abc" both
        // give "abc".
        return DB->ReadFieldAsUTF8String(QStringLiteral("select IDStr from SyncInfoView where SyncType=30 and "
                                                        "idDatabase=0 and idLocalRecord=:P0"),
                                         idFolder)
            .section(u',', 0, 0);
    }
    // Finds the prefix at whatever place in a log line and returns the line from there on, which
    // drops what the log writes in front. A log file that cannot be opened gives an empty list,
    // just as a log without such lines does.
    QStringList LogLines(const QString& Prefix) {
        QStringList out;
        QFile log(MailLogFileName());
        if (!log.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& raw : log.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            const qsizetype at = line.indexOf(Prefix);
            if (at >= 0) out.append(line.mid(at));
        }
        return out;
    }
    // A folder missing on the server gives "<gone>" and not an empty text, so a comparison with an
    // empty parent id cannot pass for a folder that was removed.
    QString ServerParent(const QString& ID) {
        for (const auto& f : FGraph.MailFolders())
            if (f.ID == ID) return f.ParentID;
        return QStringLiteral("<gone>");
    }
    // Empty when the server has no folder of this id; the deletion test uses that as its sign that
    // the folder is gone.
    QString ServerName(const QString& ID) {
        for (const auto& f : FGraph.MailFolders())
            if (f.ID == ID) return f.Name;
        return {};
    }

    vexatest::MicrosoftGraphServer FGraph;
    QString FSavedAuth, FSavedGraph, FSavedClient;
    std::unique_ptr<TMailAccountList> Accounts;
    std::unique_ptr<TMailAccountList> Fresh;
    qint64 idAccount = 0;
    int FSavedCount = 5;
};

// Workers count from 0, so their tasks read "Stream 0" to "Stream 2". The cast shows that the
// protocol picked the Graph kind of worker, and the scopes must equal the text MSGraphScopes gives
// with just its last switch on.
TEST_F(GraphMailNet, theManagerRunsGraphWorkersForAGraphAccount) {
    MakeAccount();
    TIMAPThreadManager& m = Manager();
    ASSERT_EQ(m.WorkerCount(), 3);
    for (int i = 0; i < m.WorkerCount(); ++i) {
        auto* w = dynamic_cast<TExchangeThread*>(&m.Worker(i));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Task(), QStringLiteral("Stream %1").arg(i));
        EXPECT_EQ(w->OutlookCom().CustomScopes, MSGraphScopes(false, false, false, false, true));
    }
}

TEST_F(GraphMailNet, firstFolderSyncMapsWellKnownFoldersCreatesDefaultsAndQueuesInboxFirst) {
    FGraph.SetPageSize(2); // folder listings come in pages
    // The server starts without its archive folder, so one well-known name has nothing behind it.
    // The loop at the end still asks that every synchronised local folder has a server id.
    FGraph.RemoveMailFolder(FGraph.MailFolderID(QStringLiteral("archive")));
    const QString projects = FGraph.AddMailFolder(QStringLiteral("Projects"), FGraph.MailFolderID(QStringLiteral("inbox")));
    FGraph.AddMailFolder(QStringLiteral("Projects"), QString()); // the same name elsewhere
    // The slash and the quotes are part of the name: the slash must not be taken for a path
    // separator, nor the quotes end a text early, and the letters outside ASCII must come through
    // unchanged. The folder lies two levels down, so sub-folders have to be followed as well.
    FGraph.AddMailFolder(QStringLiteral("Проекты/2026 \"a\""), projects);
    // Two workers: a folder synchronisation needs two free, so they run one
    // at a time in queue order.
    Settings::Mail::IMAPThreadCount.Set(2);
    MakeAccount();
    // Folder id 0 makes the run queue a message synchronisation for the synchronised folders after
    // the list is done; the other tests pass -1, which queues none.
    Run(acSyncFolders, 0);

    TMailAccount& a = Reload();
    const qint64 inbox = a.GetSpecialFolders(mftInbox);
    ASSERT_NE(inbox, 0);
    EXPECT_EQ(FolderGraphID(inbox), FGraph.MailFolderID(QStringLiteral("inbox")));
    EXPECT_EQ(FolderGraphID(a.GetSpecialFolders(mftDeletedItems)), FGraph.MailFolderID(QStringLiteral("deleteditems")));
    EXPECT_EQ(FolderGraphID(a.GetSpecialFolders(mftSentItems)), FGraph.MailFolderID(QStringLiteral("sentitems")));
    EXPECT_EQ(FolderGraphID(a.GetSpecialFolders(mftSpam)), FGraph.MailFolderID(QStringLiteral("junkemail")));
    // A well-known folder without a role is a system folder kept out.
    TMailFolder* history = FolderNamed(a, QStringLiteral("Conversation History"));
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->GetSystemFolder());
    EXPECT_EQ(history->GetSyncType(), -1);
    // Sub-folders keep their place, names of any characters.
    TMailFolder* sub = nullptr;
    for (qsizetype i = 0; i < a.Folders().Count(); ++i)
        if (a.Folders().Get(i)->GetName() == QStringLiteral("Проекты/2026 \"a\"")) sub = a.Folders().Get(i);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->ParentInList(), nullptr);
    EXPECT_EQ(sub->ParentInList()->idParent(), inbox);
    // Every synchronised folder was queued, the Inbox first.
    const QStringList synced = LogLines(QStringLiteral("SyncFolder"));
    ASSERT_FALSE(synced.isEmpty());
    // The log also holds "SyncFolder end" lines. The pattern drops a line where "end" is all that
    // follows, so a folder called "Ending" would still be counted as a beginning.
    const QStringList begins = synced.filter(QRegularExpression(QStringLiteral("^SyncFolder (?!end$)")));
    int expected = 0;
    // The test adds a bool as 0 or 1, so expected is the number of folders whose type takes part
    // in server synchronisation. System folders with type -1 are left out by the same function.
    for (qsizetype i = 0; i < a.Folders().Count(); ++i) expected += IsServerSyncType(a.Folders().Get(i)->GetSyncType());
    EXPECT_EQ(begins.size(), expected);
    ASSERT_FALSE(begins.isEmpty());
    EXPECT_EQ(begins.front(), QStringLiteral("SyncFolder ") + a.FindFolder(inbox)->GetName());
    // Every synchronised local folder has a server folder now.
    for (qsizetype i = 0; i < a.Folders().Count(); ++i)
        if (IsServerSyncType(a.Folders().Get(i)->GetSyncType()))
            EXPECT_FALSE(FolderGraphID(a.Folders().Get(i)->idItem()).isEmpty()) << a.Folders().Get(i)->GetName().toStdString();
}

TEST_F(GraphMailNet, folderDeletionsGoBothWaysAndSpecialFoldersStay) {
    const QString gone = FGraph.AddMailFolder(QStringLiteral("Gone on server"), QString());
    FGraph.AddMailFolder(QStringLiteral("Gone locally"), QString());
    MakeAccount();
    Run(acSyncFolders, -1);
    TMailAccount& a = Reload();
    TMailFolder* local = FolderNamed(a, QStringLiteral("Gone locally"));
    ASSERT_NE(local, nullptr);
    const QString localGraph = FolderGraphID(local->idItem());
    ASSERT_FALSE(localGraph.isEmpty());
    // Deleted by SQL with no action queued, so the server copy can go only if the next folder run
    // notices by itself that a paired folder has no local folder any more.
    Exec(QStringLiteral("delete from MailFolderView where idFolder=%1").arg(local->idItem()));
    FGraph.RemoveMailFolder(gone);
    // The id is taken now because the next Reload frees the account object behind it. Losing
    // Drafts on the server is the special case here: an ordinary folder lost there moves to
    // Deleted Items, a folder with a role has to stay where it is.
    const qint64 drafts = a.GetSpecialFolders(mftDrafts);
    FGraph.RemoveMailFolder(FGraph.MailFolderID(QStringLiteral("drafts")));

    Run(acSyncFolders, -1);
    EXPECT_EQ(ServerName(localGraph), QString());
    TMailAccount& b = Reload();
    TMailFolder* moved = FolderNamed(b, QStringLiteral("Gone on server"));
    ASSERT_NE(moved, nullptr);
    // A folder deleted on the server is not deleted locally at once: it goes under Deleted Items,
    // so its messages can still be reached.
    EXPECT_TRUE(moved->HasParent(b.GetSpecialFolders(mftDeletedItems)));
    // The special folder stays, and so does its row.
    EXPECT_NE(b.FindFolder(drafts), nullptr);
    EXPECT_FALSE(FolderGraphID(drafts).isEmpty());
    // Nothing was queued with -1.
    EXPECT_TRUE(LogLines(QStringLiteral("SyncFolder ")).isEmpty());
}

TEST_F(GraphMailNet, aSynchronisedChildOfAnUnsynchronisedParentIsCreatedUnderTheInbox) {
    MakeAccount();
    Run(acSyncFolders, -1);
    TMailAccount& a = Reload();
    TMailFolder* parent = a.Folders().AddNew();
    parent->SetName(QStringLiteral("Local only"));
    // Type 0 keeps the parent off the server while its child, of type 1, belongs there. The child
    // then has no server parent to be created in, and the run has to choose another place.
    parent->SetSyncType(0);
    TMailFolder* child = a.Folders().AddNew();
    child->SetName(QStringLiteral("Kept on server"));
    child->SetidParent(parent->idItem());
    child->SetSyncType(1);
    a.StoreFolders(false);
    // Kept as a number, because the Reload after the run frees the folder object.
    const qint64 childID = child->idItem();

    Run(acSyncFolders, -1);
    TMailAccount& b = Reload();
    const QString graph = FolderGraphID(childID);
    ASSERT_FALSE(graph.isEmpty());
    EXPECT_EQ(ServerParent(graph), FGraph.MailFolderID(QStringLiteral("inbox")));
    // The local folder moves under the Inbox too. If only the server copy lay there, the two trees
    // would disagree about the parent.
    EXPECT_EQ(b.FindFolder(childID)->idParent(), b.GetSpecialFolders(mftInbox));
}

TEST_F(GraphMailNet, renameAndMoveFollowTheirPairing) {
    const QString work = FGraph.AddMailFolder(QStringLiteral("Work"), QString());
    FGraph.AddMailFolder(QStringLiteral("Target"), QString());
    MakeAccount();
    Run(acSyncFolders, -1);
    TMailAccount& a = Reload();
    const qint64 idWork = FolderNamed(a, QStringLiteral("Work"))->idItem();
    const qint64 idTarget = FolderNamed(a, QStringLiteral("Target"))->idItem();

    // With an empty id the action is a rename and the next text is the new name. The ampersand and
    // the quotes check that the name reaches the server as plain text.
    Run(acRename, idWork, QString(), QStringLiteral("Work & \"Play\""));
    EXPECT_EQ(ServerName(work), QStringLiteral("Work & \"Play\""));
    // The test itself never changes the local name, so it is the action that stores it. The last
    // step below shows the other half: when the server folder is missing, the local name is left
    // as it was.
    EXPECT_EQ(Reload().FindFolder(idWork)->GetName(), QStringLiteral("Work & \"Play\""));

    // With a folder id in the third argument the action is a move to that parent. The last text is
    // 0 while the folder lies at the top level, and the id of Target in the next move, when it
    // lies there.
    Run(acRename, idWork, QString::number(idTarget), QString(), QStringLiteral("0"));
    EXPECT_EQ(ServerParent(work), FGraph.MailFolderID(QStringLiteral("Target")));

    // A parent without a server folder: not moved on the server.
    TMailAccount& b = Reload();
    TMailFolder* unpaired = b.Folders().AddNew();
    unpaired->SetName(QStringLiteral("Unpaired"));
    // Type 0 and no folder run afterwards, so this parent has no pairing. The move then has no
    // server parent to name, and the server folder has to stay in Target.
    unpaired->SetSyncType(0);
    b.StoreFolders(false);
    Run(acRename, idWork, QString::number(unpaired->idItem()), QString(), QString::number(idTarget));
    EXPECT_EQ(ServerParent(work), FGraph.MailFolderID(QStringLiteral("Target")));

    // A folder whose server folder is gone: nothing changes.
    FGraph.RemoveMailFolder(work);
    Run(acRename, idWork, QString(), QStringLiteral("Again"));
    EXPECT_NE(Reload().FindFolder(idWork)->GetName(), QStringLiteral("Again"));
}

TEST_F(GraphMailNet, threeWorkersShareOneTokenAndTheRotatedRefreshTokenIsStored) {
    const QString first = FGraph.CurrentRefreshToken();
    MakeAccount(first);
    TIMAPThreadManager& m = Manager();
    // Each worker runs one action at once.
    for (int i = 0; i < 3; ++i) m.AddAction(acLoadMessage, 0, QString::number(i));
    ASSERT_TRUE(WaitIdle());
    // One grant for three workers: whoever signs in first provides the access token, and the
    // others take it over. A grant for each worker would rotate the refresh token several times at
    // once.
    EXPECT_EQ(FGraph.TokenGrants(), 1);
    QString token;
    int used = 0;
    for (int i = 0; i < m.WorkerCount(); ++i) {
        auto& w = dynamic_cast<TExchangeThread&>(m.Worker(i));
        // Workers without a token are passed over here, but the count afterwards has to be 3, so a
        // worker that never connected still fails the test.
        if (w.OutlookAccessToken().isEmpty()) continue;
        ++used;
        if (token.isEmpty()) token = w.OutlookAccessToken();
        EXPECT_EQ(w.OutlookAccessToken(), token);
    }
    EXPECT_EQ(used, 3);
    TMailAccount& a = Reload();
    // The grant gave a new refresh token in place of the first. Reload reads the account from the
    // database, so this shows that the new one was stored and will be there at the next start, not
    // just held by a worker.
    EXPECT_NE(a.GetInPass(), first);
    EXPECT_EQ(a.GetInPass(), FGraph.CurrentRefreshToken());
}

TEST_F(GraphMailNet, aRefusedRefreshTokenShowsTheAuthorisationText) {
    // The service did not issue this text, so the grant is refused before a mail request can
    // succeed.
    MakeAccount(QStringLiteral("M.R3_not-a-token"));
    TIMAPThreadManager& m = Manager();
    m.AddAction(acSyncFolders, -1);
    QElapsedTimer clock;
    clock.start();
    QString error;
    // WaitIdle would not do here, since the worker does not become idle: after the refusal it
    // waits to connect again. The error is polled instead and shows up while that wait is still
    // going on.
    while (clock.elapsed() < 10000 && error.isEmpty()) {
        QThread::msleep(20);
        error = m.ThreadsError();
    }
    EXPECT_EQ(error, GetLangStr(4274));
    // The user must see the translated text and not the bare protocol message.
    EXPECT_NE(error, QStringLiteral("Authorization error"));
    // A cancel during the wait to reconnect ends the worker.
    m.Cancel(true);
    clock.restart();
    bool finished = false;
    while (clock.elapsed() < 5000 && !finished) {
        // One finished worker is enough, as there was one action and so one worker that had to
        // connect.
        for (int i = 0; i < m.WorkerCount(); ++i) finished = finished || m.Worker(i).Finished();
        QThread::msleep(20);
    }
    EXPECT_TRUE(finished);
}

TEST_F(GraphMailNet, aRefusedConnectionIsRetriedAndADeletedAccountEndsTheWorker) {
    MakeAccount();
    FGraph.FailNext("GET", "/v1.0/me", vexatest::MicrosoftGraphServer::Fault::ServerError, 1);
    // Set before Manager() is first called, so that one worker takes both actions and Worker(0) is
    // the one to watch.
    Settings::Mail::IMAPThreadCount.Set(1);
    TIMAPThreadManager& m = Manager();
    m.AddAction(acLoadMessage, 0);
    // The retry waits up to 15 s; an ending action of another worker wakes
    // it, and so does the test here by the manager's end-of-work signal.
    QElapsedTimer clock;
    clock.start();
    // WorkEnded is called on each turn, about every 50 ms, which ends the retry wait early. A
    // single call could come before the worker has begun to wait and then wake nobody.
    while (clock.elapsed() < 20000 && m.IsRun()) {
        m.WorkEnded();
        QThread::msleep(50);
    }
    EXPECT_FALSE(m.IsRun());
    // The error of the failed first connection must not stay behind once the retry has succeeded.
    EXPECT_EQ(m.ThreadsError(), QString());

    // The account's row goes while its worker still lives. The next action makes the worker look
    // for the account, and without one it has to finish instead of trying to connect again.
    Exec(QStringLiteral("delete from MailAccountView where idAccount=%1").arg(idAccount));
    m.AddAction(acLoadMessage, 0, QStringLiteral("again"));
    clock.restart();
    while (clock.elapsed() < 10000 && !m.Worker(0).Finished()) QThread::msleep(20);
    EXPECT_TRUE(m.Worker(0).Finished());
}

// --- A folder's messages ---------------------------------------------------------

class GraphSyncNet : public GraphMailNet {
protected:
    // Runs the folder list once so that Box has a local folder paired with FBox, with -1 so that
    // no message has been synchronised when the test begins. Box and Inbox then get type 1, which
    // stores new messages as header stubs.
    void SetUp() override {
        GraphMailNet::SetUp();
        FBox = FGraph.AddMailFolder(QStringLiteral("Box"), QString());
        MakeAccount();
        Run(acSyncFolders, -1);
        TMailAccount& a = Reload();
        BoxID = FolderNamed(a, QStringLiteral("Box"))->idItem();
        InboxID = a.GetSpecialFolders(mftInbox);
        SetSyncType(BoxID, 1);
        SetSyncType(InboxID, 1);
    }
    void TearDown() override {
        // The hooks are shared by the whole process. Left in place, the spam test's scorer would
        // also judge the messages of later tests.
        MailArrivalHooks() = TMailArrivalHooks();
        GraphMailNet::TearDown();
    }
    // Writes to the database past the account objects; a run reads the type from there. The tests
    // show what the types do: 0 pairs without downloading, 1 stores header stubs, 2 whole
    // messages, and 4 whole ones except old read messages in a first listing.
    void SetSyncType(qint64 idFolder, qint32 Type) {
        Exec(QStringLiteral("update MailFolderView set SyncType=%1 where idFolder=%2").arg(Type).arg(idFolder));
    }
    void Sync(qint64 idFolder) { Run(acSyncFolder, idFolder); }
    // A new list is read on each call, and the messages belong to it. A pointer from ByMessageID
    // is good while that list lives, so *Stored(...) used as a temporary allows reading an id
    // within the same statement and no more.
    std::unique_ptr<TMessageList> Stored(qint64 idFolder) {
        auto list = std::make_unique<TMessageList>(*DB);
        list->LoadFromFolder(idFolder);
        return list;
    }
    // Message-IDs are compared without angle brackets, as the message returns them: "a@x".
    // AddMovedMessage is given its id with the brackets.
    TMessage* ByMessageID(TMessageList& List, const QString& ID) {
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List.Get(i)->GetMessageID() == ID) return List.Get(i);
        return nullptr;
    }
    // Message pairings carry the local folder id in idDatabase, while the folder's own row has 0
    // there and is not counted. In a folder fully in order this equals the number of stored
    // messages.
    qint64 Rows(qint64 idFolder) {
        return DB->ReadFieldAsInt64(
            QStringLiteral("select count(*) from SyncInfoView where SyncType=30 and idDatabase=:P0"), idFolder);
    }
    // The whole text of the folder's row, with the token that FolderGraphID cuts off. A comma in
    // it shows that a delta token is stored, so the next run can ask for changes instead of a
    // listing.
    QString FolderRowText(qint64 idFolder) {
        return DB->ReadFieldAsUTF8String(QStringLiteral("select IDStr from SyncInfoView where SyncType=30 and "
                                                        "idDatabase=0 and idLocalRecord=:P0"),
                                         idFolder);
    }
    // A local message of the folder, whole or headers only.
    qint64 AddLocal(qint64 idFolder, const QByteArray& MIME, bool Whole, const QString& Created) {
        TMessageList list(*DB);
        TMessage* m = list.AddNew();
        m->SetidFolder(idFolder);
        m->SetidAccount(idAccount);
        // The headers-only kind ends before the blank line, so it has no body and counts as not
        // fully loaded.
        m->SetSourceText(Whole ? MIME : MIME.left(MIME.indexOf("\r\n\r\n")));
        // Without a date the message keeps what AddNew gave it. The pairing test passes one to
        // give the local twin the same time as the server copy.
        if (!Created.isEmpty()) m->SetCreated(TDateTime::FromQDateTime(QDateTime::fromString(Created, Qt::ISODate)));
        m->Store(false, true, true);
        return m->idItem();
    }
    void AddRule(const QString& subject, qint32 action, qint64 idFolder) {
        TMailRuleList rules(*DB);
        TMailRule* r = rules.AddNew();
        r->SetName(QStringLiteral("Rule ") + subject);
        r->SetApplySpamFilter(true);
        TMailRuleCondition* c = r->AddNewCondition();
        c->Field = rfSubject;
        c->Check = rcContains;
        c->Text = subject;
        TMailRuleAction* a = r->AddNewAction();
        a->Action = action;
        a->idFolder = qint32(idFolder);
        // The rules are stored first and their conditions and actions after them, since those
        // belong to a rule that must already exist.
        rules.Store(false);
        rules.StoreCondActions(false);
    }

    // FBox is the folder's id on the server, BoxID the id of the same folder in the local
    // database.
    QString FBox;
    qint64 BoxID = 0;
    qint64 InboxID = 0;
};

TEST_F(GraphSyncNet, firstListingThenDeltaCarriesChangesBothWays) {
    FGraph.SetPageSize(2); // listings come in pages
    // The last argument is the read state on the server; messages added without it are unread.
    const QString a = FGraph.AddMailMessage(FBox, GraphMIME("a@x", "Ann <ann@x.test>", "First"), true);
    const QString b = FGraph.AddMailMessage(FBox, GraphMIME("b@x", "Bob <bob@x.test>", "Second"));
    const QString c = FGraph.AddMailMessage(FBox, GraphMIME("c@x", "Cy <cy@x.test>", "Third"));
    FGraph.SetMailFlagged(c, true);
    Sync(BoxID);
    {
        auto list = Stored(BoxID);
        ASSERT_EQ(list->Count(), 3);
        EXPECT_FALSE(ByMessageID(*list, QStringLiteral("a@x"))->Unread());
        EXPECT_TRUE(ByMessageID(*list, QStringLiteral("b@x"))->Unread());
        EXPECT_TRUE(ByMessageID(*list, QStringLiteral("c@x"))->GetFlags() & mfFlagged);
        EXPECT_FALSE(ByMessageID(*list, QStringLiteral("b@x"))->FullLoaded());
    }
    EXPECT_EQ(Rows(BoxID), 3);
    EXPECT_TRUE(FolderRowText(BoxID).contains(u',')) << FolderRowText(BoxID).toStdString();

    // Changes of a second client, and a local deletion.
    const QString d = FGraph.AddMailMessage(FBox, GraphMIME("d@x", "Di <di@x.test>", "Fourth"));
    FGraph.SetMailRead(b, true);
    FGraph.RemoveMailMessage(a);
    const qint64 localC = ByMessageID(*Stored(BoxID), QStringLiteral("c@x"))->idItem();
    // Only the local row goes. The pairing is what tells the run that this message was deleted
    // here and is not a new one to fetch.
    Exec(QStringLiteral("delete from MessageView where idMessage=%1").arg(localC));
    // A message this program moved in itself is not taken for a new one.
    FGraph.AddMailMessage(FBox, GraphMIME("moved@x", "Mo <mo@x.test>", "Moved in"));
    // The delta will report this message as new. The note to the manager makes the run leave it
    // alone, so it is not stored here as a second message.
    Manager().AddMovedMessage(BoxID, QStringLiteral("<moved@x>"));
    Sync(BoxID);
    {
        auto list = Stored(BoxID);
        EXPECT_EQ(ByMessageID(*list, QStringLiteral("a@x")), nullptr);
        ASSERT_NE(ByMessageID(*list, QStringLiteral("b@x")), nullptr);
        EXPECT_FALSE(ByMessageID(*list, QStringLiteral("b@x"))->Unread());
        EXPECT_NE(ByMessageID(*list, QStringLiteral("d@x")), nullptr);
        EXPECT_EQ(ByMessageID(*list, QStringLiteral("moved@x")), nullptr);
        // Of the five messages, a was removed on the server, c was deleted locally and the
        // moved-in one was skipped, which leaves b and d.
        EXPECT_EQ(list->Count(), 2);
    }
    // A message the server does not have comes back with an empty id.
    EXPECT_EQ(FGraph.FindMailMessage(c).ID, QString());
    (void)d;

    // An expired token: the folder is listed afresh, without duplicates.
    FGraph.ExpireDeltaTokens();
    FGraph.AddMailMessage(FBox, GraphMIME("e@x", "Ed <ed@x.test>", "Fifth"));
    Sync(BoxID);
    auto list = Stored(BoxID);
    EXPECT_NE(ByMessageID(*list, QStringLiteral("e@x")), nullptr);
    EXPECT_EQ(list->Count(), 4); // b, d, e and the moved-in one now paired by the listing
    // Listing afresh pairs the stored messages again instead of adding rows: one row for each
    // message, no more.
    EXPECT_EQ(Rows(BoxID), list->Count());
}

// The newest delta token is asked for before a first listing; when that
// request fails, the token is asked for beside the listing, and when that
// fails too, the worker asks itself afterwards. Either way the next run goes
// on from the token with no listing. (A refused token is renewed once by
// the worker's own client, never by the one beside the listing.)
TEST_F(GraphSyncNet, aFailedTokenRequestBesideTheFirstListingIsMadeGoodAfterIt) {
    using F = vexatest::MicrosoftGraphServer::Fault;
    // The folder id is percent-encoded as it is in the request path; otherwise the fault set for
    // this path would not meet the worker's request.
    const QByteArray delta = "/v1.0/me/mailFolders/" + QUrl::toPercentEncoding(FBox) + "/messages/delta";
    // The last case traced: the worker's own request is refused, so is its repeat with a renewed
    // token, and so is the one beside the listing, which makes 3. The request after the listing is
    // then answered. With one refusal the repeat already succeeds.
    const struct {
        F Fault;
        int Times; // the delta requests that fail, from the first
    } cases[] = {{F::ServerError, 1}, {F::ServerError, 2}, {F::Unauthorized, 1}, {F::Unauthorized, 3}};
    for (const auto& c : cases) {
        const F fault = c.Fault;
        SCOPED_TRACE(int(fault) * 10 + c.Times);
        // Pairings and messages go together. Messages deleted on their own would look like local
        // deletions, and the next run would take them off the server. With no pairing left, the
        // run makes a first listing again.
        Exec(QStringLiteral("delete from SyncInfoView where SyncType=30 and idDatabase=%1").arg(BoxID));
        Exec(QStringLiteral("delete from MessageView where idFolder=%1").arg(BoxID));
        FGraph.SetPageSize(2);
        // The tag keeps the Message-IDs of the rounds apart, because the server keeps the messages
        // of earlier rounds.
        const QByteArray tag = QByteArray::number(int(fault) * 10 + c.Times);
        FGraph.AddMailMessage(FBox, GraphMIME(tag + "a@x", "Ann <ann@x.test>", "One"));
        FGraph.AddMailMessage(FBox, GraphMIME(tag + "b@x", "Bob <bob@x.test>", "Two"));
        FGraph.AddMailMessage(FBox, GraphMIME(tag + "c@x", "Cy <cy@x.test>", "Three"));
        // Counted on the server, since the folder grows by four in each round: the listings find
        // 3, 7, 11 and 15 messages.
        qsizetype listed = 0;
        for (const auto& m : FGraph.MailMessages()) listed += m.FolderID == FBox ? 1 : 0;
        FGraph.FailNext("GET", delta, fault, c.Times);
        Sync(BoxID);
        EXPECT_TRUE(Manager().ThreadsError().isEmpty()) << Manager().ThreadsError().toStdString();
        EXPECT_EQ(Stored(BoxID)->Count(), listed);
        EXPECT_TRUE(FolderRowText(BoxID).contains(u',')) << FolderRowText(BoxID).toStdString();

        // Only requests from here on are looked at. A listing asks for "/messages?", a delta for
        // "/messages/delta", so finding the first would mean that the token was not there or not
        // used.
        const size_t before = FGraph.Requests().size();
        FGraph.AddMailMessage(FBox, GraphMIME(tag + "d@x", "Di <di@x.test>", "Four"));
        Sync(BoxID);
        EXPECT_EQ(Stored(BoxID)->Count(), listed + 1);
        const std::vector<vexatest::HttpRequest> requests = FGraph.Requests();
        for (size_t i = before; i < requests.size(); ++i)
            EXPECT_FALSE(requests[i].Target.contains("/messages?")) << requests[i].Target.constData();
    }
}

// The folder synchronisation's first reads are made while the probe waits
// for its answer; a failed probe or an account changed meanwhile makes the
// worker reconnect first, and the run still works from what is stored then.
TEST_F(GraphSyncNet, aRunAfterAFailedProbeOrAChangedAccountStillCarriesTheChanges) {
    using F = vexatest::MicrosoftGraphServer::Fault;
    FGraph.AddMailMessage(FBox, GraphMIME("start@x", "St <st@x.test>", "Start"));
    Sync(BoxID);
    ASSERT_EQ(Stored(BoxID)->Count(), 1);
    enum TCase { cProbeFails, cAccountChanged, cNothing };
    // Traced over the cases: 1 at the start, 2 after the failed probe, 3 after the changed
    // account. The last case adds one and takes it away again, so 3 stays.
    qsizetype expected = 1;
    // cNothing has to come last: it leaves the folder at type 0 and a message that is not stored
    // locally, which the counts of a later case would not allow for.
    for (const TCase c : {cProbeFails, cAccountChanged, cNothing}) {
        SCOPED_TRACE(int(c));
        FGraph.AddMailMessage(FBox, GraphMIME(QByteArray::number(int(c)) + "@x", "Ne <ne@x.test>", "New"));
        ++expected;
        if (c == cProbeFails) FGraph.FailNextOf("GET", "/v1.0/me", F::ServerError, 1);
        if (c == cAccountChanged) {
            // The account is changed through a second copy and stored, so the worker can learn of
            // it only from the database.
            TMailAccount& a = Reload();
            a.SetName(QStringLiteral("Renamed %1").arg(int(c)));
            a.Store(false);
        }
        // The folder's type changed just before the run: the run reads it.
        SetSyncType(BoxID, c == cNothing ? 0 : 1);
        const size_t before = FGraph.Requests().size();
        Sync(BoxID);
        EXPECT_TRUE(Manager().ThreadsError().isEmpty()) << Manager().ThreadsError().toStdString();
        // Type 0 pairs only: the new message stays on the server.
        if (c == cNothing) --expected;
        EXPECT_EQ(Stored(BoxID)->Count(), expected);
        // The run's requests: the probe goes out together with the folder's
        // two reads, so it is among the first three; their answers count only
        // after a probe that succeeded on an unchanged account, so a failed
        // probe or a changed account asks for both again after the
        // reconnection's probe.
        const std::vector<vexatest::HttpRequest> requests = FGraph.Requests();
        ASSERT_GT(requests.size(), before);
        const QByteArray folderPath = "/v1.0/me/mailFolders/" + QUrl::toPercentEncoding(FBox);
        std::vector<size_t> probes;
        std::vector<size_t> folderReads;
        std::vector<size_t> deltas;
        // Positions in the request log stand for time, so the checks below can compare which
        // request went out before which. The GET test keeps changes sent to the same folder path
        // out of the reads.
        for (size_t i = before; i < requests.size(); ++i) {
            const QByteArray path = requests[i].Path();
            if (path == "/v1.0/me") probes.push_back(i);
            if (path == folderPath && requests[i].Method == "GET") folderReads.push_back(i);
            if (path == folderPath + "/messages/delta") deltas.push_back(i);
        }
        ASSERT_FALSE(probes.empty());
        EXPECT_LT(probes.front(), before + 3);
        ASSERT_FALSE(folderReads.empty());
        ASSERT_FALSE(deltas.empty());
        // In an undisturbed run the answers asked for ahead of time are used: one probe and one
        // read of the folder are enough.
        if (c == cNothing) {
            EXPECT_EQ(probes.size(), 1u);
            EXPECT_EQ(folderReads.size(), 1u);
        } else {
            ASSERT_EQ(probes.size(), 2u);
            // The last folder read and the last delta must follow the second probe. Answers from
            // before it belong to a connection that failed or to an account that has changed
            // since.
            EXPECT_GT(folderReads.back(), probes.back());
            EXPECT_GT(deltas.back(), probes.back());
        }
    }
}

// A run asks for the folder and its delta with what the worker's last run
// of the folder left before the probe is out; the folder row read after it
// decides. A token put back in the row meanwhile is the one the run goes on
// from, so the message since then comes again.
TEST_F(GraphSyncNet, aTokenChangedSinceTheWorkersLastRunIsTheOneUsed) {
    FGraph.AddMailMessage(FBox, GraphMIME("a@x", "Ann <ann@x.test>", "First"));
    Sync(BoxID);
    // The row as it was before b arrived: its token still has b ahead of it.
    const QString older = FolderRowText(BoxID);
    FGraph.AddMailMessage(FBox, GraphMIME("b@x", "Bob <bob@x.test>", "Second"));
    Sync(BoxID);
    ASSERT_EQ(Stored(BoxID)->Count(), 2);
    ASSERT_NE(FolderRowText(BoxID), older);

    const qint64 localB = ByMessageID(*Stored(BoxID), QStringLiteral("b@x"))->idItem();
    // The pairing goes along with the message. With the pairing left, the run would see a local
    // deletion and remove b from the server instead of fetching it again.
    Exec(QStringLiteral("delete from SyncInfoView where SyncType=30 and idLocalRecord=%1").arg(localB));
    Exec(QStringLiteral("delete from MessageView where idMessage=%1").arg(localB));
    TWriteTransaction tr(*DB);
    TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update SyncInfoView set IDStr=:P0 where SyncType=30 and "
                                                     "idDatabase=0 and idLocalRecord=:P1"));
    q.Params()[0].SetAsUTF8String(older);
    q.Params()[1].SetAsInt64(BoxID);
    q.ExecQuery();
    // Committed before the run starts, because the worker reads on a connection of its own and
    // sees committed rows only.
    tr.Commit();
    const size_t before = FGraph.Requests().size();
    Sync(BoxID);
    EXPECT_TRUE(Manager().ThreadsError().isEmpty()) << Manager().ThreadsError().toStdString();
    auto list = Stored(BoxID);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_NE(ByMessageID(*list, QStringLiteral("b@x")), nullptr);
    EXPECT_EQ(Rows(BoxID), 2);
    // Both tokens were asked for: the guessed one and the row's.
    std::set<QByteArray> deltas;
    const std::vector<vexatest::HttpRequest> requests = FGraph.Requests();
    // A set keeps each request target once, so repeated requests with one token count as one and
    // the size is the number of different tokens used.
    for (size_t i = before; i < requests.size(); ++i)
        if (requests[i].Path().endsWith("/messages/delta")) deltas.insert(requests[i].Target);
    EXPECT_EQ(deltas.size(), 2u);
}

TEST_F(GraphSyncNet, anEmptyDeltaAnswerStillCarriesLocalChangesAndALaterServerChange) {
    const QString a = FGraph.AddMailMessage(FBox, GraphMIME("a@x", "Ann <ann@x.test>", "First"));
    const QString b = FGraph.AddMailMessage(FBox, GraphMIME("b@x", "Bob <bob@x.test>", "Second"));
    FGraph.AddMailMessage(FBox, GraphMIME("c@x", "Cy <cy@x.test>", "Third"));
    Sync(BoxID);
    ASSERT_EQ(Stored(BoxID)->Count(), 3);
    const QString token = FolderRowText(BoxID);

    // Nothing changed on either side: all stays as it was.
    Sync(BoxID);
    EXPECT_EQ(Stored(BoxID)->Count(), 3);
    EXPECT_EQ(Rows(BoxID), 3);
    // The whole row text is compared: a run without changes keeps both the server id and the
    // token.
    EXPECT_EQ(FolderRowText(BoxID), token);
    EXPECT_EQ(FGraph.FolderMessages(FBox).size(), 3u);

    // Only a local deletion: the delta answer is empty, the server copy goes all the same.
    const qint64 localA = ByMessageID(*Stored(BoxID), QStringLiteral("a@x"))->idItem();
    Exec(QStringLiteral("delete from MessageView where idMessage=%1").arg(localA));
    Sync(BoxID);
    EXPECT_EQ(FGraph.FindMailMessage(a).ID, QString());
    // The pairing goes with the server copy; left behind, it would look like a local deletion
    // again at each run.
    EXPECT_EQ(Rows(BoxID), 2);

    // One server change among unchanged messages is applied.
    FGraph.SetMailRead(b, true);
    Sync(BoxID);
    auto list = Stored(BoxID);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_FALSE(ByMessageID(*list, QStringLiteral("b@x"))->Unread());
    // The change to b must not touch its unchanged neighbour, which the delta did not mention.
    EXPECT_TRUE(ByMessageID(*list, QStringLiteral("c@x"))->Unread());
}

// A folder synchronised in order (its delta empty) still sees a local
// deletion, a local arrival and a message moved in from another folder at
// the next run: each reaches the server.
TEST_F(GraphSyncNet, aFolderFoundInOrderStillSeesALocalDeletionArrivalAndMoveIn) {
    const QString a = FGraph.AddMailMessage(FBox, GraphMIME("a@x", "Ann <ann@x.test>", "First"));
    FGraph.AddMailMessage(FBox, GraphMIME("b@x", "Bob <bob@x.test>", "Second"));
    // Our own uploads come back in the next delta: a second run finds it empty.
    Sync(BoxID);
    Sync(BoxID);

    const qint64 localA = ByMessageID(*Stored(BoxID), QStringLiteral("a@x"))->idItem();
    Exec(QStringLiteral("delete from MessageView where idMessage=%1").arg(localA));
    Sync(BoxID);
    EXPECT_EQ(FGraph.FindMailMessage(a).ID, QString());
    // Another run brings the folder back in order, so the next change meets a run that has nothing
    // else to do. The run after the upload below does the same.
    Sync(BoxID);

    const qint64 arrived = AddLocal(BoxID, GraphMIME("new@x", "Nu <nu@x.test>", "Arrived"), true, QString());
    Sync(BoxID);
    // The worker writes this line with the local id when it uploads a message.
    EXPECT_FALSE(LogLines(QStringLiteral("Store new msg ") + QString::number(arrived)).isEmpty());
    Sync(BoxID);

    const qint64 moved = AddLocal(InboxID, GraphMIME("in@x", "In <in@x.test>", "Moved in"), true, QString());
    // The move is a bare change of the folder column. The message keeps its id and was not paired
    // in the Inbox, since no run went there, so for Box it is a new local message to upload.
    Exec(QStringLiteral("update MessageView set idFolder=%1 where idMessage=%2").arg(BoxID).arg(moved));
    Sync(BoxID);
    EXPECT_FALSE(LogLines(QStringLiteral("Store new msg ") + QString::number(moved)).isEmpty());
}

// The folder's mark is read from its rows only when something was committed
// since it was last read: a re-sync that follows an unchanged one reads
// neither messages nor pairings, and a change committed on another
// connection is still carried at the next run.
TEST_F(GraphSyncNet, anUnchangedFolderIsNotCountedAgainUntilSomethingIsCommitted) {
    const QString a = FGraph.AddMailMessage(FBox, GraphMIME("a@x", "Ann <ann@x.test>", "First"));
    FGraph.AddMailMessage(FBox, GraphMIME("b@x", "Bob <bob@x.test>", "Second"));
    Sync(BoxID);
    Sync(BoxID);
    // The repeated runs bring the folder to a state where the last one has read the mark and found
    // nothing to store, which is where the check has to begin.
    Sync(BoxID);
    std::mutex lock;
    QStringList lines;
    // The hook is called on the threads that run the statements, so the list is shared with the
    // workers and needs the lock.
    SetSQLStepHookForTesting([&](const QString& Line) {
        std::lock_guard guard(lock);
        lines.append(Line);
    });
    // The hook refers to lock and lines. The guard is declared after them and so runs first, also
    // when an ASSERT leaves the test early; a worker can then no longer write to a list that is
    // gone.
    const auto unhook = qScopeGuard([] { SetSQLStepHookForTesting(nullptr); });
    // Counts the statements that read record versions, which is how the mark is taken, and empties
    // the list, so each call covers the time since the one before.
    const auto markReads = [&] {
        std::lock_guard guard(lock);
        const qsizetype n = lines.filter(QStringLiteral("rdb$record_version"), Qt::CaseInsensitive).size();
        lines.clear();
        return n;
    };
    Sync(BoxID);
    EXPECT_EQ(markReads(), 0) << "nothing was committed since the last run read the mark";
    EXPECT_FALSE(LogLines(QStringLiteral("Unchanged")).isEmpty());

    // This lookup runs statements of its own, but nothing in it is a commit by the worker; it is
    // the delete in the next statement that makes the mark stale.
    const qint64 localA = ByMessageID(*Stored(BoxID), QStringLiteral("a@x"))->idItem();
    Exec(QStringLiteral("delete from MessageView where idMessage=%1").arg(localA));
    Sync(BoxID);
    EXPECT_GT(markReads(), 0) << "a commit makes the run read the mark again";
    EXPECT_EQ(FGraph.FindMailMessage(a).ID, QString()) << "the local deletion reached the server";
}

// A first listing of several batches: every server message is stored once,
// as a header stub with its own values, paired with its server id, and the
// next run goes on from the delta token.
TEST_F(GraphSyncNet, aFirstListingOfManyBatchesStoresEachMessageOnceWithItsPairing) {
    // Not a multiple of the page size: seven pages of 300 and one of 45 + 200 messages, 245 in
    // all, so the last page and the last batch are short ones and must be stored as well.
    constexpr int count = 2345;
    FGraph.SetPageSize(300);
    QHash<QString, int> numberOf; // server id -> message number
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        numberOf.insert(FGraph.AddMailMessage(FBox, GraphMIME("m" + n + "@x", "Ann <ann" + n + "@x.test>", "Subject " + n),
                                              i % 3 == 0),
                        i);
    }
    Sync(BoxID);
    ASSERT_TRUE(Manager().ThreadsError().isEmpty()) << Manager().ThreadsError().toStdString();
    auto list = Stored(BoxID);
    ASSERT_EQ(list->Count(), count);
    // The pointers belong to list, which therefore has to live until the end of the checks.
    QHash<qint64, TMessage*> byID;
    for (qsizetype i = 0; i < list->Count(); ++i) byID.insert(list->Get(i)->idItem(), list->Get(i));
    TSQL& q = *DB->PrepareReadSQL(
        QStringLiteral("select idLocalRecord, IDStr from SyncInfoView where SyncType=30 and idDatabase=:P0"));
    q.Params()[0].SetAsInt64(BoxID);
    q.ExecQuery();
    QSet<qint64> pairedLocal;
    QSet<QString> pairedServer;
    int checked = 0;
    while (!q.Eof()) {
        const qint64 local = q.Fields(0).AsInt64();
        const QString server = q.Fields(1).AsUTF8String();
        // Both fields are copied before the step to the next row, because afterwards the fields
        // show that row.
        q.Next();
        // Neither a local nor a server id may come twice. Together with the count after the loop
        // this makes the pairing one to one.
        EXPECT_FALSE(pairedLocal.contains(local)) << local;
        EXPECT_FALSE(pairedServer.contains(server)) << server.toStdString();
        pairedLocal.insert(local);
        pairedServer.insert(server);
        TMessage* m = byID.value(local);
        ASSERT_NE(m, nullptr) << local;
        ASSERT_TRUE(numberOf.contains(server)) << server.toStdString();
        const int n = numberOf.value(server);
        // The number is found through the server id, so a pairing that joins the wrong two
        // messages shows up here even when all the counts are right.
        EXPECT_EQ(m->GetMessageID(), QStringLiteral("m%1@x").arg(n));
        EXPECT_EQ(m->GetSubject(), QStringLiteral("Subject %1").arg(n));
        EXPECT_EQ(m->GetFromAddress(), QStringLiteral("ann%1@x.test").arg(n));
        EXPECT_EQ(m->Unread(), n % 3 != 0) << n;
        EXPECT_FALSE(m->FullLoaded());
        ++checked;
    }
    q.Close();
    EXPECT_EQ(checked, count);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageEmailView E join MessageView M on "
                                                  "M.idMessage=E.idMessage where M.idFolder=:P0"),
                                   BoxID),
              2 * count); // the sender and the recipient of each
    EXPECT_TRUE(FolderRowText(BoxID).contains(u',')) << FolderRowText(BoxID).toStdString();

    FGraph.AddMailMessage(FBox, GraphMIME("late@x", "Lu <lu@x.test>", "Late"));
    // A stored token shows in the requests: the late message has to arrive without another
    // listing.
    const size_t before = FGraph.Requests().size();
    Sync(BoxID);
    EXPECT_EQ(Stored(BoxID)->Count(), count + 1);
    EXPECT_EQ(Rows(BoxID), count + 1);
    const std::vector<vexatest::HttpRequest> requests = FGraph.Requests();
    for (size_t i = before; i < requests.size(); ++i)
        EXPECT_FALSE(requests[i].Target.contains("/messages?")) << requests[i].Target.constData();
}

// A first listing cancelled midway keeps whole batches only, each with its
// pairings, and no token; the next run completes the folder without doubles.
TEST_F(GraphSyncNet, aFirstListingCancelledMidwayKeepsWholeBatchesAndTheNextRunCompletesIt) {
    constexpr int count = 5000;
    FGraph.SetPageSize(250);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        FGraph.AddMailMessage(FBox, GraphMIME("c" + n + "@x", "Ann <ann@x.test>", "Cancelled " + n));
    }
    // Counts on the test's own connection, so it sees what the worker has committed and no batch
    // that is half written.
    const auto stored = [&] {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), BoxID);
    };
    // Queued directly, because Run would wait for the end and leave no time to cancel.
    Manager().AddAction(acSyncFolder, BoxID);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 180000 && stored() < 1000) QThread::msleep(2);
    // The test does not know which worker took the action, so it cancels them all.
    for (int i = 0; i < Manager().WorkerCount(); ++i) Manager().Worker(i).Cancel(false);
    ASSERT_TRUE(WaitIdle());
    const qint64 kept = stored();
    EXPECT_GE(kept, 1000);
    // Batches hold 500 messages, two pages of 250, and are committed as a whole: 1000 or 1500 may
    // be kept, 1250 would mean a batch that was cut.
    EXPECT_EQ(kept % 500, 0) << kept;
    EXPECT_EQ(Rows(BoxID), kept);
    // On a quick machine the listing may end before the cancel arrives. Then all 5000 are there
    // and a token is right, so its absence is asked for in an incomplete folder only.
    if (kept < count) EXPECT_FALSE(FolderRowText(BoxID).contains(u',')) << FolderRowText(BoxID).toStdString();

    Sync(BoxID);
    EXPECT_EQ(stored(), count);
    EXPECT_EQ(Rows(BoxID), count);
    // The total alone would not show one message missing and another stored twice; the distinct
    // Message-IDs do.
    EXPECT_EQ(DB->ReadFieldAsInt64(
                  QStringLiteral("select count(distinct idMessageStr) from MessageView where idFolder=:P0"), BoxID),
              count);
    EXPECT_TRUE(FolderRowText(BoxID).contains(u',')) << FolderRowText(BoxID).toStdString();
}

// The header stubs of a first listing store the same rows whether their
// page was built by the worker (the first page) or ahead on the prefetch
// thread (the pages after it): every column but the row's own id and change
// time, and the address rows in their order.
TEST_F(GraphSyncNet, headerStubsOfPrefetchedPagesStoreTheSameRows) {
    const QList<QPair<QByteArray, QByteArray>> kinds = {
        {"\"Doe, Jane\" <jane@x.test>", "Comma, \"quotes\" and more"},
        {"=?UTF-8?Q?J=C3=BCrgen?= <jue@x.test>", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?="},
        {"plain@x.test", ""},
        {"Ann <Ann@X.test>", QByteArray("long ").repeated(100)},
    };
    // A page holds exactly one message of each kind, so the three rounds below make three pages
    // with the same content: the first built by the worker, the other two ahead of it.
    FGraph.SetPageSize(int(kinds.size()));
    // The rounds repeat the same Message-ID for each kind, so three rows per key can be compared.
    // The kinds cover a quoted name with a comma, encoded words, an empty subject and one of 500
    // characters.
    for (int round = 0; round < 3; ++round)
        for (qsizetype k = 0; k < kinds.size(); ++k)
            FGraph.AddMailMessage(FBox, GraphMIME("kind" + QByteArray::number(k) + "@x", kinds[k].first, kinds[k].second),
                                  k % 2 == 0);
    Sync(BoxID);
    ASSERT_TRUE(Manager().ThreadsError().isEmpty()) << Manager().ThreadsError().toStdString();
    QHash<QString, QList<QByteArrayList>> rowsOf; // by Message-ID
    TSQL& q = *DB->PrepareReadSQL(QStringLiteral(
        "select idMessage, idParent, idFolder, idAccount, Created, Subject, Sent, Received, Status, Unread, MsgSize, "
        "CharSet, Flagged, Tags, PGPFlags, MDNSent, idMessageStr, idThread, Category, Headers, Body, BodyText "
        "from MessageView where idFolder=:P0"));
    q.Params()[0].SetAsInt64(BoxID);
    q.ExecQuery();
    std::vector<std::pair<qint64, QByteArrayList>> rows;
    for (; !q.Eof(); q.Next()) {
        QByteArrayList r;
        // Starts at 1 to leave out the row's own id, which differs. A null gets its own mark,
        // because as bytes it would look like an empty value.
        for (int i = 1; i < q.FieldCount(); ++i) r << (q.Fields(i).IsNull() ? QByteArray("<null>") : q.Fields(i).AsBytes());
        rows.emplace_back(q.Fields(0).AsInt64(), r);
    }
    // The rows are collected and this query is closed before the address queries start in the loop
    // below.
    q.Close();
    ASSERT_EQ(rows.size(), size_t(3 * kinds.size()));
    for (auto& [id, r] : rows) {
        TSQL& e = *DB->PrepareReadSQL(QStringLiteral("select Email, EmailType from MessageEmailView where idMessage=:P0"));
        e.Params()[0].SetAsInt64(id);
        e.ExecQuery();
        for (; !e.Eof(); e.Next()) r << e.Fields(0).AsString().toUtf8() + ' ' + QByteArray::number(e.Fields(1).AsInteger());
        e.Close();
        // Index 15 is idMessageStr: it is column 16 of the select, and the list starts one column
        // later. A column put in before it moves this index.
        rowsOf[QString::fromLatin1(r[15])].append(r);
    }
    ASSERT_EQ(rowsOf.size(), kinds.size());
    for (auto it = rowsOf.cbegin(); it != rowsOf.cend(); ++it) {
        ASSERT_EQ(it.value().size(), 3) << it.key().toStdString();
        EXPECT_EQ(it.value()[0], it.value()[1]) << it.key().toStdString();
        EXPECT_EQ(it.value()[0], it.value()[2]) << it.key().toStdString();
        // The list has 21 columns of the message itself, so more than 21 entries shows that
        // addresses were stored and compared too.
        EXPECT_GT(it.value()[0].size(), 21) << it.key().toStdString(); // with its address rows
    }
}

TEST_F(GraphSyncNet, headerStubsKeepEachValueOnOneEncodedLine) {
    const QString id = FGraph.AddMailMessage(FBox, GraphMIME("stub@x", "Ann <ann@x.test>", "x"));
    // Set on the service, not in the MIME text, since a line break there would already have ended
    // the header. Copied as it is into the stub, this value would open a Bcc line of its own.
    FGraph.SetMailSubject(id, QStringLiteral("Привет\r\nBcc: x"));
    Sync(BoxID);
    auto list = Stored(BoxID);
    ASSERT_EQ(list->Count(), 1);
    TMessage* m = list->Get(0);
    const QByteArray source = m->SourceText();
    EXPECT_TRUE(source.contains("=?UTF-8?")) << source.constData();
    EXPECT_FALSE(source.contains("\r\nBcc:")) << source.constData();
    // The word has six letters, so six question marks in a row would be the trace of text squeezed
    // into a character set that lacks them.
    EXPECT_FALSE(source.contains('?' + QByteArray("?????"))) << source.constData();
    // The carriage return and the line feed each become a space, hence two spaces before Bcc.
    EXPECT_EQ(m->GetSubject(), QStringLiteral("Привет  Bcc: x"));
}

// A batch of stored messages leaves its statements out of the statement
// log; the statements after the batch are logged again.
TEST_F(GraphSyncNet, aStoredBatchIsLeftOutOfTheStatementLogAndWhatFollowsIsLoggedAgain) {
    FGraph.SetPageSize(2);
    for (const char* id : {"l1@x", "l2@x", "l3@x"})
        FGraph.AddMailMessage(FBox, GraphMIME(id, "Ann <ann@x.test>", "Logged"));
    std::mutex lock;
    QStringList lines;
    SetSQLStepHookForTesting([&](const QString& Line) {
        std::lock_guard guard(lock);
        lines.append(Line);
    });
    const auto unhook = qScopeGuard([] { SetSQLStepHookForTesting(nullptr); });
    Sync(BoxID);
    // Taken off before the test reads the stored messages, so that its own statements do not end
    // up among the lines.
    SetSQLStepHookForTesting(nullptr);
    ASSERT_EQ(Stored(BoxID)->Count(), 3);
    std::lock_guard guard(lock);
    const QString hasRows = QStringLiteral("Prep select first 1 1 from SyncInfoView where SyncType=30");
    // The read may be made more than once before the listing (reads made
    // while the probe was out are made again after a reconnection): the
    // one before the batch is the last before its commit.
    qsizetype firstRead = -1, lastRead = -1, commit = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].contains(QLatin1String("insert into MessageView"), Qt::CaseInsensitive))
            << lines[i].toStdString();
        // For example, with reads at 3 and 7, commits at 9 and 12 and a read at 15, firstRead ends
        // as 7, commit as 12 and lastRead as 15. Until a commit is seen, a later read replaces the
        // earlier one.
        if (lines[i].contains(hasRows)) {
            if (commit < 0) firstRead = i;
            else if (lastRead < 0) lastRead = i;
        }
        if (firstRead >= 0 && lastRead < 0 && lines[i].contains(QLatin1String("CommitTr"))) commit = i;
    }
    ASSERT_GE(firstRead, 0) << "the read before the listing is logged";
    EXPECT_GT(commit, firstRead) << "the batch was committed";
    EXPECT_GT(lastRead, commit) << "the read after the batch is logged again";
}

TEST_F(GraphSyncNet, unpairedLocalMessagesArePairedUploadedOrDropped) {
    const QByteArray mime = GraphMIME("same@x", "Ann <ann@x.test>", "Same");
    FGraph.AddMailMessage(FBox, mime, false, QStringLiteral("2026-01-02T03:04:05Z"));
    // A first run pairs nothing yet: it needs local messages to reconcile.
    const qint64 twin = AddLocal(BoxID, mime, true, QStringLiteral("2026-01-02T03:04:05Z"));
    // The three local messages take three ways: twin has the same content and time as the server
    // copy and is paired with it, whole has no counterpart and is uploaded, stub has neither
    // counterpart nor body, so there is nothing to upload and it is dropped.
    const qint64 whole = AddLocal(BoxID, GraphMIME("local@x", "Lu <lu@x.test>", "Local only"), true, QString());
    const qint64 stub = AddLocal(BoxID, GraphMIME("stub@x", "St <st@x.test>", "Stub only"), false, QString());
    Sync(BoxID);
    auto list = Stored(BoxID);
    EXPECT_EQ(list->IndexOfItem(stub), -1) << stub << " twin " << twin << " whole " << whole;
    EXPECT_GE(list->IndexOfItem(twin), 0);
    EXPECT_GE(list->IndexOfItem(whole), 0);
    EXPECT_EQ(list->Count(), 2); // the server copy was paired, not downloaded
    // Exactly one row: the twin was paired, and not paired a second time by an upload of its own.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from SyncInfoView where SyncType=30 and "
                                                  "idLocalRecord=:P0"),
                                   twin),
              1);
    EXPECT_FALSE(LogLines(QStringLiteral("Store new msg ") + QString::number(whole)).isEmpty());
}

TEST_F(GraphSyncNet, syncTypesDecideWhatIsDownloaded) {
    const QString old = QStringLiteral("2020-01-02T03:04:05Z");
    struct Case {
        qint32 Type;
        bool Read;
        QString Received;
        qsizetype Count;
        bool Whole;
    } cases[] = {
        {0, false, old, 0, false}, // paired only
        {1, true, old, 1, false},  // header stub
        {2, true, old, 1, true},   // whole
        {4, true, old, 1, false},  // old and read: stub
        {4, false, old, 1, true},  // unread: whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        // Type and read state make the name, so type 4 gives T41 for the read message and T40 for
        // the unread one, and each case has a folder whose first listing is still to come.
        const QString folder = FGraph.AddMailFolder(QStringLiteral("T%1%2").arg(c.Type).arg(c.Read), QString());
        FGraph.AddMailMessage(folder, GraphMIME("t@x", "Ty <ty@x.test>", "Typed"), c.Read, c.Received);
        Run(acSyncFolders, -1);
        const qint64 id = FolderNamed(Reload(), QStringLiteral("T%1%2").arg(c.Type).arg(c.Read))->idItem();
        // The type is set between the folder run and the message run, because the folder must
        // exist locally first and the first listing already depends on the type.
        SetSyncType(id, c.Type);
        Sync(id);
        auto list = Stored(id);
        ASSERT_EQ(list->Count(), c.Count);
        if (c.Count) EXPECT_EQ(list->Get(0)->FullLoaded(), c.Whole);
    }
    // In a delta (no sizes) a new type 4 message comes whole, old and read too.
    const qint64 t4 = FolderNamed(Reload(), QStringLiteral("T41"))->idItem();
    FGraph.AddMailMessage(FGraph.MailFolderID(QStringLiteral("T41")), GraphMIME("t2@x", "Ty <ty@x.test>", "Again"), true,
                          old);
    Sync(t4);
    auto list = Stored(t4);
    ASSERT_EQ(list->Count(), 2);
    ASSERT_NE(ByMessageID(*list, QStringLiteral("t2@x")), nullptr);
    EXPECT_TRUE(ByMessageID(*list, QStringLiteral("t2@x"))->FullLoaded());
}

TEST_F(GraphSyncNet, arrivalRulesAndSpamMoveTheServerCopyToo) {
    TMailAccount& a = Reload();
    const qint64 deleted = a.GetSpecialFolders(mftDeletedItems);
    const qint64 spam = a.GetSpecialFolders(mftSpam);
    ASSERT_NE(spam, 0);
    AddRule(QStringLiteral("Offer"), raDelete, 0);
    // Set on the account object the manager was given as well as in the database, not on the copy
    // from Reload.
    Accounts->FindAccount(idAccount)->SetSpamFilter(true);
    Accounts->FindAccount(idAccount)->Store(false);
    // Stands in for the spam filter: a score of 0.99 for subjects with "pills" and 0.1 for the
    // rest, so one message is clearly spam and the others clearly not.
    MailArrivalHooks().TestMessage = [](TMessage& m) { return m.GetSubject().contains(QLatin1String("pills")) ? 0.99 : 0.1; };
    const QString inbox = FGraph.MailFolderID(QStringLiteral("inbox"));
    // The Inbox already paired with one message, so the rest come by delta.
    FGraph.AddMailMessage(inbox, GraphMIME("keep@x", "Ke <ke@x.test>", "Keep"), true);
    Sync(InboxID);
    FGraph.AddMailMessage(inbox, GraphMIME("offer@x", "Of <of@x.test>", "Offer inside"));
    FGraph.AddMailMessage(inbox, GraphMIME("pills@x", "Pi <pi@x.test>", "Cheap pills"));
    Sync(InboxID);

    auto trash = Stored(deleted);
    TMessage* offer = ByMessageID(*trash, QStringLiteral("offer@x"));
    ASSERT_NE(offer, nullptr);
    // It arrived unread. The delete rule marks it read on its way to Deleted Items, and the server
    // copy checked below has to agree.
    EXPECT_FALSE(offer->Unread());
    auto serverTrash = FGraph.FolderMessages(FGraph.MailFolderID(QStringLiteral("deleteditems")));
    ASSERT_EQ(serverTrash.size(), 1u);
    EXPECT_TRUE(serverTrash[0].IsRead);

    auto junk = Stored(spam);
    TMessage* pills = ByMessageID(*junk, QStringLiteral("pills@x"));
    ASSERT_NE(pills, nullptr);
    auto serverJunk = FGraph.FolderMessages(FGraph.MailFolderID(QStringLiteral("junkemail")));
    ASSERT_EQ(serverJunk.size(), 1u);
    // The row follows the message into the Spam folder.
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select IDStr from SyncInfoView where SyncType=30 and "
                                                       "idLocalRecord=:P0"),
                                        pills->idItem()),
              serverJunk[0].ID);
    // Only the message from the first listing is left, so the other two were moved on the server
    // and not copied.
    EXPECT_EQ(FGraph.FolderMessages(inbox).size(), 1u);
}

TEST_F(GraphSyncNet, aCopyRuleLeavesOneCopyOnEachSide) {
    AddRule(QStringLiteral("Copy me"), raCopy, BoxID);
    const QString inbox = FGraph.MailFolderID(QStringLiteral("inbox"));
    FGraph.AddMailMessage(inbox, GraphMIME("keep@x", "Ke <ke@x.test>", "Keep"), true);
    Sync(InboxID);
    FGraph.AddMailMessage(inbox, GraphMIME("copy@x", "Co <co@x.test>", "Copy me please"));
    Sync(InboxID);
    Sync(BoxID);
    // The second run is the test: it would show whether the copy made by the rule comes back as a
    // new server message, or is uploaded again as a new local one.
    Sync(BoxID);
    EXPECT_EQ(Stored(BoxID)->Count(), 1);
    EXPECT_EQ(FGraph.FolderMessages(FBox).size(), 1u);
}

TEST_F(GraphSyncNet, aLocalMoveWithItsServerMoveStillQueuedKeepsTheServerMessage) {
    const QString id = FGraph.AddMailMessage(FBox, GraphMIME("mv@x", "Mv <mv@x.test>", "Move me"));
    Sync(BoxID);
    const qint64 local = Stored(BoxID)->Get(0)->idItem();
    // Moves the local row without queuing the server move. For Box the paired message is now
    // missing, as after a deletion, but it still exists in another folder, and so the server copy
    // must not be deleted.
    Exec(QStringLiteral("update MessageView set idFolder=%1 where idMessage=%2").arg(InboxID).arg(local));
    Sync(BoxID);
    EXPECT_EQ(FGraph.FindMailMessage(id).ID, id);
}

// --- The message actions -----------------------------------------------------------

class GraphOpsNet : public GraphSyncNet {
protected:
    // Box changes to type 2 before its messages are fetched, so both are stored whole and have a
    // body that the upload test can send. The first message is unread and the second read, which
    // the flag and move tests build on.
    void SetUp() override {
        GraphSyncNet::SetUp();
        FTarget = FGraph.AddMailFolder(QStringLiteral("Target"), QString());
        Run(acSyncFolders, -1);
        TargetID = FolderNamed(Reload(), QStringLiteral("Target"))->idItem();
        SetSyncType(TargetID, 1);
        M1 = FGraph.AddMailMessage(FBox, GraphMIME("m1@x", "Ann <ann@x.test>", "One"));
        M2 = FGraph.AddMailMessage(FBox, GraphMIME("m2@x", "Bob <bob@x.test>", "Two"), true);
        SetSyncType(BoxID, 2);
        Sync(BoxID);
        auto list = Stored(BoxID);
        L1 = ByMessageID(*list, QStringLiteral("m1@x"))->idItem();
        L2 = ByMessageID(*list, QStringLiteral("m2@x"))->idItem();
    }
    // Leaves out rows with idDatabase 0: those belong to folders, and a folder id may happen to
    // equal a message id.
    QString RowID(qint64 idMessage) {
        return DB->ReadFieldAsUTF8String(
            QStringLiteral("select IDStr from SyncInfoView where SyncType=30 and idDatabase<>0 and idLocalRecord=:P0"),
            idMessage);
    }
    // Counts over the whole life of the service, so a test compares the number before and after
    // its action.
    int Patches() const {
        int n = 0;
        for (const auto& r : FGraph.Requests()) n += r.Method == "PATCH" ? 1 : 0;
        return n;
    }

    // M1 and M2 are the server ids of the two messages, L1 and L2 their local ids. A move or an
    // upload can change the server id, and RowID then gives the current one.
    QString FTarget, M1, M2;
    qint64 TargetID = 0, L1 = 0, L2 = 0;
};

TEST_F(GraphOpsNet, changeFlagsFollowsTheFlagAndItsValue) {
    struct Case {
        const char* Flag;
        const char* Value;
        bool Read;
        bool Flagged;
    } cases[] = {
        {"\\Seen", "1", true, false},
        {"\\Seen", "0", false, false},
        {"\\Flagged", "1", false, true},
        {"\\Seen \\Flagged", "1", false, true}, // several flags: nothing changes
        {"$Label1", "1", false, true},            // a keyword: nothing changes
        {"\\Seen $Label1", "-1", true, false},    // a replace: the whole text
    };
    // The cases work on one message and build on each other, so their order matters. The third
    // leaves it unread and flagged, which is what the two that change nothing must still show; the
    // last sets it read and clears the flag, as the flag is not in its text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Flag);
        Run(acChangeFlags, BoxID, QString::number(L1), QString::fromLatin1(c.Flag), QString::fromLatin1(c.Value));
        const auto m = FGraph.FindMailMessage(M1);
        EXPECT_EQ(m.IsRead, c.Read);
        EXPECT_EQ(m.Flagged, c.Flagged);
    }
    // "\\Deleted" deletes whatever the value says.
    Run(acChangeFlags, BoxID, QString::number(L2), QStringLiteral("\\Deleted"), QStringLiteral("0"));
    EXPECT_EQ(FGraph.FindMailMessage(M2).ID, QString());
}

TEST_F(GraphOpsNet, moveWithReadStateSkipsTheRequestWhenTheLocalStateMatches) {
    // m2 is read locally already: no read-state request, but the move.
    const int before = Patches();
    Run(acSeenAndMoveMessages, BoxID, QString::number(L2), QString::number(TargetID));
    EXPECT_EQ(Patches(), before);
    const auto moved = FGraph.FolderMessages(FTarget);
    ASSERT_EQ(moved.size(), 1u);
    // The pairing has to name the message as the target folder has it now, or the next run of
    // either folder would take it for a deleted one.
    EXPECT_EQ(RowID(L2), moved[0].ID);
    // m1 is unread: the request goes first.
    Run(acSeenAndMoveMessages, BoxID, QString::number(L1), QString::number(TargetID));
    EXPECT_EQ(Patches(), before + 1);
    EXPECT_EQ(FGraph.FolderMessages(FTarget).size(), 2u);
    EXPECT_TRUE(FGraph.FolderMessages(FBox).empty());
}

TEST_F(GraphOpsNet, aMoveToAnUnpairedFolderCreatesItOnTheServerFirst) {
    TMailAccount& a = Reload();
    TMailFolder* local = a.Folders().AddNew();
    local->SetName(QStringLiteral("Fresh"));
    local->SetSyncType(1);
    // Stored so that the worker finds the folder in the database, but without a folder run, so it
    // has no server folder when the move starts.
    a.StoreFolders(false);
    Run(acMoveMessages, BoxID, QString::number(L1), QString::number(local->idItem()));
    const QString fresh = FolderGraphID(local->idItem());
    ASSERT_FALSE(fresh.isEmpty());
    const auto moved = FGraph.FolderMessages(fresh);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(RowID(L1), moved[0].ID);
}

TEST_F(GraphOpsNet, anUploadReplacesTheEarlierServerCopy) {
    const QString old = RowID(L1);
    ASSERT_FALSE(old.isEmpty());
    Run(acAppendMessage, BoxID, QString::number(L1));
    const QString now = RowID(L1);
    EXPECT_NE(now, old);
    EXPECT_EQ(FGraph.FindMailMessage(old).ID, QString());
    EXPECT_EQ(FGraph.FindMailMessage(now).FolderID, FBox);
    // Still two messages: the new copy takes the place of the old one and is not added to it.
    EXPECT_EQ(FGraph.FolderMessages(FBox).size(), 2u);
    // The upload came before the deletion of the old copy.
    qsizetype import = -1, remove = -1;
    const auto requests = FGraph.Requests();
    // Keeps the last position of each kind of request. In this order a failed upload leaves the
    // earlier server copy in place; the other way round the message could be missing from the
    // server.
    for (qsizetype i = 0; i < qsizetype(requests.size()); ++i) {
        if (requests[size_t(i)].Method == "POST" && requests[size_t(i)].Path() == "/v1.0/me/messages") import = i;
        if (requests[size_t(i)].Method == "DELETE") remove = i;
    }
    EXPECT_GE(import, 0);
    EXPECT_GT(remove, import);
}

TEST_F(GraphOpsNet, aBodyLoadNeedsAPairing) {
    // A header-only message without pairing: nothing is asked of the server.
    const qint64 stub = AddLocal(TargetID, GraphMIME("nopair@x", "No <no@x.test>", "No pair"), false, QString());
    const size_t before = FGraph.Requests().size();
    Run(acLoadMessageBody, TargetID, QString::number(stub));
    EXPECT_EQ(FGraph.Requests().size(), before + 1); // the worker's probe only
    EXPECT_FALSE(Stored(TargetID)->Get(0)->FullLoaded());
    // A paired header-only message gets its body.
    SetSyncType(TargetID, 1);
    const QString id = FGraph.AddMailMessage(FTarget, GraphMIME("pair@x", "Pa <pa@x.test>", "Paired"), true);
    // The unpaired stub is taken away first, so the next run has just the server's message to deal
    // with and Get(0) is certain to be that one.
    Exec(QStringLiteral("delete from MessageView where idMessage=%1").arg(stub));
    Sync(TargetID);
    auto list = Stored(TargetID);
    ASSERT_EQ(list->Count(), 1);
    const qint64 paired = list->Get(0)->idItem();
    ASSERT_EQ(RowID(paired), id);
    ASSERT_FALSE(list->Get(0)->FullLoaded());
    Run(acLoadMessageBody, TargetID, QString::number(paired));
    EXPECT_TRUE(Stored(TargetID)->Get(0)->FullLoaded());
}

TEST_F(GraphOpsNet, theMailLogHoldsNoTokenAndNoMessage) {
    // An upload and a body request are the two actions here that deal with a message's text, so
    // they come first and give the log the chance to contain it.
    Run(acAppendMessage, BoxID, QString::number(L1));
    Run(acLoadMessageBody, BoxID, QString::number(L2));
    QFile file(MailLogFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains(FGraph.CurrentRefreshToken().toUtf8()));
    for (int i = 0; i < Manager().WorkerCount(); ++i) {
        const QString token = dynamic_cast<TExchangeThread&>(Manager().Worker(i)).OutlookAccessToken();
        // An empty token is skipped, since every text contains the empty one and the check would
        // fail for a worker that has not connected.
        if (!token.isEmpty()) EXPECT_FALSE(log.contains(token.toUtf8()));
    }
    EXPECT_FALSE(log.contains("The body of the message"));
    EXPECT_FALSE(log.contains(QByteArray("The body of the message").toBase64().left(16)));
}

// --- Bad answers of the service ------------------------------------------------------

TEST_F(GraphSyncNet, badAnswersEndTheActionAndKeepTheToken) {
    // One message is synchronised first, so a token is stored and the bad answers below meet the
    // delta request.
    FGraph.AddMailMessage(FBox, GraphMIME("bad@x", "Ba <ba@x.test>", "Bad"));
    Sync(BoxID);
    const QString token = FolderRowText(BoxID);
    using F = vexatest::MicrosoftGraphServer::Fault;
    for (F fault : {F::MalformedJSON, F::ServerError, F::BadGateway}) {
        SCOPED_TRACE(int(fault));
        FGraph.AddMailMessage(FBox, GraphMIME(QByteArray::number(int(fault)) + "@x", "Ba <ba@x.test>", "More"));
        FGraph.FailNext("GET", "/v1.0/me/mailFolders/" + QUrl::toPercentEncoding(FBox) + "/messages/delta", fault, 2);
        // Run would count the expected error as a failure, so the action is queued and waited for
        // here.
        Manager().AddAction(acSyncFolder, BoxID);
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(Manager().ThreadsError().isEmpty());
        // The token moves on only with changes that were stored. Had it moved past a failed
        // answer, the messages of that run would not be reported again.
        EXPECT_EQ(FolderRowText(BoxID), token);
    }
    // The next run repeats the changes.
    Sync(BoxID);
    // The first message and one from each of the three failed rounds, all brought by a single good
    // run.
    EXPECT_EQ(Stored(BoxID)->Count(), 4);
}

TEST_F(GraphSyncNet, emptyDownloadsAndRemovalsOfUnknownMessagesAreBorne) {
    // Type 2 makes the run download whole messages, which is what lets the empty source come up.
    SetSyncType(BoxID, 2);
    FGraph.AddMailMessage(FBox, GraphMIME("first@x", "Fi <fi@x.test>", "First"));
    Sync(BoxID);
    // Added and removed between two runs: the delta reports an id never seen.
    FGraph.RemoveMailMessage(FGraph.AddMailMessage(FBox, GraphMIME("brief@x", "Br <br@x.test>", "Brief")));
    // A message whose source comes back empty stays header-only.
    const QString empty = FGraph.AddMailMessage(FBox, QByteArray());
    FGraph.SetMailSubject(empty, QStringLiteral("No source"));
    Sync(BoxID);
    auto list = Stored(BoxID);
    // "First" and "No source": the brief message left nothing behind, and the empty download did
    // not cost the other its header row.
    ASSERT_EQ(list->Count(), 2);
    TMessage* stub = nullptr;
    for (qsizetype i = 0; i < list->Count(); ++i)
        if (list->Get(i)->GetSubject() == QStringLiteral("No source")) stub = list->Get(i);
    ASSERT_NE(stub, nullptr);
    EXPECT_FALSE(stub->FullLoaded());
}

TEST_F(GraphMailNet, aNextLinkToAnotherHostIsRefused) {
    // This server would answer with a valid empty page, so if the link were followed the listing
    // would succeed and nothing but the missing exception and the request seen here would tell.
    vexatest::HttpServer other([](const vexatest::HttpRequest&) {
        return vexatest::JsonResponse(200, QJsonObject{{"value", QJsonArray{}}});
    });
    vexatest::HttpServer graph([&](const vexatest::HttpRequest& r) {
        if (r.Path().endsWith("/childFolders"))
            return vexatest::JsonResponse(200, QJsonObject{{"value", QJsonArray{}},
                                                           {"@odata.nextLink", other.URL(QStringLiteral("/v1.0/next"))}});
        return vexatest::JsonResponse(200, QJsonObject{{"id", "x"}});
    });
    Settings::CloudApps::MicrosoftGraphURL.Set(graph.URL(QString()));
    TOutlookCom client;
    // With an access token set, the client can ask for folders straight away, without a sign-in
    // that neither of these servers offers.
    client.SetAccessToken(QStringLiteral("live"));
    EXPECT_THROW(client.LoadMailFolders(QStringLiteral("x")), EOutlookComError);
    // The exception alone is not enough: a request already sent to the other host would have
    // carried the access token there.
    EXPECT_TRUE(other.Requests().empty());
}

} // namespace
