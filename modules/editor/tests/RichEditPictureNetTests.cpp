// Pictures of pasted documents downloaded from a loopback HTTP server of
// the test's own: a served PNG, a 404, a server that never answers (the
// placeholder after about a second), offline, the temporary file gone
// before it is read, and an address whose extension would leave the
// temporary folder. The download's temporary file never stays behind.
#include "core/settings/FileServices.h"
#include "core/utils/LangText.h"
#include "modules/editor/tests/EditorFixture.h"
#include "testing/WaitBounds.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// One HTTP server on its own thread (the download blocks the test's):
// "/pic.png" answers a PNG, "/silent" reads the request and never answers,
// anything else is a 404.
class TLoopbackPictureServer {
public:
    // The constructor returns only once the port is known: the thread stores the result of listen
    // in the local Port, the loop at the end waits while it is still -1, and FPort is set before a
    // test can build an address. A failed listen stores 0, which ends the wait too. The thread
    // uses its reference to the local for this one store only, so the local may go away
    // afterwards.
    explicit TLoopbackPictureServer(QByteArray Png) : FPng(std::move(Png)) {
        std::atomic<int> Port{-1};
        FThread = std::thread([this, &Port] {
            QTcpServer Server;
            Port = Server.listen(QHostAddress::LocalHost, 0) ? int(Server.serverPort()) : 0;
            // Sockets of "/silent" are kept here until the thread ends; destroying one would close
            // the connection, and the client would see an end instead of silence.
            std::vector<std::unique_ptr<QTcpSocket>> Held;
            while (!FStop) {
                // The 50 ms limit brings an idle loop back to FStop, so the destructor's join does
                // not wait for another connection.
                if (!Server.waitForNewConnection(50)) continue;
                while (QTcpSocket* S = Server.nextPendingConnection()) {
                    ++Connections;
                    std::unique_ptr<QTcpSocket> Sock(S);
                    // Reads up to the blank line that ends the headers, or until 2 seconds pass
                    // without data. The answer depends on the path alone, so nothing further is
                    // needed.
                    QByteArray Request;
                    while (!Request.contains("\r\n\r\n") && Sock->waitForReadyRead(2000)) Request += Sock->readAll();
                    // The second word of the request line: "GET /pic.png?size=big HTTP/1.1" gives
                    // "/pic.png?size=big". The query is still attached, which is why "/pic.png" is
                    // matched by its start. A request without a space gives an empty path and ends
                    // as a 404.
                    const QByteArray Path = Request.split(' ').value(1);
                    if (Path == "/silent") {
                        Held.push_back(std::move(Sock));
                        continue;
                    }
                    if (Path.startsWith("/pic.png") || Path.startsWith("/a/")) {
                        Sock->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                    QByteArray::number(FPng.size()) + "\r\nConnection: close\r\n\r\n" + FPng);
                    } else {
                        Sock->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    }
                    Sock->flush();
                    // This thread runs no event loop, so the waiting calls are what move the bytes
                    // out and finish the close.
                    Sock->waitForBytesWritten(2000);
                    Sock->disconnectFromHost();
                    if (Sock->state() != QAbstractSocket::UnconnectedState) Sock->waitForDisconnected(2000);
                }
            }
        });
        while (Port < 0) std::this_thread::yield();
        FPort = Port;
    }
    ~TLoopbackPictureServer() {
        // The flag must be set before the join, or the loop would never end. The join must come
        // before the members go, as the thread still reads FPng and FStop.
        FStop = true;
        FThread.join();
    }
    QString Url(const QString& Path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path); }
    int Port() const { return FPort; }
    // Counted when a connection is accepted, before its request is read; atomic because the tests
    // read it while the server thread runs.
    std::atomic<int> Connections{0};

private:
    QByteArray FPng;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Points TMPDIR at a folder of the test's own, so TempEmpty can tell whether a download left a
// file behind.
class RichEditPictureNetTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        ASSERT_TRUE(Temp.isValid());
        // An unset variable reads as an empty array, so TearDown unsets it in that case instead of
        // setting it to nothing.
        OldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", Temp.path().toLocal8Bit());
        OfflineMode = false;
    }
    void TearDown() override {
        // The hook outlives the test, while the lambdas put there refer to the test's locals.
        TRichEditFrame::TestHookDownloaded() = nullptr;
        OfflineMode = false;
        if (OldTmp.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", OldTmp);
        EditorDBTest::TearDown();
    }
    TRichEditFrame* Page() {
        TNote* note = StoredNote(QStringLiteral("Web"), {Rtf({Block(Para({Text(QStringLiteral("text"))}))})});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        return F;
    }
    bool TempEmpty() const { return QDir(Temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty(); }
    // Data that does not decode is no placeholder; the size must match exactly and the top left
    // pixel must be black, unlike the colours asked for the served pictures.
    static bool IsPlaceholder(const QByteArray& Data, QSize Size) {
        QImage Img;
        if (!Img.loadFromData(Data) || Img.size() != Size) return false;
        return QColor(Img.pixel(0, 0)) == QColor(Qt::black);
    }
    QTemporaryDir Temp;
    QByteArray OldTmp;
};

TEST_F(RichEditPictureNetTest, aServedPictureIsDownloadedOnceAndErrorsGivePlaceholders) {
    const QByteArray png = Png(9, 7, Qt::magenta);
    TLoopbackPictureServer server(png);
    TRichEditFrame* F = Page();
    QStringList tempFiles;
    TRichEditFrame::TestHookDownloaded() = [&tempFiles](const QString& Name) { tempFiles << Name; };
    QByteArray got;
    EXPECT_TRUE(F->RichViewEditImportPicture(server.Url(QStringLiteral("/pic.png?size=big&x=1")), 0, 0, got));
    EXPECT_EQ(got, png);
    ASSERT_EQ(tempFiles.size(), 1);
    EXPECT_EQ(QFileInfo(tempFiles[0]).absolutePath(), QFileInfo(Temp.path()).absoluteFilePath());
    // The extension comes from the path alone; nothing of "?size=big&x=1" reaches the file name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tmp\\d+\\.png$")).match(QFileInfo(tempFiles[0]).fileName()).hasMatch());
    EXPECT_TRUE(TempEmpty());
    // The same location again comes from the cache.
    const int before = server.Connections;
    EXPECT_TRUE(F->RichViewEditImportPicture(server.Url(QStringLiteral("/pic.png?size=big&x=1")), 0, 0, got));
    EXPECT_EQ(got, png);
    // A second download would give equal bytes as well; only the unchanged count shows that the
    // cache answered.
    EXPECT_EQ(server.Connections, before);
    // A missing picture; with the main window's status panel there, the
    // download shows its location while it runs and clears it after.
    QStringList status;
    TRichEditFrame::StatusPanelHook() = [&status](const QString& Text) { status << Text; };
    const QString missing = server.Url(QStringLiteral("/missing.gif"));
    // The two numbers set the placeholder's size, 30 x 20 here; with 0 and 0 the other tests get
    // 23 x 23.
    EXPECT_TRUE(F->RichViewEditImportPicture(missing, 30, 20, got));
    // Cleared here because the lambda refers to the local status and TearDown resets only the
    // download hook.
    TRichEditFrame::StatusPanelHook() = nullptr;
    EXPECT_TRUE(IsPlaceholder(got, QSize(30, 20)));
    EXPECT_TRUE(TempEmpty());
    EXPECT_EQ(status, (QStringList{GetLangStr(439) + u' ' + missing, QString()}));
}

TEST_F(RichEditPictureNetTest, aServerThatNeverAnswersGivesThePlaceholderInAboutASecond) {
    TLoopbackPictureServer server(Png(2, 2, Qt::red));
    TRichEditFrame* F = Page();
    QByteArray got;
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(F->RichViewEditImportPicture(server.Url(QStringLiteral("/silent")), 0, 0, got));
    const qint64 ms = t.elapsed();
    // The lower bound shows that the call waited for an answer instead of failing at once.
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, vexatest::HangBoundMs);
    EXPECT_TRUE(IsPlaceholder(got, QSize(23, 23)));
    EXPECT_TRUE(TempEmpty());
}

TEST_F(RichEditPictureNetTest, offlineNothingIsFetchedAndAFileGoneBeforeReadingGivesThePlaceholder) {
    TLoopbackPictureServer server(Png(3, 3, Qt::green));
    TRichEditFrame* F = Page();
    QByteArray got;
    OfflineMode = true;
    EXPECT_TRUE(F->RichViewEditImportPicture(server.Url(QStringLiteral("/pic.png")), 0, 0, got));
    EXPECT_TRUE(IsPlaceholder(got, QSize(23, 23)));
    EXPECT_EQ(server.Connections, 0);
    OfflineMode = false;
    // Without this, something kept for the same address from the offline attempt could answer the
    // next import.
    F->ClearCache();
    // Runs between the download and the reading, so the server is reached, yet there is no file
    // left to read.
    TRichEditFrame::TestHookDownloaded() = [](const QString& Name) { QFile::remove(Name); };
    EXPECT_TRUE(F->RichViewEditImportPicture(server.Url(QStringLiteral("/pic.png")), 5, 5, got));
    EXPECT_TRUE(IsPlaceholder(got, QSize(5, 5)));
    EXPECT_EQ(server.Connections, 1);
    EXPECT_TRUE(TempEmpty());
}

TEST_F(RichEditPictureNetTest, anExtensionIsKeptOnlyWhenItIsAShortWordOfLettersOrDigits) {
    // The query is cut off before the extension is looked for, so "pic.JPEG?x=1.exe" gives "JPEG",
    // its case kept. One unfit character or too great a length drops the whole extension instead
    // of trimming it: "p%2f.." gives nothing, not "p".
    const std::vector<std::pair<QString, QString>> cases = {
        {"http://h/p/pic.png", "png"},
        {"http://h/p/pic.JPEG?x=1.exe", "JPEG"},
        {"http://h/p/pic.gif&a=b", "gif"},
        {"http://h/p/a.webp2", "webp2"},
        {"http://h/p/a.toolong", ""},
        {"http://h/p/a./../../etc/passwd", ""},
        {"http://h/p/a.p/../x", ""},
        {"http://h/p/a.p%2f..", ""},
        {"http://h/p/noext", ""},
        {"http://h/p/a.ü", ""},
        {"http://h/p/a.", ""},
    };
    for (const auto& [location, want] : cases)
        EXPECT_EQ(TRichEditFrame::DownloadFileExtension(location), want) << location.toStdString();

    // A hostile address still downloads into a plain file of the temporary folder.
    TLoopbackPictureServer server(Png(4, 4, Qt::blue));
    TRichEditFrame* F = Page();
    QStringList tempFiles;
    TRichEditFrame::TestHookDownloaded() = [&tempFiles](const QString& Name) { tempFiles << Name; };
    QByteArray got;
    // The server answers a PNG for whatever starts with "/a/", so this address gets as far as a
    // temporary file whose name can be checked.
    EXPECT_TRUE(F->RichViewEditImportPicture(server.Url(QStringLiteral("/a/x.p%2F..%2F..%2Fevil")), 0, 0, got));
    ASSERT_EQ(tempFiles.size(), 1);
    EXPECT_EQ(QFileInfo(tempFiles[0]).absolutePath(), QFileInfo(Temp.path()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tmp\\d+$")).match(QFileInfo(tempFiles[0]).fileName()).hasMatch());
    EXPECT_TRUE(TempEmpty());
}

} // namespace
