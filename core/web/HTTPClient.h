#pragma once
// The program's one HTTP client: a libcurl easy handle owned by one client
// object, used by one thread at a time (each worker makes its own). Any
// method, request headers and body, the answer's status, headers and body
// (into a device or kept), redirects, connect and read time-outs in ms,
// cancellation from any thread and a logging intercept whose lines are
// scrubbed by the log. Web clients prepare it with SetupHTTPClient.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QIODevice;
class TLog;

// Open connections that several clients (each on its own thread) take
// turns on: a request takes an idle connection to its host when there is
// one, else opens one, and leaves it for the next request when the server
// keeps it. Shared by the clients that hold it; the last one frees it and
// closes what is left.
class THTTPConnectionPool;
std::shared_ptr<THTTPConnectionPool> NewHTTPConnectionPool();

// The order of the options dialog's proxy box and of [Proxy] Type.
enum TProxyType { ptNone = 0, ptHTTP = 1, ptSocks4 = 2, ptSocks5 = 3 };

using THTTPHeaders = QList<QPair<QByteArray, QByteArray>>;

// How a request ended; Ok only when a whole answer arrived (any status).
enum class THTTPError { Ok, Offline, Connect, Timeout, Cancelled, TooLarge, TLS, Proxy, Redirects, Protocol, Other };

class THTTPClient {
public:
    THTTPClient();
    ~THTTPClient();
    THTTPClient(const THTTPClient&) = delete;
    THTTPClient& operator=(const THTTPClient&) = delete;

    // --- Preparation (SetupHTTPClient fills the first group) ---------------
    QString UserAgent;
    TProxyType ProxyType = ptNone;
    QString ProxyHost;
    quint16 ProxyPort = 0;
    QString ProxyUsername;
    QString ProxyPassword;
    // An HTTP proxy gets basic credentials with the first request.
    bool ProxyBasicAuth = false;
    // The TLS layer (always there with libcurl; SetupHTTPClient marks it).
    bool TLSHandler = false;

    bool HandleRedirects = true;
    int MaxRedirects = 10;
    // Every request opens a connection of its own and closes it afterwards
    // (no connection is kept for the next request).
    bool FreshConnection = false;
    // The pool this client's requests take their connections from and
    // leave them in; none: the client keeps its own. Not used with
    // FreshConnection.
    std::shared_ptr<THTTPConnectionPool> ConnectionPool;
    // TLS 1.2 and newer only.
    bool TLS12OrNewer = false;
    int ConnectTimeoutMs = 0; // 0: libcurl's default
    int ReadTimeoutMs = 0;    // the longest gap without bytes; 0: none
    // Answers longer than this are cut off (TooLarge); 0: no limit.
    qint64 MaxBodySize = 0;
    // A file of trusted certificates instead of the system store (tests);
    // new clients start with DefaultCAFile().
    QString CAFile;
    static void SetDefaultCAFile(const QString& File);
    static QString DefaultCAFile();
    // The program's name resolution before every transfer (of the request's
    // host, or of the proxy's): the answer is pinned for the transfer, an
    // empty one fails it as Offline with "No internet connection". Without
    // one (the default) libcurl resolves. Installed at start-up.
    static void SetHostResolver(std::function<QString(const QString& HostName)> Resolver);
    // Tests only: a request for a "host:port" in the map connects to its
    // "address:port" instead (the name and TLS check stay the request's),
    // so named hosts reach loopback servers. Set by test code alone; empty
    // (the default) changes nothing.
    static void SetTestConnectTo(const QList<QPair<QString, QString>>& Map);
    // Credentials for the server (basic), never passed on to another host.
    QString Username;
    QString Password;
    // When set, sent and received data go to this log (scrubbed there).
    TLog* Log = nullptr;

    THTTPHeaders RequestHeaders;
    // Told of the bytes of a Source body sent so far; answering false ends
    // the request (Cancelled).
    std::function<bool(qint64 Sent, qint64 Total)> SendProgress;
    // Told, after each piece of an answer's body was stored, of the body
    // bytes received so far and the size the server announced (0 when it
    // did not); answering false ends the request (Cancelled).
    std::function<bool(qint64 Received, qint64 Total)> ReceiveProgress;
    // The cookies servers set are kept in memory and sent with this
    // client's later requests (they end with the client).
    bool KeepCookies = false;
    // Work of the caller's run once the next transfer is connected and its
    // request has gone out (a body still streaming waits for the work), on
    // the calling thread, then cleared: a short piece of work of its own (a
    // database read) overlaps the server's turn. A transfer that never got
    // that far leaves it set, for the caller to run or drop. An exception
    // of the work is raised once the transfer has ended.
    std::function<void()> Meanwhile;
    // The receive and send buffers of the connection's socket in bytes;
    // 0: the system's own sizing.
    int SocketBufferSize = 0;
    // The highest average rates of a transfer in bytes per second while
    // sending and while receiving (libcurl paces its reads and writes);
    // 0: no limit.
    qint64 MaxSendSpeed = 0;
    qint64 MaxReceiveSpeed = 0;

    // --- Requests ----------------------------------------------------------
    // Sends the request and waits for the answer. The body of the last
    // answer goes to Output when given (written at its position), else to
    // ResponseBody. Returns Ok when an answer arrived, whatever its status.
    THTTPError Perform(const QByteArray& Method, const QString& URL, const QByteArray& Body = QByteArray(),
                       QIODevice* Output = nullptr);
    // The same with Size bytes of Source, from its position, as the body:
    // read while they go out, so a large file is never held whole. The log
    // gets their count, not the bytes.
    THTTPError Perform(const QByteArray& Method, const QString& URL, QIODevice& Source, qint64 Size,
                       QIODevice* Output = nullptr);
    THTTPError Get(const QString& URL, QIODevice* Output = nullptr) { return Perform("GET", URL, {}, Output); }
    THTTPError Post(const QString& URL, const QByteArray& Body, const QByteArray& ContentType,
                    QIODevice* Output = nullptr);

    // Any thread: ends a running request (Cancelled) and refuses the next ones
    // until ResetCancel.
    void Cancel();
    void ResetCancel();

    // --- The last answer ---------------------------------------------------
    int Status() const { return FStatus; }
    // The status line as received ("HTTP/1.1 404 Not Found"), without its line end.
    const QByteArray& StatusLine() const { return FStatusLine; }
    const QByteArray& ContentType() const { return FContentType; }
    const THTTPHeaders& ResponseHeaders() const { return FResponseHeaders; }
    QByteArray ResponseHeader(const QByteArray& Name) const;
    const QByteArray& ResponseBody() const { return FResponseBody; }
    QString EffectiveURL() const { return FEffectiveURL; }
    THTTPError LastError() const { return FLastError; }
    // libcurl's text for the last failure (no secrets: it names no credentials).
    const QString& ErrorText() const { return FErrorText; }

    struct TTransfer; // the state of one Perform, shared with libcurl's callbacks

private:
    THTTPError Run(const QByteArray& Method, const QString& URL, const QByteArray* Body, QIODevice* Source,
                   qint64 Size, QIODevice* Output);
    void* FCurl = nullptr;
    void* FMulti = nullptr;
    std::atomic<bool> FCancelled{false};
    int FStatus = 0;
    QByteArray FStatusLine;
    QByteArray FContentType;
    THTTPHeaders FResponseHeaders;
    QByteArray FResponseBody;
    QString FEffectiveURL;
    THTTPError FLastError = THTTPError::Ok;
    QString FErrorText;
};

// Once at start-up, before any thread makes a client (clients also make
// sure of it themselves).
void InitHTTP();
