// The WebDAV client against the loopback WebDAV server: the root's
// properties and quota, the tree, folders, uploads, deletion, the move the
// backup sends, status lines as errors and what the data log holds.
#include "core/db/schema/BackupTargets.h"
#include "sync/dav/WebDAV.h"
#include "sync/dav/WebDAVBackupClient.h"
#include "testing/TestSupport.h"
#include "testing/WebDAVServer.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using vexatest::WebDAVServer;

// The account name holds a character that also has a percent-encoded form, so every test built on
// it also checks how the name travels in the URL path.
const QString DavUser = QStringLiteral("anna@example");
// The password holds a colon. Basic authentication joins name and password with a colon and splits
// at the first one, so this works only while the name has none.
const QString DavPassword = QStringLiteral("s3cret:pw");

// googletest builds a new fixture for each test, so no tree, record or log line carries over.
// Members are destroyed in reverse order: DAV goes first, while the server still answers and Log
// and LogLock still exist for its log callback.
class WebDAVTest : public ::testing::Test {
protected:
    // Sets the login and the log but no base URL. Each test picks its own address, since some use
    // the files tree, some the uploads tree and some a scripted server.
    void SetUp() override {
        Server = std::make_unique<WebDAVServer>(DavUser, DavPassword);
        DAV.SetUserName(DavUser);
        DAV.SetPassword(DavPassword);
        // The callback appends under the lock, so lines stay whole even if the client logs from
        // more than one thread.
        DAV.OnLog = [this](const QString& line) {
            std::lock_guard lock(LogLock);
            Log += line + u'\n';
        };
    }
    // The decoded path, as the server keeps and records it. It serves the lookups on the server
    // side; the addresses given to the client come from FilesURL and UploadsURL, where names must
    // be encoded.
    QString Files() const { return QStringLiteral("/remote.php/dav/files/") + DavUser; }
    // Turns the outcome into a string, so a test can compare it in one line: the message of an
    // EVexaError, or "no error" if the call returned. An exception of another type passes through
    // and fails the test.
    std::string Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVexaError& e) {
            return vexatest::S(e.Message());
        }
        return "no error";
    }

    std::unique_ptr<WebDAVServer> Server;
    std::mutex LogLock;
    QString Log;
    TWebDAV DAV;
};

TEST_F(WebDAVTest, theRootIsReadWithDepthZeroAndThePropertyQuery) {
    Server->SetQuota(123456789);
    DAV.SetBaseURL(Server->FilesURL());
    // The base URL gains a closing slash, yet the root's HRef and the recorded request path below
    // are expected without one.
    EXPECT_TRUE(DAV.BaseURL().endsWith(u'/'));
    TWDObject* root = DAV.RootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsFolder());
    EXPECT_EQ(root->AvailableBytes(), 123456789);
    EXPECT_EQ(root->HRef(), Server->FilesURL());
    // Taken after the root's folder flag, quota and address were read: a count of one shows that a
    // single request serves them all.
    auto finds = Server->RecordsOf("PROPFIND");
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].Path, Files());
    EXPECT_EQ(finds[0].Body, TWebDAV::PropertyQuery());
    // Headers are a list of name and value pairs here, so the loop looks for one pair that matches
    // in both.
    bool depth = false;
    for (const auto& [name, value] : finds[0].Headers)
        depth = depth || (name == "Depth" && value == "0");
    EXPECT_TRUE(depth);
    // The same address keeps the tree; no second request.
    DAV.SetBaseURL(Server->FilesURL() + u'/');
    // Comparing the pointer, not the content, shows that the tree was kept and not built anew.
    EXPECT_EQ(DAV.RootObject(), root);
    EXPECT_EQ(Server->RecordsOf("PROPFIND").size(), 1u);
}

TEST_F(WebDAVTest, quotaIsReportedAsTheServerGaveItAndAMissingOneIsZero) {
    // The negative number must come through unchanged. In the last row the server has 77 but
    // leaves the property out, so the caller gets 0, the same answer as for a full account in the
    // second row.
    const struct {
        qint64 Available;
        bool Report;
        qint64 Expected;
    } cases[] = {{-3, true, -3}, {0, true, 0}, {77, false, 0}};
    BackupTargets::TClientHooks hooks;
    for (const auto& c : cases) {
        Server->SetQuota(c.Available, c.Report);
        // A new client for each row, because a client keeps its root and would answer with the
        // quota of the row before.
        auto client = NewWebDAVBackupClient();
        client->Setup(DavUser, DavPassword, hooks);
        client->SetBaseURL(Server->FilesURL());
        EXPECT_EQ(client->RootAvailableBytes(), c.Expected) << c.Available;
    }
}

TEST_F(WebDAVTest, failuresRaiseTheStatusLine) {
    DAV.SetBaseURL(Server->FilesURL());
    DAV.SetPassword(QStringLiteral("wrong"));
    EXPECT_EQ(Raised([&] { DAV.RootObject(); }), "HTTP/1.1 401 Unauthorized");
    // There is no Reset after the refused login: a failed read must not be remembered, so the next
    // call asks the server again and succeeds.
    DAV.SetPassword(DavPassword);
    TWDObject* root = DAV.RootObject();
    ASSERT_NE(root, nullptr);
    // The first call makes the folder and the second meets it. WebDAV answers MKCOL on an existing
    // resource with 405, so a caller must expect an error and not a quiet success.
    root->CreateFolder(QStringLiteral("Vexa Backups"));
    EXPECT_EQ(Raised([&] { root->CreateFolder(QStringLiteral("Vexa Backups")); }),
              "HTTP/1.1 405 Method Not Allowed");
    // NewFileObject only makes the object in the tree. Nothing was uploaded for it, which is why
    // the deletion gets 404.
    TWDObject* ghost = root->NewFileObject(QStringLiteral("ghost.txt"));
    EXPECT_EQ(Raised([&] { ghost->Delete(false); }), "HTTP/1.1 404 Not Found");
    Server->Fail("PROPFIND", Files(), 1, 503);
    // Without Reset the root read above would be returned from memory, and the planned 503 would
    // never be met.
    DAV.Reset();
    EXPECT_EQ(Raised([&] { DAV.RootObject(); }), "HTTP/1.1 503 Service Unavailable");
    // Not a DAV answer: no usable root.
    DAV.SetBaseURL(Server->Address() + QStringLiteral("/nothing"));
    EXPECT_EQ(Raised([&] { DAV.RootObject(); }), "HTTP/1.1 404 Not Found");
}

TEST_F(WebDAVTest, namesAreEncodedInEveryPathAndDecodedInTheTree) {
    // Each special character can break a path if sent raw: "#" and "?" end the path, "%" starts an
    // escape, and the two letters beyond ASCII need several bytes in UTF-8.
    const QString name = QStringLiteral("it's 100% #1? \\ Gr\u00fc\u00dfe.vexa");
    DAV.SetBaseURL(Server->FilesURL());
    TWDObject* root = DAV.RootObject();
    TWDObject* folder = root->CreateFolder(QStringLiteral("Vexa Backups"));
    QBuffer data;
    data.setData(QByteArray("content"));
    data.open(QIODevice::ReadOnly);
    // The last argument true makes the call wait for the upload, which the check of the server's
    // content right below relies on.
    TWDObject* file = folder->UploadNewFile(name, data, nullptr, true);
    EXPECT_EQ(file->GetFileName(), name);
    // The lookup uses the plain name, so it succeeds only if the client's encoding and the
    // server's decoding cancel out exactly.
    EXPECT_EQ(Server->Content(Files() + QStringLiteral("/Vexa Backups/") + name), QByteArray("content"));

    // Loads the tree from the server, so the names now come from decoded hrefs and no longer from
    // the string passed to the upload. The root is fetched again, and the earlier pointers are not
    // used any more.
    DAV.LoadAll();
    root = DAV.RootObject();
    ASSERT_EQ(root->GetChildsCount(), 1);
    TWDObject* loaded = root->GetChild(0);
    EXPECT_TRUE(loaded->IsFolder());
    ASSERT_EQ(loaded->GetChildsCount(), 1);
    EXPECT_EQ(loaded->GetChild(0)->GetFileName(), name);
    EXPECT_EQ(loaded->GetChild(0)->Size(), 7);
    // ASCII letters match in any case, others only exactly.
    QString asciiUpper = name;
    // Raises only the characters below 128. The two German letters stay as they are, so this name
    // differs from the stored one in ASCII case alone and must still be found.
    for (QChar& c : asciiUpper)
        if (c.unicode() < 128) c = c.toUpper();
    EXPECT_EQ(loaded->FindChildObject(asciiUpper), loaded->GetChild(0));
    // The opposite case: only the u with umlaut changes, from 0xFC to its capital 0xDC, and the
    // lookup must give null.
    EXPECT_EQ(loaded->FindChildObject(QString(name).replace(QChar(0xfc), QChar(0xdc))), nullptr);
    // A file has no child list at all, so asking for the count raises an error instead of
    // returning 0. Callers have to test IsFolder first.
    EXPECT_EQ(Raised([&] { loaded->GetChild(0)->GetChildsCount(); }),
              "Object is not collection and has no childs");

    // The deletion must show on both sides: the parent's list shrinks without a new listing, and
    // the server's folder is empty.
    loaded->GetChild(0)->Delete(false);
    EXPECT_EQ(loaded->GetChildsCount(), 0);
    EXPECT_TRUE(Server->Children(Files() + QStringLiteral("/Vexa Backups")).isEmpty());
}

TEST_F(WebDAVTest, theMoveCarriesDestinationDepthAndTheCallersConnectionButNoOverwrite) {
    BackupTargets::TClientHooks hooks;
    auto client = NewWebDAVBackupClient();
    client->Setup(DavUser, DavPassword, hooks);
    client->SetBaseURL(Server->UploadsURL());
    client->CreateFolder(QStringLiteral("Vexa-1"));
    client->SetBaseURL(Server->UploadsURL() + QStringLiteral("/Vexa-1"));
    // The later piece goes up first. Each name gives the first and last byte, padded with zeros so
    // that text order equals number order: 0 to 3 is "abcd" and 4 to 5 is "ef". Joined by name
    // they give "abcdef"; joined by arrival they would give "efabcd".
    client->UploadFile(QStringLiteral("000000000000004-000000000000005"), "ef");
    client->UploadFile(QStringLiteral("000000000000000-000000000000003"), "abcd");
    Server->AddFolder(Files() + QStringLiteral("/Vexa Backups"));
    // An old file already sits at the destination, so the move has to replace it. WebDAV treats a
    // missing Overwrite header as permission to do so, which is why the client need not send one.
    Server->AddFile(Files() + QStringLiteral("/Vexa Backups/t.vexa"), "old");
    // The Destination header takes a full, encoded address, unlike the decoded paths used to ask
    // the server.
    const QString destination = Server->FilesURL() + QStringLiteral("/Vexa%20Backups/t.vexa");
    // The source is relative to the base URL, here the upload folder. The test never uploads that
    // name; the server answers for it with the joined pieces and then drops the folder.
    client->Move(QStringLiteral(".file"), destination, QStringLiteral("infinity"),
                 QStringLiteral("keep-alive"));
    EXPECT_EQ(Server->Content(Files() + QStringLiteral("/Vexa Backups/t.vexa")), QByteArray("abcdef"));
    EXPECT_FALSE(
        Server->Exists(QStringLiteral("/remote.php/dav/uploads/") + DavUser + QStringLiteral("/Vexa-1")));
    auto moves = Server->RecordsOf("MOVE");
    ASSERT_EQ(moves.size(), 1u);
    // An empty request that borrows the recorded headers, just to use the lookup by name. A
    // missing header reads as empty, and the Overwrite check depends on that.
    vexatest::HttpRequest r;
    r.Headers = moves[0].Headers;
    EXPECT_EQ(r.Header("Destination"), destination.toUtf8());
    EXPECT_EQ(r.Header("Depth"), QByteArray("infinity"));
    EXPECT_EQ(r.Header("Connection"), QByteArray("keep-alive"));
    EXPECT_TRUE(r.Header("Overwrite").isEmpty());
    // Earlier requests each asked for a fresh connection.
    for (const auto& put : Server->RecordsOf("PUT")) {
        vexatest::HttpRequest p;
        p.Headers = put.Headers;
        EXPECT_EQ(p.Header("Connection"), QByteArray("close"));
    }

    // The listing of the backups folder, names decoded; deletion by name.
    client->SetBaseURL(Server->FilesURL() + QStringLiteral("/Vexa%20Backups"));
    const BackupTargets::TCloudDocuments docs = client->LoadAll();
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].Title, QStringLiteral("t.vexa"));
    // The title from the listing is enough to delete, because it is resolved against the base URL
    // set above.
    client->Delete(QStringLiteral("t.vexa"));
    EXPECT_FALSE(Server->Exists(Files() + QStringLiteral("/Vexa Backups/t.vexa")));
}

TEST_F(WebDAVTest, theDataLogHoldsHeadsAndTextButOnlyTheSizeOfFileContent) {
    DAV.SetBaseURL(Server->FilesURL());
    TWDObject* root = DAV.RootObject();
    QByteArray content(5000, 'Q');
    // Ten characters replace ten, so the content keeps its 5000 bytes and the size expected in the
    // log stays right.
    content.replace(0, 10, "SECRETDATA");
    QBuffer data;
    data.setData(content);
    data.open(QIODevice::ReadOnly);
    root->UploadNewFile(QStringLiteral("f.bin"), data, nullptr, true);
    EXPECT_TRUE(Log.contains(QStringLiteral("<5000 bytes>")));
    // This property name occurs in the text of the PROPFIND exchange, so finding it shows that
    // text bodies are logged in full, while the file is reduced to its size.
    EXPECT_TRUE(Log.contains(QStringLiteral("quota-available-bytes")));
    EXPECT_TRUE(Log.contains(QStringLiteral("PUT ")));
    EXPECT_FALSE(Log.contains(QStringLiteral("SECRETDATA")));
    EXPECT_FALSE(Log.contains(DavPassword));
    // Header names ignore case, so the search does too. The next check looks for the encoded login
    // itself, in case the value were logged without its header name.
    EXPECT_FALSE(Log.contains(QStringLiteral("Authorization"), Qt::CaseInsensitive));
    EXPECT_FALSE(Log.contains(QString::fromLatin1((DavUser + u':' + DavPassword).toUtf8().toBase64())));
}

// Answers of other servers, scripted: completed hrefs, skipped entries,
// answers that are no usable tree.
TEST_F(WebDAVTest, hrefsAreCompletedAndEntriesWithoutAGoodFirstPropstatAreSkipped) {
    // A template for one entry: @H@ takes the address and @P@ the property blocks. Each use copies
    // it first, because QByteArray::replace changes the array in place.
    const QByteArray entry = "<d:response><d:href>@H@</d:href>@P@</d:response>";
    auto propstat = [](const char* status, const char* prop) {
        return QByteArray("<d:propstat><d:prop>") + prop + "</d:prop><d:status>HTTP/1.1 " + status +
               "</d:status></d:propstat>";
    };
    const QByteArray folder = propstat("200 OK", "<d:resourcetype><d:collection/></d:resourcetype>");
    // The path is not looked at. Only the Depth header decides: a request for the root gets one
    // entry, a request for the children gets five.
    vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
        QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">";
        body += QByteArray(entry).replace("@H@", "/dav/").replace("@P@", folder);
        if (r.Header("Depth") == "1") {
            body += QByteArray(entry).replace("@H@", "/dav").replace("@P@", folder); // the folder again
            body += QByteArray(entry)
                        .replace("@H@", "/dav/My%20File.txt")
                        .replace("@P@", propstat("200 OK", "<d:getcontentlength>12</d:getcontentlength>"));
            // Two blocks, the first 404 and the second 200. The first one decides, so the entry is
            // left out although a later block is good.
            body += QByteArray(entry)
                        .replace("@H@", "/dav/gone.txt")
                        .replace("@P@", propstat("404 Not Found", "<d:getcontentlength/>") +
                                            propstat("200 OK", "<d:getetag>x</d:getetag>"));
            body += QByteArray(entry).replace("@H@", "/dav/sub/").replace("@P@", folder);
        }
        body += "</d:multistatus>";
        vexatest::HttpResponse answer = vexatest::HttpResponse::Text(body, "application/xml");
        answer.Status = 207;
        return answer;
    });
    DAV.SetBaseURL(server.URL(QStringLiteral("/dav")));
    TWDObject* root = DAV.RootObject();
    ASSERT_NE(root, nullptr);
    // The server sent only a path with a closing slash. The client has to add scheme, host and
    // port and take the slash off.
    EXPECT_EQ(root->HRef(), server.URL(QStringLiteral("/dav")));
    // Of the five entries two are the folder itself, with and without the slash, and one has a bad
    // first block, which leaves the file and the subfolder.
    ASSERT_EQ(root->GetChildsCount(), 2);
    EXPECT_EQ(root->GetChild(0)->HRef(), server.URL(QStringLiteral("/dav/My%20File.txt")));
    EXPECT_EQ(root->GetChild(0)->GetFileName(), QStringLiteral("My File.txt"));
    EXPECT_EQ(root->GetChild(0)->Size(), 12);
    EXPECT_EQ(root->GetChild(1)->HRef(), server.URL(QStringLiteral("/dav/sub")));
    EXPECT_TRUE(root->GetChild(1)->IsFolder());
    EXPECT_EQ(root->FindChildObject(QStringLiteral("my file.TXT")), root->GetChild(0));
}

// A listing read in one pass finds what the element rules say: prefixes
// and default namespaces, the href after the propstat, split text, only
// the first propstat's first prop, "collection" in its property's
// namespace, and no children at all from a broken document.
TEST_F(WebDAVTest, aListingIsReadByTheElementRulesWhateverItsPrefixesAndOrder) {
    // The server's lambda holds this by reference, so setting it changes the next Depth 1 answer
    // without a new server.
    QByteArray listing;
    const QByteArray self = "<D:response><D:href>/dav/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
                            "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
        QByteArray body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + self;
        if (r.Header("Depth") == "1") body += listing;
        body += "</D:multistatus>";
        vexatest::HttpResponse answer = vexatest::HttpResponse::Text(body, "application/xml");
        answer.Status = 207;
        return answer;
    });
    const QByteArray good =
        // The propstat before the href, a default namespace, text in pieces.
        "<response xmlns=\"DAV:\"><propstat><prop><getcontentlength>4<![CDATA[2]]></getcontentlength>"
        "<getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</getlastmodified><resourcetype/></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat><href>/dav/a%20&amp;%20b.txt</href></response>"
        // The same date again, a folder, a foreign href ignored, a second prop ignored.
        "<D:response><x:href xmlns:x=\"urn:other\">/elsewhere/</x:href><D:href>/dav/sub/</D:href><D:propstat>"
        "<D:prop><D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified><D:resourcetype>"
        "<D:collection/></D:resourcetype></D:prop><D:prop><D:getcontentlength>9</D:getcontentlength></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
        // "collection" of another namespace is no folder; another date.
        "<D:response><D:href>/dav/c.txt</D:href><D:propstat><D:prop><D:getetag>\"e1\"</D:getetag>"
        "<D:getlastmodified>Mon, 07 Nov 1994 10:00:00 GMT</D:getlastmodified><D:resourcetype>"
        "<y:collection xmlns:y=\"urn:y\"/></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
        "</D:propstat></D:response>";
    DAV.SetBaseURL(server.URL(QStringLiteral("/dav")));
    listing = good;
    TWDObject* root = DAV.RootObject();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildsCount(), 3);
    TWDObject* a = root->GetChild(0);
    EXPECT_EQ(a->GetFileName(), QStringLiteral("a & b.txt"));
    // The length is split into the text "4" and a CDATA section "2". Only joining both gives 42;
    // taking the first piece would give 4.
    EXPECT_EQ(a->Size(), 42);
    EXPECT_FALSE(a->IsFolder());
    EXPECT_EQ(a->LastModified(), QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    TWDObject* sub = root->GetChild(1);
    EXPECT_EQ(sub->HRef(), server.URL(QStringLiteral("/dav/sub")));
    EXPECT_TRUE(sub->IsFolder());
    // The 9 stands in the entry's second prop, which is ignored, so the size stays 0.
    EXPECT_EQ(sub->Size(), 0);
    // Two entries share a date and the third has another, so both a repeated and a changed date
    // must end up at the right child.
    EXPECT_EQ(sub->LastModified(), a->LastModified());
    TWDObject* c = root->GetChild(2);
    EXPECT_FALSE(c->IsFolder());
    EXPECT_EQ(c->ETag(), QStringLiteral("\"e1\""));
    EXPECT_EQ(c->LastModified(), QDateTime(QDate(1994, 11, 7), QTime(10, 0), Qt::UTC));

    // Cut off inside an answer: the listing gives nothing.
    listing = good.left(good.size() - 30);
    // Forgets the children but not the root object, so the next count sends a new listing request
    // and the pointer stays usable.
    root->Reset();
    EXPECT_EQ(root->GetChildsCount(), 0);
}

// Listings in the plain form servers send are read straight from the bytes;
// the same listing with a comment (which only Qt's reader takes) must give
// the same children, and a listing that is not well-formed gives none.
TEST_F(WebDAVTest, aPlainListingGivesWhatQtsReaderGivesAndABrokenOneGivesNothing) {
    QByteArray body;
    vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
        vexatest::HttpResponse answer = vexatest::HttpResponse::Text(
            r.Header("Depth") == "1" ? body
                                     : QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/dav/</d:href>"
                                                  "<d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype>"
                                                  "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                                                  "</d:response></d:multistatus>"),
            "application/xml");
        answer.Status = 207;
        return answer;
    });
    DAV.SetBaseURL(server.URL(QStringLiteral("/dav")));
    // Serves the given listing and flattens the children into one string of name, size, kind, ETag
    // and date, so two listings can be compared at once. The root is kept between calls, hence the
    // Reset to force a new request.
    auto children = [&](const QByteArray& Listing) {
        body = Listing;
        TWDObject* root = DAV.RootObject();
        EXPECT_NE(root, nullptr);
        // An ASSERT cannot be used in a lambda that returns a value, so a missing root ends the
        // call with its own text.
        if (!root) return std::string("no root");
        root->Reset();
        std::string out;
        for (int i = 0; i < root->GetChildsCount(); ++i) {
            const TWDObject* c = root->GetChild(i);
            out += vexatest::S(c->GetFileName()) + "|" + std::to_string(c->Size()) + "|" +
                   (c->IsFolder() ? "dir" : "file") + "|" + vexatest::S(c->ETag()) + "|" +
                   vexatest::S(c->LastModified().toString(Qt::ISODate)) + ";";
        }
        return out;
    };
    const QByteArray self = "<d:response><d:href>/dav/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                            "</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    auto file = [](const QByteArray& Href, const QByteArray& Props) {
        return "<d:response><d:href>" + Href + "</d:href><d:propstat><d:prop>" + Props +
               "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    };
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:multistatus xmlns:d=\"DAV:\" "
                            "xmlns:oc='http://owncloud.org/ns'>\n";
    // Each row varies one thing: entities in the ETag; blanks around the href and one character
    // written three ways; a folder as a start and end tag; foreign elements named like the known
    // ones, giving size 0 and no folder; and blanks inside tags.
    const QByteArray rows[] = {
        file("/dav/a%20b.txt", "<d:getcontentlength>12</d:getcontentlength><d:getetag>&quot;x&amp;y&quot;</d:getetag>"
                               "<d:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</d:getlastmodified><d:resourcetype/>"),
        file(" /dav/%E2%82%AC.txt ", "<d:getetag>&#8364;&#x20AC;\xE2\x82\xAC</d:getetag><oc:size>5</oc:size>"
                                     "<d:getcontentlength/>"),
        file("/dav/sub/", "<d:resourcetype><d:collection></d:collection></d:resourcetype>"),
        "<response xmlns=\"DAV:\" xmlns:q=\"urn:q\"><href>/dav/q.txt</href><propstat><prop><q:getcontentlength>7"
        "</q:getcontentlength><resourcetype><q:collection/></resourcetype></prop><status>HTTP/1.1 200 OK</status>"
        "</propstat></response>",
        "<d:response >\n\t<d:href>/dav/spaced.txt</d:href >\n<d:propstat><d:prop><d:getcontentlength>3"
        "</d:getcontentlength></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>",
    };
    QByteArray plain = head + self, withComment = head + "<!-- listed -->" + self;
    for (const QByteArray& row : rows) {
        plain += row;
        withComment += row + "<!-- next -->";
    }
    plain += "</d:multistatus>\n";
    withComment += "</d:multistatus>\n";
    // The listing with comments is checked against a fixed text before it serves as the yardstick.
    // Otherwise two readers wrong in the same way would pass.
    const std::string expected = children(withComment);
    EXPECT_EQ(expected,
              "a b.txt|12|file|\"x&y\"|1994-11-06T08:49:37Z;\xE2\x82\xAC.txt|0|file|\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC|;"
              "sub|0|dir||;q.txt|7|file||;spaced.txt|3|file||;");
    EXPECT_EQ(children(plain), expected);

    // Not well-formed, each in an otherwise plain listing: nothing at all.
    const QByteArray broken[] = {
        "<d:response><d:href>/dav/x</d:hraf></d:response>",     // the end tag names another element
        "<d:response><z:href>/dav/x</z:href></d:response>",     // an undeclared prefix
        "<d:response><d:href>/dav/&nbsp;</d:href></d:response>", // an undeclared entity
        "<d:response><d:href>/dav/&#0;</d:href></d:response>",  // a character XML does not allow
        "<d:response a=\"1\" a=\"2\"><d:href>/dav/x</d:href></d:response>",
        "<d:response><d:href>/dav/x</d:href>",                  // cut off
    };
    // A good entry precedes each broken row, so the empty result shows that a fault discards what
    // was already read, not just the faulty row.
    for (const QByteArray& row : broken)
        EXPECT_EQ(children(head + self + file("/dav/ok.txt", "") + row + "</d:multistatus>"), "") << row.constData();
    // All entries are fine here, but an element follows the closed root, and an XML document may
    // have only one.
    EXPECT_EQ(children(head + self + file("/dav/ok.txt", "") + "</d:multistatus><d:extra/>"), "");
}

// A client whose log does not take lines makes none, not even of a listing.
TEST_F(WebDAVTest, noDataLogLineIsMadeWhileTheLogDoesNotTakeLines) {
    bool wanted = false;
    // The flag is captured by reference and changed later, so the client has to ask each time and
    // may not remember the first answer. OnLog stays set, so an empty log means that it was not
    // called.
    DAV.LogWanted = [&] { return wanted; };
    DAV.SetBaseURL(Server->FilesURL());
    DAV.LoadAll();
    EXPECT_TRUE(Log.isEmpty()) << vexatest::S(Log);
    wanted = true;
    DAV.LoadAll();
    EXPECT_TRUE(Log.contains(QStringLiteral("PROPFIND "))) << vexatest::S(Log);
}

TEST_F(WebDAVTest, answersThatAreNoTreeGiveNoRootAndOversizedListingsAreRefused) {
    QByteArray answerBody;
    vexatest::HttpServer server([&](const vexatest::HttpRequest&) {
        vexatest::HttpResponse answer = vexatest::HttpResponse::Text(answerBody, "application/xml");
        answer.Status = 207;
        return answer;
    });
    BackupTargets::TClientHooks hooks;
    // Three kinds of useless answer, each with a success status: text that is no XML, a valid
    // document without entries, and an empty body.
    for (const QByteArray& body :
         {QByteArray("not xml at all"), QByteArray("<d:multistatus xmlns:d=\"DAV:\"/>"), QByteArray()}) {
        answerBody = body;
        DAV.SetBaseURL(server.URL(QStringLiteral("/a")));
        DAV.Reset();
        // The two layers differ: TWebDAV returns null for such an answer, while the backup client
        // below turns it into an error.
        EXPECT_EQ(DAV.RootObject(), nullptr) << body.constData();
        auto client = NewWebDAVBackupClient();
        client->Setup(DavUser, DavPassword, hooks);
        client->SetBaseURL(server.URL(QStringLiteral("/a")));
        EXPECT_EQ(Raised([&] { client->RootAvailableBytes(); }), "Invalid server response");
    }
    // 17 MiB of blanks, that is 17,825,792 bytes. Here an error must be raised, where a small
    // useless body merely gives null; its wording is left open.
    answerBody = QByteArray(17 * 1024 * 1024, ' ');
    DAV.Reset();
    EXPECT_NE(Raised([&] { DAV.RootObject(); }), "no error");
}

TEST_F(WebDAVTest, plainHTTPGoesOnlyToThisMachine) {
    // The "invalid" ending is reserved and never resolves, so the expected message can only come
    // from the client's own check, not from a server.
    DAV.SetBaseURL(QStringLiteral("http://example.invalid/dav"));
    EXPECT_EQ(Raised([&] { DAV.RootObject(); }), "Only HTTPS addresses are allowed: example.invalid");
}

} // namespace
