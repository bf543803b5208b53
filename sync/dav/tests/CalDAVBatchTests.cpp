// The CalDAV client's batch store and delete against the loopback DAV
// server: what an upload stamps, the thread limit, per-item errors, the
// deleted items leaving their lists and cancellation by the progress
// handler.
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "testing/WebDAVServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>

namespace {

using vexatest::WebDAVServer;

std::string CalBatchText(const QString& s) {
    return s.toStdString();
}

// The fixed 2020 DTSTAMP and LAST-MODIFIED and the SEQUENCE of 3 are the starting values the
// upload test looks for after a store. Both arguments go into one arg call, so a percent sequence
// inside the UID is not replaced a second time.
QString EventText(const QString& UID, const QString& Title) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                          "DTSTAMP:20200101T000000Z\r\nLAST-MODIFIED:20200101T000000Z\r\nSEQUENCE:3\r\n"
                          "DTSTART:20261216T100000Z\r\nDTEND:20261216T110000Z\r\nSUMMARY:%2\r\nEND:VEVENT\r\n"
                          "END:VCALENDAR\r\n")
        .arg(UID, Title);
}

// Each test gets its own loopback server with one calendar that takes VEVENT, and a client signed
// in to it. Tests reach the same object in two ways: by server path, CalPath plus "/e0.ics", and
// by client URL, BaseURL plus "e0.ics".
class CalDAVBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server = std::make_unique<WebDAVServer>(QStringLiteral("dora"), QStringLiteral("pw:D0ra"));
        Server->EnableCalDAV();
        CalPath = Server->CalendarHomePath() + QStringLiteral("/work");
        Server->AddCalendar(CalPath, QStringLiteral("Work"), QString(), {QStringLiteral("VEVENT")});
        Cal = std::make_unique<TCDCalendar>();
        Cal->SetUserName(QStringLiteral("dora"));
        Cal->SetPassword(QStringLiteral("pw:D0ra"));
        // The slash at the end matters: AddEvents appends bare file names to BaseURL. CalPath
        // itself has none, so server-side lookups add it themselves.
        Cal->SetBaseURL(Server->Address() + CalPath + u'/');
    }
    // New events "e0.ics" … marked for storing.
    void AddEvents(int Count) {
        for (int i = 0; i < Count; ++i) {
            TCDEvent* e = Cal->NewEvent();
            e->SetiCal(EventText(QStringLiteral("e%1").arg(i), QStringLiteral("Event %1").arg(i)));
            e->SetHRef(Cal->BaseURL() + QStringLiteral("e%1.ics").arg(i));
            // An event marked as not yet stored is uploaded as a new resource, which is why the
            // first test expects If-None-Match: * on the PUT.
            e->Stored = false;
            // Passing true just marks the event. The request goes out with the next
            // BatchStoreEvents, as the cancellation test shows, where five of eight marked events
            // are not sent.
            e->Store(true);
        }
    }
    // Turns the outcome into a string, so a table can hold "no error" beside the expected
    // messages. Exceptions of other types pass through and fail the test in gtest.
    std::string Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVexaError& e) {
            return CalBatchText(e.Message());
        }
        return "no error";
    }
    // Leaves out the requests answered with 401, the login challenges, so that counts in the tests
    // stand for requests that got past authentication, whatever their final status was.
    std::vector<WebDAVServer::TRecord> Answered(const QByteArray& Method) const {
        std::vector<WebDAVServer::TRecord> out;
        for (const auto& r : Server->RecordsOf(Method))
            if (r.Status != 401) out.push_back(r);
        return out;
    }
    // Gives the first header of that name, ignoring case, or an empty array when there is none.
    // The Depth test relies on the empty result to recognise a request sent without the header.
    static QByteArray Header(const WebDAVServer::TRecord& r, const QByteArray& Name) {
        for (const auto& h : r.Headers)
            if (h.first.compare(Name, Qt::CaseInsensitive) == 0) return h.second;
        return QByteArray();
    }

    // Members are destroyed in reverse order of declaration, so the calendar goes before the
    // server it talks to. Keep Server declared ahead of Cal.
    std::unique_ptr<WebDAVServer> Server;
    QString CalPath;
    std::unique_ptr<TCDCalendar> Cal;
};

TEST_F(CalDAVBatchTest, anUploadRenewsTheStampDropsLastModifiedAndCountsTheSequence) {
    AddEvents(1);
    Cal->BatchStoreEvents(1);
    const QString text = QString::fromUtf8(Server->Content(CalPath + QStringLiteral("/e0.ics")));
    // EventText starts at SEQUENCE:3, and one upload counts it up by one.
    EXPECT_TRUE(text.contains(QStringLiteral("SEQUENCE:4\r\n"))) << CalBatchText(text);
    EXPECT_FALSE(text.contains(QStringLiteral("LAST-MODIFIED")));
    EXPECT_FALSE(text.contains(QStringLiteral("DTSTAMP:20200101T000000Z")));
    const qsizetype stamp = text.indexOf(QStringLiteral("DTSTAMP:"));
    ASSERT_GE(stamp, 0);
    // "DTSTAMP:" has 8 characters, so the value starts at stamp + 8. A UTC value such as
    // 20200101T000000Z has 16 characters, which puts its Z at index 15.
    EXPECT_EQ(text.mid(stamp + 8, 17).size(), 17);
    EXPECT_EQ(text.at(stamp + 8 + 15), u'Z');
    const auto puts = Answered("PUT");
    ASSERT_EQ(puts.size(), 1u);
    // Both flags stay false when the header is absent, so a missing header fails the test just as
    // a wrong value does. If-None-Match: * lets a PUT succeed only where no resource exists yet,
    // which protects an object already there under the same name.
    bool ifNoneMatch = false, calendarType = false;
    for (const auto& h : puts[0].Headers) {
        if (h.first.compare("If-None-Match", Qt::CaseInsensitive) == 0) ifNoneMatch = h.second.trimmed() == "*";
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            calendarType = h.second == "text/calendar; charset=UTF-8";
    }
    EXPECT_TRUE(ifNoneMatch);
    EXPECT_TRUE(calendarType);
    // The local event has to follow the upload: it is no longer marked, carries no error and has
    // the same sequence number as the text on the server.
    TCDEvent* e = Cal->GetEvent(0);
    EXPECT_TRUE(e->Stored);
    EXPECT_FALSE(e->ToStore);
    EXPECT_TRUE(e->StoreError.isEmpty());
    EXPECT_EQ(e->Sequence(), 4);
}

// Runs each row twice, with and without a progress handler. A refused item must not stop the
// others: with e1.ics refused out of three, three PUTs are still answered, e0 and e2 exist on the
// server, and the error names the event by its title.
TEST_F(CalDAVBatchTest, batchesSendEveryMarkedItemAndReportEachFailure) {
    struct TCase {
        const char* Name;
        int Events;
        int MaxThreads;
        const char* Refused; // file name refused with 403, or none
        const char* Error;
    } cases[] = {
        {"nothing marked", 0, 4, nullptr, "no error"},
        {"one thread", 3, 1, nullptr, "no error"},
        {"no thread", 3, 0, nullptr, "no error"},
        {"one refused", 3, 4, "e1.ics", "Event [Event 1]: \r\nHTTP/1.1 403 Forbidden"},
        {"twelve on three", 12, 3, nullptr, "no error"},
    };
    // With a progress handler and without one (the passes then look only
    // at the items not yet started).
    for (const TCase& t : cases)
        for (const bool handler : {true, false}) {
            // gtest has already called SetUp once for the test. Calling it again replaces server
            // and calendar, so records, planned failures and the progress handler of the previous
            // round don't carry over.
            SetUp();
            AddEvents(t.Events);
            if (t.Refused) Server->Fail("PUT", QString::fromUtf8(t.Refused), 1, 403);
            std::vector<std::pair<quint32, quint32>> progress;
            if (handler)
                Cal->OnBatchStoreProgress = [&](quint32 Current, quint32 Total, bool&) {
                    progress.emplace_back(Current, Total);
                };
            Server->ResetConcurrency();
            // The delay keeps requests open long enough to overlap. With instant answers, a batch
            // that broke the thread limit could still show a low concurrency.
            Server->SetAnswerDelay(10);
            EXPECT_EQ(Raised([&] { Cal->BatchStoreEvents(t.MaxThreads); }), t.Error) << t.Name << handler;
            Server->SetAnswerDelay(0);
            EXPECT_EQ(Answered("PUT").size(), size_t(t.Events)) << t.Name << handler;
            // Checks the raw records, not the filtered ones: an empty batch may not even cause a
            // login challenge.
            if (t.Events == 0) EXPECT_TRUE(Server->Records().empty()) << t.Name << handler;
            if (handler) {
                // The handler is called at least once even when nothing is marked, and the last
                // report is then 0 of 0. In the refused case it is 3 of 3, so a failed item counts
                // as done.
                ASSERT_FALSE(progress.empty()) << t.Name;
                EXPECT_EQ(progress.back().second, quint32(t.Events)) << t.Name;
                EXPECT_EQ(progress.back().first, quint32(t.Events)) << t.Name;
            }
            // A limit of 0 still stores all three events, with one request at a time, hence the
            // lower bound of 1 here.
            EXPECT_LE(Server->MaxConcurrentRequests(), std::max(1, t.MaxThreads)) << t.Name << handler;
            for (int i = 0; i < Cal->EventCount(); ++i) {
                TCDEvent* e = Cal->GetEvent(i);
                // The refused event stays marked and keeps its error, so a later batch can pick it
                // up again. The others are unmarked and have an empty StoreError.
                const bool refused = t.Refused && e->HRef().endsWith(QString::fromUtf8(t.Refused));
                EXPECT_EQ(e->ToStore, refused) << t.Name << handler << i;
                EXPECT_EQ(e->StoreError.isEmpty(), !refused) << t.Name << handler << i;
                EXPECT_EQ(Server->Exists(CalPath + u'/' + ExtractHRefFileName(e->HRef())), !refused)
                    << t.Name << handler << i;
            }
        }
}

// Events and placeholders live in separate lists, and each batch call clears its own:
// BatchStoreEvents removes the deleted event, BatchDeleteItemsInAllItemsETags the deleted
// placeholder.
TEST_F(CalDAVBatchTest, deletedEventsAndPlaceholdersLeaveTheirLists) {
    AddEvents(3);
    Cal->BatchStoreEvents(3);
    // As with Store, true defers the request: the DELETE for e1.ics is left to the next
    // BatchStoreEvents.
    Cal->GetEvent(1)->Delete(true);
    TCDItem* placeholder = Cal->NewItem();
    placeholder->SetHRef(Cal->BaseURL() + QStringLiteral("e2.ics"));
    placeholder->Delete(true);
    // This placeholder is not marked for deletion, so it has to survive the batch delete below as
    // the single remaining item.
    Cal->NewItem()->SetHRef(Cal->BaseURL() + QStringLiteral("kept.ics"));
    Cal->BatchStoreEvents(2);
    // Three events less e1. The placeholder for e2.ics is not touched by this call.
    ASSERT_EQ(Cal->EventCount(), 2);
    EXPECT_FALSE(Server->Exists(CalPath + QStringLiteral("/e1.ics")));
    int progressCalls = 0;
    Cal->OnBatchStoreProgress = [&](quint32, quint32, bool&) { ++progressCalls; };
    Cal->BatchDeleteItemsInAllItemsETags(2);
    // The store handler is set while the batch delete runs, and must not be called by it.
    EXPECT_EQ(progressCalls, 0);
    ASSERT_EQ(Cal->ItemsCount(), 1);
    EXPECT_TRUE(Cal->GetItem(0)->HRef().endsWith(QStringLiteral("kept.ics")));
    EXPECT_FALSE(Server->Exists(CalPath + QStringLiteral("/e2.ics")));
    EXPECT_TRUE(Server->Exists(CalPath + QStringLiteral("/e0.ics")));
}

TEST_F(CalDAVBatchTest, cancellingInTheFirstPassLetsTheStartedWorkersFinish) {
    AddEvents(8);
    // Cancel is set on each call, so the first report already stops the batch from starting more
    // uploads.
    Cal->OnBatchStoreProgress = [&](quint32, quint32, bool& Cancel) { Cancel = true; };
    Server->SetAnswerDelay(20);
    // Called without Raised, so an exception on cancellation would fail the test: cancelling is
    // not treated as an error.
    Cal->BatchStoreEvents(3);
    Server->SetAnswerDelay(0);
    // With three threads, three uploads are under way when the handler cancels. They run to their
    // end, and the other 8 - 3 = 5 events stay marked without an error, ready for another batch.
    EXPECT_EQ(Answered("PUT").size(), 3u);
    int marked = 0;
    for (int i = 0; i < Cal->EventCount(); ++i)
        if (Cal->GetEvent(i)->ToStore) {
            ++marked;
            EXPECT_TRUE(Cal->GetEvent(i)->StoreError.isEmpty());
        }
    EXPECT_EQ(marked, 5);
}

TEST_F(CalDAVBatchTest, aCalendarFreedBeforeItsQueuedErrorsRunDropsThem) {
    int delivered = 0;
    AddEvents(2);
    Cal->OnBatchStoreError = [&](TCDItem*, const QString&) { ++delivered; };
    // ".ics" occurs in both file names, so the two planned failures hit both uploads.
    Server->Fail("PUT", QStringLiteral(".ics"), 2, 503);
    // rfind with position 0 tests for a prefix. Which of the two events is named first is left
    // open, as they are sent by two threads.
    EXPECT_EQ(Raised([&] { Cal->BatchStoreEvents(2); }).rfind("Event [", 0), 0u);
    // The calendar must go before processEvents, which is where queued calls would be delivered. A
    // count of 0 at the end also shows that the handler was not called from inside the batch.
    Cal.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

} // namespace

namespace {

// Change detection and loading: the sync-collection report with its
// refusals and truncation, the Depth fallback, the calendar-query loaders
// and the threaded multigets with their retries and checks.
class CalDAVLoadTest : public CalDAVBatchTest {
protected:
    QString Member(const QString& Name) const { return CalPath + u'/' + Name; }
    // Places the objects on the server directly, so the client's calendar doesn't know them until
    // it loads something.
    void PutEvents(int Count) {
        for (int i = 0; i < Count; ++i)
            Server->PutCalendarObject(Member(QStringLiteral("e%1.ics").arg(i)),
                                      EventText(QStringLiteral("e%1").arg(i), QStringLiteral("Event %1").arg(i)).toUtf8());
    }
    // Sync, query and multiget all use the REPORT method, so they are told apart by a text in the
    // request body, such as "calendar-multiget".
    std::vector<QByteArray> ReportBodies(const char* Kind) const {
        std::vector<QByteArray> out;
        for (const auto& r : Answered("REPORT"))
            if (r.Body.contains(Kind)) out.push_back(r.Body);
        return out;
    }
};

TEST_F(CalDAVLoadTest, syncCollectionListsEverythingThenOnlyTheChanges) {
    PutEvents(2);
    Server->PutCalendarObject(Member(QStringLiteral("my event.ics")), EventText(QStringLiteral("m"), QStringLiteral("M")).toUtf8());
    // An empty token asks for the full listing, and the request carries an empty sync-token
    // element. The answer brings ETags but no event data, so the items are placeholders with
    // ETagOnly set.
    EXPECT_TRUE(Cal->LoadChangedItemsETags(QString(), false));
    ASSERT_EQ(ReportBodies("sync-collection").size(), 1u);
    EXPECT_TRUE(ReportBodies("sync-collection")[0].contains("<D:sync-token></D:sync-token>"));
    EXPECT_EQ(Cal->ItemsCount(), 3);
    for (int i = 0; i < Cal->ItemsCount(); ++i) {
        EXPECT_TRUE(Cal->GetItem(i)->ETagOnly);
        EXPECT_TRUE(Cal->GetItem(i)->Stored);
        EXPECT_FALSE(Cal->GetItem(i)->ETag.isEmpty());
    }
    EXPECT_TRUE(Cal->ChangesOnly());
    const QString first = Cal->SyncToken();
    ASSERT_FALSE(first.isEmpty());

    Server->PutCalendarObject(Member(QStringLiteral("new.ics")), EventText(QStringLiteral("n"), QStringLiteral("N")).toUtf8());
    TCDItem* gone = Cal->NewItem();
    gone->SetHRef(Cal->BaseURL() + QStringLiteral("my%20event.ics"));
    // With false the DELETE is sent at once, as the check on the next line confirms. The href has
    // the space escaped as %20, while the server is asked for the plain name.
    gone->Delete(false);
    ASSERT_FALSE(Server->Exists(Member(QStringLiteral("my event.ics"))));
    EXPECT_TRUE(Cal->LoadChangedItemsETags(first, false));
    // Since the first token one member was added and one deleted. Without appending, the old
    // placeholders are dropped; the new member gets one, while the deleted one is known just
    // through the reported names.
    ASSERT_EQ(Cal->ItemsCount(), 1);
    EXPECT_TRUE(Cal->GetItem(0)->HRef().endsWith(QStringLiteral("/new.ics")));
    EXPECT_TRUE(Cal->IsReported(QStringLiteral("new")));
    // A name is found in its plain and in its escaped spelling, so callers can pass either.
    EXPECT_TRUE(Cal->IsReportedFile(QStringLiteral("my event.ics")));
    EXPECT_TRUE(Cal->IsReportedFile(QStringLiteral("my%20event.ics")));
    EXPECT_FALSE(Cal->IsReportedFile(QStringLiteral("e0.ics")));
    EXPECT_TRUE(std::is_sorted(Cal->Reported().begin(), Cal->Reported().end()));
    EXPECT_NE(Cal->SyncToken(), first);

    // Appending the same changes again adds no second placeholder.
    EXPECT_TRUE(Cal->LoadChangedItemsETags(first, true));
    EXPECT_EQ(Cal->ItemsCount(), 1);
    // Three entries stand for two changed members, so this size is not a count of members.
    EXPECT_EQ(Cal->Reported().size(), 3);
}

TEST_F(CalDAVLoadTest, refusedOrUntakeableSyncAnswersGiveFalse) {
    PutEvents(2);
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        bool Result;
    } cases[] = {
        {"changed member without a 200 propstat", [&] { Server->SetSyncFault(true, false); }, false},
        {"changed member without an ETag", [&] { Server->SetSyncFault(false, true); }, false},
        {"truncated with the same token", [&] { Server->TruncateSync(5, true); }, false},
        {"refused", [&] { Server->Fail("REPORT", CalPath, 1, 403); }, false},
        {"truncated once, then complete", [&] { Server->TruncateSync(1, false); }, true},
    };
    // The cases share one calendar and server, so the faults are switched off before each. The
    // successful case has to stay last, because the item count after the loop is its result.
    for (const TCase& t : cases) {
        Server->SetSyncFault(false, false);
        Server->TruncateSync(0, false);
        t.Arrange();
        // In the case truncated with the same token the server makes no progress, and the load has
        // to give up with false instead of asking forever. ChangesOnly follows the result, so it
        // does not stay true after a failed load.
        EXPECT_EQ(Cal->LoadChangedItemsETags(QStringLiteral("vexa-sync:0"), false), t.Result) << t.Name;
        EXPECT_EQ(Cal->ChangesOnly(), t.Result) << t.Name;
    }
    EXPECT_EQ(Cal->ItemsCount(), 2);
}

TEST_F(CalDAVLoadTest, aQueryRefusedForItsDepthIsSentAgainWithDepthOneOnce) {
    PutEvents(3);
    Server->RefuseQueryDepth(1);
    Cal->LoadEventsETags();
    EXPECT_EQ(Cal->EventCount(), 3);
    EXPECT_TRUE(Cal->NotZeroDepth);
    auto queries = Answered("REPORT");
    std::vector<QByteArray> depths;
    for (const auto& r : queries)
        if (r.Body.contains("calendar-query")) depths.push_back(Header(r, "Depth"));
    // The first query carries no Depth header and is refused; the second carries 1 and succeeds.
    // NotZeroDepth keeps that finding for the calendar's later queries.
    EXPECT_EQ(depths, (std::vector<QByteArray>{QByteArray(), "1"}));

    // Later queries carry Depth 1 from the start.
    Server->ClearRecords();
    Cal->LoadEventsETags();
    depths.clear();
    for (const auto& r : Answered("REPORT"))
        if (r.Body.contains("calendar-query")) depths.push_back(Header(r, "Depth"));
    EXPECT_EQ(depths, (std::vector<QByteArray>{"1"}));

    // A server that refuses Depth 1 as well is asked once more, not forever.
    Cal = std::make_unique<TCDCalendar>();
    // A fresh calendar is needed here: the old one has NotZeroDepth set and would start with Depth
    // 1, so the fallback would not be exercised.
    Cal->SetUserName(QStringLiteral("dora"));
    Cal->SetPassword(QStringLiteral("pw:D0ra"));
    Cal->SetBaseURL(Server->Address() + CalPath + u'/');
    Server->RefuseQueryDepth(2);
    Server->ClearRecords();
    EXPECT_EQ(Raised([&] { Cal->LoadEventsETags(); }), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(ReportBodies("calendar-query").size(), 2u);
}

// The query finds the events in the range, then multigets fetch their data. The last two arguments
// are the thread limit and the number of items per request.
TEST_F(CalDAVLoadTest, eventsInATimeRangeAreFetchedByThreadedMultigets) {
    PutEvents(12);
    Server->PutCalendarObject(Member(QStringLiteral("todo.ics")),
                              "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nSUMMARY:T\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    Server->SetAnswerDelay(30);
    Cal->LoadEvents(TDateTime::Encode(2026, 12, 1), TDateTime::Encode(2027, 1, 1), 2, 5);
    Server->SetAnswerDelay(0);
    ASSERT_EQ(Cal->EventCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_FALSE(Cal->GetEvent(i)->ETagOnly);
        EXPECT_TRUE(Cal->GetEvent(i)->Title().startsWith(QStringLiteral("Event ")));
    }
    const auto query = ReportBodies("calendar-query");
    ASSERT_EQ(query.size(), 1u);
    EXPECT_TRUE(query[0].contains("<C:time-range start=\"20261201T000000\" end=\"20270101T000000\"/>"));
    std::vector<int> sizes;
    // Each requested item adds one href element, so counting the opening tags gives the batch
    // size. Twelve events at five per request make 5, 5 and 2; the sizes are sorted because
    // threads send them in no fixed order.
    for (const QByteArray& b : ReportBodies("calendar-multiget")) sizes.push_back(int(b.count("<D:href")));
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{2, 5, 5}));
    EXPECT_LE(Server->MaxConcurrentRequests(), 2);
}

TEST_F(CalDAVLoadTest, batchSizesAreKeptBetweenOneAndAThousand) {
    PutEvents(4);
    for (int perThread : {0, 5000}) {
        Server->ClearRecords();
        Cal->LoadEventsETags();
        // The ETag load leaves the events without data; setting this flag selects them for the
        // next multiget.
        for (int i = 0; i < Cal->EventCount(); ++i) Cal->GetEvent(i)->GetOnNextMultiget = true;
        Server->ClearRecords();
        // A size of 0 is raised to 1, giving four requests of one event, and 5000 still puts all
        // four into one. The thread count of 0 must not keep the events from being fetched.
        Cal->MultiGetEvents(0, quint16(perThread));
        std::vector<int> sizes;
        for (const QByteArray& b : ReportBodies("calendar-multiget")) sizes.push_back(int(b.count("<D:href")));
        const std::vector<int> expected = perThread == 0 ? std::vector<int>{1, 1, 1, 1} : std::vector<int>{4};
        EXPECT_EQ(sizes, expected) << perThread;
    }
}

TEST_F(CalDAVLoadTest, placeholdersAreFetchedWithRetriesAndChecked) {
    PutEvents(3);
    Server->SetRawHrefs(true);
    // The characters < and & have to be escaped in XML. If the multiget put these hrefs into its
    // body as they are, the request would not be well-formed.
    Server->PutCalendarObject(Member(QStringLiteral("x<1.ics")), EventText(QStringLiteral("x"), QStringLiteral("Less")).toUtf8());
    Server->PutCalendarObject(Member(QStringLiteral("a&b.ics")), EventText(QStringLiteral("a"), QStringLiteral("Amp")).toUtf8());
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        std::string Error;
        int Reports;
    } cases[] = {
        {"plain", [] {}, "no error", 1},
        {"busy twice", [&] { Server->Fail("REPORT", CalPath, 2, 503); }, "no error", 3},
        {"busy six times", [&] { Server->Fail("REPORT", CalPath, 6, 503); },
         "Error loading items: HTTP/1.1 503 Service Unavailable", 6},
        {"data dropped", [&] { Server->DropCalendarData(Member(QStringLiteral("e1.ics"))); },
         "Invalid server response", 1},
    };
    for (const TCase& t : cases) {
        Cal->LoadAllItemsETags();
        ASSERT_EQ(Cal->ItemsCount(), 5) << t.Name;
        for (int i = 0; i < Cal->ItemsCount(); ++i) Cal->GetItem(i)->GetOnNextMultiget = true;
        t.Arrange();
        // Cleared after the listing, so that the count covers the multiget and its retries alone.
        // All five items fit in one request of up to 50, so each further REPORT is a retry.
        Server->ClearRecords();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Raised([&] { Cal->MultiGetFromAllItemsETags(2, 50); }), t.Error) << t.Name;
        const auto took = std::chrono::steady_clock::now() - start;
        int reports = 0;
        for (const auto& r : Server->RecordsOf("REPORT"))
            if (r.Status != 401) ++reports;
        EXPECT_EQ(reports, t.Reports) << t.Name;
        // Two 503 answers followed by a success make three requests, and the waits before the two
        // retries must add up to about two seconds. After six 503 answers the client gives up and
        // raises the error.
        if (t.Reports == 3) { EXPECT_GE(took, std::chrono::milliseconds(1900)) << t.Name; }
        if (t.Error == "no error") {
            // Also 5 in the second case, so fetching the same items again does not add the events
            // twice.
            EXPECT_EQ(Cal->EventCount(), 5) << t.Name;
            for (int i = 0; i < Cal->ItemsCount(); ++i) EXPECT_TRUE(Cal->GetItem(i)->Loaded) << t.Name;
        }
    }
}

TEST_F(CalDAVLoadTest, stoppingFromAnotherThreadEndsAStalledMultiget) {
    PutEvents(4);
    Cal->LoadAllItemsETags();
    for (int i = 0; i < Cal->ItemsCount(); ++i) Cal->GetItem(i)->GetOnNextMultiget = true;
    // Far longer than the limit checked below, so the call can return in time only if the stop
    // breaks off the waiting requests. Four items at two per request keep both workers busy.
    Server->SetAnswerDelay(30000);
    std::thread stopper([&] {
        // Both workers are waiting for their answers.
        EXPECT_TRUE(Server->WaitForActiveRequests(2, 10000));
        Cal->StopAllThreads();
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string error = Raised([&] { Cal->MultiGetFromAllItemsETags(2, 2); });
    // The thread's lambda refers to locals of this test, and destroying a std::thread that was not
    // joined ends the program.
    stopper.join();
    Server->SetAnswerDelay(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(error.rfind("Error loading items: ", 0), 0u) << error;
}

TEST_F(CalDAVLoadTest, addedItemsToLoadArePathsUnderTheCollection) {
    // The href is the path on the server, without the address that the other tests put in front
    // through BaseURL. The item is already flagged, so it can go into a multiget without a listing
    // first.
    TCDItem* item = Cal->AddItemToLoad(QStringLiteral("z.ics"));
    EXPECT_EQ(CalBatchText(item->HRef()), CalBatchText(CalPath + QStringLiteral("/z.ics")));
    EXPECT_TRUE(item->ETagOnly);
    EXPECT_TRUE(item->Stored);
    EXPECT_TRUE(item->GetOnNextMultiget);
}

} // namespace

namespace {

// An event a multiget creates reads as one made with NewEvent and given
// the same text, also where the text leaves out what a new event brings
// (its end, its UID, its start).
TEST_F(CalDAVLoadTest, aMultigetEventReadsAsANewEventGivenTheSameText) {
    // Head and tail are the same for each case, so the cases differ just in the UID, start and end
    // lines between them.
    const QString head = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\n");
    const QString tail = QStringLiteral("SUMMARY:S\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    const struct {
        const char* Name;
        QString Body;
        bool HasUID;
    } cases[] = {
        {"full", QStringLiteral("UID:f\r\nDTSTART:20261216T100000Z\r\nDTEND:20261216T110000Z\r\n"), true},
        {"no end", QStringLiteral("UID:n\r\nDTSTART:20261216T100000Z\r\n"), true},
        {"no start or end", QStringLiteral("UID:s\r\n"), true},
        {"all day by duration", QStringLiteral("UID:d\r\nDTSTART;VALUE=DATE:20261216\r\nDURATION:P1D\r\n"), true},
        {"zoned", QStringLiteral("UID:z\r\nDTSTART;TZID=Europe/Berlin:20261216T100000\r\n"
                                 "DTEND;TZID=Europe/Berlin:20261216T110000\r\n"), true},
        {"no UID", QStringLiteral("DTSTART:20261216T100000Z\r\n"), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        Server->PutCalendarObject(Member(QStringLiteral("t%1.ics").arg(i)), (head + cases[i].Body + tail).toUtf8());
    ASSERT_TRUE(Cal->LoadChangedItemsETags(QString(), false));
    for (int i = 0; i < Cal->ItemsCount(); ++i) Cal->GetItem(i)->GetOnNextMultiget = true;
    Cal->MultiGetFromAllItemsETags(2, 2);
    ASSERT_EQ(Cal->EventCount(), int(std::size(cases)));
    // Serves only to make events locally for comparison; it has no user name or password and sends
    // nothing in this test.
    TCDCalendar reference;
    reference.SetBaseURL(Cal->BaseURL());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& t = cases[i];
        TCDEvent* loaded = nullptr;
        // Two threads fetch the events in batches of two, so their order in the list is not that
        // of the cases. The case number in the file name, such as t3.ics, links each event to its
        // case.
        for (int k = 0; k < Cal->EventCount(); ++k)
            if (Cal->GetEvent(k)->HRef().endsWith(QStringLiteral("/t%1.ics").arg(i))) loaded = Cal->GetEvent(k);
        ASSERT_NE(loaded, nullptr) << t.Name;
        TCDEvent* made = reference.NewEvent();
        made->SetiCal(head + t.Body + tail);
        EXPECT_EQ(loaded->StartTime(), made->StartTime()) << t.Name;
        EXPECT_EQ(loaded->EndTime(), made->EndTime()) << t.Name;
        EXPECT_EQ(loaded->AllDay(), made->AllDay()) << t.Name;
        EXPECT_EQ(loaded->StartTimeTZ().IsNull(), made->StartTimeTZ().IsNull()) << t.Name;
        EXPECT_EQ(loaded->EndTimeTZ().IsNull(), made->EndTimeTZ().IsNull()) << t.Name;
        EXPECT_EQ(loaded->Lines(), made->Lines()) << t.Name;
        EXPECT_EQ(loaded->Title(), QStringLiteral("S")) << t.Name;
        if (t.HasUID) {
            // UID and full text are compared only where the text supplies the UID. Without one,
            // each event keeps its own from creation, so the two must differ.
            EXPECT_EQ(loaded->UID(), made->UID()) << t.Name;
            EXPECT_EQ(loaded->GetiCal(), made->GetiCal()) << t.Name;
        } else {
            // Without one in the text the event keeps the UID it was made with.
            EXPECT_FALSE(loaded->UID().isEmpty()) << t.Name;
            EXPECT_NE(loaded->UID(), made->UID()) << t.Name;
        }
    }
}

} // namespace
