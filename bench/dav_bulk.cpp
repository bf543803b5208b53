// Cost of the DAV clients' bulk side against the loopback DAV server:
// listing and fetching 5,000 contacts (LoadContactsETags and the parallel
// MultiGet, 4 workers of 50) and 5,000 events (LoadChangedItemsETags and
// MultiGetFromAllItemsETags, 10 of 50), against the same requests sent by
// raw THTTPClient loops on as many threads whose answers are only read
// (limit 2x); BatchStore of 2,000 changed contacts over 10 workers against
// 10 raw PUT threads sending the same bodies (limit 1.5x); and BatchStore
// of 200 new contacts among 50,000 unmarked ones against the same 200
// alone (limit 1.5x: the unmarked ones cost nothing per pass).

#include "bench/BenchSupport.h"
#include "sync/dav/CDAddressbook.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDItem.h"
#include "testing/WebDAVServer.h"

#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

using namespace vexabench;

namespace {

// Run puts this many cards and this many events on the server, and the listing benches count a run
// as wrong unless exactly as many come back, so filling and checking share the one constant.
// StoreCount has to stay at or below it, because StoreOurs takes its contacts by index from the
// listing of the filled book.
constexpr int BulkCount = 5000;
constexpr int StoreCount = 2000;
const QString BulkUser = QStringLiteral("bulk");
const QString BulkPassword = QStringLiteral("bulk-pw");

// Both paths are kept without a trailing slash: BookURL and CalURL add one for the collection, and
// Run adds "/c0.vcf" or "/e0.ics" for the files below it.
struct TBulkBench {
    std::unique_ptr<vexatest::WebDAVServer> Server;
    QString BookPath, CalPath;
};
// Set at the start of Run, before a benchmark is registered; the URL helpers dereference it
// unchecked.
TBulkBench* Ctx = nullptr;
// A plain int is enough: it is raised only on the thread that runs the benchmark, after the worker
// pools are joined, never inside a worker.
int WrongRuns = 0;

QString BookURL() {
    return Ctx->Server->Address() + Ctx->BookPath + u'/';
}
QString CalURL() {
    return Ctx->Server->Address() + Ctx->CalPath + u'/';
}

QByteArray CardOf(int i) {
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c%1\r\nFN:Contact %1\r\nN:Contact;%1;;;\r\n"
                          "EMAIL;TYPE=INTERNET:c%1@example.invalid\r\nTEL;TYPE=CELL:+1 555 %1\r\nEND:VCARD\r\n")
        .arg(i)
        .toUtf8();
}

// The events share one time slot and differ only in UID and summary; event 7 is e7 and goes into
// e7.ics.
QByteArray EventOf(int i) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:e%1\r\n"
                          "DTSTAMP:20260101T000000Z\r\nDTSTART:20261216T100000Z\r\nDTEND:20261216T110000Z\r\n"
                          "SUMMARY:Event %1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(i)
        .toUtf8();
}

// Each iteration takes a new address book, so no listing or ETag of an earlier one is reused.
// StoreAmong also relies on it starting empty, as it finds its contacts by index.
std::unique_ptr<TCDAddressbook> Book() {
    auto b = std::make_unique<TCDAddressbook>();
    b->SetUserName(BulkUser);
    b->SetPassword(BulkPassword);
    b->SetBaseURL(BookURL());
    return b;
}

// The raw side: a client with credentials at once, as fast as it gets.
void RawClient(THTTPClient& http) {
    http.Username = BulkUser;
    http.Password = BulkPassword;
    // This assigns the whole header list, so callers add Depth or replace the content type after
    // RawClient, not before.
    http.RequestHeaders = {{"Content-Type", "application/xml; charset=utf-8"}};
}

// The hrefs of a listing answer, read only.
QStringList HrefsOf(const QByteArray& Answer) {
    QStringList out;
    QXmlStreamReader xml(Answer);
    // The name is compared without its prefix, so "D:href" and "href" both match. The reader also
    // reports its end after a parse error, so a broken answer gives a short list, which the
    // callers' count check then shows.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("href"))
            out << xml.readElementText();
    return out;
}

// The same multiget bodies sent by Threads raw loops, batches of 50.
void RawMultigets(const QStringList& Hrefs, int Threads, const QByteArray& Head, const QByteArray& Tail,
                  const QString& URL, std::atomic<qint64>& Bytes) {
    // The threads capture this counter and the other locals by reference, which holds because they
    // are joined before the function returns.
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t)
        pool.emplace_back([&] {
            THTTPClient http;
            RawClient(http);
            for (;;) {
                // Each claim hands 50 hrefs to one thread alone. With 5,000 hrefs the claims 0, 50
                // up to 4950 give 100 requests; a thread that then gets 5000 or more stops, so
                // four threads leave the counter at 5200.
                const int from = next.fetch_add(50);
                if (from >= Hrefs.size()) return;
                QByteArray body = Head;
                // The bound cuts the last batch short: of 120 hrefs, the third batch takes 100 to
                // 119.
                for (int i = from; i < std::min<int>(from + 50, Hrefs.size()); ++i)
                    body += "    <D:href xmlns:D=\"DAV:\">" + Hrefs[i].toUtf8() + "</D:href>\r\n";
                body += Tail;
                http.Perform("REPORT", URL, body);
                Bytes += http.ResponseBody().size();
            }
        });
    for (std::thread& t : pool) t.join();
}

void ContactsOurs(benchmark::State& state) {
    for (auto _ : state) {
        auto book = Book();
        book->LoadContactsETags();
        for (int i = 0; i < book->ContactCount(); ++i) book->GetContact(i)->GetOnNextMultiget = true;
        book->MultiGet(4, 50);
        int loaded = 0;
        // The listing alone already gives the full contact count, so the check counts those that
        // are no longer ETagOnly, meaning their cards were fetched too.
        for (int i = 0; i < book->ContactCount(); ++i) loaded += book->GetContact(i)->ETagOnly ? 0 : 1;
        if (loaded != BulkCount) ++WrongRuns;
    }
}

void ContactsRaw(benchmark::State& state) {
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<C:addressbook-multiget xmlns:D=\"DAV:\" "
                            "xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n  <D:prop>\r\n    <D:getetag/>\r\n"
                            "    <D:getlastmodified/>\r\n    <D:getcontenttype/>\r\n    <C:address-data/>\r\n"
                            "  </D:prop>\r\n";
    for (auto _ : state) {
        THTTPClient http;
        RawClient(http);
        http.RequestHeaders.append(qMakePair(QByteArray("Depth"), QByteArray("1")));
        http.Perform("PROPFIND", BookURL(),
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n"
                     "    <D:getcontenttype/>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n"
                     "</D:propfind>");
        QStringList hrefs = HrefsOf(http.ResponseBody());
        // With Depth 1 the answer also names the collection itself; without this filter it would
        // be requested as a card and spoil the count of 5,000.
        hrefs.removeIf([](const QString& h) { return !h.endsWith(QStringLiteral(".vcf")); });
        std::atomic<qint64> bytes{0};
        RawMultigets(hrefs, 4, head, "</C:addressbook-multiget>", BookURL(), bytes);
        if (hrefs.size() != BulkCount || bytes == 0) ++WrongRuns;
    }
}

void EventsOurs(benchmark::State& state) {
    for (auto _ : state) {
        TCDCalendar cal;
        cal.SetUserName(BulkUser);
        cal.SetPassword(BulkPassword);
        cal.SetBaseURL(CalURL());
        // A failed listing does not end the iteration, so the event count below can raise
        // WrongRuns a second time.
        if (!cal.LoadChangedItemsETags(QString(), false)) ++WrongRuns;
        for (int i = 0; i < cal.ItemsCount(); ++i) cal.GetItem(i)->GetOnNextMultiget = true;
        cal.MultiGetFromAllItemsETags(10, 50);
        if (cal.EventCount() != BulkCount) ++WrongRuns;
    }
}

void EventsRaw(benchmark::State& state) {
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<C:calendar-multiget xmlns:D=\"DAV:\" "
                            "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n  <D:prop>\r\n    <D:getetag/>\r\n"
                            "    <D:getlastmodified/>\r\n    <C:calendar-data/>\r\n  </D:prop>\r\n";
    for (auto _ : state) {
        THTTPClient http;
        RawClient(http);
        // The reach of a sync-collection report is set by the sync-level in its body, hence Depth
        // 0 here. The empty sync-token asks for a first sync, which lists every member.
        http.RequestHeaders.append(qMakePair(QByteArray("Depth"), QByteArray("0")));
        http.Perform("REPORT", CalURL(),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:sync-collection xmlns:D=\"DAV:\">\r\n"
                     "<D:sync-token></D:sync-token>\r\n<D:sync-level>1</D:sync-level>\r\n<D:prop>\r\n<D:getetag/>\r\n"
                     "<D:getlastmodified/>\r\n</D:prop>\r\n</D:sync-collection>");
        QStringList hrefs = HrefsOf(http.ResponseBody());
        hrefs.removeIf([](const QString& h) { return !h.endsWith(QStringLiteral(".ics")); });
        std::atomic<qint64> bytes{0};
        RawMultigets(hrefs, 10, head, "</C:calendar-multiget>", CalURL(), bytes);
        if (hrefs.size() != BulkCount || bytes == 0) ++WrongRuns;
    }
}

void StoreOurs(benchmark::State& state) {
    for (auto _ : state) {
        // Listing the book and marking the changed contacts stay off the clock; only BatchStore is
        // measured, as the raw side has no listing either.
        state.PauseTiming();
        auto book = Book();
        book->LoadContactsETags();
        for (int i = 0; i < StoreCount; ++i) {
            TCDContact* c = book->GetContact(i);
            c->FormattedName = QStringLiteral("Changed %1").arg(i);
            c->Store(true);
        }
        state.ResumeTiming();
        book->BatchStore(10);
    }
}

void StoreRaw(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < 10; ++t)
            pool.emplace_back([&] {
                THTTPClient http;
                RawClient(http);
                http.RequestHeaders = {{"Content-Type", "text/vcard; charset=UTF-8"}};
                // Here the files are claimed one at a time, and the first number of 2,000 or more
                // ends the thread. The names are those Run added, so each PUT overwrites an
                // existing card.
                for (int i; (i = next.fetch_add(1)) < StoreCount;)
                    http.Perform("PUT", BookURL() + QStringLiteral("c%1.vcf").arg(i), CardOf(i));
            });
        for (std::thread& t : pool) t.join();
    }
}

constexpr int AmongMarked = 200;
constexpr int AmongUnmarked = 50000;

void StoreAmong(benchmark::State& state, int Unmarked) {
    for (auto _ : state) {
        state.PauseTiming();
        auto book = Book();
        // The unmarked contacts go in first, so the marked ones start at index Unmarked: 50,000 to
        // 50,199 among many, 0 to 199 alone. The check after the store depends on this order.
        for (int i = 0; i < Unmarked; ++i) book->NewContact()->FormattedName = QStringLiteral("Kept %1").arg(i);
        for (int i = 0; i < AmongMarked; ++i) {
            TCDContact* c = book->NewContact();
            c->FormattedName = QStringLiteral("New %1").arg(i);
            c->Store(true);
        }
        state.ResumeTiming();
        book->BatchStore(10);
        state.PauseTiming();
        if (book->ContactCount() != Unmarked + AmongMarked || !book->GetContact(Unmarked)->Stored) ++WrongRuns;
        // Freed while the clock is stopped; left to the end of the scope, destroying 50,200
        // contacts would count as store time.
        book.reset();
        state.ResumeTiming();
    }
}

void StoreAmongMany(benchmark::State& state) {
    StoreAmong(state, AmongUnmarked);
}

void StoreAlone(benchmark::State& state) {
    StoreAmong(state, 0);
}

int Run(int& argc, char** argv) {
    Ctx = new TBulkBench;
    Ctx->Server = std::make_unique<vexatest::WebDAVServer>(BulkUser, BulkPassword);
    Ctx->Server->EnableCardDAV();
    Ctx->BookPath = Ctx->Server->AddressbookHomePath() + QStringLiteral("/bulk");
    Ctx->Server->AddAddressbook(Ctx->BookPath, QStringLiteral("Bulk"));
    Ctx->CalPath = Ctx->Server->CalendarHomePath() + QStringLiteral("/bulk");
    Ctx->Server->AddCalendar(Ctx->CalPath, QStringLiteral("Bulk"), QString(), {QStringLiteral("VEVENT")});
    // The collections must exist before their files are added, and all of it before the benchmarks
    // run.
    for (int i = 0; i < BulkCount; ++i) {
        Ctx->Server->AddFile(Ctx->BookPath + QStringLiteral("/c%1.vcf").arg(i), CardOf(i));
        Ctx->Server->PutCalendarObject(Ctx->CalPath + QStringLiteral("/e%1.ics").arg(i), EventOf(i));
    }
    std::printf("%d contacts and %d events; %d contacts stored\n", BulkCount, BulkCount, StoreCount);
    RegisterFunctionPair("contacts_5000", "client", "raw", ContactsOurs, ContactsRaw, 3);
    RegisterFunctionPair("events_5000", "client", "raw", EventsOurs, EventsRaw, 3);
    RegisterFunctionPair("store_2000", "client", "raw", StoreOurs, StoreRaw, 3);
    // StoreAmong stores new cards into the book in which the contacts benches expect exactly
    // 5,000, so this pair comes after them.
    RegisterFunctionPair("store_200_among_50000", "among", "alone", StoreAmongMany, StoreAlone, 3);
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    // The lookup names are the family, a slash and the side as registered above; a renamed pair
    // must be changed in both places.
    v.Ratio(*rep, "contacts listing and multiget / raw", "contacts_5000/client", "contacts_5000/raw", 0, 2.0, "2");
    v.Ratio(*rep, "events sync and multiget / raw", "events_5000/client", "events_5000/raw", 0, 2.0, "2");
    v.Ratio(*rep, "batch store / raw PUTs", "store_2000/client", "store_2000/raw", 0, 1.5, "1.5");
    v.Ratio(*rep, "batch store among 50,000 unmarked / alone", "store_200_among_50000/among",
            "store_200_among_50000/alone", 0, 1.5, "1.5");
    v.WrongRuns(WrongRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_dav_bulk", Run);
}
