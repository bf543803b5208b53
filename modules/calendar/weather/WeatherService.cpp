/*
 * Runs forecast updates on worker threads and keeps one program-wide current forecast.
 * StartWeatherUpdate registers a delivery and starts a thread, Execute refreshes the cache file
 * where needed and parses it, and run posts the outcome back as a queued Deliver call. The cache
 * lock serialises the workers over the file and its expiry settings, while the pending list and
 * the current forecast have no lock and count on being used from one thread. National answers are
 * stored behind a two-letter prefix, "US" or "DE", and the retry loop's size test depends on that
 * length.
 */
#include "modules/calendar/weather/WeatherService.h"

#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsWeb.h"
#include "modules/calendar/weather/Places.h"
#include "modules/calendar/weather/WeatherData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// TDateTime values count days, so a minute is 1/1440 and 60 * WeatherMinute is one hour.
constexpr double WeatherMinute = 1.0 / 1440;

// Holds the deliveries between StartWeatherUpdate and Deliver without owning them; Deliver takes
// its own entry out before it frees itself, so no entry outlives its object. There is no lock
// here.
std::vector<TWeatherDelivery*>& PendingDeliveries() {
    static std::vector<TWeatherDelivery*> list;
    return list;
}

// Only one update at a time reads, deletes, downloads and writes "Weather.dat".
std::mutex& WeatherCacheLock() {
    static std::mutex lock;
    return lock;
}

// Milliseconds between national attempts. Atomic because the setter and the update thread that
// reads it can be different threads.
std::atomic<int> WeatherRetryPause{1000};
std::atomic<int> WeatherDownloads{0};

// The hook runs while WeatherCacheLock is held, so a hook that waits for another update to finish
// its file work would block both.
std::function<void()>& WeatherLockedHook() {
    static std::function<void()> hook;
    return hook;
}

// Sole owner of the current forecast; replacing it frees the old object and ends the life of
// pointers handed out by CurrentWeatherData.
std::unique_ptr<TWeatherData>& CurrentWeather() {
    static std::unique_ptr<TWeatherData> data;
    return data;
}

// Callers append paths that begin with a slash, so trailing slashes of the setting are dropped
// here to avoid a double one.
QString WeatherBase(const TTextSetting& Setting) {
    QString base = Setting.Get().trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// 999 marks a coordinate that is not set. NaN and infinities are refused as well, and the limits
// themselves are allowed: a latitude of exactly 90 passes.
bool WeatherKnown(double Value, double Limit) {
    return Value != 999 && std::isfinite(Value) && Value >= -Limit && Value <= Limit;
}

// Header names compare without regard to case and the first match wins. A missing header gives an
// empty value, which WeatherExpiresOf turns into one hour from now.
QByteArray WeatherHeader(const QList<QPair<QByteArray, QByteArray>>& Headers, const char* Name) {
    for (const auto& [name, value] : Headers)
        if (name.compare(Name, Qt::CaseInsensitive) == 0) return value.trimmed();
    return {};
}

// The Expires moment of an answer; none or unreadable: an hour from now.
double WeatherExpiresOf(const QByteArray& Header) {
    const TDateTime t = ParseHTTPDate(Header);
    return t.Value() != 0 ? t.Value() : TDateTime::Now().Value() + 60 * WeatherMinute;
}

// QSaveFile writes to a temporary file and replaces the target only in commit, so a failed write
// leaves the previous file as it was. The failure is only logged; callers go on.
void WeatherSaveFile(const QString& FileName, const QByteArray& Bytes) {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit())
        WebServiceLog(true, QStringLiteral("The weather file could not be written: ") + FileName);
}

// A missing file gives -1 and an empty one 0; WeatherNationalLoop stops on the first and tries
// again on the second.
qint64 WeatherFileSize(const QString& FileName) {
    QFileInfo info(FileName);
    return info.exists() ? info.size() : -1;
}

// The same scheme, host and port as the base: the forecast address comes
// from the answer and is followed only to the service itself.
bool WeatherSameService(const QString& URL, const QString& Base) {
    const QUrl a(URL), b(Base);
    return a.isValid() && a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port() == b.port();
}

// Answered and the returned code are separate results: a lookup can find a place name and still
// bring no country, which is the case WeatherCountry has to deal with.
QString WeatherCountryFor(double Lat, double Lng, bool SkipCache, bool& Answered) {
    TGooglePlacesReverseThread reverse(Lat, Lng, GeoCacheFileName);
    reverse.FSkipCache = SkipCache;
    reverse.JustExecute();
    Answered = !reverse.FResult.isEmpty();
    return reverse.FCountryCode;
}

// The country of the position: the reverse lookup, or (when it was answered
// from the place-name cache, which keeps no country) the remembered one of
// the same place, else the lookup once more past the cache.
QString WeatherCountry(double Lat, double Lng) {
    bool answered = false;
    QString code = WeatherCountryFor(Lat, Lng, false, answered);
    if (code.isEmpty() && answered) {
        // The setting has the form "code;latitude;longitude", for example
        // "DE;52.520000;13.400000". Any other number of parts leaves both flags false and the
        // remembered country unused.
        const QStringList known = Settings::Tasks::WeatherCountry.Get().split(u';');
        bool okLat = false, okLng = false;
        const double lat = known.size() == 3 ? known.at(1).toDouble(&okLat) : 999;
        const double lng = known.size() == 3 ? known.at(2).toDouble(&okLng) : 999;
        // Within 0.1 degree counts as the same place: with 52.52 remembered, 52.60 is accepted and
        // 52.65 leads to a fresh lookup. Returning here leaves the setting untouched, so small
        // moves are measured from the looked-up position and cannot add up unnoticed.
        if (okLat && okLng && std::fabs(lat - Lat) <= 0.1 && std::fabs(lng - Lng) <= 0.1) return known.at(0);
        code = WeatherCountryFor(Lat, Lng, true, answered);
    }
    // Stored only after an answered lookup, so a failed one does not overwrite the remembered
    // country.
    if (answered)
        Settings::Tasks::WeatherCountry =
            code + u';' + FormatServiceNumber(Lat, 6) + u';' + FormatServiceNumber(Lng, 6);
    return code;
}

// The prefix is written even when the download fails. The file then holds exactly the 2 bytes
// "DE", which WeatherNationalLoop reads as a reason to try again.
void WeatherGermanAttempt(double Lat, double Lng, const QString& FileName) {
    ++WeatherDownloads;
    QByteArray buffer("DE");
    // The range runs from the local date of today to 14 days later, both named in the request.
    const QDate today = TDateTime::Now().ToQDate();
    const QString url = WeatherBase(Settings::WebServices::WeatherGermany) + QStringLiteral("/weather?lat=") +
                        FormatServiceNumber(Lat, 2) + QStringLiteral("&lon=") + FormatServiceNumber(Lng, 2) +
                        QStringLiteral("&date=") + today.toString(QStringLiteral("yyyy-MM-dd")) +
                        QStringLiteral("&last_date=") + today.addDays(14).toString(QStringLiteral("yyyy-MM-dd"));
    QByteArray body;
    if (WebServiceGet(url, body)) buffer += body;
    WeatherSaveFile(FileName, buffer);
    Settings::Tasks::WeatherExpires = TDateTime::Now().Value() + 60 * WeatherMinute;
    Settings::Tasks::WeatherLastModified = QString();
}

// Takes two requests: the first answer for the point names the forecast address, the second
// fetches the forecast itself. A failed second request leaves just "US" in the file, so the loop
// repeats both steps.
void WeatherUSAttempt(double Lat, double Lng, const QString& FileName) {
    ++WeatherDownloads;
    const QString base = WeatherBase(Settings::WebServices::WeatherUS);
    const QString points = base + QStringLiteral("/points/") + FormatServiceNumber(Lat, 4) + u',' +
                           FormatServiceNumber(Lng, 4);
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray buffer;
    WebServiceGet(points, buffer, &headers);
    // An empty or unreadable answer parses to an empty object, so forecast is then no string and
    // the second request is not made.
    const QJsonObject answer = QJsonDocument::fromJson(buffer).object();
    const QJsonValue forecast =
        answer.value(QLatin1String("properties")).toObject().value(QLatin1String("forecast"));
    if (forecast.isString() && WeatherSameService(forecast.toString(), base)) {
        buffer = "US";
        // The service delivers temperatures in the unit asked for here, and the views show them
        // without converting. A changed unit setting therefore reaches US data only with the next
        // download.
        const QString units = Settings::Tasks::WeatherTempUnits.Get() == 1 ? QStringLiteral("?units=us")
                                                                            : QStringLiteral("?units=si");
        QByteArray body;
        if (WebServiceGet(forecast.toString() + units, body, &headers)) buffer += body;
    } else if (forecast.isString()) {
        WebServiceLog(true, QStringLiteral("The forecast address lies outside the service: ") + forecast.toString());
    }
    WeatherSaveFile(FileName, buffer);
    Settings::Tasks::WeatherExpires = WeatherExpiresOf(WeatherHeader(headers, "Expires"));
    Settings::Tasks::WeatherLastModified = QString();
}

// A national service: up to six attempts while each leaves at most 2 bytes.
void WeatherNationalLoop(void (*Attempt)(double, double, const QString&), double Lat, double Lng,
                         const QString& FileName) {
    // Attempts run with retries 0 to 5 and a pause after each of the first five, so with the
    // default pause a failing service takes at least five seconds, during which Execute keeps the
    // cache lock. A missing file (-1) ends the loop at once and leaves the way open for the
    // Norwegian service.
    for (int retries = 0;; ++retries) {
        Attempt(Lat, Lng, FileName);
        if (retries >= 5) return;
        const qint64 size = WeatherFileSize(FileName);
        if (size < 0 || size > 2) return;
        QThread::msleep(static_cast<unsigned long>(WeatherRetryPause.load()));
    }
}

} // namespace

// ---- Deliveries ------------------------------------------------------------------------

TWeatherDelivery::TWeatherDelivery(QObject* Receiver, TWeatherHandler Handler)
    : FHandler(std::move(Handler)), FReceiver(Receiver), FHasReceiver(Receiver != nullptr) {}

void TWeatherDelivery::Deliver(TWeatherData* Data) {
    // Both objects are owned from the first lines on, so each way out, including a handler that
    // throws, frees the data and the delivery.
    std::unique_ptr<TWeatherData> data(Data);
    std::unique_ptr<TWeatherDelivery> self(this);
    auto& list = PendingDeliveries();
    // Removed before the handler runs, so a handler that starts, cancels or counts updates no
    // longer meets this delivery.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // FReceiver turns null when the receiver is destroyed; FHasReceiver tells that case from a
    // delivery that never had a receiver, which still goes through.
    if (FCancelled || !FHandler || (FHasReceiver && !FReceiver)) return;
    try {
        FHandler(std::move(data));
    } catch (...) {
        WebServiceLog(true, QStringLiteral("A weather handler failed"));
    }
}

// The returned thread deletes itself through deleteLater once finished, so callers must not keep
// the plain pointer.
TWeatherDataGetThread* StartWeatherUpdate(QObject* Receiver, TWeatherHandler Handler) {
    // The static initialiser runs once, so the quit handler is connected a single time however
    // many updates are started.
    static const bool quitHooked = [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { WaitForWebServiceThreads(); });
        return true;
    }();
    (void)quitHooked;
    auto* delivery = new TWeatherDelivery(Receiver, std::move(Handler));
    // Listed before the thread starts, so a cancel right after this call already finds the
    // delivery.
    PendingDeliveries().push_back(delivery);
    auto* thread = new TWeatherDataGetThread(delivery);
    // Connected before start, as a quick thread could otherwise finish before anyone listens and
    // never be deleted.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

// Also marks deliveries whose receiver is already gone, but not those started without one. The
// threads run on; only the hand-over is suppressed.
void CancelWeatherDeliveries(QObject* Receiver) {
    for (TWeatherDelivery* d : PendingDeliveries())
        if (d->FHasReceiver && (d->FReceiver == Receiver || !d->FReceiver)) d->FCancelled = true;
}

int PendingWeatherDeliveries() {
    return int(PendingDeliveries().size());
}

// ---- The update thread -------------------------------------------------------------------

TWeatherDataGetThread::TWeatherDataGetThread(TWeatherDelivery* Delivery) : FDelivery(Delivery) {}

// An exception must not leave a QThread's run, and the receiver is still to hear of the outcome,
// so failures are logged and the delivery follows with whatever Result holds.
void TWeatherDataGetThread::run() {
    TWebServiceThreadMark mark;
    try {
        Execute();
    } catch (...) {
        WebServiceLog(true, QStringLiteral("The weather update failed"));
    }
    // Every update ends in one delivery, whatever happened above.
    TWeatherDelivery* delivery = FDelivery;
    // Copied to locals because the thread object may be deleted before the queued call runs; the
    // lambda must not capture this. Clearing Result leaves the data with the delivery alone.
    TWeatherData* result = Result;
    Result = nullptr;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [delivery, result] { delivery->Deliver(result); }, Qt::QueuedConnection);
    else
        delivery->Deliver(result);
}

void TWeatherDataGetThread::Execute() {
    Result = nullptr;
    const double lat = Settings::Tasks::WeatherWeatherLat.Get();
    const double lng = Settings::Tasks::WeatherWeatherLng.Get();
    // These early exits leave Result null, which the handler receives as no forecast, and they
    // come before the lock so a disabled update does not wait for a running one.
    if (!Settings::Tasks::WeatherEnabled.Get() || !WeatherKnown(lat, 90) || !WeatherKnown(lng, 180)) return;
    const QString fileName = WeatherFileName;
    if (fileName.isEmpty()) return;
    std::lock_guard<std::mutex> lock(WeatherCacheLock());
    if (const auto& hook = WeatherLockedHook()) hook();
    const double now = TDateTime::Now().Value();
    {
        // A file last written more than an hour ago is removed whatever expiry the service gave.
        const QFileInfo info(fileName);
        if (info.exists() &&
            TDateTime::FromQDateTime(info.lastModified().toLocalTime()).Value() < now - 60 * WeatherMinute)
            QFile::remove(fileName);
    }
    if (!QFile::exists(fileName)) {
        // Without a file the stored expiry means nothing. Setting it to 0 lets the test below
        // pass; an expiry two hours ahead would otherwise block the download.
        Settings::Tasks::WeatherExpires = 0;
        Settings::Tasks::WeatherLastModified = QString();
    }
    if (now > Settings::Tasks::WeatherExpires.Get() && !OfflineMode.load()) {
        // Failures stay inside this block so that a file already on disk is still parsed below.
        try {
            FCountryCode = WeatherCountry(lat, lng);
            const QString providers = Settings::Tasks::WeatherLocalProviders.Get().toUpper();
            if (providers.contains(QLatin1String("US")) && FCountryCode == QLatin1String("US"))
                WeatherNationalLoop(WeatherUSAttempt, lat, lng, fileName);
            else if (providers.contains(QLatin1String("DE")) && FCountryCode == QLatin1String("DE"))
                WeatherNationalLoop(WeatherGermanAttempt, lat, lng, fileName);
            // The Norwegian service is asked only when no file is there, neither a cached copy nor
            // one left by a national attempt.
            if (!QFile::exists(fileName)) {
                QByteArray body, expires, lastModified;
                if (DownloadNorwayForecast(lat, lng, body, &expires, &lastModified)) {
                    Settings::Tasks::WeatherExpires = WeatherExpiresOf(expires);
                    Settings::Tasks::WeatherLastModified = QString::fromLatin1(lastModified);
                    WeatherSaveFile(fileName, body);
                }
            }
        } catch (...) {
            WebServiceLog(true, QStringLiteral("The weather download failed"));
        }
    }
    QFile file(fileName);
    if (!file.exists()) return;
    // From here on the handler gets an object, even if the file cannot be opened; null is left for
    // the case without a file.
    Result = new TWeatherData;
    if (!file.open(QIODevice::ReadOnly)) {
        WebServiceLog(true, QStringLiteral("The weather file could not be read: ") + fileName);
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    QString rewritten;
    // The parser can call back for a Norwegian forecast, which downloads on this thread with the
    // lock still held and leaves the stored expiry alone.
    ParseWeatherFileText(
        *Result, text,
        [lat, lng] {
            QByteArray body;
            DownloadNorwayForecast(lat, lng, body);
            return QString::fromUtf8(body);
        },
        &rewritten);
    // The prefix is put back here, so the rewritten text must come without it.
    if (!rewritten.isEmpty()) WeatherSaveFile(fileName, "US" + rewritten.toUtf8());
}

// ---- Shared pieces ------------------------------------------------------------------------

QString NorwayUserAgent() {
    // Blanks are removed from the title because they separate the parts of a user agent: title "My
    // Tool" and version "1.2" give "MyTool/1.2", followed by the site and the contact where set.
    QString agent = QString(ProgramTitle).remove(u' ') + u'/' + ProgramVersion;
    const QString site = Settings::WebServices::WeatherSite.Get().trimmed();
    const QString contact = Settings::WebServices::WeatherContact.Get().trimmed();
    if (!site.isEmpty()) agent += u' ' + site;
    if (!contact.isEmpty()) agent += u' ' + contact;
    return agent;
}

bool DownloadNorwayForecast(double Lat, double Lng, QByteArray& Body, QByteArray* Expires, QByteArray* LastModified) {
    ++WeatherDownloads;
    const QString url = WeatherBase(Settings::WebServices::WeatherNorway) +
                        QStringLiteral("/weatherapi/locationforecast/2.0/complete?lat=") + FormatServiceNumber(Lat, 4) +
                        QStringLiteral("&lon=") + FormatServiceNumber(Lng, 4);
    QList<QPair<QByteArray, QByteArray>> headers;
    const bool ok = WebServiceGet(url, Body, &headers, NorwayUserAgent());
    // The headers are passed on even after a failed request and are empty when absent; the return
    // value decides whether Body is usable.
    if (Expires) *Expires = WeatherHeader(headers, "Expires");
    if (LastModified) *LastModified = WeatherHeader(headers, "Last-Modified");
    return ok;
}

TDateTime ParseHTTPDate(const QByteArray& Text) {
    // The asctime form pads one-digit days with a second blank; simplified folds it so that the
    // single blank in the pattern matches.
    const QString text = QString::fromLatin1(Text).simplified();
    if (text.isEmpty()) return 0;
    // HTTP dates use English day and month names, so the C locale parses them under any system
    // language.
    const QLocale c = QLocale::c();
    static const char* const forms[] = {"ddd, dd MMM yyyy HH:mm:ss 'GMT'", "dddd, dd-MMM-yy HH:mm:ss 'GMT'",
                                        "ddd MMM d HH:mm:ss yyyy"};
    for (const char* form : forms) {
        QDateTime t = c.toDateTime(text, QString::fromLatin1(form));
        if (!t.isValid()) continue;
        // Two-digit years of the RFC 850 form belong to this century.
        if (t.date().year() < 1970) t = t.addYears(100);
        // GMT is matched as literal text, so the parsed time counts as local. This relabels it as
        // UTC without moving the clock, and toLocalTime then shifts it: 12:00 GMT becomes 14:00 at
        // UTC+2.
        t.setTimeSpec(Qt::UTC);
        return TDateTime::FromQDateTime(t.toLocalTime());
    }
    return 0;
}

void SetWeatherRetryPauseForTesting(int Milliseconds) {
    WeatherRetryPause = Milliseconds;
}

void SetWeatherLockedHookForTesting(std::function<void()> Hook) {
    WeatherLockedHook() = std::move(Hook);
}

int WeatherDownloadCountForTesting() {
    return WeatherDownloads.load();
}

// Borrowed pointer, valid until the next SetCurrentWeatherData; fetch it anew for each use.
TWeatherData* CurrentWeatherData() {
    return CurrentWeather().get();
}

// Null or outdated Data also clears the forecast held before, so an old one does not linger after
// a failed update.
bool SetCurrentWeatherData(std::unique_ptr<TWeatherData> Data) {
    if (Data && Data->FUpdatedAt.Value() < TDateTime::Now().Value() - 9) Data.reset();
    CurrentWeather() = std::move(Data);
    return CurrentWeather() != nullptr;
}
