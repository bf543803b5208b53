/*
 * Checks the connector's building blocks in process: configuration from environment variables,
 * argument validation, UTF-8 conversion, pipe writing, folder splitting, the built program's ELF
 * file and the registered desktop entry. The wider tests walk a table that pairs an input with the
 * exact text or value expected, so a reworded message fails here. Some tests change state of the
 * whole process, through setenv or a signal disposition, and leave part of it in place, so a test
 * that depends on such a setting has to establish it itself. Two tests read the file named by
 * VEXA_MCP_PROGRAM, which must be built before they run.
 */
#include "connector/McpHandOver.h"
#include "connector/McpJson.h"
#include "connector/McpStartup.h"
#include "connector/McpTools.h"

#include "McpTestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <random>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

std::string Utf8(const std::u16string& s) {
    return Utf8Encode(s);
}

// A null Value removes the variable, which is a different case from setting it to blanks. Going
// through here for each variable also keeps a table row from inheriting what the previous row set.
void SetOrUnset(const char* Name, const char* Value) {
    if (Value)
        ::setenv(Name, Value, 1);
    else
        ::unsetenv(Name);
}

TEST(McpConfig, readsTheEnvironmentAsTheRulesSay) {
    // The expected fields show how far reading gets. An invalid activation setting leaves Activate
    // false and the pipe name empty, a bad pipe name leaves only the pipe name empty, and missing
    // credentials leave both filled in. Blanks as activation setting count as unset and give true,
    // while "TRUE" is refused because case matters. The message quotes the value untrimmed, with
    // an inner quote escaped.
    struct Case {
        const char *activate, *pipe, *login, *password;
        TMcpConfigError error;
        bool activateFlag;
        const char* pipeName;
        const char* text;
    } cases[] = {
        {nullptr, nullptr, "ai", "pw", ceNone, true, "vexa-mcp", ""},
        {"true", "a.b", " ai ", "pw", ceNone, true, "a.b", ""},
        {"false", "x_y-1", "ai", "pw", ceNone, false, "x_y-1", ""},
        {"   ", nullptr, "ai", "pw", ceNone, true, "vexa-mcp", ""},
        {"TRUE", nullptr, "ai", "pw", ceInvalidActivate, false, "",
         "Invalid connector configuration: the automatic-start setting must be true or false (got "
         "\"TRUE\")."},
        {"yes", nullptr, "ai", "pw", ceInvalidActivate, false, "",
         "Invalid connector configuration: the automatic-start setting must be true or false (got \"yes\")."},
        {" tru\"e", nullptr, "ai", "pw", ceInvalidActivate, false, "",
         "Invalid connector configuration: the automatic-start setting must be true or false (got \" "
         "tru\\\"e\")."},
        {nullptr, "...", "ai", "pw", ceInvalidPipeName, true, "",
         "Invalid connector configuration: the pipe name must use letters, digits, '.', '_' or '-' only."},
        {nullptr, "a b", "ai", "pw", ceInvalidPipeName, true, "",
         "Invalid connector configuration: the pipe name must use letters, digits, '.', '_' or '-' only."},
        {nullptr, nullptr, "   ", "pw", ceMissingCredentials, true, "vexa-mcp",
         "The AI login and password are not set in the connector settings. Vexa shows them when you create "
         "the AI "
         "assistant user."},
        {nullptr, nullptr, "ai", nullptr, ceMissingCredentials, true, "vexa-mcp",
         "The AI login and password are not set in the connector settings. Vexa shows them when you create "
         "the AI "
         "assistant user."},
    };
    for (const auto& c : cases) {
        SetOrUnset("VEXA_ACTIVATE", c.activate);
        SetOrUnset("VEXA_PIPE_NAME", c.pipe);
        SetOrUnset("VEXA_AI_LOGIN", c.login);
        SetOrUnset("VEXA_AI_PASSWORD", c.password);
        TMcpConfig config;
        ReadConfig(config);
        // The first variable that is set names the row in a failure, so a row with only
        // credentials shows up under its login.
        const std::string label = c.activate ? c.activate : c.pipe ? c.pipe : c.login ? c.login : "-";
        EXPECT_EQ(config.Error, c.error) << label;
        EXPECT_EQ(config.Activate, c.activateFlag) << label;
        EXPECT_EQ(Utf8(config.PipeName), c.pipeName) << label;
        EXPECT_EQ(Utf8(ConfigErrorText(config)), c.text) << label;
        // The login is compared for accepted rows only; the row with " ai " shows that surrounding
        // blanks are trimmed.
        if (c.error == ceNone) {
            EXPECT_EQ(Utf8(config.Login), "ai");
        }
    }
    ::setenv("VEXA_AI_LOGIN", "ai", 1);
    ::setenv("VEXA_AI_PASSWORD", "pw", 1);
    // Length limit of the pipe name: 200 characters pass and 201 are refused. The credentials had
    // to be set again first, because the last table row removed the password and the 200-character
    // case would otherwise end in ceMissingCredentials.
    const std::string longest(200, 'p');
    for (const auto& [name, error] :
         {std::pair{longest, ceNone}, std::pair{longest + "p", ceInvalidPipeName}}) {
        ::setenv("VEXA_PIPE_NAME", name.c_str(), 1);
        TMcpConfig config;
        ReadConfig(config);
        EXPECT_EQ(config.Error, error) << name.size();
    }
    ::unsetenv("VEXA_PIPE_NAME");
}

// Reduces both outcomes of PrepareToolCall to one string: "forward " plus the parameters as JSON
// when the call would go on, or else the text of the immediate result. A null Arguments leaves
// args null, which stands for a call without an arguments object. Arguments that don't parse give
// "<bad test>", so a typo in a row can't pass as a validation result.
std::string Validate(const char* Tool, const char* Arguments) {
    TMcpJsonPtr args;
    if (Arguments && !ParseJson(Utf8Decode(std::string(Arguments)), args)) return "<bad test>";
    TMcpConfig config;
    TMcpJsonPtr params;
    TMcpJsonPtr result = PrepareToolCall(Utf8Decode(std::string(Tool)), args.get(), config, params);
    if (!result) return "forward " + Utf8(JsonToText(*params));
    return Utf8(result->Find(u"content")->GetItem(0)->Find(u"text")->AsString());
}

// Several problems are reported together, one per line: a limit of 1e20 breaks both the integer
// range and the maximum of 100, so two lines are expected. By contrast 2.5 gives just the
// "expected int" line, and 1e400, too large for a double, is reported as Infinity. A missing value
// reads as "undefined" and differs from an explicit null.
TEST(McpToolCatalogue, validatesArgumentsWithTheExactMessages) {
    const std::string head = "MCP error -32602: Input validation error: Invalid arguments for tool ";
    // Dates are checked against the calendar: 2024-02-29 and year 0000 pass as leap years, while
    // 2023-02-29 and 1900-02-29 fail. A lowercase "t", fractional seconds, a trailing "Z" and hour
    // 24 fail as well. An id has at most 20 digits and no leading zero, so "0" passes but "01" and
    // a 21-digit number don't.
    struct Case {
        const char *tool, *arguments;
        std::string expected;
    } cases[] = {
        {"get_note", "{\"id\":5}", head + "get_note: Invalid input: expected string, received number at id"},
        {"get_note", nullptr, head + "get_note: Invalid input: expected object, received undefined"},
        {"get_note", "{}", head + "get_note: Invalid input: expected string, received undefined at id"},
        {"get_note", "{\"id\":null}", head + "get_note: Invalid input: expected string, received null at id"},
        {"search_notes", "{\"query\":\"a\",\"limit\":0}",
         head + "search_notes: Too small: expected number to be >=1 at limit"},
        {"search_notes", "{\"query\":\"a\",\"limit\":2.5}",
         head + "search_notes: Invalid input: expected int, received number at limit"},
        {"search_notes", "{\"query\":\"a\",\"limit\":1e20}",
         head + "search_notes: Too big: expected int to be <=9007199254740991 at limit\nToo big: expected "
                "number to be "
                "<=100 at limit"},
        {"search_notes", "{\"query\":\"a\",\"limit\":-1e20}",
         head + "search_notes: Too small: expected int to be >=-9007199254740991 at limit\nToo small: "
                "expected number "
                "to be >=1 at limit"},
        {"search_notes", "{\"query\":\"a\",\"limit\":1e400}",
         head + "search_notes: Invalid input: expected number, received Infinity at limit"},
        {"search_notes", "{\"query\":\"a\",\"limit\":\"5\"}",
         head + "search_notes: Invalid input: expected number, received string at limit"},
        {"search_notes", "{\"limit\":100,\"query\":\"a\",\"tree_id\":[]}",
         head + "search_notes: Invalid input: expected string, received array at tree_id"},
        {"get_agenda", "{\"scope\":\"Calendar\"}",
         head + "get_agenda: Invalid option: expected one of \"calendar\"|\"tasks\"|\"all\" at scope"},
        {"get_agenda", "{\"include_overdue\":\"true\"}",
         head + "get_agenda: Invalid input: expected boolean, received string at include_overdue"},
        {"get_agenda", "{\"date_from\":\"2023-02-29\",\"date_to\":{}}",
         head + "get_agenda: expected a local ISO 8601 date (YYYY-MM-DD) or date-time without offset (spec "
                "A.1) at "
                "date_from\nInvalid input: expected string, received object at date_to"},
        {"get_agenda", "{\"date_from\":\"2024-02-29\",\"date_to\":\"0000-02-29T23:59:59\"}",
         "forward {\"date_from\":\"2024-02-29\",\"date_to\":\"0000-02-29T23:59:59\"}"},
        {"get_agenda", "{\"date_from\":\"1900-02-29\"}",
         head + "get_agenda: expected a local ISO 8601 date (YYYY-MM-DD) or date-time without offset (spec "
                "A.1) at "
                "date_from"},
        {"get_agenda", "{\"date_from\":\"2024-01-01t10:00:00\"}",
         head + "get_agenda: expected a local ISO 8601 date (YYYY-MM-DD) or date-time without offset (spec "
                "A.1) at "
                "date_from"},
        {"get_agenda", "{\"date_from\":\"2024-01-01T10:00:00.000\"}",
         head + "get_agenda: expected a local ISO 8601 date (YYYY-MM-DD) or date-time without offset (spec "
                "A.1) at "
                "date_from"},
        {"get_agenda", "{\"date_from\":\"2024-01-01T10:00:00Z\"}",
         head + "get_agenda: expected a local ISO 8601 date (YYYY-MM-DD) or date-time without offset (spec "
                "A.1) at "
                "date_from"},
        {"get_agenda", "{\"date_from\":\"2024-01-01T24:00:00\"}",
         head + "get_agenda: expected a local ISO 8601 date (YYYY-MM-DD) or date-time without offset (spec "
                "A.1) at "
                "date_from"},
        {"get_note", "{\"id\":\"0\"}", "forward {\"id\":\"0\"}"},
        {"get_note", "{\"id\":\"01\"}", head + "get_note: id must be a decimal string (spec A.1) at id"},
        {"get_note", "{\"id\":\"123456789012345678901\"}",
         head + "get_note: id must be a decimal string (spec A.1) at id"},
        {"get_note", "{\"id\":\"12345678901234567890\"}", "forward {\"id\":\"12345678901234567890\"}"},
        {"get_note", "{\"id\":\"-1\"}", head + "get_note: id must be a decimal string (spec A.1) at id"},
        {"search_contacts", "{\"zzz\":1,\"limit\":3,\"query\":\"q\"}",
         "forward {\"query\":\"q\",\"limit\":3}"},
        {"exit_vexa", "{\"force\":true}", "forward {}"},
        {"exit_vexa", nullptr, "forward {}"},
        {"whoami_and_permissions", "{\"x\":[1]}", "forward {}"},
        {"Get_Note", "{\"id\":\"1\"}", "MCP error -32602: Tool Get_Note not found"},
    };
    // The rows expecting "forward" also fix what is passed on: unknown arguments such as "zzz" are
    // dropped without an error, and query comes before limit even though the call gave limit
    // first.
    for (const auto& c : cases)
        EXPECT_EQ(Validate(c.tool, c.arguments), c.expected)
            << c.tool << " " << (c.arguments ? c.arguments : "-");
}

// The arguments are valid here, so the bad pipe name is the only reason for an immediate result.
TEST(McpToolCatalogue, configurationErrorComesAfterValidation) {
    TMcpConfig config;
    config.Error = ceInvalidPipeName;
    TMcpJsonPtr args, params;
    ASSERT_TRUE(ParseJson(u"{\"id\":\"1\"}", args));
    TMcpJsonPtr result = PrepareToolCall(u"get_note", args.get(), config, params);
    ASSERT_TRUE(result);
    // No parameters may be handed out along with an immediate result, since a caller forwards what
    // it finds there.
    EXPECT_EQ(params, nullptr);
    EXPECT_EQ(
        Utf8(JsonToText(*result)),
        "{\"content\":[{\"type\":\"text\",\"text\":\"Invalid connector configuration: the pipe name must use "
        "letters, digits, '.', '_' or '-' only.\"}],\"isError\":true}");
    // 14 is the last index of the 15 tools. The lookup is case-sensitive and returns -1 for an
    // unknown name.
    EXPECT_EQ(FindTool(u"exit_vexa"), 14);
    EXPECT_EQ(FindTool(u"EXIT_VEXA"), -1);
}

// A valid but cut-off start of a sequence becomes one replacement character: E2 82 gives one, and
// a "y" after it survives. Where the second byte is already impossible, each byte is replaced by
// itself: after ED the byte A0 isn't allowed, so ED A0 80 gives three, and F4 90 80 80, beyond
// U+10FFFF, gives four.
TEST(McpStartup, convertsUtf8WithReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"a\xc3\xa9", u"a\u00e9"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"\xff", u"\ufffd"},
        {"\xc3", u"\ufffd"},
        {"\xe2\x82", u"\ufffd"},
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"}, // an encoded surrogate
        {"\xc0\xaf", u"\ufffd\ufffd"},           // an overlong form
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
        {"x\xe2\x82y", u"x\ufffdy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8Decode(c.bytes), c.text) << c.bytes;
    // A lone surrogate has no UTF-8 form, so it is written as EF BF BD, the encoding of U+FFFD,
    // and the text after it is kept.
    EXPECT_EQ(Utf8Encode(std::u16string(1, char16_t(0xD800)) + u"a"), "\xef\xbf\xbd"
                                                                      "a");
    // The surrogate pair has to be joined into one four-byte sequence, not encoded as two halves.
    EXPECT_EQ(Utf8Encode(u"\U0001F600\u00e9"), "\xf0\x9f\x98\x80\xc3\xa9");
    // A part of a buffer: a sequence cut at the end is one replacement.
    EXPECT_EQ(Utf8Decode("xx\xc3\xa9\xc3\xa9", 2, 3), u"\u00e9\ufffd");
}

TEST(McpStartup, writeAllReportsAClosedReader) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. Once
    // it is ignored, the write fails with an error instead, and WriteAll can report it.
    std::signal(SIGPIPE, SIG_IGN);
    // Nobody reads the pipe yet, so the text must be small enough for its buffer; a much larger
    // one would block here forever.
    EXPECT_TRUE(WriteAll(ends[1], std::string(1000, 'a')));
    ::close(ends[0]);
    EXPECT_FALSE(WriteAll(ends[1], "abc"));
    ::close(ends[1]);
}

TEST(McpStartup, recognisesExtensionFolders) {
    // The parent folder must be named "Claude Extensions" in any letter case. The root is what
    // lies above it and the name is the folder below it, with a trailing slash ignored. "/x/Claude
    // Extensions" fails because no folder follows, and a relative path fails too.
    struct Case {
        const char* folder;
        bool valid;
        const char *root, *name;
    } cases[] = {
        {"/home/u/.config/Claude/Claude Extensions/local.vexa", true, "/home/u/.config/Claude", "local.vexa"},
        {"/x/claude extensions/v/", true, "/x", "v"},
        {"/x/Claude Extensions", false, "", ""},
        {"/x/Other/v", false, "", ""},
        {"relative", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string root, name;
        EXPECT_EQ(SplitExtensionDir(c.folder, root, name), c.valid) << c.folder;
        if (c.valid) {
            EXPECT_EQ(root, c.root);
            EXPECT_EQ(name, c.name);
        }
    }
}

// The libraries the program needs: the C and C++ runtimes and nothing else.
TEST(McpStartup, programNeedsOnlyTheRuntimeLibraries) {
    QFile program(QStringLiteral(VEXA_MCP_PROGRAM));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    // The file must hold a whole ELF header before one is copied out of it.
    ASSERT_GE(bytes.size(), static_cast<qsizetype>(sizeof(Elf64_Ehdr)));
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.constData(), sizeof header);
    // The section table must lie inside the file, or the copy below would read past the buffer.
    ASSERT_LE(header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr), static_cast<uint64_t>(bytes.size()));
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.constData() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    std::vector<std::string> needed;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_DYNAMIC) continue;
        // In a dynamic section, sh_link is the index of the string table that holds its names;
        // at() throws if that index is out of range.
        const Elf64_Shdr& strings = sections.at(s.sh_link);
        // Steps through whole entries only, so a partial one at the end of the section is left
        // alone.
        for (uint64_t at = s.sh_offset; at + sizeof(Elf64_Dyn) <= s.sh_offset + s.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.constData() + at, sizeof entry);
            // A DT_NEEDED entry holds an offset into the string table, where the NUL-terminated
            // library name starts.
            if (entry.d_tag == DT_NEEDED)
                needed.emplace_back(bytes.constData() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    // With an empty list the loop below would pass without having checked anything.
    EXPECT_FALSE(needed.empty());
    // These names must match exactly. The sanitizer libraries are matched by prefix, as rfind with
    // position 0 finds a match only at the start, so their version suffix doesn't matter.
    const std::set<std::string> runtime{
        "libc.so.6",      "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "ld-linux-x86-64.so.2",
        "libpthread.so.0"};
    // A sanitizer build brings the sanitizers' runtimes too.
    for (const auto& library : needed)
        EXPECT_TRUE(runtime.count(library) || library.rfind("libasan.so", 0) == 0 ||
                    library.rfind("libubsan.so", 0) == 0)
            << library;
}

// Damaged section tables never read past the file: they give no version.
TEST(McpStartup, readsTheVersionOfIntactFilesOnlyWithoutOverrunning) {
    QFile program(QStringLiteral(VEXA_MCP_PROGRAM));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray intact = program.readAll();
    TMcpTestEnvironment env;
    const std::string path = env.Root() + "/candidate";
    // Rewrites the same candidate file for each call. A failed write also returns false, like a
    // file without a version.
    auto check = [&](const QByteArray& Bytes, unsigned& Major, std::string& Version, std::string& Name) {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Bytes) != Bytes.size())
            return false;
        // Closing flushes QFile's buffer, so that ReadFileVersion sees the complete file.
        f.close();
        return ReadFileVersion(path, Major, Version, Name);
    };
    // Starts at a wrong value, so the 1 expected below has to come from the file.
    unsigned major = 9;
    std::string version, name;
    ASSERT_TRUE(check(intact, major, version, name));
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(version, "1.0.0");
    EXPECT_EQ(name, "Vexa AI Connector");
    // A path that doesn't exist and a folder must both be refused.
    EXPECT_FALSE(ReadFileVersion(env.Root() + "/missing", major, version, name));
    EXPECT_FALSE(ReadFileVersion(env.Root(), major, version, name));
    // The ELF header's section fields, and the section table itself.
    std::mt19937 random(3);
    // Offsets in the 64-bit ELF header: the lower and upper half of e_shoff, then e_shentsize,
    // e_shnum and e_shstrndx.
    const qsizetype headerFields[] = {0x28, 0x2c, 0x3a, 0x3c, 0x3e};
    qsizetype sectionTable = 0;
    // Reads e_shoff, the file offset of the section table, from the undamaged copy.
    std::memcpy(&sectionTable, intact.constData() + 0x28, sizeof(uint64_t));
    // The generator has a fixed seed, so the same 300 damaged files come up in each run with the
    // same program and a failure can be repeated.
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = intact;
        for (int e = 0; e < 3; ++e) {
            // Odd rounds hit one of the first two bytes of a header field. Even rounds hit the
            // first 2048 bytes of the section table, which is 32 headers of 64 bytes.
            qsizetype at = round % 2 ? headerFields[random() % 5] + static_cast<qsizetype>(random() % 2)
                                     : sectionTable + static_cast<qsizetype>(random() % 2048);
            // The table may end less than 2048 bytes before the end of the file, so a position
            // past it is skipped.
            if (at < damaged.size()) damaged[at] = static_cast<char>(random());
        }
        // Every seventh round also cuts the file to a random length, from empty to one byte short.
        if (round % 7 == 0)
            damaged.truncate(static_cast<qsizetype>(random() % static_cast<uint32_t>(damaged.size())));
        // The damage may miss everything the reader needs, so success is allowed, but then the
        // name must be right.
        if (check(damaged, major, version, name)) {
            EXPECT_EQ(name, "Vexa AI Connector");
        } else {
            // The strings may still hold the result of an earlier round, so a failing read has to
            // clear them.
            EXPECT_TRUE(version.empty() && name.empty());
        }
    }
}

TEST(McpStartup, readsTheRegisteredHandlerAsItsDesktopEntryWritesIt) {
    TMcpTestEnvironment env;
    // Points this process at the test environment's folders, so that the lookup below doesn't
    // depend on the user's own settings.
    for (const auto& [k, v] : env.Vars)
        ::setenv(k.c_str(), v.c_str(), 1);
    // No handler is registered yet, which gives an empty path and not an error.
    EXPECT_EQ(RegisteredProgramPath(), "");
    // The entry lists two handlers, but only vexa.desktop is created below, so the path has to
    // come from the first.
    QFile mime(QString::fromStdString(env.Vars["XDG_CONFIG_HOME"] + "/mimeapps.list"));
    ASSERT_TRUE(mime.open(QIODevice::WriteOnly));
    mime.write("[Default Applications]\nx-scheme-handler/vexaai=vexa.desktop;other.desktop;\n");
    mime.close();
    // In the system folder, so the XDG_DATA_DIRS list is searched too.
    QDir().mkpath(QString::fromStdString(env.Vars["XDG_DATA_DIRS"] + "/applications"));
    // Two layers of escapes are undone, first those of desktop entry strings and then those of a
    // quoted argument. In the second row the C literal puts four backslashes in the file; the
    // first layer leaves two and the second one. "%%" becomes "%", an unquoted blank ends the
    // path, as in "/opt/Program", a leading "\s" is a skipped blank, and a missing closing quote
    // is tolerated.
    struct Case {
        const char* exec;
        const char* path;
    } cases[] = {
        {"\"/opt/Vexa \\\\\"Pro\\\\\" \\\\$x 100%%/VexaPro\" %u", "/opt/Vexa \"Pro\" $x 100%/VexaPro"},
        {"\"/opt/a\\\\\\\\b/VexaPro\"", "/opt/a\\b/VexaPro"},
        {"/opt/Program Files/VexaPro %u", "/opt/Program"},
        {"\\s /opt/x%%/VexaPro", "/opt/x%/VexaPro"},
        {"\"/opt/unclosed/VexaPro", "/opt/unclosed/VexaPro"},
    };
    for (const auto& c : cases) {
        // Each row overwrites the same entry, so the path must be read afresh on every call.
        QFile desktop(QString::fromStdString(env.Vars["XDG_DATA_DIRS"] + "/applications/vexa.desktop"));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The action group comes first with its own Exec line, which must be passed over in favour
        // of the one under [Desktop Entry].
        desktop.write(QByteArray("[Desktop Action x]\nExec=/wrong\n[Desktop Entry]\nName=Vexa\nExec=") +
                      c.exec + "\n");
        desktop.close();
        EXPECT_EQ(RegisteredProgramPath(), c.path) << c.exec;
    }
}

} // namespace
