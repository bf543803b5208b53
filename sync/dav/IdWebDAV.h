#pragma once
// The one request path of the DAV clients (WebDAV, CalDAV, CardDAV): a
// THTTPClient set up for DAV with the verbs on top. Every request starts
// on a fresh connection unless the caller names its own "Connection"
// header; a status of 400 or above outside the ignore list raises
// EWebDAVError with the status line as received; plain http goes only to
// this machine. The data log (request and answer heads, text bodies, other
// bodies as their size) is scrubbed and handed to the log hook, which
// several clients on several threads may share. One thread at a time uses
// a client.

#include "core/platform/VexaError.h"
#include "core/web/HTTPClient.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

// A request that failed: for HTTP failures the message is the status line
// as received ("HTTP/1.1 401 Unauthorized"), so callers can compare it.
class EWebDAVError : public EVexaError {
public:
    explicit EWebDAVError(QString message, int status = 0)
        : EVexaError(std::move(message)), FStatus(status) {}
    int Status() const noexcept { return FStatus; }

private:
    int FStatus;
};

// The traffic log of the DAV clients; called from any thread.
using TOnLog = std::function<void(const QString& Text)>;

class TIdWebDAV {
public:
    // The main client of a TWebDAV or one of its workers' clients.
    enum class TRole { Main, Thread };
    explicit TIdWebDAV(TRole Role = TRole::Main);
    ~TIdWebDAV();
    TIdWebDAV(const TIdWebDAV&) = delete;
    TIdWebDAV& operator=(const TIdWebDAV&) = delete;

    THTTPClient& HTTP() { return FHTTP; }
    const THTTPClient& HTTP() const { return FHTTP; }
    // Shared by the clients of one TWebDAV; the text is already scrubbed.
    std::shared_ptr<TOnLog> LogHook;
    // When set, the log lines are made only while it answers true (the
    // owner has a listener): a bulk transfer nobody logs pays nothing.
    std::function<bool()> LogWanted;
    // The "Connection" header of the following requests; empty: "close".
    QString Connection;
    // Answers kept in memory (no Response stream) longer than this are
    // refused; an answer written to the caller's stream is not capped.
    qint64 MaxKeptAnswer = 16 * 1024 * 1024;

    // One request with a body in memory or none. The answer goes to
    // Response at its position when given (cut back to that position when
    // the request fails), else it is kept in HTTP().ResponseBody().
    void DoRequest(const QByteArray& Method, const QString& URL, const QByteArray& Body, QIODevice* Response,
                   const QList<int>& Ignore, const THTTPHeaders& Headers = {});
    // The same with the rest of Source as the body, streamed.
    void DoRequest(const QByteArray& Method, const QString& URL, QIODevice& Source, QIODevice* Response,
                   const QList<int>& Ignore, const THTTPHeaders& Headers = {});

    void Get(const QString& URL, QIODevice& Response);
    // PROPFIND with Depth and the XML content type; the answer is kept.
    void DAVPropFind(const QString& URL, const QByteArray& Query, const QByteArray& Depth);
    // MOVE: "Overwrite: F" when not overwriting, no header otherwise.
    void DAVMove(const QString& URL, const QString& DestinationURL, bool Overwrite,
                 const QByteArray& Depth = "infinity");
    // COPY: "Overwrite: T" or "F".
    void DAVCopy(const QString& URL, const QString& DestinationURL, bool Overwrite,
                 const QByteArray& Depth = "infinity");

    // Any thread: ends the running request.
    void Cancel() { FHTTP.Cancel(); }

private:
    void Send(const QByteArray& Method, const QString& URL, const QByteArray* Body, QIODevice* Source,
              QIODevice* Response, const QList<int>& Ignore, const THTTPHeaders& Headers);
    void Log(const QString& Text) const;
    bool Logging() const { return LogHook && *LogHook && (!LogWanted || LogWanted()); }

    THTTPClient FHTTP;
};
