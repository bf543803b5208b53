#include "sync/dav/CDCalendar.h"
#include "sync/dav/DAVWorkers.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/XMLDocument.h"
#include "core/web/InetUtils.h"
#include "core/formats/HRefIndex.h"
#include "sync/dav/CDEvent.h"

#include <QHostAddress>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <thread>

namespace {

const QString NsDAV = QStringLiteral("DAV:");
const QString NsCalDAV = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QString NsCS = QStringLiteral("http://calendarserver.org/ns/");
const QString NsICal = QStringLiteral("http://apple.com/ns/ical/");

const QByteArray XMLContentType = "application/xml; charset=utf-8";

bool IsMultistatus(TXMLNode* Root) {
    return Root && XMLLocalName(Root->NodeName()) == QStringLiteral("multistatus");
}

// The answer as a document; an answer that is no XML raises the client's
// "Invalid server response".
std::unique_ptr<TXMLDocument> ReadAnswer(const QByteArray& Body) {
    auto doc = std::make_unique<TXMLDocument>();
    try {
        doc->LoadFromXML(QString::fromUtf8(Body));
    } catch (const EXMLException&) {
        throw EWebDAVError(QStringLiteral("Invalid server response"));
    }
    return doc;
}

QString Absolute(const QString& HRef, const QString& Base) {
    QString h = HRef.trimmed();
    if (!h.contains(QStringLiteral("://"))) h = ExtractServerURL(Base) + h;
    return h.replace(u' ', QStringLiteral("%20"));
}

QString CData(const QString& Text) {
    QString t = Text;
    t.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + t + QStringLiteral("]]>");
}

} // namespace

TCDCalendar::TCDCalendar()
    : FHTTP(std::make_unique<TIdWebDAV>()), FEventsByHRef(std::make_unique<THRefIndex<TCDItem>>()),
      FItemsByHRef(std::make_unique<THRefIndex<TCDItem>>()), FTasksByHRef(std::make_unique<THRefIndex<TCDItem>>()) {
    THTTPClient& http = FHTTP->HTTP();
    http.TLSHandler = true;
    http.KeepCookies = true;
    http.HandleRedirects = true;
    http.MaxRedirects = 10;
    http.ConnectTimeoutMs = 600000;
    http.ReadTimeoutMs = 600000;
    http.UserAgent = QStringLiteral("Mozilla/5.0");
    http.SocketBufferSize = 51200;
    FLogHook = std::make_shared<TOnLog>([this](const QString& Text) {
        if (OnLog) OnLog(Text);
    });
    FHTTP->LogHook = FLogHook;
    FHTTP->LogWanted = [this] { return bool(OnLog); };
    FDefaultTZ = LocalTimeZone();
}

TCDCalendar::~TCDCalendar() {
    StopAllThreads();
    // The workers end at once with their connections shut; none may
    // outlive the items it writes.
    WaitForDAVWorkers(FCriticalSection, FWorkersEnded,
                      [this] { return FStoreThreads.empty() && FMultigetThreads.empty(); });
    FAlive.reset();
    *FLogHook = nullptr;
}

void TCDCalendar::SetBaseURL(const QString& Value) {
    QString v = Value;
    if (!v.contains(u'%')) v = QUrl(v, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    if (!v.isEmpty() && !v.endsWith(u'/')) v += u'/';
    FBaseURL = v;
    const QString maker = ExtractURLHost(Settings::Backup::VCServer.Get());
    if (IsiCloud()) {
        FBasicAuthentication = true;
        NotZeroDepth = true;
    } else {
        FBasicAuthentication = !maker.isEmpty() && FBaseURL.contains(maker);
    }
}

QString TCDCalendar::UserName() const {
    return FHTTP->HTTP().Username;
}

void TCDCalendar::SetUserName(const QString& Value) {
    FHTTP->HTTP().Username = Value;
}

void TCDCalendar::SetPassword(const QString& Value) {
    FHTTP->HTTP().Password = Value;
}

void TCDCalendar::ApplyProxy() {
    SetupHTTPClient(FHTTP->HTTP(), int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

void TCDCalendar::SetProxyServer(const QString& Value) {
    if (Value == FProxyServer) return;
    FProxyServer = Value;
    ApplyProxy();
}

void TCDCalendar::SetProxyPort(quint16 Value) {
    if (Value == FProxyPort) return;
    FProxyPort = Value;
    ApplyProxy();
}

void TCDCalendar::SetProxyType(TProxyType Value) {
    if (Value == FProxyType) return;
    FProxyType = Value;
    ApplyProxy();
}

void TCDCalendar::SetProxyUsername(const QString& Value) {
    if (Value == FProxyUsername) return;
    FProxyUsername = Value;
    ApplyProxy();
}

void TCDCalendar::SetProxyPassword(const QString& Value) {
    if (Value == FProxyPassword) return;
    FProxyPassword = Value;
    ApplyProxy();
}

void TCDCalendar::SetDefaultTimeZone(const TBundledTimeZone& Zone) {
    FDefaultTZ = Zone.IsNull() ? TBundledTimeZone::UTC() : Zone;
}

bool TCDCalendar::IsiCloud() const {
    const QString domain = Settings::DAV::ICloudDomain.Get().trimmed().toLower();
    return !domain.isEmpty() && FBaseURL.toLower().contains(domain + u'/');
}


void TCDCalendar::Request(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                          THTTPHeaders Headers, bool AnyStatus) {
    static const QList<int> everyError = [] {
        QList<int> l;
        for (int i = 400; i < 600; ++i)
            l.append(i);
        return l;
    }();
    for (const auto& h : FStandingHeaders)
        Headers.append(h);
    FHTTP->DoRequest(Method, URL, Body, nullptr, AnyStatus ? everyError : QList<int>(), Headers);
    const int status = FHTTP->HTTP().Status();
    if (!AnyStatus && status / 100 != 2) {
        QString line = QString::fromLatin1(FHTTP->HTTP().StatusLine());
        if (line.isEmpty()) line = QStringLiteral("HTTP/1.1 %1").arg(status);
        throw EWebDAVError(line, status);
    }
}

void TCDCalendar::PropFind(const QString& URL, const QByteArray& Body, const QByteArray& Depth) {
    Request("PROPFIND", URL, Body, {{"Content-Type", XMLContentType}, {"Depth", Depth}});
}

namespace {
const QByteArray PrincipalBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                 "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:current-user-principal/></D:prop>"
                                 "</D:propfind>";
} // namespace

QString TCDCalendar::PrincipalAnswer(const QString& AnswerURL) {
    auto doc = ReadAnswer(FHTTP->HTTP().ResponseBody());
    TXMLNode* n = DAVChild(doc->DocumentElement(), QStringLiteral("response"), NsDAV);
    n = DAVChild(n, QStringLiteral("propstat"), NsDAV);
    n = DAVChild(n, QStringLiteral("prop"), NsDAV);
    n = DAVChild(n, QStringLiteral("current-user-principal"), NsDAV);
    n = DAVChild(n, QStringLiteral("href"), NsDAV);
    const QString href = n ? n->Text().trimmed() : QString();
    if (href.isEmpty()) throw EWebDAVError(QStringLiteral("No user-principal"));
    return Absolute(href, AnswerURL);
}

QString TCDCalendar::PrincipalRequest() {
    PropFind(FBaseURL, PrincipalBody, "0");
    return PrincipalAnswer(FBaseURL);
}

QString TCDCalendar::FollowWellKnown(const QString& URL, const QByteArray& Body) {
    // Redirects are followed here by hand: another host only inside the
    // user's domain, never from https to http.
    THTTPClient& http = FHTTP->HTTP();
    const QString baseHost = QUrl(URL).host();
    QString current = URL;
    http.HandleRedirects = false;
    try {
        for (int hop = 0;; ++hop) {
            Request("PROPFIND", current, Body, {{"Content-Type", XMLContentType}, {"Depth", "0"}}, true);
            const int status = http.Status();
            const QByteArray location = http.ResponseHeader("Location");
            if (status / 100 != 3 || location.isEmpty()) break;
            const QUrl from(current);
            const QUrl to = from.resolved(QUrl(QString::fromUtf8(location)));
            const bool downgrade = from.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
                                   to.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0;
            if (hop >= 10 || downgrade || !DAVInsideUserDomain(baseHost, to.host()))
                throw EWebDAVError(QString::fromLatin1(http.StatusLine()), status);
            current = to.toString(QUrl::FullyEncoded);
        }
    } catch (...) {
        http.HandleRedirects = true;
        throw;
    }
    http.HandleRedirects = true;
    const int status = http.Status();
    if (status / 100 != 2) {
        QString line = QString::fromLatin1(http.StatusLine());
        if (line.isEmpty()) line = QStringLiteral("HTTP/1.1 %1").arg(status);
        throw EWebDAVError(line, status);
    }
    return current;
}

QString TCDCalendar::UserPrincipalURL() {
    if (FBaseURL.trimmed().isEmpty()) throw EWebDAVError(QStringLiteral("Base URL can not be empty"));
    auto refused = [](const EWebDAVError& e) { return e.Status() == 401 || e.Status() == 403; };
    try {
        try {
            return PrincipalRequest();
        } catch (const EWebDAVError& e) {
            // A connection the server closed: the same request once more.
            if (e.Status() != 0 || FHTTP->HTTP().LastError() == THTTPError::Ok) throw;
            return PrincipalRequest();
        }
    } catch (const EWebDAVError& e) {
        if (refused(e)) throw;
    } catch (const EVexaError&) {
    }
    FBaseURL = ExtractServerURL(FBaseURL) + QStringLiteral("/.well-known/caldav/");
    // A relative href belongs to the server that answered.
    const QString answered = FollowWellKnown(FBaseURL, PrincipalBody);
    return PrincipalAnswer(answered);
}

QString TCDCalendar::CalendarHomeSetURL() {
    if (!FCalendarHomeSet.isEmpty()) return FCalendarHomeSet;
    const QString principal = UserPrincipalURL();
    PropFind(principal,
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\"><D:prop>"
             "<C:calendar-home-set xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/></D:prop></D:propfind>",
             "0");
    auto doc = ReadAnswer(FHTTP->HTTP().ResponseBody());
    TXMLNode* root = doc->DocumentElement();
    if (!IsMultistatus(root)) throw EWebDAVError(QStringLiteral("Invalid server response"));
    TXMLNode* n = DAVChild(root, QStringLiteral("response"), NsDAV);
    n = DAVChild(n, QStringLiteral("propstat"), NsDAV);
    n = DAVChild(n, QStringLiteral("prop"), NsDAV);
    n = DAVChild(n, QStringLiteral("calendar-home-set"), NsCalDAV);
    n = DAVChild(n, QStringLiteral("href"), NsDAV);
    const QString href = n ? n->Text().trimmed() : QString();
    if (href.isEmpty()) throw EWebDAVError(QStringLiteral("Calendar home set not found"));
    FCalendarHomeSet = Absolute(href, principal);
    return FCalendarHomeSet;
}

const std::vector<std::unique_ptr<TCDCollection>>& TCDCalendar::GetCalendars() {
    const QString home = CalendarHomeSetURL();
    PropFind(home,
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
             "<D:propfind xmlns:D=\"DAV:\" xmlns:cs=\"http://calendarserver.org/ns/\" "
             "xmlns:CD=\"urn:ietf:params:xml:ns:caldav\"><D:prop><D:displayname/>"
             "<x1:calendar-color xmlns:x1=\"http://apple.com/ns/ical/\"/><cs:getctag/><D:resourcetype/>"
             "<CD:supported-calendar-component-set/></D:prop></D:propfind>",
             "1");
    auto doc = ReadAnswer(FHTTP->HTTP().ResponseBody());
    TXMLNode* root = doc->DocumentElement();
    if (!IsMultistatus(root)) throw EWebDAVError(QStringLiteral("Invalid server response"));
    FCalendars.clear();
    const bool icloud = IsiCloud();
    if (!root->ChildList()) return FCalendars;
    for (const auto& child : *root->ChildList()) {
        if (child->NodeType() != ntElement) continue;
        TXMLNode* hrefNode = DAVChild(child.get(), QStringLiteral("href"), NsDAV);
        const QString href = Absolute(hrefNode ? hrefNode->Text() : QString(), home);
        TXMLNode* prop =
            DAVChild(DAVChild(child.get(), QStringLiteral("propstat"), NsDAV), QStringLiteral("prop"), NsDAV);
        TXMLNode* type = DAVChild(prop, QStringLiteral("resourcetype"), NsDAV);
        if (!DAVChild(type, QStringLiteral("calendar"), NsCalDAV)) continue;
        TXMLNode* color = DAVChild(prop, QStringLiteral("calendar-color"), NsICal);
        TXMLNode* ctag = DAVChild(prop, QStringLiteral("getctag"), NsCS);
        TXMLNode* name = DAVChild(prop, QStringLiteral("displayname"), NsDAV);
        if (!name) continue;
        auto c = std::make_unique<TCDCollection>();
        c->FName = name->Text();
        c->FURL = href;
        if (icloud) {
            const qsizetype p = c->FURL.indexOf(QStringLiteral("com:443/"), 0, Qt::CaseInsensitive);
            if (p >= 0) c->FURL.replace(p, 8, QStringLiteral("com/"));
        }
        c->FCTag = ctag ? ctag->Text() : QString();
        const QString colorText = color ? color->Text().trimmed() : QString();
        c->FCalendarColor = colorText.isEmpty() ? clNone : HexToColor(colorText);
        TCDCollection* added = c.get();
        FCalendars.push_back(std::move(c));
        TXMLNode* set = DAVChild(prop, QStringLiteral("supported-calendar-component-set"), NsCalDAV);
        if (!set || !set->ChildList()) continue;
        for (const auto& comp : *set->ChildList()) {
            if (comp->NodeType() != ntElement) continue;
            const QString kind = comp->GetAttribute(QStringLiteral("name")).toString().toUpper();
            if (kind == QStringLiteral("VEVENT")) added->FSupportVEVENT = true;
            if (kind == QStringLiteral("VTODO")) {
                if (icloud) {
                    FCalendars.pop_back();
                    break;
                }
                added->FSupportVTODO = true;
            }
        }
    }
    return FCalendars;
}

QString TCDCalendar::CalendarDisplayName() {
    PropFind(
        FBaseURL,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/>"
        "</D:prop></D:propfind>",
        "0");
    auto doc = ReadAnswer(FHTTP->HTTP().ResponseBody());
    TXMLNode* propstat = DAVChild(DAVChild(doc->DocumentElement(), QStringLiteral("response"), NsDAV),
                               QStringLiteral("propstat"), NsDAV);
    TXMLNode* status = DAVChild(propstat, QStringLiteral("status"), NsDAV);
    TXMLNode* prop = DAVChild(propstat, QStringLiteral("prop"), NsDAV);
    if (!status || !status->Text().contains(QStringLiteral("200 OK")) || !prop) return QString();
    TXMLNode* name = DAVChild(prop, QStringLiteral("displayname"), NsDAV);
    return name ? name->Text() : QString();
}

QString TCDCalendar::GetCalendarCTag() {
    if (!BaseURLIsCalendar()) throw EWebDAVError(QStringLiteral("URL is not calendar"));
    QString result;
    FSyncToken.clear();
    PropFind(FBaseURL,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\" "
             "xmlns:cs=\"http://calendarserver.org/ns/\"><D:prop><cs:getctag/><D:sync-token/></D:prop>"
             "</D:propfind>",
             "0");
    auto doc = ReadAnswer(FHTTP->HTTP().ResponseBody());
    TXMLNode* first = DAVFirstElement(doc->DocumentElement());
    if (!first || !first->ChildList()) return result;
    for (const auto& ps : *first->ChildList()) {
        if (ps->NodeType() != ntElement || XMLLocalName(ps->NodeName()) != QStringLiteral("propstat"))
            continue;
        TXMLNode* status = DAVChild(ps.get(), QStringLiteral("status"), NsDAV);
        TXMLNode* prop = DAVChild(ps.get(), QStringLiteral("prop"), NsDAV);
        if (!status || !status->Text().contains(QStringLiteral("200 OK")) || !prop) continue;
        if (TXMLNode* ctag = DAVChild(prop, QStringLiteral("getctag"), NsCS)) result = ctag->Text();
        if (TXMLNode* token = DAVChild(prop, QStringLiteral("sync-token"), NsDAV))
            FSyncToken = token->Text().trimmed();
    }
    return result;
}

bool TCDCalendar::BaseURLIsCalendar() {
    PropFind(
        FBaseURL,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/>"
        "</D:prop></D:propfind>",
        "0");
    auto doc = ReadAnswer(FHTTP->HTTP().ResponseBody());
    TXMLNode* first = DAVFirstElement(doc->DocumentElement());
    if (!first || !first->ChildList()) return false;
    for (const auto& ps : *first->ChildList()) {
        if (ps->NodeType() != ntElement || XMLLocalName(ps->NodeName()) != QStringLiteral("propstat"))
            continue;
        TXMLNode* type =
            DAVChild(DAVChild(ps.get(), QStringLiteral("prop"), NsDAV), QStringLiteral("resourcetype"), NsDAV);
        if (DAVChild(type, QStringLiteral("calendar"), NsCalDAV)) return true;
    }
    return false;
}

TCDCollection TCDCalendar::CreateCalendar(const QString& NewCalendarName, int NewCalendarType,
                                          TColor CalColor) {
    auto body = [&](const QString& name) {
        QString b = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                   "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
                                   "xmlns:ical=\"http://apple.com/ns/ical/\">\r\n<D:set>\r\n<D:prop>\r\n"
                                   "<D:displayname>") +
                    CData(name) + QStringLiteral("</D:displayname>\r\n");
        if (CalColor != clNone)
            b += QStringLiteral("<ical:calendar-color>") + ColorToHex(CalColor) +
                 QStringLiteral("</ical:calendar-color>\r\n");
        if (NewCalendarType == 1 || NewCalendarType == 2)
            b += QStringLiteral("<C:supported-calendar-component-set>\r\n<C:comp name=\"") +
                 (NewCalendarType == 1 ? QStringLiteral("VEVENT") : QStringLiteral("VTODO")) +
                 QStringLiteral("\"/>\r\n</C:supported-calendar-component-set>\r\n");
        b += QStringLiteral("</D:prop>\r\n</D:set>\r\n</C:mkcalendar>\r\n");
        return b.toUtf8();
    };
    FStandingHeaders = {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"}};
    const QString home = QUrl::fromPercentEncoding(CalendarHomeSetURL().toUtf8());
    auto target = [&] {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        return QUrl(home + name, QUrl::TolerantMode).toString(QUrl::FullyEncoded) + u'/';
    };
    const QByteArray method = IsiCloud() ? QByteArray("MKCOL") : QByteArray("MKCALENDAR");
    QString url = target();
    try {
        Request(method, url, body(NewCalendarName), {{"Content-Type", XMLContentType}});
    } catch (const EWebDAVError& e) {
        // Only a raised request gets the second try, without a name.
        if (e.Status() / 100 == 2 || e.Status() / 100 == 3) throw;
        url = target();
        Request(method, url, body(QString()), {{"Content-Type", XMLContentType}});
    }
    auto c = std::make_unique<TCDCollection>();
    c->FName = NewCalendarName;
    c->FCalendarColor = CalColor;
    c->FURL = url;
    c->FSupportVEVENT = NewCalendarType == 0 || NewCalendarType == 1;
    c->FSupportVTODO = NewCalendarType == 0 || NewCalendarType == 2;
    TCDCollection* made = c.get();
    FCalendars.push_back(std::move(c));

    QString readName;
    TColor readColor = clNone;
    Request("PROPFIND", url,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\" "
            "xmlns:cs=\"http://calendarserver.org/ns/\" xmlns:ical=\"http://apple.com/ns/ical/\"><D:prop>"
            "<D:displayname/><ical:calendar-color/></D:prop></D:propfind>",
            {{"Content-Type", XMLContentType}, {"Depth", "0"}}, true);
    FStandingHeaders.clear();
    try {
        auto doc = ReadAnswer(FHTTP->HTTP().ResponseBody());
        TXMLNode* prop = DAVChild(DAVChild(DAVChild(doc->DocumentElement(), QStringLiteral("response"), NsDAV),
                                     QStringLiteral("propstat"), NsDAV),
                               QStringLiteral("prop"), NsDAV);
        if (TXMLNode* n = DAVChild(prop, QStringLiteral("displayname"), NsDAV)) readName = n->Text();
        if (TXMLNode* n = DAVChild(prop, QStringLiteral("calendar-color"), NsICal))
            readColor = HexToColor(n->Text().trimmed());
    } catch (const EWebDAVError&) {
        // A read-back that says nothing: the properties are sent again below.
    }
    if (readName != NewCalendarName) SetCollectionDisplayName(url, NewCalendarName);
    if (CalColor != clNone && readColor != CalColor) SetCollectionColor(url, CalColor);
    return *made;
}

void TCDCalendar::DeleteCalendar() {
    const QString url = FBaseURL;
    auto forget = [&] {
        std::erase_if(FCalendars, [&](const std::unique_ptr<TCDCollection>& c) { return c->URL() == url; });
    };
    try {
        Request("DELETE", url, QByteArray(), {});
    } catch (...) {
        forget();
        throw;
    }
    forget();
}

void TCDCalendar::SetCollectionDisplayName(const QString& URL, const QString& Name) {
    const QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                        "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><D:displayname>") +
                         XMLEscape(Name) +
                         QStringLiteral("</D:displayname></D:prop></D:set></D:propertyupdate>");
    Request("PROPPATCH", URL, body.toUtf8(), {{"Content-Type", XMLContentType}});
}

void TCDCalendar::SetCollectionColor(const QString& URL, TColor Color) {
    const QString body =
        QStringLiteral("<?xml version=\"1.0\"?>\r\n<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop>"
                       "<calendar-color xmlns=\"http://apple.com/ns/ical/\">") +
        ColorToHex(Color) + QStringLiteral("</calendar-color></D:prop></D:set></D:propertyupdate>");
    Request("PROPPATCH", URL, body.toUtf8(), {{"Content-Type", XMLContentType}}, true);
    for (const auto& c : FCalendars)
        if (c->URL() == URL) {
            c->FCalendarColor = Color;
            break;
        }
    const int status = FHTTP->HTTP().Status();
    if (status / 100 != 2) throw EWebDAVError(QString::fromLatin1(FHTTP->HTTP().StatusLine()), status);
}

namespace {

template <class T> T* At(const std::vector<std::unique_ptr<T>>& List, int Index) {
    if (Index < 0 || Index >= int(List.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return List[size_t(Index)].get();
}

template <class T, class... TArgs>
T* Appended(std::vector<std::unique_ptr<T>>& List, THRefIndex<TCDItem>& Index, TCDCalendar* Calendar, TArgs... Args) {
    List.push_back(std::make_unique<T>(Calendar, Args...));
    T* item = List.back().get();
    Index.Add(item, item->HRef());
    return item;
}

template <class T> void Removed(std::vector<std::unique_ptr<T>>& List, THRefIndex<TCDItem>& Index, const TCDItem* Item) {
    std::erase_if(List, [&](const auto& p) {
        if (p.get() != Item) return false;
        Index.Remove(Item, Item->HRef());
        return true;
    });
}

} // namespace

TCDEvent* TCDCalendar::NewEvent() {
    return Appended(FEvents, *FEventsByHRef, this);
}

TCDEvent* TCDCalendar::NewEventToRead() {
    return Appended(FEvents, *FEventsByHRef, this, TCDEvent::TReadsText{});
}

TCDTask* TCDCalendar::NewTask() {
    return Appended(FTasks, *FTasksByHRef, this);
}

TCDItem* TCDCalendar::NewItem() {
    return Appended(FItems, *FItemsByHRef, this);
}

void TCDCalendar::ItemHRefChanged(const TCDItem* Item, const QString& From) {
    // An item is in one list at most; the others do not hold it.
    FEventsByHRef->Move(Item, From, Item->HRef());
    FTasksByHRef->Move(Item, From, Item->HRef());
    FItemsByHRef->Move(Item, From, Item->HRef());
}

TCDEvent* TCDCalendar::GetEvent(int Index) const {
    return At(FEvents, Index);
}

TCDTask* TCDCalendar::GetTask(int Index) const {
    return At(FTasks, Index);
}

TCDItem* TCDCalendar::GetItem(int Index) const {
    return At(FItems, Index);
}

void TCDCalendar::ClearEvents() {
    FEventsByHRef->Clear();
    FEvents.clear();
}

void TCDCalendar::ClearTasks() {
    FTasksByHRef->Clear();
    FTasks.clear();
}

void TCDCalendar::ClearItems() {
    FItemsByHRef->Clear();
    FItems.clear();
}

int TCDCalendar::IndexOfTask(const QString& ID) const {
    for (int i = int(FTasks.size()) - 1; i >= 0; --i)
        if (FTasks[size_t(i)]->ID() == ID) return i;
    return -1;
}

// The last twin, as the lists were always searched from their end.
TCDItem* TCDCalendar::FindItemByHRef(const QString& HRef) const {
    return FItemsByHRef->Last(HRef);
}

TCDEvent* TCDCalendar::FindEventByHRef(const QString& HRef) const {
    // The events' index holds events only.
    return static_cast<TCDEvent*>(FEventsByHRef->Last(HRef));
}

TCDTask* TCDCalendar::FindTaskByHRef(const QString& HRef) const {
    return static_cast<TCDTask*>(FTasksByHRef->Last(HRef));
}

void TCDCalendar::RemoveItem(TCDItem* Item) {
    Removed(FEvents, *FEventsByHRef, Item);
    Removed(FTasks, *FTasksByHRef, Item);
    Removed(FItems, *FItemsByHRef, Item);
}
