#include "mail/setup/tests/DNSStub.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace setuptest {

QByteArray EncodeName(const QByteArray& Name) {
    QByteArray out;
    for (const QByteArray& label : Name.split('.'))
        if (!label.isEmpty()) out.append(char(label.size())).append(label);
    out.append('\0');
    return out;
}

quint16 QueryType(const QByteArray& Query) {
    qsizetype p = 12;
    while (p < Query.size() && Query[p] != 0) p += 1 + quint8(Query[p]);
    if (p + 3 > Query.size()) return 0;
    return quint16((quint8(Query[p + 1]) << 8) | quint8(Query[p + 2]));
}

QByteArray MXReply(const QByteArray& Query, const std::vector<TMX>& Records, int RCode) {
    QByteArray m = Query.left(2);
    m.append(char(0x81)).append(char(0x80 | (RCode & 0x0F)));
    m.append(char(0)).append(char(1));
    const bool mx = QueryType(Query) == 15;
    const int count = mx ? int(Records.size()) : 0;
    m.append(char(count >> 8)).append(char(count & 0xFF));
    m.append(QByteArray(4, '\0'));
    m.append(Query.mid(12));
    if (!mx) return m;
    for (const TMX& r : Records) {
        const QByteArray name = EncodeName(r.Host);
        m.append(char(0xC0)).append(char(12));
        m.append(char(0)).append(char(15)).append(char(0)).append(char(1));
        m.append(QByteArray("\0\0\x0e\x10", 4));
        const int length = 2 + int(name.size());
        m.append(char(length >> 8)).append(char(length & 0xFF));
        m.append(char(r.Preference >> 8)).append(char(r.Preference & 0xFF));
        m.append(name);
    }
    return m;
}

DNSStub::DNSStub(const QByteArray& Address, int Port, Handler H) : FHandler(std::move(H)) {
    // UDP and TCP on one port number. A free UDP port may be taken for TCP
    // by another program running at once: then both are given up and the
    // next free pair is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, Address.constData(), &a.sin_addr);
        a.sin_port = htons(quint16(Port));
        FUdp = ::socket(AF_INET, SOCK_DGRAM, 0);
        const bool udp = ::bind(FUdp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t len = sizeof a;
        ::getsockname(FUdp, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FTcp = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(FTcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const bool tcp = udp && ::bind(FTcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FTcp, 8) == 0;
        if (tcp || Port != 0) break;
        ::close(FUdp);
        ::close(FTcp);
        FUdp = FTcp = -1;
    }
    if (::pipe(FWake) != 0) FWake[0] = FWake[1] = -1;
    FThread = std::thread([this] { Loop(); });
}

DNSStub::~DNSStub() {
    if (FWake[1] >= 0) (void)::write(FWake[1], "x", 1);
    if (FThread.joinable()) FThread.join();
    for (int fd : {FUdp, FTcp, FWake[0], FWake[1]})
        if (fd >= 0) ::close(fd);
}

namespace {
bool ReadN(int fd, char* buf, int n) {
    int got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) return false;
        const ssize_t r = ::read(fd, buf + got, size_t(n - got));
        if (r <= 0) return false;
        got += int(r);
    }
    return true;
}
} // namespace

void DNSStub::Loop() {
    for (;;) {
        pollfd fds[3] = {{FUdp, POLLIN, 0}, {FTcp, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) return;
        if (fds[2].revents) return;
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(FUdp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                ++FQueries;
                const QByteArray reply = UdpSilent ? QByteArray() : FHandler(QByteArray(buf, int(n)));
                if (!reply.isEmpty())
                    ::sendto(FUdp, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
        if (fds[1].revents & POLLIN) {
            const int c = ::accept(FTcp, nullptr, nullptr);
            if (c < 0) continue;
            for (;;) {
                unsigned char head[2];
                if (!ReadN(c, reinterpret_cast<char*>(head), 2)) break;
                const int size = (head[0] << 8) | head[1];
                QByteArray q(size, '\0');
                if (!ReadN(c, q.data(), size)) break;
                ++FQueries;
                const QByteArray reply = FHandler(q);
                if (reply.isEmpty()) continue;
                QByteArray framed;
                framed.append(char(reply.size() >> 8)).append(char(reply.size() & 0xFF)).append(reply);
                (void)::write(c, framed.constData(), size_t(framed.size()));
            }
            ::close(c);
        }
    }
}

} // namespace setuptest
