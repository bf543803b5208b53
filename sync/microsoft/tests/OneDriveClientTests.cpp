/*
 * Runs the OneDrive client against a test Graph service and compares what the client reports with
 * what the service holds and which requests it received. The tests for drive items, date formats
 * and the sign-in window do without a server. The others share a fixture in which Drive is the
 * client and Server the service: they arrange items on Server, call Drive, and then read the
 * entries, the requests or the server's items. Drive keeps the entries it has met, so expected
 * counts depend on the calls made earlier in the same test.
 */
#include "sync/microsoft/tests/OneDriveTestFixture.h"

#include "core/utils/DateTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

using namespace onedrivetest;
using vexatest::HttpRequest;
using vexatest::MicrosoftGraphServer;

// Turns an object into the text form TODFileInfo parses. Qt writes the keys in sorted order, so
// the order in which a test lists them has no effect.
QString Compact(const QJsonObject& Object) {
    return QString::fromUtf8(QJsonDocument(Object).toJson(QJsonDocument::Compact));
}

// The three dates are all different, so a value read from the wrong place would show: the
// modification time of the item itself is in March 2026, the one under fileSystemInfo in June
// 2025.
TEST(OneDriveFileInfo, readsEveryFieldOfADriveItem) {
    TOneDrive drive;
    TODFileInfo file(&drive, Compact(QJsonObject{
                                 {"id", "D0C0FFEE00000001!7"},
                                 {"name", "Plans <Q3>?.txt"},
                                 {"size", 1234},
                                 {"lastModifiedDateTime", "2026-03-04T05:06:07Z"},
                                 {"fileSystemInfo",
                                  QJsonObject{{"createdDateTime", "2025-01-02T03:04:05Z"},
                                              {"lastModifiedDateTime", "2025-06-07T08:09:10Z"}}},
                                 {"parentReference", QJsonObject{{"driveId", "d0c0ffee00000001"}, {"id", "P!1"}}},
                                 {"file", QJsonObject{{"mimeType", "text/plain"}}}}));
    EXPECT_EQ(file.OneDrive(), &drive);
    EXPECT_EQ(file.ID(), QStringLiteral("D0C0FFEE00000001!7"));
    EXPECT_EQ(file.Title(), QStringLiteral("Plans <Q3>?.txt"));
    EXPECT_EQ(file.Size(), 1234u);
    EXPECT_FALSE(file.IsFolder());
    EXPECT_FALSE(file.IsShared());
    // The lower-case drive ID comes from parentReference. Had it been cut from the item's own ID,
    // it would read "D0C0FFEE00000001".
    EXPECT_EQ(file.DriveID(), QStringLiteral("d0c0ffee00000001"));
    EXPECT_EQ(file.ParentID(), QStringLiteral("P!1"));
    EXPECT_EQ(file.LocalID(), QString());
    // TZ is UTC in the tests: the local times equal the service's.
    EXPECT_EQ(file.Modified().ToQDateTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(file.FileSystemCreated().ToQDateTime(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(file.FileSystemModified().ToQDateTime(), QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10)));
}

// Feeds items with missing, oddly typed or unreadable parts. None of them may raise; what can't be
// read becomes empty, zero or false.
TEST(OneDriveFileInfo, oddItemsReadAsFarAsTheyGo) {
    TOneDrive drive;
    struct Case {
        const char* JSON;
        const char* ID;
        const char* LocalID;
        const char* Drive;
        quint64 Size;
        bool Folder;
        bool Shared;
        const char* Title;
    };
    // The drive ID is found in three steps. A driveId in the parent reference comes first; without
    // one it is the part of the ID before the "!", so "GONE!3" gives "GONE"; an ID with no "!",
    // such as "01BYE5RZ", falls back to "me". For a shared item the remote item's ID is the main
    // one, and the outer ID moves to LocalID.
    const Case cases[] = {
        // A shared item: the remote item's ids and size, the outer name.
        {R"({"id":"L!5","name":"Shared plan","remoteItem":{"id":"R!9","name":"Plan","size":77,"folder":{},)"
         R"("shared":{},"parentReference":{"driveId":"r0000000000000a1","id":"R!1"}}})",
         "R!9", "L!5", "r0000000000000a1", 77, true, true, "Shared plan"},
        // Its remote drive is gone: what is there is read, the drive comes from the id.
        {R"({"id":"L!6","name":"Orphan","remoteItem":{"id":"GONE!3"}})", "GONE!3", "L!6", "GONE", 0, false,
         false, "Orphan"},
        // Sizes as text, and as text that is no number.
        {R"({"id":"A!1","name":"t","size":"4096"})", "A!1", "", "A", 4096, false, false, "t"},
        {R"({"id":"A!2","name":"u","size":"lots"})", "A!2", "", "A", 0, false, false, "u"},
        // No facets at all, an id without a drive part.
        {R"({"id":"01BYE5RZ","name":"bare"})", "01BYE5RZ", "", "me", 0, false, false, "bare"},
        // No JSON object: an empty entry.
        {R"([1,2])", "", "", "me", 0, false, false, ""},
        {R"(not json)", "", "", "me", 0, false, false, ""},
    };
    for (const Case& c : cases) {
        TODFileInfo file(&drive, QString::fromUtf8(c.JSON));
        SCOPED_TRACE(c.JSON);
        EXPECT_EQ(file.ID(), QString::fromUtf8(c.ID));
        EXPECT_EQ(file.LocalID(), QString::fromUtf8(c.LocalID));
        EXPECT_EQ(file.DriveID(), QString::fromUtf8(c.Drive));
        EXPECT_EQ(file.Size(), c.Size);
        EXPECT_EQ(file.IsFolder(), c.Folder);
        EXPECT_EQ(file.IsShared(), c.Shared);
        EXPECT_EQ(file.Title(), QString::fromUtf8(c.Title));
        // The source text is kept as it came, even when it could not be parsed.
        EXPECT_EQ(file.JSONText(), QString::fromUtf8(c.JSON));
    }
    // A refill forgets the old facts.
    TODFileInfo file(&drive, QStringLiteral(R"({"id":"A!1","name":"a","folder":{},"shared":{}})"));
    // The first text sets the folder and shared facets and the second has neither. ParseJSON must
    // therefore reset the flags and not just switch them on, or a reused entry would stay a
    // folder.
    file.ParseJSON(QStringLiteral(R"({"id":"A!2","name":"b"})"));
    EXPECT_EQ(file.Title(), QStringLiteral("b"));
    EXPECT_FALSE(file.IsFolder());
    EXPECT_FALSE(file.IsShared());
    EXPECT_EQ(file.LocalID(), QString());
}

// A time of exactly midnight is written as a bare date, while one second later brings the full
// form with "Z". Milliseconds are cut, not rounded: 5.999 seconds stay 05.
TEST(OneDriveFormat, graphDateTimesCutTheSecondsFraction) {
    const std::pair<TDateTime, const char*> cases[] = {
        {TDateTime::Encode(2026, 1, 2), "2026-01-02"},
        {TDateTime::Encode(2026, 1, 2, 3, 4, 5, 999), "2026-01-02T03:04:05Z"},
        {TDateTime::Encode(1999, 12, 31, 23, 59, 59), "1999-12-31T23:59:59Z"},
        {TDateTime::Encode(2026, 7, 8, 0, 0, 1), "2026-07-08T00:00:01Z"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TOneDrive::FormatGraphDateTime(value), QString::fromLatin1(text));
}

// Adds nothing to the fixture of the included header; it gives the tests of this file their suite
// name.
class OneDriveClient : public OneDriveClientTest {};

// Asks for the same facts twice. The values must be equal in both rounds, and the request counts
// after the loop show that the second round was answered from memory.
TEST_F(OneDriveClient, accountDriveAndQuotaAreReadOnceAndCached) {
    Server.SetQuota(1000000000, 250000);
    Server.SetRootSiteDriveID(QStringLiteral("b!site-drive"));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Drive.GetDriveID(), Server.DriveID());
        EXPECT_EQ(Drive.GetUserName(), QStringLiteral("Adele Vance"));
        EXPECT_EQ(Drive.GetUserID(), QStringLiteral("48d31887-5fad-4d73"));
        EXPECT_EQ(Drive.GetTotalQuota(), 1000000000u);
        // The service is given the total and the used bytes, so 999750000 bytes remain.
        EXPECT_EQ(Drive.GetRemainingQuota(), 1000000000u - 250000u);
        EXPECT_EQ(Drive.GetUsedQuota(), 250000u);
        EXPECT_EQ(Drive.GetAccountEmail(), QStringLiteral("adele@vexa.test"));
        EXPECT_EQ(Drive.GetAppRootFolderID(), Server.AppFolderID());
        EXPECT_EQ(Drive.GetRootFolderID(), QStringLiteral("D0C0FFEE00000001!1"));
        EXPECT_EQ(Drive.GetRootSiteDriveID(), QStringLiteral("b!site-drive"));
    }
    EXPECT_EQ(RequestsTo("GET", "/v1.0/me/drive").size(), 3u); // drive, root, app folder
    EXPECT_EQ(RequestsTo("GET", "/v1.0/me/drive/root").size(), 1u);
    EXPECT_EQ(RequestsTo("GET", "/v1.0/me/drive/special/approot").size(), 1u);
    // Three of the five are the drive requests counted above. The user's name, ID and email and
    // the drive of the root site share the other two.
    EXPECT_EQ(GraphRequests(), 5u);
    const auto root = RequestsTo("GET", "/v1.0/me/drive/root");
    EXPECT_EQ(root[0].Query(), "select=id");
}

// Checks the sign-in address first and then the exchange of a code for tokens. The scope depends
// on the folder mode: the app folder is the default here, and SetUseAppFolder(false) asks for
// Files.ReadWrite instead.
TEST_F(OneDriveClient, signInAsksForTheScopeOfTheFolderModeAndKeepsThePair) {
    const QUrl url(Drive.GetCodeURL());
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), Server.URL() + QStringLiteral("/common/oauth2/v2.0/authorize"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded),
              QStringLiteral("Files.ReadWrite.AppFolder offline_access User.Read Sites.ReadWrite.All"));
    EXPECT_EQ(query.queryItemValue("client_id"), QStringLiteral("graph-client"));
    EXPECT_EQ(query.queryItemValue("prompt"), QStringLiteral("login"));
    EXPECT_EQ(query.queryItemValue("response_type"), QStringLiteral("code"));
    EXPECT_EQ(query.queryItemValue("response_mode"), QStringLiteral("query"));
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), QStringLiteral("http://localhost:8998/msauth"));
    // Each sign-in has a state of its own.
    EXPECT_FALSE(query.queryItemValue("state").isEmpty());
    // A second address is made just to compare the states, which must differ from one sign-in to
    // the next.
    EXPECT_NE(query.queryItemValue("state"), QUrlQuery(QUrl(Drive.GetCodeURL())).queryItemValue("state"));

    TOneDrive whole;
    whole.SetUseAppFolder(false);
    // This looks at the raw address, not the decoded one, so it also fixes that a blank is sent as
    // %20.
    EXPECT_TRUE(whole.GetCodeURL().contains(QStringLiteral("scope=Files.ReadWrite%20offline_access")));

    // The refresh token is emptied first, so the pair checked below can only have come from the
    // code.
    Drive.SetRefreshToken(QString());
    Server.AddAuthorizationCode(QStringLiteral("M.C5_code"));
    Drive.GetTokens(QStringLiteral("M.C5_code"));
    EXPECT_TRUE(Drive.AccessToken().startsWith(QStringLiteral("EwB-access-")));
    EXPECT_EQ(Drive.RefreshToken(), Server.CurrentRefreshToken());
    // A real request follows to show that the new access token is accepted by the service, not
    // just stored.
    EXPECT_EQ(Drive.GetAppRootFolderID(), Server.AppFolderID());
    // A code is good for one grant.
    const QString again = ErrorOf([&] { Drive.GetTokens(QStringLiteral("M.C5_code")); });
    EXPECT_TRUE(again.startsWith(QStringLiteral("HTTP/1.1 400 Bad Request"))) << again.toStdString();
}

// Without a sign-in window to be had, QueryCode raises an error instead of returning an empty
// code. ErrorOf runs the call and hands back the exception's text.
TEST(OneDriveSignIn, theSignInWindowNeedsTheApplication) {
    EXPECT_EQ(ErrorOf([] { TOneDrive::QueryCode(QStringLiteral("https://login.example/authorize")); }),
              QStringLiteral("Authorization failed"));
}

// Works on one file from start to end, so each step builds on the name and parent left by the one
// before. The client's entry and the server's item are compared along the way, as both have to
// change together.
TEST_F(OneDriveClient, renamesMovesAndStampsItems) {
    const QString app = Server.AppFolderID();
    const QString target = Server.AddFolder(QStringLiteral("Archive"), app);
    Server.AddFile(QStringLiteral("taken.txt"), app);
    Server.AddFile(QStringLiteral("note.txt"), app, "text");
    Drive.Load();
    TODFileInfo* note = nullptr;
    // The entry is looked up by title because the order of the listing is not what this test is
    // about.
    for (int i = 0; i < Drive.DocumentsCount(); ++i)
        if (Drive.GetDocument(i)->Title() == QStringLiteral("note.txt")) note = Drive.GetDocument(i);
    ASSERT_NE(note, nullptr);
    const size_t before = GraphRequests();
    // Same name, same parent and two empty times: each call sees that nothing would change and
    // sends no request.
    Drive.Rename(*note, QStringLiteral("note.txt"));
    Drive.Move(*note, app, QString());
    Drive.SetFileSystemInfo(*note, TDateTime(), TDateTime());
    EXPECT_EQ(GraphRequests(), before) << "nothing to change, nothing sent";

    Drive.Rename(*note, QStringLiteral("Nöte #1.txt"));
    EXPECT_EQ(note->Title(), QStringLiteral("Nöte #1.txt"));
    EXPECT_EQ(Server.FindByName(QStringLiteral("Nöte #1.txt")).ID, note->ID());
    // "taken.txt" already exists in the folder, so the service refuses. The entry keeps its former
    // title, which means the client changes it after the service has agreed and not before.
    EXPECT_EQ(ErrorOf([&] { Drive.Rename(*note, QStringLiteral("taken.txt")); }),
              QStringLiteral("HTTP/1.1 409 Conflict: The specified item name already exists."));
    EXPECT_EQ(note->Title(), QStringLiteral("Nöte #1.txt"));

    Drive.Move(*note, target, QString());
    EXPECT_EQ(note->ParentID(), target);
    EXPECT_EQ(Server.FindByName(QStringLiteral("Nöte #1.txt")).ParentID, target);
    const auto move = RequestsTo("PATCH", "/items/");
    // The last PATCH is the move, since the requests are kept in the order they arrived. The read
    // has to come before the next call that sends a PATCH.
    EXPECT_EQ(move.back().Header("Prefer"), "respond-async");
    EXPECT_EQ(QJsonDocument::fromJson(move.back().Body).object().value("parentReference").toObject().value("driveId"),
              Server.DriveID());
    // No parent: the drive root.
    Drive.Move(*note, nullptr);
    // The entry receives the real ID of the drive root, not an empty parent, so it can be compared
    // with other entries.
    EXPECT_EQ(note->ParentID(), QStringLiteral("D0C0FFEE00000001!1"));

    Drive.SetFileSystemInfo(*note, TDateTime::Encode(2025, 5, 6), TDateTime::Encode(2025, 5, 7, 8, 9, 10, 500));
    const QJsonObject info =
        QJsonDocument::fromJson(RequestsTo("PATCH", "/items/").back().Body).object().value("fileSystemInfo").toObject();
    // Midnight goes out as a date alone and the half second of the other time is dropped. The
    // entry below holds the shortened time as well, 08:09:10, and so agrees with the service.
    EXPECT_EQ(info.value("createdDateTime").toString(), QStringLiteral("2025-05-06"));
    EXPECT_EQ(info.value("lastModifiedDateTime").toString(), QStringLiteral("2025-05-07T08:09:10Z"));
    EXPECT_EQ(note->FileSystemModified().ToQDateTime(), QDateTime(QDate(2025, 5, 7), QTime(8, 9, 10)));

    // An edit elsewhere shows in the item's modification time.
    Server.SetItemModified(note->ID(), QStringLiteral("2026-12-21T08:30:00Z"));
    // FindByID asks the service again, so the change made there a moment ago is visible in the
    // entry it returns.
    const TODFileInfo* again = Drive.FindByID(note->ID());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Modified().ToQDateTime(), QDateTime(QDate(2026, 12, 21), QTime(8, 30)));
}

// Copies a folder with a file in it. The service does this in the background and gives an address,
// the monitor, where the client follows the progress until the copy is done.
TEST_F(OneDriveClient, copiesThroughTheMonitorAndReportsAFailedCopy) {
    const QString app = Server.AppFolderID();
    const QString folder = Server.AddFolder(QStringLiteral("Tree"), app);
    Server.AddFile(QStringLiteral("leaf.rtf"), folder, "{\\rtf1 leaf}");
    const QString target = Server.AddFolder(QStringLiteral("Copies"), app);
    TODFileInfo* tree = Drive.FindByID(folder);
    ASSERT_NE(tree, nullptr);
    TODFileInfo* copies = Drive.FindByID(target);
    ASSERT_NE(copies, nullptr);
    // Taken after both lookups, so a difference in the count can come from Copy alone.
    const int documents = Drive.DocumentsCount();
    TODFileInfo* copy = Drive.Copy(*tree, copies);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsFolder());
    EXPECT_EQ(copy->ParentID(), target);
    EXPECT_NE(copy->ID(), folder);
    // Copies go to the documents, folders too.
    EXPECT_EQ(Drive.DocumentsCount(), documents + 1);
    EXPECT_EQ(Drive.GetDocument(Drive.DocumentsCount() - 1), copy);
    int leaves = 0;
    for (const auto& item : Server.Items())
        if (item.Name == QStringLiteral("leaf.rtf")) ++leaves;
    // One leaf is the original and one the copy, so the folder was copied with its contents and
    // the source is still there.
    EXPECT_EQ(leaves, 2);
    // The monitor was asked without the token.
    for (const HttpRequest& r : Server.Requests()) {
        if (r.Path().startsWith("/monitor/")) {
            EXPECT_EQ(r.Header("Authorization"), QByteArray());
        }
    }

    // A copy that fails on the service raises with the text "Failed"; the caller does not get a
    // null entry to check for. The two empty strings leave out the target folder and drive.
    Server.SetCopyFails(true);
    EXPECT_EQ(ErrorOf([&] { Drive.Copy(*tree, QString(), QString()); }), QStringLiteral("Failed"));
}

// Full access decides the link type: false asks for "view", true for "edit". The service's address
// carries the first letter of the type, "v" or "e", and the file's ID, so the result tells which
// link was made.
TEST_F(OneDriveClient, sharesAnonymousLinks) {
    const QString id = Server.AddFile(QStringLiteral("plan.txt"), Server.AppFolderID(), "x");
    TODFileInfo* file = Drive.FindByID(id);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsShared());
    const std::pair<bool, const char*> cases[] = {{false, "view"}, {true, "edit"}};
    for (const auto& [full, type] : cases) {
        const QString url = Drive.Share(*file, full);
        EXPECT_EQ(url, QStringLiteral("https://1drv.ms/%1/s!%2").arg(QString::fromLatin1(type).left(1), id));
        // The last request is the one of this round, because each round sends its own createLink.
        const QJsonObject body = QJsonDocument::fromJson(RequestsTo("POST", "/createLink").back().Body).object();
        EXPECT_EQ(body.value("type").toString(), QString::fromLatin1(type));
        EXPECT_EQ(body.value("scope").toString(), QStringLiteral("anonymous"));
        // The entry turns shared without being loaded again.
        EXPECT_TRUE(file->IsShared());
    }
}

// Lists an item that lives on somebody else's drive. ID, drive and size come from the remote item,
// so later calls can reach it there, while LocalID keeps the ID it has in the user's own drive.
TEST_F(OneDriveClient, listsSharedItemsWithTheirLocalIDs) {
    Server.AddSharedItem(QJsonObject{{"id", "D0C0FFEE00000001!50"},
                                     {"name", "Team notes"},
                                     {"remoteItem", QJsonObject{{"id", "B0B0000000000002!3"},
                                                                {"size", 512},
                                                                {"folder", QJsonObject{}},
                                                                {"parentReference",
                                                                 QJsonObject{{"driveId", "b0b0000000000002"},
                                                                             {"id", "B0B0000000000002!1"}}}}}});
    // An entry without an ID can't be addressed afterwards. It is left out, which is why the count
    // below is 1.
    Server.AddSharedItem(QJsonObject{{"name", "no id at all"}});
    Drive.LoadShared();
    ASSERT_EQ(Drive.FoldersCount(), 1);
    EXPECT_EQ(Drive.DocumentsCount(), 0);
    const TODFileInfo* shared = Drive.GetFolder(0);
    EXPECT_EQ(shared->ID(), QStringLiteral("B0B0000000000002!3"));
    EXPECT_EQ(shared->LocalID(), QStringLiteral("D0C0FFEE00000001!50"));
    EXPECT_EQ(shared->DriveID(), QStringLiteral("b0b0000000000002"));
    EXPECT_EQ(shared->Title(), QStringLiteral("Team notes"));
    EXPECT_EQ(shared->Size(), 512u);
    // With one folder the valid index is 0. Both the index just past the end and a negative one
    // raise an error naming the index; neither returns null.
    EXPECT_EQ(ErrorOf([&] { Drive.GetFolder(1); }), QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(ErrorOf([&] { Drive.GetDocument(-1); }), QStringLiteral("List index out of bounds (-1)"));
}

// The same file name exists in a subfolder and at the drive root. The search covers the app folder
// with its subfolders, so one hit is expected, and its parent is "Inner".
TEST_F(OneDriveClient, searchesWithQuotesAndLettersOfAnyScript) {
    const QString app = Server.AppFolderID();
    const QString inner = Server.AddFolder(QStringLiteral("Inner"), app);
    Server.AddFile(QStringLiteral("Anna's Überblick.txt"), inner, "a");
    Server.AddFile(QStringLiteral("other.txt"), app, "b");
    Server.AddFile(QStringLiteral("Anna's Überblick.txt"), QStringLiteral("D0C0FFEE00000001!1"), "outside");
    const TODFileInfo* found = Drive.FindByText(QStringLiteral("anna's über"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ParentID(), inner);
    EXPECT_EQ(Drive.DocumentsCount(), 1);
    const auto search = RequestsTo("GET", "/search(");
    ASSERT_EQ(search.size(), 1u);
    // The quote is doubled first, as it ends a text inside q='...', and then encoded: one '
    // becomes %27%27. The blank becomes %20 and "ü" its two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(search[0].Path(),
              "/v1.0/me/drive/special/approot/search(q='anna%27%27s%20%C3%BCber')");
    // No match gives a null pointer, not an error.
    EXPECT_EQ(Drive.FindByText(QStringLiteral("nothing like it")), nullptr);
}

// Raw children let the service list items it would not build itself. An item without facets counts
// as a document, a size given as text is read even beyond 32 bits, and an item without an ID is
// dropped.
TEST_F(OneDriveClient, oddListingsAreReadAsFarAsTheyMakeSense) {
    const QString app = Server.AppFolderID();
    Server.AddRawChild(app, QJsonObject{{"id", "D0C0FFEE00000001!90"}, {"name", "no facets"}});
    Server.AddRawChild(app, QJsonObject{{"id", "D0C0FFEE00000001!91"}, {"name", "big"}, {"size", "123456789012"}});
    Server.AddRawChild(app, QJsonObject{{"name", "no id"}, {"size", 3}});
    Server.AddFolder(QStringLiteral("<>:\"/\\|?* reserved"), app);
    Drive.Load();
    EXPECT_EQ(Drive.FoldersCount(), 1);
    EXPECT_EQ(Drive.GetFolder(0)->Title(), QStringLiteral("<>:\"/\\|?* reserved"));
    ASSERT_EQ(Drive.DocumentsCount(), 2);
    // Each page's files in reverse order.
    EXPECT_EQ(Drive.GetDocument(0)->Title(), QStringLiteral("big"));
    EXPECT_EQ(Drive.GetDocument(0)->Size(), 123456789012u);
    EXPECT_EQ(Drive.GetDocument(1)->Title(), QStringLiteral("no facets"));
    EXPECT_FALSE(Drive.GetDocument(1)->IsFolder());
    // The reserved-name folder was listed as well, by its id.
    EXPECT_EQ(RequestsTo("GET", "/children").size(), 2u);
    // A second listing adds its entries again.
    Drive.Load();
    EXPECT_EQ(Drive.DocumentsCount(), 4);
    // The second listing brings the two documents and the folder once more. Documents() holds
    // folders too, so it has 4 + 2 = 6 entries while DocumentsCount leaves the folders out.
    EXPECT_EQ(Drive.Documents().size(), 6);
}

// With one file per page, three files need several requests. The first is answered and the next
// fails, and Load must raise: returning the first page as if it were the whole folder would make
// the other files look deleted.
TEST_F(OneDriveClient, aListingThatFailsOnALaterPageRaises) {
    Server.SetPageSize(1);
    for (int i = 0; i < 3; ++i)
        Server.AddFile(QStringLiteral("f%1").arg(i), Server.AppFolderID());
    Server.FailNext("GET", "/v1.0/me/drive/special/approot/children", MicrosoftGraphServer::Fault::ServerError, 1, 1);
    EXPECT_EQ(ErrorOf([&] { Drive.Load(); }), QStringLiteral("HTTP/1.1 503 Service Unavailable: Service unavailable"));
}

// The settings are set on the drive and read from its HTTP client, which shows that they are
// passed on at once and don't wait for the next request.
TEST_F(OneDriveClient, theProxyAndSpeedSettingsReachTheHTTPClient) {
    Drive.SetProxyType(ptSocks5);
    Drive.SetProxyServer(QStringLiteral("proxy.example"));
    Drive.SetProxyPort(1080);
    Drive.SetProxyUsername(QStringLiteral("u"));
    Drive.SetProxyPassword(QStringLiteral("p"));
    EXPECT_EQ(Drive.HTTP().ProxyType, ptSocks5);
    EXPECT_EQ(Drive.HTTP().ProxyHost, QStringLiteral("proxy.example"));
    EXPECT_EQ(Drive.HTTP().ProxyPort, 1080);
    EXPECT_EQ(Drive.HTTP().ProxyUsername, QStringLiteral("u"));
    EXPECT_EQ(Drive.HTTP().ProxyPassword, QStringLiteral("p"));
    EXPECT_EQ(Drive.ProxyServer(), QStringLiteral("proxy.example"));

    // The drive's limits are eight times those of the HTTP client, as bits are to bytes: 8000000
    // becomes 1000000 and 1000000 becomes 125000. A mix-up of the units would make transfers eight
    // times too fast or too slow.
    Drive.SetUploadSpeedLimit(8000000);
    Drive.SetDownloadSpeedLimit(1000000);
    EXPECT_EQ(Drive.HTTP().MaxSendSpeed, 1000000);
    EXPECT_EQ(Drive.HTTP().MaxReceiveSpeed, 125000);
    // Setting one direction to 0 clears that limit and leaves the other as it was.
    Drive.SetUploadSpeedLimit(0);
    EXPECT_EQ(Drive.UploadSpeedLimit(), 0);
    EXPECT_EQ(Drive.DownloadSpeedLimit(), 1000000);
    EXPECT_EQ(Drive.HTTP().MaxSendSpeed, 0);
    EXPECT_EQ(Drive.HTTP().MaxReceiveSpeed, 125000);
}

// Each of the three ways to name the parent leads to another request path. A null parent means the
// app folder, an entry gives its drive and ID, and a drive ID with an empty parent means the app
// folder of that drive.
TEST_F(OneDriveClient, foldersAreMadeAtTheTopBelowAnEntryAndOnAGivenDrive) {
    TODFileInfo* top = Drive.CreateFolder(QStringLiteral("Notes"), nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->ParentID(), Server.AppFolderID());
    TODFileInfo* below = Drive.CreateFolder(QStringLiteral("Tree"), top);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->ParentID(), top->ID());
    TODFileInfo* onDrive = Drive.CreateFolder(QStringLiteral("Other"), QString(), Server.DriveID());
    ASSERT_NE(onDrive, nullptr);
    const auto posts = RequestsTo("POST", "/children");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].Path(), "/v1.0/me/drive/special/approot/children");
    // The first 17 characters of the ID are the drive part and the "!", which is sent as %21;
    // mid(17) takes what follows. The drive in the path is lower case, as the entry has it from
    // its parent reference.
    EXPECT_EQ(posts[1].Path(), "/v1.0/drives/d0c0ffee00000001/items/D0C0FFEE00000001%21" + top->ID().mid(17).toUtf8() +
                                   "/children");
    EXPECT_EQ(posts[2].Path(), "/v1.0/drives/d0c0ffee00000001/special/approot/children");
    EXPECT_EQ(Drive.FoldersCount(), 3);
    Drive.Delete(*below);
    // FindByName answers with an empty item when there is no match, so an empty ID means the
    // folder is gone from the service.
    EXPECT_EQ(Server.FindByName(QStringLiteral("Tree")).ID, QString());
    // The entry of a deleted item stays.
    EXPECT_EQ(Drive.FoldersCount(), 3);
}

} // namespace
