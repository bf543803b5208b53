/*
 * Checks the TOML reader and the edits built on it, which work on text in memory.
 * ReadTomlStatements cuts a text into statements whose offsets follow each other without a gap,
 * and throws on what it does not accept; CheckTomlStatements turns that into a code. The edits
 * take the old text and fill Out only when their code is 0. The other codes are 1 for nothing to
 * change, 2 for another program's entry, 3 for an entry not written as plain tables and 4 for a
 * text that is not TOML. The last tests hand edited files to Python's tomllib as an independent
 * reader.
 */
#include "ai/host/ChatGPTToml.h"
#include "testing/OutsideJudge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QString Lf(const char* S) {
    return QString::fromUtf8(S);
}
// The source must be in LF style: a CR LF already in it would become CR CR LF.
QString Crlf(const char* S) {
    return QString::fromUtf8(S).replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

QString TestBlock() {
    QString Password = QStringLiteral("pw");
    return ChatGPTServerBlock(QStringLiteral("/opt/vexa/vexa-mcp"), QStringLiteral("AI"), Password);
}

// The same block as TestBlock returns, in LF style and without a final break; it takes the place
// of @ in the expected texts of the edit test. The values the caller passes stand in literal
// quotes, the fixed words in basic ones.
const char* const KBlockLf =
    "[mcp_servers.Vexa]\ncommand = '/opt/vexa/vexa-mcp'\ntool_timeout_sec = 150\n"
    "default_tools_approval_mode = \"writes\"\n\n[mcp_servers.Vexa.env]\nVEXA_AI_LOGIN = 'AI'\n"
    "VEXA_AI_PASSWORD = 'pw'\nVEXA_ACTIVATE = \"false\"";

std::string S(const QString& Q) {
    return Q.toStdString();
}

} // namespace

TEST(ChatGPTTomlTest, serverBlockHasNineCrLfLinesAndWipesThePassword) {
    // The apostrophe cannot stand in a literal string, so the password line is expected in basic
    // quotes while path and login keep literal ones.
    QString Password = QStringLiteral("se'cret");
    const QString Block = ChatGPTServerBlock(QStringLiteral("/a b/vexa-mcp"), QStringLiteral("AI"), Password);
    EXPECT_TRUE(Password.isEmpty());
    const QStringList Lines = Block.split(QLatin1String("\r\n"));
    // Nine parts mean eight breaks: none follows the last line, so PutServerBlock adds the final
    // one.
    ASSERT_EQ(Lines.size(), 9);
    EXPECT_EQ(S(Lines[0]), "[mcp_servers.Vexa]");
    EXPECT_EQ(S(Lines[1]), "command = '/a b/vexa-mcp'");
    EXPECT_EQ(S(Lines[2]), "tool_timeout_sec = 150");
    EXPECT_EQ(S(Lines[3]), "default_tools_approval_mode = \"writes\"");
    EXPECT_EQ(S(Lines[4]), "");
    EXPECT_EQ(S(Lines[5]), "[mcp_servers.Vexa.env]");
    EXPECT_EQ(S(Lines[6]), "VEXA_AI_LOGIN = 'AI'");
    EXPECT_EQ(S(Lines[7]), "VEXA_AI_PASSWORD = \"se'cret\"");
    EXPECT_EQ(S(Lines[8]), "VEXA_ACTIVATE = \"false\"");
    EXPECT_FALSE(Block.contains(QLatin1Char('\n') + QString()) && Block.endsWith(QLatin1Char('\n')));
}

TEST(ChatGPTTomlTest, quotesLiteralUnlessApostropheOrControlCharacters) {
    const struct {
        const char16_t* In;
        const char* Out;
    } Cases[] = {
        {u"C:\\Program Files\\x", "'C:\\Program Files\\x'"},
        {u"", "''"},
        {u"it's", "\"it's\""},
        {u"a\tb", "\"a\\tb\""},
        {u"\b\n\f\r", "\"\\b\\n\\f\\r\""},
        {u"q\"'\\", "\"q\\\"'\\\\\""},
        {u"\x01\x1f\x7f", "\"\\u0001\\u001F\\u007F\""},
        {u"\u00e9\u20ac", "'\u00e9\u20ac'"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(S(TomlQuote(QString::fromUtf16(C.In))), C.Out) << C.Out;
}

TEST(ChatGPTTomlTest, readerAcceptsTheSubsetAndRefusesViolations) {
    const struct {
        const char* Text;
        bool Ok;
    } Cases[] = {
        {"", true},
        {"a = 1\r\n", true},
        {"a = 1\rb = 2\n", false},
        {"# c\r", false},
        {"a = \"unterminated\n", false},
        {"a = 'unterminated\n", false},
        {"a = \"bad \\q escape\"\n", false},
        {"a = \"\\uD800\"\n", false},
        {"a = \"\\U00110000\"\n", false},
        {"a = \"\\U0001F600 \\e \\x41 \\xfF\"\n", true},
        {"a = \"\"\"x\"\"\"\"\"\n", true},
        {"a = \"\"\"x\"\"\"\"\"\"\n", false},
        {"a = '''x\n''y'''\n", true},
        {"a = \"\"\"never closed\n", false},
        {"\"\"\"k\"\"\" = 1\n", false},
        {"[table\n", false},
        {"[[arr]\n", false},
        {"[ a . \"b.c\" . 'd' ] # c\n", true},
        {"a = [1, # c\n  2,\n]\n", true},
        {"a = [1 2]\n", false},
        {"a = [\n", false},
        {"a = {x = 1,\n y = {z = 'w'}}\n", true},
        {"a = {x = 1\n", false},
        {"a =\n", false},
        {"a = 1979-05-27 07:32:00Z\n", true},
        {"a = 1979-05-27 x\n", false},
        {"a = 1 # comment\n", true},
        {"a = 1 b\n", false},
        {"=1\n", false},
        {"key with space = 1\n", false},
        {"   \t", true},
    };
    for (const auto& C : Cases) {
        TTomlStatements St;
        const int Code = CheckTomlStatements(Lf(C.Text), St);
        // The reader's exception becomes code 4 here; the direct call below must throw for the
        // same text.
        EXPECT_EQ(Code, C.Ok ? 0 : 4) << C.Text;
        if (!C.Ok) {
            EXPECT_THROW(ReadTomlStatements(Lf(C.Text)), ETomlRead) << C.Text;
        }
    }
    // The text has no line break, so the string runs into the end, and FAIL catches a reader that
    // returns. The message is the bare phrase without any of the text read, which in a real
    // settings file holds a password.
    try {
        ReadTomlStatements(QStringLiteral("a = 'x"));
        FAIL();
    } catch (const ETomlRead& E) {
        EXPECT_EQ(S(E.Message()), "not TOML");
    }
}

TEST(ChatGPTTomlTest, statementsCarryPathsSpansAndStoredValues) {
    // Seven statements, numbered from 0: x, the server's header, command, args, other, the env
    // header and K. The server is written in lower case and in quotes, and its header still counts
    // as Ours.
    const QString Text =
        Lf("x = 1\n[mcp_servers.\"vexa\"]\ncommand = \"/a/vexa-mcp\\u0041\"\nargs = ['one']\nother = 'o'\n"
           "[mcp_servers.vexa.env]\nK = 'v'\n");
    const TTomlStatements St = ReadTomlStatements(Text);
    ASSERT_EQ(St.size(), 7u);
    EXPECT_EQ(St[0].Kind, TTomlKind::tkKeyValue);
    EXPECT_FALSE(St[0].Ours);
    EXPECT_EQ(St[1].Kind, TTomlKind::tkTable);
    EXPECT_TRUE(St[1].Ours);
    // The name's span includes its quotes, so replacing the span replaces the name as written.
    EXPECT_EQ(S(Text.mid(St[1].NameFirst, St[1].NameLast - St[1].NameFirst)), "\"vexa\"");
    EXPECT_EQ(S(TomlValueText(Text, St[2])), "/a/vexa-mcpA");
    EXPECT_TRUE(St[2].Str);
    // An array that holds a single string is marked, and its text can be read like a plain
    // string's.
    EXPECT_TRUE(St[3].OneStr);
    EXPECT_EQ(S(TomlValueText(Text, St[3])), "one");
    EXPECT_EQ(S(TomlValueText(Text, St[4])), "o");
    EXPECT_TRUE(TomlValueText(Text, St[0]).isEmpty());
    EXPECT_TRUE(TomlValueText(Text, St[1]).isEmpty());
    // A key's path starts with the parts of the table it stands in, and PathSize counts them too:
    // three from the header and one of its own make 4.
    EXPECT_EQ(TomlPath(Text, St, St[6]), QStringList({"mcp_servers", "vexa", "env", "K"}));
    EXPECT_EQ(TomlPath(Text, St, St[1]), QStringList({"mcp_servers", "vexa"}));
    EXPECT_EQ(TomlPath(Text, St, St[0]), QStringList({"x"}));
    EXPECT_EQ(St[6].PathSize, 4);
    EXPECT_EQ(S(TomlPathPart(Text, St[1], 1)), "vexa");
    EXPECT_TRUE(TomlPathPart(Text, St[1], 2).isEmpty());
    EXPECT_EQ(S(Text.mid(St[6].ValueFirst, St[6].ValueLast - St[6].ValueFirst)), "'v'");
    EXPECT_EQ(St[6].Last, Text.size());
    // No character belongs to two statements or to none, so an edit can copy or drop whole
    // statements by their offsets.
    for (size_t i = 1; i < St.size(); ++i)
        EXPECT_EQ(St[i].First, St[i - 1].Last);
}

// Values of every shape right after "key = ": read or refused, the value's
// span, whether it is a single-line string and what it stores.
TEST(ChatGPTTomlTest, valueShapesAfterTheKeyKeepTheirSpanAndKind) {
    const struct {
        const char* Line;
        bool Read;
        const char* Value; // the value's span as written
        // True for a string on one line in either kind of quotes, empty ones included. Strings in
        // triple quotes give false and store nothing, even when they are empty.
        bool Str;
        // In literal quotes the backslash is an ordinary character, so 'C:\dir\' ends at its last
        // apostrophe and keeps both backslashes.
        const char* Stored;
    } Cases[] = {
        {"k = 'a b'", true, "'a b'", true, "a b"},
        {"k = ''", true, "''", true, ""},
        {"k = \"\"", true, "\"\"", true, ""},
        {"k = \"t\\u00e9\\\"\"  # note", true, "\"t\\u00e9\\\"\"", true, "t\u00e9\""},
        {"k = 'C:\\dir\\'", true, "'C:\\dir\\'", true, "C:\\dir\\"},
        {"k = '''a\n'b'''", true, "'''a\n'b'''", false, ""},
        {"k = \"\"\"a\n\"b\"\"\"", true, "\"\"\"a\n\"b\"\"\"", false, ""},
        {"k = ''''''", true, "''''''", false, ""},
        {"k = '''a''''''", false, "", false, ""},
        {"k = '''", false, "", false, ""},
        {"k = 'a", false, "", false, ""},
        {"k = 'a\n'", false, "", false, ""},
        {"k = 'a\r\n'", false, "", false, ""},
        {"k = \"a\\q\"", false, "", false, ""},
        {"k = \"\\ud800\"", false, "", false, ""},
        {"k = 'a'b", false, "", false, ""},
        {"k = 'a' 'b'", false, "", false, ""},
        {"k = 'a'\t# c", true, "'a'", true, "a"},
        {"k = ['a']", true, "['a']", false, "a"},
        {"k = { a = 'b' }", true, "{ a = 'b' }", false, ""},
        {"k = 12", true, "12", false, ""},
        {"k = true # yes", true, "true", false, ""},
        {"k = 1979-05-27 07:32:00Z", true, "1979-05-27 07:32:00Z", false, ""},
        {"k = 1979-05-27 x", false, "", false, ""},
        {"k = 1979-05-27", true, "1979-05-27", false, ""},
        {"k = 1,2", false, "", false, ""},
        {"k = 1]", false, "", false, ""},
        {"k = ", false, "", false, ""},
        {"k =", false, "", false, ""},
        {"k = #", false, "", false, ""},
        {"k =  'x'", true, "'x'", true, "x"},
        {"k='x'", true, "'x'", true, "x"},
        {"k = '", false, "", false, ""},
        {"k = \"", false, "", false, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        // A second statement follows, so a value that ran past its line break would swallow z = 1
        // and the count of two would not hold. The break is CR LF even where the tested value
        // contains a bare LF.
        const QString Text = Lf(C.Line) + QLatin1String("\r\nz = 1\r\n");
        TTomlStatements St;
        try {
            St = ReadTomlStatements(Text);
        } catch (const ETomlRead&) {
            EXPECT_FALSE(C.Read);
            continue;
        }
        ASSERT_TRUE(C.Read);
        ASSERT_EQ(St.size(), 2u);
        EXPECT_EQ(St[0].Kind, TTomlKind::tkKeyValue);
        EXPECT_EQ(S(Text.mid(St[0].ValueFirst, St[0].ValueLast - St[0].ValueFirst)), C.Value);
        EXPECT_EQ(St[0].Str, C.Str);
        EXPECT_EQ(S(TomlValueText(Text, St[0])), C.Stored);
        EXPECT_EQ(St[1].First, St[0].Last);
    }
}

// Keys, strings and comments are scanned many characters at a time: a stop
// at every place in a run of sixteen, characters beyond Latin-1 and from
// U+8000 on (neither a key character nor a delimiter), and an escape after
// a long run are read as one character at a time would read them. Values
// inside arrays and inline tables are taken by the same rules as after the
// key. Each line is read before "z = 1" in both line-break styles.
TEST(ChatGPTTomlTest, longRunsWideCharactersAndNestedValuesReadAlike) {
    // Keys of 16, 15 and 17 characters end at, before and behind the limit of one run. The at
    // sign, backtick, opening brace, slash and colon are the ASCII neighbours of A, a, z, 0 and 9,
    // so a range check that is off by one would accept them in a key.
    const struct {
        // Several wide characters share their low byte with an ASCII one: U+0161 ends in 61, the
        // letter a; U+0122 and U+2222 in 22, the quote; U+0127 in 27, the apostrophe; U+010D in
        // 0D, the carriage return. A scan that compared only eight bits would take them for key
        // characters or delimiters.
        const char16_t* Line;
        bool Read;
        const char16_t* Key;    // the key's last part as written, when read
        // For an array that begins with a string this is that string, however many elements
        // follow; for an inline table it is empty.
        const char16_t* Stored; // TomlValueText
    } Cases[] = {
        {u"abcdefghijklmnop = 1", true, u"abcdefghijklmnop", u""},
        {u"abcdefghijklmno = 1", true, u"abcdefghijklmno", u""},
        {u"abcdefghijklmnopq = 1", true, u"abcdefghijklmnopq", u""},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789-az = 1", true, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789-az", u""},
        {u"abcdefgh\u0161ijklmnop = 1", false, u"", u""},
        {u"abcdefghijklmno\u4e2d = 1", false, u"", u""},
        {u"abcdefghijklmno\u0041 = 1", true, u"abcdefghijklmnoA", u""},
        {u"abcdefghijklmno\u00ff = 1", false, u"", u""},
        {u"abcdefghijklm@o = 1", false, u"", u""},
        {u"abcdefghijklmno` = 1", false, u"", u""},
        {u"abcdefghijklmno{ = 1", false, u"", u""},
        {u"abcdefghijklmno/ = 1", false, u"", u""},
        {u"abcdefghijklmno: = 1", false, u"", u""},
        {u"k = '0123456789abcde\u0161\u4e2d\uffff\u8000\u00ff\u0127\u010d'", true, u"k",
         u"0123456789abcde\u0161\u4e2d\uffff\u8000\u00ff\u0127\u010d"},
        {u"k = '0123456789abcdef'", true, u"k", u"0123456789abcdef"},
        {u"k = '0123456789abcdefghijklmnopqrstuv\u0127'", true, u"k", u"0123456789abcdefghijklmnopqrstuv\u0127"},
        {u"k = \"0123456789abcdefghijklmnopqrstu\\u0041\\\"z\"", true, u"k", u"0123456789abcdefghijklmnopqrstuA\"z"},
        {u"k = \"0123456789abcde\u0122\u2222\\tx\"", true, u"k", u"0123456789abcde\u0122\u2222\tx"},
        {u"k = \"0123456789abcdefghijklm\\q\"", false, u"", u""},
        {u"k = \"\\\"\\\\\\b\\e\\f\\n\\r\\t0123456789abcdef\\\"\"", true, u"k", u"\"\\\b\x1b\f\n\r\t0123456789abcdef\""},
        {u"k = \"a\\uD7FF\\uE000\\uc0de\\uFFFF\"", true, u"k", u"a\uD7FF\uE000\uc0de\uFFFF"},
        {u"k = \"a\\uDFFF\"", false, u"", u""},
        {u"k = \"a\\udbff\"", false, u"", u""},
        {u"k = \"a\\u12\"", false, u"", u""},
        {u"k = \"a\\u12G4\"", false, u"", u""},
        {u"k = \"a\\u00e9\\U0001F600\\x41\"", true, u"k", u"a\u00e9\U0001F600A"},
        {u"k = \"a\\", false, u"", u""},
        {u"k = \"0123456789abcdefghijklm\u0122", false, u"", u""},
        {u"k = 1 # 0123456789abcdefghijklmnopqrstuvwxyz\u0122\u8000", true, u"k", u""},
        {u"k = [\"0123456789abcdefghij\", '0123456789abcdefghij', 1, [2], { a = 3 }, '''m''']", true, u"k",
         u"0123456789abcdefghij"},
        {u"k = [ \"a\\u0041\" ]", true, u"k", u"aA"},
        {u"k = [ 1979-05-27 07:32:00Z, 2 ]", true, u"k", u""},
        {u"k = [ 1979-05-27 x ]", false, u"", u""},
        {u"k = [ 'a' 'b' ]", false, u"", u""},
        {u"k = [ 'a', ]", true, u"k", u"a"},
        {u"k = [ , ]", false, u"", u""},
        {u"k = { a = 'x', b.c = \"y\", 'd' = 1, \"e\" = [1], f={}, g= 2, h =3, i=4 }", true, u"k", u""},
        {u"k = { abcdefghijklmnopq = 'x' }", true, u"k", u""},
        {u"k = { a = 'x' 'y' }", false, u"", u""},
        {u"k = { a = }", false, u"", u""},
        {u"k = { a\u0161 = 1 }", false, u"", u""},
        {u"k = { a = \"\\q\" }", false, u"", u""},
        {u"k = { a = '''x''' }", true, u"k", u""},
    };
    for (const char* Break : {"\n", "\r\n"}) {
        for (const auto& C : Cases) {
            const QString Line = QString::fromUtf16(C.Line);
            SCOPED_TRACE(Line.toStdString() + (Break[1] ? " (CR LF)" : " (LF)"));
            const QString Text = Line + QLatin1String(Break) + QLatin1String("z = 1") + QLatin1String(Break);
            TTomlStatements St;
            try {
                St = ReadTomlStatements(Text);
            } catch (const ETomlRead&) {
                EXPECT_FALSE(C.Read);
                continue;
            }
            ASSERT_TRUE(C.Read);
            ASSERT_EQ(St.size(), 2u);
            EXPECT_EQ(St[0].Kind, TTomlKind::tkKeyValue);
            const TTomlKeyPart& Key = St[0].Head[St[0].PathSize - 1];
            EXPECT_EQ(Text.mid(Key.First, Key.Last - Key.First), QString::fromUtf16(C.Key));
            EXPECT_EQ(TomlValueText(Text, St[0]), QString::fromUtf16(C.Stored));
            EXPECT_EQ(St[1].First, St[0].Last);
            EXPECT_EQ(TomlPath(Text, St, St[1]), QStringList({"z"}));
        }
    }
}

// A whole file in both line-break styles: each statement's kind, its text
// from its first character to its line break, its path and its value as
// written. Multi-line strings and arrays run over several lines and stay
// one statement; comments after values, inline tables and quoted key parts
// are kept apart. A byte order mark before the first line is not TOML.
TEST(ChatGPTTomlTest, fileStatementsKeepKindsSpansAndPartsInBothBreakStyles) {
    // Fifteen lines make eleven statements, since text, raw and args run over several lines. The
    // last line has no break, so its statement ends with the text.
    const char* const Doc = "# head\n"
                            "\n"
                            "  title = 'lit \"q\"' # after\n"
                            "[ mcp_servers . \"s.x\" ]\n"
                            "text = \"\"\"one\n"
                            "two \\\"\"\" x\"\"\"\n"
                            "raw = '''a\n"
                            "'b'''\n"
                            "args = [ 'a', # c\n"
                            "  \"b\",\n"
                            "]\n"
                            "env = { K = 'v', n.m = 1 }\n"
                            "\t\n"
                            "[[arr]]\n"
                            "k.'q'.r = true";
    const struct {
        TTomlKind Kind;
        const char* Line; // without its line break
        // Parts are joined with a bar rather than a dot, because the quoted part s.x contains a
        // dot of its own.
        const char* Path;
        const char* Value;
    } Want[] = {
        {TTomlKind::tkComment, "# head", "", ""},
        {TTomlKind::tkBlank, "", "", ""},
        {TTomlKind::tkKeyValue, "  title = 'lit \"q\"' # after", "title", "'lit \"q\"'"},
        {TTomlKind::tkTable, "[ mcp_servers . \"s.x\" ]", "mcp_servers|s.x", ""},
        {TTomlKind::tkKeyValue, "text = \"\"\"one\ntwo \\\"\"\" x\"\"\"", "mcp_servers|s.x|text",
         "\"\"\"one\ntwo \\\"\"\" x\"\"\""},
        {TTomlKind::tkKeyValue, "raw = '''a\n'b'''", "mcp_servers|s.x|raw", "'''a\n'b'''"},
        {TTomlKind::tkKeyValue, "args = [ 'a', # c\n  \"b\",\n]", "mcp_servers|s.x|args", "[ 'a', # c\n  \"b\",\n]"},
        {TTomlKind::tkKeyValue, "env = { K = 'v', n.m = 1 }", "mcp_servers|s.x|env", "{ K = 'v', n.m = 1 }"},
        {TTomlKind::tkBlank, "\t", "", ""},
        {TTomlKind::tkArrayTable, "[[arr]]", "arr", ""},
        {TTomlKind::tkKeyValue, "k.'q'.r = true", "arr|k|q|r", "true"},
    };
    for (const bool CrLf : {false, true}) {
        SCOPED_TRACE(CrLf ? "CR LF" : "LF");
        const QString Break = CrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        // The change also reaches the breaks inside strings and arrays, so the expected line and
        // value are converted in the same way before they are compared.
        const QString Text = CrLf ? Crlf(Doc) : Lf(Doc);
        const TTomlStatements St = ReadTomlStatements(Text);
        ASSERT_EQ(St.size(), std::size(Want));
        for (size_t i = 0; i < St.size(); ++i) {
            SCOPED_TRACE(Want[i].Line);
            EXPECT_EQ(St[i].Kind, Want[i].Kind);
            EXPECT_EQ(St[i].First, i ? St[i - 1].Last : 0);
            QString Line = Text.mid(St[i].First, St[i].Last - St[i].First);
            if (Line.endsWith(Break)) Line.chop(Break.size());
            EXPECT_EQ(Line, CrLf ? Crlf(Want[i].Line) : Lf(Want[i].Line));
            EXPECT_EQ(TomlPath(Text, St, St[i]).join(QLatin1Char('|')), Lf(Want[i].Path));
            if (St[i].Kind == TTomlKind::tkKeyValue)
                EXPECT_EQ(Text.mid(St[i].ValueFirst, St[i].ValueLast - St[i].ValueFirst),
                          CrLf ? Crlf(Want[i].Value) : Lf(Want[i].Value));
        }
        EXPECT_EQ(St.back().Last, Text.size());
        EXPECT_TRUE(St[2].Str);
        EXPECT_EQ(TomlValueText(Text, St[2]), QStringLiteral("lit \"q\""));
        EXPECT_FALSE(St[4].Str);
        EXPECT_FALSE(St[6].OneStr);
        EXPECT_FALSE(St[3].Ours);
        // The key belongs to the header at index 9, [[arr]], not to the server's table before it.
        EXPECT_EQ(St[10].Table, 9);
        // The reader does not skip a byte order mark; whoever reads the file has to take it off
        // first and put it back.
        EXPECT_THROW(ReadTomlStatements(QChar(0xFEFF) + Text), ETomlRead);
    }
}

// A string may be a view of characters it does not own, with more of them
// after its end: the reader stops at its end all the same. A 0 inside a
// text is a character like any other there.
TEST(ChatGPTTomlTest, textEndsWhereTheStringEndsWhateverFollowsIt) {
    // The lines start at offsets 0, 8, 19, 27 and 31 and the whole has 41 characters, so size 17
    // ends just before the closing bracket of the array, 25 before the closing quote and 36 right
    // after the last 1.
    const QString Buffer = QStringLiteral("a = 'x'\nb = [1, 2]\nc = \"y\"\n[t]\nk = 1 # z\n");
    const struct {
        qsizetype Size; // of the view over Buffer
        bool Ok;
        int Statements;
        int LastValueSize; // of the last statement when a key-value
    } Cases[] = {
        {Buffer.size(), true, 5, 1},
        {6, false, 0, 0},  // "a = 'x": the quote after the view does not close it
        {7, true, 1, 3},   // "a = 'x'" without a line break
        {11, false, 0, 0}, // "b =" then the end
        {17, false, 0, 0}, // an array without its "]"
        {25, false, 0, 0}, // a basic string without its closing quote
        {29, false, 0, 0}, // "[t" and no "]"
        {36, true, 5, 1},  // "k = 1" without its comment
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Size);
        // fromRawData makes no copy: the character after the end is the next one of Buffer, which
        // has to outlive the view. A reader that relied on a closing 0 would read on, and for size
        // 6 it would find the quote.
        const QString View = QString::fromRawData(Buffer.constData(), C.Size);
        const QString Owned(Buffer.constData(), C.Size);
        if (!C.Ok) {
            EXPECT_THROW(ReadTomlStatements(View), ETomlRead);
            EXPECT_THROW(ReadTomlStatements(Owned), ETomlRead);
            continue;
        }
        const TTomlStatements FromView = ReadTomlStatements(View), FromOwned = ReadTomlStatements(Owned);
        ASSERT_EQ(FromView.size(), size_t(C.Statements));
        ASSERT_EQ(FromOwned.size(), size_t(C.Statements));
        for (size_t i = 0; i < FromView.size(); ++i) {
            EXPECT_EQ(FromView[i].First, FromOwned[i].First);
            EXPECT_EQ(FromView[i].Last, FromOwned[i].Last);
            EXPECT_EQ(FromView[i].Kind, FromOwned[i].Kind);
        }
        EXPECT_EQ(FromView.back().Last, C.Size);
        EXPECT_EQ(FromView.back().ValueLast - FromView.back().ValueFirst, C.LastValueSize);
    }

    const struct {
        const char16_t* Text;
        // The sizes count the inner 0 but not the one that closes the literal: "a = 1", the 0 and
        // the line feed make 7. Without a size the conversion would stop at the first 0.
        qsizetype Size;
        bool Ok;
        int ValueSize; // of the first statement
    } Zeros[] = {
        {u"a = 1\0\n", 7, true, 2},     // a bare value goes on over a 0
        {u"a = '\0'\n", 8, true, 3},    // a literal string holds it
        {u"a = \"\0\"\n", 8, true, 3},  // and a basic one
        {u"a = 1\0", 6, true, 2},       // the 0 is the text's last character
        {u"a\0 = 1\n", 7, false, 0},    // it ends no key
        {u"[a\0]\n", 5, false, 0},      // nor a header's
        {u"a = [1\0]\n", 9, true, 4},   // "1\0" is one bare value, ended by "]"
        {u"a = [1,\0]\n", 10, true, 5}, // a 0 alone is a bare value too
    };
    for (const auto& Z : Zeros) {
        const QString Text = QString::fromUtf16(Z.Text, Z.Size);
        SCOPED_TRACE(Z.Size);
        if (!Z.Ok) {
            EXPECT_THROW(ReadTomlStatements(Text), ETomlRead);
            continue;
        }
        const TTomlStatements St = ReadTomlStatements(Text);
        ASSERT_FALSE(St.empty());
        EXPECT_EQ(St[0].Kind, TTomlKind::tkKeyValue);
        EXPECT_EQ(St[0].ValueLast - St[0].ValueFirst, Z.ValueSize);
        EXPECT_EQ(St.back().Last, Text.size());
    }
}

TEST(ChatGPTTomlTest, conflictRuleAndServerTables) {
    const struct {
        const char* Text;
        // 0 when the text can be edited. 3 means the server is described in a form that cannot be
        // replaced as tables: a dotted key, a plain value under mcp_servers, or an array of tables
        // for mcp_servers or for the server itself.
        int Check;
        // 0 no such server, 1 the program's own, 2 another's. In these cases the last part of the
        // command's path decides, without regard to case and with an optional .exe, so xvexa-mcp
        // is foreign; a command that is an array, or a server without a command, is foreign too.
        int FindUpper;
    } Cases[] = {
        {"mcp_servers.Vexa.command = 'x'\n", 3, 0},
        {"[mcp_servers]\nVexa = 1\n", 3, 0},
        {"[mcp_servers]\nother.command = 1\n", 0, 0},
        {"[[mcp_servers]]\n", 3, 0},
        {"[[mcp_servers.Vexa]]\n", 3, 0},
        {"[mcp_servers.other]\ncommand = 'x'\n", 0, 0},
        {"[mcp_servers.Vexa]\ncommand = '/opt/VEXA-MCP'\n", 0, 1},
        {"[mcp_servers.Vexa]\ncommand = 'C:\\P\\Vexa-Mcp.EXE'\n", 0, 1},
        {"[mcp_servers.Vexa]\ncommand = '/opt/other'\n", 0, 2},
        {"[mcp_servers.Vexa]\ncommand = ['/opt/vexa-mcp']\n", 0, 2},
        {"[mcp_servers.Vexa.env]\nA = 1\n", 0, 2},
        {"[mcp_servers.Vexa]\ncommand = '/opt/xvexa-mcp'\n", 0, 2},
        {"\"mcp_\\u0073ervers\".\"V\\u0065xa\".command = 'x'\n", 3, 0},
        {"[\"mcp_\\u0073ervers\".'Vexa']\ncommand = \"/opt/vexa-\\u006dcp\"\n", 0, 1},
        {"[mcp_servers.\"Vexa\\u0020\"]\ncommand = '/opt/vexa-mcp'\n", 0, 0},
    };
    for (const auto& C : Cases) {
        TTomlStatements St;
        const QString Text = Lf(C.Text);
        EXPECT_EQ(CheckTomlStatements(Text, St), C.Check) << C.Text;
        if (C.Check == 0) {
            EXPECT_EQ(FindServerTable(Text, St, QStringLiteral("Vexa")), C.FindUpper) << C.Text;
        }
    }
    // The older form of the command: node inside a folder named vexa-mcp, with either kind of
    // slash and with or without .exe.
    EXPECT_TRUE(IsNodeConnectorCommand(QStringLiteral("C:\\P\\vexa-mcp\\node.exe")));
    EXPECT_TRUE(IsNodeConnectorCommand(QStringLiteral("/opt/vexa-mcp/node")));
    EXPECT_FALSE(IsNodeConnectorCommand(QStringLiteral("/opt/vexa-mcp")));
}

TEST(ChatGPTTomlTest, editsGiveTheirCodeAndExactTextInBothLineBreakStyles) {
    const QString Block = TestBlock();
    enum { Put, Take, Pass, Cmd };
    const struct {
        // An entry under the lower-case name vexa is renamed to Vexa by the edits that keep it,
        // and goes when a Vexa entry stands beside it.
        int Edit;
        // For Cmd a node command gives way to the new path, and args goes with it when it names
        // the script in a vexa-mcp folder; /y/dist/server.js lies elsewhere and stays. A command
        // that already ends in vexa-mcp is kept, so there only the server's name may change.
        const char* In;
        // A missing entry is not met alike: Put appends one and returns 0, while Take and Pass
        // have nothing to change and return 1, as Pass does for an entry without a password line.
        int Code;
        const char* Out; // line-feed form; ignored unless Code is 0
    } Cases[] = {
        // The block appended.
        {Put, "", 0, nullptr},
        {Put, "model = 'o3'", 0, nullptr},
        {Put, "model = 'o3'\n", 0, nullptr},
        // In place: the first header and its keys, the blank and the env table go; the comment stays.
        {Put,
         "a = 1\n\n[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n\n[mcp_servers.Vexa.env]\nK = 1\n# tail\n", 0,
         "a = 1\n\n@\n# tail\n"},
        // A comment directly before a dropped header stays, and no blank goes.
        {Put, "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n# about env\n[mcp_servers.Vexa.env]\nK = 1\n", 0,
         "@\n# about env\n"},
        // The old lower-case entry is replaced and other servers kept.
        {Put, "[mcp_servers.other]\ncommand = 'o'\n\n[mcp_servers.vexa]\ncommand = '/x/vexa-mcp/node'\n", 0,
         "[mcp_servers.other]\ncommand = 'o'\n\n@\n"},
        {Put, "[mcp_servers.Vexa]\ncommand = '/usr/bin/other'\n", 2, nullptr},
        {Put, "mcp_servers.Vexa.command = 'x'\n", 3, nullptr},
        {Put, "a = 'x\n", 4, nullptr},
        {Take, "mcp_servers.Vexa.command = 'x'\n", 3, nullptr},
        {Take, "[mcp_servers.Vexa]\ncommand = '/usr/bin/other'\n", 2, nullptr},
        {Take, "[mcp_servers.other]\ncommand = 'o'\n", 1, nullptr},
        {Take,
         "a = 1\n\n[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n\n[mcp_servers.Vexa.env]\nK = 1\n\n[b]\nc = "
         "2\n",
         0, "a = 1\n\n[b]\nc = 2\n"},
        {Take, "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n\n[b]\n", 0, "[b]\n"},
        {Pass,
         "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n[mcp_servers.Vexa.env]\nVEXA_AI_PASSWORD = 'old' # "
         "c\n",
         0,
         "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n[mcp_servers.Vexa.env]\nVEXA_AI_PASSWORD = \"n'w\" # "
         "c\n"},
        {Pass,
         "[mcp_servers.vexa]\ncommand = '/x/vexa-mcp'\n[mcp_servers.vexa.env]\nVEXA_AI_PASSWORD = 'old'\n", 0,
         "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n[mcp_servers.Vexa.env]\nVEXA_AI_PASSWORD = \"n'w\"\n"},
        {Pass, "[mcp_servers.vexa]\ncommand = '/x/vexa-mcp'\n", 1, nullptr},
        {Pass, "[mcp_servers.other]\n", 1, nullptr},
        {Pass, "[mcp_servers.Vexa]\ncommand = 'other'\n", 2, nullptr},
        {Pass,
         "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n[mcp_servers.Vexa.env]\nVEXA_AI_PASSWORD = 'a'\n\n"
         "[mcp_servers.vexa]\ncommand = '/x/vexa-mcp'\n",
         0,
         "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n[mcp_servers.Vexa.env]\nVEXA_AI_PASSWORD = \"n'w\"\n"},
        {Cmd,
         "[mcp_servers.vexa]\ncommand = 'C:\\P\\vexa-mcp\\node.exe'\nargs = "
         "[\"C:/P/VEXA-MCP/dist/server.js\"]\nx = 1\n",
         0, "[mcp_servers.Vexa]\ncommand = '/new/vexa-mcp'\nx = 1\n"},
        {Cmd, "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n", 1, nullptr},
        {Cmd, "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp/node'\nargs = ['/y/dist/server.js']\n", 0,
         "[mcp_servers.Vexa]\ncommand = '/new/vexa-mcp'\nargs = ['/y/dist/server.js']\n"},
        {Cmd, "[mcp_servers.vexa]\ncommand = '/x/vexa-mcp'\n", 0,
         "[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n"},
        {Cmd, "a = \"\\q\"\n", 4, nullptr},
    };
    for (const auto& C : Cases) {
        for (bool Cr : {false, true}) {
            const QString In = Cr ? Crlf(C.In) : Lf(C.In);
            // Not a possible result of these edits, so it shows below that Out is left alone for a
            // code other than 0.
            QString Out = QStringLiteral("unchanged");
            int Code = -1;
            switch (C.Edit) {
            case Put:
                Code = PutServerBlock(In, Block, Out);
                break;
            case Take:
                Code = TakeServerOut(In, Out);
                break;
            case Pass:
                // The apostrophe makes the edit switch from literal to basic quotes, and a comment
                // behind the old value has to survive.
                Code = PutPassword(In, QStringLiteral("n'w"), Out);
                break;
            case Cmd:
                Code = PutConnectorCommand(In, QStringLiteral("/new/vexa-mcp"), Out);
                break;
            }
            EXPECT_EQ(Code, C.Code) << C.In << " crlf " << Cr;
            if (Code != 0) {
                EXPECT_EQ(S(Out), "unchanged") << C.In;
                continue;
            }
            QString Want;
            // A null Out stands for the block appended at the end: nothing is put before it in an
            // empty text, one break after a text that ends in a break, two after one that does
            // not. In both of the latter a blank line sets it apart.
            if (C.Out) {
                Want = Lf(C.Out);
                Want.replace(QLatin1String("@"), QLatin1String(KBlockLf));
            } else {
                const QString InLf = Lf(C.In);
                Want = InLf;
                if (!InLf.isEmpty()) Want += InLf.endsWith(QLatin1Char('\n')) ? "\n" : "\n\n";
                Want += QLatin1String(KBlockLf) + QLatin1Char('\n');
            }
            // An empty or single-line text without a line feed is in CR LF style.
            const bool CrStyle = Cr || !Lf(C.In).contains(QLatin1Char('\n'));
            // The expected text is built in LF style and converted at the end, so both styles
            // share one table.
            if (CrStyle) Want.replace(QLatin1String("\n"), QLatin1String("\r\n"));
            EXPECT_EQ(S(Out), S(Want)) << C.In << " crlf " << Cr;
        }
    }
}

TEST(ChatGPTTomlTest, lineBreakStyleFollowsTheFirstLineFeed) {
    // Without a line feed the style is CR LF. Otherwise the character before the first one
    // decides, whatever follows later in a mixed text.
    EXPECT_EQ(S(TomlLineBreak(QString())), "\r\n");
    EXPECT_EQ(S(TomlLineBreak(QStringLiteral("a\r\nb\n"))), "\r\n");
    EXPECT_EQ(S(TomlLineBreak(QStringLiteral("a\nb\r\n"))), "\n");
    EXPECT_EQ(S(TomlLineBreak(QStringLiteral("\n"))), "\n");
}

TEST(ChatGPTTomlTest, otherServersAndForeignTextAreCopiedExactly) {
    // The text holds what a rewrite would tidy up: spaces behind a comment, an inline table over
    // two lines and a string of several lines. Putting the block in and taking it out again has to
    // give back the same characters, so the blank line added by the first edit goes with the
    // second.
    const QString In =
        Lf("# top\t \n[mcp_servers.other]\ncommand = \"x\" # keep\nenv = { A = 'b',\n  C = [1,2] }\n"
           "[mcp_servers.other.env]\nX = \"\"\"\nmulti\n\"\"\"\n");
    QString Put, Out;
    ASSERT_EQ(PutServerBlock(In, TestBlock(), Put), 0);
    EXPECT_TRUE(Put.startsWith(In));
    ASSERT_EQ(TakeServerOut(Put, Out), 0);
    EXPECT_EQ(S(Out), S(In));
}

// ---- judged by Python's own TOML reader -----------------------------------


namespace {

// tomllib reads the edited text; the script compares the whole file with
// what it must hold (the Vexa entry and every other server untouched).
const char* const KTomlJudge = R"PY(
import sys, json, tomllib
text = sys.stdin.buffer.read().decode('utf-8')
want = json.loads(sys.argv[1])
doc = tomllib.loads(text)
servers = doc.get('mcp_servers', {})
assert 'vexa' not in servers, sorted(servers)
if want['vexa'] is None:
    assert 'Vexa' not in servers, servers.get('Vexa')
else:
    assert servers.get('Vexa') == want['vexa'], (servers.get('Vexa'), want['vexa'])
rest = {k: v for k, v in servers.items() if k != 'Vexa'}
assert rest == want['others'], (rest, want['others'])
top = {k: v for k, v in doc.items() if k != 'mcp_servers'}
assert top == want['top'], top
)PY";

// The entry as a parser sees it, independent of quoting and order. The timeout is a number here
// and VEXA_ACTIVATE a string, so a false written without quotes would not match.
QJsonObject VexaEntry(const QString& Command, const QString& Login, const QString& Password) {
    return QJsonObject{{QStringLiteral("command"), Command},
                       {QStringLiteral("tool_timeout_sec"), 150},
                       {QStringLiteral("default_tools_approval_mode"), QStringLiteral("writes")},
                       {QStringLiteral("env"), QJsonObject{{QStringLiteral("VEXA_AI_LOGIN"), Login},
                                                           {QStringLiteral("VEXA_AI_PASSWORD"), Password},
                                                           {QStringLiteral("VEXA_ACTIVATE"), QStringLiteral("false")}}}};
}

// The expected rest is fixed to what UserFile writes around the entry, so the two have to be
// changed together. A null Vexa becomes None in the script and asks for the entry to be absent.
void ExpectTomlHolds(const QString& Text, const QJsonValue& Vexa, const char* What) {
    const QJsonObject Want{
        {QStringLiteral("vexa"), Vexa},
        {QStringLiteral("others"),
         QJsonObject{{QStringLiteral("other"), QJsonObject{{QStringLiteral("command"), QStringLiteral("other-mcp")},
                                                           {QStringLiteral("args"), QJsonArray{QStringLiteral("-v")}}}}}},
        {QStringLiteral("top"), QJsonObject{{QStringLiteral("model"), QStringLiteral("o3")}}}};
    // The expectation goes in as an argument and the text through standard input as bytes, so its
    // line breaks and control characters reach the parser as written.
    const auto R = vexatest::RunPythonJudge(QString::fromUtf8(KTomlJudge),
                                            {QString::fromUtf8(QJsonDocument(Want).toJson(QJsonDocument::Compact))},
                                            Text.toUtf8());
    EXPECT_TRUE(R.Ok()) << What << "\n" << S(Text) << "\n" << R.Describe().toStdString();
}

// A settings file as the user keeps it: a top-level key, a comment, another
// server, in either line-break style.
QString UserFile(const char* Vexa, bool CrLf) {
    // model has to come first, since a key after a header would belong to that table. The other
    // server follows the inserted text, so an edit that ran too far would damage it.
    const QString T = QString::fromUtf8("model = \"o3\"\n# my servers\n") + QString::fromUtf8(Vexa) +
                      QString::fromUtf8("\n[mcp_servers.other]\ncommand = \"other-mcp\"\nargs = [\"-v\"]\n");
    return CrLf ? QString(T).replace(QLatin1String("\n"), QLatin1String("\r\n")) : T;
}

} // namespace

TEST(ChatGPTTomlTest, editedFilesReadBackInAPythonTomlReaderWithTheValuesWritten) {
    struct TCase {
        const char* What;
        QString Path, Login, Password;
    };
    // Most rows carry characters that break one way of quoting: an apostrophe ends a literal
    // string, a quote or backslash needs an escape in a basic one, and a raw line break may stand
    // in neither. The last row goes up to a character outside the 16-bit range.
    const TCase Cases[] = {
        {"plain values", QStringLiteral("/opt/vexa/vexa-mcp"), QStringLiteral("AI"), QStringLiteral("pw")},
        {"apostrophes", QStringLiteral("/home/o'neil/vexa-mcp"), QStringLiteral("a'i"), QStringLiteral("it's")},
        {"quotes and backslashes", QStringLiteral("/opt/a\\b/vexa-mcp"), QStringLiteral("\"AI\""),
         QStringLiteral("a\"b\\c\\\\")},
        {"control characters", QStringLiteral("/opt/vexa/vexa-mcp"), QStringLiteral("AI\t1"),
         QString::fromUtf8("l1\nl2\rl3\x01\x1f\x7f\x08\x0c")},
        {"TOML syntax inside values", QStringLiteral("/opt/#x/vexa-mcp"), QStringLiteral("a = b"),
         QStringLiteral("[x] # y '''\"\"\"")},
        {"letters beyond ASCII", QString::fromUtf8("/home/j\xc3\xb6rg/vexa-mcp"), QString::fromUtf8("\xc3\xa4i"),
         QString::fromUtf8("p\xc3\xa4ss \xe2\x9c\x93 \xf0\x9f\x99\x82")},
    };
    for (const TCase& C : Cases) {
        for (const bool CrLf : {false, true}) {
            SCOPED_TRACE(std::string(C.What) + (CrLf ? " (CRLF)" : " (LF)"));
            // Put into a file that has an old entry of ours with both tables.
            QString Password = C.Password;
            const QString Block = ChatGPTServerBlock(C.Path, C.Login, Password);
            const QString Old = UserFile("[mcp_servers.Vexa]\ncommand = '/old/vexa-mcp'\n\n[mcp_servers.Vexa.env]\n"
                                         "VEXA_AI_PASSWORD = 'old'\n",
                                         CrLf);
            QString Put;
            ASSERT_EQ(PutServerBlock(Old, Block, Put), 0);
            ExpectTomlHolds(Put, VexaEntry(C.Path, C.Login, C.Password), "put into a file with the entry");
            // Put into a file without one.
            QString Fresh;
            ASSERT_EQ(PutServerBlock(UserFile("", CrLf), Block, Fresh), 0);
            ExpectTomlHolds(Fresh, VexaEntry(C.Path, C.Login, C.Password), "put into a file without the entry");
            // A new password for the entry just written.
            const QString NewPassword = C.Password + QStringLiteral("'2\"");
            QString Changed;
            // Works on the result of the put, and the removal below on the result of this, so each
            // edit has to cope with what the one before wrote. The new password holds both kinds
            // of quotes.
            ASSERT_EQ(PutPassword(Put, NewPassword, Changed), 0);
            ExpectTomlHolds(Changed, VexaEntry(C.Path, C.Login, NewPassword), "the password changed");
            // Taken out, the rest of the file stays as it was.
            QString Out;
            ASSERT_EQ(TakeServerOut(Changed, Out), 0);
            ExpectTomlHolds(Out, QJsonValue(), "the entry taken out");
        }
    }
}

TEST(ChatGPTTomlTest, anOldNodeEntryMovedToTheConnectorReadsBackWithoutItsScript) {
    for (const bool CrLf : {false, true}) {
        // The old form: lower-case name, node as the command and its script in args. The expected
        // entry has no args, so the script must go, while timeout, approval mode, login and
        // password come through unchanged.
        const QString Old = UserFile("[mcp_servers.vexa]\ncommand = '/opt/vexa-mcp/node'\nargs = ['/opt/vexa-mcp/dist/server.js']\n"
                                     "tool_timeout_sec = 150\ndefault_tools_approval_mode = \"writes\"\n\n"
                                     "[mcp_servers.vexa.env]\nVEXA_AI_LOGIN = 'AI'\nVEXA_AI_PASSWORD = 'pw'\n"
                                     "VEXA_ACTIVATE = \"false\"\n",
                                     CrLf);
        QString Moved;
        ASSERT_EQ(PutConnectorCommand(Old, QStringLiteral("/opt/o'brien/vexa-mcp"), Moved), 0) << S(Old);
        ExpectTomlHolds(Moved, VexaEntry(QStringLiteral("/opt/o'brien/vexa-mcp"), QStringLiteral("AI"), QStringLiteral("pw")),
                        CrLf ? "moved (CRLF)" : "moved (LF)");
    }
}

TEST(ChatGPTTomlTest, aPipeOtherThanTheDefaultReachesTheConnectorsEnvironment) {
    struct TCase {
        QString Pipe;
        // True only for a name other than the default; an empty one and vexa-mcp in either case
        // leave VEXA_PIPE_NAME out of the block.
        bool Written;
    } const Cases[] = {{QString(), false},
                       {QStringLiteral("vexa-mcp"), false},
                       {QStringLiteral("VEXA-MCP"), false},
                       {QStringLiteral("team.vexa_2"), true}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(S(C.Pipe));
        QString Password = QStringLiteral("pw");
        const QString Block = ChatGPTServerBlock(QStringLiteral("/opt/vexa/vexa-mcp"), QStringLiteral("AI"), Password, C.Pipe);
        QString Put;
        ASSERT_EQ(PutServerBlock(UserFile("", false), Block, Put), 0);
        QJsonObject Entry = VexaEntry(QStringLiteral("/opt/vexa/vexa-mcp"), QStringLiteral("AI"), QStringLiteral("pw"));
        if (C.Written) {
            QJsonObject Env = Entry.value(QStringLiteral("env")).toObject();
            Env.insert(QStringLiteral("VEXA_PIPE_NAME"), C.Pipe);
            Entry.insert(QStringLiteral("env"), Env);
        }
        ExpectTomlHolds(Put, Entry, "the block put in");
        // A new password leaves the pipe as it is.
        QString Changed;
        // Only the password line may change; a pipe name written with the block must survive.
        ASSERT_EQ(PutPassword(Put, QStringLiteral("new"), Changed), 0);
        QJsonObject Env = Entry.value(QStringLiteral("env")).toObject();
        Env.insert(QStringLiteral("VEXA_AI_PASSWORD"), QStringLiteral("new"));
        Entry.insert(QStringLiteral("env"), Env);
        ExpectTomlHolds(Changed, Entry, "the password changed");
    }
}
