// Our driver of the TOML edits' fuzz target for builds without libFuzzer.
#include "testing/FuzzDriverLoop.h"

#include <QCoreApplication>

namespace {
// The result is never empty: TomlSeed("") gives a single zero byte, and any other body starts at
// index 1. A body written as a literal is converted as a C string, so it would end at its first
// NUL.
QByteArray TomlSeed(const QByteArray& Body) {
    // The count-and-character constructor is needed here, because the literal "\0" would convert
    // to an empty array and drop the leading byte.
    return QByteArray(1, '\0') + Body;
}

std::vector<QByteArray> TomlFuzzSeeds() {
    // Backslashes pass through two layers of escaping. In the fourth seed, four in the C++ source
    // become two in the TOML basic string, which stand for one, while the single-quoted args path
    // holds its single backslashes literally. In the last seed, the five quotes after "line" are
    // two of content plus the closing three, and the final header has two key parts, q.t and l,
    // not three.
    return {
        TomlSeed(""),
        TomlSeed("model = \"o3\"\r\n# servers\r\n[mcp_servers.other]\r\ncommand = 'x'\r\nargs = [\"a\", # "
                 "c\r\n 'b',]\r\n"),
        TomlSeed("[mcp_servers.Vexa]\ncommand = '/opt/vexa-mcp'\n\n[mcp_servers.Vexa.env]\nVEXA_AI_PASSWORD "
                 "= 'x'\n# end\n"),
        TomlSeed("[mcp_servers.vexa]\ncommand = \"C:\\\\P\\\\vexa-mcp\\\\node.exe\"\nargs = "
                 "['C:\\P\\vexa-mcp\\dist\\server.js']\n"
                 "[mcp_servers.vexa.env]\nVEXA_AI_PASSWORD = \"\\u00e9\\x41\\e\"\n"),
        TomlSeed("a = \"\"\"multi\n\"\"line\"\"\"\"\"\nb = '''x'''\nt = {x = 1,\n y = [1,2], # c\n z = {}}\n"
                 "d = 1979-05-27 07:32:00Z\n[[arr]]\nk = true\n[ \"q.t\" . 'l' ]\n"),
    };
}

const std::vector<const char*> TomlFuzzTokens = {"\n",
                                                 "\r\n",
                                                 "\r",
                                                 "[",
                                                 "]",
                                                 "[[",
                                                 "]]",
                                                 "{",
                                                 "}",
                                                 ",",
                                                 "=",
                                                 ".",
                                                 "#",
                                                 "\"",
                                                 "'",
                                                 "\"\"\"",
                                                 "'''",
                                                 "\\",
                                                 "\\u",
                                                 "\\uD800",
                                                 "\\U0010FFFF",
                                                 "\\U00110000",
                                                 "\\x4",
                                                 "\\e",
                                                 "mcp_servers",
                                                 "Vexa",
                                                 "vexa",
                                                 "mcp_servers.Vexa",
                                                 "[mcp_servers.Vexa]",
                                                 "[mcp_servers.vexa]",
                                                 "[mcp_servers.Vexa.env]",
                                                 "command = ",
                                                 "args = ",
                                                 "vexa-mcp",
                                                 "vexa-mcp/node",
                                                 "dist\\server.js",
                                                 "2024-01-02 ",
                                                 "1",
                                                 " ",
                                                 "\t",
                                                 "\"\"\"\"\"\""};
} // namespace

int main(int argc, char** argv) {
    // App keeps a reference to argc, and Qt may remove arguments it recognises, so constructing it
    // first means RunDriver gets what remains.
    QCoreApplication App(argc, argv);
    // RunDriver's result becomes the process exit code.
    return vexafuzz::RunDriver(argc, argv, "toml", TomlFuzzSeeds(), TomlFuzzTokens);
}
