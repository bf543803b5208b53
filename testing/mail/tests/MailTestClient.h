#pragma once
// A raw line client for the wire tests of the mail servers: a blocking
// QSslSocket that sends command lines as given and reads answers line by
// line, trusting only the test's own certificate authority.

#include "testing/FuzzDriverLoop.h"
#include "testing/LoopbackPeers.h"
#include "testing/mail/MailServerBase.h"

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mailtests {

// Sends Input whole, ends the sending side and reads until the server
// closes; false when the server kept the connection open for Ms after the
// client had said everything.
inline bool SendAllAndSeeClose(int Port, const QByteArray& Input, int Ms = 3000) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(Port));
    bool closed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        qsizetype done = 0;
        while (done < Input.size()) {
            const ssize_t n = ::send(fd, Input.constData() + done, size_t(Input.size() - done), MSG_NOSIGNAL);
            if (n <= 0) break;
            done += n;
        }
        ::shutdown(fd, SHUT_WR);
        QElapsedTimer timer;
        timer.start();
        char buffer[4096];
        while (timer.elapsed() < Ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(Ms - timer.elapsed())) <= 0) break;
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                closed = true;
                break;
            }
        }
    }
    ::close(fd);
    return closed;
}

// 300 sessions of inputs mutated from Seeds with Tokens (a fixed random
// seed), every third on the TLS port: the server closes each once the
// client has said everything, has ended them all afterwards and took the
// inputs as commands. Before (optional) runs ahead of each session.
inline void ExpectMutatedSessionsEnd(vexatest::MailServerBase& Server, const std::vector<QByteArray>& Seeds,
                                     const std::vector<const char*>& Tokens,
                                     const std::function<void()>& Before = {}) {
    std::mt19937 random(20261219);
    for (int i = 0; i < 300; ++i) {
        if (Before) Before();
        QByteArray input = Seeds[size_t(i) % Seeds.size()];
        for (int m = 0; m < 1 + i % 5; ++m)
            input = vexafuzz::Mutate(input, random, Tokens);
        EXPECT_TRUE(SendAllAndSeeClose(i % 3 ? Server.Port() : Server.TlsPort(), input))
            << "the session hangs: " << input.toPercentEncoding().constData();
    }
    EXPECT_TRUE(Server.WaitUntilSessionsEnd(10000)) << "a session still hangs";
    EXPECT_GT(Server.Commands().size(), 500u) << "the inputs reached the server";
}

class MailTestClient {
public:
    explicit MailTestClient(const vexatest::TlsIdentity* Identity = nullptr) {
        if (Identity) {
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setCaCertificates(QSslCertificate::fromData(Identity->CAPem));
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            FSocket.setSslConfiguration(config);
        }
    }

    // Connects and reads the greeting line.
    QByteArray Open(int Port, bool ImplicitTls = false) {
        if (ImplicitTls) {
            FSocket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(Port));
            if (!FSocket.waitForEncrypted(5000)) return "<no TLS: " + FSocket.errorString().toUtf8() + '>';
        } else {
            FSocket.connectToHost(QStringLiteral("127.0.0.1"), quint16(Port));
            if (!FSocket.waitForConnected(5000)) return "<no connection>";
        }
        return Line();
    }
    // The TLS handshake after the server agreed to STARTTLS or STLS.
    bool StartTls() {
        FSocket.startClientEncryption();
        return FSocket.waitForEncrypted(5000);
    }
    bool Secure() const { return FSocket.isEncrypted(); }

    void SendRaw(const QByteArray& Bytes) {
        FSocket.write(Bytes);
        FSocket.flush();
    }
    void Send(const QByteArray& Line) { SendRaw(Line + "\r\n"); }
    // Sends a command and reads the first line of its answer.
    QByteArray Ask(const QByteArray& Line) {
        Send(Line);
        return Line_();
    }

    // The next line without its CRLF; "<closed>" or "<silent>" when none came.
    QByteArray Line(int Ms = 5000) { return Line_(Ms); }
    // The lines of an SMTP reply up to the one without "-" after its code.
    QList<QByteArray> Reply(int Ms = 5000) {
        QList<QByteArray> lines;
        for (;;) {
            const QByteArray l = Line_(Ms);
            lines.append(l);
            if (l.size() < 4 || l.at(3) != '-') return lines;
        }
    }
    // The lines of a POP3 multi-line answer after its status line, up to
    // the closing "." (left as sent, dot-stuffed); <closed> ends it too.
    QList<QByteArray> Block(int Ms = 5000) {
        QList<QByteArray> lines;
        for (;;) {
            const QByteArray l = Line_(Ms);
            if (l == "." || l.startsWith('<')) return lines;
            lines.append(l);
        }
    }
    // Whatever arrives until the server closes (or Ms pass).
    QByteArray Rest(int Ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (FSocket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < Ms)
            FSocket.waitForReadyRead(int(std::max<qint64>(1, Ms - timer.elapsed())));
        return FSocket.readAll();
    }
    bool ClosedByServer(int Ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (FSocket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < Ms)
            FSocket.waitForReadyRead(int(std::max<qint64>(1, Ms - timer.elapsed())));
        FSocket.readAll();
        return FSocket.state() != QAbstractSocket::ConnectedState;
    }
    QSslSocket& Socket() { return FSocket; }

private:
    QByteArray Line_(int Ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (!FSocket.canReadLine()) {
            if (FSocket.state() != QAbstractSocket::ConnectedState && FSocket.bytesAvailable() == 0)
                return "<closed>";
            if (timer.elapsed() >= Ms) return "<silent>";
            if (!FSocket.waitForReadyRead(int(std::max<qint64>(1, Ms - timer.elapsed()))) &&
                FSocket.state() != QAbstractSocket::ConnectedState && !FSocket.canReadLine())
                return FSocket.bytesAvailable() ? "<cut:" + FSocket.readAll() + '>' : QByteArray("<closed>");
        }
        QByteArray l = FSocket.readLine();
        if (l.endsWith("\r\n"))
            l.chop(2);
        else
            l = "<no CRLF:" + l + '>';
        return l;
    }
    QSslSocket FSocket;
};

} // namespace mailtests
