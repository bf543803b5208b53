#include "core/web/InetUtils.h"

#include "core/utils/UIValues.h"

#include <QHostAddress>
#include <QNetworkInterface>

void SetupHTTPClient(THTTPClient& Client, int ProxyType, const QString& Host, quint16 Port,
                     const QString& Username, const QString& Password) {
    Client.UserAgent = QString::fromLatin1(HTTPUserAgent);
    Client.ProxyType = ptNone;
    Client.ProxyHost.clear();
    Client.ProxyPort = 0;
    Client.ProxyUsername.clear();
    Client.ProxyPassword.clear();
    Client.ProxyBasicAuth = false;
    // libcurl brings its TLS layer with it; peers are always verified.
    Client.TLSHandler = true;
    if (ProxyType < ptHTTP || ProxyType > ptSocks5 || Host.trimmed().isEmpty() || Port == 0) return;
    Client.ProxyType = static_cast<TProxyType>(ProxyType);
    Client.ProxyHost = Host.trimmed();
    Client.ProxyPort = Port;
    if (!Username.trimmed().isEmpty()) {
        Client.ProxyUsername = Username;
        Client.ProxyPassword = Password;
        Client.ProxyBasicAuth = ProxyType == ptHTTP;
    }
}

void SetupHTTPClient(THTTPClient& Client) {
    namespace P = UIValues::Proxy;
    const int port = P::Port.Get();
    SetupHTTPClient(Client, P::Type.Get(), P::Host.Get(), quint16(port > 0 && port <= 65535 ? port : 0),
                    P::Username.Get(), P::Password.Get());
}

QStringList GetLocalIPAddresses() {
    QStringList Result;
    const auto Interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& Interface : Interfaces) {
        const auto Flags = Interface.flags();
        if (!Flags.testFlag(QNetworkInterface::IsUp) || !Flags.testFlag(QNetworkInterface::IsRunning) ||
            Flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto Entries = Interface.addressEntries();
        for (const QNetworkAddressEntry& Entry : Entries) {
            const QHostAddress Address = Entry.ip();
            if (Address.protocol() != QAbstractSocket::IPv4Protocol || Address.isLoopback()) continue;
            const QString Text = Address.toString();
            if (!Result.contains(Text)) Result.append(Text);
        }
    }
    return Result;
}
