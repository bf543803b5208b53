#include "mail/setup/MailProbe.h"

#include "core/platform/VexaError.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/POP3.h"
#include "mail/transfer/SMTP.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> GNoInternet{false};
std::mutex GTestLock;
std::function<int(const QString&, int)> GPortMap;
std::atomic<double> GTimeScale{1.0};

int MappedPort(const QString& Host, int Port) {
    std::lock_guard<std::mutex> guard(GTestLock);
    if (!GPortMap) return Port;
    const int mapped = GPortMap(Host, Port);
    return mapped > 0 ? mapped : Port;
}

void Prepare(TMailConnection& Client, TProbeKind Kind, const QString& Host, int Port, int SSL, bool WithLogin) {
    const TProbeTimeouts t = ProbeTimeouts(Kind, WithLogin);
    const double scale = GTimeScale.load();
    Client.Host = Host;
    Client.Port = MappedPort(Host, Port);
    Client.UseTLS = qBound(0, SSL, 2);
    Client.ConnectTimeout = qMax(1, int(t.Connect * scale));
    Client.ReadTimeout = qMax(1, int(t.Read * scale));
    Client.Proxy = MailProxyFromSettings();
}

// Our socket layer names an unresolvable host; the probes speak of it as
// the missing connection it mostly is.
bool IsNoInternet(const QString& Text) {
    return Text.contains(QLatin1String("No internet connection"), Qt::CaseInsensitive) ||
           Text.contains(QLatin1String("Host not found"), Qt::CaseInsensitive);
}

// The failure of a probe that is not the protocol's own refusal.
bool OtherFailure(const QString& Text, bool WithLogin) {
    if (IsNoInternet(Text)) {
        GNoInternet = true;
        return false;
    }
    return !WithLogin && Text.toLower().startsWith(QLatin1String("connection closed gracefully"));
}

QString LocalHeloName() {
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return u'[' + a.toString() + u']';
    return QStringLiteral("[127.0.0.1]");
}

} // namespace

bool NoInternetConnection() {
    return GNoInternet.load();
}

void SetNoInternetConnection(bool Value) {
    GNoInternet = Value;
}

TProbeTimeouts ProbeTimeouts(TProbeKind Kind, bool WithLogin) {
    if (WithLogin) return {10000, 10000};
    return {5000, Kind == TProbeKind::POP3 ? 20000 : 5000};
}

void SetProbePortMapForTesting(std::function<int(const QString&, int)> Map) {
    std::lock_guard<std::mutex> guard(GTestLock);
    GPortMap = std::move(Map);
}

void SetProbeTimeScaleForTesting(double Scale) {
    GTimeScale = Scale > 0 ? Scale : 1.0;
}

bool ProbeIMAP(const QString& Host, int Port, int SSL, const QString& Login, const QString& Password) {
    GNoInternet = false;
    const bool withLogin = !Login.isEmpty();
    TIMAP4 client;
    Prepare(client, TProbeKind::IMAP, Host, Port, SSL, withLogin);
    try {
        client.Connect();
        bool ok = true;
        if (withLogin) {
            client.Username = Login;
            client.Password = Password;
            ok = client.Login();
        }
        client.Disconnect();
        return ok;
    } catch (const EIMAPProtocolError&) {
        return !withLogin;
    } catch (const EMailClosedGracefully& e) {
        return OtherFailure(QStringLiteral("Connection Closed Gracefully. ") + e.Message(), withLogin);
    } catch (const EVexaError& e) {
        return OtherFailure(e.Message(), withLogin);
    } catch (...) {
        return false;
    }
}

bool ProbePOP3(const QString& Host, int Port, int SSL, const QString& Login, const QString& Password) {
    GNoInternet = false;
    const bool withLogin = !Login.isEmpty();
    TPOP3 client;
    Prepare(client, TProbeKind::POP3, Host, Port, SSL, withLogin);
    client.Username = Login;
    client.Password = Password;
    try {
        client.Connect();
        client.Disconnect();
        return true;
    } catch (const EPOP3Error&) {
        // A protocol refusal: a server of the kind answered.
        return !withLogin && !client.LastReply().isEmpty();
    } catch (const EMailClosedGracefully& e) {
        return OtherFailure(QStringLiteral("Connection Closed Gracefully. ") + e.Message(), withLogin);
    } catch (const EVexaError& e) {
        return OtherFailure(e.Message(), withLogin);
    } catch (...) {
        return false;
    }
}

bool ProbeSMTP(const QString& Host, int Port, int SSL, const QString& Login, const QString& Password) {
    GNoInternet = false;
    const bool withLogin = !Login.isEmpty();
    TSMTP client;
    Prepare(client, TProbeKind::SMTP, Host, Port, SSL, withLogin);
    client.HeloName = LocalHeloName();
    client.Username = Login;
    client.Password = Password;
    client.AuthType = withLogin ? TSMTP::satDefault : TSMTP::satNone;
    try {
        client.Connect();
        if (withLogin) client.Authenticate();
        client.Disconnect();
        return true;
    } catch (const EVexaError& e) {
        if (IsNoInternet(e.Message())) GNoInternet = true;
        return false;
    } catch (...) {
        return false;
    }
}

namespace {

QString ShortLogin(const QString& Login) {
    const qsizetype at = Login.indexOf(u'@');
    return at > 0 ? Login.left(at) : QString();
}

void CheckOutgoing(const TCredCheckInput& In, TCredCheckResult& R) {
    R.TestOutLogin = ShortLogin(In.OutLogin);
    R.BadServer = !ProbeSMTP(In.OutHost, In.OutPort, In.OutSSL, {}, {});
    if (R.BadServer) return;
    R.CheckedOut = ProbeSMTP(In.OutHost, In.OutPort, In.OutSSL, In.OutLogin, In.OutPass);
    if (R.CheckedOut) R.TestOutLogin.clear();
    else if (!R.TestOutLogin.isEmpty())
        R.CheckedOut = ProbeSMTP(In.OutHost, In.OutPort, In.OutSSL, R.TestOutLogin, In.OutPass);
}

} // namespace

TCredCheckResult RunCredentialCheck(const TCredCheckInput& In) {
    TCredCheckResult r;
    GNoInternet = false;
    try {
        if (In.Page3) {
            CheckOutgoing(In, r);
        } else {
            const bool imap = In.Code & 1;
            auto probe = [&](const QString& login) {
                return imap ? ProbeIMAP(In.InHost, In.InPort, In.InSSL, login, login.isEmpty() ? QString() : In.InPass)
                            : ProbePOP3(In.InHost, In.InPort, In.InSSL, login, login.isEmpty() ? QString() : In.InPass);
            };
            r.TestLogin = ShortLogin(In.InLogin);
            r.BadServer = !probe(QString());
            if (!r.BadServer) {
                r.CheckedIn = probe(In.InLogin);
                if (r.CheckedIn) r.TestLogin.clear();
                else if (!r.TestLogin.isEmpty()) r.CheckedIn = probe(r.TestLogin);
                if (r.CheckedIn) CheckOutgoing(In, r);
            }
        }
    } catch (...) {
        // Reported with the flags as they are.
    }
    r.NoInternet = GNoInternet.load();
    return r;
}
