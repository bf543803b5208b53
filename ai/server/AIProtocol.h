#pragma once
// The messages of the AI pipe: what the connector sends (parsed into
// records) and what the server answers (built as JSON objects and written
// as one compact, pure-ASCII line each).

#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

enum TAIClientMessageType { cmtConnect, cmtToolCall, cmtDisconnect, cmtCancel };
enum TAIClientParseFailureCode { cpfParseError, cpfUnknownType };

struct TAIConnectMessage {
    qint64 ProtocolVersion = 0;
    QString Login;
    QString Password;
    QString ConnectorVersion;
    QString ConnectorPlace;
};

struct TAIToolCallMessage {
    QString Id;
    QString Tool;
    QJsonObject Params;
};

struct TAIClientMessage {
    TAIClientMessageType MessageType = cmtDisconnect;
    TAIConnectMessage Connect;
    TAIToolCallMessage ToolCall;
};

struct TAIClientParseResult {
    bool Ok = false;
    TAIClientMessage Message;
    TAIClientParseFailureCode FailureCode = cpfParseError;
    QString Reason;
};

// An outgoing message over the frame limit.
class EAIMessageTooLarge : public EVexaError {
public:
    explicit EAIMessageTooLarge(qint64 Bytes);
    qint64 Bytes() const noexcept { return FBytes; }

private:
    qint64 FBytes;
};

// The frame to write: the compact text and a line feed.
QByteArray EncodeAIFrame(const QJsonObject& Message);
// The two forms of the one JSON writer: the wire's pure ASCII (solidus and
// everything outside printable ASCII escaped), and the plain form of quoted
// criteria and the journal, which leaves "/" and non-ASCII text (as UTF-8)
// as they are.
enum TAIJsonForm { ajfEscaped, ajfUnescaped };
// The compact text of a JSON value (no line feed, no limit).
QByteArray AIJsonText(const QJsonValue& Value, TAIJsonForm Form = ajfEscaped);

TAIClientParseResult ParseAIClientMessage(const QJsonValue& Value);

QJsonObject ConnectOkMessage(const QString& Database, const QString& Version);
QJsonObject ConnectRefusedMessage(const QString& Code, const QString& Message);
// The refusal carrying the server's protocol versions.
QJsonObject ConnectRefusedVersionMessage(const QString& Code, const QString& Message);
QJsonObject ToolResultMessage(const QString& Id, const QJsonObject& Result);
// The frame of ToolResultMessage(Id, Result), written straight from the
// result: the same bytes, without a message object built and read again.
QByteArray EncodeToolResultFrame(const QString& Id, const QJsonObject& Result);
QJsonObject ToolErrorMessage(const QString& Id, const QString& Code, const QString& Message);
QJsonObject ProtocolErrorMessage(const QString& Code, const QString& Message);

// Overwrites a string's characters with zeros and empties it.
void AIZeroString(QString& Text);
