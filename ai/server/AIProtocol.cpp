/*
 * Turns outgoing AI pipe messages into JSON frames and incoming JSON values into typed client
 * messages. Both frame encoders go through the recursive AppendJson writer, check the size limit
 * and end the frame with one newline. ParseAIClientMessage works the other way and reports bad
 * input through its result instead of throwing. The message builders return plain QJsonObjects,
 * and those that carry an error code first check that the code belongs to their kind of message.
 * Nothing here keeps state between calls.
 */
#include "ai/server/AIProtocol.h"

#include "ai/server/AIErrors.h"

#include <QJsonArray>
#include <cmath>
#include <cstring>

namespace {

// This is 2^53 - 1; up to this magnitude every whole number has its own exact double, so a value
// read from JSON cannot have been rounded from a neighbour.
constexpr double AIMaxSafeInteger = 9007199254740991.0;

// Appends Text as a quoted JSON string. The escaped form yields pure ASCII and also escapes the
// slash; the other form writes non-ASCII text as UTF-8. Control characters are escaped in both, so
// a line feed inside a string never puts a raw newline into a frame, where newline marks the end.
void AppendJsonString(QByteArray& Out, QStringView Text, TAIJsonForm Form) {
    static const char Hex[] = "0123456789abcdef";
    Out += '"';
    const bool Escaped = Form == ajfEscaped;
    // Characters written as they are, in both forms.
    const auto Plain = [Escaped](char16_t C) { return C >= 0x20 && C <= 0x7F && C != '"' && C != '\\' && (C != '/' || !Escaped); };
    for (qsizetype I = 0; I < Text.size(); ++I) {
        // A run of them goes over at once.
        qsizetype End = I;
        while (End < Text.size() && Plain(Text[End].unicode())) ++End;
        if (End > I) {
            const qsizetype At = Out.size();
            // Every unit in the run is ASCII, so one unit becomes exactly one byte and the buffer
            // can grow by the run's length before the copy.
            Out.resize(At + (End - I));
            char* To = Out.data() + At;
            for (qsizetype K = I; K < End; ++K) *To++ = char(Text[K].unicode());
            I = End - 1;
            continue;
        }
        const char16_t C = Text[I].unicode();
        if (!Escaped && C >= 0x7F) {
            // The plain form keeps DEL and non-ASCII text; a lone surrogate
            // cannot be UTF-8 and goes out as its escape.
            const bool Pair = I + 1 < Text.size() && QChar::isHighSurrogate(C) && Text[I + 1].isLowSurrogate();
            if (Pair || !QChar::isSurrogate(C)) {
                Out += Text.mid(I, Pair ? 2 : 1).toUtf8();
                // The low surrogate went out together with the high one; without this step the
                // next pass would take it for a lone surrogate and escape it as well.
                if (Pair) ++I;
                continue;
            }
        }
        switch (C) {
        case '"': Out += "\\\""; break;
        case '\\': Out += "\\\\"; break;
        case '/':
            if (Escaped) Out += "\\/";
            else Out += '/';
            break;
        case 0x08: Out += "\\b"; break;
        case 0x09: Out += "\\t"; break;
        case 0x0A: Out += "\\n"; break;
        case 0x0C: Out += "\\f"; break;
        case 0x0D: Out += "\\r"; break;
        default:
            if (C < 0x20 || C > 0x7F) {
                // UTF-16 code units: characters beyond the BMP become their two surrogates.
                const char Esc[6] = {'\\', 'u', Hex[(C >> 12) & 15], Hex[(C >> 8) & 15], Hex[(C >> 4) & 15], Hex[C & 15]};
                Out.append(Esc, 6);
            } else {
                Out += char(C);
            }
        }
    }
    Out += '"';
}

void AppendJsonNumber(QByteArray& Out, const QJsonValue& Value) {
    const double D = Value.toDouble();
    // JSON has no notation for infinity or NaN, so they are written as null to keep the output
    // parseable.
    if (!std::isfinite(D)) {
        Out += "null";
        return;
    }
    // Whole numbers are written without fraction or exponent. The bound lies just under 2^63
    // (about 9.223e18), which keeps the cast to qint64 defined. toInteger is asked rather than the
    // double because a QJsonValue can hold a 64-bit integer: 9007199254740993 would come out of a
    // double as 9007199254740992.
    if (D == std::floor(D) && std::fabs(D) < 9.2e18) {
        Out += QByteArray::number(Value.toInteger(qint64(D)));
        return;
    }
    // Shortest digits that read back as the same double, so 0.1 stays 0.1 instead of showing its
    // binary rounding error.
    Out += QByteArray::number(D, 'g', QLocale::FloatingPointShortest);
}

// Writes any JSON value without whitespace, calling itself for array items and object members. An
// undefined value becomes null, so the output stays valid JSON. Object members come out in
// QJsonObject's sorted key order, not in insertion order.
void AppendJson(QByteArray& Out, const QJsonValue& Value, TAIJsonForm Form) {
    switch (Value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: Out += "null"; break;
    case QJsonValue::Bool: Out += Value.toBool() ? "true" : "false"; break;
    case QJsonValue::Double: AppendJsonNumber(Out, Value); break;
    case QJsonValue::String: AppendJsonString(Out, Value.toString(), Form); break;
    case QJsonValue::Array: {
        Out += '[';
        bool First = true;
        for (const QJsonValue& Item : Value.toArray()) {
            if (!First) Out += ',';
            First = false;
            AppendJson(Out, Item, Form);
        }
        Out += ']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject Object = Value.toObject();
        Out += '{';
        bool First = true;
        for (auto It = Object.constBegin(); It != Object.constEnd(); ++It) {
            if (!First) Out += ',';
            First = false;
            AppendJsonString(Out, It.key(), Form);
            Out += ':';
            AppendJson(Out, It.value(), Form);
        }
        Out += '}';
        break;
    }
    }
}

// Accepts 3 and 3.0 alike, but refuses 2.5, numeric strings such as "3", and anything beyond
// AIMaxSafeInteger. Result is left untouched when it returns false.
bool ReadWireInteger(const QJsonValue& Value, qint64& Result) {
    if (!Value.isDouble()) return false;
    const double D = Value.toDouble();
    if (!std::isfinite(D) || D != std::floor(D) || std::fabs(D) > AIMaxSafeInteger) return false;
    Result = qint64(D);
    return true;
}

// A missing field and one of the wrong type both give a null string, so an odd optional field
// never makes the whole message fail.
QString ReadOptionalWireString(const QJsonObject& Object, const char* Name) {
    const QJsonValue Value = Object.value(QLatin1String(Name));
    return Value.isString() ? Value.toString() : QString();
}

TAIClientParseResult ParseFailure(const QString& Reason, TAIClientParseFailureCode Code = cpfParseError) {
    TAIClientParseResult Result;
    Result.Ok = false;
    Result.FailureCode = Code;
    Result.Reason = Reason;
    return Result;
}

// Throws EAIUnknownErrorCode when the code is not registered for this kind, so a code meant for
// tool errors cannot leave in a connect refusal. Callers run it before they build anything.
void RequireErrorKind(const QString& Code, TAIErrorKind Kind) {
    if (!IsAIErrorCode(Code, Kind)) throw EAIUnknownErrorCode(Code);
}

} // namespace

EAIMessageTooLarge::EAIMessageTooLarge(qint64 Bytes)
    : EVexaError(QStringLiteral("Outgoing message is %1 bytes, over the %2 byte frame limit.").arg(Bytes).arg(AIFrameLimit)),
      FBytes(Bytes) {}

QByteArray AIJsonText(const QJsonValue& Value, TAIJsonForm Form) {
    QByteArray Out;
    AppendJson(Out, Value, Form);
    return Out;
}

// The limit applies to the JSON text alone; the newline is added after the check, so a frame may
// be AIFrameLimit + 1 bytes long. Throws EAIMessageTooLarge above that, with no partial frame
// returned.
QByteArray EncodeAIFrame(const QJsonObject& Message) {
    QByteArray Out = AIJsonText(Message);
    if (Out.size() > AIFrameLimit) throw EAIMessageTooLarge(Out.size());
    Out += '\n';
    return Out;
}

// Checks the type first, then the fields of that type in a fixed order; the first bad field
// decides the reason. Each failure returns a fresh result, so fields already filled in are never
// handed out. Only an unrecognised type gets cpfUnknownType, which lets the caller tell it from a
// malformed message. Unknown extra fields are ignored.
TAIClientParseResult ParseAIClientMessage(const QJsonValue& Value) {
    if (!Value.isObject()) return ParseFailure(QStringLiteral("message is not a JSON object"));
    const QJsonObject Object = Value.toObject();
    const QJsonValue Type = Object.value(QLatin1String("type"));
    if (!Type.isString() || Type.toString().isEmpty())
        return ParseFailure(QStringLiteral("message has no non-empty \"type\" field"));
    const QString TypeText = Type.toString();
    TAIClientParseResult Result;
    if (TypeText == QLatin1String("connect")) {
        TAIConnectMessage& M = Result.Message.Connect;
        if (!ReadWireInteger(Object.value(QLatin1String("protocol_version")), M.ProtocolVersion))
            return ParseFailure(QStringLiteral("invalid connect: protocol_version (invalid_type)"));
        const QJsonValue Login = Object.value(QLatin1String("login"));
        // Only the type is checked for login and password: empty strings pass here, unlike the id
        // and tool of a tool_call.
        if (!Login.isString()) return ParseFailure(QStringLiteral("invalid connect: login (invalid_type)"));
        const QJsonValue Password = Object.value(QLatin1String("password"));
        if (!Password.isString()) return ParseFailure(QStringLiteral("invalid connect: password (invalid_type)"));
        M.Login = Login.toString();
        M.Password = Password.toString();
        M.ConnectorVersion = ReadOptionalWireString(Object, "connector_version");
        M.ConnectorPlace = ReadOptionalWireString(Object, "connector_place");
        Result.Message.MessageType = cmtConnect;
    } else if (TypeText == QLatin1String("tool_call")) {
        TAIToolCallMessage& M = Result.Message.ToolCall;
        const QJsonValue Id = Object.value(QLatin1String("id"));
        if (!Id.isString() || Id.toString().isEmpty())
            return ParseFailure(QStringLiteral("invalid tool_call: id (invalid_type)"));
        const QJsonValue Tool = Object.value(QLatin1String("tool"));
        if (!Tool.isString() || Tool.toString().isEmpty())
            return ParseFailure(QStringLiteral("invalid tool_call: tool (invalid_type)"));
        const QJsonValue Params = Object.value(QLatin1String("params"));
        // Params may be left out, and toObject below then gives an empty object. An explicit null
        // is not the same as absent and is refused.
        if (!Params.isUndefined() && !Params.isObject())
            return ParseFailure(QStringLiteral("invalid tool_call: params (invalid_type)"));
        M.Id = Id.toString();
        M.Tool = Tool.toString();
        M.Params = Params.toObject();
        Result.Message.MessageType = cmtToolCall;
    } else if (TypeText == QLatin1String("disconnect")) {
        Result.Message.MessageType = cmtDisconnect;
    } else if (TypeText == QLatin1String("cancel")) {
        // The call of that id is to be given up if it has not committed.
        const QJsonValue Id = Object.value(QLatin1String("id"));
        if (!Id.isString() || Id.toString().isEmpty())
            return ParseFailure(QStringLiteral("invalid cancel: id (invalid_type)"));
        // A cancel has no structure of its own; it carries the id of the call to give up in the
        // ToolCall part, whose Tool and Params stay unset.
        Result.Message.ToolCall.Id = Id.toString();
        Result.Message.MessageType = cmtCancel;
    } else {
        return ParseFailure(QStringLiteral("unsupported message type: \"%1\"").arg(TypeText), cpfUnknownType);
    }
    Result.Ok = true;
    return Result;
}

QJsonObject ConnectOkMessage(const QString& Database, const QString& Version) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("connect_result")},
                       {QStringLiteral("ok"), true},
                       {QStringLiteral("protocol_version"), AIProtocolVersion},
                       {QStringLiteral("min_protocol_version"), AIMinProtocolVersion},
                       {QStringLiteral("database"), Database},
                       {QStringLiteral("vexa_version"), Version},
                       // Connectors send "cancel" only to a program that says it hears it.
                       {QStringLiteral("cancel"), true}};
}

QJsonObject ConnectRefusedMessage(const QString& Code, const QString& Message) {
    RequireErrorKind(Code, ekConnectRefusal);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("connect_result")},
                       {QStringLiteral("ok"), false},
                       {QStringLiteral("code"), Code},
                       {QStringLiteral("message"), Message}};
}

// Builds on the plain refusal, so the code check applies here too, and adds the supported version
// range for the peer to compare with its own.
QJsonObject ConnectRefusedVersionMessage(const QString& Code, const QString& Message) {
    QJsonObject Object = ConnectRefusedMessage(Code, Message);
    Object.insert(QStringLiteral("protocol_version"), AIProtocolVersion);
    Object.insert(QStringLiteral("min_protocol_version"), AIMinProtocolVersion);
    return Object;
}

QJsonObject ToolResultMessage(const QString& Id, const QJsonObject& Result) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_result")},
                       {QStringLiteral("id"), Id},
                       {QStringLiteral("result"), Result}};
}

// Writes the envelope by hand around the result, straight into the output buffer, so no wrapping
// object is built. The key order must stay sorted to match what AIJsonText gives for
// ToolResultMessage in the escaped form. The size limit works as in EncodeAIFrame.
QByteArray EncodeToolResultFrame(const QString& Id, const QJsonObject& Result) {
    // A message object writes its keys in their sorted order: id, result, type.
    QByteArray Out;
    // Covers the fixed text, 41 bytes with the id's quotes and the newline, plus an id that needs
    // no escapes. The result's size is not known yet, so the buffer grows while it is written.
    Out.reserve(64 + Id.size());
    Out += "{\"id\":";
    AppendJsonString(Out, Id, ajfEscaped);
    Out += ",\"result\":";
    AppendJson(Out, Result, ajfEscaped);
    Out += ",\"type\":\"tool_result\"}";
    if (Out.size() > AIFrameLimit) throw EAIMessageTooLarge(Out.size());
    Out += '\n';
    return Out;
}

// Answers the same call id as a successful result, but with an "error" object in place of
// "result"; the receiver tells them apart by which key is present.
QJsonObject ToolErrorMessage(const QString& Id, const QString& Code, const QString& Message) {
    RequireErrorKind(Code, ekTool);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_result")},
                       {QStringLiteral("id"), Id},
                       {QStringLiteral("error"),
                        QJsonObject{{QStringLiteral("code"), Code}, {QStringLiteral("message"), Message}}}};
}

QJsonObject ProtocolErrorMessage(const QString& Code, const QString& Message) {
    RequireErrorKind(Code, ekProtocol);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                       {QStringLiteral("code"), Code},
                       {QStringLiteral("message"), Message}};
}

void AIZeroString(QString& Text) {
    if (Text.isEmpty()) return;
    // QString copies share one buffer, so this gives Text its own before the overwrite. Other
    // copies keep their characters and have to be cleared separately.
    Text.detach();
    // The size is in UTF-16 units, hence the factor: 8 characters are 16 bytes. It must run before
    // clear, which drops the buffer and its length.
    std::memset(static_cast<void*>(Text.data()), 0, size_t(Text.size()) * sizeof(QChar));
    Text.clear();
}
