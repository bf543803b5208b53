/*
 * Runs small HTTP, HTTPS and proxy servers on loopback for tests and records what clients send
 * them. PeerBase owns the listening socket, an accept thread and one thread per connection, which
 * runs the Serve of the derived class and then closes the descriptor. FLock guards the state
 * shared between those threads and the test: open descriptors, thread lists, the stop flag, the
 * records and the HTTP settings. Derived constructors call Start once their members exist, and
 * derived destructors call Stop before those members go. The TLS helpers make a fresh CA and
 * server certificate with OpenSSL, and the Raw functions act as a bare client.
 */
#include "testing/LoopbackPeers.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexatest {

namespace {

// One connection's reads and writes, in the clear or through TLS.
class PeerStream {
public:
    // Takes over ssl, which may be null for a clear connection, but not fd: the connection thread
    // of PeerBase closes that after Serve has returned.
    PeerStream(int fd, SSL* ssl) : FFd(fd), FSsl(ssl) {}
    ~PeerStream() {
        if (FSsl) {
            // SSL_shutdown still writes a closing alert to the socket, so the stream must be
            // destroyed while the descriptor is open. Being a local of Serve ensures that.
            SSL_shutdown(FSsl);
            SSL_free(FSsl);
        }
    }
    // As with recv, a result of 0 or less means that the connection ended or failed; Fill treats
    // both alike.
    long Read(char* data, int size) {
        if (FSsl) return SSL_read(FSsl, data, size);
        return ::recv(FFd, data, size_t(size), 0);
    }
    bool Write(const QByteArray& bytes) {
        qsizetype done = 0;
        // One send may take just part of the bytes, so the loop goes on from done. Empty input
        // writes nothing and counts as success.
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would by default end the whole test program.
            const long n = FSsl ? SSL_write(FSsl, bytes.constData() + done, int(bytes.size() - done))
                                : ::send(FFd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
    // Reads until "\r\n\r\n"; the bytes after it stay in Pending.
    bool ReadHead(QByteArray& head) {
        for (;;) {
            // The search comes before any reading because an earlier read may already have brought
            // in the whole next head. For "GET / HTTP/1.1\r\n\r\nabc" the index is 14, the head
            // gets 18 bytes and "abc" stays for ReadBytes.
            const qsizetype end = FPending.indexOf("\r\n\r\n");
            if (end >= 0) {
                head = FPending.left(end + 4);
                FPending.remove(0, end + 4);
                return true;
            }
            if (!Fill()) return false;
        }
    }
    // Uses up what ReadHead left over before it reads more. On false, out is untouched and the
    // bytes that did arrive stay in FPending.
    bool ReadBytes(qsizetype count, QByteArray& out) {
        while (FPending.size() < count)
            if (!Fill()) return false;
        out = FPending.left(count);
        FPending.remove(0, count);
        return true;
    }
    // For callers that go on with the bare descriptor: bytes already read from the socket would be
    // lost to them unless taken from here.
    QByteArray TakePending() {
        QByteArray p = FPending;
        FPending.clear();
        return p;
    }

private:
    bool Fill() {
        char buffer[16384];
        const long n = Read(buffer, sizeof buffer);
        if (n <= 0) return false;
        FPending.append(buffer, n);
        return true;
    }
    int FFd;
    SSL* FSsl;
    QByteArray FPending;
};

PeerHeaders PeerParseHeaderLines(const QList<QByteArray>& lines) {
    PeerHeaders headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return headers;
}

// The first of several equal names wins. A missing header and one with an empty value both give an
// empty result.
QByteArray PeerHeaderOf(const PeerHeaders& headers, const QByteArray& name) {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QByteArray PeerReasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 507: return "Insufficient Storage";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A code without a case still gets a reason text, so a handler may answer with any number and
    // the status line keeps its form.
    default: return "Status";
    }
}

// Reads straight from the socket and takes no byte beyond size, so whatever follows a SOCKS
// handshake is still there for Relay. A size of 0 succeeds without reading.
bool PeerReadExactly(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool PeerWriteAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The caller owns the key and frees it with EVP_PKEY_free.
EVP_PKEY* PeerNewKey() {
    return EVP_EC_gen("P-256");
}

// A CA's certificate (no issuer) or a server's for altNames ("DNS:name,IP:address").
X509* PeerNewCertificate(EVP_PKEY* key, const char* commonName, const QByteArray& altNames, X509* issuer,
                         EVP_PKEY* issuerKey, long serial) {
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago, which allows for small clock differences, until 30 days from now
    // (86400 seconds times 30).
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    // Without an issuer the certificate names itself, which makes it self-signed. The subject must
    // be filled in before this, since it is copied here.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells the extension code where to find the keys: "hash" works on the subject's
    // public key, set above, and "keyid" copies the identifier of the issuer. The CA therefore
    // needs its subject key identifier before it can issue.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
            // X509_add_ext stores a copy, so the extension made here is freed right after.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
    };
    if (!issuer) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
        add(NID_subject_key_identifier, "hash");
    } else {
        add(NID_basic_constraints, "CA:FALSE");
        add(NID_subject_alt_name, altNames.constData());
        add(NID_ext_key_usage, "serverAuth");
        add(NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers all the fields and extensions; a change
    // after it would make the certificate invalid.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

QByteArray PeerPemOf(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The data pointer belongs to the BIO, so the bytes are copied before BIO_free.
    QByteArray pem(data, n);
    BIO_free(bio);
    return pem;
}

QByteArray PeerPemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // Without a cipher or password the key is written unencrypted, which lets NewTlsServerContext
    // read it back without a prompt.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, n);
    BIO_free(bio);
    return pem;
}

} // namespace

// --- Records -------------------------------------------------------------------

QByteArray HttpRequest::Header(const QByteArray& name) const {
    return PeerHeaderOf(Headers, name);
}

// For the target "/a?b=1" this gives "/a" and Query gives "b=1".
QByteArray HttpRequest::Path() const {
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? Target : Target.left(q);
}

QByteArray HttpRequest::Query() const {
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? QByteArray() : Target.mid(q + 1);
}

// Leaves Status at the default of the record; a test that needs another code sets it on the
// result.
HttpResponse HttpResponse::Text(const QByteArray& body, const QByteArray& contentType) {
    HttpResponse r;
    r.Body = body;
    r.Headers.append({"Content-Type", contentType});
    return r;
}

HttpResponse HttpResponse::Redirect(const QByteArray& location, int status) {
    HttpResponse r;
    r.Status = status;
    r.Headers.append({"Location", location});
    return r;
}

namespace {

// A new CA and a server certificate it signed for commonName and altNames;
// the CA goes into the file name of folder.
TlsIdentity PeerMakeIdentity(const QString& folder, const QString& name, const QByteArray& commonName,
                             const QByteArray& altNames) {
    EVP_PKEY* caKey = PeerNewKey();
    // The serials differ, 1 for the CA and 2 for the server, because an issuer must not use the
    // same number twice.
    X509* caCert = PeerNewCertificate(caKey, "Vexa Test CA", {}, nullptr, nullptr, 1);
    EVP_PKEY* key = PeerNewKey();
    X509* cert = PeerNewCertificate(key, commonName.constData(), altNames, caCert, caKey, 2);
    TlsIdentity identity;
    identity.CertificatePem = PeerPemOf(cert);
    identity.KeyPem = PeerPemOf(key);
    identity.CAPem = PeerPemOf(caCert);
    identity.CAFile = QDir(folder).filePath(name);
    // The file is flushed and closed when this local goes out of scope, so a caller can read
    // CAFile as soon as it has the identity.
    QFile file(identity.CAFile);
    if (file.open(QIODevice::WriteOnly)) file.write(identity.CAPem);
    X509_free(cert);
    X509_free(caCert);
    EVP_PKEY_free(key);
    // The CA key is not part of the identity, so no further certificate can be signed by this CA
    // once the function returns.
    EVP_PKEY_free(caKey);
    return identity;
}

} // namespace

TlsIdentity TlsIdentity::Make(const QString& folder, const QString& name) {
    return PeerMakeIdentity(folder, name, "127.0.0.1", "IP:127.0.0.1,DNS:localhost");
}

TlsIdentity MakeTlsIdentityForName(const QString& folder, const QByteArray& dnsName) {
    return PeerMakeIdentity(folder, QStringLiteral("other-ca.pem"), dnsName, "DNS:" + dnsName);
}

// Returns an SSL_CTX that the caller must release with FreeTlsServerContext. Just the server
// certificate is loaded, so a client has to know the CA from elsewhere, such as CAFile.
void* NewTlsServerContext(const TlsIdentity& identity) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    BIO* certBio = BIO_new_mem_buf(identity.CertificatePem.constData(), int(identity.CertificatePem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO* keyBio = BIO_new_mem_buf(identity.KeyPem.constData(), int(identity.KeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    // The context holds its own references to the certificate and key, so the local ones can go.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return ctx;
}

void FreeTlsServerContext(void* context) {
    if (context) SSL_CTX_free(static_cast<SSL_CTX*>(context));
}

// --- The listening base ------------------------------------------------------

PeerBase::PeerBase() = default;

// The derived destructors here have already called Stop, and this call then returns at once. They
// must do so themselves: by now the derived members and their Serve are gone.
PeerBase::~PeerBase() {
    Stop();
}

// Call it at the end of the derived constructor, not from the base one, because the accept thread
// calls the virtual Serve. The socket listens before the thread starts, so a client can connect as
// soon as this returns.
void PeerBase::Start() {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed address leaves the port at 0, which makes the kernel pick a free one; getsockname
    // below reads back which. Test programs can so run side by side.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(FListen, 64);
    socklen_t length = sizeof address;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    // Writing to this pipe wakes the accept thread, which otherwise waits in poll without a time
    // limit.
    if (::pipe2(FWake, O_CLOEXEC) != 0) FWake[0] = FWake[1] = -1;
    FAccept = std::thread([this] { AcceptLoop(); });
}

void PeerBase::Stop() {
    {
        std::lock_guard lock(FLock);
        // A repeated call, or one before Start, ends here, so the threads are joined and the
        // descriptors closed once.
        if (FStop || !FAccept.joinable()) {
            FStop = true;
            return;
        }
        FStop = true;
        // Shutting the sockets down makes blocked reads in the Serve threads return. It is done
        // under the lock because those threads close their descriptors under it too; otherwise a
        // number could already belong to another file.
        for (int fd : FOpen) ::shutdown(fd, SHUT_RDWR);
    }
    FStopped.notify_all();
    if (FWake[1] >= 0) (void)!::write(FWake[1], "x", 1);
    // The accept thread is joined first, so that no new connection thread can appear while the
    // list is taken below.
    FAccept.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(FLock);
        threads.swap(FThreads);
    }
    // Joined without the lock, since each connection thread needs it once more to finish.
    for (std::thread& t : threads) t.join();
    ::close(FListen);
    if (FWake[0] >= 0) ::close(FWake[0]);
    if (FWake[1] >= 0) ::close(FWake[1]);
}

// Counts accepted connections, including ended ones and those whose TLS handshake failed.
int PeerBase::ConnectionCount() const {
    std::lock_guard lock(FLock);
    return FConnections;
}

// Returns true when the full time has passed and false as soon as Stop is called, so a long stall
// does not hold up the end of a test.
bool PeerBase::Pause(int ms) {
    std::unique_lock lock(FLock);
    return !FStopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStop; });
}

bool PeerBase::Stopping() const {
    std::lock_guard lock(FLock);
    return FStop;
}

void PeerBase::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake pipe is looked at before the listening socket, so stopping wins over a waiting
        // connection.
        if (fds[1].revents) return;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Answers go out as they are written, as a server's do: a reply in
        // two writes must not wait for the client's delayed acknowledgement.
        const int one = 1;
        (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(FLock);
        // Stop may have run between the poll and this lock. A connection added now would miss its
        // shutdown pass and could keep the later join waiting.
        if (FStop) {
            ::close(fd);
            return;
        }
        ++FConnections;
        FOpen.push_back(fd);
        // An ended thread has let go of the lock for good: joining it here
        // waits at most for its exit.
        for (const std::thread::id ended : FEnded) {
            const auto it = std::find_if(FThreads.begin(), FThreads.end(),
                                         [&](const std::thread& t) { return t.get_id() == ended; });
            if (it == FThreads.end()) continue;
            it->join();
            // The order of the list does not matter, so the joined thread is swapped to the end
            // and removed there without moving the others.
            std::swap(*it, FThreads.back());
            FThreads.pop_back();
        }
        FEnded.clear();
        // The lock is still held here, so even a connection that ends at once cannot report itself
        // in FEnded before its thread is in FThreads.
        FThreads.emplace_back([this, fd] {
            Serve(fd);
            std::lock_guard lock(FLock);
            // Removing the descriptor and closing it happen under one lock, so Stop finds in FOpen
            // just descriptors that are still open.
            FOpen.erase(std::remove(FOpen.begin(), FOpen.end(), fd), FOpen.end());
            ::close(fd);
            FEnded.push_back(std::this_thread::get_id());
        });
    }
}

// --- HTTP server ---------------------------------------------------------------

HttpServer::HttpServer(Handler handler) : FHandler(std::move(handler)) {
    Start();
}

HttpServer::HttpServer(const TlsIdentity& identity, Handler handler)
    : FHandler(std::move(handler)), FContext(NewTlsServerContext(identity)) {
    Start();
}

HttpServer::~HttpServer() {
    // Must come before the context is freed, because connection threads may still be using it.
    Stop();
    FreeTlsServerContext(FContext);
}

// Takes effect with the next request; one already being answered keeps the copy it took.
void HttpServer::SetHandler(Handler handler) {
    std::lock_guard lock(FLock);
    FHandler = std::move(handler);
}

QString HttpServer::URL(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(FContext ? "https" : "http").arg(Port()).arg(path);
}

// Returns a copy, which stays valid while further requests arrive.
std::vector<HttpRequest> HttpServer::Requests() const {
    std::lock_guard lock(FLock);
    return FRequests;
}

int HttpServer::RequestCount() const {
    std::lock_guard lock(FLock);
    return int(FRequests.size());
}

// Returns at once if enough requests are recorded already, and false when the time runs out.
// Requests count from when they were read, so the answer to the last one may still be on its way.
bool HttpServer::WaitForRequests(int count, int ms) const {
    std::unique_lock lock(FLock);
    return FArrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return int(FRequests.size()) >= count; });
}

void HttpServer::SetRecordedBodyLimit(qsizetype Bytes) {
    std::lock_guard lock(FLock);
    FRecordedBodyLimit = Bytes;
}

void HttpServer::SetKeepAlive(bool On) {
    std::lock_guard lock(FLock);
    FKeepAlive = On;
}

void HttpServer::Serve(int fd) {
    SSL* ssl = nullptr;
    if (FContext) {
        ssl = SSL_new(static_cast<SSL_CTX*>(FContext));
        SSL_set_fd(ssl, fd);
        // A client that rejects the certificate can end up here; no request is recorded then,
        // though the connection was counted.
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            return;
        }
    }
    PeerStream stream(fd, ssl);
    for (;;) {
        QByteArray head;
        if (!stream.ReadHead(head)) return;
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below removes.
        const QList<QByteArray> lines = head.trimmed().split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        HttpRequest request;
        request.Method = requestLine.value(0);
        request.Target = requestLine.value(1);
        QList<QByteArray> headerLines;
        for (const QByteArray& l : lines) headerLines.append(l.trimmed());
        request.Headers = PeerParseHeaderLines(headerLines);
        // A missing or unreadable length gives 0, and the request is then taken to have no body.
        const qsizetype length = request.Header("Content-Length").toLongLong();
        if (length > 0 && !stream.ReadBytes(length, request.Body)) return;
        Handler handler;
        bool keepAlive;
        {
            std::lock_guard lock(FLock);
            FRequests.push_back(request);
            // A negative limit keeps all bodies. Otherwise a body over the limit is dropped from
            // the record alone; the handler still gets it whole.
            if (FRecordedBodyLimit >= 0 && request.Body.size() > FRecordedBodyLimit) FRequests.back().Body.clear();
            // The handler is copied so that it runs without the lock. It may then call Requests or
            // SetHandler, which would deadlock if the lock were held.
            handler = FHandler;
            keepAlive = FKeepAlive;
        }
        FArrived.notify_all();
        HttpResponse response;
        if (handler)
            response = handler(request);
        else
            response.Status = 404;
        // The connection stays open just when the client asked for it by header; the HTTP/1.1
        // default is not assumed. A stall or a Connection header set by the handler also makes
        // this the last answer.
        keepAlive = keepAlive && request.Header("Connection").compare("keep-alive", Qt::CaseInsensitive) == 0 &&
                    response.StallBeforeMs <= 0 && response.StallAfterHeadMs <= 0 && response.StallBeforeTailMs <= 0 &&
                    PeerHeaderOf(response.Headers, "Connection").isEmpty();
        if (response.StallBeforeMs > 0 && !Pause(response.StallBeforeMs)) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + PeerReasonOf(response.Status) + "\r\n";
        for (const auto& [name, value] : response.Headers) out += name + ": " + value + "\r\n";
        // The length covers both parts, so a Body of 10 bytes and a BodyTail of 5 announce 15. A
        // handler that sets its own Content-Length can announce a length that differs from what is
        // sent.
        if (PeerHeaderOf(response.Headers, "Content-Length").isEmpty())
            out += "Content-Length: " + QByteArray::number(response.Body.size() + response.BodyTail.size()) + "\r\n";
        if (PeerHeaderOf(response.Headers, "Connection").isEmpty())
            out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        else
            out += "\r\n";
        if (!stream.Write(out)) return;
        // The head has been sent by now, so the client waits for the body with status and headers
        // in hand.
        if (response.StallAfterHeadMs > 0 && !Pause(response.StallAfterHeadMs)) return;
        // An answer to HEAD keeps the length of the body it would have had, but no body may
        // follow.
        if (request.Method != "HEAD") {
            if (!stream.Write(response.Body)) return;
            if (!response.BodyTail.isEmpty()) {
                if (response.StallBeforeTailMs > 0 && !Pause(response.StallBeforeTailMs)) return;
                if (!stream.Write(response.BodyTail)) return;
            }
        }
        // Returning destroys the stream, and the connection thread then closes the socket.
        if (!keepAlive || Stopping()) return;
    }
}

// --- Proxies -------------------------------------------------------------------

std::vector<ProxyRecord> ProxyPeer::Records() const {
    std::lock_guard lock(FLock);
    return FRecords;
}

void ProxyPeer::Record(ProxyRecord record) {
    std::lock_guard lock(FLock);
    FRecords.push_back(std::move(record));
}

// Returns a connected descriptor that the caller must close, or -1 when the name does not resolve,
// has no loopback address or nobody accepts there.
int ProxyPeer::ConnectTo(const QByteArray& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Loopback only: the tests never leave the machine.
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) != 127) continue;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

// Copies bytes both ways until either side ends or fails, or neither sends for 30 seconds. It
// closes neither descriptor.
void ProxyPeer::Relay(int client, int target) {
    char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
        if (::poll(fds, 2, 30000) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            // A hang-up or error is also read from, so that recv delivers the remaining bytes
            // first and then reports the end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            if (!PeerWriteAll(fds[1 - i].fd, buffer, size_t(n))) return;
        }
    }
}

HttpProxy::HttpProxy(bool requireAuth) : FRequireAuth(requireAuth) {
    Start();
}

HttpProxy::~HttpProxy() {
    Stop();
}

void HttpProxy::Serve(int fd) {
    PeerStream stream(fd, nullptr);
    QByteArray head;
    if (!stream.ReadHead(head)) return;
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& l : lines) l = l.trimmed();
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    const PeerHeaders headers = PeerParseHeaderLines(lines);
    ProxyRecord record;
    record.Authorization = PeerHeaderOf(headers, "Proxy-Authorization");
    const bool connect = requestLine.value(0) == "CONNECT";
    record.Kind = connect ? "CONNECT" : "HTTP";
    QByteArray hostPort;
    QByteArray originTarget = "/";
    if (connect) {
        hostPort = requestLine.value(1);
    } else {
        QByteArray url = requestLine.value(1);
        const qsizetype scheme = url.indexOf("://");
        if (scheme >= 0) url = url.mid(scheme + 3);
        const qsizetype slash = url.indexOf('/');
        hostPort = slash < 0 ? url : url.left(slash);
        if (slash >= 0) originTarget = url.mid(slash);
    }
    record.Target = hostPort;
    // Recorded before the check below, so a test also sees the attempts that get a 407.
    Record(record);
    // Any Proxy-Authorization value passes. Its content is just recorded, for the test to compare.
    if (FRequireAuth && record.Authorization.isEmpty()) {
        // The length is taken from a second copy of the same text, so both copies must be changed
        // together.
        PeerWriteAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n",
                 size_t(strlen("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                               "realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")));
        return;
    }
    // Without a port, 80 is used: "localhost" connects to port 80, "localhost:8080" to 8080.
    const qsizetype colon = hostPort.lastIndexOf(':');
    const QByteArray host = colon < 0 ? hostPort : hostPort.left(colon);
    const int port = colon < 0 ? 80 : hostPort.mid(colon + 1).toInt();
    const int target = ConnectTo(host, port);
    if (target < 0) {
        const char* bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        PeerWriteAll(fd, bad, strlen(bad));
        return;
    }
    if (connect) {
        const char* ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        PeerWriteAll(fd, ok, strlen(ok));
    } else {
        // The request goes on in origin form, without the proxy's own header.
        QByteArray forward = requestLine.value(0) + ' ' + originTarget + ' ' + requestLine.value(2) + "\r\n";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // The empty entries come from the blank line that ends the head; passing one on early
            // would cut the headers short.
            if (lines[i].isEmpty() || lines[i].toLower().startsWith("proxy-")) continue;
            forward += lines[i] + "\r\n";
        }
        // Body bytes that arrived together with the head are sent on here; the rest of the body
        // follows through Relay.
        forward += "\r\n" + stream.TakePending();
        PeerWriteAll(target, forward.constData(), size_t(forward.size()));
    }
    // Matters for CONNECT, when a client sends its first tunnel bytes without waiting for the
    // answer. After a plain request the buffer is already empty.
    const QByteArray rest = stream.TakePending();
    if (!rest.isEmpty()) PeerWriteAll(target, rest.constData(), size_t(rest.size()));
    Relay(fd, target);
    ::close(target);
}

SocksServer::SocksServer(bool requireAuth) : FRequireAuth(requireAuth) {
    Start();
}

SocksServer::~SocksServer() {
    Stop();
}

void SocksServer::Serve(int fd) {
    unsigned char version = 0;
    if (!PeerReadExactly(fd, &version, 1)) return;
    ProxyRecord record;
    QByteArray host;
    int port = 0;
    if (version == 4) {
        // What follows the version byte: the command, two bytes of port and four of address. The
        // port has its high byte first, so 0x1F 0x90 gives 31 * 256 + 144 = 8080.
        unsigned char fixed[7];
        if (!PeerReadExactly(fd, fixed, 7)) return;
        port = fixed[1] << 8 | fixed[2];
        auto readText = [fd](QByteArray& text) {
            char c = 0;
            while (PeerReadExactly(fd, &c, 1) && c != 0) text.append(c);
        };
        // The user text ends with a zero byte and must be read even when empty, because a SOCKS4a
        // name comes right after it.
        readText(record.User);
        if (fixed[3] == 0 && fixed[4] == 0 && fixed[5] == 0 && fixed[6] != 0)
            readText(host); // SOCKS4a: the name follows
        else
            host = QByteArray::number(fixed[3]) + '.' + QByteArray::number(fixed[4]) + '.' +
                   QByteArray::number(fixed[5]) + '.' + QByteArray::number(fixed[6]);
        record.Kind = "SOCKS4";
        record.Target = host + ':' + QByteArray::number(port);
        Record(record);
        const int target = ConnectTo(host, port);
        // 0x5A tells the client that the connection stands, 0x5B that it was refused.
        unsigned char reply[8] = {0, static_cast<unsigned char>(target < 0 ? 0x5B : 0x5A), 0, 0, 0, 0, 0, 0};
        PeerWriteAll(fd, reply, 8);
        if (target < 0) return;
        Relay(fd, target);
        ::close(target);
        return;
    }
    if (version != 5) return;
    unsigned char count = 0;
    if (!PeerReadExactly(fd, &count, 1)) return;
    QByteArray methods(count, 0);
    if (!PeerReadExactly(fd, methods.data(), count)) return;
    unsigned char method = 0xFF;
    // User name and password win whenever the client offers them, even if not required, so that
    // they get recorded. Going without is the fallback, and 0xFF tells the client that none of its
    // methods will do.
    if (methods.contains(char(2)))
        method = 2;
    else if (!FRequireAuth && methods.contains(char(0)))
        method = 0;
    const unsigned char choice[2] = {5, method};
    PeerWriteAll(fd, choice, 2);
    if (method == 0xFF) return;
    if (method == 2) {
        unsigned char sub[2];
        // The two bytes are the version of this sub-negotiation and the length of the user name.
        if (!PeerReadExactly(fd, sub, 2)) return;
        record.User.resize(sub[1]);
        if (!PeerReadExactly(fd, record.User.data(), sub[1])) return;
        unsigned char plen = 0;
        if (!PeerReadExactly(fd, &plen, 1)) return;
        record.Password.resize(plen);
        if (!PeerReadExactly(fd, record.Password.data(), plen)) return;
        // A zero status means success. Any name and password are accepted; the test looks at them
        // in the record.
        const unsigned char ok[2] = {1, 0};
        PeerWriteAll(fd, ok, 2);
    }
    unsigned char request[4];
    if (!PeerReadExactly(fd, request, 4)) return;
    // The last of the four bytes is the address type: 1 is an IPv4 address, 3 a name with a length
    // byte before it. Others, such as IPv6, end the connection without a reply.
    if (request[3] == 1) {
        unsigned char ip[4];
        if (!PeerReadExactly(fd, ip, 4)) return;
        host = QByteArray::number(ip[0]) + '.' + QByteArray::number(ip[1]) + '.' + QByteArray::number(ip[2]) + '.' +
               QByteArray::number(ip[3]);
    } else if (request[3] == 3) {
        unsigned char length = 0;
        if (!PeerReadExactly(fd, &length, 1)) return;
        host.resize(length);
        if (!PeerReadExactly(fd, host.data(), length)) return;
    } else {
        return;
    }
    unsigned char portBytes[2];
    if (!PeerReadExactly(fd, portBytes, 2)) return;
    port = portBytes[0] << 8 | portBytes[1];
    record.Kind = "SOCKS5";
    record.Target = host + ':' + QByteArray::number(port);
    Record(record);
    const int target = ConnectTo(host, port);
    // The second byte is 0 for success or 5 for a refused connection. An IPv4 address and port of
    // zeros fill the reply to its fixed ten bytes.
    const unsigned char reply[10] = {5, static_cast<unsigned char>(target < 0 ? 5 : 0), 0, 1, 0, 0, 0, 0, 0, 0};
    PeerWriteAll(fd, reply, 10);
    if (target < 0) return;
    Relay(fd, target);
    ::close(target);
}

// Sends Bytes as they are, so tests can also send malformed requests. Returns what the peer
// answered, or the text "no connection" if it could not be reached.
QByteArray RawExchange(quint16 Port, const QByteArray& Bytes) {
    QTcpSocket socket;
    for (int i = 0; i < 200; ++i) {
        socket.connectToHost(QHostAddress::LocalHost, Port);
        if (socket.waitForConnected(1000)) break;
        // Brings the socket back to the unconnected state, which the next connectToHost needs. The
        // short sleep gives a peer that is still starting time to listen.
        socket.abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (socket.state() != QAbstractSocket::ConnectedState) return "no connection";
    socket.write(Bytes);
    socket.waitForBytesWritten(2000);
    QByteArray answer;
    // Reads until the peer closes or stays silent for five seconds, so a connection that is kept
    // open costs that wait.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // Picks up bytes that arrived together with the close, after which the loop no longer runs.
    return answer + socket.readAll();
}

QByteArray RawGet(quint16 Port, const QByteArray& Target) {
    // No Connection header is sent, so HttpServer closes after its answer and RawExchange returns
    // without waiting out its time limit.
    return RawExchange(Port, "GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

} // namespace vexatest
