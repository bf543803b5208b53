#include "core/web/WebAPIClient.h"

#include "core/settings/LogScrubber.h"
#include "core/web/InetUtils.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Bodies longer than this show in the log with their beginning only.
constexpr qsizetype WebAPILogBodyLimit = 65536;

const char* WebAPIReasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 507:
        return "Insufficient Storage";
    default:
        return "";
    }
}

bool WebAPIIsTextType(const QByteArray& contentType) {
    const QByteArray t = contentType.toLower();
    return t.isEmpty() || t.contains("json") || t.contains("xml") || t.startsWith("text/") ||
           t.contains("x-www-form-urlencoded");
}

// An upload session's address lets anyone holding it write the file: the
// log keeps its host.
QString WebAPIMaskedURL(const QString& text) {
    const QUrl url(text.trimmed());
    if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("***");
    return url.scheme() + QStringLiteral("://") + url.host() +
           (url.port() >= 0 ? u':' + QString::number(url.port()) : QString()) + QStringLiteral("/***");
}

// Session addresses in answers: the "Location" header, "uploadUrl" members.
QString WebAPIMaskSessionURLs(QString text) {
    // Most answers name no session: no pattern run over them.
    if (!text.contains(QLatin1String("\"uploadUrl\""))) return text;
    static const QRegularExpression member(QStringLiteral("(\"uploadUrl\"\\s*:\\s*\")([^\"]*)(\")"));
    QString result;
    qsizetype last = 0;
    for (auto it = member.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(text).mid(last, m.capturedStart(2) - last);
        result += WebAPIMaskedURL(m.captured(2));
        last = m.capturedEnd(2);
    }
    if (last == 0) return text;
    result += QStringView(text).mid(last);
    return result;
}

QString WebAPIOrigin(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(port);
}

} // namespace

QString HTTPStatusLine(int Status) {
    const QString reason = QString::fromLatin1(WebAPIReasonOf(Status));
    return QStringLiteral("HTTP/1.1 %1").arg(Status) + (reason.isEmpty() ? QString() : u' ' + reason);
}

bool IsLoopbackHost(const QString& Host) {
    QString host = Host.trimmed().toLower();
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    if (host == u"localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool IsPermittedWebURL(const QUrl& URL) {
    if (!URL.isValid() || URL.host().isEmpty()) return false;
    const QString scheme = URL.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && IsLoopbackHost(URL.host()));
}

QString WebAPIBaseURL(QString URL) {
    URL = URL.trimmed();
    while (URL.endsWith(u'/'))
        URL.chop(1);
    return URL;
}

QJsonObject ParseJSONObject(const QByteArray& Body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EVexaError(QStringLiteral("Invalid server response"));
    return document.object();
}

QString WebAPIErrorMessage(const QByteArray& Body) {
    const QJsonDocument document = QJsonDocument::fromJson(Body);
    if (!document.isObject()) return {};
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isObject()) return error.toObject().value(QLatin1String("message")).toString().trimmed();
    QString text = error.toString().trimmed();
    const QString description = object.value(QLatin1String("error_description")).toString().trimmed();
    if (!description.isEmpty())
        text = text.isEmpty() ? description : text + QStringLiteral(" (") + description + u')';
    return text;
}

TWebAPIClient::TWebAPIClient() {
    SetupHTTPClient(FHTTP);
    FHTTP.ConnectTimeoutMs = 600000;
    FHTTP.ReadTimeoutMs = 600000;
    FHTTP.MaxBodySize = MaxAnswerSize;
    // A redirect could carry a token or a refresh grant to another host;
    // none of the calls made here is redirected by the services.
    FHTTP.HandleRedirects = false;
}

void TWebAPIClient::SetTrustedOrigins(const QStringList& URLs) {
    FTrusted.clear();
    FTrustedSuffixes.clear();
    for (const QString& u : URLs) {
        // "https://*.example.org": every host below that domain, on that scheme and port.
        const int wild = u.indexOf(QLatin1String("://*."));
        if (wild > 0) {
            const QUrl url(u.left(wild + 3) + u.mid(wild + 5));
            if (url.isValid() && !url.host().isEmpty())
                FTrustedSuffixes << WebAPIOrigin(url).replace(QLatin1String("://"), QLatin1String("://."));
            continue;
        }
        const QUrl url(u);
        if (url.isValid() && !url.host().isEmpty()) FTrusted << WebAPIOrigin(url);
    }
}

bool TWebAPIClient::IsTrusted(const QUrl& URL) const {
    if (!URL.isValid() || URL.host().isEmpty()) return false;
    const QString origin = WebAPIOrigin(URL);
    if (FTrusted.contains(origin)) return true;
    // The suffix entries hold "scheme://.domain:port"; the host must end in ".domain".
    const QString scheme = URL.scheme().toLower() + QStringLiteral("://");
    const QString hostPort = origin.mid(scheme.size());
    for (const QString& s : FTrustedSuffixes) {
        if (!s.startsWith(scheme)) continue;
        const QString suffix = s.mid(scheme.size()); // ".domain:port"
        if (hostPort.endsWith(suffix) && hostPort.size() > suffix.size()) return true;
    }
    return false;
}

void TWebAPIClient::Log(const QString& Text) const {
    if (OnLog) OnLog(ScrubLogText(Text));
}

QString TWebAPIClient::BodyForLog(const QByteArray& ContentType, const QByteArray& Body) const {
    if (Body.isEmpty()) return {};
    if (!WebAPIIsTextType(ContentType)) return QStringLiteral("(%1 bytes)").arg(Body.size());
    if (Body.size() > WebAPILogBodyLimit)
        return QString::fromUtf8(Body.left(WebAPILogBodyLimit)) +
               QStringLiteral("... (%1 bytes)").arg(Body.size());
    return QString::fromUtf8(Body);
}

int TWebAPIClient::Send(const TRequest& Request) {
    const QUrl url(Request.URL);
    if (!IsPermittedWebURL(url))
        throw EVexaError(
            QStringLiteral("Refused address (HTTPS required): %1://%2").arg(url.scheme(), url.host()));
    FHTTP.RequestHeaders = Request.Headers;
    if (Request.Bearer && IsTrusted(url) && !AccessToken.isEmpty())
        FHTTP.RequestHeaders.append(qMakePair(QByteArray("Authorization"), "Bearer " + AccessToken.toUtf8()));
    FHTTP.RequestHeaders.append(
        qMakePair(QByteArray("Accept"), QByteArray("application/json;charset=UTF-8,*/*;q=0.8")));

    if (OnLog) {
        QString text = QStringLiteral("Sent: %1 %2\r\n")
                           .arg(QString::fromLatin1(Request.Method),
                                Request.SecretURL ? WebAPIMaskedURL(Request.URL) : Request.URL);
        QByteArray contentType;
        for (const auto& [name, value] : FHTTP.RequestHeaders) {
            text += QString::fromUtf8(name + ": " + value) + QStringLiteral("\r\n");
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) contentType = value;
        }
        if (Request.Source)
            text += QStringLiteral("\r\n(%1 bytes of content)").arg(Request.SourceSize);
        else if (!Request.Body.isEmpty())
            text += QStringLiteral("\r\n") + BodyForLog(contentType, Request.Body);
        Log(text);
    }

    THTTPError result;
    if (Request.Source) {
        if (Request.ReportProgress && OnProgress) {
            const qint64 offset = Request.ProgressOffset;
            const qint64 total = Request.ProgressTotal >= 0 ? Request.ProgressTotal : Request.SourceSize;
            FHTTP.SendProgress = [this, offset, total](qint64 sent, qint64) {
                return OnProgress(offset + sent, total);
            };
        }
        result = FHTTP.Perform(Request.Method, Request.URL, *Request.Source, Request.SourceSize, Request.Output);
        FHTTP.SendProgress = nullptr;
    } else {
        // A body written to a device of the caller's may be a whole file.
        const qint64 cap = FHTTP.MaxBodySize;
        if (Request.Output) FHTTP.MaxBodySize = 0;
        result = FHTTP.Perform(Request.Method, Request.URL, Request.Body, Request.Output);
        FHTTP.MaxBodySize = cap;
    }
    FHTTP.RequestHeaders.clear();

    if (result != THTTPError::Ok) {
        const QString text =
            FHTTP.ErrorText().isEmpty() ? QStringLiteral("The request failed") : FHTTP.ErrorText();
        Log(QStringLiteral("Failed: ") + text);
        // Failures of the network, not of the program: the plain message.
        switch (result) {
        case THTTPError::Timeout:
            throw EIdReadTimeout(text);
        case THTTPError::Offline:
        case THTTPError::Connect:
        case THTTPError::Proxy:
        case THTTPError::TLS:
            throw EIdSocketError(text);
        default:
            throw EVexaError(text);
        }
    }
    if (OnLog) {
        QString text = QStringLiteral("Received: ") + HTTPStatusLine(FHTTP.Status()) + QStringLiteral("\r\n");
        for (const auto& [name, value] : FHTTP.ResponseHeaders()) {
            const bool location = name.compare("Location", Qt::CaseInsensitive) == 0;
            text += QString::fromUtf8(name) + QStringLiteral(": ") +
                    (location ? WebAPIMaskedURL(QString::fromUtf8(value)) : QString::fromUtf8(value)) +
                    QStringLiteral("\r\n");
        }
        const QString body = WebAPIMaskSessionURLs(BodyForLog(FHTTP.ContentType(), FHTTP.ResponseBody()));
        if (!body.isEmpty()) text += QStringLiteral("\r\n") + body;
        Log(text);
    }
    return FHTTP.Status();
}

void TWebAPIClient::RaiseStatus() const {
    QString message = HTTPStatusLine(FHTTP.Status());
    const QString detail = WebAPIErrorMessage(FHTTP.ResponseBody());
    if (!detail.isEmpty() && !message.contains(detail)) message += QStringLiteral(": ") + detail;
    throw EHTTPStatusError(FHTTP.Status(), message);
}

int TWebAPIClient::Check(int Status) const {
    if (Status >= 400) RaiseStatus();
    return Status;
}

void TWebAPIClient::WithTokenRetry(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const EHTTPStatusError& e) {
        if (e.Status() != 401 && e.Status() != 403) throw;
        AccessToken.clear();
        Call();
    }
}

bool TWebAPIClient::RefreshAccessToken(const QString& TokenURL, const QByteArray& Form) {
    TRequest request;
    request.Method = "POST";
    request.URL = TokenURL;
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.Body = Form;
    request.Bearer = false;
    const int status = Send(request);
    if (status == 400 || status == 401) return false;
    if (status != 200) RaiseStatus();
    const QJsonObject answer = AnswerObject();
    const QString access = answer.value(QLatin1String("access_token")).toString();
    if (access.isEmpty()) return false;
    AccessToken = access;
    const QString refresh = answer.value(QLatin1String("refresh_token")).toString();
    if (!refresh.isEmpty()) RefreshToken = refresh;
    return true;
}
