// The reader window on the embedded database and offscreen widgets: one
// window per message, raw messages, reloads, the picture blocking with a
// loopback server, picture attachments, closing, and the header block.
#include "mail/messages/MessageToolbar.h"
#include "mail/messages/MsgFrm.h"

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/Localize.h"
#include "mail/messages/WebBrowser.h"
#include "core/items/Template.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "core/db/DB.h"
#include "core/utils/LangText.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailThread.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/Startup.h"
#include "mail/model/MailAccount.h"
#include "mail/window/MailFrm.h"
#include "core/items/Category.h"
#include "mail/model/MailRule.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "modules/frames/AttachmFrame2.h"
#include "core/settings/Tags.h"
#include "modules/tags/TagsFrameNew.h"
#include "testing/OutsideJudge.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/TreeNodes.h"
#include "mail/window/MessageListModel.h"
#include "mail/model/MessageView.h"
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTreeView>
#include "mail/window/MessageWindowHooks.h"
#include "ui/shell/MainImageLists.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/messages/tests/ReaderFixture.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QApplication>
#include <QThread>
#include <QBuffer>
#include <QTextBlock>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScreen>
#include <QTest>
#include "testing/QTestChecks.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QComboBox>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWidgetAction>
#include <QListWidget>
#include <QPushButton>
#include <QCheckBox>
#include <QPixmap>
#include <QIcon>
#include <algorithm>
#include <QClipboard>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>

#include <atomic>
#include <thread>

namespace {

// Answers every HTTP request with 404 and records its request line.
class TRequestCounter : public QObject {
public:
    // Listens on the loopback address with no port given, so the system picks a free one and
    // Base() can read it once the constructor has run. Both lambdas are connected with a receiver
    // object, this or the socket, so they are disconnected when that object goes and cannot run on
    // a dead counter or socket.
    TRequestCounter() {
        Server.listen(QHostAddress::LocalHost);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            // newConnection may stand for more than one waiting client, so the loop takes pending
            // sockets until nextPendingConnection returns null.
            while (QTcpSocket* S = Server.nextPendingConnection()) {
                connect(S, &QTcpSocket::readyRead, S, [this, S] {
                    const QByteArray Head = S->readAll();
                    // Keeps the text up to the first carriage return, so "GET /pixel.png HTTP/1.1"
                    // followed by headers is recorded as just that line. The picture blocking test
                    // filters these lines by path, and an empty list means that nothing was asked
                    // for.
                    Requests << QString::fromLatin1(Head.left(Head.indexOf('\r')));
                    S->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    S->disconnectFromHost();
                });
            }
        });
    }
    // The port is whatever listen() was given, so addresses must be built from here and not
    // written out. The result has no trailing slash; callers append paths such as /pixel.png.
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort()); }
    QTcpServer Server;
    QStringList Requests;
};

using ReaderWindow = vexatest::ReaderFixture;

} // namespace

// Windows are looked up by message: asking for A a second time must find its window and restore
// it, while B gets one of its own. The counts go from one to two and back to none after
// CloseAllMessageWindows, which empties the list at once, without a wait.
TEST_F(ReaderWindow, oneWindowPerMessageBroughtBackWhenMinimised) {
    const qint64 A = StoreText(QStringLiteral("First"));
    const qint64 B = StoreText(QStringLiteral("Second"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->windowTitle(), QStringLiteral("First"));
    EXPECT_EQ(F->SubjectEd->text(), QStringLiteral("First"));
    EXPECT_TRUE(F->TextMem->isVisibleTo(F));
    EXPECT_TRUE(F->TextMem->toPlainText().contains(QStringLiteral("Plain body of First")));
    // Minimising first shows that the second request does more than find the window. The list must
    // still hold one entry and that same window must no longer be minimised.
    F->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(ShowMessageWindow(Account->GetidAccount(), A, -1));
    EXPECT_EQ(MessageWindowsList().size(), 1);
    EXPECT_FALSE(F->isMinimized());
    EXPECT_TRUE(Open(B));
    EXPECT_EQ(MessageWindowsList().size(), 2);
    CloseAllMessageWindows();
    EXPECT_TRUE(MessageWindowsList().isEmpty());
}

// A resize is written to the stored bounds as long as neither side exceeds the screen by more than
// 6 pixels. On a screen 1920 wide, 1926 is remembered and 1927 is not; the last two cases break
// the limit in width and in height separately, with the other side small.
TEST_F(ReaderWindow, aShownReaderRemembersSizesThatFitTheScreenOnly) {
    TMessageForm* F = Open(StoreText(QStringLiteral("Sized")));
    ASSERT_TRUE(F);
    // Sizes are stored for a shown window in its normal state, so the test shows it normally and
    // waits until it is exposed before it reads the screen and starts resizing.
    F->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(F));
    ASSERT_TRUE(F->screen());
    const QSize Screen = F->screen()->size();
    struct Case {
        QSize Size;
        bool Remembered;
    };
    const Case Cases[] = {
        {QSize(420, 400), true},
        {QSize(Screen.width() + 6, Screen.height() + 6), true},
        {QSize(Screen.width() + 7, 400), false},
        {QSize(400, Screen.height() + 7), false},
    };
    for (const Case& C : Cases) {
        // The bounds are read again before each resize, so a refused size is compared with what
        // the previous case left. After the accepted oversize case the two refused ones must leave
        // exactly that rectangle in place.
        const QRect Before = Settings::Layout::WindowBounds(QStringLiteral("MsgEdit"));
        F->resize(C.Size);
        // The window system may apply a size late or limit it, so the test waits until the widget
        // really has the size asked for. Without this a refused size could not be told from one
        // that never took effect; the message prints the minimum size for that reason.
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return F->size() == C.Size; }, 5000))
            << C.Size.width() << "x" << C.Size.height() << " is " << F->width() << "x" << F->height() << " min " << F->minimumWidth() << "x" << F->minimumHeight();
        const QRect After = Settings::Layout::WindowBounds(QStringLiteral("MsgEdit"));
        if (C.Remembered) {
            EXPECT_EQ(After.size(), C.Size);
            EXPECT_EQ(After.topLeft(), F->geometry().topLeft());
        } else {
            EXPECT_EQ(After, Before) << C.Size.width() << "x" << C.Size.height();
        }
    }
    CloseAllMessageWindows();
}

// Messages opened from a stream have no database row, so Key() is empty and no refresh can find
// them again. The inputs are bare line feeds, a header without a body, raw 8-bit bytes with an
// unknown charset in a multipart that is never closed, and nothing at all.
TEST_F(ReaderWindow, rawMessagesOfAnyShapeOpenAndAreNotReloaded) {
    const QByteArray Streams[] = {
        QByteArray("From: a@example.org\nSubject: bare LF\n\nbody\n"),
        QByteArray("Subject: no body"),
        QByteArray("Subject: =?x-unknown?Q?=E9t=E9?= \xE9t\xE9\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                   "broken"),
        QByteArray(),
    };
    for (const QByteArray& S : Streams) {
        TMemoryStream Stream(S);
        TMessageForm* F = ShowMessageFromStream(Stream);
        ASSERT_TRUE(F) << S.constData();
        EXPECT_TRUE(F->Key().isEmpty());
        ASSERT_TRUE(F->FMessage);
        // The source is kept with CRLF line ends. The expected text first folds CRLF to LF and
        // then expands every LF, so an input that already has CRLF is not doubled and one with
        // bare LF is converted. Trimming both sides leaves line ends at the edges out of the
        // comparison.
        EXPECT_EQ(F->FMessage->SourceText().trimmed(), QByteArray(S).replace("\r\n", "\n").replace('\n', "\r\n").trimmed());
        WaitForBody(*F);
    }
    // All four windows have the same empty key and still count as four, so an empty key must not
    // be treated as a match when an existing window is looked for.
    EXPECT_EQ(MessageWindowsList().size(), 4);
    EXPECT_EQ(MessageWindowsList()[0]->windowTitle(), QStringLiteral("bare LF"));
    // The id 0 must not match the windows without a key. A reload on that basis would look for a
    // row that does not exist, so the loop after it checks that the windows still hold their
    // messages.
    EXPECT_FALSE(RefreshMessageWindow(0));
    for (TMessageForm* F : MessageWindowsList()) EXPECT_TRUE(F->FMessage);
}

// The attachment is built in memory on a list for item 0 and its bytes are written straight to its
// data stream. Opening it by the .eml name must lead to a reader on a raw message, with an empty
// key, and not to the desktop.
TEST_F(ReaderWindow, anEmlAttachmentOpensInAReader) {
    TAttachmentList List(*DB, 0);
    TAttachment* A = List.AddNew();
    A->SetFileName(QStringLiteral("forwarded.eml"));
    const QByteArray Eml = Raw(QStringLiteral("From: inner@example.org\r\nSubject: Inside the attachment"),
                               QStringLiteral("inner body"));
    A->GetDataStream().WriteBuffer(Eml.constData(), Eml.size());
    EXPECT_TRUE(OpenAttachment(*A, true, nullptr));
    ASSERT_EQ(MessageWindowsList().size(), 1);
    TMessageForm* F = MessageWindowsList().first();
    EXPECT_TRUE(F->Key().isEmpty());
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Inside the attachment"));
    WaitForBody(*F);
    EXPECT_TRUE(F->TextMem->toPlainText().contains(QStringLiteral("inner body")));
}

TEST_F(ReaderWindow, ctrlShiftZeroResetsTheZoomAndScriptsNeverReachTheView) {
    const qint64 A = Store(Raw(QStringLiteral("From: s@example.org\r\nSubject: Zoom"),
                               QStringLiteral("<p onclick=\"steal()\">Text</p><script>steal()</script>"
                                              "<a href=\"javascript:steal()\">link</a>"),
                               "text/html"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    // FInitText is the HTML prepared for the view, so checking it shows that the script element
    // was removed before display and not merely ignored by the view.
    EXPECT_FALSE(F->FInitText.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    // A script link is no web address: handed on only after the user agreed.
    QList<QUrl> Desktop;
    // The hand-off captures the local Desktop list by reference, so it is reset below before that
    // list goes out of scope. It records what would be opened and returns true, which keeps the
    // test from starting a real program.
    SetDesktopHandOff({[&](const QUrl& U) {
                           Desktop << U;
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    {
        TPromptAnswerer Answers;
        // With the prompt answered No, BeforeNavigate still returns true, but exactly one question
        // was asked and the address must not reach the desktop list.
        Answers.AnswerButton(IDNO);
        EXPECT_TRUE(F->HTML->BeforeNavigate(QStringLiteral("javascript:steal()")));
        EXPECT_EQ(Answers.Calls().size(), 1);
    }
    EXPECT_TRUE(Desktop.isEmpty());
    SetDesktopHandOff({});
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    // The zoom is moved away from 100 first, so that the key press has something to reset. The
    // window has to be active before that, as shortcuts are matched against the active window.
    EXPECT_EQ(F->HTML->ScaleSet(150), 150);
    QTest::keyClick(F->HTML, Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(F->HTML->GetCurrentScale(), 100);
}

// Works through the shell interface and not through the reader's own functions, which is how other
// parts of the program open files and ask for the active reader's account.
TEST_F(ReaderWindow, shellEntriesOpenEmlFilesAndTellTheActiveReadersAccount) {
    InstallMessageEditor();
    IMessageWindowsShell* Windows = ShellInterface<IMessageWindowsShell>();
    ASSERT_NE(Windows, nullptr);
    const QString Path = Secrets.Path() + QStringLiteral("/saved.eml");
    {
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Raw(QStringLiteral("From: file@example.org\r\nSubject: From a file"), QStringLiteral("file body")));
    }
    Windows->OpenEMLFile(Path);
    ASSERT_EQ(MessageWindowsList().size(), 1);
    TMessageForm* F = MessageWindowsList().first();
    EXPECT_EQ(F->windowTitle(), QStringLiteral("From a file"));
    // A missing file is reported by an exception, and it must be thrown before a window is made:
    // the count stays at the one window opened earlier.
    EXPECT_THROW(Windows->OpenEMLFile(Secrets.Path() + QStringLiteral("/missing.eml")), EFOpenError);
    EXPECT_EQ(MessageWindowsList().size(), 1);
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    EXPECT_EQ(Windows->ActiveMessageWindowAccount(), Account->GetidAccount()) << "a raw message: the default account";
    F->close();
    QTRY_VERIFY(MessageWindowsList().isEmpty());
    // With no reader left there is no active account and the answer is -1. The list is waited for
    // first because the window leaves it after close() has returned to the event loop.
    EXPECT_EQ(Windows->ActiveMessageWindowAccount(), -1);
}

// First the stored message is changed behind the window's back and the window must reload it; then
// the row is deleted and the same refresh path must close the window instead.
TEST_F(ReaderWindow, deletedMessageClosesItsWindowAndTagChangesReload) {
    const qint64 A = StoreText(QStringLiteral("Before"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    {
        // A separate list edits and stores its own copy of the message, so the open window still
        // shows "Before" until it is told to reload. The inner scope drops this copy before the
        // notification goes out.
        TMessageList List(*DB);
        List.Load(QString::number(A));
        ASSERT_EQ(List.Count(), 1);
        List.Get(0)->SetSourceText(Raw(QStringLiteral("From: s@example.org\r\nSubject: After"), QStringLiteral("x")));
        List.Store(false);
    }
    PostMessageTagsChanged();
    // PostMessageTagsChanged is carried out by the event loop, so the title is polled and not
    // compared at once.
    QTRY_COMPARE(F->windowTitle(), QStringLiteral("After"));
    {
        TMessageList List(*DB);
        List.Load(QString::number(A));
        List.DeleteMessage(A, false);
    }
    QPointer<TMessageForm> Alive(F);
    // The refresh returns true because a window for A exists, although its row is gone. The close
    // follows later, hence the guarded pointer, which turns null when the window is destroyed.
    EXPECT_TRUE(RefreshMessageWindow(A));
    QTRY_VERIFY(!Alive);
    EXPECT_TRUE(MessageWindowsList().isEmpty());
}

// One thread asks for reloads without pause while the main thread opens and closes the window 15
// times. It covers requests that arrive before the window exists, while it is loading and after it
// is gone, so RefreshMessageWindow must not touch a widget from the calling thread or keep a
// pointer to a closed window.
TEST_F(ReaderWindow, refreshFromAThreadWhileWindowsClose) {
    const qint64 A = StoreText(QStringLiteral("Hammered"));
    std::atomic<bool> Stop{false};
    std::atomic<int> Calls{0};
    std::thread Worker([&] {
        while (!Stop) {
            RefreshMessageWindow(A);
            ++Calls;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 15; ++i) {
        // The body never settles while reloads keep coming: no wait for it.
        ASSERT_TRUE(ShowMessageWindow(Account->GetidAccount(), A, -1));
        // The window is fetched with Reader, which does not wait for the body, and a single
        // processEvents lets some queued reloads run before it is closed.
        TMessageForm* F = Reader(A);
        ASSERT_TRUE(F);
        QCoreApplication::processEvents();
        QPointer<TMessageForm> Alive(F);
        F->close();
        // Waiting for the destruction runs the event loop, so reload requests queued for this
        // window are delivered while it is closing. It also ensures that the next round creates a
        // new window.
        QTRY_VERIFY(!Alive);
    }
    // The flag is set and the thread joined before the atomics it refers to go out of scope. The
    // count then shows that the worker really made calls during the loop.
    Stop = true;
    Worker.join();
    EXPECT_GT(Calls.load(), 0);
    EXPECT_TRUE(MessageWindowsList().isEmpty());
}

// The page refers to the counting server in three ways, a style sheet link, a body background and
// a picture, so a gap in any of them shows up as a recorded request. The data: picture needs no
// network and stands beside them as the harmless kind.
TEST_F(ReaderWindow, remotePicturesBackgroundsAndStyleSheetsAreBlockedUntilAllowed) {
    TRequestCounter Web;
    const QString Html =
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1/s.css\"></head>"
                       "<body background=\"%1/bg.png\"><p>Look</p><img src=\"%1/pixel.png\">"
                       "<img src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\">"
                       "</body></html>")
            .arg(Web.Base());
    const qint64 A = Store(Raw(QStringLiteral("From: Stranger <stranger@example.org>\r\nTo: me@example.org\r\n"
                                              "Subject: Pictures\r\nMessage-ID: <pics@example.org>"),
                               Html, "text/html"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->HTML->isVisibleTo(F));
    EXPECT_TRUE(F->ShowImagesPan->isVisibleTo(F));
    // A blocked picture keeps its address behind DisabledImagePrefix in the prepared HTML. The
    // view then has nothing it could fetch, and the address is still there to be restored when the
    // user allows pictures.
    EXPECT_TRUE(F->FInitText.contains(DisabledImagePrefix.toString() + Web.Base() + QStringLiteral("/pixel.png")));
    F->resize(700, 500);
    // Grabbing the view forces a layout and a paint, the moment at which a document asks for its
    // resources. Without it an empty request list would prove nothing, as the pictures might not
    // have been needed yet.
    F->HTML->grab();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Web.Requests.isEmpty()) << Web.Requests.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(F->HTML->PendingFetches(), 0);
    EXPECT_TRUE(F->LegacyHasHiddenImages());

    // Allowing the pictures hides the panel and clears the hidden state at once, but the fetch
    // begins with the next paint and runs over a socket. So the view is grabbed again and the
    // request for the picture is waited for.
    F->ShowAllImagesMIClick();
    EXPECT_FALSE(F->ShowImagesPan->isVisibleTo(F));
    EXPECT_FALSE(F->LegacyHasHiddenImages());
    F->HTML->grab();
    QTRY_VERIFY(!Web.Requests.filter(QStringLiteral("/pixel.png")).isEmpty());
}

// Whether pictures are blocked depends on the sender and on the folder. The draft and the last
// message come from the same stranger, yet only the one outside Drafts is blocked, so the folder
// alone makes the difference there.
TEST_F(ReaderWindow, knownSendersAndDraftsAreNeverBlockedAndDraftsGetNoQuickReply) {
    TContactList Contacts(*DB);
    TContact* C = Contacts.AddNew();
    C->SetFullName(QStringLiteral("Friend"));
    C->SetFieldByID(5, QStringLiteral("friend@example.org"));
    C->Store(false);
    // Senders are checked against cached contact data. The contact was stored directly in the
    // database, so the caches are dropped before a reader asks for it; otherwise Friend could
    // still count as unknown.
    ResetMailContactCaches();
    const QString Html = QStringLiteral("<p>x</p><img src=\"https://pictures.example/a.png\">");
    const qint64 Known = Store(Raw(QStringLiteral("From: Friend <friend@example.org>\r\nSubject: Known"), Html, "text/html"));
    const qint64 Draft =
        Store(Raw(QStringLiteral("From: Stranger <s@example.org>\r\nSubject: Draft"), Html, "text/html"), Drafts);
    const qint64 Stranger = Store(Raw(QStringLiteral("From: Stranger <s@example.org>\r\nSubject: Other"), Html, "text/html"));
    struct Case {
        qint64 ID;
        bool Blocked;
        bool QuickReply;
    };
    const Case Cases[] = {{Known, false, true}, {Draft, false, false}, {Stranger, true, true}};
    for (const Case& K : Cases) {
        TMessageForm* F = Open(K.ID);
        ASSERT_TRUE(F);
        // The flag and the panel are checked separately: the first says that the message holds
        // blocked pictures, the second that the user is offered to show them. They have to agree
        // in all three cases.
        EXPECT_EQ(F->FHasHiddenImages, K.Blocked) << F->windowTitle().toStdString();
        EXPECT_EQ(F->ShowImagesPan->isVisibleTo(F), K.Blocked) << F->windowTitle().toStdString();
        EXPECT_EQ(F->QuickReplyPnl->isVisibleTo(F), K.QuickReply) << F->windowTitle().toStdString();
    }
}

// The message carries the same tiny PNG twice: loose.png without a Content-ID and inline.png with
// one that the HTML refers to. The first is repeated under the body when ShowImagesInline is on;
// the second has its place in the text and must not appear twice.
TEST_F(ReaderWindow, pictureAttachmentsUnderTheBodyOnlyWithoutContentID) {
    const QByteArray Png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    const QByteArray Source =
        "From: s@example.org\r\nSubject: Album\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n<p>See the pictures</p><img src=\"cid:inl@example.org\">\r\n--b1\r\n"
        "Content-Type: image/png; name=\"loose.png\"\r\nContent-Disposition: attachment; filename=\"loose.png\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        Png.toBase64() +
        "\r\n--b1\r\n"
        "Content-Type: image/png; name=\"inline.png\"\r\nContent-ID: <inl@example.org>\r\n"
        "Content-Disposition: inline; filename=\"inline.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Png.toBase64() + "\r\n--b1--\r\n";
    for (bool Inline : {true, false}) {
        Settings::Mail::ShowImagesInline = Inline;
        TMemoryStream Stream(Source);
        TMessageForm* F = ShowMessageFromStream(Stream);
        ASSERT_TRUE(F);
        WaitForBody(*F);
        // The file name followed by a line break and an img tag is the form in which a picture is
        // added under the body, so this text is present exactly when the setting is on.
        EXPECT_EQ(F->FInitText.contains(QStringLiteral("loose.png<br><img")), Inline) << F->FInitText.toStdString();
        EXPECT_FALSE(F->FInitText.contains(QStringLiteral("inline.png<br><img")));
        // The inline picture comes from the reader's registered attachment list.
        F->HTML->grab();
        // Asks the document for the cid: address as the layout would. A width of 1 shows that the
        // attached picture was decoded, as a null image has width 0.
        EXPECT_TRUE(F->HTML->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:inl@example.org")))
                        .value<QImage>()
                        .width() == 1);
        F->close();
    }
}

// A picture shown with plain text is scaled down to fit a narrow view and goes back to its own
// size in a wide one. Its 300 pixels are more than a 220 wide window can show and much less than
// 900, so both directions are covered and enlarging beyond 300 would fail.
TEST_F(ReaderWindow, plainTextPicturesFollowTheViewsWidth) {
    QImage Picture(300, 100, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Picture.save(&Buffer, "PNG");
    const QByteArray Source = "From: s@example.org\r\nSubject: Text and picture\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                              "Content-Type: text/plain; charset=utf-8\r\n\r\nSee below\r\n--b1\r\n"
                              "Content-Type: image/png; name=\"wide.png\"\r\n"
                              "Content-Disposition: attachment; filename=\"wide.png\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n" +
                              Png.toBase64() + "\r\n--b1--\r\n";
    TMemoryStream Stream(Source);
    TMessageForm* F = ShowMessageFromStream(Stream);
    ASSERT_TRUE(F);
    WaitForBody(*F);
    ASSERT_TRUE(F->TextMem->isVisibleTo(F));
    // Walks the text blocks and their fragments and returns the width set on the first image
    // format, rounded because Qt keeps it as a floating point number. It returns -1 when the
    // document has no picture.
    auto PictureWidth = [&] {
        for (QTextBlock B = F->TextMem->document()->begin(); B.isValid(); B = B.next())
            for (auto It = B.begin(); !It.atEnd(); ++It)
                if (It.fragment().charFormat().isImageFormat())
                    return qRound(It.fragment().charFormat().toImageFormat().width());
        return -1;
    };
    EXPECT_TRUE(F->TextMem->toPlainText().contains(QStringLiteral("wide.png")));
    F->resize(220, 500);
    // The width has to be positive as well as small enough, since the -1 for no picture would
    // satisfy the upper limit. Five pixels of the viewport stay free beside the picture, and
    // polling allows for the relayout after the resize.
    QTRY_VERIFY(PictureWidth() > 0 && PictureWidth() <= F->TextMem->viewport()->width() - 5);
    F->resize(900, 500);
    QTRY_COMPARE(PictureWidth(), 300);
}

// Closing with a changed subject asks first. Cancel makes close() return false and keeps the
// window with its edit; Yes passes the new text to the save hook and lets the window go.
TEST_F(ReaderWindow, anEditedSubjectAsksOnCloseAndCancelKeepsTheWindow) {
    Settings::Mail::EditSubject = true;
    const qint64 A = StoreText(QStringLiteral("Original"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    EXPECT_FALSE(F->SubjectEd->isReadOnly());
    F->SubjectEd->setText(QStringLiteral("Edited"));
    QString Saved;
    // The hook is static and captures the local Saved by reference, so it is set to null at the
    // end of the test. A later reader would otherwise call into a variable that no longer exists.
    TMessageForm::SaveSubjectHook() = [&](TMessageForm&, const QString& S) { Saved = S; };
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDCANCEL);
        EXPECT_FALSE(F->close());
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_TRUE(Answers.Calls()[0].Text.contains(QStringLiteral("Edited")));
    }
    EXPECT_TRUE(F->isVisible());
    QPointer<TMessageForm> Alive(F);
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        EXPECT_TRUE(F->close());
    }
    EXPECT_EQ(Saved, QStringLiteral("Edited"));
    QTRY_VERIFY(!Alive);
    TMessageForm::SaveSubjectHook() = nullptr;
}

// Rows are numbered in the calls as 0 for From, 1 for To and 2 for Cc. With 30 recipients the To
// row cannot fit in four lines at a width of 600, so some chips are hidden and listed in the
// tooltip of the more chip.
TEST_F(ReaderWindow, headerRowsCutAtFourLinesWithTheRestBehindTheMoreChip) {
    QStringList To;
    for (int i = 0; i < 30; ++i) To << QStringLiteral("Recipient Number %1 <r%1@example.org>").arg(i);
    const qint64 A = Store(Raw(QStringLiteral("From: s@example.org\r\nTo: %1\r\nCc: \"Doe, John\" <john@example.org>\r\n"
                                              "Subject: Many")
                                   .arg(To.join(QStringLiteral(", "))),
                               QStringLiteral("x")));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    F->resize(600, 500);
    // FHeaderWidth is the width the header was last laid out for. When it equals the panel's
    // current width the layout has caught up with the resize, and chip positions can be measured.
    QTRY_COMPARE(F->FHeaderWidth, F->Header1Pan->width());
    auto Shown = [&] {
        int N = 0;
        for (QToolButton* B : F->AddressChips(1)) N += B->isVisibleTo(F) ? 1 : 0;
        return N;
    };
    const QList<QToolButton*> Chips = F->AddressChips(1);
    // Chips exist for all 30 addresses, hidden ones included, so their number does not say how
    // many are visible. Shown() therefore counts by visibility.
    ASSERT_EQ(Chips.size(), 30);
    const int Narrow = Shown();
    EXPECT_LT(Narrow, 30);
    QToolButton* More = F->MoreChip(1);
    ASSERT_TRUE(More);
    EXPECT_TRUE(More->isVisibleTo(F));
    // The tooltip has one line for each hidden address. If 9 chips are visible, it must have 21
    // lines, so no address is lost between the row and the chip.
    EXPECT_EQ(More->toolTip().split(QLatin1Char('\n')).size(), 30 - Narrow);
    EXPECT_TRUE(More->toolTip().contains(QStringLiteral("r29@example.org")));
    // One line takes the height of a chip plus a gap of 5, so the row may be at most four times
    // that. Visible chips must start above this limit too, as a chip on a fifth line would be cut
    // off and yet count as shown.
    const int H = Chips[0]->height() + 5;
    EXPECT_LE(Chips[0]->parentWidget()->height(), 4 * H);
    for (QToolButton* B : Chips)
        if (B->isVisibleTo(F)) EXPECT_LT(B->y(), 4 * H);
    // Wider: laid out again, more chips fit.
    F->resize(1400, 500);
    QTRY_COMPARE(F->FHeaderWidth, F->Header1Pan->width());
    EXPECT_GT(Shown(), Narrow);
    // The quoted comma keeps the Cc address one chip.
    ASSERT_EQ(F->AddressChips(2).size(), 1);
    // The chip shows the address as it was written, quotes included. Splitting the header at every
    // comma would have given two chips, one of them ending after the surname.
    EXPECT_EQ(F->AddressChips(2)[0]->text(), QStringLiteral("\"Doe, John\" <john@example.org>"));
}

// A message without a To header gets one chip with a fixed text instead of an empty row, while a
// missing Cc gives no row at all. The priority row appears for 1, 2, 4 and 5; 3 is normal priority
// and has nothing to tell.
TEST_F(ReaderWindow, emptyToShowsThePlaceholderAndPriorityRowsFollowXPriority) {
    const qint64 NoTo = Store(Raw(QStringLiteral("From: s@example.org\r\nSubject: Nobody"), QStringLiteral("x")));
    TMessageForm* F = Open(NoTo);
    ASSERT_TRUE(F);
    ASSERT_EQ(F->AddressChips(1).size(), 1);
    EXPECT_EQ(F->AddressChips(1)[0]->text(), QStringLiteral("Undisclosed recipients"));
    EXPECT_TRUE(F->AddressChips(2).isEmpty()) << "no Cc: neither caption nor chips";
    F->close();
    struct Case {
        const char* Priority;
        bool Row;
    };
    const Case Cases[] = {{"1", true}, {"2", true}, {"3", false}, {"4", true}, {"5", true}};
    for (const Case& C : Cases) {
        // The second argument is appended to the headers, so it starts with a line break of its
        // own. The subject is P1 to P5 to match the value tested.
        const qint64 A = StoreText(QStringLiteral("P%1").arg(QLatin1String(C.Priority)),
                                   QStringLiteral("\r\nX-Priority: %1").arg(QLatin1String(C.Priority)));
        TMessageForm* R = Open(A);
        ASSERT_TRUE(R);
        // The row is made only when it is needed, so its presence is checked by looking the object
        // up by name and not by its visibility.
        QWidget* Prior = R->AllHeadersPan->findChild<QWidget*>(QStringLiteral("PriorPan"));
        EXPECT_EQ(Prior != nullptr, C.Row) << C.Priority;
        if (Prior) EXPECT_EQ(Prior->findChild<QLabel*>()->text(), QStringLiteral("Priority:"));
        R->close();
    }
}

// --- the message commands ------------------------------------------------------------

namespace {

// An account's action queue that never hands anything to a worker.
class TKeepingIMAPManager : public TIMAPThreadManager {
public:
    using TIMAPThreadManager::TIMAPThreadManager;
    // The thread is stopped here, in the class whose Execute it runs, before any part of the
    // object is taken down. Destroying a QThread that is still running is a fatal error in Qt, so
    // the wait must follow the request.
    ~TKeepingIMAPManager() override {
        requestInterruption();
        wait();
    }

protected:
    // Takes the place of the worker's loop and never looks at the queue, so requests stay there to
    // be inspected and no server is contacted. It sleeps in steps of 5 milliseconds so that an
    // interruption is noticed quickly.
    void Execute() override {
        while (!isInterruptionRequested()) QThread::msleep(5);
    }
};

// Fixture for commands that move, delete or mark messages. Results are read in two places: the
// database through FolderOf and UnreadOf, and the queue of server requests through Queued. The
// manager factory is replaced so that those requests pile up unhandled.
class ReaderCommands : public ReaderWindow {
protected:
    void SetUp() override {
        ReaderWindow::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here; Account might not be usable in the lines that follow.
        if (HasFatalFailure()) return;
        SetMailManagerFactory([](TDB&, TMailAccount& A) -> std::unique_ptr<TMailThread> {
            return std::make_unique<TKeepingIMAPManager>(A);
        });
        Account->SetSpamFilter(true);
        Account->Store(false);
        Account->CreateSpamFolder();
        Account->CreateArchiveFolder();
        Account->CreateTemplatesFolder();
        Projects = AddFolder(*Account, QStringLiteral("Projects"));
        Alpha = AddFolder(*Account, QStringLiteral("Alpha"), Projects);
        SentSub = AddFolder(*Account, QStringLiteral("Sent sub"), Account->GetSpecialFolders(mftSentItems));
        Local = AddFolder(*Account, QStringLiteral("Local"));
        // Every folder but Local is kept on the server.
        for (qsizetype I = 0; I < Account->Folders().Count(); ++I) {
            TMailFolder* Folder = Account->Folders().Get(I);
            Folder->SetSyncType(Folder->idItem() == Local ? 0 : 2);
            Folder->Store(false);
        }
        // After a message is moved away the window steps to its neighbour. The hook that names
        // neighbours starts empty here; tests that want the window to stay on its message switch
        // ShowNext off themselves.
        Settings::Mail::ShowNext = true;
        TMessageForm::NeighbourHook() = {};
    }
    // The hook goes first because it may capture locals of the test. Windows are closed before the
    // mail threads stop, and the factory is restored only after the managers it made are done
    // with.
    void TearDown() override {
        TMessageForm::NeighbourHook() = {};
        CloseAllMessageWindows();
        StopMailThreads();
        SetMailManagerFactory({});
        Settings::Mail::ShowNext.Reset();
        Settings::SpamFilter::Delete.Reset();
        ReaderWindow::TearDown();
    }
    qint64 Folder(int Type) const { return Account->GetSpecialFolders(Type); }
    // The requests queued so far.
    std::vector<TIMAPActionData> Requests() {
        // Looks the manager up each time, since it need not exist before the first request. No
        // manager, or one of another kind, gives an empty list, so a Queued check then fails in an
        // ordinary way and does not crash.
        auto* M = dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(Account->GetidAccount()));
        return M ? M->QueuedActions() : std::vector<TIMAPActionData>{};
    }
    // One request can carry several messages as a comma separated list of ids. The list is split
    // and compared entry by entry, so message 12 is not found in a request for 112. An empty Data1
    // leaves that field out of the comparison.
    bool Queued(TIMAPAction Action, qint64 idFolder, qint64 idMessage, const QString& Data1 = QString()) {
        for (const TIMAPActionData& A : Requests())
            if (A.Action == Action && A.idFolder == idFolder && A.ID.split(u',').contains(QString::number(idMessage)) &&
                (Data1.isEmpty() || A.Data1 == Data1))
                return true;
        return false;
    }
    qint64 FolderOf(qint64 idMessage) {
        // An aggregate query returns a row even when nothing matches, and coalesce turns its null
        // into -1. A result of -1 therefore means that the message is no longer in the database,
        // as against being in another folder.
        return DB->ReadFieldAsInt64(QStringLiteral("select coalesce(max(idFolder),-1) from MessageView where idMessage=:P0"),
                                    idMessage);
    }
    int UnreadOf(qint64 idMessage) {
        return DB->ReadFieldAsInteger(QStringLiteral("select Unread from MessageView where idMessage=:P0"), idMessage);
    }
    qint64 StoreIn(qint64 Folder, const QString& Subject) {
        // The counter is raised before use, so each message gets its own Message-ID. Subject and
        // number are passed in one arg() call, so a percent sign in the subject is not taken for a
        // place marker.
        return Store(Raw(QStringLiteral("From: Sender <sender@example.org>\r\nTo: me@example.org\r\nSubject: %1\r\n"
                                        "Message-ID: <%2@example.org>")
                             .arg(Subject, QString::number(++Counter)),
                         QStringLiteral("Body of ") + Subject),
                     Folder);
    }
    qint64 Projects = 0, Alpha = 0, SentSub = 0, Local = 0;
};

} // namespace

// In Deleted Items the delete command removes the row instead of moving it. The window then takes
// over the next message or, when there is none, closes; both outcomes are reached by triggering
// the same command twice.
TEST_F(ReaderCommands, deleteInDeletedItemsDeletesForGoodAndStepsToTheNeighbourOrCloses) {
    const qint64 Deleted = Folder(mftDeletedItems);
    const qint64 A = StoreIn(Deleted, QStringLiteral("first"));
    const qint64 B = StoreIn(Deleted, QStringLiteral("second"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    // The list holds B after A, and nothing around B.
    TMessageForm::NeighbourHook() = [&](qint64 idFolder, qint64 idMessage, bool Next) -> qint64 {
        // Returning 0 means that there is no neighbour. Only the step forward from A leads
        // anywhere, so the next command is enabled and the previous one is not.
        return idFolder == Deleted && idMessage == A && Next ? B : 0;
    };
    F->UpdateCommands();
    EXPECT_TRUE(F->ViewNext->isEnabled());
    EXPECT_FALSE(F->ViewPrev->isEnabled());
    F->DeleteAC->trigger();
    EXPECT_EQ(FolderOf(A), -1) << "deleted for good";
    EXPECT_TRUE(Queued(acChangeFlags, Deleted, A, QStringLiteral("\\Deleted")));
    ASSERT_TRUE(F->FMessage);
    // The same window must now stand for B in every respect: the loaded message, the key and the
    // lookup by id. If the key were left at A, a request for B would open a second window.
    EXPECT_EQ(F->FMessage->idItem(), B);
    EXPECT_EQ(F->Key(), QString::number(B));
    EXPECT_EQ(Reader(B), F);
    QPointer<TMessageForm> Alive(F);
    // B has no neighbour, so this delete ends the window. The condition accepts a window that is
    // destroyed or merely hidden, as the destruction comes later than the close.
    F->DeleteAC->trigger();
    QTRY_VERIFY(!Alive || !Alive->isVisible());
    EXPECT_EQ(FolderOf(B), -1);
}

// The window outlives the first move, so its message must take on the new folder. If it still
// remembered the inbox, the second request would ask the server to move the message out of a
// folder that no longer holds it.
TEST_F(ReaderCommands, deleteMovesToDeletedItemsFromTheFolderTheMessageWasMovedTo) {
    const qint64 A = StoreText(QStringLiteral("moved"));
    Settings::Mail::ShowNext = false;
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    F->MoveToFolder(Projects);
    EXPECT_EQ(FolderOf(A), Projects);
    EXPECT_TRUE(Queued(acMoveMessages, Inbox, A));
    F->DeleteAC->trigger();
    EXPECT_EQ(FolderOf(A), Folder(mftDeletedItems));
    // Deleting also marks the message as read. Both changes travel in one request,
    // acSeenAndMoveMessages, unlike the plain move before it.
    EXPECT_EQ(UnreadOf(A), 0);
    EXPECT_TRUE(Queued(acSeenAndMoveMessages, Projects, A)) << "queued from the new folder";
    EXPECT_FALSE(Queued(acSeenAndMoveMessages, Inbox, A));
}

// The move menu lists every account: a folder of another one takes the
// message, and both folders are synchronised (it did nothing: the folder was
// looked for in the message's own account only).
TEST_F(ReaderCommands, aMoveToAFolderOfAnotherAccountMovesAndSynchronisesBothFolders) {
    TMailAccount* Home = AddAccount(QStringLiteral("Home"), 1, false);
    ASSERT_TRUE(Home);
    const qint64 HomeInbox = Home->GetSpecialFolders(mftInbox);
    // The folders of the second account are set to be kept on the server as well. Without that its
    // inbox would have no reason to be synchronised.
    for (qsizetype I = 0; I < Home->Folders().Count(); ++I) {
        Home->Folders().Get(I)->SetSyncType(2);
        Home->Folders().Get(I)->Store(false);
    }
    const qint64 A = StoreText(QStringLiteral("for home"));
    Settings::Mail::ShowNext = false;
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    F->MoveToFolder(HomeInbox);
    EXPECT_EQ(FolderOf(A), HomeInbox);
    EXPECT_EQ(F->FMessage->idFolder(), HomeInbox);
    // The fixture's Queued looks at the first account only, so this helper takes the account as an
    // argument. Every account has its own manager and its own queue.
    auto SyncQueued = [](qint64 idAccount, qint64 idFolder) {
        auto* M = dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(idAccount));
        if (!M) return false;
        for (const TIMAPActionData& D : M->QueuedActions())
            if (D.Action == acSyncFolder && D.idFolder == idFolder) return true;
        return false;
    };
    EXPECT_TRUE(SyncQueued(Account->GetidAccount(), Inbox)) << "its old folder lets it go";
    EXPECT_TRUE(SyncQueued(Home->GetidAccount(), HomeInbox)) << "the other account's folder takes it up";
    // The message is moved locally and each server catches up through a folder sync. A move
    // request names folders of one account and must not be queued here.
    EXPECT_FALSE(Queued(acMoveMessages, Inbox, A)) << "no server move across accounts";
}

// Delete is a shortcut of the whole window, so it must give way while a text field has the focus.
// Three places are tried: an editor in the quick reply panel, the read-only subject line and the
// message view, and only in the last one is the message deleted.
TEST_F(ReaderCommands, theDeleteKeyEditsAFocusedQuickReplyOrSubjectAndDeletesElsewhere) {
    Settings::Mail::ShowNext = false;
    const qint64 A = StoreText(QStringLiteral("kept"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    auto* Editor = new QLineEdit(QStringLiteral("abc"), F->QuickReplyPnl);
    F->QuickReplyPnl->show();
    Editor->show();
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    Editor->setFocus();
    Editor->setCursorPosition(0);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Editor));
    // The key goes to the window handle and not to the widget, so it passes through Qt's shortcut
    // matching as a real key press does. With the cursor at position 0, Delete turns abc into bc.
    QTest::keyClick(F->windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(Editor->text(), QStringLiteral("bc"));
    EXPECT_EQ(FolderOf(A), Inbox);
    // A read-only line does not use the key, and still the message must stay. Having the focus in
    // the subject is what counts, not whether the text could be changed.
    F->SubjectEd->setReadOnly(true);
    F->SubjectEd->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(F->SubjectEd));
    QTest::keyClick(F->windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(FolderOf(A), Inbox);
    EXPECT_EQ(F->SubjectEd->text(), QStringLiteral("kept"));
    // Which of the two views is visible depends on the kind of message, so both are asked to take
    // the focus. What matters is that the subject line has lost it.
    F->HTML->setFocus();
    F->TextMem->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() != F->SubjectEd);
    QPointer<TMessageForm> Alive(F);
    QTest::keyClick(F->windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(FolderOf(A), Folder(mftDeletedItems));
}

// Mail in the ordinary folders can be marked as spam, mail in the spam folder can be marked as not
// spam, and neither is offered for mail the user wrote: Drafts, Sent Items and its subfolders. The
// folder below Sent Items is listed because its own type does not give it away.
TEST_F(ReaderCommands, spamGoesToDeletedItemsWhenSetAndTheSpamCommandsFollowTheFolder) {
    struct Case {
        const char* Name;
        qint64 Folder;
        bool Spam, NotSpam;
    } const Cases[] = {
        {"Inbox", Inbox, true, false},
        {"ordinary folder", Projects, true, false},
        {"Sent Items", Folder(mftSentItems), false, false},
        {"below Sent Items", SentSub, false, false},
        {"Drafts", Drafts, false, false},
        {"Spam", Folder(mftSpam), false, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMessageForm* F = Open(StoreIn(C.Folder, QString::fromLatin1(C.Name)));
        ASSERT_TRUE(F);
        F->UpdateCommands();
        EXPECT_EQ(F->MarkAsSpam->isVisible(), C.Spam);
        EXPECT_EQ(F->MarkAsNotSpam->isVisible(), C.NotSpam);
        F->close();
    }
    // With this setting spam goes to Deleted Items and is marked as read. The second half switches
    // it off again, and the message goes to the spam folder instead.
    Settings::SpamFilter::Delete = true;
    const qint64 A = StoreText(QStringLiteral("junk"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    F->MarkAsSpam->trigger();
    EXPECT_EQ(FolderOf(A), Folder(mftDeletedItems));
    EXPECT_EQ(UnreadOf(A), 0);
    EXPECT_TRUE(Queued(acSeenAndMoveMessages, Inbox, A));
    EXPECT_TRUE(F->isVisible()) << "the window stays on the message";
    Settings::SpamFilter::Delete = false;
    const qint64 B = StoreText(QStringLiteral("more junk"));
    F = Open(B);
    ASSERT_TRUE(F);
    // This message goes there and back: the commands swap as soon as it lies in the spam folder,
    // and taking the mark back returns it to the inbox as unread, with one request for both the
    // flag and the move.
    F->MarkAsSpam->trigger();
    EXPECT_EQ(FolderOf(B), Folder(mftSpam));
    F->UpdateCommands();
    EXPECT_FALSE(F->MarkAsSpam->isVisible());
    EXPECT_TRUE(F->MarkAsNotSpam->isVisible());
    F->MarkAsNotSpam->trigger();
    EXPECT_EQ(FolderOf(B), Inbox);
    EXPECT_EQ(UnreadOf(B), 1);
    EXPECT_TRUE(Queued(acUnseenAndMoveMessages, Folder(mftSpam), B));
}

// A copy must not share its Message-ID with the original, as the two could then be taken for one
// message. The new id is made from the old one with two underscores in front, or from the copy's
// row id when the original has none.
TEST_F(ReaderCommands, copiesGetTheirOwnMessageIDAndReachTheServerFoldersOnly) {
    const qint64 A = StoreText(QStringLiteral("original"));
    // StoreText has just used the counter for the original's Message-ID, so its present value
    // gives the id that copies of this message are expected to have.
    const QString OriginalID = QStringLiteral("<__%1@example.org>").arg(Counter);
    const qint64 NoID = Store(Raw(QStringLiteral("From: Sender <sender@example.org>\r\nTo: me@example.org\r\nSubject: bare"),
                                  QStringLiteral("no id")));
    struct Case {
        const char* Name;
        qint64 Message, Target;
        QString MessageID;
        bool Uploaded;
    } const Cases[] = {
        {"the same folder", A, Inbox, OriginalID, true},
        {"a server folder", A, Projects, OriginalID, true},
        {"a local folder", A, Local, OriginalID, false},
        {"without a Message-ID", NoID, Inbox, QString(), true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMessageForm* F = Open(C.Message);
        ASSERT_TRUE(F);
        const qint64 Copy = F->CopyToFolder(C.Target);
        ASSERT_GT(Copy, 0);
        EXPECT_NE(Copy, C.Message);
        EXPECT_EQ(FolderOf(Copy), C.Target);
        EXPECT_EQ(FolderOf(C.Message), Inbox) << "the original stays";
        TMessageList L(*DB);
        L.Load(QString::number(Copy));
        ASSERT_EQ(L.Count(), 1);
        // The header as stored, brackets included.
        const QString ID = L.Get(0)->HeaderValue(QStringLiteral("Message-ID")).trimmed();
        if (C.Message == NoID) EXPECT_EQ(ID, QStringLiteral("<__%1@example.org>").arg(Copy));
        else EXPECT_EQ(ID, C.MessageID);
        // Copies in folders that are kept on the server are uploaded with acAppendMessage. The
        // copy in the local folder must not cause a request.
        EXPECT_EQ(Queued(acAppendMessage, C.Target, Copy), C.Uploaded);
        F->close();
    }
}

// Follows one message through the marks, the star, the archive and the move menu. B lies beside it
// and Sub in a subfolder, so that marking the whole folder can be seen to reach the first and stop
// before the second.
TEST_F(ReaderCommands, readMarksStarArchiveAndMarkAllStayInTheirFolder) {
    const qint64 A = StoreIn(Projects, QStringLiteral("one"));
    const qint64 B = StoreIn(Projects, QStringLiteral("two"));
    const qint64 Sub = StoreIn(Alpha, QStringLiteral("below"));
    // The two messages are made unread directly in the database and read back at once. Otherwise
    // the later check that B became read could pass without anything having happened.
    for (qint64 ID : {B, Sub}) {
        TMessageList L(*DB);
        L.Load(QString::number(ID));
        ASSERT_EQ(L.Count(), 1);
        L.Get(0)->SetUnread(true);
        L.Get(0)->Store(false);
        ASSERT_EQ(UnreadOf(ID), 1);
    }
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    // Shown means read; the marks go both ways from there.
    EXPECT_EQ(F->MarkAsRead->isVisible(), F->FMessage->Unread());
    EXPECT_NE(F->MarkAsUnread->isVisible(), F->FMessage->Unread());
    F->MarkAsUnread->trigger();
    EXPECT_EQ(UnreadOf(A), 1);
    EXPECT_TRUE(F->MarkAsRead->isVisible());
    EXPECT_FALSE(F->MarkAsUnread->isVisible());
    F->MarkAsRead->trigger();
    EXPECT_EQ(UnreadOf(A), 0);
    EXPECT_TRUE(Queued(acChangeFlags, Projects, A, QStringLiteral("\\Seen")));
    // A is made unread once more, so that marking all has to change the open message as well as
    // the other one in the folder.
    F->MarkAsUnread->trigger();
    EXPECT_EQ(UnreadOf(A), 1);
    F->MarkAllMI->trigger();
    EXPECT_EQ(UnreadOf(A), 0);
    EXPECT_EQ(UnreadOf(B), 0);
    EXPECT_EQ(UnreadOf(Sub), 1) << "subfolders are left alone";
    F->MarkStar->trigger();
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Flagged from MessageView where idMessage=:P0"), A), 1);
    EXPECT_TRUE(Queued(acChangeFlags, Projects, A, QStringLiteral("\\Flagged")));
    EXPECT_TRUE(F->Archive->isEnabled());
    F->Archive->trigger();
    EXPECT_EQ(FolderOf(A), Folder(mftArchive));
    EXPECT_TRUE(Queued(acMoveMessages, Projects, A));
    // Once the message lies in the archive, archiving it again makes no sense. The command's state
    // is worked out anew by UpdateCommands.
    F->UpdateCommands();
    EXPECT_FALSE(F->Archive->isEnabled());
    // The commands are on the window's bar; the Move to menu lists the
    // account with its folders, a parent folder first as itself.
    auto* Bar = F->findChild<QToolBar*>(QStringLiteral("ButtonsTB"));
    ASSERT_TRUE(Bar);
    // BarItem gives the action that stands for a command on the bar. It is a separate object, so
    // an item can be taken off the bar while the command stays in the menus.
    EXPECT_TRUE(Bar->actions().contains(F->FButtonsBar->BarItem(F->DeleteAC)));
    EXPECT_NE(F->FButtonsBar->BarItem(F->DeleteAC), F->DeleteAC) << "the bar has its own item";
    // The menu is filled when it is about to open. Sending the signal by hand fills it without
    // showing a pop-up, which would wait for input.
    emit F->MoveToSMI->aboutToShow();
    QMenu* Work = nullptr;
    for (QAction* A : F->MoveToSMI->actions())
        if (A->menu() && A->text() == Account->GetName()) Work = A->menu();
    ASSERT_TRUE(Work);
    QMenu* ProjectsMenu = nullptr;
    for (QAction* A : Work->actions())
        if (A->menu() && A->text() == QStringLiteral("Projects")) ProjectsMenu = A->menu();
    ASSERT_TRUE(ProjectsMenu);
    // A folder with subfolders becomes a submenu, and a submenu title cannot be chosen as a
    // target. So its first entry stands for the folder itself, then comes a separator and then the
    // children, here Alpha.
    ASSERT_GE(ProjectsMenu->actions().size(), 3);
    EXPECT_EQ(ProjectsMenu->actions()[0]->text(), GetLangStr(6684));
    EXPECT_TRUE(ProjectsMenu->actions()[1]->isSeparator());
    EXPECT_EQ(ProjectsMenu->actions()[2]->text(), QStringLiteral("Alpha"));
    ProjectsMenu->actions()[2]->trigger();
    EXPECT_EQ(FolderOf(A), Alpha);
    EXPECT_TRUE(Queued(acMoveMessages, Folder(mftArchive), A));
    // An id that no folder has must leave the message where it is, as a folder can disappear while
    // a menu that lists it is still open.
    F->MoveToFolder(-12345);
    EXPECT_EQ(FolderOf(A), Alpha) << "a folder that is gone changes nothing";
}

// The star command changes its picture with the state of the message: 57 when starred and 32 when
// not. Both the command and its item on the bar are compared by pixels, since an index alone would
// not show that the icon was really replaced.
TEST_F(ReaderCommands, theStarCommandShowsTheStarredOrPlainStarOfTheButtonPictures) {
    vexatest::TTestImageLists Lists;
    TImageList* Buttons = MainImageList(TMainImageList::ButtonsIL);
    ASSERT_TRUE(Buttons);
    const qint64 A = StoreIn(Projects, QStringLiteral("starred"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    const auto Shows = [&](QAction* Action, int Index) {
        // Both sides are converted to the same image format before they are compared, as a picture
        // that has passed through an icon may come back in another one.
        const QImage Want = Buttons->Pixmap(Index).toImage().convertToFormat(QImage::Format_ARGB32);
        return !Action->icon().isNull() &&
               Action->icon().pixmap(Want.size()).toImage().convertToFormat(QImage::Format_ARGB32) == Want;
    };
    // The message starts without a star and each round triggers the command once, so the expected
    // values alternate. The third round shows that the starred picture returns after it was taken
    // away.
    for (const int Flagged : {1, 0, 1}) {
        SCOPED_TRACE(Flagged);
        F->MarkStar->trigger();
        F->UpdateCommands();
        ASSERT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Flagged from MessageView where idMessage=:P0"), A), Flagged);
        const int Index = Flagged ? 57 : 32;
        EXPECT_EQ(F->MarkStar->property("ImageIndex").toInt(), Index);
        EXPECT_TRUE(Shows(F->MarkStar, Index));
        EXPECT_TRUE(Shows(F->FButtonsBar->BarItem(F->MarkStar), Index)) << "the bar's own item follows";
    }
    // An index whose place the list only fills holds no picture.
    EXPECT_TRUE(MessageWindowPicture(31).isNull());
    EXPECT_TRUE(MessageWindowPicture(-1).isNull());
}

// Save is available only while the subject differs from what is stored. A save writes the database
// and queues an upload, since a message on the server can only be replaced as a whole; storing as
// a template then makes a copy and closes the reader.
TEST_F(ReaderCommands, anEditedSubjectIsStoredAndUploadedAndATemplateCopyClosesTheReader) {
    const qint64 A = StoreText(QStringLiteral("old subject"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    F->UpdateCommands();
    EXPECT_FALSE(F->SaveAC->isEnabled());
    F->SubjectEd->setText(QStringLiteral("new subject"));
    EXPECT_TRUE(F->SaveAC->isEnabled());
    F->SaveAC->trigger();
    {
        TMessageList L(*DB);
        L.Load(QString::number(A));
        ASSERT_EQ(L.Count(), 1);
        EXPECT_EQ(L.Get(0)->GetSubject(), QStringLiteral("new subject"));
    }
    EXPECT_TRUE(Queued(acAppendMessage, Inbox, A));
    EXPECT_FALSE(F->SaveAC->isEnabled());
    // A subject outside ASCII goes into the stored and uploaded message as
    // encoded words, as a mail parser we did not write reads it.
    const QString Accented = QStringLiteral(u"Grüße zum Fest \u20ac");
    F->SubjectEd->setText(Accented);
    F->SaveAC->trigger();
    {
        TMessageList L(*DB);
        L.Load(QString::number(A));
        ASSERT_EQ(L.Count(), 1);
        EXPECT_EQ(L.Get(0)->GetSubject(), Accented);
        const QByteArray Source = L.Get(0)->SourceFull();
        // The stored source goes to a Python script on its standard input. The script first
        // rejects any byte of 128 or more in the header block and then decodes the subject with
        // Python's own mail parser, so a wrong encoding cannot be hidden by the same mistake in
        // our decoder.
        const vexatest::TJudgeResult Judge = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, email, email.policy
raw = sys.stdin.buffer.read()
head = raw.split(b'\r\n\r\n', 1)[0]
assert all(b < 128 for b in head), 'raw 8-bit bytes in the header block'
m = email.message_from_bytes(raw, policy=email.policy.default)
assert str(m['Subject']) == 'Gr\u00fc\u00dfe zum Fest \u20ac', str(m['Subject'])
print('ok')
)PY"),
                                                                      {}, Source);
        EXPECT_TRUE(Judge.Ok()) << vexatest::S(Judge.Describe()) << Source.left(800).constData();
    }
    QPointer<TMessageForm> Alive(F);
    // The template is a new row in the templates folder: an unread draft whose Message-ID is built
    // from its own row id, without the underscores that ordinary copies get. Here the ids are
    // compared with the brackets, as they are stored.
    const qint64 Template = F->SaveAsTemplateExecute();
    ASSERT_GT(Template, 0);
    QTRY_VERIFY(!Alive || !Alive->isVisible());
    TMessageList L(*DB);
    L.Load(QString::number(Template));
    ASSERT_EQ(L.Count(), 1);
    TMessage* T = L.Get(0);
    EXPECT_EQ(T->idFolder(), Folder(mftTemplates));
    EXPECT_EQ(T->MessageStatus(), msDraft);
    EXPECT_TRUE(T->Unread());
    EXPECT_EQ(T->HeaderValue(QStringLiteral("Message-ID")).trimmed(), QStringLiteral("<%1@example.org>").arg(Template));
    EXPECT_EQ(FolderOf(A), Inbox) << "the original stays";
}

// A copy and the template keep the message's attachments.
TEST_F(ReaderCommands, aCopyAndATemplateKeepTheAttachments) {
    // 2017 bytes with a recognisable start, so an attachment that is cut off or left empty would
    // be noticed by the comparison of the whole data.
    const QByteArray Data = QByteArray("PK template file ") + QByteArray(2000, 't');
    const qint64 A = Store(QByteArray("From: Sender <sender@example.org>\r\nTo: me@example.org\r\nSubject: form\r\n"
                                      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                      "--b\r\nContent-Type: text/plain\r\n\r\nfill it in\r\n"
                                      "--b\r\nContent-Type: application/octet-stream; name=\"form.bin\"\r\n"
                                      "Content-Disposition: attachment; filename=\"form.bin\"\r\n"
                                      "Content-Transfer-Encoding: base64\r\n\r\n") +
                           Data.toBase64() + "\r\n--b--\r\n");
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    // Loads the message again from the database under its own id, so the check does not rely on
    // anything the window still holds. The attachment's name and bytes and the body text are all
    // compared, as a copy could keep one and lose the others.
    auto ExpectWhole = [&](qint64 ID, const char* What) {
        TMessageList L(*DB);
        L.Load(QString::number(ID));
        ASSERT_EQ(L.Count(), 1) << What;
        TAttachmentList& Files = L.Get(0)->GetAttachments();
        Files.Load(true);
        ASSERT_EQ(Files.Count(), 1) << What;
        EXPECT_EQ(Files.Get(0)->FileName(), QStringLiteral("form.bin")) << What;
        EXPECT_EQ(Files.Get(0)->GetDataStream().Data(), Data) << What;
        EXPECT_TRUE(L.Get(0)->DecodedBodyText().contains(QStringLiteral("fill it in"))) << What;
    };
    const qint64 Copy = F->CopyToFolder(Projects);
    ASSERT_GT(Copy, 0);
    ExpectWhole(Copy, "the copy");
    const qint64 Template = F->SaveAsTemplateExecute();
    ASSERT_GT(Template, 0);
    ExpectWhole(Template, "the template");
}

// TagsPanelSpan is called without a window, so the cases are plain arithmetic. The expected values
// are built from scaled constants, as the function's margins grow with the screen's resolution and
// fixed numbers would fail on a scaled display.
TEST(ReaderTagChips, thePanelFollowsTheSubjectOrTakesTheRightPartOfTheLine) {
    const int S13 = ScaleByDPI(13), S10 = ScaleByDPI(10), S40 = ScaleByDPI(40);
    struct Case {
        const char* Name;
        // Unscaled, the first case starts at 50 + 100 + 13 = 163 and is 600 - 10 - 163 = 427 wide.
        // In the second, 50 + 550 is the full 600, so the start is 600 - 120 = 480. The third
        // stops at half of 550, giving 50 + 275 = 325. The fourth starts at 50 + 40 = 90, which
        // leaves a width of 0 and not a negative one.
        int W, L, T, N, Left, Width;
    } const Cases[] = {
        {"room after the text", 600, 50, 100, 120, 50 + 100 + S13, 600 - S10 - (50 + 100 + S13)},
        {"a long subject: the chips' width from the right", 600, 50, 500, 120, 50 + 550 - 120,
         600 - S10 - (50 + 550 - 120)},
        {"many chips: half of the line", 600, 50, 300, 400, 50 + 275, 600 - S10 - 325},
        {"a narrow header: at least 40 from the subject", 100, 50, 60, 100, 50 + S40, std::max(0, 100 - S10 - 50 - S40)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TMessageForm::TTagsSpan Span = TMessageForm::TagsPanelSpan(C.W, C.L, C.T, C.N);
        EXPECT_EQ(Span.Left, C.Left);
        EXPECT_EQ(Span.Width, C.Width);
    }
}

namespace {

// Adds tags and the tag dialogs to the command fixture. The dialogs are replaced by hooks that
// answer from NewTag and PickedTags, so a test sets these members first and then triggers the
// command that would open the dialog.
class ReaderTagsAndCategory : public ReaderCommands {
protected:
    void SetUp() override {
        ReaderCommands::SetUp();
        if (HasFatalFailure()) return;
        TagNames.Assign({QStringLiteral("red"), QStringLiteral("blue")});
        TagEditingHooks().CreateTagsFrame = [](QWidget* Parent) -> ITagsFrame* { return new TTagsFrameNew(Parent); };
        // An empty NewTag acts as a cancelled dialog, since the hook then returns false.
        TagEditingHooks().EditTagProperties = [this](QWidget*, QString& Name) {
            Name = NewTag;
            return !NewTag.isEmpty();
        };
        // Remembers whether the caller asked the picker to store the item. The reader passes false
        // and stores the tags itself, so that the server request is queued together with the
        // change.
        TagEditingHooks().EditItemTags = [this](QWidget*, QPoint, TVexaItem& Item, bool Store) {
            PickerStored = Store;
            Item.SetTags(PickedTags);
            return true;
        };
    }
    void TearDown() override {
        // The hooks capture this fixture and the tag names are shared by the whole program, so
        // both are cleared before the base class closes down.
        TagEditingHooks() = {};
        TagNames.Clear();
        ReaderCommands::TearDown();
    }
    QString TagsOf(qint64 idMessage) {
        TMessageList L(*DB);
        L.Load(QString::number(idMessage));
        // A missing message gives a text that no tag list can have. An empty string then clearly
        // means a message without tags.
        return L.Count() ? L.Get(0)->GetTags() : QStringLiteral("<gone>");
    }
    static QAction* Entry(QMenu* Menu, const QString& Text) {
        for (QAction* A : Menu->actions())
            if (A->text() == Text) return A;
        return nullptr;
    }
    QString NewTag;
    QString PickedTags;
    bool PickerStored = true;
};

} // namespace

// Goes through each way of changing tags: both menus, adding, the picker, a chip's delete and
// removing all. After each one the tags are read back from the database, so a change that only
// reached the screen would fail.
TEST_F(ReaderTagsAndCategory, everyTagChangeIsStoredReplacesTheServersFlagsAndLaysTheChipsOut) {
    const qint64 A = StoreIn(Projects, QStringLiteral("tagged"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    F->resize(800, 600);
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return F->TagsPan->isVisible(); }, 5000));
    EXPECT_TRUE(F->TagsBtn->isVisible());
    // The menu lists the known tags after its five entries, each a toggle.
    emit F->TagsMI->aboutToShow();
    QAction* Red = Entry(F->TagsMI, QStringLiteral("red"));
    ASSERT_TRUE(Red);
    EXPECT_FALSE(Red->isChecked());
    Red->trigger();
    EXPECT_EQ(TagsOf(A), QStringLiteral("red"));
    // The request carries the complete flag string of the message and not just the tag that
    // changed, so the expected value is taken from the message after the change.
    EXPECT_TRUE(Queued(acChangeFlags, Projects, A, F->FMessage->GetFlagsStr()));
    const int WithOne = F->TagsFrameNew->TagsWidth();
    EXPECT_GT(WithOne, 0) << "the chip is shown";
    // The "..." pop-up's menu is the same: the entry now checked removes it.
    emit F->TagsOMI->aboutToShow();
    QAction* RedAgain = Entry(F->TagsOMI, QStringLiteral("red"));
    ASSERT_TRUE(RedAgain);
    EXPECT_TRUE(RedAgain->isChecked());
    RedAgain->trigger();
    EXPECT_EQ(TagsOf(A), QString());
    // Add asks for a new tag; the picker's choice is stored by the reader.
    NewTag = QStringLiteral("green");
    F->TagsAddMIClick();
    EXPECT_EQ(TagsOf(A), QStringLiteral("green"));
    PickedTags = QStringLiteral("blue,red");
    F->TagsBtn->click();
    // The picker was told not to store, so the tags found in the database were written by the
    // reader. They also come back in the program's own form: "blue,red" is read as "blue, red".
    EXPECT_FALSE(PickerStored);
    EXPECT_EQ(TagsOf(A), QStringLiteral("blue, red"));
    // Two chips must take more room than the single one measured earlier. This shows that the
    // frame was filled again after the picker closed.
    EXPECT_GT(F->TagsFrameNew->TagsWidth(), WithOne);
    // A chip's delete removes that tag; remove all empties them.
    F->RemoveTag(QStringLiteral("blue"));
    EXPECT_EQ(TagsOf(A), QStringLiteral("red"));
    F->TagsRemoveAllMIClick();
    EXPECT_EQ(TagsOf(A), QString());
    EXPECT_TRUE(Queued(acChangeFlags, Projects, A, F->FMessage->GetFlagsStr()));
    // The panel lies on the subject's line, ending 10 before the right edge.
    const QRect Pan = F->TagsPan->geometry();
    EXPECT_EQ(Pan.y(), F->SubjectEd->y());
    // QRect::right() is the last pixel inside the rectangle, one less than x plus width, so 1 is
    // added to get the edge itself.
    EXPECT_EQ(Pan.right() + 1, F->AllHeadersPan->width() - ScaleByDPI(10));
    // Editing a writable subject hides the chips; leaving shows them again.
    F->SubjectEd->setReadOnly(false);
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    // The focus has to start outside the subject, so that moving into it is a real change. It then
    // goes to the subject and back to the body, and the chips must disappear and return.
    F->TextMem->show();
    F->TextMem->setFocus();
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return F->TextMem->hasFocus(); }, 5000));
    F->SubjectEd->setFocus();
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return F->TagsPan->isHidden(); }, 5000));
    F->TextMem->setFocus();
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return F->TagsPan->isVisible(); }, 5000));
}

// A category can be set from the box or from the menu, and both offer a last entry that opens the
// dialog for managing categories. That entry must not be stored as if it were a category itself.
TEST_F(ReaderTagsAndCategory, theCategoryBoxAndMenusStoreTheCategoryAndTheLastEntryManagesThem) {
    TCategoryList Categories(*DB);
    Categories.Load();
    TCategory* Business = Categories.AddNew();
    Business->SetName(QStringLiteral("Clients of ours"));
    TCategory* Private = Categories.AddNew();
    Private->SetName(QStringLiteral("Home of ours"));
    Categories.Store(false);
    const qint32 idBusiness = Business->idCategory(), idPrivate = Private->idCategory();
    const qint64 A = StoreText(QStringLiteral("sorted"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    auto CategoryOf = [&] {
        return DB->ReadFieldAsInteger(QStringLiteral("select coalesce(Category,0) from MessageView where idMessage=:P0"), A);
    };
    // None, the categories and the manage entry.
    Categories.Load(CategoryTypeBit(ctCategory));
    // Index 0 is no category, the categories follow from 1, and the manage entry comes last. With
    // two categories it has index 3 and the box has 4 entries.
    const int Manage = int(Categories.Count()) + 1;
    ASSERT_EQ(F->CategoryCB->count(), Manage + 1);
    EXPECT_EQ(F->CategoryCB->itemText(Manage), GetLangStr(2003));
    const int BusinessIndex = F->CategoryCB->findText(QStringLiteral("Clients of ours"));
    ASSERT_GT(BusinessIndex, 0);
    F->CategoryCBChange(BusinessIndex);
    EXPECT_EQ(CategoryOf(), idBusiness);
    EXPECT_EQ(F->CategoryCB->currentIndex(), BusinessIndex);
    // Choosing the first entry clears the category. The query turns a null into 0, so either way
    // of storing no category passes.
    F->CategoryCBChange(0);
    EXPECT_EQ(CategoryOf(), 0);
    // The menu checks the current one and sets the chosen one.
    emit F->CategoryOMI->aboutToShow();
    QAction* PrivateItem = nullptr;
    for (QAction* Item : F->CategoryOMI->actions())
        if (Item->text().startsWith(QStringLiteral("Home of ours"))) PrivateItem = Item;
    ASSERT_TRUE(PrivateItem);
    PrivateItem->trigger();
    EXPECT_EQ(CategoryOf(), idPrivate);
    EXPECT_EQ(F->CategoryCB->currentText(), QStringLiteral("Home of ours"));
    // The manage entry runs the dialog; Cancel refills the box unchanged.
    const auto Dialog = vexauitest::Once<QDialog>([](QDialog* D) { D->reject(); });
    F->CategoryCBChange(Manage);
    EXPECT_TRUE(*Dialog);
    EXPECT_EQ(CategoryOf(), idPrivate);
    EXPECT_EQ(F->CategoryCB->count(), Manage + 1);
    // The box had moved to the manage entry when the dialog opened. After Cancel it must show the
    // message's real category again, or the user would see the manage text as the current choice.
    EXPECT_EQ(F->CategoryCB->currentText(), QStringLiteral("Home of ours"));
    // OK with no category focused chooses none: the message keeps its own,
    // from the box and from the menu's entry alike.
    auto OKWithoutFocus = [](QDialog* D) {
        auto* C = dynamic_cast<TCategoryDialog*>(D);
        ASSERT_TRUE(C);
        // An invalid index takes the focus off every row, so OK has no category to give back. The
        // message must then keep the one it has and not be set to none.
        C->FocusRow(QModelIndex());
        C->OKBtn->click();
    };
    const auto Unfocused = vexauitest::Once<QDialog>(OKWithoutFocus);
    F->CategoryCBChange(Manage);
    EXPECT_TRUE(*Unfocused);
    EXPECT_EQ(CategoryOf(), idPrivate);
    emit F->CategoryOMI->aboutToShow();
    QAction* Edit = F->CategoryOMI->actions().isEmpty() ? nullptr : F->CategoryOMI->actions().last();
    ASSERT_TRUE(Edit);
    const auto FromMenu = vexauitest::Once<QDialog>(OKWithoutFocus);
    Edit->trigger();
    EXPECT_TRUE(*FromMenu);
    EXPECT_EQ(CategoryOf(), idPrivate);
}

// Deleting an attachment rewrites the stored message. The size in the database has to shrink,
// since the list and the storage figures read it from there, and the window loads the message anew
// without the file.
TEST_F(ReaderTagsAndCategory, aDeletedAttachmentResizesStoresAndShowsTheMessageAgain) {
    const qint64 A = Store(QByteArray("From: Sender <sender@example.org>\r\nTo: me@example.org\r\nSubject: files\r\n"
                                      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                      "--b\r\nContent-Type: text/plain\r\n\r\nsee the file\r\n"
                                      "--b\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
                                      "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
                                      "Content-Transfer-Encoding: base64\r\n\r\n") +
                           QByteArray(4000, 'x').toBase64() + "\r\n--b--\r\n");
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    TAttachmentList* List = F->AttachmFilesFrame1->GetAttachments();
    ASSERT_TRUE(List);
    ASSERT_EQ(List->Count(), 1);
    const int Before = DB->ReadFieldAsInteger(QStringLiteral("select MsgSize from MessageView where idMessage=:P0"), A);
    {
        TPromptAnswerer Answers;
        // The deletion asks for confirmation first. The answer has to be in place before the call,
        // as the prompt is shown within it.
        Answers.AnswerButton(IDYES);
        F->AttachmFilesFrame1->DeleteExecute(0);
    }
    WaitForBody(*F);
    const int After = DB->ReadFieldAsInteger(QStringLiteral("select MsgSize from MessageView where idMessage=:P0"), A);
    EXPECT_LT(After, Before);
    ASSERT_TRUE(F->FMessage);
    // The list is fetched from the frame again, because showing the message anew may have replaced
    // the one read before the deletion.
    EXPECT_EQ(F->AttachmFilesFrame1->GetAttachments()->Count(), 0) << "shown again without it";
}

// The neighbours come from the mail window's list, not from a hook as in the command tests. Moving
// on in the reader must also move the selection in the list, so that both windows stay on the same
// message.
TEST_F(ReaderTagsAndCategory, nextAndPreviousWalkTheMailListAndSelectTheShownMessage) {
    const qint64 A = StoreText(QStringLiteral("first"));
    const qint64 B = StoreText(QStringLiteral("second"));
    TMailForm& Mail = OpenForm();
    Mail.LoadFolderTree(true, Inbox);
    // The list loads in the background. The test waits until its timer has stopped and loading is
    // over before it rebuilds the list in a known state.
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return !Mail.ShowMessagesTimer->isActive() && !Mail.FLoading; }, 5000));
    Mail.RebuildMessageList(true, QString(), true);
    // GetMessage returns 0 when there is no neighbour. With two messages in the list, A has one on
    // exactly one side, so the sum differs from 0 as long as both are listed.
    ASSERT_NE(Mail.GetMessage(Inbox, A, true) + Mail.GetMessage(Inbox, A, false), 0) << "the list holds both";
    // The order of the two depends on how the list is sorted. The test asks which one comes second
    // and names them accordingly, so that it holds for either direction.
    const bool BAfterA = Mail.GetMessage(Inbox, A, true) == B;
    const qint64 First = BAfterA ? A : B, Second = BAfterA ? B : A;
    TMessageForm* F = Open(First);
    ASSERT_TRUE(F);
    F->UpdateCommands();
    EXPECT_TRUE(F->ViewNext->isEnabled());
    EXPECT_FALSE(F->ViewPrev->isEnabled());
    F->ViewNext->trigger();
    ASSERT_TRUE(F->FMessage);
    EXPECT_EQ(F->FMessage->idItem(), Second);
    EXPECT_EQ(Reader(Second), F);
    EXPECT_EQ(Mail.GetFocusedMessageID(), Second) << "the list selects the shown message";
    F->UpdateCommands();
    EXPECT_FALSE(F->ViewNext->isEnabled());
    EXPECT_TRUE(F->ViewPrev->isEnabled());
    // A message of another folder has no neighbours in this list.
    TMessageForm* Other = Open(StoreIn(Projects, QStringLiteral("elsewhere")));
    ASSERT_TRUE(Other);
    Other->UpdateCommands();
    EXPECT_FALSE(Other->ViewNext->isEnabled());
    EXPECT_FALSE(Other->ViewPrev->isEnabled());
    CloseAllMessageWindows();
    CloseForm();
}

// A rule made from a message starts with the sender's address and the exact subject. A third
// condition on the account is added only for incoming mail when there is more than one account, as
// with a single one it would say nothing.
TEST_F(ReaderTagsAndCategory, aRuleFromTheMessageAndItsSenderInTheContactsFromTheOptionsPopup) {
    struct Case {
        const char* Name;
        qint64 Folder;
        bool SecondAccount, AccountCondition, Outgoing;
    } const Cases[] = {
        {"one account", Inbox, false, false, false},
        {"below Sent Items", SentSub, true, false, true},
        {"two accounts", Inbox, true, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The cases share one database and the second account stays once it is added. The case
        // with a single account therefore has to come first, and the count is checked so that no
        // third account is made.
        if (C.SecondAccount && Accounts->Count() < 2) AddAccount(QStringLiteral("Second"), 1, false);
        TMessageForm* F = Open(StoreIn(C.Folder, QStringLiteral("Rules")));
        ASSERT_TRUE(F);
        TMailRule* Rule = nullptr;
        // The rule comes back through the reference argument, while the returned list is held in a
        // local for as long as the rule is being read.
        const std::unique_ptr<TMailRuleList> Rules = F->RuleFromMessage(Rule);
        ASSERT_TRUE(Rule);
        ASSERT_EQ(Rule->ConditionsCount(), C.AccountCondition ? 3 : 2);
        EXPECT_EQ(Rule->GetCondition(0)->Field, rfFrom);
        EXPECT_EQ(Rule->GetCondition(0)->Text, QStringLiteral("sender@example.org"));
        EXPECT_EQ(Rule->GetCondition(1)->Field, rfSubject);
        EXPECT_EQ(Rule->GetCondition(1)->Check, rcEquals);
        EXPECT_EQ(Rule->GetCondition(1)->Text, QStringLiteral("Rules"));
        if (C.AccountCondition) EXPECT_EQ(Rule->GetCondition(2)->Text, QString::number(Account->GetidAccount()));
        EXPECT_TRUE(Rule->ApplyAll());
        // A message in a folder below Sent Items gives a rule for outgoing mail, and such a rule
        // has no account condition although two accounts exist by then.
        EXPECT_EQ(Rule->ApplyToOutMessages(), C.Outgoing);
        F->close();
    }
    // Both commands are in the "..." pop-up and the Edit menu.
    TMessageForm* F = Open(StoreText(QStringLiteral("Contact")));
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->OptionsPM->actions().contains(F->RuleFromMessageMI));
    EXPECT_TRUE(F->OptionsPM->actions().contains(F->AddSenderToContOMI));
    // The sender becomes a contact; Cancel in its editor takes it back.
    auto ContactsWith = [&] {
        TContactList Contacts(*DB);
        Contacts.LoadAll();
        return Contacts.FindText(QStringLiteral("sender@example.org")) >= 0 ? 1 : 0;
    };
    // The contact is stored before its editor opens, so cancelling must remove it again. The
    // cancelled round runs first, and it must leave no contact behind, or the second round could
    // not tell a new contact from an old one.
    for (const bool Keep : {false, true}) {
        SCOPED_TRACE(Keep ? "kept" : "cancelled");
        int Edited = 0;
        SetEditContactModalHook([&](TDB&, qint64, bool) {
            ++Edited;
            return Keep;
        });
        F->AddSenderToContOMI->trigger();
        EXPECT_EQ(Edited, 1);
        EXPECT_EQ(ContactsWith(), Keep ? 1 : 0);
    }
    SetEditContactModalHook({});
}

// --- the quick reply, the picture menu, zoom and the bars ------------------------------

namespace {

// What the reader passed when it asked for a composer. The tests compare these values and need no
// editor window for it.
struct TEditorCall {
    qint64 idAccount = 0;
    qint64 idMessage = 0;
    qint64 idOriginal = 0;
    TReplyType Type = rtNone;
    QString Params;
};

// Replaces the composer by a hook that records each call. FailSend makes a quick send fail after
// the composer took it, while Refuse makes the request for a composer itself fail; the reader has
// to react differently to the two.
class ReaderQuickReply : public ReaderWindow {
protected:
    void SetUp() override {
        ReaderWindow::SetUp();
        TMailIdentity* Identity = Account->GetDefIdentity();
        Identity->SetEmail(QStringLiteral("me@example.org"));
        Identity->Store(false);
        const qint64 idIdentity = Identity->GetidIdentity();
        Account->SetidIdentity(0);
        Account->SetidIdentity(idIdentity);
        Account->Store(false);
        Settings::Mail::CheckForMissingAttachments = false;
        SetOpenMessageEditorHook([this](qint64 idAccount, qint64, qint64 idMessage, qint64 idOriginal,
                                        TReplyType Type, const QString& Params) {
            Calls.push_back({idAccount, idMessage, idOriginal, Type, Params});
            // The result of a quick send does not come back as the return value but through this
            // shared flag, so it is set on each call. The return value only says whether a
            // composer took the request.
            MessageWindows::QuickSendFailed = FailSend;
            return !Refuse;
        });
    }
    // The drafts and settings live outside the fixture and would reach the next test. The hook
    // refers to this object, so it is removed before anything else.
    void TearDown() override {
        SetOpenMessageEditorHook({});
        Settings::Mail::CheckForMissingAttachments.Reset();
        Settings::Layout::MailZoomScale.Reset();
        Settings::MsgView::ShowButtons.Reset();
        Settings::MsgView::ShowMenuBar.Reset();
        Settings::MsgView::ShowStatusBar.Reset();
        Settings::Contacts::CollectEmails.Reset();
        QuickReplyDraftTexts().clear();
        QuickReplyDraftAttachments().clear();
        ReaderWindow::TearDown();
    }
    static QTextEdit* Editor(TMessageForm& F) { return F.QREditEd->RichViewEdit(); }
    std::vector<TEditorCall> Calls;
    bool FailSend = false;
    bool Refuse = false;
};

} // namespace

// A draft is kept as one text line made of the message id, an equals sign and the text. It is
// filled into the panel when the message is opened, kept after a failed send and removed after a
// successful one.
TEST_F(ReaderQuickReply, sendsThroughTheComposerAndForgetsTheDraftUnlessTheSendFailed) {
    const qint64 A = StoreText(QStringLiteral("Question"));
    // The draft must be in the list before the window opens, because it is restored while the
    // message is being shown.
    QuickReplyDraftTexts() << QString::number(A) + QStringLiteral("=Half written");
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->QuickReplyPnl->isVisibleTo(F));
    // A plain message: the editor in text mode, the draft restored.
    EXPECT_TRUE(F->QRTextMode());
    EXPECT_EQ(Editor(*F)->toPlainText(), QStringLiteral("Half written"));
    EXPECT_TRUE(F->QRSendBtn->isEnabled());
    ASSERT_GE(F->QRSenderCB->count(), 1);
    EXPECT_EQ(F->QRSenderCB->currentData().toString(), QStringLiteral("me@example.org"));
    EXPECT_FALSE(F->QREncryptBtn->isVisibleTo(F)) << "no keys, no encryption";
    EXPECT_GT(F->QRMinHeight, 0);

    // A send the composer could not store keeps everything.
    FailSend = true;
    Editor(*F)->setPlainText(QStringLiteral("Yes, agreed"));
    QTemporaryDir Dir;
    // The name contains a comma and a space is missing after it on purpose of neither; it must
    // reach the composer whole, since file names are passed on within a larger text and a split at
    // the comma would produce two wrong files.
    const QString File = Dir.filePath(QStringLiteral("a,b.txt"));
    {
        QFile Out(File);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write("x");
    }
    F->SetQRFiles({File});
    F->QRSendBtnClick();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Type, rtReply);
    EXPECT_EQ(Calls[0].idMessage, 0);
    EXPECT_EQ(Calls[0].idOriginal, A);
    EXPECT_EQ(Calls[0].idAccount, Account->GetidAccount());
    // The parameters are one text that starts with a marker for quick replies and then holds named
    // values such as Text and Ident. Encrypt is left out entirely when it is not wanted, so its
    // absence is what is checked.
    EXPECT_TRUE(Calls[0].Params.startsWith(QStringLiteral("$$$qr$$$=")));
    EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("Text=Yes")));
    EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("Ident=%1").arg(Account->GetDefIdentity()->GetidIdentity())));
    EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("a,b.txt")));
    EXPECT_FALSE(Calls[0].Params.contains(QStringLiteral("Encrypt")));
    // The failed send must change nothing in the panel: the text is still there and the button
    // still works, so the user can simply try again.
    EXPECT_TRUE(F->QRSendBtn->isEnabled());
    EXPECT_EQ(Editor(*F)->toPlainText(), QStringLiteral("Yes, agreed"));

    // Reply to all; sent: the drafts are forgotten and the panel emptied.
    FailSend = false;
    // Index 1 of the box is reply to all, which changes the type that is passed on and nothing
    // else in this call.
    F->QRReplyCB->setCurrentIndex(1);
    F->QRSendBtnClick();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Type, rtReplyToAll);
    EXPECT_TRUE(Editor(*F)->toPlainText().isEmpty());
    EXPECT_TRUE(F->QRFiles().isEmpty());
    EXPECT_FALSE(F->QRSendBtn->isEnabled());
    // Removing the drafts means removing the lines that start with this id and an equals sign.
    // Including the equals sign keeps a message 12 apart from a message 123.
    for (const QString& Line : QuickReplyDraftTexts()) EXPECT_FALSE(Line.startsWith(QString::number(A) + u'='));
    // The mode chosen last stays for the next message in the window.
    F->LoadMessage();
    EXPECT_EQ(F->QRReplyCB->currentIndex(), 1);
}

// Encrypting needs a public key for every recipient and signing needs a key of the sender. When
// one is missing, OK opens the keys window and nothing is sent, while Cancel sends the reply
// without that protection.
TEST_F(ReaderQuickReply, missingKeysAskAndCancelSendsWithoutThemWhileOKOpensTheKeysWindow) {
    const qint64 A = StoreText(QStringLiteral("Keys"),
                               QStringLiteral("\r\nReply-To: sender@example.org\r\nCc: Bob <bob@example.org>"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    // Keeps a copy of the hooks and puts it back at the end of the scope, also when an assertion
    // leaves the test early. The replacements capture local variables and must not outlive it.
    struct TRestore {
        TMessageWindowHooks Saved = MessageWindowHooks();
        ~TRestore() { MessageWindowHooks() = Saved; }
    } Restore;
    QStringList Asked;
    int KeysShown = 0;
    // The sender has a public key, Bob none; no identity can sign.
    MessageWindowHooks().FindPGPPublicKey = [&](TDB&, const QString& Address) {
        Asked << Address;
        return Address == QStringLiteral("sender@example.org") ? QStringLiteral("KEY1") : QString();
    };
    MessageWindowHooks().FindPGPSigningKey = [](TDB&, const QString&) { return QString(); };
    MessageWindowHooks().ShowPGPKeysForm = [&] {
        ++KeysShown;
        return true;
    };
    const struct {
        bool Encrypt;
        int Answer;
        bool Sent;
    } Cases[] = {{true, IDOK, false}, {true, IDCANCEL, true}, {false, IDOK, false}, {false, IDCANCEL, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << (C.Encrypt ? "encrypt " : "sign ") << C.Answer);
        // All cases use the same window, so the records and both switches are set afresh each
        // time. The text has to be written again as well, because a successful send empties the
        // editor.
        Calls.clear();
        Asked.clear();
        KeysShown = 0;
        Editor(*F)->setPlainText(QStringLiteral("Secret answer"));
        F->QREncryptMI->setChecked(C.Encrypt);
        F->QRSignMI->setChecked(!C.Encrypt);
        TPromptAnswerer Answers;
        Answers.AnswerButton(C.Answer);
        F->QRSendBtnClick();
        ASSERT_EQ(Answers.Calls().size(), 1);
        const QString Text = Answers.Calls()[0].Text;
        EXPECT_EQ(Answers.Calls()[0].Caption, GetLangStr(81));
        if (C.Encrypt) {
            // Reply-To repeats the sender, so the sender and the copy are asked for.
            EXPECT_EQ(Asked, (QStringList{QStringLiteral("sender@example.org"), QStringLiteral("bob@example.org")}));
            EXPECT_TRUE(Text.contains(QLatin1String("bob@example.org"))) << vexatest::S(Text);
            // The question names the addresses that have no key. The sender's was found, so that
            // address must not be listed, or the user would look for a key that is already there.
            EXPECT_FALSE(Text.contains(QLatin1String("sender@example.org")));
        } else {
            EXPECT_TRUE(Text.contains(QLatin1String("me@example.org"))) << vexatest::S(Text);
        }
        EXPECT_EQ(KeysShown, C.Sent ? 0 : 1);
        // The hook records a call only when the reply was really handed on, so one call or none
        // tells directly whether the answer stopped the send.
        ASSERT_EQ(Calls.size(), C.Sent ? 1u : 0u);
        QAction* Checked = C.Encrypt ? F->QREncryptMI : F->QRSignMI;
        if (C.Sent) {
            // Cancel goes on without the key's protection and unchecks it.
            EXPECT_FALSE(Checked->isChecked());
            EXPECT_FALSE(Calls[0].Params.contains(C.Encrypt ? QStringLiteral("Encrypt") : QStringLiteral("Sign")));
        } else {
            EXPECT_TRUE(Checked->isChecked());
            EXPECT_EQ(Editor(*F)->toPlainText(), QStringLiteral("Secret answer")) << "nothing sent, the panel as it was";
        }
    }
}

// An HTML message puts the quick reply in formatted mode. Ctrl+Enter sends only while the focus is
// inside it, and a text that speaks of an attachment without having one raises a question before
// the send.
TEST_F(ReaderQuickReply, ctrlEnterSendsFromTheEditorAndTheAttachmentWordAsks) {
    const QString Html = QStringLiteral("<p>Please send it</p>");
    const qint64 A = Store(Raw(QStringLiteral("From: Sender <sender@example.org>\r\nTo: me@example.org\r\nSubject: Html"),
                               Html, "text/html"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    EXPECT_FALSE(F->QRTextMode()) << "an HTML message: formatted mode";
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    Editor(*F)->setFocus();
    // The editor is a compound widget and the focus may lie on a part of it, so the test checks
    // that the focused widget is somewhere inside and sends the keys to that one.
    QTRY_VERIFY(F->QREditEd->isAncestorOf(QApplication::focusWidget()));
    Editor(*F)->setPlainText(QStringLiteral("Here is my cv"));
    // SetUp switches this check off so that other tests are not interrupted by the question. It is
    // needed here, and TearDown resets it.
    Settings::Mail::CheckForMissingAttachments = true;
    {
        // The keyword in lower case still asks; No stops the send.
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDNO);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(6096));
    }
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(Editor(*F)->toPlainText(), QStringLiteral("Here is my cv")) << "Ctrl+Enter typed no line break";
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    }
    // After Yes the call count is one, which also shows that the attempt answered with No left
    // nothing behind that was sent later.
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("my cv")));
    // Ctrl+Enter outside the quick reply sends nothing.
    Editor(*F)->setPlainText(QStringLiteral("again"));
    F->SubjectEd->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(F->SubjectEd));
    QTest::keyClick(F->SubjectEd, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Calls.size(), 1u);
}

// The draft covers the text and the attached files, kept in two lists under the same message id. A
// new window for the message must restore both.
TEST_F(ReaderQuickReply, theEditorsTextIsKeptAsADraftAndTheSplitterKeepsItsBounds) {
    const qint64 A = StoreText(QStringLiteral("Draft"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    F->resize(800, 700);
    // The limits of the panel are worked out from the splitter's height, so the test waits until
    // the resize has reached it and there is enough room for all the cases.
    QTRY_VERIFY(F->QuickReplySpl->height() > 400);
    Editor(*F)->setPlainText(QStringLiteral("not yet sent"));
    F->AddQRFiles({QStringLiteral("/tmp/x.txt")});
    F->SaveQuickReplyDraft();
    EXPECT_TRUE(QuickReplyDraftTexts().contains(QString::number(A) + QStringLiteral("=not yet sent")));
    EXPECT_TRUE(QuickReplyDraftAttachments().contains(QString::number(A) + QStringLiteral("=/tmp/x.txt")));
    // A second window of the message takes the draft up.
    F->close();
    // The first window has to be gone before the message is opened again. Otherwise the request
    // would find that window and the draft would not be read from the lists at all.
    QTRY_VERIFY(!Reader(A));
    TMessageForm* G = Open(A);
    ASSERT_TRUE(G);
    EXPECT_EQ(Editor(*G)->toPlainText(), QStringLiteral("not yet sent"));
    EXPECT_EQ(G->QRFiles(), QStringList{QStringLiteral("/tmp/x.txt")});
    // Below the minimum the panel collapses; above the room it is cut.
    struct Case {
        int Asked;
        bool Zero;
        bool Cut;
    };
    // One pixel below the minimum gives 0, which hides the panel, while the minimum itself is
    // accepted. 100000 is cut to what the splitter has left after its handle and a scaled 110 for
    // the message above.
    const Case Cases[] = {{G->QRMinHeight - 1, true, false}, {G->QRMinHeight, false, false}, {100000, false, true}};
    for (const Case& C : Cases) {
        const int H = G->QuickReplyHeightInBounds(C.Asked);
        if (C.Zero) EXPECT_EQ(H, 0) << C.Asked;
        else if (C.Cut) EXPECT_EQ(H, G->QuickReplySpl->height() - G->QuickReplySpl->handleWidth() - ScaleByDPI(110));
        else EXPECT_EQ(H, C.Asked);
    }
    // The view command hides the panel and remembers it.
    G->ViewQuickReply->trigger();
    EXPECT_FALSE(Settings::MsgView::ShowQuickReply.Get());
    EXPECT_FALSE(G->QuickReplyPnl->isVisibleTo(G));
    G->ViewQuickReply->trigger();
    EXPECT_TRUE(G->QuickReplyPnl->isVisibleTo(G));
}

// Allowing one sender works through the collected addresses, so collecting must be on. When it is
// off the reader asks before switching it on, and Cancel has to leave the setting and the pictures
// as they were.
TEST_F(ReaderQuickReply, picturesForThisSenderOrAlwaysChangeTheSettingsAndShowThePictures) {
    const QString Html = QStringLiteral("<p>x</p><img src=\"https://pictures.example/a.png\">");
    const qint64 A =
        Store(Raw(QStringLiteral("From: Shop <news@shop.example>\r\nSubject: Offer\r\nMessage-ID: <offer@shop.example>"),
                  Html, "text/html"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHasHiddenImages);
    QAction* ThisSender = F->ShowImagesPM->findChild<QAction*>(QStringLiteral("ShowImThisMI"));
    ASSERT_TRUE(ThisSender);
    Settings::Contacts::CollectEmails = false;
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDCANCEL);
        ThisSender->trigger();
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(6120));
    }
    EXPECT_FALSE(Settings::Contacts::CollectEmails.Get());
    EXPECT_TRUE(F->LegacyHasHiddenImages()) << "cancelled: nothing shown";
    Settings::Mail::ImagesCollected = false;
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDOK);
        ThisSender->trigger();
    }
    EXPECT_TRUE(Settings::Contacts::CollectEmails.Get());
    EXPECT_TRUE(Settings::Mail::ImagesCollected.Get());
    EXPECT_FALSE(F->LegacyHasHiddenImages());
    EXPECT_FALSE(F->ShowImagesPan->isVisibleTo(F));
    // The message id passed here is a different one, so the answer cannot come from a permission
    // for the single message. The sender's address alone must be enough.
    EXPECT_FALSE(RemoteImagesBlocked(QStringLiteral("<other@shop.example>"), QStringLiteral("news@shop.example")))
        << "the sender is a collected address now";
    F->close();

    const qint64 B = Store(Raw(QStringLiteral("From: Other <o@else.example>\r\nSubject: Other"), Html, "text/html"));
    TMessageForm* G = Open(B);
    ASSERT_TRUE(G);
    ASSERT_TRUE(G->FHasHiddenImages);
    // Allowing pictures for everyone turns off the blocking and also the exception for collected
    // addresses, which the first half had turned on and which has no use any more.
    G->ShowImagesPM->findChild<QAction*>(QStringLiteral("ShowImAlwaysMI"))->trigger();
    EXPECT_FALSE(Settings::Mail::DontDownloadImages.Get());
    EXPECT_FALSE(Settings::Mail::ImagesCollected.Get());
    EXPECT_FALSE(G->LegacyHasHiddenImages());
    EXPECT_FALSE(G->ShowImagesPan->isVisibleTo(G));
}

// Each step multiplies or divides the zoom by 1.25 and yields a whole number: 100 becomes 125,
// then 156 for 156.25, and going back 124.8 becomes 125. The setting is shared, so a second reader
// starts with the zoom that the first one left.
TEST_F(ReaderQuickReply, ctrlWithKeypadPlusMinusAndTheWheelZoom) {
    // The start value is fixed, because the numbers expected below follow from it step by step.
    Settings::Layout::MailZoomScale = 100;
    const qint64 A = Store(Raw(QStringLiteral("From: s@example.org\r\nSubject: Zoomed"), QStringLiteral("<p>Text</p>"),
                               "text/html"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    F->HTML->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(F->HTML));
    QTest::keyClick(F->HTML, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125);
    // The view's own scale has the screen's scaling taken out of it. On an unscaled display it is
    // 125; where 100 is scaled to 150 it is 12500 / 150, which gives 83 in whole numbers.
    EXPECT_EQ(F->HTML->GetCurrentScale(), 125 * 100 / ScaleByDPI(100));
    QTest::keyClick(F->HTML, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 156);
    QTest::keyClick(F->HTML, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125);
    // Without Ctrl the keypad keys are the view's own.
    QTest::keyClick(F->HTML, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125);
    F->close();

    // The plain-text view: Ctrl with the wheel zooms, the wheel alone scrolls.
    const qint64 B = StoreText(QStringLiteral("Wheel"));
    TMessageForm* G = Open(B);
    ASSERT_TRUE(G);
    QTRY_VERIFY(G->TextMem->isVisible());
    const double Before = G->TextMem->document()->defaultFont().pointSizeF();
    const QPointF At(20, 20);
    // A delta of 120 is one notch of an ordinary wheel, turned away from the user. The event goes
    // to the viewport, since that is the widget under the pointer in a scrolling view.
    QWheelEvent Up(At, G->TextMem->viewport()->mapToGlobal(At), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(G->TextMem->viewport(), &Up);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 156);
    // The setting alone would not show that the plain text view took part. Its font must have
    // grown from the size measured before the wheel event.
    EXPECT_GT(G->TextMem->document()->defaultFont().pointSizeF(), Before);
    QWheelEvent Plain(At, G->TextMem->viewport()->mapToGlobal(At), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(G->TextMem->viewport(), &Plain);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 156);
}

// The settings are changed before the window opens, so that they are seen to be applied at the
// start. After that the menu commands must change both the bar and the stored setting.
TEST_F(ReaderQuickReply, theBarsFollowTheirSettingsAndAltShowsAHiddenMenuBar) {
    Settings::MsgView::ShowButtons = false;
    Settings::MsgView::ShowMenuBar = false;
    const qint64 A = StoreText(QStringLiteral("Bars"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    EXPECT_FALSE(F->Panel1->isVisibleTo(F));
    EXPECT_FALSE(F->TopPan->isVisibleTo(F));
    EXPECT_TRUE(F->StatusBar1->isVisibleTo(F));
    // Every command of the bars has a caption.
    for (QAction* Action : F->ButtonsTB->actions())
        if (!Action->isSeparator() && !qobject_cast<QWidgetAction*>(Action))
            EXPECT_FALSE(Action->text().isEmpty()) << Action->objectName().toStdString();
    for (QAction* Menu : F->TopPan->actions()) EXPECT_FALSE(Menu->text().isEmpty());
    F->ShowButtonsMI->trigger();
    EXPECT_TRUE(Settings::MsgView::ShowButtons.Get());
    EXPECT_TRUE(F->Panel1->isVisibleTo(F));
    F->StatusBarMI->trigger();
    EXPECT_FALSE(Settings::MsgView::ShowStatusBar.Get());
    EXPECT_FALSE(F->StatusBar1->isVisibleTo(F));
    // Alt alone shows the menu bar until no menu is open.
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    F->TextMem->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == F);
    // Pressing and releasing Alt with no other key between shows the hidden menu bar for the
    // moment. It is visible at once after the release and goes away by itself, as no menu was
    // opened.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
    EXPECT_TRUE(F->TopPan->isVisibleTo(F));
    QTRY_VERIFY(!F->TopPan->isVisibleTo(F));
    // Unlike Alt, this command changes the setting, so the bar stays.
    F->MenuBarMI->trigger();
    EXPECT_TRUE(Settings::MsgView::ShowMenuBar.Get());
    EXPECT_TRUE(F->TopPan->isVisibleTo(F));
}

// The picture on a chip tells contacts from strangers: 81 for an address found in the contacts and
// 80 for others. With 41 recipients some chips are hidden, and the more chip has to offer them in
// its menu.
TEST_F(ReaderQuickReply, chipsShowTheContactMarkAndTheMoreChipListsTheHiddenAddresses) {
    // The list is filled with 82 pictures so that the indexes 80 and 81 exist. Each one has its
    // own shade of red.
    TImageList Buttons(nullptr, QStringLiteral("ButtonsIL"), 16, 16);
    for (int i = 0; i < 82; ++i) {
        QImage Image(16, 16, QImage::Format_ARGB32);
        Image.fill(QColor(i, 0, 0));
        Buttons.Add(Image);
    }
    // The list is a local object that the program reaches through a plain pointer, so it is
    // registered just before the window opens and taken out again right after. By then the chips
    // have their icons.
    SetMainImageList(TMainImageList::ButtonsIL, &Buttons);
    TContactList Contacts(*DB);
    TContact* C = Contacts.AddNew();
    C->SetFullName(QStringLiteral("Friend"));
    C->SetFieldByID(5, QStringLiteral("friend@example.org"));
    C->Store(false);
    // The contact is new in the database, so cached senders are dropped before the chips are made.
    // Otherwise Friend might get the picture of a stranger.
    ResetMailContactCaches();
    QStringList To{QStringLiteral("Friend <friend@example.org>")};
    for (int i = 0; i < 40; ++i) To << QStringLiteral("Stranger Number %1 <s%1@example.org>").arg(i);
    const qint64 A = Store(Raw(QStringLiteral("From: Friend <friend@example.org>\r\nTo: %1\r\nSubject: Chips")
                                   .arg(To.join(QStringLiteral(", "))),
                               QStringLiteral("x")));
    TMessageForm* F = Open(A);
    SetMainImageList(TMainImageList::ButtonsIL, nullptr);
    ASSERT_TRUE(F);
    F->resize(600, 500);
    QTRY_COMPARE(F->FHeaderWidth, F->Header1Pan->width());
    const QList<QToolButton*> Chips = F->AddressChips(1);
    ASSERT_EQ(Chips.size(), 41);
    EXPECT_EQ(Chips[0]->property("ImageIndex").toInt(), 81) << "a contact";
    EXPECT_EQ(Chips[1]->property("ImageIndex").toInt(), 80);
    EXPECT_FALSE(Chips[0]->icon().isNull());
    EXPECT_EQ(F->AddressChips(0)[0]->property("ImageIndex").toInt(), 81);
    // The more chip's menu: one submenu per hidden address.
    QToolButton* More = F->MoreChip(1);
    ASSERT_TRUE(More && More->isVisibleTo(F) && More->menu());
    emit More->menu()->aboutToShow();
    const QStringList Hidden = More->toolTip().split(u'\n');
    // The tooltip and the menu must list the same hidden addresses in the same order, since both
    // describe what the row has no room for. Each address has a submenu with what can be done with
    // it.
    ASSERT_EQ(More->menu()->actions().size(), Hidden.size());
    for (int i = 0; i < Hidden.size(); ++i) {
        EXPECT_TRUE(More->menu()->actions()[i]->menu());
        EXPECT_EQ(More->menu()->actions()[i]->text(), Hidden[i]);
    }
    EXPECT_EQ(More->text(), GetLangStr(6249).toUpper());
    // An empty To row's placeholder has neither image nor menu.
    F->close();
    const qint64 B = Store(Raw(QStringLiteral("From: s@example.org\r\nSubject: Nobody"), QStringLiteral("x")));
    TMessageForm* G = Open(B);
    ASSERT_TRUE(G);
    ASSERT_EQ(G->AddressChips(1).size(), 1);
    // The text for an empty To row is no address. It has no picture index and no menu, because
    // there is nothing to write to or look up.
    EXPECT_EQ(G->AddressChips(1)[0]->property("ImageIndex").toInt(), -1);
    EXPECT_FALSE(G->AddressChips(1)[0]->menu());
}

// The clipboard holds the same words as HTML and as plain text. Although the editor is in
// formatted mode, pasting must take the plain form, so foreign fonts and colours do not end up in
// the reply.
TEST_F(ReaderQuickReply, pastingIntoTheQuickReplyTakesPlainTextOnly) {
    const qint64 A = Store(Raw(QStringLiteral("From: s@example.org\r\nTo: me@example.org\r\nSubject: Paste"),
                               QStringLiteral("<p>Body</p>"), "text/html"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->QRTextMode());
    auto* Data = new QMimeData;
    Data->setHtml(QStringLiteral("<b>bold</b> <span style=\"color:#ff0000\">red</span>"));
    Data->setText(QStringLiteral("bold red"));
    // The clipboard takes ownership of the data, which is why it is created with new and not
    // deleted here.
    QApplication::clipboard()->setMimeData(Data);
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    Editor(*F)->setFocus();
    QTRY_VERIFY(F->QREditEd->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor(*F)->toPlainText(), QStringLiteral("bold red"));
    // Bold text appears in Qt's HTML as a font weight of 700, so this and the colour value would
    // betray that the formatted form was pasted.
    EXPECT_FALSE(Editor(*F)->toHtml().contains(QStringLiteral("font-weight:700")));
    EXPECT_FALSE(Editor(*F)->toHtml().contains(QStringLiteral("#ff0000")));
}

// Dropped files become attachments of the quick reply. A drag that began at this very message also
// carries a file address, and the message id in its own format is what tells it apart.
TEST_F(ReaderQuickReply, filesDroppedOnThePanelAttachButNotADragOfThisMessage) {
    const qint64 A = StoreText(QStringLiteral("Drop"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    // Sends the enter event and then the drop, without looking at the answer in between. A refused
    // drag is therefore also tested for the drop itself doing nothing.
    auto DropOnPanel = [&](QMimeData& Data) {
        const QPoint At(10, 10);
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(F->QuickReplyPnl, &Enter);
        QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(F->QuickReplyPnl, &Drop);
        return Enter.isAccepted();
    };
    QMimeData Files;
    Files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
    EXPECT_TRUE(DropOnPanel(Files));
    EXPECT_EQ(F->QRFiles(), QStringList{QStringLiteral("/tmp/report.pdf")});
    EXPECT_TRUE(F->QRSendBtn->isEnabled()) << "a file alone can be sent";
    QMimeData Self;
    Self.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/message.eml"))});
    Self.setData(QLatin1String(MailMessageIdsMimeType), QByteArray::number(A));
    // The file address alone would be accepted, as the first drop shows. The id of the shown
    // message makes the panel refuse it, and the list keeps its single file.
    EXPECT_FALSE(DropOnPanel(Self));
    EXPECT_EQ(F->QRFiles().size(), 1);
}

// --- replies, forwards, templates and canned responses -------------------------------

TEST_F(ReaderQuickReply, theAnswersCarryTheQuickReplyForgetTheDraftsAndCloseTheReader) {
    struct TCase {
        const char* Command;
        TReplyType Type;
        bool Panel;
    } Cases[] = {
        {"Reply", rtReply, true},
        {"ReplyAll", rtReplyToAll, true},
        {"Forward", rtForward, true},
        {"ForwardAsAttachment", rtForwardAsAttachment, true},
        {"Reply", rtReply, false},
    };
    QTemporaryDir Dir;
    // The file really exists, as files that have vanished are left out. The space in its name must
    // survive the way into the parameters.
    const QString Attached = Dir.filePath(QStringLiteral("a b.txt"));
    {
        QFile Out(Attached);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write("x");
    }
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Command) + (C.Panel ? " with the panel" : " without the panel"));
        // The setting is changed before the window opens, as it decides whether there is a panel
        // whose text and files the answer has to take along.
        Settings::MsgView::ShowQuickReply = C.Panel;
        const qint64 A = StoreText(QString::fromLatin1(C.Command));
        TMessageForm* F = Open(A);
        ASSERT_TRUE(F);
        QPointer<TMessageForm> Alive(F);
        if (C.Panel) {
            Editor(*F)->setPlainText(QStringLiteral("Typed before"));
            F->AddQRFiles({Attached});
            F->SaveQuickReplyDraft();
            ASSERT_FALSE(QuickReplyDraftTexts().isEmpty());
        }
        QAction* Command = F->findChild<QAction*>(QString::fromLatin1(C.Command));
        ASSERT_TRUE(Command);
        EXPECT_TRUE(Command->isEnabled());
        if (C.Type == rtReply) {
            // The header's own button.
            auto* Button = qobject_cast<QToolButton*>(F->Header1TB->widgetForAction(F->Reply));
            // The button belongs to the toolbar and is found through its action. The click at x =
            // 4 hits the button itself, since its right side opens the template menu.
            ASSERT_TRUE(Button);
            ASSERT_TRUE(Button->isVisibleTo(F));
            QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(4, Button->height() / 2));
        } else {
            Command->trigger();
        }
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_EQ(Calls[0].Type, C.Type);
        EXPECT_EQ(Calls[0].idAccount, Account->GetidAccount());
        EXPECT_EQ(Calls[0].idMessage, 0);
        EXPECT_EQ(Calls[0].idOriginal, A);
        if (C.Panel) {
            EXPECT_TRUE(Calls[0].Params.startsWith(QStringLiteral("$$$qr$$$=")));
            // With these commands the identity is passed as -1, which leaves the choice to the
            // composer. The panel's own send button passes the identity selected there.
            EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("Ident=-1")));
            EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("Text=Typed before")));
            EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("a b.txt")));
        } else {
            EXPECT_TRUE(Calls[0].Params.isEmpty());
        }
        // Both lists are searched in one pass. The text and the files have moved into the
        // composer, so a draft left behind would turn up again the next time the message is
        // opened.
        for (const QString& Line : QuickReplyDraftTexts() + QuickReplyDraftAttachments())
            EXPECT_FALSE(Line.startsWith(QString::number(A) + u'='));
        // These answers close the reader. The test waits until it is destroyed and then clears the
        // calls, so that the next case counts from zero.
        QTRY_VERIFY(!Alive);
        Calls.clear();
    }
}

// When only the selection is to be quoted, the selected text travels in the parameters as
// CustomQuote. The panel is switched off, so the parameters are not there because of a quick
// reply.
TEST_F(ReaderQuickReply, selectedTextIsTheQuoteWhenOnlyTheSelectionIsQuoted) {
    Settings::Mail::QuoteSelected = true;
    Settings::MsgView::ShowQuickReply = false;
    const qint64 A = StoreText(QStringLiteral("Quote me"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->TextMem->isVisibleTo(F));
    QTextCursor C = F->TextMem->textCursor();
    const qsizetype At = F->TextMem->toPlainText().indexOf(QStringLiteral("body"));
    ASSERT_GE(At, 0);
    C.setPosition(int(At));
    // Moving the cursor while keeping the anchor selects the four letters between the two
    // positions, which is exactly the word body.
    C.setPosition(int(At + 4), QTextCursor::KeepAnchor);
    F->TextMem->setTextCursor(C);
    F->ReplyAll->trigger();
    // The setting is reset before the results are checked, so it does not leak into other tests
    // when one of the assertions fails.
    Settings::Mail::QuoteSelected.Reset();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("CustomQuote=body"))) << Calls[0].Params.toStdString();
}

// The template menus mirror the folder tree: subfolders in brackets first, then the templates. A
// template is passed on by its id, and the reader stays open, unlike after an ordinary reply.
TEST_F(ReaderQuickReply, templateMenusListTheTemplatesTreeAndKeepTheReaderOpen) {
    Account->CreateTemplatesFolder();
    const qint64 Templates = Account->GetSpecialFolders(mftTemplates);
    ASSERT_GT(Templates, 0);
    // The name contains an ampersand, which a menu would take as the mark for a shortcut letter.
    // It has to be doubled in the entry's text to be shown as it is.
    const qint64 Sub = AddFolder(*Account, QStringLiteral("Sub & Co"), Templates);
    const qint64 Thanks = Store(Raw(QStringLiteral("From: me@example.org\r\nSubject: Thanks & bye"), QStringLiteral("t")),
                                Templates);
    // A template without a subject is listed by the start of its text. The line break becomes one
    // space and the text is cut at 30 characters: ten digits, the space and the letters a to s,
    // followed by three dots.
    const QString Long = QStringLiteral("0123456789\r\nabcdefghijklmnopqrstuvwxyzABCDEFGHIJ");
    const qint64 NoSubject = Store(Raw(QStringLiteral("From: me@example.org"), Long), Sub);
    const qint64 A = StoreText(QStringLiteral("Ask"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    QPointer<TMessageForm> Alive(F);
    EXPECT_TRUE(F->ReplyAllTemplTBI->menuAction()->isEnabled());

    emit F->ReplyAllTemplTBI->aboutToShow();
    // Opening a menu records which kind of answer its templates are for. The forward menu later
    // sets another value, although it lists the same templates.
    EXPECT_EQ(F->FTemplateReplyType, rtReplyToAll);
    QList<QAction*> Items = F->ReplyAllTemplTBI->actions();
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("[Sub && Co]"));
    ASSERT_TRUE(Items[0]->menu());
    EXPECT_EQ(Items[1]->text(), QStringLiteral("Thanks && bye"));
    // Opening again shows the same entries, not twice as many.
    emit F->ReplyAllTemplTBI->aboutToShow();
    Items = F->ReplyAllTemplTBI->actions();
    ASSERT_EQ(Items.size(), 2);
    Items[1]->trigger();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Type, rtReplyToAll);
    EXPECT_EQ(Calls[0].idOriginal, A);
    EXPECT_EQ(Calls[0].Params, QStringLiteral("?template=%1").arg(Thanks));

    // The subfolder's submenu; the forward menu answers as a forward.
    emit F->ForwardTemplTBI->aboutToShow();
    QMenu* SubMenu = F->ForwardTemplTBI->actions().value(0)->menu();
    ASSERT_TRUE(SubMenu);
    // A submenu is filled only when it is about to open itself, so it gets its own signal before
    // its entries are read.
    emit SubMenu->aboutToShow();
    ASSERT_EQ(SubMenu->actions().size(), 1);
    EXPECT_EQ(SubMenu->actions()[0]->text(), QStringLiteral("0123456789 abcdefghijklmnopqrs..."));
    SubMenu->actions()[0]->trigger();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Type, rtForward);
    EXPECT_EQ(Calls[1].Params, QStringLiteral("?template=%1").arg(NoSubject));
    // A closed window is deleted later by the event loop. Running the pending deletions now makes
    // the check meaningful that follows: a reader that had closed would be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Alive) << "a template answer keeps the reader";

    // A message only in the window has no account: the menus stay empty.
    TMemoryStream Stream(Raw(QStringLiteral("From: a@example.org\r\nSubject: Raw"), QStringLiteral("r")));
    TMessageForm* R = ShowMessageFromStream(Stream);
    ASSERT_TRUE(R);
    WaitForBody(*R);
    EXPECT_FALSE(R->ReplyTemplTBI->menuAction()->isEnabled());
    emit R->ReplyTemplTBI->aboutToShow();
    EXPECT_TRUE(R->ReplyTemplTBI->actions().isEmpty());
}

// A canned response is a stored piece of HTML with an action of its own in each reader. With the
// panel it is filled in for editing; without the panel it opens a reply to all with that text and
// closes the reader.
TEST_F(ReaderQuickReply, cannedResponsesFillThePanelOrAnswerEveryoneAndClose) {
    TTemplateList Responses(*DB);
    TTemplate* T = Responses.AddNew();
    T->SetTemplateType(ttCannedResponse);
    T->SetName(QStringLiteral("Thanks"));
    T->SetText({QStringLiteral("<p><b>Thanks</b> &amp; bye</p>")});
    Responses.Store(false);
    const qint32 ID = T->idTemplate();
    // The actions are named after the response's id, which is how the test finds them and how a
    // refresh can tell which ones exist already.
    const QString Name = QStringLiteral("CRAction") + QString::number(ID);

    // With the panel: into its editor, the reader stays.
    const qint64 A = StoreText(QStringLiteral("Panel"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    QAction* Action = F->findChild<QAction*>(Name);
    ASSERT_TRUE(Action) << "made when the window was shown";
    EXPECT_EQ(Action->text(), QStringLiteral("Thanks"));
    // The panel is collapsed to a height of 0 first. Filling in a response must open it to at
    // least its minimum height, or the user would not see the text.
    F->QuickReplySpl->setSizes({F->QuickReplySpl->height(), 0});
    Action->trigger();
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Editor(*F)->toPlainText().contains(QStringLiteral("Thanks & bye")));
    EXPECT_GE(F->QuickReplySpl->sizes().value(1), F->QRMinHeight);
    F->UpdateCannedShortcuts();
    EXPECT_EQ(F->findChildren<QAction*>(Name).size(), 1) << "kept, not made twice";
    F->close();

    // Without it: a reply to all in plain text for a plain message; the reader closes.
    Settings::MsgView::ShowQuickReply = false;
    const qint64 B = StoreText(QStringLiteral("Hidden"));
    F = Open(B);
    ASSERT_TRUE(F);
    QPointer<TMessageForm> Alive(F);
    // An id that no response has, as after a deletion in another window, must neither open a
    // composer nor close the reader.
    F->CannedResponseExecute(ID + 1000);
    EXPECT_TRUE(Calls.empty()) << "an unknown response does nothing";
    EXPECT_TRUE(Alive);
    F->findChild<QAction*>(Name)->trigger();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Type, rtReplyToAll);
    EXPECT_EQ(Calls[0].idOriginal, B);
    EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("Ident=-1")));
    // The message is plain text, so the HTML is converted: the tags are gone and the entity has
    // become an ampersand.
    EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("Thanks & bye"))) << Calls[0].Params.toStdString();
    EXPECT_FALSE(Calls[0].Params.contains(QStringLiteral("<b>")));
    QTRY_VERIFY(!Alive);

    // A response deleted meanwhile loses its action when the shortcuts are refreshed.
    const qint64 C = StoreText(QStringLiteral("Gone"));
    F = Open(C);
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->findChild<QAction*>(Name));
    TTemplateList Again(*DB);
    Again.Load(ttCannedResponse);
    // The response is deleted through another list, so the open reader knows nothing of it and
    // still has the action. RefreshReaderShortcuts reaches the open readers through the shell and
    // makes them drop it.
    Again.DeleteTemplate(ID, false);
    IMessageReadersShell* readers = ShellInterface<IMessageReadersShell>();
    ASSERT_NE(readers, nullptr);
    readers->RefreshReaderShortcuts();
    EXPECT_FALSE(F->findChild<QAction*>(Name));
}

namespace {

// The reader with the real composer behind it.
class ReaderComposer : public ReaderWindow {
protected:
    void SetUp() override {
        ReaderWindow::SetUp();
        vexatest::UseEnglishTexts();
        TMailIdentity* Identity = Account->GetDefIdentity();
        Identity->SetEmail(QStringLiteral("me@example.org"));
        Identity->SetUserName(QStringLiteral("Me"));
        Identity->Store(false);
        // Text format, reply format, immediate sending and address collecting all change what an
        // answer looks like or does. They are fixed here and reset in TearDown, so the results do
        // not depend on their defaults.
        Settings::Mail::DefTextFormat = true;
        Settings::Mail::ReplyFormat = false;
        Settings::Mail::SendImmediately = false;
        Settings::Contacts::CollectEmails = false;
        Settings::MsgView::ShowQuickReply = false;
        InstallMessageEditor();
    }
    void TearDown() override {
        // The editors are closed and the pending deletions carried out before the base class takes
        // the database down, because an editor removes its temporary copy on the way out.
        CloseAllMessageEditors();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (TBoolSetting* S : {&Settings::Mail::DefTextFormat, &Settings::Mail::ReplyFormat,
                                &Settings::Mail::SendImmediately, &Settings::Contacts::CollectEmails})
            S->Reset();
        ReaderWindow::TearDown();
    }
    static TMessageEditForm* Only() {
        // Returns null unless exactly one editor is open. A test then fails when an answer opened
        // none, and also when it opened two.
        const auto L = MessageEditorsList();
        return L.size() == 1 ? L.first() : nullptr;
    }
    qint64 TemporaryCopies() {
        // A message that exists only in the window gets a copy in Drafts while it is being
        // answered, marked by the parent id -2. Counting these rows shows whether such copies are
        // cleaned up.
        return DB->ReadFieldAsInt64(
            QStringLiteral("select count(*) from MessageView where idFolder=:P0 and idParent=-2"), Drafts);
    }
};

} // namespace

TEST_F(ReaderComposer, eachAnswerOpensTheComposerWithItsRecipientsSubjectAndOriginal) {
    struct TCase {
        const char* Command;
        QString Subject;
        // The three flags tell the answers apart: only reply to all reaches Bob, only forwarding
        // as an attachment carries an .eml file, and that one alone does not quote the text.
        bool ToBob, Quoted, Attached;
    } Cases[] = {
        {"Reply", ReplySubject(QStringLiteral("Plan"), false), false, true, false},
        {"ReplyAll", ReplySubject(QStringLiteral("Plan"), false), true, true, false},
        {"Forward", QStringLiteral("Fw: Plan"), false, true, false},
        {"ForwardAsAttachment", QStringLiteral("Fw: Plan"), false, false, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Command);
        const qint64 A = Store(Raw(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\n"
                                                  "Cc: Bob <bob@example.org>\r\nSubject: Plan\r\nMessage-ID: <%1@x>")
                                       .arg(QString::fromLatin1(C.Command)),
                                   QStringLiteral("line one of the plan")));
        TMessageForm* F = Open(A);
        ASSERT_TRUE(F);
        QPointer<TMessageForm> Alive(F);
        F->findChild<QAction*>(QString::fromLatin1(C.Command))->trigger();
        TMessageEditForm* E = Only();
        ASSERT_TRUE(E);
        EXPECT_EQ(E->SubjectCB->currentText(), C.Subject);
        // To and Cc are joined before they are searched, so the test asks who is addressed and
        // leaves open in which of the two fields.
        const QString Recipients = E->ToTF->Tags() + u',' + E->CcTF->Tags();
        if (QByteArrayView(C.Command).startsWith("Reply")) EXPECT_TRUE(Recipients.contains(QStringLiteral("ann@example.org")));
        else EXPECT_FALSE(Recipients.contains(QStringLiteral("ann@example.org")));
        EXPECT_EQ(Recipients.contains(QStringLiteral("bob@example.org")), C.ToBob) << Recipients.toStdString();
        EXPECT_EQ(E->GetPlainText().contains(QStringLiteral("line one of the plan")), C.Quoted);
        bool Eml = false;
        for (qsizetype i = 0; i < E->GetAttachmentList()->Count(); ++i)
            Eml = Eml || E->GetAttachmentList()->Get(i)->FileName().endsWith(QStringLiteral(".eml"));
        EXPECT_EQ(Eml, C.Attached);
        QTRY_VERIFY(!Alive);
        // The editor is closed and destroyed within the round, since Only() returns null in the
        // next one if two are open.
        CloseAllMessageEditors();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The composer refers to its original by a row id, which a message from a file does not have. The
// reader therefore stores a temporary copy first, and the count goes from 0 to 1 while the
// composer is open and back to 0 afterwards.
TEST_F(ReaderComposer, aReplyToAMessageFromAFileAnswersATemporaryDraftCopy) {
    TMemoryStream Stream(Raw(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: From a file"),
                             QStringLiteral("file body")));
    TMessageForm* F = ShowMessageFromStream(Stream);
    ASSERT_TRUE(F);
    WaitForBody(*F);
    QPointer<TMessageForm> Alive(F);
    EXPECT_EQ(TemporaryCopies(), 0);
    F->Reply->trigger();
    TMessageEditForm* E = Only();
    ASSERT_TRUE(E);
    EXPECT_EQ(E->SubjectCB->currentText(), ReplySubject(QStringLiteral("From a file"), false));
    EXPECT_EQ(E->ToTF->Tags(), QStringLiteral("Ann <ann@example.org>"));
    EXPECT_TRUE(E->GetPlainText().contains(QStringLiteral("file body")));
    EXPECT_EQ(TemporaryCopies(), 1) << "the copy lives while the composer is open";
    QTRY_VERIFY(!Alive);
    CloseAllMessageEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TemporaryCopies(), 0) << "the composer removed it";
}

// Files are attached by path and can disappear before the reply is sent. The reader names the
// missing ones in a single message and sends the rest; when nothing remains, it sends nothing.
TEST_F(ReaderQuickReply, filesThatVanishedBeforeSendingAreNamedOnceAndLeftOut) {
    QTemporaryDir Dir;
    const QString Kept = Dir.filePath(QStringLiteral("kept.txt"));
    const QString Gone = Dir.filePath(QStringLiteral("gone.txt"));
    for (const QString& Name : {Kept, Gone}) {
        QFile Out(Name);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write("x");
    }
    const qint64 A = StoreText(QStringLiteral("Files"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    Editor(*F)->setPlainText(QStringLiteral("Both files"));
    F->AddQRFiles({Kept, Gone});
    // The file is removed after it was attached, so the panel still lists it. Only the check at
    // sending time can notice that it is gone.
    ASSERT_TRUE(QFile::remove(Gone));
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDOK);
        F->QRSendBtnClick();
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_EQ(Answers.Calls()[0].Caption, GetLangStr(81));
        EXPECT_TRUE(Answers.Calls()[0].Text.contains(Gone)) << Answers.Calls()[0].Text.toStdString();
        EXPECT_FALSE(Answers.Calls()[0].Text.contains(Kept));
    }
    ASSERT_EQ(Calls.size(), 1u) << "the rest is sent";
    EXPECT_TRUE(Calls[0].Params.contains(QStringLiteral("kept.txt")));
    EXPECT_FALSE(Calls[0].Params.contains(QStringLiteral("gone.txt")));

    // Only a vanished file and no text: nothing is left to send.
    Calls.clear();
    const QString Lone = Dir.filePath(QStringLiteral("lone.txt"));
    {
        QFile Out(Lone);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    }
    F->AddQRFiles({Lone});
    ASSERT_TRUE(QFile::remove(Lone));
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDOK);
        F->QRSendBtnClick();
        EXPECT_EQ(Answers.Calls().size(), 1);
    }
    // The first send had emptied the editor, and the only file is gone. The missing file is also
    // taken off the list, so the send button has nothing left to send and is disabled.
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(F->QRFiles().isEmpty());
    EXPECT_FALSE(F->QRSendBtn->isEnabled());
}

// When no composer takes the request, the reader must behave as if the command had not been used:
// it stays open, the draft stays in the list and no temporary copy remains.
TEST_F(ReaderQuickReply, anAnswerNoComposerTookKeepsTheReaderTheDraftsAndNoCopy) {
    Refuse = true;
    const qint64 A = StoreText(QStringLiteral("Refused"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    QPointer<TMessageForm> Alive(F);
    Editor(*F)->setPlainText(QStringLiteral("Keep me"));
    F->SaveQuickReplyDraft();
    F->Reply->trigger();
    ASSERT_EQ(Calls.size(), 1u);
    // A close would only have queued the deletion. Carrying out the pending deletions first makes
    // the guarded pointer a real proof that the reader was not closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Alive);
    EXPECT_TRUE(QuickReplyDraftTexts().contains(QString::number(A) + QStringLiteral("=Keep me")));

    // From a file: the temporary copy goes again.
    const QString Count = QStringLiteral("select count(*) from MessageView where idParent=-2");
    TMemoryStream Stream(Raw(QStringLiteral("From: a@example.org\r\nSubject: Raw"), QStringLiteral("r")));
    TMessageForm* R = ShowMessageFromStream(Stream);
    ASSERT_TRUE(R);
    WaitForBody(*R);
    QPointer<TMessageForm> RawAlive(R);
    R->Forward->trigger();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Type, rtForward);
    // The call had a real row id, so the temporary copy existed at that time. The count of 0 that
    // follows shows that it was removed again after the refusal.
    EXPECT_GT(Calls[1].idOriginal, 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(Count), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(RawAlive);
    EXPECT_NE(R->FMessage->idItem(), Calls[1].idOriginal) << "the shown message is not the copy";
    // The window must go back to its own message without an id or the mark of a temporary copy. If
    // it kept the copy, it would show a row that has been deleted.
    EXPECT_NE(R->FMessage->GetidParent(), -2);
    EXPECT_TRUE(R->Key().isEmpty());
}

// Mail in Drafts and Sent Items is the user's own, so no quick reply is offered there. The switch
// is disabled but stays checked, as the folder does not change the user's setting.
TEST_F(ReaderQuickReply, theQuickReplySwitchIsOfferedOnlyWhereThePanelMayShow) {
    const struct {
        qint64 Folder;
        bool Enabled;
    } Cases[] = {{Inbox, true}, {Drafts, false}, {Account->GetSpecialFolders(mftSentItems), false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Folder);
        const qint64 A = Store(Raw(QStringLiteral("From: a@example.org\r\nSubject: Where"), QStringLiteral("w")), C.Folder);
        TMessageForm* F = Open(A);
        ASSERT_TRUE(F);
        EXPECT_EQ(F->ViewQuickReply->isEnabled(), C.Enabled);
        EXPECT_TRUE(F->ViewQuickReply->isChecked());
        EXPECT_EQ(F->QuickReplyPnl->isVisibleTo(F), C.Enabled);
        F->close();
        QTRY_VERIFY(!Reader(A));
    }
}

// The header buttons answer on a click and open the matching template menu from their arrow. Each
// command also carries a number, the negative of its text id, by which the button bar names it in
// a stored layout.
TEST_F(ReaderQuickReply, theHeaderButtonsAnswerTheirDropDownsAreTheTemplatesAndTheMoreButtonOpensTheOptions) {
    const qint64 A = StoreText(QStringLiteral("Buttons"));
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->Header1TB);
    EXPECT_TRUE(F->Header1TB->isVisibleTo(F));
    const struct {
        QAction* Action;
        QMenu* Templates;
        int Text;
    } Buttons[] = {{F->Reply, F->ReplyTemplTBI, 6036}, {F->ReplyAll, F->ReplyAllTemplTBI, 6019},
                   {F->Forward, F->ForwardTemplTBI, 6020}};
    for (const auto& B : Buttons) {
        auto* Button = qobject_cast<QToolButton*>(F->Header1TB->widgetForAction(B.Action));
        ASSERT_TRUE(Button);
        EXPECT_EQ(Button->text(), GetLangStr(B.Text));
        EXPECT_EQ(Button->menu(), B.Templates);
        // Reply, for example, shows text 6036 and has the tag -6036. A changed tag would no longer
        // match the layouts that users have stored.
        EXPECT_EQ(TagOf(B.Action), -B.Text);
    }
    EXPECT_EQ(TagOf(F->ReplyTemplTBI->menuAction()), -6643);
    EXPECT_EQ(TagOf(F->ReplyAllTemplTBI->menuAction()), -6644);
    EXPECT_EQ(TagOf(F->ForwardTemplTBI->menuAction()), -6651);
    EXPECT_EQ(TagOf(F->ForwardAsAttachment), -6160);
    // The menu bar's Edit menu leads with the answers.
    QMenu* Edit = F->TopPan->findChild<QMenu*>(QStringLiteral("EditMI"));
    ASSERT_TRUE(Edit);
    EXPECT_EQ(Edit->actions().value(0), F->Reply);
    EXPECT_TRUE(Edit->actions().contains(F->ForwardAsAttachment));
    EXPECT_TRUE(Edit->actions().contains(F->ForwardTemplTBI->menuAction()));
    // "...": its hint, and the options pop-up with forward as attachment.
    EXPECT_EQ(F->OtherHMI->toolTip(), GetLangStr(3209));
    // A language change writes all texts again. The hint and the caption must come out the same
    // here, since the language did not actually change.
    F->LanguageChanged();
    EXPECT_EQ(F->OtherHMI->toolTip(), GetLangStr(3209));
    EXPECT_EQ(F->Reply->text(), GetLangStr(6036));
    auto* More = qobject_cast<QToolButton*>(F->Header1TB->widgetForAction(F->OtherHMI));
    ASSERT_TRUE(More);
    EXPECT_EQ(More->text(), QStringLiteral("..."));
    // The click opens the pop-up, and the test waits until it is visible and then closes it, as an
    // open pop-up would catch the input of whatever follows.
    QTest::mouseClick(More, Qt::LeftButton);
    QTRY_VERIFY(F->OptionsPM->isVisible());
    EXPECT_TRUE(F->OptionsPM->actions().contains(F->ForwardAsAttachment));
    F->OptionsPM->close();
    EXPECT_TRUE(Calls.empty());
}

namespace {

// The order and the hidden captions are stored in settings that outlive a window. They are reset
// before and after each test, so every reader starts with the designed bar.
class ReaderButtonBar : public ReaderWindow {
protected:
    void SetUp() override {
        ReaderWindow::SetUp();
        Settings::MsgView::ShowButtons = true;
        Settings::Mail::MsgViewToolbarOrder.Reset();
        Settings::Mail::MsgViewToolbarHideText.Reset();
    }
    void TearDown() override {
        Settings::MsgView::ShowButtons.Reset();
        Settings::Mail::MsgViewToolbarOrder.Reset();
        Settings::Mail::MsgViewToolbarHideText.Reset();
        ReaderWindow::TearDown();
    }
    // Finds the row of an action in the dialog's list and returns -1 when it is not there. Rows
    // are looked up by the action they stand for, so the test does not depend on captions or
    // positions.
    static int RowOf(QListWidget* List, QAction* Item) {
        for (int i = 0; i < List->count(); ++i)
            if (TCustomizeToolbarDialog::RowItem(List->item(i)) == Item) return i;
        return -1;
    }
    // Gives the visible buttons from left to right. Separators and other widgets are skipped by
    // the cast, and hidden items have to be left out because their captions are not adjusted to
    // the width.
    static std::vector<QToolButton*> Buttons(TMessageForm& F) {
        std::vector<QToolButton*> Out;
        for (QAction* A : F.ButtonsTB->actions())
            if (auto* B = qobject_cast<QToolButton*>(F.ButtonsTB->widgetForAction(A)); B && A->isVisible())
                Out.push_back(B);
        return Out;
    }
};

} // namespace

// A changed bar is stored as a list of command numbers separated by commas. The test takes it
// through the dialog, a second reader, the bar's own pop-up and the reset, and checks at each step
// that only the bar changes and not the commands.
TEST_F(ReaderButtonBar, aCustomisedBarIsStoredAndShownByTheNextReader) {
    TMessageForm* F = Open(StoreText(QStringLiteral("First")));
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->ReplyTBI);
    EXPECT_EQ(F->ReplyTBI->text(), GetLangStr(6018));
    EXPECT_TRUE(F->FButtonsBar->DefaultLayout().startsWith(QStringLiteral("-6018,")));
    EXPECT_TRUE(F->FButtonsBar->DefaultLayout().contains(QStringLiteral(",-6024,-6025,"))) << "the menu buttons are named too";
    auto* ReplyButton = qobject_cast<QToolButton*>(F->ButtonsTB->widgetForAction(F->ReplyTBI));
    ASSERT_TRUE(ReplyButton);
    EXPECT_EQ(ReplyButton->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(ReplyButton->menu(), F->ReplyTemplTBI);

    // Take Delete off the bar and move Forward before the reply button.
    auto Handled = vexauitest::Once<TCustomizeToolbarDialog>([&](TCustomizeToolbarDialog* D) {
        // Rows are looked up again after each step because excluding an item shifts the ones below
        // it. Forward stands third, so two steps up put it in front of the reply button and the
        // stored text begins with -6020,-6018.
        D->EnabledItemsLB->setCurrentRow(RowOf(D->EnabledItemsLB, F->FButtonsBar->BarItem(F->DeleteAC)));
        D->ExcludeBtn->click();
        D->EnabledItemsLB->setCurrentRow(RowOf(D->EnabledItemsLB, F->FButtonsBar->BarItem(F->Forward)));
        D->UpBtn->click();
        D->UpBtn->click();
        D->HideTextCB->setChecked(false);
        D->OKBtn->click();
    });
    F->CustToolbarMI->trigger();
    EXPECT_TRUE(*Handled);
    const QString Stored = Settings::Mail::MsgViewToolbarOrder.Get();
    EXPECT_TRUE(Stored.startsWith(QStringLiteral("-6020,-6018,"))) << Stored.toStdString();
    // The layout is split before the search, so that -34 is compared as a whole entry and not
    // found inside a longer number.
    EXPECT_FALSE(Stored.split(u',').contains(QStringLiteral("-34")));
    EXPECT_FALSE(F->FButtonsBar->BarItem(F->DeleteAC)->isVisible());
    // Off the bar only: the command stays in its menus with its shortcut.
    EXPECT_TRUE(F->DeleteAC->isVisible());
    EXPECT_EQ(F->DeleteAC->shortcut(), QKeySequence(Qt::Key_Delete));
    bool InOptions = false;
    for (QAction* A : F->OptionsPM->actions()) InOptions = InOptions || A == F->MarkStar;
    EXPECT_TRUE(InOptions);
    // A command hidden by its state comes back on the bar with it, one the
    // user took off does not.
    EXPECT_EQ(F->FButtonsBar->BarItem(F->MarkAsUnread)->isVisible(), F->MarkAsUnread->isVisible());
    F->MarkAsUnread->trigger();
    EXPECT_TRUE(F->FButtonsBar->BarItem(F->MarkAsRead)->isVisible());
    EXPECT_FALSE(F->FButtonsBar->BarItem(F->MarkAsUnread)->isVisible());
    // Hiding and showing the command is what a change of state does. The item must stay off the
    // bar, so the user's choice is kept apart from the visibility that follows the command.
    F->DeleteAC->setVisible(false);
    F->DeleteAC->setVisible(true);
    EXPECT_FALSE(F->FButtonsBar->BarItem(F->DeleteAC)->isVisible());
    F->close();

    TMessageForm* G = Open(StoreText(QStringLiteral("Second")));
    ASSERT_TRUE(G);
    EXPECT_EQ(G->FButtonsBar->Layout(), Stored);
    EXPECT_EQ(G->ButtonsTB->actions().indexOf(G->FButtonsBar->BarItem(G->Forward)), 0);
    // The bar makes its buttons again after each layout change: the reply
    // button still drops down the reply templates.
    const auto ReplyDropsDown = [G] {
        auto* Button = qobject_cast<QToolButton*>(G->ButtonsTB->widgetForAction(G->ReplyTBI));
        return Button && Button->popupMode() == QToolButton::MenuButtonPopup && Button->menu() == G->ReplyTemplTBI;
    };
    EXPECT_TRUE(ReplyDropsDown());

    // The bar's pop-up offers removing a button, never a separator.
    QWidget* ForwardButton = G->ButtonsTB->widgetForAction(G->FButtonsBar->BarItem(G->Forward));
    QTRY_VERIFY(ForwardButton->isVisible());
    // The pop-up needs to know where it was opened, as the position decides which button the
    // remove entry refers to. At (-5, -5) there is no button, and the entry is hidden.
    G->CustToolbarPMPopup(ForwardButton->geometry().center());
    EXPECT_TRUE(G->RemoveTBItemMI->isVisible());
    G->RemoveTBItemMI->trigger();
    EXPECT_FALSE(Settings::Mail::MsgViewToolbarOrder.Get().split(u',').contains(QStringLiteral("-6020")));
    // A removed item is not deleted. It moves behind the others in the bar's list of actions,
    // where it can be found when the user wants it back.
    EXPECT_EQ(G->ButtonsTB->actions().last(), G->FButtonsBar->BarItem(G->Forward));
    EXPECT_TRUE(ReplyDropsDown());
    EXPECT_TRUE(G->Forward->isVisible()) << "still in the header and the menus";
    G->CustToolbarPMPopup(QPoint(-5, -5));
    EXPECT_FALSE(G->RemoveTBItemMI->isVisible());

    // Back to the designed layout: nothing is stored.
    Handled = vexauitest::Once<TCustomizeToolbarDialog>([&](TCustomizeToolbarDialog* D) {
        D->ResetBtn->click();
        D->OKBtn->click();
    });
    G->CustToolbarTMI->trigger();
    EXPECT_TRUE(*Handled);
    // Going back to the design stores an empty text and not a copy of the default order, so
    // readers fall back to DefaultLayout.
    EXPECT_TRUE(Settings::Mail::MsgViewToolbarOrder.Get().isEmpty());
    EXPECT_EQ(G->FButtonsBar->Layout().toStdString(), G->FButtonsBar->DefaultLayout().toStdString());
}

// When the bar gets too narrow, buttons lose their captions one after another from the right until
// it fits or no captions are left. Widening gives them back.
TEST_F(ReaderButtonBar, aNarrowWindowDropsCaptionsFromTheRightAndWideningBringsThemBack) {
    TMessageForm* F = Open(StoreText(QStringLiteral("Narrow")));
    ASSERT_TRUE(F);
    // Images for the commands, so that a button without its caption is narrower.
    QPixmap Image(16, 16);
    Image.fill(Qt::darkBlue);
    // The buttons have no images in this fixture, and without one a button would not become
    // narrower by dropping its caption. Some show a default action, so the icon is set there; for
    // the others it is set on the button.
    for (QToolButton* B : Buttons(*F)) {
        if (B->defaultAction()) B->defaultAction()->setIcon(QIcon(Image));
        else B->setIcon(QIcon(Image));
    }
    F->resize(2400, 600);
    QTRY_VERIFY(F->ButtonsTB->width() > F->FButtonsBar->NeededWidth());
    for (QToolButton* B : Buttons(*F)) EXPECT_EQ(B->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The width that the bar needs with every caption shown. It is measured while there is room to
    // spare, so that half of it is sure to be too little.
    const int Wide = F->FButtonsBar->NeededWidth();

    F->resize(Wide / 2, 600);
    QTRY_VERIFY(F->ButtonsTB->width() < Wide);
    const std::vector<QToolButton*> Narrowed = Buttons(*F);
    EXPECT_EQ(Narrowed.back()->toolButtonStyle(), Qt::ToolButtonIconOnly) << "the rightmost loses its caption first";
    // Captions go strictly from the right: no captioned button after an image-only one.
    bool SeenIconOnly = false;
    for (QToolButton* B : Narrowed) {
        // Once a button without a caption has been seen, those to its right must have none either.
        // A gap in between would mean that the captions were dropped in the wrong order.
        if (B->toolButtonStyle() == Qt::ToolButtonIconOnly) SeenIconOnly = true;
        else EXPECT_FALSE(SeenIconOnly) << B->text().toStdString();
    }
    // Either the bar fits now, or it has given up all its captions and can do no more. Stopping
    // before one of these is reached would be the error.
    EXPECT_TRUE(F->FButtonsBar->NeededWidth() <= F->ButtonsTB->contentsRect().width() ||
                std::all_of(Narrowed.begin(), Narrowed.end(),
                            [](QToolButton* B) { return B->toolButtonStyle() == Qt::ToolButtonIconOnly; }));
    EXPECT_LT(F->FButtonsBar->NeededWidth(), Wide);

    F->resize(2400, 600);
    QTRY_VERIFY(std::all_of(Narrowed.begin(), Narrowed.end(),
                            [](QToolButton* B) { return B->toolButtonStyle() == Qt::ToolButtonTextBesideIcon; }));

    // Hidden captions stay hidden at any width.
    Settings::Mail::MsgViewToolbarHideText = true;
    // With captions switched off the width no longer matters: at 2400 there is room for all of
    // them, and still every button shows its image only.
    F->FButtonsBar->ApplyTextMode();
    for (QToolButton* B : Buttons(*F)) EXPECT_EQ(B->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// A change made in the reader must reach the row in the mail list without rebuilding the list, as
// a reset would lose the selection and the scroll position.
TEST_F(ReaderTagsAndCategory, aCategoryAndATagSetInTheReaderRedrawTheMailListRowWithoutAReset) {
    TCategoryList Categories(*DB);
    Categories.Load();
    TCategory* Business = Categories.AddNew();
    Business->SetName(QStringLiteral("Clients of ours"));
    Categories.Store(false);
    const qint32 idBusiness = Business->idCategory();
    const qint64 A = StoreText(QStringLiteral("first"));
    StoreText(QStringLiteral("second"));
    TMailForm& Mail = OpenForm();
    Mail.LoadFolderTree(true, Inbox);
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return !Mail.ShowMessagesTimer->isActive() && !Mail.FLoading; }, 20000));
    Mail.RebuildMessageList(true, QString(), true);
    const QModelIndex Node = FindNodeByID(Mail.MessagesVT, A);
    ASSERT_TRUE(Node.isValid());
    Mail.MessagesVT->selectionModel()->setCurrentIndex(Node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TMessageForm* F = Open(A);
    ASSERT_TRUE(F);
    // The spy is attached after the list was built, so the reset from building it is not counted.
    // Any later one would be.
    QSignalSpy Resets(Mail.FListModel, &QAbstractItemModel::modelAboutToBeReset);
    // Looks the message up each time it is needed, because a refresh may replace the object in the
    // list. It may also be missing for a moment, so the callers test for null first.
    const auto Listed = [&]() -> TMessage* { return Mail.FView->Messages().FindMessage(A); };
    // Waits until the change is visible and no folder update is pending. Without the second part a
    // late update could still reset the list after the count was taken.
    const auto Refreshed = [&](const std::function<bool()>& Shows) {
        return vexauitest::SpinUntil(
            [&] { return Shows() && Mail.FChangedFolders.isEmpty() && !Mail.UpdateFolderTimer->isActive(); }, 20000);
    };
    // Each change a minute after the last one, as a user makes them.
    TDateTime::SetClockForTesting(TDateTime(FixedNow().Value() + 1.0 / 1440));
    F->SetCategory(idBusiness);
    EXPECT_TRUE(Refreshed([&] { return Listed() && Listed()->idCategory() == idBusiness; }))
        << "the list's message takes the reader's category";
    TDateTime::SetClockForTesting(TDateTime(FixedNow().Value() + 2.0 / 1440));
    ASSERT_TRUE(F->FMessage);
    // AddTag only changes the message in memory. TagsChanged then stores it and tells the other
    // windows, so the order of the two calls matters.
    F->FMessage->AddTag(QStringLiteral("red"));
    F->TagsChanged();
    EXPECT_TRUE(Refreshed([&] { return Listed() && Listed()->HasTag(QStringLiteral("red")); }));
    EXPECT_EQ(Resets.count(), 0);
    EXPECT_EQ(Mail.GetFocusedMessageID(), A);
    CloseAllMessageWindows();
    CloseForm();
}
