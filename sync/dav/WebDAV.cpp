#include "sync/dav/WebDAV.h"

#include "core/web/InetUtils.h"

#include <QBuffer>
#include <QIODevice>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

constexpr int WebDAVTimeoutMs = 600000;
// Listings larger than this are refused rather than held in memory.
constexpr qint64 WebDAVMaxListing = 16 * 1024 * 1024;

// An element of a PROPFIND answer: namespace, local name, text, children.
struct TWebDAVNode {
    QString NS;
    QString Name;
    QString Text;
    std::vector<TWebDAVNode> Childs;

    // A child of that name in this element's own namespace.
    const TWebDAVNode* Child(const QString& ChildName) const {
        for (const TWebDAVNode& c : Childs)
            if (c.Name == ChildName && c.NS == NS) return &c;
        return nullptr;
    }
};

// The document's root element; false for text that is no XML document.
bool WebDAVParse(const QByteArray& Data, TWebDAVNode& Root) {
    QXmlStreamReader xml(Data);
    std::vector<TWebDAVNode*> open;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            TWebDAVNode* node = nullptr;
            if (open.empty()) {
                if (haveRoot) return false;
                haveRoot = true;
                node = &Root;
            } else {
                open.back()->Childs.emplace_back();
                node = &open.back()->Childs.back();
            }
            node->NS = xml.namespaceUri().toString();
            node->Name = xml.name().toString();
            open.push_back(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) open.back()->Text += xml.text();
            break;
        default:
            break;
        }
    }
    return haveRoot && !xml.hasError();
}

// HTTP dates (RFC 1123 and the older forms) and the ISO form servers use
// for creationdate; invalid when neither fits.
QDateTime WebDAVDate(const QString& Text) {
    const QString t = Text.trimmed();
    QDateTime d = QDateTime::fromString(t, Qt::RFC2822Date);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    if (!d.isValid()) {
        // asctime and RFC 850 forms: let the RFC 2822 parser see the parts it knows.
        QString s = t;
        s.replace(u'-', u' ');
        d = QDateTime::fromString(s, Qt::RFC2822Date);
    }
    if (d.isValid()) d = d.toUTC();
    return d;
}

qint64 WebDAVNumber(const QString& Text) {
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

bool WebDAVIsText(const QByteArray& ContentType) {
    const QByteArray t = ContentType.toLower();
    return t.startsWith("text/") || t.contains("xml") || t.contains("json") ||
           t.contains("x-www-form-urlencoded");
}

QString WebDAVDecoded(const QString& Encoded) {
    return QUrl::fromPercentEncoding(Encoded.toUtf8());
}

} // namespace

// --- TWDObject ---------------------------------------------------------------

TWDObject::TWDObject(TWebDAV* WebDAV, TWDObject* Parent, QString HRef)
    : FWebDAV(WebDAV), FParentObject(Parent), FHRef(std::move(HRef)) {}

TWDObject::~TWDObject() = default;

QString TWDObject::GetFileName() const {
    const qsizetype slash = FHRef.lastIndexOf(u'/');
    return WebDAVDecoded(slash < 0 ? FHRef : FHRef.mid(slash + 1));
}

int TWDObject::GetChildsCount() {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Object is not collection and has no childs"));
    if (!FChildObjects) LoadChilds();
    return int(FChildObjects->size());
}

TWDObject* TWDObject::GetChild(int Index) {
    const int count = GetChildsCount();
    if (Index < 0 || Index >= count)
        throw EWebDAVError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return (*FChildObjects)[size_t(Index)].get();
}

TWDObject* TWDObject::FindChildObject(const QString& FileName) {
    const int count = GetChildsCount();
    for (int i = 0; i < count; ++i) {
        TWDObject* child = (*FChildObjects)[size_t(i)].get();
        // ASCII letters only: other letters must match exactly.
        const QString a = child->GetFileName(), b = FileName;
        if (a.size() != b.size()) continue;
        bool same = true;
        for (qsizetype k = 0; k < a.size() && same; ++k) {
            QChar x = a[k], y = b[k];
            if (x.unicode() < 128) x = x.toLower();
            if (y.unicode() < 128) y = y.toLower();
            same = x == y;
        }
        if (same) return child;
    }
    return nullptr;
}

QString TWDObject::ChildURL(const QString& Name) const {
    QUrl url(FHRef);
    url.setPath(url.path(QUrl::FullyDecoded) + u'/' + Name, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}

void TWDObject::Adopt(std::unique_ptr<TWDObject> Child) {
    if (!FChildObjects) FChildObjects = std::make_unique<std::vector<std::unique_ptr<TWDObject>>>();
    FChildObjects->push_back(std::move(Child));
}

TWDObject* TWDObject::CreateFolder(const QString& NewFolderName) {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Object is not collection"));
    const QString url = ChildURL(NewFolderName);
    FWebDAV->DoRequest("MKCOL", url + u'/', QByteArray(), nullptr, {200, 201});
    auto node = std::make_unique<TWDObject>(FWebDAV, this, url);
    node->FIsFolder = true;
    node->FLastModified = node->FCreated = QDateTime::currentDateTimeUtc();
    TWDObject* made = node.get();
    Adopt(std::move(node));
    return made;
}

TWDObject* TWDObject::NewFileObject(const QString& NewFileName) {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Object is not collection"));
    QString url = ChildURL(NewFileName);
    while (url.endsWith(u'/'))
        url.chop(1);
    auto node = std::make_unique<TWDObject>(FWebDAV, this, url);
    node->FLastModified = node->FCreated = QDateTime::currentDateTimeUtc();
    TWDObject* made = node.get();
    Adopt(std::move(node));
    return made;
}

TWDObject* TWDObject::UploadNewFile(const QString& Filename, QIODevice& Stream, void* UserData,
                                    bool /*Wait*/) {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Can not upload new file to file"));
    TWDObject* node = NewFileObject(Filename);
    node->FUserData = UserData;
    try {
        // A buffer's bytes are sent as they are, without a copy.
        QByteArray body;
        if (auto* buffer = qobject_cast<QBuffer*>(&Stream); buffer && buffer->pos() == 0)
            body = buffer->data();
        else
            body = Stream.readAll();
        if (FWebDAV->OnProgress && !FWebDAV->OnProgress(0, body.size()))
            throw EWebDAVError(QStringLiteral("Cancelled"));
        const bool redirects = FWebDAV->FHTTP.HandleRedirects;
        // An upload follows no redirect: the body would go somewhere else.
        FWebDAV->FHTTP.HandleRedirects = false;
        try {
            FWebDAV->DoRequest("PUT", node->FHRef, body, nullptr, {200, 201});
        } catch (...) {
            FWebDAV->FHTTP.HandleRedirects = redirects;
            throw;
        }
        FWebDAV->FHTTP.HandleRedirects = redirects;
        node->FETag = QString::fromLatin1(FWebDAV->FHTTP.ResponseHeader("ETag"));
        node->FSize = body.size();
    } catch (...) {
        node->RemoveLocally();
        throw;
    }
    return node;
}

void TWDObject::Delete(bool /*Multithreaded*/, void* UserData) {
    FUserData = UserData;
    FWebDAV->DoRequest("DELETE", FHRef, QByteArray(), nullptr, {200});
    if (!FParentObject) {
        FWebDAV->Reset();
        return;
    }
    RemoveLocally();
}

void TWDObject::RemoveLocally() {
    if (!FParentObject) throw EWebDAVError(QStringLiteral("Can not remove root object"));
    auto& list = *FParentObject->FChildObjects;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this) {
            list.erase(it); // destroys this node
            return;
        }
}

void TWDObject::SetProperty(const QString& Name, const QString& Text, bool HasCollection) {
    if (Name == QLatin1String("getetag"))
        FETag = Text;
    else if (Name == QLatin1String("getlastmodified"))
        FLastModified = WebDAVDate(Text);
    else if (Name == QLatin1String("resourcetype"))
        FIsFolder = HasCollection;
    else if (Name == QLatin1String("getcontentlength"))
        FSize = WebDAVNumber(Text);
    else if (Name == QLatin1String("creationdate"))
        FCreated = WebDAVDate(Text);
    else if (Name == QLatin1String("displayname"))
        FDisplayName = Text;
    else if (Name == QLatin1String("getcontenttype"))
        FContentType = Text;
    else if (Name == QLatin1String("quota-available-bytes"))
        FAvailableBytes = WebDAVNumber(Text);
    else if (Name == QLatin1String("quota-used-bytes"))
        FUsedBytes = WebDAVNumber(Text);
}

void TWDObject::Reset() {
    FChildObjects.reset();
}

void TWDObject::LoadChilds() {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Object is not collection and has no childs"));
    FChildObjects = std::make_unique<std::vector<std::unique_ptr<TWDObject>>>();
    const QByteArray answer = FWebDAV->PropFind(FHRef, "1");
    TWebDAVNode root;
    if (!WebDAVParse(answer, root)) throw EWebDAVError(QStringLiteral("Invalid server response"));
    bool first = true;
    for (const TWebDAVNode& response : root.Childs) {
        // The first answer is the folder itself.
        if (first) {
            first = false;
            continue;
        }
        const TWebDAVNode* href = response.Child(QStringLiteral("href"));
        if (!href) continue;
        QString url = href->Text.trimmed();
        if (!url.contains(QStringLiteral("://"))) url = FWebDAV->SchemeAndHost() + url;
        while (url.endsWith(u'/'))
            url.chop(1);
        if (url.trimmed().isEmpty() || FWebDAV->FBaseURL.contains(url)) continue;
        const TWebDAVNode* propstat = response.Child(QStringLiteral("propstat"));
        if (!propstat) continue;
        const TWebDAVNode* status = propstat->Child(QStringLiteral("status"));
        const TWebDAVNode* prop = propstat->Child(QStringLiteral("prop"));
        if (!status || !status->Text.contains(QStringLiteral("200 OK")) || !prop) continue;
        auto node = std::make_unique<TWDObject>(FWebDAV, this, url);
        for (const TWebDAVNode& p : prop->Childs)
            node->SetProperty(p.Name, p.Text, p.Child(QStringLiteral("collection")) != nullptr);
        FChildObjects->push_back(std::move(node));
    }
}

void TWDObject::LoadTree() {
    LoadChilds();
    for (auto& child : *FChildObjects)
        if (child->FIsFolder) child->LoadTree();
}

// --- TWebDAV -----------------------------------------------------------------

TWebDAV::TWebDAV() {
    FHTTP.UserAgent = QStringLiteral("Mozilla/5.0");
    FHTTP.ConnectTimeoutMs = WebDAVTimeoutMs;
    FHTTP.ReadTimeoutMs = WebDAVTimeoutMs;
    FHTTP.HandleRedirects = true;
    FHTTP.MaxRedirects = 10;
}

TWebDAV::~TWebDAV() = default;

const QByteArray& TWebDAV::PropertyQuery() {
    static const QByteArray query = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                    "<D:propfind xmlns:D=\"DAV:\">\r\n"
                                    "  <D:prop>\r\n"
                                    "    <D:getetag/>\r\n"
                                    "    <D:getlastmodified/>\r\n"
                                    "    <D:resourcetype/>\r\n"
                                    "    <D:getcontentlength/>\r\n"
                                    "    <D:creationdate/>\r\n"
                                    "    <D:displayname/>\r\n"
                                    "    <D:getcontenttype/>\r\n"
                                    "    <D:quota-available-bytes/>\r\n"
                                    "    <D:quota-used-bytes/>\r\n"
                                    "  </D:prop>\r\n"
                                    "</D:propfind>";
    return query;
}

void TWebDAV::ApplyProxy() {
    SetupHTTPClient(FHTTP, int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

void TWebDAV::SetProxyServer(const QString& Value) {
    if (Value == FProxyServer) return;
    FProxyServer = Value;
    ApplyProxy();
}
void TWebDAV::SetProxyPort(quint16 Value) {
    if (Value == FProxyPort) return;
    FProxyPort = Value;
    ApplyProxy();
}
void TWebDAV::SetProxyUsername(const QString& Value) {
    if (Value == FProxyUsername) return;
    FProxyUsername = Value;
    ApplyProxy();
}
void TWebDAV::SetProxyPassword(const QString& Value) {
    if (Value == FProxyPassword) return;
    FProxyPassword = Value;
    ApplyProxy();
}
void TWebDAV::SetProxyType(TProxyType Value) {
    if (Value == FProxyType) return;
    FProxyType = Value;
    ApplyProxy();
}

void TWebDAV::SetBaseURL(const QString& URL) {
    QString url = URL;
    if (!url.endsWith(u'/')) url += u'/';
    if (url == FBaseURL) return;
    Reset();
    FBaseURL = url;
}

void TWebDAV::Reset() {
    FRootObject.reset();
}

QString TWebDAV::SchemeAndHost() const {
    const qsizetype scheme = FBaseURL.indexOf(QStringLiteral("://"));
    if (scheme < 0) return QString();
    const qsizetype slash = FBaseURL.indexOf(u'/', scheme + 3);
    return slash < 0 ? FBaseURL : FBaseURL.left(slash);
}

TWDObject* TWebDAV::RootObject() {
    if (FRootObject) return FRootObject.get();
    QString url = FBaseURL;
    if (url.endsWith(u'/') || url.endsWith(u'\\')) url.chop(1);
    const QByteArray answer = PropFind(url, "0");
    TWebDAVNode root;
    if (!WebDAVParse(answer, root) || root.Childs.empty()) return nullptr;
    const TWebDAVNode& response = root.Childs.front();
    const TWebDAVNode* href = response.Child(QStringLiteral("href"));
    if (!href) return nullptr;
    QString ref = href->Text.trimmed();
    if (!ref.contains(QStringLiteral("://"))) ref = SchemeAndHost() + ref;
    while (ref.endsWith(u'/'))
        ref.chop(1);
    if (ref.trimmed().isEmpty()) return nullptr;
    const TWebDAVNode* propstat = response.Child(QStringLiteral("propstat"));
    const TWebDAVNode* status = propstat ? propstat->Child(QStringLiteral("status")) : nullptr;
    const TWebDAVNode* prop = propstat ? propstat->Child(QStringLiteral("prop")) : nullptr;
    if (!status || !status->Text.contains(QStringLiteral("200 OK")) || !prop) return nullptr;
    auto node = std::make_unique<TWDObject>(this, nullptr, ref);
    for (const TWebDAVNode& p : prop->Childs)
        node->SetProperty(p.Name, p.Text, p.Child(QStringLiteral("collection")) != nullptr);
    FRootObject = std::move(node);
    return FRootObject.get();
}

void TWebDAV::LoadAll() {
    Reset();
    TWDObject* root = RootObject();
    if (root && root->IsFolder()) root->LoadTree();
}

QByteArray TWebDAV::PropFind(const QString& URL, const char* Depth) {
    const qint64 limit = FHTTP.MaxBodySize;
    FHTTP.MaxBodySize = WebDAVMaxListing;
    try {
        DoRequest("PROPFIND", URL, PropertyQuery(), nullptr, {},
                  {{"Depth", Depth}, {"Content-Type", "application/xml; charset=\"utf-8\""}});
    } catch (...) {
        FHTTP.MaxBodySize = limit;
        throw;
    }
    FHTTP.MaxBodySize = limit;
    if (FHTTP.Status() / 100 != 2)
        throw EWebDAVError(QString::fromLatin1(FHTTP.StatusLine()), FHTTP.Status());
    return FHTTP.ResponseBody();
}

void TWebDAV::Move(const QString& URL, const QString& DestinationURL, const QString& Depth, bool Overwrite) {
    THTTPHeaders headers{{"Destination", DestinationURL.toUtf8()}, {"Depth", Depth.toUtf8()}};
    if (!Overwrite) headers.append(qMakePair(QByteArray("Overwrite"), QByteArray("F")));
    DoRequest("MOVE", URL, QByteArray(), nullptr, {}, headers);
}

void TWebDAV::LogRequest(const QByteArray& Method, const QString& URL, const THTTPHeaders& Headers,
                         const QByteArray& Body) {
    if (!OnLog) return;
    QString text = QString::fromLatin1(Method) + u' ' + URL;
    QByteArray contentType;
    for (const auto& [name, value] : Headers) {
        text += QStringLiteral("\r\n") + QString::fromLatin1(name) + QStringLiteral(": ") +
                QString::fromUtf8(value);
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) contentType = value;
    }
    if (!Body.isEmpty())
        text += WebDAVIsText(contentType) ? QStringLiteral("\r\n\r\n") + QString::fromUtf8(Body)
                                          : QStringLiteral("\r\n\r\n<%1 bytes>").arg(Body.size());
    OnLog(QStringLiteral("Sent: ") + text);
}

void TWebDAV::LogAnswer() {
    if (!OnLog) return;
    QString text = QString::fromLatin1(FHTTP.StatusLine());
    for (const auto& [name, value] : FHTTP.ResponseHeaders())
        text += QStringLiteral("\r\n") + QString::fromLatin1(name) + QStringLiteral(": ") +
                QString::fromUtf8(value);
    const QByteArray& body = FHTTP.ResponseBody();
    if (!body.isEmpty())
        text += WebDAVIsText(FHTTP.ContentType()) ? QStringLiteral("\r\n\r\n") + QString::fromUtf8(body)
                                                  : QStringLiteral("\r\n\r\n<%1 bytes>").arg(body.size());
    OnLog(QStringLiteral("Received: ") + text);
}

void TWebDAV::DoRequest(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                        QIODevice* Response, const QList<int>& Ignore, const THTTPHeaders& Headers) {
    // Plain HTTP only to this machine: credentials never cross a network in clear.
    const QUrl target(URL);
    if (target.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0) {
        const QString host = target.host();
        if (target.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) != 0 ||
            (host != QStringLiteral("127.0.0.1") && host != QStringLiteral("localhost") &&
             host != QStringLiteral("::1")))
            throw EWebDAVError(QStringLiteral("Only HTTPS addresses are allowed: %1").arg(target.host()));
    }
    THTTPHeaders headers = Headers;
    headers.append(qMakePair(QByteArray("Connection"),
                             FConnection.isEmpty() ? QByteArray("close") : FConnection.toUtf8()));
    FHTTP.RequestHeaders = headers;
    LogRequest(Method, URL, headers, Body);
    const qint64 start = Response ? Response->pos() : 0;
    const THTTPError error = FHTTP.Perform(Method, URL, Body, Response);
    FHTTP.RequestHeaders.clear();
    if (error != THTTPError::Ok) {
        if (OnLog) OnLog(QStringLiteral("Error: ") + FHTTP.ErrorText());
        if (Response) Response->seek(start);
        throw EWebDAVError(FHTTP.ErrorText().isEmpty() ? QStringLiteral("Request failed")
                                                       : FHTTP.ErrorText());
    }
    LogAnswer();
    const int status = FHTTP.Status();
    if (status >= 400 && !Ignore.contains(status)) {
        QString line = QString::fromLatin1(FHTTP.StatusLine());
        if (line.isEmpty()) line = QStringLiteral("HTTP/1.1 %1").arg(status);
        throw EWebDAVError(line, status);
    }
}
