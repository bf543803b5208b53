// The update notice against a download server on loopback HTTPS: progress,
// the saved file, a file kept when its size matches, closing mid-way,
// failures shown with their text, and the history's size comment.

#include "core/platform/VexaError.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "ui/shell/UpdateNotice.h"
#include "testing/WaitBounds.h"

#include <QCoreApplication>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <atomic>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;
using vexatest::TlsIdentity;

// A file that can't be opened reads as empty, so a comparison with the payload fails instead of
// ending the test.
QByteArray NoticeReadFile(const QString& Name) {
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plain processEvents may leave deferred deletes waiting, so they are sent by type first. A test
// calls this before it checks that a closed notice is gone.
void NoticeFlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Runs the notice and the HTTP client against a loopback HTTPS server. The certificate authority
// and the download folder are static settings of the process, so SetUp points them at temporary
// files and TearDown puts them back.
class UpdateNoticeNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{11, QStringLiteral("Cancel")},
                      {80, QStringLiteral("Error")},
                      {2620, QStringLiteral("Saved as \"%s\". Show its folder now?")},
                      {2621, QStringLiteral("A new version")},
                      {2622, QStringLiteral("Download")},
                      {2623, QStringLiteral("Later")}});
        FPreviousCA = THTTPClient::DefaultCAFile();
        THTTPClient::SetDefaultCAFile(Identity.CAFile);
        TAutoUpdateForm::FDownloadFolder = Downloads.Path();
        // The letters show their place: the second part of the body starts at index 100000 with
        // 'e', as 100000 % 26 is 4. A lost or doubled part changes the comparison.
        Payload.resize(300000);
        for (qsizetype i = 0; i < Payload.size(); ++i) Payload[i] = char('a' + i % 26);
    }
    void TearDown() override {
        CloseUpdateNoticeForTesting();
        NoticeFlushDeletes();
        TAutoUpdateForm::FDownloadFolder.clear();
        THTTPClient::SetDefaultCAFile(FPreviousCA);
    }
    QString FileURL(const char* Path = "/files/vexa-26.8.0.tar.gz") const {
        return QStringLiteral("https://localhost:%1%2").arg(Server.Port()).arg(QString::fromLatin1(Path));
    }
    // A notice that is still open keeps its first address and is returned as it is, so a test that
    // needs another URL has to close the old one first.
    TAutoUpdateForm* Notice(const QString& URL) {
        ShowUpdateNotice(QStringLiteral("<!--300x200-->\n<p>New</p>"), URL);
        return UpdateNoticeWindow();
    }

    vexatest::TempFolder Folder;
    vexatest::TempFolder Downloads;
    // The order of these members matters. The identity is made from Folder's path, and Server
    // comes after what its handler reads, so it is destroyed before Payload and StallMs.
    TlsIdentity Identity = TlsIdentity::Make(Folder.Path());
    QByteArray Payload;
    std::atomic<int> StallMs{0};
    HttpServer Server{Identity, [this](const HttpRequest& Request) {
                          if (Request.Path() != "/files/vexa-26.8.0.tar.gz") return HttpResponse{404, {}, "missing"};
                          HttpResponse answer = HttpResponse::Text(Payload.left(100000), "application/gzip");
                          // The body leaves in two parts, 100000 bytes and then 200000, with the
                          // stall between them.
                          answer.BodyTail = Payload.mid(100000);
                          answer.StallBeforeTailMs = StallMs.load();
                          return answer;
                      }};
    QString FPreviousCA;
};

TEST_F(UpdateNoticeNetTest, downloadShowsProgressSavesTheFileAndOffersItsFolder) {
    TAutoUpdateForm* notice = Notice(FileURL());
    ASSERT_NE(notice, nullptr);
    QPointer<TAutoUpdateForm> alive(notice);
    int maximum = 0;
    QList<int> positions;
    // The maximum is read inside the signal because the window is deleted by the flush further
    // down.
    QObject::connect(notice->ProgressBar1, &QProgressBar::valueChanged, [&](int Value) {
        positions << Value;
        maximum = notice->ProgressBar1->maximum();
    });
    TPromptAnswerer answers;
    // Set before the click, because the click returns only after the transfer and its question are
    // over. IDNO declines to open the folder.
    answers.AnswerButton(IDNO, false);
    notice->DownloadBtn->click();
    const QString target = Downloads.File(QStringLiteral("vexa-26.8.0.tar.gz"));
    EXPECT_EQ(NoticeReadFile(target), Payload);
    EXPECT_EQ(maximum, Payload.size());
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.last(), Payload.size());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_TRUE(answers.Calls().first().Text.contains(QStringLiteral("vexa-26.8.0.tar.gz")));
    NoticeFlushDeletes();
    EXPECT_TRUE(alive.isNull()); // the notice closes after the question
    EXPECT_EQ(UpdateNoticeWindow(), nullptr);
}

TEST_F(UpdateNoticeNetTest, aSecondDownloadKeepsAFileOfTheSameSize) {
    const QString target = Downloads.File(QStringLiteral("vexa-26.8.0.tar.gz"));
    // Same length as the payload but other bytes: if the file were written anew, its content would
    // tell.
    QByteArray earlier(Payload.size(), 'x');
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    QList<QUrl> opened;
    // The hand-off records the URL instead of opening a folder. It captures the local list by
    // reference, so it is taken out again ahead of the assertion that can leave the test early.
    SetDesktopHandOff({[&opened](const QUrl& Url) { opened << Url; return true; },
                       [](const QString&, const QStringList&) { return false; }});
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK, false); // show the folder
    Notice(FileURL())->DownloadBtn->click();
    SetDesktopHandOff({});
    EXPECT_EQ(NoticeReadFile(target), earlier);
    EXPECT_EQ(Server.RequestCount(), 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), Downloads.Path());
}

TEST_F(UpdateNoticeNetTest, closingDuringTheDownloadCancelsItWithoutAnyMessage) {
    // Two minutes between the two parts of the body. A close that waited for the rest would hold
    // the click that long, which the elapsed time shows.
    StallMs = 120000;
    TAutoUpdateForm* notice = Notice(FileURL());
    QPointer<TAutoUpdateForm> alive(notice);
    TPromptAnswerer answers;
    // The first pump of the transfer closes the window.
    QTimer::singleShot(0, notice, [notice] { notice->close(); });
    QElapsedTimer clock;
    clock.start();
    notice->DownloadBtn->click();
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    EXPECT_TRUE(answers.Calls().isEmpty());
    // Part of the body may have come in by then, yet nothing may stand under the final name, where
    // a later download would compare its size.
    EXPECT_FALSE(QFile::exists(Downloads.File(QStringLiteral("vexa-26.8.0.tar.gz"))));
    NoticeFlushDeletes();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(UpdateNoticeNetTest, aFailedDownloadShowsItsTextAndCanBeTriedAgain) {
    struct TCase {
        const char* Name;
        QString URL;
        const char* Expected; // part of the message
    };
    // Each row fails for its own reason. The root path would get a 404 too, so its expected text
    // shows that the missing file name is reported instead of the server's answer.
    const TCase cases[] = {
        {"missing file", FileURL("/files/none.tar.gz"), "404"},
        {"plain http", QStringLiteral("http://localhost:%1/files/vexa-26.8.0.tar.gz").arg(Server.Port()), "https"},
        {"no file name", FileURL("/"), "no file"},
    };
    for (const TCase& c : cases) {
        // Without this, from the second row on the open notice would keep the URL of the row
        // before.
        CloseUpdateNoticeForTesting();
        NoticeFlushDeletes();
        TAutoUpdateForm* notice = Notice(c.URL);
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        notice->DownloadBtn->click();
        ASSERT_EQ(answers.Calls().size(), 1) << c.Name;
        EXPECT_TRUE(answers.Calls().first().Text.contains(QString::fromLatin1(c.Expected))) << c.Name;
        EXPECT_EQ(answers.Calls().first().Caption, QStringLiteral("Error")) << c.Name;
        EXPECT_TRUE(notice->DownloadBtn->isEnabled()) << c.Name;
        EXPECT_EQ(notice->ProgressBar1->value(), 0) << c.Name;
        EXPECT_FALSE(notice->FDownloading) << c.Name;
        EXPECT_EQ(UpdateNoticeWindow(), notice) << c.Name;
    }
}

TEST_F(UpdateNoticeNetTest, theHistorySizesTheWindowAndABadSizeCommentMakesNone) {
    EXPECT_EQ(UpdateNoticeSize(QStringLiteral("<!--640x480-->"), 96, QSize(2000, 2000)), QSize(640, 480));
    // At 144 dpi 900 becomes 900 * 144 / 96 = 1350, which is cut to 800 of the 1000 available. At
    // 96 dpi the numbers count as they are.
    EXPECT_EQ(UpdateNoticeSize(QStringLiteral("<!--900x900-->"), 144, QSize(1000, 1000)), QSize(800, 800));
    // A comment that can't be read as a size is refused before a window exists, while a text
    // without such a comment still gets one.
    EXPECT_THROW(ShowUpdateNotice(QStringLiteral("<!--abcxdef-->"), FileURL()), EVexaError);
    EXPECT_EQ(UpdateNoticeWindow(), nullptr);
    ShowUpdateNotice(QStringLiteral("<p>No size</p>"), FileURL());
    ASSERT_NE(UpdateNoticeWindow(), nullptr);
    EXPECT_EQ(UpdateNoticeWindow()->windowTitle(), QStringLiteral("A new version"));
    EXPECT_EQ(UpdateNoticeWindow()->CancelBtn->text(), QStringLiteral("Cancel"));
    UpdateNoticeWindow()->CancelBtn->click();
    NoticeFlushDeletes();
    EXPECT_EQ(UpdateNoticeWindow(), nullptr);
}

} // namespace
