// The wire format of the AI pipe: the error table, the frame reader, the
// frame writer, the client-message parser and the reply builders.
#include "ai/server/AIErrors.h"
#include "ai/server/AINdjsonDecoder.h"
#include "ai/server/AIProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// One letter per frame: M message, P parse error, L too large.
QString FrameKinds(const std::vector<TAIDecodedFrame>& Frames) {
    // An empty frame list gives an empty string, which is how the tables below say that the input
    // produced nothing.
    QString Out;
    for (const TAIDecodedFrame& F : Frames)
        Out += F.Kind == fkMessage ? u'M' : F.ErrorCode == feParseError ? u'P' : u'L';
    // The kind is tested first, since ErrorCode is read for error frames alone. An error code
    // other than feParseError falls through to L.
    return Out;
}

// Feeds Bytes to the decoder in slices of Chunk bytes and joins the letters of the frames each
// push returns. The last slice may be shorter, because mid() stops at the end of the data. Chunk
// must be above zero or the loop would not advance. Pass a vector to All to get the frames
// themselves as well.
QString PushAll(TAINdjsonDecoder& D, const QByteArray& Bytes, qsizetype Chunk, std::vector<TAIDecodedFrame>* All = nullptr) {
    QString Kinds;
    for (qsizetype At = 0; At < Bytes.size(); At += Chunk) {
        const auto Frames = D.Push(Bytes.mid(At, Chunk));
        Kinds += FrameKinds(Frames);
        // Checked after every push, so a decoder that holds more than the limit for a while and
        // drops it later still fails.
        EXPECT_LE(D.BufferedBytes(), AIFrameLimit);
        if (All) All->insert(All->end(), Frames.begin(), Frames.end());
    }
    return Kinds;
}

// A JSON object line of exactly Size bytes (no line feed).
QByteArray ObjectLine(qsizetype Size) {
    // Head is 6 bytes and Tail is 2, so Size must be at least 8. ObjectLine(10) gives {"a":"xx"}.
    const QByteArray Head = "{\"a\":\"", Tail = "\"}";
    return Head + QByteArray(Size - Head.size() - Tail.size(), 'x') + Tail;
}

} // namespace

// Rows are addressed by position here, so inserting or moving one in the table breaks this test
// even when every text stays the same.
TEST(AIErrorTable, holdsTheRowsInOrderWithExactTexts) {
    const auto Table = AIErrorTable();
    // An ASSERT and not an EXPECT: the lines below index up to row 16, which a shorter table would
    // not have.
    ASSERT_EQ(Table.size(), 17u);
    EXPECT_EQ(Table[0].Code, "auth_failed");
    // Compared as UTF-8 bytes, so that the dash is pinned exactly: E2 80 94 is U+2014, not a
    // hyphen.
    EXPECT_EQ(Table[2].UserGuidance.toUtf8(),
              QByteArray("AI access is turned off \xE2\x80\x94 enable it via the status-bar icon"));
    EXPECT_EQ(Table[5].UserGuidance.toUtf8(),
              QByteArray("Vexa and its AI connector are incompatible versions \xE2\x80\x94 update both to the latest version"));
    EXPECT_EQ(Table[11].Message,
              "This AI user has read-only access. Write access can be enabled in Vexa (AI assistant settings).");
    EXPECT_EQ(Table[16].Message, "Vexa could not complete the connection.");
    int Refusals = 0, Protocol = 0, Tool = 0;
    for (const auto& Row : Table) {
        (Row.Kind == ekConnectRefusal ? Refusals : Row.Kind == ekProtocol ? Protocol : Tool)++;
        // Only refusals end the connection, and only they carry guidance.
        EXPECT_EQ(Row.ConnectionSurvives, Row.Kind != ekConnectRefusal) << Row.Code.toStdString();
        EXPECT_EQ(Row.UserGuidance.isEmpty(), Row.Kind != ekConnectRefusal) << Row.Code.toStdString();
    }
    // The three counts add up to the 17 rows asserted above. The last branch of the counting line
    // takes whatever is neither a refusal nor a protocol error, so a row of some further kind
    // would show up as a wrong tool count.
    EXPECT_EQ(Refusals, 7);
    EXPECT_EQ(Protocol, 4);
    EXPECT_EQ(Tool, 6);
}

// A code is unique within its kind, not across the table: "internal" stands both under the tool
// errors and under the connect refusals, with different texts. Lookup by code alone has to give
// the tool row, and the refusal is reached by naming its kind.
TEST(AIErrorTable, looksCodesUpByKind) {
    EXPECT_EQ(AIErrorInfo("internal").Message, "Internal error in Vexa.");
    EXPECT_EQ(AIErrorInfo("internal").Kind, ekTool);
    EXPECT_EQ(AIErrorInfo("parse_error").Kind, ekProtocol);
    EXPECT_EQ(AIErrorInfo("db_locked").Message, "The Vexa database is locked.");
    EXPECT_EQ(AIErrorInfoOfKind("internal", ekConnectRefusal).Message, "Vexa could not complete the connection.");
    EXPECT_TRUE(IsAIErrorCode("not_connected", ekProtocol));
    EXPECT_FALSE(IsAIErrorCode("not_connected", ekTool));
    // Codes are matched with their case, so a capital letter makes an unknown code.
    EXPECT_FALSE(IsAIErrorCode("Internal", ekTool));
    TAIErrorTableEntry Entry;
    // The code exists, but under another kind. This form of the lookup reports that by returning
    // false, while AIErrorInfoOfKind below throws for the same mismatch.
    EXPECT_FALSE(FindAIError("auth_failed", ekTool, Entry));
    try {
        // The exception text names the kind that was asked for, here "protocol", and quotes the
        // code. ReceivedCode() gives the code without the quotes.
        AIErrorInfoOfKind("auth_failed", ekProtocol);
        FAIL() << "no exception";
    } catch (const EAIUnknownErrorCode& E) {
        EXPECT_EQ(E.Message(), "Unknown protocol error code: \"auth_failed\"");
        EXPECT_EQ(E.ReceivedCode(), "auth_failed");
    }
    EXPECT_THROW(AIErrorInfo("nope"), EAIUnknownErrorCode);
}

TEST(AINdjsonDecoder, decodesEachLineByTheRules) {
    QByteArray Deep = "{\"a\":";
    // The brackets balance and the syntax is correct, so nothing but the depth can be the reason
    // for refusing this line.
    Deep += QByteArray(10000, '[') + QByteArray(10000, ']') + "}";
    // Kinds holds the expected letters in order, and "" means no frame at all, as for a blank line
    // or one still waiting for its line feed. Two cases are easy to misread: in {"a":"x\",}"} the
    // quote is escaped, so the comma and brace belong to the string and the line is a message. In
    // {"a":"x\\",} the backslash itself is escaped, the string ends there, and the comma is a
    // trailing one.
    const struct {
        const char* Name;
        QByteArray Input;
        const char* Kinds;
    } Cases[] = {
        {"two messages in one chunk", "{\"a\":1}\n{\"b\":2}\n", "MM"},
        {"carriage return before the line feed", "{\"a\":1}\r\n", "M"},
        {"empty line", "\n", ""},
        {"carriage return only", "\r\n", ""},
        {"blanks and controls only", " \t \x01 \r\n", ""},
        {"blanks around the object", "  {\"a\":1}\t \n", "M"},
        {"incomplete line", "{\"a\":1}", ""},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}\n", "P"},
        {"trailing comma in an object", "{\"a\":1,}\n", "P"},
        {"trailing comma in an array", "{\"a\":[1,\t ]}\n", "P"},
        {"line comment", "{\"a\":1} // c\n", "P"},
        {"block comment", "/*c*/{\"a\":1}\n", "P"},
        {"single-quoted string", "{'a':1}\n", "P"},
        {"apostrophe inside a string", "{\"a\":\"it's\"}\n", "M"},
        {"solidi and commas inside a string", "{\"a\":\"http://x,}/*\"}\n", "M"},
        {"escaped quote inside a string", "{\"a\":\"x\\\",}\"}\n", "M"},
        {"escaped backslash before the closing quote", "{\"a\":\"x\\\\\",}\n", "P"},
        {"top-level array", "[1]\n", "P"},
        {"top-level number", "1\n", "P"},
        {"top-level string", "\"s\"\n", "P"},
        {"trailing text", "{\"a\":1} x\n", "P"},
        {"two objects on one line", "{}{}\n", "P"},
        {"not JSON", "hello\n", "P"},
        {"lone byte FF", "{\"a\":\"\xFF\"}\n", "P"},
        {"overlong solidus", "{\"a\":\"\xC0\xAF\"}\n", "P"},
        {"encoded surrogate", "{\"a\":\"\xED\xA0\x80\"}\n", "P"},
        {"sequence cut at the line end", "{\"a\":1}\xE2\x82\n", "P"},
        {"above U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}\n", "P"},
        {"four-byte sequence cut short", "{\"a\":\"\xF0\x9F\x98\"}\n", "P"},
        {"continuation byte alone", "{\"a\":\"\x80\"}\n", "P"},
        {"valid multi-byte text", "{\"a\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}\n", "M"},
        {"nesting 10000 deep", Deep + "\n", "P"},
        {"error then message", "{,}\n{\"a\":1}\n", "PM"},
    };
    for (const auto& C : Cases) {
        // A new decoder for each case, as the bytes of the incomplete line would otherwise run
        // into the next input.
        TAINdjsonDecoder D;
        EXPECT_EQ(FrameKinds(D.Push(C.Input)), QString::fromLatin1(C.Kinds)) << C.Name;
    }
}

TEST(AINdjsonDecoder, frameErrorsCarryTheDecoderText) {
    TAINdjsonDecoder D;
    const auto Frames = D.Push(QByteArray("{\"a\":1,}\n"));
    ASSERT_EQ(Frames.size(), 1u);
    EXPECT_EQ(Frames[0].ErrorMessage, "Message is not valid JSON.");
    // A parse error reports no size. Bytes is filled for lines over the frame limit, as the limit
    // tests below check.
    EXPECT_EQ(Frames[0].Bytes, 0);
}

TEST(AINdjsonDecoder, yieldsTheSameFramesAtEverySplitOfTheInput) {
    // Chosen for its awkward places to cut: inside the two-byte character, between carriage return
    // and line feed, and around the empty line in the middle, which must add no frame.
    const QByteArray Input = "{\"type\":\"connect\",\"x\":\"\xC3\xA9\"}\r\n\r\n{\"b\":[1,2]}\n";
    // The end is included, so both an empty first half and an empty second half are tried.
    for (qsizetype At = 0; At <= Input.size(); ++At) {
        TAINdjsonDecoder D;
        std::vector<TAIDecodedFrame> Frames = D.Push(Input.left(At));
        const auto Rest = D.Push(Input.mid(At));
        Frames.insert(Frames.end(), Rest.begin(), Rest.end());
        // Stops here on a mismatch, since the next line reads Frames[0].
        ASSERT_EQ(FrameKinds(Frames), "MM") << At;
        EXPECT_EQ(Frames[0].Value.value("x").toString(), QString::fromUtf8("\xC3\xA9")) << At;
        // Both lines are complete after the second push, so nothing may be left waiting, wherever
        // the cut was.
        EXPECT_EQ(D.BufferedBytes(), 0) << At;
    }
}

TEST(AINdjsonDecoder, appliesTheFrameLimitToTheLineWithoutItsEnding) {
    const QByteArray Exact = ObjectLine(AIFrameLimit);
    const QByteArray Over = ObjectLine(AIFrameLimit + 1);
    // Chunk decides where the line feed lands. The limit is 16 chunks of 65536 bytes, so in the 64
    // KiB case an exact line fills 16 chunks and its line feed comes alone in the 17th: the
    // decoder must hold a full limit's worth without complaint. With CR LF in one chunk the
    // carriage return is seen to belong to the ending and is not counted.
    const struct {
        const char* Name;
        QByteArray Input;
        qsizetype Chunk;
        const char* Kinds;
    } Cases[] = {
        {"limit, one chunk", Exact + "\n", Exact.size() + 1, "M"},
        {"limit, 64 KiB chunks", Exact + "\n", 65536, "M"},
        {"limit, small chunks", Exact + "\n", 1000, "M"},
        {"limit with CR LF in one chunk", Exact + "\r\n", Exact.size() + 2, "M"},
        {"one over, one chunk", Over + "\n{\"b\":1}\n", Over.size() + 10, "LM"},
        {"one over, 64 KiB chunks", Over + "\n{\"b\":1}\n", 65536, "LM"},
    };
    for (const auto& C : Cases) {
        TAINdjsonDecoder D;
        std::vector<TAIDecodedFrame> Frames;
        EXPECT_EQ(PushAll(D, C.Input, C.Chunk, &Frames), QString::fromLatin1(C.Kinds)) << C.Name;
        if (!Frames.empty() && Frames[0].Kind == fkFrameError) {
            EXPECT_EQ(Frames[0].ErrorMessage, "Message exceeds the 1048576 byte frame limit.") << C.Name;
            // The size is that of the line alone. With 64 KiB chunks the 17th chunk brings the one
            // byte too many together with the following object, and those later bytes must not be
            // added.
            EXPECT_EQ(Frames[0].Bytes, AIFrameLimit + 1) << C.Name;
        }
    }
    // The line feed arrives in the chunk after the carriage return: the
    // buffered carriage return counts, the line is too large.
    TAINdjsonDecoder D;
    EXPECT_EQ(FrameKinds(D.Push(Exact + "\r")), "L");
    EXPECT_EQ(D.BufferedBytes(), 0);
    // The line feed still belongs to the line already reported. It ends the discarding without
    // giving a frame, and the object after it is read as usual.
    EXPECT_EQ(FrameKinds(D.Push(QByteArray("\n{\"b\":1}\n"))), "M");
}

TEST(AINdjsonDecoder, reportsAnOverlongLineOnceAndDiscardsItAsItArrives) {
    TAINdjsonDecoder D;
    std::vector<TAIDecodedFrame> Frames;
    // 3 MiB is 48 chunks of 64 KiB, so the line goes on long after it has passed the limit. The
    // single L shows that the later chunks cause no further errors.
    const QByteArray Long(3 * 1024 * 1024, 'x');
    EXPECT_EQ(PushAll(D, Long + "\n{\"next\":true}\n", 65536, &Frames), "LM");
    EXPECT_GT(Frames[0].Bytes, AIFrameLimit);
    // The error is raised by the chunk that crosses the limit, not at the line feed. At that point
    // at most 17 chunks have arrived, 1114112 bytes, which is the limit plus 65536.
    EXPECT_LE(Frames[0].Bytes, AIFrameLimit + 65536);
    EXPECT_TRUE(Frames[1].Value.value("next").toBool());
    EXPECT_EQ(D.BufferedBytes(), 0);
}

TEST(AINdjsonDecoder, leavesNoPasswordBytesInItsBuffer) {
    TAINdjsonDecoder D;
    const QByteArray Password = "S3cret-Pa55word";
    // The connect line, and the start of the next one kept in the buffer.
    const auto Frames =
        D.Push("{\"type\":\"connect\",\"protocol_version\":1,\"login\":\"AI\",\"password\":\"" + Password + "\"}\n{\"ty");
    ASSERT_EQ(FrameKinds(Frames), "M");
    // The four bytes are {"ty, the start of the next line. They keep the buffer in use, so the
    // search below runs on a buffer that still holds data.
    EXPECT_EQ(D.BufferedBytes(), 4);
    // The four counted bytes could not contain a 15-byte password in any case, so the search is
    // made over the view from Storage() and not over the buffered count.
    const QByteArrayView Storage = D.Storage();
    ASSERT_FALSE(Storage.isEmpty());
    EXPECT_EQ(Storage.indexOf(QByteArrayView(Password)), -1);
    // The message type is looked for too: the whole consumed line has to be gone, not just the
    // password's value.
    EXPECT_EQ(Storage.indexOf(QByteArrayView("connect")), -1);
    D.Reset();
    EXPECT_EQ(D.BufferedBytes(), 0);
}

TEST(AIFrameEncoder, writesCompactPureAsciiWithExactEscapes) {
    // Holds the characters with a short escape, two control characters without one, DEL, a
    // two-byte character, a four-byte one, and some punctuation that needs no escape in JSON.
    const QString Text = QString::fromUtf8("\"\\/\b\t\n\f\r\x01\x1f\x7f \xC3\xA9 \xF0\x9F\x98\x80 <>&'");
    const QByteArray Frame = EncodeAIFrame(QJsonObject{{"s", Text}});
    // DEL is ASCII and stays a raw byte. U+1F600 lies above U+FFFF and is written as the surrogate
    // pair d83d de00. The solidus is escaped as well, which JSON allows but does not demand.
    EXPECT_EQ(Frame, QByteArray("{\"s\":\"\\\"\\\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f \\u00e9 \\ud83d\\ude00 <>&'\"}\n"));
    // 9007199254740991 is 2^53 - 1, the top of the range in which a double holds every integer
    // exactly. It must come out in plain digits, without an exponent or a fraction. The last key
    // has a non-ASCII letter because keys need escaping as much as values.
    const QJsonObject Mixed{{"n", 1},   {"neg", -5},       {"half", 1.5}, {"big", 9007199254740991.0},
                            {"t", true}, {"nul", QJsonValue()}, {"arr", QJsonArray{1, "a", QJsonObject{{"k", "v"}}}},
                            {"key \xC3\xA9", "x"}};
    const QByteArray Encoded = EncodeAIFrame(Mixed);
    // The cast matters: where char is signed, a byte from 0x80 up is negative and would pass the
    // comparison.
    for (const char C : Encoded) EXPECT_TRUE(uchar(C) <= 0x7F);
    // The final line feed ends the frame and is cut off first. One inside the body would make the
    // reader see two lines.
    EXPECT_FALSE(Encoded.chopped(1).contains('\n'));
    EXPECT_FALSE(Encoded.contains(": "));
    EXPECT_TRUE(Encoded.contains("\"big\":9007199254740991"));
    EXPECT_TRUE(Encoded.contains("\"half\":1.5"));
    EXPECT_EQ(QJsonDocument::fromJson(Encoded).object(), Mixed);
}

TEST(AIFrameEncoder, refusesAMessageOverTheLimit) {
    // The object around the text, {"a":""}, takes 8 bytes, so this text brings the message to
    // exactly the limit. The frame is one byte longer because of its line feed, which the limit
    // does not count.
    const QString Fits(AIFrameLimit - 8, u'x');
    EXPECT_EQ(EncodeAIFrame(QJsonObject{{"a", Fits}}).size(), AIFrameLimit + 1);
    try {
        EncodeAIFrame(QJsonObject{{"a", Fits + u'x'}});
        FAIL() << "no exception";
    } catch (const EAIMessageTooLarge& E) {
        // The reported size also leaves the line feed out: 8 bytes of object and 1048569 of text
        // make 1048577.
        EXPECT_EQ(E.Bytes(), AIFrameLimit + 1);
        EXPECT_EQ(E.Message(), "Outgoing message is 1048577 bytes, over the 1048576 byte frame limit.");
    }
}

TEST(AIClientMessageParser, readsMessagesAndGivesExactReasons) {
    // Code and Reason are compared for refused messages alone, so the values in the accepted rows
    // have no effect. The version must be a whole number within 2^53 - 1 either way: 1.0 passes,
    // 1.5 does not, and 9007199254740992 is one too far. Empty login and password are accepted,
    // while an empty id or tool is not. "params" may be left out but may not be null.
    const struct {
        const char* Json;
        bool Ok;
        TAIClientParseFailureCode Code;
        const char* Reason;
    } Cases[] = {
        {R"({"type":"connect","protocol_version":1,"login":"","password":""})", true, cpfParseError, ""},
        {R"({"type":"connect","protocol_version":1.0,"login":"A","password":"p"})", true, cpfParseError, ""},
        {R"({"type":"connect","protocol_version":-9007199254740991,"login":"A","password":"p"})", true, cpfParseError, ""},
        {R"({"type":"connect","protocol_version":"1","login":"A","password":"p"})", false, cpfParseError,
         "invalid connect: protocol_version (invalid_type)"},
        {R"({"type":"connect","protocol_version":1.5,"login":"A","password":"p"})", false, cpfParseError,
         "invalid connect: protocol_version (invalid_type)"},
        {R"({"type":"connect","protocol_version":9007199254740992,"login":"A","password":"p"})", false, cpfParseError,
         "invalid connect: protocol_version (invalid_type)"},
        {R"({"type":"connect","protocol_version":null,"login":"A","password":"p"})", false, cpfParseError,
         "invalid connect: protocol_version (invalid_type)"},
        {R"({"type":"connect","protocol_version":1,"login":null,"password":"p"})", false, cpfParseError,
         "invalid connect: login (invalid_type)"},
        {R"({"type":"connect","protocol_version":1,"login":"A"})", false, cpfParseError,
         "invalid connect: password (invalid_type)"},
        {R"({"type":"tool_call","id":"1","tool":"t"})", true, cpfParseError, ""},
        {R"({"type":"tool_call","id":"1","tool":"t","params":{}})", true, cpfParseError, ""},
        {R"({"type":"tool_call","id":"","tool":"t"})", false, cpfParseError, "invalid tool_call: id (invalid_type)"},
        {R"({"type":"tool_call","id":1,"tool":"t"})", false, cpfParseError, "invalid tool_call: id (invalid_type)"},
        {R"({"type":"tool_call","id":"1","tool":""})", false, cpfParseError, "invalid tool_call: tool (invalid_type)"},
        {R"({"type":"tool_call","id":"1","tool":"t","params":null})", false, cpfParseError,
         "invalid tool_call: params (invalid_type)"},
        {R"({"type":"tool_call","id":"1","tool":"t","params":[]})", false, cpfParseError,
         "invalid tool_call: params (invalid_type)"},
        {R"({"type":"disconnect","extra":1})", true, cpfParseError, ""},
        {R"({"type":"Connect"})", false, cpfUnknownType, "unsupported message type: \"Connect\""},
        {R"({"type":""})", false, cpfParseError, "message has no non-empty \"type\" field"},
        {R"({"type":1})", false, cpfParseError, "message has no non-empty \"type\" field"},
        {R"({"kind":"connect"})", false, cpfParseError, "message has no non-empty \"type\" field"},
    };
    for (const auto& C : Cases) {
        const TAIClientParseResult R = ParseAIClientMessage(QJsonDocument::fromJson(C.Json).object());
        EXPECT_EQ(R.Ok, C.Ok) << C.Json;
        if (!C.Ok) {
            EXPECT_EQ(R.FailureCode, C.Code) << C.Json;
            EXPECT_EQ(R.Reason, QString::fromUtf8(C.Reason)) << C.Json;
        }
    }
    // Passed as a value, because object() on a document that holds an array would give an empty
    // object and so test a different refusal.
    EXPECT_EQ(ParseAIClientMessage(QJsonValue(QJsonArray{1})).Reason, "message is not a JSON object");
}

TEST(AIClientMessageParser, fillsTheMessageRecords) {
    // The version is written 1.0 and must arrive as the integer 1. The connector version has the
    // wrong type on purpose: this optional field then reads as empty and does not fail the
    // connect, unlike the required ones.
    const auto Connect = ParseAIClientMessage(QJsonDocument::fromJson(
        R"({"type":"connect","protocol_version":1.0,"login":"AI","password":"pw","connector_version":7,"connector_place":"other"})").object());
    ASSERT_TRUE(Connect.Ok);
    EXPECT_EQ(Connect.Message.MessageType, cmtConnect);
    EXPECT_EQ(Connect.Message.Connect.ProtocolVersion, 1);
    EXPECT_EQ(Connect.Message.Connect.Login, "AI");
    EXPECT_EQ(Connect.Message.Connect.Password, "pw");
    EXPECT_EQ(Connect.Message.Connect.ConnectorVersion, "");
    EXPECT_EQ(Connect.Message.Connect.ConnectorPlace, "other");
    const auto Call = ParseAIClientMessage(
        QJsonDocument::fromJson(R"({"type":"tool_call","id":"c1","tool":"whoami","params":{"a":[1]}})").object());
    ASSERT_TRUE(Call.Ok);
    EXPECT_EQ(Call.Message.MessageType, cmtToolCall);
    EXPECT_EQ(Call.Message.ToolCall.Id, "c1");
    EXPECT_EQ(Call.Message.ToolCall.Tool, "whoami");
    EXPECT_EQ(Call.Message.ToolCall.Params, QJsonDocument::fromJson(R"({"a":[1]})").object());
}

TEST(AIFrameEncoder, writesAToolResultStraightAsTheMessageObjectWould) {
    const QString Escapes = QString::fromUtf8("\"\\/\b\t\n\x01 \xC3\xA9 \xF0\x9F\x98\x80");
    // The direct writer must match the object encoder byte for byte, key order included. The cases
    // cover an empty result, escapes in the id and in keys and values, keys given out of order,
    // and a nested object with its own "type" and "id", which must not be confused with the
    // message's.
    const struct {
        QString Id;
        QJsonObject Result;
    } Cases[] = {
        {"42", {}},
        {"7", {{"ok", true}, {"text", "pong"}}},
        {Escapes, {{Escapes, Escapes}}},
        {"", {{"z", 1}, {"a", -2.5}, {"m", QJsonValue()}, {"big", 9007199254740991.0}}},
        {"n", {{"rows", QJsonArray{QJsonObject{{"id", 1}, {"title", "a/b"}}, QJsonArray{}, "x"}},
               {"nested", QJsonObject{{"type", "inner"}, {"id", "not the message's"}}}}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(EncodeToolResultFrame(C.Id, C.Result), EncodeAIFrame(ToolResultMessage(C.Id, C.Result)))
            << C.Id.toStdString();
    // The limit counts the whole message, its line feed left out.
    const QByteArray Empty = EncodeToolResultFrame("1", {{"a", ""}});
    // The message with an empty text is 49 bytes without its line feed, which leaves 1048527 for
    // the text. Measuring it spares the test from counting the envelope by hand.
    const QString Fits(AIFrameLimit - (Empty.size() - 1), u'x');
    EXPECT_EQ(EncodeToolResultFrame("1", {{"a", Fits}}).size(), AIFrameLimit + 1);
    try {
        EncodeToolResultFrame("1", {{"a", Fits + u'x'}});
        FAIL() << "no exception";
    } catch (const EAIMessageTooLarge& E) {
        EXPECT_EQ(E.Bytes(), AIFrameLimit + 1);
    }
}

TEST(AIReplyBuilders, buildTheMessagesAndRefuseCodesOfTheWrongKind) {
    // The expected bytes list the keys alphabetically, the order in which QJsonObject keeps them,
    // whatever order the builder inserts them in.
    EXPECT_EQ(EncodeAIFrame(ConnectOkMessage("x.vexa", "1.0")),
              QByteArray("{\"cancel\":true,\"database\":\"x.vexa\",\"min_protocol_version\":1,\"ok\":true,"
                         "\"protocol_version\":1,\"type\":\"connect_result\",\"vexa_version\":\"1.0\"}\n"));
    EXPECT_EQ(EncodeAIFrame(ConnectRefusedVersionMessage("unsupported_protocol_version", "m")),
              QByteArray("{\"code\":\"unsupported_protocol_version\",\"message\":\"m\",\"min_protocol_version\":1,"
                         "\"ok\":false,\"protocol_version\":1,\"type\":\"connect_result\"}\n"));
    EXPECT_EQ(EncodeAIFrame(ToolErrorMessage("7", "not_found", "No such record.")),
              QByteArray("{\"error\":{\"code\":\"not_found\",\"message\":\"No such record.\"},\"id\":\"7\","
                         "\"type\":\"tool_result\"}\n"));
    EXPECT_EQ(EncodeAIFrame(ToolResultMessage("7", QJsonObject{{"a", 1}})),
              QByteArray("{\"id\":\"7\",\"result\":{\"a\":1},\"type\":\"tool_result\"}\n"));
    // The calls are wrapped in functions so that a throw happens inside the EXPECT macros and not
    // while the table is built. Whether a code is allowed depends on the builder: "internal" is
    // good for a connect refusal and a tool error but not for a protocol error.
    const struct {
        std::function<void()> Build;
        bool Refused;
    } Cases[] = {
        {[] { ConnectRefusedMessage("internal", "m"); }, false},
        {[] { ConnectRefusedMessage("parse_error", "m"); }, true},
        {[] { ConnectRefusedVersionMessage("not_found", "m"); }, true},
        {[] { ToolErrorMessage("1", "internal", "m"); }, false},
        {[] { ToolErrorMessage("1", "auth_failed", "m"); }, true},
        {[] { ToolErrorMessage("1", "unknown_type", "m"); }, true},
        {[] { ProtocolErrorMessage("not_connected", "m"); }, false},
        {[] { ProtocolErrorMessage("internal", "m"); }, true},
        {[] { ProtocolErrorMessage("", "m"); }, true},
    };
    for (size_t i = 0; i < std::size(Cases); ++i) {
        if (Cases[i].Refused)
            EXPECT_THROW(Cases[i].Build(), EAIUnknownErrorCode) << i;
        else
            EXPECT_NO_THROW(Cases[i].Build()) << i;
    }
}
