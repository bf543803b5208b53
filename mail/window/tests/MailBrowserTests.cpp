// The mail view's resources: inline parts, data addresses, local pictures by
// mode, and remote pictures fetched from a loopback server only while the
// showing does not block them.

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailHTML.h"
#include "core/settings/FileServices.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "testing/WaitBounds.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Makes a plain red picture. The tests give pictures from different sources different sizes, so
// the size alone tells which one was loaded.
QByteArray PNG(int Width, int Height) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the event loop until Done or the time is up.
bool WaitFor(const std::function<bool()>& Done, int Ms = 10000) {
    // With a condition that is always false this serves as a pause that keeps events running. Done
    // is called many times, the last time after the loop, so a condition met in the final round
    // still counts.
    QElapsedTimer clock;
    clock.start();
    while (!Done() && clock.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return Done();
}

// QSize() is -1 by -1, while a null QImage measures 0 by 0. A test that expects QSize() therefore
// asks for no image value at all, not merely an empty picture.
QSize ImageSize(const QVariant& Value) {
    return Value.canConvert<QImage>() ? Value.value<QImage>().size() : QSize();
}

class MailBrowserTest : public ::testing::Test {
protected:
    MailBrowserTest()
        : Server([this](const HttpRequest& Request) {
              // Two minutes of silence keep the fetch open for as long as the closing test needs
              // it.
              if (Request.Path() == "/slow") {
                  HttpResponse r;
                  r.StallBeforeMs = 120000;
                  r.Body = Picture;
                  return r;
              }
              // The body is 11 MiB of the letter x under a picture's type, so it cannot be decoded
              // as one.
              if (Request.Path() == "/big") return HttpResponse::Text(QByteArray(11 * 1024 * 1024, 'x'), "image/png");
              if (Request.Path() == "/missing") {
                  HttpResponse r;
                  r.Status = 404;
                  return r;
              }
              // Every other path gets the 7 by 5 picture, even one ending in ".css"; the tests
              // with blocked or offline views look only at the number of requests.
              return HttpResponse::Text(Picture, "image/png");
          }) {}
    // Declared before Server, whose handler reads it, so it is ready before the first request and
    // outlives the server.
    QByteArray Picture = PNG(7, 5);
    HttpServer Server;
};

} // namespace

TEST_F(MailBrowserTest, blockedRemotePicturesBackgroundsAndStyleSheetsAreNeverFetched) {
    TMailBrowser view;
    view.resize(400, 300);
    view.show();
    // Has to be set before SetSource, because that call starts the loading.
    view.FBlockRemote = true;
    // One page with four kinds of remote source: a style sheet, the body's background, a table's
    // background and a picture.
    view.SetSource(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head>"
                                  "<body background=\"%2\"><table background=\"%3\"><tr><td>x</td></tr></table>"
                                  "<img src=\"%4\"></body></html>")
                       .arg(Server.URL(QStringLiteral("/s.css")), Server.URL(QStringLiteral("/b.png")),
                            Server.URL(QStringLiteral("/t.png")), Server.URL(QStringLiteral("/a.png"))));
    // Leaves time for an unwanted request to arrive; without it a count of 0 would prove little.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Server.RequestCount(), 0);
    EXPECT_TRUE(view.FHasHiddenImages);
    EXPECT_EQ(view.PendingFetches(), 0);
}

TEST_F(MailBrowserTest, remotePicturesAreFetchedOnceInTheBackgroundAndLaidOutAgain) {
    TMailBrowser view;
    view.resize(400, 300);
    view.show();
    view.FBlockRemote = false;
    const QString url = Server.URL(QStringLiteral("/a.png"));
    // The same address stands twice on the page, yet it must cost only one request.
    view.SetSource(QStringLiteral("<p><img src=\"%1\"> and <img src=\"%1\"></p>").arg(url));
    // PendingFetches is also 0 before a fetch has begun, so the request count has to be part of
    // the condition.
    ASSERT_TRUE(WaitFor([&] { return Server.RequestCount() >= 1 && view.PendingFetches() == 0; }));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(Server.RequestCount(), 1);
    EXPECT_FALSE(view.FHasHiddenImages);
    EXPECT_EQ(ImageSize(view.document()->resource(QTextDocument::ImageResource, QUrl(url))), QSize(7, 5));
    // Failures are remembered as empty: no second request either.
    const QString missing = Server.URL(QStringLiteral("/missing"));
    const QString big = Server.URL(QStringLiteral("/big"));
    view.SetSource(QStringLiteral("<img src=\"%1\"><img src=\"%2\">").arg(missing, big));
    // One request from the first page and one each for the two failing addresses make 3.
    ASSERT_TRUE(WaitFor([&] { return Server.RequestCount() >= 3 && view.PendingFetches() == 0; }));
    // Asks again for an address that has failed. The final count of 3 shows that the answer came
    // from memory.
    EXPECT_EQ(ImageSize(LoadMailResource(view, QTextDocument::ImageResource, QUrl(missing), TMailViewMode::Browse)),
              QSize());
    EXPECT_EQ(ImageSize(LoadMailResource(view, QTextDocument::ImageResource, QUrl(big), TMailViewMode::Browse)),
              QSize());
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(Server.RequestCount(), 3);
}

TEST_F(MailBrowserTest, aViewClosedDuringAFetchEndsItAtOnce) {
    QElapsedTimer clock;
    {
        TMailBrowser view;
        view.resize(400, 300);
        view.show();
        view.FBlockRemote = false;
        view.SetSource(QStringLiteral("<img src=\"%1\">").arg(Server.URL(QStringLiteral("/slow"))));
        ASSERT_TRUE(WaitFor([&] { return Server.RequestCount() == 1; }));
        // Started as the last step in the block, so it measures the view's destructor with the
        // fetch still open.
        clock.start();
    }
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    // The answer of the ended fetch reaches no view.
    WaitFor([] { return false; }, 100);
}

TEST_F(MailBrowserTest, inlineDataAndLocalPicturesByMode) {
    TempFolder folder;
    const QString path = folder.Path() + QStringLiteral("/local.png");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PNG(3, 4));
    }
    TDB db;
    TAttachmentList list(db, 1);
    TAttachment* part = list.AddNew();
    part->SetFileName(QStringLiteral("logo.png"));
    // Kept with its "cid:" prefix, in the same form as the address in the page.
    part->CID = QStringLiteral("cid:logo@example.org");
    part->LoadDataFromStream(TMemoryStream(PNG(2, 2)));
    RegisterAttachmentList(&list);

    TMailBrowser view;
    // Goes to the loader with an explicit mode, whatever the view's own FMode is.
    const auto image = [&](const QString& URL, TMailViewMode Mode) {
        return ImageSize(LoadMailResource(view, QTextDocument::ImageResource, QUrl(URL), Mode));
    };
    EXPECT_EQ(image(QStringLiteral("cid:logo@example.org"), TMailViewMode::Browse), QSize(2, 2));
    EXPECT_EQ(image(QStringLiteral("cid:none@example.org"), TMailViewMode::Browse), QSize());
    EXPECT_EQ(image(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(PNG(5, 1).toBase64()),
                    TMailViewMode::Browse),
              QSize(5, 1));
    EXPECT_EQ(image(QStringLiteral("data:image/png;base64,!!!"), TMailViewMode::Browse), QSize());
    const QString fileURL = QUrl::fromLocalFile(path).toString();
    // The file exists and is a valid picture, as the Edit lines below show; Browse alone is the
    // reason for the empty result, for the file address and the bare path alike.
    EXPECT_EQ(image(fileURL, TMailViewMode::Browse), QSize());
    EXPECT_EQ(image(path, TMailViewMode::Browse), QSize());
    EXPECT_EQ(image(fileURL, TMailViewMode::Edit), QSize(3, 4));
    EXPECT_EQ(image(path, TMailViewMode::Edit), QSize(3, 4));
    // Disabled and "about:" sources ask nobody, even when showing remote ones.
    view.FBlockRemote = false;
    // The rest of the address is a picture the server would deliver, so only the prefix keeps it
    // from being fetched.
    EXPECT_EQ(image(QStringLiteral("about:disabled_") + Server.URL(QStringLiteral("/a.png")), TMailViewMode::Browse),
              QSize());
    EXPECT_EQ(image(QStringLiteral("about:blank"), TMailViewMode::Browse), QSize());
    EXPECT_EQ(view.PendingFetches(), 0);
    EXPECT_EQ(Server.RequestCount(), 0);
    // A list registered before whose part cannot be read is passed over for the next.
    TAttachmentList broken(db, 1);
    // It has the same CID as the good part but was given no data.
    TAttachment* unreadable = broken.AddNew();
    unreadable->SetFileName(QStringLiteral("logo.png"));
    unreadable->CID = QStringLiteral("cid:logo@example.org");
    // Taken out and registered again so that the broken list comes first; otherwise the good one
    // would answer and the passing over would go untested.
    UnregisterAttachmentList(&list);
    RegisterAttachmentList(&broken);
    RegisterAttachmentList(&list);
    EXPECT_EQ(image(QStringLiteral("cid:logo@example.org"), TMailViewMode::Browse), QSize(2, 2));
    // The registry was given the addresses of two local lists, so both are taken out before they
    // go out of scope.
    UnregisterAttachmentList(&broken);
    UnregisterAttachmentList(&list);

    // The view's own loading follows its mode; relative sources never
    // reach the file system.
    view.SetSource(QStringLiteral("<img src=\"%1\"><img src=\"local.png\">").arg(fileURL));
    EXPECT_EQ(ImageSize(view.document()->resource(QTextDocument::ImageResource, QUrl(fileURL))), QSize());
    const QString cwd = QDir::currentPath();
    // With this working directory "local.png" really exists, so a lookup by relative name would
    // find the 3 by 4 picture. The directory belongs to the whole process and is put back below.
    QDir::setCurrent(folder.Path());
    EXPECT_EQ(ImageSize(view.document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("local.png")))),
              QSize());
    QDir::setCurrent(cwd);
    TMailBrowser editor;
    editor.FMode = TMailViewMode::Edit;
    editor.SetSource(QStringLiteral("<img src=\"%1\">").arg(fileURL));
    EXPECT_EQ(ImageSize(editor.document()->resource(QTextDocument::ImageResource, QUrl(fileURL))), QSize(3, 4));
}

TEST_F(MailBrowserTest, browseMembersOfTheView) {
    TMailBrowser view;
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_FALSE(view.openLinks());
    view.FForcedBWColors = true;
    view.SetSource(QStringLiteral("<p style=\"COLOR: WindowText\">a</p><p style=\"color:windowtext\">b</p>"));
    // The colour is found whatever its case or spacing, and the whole declaration is rewritten as
    // "color:black".
    EXPECT_EQ(view.GetSource(), QStringLiteral("<p style=\"color:black\">a</p><p style=\"color:black\">b</p>"));
    EXPECT_FALSE(view.CanCopy());
    EXPECT_TRUE(view.GetSelHTML().isEmpty());
    view.SelectAll();
    EXPECT_TRUE(view.CanCopy());
    EXPECT_TRUE(view.GetSelHTML().contains(QLatin1Char('b')));
    EXPECT_EQ(view.GetCurrentScale(), 100);
    // 2000 is accepted but limited to 1000, whereas 0 is refused and leaves the scale as it was.
    EXPECT_TRUE(view.ScaleSet(2000));
    EXPECT_EQ(view.GetCurrentScale(), 1000);
    EXPECT_FALSE(view.ScaleSet(0));
    EXPECT_EQ(view.GetCurrentScale(), 1000);
    int scrolled = 0;
    view.OnScroll = [&scrolled] { ++scrolled; };
    view.resize(200, 100);
    view.show();
    // Two hundred paragraphs in a view 100 pixels high give the scroll bar a range, so that
    // setting it to 50 really moves it.
    view.SetSource(QString(QStringLiteral("<p>line</p>")).repeated(200));
    view.verticalScrollBar()->setValue(50);
    EXPECT_GT(scrolled, 0);

    QTextDocument doc;
    doc.setHtml(QStringLiteral("<img src=\"cid:a\"><img src=\"http://pics.example.org/a.png\">"));
    // A remote address alone does not count as blocked. The check answers true only after
    // PrepareMailHTML has rewritten the page.
    EXPECT_FALSE(DocumentHasBlockedImages(doc));
    doc.setHtml(PrepareMailHTML(doc.toHtml(), true, true));
    EXPECT_TRUE(DocumentHasBlockedImages(doc));
}

TEST_F(MailBrowserTest, offlineNothingIsFetched) {
    // The destructor resets the global flag however the test ends. It is declared before the view,
    // so the view is destroyed while the program is still offline.
    struct TOffline {
        TOffline() { OfflineMode = true; }
        ~TOffline() { OfflineMode = false; }
    } offline;
    TMailBrowser view;
    view.resize(400, 300);
    view.show();
    // Remote pictures are allowed here, which leaves the offline mode as the only reason for no
    // request.
    view.FBlockRemote = false;
    const QString url = Server.URL(QStringLiteral("/a.png"));
    view.SetSource(QStringLiteral("<img src=\"%1\">").arg(url));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Server.RequestCount(), 0);
    EXPECT_EQ(view.PendingFetches(), 0);
    EXPECT_EQ(ImageSize(LoadMailResource(view, QTextDocument::ImageResource, QUrl(url), TMailViewMode::Browse)), QSize());
}
