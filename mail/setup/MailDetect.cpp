#include "mail/setup/MailDetect.h"

#include "core/settings/ErrorReport.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/HTTPClient.h"
#include "core/web/InetUtils.h"
#include "core/web/WebFunctions.h"
#include "core/utils/EmailAddress.h"
#include "mail/setup/DNSClient.h"
#include "mail/setup/MailProbe.h"
#include "mail/transfer/IMAP4.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

constexpr int DNSTimeoutMs = 2500;
constexpr qint64 MaxDocumentBytes = 1024 * 1024;

std::mutex GLogLock;
std::function<void(const QString&)> GLogSink;
std::unique_ptr<TLog> GWizardLog;

std::mutex GDNSLock;
bool GDNSOverride = false;
QStringList GDNSServers;

qint64 SteadyMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

bool Contains(const QString& Host, const char* Part) {
    return Host.contains(QLatin1String(Part), Qt::CaseInsensitive);
}

} // namespace

bool IsLocalMailDomain(const QString& Domain) {
    const QString d = Domain.trimmed().toLower();
    if (d == QLatin1String("localhost") || d.endsWith(QLatin1String(".localhost"))) return true;
    if (!d.startsWith(u'[') || !d.endsWith(u']')) return false;
    return !QHostAddress(LocalMailHost(d)).isNull();
}

QString LocalMailHost(const QString& Domain) {
    QString d = Domain.trimmed().toLower();
    if (!d.startsWith(u'[') || !d.endsWith(u']')) return d;
    d = d.mid(1, d.size() - 2);
    if (d.startsWith(QLatin1String("ipv6:"))) d = d.mid(5);
    return d;
}

bool IsSetupMailAddress(const QString& Text) {
    if (IsPlainEmail(Text)) return true;
    const QString text = Text.trimmed();
    const qsizetype at = text.lastIndexOf(u'@');
    if (at <= 0 || text.contains(u' ')) return false;
    return IsLocalMailDomain(text.mid(at + 1));
}

QString ExtractMailDomain(const QString& Address) {
    const qsizetype at = Address.lastIndexOf(u'@');
    if (at < 0) return {};
    const QString rest = Address.mid(at + 1).toLower();
    return rest.contains(u'.') || IsLocalMailDomain(rest) ? rest : QString();
}

const TMailServer* FindServer(const TMailServerList& Servers, TMailServerType Type, int SSL) {
    for (auto it = Servers.rbegin(); it != Servers.rend(); ++it)
        if (it->ServerType == Type && it->SSL == SSL) return &*it;
    return nullptr;
}

void MailWizardLog(const QString& Line) {
    std::lock_guard<std::mutex> guard(GLogLock);
    if (GLogSink) GLogSink(Line);
    if (!FullLogsEnabled()) return;
    if (!GWizardLog) {
        GWizardLog = std::make_unique<TLog>(QStringLiteral("MailWizard"));
        // Freed with the program.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
                std::lock_guard<std::mutex> g(GLogLock);
                GWizardLog.reset();
            });
    }
    GWizardLog->Add(quint32(-1), Line);
}

void SetMailWizardLogSinkForTesting(std::function<void(const QString&)> Sink) {
    std::lock_guard<std::mutex> guard(GLogLock);
    GLogSink = std::move(Sink);
}

void SetSystemDNSServersForTesting(const QStringList* Servers) {
    std::lock_guard<std::mutex> guard(GDNSLock);
    GDNSOverride = Servers != nullptr;
    GDNSServers = Servers ? *Servers : QStringList();
}

QStringList MailSetupDNSServers() {
    QStringList list;
    {
        std::lock_guard<std::mutex> guard(GDNSLock);
        if (GDNSOverride) list = GDNSServers;
        else GetDNSServers(list);
    }
    const QString primary = Settings::MailSetup::PublicDNS1.Get().trimmed();
    const QString secondary = Settings::MailSetup::PublicDNS2.Get().trimmed();
    int at = 0;
    if (!primary.isEmpty()) {
        at = int(list.indexOf(primary));
        if (at < 0) {
            list.insert(0, primary);
            at = 0;
        }
    }
    if (!secondary.isEmpty() && !list.contains(secondary)) list.insert(primary.isEmpty() ? 0 : at + 1, secondary);
    return list;
}

TCheckResultType ClassifyMailExchanger(const QString& Domain, const QString& MXHost) {
    static const char* const zohoDomains[] = {"zoho.com", "zoho.eu", "zohomail.com", "zohomail.eu"};
    for (const char* d : zohoDomains)
        if (Domain.compare(QLatin1String(d), Qt::CaseInsensitive) == 0) return crtZoho;
    if (Contains(MXHost, "zoho.com")) return crtZohoPro;
    if (Contains(MXHost, "zoho.eu")) return crtZohoProEU;
    if (Contains(MXHost, "google.com") || Contains(MXHost, "googlemail.com")) return crtGoogle;
    if (Contains(MXHost, "olc.protection.outlook.com")) return crtOutlookCom;
    if (Contains(MXHost, "mail.protection.outlook.com")) return crtOffice365;
    if (Contains(MXHost, "yandex.ru") || Contains(MXHost, "yandex.net")) return crtYandex;
    if (Contains(MXHost, "yahoodns.net") || Contains(MXHost, "yahoo.com")) return crtYahoo;
    return crtNone;
}

TCheckResultType LookupMailProvider(const QString& Address, QString& MXHost) {
    MailWizardLog(QStringLiteral("By DNS MXDomain"));
    const QString domain = ExtractMailDomain(Address);
    MXHost.clear();
    if (domain.isEmpty()) throw EVexaError(QStringLiteral("No mail domain"));
    // This machine's own names are in no DNS.
    if (IsLocalMailDomain(domain)) {
        MailWizardLog(QStringLiteral("Local domain: ") + domain);
        return crtNone;
    }
    const QStringList servers = MailSetupDNSServers();
    bool okPort = false;
    int port = Settings::MailSetup::DNSPort.Get().toInt(&okPort);
    if (!okPort || port <= 0 || port > 65535) port = 53;
    const TMailProxy proxy = MailProxyFromSettings();
    const bool socks = proxy.Type == 2 || proxy.Type == 3;
    for (int pass = 0; pass < (socks ? 2 : 1); ++pass) {
        for (const QString& server : servers) {
            MailWizardLog(QStringLiteral("Server: ") + server);
            QList<TDNSRecord> records;
            try {
                if (!DNSQuery(server, port, domain, {dnsMX, dnsTXT}, DNSTimeoutMs, records,
                              pass == 1 ? &proxy : nullptr) ||
                    records.isEmpty())
                    continue;
            } catch (const EDNSErrorReply& e) {
                MailWizardLog(QStringLiteral("DNS Error"));
                if (e.Message().toLower() == QLatin1String("dns server reports query name error")) return crtNoDomain;
                return crtNone;
            } catch (const EVexaError& e) {
                // The next server or the pass through the proxy may still answer; the
                // wizard's log keeps why this one did not.
                MailWizardLog(QStringLiteral("DNS query failed: ") + e.Message());
                continue;
            } catch (const std::exception& e) {
                MailWizardLog(QStringLiteral("DNS query failed: ") + QString::fromUtf8(e.what()));
                continue;
            } catch (...) {
                MailWizardLog(QStringLiteral("DNS query failed"));
                continue;
            }
            const TDNSRecord* best = nullptr;
            for (const TDNSRecord& r : records)
                if (r.Type == dnsMX && (!best || r.Preference < best->Preference)) best = &r;
            if (!best) return crtNone;
            MailWizardLog(QStringLiteral("MXDomain: ") + best->Host);
            MXHost = best->Host.toLower();
            return ClassifyMailExchanger(domain, MXHost);
        }
    }
    throw EVexaError(QStringLiteral("No DNS server answered"));
}

TCheckResultType GetMailProvider(const QString& Address) {
    try {
        QString host;
        return LookupMailProvider(Address, host);
    } catch (...) {
        return crtNone;
    }
}

QString MailSetupHostName(const QString& Domain) {
    if (Domain.isEmpty() || Domain.size() > 253) return {};
    const QByteArray ace = QUrl::toAce(Domain);
    if (ace.isEmpty() || ace.size() > 253) return {};
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QList<QByteArray> labels = ace.split('.');
    if (labels.size() < 2) return {};
    for (const QByteArray& l : labels)
        if (!label.match(QString::fromLatin1(l)).hasMatch()) return {};
    return QString::fromLatin1(ace).toLower();
}

QStringList AutoconfigSources(const QString& Address) {
    const QString domain = ExtractMailDomain(Address);
    const bool local = IsLocalMailDomain(domain);
    const QString host = local ? LocalMailHost(domain) : MailSetupHostName(domain);
    if (host.isEmpty()) return {};
    const QByteArray address = QUrl::toPercentEncoding(Address.trimmed());
    QString base = Settings::MailSetup::ISPDatabaseURL.Get().trimmed();
    while (base.endsWith(u'/')) base.chop(1);
    QStringList list;
    if (!base.isEmpty()) list << base + QStringLiteral("/v1.1/") + QString::fromLatin1(QUrl::toPercentEncoding(host));
    // A local host has no autoconfig sub-domain or web site of its own.
    if (local) return list;
    list << QStringLiteral("https://autoconfig.") + host + QStringLiteral("/mail/config-v1.1.xml?emailaddress=") +
                QString::fromLatin1(address);
    list << QStringLiteral("https://") + host + QStringLiteral("/.well-known/autoconfig/mail/config-v1.1.xml");
    return list;
}

bool ParseAutoconfig(const QByteArray& Document, const QString& Domain, TMailServerList& Servers) {
    QXmlStreamReader xml(Document);
    if (!xml.readNextStartElement()) return false;
    TMailServerList found;
    bool provider = false;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("emailProvider") || provider) {
            xml.skipCurrentElement();
            continue;
        }
        provider = true;
        while (xml.readNextStartElement()) {
            const bool incoming = xml.name() == QLatin1String("incomingServer");
            if (!incoming && xml.name() != QLatin1String("outgoingServer")) {
                xml.skipCurrentElement();
                continue;
            }
            TMailServer s;
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            s.ServerType = type == QLatin1String("pop3") ? mstPOP3 : type == QLatin1String("smtp") ? mstSMTP : mstIMAP;
            while (xml.readNextStartElement()) {
                const auto name = xml.name().toString();
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (name == QLatin1String("hostname")) {
                    s.HostName = text;
                    const qsizetype at = s.HostName.indexOf(QLatin1String("%EMAILDOMAIN%"), 0, Qt::CaseInsensitive);
                    if (at >= 0) s.HostName.replace(at, 13, Domain);
                } else if (name == QLatin1String("port")) {
                    bool ok = false;
                    s.Port = text.toInt(&ok);
                    if (!ok || s.Port < 0 || s.Port > 65535) s.Port = 0;
                } else if (name == QLatin1String("socketType")) {
                    s.SSL = text == QLatin1String("SSL") ? 2 : text == QLatin1String("STARTTLS") ? 1 : 0;
                }
            }
            found.push_back(s);
        }
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) return false;
    if (xml.hasError()) return false;
    Servers.insert(Servers.end(), found.begin(), found.end());
    return true;
}

bool IsOffice365Answer(const QByteArray& Answer) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    if (!o.contains(QLatin1String("Protocol")) || !o.contains(QLatin1String("Url"))) return false;
    const QString url = o.value(QLatin1String("Url")).toString();
    for (const QString& host : Settings::MailSetup::OutlookHosts.Get().split(u',', Qt::SkipEmptyParts))
        if (url.contains(host.trimmed(), Qt::CaseInsensitive)) return true;
    return false;
}

// --- The detection ------------------------------------------------------------

TMailDetection::TMailDetection(QString AEMail, std::shared_ptr<TDetectionShared> Shared)
    : EMail(std::move(AEMail)), FShared(std::move(Shared)) {
    Clock = SteadyMs;
}

bool TMailDetection::IsStopped() const {
    return FShared->Cancelled.load() || Clock() - FCheckStarted > StopAfterMs;
}

void TMailDetection::AddServer(const TMailServer& Server) {
    if (FShared->Cancelled.load()) return;
    std::lock_guard<std::mutex> guard(FShared->Lock);
    FShared->Servers.push_back(Server);
}

bool TMailDetection::HaveServer(TMailServerType Type, int SSL) {
    std::lock_guard<std::mutex> guard(FShared->Lock);
    return FindServer(FShared->Servers, Type, SSL) != nullptr;
}

QByteArray TMailDetection::Fetch(const QString& URL) {
    MailWizardLog(QStringLiteral("URL: ") + URL);
    THTTPClient client;
    SetupHTTPClient(client);
    client.HandleRedirects = true;
    client.ConnectTimeoutMs = 5000;
    client.ReadTimeoutMs = 5000;
    client.MaxBodySize = MaxDocumentBytes;
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    if (client.Get(URL, &body) != THTTPError::Ok || client.Status() >= 400) return {};
    if (body.data().size() > MaxDocumentBytes) return {};
    MailWizardLog(QString::fromUtf8(body.data()));
    return body.data();
}

bool TMailDetection::IsOffice365Associated(const QString& Address) {
    MailWizardLog(QStringLiteral("By Office365 AD"));
    QString base = Settings::MailSetup::AutodiscoverURL.Get().trimmed();
    while (base.endsWith(u'/')) base.chop(1);
    if (base.isEmpty()) return false;
    const QString address = QString::fromLatin1(QUrl::toPercentEncoding(Address.trimmed()));
    for (const char* protocol : {"EWS", "REST"}) {
        if (IsStopped()) return false;
        const QByteArray answer = Fetch(base + QStringLiteral("/autodiscover/autodiscover.json/v1.0/") + address +
                                        QStringLiteral("?Protocol=") + QLatin1String(protocol));
        if (IsStopped()) return false;
        if (!answer.isEmpty() && IsOffice365Answer(answer)) return true;
        MailWizardLog(QStringLiteral("Failed"));
    }
    return false;
}

bool TMailDetection::ProbeServer(TMailServerType Type, const QString& Host, int Port, int SSL) {
    if (IsStopped()) return false;
    bool ok = false;
    switch (Type) {
    case mstIMAP: ok = ProbeIMAP(Host, Port, SSL, {}, {}); break;
    case mstPOP3: ok = ProbePOP3(Host, Port, SSL, {}, {}); break;
    case mstSMTP: ok = ProbeSMTP(Host, Port, SSL, {}, {}); break;
    }
    if (ok) AddServer({Type, Host, Port, SSL, false});
    return ok;
}

bool TMailDetection::ProbeRow(TMailServerType Type, const QStringList& Hosts, int Port, int SSL) {
    for (const QString& host : Hosts)
        if (ProbeServer(Type, host, Port, SSL)) return true;
    return false;
}

void TMailDetection::CheckISPDatabase(const QString& Address) {
    MailWizardLog(QStringLiteral("By ISP DB"));
    if (Result() != crtOffice365Associated) FShared->Result = crtNone;
    const QString domain = ExtractMailDomain(Address);
    QStringList labels = MXDomain.split(u'.', Qt::SkipEmptyParts);
    while (labels.size() > 2) labels.removeFirst();
    MXDomain = labels.join(u'.');
    for (const QString& url : AutoconfigSources(Address)) {
        if (IsStopped()) return;
        const QByteArray document = Fetch(url);
        TMailServerList servers;
        if (document.isEmpty() || !ParseAutoconfig(document, domain, servers)) {
            MailWizardLog(QStringLiteral("Failed"));
            continue;
        }
        for (const TMailServer& s : servers) AddServer(s);
        if (Result() != crtOffice365Associated) FShared->Result = crtOther;
        break;
    }
    qDebug("Delay1: %.2f", double(Clock() - FCheckStarted) / 1000.0);
    const bool local = IsLocalMailDomain(domain);
    const QString host = local ? LocalMailHost(domain) : MailSetupHostName(domain);
    if (host.isEmpty()) return;
    auto hosts = [&](std::initializer_list<const char*> prefixes) {
        QStringList list;
        // The servers of a local domain are the host itself, never
        // "mail." before an address literal.
        if (local) return QStringList{host};
        for (const QString& base : {host, MXDomain}) {
            if (base.isEmpty()) continue;
            for (const char* p : prefixes) list << QLatin1String(p) + base;
        }
        list.removeDuplicates();
        return list;
    };
    const QStringList imapHosts = hosts({"imap.", "mail."});
    const QStringList popHosts = hosts({"pop.", "pop3.", "mail."});
    const QStringList smtpHosts = hosts({"smtp.", "mail."});
    if (!HaveServer(mstIMAP, 2)) ProbeRow(mstIMAP, imapHosts, 993, 2);
    if (!HaveServer(mstIMAP, 2) && !HaveServer(mstIMAP, 1)) ProbeRow(mstIMAP, imapHosts, 143, 1);
    if (!HaveServer(mstIMAP, 2) && HaveServer(mstIMAP, 1)) return;
    if (!HaveServer(mstPOP3, 2)) ProbeRow(mstPOP3, popHosts, 995, 2);
    if (!HaveServer(mstPOP3, 2) && !HaveServer(mstPOP3, 1)) ProbeRow(mstPOP3, popHosts, 110, 1);
    if (!HaveServer(mstSMTP, 2)) ProbeRow(mstSMTP, smtpHosts, 465, 2);
    if (!HaveServer(mstSMTP, 2) && !HaveServer(mstSMTP, 1)) ProbeRow(mstSMTP, smtpHosts, 587, 1);
}

TCheckResultType TMailDetection::Execute() {
    FCheckStarted = Clock();
    Domain = ExtractMailDomain(EMail);
    MailWizardLog(QStringLiteral("Checking email: ") + EMail);
    try {
        FShared->Result = LookupMailProvider(EMail, MXDomain);
        if (Result() == crtOutlookCom || Result() == crtOffice365) MailWizardLog(QStringLiteral("Email is MS"));
        if (Result() == crtNone && !IsLocalMailDomain(Domain) && IsOffice365Associated(EMail)) {
            MailWizardLog(QStringLiteral("Email is MS Associated"));
            FShared->Result = crtOffice365Associated;
        }
        if (Result() == crtNone || Result() == crtOffice365Associated) CheckISPDatabase(EMail);
    } catch (...) {
        if (Result() != crtOffice365Associated) FShared->Result = crtNone;
    }
    return Result();
}

TCheckThread::TCheckThread(const QString& EMail, std::shared_ptr<TDetectionShared> Shared, QObject* Receiver,
                           TCheckEvent OnDone)
    : FEMail(EMail), FShared(std::move(Shared)), FReceiver(Receiver), FOnDone(std::move(OnDone)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TCheckThread::run() {
    TMailDetection detection(FEMail, FShared);
    if (Clock) detection.Clock = Clock;
    const qint64 started = SteadyMs();
    TCheckResultType result = crtNone;
    try {
        result = detection.Execute();
    } catch (...) {
        result = crtNone;
    }
    qDebug("Delay2: %.2f", double(SteadyMs() - started) / 1000.0);
    const QString domain = detection.Domain;
    auto shared = FShared;
    QPointer<QObject> receiver = FReceiver; // read on the user-interface thread only
    auto done = FOnDone;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [shared, receiver, done, result, domain] {
            if (!receiver || shared->Cancelled.load() || !done) return;
            done(result, domain);
        },
        Qt::QueuedConnection);
}
