/*
 * Talks to Microsoft Graph for one signed-in user and fills the client's caches of calendars,
 * contacts, tasks, folders and messages. Graph requests on the main connection go through Cycle,
 * which gets a token from CheckToken, sends, and after a refused token renews it and sends once
 * more. LoadCollection turns a kind, folder and delta token into addresses, and LoadPages walks
 * the pages and hands them back for building. AskAhead and the page prefetch use connections and
 * threads of their own to save waiting; when such a request does not get through, the main
 * connection asks again.
 */
#include "mail/transfer/graph/OutlookCom.h"

#include "core/settings/LogFiles.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/graph/OCItems.h"

#include <QBuffer>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <QScopeGuard>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString OutlookAuthorizationError = QStringLiteral("Authorization error");
const QString OutlookInvalidResponse = QStringLiteral("Invalid server response");
const QString OutlookDefaultScopes =
    QStringLiteral("User.Read Calendars.ReadWrite Contacts.ReadWrite Tasks.ReadWrite Mail.Send "
                   "Mail.ReadWrite offline_access");
} // namespace

std::atomic<TLog*> OutlookComLog{nullptr};
QString GraphTimeZone = OCSystemGraphTimeZone();

// Each optional piece ends with a space, so any combination joins into a valid list. The fixed
// tail includes offline_access, which is what makes the server issue a refresh token.
QString MSGraphScopes(bool Calendars, bool Tasks, bool Files, bool Contacts, bool Mail) {
    QString text;
    if (Calendars) text += QStringLiteral("Calendars.ReadWrite ");
    if (Contacts) text += QStringLiteral("Contacts.ReadWrite ");
    if (Tasks) text += QStringLiteral("Tasks.ReadWrite ");
    if (Files) text += QStringLiteral("Files.ReadWrite.AppFolder Sites.ReadWrite.All ");
    if (Mail)
        text += QStringLiteral("IMAP.AccessAsUser.All SMTP.Send ") +
                QStringLiteral("POP.AccessAsUser.All Mail.Send ");
    return text + QStringLiteral("Mail.ReadWrite User.ReadBasic.All User.Read offline_access");
}

bool IsItemNotFound(const std::exception& E) {
    return dynamic_cast<const EOCItemNotFound*>(&E) != nullptr;
}

QString OCQueryValue(const QString& Text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

// "/messages" with "$top=10" becomes "/messages?$top=10", and a following "$select=id" is joined
// with "&". Param must already be encoded.
QString AddURLParam(const QString& URL, const QString& Param) {
    return URL + (URL.contains(u'?') ? u'&' : u'?') + Param;
}

// Recognises a delta entry for an object that is gone. It needs the reason "deleted" and an id;
// with any other reason the entry is no removal, and ID stays untouched.
bool ReadRemovedEntryID(const QJsonObject& Object, QLatin1String Prefix, QString& ID) {
    const QJsonValue removed = Object.value(QLatin1String("@removed"));
    if (!removed.isObject() || JSONValueText(removed.toObject().value(QLatin1String("reason"))) != u"deleted" ||
        !Object.contains(QLatin1String("id")))
        return false;
    ID = JSONValueText(Object.value(QLatin1String("id")));
    // The id may come wrapped in an entity path: with the prefix Tasks(' the text Tasks('abc')
    // loses its first 7 characters and then everything from the last ') on, which leaves abc.
    if (ID.startsWith(Prefix, Qt::CaseInsensitive)) {
        ID = ID.mid(Prefix.size());
        if (const qsizetype close = ID.lastIndexOf(QLatin1String("')")); close >= 0) ID.truncate(close);
    }
    return true;
}

QString JSONValueText(const QJsonValue& Value) {
    switch (Value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return Value.toString();
    case QJsonValue::Bool:
        return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // The number's JSON text: integers without a fraction.
        const QJsonDocument doc(QJsonArray{Value});
        // A QJsonDocument takes only an array or object at its top, so the number is wrapped: 42
        // is written as [42], and mid(1, 2) cuts the brackets off.
        const QByteArray text = doc.toJson(QJsonDocument::Compact);
        return QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(Value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(Value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// Undefined means the key is missing, which a caller can tell from Null, a member that is present
// with the value null.
QJsonValue FindJSONMember(const QJsonObject& Object, const QString& Key) {
    for (auto it = Object.constBegin(); it != Object.constEnd(); ++it)
        if (it.key() == Key) return it.value();
    return QJsonValue(QJsonValue::Undefined);
}

// Throws for text that does not parse as well as for a top level that is no object, so callers can
// read members straight away. The error's status 0 tells that no HTTP error status is behind it.
QJsonObject CheckJSONObject(const QByteArray& Reply) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Reply, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EOutlookComError(0, OutlookInvalidResponse);
    return document.object();
}

namespace {

// Depth-first through the members in order: the first non-empty Name.
QString OutlookFindMember(const QJsonObject& Object, const QString& Name, int Depth) {
    // Bounds the recursion, so that a deeply nested answer cannot use up the stack.
    if (Depth > 64) return {};
    for (auto it = Object.constBegin(); it != Object.constEnd(); ++it) {
        QString found;
        // A member of the right name is taken as text even when it is an object, and is then not
        // searched itself. Arrays under other names are not entered.
        if (it.key() == Name)
            found = JSONValueText(it.value());
        else if (it.value().isObject())
            found = OutlookFindMember(it.value().toObject(), Name, Depth + 1);
        // An empty match does not end the search: an empty "message" gives way to a filled one
        // further on.
        if (!found.isEmpty()) return found;
    }
    return {};
}

QString OutlookFindMember(const QString& Text, const QString& Name) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    if (!document.isObject()) return {};
    return OutlookFindMember(document.object(), Name, 0);
}

} // namespace

QString FindJSONMessage(const QString& Text) {
    return OutlookFindMember(Text, QStringLiteral("message"));
}

QString FindJSONCode(const QString& Text) {
    return OutlookFindMember(Text, QStringLiteral("code"));
}

QString GetOAuthError(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    if (!document.isObject()) return {};
    const QJsonValue error = document.object().value(QLatin1String("error"));
    // The token endpoint sends "error" as a plain string. An object under that name, as Graph's
    // own errors have, gives an empty result, and the caller falls back to the status line.
    if (!error.isString()) return {};
    QString result = error.toString().trimmed();
    QString description = JSONValueText(document.object().value(QLatin1String("error_description")));
    // Only the first line of the description is kept: "invalid_grant" with "Expired.\r\nTrace 1"
    // becomes "invalid_grant: Expired."
    const qsizetype cut = description.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (cut >= 0) description.truncate(cut);
    description = description.trimmed();
    if (!description.isEmpty()) result += QStringLiteral(": ") + description;
    return result;
}

TDateTime ParseGraphDateTime(const QString& Text) {
    if (Text.isEmpty()) return TDateTime();
    return ParseISODateTime(Text);
}

QString DeltaTokenOfLink(const QString& Link) {
    const qsizetype at = Link.toLower().indexOf(QLatin1String("deltatoken"));
    if (at < 0) return {};
    // Skips the 10 letters and the equals sign: in "$deltatoken=abc&$top=5" the name is at 1, the
    // token begins at 12, and cutting at the ampersand leaves "abc". The token keeps the encoding
    // it had in the link.
    QString token = Link.mid(at + 11);
    const qsizetype amp = token.indexOf(u'&');
    if (amp >= 0) token.truncate(amp);
    return token;
}

QString OCPathSegment(const QString& Text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

// The query of a continued delta request. The token is the service's own
// text: only what would break the query is encoded.
static QString OCDeltaQuery(const QString& Token) {
    // The percent sign is among the characters left alone, because a token cut from a link is
    // already encoded; encoding it again would turn %2B into %252B.
    return QStringLiteral("/delta?$deltatoken=") +
           QString::fromLatin1(QUrl::toPercentEncoding(Token, "%-._~!$'()*+,;=:@/?"));
}

// The order matters: the redirect address and the trusted origins are built from the two base
// addresses read first.
TOutlookCom::TOutlookCom() : FAPI(std::make_unique<TWebAPIClient>()) {
    FAuthURL = WebAPIBaseURL(Settings::CloudApps::MicrosoftAuthURL.Get());
    FGraphURL = WebAPIBaseURL(Settings::CloudApps::MicrosoftGraphURL.Get());
    RedirectURI = FAuthURL + QStringLiteral("/common/oauth2/nativeclient");
    // The token goes to Graph and the Outlook resource only (an upload's
    // status address included); the renewal carries none.
    FTrustedOrigins = {FGraphURL, QStringLiteral("https://") + Settings::CloudApps::OutlookResourceHost.Get().trimmed()};
    FAPI->SetTrustedOrigins(FTrustedOrigins);
    THTTPClient& http = FAPI->HTTP();
    http.KeepCookies = true;
    http.HandleRedirects = true;
    http.MaxRedirects = 2;
    http.ConnectTimeoutMs = 600000;
    http.ReadTimeoutMs = 600000;
    // The client's one handle keeps its connection open between requests
    // (keep-alive): a sync's listing pages, probe and follow-up requests do
    // not each pay a new TCP and TLS set-up.
    http.FreshConnection = false;
}

// A connection of AskAhead with the thread that runs its requests, one at
// a time; the thread lives as long as the lane, so that neither a thread
// nor a connection is made per request.
struct TOutlookCom::TAheadLane {
    TWebAPIClient API;
    std::mutex Lock;
    std::condition_variable Wake;
    // The one request waiting to be run, empty when there is none. Post overwrites it, so a lane
    // must not get another request while it is Busy.
    std::function<void()> Job;
    bool Stop = false;
    // Read and written outside Lock, so AskAhead, TakeAskedAhead and DropAskedAhead have to be
    // called from one thread.
    bool Busy = false; // a request of FAsked is on it
    // Must stay the last member: members are initialised in order of declaration, and the thread
    // uses Lock, Wake, Job and Stop as soon as it starts.
    std::thread Thread;

    TAheadLane() : Thread([this] { Run(); }) {}
    // Stop is set under Lock, so the thread cannot miss it between testing the condition and going
    // to sleep. The join then waits for a request that is still running.
    ~TAheadLane() {
        {
            std::lock_guard lock(Lock);
            Stop = true;
        }
        Wake.notify_one();
        Thread.join();
    }
    void Post(std::function<void()> Work) {
        {
            std::lock_guard lock(Lock);
            Job = std::move(Work);
        }
        Wake.notify_one();
    }
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(Lock);
                Wake.wait(lock, [this] { return Stop || Job; });
                // No job here means that Stop woke the thread. A job posted before the stop is
                // still run, so whoever waits for its promise gets a value.
                if (!Job) return;
                job = std::move(Job);
                Job = nullptr;
            }
            // Run without the lock, so that Post and the destructor are not blocked for the length
            // of a request.
            job();
        }
    }
};

// What came for a request asked ahead: no status when it failed on the way.
struct TAheadAnswer {
    int Status = 0;
    QByteArray ContentType;
    QByteArray Body;
    QJsonObject Object;            // a status 200's, read on the lane
    std::exception_ptr ParseError; // a status 200's that is no JSON object
};

// One request asked ahead. URL and Headers together are the key by which TakeAskedAhead finds it;
// Lane is borrowed from FAheadLanes, which owns it.
struct TOutlookCom::TAsked {
    QString URL;
    THTTPHeaders Headers;
    TAheadLane* Lane = nullptr;
    std::future<TAheadAnswer> Answer;
};

// Requests still out are cancelled first, since destroying a lane joins its thread and would
// otherwise wait until its request ended by itself.
TOutlookCom::~TOutlookCom() {
    DropAskedAhead();
}

// Copies the main connection's proxy, limits and certificate file to a side connection. It is
// called before each use of one, so later changes to the settings reach it. The access token is
// not included; the callers set it.
void TOutlookCom::ConfigureSide(TWebAPIClient& Side) const {
    THTTPClient& http = Side.HTTP();
    const THTTPClient& own = FAPI->HTTP();
    SetupHTTPClient(http, int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
    http.KeepCookies = own.KeepCookies;
    http.HandleRedirects = own.HandleRedirects;
    http.MaxRedirects = own.MaxRedirects;
    http.ConnectTimeoutMs = own.ConnectTimeoutMs;
    http.ReadTimeoutMs = own.ReadTimeoutMs;
    http.CAFile = own.CAFile;
}

void TOutlookCom::AskAhead(const QString& URL, const THTTPHeaders& Headers) {
    // Without a token nothing is asked ahead, because getting one may mean a renewal or a sign-in,
    // which CheckToken does on the main path.
    if (FAPI->AccessToken.isEmpty()) return;
    // Asked for once: the first answer is the one taken.
    for (const auto& asked : FAsked)
        if (asked->URL == URL && asked->Headers == Headers) return;
    TAheadLane* lane = nullptr;
    // An idle lane is used again, so a new one is made only when all the others have a request
    // out.
    for (const auto& l : FAheadLanes)
        if (!l->Busy) {
            lane = l.get();
            break;
        }
    if (!lane) {
        FAheadLanes.push_back(std::make_unique<TAheadLane>());
        lane = FAheadLanes.back().get();
        lane->API.SetTrustedOrigins(FTrustedOrigins);
    }
    // The lane is idle here, so its client can be set up without a lock. This has to be finished
    // before Post hands the client to the lane's thread.
    ConfigureSide(lane->API);
    lane->API.AccessToken = FAPI->AccessToken;
    lane->API.HTTP().ResetCancel();
    lane->Busy = true;
    auto asked = std::make_unique<TAsked>();
    asked->URL = URL;
    asked->Headers = Headers;
    asked->Lane = lane;
    // Shared because std::function needs a callable that can be copied, while a std::promise can
    // only be moved.
    auto promise = std::make_shared<std::promise<TAheadAnswer>>();
    asked->Answer = promise->get_future();
    TWebAPIClient* api = &lane->API;
    lane->Post([api, promise, URL, Headers] {
        TAheadAnswer answer;
        try {
            TWebAPIClient::TRequest request;
            request.Method = "GET";
            request.URL = URL;
            request.Headers = Headers;
            answer.Status = api->Send(request);
            answer.ContentType = api->HTTP().ContentType();
            answer.Body = api->Answer();
            if (answer.Status == 200) {
                // Kept apart from a failed request: TakeAskedAhead rethrows a parse error, but
                // asks again when the status is 0.
                try {
                    answer.Object = CheckJSONObject(answer.Body);
                } catch (...) {
                    answer.ParseError = std::current_exception();
                }
            }
        } catch (...) {
            // An exception leaving the lane's thread would end the program. The fresh answer has
            // status 0, which stands for a request that failed on the way.
            answer = TAheadAnswer();
        }
        // Reached on success and on failure alike, since TakeAskedAhead and DropAskedAhead both
        // wait for this value.
        promise->set_value(std::move(answer));
    });
    FAsked.push_back(std::move(asked));
}

// Waits for the matching request, takes it off the list and returns its status. 0 means that
// nothing was asked under this address and these headers, or that the request has to be made the
// usual way. Other error statuses throw as they would on the main connection.
int TOutlookCom::TakeAskedAhead(const QString& URL, const THTTPHeaders& Headers, QJsonObject& Answer,
                                TOCErrorForm Form, QByteArray* ContentType) {
    for (auto it = FAsked.begin(); it != FAsked.end(); ++it) {
        TAsked& asked = **it;
        if (asked.URL != URL || asked.Headers != Headers) continue;
        TAheadAnswer answer = asked.Answer.get();
        // The lane is freed and the entry removed before anything below can throw; otherwise the
        // lane would stay busy and the emptied future could be waited on again.
        asked.Lane->Busy = false;
        FAsked.erase(it);
        // A request that did not arrive, or whose token was refused, is
        // made again the usual way (with the renewal of the token).
        if (answer.Status == 0 || answer.Status == 401 || answer.Status == 403) return 0;
        if (ContentType) *ContentType = answer.ContentType;
        if (answer.Status >= 400) RaiseAnswerOf(answer.Status, Form, answer.Body, answer.ContentType);
        if (answer.ParseError) std::rethrow_exception(answer.ParseError);
        Answer = std::move(answer.Object);
        return answer.Status;
    }
    return 0;
}

// A request still out is cancelled; repeated until it is over, since a
// cancel that comes before the request starts is cleared by it.
void TOutlookCom::DropAskedAhead() {
    for (const auto& asked : FAsked) {
        while (asked->Answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            asked->Lane->API.HTTP().Cancel();
        asked->Lane->Busy = false;
    }
    FAsked.clear();
}

QString TOutlookCom::MailFolderURL(const QString& FolderID) const {
    return FGraphURL + QStringLiteral("/v1.0/me/mailFolders/") + OCPathSegment(FolderID);
}

QString TOutlookCom::MailDeltaURL(const QString& FolderID, const QString& DeltaToken) const {
    return FGraphURL + QStringLiteral("/v1.0/me/mailFolders/") + OCPathSegment(FolderID.trimmed()) +
           QStringLiteral("/messages") + OCDeltaQuery(DeltaToken);
}

QString TOutlookCom::LoadMailMessagesLatestToken(const QString& FolderID) {
    BeginOperation();
    const int status = RunRequest("GET", MailDeltaURL(FolderID, QStringLiteral("latest")), DeltaHeaders());
    if (status != 200) return {};
    const QJsonObject answer = CheckJSONObject(FAPI->Answer());
    // Messages or further pages in the answer mean that it is not a bare token. Handing out its
    // token would pass over that content unread, so the caller gets an empty text.
    if (answer.contains(QLatin1String("@odata.nextLink")) || !answer.value(QLatin1String("value")).toArray().isEmpty())
        return {};
    return DeltaTokenOfLink(JSONValueText(answer.value(QLatin1String("@odata.deltaLink"))));
}

THTTPHeaders TOutlookCom::DeltaHeaders() const {
    THTTPHeaders headers;
    headers.push_back({"Prefer", "odata.track-changes"});
    // With Top at 0 or below the page size is left to the server. It travels in a second Prefer
    // header beside the tracking one.
    if (Top > 0) headers.push_back({"Prefer", "odata.maxpagesize=" + QByteArray::number(Top)});
    return headers;
}

void TOutlookCom::SetRefreshToken(const QString& Value) {
    // Setting the same token again keeps the access token. A different one drops it, since it came
    // from the earlier grant, and the next CheckToken renews with the new value.
    if (Value == FAPI->RefreshToken) return;
    FAPI->RefreshToken = Value;
    FAPI->AccessToken.clear();
}

QString TOutlookCom::RefreshToken() const {
    return FAPI->RefreshToken;
}

void TOutlookCom::SetAccessToken(const QString& Value) {
    FAPI->AccessToken = Value;
}

QString TOutlookCom::AccessToken() const {
    return FAPI->AccessToken;
}

// Passes the whole set of proxy values to the main connection, so the setters may be called in any
// order. Side connections get them from ConfigureSide at their next use.
void TOutlookCom::ApplyProxy() {
    SetupHTTPClient(FAPI->HTTP(), int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

void TOutlookCom::SetProxyServer(const QString& Host) {
    FProxyServer = Host;
    ApplyProxy();
}

void TOutlookCom::SetProxyPort(quint16 Port) {
    FProxyPort = Port;
    ApplyProxy();
}

void TOutlookCom::SetProxyUsername(const QString& User) {
    FProxyUsername = User;
    ApplyProxy();
}

void TOutlookCom::SetProxyPassword(const QString& Password) {
    FProxyPassword = Password;
    ApplyProxy();
}

void TOutlookCom::SetProxyType(TProxyType Type) {
    FProxyType = Type;
    ApplyProxy();
}

THTTPClient& TOutlookCom::HTTP() {
    return FAPI->HTTP();
}

void TOutlookCom::SetLog(std::function<void(const QString&)> Log) {
    FAPI->OnLog = std::move(Log);
}

const QByteArray& TOutlookCom::Answer() const {
    return FAPI->Answer();
}

QJsonObject TOutlookCom::AnswerObject() const {
    return FAPI->AnswerObject();
}

QString TOutlookCom::Scopes() const {
    return CustomScopes.isEmpty() ? OutlookDefaultScopes : CustomScopes;
}

QByteArray TOutlookCom::FormValue(const QString& Text) const {
    return QUrl::toPercentEncoding(Text);
}

void TOutlookCom::LogException(const QString& Text) const {
    // Loaded once, so the pointer that is tested is also the one used, even when another thread
    // changes the log in between.
    if (TLog* log = OutlookComLog.load()) log->Add(QStringLiteral("HTTP Exception: ") + Text);
}

// The sign-in page's address. OAuth requires the redirect address here to match the one that
// GetTokens sends with the code, so both take it from RedirectURI.
QString TOutlookCom::GetCodeURL() const {
    return FAuthURL + QStringLiteral("/common/oauth2/v2.0/authorize?client_id=") +
           OCQueryValue(ApplicationID) + QStringLiteral("&prompt=login&scope=") + OCQueryValue(Scopes()) +
           QStringLiteral("&response_type=code&redirect_uri=") + OCQueryValue(RedirectURI);
}

// Exchanges the code from the sign-in for tokens. It sends directly and not through Cycle, because
// Cycle calls CheckToken, which itself ends in this method when no other way to a token is left.
void TOutlookCom::GetTokens(const QString& Code) {
    const QByteArray form = "client_id=" + FormValue(ApplicationID) +
                            "&redirect_uri=" + FormValue(RedirectURI) + "&code=" + FormValue(Code) +
                            "&scope=" + FormValue(Scopes()) + "&grant_type=authorization_code";
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = FAuthURL + QStringLiteral("/common/oauth2/v2.0/token");
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.Body = form;
    request.Bearer = false;
    const int status = FAPI->Send(request);
    if (status >= 400) {
        const QString body = QString::fromUtf8(FAPI->Answer());
        LogException(body);
        const QString error = GetOAuthError(body);
        // The server's own reason is preferred, as in "400 invalid_grant: Expired."; the plain
        // status line is used when the body holds none.
        if (!error.isEmpty()) throw EOutlookComError(status, QString::number(status) + u' ' + error);
        throw EOutlookComError(status, HTTPStatusLine(status));
    }
    const QJsonObject answer = CheckJSONObject(FAPI->Answer());
    // A reply without a refresh token leaves the one already held in place.
    if (answer.contains(QLatin1String("refresh_token")))
        FAPI->RefreshToken = JSONValueText(answer.value(QLatin1String("refresh_token")));
    FAPI->AccessToken = JSONValueText(answer.value(QLatin1String("access_token")));
    // A grant without a token is no sign-in.
    if (FAPI->AccessToken.isEmpty()) throw EOutlookComError(status, OutlookInvalidResponse);
}

// Does nothing when an access token is there, otherwise renews it with the refresh token, and as
// the last resort asks for a sign-in through OnAuthorizationCodeRequest. It does not test whether
// the token at hand is still accepted: Cycle clears one the server refuses and calls this again.
void TOutlookCom::CheckToken() {
    if (!FAPI->AccessToken.isEmpty()) return;
    QString refusal;
    if (!FAPI->RefreshToken.isEmpty()) {
        const QByteArray form = "client_id=" + FormValue(ApplicationID) +
                                "&redirect_uri=" + FormValue(RedirectURI) +
                                "&refresh_token=" + FormValue(FAPI->RefreshToken) +
                                "&scope=" + FormValue(Scopes()) + "&grant_type=refresh_token";
        TWebAPIClient::TRequest request;
        request.Method = "POST";
        request.URL = FAuthURL + QStringLiteral("/common/oauth2/v2.0/token");
        request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.Body = form;
        request.Bearer = false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int status = FAPI->Send(request);
            if (status == 200) {
                const QJsonObject answer = CheckJSONObject(FAPI->Answer());
                FAPI->AccessToken = JSONValueText(answer.value(QLatin1String("access_token")));
                // The server may issue a new refresh token with a renewal, which then replaces the
                // old one; a reply without one leaves the old in use.
                if (answer.contains(QLatin1String("refresh_token")))
                    FAPI->RefreshToken = JSONValueText(answer.value(QLatin1String("refresh_token")));
                return;
            }
            // A status below 400 other than 200 brings no tokens. On the first pass the request is
            // sent once more; after the second the sign-in follows.
            if (status < 400) continue;
            const QString body = QString::fromUtf8(FAPI->Answer());
            LogException(body);
            const QJsonObject error = QJsonDocument::fromJson(FAPI->Answer()).object();
            const QString code = error.value(QLatin1String("error")).toString();
            // Only a refused grant retires the refresh token: a throttled or
            // failing service keeps it for the next run.
            const bool refused =
                (status == 400 || status == 401) &&
                (code == u"invalid_grant" || code == u"invalid_client" || code == u"unauthorized_client");
            // A 503 ends here with an error and the refresh token kept, while a 400 with
            // "invalid_grant" goes on below and clears it. The status error is rethrown as
            // EOutlookComError, the type the other failures here use.
            if (!refused) {
                try {
                    FAPI->RaiseStatus();
                } catch (const EHTTPStatusError& e) {
                    throw EOutlookComError(e.Status(), e.Message());
                }
            }
            refusal = GetOAuthError(body);
            FAPI->RefreshToken.clear();
        }
    }
    // With no handler there is nobody to ask for a sign-in. The error carries the server's reason
    // for the refusal, or an empty text when there was no refresh token to try.
    if (!OnAuthorizationCodeRequest) throw EOCAuthorizationError(FAPI->Status(), refusal);
    QString code;
    OnAuthorizationCodeRequest(*this, GetCodeURL(), code);
    GetTokens(code);
}

// Clears a cancel left over from an earlier operation. It belongs at the start only: between the
// pages or repeats of one operation it would wipe out a cancel that came meanwhile.
void TOutlookCom::BeginOperation() {
    FCancel = false;
    FAPI->HTTP().ResetCancel();
}

// The flag ends the loops in Cycle and LoadPages at their next check, and the second call stops
// the transfer running on the main connection. A prefetch still out is ended by LoadPages as it
// returns.
void TOutlookCom::CancelProgress() {
    FCancel = true;
    FAPI->HTTP().Cancel();
}

void TOutlookCom::RaiseAnswer(int Status, TOCErrorForm Form) const {
    RaiseAnswerOf(Status, Form, FAPI->Answer(), FAPI->HTTP().ContentType());
}

// Never returns: each path ends in a throw. Body and content type are parameters, so an answer
// fetched on a lane raises the same errors as one from the main connection.
void TOutlookCom::RaiseAnswerOf(int Status, TOCErrorForm Form, const QByteArray& body, const QByteArray& ContentType) {
    if (ContentType.toLower().contains("application/json")) {
        const QString message = FindJSONMessage(QString::fromUtf8(body));
        // Only callers that asked for oefNotFound get the separate type that IsItemNotFound
        // recognises; for the others a 404 is an ordinary error.
        if (Form == oefNotFound && Status == 404) throw EOCItemNotFound(message);
        if (Form == oefAccount) {
            const QString code = FindJSONCode(QString::fromUtf8(body));
            // The account form joins both parts, as in "code: message", and uses whichever is
            // there when one is missing. With neither, the status line below is thrown.
            if (!code.isEmpty() && !message.isEmpty())
                throw EOutlookComError(Status, code + QStringLiteral(": ") + message);
            if (!code.isEmpty() || !message.isEmpty())
                throw EOutlookComError(Status, code.isEmpty() ? message : code);
        } else {
            throw EOutlookComError(Status, message);
        }
    }
    throw EOutlookComError(Status, HTTPStatusLine(Status));
}

// Sends until there is an answer to return or raise. A first 401 or 403 clears the access token,
// so CheckToken gets a new one and the request goes out again; a second one is raised as an error.
// Send can therefore run twice and must build its request afresh each time.
int TOutlookCom::Cycle(const std::function<int()>& Send, TOCErrorForm Form) {
    bool reauthorised = false;
    for (;;) {
        CheckToken();
        const int status = Send();
        if (status < 400) return status;
        if (!reauthorised && (status == 401 || status == 403)) {
            // 0 is no HTTP status and marks a cancelled operation. Returning here keeps a cancel
            // from leading to a renewal or a sign-in prompt.
            if (FCancel) return 0;
            FAPI->AccessToken.clear();
            reauthorised = true;
            continue;
        }
        RaiseAnswer(status, Form);
    }
}

int TOutlookCom::RunRequest(const QByteArray& Method, const QString& URL, const THTTPHeaders& Headers,
                            TOCErrorForm Form) {
    return Cycle(
        [&] {
            TWebAPIClient::TRequest request;
            request.Method = Method;
            request.URL = URL;
            request.Headers = Headers;
            return FAPI->Send(request);
        },
        Form);
}

int TOutlookCom::Request(const QByteArray& Method, const QString& Path, const QByteArray& Body,
                         const QByteArray& ContentType) {
    BeginOperation();
    const int status = Cycle([&] {
        TWebAPIClient::TRequest request;
        request.Method = Method;
        request.URL = FGraphURL + QStringLiteral("/v1.0") + Path;
        request.Body = Body;
        if (!Body.isEmpty()) request.Headers.push_back({"Content-Type", ContentType});
        return FAPI->Send(request);
    });
    if (status == 0) throw EOutlookComError(0, QStringLiteral("Cancelled"));
    return status;
}

int TOutlookCom::Request(const QByteArray& Method, const QString& Path, QIODevice& Source, qint64 Size,
                         const QByteArray& ContentType) {
    // The position is remembered rather than taken as 0, so a caller can pass a stream whose
    // content starts further in.
    const qint64 start = Source.pos();
    BeginOperation();
    const int status = Cycle([&] {
        // On a repeat the stream stands where the first attempt left it, and without going back
        // the server would get a cut-off body.
        if (!Source.seek(start))
            throw EOutlookComError(0, QStringLiteral("The message could not be read again"));
        TWebAPIClient::TRequest request;
        request.Method = Method;
        request.URL = FGraphURL + QStringLiteral("/v1.0") + Path;
        request.Source = &Source;
        request.SourceSize = Size;
        request.Headers.push_back({"Content-Type", ContentType});
        return FAPI->Send(request);
    });
    if (status == 0) throw EOutlookComError(0, QStringLiteral("Cancelled"));
    return status;
}

void TOutlookCom::DeleteRequest(const QString& URL) {
    BeginOperation();
    RunRequest("DELETE", URL);
}

QString TOutlookCom::JSONRequest(const QByteArray& Method, const QString& URL, const QString& Body) {
    BeginOperation();
    const QByteArray body = Body.toUtf8();
    const int status = Cycle([&] {
        TWebAPIClient::TRequest request;
        request.Method = Method;
        request.URL = URL;
        request.Body = body;
        request.Headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
        return FAPI->Send(request);
    });
    // Other outcomes, such as 204 without a body or the 0 of a cancel, give an empty text.
    // TOCTask::Store and Complete take that as nothing to read back.
    if (status == 200 || status == 201) return QString::fromUtf8(FAPI->Answer());
    return {};
}

void TOutlookCom::GetAccountInfo() {
    // Emptied before the request, so that a failed read does not leave an earlier account's data
    // behind.
    FUserID.clear();
    FUserDisplayName.clear();
    FUserEMail.clear();
    BeginOperation();
    const int status = RunRequest("GET", FGraphURL + QStringLiteral("/v1.0/me"), {}, oefAccount);
    if (status != 200) return;
    const QJsonObject me = CheckJSONObject(FAPI->Answer());
    // Accepts two spellings of a member. Presence decides and not content: a first name that is
    // present with null wins and gives an empty text.
    auto either = [&](const char* First, const char* Second) {
        const QLatin1String first(First);
        return JSONValueText(me.contains(first) ? me.value(first) : me.value(QLatin1String(Second)));
    };
    FUserDisplayName = either("displayName", "DisplayName");
    FUserID = either("id", "Id");
    FUserEMail = either("userPrincipalName", "EmailAddress");
}

QString TOutlookCom::UserEMail() {
    // An empty id means the account was not read yet. If a read brings no id, the next call to any
    // of the three getters asks the server again.
    if (FUserID.isEmpty()) GetAccountInfo();
    return FUserEMail;
}

QString TOutlookCom::UserName() {
    if (FUserID.isEmpty()) GetAccountInfo();
    return FUserDisplayName;
}

QString TOutlookCom::UserID() {
    if (FUserID.isEmpty()) GetAccountInfo();
    return FUserID;
}

TWebAPIClient& TOutlookCom::PrefetchClient() {
    // Made at the first load that prefetches and kept for later ones. The trusted origins are
    // fixed once, the connection settings renewed below at each call.
    if (!FPrefetchAPI) {
        FPrefetchAPI = std::make_unique<TWebAPIClient>();
        FPrefetchAPI->SetTrustedOrigins(FTrustedOrigins);
    }
    // The worker's connection settings, as they are now.
    ConfigureSide(*FPrefetchAPI);
    return *FPrefetchAPI;
}

// Walks a listing page by page, calls Page for them in order and returns the delta token of the
// final link. The result is empty when there is no such link, when a status other than 200 came or
// when the load was cancelled. AfterFirst runs once, after the first answer or its failure.
QString TOutlookCom::LoadPages(const QString& FirstURL, const QString& DeltaURL, bool TrackChanges,
                               TOCErrorForm Form, const std::function<void(const QJsonObject&)>& Page,
                               const std::function<void()>& AfterFirst, bool RepeatDeltaLink) {
    BeginOperation();
    const QUrl graph(FGraphURL);
    QSet<QString> asked;
    const auto linkAllowed = [&](const QString& Link) {
        // Ports are compared as written: no port counts as -1, so a link that spells out 443 does
        // not match a base address without a port.
        const QUrl url(Link);
        return !asked.contains(Link) && url.scheme().compare(graph.scheme(), Qt::CaseInsensitive) == 0 &&
               url.host().compare(graph.host(), Qt::CaseInsensitive) == 0 && url.port(-1) == graph.port(-1);
    };
    // A link is followed only once and only to Graph itself: no endless
    // paging, and the token never travels elsewhere.
    auto checkLink = [&](const QString& Link) {
        if (!linkAllowed(Link)) throw EOutlookComError(0, OutlookInvalidResponse);
    };
    // The next page asked for on the second connection, read there too: its
    // address, and its answer when it came whole. A cancel is repeated until
    // the request is over, since one that comes before it starts is cleared.
    struct TPrefetchedPage {
        bool Whole = false;
        QJsonObject Answer;
        // The page's messages built there too (its "value" then taken out).
        bool Built = false;
        std::vector<std::unique_ptr<TOCMailMessage>> Messages;
    };
    std::vector<std::unique_ptr<TOCMailMessage>> prebuilt;
    bool built = false;
    TWebAPIClient* side = PrefetchPages ? &PrefetchClient() : nullptr;
    QString prefetchedURL;
    std::future<TPrefetchedPage> prefetched;
    const auto endPrefetch = [&] {
        // The wait is cut into 20 ms steps so that the cancel can be repeated. The get() below
        // empties the future, which makes a second call of this harmless.
        while (prefetched.valid() && prefetched.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            side->HTTP().Cancel();
        if (prefetched.valid()) prefetched.get();
        prefetchedURL.clear();
    };
    // Covers every way out, exceptions included. The thread works with the side connection and
    // this client, so it must not outlast the call. Declared after the future, the guard also runs
    // before the future is destroyed.
    const auto prefetchGuard = qScopeGuard(endPrefetch);
    FLoadSplit = TLoadSplit();
    using TClock = std::chrono::steady_clock;
    const auto seconds = [](TClock::time_point From) {
        return std::chrono::duration<double>(TClock::now() - From).count();
    };
    QString next;
    QString delta = DeltaURL;
    bool firstDelta = RepeatDeltaLink;
    bool first = true;
    for (;;) {
        const bool followingNext = !next.isEmpty();
        // A next link comes first, then a delta address, then the plain start. With a DeltaURL the
        // FirstURL is never asked, so options put only into FirstURL have no effect on a continued
        // sync.
        const QString url = followingNext ? next : !delta.isEmpty() ? delta : FirstURL;
        asked.insert(url);
        THTTPHeaders headers;
        if (TrackChanges && !followingNext) headers.push_back({"Prefer", "odata.track-changes"});
        if (Top > 0) headers.push_back({"Prefer", "odata.maxpagesize=" + QByteArray::number(Top)});
        int status = 0;
        bool fromSide = false;
        QJsonObject sideAnswer;
        const TClock::time_point asking = TClock::now();
        if (prefetched.valid()) {
            const bool same = prefetchedURL == url;
            if (same) {
                TPrefetchedPage page = prefetched.get();
                // A page that did not come whole leaves fromSide false and is asked for again
                // below, where an expired token is renewed and an error is raised properly.
                fromSide = page.Whole;
                sideAnswer = std::move(page.Answer);
                built = page.Whole && page.Built;
                prebuilt = std::move(page.Messages);
                prefetchedURL.clear();
            } else {
                endPrefetch();
            }
        }
        int taken = 0;
        // Only the first page is looked up among the requests asked ahead. It matches when address
        // and headers are equal, Top's page size included.
        if (!fromSide && first && !FAsked.empty()) {
            try {
                taken = TakeAskedAhead(url, headers, sideAnswer, Form);
            } catch (...) {
                // A failure counts as the first answer too; without this the caller's one-time
                // Select and Expand would carry over into its next load.
                if (AfterFirst) AfterFirst();
                throw;
            }
            fromSide = taken == 200;
        }
        if (fromSide) {
            status = 200;
        } else if (taken != 0) {
            status = taken;
        } else {
            try {
                status = RunRequest("GET", url, headers, Form);
            } catch (...) {
                if (first && AfterFirst) AfterFirst();
                throw;
            }
        }
        // The time this thread stood waiting. For a prefetched page that is only the rest of its
        // transfer, near 0 when it was ready beforehand.
        FLoadSplit.Waiting += seconds(asking);
        ++FLoadSplit.Pages;
        if (fromSide) ++FLoadSplit.Prefetched;
        if (first) {
            first = false;
            if (AfterFirst) AfterFirst();
        }
        // Also the way out of a cancelled request, whose status is 0.
        if (status != 200) return {};
        {
            const QJsonObject answer = fromSide ? sideAnswer : CheckJSONObject(FAPI->Answer());
            next = JSONValueText(answer.value(QLatin1String("@odata.nextLink")));
            delta = JSONValueText(answer.value(QLatin1String("@odata.deltaLink")));
            // Started before Page runs, so the next page travels while this one is handled. A link
            // that is not allowed is not fetched here; checkLink raises the error after the
            // present page was delivered.
            if (side && !next.isEmpty() && !FCancel && linkAllowed(next)) {
                THTTPHeaders nextHeaders;
                if (Top > 0) nextHeaders.push_back({"Prefer", "odata.maxpagesize=" + QByteArray::number(Top)});
                // Copied for each page, because a 401 on the main connection may have brought a
                // new token since the last one.
                side->AccessToken = FAPI->AccessToken;
                prefetchedURL = next;
                TOutlookCom* owner = FBuildPrefetched ? this : nullptr;
                // A copy made on this thread, so the worker does not read the member while it may
                // be assigned.
                std::function<void(TOCMailMessage&)> builtAhead = owner ? OnBuiltAhead : nullptr;
                prefetched = std::async(std::launch::async, [side, next, nextHeaders, owner, builtAhead]() {
                    TPrefetchedPage page;
                    try {
                        side->HTTP().ResetCancel();
                        TWebAPIClient::TRequest request;
                        request.Method = "GET";
                        request.URL = next;
                        request.Headers = nextHeaders;
                        if (side->Send(request) == 200) {
                            page.Answer = CheckJSONObject(side->Answer());
                            if (owner) {
                                // The array is taken out of the answer, so the elements exist only
                                // as built messages. The Page handler has to fetch them from
                                // FPrebuilt and would find no "value" here.
                                const QJsonArray values = page.Answer.take(QLatin1String("value")).toArray();
                                page.Messages.reserve(size_t(values.size()));
                                for (const QJsonValue& v : values) {
                                    page.Messages.push_back(std::make_unique<TOCMailMessage>(*owner));
                                    page.Messages.back()->LoadFromJSON(v.toObject());
                                    if (builtAhead) builtAhead(*page.Messages.back());
                                }
                                page.Built = true;
                            }
                            // Set last: if the request, the parsing or one message fails, the page
                            // counts as not received and the main connection asks for it again.
                            page.Whole = true;
                        }
                    } catch (...) {
                        page.Whole = false;
                        page.Messages.clear();
                    }
                    return page;
                });
            }
            const TClock::time_point handling = TClock::now();
            const auto handled = qScopeGuard([&] { FLoadSplit.Handling += seconds(handling); });
            // The built messages reach the Page handler through the members FPrebuilt and
            // FPrebuiltPage, since its parameter is only the JSON. The guard clears both even when
            // the handler throws.
            if (fromSide && built) {
                FPrebuilt = std::move(prebuilt);
                FPrebuiltPage = true;
                const auto forget = qScopeGuard([this] {
                    FPrebuiltPage = false;
                    FPrebuilt.clear();
                });
                Page(answer);
            } else {
                Page(answer);
            }
            built = false;
            prebuilt.clear();
        }
        if (!next.isEmpty()) {
            // The page just handled stays delivered, but the empty result keeps the caller from
            // storing a token for a listing that was broken off.
            if (FCancel) return {};
            checkLink(next);
            continue;
        }
        if (!delta.isEmpty()) {
            // A delta link that is one already asked for: the state did not
            // move on, nothing more to ask.
            if (!firstDelta || asked.contains(delta)) return DeltaTokenOfLink(delta);
            // With RepeatDeltaLink the first delta link is followed as well, and the delta link at
            // the end of that round gives the token. Without it the first delta link already ends
            // the load.
            firstDelta = false;
            if (FCancel) return {};
            checkLink(delta);
            continue;
        }
        return {};
    }
}

QString TOutlookCom::LoadCollection(TOCCollectionKind Kind, const QString& FolderID,
                                    const QString& DeltaToken, const QString& Mode) {
    const QString id = FolderID.trimmed();
    const QString segment = OCPathSegment(id);
    QString path;
    bool deltaKind = false;
    switch (Kind) {
    case ockCalendars:
        path = QStringLiteral("/calendars");
        break;
    case ockCategories:
        path = QStringLiteral("/outlook/masterCategories");
        break;
    case ockContactFolders:
        path = QStringLiteral("/contactFolders");
        break;
    case ockContacts:
        path = id.isEmpty() ? QStringLiteral("/contacts")
                            : QStringLiteral("/contactFolders/") + segment + QStringLiteral("/contacts");
        deltaKind = true;
        break;
    case ockTaskFolders:
        path = QStringLiteral("/todo/lists");
        break;
    case ockTasks:
        path = QStringLiteral("/todo/lists/") + segment + QStringLiteral("/tasks");
        deltaKind = true;
        break;
    case ockMailFolders:
        path = FolderID.isEmpty() ? QStringLiteral("/mailFolders")
                                  : QStringLiteral("/mailFolders/") + OCPathSegment(FolderID) +
                                        QStringLiteral("/childFolders");
        break;
    case ockMailMessages:
        path = id.isEmpty() ? QStringLiteral("/messages")
                            : QStringLiteral("/mailFolders/") + segment + QStringLiteral("/messages");
        deltaKind = true;
        break;
    }
    // Kinds without a delta listing ignore a token handed in and are read in full.
    const QString token = deltaKind ? DeltaToken : QString();
    // The text "empty" asks for a delta listing from the start. So an empty token reads
    // ".../messages", "empty" reads ".../messages/delta", and "abc" continues with
    // ".../messages/delta?$deltatoken=abc".
    const bool deltaStart = token == u"empty";
    const bool messages = Kind == ockMailMessages;
    const QString me = FGraphURL + QStringLiteral("/v1.0/me") + path;

    QString deltaURL;
    if (!token.isEmpty() && !deltaStart)
        deltaURL = me + OCDeltaQuery(token);

    QString first = me + (deltaStart ? QStringLiteral("/delta") : QString());
    // Only the plain listing gets $top; for a delta listing LoadPages sends the page size in the
    // Prefer header alone.
    if (Top > 0 && token.isEmpty())
        first = AddURLParam(first, QStringLiteral("$top=") + QString::number(Top));
    if (messages && MailMinDate.Value() > 0)
        first = AddURLParam(first,
                            QStringLiteral("$filter=receivedDateTime%20ge%20") + FormatISODate(MailMinDate));
    if (messages && MailDescendingDateOrder)
        first = AddURLParam(first, QStringLiteral("$orderby=receivedDateTime%20desc"));
    // A Select set by the caller replaces the default field lists. Without one, only calendars and
    // messages get a list, and Mode "full" picks the longer one for messages.
    if (!Select.isEmpty())
        first = AddURLParam(first, QStringLiteral("$select=") + Select);
    else if (Kind == ockCalendars)
        first = AddURLParam(first, QStringLiteral("$select=id,name,canEdit,changeKey,color,hexColor,isDefaultCalendar"));
    else if (messages)
        first = AddURLParam(first, QStringLiteral("$select=") +
                                       (Mode == u"full" ? OCFullMessageFields : OCSummaryMessageFields));
    // Expand works the same way, except that the text "empty" asks for no expansion at all, not
    // even the size property that a plain message listing gets by default.
    if (!Expand.isEmpty()) {
        if (Expand != u"empty") first = AddURLParam(first, QStringLiteral("$expand=") + Expand);
    } else if (messages && token.isEmpty()) {
        first = AddURLParam(first, OCMessageSizeExpansion);
    }

    // In this case the pages are walked only for the token at their end and no message is built
    // from them.
    const bool tokenOnly = messages && (DeltaToken == u"*" || FSkipMessages);
    // The messages of a prefetched page are built on its thread.
    const bool buildBefore = std::exchange(FBuildPrefetched, messages && !tokenOnly);
    // Puts the earlier value back instead of false, because a handler may start another load from
    // within this one.
    const auto noBuild = qScopeGuard([this, buildBefore] { FBuildPrefetched = buildBefore; });
    return LoadPages(
        first, deltaURL, !token.isEmpty(), oefGeneral,
        [&](const QJsonObject& Page) {
            if (tokenOnly) return;
            if (FPrebuiltPage) {
                // Taken at once: a load that a handler starts builds its own.
                FPrebuiltPage = false;
                std::vector<std::unique_ptr<TOCMailMessage>> built = std::move(FPrebuilt);
                for (auto& m : built) AdoptMailMessage(std::move(m), Mode);
                return;
            }
            for (const QJsonValue& v : Page.value(QLatin1String("value")).toArray())
                BuildItem(Kind, FolderID, Mode, v.toObject());
        },
        [this] {
            // Both settings hold for one load only. They are already part of the address by now,
            // so clearing them does not affect the remaining pages.
            Select.clear();
            Expand.clear();
        });
}

void TOutlookCom::BuildItem(TOCCollectionKind Kind, const QString& FolderID, const QString& Mode,
                            const QJsonObject& Element) {
    // Cached only once read whole: an element that fails to read is not kept.
    auto add = [&](auto& List, auto&& Item) {
        Item->LoadFromJSON(Element);
        List.push_back(std::move(Item));
    };
    switch (Kind) {
    case ockCalendars:
        add(FCalendars, std::make_unique<TOCCalendar>(*this));
        break;
    case ockCategories:
        add(FCategories, std::make_unique<TOCCategory>(*this));
        break;
    case ockContactFolders:
        add(FContactFolders, std::make_unique<TOCContactFolder>(*this));
        break;
    case ockContacts:
        add(FContacts, std::make_unique<TOCContact>(*this));
        break;
    case ockTaskFolders:
        add(FTaskFolders, std::make_unique<TOCTaskFolder>(*this));
        break;
    case ockTasks:
        // The list's id is handed in because the task does not read one from its JSON, yet needs
        // it to build its address in Store and Complete.
        add(FTasks, std::make_unique<TOCTask>(*this, FolderID));
        break;
    case ockMailFolders:
    case ockMailMessages:
        BuildMailItem(Kind, Mode, Element);
        break;
    }
}

void TOutlookCom::LoadCalendars() {
    // The cache owns the calendars, so pointers got from GetCalendar are invalid after this. The
    // other Load methods that clear their list do the same to theirs.
    FCalendars.clear();
    LoadCollection(ockCalendars, {}, {}, {});
}

void TOutlookCom::LoadCategories() {
    FCategories.clear();
    LoadCollection(ockCategories, {}, {}, {});
}

void TOutlookCom::LoadContactFolders() {
    FContactFolders.clear();
    LoadCollection(ockContactFolders, {}, {}, {});
}

void TOutlookCom::LoadContacts(const QString& FolderID) {
    FContacts.clear();
    LoadCollection(ockContacts, FolderID, {}, {});
}

QString TOutlookCom::LoadContactsSync(const QString& FolderID, const QString& DeltaToken) {
    // Turning an empty token into "empty" makes the first sync a delta listing, which ends with a
    // token for the next call. FContacts is not cleared, so the entries are added to what is
    // there.
    return LoadCollection(ockContacts, FolderID, DeltaToken.isEmpty() ? QStringLiteral("empty") : DeltaToken,
                          {});
}

void TOutlookCom::LoadTaskFolders() {
    FTaskFolders.clear();
    LoadCollection(ockTaskFolders, {}, {}, {});
}

void TOutlookCom::LoadTasks(const QString& FolderID) {
    FTasks.clear();
    LoadCollection(ockTasks, FolderID, {}, {});
}

QString TOutlookCom::LoadTasksSync(const QString& FolderID, const QString& DeltaToken) {
    return LoadCollection(ockTasks, FolderID, DeltaToken.isEmpty() ? QStringLiteral("empty") : DeltaToken,
                          {});
}

// A linear search for the exact id, null when no calendar has it. The calendar stays owned by
// FCalendars.
TOCCalendar* TOutlookCom::GetCalendar(const QString& ID) const {
    for (const auto& c : FCalendars)
        if (c->FID == ID) return c.get();
    return nullptr;
}

// Drops the cached folders below FolderID at any depth: with B under A and C under B, a call for A
// removes B and C, and A itself only with IncludeSelf. Nothing is sent to the server.
void TOutlookCom::RemoveMailFolderTree(const QString& FolderID, bool IncludeSelf) {
    QSet<TOCMailFolder*> noted;
    std::function<void(const QString&)> walk = [&](const QString& ID) {
        for (qsizetype i = qsizetype(FMailFolders.size()) - 1; i >= 0; --i) {
            TOCMailFolder* f = FMailFolders[size_t(i)].get();
            // A folder already noted is not entered again, so parent ids that form a loop cannot
            // make the walk endless.
            if (f->FParentFolderID != ID || noted.contains(f)) continue;
            noted.insert(f);
            walk(f->FID);
        }
    };
    walk(FolderID);
    // Erased only after the walk, which goes through the same list by index and would skip or
    // misread entries if it shrank meanwhile.
    std::erase_if(FMailFolders, [&](const auto& f) { return noted.contains(f.get()); });
    if (IncludeSelf) std::erase_if(FMailFolders, [&](const auto& f) { return f->FID == FolderID; });
}

void TOutlookCom::DoItemReceived(TOCMailMessage& Item, qsizetype Index) {
    if (FOnItemReceived) FOnItemReceived(*this, Item, Index);
}
