/*
 * Announces a server on the local network by sending a short UDP text from each listed local
 * address, over and over, until the thread is asked to stop. The constructor starts the thread,
 * run() loops over the addresses, and SendFrom() opens a socket for one of them and sends what
 * Payload() builds. A failing address does not hold up the others and is logged once until it
 * works again.
 */
#include "sync/android/ASAnnounceThread.h"

#include "core/settings/Tags.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>
#include <QUdpSocket>

#include <algorithm>

// The thread starts last, because run() reads the fields set before it. The log callback is called
// on this thread, not on the creator's, and may be empty.
TASAnnounceThread::TASAnnounceThread(const QStringList& IPList, quint32 Port, const QString& UUID, TTarget Target,
                                     std::function<void(const QString&)> Log)
    : FIPList(IPList), FPort(Port), FUUID(UUID.trimmed()), FTarget(std::move(Target)), FLog(std::move(Log)) {
    FComputerName = FTarget.ComputerName.isEmpty() ? GetComputerNameText() : FTarget.ComputerName;
    start();
}

// Waits for run() to return, since it uses the members until then.
TASAnnounceThread::~TASAnnounceThread() {
    requestInterruption();
    wait();
}

// With port 8080, name "Desk" and id "x1" the text ends in ":8080 Desk$UUID$x1". The id is trimmed
// beforehand, so a blank one adds no suffix.
QString TASAnnounceThread::Payload(const QString& Address) const {
    QString text = Address + u':' + QString::number(FPort) + u' ' + FComputerName;
    if (!FUUID.isEmpty()) text += QStringLiteral("$UUID$") + FUUID;
    return text;
}

bool TASAnnounceThread::SendFrom(const QString& Address, QString& Error) const {
    const QHostAddress local(Address);
    const QHostAddress destination(FTarget.Group);
    if (local.isNull() || local.protocol() != QAbstractSocket::IPv4Protocol) {
        Error = QStringLiteral("not an IPv4 address");
        return false;
    }
    QUdpSocket socket;
    // Binding to the address makes it the datagram's source; the share flags allow for another
    // socket on the same port.
    if (!socket.bind(local, quint16(FPort), QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        Error = socket.errorString();
        return false;
    }
    // A TTL of 1 keeps multicast within the local network, and loopback lets listeners on this
    // machine hear it too.
    socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    if (destination.isMulticast()) {
        QNetworkInterface via;
        // Finds the interface that owns the address, so that on a machine with several networks
        // the datagram leaves through the matching one. If none is found, the system chooses.
        for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry& e : i.addressEntries())
                if (e.ip() == local) via = i;
        const bool joined = via.isValid() ? socket.joinMulticastGroup(destination, via) : socket.joinMulticastGroup(destination);
        if (!joined) {
            Error = socket.errorString();
            return false;
        }
        if (via.isValid()) socket.setMulticastInterface(via);
    }
    const QByteArray bytes = Payload(Address).toUtf8();
    if (socket.writeDatagram(bytes, destination, FTarget.Port) != bytes.size()) {
        Error = socket.errorString();
        return false;
    }
    return true;
}

void TASAnnounceThread::run() {
    if (FIPList.isEmpty() && FLog) FLog(QStringLiteral("No local address to announce the server from"));
    // Addresses whose last attempt failed. Fail, fail, success, fail logs the first and the fourth
    // attempt.
    QSet<QString> failing;
    while (!isInterruptionRequested()) {
        for (const QString& address : FIPList) {
            if (isInterruptionRequested()) break;
            QString error;
            bool sent = false;
            // An exception counts as a failed send, because one leaving run() would end the
            // program.
            try {
                sent = SendFrom(address, error);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QStringLiteral("unknown failure");
            }
            if (sent) {
                failing.remove(address);
            } else if (!failing.contains(address)) {
                failing.insert(address);
                if (FLog) FLog(QStringLiteral("Announcement from %1 failed: %2").arg(address, error));
            }
        }
        // Counts rounds, whether or not their sends succeeded. With PauseMs at 20 the wait after
        // it is 120 ms, slept as 50, 50 and 20.
        ++FCycles;
        // Six pauses, each looked into every 50 ms so that a stop is quick.
        for (int waited = 0; waited < 6 * FTarget.PauseMs && !isInterruptionRequested(); waited += 50)
            msleep(std::min(50, 6 * FTarget.PauseMs - waited));
    }
}
