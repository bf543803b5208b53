#pragma once
// TAISessionHandler: the pipe handler that turns a pipe connection into a
// session: the connect handshake through an authenticator, tool calls
// through a tool registry, the connect and idle time-outs, the close of
// sessions whose AI user changed, and a report of every session event to
// an observer. Runs entirely on the pipe listener thread.

#include "ai/server/AIAuth.h"
#include "ai/server/AIConnectorCheck.h"
#include "ai/server/AIPipe.h"
#include "ai/server/AIToolRegistry.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct TAIConnectMessage;
struct TAIToolCallMessage;

// The open database as the session reports it.
class IAIDatabaseInfo {
public:
    virtual ~IAIDatabaseInfo() = default;
    virtual QString DatabaseFileName() = 0;
    virtual QString VexaVersion() = 0;
    // The lowest connector version this program works with ("1.2.3").
    virtual QString ConnectorMinimum() = 0;
};

enum TAISessionEventKind { sekConnectOk, sekConnectFail, sekDisconnect, sekConnectionLost };

struct TAISessionEvent {
    TAISessionEventKind Kind = sekConnectOk;
    qint32 ConnectionId = 0;
    QString UserName;
    qint32 UserId = 0;
    QString Code;
    TAIPipeDisconnectReason PipeReason = pdrClosedByHandler;
};

// Told of every session event; raising on sekConnectOk vetoes the session.
class IAISessionObserver {
public:
    virtual ~IAISessionObserver() = default;
    virtual void SessionEvent(const TAISessionEvent& Event) = 0;
};

using TAIConnectorEvent = std::function<void(qint32 ConnectionId, const TAIConnectorCheck& Check, bool Opening)>;

class EAISessionError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class TAISessionHandler : public IAIPipeHandler, public IAIPipeTickHandler {
public:
    static constexpr quint32 DefaultConnectTimeoutMs = 10000;
    static constexpr quint32 DefaultIdleTimeoutMs = 1800000;

    // One record per live pipe connection.
    struct TConnection {
        qint32 Id = 0;
        bool IsExtra = false;
        std::shared_ptr<IAIAuthIdentity> Identity;
        qint32 UserId = 0;
        QString Login;
        QByteArray Salt;
        QByteArray Digest;
        QByteArray OkReply;
        quint64 ConnectedAt = 0;
        quint64 LastActivity = 0;
        QString EndCause;
        TAIConnectorCheck Connector;
        // Frames read during a call (while listening for its cancellation),
        // handled once the call is answered.
        std::vector<TAIDecodedFrame> Pending;

        ~TConnection();
        void ZeroSecrets();
    };

    // Raises EArgumentException when any part is missing.
    TAISessionHandler(std::shared_ptr<IAIAuthenticator> Authenticator, std::shared_ptr<IAIToolRegistry> Tools,
                      std::shared_ptr<IAIDatabaseInfo> Info, std::shared_ptr<IAISessionObserver> Observer);
    ~TAISessionHandler() override;

    void SetOnLog(TAIPipeLogProc OnLog) { FOnLog = std::move(OnLog); }
    void SetOnConnector(TAIConnectorEvent OnConnector) { FOnConnector = std::move(OnConnector); }
    void SetConnectTimeoutMs(quint32 Ms) { FConnectTimeoutMs = Ms; }
    void SetIdleTimeoutMs(quint32 Ms) { FIdleTimeoutMs = Ms; }

    void PipeConnected(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, bool IsExtra) override;
    void PipeFrame(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, const TAIDecodedFrame& Frame) override;
    void PipeDisconnected(qint32 ConnectionId, TAIPipeDisconnectReason Reason) override;
    void PipeTick(const TAIPipeSenderPtr& Sender) override;

private:
    void HandleFrame(IAIPipeSender& Sender, TConnection& C, const TAIDecodedFrame& Frame);
    void Handshake(IAIPipeSender& Sender, TConnection& C, const TAIConnectMessage& M);
    void ToolCall(IAIPipeSender& Sender, TConnection& C, const TAIToolCallMessage& M);
    // Message: the refusal's own message, the code's usual one when empty.
    void Refuse(IAIPipeSender& Sender, TConnection& C, const QString& Code, const QString& Message = {});
    void ConnectFailed(IAIPipeSender& Sender, TConnection& C, const QString& What, const QString& ClassName = {});
    void CloseSession(IAIPipeSender& Sender, TConnection& C, const QString& Cause);
    bool IsRevoked(TConnection& C);
    bool Report(TConnection& C, TAISessionEventKind Kind, const QString& Code, TAIPipeDisconnectReason Reason);
    void FireConnector(TConnection& C, bool Opening);
    TAIConnectorCheck CheckConnector(IAIPipeSender& Sender, qint32 Id, const TAIConnectMessage& M);
    void Log(const QString& Line) { AILog(FOnLog, Line); }

    std::shared_ptr<IAIAuthenticator> FAuthenticator;
    std::shared_ptr<IAIToolRegistry> FTools;
    std::shared_ptr<IAIDatabaseInfo> FInfo;
    std::shared_ptr<IAISessionObserver> FObserver;
    TAIPipeLogProc FOnLog;
    TAIConnectorEvent FOnConnector;
    quint32 FConnectTimeoutMs = DefaultConnectTimeoutMs;
    quint32 FIdleTimeoutMs = DefaultIdleTimeoutMs;
    std::map<qint32, std::unique_ptr<TConnection>> FConnections;
};
