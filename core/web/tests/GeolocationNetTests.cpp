#include "core/settings/FileServices.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/UIValues.h"
#include "core/web/Geolocation.h"
#include "testing/LoopbackPeers.h"

#include <gtest/gtest.h>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;

TEST(Geolocation, noLocationServiceAnswersUnknownAtOnce) {
    EXPECT_FALSE(RequestGeoAccess());
    double lat = 1, lon = 2;
    EXPECT_FALSE(GetGeoPositionWait(lat, lon));
    EXPECT_EQ(lat, 999);
    EXPECT_EQ(lon, 999);
    GeoLatitude = 5;
    int called = 0;
    RequestGeoPosition([&](QObject* sender) {
        EXPECT_EQ(sender, nullptr);
        ++called;
    });
    EXPECT_EQ(called, 1);
    EXPECT_EQ(GeoLatitude, 999);
    EXPECT_EQ(GeoLongitude, 999);
}

TEST(Geolocation, aFailedOrCancelledRequestStillCallsBackWithUnknown) {
    int called = 0;
    TRequestGeoPosCompletedHandler handler([&](QObject*) { ++called; });
    handler.Invoke(TRequestGeoPosCompletedHandler::gsStarted);
    EXPECT_EQ(called, 0);
    handler.Invoke(TRequestGeoPosCompletedHandler::gsCompleted, 48.1, 11.5);
    EXPECT_EQ(GeoLatitude, 48.1);
    handler.Invoke(TRequestGeoPosCompletedHandler::gsCanceled, 1, 1);
    EXPECT_EQ(called, 2);
    EXPECT_EQ(GeoLatitude, 999);
    EXPECT_EQ(GeoLongitude, 999);
}

class IPInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        OfflineMode = false;
        UIValues::Proxy::Type = 0;
        Settings::Options::IPInfoURL.Set(FServer.URL(QStringLiteral("/json")));
        FInfo.Reset();
    }
    void TearDown() override {
        OfflineMode = false;
        Settings::Options::IPInfoURL.Reset();
        UIValues::Proxy::Type.Reset();
    }
    QByteArray FAnswer = R"({"status":"success","countryCode":"DEU","lat":52.52,"lon":13.4})";
    HttpServer FServer{[this](const HttpRequest&) { return HttpResponse::Text(FAnswer, "application/json"); }};
    TIPInfo FInfo;
};

TEST_F(IPInfoTest, readsThePositionAndAsksOnlyOnce) {
    EXPECT_TRUE(FInfo.Query());
    EXPECT_TRUE(FInfo.finished);
    EXPECT_DOUBLE_EQ(FInfo.lat, 52.52);
    EXPECT_DOUBLE_EQ(FInfo.lon, 13.4);
    EXPECT_EQ(FInfo.cc, QByteArray("DE"));
    EXPECT_TRUE(FInfo.Query());
    EXPECT_EQ(FServer.RequestCount(), 1);
    EXPECT_EQ(FServer.Requests().at(0).Path(), QByteArray("/json"));
}

TEST_F(IPInfoTest, offlineGivesUnknownWithoutARequest) {
    OfflineMode = true;
    EXPECT_FALSE(FInfo.Query());
    EXPECT_EQ(FInfo.lat, 999);
    EXPECT_EQ(FInfo.lon, 999);
    EXPECT_EQ(FServer.RequestCount(), 0);
}

TEST_F(IPInfoTest, badAnswersGiveUnknown) {
    const QByteArray answers[] = {"not json", R"({"lat":"52.5","lon":13.4})", R"({"lon":13.4,"countryCode":"FR"})",
                                  "[1,2]", R"({"lat":null,"lon":1})"};
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.constData());
        FAnswer = answer;
        FInfo.Reset();
        EXPECT_FALSE(FInfo.Query());
        EXPECT_EQ(FInfo.lat, 999);
        EXPECT_EQ(FInfo.lon, 999);
    }
    EXPECT_EQ(FInfo.cc, QByteArray());
}

} // namespace
