// HTML messages in the browser engine: the preview and the reader show a
// table of messages (a CSS table layout, a media query, remote content, an
// inline picture, a script, a link opening a new window, a form) in the
// engine's view; each page answers the program's script from its own DOM.
// No script of a message runs, nothing leaves the machine while remote
// content is blocked (the request rule's log and a loopback server that
// counts what reaches it), links reach the desktop only through the mail
// link rule, dark pages and PDF output come from the engine's document.
#include "mail/messages/tests/ReaderFixture.h"

#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/MessagePrintDocument.h"
#include "testing/LoopbackPeers.h"
#include "testing/OutsideJudge.h"
#include "testing/TestSupport.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WebView.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
#include <QTreeView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;
using vexatest::ProcessUntil;
using vexatest::S;

// Before the application exists: a run outside CTest gets the test's
// engine switches too (Chromium refuses its sandbox as root; offscreen
// there is no GPU). The program shares no GL contexts with the engine (that
// would make one at every start), so neither does the test.
const bool EngineEnvironment = [] {
    // Flags already in the environment win; these are filled in only while the variable is unset
    // or empty. The lambda runs as the initialiser of a namespace constant, which puts it ahead of
    // main and so ahead of the application object.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    return true;
}();

// Upper limit of one wait on the engine, a full minute. The waits end on their condition, so a
// generous limit costs time only when something fails.
constexpr int EngineWaitMs = 60000;

// The size is what tells pictures apart later: the message's own part is 6 by 4 and the server's
// picture is 7 by 5, so a naturalWidth of 6 or 7 in the page proves which one was decoded.
QByteArray PNG(int Width, int Height) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The script's answer as the page gives it (null when it never came).
QVariant Eval(TWebView& View, const QString& Script) {
    // The callback holds its own share of the state, so an answer that arrives after the wait gave
    // up still writes to live memory and not to a stack frame that is gone.
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    View.RunScript(Script, [state](const QVariant& Result) {
        state->first = true;
        state->second = Result;
    });
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After a
    // timeout the caller gets a null variant, which reads as an empty string, 0 or false.
    EXPECT_TRUE(ProcessUntil([&] { return state->first; }, EngineWaitMs)) << Script.toStdString();
    return state->second;
}

// The marker is pasted into a single-quoted script string, so it must hold no apostrophe or
// backslash. A document without a body yet answers false instead of raising a script error, which
// lets callers poll this while a page loads.
bool PageHas(TWebView& View, const QString& Marker) {
    return Eval(View, QStringLiteral("document.body ? document.body.innerText.indexOf('%1') >= 0 : false").arg(Marker))
        .toBool();
}

// The widget the engine takes input on.
QWidget* InputOf(TWebView& View) {
    // Follows the chain of focus proxies down to its end, since mouse and key events sent to the
    // outer widget would miss the page. The test against w itself stops a widget that is its own
    // proxy from looping forever.
    QWidget* w = &View;
    while (w->focusProxy() && w->focusProxy() != w) w = w->focusProxy();
    return w;
}

// A real click of the element with that id, where the page lays it out.
void Click(TWebView& View, const QString& Id) {
    // The rectangle is in CSS pixels of the visible viewport, while the mouse event needs widget
    // pixels, hence the zoom factor below: a centre at 40 becomes 50 at zoom 1.25. Nothing scrolls
    // here, so the element must already be in view.
    const QVariantList at =
        Eval(View, QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                  "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                       .arg(Id))
            .toList();
    // An unknown id makes the script fail, and the answer is then no list of two. The ASSERT
    // leaves this helper only; the calling test goes on and fails at its next check.
    ASSERT_EQ(at.size(), 2) << Id.toStdString();
    const double zoom = View.ZoomFactor();
    const QPoint pos(int(at[0].toDouble() * zoom), int(at[1].toDouble() * zoom));
    QWidget* input = InputOf(View);
    QTest::mouseMove(input, pos);
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, pos);
}

// One row of the table that both the preview and the reader test walk through. The body must
// contain "Marker " followed by plain text up to the next tag, because the tests cut the marker
// out of it. The name is more than a label: CheckPage picks its extra steps for links, forms and
// remote content by it, so renaming a row silently drops those steps.
struct TMessageCase {
    const char* Name;
    const char* Body;     // the HTML body; %1 the loopback server's address
    const char* Script;   // the question to the page
    const char* Expected; // its answer as text
};

// The page's own answers: the engine lays the message out as a browser does.
const TMessageCase MessageCases[] = {
    {"css table layout",
     "<div style=\"display:table;width:400px\"><div style=\"display:table-row\">"
     "<div id=\"c1\" style=\"display:table-cell;width:100px\">Left</div>"
     "<div id=\"c2\" style=\"display:table-cell\">Right</div></div></div><p>Marker table</p>",
     "Math.round(document.getElementById('c2').getBoundingClientRect().left -"
     " document.getElementById('c1').getBoundingClientRect().left)",
     "100"},
    {"style with a media query",
     "<style>@media (min-width: 10px) { #mq { color: rgb(1, 2, 3); } }"
     " @media (max-width: 9px) { #mq { color: rgb(9, 9, 9); } }</style><p id=\"mq\">Marker media</p>",
     "getComputedStyle(document.getElementById('mq')).color", "rgb(1, 2, 3)"},
    {"remote picture, style sheet, font and frame",
     "<link rel=\"stylesheet\" href=\"%1/style.css\"><style>@font-face { font-family: Far; src: url(%1/far.woff); }"
     " #bg { background-image: url(%1/bg.png); font-family: Far; }</style>"
     "<img id=\"rp\" src=\"%1/pic.png\"><iframe src=\"%1/frame.html\"></iframe><p id=\"bg\">Marker remote</p>",
     "document.getElementById('rp').getAttribute('src').indexOf('about:disabled_') === 0 ? 'blocked' : 'shown'",
     "blocked"},
    {"inline picture",
     "<p>Marker inline</p><img id=\"cp\" src=\"cid:pic1@example.org\">",
     "document.getElementById('cp').naturalWidth", "6"},
    {"script",
     "<p>Marker script</p><script>document.body.setAttribute('data-ran', 'inline');</script>"
     "<img src=\"cid:pic1@example.org\" onload=\"document.body.setAttribute('data-ran', 'handler')\">",
     "String(document.body.getAttribute('data-ran'))", "null"},
    {"link to a new window",
     "<p>Marker link</p><a id=\"ln\" target=\"_blank\" href=\"https://example.org/offer\">Open the offer</a>",
     "document.getElementById('ln').getAttribute('href')", "https://example.org/offer"},
    {"form",
     "<p>Marker form</p><form action=\"%1/submit\" method=\"post\"><input name=\"q\" value=\"x\">"
     "<button id=\"go\" type=\"submit\">Send it</button></form>",
     "document.forms.length", "1"},
};

// The server's root address ends in a slash that is cut off here, because the bodies write
// "%1/pic.png" with a slash of their own. It is a plain replacement of each "%1", so a body
// without one passes through unchanged.
QString Expand(const char* Text, const HttpServer& Server) {
    QString s = QString::fromUtf8(Text);
    return s.replace(QStringLiteral("%1"), Server.URL(QStringLiteral("/")).chopped(1));
}

// Adds three things to the reader fixture: the loaded engine module, a desktop hand-off that
// records instead of opening, and a loopback server that lives for one test. The checks compare
// what the page says with what these two recorders saw.
class WebViewTest : public vexatest::ReaderFixture {
protected:
    void SetUp() override {
        ReaderFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before anything builds on the base.
        if (HasFatalFailure()) return;
        // The path of the module has to be set before availability is asked. An engine that cannot
        // be loaded fails the test with its reason; it is not skipped.
        SetWebViewModule(QStringLiteral(VEXA_WEBVIEW_MODULE_FILE));
        ASSERT_TRUE(WebViewAvailable()) << WebViewFailure().toStdString();
        Settings::Mail::ImagesCollected = false;
        Opened.clear();
        // Both entries write to the same list and report success, so a link handed over as a
        // program start would show up as a wrong entry in Opened and could not slip past the
        // checks.
        TDesktopHandOff handOff;
        handOff.OpenUrl = [this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        };
        handOff.StartProgram = [this](const QString& Program, const QStringList&) {
            Opened << Program;
            return true;
        };
        SetDesktopHandOff(handOff);
        // Any path gets an answer, and so any request counts, whatever it asked for. Only the
        // picture needs a real body, because the tests read its width from the page.
        Server = std::make_unique<HttpServer>([](const HttpRequest& Request) {
            HttpResponse response;
            // Tests fetch "/pic.png?a" and "/pic.png?2" and expect the picture, so this relies on
            // Path() leaving out the query. The request's Target keeps it, which is how a test
            // tells two pictures apart.
            if (Request.Path() == "/pic.png") {
                response.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("image/png"));
                response.Body = PNG(7, 5);
            } else {
                response.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/plain"));
                response.Body = "x";
            }
            return response;
        });
    }
    void TearDown() override {
        // The hand-off goes first because its lambdas point into this fixture. The form is closed
        // while the server still exists, and the base is taken down last.
        SetDesktopHandOff({});
        CloseForm();
        Server.reset();
        ReaderFixture::TearDown();
    }

    // A message with an HTML body and the picture part "pic1@example.org".
    qint64 StoreHTML(const QString& Subject, const QString& HTML) {
        // Message-IDs unique in the run: pictures allowed for one message
        // stay allowed for the process.
        static int Serial = 0;
        // The counter behind this is static because gtest builds a new fixture object for each
        // test, and a member would start again at 1. The Message-ID and the boundary share the
        // number.
        Counter = ++Serial;
        const QString boundary = QStringLiteral("b-%1").arg(Counter);
        // The three values go in with one arg call, so a percent sign in the subject is not taken
        // for a placeholder of the next value.
        QString raw = QStringLiteral("From: Sender <sender@example.org>\r\nTo: me@example.org\r\nSubject: %1\r\n"
                                     "Message-ID: <webview-%2@example.org>\r\nMIME-Version: 1.0\r\n"
                                     "Content-Type: multipart/related; boundary=\"%3\"\r\n\r\n")
                          .arg(Subject, QString::number(Counter), boundary);
        // The HTML is appended after arg has run, not passed through a placeholder: a body with
        // "width:100%" or a "%1" of its own stays as written.
        raw += QStringLiteral("--%1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><head></head><body>")
                   .arg(boundary) +
               HTML + QStringLiteral("</body></html>\r\n");
        raw += QStringLiteral("--%1\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
                              "Content-ID: <pic1@example.org>\r\nContent-Disposition: inline; filename=\"pic.png\"\r\n\r\n")
                   .arg(boundary) +
               QString::fromLatin1(PNG(6, 4).toBase64()) + QStringLiteral("\r\n--%1--\r\n").arg(boundary);
        return Store(raw.toUtf8());
    }

    // Waits for the folder's delayed loading to settle before the list is rebuilt. Messages stored
    // after this call are not in the list yet: a test must rebuild it again before ShowInPreview
    // can find them.
    TMailForm& OpenPreview() {
        TMailForm& f = OpenForm();
        f.LoadFolderTree(true, Inbox);
        ProcessUntil([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
        f.RebuildMessageList(true, QString(), true);
        return f;
    }

    // Shows the message in the preview and waits until the engine's
    // document holds the marker.
    TWebView* ShowInPreview(TMailForm& F, qint64 ID, const QString& Marker) {
        const QModelIndex node = FindNodeByID(F.MessagesVT, ID);
        EXPECT_TRUE(node.isValid()) << ID;
        if (!node.isValid()) return nullptr;
        // The preview keeps one view for message after message, so a page being there proves
        // nothing. The count is read before the selection changes: if it was 3, the wait needs 4.
        // Read afterwards, it could already include the new load and the wait would never end.
        const int loads = F.FWebViewLoads;
        F.MessagesVT->setCurrentIndex(node);
        F.ShowFocusedMessage(true);
        // This message's document loaded (pictures included) in the engine.
        EXPECT_TRUE(ProcessUntil([&] { return F.FWebView && F.WebViewShown() && F.FWebViewLoads > loads; },
                                 EngineWaitMs));
        // The EXPECT above does not stop the function, so a view that never came is returned as
        // null, and the callers turn that into a fatal failure.
        if (!F.FWebView) return nullptr;
        // A finished load alone does not say which message is on the page; the marker in the
        // page's visible text does.
        EXPECT_TRUE(ProcessUntil([&] { return PageHas(*F.FWebView, Marker); }, EngineWaitMs)) << S(Marker);
        return F.FWebView;
    }

    // Unlike the preview, the reader gets a window of its own for the message, so its load count
    // starts at zero and any load is the right one. Null is returned when the window or its engine
    // view did not appear.
    TWebView* ShowInReader(qint64 ID, const QString& Marker) {
        EXPECT_TRUE(ShowMessageWindow(Account->GetidAccount(), ID, -1));
        TMessageForm* F = Reader(ID);
        if (!F) return nullptr;
        EXPECT_TRUE(ProcessUntil([&] { return F->HTML2 && F->WebViewShown() && F->FWebViewLoads > 0; }, EngineWaitMs));
        if (!F->HTML2) return nullptr;
        EXPECT_TRUE(ProcessUntil([&] { return PageHas(*F->HTML2, Marker); }, EngineWaitMs)) << S(Marker);
        return F->HTML2;
    }

    // The table's checks on one shown page.
    void CheckPage(TWebView& View, const TMessageCase& Case, const char* Where) {
        SCOPED_TRACE(std::string(Where) + ": " + Case.Name);
        // Answers are compared as text, so a number from the page such as 100 or 6 matches "100"
        // or "6" in the table.
        EXPECT_EQ(S(Eval(View, QString::fromUtf8(Case.Script)).toString()), Case.Expected);
        // String() turns a missing attribute into the word "null". An answer that never came reads
        // as an empty string, so it cannot pass for a script that did not run.
        EXPECT_EQ(S(Eval(View, QStringLiteral("String(document.body.getAttribute('data-ran'))")).toString()), "null")
            << "a script of the message ran";
        // An empty log passes as well: most rows ask for nothing remote, and what matters is that
        // no line says "allowed".
        for (const QString& line : View.RequestLog())
            EXPECT_TRUE(line.startsWith(QLatin1String("blocked "))) << S(line);
        const QString name = QString::fromUtf8(Case.Name);
        if (name == u"link to a new window") {
            // The link has target "_blank", so the click asks the engine for a new window. It has
            // to end as exactly one entry in Opened, with the message still in the view. The list
            // is then cleared because the following rows of the same test check it too.
            Click(View, QStringLiteral("ln"));
            EXPECT_TRUE(ProcessUntil([&] { return !Opened.isEmpty(); }, EngineWaitMs));
            EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.org/offer")});
            EXPECT_TRUE(PageHas(View, QStringLiteral("Marker link"))) << "the view stays on the message";
            Opened.clear();
        }
        if (name == u"form") {
            Click(View, QStringLiteral("go"));
            // There is no event to wait for when nothing should happen, so a submission gets half
            // a second to show itself: as a page that lost its marker, as a link handed over, or
            // as a request counted at the end.
            vexatest::ProcessFor(500);
            EXPECT_TRUE(PageHas(View, QStringLiteral("Marker form")));
            EXPECT_TRUE(Opened.isEmpty());
        }
        // Two ways of blocking meet in this row. The picture's address was rewritten to
        // "about:disabled_", which the row's own script checks, while the style sheet's address
        // reached the engine and was refused there, which leaves a line in the log.
        if (name.startsWith(u"remote")) {
            QStringList blocked = View.RequestLog();
            EXPECT_TRUE(blocked.contains(QStringLiteral("blocked ") + Server->URL(QStringLiteral("/style.css"))))
                << S(blocked.join(u'\n'));
        }
        // The server lives as long as the test, so the count covers the earlier rows too. After
        // one leaked request the remaining rows fail here as well; the first failure names the row
        // at fault.
        EXPECT_EQ(Server->RequestCount(), 0) << "a request left the machine";
    }

    QStringList Opened;
    std::unique_ptr<HttpServer> Server;
};

// All messages are stored first and the list is rebuilt once. The same preview then shows them one
// after another, which also tests that nothing of one message carries over to the next.
TEST_F(WebViewTest, previewShowsEveryMessageOfTheTableInTheEngine) {
    TMailForm& f = OpenPreview();
    std::vector<qint64> ids;
    for (const TMessageCase& c : MessageCases) ids.push_back(StoreHTML(QString::fromUtf8(c.Name), Expand(c.Body, *Server)));
    f.RebuildMessageList(true, QString(), true);
    for (size_t i = 0; i < ids.size(); ++i) {
        // Cuts the marker out of the body: for "<p>Marker table</p>" the first section gives
        // "table</p>" and the second, up to the next tag, "table". The prefix is put back in the
        // call below.
        const QString marker = QString::fromUtf8(MessageCases[i].Body).section(QStringLiteral("Marker "), 1).section(u'<', 0, 0);
        TWebView* view = ShowInPreview(f, ids[i], QStringLiteral("Marker ") + marker);
        ASSERT_NE(view, nullptr) << MessageCases[i].Name;
        EXPECT_TRUE(f.HTML->isHidden()) << "the built-in view gave way";
        CheckPage(*view, MessageCases[i], "preview");
    }
}

// Here each row gets a fresh window, so messages can be stored inside the loop; the reader is
// opened by id and needs no message list.
TEST_F(WebViewTest, readerShowsEveryMessageOfTheTableInTheEngine) {
    for (const TMessageCase& c : MessageCases) {
        const qint64 id = StoreHTML(QString::fromUtf8(c.Name), Expand(c.Body, *Server));
        const QString marker = QString::fromUtf8(c.Body).section(QStringLiteral("Marker "), 1).section(u'<', 0, 0);
        TWebView* view = ShowInReader(id, QStringLiteral("Marker ") + marker);
        ASSERT_NE(view, nullptr) << c.Name;
        EXPECT_TRUE(Reader(id)->HTML->isHidden()) << "the built-in view gave way";
        CheckPage(*view, c, "reader");
        Reader(id)->close();
        // The window goes away after close() has returned, so events are processed until the
        // lookup by id no longer finds it. The next row then starts without an old reader around.
        ProcessUntil([&] { return Reader(id) == nullptr; });
    }
}

TEST_F(WebViewTest, allowedRemoteContentLoadsAndShowingPicturesByHandAsksOnlyThen) {
    const QString body = Expand("<p>Marker allowed</p><img id=\"rp\" src=\"%1/pic.png\">", *Server);
    // Blocked first: the picture waits for the user.
    const qint64 id = StoreHTML(QStringLiteral("Pictures"), body);
    TMailForm& f = OpenPreview();
    TWebView* view = ShowInPreview(f, id, QStringLiteral("Marker allowed"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(f.ShowImagesPan->isVisible());
    EXPECT_EQ(Server->RequestCount(), 0);
    // The same view pointer is used after this, because the pictures appear in the page already
    // shown. A width of 7 in the page shows that the server's picture was decoded, not merely
    // requested.
    f.ShowAllImagesMIClick();
    EXPECT_TRUE(ProcessUntil([&] { return Server->RequestCount() >= 1; }, EngineWaitMs));
    EXPECT_TRUE(ProcessUntil([&] { return Eval(*view, QStringLiteral("document.getElementById('rp').naturalWidth")).toInt() == 7; },
                             EngineWaitMs));
    EXPECT_TRUE(view->RequestLog().contains(QStringLiteral("allowed ") + Server->URL(QStringLiteral("/pic.png"))))
        << S(view->RequestLog().join(u'\n'));

    // With remote pictures allowed for everybody the page loads them itself.
    Settings::Mail::DontDownloadImages = false;
    // The query gives this picture another address than the first one, so the width of 7 cannot
    // come from a copy the engine kept.
    const qint64 other = StoreHTML(QStringLiteral("Allowed"), Expand("<p>Marker second</p><img id=\"rp\" src=\"%1/pic.png?2\">", *Server));
    f.RebuildMessageList(true, QString(), true);
    view = ShowInPreview(f, other, QStringLiteral("Marker second"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(ProcessUntil([&] { return Eval(*view, QStringLiteral("document.getElementById('rp').naturalWidth")).toInt() == 7; },
                             EngineWaitMs));
    EXPECT_FALSE(f.ShowImagesPan->isVisible());
}

TEST_F(WebViewTest, aBlockedPictureAskedForFromTheMenuLoadsAloneAndTheBarStays) {
    const qint64 id = StoreHTML(QStringLiteral("Two pictures"),
                                Expand("<p>Marker two</p><img id=\"a\" src=\"%1/pic.png?a\" width=\"50\" height=\"40\">"
                                       "<img id=\"b\" src=\"%1/pic.png?b\" width=\"50\" height=\"40\">",
                                       *Server));
    TMailForm& f = OpenPreview();
    TWebView* view = ShowInPreview(f, id, QStringLiteral("Marker two"));
    ASSERT_NE(view, nullptr);
    bool menu = false;
    f.EditPopupHook = [&](QMenu*) { menu = true; };
    // Takes a point five pixels inside the first picture. The fixed width and height in the body
    // give a blocked picture a box of 50 by 40 to be hit; without them it might have no such area.
    const QVariantList at = Eval(*view, QStringLiteral("(function(){var r=document.getElementById('a')"
                                                       ".getBoundingClientRect();return [r.left + 5, r.top + 5];})()"))
                                .toList();
    ASSERT_EQ(at.size(), 2);
    // The engine names a blocked picture "about:blank"; the page tells the rest.
    TWebViewContext context;
    context.Pos = QPoint(at[0].toInt(), at[1].toInt());
    context.ImageURL = QStringLiteral("about:blank");
    // The context is built by hand in place of a right click. The form has to ask the page what
    // lies at that point, so the menu comes later, and the hook set above reports it.
    f.PreviewWebViewContextMenu(context);
    ASSERT_TRUE(ProcessUntil([&] { return menu; }, EngineWaitMs));
    // The page keeps the real address behind the "about:disabled_" prefix; that is how one picture
    // can be loaded later without the message being read again.
    EXPECT_EQ(S(f.FImgURL), "about:disabled_" + S(Server->URL(QStringLiteral("/pic.png?a"))));
    EXPECT_TRUE(f.ShowImageMI->isVisible());
    f.ShowImageMIClick();
    EXPECT_TRUE(ProcessUntil([&] { return Server->RequestCount() >= 1; }, EngineWaitMs));
    EXPECT_TRUE(ProcessUntil([&] { return Eval(*view, QStringLiteral("document.getElementById('a').naturalWidth")).toInt() == 7; },
                             EngineWaitMs));
    // Gives a wrongly loaded second picture time to reach the server before the count is compared
    // with exactly 1.
    vexatest::ProcessFor(300);
    // Fatal, because the next line reads the first request from the list.
    ASSERT_EQ(Server->RequestCount(), 1);
    EXPECT_EQ(Server->Requests()[0].Target, QByteArray("/pic.png?a"));
    EXPECT_EQ(S(Eval(*view, QStringLiteral("document.getElementById('b').getAttribute('src')")).toString()),
              "about:disabled_" + S(Server->URL(QStringLiteral("/pic.png?b"))));
    EXPECT_TRUE(f.ShowImagesPan->isVisible()) << "the other picture still waits";
    f.EditPopupHook = nullptr;
}

TEST_F(WebViewTest, thePageFunctionsAnswerForTheSelectionAndTheBlockedPictures) {
    const qint64 id = StoreHTML(QStringLiteral("Functions"),
                                Expand("<p>Marker functions</p><p id=\"q\">Quote <b>this</b> part</p>"
                                       "<img id=\"rp\" src=\"%1/pic.png\">",
                                       *Server));
    TMailForm& f = OpenPreview();
    TWebView* view = ShowInPreview(f, id, QStringLiteral("Marker functions"));
    ASSERT_NE(view, nullptr);
    QString quote;
    // False means that no quote can be given at once: the engine answers scripts asynchronously,
    // so the selection is not known when this call returns.
    EXPECT_FALSE(f.PreviewSelectionQuote(quote)) << "the page answers the quote later";
    EXPECT_EQ(S(Eval(*view, QStringLiteral("getHTMLOfSelection()")).toString()), "");
    // Selects what is inside the paragraph and not the paragraph itself, so the quote expected
    // below has no p tag around it. The answer is of no interest, but Eval waits for it, and the
    // selection therefore stands before the next question.
    Eval(*view, QStringLiteral("window.getSelection().selectAllChildren(document.getElementById('q'))"));
    EXPECT_EQ(S(Eval(*view, QStringLiteral("getHTMLOfSelection()")).toString()), "Quote <b>this</b> part");
    EXPECT_EQ(S(Eval(*view, QStringLiteral("hasHiddenImages()")).toString()), "true");
    // Pictures outside links and tables fit the width.
    EXPECT_EQ(S(Eval(*view, QStringLiteral("document.getElementById('rp').className")).toString()), "toggle-image fit");
    EXPECT_EQ(Server->RequestCount(), 0);
}

// With only the selection quoted, an answer from the reader's engine view
// waits for the page's selection and hands it to the composer; nothing
// selected quotes the whole message (no custom quote).
TEST_F(WebViewTest, readerAnswersQuoteThePagesSelectionWhenOnlyTheSelectionIsQuoted) {
    Settings::Mail::QuoteSelected = true;
    Settings::MsgView::ShowQuickReply = false;
    QStringList Params;
    // Stands in for the composer: it keeps the parameter string and reports the message as
    // handled, so no editor window opens.
    SetOpenMessageEditorHook([&](qint64, qint64, qint64, qint64, TReplyType, const QString& P) {
        Params << P;
        return true;
    });
    struct Case {
        bool Select;
        const char* Expected; // the parameter string's quote, empty for none
    };
    // An empty expectation marks the case without a selection; further down, the first character
    // of the string decides which way the check goes.
    const Case Cases[] = {{true, "CustomQuote=Quote <b>this</b> part"}, {false, ""}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Select ? "selection" : "no selection");
        const qint64 id = StoreHTML(QStringLiteral("Quoted"), QStringLiteral("<p>Marker quoted</p><p id=\"q\">Quote <b>this</b> part</p>"));
        TWebView* view = ShowInReader(id, QStringLiteral("Marker quoted"));
        ASSERT_NE(view, nullptr);
        if (C.Select) Eval(*view, QStringLiteral("window.getSelection().selectAllChildren(document.getElementById('q'))"));
        // Answering closes the reader, and the window may be deleted while events are processed.
        // The guarded pointer turns null then, where a plain one would dangle.
        QPointer<TMessageForm> reader(Reader(id));
        Params.clear();
        reader->ReplyAll->trigger();
        // Must be checked right after the trigger, before any events run: a parameter string at
        // this point would mean that the composer was opened without the page's selection.
        EXPECT_TRUE(Params.isEmpty()) << "the composer waits for the page's answer";
        EXPECT_TRUE(ProcessUntil([&] { return !Params.isEmpty(); }, EngineWaitMs));
        ASSERT_EQ(Params.size(), 1);
        if (*C.Expected) EXPECT_TRUE(Params[0].contains(QLatin1String(C.Expected))) << S(Params[0]);
        else EXPECT_FALSE(Params[0].contains(QLatin1String("CustomQuote"))) << S(Params[0]);
        // Either outcome counts as closed: the window is already deleted, or it is hidden and
        // waits for its deletion.
        EXPECT_TRUE(ProcessUntil([&] { return reader.isNull() || !reader->isVisible(); }, EngineWaitMs));
    }
    SetOpenMessageEditorHook({});
    Settings::MsgView::ShowQuickReply.Reset();
    Settings::Mail::QuoteSelected.Reset();
}

TEST_F(WebViewTest, previewMarksTheSearchTermsInThePageAndUnmarksWhenTheyGo) {
    const qint64 id = StoreHTML(QStringLiteral("Marks"),
                                QStringLiteral("<p>Marker marks</p><p>The quick brown fox</p>"
                                               "<p>jumps over the <b>lazy</b> dog; Fox!</p>"));
    TMailForm& f = OpenPreview();
    TWebView* view = ShowInPreview(f, id, QStringLiteral("Marker marks"));
    ASSERT_NE(view, nullptr);
    // Joins the text of the marks in document order, so one string shows how many there are, where
    // they are and how a match was split.
    const QString marked = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('mark.vexa-mark'), function (m) {"
        " return m.textContent; }).join('|')");
    Settings::Mail::FindField = -1;
    f.FTextToFind = QStringList{QStringLiteral("FOX"), QStringLiteral("LAZY DOG")};
    f.HighlightFindText();
    // Matching ignores case but the page's own spelling stays. "LAZY DOG" runs across the end of
    // the b element, so that one match needs two marks, "lazy" inside it and " dog" after it. With
    // "fox" before and "Fox" after them, two terms give four marks.
    EXPECT_EQ(S(Eval(*view, marked).toString()), "fox|lazy| dog|Fox");
    EXPECT_EQ(f.FMarkedID, id);
    // A second marking first takes the old marks away.
    f.FTextToFind = QStringList{QStringLiteral("QUICK")};
    f.HighlightFindText();
    EXPECT_EQ(S(Eval(*view, marked).toString()), "quick");
    // Having no terms removes the marks and sets the marked id back to 0. The text check further
    // down makes sure that the pieces split for marking read as one sentence again.
    f.FTextToFind.clear();
    f.HighlightFindText();
    EXPECT_EQ(S(Eval(*view, marked).toString()), "");
    EXPECT_EQ(f.FMarkedID, 0);
    EXPECT_TRUE(PageHas(*view, QStringLiteral("lazy dog; Fox!")));
    Settings::Mail::FindField.Reset();
}

TEST_F(WebViewTest, readerKeysInThePageFindZoomAndClose) {
    const qint64 id = StoreHTML(QStringLiteral("Keys"), QStringLiteral("<p>Marker keys</p><p>Find the needle here.</p>"));
    TWebView* view = ShowInReader(id, QStringLiteral("Marker keys"));
    ASSERT_NE(view, nullptr);
    QWidget* input = InputOf(*view);
    // Ctrl+F in the page asks for the text and selects it in the page.
    auto asked = vexauitest::Once<TInputTextDialog>([](TInputTextDialog* D) {
        D->TextEd->setText(QStringLiteral("needle"));
        D->OKBtn->click();
    });
    // The handler for the dialog is in place before the key is sent, because a modal dialog runs
    // its own event loop and would otherwise wait for a user.
    QTest::keyClick(input, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(ProcessUntil([&] { return *asked; }, EngineWaitMs));
    TMessageForm* form = Reader(id);
    EXPECT_TRUE(ProcessUntil([&] { return form->FWebFindFound == 1; }, EngineWaitMs));
    // F3 finds the same text again without asking; a text not there is not found.
    QTest::keyClick(input, Qt::Key_F3);
    EXPECT_TRUE(ProcessUntil([&] { return form->FWebFindFound == 1; }, EngineWaitMs));
    // Puts the text straight into the form's search state, so F3 looks for it without opening the
    // dialog. The count has to fall from 1 to 0.
    form->FWebFindText = QStringLiteral("haystack");
    QTest::keyClick(input, Qt::Key_F3);
    EXPECT_TRUE(ProcessUntil([&] { return form->FWebFindFound == 0; }, EngineWaitMs));
    // Ctrl with the wheel zooms the page and the setting follows.
    Settings::Layout::MailZoomScale = 100;
    // An angle of 120 is one notch of an ordinary wheel. From 100 one notch leads to 125 in the
    // setting, which the view takes as a factor of 1.25.
    QWheelEvent wheel(QPointF(20, 20), input->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the setting and the zoom can be checked
    // without waiting.
    QCoreApplication::sendEvent(input, &wheel);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125);
    EXPECT_DOUBLE_EQ(view->ZoomFactor(), 1.25);
    Settings::Layout::MailZoomScale.Reset();
    // Esc in the page closes the window.
    QPointer<TMessageForm> reader(Reader(id));
    QTest::keyClick(input, Qt::Key_Escape);
    EXPECT_TRUE(ProcessUntil([&] { return reader.isNull() || !reader->isVisible(); }, EngineWaitMs));
}

TEST_F(WebViewTest, theEngineRunsNoPageScriptAndFollowsNoLinkOrRefreshItself) {
    // Created without a parent, so the unique pointer is the owner and deletes the view at the end
    // of the test.
    auto view = std::unique_ptr<TWebView>(CreateWebView(nullptr));
    ASSERT_NE(view, nullptr);
    view->resize(800, 600);
    view->show();
    QStringList links;
    view->OnLink = [&](const QUrl& Url) { links << Url.toString(); };
    int loads = 0;
    view->OnLoaded = [&](bool) { ++loads; };
    // The raw document, without the mail clean-up: the engine's own switch.
    view->SetHTML(QStringLiteral("<html><head><meta http-equiv=\"refresh\" content=\"0; url=https://example.org/away\">"
                                 "</head><body><p>Marker raw</p><script>document.body.setAttribute('data-ran','1');"
                                 "window.open('https://example.org/popup');</script>"
                                 "<a id=\"ln\" target=\"_blank\" href=\"https://example.org/new\">new window</a></body></html>"));
    ASSERT_TRUE(ProcessUntil([&] { return loads > 0; }, EngineWaitMs));
    // The refresh has a delay of 0 and the script would open its window during the load, so a
    // short wait is enough for either to show up in links or to replace the page.
    vexatest::ProcessFor(300);
    EXPECT_TRUE(PageHas(*view, QStringLiteral("Marker raw")));
    EXPECT_EQ(S(Eval(*view, QStringLiteral("String(document.body.getAttribute('data-ran'))")).toString()), "null");
    EXPECT_TRUE(links.isEmpty()) << S(links.join(u' '));
    // The same callback that stayed silent for the refresh and the popup has to report a real
    // click, which proves that the empty list above was not just a callback that does not work.
    Click(*view, QStringLiteral("ln"));
    EXPECT_TRUE(ProcessUntil([&] { return !links.isEmpty(); }, EngineWaitMs));
    EXPECT_EQ(links, QStringList{QStringLiteral("https://example.org/new")});
    EXPECT_TRUE(PageHas(*view, QStringLiteral("Marker raw")));
    for (const QString& line : view->RequestLog()) EXPECT_TRUE(line.startsWith(QLatin1String("blocked "))) << S(line);
}

TEST_F(WebViewTest, darkModeUsesThePagesOwnDarkStylesOrForcesDarkColours) {
    auto view = std::unique_ptr<TWebView>(CreateWebView(nullptr));
    ASSERT_NE(view, nullptr);
    view->resize(800, 600);
    view->show();
    int loads = 0;
    view->OnLoaded = [&](bool) { ++loads; };
    // Mode is the value the view writes to the root element's data-vexa-dark attribute, and Colour
    // is the computed colour of the paragraph under that mode.
    struct TDark {
        const char* HTML;
        const char* Mode;
        const char* Colour;
    } cases[] = {
        {"<style>p { color: rgb(10, 10, 10); } @media (prefers-color-scheme: dark) { p { color: rgb(200, 201, 202); } }"
         "</style><p id=\"t\">Marker dark</p>",
         "own", "rgb(200, 201, 202)"},
        {"<style>p { color: rgb(10, 10, 10); }</style><p id=\"t\">Marker dark</p>", "forced", "rgb(10, 10, 10)"},
    };
    // Switched on before the first document, so both pages are loaded in dark mode and the choice
    // between "own" and "forced" is made for each of them.
    view->SetDarkMode(true);
    for (const TDark& c : cases) {
        SCOPED_TRACE(c.Mode);
        const int before = loads;
        view->SetHTML(QString::fromUtf8(c.HTML));
        ASSERT_TRUE(ProcessUntil([&] { return loads > before; }, EngineWaitMs));
        EXPECT_EQ(S(Eval(*view, QStringLiteral("document.documentElement.getAttribute('data-vexa-dark')")).toString()),
                  c.Mode);
        EXPECT_EQ(S(Eval(*view, QStringLiteral("getComputedStyle(document.getElementById('t')).color")).toString()),
                  c.Colour);
        // Forced darkening is a filter on the root element. It changes what is drawn but not the
        // computed styles, which is why the paragraph above still reports rgb(10, 10, 10) and the
        // filter has to be asked for separately.
        if (QByteArray(c.Mode) == "forced")
            EXPECT_NE(Eval(*view, QStringLiteral("getComputedStyle(document.documentElement).filter")).toString(),
                      QStringLiteral("none"));
    }
    // No new document is set after this: the attribute has to vanish from the page that is already
    // loaded.
    view->SetDarkMode(false);
    vexatest::ProcessFor(100);
    EXPECT_TRUE(Eval(*view, QStringLiteral("String(document.documentElement.getAttribute('data-vexa-dark'))"))
                    .toString() == u"null");
}

TEST_F(WebViewTest, printedAndSavedPDFHoldThePageAsShown) {
    const qint64 id = StoreHTML(QStringLiteral("Receipt"),
                                QStringLiteral("<table style=\"width:100%\"><tr><td>Marker receipt</td><td>Total 42.50</td></tr>"
                                               "</table><img src=\"cid:pic1@example.org\">"));
    TWebView* view = ShowInReader(id, QStringLiteral("Marker receipt"));
    ASSERT_NE(view, nullptr);
    TMessageForm* reader = Reader(id);
    vexatest::TempFolder folder;
    const QString saved = folder.Path() + QStringLiteral("/saved.pdf");
    const QString printed = folder.Path() + QStringLiteral("/printed.pdf");
    ASSERT_TRUE(reader->SaveShownPagePDF(saved));
    // The default printer of this run is a PDF file.
    auto& printer = MessagePrinting::DefaultPrinter();
    // A copy, since printer is a reference to the function the program itself uses; the
    // replacement below would otherwise overwrite the old one for good.
    const auto before = printer;
    printer = [&](QPrinter& P) {
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(printed);
        return true;
    };
    ASSERT_TRUE(reader->PrintShownPage(false));
    // Printing goes on after PrintShownPage has returned, so the file is complete only when no
    // print is running. The old printer function is put back after that, and before the size
    // check, which can leave the test early.
    EXPECT_TRUE(ProcessUntil([&] { return reader->PrintsRunning() == 0; }, EngineWaitMs));
    printer = before;
    ASSERT_GT(QFileInfo(printed).size(), 0);
    // The saved file keeps the page's text.
    const vexatest::TJudgeResult text = vexatest::RunJudge(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")});
    ASSERT_TRUE(text.Ok()) << S(text.Describe());
    EXPECT_TRUE(text.Out.contains("Marker receipt")) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains("Total 42.50")) << text.Out.toStdString();
    // The printer gets the pages as pictures: both files drawn by poppler
    // show the same page.
    auto ink = [&](const QString& File) {
        // With -singlefile pdftoppm adds no page number to the base name, and with -gray it writes
        // a .pgm, so the picture's name is known in advance.
        const QString base = File + QStringLiteral(".page");
        const vexatest::TJudgeResult page = vexatest::RunJudge(
            QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), File, base});
        EXPECT_TRUE(page.Ok()) << S(page.Describe());
        const QImage image(base + QStringLiteral(".pgm"));
        // Counts the pixels darker than mid grey. A file that could not be read gives an image of
        // height 0 and thus a count of 0, the same as a blank page, and both fail the limits
        // below.
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    const int savedInk = ink(saved);
    const int printedInk = ink(printed);
    // The two counts are not compared with each other: text in one file and a picture of the page
    // in the other are drawn with different edges. Each just has to show clearly more than a few
    // stray dots.
    EXPECT_GT(savedInk, 20);
    EXPECT_GT(printedInk, 20) << "the printed page is blank";
}

} // namespace
