#pragma once
// TMcpPipeClient: the worker thread's way to the running VexaPro over its
// local pipe (a Unix stream socket in the runtime folder). It wakes VexaPro
// through the "vexaai://" URL when the socket is missing, logs in with the
// AI user's credentials, sends one call at a time with time limits and turns
// every failure into an outcome. Owned by the server; worker thread only.

#include "connector/McpChannel.h"
#include "connector/McpStartup.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Reads the uid of a connected socket's peer; false when it cannot.
using TMcpPeerUidProc = bool (*)(int Fd, uid_t& Uid);

// The client's time values; tests shorten them and may see the peer's uid
// through their own reader.
struct TMcpPipeTiming {
    uint32_t PipeWaitMs = 15000;
    uint32_t PipeWaitIntervalMs = 250;
    uint32_t ConnectMs = 10000;
    // 0: a call waits for Vexa's answer as long as the connection lives
    // (Vexa bounds its own calls; an answer given up here would leave the
    // outcome unknown).
    uint32_t CallMs = 0;
    uint32_t WakeWaitMs = 15000;
    TMcpPeerUidProc PeerUid = nullptr;
};

class TMcpPipeClient : public IMcpToolChannel {
public:
    static constexpr size_t FrameLimit = 1048576;
    static constexpr size_t ReadChunkSize = 65536;

    explicit TMcpPipeClient(const TMcpConfig& Config, const TMcpPipeTiming& Timing = TMcpPipeTiming());
    ~TMcpPipeClient() override;
    TMcpPipeClient(const TMcpPipeClient&) = delete;
    TMcpPipeClient& operator=(const TMcpPipeClient&) = delete;

    TMcpJsonPtr CallTool(const std::u16string& Tool, const TMcpJson& Params, bool MayActivate,
                         TMcpOutcome& Outcome) override;
    void Disconnect() override;
    void CancelRunning() override;
    void ResetCancel() override { FCancelAsked.store(false); }

    // The socket's path: the runtime folder followed by the pipe name.
    std::string PipePath() const;
    bool Connected() const { return FConnected; }

private:
    using TClock = std::chrono::steady_clock;
    enum TOpenResult { orOpened, orNotListening, orFolderNotPrivate, orForeignPeer };

    TOpenResult OpenPipe(int& Fd);
    bool WakeProgram(int& Fd, TOpenResult& Seen, std::u16string& Failure);
    TMcpFailure ReachPipe(bool MayActivate, std::u16string& Detail);
    void Attach(int Fd);
    void IssueRead();
    bool PumpRead(int64_t Ms);
    // Sends the cancellation of the running call once it was asked for.
    void ForwardCancel();
    bool TakeLine(TMcpJsonPtr& Value, bool& Bad);
    TMcpFailure ReadMessage(TClock::time_point Deadline, TMcpFailure TimeoutFailure, TMcpJsonPtr& Value);
    bool WriteMessage(TMcpJson& Value, TClock::time_point Deadline, TMcpFailure TimeoutFailure,
                      TMcpOutcome& Outcome);
    void CloseConnection();
    void DropConnection();
    void CheckIdle();
    bool EnsureConnected(bool MayActivate, TMcpOutcome& Outcome);
    bool Handshake(TMcpOutcome& Outcome);
    static bool IsConnectResult(const TMcpJson& Answer);
    static bool IsToolResult(const TMcpJson& Answer, const std::u16string& Id);
    void ReapOpeners();

    TMcpConfig FConfig;
    uint32_t FPipeWaitMs;
    uint32_t FPipeWaitIntervalMs;
    uint32_t FConnectMs;
    uint32_t FCallMs;
    uint32_t FWakeWaitMs;
    TMcpPeerUidProc FPeerUid;
    int FHandle = -1;
    std::vector<char> FReadChunk;
    std::string FWriteData;
    bool FReadIssued = false;
    bool FPeerGone = false;
    std::string FInput;
    bool FConnected = false;
    uint32_t FNextCallId = 0;
    bool FLongPathLogged = false;
    bool FFolderLogged = false;
    // Openers still running when the wake-up wait ended (they may be VexaPro).
    std::vector<pid_t> FOpeners;
    // The cancellation of the running call: asked from the reading thread,
    // woken through the pipe, sent by the worker (the socket's only writer).
    std::atomic<bool> FCancelAsked{false};
    int FWake[2] = {-1, -1};
    std::u16string FRunningId;
    bool FCancelSent = false;
    bool FVexaHearsCancel = false;
};
