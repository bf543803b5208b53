/*
 * Sends place requests on worker threads, keeps a small file cache of place names and decides
 * which lookup a typed text gets. Each request type has a Create that fills in the fields and then
 * calls StartRequest; run calls Execute, which fetches through WebServiceGet, and the result
 * handler runs on the user-interface thread before the thread object is deleted. Failures are
 * logged and leave the result fields unfilled instead of reaching the caller as exceptions.
 * PlacesClosing and PlacesRunning are shared by the threads, and WaitForWebServiceThreads uses
 * them at shutdown.
 */
#include "modules/calendar/weather/Places.h"

#include "core/settings/FileServices.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/web/HTTPClient.h"
#include "core/web/InetUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

// 16 MiB, or 16,777,216 bytes, the limit handed to the client for one answer.
constexpr qint64 WebServiceBodyLimit = 16 * 1024 * 1024;

// Set once shutdown begins; from then on RunOnUIThread refuses calls from other threads.
std::atomic<bool> PlacesClosing{false};
// Counts live TWebServiceThreadMark objects, which is what the shutdown wait watches.
std::atomic<int> PlacesRunning{0};

// Lock guards the sink and both logs, since lines arrive from several threads. The logs are
// created with their first line.
struct TServiceLogs {
    std::mutex Lock;
    std::function<void(const QString&)> Sink;
    std::unique_ptr<TLog> Weather;
    std::unique_ptr<TLog> Places;
};

TServiceLogs& ServiceLogs() {
    static TServiceLogs logs;
    return logs;
}

QString PlacesBase() {
    QString base = Settings::WebServices::Maps.Get().trimmed();
    // The request paths begin with a slash, so trailing ones are removed here to avoid a doubled
    // slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString PlacesKey() {
    return URLEncode(Settings::WebServices::MapsKey.Get().toUtf8());
}

// Anything that is not an object becomes an empty one, so nested lookups can be chained and a
// missing level just ends in an undefined value.
QJsonObject PlacesObject(const QJsonValue& Value) {
    return Value.isObject() ? Value.toObject() : QJsonObject();
}

QJsonObject PlacesAnswer(const QByteArray& Body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(Body, &error);
    // Broken JSON and a top-level array both give an empty object, which callers treat like an
    // answer without the wanted field.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object();
}

void PlacesAppendLine(QString& Text, const QString& Line) {
    // The separator goes before a line and only between lines, so splitting the text later gives
    // no empty row at the end.
    if (!Text.isEmpty()) Text += QStringLiteral("\r\n");
    Text += Line;
}

// The cache file's lines; an unreadable or missing file gives none.
QStringList GeoCacheRead(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    // The two-character break is tried first; otherwise a Windows line end would count as two
    // breaks and add empty lines.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The file ends with a line break, which leaves an empty last piece after the split.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void GeoCacheWrite(const QString& FileName, const QStringList& Lines) {
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failed write
    // leaves the previous cache intact.
    QSaveFile file(FileName);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        QByteArray bytes;
        for (const QString& line : Lines)
            bytes += line.toUtf8() + "\r\n";
        // A short write stops before commit, and the unfinished file is then discarded.
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok) WebServiceLog(false, QStringLiteral("The place-name cache could not be written: ") + FileName);
}

QString GeoCacheName(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    // A line without "=" has no name, and GeoCacheLookup drops it for lacking a "!".
    return eq < 0 ? QString() : Line.left(eq);
}

double GeoCacheNumber(const QString& Text) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok); // the C locale: "." only
    // 999 lies outside the range of latitudes and longitudes, so it can mark an unreadable number.
    return ok && std::isfinite(v) ? v : 999;
}

// Position 52.52, 13.405 becomes "52.52!13.405". GeoCacheLookup splits the name at the "!" again.
QString GeoCacheKey(double Lat, double Lng) {
    return FormatCacheNumber(Lat) + u'!' + FormatCacheNumber(Lng);
}

} // namespace

// ---- Plumbing ---------------------------------------------------------------------------

QString MaskServiceKey(const QString& URL) {
    // The value ends at "&", "#" or white space, so the rest of a log line survives: "?key=abc&x=1
    // failed" becomes "?key=***&x=1 failed".
    static const QRegularExpression key(QStringLiteral("([?&]key=)[^&#\\s]*"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString masked = URL;
    masked.replace(key, QStringLiteral("\\1***"));
    return masked;
}

void WebServiceLog(bool Weather, const QString& Text) {
    // Masking comes before the choice of target, because logged addresses carry the service key.
    const QString line = MaskServiceKey(Text);
    TServiceLogs& logs = ServiceLogs();
    std::lock_guard<std::mutex> lock(logs.Lock);
    if (logs.Sink) {
        // The sink runs with the lock held, so it must not call WebServiceLog itself; the mutex is
        // not recursive and the call would hang.
        logs.Sink(ScrubLogText(line));
        return;
    }
    std::unique_ptr<TLog>& log = Weather ? logs.Weather : logs.Places;
    if (!log) log = std::make_unique<TLog>(Weather ? QStringLiteral("Weather") : QStringLiteral("Places"));
    log->Add(line);
}

// An empty function switches back to the log files.
void SetWebServiceLogSinkForTesting(std::function<void(const QString& Text)> Sink) {
    TServiceLogs& logs = ServiceLogs();
    std::lock_guard<std::mutex> lock(logs.Lock);
    logs.Sink = std::move(Sink);
}

bool WebServicesClosing() {
    return PlacesClosing.load();
}

void ResetWebServicesClosingForTesting() {
    PlacesClosing = false;
}

// The count goes up for the life of the object, so a thread that leaves by an exception is still
// counted out.
TWebServiceThreadMark::TWebServiceThreadMark() {
    ++PlacesRunning;
}

TWebServiceThreadMark::~TWebServiceThreadMark() {
    --PlacesRunning;
}

void WaitForWebServiceThreads(int TimeoutMs) {
    // Set before waiting, so that threads still at work stop queueing new calls to this thread.
    PlacesClosing = true;
    QDeadlineTimer deadline(TimeoutMs);
    while (PlacesRunning.load() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool RunOnUIThread(const std::function<void()>& Call) {
    QCoreApplication* app = QCoreApplication::instance();
    // On the user-interface thread the call is made directly, as a blocking queued call to one's
    // own thread would never return.
    if (!app || QThread::currentThread() == app->thread()) {
        Call();
        return true;
    }
    // False means that Call did not run, so results it should have filled in keep their earlier
    // values.
    if (PlacesClosing.load()) return false;
    // The caller blocks until Call has finished, which is why capturing it and the caller's locals
    // by reference works.
    return QMetaObject::invokeMethod(app, [&Call] { Call(); }, Qt::BlockingQueuedConnection);
}

bool WebServiceGet(const QString& URL, QByteArray& Body, QList<QPair<QByteArray, QByteArray>>* Headers,
                   const QString& UserAgent) {
    // Outputs are cleared first, so a failed request cannot leave an earlier answer behind.
    Body.clear();
    if (Headers) Headers->clear();
    // Offline mode fails without a log line, since no request was tried.
    if (OfflineMode.load()) return false;
    try {
        THTTPClient client;
        client.HandleRedirects = true;
        client.ConnectTimeoutMs = 1000;
        client.ReadTimeoutMs = 1000;
        SetupHTTPClient(client);
        // Set after SetupHTTPClient so that this limit is the one that stands.
        client.MaxBodySize = WebServiceBodyLimit;
        if (!UserAgent.isEmpty()) client.UserAgent = UserAgent;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const THTTPError error = client.Get(URL, &buffer);
        // Headers are passed on before the status is checked, so the caller also gets them with an
        // error answer.
        if (Headers) *Headers = client.ResponseHeaders();
        // A completed transfer with status 400 or above is a failure too: a 404 returns false,
        // with Body left empty.
        if (error != THTTPError::Ok || client.Status() >= 400) {
            // The address decides the log: what starts with the maps base goes to the place log,
            // the rest to the weather log.
            const bool weather = !URL.startsWith(PlacesBase());
            WebServiceLog(weather, QStringLiteral("GET %1 failed: %2").arg(URL, error == THTTPError::Ok
                                                                                   ? QString::number(client.Status())
                                                                                   : client.ErrorText()));
            return false;
        }
        Body = buffer.data();
        return true;
    } catch (const std::exception& e) {
        WebServiceLog(!URL.startsWith(PlacesBase()),
                      QStringLiteral("GET %1 failed: %2").arg(URL, QString::fromLocal8Bit(e.what())));
        return false;
    }
}

// Gives a short fixed-point number: with 6 decimals 13.4 stays "13.4" instead of "13.400000", and
// 52 becomes "52".
QString FormatServiceNumber(double Value, int Decimals) {
    QString text = QString::number(Value, 'f', Decimals);
    // Without a decimal point the zeros are significant, so 100 with no decimals stays "100".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    // A tiny negative value such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0".
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

QString FormatCacheNumber(double Value) {
    // Up to 15 significant digits with a point as separator in any locale, which GeoCacheNumber
    // can read back.
    return QString::number(Value, 'g', 15);
}

// ---- The request threads ------------------------------------------------------------------

TPlacesRequestThread::TPlacesRequestThread(QObject* Receiver, TResultEvent OnResult)
    : FOnResult(std::move(OnResult)), FReceiver(Receiver), FHasReceiver(Receiver != nullptr) {}

void TPlacesRequestThread::StartRequest() {
    // The handler runs on the user-interface thread once the request ended,
    // unless the receiver is gone; then the thread goes.
    QObject* app = QCoreApplication::instance();
    // The application object is the context, so the lambda runs on its thread and not on the
    // worker that just ended.
    connect(this, &QThread::finished, app, [this] {
        // FHasReceiver tells a request made without a receiver, whose handler still runs, from one
        // whose receiver has since been destroyed.
        if (FOnResult && (!FHasReceiver || FReceiver)) {
            // An exception stops here so that deleteLater is still reached.
            try {
                FOnResult(this);
            } catch (...) {
                WebServiceLog(false, QStringLiteral("A place lookup's handler failed"));
            }
        }
        deleteLater();
    });
    // Started only after connecting, or a very quick request could finish unnoticed and never be
    // deleted.
    start();
}

void TPlacesRequestThread::run() {
    TWebServiceThreadMark mark;
    try {
        // An exception leaving run would end the whole program, so it is logged and the request
        // simply finishes without a result.
        Execute();
    } catch (...) {
        WebServiceLog(false, QStringLiteral("A place lookup failed"));
    }
}

QString TGooglePlacesAutocompleteThread::RequestURL() const {
    QString url = QStringLiteral("/maps/api/place/autocomplete/json?input=") + URLEncode(FQuery.toUtf8()) +
                  QStringLiteral("&key=") + PlacesKey() + QStringLiteral("&sessiontoken=") +
                  URLEncode(FSessionID.toUtf8());
    if (FCitiesOnly) url += QStringLiteral("&types=(cities)");
    // A caret at the very start gives offset 0, which is left out of the request.
    if (FOffset > 0) url += QStringLiteral("&offset=") + QString::number(FOffset);
    return url;
}

// The thread owns itself after this call and is deleted once its handler has run, so the returned
// pointer must not be kept beyond that. The fields are set before the start because the worker
// reads them without a lock.
TGooglePlacesAutocompleteThread* TGooglePlacesAutocompleteThread::Create(QObject* Receiver, TResultEvent OnResult,
                                                                         const QString& SessionID,
                                                                         const QString& Query, int Offset,
                                                                         bool CitiesOnly) {
    auto* t = new TGooglePlacesAutocompleteThread(Receiver, std::move(OnResult));
    t->FSessionID = SessionID;
    t->FQuery = Query;
    t->FOffset = Offset;
    t->FCitiesOnly = CitiesOnly;
    t->StartRequest();
    return t;
}

void TGooglePlacesAutocompleteThread::Execute() {
    QByteArray body;
    // On failure FResult stays empty, which the receiver cannot tell from an answer without
    // matches.
    if (!WebServiceGet(PlacesBase() + RequestURL(), body)) return;
    const QJsonValue predictions = PlacesAnswer(body).value(QLatin1String("predictions"));
    if (!predictions.isArray()) return;
    for (const QJsonValue& p : predictions.toArray()) {
        const QJsonObject o = PlacesObject(p);
        const QJsonValue description = o.value(QLatin1String("description"));
        // Entries without a text description are passed over, and the service's order is kept.
        if (description.isString()) PlacesAppendLine(FResult, description.toString());
        const QJsonValue id = o.value(QLatin1String("place_id"));
        if (id.isString()) PlacesAppendLine(FResultIDs, id.toString());
    }
}

TGooglePlacesGetDetailsThread* TGooglePlacesGetDetailsThread::Create(QObject* Receiver, TResultEvent OnResult,
                                                                     const QString& SessionID,
                                                                     const QString& PlaceID) {
    auto* t = new TGooglePlacesGetDetailsThread(Receiver, std::move(OnResult));
    t->FSessionID = SessionID;
    t->FPlaceID = PlaceID;
    t->StartRequest();
    return t;
}

void TGooglePlacesGetDetailsThread::Execute() {
    const QString url = PlacesBase() + QStringLiteral("/maps/api/place/details/json?place_id=") +
                        URLEncode(FPlaceID.toUtf8()) + QStringLiteral("&fields=geometry&key=") + PlacesKey() +
                        QStringLiteral("&sessiontoken=") + URLEncode(FSessionID.toUtf8());
    QByteArray body;
    if (!WebServiceGet(url, body)) return;
    // A missing level at any depth gives an empty object, so lat and lng then fail the number test
    // below.
    const QJsonObject location =
        PlacesObject(PlacesObject(PlacesObject(PlacesAnswer(body).value(QLatin1String("result")))
                                      .value(QLatin1String("geometry")))
                         .value(QLatin1String("location")));
    const QJsonValue lat = location.value(QLatin1String("lat"));
    const QJsonValue lng = location.value(QLatin1String("lng"));
    // Both or neither: a half answer is no position.
    if (lat.isDouble() && lng.isDouble()) {
        FResultLat = lat.toDouble();
        FResultLng = lng.toDouble();
    }
}

TGooglePlacesReverseThread* TGooglePlacesReverseThread::Create(QObject* Receiver, TResultEvent OnResult,
                                                               double ALat, double ALng,
                                                               const QString& CacheFileName,
                                                               const QString& Language) {
    auto* t = new TGooglePlacesReverseThread(Receiver, std::move(OnResult));
    t->FLat = ALat;
    t->FLng = ALng;
    t->FCacheFileName = CacheFileName;
    t->FLanguage = Language;
    t->StartRequest();
    return t;
}

// Creates a request without receiver or handler, meant to be run by JustExecute on the caller's
// own thread instead of being started.
TGooglePlacesReverseThread::TGooglePlacesReverseThread(double ALat, double ALng, const QString& CacheFileName)
    : TPlacesRequestThread(nullptr, {}) {
    FLat = ALat;
    FLng = ALng;
    FCacheFileName = CacheFileName;
}

void TGooglePlacesReverseThread::JustExecute() {
    try {
        Execute();
    } catch (...) {
        WebServiceLog(false, QStringLiteral("A place lookup failed"));
    }
}

// Tries the cache, then the service, then stores what it found. FSkipCache skips only the reading,
// so a forced request still refreshes the stored name.
void TGooglePlacesReverseThread::Execute() {
    FResult.clear();
    FCountryCode.clear();
    if (!FSkipCache && !FCacheFileName.isEmpty()) {
        QString cached;
        // Cache access is passed to the user-interface thread, which keeps two requests from
        // rewriting the file at the same time. During shutdown the call is refused, cached stays
        // empty and the service is asked.
        RunOnUIThread([&] { cached = GeoCacheLookup(FCacheFileName, FLat, FLng); });
        if (!cached.isEmpty()) {
            FResult = cached;
            // The cache holds names only, so FCountryCode stays empty after a hit.
            return;
        }
    }
    QString url = PlacesBase() + QStringLiteral("/maps/api/geocode/json?latlng=") + FormatServiceNumber(FLat, 6) +
                  u',' + FormatServiceNumber(FLng, 6) + QStringLiteral("&result_type=locality&key=") + PlacesKey();
    if (!FLanguage.isEmpty()) url += QStringLiteral("&language=") + URLEncode(FLanguage.toUtf8());
    QByteArray body;
    if (!WebServiceGet(url, body)) return;
    const QJsonValue results = PlacesAnswer(body).value(QLatin1String("results"));
    // An error or an empty result list returns before the store, so the same position is asked
    // again next time.
    if (!results.isArray() || results.toArray().isEmpty()) return;
    const QJsonObject first = PlacesObject(results.toArray().first());
    const QJsonValue components = first.value(QLatin1String("address_components"));
    if (components.isArray()) {
        for (const QJsonValue& c : components.toArray()) {
            const QJsonObject o = PlacesObject(c);
            const QJsonValue types = o.value(QLatin1String("types"));
            if (!types.isArray()) continue;
            const QJsonArray list = types.toArray();
            // The component whose types include "country" supplies the code; the others leave
            // FCountryCode as it is.
            for (qsizetype i = list.size() - 1; i >= 0; --i) {
                if (list.at(i).toString() != QLatin1String("country")) continue;
                const QJsonValue shortName = o.value(QLatin1String("short_name"));
                if (shortName.isString()) FCountryCode = shortName.toString();
                break;
            }
        }
    }
    const QJsonValue address = first.value(QLatin1String("formatted_address"));
    if (address.isString()) FResult = address.toString();
    // A position with a result but no address gets "?", which is cached like a name and so spares
    // later requests.
    if (FResult.isEmpty()) FResult = QStringLiteral("?");
    if (!FCacheFileName.isEmpty())
        RunOnUIThread([&] { GeoCacheStore(FCacheFileName, FLat, FLng, FResult); });
}

// ---- The place-name cache ----------------------------------------------------------------------

QString GeoCacheLookup(const QString& FileName, double Lat, double Lng) {
    if (!QFile::exists(FileName)) return {};
    QStringList lines = GeoCacheRead(FileName);
    // Lines without a "lat!lng" name are removed here, and the write at the end drops them from
    // the file as well.
    lines.removeIf([](const QString& line) {
        const QString name = GeoCacheName(line);
        return !name.contains(u'!') || name.startsWith(u'!');
    });
    QString result;
    // GeoCacheStore appends, so searching from the end finds the newest match, not the nearest
    // one.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString& line = lines.at(i);
        const QString name = GeoCacheName(line);
        const qsizetype bang = name.indexOf(u'!');
        const double lat = GeoCacheNumber(name.left(bang));
        const double lng = GeoCacheNumber(name.mid(bang + 1));
        if (lat == 999 || lng == 999) continue;
        // The value is all that follows the first "=", so a name may itself contain that
        // character.
        const QString value = line.mid(name.size() + 1);
        // Both coordinates may differ by up to 0.1 degrees: an entry at 52.52, 13.405 serves 52.6,
        // 13.35 but not 52.65, 13.405. An empty value does not count as a hit.
        if (std::fabs(lat - Lat) <= 0.1 && std::fabs(lng - Lng) <= 0.1 && !value.isEmpty()) {
            result = value;
            break;
        }
    }
    GeoCacheWrite(FileName, lines);
    return result;
}

void GeoCacheStore(const QString& FileName, double Lat, double Lng, const QString& Name) {
    QStringList lines = QFile::exists(FileName) ? GeoCacheRead(FileName) : QStringList();
    const QString key = GeoCacheKey(Lat, Lng);
    // An entry with the same key is removed and added again at the end, which makes it the newest.
    lines.removeIf([&key](const QString& line) { return GeoCacheName(line) == key; });
    QString value = Name;
    // A line break within the name would split the entry into two lines of the file.
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines.append(key + u'=' + value);
    // The cache keeps 100 lines; the 101st pushes out the first, which is the oldest.
    while (lines.size() > 100)
        lines.removeFirst();
    GeoCacheWrite(FileName, lines);
}

// ---- Text rules ----------------------------------------------------------------------------------

QString HistorySuggestions(const QString& Text, const QString& History) {
    // Matching ignores case and looks at the start of the line only: "ber" finds "Berlin" but not
    // "Hotel Berlin".
    const QString prefix = Text.toLower();
    QStringList found;
    for (const QString& line : History.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        // Blank lines are skipped because an empty prefix would match them too.
        if (line.trimmed().isEmpty()) continue;
        if (line.toLower().startsWith(prefix)) found << line;
    }
    return found.join(QStringLiteral("\r\n"));
}

bool IsWebLocation(const QString& Text) {
    const QString t = Text.trimmed().toLower();
    if (t.isEmpty()) return false;
    // Tested in both directions, so a half-typed start such as "htt" or "ww" already counts as a
    // web address, as does a single "h" or "w".
    for (const char* start : {"http://", "https://", "www."})
        if (QLatin1String(start).startsWith(t) || t.startsWith(QLatin1String(start))) return true;
    // Catches other schemes, wherever they stand in the text.
    if (t.contains(QLatin1String("://"))) return true;
    // The meeting services' join addresses.
    for (const char* meeting : {"zoom.us/", "teams.microsoft.com", "teams.live.com", "meet.google.com", "webex", "skype"})
        if (t.contains(QLatin1String(meeting))) return true;
    return false;
}

int LocationLookupMode(const QString& Text, const QString& History) {
    // History comes first, so a text with a stored match causes no online request: with Berlin
    // stored, "Ber" gives 1.
    if (!HistorySuggestions(Text, History).isEmpty()) return 1;
    // Without a match, "Rom" gives 2 and "Ro" gives 0 for being under three characters. "www" also
    // gives 0, as a web address is no place to search for.
    if (Text.trimmed().size() >= 3 && !IsWebLocation(Text)) return 2;
    return 0;
}
