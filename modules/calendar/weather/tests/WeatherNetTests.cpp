// The forecast update against loopback stand-ins of the three weather
// services and the geocoding service: requests, cache file, expiry, retries,
// provider choice, offline mode, concurrent updates and cancelled deliveries.

#include "modules/calendar/weather/tests/WeatherNetFixture.h"

#include "core/web/HTTPClient.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <QSaveFile>

namespace {

using vexatest::HttpRequest;

// One hourly record in the shape of the German service's answer. Temperature is a JSON value, so a
// caller can also pass null or text; the other readings are fixed.
QJsonObject GermanRecord(const QDateTime& Time, const QJsonValue& Temperature, const QString& Icon) {
    return QJsonObject{{"timestamp", Time.toString(Qt::ISODate)}, {"temperature", Temperature},
                       {"icon", Icon},                            {"condition", "dry"},
                       {"cloud_cover", 50},                       {"relative_humidity", 60},
                       {"precipitation", 0.0},                    {"wind_speed", 11.2},
                       {"wind_direction", 200},                   {"pressure_msl", 1014.2},
                       {"sunshine", 30.0},                        {"dew_point", 2.1},
                       {"visibility", 30000},                     {"wind_gust_speed", 20.5}};
}

std::vector<QJsonObject> GermanDay() {
    std::vector<QJsonObject> records;
    // The local date is combined with midnight UTC, and 48 hourly records follow. Temperatures run
    // from 5 to 16 and start over every twelve hours: hour 13 gives 5 + 1 = 6.
    const QDateTime start(QDate::currentDate(), QTime(0, 0), Qt::UTC);
    for (int h = 0; h < 48; ++h)
        records.push_back(GermanRecord(start.addSecs(h * 3600), 5 + h % 12, QStringLiteral("clear-day")));
    return records;
}

std::vector<QJsonObject> USPeriods() {
    std::vector<QJsonObject> periods;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The first period begins at the next full hour, so at 10:20 it runs from 11:00 to 23:00.
    // Building from date and hour first drops the minutes; adding the hour afterwards carries over
    // midnight correctly.
    const QDateTime start = QDateTime(now.date(), QTime(now.time().hour(), 0), Qt::UTC).addSecs(3600);
    for (int i = 0; i < 6; ++i) {
        // Even entries are days and odd ones nights, so the six periods of twelve hours cover
        // three days without a gap.
        const bool day = i % 2 == 0;
        periods.push_back(QJsonObject{{"number", i + 1},
                                      {"name", day ? "Today" : "Tonight"},
                                      {"startTime", start.addSecs(i * 12 * 3600).toString(Qt::ISODate)},
                                      {"endTime", start.addSecs((i + 1) * 12 * 3600).toString(Qt::ISODate)},
                                      {"isDaytime", day},
                                      {"temperature", day ? 70 : 55},
                                      {"temperatureUnit", "F"},
                                      {"temperatureTrend", QJsonValue()},
                                      {"windSpeed", "5 mph"},
                                      {"windDirection", "SW"},
                                      {"shortForecast", "Sunny"},
                                      {"detailedForecast", "Sunny, with a high near 70."}});
    }
    return periods;
}

TEST_F(WeatherNetTest, norwegianForecastIsAskedWithItsPathQueryAndAgent) {
    Settings::WebServices::WeatherSite = QStringLiteral("vexa.test");
    Settings::WebServices::WeatherContact = QStringLiteral("help@vexa.test");
    Norway.SetDocument(TenDays(), HttpDate(3600), "Tue, 10 Mar 2026 08:00:00 GMT");
    auto data = Update();
    // Reset before the first ASSERT, which would leave the function on failure; TearDown does not
    // reset these two.
    Settings::WebServices::WeatherSite.Reset();
    Settings::WebServices::WeatherContact.Reset();
    ASSERT_TRUE(data);
    // The series has 48 hourly slots, so more than 60 shows that the later part of the ten days
    // was parsed too.
    EXPECT_GT(data->Count(), 60);
    EXPECT_FALSE(data->FIsDEData);
    EXPECT_FALSE(data->FIsUSData);
    ASSERT_EQ(Norway.RequestCount(), 1);
    const HttpRequest r = Norway.Requests()[0];
    EXPECT_EQ(r.Path(), "/weatherapi/locationforecast/2.0/complete");
    // The forecast service gets the position rounded to four decimals, while the geocoding request
    // below carries all six.
    EXPECT_EQ(r.Query(), "lat=59.9139&lon=10.7522");
    // Spaces are taken out of the program title, since a space ends the product part of a
    // User-Agent.
    EXPECT_EQ(r.Header("User-Agent"), QStringLiteral("%1/%2 vexa.test help@vexa.test")
                                          .arg(QString(ProgramTitle).remove(u' '), ProgramVersion)
                                          .toUtf8());
    // The country first, from the geocoding service.
    ASSERT_EQ(Places.RequestCount(), 1);
    const HttpRequest g = Places.Requests()[0];
    EXPECT_EQ(g.Path(), "/maps/api/geocode/json");
    EXPECT_EQ(g.Query(), "latlng=59.913868,10.752245&result_type=locality&key=TestKey-0123456789abcdefghijklmnopqrstu");
    // The answer is kept as it came, with no prefix.
    EXPECT_TRUE(WeatherFile().startsWith("{"));
    // The Last-Modified header is stored as the text the server sent, not as a parsed time.
    EXPECT_EQ(Settings::Tasks::WeatherLastModified.Get(), QStringLiteral("Tue, 10 Mar 2026 08:00:00 GMT"));
    // TDateTime counts days, so 1.0 / 24 is the hour given by the Expires header and 2.0 / 1440
    // allows two minutes for the run.
    EXPECT_NEAR(Settings::Tasks::WeatherExpires.Get(), TDateTime::Now().Value() + 1.0 / 24, 2.0 / 1440);
}

TEST_F(WeatherNetTest, aYoungFileIsParsedAndAnOldOneDownloadedAgain) {
    // The expiry is two hours ahead, beyond the one-hour age limit of the file, so the later
    // downloads are caused by the age and not by the expiry.
    Norway.SetDocument(TenDays(), HttpDate(7200), {});
    ASSERT_TRUE(Update());
    ASSERT_EQ(Norway.RequestCount(), 1);
    // Within the expiry and the hour: the file serves.
    auto again = Update();
    ASSERT_TRUE(again);
    EXPECT_GT(again->Count(), 0);
    EXPECT_EQ(Norway.RequestCount(), 1);
    // The file an hour and a minute old: deleted, so the expiry no longer holds.
    {
        // The inner block closes the file before the next update reads or deletes it. Changing the
        // time needs a handle open for writing.
        QFile f(WeatherFileName);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-61 * 60), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(Update());
    EXPECT_EQ(Norway.RequestCount(), 2);
    // The program's clock moved on by an hour and a minute does the same.
    TDateTime::SetClockForTesting(TDateTime::Now().Value() + 61.0 / 1440);
    Norway.SetDocument(TenDays(), {}, {});
    auto later = Update();
    // Released before the ASSERT, so that a failure here cannot leave a shifted clock to the
    // following tests.
    TDateTime::ReleaseClockForTesting();
    ASSERT_TRUE(later);
    EXPECT_EQ(Norway.RequestCount(), 3);
    // Without an Expires header the expiry is an hour after the download.
    EXPECT_TRUE(Settings::Tasks::WeatherLastModified.Get().isEmpty());
}

TEST_F(WeatherNetTest, aFailedNorwegianRequestLeavesNoFileAndDeliversNothing) {
    // The handler still runs after a failed request, but with a null pointer. The expiry stays 0,
    // so the next update is free to ask again.
    Norway.SetFailure(503);
    bool delivered = false;
    EXPECT_FALSE(Update(&delivered));
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(QFile::exists(WeatherFileName));
    EXPECT_EQ(Settings::Tasks::WeatherExpires.Get(), 0);
    // One log line, and no key in any line.
    const QStringList log = Log();
    // The loop below would pass on an empty log, so the log must have at least one line first.
    ASSERT_FALSE(log.isEmpty());
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("TestKey"))) << line.toStdString();
    // A stalled answer ends at the read time-out the same way.
    Norway.SetFailure(200, 2500);
    // The answer is a 200 held back by 2500, which has to be longer than the read time-out for
    // this case to fail as meant.
    EXPECT_FALSE(Update());
    EXPECT_FALSE(QFile::exists(WeatherFileName));
}

TEST_F(WeatherNetTest, brokenAnswersGiveAListWithoutSlots) {
    // Three bodies: no JSON at all, an array where an object is expected, and a proper slot whose
    // temperature is text. The last two literals join into one body.
    const QByteArray bodies[] = {"not json at all", R"({"properties":[1,2]})",
                                 R"({"properties":{"timeseries":[{"time":"2026-03-10T00:00:00Z",)"
                                 R"("data":{"instant":{"details":{"air_temperature":"warm"}}}}]}})"};
    for (const QByteArray& body : bodies) {
        // The body before left a file and an expiry an hour ahead; without clearing both, the next
        // update would parse that file instead of downloading the new body.
        QFile::remove(WeatherFileName);
        Settings::Tasks::WeatherExpires = 0;
        Norway.SetDocument(body, {}, {});
        auto data = Update();
        ASSERT_TRUE(data) << body.constData();
        // Whether a slot without a usable temperature is kept is left open. If it is, the text
        // "warm" must have become 0.
        EXPECT_LE(data->Count(), 1);
        if (data->Count() == 1) EXPECT_EQ(data->Items(0)->FAirTemperature, 0);
    }
}

TEST_F(WeatherNetTest, germanDownloadRetriesSixTimesThenKeepsTheShortFile) {
    // Lower case is used on purpose: the provider list has to match the country code DE regardless
    // of case.
    Settings::Tasks::WeatherLocalProviders = QStringLiteral("de ");
    Places.SetReverse(QStringLiteral("Berlin, Germany"), QStringLiteral("DE"));
    // More failures than the update has tries, so no request succeeds.
    Germany.Failures = 100;
    auto data = Update();
    // Unlike a failed Norwegian request, this delivers a forecast object, only without slots.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Count(), 0);
    // Six requests in all: the first one and five repeats.
    EXPECT_EQ(Germany.RequestCount(), 6);
    // The file holds just the provider prefix, with no answer behind it, and the Norwegian service
    // is not asked instead.
    EXPECT_EQ(WeatherFile(), "DE");
    EXPECT_EQ(Norway.RequestCount(), 0);
    // The expiry moves an hour ahead even though every request failed.
    EXPECT_NEAR(Settings::Tasks::WeatherExpires.Get(), TDateTime::Now().Value() + 1.0 / 24, 2.0 / 1440);
    EXPECT_TRUE(Settings::Tasks::WeatherLastModified.Get().isEmpty());
}

TEST_F(WeatherNetTest, germanDownloadSucceedsOnARetryWithTheDocumentedQuery) {
    Settings::Tasks::WeatherLocalProviders = QStringLiteral("US DE ");
    // The coordinates stay those of Oslo. The provider follows the country code from the geocoding
    // answer, not the position.
    Places.SetReverse(QStringLiteral("Berlin, Germany"), QStringLiteral("DE"));
    // Two failures make the third request the successful one, which is why index 2 is examined
    // below.
    Germany.Failures = 2;
    Germany.SetRecords(GermanDay());
    auto data = Update();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->FIsDEData);
    EXPECT_EQ(data->Count(), 48);
    ASSERT_EQ(Germany.RequestCount(), 3);
    // The date range starts at the program's own date and ends 14 days later; the position is cut
    // to two decimals for this service.
    const QDate today = TDateTime::Now().ToQDate();
    EXPECT_EQ(Germany.Requests()[2].Target,
              QStringLiteral("/weather?lat=59.91&lon=10.75&date=%1&last_date=%2")
                  .arg(today.toString(QStringLiteral("yyyy-MM-dd")), today.addDays(14).toString(QStringLiteral("yyyy-MM-dd")))
                  .toUtf8());
    // The prefix tells a later parse which provider's format follows; the Norwegian answer is
    // stored without one.
    EXPECT_TRUE(WeatherFile().startsWith("DE{"));
    EXPECT_EQ(Norway.RequestCount(), 0);
    EXPECT_EQ(US.RequestCount(), 0);
}

TEST_F(WeatherNetTest, aPlaceInFranceUsesTheNorwegianServiceWithBothNationalOnesEnabled) {
    // Being listed is not enough: a national service is used only for a place in its own country,
    // and FR matches neither entry.
    Settings::Tasks::WeatherLocalProviders = QStringLiteral("US DE ");
    Places.SetReverse(QStringLiteral("Paris, France"), QStringLiteral("FR"));
    Norway.SetDocument(TenDays(), HttpDate(3600), {});
    ASSERT_TRUE(Update());
    EXPECT_EQ(Norway.RequestCount(), 1);
    EXPECT_EQ(Germany.RequestCount(), 0);
    EXPECT_EQ(US.RequestCount(), 0);
}

TEST_F(WeatherNetTest, usForecastFollowsThePointsAnswerAndKeepsItsIcons) {
    Settings::Tasks::WeatherLocalProviders = QStringLiteral("US ");
    Settings::Tasks::WeatherWeatherLat = 40.7128;
    Settings::Tasks::WeatherWeatherLng = -74.006;
    Places.SetReverse(QStringLiteral("New York, NY, USA"), QStringLiteral("US"));
    // The US answer expires after 30 minutes and the Norwegian one after 60, so the expiry check
    // below shows which of the two counts.
    US.SetPeriods(USPeriods(), HttpDate(1800));
    Norway.SetDocument(TenDays(QStringLiteral("rain")), HttpDate(3600), {});
    auto data = Update();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->FIsUSData);
    ASSERT_EQ(data->Count(), 6);
    // Two requests make one US forecast: the points answer names the grid address that the second
    // request then uses.
    ASSERT_EQ(US.RequestCount(), 2);
    // The longitude is sent as -74.006, without a padding zero.
    EXPECT_EQ(US.Requests()[0].Target, "/points/40.7128,-74.006");
    EXPECT_EQ(US.Requests()[1].Target, "/gridpoints/OKX/33,35/forecast?units=si");
    // The icons come from the Norwegian forecast once, and are kept in the file.
    EXPECT_EQ(Norway.RequestCount(), 1);
    // The US periods themselves only say "Sunny", so "rain" can only have come from the Norwegian
    // document.
    EXPECT_EQ(data->Items(0)->FNext6HoursIcon, QStringLiteral("rain"));
    const QByteArray file = WeatherFile();
    EXPECT_TRUE(file.startsWith("US{"));
    // One icon entry for each of the six periods. Writing them into the file is what lets the next
    // update do without the Norwegian service.
    EXPECT_EQ(file.count("\"iconId\""), 6);
    EXPECT_NEAR(Settings::Tasks::WeatherExpires.Get(), TDateTime::Now().Value() + 30.0 / 1440, 2.0 / 1440);
    // The next update parses the file: no service is asked.
    auto again = Update();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Items(0)->FNext6HoursIcon, QStringLiteral("rain"));
    EXPECT_EQ(Norway.RequestCount(), 1);
    EXPECT_EQ(US.RequestCount(), 2);
    // Fahrenheit asks for US units.
    Settings::Tasks::WeatherTempUnits = 1;
    // The file is still young and its expiry ahead, so the expiry is cleared to make the update
    // ask with the new unit.
    Settings::Tasks::WeatherExpires = 0;
    ASSERT_TRUE(Update());
    ASSERT_EQ(US.RequestCount(), 4);
    // Requests 2 and 3 belong to this second download: the points lookup is made again before the
    // forecast.
    EXPECT_EQ(US.Requests()[3].Target, "/gridpoints/OKX/33,35/forecast?units=us");
}

TEST_F(WeatherNetTest, usPointsWithoutForecastRetryAndParseToNoSlots) {
    // Lower case and no trailing space, so this form of the list has to work as well.
    Settings::Tasks::WeatherLocalProviders = QStringLiteral("us");
    Places.SetReverse(QStringLiteral("Somewhere, USA"), QStringLiteral("US"));
    US.PointsFailures = 100;
    auto data = Update();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Count(), 0);
    // All six requests went to the points address, since no forecast address was ever received.
    // With no periods there is nothing to find icons for, and the Norwegian service is left alone.
    EXPECT_EQ(US.RequestCount(), 6);
    EXPECT_EQ(Norway.RequestCount(), 0);
}

TEST_F(WeatherNetTest, offlineParsesAYoungFileAndOtherwiseDeliversNothing) {
    OfflineMode = true;
    // Offline with no file yet, so there is nothing to parse and nothing may be downloaded.
    EXPECT_FALSE(Update());
    Norway.SetDocument(TenDays(), {}, {});
    {
        // QSaveFile puts the file in place only at commit(), so the update never sees half a
        // document.
        QSaveFile f(WeatherFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TenDays());
        ASSERT_TRUE(f.commit());
    }
    auto data = Update();
    // The expiry is still 0 here, so offline the age of the file is enough to have it used.
    ASSERT_TRUE(data);
    EXPECT_GT(data->Count(), 0);
    EXPECT_EQ(Norway.RequestCount(), 0);
    EXPECT_EQ(Places.RequestCount(), 0);
}

TEST_F(WeatherNetTest, noLocationOrWeatherOffDeliversNothingWithoutRequests) {
    Settings::Tasks::WeatherWeatherLat = 999;
    EXPECT_FALSE(Update());
    Settings::Tasks::WeatherWeatherLat = 95; // out of range
    EXPECT_FALSE(Update());
    // Back to a valid latitude, so that the next null result can only come from the weather being
    // switched off.
    Settings::Tasks::WeatherWeatherLat = 59.9;
    Settings::Tasks::WeatherEnabled = false;
    EXPECT_FALSE(Update());
    Settings::Tasks::WeatherEnabled = true;
    // Request counts are never negative, so a sum of 0 means that neither service was asked by any
    // of the three updates.
    EXPECT_EQ(Norway.RequestCount() + Places.RequestCount(), 0);
}

TEST_F(WeatherNetTest, twoUpdatesAtOnceDownloadOnceAndBothDeliver) {
    Norway.SetDocument(TenDays(), HttpDate(3600), {});
    int delivered = 0;
    int withSlots = 0;
    // Both updates start with no wait between them. Whichever comes second has to use the other's
    // download, and each handler must still get a forecast of its own.
    for (int i = 0; i < 2; ++i)
        StartWeatherUpdate(&FReceiver, [&](std::unique_ptr<TWeatherData> Data) {
            ++delivered;
            if (Data && Data->Count() > 0) ++withSlots;
        });
    // The handlers capture local counters by reference, so the test waits for both deliveries
    // before it ends.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return delivered == 2; }, 20000));
    EXPECT_EQ(withSlots, 2);
    EXPECT_EQ(Norway.RequestCount(), 1);
}

TEST_F(WeatherNetTest, aCancelledDeliveryFreesTheDataWithoutCallingTheHandler) {
    Norway.SetDocument(TenDays(), HttpDate(3600), {});
    bool called = false;
    auto receiver = std::make_unique<QObject>();
    StartWeatherUpdate(receiver.get(), [&](std::unique_ptr<TWeatherData>) { called = true; });
    // A delivery counts as pending from the start call on, so this can be checked before any event
    // is processed.
    EXPECT_EQ(PendingWeatherDeliveries(), 1);
    CancelWeatherDeliveries(receiver.get());
    // Waiting for the count to reach 0 proves that the delivery was disposed of and not merely
    // late; only then does the check of the flag mean anything.
    ASSERT_TRUE(vexatest::ProcessUntil([] { return PendingWeatherDeliveries() == 0; }, 20000));
    EXPECT_FALSE(called);
    // A receiver that is gone gets nothing either.
    StartWeatherUpdate(receiver.get(), [&](std::unique_ptr<TWeatherData>) { called = true; });
    // The receiver is destroyed while its delivery is pending; the count must still come down to 0
    // without the handler being called.
    receiver.reset();
    ASSERT_TRUE(vexatest::ProcessUntil([] { return PendingWeatherDeliveries() == 0; }, 20000));
    EXPECT_FALSE(called);
}

TEST_F(WeatherNetTest, aCachedPlaceStillFindsItsCountryForTheNationalService) {
    Settings::Tasks::WeatherLocalProviders = QStringLiteral("DE ");
    Places.SetReverse(QStringLiteral("Berlin, Germany"), QStringLiteral("DE"));
    Germany.SetRecords(GermanDay());
    // The place is cached already: the cache keeps no country.
    GeoCacheStore(GeoCacheFileName, 59.92, 10.76, QStringLiteral("Berlin, Germany"));
    auto data = Update();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->FIsDEData);
    EXPECT_EQ(Places.RequestCount(), 1); // asked once past the cache
    // The remembered text begins with the country code and a semicolon, with more behind it.
    EXPECT_TRUE(Settings::Tasks::WeatherCountry.Get().startsWith(QStringLiteral("DE;")));
    // The remembered country serves the next time without a request.
    Settings::Tasks::WeatherExpires = 0;
    ASSERT_TRUE(Update());
    EXPECT_EQ(Places.RequestCount(), 1);
    EXPECT_EQ(Germany.RequestCount(), 2);
}

TEST_F(WeatherNetTest, norwegianServiceOverTLSWithTheTestAuthority) {
    // Declared before the server, which holds a pointer to it, so it is destroyed after the
    // server.
    const vexatest::TlsIdentity identity = vexatest::TlsIdentity::Make(FFolder.Path());
    vexatest::NorwayWeatherService secure(true, &identity);
    secure.SetDocument(TenDays(), HttpDate(3600), {});
    // This replaces the plain HTTP address from SetUp; TearDown resets the setting.
    Settings::WebServices::WeatherNorway = secure.URL(QString());
    ASSERT_TRUE(Settings::WebServices::WeatherNorway.Get().startsWith(QStringLiteral("https://")));
    // The CA file is a default for the whole process. It is put back before the first ASSERT on
    // the result, so a failure cannot leave the test authority in place.
    const QString savedCA = THTTPClient::DefaultCAFile();
    THTTPClient::SetDefaultCAFile(identity.CAFile);
    auto data = Update();
    THTTPClient::SetDefaultCAFile(savedCA);
    ASSERT_TRUE(data);
    EXPECT_GT(data->Count(), 0);
    EXPECT_EQ(secure.RequestCount(), 1);
}

} // namespace
