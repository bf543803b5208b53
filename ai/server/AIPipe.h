#pragma once
// What the AI pipe's listener and its consumer share: the callbacks a pipe
// handler receives, the sender it answers through, the log callback and the
// pipe's exceptions. Every callback runs on the listener thread.

#include "ai/server/AINdjsonDecoder.h"
#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

enum TAIPipeDisconnectReason { pdrConnectionLost, pdrClosedByHandler, pdrHandlerFailed, pdrServerStopped };

// One log line. Callers go through AILog, which swallows what it raises.
using TAIPipeLogProc = std::function<void(const QString& Line)>;
void AILog(const TAIPipeLogProc& OnLog, const QString& Line) noexcept;
// Outside text for a log line: controls written as \u00XX, at most 200
// characters, so that a client cannot forge lines.
QString AILogText(const QString& Outside);
// The C++ name of an exception's class.
QString AIExceptionClassName(const std::exception& Error);
// The same for the exception being handled or kept; "unknown exception"
// for one that is no std::exception.
QString AIExceptionClassName(std::exception_ptr Error);

// Errno-carrying failures of the pipe (ErrorCode 0 when none).
class EAIPipeError : public EVexaError {
public:
    explicit EAIPipeError(QString Message, quint32 ErrorCode = 0)
        : EVexaError(std::move(Message)), FErrorCode(ErrorCode) {}
    quint32 ErrorCode() const noexcept { return FErrorCode; }

private:
    quint32 FErrorCode;
};

// Another live server listens on the socket.
class EAIPipeNameInUse : public EAIPipeError {
public:
    using EAIPipeError::EAIPipeError;
};

// The answering side, usable only inside a handler callback on the
// listener thread; any other use raises EAIPipeError.
class IAIPipeSender {
public:
    virtual ~IAIPipeSender() = default;
    // Writes all bytes; false when the connection is closing or the write
    // failed or timed out (the connection is then closed as lost).
    virtual bool Send(qint32 ConnectionId, const QByteArray& Bytes) = 0;
    // The connection ends after the current callback returns.
    virtual void Close(qint32 ConnectionId) = 0;
    // The client's executable, empty when it cannot be read.
    virtual QString ClientImage(qint32 ConnectionId) = 0;
    // The executable of the client's parent, empty when unknown or when
    // the parent's process id may have been reused.
    virtual QString ClientParentImage(qint32 ConnectionId) = 0;
    // The frames the client sent since the current callback began, read
    // without waiting; they are not delivered again through PipeFrame. A
    // long callback uses it to hear a cancellation.
    virtual std::vector<TAIDecodedFrame> ReadPending(qint32 ConnectionId) {
        (void)ConnectionId;
        return {};
    }
};
using TAIPipeSenderPtr = std::shared_ptr<IAIPipeSender>;

class IAIPipeHandler {
public:
    virtual ~IAIPipeHandler() = default;
    virtual void PipeConnected(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, bool IsExtra) = 0;
    virtual void PipeFrame(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, const TAIDecodedFrame& Frame) = 0;
    virtual void PipeDisconnected(qint32 ConnectionId, TAIPipeDisconnectReason Reason) = 0;
};

// Optional second role of a handler: called about once per tick interval.
class IAIPipeTickHandler {
public:
    virtual ~IAIPipeTickHandler() = default;
    virtual void PipeTick(const TAIPipeSenderPtr& Sender) = 0;
};
