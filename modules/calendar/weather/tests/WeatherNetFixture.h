/*
 * Points the global settings and file names used by the forecast update at local servers and a
 * temporary folder before a test, and puts them back afterwards. Update() starts one update,
 * processes events until the handler has run and hands over the forecast; the test then looks at
 * the requests the servers recorded, the cache file and the settings. Those globals carry over
 * from one update to the next within a test, so the file and expiry left by the first decide
 * whether the second asks a service.
 */
#pragma once
// The loopback weather and place services, the settings pointing at them,
// a cache folder of the test's own and a collected log.

#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/weather/Places.h"
#include "modules/calendar/weather/WeatherData.h"
#include "modules/calendar/weather/WeatherService.h"
#include "testing/TestSupport.h"
#include "testing/weather/WeatherServers.h"

#include <QFile>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

class WeatherNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        OfflineMode = false;
        UIValues::Proxy::Type = 0;
        ResetWebServicesClosingForTesting();
        // Both names are globals, so the old values are kept before the redirection for TearDown
        // to put back.
        FSavedWeatherFile = WeatherFileName;
        FSavedGeoCache = GeoCacheFileName;
        WeatherFileName = FFolder.File(QStringLiteral("Weather.dat"));
        GeoCacheFileName = FFolder.File(QStringLiteral("GeoCache.dat"));
        using namespace Settings::WebServices;
        WeatherNorway = Norway.URL(QString());
        WeatherUS = US.URL(QString());
        WeatherGermany = Germany.URL(QString());
        Maps = Places.URL(QString());
        MapsKey = QStringLiteral("TestKey-0123456789abcdefghijklmnopqrstu");
        using namespace Settings::Tasks;
        WeatherEnabled = true;
        WeatherWeatherLat = 59.913868;
        WeatherWeatherLng = 10.752245;
        WeatherLocalProviders = QString();
        // With no expiry and no file in the fresh folder, the first update has to download. Tests
        // set this to 0 again to force another download.
        WeatherExpires = 0;
        WeatherLastModified = QString();
        WeatherCountry = QString();
        WeatherTempUnits = 0;
        // The short pause keeps the tests that go through repeated tries quick.
        SetWeatherRetryPauseForTesting(5);
        SetWebServiceLogSinkForTesting([this](const QString& Line) {
            std::lock_guard<std::mutex> lock(FLogLock);
            FLog << Line;
        });
        Places.SetReverse(QStringLiteral("Oslo, Norway"), QStringLiteral("NO"));
    }
    void TearDown() override {
        // The sink captures this fixture, so it is detached before FLog and its lock are
        // destroyed.
        SetWebServiceLogSinkForTesting({});
        SetWeatherLockedHookForTesting({});
        SetWeatherRetryPauseForTesting(1000);
        WeatherFileName = FSavedWeatherFile;
        GeoCacheFileName = FSavedGeoCache;
        for (auto* s : {&Settings::WebServices::WeatherNorway, &Settings::WebServices::WeatherUS,
                        &Settings::WebServices::WeatherGermany, &Settings::WebServices::Maps,
                        &Settings::WebServices::MapsKey})
            s->Reset();
        Settings::Tasks::WeatherWeatherLat.Reset();
        Settings::Tasks::WeatherWeatherLng.Reset();
        Settings::Tasks::WeatherLocalProviders.Reset();
        Settings::Tasks::WeatherCountry.Reset();
        Settings::Tasks::WeatherExpires.Reset();
        Settings::Tasks::WeatherTempUnits.Reset();
        OfflineMode = false;
        UIValues::Proxy::Type.Reset();
    }

    // One update through to its delivery.
    std::unique_ptr<TWeatherData> Update(bool* Delivered = nullptr) {
        // A null result can mean a delivery without a forecast or no delivery at all; Delivered
        // tells the two apart.
        bool done = false;
        std::unique_ptr<TWeatherData> result;
        StartWeatherUpdate(&FReceiver, [&](std::unique_ptr<TWeatherData> Data) {
            result = std::move(Data);
            done = true;
        });
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return done; }, 20000));
        if (Delivered) *Delivered = done;
        return result;
    }
    QByteArray WeatherFile() const {
        // A missing file and an empty one both come back as an empty array.
        QFile f(WeatherFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Log() {
        // Hands out a copy made under the sink's lock, so a test can walk the lines while more may
        // still arrive.
        std::lock_guard<std::mutex> lock(FLogLock);
        return FLog;
    }
    // A ten-day forecast from now on, hourly for two days.
    static QByteArray TenDays(const QString& Symbol = QStringLiteral("partlycloudy_day")) {
        // Half an hour comes off before rounding down, so the first slot lies 30 to 90 minutes
        // back: 10:10 gives 09:00 and 10:45 gives 10:00. The date is taken from the shifted time,
        // so 00:10 gives 23:00 of the day before.
        const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-1800);
        QDateTime start(first.date(), QTime(first.time().hour(), 0), Qt::UTC);
        return vexatest::NorwayDocument(QDateTime::currentDateTimeUtc(),
                                        vexatest::NorwaySeries(start, 48, 10, Symbol));
    }
    static QByteArray HttpDate(qint64 SecondsFromNow) {
        // The C locale keeps the day and month names English on every system, as HTTP dates need.
        return QLocale::c()
            .toString(QDateTime::currentDateTimeUtc().addSecs(SecondsFromNow), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
            .toLatin1() +
            " GMT";
    }

    vexatest::TempFolder FFolder;
    vexatest::NorwayWeatherService Norway;
    vexatest::USWeatherService US;
    vexatest::GermanWeatherService Germany;
    vexatest::PlacesService Places;
    QObject FReceiver;
    QString FSavedWeatherFile, FSavedGeoCache;
    std::mutex FLogLock;
    QStringList FLog;
};
