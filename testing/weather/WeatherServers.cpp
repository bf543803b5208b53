/*
 * Answers weather and place requests over a local HTTP server with JSON built from what a test has
 * set. ServiceBase owns the server and passes its requests to the virtual Answer of the concrete
 * service, which checks path, headers and query before it builds a response. Tests change the data
 * through the Set methods between requests, and FLock guards that data between the setters and
 * Answer. NorwaySeries and NorwayDocument prepare the body that NorwayWeatherService::SetDocument
 * takes.
 */
#include "testing/weather/WeatherServers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>
#include <QUrlQuery>

namespace vexatest {

namespace {

// Converts to UTC first, so the text ends in Z: 12:00 at an offset of +01:00 is written as
// 11:00:00Z.
QString WeatherServersIso(const QDateTime& T) {
    return T.toUTC().toString(Qt::ISODate);
}

QUrlQuery WeatherServersQuery(const HttpRequest& Request) {
    return QUrlQuery(QString::fromUtf8(Request.Query()));
}

// Up to four decimals, as the services' terms of use ask.
bool WeatherServersCoordinate(const QString& Text, double Limit) {
    // Compiled once and reused. It takes "59.9139" and "-0.5" but not "59.91390", "+5", ".5" or an
    // empty text, so a missing query value fails here too.
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,3}(\\.\\d{1,4})?$"));
    if (!number.match(Text).hasMatch()) return false;
    const double v = Text.toDouble();
    // The pattern lets up to three digits through, so "999" is caught only by this check. The
    // limits themselves are allowed: 90 passes as a latitude, 90.0001 does not.
    return v >= -Limit && v <= Limit;
}

} // namespace

// Turns each slot into one entry of the time series, in the order given. Air pressure, cloud cover
// and the probability of rain are fixed values, so tests can't steer them through a slot.
QByteArray NorwayDocument(const QDateTime& UpdatedUTC, const std::vector<NorwaySlot>& Slots) {
    QJsonArray series;
    for (const NorwaySlot& s : Slots) {
        QJsonObject details{{"air_pressure_at_sea_level", 1012.3},
                            {"air_temperature", s.Temperature},
                            {"cloud_area_fraction", 40.0},
                            {"relative_humidity", s.Humidity},
                            {"wind_from_direction", s.WindFrom},
                            {"wind_speed", s.WindSpeed}};
        QJsonObject data{{"instant", QJsonObject{{"details", details}}}};
        // An empty symbol drops the whole block, not just the symbol. That is how a test gets the
        // later steps of a forecast, which have no hourly part.
        if (!s.Next12Hours.isEmpty())
            data.insert("next_12_hours", QJsonObject{{"summary", QJsonObject{{"symbol_code", s.Next12Hours}}},
                                                     {"details", QJsonObject{}}});
        if (!s.Next1Hour.isEmpty())
            data.insert("next_1_hours",
                        QJsonObject{{"summary", QJsonObject{{"symbol_code", s.Next1Hour}}},
                                    {"details", QJsonObject{{"precipitation_amount", s.Precipitation1}}}});
        // The lowest and highest temperature exist only in this block; Min6 and Max6 of a slot
        // without a six-hour symbol never reach the document.
        if (!s.Next6Hours.isEmpty())
            data.insert("next_6_hours",
                        QJsonObject{{"summary", QJsonObject{{"symbol_code", s.Next6Hours}}},
                                    {"details", QJsonObject{{"air_temperature_max", s.Max6},
                                                            {"air_temperature_min", s.Min6},
                                                            {"precipitation_amount", s.Precipitation6},
                                                            {"probability_of_precipitation", 10.0}}}});
        series.append(QJsonObject{{"time", WeatherServersIso(s.Time)}, {"data", data}});
    }
    const QJsonObject meta{{"updated_at", WeatherServersIso(UpdatedUTC)},
                           {"units", QJsonObject{{"air_temperature", "celsius"}, {"wind_speed", "m/s"}}}};
    // GeoJSON puts longitude before latitude, then the altitude. The point is the same whatever
    // coordinates a request names.
    const QJsonObject doc{
        {"type", "Feature"},
        {"geometry", QJsonObject{{"type", "Point"}, {"coordinates", QJsonArray{10.75, 59.91, 20}}}},
        {"properties", QJsonObject{{"meta", meta}, {"timeseries", series}}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// Steps by one hour while i is below Hours, then by six, and stops before the end. With Hours 2
// and Days 1 from 00:00 the slots are at 0, 1, 2, 8, 14 and 20 o'clock; the next would be at 26,
// past the end of 24. Days 0 gives an empty series.
std::vector<NorwaySlot> NorwaySeries(const QDateTime& FirstUTC, int Hours, int Days, const QString& Symbol) {
    std::vector<NorwaySlot> series;
    QDateTime t = FirstUTC;
    const QDateTime end = FirstUTC.addDays(Days);
    int i = 0;
    while (t < end) {
        NorwaySlot s;
        s.Time = t;
        // Runs from 5 to 14 degrees and starts over, so neighbouring slots differ and the value
        // can be worked out from the index: slot 13 has 5 + 3 = 8.
        s.Temperature = 5 + (i % 10);
        s.Next6Hours = Symbol;
        s.Next12Hours = Symbol;
        s.Min6 = s.Temperature - 2;
        s.Max6 = s.Temperature + 2;
        s.WindSpeed = 3;
        s.WindFrom = 200;
        s.Humidity = 70;
        // Only the hourly slots get the one-hour block; in the others Next1Hour stays empty and
        // NorwayDocument leaves it out.
        if (i < Hours) {
            s.Next1Hour = Symbol;
            s.Precipitation1 = 0.1;
        }
        series.push_back(s);
        t = t.addSecs(i < Hours ? 3600 : 6 * 3600);
        ++i;
    }
    return series;
}

// ---- The base ----------------------------------------------------------------------------

ServiceBase::ServiceBase(bool Https, const TlsIdentity* Identity) {
    // The handler captures this, so the server must not call it once the service is gone. Answer
    // is virtual, which lets each service supply its own replies.
    auto handler = [this](const HttpRequest& Request) { return Answer(Request); };
    // Https alone is not enough: without an identity the server speaks plain HTTP.
    if (Https && Identity) FServer = std::make_unique<HttpServer>(*Identity, handler);
    else FServer = std::make_unique<HttpServer>(handler);
}

// Adds the content type after the caller's headers, so callers give the type as the last argument
// and not among the headers.
HttpResponse ServiceBase::Json(int Status, const QByteArray& Body, const PeerHeaders& Headers,
                               const QByteArray& Type) {
    HttpResponse r;
    r.Status = Status;
    r.Body = Body;
    r.Headers = Headers;
    r.Headers.append({"Content-Type", Type});
    return r;
}

// ---- Norway ------------------------------------------------------------------------------

NorwayWeatherService::NorwayWeatherService(bool Https, const TlsIdentity* Identity) : ServiceBase(Https, Identity) {}

void NorwayWeatherService::SetDocument(const QByteArray& Document, const QByteArray& Expires,
                                       const QByteArray& LastModified) {
    std::lock_guard<std::mutex> lock(FLock);
    // Starts from a fresh answer, which brings the status back to 200 and removes the stall and
    // the old headers. Setting a document thus ends an earlier SetFailure.
    FAnswer = ServiceAnswer();
    FAnswer.Body = Document;
    if (!Expires.isEmpty()) FAnswer.Headers.append({"Expires", Expires});
    if (!LastModified.isEmpty()) FAnswer.Headers.append({"Last-Modified", LastModified});
}

// Changes only status and stall; body and headers stay. SetFailure(200, 500) therefore gives the
// right document half a second late, while another status still carries the Expires and
// Last-Modified set before.
void NorwayWeatherService::SetFailure(int Status, int StallMs) {
    std::lock_guard<std::mutex> lock(FLock);
    FAnswer.Status = Status;
    FAnswer.StallMs = StallMs;
}

// The checks run in the order path, agent, coordinates, so a request with several faults gets the
// status of the first. They come before the configured answer, so a bad request gets its 4xx even
// after SetFailure.
HttpResponse NorwayWeatherService::Answer(const HttpRequest& Request) {
    if (Request.Path() != "/weatherapi/locationforecast/2.0/complete")
        return Json(404, R"({"error":"not found"})");
    // The terms of service: requests without an identifying agent are refused.
    if (Request.Header("User-Agent").trimmed().isEmpty()) return Json(403, R"({"error":"no User-Agent"})");
    const QUrlQuery q = WeatherServersQuery(Request);
    if (!WeatherServersCoordinate(q.queryItemValue("lat"), 90) || !WeatherServersCoordinate(q.queryItemValue("lon"), 180))
        return Json(400, R"({"error":"lat and lon are required, at most 4 decimals"})");
    std::lock_guard<std::mutex> lock(FLock);
    // The document goes out only with status 200; other statuses get an empty JSON object.
    HttpResponse r = Json(FAnswer.Status, FAnswer.Status == 200 ? FAnswer.Body : QByteArray("{}"), FAnswer.Headers);
    r.StallBeforeMs = FAnswer.StallMs;
    return r;
}

// ---- US -----------------------------------------------------------------------------------

USWeatherService::USWeatherService() = default;

void USWeatherService::SetPeriods(const std::vector<QJsonObject>& Periods, const QByteArray& Expires) {
    std::lock_guard<std::mutex> lock(FLock);
    FPeriods = Periods;
    FExpires = Expires;
}

// Plays both steps of the real service: /points/ names the forecast address, and that address
// gives the periods. The agent is checked before the path, so an unknown path without one is a
// 403, not a 404.
HttpResponse USWeatherService::Answer(const HttpRequest& Request) {
    if (Request.Header("User-Agent").trimmed().isEmpty())
        return Json(403, R"({"title":"Forbidden","status":403})", {}, "application/problem+json");
    const QByteArray path = Request.Path();
    std::lock_guard<std::mutex> lock(FLock);
    if (path.startsWith("/points/")) {
        // Counts down before the coordinates are looked at, so a malformed point uses up a failure
        // too. With PointsFailures at 2, two requests get 500 and the third is answered. The
        // forecast address is not affected.
        if (PointsFailures > 0) {
            --PointsFailures;
            return Json(500, R"({"title":"Unexpected Problem","status":500})", {}, "application/problem+json");
        }
        // Cuts off the 8 characters of "/points/": "/points/40.7,-74.0" leaves "40.7" and "-74.0".
        // Anything but two parts is refused.
        const QStringList parts = QString::fromUtf8(path.mid(8)).split(u',');
        if (parts.size() != 2 || !WeatherServersCoordinate(parts[0], 90) || !WeatherServersCoordinate(parts[1], 180))
            return Json(404, R"({"title":"Invalid Parameter","status":404})", {}, "application/problem+json");
        QJsonObject properties{{"gridId", "OKX"}, {"gridX", 33}, {"gridY", 35}};
        // A full address on this same server, so a client that follows it comes back to the branch
        // below. The path here and the one compared there must stay equal. Leaving it out lets a
        // test see how a client copes with a point that has no forecast.
        if (!PointsWithoutForecast) properties.insert("forecast", URL(QStringLiteral("/gridpoints/OKX/33,35/forecast")));
        return Json(200, QJsonDocument(QJsonObject{{"type", "Feature"}, {"properties", properties}}).toJson(),
                    {}, "application/geo+json");
    }
    if (path == "/gridpoints/OKX/33,35/forecast") {
        const QString units = WeatherServersQuery(Request).queryItemValue("units");
        // A missing units value is empty and is refused as well. The value is only echoed; the
        // periods are not converted, so the test sets them in the units it asks for.
        if (units != QLatin1String("us") && units != QLatin1String("si"))
            return Json(400, R"({"title":"Invalid Parameter","status":400})", {}, "application/problem+json");
        QJsonArray periods;
        for (const QJsonObject& p : FPeriods)
            periods.append(p);
        const QJsonObject properties{{"updated", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                     {"units", units},
                                     {"periods", periods}};
        PeerHeaders headers;
        // With no expiry set, the header is left out and not sent empty.
        if (!FExpires.isEmpty()) headers.append({"Expires", FExpires});
        return Json(200, QJsonDocument(QJsonObject{{"type", "Feature"}, {"properties", properties}}).toJson(),
                    headers, "application/geo+json");
    }
    return Json(404, R"({"title":"Not Found","status":404})", {}, "application/problem+json");
}

// ---- Germany ---------------------------------------------------------------------------------

GermanWeatherService::GermanWeatherService() = default;

void GermanWeatherService::SetRecords(const std::vector<QJsonObject>& Records) {
    std::lock_guard<std::mutex> lock(FLock);
    FRecords = Records;
}

// Checks only that date, lat and lon are there, not their form. The records come back unfiltered
// whatever date is asked for, so the test must set those that fit its request.
HttpResponse GermanWeatherService::Answer(const HttpRequest& Request) {
    if (Request.Path() != "/weather") return Json(404, R"({"detail":"Not Found"})");
    const QUrlQuery q = WeatherServersQuery(Request);
    if (q.queryItemValue("date").isEmpty() || q.queryItemValue("lat").isEmpty() || q.queryItemValue("lon").isEmpty())
        return Json(422, R"({"detail":"date, lat and lon are required"})");
    std::lock_guard<std::mutex> lock(FLock);
    // Only requests that passed the checks above use up a failure; a 404 or 422 leaves the count
    // alone.
    if (Failures > 0) {
        --Failures;
        return Json(500, R"({"detail":"Internal Server Error"})");
    }
    QJsonArray weather;
    for (const QJsonObject& r : FRecords)
        weather.append(r);
    const QJsonArray sources{QJsonObject{{"id", 1}, {"dwd_station_id", "01766"}, {"observation_type", "forecast"}}};
    return Json(200, QJsonDocument(QJsonObject{{"weather", weather}, {"sources", sources}}).toJson());
}

// ---- Places --------------------------------------------------------------------------------------

PlacesService::PlacesService() = default;

// The function is called from Answer while FLock is held, so it must not call a setter of this
// same service: the mutex is not recursive and the call would block.
void PlacesService::SetPredictions(std::function<std::vector<Prediction>(const QString& Input)> Predictions) {
    std::lock_guard<std::mutex> lock(FLock);
    FPredictions = std::move(Predictions);
}

// Until this is called FFound is false and the details request answers NOT_FOUND. Pass Found as
// false to get back to that state.
void PlacesService::SetLocation(double Lat, double Lng, bool Found) {
    std::lock_guard<std::mutex> lock(FLock);
    FLat = Lat;
    FLng = Lng;
    FFound = Found;
}

void PlacesService::SetReverse(const QString& FormattedAddress, const QString& CountryCode, bool WithAddress) {
    std::lock_guard<std::mutex> lock(FLock);
    FAddress = FormattedAddress;
    FCountry = CountryCode;
    FWithAddress = WithAddress;
}

// Decodes percent escapes fully, so latlng=59.91%2C10.75 reads as "59.91,10.75". A missing key
// gives an empty string, which Answer treats as not given.
QString PlacesService::QueryValue(const HttpRequest& Request, const char* Key) {
    return WeatherServersQuery(Request).queryItemValue(QString::fromLatin1(Key), QUrl::FullyDecoded);
}

// Most refusals come with HTTP 200 and the reason in the status member, so a client has to read
// the body to notice them. The key is checked before the path; an unknown path gives 404 only when
// a key is present.
HttpResponse PlacesService::Answer(const HttpRequest& Request) {
    const QByteArray path = Request.Path();
    if (QueryValue(Request, "key").isEmpty())
        return Json(200, R"({"error_message":"You must use an API key.","status":"REQUEST_DENIED","results":[]})");
    std::lock_guard<std::mutex> lock(FLock);
    if (path == "/maps/api/place/autocomplete/json") {
        const QString input = QueryValue(Request, "input");
        if (input.isEmpty()) return Json(200, R"({"predictions":[],"status":"INVALID_REQUEST"})");
        QJsonArray predictions;
        // Without a function the list stays empty and the status becomes ZERO_RESULTS, the same as
        // when the function finds nothing.
        if (FPredictions)
            for (const Prediction& p : FPredictions(input)) {
                QJsonObject o{{"description", p.Description}, {"types", QJsonArray{"locality", "political"}}};
                if (!p.PlaceID.isEmpty()) o.insert("place_id", p.PlaceID);
                predictions.append(o);
            }
        return Json(200, QJsonDocument(QJsonObject{{"predictions", predictions},
                                                   {"status", predictions.isEmpty() ? "ZERO_RESULTS" : "OK"}})
                             .toJson());
    }
    if (path == "/maps/api/place/details/json") {
        if (QueryValue(Request, "place_id").isEmpty()) return Json(200, R"({"status":"INVALID_REQUEST"})");
        // A place id that is not empty is enough: the one location set by SetLocation is returned
        // for whichever id is asked.
        if (!FFound) return Json(200, R"({"status":"NOT_FOUND"})");
        const QJsonObject result{
            {"geometry", QJsonObject{{"location", QJsonObject{{"lat", FLat}, {"lng", FLng}}}}}};
        return Json(200, QJsonDocument(QJsonObject{{"result", result}, {"status", "OK"}}).toJson());
    }
    if (path == "/maps/api/geocode/json") {
        if (QueryValue(Request, "latlng").isEmpty()) return Json(200, R"({"results":[],"status":"INVALID_REQUEST"})");
        // Either text is enough for a result; both must be empty for ZERO_RESULTS.
        if (FAddress.isEmpty() && FCountry.isEmpty())
            return Json(200, R"({"plus_code":{},"results":[],"status":"ZERO_RESULTS"})");
        // The town comes first and the country after it, so a client has to find the country by
        // its types and not by position. Without a country code that component is missing.
        QJsonArray components{QJsonObject{{"long_name", "Town"}, {"short_name", "Town"},
                                          {"types", QJsonArray{"locality", "political"}}}};
        if (!FCountry.isEmpty())
            components.append(QJsonObject{{"long_name", "Country"}, {"short_name", FCountry},
                                          {"types", QJsonArray{"country", "political"}}});
        QJsonObject first{{"address_components", components}, {"types", QJsonArray{"locality", "political"}}};
        // Leaves the member out only when the test asked for that; with just a country set, it is
        // present but empty.
        if (FWithAddress) first.insert("formatted_address", FAddress);
        return Json(200, QJsonDocument(QJsonObject{{"results", QJsonArray{first}}, {"status", "OK"}}).toJson());
    }
    return Json(404, "{}");
}

} // namespace vexatest
