// The remote folders dialog on the fixture's IMAP account "Work": the tree
// of its folders, the check cell's toggling with the spread to parents and
// subfolders, the fixed kind, the kind cycle and the expand block after it,
// one listing for every activation but the first, an empty server list
// closing the dialog, and OK storing the choices.
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/WaitBounds.h"

#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/Hashes.h"
#include "core/utils/UserPrompts.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/mail/IMAPServer.h"
#include "core/settings/SettingsMail.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "mail/window/AccountsDlg.h"
#include "core/utils/UserPrompts.h"
#include <QCoreApplication>
#include <QListWidget>
#include <QThread>
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/IMAPFoldersDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowTest;

// The user's parameter row, as the program's start makes it.
void EnsureUserParamRow(TDB& DB) {
    // The row is inserted only while the table is empty, so a second call leaves the single row as
    // it is.
    if (DB.ReadFieldAsInteger(QStringLiteral("select count(*) from ParamView")) == 0)
        DB.ExecWriteSQL(1, QStringLiteral("insert into ParamView (ViewMode) values (0)"), false);
}

// The tests call the dialog's handlers directly and take the server's folder list from a static
// hook, so no network takes part. Negative kinds stand for unchecked folders, zero and above for
// checked ones.
class IMAPFoldersDlgTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be checked here
        // before Work is used.
        if (HasFatalFailure()) return;
        Drafts = Work.Roles.value(mftDrafts);
        for (qsizetype i = 0; i < Work.Account->Folders().Count(); ++i) {
            TMailFolder* f = Work.Account->Folders().Get(i);
            // Gives the tests known starting kinds: 3, the fixed one, for Drafts and 2 for every
            // other folder. The expected values below are counted from these, for example 2 to -1
            // when Projects is pressed.
            f->SetSyncType(f->idItem() == Drafts ? 3 : 2);
            f->Store(false);
        }
        // The hook is static and captures this fixture, so TearDown must clear it. It reads Server
        // at the moment of the call, which lets a test change the list after SetUp as long as the
        // dialog has not been activated.
        TIMAPFoldersDialog::ListFoldersHook = [this](TMailAccount&, QStringList& List, QChar& Separator) {
            ++Listings;
            List = Server;
            Separator = u'/';
        };
        Server = {"INBOX", "Drafts", "Projects", "Projects/Alpha", "Sent"};
        // The dialog gets its database and account here but is not opened, so that a test can
        // still change Server first.
        Dialog = std::make_unique<TIMAPFoldersDialog>();
        Dialog->FDB = DB.get();
        Dialog->FidAccount = Work.ID;
        Dialog->resize(600, 600);
    }
    void TearDown() override {
        // The dialog goes first because it holds a plain pointer to the fixture's database.
        Dialog.reset();
        // Left in place, the static hook would keep pointing to a destroyed fixture when the next
        // dialog lists its folders.
        TIMAPFoldersDialog::ListFoldersHook = {};
        MailWindowTest::TearDown();
    }
    // Opens the dialog by hand in the order show, then activate, which is where the folders are
    // listed. Only then is the window really shown and its events run, so that the tree is laid
    // out and PressCheck can ask it for cell positions.
    void Load() {
        Dialog->FormShow();
        Dialog->FormActivate();
        ASSERT_FALSE(Dialog->FClosing);
        Dialog->show();
        QApplication::processEvents();
    }
    // Looks in the account that the dialog holds. Kind therefore sees choices that are not stored
    // yet, while StoredKind reads the database.
    TMailFolder* Folder(qint64 id) const { return Dialog->Account()->FindFolder(id); }
    // A press at the centre of the folder's check cell.
    void PressCheck(qint64 id) {
        const QModelIndex node = Dialog->NodeOf(Folder(id));
        ASSERT_TRUE(node.isValid()) << id;
        // Scrolling also expands collapsed parents in a QTreeView. Without it the rectangle of a
        // nested folder such as Alpha could be empty, and the press would land outside its cell.
        Dialog->FoldersVT->scrollTo(node);
        Dialog->FoldersVTMouseDown(Dialog->FoldersVT->visualRect(node.siblingAtColumn(0)).center());
    }
    void ClickKind(qint64 id) {
        const QModelIndex node = Dialog->NodeOf(Folder(id));
        ASSERT_TRUE(node.isValid()) << id;
        // The click handler takes an index and no point, so unlike PressCheck this needs no
        // scrolling. Column 2 holds the kind, column 1 the name and column 0 the check mark.
        Dialog->FoldersVTColumnClick(node.siblingAtColumn(2), 2);
    }
    qint32 Kind(qint64 id) const { return Folder(id)->GetSyncType(); }
    qint32 StoredKind(qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select SyncType from MailFolderView where idFolder=:P0"), id);
    }

    // Held by pointer so that TearDown can destroy it early and a test can replace a cancelled
    // dialog with a fresh one.
    std::unique_ptr<TIMAPFoldersDialog> Dialog;
    // What the hook answers; it must be set before the first activation to have an effect.
    QStringList Server;
    // Counts the hook's calls, that is, how often the dialog asked for the server's list.
    int Listings = 0;
    // The one folder that SetUp gives the fixed kind 3.
    qint64 Drafts = 0;
};

TEST_F(IMAPFoldersDlgTest, showsTheAccountsFoldersAsATreeWithTheirKinds) {
    Load();
    EXPECT_EQ(Dialog->windowTitle(), GetLangStr(6069));
    EXPECT_FALSE(Dialog->Label1->text().isEmpty());
    for (QPushButton* b : {Dialog->OKBtn, Dialog->CancelBtn}) EXPECT_FALSE(b->text().isEmpty());
    QAbstractItemModel* model = Dialog->FoldersVT->model();
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), GetLangStrItem(6452, c));
    const QModelIndex alpha = Dialog->NodeOf(Folder(WorkAlpha));
    ASSERT_TRUE(alpha.isValid());
    EXPECT_EQ(Dialog->FolderOf(alpha.parent()), Folder(WorkProjects));
    // The server lists "Projects/Alpha", but the row shows only the last part, since the parent
    // row already stands for the rest.
    EXPECT_EQ(alpha.siblingAtColumn(1).data().toString(), QStringLiteral("Alpha"));
    // Alpha has kind 2 from SetUp, so its text is item 2 of string 6453.
    EXPECT_EQ(alpha.siblingAtColumn(2).data().toString(), GetLangStrItem(6453, 2));
    EXPECT_EQ(alpha.siblingAtColumn(0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST_F(IMAPFoldersDlgTest, uncheckingAParentUnchecksItsSubfoldersAndCheckingAChildChecksTheParentWithKindZero) {
    Load();
    // Projects goes from 2 to -1 and takes Alpha along, although only the parent was pressed.
    PressCheck(WorkProjects);
    EXPECT_EQ(Kind(WorkProjects), -1);
    EXPECT_EQ(Kind(WorkAlpha), -1);
    EXPECT_EQ(Dialog->NodeOf(Folder(WorkAlpha)).siblingAtColumn(0).data(Qt::CheckStateRole).toInt(),
              int(Qt::Unchecked));
    // An unchecked folder shows no kind text at all.
    EXPECT_TRUE(Dialog->NodeOf(Folder(WorkAlpha)).siblingAtColumn(2).data().toString().isEmpty());
    // Alpha goes from -1 to 1. Its parent cannot stay unchecked above a checked child, so it
    // becomes 0: checked, but without synchronising its own messages.
    PressCheck(WorkAlpha);
    EXPECT_EQ(Kind(WorkAlpha), 1);
    EXPECT_EQ(Kind(WorkProjects), 0);
    // A press beside the check mark's zone changes nothing.
    const QModelIndex node = Dialog->NodeOf(Folder(WorkAlpha));
    const QRect cell = Dialog->FoldersVT->visualRect(node.siblingAtColumn(0));
    // Eight pixels to the right of the centre is outside the mark's zone. A hit would have taken
    // Alpha from 1 back to -1.
    Dialog->FoldersVTMouseDown(cell.center() + QPoint(8, 0));
    EXPECT_EQ(Kind(WorkAlpha), 1);
}

TEST_F(IMAPFoldersDlgTest, theFixedKindTogglesItsSignAndDoesNotCycle) {
    Load();
    // Kind 3 only changes its sign, so 3 becomes -3 and then 3 again. Any other checked kind drops
    // to -1 and would come back as 1, losing what it was.
    PressCheck(Drafts);
    EXPECT_EQ(Kind(Drafts), -3);
    PressCheck(Drafts);
    EXPECT_EQ(Kind(Drafts), 3);
    ClickKind(Drafts);
    EXPECT_EQ(Kind(Drafts), 3);
}

TEST_F(IMAPFoldersDlgTest, theKindCyclesAndBlocksExpandingForAWhile) {
    struct TStep {
        qint32 From, To;
    };
    // The cycle runs 0, 1, 2, 4 and back to 0. Kind 3 is left out of it and maps to itself, and an
    // unchecked -1 enters at 0.
    for (const TStep& s : {TStep{-1, 0}, TStep{0, 1}, TStep{1, 2}, TStep{2, 4}, TStep{4, 0}, TStep{3, 3}})
        EXPECT_EQ(TIMAPFoldersDialog::NextSyncType(s.From), s.To) << s.From;
    struct TToggle {
        qint32 From, To;
    };
    // Only 3 and -3 keep their number when toggled. Zero counts as checked, so it turns to -1 just
    // as 4 does.
    for (const TToggle& t : {TToggle{-1, 1}, TToggle{-3, 3}, TToggle{3, -3}, TToggle{0, -1}, TToggle{4, -1}})
        EXPECT_EQ(TIMAPFoldersDialog::ToggledSyncType(t.From), t.To) << t.From;
    Load();
    PressCheck(WorkAlpha);
    ASSERT_EQ(Kind(WorkAlpha), -1);
    // No kind has been clicked yet in this dialog, so expanding is still allowed; the press on the
    // check cell does not block it.
    EXPECT_TRUE(Dialog->FoldersVTCollExpanding());
    ClickKind(WorkAlpha); // an unchecked folder comes back checked, not synchronised
    EXPECT_EQ(Kind(WorkAlpha), 0);
    EXPECT_FALSE(Dialog->FoldersVTCollExpanding());
    // Moves the remembered click into the past instead of sleeping; 401 is far enough for the
    // block to have ended.
    Dialog->FKindClickTime -= 401;
    EXPECT_TRUE(Dialog->FoldersVTCollExpanding());
}

TEST_F(IMAPFoldersDlgTest, onlyTheFirstActivationListsTheServerSoChoicesSurviveASwitchBack) {
    Load();
    // Load activates the dialog once by hand and then shows it, and the count must still be 1
    // after both.
    ASSERT_EQ(Listings, 1);
    PressCheck(WorkProjects);
    // Stands for the user switching back to the window. The unsaved -1 of Projects must still be
    // there afterwards.
    Dialog->FormActivate();
    EXPECT_EQ(Listings, 1);
    EXPECT_EQ(Kind(WorkProjects), -1);
}

TEST_F(IMAPFoldersDlgTest, anEmptyServerListClosesTheDialogAsCancelled) {
    Server.clear();
    // Load cannot be used here because it asserts that the dialog stays open. The window is shown
    // before the activation so that its closing can be seen.
    Dialog->show();
    Dialog->FormActivate();
    EXPECT_TRUE(Dialog->FClosing);
    QElapsedTimer clock;
    clock.start();
    // FClosing is set during the activation, but the window goes away only once events run. The
    // time bound turns a dialog that never closes into a failed check instead of a hang.
    while (Dialog->isVisible() && clock.elapsed() < vexatest::HangBoundMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), int(QDialog::Rejected));
}

TEST_F(IMAPFoldersDlgTest, okStoresTheChoicesAndCancelDropsThem) {
    Load();
    PressCheck(WorkProjects);
    Dialog->reject();
    // The press had set -1 in the dialog's account only, so the database still holds the 2 from
    // SetUp.
    EXPECT_EQ(StoredKind(WorkProjects), 2);
    // A fresh dialog reads the stored kinds again. If the dropped -1 had survived, the next press
    // would give 1 and not -1.
    Dialog = std::make_unique<TIMAPFoldersDialog>();
    Dialog->FDB = DB.get();
    Dialog->FidAccount = Work.ID;
    Load();
    PressCheck(WorkProjects);
    Dialog->OKBtnClick();
    EXPECT_EQ(StoredKind(WorkProjects), -1);
    // Alpha was never pressed itself; its -1 comes from the parent and has to be stored as well.
    EXPECT_EQ(StoredKind(WorkAlpha), -1);
    // Ends the mail threads while the dialog and the database still exist.
    StopMailThreads();
}

} // namespace

namespace {

// A Microsoft Graph account against the loopback Graph service: the
// mailbox's folder list is brought into the local folders as the dialog
// opens, stored whatever the user answers.
class GraphFoldersDlgTest : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        if (HasFatalFailure()) return;
        // These settings outlive a single test, so their values are kept for TearDown to put back.
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        FSavedClient = Settings::CloudApps::MicrosoftClientID.Get();
        // One loopback server plays both the sign-in service and Graph, so both addresses lead to
        // it.
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
        // The server is given the same client ID as the settings, so that both sides of the
        // sign-in agree on it.
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        FGraph.SetUser(QStringLiteral("adele@vexa.test"), QStringLiteral("Adele"));
        Account = AddAccount(QStringLiteral("Graph"), 1, false);
        Account->SetInProtocol(2);
        // For this account the password field carries the refresh token that the server currently
        // accepts.
        Account->SetInPass(FGraph.CurrentRefreshToken());
        Account->Store(false);
    }
    void TearDown() override {
        Dialog.reset();
        // The threads end before the real service addresses come back, so no leftover work can be
        // sent there.
        StopMailThreads();
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
        Settings::CloudApps::MicrosoftClientID.Set(FSavedClient);
        MailWindowBaseTest::TearDown();
    }
    // No hook is set in this fixture, so the activation asks the loopback Graph service itself.
    // The window is not shown, and each test checks FClosing on its own.
    void Open() {
        Dialog = std::make_unique<TIMAPFoldersDialog>();
        Dialog->FDB = DB.get();
        Dialog->FidAccount = Account->GetidAccount();
        Dialog->FormShow();
        Dialog->FormActivate();
    }
    // The stored folders of the account by name (a name may repeat).
    QList<qint64> FoldersNamed(const QString& Name) {
        QList<qint64> ids;
        // Sorted by ID, so a result can be compared with an expected list directly.
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select idFolder from MailFolderView where idAccount=:P0 and Name=:P1 order by idFolder"));
        q.Params()[0].SetAsInt64(Account->GetidAccount());
        q.Params()[1].SetAsString(Name);
        q.ExecQuery();
        while (!q.Eof()) {
            ids << q.Fields(0).AsInt64();
            q.Next();
        }
        q.Close();
        return ids;
    }
    // Loads the mappings from the database on every call and so sees what the dialog has stored
    // meanwhile. The result is 0 when the remote folder has no mapping.
    qint64 MappedLocal(const QString& RemoteID) {
        TSyncInfoList mappings(*DB, stExchange);
        mappings.Load(qint32(Account->GetidAccount()), 0);
        const qsizetype row = mappings.IndexOfSyncInfo(RemoteID);
        return row < 0 ? 0 : mappings.Get(row)->idLocalRecord();
    }
    // Stores a mapping as an earlier listing would have left it, keyed by the hash of the remote
    // ID. Call it before Open, since the dialog matches the folders during its activation.
    void Map(const QString& RemoteID, qint64 idLocal) {
        TSyncInfoList mappings(*DB, stExchange);
        mappings.Load(qint32(Account->GetidAccount()), 0);
        mappings.Get(mappings.Add(TextHash64(RemoteID), idLocal, RemoteID, QString()))->Store();
    }

    vexatest::MicrosoftGraphServer FGraph;
    TMailAccount* Account = nullptr;
    std::unique_ptr<TIMAPFoldersDialog> Dialog;

private:
    QString FSavedAuth, FSavedGraph, FSavedClient;
};

TEST_F(GraphFoldersDlgTest, aFolderRenamedOnTheServerIsRenamedLocallyEvenWhenTheDialogIsCancelled) {
    const QString root = FGraph.MailFolderID(QStringLiteral("msgfolderroot"));
    const QString reports = FGraph.AddMailFolder(QStringLiteral("Reports"), root);
    const QString yearly = FGraph.AddMailFolder(QStringLiteral("Yearly"), reports);
    // The local name differs from the remote "Reports", so only the mapping can join the two.
    const qint64 local = AddFolder(*Account, QStringLiteral("Old reports"));
    Map(reports, local);
    Open();
    ASSERT_FALSE(Dialog->FClosing);
    // Cancelled before anything is checked: the rename belongs to the listing and not to the
    // user's choices, so it must stay.
    Dialog->reject();
    // The same ID under the new name shows that the folder was renamed and not created anew beside
    // the old one.
    EXPECT_EQ(FoldersNamed(QStringLiteral("Reports")), QList<qint64>{local});
    EXPECT_TRUE(FoldersNamed(QStringLiteral("Old reports")).isEmpty());
    // The child found its mapped parent; the new mapping is stored.
    const QList<qint64> child = FoldersNamed(QStringLiteral("Yearly"));
    ASSERT_EQ(child.size(), 1);
    EXPECT_EQ(MappedLocal(yearly), child[0]);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), child[0]),
              local);
    // The well-known Inbox is the account's own.
    EXPECT_EQ(MappedLocal(FGraph.MailFolderID(QStringLiteral("inbox"))), Account->GetSpecialFolders(mftInbox));
}

TEST_F(GraphFoldersDlgTest, aNameOfAFolderMappedToAnotherRemoteFolderGetsALocalFolderOfItsOwn) {
    const QString root = FGraph.MailFolderID(QStringLiteral("msgfolderroot"));
    const QString first = FGraph.AddMailFolder(QStringLiteral("Projects"), root);
    const QString second = FGraph.AddMailFolder(QStringLiteral("Projects"), root);
    const qint64 local = AddFolder(*Account, QStringLiteral("Projects"));
    // Both remote folders have the same name, but the local one already belongs to the first.
    // Matching the second by name alone would give one local folder two remote ones.
    Map(first, local);
    Open();
    ASSERT_FALSE(Dialog->FClosing);
    const QList<qint64> projects = FoldersNamed(QStringLiteral("Projects"));
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(MappedLocal(first), local);
    // Checked apart from the next line, because 0, no mapping at all, would also differ from the
    // local folder.
    EXPECT_NE(MappedLocal(second), 0);
    EXPECT_NE(MappedLocal(second), local);
    EXPECT_TRUE(projects.contains(MappedLocal(second)));
}

TEST_F(GraphFoldersDlgTest, anErrorAnswerShowsTheFailureAndClosesTheDialogAsCancelled) {
    // The fault is set for 100 requests, so repeated attempts get the same error and cannot make
    // the listing succeed.
    FGraph.FailNext("GET", "/v1.0/me/mailFolders", vexatest::MicrosoftGraphServer::Fault::ServerError, 100);
    // Must exist before the activation, because it answers the message box that would otherwise
    // wait for a user.
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    Dialog = std::make_unique<TIMAPFoldersDialog>();
    Dialog->FDB = DB.get();
    Dialog->FidAccount = Account->GetidAccount();
    Dialog->show();
    Dialog->FormActivate();
    EXPECT_TRUE(Dialog->FClosing);
    // However often the request was tried, the user sees exactly one message.
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Caption, GetLangStr(80));
    EXPECT_FALSE(answers.Calls()[0].Text.isEmpty());
    QElapsedTimer clock;
    clock.start();
    while (Dialog->isVisible() && clock.elapsed() < vexatest::HangBoundMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), int(QDialog::Rejected));
}

} // namespace

namespace {

// One IMAP account on the loopback IMAP server with a real action queue and
// its workers: the dialog lists the server's mailboxes through the transfer
// engine, and the accounts dialog deletes the account while it syncs.
class IMAPFoldersNetTest : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        if (HasFatalFailure()) return;
        FSavedLogsDir = LogsDir;
        // The mail log goes to the temporary folder for the length of the test.
        LogsDir = FLogs.Path() + u'/';
        FIdentity = vexatest::TlsIdentity::Make(FLogs.Path());
        // The certificate has just been made for this test, so the client would refuse the TLS
        // connection without trusting its issuer.
        vexatest::TrustTestCA(FIdentity);
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        Settings::Mail::IMAPThreadCount.Set(2);
        InstallIMAPThreadManager();
        InstallIMAPSync();
        Server = std::make_unique<vexatest::IMAPServer>(FIdentity);
        Server->AddUser(User, "pass");
        Server->AddMailbox(User, "Projects");
        Server->AddMailbox(User, "Projects/Alpha");
        Server->AddMailbox(User, "Trash", "\\Trash");
        // This many messages give the inbox sync of the last test some work to do while its
        // account is being deleted.
        for (int n = 0; n < 300; ++n)
            Server->AddMessage(User, "INBOX",
                               "From: Ann <ann@example.test>\r\nTo: work@example.test\r\nSubject: Note " +
                                   QByteArray::number(n) + "\r\nMessage-ID: <" + QByteArray::number(n) +
                                   "@example.test>\r\n\r\nBody of the note.\r\n");
        TMailAccount* a = Accounts->AddNew();
        a->SetName(QStringLiteral("Net"));
        // Protocol 1 is IMAP; the Graph fixture above uses 2.
        a->SetInProtocol(1);
        a->SetInServer(QStringLiteral("127.0.0.1"));
        a->SetInPort(Server->TlsPort());
        a->SetInSSL(2);
        a->SetInLogin(QString::fromUtf8(User));
        a->SetInPass(QStringLiteral("pass"));
        a->SetUseIdle(false);
        a->Store(false);
        ID = a->GetidAccount();
        // Runs last, since it needs the stored account and its ID. It creates the local folders
        // that the tests look up by name.
        Run(acSyncFolders, 0);
    }
    void TearDown() override {
        // The workers end before their server does, and the log is closed before LogsDir leaves
        // the temporary folder.
        StopMailThreads();
        Server.reset();
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        CloseMailLog();
        LogsDir = FSavedLogsDir;
        MailWindowBaseTest::TearDown();
    }
    // The result is null if the manager is of another type, so callers assert on it before adding
    // an action.
    TIMAPThreadManager* Manager() {
        TMailAccountList accounts(*DB);
        accounts.Load(ID, true);
        return dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*accounts.FindAccount(ID), false));
    }
    // Waits until the manager has been seen at rest three times in a row, about 20 ms apart. A
    // single look could fall into the gap between two actions; seeing it busy again sets the count
    // back to 0.
    bool WaitIdle(int Ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        int quiet = 0;
        while (clock.elapsed() < Ms) {
            // Work that the threads hand to the main thread gets done only if events run here.
            QCoreApplication::processEvents();
            TIMAPThreadManager* m = dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(ID));
            // An account without a manager has nothing to do and counts as idle.
            if (!m || !m->IsRun()) {
                if (++quiet >= 3) return true;
            } else {
                quiet = 0;
            }
            QThread::msleep(20);
        }
        return false;
    }
    void Run(TIMAPAction Action, qint64 Folder) {
        TIMAPThreadManager* m = Manager();
        ASSERT_NE(m, nullptr);
        m->AddAction(Action, Folder);
        ASSERT_TRUE(WaitIdle());
    }
    qint64 FolderNamed(const QString& Name) {
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select idFolder from MailFolderView where idAccount=:P0 and Name=:P1"));
        q.Params()[0].SetAsInt64(ID);
        q.Params()[1].SetAsString(Name);
        q.ExecQuery();
        // 0 means that there is no such folder; with a repeated name the first row wins.
        const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        return id;
    }

    const QByteArray User = "net@example.test";
    // Reset in TearDown, and so gone before the identity and the folder declared below it.
    std::unique_ptr<vexatest::IMAPServer> Server;
    qint64 ID = 0;
    vexatest::TempFolder FLogs;
    QString FSavedLogsDir;
    vexatest::TlsIdentity FIdentity;
    // The value that TearDown sets if SetUp returned before the real one was saved.
    int FSavedCount = 5;
};

TEST_F(IMAPFoldersNetTest, theServersMailboxesAreListedAndTheChoicesStoredOnOK) {
    const qint64 projects = FolderNamed(QStringLiteral("Projects")), alpha = FolderNamed(QStringLiteral("Alpha"));
    ASSERT_NE(projects, 0);
    ASSERT_NE(alpha, 0);
    TIMAPFoldersDialog dialog;
    dialog.FDB = DB.get();
    dialog.FidAccount = ID;
    dialog.FormShow();
    dialog.FormActivate();
    ASSERT_FALSE(dialog.FClosing);
    TMailFolder* folder = dialog.Account()->FindFolder(alpha);
    ASSERT_NE(folder, nullptr);
    const QModelIndex node = dialog.NodeOf(folder);
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(dialog.FolderOf(node.parent())->idItem(), projects);
    dialog.show();
    QApplication::processEvents();
    dialog.FoldersVT->scrollTo(node);
    dialog.FoldersVTMouseDown(dialog.FoldersVT->visualRect(node.siblingAtColumn(0)).center());
    // The first sync chose the folder's kind, so only the sign is checked here and not a fixed
    // number.
    EXPECT_LT(folder->GetSyncType(), 0);
    dialog.OKBtnClick();
    EXPECT_LT(DB->ReadFieldAsInteger(QStringLiteral("select SyncType from MailFolderView where idFolder=:P0"), alpha), 0);
    // Unchecking spreads down to subfolders but not up, so the parent stays checked.
    EXPECT_GE(DB->ReadFieldAsInteger(QStringLiteral("select SyncType from MailFolderView where idFolder=:P0"), projects),
              0);
}

TEST_F(IMAPFoldersNetTest, theAccountsDialogDeletesAnAccountOnlyAfterItsSyncEnded) {
    EnsureUserParamRow(*DB);
    TMailAccountList accounts(*DB);
    accounts.Load(ID, true);
    const qint64 inboxID = accounts.FindAccount(ID)->GetSpecialFolders(mftInbox);
    ASSERT_NE(inboxID, 0);
    TIMAPThreadManager* m = Manager();
    ASSERT_NE(m, nullptr);
    // Added without WaitIdle, so the sync may still be queued or running while the dialog deletes
    // the account.
    m->AddAction(acSyncFolder, inboxID);
    TAccountsDialog dialog;
    dialog.FDB = DB.get();
    dialog.FormShow();
    ASSERT_EQ(dialog.AccountsLB->count(), 1);
    dialog.AccountsLB->setCurrentRow(0);
    {
        // The block limits the automatic Yes to the question asked by the delete button.
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        dialog.DeleteBtnClick();
    }
    dialog.OKBtnClick();
    bool running = false;
    ForEachMailThread([&](TMailThread& T) {
        // A thread that is alive but has no work does not count; both conditions must hold.
        if (T.idAccount() == ID && T.isRunning() && T.IsRun()) running = true;
    });
    EXPECT_FALSE(running);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MailAccountView where idAccount=:P0"), ID), 0);
    // Every worker stopped and joined: nothing can write the account's messages afterwards.
    StopMailThreads();
    // Delivers what the workers had posted before they stopped, so a late write would show up in
    // the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView where idAccount=:P0"), ID), 0);
}

} // namespace
