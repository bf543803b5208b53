/*
 * Builds DNS queries, sends them over UDP, or over TCP through a SOCKS proxy, and parses the
 * replies into records. DNSQuery drives the rest: it makes one message per requested type with
 * DNSBuildQuery, keeps the ids still open in a map and hands each arriving message to
 * DNSParseReply, which walks names with ReadName. One deadline covers the connection and the
 * waits. A message that does not parse is dropped and its id stays open, while a reply with an
 * error code ends the query by exception.
 */
#include "mail/setup/DNSClient.h"

#include "mail/transfer/MailConnection.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUrl>

#include <map>

namespace {

constexpr int MaxNameJumps = 32;
constexpr int MaxRecords = 512;

// Big-endian: bytes 01 0F give 0x010F, 271. Nothing is checked here, so the caller must make sure
// that Pos + 1 lies inside M.
quint16 Read16(const QByteArray& M, qsizetype Pos) {
    return quint16((quint8(M[Pos]) << 8) | quint8(M[Pos + 1]));
}

// Reads a possibly compressed name at Pos; Pos moves past it in the
// message (not past the target of a pointer). False on any fault.
bool ReadName(const QByteArray& M, qsizetype& Pos, QString& Name) {
    QStringList labels;
    qsizetype p = Pos;
    bool jumped = false;
    int jumps = 0;
    qsizetype length = 0;
    for (;;) {
        if (p >= M.size()) return false;
        const quint8 len = quint8(M[p]);
        // Two high bits set mark a pointer; the other 14 bits are an offset from the start of the
        // message. C0 0C leads to 12, the first byte after the header.
        if ((len & 0xC0) == 0xC0) {
            // A pointer can lead back to itself; the jump count is what ends such a loop.
            if (p + 1 >= M.size() || ++jumps > MaxNameJumps) return false;
            const qsizetype target = ((len & 0x3F) << 8) | quint8(M[p + 1]);
            // Only the first pointer fixes where the caller goes on, since all later bytes are
            // read at the target.
            if (!jumped) Pos = p + 2;
            jumped = true;
            p = target;
            continue;
        }
        if (len & 0xC0) return false;
        if (len == 0) {
            if (!jumped) Pos = p + 1;
            break;
        }
        if (p + 1 + len > M.size()) return false;
        length += len + 1;
        if (length > 255) return false;
        labels.append(QString::fromLatin1(M.mid(p + 1, len)));
        p += 1 + len;
    }
    Name = labels.join(u'.');
    return true;
}

// Waits until Count bytes are buffered, then takes exactly that many; anything beyond them stays
// in the socket for the next call.
bool ReadAll(QTcpSocket& Socket, QByteArray& Out, qsizetype Count, const QDeadlineTimer& Deadline) {
    while (Socket.bytesAvailable() < Count) {
        if (Deadline.hasExpired() || !Socket.waitForReadyRead(int(qMax<qint64>(1, Deadline.remainingTime()))))
            return false;
    }
    Out = Socket.read(Count);
    return Out.size() == Count;
}

// Opens a TCP connection to Server:Port through the SOCKS proxy.
bool OpenThroughSocks(QTcpSocket& Socket, const QString& Server, int Port, const TMailProxy& Proxy,
                      const QDeadlineTimer& Deadline) {
    const int wait = int(qMax<qint64>(1, Deadline.remainingTime()));
    // Qt does the SOCKS5 handshake itself, so the socket connects to Server as if directly.
    if (Proxy.Type == 3) {
        Socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, Proxy.Host, quint16(Proxy.Port), Proxy.Username,
                                      Proxy.Password));
        Socket.connectToHost(Server, quint16(Port));
        return Socket.waitForConnected(wait);
    }
    // SOCKS4: the server is an IPv4 literal.
    const QHostAddress address(Server);
    bool ok = false;
    const quint32 ip = address.toIPv4Address(&ok);
    if (!ok) return false;
    Socket.setProxy(QNetworkProxy::NoProxy);
    Socket.connectToHost(Proxy.Host, quint16(Proxy.Port));
    if (!Socket.waitForConnected(wait)) return false;
    QByteArray request;
    // Version 4, command 1 (connect), port, address and a zero-terminated user name, high bytes
    // first: port 53 goes out as 00 35.
    request.append(char(4)).append(char(1));
    request.append(char(Port >> 8)).append(char(Port & 0xFF));
    for (int shift = 24; shift >= 0; shift -= 8) request.append(char((ip >> shift) & 0xFF));
    request.append(Proxy.Username.toLatin1()).append('\0');
    Socket.write(request);
    QByteArray reply;
    if (!ReadAll(Socket, reply, 8, Deadline)) return false;
    // The second reply byte tells the outcome; 0x5A means the request was granted.
    return quint8(reply[1]) == 0x5A;
}

} // namespace

QString DNSErrorText(int RCode) {
    switch (RCode) {
    case 1: return QStringLiteral("DNS Server Reports Query Format Error");
    case 2: return QStringLiteral("DNS Server Reports Query Server Failure");
    case 3: return QStringLiteral("DNS Server Reports Query Name Error");
    case 4: return QStringLiteral("DNS Server Reports Query Not Implemented");
    case 5: return QStringLiteral("DNS Server Reports Query Refused");
    default: return QStringLiteral("DNS Server Reports Error %1").arg(RCode);
    }
}

QByteArray DNSBuildQuery(quint16 Id, const QString& Name, quint16 Type) {
    QByteArray m;
    m.append(char(Id >> 8)).append(char(Id & 0xFF));
    m.append(char(0x01)).append(char(0x00)); // recursion desired
    m.append(char(0)).append(char(1));       // one question
    m.append(QByteArray(6, '\0'));
    const QByteArray ace = QUrl::toAce(Name);
    for (const QByteArray& label : (ace.isEmpty() ? Name.toLatin1() : ace).split('.')) {
        // An empty label would write a zero length byte and end the name early. So "a.bc." goes
        // out as 01 61 02 62 63, and the closing 00 comes after the loop.
        if (label.isEmpty()) continue;
        m.append(char(qMin<qsizetype>(label.size(), 63))).append(label.left(63));
    }
    m.append('\0');
    m.append(char(Type >> 8)).append(char(Type & 0xFF));
    m.append(char(0)).append(char(1)); // class IN
    return m;
}

bool DNSParseReply(const QByteArray& M, quint16 Id, TDNSReply& Reply) {
    // Reset first, so nothing of an earlier reply remains. A reply with an error code still
    // returns true here; the caller has to look at RCode.
    Reply = TDNSReply();
    if (M.size() < 12) return false;
    Reply.Id = Read16(M, 0);
    if (Reply.Id != Id) return false;
    const quint16 flags = Read16(M, 2);
    if (!(flags & 0x8000)) return false; // not a response
    if (flags & 0x0200) return false;    // truncated: no answer from this server
    Reply.RCode = flags & 0x000F;
    const int qd = Read16(M, 4);
    const int an = Read16(M, 6);
    if (qd > 16 || an > MaxRecords) return false;
    qsizetype pos = 12;
    for (int i = 0; i < qd; ++i) {
        QString name;
        if (!ReadName(M, pos, name) || pos + 4 > M.size()) return false;
        pos += 4;
    }
    for (int i = 0; i < an; ++i) {
        QString name;
        // Ten fixed bytes follow the name: type 2, class 2, time to live 4 and data length 2,
        // hence the length at pos + 8.
        if (!ReadName(M, pos, name) || pos + 10 > M.size()) return false;
        TDNSRecord record;
        record.Type = Read16(M, pos);
        const quint16 length = Read16(M, pos + 8);
        pos += 10;
        if (pos + length > M.size()) return false;
        const qsizetype end = pos + length;
        if (record.Type == dnsMX) {
            if (length < 3) return false;
            record.Preference = Read16(M, pos);
            qsizetype p = pos + 2;
            // The name may continue elsewhere through a pointer, but the part stored here must end
            // inside the record.
            if (!ReadName(M, p, record.Host) || p > end) return false;
        } else if (record.Type == dnsTXT) {
            qsizetype p = pos;
            while (p < end) {
                const quint8 len = quint8(M[p]);
                if (p + 1 + len > end) return false;
                record.Text.append(M.mid(p + 1, len));
                p += 1 + len;
            }
        }
        // Goes on from the declared length, not from what was read, so records of other types are
        // skipped over and kept with their Type alone.
        pos = end;
        Reply.Answers.append(record);
    }
    return true;
}

bool DNSQuery(const QString& Server, int Port, const QString& Name, const QList<quint16>& Types, int TimeoutMs,
              QList<TDNSRecord>& Records, const TMailProxy* Socks) {
    Records.clear();
    const QDeadlineTimer deadline(TimeoutMs);
    std::map<quint16, quint16> pending; // id -> type
    QList<QByteArray> queries;
    // The ids run on from a random base. The highest base is 0xFEFF, which leaves 256 more ids
    // before the 16 bits wrap.
    const quint16 base = quint16(QRandomGenerator::system()->bounded(1, 0xFF00));
    for (int i = 0; i < Types.size(); ++i) {
        const quint16 id = quint16(base + i);
        pending[id] = Types[i];
        queries.append(DNSBuildQuery(id, Name, Types[i]));
    }
    bool answered = false;
    auto take = [&](const QByteArray& message) {
        if (message.size() < 2) return;
        const quint16 id = Read16(message, 0);
        // An id that is unknown or already answered is ignored, so a duplicate reply cannot add
        // its records twice.
        if (!pending.count(id)) return;
        TDNSReply reply;
        if (!DNSParseReply(message, id, reply)) return;
        pending.erase(id);
        // The exception leaves DNSQuery at once: types still pending are given up, and answers
        // taken before it stay in Records.
        if (reply.RCode != 0) throw EDNSErrorReply(reply.RCode, DNSErrorText(reply.RCode));
        answered = true;
        Records.append(reply.Answers);
    };
    if (Socks && Socks->Type >= 2 && !Socks->Host.isEmpty()) {
        QTcpSocket socket;
        if (!OpenThroughSocks(socket, Server, Port, *Socks, deadline)) return false;
        for (const QByteArray& q : queries) {
            QByteArray framed;
            framed.append(char(q.size() >> 8)).append(char(q.size() & 0xFF)).append(q);
            socket.write(framed);
        }
        while (!pending.empty()) {
            QByteArray head, body;
            if (!ReadAll(socket, head, 2, deadline)) break;
            // Each message on TCP has its length in front: 00 1D announces 29 bytes.
            if (!ReadAll(socket, body, Read16(head, 0), deadline)) break;
            take(body);
        }
        // One reply is enough for true, so Records may lack the types that were not answered in
        // time.
        return answered;
    }
    QUdpSocket socket;
    const QHostAddress address(Server);
    if (address.isNull()) return false;
    if (!socket.bind(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                          : QHostAddress::AnyIPv4,
                     0))
        return false;
    for (const QByteArray& q : queries) socket.writeDatagram(q, address, quint16(Port));
    while (!pending.empty() && !deadline.hasExpired()) {
        if (!socket.hasPendingDatagrams() &&
            !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        while (socket.hasPendingDatagrams()) {
            QByteArray message(int(qMax<qint64>(0, socket.pendingDatagramSize())), '\0');
            QHostAddress from;
            quint16 fromPort = 0;
            socket.readDatagram(message.data(), message.size(), &from, &fromPort);
            // Only the server asked may answer.
            if (!from.isEqual(address, QHostAddress::TolerantConversion) || fromPort != Port) continue;
            take(message);
        }
    }
    return answered;
}
