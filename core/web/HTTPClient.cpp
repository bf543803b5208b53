/*
 * Carries out HTTP and HTTPS requests through libcurl, one at a time for each client object. Post
 * and both forms of Perform end in Run, which clears the last answer, sets up the reused easy
 * handle from the client's fields, drives the transfer in a polling loop and turns the outcome
 * into an error code and text. During the loop libcurl calls the static functions of TTransfer,
 * which store the answer, feed the upload and note why they stopped a transfer. The default CA
 * file, the host resolver and the connect-to map are process-wide, each under its own lock.
 */
#include "core/web/HTTPClient.h"

#include "core/settings/LogFiles.h"

#include <QIODevice>
#include <QUrl>
#include <chrono>
#include <csignal>
#include <curl/curl.h>
#include <QScopeGuard>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <exception>
#include <mutex>
#include <utility>

namespace {

using THTTPClock = std::chrono::steady_clock;

std::once_flag& HTTPInitOnce() {
    static std::once_flag once;
    return once;
}

QByteArray HTTPProxyURL(const THTTPClient& client) {
    const char* scheme = "http";
    // SOCKS5 lets the proxy resolve names (socks5h); SOCKS4 resolves here.
    if (client.ProxyType == ptSocks4) scheme = "socks4";
    if (client.ProxyType == ptSocks5) scheme = "socks5h";
    QString host = client.ProxyHost.trimmed();
    // The colons of a bare IPv6 address would be confused with the one before the port, so it gets
    // brackets.
    if (host.contains(u':') && !host.startsWith(u'[')) host = u'[' + host + u']';
    return QByteArray(scheme) + "://" + QUrl::toAce(host) + ':' + QByteArray::number(client.ProxyPort);
}

// Tells whether a host is already an address and needs no lookup. inet_pton does not accept
// brackets, so they are removed first; 16 bytes hold the larger, IPv6 form.
bool HTTPIsAddressLiteral(QString host) {
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    const QByteArray text = host.toLatin1();
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.constData(), buffer) == 1 || inet_pton(AF_INET6, text.constData(), buffer) == 1;
}

std::mutex& HTTPResolverLock() {
    static std::mutex lock;
    return lock;
}
// Held by shared_ptr so that Run can take a reference under the lock and call the resolver after
// releasing it, even if SetHostResolver replaces it meanwhile.
std::shared_ptr<std::function<QString(const QString&)>>& HTTPResolver() {
    static std::shared_ptr<std::function<QString(const QString&)>> resolver;
    return resolver;
}

std::mutex& HTTPConnectToLock() {
    static std::mutex lock;
    return lock;
}
QList<QPair<QString, QString>>& HTTPConnectTo() {
    static QList<QPair<QString, QString>> map;
    return map;
}

// Groups libcurl's codes for the caller. Run looks at the TTransfer flags before it comes here, so
// a stop caused by one of those callbacks does not end up as Other by way of libcurl's general
// abort codes.
THTTPError HTTPErrorOf(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return THTTPError::Ok;
    case CURLE_OPERATION_TIMEDOUT:
        return THTTPError::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return THTTPError::Connect;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return THTTPError::Proxy;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return THTTPError::TLS;
    case CURLE_TOO_MANY_REDIRECTS:
        return THTTPError::Redirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_WEIRD_SERVER_REPLY:
        return THTTPError::Protocol;
    default:
        return THTTPError::Other;
    }
}

} // namespace

// The state of one transfer, living on the stack of Run and handed to the callbacks as their user
// pointer. The flags are needed because libcurl reports just that a callback stopped the transfer,
// not the reason.
struct THTTPClient::TTransfer {
    THTTPClient* Client = nullptr;
    void* Curl = nullptr;
    QIODevice* Output = nullptr;
    // Unlike BodyReceived this is not set back by a new answer; it is the count held against
    // MaxBodySize.
    qint64 Received = 0;
    // Body bytes of the current answer (a redirect or a challenge starts again).
    qint64 BodyReceived = 0;
    bool ReceiveCancelled = false;
    bool TooLarge = false;
    bool OutputFailed = false;
    // A body read from a device as libcurl asks for it.
    QIODevice* Source = nullptr;
    qint64 SourceStart = 0;
    qint64 SourceSize = 0;
    qint64 Sent = 0;
    bool SourceFailed = false;
    bool SendCancelled = false;
    THTTPClock::time_point LastActivity;

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<TTransfer*>(user);
        const size_t n = size * count;
        t->LastActivity = THTTPClock::now();
        const qint64 limit = t->Client->MaxBodySize;
        // The test comes before storing, so a block that would pass the limit is dropped whole.
        // With a limit of 1000 and 900 received, a block of 200 is refused and 900 bytes remain
        // stored. A limit of 0 or less means none.
        if (limit > 0 && t->Received + qint64(n) > limit) {
            t->TooLarge = true;
            // Returning a count other than n makes libcurl end the transfer with a write error.
            return 0;
        }
        t->Received += qint64(n);
        if (t->Output) {
            if (t->Output->write(data, qint64(n)) != qint64(n)) {
                t->OutputFailed = true;
                return 0;
            }
        } else {
            t->Client->FResponseBody.append(data, qsizetype(n));
        }
        t->BodyReceived += qint64(n);
        if (t->Client->ReceiveProgress) {
            curl_off_t total = -1;
            curl_easy_getinfo(static_cast<CURL*>(t->Curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            // Without a known length total is -1 and the callback gets 0 as the total. The bytes
            // counted are decoded ones, so for a compressed answer they can exceed the announced
            // length.
            if (!t->Client->ReceiveProgress(t->BodyReceived, total > 0 ? qint64(total) : 0)) {
                t->ReceiveCancelled = true;
                return 0;
            }
        }
        return n;
    }

    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<TTransfer*>(user);
        const size_t n = size * count;
        t->LastActivity = THTTPClock::now();
        QByteArray line(data, qsizetype(n));
        line = line.trimmed();
        // libcurl passes the status line of each answer through here too, so clearing at this
        // point leaves the headers of the last answer alone in the list.
        if (line.startsWith("HTTP/")) {
            // A new answer (after a redirect or an interim answer).
            t->Client->FResponseHeaders.clear();
            t->Client->FStatusLine = line;
            t->BodyReceived = 0;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            // Splitting at the first colon keeps colons inside the value, as in a time. The empty
            // line that ends the headers has no colon and is skipped.
            t->Client->FResponseHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return n;
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* user) {
        auto* t = static_cast<TTransfer*>(user);
        // No more than the announced size is read, even if the device holds more. At the end want
        // is 0, and returning 0 tells libcurl that the body is complete.
        const qint64 want = std::min<qint64>(qint64(size * count), t->SourceSize - t->Sent);
        if (want <= 0) return 0;
        const qint64 got = t->Source->read(buffer, want);
        // The size was announced beforehand, so a device that ends early is an error: with 100
        // bytes announced and 70 delivered, the next read sets SourceFailed.
        if (got <= 0) {
            t->SourceFailed = true;
            return CURL_READFUNC_ABORT;
        }
        t->Sent += got;
        t->LastActivity = THTTPClock::now();
        if (t->Client->SendProgress && !t->Client->SendProgress(t->Sent, t->SourceSize)) {
            t->SendCancelled = true;
            return CURL_READFUNC_ABORT;
        }
        return size_t(got);
    }

    // libcurl rewinds the body when it must send it again.
    static int Seek(void* user, curl_off_t offset, int origin) {
        auto* t = static_cast<TTransfer*>(user);
        if (origin != SEEK_SET || offset < 0 || offset > t->SourceSize) return CURL_SEEKFUNC_CANTSEEK;
        // Offsets count from where the device stood when Run began, so a body that starts in the
        // middle of a file is repeated from the same place. Resending needs a device that can
        // seek.
        if (!t->Source->seek(t->SourceStart + offset)) return CURL_SEEKFUNC_FAIL;
        // Read works out the remaining bytes from Sent, so it must follow the new position.
        t->Sent = offset;
        return CURL_SEEKFUNC_OK;
    }

    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        auto* t = static_cast<TTransfer*>(user);
        TLog* log = t->Client->Log;
        if (!log) return 0;
        const QByteArray bytes(data, qsizetype(size));
        // Exceptions must not pass through libcurl's C code, so they end inside this callback.
        try {
            switch (type) {
            case CURLINFO_HEADER_OUT:
                log->LogData(nullptr, QStringLiteral("Sent"), bytes);
                break;
            case CURLINFO_DATA_OUT:
                // File content is not the log's business: its size is.
                if (t->Source)
                    log->LogData(nullptr, QStringLiteral("Sent"), QStringLiteral("%1 bytes").arg(size));
                else
                    log->LogData(nullptr, QStringLiteral("Sent"), bytes);
                break;
            case CURLINFO_HEADER_IN:
            case CURLINFO_DATA_IN:
                log->LogData(nullptr, QStringLiteral("Received"), bytes);
                break;
            default:
                break;
            }
        } catch (...) {
            // A log that cannot be written does not stop the request.
        }
        return 0;
    }
};

// Both the client and the pool call this before their first use of libcurl. Later calls do
// nothing, and a call made during the first one waits for it. Ignoring SIGPIPE applies to the
// whole process.
void InitHTTP() {
    std::call_once(HTTPInitOnce(), [] {
        // Requests run without curl's signal handling (they run on many
        // threads), and TLS writes go through plain write(): a server that
        // closes while a request is being sent must end that request with an
        // error, not end the process with a broken pipe.
        std::signal(SIGPIPE, SIG_IGN);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

// libcurl's share object with its connection cache (and the TLS sessions,
// so that a new connection to the same server resumes its session), one
// lock per kind of shared data as libcurl asks.
class THTTPConnectionPool {
public:
    THTTPConnectionPool() {
        InitHTTP();
        FShare = curl_share_init();
        // Without a share object the pool stays empty; Run tests Share() and then works without a
        // pool.
        if (!FShare) return;
        curl_share_setopt(FShare, CURLSHOPT_LOCKFUNC, &THTTPConnectionPool::Lock);
        curl_share_setopt(FShare, CURLSHOPT_UNLOCKFUNC, &THTTPConnectionPool::Unlock);
        // The lock functions get this object back through the stored pointer, so the pool must
        // stay at its address while the share exists.
        curl_share_setopt(FShare, CURLSHOPT_USERDATA, this);
        curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // libcurl does not free a share that an easy handle is still attached to, so the clients using
    // the pool must have cleaned up their handles before.
    ~THTTPConnectionPool() {
        if (FShare) curl_share_cleanup(FShare);
    }
    // A copy would clean up the same share twice.
    THTTPConnectionPool(const THTTPConnectionPool&) = delete;
    THTTPConnectionPool& operator=(const THTTPConnectionPool&) = delete;
    CURLSH* Share() const { return FShare; }

private:
    static void Lock(CURL*, curl_lock_data Data, curl_lock_access, void* Pool) {
        static_cast<THTTPConnectionPool*>(Pool)->LockOf(Data).lock();
    }
    static void Unlock(CURL*, curl_lock_data Data, void* Pool) {
        static_cast<THTTPConnectionPool*>(Pool)->LockOf(Data).unlock();
    }
    // A kind of data beyond the array, as a newer libcurl could pass at run time, gets lock 0
    // instead of an access past the end.
    std::mutex& LockOf(curl_lock_data Data) { return FLocks[size_t(Data) < std::size(FLocks) ? size_t(Data) : 0]; }
    CURLSH* FShare = nullptr;
    std::mutex FLocks[CURL_LOCK_DATA_LAST];
};

std::shared_ptr<THTTPConnectionPool> NewHTTPConnectionPool() {
    return std::make_shared<THTTPConnectionPool>();
}

namespace {
std::mutex& HTTPDefaultCALock() {
    static std::mutex lock;
    return lock;
}
QString& HTTPDefaultCA() {
    static QString file;
    return file;
}
} // namespace

void THTTPClient::SetDefaultCAFile(const QString& File) {
    std::lock_guard lock(HTTPDefaultCALock());
    HTTPDefaultCA() = File;
}

QString THTTPClient::DefaultCAFile() {
    std::lock_guard lock(HTTPDefaultCALock());
    return HTTPDefaultCA();
}

// The default CA file is copied here, so a later SetDefaultCAFile affects clients created after
// it. Handles that could not be created are reported by Run.
THTTPClient::THTTPClient() : CAFile(DefaultCAFile()) {
    InitHTTP();
    FCurl = curl_easy_init();
    FMulti = curl_multi_init();
}

THTTPClient::~THTTPClient() {
    // A destructor's body runs before the members are destroyed, so the easy handle lets go of its
    // share while the ConnectionPool member still exists.
    if (FCurl) curl_easy_cleanup(static_cast<CURL*>(FCurl));
    if (FMulti) curl_multi_cleanup(static_cast<CURLM*>(FMulti));
}

// The flag is set before the wake-up, so the loop in Run finds it when its poll returns early;
// libcurl allows this wake-up from another thread. The flag stays set, and further requests end at
// once as Cancelled until ResetCancel.
void THTTPClient::Cancel() {
    FCancelled = true;
    if (FMulti) curl_multi_wakeup(static_cast<CURLM*>(FMulti));
}

void THTTPClient::ResetCancel() {
    FCancelled = false;
}

// Gives the first match of the last answer. For a header that occurs several times the rest must
// be read from the list.
QByteArray THTTPClient::ResponseHeader(const QByteArray& Name) const {
    for (const auto& [name, value] : FResponseHeaders)
        if (name.compare(Name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

THTTPError THTTPClient::Post(const QString& URL, const QByteArray& Body, const QByteArray& ContentType,
                             QIODevice* Output) {
    // The list is put back once Perform returns, so the added Content-Type does not reach the next
    // request. A Content-Type set by the caller wins over the argument.
    THTTPHeaders saved = RequestHeaders;
    bool has = false;
    for (const auto& h : RequestHeaders) has = has || h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    if (!has && !ContentType.isEmpty()) RequestHeaders.append({"Content-Type", ContentType});
    const THTTPError result = Perform("POST", URL, Body, Output);
    RequestHeaders = std::move(saved);
    return result;
}

THTTPError THTTPClient::Perform(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                                QIODevice* Output) {
    return Run(Method, URL, &Body, nullptr, 0, Output);
}

// Sends Size bytes from the current position of Source, without loading them all into memory; a
// negative Size counts as 0.
THTTPError THTTPClient::Perform(const QByteArray& Method, const QString& URL, QIODevice& Source, qint64 Size,
                                QIODevice* Output) {
    return Run(Method, URL, nullptr, &Source, std::max<qint64>(Size, 0), Output);
}

void THTTPClient::SetTestConnectTo(const QList<QPair<QString, QString>>& Map) {
    std::lock_guard<std::mutex> guard(HTTPConnectToLock());
    HTTPConnectTo() = Map;
}

void THTTPClient::SetHostResolver(std::function<QString(const QString& HostName)> Resolver) {
    std::lock_guard<std::mutex> guard(HTTPResolverLock());
    // An empty function removes the resolver, and names are then left to libcurl.
    HTTPResolver() = Resolver ? std::make_shared<std::function<QString(const QString&)>>(std::move(Resolver)) : nullptr;
}

// Exactly one of Body and Source is set, which both forms of Perform ensure; the branch without
// Source uses Body unchecked. The answer fields are cleared first, so an early return leaves
// nothing of the previous request.
THTTPError THTTPClient::Run(const QByteArray& Method, const QString& URL, const QByteArray* Body,
                            QIODevice* Source, qint64 Size, QIODevice* Output) {
    FStatus = 0;
    FStatusLine.clear();
    FContentType.clear();
    FResponseHeaders.clear();
    FResponseBody.clear();
    FEffectiveURL.clear();
    FErrorText.clear();
    auto* curl = static_cast<CURL*>(FCurl);
    auto* multi = static_cast<CURLM*>(FMulti);
    if (!curl || !multi) {
        FErrorText = QStringLiteral("The HTTP library could not be initialised");
        return FLastError = THTTPError::Other;
    }
    if (FCancelled) {
        FErrorText = QStringLiteral("Cancelled");
        return FLastError = THTTPError::Cancelled;
    }

    // Drops the options of the previous request, so each one needed is set again below. Cookies
    // and open connections survive the reset.
    curl_easy_reset(curl);
    TTransfer t;
    t.Client = this;
    t.Curl = curl;
    t.Output = Output;
    t.Source = Source;
    t.SourceStart = Source ? Source->pos() : 0;
    t.SourceSize = Size;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = QUrl(URL).toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The second list keeps a redirect from leading to another kind of URL, such as a local file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, HandleRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(MaxRedirects));
    // Such a request neither takes over an open connection nor leaves its own for others, so the
    // pool is of no use to it.
    if (FreshConnection) {
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    } else if (ConnectionPool && ConnectionPool->Share()) {
        curl_easy_setopt(curl, CURLOPT_SHARE, ConnectionPool->Share());
    }
    if (TLS12OrNewer) curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    // Credentials stay with the host they were given for.
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = CAFile.toLocal8Bit();
    if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    const QByteArray agent = UserAgent.toUtf8();
    if (!agent.isEmpty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    if (ConnectTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeoutMs));
    // The empty string offers all encodings this libcurl can decode. Bodies arrive decoded, and
    // MaxBodySize counts the decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // An empty file name switches the cookie engine on without reading one.
    if (KeepCookies) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    if (SocketBufferSize > 0) {
        // curl_easy_setopt takes variable arguments, so the plus sign is needed to turn the lambda
        // into a plain function pointer. libcurl calls it before connecting, and it reads
        // SocketBufferSize as an int.
        curl_easy_setopt(
            curl, CURLOPT_SOCKOPTFUNCTION, +[](void* Size, curl_socket_t Socket, curlsocktype) {
                const int size = *static_cast<const int*>(Size);
                ::setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
                ::setsockopt(Socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
                return int(CURL_SOCKOPT_OK);
            });
        curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &SocketBufferSize);
    }

    if (MaxSendSpeed > 0) curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(MaxSendSpeed));
    if (MaxReceiveSpeed > 0) {
        curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(MaxReceiveSpeed));
        // libcurl reads up to a hundred buffers of what is waiting before it
        // looks at the clock: small buffers keep that burst small.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(1024));
    }

    // The proxy is always set, so no environment variable reroutes a request.
    const bool proxied = ProxyType >= ptHTTP && ProxyType <= ptSocks5 && !ProxyHost.trimmed().isEmpty() &&
                         ProxyPort != 0;
    const QByteArray proxyURL = proxied ? HTTPProxyURL(*this) : QByteArray();
    const QByteArray proxyUser = ProxyUsername.toUtf8(), proxyPassword = ProxyPassword.toUtf8();
    // An empty text switches proxies off, while a null pointer would send libcurl back to the
    // environment. constData of an empty QByteArray is "", not null.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyURL.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");

    // The program resolves the one name the transfer connects to, so a dead
    // name service fails within the resolver's wait instead of the system's.
    std::shared_ptr<std::function<QString(const QString&)>> resolver;
    {
        // Only the pointer is taken under the lock. The lookup itself may take long and must not
        // hold up other requests.
        std::lock_guard<std::mutex> guard(HTTPResolverLock());
        resolver = HTTPResolver();
    }
    struct curl_slist* pinned = nullptr;
    // libcurl does not copy these lists, so they must last until the transfer is over; the guard
    // also covers the early return below.
    const auto freePinned = qScopeGuard([&] { curl_slist_free_all(pinned); });
    if (resolver) {
        const QUrl target(URL);
        // Through a proxy this machine connects to the proxy, so that is the name to resolve.
        const QString host = proxied ? ProxyHost.trimmed() : target.host();
        const int port = proxied ? int(ProxyPort) : target.port(target.scheme() == u"https" ? 443 : 80);
        if (!host.isEmpty() && !HTTPIsAddressLiteral(host)) {
            const QString address = (*resolver)(host);
            if (address.isEmpty()) {
                FErrorText = QStringLiteral("No internet connection");
                return FLastError = THTTPError::Offline;
            }
            // The entry has the form host:port:address and applies to that port alone, which is
            // why the default of 443 or 80 is filled in when the URL names none.
            const QByteArray entry = QUrl::toAce(host) + ':' + QByteArray::number(port) + ':' + address.toLatin1();
            pinned = curl_slist_append(pinned, entry.constData());
            curl_easy_setopt(curl, CURLOPT_RESOLVE, pinned);
        }
    }
    struct curl_slist* connectTo = nullptr;
    const auto freeConnectTo = qScopeGuard([&] { curl_slist_free_all(connectTo); });
    {
        std::lock_guard<std::mutex> guard(HTTPConnectToLock());
        for (const auto& [from, to] : HTTPConnectTo())
            connectTo = curl_slist_append(connectTo, (from + u':' + to).toLatin1().constData());
    }
    if (connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    if (proxied && !ProxyUsername.trimmed().isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        // SOCKS4 knows a user name but no password.
        if (ProxyType != ptSocks4) curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        // Basic alone: libcurl sends it with the first request, unasked.
        if (ProxyType == ptHTTP && ProxyBasicAuth) curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        if (ProxyType == ptSocks5) curl_easy_setopt(curl, CURLOPT_SOCKS5_AUTH, long(CURLAUTH_BASIC));
    }
    const QByteArray user = Username.toUtf8(), password = Password.toUtf8();
    if (!Username.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    }

    const QByteArray method = Method.toUpper();
    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // Setting the method name alone would leave libcurl waiting for a body that an answer to
        // HEAD does not have.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (Source) {
        if (method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Size));
        } else {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(Size));
            // An upload is a PUT by default; for a method such as PATCH just the word in the
            // request line is replaced.
            if (method != "PUT") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
        }
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TTransfer::Read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &TTransfer::Seek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &t);
    } else {
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
        // A POST sets the fields even when empty, so that a body of length 0 is sent. Another
        // method without a body, such as DELETE, goes out with none.
        if (method == "POST" || !Body->isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Body->size()));
            // libcurl keeps this pointer instead of copying, so Body must stay unchanged until the
            // transfer ends.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, Body->constData());
        }
    }
    struct curl_slist* headers = nullptr;
    // No "Expect: 100-continue" round trip for bodies.
    headers = curl_slist_append(headers, "Expect:");
    for (const auto& [name, value] : RequestHeaders) {
        // To libcurl "Name:" means removing a header, while "Name;" sends it with an empty value.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        headers = curl_slist_append(headers, line.constData());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    if (Log) {
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TTransfer::Debug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &t);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    }

    // The multi interface lets this loop watch the read time-out and a
    // cancellation at a fine grain instead of libcurl's one-second ticks.
    const THTTPClock::time_point start = THTTPClock::now();
    t.LastActivity = start;
    THTTPError own = THTTPError::Ok;
    CURLcode result = CURLE_OK;
    bool done = false;
    std::exception_ptr meanwhileError;
    curl_multi_add_handle(multi, curl);
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        // The queue is emptied before this test, so a transfer that finished in this round has its
        // result recorded.
        if (done || running == 0) break;
        if (FCancelled) {
            own = THTTPError::Cancelled;
            break;
        }
        curl_off_t pretransfer = 0;
        if (ReadTimeoutMs > 0 || Meanwhile) curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        // The request is out: the caller's work runs while the server answers.
        if (pretransfer > 0 && Meanwhile) {
            // Meanwhile is emptied before the call, so the work runs once and is not repeated by a
            // later request. It runs on this thread, and the transfer stands still until it
            // returns.
            const std::function<void()> work = std::exchange(Meanwhile, nullptr);
            try {
                work();
            } catch (...) {
                // The exception is kept until the handle is removed and the result fields are
                // filled, then thrown again at the end.
                meanwhileError = std::current_exception();
            }
            continue;
        }
        if (ReadTimeoutMs > 0) {
            // The read time-out begins when the request goes out; connecting has its own limit.
            // With 30000 ms, a request sent at 2 s and the last data at 10 s, it strikes after 40
            // s. LastActivity starts at the beginning of the transfer, so the maximum picks the
            // sending time until data moves.
            if (pretransfer > 0) {
                const auto sent = start + std::chrono::microseconds(pretransfer);
                const auto since = std::max(sent, t.LastActivity);
                if (THTTPClock::now() - since > std::chrono::milliseconds(ReadTimeoutMs)) {
                    own = THTTPError::Timeout;
                    break;
                }
            }
        }
        // Returns early on network activity or a wake-up; otherwise 20 ms bounds how late a
        // time-out is noticed.
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }
    // This also abandons a transfer that was cancelled or timed out. It must come before the
    // header list is freed, since libcurl uses that list during the transfer.
    curl_multi_remove_handle(multi, curl);
    curl_slist_free_all(headers);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    FStatus = int(status);
    char* contentType = nullptr;
    // The text belongs to the easy handle, so it is copied here.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        FContentType = contentType;
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        FEffectiveURL = QString::fromUtf8(effective);

    // The order decides which reason is reported. Cancellation comes first, then the read
    // time-out, then the causes noted by the callbacks; libcurl's own code counts when none of
    // these applies.
    if (t.SendCancelled || t.ReceiveCancelled) own = THTTPError::Cancelled;
    if (own == THTTPError::Cancelled) {
        FErrorText = QStringLiteral("Cancelled");
    } else if (own == THTTPError::Timeout) {
        FErrorText = QStringLiteral("Read timed out");
    } else if (t.TooLarge) {
        own = THTTPError::TooLarge;
        FErrorText = QStringLiteral("The answer is larger than %1 bytes").arg(MaxBodySize);
    } else if (t.OutputFailed) {
        own = THTTPError::Other;
        FErrorText = QStringLiteral("The answer could not be stored");
    } else if (t.SourceFailed) {
        own = THTTPError::Other;
        FErrorText = QStringLiteral("The content to send could not be read");
    } else if (!done) {
        own = THTTPError::Other;
        FErrorText = QStringLiteral("The transfer ended without a result");
    } else {
        // An HTTP status such as 404 still counts as Ok here, because the transfer itself worked;
        // FStatus holds the number.
        own = HTTPErrorOf(result);
        if (own != THTTPError::Ok)
            FErrorText = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
    }
    FLastError = own;
    if (meanwhileError) std::rethrow_exception(meanwhileError);
    return own;
}
