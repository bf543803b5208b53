/*
 * Ends location requests at once with the unknown position and runs the IP lookup that stands in
 * for them. The lookup fills one shared record on a detached thread. Query starts that thread on
 * its first call and waits in a nested event loop until the record is finished. The worker writes
 * the plain fields first and finished last, so whoever has seen finished set may read them without
 * a lock.
 */
#include "core/web/Geolocation.h"

#include "core/settings/SettingsWeb.h"
#include "core/web/WebFunctions.h"

#include <QBuffer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <thread>

double GeoLatitude = 999;
double GeoLongitude = 999;

bool RequestGeoAccess() {
    return false;
}

bool GetGeoPositionWait(double& Lat, double& Lon) {
    Lat = Lon = 999;
    if (!RequestGeoAccess()) return false;
    return false;
}

void RequestGeoPosition(TGeoResultEvent OnResult) {
    GeoLatitude = GeoLongitude = 999;
    if (!RequestGeoAccess()) {
        if (OnResult) OnResult(nullptr);
        return;
    }
}

void TRequestAccessCompletedHandler::Invoke(TAccessStatus) {}

TRequestGeoPosCompletedHandler::TRequestGeoPosCompletedHandler(TGeoResultEvent AGeoPosResult)
    : FGeoPosResult(std::move(AGeoPosResult)) {}

void TRequestGeoPosCompletedHandler::Invoke(TStatus Status, double Latitude, double Longitude) {
    if (Status == gsCompleted) {
        GeoLatitude = Latitude;
        GeoLongitude = Longitude;
    } else {
        GeoLatitude = GeoLongitude = 999;
    }
    if (Status != gsStarted && FGeoPosResult) FGeoPosResult(nullptr);
}

TIPInfo& IPInfo() {
    static TIPInfo info;
    return info;
}

void TIPInfo::Reset() {
    success = false;
    lat = lon = 999;
    cc.clear();
    finished = false;
    FStarted = false;
}

bool TIPInfo::Query() {
    bool expected = false;
    // The exchange lets one caller start the lookup; a second caller that arrives while it runs
    // finds FStarted set and goes straight to the wait.
    if (!finished.load() && FStarted.compare_exchange_strong(expected, true)) TIPInfoThread::Create(this);
    if (!finished.load()) {
        QEventLoop loop;
        QTimer poll;
        // The worker does not know this loop, so a 10 ms timer looks at finished for it.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished.load()) loop.quit();
        });
        poll.start(10);
        if (!finished.load()) loop.exec();
    }
    return success;
}

void TIPInfoThread::Create(TIPInfo* IPInfo) {
    IPInfo->finished = false;
    std::thread([IPInfo] { Execute(IPInfo); }).detach();
}

void TIPInfoThread::Execute(TIPInfo* IPInfo) {
    IPInfo->success = false;
    IPInfo->lat = IPInfo->lon = 999;
    IPInfo->cc.clear();
    // An exception leaving a detached thread would end the process, and finished would stay unset.
    try {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        if (HTTPGetToStream(Settings::Options::IPInfoURL.Get(), stream)) {
            const QJsonObject answer = QJsonDocument::fromJson(stream.data()).object();
            const QJsonValue lat = answer.value(QStringLiteral("lat"));
            const QJsonValue lon = answer.value(QStringLiteral("lon"));
            // Numbers only: "lat" as a text is no position.
            if (lat.isDouble() && lon.isDouble()) {
                IPInfo->lat = lat.toDouble();
                IPInfo->lon = lon.toDouble();
                IPInfo->success = true;
            }
            const QJsonValue country = answer.value(QStringLiteral("countryCode"));
            // The country is taken even without a position, so cc can be filled while success is
            // false.
            if (country.isString()) IPInfo->cc = country.toString().left(2).toLatin1();
        }
    } catch (...) {
    }
    IPInfo->finished.store(true, std::memory_order_release);
}
