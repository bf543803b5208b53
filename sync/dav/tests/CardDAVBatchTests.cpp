// The CardDAV client's bulk side against the loopback DAV server: the ETag
// listing, the one-request and the parallel multiget, the parallel batch
// store with its progress, errors and cancellation, and workers stopped
// from another thread or outlived by their client.
#include "core/settings/SettingsOther.h"
#include "sync/dav/CDAddressbook.h"
#include "testing/WebDAVServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>

namespace {

using vexatest::WebDAVServer;

// NewBook logs in with the same name and password the server is created with. If the two sides
// differed, requests would end in 401 rather than reach the behaviour under test.
const QString BatchUser = QStringLiteral("cleo");
const QString BatchPassword = QStringLiteral("pw:B4tch");

std::string BatchText(const QString& s) {
    return s.toStdString();
}

// Builds the smallest card the tests need, with CRLF line ends and Name in both FN and N. Name
// goes in unescaped, so one with a semicolon would spread over several parts of N. Card("c007")
// gives FN:c007, which the multiget test later compares with the file name.
QByteArray Card(const QString& Name) {
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + Name + "\r\nN:" + Name + ";;;;\r\nEND:VCARD\r\n").toUtf8();
}

// Gives each test its own server holding one address book and a client whose base URL is that
// book. Server is declared before Book and so is destroyed after it, which means a client can
// still reach its server while it is being freed.
class CardDAVBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These settings belong to the whole process. Their values are kept before they are
        // overwritten and TearDown puts them back; otherwise tests run later in the same process
        // would see the blank ones.
        FOldDomain = Settings::DAV::ICloudDomain.Get();
        FOldMaker = Settings::Backup::VCServer.Get();
        Settings::DAV::ICloudDomain = QString();
        Settings::Backup::VCServer = QString();
        Server = std::make_unique<WebDAVServer>(BatchUser, BatchPassword);
        Server->EnableCardDAV();
        // BookPath is derived from the running server, and NewBook reads both Server and BookPath.
        // The server, the path and the book on it must therefore be ready before the client is
        // made.
        BookPath = Server->AddressbookHomePath() + QStringLiteral("/main");
        Server->AddAddressbook(BookPath, QStringLiteral("Main"));
        Book = NewBook();
    }
    void TearDown() override {
        // Frees the client before the old settings return, so that it lives entirely under the
        // settings SetUp chose.
        Book.reset();
        Settings::DAV::ICloudDomain = FOldDomain;
        Settings::Backup::VCServer = FOldMaker;
    }
    // Makes another client for the same book, with an empty contact list and no request sent yet.
    // Tests use it where state left in Book would blur the result. The base URL ends with a slash,
    // since card names are appended to it.
    std::unique_ptr<TCDAddressbook> NewBook() {
        auto b = std::make_unique<TCDAddressbook>();
        b->SetUserName(BatchUser);
        b->SetPassword(BatchPassword);
        b->SetBaseURL(Server->Address() + BookPath + u'/');
        return b;
    }
    // Cards "c000.vcf" … on the server.
    void AddCards(int Count) {
        // The number is padded to three digits, so i = 7 gives "c007" and name order equals number
        // order. Tests that mark contacts by index and then look for a file by name depend on
        // this. Calling it again puts back cards deleted in between.
        for (int i = 0; i < Count; ++i) {
            const QString name = QStringLiteral("c%1").arg(i, 3, 10, QChar(u'0'));
            Server->AddFile(BookPath + u'/' + name + QStringLiteral(".vcf"), Card(name));
        }
    }
    // Turns an EVexaError into its message so that tests can compare the exact text. A normal
    // return gives "no error". An exception of another type passes through and fails the test.
    std::string Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVexaError& e) {
            return BatchText(e.Message());
        }
        return "no error";
    }
    // Leaves out the 401 answers: a client may send its first request without credentials and
    // repeat it once challenged, which would make counts depend on when that happened. The records
    // are copied, so the result survives a later ClearRecords.
    std::vector<WebDAVServer::TRecord> Answered(const QByteArray& Method) const {
        std::vector<WebDAVServer::TRecord> out;
        for (const auto& r : Server->RecordsOf(Method))
            if (r.Status != 401) out.push_back(r);
        return out;
    }
    // Returns the first header of that name in any letter case. A missing header gives a null
    // QByteArray, which Qt compares equal to an empty one, so a test against QByteArray() accepts
    // both.
    static QByteArray Header(const WebDAVServer::TRecord& r, const QByteArray& Name) {
        for (const auto& h : r.Headers)
            if (h.first.compare(Name, Qt::CaseInsensitive) == 0) return h.second;
        return QByteArray();
    }

    QString FOldDomain, FOldMaker;
    std::unique_ptr<WebDAVServer> Server;
    QString BookPath;
    std::unique_ptr<TCDAddressbook> Book;
};

// Four files are on the server and two survive the listing. With no content type on either, the
// file ending is what separates bare.vcf, which is kept, from bare.dat, which is dropped.
TEST_F(CardDAVBatchTest, theETagListingKeepsOnlyCardResourcesAndTakesTheServersType) {
    Server->AddFile(BookPath + QStringLiteral("/notes.txt"), "plain");
    Server->AddFile(BookPath + QStringLiteral("/typed.vcf"), Card(QStringLiteral("Typed")));
    Server->SetContentType(BookPath + QStringLiteral("/typed.vcf"), "text/vcard; charset=utf-8");
    Server->AddFile(BookPath + QStringLiteral("/bare.vcf"), Card(QStringLiteral("Bare")));
    Server->SetContentType(BookPath + QStringLiteral("/bare.vcf"), "");
    Server->AddFile(BookPath + QStringLiteral("/bare.dat"), "x");
    Server->SetContentType(BookPath + QStringLiteral("/bare.dat"), "");
    // This local contact is missing from the names expected below, which shows that a successful
    // listing replaces the list and does not add to it.
    Book->NewContact();
    Book->LoadContactsETags();
    QStringList names;
    for (int i = 0; i < Book->ContactCount(); ++i) {
        TCDContact* c = Book->GetContact(i);
        names << c->ID();
        // A listed contact exists on the server but has no card text yet: Stored and ETagOnly are
        // both set. A multiget clears ETagOnly once the card has arrived.
        EXPECT_TRUE(c->ETagOnly);
        EXPECT_TRUE(c->Stored);
        EXPECT_FALSE(c->ETag.isEmpty());
        EXPECT_NE(c->LastModified(), TDateTime());
    }
    // Sorted first, so the check does not depend on the order in which the server lists its files.
    names.sort();
    EXPECT_EQ(BatchText(names.join(u',')), "bare.vcf,typed.vcf");
    // The type comes from typed.vcf. The empty type of bare.vcf neither replaces it nor brings
    // back the client's default.
    EXPECT_EQ(BatchText(Book->UsedMIMEType()), "text/vcard; charset=utf-8");

    // Uploads carry the server's own type.
    TCDContact* c = Book->NewContact();
    c->FormattedName = QStringLiteral("New One");
    // Store(true) only marks the contact; the PUT is sent by BatchStore. The formatted name is set
    // before, because a contact without one is not stored.
    c->Store(true);
    Book->BatchStore(2);
    const auto puts = Answered("PUT");
    ASSERT_EQ(puts.size(), 1u);
    // The type learned from the listing is used as it stands and the client's own charset part is
    // added behind it, so the charset the server gave stays in front.
    EXPECT_EQ(Header(puts[0], "Content-Type"), "text/vcard; charset=utf-8; charset=UTF-8");
    // "If-None-Match: *" lets the server create the resource but not overwrite one, which is what
    // a contact that was not stored before needs. The value is trimmed because the recorded header
    // may carry blanks around it.
    EXPECT_EQ(Header(puts[0], "If-None-Match").trimmed(), "*");
    EXPECT_TRUE(c->Stored);
    EXPECT_TRUE(Server->Exists(BookPath + u'/' + c->ID()));

    // A failed listing leaves the list as it was.
    const int before = Book->ContactCount();
    // One PROPFIND on the book is answered with 500. The list then holds the two listed contacts
    // and the new one, and all three must remain, so the client may replace its list only after a
    // good answer.
    Server->Fail("PROPFIND", BookPath, 1, 500);
    EXPECT_EQ(Raised([&] { Book->LoadContactsETags(); }), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(Book->ContactCount(), before);
}

// Of 120 marked contacts with at most 50 to a request, the batches are 50, 50 and 20. Three
// batches cannot fill four threads, so the limit of 4 is checked as an upper bound only.
TEST_F(CardDAVBatchTest, theParallelMultigetCutsBatchesAndKeepsToItsThreads) {
    AddCards(120);
    Book->LoadContactsETags();
    ASSERT_EQ(Book->ContactCount(), 120);
    for (int i = 0; i < Book->ContactCount(); ++i) Book->GetContact(i)->GetOnNextMultiget = true;
    // The delay keeps requests open long enough to overlap, without which the concurrency peak
    // would say little. The counters are reset after the listing so that they cover the multiget
    // alone.
    Server->SetAnswerDelay(60);
    Server->ResetConcurrency();
    Server->ClearRecords();
    Book->MultiGet(4, 50);
    Server->SetAnswerDelay(0);
    EXPECT_LE(Server->MaxConcurrentRequests(), 4);
    std::vector<int> sizes;
    // Each contact asked for puts one "<D:href" into the request body, so counting them gives the
    // batch size. The sizes are sorted because the workers' requests may arrive in any order.
    for (const auto& r : Answered("REPORT")) sizes.push_back(int(r.Body.count("<D:href")));
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{20, 50, 50}));
    ASSERT_EQ(Book->ContactCount(), 120);
    for (int i = 0; i < Book->ContactCount(); ++i) {
        TCDContact* c = Book->GetContact(i);
        EXPECT_FALSE(c->ETagOnly) << BatchText(c->ID());
        EXPECT_FALSE(c->GetOnNextMultiget);
        EXPECT_TRUE(c->Loaded);
        // Dropping the four characters of ".vcf" turns "c007.vcf" into "c007", the name AddCards
        // wrote into that card. This proves that each answer reached its own contact and not
        // merely that all were filled.
        EXPECT_EQ(BatchText(c->FormattedName), BatchText(c->ID().chopped(4)));
    }
}

// Thread and batch limits below 1 count as 1.
TEST_F(CardDAVBatchTest, limitsBelowOneCountAsOne) {
    AddCards(3);
    Book->LoadContactsETags();
    for (int i = 0; i < 3; ++i) Book->GetContact(i)->GetOnNextMultiget = true;
    Server->ClearRecords();
    Server->ResetConcurrency();
    // A batch size of 0 taken as 1 gives three requests with one href each. Taken literally, it
    // would cut no batch at all.
    Book->MultiGet(0, 0);
    const auto reports = Answered("REPORT");
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& r : reports) EXPECT_EQ(r.Body.count("<D:href"), 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Book->GetContact(i)->ETagOnly);

    // The contacts have their formatted names from the multiget above, so they can be stored. Both
    // limits must give three uploads one after the other, with every mark cleared, and neither may
    // start no worker and wait.
    for (int max : {0, -5}) {
        Server->ClearRecords();
        Server->ResetConcurrency();
        for (int i = 0; i < 3; ++i) Book->GetContact(i)->Store(true);
        Book->BatchStore(max);
        EXPECT_EQ(Answered("PUT").size(), 3u) << max;
        EXPECT_EQ(Server->MaxConcurrentRequests(), 1) << max;
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(Book->GetContact(i)->ToStore());
    }
}

// Both cases split 30 contacts into six batches of five for three threads, and only one batch goes
// wrong. A contact missing from an otherwise good answer is reported as "Invalid server response";
// a refused request has its status line put behind "Error loading items: ".
TEST_F(CardDAVBatchTest, multigetFailuresAreRaisedAfterEveryWorkerEnded) {
    AddCards(30);
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        std::string Expected;
    } cases[] = {
        {"omitted", [&] { Server->OmitFromMultiget(BookPath + QStringLiteral("/c017.vcf")); },
         "Invalid server response"},
        {"refused", [&] { Server->Fail("REPORT", BookPath, 1, 500); },
         "Error loading items: HTTP/1.1 500 Internal Server Error"},
    };
    for (const TCase& t : cases) {
        // A fresh client has no contacts left half loaded by the case before. Arrange runs after
        // the listing, so that the listing itself still succeeds and the fault strikes in the
        // multiget.
        Book = NewBook();
        Book->LoadContactsETags();
        for (int i = 0; i < Book->ContactCount(); ++i) Book->GetContact(i)->GetOnNextMultiget = true;
        t.Arrange();
        EXPECT_EQ(Raised([&] { Book->MultiGet(3, 5); }), t.Expected) << t.Name;
    }
}

// The hrefs from the listing are written into the XML body of the REPORT. An unescaped "&" or "<"
// there would make the body malformed, so both names must be escaped on the way out and still
// match their contacts on the way back.
TEST_F(CardDAVBatchTest, hrefsWithMarkupCharactersAreEscapedInTheMultiget) {
    Server->SetRawHrefs(true);
    Server->AddFile(BookPath + QStringLiteral("/a&b.vcf"), Card(QStringLiteral("Amp")));
    Server->AddFile(BookPath + QStringLiteral("/x<1.vcf"), Card(QStringLiteral("Less")));
    Book->LoadContactsETags();
    ASSERT_EQ(Book->ContactCount(), 2);
    for (int i = 0; i < 2; ++i) Book->GetContact(i)->GetOnNextMultiget = true;
    // A batch size of 1 puts each odd name into a request of its own, so neither can fail because
    // of the other.
    Book->MultiGet(2, 1);
    QStringList names;
    for (int i = 0; i < 2; ++i) names << Book->GetContact(i)->FormattedName;
    names.sort();
    EXPECT_EQ(BatchText(names.join(u',')), "Amp,Less");
    // The one-request form as well.
    for (int i = 0; i < 2; ++i) {
        Book->GetContact(i)->GetOnNextMultiget = true;
        // The name is cleared so that a filled one afterwards can only come from the second load.
        Book->GetContact(i)->FormattedName.clear();
    }
    Book->MultiGet();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Book->GetContact(i)->FormattedName.isEmpty());
        EXPECT_FALSE(Book->GetContact(i)->GetOnNextMultiget);
    }
}

// Indices 0, 5, 10, 15 and 20 are marked for deletion and the other 20 for storing. Both kinds
// count towards the progress total of 25, and the deleted ones leave the list and the server.
TEST_F(CardDAVBatchTest, aBatchStoreKeepsToItsThreadsReportsProgressAndRemovesDeleted) {
    AddCards(25);
    Book->LoadContactsETags();
    for (int i = 0; i < 25; ++i) {
        TCDContact* c = Book->GetContact(i);
        c->FormattedName = c->ID();
        if (i % 5 == 0)
            c->Delete(true);
        else
            c->Store(true);
    }
    std::vector<std::pair<quint32, quint32>> progress;
    // The handler appends to a vector without a lock, which requires that its calls do not
    // overlap. It leaves the last argument alone, so the batch runs to its end.
    Book->OnBatchStoreProgress = [&](TCDAddressbook*, quint32 Current, quint32 Total, bool&) {
        progress.emplace_back(Current, Total);
    };
    Server->SetAnswerDelay(40);
    Server->ResetConcurrency();
    Book->BatchStore(10);
    Server->SetAnswerDelay(0);
    EXPECT_LE(Server->MaxConcurrentRequests(), 10);
    // The lower bound shows that the work really runs in parallel, since a batch done one by one
    // would also pass the check against 10. The answer delay makes the overlap dependable.
    EXPECT_GE(Server->MaxConcurrentRequests(), 2);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(25u, 25u));
    for (const auto& p : progress) EXPECT_EQ(p.second, 25u);
    EXPECT_EQ(Book->ContactCount(), 20);
    for (int i = 0; i < Book->ContactCount(); ++i) {
        EXPECT_FALSE(Book->GetContact(i)->ToStore());
        EXPECT_TRUE(Book->GetContact(i)->StoreError.isEmpty());
    }
    EXPECT_EQ(Server->Children(BookPath).size(), 20);
    // Index 5 was marked for deletion, and it is c005.vcf because the contacts are listed in name
    // order.
    EXPECT_FALSE(Server->Exists(BookPath + QStringLiteral("/c005.vcf")));
}

TEST_F(CardDAVBatchTest, storeFailuresAreReportedPerContactAndKeepTheirMarks) {
    AddCards(1);
    Book->LoadContactsETags();
    // A new contact on an existing name: the server refuses with 412.
    TCDContact* clash = Book->NewContact();
    // The href names a card the server already holds, while the contact itself has not been
    // stored. Its PUT therefore goes out with "If-None-Match: *", and the server answers 412 and
    // does not overwrite c000.
    clash->SetHRef(Server->Address() + BookPath + QStringLiteral("/c000.vcf"));
    clash->ETag = QStringLiteral("\"e1\"");
    clash->FormattedName = QStringLiteral("Clash");
    clash->Store(true);
    // Never stored, deleted: done without a request.
    TCDContact* local = Book->NewContact();
    local->SetHRef(QString());
    local->Delete(true);
    std::vector<std::pair<quint32, quint32>> progress;
    Book->OnBatchStoreProgress = [&](TCDAddressbook*, quint32 Current, quint32 Total, bool&) {
        progress.emplace_back(Current, Total);
    };
    // The message has one heading, then for each failed contact its formatted name in brackets and
    // its StoreError. That text is the contact's ETag followed by the status line, which is why
    // "e1" appears here.
    EXPECT_EQ(Raised([&] { Book->BatchStore(4); }),
              "Errors during sync:\r\nContact [Clash]: \"e1\"\r\nHTTP/1.1 412 Precondition Failed");
    // A failed contact stays marked and unstored, so the change is not lost. The local contact
    // beside it still completes and leaves the list: one failure does not undo the others.
    EXPECT_TRUE(clash->ToStore());
    EXPECT_FALSE(clash->Stored);
    EXPECT_EQ(BatchText(clash->StoreError), "\"e1\"\r\nHTTP/1.1 412 Precondition Failed");
    EXPECT_EQ(Book->IndexOfContact(local), -1);
    EXPECT_TRUE(Answered("DELETE").empty());
    EXPECT_EQ(Header(Answered("PUT").back(), "If-None-Match").trimmed(), "*");

    // A stored contact's upload goes without the condition afterwards.
    Book->ResetBatchStoring();
    clash->StoreError.clear();
    // Contact 0 came from the listing and is known to be on the server, so its upload is a
    // replacement. With "If-None-Match: *" on it, the server would refuse every update.
    TCDContact* stored = Book->GetContact(0);
    stored->FormattedName = QStringLiteral("Kept");
    stored->Store(true);
    Book->BatchStore(4);
    EXPECT_EQ(Header(Answered("PUT").back(), "If-None-Match"), QByteArray());

    // Nothing marked: one progress call with 0 of 0 and no request.
    progress.clear();
    Server->ClearRecords();
    Book->BatchStore(4);
    EXPECT_EQ(progress, (std::vector<std::pair<quint32, quint32>>{{0u, 0u}}));
    EXPECT_TRUE(Server->Records().empty());
}

// Three workers start and the first progress call cancels. Those three still finish and lose their
// marks, and 12 - 3 = 9 contacts stay marked without an error text, ready for a later batch.
TEST_F(CardDAVBatchTest, aCancellingProgressHandlerStartsNoFurtherWorkers) {
    AddCards(12);
    Book->LoadContactsETags();
    for (int i = 0; i < 12; ++i) {
        Book->GetContact(i)->FormattedName = QStringLiteral("N");
        Book->GetContact(i)->Store(true);
    }
    int calls = 0;
    Book->OnBatchStoreProgress = [&](TCDAddressbook*, quint32, quint32, bool& Cancel) {
        ++calls;
        Cancel = true;
    };
    Server->SetAnswerDelay(20);
    Book->BatchStore(3);
    Server->SetAnswerDelay(0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Answered("PUT").size(), 3u);
    int marked = 0;
    for (int i = 0; i < Book->ContactCount(); ++i)
        if (Book->GetContact(i)->ToStore()) {
            ++marked;
            EXPECT_TRUE(Book->GetContact(i)->StoreError.isEmpty());
        }
    EXPECT_EQ(marked, 9);
}

// With two workers started, the exception from the first progress call may leave BatchStore only
// after both uploads are settled. Of six marked contacts two are then done and four still marked.
TEST_F(CardDAVBatchTest, aRaisingProgressHandlerStillSettlesTheStartedWorkers) {
    AddCards(6);
    Book->LoadContactsETags();
    for (int i = 0; i < 6; ++i) {
        Book->GetContact(i)->FormattedName = QStringLiteral("N%1").arg(i);
        Book->GetContact(i)->Store(true);
    }
    Book->OnBatchStoreProgress = [&](TCDAddressbook*, quint32, quint32, bool&) {
        throw EVexaError(QStringLiteral("handler failed"));
    };
    EXPECT_EQ(Raised([&] { Book->BatchStore(2); }), "handler failed");
    int marked = 0;
    for (int i = 0; i < 6; ++i) marked += Book->GetContact(i)->ToStore() ? 1 : 0;
    EXPECT_EQ(marked, 4);
    EXPECT_EQ(Answered("PUT").size(), 2u);

    // With a failed worker its error is what the batch raises.
    Book->ResetBatchStoring();
    for (int i = 0; i < 6; ++i) Book->GetContact(i)->Store(true);
    // Fail is given the book's path although the PUT goes to a card below it, so it also matches
    // requests under that path.
    Server->Fail("PUT", BookPath, 1, 403);
    // The handler still throws here, but the upload failure takes precedence. rfind with position
    // 0 can match at the start only, so this is a prefix test; the contact's number and the status
    // are left open.
    EXPECT_EQ(Raised([&] { Book->BatchStore(1); }).rfind("Errors during sync:\r\nContact [N", 0), 0u);
}

TEST_F(CardDAVBatchTest, stoppingFromAnotherThreadEndsAStalledMultiget) {
    AddCards(4);
    Book->LoadContactsETags();
    for (int i = 0; i < 4; ++i) Book->GetContact(i)->GetOnNextMultiget = true;
    // Four contacts in batches of two keep both workers busy, and the delay is far longer than the
    // test allows. MultiGet can then return in time only because it was stopped. Stopping waits
    // until both requests are open, as there would be nothing to interrupt before.
    Server->SetAnswerDelay(30000);
    std::thread stopper([&] {
        // Both workers are waiting for their answers.
        EXPECT_TRUE(Server->WaitForActiveRequests(2, 10000));
        Book->StopAllThreads();
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string error = Raised([&] { Book->MultiGet(2, 2); });
    // Joined before the checks, because the thread uses this function's variables by reference and
    // destroying a joinable std::thread ends the program.
    stopper.join();
    Server->SetAnswerDelay(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Only the prefix is compared, since the text behind it depends on how the interrupted request
    // failed.
    EXPECT_EQ(error.rfind("Error loading items: ", 0), 0u) << error;
}

TEST_F(CardDAVBatchTest, workersNeverOutliveTheirClient) {
    AddCards(6);
    // A failing batch whose client goes before the queued error calls run.
    int delivered = 0;
    {
        auto book = NewBook();
        book->LoadContactsETags();
        // This handler does not run inside BatchStore. The calls are queued and wait for the event
        // loop, so the client can be gone before they are due.
        book->OnBatchStoreError = [&](TCDContact*, const QString&) { ++delivered; };
        for (int i = 0; i < book->ContactCount(); ++i) {
            book->GetContact(i)->FormattedName = QStringLiteral("F");
            book->GetContact(i)->Store(true);
        }
        Server->Fail("PUT", BookPath, 6, 503);
        EXPECT_EQ(Raised([&] { book->BatchStore(3); }).rfind("Errors during sync:\r\n", 0), 0u);
    }
    // Runs whatever was queued. The calls must have been dropped with the client; delivering one
    // would hand the handler a contact that no longer exists.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);

    // The same failure with the client alive delivers each error.
    {
        auto book = NewBook();
        book->LoadContactsETags();
        book->OnBatchStoreError = [&](TCDContact* Sender, const QString& Message) {
            ++delivered;
            EXPECT_EQ(Sender->StoreError, Message);
        };
        book->GetContact(0)->FormattedName = QStringLiteral("F");
        book->GetContact(0)->Store(true);
        Server->Fail("PUT", BookPath, 1, 503);
        // BatchStore raises first and the queued call follows in processEvents. The count was 0
        // until here, so 1 means exactly one delivery for the one failed contact.
        EXPECT_NE(Raised([&] { book->BatchStore(3); }), "no error");
        QCoreApplication::processEvents();
        EXPECT_EQ(delivered, 1);
    }

    // A client freed right after another thread stopped its stalled workers.
    {
        auto book = NewBook();
        book->LoadContactsETags();
        for (int i = 0; i < book->ContactCount(); ++i) book->GetContact(i)->GetOnNextMultiget = true;
        Server->SetAnswerDelay(30000);
        // MultiGet blocks, so it gets a thread of its own while this one waits. Six contacts in
        // batches of two occupy all three workers. Raised is needed because an exception leaving a
        // thread function would end the program.
        std::thread loader([&] { (void)Raised([&] { book->MultiGet(3, 2); }); });
        EXPECT_TRUE(Server->WaitForActiveRequests(3, 10000));
        std::thread stopper([&] { book->StopAllThreads(); });
        stopper.join();
        loader.join();
        // The client is freed only after both threads have ended, since each of them is inside one
        // of its methods until then.
        book.reset();
        Server->SetAnswerDelay(0);
    }
    SUCCEED();
}

// All three contacts have the ID "same.vcf", the last part of their href. Lookup by href compares
// the whole text with its letter case and returns the first match, a. Lookup by ID returns the
// last one, index 2, and -1 when there is none.
TEST(CardDAVListTest, lookupsByHRefAndByIDFindTheFirstAndTheLastTwin) {
    TCDAddressbook book;
    TCDContact* a = book.NewContact();
    a->SetHRef(QStringLiteral("/b/same.vcf"));
    TCDContact* b = book.NewContact();
    b->SetHRef(QStringLiteral("/other/same.vcf"));
    TCDContact* c = book.NewContact();
    c->SetHRef(QStringLiteral("/b/same.vcf"));
    EXPECT_EQ(book.ContactWithHRef(QStringLiteral("/b/same.vcf")), a);
    EXPECT_EQ(book.ContactWithHRef(QStringLiteral("/B/same.vcf")), nullptr);
    EXPECT_EQ(book.IndexOfContact(QStringLiteral("same.vcf")), 2);
    EXPECT_EQ(book.IndexOfContact(QStringLiteral("none.vcf")), -1);
}

TEST(CardDAVListTest, davDatesAreInternetDatesThenICalendarDatesElseZero) {
    const TDateTime http = TCDAddressbook::ParseDAVDate(QStringLiteral("Wed, 16 Dec 2026 10:00:00 GMT"));
    EXPECT_EQ(http, TDateTime::Encode(2026, 12, 16, 10, 0, 0));
    EXPECT_EQ(TCDAddressbook::ParseDAVDate(QStringLiteral("20261216T100000")), TDateTime::Encode(2026, 12, 16, 10));
    EXPECT_EQ(TCDAddressbook::ParseDAVDate(QStringLiteral("no date")), TDateTime());
    // The usual form is read by hand; whatever departs from it goes to the general rules.
    const struct {
        const char* Text;
        TDateTime Expected;
    } dates[] = {
        {"Sat, 29 Feb 2020 23:59:59 GMT", TDateTime::Encode(2020, 2, 29, 23, 59, 59)},
        {" Sun, 06 Nov 1994 08:49:37 GMT ", TDateTime::Encode(1994, 11, 6, 8, 49, 37)},
        {"Wed, 16 Dec 2026 10:00:00 +0100", TDateTime::Encode(2026, 12, 16, 9, 0, 0)},
        {"Wed, 16 Dec 2026 10:00 GMT", TDateTime::Encode(2026, 12, 16, 10, 0, 0)},
        {"Xyz, 16 Dec 2026 10:00:00 GMT", TDateTime::Encode(2026, 12, 16, 10, 0, 0)},
    };
    for (const auto& d : dates)
        EXPECT_EQ(TCDAddressbook::ParseDAVDate(QString::fromLatin1(d.Text)), d.Expected) << d.Text;
    EXPECT_EQ(TCDAddressbook::ParseDAVDate(QString()), TDateTime());
}

} // namespace

namespace {

// A listing holding "c:dt=" in any letter case reads with it as "cdt=";
// any other text around an "=" stays as the server wrote it.
TEST_F(CardDAVBatchTest, aListingsUndeclaredDtPrefixIsDroppedInAnyCase) {
    // The first three cases change because "=" directly follows the name: "C:Dt=x" becomes
    // "cdt=x", without the colon and in small letters, also at the very start. The other three
    // lack that "=" or have another prefix and must come through untouched.
    const struct {
        QByteArray Type;
        const char* Used;
    } cases[] = {
        {"text/vcard; c:dt=x", "text/vcard; cdt=x"},
        {"text/vcard; C:Dt=x", "text/vcard; cdt=x"},
        {"c:dt=x; text/vcard", "cdt=x; text/vcard"},
        {"text/vcard; x=c:dt", "text/vcard; x=c:dt"},
        {"text/vcard; c:dt x=1", "text/vcard; c:dt x=1"},
        {"text/vcard; b:dt=x", "text/vcard; b:dt=x"},
    };
    Server->AddFile(BookPath + QStringLiteral("/one.vcf"), Card(QStringLiteral("One")));
    for (const auto& t : cases) {
        Server->SetContentType(BookPath + QStringLiteral("/one.vcf"), t.Type);
        // A new client each round, so that the type learned in the round before cannot pass for
        // this one's.
        Book = NewBook();
        Book->LoadContactsETags();
        ASSERT_EQ(Book->ContactCount(), 1) << t.Type.constData();
        EXPECT_EQ(BatchText(Book->UsedMIMEType()), t.Used) << t.Type.constData();
    }
}

} // namespace

namespace {

// Without a progress handler the batch keeps to the same rules: at most
// MaxThreads at once, each marked contact sent once in list order, one
// finished before (an error text) neither sent nor cleared, the unmarked
// ones untouched.
TEST_F(CardDAVBatchTest, aBatchWithoutAProgressHandlerSendsEachMarkedContactOnce) {
    for (const int max : {1, 4}) {
        // Writes all 30 cards again, because the first round deleted five of them and the listing
        // below must find the full number.
        AddCards(30);
        Book = NewBook();
        Book->LoadContactsETags();
        ASSERT_EQ(Book->ContactCount(), 30) << max;
        QStringList expected;
        for (int i = 0; i < 30; ++i) {
            TCDContact* c = Book->GetContact(i);
            c->FormattedName = c->ID();
            // Indices 3, 10, 17 and 24 are skipped, which leaves 26 marked. Index 1 is marked too
            // but left out of the expected names, so 25 requests are due.
            if (i % 7 == 3) continue; // unmarked
            if (i % 5 == 0)
                c->Delete(true);
            else
                c->Store(true);
            if (i != 1) expected << c->ID();
        }
        TCDContact* earlier = Book->GetContact(1);
        // Set after marking, so the contact enters the batch with an error already on it. It is
        // not sent, yet the batch still raises its text, though no request fails in this run.
        earlier->StoreError = QStringLiteral("earlier failure");
        Server->ClearRecords();
        Server->SetAnswerDelay(max == 1 ? 0 : 20);
        Server->ResetConcurrency();
        EXPECT_EQ(Raised([&] { Book->BatchStore(max); }), "Errors during sync:\r\nContact [c001.vcf]: earlier failure")
            << max;
        Server->SetAnswerDelay(0);
        EXPECT_LE(Server->MaxConcurrentRequests(), max) << max;
        if (max > 1) EXPECT_GE(Server->MaxConcurrentRequests(), 2);
        QStringList sent;
        // The last part of the path is the contact's ID, so the requests can be compared with the
        // expected names directly. A contact sent twice would show up as a name too many.
        for (const auto& r : Server->Records())
            if (r.Status != 401 && (r.Method == "PUT" || r.Method == "DELETE")) sent << r.Path.section(u'/', -1);
        // One worker at a time goes in list order; more may finish in any.
        if (max > 1) {
            sent.sort();
            expected.sort();
        }
        EXPECT_EQ(BatchText(sent.join(u',')), BatchText(expected.join(u','))) << max;
        EXPECT_EQ(BatchText(earlier->StoreError), "earlier failure") << max;
        EXPECT_TRUE(earlier->ToStore()) << max;
        EXPECT_EQ(Book->ContactCount(), 30 - 5) << max; // c000, c005, c015, c020, c025; c010 is unmarked
        for (int i = 0; i < Book->ContactCount(); ++i)
            if (Book->GetContact(i) != earlier) EXPECT_FALSE(Book->GetContact(i)->ToStore()) << max;
        EXPECT_TRUE(Server->Exists(BookPath + QStringLiteral("/c010.vcf"))) << max;
        EXPECT_FALSE(Server->Exists(BookPath + QStringLiteral("/c015.vcf"))) << max;
    }
}

} // namespace
