/*
 * Runs a scripted peer on a Unix socket, with one background thread that accepts clients, cuts
 * their input into lines and answers each line. A line is first recorded, then turned into an
 * action by Script or by the built-in defaults, then answered, and the connection is closed if the
 * action says so. The test's thread reads the recorded lines and counters under FLock and waits on
 * FChanged for them to grow. Stop wakes the thread through a pipe and joins it before the sockets
 * are closed.
 */
#include "McpFakeVexa.h"

#include <QJsonDocument>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

TMcpFakeVexa::TMcpFakeVexa(std::string SocketPath) : FPath(std::move(SocketPath)) {
    if (::pipe(FWake) != 0) FWake[0] = FWake[1] = -1;
}

// Stop has to come first, because the thread polls the read end of the pipe until it is joined.
TMcpFakeVexa::~TMcpFakeVexa() {
    Stop();
    for (int fd : FWake)
        if (fd >= 0) ::close(fd);
}

TMcpFakeVexa::TAction TMcpFakeVexa::Accept() {
    return {"{\"type\":\"connect_result\",\"ok\":true,\"protocol_version\":1,\"min_protocol_version\":1,"
            "\"database\":\"/data/Test.vexa\",\"vexa_version\":\"9.1.0\"}\n"};
}

// Code and Message are pasted in as they are, so they must not contain characters that JSON needs
// escaped, such as a quote. The last value closes the connection once the line is sent.
TMcpFakeVexa::TAction TMcpFakeVexa::Refuse(const std::string& Code, const std::string& Message) {
    return {"{\"type\":\"connect_result\",\"ok\":false,\"code\":\"" + Code + "\",\"message\":\"" + Message +
                "\"}\n",
            0, true};
}

// The id is copied from the call so that the caller can match the answer to it.
TMcpFakeVexa::TAction TMcpFakeVexa::ResultFor(const QJsonObject& Call) {
    QJsonObject answer{{"type", "tool_result"}, {"id", Call.value("id")}, {"result", Call.value("params")}};
    return {QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString() + "\n"};
}

bool TMcpFakeVexa::Listen() {
    FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= to leave room for the closing zero, which comes from the zeroed
    // address. With a sun_path of 108 bytes the longest path that passes has 107.
    if (FPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, FPath.data(), FPath.size());
    ::unlink(FPath.c_str());
    // bind fails when the path already exists, which is why a socket file left by an earlier run
    // is unlinked just before.
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    ::chmod(FPath.c_str(), 0600);
    return ::listen(FListen, 8) == 0;
}

bool TMcpFakeVexa::Start() {
    // Listening begins on the caller's thread, so a client may connect as soon as Start returns
    // true, even if Run has not reached accept yet.
    if (!Listen()) return false;
    FThread = std::thread([this] { Run(std::string()); });
    return true;
}

void TMcpFakeVexa::StartWhenFileExists(const std::string& Trigger) {
    // Trigger is captured by value because the thread outlives this call. The socket does not
    // exist until the file appears, so earlier connection attempts fail.
    FThread = std::thread([this, Trigger] { Run(Trigger); });
}

// The flag ends the wait for the trigger file and the byte ends the poll loop; both are set
// because the thread may be in either. The byte is not read back, so a later Run would return at
// once. Calling Stop twice does nothing more, as the first call leaves no thread, client or
// listening socket.
void TMcpFakeVexa::Stop() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
    }
    if (FWake[1] >= 0) {
        char c = 0;
        ssize_t r = ::write(FWake[1], &c, 1);
        (void)r;
    }
    if (FThread.joinable()) FThread.join();
    for (auto& c : FClients)
        ::close(c.Fd);
    FClients.clear();
    if (FListen >= 0) {
        ::close(FListen);
        ::unlink(FPath.c_str());
    }
    FListen = -1;
}

void TMcpFakeVexa::Run(std::string Trigger) {
    if (!Trigger.empty()) {
        struct stat st{};
        while (::stat(Trigger.c_str(), &st) != 0) {
            {
                std::lock_guard<std::mutex> lock(FLock);
                if (FStopping) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!Listen()) return;
    }
    while (true) {
        // Slots 0 and 1 are fixed, so client slots start at 2. The list is rebuilt each round
        // because clients come and go.
        std::vector<pollfd> polls{{FWake[0], POLLIN, 0}, {FListen, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(FLock);
            for (const auto& c : FClients)
                polls.push_back({c.Fd, POLLIN, 0});
        }
        if (::poll(polls.data(), polls.size(), 1000) < 0) continue;
        if (polls[0].revents) return;
        if (polls[1].revents & POLLIN) {
            int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> lock(FLock);
                // Numbers start at 1, and a number is not reused after its client leaves. Script
                // receives it as Connection. The new client is polled from the next round on.
                FClients.push_back({fd, ++FConnections, std::string()});
            }
            FChanged.notify_all();
        }
        for (size_t i = 2; i < polls.size(); ++i) {
            if (!polls[i].revents) continue;
            // Looked up by descriptor, not by index, because erasing a client earlier in this
            // round shifts the others. The pointer stays valid after the lock is released, since
            // only this thread changes FClients while it runs.
            TClient* client = nullptr;
            {
                std::lock_guard<std::mutex> lock(FLock);
                for (auto& c : FClients)
                    if (c.Fd == polls[i].fd) client = &c;
            }
            if (!client) continue;
            char buffer[65536];
            ssize_t n = ::recv(client->Fd, buffer, sizeof buffer, 0);
            bool closed = n <= 0;
            if (!closed) {
                client->Input.append(buffer, static_cast<size_t>(n));
                size_t feed;
                // One read may hold several lines or part of one. After {"a":1}, a line feed and
                // {"b, the first line is handled and {"b stays in Input for the next read.
                while ((feed = client->Input.find('\n')) != std::string::npos) {
                    std::string line = client->Input.substr(0, feed);
                    client->Input.erase(0, feed + 1);
                    {
                        std::lock_guard<std::mutex> lock(FLock);
                        // Recorded before the answer is made, so WaitForLines can return while the
                        // reply is still pending.
                        FLines.push_back(line);
                    }
                    FChanged.notify_all();
                    TAction action;
                    const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
                    // A script replaces the defaults entirely, the login included. It runs with
                    // FLock released, so it may call Lines() or Connections().
                    if (Script)
                        action = Script(message, line, client->Number);
                    else if (message.value("type") == "connect")
                        action = Accept();
                    else if (message.value("type") == "tool_call")
                        action = ResultFor(message);
                    else if (message.value("type") == "disconnect")
                        action.Close = true;
                    // The delay holds up this one thread, and with it the other connections.
                    if (action.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(action.DelayMs));
                    size_t done = 0;
                    while (done < action.Reply.size()) {
                        // send may take only part of the reply, hence the loop. MSG_NOSIGNAL keeps
                        // a client that has gone away from ending the test program with SIGPIPE.
                        ssize_t w = ::send(client->Fd, action.Reply.data() + done, action.Reply.size() - done,
                                           MSG_NOSIGNAL);
                        if (w <= 0) break;
                        done += static_cast<size_t>(w);
                    }
                    // Leaving the loop drops any further lines already read from this client.
                    if (action.Close) {
                        closed = true;
                        break;
                    }
                }
            }
            if (closed) {
                std::lock_guard<std::mutex> lock(FLock);
                ::close(client->Fd);
                // n still holds the result of recv, so only connections ended by the client or by
                // an error are counted, not those closed by an action.
                if (n <= 0) ++FClosed;
                for (size_t k = 0; k < FClients.size(); ++k)
                    if (&FClients[k] == client) FClients.erase(FClients.begin() + static_cast<std::ptrdiff_t>(k));
            }
            FChanged.notify_all();
        }
    }
}

std::vector<std::string> TMcpFakeVexa::Lines() {
    std::lock_guard<std::mutex> lock(FLock);
    return FLines;
}

std::vector<QJsonObject> TMcpFakeVexa::Messages() {
    std::vector<QJsonObject> out;
    // Lines() takes the lock itself and returns a copy. Holding FLock here as well would deadlock,
    // as std::mutex is not recursive.
    for (const auto& line : Lines())
        out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return out;
}

int TMcpFakeVexa::Connections() {
    std::lock_guard<std::mutex> lock(FLock);
    return FConnections;
}

int TMcpFakeVexa::OpenConnections() {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(FClients.size());
}

int TMcpFakeVexa::Closed() {
    std::lock_guard<std::mutex> lock(FLock);
    return FClosed;
}

bool TMcpFakeVexa::WaitForLines(size_t Count, int TimeoutMs) {
    std::unique_lock<std::mutex> lock(FLock);
    // Returns true at once if the lines are already there, and false if the count is not reached
    // in time.
    return FChanged.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&] { return FLines.size() >= Count; });
}

bool TMcpFakeVexa::WaitForClosed(int Count, int TimeoutMs) {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&] { return FClosed >= Count; });
}

void TMcpFakeVexa::SendToAll(const std::string& Bytes) {
    // The lock is kept during the sends so that the peer's thread cannot close or erase a client
    // in between.
    std::lock_guard<std::mutex> lock(FLock);
    for (const auto& c : FClients) {
        ssize_t w = ::send(c.Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
        (void)w;
    }
}
