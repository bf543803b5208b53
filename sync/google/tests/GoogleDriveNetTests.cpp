/*
 * Runs TGoogleDrive against loopback HTTP servers and checks what the client returns as well as
 * the requests it sent. The fixture starts the client with a refresh token but no access token, so
 * a test's first call also fetches an access token, and the expected grant counts include that
 * one. A test usually plants files or faults in the server, calls the client, then reads the
 * server's request list and stored files. The fixture's hooks gather the log text and the latest
 * progress, and can cancel a transfer. Tests that need odd answers use a bare HTTP server and set
 * the access token by hand, which keeps token requests out of the way.
 */
#include "core/utils/DateUtils.h"
#include "core/utils/UIValues.h"
#include "core/web/WebAPIClient.h"
#include "sync/google/GoogleDrive.h"
#include "testing/GoogleDriveServer.h"
#include "testing/LoopbackPeers.h"
#include "testing/WebAPIServers.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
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
    // The device keeps its own copy of the bytes, so a temporary such as Pattern(...) can be
    // passed in. The buffer is attached in the body because the QBuffer base is built before FData
    // exists, and it must be attached before open, since QBuffer ignores setBuffer on an open
    // device.
    explicit TReadWatch(const QByteArray& data) : FData(data) {
        setBuffer(&FData);
        open(QIODevice::ReadOnly);
    }
    // Holds the size asked for, not the size delivered, so a single request for the whole file
    // would show even if the device returned less.
    qint64 LargestRead = 0;

protected:
    // Reads of a QIODevice end in this virtual method, which makes it the one place to observe the
    // requested sizes.
    qint64 readData(char* data, qint64 max) override {
        LargestRead = std::max(LargestRead, max);
        return QBuffer::readData(data, max);
    }

private:
    QByteArray FData;
};

// Gives the same bytes for the same size, so a test can build the expected content a second time
// instead of keeping it. The letters run a, h, o, v, c and so on, and repeat after 26 bytes
// because 7 and 26 share no factor. A lost piece of 1 MiB would shift the sequence, since that
// size is no multiple of 26, and the comparison would fail.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The array starts uninitialized, so the loop has to write every index.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7) % 26);
    return bytes;
}

// GoogleTest builds a new fixture for each test, so files, tokens, log and request list start
// empty. Server is declared before Drive and therefore outlives it on destruction.
class GoogleDriveTest : public ::testing::Test {
protected:
    GoogleDriveTest() {
        // Both addresses are the same because one test server answers the API paths as well as the
        // token path.
        Drive.SetEndpoints(Server.URL(), Server.URL());
        BackupTargets::TClientHooks hooks;
        hooks.LogLine = [this](const QString& line) { Log += line + u'\n'; };
        // Returning false cancels the transfer. A CancelAt of 0 means no cancelling; otherwise the
        // first report at or past CancelAt stops it. With 256 KiB, a report of 262143 bytes goes
        // on and one of 262144 ends it.
        hooks.Progress = [this](qint64 done, qint64 total) {
            LastProgress = {done, total};
            return !CancelAt || done < CancelAt;
        };
        Drive.Setup(QStringLiteral("drive-client"), QStringLiteral("drive-secret"),
                    QStringLiteral("1//refresh-0"), hooks);
    }

    // Compares the path without the query. Requests with different methods on one path come back
    // together in the order of the server's list: a listing and a folder creation both count under
    // /drive/v2/files, and both halves of an upload under the upload path.
    std::vector<HttpRequest> RequestsTo(const QByteArray& path) const {
        std::vector<HttpRequest> result;
        for (const HttpRequest& r : Server.Requests())
            if (r.Path() == path) result.push_back(r);
        return result;
    }

    // Turns a thrown EVexaError into its text so that it can be compared in one line. If nothing
    // is thrown, the placeholder text makes the comparison fail visibly. Exceptions of unrelated
    // types pass through and fail the test in GoogleTest.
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
    // The pair of -1 means that no progress was reported yet, which a real report of 0 bytes could
    // not be confused with.
    std::pair<qint64, qint64> LastProgress{-1, -1};
    qint64 CancelAt = 0;
};

TEST_F(GoogleDriveTest, renewsTheAccessTokenFromTheRefreshTokenAndFetchesTheRootOnce) {
    EXPECT_EQ(Drive.RootFolderID(), Server.RootID());
    // The second call has to be answered from the client's memory; the check for a single /about
    // request below depends on it.
    EXPECT_EQ(Drive.RootFolderID(), Server.RootID());
    EXPECT_EQ(Server.TokenGrants(), 1);
    const auto token = RequestsTo("/o/oauth2/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // The body is compared byte for byte, so the order of the fields matters. The two slashes of
    // the refresh token must arrive as %2F, as form encoding requires.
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
    // Having no refresh token ends with the same message as having a refused one, so callers need
    // to handle one case.
    Drive.SetRefreshToken(QString());
    EXPECT_EQ(ErrorOf([&] { Drive.RootFolderID(); }), QStringLiteral("Invalid token"));
    // Both calls must stop at the token step, without asking the API for anything.
    EXPECT_TRUE(RequestsTo("/drive/v2/about").empty());
}

// With rotation on, the answer to a grant carries a new refresh token. The client has to replace
// its own with it, or the next renewal would present an outdated one. Callers that store the token
// can read the current one from RefreshToken().
TEST_F(GoogleDriveTest, aNewRefreshTokenOfTheServiceIsKept) {
    Server.SetRotateRefreshTokens(true);
    Drive.RootFolderID();
    EXPECT_EQ(Drive.RefreshToken(), Server.CurrentRefreshToken());
    EXPECT_NE(Drive.RefreshToken(), QStringLiteral("1//refresh-0"));
}

TEST_F(GoogleDriveTest, repeatsOnceWithANewTokenAfter401Or403) {
    for (const Fault fault : {Fault::Unauthorized, Fault::Forbidden}) {
        // A new server and client per fault keep the counts apart: one grant for the first access
        // token and one after the fault, which makes 2 for each round.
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
    // The first call used grant 1. After the expiry, Load meets a 401, fetches grant 2 and repeats
    // the listing without the caller noticing.
    Server.ExpireAccessTokens();
    Drive.Load(QString());
    EXPECT_EQ(Server.TokenGrants(), 2);
}

TEST_F(GoogleDriveTest, aSecond401InTheSameCallReachesTheCallerAsItsStatusLine) {
    // The last argument is the number of failing requests. With 2, the original request and its
    // single repeat both fail, so the error has to reach the caller.
    Server.FailNext("GET", "/drive/v2/about", Fault::Unauthorized, 2);
    try {
        Drive.RootFolderID();
        // FAIL() returns from the test body instead of throwing, so the catch below cannot swallow
        // it.
        FAIL() << "no error";
    } catch (const EHTTPStatusError& e) {
        EXPECT_EQ(e.Status(), 401);
        // The message is the HTTP status line, then a colon and the error text that the service
        // put in its answer.
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 401 Unauthorized: Invalid Credentials"));
    }
    EXPECT_EQ(RequestsTo("/drive/v2/about").size(), 2u);
}

TEST_F(GoogleDriveTest, failuresOfTheServiceEndAsTheirMessages) {
    // Method and Path pick the request that the server spoils, and Call is the client operation
    // that leads to it. An operation may send other requests first, such as the token grant, and
    // these still succeed.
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
        {"GET", "/drive/v2/files", Fault::HTML, [](TGoogleDrive& d) { d.Load(QString()); },
         "Invalid server response"},
        {"POST", "/drive/v2/files", Fault::HTML,
         [](TGoogleDrive& d) {
             // The third argument selects the overload that returns an entry of the file model; an
             // empty TDateTime sends no modification time.
             d.CreateFolder(QStringLiteral("F"), QStringLiteral("0ARootFolder"), TDateTime());
         },
         "Invalid server response"},
        {"POST", "/upload/drive/v2/files", Fault::NoLocation,
         [](TGoogleDrive& d) {
             QBuffer file;
             // The data must be set before open, because QBuffer ignores setData while it is open.
             file.setData("content");
             file.open(QIODevice::ReadOnly);
             d.Upload(file, QStringLiteral("0ARootFolder"), QStringLiteral("x.bin"));
         },
         "Invalid server response"},
    };
    for (const Case& c : cases) {
        // Each case gets its own server and client, so a fault or an access token of one case
        // cannot influence the next.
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
    // Six files at two per page need three requests, which is the count checked below.
    Server.SetPageSize(2);
    const QString folder = Server.AddFolder(QStringLiteral("Vexa Backups"), Server.RootID());
    for (int i = 1; i <= 6; ++i)
        Server.AddFile(QStringLiteral("f%1").arg(i), folder);
    Drive.Load(QStringLiteral("'%1' in parents").arg(folder));
    QStringList titles;
    for (const auto& d : Drive.Documents())
        titles << d.Title;
    // Load leaves the documents in the order in which it collected them, here f6 down to f1. A
    // caller that wants them by title has to call SortDocs, which brings f1 to the front.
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

// Covers how a long listing deals with an access token that fails halfway. Pages already read are
// kept, so a renewal neither loses nor doubles documents.
TEST_F(GoogleDriveTest, aListingRepeatsOnlyThePageThatFailedAndOnlyOnce) {
    Server.SetPageSize(2);
    for (int i = 1; i <= 6; ++i)
        Server.AddFile(QStringLiteral("f%1").arg(i), Server.RootID());
    // The last two arguments are the number of failures and the number of matching requests to let
    // pass first. Page 1 succeeds, page 2 gets a 401 and is asked for again, then page 3 follows:
    // four requests for six documents, and a second grant.
    Server.FailNext("GET", "/drive/v2/files", Fault::Unauthorized, 1, 1);
    Drive.Load(QString());
    EXPECT_EQ(Drive.DocumentsCount(), 6);
    EXPECT_EQ(RequestsTo("/drive/v2/files").size(), 4u);
    EXPECT_EQ(Server.TokenGrants(), 2);

    // The repeat is spent for the whole listing: a second 401 on a later page ends it.
    Drive.Clear();
    // Both faults are planted before the listing starts. The first hits its opening request, the
    // second waits until two requests have gone by.
    Server.FailNext("GET", "/drive/v2/files", Fault::Unauthorized, 1, 0);
    Server.FailNext("GET", "/drive/v2/files", Fault::Forbidden, 1, 2);
    try {
        Drive.Load(QString());
        FAIL() << "no error";
    } catch (const EHTTPStatusError& e) {
        // The status is that of the second fault, which shows that the first one was absorbed by
        // the repeat.
        EXPECT_EQ(e.Status(), 403);
    }
}

TEST_F(GoogleDriveTest, anEmptyQueryListsOnlyFilesOutsideTheTrash) {
    Server.AddFile(QStringLiteral("kept"), Server.RootID());
    // The last two arguments are the content, here none, and the flag that puts the file in the
    // trash.
    Server.AddFile(QStringLiteral("binned"), Server.RootID(), {}, true);
    Drive.Load(QString());
    ASSERT_EQ(Drive.DocumentsCount(), 1);
    EXPECT_EQ(Drive.GetDocument(0)->Title(), QStringLiteral("kept"));
    Drive.Clear();
    // A query of the caller's own gets no trash condition added, so it finds the trashed file. The
    // filter belongs to the empty query alone.
    Drive.Load(QStringLiteral("title = 'binned'"));
    EXPECT_EQ(Drive.DocumentsCount(), 1);
}

// The literal is wrapped in apostrophes, and each backslash or apostrophe inside gets a backslash
// in front. Escaping apostrophes first and backslashes in a second pass would be wrong: a
// backslash followed by an apostrophe would become four backslashes and a bare apostrophe, which
// ends the literal too early. The right result has three backslashes before the apostrophe. Empty
// text still gives a pair of apostrophes, so the query remains well formed.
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

// A title passes through two encodings, first the query literal and then the URL. Without percent
// encoding, an ampersand or hash would cut the query short, a plus would be read as a space, and a
// percent sign could be taken for an escape.
TEST_F(GoogleDriveTest, awkwardTitlesReachTheServiceIntact) {
    const QString names[] = {QStringLiteral("Anna's.backup_1"),
                             QStringLiteral("back\\slash.backup_2"),
                             QStringLiteral("100%.backup_3"),
                             QStringLiteral("#hash?.backup_4"),
                             QStringLiteral("Überstunden ½ €.backup_5"),
                             QStringLiteral("a&b=c+d.backup_6")};
    for (const QString& name : names) {
        Server.AddFile(name, Server.RootID());
        // Files of earlier rounds stay on the server, but the client's list is emptied so that the
        // count covers this title alone.
        Drive.Clear();
        Drive.Load(QStringLiteral("title = ") + BackupTargets::GoogleDriveQueryLiteral(name));
        ASSERT_EQ(Drive.DocumentsCount(), 1) << name.toStdString();
        EXPECT_EQ(Drive.GetDocument(0)->Title(), name);
    }
}

// The name mydb.backup_20260101_1000 contains db.backup_ in its middle, so the service returns
// three files. A caller that treated them all as its own could delete or restore a backup of
// another database, hence the startsWith filter.
TEST_F(GoogleDriveTest, containsAlsoFindsOtherDatabasesSoTheCallerKeepsThePrefix) {
    const QString folder = Server.AddFolder(QStringLiteral("Vexa Backups"), Server.RootID());
    Server.AddFile(QStringLiteral("db.backup_20260101_1000"), folder);
    Server.AddFile(QStringLiteral("mydb.backup_20260101_1000"), folder);
    Server.AddFile(QStringLiteral("db.backup_20260102_1000"), folder);
    const QString prefix = QStringLiteral("db.backup_");
    Drive.Load(QStringLiteral("'%1' in parents and title contains ").arg(folder) +
               BackupTargets::GoogleDriveQueryLiteral(prefix));
    // Sorting by title also puts the backups in order of time, because the date and hour in the
    // names have fixed widths with the largest unit first.
    Drive.SortDocs();
    EXPECT_EQ(Drive.DocumentsCount(), 3);
    QStringList own;
    for (const auto& d : Drive.Documents())
        if (d.Title.startsWith(prefix)) own << d.Title;
    EXPECT_EQ(own, QStringList({"db.backup_20260101_1000", "db.backup_20260102_1000"}));
}

TEST_F(GoogleDriveTest, createsAFolderBelowTheRootWhenNoParentIsGiven) {
    // The tab is dropped from the title before it is sent. The empty parent makes the client look
    // up the root and report its ID in the result.
    const auto folder = Drive.CreateFolder(QStringLiteral("Vexa\tBackups"), QString());
    EXPECT_TRUE(folder.IsFolder);
    EXPECT_EQ(folder.Title, QStringLiteral("VexaBackups"));
    EXPECT_EQ(folder.ParentID, Server.RootID());
    EXPECT_EQ(Server.FindByTitle(QStringLiteral("VexaBackups")).MimeType,
              QStringLiteral("application/vnd.google-apps.folder"));
    ASSERT_EQ(Drive.FoldersCount(), 1);
    EXPECT_EQ(Drive.GetFolder(0)->ID(), folder.ID);
    // Documents() holds folders as well, while DocumentsCount() and GetDocument() leave them out.
    // Code that mixes the two must not assume equal sizes or indexes.
    EXPECT_TRUE(Drive.Documents().front().IsFolder);
}

TEST_F(GoogleDriveTest, uploadsInASessionRequestAndOneStreamedContentRequest) {
    const QString folder = Server.AddFolder(QStringLiteral("Vexa Backups"), Server.RootID());
    // The extra 17 bytes keep the size from being a multiple of 1 MiB, so a last short piece that
    // got lost or padded would show in the comparison.
    const QByteArray content = Pattern(3 * 1024 * 1024 + 17);
    TReadWatch file(content);
    const auto uploaded = Drive.Upload(file, folder, QStringLiteral("db.backup_20260102_1000"));
    EXPECT_EQ(uploaded.Title, QStringLiteral("db.backup_20260102_1000"));
    EXPECT_EQ(uploaded.ParentID, folder);
    EXPECT_EQ(Server.FindByTitle(uploaded.Title).Content, content);
    EXPECT_EQ(Drive.Documents().back().ID, uploaded.ID);

    const auto calls = RequestsTo("/upload/drive/v2/files");
    // The POST opens a session and carries the description of the file as JSON. The PUT then sends
    // the content to the address from the answer. Both share a path and differ in method and
    // query.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Method, "POST");
    EXPECT_EQ(calls[0].Query(), "uploadType=resumable");
    EXPECT_EQ(calls[0].Header("X-Upload-Content-Type"), "application/octet-stream");
    EXPECT_TRUE(calls[0].Header("Content-Type").startsWith("application/json"));
    EXPECT_EQ(calls[1].Method, "PUT");
    EXPECT_TRUE(calls[1].Query().contains("upload_id="));
    EXPECT_EQ(calls[1].Header("Authorization"), "Bearer ya29.access-1");
    EXPECT_EQ(calls[1].Header("Content-Type"), "application/octet-stream");
    // The file is over 3 MiB, so a limit of 1 MiB per read shows that it is not loaded whole.
    EXPECT_LE(file.LargestRead, 1024 * 1024);
    EXPECT_EQ(LastProgress, std::make_pair(qint64(content.size()), qint64(content.size())));

    // The log holds the requests, but neither the content nor a credential.
    EXPECT_TRUE(Log.contains(QStringLiteral("(%1 bytes of content)").arg(content.size())));
    // The pattern repeats every 26 bytes, so its first 64 bytes recur throughout the file. A
    // logged stretch of 89 bytes from any position would contain them (up to 25 to reach a repeat,
    // plus 64).
    EXPECT_FALSE(Log.contains(QString::fromLatin1(content.left(64))));
    EXPECT_FALSE(Log.contains(QStringLiteral("ya29.access")));
    EXPECT_FALSE(Log.contains(QStringLiteral("refresh-0")));
    EXPECT_FALSE(Log.contains(QStringLiteral("drive-secret")));
    EXPECT_TRUE(Log.contains(QStringLiteral("/upload/drive/v2/files?uploadType=resumable")));
    // The session's address would let anyone write the file.
    EXPECT_FALSE(Log.contains(QStringLiteral("upload_id=")));
    // The request still appears in the log, but everything after the host is masked.
    EXPECT_TRUE(Log.contains(QStringLiteral("PUT %1/***").arg(Server.URL())));
}

TEST_F(GoogleDriveTest, aFailedSessionRequestIsRepeatedWholeAfter401) {
    // The fault hits the POST, before any content has been sent. The client renews its token and
    // opens the session again, so the file arrives complete; the empty parent again stands for the
    // root.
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
    // The threshold lies far below the 2 MiB of the file, so the cancel falls into the middle of
    // the transfer.
    CancelAt = 256 * 1024;
    TReadWatch file(Pattern(2 * 1024 * 1024));
    EXPECT_EQ(ErrorOf([&] { Drive.Upload(file, Server.RootID(), QStringLiteral("big")); }),
              QStringLiteral("Cancelled"));
    // A title that is not found gives an entry with an empty ID. An upload broken off must leave
    // no partial file on the server.
    EXPECT_EQ(Server.FindByTitle(QStringLiteral("big")).ID, QString());
}

TEST_F(GoogleDriveTest, deletesForGood) {
    const QString id = Server.AddFile(QStringLiteral("old"), Server.RootID());
    Drive.Delete(id);
    // The server's list includes trashed files, so an empty list means that the file was removed
    // and not just put in the trash.
    EXPECT_TRUE(Server.Files().empty());
    const auto calls = RequestsTo("/drive/v2/files/" + id.toUtf8());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Method, "DELETE");
    EXPECT_EQ(ErrorOf([&] { Drive.Delete(QStringLiteral("gone")); }),
              QStringLiteral("HTTP/1.1 404 Not Found: File not found: gone"));
}

TEST(GoogleDriveLimits, anOversizedListingIsRefused) {
    // The answer is valid JSON padded with spaces to 13 bytes over the limit, so size is the sole
    // reason to refuse it.
    const QByteArray huge = "{\"items\": [" + QByteArray(TWebAPIClient::MaxAnswerSize, ' ') + "]}";
    vexatest::HttpServer server(
        [&](const HttpRequest&) { return HttpResponse::Text(huge, "application/json"); });
    TGoogleDrive drive;
    drive.SetEndpoints(server.URL(QString()), server.URL(QString()));
    // The token is set directly because this server answers every path with the listing and could
    // not serve a grant.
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
        // Following the foreign link would get a good answer and end without an error. A client
        // that did so would run into FAIL() below instead of passing by accident.
        if (r.Query().contains("pageToken")) return HttpResponse::Text("{\"items\": []}", "application/json");
        // The link leads to the same server and port but spells the host as a name, not as the
        // number used in the endpoints. The client has to compare the host as written, and any
        // followed link would show up in this server's request list.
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
    // This address is from a range reserved for documentation, so no real host is involved. The
    // refusal has to come from the address check, before the token leaves over unencrypted HTTP;
    // loopback addresses are exempt, as the other tests rely on.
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
    // Control characters are removed, not replaced, so the neighbouring letters join.
    // DriveTitleToFileName treats them differently and puts an underscore.
    EXPECT_EQ(CleanDriveTitle(QStringLiteral("a\tb\nc\x01")), QStringLiteral("abc"));
    EXPECT_EQ(GetDriveMIMEType(QStringLiteral("Notes.TXT")), QStringLiteral("text/plain"));
    EXPECT_EQ(GetDriveMIMEType(QStringLiteral("x.docx")),
              QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    // What follows the last dot is no known extension, so a backup file gets the generic binary
    // type.
    EXPECT_EQ(GetDriveMIMEType(QStringLiteral("db.backup_20260101_1000")),
              QStringLiteral("application/octet-stream"));
}

// --- The file model and the rest of the operations --------------------------

const QString GDocType = QStringLiteral("application/vnd.google-apps.document");
const QString GSheetType = QStringLiteral("application/vnd.google-apps.spreadsheet");

QByteArray QueryOf(const HttpRequest& r) {
    return vexatest::FormParameters(r.Query())["q"];
}

TEST(GoogleDriveNames, datesTypesAndLocalFileNames) {
    // A value at midnight is written as a bare date; any time part brings the full form with three
    // digits of milliseconds and a Z. The last case shows that a single millisecond is enough to
    // switch.
    const std::pair<TDateTime, const char*> dates[] = {
        {TDateTime::Encode(2026, 3, 4), "2026-03-04"},
        {TDateTime::Encode(2026, 3, 4, 13, 5, 7, 89), "2026-03-04T13:05:07.089Z"},
        {TDateTime::Encode(1999, 12, 31, 0, 0, 0, 1), "1999-12-31T00:00:00.001Z"},
    };
    for (const auto& [date, text] : dates)
        EXPECT_EQ(FormatDriveDateTime(date), QString::fromLatin1(text));

    // A folder counts as dtFile, just like plain text or a missing type, so DocType() cannot tell
    // folders from files; IsDir() is there for that.
    const std::pair<const char*, TDocType> kinds[] = {
        {"application/vnd.google-apps.document", dtDocument},
        {"application/vnd.google-apps.presentation", dtPresentation},
        {"application/vnd.google-apps.spreadsheet", dtSpreadsheet},
        {"application/vnd.google-apps.drawing", dtImage},
        {"application/vnd.google-apps.form", dtForm},
        {"application/vnd.google-apps.map", dtMap},
        {"application/vnd.google-apps.folder", dtFile},
        {"text/plain", dtFile},
        {"", dtFile},
    };
    for (const auto& [type, kind] : kinds)
        EXPECT_EQ(DriveDocTypeOf(QString::fromLatin1(type)), kind) << type;

    const std::pair<const char*, const char*> types[] = {
        {"a.csv", "text/csv"},
        {"a.TSV", "text/tab-separated-values"},
        {"a.tab", "text/tab-separated-values"},
        {"a.htm", "text/html"},
        {"a.html", "text/html"},
        {"a.doc", "application/msword"},
        {"a.ods", "application/x-vnd.oasis.opendocument.spreadsheet"},
        {"a.odt", "application/vnd.oasis.opendocument.text"},
        {"a.rtf", "application/rtf"},
        {"a.sxw", "application/vnd.sun.xml.writer"},
        {"a.xls", "application/vnd.ms-excel"},
        {"a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"a.pdf", "application/pdf"},
        {"a.ppt", "application/vnd.ms-powerpoint"},
        {"a.pps", "application/vnd.ms-powerpoint"},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(GetDriveMIMEType(QString::fromLatin1(name)), QString::fromLatin1(type));

    // Titles come from the service and may hold anything, so they must not be able to name another
    // directory. Slashes, backslashes and control characters become underscores, which turns
    // ../../x into the plain name .._.._x. An empty title and the names of one or two dots become
    // a single underscore, since they cannot be used for a file. Colons, spaces and leading dots
    // stay.
    const std::pair<QString, QString> names[] = {
        {QStringLiteral("/home/u/.ssh/id_rsa"), QStringLiteral("_home_u_.ssh_id_rsa")},
        {QStringLiteral("../../x"), QStringLiteral(".._.._x")},
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("C:\\Windows\\x.txt"), QStringLiteral("C:_Windows_x.txt")},
        {QStringLiteral("line\nbreak\t.txt"), QStringLiteral("line_break_.txt")},
        {QStringLiteral("Report 2026.pdf"), QStringLiteral("Report 2026.pdf")},
        {QStringLiteral("...hidden"), QStringLiteral("...hidden")},
    };
    for (const auto& [title, name] : names)
        EXPECT_EQ(DriveTitleToFileName(title), name) << title.toStdString();
    EXPECT_EQ(DrivePlainTextContentType(), QStringLiteral("text/plain; charset=UTF-8"));
}

TEST(GoogleDriveFileInfo, readsTheResourceAndResetsOnWhatIsNotOne) {
    TGoogleDrive drive;
    // Several fields are derived here: a size that is not a number gives 0, editable set to false
    // gives ReadOnly(), and a sharing date gives SharedWithMe(). Export links alone do not make
    // the file downloadable.
    TGDFileInfo file(&drive, QStringLiteral(R"({"id": "f1", "title": "application/pdf", "fileSize": "12x",
        "mimeType": "application/vnd.google-apps.spreadsheet", "editable": false, "sharedWithMeDate": "2026-01-01",
        "userPermission": {"role": "writer"}, "writersCanShare": true,
        "modifiedDate": "2026-05-06T07:08:09.000Z",
        "exportLinks": {"text/csv": "https://x/csv", "application/pdf": "https://x/pdf"}})"));
    EXPECT_EQ(file.ID(), QStringLiteral("f1"));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.DocType(), dtSpreadsheet);
    EXPECT_TRUE(file.ReadOnly());
    EXPECT_TRUE(file.SharedWithMe());
    EXPECT_TRUE(file.ShareableByMe());
    EXPECT_FALSE(file.IsDir());
    EXPECT_FALSE(file.IsDownloadable());
    EXPECT_EQ(file.ParentID(), QString());
    EXPECT_EQ(file.Parent(), nullptr);
    EXPECT_EQ(file.Level(), 0);
    // The service sends UTC, while the model hands out local time.
    EXPECT_EQ(file.Modified(), UTCToLocal(TDateTime::Encode(2026, 5, 6, 7, 8, 9)));
    // In the order of the answer, not sorted.
    ASSERT_EQ(file.ExportFormatsCount(), 2);
    EXPECT_EQ(file.GetExportFormat(0), QStringLiteral("text/csv"));
    EXPECT_EQ(file.GetExportFormat(1), QStringLiteral("application/pdf"));
    EXPECT_EQ(file.ExportLink(QStringLiteral("application/pdf")), QStringLiteral("https://x/pdf"));

    // The same object is parsed again with fewer fields, and nothing of the first resource may
    // remain. ShareableByMe() turns false because the writer role alone does not suffice without
    // writersCanShare.
    file.ParseJSON(QStringLiteral(R"({"id": "f2", "fileSize": "42", "userPermission": {"role": "writer"}})"));
    EXPECT_EQ(file.MIMEType(), QString());
    EXPECT_EQ(file.DocType(), dtFile);
    EXPECT_EQ(file.Size(), 42u);
    EXPECT_FALSE(file.ShareableByMe());
    EXPECT_EQ(file.ExportFormatsCount(), 0);
    file.ParseJSON(QStringLiteral("not json"));
    // Text that is not JSON leaves the generic binary type, whereas a valid resource without a
    // type leaves it empty. The text itself is kept for JSONText() in both cases.
    EXPECT_EQ(file.MIMEType(), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(file.ID(), QString());
    EXPECT_EQ(file.JSONText(), QStringLiteral("not json"));
}

// The tree is a and c below the root, b in a, and doc in b. That gives level 0 for a and c, 1 for
// b and 2 for doc, so b has to be the last folder. The order lets a caller create local
// directories front to back with each parent ready before its children.
TEST_F(GoogleDriveTest, foldersComeShallowFirstAndKnowTheirParents) {
    const QString a = Server.AddFolder(QStringLiteral("a"), Server.RootID());
    const QString b = Server.AddFolder(QStringLiteral("b"), a);
    Server.AddFolder(QStringLiteral("c"), Server.RootID());
    Server.AddFile(QStringLiteral("doc"), b);
    Drive.RootFolderID();
    Drive.Load(QString());
    ASSERT_EQ(Drive.FoldersCount(), 3);
    EXPECT_EQ(Drive.GetFolder(Drive.FoldersCount() - 1)->ID(), b);
    EXPECT_EQ(Drive.GetFolder(Drive.FoldersCount() - 1)->Level(), 1);
    ASSERT_EQ(Drive.DocumentsCount(), 1);
    TGDFileInfo* doc = Drive.GetDocument(0);
    ASSERT_NE(doc->Parent(), nullptr);
    EXPECT_EQ(doc->Parent()->ID(), b);
    EXPECT_EQ(doc->Level(), 2);
    // The root is not part of the list, so a folder directly below it has no parent object. Code
    // that walks upwards stops at this null.
    EXPECT_EQ(Drive.FolderByID(a)->Parent(), nullptr);
}

TEST_F(GoogleDriveTest, findByNameQuotesApostrophesAndBackslashes) {
    // The name ends in a backslash, which would swallow the closing apostrophe of the literal if
    // it were not doubled. The folder called Bob shows that the match is exact and not by prefix.
    const QString name = QStringLiteral("Bob's \\notes\\");
    Server.AddFolder(name, Server.RootID());
    Server.AddFolder(QStringLiteral("Bob"), Server.RootID());
    // The added tab must be dropped before the search, in the same way as when a title is stored.
    Drive.FindByName(name + QStringLiteral("\t"), QStringLiteral("trashed = false"));
    ASSERT_EQ(Drive.FoldersCount(), 1);
    EXPECT_EQ(Drive.GetFolder(0)->Title(), name);
    const auto lists = RequestsTo("/drive/v2/files");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(QueryOf(lists[0]), QByteArray("title='Bob\\'s \\\\notes\\\\' and trashed = false"));
    // Blank extra conditions are left out.
    Drive.Clear();
    Drive.FindByName(QStringLiteral("Bob"), QStringLiteral("  "));
    EXPECT_EQ(QueryOf(RequestsTo("/drive/v2/files").back()), QByteArray("title='Bob'"));
}

TEST_F(GoogleDriveTest, createsFoldersWithTheirModificationTime) {
    const std::pair<TDateTime, const char*> cases[] = {
        {TDateTime::Encode(2026, 2, 3), "2026-02-03"},
        {TDateTime::Encode(2026, 2, 3, 4, 5, 6, 7), "2026-02-03T04:05:06.007Z"},
    };
    for (const auto& [utc, text] : cases) {
        // The caller passes local time and the client sends UTC, so the value is converted here
        // and the text on the server has to match the original again.
        TGDFileInfo* folder = Drive.CreateFolder(QStringLiteral("F"), QString(), UTCToLocal(utc));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(Server.FindByID(folder->ID()).Modified, QString::fromLatin1(text));
        const QJsonObject body = QJsonDocument::fromJson(RequestsTo("/drive/v2/files").back().Body).object();
        EXPECT_EQ(body.value("modifiedDate").toString(), QString::fromLatin1(text));
    }
    // An empty date must leave the field out of the request entirely, so that no bogus date is
    // sent.
    Drive.CreateFolder(QStringLiteral("G"), QString(), TDateTime());
    EXPECT_FALSE(
        QJsonDocument::fromJson(RequestsTo("/drive/v2/files").back().Body).object().contains("modifiedDate"));
    EXPECT_EQ(Drive.FoldersCount(), 3);
}

struct TProgressLog {
    std::vector<std::pair<qint64, qint64>> Calls;
    // Switched off by -1 and not by 0, unlike the fixture's CancelAt, because here 0 is a usable
    // threshold that cancels at the very first report.
    qint64 CancelAt = -1;
    // The handler keeps a pointer to this object, so the object has to outlive the transfers and
    // must not be moved while the handler is installed.
    TGDTransferProgressEvent Handler() {
        return [this](const void*, qint64 Position, qint64 Total, bool& Cancel) {
            Calls.push_back({Position, Total});
            if (CancelAt >= 0 && Position >= CancelAt) Cancel = true;
        };
    }
};

TEST_F(GoogleDriveTest, uploadsAndUpdates10MiBThroughSessionsWithProgressAndCancel) {
    const qint64 size = 10 * 1024 * 1024;
    const QString folder = Server.AddFolder(QStringLiteral("Notes"), Server.RootID());
    TProgressLog progress;
    Drive.OnUploadProgress = progress.Handler();
    TReadWatch first(Pattern(size));
    // The empty type is derived from the title, which gives text/plain for Page.txt. The last
    // argument asks the service to convert the file and appears as convert=true in the query.
    TGDFileInfo* file = Drive.Upload(first, QStringLiteral("Page.txt"), folder, QString(), true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Title(), QStringLiteral("Page.txt"));
    EXPECT_EQ(file->ParentID(), folder);
    EXPECT_EQ(file->Size(), quint64(size));
    EXPECT_EQ(Server.FindByID(file->ID()).Content, Pattern(size));
    EXPECT_EQ(Server.FindByID(file->ID()).ContentType, QStringLiteral("text/plain"));
    EXPECT_EQ(RequestsTo("/upload/drive/v2/files").front().Query(), "uploadType=resumable&convert=true");
    EXPECT_LE(first.LargestRead, 1024 * 1024);
    ASSERT_GE(progress.Calls.size(), 2u);
    // The first report comes at position 0 with the total already known, the last one at the full
    // size.
    EXPECT_EQ(progress.Calls.front(), std::make_pair(qint64(0), size));
    EXPECT_EQ(progress.Calls.back(), std::make_pair(size, size));

    // New content, title and parent; the entry takes the answer.
    QByteArray text = QStringLiteral("Привет, мир").toUtf8();
    // The text takes 20 bytes in UTF-8, so 524288 repeats give 10 MiB exactly.
    text = text.repeated(int(size / text.size()));
    // This buffer works on text itself, without a copy, so text has to live and stay unchanged
    // until the update is done.
    QBuffer second(&text);
    second.open(QIODevice::ReadOnly);
    // The existing entry is changed in place, so the pointer from the upload stays usable and the
    // list does not grow.
    Drive.Update(*file, second, QStringLiteral("Seite.txt"), Server.RootID(), DrivePlainTextContentType());
    const auto stored = Server.FindByID(file->ID());
    EXPECT_EQ(stored.Content, text);
    EXPECT_EQ(stored.Title, QStringLiteral("Seite.txt"));
    EXPECT_EQ(stored.ParentID, Server.RootID());
    EXPECT_EQ(stored.ContentType, DrivePlainTextContentType());
    EXPECT_EQ(file->Title(), QStringLiteral("Seite.txt"));
    EXPECT_EQ(file->ParentID(), Server.RootID());
    EXPECT_EQ(file->MIMEType(), DrivePlainTextContentType());
    EXPECT_EQ(Drive.DocumentsCount(), 1);

    // A cancel ends the update with the old content kept.
    progress.CancelAt = 512 * 1024;
    // The handler from above is still installed, and 5 MiB leaves plenty of content unsent at the
    // 512 KiB mark.
    TReadWatch third(Pattern(size / 2));
    EXPECT_EQ(ErrorOf([&] { Drive.Update(*file, third, QString(), QString(), QString()); }),
              QStringLiteral("Cancelled"));
    EXPECT_EQ(Server.FindByID(file->ID()).Content, text);
}

TEST_F(GoogleDriveTest, downloadsContentAndExportsOnlyOfferedFormats) {
    const QString plain = Server.AddFile(QStringLiteral("a.bin"), Server.RootID(), "raw bytes");
    const QString doc = Server.AddDocument(
        QStringLiteral("Doc"), Server.RootID(), GDocType,
        {{QStringLiteral("application/rtf"), "{\\rtf1 x}"}, {QStringLiteral("text/plain"), "plain x"}});
    Drive.Load(QString());
    ASSERT_EQ(Drive.DocumentsCount(), 2);
    // The entries are picked by ID, so the test does not depend on the order of the listing.
    TGDFileInfo* gdoc = Drive.GetDocument(0)->ID() == doc ? Drive.GetDocument(0) : Drive.GetDocument(1);
    TGDFileInfo* bin = gdoc == Drive.GetDocument(0) ? Drive.GetDocument(1) : Drive.GetDocument(0);
    EXPECT_EQ(bin->ID(), plain);
    TProgressLog progress;
    Drive.OnDownloadProgress = progress.Handler();

    // The old text has 26 bytes and the download 9. If the device were not emptied first, the rest
    // of the old text would stay behind the new content.
    QByteArray bytes = "old content that is longer";
    QBuffer out(&bytes);
    out.open(QIODevice::ReadWrite);
    Drive.Download(*bin, out, QString());
    EXPECT_EQ(bytes, "raw bytes");
    EXPECT_EQ(progress.Calls.back(), std::make_pair(qint64(9), qint64(9)));
    // The same device is passed again without a seek, so Download itself has to start at the
    // beginning.
    Drive.Download(*gdoc, out, QStringLiteral("text/plain"));
    EXPECT_EQ(bytes, "plain x");
    // No format: the first export link.
    Drive.Download(*gdoc, out, QString());
    EXPECT_EQ(bytes, "{\\rtf1 x}");
    // The offered formats are known from the listing, so a missing one has to be refused without
    // contacting the server.
    const size_t before = Server.Requests().size();
    EXPECT_EQ(ErrorOf([&] { Drive.Download(*gdoc, out, QStringLiteral("application/pdf")); }),
              QStringLiteral("Can not export item to given format"));
    EXPECT_EQ(Server.Requests().size(), before);
    // A handler cancels a running download.
    Server.AddFile(QStringLiteral("big.bin"), Server.RootID(), Pattern(4 * 1024 * 1024));
    Drive.Clear();
    Drive.FindByName(QStringLiteral("big.bin"));
    ASSERT_EQ(Drive.DocumentsCount(), 1);
    // A report at position 0 would still pass; the first one with any data cancels.
    progress.CancelAt = 1;
    EXPECT_EQ(ErrorOf([&] { Drive.Download(*Drive.GetDocument(0), out, QString()); }),
              QStringLiteral("Cancelled"));
    EXPECT_LT(progress.Calls.back().first, 4 * 1024 * 1024);
    progress.CancelAt = -1;
    // HTML content is content when downloaded.
    QBuffer page;
    page.setData("<html>page</html>");
    page.open(QIODevice::ReadOnly);
    // An HTML page in place of an API answer is an error, as the fault cases above show. That
    // check must not apply to file content.
    TGDFileInfo* html = Drive.Upload(page, QStringLiteral("p.html"), QString(), QString(), false);
    Drive.Download(*html, out, QString());
    EXPECT_EQ(bytes, "<html>page</html>");
    // The traffic is logged, the tokens and the file bodies are not.
    EXPECT_TRUE(Log.contains(QStringLiteral("/download/") + plain)) << Log.toStdString();
    EXPECT_TRUE(Log.contains(QStringLiteral("/o/oauth2/token")));
    EXPECT_FALSE(Log.contains(QStringLiteral("ya29.")));
    EXPECT_FALSE(Log.contains(QStringLiteral("refresh-0")));
    EXPECT_FALSE(Log.contains(QStringLiteral("raw bytes")));
}

TEST_F(GoogleDriveTest, aForbiddenFileIsRetriedOnceThenTheCallerGets403) {
    const QString id = Server.AddFile(QStringLiteral("locked"), Server.RootID(), "x");
    Drive.Load(QString());
    // This setting lasts, unlike the planted faults, so the repeat with a new token gets a 403
    // too. The total is two requests and one more grant.
    Server.SetFileForbidden(id, true);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    const int grants = Server.TokenGrants();
    try {
        Drive.Download(*Drive.GetDocument(0), out, QString());
        FAIL() << "no error";
    } catch (const EHTTPStatusError& e) {
        EXPECT_EQ(e.Status(), 403);
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 403 Forbidden: The user does not have sufficient "
                                              "permissions for this file."));
    }
    // The body of an error answer must not end up in the output as if it were the file.
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(Server.TokenGrants(), grants + 1);
    EXPECT_EQ(RequestsTo("/download/" + id.toUtf8()).size(), 2u);
    try {
        Drive.Rename(*Drive.GetDocument(0), QStringLiteral("other"));
        FAIL() << "no error";
    } catch (const EHTTPStatusError& e) {
        EXPECT_EQ(e.Status(), 403);
    }
    // The entry takes its new title after the server has agreed, so a refused rename leaves it as
    // it was.
    EXPECT_EQ(Drive.GetDocument(0)->Title(), QStringLiteral("locked"));
}

TEST_F(GoogleDriveTest, renameMoveAndTrashSendOnlyRealChanges) {
    const QString folder = Server.AddFolder(QStringLiteral("Folder"), Server.RootID());
    const QString inRoot = Server.AddFile(QStringLiteral("root file"), Server.RootID());
    const QString inFolder = Server.AddFile(QStringLiteral("folder file"), folder);
    Drive.Load(QString());
    TGDFileInfo* rootFile = nullptr;
    TGDFileInfo* folderFile = nullptr;
    // The conditional yields one of the two pointers as the target of the assignment. The folder
    // is not among these documents, so whatever is not the root file is the folder file.
    for (int i = 0; i < Drive.DocumentsCount(); ++i)
        (Drive.GetDocument(i)->ID() == inRoot ? rootFile : folderFile) = Drive.GetDocument(i);
    ASSERT_TRUE(rootFile && folderFile);
    // The trailing slash restricts the count to requests for a single file; listings and token
    // requests fall outside. The list is read anew at each call.
    const auto changes = [&] {
        size_t n = 0;
        for (const HttpRequest& r : Server.Requests())
            if (r.Path().startsWith("/drive/v2/files/")) ++n;
        return n;
    };
    // The cleaned title equals the present one, an empty target means the root where the file
    // already is, and the second move names the current folder. None of the three may send a
    // request.
    Drive.Rename(*rootFile, QStringLiteral("root\t file\n"));
    Drive.Move(*rootFile, QString());
    Drive.Move(*folderFile, folder);
    EXPECT_EQ(changes(), 0u);

    Drive.Rename(*rootFile, QStringLiteral("renamed\t"));
    EXPECT_EQ(rootFile->Title(), QStringLiteral("renamed"));
    EXPECT_EQ(Server.FindByID(inRoot).Title, QStringLiteral("renamed"));
    EXPECT_EQ(RequestsTo("/drive/v2/files/" + inRoot.toUtf8()).back().Query(), "setModifiedDate=true");
    Drive.Move(*folderFile, QString());
    // The entry keeps the empty parent it was given, although the server stores the root's ID.
    // Moving to a named folder stores that folder's ID.
    EXPECT_EQ(folderFile->ParentID(), QString());
    EXPECT_EQ(Server.FindByID(inFolder).ParentID, Server.RootID());
    Drive.Move(*rootFile, folder);
    EXPECT_EQ(Server.FindByID(inRoot).ParentID, folder);
    EXPECT_EQ(rootFile->ParentID(), folder);
    EXPECT_EQ(changes(), 3u);

    // The flag chooses between the trash and deleting for good. Neither removes the entry from the
    // client's list, so the count stays 2 and the pointers stay usable.
    Drive.Delete(*rootFile, true);
    EXPECT_TRUE(Server.FindByID(inRoot).Trashed);
    EXPECT_EQ(Drive.GetDocument(0)->ID().isEmpty(), false);
    EXPECT_EQ(Drive.DocumentsCount(), 2);
    Drive.Delete(*folderFile, false);
    EXPECT_EQ(Server.FindByID(inFolder).ID, QString());
    EXPECT_EQ(Drive.DocumentsCount(), 2);
    // A title alone lists the trashed file too.
    Drive.Clear();
    Drive.FindByName(QStringLiteral("renamed"));
    EXPECT_EQ(Drive.DocumentsCount(), 1);
}

TEST_F(GoogleDriveTest, linksToAnotherHostAreRefusedBeforeAnyRequest) {
    vexatest::HttpServer other([](const HttpRequest&) { return HttpResponse::Text("stolen", "text/plain"); });
    // Replacing the number with the name still reaches this server but makes its host differ from
    // the one in the endpoints.
    const QString base =
        other.URL(QString()).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    Server.SetDownloadBase(base);
    Server.AddFile(QStringLiteral("a"), Server.RootID(), "content");
    Drive.Load(QString());
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    EXPECT_EQ(ErrorOf([&] { Drive.Download(*Drive.GetDocument(0), out, QString()); }),
              QStringLiteral("Invalid server response"));

    // One file per page forces a next link, which now points to the other host. The refusal has to
    // cover links between pages as well as download links.
    Server.SetPageSize(1);
    Server.AddFile(QStringLiteral("b"), Server.RootID(), "content");
    Server.SetNextLinkBase(base);
    Drive.Clear();
    EXPECT_EQ(ErrorOf([&] { Drive.Load(QString()); }), QStringLiteral("Invalid server response"));
    EXPECT_TRUE(other.Requests().empty());

    // A download host of the settings is trusted.
    TGoogleDrive trusting;
    // The third argument lists further hosts that may receive downloads, and with them the access
    // token, as the last check shows.
    trusting.SetEndpoints(Server.URL(), Server.URL(), {base});
    trusting.SetAccessToken(QStringLiteral("ya29.test"));
    trusting.SetRefreshToken(QStringLiteral("1//refresh-0"));
    // An entry can be built from JSON directly, without a listing; Download takes the address from
    // it.
    TGDFileInfo file(&trusting, QStringLiteral(R"({"id": "x", "downloadUrl": "%1/download/x"})").arg(base));
    trusting.Download(file, out, QString());
    EXPECT_EQ(out.data(), "stolen");
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(other.Requests()[0].Header("Authorization"), "Bearer ya29.test");
}

// The first answer names a next page, and that page names itself again. The client has to notice
// the repetition after two requests, or it would ask forever and collect the same document each
// time.
TEST(GoogleDriveLimits, aRepeatedNextLinkEndsTheListing) {
    vexatest::HttpServer server;
    server.SetHandler([&](const HttpRequest&) {
        const QString again = server.URL(QStringLiteral("/drive/v2/files?pageToken=same"));
        return HttpResponse::Text("{\"items\": [{\"id\": \"d\", \"title\": \"t\"}], \"nextLink\": \"" +
                                      again.toUtf8() + "\"}",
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
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(GoogleDriveProxy, startsWithTheProgramsProxyUntilTheCreatorSetsAnother) {
    namespace P = UIValues::Proxy;
    // The proxy settings are global to the process and shared with other tests, so they are saved
    // here and put back at the end. The checks in between use EXPECT, because a failing ASSERT
    // would return before the restoring lines.
    const int type = P::Type.Get(), port = P::Port.Get();
    const QString host = P::Host.Get(), user = P::Username.Get(), password = P::Password.Get();
    P::Type.Set(int(ptSocks5));
    P::Host.Set(QStringLiteral("proxy.test"));
    P::Port.Set(1080);
    P::Username.Set(QStringLiteral("u"));
    P::Password.Set(QStringLiteral("p"));
    {
        // The client picks up the settings when it is created, so they have to be in place before
        // this line.
        TGoogleDrive drive;
        EXPECT_EQ(drive.ProxyType(), ptSocks5);
        EXPECT_EQ(drive.ProxyServer(), QStringLiteral("proxy.test"));
        EXPECT_EQ(drive.ProxyPort(), 1080);
        EXPECT_EQ(drive.HTTP().HTTP().ProxyHost, QStringLiteral("proxy.test"));
        drive.SetProxyType(ptNone);
        // A later change must reach the inner HTTP object that makes the connections, not just the
        // value reported by ProxyType().
        EXPECT_EQ(drive.HTTP().HTTP().ProxyType, ptNone);
    }
    P::Type.Set(type);
    P::Host.Set(host);
    P::Port.Set(port);
    P::Username.Set(user);
    P::Password.Set(password);
}

} // namespace
