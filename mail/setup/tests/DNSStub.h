#pragma once
// A loopback DNS server for the set-up tests: UDP and TCP on one port of a
// chosen loopback address; a handler answers each question with the whole
// reply message (or nothing, for a silent server). The message helpers
// build well-formed and broken replies.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace setuptest {

struct TMX {
    quint16 Preference;
    QByteArray Host;
};

QByteArray EncodeName(const QByteArray& Name);
// A reply to Query with RCode and the MX records (uncompressed names).
QByteArray MXReply(const QByteArray& Query, const std::vector<TMX>& Records, int RCode = 0);
quint16 QueryType(const QByteArray& Query);

class DNSStub {
public:
    using Handler = std::function<QByteArray(const QByteArray& Query)>;
    // Port 0: a free one.
    DNSStub(const QByteArray& Address, int Port, Handler H);
    ~DNSStub();
    int Port() const { return FPort; }
    int Queries() const { return FQueries.load(); }
    // Questions over UDP go unanswered (the TCP way still answers).
    std::atomic<bool> UdpSilent{false};

private:
    void Loop();
    int FUdp = -1;
    int FTcp = -1;
    int FPort = 0;
    int FWake[2] = {-1, -1};
    Handler FHandler;
    std::atomic<int> FQueries{0};
    std::thread FThread;
};

} // namespace setuptest
