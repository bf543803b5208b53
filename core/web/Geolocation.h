#pragma once
// Where the computer is, for the weather views. There is no location
// service on this platform: access is never granted and every position
// request ends at once with the unknown position 999, so callers fall back
// to TIPInfo, the IP-based lookup at [Options] IPInfoURL.

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <functional>

// The last position of the location service; 999 means unknown.
extern double GeoLatitude;
extern double GeoLongitude;

using TGeoResultEvent = std::function<void(QObject* Sender)>;

bool RequestGeoAccess();
bool GetGeoPositionWait(double& Lat, double& Lon);
void RequestGeoPosition(TGeoResultEvent OnResult);

// The completion handlers a location service would call.
class TRequestAccessCompletedHandler {
public:
    enum TAccessStatus { asUnspecified, asAllowed, asDenied };
    void Invoke(TAccessStatus Status);
};

class TRequestGeoPosCompletedHandler {
public:
    enum TStatus { gsStarted, gsCompleted, gsCanceled, gsError };
    explicit TRequestGeoPosCompletedHandler(TGeoResultEvent AGeoPosResult = {});
    // Completed: the position is stored; any other end stores 999; the
    // callback runs unless the request has only started.
    void Invoke(TStatus Status, double Latitude = 999, double Longitude = 999);

private:
    TGeoResultEvent FGeoPosResult;
};

// The IP-based position. One program-wide record (IPInfo()) is looked up
// once per run; later queries give the stored answer.
struct TIPInfo {
    bool success = false;
    double lat = 999;
    double lon = 999;
    QByteArray cc; // country code, at most 2 characters
    std::atomic<bool> finished{false};
    // Looks up (the first time) while running a local event loop; returns success.
    bool Query();
    // Tests: back to a record never looked up.
    void Reset();

private:
    std::atomic<bool> FStarted{false};
};

TIPInfo& IPInfo();

// Fills the record on a thread of its own and sets finished last.
class TIPInfoThread {
public:
    static void Create(TIPInfo* IPInfo);
    static void Execute(TIPInfo* IPInfo);
};
