// The CalDAV client's batch store and delete against the loopback DAV
// server: what an upload stamps, the thread limit, per-item errors, the
// deleted items leaving their lists and cancellation by the progress
// handler.
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "testing/WebDAVServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using vexatest::WebDAVServer;

std::string CalBatchText(const QString& s) {
    return s.toStdString();
}

QString EventText(const QString& UID, const QString& Title) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                          "DTSTAMP:20200101T000000Z\r\nLAST-MODIFIED:20200101T000000Z\r\nSEQUENCE:3\r\n"
                          "DTSTART:20261216T100000Z\r\nDTEND:20261216T110000Z\r\nSUMMARY:%2\r\nEND:VEVENT\r\n"
                          "END:VCALENDAR\r\n")
        .arg(UID, Title);
}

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
        Cal->SetBaseURL(Server->Address() + CalPath + u'/');
    }
    // New events "e0.ics" … marked for storing.
    void AddEvents(int Count) {
        for (int i = 0; i < Count; ++i) {
            TCDEvent* e = Cal->NewEvent();
            e->SetiCal(EventText(QStringLiteral("e%1").arg(i), QStringLiteral("Event %1").arg(i)));
            e->SetHRef(Cal->BaseURL() + QStringLiteral("e%1.ics").arg(i));
            e->Stored = false;
            e->Store(true);
        }
    }
    std::string Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVexaError& e) {
            return CalBatchText(e.Message());
        }
        return "no error";
    }
    std::vector<WebDAVServer::TRecord> Answered(const QByteArray& Method) const {
        std::vector<WebDAVServer::TRecord> out;
        for (const auto& r : Server->RecordsOf(Method))
            if (r.Status != 401) out.push_back(r);
        return out;
    }

    std::unique_ptr<WebDAVServer> Server;
    QString CalPath;
    std::unique_ptr<TCDCalendar> Cal;
};

TEST_F(CalDAVBatchTest, anUploadRenewsTheStampDropsLastModifiedAndCountsTheSequence) {
    AddEvents(1);
    Cal->BatchStoreEvents(1);
    const QString text = QString::fromUtf8(Server->Content(CalPath + QStringLiteral("/e0.ics")));
    EXPECT_TRUE(text.contains(QStringLiteral("SEQUENCE:4\r\n"))) << CalBatchText(text);
    EXPECT_FALSE(text.contains(QStringLiteral("LAST-MODIFIED")));
    EXPECT_FALSE(text.contains(QStringLiteral("DTSTAMP:20200101T000000Z")));
    const qsizetype stamp = text.indexOf(QStringLiteral("DTSTAMP:"));
    ASSERT_GE(stamp, 0);
    EXPECT_EQ(text.mid(stamp + 8, 17).size(), 17);
    EXPECT_EQ(text.at(stamp + 8 + 15), u'Z');
    const auto puts = Answered("PUT");
    ASSERT_EQ(puts.size(), 1u);
    bool ifNoneMatch = false, calendarType = false;
    for (const auto& h : puts[0].Headers) {
        if (h.first.compare("If-None-Match", Qt::CaseInsensitive) == 0) ifNoneMatch = h.second.trimmed() == "*";
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            calendarType = h.second == "text/calendar; charset=UTF-8";
    }
    EXPECT_TRUE(ifNoneMatch);
    EXPECT_TRUE(calendarType);
    TCDEvent* e = Cal->GetEvent(0);
    EXPECT_TRUE(e->Stored);
    EXPECT_FALSE(e->ToStore);
    EXPECT_TRUE(e->StoreError.isEmpty());
    EXPECT_EQ(e->Sequence(), 4);
}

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
    };
    for (const TCase& t : cases) {
        SetUp();
        AddEvents(t.Events);
        if (t.Refused) Server->Fail("PUT", QString::fromUtf8(t.Refused), 1, 403);
        std::vector<std::pair<quint32, quint32>> progress;
        Cal->OnBatchStoreProgress = [&](quint32 Current, quint32 Total, bool&) {
            progress.emplace_back(Current, Total);
        };
        Server->ResetConcurrency();
        EXPECT_EQ(Raised([&] { Cal->BatchStoreEvents(t.MaxThreads); }), t.Error) << t.Name;
        EXPECT_EQ(Answered("PUT").size(), size_t(t.Events)) << t.Name;
        if (t.Events == 0) EXPECT_TRUE(Server->Records().empty()) << t.Name;
        ASSERT_FALSE(progress.empty()) << t.Name;
        EXPECT_EQ(progress.back().second, quint32(t.Events)) << t.Name;
        EXPECT_EQ(progress.back().first, quint32(t.Events)) << t.Name;
        if (t.MaxThreads <= 1) EXPECT_LE(Server->MaxConcurrentRequests(), 1) << t.Name;
        for (int i = 0; i < Cal->EventCount(); ++i) {
            TCDEvent* e = Cal->GetEvent(i);
            const bool refused = t.Refused && e->HRef().endsWith(QString::fromUtf8(t.Refused));
            EXPECT_EQ(e->ToStore, refused) << t.Name << i;
            EXPECT_EQ(e->StoreError.isEmpty(), !refused) << t.Name << i;
            EXPECT_EQ(Server->Exists(CalPath + u'/' + ExtractHRefFileName(e->HRef())), !refused) << t.Name << i;
        }
    }
}

TEST_F(CalDAVBatchTest, deletedEventsAndPlaceholdersLeaveTheirLists) {
    AddEvents(3);
    Cal->BatchStoreEvents(3);
    Cal->GetEvent(1)->Delete(true);
    TCDItem* placeholder = Cal->NewItem();
    placeholder->SetHRef(Cal->BaseURL() + QStringLiteral("e2.ics"));
    placeholder->Delete(true);
    Cal->NewItem()->SetHRef(Cal->BaseURL() + QStringLiteral("kept.ics"));
    Cal->BatchStoreEvents(2);
    ASSERT_EQ(Cal->EventCount(), 2);
    EXPECT_FALSE(Server->Exists(CalPath + QStringLiteral("/e1.ics")));
    int progressCalls = 0;
    Cal->OnBatchStoreProgress = [&](quint32, quint32, bool&) { ++progressCalls; };
    Cal->BatchDeleteItemsInAllItemsETags(2);
    EXPECT_EQ(progressCalls, 0);
    ASSERT_EQ(Cal->ItemsCount(), 1);
    EXPECT_TRUE(Cal->GetItem(0)->HRef().endsWith(QStringLiteral("kept.ics")));
    EXPECT_FALSE(Server->Exists(CalPath + QStringLiteral("/e2.ics")));
    EXPECT_TRUE(Server->Exists(CalPath + QStringLiteral("/e0.ics")));
}

TEST_F(CalDAVBatchTest, cancellingInTheFirstPassLetsTheStartedWorkersFinish) {
    AddEvents(8);
    Cal->OnBatchStoreProgress = [&](quint32, quint32, bool& Cancel) { Cancel = true; };
    Server->SetAnswerDelay(20);
    Cal->BatchStoreEvents(3);
    Server->SetAnswerDelay(0);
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
    Server->Fail("PUT", QStringLiteral(".ics"), 2, 503);
    EXPECT_EQ(Raised([&] { Cal->BatchStoreEvents(2); }).rfind("Event [", 0), 0u);
    Cal.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

} // namespace
