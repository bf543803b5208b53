// The preview's body views as the user meets them: pictures fitted to the
// legacy browser and toggled by a click, the text view's pictures after a
// resize, one blocked picture shown from the context menu, the page
// functions answered natively, links through the mail link rule, the
// pictures-inline switch, the search activity text and the signature strip.
#include "mail/window/MailBrowser.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailHTML.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/ComposerSeam.h"
#include "modules/frames/AttachmentSave.h"
#include "testing/LoopbackPeers.h"
#include "ui/foundation/TreeNodes.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>
#include <QTreeView>
#include <gtest/gtest.h>

// Named: the folder's test files may share one translation unit.
namespace mailpreviewpictures {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;
using vexatest::MailWindowTest;
using vexauitest::SpinUntil;
using vexatest::TFixtureMessageShape;

// Encodes a picture of one colour in memory, so the tests bring their pictures along without files
// on disk. The result serves as attachment data, as a server's answer, or in base64 as a data
// address inside the message.
QByteArray PNG(int Width, int Height) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes, so it has to be open for writing before save runs,
    // and bytes holds the whole PNG once save returns.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One picture in a QTextDocument takes up one character, and Position is that character's place in
// the document. The form keeps the same number in FImageSizes and FCurImgElement, so the tests can
// compare them directly. Format is a copy from the moment of reading: after a click, a resize or a
// menu command the list must be read again.
struct TPicture {
    int Position = -1;
    QTextImageFormat Format;
};

// The pictures of a view's document, in order.
std::vector<TPicture> Pictures(QTextEdit* View) {
    std::vector<TPicture> out;
    QTextDocument* d = View->document();
    // Qt joins neighbouring characters of equal format into one fragment, so two identical
    // pictures side by side arrive as one fragment of length 2. The innermost loop turns that into
    // two entries, at position and position + 1. Walking by blocks also reaches pictures inside
    // table cells.
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    out.push_back({it.fragment().position() + i, it.fragment().charFormat().toImageFormat()});
    return out;
}

// A viewport point inside the picture at Position (Dx right of its left edge).
QPoint PointOn(QTextEdit* View, int Position, int Dx = 20) {
    QTextCursor c(View->document());
    c.setPosition(Position);
    // The caret in front of the picture stands at its left edge, so Dx leads to the right into the
    // picture, and the 4 pixels keep the point inside the line. With x 10 and bottom 109 the
    // default gives (30, 105). Dx must stay below the shown width, which is why pictures of 40 to
    // 60 pixels are hit with 10.
    const QRect r = View->cursorRect(c);
    return QPoint(r.x() + Dx, r.bottom() - 4);
}

// Delivers the event to the viewport, where a scrolling view gets its mouse input. sendEvent
// returns after the handlers have run, so an expectation may follow on the next line without
// waiting.
void Send(QWidget* Viewport, QEvent::Type Type, const QPoint& At, Qt::MouseButton Button = Qt::NoButton) {
    // A move reports no held button and so counts as hovering, not as dragging a selection.
    QMouseEvent e(Type, QPointF(At), QPointF(Viewport->mapToGlobal(At)), Button,
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(Button), Qt::NoModifier);
    QApplication::sendEvent(Viewport, &e);
}

// Opens the mail window with remote pictures blocked. A test adds its messages first, then calls
// OpenIn and Show; a message added later is found only after another RebuildMessageList, as the
// link test does for its plain text message.
class MailPreviewPicturesTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the check is needed to
        // stop here as well.
        if (HasFatalFailure()) return;
        // With this on, a picture at a remote address stays blocked until AllowRemoteImages names
        // its message or the user asks for it. It has to be set before a message is shown.
        Settings::Mail::DontDownloadImages = true;
        Settings::Mail::ImagesCollected = false;
        // Starting at 0 makes sure that an id found here later was put there by the running test.
        LastShownMessageID = 0;
    }
    void TearDown() override {
        // The callbacks hold references to local variables of the test that set them. Dropping
        // them here also covers a test that an ASSERT ended early.
        SetDesktopHandOff({});
        Settings::Mail::ShowPreview.Reset();
        Settings::Mail::ShowImagesInline.Reset();
        Settings::Mail::DontDownloadImages.Reset();
        Settings::Mail::ImagesCollected.Reset();
        // The form closes while the base fixture, whose mailbox it was opened on, is still whole.
        CloseForm();
        MailWindowTest::TearDown();
    }
    // Size is applied before a message is shown, since pictures are fitted to the view's width at
    // that time. The default of 1200 leaves less than the 1500 to 3000 pixels of the wide
    // pictures, while the photo test asks for 1600 to have more than 700.
    TMailForm& OpenIn(qint64 Folder, QSize Size = QSize(1200, 900)) {
        TMailForm& f = OpenForm();
        f.resize(Size);
        f.UpdateData();
        QApplication::processEvents();
        f.LoadFolderTree(true, Folder);
        // The folder's messages come in by timer, so the list is complete once the timer is idle
        // and the loading flag is down. The rebuild that follows gives Show rows to find.
        SpinUntil([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
        f.RebuildMessageList(true, QString(), true);
        return f;
    }
    // Selects the row and shows it directly instead of waiting for the window to do so by itself.
    // The ASSERT leaves this helper only, not the calling test.
    void Show(TMailForm& F, qint64 ID, bool Force = false) {
        const QModelIndex node = FindNodeByID(F.MessagesVT, ID);
        ASSERT_TRUE(node.isValid()) << ID;
        F.MessagesVT->setCurrentIndex(node);
        F.ShowFocusedMessage(Force);
        QApplication::processEvents();
    }
    // Headers must end with a line break, because the MIME lines are appended right behind them
    // and the empty line after those starts the body. Html picks between text/html, shown in the
    // browser, and text/plain, shown in the text view.
    qint64 Add(const QString& Headers, const QString& Body, bool Html) {
        TFixtureMessageShape shape;
        shape.Folder = Work.Inbox();
        shape.Date = DaysAgo(0, 8);
        QString raw = Headers;
        raw += QStringLiteral("MIME-Version: 1.0\r\nContent-Type: text/%1; charset=utf-8\r\n\r\n")
                   .arg(Html ? QStringLiteral("html") : QStringLiteral("plain"));
        // The bytes have to be UTF-8, as the Content-Type line above declares.
        shape.Raw = (raw + Body + QStringLiteral("\r\n")).toUtf8();
        return AddMessage(shape).ID;
    }
    // The width a fitted picture gets: the viewport without the document margin on both sides and
    // without Less. A viewport of 800 with margin 4 and Less 5 gives 800 - 8 - 5 = 787. The
    // browser is measured with 0, the text view with 5.
    static int Room(QTextEdit* View, int Less) {
        return View->viewport()->width() - 2 * int(View->document()->documentMargin()) - Less;
    }
};

// Takes one picture through fitted, full size, fitted again and refitted. Every stage starts from
// the state the one before it left, so the steps can't change places.
TEST_F(MailPreviewPicturesTest, aWidePictureFitsTheBrowserAndClicksToggleItsFullSize) {
    // The picture travels inside the message as a data address, so it shows although remote
    // pictures are blocked, and no server is needed.
    const QString src = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(PNG(2000, 100).toBase64());
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Wide\r\n"),
                          QStringLiteral("<p>Above</p><p><img src=\"%1\"></p>").arg(src), true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    ASSERT_TRUE(f.HTML->isVisible());
    const int room = Room(f.HTML, 0);
    ASSERT_GT(room, 100);
    // Were the view as wide as the picture, nothing would be shrunk and the checks on fitting and
    // toggling would mean nothing.
    ASSERT_LT(room, 2000);
    std::vector<TPicture> pics = Pictures(f.HTML);
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(int(pics[0].Format.width()), room) << "fitted to the view";
    // The height shrinks in proportion: with a room of 1000 it is 100 * 1000 / 2000 = 50.
    EXPECT_EQ(int(pics[0].Format.height()), int(std::round(100.0 * room / 2000)));
    // The position stays good for the whole test, since toggling changes the picture's format and
    // not the text around it.
    const int at = pics[0].Position;

    // Over the shrunk picture: the zoom-in cursor; a click shows it whole.
    Send(f.HTML->viewport(), QEvent::MouseMove, PointOn(f.HTML, at));
    // The values as this test sees them: 4 where a click enlarges, 5 where a click shrinks again,
    // 0 where a click does neither.
    EXPECT_EQ(f.FHTMLZoomCursor, 4);
    Send(f.HTML->viewport(), QEvent::MouseButtonPress, PointOn(f.HTML, at), Qt::LeftButton);
    pics = Pictures(f.HTML);
    // Full size is expressed by the missing width property, not by a width of 2000; Qt then draws
    // the picture at its natural size.
    EXPECT_FALSE(pics[0].Format.hasProperty(QTextFormat::ImageWidth)) << "its own size";
    ASSERT_EQ(f.FImageSizes.size(), 1u);
    EXPECT_EQ(f.FImageSizes[0].Index, at);
    // The entry keeps the fitted size as text, width first, so the next click can give it back.
    // For a room of 1000 it reads 1000=50.
    EXPECT_EQ(f.FImageSizes[0].Size,
              QStringLiteral("%1=%2").arg(room).arg(int(std::round(100.0 * room / 2000))));
    EXPECT_EQ(f.FHTMLZoomCursor, 5) << "the step ran again: now it can shrink";
    // A resize does not shrink what the user enlarged.
    f.ImageResizeTimerTimer();
    // The timer's handler was called by hand, so the refit has already happened here. The picture
    // with an entry in FImageSizes was passed over.
    EXPECT_FALSE(Pictures(f.HTML)[0].Format.hasProperty(QTextFormat::ImageWidth));

    // The second click gives the size back and the entry goes.
    Send(f.HTML->viewport(), QEvent::MouseButtonPress, PointOn(f.HTML, at), Qt::LeftButton);
    EXPECT_TRUE(f.FImageSizes.empty());
    EXPECT_EQ(int(Pictures(f.HTML)[0].Format.width()), room);

    // Next to the view's edge the default cursor stays.
    Send(f.HTML->viewport(), QEvent::MouseMove, QPoint(3, PointOn(f.HTML, at).y()));
    EXPECT_EQ(f.FHTMLZoomCursor, 0);

    // A narrower window fits it again once the resizes settle.
    f.resize(f.width() - 300, f.height());
    // Lets the new size reach the view before Room measures it. The refit comes later from the
    // timer, hence the wait on the width below.
    QApplication::processEvents();
    const int narrower = Room(f.HTML, 0);
    ASSERT_LT(narrower, room);
    EXPECT_TRUE(SpinUntil([&] { return int(Pictures(f.HTML)[0].Format.width()) == narrower; }));
}

// The size of this picture is unknown while the message is laid out, so the fitting has to happen
// a second time, when the answer is in.
TEST_F(MailPreviewPicturesTest, aWideRemotePictureFitsOnceItArrives) {
    HttpServer server([](const HttpRequest&) { return HttpResponse::Text(PNG(3000, 30), "image/png"); });
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Remote wide\r\n"
                                         "Message-ID: <remote-wide@example.org>\r\n"),
                          QStringLiteral("<p>Above</p><p><img src=\"%1\"></p>").arg(server.URL(QStringLiteral("/w.png"))),
                          true);
    // The permission goes by Message-ID without its angle brackets. It must match the header above
    // and be given before the message is shown.
    AllowRemoteImages(QStringLiteral("remote-wide@example.org"));
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    ASSERT_TRUE(f.HTML->isVisible());
    EXPECT_FALSE(f.FHasHiddenImages);
    // A request at the server doesn't mean that the picture has reached the document, so the
    // fitted width is waited for separately.
    ASSERT_TRUE(server.WaitForRequests(1));
    const int room = Room(f.HTML, 0);
    EXPECT_TRUE(SpinUntil([&] {
        // Read anew on each turn, because the list holds copies of the formats and would not see
        // the fitting.
        const std::vector<TPicture> pics = Pictures(f.HTML);
        return pics.size() == 1 && int(pics[0].Format.width()) == room;
    }));
    EXPECT_EQ(f.HTML->PendingFetches(), 0);
}

TEST_F(MailPreviewPicturesTest, picturesInLinksAndTablesKeepTheirLayoutAndOfferNoZoom) {
    // One address serves both pictures: arg replaces each occurrence of %1 in the body below.
    const QString src = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(PNG(1500, 60).toBase64());
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Layout\r\n"),
                          QStringLiteral("<p>Above</p><p><a href=\"https://example.org/\"><img src=\"%1\"></a></p>"
                                         "<table><tr><td><img src=\"%1\"></td></tr></table>")
                              .arg(src),
                          true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    const std::vector<TPicture> pics = Pictures(f.HTML);
    ASSERT_EQ(pics.size(), 2u);
    // At 1500 pixels both are wider than the view of a 1200 pixel window, so a missing width shows
    // that they were left alone, not that they happened to fit.
    for (const TPicture& p : pics) EXPECT_FALSE(p.Format.hasProperty(QTextFormat::ImageWidth)) << p.Position;
    // Over the linked picture: the link, no zoom.
    Send(f.HTML->viewport(), QEvent::MouseMove, PointOn(f.HTML, pics[0].Position));
    EXPECT_EQ(f.FHTMLZoomCursor, 0);
    EXPECT_EQ(f.FURL, QStringLiteral("https://example.org/"));
    // Just the press is sent. No click completes on the link, so nothing is opened, and the empty
    // list shows that the press did not toggle the picture either.
    Send(f.HTML->viewport(), QEvent::MouseButtonPress, PointOn(f.HTML, pics[0].Position), Qt::LeftButton);
    EXPECT_TRUE(f.FImageSizes.empty());
}

TEST_F(MailPreviewPicturesTest, textViewPicturesShrinkAfterAResizeButFullSizeOnesKeepTheirWidth) {
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Photo\r\n"), QStringLiteral("See the photo"),
                          false);
    {
        // The attachment is written to the database before the form opens, so the preview finds it
        // when it first shows the message.
        TAttachmentList list(*DB, id);
        TAttachment* a = list.AddNew();
        a->SetFileName(QStringLiteral("wide.png"));
        const QByteArray data = PNG(700, 70);
        a->GetDataStream().Write(data.constData(), data.size());
        list.Store(false);
    }
    Settings::Mail::ShowImagesInline = true;
    TMailForm& f = OpenIn(Work.Inbox(), QSize(1600, 900));
    Show(f, id);
    ASSERT_TRUE(f.TextMem->isVisible());
    ASSERT_GT(Room(f.TextMem, 5), 700) << "wide enough for the photo";
    std::vector<TPicture> pics = Pictures(f.TextMem);
    ASSERT_EQ(pics.size(), 1u);
    const int at = pics[0].Position;
    // Gives the shown width of the first picture as it is at the moment of the call. A picture
    // without a width property is at its natural 700 pixels, so both ways of being full size
    // compare equal.
    auto width = [&] {
        const QTextImageFormat p = Pictures(f.TextMem)[0].Format;
        return p.hasProperty(QTextFormat::ImageWidth) ? int(p.width()) : 700;
    };
    EXPECT_EQ(width(), 700);

    // Narrower: once the resizes settle the photo fits again (whether the
    // settling timer still runs here depends on the machine's load).
    f.resize(500, 900);
    QApplication::processEvents();
    const int narrow = Room(f.TextMem, 5);
    ASSERT_LT(narrow, 700);
    EXPECT_TRUE(SpinUntil([&] { return width() == narrow; })) << width() << " " << narrow;
    // In proportion again: a width of 350 gives 70 * 350 / 700 = 35.
    EXPECT_EQ(int(Pictures(f.TextMem)[0].Format.height()), int(std::round(70.0 * narrow / 700)));

    // A click shows it at full size ("XXX%"), and the next resize keeps it.
    Send(f.TextMem->viewport(), QEvent::MouseMove, PointOn(f.TextMem, at));
    EXPECT_EQ(f.FTextZoomCursor, 4);
    Send(f.TextMem->viewport(), QEvent::MouseButtonPress, PointOn(f.TextMem, at), Qt::LeftButton);
    // The release belongs to the step: a press on a picture turns selecting by mouse off until the
    // button comes up, as the end of this test checks.
    Send(f.TextMem->viewport(), QEvent::MouseButtonRelease, PointOn(f.TextMem, at), Qt::LeftButton);
    EXPECT_EQ(width(), 700);
    f.resize(450, 900);
    QApplication::processEvents();
    // An unchanged width proves something only after the refit had its chance, so the timer must
    // have run out first. At 450 the view is narrower than before, and a refit would show in the
    // width.
    EXPECT_TRUE(SpinUntil([&] { return !f.ImageResizeTimer->isActive(); }));
    EXPECT_EQ(width(), 700) << "enlarged by the user";
    // Over the enlarged photo: the zoom-out cursor; its click fits it again.
    Send(f.TextMem->viewport(), QEvent::MouseMove, PointOn(f.TextMem, at));
    EXPECT_EQ(f.FTextZoomCursor, 5);
    Send(f.TextMem->viewport(), QEvent::MouseButtonPress, PointOn(f.TextMem, at), Qt::LeftButton);
    // The press alone fits the photo, before the release, and to the present width of the view,
    // not to the one it was enlarged from.
    EXPECT_EQ(width(), Room(f.TextMem, 5));
    EXPECT_FALSE(f.TextMem->textInteractionFlags() & Qt::TextSelectableByMouse) << "no selection until released";
    Send(f.TextMem->viewport(), QEvent::MouseButtonRelease, PointOn(f.TextMem, at), Qt::LeftButton);
    EXPECT_TRUE(f.TextMem->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(MailPreviewPicturesTest, oneBlockedPictureIsShownFromTheContextMenuAndTheRestByThePageFunction) {
    HttpServer server([](const HttpRequest&) { return HttpResponse::Text(PNG(8, 8), "image/png"); });
    const QString first = server.URL(QStringLiteral("/first.png"));
    // A source with double quotes (and a backslash) in it.
    const QString quoted = server.URL(QStringLiteral("/say&quot;hi&quot;\\x.png"));
    const qint64 id = Add(QStringLiteral("From: Bea <bea@example.org>\r\nSubject: Two pictures\r\n"
                                         "Message-ID: <two-pics@example.org>\r\n"),
                          QStringLiteral("<p>Look</p><p>&nbsp;&nbsp;<img width=\"60\" height=\"40\" src=\"%1\"> "
                                         "<img width=\"60\" height=\"40\" src=\"%2\"></p>")
                              .arg(first, quoted),
                          true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    ASSERT_TRUE(f.HasBlockedImages());
    std::vector<TPicture> pics = Pictures(f.HTML);
    ASSERT_EQ(pics.size(), 2u);
    // A blocked picture keeps its source behind DisabledImagePrefix. The name is copied because
    // pics is read again further down.
    const QString quotedName = pics[1].Format.name();
    ASSERT_TRUE(quotedName.contains(u'"')) << quotedName.toStdString();
    ASSERT_TRUE(quotedName.startsWith(DisabledImagePrefix));

    // The context menu over the first picture offers it and all of them.
    QMenu* opened = nullptr;
    // The hook tells which menu the preview opens, and the entries are then checked and triggered
    // from code. It refers to a local variable, so the test clears it at its end.
    f.EditPopupHook = [&](QMenu* Menu) { opened = Menu; };
    f.PreviewContextMenu(f.HTML, PointOn(f.HTML, pics[0].Position, 10));
    ASSERT_EQ(opened, f.EditPM);
    EXPECT_TRUE(f.ShowImageMI->isVisible());
    EXPECT_TRUE(f.ShowAllImagesMI->isVisible());
    // The menu remembers the picture by its position, and the entry triggered below acts on that
    // picture alone.
    EXPECT_EQ(f.FCurImgElement, pics[0].Position);
    EXPECT_FALSE(f.ShowImageMI->text().isEmpty());
    EXPECT_FALSE(f.ShowAllImagesMI->text().isEmpty());
    f.ShowImageMI->trigger();
    pics = Pictures(f.HTML);
    EXPECT_FALSE(pics[0].Format.name().startsWith(DisabledImagePrefix));
    EXPECT_EQ(pics[1].Format.name(), quotedName) << "the other stays blocked";
    EXPECT_FALSE(f.ShowImagesPan->isHidden()) << "one is still blocked";
    ASSERT_TRUE(server.WaitForRequests(1));
    // Counting makes sense after the fetch has finished: by then a fetch of the second picture
    // would have been started too.
    EXPECT_TRUE(SpinUntil([&] { return f.HTML->PendingFetches() == 0; }));
    EXPECT_EQ(server.RequestCount(), 1) << "only the shown picture is fetched";
    // The fetched picture copies from the view; saving downloads it.
    f.PreviewContextMenu(f.HTML, PointOn(f.HTML, pics[0].Position, 10));
    EXPECT_FALSE(f.ShowImageMI->isVisible());
    EXPECT_TRUE(f.CopyImageMI->isVisible());
    EXPECT_TRUE(f.SavePictMI->isVisible());
    QApplication::clipboard()->clear();
    f.CopyImageMI->trigger();
    // With the clipboard emptied first, the picture can only come from the entry. Its 8 by 8
    // pixels are the fetched size, not the 60 by 40 of the attributes.
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(8, 8));

    // Outside a picture no picture entry shows.
    f.PreviewContextMenu(f.HTML, QPoint(f.HTML->viewport()->width() - 20, 5));
    EXPECT_FALSE(f.ShowImageMI->isVisible());
    // -1 stands for no picture under the mouse; 0 would be a valid position.
    EXPECT_EQ(f.FCurImgElement, -1);

    // The page function with the quoted source escaped answers later, by queue.
    QString escaped = quotedName;
    // Backslashes must be doubled before the quotes are escaped. The other way round, the
    // backslash put in front of a quote would be doubled as well and the quote would end the
    // string early.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    // Set to true by hand so that the change to false below shows the moment the answer arrives.
    f.FHasHiddenImagesResult = true;
    f.RunPreviewScript(101, QStringLiteral("showImage(\"") + escaped + QStringLiteral("\")"));
    // The function does its work during the call and queues just its answer. The source is back
    // without the prefix while the flag still has its old value.
    EXPECT_EQ(Pictures(f.HTML)[1].Format.name(), quotedName.mid(DisabledImagePrefix.size())) << "restored at once";
    EXPECT_TRUE(f.FHasHiddenImagesResult) << "the answer is not in yet";
    EXPECT_TRUE(SpinUntil([&] { return f.ShowImagesPan->isHidden(); }));
    EXPECT_FALSE(f.FHasHiddenImagesResult) << "\"false\": nothing blocked any more";
    EXPECT_FALSE(f.HasBlockedImages());
    EXPECT_TRUE(server.WaitForRequests(2));
    f.EditPopupHook = nullptr;
}

TEST_F(MailPreviewPicturesTest, theContextMenuScriptAnswerNamesThePictureAndOpensTheMenu) {
    const QString src = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(PNG(50, 50).toBase64());
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Small\r\n"),
                          QStringLiteral("<p>Above</p><p>&nbsp;&nbsp;<img src=\"%1\"></p>").arg(src), true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    const std::vector<TPicture> pics = Pictures(f.HTML);
    ASSERT_EQ(pics.size(), 1u);
    int opened = 0;
    // Counts openings instead of keeping the menu, so that a second, unwanted opening would show.
    f.EditPopupHook = [&](QMenu* Menu) { opened += Menu == f.EditPM; };
    const QPoint at = PointOn(f.HTML, pics[0].Position, 10);
    // The point is given in the viewport's coordinates, the same that the context menu event below
    // carries.
    f.RunPreviewScript(202, QStringLiteral("getEl(%1,%2)").arg(at.x()).arg(at.y()));
    EXPECT_EQ(opened, 0) << "answered later";
    EXPECT_TRUE(SpinUntil([&] { return opened == 1; }));
    EXPECT_EQ(f.FImgURL, pics[0].Format.name());
    // The right click itself: the view's context-menu event at that point.
    f.FImgURL.clear();
    // FImgURL was emptied, so the event has to find the picture by itself. It is handled inside
    // sendEvent, which is why the count is 2 without waiting.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, f.HTML->viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.HTML->viewport(), &menu);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(f.FImgURL, pics[0].Format.name());
    EXPECT_FALSE(f.CopyImageMI->isVisible()) << "an inline data picture is neither an attachment nor an address";
    f.EditPopupHook = nullptr;
}

TEST_F(MailPreviewPicturesTest, linksOpenThroughTheMailLinkRuleAndShowInTheStatus) {
    std::vector<QUrl> opened;
    TDesktopHandOff handOff;
    // Takes the place of the desktop, so no browser starts, and keeps the addresses in the order
    // they were opened. Returning true reports success.
    handOff.OpenUrl = [&](const QUrl& Url) {
        opened.push_back(Url);
        return true;
    };
    handOff.StartProgram = [&](const QString&, const QStringList&) { return true; };
    SetDesktopHandOff(handOff);
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Links\r\n"),
                          QStringLiteral("<p><a href=\"https://example.org/page\">web page</a></p>"
                                         "<p><a href=\"file:///tmp/run.sh\">local file</a></p>"),
                          true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    auto linkPoint = [&](const QString& Text) {
        const QTextCursor c = f.HTML->document()->find(Text);
        QTextCursor start(f.HTML->document());
        // Two characters into the text found, the caret stands well inside the link and not at its
        // edge: for \"web page\" that is between e and b.
        start.setPosition(c.selectionStart() + 2);
        return f.HTML->cursorRect(start).center();
    };
    Send(f.HTML->viewport(), QEvent::MouseMove, linkPoint(QStringLiteral("web page")));
    EXPECT_EQ(f.FURL, QStringLiteral("https://example.org/page"));
    EXPECT_EQ(f.FPreviewStatus, f.FURL);
    Send(f.HTML->viewport(), QEvent::MouseMove, QPoint(f.HTML->viewport()->width() - 20, f.HTML->viewport()->height() - 20));
    EXPECT_TRUE(f.FURL.isEmpty());
    EXPECT_TRUE(f.FPreviewStatus.isEmpty()) << "the list's status line again";

    QTest::mouseClick(f.HTML->viewport(), Qt::LeftButton, Qt::NoModifier, linkPoint(QStringLiteral("web page")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://example.org/page"));
    {
        TPromptAnswerer answers;
        // The answer must be waiting before the click, because the question is asked while the
        // click is handled.
        answers.AnswerButton(IDNO);
        QTest::mouseClick(f.HTML->viewport(), Qt::LeftButton, Qt::NoModifier, linkPoint(QStringLiteral("local file")));
        ASSERT_EQ(answers.Calls().size(), 1u) << "a file link asks first";
        EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("file:///tmp/run.sh")));
    }
    EXPECT_EQ(opened.size(), 1u) << "declined: nothing opened";
    // A click on a link must not make the browser load the address in place of the message.
    EXPECT_EQ(LastShownMessageID, id) << "the preview keeps its message";

    // The text view's addresses are links too.
    const qint64 plain = Add(QStringLiteral("From: a@example.org\r\nSubject: Plain link\r\n"),
                             QStringLiteral("Read www.example.com/news today"), false);
    // The message was added after the window opened, so the list needs a rebuild before Show can
    // find its row.
    f.RebuildMessageList(true, QString(), true);
    Show(f, plain);
    ASSERT_TRUE(f.TextMem->isVisible());
    const QTextCursor c = f.TextMem->document()->find(QStringLiteral("example.com"));
    QTextCursor inside(f.TextMem->document());
    inside.setPosition(c.selectionStart() + 2);
    const QPoint at = f.TextMem->cursorRect(inside).center();
    Send(f.TextMem->viewport(), QEvent::MouseMove, at);
    EXPECT_FALSE(f.FURL.isEmpty());
    QTest::mouseClick(f.TextMem->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(opened.size(), 2u);
    // The text names no scheme, so the expected address goes through NormalizeURL too. The check
    // below pins host and path independently of it.
    EXPECT_EQ(opened[1].toString(), NormalizeURL(QStringLiteral("www.example.com/news"), false));
    EXPECT_TRUE(opened[1].toString().endsWith(QStringLiteral("://www.example.com/news")));
}

TEST_F(MailPreviewPicturesTest, theBodyMenuOffersAddressEntriesForAMailLinkAndCopyForAWebLink) {
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Menu\r\n"),
                          QStringLiteral("<p><a href=\"mailto:Dan@Example.org\">write to Dan</a></p>"
                                         "<p><a href=\"https://example.org/doc\">the document</a></p>"),
                          true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    auto linkPoint = [&](const QString& Text) {
        const QTextCursor c = f.HTML->document()->find(Text);
        QTextCursor start(f.HTML->document());
        start.setPosition(c.selectionStart() + 2);
        return f.HTML->cursorRect(start).center();
    };
    QMenu* opened = nullptr;
    f.EditPopupHook = [&](QMenu* Menu) { opened = Menu; };
    f.PreviewContextMenu(f.HTML, linkPoint(QStringLiteral("write to Dan")));
    ASSERT_EQ(opened, f.EditPM);
    // The address is kept without mailto: and with its capitals as written. The new message and
    // the clipboard get this same text.
    EXPECT_EQ(f.FCurURL, QStringLiteral("Dan@Example.org"));
    EXPECT_FALSE(f.CopyLink2MI->isVisible());
    for (QAction* a : {f.AddAdrMI, f.ComposeMailMI, f.CopyEmailMI}) {
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
        EXPECT_FALSE(a->text().isEmpty());
    }
    QString composedFor;
    // Stands in for the message editor. A Message of -1 with rtNone is a new message rather than a
    // reply, and the address arrives in Params.
    SetOpenMessageEditorHook([&](qint64, qint64, qint64 Message, qint64, TReplyType Type, const QString& Params) {
        EXPECT_EQ(Message, -1);
        EXPECT_EQ(Type, rtNone);
        composedFor = Params;
        return true;
    });
    f.ComposeMailMI->trigger();
    SetOpenMessageEditorHook({});
    EXPECT_EQ(composedFor, QStringLiteral("Dan@Example.org"));
    f.CopyEmailMI->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Dan@Example.org"));

    f.PreviewContextMenu(f.HTML, linkPoint(QStringLiteral("the document")));
    EXPECT_TRUE(f.CopyLink2MI->isVisible());
    // The same menu object is used again, so the entries of the earlier mail link have to be
    // hidden and not merely left out.
    for (QAction* a : {f.AddAdrMI, f.ComposeMailMI, f.CopyEmailMI}) EXPECT_FALSE(a->isVisible());
    f.CopyLink2MI->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://example.org/doc"));
    // Off any link: neither kind.
    f.PreviewContextMenu(f.HTML, QPoint(f.HTML->viewport()->width() - 20, f.HTML->viewport()->height() - 20));
    for (QAction* a : {f.CopyLink2MI, f.AddAdrMI, f.ComposeMailMI, f.CopyEmailMI}) EXPECT_FALSE(a->isVisible());
    f.EditPopupHook = nullptr;
}

TEST_F(MailPreviewPicturesTest, ctrlWheelOverTheBrowserZoomsByTheMailStepsWithinTheBounds) {
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Zoom\r\n"), QStringLiteral("<p>Zoom me</p>"),
                          true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    ASSERT_TRUE(f.HTML->isVisible());
    auto wheel = [&](int Delta) {
        const QPointF at(20, 20);
        // The pixel delta is left empty and the angle delta carries the step; 120 is one notch of
        // an ordinary wheel.
        QWheelEvent e(at, f.HTML->viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.HTML->viewport(), &e);
    };
    // Starting close to the bound shows the clamping: from 900 one notch reaches 1000, and the
    // next one changes nothing.
    Settings::Layout::MailZoomScale = 900;
    wheel(120);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 1000);
    EXPECT_EQ(f.HTML->GetCurrentScale(), 1000) << "applied to the browser";
    wheel(120);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 1000);
    // The step starts from the setting, not from the scale the browser has: it still stands at
    // 1000, yet the next notch down gives 40.
    Settings::Layout::MailZoomScale = 41;
    wheel(-120);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 40);
    EXPECT_EQ(f.HTML->GetCurrentScale(), 40);
    f.ZoomResetMI->trigger();
    EXPECT_EQ(f.HTML->GetCurrentScale(), 100);
    // TearDown does not cover this setting, so the test gives it back itself.
    Settings::Layout::MailZoomScale.Reset();
}

TEST_F(MailPreviewPicturesTest, picturesAreCopiedAndSavedFromTheBodyMenu) {
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Copy photo\r\n"), QStringLiteral("Photo below"),
                          false);
    const QByteArray photo = PNG(40, 30);
    {
        TAttachmentList list(*DB, id);
        TAttachment* a = list.AddNew();
        a->SetFileName(QStringLiteral("copy.png"));
        a->GetDataStream().Write(photo.constData(), photo.size());
        list.Store(false);
    }
    Settings::Mail::ShowImagesInline = true;
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    const std::vector<TPicture> pics = Pictures(f.TextMem);
    ASSERT_EQ(pics.size(), 1u);
    QMenu* opened = nullptr;
    f.EditPopupHook = [&](QMenu* Menu) { opened = Menu; };
    f.PreviewContextMenu(f.TextMem, PointOn(f.TextMem, pics[0].Position, 10));
    ASSERT_EQ(opened, f.EditPM);
    EXPECT_TRUE(f.FCurImagePath.startsWith(QStringLiteral("att:")));
    EXPECT_TRUE(f.CopyImageMI->isVisible());
    EXPECT_TRUE(f.SavePictMI->isVisible());
    // The message's own picture copies even in offline mode.
    QApplication::clipboard()->clear();
    // Offline mode is on for just this command, so that the later steps and tests run without it.
    OfflineMode = true;
    f.CopyImageMI->trigger();
    OfflineMode = false;
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(40, 30));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString proposed;
    // Replaces the file dialog. FileName comes in as the proposed name and goes out as the chosen
    // path, here inside the temporary folder.
    SetAttachmentSaveDialogs(
        [&](QWidget*, QString& FileName, const QString&) {
            proposed = FileName;
            FileName = folder.filePath(QStringLiteral("saved.png"));
            return true;
        },
        {});
    f.SavePictMI->trigger();
    SetAttachmentSaveDialogs({}, {});
    EXPECT_EQ(proposed, QStringLiteral("copy.png"));
    QFile saved(folder.filePath(QStringLiteral("saved.png")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file equals the stored attachment byte for byte, so the picture is saved as it came and
    // not encoded again.
    EXPECT_EQ(saved.readAll(), photo);

    // Over text: no picture entries.
    f.PreviewContextMenu(f.TextMem, QPoint(12, 8));
    EXPECT_FALSE(f.CopyImageMI->isVisible());
    EXPECT_FALSE(f.SavePictMI->isVisible());
    f.EditPopupHook = nullptr;
}

TEST_F(MailPreviewPicturesTest, picturesInlineSwitchShowsTheMessageAgainAndFollowsThePreview) {
    const qint64 id = Add(QStringLiteral("From: a@example.org\r\nSubject: Photo\r\n"), QStringLiteral("Text"), false);
    {
        TAttachmentList list(*DB, id);
        TAttachment* a = list.AddNew();
        a->SetFileName(QStringLiteral("photo.png"));
        const QByteArray data = PNG(30, 20);
        a->GetDataStream().Write(data.constData(), data.size());
        list.Store(false);
    }
    Settings::Mail::ShowImagesInline = true;
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    EXPECT_EQ(Pictures(f.TextMem).size(), 1u);
    // Derives the action's enabled and checked state from the settings. A setting changed directly
    // needs this call, as further down; triggering the action brings its state up to date by
    // itself.
    f.ShowImagesInlineUpdate();
    EXPECT_TRUE(f.ShowImagesInline->isEnabled());
    EXPECT_TRUE(f.ShowImagesInline->isChecked());
    EXPECT_EQ(f.ShowImagesInline->text(), GetLangStr(6127));
    f.ShowImagesInline->trigger();
    EXPECT_FALSE(Settings::Mail::ShowImagesInline.Get());
    EXPECT_TRUE(Pictures(f.TextMem).empty()) << "shown again without the pictures";
    EXPECT_FALSE(f.ShowImagesInline->isChecked());
    f.ShowImagesInline->trigger();
    EXPECT_EQ(Pictures(f.TextMem).size(), 1u);
    // ShowImagesInline is true again after two triggers, yet the action shows neither enabled nor
    // checked while the preview is off.
    Settings::Mail::ShowPreview = false;
    f.ShowImagesInlineUpdate();
    EXPECT_FALSE(f.ShowImagesInline->isEnabled());
    EXPECT_FALSE(f.ShowImagesInline->isChecked());
}

TEST_F(MailPreviewPicturesTest, searchActivityDotsCountHalfSecondsModuloFour) {
    const struct {
        qint64 Tick;
        int Dots;
    } cases[] = {{0, 0}, {499, 0}, {500, 1}, {1200, 2}, {1999, 3}, {2000, 0}, {2600, 1}};
    // The dots are the full half seconds modulo 4: 1999 / 500 gives 3, 2000 / 500 gives 4 and so 0
    // again, 2600 / 500 gives 5 and so 1.
    for (const auto& c : cases)
        EXPECT_EQ(TMailForm::SearchActivityText(c.Tick), GetLangStr(8507) + QString(c.Dots, u'.')) << c.Tick;
    // With an empty language text the comparisons above would hold for the dots alone.
    EXPECT_FALSE(GetLangStr(8507).isEmpty());
}

TEST_F(MailPreviewPicturesTest, signatureStripSaysWhatTheCheckFoundInItsColour) {
    TMailForm& f = OpenIn(Work.Inbox());
    // The last case has no report at all: the strip then shows a text of its own in the colour of
    // a signature that is not valid.
    const struct {
        QString Report;
        bool Valid;
        QString Shown;
        QColor Colour;
    } cases[] = {
        {QStringLiteral("The signature is valid. Signed by Ann"), true, QStringLiteral("The signature is valid. Signed by Ann"),
         QColor(0xCC, 0xFF, 0xCC)},
        {QStringLiteral("The signature of Ann is not valid."), false, QStringLiteral("The signature of Ann is not valid."),
         QColor(0xCC, 0xCC, 0xFF)},
        {QString(), false, GetLangStr(6076), QColor(0xCC, 0xCC, 0xFF)},
    };
    for (const auto& c : cases) {
        // Hidden first, so that each case proves the report brings the strip up. isHidden asks
        // about the strip itself and does not depend on its parents being visible.
        f.SignPan->setVisible(false);
        f.SignatureReport(c.Report, c.Valid);
        EXPECT_FALSE(f.SignPan->isHidden());
        EXPECT_EQ(f.SignLab->text(), c.Shown);
        EXPECT_EQ(f.SignPan->palette().color(QPalette::Window), c.Colour) << c.Shown.toStdString();
    }
}

} // namespace mailpreviewpictures
