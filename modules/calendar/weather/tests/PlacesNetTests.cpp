// Place search, place details and reverse geocoding with its place-name
// cache, against the loopback place service.

#include "modules/calendar/weather/tests/WeatherNetFixture.h"

#include <QFile>
#include <QTextStream>

namespace {

using vexatest::HttpRequest;
using vexatest::PlacesService;

// Runs the three place requests against the loopback service and checks the query they send, the
// values they return and the lines left in the place-name cache. Autocomplete and Reverse start a
// request, copy its results inside the handler and run the event loop until that has happened, so
// tests read them like plain function calls. Reverse lookups share the file GeoCacheFileName;
// CacheLines and WriteCache give tests access to it before and after a lookup.
class PlacesNetTest : public WeatherNetTest {
protected:
    template <class T> T* Wait(T*& Result) {
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return Result != nullptr; }, 20000));
        return Result;
    }
    // A cache that cannot be opened reads as an empty list. Empty parts are dropped, so the line
    // break at the end of the file does not count as a line.
    QStringList CacheLines() const {
        QFile f(GeoCacheFileName);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Replaces the whole file, in the CRLF form that CacheLines splits. A failed ASSERT leaves
    // just this helper, not the calling test.
    void WriteCache(const QStringList& Lines) {
        QFile f(GeoCacheFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }
    // Results are read inside the handler; the thread is gone afterwards.
    struct TAutocomplete {
        // Set last in the handler, so once it is true the results have been copied.
        bool Done = false;
        QString Result, IDs;
    };
    TAutocomplete Autocomplete(const QString& Query, int Offset, bool Cities) {
        // The handler writes into this local by reference, so the function has to stay here until
        // Done is set.
        TAutocomplete a;
        TGooglePlacesAutocompleteThread::Create(
            &FReceiver,
            [&a](TPlacesRequestThread* Sender) {
                auto* t = static_cast<TGooglePlacesAutocompleteThread*>(Sender);
                a.Result = t->FResult;
                a.IDs = t->FResultIDs;
                a.Done = true;
            },
            QStringLiteral("{SESSION-1}"), Query, Offset, Cities);
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return a.Done; }, 20000));
        return a;
    }
    struct TReverse {
        bool Done = false;
        QString Name, Country;
    };
    // Works like Autocomplete: a name from the cache and one from the service both arrive through
    // the handler, and tests tell them apart by the request count.
    TReverse Reverse(double Lat, double Lng) {
        TReverse r;
        TGooglePlacesReverseThread::Create(
            &FReceiver,
            [&r](TPlacesRequestThread* Sender) {
                auto* t = static_cast<TGooglePlacesReverseThread*>(Sender);
                r.Name = t->FResult;
                r.Country = t->FCountryCode;
                r.Done = true;
            },
            Lat, Lng, GeoCacheFileName);
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return r.Done; }, 20000));
        return r;
    }
};

TEST_F(PlacesNetTest, autocompletionSendsTheQueryInItsOrder) {
    Places.SetPredictions([](const QString&) {
        return std::vector<PlacesService::Prediction>{{QStringLiteral("New York, NY, USA"), QStringLiteral("P1")},
                                                      {QStringLiteral("Newark, NJ, USA"), QString()},
                                                      {QStringLiteral("New Haven, CT, USA"), QStringLiteral("P3")}};
    });
    const TAutocomplete a = Autocomplete(QStringLiteral("New York"), 4, true);
    ASSERT_EQ(Places.RequestCount(), 1);
    const HttpRequest r = Places.Requests()[0];
    EXPECT_EQ(r.Path(), "/maps/api/place/autocomplete/json");
    // The order of the parameters is part of the check. The braces of the session token are
    // encoded, the parentheses of "(cities)" are not.
    EXPECT_EQ(r.Query(), "input=New%20York&key=TestKey-0123456789abcdefghijklmnopqrstu&sessiontoken=%7BSESSION-1%7D"
                         "&types=(cities)&offset=4");
    EXPECT_EQ(PlacesService::QueryValue(r, "sessiontoken"), QStringLiteral("{SESSION-1}"));
    // A prediction without a place id still gives its description.
    EXPECT_EQ(a.Result, QStringLiteral("New York, NY, USA\r\nNewark, NJ, USA\r\nNew Haven, CT, USA"));
    // The missing id leaves no blank line: two ids stand against three descriptions, so line
    // numbers in one text do not carry over to the other.
    EXPECT_EQ(a.IDs, QStringLiteral("P1\r\nP3"));
    // Holds characters that would otherwise split or end the query (&, ?, #) and letters that take
    // two bytes in UTF-8. Offset 0 and Cities false leave their parameters out altogether.
    Autocomplete(QStringLiteral("Köln & Ümläut/?#"), 0, false);
    ASSERT_EQ(Places.RequestCount(), 2);
    const HttpRequest u = Places.Requests()[1];
    EXPECT_FALSE(u.Query().contains("offset"));
    EXPECT_FALSE(u.Query().contains("types"));
    EXPECT_TRUE(u.Query().startsWith("input=K%C3%B6ln%20%26%20%C3%9Cml%C3%A4ut%2F%3F%23&key="));
}

TEST_F(PlacesNetTest, brokenOrDeniedAnswersGiveAnEmptyList) {
    Settings::WebServices::MapsKey = QString();
    EXPECT_TRUE(Autocomplete(QStringLiteral("Oslo"), 0, false).Result.isEmpty());
    // A key is set again, so that offline mode alone accounts for the empty result. The handler is
    // still called then, otherwise the wait in Autocomplete would fail.
    Settings::WebServices::MapsKey = QStringLiteral("k");
    OfflineMode = true;
    const int before = Places.RequestCount();
    EXPECT_TRUE(Autocomplete(QStringLiteral("Oslo"), 0, false).Result.isEmpty());
    EXPECT_EQ(Places.RequestCount(), before);
}

TEST_F(PlacesNetTest, detailsGiveThePositionOrStayUnknown) {
    Places.SetLocation(59.9139, 10.7522);
    // The start values differ from 999, so the marker checked at the end must come from the
    // request.
    double lat = 0, lng = 0;
    bool done = false;
    const auto details = [&] {
        // The lambda runs twice; a flag left true from the first run would end the second wait at
        // once.
        done = false;
        TGooglePlacesGetDetailsThread::Create(
            &FReceiver,
            [&](TPlacesRequestThread* Sender) {
                auto* t = static_cast<TGooglePlacesGetDetailsThread*>(Sender);
                lat = t->FResultLat;
                lng = t->FResultLng;
                done = true;
            },
            QStringLiteral("{S}"), QStringLiteral("ChIJ-place"));
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return done; }, 20000));
    };
    details();
    EXPECT_DOUBLE_EQ(lat, 59.9139);
    EXPECT_DOUBLE_EQ(lng, 10.7522);
    EXPECT_EQ(Places.Requests().back().Query(),
              "place_id=ChIJ-place&fields=geometry&key=TestKey-0123456789abcdefghijklmnopqrstu&sessiontoken=%7BS%7D");
    // The last argument makes the service answer without a position. That must give 999 for both
    // values, not 0, which is a valid coordinate.
    Places.SetLocation(0, 0, false);
    details();
    EXPECT_EQ(lat, 999);
    EXPECT_EQ(lng, 999);
}

TEST_F(PlacesNetTest, reverseLookupCachesTheNameAndAnswersNearbyFromTheCache) {
    Places.SetReverse(QStringLiteral("Oslo, Norway"), QStringLiteral("NO"));
    TReverse first = Reverse(59.95, 10.70);
    EXPECT_EQ(first.Name, QStringLiteral("Oslo, Norway"));
    EXPECT_EQ(first.Country, QStringLiteral("NO"));
    ASSERT_EQ(Places.RequestCount(), 1);
    // Coordinates are stored without trailing zeros, so 10.70 becomes 10.7. The line has no place
    // for the country, which is why the cached answer below lacks one.
    EXPECT_EQ(CacheLines(), QStringList{QStringLiteral("59.95!10.7=Oslo, Norway")});
    // Within 0.1 degree: the cache answers, without a country.
    TReverse near = Reverse(59.9139, 10.7522);
    EXPECT_EQ(near.Name, QStringLiteral("Oslo, Norway"));
    EXPECT_TRUE(near.Country.isEmpty());
    EXPECT_EQ(Places.RequestCount(), 1);
}

TEST_F(PlacesNetTest, reverseLookupCleansAndCapsTheCache) {
    QStringList lines;
    // Four malformed lines: one with neither separator, one beginning with "!", one whose
    // coordinates are no numbers, and one without "!".
    lines << QStringLiteral("no separator line") << QStringLiteral("!1=bad start") << QStringLiteral("x!y=unreadable")
          << QStringLiteral("5=no bang");
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("%1!%2=Place %3").arg(i).arg(i).arg(i);
    WriteCache(lines);
    Places.SetReverse(QStringLiteral("Far Away"), QString());
    // Far from all the positions i!i with i from 0 to 99, so the cache cannot answer and the
    // service's name has to be added.
    const TReverse r = Reverse(-45.5, 170.25);
    EXPECT_EQ(r.Name, QStringLiteral("Far Away"));
    EXPECT_TRUE(r.Country.isEmpty());
    const QStringList after = CacheLines();
    ASSERT_EQ(after.size(), 100);
    // The unreadable line stays (it is only skipped); the oldest go first.
    EXPECT_FALSE(after.contains(QStringLiteral("no separator line")));
    EXPECT_FALSE(after.contains(QStringLiteral("!1=bad start")));
    EXPECT_FALSE(after.contains(QStringLiteral("5=no bang")));
    // New entries go to the end and the cut to 100 lines is made at the front, so "0!0" is lost.
    EXPECT_EQ(after.last(), QStringLiteral("-45.5!170.25=Far Away"));
    EXPECT_FALSE(after.contains(QStringLiteral("0!0=Place 0")));
}

TEST_F(PlacesNetTest, aPlaceWithoutAddressIsCachedAsQuestionMarkAndNoResultsStoreNothing) {
    // With false as last argument the place comes without an address, so the given name must not
    // appear.
    Places.SetReverse(QStringLiteral("ignored"), QStringLiteral("IS"), false);
    TReverse r = Reverse(64.1, -21.9);
    EXPECT_EQ(r.Name, QStringLiteral("?"));
    EXPECT_EQ(r.Country, QStringLiteral("IS"));
    EXPECT_EQ(CacheLines(), QStringList{QStringLiteral("64.1!-21.9=?")});
    Places.SetReverse(QString(), QString());
    // Too far from 64.1, -21.9 for the stored "?" to answer. The empty result adds no line, so a
    // later lookup here is not tied to it.
    r = Reverse(10, 10);
    EXPECT_TRUE(r.Name.isEmpty());
    EXPECT_EQ(CacheLines().size(), 1);
    EXPECT_EQ(Places.Requests().back().Query(),
              "latlng=10,10&result_type=locality&key=TestKey-0123456789abcdefghijklmnopqrstu");
}

TEST_F(PlacesNetTest, aCacheThatCannotBeWrittenIsLoggedAndTheLookupStillAnswers) {
    // QFile creates no folders, so opening the file for writing fails.
    GeoCacheFileName = FFolder.File(QStringLiteral("missing-folder/GeoCache.dat"));
    Places.SetReverse(QStringLiteral("Oslo, Norway"), QStringLiteral("NO"));
    const TReverse r = Reverse(59.9, 10.7);
    EXPECT_EQ(r.Name, QStringLiteral("Oslo, Norway"));
    bool logged = false;
    for (const QString& line : Log())
        logged = logged || line.contains(QStringLiteral("cache"));
    EXPECT_TRUE(logged);
}

TEST_F(PlacesNetTest, aFailedRequestsLogLineCarriesNoKey) {
    Settings::WebServices::Maps = QStringLiteral("http://127.0.0.1:1"); // nothing listens there
    // The result is of no interest here, but the call returns only after the handler has run, by
    // which time the failure is in the log.
    Autocomplete(QStringLiteral("Oslo"), 0, false);
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("key=***")));
    EXPECT_FALSE(log[0].contains(QStringLiteral("TestKey")));
}

} // namespace
