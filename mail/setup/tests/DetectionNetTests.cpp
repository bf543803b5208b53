// The provider detection and the login check against loopback peers: DNS
// stubs (silent, answering, refusing the name, reached through SOCKS), the
// autoconfig sources on HTTPS, the probes and the credential check against
// the scripted IMAP, POP3 and SMTP servers, the stop after 60 seconds and
// the report a cancelled detection must not make.
#include "core/settings/SettingsWeb.h"
#include "core/utils/UIValues.h"
#include "core/web/HTTPClient.h"
#include "mail/setup/MailDetect.h"
#include "mail/setup/MailProbe.h"
#include "mail/setup/tests/DNSStub.h"
#include "mail/transfer/IMAP4.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "testing/mail/IMAPServer.h"
#include "testing/mail/POP3Server.h"
#include "testing/mail/SMTPServer.h"
#include "testing/WaitBounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

using setuptest::DNSStub;
using setuptest::MXReply;

// A new folder below Parent for one identity's files.
QString Sub(const vexatest::TempFolder& Parent, const char* Name) {
    const QString path = Parent.File(QString::fromLatin1(Name));
    QDir().mkpath(path);
    return path;
}

bool WaitFor(const std::function<bool()>& Condition, int Ms = 10000) {
    QDeadlineTimer deadline(Ms);
    while (!Condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// A port nothing listens on: bound once, then closed.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A peer that takes connections and never says a word.
class SilentPeer {
public:
    SilentPeer() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FFd, 16);
        socklen_t len = sizeof a;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~SilentPeer() { ::close(FFd); }
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
};

// Settings, hooks and the log sink of one test, put back afterwards.
class SetupNet : public ::testing::Test {
protected:
    void SetUp() override {
        SetMailWizardLogSinkForTesting([this](const QString& l) {
            std::lock_guard<std::mutex> g(FLogLock);
            FLog << l;
        });
        const QStringList none;
        SetSystemDNSServersForTesting(&none);
        Settings::MailSetup::PublicDNS1.Set(QString());
        Settings::MailSetup::PublicDNS2.Set(QString());
        Settings::MailSetup::ISPDatabaseURL.Set(QString());
        Settings::MailSetup::AutodiscoverURL.Set(QString());
        UIValues::Proxy::Type.Set(0);
        FClosed = ClosedPort();
        // Every name reaches loopback; what a test did not place meets a closed port.
        TIMAP4::SetConnectAddressForTesting([](const QString&) { return QStringLiteral("127.0.0.1"); });
        SetProbePortMapForTesting([this](const QString& Host, int Port) {
            std::lock_guard<std::mutex> g(FLogLock);
            FProbed << QStringLiteral("%1:%2").arg(Host).arg(Port);
            const auto it = FPorts.find(QStringLiteral("%1:%2").arg(Host).arg(Port));
            return it == FPorts.end() ? FClosed : it->second;
        });
    }
    void TearDown() override {
        SetMailWizardLogSinkForTesting({});
        SetSystemDNSServersForTesting(nullptr);
        for (TTextSetting* s : {&Settings::MailSetup::PublicDNS1, &Settings::MailSetup::PublicDNS2,
                                &Settings::MailSetup::DNSPort, &Settings::MailSetup::ISPDatabaseURL,
                                &Settings::MailSetup::AutodiscoverURL})
            s->Reset();
        UIValues::Proxy::Type.Reset();
        UIValues::Proxy::Host.Reset();
        UIValues::Proxy::Port.Reset();
        TIMAP4::SetConnectAddressForTesting({});
        SetProbePortMapForTesting({});
        SetProbeTimeScaleForTesting(1.0);
        THTTPClient::SetTestConnectTo({});
        SetNoInternetConnection(false);
    }
    void Place(const QString& Host, int Port, int Real) {
        std::lock_guard<std::mutex> g(FLogLock);
        FPorts[QStringLiteral("%1:%2").arg(Host).arg(Port)] = Real;
    }
    QStringList Log() {
        std::lock_guard<std::mutex> g(FLogLock);
        return FLog;
    }
    QStringList Probed() {
        std::lock_guard<std::mutex> g(FLogLock);
        return FProbed;
    }
    void UseDNS(const QString& First, const QString& Second, int Port) {
        Settings::MailSetup::PublicDNS1.Set(First);
        Settings::MailSetup::PublicDNS2.Set(Second);
        Settings::MailSetup::DNSPort.Set(QString::number(Port));
    }

    std::mutex FLogLock;
    QStringList FLog;
    QStringList FProbed;
    std::map<QString, int> FPorts;
    int FClosed = 0;
};

DNSStub::Handler Answering(std::vector<setuptest::TMX> Records, int RCode = 0) {
    return [Records, RCode](const QByteArray& q) { return MXReply(q, Records, RCode); };
}

// --- DNS ------------------------------------------------------------------------

TEST_F(SetupNet, aSilentFirstServerGivesWayToTheSecondAndTheFirstOfEqualPreferencesWins) {
    DNSStub answering("127.0.0.1", 0, Answering({{20, "mx.zoho.eu"}, {10, "aspmx.l.google.com"},
                                                  {10, "firm-example.mail.protection.outlook.com"}}));
    DNSStub silent("127.0.0.2", answering.Port(), [](const QByteArray&) { return QByteArray(); });
    UseDNS(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1"), answering.Port());
    QString host;
    EXPECT_EQ(LookupMailProvider(QStringLiteral("ann@firm.example"), host), crtGoogle);
    EXPECT_EQ(host, QStringLiteral("aspmx.l.google.com"));
    EXPECT_GE(silent.Queries(), 1);
    const QStringList log = Log();
    EXPECT_EQ(log.mid(0, 3), (QStringList{QStringLiteral("By DNS MXDomain"), QStringLiteral("Server: 127.0.0.2"),
                                          QStringLiteral("Server: 127.0.0.1")}));
    EXPECT_TRUE(log.contains(QStringLiteral("MXDomain: aspmx.l.google.com")));
}

TEST_F(SetupNet, errorRepliesEndTheSearchAndNoAnswerAtAllFails) {
    DNSStub nx("127.0.0.1", 0, Answering({}, 3));
    DNSStub other("127.0.0.2", nx.Port(), Answering({{10, "aspmx.l.google.com"}}));
    UseDNS(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), nx.Port());
    QString host;
    EXPECT_EQ(LookupMailProvider(QStringLiteral("ann@nowhere.example"), host), crtNoDomain);
    EXPECT_EQ(other.Queries(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("DNS Error")));

    // A reply without records counts as no answer; a refusal is crtNone.
    DNSStub refused("127.0.0.3", nx.Port(), Answering({}, 5));
    UseDNS(QStringLiteral("127.0.0.3"), QString(), nx.Port());
    EXPECT_EQ(LookupMailProvider(QStringLiteral("ann@firm.example"), host), crtNone);

    DNSStub garbage("127.0.0.4", nx.Port(), [](const QByteArray& q) { return q.left(2) + QByteArray(40, '\xC0'); });
    UseDNS(QStringLiteral("127.0.0.4"), QString(), nx.Port());
    EXPECT_THROW(LookupMailProvider(QStringLiteral("ann@firm.example"), host), EVexaError);
    EXPECT_EQ(GetMailProvider(QStringLiteral("ann@firm.example")), crtNone);
}

TEST_F(SetupNet, whenNoServerAnswersDirectlyTheSocksProxyCarriesTheQuestionOverTCP) {
    for (int type : {3, 2}) {
        SCOPED_TRACE(type);
        DNSStub stub("127.0.0.1", 0, Answering({{10, "mx.yandex.ru"}}));
        stub.UdpSilent = true;
        vexatest::SocksServer socks;
        UseDNS(QStringLiteral("127.0.0.1"), QString(), stub.Port());
        UIValues::Proxy::Type.Set(type);
        UIValues::Proxy::Host.Set(QStringLiteral("127.0.0.1"));
        UIValues::Proxy::Port.Set(socks.Port());
        QString host;
        EXPECT_EQ(LookupMailProvider(QStringLiteral("ann@firm.example"), host), crtYandex);
        ASSERT_FALSE(socks.Records().empty());
        EXPECT_EQ(socks.Records().front().Kind, type == 3 ? QByteArray("SOCKS5") : QByteArray("SOCKS4"));
    }
}

// --- Autoconfig sources ------------------------------------------------------------

class SourcesNet : public SetupNet {
protected:
    void SetUp() override {
        SetupNet::SetUp();
        FISP = std::make_unique<vexatest::HttpServer>(vexatest::TlsIdentity::Make(FFolder.Path(), "isp.pem"),
                                                      [this](const vexatest::HttpRequest& r) { return Answer(0, r); });
        FAutoconfigId = vexatest::MakeTlsIdentityForName(Sub(FFolder, "a"), "autoconfig.firm.example");
        FDomainId = vexatest::MakeTlsIdentityForName(Sub(FFolder, "d"), "firm.example");
        FAutoconfig = std::make_unique<vexatest::HttpServer>(
            FAutoconfigId, [this](const vexatest::HttpRequest& r) { return Answer(1, r); });
        FDomain = std::make_unique<vexatest::HttpServer>(FDomainId,
                                                         [this](const vexatest::HttpRequest& r) { return Answer(2, r); });
        QFile all(FFolder.File("all-ca.pem"));
        ASSERT_TRUE(all.open(QIODevice::WriteOnly));
        for (const QString& f : {FFolder.File("isp.pem"), FAutoconfigId.CAFile, FDomainId.CAFile}) {
            QFile in(f);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            all.write(in.readAll());
        }
        all.close();
        THTTPClient::SetDefaultCAFile(all.fileName());
        THTTPClient::SetTestConnectTo(
            {{QStringLiteral("autoconfig.firm.example:443"), QStringLiteral("127.0.0.1:%1").arg(FAutoconfig->Port())},
             {QStringLiteral("firm.example:443"), QStringLiteral("127.0.0.1:%1").arg(FDomain->Port())}});
        Settings::MailSetup::ISPDatabaseURL.Set(FISP->URL(QString()));
    }
    void TearDown() override {
        THTTPClient::SetDefaultCAFile(QString());
        SetupNet::TearDown();
    }
    vexatest::HttpResponse Answer(int Source, const vexatest::HttpRequest& R) {
        std::lock_guard<std::mutex> g(FLogLock);
        FAsked.push_back(Source);
        FTargets.push_back(R.Target);
        const QByteArray body = FDocuments[Source];
        if (body.isNull()) return {404, {}, "no"};
        return vexatest::HttpResponse::Text(body, "text/xml");
    }
    std::vector<int> Asked() {
        std::lock_guard<std::mutex> g(FLogLock);
        return FAsked;
    }

    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FAutoconfigId, FDomainId;
    std::unique_ptr<vexatest::HttpServer> FISP, FAutoconfig, FDomain;
    QByteArray FDocuments[3];
    std::vector<int> FAsked;
    std::vector<QByteArray> FTargets;
};

const QByteArray ServersDocument = R"(<clientConfig><emailProvider id="x">
<incomingServer type="imap"><hostname>imap.%EMAILDOMAIN%</hostname><port>993</port><socketType>SSL</socketType></incomingServer>
<incomingServer type="pop3"><hostname>pop.firm.example</hostname><port>995</port><socketType>SSL</socketType></incomingServer>
<outgoingServer type="smtp"><hostname>smtp.firm.example</hostname><port>465</port><socketType>SSL</socketType></outgoingServer>
</emailProvider></clientConfig>)";

TEST_F(SourcesNet, sourcesAreTriedInOrderUntilOneLoads) {
    FDocuments[0] = QByteArray(); // 404
    FDocuments[1] = ServersDocument;
    auto shared = std::make_shared<TDetectionShared>();
    TMailDetection detection(QStringLiteral("ann@firm.example"), shared);
    detection.CheckISPDatabase(detection.EMail);
    EXPECT_EQ(Asked(), (std::vector<int>{0, 1}));
    EXPECT_EQ(FTargets[0], QByteArray("/v1.1/firm.example"));
    EXPECT_EQ(FTargets[1], QByteArray("/mail/config-v1.1.xml?emailaddress=ann%40firm.example"));
    EXPECT_EQ(detection.Result(), crtOther);
    const TMailServerList servers = shared->Snapshot();
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].HostName, QStringLiteral("imap.firm.example"));
    // Every kind was listed with TLS: nothing was probed.
    EXPECT_TRUE(Probed().isEmpty()) << Probed().join(u' ').toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Failed")));
}

TEST_F(SourcesNet, aDocumentWithoutServersStillMeansKnownAndBadOnesFail) {
    FDocuments[0] = "<clientConfig/>";
    auto shared = std::make_shared<TDetectionShared>();
    TMailDetection known(QStringLiteral("ann@firm.example"), shared);
    known.CheckISPDatabase(known.EMail);
    EXPECT_EQ(known.Result(), crtOther);
    EXPECT_EQ(Asked(), (std::vector<int>{0}));

    FAsked.clear();
    FDocuments[0] = "{\"not\":\"xml\"}";
    FDocuments[1] = "<clientConfig><emailProvider><incomingServer";
    FDocuments[2] = QByteArray(1024 * 1024 + 10, ' ');
    auto shared2 = std::make_shared<TDetectionShared>();
    TMailDetection unknown(QStringLiteral("ann@firm.example"), shared2);
    unknown.CheckISPDatabase(unknown.EMail);
    EXPECT_EQ(unknown.Result(), crtNone);
    EXPECT_EQ(Asked(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Log().count(QStringLiteral("Failed")), 3);
}

TEST_F(SourcesNet, autodiscoverAsksEWSThenREST) {
    std::vector<QByteArray> asked;
    vexatest::HttpServer ad(vexatest::TlsIdentity::Make(Sub(FFolder, "ad"), "ad.pem"),
                            [&](const vexatest::HttpRequest& r) {
                                asked.push_back(r.Target);
                                if (r.Query() == "Protocol=EWS") return vexatest::HttpResponse{500, {}, "x"};
                                return vexatest::HttpResponse::Text(
                                    R"({"Protocol":"Rest","Url":"https://outlook.office.com/api"})",
                                    "application/json");
                            });
    THTTPClient::SetDefaultCAFile(FFolder.File("ad/ad.pem"));
    Settings::MailSetup::AutodiscoverURL.Set(ad.URL(QString()));
    TMailDetection detection(QStringLiteral("ann@firm.example"), std::make_shared<TDetectionShared>());
    EXPECT_TRUE(detection.IsOffice365Associated(detection.EMail));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], QByteArray("/autodiscover/autodiscover.json/v1.0/ann%40firm.example?Protocol=EWS"));
    EXPECT_EQ(asked[1], QByteArray("/autodiscover/autodiscover.json/v1.0/ann%40firm.example?Protocol=REST"));
}

// --- Probes and the credential check ---------------------------------------------------

class ProbesNet : public SetupNet {
protected:
    void SetUp() override {
        SetupNet::SetUp();
        FImapId = vexatest::MakeTlsIdentityForName(Sub(FFolder, "i"), "imap.firm.example");
        FPopId = vexatest::MakeTlsIdentityForName(Sub(FFolder, "p"), "pop.firm.example");
        FSmtpId = vexatest::MakeTlsIdentityForName(Sub(FFolder, "s"), "smtp.firm.example");
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        for (const auto* id : {&FImapId, &FPopId, &FSmtpId})
            config.addCaCertificates(QSslCertificate::fromPath(id->CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        FImap = std::make_unique<vexatest::IMAPServer>(FImapId);
        FImap->AddUser("ann@firm.example", "imap-pw");
        FPop = std::make_unique<vexatest::POP3Server>(FPopId);
        FPop->AddUser(QStringLiteral("ann"), QStringLiteral("pop-pw"));
        FSmtp = std::make_unique<vexatest::SMTPServer>(FSmtpId);
        FSmtp->AddUser(QStringLiteral("ann@firm.example"), QStringLiteral("smtp-pw"));
        FSmtp->SetRequireAuth(true);
    }

    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FImapId, FPopId, FSmtpId;
    std::unique_ptr<vexatest::IMAPServer> FImap;
    std::unique_ptr<vexatest::POP3Server> FPop;
    std::unique_ptr<vexatest::SMTPServer> FSmtp;
};

TEST_F(ProbesNet, anIMAPServerWithSTARTTLSAloneEndsTheProbing) {
    Place(QStringLiteral("imap.firm.example"), 143, FImap->Port());
    auto shared = std::make_shared<TDetectionShared>();
    TMailDetection detection(QStringLiteral("ann@firm.example"), shared);
    detection.MXDomain = QStringLiteral("mx1.mail.hoster.example");
    detection.CheckISPDatabase(detection.EMail);
    const TMailServerList servers = shared->Snapshot();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].HostName, QStringLiteral("imap.firm.example"));
    EXPECT_EQ(servers[0].SSL, 1);
    const QStringList probed = Probed();
    EXPECT_EQ(probed.mid(0, 5),
              (QStringList{QStringLiteral("imap.firm.example:993"), QStringLiteral("mail.firm.example:993"),
                           QStringLiteral("imap.hoster.example:993"), QStringLiteral("mail.hoster.example:993"),
                           QStringLiteral("imap.firm.example:143")}));
    EXPECT_EQ(probed.size(), 5);
}

TEST_F(ProbesNet, tlsServersOfEveryKindAreFoundAndTheStartTLSRowsSkipped) {
    Place(QStringLiteral("mail.firm.example"), 993, FImap->TlsPort()); // wrong name for the certificate
    Place(QStringLiteral("imap.firm.example"), 993, FImap->TlsPort());
    Place(QStringLiteral("pop.firm.example"), 995, FPop->TlsPort());
    Place(QStringLiteral("smtp.firm.example"), 465, FSmtp->TlsPort());
    auto shared = std::make_shared<TDetectionShared>();
    TMailDetection detection(QStringLiteral("ann@firm.example"), shared);
    detection.CheckISPDatabase(detection.EMail);
    const TMailServerList servers = shared->Snapshot();
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].ServerType, mstIMAP);
    EXPECT_EQ(servers[1].ServerType, mstPOP3);
    EXPECT_EQ(servers[2].ServerType, mstSMTP);
    for (const QString& p : Probed())
        EXPECT_FALSE(p.endsWith(QLatin1String(":143")) || p.endsWith(QLatin1String(":110")) ||
                     p.endsWith(QLatin1String(":587")))
            << p.toStdString();
}

TEST_F(ProbesNet, credentialCheckResults) {
    Place(QStringLiteral("imap.firm.example"), 993, FImap->TlsPort());
    Place(QStringLiteral("pop.firm.example"), 995, FPop->TlsPort());
    Place(QStringLiteral("smtp.firm.example"), 465, FSmtp->TlsPort());
    auto input = [](int Code, const char* InHost, int InPort, const char* InPass, const char* OutPass) {
        TCredCheckInput in;
        in.Code = Code;
        in.InHost = QString::fromLatin1(InHost);
        in.InPort = InPort;
        in.InSSL = 2;
        in.InLogin = QStringLiteral("ann@firm.example");
        in.InPass = QString::fromLatin1(InPass);
        in.OutHost = QStringLiteral("smtp.firm.example");
        in.OutPort = 465;
        in.OutSSL = 2;
        in.OutLogin = QStringLiteral("ann@firm.example");
        in.OutPass = QString::fromLatin1(OutPass);
        return in;
    };
    const struct {
        const char* Name;
        TCredCheckInput In;
        bool CheckedIn, CheckedOut, BadServer;
        const char* TestLogin;
    } cases[] = {
        {"both logins good", input(1, "imap.firm.example", 993, "imap-pw", "smtp-pw"), true, true, false, ""},
        {"incoming only", input(1, "imap.firm.example", 993, "imap-pw", "wrong"), true, false, false, ""},
        {"wrong password", input(1, "imap.firm.example", 993, "wrong", "smtp-pw"), false, false, false, "ann"},
        {"bad server", input(1, "imap.nowhere.example", 993, "imap-pw", "smtp-pw"), false, false, true, "ann"},
        {"short POP3 login", input(0, "pop.firm.example", 995, "pop-pw", "smtp-pw"), true, true, false, "ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCredCheckResult r = RunCredentialCheck(c.In);
        EXPECT_EQ(r.CheckedIn, c.CheckedIn);
        EXPECT_EQ(r.CheckedOut, c.CheckedOut);
        EXPECT_EQ(r.BadServer, c.BadServer);
        EXPECT_EQ(r.TestLogin, QString::fromLatin1(c.TestLogin));
        EXPECT_FALSE(r.NoInternet);
    }
    // The outgoing page alone.
    TCredCheckInput page3 = input(1, "", 0, "", "smtp-pw");
    page3.Page3 = true;
    page3.OutLogin = QStringLiteral("ann@firm.example");
    const TCredCheckResult r = RunCredentialCheck(page3);
    EXPECT_TRUE(r.CheckedOut);
    EXPECT_FALSE(r.CheckedIn);
}

TEST_F(ProbesNet, anUnresolvableHostSetsTheNoInternetFlag) {
    TIMAP4::SetConnectAddressForTesting([](const QString&) { return QStringLiteral("bad..name"); });
    TCredCheckInput in;
    in.InHost = QStringLiteral("imap.firm.example");
    in.InPort = 993;
    in.InSSL = 2;
    in.InLogin = QStringLiteral("ann@firm.example");
    in.InPass = QStringLiteral("imap-pw");
    const TCredCheckResult r = RunCredentialCheck(in);
    EXPECT_TRUE(r.NoInternet);
    EXPECT_TRUE(r.BadServer);
    EXPECT_TRUE(NoInternetConnection());
    // The next probe starts with the flag cleared.
    TIMAP4::SetConnectAddressForTesting([](const QString&) { return QStringLiteral("127.0.0.1"); });
    Place(QStringLiteral("imap.firm.example"), 993, FImap->TlsPort());
    EXPECT_TRUE(ProbeIMAP(QStringLiteral("imap.firm.example"), 993, 2, {}, {}));
    EXPECT_FALSE(NoInternetConnection());
}

TEST_F(ProbesNet, aSilentServerCostsEachProbeItsReadTimeout) {
    EXPECT_EQ(ProbeTimeouts(TProbeKind::IMAP, false).Connect, 5000);
    EXPECT_EQ(ProbeTimeouts(TProbeKind::IMAP, false).Read, 5000);
    EXPECT_EQ(ProbeTimeouts(TProbeKind::POP3, false).Read, 20000);
    EXPECT_EQ(ProbeTimeouts(TProbeKind::SMTP, false).Read, 5000);
    EXPECT_EQ(ProbeTimeouts(TProbeKind::SMTP, true).Connect, 10000);
    EXPECT_EQ(ProbeTimeouts(TProbeKind::POP3, true).Read, 10000);
    SilentPeer silent;
    Place(QStringLiteral("quiet.firm.example"), 1, silent.Port());
    SetProbeTimeScaleForTesting(0.02);
    const struct {
        const char* Name;
        std::function<bool()> Probe;
        int ScaledMs;
    } cases[] = {
        {"IMAP", [] { return ProbeIMAP(QStringLiteral("quiet.firm.example"), 1, 0, {}, {}); }, 100},
        {"POP3", [] { return ProbePOP3(QStringLiteral("quiet.firm.example"), 1, 0, {}, {}); }, 400},
        {"POP3 with login", [] { return ProbePOP3(QStringLiteral("quiet.firm.example"), 1, 0, "a", "b"); }, 200},
        {"SMTP", [] { return ProbeSMTP(QStringLiteral("quiet.firm.example"), 1, 0, {}, {}); }, 100},
    };
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(c.Probe()) << c.Name;
        EXPECT_GE(t.elapsed(), c.ScaledMs - 5) << c.Name;
        EXPECT_LT(t.elapsed(), vexatest::HangBoundMs) << c.Name;
    }
}

// --- The whole detection -------------------------------------------------------------

TEST_F(SetupNet, theDetectionStopsAfterSixtySecondsOnItsClock) {
    qint64 now = 1000;
    DNSStub stub("127.0.0.1", 0, [&](const QByteArray& q) {
        now += 61000; // the answer took "a minute"
        return MXReply(q, {{10, "mail.firm.example"}});
    });
    UseDNS(QStringLiteral("127.0.0.1"), QString(), stub.Port());
    Settings::MailSetup::AutodiscoverURL.Set(QStringLiteral("https://127.0.0.1:%1").arg(FClosed));
    auto shared = std::make_shared<TDetectionShared>();
    TMailDetection detection(QStringLiteral("ann@firm.example"), shared);
    detection.Clock = [&] { return now; };
    EXPECT_EQ(detection.Execute(), crtNone);
    EXPECT_TRUE(detection.IsStopped());
    const QStringList log = Log();
    EXPECT_FALSE(log.contains(QStringLiteral("URL: ") + QStringLiteral("https://127.0.0.1:%1").arg(FClosed)));
    EXPECT_TRUE(Probed().isEmpty());
    EXPECT_TRUE(shared->Snapshot().empty());
}

TEST_F(SetupNet, theThreadReportsOnceAndNeverAfterCancel) {
    DNSStub stub("127.0.0.1", 0, Answering({{10, "aspmx.l.google.com"}}));
    UseDNS(QStringLiteral("127.0.0.1"), QString(), stub.Port());
    QObject receiver;
    int reports = 0;
    TCheckResultType got = crtNone;
    QString domain;
    auto shared = std::make_shared<TDetectionShared>();
    auto* thread = new TCheckThread(QStringLiteral("ann@firm.example"), shared, &receiver,
                                    [&](TCheckResultType r, const QString& d) {
                                        ++reports;
                                        got = r;
                                        domain = d;
                                    });
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return reports > 0; }));
    EXPECT_EQ(got, crtGoogle);
    EXPECT_EQ(domain, QStringLiteral("firm.example"));

    // Cancelled while it runs (the server holds its answer back a moment).
    std::atomic<bool> release{false};
    DNSStub slow("127.0.0.2", stub.Port(), [&](const QByteArray& q) {
        while (!release) QThread::msleep(1);
        return MXReply(q, {{10, "aspmx.l.google.com"}});
    });
    UseDNS(QStringLiteral("127.0.0.2"), QString(), stub.Port());
    auto cancelled = std::make_shared<TDetectionShared>();
    bool finished = false;
    auto* late = new TCheckThread(QStringLiteral("ann@firm.example"), cancelled, &receiver,
                                  [&](TCheckResultType, const QString&) { ++reports; });
    QObject::connect(late, &QThread::finished, [&] { finished = true; });
    late->start();
    ASSERT_TRUE(WaitFor([&] { return slow.Queries() > 0; }));
    cancelled->Cancelled = true;
    release = true;
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(cancelled->Snapshot().empty());
}

} // namespace
