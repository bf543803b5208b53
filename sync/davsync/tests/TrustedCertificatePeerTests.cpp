// A DAV profile whose server's certificate is not signed by a CA the system
// trusts: Radicale behind a TLS front with the peers' certificate, which
// their own test CA signed. Without trust the run fails with the
// certificate's fingerprint in its message; trusting the fingerprint for
// the profile lets it sync, and another certificate is refused again.

#include "sync/davsync/tests/DAVPeerFixture.h"

#include "sync/dav/TrustedCertificate.h"
#include "sync/davsync/CalDAVSyncCommon.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <atomic>

using namespace davpeer;

namespace {

// TLS on a loopback port of its own, each connection passed on in plain
// to the DAV server; on a thread of its own, as the runs block the test's.
class TTLSFront : public QThread {
public:
    TTLSFront(QString CertFile, QString KeyFile, quint16 Target)
        : FCertFile(std::move(CertFile)), FKeyFile(std::move(KeyFile)), FTarget(Target) {
        start();
        FReady.acquire();
    }
    ~TTLSFront() override {
        quit();
        wait();
    }
    quint16 Port() const { return FPort; }

protected:
    void run() override {
        QSslServer server;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        const auto certs = QSslCertificate::fromPath(FCertFile);
        if (!certs.isEmpty()) conf.setLocalCertificate(certs.first());
        QFile key(FKeyFile);
        if (key.open(QIODevice::ReadOnly)) {
            const QByteArray pem = key.readAll();
            QSslKey k(pem, QSsl::Rsa);
            if (k.isNull()) k = QSslKey(pem, QSsl::Ec);
            conf.setPrivateKey(k);
        }
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(conf);
        server.listen(QHostAddress::LocalHost);
        FPort = server.serverPort();
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server, this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                auto* upstream = new QTcpSocket(client);
                upstream->connectToHost(QHostAddress::LocalHost, FTarget);
                QObject::connect(client, &QTcpSocket::readyRead, upstream,
                                 [client, upstream] { upstream->write(client->readAll()); });
                QObject::connect(upstream, &QTcpSocket::readyRead, client,
                                 [client, upstream] { client->write(upstream->readAll()); });
                QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
                QObject::connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
            }
        });
        FReady.release();
        exec();
    }

private:
    QString FCertFile, FKeyFile;
    quint16 FTarget;
    std::atomic<quint16> FPort{0};
    QSemaphore FReady;
};

class TrustedCertificatePeerTest : public DAVPeerTest {
protected:
    void SetUp() override {
        DAVPeerTest::SetUp();
        if (HasFatalFailure()) return;
        const QString dir = QFileInfo(Peers.CAFile).absolutePath();
        Front = std::make_unique<TTLSFront>(dir + QStringLiteral("/server.crt"), dir + QStringLiteral("/server.key"),
                                            quint16(Peers.DAVUrl.port()));
        ASSERT_NE(Front->Port(), 0);
        OldFolder = TrustedCertificateFolder();
        TrustedCertificateFolder() = Certificates.Path();
        OldQuestion = CalDAVSync::TrustCertificateQuestion();
        CalDAVSync::TrustCertificateQuestion() = [this](const QString& Text, const QString&) {
            Questions << Text;
            return Answer;
        };
        // The peers' CA is in no store the program reads.
        THTTPClient::SetDefaultCAFile(QString());
    }
    void TearDown() override {
        CalDAVSync::TrustCertificateQuestion() = OldQuestion;
        TrustedCertificateFolder() = OldFolder;
        Front.reset();
        DAVPeerTest::TearDown();
    }
    // The calendar's address through the TLS front.
    QUrl SecureCalendar() const {
        QUrl url = Peers.CalendarUrl();
        url.setScheme(QStringLiteral("https"));
        url.setPort(Front->Port());
        return url;
    }
    QString ProfileCertificate(qint32 id) {
        TThreadParamList list(*DB);
        list.Load(id);
        return list.FindParam(id)->Params().Values(TrustedCertificateKey);
    }

    std::unique_ptr<TTLSFront> Front;
    TempFolder Certificates;
    QString OldFolder;
    std::function<bool(const QString&, const QString&)> OldQuestion;
    QStringList Questions;
    bool Answer = false;
};

QString PeerFingerprint(const QString& CertFile) {
    const auto certs = QSslCertificate::fromPath(CertFile);
    return certs.isEmpty() ? QString() : CertificateFingerprint(certs.first());
}

} // namespace

TEST_F(TrustedCertificatePeerTest, anUntrustedServerFailsWithItsFingerprintAndTrustingItLetsTheProfileSync) {
    const QString fingerprint = PeerFingerprint(QFileInfo(Peers.CAFile).absolutePath() + QStringLiteral("/server.crt"));
    ASSERT_EQ(fingerprint.size(), 95);
    AddEvent(QStringLiteral("Plan"), TDateTime::Encode(2027, 3, 15, 10, 0, 0), TDateTime::Encode(2027, 3, 15, 11, 0, 0));
    const qint32 p = Profile(stCalDav, SecureCalendar(), ItemTypeBit(itTask));

    // Declined: a clear message with the fingerprint, nothing trusted or sent.
    const QString refused = Run(p);
    EXPECT_TRUE(refused.contains(fingerprint)) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("is not trusted"))) << refused.toStdString();
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions[0].contains(fingerprint)) << Questions[0].toStdString();
    EXPECT_TRUE(ProfileCertificate(p).isEmpty());
    EXPECT_EQ(Py(QStringLiteral("print(len(events(args[0])))"), {Peers.CalendarUrl().toString()}).toInt(), 0);

    // Trusted: kept in the profile, and the event goes up.
    Answer = true;
    EXPECT_EQ(Run(p), QString());
    EXPECT_EQ(ProfileCertificate(p), fingerprint);
    EXPECT_EQ(Py(QStringLiteral("print(len(events(args[0])))"), {Peers.CalendarUrl().toString()}).toInt(), 1);

    // The next run asks nothing.
    Questions.clear();
    EXPECT_EQ(Run(p), QString());
    EXPECT_TRUE(Questions.isEmpty());

    // A profile trusting another certificate is refused and asked again.
    {
        TThreadParamList list(*DB);
        list.Load(p);
        TThreadParam& profile = *list.FindParam(p);
        profile.Params().SetValue(TrustedCertificateKey, QString(fingerprint).replace(0, 2, QStringLiteral("00")));
        profile.SetModified(true);
        profile.Store(false);
    }
    Answer = false;
    const QString other = Run(p);
    EXPECT_TRUE(other.contains(fingerprint)) << other.toStdString();
    EXPECT_EQ(Questions.size(), 1);
}
