#pragma once
// A loopback TCP proxy in front of a server, for tests that need a
// connection to break: every accepted connection is relayed to the target
// until CutAll closes them all. Runs on a thread of its own.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vexatest {

class TcpProxy {
public:
    TcpProxy(const char* targetHost, int targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int Port() const { return FPort; }
    // Closes every relayed connection; new ones are still accepted.
    void CutAll();
    int ConnectionCount() const { return FAccepted.load(); }

private:
    void Run();

    int FListen = -1;
    int FPort = 0;
    int FWakeRead = -1, FWakeWrite = -1;
    std::string FTargetHost;
    int FTargetPort;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FCut{false};
    std::atomic<int> FAccepted{0};
    std::thread FThread;
};

} // namespace vexatest
