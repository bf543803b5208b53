/*
 * Holds the wire error texts in one table, built at first use and then only read, and answers
 * look-ups in it. A row is found by code and kind together, because "internal" occurs twice, as a
 * tool error and as a connect refusal. The other look-ups go through FindAIError and differ in
 * what they do when there is no row: try the next kind, throw or return false.
 */
#include "ai/server/AIErrors.h"

#include <array>

namespace {

// The size must be raised or lowered with the rows. Too many rows do not compile, but too few
// leave default entries at the end, with an empty code and the kind ekProtocol, which a search for
// an empty code would find.
std::array<TAIErrorTableEntry, 17> BuildAIErrorTable() {
    const auto S = [](const char* Text) { return QString::fromUtf8(Text); };
    // Refusal rows carry guidance and end the connection; protocol and tool rows have none and
    // keep it open. A new row should follow the same pattern.
    return {{
        {S("auth_failed"), ekConnectRefusal, S("Invalid AI login or password."),
         S("Check the AI login and password in the connector settings"), false},
        {S("no_ai_user"), ekConnectRefusal, S("No AI assistant user exists in this database."),
         S("Create an AI assistant user in Vexa"), false},
        {S("ai_access_disabled"), ekConnectRefusal, S("AI access is turned off in Vexa."),
         S("AI access is turned off \u2014 enable it via the status-bar icon"), false},
        {S("db_locked"), ekConnectRefusal, S("The Vexa database is locked."), S("Vexa has no database open for the assistant. Open or unlock it in Vexa, then try again."),
         false},
        {S("connection_limit"), ekConnectRefusal, S("Too many simultaneous AI connections."),
         S("Another AI session is active"), false},
        {S("unsupported_protocol_version"), ekConnectRefusal, S("Unsupported protocol version."),
         S("Vexa and its AI connector are incompatible versions \u2014 update both to the latest version"), false},
        {S("parse_error"), ekProtocol, S("Message could not be parsed."), QString(), true},
        {S("unknown_type"), ekProtocol, S("Unknown message type."), QString(), true},
        {S("message_too_large"), ekProtocol, S("Message exceeds the 1 MB frame limit."), QString(), true},
        {S("not_connected"), ekProtocol, S("No open session: send connect first."), QString(), true},
        {S("not_found"), ekTool, S("No such record."), QString(), true},
        {S("permission_denied"), ekTool,
         S("This AI user has read-only access. Write access can be enabled in Vexa (AI assistant settings)."), QString(),
         true},
        {S("invalid_params"), ekTool, S("Invalid parameters."), QString(), true},
        {S("already_completed"), ekTool, S("The task was already completed."), QString(), true},
        {S("unknown_tool"), ekTool, S("Unknown tool."), QString(), true},
        {S("internal"), ekTool, S("Internal error in Vexa."), QString(), true},
        {S("internal"), ekConnectRefusal, S("Vexa could not complete the connection."),
         S("Vexa could not complete the connection \u2014 try again or restart Vexa"), false},
    }};
}

const std::array<TAIErrorTableEntry, 17>& TheAIErrorTable() {
    // A local static is built once even when several threads ask first, and is ready for callers
    // that run during start-up.
    static const std::array<TAIErrorTableEntry, 17> Table = BuildAIErrorTable();
    return Table;
}

} // namespace

EAIUnknownErrorCode::EAIUnknownErrorCode(const QString& Code)
    : EVexaError(QStringLiteral("Unknown protocol error code: \"%1\"").arg(Code)), FReceivedCode(Code) {}

// The span only points into the static table, so it stays valid after the call.
std::span<const TAIErrorTableEntry> AIErrorTable() { return TheAIErrorTable(); }

// Codes are compared with case. Entry is written only on a match, so after false it still holds
// what the caller put there.
bool FindAIError(const QString& Code, TAIErrorKind Kind, TAIErrorTableEntry& Entry) {
    for (const TAIErrorTableEntry& Row : TheAIErrorTable())
        if (Row.Kind == Kind && Row.Code == Code) {
            Entry = Row;
            return true;
        }
    return false;
}

TAIErrorInfo AIErrorInfo(const QString& Code) {
    TAIErrorTableEntry Entry;
    // The order settles a code with two rows: "internal" gives the tool row, whose connection
    // survives. For the refusal text, ask AIErrorInfoOfKind with ekConnectRefusal.
    for (TAIErrorKind Kind : {ekTool, ekProtocol, ekConnectRefusal})
        if (FindAIError(Code, Kind, Entry)) return Entry;
    throw EAIUnknownErrorCode(Code);
}

TAIErrorInfo AIErrorInfoOfKind(const QString& Code, TAIErrorKind Kind) {
    TAIErrorTableEntry Entry;
    // Does not fall back to another kind: "not_found" asked for as ekProtocol throws, although a
    // tool row exists.
    if (!FindAIError(Code, Kind, Entry)) throw EAIUnknownErrorCode(Code);
    return Entry;
}

bool IsAIErrorCode(const QString& Code, TAIErrorKind Kind) {
    TAIErrorTableEntry Entry;
    // The copied row is dropped; an unknown pair is a plain false here, so this suits testing a
    // code before the throwing look-ups.
    return FindAIError(Code, Kind, Entry);
}
