#include "core/platform/VexaError.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsCipher.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/AnaliticsThread.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <thread>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;

class AnaliticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSettingsKeySerialForTesting([] { return quint32(0x12345678); });
        SetAnaliticsClockForTesting([this] { return FToday; });
        ResetAnaliticsForTesting();
        ResetAnaliticsRunForTesting();
        Settings::Options::StoreStatistics.Set(true);
        OfflineMode = false;
        Settings::Options::StatisticsURL.Set(FServer.URL(QStringLiteral("/api/1.0/")));
        InstallAnaliticsReporter();
    }
    void TearDown() override {
        WaitForAnaliticsReports();
        SetAnaliticsSink({});
        Settings::Options::StatisticsURL.Reset();
        Settings::Options::StoreStatistics.Reset();
        SetAnaliticsClockForTesting({});
        SetSettingsKeySerialForTesting({});
        ResetAnaliticsForTesting();
        ResetAnaliticsRunForTesting();
    }
    std::vector<QJsonObject> Messages() {
        EXPECT_TRUE(WaitForAnaliticsReports());
        std::vector<QJsonObject> messages;
        for (const HttpRequest& r : FServer.Requests()) {
            EXPECT_EQ(r.Method, QByteArray("POST"));
            EXPECT_EQ(r.Path(), QByteArray("/api/1.0/"));
            EXPECT_EQ(r.Header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
            messages.push_back(QJsonDocument::fromJson(r.Body).object());
        }
        return messages;
    }
    QStringList EventKeys() {
        QStringList keys;
        for (const QJsonObject& m : Messages()) {
            const QJsonObject p = m.value(QStringLiteral("params")).toObject();
            if (m.value(QStringLiteral("name")).toString() == QLatin1String("event"))
                keys << p.value(QStringLiteral("eventname")).toString() + u'=' +
                            p.value(QStringLiteral("eventvalue")).toString();
        }
        return keys;
    }
    QDate FToday{2026, 3, 14};
    HttpServer FServer{[](const HttpRequest&) { return HttpResponse::Text("{}", "application/json"); }};
};

TEST_F(AnaliticsTest, sendsOneStartMessageThenEachEventOncePerDay) {
    SendAnaliticsEvent(QStringLiteral("Calendar"), QStringLiteral("Week"));
    SendAnaliticsEvent(QStringLiteral("Calendar"), QStringLiteral("Week"));
    SendAnaliticsEvent(QStringLiteral("Notes"), QString());
    const std::vector<QJsonObject> messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].value(QStringLiteral("name")).toString(), QStringLiteral("init"));
    const QJsonObject init = messages[0].value(QStringLiteral("params")).toObject();
    EXPECT_EQ(init.value(QStringLiteral("iduser")).toInteger(), 0x12345678);
    EXPECT_EQ(init.value(QStringLiteral("computerhash")).toInteger(), 0x12345678);
    const QJsonObject event = messages[1].value(QStringLiteral("params")).toObject();
    EXPECT_EQ(event.value(QStringLiteral("iduser")).toInteger(), 0x12345678);
    EXPECT_EQ(event.value(QStringLiteral("eventname")).toString(), QStringLiteral("Calendar"));
    EXPECT_EQ(event.value(QStringLiteral("eventvalue")).toString(), QStringLiteral("Week"));
    EXPECT_FALSE(event.value(QStringLiteral("prog")).toString().contains(u' '));
    const QJsonObject bare = messages[2].value(QStringLiteral("params")).toObject();
    EXPECT_FALSE(bare.contains(QStringLiteral("eventvalue")));
    EXPECT_FALSE(bare.contains(QStringLiteral("eventtext")));
    EXPECT_EQ(AnaliticsRunUserNumber(), 0x12345678u);
}

TEST_F(AnaliticsTest, manyReportsFromManyThreadsSendExactlyOneStartMessage) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] { SendAnaliticsEvent(QStringLiteral("Open"), QString::number(i)); });
    for (std::thread& t : threads) t.join();
    int starts = 0;
    const std::vector<QJsonObject> messages = Messages();
    for (const QJsonObject& m : messages) starts += m.value(QStringLiteral("name")).toString() == QLatin1String("init");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(messages.size(), 9u);
    EXPECT_EQ(messages[0].value(QStringLiteral("name")).toString(), QStringLiteral("init"));
}

TEST_F(AnaliticsTest, theSameErrorWithAnotherTextGoesOnceWithTheFirstText) {
    SendAnaliticsEvent(QStringLiteral("Error"), QStringLiteral("Sync"), QStringLiteral("first"));
    SendAnaliticsEvent(QStringLiteral("Error"), QStringLiteral("Sync"), QStringLiteral("second"));
    const std::vector<QJsonObject> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].value(QStringLiteral("params")).toObject().value(QStringLiteral("eventtext")).toString(),
              QStringLiteral("first"));
}

TEST_F(AnaliticsTest, errorTextsReachTheServiceScrubbed) {
    SendAnaliticsEvent(QStringLiteral("Error"), QStringLiteral("Mail"),
                       QStringLiteral("Connection to https://ann:pw-Secret-1@mail.example/login?access_token=tk-Secret-2 failed"));
    const std::vector<QJsonObject> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    const QString text =
        messages[1].value(QStringLiteral("params")).toObject().value(QStringLiteral("eventtext")).toString();
    EXPECT_TRUE(text.contains(QLatin1String("ann"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("pw-Secret-1"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("tk-Secret-2"))) << text.toStdString();
}

TEST_F(AnaliticsTest, anExceptionLoggedOffTheUserInterfaceThreadIsReportedMasked) {
    vexatest::TempFolder folder;
    const QString savedLogs = LogsDir;
    LogsDir = folder.Path() + u'/';
    {
        TLog log(QStringLiteral("Sync"));
        std::thread worker([&log] {
            try {
                throw EVexaError(QStringLiteral("PROPFIND https://ann:dav-Secret-9@dav.example/cal/ failed"));
            } catch (...) {
                log.LogException();
            }
        });
        worker.join();
    }
    LogsDir = savedLogs;
    const std::vector<QJsonObject> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    const QJsonObject p = messages[1].value(QStringLiteral("params")).toObject();
    EXPECT_EQ(p.value(QStringLiteral("eventname")).toString(), QStringLiteral("Error"));
    EXPECT_EQ(p.value(QStringLiteral("eventvalue")).toString(), QStringLiteral("Sync"));
    const QString text = p.value(QStringLiteral("eventtext")).toString();
    EXPECT_TRUE(text.contains(QLatin1String("dav.example"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("dav-Secret-9"))) << text.toStdString();
}

TEST_F(AnaliticsTest, afterMidnightTheSameEventGoesAgain) {
    SendAnaliticsEvent(QStringLiteral("Mail"), QStringLiteral("Classic"));
    SendAnaliticsEvent(QStringLiteral("Mail"), QStringLiteral("Classic"));
    WaitForAnaliticsReports();
    FToday = FToday.addDays(1);
    SendAnaliticsEvent(QStringLiteral("Mail"), QStringLiteral("Classic"));
    EXPECT_EQ(EventKeys(), QStringList({"Mail=Classic", "Mail=Classic"}));
}

TEST_F(AnaliticsTest, offOrOfflineRemembersNothing) {
    Settings::Options::StoreStatistics.Set(false);
    SendAnaliticsEvent(QStringLiteral("Labels"), QString());
    Settings::Options::StoreStatistics.Set(true);
    OfflineMode = true;
    SendAnaliticsEvent(QStringLiteral("Envelopes"), QString());
    OfflineMode = false;
    EXPECT_TRUE(Messages().empty());
    SendAnaliticsEvent(QStringLiteral("Labels"), QString());
    SendAnaliticsEvent(QStringLiteral("Envelopes"), QString());
    EXPECT_EQ(EventKeys(), QStringList({"Labels=", "Envelopes="}));
}

TEST_F(AnaliticsTest, withoutAnAddressNothingLeaves) {
    Settings::Options::StatisticsURL.Set(QString());
    SendAnaliticsEvent(QStringLiteral("Trash"), QString());
    WaitForAnaliticsReports();
    EXPECT_EQ(FServer.RequestCount(), 0);
    EXPECT_EQ(AnaliticsRunUserNumber(), 0u);
}

TEST_F(AnaliticsTest, aFailedStartMessageIsNotRepeatedAndItsEventIsLost) {
    FServer.SetHandler([](const HttpRequest&) {
        HttpResponse r;
        r.Status = 500;
        return r;
    });
    SendAnaliticsEvent(QStringLiteral("Today"), QString());
    WaitForAnaliticsReports();
    FServer.SetHandler([](const HttpRequest&) { return HttpResponse::Text("{}"); });
    SendAnaliticsEvent(QStringLiteral("Contacts"), QStringLiteral("Wide"));
    const std::vector<QJsonObject> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].value(QStringLiteral("name")).toString(), QStringLiteral("init"));
    EXPECT_EQ(messages[1].value(QStringLiteral("params")).toObject().value(QStringLiteral("eventname")).toString(),
              QStringLiteral("Contacts"));
}

TEST(AnaliticsMessages, progversionCarriesTheBuildOfReleaseBuildsOnly) {
    struct Case {
        const char* Version;
        quint16 Build;
        const char* Expected;
    };
    const Case cases[] = {{"26.7.1", 1234, "26.7.1 1234"},
                          {"26.7 Beta 2", 1234, "26.7 Beta 2"},
                          {"26.7 RC1", 1234, "26.7 RC1"},
                          {"26.7.1", 0, "26.7.1"}};
    for (const Case& c : cases) {
        const QJsonObject m = AnaliticsEventMessage(7, QStringLiteral("Vexa Pro"), QString::fromLatin1(c.Version),
                                                    c.Build, QStringLiteral("Open"), QString(), QString());
        const QJsonObject p = m.value(QStringLiteral("params")).toObject();
        EXPECT_EQ(p.value(QStringLiteral("progversion")).toString(), QString::fromLatin1(c.Expected));
        EXPECT_EQ(p.value(QStringLiteral("prog")).toString(), QStringLiteral("VexaPro"));
        EXPECT_EQ(p.value(QStringLiteral("iduser")).toInteger(), 7);
    }
}

} // namespace
