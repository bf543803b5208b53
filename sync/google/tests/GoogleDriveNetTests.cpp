#include "core/web/WebAPIClient.h"
#include "sync/google/GoogleDrive.h"
#include "testing/GoogleDriveServer.h"
#include "testing/LoopbackPeers.h"

#include <QBuffer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using vexatest::GoogleDriveServer;
using vexatest::HttpRequest;
using vexatest::HttpResponse;
using Fault = GoogleDriveServer::Fault;

// A device over bytes in memory that remembers the largest single read,
// to show that an upload takes the file piece by piece.
class TReadWatch : public QBuffer {
public:
    explicit TReadWatch(const QByteArray& data) : FData(data) {
        setBuffer(&FData);
        open(QIODevice::ReadOnly);
    }
    qint64 LargestRead = 0;

protected:
    qint64 readData(char* data, qint64 max) override {
        LargestRead = std::max(LargestRead, max);
        return QBuffer::readData(data, max);
    }

private:
    QByteArray FData;
};

QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7) % 26);
    return bytes;
}

class GoogleDriveTest : public ::testing::Test {
protected:
    GoogleDriveTest() {
        Drive.SetEndpoints(Server.URL(), Server.URL());
        BackupTargets::TClientHooks hooks;
        hooks.LogLine = [this](const QString& line) { Log += line + u'\n'; };
        hooks.Progress = [this](qint64 done, qint64 total) {
            LastProgress = {done, total};
            return !CancelAt || done < CancelAt;
        };
        Drive.Setup(QStringLiteral("drive-client"), QStringLiteral("drive-secret"),
                    QStringLiteral("1//refresh-0"), hooks);
    }

    std::vector<HttpRequest> RequestsTo(const QByteArray& path) const {
        std::vector<HttpRequest> result;
        for (const HttpRequest& r : Server.Requests())
            if (r.Path() == path) result.push_back(r);
        return result;
    }

    static QString ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const EVexaError& e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }

    GoogleDriveServer Server;
    TGoogleDrive Drive;
    QString Log;
    std::pair<qint64, qint64> LastProgress{-1, -1};
    qint64 CancelAt = 0;
};

TEST_F(GoogleDriveTest, renewsTheAccessTokenFromTheRefreshTokenAndFetchesTheRootOnce) {
    EXPECT_EQ(Drive.RootFolderID(), Server.RootID());
    EXPECT_EQ(Drive.RootFolderID(), Server.RootID());
    EXPECT_EQ(Server.TokenGrants(), 1);
    const auto token = RequestsTo("/o/oauth2/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(token[0].Body,
              "client_id=drive-client&client_secret=drive-secret&refresh_token=1%2F%2Frefresh-0"
              "&grant_type=refresh_token");
    const auto about = RequestsTo("/drive/v2/about");
    ASSERT_EQ(about.size(), 1u);
    EXPECT_EQ(about[0].Header("Authorization"), "Bearer ya29.access-1");
    EXPECT_TRUE(Drive.AccessToken().startsWith(QStringLiteral("ya29.")));
}

TEST_F(GoogleDriveTest, aRefusedRefreshTokenIsAnInvalidToken) {
    Drive.SetRefreshToken(QStringLiteral("1//revoked"));
    EXPECT_EQ(ErrorOf([&] { Drive.RootFolderID(); }), QStringLiteral("Invalid token"));
    Drive.SetRefreshToken(QString());
    EXPECT_EQ(ErrorOf([&] { Drive.RootFolderID(); }), QStringLiteral("Invalid token"));
    EXPECT_TRUE(RequestsTo("/drive/v2/about").empty());
}

TEST_F(GoogleDriveTest, aNewRefreshTokenOfTheServiceIsKept) {
    Server.SetRotateRefreshTokens(true);
    Drive.RootFolderID();
    EXPECT_EQ(Drive.RefreshToken(), Server.CurrentRefreshToken());
    EXPECT_NE(Drive.RefreshToken(), QStringLiteral("1//refresh-0"));
}

TEST_F(GoogleDriveTest, repeatsOnceWithANewTokenAfter401Or403) {
    for (const Fault fault : {Fault::Unauthorized, Fault::Forbidden}) {
        GoogleDriveServer server;
        TGoogleDrive drive;
        drive.SetEndpoints(server.URL(), server.URL());
        drive.Setup(QStringLiteral("drive-client"), QStringLiteral("drive-secret"),
                    QStringLiteral("1//refresh-0"), {});
        server.FailNext("GET", "/drive/v2/about", fault);
        EXPECT_EQ(drive.RootFolderID(), server.RootID());
        EXPECT_EQ(server.TokenGrants(), 2);
    }
    // An expired token shows as a plain 401 of the service.
    Drive.RootFolderID();
    Server.ExpireAccessTokens();
    Drive.Load(QString());
    EXPECT_EQ(Server.TokenGrants(), 2);
}

TEST_F(GoogleDriveTest, aSecond401InTheSameCallReachesTheCallerAsItsStatusLine) {
    Server.FailNext("GET", "/drive/v2/about", Fault::Unauthorized, 2);
    try {
        Drive.RootFolderID();
        FAIL() << "no error";
    } catch (const EHTTPStatusError& e) {
        EXPECT_EQ(e.Status(), 401);
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 401 Unauthorized: Invalid Credentials"));
    }
    EXPECT_EQ(RequestsTo("/drive/v2/about").size(), 2u);
}

TEST_F(GoogleDriveTest, failuresOfTheServiceEndAsTheirMessages) {
    struct Case {
        const char* Method;
        const char* Path;
        Fault Kind;
        std::function<void(TGoogleDrive&)> Call;
        const char* Message;
    };
    const Case cases[] = {
        {"GET", "/drive/v2/files", Fault::ServerError, [](TGoogleDrive& d) { d.Load(QString()); },
         "HTTP/1.1 503 Service Unavailable: Backend Error"},
        {"GET", "/drive/v2/files", Fault::MalformedJSON, [](TGoogleDrive& d) { d.Load(QString()); },
         "Invalid server response"},
        {"GET", "/drive/v2/about", Fault::HTML, [](TGoogleDrive& d) { d.RootFolderID(); },
         "Invalid server response"},
        {"POST", "/upload/drive/v2/files", Fault::NoLocation,
         [](TGoogleDrive& d) {
             QBuffer file;
             file.setData("content");
             file.open(QIODevice::ReadOnly);
             d.Upload(file, QStringLiteral("0ARootFolder"), QStringLiteral("x.bin"));
         },
         "Invalid server response"},
    };
    for (const Case& c : cases) {
        GoogleDriveServer server;
        TGoogleDrive drive;
        drive.SetEndpoints(server.URL(), server.URL());
        drive.Setup(QStringLiteral("drive-client"), QStringLiteral("drive-secret"),
                    QStringLiteral("1//refresh-0"), {});
        server.FailNext(c.Method, c.Path, c.Kind);
        EXPECT_EQ(ErrorOf([&] { c.Call(drive); }), QString::fromUtf8(c.Message)) << c.Path;
    }
    EXPECT_TRUE(Server.Files().empty());
}

TEST_F(GoogleDriveTest, followsThePagesAndKeepsEachPagesDocumentsReversed) {
    Server.SetPageSize(2);
    const QString folder = Server.AddFolder(QStringLiteral("Vexa Backups"), Server.RootID());
    for (int i = 1; i <= 6; ++i)
        Server.AddFile(QStringLiteral("f%1").arg(i), folder);
    Drive.Load(QStringLiteral("'%1' in parents").arg(folder));
    QStringList titles;
    for (const auto& d : Drive.Documents())
        titles << d.Title;
    EXPECT_EQ(titles, QStringList({"f6", "f5", "f4", "f3", "f2", "f1"}));
    EXPECT_EQ(RequestsTo("/drive/v2/files").size(), 3u);
    for (const auto& r : RequestsTo("/drive/v2/files"))
        EXPECT_EQ(r.Header("Authorization"), "Bearer ya29.access-1");
    Drive.SortDocs();
    EXPECT_EQ(Drive.Documents().front().Title, QStringLiteral("f1"));
    EXPECT_EQ(Drive.Documents().back().ParentID, folder);
    Drive.Clear();
    EXPECT_TRUE(Drive.Documents().empty());
}

TEST_F(GoogleDriveTest, aListingRepeatsOnlyThePageThatFailedAndOnlyOnce) {
    Server.SetPageSize(2);
    for (int i = 1; i <= 6; ++i)
        Server.AddFile(QStringLiteral("f%1").arg(i), Server.RootID());
    Server.FailNext("GET", "/drive/v2/files", Fault::Unauthorized, 1, 1);
    Drive.Load(QString());
    EXPECT_EQ(Drive.DocumentsCount(), 6);
    EXPECT_EQ(RequestsTo("/drive/v2/files").size(), 4u);
    EXPECT_EQ(Server.TokenGrants(), 2);

    // The repeat is spent for the whole listing: a second 401 on a later page ends it.
    Drive.Clear();
    Server.FailNext("GET", "/drive/v2/files", Fault::Unauthorized, 1, 0);
    Server.FailNext("GET", "/drive/v2/files", Fault::Forbidden, 1, 2);
    try {
        Drive.Load(QString());
        FAIL() << "no error";
    } catch (const EHTTPStatusError& e) {
        EXPECT_EQ(e.Status(), 403);
    }
}

TEST_F(GoogleDriveTest, anEmptyQueryListsOnlyFilesOutsideTheTrash) {
    Server.AddFile(QStringLiteral("kept"), Server.RootID());
    Server.AddFile(QStringLiteral("binned"), Server.RootID(), {}, true);
    Drive.Load(QString());
    ASSERT_EQ(Drive.DocumentsCount(), 1);
    EXPECT_EQ(Drive.GetDocument(0)->Title(), QStringLiteral("kept"));
    Drive.Clear();
    Drive.Load(QStringLiteral("title = 'binned'"));
    EXPECT_EQ(Drive.DocumentsCount(), 1);
}

TEST_F(GoogleDriveTest, queryLiteralsEscapeBackslashesAndApostrophes) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("plain"), QStringLiteral("'plain'")},
        {QStringLiteral("Anna's db"), QStringLiteral("'Anna\\'s db'")},
        {QStringLiteral("C:\\data"), QStringLiteral("'C:\\\\data'")},
        {QStringLiteral("\\'"), QStringLiteral("'\\\\\\''")},
        {QString(), QStringLiteral("''")},
    };
    for (const auto& [text, literal] : cases)
        EXPECT_EQ(BackupTargets::GoogleDriveQueryLiteral(text), literal);
}

TEST_F(GoogleDriveTest, awkwardTitlesReachTheServiceIntact) {
    const QString names[] = {QStringLiteral("Anna's.backup_1"),
                             QStringLiteral("back\\slash.backup_2"),
                             QStringLiteral("100%.backup_3"),
                             QStringLiteral("#hash?.backup_4"),
                             QStringLiteral("Überstunden ½ €.backup_5"),
                             QStringLiteral("a&b=c+d.backup_6")};
    for (const QString& name : names) {
        Server.AddFile(name, Server.RootID());
        Drive.Clear();
        Drive.Load(QStringLiteral("title = ") + BackupTargets::GoogleDriveQueryLiteral(name));
        ASSERT_EQ(Drive.DocumentsCount(), 1) << name.toStdString();
        EXPECT_EQ(Drive.GetDocument(0)->Title(), name);
    }
}

TEST_F(GoogleDriveTest, containsAlsoFindsOtherDatabasesSoTheCallerKeepsThePrefix) {
    const QString folder = Server.AddFolder(QStringLiteral("Vexa Backups"), Server.RootID());
    Server.AddFile(QStringLiteral("db.backup_20260101_1000"), folder);
    Server.AddFile(QStringLiteral("mydb.backup_20260101_1000"), folder);
    Server.AddFile(QStringLiteral("db.backup_20260102_1000"), folder);
    const QString prefix = QStringLiteral("db.backup_");
    Drive.Load(QStringLiteral("'%1' in parents and title contains ").arg(folder) +
               BackupTargets::GoogleDriveQueryLiteral(prefix));
    Drive.SortDocs();
    EXPECT_EQ(Drive.DocumentsCount(), 3);
    QStringList own;
    for (const auto& d : Drive.Documents())
        if (d.Title.startsWith(prefix)) own << d.Title;
    EXPECT_EQ(own, QStringList({"db.backup_20260101_1000", "db.backup_20260102_1000"}));
}

TEST_F(GoogleDriveTest, createsAFolderBelowTheRootWhenNoParentIsGiven) {
    const auto folder = Drive.CreateFolder(QStringLiteral("Vexa\tBackups"), QString());
    EXPECT_TRUE(folder.IsFolder);
    EXPECT_EQ(folder.Title, QStringLiteral("VexaBackups"));
    EXPECT_EQ(folder.ParentID, Server.RootID());
    EXPECT_EQ(Server.FindByTitle(QStringLiteral("VexaBackups")).MimeType,
              QStringLiteral("application/vnd.google-apps.folder"));
    ASSERT_EQ(Drive.FoldersCount(), 1);
    EXPECT_EQ(Drive.GetFolder(0)->ID(), folder.ID);
    EXPECT_TRUE(Drive.Documents().front().IsFolder);
}

TEST_F(GoogleDriveTest, uploadsInASessionRequestAndOneStreamedContentRequest) {
    const QString folder = Server.AddFolder(QStringLiteral("Vexa Backups"), Server.RootID());
    const QByteArray content = Pattern(3 * 1024 * 1024 + 17);
    TReadWatch file(content);
    const auto uploaded = Drive.Upload(file, folder, QStringLiteral("db.backup_20260102_1000"));
    EXPECT_EQ(uploaded.Title, QStringLiteral("db.backup_20260102_1000"));
    EXPECT_EQ(uploaded.ParentID, folder);
    EXPECT_EQ(Server.FindByTitle(uploaded.Title).Content, content);
    EXPECT_EQ(Drive.Documents().back().ID, uploaded.ID);

    const auto calls = RequestsTo("/upload/drive/v2/files");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Method, "POST");
    EXPECT_EQ(calls[0].Query(), "uploadType=resumable");
    EXPECT_EQ(calls[0].Header("X-Upload-Content-Type"), "application/octet-stream");
    EXPECT_TRUE(calls[0].Header("Content-Type").startsWith("application/json"));
    EXPECT_EQ(calls[1].Method, "PUT");
    EXPECT_TRUE(calls[1].Query().contains("upload_id="));
    EXPECT_EQ(calls[1].Header("Authorization"), "Bearer ya29.access-1");
    EXPECT_EQ(calls[1].Header("Content-Type"), "application/octet-stream");
    EXPECT_LE(file.LargestRead, 1024 * 1024);
    EXPECT_EQ(LastProgress, std::make_pair(qint64(content.size()), qint64(content.size())));

    // The log holds the requests, but neither the content nor a credential.
    EXPECT_TRUE(Log.contains(QStringLiteral("(%1 bytes of content)").arg(content.size())));
    EXPECT_FALSE(Log.contains(QString::fromLatin1(content.left(64))));
    EXPECT_FALSE(Log.contains(QStringLiteral("ya29.access")));
    EXPECT_FALSE(Log.contains(QStringLiteral("refresh-0")));
    EXPECT_FALSE(Log.contains(QStringLiteral("drive-secret")));
    EXPECT_TRUE(Log.contains(QStringLiteral("/upload/drive/v2/files?uploadType=resumable")));
    // The session's address would let anyone write the file.
    EXPECT_FALSE(Log.contains(QStringLiteral("upload_id=")));
    EXPECT_TRUE(Log.contains(QStringLiteral("PUT %1/***").arg(Server.URL())));
}

TEST_F(GoogleDriveTest, aFailedSessionRequestIsRepeatedWholeAfter401) {
    Server.FailNext("POST", "/upload/drive/v2/files", Fault::Unauthorized);
    QBuffer file;
    file.setData("backup bytes");
    file.open(QIODevice::ReadOnly);
    Drive.Upload(file, QString(), QStringLiteral("db.backup_1"));
    EXPECT_EQ(Server.FindByTitle(QStringLiteral("db.backup_1")).Content, "backup bytes");
    EXPECT_EQ(Server.FindByTitle(QStringLiteral("db.backup_1")).ParentID, Server.RootID());
    EXPECT_EQ(Server.TokenGrants(), 2);
}

TEST_F(GoogleDriveTest, aProgressHandlerCancelsTheUpload) {
    CancelAt = 256 * 1024;
    TReadWatch file(Pattern(2 * 1024 * 1024));
    EXPECT_EQ(ErrorOf([&] { Drive.Upload(file, Server.RootID(), QStringLiteral("big")); }),
              QStringLiteral("Cancelled"));
    EXPECT_EQ(Server.FindByTitle(QStringLiteral("big")).ID, QString());
}

TEST_F(GoogleDriveTest, deletesForGood) {
    const QString id = Server.AddFile(QStringLiteral("old"), Server.RootID());
    Drive.Delete(id);
    EXPECT_TRUE(Server.Files().empty());
    const auto calls = RequestsTo("/drive/v2/files/" + id.toUtf8());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Method, "DELETE");
    EXPECT_EQ(ErrorOf([&] { Drive.Delete(QStringLiteral("gone")); }),
              QStringLiteral("HTTP/1.1 404 Not Found: File not found: gone"));
}

TEST(GoogleDriveLimits, anOversizedListingIsRefused) {
    const QByteArray huge = "{\"items\": [" + QByteArray(TWebAPIClient::MaxAnswerSize, ' ') + "]}";
    vexatest::HttpServer server(
        [&](const HttpRequest&) { return HttpResponse::Text(huge, "application/json"); });
    TGoogleDrive drive;
    drive.SetEndpoints(server.URL(QString()), server.URL(QString()));
    drive.SetAccessToken(QStringLiteral("token"));
    try {
        drive.Load(QString());
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_TRUE(e.Message().contains(QString::number(TWebAPIClient::MaxAnswerSize)))
            << e.Message().toStdString();
    }
}

TEST(GoogleDriveLimits, theTokenStaysWithTheServiceHostAndPlainHttpWithLoopback) {
    // A next page on another host is refused before it is asked for.
    vexatest::HttpServer server;
    server.SetHandler([&](const HttpRequest& r) {
        if (r.Query().contains("pageToken")) return HttpResponse::Text("{\"items\": []}", "application/json");
        const QString other =
            QStringLiteral("http://localhost:%1/drive/v2/files?pageToken=2").arg(server.Port());
        return HttpResponse::Text("{\"items\": [], \"nextLink\": \"" + other.toUtf8() + "\"}",
                                  "application/json");
    });
    TGoogleDrive drive;
    drive.SetEndpoints(server.URL(QString()), server.URL(QString()));
    drive.SetAccessToken(QStringLiteral("token"));
    try {
        drive.Load(QString());
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid server response"));
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer token");

    TGoogleDrive insecure;
    insecure.SetEndpoints(QStringLiteral("http://192.0.2.1"), QStringLiteral("http://192.0.2.1"));
    insecure.SetAccessToken(QStringLiteral("token"));
    try {
        insecure.RootFolderID();
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Refused address"))) << e.Message().toStdString();
    }
}

TEST(GoogleDriveNames, cleanTitlesAndMimeTypes) {
    EXPECT_EQ(CleanDriveTitle(QStringLiteral("a\tb\nc\x01")), QStringLiteral("abc"));
    EXPECT_EQ(GetDriveMIMEType(QStringLiteral("Notes.TXT")), QStringLiteral("text/plain"));
    EXPECT_EQ(GetDriveMIMEType(QStringLiteral("x.docx")),
              QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    EXPECT_EQ(GetDriveMIMEType(QStringLiteral("db.backup_20260101_1000")),
              QStringLiteral("application/octet-stream"));
}

} // namespace
