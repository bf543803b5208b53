#include "sync/dav/CDAddressbook.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/XMLDocument.h"
#include "core/web/InetUtils.h"
#include "sync/dav/CalDAVUtils.h"

#include <QBuffer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace {

const QString CardNsDAV = QStringLiteral("DAV:");
const QString CardNsCardDAV = QStringLiteral("urn:ietf:params:xml:ns:carddav");
const QString CardNsCS = QStringLiteral("http://calendarserver.org/ns/");

const QByteArray CardXMLContentType = "application/xml; charset=\"utf-8\"";

const QList<int>& CardEveryStatus() {
    static const QList<int> all = [] {
        QList<int> l;
        for (int i = 300; i < 600; ++i) l.append(i);
        return l;
    }();
    return all;
}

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

// The answer as a document; null when it holds no document element.
std::unique_ptr<TXMLDocument> CardParseAnswer(const QByteArray& Body, bool DtRewrite) {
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

std::unique_ptr<TXMLDocument> CardMultistatusAnswer(const QByteArray& Body) {
    auto doc = CardParseAnswer(Body, true);
    if (!doc || XMLLocalName(doc->DocumentElement()->NodeName()) != QStringLiteral("multistatus"))
        throw EWebDAVError(QStringLiteral("Invalid server response"));
    return doc;
}

QString CardOriginOf(const QString& URL) {
    const QUrl u(URL);
    if (!u.isValid() || u.host().isEmpty()) return QString();
    const int port = u.port(u.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    return u.scheme().toLower() + QStringLiteral("://") + u.host().toLower() + u':' + QString::number(port);
}

QString CardMakerHost() {
    return ExtractURLHost(Settings::Backup::VCServer.Get()).trimmed();
}

bool CardGracefulClose(const THTTPClient& HTTP) {
    if (HTTP.LastError() != THTTPError::Connect) return false;
    const QString t = HTTP.ErrorText();
    return t.contains(QStringLiteral("Empty reply"), Qt::CaseInsensitive) ||
           t.contains(QStringLiteral("Recv failure"), Qt::CaseInsensitive);
}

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

TCDAddressbook::TCDAddressbook() : FHTTP(std::make_unique<TIdWebDAV>()) {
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
}

TCDAddressbook::~TCDAddressbook() {
    StopAllThreads();
    *FLogHook = nullptr;
}

void TCDAddressbook::StopAllThreads() {
    FCancelMultiget = true;
    FCancelStore = true;
    FHTTP->Cancel();
    FHTTP->HTTP().ResetCancel();
}

void TCDAddressbook::SetBaseURL(const QString& Value) {
    if (Value == FBaseURL) return;
    FBaseURL = Value;
    FAuthOrigin = CardOriginOf(Value);
    FUserHost = QUrl(Value).host();
    const QString maker = CardMakerHost();
    FInProcessAuth = maker.isEmpty() || !FBaseURL.contains(maker, Qt::CaseInsensitive);
}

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

bool TCDAddressbook::IsiCloud() const {
    const QString domain = Settings::DAV::ICloudDomain.Get().trimmed().toLower();
    if (domain.isEmpty()) return false;
    const QString url = FBaseURL.toLower();
    return url.contains(domain + u'/') || url.contains(domain + u':');
}

void TCDAddressbook::Send(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                          const THTTPHeaders& Headers, bool AnyStatus, QIODevice* Response) {
    THTTPClient& http = FHTTP->HTTP();
    const bool allowed = !FUserName.isEmpty() && !FAuthOrigin.isEmpty() && CardOriginOf(URL) == FAuthOrigin;
    struct TClear {
        THTTPClient& H;
        ~TClear() {
            H.Username.clear();
            H.Password.clear();
        }
    } clear{http};
    const auto withCredentials = [&](bool On) {
        http.Username = On ? FUserName : QString();
        http.Password = On ? FPassword : QString();
    };
    withCredentials(allowed && !FInProcessAuth);
    const qint64 start = Response ? Response->pos() : 0;
    FHTTP->DoRequest(Method, URL, Body, Response, CardEveryStatus(), Headers);
    if (http.Status() == 401 && allowed && FInProcessAuth) {
        // The server asked: the same request with the account's credentials.
        if (Response) {
            Response->seek(start);
            if (auto* b = qobject_cast<QBuffer*>(Response)) b->buffer().truncate(start);
        }
        withCredentials(true);
        FHTTP->DoRequest(Method, URL, Body, Response, CardEveryStatus(), Headers);
    }
    if (!AnyStatus && http.Status() / 100 != 2) throw EWebDAVError(CardStatusText(http), http.Status());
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
        http.HandleRedirects = false;
        struct TRestore {
            THTTPClient& H;
            ~TRestore() { H.HandleRedirects = true; }
        } restore{http};
        for (int hop = 0;; ++hop) {
            PropFind(answered, CardPrincipalBody, "0", true);
            const QByteArray location = http.ResponseHeader("Location");
            if (http.Status() / 100 != 3 || location.isEmpty()) break;
            const QUrl from(answered);
            const QUrl to = from.resolved(QUrl(QString::fromUtf8(location)));
            const bool downgrade = from.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
                                   to.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0;
            if (hop >= 10 || downgrade || !DAVInsideUserDomain(FUserHost, to.host()))
                throw EWebDAVError(CardStatusText(http), http.Status());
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
    if (DAVChild(n, QStringLiteral("unauthenticated"), CardNsDAV)) throw EWebDAVError(QStringLiteral("Unauthenticated"), status);
    const QString href = CardTextOf(DAVChild(n, QStringLiteral("href"), CardNsDAV)).trimmed();
    QString result = ExtractServerURL(answered) + href;
    return result.replace(u' ', QStringLiteral("%20"));
}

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
                    n = 0;
                    continue;
                }
            }
            if (status == 0 && n == 1 && CardGracefulClose(http)) {
                n = 10;
                continue;
            }
            if (status == 0 && http.LastError() == THTTPError::Proxy &&
                (FProxyType == ptSocks4 || FProxyType == ptSocks5))
                throw;
            if ((n == 1 || n == 11) && status != 401 && status != 403) {
                FBaseURL = ExtractServerURL(FBaseURL) + QStringLiteral("/.well-known/carddav/");
                wellKnown = true;
                continue;
            }
            throw;
        }
    }
}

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
    if (!result.contains(QStringLiteral("://"))) result = ExtractServerURL(principal) + result;
    return result.replace(u' ', QStringLiteral("%20"));
}

const QStringList& TCDAddressbook::GetAddressbooks() {
    const QString url = IsiCloud() ? FBaseURL : GetAddressbookHomeSetURL();
    if (url.isEmpty()) return FAddressbooks;
    PropFind(url,
             "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\" "
             "xmlns:cs=\"http://calendarserver.org/ns/\"> <D:prop>  <D:displayname/>  <cs:getctag/>  "
             "<D:resourcetype/> </D:prop></D:propfind>",
             "1");
    auto doc = CardMultistatusAnswer(FHTTP->HTTP().ResponseBody());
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
        if (!DAVChild(type, QStringLiteral("addressbook"), CardNsCardDAV) || !name) continue;
        FAddressbooks.append(name->Text() + u'=' + full);
        FCTags.append(ctag);
    }
    return FAddressbooks;
}

void TCDAddressbook::GetiCloudAddressbookURL() {
    if (FUserName.trimmed().isEmpty() || FPassword.trimmed().isEmpty())
        throw EVexaError(QStringLiteral("Credentials not set"));
    FInProcessAuth = false;
    QString root = Settings::DAV::ICloudContactsRoot.Get().trimmed();
    if (!root.endsWith(u'/')) root += u'/';
    FBaseURL = root;
    FAuthOrigin = CardOriginOf(root);
    FUserHost = QUrl(root).host();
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
        if (e.Status() != 0) return false;
        throw;
    }
    auto doc = CardParseAnswer(FHTTP->HTTP().ResponseBody(), false);
    if (!doc) return false;
    TXMLNode* first = DAVFirstElement(doc->DocumentElement());
    TXMLNode* prop = DAVChild(DAVChild(first, QStringLiteral("propstat"), CardNsDAV), QStringLiteral("prop"), CardNsDAV);
    return DAVChild(DAVChild(prop, QStringLiteral("resourcetype"), CardNsDAV), QStringLiteral("addressbook"), CardNsCardDAV) != nullptr;
}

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
            url = URLPathEncode(URLPathDecode(home) + NewUUIDString()) + u'/';
            Send("MKCOL", url, body, {{"Content-Type", CardXMLContentType}});
            break;
        } catch (const EVexaError&) {
            if (attempt == 2) throw;
        }
    }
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
        removeEntries();
        throw;
    }
    removeEntries();
}

void TCDAddressbook::PutContact(const QString& URL, const QByteArray& Body, const QString& ContentType, bool IfNoneMatch) {
    THTTPHeaders headers{{"Content-Type", ContentType.toUtf8()}};
    if (IfNoneMatch) headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
    Send("PUT", URL, Body, headers);
}

void TCDAddressbook::DeleteContact(const QString& URL) {
    Send("DELETE", URL, QByteArray(), {});
}

QByteArray TCDAddressbook::FetchObject(const QString& URL, QString& ContentType) {
    THTTPClient& http = FHTTP->HTTP();
    if (IsiCloud() && http.UserAgent == QStringLiteral("Mozilla/5.0"))
        http.UserAgent = QStringLiteral("Zevlan CardDAV Component/1.0.0");
    // The address comes from the card: the connection's scheme rule holds,
    // credentials go only to the book's origin, and the size is capped.
    const qint64 limit = FHTTP->MaxKeptAnswer;
    FHTTP->MaxKeptAnswer = VCardMaxInlineObject;
    struct TRestore {
        TIdWebDAV& W;
        qint64 L;
        ~TRestore() { W.MaxKeptAnswer = L; }
    } restore{*FHTTP, limit};
    try {
        Send("GET", URL, QByteArray(), {});
    } catch (const EWebDAVError& e) {
        if (http.LastError() == THTTPError::TooLarge)
            throw EWebDAVError(QStringLiteral("The object is larger than %1 bytes").arg(VCardMaxInlineObject));
        throw;
    }
    ContentType = QString::fromLatin1(http.ContentType());
    return http.ResponseBody();
}
