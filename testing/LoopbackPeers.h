#pragma once
// Loopback peers for the tests of web clients: an HTTP/1.1 server with
// scripted answers that records every request (HTTPS with certificates the
// test makes), an HTTP proxy (plain requests and CONNECT) and a SOCKS4/5
// server, both recording what the client told them. All listen on
// 127.0.0.1 on a free port and serve each connection on a thread of its own.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vexatest {

using PeerHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray Method;
    QByteArray Target; // as sent: "/path?query", or absolute through a proxy
    PeerHeaders Headers;
    QByteArray Body;
    QByteArray Header(const QByteArray& name) const;
    QByteArray Path() const;  // Target up to "?"
    QByteArray Query() const; // after "?"
};

struct HttpResponse {
    int Status = 200;
    PeerHeaders Headers;
    QByteArray Body;
    // Silence before anything is sent, and between the head and the body.
    int StallBeforeMs = 0;
    int StallAfterHeadMs = 0;
    // Sent after Body and a silence of StallBeforeTailMs (a body that
    // arrives in two pieces); counted in the Content-Length.
    QByteArray BodyTail;
    int StallBeforeTailMs = 0;
    static HttpResponse Text(const QByteArray& body, const QByteArray& contentType = "text/plain");
    static HttpResponse Redirect(const QByteArray& location, int status = 302);
};

// A certificate authority made for the test and a server certificate it
// signed for 127.0.0.1 and localhost (PEM texts; CAFile a file of the CA).
struct TlsIdentity {
    QByteArray CertificatePem;
    QByteArray KeyPem;
    QByteArray CAPem;
    QString CAFile;
    // A new CA and server certificate; the CA file goes into folder.
    static TlsIdentity Make(const QString& folder, const QString& name = QStringLiteral("ca.pem"));
};

// A CA and a server certificate it signed for dnsName only (a name that is
// not the one the client connects to); the CA file goes into folder.
TlsIdentity MakeTlsIdentityForName(const QString& folder, const QByteArray& dnsName);

// A TLS server context (SSL_CTX*) with the identity's certificate and key;
// FreeTlsServerContext frees it (null is let pass).
void* NewTlsServerContext(const TlsIdentity& identity);
void FreeTlsServerContext(void* context);

class PeerBase {
public:
    PeerBase();
    virtual ~PeerBase();
    PeerBase(const PeerBase&) = delete;
    PeerBase& operator=(const PeerBase&) = delete;
    int Port() const { return FPort; }
    int ConnectionCount() const;

protected:
    // Call last in the constructor of the subclass; Stop first in its destructor.
    void Start();
    void Stop();
    virtual void Serve(int fd) = 0;
    // Sleeps up to ms; false when the peer is being stopped.
    bool Pause(int ms);
    bool Stopping() const;
    mutable std::mutex FLock;

private:
    void AcceptLoop();
    int FListen = -1;
    int FPort = 0;
    int FWake[2] = {-1, -1};
    bool FStop = false;
    int FConnections = 0;
    std::condition_variable FStopped;
    std::vector<int> FOpen;
    std::vector<std::thread> FThreads;
    // Connection threads that have ended, joined at the next accept (so a
    // run of thousands of requests does not keep thousands of stacks).
    std::vector<std::thread::id> FEnded;
    std::thread FAccept;
};

class HttpServer : public PeerBase {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Without a handler every request gets 404.
    explicit HttpServer(Handler handler = {});
    // HTTPS with the given server certificate.
    HttpServer(const TlsIdentity& identity, Handler handler);
    ~HttpServer() override;

    void SetHandler(Handler handler);
    // "http://127.0.0.1:port" (or https) followed by path.
    QString URL(const QString& path = QStringLiteral("/")) const;
    std::vector<HttpRequest> Requests() const;
    int RequestCount() const;
    bool WaitForRequests(int count, int ms = 10000) const;
    // Requests whose body is longer than Bytes are recorded without it
    // (large uploads need not stay in memory); -1: every body is kept.
    void SetRecordedBodyLimit(qsizetype Bytes);
    // Keeps a connection for the client's next request when the client asks
    // for it ("Connection: keep-alive") and the answer has no stall, as a
    // server does; off (the default): every answer closes its connection.
    void SetKeepAlive(bool On);

protected:
    void Serve(int fd) override;

private:
    Handler FHandler;
    qsizetype FRecordedBodyLimit = -1;
    bool FKeepAlive = false;
    std::vector<HttpRequest> FRequests;
    mutable std::condition_variable FArrived;
    void* FContext = nullptr; // SSL_CTX when serving HTTPS
};

// What a proxy was asked: the kind ("HTTP", "CONNECT", "SOCKS4", "SOCKS5"),
// the target as host:port (a name when the client left resolving to the
// proxy) and the credentials it was given.
struct ProxyRecord {
    QByteArray Kind;
    QByteArray Target;
    QByteArray User;
    QByteArray Password;
    QByteArray Authorization; // the Proxy-Authorization header
};

class ProxyPeer : public PeerBase {
public:
    std::vector<ProxyRecord> Records() const;

protected:
    void Record(ProxyRecord record);
    // Connects to host:port on loopback and relays until either side closes.
    static void Relay(int client, int target);
    static int ConnectTo(const QByteArray& host, int port);

private:
    std::vector<ProxyRecord> FRecords;
};

class HttpProxy : public ProxyPeer {
public:
    // requireAuth: answers 407 to requests without Proxy-Authorization.
    explicit HttpProxy(bool requireAuth = false);
    ~HttpProxy() override;

protected:
    void Serve(int fd) override;

private:
    bool FRequireAuth;
};

class SocksServer : public ProxyPeer {
public:
    // requireAuth: SOCKS5 demands user name and password.
    explicit SocksServer(bool requireAuth = false);
    ~SocksServer() override;

protected:
    void Serve(int fd) override;

private:
    bool FRequireAuth;
};

// One raw exchange with a loopback listener from a plain socket, the
// connection retried while the listener is not up yet: what came back before
// it closed, "no connection" when it never listened.
QByteArray RawExchange(quint16 Port, const QByteArray& Bytes);
// A browser's GET of Target, as a sign-in redirect reaches a loopback listener.
QByteArray RawGet(quint16 Port, const QByteArray& Target);

} // namespace vexatest
