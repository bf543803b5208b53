#pragma once
// Loopback stand-ins of the weather and place services for the tests: each
// an HttpServer answering at the paths, with the query keys, required
// headers, status codes and JSON members the services' published API
// documents give, from answers the test builds in code. Every request is
// recorded by the server.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <mutex>
#include <vector>

namespace vexatest {

// One time step of the Norwegian location forecast ("complete" variant).
struct NorwaySlot {
    QDateTime Time; // UTC
    double Temperature = 0;
    QString Next1Hour, Next6Hours, Next12Hours; // symbol codes; empty: the block is left out
    double Precipitation1 = 0, Precipitation6 = 0;
    double Min6 = 0, Max6 = 0;
    double WindSpeed = 0, WindFrom = 0, Humidity = 0;
};
// The GeoJSON document of the location forecast.
QByteArray NorwayDocument(const QDateTime& UpdatedUTC, const std::vector<NorwaySlot>& Slots);
// Hourly steps for Hours hours from FirstUTC, then 6-hourly ones up to Days days.
std::vector<NorwaySlot> NorwaySeries(const QDateTime& FirstUTC, int Hours, int Days, const QString& Symbol);

// What one service answers next; the test changes it between requests.
struct ServiceAnswer {
    int Status = 200;
    QByteArray Body;
    PeerHeaders Headers;
    int StallMs = 0;
};

class ServiceBase {
public:
    explicit ServiceBase(bool Https = false, const TlsIdentity* Identity = nullptr);
    virtual ~ServiceBase() = default;
    QString URL(const QString& Path = QString()) const { return FServer->URL(Path); }
    HttpServer& Server() { return *FServer; }
    std::vector<HttpRequest> Requests() const { return FServer->Requests(); }
    int RequestCount() const { return FServer->RequestCount(); }

protected:
    virtual HttpResponse Answer(const HttpRequest& Request) = 0;
    static HttpResponse Json(int Status, const QByteArray& Body, const PeerHeaders& Headers = {},
                             const QByteArray& Type = "application/json");
    mutable std::mutex FLock;
    std::unique_ptr<HttpServer> FServer;
};

// The location forecast: GET /weatherapi/locationforecast/2.0/complete with
// lat and lon (at most 4 decimals); 403 without a User-Agent, 400 without
// the coordinates.
class NorwayWeatherService : public ServiceBase {
public:
    explicit NorwayWeatherService(bool Https = false, const TlsIdentity* Identity = nullptr);
    void SetDocument(const QByteArray& Document, const QByteArray& Expires, const QByteArray& LastModified);
    void SetFailure(int Status, int StallMs = 0);

protected:
    HttpResponse Answer(const HttpRequest& Request) override;
    ServiceAnswer FAnswer;
};

// The national forecast: GET /points/{lat},{lon} names the forecast address
// (/gridpoints/.../forecast, with units=us or si); a User-Agent is required.
class USWeatherService : public ServiceBase {
public:
    USWeatherService();
    // The periods of the forecast (objects as the service gives them).
    void SetPeriods(const std::vector<QJsonObject>& Periods, const QByteArray& Expires);
    // Failing requests before the answers come.
    int PointsFailures = 0;
    bool PointsWithoutForecast = false;

protected:
    HttpResponse Answer(const HttpRequest& Request) override;
    std::vector<QJsonObject> FPeriods;
    QByteArray FExpires;
};

// The DWD JSON service: GET /weather with lat, lon, date and last_date.
class GermanWeatherService : public ServiceBase {
public:
    GermanWeatherService();
    void SetRecords(const std::vector<QJsonObject>& Records);
    // This many first requests fail with 500.
    int Failures = 0;

protected:
    HttpResponse Answer(const HttpRequest& Request) override;
    std::vector<QJsonObject> FRecords;
};

// The place search and geocoding web services under /maps/api; answers
// REQUEST_DENIED without a key.
class PlacesService : public ServiceBase {
public:
    PlacesService();
    struct Prediction {
        QString Description;
        QString PlaceID; // empty: the member is left out
    };
    void SetPredictions(std::function<std::vector<Prediction>(const QString& Input)> Predictions);
    void SetLocation(double Lat, double Lng, bool Found = true);
    // The first result of the reverse geocoding; no name: no results.
    void SetReverse(const QString& FormattedAddress, const QString& CountryCode, bool WithAddress = true);
    // The query values of a recorded request.
    static QString QueryValue(const HttpRequest& Request, const char* Key);

protected:
    HttpResponse Answer(const HttpRequest& Request) override;
    std::function<std::vector<Prediction>(const QString&)> FPredictions;
    double FLat = 0, FLng = 0;
    bool FFound = false;
    QString FAddress, FCountry;
    bool FWithAddress = true;
};

} // namespace vexatest
