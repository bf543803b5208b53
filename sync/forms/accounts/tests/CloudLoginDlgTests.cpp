// The cloud sign-in and options dialogs offscreen against the loopback
// WebDAV server standing in for the maker's cloud, over a program database
// on the embedded engine: the login check's outcomes, a cancel during a
// late answer, the kinds chosen, and the "Vexa Cloud" profile row by row.

#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsCloudStore.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "sync/forms/accounts/CloudLoginDlg.h"
#include "sync/forms/accounts/tests/EnglishTexts.h"
#include "testing/WebDAVServer.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "testing/WaitBounds.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the cloud sign-in and options dialogs against a local WebDAV server and a test database,
// and checks the login verdicts, the message boxes and the stored profile. A test either gets a
// shown dialog from Open or arms a helper that works the modal one started by the function under
// test. Opened pages, wizard calls and profile runs are noted in Calls, message boxes in Boxes,
// and requests to the server are counted in Requests. SetUp makes the test's database the main
// one; TearDown withdraws it before closing it and leaves the base class for last.
class CloudLoginTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        SetLangTexts(EnglishTexts());
        SetPixelsPerInch(96);
        // Passwords saved by a test go into a temporary folder of its own, which the fixture
        // removes with itself.
        TSecretStore::ResetForTests(Secrets.path());
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        // The cast makes the name lookup start in TDB, since an Open declared in the derived class
        // would hide this one.
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // Only a plain pointer is handed over. Program stays the owner, so TearDown has to clear
        // the main database before it destroys the object.
        SetMainDatabase(Program.get());
        Server = std::make_unique<vexatest::WebDAVServer>(QStringLiteral("ann"), QStringLiteral("pw"));
        Server->AddFolder(QStringLiteral("/remote.php/webdav"));
        // The counter is atomic, so it stays right even if the server calls back from a thread of
        // its own.
        Server->SetOnRequest([this](const vexatest::WebDAVServer::TRecord&) { ++Requests; });
        Settings::Backup::VCServer = Server->Address();
        SavedTargets = CloudDialogTargets();
        SavedFirstRun = CloudFirstRun();
        CloudDialogTargets().OpenPage = [this](const QString& URL) { Calls << QStringLiteral("open ") + URL; };
        CloudDialogTargets().ShowCloudWizard = [this] { Calls << QStringLiteral("wizard"); };
        CloudFirstRun() = [this](qint32 id) { FirstRun(id); };
        TUserPromptsUI prompts;
        prompts.MessageBox = [this](QObject*, const QString& Text, const QString& Caption, int Flags) {
            Boxes << Caption + QStringLiteral(": ") + Text;
            // Runs for each box shown: one without the error icon fails the test even when its
            // text is the expected one.
            EXPECT_EQ(Flags & MB_ICONMASK, MB_ICONERROR);
            // Answers at once without showing a window, so the code that asked goes on and no test
            // waits for a user.
            return IDOK;
        };
        SavedPrompts = SetUserPromptsUI(prompts);
        TCloudLoginDialog::CheckTimeoutMs() = 5000;
    }
    void TearDown() override {
        SetUserPromptsUI(SavedPrompts);
        CloudDialogTargets() = SavedTargets;
        CloudFirstRun() = SavedFirstRun;
        // The time-out is put back as a literal, not as a saved value like the targets, so this
        // number has to be kept in step with the dialog's default.
        TCloudLoginDialog::CheckTimeoutMs() = 20000;
        // A test may end with a delay of two minutes still set; it is cleared before the server is
        // destroyed.
        Server->SetAnswerDelay(0);
        Server.reset();
        SetMainDatabase(nullptr);
        Program.reset();
        TSecretStore::ResetForTests();
        SetPixelsPerInch(0);
        ClearLangTexts();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }
    // The first run sees the committed profile from a connection of its own.
    void FirstRun(qint32 id) {
        TDatabase other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(other).Open(DatabaseFile());
        TThreadParamList list(other);
        list.LoadAll();
        // A second connection cannot see a row that is not committed. "seen 1" therefore proves
        // that the commit came before the run was started; the wrong order would give "seen 0".
        Calls << QStringLiteral("run %1 seen %2").arg(id).arg(list.FindParam(id) != nullptr);
    }
    std::unique_ptr<TCloudLoginDialog> Open(const QString& Login, const QString& Password) {
        auto d = std::make_unique<TCloudLoginDialog>();
        // The kinds are set by hand here because the dialog is built directly and not through
        // AddCloudAccount.
        d->FItemTypes = CloudItemTypes;
        d->UserNameEd->setText(Login);
        d->PasswordEd->setText(Password);
        // Shown without a modal loop, so the test keeps control and can read visibility and result
        // after each click.
        d->show();
        return d;
    }
    qsizetype ProfileCount() {
        // The list is loaded anew on each call, so the count is of stored rows and not of objects
        // a test still holds.
        TThreadParamList list(*Program);
        list.LoadAll();
        return list.Count();
    }

    QTemporaryDir Secrets;
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<vexatest::WebDAVServer> Server;
    TCloudDialogTargets SavedTargets;
    std::function<void(qint32)> SavedFirstRun;
    TUserPromptsUI SavedPrompts;
    std::atomic<int> Requests{0};
    QStringList Calls;
    QStringList Boxes;
};

TEST_F(CloudLoginTest, emptyFieldsShowTheirLabelsAndSendNothing) {
    struct TCase {
        QString Login, Password;
        bool NameErr, PassErr;
    };
    const TCase cases[] = {{"", "", true, true}, {"ann", "", false, true}, {"", "pw", true, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Login.toStdString() + "/" + c.Password.toStdString());
        auto d = Open(c.Login, c.Password);
        EXPECT_FALSE(d->NameErrLab->isVisible());
        d->LoginBtn->click();
        EXPECT_EQ(d->NameErrLab->isVisible(), c.NameErr);
        EXPECT_EQ(d->PassErrLab->isVisible(), c.PassErr);
        EXPECT_TRUE(d->isVisible());
        // A dialog that was never finished also answers Rejected, so it takes the visibility check
        // above to tell that it is still open.
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    // Requests adds up over the three cases, so one check after the loop covers them all.
    EXPECT_EQ(Requests.load(), 0);
}

TEST_F(CloudLoginTest, aRefusedLoginKeepsTheDialogOpenAndTheRightOneClosesIt) {
    auto d = Open(QStringLiteral("ann"), QStringLiteral("wrong"));
    d->LoginBtn->click();
    ASSERT_EQ(Boxes, QStringList{GetLangStr(80) + QStringLiteral(": ") + GetLangStr(1037)});
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    // Proves that the refusal came from the server and not from the check for empty fields.
    EXPECT_GT(Requests.load(), 0);
    d->PasswordEd->setText(QStringLiteral("pw"));
    d->LoginBtn->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Still the one box of the refusal; a login that is taken shows none.
    EXPECT_EQ(Boxes.size(), 1);
}

// A server error checked nothing: the dialog stays open and says the
// service is not available, for every status of the 5xx range.
TEST_F(CloudLoginTest, aServerErrorKeepsTheDialogOpenWithTheUnavailableMessage) {
    for (int status : {500, 502, 503}) {
        SCOPED_TRACE(status);
        Boxes.clear();
        // The failure is used up by a single request, so after the loop the server answers
        // normally without being reset.
        Server->Fail("PROPFIND", QStringLiteral("/remote.php/webdav"), 1, status);
        auto d = Open(QStringLiteral("ann"), QStringLiteral("any"));
        d->LoginBtn->click();
        // The password is wrong as well, but the server never got to judge it. The message must be
        // the one for an unavailable service, not text 1037 for a refused login.
        EXPECT_EQ(Boxes, QStringList{GetLangStr(80) + QStringLiteral(": ") + GetLangStr(1372)});
        EXPECT_TRUE(d->isVisible());
        EXPECT_NE(d->result(), QDialog::Accepted);
    }
    // Answering again, the right login is taken.
    Boxes.clear();
    auto d = Open(QStringLiteral("ann"), QStringLiteral("pw"));
    d->LoginBtn->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(CloudLoginTest, aFailureToReachTheServerAcceptsTheLogin) {
    // A listener is opened only to be given an unused port. Once it is closed, nothing is expected
    // to answer at that address.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString deadAddress = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
    };
    const TCase cases[] = {
        {"no server", [&] { Settings::Backup::VCServer = deadAddress; }},
        {"TLS to a plain server", [&] { Settings::Backup::VCServer = QStringLiteral("https://") + Server->Address().mid(7); }},
        {"no answer within the time-out", [&] {
             // 300 ms against a delay of 120000 ms: the time-out ends the check long before the
             // answer could come.
             TCloudLoginDialog::CheckTimeoutMs() = 300;
             Server->SetAnswerDelay(120000);
         }},
        // Last: the redirects left over reach no further case.
        {"redirect loop", [&] { Server->Redirect("PROPFIND", QStringLiteral("/remote.php/webdav"), 30,
                                                 "/remote.php/webdav/"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Has to come before Arrange, which may point the address elsewhere; otherwise the dead
        // address of one case would carry over into the next.
        Settings::Backup::VCServer = Server->Address();
        c.Arrange();
        auto d = Open(QStringLiteral("ann"), QStringLiteral("any"));
        QElapsedTimer clock;
        clock.start();
        d->LoginBtn->click();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        // Guards against a check that waits for the late answer instead of giving up at its
        // time-out.
        EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
        // Back to the values of SetUp, or the delay and the 300 ms would also decide the redirect
        // case.
        Server->SetAnswerDelay(0);
        TCloudLoginDialog::CheckTimeoutMs() = 5000;
    }
    // The login was accepted silently: none of the four cases told the user that nothing had been
    // checked.
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(CloudLoginTest, aCancelDuringALateAnswerReturnsAtOnceAndCreatesNothing) {
    Server->SetAnswerDelay(120000);
    QStringList statusTexts;
    auto cancelSoon = [&] {
        // Fires while LoginBtn->click() has not returned yet, so the check must keep events
        // running as it waits. 200 ms lets it start and is well below both the time-out of 5000
        // and the answer's delay.
        QTimer::singleShot(200, [&] {
            // If no status is found, nothing is cancelled and statusTexts stays empty, which the
            // size check at the end reports.
            if (TStatusPtr status = FindStatus(StatusThreadID())) {
                // The bar keeps title and text apart, so an empty title shows as a text that
                // begins with the bar.
                statusTexts << status->Title() + u'|' + status->Text();
                status->Cancel = true;
            }
        });
    };
    vexauitest::Once<TCloudLoginDialog>([&](TCloudLoginDialog* d) {
        d->UserNameEd->setText(QStringLiteral("ann"));
        d->PasswordEd->setText(QStringLiteral("pw"));
        cancelSoon();
        QElapsedTimer clock;
        clock.start();
        d->LoginBtn->click();
        // The answer would say "connected" later; the cancel wins.
        EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
        // A cancel differs from a failure to reach the server: it does not accept the login but
        // leaves the dialog open for another try.
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->Checking());
        // The dialog outlived the cancel, so it has to be closed here for AddCloudAccount to
        // return.
        d->CloseBtn->click();
    });
    EXPECT_FALSE(AddCloudAccount());
    EXPECT_EQ(ProfileCount(), 0);
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
    // The status shows its text without a title, never the login.
    ASSERT_EQ(statusTexts.size(), 1);
    EXPECT_EQ(statusTexts[0], u'|' + GetLangStr(6664));
    EXPECT_FALSE(statusTexts[0].contains(QStringLiteral("pw")));
    EXPECT_FALSE(statusTexts[0].contains(QStringLiteral("ann")));
}

TEST_F(CloudLoginTest, aSignInMakesTheCloudProfileAndStartsItsRunAfterTheCommit) {
    struct TCase {
        bool UntickLocal;
        // The stored value runs against the tick: 0 while the local account's box stays ticked, 1
        // once it is unticked.
        QString SyncCalendars;
    };
    for (const TCase c : {TCase{false, QStringLiteral("0")}, TCase{true, QStringLiteral("1")}}) {
        SCOPED_TRACE(c.UntickLocal);
        Calls.clear();
        // Armed before the login dialog's helper, whose click on OptionsBtn opens this dialog on
        // top of the login dialog.
        if (c.UntickLocal)
            vexauitest::Once<TCloudOptionsDialog>([&](TCloudOptionsDialog* o) {
                EXPECT_TRUE(o->LocalAccCB->isChecked());
                o->LocalAccCB->setChecked(false);
                o->OKBtn->click();
            });
        vexauitest::Once<TCloudLoginDialog>([&](TCloudLoginDialog* d) {
            EXPECT_TRUE(d->OptionsBtn->isVisible());
            // On the second pass this also shows that the name typed in the first one is not
            // carried over.
            EXPECT_TRUE(d->UserNameEd->text().isEmpty());
            if (c.UntickLocal) d->OptionsBtn->click();
            d->UserNameEd->setText(QStringLiteral("ann"));
            d->PasswordEd->setText(QStringLiteral("pw"));
            d->LoginBtn->click();
        });
        ASSERT_TRUE(AddCloudAccount());
        TThreadParamList list(*Program);
        list.LoadAll();
        ASSERT_EQ(list.Count(), 1);
        TThreadParam& p = *list[0];
        EXPECT_EQ(p.SyncType(), stVexaCloud);
        EXPECT_EQ(p.Name(), QStringLiteral("Vexa Cloud"));
        // 1053 is 1024 + 16 + 8 + 4 + 1, five bits. The options test below clears them to 0 by
        // unticking its five boxes.
        EXPECT_EQ(p.StoredItemTypes(), TItemTypes(1053));
        EXPECT_EQ(p.Login(), QStringLiteral("ann"));
        EXPECT_EQ(p.Password(), QStringLiteral("pw"));
        EXPECT_EQ(p.Run(), TThreadRuns(trOnStart | trOnExit));
        EXPECT_EQ(p.RunEvery(), 60);
        EXPECT_EQ(p.Params().Values(QString(SyncParamKey::SyncCalendars)), c.SyncCalendars);
        EXPECT_EQ(Calls, QStringList{QStringLiteral("run %1 seen 1").arg(p.idThreadParam())});
        // The password never sits in the row in the clear.
        TSQL& q = *Program->PrepareReadSQL(QStringLiteral("select LOGIN, PARAMS from THREADS where IDTHREAD=:P0"));
        // The row is read past the profile class, because p.Password() hands back the clear text
        // and could not show what is stored.
        q.Params()[0].SetAsInteger(p.idThreadParam());
        q.ExecQuery();
        ASSERT_FALSE(q.Eof());
        EXPECT_FALSE(q.Fields(0).AsString().contains(QStringLiteral("pw")));
        EXPECT_FALSE(q.Fields(1).AsString().contains(QStringLiteral("pw")));
        // Ends the read before the row it covers is deleted below.
        q.Close();
        // Each pass expects exactly one profile, so this one has to go before the next sign-in.
        ASSERT_TRUE(list.DeleteParam(p.idThreadParam()));
    }
}

TEST_F(CloudLoginTest, theOptionsKeepExactlyTheTickedKindsAndDropForeignBits) {
    struct TCase {
        TItemTypes In;
        // Pointers to members, because the dialog does not exist yet when the table is built; the
        // helper applies them to the dialog it is given.
        std::vector<QCheckBox* TCloudOptionsDialog::*> Untick;
        TItemTypes Out;
    };
    using D = TCloudOptionsDialog;
    // A bit that has no box is dropped by OK even when nothing is touched: 1053 with the bit of
    // itMessage added comes back as 1053. A kind that was not set on entry stays unset, as the
    // third row shows.
    const TCase cases[] = {
        {1053 | ItemTypeBit(itMessage), {}, 1053},
        {1053, {&D::TasksCB, &D::ToDosCB, &D::NotesCB, &D::ContCB, &D::PassCB}, 0},
        {ItemTypeBit(itToDo) | ItemTypeBit(itMessage), {}, ItemTypeBit(itToDo)},
        {1053, {&D::ContCB}, 1053 & ~ItemTypeBit(itContact)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.In);
        vexauitest::Once<TCloudOptionsDialog>([&](TCloudOptionsDialog* o) {
            EXPECT_EQ(o->windowTitle(), GetLangStr(4228));
            EXPECT_EQ(o->font().pixelSize(), 14);
            EXPECT_EQ(o->Label1->text(), GetLangStr(1472));
            for (auto box : c.Untick) (o->*box)->setChecked(false);
            o->OKBtn->click();
        });
        TItemTypes types = c.In;
        // Passed by reference like the kinds. No case here touches its box, so it must come back
        // true.
        bool local = true;
        ASSERT_TRUE(ShowCloudOptions(types, local));
        EXPECT_EQ(types, c.Out);
        EXPECT_TRUE(local);
    }
    // Cancel changes nothing.
    vexauitest::Once<TCloudOptionsDialog>([](TCloudOptionsDialog* o) {
        o->TasksCB->setChecked(false);
        o->LocalAccCB->setChecked(false);
        o->CancelBtn->click();
    });
    TItemTypes types = 1053;
    bool local = true;
    // Both values are passed by reference, and the boxes were unticked before Cancel, so this
    // shows that they are written back only on OK.
    EXPECT_FALSE(ShowCloudOptions(types, local));
    EXPECT_EQ(types, TItemTypes(1053));
    EXPECT_TRUE(local);
}

TEST_F(CloudLoginTest, askCloudLoginHidesTheOptionsAndHandsBackTheCheckedLogin) {
    vexauitest::Once<TCloudLoginDialog>([](TCloudLoginDialog* d) {
        EXPECT_FALSE(d->OptionsBtn->isVisible());
        // The name passed in is offered for editing, and the one typed over it is what the caller
        // gets back.
        EXPECT_EQ(d->UserNameEd->text(), QStringLiteral("old"));
        d->UserNameEd->setText(QStringLiteral("ann"));
        d->PasswordEd->setText(QStringLiteral("pw"));
        d->LoginBtn->click();
    });
    QString login = QStringLiteral("old"), password;
    ASSERT_TRUE(AskCloudLogin(login, password));
    EXPECT_EQ(login, QStringLiteral("ann"));
    EXPECT_EQ(password, QStringLiteral("pw"));
    // The login was checked and handed back, but no profile was stored; that is left to
    // AddCloudAccount.
    EXPECT_EQ(ProfileCount(), 0);
    // Closing leaves the caller's values.
    vexauitest::Once<TCloudLoginDialog>([](TCloudLoginDialog* d) { d->CloseBtn->click(); });
    EXPECT_FALSE(AskCloudLogin(login, password));
    // Still the name from the first call, as a closed dialog writes nothing to the caller's
    // variables.
    EXPECT_EQ(login, QStringLiteral("ann"));
}

TEST_F(CloudLoginTest, theStoreAndPasswordPagesOpenAndCreateAccountLeadsToTheWizard) {
    // OpenPage is a fake that only notes the address, so nothing is fetched from here.
    Settings::Backup::VCStore = QStringLiteral("http://127.0.0.1:9");
    Settings::Backup::VCProduct = QStringLiteral("42");
    auto d = Open(QString(), QString());
    d->ForgotBtn->click();
    EXPECT_EQ(Calls, QStringList{QStringLiteral("open ") + Server->Address() + QStringLiteral("/vexa/index.php/lostpassword/")});
    Calls.clear();
    d->CreateAccBtn->click();
    // %5B and %5D are the encoded brackets, so the query reads products[1][id]=42 with the number
    // from VCProduct. The page comes first, then the wizard.
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("open http://127.0.0.1:9/checkout?products%5B1%5D%5Bid%5D=42"),
                                  QStringLiteral("wizard")}));
    // Creating an account closes the dialog without accepting it, so it does not pass for a
    // checked login.
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(Requests.load(), 0);
}

TEST_F(CloudLoginTest, theDialogHasItsLayoutTextsAndDragStrip) {
    auto d = Open(QString(), QString());
    EXPECT_EQ(d->size(), QSize(622, 334));
    EXPECT_TRUE(d->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(d->Panel2->size(), QSize(468, 41));
    EXPECT_EQ(d->Image1->width(), 150);
    EXPECT_EQ(d->LoginBtn->size(), QSize(121, 42));
    EXPECT_EQ(d->ForgotBtn->size(), QSize(145, 42));
    EXPECT_EQ(d->CreateAccBtn->size(), QSize(145, 42));
    EXPECT_EQ(d->PasswordEd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->PasswordEd->textMargins().left(), 8);
    // The comparisons below would also hold between two empty strings, so the texts are first
    // checked to exist.
    for (int id : {4650, 4640, 4641, 4651, 4652, 4653}) EXPECT_FALSE(GetLangStr(id).isEmpty()) << id;
    EXPECT_EQ(d->Label1->text(), GetLangStr(4650));
    EXPECT_EQ(d->LoginBtn->text(), GetLangStr(4651));
    EXPECT_EQ(d->CreateAccBtn->text(), GetLangStr(4653));
    // The frame is the cloud's colour, the panel white.
    const QImage shot = d->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(0xDC, 0xDB, 0xDA));
    EXPECT_EQ(shot.pixelColor(300, 90), QColor(Qt::white));
    // The sign-in button's fill while not hot, the create button's frame while hot.
    const QImage login = d->LoginBtn->grab().toImage();
    EXPECT_EQ(login.pixelColor(3, 3), d->LoginBtn->Colors(false).Fill);
    // Offscreen there is no pointer resting on the button, so the hot state is set by hand.
    d->CreateAccBtn->SetHotForTesting(true);
    const QImage create = d->CreateAccBtn->grab().toImage();
    EXPECT_EQ(create.pixelColor(create.width() / 2, 0), d->CreateAccBtn->Colors(true).Frame);
    EXPECT_FALSE(d->DragStarted());
    // A press without a release, at a point inside the strip's 468 by 41, is enough to start the
    // drag.
    QTest::mousePress(d->Panel2, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(d->DragStarted());
}

} // namespace

namespace {

TEST_F(CloudLoginTest, theLoginReachesTheProfileButNoLogFile) {
    // Name and password are unusual on purpose: a short one like "pw" could turn up in a log by
    // chance and fail the search below.
    const QString user = QStringLiteral("walrus.user");
    const QString secret = QStringLiteral("Zebra-7731-secret");
    // A server of its own, because the fixture's one knows only the login "ann".
    vexatest::WebDAVServer server(user, secret);
    server.AddFolder(QStringLiteral("/remote.php/webdav"));
    Settings::Backup::VCServer = server.Address();
    // A refused try, then the right one.
    vexauitest::Once<TCloudLoginDialog>([&](TCloudLoginDialog* d) {
        d->UserNameEd->setText(user);
        // The wrong password contains the right one, so the search below would also find a log
        // line left by the refused try.
        d->PasswordEd->setText(secret + u'x');
        d->LoginBtn->click();
        d->PasswordEd->setText(secret);
        d->LoginBtn->click();
    });
    ASSERT_TRUE(AddCloudAccount());
    // The one box belongs to the refused try and shows that both tries took place.
    EXPECT_EQ(Boxes.size(), 1);
    TThreadParamList list(*Program);
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Password(), secret);
    QDirIterator it(LogsDir, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_FALSE(text.contains(secret.toUtf8())) << file.fileName().toStdString();
        // Basic authentication encodes name, colon and password in one piece. "walrus.user:" has
        // 12 bytes, a multiple of 3, so the password begins a new base64 group and its own
        // encoding appears unchanged in the whole. A name of another length could make this search
        // miss a logged header.
        EXPECT_FALSE(text.contains(secret.toUtf8().toBase64())) << file.fileName().toStdString();
    }
}

} // namespace

namespace {

TEST_F(CloudLoginTest, aFailedStoreCreatesNothingAndStartsNoRun) {
    // The secret store's folder cannot be made: a file stands in its way.
    QFile blocker(Secrets.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can be made below a plain file, so saving the password fails while the database
    // goes on working.
    TSecretStore::ResetForTests(blocker.fileName() + QStringLiteral("/store"));
    vexauitest::Once<TCloudLoginDialog>([](TCloudLoginDialog* d) {
        d->UserNameEd->setText(QStringLiteral("ann"));
        d->PasswordEd->setText(QStringLiteral("pw"));
        d->LoginBtn->click();
    });
    // The server takes the login. The failure comes only when the password is to be stored, and it
    // leaves the function as an exception.
    EXPECT_ANY_THROW(AddCloudAccount());
    // No row stays behind without its password, and with no row there is no run to start either.
    EXPECT_EQ(ProfileCount(), 0);
    EXPECT_TRUE(Calls.isEmpty());
}

} // namespace
