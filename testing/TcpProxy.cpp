/*
 * Relays bytes both ways between clients on a loopback port and one target connection per client.
 * Run does all the relaying in a single poll loop and keeps the socket pairs to itself. Other
 * threads reach it through the atomic flags FStop and FCut, set before a byte is written to a pipe
 * that the loop polls, so it reacts at once instead of at its one-second timeout. The thread
 * starts when the sockets exist and is joined before they are closed.
 */
#include "testing/TcpProxy.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vexatest {

TcpProxy::TcpProxy(const char* targetHost, int targetPort)
    : FTargetHost(targetHost), FTargetPort(targetPort) {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one.
    addr.sin_port = 0;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 16) != 0)
        throw std::runtime_error("proxy: cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("proxy: pipe");
    FWakeRead = pipeFds[0];
    FWakeWrite = pipeFds[1];
    FThread = std::thread([this] { Run(); });
}

TcpProxy::~TcpProxy() {
    // Flag first, then the byte, so that the woken loop finds the flag set.
    FStop = true;
    char c = 's';
    (void)!::write(FWakeWrite, &c, 1);
    FThread.join();
    ::close(FListen);
    ::close(FWakeRead);
    ::close(FWakeWrite);
}

void TcpProxy::CutAll() {
    // Run clears the flag when the pairs are closed. The wait gives up after about a second (200
    // sleeps of 5 ms).
    FCut = true;
    char c = 'c';
    (void)!::write(FWakeWrite, &c, 1);
    // Wait until the relay thread has closed them.
    for (int i = 0; i < 200 && FCut.load(); ++i)
        ::usleep(5000);
}

void TcpProxy::Run() {
    struct Pair {
        int Client, Server;
    };
    std::vector<Pair> pairs;
    auto closePair = [](Pair& p) {
        ::shutdown(p.Client, SHUT_RDWR);
        ::shutdown(p.Server, SHUT_RDWR);
        ::close(p.Client);
        ::close(p.Server);
    };
    char buffer[65536];
    while (!FStop) {
        if (FCut) {
            for (Pair& p : pairs)
                closePair(p);
            pairs.clear();
            // Cleared after the closing, because CutAll takes false to mean that the connections
            // are gone.
            FCut = false;
        }
        // Slots 0 and 1 are fixed; pair i has its client at 2 + 2i and its server at 3 + 2i.
        std::vector<pollfd> fds;
        fds.push_back({FWakeRead, POLLIN, 0});
        fds.push_back({FListen, POLLIN, 0});
        for (const Pair& p : pairs) {
            fds.push_back({p.Client, POLLIN, 0});
            fds.push_back({p.Server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            char c[16];
            (void)!::read(FWakeRead, c, sizeof c);
        }
        const size_t polled = pairs.size(); // a pair accepted below was not polled this round
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(FListen, nullptr, nullptr);
            if (client >= 0) {
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in addr{};
                addr.sin_family = AF_INET;
                addr.sin_port = htons(static_cast<uint16_t>(FTargetPort));
                ::inet_pton(AF_INET, FTargetHost.c_str(), &addr.sin_addr);
                if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                    pairs.push_back({client, server});
                    ++FAccepted;
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
        }
        std::vector<size_t> dead;
        for (size_t i = 0; i < polled; ++i) {
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            bool broken = false;
            // One recv per call, as poll vouches for one. End of stream or an error in either
            // direction ends the whole pair.
            auto relay = [&](int from, int to) {
                const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    broken = true;
                    return;
                }
                ssize_t off = 0;
                // send may take part of the data. MSG_NOSIGNAL turns a closed peer into an error
                // return instead of SIGPIPE.
                while (off < n) {
                    const ssize_t w = ::send(to, buffer + off, n - off, MSG_NOSIGNAL);
                    if (w <= 0) {
                        broken = true;
                        return;
                    }
                    off += w;
                }
            };
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) relay(pairs[i].Client, pairs[i].Server);
            if (!broken && (s.revents & (POLLIN | POLLHUP | POLLERR)))
                relay(pairs[i].Server, pairs[i].Client);
            if (broken) dead.push_back(i);
        }
        // From the back, so that erasing leaves smaller indices valid: of 1 and 3, 3 goes first
        // and 1 still names its pair.
        for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
            closePair(pairs[*it]);
            pairs.erase(pairs.begin() + static_cast<long>(*it));
        }
    }
    for (Pair& p : pairs)
        closePair(p);
}

} // namespace vexatest
