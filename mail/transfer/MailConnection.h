#pragma once
// TMailConnection: the blocking TLS socket that our IMAP, POP3 and SMTP
// clients share, used by one worker thread at a time. It connects (direct,
// through a SOCKS5 proxy of Qt's or a SOCKS4a proxy of its own, with TLS
// from the start when asked), turns on TLS later (STARTTLS and STLS),
// writes whole buffers and reads lines of a capped length or counted bytes
// within the read time-out. The peer's certificate is always verified
// against the host name. Failures raise the mail errors of MailErrors.h.

#include "mail/transfer/MailErrors.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QSslSocket;

// The proxy of the [Proxy] settings for mail sessions: Type 2 SOCKS4, 3 SOCKS5.
struct TMailProxy {
    int Type = 0;
    QString Host;
    int Port = 1080;
    QString Username;
    QString Password;
};

class TMailConnection {
public:
    TMailConnection(const TMailConnection&) = delete;
    TMailConnection& operator=(const TMailConnection&) = delete;

    QString Host;
    int Port = 0;
    int UseTLS = 0; // 0 none, 1 STARTTLS (refused when not offered), 2 TLS from the start
    int ConnectTimeout = 30000;
    int ReadTimeout = 30000;
    TMailProxy Proxy;
    // Log lines of the session go here when set.
    std::function<void(const QString&)> OnLog;

    // Any thread: shuts the socket so that a blocked read ends at once.
    void ForceDisconnect();
    bool TLSActive() const { return FTLSActive; }

    // Tests only: the address a host name connects to (the name stays the
    // one TLS checks), so that named hosts reach loopback servers. Empty
    // answer or unset: the host itself.
    static void SetConnectAddressForTesting(std::function<QString(const QString& Host)> Map);

protected:
    // Name: the protocol's name at the head of the log lines ("IMAP").
    explicit TMailConnection(QString Name, int DefaultPort);
    virtual ~TMailConnection();

    void Log(const QString& Line) const;
    // Connects to Host and, with UseTLS 2, waits for TLS. What was read
    // before is dropped.
    void OpenSocket();
    // Drops the socket without a word to the server.
    void CloseSocket();
    bool SocketOpen() const;
    // After the server agreed to STARTTLS: nothing it sent in the clear
    // counts, and the session goes on in TLS.
    void StartSocketTLS();

    [[noreturn]] void RaiseSocketError(const QString& Doing);
    void WriteRaw(const QByteArray& Bytes);
    // Waits for more bytes up to TimeoutMs (-1: ReadTimeout); false when
    // none came. Raises when the connection is lost.
    bool Fill(int TimeoutMs = -1);
    // The next line without its CR LF; a line over MaxLine bytes drops the
    // connection and raises through RaiseLineTooLong; no line within the
    // time-out raises EMailReadTimeout.
    QByteArray ReadLine(qsizetype MaxLine, int TimeoutMs = -1);
    // Exactly Count bytes.
    QByteArray ReadBytes(qint64 Count);
    // Whether a whole line is waiting in the buffer.
    bool LineBuffered() const;
    // Reads what the socket has without waiting.
    void TakeAvailable();
    void DiscardInput();

    // The connection broke (a protocol marks its state).
    virtual void ConnectionBroken() {}
    [[noreturn]] virtual void RaiseLineTooLong(qsizetype MaxLine);

    std::unique_ptr<QSslSocket> FSocket;
    std::atomic<int> FSocketFd{-1};
    bool FTLSActive = false;

private:
    void WaitEncrypted();
    void Socks4Handshake();
    void Compact();
    void TakeFromSocket();
    void EmptyBuffer();

    const QString FName;
    QByteArray FBuffer;
    qsizetype FPos = 0; // read position in FBuffer
};
