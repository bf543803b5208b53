/*
 * Finds, creates, changes and deletes address books and contacts on a CardDAV server. Discovery
 * leads from FBaseURL to the user's principal, its home set and the books in it; loading fills
 * FContacts from one answer or from batches that worker threads fetch, and BatchStore sends marked
 * contacts back. Requests pass through CardSend, which decides whether the credentials go along.
 * Workers have their own connections but share the contact list, the worker lists and the results
 * under FCriticalSection, and a batch call returns after its own workers have ended.
 */
#include "sync/dav/CDAddressbook.h"
#include "sync/dav/DAVWorkers.h"

#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/InternetDate.h"
#include "core/utils/XMLDocument.h"
#include "core/web/InetUtils.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CalDAVUtils.h"
#include "sync/dav/DAVMultistatus.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <chrono>
#include <thread>
#include <unordered_set>

namespace {

const QString CardNsDAV = QStringLiteral("DAV:");
const QString CardNsCardDAV = QStringLiteral("urn:ietf:params:xml:ns:carddav");
const QString CardNsCS = QStringLiteral("http://calendarserver.org/ns/");

const QByteArray CardXMLContentType = "application/xml; charset=\"utf-8\"";

// The statuses 300 to 599, built once. CardSend hands them to DoRequest and then judges the status
// itself, which it needs for the second try after a 401.
const QList<int>& CardEveryStatus() {
    static const QList<int> all = [] {
        QList<int> l;
        for (int i = 300; i < 600; ++i) l.append(i);
        return l;
    }();
    return all;
}

// Null gives an empty text, so a chain of DAVChild look-ups can end here without a check at each
// step.
QString CardTextOf(TXMLNode* Node) {
    return Node ? Node->Text() : QString();
}

// Every "c:dt=" in any letter case becomes "cdt=": some servers write that
// attribute with a prefix they never declare.
QString RemoveDtPrefix(const QString& Text) {
    static const QRegularExpression dt(QStringLiteral("c:dt="), QRegularExpression::CaseInsensitiveOption);
    QString t = Text;
    return t.replace(dt, QStringLiteral("cdt="));
}

// Whether Text holds "c:dt=" in any letter case: looked for at each "=",
// which a bulk answer holds few of, instead of comparing at every place.
bool HasDtPrefix(QStringView Text) {
    // The four characters before each "=" are compared. An "=" at index 10 is checked against
    // indexes 6 to 9; one before index 4 has no room for the prefix and is passed over.
    for (qsizetype i = Text.indexOf(u'='); i >= 0; i = Text.indexOf(u'=', i + 1))
        if (i >= 4 && Text.sliced(i - 4, 4).compare(u"c:dt", Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The answer as a document; null when it holds no document element.
std::unique_ptr<TXMLDocument> CardParseAnswer(const QByteArray& Body, bool DtRewrite) {
    // Null covers three cases alike: a blank body, text the parser refuses, and a document without
    // a root element. Callers decide whether that is an error or just an empty result.
    auto doc = std::make_unique<TXMLDocument>();
    QString text = QString::fromUtf8(Body);
    if (DtRewrite) text = RemoveDtPrefix(text);
    if (text.trimmed().isEmpty()) return nullptr;
    try {
        doc->LoadFromXML(text);
    } catch (const EVexaError&) {
        return nullptr;
    }
    if (!doc->DocumentElement()) return nullptr;
    return doc;
}

// For answers that must be a multistatus. The root is compared by its local name, so the server's
// choice of prefix does not matter.
std::unique_ptr<TXMLDocument> CardMultistatusAnswer(const QByteArray& Body) {
    auto doc = CardParseAnswer(Body, true);
    if (!doc || XMLLocalName(doc->DocumentElement()->NodeName()) != QStringLiteral("multistatus"))
        throw EWebDAVError(QStringLiteral("Invalid server response"));
    return doc;
}

// Scheme and host in lower case plus the port, with 443 filled in for https and 80 otherwise. An
// address that spells out the default port therefore equals one that leaves it out. A relative or
// invalid address gives an empty text, which CardSend never accepts as the account's origin.
QString CardOriginOf(const QString& URL) {
    const QUrl u(URL);
    if (!u.isValid() || u.host().isEmpty()) return QString();
    const int port = u.port(u.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    return u.scheme().toLower() + QStringLiteral("://") + u.host().toLower() + u':' + QString::number(port);
}

QString CardMakerHost() {
    return ExtractURLHost(Settings::Backup::VCServer.Get()).trimmed();
}

// Recognizes by the error text a connection the server closed without an answer.
// GetUserPrincipalURL repeats its first request in this case instead of moving on to the
// well-known address.
bool CardGracefulClose(const THTTPClient& HTTP) {
    if (HTTP.LastError() != THTTPError::Connect) return false;
    const QString t = HTTP.ErrorText();
    return t.contains(QStringLiteral("Empty reply"), Qt::CaseInsensitive) ||
           t.contains(QStringLiteral("Recv failure"), Qt::CaseInsensitive);
}

// A missing status line is replaced by one made from the number, so that an exception still names
// the status.
QString CardStatusText(const THTTPClient& HTTP) {
    QString line = QString::fromLatin1(HTTP.StatusLine()).trimmed();
    if (line.isEmpty()) line = QStringLiteral("HTTP/1.1 %1").arg(HTTP.Status());
    return line;
}

// The CTag and display-name rule: the text of Name in the first prop of
// the first child's propstat whose status says "200 OK"; empty otherwise.
QString CardFirstOKProperty(TXMLDocument* Doc, const QString& Name, const QString& NS) {
    if (!Doc) return QString();
    TXMLNode* first = DAVFirstElement(Doc->DocumentElement());
    TXMLNode* propstat = DAVChild(first, QStringLiteral("propstat"), CardNsDAV);
    if (!propstat) return QString();
    if (!CardTextOf(DAVChild(propstat, QStringLiteral("status"), CardNsDAV)).contains(QStringLiteral("200 OK"))) return QString();
    TXMLNode* prop = DAVChild(propstat, QStringLiteral("prop"), CardNsDAV);
    TXMLNode* value = DAVChild(prop, Name, NS);
    return value ? value->Text() : QString();
}

} // namespace

// The origins that have answered 401. The client and its workers hold the same object through a
// shared pointer, and it has a lock of its own because CardSend runs on worker threads without the
// client's lock.
struct TCDAddressbook::TChallenged {
    std::mutex Lock;
    QStringList Origins;
    bool Has(const QString& Origin) {
        std::lock_guard lock(Lock);
        return Origins.contains(Origin);
    }
    void Add(const QString& Origin) {
        std::lock_guard lock(Lock);
        if (!Origins.contains(Origin)) Origins.append(Origin);
    }
};

TCDAddressbook::TCDAddressbook() : FHTTP(std::make_unique<TIdWebDAV>()), FChallenged(std::make_shared<TChallenged>()) {
    THTTPClient& http = FHTTP->HTTP();
    http.TLSHandler = true;
    http.KeepCookies = true;
    http.HandleRedirects = true;
    http.MaxRedirects = 10;
    http.ConnectTimeoutMs = 600000;
    http.ReadTimeoutMs = 600000;
    http.UserAgent = QStringLiteral("Mozilla/5.0");
    http.SocketBufferSize = 51200;
    FUsedMIMEType = QStringLiteral("text/x-vcard");
    // Both directions of the traffic go to OnLog, scrubbed by the connection.
    FLogHook = std::make_shared<TOnLog>([this](const QString& Text) {
        if (OnLog) OnLog(Text);
    });
    FHTTP->LogHook = FLogHook;
    // Asked anew each time, so a handler set or removed later takes effect without touching the
    // connection.
    FHTTP->LogWanted = [this] { return bool(OnLog); };
}

TCDAddressbook::~TCDAddressbook() {
    // Stops first, waits second. The workers hold a plain pointer to this client and take its lock
    // as they end, so its members must stay alive until both worker lists are empty.
    StopAllThreads();
    // The workers end at once with their connections shut; none may
    // outlive the list it writes into.
    WaitForDAVWorkers(FCriticalSection, FWorkersEnded,
                      [this] { return FMultigetThreads.empty() && FStoreThreads.empty(); });
    // Released after the wait, since a worker that is just failing may still pass it on through
    // QueueStoreError.
    FAlive.reset();
    *FLogHook = nullptr;
}

// Also derives what depends on the address: the origin that may receive the credentials, the host
// redirects are checked against, and whether to wait for a 401 before sending credentials. Code
// that assigns FBaseURL directly has to look after these fields itself.
void TCDAddressbook::SetBaseURL(const QString& Value) {
    if (Value == FBaseURL) return;
    FBaseURL = Value;
    FAuthOrigin = CardOriginOf(Value);
    FUserHost = QUrl(Value).host();
    const QString maker = CardMakerHost();
    // Credentials go out with the first request just when a maker host is configured and the
    // address contains it; otherwise the server must ask first.
    FInProcessAuth = maker.isEmpty() || !FBaseURL.contains(maker, Qt::CaseInsensitive);
}

// Hands over the whole set of proxy fields at once. Each setter calls it after a real change, so
// the connection passes through mixed states while several fields are being set, and settles with
// the last one.
void TCDAddressbook::ApplyProxy() {
    SetupHTTPClient(FHTTP->HTTP(), int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

void TCDAddressbook::SetProxyServer(const QString& Value) {
    if (Value == FProxyServer) return;
    FProxyServer = Value;
    ApplyProxy();
}

void TCDAddressbook::SetProxyPort(quint16 Value) {
    if (Value == FProxyPort) return;
    FProxyPort = Value;
    ApplyProxy();
}

void TCDAddressbook::SetProxyType(TProxyType Value) {
    if (Value == FProxyType) return;
    FProxyType = Value;
    ApplyProxy();
}

void TCDAddressbook::SetProxyUsername(const QString& Value) {
    if (Value == FProxyUsername) return;
    FProxyUsername = Value;
    ApplyProxy();
}

void TCDAddressbook::SetProxyPassword(const QString& Value) {
    if (Value == FProxyPassword) return;
    FProxyPassword = Value;
    ApplyProxy();
}

// The domain has to be followed by a slash or a port colon to count, and with no domain configured
// the answer is false. GetAddressbooks and FetchObject take another course on a match.
bool TCDAddressbook::IsiCloud() const {
    const QString domain = Settings::DAV::ICloudDomain.Get().trimmed().toLower();
    if (domain.isEmpty()) return false;
    const QString url = FBaseURL.toLower();
    return url.contains(domain + u'/') || url.contains(domain + u':');
}

namespace {
// One request on Web with the account's credentials as the client sends
// them: at once, or (in-process mode) after the server asked for them, and
// only to the account's origin. Once that origin asked, later requests of
// the client and its workers carry them from the start instead of paying
// a refused round trip each.
void CardSend(TIdWebDAV& Web, const TCDAddressbook::TAuth& Auth, const QByteArray& Method, const QString& URL,
              const QByteArray& Body, const THTTPHeaders& Headers, bool AnyStatus, QIODevice* Response) {
    THTTPClient& http = Web.HTTP();
    // Compares full origins, so another host, scheme or port gets the request without credentials.
    // An account without a user name or origin sends none either.
    const bool allowed = !Auth.User.isEmpty() && !Auth.Origin.isEmpty() && CardOriginOf(URL) == Auth.Origin;
    // Takes the credentials off the connection on each way out, exceptions included, so the next
    // request starts without them and decides for itself.
    struct TClear {
        THTTPClient& H;
        ~TClear() {
            H.Username.clear();
            H.Password.clear();
        }
    } clear{http};
    const auto withCredentials = [&](bool On) {
        http.Username = On ? Auth.User : QString();
        http.Password = On ? Auth.Password : QString();
    };
    // Whether the origin is known to ask. The first request in this mode goes out bare, gets 401
    // and is repeated with credentials; the second finds the origin listed and carries them at
    // once. If that one still gets 401, it is not repeated.
    const bool asked = allowed && Auth.InProcess && Auth.Challenged && Auth.Challenged->Has(Auth.Origin);
    withCredentials(allowed && (!Auth.InProcess || asked));
    // Remembered so that the body of a refused first try can be dropped from the device again.
    const qint64 start = Response ? Response->pos() : 0;
    Web.DoRequest(Method, URL, Body, Response, CardEveryStatus(), Headers);
    if (http.Status() == 401 && allowed && Auth.InProcess && !asked) {
        if (Auth.Challenged) Auth.Challenged->Add(Auth.Origin);
        // The server asked: the same request with the account's credentials.
        if (Response) {
            // Going back alone is not enough: if the refusal's body is longer than the real
            // answer, its end would stay behind it. A QBuffer is therefore cut back as well.
            Response->seek(start);
            if (auto* b = qobject_cast<QBuffer*>(Response)) b->buffer().truncate(start);
        }
        withCredentials(true);
        Web.DoRequest(Method, URL, Body, Response, CardEveryStatus(), Headers);
    }
    // DoRequest was told to accept error statuses, so this is where one becomes an exception,
    // unless the caller wants to look at it.
    if (!AnyStatus && http.Status() / 100 != 2) throw EWebDAVError(CardStatusText(http), http.Status());
}
} // namespace

// Bundles the client's current account fields for its own connection. The workers build the same
// bundle when they are created and keep that copy.
void TCDAddressbook::Send(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                          const THTTPHeaders& Headers, bool AnyStatus, QIODevice* Response) {
    CardSend(*FHTTP, TAuth{FUserName, FPassword, FAuthOrigin, FInProcessAuth, FChallenged}, Method, URL, Body, Headers, AnyStatus,
             Response);
}

void TCDAddressbook::PropFind(const QString& URL, const QByteArray& Body, const QByteArray& Depth, bool AnyStatus) {
    Send("PROPFIND", URL, Body, {{"Content-Type", CardXMLContentType}, {"Depth", Depth}}, AnyStatus);
}

namespace {
const QByteArray CardPrincipalBody = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                 "   <D:current-user-principal/></D:prop></D:propfind>";
} // namespace

// One principal request on FBaseURL: the principal's URL, or an exception.
// The well-known attempt follows redirects by hand, within the user's
// domain and never from https to http; the credentials move with it.
QString TCDAddressbook::PrincipalAttempt(bool WellKnown) {
    THTTPClient& http = FHTTP->HTTP();
    QString answered = FBaseURL;
    if (!WellKnown) {
        PropFind(FBaseURL, CardPrincipalBody, "0", true);
    } else {
        // Switched off so that each hop can be checked before it is followed. The guard below
        // switches it on again however the attempt ends.
        http.HandleRedirects = false;
        struct TRestore {
            THTTPClient& H;
            ~TRestore() { H.HandleRedirects = true; }
        } restore{http};
        // Hops 0 to 9 may be followed; a redirect answered at hop 10 ends in an exception. An
        // answer that is no redirect, or one without a Location, leaves the loop and is judged
        // below.
        for (int hop = 0;; ++hop) {
            PropFind(answered, CardPrincipalBody, "0", true);
            const QByteArray location = http.ResponseHeader("Location");
            if (http.Status() / 100 != 3 || location.isEmpty()) break;
            const QUrl from(answered);
            // Location may be relative; it is resolved against the address that sent it, not
            // against FBaseURL.
            const QUrl to = from.resolved(QUrl(QString::fromUtf8(location)));
            const bool downgrade = from.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
                                   to.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0;
            if (hop >= 10 || downgrade || !DAVInsideUserDomain(FUserHost, to.host()))
                throw EWebDAVError(CardStatusText(http), http.Status());
            // The allowed origin moves along with the redirect. Without this CardSend would take
            // the new host for a foreign one and send no credentials there.
            if (CardOriginOf(answered) == FAuthOrigin) FAuthOrigin = CardOriginOf(to.toString());
            answered = to.toString(QUrl::FullyEncoded);
        }
    }
    const int status = http.Status();
    if (status / 100 == 3) throw EWebDAVError(CardStatusText(http), status);
    if (status / 100 != 2) throw EWebDAVError(CardStatusText(http), status);
    auto doc = CardParseAnswer(http.ResponseBody(), true);
    if (!doc) throw EWebDAVError(QStringLiteral("Invalid server response"), status);
    TXMLNode* n = DAVChild(doc->DocumentElement(), QStringLiteral("response"), CardNsDAV);
    n = DAVChild(n, QStringLiteral("propstat"), CardNsDAV);
    n = DAVChild(n, QStringLiteral("prop"), CardNsDAV);
    n = DAVChild(n, QStringLiteral("current-user-principal"), CardNsDAV);
    // The server may answer with a success status and still say that nobody is logged in. This
    // makes it an error, with the status kept for the caller's choice of the next step.
    if (DAVChild(n, QStringLiteral("unauthenticated"), CardNsDAV)) throw EWebDAVError(QStringLiteral("Unauthenticated"), status);
    const QString href = CardTextOf(DAVChild(n, QStringLiteral("href"), CardNsDAV)).trimmed();
    QString result = ExtractServerURL(answered) + href;
    return result.replace(u' ', QStringLiteral("%20"));
}

// Tries FBaseURL first and the well-known address second. The counter n tells the tries apart: 1
// is the first, 11 the repeat after a dropped connection, and a failure at 2 or 12, both
// well-known tries, is final. FBaseURL keeps the address of the last try, also for the caller.
QString TCDAddressbook::GetUserPrincipalURL() {
    if (FBaseURL.trimmed().isEmpty()) throw EWebDAVError(QStringLiteral("Base URL can not be empty"));
    if (!FBaseURL.endsWith(u'/')) FBaseURL += u'/';
    THTTPClient& http = FHTTP->HTTP();
    const QString maker = CardMakerHost();
    int n = 0;
    bool wellKnown = false;
    for (;;) {
        ++n;
        const bool manual = !wellKnown && !maker.isEmpty() && FBaseURL.contains(maker, Qt::CaseInsensitive);
        int status = 0;
        try {
            // With redirects left to the connection, the maker's 3xx answer would not show up here
            // and FBaseURL would keep the old address.
            http.HandleRedirects = !manual;
            try {
                const QString result = PrincipalAttempt(wellKnown);
                http.HandleRedirects = true;
                return result;
            } catch (...) {
                http.HandleRedirects = true;
                throw;
            }
        } catch (const EWebDAVError& e) {
            status = e.Status();
            if (manual && status / 100 == 3) {
                // The maker's cloud moves accounts by redirect: follow it and count again.
                const QByteArray location = http.ResponseHeader("Location");
                if (!location.isEmpty()) {
                    FBaseURL = QUrl(FBaseURL).resolved(QUrl(QString::fromUtf8(location))).toString(QUrl::FullyEncoded);
                    // The new address starts afresh: n becomes 1 on the next pass, so it gets its
                    // own repeat and its own well-known try.
                    n = 0;
                    continue;
                }
            }
            // The same request once more. Setting 10 makes the next pass number 11, for which this
            // condition no longer holds, so it cannot repeat twice in a row.
            if (status == 0 && n == 1 && CardGracefulClose(http)) {
                n = 10;
                continue;
            }
            // Another address would go through the same SOCKS proxy, so its failure is reported at
            // once.
            if (status == 0 && http.LastError() == THTTPError::Proxy &&
                (FProxyType == ptSocks4 || FProxyType == ptSocks5))
                throw;
            // A refusal by 401 or 403 is about the account and ends the search. Other failures, a
            // connection error with status 0 or an "Unauthenticated" answer among them, lead to
            // the well-known address.
            if ((n == 1 || n == 11) && status != 401 && status != 403) {
                FBaseURL = ExtractServerURL(FBaseURL) + QStringLiteral("/.well-known/carddav/");
                wellKnown = true;
                continue;
            }
            throw;
        }
    }
}

// Asks the principal found by GetUserPrincipalURL for the collection that holds the address books.
// That call may change FBaseURL and FAuthOrigin, so both can differ afterwards.
QString TCDAddressbook::GetAddressbookHomeSetURL() {
    const QString principal = GetUserPrincipalURL();
    if (principal.isEmpty()) return QString();
    PropFind(principal,
             "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
             "<C:addressbook-home-set xmlns:C=\"urn:ietf:params:xml:ns:carddav\"/></D:prop></D:propfind>",
             "0");
    auto doc = CardMultistatusAnswer(FHTTP->HTTP().ResponseBody());
    TXMLNode* n = DAVChild(doc->DocumentElement(), QStringLiteral("response"), CardNsDAV);
    n = DAVChild(n, QStringLiteral("propstat"), CardNsDAV);
    n = DAVChild(n, QStringLiteral("prop"), CardNsDAV);
    n = DAVChild(n, QStringLiteral("addressbook-home-set"), CardNsCardDAV);
    QString result = CardTextOf(DAVChild(n, QStringLiteral("href"), CardNsDAV)).trimmed();
    if (result.isEmpty()) throw EWebDAVError(QStringLiteral("Address book home set not found"));
    // A bare path belongs to the principal's server, which after redirects need not be the one in
    // FBaseURL.
    if (!result.contains(QStringLiteral("://"))) result = ExtractServerURL(principal) + result;
    return result.replace(u' ', QStringLiteral("%20"));
}

const QStringList& TCDAddressbook::GetAddressbooks() {
    // For this service FBaseURL is listed as it stands; for others the home set is looked up
    // first.
    const QString url = IsiCloud() ? FBaseURL : GetAddressbookHomeSetURL();
    if (url.isEmpty()) return FAddressbooks;
    PropFind(url,
             "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\" "
             "xmlns:cs=\"http://calendarserver.org/ns/\"> <D:prop>  <D:displayname/>  <cs:getctag/>  "
             "<D:resourcetype/> </D:prop></D:propfind>",
             "1");
    auto doc = CardMultistatusAnswer(FHTTP->HTTP().ResponseBody());
    // Emptied after the answer has been accepted, so a failed request leaves the earlier lists in
    // place. The two lists run in parallel: entry i of FCTags belongs to entry i of FAddressbooks.
    FAddressbooks.clear();
    FCTags.clear();
    TXMLNode* root = doc->DocumentElement();
    if (!root->ChildList()) return FAddressbooks;
    const QString server = ExtractServerURL(FBaseURL);
    for (const auto& child : *root->ChildList()) {
        if (child->NodeType() != ntElement) continue;
        TXMLNode* hrefNode = DAVChild(child.get(), QStringLiteral("href"), CardNsDAV);
        if (!hrefNode) continue;
        const QString href = hrefNode->Text().trimmed();
        QString full;
        if (href.contains(QStringLiteral("://"))) {
            // An absolute href of this server as it stands; another server's is no book of this account.
            if (CardOriginOf(href) != CardOriginOf(server)) continue;
            full = href;
        } else {
            full = server + href;
        }
        TXMLNode* prop = DAVChild(DAVChild(child.get(), QStringLiteral("propstat"), CardNsDAV), QStringLiteral("prop"), CardNsDAV);
        const QString ctag = CardTextOf(DAVChild(prop, QStringLiteral("getctag"), CardNsCS));
        TXMLNode* type = DAVChild(prop, QStringLiteral("resourcetype"), CardNsDAV);
        TXMLNode* name = DAVChild(prop, QStringLiteral("displayname"), CardNsDAV);
        // A home set also lists itself and other collections. Only a resource of the address book
        // type that came with a displayname element is taken, even if that name is empty.
        if (!DAVChild(type, QStringLiteral("addressbook"), CardNsCardDAV) || !name) continue;
        FAddressbooks.append(name->Text() + u'=' + full);
        FCTags.append(ctag);
    }
    return FAddressbooks;
}

void TCDAddressbook::GetiCloudAddressbookURL() {
    if (FUserName.trimmed().isEmpty() || FPassword.trimmed().isEmpty())
        throw EVexaError(QStringLiteral("Credentials not set"));
    // This mode sends the credentials with the first request instead of waiting for a 401.
    FInProcessAuth = false;
    QString root = Settings::DAV::ICloudContactsRoot.Get().trimmed();
    if (!root.endsWith(u'/')) root += u'/';
    // Set field by field rather than through SetBaseURL, which would work out FInProcessAuth again
    // and undo the line above.
    FBaseURL = root;
    FAuthOrigin = CardOriginOf(root);
    FUserHost = QUrl(root).host();
    // The look-up starts from the root stored in FBaseURL, and its result then takes that place.
    // If it throws, FBaseURL stays at the address the look-up tried last.
    FBaseURL = GetAddressbookHomeSetURL();
    if (FBaseURL.isEmpty()) return;
    if (!FBaseURL.endsWith(u'/')) FBaseURL += u'/';
    FBaseURL += QStringLiteral("card/");
}

bool TCDAddressbook::BaseURLIsAddressbook() {
    try {
        PropFind(FBaseURL,
                 "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"> <D:prop>  "
                 "<D:resourcetype/> </D:prop></D:propfind>",
                 "0");
    } catch (const EWebDAVError& e) {
        // An HTTP status means the server answered and the address is no book. Status 0 means no
        // answer was had, which says nothing about the address, so the exception goes on.
        if (e.Status() != 0) return false;
        throw;
    }
    auto doc = CardParseAnswer(FHTTP->HTTP().ResponseBody(), false);
    if (!doc) return false;
    TXMLNode* first = DAVFirstElement(doc->DocumentElement());
    TXMLNode* prop = DAVChild(DAVChild(first, QStringLiteral("propstat"), CardNsDAV), QStringLiteral("prop"), CardNsDAV);
    return DAVChild(DAVChild(prop, QStringLiteral("resourcetype"), CardNsDAV), QStringLiteral("addressbook"), CardNsCardDAV) != nullptr;
}

// Takes two requests: one to make sure that the address is a book, one for the tag itself. An
// answer that cannot be read, or a property without "200 OK", gives an empty text.
QString TCDAddressbook::GetAddressbookCTag() {
    if (!BaseURLIsAddressbook()) throw EWebDAVError(QStringLiteral("URL is not addressbook"));
    Send("PROPFIND", FBaseURL,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\" "
         "xmlns:cs=\"http://calendarserver.org/ns/\">\r\n  <D:prop>\r\n    <cs:getctag/>\r\n  </D:prop>\r\n"
         "</D:propfind>",
         {{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", "0"}});
    auto doc = CardParseAnswer(FHTTP->HTTP().ResponseBody(), false);
    return CardFirstOKProperty(doc.get(), QStringLiteral("getctag"), CardNsCS);
}

QString TCDAddressbook::GetAddressbookDisplayName() {
    PropFind(FBaseURL,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n    "
             "<D:displayname/>\r\n  </D:prop>\r\n</D:propfind>",
             "0");
    auto doc = CardParseAnswer(FHTTP->HTTP().ResponseBody(), true);
    return CardFirstOKProperty(doc.get(), QStringLiteral("displayname"), CardNsDAV);
}

QString TCDAddressbook::NewUUIDString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Some servers may refuse the name within the creation request, so the second attempt sends an
// empty one. The name is then read back and set separately if it differs, which also covers a
// server that accepted the request but ignored the name.
void TCDAddressbook::CreateAddressbook(const QString& NewAddressbookName) {
    QString url;
    for (int attempt = 1;; ++attempt) {
        // A CDATA section cannot hold "]]>": it is split across two sections.
        QString name = attempt == 1 ? NewAddressbookName : QString();
        name.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
        const QByteArray body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:mkcol xmlns:D=\"DAV:\" "
            "xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n  <D:set>\r\n    <D:prop>\r\n      "
            "<D:resourcetype>\r\n        <D:collection/>\r\n        <C:addressbook/>\r\n      "
            "</D:resourcetype>\r\n      <D:displayname><![CDATA[" +
            name.toUtf8() + "]]></D:displayname>\r\n    </D:prop>\r\n  </D:set>\r\n</D:mkcol>";
        try {
            const QString home = GetAddressbookHomeSetURL();
            // Decoded before it is encoded, or escapes already in the address would be escaped
            // twice: "%20" would turn into "%2520". A fresh identifier in each attempt keeps the
            // second clear of whatever the first may have left.
            url = URLPathEncode(URLPathDecode(home) + NewUUIDString()) + u'/';
            Send("MKCOL", url, body, {{"Content-Type", CardXMLContentType}});
            break;
        } catch (const EVexaError&) {
            if (attempt == 2) throw;
        }
    }
    // Listed as soon as the server has created it, so the book stays known even if reading the
    // name back fails. The empty tag keeps both lists the same length.
    FAddressbooks.append(NewAddressbookName + u'=' + url);
    FCTags.append(QString());
    Send("PROPFIND", url,
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\" "
         "xmlns:cs=\"http://calendarserver.org/ns/\"> <D:prop>  <D:displayname/> </D:prop></D:propfind>",
         {{"Content-Type", CardXMLContentType}});
    auto doc = CardParseAnswer(FHTTP->HTTP().ResponseBody(), false);
    QString name;
    if (doc) {
        TXMLNode* n = DAVChild(doc->DocumentElement(), QStringLiteral("response"), CardNsDAV);
        n = DAVChild(n, QStringLiteral("propstat"), CardNsDAV);
        n = DAVChild(n, QStringLiteral("prop"), CardNsDAV);
        name = CardTextOf(DAVChild(n, QStringLiteral("displayname"), CardNsDAV));
    }
    if (name != NewAddressbookName) SetCollectionDisplayName(url, NewAddressbookName);
}

// The name is put in as a text node and written out by the XML document, so characters such as "&"
// need no escaping here.
void TCDAddressbook::SetCollectionDisplayName(const QString& URL, const QString& Name) {
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propertyupdate xmlns:D=\"DAV:\">\r\n"
                                   "  <D:set>\r\n    <D:prop>\r\n      <D:displayname/>\r\n    </D:prop>\r\n  </D:set>\r\n"
                                   "</D:propertyupdate>"));
    TXMLNode* n = DAVChild(doc.DocumentElement(), QStringLiteral("set"), CardNsDAV);
    n = DAVChild(n, QStringLiteral("prop"), CardNsDAV);
    n = DAVChild(n, QStringLiteral("displayname"), CardNsDAV);
    if (!n) throw EVexaError(QStringLiteral("Invalid request document"));
    n->SetText(Name);
    Send("PROPPATCH", URL, doc.SaveToXML().toUtf8(), {{"Content-Type", CardXMLContentType}});
}

void TCDAddressbook::DeleteAddressbook() {
    // Compares the part after the first "=" with FBaseURL, character for character. It goes from
    // the end to the start, so a removal does not shift the entries still to be looked at.
    const auto removeEntries = [this] {
        for (qsizetype i = FAddressbooks.size() - 1; i >= 0; --i) {
            const QString& e = FAddressbooks[i];
            if (e.mid(e.indexOf(u'=') + 1) != FBaseURL) continue;
            FAddressbooks.removeAt(i);
            if (i < FCTags.size()) FCTags.removeAt(i);
        }
    };
    try {
        Send("DELETE", FBaseURL, QByteArray(), {});
    } catch (...) {
        // The entries go even when the request failed; the caller still gets the exception.
        removeEntries();
        throw;
    }
    removeEntries();
}

void TCDAddressbook::PutContact(const QString& URL, const QByteArray& Body, const QString& ContentType, bool IfNoneMatch) {
    THTTPHeaders headers{{"Content-Type", ContentType.toUtf8()}};
    // With "*" the server carries out the upload only if nothing exists at that address, so an
    // existing card is not replaced.
    if (IfNoneMatch) headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
    Send("PUT", URL, Body, headers);
}

void TCDAddressbook::DeleteContact(const QString& URL) {
    Send("DELETE", URL, QByteArray(), {});
}

QByteArray TCDAddressbook::FetchObject(const QString& URL, QString& ContentType) {
    THTTPClient& http = FHTTP->HTTP();
    // The new user agent stays on the connection after this call, and workers created later copy
    // it from there.
    if (IsiCloud() && http.UserAgent == QStringLiteral("Mozilla/5.0"))
        http.UserAgent = QStringLiteral("Zevlan CardDAV Component/1.0.0");
    // The address comes from the card: the connection's scheme rule holds,
    // credentials go only to the book's origin, and the size is capped.
    const qint64 limit = FHTTP->MaxKeptAnswer;
    // Lowered for this one request. The guard restores the former limit even if the request
    // throws, because other answers, such as a whole listing, may be larger.
    FHTTP->MaxKeptAnswer = VCardMaxInlineObject;
    struct TRestore {
        TIdWebDAV& W;
        qint64 L;
        ~TRestore() { W.MaxKeptAnswer = L; }
    } restore{*FHTTP, limit};
    try {
        Send("GET", URL, QByteArray(), {});
    } catch (const EWebDAVError& e) {
        // Replaces the connection's own message by one that names the limit; other errors pass
        // unchanged.
        if (http.LastError() == THTTPError::TooLarge)
            throw EWebDAVError(QStringLiteral("The object is larger than %1 bytes").arg(VCardMaxInlineObject));
        throw;
    }
    ContentType = QString::fromLatin1(http.ContentType());
    return http.ResponseBody();
}

// --- Batch workers -----------------------------------------------------------------------------

namespace {

// The start of the request body. The caller adds one line per href and the closing element, so the
// text is no complete document by itself.
const char CardMultigetHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<C:addressbook-multiget xmlns:D=\"DAV:\" "
    "xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n"
    "    <D:getcontenttype/>\r\n    <C:address-data/>\r\n  </D:prop>\r\n";

// The worker's own connection, set up as the client's and then for the
// program's proxy (which also gives it the browser's user agent).
std::unique_ptr<TIdWebDAV> CardWorkerConnection(TIdWebDAV& Main, const std::shared_ptr<TOnLog>& Log,
                                                TProxyType ProxyType, const QString& ProxyServer, quint16 ProxyPort,
                                                const QString& ProxyUser, const QString& ProxyPassword) {
    auto web = std::make_unique<TIdWebDAV>(TIdWebDAV::TRole::Thread);
    THTTPClient& http = web->HTTP();
    http.TLSHandler = true;
    http.KeepCookies = true;
    http.HandleRedirects = true;
    http.MaxRedirects = 10;
    http.ConnectTimeoutMs = 600000;
    http.ReadTimeoutMs = 600000;
    http.UserAgent = Main.HTTP().UserAgent;
    http.SocketBufferSize = 51200;
    web->LogHook = Log;
    web->LogWanted = Main.LogWanted;
    SetupHTTPClient(http, int(ProxyType), ProxyServer, ProxyPort, ProxyUser, ProxyPassword);
    return web;
}

// The prefix D is declared on each line, because CardOneMultigetHead declares it on its prop
// element only, out of reach of the hrefs. Escaping keeps an href with "&" from breaking the
// request.
QString CardHRefLine(const QString& Indent, const QString& HRef) {
    return Indent + QStringLiteral("<D:href xmlns:D=\"DAV:\">") + XMLEscape(HRef) + QStringLiteral("</D:href>\r\n");
}

} // namespace

// Uploads or deletes one contact on a thread of its own; the thread frees
// the worker as its last act.
class TCardDAVStoreThread {
public:
    // Called with the client's lock held.
    TCardDAVStoreThread(TCDAddressbook* Book, TCDContact* Item, TSyncEvent* WaitEvent)
        : FItem(Item), FWaitEvent(WaitEvent), FBook(Book),
          FAuth{Book->FUserName, Book->FPassword, Book->FAuthOrigin, Book->FInProcessAuth, Book->FChallenged} {
        // The settings are copied while the lock is held. A later change to the client's address,
        // account or proxy thus does not reach a worker that is already running.
        FHTTP = CardWorkerConnection(*Book->FHTTP, Book->FLogHook, Book->FProxyType, Book->FProxyServer,
                                     Book->FProxyPort, Book->FProxyUsername, Book->FProxyPassword);
        FBaseURL = Book->FBaseURL;
        FContentType = Book->FUsedMIMEType + QStringLiteral("; charset=UTF-8");
        // Entered in the list and in the contact before the thread starts, since Execute removes
        // both entries and StopAllThreads must be able to find the worker.
        Book->FStoreThreads.push_back(this);
        FItem->StoreThread = this;
        try {
            StartDAVWorker([this] {
                Execute();
                delete this;
            });
        } catch (...) {
            // The lock has been held since the push, so the last entry is still this worker.
            // Without the roll-back the destructor would wait for a thread that never ran.
            Book->FStoreThreads.pop_back();
            FItem->StoreThread = nullptr;
            throw;
        }
    }
    // Only breaks off the request. The worker then leaves through its error path and takes itself
    // off the list, so whoever calls this must still wait for it.
    void Terminate() {
        FTerminated = true;
        FHTTP->Cancel();
    }

private:
    void Execute() {
        // This word is the success mark: BatchStore clears the marks of contacts that carry it and
        // reports any other text as an error.
        QString result = QStringLiteral("OK");
        try {
            // Deletion goes before upload when both marks are set. A contact without an href was
            // never on the server, so it needs no request and counts as done.
            if (FItem->ToDelete()) {
                if (!FItem->HRef().isEmpty())
                    CardSend(*FHTTP, FAuth, "DELETE", FBaseURL + ExtractHRefFileName(FItem->HRef()), QByteArray(),
                             Conditions(), false, nullptr);
            } else if (FItem->ToStore()) {
                // The name on the server comes from the known href, else from the UID, else from
                // the current time and a random number, so that two nameless contacts stored in
                // the same second get different names.
                QString url;
                if (!FItem->HRef().isEmpty())
                    url = FBaseURL + ExtractHRefFileName(FItem->HRef());
                else if (!FItem->UID.trimmed().isEmpty())
                    url = FBaseURL + FItem->UID + QStringLiteral(".vcf");
                else
                    url = FBaseURL + FormatVCardDateTime(TDateTime::Now(), true) +
                          QString::number(QRandomGenerator::global()->bounded(0x7fffffff)) + QStringLiteral(".vcf");
                const QByteArray body = FItem->GetvCard().toUtf8();
                THTTPHeaders headers{{"Content-Type", FContentType.toUtf8()}};
                headers.append(Conditions());
                CardSend(*FHTTP, FAuth, "PUT", url, body, headers, false, nullptr);
                // The list's href index changes with it: under the lock.
                std::lock_guard lock(FBook->FCriticalSection);
                FItem->SetHRef(url);
                FItem->Stored = true;
                // None in the answer: the next listing's ETag reads as a change once.
                FItem->ETag = QString::fromLatin1(FHTTP->HTTP().ResponseHeader("ETag")).trimmed();
            }
        } catch (const EVexaError& e) {
            // The message begins with the ETag the contact had, then a line break, so it is never
            // empty, even if the exception had no text. An empty StoreError would read as not yet
            // tried.
            result = FItem->ETag + QStringLiteral("\r\n") + e.Message();
            FBook->QueueStoreError(FItem, result);
        } catch (const std::exception& e) {
            result = FItem->ETag + QStringLiteral("\r\n") + QString::fromUtf8(e.what());
            FBook->QueueStoreError(FItem, result);
        } catch (...) {
            result = FItem->ETag + QStringLiteral("\r\nUnknown error");
            FBook->QueueStoreError(FItem, result);
        }
        // Result, list and signal change under one lock. BatchStore owns the event and leaves once
        // it counts no live worker, and the destructor leaves once the lists are empty; neither
        // can see that before the lock is released. Nothing after this block may touch the client,
        // the contact or the event.
        std::lock_guard lock(FBook->FCriticalSection);
        FItem->StoreError = result;
        auto& list = FBook->FStoreThreads;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FItem->StoreThread = nullptr;
        FWaitEvent->Set();
        FBook->FWorkersEnded.notify_all();
    }

    // A new card never replaces one of the same name; an update or a
    // deletion only hits the version that was read (412 otherwise).
    THTTPHeaders Conditions() const {
        // Examples: a new contact sends If-None-Match with "*", a stored one with an ETag sends
        // If-Match with it, and a stored one whose ETag the server never gave goes without a
        // condition.
        if (!FItem->Stored) return {{"If-None-Match", "*"}};
        if (!FItem->ETag.isEmpty()) return {{"If-Match", FItem->ETag.toUtf8()}};
        return {};
    }

    TCDContact* FItem;
    std::unique_ptr<TIdWebDAV> FHTTP;
    // Belongs to the BatchStore call that created this worker and is gone when that call returns.
    TSyncEvent* FWaitEvent;
    TCDAddressbook* FBook;
    TCDAddressbook::TAuth FAuth;
    QString FBaseURL;
    QString FContentType;
    std::atomic<bool> FTerminated{false};
};

namespace CardDAV {

// One multiget of the client: the workers it started and still runs, their
// first error, and the event each worker sets as it ends. Two syncs may
// load through one client at once (the events and the to-dos of one
// collection): each waits for its own workers only.
struct TMultigetCall {
    // Lives on the stack of MultiGet, which must not return before Running is 0. Running and Error
    // are read and written under the client's lock.
    TSyncEvent Event;
    int Running = 0;
    QString Error;
};

// Sends one multiget REPORT for a batch of hrefs and applies the reply to
// the client's list; frees itself as its last act.
class TMultigetThread {
public:
    // Called with the client's lock held.
    TMultigetThread(TCDAddressbook* AddressBook, QString Multiget, TMultigetCall* Call)
        : FMultiget(std::move(Multiget)), FAddressBook(AddressBook), FCall(Call),
          FAuth{AddressBook->FUserName, AddressBook->FPassword, AddressBook->FAuthOrigin,
                AddressBook->FInProcessAuth, AddressBook->FChallenged} {
        FHTTP = CardWorkerConnection(*AddressBook->FHTTP, AddressBook->FLogHook, AddressBook->FProxyType,
                                     AddressBook->FProxyServer, AddressBook->FProxyPort, AddressBook->FProxyUsername,
                                     AddressBook->FProxyPassword);
        FBaseURL = AddressBook->FBaseURL;
        AddressBook->FMultigetThreads.push_back(this);
        // Counted before the thread starts. A fast worker could otherwise lower the number first,
        // and MultiGet would take the load for finished.
        ++Call->Running;
        try {
            StartDAVWorker([this] {
                Execute();
                delete this;
            });
        } catch (...) {
            AddressBook->FMultigetThreads.pop_back();
            --Call->Running;
            throw;
        }
    }
    void Terminate() {
        FTerminated = true;
        FHTTP->Cancel();
    }

private:
    void Execute() {
        QString error;
        try {
            QBuffer reply;
            reply.open(QIODevice::ReadWrite);
            const QByteArray body =
                QByteArray(CardMultigetHead) + FMultiget.toUtf8() + QByteArray("</C:addressbook-multiget>");
            CardSend(*FHTTP, FAuth, "REPORT", FBaseURL, body, {{"Content-Type", CardXMLContentType}}, false, &reply);
            // After a cancellation the reply is dropped unread, and the worker ends without an
            // error.
            if (!FAddressBook->FCancelMultiget) {
                if (reply.buffer().isEmpty()) throw EWebDAVError(QStringLiteral("Invalid server response"));
                FAddressBook->ApplyMultigetResponse(QString::fromUtf8(reply.buffer()));
            }
        } catch (const EVexaError& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            // An empty text would count as success below, so an exception without words gets some.
            if (error.isEmpty()) error = QStringLiteral("Unknown error");
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        std::lock_guard lock(FAddressBook->FCriticalSection);
        // The first failure is kept; later ones are often just its consequences.
        if (!error.isEmpty() && FCall->Error.isEmpty()) FCall->Error = error;
        // Count, list and signals change in one locked step. Once the lock is released, MultiGet
        // may return and take the call object with it, so this worker must not use either
        // afterwards.
        --FCall->Running;
        auto& list = FAddressBook->FMultigetThreads;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FCall->Event.Set();
        FAddressBook->FWorkersEnded.notify_all();
    }

    QString FMultiget;
    TCDAddressbook* FAddressBook;
    std::unique_ptr<TIdWebDAV> FHTTP;
    TMultigetCall* FCall;
    TCDAddressbook::TAuth FAuth;
    QString FBaseURL;
    std::atomic<bool> FTerminated{false};
};

} // namespace CardDAV

void TCDAddressbook::LogTraffic(const QString& Text) {
    if (OnLog) OnLog(Text);
}

// Hands a failed upload on for later delivery from the worker that saw it. By then the contact may
// be gone, so the report comes with a check that looks for its pointer in the list before the
// pointer is used. The handler is tested here and again at delivery, because it may be removed in
// between.
void TCDAddressbook::QueueStoreError(TCDContact* Contact, const QString& Message) {
    if (!OnBatchStoreError) return;
    TCDAddressbook* book = this;
    QueueDAVReport(
        FAlive, &FCriticalSection, [book, Contact] { return book->IndexOfContact(Contact) >= 0; },
        [book, Contact, Message] {
            if (book->OnBatchStoreError) book->OnBatchStoreError(Contact, Message);
        });
}

void TCDAddressbook::StopAllThreads() {
    // The flags come before the cancellations, so that MultiGet and BatchStore do not replace the
    // workers that are being stopped.
    FCancelMultiget = true;
    FCancelStore = true;
    FHTTP->Cancel();
    // Lifts the cancellation again, or later requests on the client's own connection would fail
    // too.
    FHTTP->HTTP().ResetCancel();
    // The lock keeps the workers from ending and freeing themselves while the lists are walked.
    // This method does not wait for them; the destructor does that separately.
    std::lock_guard lock(FCriticalSection);
    for (auto it = FMultigetThreads.rbegin(); it != FMultigetThreads.rend(); ++it) (*it)->Terminate();
    for (auto it = FStoreThreads.rbegin(); it != FStoreThreads.rend(); ++it) (*it)->Terminate();
}

// Returns when the workers of this one call have ended; those of another MultiGet on the same
// client do not matter. The limit of 100 ms makes it look at the count again even if a signal was
// already used up elsewhere.
void TCDAddressbook::WaitForMultigetThreads(CardDAV::TMultigetCall& Call) {
    for (;;) {
        {
            std::lock_guard lock(FCriticalSection);
            if (Call.Running == 0) return;
        }
        Call.Event.Wait(100);
    }
}

namespace {
// The form servers write, "Wed, 16 Dec 2026 10:00:00 GMT", read by hand:
// a listing carries one per resource. False for anything else (the
// general parser decides then).
bool CardFixDate(QStringView T, TDateTime& Out) {
    static const char16_t* const months[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    static const char16_t* const days[] = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
    // Checks length and separators first, so the fixed places below can be read without bounds
    // checks: day at 5, month at 8, year at 12, then hour, minute and second at 17, 20 and 23.
    if (T.size() != 29 || T.mid(3, 2) != u", " || T.mid(25) != u" GMT" || T[7] != u' ' || T[11] != u' ' ||
        T[16] != u' ' || T[19] != u':' || T[22] != u':')
        return false;
    // Takes plain ASCII digits and nothing else; a blank or a sign makes the whole fast reading
    // fail.
    const auto number = [&](qsizetype From, qsizetype Count, int& Value) {
        Value = 0;
        for (qsizetype i = From; i < From + Count; ++i) {
            if (T[i] < u'0' || T[i] > u'9') return false;
            Value = Value * 10 + (T[i].unicode() - u'0');
        }
        return true;
    };
    int day, year, hour, minute, second, month = 0;
    if (!number(5, 2, day) || !number(12, 4, year) || !number(17, 2, hour) || !number(20, 2, minute) ||
        !number(23, 2, second))
        return false;
    while (month < 12 && T.mid(8, 3) != QStringView(months[month])) ++month;
    const QDate date(year, month + 1, day);
    // The order counts: the weekday of an invalid date would give an index outside the table, so
    // validity is tested before it. An unknown month name leaves month at 12 and fails here as
    // well, as does a weekday that does not fit the date.
    if (month == 12 || !date.isValid() || hour > 23 || minute > 59 || second > 59 ||
        T.left(3) != QStringView(days[date.dayOfWeek() - 1]))
        return false;
    Out = TDateTime::Encode(year, month + 1, day, hour, minute, second);
    return true;
}
} // namespace

// Three readings in turn: the usual server form, the general internet date, and the iCalendar form
// for text that starts with a digit. Anything else gives an empty date, not an exception, so one
// odd date does not spoil a whole listing.
TDateTime TCDAddressbook::ParseDAVDate(const QString& Text) {
    if (TDateTime fast; CardFixDate(QStringView(Text).trimmed(), fast)) return fast;
    const QDateTime d = InternetDateToUTC(Text.trimmed());
    // The clock time as written, without any zone look-up.
    if (d.isValid())
        return TDateTime::Encode(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                                 d.time().minute(), d.time().second());
    const QString t = Text.trimmed();
    if (t.isEmpty() || !t[0].isDigit()) return TDateTime();
    try {
        return iCal::ParseICalDateTime(t, false);
    } catch (const std::exception&) {
        return TDateTime();
    }
}

// --- Loading -----------------------------------------------------------------------------------

namespace {

const QByteArray CardQueryBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<C:addressbook-query xmlns:C=\"urn:ietf:params:xml:ns:carddav\" "
    "xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n    <D:getcontenttype/>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n"
    "    <C:address-data/>\r\n  </D:prop>\r\n  <C:filter/>\r\n</C:addressbook-query>";

const QByteArray CardETagsBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n"
    "    <D:getcontenttype/>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n</D:propfind>";

const char CardOneMultigetHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<C:addressbook-multiget "
    "xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n  <D:prop xmlns:D=\"DAV:\">\r\n    <D:getetag/>\r\n"
    "    <D:getlastmodified/>\r\n    <D:getcontenttype/>\r\n    <C:address-data/>\r\n  </D:prop>\r\n";

// Prop points into the TDAVMultistatus the entry was made from, so that object has to outlive the
// entries. CardEntries leaves out responses without a propstat, which is why Find does not test
// for null.
struct TCardEntry {
    QString HRef;
    // The first propstat: its first prop's properties.
    const TDAVPropstat* Prop = nullptr;
    const TDAVProperty* Find(QStringView Name, const QString& NS) const { return Prop->Find(Name, NS); }
};

// A bulk answer read in one pass; "Invalid server response" unless it is
// a multistatus.
void CardReadMultistatus(const QByteArray& Body, TDAVMultistatus& Out) {
    QString text = QString::fromUtf8(Body);
    // The rewriting copies the whole text, so the cheap scan comes first and most answers skip it.
    if (HasDtPrefix(text)) text = RemoveDtPrefix(text);
    if (text.trimmed().isEmpty() || !ReadDAVMultistatus(text, Out) || Out.RootName != QStringLiteral("multistatus"))
        throw EWebDAVError(QStringLiteral("Invalid server response"));
}

// The entries of a multistatus: children with a propstat, their first
// propstat's first prop and their first href.
std::vector<TCardEntry> CardEntries(const TDAVMultistatus& Answer) {
    std::vector<TCardEntry> out;
    out.reserve(Answer.Responses.size());
    for (const TDAVResponse& n : Answer.Responses) {
        if (n.Propstats.empty()) continue;
        out.push_back({n.HRef, &n.Propstats.front()});
    }
    return out;
}

// Changes the caller's address in place. The slash is needed because the workers simply append
// file names to FBaseURL.
void CardCheckBaseURL(QString& URL) {
    if (URL.trimmed().isEmpty()) throw EVexaError(QStringLiteral("Base URL can not be empty"));
    if (!URL.endsWith(u'/')) URL += u'/';
}

} // namespace

// A contact resource by its content type, else by its href; a server's
// own vCard type becomes the one uploads use.
bool TCDAddressbook::IsContactEntry(const TDAVPropstat& Prop, const QString& HRef, bool NeedContentType) {
    const TDAVProperty* type = Prop.Find(u"getcontenttype", CardNsDAV);
    // Batch replies demand a content type and skip an entry without one, whatever its name. The
    // other loaders fall back on the href.
    if (!type && NeedContentType) return false;
    const QString text = type ? type->Text : QString();
    const QString lower = text.toLower();
    const bool vcardType =
        type && (lower.contains(QStringLiteral("text/x-vcard")) || lower.contains(QStringLiteral("text/vcard")));
    // A vCard type is enough under any name. Without it the href has to contain ".vcf" or ".eml",
    // which sorts out the collection itself, as a listing of depth 1 includes it.
    if (!vcardType && !HRef.contains(QStringLiteral(".vcf")) && !HRef.contains(QStringLiteral(".eml"))) return false;
    if (type && text != FUsedMIMEType) FUsedMIMEType = text;
    return true;
}

// Mode 0: every contact with its card; 1: ETags only; 2: one-request multiget.
void TCDAddressbook::ApplyEntries(const QByteArray& Reply, int Mode) {
    if (Mode != 1 && Reply.isEmpty()) throw EWebDAVError(QStringLiteral("Invalid server response"));
    TDAVMultistatus answer;
    CardReadMultistatus(Reply, answer);
    const std::vector<TCardEntry> entries = CardEntries(answer);
    // The list is emptied after the answer has been read in full, so a broken answer leaves the
    // contacts as they were. Mode 2 completes contacts that are already there and must keep them.
    if (Mode != 2) ClearContacts();
    for (const TCardEntry& e : entries) {
        if (!IsContactEntry(*e.Prop, e.HRef, false)) continue;
        const TDAVProperty* modified = e.Find(u"getlastmodified", CardNsDAV);
        const TDAVProperty* etag = e.Find(u"getetag", CardNsDAV);
        const TDAVProperty* data = e.Find(u"address-data", CardNsCardDAV);
        TCDContact* c;
        if (Mode == 2) {
            // An answer for an href nobody holds is dropped; this mode adds no contacts.
            c = ContactWithHRef(e.HRef);
            if (!c) continue;
            // An existing contact may hold values of an earlier load, so a missing property clears
            // them. The new contact in the other branch has nothing to clear.
            c->SetServerLastModified(modified ? ParseDAVDate(modified->Text) : TDateTime());
            c->ETag = etag ? etag->Text : QString();
        } else {
            c = NewContact();
            if (modified) c->SetServerLastModified(ParseDAVDate(modified->Text));
            if (etag) c->ETag = etag->Text;
        }
        c->SetHRef(e.HRef);
        if (Mode == 1) {
            c->ETagOnly = true;
            // The resource exists on the server, so a later upload must be sent as an update and
            // not as a new card.
            c->Stored = true;
            continue;
        }
        c->GetOnNextMultiget = false;
        if (data) {
            c->ETagOnly = false;
            c->SetvCard(data->Text);
        } else {
            // No card came: the contact stays known by its ETag only.
            c->ETagOnly = true;
            c->Stored = true;
        }
    }
}

void TCDAddressbook::LoadAllContacts() {
    CardCheckBaseURL(FBaseURL);
    Send("REPORT", FBaseURL, CardQueryBody, {{"Content-Type", CardXMLContentType}, {"Depth", "1"}});
    ApplyEntries(FHTTP->HTTP().ResponseBody(), 0);
}

void TCDAddressbook::LoadContactsETags() {
    CardCheckBaseURL(FBaseURL);
    PropFind(FBaseURL, CardETagsBody, "1");
    ApplyEntries(FHTTP->HTTP().ResponseBody(), 1);
}

// Fetches the marked contacts in a single request on the client's own connection. With no mark set
// it does nothing, not even a check of FBaseURL.
void TCDAddressbook::MultiGet() {
    QString list;
    for (const auto& c : FContacts)
        if (c->GetOnNextMultiget) list += CardHRefLine(QStringLiteral("  "), c->HRef());
    if (list.isEmpty()) return;
    CardCheckBaseURL(FBaseURL);
    Send("REPORT", FBaseURL,
         QByteArray(CardOneMultigetHead) + list.toUtf8() + QByteArray("</C:addressbook-multiget>"),
         {{"Content-Type", CardXMLContentType}});
    ApplyEntries(FHTTP->HTTP().ResponseBody(), 2);
}

void TCDAddressbook::MultiGet(int MaxThreads, quint16 ItemsInThread) {
    // Both limits are raised to at least 1; with 0 items per batch no batch would ever be filled
    // and the marked contacts would be passed over.
    const int maxThreads = std::max(1, MaxThreads);
    const int perThread = std::max<int>(1, ItemsInThread);
    FCancelMultiget = false;
    {
        std::lock_guard lock(FCriticalSection);
        // Loaded is set again for each contact a reply covers, so afterwards it tells which
        // contacts this load has reached.
        for (const auto& c : FContacts) c->Loaded = false;
    }
    CardDAV::TMultigetCall call;
    std::vector<TCDContact*> batch;
    size_t scanFrom = 0;
    // Workers write the error under the lock, so it is copied out under the lock too.
    const auto loadError = [this, &call] {
        std::lock_guard lock(FCriticalSection);
        return call.Error;
    };
    try {
        for (;;) {
            bool collected = false;
            size_t running;
            {
                std::lock_guard lock(FCriticalSection);
                QString lines;
                int count = 0;
                // Marks are cleared as batches are built, so the scan
                // goes on where the last one stopped.
                for (; scanFrom < FContacts.size() && count < perThread; ++scanFrom) {
                    TCDContact* c = FContacts[scanFrom].get();
                    if (!c->GetOnNextMultiget) continue;
                    lines += CardHRefLine(QStringLiteral("    "), c->HRef());
                    c->GetOnNextMultiget = false;
                    // Remembered for the check at the end, because the mark that chose the contact
                    // has just been cleared.
                    batch.push_back(c);
                    ++count;
                }
                if (count > 0) {
                    collected = true;
                    // The worker frees itself at its end, so no pointer is kept here. It has to be
                    // created under the lock, as its constructor changes the client's list and the
                    // count.
                    new CardDAV::TMultigetThread(this, lines, &call);
                }
                running = size_t(call.Running);
            }
            // With 120 marked contacts, 50 per batch and 3 threads, three passes start batches of
            // 50, 50 and 20 without waiting. The third finds 3 workers running and goes on to wait
            // for a signal.
            if (collected && running < size_t(maxThreads)) continue;
            // A batch started in this pass counts as running, so 0 means that nothing is left to
            // fetch and each worker has ended.
            if (running == 0) break;
            call.Event.Wait();
            const QString error = loadError();
            if (!error.isEmpty()) throw EVexaError(QStringLiteral("Error loading items: ") + error);
            if (FCancelMultiget) break;
        }
        // Asked once more because the loop can end right after the last worker did, before its
        // error was looked at.
        const QString error = loadError();
        if (!error.isEmpty()) throw EVexaError(QStringLiteral("Error loading items: ") + error);
        if (!FCancelMultiget) {
            // A requested contact that still has no card was left out by the server, and the load
            // counts as failed. An href ending in a slash is a collection and has no card. After a
            // cancellation gaps are expected, so the check is skipped.
            std::lock_guard lock(FCriticalSection);
            for (TCDContact* c : batch)
                if (c->ETagOnly && !c->HRef().endsWith(u'/'))
                    throw EWebDAVError(QStringLiteral("Invalid server response"));
        }
    } catch (...) {
        // The workers still hold pointers to call, so the exception may not leave this frame
        // before they have ended.
        WaitForMultigetThreads(call);
        throw;
    }
    WaitForMultigetThreads(call);
}

void TCDAddressbook::ApplyMultigetResponse(const QString& ResponseText) {
    // Runs on the worker's thread, several at a time. It therefore takes the lock for look-ups and
    // changes of the list and lets go of it while a card is parsed, so that the workers do not
    // wait for each other's parsing.
    TDAVMultistatus answer;
    if (!ReadDAVMultistatus(ResponseText, answer) || answer.RootName != QStringLiteral("multistatus"))
        throw EWebDAVError(QStringLiteral("Invalid server response"));
    for (const TCardEntry& e : CardEntries(answer)) {
        if (FCancelMultiget) break;
        const TDAVProperty* modified = e.Find(u"getlastmodified", CardNsDAV);
        const TDAVProperty* etag = e.Find(u"getetag", CardNsDAV);
        const TDAVProperty* data = e.Find(u"address-data", CardNsCardDAV);
        TCDContact* c;
        {
            // Covers the type check as well, since that may change FUsedMIMEType, which belongs to
            // the client.
            std::lock_guard lock(FCriticalSection);
            if (!IsContactEntry(*e.Prop, e.HRef, true)) continue;
            c = ContactWithHRef(e.HRef);
            if (!c) c = NewContact();
            // Other workers look contacts up by href meanwhile.
            c->SetHRef(e.HRef);
        }
        c->SetServerLastModified(modified ? ParseDAVDate(modified->Text) : TDateTime());
        c->ETag = etag ? etag->Text : QString();
        // Without address data the contact is known by its ETag only, and the final check in
        // MultiGet finds it by this flag.
        c->ETagOnly = !data;
        if (data)
            c->SetvCard(data->Text);
        else
            c->Stored = true;
        std::lock_guard lock(FCriticalSection);
        // Set on whichever contact the list holds under this href now, looked up under the lock.
        if (TCDContact* again = ContactWithHRef(e.HRef)) again->Loaded = true;
    }
}

// --- Batch storing -----------------------------------------------------------------------------

void TCDAddressbook::BatchStore(int MaxThreads) {
    const int maxThreads = std::max(1, MaxThreads);
    FCancelStore = false;
    TSyncEvent event;
    QString errors;
    int running = 0;
    // Keeps an exception from starting a worker or from the progress handler until the running
    // workers have ended and their results are entered.
    std::exception_ptr failure;
    // The passes visit the contacts marked when the batch began, so the
    // unmarked rest of a large book costs nothing per pass.
    std::vector<TCDContact*> marked;
    {
        std::lock_guard lock(FCriticalSection);
        for (const auto& p : FContacts)
            if (p->ToStore() || p->ToDelete()) marked.push_back(p.get());
    }
    size_t nextToStart = 0;
    // Counts the workers of this batch by the pointer each contact holds; a worker clears it under
    // the lock as its last step.
    const auto liveWorkers = [&] {
        std::lock_guard lock(FCriticalSection);
        int n = 0;
        for (const TCDContact* c : marked)
            if (c->StoreThread) ++n;
        return n;
    };
    try {
        int alive;
        do {
            // Has to come before the count below. A worker that ends after the count sets the
            // event again and the wait returns at once; a reset after the count could swallow that
            // signal and leave the loop waiting.
            event.Reset();
            alive = 0;
            quint32 total = 0, done = 0;
            {
                std::lock_guard lock(FCriticalSection);
                if (!OnBatchStoreProgress) {
                    // Without a handler nothing changes the marks while the
                    // batch runs: the contacts before the cursor are started
                    // or were finished before, so a pass looks only at the
                    // next ones, and the workers alive are the listed ones.
                    running = int(FStoreThreads.size());
                    for (; nextToStart < marked.size() && running < maxThreads && !FCancelStore; ++nextToStart) {
                        TCDContact* c = marked[nextToStart];
                        // A StoreError that is not empty, "OK" included, means the contact has had
                        // its turn. This keeps a failed one from being started over and over
                        // within the batch.
                        if (c->StoreThread || !(c->ToStore() || c->ToDelete()) || !c->StoreError.isEmpty()) continue;
                        ++running;
                        new TCardDAVStoreThread(this, c, &event);
                    }
                    alive = running;
                } else {
                    // The workers alive now, counted afresh: a signal taken
                    // early must not make room for one more.
                    running = 0;
                    for (const TCDContact* c : marked)
                        if (c->StoreThread) ++running;
                    // Counts and starts in one pass. With 5 marked contacts and 2 threads the
                    // first pass starts 2 and reports 0 of 5; once one has ended, the next pass
                    // reports 1 of 5 and starts the third.
                    for (TCDContact* c : marked) {
                        const bool isMarked = c->ToStore() || c->ToDelete();
                        if (c->StoreThread) {
                            ++alive;
                            if (isMarked) {
                                ++total;
                                if (!c->StoreError.isEmpty()) ++done;
                            }
                        } else if (isMarked) {
                            ++total;
                            if (!c->StoreError.isEmpty()) {
                                ++done;
                            } else if (running < maxThreads && !FCancelStore) {
                                ++alive;
                                ++running;
                                new TCardDAVStoreThread(this, c, &event);
                            }
                        }
                    }
                }
            }
            running = alive;
            if (OnBatchStoreProgress) {
                bool cancel = FCancelStore;
                // Called without the lock, so the handler may use the client and the workers can
                // go on. Setting cancel stops new starts; uploads already running are still waited
                // for.
                OnBatchStoreProgress(this, done, total, cancel);
                if (cancel) FCancelStore = true;
            }
            // With no worker alive there is nobody to set the event, and the loop condition ends
            // the batch.
            if (alive > 0) event.Wait();
            --running;
        } while (alive > 0 && !FCancelStore);
    } catch (...) {
        // Settled and reported below all the same.
        failure = std::current_exception();
    }
    while (liveWorkers() > 0) event.Wait(100);
    // No worker of this batch is left here. The lock now stays until the method ends, over the
    // results, the removal and the exceptions.
    std::lock_guard lock(FCriticalSection);
    std::unordered_set<const TCDContact*> deleted;
    for (qsizetype i = qsizetype(FContacts.size()) - 1; i >= 0; --i) {
        TCDContact* c = FContacts[size_t(i)].get();
        // The success mark is cleared together with the store mark, so the contact can be marked
        // again for a later batch. One that was never started because of a cancellation has no
        // result and keeps its marks.
        if (c->StoreError == QStringLiteral("OK")) {
            c->StoreError.clear();
            c->SetToStore(false);
            if (c->ToDelete()) deleted.insert(c);
        } else if (!c->StoreError.isEmpty()) {
            if (!errors.isEmpty()) errors += QStringLiteral("\r\n");
            errors += QStringLiteral("Contact [") + c->FormattedName + QStringLiteral("]: ") + c->StoreError;
        }
    }
    // Removal waits until the loop is over, so the indexes it runs on stay valid, and then takes
    // the deleted contacts out in one go.
    if (!deleted.empty()) RemoveContactsIf([&](const TCDContact& c) { return deleted.count(&c) > 0; });
    // Errors of single contacts take precedence over a stored exception, which is thrown only if
    // there are none. Either way the successful contacts have already been settled.
    if (!errors.isEmpty()) throw EVexaError(QStringLiteral("Errors during sync:\r\n") + errors);
    if (failure) std::rethrow_exception(failure);
}
