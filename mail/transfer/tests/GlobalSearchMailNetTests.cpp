// The global search's server side against the loopback IMAP server: the
// window's query goes to the account's IMAP worker as SEARCH keys, the hits
// come back as result rows (header-only messages included, each once), and
// Stop cancels a search the server has not answered yet.
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemModelServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/transfer/GlobalSearchMail.h"
#include "mail/transfer/IMAPAction.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "modules/search/GlobalSearchFrm.h"
#include "testing/mail/IMAPServer.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the real search form in the test's own thread while mail threads talk to an IMAP server in
// the same process. A test first calls Seed, which puts messages on the server and syncs them
// through Run, then calls Search and compares the commands the server received with the rows the
// form shows. Waiting goes through WaitFor, which keeps Qt events flowing so that results can
// reach the form. SetUp installs process-wide services that TearDown has to withdraw in a fitting
// order.
const QByteArray SearchUser = "sara@example.test";
const QByteArray SearchPassword = "search-pass";

// Builds a whole message with CRLF line ends; the doubled CRLF after the last header starts the
// body. Subject and body are separate arguments so that a test decides which search key finds the
// message.
QByteArray Mail(const QByteArray& id, const QByteArray& subject, const QByteArray& body) {
    return "From: Ann <ann@example.test>\r\nTo: sara@example.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 02 Jan 2023 10:00:00 +0000\r\nMessage-ID: <" + id +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
}

class GlobalSearchIMAPNet : public vexatest::MailNetTest {
protected:
    void SetUp() override {
        MailNetTest::SetUp();
        InstallItemModelServices();
        FServer = std::make_unique<vexatest::IMAPServer>(FIdentity);
        FServer->AddUser(SearchUser, SearchPassword);
        FServer->AddMailbox(SearchUser, "Work");
        // The thread count outlives the fixture, so TearDown needs the earlier value to put back.
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        Settings::Mail::IMAPThreadCount.Set(2);
        InstallIMAPThreadManager();
        InstallIMAPSync();
        SetMailWindowHandle(&Window);
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* A = Accounts->AddNew();
        A->SetName(QStringLiteral("Search"));
        A->SetInProtocol(1);
        A->SetInServer(QStringLiteral("127.0.0.1"));
        A->SetInPort(FServer->TlsPort());
        A->SetInSSL(2);
        A->SetInLogin(QString::fromUtf8(SearchUser));
        A->SetInPass(QString::fromUtf8(SearchPassword));
        A->SetUseIdle(false);
        // Stored before the id is read, because FolderID later loads the account from the database
        // by that id.
        A->Store(false);
        idAccount = A->GetidAccount();
        // "Work" exists only on the server so far. This sync brings the folder list in; without it
        // FolderID finds no such name and returns 0.
        Run(acSyncFolders, 0);
        for (auto& M : ModuleEnabled) M = true;
        // The window's own connection, as the main window's.
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Main).Open(DatabaseFile());
        SetMainDatabase(Main.get());
        SetGlobalSearchMail(std::make_unique<TGlobalSearchMailImpl>());
    }
    void TearDown() override {
        // The form goes first, and events still queued are delivered while the search service and
        // the threads exist.
        TGlobalSearchFrm::FreeGlobalSearch();
        QApplication::processEvents();
        SetGlobalSearchMail(nullptr);
        // Threads stop before the server and the accounts they work with are destroyed.
        StopMailThreads();
        SetMailWindowHandle(nullptr);
        // Cleared before Main is destroyed, so the global pointer does not outlast the connection.
        SetMainDatabase(nullptr);
        Main.reset();
        FServer.reset();
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        Accounts.reset();
        MailNetTest::TearDown();
    }
    TIMAPThreadManager& Manager() {
        auto* M = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*Accounts->FindAccount(idAccount), false));
        EXPECT_NE(M, nullptr);
        return *M;
    }
    // Polls Done about every 10 ms and delivers events in between. After the time limit Done is
    // asked once more, so a condition met during the last sleep still counts; a timeout returns
    // false and leaves the failure to the caller.
    static bool WaitFor(const std::function<bool()>& Done, int ms = 20000) {
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < ms) {
            QCoreApplication::processEvents();
            if (Done()) return true;
            QThread::msleep(10);
        }
        return Done();
    }
    // Asks for three idle polls in a row, because a manager can look idle for a moment between two
    // actions. Idle, idle, running, idle gives counts of 1, 2, 0, 1, so the wait goes on.
    bool WaitIdle() {
        int Quiet = 0;
        return WaitFor([&] {
            Quiet = Manager().IsRun() ? 0 : Quiet + 1;
            return Quiet >= 3;
        });
    }
    void Run(TIMAPAction Action, qint64 idFolder) {
        Manager().AddAction(Action, idFolder);
        EXPECT_TRUE(WaitIdle());
        QCoreApplication::processEvents();
        EXPECT_EQ(Manager().ThreadsError(), QString());
    }
    // The folder's id; it syncs headers only.
    qint64 FolderID(const QString& Name) {
        // A fresh list is loaded because the sync wrote the folders to the database after Accounts
        // was filled.
        TMailAccountList L(*DB);
        L.Load(idAccount, true);
        TMailAccount* A = L.FindAccount(idAccount);
        A->LoadFolders();
        for (qsizetype i = 0; i < A->Folders().Count(); ++i) {
            TMailFolder* F = A->Folders().Get(i);
            if (F->GetName() != Name) continue;
            // The lookup also changes the folder: this must be stored before Seed syncs it, or the
            // check there for unloaded bodies would not hold.
            F->SetSyncType(1);
            F->Store(false);
            return F->idItem();
        }
        return 0;
    }
    // The messages put on the server and taken in by a folder sync, as
    // headers only.
    void Seed(const QByteArray& Mailbox, const QList<QByteArray>& Messages) {
        for (const QByteArray& M : Messages) FServer->AddMessage(SearchUser, Mailbox, M);
        const qint64 idFolder = FolderID(QString::fromLatin1(Mailbox));
        ASSERT_NE(idFolder, 0);
        Run(acSyncFolder, idFolder);
        TMessageList L(*DB);
        L.LoadFromFolder(idFolder);
        ASSERT_EQ(L.Count(), Messages.size());
        for (qsizetype i = 0; i < L.Count(); ++i) ASSERT_FALSE(L.Get(i)->FullLoaded()) << "headers only";
    }
    TGlobalSearchFrm* Search(const QString& Text) {
        ShowGlobalSearch();
        TGlobalSearchFrm* F = GlobalSearchForm();
        EXPECT_NE(F, nullptr);
        if (!F) return nullptr;
        F->SearchPC->setCurrentIndex(0);
        // Chosen by the entry's data, so the order and captions of the list do not matter.
        F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smMail)));
        F->SearchForCB->setEditText(Text);
        F->FindBtnClick();
        return F;
    }
    QList<QByteArray> Searches() const {
        QList<QByteArray> R;
        for (const QByteArray& C : FServer->Commands()) {
            // Cuts the client's tag: "A7 UID SEARCH BODY x" leaves "UID SEARCH BODY x". Without a
            // space indexOf gives -1 and the whole line stays.
            const QByteArray Rest = C.mid(C.indexOf(' ') + 1);
            if (Rest.startsWith("UID SEARCH")) R << Rest;
        }
        return R;
    }
    static QStringList Subjects(TGlobalSearchFrm* F) {
        QStringList R;
        for (TVexaItem* I : F->ResultItems()) R << I->Subject();
        // Sorted because the order in which hits arrive is not fixed. Duplicates stay in the list,
        // so a message shown twice fails the comparison.
        R.sort();
        return R;
    }

    std::unique_ptr<vexatest::IMAPServer> FServer;
    std::unique_ptr<TMailAccountList> Accounts;
    std::unique_ptr<TDatabase> Main;
    qint64 idAccount = 0;
    int FSavedCount = 5;
    vexatest::TEventRecorder Window;
};

TEST_F(GlobalSearchIMAPNet, theServerFindsHeaderOnlyMessagesAndTheirHitsBecomeRowsOnce) {
    // The subject key finds b1 and b3, the body key b2 and b3: four hits that must end as three
    // rows.
    Seed("Work", {Mail("b1@x", "Budget review", "Numbers inside."), Mail("b2@x", "Lunch", "About the budget, \"quoted\"."),
                  Mail("b3@x", "Budget budget", "the budget again"), Mail("b4@x", "Other", "Nothing here.")});
    // The run waits for the server's answers before it ends.
    TGlobalSearchFrm* F = Search(QStringLiteral("Budget"));
    ASSERT_NE(F, nullptr);
    // Waiting for the count alone could end before a late duplicate arrives, so the search must
    // have finished too.
    ASSERT_TRUE(WaitFor([&] { return F->ResultCount() >= 3 && !GlobalSearchMail()->SearchRunning(); }))
        << F->ResultCount();
    // The search text lower-cased once, as subject or body keys of every
    // searched folder; the message both keys find is one row.
    const QList<QByteArray> Sent = Searches();
    EXPECT_TRUE(Sent.contains("UID SEARCH SUBJECT \"budget\"")) << Sent.join('\n').constData();
    EXPECT_TRUE(Sent.contains("UID SEARCH BODY \"budget\"")) << Sent.join('\n').constData();
    EXPECT_EQ(Subjects(F), (QStringList{"Budget budget", "Budget review", "Lunch"}));
    // A second run lists them afresh, again once each.
    F->FindBtnClick();
    ASSERT_TRUE(WaitFor([&] { return F->ResultCount() >= 3 && !GlobalSearchMail()->SearchRunning(); }));
    EXPECT_EQ(Subjects(F), (QStringList{"Budget budget", "Budget review", "Lunch"}));
    // A text with quotes and a backslash reaches the server as one string.
    const qsizetype Before = Searches().size();
    F = Search(QStringLiteral("a\"b\\c"));
    ASSERT_TRUE(WaitFor([&] { return Searches().size() > Before && !GlobalSearchMail()->SearchRunning(); }));
    // In an IMAP quoted string a quote and a backslash each take a backslash before them; the C++
    // literal doubles these again.
    EXPECT_TRUE(Searches().contains("UID SEARCH SUBJECT \"a\\\"b\\\\c\"")) << Searches().join('\n').constData();
    EXPECT_EQ(F->ResultCount(), 0);
}

TEST_F(GlobalSearchIMAPNet, stopCancelsASearchTheServerHasNotAnswered) {
    Seed("Work", {Mail("s1@x", "Budget stalled", "x")});
    FServer->Script("UID SEARCH", {{}, true});
    // The run waits for the stalled search; Stop is pressed once the server has it.
    bool WasRunning = false, Stopped = false;
    // Search does not return until the run is over, so Stop has to be pressed from a timer that
    // fires while the form waits.
    QTimer Press;
    QObject::connect(&Press, &QTimer::timeout, [&] {
        TGlobalSearchFrm* F = GlobalSearchForm();
        // The zero timeout makes this a poll: the press is put off to a later tick until the
        // command has arrived, and Stopped keeps it to one press.
        if (Stopped || !F || !FServer->WaitForCommand("UID SEARCH", 0)) return;
        WasRunning = GlobalSearchMail()->SearchRunning();
        Stopped = true;
        F->StopBtnClick();
    });
    Press.start(20);
    TGlobalSearchFrm* F = Search(QStringLiteral("budget"));
    ASSERT_NE(F, nullptr);
    Press.stop();
    EXPECT_TRUE(Stopped);
    EXPECT_TRUE(WasRunning);
    EXPECT_FALSE(F->StopBtn->isEnabled()) << "the run has ended";
    // The form's run and the mail search end separately, so the latter gets its own wait.
    EXPECT_TRUE(WaitFor([] { return !GlobalSearchMail()->SearchRunning(); }));
    FServer->ClearScripts();
    // Whatever the workers still bring in is dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(F->ResultCount(), 0);
}

} // namespace
