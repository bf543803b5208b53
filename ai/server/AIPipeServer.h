#pragma once
// TAIPipeServer: the program's end of the AI pipe, a Unix stream socket
// served by one listener thread with two connection slots (one regular and
// one extra connection at a time).
//
// Socket path (the connector computes the same): the runtime folder
// ($VEXA_RUNTIME_DIR or the user's runtime location, + "/VexaPlanner/",
// 0700 and owned by the user) followed by the pipe name (default
// "vexa-mcp"). The socket is 0600 and only peers of the same uid are served.

#include "ai/server/AIPipe.h"

#include <QString>
#include <memory>
#include <sys/types.h>

enum TAIPipeSlotState { pssIdle, pssListening, pssConnected };

// Who may reach the socket, as each Start sets it up: the folder's owner
// (this user), the socket's path and its mode.
struct TAIPipeSecurity {
    QString Path;
    uid_t FolderOwner = 0;
    mode_t Mode = 0600;
};

inline const QString AIDefaultPipeName = QStringLiteral("vexa-mcp");

class TAIPipeListener;

class TAIPipeServer {
public:
    static constexpr quint32 InfiniteTimeout = 0xFFFFFFFFu;

    // Raises EAIPipeError without a handler or for an unusable name.
    TAIPipeServer(const QString& PipeName, std::shared_ptr<IAIPipeHandler> Handler);
    TAIPipeServer(const TAIPipeServer&) = delete;
    TAIPipeServer& operator=(const TAIPipeServer&) = delete;
    ~TAIPipeServer();

    void SetOnLog(TAIPipeLogProc OnLog) { FOnLog = std::move(OnLog); }
    void SetWriteTimeoutMs(quint32 Ms) { FWriteTimeoutMs = Ms; }
    void SetTickIntervalMs(quint32 Ms) { FTickIntervalMs = Ms; }
    const QString& PipeName() const { return FPipeName; }
    const QString& PipePath() const { return FPipePath; }
    bool Running() const { return FListener != nullptr; }

    void Start();
    // Tells work on the listener thread to give up, then waits; true when
    // no listener runs any more.
    bool Stop(quint32 TimeoutMs);
    // The same without telling running work to give up.
    bool Drain(quint32 TimeoutMs);

private:
    bool Finish(quint32 TimeoutMs, bool Terminate);

    QString FPipeName;
    QString FPipePath;
    std::shared_ptr<IAIPipeHandler> FHandler;
    std::unique_ptr<TAIPipeListener> FListener;
    quint32 FWriteTimeoutMs = 5000;
    quint32 FTickIntervalMs = 1000;
    TAIPipeLogProc FOnLog;
};
