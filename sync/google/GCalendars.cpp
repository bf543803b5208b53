/*
 * Talks to the Calendar API for one account: it trades a sign-in code for tokens, loads the
 * palettes and the calendar list, deletes calendars and moves events. A method fills a TGRequest
 * and passes it to Request, which gives RequestFrame a preparing step and a sending step, the
 * latter being DoRequest on FAPI. The answer stays in FAPI, so it is read before the next request
 * goes out. FCalendars owns the calendars, so a pointer from GetCalendar or NewCalendar ends with
 * the next LoadCalendars or with DeleteCalendar.
 */
#include "sync/google/GCalendars.h"

#include "core/settings/ActionLog.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/google/GCalendar.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>

using GoogleCalendar::TGCalendar;

namespace {

// A listing whose next page token does not move on would never end.
constexpr int GoogleMaxPages = 10000;

// The result points into the palette itself and null means no such key. LoadColors clears the
// palettes, so the pointer must not be kept across a reload.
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
    // A text of 130 characters becomes its first 117 and three dots, 120 in all. Trimming after
    // the cut avoids a space before the dots, so the result can be shorter.
    if (text.size() > 120) text = text.left(117).trimmed() + QStringLiteral("...");
    return text;
}

// Serves path segments and query values alike: "team/a b" becomes "team%2Fa%20b", so a slash
// inside an identifier can not split the path.
QString EncodeURLID(const QString& ID) {
    return QString::fromLatin1(QUrl::toPercentEncoding(ID));
}

// The two formats hold red and blue at opposite ends, so the bytes are swapped: "#ff8000" is read
// as 0xff8000 and returned as 0x0080ff. The length test refuses short forms such as "fff", which
// parse as hex but are not six digits.
TGColor GoogleColorToColor(const QString& Text) {
    QString hex = Text.trimmed();
    if (hex.startsWith(u'#')) hex.remove(0, 1);
    bool ok = false;
    const uint rgb = hex.toUInt(&ok, 16);
    if (!ok || hex.size() != 6) return -1;
    const uint r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    return TGColor(r | (g << 8) | (b << 16));
}

// The reverse of GoogleColorToColor: 0x0080ff gives "#ff8000", each byte padded to two digits. The
// top byte is masked off, so -1 comes out as "#ffffff"; a caller that has to tell "no colour"
// apart must test for it first.
QString ColorToGoogleColor(TGColor Color) {
    const uint c = uint(Color) & 0xffffff;
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xff, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xff, 2, 16, QLatin1Char('0'));
}

TGCalendars::TGCalendars()
    : TGoogleAPIClient(Settings::CloudApps::GoogleCalendarURL.Get(), Settings::CloudApps::GoogleAuthURL.Get()) {}

// Defined here and not in the header, where TGCalendar is only declared: the unique_ptr elements
// of FCalendars need the full type to be destroyed.
TGCalendars::~TGCalendars() = default;

bool TGCalendars::GetToken(const QString& Code) {
    try {
        TWebAPIClient::TRequest request;
        request.Method = "POST";
        request.URL = FAuthURL + QStringLiteral("/o/oauth2/token");
        // There is no access token to send yet; the client id, secret and code in the form
        // identify the caller.
        request.Bearer = false;
        request.Headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        request.Body = GoogleCodeExchangeForm(ClientID, ClientSecret, Code, RedirectURI);
        if (FAPI->Send(request) != 200) return false;
        const QJsonObject answer = FAPI->AnswerObject();
        FAPI->AccessToken = answer.value(QLatin1String("access_token")).toString();
        // The refresh token and the scope are replaced only when the answer holds them, so an
        // answer without them keeps the values already known.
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
    RenewToken(ClientID, ClientSecret);
}

int TGCalendars::DoRequest(const TGRequest& R) {
    TWebAPIClient::TRequest request;
    request.Method = R.Method;
    request.URL = FAPIURL + R.Path;
    request.Body = R.Body;
    if (!R.ContentType.isEmpty()) request.Headers.append(qMakePair(QByteArray("Content-Type"), R.ContentType));
    return CheckedStatus(FAPI->Send(request), R.Ignore);
}

// R is a copy that both steps share by reference: what Prepare writes into it is what DoRequest
// sends, while the caller's request stays as it was.
int TGCalendars::Request(TGRequest R) {
    return RequestFrame(
        [&] {
            if (R.Prepare) R.Prepare(R);
            CheckToken();
        },
        [&] { return DoRequest(R); }, R.RateLimit);
}

// Both palettes are emptied first, so a status other than 200 leaves them empty. QJsonObject
// iterates in the text order of its keys, so an index is not a key: with the keys "1", "2" and
// "10", index 1 is "10".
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

// The old list is dropped before the first page is asked for, so an error halfway leaves the pages
// read so far. Each page is parsed into new calendars before the next request overwrites the
// answer.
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
            // Indexed by TCalendarAccessRole, so both must keep the same order: marWriter is 3 and
            // gives "writer", marNoRestrictions is 0 and gives null, which sends no parameter.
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
            // The sync token is no longer accepted; the clearer text tells the caller to load
            // again without one.
            if (e.Status() == 410) throw EHTTPStatusError(410, QStringLiteral("Full sync required by server"));
            throw;
        }
        if (status != 200) return;
        const QJsonObject answer = FAPI->AnswerObject();
        // Overwritten on each page, so the value that stays is that of the last page read.
        FNextSyncToken = answer.value(QLatin1String("nextSyncToken")).toString();
        pageToken = answer.value(QLatin1String("nextPageToken")).toString();
        for (const QJsonValue& item : answer.value(QLatin1String("items")).toArray())
            NewCalendar()->SetJSON(QString::fromUtf8(QJsonDocument(item.toObject()).toJson()));
        if (pageToken.isEmpty()) return;
        // A token met before means the pages run in a circle; GoogleMaxPages stops a listing whose
        // tokens keep changing without end.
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

// The time zone is looked up before the new calendar joins the list, so it can not find itself.
// The first calendar thus starts with "Etc/GMT", later ones with the zone of the primary calendar
// or, when none is marked, of the first.
TGCalendar* TGCalendars::NewCalendar() {
    auto calendar = std::make_unique<TGCalendar>(this);
    if (const TGCalendar* primary = GetPrimaryCalendar()) calendar->FTimeZone = primary->TimeZone();
    else calendar->FTimeZone = QStringLiteral("Etc/GMT");
    FCalendars.push_back(std::move(calendar));
    return FCalendars.back().get();
}

// The calendar leaves FCalendars only after a request went through; an exception keeps it in the
// list. The statuses 404 and 410 count as success because the calendar is already gone from the
// server.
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

// Without a calendar marked primary the first one stands in; null only when the list is empty.
TGCalendar* TGCalendars::GetPrimaryCalendar() const {
    for (const auto& calendar : FCalendars)
        if (calendar->IsPrimary()) return calendar.get();
    return FCalendars.empty() ? nullptr : FCalendars.front().get();
}

// An index outside the palette throws std::out_of_range, a negative one too, since it turns into a
// huge size_t.
TGColor TGCalendars::GetCalendarColor(int Index) const {
    return GoogleColorToColor(FCalendarColors.at(size_t(Index)).second);
}
TGColor TGCalendars::GetEventColor(int Index) const {
    return GoogleColorToColor(FEventColors.at(size_t(Index)).second);
}
// Two results need telling apart: 0 for an unknown key, which is also black, and -1 for a known
// key whose text is not a colour.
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

// Works on the server only: no calendar or event held in memory is changed here, so the caller has
// to bring its own lists up to date.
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
