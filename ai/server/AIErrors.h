#pragma once
// The AI connector's table of wire error codes: every code the server may
// send, its kind, its fixed English message, the sentence the connector
// shows the person at the AI application, and whether the connection stays
// open afterwards. Built once, read-only; every component takes its wire
// texts from here.

#include "core/platform/VexaError.h"

#include <QString>
#include <span>

enum TAIErrorKind { ekConnectRefusal, ekProtocol, ekTool };

struct TAIErrorTableEntry {
    QString Code;
    TAIErrorKind Kind = ekProtocol;
    QString Message;
    QString UserGuidance;
    bool ConnectionSurvives = false;
};
using TAIErrorInfo = TAIErrorTableEntry;

// The frame limit in both directions, in bytes.
inline constexpr int AIFrameLimit = 1048576;
inline constexpr int AIProtocolVersion = 1;
inline constexpr int AIMinProtocolVersion = 1;

// A code that has no row of the kind asked for.
class EAIUnknownErrorCode : public EVexaError {
public:
    explicit EAIUnknownErrorCode(const QString& Code);
    const QString& ReceivedCode() const noexcept { return FReceivedCode; }

private:
    QString FReceivedCode;
};

// The rows in their fixed order.
std::span<const TAIErrorTableEntry> AIErrorTable();

bool FindAIError(const QString& Code, TAIErrorKind Kind, TAIErrorTableEntry& Entry);
// The tool row of the code, else its protocol row, else its refusal row.
TAIErrorInfo AIErrorInfo(const QString& Code);
TAIErrorInfo AIErrorInfoOfKind(const QString& Code, TAIErrorKind Kind);
bool IsAIErrorCode(const QString& Code, TAIErrorKind Kind);
