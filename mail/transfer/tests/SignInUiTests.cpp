// The browser sign-in's windows offscreen: the wait dialog with its
// loopback listener (only the redirect of our sign-in ends it), the
// hand-off of a second start, a busy port, and the sign-in window's code
// check on pasted texts, redirects and closing.
#include "testing/LoopbackPeers.h"
#include "core/settings/HandOff.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/transfer/auth/AuthRedirectListener.h"
#include "mail/transfer/auth/AuthWaitDlg.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "mail/transfer/auth/WebViewForm.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using vexauitest::Once;
using vexauitest::SpinUntil;
using vexauitest::VisibleTopLevel;

// One raw exchange with the listener from a plain socket: what came back
// before the listener closed.
QByteArray Exchange(quint16 Port, const QByteArray& Bytes) {
    return vexatest::RawExchange(Port, Bytes);
}

// Builds a bare GET with the target put in as given, so the caller does the percent-encoding: to
// deliver x+y a test passes code=x%2By. The empty line at the end closes the header block, and no
// body follows.
QByteArray Get(quint16 Port, const QByteArray& Target) {
    return Exchange(Port, "GET " + Target + " HTTP/1.1\r\nHost: localhost\r\nAccept: text/html\r\n\r\n");
}

// Points the Microsoft redirect setting at a free loopback port and records the addresses the code
// would open in a browser. The tests then play the browser's part themselves by sending the
// redirect to FPort.
class SignInUi : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedRedirect = Settings::CloudApps::MicrosoftRedirectURL.Get();
        FPort = vexatest::FreeListenPort();
        Settings::CloudApps::MicrosoftRedirectURL.Set(
            QStringLiteral("http://localhost:%1/msauth").arg(FPort));
        SetLangTexts({{3917, QStringLiteral("Signed in.")}, {4279, QStringLiteral("Waiting...")}});
        // The first hook notes the address and reports it as opened; the second reports failure.
        // Both are held beyond SetUp, and the first captures this, so TearDown replaces them
        // before the fixture goes away.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               FOpened.append(Url);
                               return true;
                           },
                           [](const QString&, const QStringList&) { return false; }});
    }
    void TearDown() override {
        SetDesktopHandOff({});
        ClearLangTexts();
        Settings::CloudApps::MicrosoftRedirectURL.Set(FSavedRedirect);
    }

    quint16 FPort = 0;
    QList<QUrl> FOpened;
    QString FSavedRedirect;
};

// One client thread sends six requests in a row to one dialog. It needs a thread of its own
// because its exchanges block, while the test's thread has to keep the event loop turning for the
// dialog.
TEST_F(SignInUi, theWaitDialogEndsOnlyWithTheRedirectOfItsOwnSignIn) {
    TAuthWaitDlg dialog(QStringLiteral("S1"));
    dialog.StartServer(FPort);
    dialog.open();
    EXPECT_EQ(dialog.MainLbl->text(), QStringLiteral("Waiting..."));
    QByteArray answers[6];
    std::atomic<bool> done{false};
    std::thread client([&] {
        answers[0] = Exchange(FPort, "garbage\r\n\r\n");
        // 17408 bytes without a line end: the listener has to give up on such a peer and close
        // without an answer, as with the garbage above.
        answers[1] = Exchange(FPort, QByteArray(17 * 1024, 'a'));
        answers[2] = Get(FPort, "/favicon.ico");
        // The path is right but the state is not S1, so this gets the same 404 as the unknown path
        // before it and the dialog goes on waiting.
        answers[3] = Get(FPort, "/msauth?code=planted&state=evil");
        // %2B is an encoded plus sign, so the dialog's result has to be the decoded x+y and not
        // x%2By.
        answers[4] = Get(FPort, "/msauth?code=x%2By&state=S1");
        answers[5] = Get(FPort, "/msauth?code=second&state=S1");
        done = true;
    });
    // done is set after the sixth exchange, so the join that follows has nothing left to wait for.
    // The answers are plain arrays written by the client and are read after the join for that
    // reason.
    EXPECT_TRUE(SpinUntil([&] { return done.load(); }, 30000));
    client.join();
    EXPECT_TRUE(answers[0].isEmpty()) << answers[0].constData();
    EXPECT_TRUE(answers[1].isEmpty()) << answers[1].constData();
    EXPECT_TRUE(answers[2].startsWith("HTTP/1.1 404")) << answers[2].constData();
    EXPECT_TRUE(answers[3].startsWith("HTTP/1.1 404")) << answers[3].constData();
    EXPECT_TRUE(answers[4].startsWith("HTTP/1.1 200")) << answers[4].constData();
    EXPECT_TRUE(answers[4].endsWith("<html><body>Signed in.</body></html>")) << answers[4].constData();
    // A second request gets an empty answer and leaves the code.
    EXPECT_TRUE(answers[5].startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(answers[5].endsWith("\r\n\r\n"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FResult, QStringLiteral("x+y"));
}

// A peer that starts a request and then falls silent must lose its connection without ending the
// dialog or leaving a code in it.
TEST_F(SignInUi, anIdleConnectionIsDroppedAndTheWaitGoesOn) {
    TAuthWaitDlg dialog;
    // Lowered to 200 ms so that the drop comes well within the client's 10 second wait.
    dialog.Server->IdleTimeoutMs = 200;
    dialog.StartServer(FPort);
    dialog.open();
    std::atomic<bool> closed{false};
    std::thread client([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, FPort);
        // A failed connect leaves closed at false, and the expectation on SpinUntil then fails
        // after 15 seconds.
        if (!socket.waitForConnected(5000)) return;
        // Ends the request line but not the header block, so the request stays incomplete although
        // it already carries a code.
        socket.write("GET /msauth?code=slow HTTP/1.1\r\n");
        socket.waitForBytesWritten(1000);
        // Nothing more: the listener closes the connection by itself.
        socket.waitForReadyRead(10000);
        // The close may have been noticed during waitForReadyRead already. waitForDisconnected
        // returns false on a socket that is no longer connected, so the state is asked first.
        closed = socket.state() != QAbstractSocket::ConnectedState || socket.waitForDisconnected(5000);
    });
    EXPECT_TRUE(SpinUntil([&] { return closed.load(); }, 15000));
    client.join();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.FResult.isEmpty());
    dialog.reject();
}

// WaitForAuthCode does not return until its dialog ends, so the client is started from the handler
// given to Once, while the dialog is up. The refusal carries the awaited state S2 and an error in
// place of a code: the browser still gets a 200, the caller an empty string.
TEST_F(SignInUi, aRefusalEndsTheWaitWithoutACode) {
    QByteArray answer;
    std::thread client;
    auto handled = Once<TAuthWaitDlg>([&](TAuthWaitDlg*) {
        client = std::thread([&] { answer = Get(FPort, "/msauth?error=access_denied&state=S2"); });
    });
    EXPECT_EQ(WaitForAuthCode(true, QStringLiteral("S2")), QString());
    // answer is written by the client thread, so it is read after this join.
    client.join();
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200"));
}

// BrowserAuthCode gets nothing but the address, so the state it waits for, ST3, has to come from
// there. Of the redirect's code, state and session_state it returns the code alone, CoDe.7, with
// its capitals kept.
TEST_F(SignInUi, theBrowserSignInReturnsTheCodeAlone) {
    const QString url = QStringLiteral("https://login.example.test/authorize?client_id=c&state=ST3");
    std::thread client;
    Once<TAuthWaitDlg>([&](TAuthWaitDlg*) {
        client = std::thread([&] { Get(FPort, "/msauth?code=CoDe.7&state=ST3&session_state=z"); });
    });
    EXPECT_EQ(BrowserAuthCode(url), QStringLiteral("CoDe.7"));
    client.join();
    // One address was opened, and it is the one passed in, unchanged.
    EXPECT_EQ(FOpened, QList<QUrl>{QUrl(url)});
}

// Binds the port again after the cancel, which would fail if the ended dialog still held it. That
// same socket then serves as the foreign owner for the second half, where the wait has to throw
// and leave no dialog on screen.
TEST_F(SignInUi, cancellingFreesThePortAndABusyPortShowsNothing) {
    auto handled = Once<TAuthWaitDlg>([](TAuthWaitDlg* Dialog) { Dialog->CancelBtn->click(); });
    EXPECT_EQ(WaitForAuthCode(true), QString());
    EXPECT_TRUE(*handled);
    QTcpServer taken;
    // An assertion that stops the test, because the busy-port check below means nothing unless
    // this socket really holds the port.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, FPort)) << "the port stayed bound";
    EXPECT_THROW(WaitForAuthCode(true), EVexaError);
    EXPECT_EQ(VisibleTopLevel<TAuthWaitDlg>(), nullptr);
}

// Here the redirect does not come through the loopback port but as text sent to the socket of a
// THandOffListener, as a second start of the program would pass it on.
TEST_F(SignInUi, aHandOffEndsTheWaitWithItsTextCut) {
    vexatest::TempFolder folder;
    THandOffListener listener;
    listener.Start(folder.Path());
    // 47 characters of address and 10000 of filler make 10047; 9999 are kept, so 48 fillers are
    // lost. The code and the state stand in front and survive the cut.
    const QString text =
        QStringLiteral("http://localhost:8998/msauth?code=HC1&state=S4&") + QString(10000, u'x');
    std::thread sender;
    std::atomic<bool> sent{false};
    Once<TAuthWaitDlg>([&](TAuthWaitDlg*) {
        sender = std::thread([&] {
            SendHandOff(listener.SocketPath(), HandOffCommandLineID, QStringLiteral("TAuthWaitDlg"), text);
            sent = true;
        });
    });
    const QString result = WaitForAuthCode(false, QStringLiteral("S4"));
    // The answer to the sender leaves through this thread's loop.
    EXPECT_TRUE(SpinUntil([&] { return sent.load(); }, 10000));
    sender.join();
    // A hand-off comes back from WaitForAuthCode as the whole text, not as the bare code.
    EXPECT_EQ(result, text.left(9999));

    // A handed-over refusal is no code.
    sent = false;
    Once<TAuthWaitDlg>([&](TAuthWaitDlg*) {
        sender = std::thread([&] {
            SendHandOff(listener.SocketPath(), HandOffCommandLineID, QStringLiteral("TAuthWaitDlg"),
                        QStringLiteral("http://localhost:8998/msauth?error=access_denied&state=S9"));
            sent = true;
        });
    });
    // The address and the refusal both carry state S9, so the refusal belongs to this sign-in and
    // ends the wait; with another state it would be ignored.
    EXPECT_EQ(BrowserAuthCode(QStringLiteral("https://login.example.test/authorize?state=S9")), QString());
    EXPECT_TRUE(SpinUntil([&] { return sent.load(); }, 10000));
    sender.join();

    // A handed-over redirect of another sign-in, or of none, is ignored; a
    // text cut at a null.
    TAuthWaitDlg dialog(QStringLiteral("S4"));
    EXPECT_FALSE(dialog.TakeHandOff(QStringLiteral("http://localhost/msauth?code=planted&state=evil")));
    EXPECT_FALSE(dialog.TakeHandOff(QStringLiteral("http://localhost/msauth?code=planted")));
    EXPECT_TRUE(dialog.FResult.isEmpty());
    // The text is taken up to the null, so FResult ends with S4 and def is lost.
    EXPECT_TRUE(dialog.TakeHandOff(QStringLiteral("?code=abc&state=S4") + QChar(0) + QStringLiteral("def")));
    EXPECT_EQ(dialog.FResult, QStringLiteral("?code=abc&state=S4"));
}

// Each text goes to a new window, because a window keeps the first code it caught. Parameter names
// match in any case while the value keeps its own: CODE=AbC gives AbC. A foreign state, an empty
// code, a code after # and a plain title leave FCode empty.
TEST_F(SignInUi, theSignInWindowCatchesTheFirstCodeOfItsOwnState) {
    struct Case {
        const char* Name;
        QString Text;
        bool Caught;
        QString Code;
    };
    const Case cases[] = {
        {"code then state", QStringLiteral("http://localhost:8998/msauth?code=abc&state=S5"), true,
         QStringLiteral("abc")},
        {"capitals", QStringLiteral("http://localhost:8998/msauth?state=S5&CODE=AbC"), true,
         QStringLiteral("AbC")},
        {"after #", QStringLiteral("http://localhost:8998/msauth#code=abc"), false, QString()},
        {"another state", QStringLiteral("http://localhost:8998/msauth?code=abc&state=evil"), false,
         QString()},
        {"empty code", QStringLiteral("http://localhost:8998/msauth?code=&state=S5"), false, QString()},
        {"refusal with a code", QStringLiteral("http://x/?error=access_denied&code=zz"), true,
         QStringLiteral("zz")},
        {"a title", QStringLiteral("Success code=abc"), false, QString()},
    };
    const QString url = QStringLiteral("https://login.example.test/authorize?client_id=c&state=S5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TWebViewForm form(wvGraph, url);
        EXPECT_EQ(form.CheckForCode(c.Text), c.Caught);
        EXPECT_EQ(form.FCode, c.Code);
        // The flag has to be down again after a miss as well as after a hit.
        EXPECT_FALSE(form.FChecking);
        // The first code stays.
        if (c.Caught) {
            EXPECT_FALSE(form.CheckForCode(QStringLiteral("http://x/?code=later")));
            EXPECT_EQ(form.FCode, c.Code);
        }
    }
}

// Runs a pasted text through the edit field and Enter, and expects the window to close by itself.
// An address yields its code parameter, a refusal rejects the window, and a bare code is taken
// with its outer blanks trimmed.
TEST_F(SignInUi, pastedTextsEndTheSignInWindow) {
    const QString url = QStringLiteral("https://login.example.test/authorize?client_id=c&state=S6");
    struct Case {
        const char* Name;
        QString Paste;
        int Result;
        QString Code;
    };
    const Case cases[] = {
        {"the final address", QStringLiteral("http://localhost:8998/msauth?code=M.C5_x&state=S6"),
         QDialog::Accepted, QStringLiteral("M.C5_x")},
        {"a refusal", QStringLiteral("http://localhost:8998/msauth?error=access_denied&state=S6"),
         QDialog::Rejected, QString()},
        {"a bare code", QStringLiteral("  nv6mr8k  "), QDialog::Accepted, QStringLiteral("nv6mr8k")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TWebViewForm form(wvWebView2, url);
        form.show();
        form.CodeEdit()->setText(c.Paste);
        // setText does not raise returnPressed, so the signal is emitted by hand to stand for the
        // Enter key. The edit lives in this thread, so invokeMethod runs the lambda at once.
        QMetaObject::invokeMethod(form.CodeEdit(), [&] { emit form.CodeEdit()->returnPressed(); });
        EXPECT_TRUE(SpinUntil([&] { return !form.isVisible(); }, 5000));
        EXPECT_EQ(form.result(), c.Result);
        EXPECT_EQ(form.FCode, c.Code);
    }
    // Opened in the browser once per window, when shown.
    EXPECT_EQ(FOpened.size(), 3);
    EXPECT_EQ(FOpened.at(0), QUrl(url));
    // A text with blanks is no bare code: the window goes on.
    TWebViewForm form(wvOneDrive, url);
    form.show();
    form.HandleText(QStringLiteral("some words"), true);
    EXPECT_TRUE(form.isVisible());
    form.close();
    // Closing without a code gives the same result as a refusal.
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// The window's address names the loopback redirect as its redirect_uri, and the window then
// listens there itself, so no text has to be pasted. A redirect with a foreign state gets a 404
// and leaves the window open for the right one.
TEST_F(SignInUi, theSignInWindowHearsItsLoopbackRedirect) {
    const QString url = QStringLiteral("https://login.example.test/authorize?client_id=c&redirect_uri=") +
                        OCQueryValue(Settings::CloudApps::MicrosoftRedirectURL.Get()) +
                        QStringLiteral("&state=S7");
    TWebViewForm form(wvGraph, url);
    // Without a listener the client below would have nobody to talk to, so the test stops here.
    ASSERT_NE(form.Listener(), nullptr);
    EXPECT_EQ(form.size(), QSize(800, 800));
    form.show();
    std::atomic<bool> done{false};
    QByteArray planted, ours;
    std::thread client([&] {
        planted = Get(FPort, "/msauth?code=planted&state=evil");
        ours = Get(FPort, "/msauth?code=heard&state=S7");
        done = true;
    });
    // Both conditions are needed: the window may hide before the client has read its answer, and
    // the client may finish before the window has closed.
    EXPECT_TRUE(SpinUntil([&] { return done.load() && !form.isVisible(); }, 30000));
    client.join();
    EXPECT_TRUE(planted.startsWith("HTTP/1.1 404"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.FCode, QStringLiteral("heard"));

    // A Yahoo sign-in in the Graph variant is sized for its page.
    TWebViewForm yahoo(wvGraph, QStringLiteral("https://") +
                                    QUrl(Settings::CloudApps::YahooAuthURL.Get()).host() +
                                    QStringLiteral("/oauth2/request_auth?client_id=c"));
    // The variant is wvGraph as above, where the size was 800 by 800, so the address alone makes
    // the difference. Its host is read from YahooAuthURL and follows that setting.
    EXPECT_EQ(yahoo.size(), QSize(420, 620));
    EXPECT_EQ(yahoo.windowTitle(), QStringLiteral("Sign in to Continue"));
}

// OldQueryCode reports a closed window by throwing EOutlookComError, unlike WebViewAuthCode, which
// returns an empty string.
TEST_F(SignInUi, closingTheWindowOfTheOldCodeQueryIsAnAuthorizationFailure) {
    auto handled = Once<TWebViewForm>([](TWebViewForm* Form) { Form->close(); });
    try {
        TOutlookCom::OldQueryCode(QStringLiteral("https://login.example.test/authorize?client_id=c"));
        // Reached if OldQueryCode returns normally; otherwise the test would pass without ever
        // entering the catch.
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Authorization failed"));
    }
    EXPECT_TRUE(*handled);
    // The window has to be gone even though the call was left by an exception.
    EXPECT_EQ(VisibleTopLevel<TWebViewForm>(), nullptr);
    // A pasted code comes back.
    Once<TWebViewForm>([](TWebViewForm* Form) { Form->HandleText(QStringLiteral("?code=Q1&x=y"), true); });
    // The code is the value up to the next ampersand: ?code=Q1&x=y gives Q1.
    EXPECT_EQ(TOutlookCom::OldQueryCode(QStringLiteral("https://login.example.test/authorize?client_id=c")),
              QStringLiteral("Q1"));
}

} // namespace

#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"

#include <QFile>

namespace {

// Lets a window with a log attached catch a code, then searches the log file for that code.
TEST_F(SignInUi, theCodeCheckLogsNoCode) {
    vexatest::TempFolder folder;
    const QString savedLogs = LogsDir;
    LogsDir = folder.Path() + u'/';
    QByteArray text;
    {
        TLog log(QStringLiteral("SignInWindow"));
        TWebViewForm form(wvGraph,
                          QStringLiteral("https://login.example.test/authorize?client_id=c&state=S8"));
        // The form keeps a bare pointer to the log. log is declared first and is therefore
        // destroyed last, so the pointer holds as long as the form lives.
        form.FLog = &log;
        form.HandleText(QStringLiteral("http://localhost:8998/msauth?code=CodeMarker77&state=S8"), false);
        EXPECT_EQ(form.FCode, QStringLiteral("CodeMarker77"));
        QFile file(log.FileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        text = file.readAll();
    }
    LogsDir = savedLogs;
    // Shows that the check did write to the log; with an empty file the next line would hold
    // without proving anything.
    EXPECT_TRUE(text.contains("Check for code in: ")) << text.constData();
    EXPECT_FALSE(text.contains("CodeMarker77")) << text.constData();
}

} // namespace

namespace {

TEST_F(SignInUi, theWebViewSignInSizesYahooPagesAndReturnsItsCode) {
    // 144 is one and a half times the usual 96 per inch, so the 600 by 1050 expected below is 400
    // by 700 at the usual scale. It is set before WebViewAuthCode builds its window.
    SetPixelsPerInch(144);
    QSize size;
    QString title;
    // Size and title are copied inside the handler, because the window belongs to WebViewAuthCode
    // and is out of reach once that returns.
    Once<TWebViewForm>([&](TWebViewForm* Form) {
        size = Form->size();
        title = Form->windowTitle();
        Form->HandleText(QStringLiteral("ab12cd"), true);
    });
    const QString url = QStringLiteral("https://") + QUrl(Settings::CloudApps::YahooAuthURL.Get()).host() +
                        QStringLiteral("/oauth2/request_auth?client_id=c&redirect_uri=oob");
    EXPECT_EQ(WebViewAuthCode(url), QStringLiteral("ab12cd"));
    EXPECT_EQ(size, QSize(600, 1050));
    EXPECT_EQ(title, GetLangStr(2661));
    // Closed: no code.
    Once<TWebViewForm>([](TWebViewForm* Form) { Form->close(); });
    EXPECT_EQ(WebViewAuthCode(QStringLiteral("https://login.example.test/authorize?client_id=c")), QString());
    // The value outlives the test, so it goes back to 0 for whatever runs next.
    SetPixelsPerInch(0);
}

} // namespace
