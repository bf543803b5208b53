#pragma once
// The MCP server on standard input and output: the main thread reads and
// checks each line and answers what it can at once; tool calls go to the one
// worker thread, which runs them in order and ends the process when stopping.

#include "connector/McpJson.h"
#include "connector/McpStartup.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class IMcpToolChannel;
class TMcpServer;

// One queued call, or the stop marker.
class TMcpWork {
public:
    bool Stop = false;
    // A request id already taken by a call: answered with that call's answer.
    bool Repeat = false;
    TMcpJsonPtr Id;
    std::u16string IdKey;
    std::u16string Name;
    TMcpJsonPtr Params;
    // The client's progress token, when it asked for progress notices.
    TMcpJsonPtr ProgressToken;
};

// The worker thread; owned by the server and running from its creation.
class TMcpWorker {
public:
    explicit TMcpWorker(TMcpServer& Server);
    ~TMcpWorker();
    void WaitFor();

private:
    void Execute();
    TMcpServer& FServer;
    std::thread FThread;
};

// Filled by the watchers of the credentials and of the extension settings.
class IMcpWatcher {
public:
    virtual ~IMcpWatcher() = default;
};

class TMcpServer {
public:
    // Channel: the way to VexaPro (the pipe client when none is given).
    explicit TMcpServer(const TMcpConfig& Config, std::unique_ptr<IMcpToolChannel> Channel = nullptr);
    ~TMcpServer();

    void Serve();
    void RequestStop();
    bool IsStopping();

    void HandleMessage(const std::u16string& Line);
    void Dispatch(const std::u16string& Method, const TMcpJson& Id, const TMcpJson* Params);
    void SendMessage(const TMcpJson& Value);
    void SendResult(const TMcpJson& Id, TMcpJsonPtr Result);
    void SendError(const TMcpJson& Id, int Code, const std::u16string& Text);

    void QueueCall(const TMcpJson& Id, const std::u16string& Name, TMcpJsonPtr Params, bool Repeat = false,
                   const TMcpJson* ProgressToken = nullptr);
    // The answer kept for a tool call's request id, or nothing; Taken tells
    // whether the id belongs to a call queued or running now.
    TMcpJsonPtr KeptAnswer(const std::u16string& IdKey, bool& Taken);
    void KeepAnswer(const std::u16string& IdKey, const TMcpJson& Answer);
    std::unique_ptr<TMcpWork> NextWork();
    void RunWork(TMcpWork& Work);
    void CancelCall(const TMcpJson* Params);
    TMcpJsonPtr RunToolCall(const std::u16string& Name, const TMcpJson& Params, bool& LoginRefused);
    // After the stop marker: disconnect, then end the process with exit code 0.
    [[noreturn]] void FinishProcess();

private:
    TMcpConfig FConfig;
    int FStdOut;
    std::unique_ptr<IMcpToolChannel> FPipe;
    std::mutex FLock;
    std::deque<std::unique_ptr<TMcpWork>> FQueue;
    std::condition_variable FQueued;
    std::map<std::u16string, bool> FCalls;
    // The request id of the call the worker carries out now, empty between calls.
    std::u16string FRunning;
    // The answers of the session's tool calls by request id, so that a
    // request sent again is never carried out twice (oldest dropped first).
    std::map<std::u16string, TMcpJsonPtr> FAnswers;
    std::deque<std::u16string> FAnswerOrder;
    static constexpr size_t AnswersKept = 1000;
    std::unique_ptr<TMcpWorker> FWorker;
    std::unique_ptr<IMcpWatcher> FWatcher;
    std::unique_ptr<IMcpWatcher> FSettingsWatcher;
    // Set by the worker before it asks for the stop; read by the input thread
    // only after it has seen the stop under FLock.
    TMcpJsonPtr FRefusedAnswer;
    // The input thread is handling the lines of one read: the process ends
    // only after them, so calls sent together with a refused one are answered.
    bool FInRead = false;
    std::condition_variable FReadDone;
    bool FOutputBroken = false;
    bool FInitialized = false; // main thread only
    // How often a call that asked for progress is told it still waits for Vexa.
    std::chrono::milliseconds FProgressInterval{10000};

public:
    void SetProgressInterval(std::chrono::milliseconds Value) { FProgressInterval = Value; }
    bool FStopping = false;
};
