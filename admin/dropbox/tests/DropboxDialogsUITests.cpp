// The Dropbox windows offscreen against the loopback Dropbox: the wizard's
// authorisation by redirect and its name proposals, the open dialog's list
// and rules, the progress window of a transfer and the code window's
// redirect.
#include "admin/dropbox/AuthCodeDlg.h"
#include "admin/dropbox/DropboxFrm.h"
#include "admin/dropbox/DropboxOpenDlg.h"
#include "admin/dropbox/DropboxWizardDlg.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/DropboxServer.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using vexatest::DropboxServer;

// The key, secret and refresh token the loopback server is told to accept. A dialog started with
// UiRefresh can list and transfer without asking for a code.
const QString UiKey = QStringLiteral("uikey");
const QString UiSecret = QStringLiteral("uisecret");
const QString UiRefresh = QStringLiteral("refresh-ui");

// Each test gets its own loopback server, data folder and prompt recorder. Dialogs reach the
// server through the global Dropbox settings, message boxes end up in Answers, and pages meant for
// the browser end up in Opened, so a test can check all three afterwards.
class DropboxDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The wizard registers its URL protocol as a file under the data home's applications
        // folder. Pointing both XDG folders at a temporary one keeps the user's desktop untouched
        // and lets a test count those files.
        qputenv("XDG_DATA_HOME", Home.Path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Home.Path().toLocal8Bit());
        Packaged = false;
        // The server and the settings must carry the same key and secret, since the dialogs take
        // theirs from the settings.
        Server.SetApp(UiKey, UiSecret, UiRefresh);
        Settings::CloudApps::DropboxAPIURL = Server.URL();
        Settings::CloudApps::DropboxContentURL = Server.URL();
        Settings::CloudApps::DropboxAppKey = UiKey;
        Settings::CloudApps::DropboxAppSecret = UiSecret;
        Settings::Sync::FullLogs = false;
        SetLangTexts({{190, QStringLiteral("T190")}, {4350, QStringLiteral("T4350")},
                      {4369, QStringLiteral("T4369")}, {4371, QStringLiteral("T4371")},
                      {4368, QStringLiteral("T4368")}, {4370, QStringLiteral("T4370")}});
        // No browser starts: the address is only noted. The lambda holds this, so TearDown has to
        // take it out before the fixture goes.
        SetAuthorizationPageOpener([this](const QString& URL) { Opened << URL; });
    }
    // The opener, the code handler, the texts, Packaged and the settings are global and outlive
    // the fixture, so each is put back here for the tests that follow.
    void TearDown() override {
        Packaged = false;
        SetAuthorizationPageOpener(nullptr);
        SetAuthCodeRequestHandler(nullptr);
        ClearLangTexts();
        for (auto* s : {&Settings::CloudApps::DropboxAPIURL, &Settings::CloudApps::DropboxContentURL,
                        &Settings::CloudApps::DropboxAppKey, &Settings::CloudApps::DropboxAppSecret})
            s->Reset();
    }
    // Counts the requests that traded a code for tokens. The body is checked as well as the path,
    // because OAuth uses the same token endpoint to renew access with a refresh token, and those
    // requests must not count.
    int CodeExchanges() const {
        int n = 0;
        for (const auto& r : Server.Http().Requests())
            n += r.Path() == "/oauth2/token" && r.Body.contains("grant_type=authorization_code");
        return n;
    }
    // The texts of the message boxes in the order they were shown; an empty list means that
    // nothing was reported to the user.
    QStringList Boxes() const {
        QStringList texts;
        for (const auto& c : Answers.Calls())
            texts << c.Text;
        return texts;
    }

    vexatest::TempFolder Home;
    DropboxServer Server;
    TPromptAnswerer Answers;
    QStringList Opened;
};

// Runs the whole first page for each case, since the proposal is only made after the redirect has
// been exchanged and the wizard knows which names exist.
TEST_F(DropboxDialogsTest, theWizardProposesANameThatIsNotTaken) {
    struct TCase {
        QStringList Files;
        QString FileName;
        QString Proposal;
    };
    // Names are compared without regard to case and numbered from 1: with home and home-1 taken,
    // Home becomes Home-2. An empty name and the Temp one both fall back to Vexa_database, which
    // gets -1 when taken. Work-1 inside Sub does not count, so Work, taken at the top level,
    // becomes Work-1.
    const TCase cases[] = {
        {{QStringLiteral("/home.vexa"), QStringLiteral("/home-1.vexa")}, QStringLiteral("Home.vexa"),
         QStringLiteral("Home-2")},
        {{}, QString(), QStringLiteral("Vexa_database")},
        {{QStringLiteral("/Vexa_database.vexa")}, QStringLiteral("Temp.12345678.vexa"),
         QStringLiteral("Vexa_database-1")},
        {{QStringLiteral("/Work.VEXA"), QStringLiteral("/Sub/Work-1.vexa")}, QStringLiteral("Work.Vexa"),
         QStringLiteral("Work-1")},
    };
    int code = 0;
    for (const TCase& c : cases) {
        // A fresh server for each case, so that files of an earlier case cannot take a name. It
        // hides the fixture's Server, so both addresses have to be set again.
        DropboxServer server;
        server.SetApp(UiKey, UiSecret, UiRefresh);
        Settings::CloudApps::DropboxAPIURL = server.URL();
        Settings::CloudApps::DropboxContentURL = server.URL();
        for (const QString& f : c.Files)
            server.AddFile(f, "x");
        const QString codeText = QStringLiteral("code-%1").arg(++code);
        server.AddAuthCode(codeText, QStringLiteral("refresh-%1").arg(code));
        // Cleared so that the counts of 1 and 2 below belong to this wizard alone.
        Opened.clear();
        TDropBoxWizardDialog wizard(false, c.FileName);
        wizard.show();
        ASSERT_EQ(Opened.size(), 1) << "the authorisation page opens with the wizard";
        EXPECT_TRUE(Opened[0].contains(QStringLiteral("code_challenge_method=S256")));
        EXPECT_FALSE(Opened[0].contains(u' ')) << "blanks encoded for the browser";
        EXPECT_EQ(wizard.Page(), 1);
        // Next before the redirect only opens the page again.
        wizard.NextBtnClick();
        EXPECT_EQ(wizard.Page(), 1);
        EXPECT_EQ(Opened.size(), 2);
        // The parameter name is in capitals, stands after another one and is followed by a third:
        // the code must be found in any case and must end at the ampersand. The exchange is done
        // when the call returns, so the page can be checked directly.
        wizard.WMCopyData(QStringLiteral("vexa-auth:/auth?state=s&CODE=") + codeText + QStringLiteral("&x=1"));
        EXPECT_EQ(wizard.Page(), 2) << c.FileName.toStdString();
        // Each code is tied to its own refresh token, so code-2 must give refresh-2; a token left
        // from an earlier case would show here.
        EXPECT_EQ(wizard.RefreshToken(), QStringLiteral("refresh-%1").arg(code));
        EXPECT_EQ(wizard.findChild<QLineEdit*>(QStringLiteral("DBNameEd"))->text(), c.Proposal)
            << c.FileName.toStdString();
        EXPECT_FALSE(wizard.findChild<QLineEdit*>(QStringLiteral("DBNameEd"))->isReadOnly());
    }
}

TEST_F(DropboxDialogsTest, theWizardExchangesARedirectOnceAndFinishesWithAFreeName) {
    Server.AddFile(QStringLiteral("/Home.vexa"), "x");
    Server.AddAuthCode(QStringLiteral("abc"), QStringLiteral("refresh-abc"));
    TDropBoxWizardDialog wizard(true, QString());
    wizard.show();
    // A text without "code=" and one beyond 10,000 characters change nothing.
    wizard.WMCopyData(QStringLiteral("vexa-auth:/auth?error=access_denied"));
    // 10,008 characters with a valid code at the end. Only the length can be the reason to ignore
    // it, as the server knows abc and would accept it.
    wizard.WMCopyData(QString(10000, u'x') + QStringLiteral("code=abc"));
    EXPECT_EQ(CodeExchanges(), 0);
    EXPECT_EQ(wizard.Page(), 1);
    wizard.WMCopyData(QStringLiteral("vexa-auth:/auth?code=abc"));
    // The same redirect delivered twice: the second finds the wizard already on page 2 and must
    // not send the code again.
    wizard.WMCopyData(QStringLiteral("vexa-auth:/auth?code=abc"));
    EXPECT_EQ(CodeExchanges(), 1);
    ASSERT_EQ(wizard.Page(), 2);
    auto* name = wizard.findChild<QLineEdit*>(QStringLiteral("DBNameEd"));
    // A taken name (in any case) is refused with its message.
    name->setText(QStringLiteral("HOME"));
    wizard.NextBtnClick();
    // The exact list also shows that the two ignored texts above raised no message.
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("T4371")});
    EXPECT_TRUE(wizard.isVisible());
    // A rejected dialog has the result 0 too, so it takes the visibility check as well to show
    // that the wizard is still open.
    EXPECT_EQ(wizard.result(), 0);
    struct TCase {
        QString Typed, Chosen;
    };
    // Work gets the extension added. Notes.VEXA already has it, in other letters, and is kept as
    // typed and not turned into Notes.VEXA.vexa.
    for (const TCase& c : {TCase{QStringLiteral("Work"), QStringLiteral("Work.vexa")},
                           TCase{QStringLiteral("Notes.VEXA"), QStringLiteral("Notes.VEXA")}}) {
        TDropBoxWizardDialog again(true, QString());
        again.show();
        // The code must be known to the server before the redirect arrives, because WMCopyData
        // exchanges it at once.
        Server.AddAuthCode(QStringLiteral("abc2"), QStringLiteral("refresh-abc2"));
        again.WMCopyData(QStringLiteral("vexa-auth:/auth?code=abc2"));
        again.findChild<QLineEdit*>(QStringLiteral("DBNameEd"))->setText(c.Typed);
        again.NextBtnClick();
        EXPECT_EQ(again.result(), int(QDialog::Accepted)) << c.Typed.toStdString();
        EXPECT_EQ(again.FileName(), c.Chosen);
        EXPECT_EQ(again.RefreshToken(), QStringLiteral("refresh-abc2"));
    }
    // A refused code: its message, the wizard stays on page 1.
    const QDir applications(Home.Path() + QStringLiteral("/applications"));
    {
        // The inner block destroys this wizard before the folder is looked at again; the protocol
        // file has to be gone by then.
        TDropBoxWizardDialog refused(true, QString());
        refused.show();
        refused.WMCopyData(QStringLiteral("vexa-auth:/auth?code=unknown"));
        EXPECT_EQ(refused.Page(), 1);
        // Only the last box is compared, because the refused name above has already left T4371 in
        // the list.
        EXPECT_EQ(Boxes().last(), QStringLiteral("T4368"));
        EXPECT_EQ(applications.entryList(QDir::Files).size(), 1) << "the URL protocol while the wizard is open";
    }
    EXPECT_TRUE(applications.entryList(QDir::Files).isEmpty()) << "and not after it";
}

// A packaged install gets no redirect: the user opens the page with a button, copies the code and
// pastes it into the wizard.
TEST_F(DropboxDialogsTest, aPackagedInstallTakesThePastedCode) {
    // Set before the wizard is built, which is when it must know which kind of first page to show.
    Packaged = true;
    // Both texts are set, so the label checked below proves that the packaged wizard takes 24277
    // and not 4277.
    SetLangTexts({{24277, QStringLiteral("T24277")}, {4277, QStringLiteral("T4277")}});
    Server.AddAuthCode(QStringLiteral("pasted"), QStringLiteral("refresh-pasted"));
    TDropBoxWizardDialog wizard(false, QStringLiteral("Home.vexa"));
    wizard.show();
    EXPECT_TRUE(Opened.isEmpty()) << "the user opens the page with Allow";
    auto* next = wizard.findChild<QPushButton*>(QStringLiteral("NextBtn"));
    auto* code = wizard.findChild<QLineEdit*>(QStringLiteral("CodeEd"));
    auto* allow = wizard.findChild<QPushButton*>(QStringLiteral("AllowBtn"));
    EXPECT_EQ(wizard.findChild<QLabel*>(QStringLiteral("UploadLab"))->text(), QStringLiteral("T24277"));
    EXPECT_FALSE(code->isHidden());
    EXPECT_FALSE(allow->isHidden());
    // Next waits for a code. A click on a disabled button does nothing in Qt, so the pasted text
    // must enable it before the click below can count.
    EXPECT_FALSE(next->isEnabled());
    allow->click();
    EXPECT_EQ(Opened.size(), 1);
    EXPECT_FALSE(Opened[0].contains(QStringLiteral("redirect_uri"))) << "no redirect, no PKCE";
    code->setText(QStringLiteral("pasted"));
    EXPECT_TRUE(next->isEnabled());
    next->click();
    EXPECT_EQ(wizard.Page(), 2);
    EXPECT_EQ(wizard.RefreshToken(), QStringLiteral("refresh-pasted"));
    EXPECT_EQ(wizard.findChild<QLineEdit*>(QStringLiteral("DBNameEd"))->text(), QStringLiteral("Home"));
    // Back to page 1 keeps the authorisation; Next goes on without a second exchange.
    wizard.PrevBtnClick();
    EXPECT_EQ(wizard.Page(), 1);
    wizard.NextBtnClick();
    EXPECT_EQ(wizard.Page(), 2);
    EXPECT_EQ(CodeExchanges(), 1);
}

TEST_F(DropboxDialogsTest, aListingThatCannotReachDropboxPassesItsErrorOnAfterTheDialog) {
    // A loopback port without a server, so the connection fails quickly and no outside network is
    // needed.
    Settings::CloudApps::DropboxAPIURL = QStringLiteral("http://127.0.0.1:1");
    TDropboxOpenState state{QString(), UiRefresh, QString()};
    QString failure;
    try {
        // The dialog runs its own event loop, so the error has to be kept until the dialog has
        // closed and is then thrown to the caller. No box may appear here, as reporting it is left
        // to the caller. Without an exception, failure stays empty and the check fails.
        ShowDropboxOpenDialog(state);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());
}

// Of the four entries two remain: the notice is no database, and Folder.vexa.d is a folder
// although its name contains the extension.
TEST_F(DropboxDialogsTest, theOpenDialogListsTheDatabasesOnly) {
    Server.AddFile(QStringLiteral("/IMPORTANTABOUTTHISFOLDER.txt"), "notice");
    Server.AddFile(QStringLiteral("/Home.vexa"), "a");
    Server.AddFile(QStringLiteral("/Work.VEXA"), "b");
    Server.AddFolder(QStringLiteral("/Folder.vexa.d"));
    // The third value names the database that is open now. It is written Home.vexa while the list
    // shows home.vexa, so the rule against opening it again must ignore case.
    TDropboxOpenState state{QString(), UiRefresh, QStringLiteral("Home.vexa")};
    TDropBoxOpenDialog dialog(state);
    dialog.show();
    // The list arrives while events are processed, so nothing about it can be checked before
    // Loaded; ASSERT stops the test here rather than letting it use missing rows.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return dialog.Loaded(); }));
    ASSERT_EQ(dialog.EntryCount(), 2);
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("FilesVT"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("home.vexa"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("work.vexa"));
    EXPECT_FALSE(ok->isEnabled());
    // The database open now: text 190, the dialog stays.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_TRUE(ok->isEnabled());
    dialog.OKBtnClick();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("T190")});
    EXPECT_EQ(dialog.result(), 0);
    tree->setCurrentItem(tree->topLevelItem(1));
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    // The chosen path is the lower-case one with its leading slash, although the file was stored
    // as Work.VEXA.
    EXPECT_EQ(dialog.ChosenPath(), QStringLiteral("/work.vexa"));
}

TEST_F(DropboxDialogsTest, anEmptyDropboxShowsItsTextAndKeepsOKDisabled) {
    // The folder holds a file, but no database: the empty text depends on what is listed, not on
    // what Dropbox contains.
    Server.AddFile(QStringLiteral("/notes.txt"), "x");
    TDropboxOpenState state{QString(), UiRefresh, QString()};
    TDropBoxOpenDialog dialog(state);
    dialog.resize(dialog.size());
    dialog.show();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return dialog.Loaded(); }));
    EXPECT_EQ(dialog.EntryCount(), 0);
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->isEnabled());
    EXPECT_FALSE(dialog.Failed());
    // The text is painted in the empty tree.
    const QImage shot = dialog.findChild<QTreeWidget*>(QStringLiteral("FilesVT"))->viewport()->grab().toImage();
    // One pixel of exactly Qt::gray is enough. Smoothed letter edges are mixed with the background
    // and do not match, so only a fully covered pixel counts, and the search stops at the first.
    bool grey = false;
    for (int y = 0; y < shot.height() && !grey; ++y)
        for (int x = 0; x < shot.width() && !grey; ++x)
            grey = shot.pixelColor(x, y) == QColor(Qt::gray);
    EXPECT_TRUE(grey) << "text 4369 drawn in grey";
}

TEST_F(DropboxDialogsTest, anOldTokenAsksForAnAuthorisationAndIsDropped) {
    Server.AddFile(QStringLiteral("/Home.vexa"), "a");
    Server.AddAuthCode(QStringLiteral("new-code"), QStringLiteral("refresh-new"));
    int asked = 0;
    // Answers in place of the code window, and counts how often it is asked.
    SetAuthCodeRequestHandler([&](const QString&, QString& Code) {
        ++asked;
        Code = QStringLiteral("new-code");
        return true;
    });
    // UiRefresh would still work, yet the old token alone must lead to a new authorisation. The
    // dialog writes into this record, so state shows afterwards that the old token is emptied and
    // the refresh token replaced.
    TDropboxOpenState state{QStringLiteral("old-token"), UiRefresh, QString()};
    TDropBoxOpenDialog dialog(state);
    dialog.show();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return dialog.Loaded(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog.EntryCount(), 1);
    EXPECT_TRUE(state.OldToken.isEmpty());
    EXPECT_EQ(state.RefreshToken, QStringLiteral("refresh-new"));
}

TEST_F(DropboxDialogsTest, aRefusedRefreshTokenIsRenewedOnceAndTheDialogCloses) {
    Server.AddAuthCode(QStringLiteral("c"), QStringLiteral("refresh-renewed"));
    int asked = 0;
    SetAuthCodeRequestHandler([&](const QString&, QString& Code) {
        ++asked;
        Code = QStringLiteral("c");
        return true;
    });
    // The server does not know this refresh token.
    TDropboxOpenState state{QString(), QStringLiteral("revoked"), QString()};
    // Every list answers 400 (a revoked grant on the way): one renewal only.
    Server.FailNext("/2/files/list_folder", 400, "bad", 5);
    TDropBoxOpenDialog dialog(state);
    dialog.show();
    // Loaded also becomes true after a failure, so Failed has to be asked separately.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return dialog.Loaded(); }));
    // Five failures are prepared, more than one renewal can use up, so a dialog that kept trying
    // would ask for a code again and raise this count.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.Failed());
    // The new token is kept although the listing failed, so the user's authorisation is not lost
    // with the dialog.
    EXPECT_EQ(state.RefreshToken, QStringLiteral("refresh-renewed"));
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return !dialog.isVisible(); }, 3000)) << "closed by its timer";
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
}

TEST_F(DropboxDialogsTest, theProgressWindowRunsATransferAndACancelEndsItQuietly) {
    vexatest::TempFolder folder;
    const QString local = folder.File(QStringLiteral("Home.vexa"));
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300000, 'd'));
    }
    QString token, refresh = UiRefresh, revision;
    // The window offers no Close and ignores one.
    bool closable = true, closed = true;
    QTimer poll;
    // UploadToDropbox returns only when the transfer is over, so the window can be reached only
    // from a timer that fires inside its event loop. Both flags start as true, the opposite of
    // what is expected, so a window that was missed fails the test.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<TDropboxForm*>(w); form && form->isVisible()) {
                // Stopped first, so the window is examined and asked to close only once.
                poll.stop();
                closable = form->windowFlags().testFlag(Qt::WindowCloseButtonHint);
                form->close();
                closed = !form->isVisible();
            }
    });
    // A short interval, because a small file goes to a loopback server quickly and the window is
    // gone soon after.
    poll.start(2);
    ASSERT_TRUE(UploadToDropbox(local, QStringLiteral("Home.vexa"), token, refresh, revision));
    EXPECT_FALSE(closable);
    EXPECT_FALSE(closed);
    EXPECT_EQ(revision, Server.Entries().value(QStringLiteral("/home.vexa")).Rev);
    EXPECT_EQ(refresh, UiRefresh);
    // Cancel pressed while the code is asked for: false, no message box.
    Server.AddAuthCode(QStringLiteral("k"), QStringLiteral("refresh-k"));
    // Presses Cancel and still delivers a valid code, so the transfer must end because of the
    // cancel and not for want of an authorisation.
    SetAuthCodeRequestHandler([](const QString&, QString& Code) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<TDropboxForm*>(w)) form->CancelBtnClick();
        Code = QStringLiteral("k");
        return true;
    });
    const QString before = revision;
    // With neither a token nor a refresh token the download has to ask for a code, which is what
    // brings the handler into play.
    QString empty;
    EXPECT_FALSE(DownloadFromDropbox(local, QStringLiteral("Home.vexa"), token, empty, revision));
    EXPECT_EQ(revision, before);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(DropboxDialogsTest, theCodeWindowTakesTheCodeOfARedirect) {
    // The name of the parameter is matched in any case, but the code keeps its own letters: AbC
    // must not become abc. Without a code the result is an empty string.
    EXPECT_EQ(ExtractAuthCode(QStringLiteral("vexa-auth:/auth?Code=AbC&state=1")), QStringLiteral("AbC"));
    EXPECT_EQ(ExtractAuthCode(QStringLiteral("vexa-auth:/auth?state=1")), QString());
    QString code;
    // Queued before the window opens, since ShowAuthCodeDialog blocks until it is closed. The
    // first text has no code and must leave the window waiting; the second supplies XY9 and ends
    // it.
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TGoogleCodeDialog*>(w)) {
                d->ReceiveRedirect(QStringLiteral("nothing here"));
                d->ReceiveRedirect(QStringLiteral("vexa-auth:/auth?code=XY9"));
            }
    });
    // The opener set in SetUp only notes this address, so no page is loaded.
    EXPECT_TRUE(ShowAuthCodeDialog(QStringLiteral("https://auth.invalid/page"), code));
    EXPECT_EQ(code, QStringLiteral("XY9"));
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://auth.invalid/page")});
}

} // namespace
