// The Google browser sign-in offscreen: a browser stand-in follows the
// authorisation address and calls the loopback redirect with its state;
// the code goes to the loopback token endpoint and the profile takes the
// tokens only after a sufficient grant.
#include "testing/LoopbackPeers.h"
#include "core/items/SyncProfile.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/auth/AuthWaitDlg.h"
#include "sync/google/InputCode.h"
#include "testing/GoogleDriveServer.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "testing/TestSupport.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <thread>

namespace {

using vexauitest::Once;

// Plays a complete browser sign-in on the local machine and checks which tokens end up in the
// profile. The hand-off set in SetUp catches the address the sign-in opens, and a second thread
// acts as the browser by calling the redirect listener through this helper. The loopback server
// then exchanges the code for tokens. A test sets the server's grant, and FAnswer if it needs
// another reply, before it starts InputCode, because the browser thread reads them during the
// call. Settings, texts and hand-off are shared by the process, so TearDown puts them back.
QByteArray Get(quint16 Port, const QByteArray& Target) {
    return vexatest::RawGet(Port, Target);
}

class GoogleSignInUi : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown restores these by position: 0 address, 1 client ID, 2 secret, 3 port. A change
        // of order here needs the same change there.
        FSaved = {Settings::CloudApps::GoogleAuthURL.Get(), Settings::CloudApps::GoogleClientID.Get(),
                  Settings::CloudApps::GoogleClientSecret.Get(), Settings::CloudApps::GoogleRedirectPort.Get()};
        // A port found free for this test, so the redirect listener does not collide with one
        // already in use.
        FPort = vexatest::FreeListenPort();
        Settings::CloudApps::GoogleAuthURL.Set(Server.URL());
        Settings::CloudApps::GoogleClientID.Set(QStringLiteral("drive-client"));
        Settings::CloudApps::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
        Settings::CloudApps::GoogleRedirectPort.Set(QString::number(FPort));
        SetLangTexts({{4320, QStringLiteral("Not enough access.")}, {80, QStringLiteral("Error")}});
        // The browser: signs in at once and calls the redirect, first with
        // a foreign state (ignored), then with the address's own.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               FOpened.append(Url);
                               const QUrlQuery query(Url);
                               const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
                               const QByteArray state = query.queryItemValue("state").toUtf8();
                               const quint16 port = quint16(redirect.port());
                               // Get waits for a reply from the listener of the sign-in that is
                               // calling this handler, so it runs on a thread of its own. Port and
                               // state are copied because these locals end with the handler.
                               // Assigning over a joinable thread would end the process, so this
                               // handler can serve one opening per test.
                               FBrowser = std::thread([this, port, state] {
                                   FForeign = Get(port, "/?state=other&code=STOLEN");
                                   // With state abc and the default answer the target is
                                   // /?state=abc&code=4/AbC&scope=x.
                                   Get(port, "/?state=" + state + "&" + FAnswer);
                               });
                               return true;
                           },
                           [](const QString&, const QStringList&) { return false; }});
        Profile.SetItemTypes(ItemTypeBit(itTask) | ItemTypeBit(itToDo));
        // An earlier token, so that a test can tell a kept refresh token from a replaced one.
        Profile.Params().SetValue(QStringLiteral("RefreshToken"), QStringLiteral("kept-old"));
    }
    void TearDown() override {
        // Joined before anything is restored, since the thread uses this object's members. The
        // check covers tests that joined it themselves and the one that never starts it.
        if (FBrowser.joinable()) FBrowser.join();
        SetDesktopHandOff({});
        ClearLangTexts();
        Settings::CloudApps::GoogleAuthURL.Set(FSaved[0]);
        Settings::CloudApps::GoogleClientID.Set(FSaved[1]);
        Settings::CloudApps::GoogleClientSecret.Set(FSaved[2]);
        Settings::CloudApps::GoogleRedirectPort.Set(FSaved[3]);
    }

    std::vector<vexatest::HttpRequest> RequestsTo(const QByteArray& Prefix) const {
        std::vector<vexatest::HttpRequest> result;
        for (const vexatest::HttpRequest& r : Server.Requests())
            if (r.Path().startsWith(Prefix)) result.push_back(r);
        return result;
    }

    vexatest::GoogleDriveServer Server;
    TThreadParam Profile{nullptr};
    quint16 FPort = 0;
    // Must stay above FAnswer, whose initial value is built from it; members are initialised in
    // the order of declaration.
    QByteArray FCode = "4/AbC";
    QByteArray FAnswer = "code=" + FCode + "&scope=x"; // the redirect's query after its state
    QByteArray FForeign;
    QList<QUrl> FOpened;
    std::thread FBrowser;
    QStringList FSaved;
};

// Covers both item kinds chosen in SetUp. Without the tasks scope the grant is refused, as a later
// test shows.
const QString CalendarAndTasks = QStringLiteral(
    "https://www.googleapis.com/auth/calendar https://www.googleapis.com/auth/tasks "
    "https://www.googleapis.com/auth/userinfo.email");

TEST_F(GoogleSignInUi, aSufficientGrantGivesTheProfileItsTokens) {
    Server.SetAuthorizationCode(QString::fromUtf8(FCode), CalendarAndTasks);
    TInputCode(&Profile).InputCode();
    // The browser thread writes FForeign, so it must have finished before the last check reads it.
    FBrowser.join();
    ASSERT_EQ(FOpened.size(), 1);
    // The slash is encoded and the plus stands for a space, so this matches the calendar scope as
    // a whole name with another scope after it.
    EXPECT_TRUE(FOpened[0].toString().contains(QLatin1String("auth%2Fcalendar+")));
    EXPECT_TRUE(Profile.Params().Values("AccessToken").startsWith(QStringLiteral("ya29.code-")));
    EXPECT_EQ(Profile.Params().Values("RefreshToken"), QStringLiteral("1//refresh-0"));
    EXPECT_TRUE(FForeign.startsWith("HTTP/1.1 404")) << FForeign.constData(); // a foreign state is turned away
}

TEST_F(GoogleSignInUi, aGrantWithoutTheKindsScopesChangesNothing) {
    Server.SetAuthorizationCode(QString::fromUtf8(FCode),
                                QStringLiteral("https://www.googleapis.com/auth/calendar "
                                               "https://www.googleapis.com/auth/userinfo.email"));
    // Ready before the sign-in, because the error message comes up during the call and needs its
    // answer then.
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    TInputCode(&Profile).InputCode();
    // An ASSERT, because the next lines index the first call and there may be none.
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Not enough access."));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(answers.Calls()[0].Flags, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(Profile.Params().Values("AccessToken").isEmpty());
    EXPECT_EQ(Profile.Params().Values("RefreshToken"), QStringLiteral("kept-old"));
}

TEST_F(GoogleSignInUi, aGrantNamingNoScopeIsAcceptedAndKeepsTheRefreshTokenItHad) {
    // With no scope named there is nothing to hold against the chosen kinds, so the access token
    // is taken, while the earlier refresh token stays.
    Server.SetAuthorizationCode(QString::fromUtf8(FCode), QString(), false);
    TInputCode(&Profile).InputCode();
    EXPECT_FALSE(Profile.Params().Values("AccessToken").isEmpty());
    EXPECT_EQ(Profile.Params().Values("RefreshToken"), QStringLiteral("kept-old"));
}

TEST_F(GoogleSignInUi, aRefusalInTheBrowserExchangesNothingAndKeepsTheOldTokens) {
    // The server would still honour the code, so the missing access token below is due to the
    // refusal alone.
    Server.SetAuthorizationCode(QString::fromUtf8(FCode), CalendarAndTasks);
    FAnswer = "error=access_denied";
    TInputCode(&Profile).InputCode();
    FBrowser.join();
    EXPECT_EQ(FOpened.size(), 1);
    EXPECT_TRUE(Profile.Params().Values("AccessToken").isEmpty());
    EXPECT_EQ(Profile.Params().Values("RefreshToken"), QStringLiteral("kept-old"));
    EXPECT_TRUE(RequestsTo("/o/oauth2/token").empty());
}

TEST_F(GoogleSignInUi, cancellingTheWaitGivesNoCodeAndFreesThePort) {
    // Replaces the browser of SetUp with one that reports success but never calls the redirect, so
    // the wait ends only through the dialog's Cancel button.
    SetDesktopHandOff({[](const QUrl&) { return true; }, [](const QString&, const QStringList&) { return false; }});
    auto handled = Once<TAuthWaitDlg>([](TAuthWaitDlg* dialog) { dialog->CancelBtn->click(); });
    EXPECT_EQ(GoogleBrowserAuthCode(GoogleAuthURL(true, false, false, false, false)), QString());
    EXPECT_TRUE(*handled);
    // Binding the same port again succeeds only if the sign-in has closed its own listener.
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, FPort)) << "the listener stayed bound";
    EXPECT_EQ(Server.TokenGrants(), 0);
}

} // namespace
