#pragma once
// The request frame the clients of the cloud storage web APIs share (Google
// Drive, OneDrive): one THTTPClient, an OAuth access token renewed from the
// refresh token, a single repeat after a 401 or 403, the status line as the
// error text, JSON answers read with a size cap, and a data log that carries
// headers and text bodies through the scrubber and file content as its byte
// count. Owned and used by one thread.

#include "core/platform/VexaError.h"
#include "core/web/HTTPClient.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QUrl;

// An answer of status 400 or above (or another status the call cannot
// use): the message is the status line, then ": " and the service's own
// text when it gave one.
class EHTTPStatusError : public EVexaError {
public:
    EHTTPStatusError(int Status, QString Message) : EVexaError(std::move(Message)), FStatus(Status) {}
    int Status() const noexcept { return FStatus; }

private:
    int FStatus;
};

// "HTTP/1.1 404 Not Found": the status with its standard reason phrase
// (HTTP/2 answers carry none).
QString HTTPStatusLine(int Status);
// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const QString& Host);
// HTTPS anywhere; plain HTTP only to a loopback host, so no credential
// crosses the network in clear.
bool IsPermittedWebURL(const QUrl& URL);

// A service's base address as settings give it: trimmed, without a closing "/".
QString WebAPIBaseURL(QString URL);

// The answer body as a JSON object; "Invalid server response" otherwise.
QJsonObject ParseJSONObject(const QByteArray& Body);
// The service's error text of a JSON error body: "error"."message", or
// "error" and "error_description" of an OAuth answer; empty when none.
QString WebAPIErrorMessage(const QByteArray& Body);

class TWebAPIClient {
public:
    TWebAPIClient();
    TWebAPIClient(const TWebAPIClient&) = delete;
    TWebAPIClient& operator=(const TWebAPIClient&) = delete;

    // The largest answer read (listings included): 16 MiB.
    static constexpr qint64 MaxAnswerSize = 16 * 1024 * 1024;

    THTTPClient& HTTP() { return FHTTP; }
    QString AccessToken;
    QString RefreshToken;
    // One line per request and per answer, already scrubbed.
    std::function<void(const QString& Line)> OnLog;
    // Bytes of a streamed body sent so far; false cancels ("Cancelled").
    std::function<bool(qint64 Done, qint64 Total)> OnProgress;

    // The addresses (scheme, host and port count) whose hosts may receive
    // the access token; any other address gets no Authorization header.
    // "https://*.example.org" trusts every host below example.org (not
    // example.org itself) on that scheme and port.
    void SetTrustedOrigins(const QStringList& URLs);
    bool IsTrusted(const QUrl& URL) const;

    struct TRequest {
        QByteArray Method;
        QString URL;
        THTTPHeaders Headers;
        QByteArray Body;             // a text body (JSON, form), logged scrubbed
        QIODevice* Source = nullptr; // or content streamed from here, logged as a count
        qint64 SourceSize = 0;
        bool Bearer = true;          // "Authorization: Bearer" when the host is trusted
        bool ReportProgress = false; // OnProgress follows this body
        qint64 ProgressOffset = 0;   // added to the bytes sent (fragments of one file)
        qint64 ProgressTotal = -1;   // the whole transfer; -1: SourceSize
        // The address is itself a credential (an upload session's): the
        // log shows its host only.
        bool SecretURL = false;
        // The answer's body goes here (written at its position) instead of
        // Answer(), with no size cap of its own.
        QIODevice* Output = nullptr;
    };
    // Sends one request and returns the status. Refuses addresses that are
    // not permitted, raises the failure text when no answer came
    // ("Cancelled" for a cancel; EIdReadTimeout and EIdSocketError for the
    // network's failures), never for a status.
    int Send(const TRequest& Request);
    int Status() const { return FHTTP.Status(); }
    const QByteArray& Answer() const { return FHTTP.ResponseBody(); }
    QByteArray AnswerHeader(const QByteArray& Name) const { return FHTTP.ResponseHeader(Name); }
    // The last answer as a JSON object, else "Invalid server response".
    QJsonObject AnswerObject() const { return ParseJSONObject(Answer()); }
    // Raises EHTTPStatusError for the last answer.
    [[noreturn]] void RaiseStatus() const;
    // Raises for statuses of 400 and above; returns the status otherwise.
    int Check(int Status) const;

    // Runs Call; when it fails with a 401 or 403 the access token is
    // dropped and Call runs once more (it renews the token first).
    void WithTokenRetry(const std::function<void()>& Call);

    // The refresh-token grant: POSTs Form to TokenURL. On 200 the access
    // token (and a new refresh token, when the service rotates them) is
    // kept and true returned; a refused grant (400 or 401) gives false;
    // other statuses and transport failures raise.
    bool RefreshAccessToken(const QString& TokenURL, const QByteArray& Form);

private:
    void Log(const QString& Text) const;
    QString BodyForLog(const QByteArray& ContentType, const QByteArray& Body) const;

    THTTPClient FHTTP;
    QStringList FTrusted;
    QStringList FTrustedSuffixes;
};
