// The CardDAV client against the loopback DAV server: principal discovery
// with its fallbacks and redirects, the address-book list, creation,
// renaming and deletion, change tags, storing and deleting contacts, the
// download of a referenced photo and what the traffic log holds.
#include "core/settings/SettingsOther.h"
#include "sync/dav/CDAddressbook.h"
#include "testing/LoopbackPeers.h"
#include "testing/WebDAVServer.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

using vexatest::WebDAVServer;

const QString CardUser = QStringLiteral("bert");
const QString CardPassword = QStringLiteral("pw:C4rd!x");

std::string CardText(const QString& s) {
    return s.toStdString();
}

// Reads each request's head and closes the connection without an answer.
class ClosingPeer : public vexatest::PeerBase {
public:
    // Start and Stop are called in this class because a virtual call made while the base part is
    // being built or torn down would not reach this Serve.
    ClosingPeer() { Start(); }
    ~ClosingPeer() override { Stop(); }

protected:
    void Serve(int fd) override {
        QByteArray head;
        char buffer[4096];
        // The head can arrive in several pieces, so the blank line is searched in everything read
        // so far and not in the last piece. A closed or broken connection ends the loop early.
        while (!head.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, n);
        }
        ::shutdown(fd, SHUT_RDWR);
    }
};

// Each test gets its own server and a client that has its login but no base URL, which the test
// sets itself. The settings changed here are process-wide and are restored afterwards.
class CardDAVTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOldDomain = Settings::DAV::ICloudDomain.Get();
        FOldMaker = Settings::Backup::VCServer.Get();
        FOldRoot = Settings::DAV::ICloudContactsRoot.Get();
        Settings::DAV::ICloudDomain = QString();
        Settings::Backup::VCServer = QString();
        Server = std::make_unique<WebDAVServer>(CardUser, CardPassword);
        Server->EnableCardDAV();
        Book.SetUserName(CardUser);
        Book.SetPassword(CardPassword);
        // Collects the client's log lines for the tests to search. The lock allows lines to come
        // from several threads, so a reader of Log has to take it as well.
        Book.OnLog = [this](const QString& line) {
            std::lock_guard lock(LogLock);
            Log += line + u'\n';
        };
    }
    void TearDown() override {
        Settings::DAV::ICloudDomain = FOldDomain;
        Settings::Backup::VCServer = FOldMaker;
        Settings::DAV::ICloudContactsRoot = FOldRoot;
    }
    // Home is a bare path without a closing slash, while Principal is a full URL with one. Tests
    // add the server address and the slash to Home where they need a URL.
    QString Home() const { return Server->AddressbookHomePath(); }
    QString Principal() const { return Server->Address() + Server->PrincipalPath() + u'/'; }
    std::string Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVexaError& e) {
            return CardText(e.Message());
        }
        return "no error";
    }
    // Gives each request as "path status", for example "/nothing 404", in the order received.
    // Unlike Answered it keeps the 401 answers, so a test can check exactly when the client was
    // challenged.
    QStringList Paths(const WebDAVServer& s, const QByteArray& Method) const {
        QStringList paths;
        for (const auto& r : s.RecordsOf(Method)) paths << QStringLiteral("%1 %2").arg(r.Path).arg(r.Status);
        return paths;
    }
    // The requests of that method the server did not answer with its challenge.
    static std::vector<WebDAVServer::TRecord> Answered(const WebDAVServer& s, const QByteArray& Method) {
        std::vector<WebDAVServer::TRecord> out;
        for (const auto& r : s.RecordsOf(Method))
            if (r.Status != 401) out.push_back(r);
        return out;
    }
    // Checks only that the header is there, not what it holds.
    static bool Authorized(const WebDAVServer::TRecord& r) {
        for (const auto& h : r.Headers)
            if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    static QByteArray Header(const WebDAVServer::TRecord& r, const QByteArray& Name) {
        for (const auto& h : r.Headers)
            if (h.first.compare(Name, Qt::CaseInsensitive) == 0) return h.second;
        return QByteArray();
    }
    // A book with one stored contact, BaseURL on the book.
    QString BookURL(const QString& Name = QStringLiteral("a")) {
        Server->AddAddressbook(Home() + u'/' + Name, QStringLiteral("Book ") + Name);
        return Server->Address() + Home() + u'/' + Name + u'/';
    }

    QString FOldDomain, FOldMaker, FOldRoot;
    std::unique_ptr<WebDAVServer> Server;
    TCDAddressbook Book;
    std::mutex LogLock;
    QString Log;
};

} // namespace

TEST_F(CardDAVTest, theClientStartsWithItsConnectionSettings) {
    EXPECT_EQ(CardText(Book.UsedMIMEType()), "text/x-vcard");
    EXPECT_EQ(CardText(Book.HTTP().HTTP().UserAgent), "Mozilla/5.0");
    EXPECT_EQ(Book.HTTP().HTTP().ConnectTimeoutMs, 600000);
    EXPECT_EQ(Book.HTTP().HTTP().SocketBufferSize, 51200);
    const QString uuid = TCDAddressbook::NewUUIDString();
    // 32 hex digits and four hyphens make 36 characters, so the text has no braces around it. New
    // contacts build their file name from such an ID.
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_EQ(uuid, uuid.toLower());
    EXPECT_NE(uuid, TCDAddressbook::NewUUIDString());
}

TEST_F(CardDAVTest, principalDiscoveryFollowsItsFallbacks) {
    struct TCase {
        const char* What;
        std::function<void()> Prepare;
        QString Base;
        QString Principal;
        QStringList Propfinds;
    };
    const QString a = Server->Address();
    const QString p = Server->PrincipalPath();
    // Each case gives a base URL, the principal expected from it and the exact requests made on
    // the way. The second runs through 401, 404 and the well-known redirect to the principal. The
    // third shows that an answer without an href yields the server's bare address and no error.
    const TCase cases[] = {
        {"a closing slash is added", [] {}, a + p, Principal(), {p + QStringLiteral(" 401"), p + QStringLiteral(" 207")}},
        // Once asked, the origin gets the credentials with every later request.
        {"404 asks the well-known address", [] {}, a + QStringLiteral("/nothing"), Principal(),
         {QStringLiteral("/nothing 401"), QStringLiteral("/nothing 404"), QStringLiteral("/.well-known/carddav 301"),
          p + QStringLiteral(" 207")}},
        {"no href gives the server root", [&] { Server->SetOmitPrincipalHref(true); }, a + p, a,
         {p + QStringLiteral(" 401"), p + QStringLiteral(" 207")}},
    };
    for (const TCase& c : cases) {
        Server->ClearRecords();
        // Put back before Prepare, so that each case starts from the server's normal answers and
        // changes only what it needs.
        Server->SetOmitPrincipalHref(false);
        c.Prepare();
        // A new client for each case has not been challenged yet. That is why each expected list
        // begins with a 401; a shared client would send its credentials at once from the second
        // case on.
        TCDAddressbook book;
        book.SetUserName(CardUser);
        book.SetPassword(CardPassword);
        book.SetBaseURL(c.Base);
        EXPECT_EQ(CardText(book.GetUserPrincipalURL()), CardText(c.Principal)) << c.What;
        EXPECT_EQ(Paths(*Server, "PROPFIND"), c.Propfinds) << c.What;
    }
    Server->SetOmitPrincipalHref(false);

    // Refusals are not asked again elsewhere.
    Server->ClearRecords();
    // The 403 comes on the very first request and ends the search. Unlike the 404 above, it leads
    // neither to a second request nor to the well-known address.
    Server->Fail("PROPFIND", QStringLiteral("/denied"), 1, 403);
    Book.SetBaseURL(a + QStringLiteral("/denied/"));
    EXPECT_EQ(Raised([&] { Book.GetUserPrincipalURL(); }), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(Paths(*Server, "PROPFIND").size(), 1);
    Server->ClearRecords();
    // A wrong password gives exactly two requests: the one that is challenged and the one whose
    // credentials are refused. A third would mean that the client went on trying elsewhere.
    Book.SetPassword(QStringLiteral("wrong"));
    Book.SetBaseURL(a + p + u'/');
    EXPECT_EQ(Raised([&] { Book.GetUserPrincipalURL(); }), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(Paths(*Server, "PROPFIND"), (QStringList{p + QStringLiteral(" 401"), p + QStringLiteral(" 401")}));
    Book.SetPassword(CardPassword);

    // A blank base URL sends nothing.
    Server->ClearRecords();
    Book.SetBaseURL(QStringLiteral("  "));
    // A base URL of blanks counts as empty and is refused before anything is sent.
    EXPECT_EQ(Raised([&] { Book.GetUserPrincipalURL(); }), "Base URL can not be empty");
    EXPECT_TRUE(Server->Records().empty());

    // Unauthenticated after the well-known attempt too.
    Server->SetUnauthenticatedPrincipal(true);
    Book.SetBaseURL(a + p + u'/');
    EXPECT_EQ(Raised([&] { Book.GetUserPrincipalURL(); }), "Unauthenticated");
    Server->SetUnauthenticatedPrincipal(false);
}

TEST_F(CardDAVTest, aClosedConnectionGetsOneMoreAttemptThenTheWellKnownOne) {
    ClosingPeer peer;
    Book.SetBaseURL(QStringLiteral("http://127.0.0.1:%1/dav/").arg(peer.Port()));
    EXPECT_NE(Raised([&] { Book.GetUserPrincipalURL(); }), "no error");
    // The three connections are the first request, one repeat after the connection closed and the
    // attempt at the well-known address.
    EXPECT_EQ(peer.ConnectionCount(), 3);
    // After the failure the base URL remains the well-known one, so a caller that wants to try its
    // own address again must set it again.
    EXPECT_EQ(CardText(Book.BaseURL()), CardText(QStringLiteral("http://127.0.0.1:%1/.well-known/carddav/").arg(peer.Port())));
}

TEST_F(CardDAVTest, theMakersCloudRedirectIsFollowedByHandWithTheCounterReset) {
    // Naming the test server as the maker's cloud makes the client send its credentials with the
    // first request, so no 401 appears in the list below.
    Settings::Backup::VCServer = Server->Address();
    const QString a = Server->Address();
    Server->Redirect("PROPFIND", QStringLiteral("/old"), 1, (a + QStringLiteral("/gone/")).toUtf8(), 301);
    Book.SetBaseURL(a + QStringLiteral("/old/"));
    EXPECT_EQ(CardText(Book.GetUserPrincipalURL()), CardText(Principal()));
    const QString p = Server->PrincipalPath();
    // The path is /old, redirected to /gone, which answers 404, then the well-known address and
    // from there the principal. The redirect must not use up the attempts: the 404 after it still
    // leads to the well-known address.
    EXPECT_EQ(Paths(*Server, "PROPFIND"), (QStringList{QStringLiteral("/old 301"), QStringLiteral("/gone 404"),
                                                       QStringLiteral("/.well-known/carddav 301"), p + QStringLiteral(" 207")}));
    // Credentials with every request of the maker's cloud.
    for (const auto& r : Server->Records()) EXPECT_TRUE(Authorized(r)) << CardText(r.Path);

    // A Location on another host gets no credentials.
    WebDAVServer other(CardUser, CardPassword);
    other.EnableCardDAV();
    const QString elsewhere = QStringLiteral("http://localhost:%1/moved/").arg(QUrl(other.Address()).port());
    Server->Redirect("PROPFIND", QStringLiteral("/old"), 1, elsewhere.toUtf8(), 302);
    TCDAddressbook book;
    book.SetUserName(CardUser);
    book.SetPassword(CardPassword);
    book.SetBaseURL(a + QStringLiteral("/old/"));
    // Without credentials the other server can only answer 401, and the client reports that and
    // does not send them after being asked.
    EXPECT_EQ(Raised([&] { book.GetUserPrincipalURL(); }), "HTTP/1.1 401 Unauthorized");
    // Makes sure the redirect was followed at all; with no records the loop below would pass
    // without checking anything.
    ASSERT_FALSE(other.Records().empty());
    for (const auto& r : other.Records()) EXPECT_FALSE(Authorized(r)) << CardText(r.Path);
}

TEST_F(CardDAVTest, theHomeSetIsCompletedWithTheServerAndItsBlanksEncoded) {
    // The server names its home set by a path with a blank and without a host. The client has to
    // put the server address in front and turn the blank into %20 to get a usable URL.
    Server->SetAddressbookHomeHref("/address books/bert/");
    Book.SetBaseURL(Principal());
    EXPECT_EQ(CardText(Book.GetAddressbookHomeSetURL()), CardText(Server->Address() + QStringLiteral("/address%20books/bert/")));
    Server->SetAddressbookHomeHref(QByteArray());
    EXPECT_EQ(CardText(Book.GetAddressbookHomeSetURL()), CardText(Server->Address() + Home() + u'/'));
}

TEST_F(CardDAVTest, theBookListHoldsOnlyNamedAddressBooksOfThisServer) {
    Server->AddAddressbook(Home() + QStringLiteral("/a"), QStringLiteral("Friends"));
    Server->AddAddressbook(Home() + QStringLiteral("/nameless"), QString());
    Server->AddFolder(Home() + QStringLiteral("/folder"));
    // An entry is the display name, "=" and the full URL. The nameless book and the plain folder
    // must not appear, and the result has to be the same for hrefs given as paths or as full URLs.
    const QString entry = QStringLiteral("Friends=") + Server->Address() + Home() + QStringLiteral("/a/");
    for (const bool absolute : {false, true}) {
        Server->SetAbsoluteHrefs(absolute);
        // The second round shows that a listing replaces both lists; if it appended, each would
        // hold two entries. The base URL is set again so that both rounds start from the
        // principal.
        for (int round = 0; round < 2; ++round) {
            Book.SetBaseURL(Principal());
            EXPECT_EQ(Book.GetAddressbooks(), QStringList{entry}) << absolute;
            EXPECT_EQ(Book.AddressbooksCTags(), QStringList{QStringLiteral("ctag-0")});
        }
    }
    // Hrefs naming another server are no books of this account.
    Server->SetPort443Hrefs(true);
    // The port in the hrefs no longer matches the server the client talks to, so the entries are
    // dropped and the listing ends empty, without an error.
    Book.SetBaseURL(Principal());
    EXPECT_TRUE(Book.GetAddressbooks().isEmpty());
    EXPECT_TRUE(Book.AddressbooksCTags().isEmpty());
    Server->SetPort443Hrefs(false);

    // A failed listing leaves both lists as they were.
    Book.GetAddressbooks();
    // The lists were just filled again, so they have an entry to lose when this 500 arrives.
    Server->Fail("PROPFIND", Home(), 1, 500);
    EXPECT_NE(Raised([&] { Book.GetAddressbooks(); }), "no error");
    EXPECT_EQ(Book.Addressbooks(), QStringList{entry});

    // An iCloud base URL is listed as it stands, without discovery.
    Settings::DAV::ICloudDomain = QStringLiteral("127.0.0.1");
    // The records are cleared so that only the requests of the iCloud client are checked. Each
    // must go to the home path itself; the blank after it in the comparison rules out longer
    // paths.
    Server->ClearRecords();
    TCDAddressbook icloud;
    icloud.SetUserName(CardUser);
    icloud.SetPassword(CardPassword);
    icloud.SetBaseURL(Server->Address() + Home() + u'/');
    ASSERT_TRUE(icloud.IsiCloud());
    EXPECT_EQ(icloud.GetAddressbooks(), QStringList{entry});
    for (const QString& p : Paths(*Server, "PROPFIND")) EXPECT_TRUE(p.startsWith(Home() + u' ')) << CardText(p);
}

TEST_F(CardDAVTest, aRefusedNamedBookIsCreatedNamelessAndThenNamed) {
    // Only the first MKCOL with a name is refused. The client then creates the book without one
    // and sends the name in a PROPPATCH, which makes two MKCOL requests and one PROPPATCH in all.
    Server->RefuseNamedMKCol(1);
    Book.SetBaseURL(Principal());
    Book.CreateAddressbook(QStringLiteral("Family"));
    const auto mkcols = Answered(*Server, "MKCOL");
    ASSERT_EQ(mkcols.size(), 2u);
    EXPECT_EQ(mkcols[0].Status, 403);
    EXPECT_EQ(mkcols[1].Status, 201);
    EXPECT_NE(mkcols[0].Path, mkcols[1].Path) << "a new UUID for the second attempt";
    EXPECT_EQ(CardText(Server->DisplayName(mkcols[1].Path)), "Family");
    EXPECT_TRUE(Server->IsAddressbook(mkcols[1].Path));
    ASSERT_EQ(Book.Addressbooks().size(), 1);
    // The new book is entered into the list without another listing. An empty change tag is added
    // beside it, so the two lists keep the same length and order.
    EXPECT_EQ(CardText(Book.Addressbooks()[0]), CardText(QStringLiteral("Family=") + Server->Address() + mkcols[1].Path + u'/'));
    EXPECT_EQ(Book.AddressbooksCTags(), QStringList{QString()});
    EXPECT_EQ(Answered(*Server, "PROPPATCH").size(), 1u);
}

TEST_F(CardDAVTest, namesThatWouldBreakTheRequestArriveExactly) {
    Book.SetBaseURL(Principal());
    // The name holds "]]>", which would end a CDATA section, and a complete empty element. Written
    // into the request unescaped, it would change the structure of the XML.
    const QString name = QStringLiteral("a]]><x/>b");
    Book.CreateAddressbook(name);
    const auto mkcols = Answered(*Server, "MKCOL");
    ASSERT_EQ(mkcols.size(), 1u);
    EXPECT_EQ(CardText(Server->DisplayName(mkcols[0].Path)), CardText(name));
    // After creating the book the client reads its name back and renames it only on a difference,
    // so a PROPPATCH here would mean that the name was damaged on the way.
    EXPECT_TRUE(Server->RecordsOf("PROPPATCH").empty()) << "the name read back is the one sent";

    Book.SetBaseURL(Server->Address() + mkcols[0].Path + u'/');
    Book.RenameAddressbook(QStringLiteral("<Tom & \"Jerry\">"));
    EXPECT_EQ(CardText(Server->DisplayName(mkcols[0].Path)), "<Tom & \"Jerry\">");
    EXPECT_EQ(CardText(Book.GetAddressbookDisplayName()), "<Tom & \"Jerry\">");
}

TEST_F(CardDAVTest, changeTagsComeOnlyFromAnAnsweredPropstat) {
    const QString url = BookURL();
    Book.SetBaseURL(url);
    EXPECT_TRUE(Book.BaseURLIsAddressbook());
    EXPECT_EQ(CardText(Book.GetAddressbookCTag()), "ctag-0");
    // With the tag reported as not found, the result is an empty text and not an error or the old
    // value "ctag-0".
    Server->SetCTagNotFound(true);
    EXPECT_EQ(CardText(Book.GetAddressbookCTag()), "");
    Server->SetCTagNotFound(false);

    Book.SetBaseURL(Server->Address() + QStringLiteral("/no/such/book/"));
    // For a URL that is no address book the question gives false, while asking for its change tag
    // raises an error. A caller that must not fail has to ask first.
    EXPECT_FALSE(Book.BaseURLIsAddressbook());
    EXPECT_EQ(Raised([&] { Book.GetAddressbookCTag(); }), "URL is not addressbook");
    Book.SetBaseURL(Server->Address() + Home() + u'/');
    EXPECT_FALSE(Book.BaseURLIsAddressbook()) << "a plain collection";

    // A server is started and destroyed at once just to learn a port on which nothing listens any
    // more.
    int closedPort = 0;
    {
        WebDAVServer gone(CardUser, CardPassword);
        closedPort = QUrl(gone.Address()).port();
    }
    Book.SetBaseURL(QStringLiteral("http://127.0.0.1:%1/book/").arg(closedPort));
    // An unreachable server raises an error and does not give false, so callers can tell "not an
    // address book" from "could not ask".
    EXPECT_THROW(Book.BaseURLIsAddressbook(), EWebDAVError);
}

TEST_F(CardDAVTest, deletingABookRemovesItsEntriesAlsoWhenRefused) {
    const QString a = BookURL(QStringLiteral("a"));
    const QString b = BookURL(QStringLiteral("b"));
    Book.SetBaseURL(Principal());
    // The listing fills the entries that the deletions below must remove. DeleteAddressbook itself
    // works on the base URL, not on an entry, hence SetBaseURL before each call.
    ASSERT_EQ(Book.GetAddressbooks().size(), 2);
    Book.SetBaseURL(a);
    Book.DeleteAddressbook();
    EXPECT_FALSE(Server->Exists(Home() + QStringLiteral("/a")));
    EXPECT_EQ(Book.Addressbooks(), QStringList{QStringLiteral("Book b=") + b});
    EXPECT_EQ(Book.AddressbooksCTags().size(), 1);

    Server->Fail("DELETE", QStringLiteral("/b"), 1, 403);
    Book.SetBaseURL(b);
    EXPECT_EQ(Raised([&] { Book.DeleteAddressbook(); }), "HTTP/1.1 403 Forbidden");
    // After the refusal the entry and its change tag are gone although the book is still on the
    // server. A caller that catches the error needs a new listing to see the book again.
    EXPECT_TRUE(Book.Addressbooks().isEmpty());
    EXPECT_TRUE(Book.AddressbooksCTags().isEmpty());
    EXPECT_TRUE(Server->Exists(Home() + QStringLiteral("/b")));
}

TEST_F(CardDAVTest, contactsAreStoredNewThenReplacedAndDeleted) {
    const QString url = BookURL();
    Book.SetBaseURL(url);
    TCDContact* c = Book.NewContact();
    // Store(false) sends at once, whereas Store(true) would wait for a batch. A contact without a
    // formatted name is skipped silently, so nothing reaches the server.
    c->Store(false);
    EXPECT_TRUE(Server->RecordsOf("PUT").empty()) << "no formatted name, no store";
    c->FormattedName = QStringLiteral("Jo Ray");
    c->Store(false);
    // The file name of a new contact is its UID with ".vcf", placed in the book the base URL
    // names.
    const QString path = Home() + QStringLiteral("/a/") + c->UID + QStringLiteral(".vcf");
    ASSERT_TRUE(Server->Exists(path));
    EXPECT_TRUE(Server->Content(path).contains("FN:Jo Ray\r\n"));
    EXPECT_TRUE(c->Stored);
    EXPECT_EQ(CardText(c->HRef()), CardText(url + c->UID + QStringLiteral(".vcf")));
    c->Title = QStringLiteral("Boss");
    c->Store(false);
    auto puts = Server->RecordsOf("PUT");
    std::vector<QByteArray> conditions;
    // Only uploads that were accepted count, so a challenged first attempt does not shift the
    // pairs. The first must carry "*" and the second no condition, because by then the contact is
    // stored.
    for (const auto& r : puts)
        if (r.Status / 100 == 2) conditions.push_back(Header(r, "If-None-Match"));
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].trimmed(), "*");
    EXPECT_EQ(conditions[1], QByteArray());
    EXPECT_EQ(Header(puts.back(), "Content-Type"), "text/x-vcard; charset=UTF-8");

    // A second new contact on the same resource is refused.
    TCDContact* twin = Book.NewContact();
    // The twin points at the card just stored but does not count as stored itself. Its PUT carries
    // the condition and gets 412, which protects Jo Ray's card and leaves the twin's href as it
    // was.
    twin->SetHRef(c->HRef());
    twin->FormattedName = QStringLiteral("Twin");
    const QString href = twin->HRef();
    EXPECT_EQ(Raised([&] { twin->Store(false); }), "HTTP/1.1 412 Precondition Failed");
    EXPECT_FALSE(twin->Stored);
    EXPECT_EQ(CardText(twin->HRef()), CardText(href));
    EXPECT_TRUE(Server->Content(path).contains("Jo Ray"));

    // Deleting: gone from the server and the list; a 404 raises and keeps it.
    ASSERT_EQ(Book.ContactCount(), 2);
    c->Delete(false);
    EXPECT_FALSE(Server->Exists(path));
    EXPECT_EQ(Book.ContactCount(), 1);
    EXPECT_EQ(Book.GetContact(0), twin);
    // The twin's href is the one c had, and that card was deleted with c. The server answers 404,
    // and the contact stays in the list because its deletion failed.
    EXPECT_EQ(Raised([&] { twin->Delete(false); }), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(Book.ContactCount(), 1);
    // Delete(true) sets only a mark and sends nothing, so ResetBatchStoring can take it back.
    twin->Delete(true);
    EXPECT_TRUE(twin->ToDelete());
    Book.ResetBatchStoring();
    EXPECT_FALSE(twin->ToDelete());
}

TEST_F(CardDAVTest, aReferencedPhotoIsFetchedOnceWithTheICloudUserAgent) {
    Settings::DAV::ICloudDomain = QStringLiteral("127.0.0.1");
    const QString url = BookURL();
    // The length is given explicitly: 8 bytes in front and the 12 characters of "fake picture"
    // make 20.
    const QByteArray png("\x89PNG\r\n\x1a\nfake picture", 20);
    Server->AddFile(Home() + QStringLiteral("/a/p.png"), png);
    Server->SetContentType(Home() + QStringLiteral("/a/p.png"), "image/png");
    Book.SetBaseURL(url);
    TCDContact* c = Book.NewContact();
    // The card only refers to the photo. Setting it creates the photo object but loads nothing;
    // the first DataStream call does that.
    c->SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P\r\nPHOTO;VALUE=uri:") + url +
                QStringLiteral("p.png\r\nEND:VCARD\r\n"));
    ASSERT_NE(c->Photo(), nullptr);
    EXPECT_TRUE(Server->RecordsOf("GET").empty()) << "nothing fetched before the first read";
    EXPECT_EQ(c->Photo()->DataStream().data(), png);
    // The second read must come from memory, which the count of one GET with status 200 below
    // confirms. A GET answered with 401 is not counted.
    EXPECT_EQ(c->Photo()->DataStream().data(), png);
    int fetched = 0;
    for (const auto& r : Server->RecordsOf("GET"))
        if (r.Status == 200) {
            ++fetched;
            EXPECT_EQ(Header(r, "User-Agent"), "Zevlan CardDAV Component/1.0.0");
        }
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(CardText(c->Photo()->ObjectType), "image/png");
    // Fetching the picture does not change the card: written out again, it still holds the address
    // and not the loaded data.
    EXPECT_TRUE(c->GetvCard().contains(QStringLiteral("PHOTO;VALUE=uri:") + url + QStringLiteral("p.png")));
}

TEST_F(CardDAVTest, photoAddressesFromTheCardAreFetchedOnlyWhereSafe) {
    const QString url = BookURL();
    Book.SetBaseURL(url);
    // One byte more than VCardMaxInlineObject is the smallest size that has to be refused.
    Server->AddFile(Home() + QStringLiteral("/a/big.png"), QByteArray(VCardMaxInlineObject + 1, 'x'));
    WebDAVServer other(CardUser, CardPassword);
    other.AddFile(QStringLiteral("/p.png"), "picture");
    struct TCase {
        const char* What;
        QString URI;
    };
    const TCase cases[] = {
        {"a local file", QStringLiteral("file:///etc/passwd")},
        {"another origin", QStringLiteral("http://localhost:%1/p.png").arg(QUrl(other.Address()).port())},
        {"past the size limit", url + QStringLiteral("big.png")},
    };
    for (const TCase& t : cases) {
        TCDContact* c = Book.NewContact();
        c->SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P\r\nPHOTO;VALUE=uri:") + t.URI +
                    QStringLiteral("\r\nEND:VCARD\r\n"));
        ASSERT_NE(c->Photo(), nullptr) << t.What;
        // In each case reading the photo raises an error, and the stream stays empty, so no partly
        // loaded data is left behind.
        EXPECT_THROW(c->Photo()->DataStream(), EVexaError) << t.What;
        EXPECT_EQ(c->Photo()->Stream().size(), 0) << t.What;
    }
    // The other origin was asked, so the error in that case comes from its answer to a request
    // without credentials and not from a request that was held back.
    ASSERT_FALSE(other.Records().empty());
    for (const auto& r : other.Records()) EXPECT_FALSE(Authorized(r));
}

// Follows the credentials through one client: the first request is challenged, later ones to that
// origin carry them at once, and another origin gets none.
TEST_F(CardDAVTest, credentialsGoAtOnceOnlyToTheOriginThatAskedForThem) {
    const QString url = BookURL();
    for (int i = 0; i < 6; ++i)
        Server->AddFile(Home() + QStringLiteral("/a/c%1.vcf").arg(i),
                        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c%1\r\nFN:C %1\r\nEND:VCARD\r\n").arg(i).toUtf8());
    WebDAVServer other(CardUser, CardPassword);
    other.AddFile(QStringLiteral("/p.png"), "picture");
    Book.SetBaseURL(url);
    // The first request goes without them and is asked; none after it is,
    // neither the client's nor its workers'.
    Book.LoadContactsETags();
    for (int i = 0; i < Book.ContactCount(); ++i) Book.GetContact(i)->GetOnNextMultiget = true;
    Book.MultiGet(3, 2);
    EXPECT_EQ(Paths(*Server, "PROPFIND").mid(0, 2),
              QStringList({Home() + QStringLiteral("/a 401"), Home() + QStringLiteral("/a 207")}));
    const auto reports = Server->RecordsOf("REPORT");
    // Six contacts in batches of two give three requests. All are answered 207 at the first
    // attempt, so the workers must have taken over from the client that this origin wants
    // credentials.
    EXPECT_EQ(reports.size(), 3u);
    for (const auto& r : reports) {
        EXPECT_EQ(r.Status, 207);
        EXPECT_TRUE(Authorized(r));
    }
    // Another origin is asked without them, the first time and after.
    TCDContact* c = Book.NewContact();
    c->SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P\r\nPHOTO;VALUE=uri:") + other.Address() +
                QStringLiteral("/p.png\r\nEND:VCARD\r\n"));
    EXPECT_THROW(c->Photo()->DataStream(), EVexaError);
    EXPECT_THROW(c->Photo()->DataStream(), EVexaError);
    // Two reads give two requests: a failed fetch is not remembered as done. The 401 to the first
    // one does not make the second carry the login.
    ASSERT_EQ(other.Records().size(), 2u);
    for (const auto& r : other.Records()) EXPECT_FALSE(Authorized(r));
    // A new book starts without them again.
    TCDAddressbook fresh;
    fresh.SetUserName(CardUser);
    fresh.SetPassword(CardPassword);
    fresh.SetBaseURL(url);
    Server->ClearRecords();
    fresh.LoadContactsETags();
    // What one client learned is not shared with the next, so the pair of 401 and 207 appears
    // again.
    EXPECT_EQ(Paths(*Server, "PROPFIND"), QStringList({Home() + QStringLiteral("/a 401"), Home() + QStringLiteral("/a 207")}));
}

TEST_F(CardDAVTest, theTrafficLogHoldsNoCredentials) {
    Server->AddAddressbook(Home() + QStringLiteral("/a"), QStringLiteral("Friends"));
    Book.SetProxyPassword(QStringLiteral("proxy-Secr3t"));
    Book.SetBaseURL(Principal());
    Book.GetAddressbooks();
    // Held while the log is searched, because the handler appends to it under the same lock.
    std::lock_guard lock(LogLock);
    // Shows first that traffic was logged, since the checks below would also pass on an empty log.
    // They look for both passwords in plain text and for the Base64 form of user and password that
    // Basic authentication sends.
    EXPECT_TRUE(Log.contains(QStringLiteral("PROPFIND")));
    EXPECT_FALSE(Log.contains(CardPassword));
    EXPECT_FALSE(Log.contains(QStringLiteral("proxy-Secr3t")));
    EXPECT_FALSE(Log.contains(QString::fromLatin1((CardUser + u':' + CardPassword).toUtf8().toBase64())));
}

TEST_F(CardDAVTest, repliesWithoutADocumentGiveEmptyValuesOrInvalidResponse) {
    const QString url = BookURL();
    const QString path = Home() + QStringLiteral("/a");
    Book.SetBaseURL(url);
    // Fail answers before the credentials are looked at: one reply each.
    Server->Fail("PROPFIND", path, 1, 207);
    // The 207 without a document gives an empty name and no error. The failure is used up by it,
    // so the next call reads the real name.
    EXPECT_EQ(CardText(Book.GetAddressbookDisplayName()), "");
    EXPECT_EQ(CardText(Book.GetAddressbookDisplayName()), "Book a");
    Server->Fail("PROPFIND", path, 1, 200);
    EXPECT_FALSE(Book.BaseURLIsAddressbook());
    Book.SetBaseURL(Principal());
    Book.GetAddressbooks();
    const QStringList before = Book.Addressbooks();
    // Here the same kind of reply raises an error, because an empty result would look like an
    // account without books and wipe the list.
    Server->Fail("PROPFIND", Home(), 1, 207);
    EXPECT_EQ(Raised([&] { Book.GetAddressbooks(); }), "Invalid server response");
    EXPECT_EQ(Book.Addressbooks(), before);
}

TEST_F(CardDAVTest, theICloudBookIsFoundFromTheContactsRoot) {
    Settings::DAV::ICloudContactsRoot = Server->Address() + u'/';
    Book.SetPassword(QString());
    // The missing password is noticed before any request, so the server's records stay empty.
    EXPECT_EQ(Raised([&] { Book.GetiCloudAddressbookURL(); }), "Credentials not set");
    EXPECT_TRUE(Server->Records().empty());
    Book.SetPassword(CardPassword);
    // The address found is not returned but becomes the client's base URL. The search starts from
    // the contacts root in the settings, so the client needs no base URL beforehand.
    Book.GetiCloudAddressbookURL();
    EXPECT_EQ(CardText(Book.BaseURL()), CardText(Server->Address() + Home() + QStringLiteral("/card/")));
    // Credentials go with the first request of each.
    for (const auto& r : Server->Records())
        if (r.Path != QStringLiteral("/.well-known/carddav")) EXPECT_TRUE(Authorized(r)) << CardText(r.Path);
}
