/*
 * Sends WebDAV requests through one THTTPClient and turns failures into exceptions. Get,
 * DAVPropFind, DAVMove and DAVCopy go through DoRequest to Send, which checks the address, adds
 * headers, logs, performs the request and judges the outcome. When a call returns normally, the
 * status was below 400 or listed in Ignore, and the body is in the caller's device or, without
 * one, in FHTTP. Send changes settings of the shared FHTTP around each request, so an object can
 * serve only one request at a time.
 */
#include "sync/dav/IdWebDAV.h"

#include "sync/dav/TrustedCertificate.h"

#include "core/settings/LogScrubber.h"

#include <QIODevice>
#include <QUrl>

namespace {

// Ten minutes, used both for connecting and for reading.
constexpr int DAVTimeoutMs = 600000;

// Decides whether the log shows a body or just its size. It searches within the type, so
// "application/xml; charset=utf-8" counts as text; a missing type does not.
bool DAVIsText(const QByteArray& ContentType) {
    const QByteArray t = ContentType.toLower();
    return t.startsWith("text/") || t.contains("xml") || t.contains("json") ||
           t.contains("x-www-form-urlencoded");
}

bool IsLoopbackHost(const QString& Host) {
    // Names under "localhost." are loopback names (RFC 6761).
    return Host == QStringLiteral("127.0.0.1") || Host == QStringLiteral("localhost") ||
           Host == QStringLiteral("::1") || Host.endsWith(QStringLiteral(".localhost"));
}

} // namespace

TIdWebDAV::TIdWebDAV(TRole) {
    // The socket buffers stay with the kernel's autotuning: fixed buffers of
    // 10,240 or 20,480 bytes switch it off and cut a transfer's throughput
    // to a third on a fast link (THTTPClient::SocketBufferSize can set them).
    FHTTP.UserAgent = QStringLiteral("Mozilla/5.0");
    FHTTP.ConnectTimeoutMs = DAVTimeoutMs;
    FHTTP.ReadTimeoutMs = DAVTimeoutMs;
    FHTTP.HandleRedirects = true;
    FHTTP.MaxRedirects = 10;
    FHTTP.KeepCookies = true;
}

TIdWebDAV::~TIdWebDAV() = default;

// The one way to the log hook: Send puts headers and text bodies into its messages as they are and
// relies on the scrubbing here.
void TIdWebDAV::Log(const QString& Text) const {
    if (Logging()) (*LogHook)(ScrubLogText(Text));
}

// Passes the address of Body even when it is empty, because Send dereferences it whenever there is
// no Source.
void TIdWebDAV::DoRequest(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                          QIODevice* Response, const QList<int>& Ignore, const THTTPHeaders& Headers) {
    Send(Method, URL, &Body, nullptr, Response, Ignore, Headers);
}

// Sends Source from its current position to its end.
void TIdWebDAV::DoRequest(const QByteArray& Method, const QString& URL, QIODevice& Source,
                          QIODevice* Response, const QList<int>& Ignore, const THTTPHeaders& Headers) {
    Send(Method, URL, nullptr, &Source, Response, Ignore, Headers);
}

// Exactly one of Body and Source is set. Without a Response the answer's body stays in FHTTP for
// the caller to read.
void TIdWebDAV::Send(const QByteArray& Method, const QString& URL, const QByteArray* Body, QIODevice* Source,
                     QIODevice* Response, const QList<int>& Ignore, const THTTPHeaders& Headers) {
    // Plain HTTP only to this machine: credentials never cross a network in clear.
    const QUrl target(URL);
    if (target.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0) {
        if (target.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) != 0 ||
            !IsLoopbackHost(target.host()))
            throw EWebDAVError(QStringLiteral("Only HTTPS addresses are allowed: %1").arg(target.host()));
    }
    THTTPHeaders headers = Headers;
    headers.append(qMakePair(QByteArray("Connection"),
                             Connection.isEmpty() ? QByteArray("close") : Connection.toUtf8()));
    FHTTP.RequestHeaders = headers;
    // Only the rest of the device counts: 1,000 bytes at position 200 give 800. It is taken before
    // the transfer moves the position.
    const qint64 size = Source ? Source->size() - Source->pos() : 0;
    if (Logging()) {
        // The program's own header list: libcurl adds the credentials itself.
        QString text = QString::fromLatin1(Method) + u' ' + URL;
        QByteArray contentType;
        for (const auto& [name, value] : headers) {
            text += QStringLiteral("\r\n") + QString::fromLatin1(name) + QStringLiteral(": ") +
                    QString::fromUtf8(value);
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) contentType = value;
        }
        // Content from a device is logged by its size alone; reading it here would use up what is
        // to be sent.
        if (Source && size > 0)
            text += QStringLiteral("\r\n\r\n<%1 bytes>").arg(size);
        else if (Body && !Body->isEmpty())
            text += DAVIsText(contentType) ? QStringLiteral("\r\n\r\n") + QString::fromUtf8(*Body)
                                           : QStringLiteral("\r\n\r\n<%1 bytes>").arg(Body->size());
        Log(QStringLiteral("Sent: ") + text);
    }
    // The answer may be appended to earlier content, so its start is kept for the rewind after a
    // failure and for the byte count in the log.
    const qint64 start = Response ? Response->pos() : 0;
    const qint64 limit = FHTTP.MaxBodySize;
    // MaxKeptAnswer limits answers that FHTTP holds in memory; those written to a device do not
    // get this limit.
    FHTTP.MaxBodySize = Response ? 0 : MaxKeptAnswer;
    const THTTPError error = Source ? FHTTP.Perform(Method, URL, *Source, size, Response)
                                    : FHTTP.Perform(Method, URL, *Body, Response);
    // Put back before any of the throws below, so a failed request does not pass its limit or
    // headers on to the next one.
    FHTTP.MaxBodySize = limit;
    FHTTP.RequestHeaders.clear();
    if (error != THTTPError::Ok) {
        Log(QStringLiteral("Error: ") + FHTTP.ErrorText());
        // Lets a retry write over a partial answer. Only the position goes back; bytes already
        // written stay in the device.
        if (Response) Response->seek(start);
        // No status line at all: an answer that could not be read as HTTP.
        if (error == THTTPError::Protocol && FHTTP.StatusLine().isEmpty())
            throw EWebDAVError(QStringLiteral("Not Acceptable"));
        const QString text = FHTTP.ErrorText().isEmpty() ? QStringLiteral("Request failed") : FHTTP.ErrorText();
        // A type of its own lets callers tell TLS trouble from other failures.
        if (error == THTTPError::TLS) throw EWebDAVCertificateError(text);
        throw EWebDAVError(text);
    }
    if (Logging()) {
        QString text = QString::fromLatin1(FHTTP.StatusLine());
        for (const auto& [name, value] : FHTTP.ResponseHeaders())
            text += QStringLiteral("\r\n") + QString::fromLatin1(name) + QStringLiteral(": ") +
                    QString::fromUtf8(value);
        const QByteArray& body = FHTTP.ResponseBody();
        if (Response) {
            const qint64 got = Response->pos() - start;
            if (got > 0) text += QStringLiteral("\r\n\r\n<%1 bytes>").arg(got);
        } else if (!body.isEmpty()) {
            text += DAVIsText(FHTTP.ContentType()) ? QStringLiteral("\r\n\r\n") + QString::fromUtf8(body)
                                                   : QStringLiteral("\r\n\r\n<%1 bytes>").arg(body.size());
        }
        Log(QStringLiteral("Received: ") + text);
    }
    const int status = FHTTP.Status();
    // With 404 in Ignore, a 404 returns normally and the caller has to look at the status itself,
    // while a 403 still throws. The exception carries the number as well as the status line.
    if (status >= 400 && !Ignore.contains(status)) {
        QString line = QString::fromLatin1(FHTTP.StatusLine());
        if (line.isEmpty()) line = QStringLiteral("HTTP/1.1 %1").arg(status);
        throw EWebDAVError(line, status);
    }
}

// Writes the body at Response's current position. Nothing is ignored, so any status from 400 up
// throws.
void TIdWebDAV::Get(const QString& URL, QIODevice& Response) {
    DoRequest("GET", URL, QByteArray(), &Response, {});
}

// Passes no device, so the XML answer is kept in FHTTP and falls under MaxKeptAnswer.
void TIdWebDAV::DAVPropFind(const QString& URL, const QByteArray& Query, const QByteArray& Depth) {
    DoRequest("PROPFIND", URL, Query, nullptr, {},
              {{"Depth", Depth}, {"Content-Type", "application/xml; charset=\"utf-8\""}});
}

void TIdWebDAV::DAVMove(const QString& URL, const QString& DestinationURL, bool Overwrite,
                        const QByteArray& Depth) {
    THTTPHeaders headers{{"Destination", DestinationURL.toUtf8()}, {"Depth", Depth}};
    // WebDAV takes a missing Overwrite header as "T", so only a refusal has to be sent. If the
    // destination exists, the server then answers 412, which Send throws.
    if (!Overwrite) headers.append(qMakePair(QByteArray("Overwrite"), QByteArray("F")));
    DoRequest("MOVE", URL, QByteArray(), nullptr, {}, headers);
}

// Sends Overwrite in both cases, which means the same to a server as DAVMove's leaving out the
// "T".
void TIdWebDAV::DAVCopy(const QString& URL, const QString& DestinationURL, bool Overwrite,
                        const QByteArray& Depth) {
    DoRequest("COPY", URL, QByteArray(), nullptr, {},
              {{"Destination", DestinationURL.toUtf8()},
               {"Overwrite", Overwrite ? QByteArray("T") : QByteArray("F")},
               {"Depth", Depth}});
}
