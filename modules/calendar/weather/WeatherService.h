#pragma once
// The forecast download: StartWeatherUpdate runs a TWeatherDataGetThread
// that picks the service for the location (the national services of the
// US and Germany when enabled and the location lies there, the Norwegian
// one otherwise), downloads into "Weather.dat" when the cached answer is
// stale, parses the file and queues the result to the user-interface
// thread, where its TWeatherDelivery hands it to the receiver unless the
// receiver cancelled or is gone. One update at a time downloads and parses.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class TWeatherData;

using TWeatherHandler = std::function<void(std::unique_ptr<TWeatherData> Data)>;

// One pending hand-over; lives in the pending list from its start until
// Deliver, which frees it.
class TWeatherDelivery {
public:
    TWeatherDelivery(QObject* Receiver, TWeatherHandler Handler);
    // User-interface thread: leaves the list, gives Data to the handler (nil
    // is no forecast) or frees it when cancelled, handler-less or the
    // receiver is gone; then frees itself.
    void Deliver(TWeatherData* Data);

    TWeatherHandler FHandler;
    QPointer<QObject> FReceiver;
    bool FHasReceiver = false;
    bool FCancelled = false;
};

class TWeatherDataGetThread : public QThread {
public:
    explicit TWeatherDataGetThread(TWeatherDelivery* Delivery);
    TWeatherDelivery* FDelivery;
    QString FCountryCode;
    TWeatherData* Result = nullptr;

protected:
    void run() override;
    void Execute();
};

// Receiver's handler gets the forecast on the user-interface thread.
TWeatherDataGetThread* StartWeatherUpdate(QObject* Receiver, TWeatherHandler Handler);
// Marks Receiver's pending deliveries cancelled (their data is freed on arrival).
void CancelWeatherDeliveries(QObject* Receiver);
// Deliveries not yet delivered (tests).
int PendingWeatherDeliveries();

// The Norwegian forecast of the position, as the update fetches it; true with
// a body. Expires and LastModified get the answer's headers.
bool DownloadNorwayForecast(double Lat, double Lng, QByteArray& Body, QByteArray* Expires = nullptr,
                            QByteArray* LastModified = nullptr);
// The user agent told to the Norwegian service.
QString NorwayUserAgent();
// An HTTP date (IMF-fixdate, RFC 850 or asctime form) in local time; 0
// when unreadable.
TDateTime ParseHTTPDate(const QByteArray& Text);

// Seams of the tests: the pause between national download attempts (ms),
// and a call made after the cache lock is taken.
void SetWeatherRetryPauseForTesting(int Milliseconds);
void SetWeatherLockedHookForTesting(std::function<void()> Hook);
// The number of forecast downloads begun (each service attempt counts).
int WeatherDownloadCountForTesting();

// The program-wide current forecast the calendar views and the Today view
// draw (none: nullptr); replaced on every delivery.
TWeatherData* CurrentWeatherData();
// Takes Data as the current forecast; one updated more than 9 days ago is
// dropped (no forecast). Answers whether one is current now.
bool SetCurrentWeatherData(std::unique_ptr<TWeatherData> Data);
