/*
 * Tests how a connector copy in the extension folder decides between serving the client itself and
 * handing over to the vexa-mcp next to the registered VexaPro. The fixture lays out both folders
 * in the test's own root; a test then writes the registration and the candidate it needs and
 * starts the extension copy. The decision is read from the lines on standard error, and a ping
 * shows that somebody still serves the client. PatchVersion makes candidates with other version
 * records out of the real program.
 */
#include "McpTestClient.h"
#include "McpTestEnvironment.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both paths are set by the build: the real connector, and a small child program that reports how
// it was started.
const char* const Program = VEXA_MCP_PROGRAM;
const char* const ChannelChild = VEXA_MCP_CHANNEL_CHILD;

// The quoting VexaPro's desktop entry writer uses for the program argument,
// then the string escapes of the file.
std::string ExecArgument(const std::string& Path) {
    // The path /a $b 100% first becomes "/a \$b 100%%", where the percent sign is doubled so that
    // it is not taken for a field code.
    std::string out = "\"";
    for (char c : Path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    // The second pass doubles every backslash the first one left, giving "/a \\$b 100%%". A
    // backslash in the path itself therefore ends up as four.
    std::string escaped;
    for (char c : out)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

// A short write counts as a failure. The file is closed before the mode is changed, so a program
// that is about to be started is complete and no longer open for writing.
bool WriteFile(const std::string& Path, const QByteArray& Bytes, bool Executable = false) {
    QFile f(QString::fromStdString(Path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Bytes) != Bytes.size()) return false;
    f.close();
    return !Executable || ::chmod(Path.c_str(), 0755) == 0;
}

// A file that cannot be opened reads as empty, just like one that is empty.
QByteArray ReadFile(const std::string& Path) {
    QFile f(QString::fromStdString(Path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rewrites the version record of a copy of the program.
QByteArray PatchVersion(QByteArray Binary, uint16_t Major, const char* Product, const char* Version) {
    // The length 33 is given because the marker contains zero bytes, which would end it early: 8
    // bytes of tag, 8 bytes of numbers and 17 of name.
    QByteArray marker("VEXAVER1\x01\x00\x00\x00\x00\x00\x00\x00Vexa AI Connector", 33);
    qsizetype at = Binary.indexOf(marker);
    // Without a record the result is empty, which the test that uses it checks before writing a
    // candidate.
    if (at < 0) return QByteArray();
    // The major number is stored low byte first, so 2 is written as 02 00.
    Binary[at + 8] = static_cast<char>(Major & 0xff);
    Binary[at + 9] = static_cast<char>(Major >> 8);
    // Both fields are padded with zeros to their full width, so nothing of the old text remains
    // and the file keeps its size. The name fills bytes 16 to 79 of the record and the version
    // starts at 80. Product and Version must fit into 64 and 32 bytes.
    QByteArray name(64, '\0'), version(32, '\0');
    name.replace(0, static_cast<qsizetype>(strlen(Product)), Product);
    version.replace(0, static_cast<qsizetype>(strlen(Version)), Version);
    Binary.replace(at + 16, 64, name);
    Binary.replace(at + 80, 32, version);
    return Binary;
}

class McpHandOver : public ::testing::Test {
protected:
    TMcpTestEnvironment Env;
    std::string ExtensionDir, ExtensionCopy, ProgramDir;
    std::unique_ptr<TMcpTestClient> Client;

    void SetUp() override {
        ExtensionDir = Env.Root() + "/home/.config/Claude/Claude Extensions/local.vexa";
        ExtensionCopy = ExtensionDir + "/vexa-mcp";
        // The blanks, quotes, dollar and percent signs make each test that registers this folder
        // exercise the quoting in ExecArgument.
        ProgramDir = Env.Root() + "/opt/Vexa \"Pro\" $HOME 100%";
        QDir().mkpath(QString::fromStdString(ExtensionDir));
        QDir().mkpath(QString::fromStdString(ProgramDir));
        // A real copy is needed, because the connector works out its place from the folder it runs
        // in.
        ASSERT_TRUE(WriteFile(ExtensionCopy, ReadFile(Program), true));
        ASSERT_TRUE(WriteFile(ProgramDir + "/VexaPro", "#!/bin/sh\n", true));
    }
    void Register(const std::string& Exec) {
        // A different entry is listed under the added associations, so the tests also show that
        // the default application is the one that counts.
        ASSERT_TRUE(WriteFile(
            Env.Vars["XDG_CONFIG_HOME"] + "/mimeapps.list",
            "[Added Associations]\nx-scheme-handler/vexaai=other.desktop;\n\n[Default Applications]\n"
            "x-scheme-handler/vexaai=vexaplanner-vexaai.desktop;\n"));
        ASSERT_TRUE(
            WriteFile(Env.Vars["XDG_DATA_HOME"] + "/applications/vexaplanner-vexaai.desktop",
                      QByteArray::fromStdString("[Desktop Entry]\nType=Application\nName=Vexa\nExec=" + Exec +
                                                "\nMimeType=x-scheme-handler/vexaai;\n")));
    }
    // The %u stands outside the quotes, as an argument of its own.
    void RegisterProgram() { Register(ExecArgument(ProgramDir + "/VexaPro") + " %u"); }
    void Start(std::vector<std::string> Arguments = {}) {
        Client = std::make_unique<TMcpTestClient>(ExtensionCopy, Env.List(), std::move(Arguments));
        ASSERT_TRUE(Client->Start());
    }
    // This copy served the request itself.
    void ExpectServedHere(const std::string& Line) {
        // Waiting for the decision first means that the lines searched below already include it.
        EXPECT_TRUE(Client->WaitForStdErr(Line)) << Line;
        Client->Request(1, "ping");
        EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":1}");
        for (const auto& l : Client->StdErrLines())
            EXPECT_EQ(l.find("handing over"), std::string::npos) << l;
        EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: connector place: claude_extension", 0));
    }
    // For a candidate that passed the checks but failed to start: the hand-over is announced, and
    // this copy must still answer afterwards.
    void ExpectServedHereAfterAnAttempt(const std::string& Line) {
        EXPECT_TRUE(Client->WaitForStdErr(Line)) << Line;
        EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: handing over to " + ProgramDir + "/vexa-mcp 1.0.0", 0));
        Client->Request(1, "ping");
        EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":1}");
    }
};

TEST_F(McpHandOver, servesHereWhenNoVexaIsRegistered) {
    Start();
    ExpectServedHere("vexa-mcp: serving here: no Vexa is registered for vexaai://");
}

TEST_F(McpHandOver, servesHereWhenTheRegistrationIsNotAbsolute) {
    // A bare program name gives no folder to look in, so it is treated like no registration at
    // all.
    Register("VexaPro %u");
    Start();
    ExpectServedHere("vexa-mcp: serving here: no Vexa is registered for vexaai://");
}

TEST_F(McpHandOver, anUnquotedPathEndsAtTheFirstBlank) {
    // The path is cut to Root/Program, whose folder is Root, so the connector looks for
    // Root/vexa-mcp. The working copy in "Program Files" is there to show that it is not picked
    // up.
    const std::string spaced = Env.Root() + "/Program Files";
    QDir().mkpath(QString::fromStdString(spaced));
    ASSERT_TRUE(WriteFile(spaced + "/vexa-mcp", ReadFile(Program), true));
    Register(spaced + "/VexaPro %u");
    Start();
    ExpectServedHere("vexa-mcp: serving here: " + Env.Root() + "/vexa-mcp not found");
}

TEST_F(McpHandOver, servesHereWhenTheCandidateIsMissing) {
    RegisterProgram();
    Start();
    ExpectServedHere("vexa-mcp: serving here: " + ProgramDir + "/vexa-mcp not found");
}

TEST_F(McpHandOver, servesHereWhenTheCandidateIsThisProgram) {
    // Registering a VexaPro in the extension folder makes the running copy its own candidate.
    Register(ExecArgument(ExtensionDir + "/VexaPro"));
    Start();
    ExpectServedHere("vexa-mcp: serving here: " + ExtensionCopy + " is this exe");
}

// The first two candidates fail on major version 0, and an empty version text is reported as
// 0.0.0. The third has a fitting major version but another product name, so the name alone rules
// it out. The last two, a program cut to 3000 bytes and a shell script, have no version to read.
TEST_F(McpHandOver, declinesCandidatesWithoutAFittingVersion) {
    struct Case {
        QByteArray binary;
        std::string line;
    } cases[] = {
        {PatchVersion(ReadFile(Program), 0, "Vexa AI Connector", "0.9.0"),
         " is 0.9.0, which does not take the hand-over"},
        {PatchVersion(ReadFile(Program), 0, "Vexa AI Connector", ""),
         " is 0.0.0, which does not take the hand-over"},
        {PatchVersion(ReadFile(Program), 2, "Vexa Connector", "2.0.0"), " is not the Vexa AI Connector"},
        {ReadFile(Program).left(3000), " has no version"},
        {QByteArray("#!/bin/sh\nexit 0\n"), " has no version"},
    };
    RegisterProgram();
    // Each round overwrites the candidate and starts a fresh connector, as the decision is made at
    // start.
    for (const auto& c : cases) {
        ASSERT_FALSE(c.binary.isEmpty());
        ASSERT_TRUE(WriteFile(ProgramDir + "/vexa-mcp", c.binary, true));
        Start();
        ExpectServedHere("vexa-mcp: serving here: " + ProgramDir + "/vexa-mcp" + c.line);
    }
}

TEST_F(McpHandOver, servesHereWhenTheCandidateCannotBeStarted) {
    ASSERT_TRUE(WriteFile(ProgramDir + "/vexa-mcp", ReadFile(Program)));
    // The mode is set outright so that it does not depend on the umask. The version can still be
    // read, so the candidate passes the checks and fails only when it is started.
    ASSERT_EQ(::chmod((ProgramDir + "/vexa-mcp").c_str(), 0644), 0);
    RegisterProgram();
    // Without any execute bit the start fails for the superuser too.
    Start();
    ExpectServedHereAfterAnAttempt("vexa-mcp: serving here: " + ProgramDir +
                                   "/vexa-mcp: could not start it (error " + std::to_string(EACCES) + ")");
}

TEST_F(McpHandOver, handsOverAndReturnsTheChildsExitCode) {
    ASSERT_TRUE(WriteFile(ProgramDir + "/vexa-mcp", ReadFile(ChannelChild), true));
    RegisterProgram();
    // The child prints its arguments and place as one JSON line and ends with the code given here.
    // An unusual code such as 3 shows that the parent passes it on and does not report its own.
    Env.Vars["VEXA_TEST_CHILD_MODE"] = "argv";
    Env.Vars["VEXA_TEST_EXIT_CODE"] = "3";
    Start({"ignored"});
    std::string line;
    // The child's output arrives on the same stream the client was already reading.
    ASSERT_TRUE(Client->ReadLine(line));
    QJsonObject report = ParseObject(line);
    QJsonArray argv = report["argv"].toArray();
    // Program, option and folder make three, so the parent's own argument "ignored" was not passed
    // along.
    ASSERT_EQ(argv.size(), 3);
    EXPECT_EQ(argv[0].toString().toStdString(), ProgramDir + "/vexa-mcp");
    EXPECT_EQ(argv[1].toString(), "--extension-dir");
    // The folder arrives whole, blanks, quotes and all.
    EXPECT_EQ(argv[2].toString().toStdString(), ExtensionDir);
    EXPECT_EQ(report["place"].toString(), "vexa_folder");
    EXPECT_EQ(Client->WaitExit(), 3);
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: handing over to " + ProgramDir + "/vexa-mcp 1.0.0", 0));
}

TEST_F(McpHandOver, theHandedOverCopyServesAndEndsOnTheParentsSignal) {
    ASSERT_TRUE(WriteFile(ProgramDir + "/vexa-mcp", ReadFile(Program), true));
    RegisterProgram();
    // Each signal needs its own run, since it ends both processes.
    for (int signal : {SIGTERM, SIGHUP}) {
        Start();
        Client->Request(1, "ping");
        EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":1}");
        EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: connector place: vexa_folder"));
        // The waiting parent ignores an interrupt: had it ended, the child
        // would have died with it and the next ping would go unanswered.
        Client->Signal(SIGINT);
        ::usleep(100000);
        Client->Request(2, "ping");
        EXPECT_EQ(Client->RawAnswerFor(2), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":2}");
        Client->Signal(signal);
        // Either signal counts as an orderly end, so the exit code is 0 and not a death by signal.
        EXPECT_EQ(Client->WaitExit(), 0) << signal;
        EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: shutting down", 0));
    }
}

TEST_F(McpHandOver, neverHandsOverWhenStartedAsTheHandedOverCopy) {
    ASSERT_TRUE(WriteFile(ProgramDir + "/vexa-mcp", ReadFile(Program), true));
    RegisterProgram();
    // A fitting candidate is registered, the same one the previous test hands over to. The option
    // alone must stop the search, so neither decision line may appear.
    Start({"--extension-dir", ExtensionDir});
    Client->Request(1, "ping");
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":1}");
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: connector place: claude_extension"));
    for (const auto& l : Client->StdErrLines()) {
        EXPECT_EQ(l.find("handing over"), std::string::npos) << l;
        EXPECT_EQ(l.find("serving here"), std::string::npos) << l;
    }
}

} // namespace
