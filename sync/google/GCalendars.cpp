#include "sync/google/GCalendars.h"

#include "core/settings/ActionLog.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/google/GCalendar.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <algorithm>

using GoogleCalendar::TGCalendar;

namespace {

// A listing whose next page token does not move on would never end.
constexpr int GoogleMaxPages = 10000;

QString GCTrimmed(QString url) {
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

const QString* GCPaletteValue(const std::vector<std::pair<QString, QString>>& palette, const QString& key) {
    for (const auto& [k, v] : palette)
        if (k == key) return &v;
    return nullptr;
}

} // namespace

QString GoogleErrorMessage(const QByteArray& Body) {
    if (!Body.contains('{')) return {};
    const QJsonDocument document = QJsonDocument::fromJson(Body);
    if (!document.isObject()) return {};
    const QJsonValue error = document.object().value(QLatin1String("error"));
    if (!error.isObject()) return {};
    const QJsonValue message = error.toObject().value(QLatin1String("message"));
    if (!message.isString()) return {};
    QString text = message.toString();
    if (const qsizetype lf = text.indexOf(u'\n'); lf >= 0) text.truncate(lf);
    if (const qsizetype cr = text.indexOf(u'\r'); cr >= 0) text.truncate(cr);
    text = text.trimmed();
    if (text.size() > 120) text = text.left(117).trimmed() + QStringLiteral("...");
    return text;
}

QString EncodeURLID(const QString& ID) {
    return QString::fromLatin1(QUrl::toPercentEncoding(ID));
}

TGColor GoogleColorToColor(const QString& Text) {
    QString hex = Text.trimmed();
    if (hex.startsWith(u'#')) hex.remove(0, 1);
    bool ok = false;
    const uint rgb = hex.toUInt(&ok, 16);
    if (!ok || hex.size() != 6) return -1;
    const uint r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    return TGColor(r | (g << 8) | (b << 16));
}

QString ColorToGoogleColor(TGColor Color) {
    const uint c = uint(Color) & 0xffffff;
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xff, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xff, 2, 16, QLatin1Char('0'));
}

TGCalendars::TGCalendars() : FAPI(std::make_unique<TWebAPIClient>()) {
    THTTPClient& http = FAPI->HTTP();
    http.HandleRedirects = true;
    http.MaxRedirects = 2;
    http.ConnectTimeoutMs = 600000;
    http.ReadTimeoutMs = 600000;
    http.FreshConnection = true; // every request on a connection of its own
    http.KeepCookies = true;
    FAPI->OnLog = [this](const QString& Line) {
        if (OnLog) OnLog(this, Line);
    };
    SetEndpoints(Settings::CloudApps::GoogleCalendarURL.Get(), Settings::CloudApps::GoogleAuthURL.Get());
    Reconfigure();
}

TGCalendars::~TGCalendars() = default;

void TGCalendars::SetEndpoints(const QString& APIURL, const QString& AuthURL) {
    FAPIURL = GCTrimmed(APIURL);
    FAuthURL = GCTrimmed(AuthURL);
    // The bearer token goes to the API host only.
    FAPI->SetTrustedOrigins({FAPIURL});
}

void TGCalendars::Reconfigure() {
    SetupHTTPClient(FAPI->HTTP(), int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

void TGCalendars::SetProxyServer(const QString& Value) {
    FProxyServer = Value;
    Reconfigure();
}
void TGCalendars::SetProxyPort(quint16 Value) {
    FProxyPort = Value;
    Reconfigure();
}
void TGCalendars::SetProxyType(TProxyType Value) {
    FProxyType = Value;
    Reconfigure();
}
void TGCalendars::SetProxyUsername(const QString& Value) {
    FProxyUsername = Value;
    Reconfigure();
}
void TGCalendars::SetProxyPassword(const QString& Value) {
    FProxyPassword = Value;
    Reconfigure();
}

QString TGCalendars::AccessToken() const {
    return FAPI->AccessToken;
}
void TGCalendars::SetAccessToken(const QString& Token) {
    FAPI->AccessToken = Token;
}
QString TGCalendars::RefreshToken() const {
    return FAPI->RefreshToken;
}
void TGCalendars::SetRefreshToken(const QString& Token) {
    FAPI->RefreshToken = Token;
}

const QByteArray& TGCalendars::Answer() const {
    return FAPI->Answer();
}
QByteArray TGCalendars::AnswerHeader(const QByteArray& Name) const {
    return FAPI->AnswerHeader(Name);
}
int TGCalendars::Status() const {
    return FAPI->Status();
}

bool TGCalendars::GetToken(const QString& Code) {
    try {
        TWebAPIClient::TRequest request;
        request.Method = "POST";
        request.URL = FAuthURL + QStringLiteral("/o/oauth2/token");
        request.Bearer = false;
        request.Headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        request.Body = GoogleCodeExchangeForm(ClientID, ClientSecret, Code, RedirectURI);
        if (FAPI->Send(request) != 200) return false;
        const QJsonObject answer = FAPI->AnswerObject();
        FAPI->AccessToken = answer.value(QLatin1String("access_token")).toString();
        if (answer.contains(QLatin1String("refresh_token")))
            FAPI->RefreshToken = answer.value(QLatin1String("refresh_token")).toString();
        if (answer.contains(QLatin1String("scope")))
            FLastTokenScope = answer.value(QLatin1String("scope")).toString();
        return true;
    } catch (const std::exception&) {
        // The exchange reports failure only; the caller stops.
        return false;
    }
}

void TGCalendars::CheckToken() {
    if (FAPI->AccessToken.isEmpty() && !FAPI->RefreshToken.isEmpty())
        GoogleRefreshGrant(*FAPI, ClientID, ClientSecret, FAuthURL + QStringLiteral("/o/oauth2/token"));
    if (!FAPI->AccessToken.isEmpty()) return;
    if (OnTokenError) {
        OnTokenError(this);
        if (!FAPI->AccessToken.isEmpty()) return;
    }
    throw EVexaError(QStringLiteral("Invalid token"));
}

int TGCalendars::DoRequest(const TGRequest& R) {
    TWebAPIClient::TRequest request;
    request.Method = R.Method;
    request.URL = FAPIURL + R.Path;
    request.Body = R.Body;
    if (!R.ContentType.isEmpty()) request.Headers.append(qMakePair(QByteArray("Content-Type"), R.ContentType));
    const int status = FAPI->Send(request);
    if (status >= 400 && !R.Ignore.contains(status)) {
        QString message = HTTPStatusLine(status);
        const QString google = GoogleErrorMessage(FAPI->Answer());
        if (!google.isEmpty() && !message.contains(google)) message += QStringLiteral(": ") + google;
        throw EHTTPStatusError(status, message);
    }
    if (FAPI->HTTP().ContentType().toLower().contains("text/html"))
        throw EVexaError(QStringLiteral("Invalid server response"));
    return status;
}

void TGCalendars::WaitRateLimit(int Ms) const {
    // Short slices, so a cancelled run does not wait the whole time.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Ms) {
        if (Cancelled && Cancelled()) return;
        QThread::msleep(ulong(std::min<qint64>(20, Ms - timer.elapsed() + 1)));
    }
}

int TGCalendars::Request(TGRequest R) {
    bool retried = false;
    int attempts = 0;
    int wait = RateLimitFirstWaitMs;
    for (;;) {
        if (R.Prepare) R.Prepare(R);
        CheckToken();
        try {
            return DoRequest(R);
        } catch (const EHTTPStatusError& e) {
            if (R.RateLimit && e.Status() == 403 && FAPI->Answer().contains("rateLimitExceeded")) {
                // The quota returns after a while: waits that double, but a
                // bounded number of them, and none once the run is cancelled.
                if (++attempts >= RateLimitMaxAttempts || (Cancelled && Cancelled())) throw;
                WaitRateLimit(wait);
                if (Cancelled && Cancelled()) throw;
                wait = std::min(wait * 2, RateLimitMaxWaitMs);
                retried = false;
                continue;
            }
            if (!retried && (e.Status() == 401 || e.Status() == 403)) {
                FAPI->AccessToken.clear();
                retried = true;
                continue;
            }
            throw;
        }
    }
}

void TGCalendars::LoadColors() {
    FCalendarColors.clear();
    FEventColors.clear();
    TGRequest request;
    request.Method = "GET";
    request.Path = QStringLiteral("/calendar/v3/colors");
    request.ContentType = "application/x-www-form-urlencoded";
    if (Request(request) != 200) return;
    const QJsonObject answer = FAPI->AnswerObject();
    const auto fill = [&](const char* member, std::vector<std::pair<QString, QString>>& palette) {
        const QJsonObject colors = answer.value(QLatin1String(member)).toObject();
        for (auto it = colors.begin(); it != colors.end(); ++it)
            palette.emplace_back(it.key(), it.value().toObject().value(QLatin1String("background")).toString());
    };
    fill("calendar", FCalendarColors);
    fill("event", FEventColors);
}

void TGCalendars::LoadCalendars(const QString& SyncToken, TCalendarAccessRole MinAccessRole) {
    LoadColors();
    FCalendars.clear();
    QString pageToken;
    QStringList seen;
    for (int page = 0; page < GoogleMaxPages; ++page) {
        QString path = QStringLiteral("/calendar/v3/users/me/calendarList?maxResults=2000");
        if (!SyncToken.isEmpty()) path += QStringLiteral("&syncToken=") + EncodeURLID(SyncToken);
        if (!pageToken.isEmpty()) {
            path += QStringLiteral("&pageToken=") + EncodeURLID(pageToken);
        } else {
            static const char* const roles[] = {nullptr, "freeBusyReader", "reader", "writer", "owner"};
            if (const char* role = roles[MinAccessRole])
                path += QStringLiteral("&minAccessRole=") + QLatin1String(role);
        }
        TGRequest request;
        request.Method = "GET";
        request.Path = path;
        request.ContentType = "application/x-www-form-urlencoded";
        int status;
        try {
            status = Request(request);
        } catch (const EHTTPStatusError& e) {
            if (e.Status() == 410) throw EHTTPStatusError(410, QStringLiteral("Full sync required by server"));
            throw;
        }
        if (status != 200) return;
        const QJsonObject answer = FAPI->AnswerObject();
        FNextSyncToken = answer.value(QLatin1String("nextSyncToken")).toString();
        pageToken = answer.value(QLatin1String("nextPageToken")).toString();
        for (const QJsonValue& item : answer.value(QLatin1String("items")).toArray())
            NewCalendar()->SetJSON(QString::fromUtf8(QJsonDocument(item.toObject()).toJson()));
        if (pageToken.isEmpty()) return;
        if (seen.contains(pageToken)) throw EVexaError(QStringLiteral("Invalid server response"));
        seen << pageToken;
    }
    throw EVexaError(QStringLiteral("Invalid server response"));
}

TGCalendar* TGCalendars::GetCalendar(int Index) const {
    return FCalendars.at(size_t(Index)).get();
}

int TGCalendars::IndexOfCalendar(const TGCalendar* Calendar) const {
    for (size_t i = 0; i < FCalendars.size(); ++i)
        if (FCalendars[i].get() == Calendar) return int(i);
    return -1;
}

TGCalendar* TGCalendars::NewCalendar() {
    auto calendar = std::make_unique<TGCalendar>(this);
    if (const TGCalendar* primary = GetPrimaryCalendar()) calendar->FTimeZone = primary->TimeZone();
    else calendar->FTimeZone = QStringLiteral("Etc/GMT");
    FCalendars.push_back(std::move(calendar));
    return FCalendars.back().get();
}

void TGCalendars::DeleteCalendar(int Index) {
    TGCalendar* calendar = GetCalendar(Index);
    const QString id = EncodeURLID(calendar->ID());
    TGRequest request;
    request.Method = "DELETE";
    request.Path = QStringLiteral("/calendar/v3/calendars/") + id;
    request.Ignore = {200, 404, 410};
    try {
        Request(request);
    } catch (const EHTTPStatusError& e) {
        if (e.Status() != 403) throw;
        // Not ours to delete (a subscribed calendar): leave it instead.
        AddLog(QStringLiteral("Skipped (403), unsubscribing: ") + calendar->Name());
        request.Path = QStringLiteral("/calendar/v3/users/me/calendarList/") + id;
        Request(request);
    }
    FCalendars.erase(FCalendars.begin() + IndexOfCalendar(calendar));
}

TGCalendar* TGCalendars::GetPrimaryCalendar() const {
    for (const auto& calendar : FCalendars)
        if (calendar->IsPrimary()) return calendar.get();
    return FCalendars.empty() ? nullptr : FCalendars.front().get();
}

TGColor TGCalendars::GetCalendarColor(int Index) const {
    return GoogleColorToColor(FCalendarColors.at(size_t(Index)).second);
}
TGColor TGCalendars::GetEventColor(int Index) const {
    return GoogleColorToColor(FEventColors.at(size_t(Index)).second);
}
TGColor TGCalendars::GetCalendarColor(const QString& Key) const {
    const QString* value = GCPaletteValue(FCalendarColors, Key);
    return value ? GoogleColorToColor(*value) : 0;
}
TGColor TGCalendars::GetEventColor(const QString& Key) const {
    const QString* value = GCPaletteValue(FEventColors, Key);
    return value ? GoogleColorToColor(*value) : 0;
}
QString TGCalendars::GetCalendarColorKey(int Index) const {
    return FCalendarColors.at(size_t(Index)).first;
}
QString TGCalendars::GetEventColorKey(int Index) const {
    return FEventColors.at(size_t(Index)).first;
}

void TGCalendars::MoveEventToCalendar(const QString& EventID, const QString& SourceCalendarID,
                                      const QString& DestinationCalendarID, bool SendNotifications) {
    TGRequest request;
    request.Method = "POST";
    request.Path = QStringLiteral("/calendar/v3/calendars/") + EncodeURLID(SourceCalendarID) +
                   QStringLiteral("/events/") + EncodeURLID(EventID) + QStringLiteral("/move?destination=") +
                   EncodeURLID(DestinationCalendarID);
    if (SendNotifications) request.Path += QStringLiteral("&sendNotifications=true");
    request.Ignore = {200};
    Request(request);
}
