// Our driver of the frame reader's fuzz target, for builds without
// libFuzzer: runs the seeds, then a mutation batch from a fixed random seed
// for at most the given seconds (--seconds N, default 5) or --runs N inputs.
#include "testing/FuzzDriverLoop.h"

#include <QCoreApplication>
#include <QByteArray>

#include <vector>

namespace {
// Supplies RunDriver with seeds, tokens and a mutation step for the frame reader's fuzz target.
// Every seed is one leading byte followed by newline-ended lines, the layout
// LLVMFuzzerTestOneInput takes apart, and the mutation step keeps to it by treating the first byte
// separately from the rest.
QByteArray FrameFuzzWith(char Seed, const QByteArray& Body) { return QByteArray(1, Seed) + Body; }

// The seeds cover a session with the accepted login, malformed lines without a valid connect,
// refused connects, and 3000 open braces for deep nesting. The bodies are C strings, which a real
// zero byte would cut short, so that character appears only as a JSON escape.
std::vector<QByteArray> FrameFuzzSeeds() {
    return {
        FrameFuzzWith(0, "{\"type\":\"connect\",\"protocol_version\":1,\"login\":\"AI\",\"password\":\"pw\","
                         "\"connector_version\":\"1.0.0\",\"connector_place\":\"claude_extension\"}\n"
                         "{\"type\":\"tool_call\",\"id\":\"1\",\"tool\":\"echo\",\"params\":{\"a\":[1,2.5,\"\\u00e9\"]}}\r\n"
                         "{\"type\":\"tool_call\",\"id\":\"2\",\"tool\":\"fail\",\"params\":{\"code\":\"not_found\"}}\n"
                         "{\"type\":\"tool_call\",\"id\":\"3\",\"tool\":\"fail\",\"params\":{\"code\":\"parse_error\"}}\n"
                         "{\"type\":\"connect\",\"protocol_version\":1,\"login\":\"AI\",\"password\":\"pw\"}\n"
                         "{\"type\":\"disconnect\"}\n"),
        FrameFuzzWith(1, "{\"type\":\"tool_call\",\"id\":\"x\",\"tool\":\"nope\"}\n\n \r\n{\"type\":\"Connect\"}\n"
                         "{\"type\":1}\n{'a':1}\n{\"a\":1,}\n/*c*/{}\n[1]\n\xEF\xBB\xBF{}\n{\"a\":\"\xFF\"}\n"),
        FrameFuzzWith(2, "{\"type\":\"connect\",\"protocol_version\":2,\"login\":\"AI\",\"password\":\"pw\"}\n"
                         "{\"type\":\"connect\",\"protocol_version\":1.0,\"login\":\"\",\"password\":\"\"}\n"
                         "{\"type\":\"connect\",\"protocol_version\":1,\"login\":\"AI\",\"password\":\"no\"}\n"),
        FrameFuzzWith(3, "{\"type\":\"connect\",\"protocol_version\":1,\"login\":\"AI\",\"password\":\"pw\"}\n"
                         "{\"type\":\"tool_call\",\"id\":\"\\ud83d\\ude00\",\"tool\":\"echo\",\"params\":{\"s\":\"\\u0000\\\"\\\\/\"}}\n"
                         "{\"type\":\"tool_call\",\"id\":\"1\",\"tool\":\"echo\",\"params\":null}\n" +
                             QByteArray(3000, '{') + "\n"),
    };
}

// The byte tokens mix valid UTF-8 with overlong, surrogate, truncated and out-of-range sequences,
// which exercises the target's comparison of its own UTF-8 check with Qt's.
const std::vector<const char*> FrameFuzzTokens = {
    "\n", "\r\n", "\r", "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u", "\\ud800", "'", "//", "/*", "\xFF", "\xC0\xAF",
    "\xED\xA0\x80", "\xE2\x82", "\xEF\xBB\xBF", "\xF4\x90\x80\x80", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF",
    "\xC3\xA9", "\xF4\x8F\xBF\xBF", "\xE0\x9F\xBF", "null", "true", "1.5", "9007199254740992", "\"type\"", "\"connect\"",
    "\"tool_call\"", "\"disconnect\"", "\"params\"", "\"protocol_version\"", "\"password\"", "\"id\"", "\"tool\"",
    "\"echo\"", "\"fail\"", "\"code\"", "\"internal\""};
} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    return vexafuzz::RunDriver(argc, argv, "frame reader", FrameFuzzSeeds(), FrameFuzzTokens,
                               [](QByteArray& In, std::mt19937& Rng) {
                                   // In must hold at least one byte, for In[0] and for the
                                   // remainder by its size. The insert position runs from 1 to the
                                   // size, so with 10 bytes it is 1 to 10: the leading byte stays
                                   // in front, and the last position appends.
                                   if (Rng() % 8 == 0) In[0] = char(Rng());
                                   // Now and then a line long enough to meet the frame limit.
                                   if (Rng() % 64 == 0) In.insert(1 + qsizetype(Rng() % quint32(In.size())),
                                                                  QByteArray(1048580, 'x'));
                               });
}
