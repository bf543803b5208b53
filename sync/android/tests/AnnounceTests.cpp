#include "sync/android/ASAnnounceThread.h"
#include "sync/android/tests/AndroidTestServer.h"
#include "testing/WaitBounds.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>

#include <mutex>

namespace {

// A loopback receiver standing in for the phones' multicast group.
struct TReceiver {
    QUdpSocket Socket;
    TReceiver() { EXPECT_TRUE(Socket.bind(QHostAddress::LocalHost, 0)); }
    quint16 Port() const { return Socket.localPort(); }
    // The datagrams that came within Ms.
    std::vector<QNetworkDatagram> Read(int Ms) {
        std::vector<QNetworkDatagram> out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms) {
            if (Socket.waitForReadyRead(20))
                while (Socket.hasPendingDatagrams()) out.push_back(Socket.receiveDatagram());
        }
        return out;
    }
};

// A free TCP port for the announcing server.
TASAnnounceTarget Target(quint16 Port, const QString& Name = QStringLiteral("OFFICE"), int PauseMs = 50) {
    TASAnnounceTarget t;
    t.Group = QStringLiteral("127.0.0.1");
    t.Port = Port;
    t.ComputerName = Name;
    t.PauseMs = PauseMs;
    return t;
}

struct TLines {
    std::mutex Lock;
    QStringList Lines;
    std::function<void(const QString&)> Sink() {
        return [this](const QString& l) {
            std::lock_guard g(Lock);
            Lines << l;
        };
    }
    QStringList Take() {
        std::lock_guard g(Lock);
        return Lines;
    }
};

} // namespace

TEST(AndroidAnnouncement, sendsOneDatagramPerCycleFromTheServersPort) {
    struct Case {
        const char* Name;
        QString UUID;
        QString Computer;
        QByteArray Payload; // after "127.0.0.1:<port> "
    };
    const std::vector<Case> Cases = {
        {"no phone", QString(), QStringLiteral("OFFICE"), "OFFICE"},
        {"paired phone, trimmed", QStringLiteral("  abc-1 "), QStringLiteral("OFFICE"), "OFFICE$UUID$abc-1"},
        {"name outside ASCII", QString(), QStringLiteral("BÜRO-ÆØ"), "B\xC3\x9CRO-\xC3\x86\xC3\x98"},
    };
    for (const Case& C : Cases) {
        TReceiver rx;
        const quint16 port = vexatest::FreeListenPort();
        TASAnnounceThread thread({QStringLiteral("127.0.0.1")}, port, C.UUID, Target(rx.Port(), C.Computer));
        const std::vector<QNetworkDatagram> got = rx.Read(700);
        thread.Terminate();
        thread.wait();
        ASSERT_FALSE(got.empty()) << C.Name;
        EXPECT_EQ(got[0].data(), "127.0.0.1:" + QByteArray::number(port) + ' ' + C.Payload) << C.Name;
        EXPECT_EQ(got[0].senderPort(), port) << C.Name;
        // One per cycle: never more datagrams than cycles done.
        EXPECT_LE(int(got.size()), thread.CyclesDone()) << C.Name;
        EXPECT_GE(int(got.size()), thread.CyclesDone() - 1) << C.Name;
    }
}

TEST(AndroidAnnouncement, stopsAtOnceInThePause) {
    TReceiver rx;
    TASAnnounceThread thread({QStringLiteral("127.0.0.1")}, vexatest::FreeListenPort(), QString(), Target(rx.Port(), "PC", 120000));
    ASSERT_FALSE(rx.Read(vexatest::HangBoundMs).empty());
    QElapsedTimer t;
    t.start();
    thread.Terminate();
    thread.wait();
    EXPECT_LT(t.elapsed(), vexatest::HangBoundMs); // the pause is two minutes
}

TEST(AndroidAnnouncement, anAddressThatCannotSendLogsOnceWhileTheOthersGoOn) {
    TReceiver rx;
    TLines log;
    TASAnnounceThread thread({QStringLiteral("192.0.2.1"), QStringLiteral("127.0.0.1")}, vexatest::FreeListenPort(), QString(),
                             Target(rx.Port(), "PC", 20), log.Sink());
    const std::vector<QNetworkDatagram> got = rx.Read(600);
    thread.Terminate();
    thread.wait();
    EXPECT_GE(thread.CyclesDone(), 3);
    EXPECT_GE(int(got.size()), thread.CyclesDone() - 1);
    const QStringList lines = log.Take();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Announcement from 192.0.2.1 failed: ")));
}

TEST(AndroidAnnouncement, anEmptyListLogsOnceAndSendsNothing) {
    TReceiver rx;
    TLines log;
    TASAnnounceThread thread({}, vexatest::FreeListenPort(), QString(), Target(rx.Port(), "PC", 20), log.Sink());
    EXPECT_TRUE(rx.Read(200).empty());
    thread.Terminate();
    thread.wait();
    EXPECT_EQ(log.Take().size(), 1);
}

TEST(AndroidAnnouncement, theServerAnnouncesTheAddressesItListed) {
    TReceiver rx;
    TTestAndroidServer server;
    server.SetIPListSource([] { return QStringList{QStringLiteral("127.0.0.1")}; });
    server.SetAnnounceTarget(QStringLiteral("127.0.0.1"), rx.Port(), QStringLiteral("DESK"));
    server.SetPort(0);
    server.Start(QStringLiteral("dev-7"));
    const std::vector<QNetworkDatagram> got = rx.Read(300);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].data(), "127.0.0.1:" + QByteArray::number(server.Port()) + " DESK$UUID$dev-7");
    EXPECT_EQ(got[0].senderPort(), server.Port());
    EXPECT_EQ(server.LinesWith(QStringLiteral("  127.0.0.1")), 1);
    server.Stop();
}
