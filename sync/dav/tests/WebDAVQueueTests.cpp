// The WebDAV client's request layer, tree operations and background
// transfers against the loopback WebDAV server: connections, redirects,
// hrefs, counts, move and copy checks, the operation queue with its
// progress, cancelling and errors, and encrypted files.
#include "sync/dav/EncryptedFile.h"
#include "sync/dav/WebDAV.h"
#include "testing/TestSupport.h"
#include "testing/WebDAVServer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using vexatest::WebDAVServer;

const QString QUser = QStringLiteral("bert");
// The colon is also the separator between name and password in Basic authentication, and one
// letter lies outside ASCII, so logging in depends on both correct splitting and correct encoding.
const QString QPassword = QStringLiteral("pa55:w\u00F6rd");

// Holds the server's answers to GET and PUT until the test lets them go,
// and tells which are held.
class TGate {
public:
    // Runs on a server thread, once per held request. It records the arrival, then blocks until
    // there is a permit or the gate is open. After 20 seconds it goes on anyway, so a failed test
    // does not hang its server thread for good.
    void Hold(const QString& Path) {
        std::unique_lock lock(FMutex);
        FArrived.push_back(Path);
        ++FActive;
        // Keeps the highest number of requests held at the same moment. That is how a test sees
        // whether the client kept to its thread limit.
        FMax = std::max(FMax, FActive);
        FChanged.notify_all();
        FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FPermits > 0 || FOpen; });
        // A request takes one permit with it, but passes without one when the gate is open or the
        // wait ran out. The check keeps the count from going below zero.
        if (FPermits > 0) --FPermits;
        --FActive;
        // Waiters in WaitActive look for an exact number, so they must be woken when it falls as
        // well as when it rises.
        FChanged.notify_all();
    }
    // Permits are counted and not tied to a path. They may be given before a request arrives, and
    // although every waiter wakes, each one checks again under the lock, so only Count of them get
    // through.
    void Release(int Count = 1) {
        std::lock_guard lock(FMutex);
        FPermits += Count;
        FChanged.notify_all();
    }
    // Opening is final: nothing closes the gate again, and every later request passes straight
    // through Hold.
    void Open() {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FChanged.notify_all();
    }
    // Waits until Count requests arrived.
    bool WaitArrived(size_t Count) {
        std::unique_lock lock(FMutex);
        // FArrived only grows, so this counts all arrivals since the test began, including
        // requests that were let go long ago. WaitActive instead looks at those held right now.
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FArrived.size() >= Count; });
    }
    bool WaitActive(int Count) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FActive == Count; });
    }
    std::vector<QString> Arrived() {
        std::lock_guard lock(FMutex);
        return FArrived;
    }
    int Max() {
        std::lock_guard lock(FMutex);
        return FMax;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<QString> FArrived;
    // FActive is the number held now, FMax its peak, FPermits the releases not yet used up. FMutex
    // guards them together with FArrived and FOpen.
    int FActive = 0, FMax = 0, FPermits = 0;
    bool FOpen = false;
};

// What the done handlers saw, from the worker threads.
class TDoneLog {
public:
    // Node is stored as a bare pointer, good for comparing only: a node whose upload failed may
    // have left the tree by the time a test reads the entry.
    void Add(const TWDObject* Node, const QString& Message) {
        std::lock_guard lock(FMutex);
        FEntries.emplace_back(Node, Message);
        FChanged.notify_all();
    }
    // Entries are never cleared, so Count is the total since the start of the test and not the
    // number of new ones.
    bool WaitCount(size_t Count) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FEntries.size() >= Count; });
    }
    std::vector<std::pair<const TWDObject*, QString>> Entries() {
        std::lock_guard lock(FMutex);
        return FEntries;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::pair<const TWDObject*, QString>> FEntries;
};

// A peer that answers every connection with the same raw bytes and closes
// it: answers no HTTP server would give.
class TRawPeer {
public:
    // The port in the address stays zero, so the system picks a free one and getsockname reads it
    // back. Listening starts before the thread does, so a client can connect as soon as the
    // constructor returns.
    explicit TRawPeer(QByteArray Answer) : FAnswer(std::move(Answer)) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        ::listen(FListen, 8);
        FThread = std::thread([this] {
            for (;;) {
                const int fd = ::accept(FListen, nullptr, nullptr);
                // accept fails once the destructor has shut the listening socket down, and this is
                // the way out of the loop.
                if (fd < 0) return;
                // One read of at most 4096 bytes is enough, because the content of the request has
                // no influence on the answer.
                char request[4096];
                (void)::recv(fd, request, sizeof request, 0);
                (void)::send(fd, FAnswer.constData(), size_t(FAnswer.size()), MSG_NOSIGNAL);
                ::close(fd);
            }
        });
    }
    // On Linux the shutdown makes a blocked accept return with an error. Without it the thread
    // would go on waiting and the join would never come back.
    ~TRawPeer() {
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FThread.join();
    }
    QString URL(const QString& Path) const {
        // The port is filled in before the path, so a percent escape in Path is not taken for a
        // placeholder of arg.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path);
    }

private:
    // Set before the thread starts and only read afterwards, so it needs no lock.
    QByteArray FAnswer;
    int FListen = -1;
    int FPort = 0;
    std::thread FThread;
};

// Gives each test its own loopback server and a client that logs in to it, with the client's log
// and its done messages collected under locks because worker threads deliver them. Tests usually
// fill the server first, call Root() to list it, and then start transfers, held back by Gate where
// the order of events matters.
class WebDAVQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server = std::make_unique<WebDAVServer>(QUser, QPassword);
        DAV = std::make_unique<TWebDAV>();
        DAV->SetUserName(QUser);
        DAV->SetPassword(QPassword);
        // Workers log too, so lines can come from several threads at once. LogText() takes the
        // same lock to read them.
        DAV->OnLog = [this](const QString& line) {
            std::lock_guard lock(LogLock);
            Log += line + u'\n';
        };
        DAV->OnDoneDefault = [this](const TWDObject* Node, const QString& Message) {
            Done.Add(Node, Message);
        };
    }
    void TearDown() override {
        // The order matters. Opening the gate first frees the server threads waiting in it, then
        // the client goes while its server still exists. The server is destroyed here and not with
        // the members, because Gate is declared after it and would be gone before it.
        Gate.Open();
        DAV.reset();
        // The server's threads may still be in the gate.
        Server.reset();
    }
    // The path as the server stores and records it, without scheme and host. Requests made by full
    // address use Server->FilesURL() instead.
    QString Files() const { return QStringLiteral("/remote.php/dav/files/") + QUser; }
    // A null root is reported here but still returned, so a test that could crash on it has to
    // assert on its own.
    TWDObject* Root() {
        DAV->SetBaseURL(Server->FilesURL());
        TWDObject* root = DAV->RootObject();
        EXPECT_NE(root, nullptr);
        return root;
    }
    void HoldTransfers() {
        Server->SetOnRequest([this](const WebDAVServer::TRecord& r) {
            // Only transfers are held. Listings by PROPFIND are still answered, so a test can look
            // up nodes while its downloads are waiting.
            if (r.Method == "GET" || r.Method == "PUT") Gate.Hold(r.Path);
        });
    }
    // Turns an expected exception into its text, so one comparison checks both that the call
    // failed and why. "no error" stands for a normal return, and exceptions other than EVexaError
    // pass through to the test.
    static std::string Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVexaError& e) {
            return vexatest::S(e.Message());
        }
        return "no error";
    }
    QString LogText() {
        std::lock_guard lock(LogLock);
        return Log;
    }

    std::unique_ptr<WebDAVServer> Server;
    TGate Gate;
    TDoneLog Done;
    std::mutex LogLock;
    QString Log;
    // Declared last and so destroyed first: its handlers write to Done and Log, which must still
    // exist while its workers end.
    std::unique_ptr<TWebDAV> DAV;
};

// --- request layer -------------------------------------------------------------

TEST_F(WebDAVQueueTest, everyRequestHasItsOwnConnectionAndItsBodyOnce) {
    TWDObject* root = Root();
    // Root() has already opened connections of its own, so the test counts from here. Each Reset
    // drops the child list and makes the next GetChildsCount ask the server again: two listings,
    // two new connections.
    const int before = Server->ConnectionCount();
    root->Reset();
    root->GetChildsCount();
    root->Reset();
    root->GetChildsCount();
    EXPECT_EQ(Server->ConnectionCount() - before, 2);

    const QByteArray report = "<C:calendar-query xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/>";
    // The list with 405 lets the call return although the server refuses the method, so the
    // recorded body can be compared.
    DAV->DoRequest("REPORT", Server->FilesURL(), report, nullptr, {405}, {{"Depth", "1"}});
    ASSERT_EQ(Server->RecordsOf("REPORT").size(), 1u);
    EXPECT_EQ(Server->RecordsOf("REPORT")[0].Body, report);

    QBuffer content;
    content.setData(QByteArray(3000, 'c'));
    content.open(QIODevice::ReadOnly);
    root->UploadNewFile(QStringLiteral("once.bin"), content, nullptr, true);
    ASSERT_EQ(Server->RecordsOf("PUT").size(), 1u);
    // A body sent twice would show up either as a second PUT record or as more than 3000 bytes in
    // this one.
    EXPECT_EQ(Server->RecordsOf("PUT")[0].BodySize, 3000);
    EXPECT_EQ(Server->Content(Files() + QStringLiteral("/once.bin")), QByteArray(3000, 'c'));
}

TEST_F(WebDAVQueueTest, aRedirectedPropfindLeavesOnlyTheFinalAnswerAndCookiesComeBack) {
    Server->AddFolder(Files() + QStringLiteral("/moved"));
    Server->SetCookie("session=abc123");
    // Status 307 tells the client to repeat the request with the same method and body. That is why
    // the second PROPFIND is later expected to carry the whole property query again.
    Server->Redirect("PROPFIND", QStringLiteral("/old"), 1,
                     (Server->FilesURL() + QStringLiteral("/moved")).toUtf8(), 307);
    QBuffer answer;
    answer.open(QIODevice::ReadWrite);
    DAV->Client().DoRequest("PROPFIND", Server->FilesURL() + QStringLiteral("/old"), TWebDAV::PropertyQuery(),
                            &answer, {}, {{"Depth", "0"}});
    EXPECT_EQ(DAV->HTTP().Status(), 207);
    EXPECT_TRUE(answer.data().startsWith("<?xml")) << answer.data().constData();
    // This text belongs to the page sent along with the redirect. If the client wrote that page
    // into the stream, it would stand in front of the XML and spoil the parsing.
    EXPECT_FALSE(answer.data().contains("moved</p>"));
    const auto finds = Server->RecordsOf("PROPFIND");
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(finds[1].Body, TWebDAV::PropertyQuery());
    // The cookie comes with an answer, so the request that follows the redirect is the one that
    // can bring it back.
    EXPECT_GE(Server->CookieReturns(), 1);
}

TEST_F(WebDAVQueueTest, answersThatAreNoHTTPOrEndTooEarlyRaise) {
    TRawPeer noHTTP("hello, this is no HTTP answer\r\n\r\n");
    QBuffer answer;
    answer.open(QIODevice::ReadWrite);
    EXPECT_EQ(Raised([&] { DAV->Client().Get(noHTTP.URL(QStringLiteral("/x")), answer); }), "Not Acceptable");

    // The header promises 1000 bytes, but only the 9 of "only this" follow before the connection
    // closes. A client that just read to the end would take this for a complete file.
    TRawPeer cut("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this");
    // The wording is not fixed here. It is kept to compare with what the same broken answer gives
    // through a worker.
    const std::string message = Raised([&] { DAV->Client().Get(cut.URL(QStringLiteral("/x")), answer); });
    EXPECT_NE(message, "no error");
    EXPECT_NE(message, "Not Acceptable");
    // The same through a worker: the first error of the client.
    DAV->SetBaseURL(cut.URL(QStringLiteral("/dav")));
    // The nodes are built by hand, because this peer could not answer the listing that
    // RootObject() needs.
    TWDObject root(DAV.get(), nullptr, cut.URL(QStringLiteral("/dav")));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TWDObject file(DAV.get(), &root, cut.URL(QStringLiteral("/dav/f.bin")));
    EXPECT_EQ(Raised([&] { file.DownloadFile(&out, nullptr, true); }), message);
    // The client already failed with "Not Acceptable" above, and the first transfer error is the
    // one kept. Finding the later message here shows that errors of direct requests do not count
    // as transfer errors.
    EXPECT_EQ(vexatest::S(DAV->TransferError()), message);
}

TEST_F(WebDAVQueueTest, aStatusOfFourHundredOrMoreRaisesTheStatusLine) {
    Root();
    // Only one request is refused. A client that quietly tried again after the 401 would succeed,
    // and Raised would return "no error".
    Server->Fail("MKCOL", QStringLiteral("x"), 1, 401);
    EXPECT_EQ(Raised([&] { DAV->RootObject()->CreateFolder(QStringLiteral("x")); }),
              "HTTP/1.1 401 Unauthorized");
}

// --- tree --------------------------------------------------------------------

TEST_F(WebDAVQueueTest, absoluteHrefsSizesAndRecursiveCounts) {
    Server->SetAbsoluteHrefs(true);
    Server->SetNotFoundPropstat(true);
    const QString f = Files();
    Server->AddFolder(f + QStringLiteral("/A/A1"));
    Server->AddFolder(f + QStringLiteral("/A/A2"));
    Server->AddFolder(f + QStringLiteral("/A/A3"));
    Server->AddFolder(f + QStringLiteral("/B"));
    Server->AddFile(f + QStringLiteral("/A/A1/x.txt"), "12345");
    Server->AddFile(f + QStringLiteral("/big.vexa"), "b");
    // 5000000000 does not fit in 32 bits, whose unsigned maximum is 4294967295, so a narrower type
    // anywhere on the way would show. Only the reported size is large; the stored content is the
    // single byte "b".
    Server->SetReportedSize(f + QStringLiteral("/big.vexa"), 5000000000LL);
    Server->AddFile(f + QStringLiteral("/My File.txt"), "m");
    TWDObject* root = Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->HRef(), Server->FilesURL());
    // A, A1, A2, A3 and B make five, and the root itself is not counted. Without recursion only A
    // and B remain.
    EXPECT_EQ(root->GetFoldersCount(true), 5);
    EXPECT_EQ(root->GetFoldersCount(false), 2);
    EXPECT_EQ(root->GetFilesCount(true), 3);
    EXPECT_EQ(root->GetObjectsCount(true), 8);
    // The reported size of big.vexa, 5 bytes of x.txt and 1 byte of "My File.txt".
    EXPECT_EQ(root->GetFilesSize(true), 5000000000LL + 5 + 1);
    // Children are found regardless of letter case, here and for "my file.TXT" below.
    TWDObject* big = root->FindChildObject(QStringLiteral("BIG.VEXA"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Size(), 5000000000LL);
    TWDObject* my = root->FindChildObject(QStringLiteral("my file.TXT"));
    ASSERT_NE(my, nullptr);
    // The href keeps its percent encoding, while FileName() gives the decoded name. Code that
    // builds addresses must use the former.
    EXPECT_TRUE(my->HRef().endsWith(QStringLiteral("/My%20File.txt")));
    EXPECT_EQ(my->FileName(), QStringLiteral("My File.txt"));
    EXPECT_EQ(my->LastModified(), QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC));
}

TEST_F(WebDAVQueueTest, aFolderNeverListedKnowsOnlyTheFolderMadeInIt) {
    Server->AddFolder(Files() + QStringLiteral("/P"));
    Server->AddFile(Files() + QStringLiteral("/P/old.txt"), "o");
    TWDObject* root = Root();
    TWDObject* p = root->FindChildObject(QStringLiteral("P"));
    ASSERT_NE(p, nullptr);
    p->Reset();
    // Reset drops the list: a new folder is then its only known child.
    TWDObject* made = p->CreateFolder(QStringLiteral("new"));
    // The server also has old.txt in this folder, so a listing would give two children. A count of
    // one shows that CreateFolder left the node with a known list and that no request was made to
    // complete it.
    EXPECT_EQ(p->GetChildsCount(), 1);
    EXPECT_EQ(p->GetChild(0), made);
    EXPECT_TRUE(Server->IsFolder(Files() + QStringLiteral("/P/new")));
}

TEST_F(WebDAVQueueTest, moveCopyAndRenameCheckBeforeAnyRequest) {
    const QString f = Files();
    Server->AddFolder(f + QStringLiteral("/src/inner"));
    Server->AddFolder(f + QStringLiteral("/dst"));
    Server->AddFile(f + QStringLiteral("/file.txt"), "data");
    TWDObject* root = Root();
    TWDObject* src = root->FindChildObject(QStringLiteral("src"));
    TWDObject* dst = root->FindChildObject(QStringLiteral("dst"));
    TWDObject* file = root->FindChildObject(QStringLiteral("file.txt"));
    TWDObject* inner = src->FindChildObject(QStringLiteral("inner"));
    ASSERT_TRUE(src && dst && file && inner);
    // Taken after all lookups, because finding a child may itself list a folder and so add
    // records.
    const size_t requests = Server->Records().size();
    // Each call has to be refused from what the tree already knows. The pairs cover the root, a
    // target that is a file, the folder itself and a folder inside it, which would otherwise
    // become its own descendant.
    const struct {
        std::function<void()> Call;
        const char* Message;
    } checks[] = {
        {[&] { root->MoveObject(dst, false); }, "Can not move root object"},
        {[&] { src->MoveObject(file, false); }, "Destination is not folder"},
        {[&] { src->MoveObject(src, false); }, "Can not move folder to itself"},
        {[&] { src->MoveObject(inner, false); }, "Can not move folder to itself"},
        {[&] { root->CopyObject(dst, false); }, "Can not copy root object"},
        {[&] { src->CopyObject(file, false); }, "Destination is not folder"},
        {[&] { src->CopyObject(inner, true); }, "Can not copy folder to itself"},
        {[&] { root->Rename(QStringLiteral("x")); }, "Can not rename root object"},
        {[&] { file->CreateFolder(QStringLiteral("x")); }, "Object is not collection"},
        {[&] {
             // Removing the file node touches the local tree only, so it adds no request either.
             // The root refuses the same call, and that is the message compared.
             file->RemoveLocally();
             root->RemoveLocally();
         },
         "Can not remove root object"},
    };
    for (const auto& c : checks)
        EXPECT_EQ(Raised(c.Call), c.Message);
    EXPECT_EQ(Server->Records().size(), requests);

    Server->AddFile(f + QStringLiteral("/file.txt"), "data");
    // The file node has been removed locally and Reset drops the list, so all three pointers are
    // looked up again before they are used.
    root->Reset();
    file = root->FindChildObject(QStringLiteral("file.txt"));
    dst = root->FindChildObject(QStringLiteral("dst"));
    src = root->FindChildObject(QStringLiteral("src"));
    TWDObject* copy = file->CopyObject(dst, false);
    EXPECT_EQ(copy->ParentObject(), dst);
    EXPECT_EQ(copy->Size(), 4);
    EXPECT_EQ(Server->Content(f + QStringLiteral("/dst/file.txt")), QByteArray("data"));
    // The first copy already put file.txt into dst. With overwriting off the client sends
    // "Overwrite: F", and the server answers a taken name with 412.
    EXPECT_EQ(Raised([&] { file->CopyObject(dst, false); }), "HTTP/1.1 412 Precondition Failed");
    // Serves only as a holder for the recorded headers, to look them up by name with Header().
    vexatest::HttpRequest head;
    head.Headers = Server->RecordsOf("COPY").back().Headers;
    EXPECT_EQ(head.Header("Overwrite"), QByteArray("F"));
    EXPECT_EQ(head.Header("Depth"), QByteArray("infinity"));

    // The same node object moves over: its parent and href change in place, so the pointer held by
    // the caller stays usable, and its href is built from that of the new parent.
    src->MoveObject(dst, false);
    EXPECT_EQ(src->ParentObject(), dst);
    EXPECT_EQ(src->HRef(), dst->HRef() + QStringLiteral("/src"));
    EXPECT_TRUE(Server->IsFolder(f + QStringLiteral("/dst/src/inner")));
    file->Rename(QStringLiteral("renamed file.txt"));
    EXPECT_EQ(file->FileName(), QStringLiteral("renamed file.txt"));
    EXPECT_EQ(Server->Content(f + QStringLiteral("/renamed file.txt")), QByteArray("data"));
}

TEST_F(WebDAVQueueTest, hrefsOfAnotherOriginAreSkipped) {
    vexatest::HttpServer other;
    // A hand-written server, because the entries below are ones the normal test server would not
    // send. The folder itself comes first in each answer, and its children follow only for Depth
    // 1.
    vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
        QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">";
        auto entry = [](const QByteArray& href, const QByteArray& prop) {
            return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + prop +
                   "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
        };
        const QByteArray folder = "<d:resourcetype><d:collection/></d:resourcetype>";
        body += entry("/dav/", folder);
        if (r.Header("Depth") == "1") {
            // The same host on another port is another origin. Following such an href would send
            // requests, with the login, to a server the user did not name.
            body += entry(other.URL(QStringLiteral("/dav/stolen.txt")).toUtf8(), "");
            // Here the scheme differs as well, which also makes the entry foreign.
            body += entry("https://127.0.0.1:1/dav/tls.txt", "");
            // The escaped slash belongs to the name: it must not split the path, so the file is
            // called "a/b.txt". The unreadable length becomes 0 and the unreadable date an invalid
            // one, while the valid creation date beside them is still taken.
            body += entry("/dav/a%2Fb.txt", "<d:getcontentlength>nan</d:getcontentlength>"
                                            "<d:creationdate>2026-01-02T03:04:05Z</d:creationdate>"
                                            "<d:getlastmodified>yesterday</d:getlastmodified>");
            body += entry("/dav/../up.txt", "");
            // A response without any href names no object and has to be passed over without
            // failing the listing.
            body += "<d:response><d:propstat/></d:response>";
        }
        body += "</d:multistatus>";
        vexatest::HttpResponse answer = vexatest::HttpResponse::Text(body, "application/xml");
        answer.Status = 207;
        return answer;
    });
    DAV->SetBaseURL(server.URL(QStringLiteral("/dav")));
    TWDObject* root = DAV->RootObject();
    ASSERT_NE(root, nullptr);
    // Five entries follow the folder. The two of foreign origin and the one without an href drop
    // out, which leaves "a/b.txt" and "up.txt".
    ASSERT_EQ(root->GetChildsCount(), 2);
    EXPECT_EQ(root->GetChild(0)->FileName(), QStringLiteral("a/b.txt"));
    EXPECT_EQ(root->GetChild(0)->Size(), 0);
    EXPECT_EQ(root->GetChild(0)->Created(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_FALSE(root->GetChild(0)->LastModified().isValid());
    EXPECT_EQ(root->GetChild(1)->FileName(), QStringLiteral("up.txt"));
    EXPECT_EQ(other.RequestCount(), 0);
}

// --- queue -------------------------------------------------------------------

TEST_F(WebDAVQueueTest, twoRunAtOnceAndTheOthersStartInQueueOrder) {
    // Every file has its own length, 100 to 104, and its own letter, so content that ended up in
    // the wrong stream would be noticed.
    for (int i = 0; i < 5; ++i)
        Server->AddFile(Files() + QStringLiteral("/f%1.txt").arg(i), QByteArray(100 + i, char('a' + i)));
    TWDObject* root = Root();
    ASSERT_EQ(root->GetChildsCount(), 5);
    // Zero threads would leave the queue standing still, so the setter raises the value to 1.
    DAV->SetMaxThreads(0);
    EXPECT_EQ(DAV->MaxThreads(), 1);
    DAV->SetMaxThreads(2);
    HoldTransfers();
    QBuffer streams[5];
    for (int i = 0; i < 5; ++i) {
        streams[i].open(QIODevice::WriteOnly);
        root->FindChildObject(QStringLiteral("f%1.txt").arg(i))->DownloadFile(&streams[i], nullptr, false);
    }
    // Running and queued operations both count as undone: two run at most and three or more wait,
    // five in all.
    EXPECT_EQ(DAV->UndoneOperationsCount(), 5);
    // Both transfers are now held inside the server, so the checks that follow cannot race with
    // one of them ending.
    ASSERT_TRUE(Gate.WaitArrived(2));
    ASSERT_TRUE(Gate.WaitActive(2));
    TWDObject* running = root->FindChildObject(QStringLiteral("f0.txt"));
    EXPECT_EQ(Raised([&] { running->DownloadFile(&streams[0], nullptr, false); }),
              "Some operation is in progress");
    // A queued node refuses a second operation too.
    TWDObject* queued = root->FindChildObject(QStringLiteral("f4.txt"));
    EXPECT_EQ(Raised([&] { queued->UpdateFile(&streams[4], nullptr, false); }),
              "Some operation is in progress");
    // One permit ends one transfer, which frees a worker for the next in the queue. Releasing them
    // one by one, and waiting for the arrival each time, makes the order of the last three
    // certain.
    for (size_t started = 3; started <= 5; ++started) {
        Gate.Release();
        ASSERT_TRUE(Gate.WaitArrived(started));
    }
    Gate.Release(2);
    ASSERT_TRUE(Done.WaitCount(5));
    // The done handlers have run, but a worker may still be on its way out. After CancelAll none
    // is left, and the counts and streams can be read.
    DAV->CancelAll();
    EXPECT_EQ(DAV->UndoneOperationsCount(), 0);
    EXPECT_EQ(Gate.Max(), 2);
    const auto arrived = Gate.Arrived();
    // The first two start side by side and may reach the server in either order, so they are
    // compared as a set. From the third on the exact position counts.
    EXPECT_EQ(std::set<QString>(arrived.begin(), arrived.begin() + 2),
              (std::set<QString>{Files() + QStringLiteral("/f0.txt"), Files() + QStringLiteral("/f1.txt")}));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(arrived[size_t(i)], Files() + QStringLiteral("/f%1.txt").arg(i));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(streams[i].data(), QByteArray(100 + i, char('a' + i)));
    for (const auto& [node, message] : Done.Entries())
        EXPECT_EQ(message, QString());
    EXPECT_TRUE(DAV->TransferError().isEmpty());
}

// The drain's wait: false while a transfer runs or is queued, true at
// once when the last one ended, and only after its done handler returned.
TEST_F(WebDAVQueueTest, waitingForTheQueueEndsWhenTheLastDoneHandlerReturned) {
    for (int i = 0; i < 3; ++i) Server->AddFile(Files() + QStringLiteral("/w%1.txt").arg(i), QByteArray(10, 'w'));
    TWDObject* root = Root();
    ASSERT_EQ(root->GetChildsCount(), 3);
    EXPECT_TRUE(DAV->WaitUndone(0)); // nothing queued
    DAV->SetMaxThreads(2);
    std::atomic<int> handled{0};
    // Replaces the handler of the fixture, so Done stays empty in this test.
    DAV->OnDoneDefault = [&](const TWDObject*, const QString&) {
        // A slow handler: the wait must not end before it returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++handled;
    };
    HoldTransfers();
    QBuffer streams[3];
    for (int i = 0; i < 3; ++i) {
        streams[i].open(QIODevice::WriteOnly);
        root->FindChildObject(QStringLiteral("w%1.txt").arg(i))->DownloadFile(&streams[i], nullptr, false);
    }
    ASSERT_TRUE(Gate.WaitActive(2));
    // Two transfers are held and one is queued, so the wait has to run out after its 20 ms and say
    // so.
    EXPECT_FALSE(DAV->WaitUndone(20));
    Gate.Open();
    // The wait is repeated in steps of 50 ms for up to 20 seconds, so a queue that never drains
    // fails the test instead of blocking it.
    QElapsedTimer clock;
    clock.start();
    bool drained = false;
    while (!drained && clock.elapsed() < 20000) drained = DAV->WaitUndone(50);
    ASSERT_TRUE(drained);
    // The handler counts only after its sleep. A wait that ended with the transfer, and not with
    // the handler, would find fewer than three here.
    EXPECT_EQ(handled.load(), 3);
    EXPECT_EQ(DAV->UndoneOperationsCount(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(streams[i].data(), QByteArray(10, 'w'));
}

TEST_F(WebDAVQueueTest, theTotalIsReportedOnceRightBeforeTheDoneHandler) {
    const QByteArray content(300000, 'z');
    Server->AddFile(Files() + QStringLiteral("/big.bin"), content);
    Server->AddFile(Files() + QStringLiteral("/empty.bin"), QByteArray());
    TWDObject* root = Root();
    for (const QString& name : {QStringLiteral("big.bin"), QStringLiteral("empty.bin")}) {
        TWDObject* node = root->FindChildObject(name);
        std::vector<std::pair<qint64, qint64>> reports;
        bool doneAfterTotal = false;
        // Both handlers write to locals of this loop without a lock. That works because the
        // download below is a waiting one: it returns after the handlers are through.
        node->OnProgress = [&](TWDObject*, qint64 Position, qint64 Total, bool&) {
            reports.emplace_back(Position, Total);
        };
        node->OnDone = [&](const TWDObject*, const QString& Message) {
            EXPECT_EQ(Message, QString());
            // When the done handler runs, the last report so far must be the one with position
            // equal to total.
            doneAfterTotal = !reports.empty() && reports.back().first == reports.back().second;
        };
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        node->DownloadFile(&out, nullptr, true);
        ASSERT_FALSE(reports.empty());
        const qint64 total = qint64(name == QStringLiteral("big.bin") ? content.size() : 0);
        EXPECT_EQ(reports.front(), std::make_pair(qint64(0), total));
        int atTotal = 0;
        for (const auto& [position, t] : reports) {
            EXPECT_EQ(t, total);
            EXPECT_LE(position, total);
            if (position == total) ++atTotal;
        }
        // For the 300000 bytes of big.bin the report before the last says 299999, though all
        // content may have arrived by then. The full total is held back until the transfer has
        // really ended, so a progress bar does not show completion too early.
        if (total > 0) {
            EXPECT_EQ(atTotal, 1);
            EXPECT_EQ(reports[reports.size() - 2].first, total - 1);
        } else {
            // With a total of 0 every report is at the total, so counting them would say nothing.
            // Only the position is checked.
            for (const auto& r : reports)
                EXPECT_EQ(r.first, 0);
        }
        EXPECT_TRUE(doneAfterTotal);
        EXPECT_EQ(out.data().size(), total);
    }
}

TEST_F(WebDAVQueueTest, aCancelFromTheProgressHandlerEndsAsCancelled) {
    TWDObject* root = Root();
    TWDObject* node = root->NewFileObject(QStringLiteral("up.bin"));
    node->OnProgress = [](TWDObject*, qint64, qint64, bool& Cancel) { Cancel = true; };
    QBuffer in;
    in.setData(QByteArray(100000, 'u'));
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(Raised([&] { node->UpdateFile(&in, nullptr, true); }), "Cancelled");
    // INT_MAX marks a failed or cancelled upload whose attempts are over. A successful one sets
    // the value back to 0, as the end of this test shows.
    EXPECT_EQ(node->UploadAttempt(), INT_MAX);
    EXPECT_EQ(node->ErrorMessage(), QStringLiteral("Cancelled"));
    EXPECT_EQ(node->CurrentOperation(), wdotNone);
    // Cancelling is the user's wish and not a fault of the transfer, so the error kept for the
    // whole client stays empty.
    EXPECT_TRUE(DAV->TransferError().isEmpty());
    // The first real error is kept, later ones do not replace it.
    node->OnProgress = nullptr;
    // Two failures are prepared: the upload right below uses the first and the one after the
    // failed download the second. The third upload then goes through.
    Server->Fail("PUT", QStringLiteral("up.bin"), 2, 507);
    // An upload reads the stream from where it stands, so the test rewinds it before each new try.
    in.seek(0);
    EXPECT_EQ(Raised([&] { node->UpdateFile(&in, nullptr, true); }), "HTTP/1.1 507 Insufficient Storage");
    EXPECT_EQ(node->UploadAttempt(), INT_MAX);
    Server->Fail("GET", QStringLiteral("up.bin"), 1, 500);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(Raised([&] { node->DownloadFile(&out, nullptr, true); }), "HTTP/1.1 500 Internal Server Error");
    // The download failed later with 500, but the 507 came first and is kept. Each node call still
    // raises its own error.
    EXPECT_EQ(DAV->TransferError(), QStringLiteral("HTTP/1.1 507 Insufficient Storage"));
    in.seek(0);
    EXPECT_EQ(Raised([&] { node->UpdateFile(&in, nullptr, true); }), "HTTP/1.1 507 Insufficient Storage");
    in.seek(0);
    node->UpdateFile(&in, nullptr, true);
    EXPECT_EQ(node->UploadAttempt(), 0);
    // The ETag comes from the server, here the content length in quotes, and the upload leaves it
    // in the node without a new listing.
    EXPECT_EQ(node->ETag(), QStringLiteral("\"100000\""));
    EXPECT_EQ(Server->Content(Files() + QStringLiteral("/up.bin")), QByteArray(100000, 'u'));
}

TEST_F(WebDAVQueueTest, aStalledAnswerEndsWithTheTimeOutAsTheTransferError) {
    Server->AddFile(Files() + QStringLiteral("/stall.bin"), QByteArray(5000, 's'));
    TWDObject* root = Root();
    TWDObject* node = root->FindChildObject(QStringLiteral("stall.bin"));
    ASSERT_NE(node, nullptr);
    // Shortened from here on so that the stalled answer is given up quickly. It has to be set
    // before the transfer starts.
    DAV->HTTP().ReadTimeoutMs = 300;
    Server->Stall("GET", QStringLiteral("stall.bin"), 5000);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const std::string message = Raised([&] { node->DownloadFile(&out, nullptr, true); });
    // The exact wording is left open. What matters is that the time-out counts as a real error,
    // unlike a cancel, and is therefore kept as the transfer error.
    EXPECT_NE(message, "no error");
    EXPECT_NE(message, "Cancelled");
    EXPECT_EQ(vexatest::S(DAV->TransferError()), message);
    Server->Stall("GET", QString(), 0);
}

TEST_F(WebDAVQueueTest, aBackgroundDeleteOfAMissingFileIsDone) {
    Server->AddFile(Files() + QStringLiteral("/gone410.txt"), "x");
    TWDObject* root = Root();
    TWDObject* gone = root->FindChildObject(QStringLiteral("gone410.txt"));
    ASSERT_NE(gone, nullptr);
    TWDObject* missing = root->NewFileObject(QStringLiteral("missing.txt"));
    Server->Fail("DELETE", QStringLiteral("gone410"), 1, 410);
    // In the background a file that is already gone is as good as deleted: the 404 for missing.txt
    // and the 410 for gone410.txt both end with an empty message. Deleting without the background
    // flag raises the same 404, as the last line checks.
    missing->Delete(true);
    gone->Delete(true);
    ASSERT_TRUE(Done.WaitCount(2));
    for (const auto& [node, message] : Done.Entries())
        EXPECT_EQ(message, QString());
    DAV->CancelAll();
    EXPECT_EQ(Raised([&] { missing->Delete(false); }), "HTTP/1.1 404 Not Found");
}

TEST_F(WebDAVQueueTest, aFailedNewUploadWithoutWaitingLeavesTheTree) {
    TWDObject* root = Root();
    Server->Fail("PUT", QStringLiteral("new.txt"), 1, 507);
    QBuffer in;
    in.setData("new");
    in.open(QIODevice::ReadOnly);
    root->UploadNewFile(QStringLiteral("new.txt"), in, nullptr, false);
    ASSERT_TRUE(Done.WaitCount(1));
    // The done handler can report before the worker has finished with the tree, so the lookup of
    // the node has to wait for CancelAll.
    EXPECT_EQ(Done.Entries()[0].second, QStringLiteral("HTTP/1.1 507 Insufficient Storage"));
    DAV->CancelAll(); // every worker has ended
    EXPECT_EQ(root->FindChildObject(QStringLiteral("new.txt")), nullptr);
    EXPECT_EQ(DAV->TransferError(), QStringLiteral("HTTP/1.1 507 Insufficient Storage"));
    // Waiting: the node goes before the error is raised.
    Server->Fail("PUT", QStringLiteral("new.txt"), 1, 507);
    in.seek(0);
    EXPECT_EQ(Raised([&] { root->UploadNewFile(QStringLiteral("new.txt"), in, nullptr, true); }),
              "HTTP/1.1 507 Insufficient Storage");
    // No CancelAll is needed this time, because the waiting call returns only after the failed
    // node has been taken out.
    EXPECT_EQ(root->GetChildsCount(), 0);
}

TEST_F(WebDAVQueueTest, cancelAllWakesAWaiterOnAnotherThreadAndOutlivesTheWorkers) {
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        Server->AddFile(Files() + u'/' + QLatin1String(name), QByteArray(1000, 'x'));
    TWDObject* root = Root();
    // With a single worker, a.bin runs and the other two have to stay queued. The wait for an
    // active request below makes sure a.bin has started before anything else is queued.
    DAV->SetMaxThreads(1);
    HoldTransfers();
    QBuffer a, b, c;
    a.open(QIODevice::WriteOnly);
    b.open(QIODevice::WriteOnly);
    c.open(QIODevice::WriteOnly);
    TWDObject* na = root->FindChildObject(QStringLiteral("a.bin"));
    TWDObject* nb = root->FindChildObject(QStringLiteral("b.bin"));
    TWDObject* nc = root->FindChildObject(QStringLiteral("c.bin"));
    std::atomic<bool> runningEnded{false};
    na->OnDone = [&](const TWDObject*, const QString& Message) {
        EXPECT_EQ(Message, QStringLiteral("Cancelled"));
        runningEnded = true;
    };
    na->DownloadFile(&a, nullptr, false);
    ASSERT_TRUE(Gate.WaitActive(1));
    nb->DownloadFile(&b, nullptr, false);
    std::string waiterSaw;
    // The waiting download blocks its caller, so it needs a thread of its own. The exception is
    // caught inside, since one that left the thread function would end the program. The main
    // thread reads waiterSaw only after the join.
    std::thread waiter([&] {
        try {
            nc->DownloadFile(&c, nullptr, true);
            waiterSaw = "no error";
        } catch (const EVexaError& e) {
            waiterSaw = vexatest::S(e.Message());
        }
    });
    // The third operation is queued by the other thread at a time of its choosing. Without this
    // wait CancelAll could run before it was in the queue and would have nothing to cancel there.
    QDeadlineTimer deadline(10000);
    while (DAV->UndoneOperationsCount() < 3 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(DAV->UndoneOperationsCount(), 3);
    DAV->CancelAll();
    // The gate is still closed, so the server has not answered a.bin. CancelAll must break off the
    // running transfer itself, and it returns only after that node's done handler has run.
    EXPECT_TRUE(runningEnded);
    waiter.join();
    EXPECT_EQ(waiterSaw, "Cancelled");
    // b.bin never reached the server, yet its node ends with the same message as the one that was
    // running.
    EXPECT_EQ(nb->ErrorMessage(), QStringLiteral("Cancelled"));
    EXPECT_EQ(DAV->UndoneOperationsCount(), 0);
    EXPECT_TRUE(DAV->TransferError().isEmpty());
}

TEST_F(WebDAVQueueTest, destroyingTheClientStopsARunningTransfer) {
    Server->AddFile(Files() + QStringLiteral("/slow.bin"), QByteArray(1000, 's'));
    TWDObject* root = Root();
    HoldTransfers();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    root->FindChildObject(QStringLiteral("slow.bin"))->DownloadFile(&out, nullptr, false);
    ASSERT_TRUE(Gate.WaitActive(1));
    // The answer is still held in the gate, so the destructor cannot count on the transfer
    // finishing. All nodes go with the client, and the test uses none of them from here on.
    DAV.reset();
    ASSERT_TRUE(Done.WaitCount(1));
    // The log belongs to the fixture and outlives the client, so the message of the last worker
    // can still be read.
    EXPECT_EQ(Done.Entries()[0].second, QStringLiteral("Cancelled"));
}

// --- encryption and the log ----------------------------------------------------

TEST_F(WebDAVQueueTest, encryptedFilesRoundTripAndTheWrongPasswordHandlerDecides) {
    TWDObject* root = Root();
    const QByteArray plain = "PassGroups table: secret rows\r\n";
    DAV->SetEncryptionPassword(QStringLiteral("abc"));
    QBuffer in;
    in.setData(plain);
    in.open(QIODevice::ReadOnly);
    TWDObject* node = root->UploadNewFile(QStringLiteral("PassGroups.csv"), in, nullptr, true);
    const QByteArray stored = Server->Content(Files() + QStringLiteral("/PassGroups.csv"));
    // 16 bytes come before the encrypted blocks, and padding always adds between 1 and 16 bytes.
    // The 31 bytes here fill 31 / 16 + 1 = 2 blocks, which gives 16 + 32 = 48. A text of exactly
    // 32 bytes would need 3 blocks.
    EXPECT_EQ(stored.size(), 16 + 16 * (plain.size() / 16 + 1));
    EXPECT_EQ(stored.left(16).toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_FALSE(stored.contains("secret"));

    DAV->SetEncryptionPassword(QStringLiteral("wrong"));
    int asked = 0;
    // Called each time the password does not fit. Returning without setting Cancel means another
    // try, so the first call, which changes nothing, leads to a second one, and that one supplies
    // the right password.
    DAV->OnWrongEncryptionPassword = [&](TWebDAV* Sender, bool&) {
        if (++asked == 2) Sender->SetEncryptionPassword(QStringLiteral("abc"));
    };
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    node->DownloadFile(&out, nullptr, true);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(out.data(), plain);

    DAV->SetEncryptionPassword(QStringLiteral("wrong"));
    DAV->OnWrongEncryptionPassword = [](TWebDAV*, bool& Cancel) { Cancel = true; };
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    EXPECT_EQ(Raised([&] { node->DownloadFile(&none, nullptr, true); }), "Cancelled");
    // The password is checked before anything is written, so a refused download leaves the target
    // stream untouched.
    EXPECT_TRUE(none.data().isEmpty());
    // With no handler to ask, the wrong password itself becomes the error.
    DAV->OnWrongEncryptionPassword = nullptr;
    EXPECT_EQ(Raised([&] { node->DownloadFile(&none, nullptr, true); }), "Wrong password");

    // Without a password the bytes travel as they are.
    DAV->SetEncryptionPassword(QString());
    QBuffer raw;
    raw.open(QIODevice::WriteOnly);
    node->DownloadFile(&raw, nullptr, true);
    EXPECT_EQ(raw.data(), stored);
    // Three more bytes make 51. After the leading 16 there are 35 left, which is no whole number
    // of blocks, so the download must fail even with the right password.
    Server->AddFile(Files() + QStringLiteral("/PassGroups.csv"), stored + "xyz");
    DAV->SetEncryptionPassword(QStringLiteral("abc"));
    EXPECT_EQ(Raised([&] { node->DownloadFile(&none, nullptr, true); }),
              "Wrong stream size - must be multiple of 16");
}

TEST_F(WebDAVQueueTest, theLogOfEveryClientHoldsNoCredentials) {
    Server->AddFile(Files() + QStringLiteral("/t.txt"), "text");
    TWDObject* root = Root();
    TWDObject* text = root->FindChildObject(QStringLiteral("t.txt"));
    ASSERT_NE(text, nullptr);
    DAV->SetEncryptionPassword(QStringLiteral("EncPw-9f3"));
    QBuffer in;
    in.setData("hello");
    in.open(QIODevice::ReadOnly);
    root->UploadNewFile(QStringLiteral("u.txt"), in, nullptr, true);
    // t.txt is stored as plain text, so encryption has to be off before it is downloaded.
    DAV->SetEncryptionPassword(QString());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    text->DownloadFile(&out, nullptr, true);
    EXPECT_EQ(out.data(), QByteArray("text"));
    text->Delete(true);
    ASSERT_TRUE(Done.WaitCount(1));
    // Lets the workers end first, so that their last lines are in the log before it is read.
    DAV->CancelAll();
    const QString log = LogText();
    // Shows that the workers' requests really were logged. Without these two checks an empty log
    // would pass everything below.
    EXPECT_TRUE(log.contains(QStringLiteral("GET ")));
    EXPECT_TRUE(log.contains(QStringLiteral("DELETE ")));
    EXPECT_FALSE(log.contains(QPassword));
    EXPECT_FALSE(log.contains(QStringLiteral("EncPw-9f3")));
    EXPECT_FALSE(log.contains(QStringLiteral("Authorization"), Qt::CaseInsensitive));
    // Basic authentication sends name and password joined by a colon in Base64, which anyone can
    // turn back. The log must not hold that form either, even without the name of the header
    // beside it.
    EXPECT_FALSE(log.contains(QString::fromLatin1((QUser + u':' + QPassword).toUtf8().toBase64())));
}

} // namespace
