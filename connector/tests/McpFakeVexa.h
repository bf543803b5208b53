#pragma once
// A fake VexaPro for the connector's tests: listens on the pipe socket,
// records every line it receives and answers as the test scripts it. By
// default it accepts every login, answers each tool call with its
// parameters as the result, and ends a connection on "disconnect".

#include <QJsonObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TMcpFakeVexa {
public:
    // What to do with one received message: send Reply (raw, one or more
    // lines with their line feeds) after DelayMs, then close when Close.
    struct TAction {
        std::string Reply;
        int DelayMs = 0;
        bool Close = false;
    };
    using TScript = std::function<TAction(const QJsonObject& Message, const std::string& Line, int Connection)>;

    explicit TMcpFakeVexa(std::string SocketPath);
    ~TMcpFakeVexa();

    // Listens at once, or once the file Trigger exists.
    bool Start();
    void StartWhenFileExists(const std::string& Trigger);
    void Stop();

    TScript Script;
    static TAction Accept();
    static TAction Refuse(const std::string& Code, const std::string& Message = "No.");
    static TAction ResultFor(const QJsonObject& Call);

    // Every line received, in order, and the number of accepted connections.
    std::vector<std::string> Lines();
    std::vector<QJsonObject> Messages();
    int Connections();
    int OpenConnections();
    // Waits until Lines() holds Count lines, or a connection was closed by
    // the client (Closed() counts them).
    bool WaitForLines(size_t Count, int TimeoutMs = 5000);
    bool WaitForClosed(int Count, int TimeoutMs = 5000);
    int Closed();
    // Sends raw bytes on every open connection (an unsolicited line).
    void SendToAll(const std::string& Bytes);

private:
    struct TClient {
        int Fd;
        int Number;
        std::string Input;
    };
    void Run(std::string Trigger);
    bool Listen();
    void Handle(TClient& Client, const std::string& Line);

    std::string FPath;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FLines;
    std::vector<TClient> FClients;
    int FConnections = 0;
    int FClosed = 0;
    bool FStopping = false;
};
