// The credentials block's hashes and layout, and both watchers in real
// connector processes sharing a real POSIX shared memory block.
#include "McpFakeVexa.h"
#include "McpTestClient.h"
#include "McpTestEnvironment.h"

#include "connector/McpCredsWatcher.h"
#include "connector/McpSha256.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace {

// The high four bits come first: 0xba becomes "ba".
std::string Hex(const uint8_t* Data, size_t Size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < Size; ++i) {
        out.push_back(digits[Data[i] >> 4]);
        out.push_back(digits[Data[i] & 15]);
    }
    return out;
}

std::string Hex(const TMcpDigest& Digest) {
    return Hex(Digest.data(), Digest.size());
}

// The lengths matter as much as the text: the empty message is padding alone, and the 56-byte one
// leaves too little room in its 64-byte block for the padding and length, which forces a second
// block.
TEST(McpSha256, matchesTheFips180Vectors) {
    const struct {
        std::string Message;
        const char* Digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(Sha256(c.Message.data(), c.Message.size())), c.Digest) << c.Message.substr(0, 20);
    // Fed in uneven pieces, across block boundaries.
    TMcpSha256 pieces;
    const std::string& long_ = cases[4].Message;
    // Steps run 1, 4, 13, 40, 121, 364, 93 and so on, staying between 1 and 1000. The old step
    // moves at before the new one is worked out, so the pieces join without gaps; std::min trims
    // the last one.
    for (size_t at = 0, step = 1; at < long_.size(); at += step, step = step * 3 % 1000 + 1)
        pieces.Update(long_.data() + at, std::min(step, long_.size() - at));
    EXPECT_EQ(Hex(pieces.Final()), cases[4].Digest);
}

// The keys are both shorter and longer than the 64-byte block; HMAC hashes the 131-byte ones
// before use.
TEST(McpSha256, hmacMatchesTheRfc4231Vectors) {
    std::string key25;
    for (int i = 1; i <= 25; ++i)
        key25.push_back(static_cast<char>(i));
    const struct {
        std::string Key, Data;
        const char* Mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key25, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        const std::string mac = Hex(HmacSha256(c.Key.data(), c.Key.size(), c.Data.data(), c.Data.size()));
        // Only as many digits as the vector gives are compared, since the "Test With Truncation"
        // one holds just the first 32 of 64.
        EXPECT_EQ(mac.substr(0, std::strlen(c.Mac)), c.Mac) << c.Data;
    }
}

TEST(McpCredsBlock, keepsTheSharedLayoutAndNamesAndWrapsGenerations) {
    // Separate connector processes map this block, so its offsets are a contract between them:
    // Generation at 0, Key at 4, Mac at 20, the end at 52.
    TMcpCredsBlock block{};
    const auto* base = reinterpret_cast<const uint8_t*>(&block);
    // Four different byte values, so that the order in memory shows.
    block.Generation = 0x04030201;
    EXPECT_EQ(sizeof block, 52u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&block.Key) - base, 4);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&block.Mac) - base, 20);
    EXPECT_EQ(Hex(base, 4), "01020304"); // little-endian

    EXPECT_EQ(TMcpCredsWatcher::NextGeneration(0), 1u);
    EXPECT_EQ(TMcpCredsWatcher::NextGeneration(41), 42u);
    EXPECT_EQ(TMcpCredsWatcher::NextGeneration(4294967294u), 4294967295u);
    // The wrap skips 0, which a plain unsigned increment would give here.
    EXPECT_EQ(TMcpCredsWatcher::NextGeneration(4294967295u), 1u);

    // The uid's four bytes, little-endian, then the lower-cased pipe name.
    const std::string expected = CredsBaseName(1000, "vexa-mcp");
    // The prefix "vexa-mcp-creds-1-" has 17 characters, and the first 16 bytes of the hash make 32
    // hex digits.
    EXPECT_EQ(expected.size(), 17u + 32u);
    EXPECT_EQ(TMcpCredsWatcher::BaseName(1000, u"vexa-mcp"), expected);
    EXPECT_EQ(TMcpCredsWatcher::BaseName(1000, u"Vexa-MCP"), expected);
    EXPECT_NE(TMcpCredsWatcher::BaseName(1000, u"vexa-mcp2"), expected);
    EXPECT_NE(TMcpCredsWatcher::BaseName(1001, u"vexa-mcp"), expected);
}

// ---- connector processes ------------------------------------------------------

class McpWatcherProcess : public ::testing::Test {
protected:
    // Declared before Clients so that it is destroyed after them: the children are gone before
    // their shared blocks and folder are removed.
    TMcpTestEnvironment Env;
    // Held by pointer so that the references Start returns stay valid when the vector grows.
    std::vector<std::unique_ptr<TMcpTestClient>> Clients;

    // Changes replace or add variables in a copy, so Env.Vars stays the common base for later
    // connectors. Waiting for the initialize answer also fixes which connector is the older one
    // when a test starts several in turn.
    TMcpTestClient& Start(const std::map<std::string, std::string>& Changes = {},
                          std::vector<std::string> Arguments = {}) {
        TMcpTestEnvironment::TVars vars = Env.Vars;
        for (const auto& [k, v] : Changes)
            vars[k] = v;
        std::vector<std::string> list;
        for (const auto& [k, v] : vars)
            list.push_back(k + "=" + v);
        Clients.push_back(std::make_unique<TMcpTestClient>(VEXA_MCP_PROGRAM, list, std::move(Arguments)));
        EXPECT_TRUE(Clients.back()->Start());
        // Its answer shows it is serving (and has published).
        EXPECT_TRUE(Clients.back()->Initialize().contains("result"));
        return *Clients.back();
    }
    // WaitExit gives -1 only when its time runs out, so a true result costs the full Ms. With 0 it
    // is a single look, enough where an earlier wait has already given the process time to end.
    static bool StillRunning(TMcpTestClient& Client, int Ms = 800) { return Client.WaitExit(Ms) == -1; }
    // Closing standard input is the ordinary way to end a connector, and it must exit with 0.
    static void End(TMcpTestClient& Client) {
        Client.CloseStdIn();
        EXPECT_EQ(Client.WaitExit(), 0);
    }
};

TEST_F(McpWatcherProcess, sameCredentialsLiveTogetherOthersEndTheOlderConnectors) {
    // A VexaPro that takes its time over calls.
    TMcpFakeVexa peer(Env.PipePath());
    peer.Script = [](const QJsonObject& m, const std::string&, int) {
        // The connect is accepted without delay; only what follows is held back 1200 ms, which
        // leaves time to start another connector during a call.
        if (m.value("type") == "connect") return TMcpFakeVexa::Accept();
        TMcpFakeVexa::TAction answer = TMcpFakeVexa::ResultFor(m);
        answer.DelayMs = 1200;
        return answer;
    };
    ASSERT_TRUE(peer.Start());
    TMcpTestClient& first = Start();
    TMcpTestClient& same = Start();
    EXPECT_TRUE(StillRunning(first));
    EXPECT_TRUE(StillRunning(same, 0));
    // Another pipe name never meets, nor does a configuration error publish.
    TMcpTestClient& otherPipe = Start({{"VEXA_PIPE_NAME", Env.NewPipeName()}, {"VEXA_AI_PASSWORD", "otherPw7"}});
    // Start also expects an initialize result from this one, so an empty password must not stop it
    // from serving.
    TMcpTestClient& broken = Start({{"VEXA_AI_PASSWORD", ""}});
    EXPECT_TRUE(StillRunning(first));
    EXPECT_TRUE(StillRunning(same, 0));

    // A call in progress is still answered before the stop.
    first.Request(1, "tools/call", QJsonObject{{"name", "search_notes"}, {"arguments", QJsonObject{{"query", "x"}}}});
    // The newer connector must not start before the call is under way, or there would be no call
    // in progress to finish.
    ASSERT_TRUE(peer.WaitForLines(2));
    std::string upper;
    // The name is lower-cased before hashing, so the upper-case form leads to the same block and
    // the newer connector still meets the older two. The cast is there because toupper is
    // undefined for negative values.
    for (char c : Env.Vars["VEXA_PIPE_NAME"])
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    TMcpTestClient& newer = Start({{"VEXA_PIPE_NAME", upper}, {"VEXA_AI_PASSWORD", "otherPw7"}});
    for (TMcpTestClient* older : {&first, &same}) {
        // The 4000 ms must cover the delayed answer that first still waits for.
        EXPECT_EQ(older->WaitExit(4000), 0);
        EXPECT_TRUE(older->WaitForStdErr("vexa-mcp: a newer connector process has other credentials, ending", 0));
    }
    // No waiting is needed: WaitExit has read what the child wrote last, so the answer must
    // already be queued.
    EXPECT_EQ(first.AnswerFor(1, 0).value("result").toObject().value("content").toArray()[0].toObject().value("text"),
              "{\"query\":\"x\"}");
    EXPECT_TRUE(StillRunning(newer, 0));
    EXPECT_TRUE(StillRunning(otherPipe, 0));
    EXPECT_TRUE(StillRunning(broken, 0));
    for (TMcpTestClient* c : {&newer, &otherPipe, &broken})
        End(*c);
    // The password must not show up in the connector's messages.
    for (const auto& line : newer.StdErrLines())
        EXPECT_EQ(line.find("otherPw7"), std::string::npos) << line;
}

// A block of the wrong mode or size is left alone: nobody watches.
TEST_F(McpWatcherProcess, aForeignLookingBlockIsNotUsed) {
    const struct {
        const char* Name;
        mode_t Mode;
        // Each case spoils one property only: the first has the right size of 52 with mode 0660,
        // the second the right mode with 100 bytes.
        off_t Size;
    } cases[] = {{"group bits", 0660, 52}, {"wrong size", 0600, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pipe = Env.NewPipeName();
        const std::string section = "/" + CredsBaseName(::geteuid(), pipe) + "-block";
        // O_EXCL proves that the test itself made the block, which has to exist before the first
        // connector starts.
        int fd = ::shm_open(section.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // Set separately because the umask may strip bits from the mode given to shm_open.
        ASSERT_EQ(::fchmod(fd, c.Mode), 0);
        ASSERT_EQ(::ftruncate(fd, c.Size), 0);
        ::close(fd);
        TMcpTestClient& first = Start({{"VEXA_PIPE_NAME", pipe}});
        TMcpTestClient& other = Start({{"VEXA_PIPE_NAME", pipe}, {"VEXA_AI_PASSWORD", "otherPw7"}});
        // With a usable block, other's different password would have ended first by now.
        EXPECT_TRUE(StillRunning(first));
        End(first);
        End(other);
        struct stat st{};
        // Without O_CREAT this fails if a connector removed the block; the size check below shows
        // that none resized it either.
        fd = ::shm_open(section.c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_size, c.Size);
        ::close(fd);
    }
}

TEST_F(McpWatcherProcess, aChangedExtensionSettingsFileEndsTheConnectorADeletedOneDoesNot) {
    const std::string root = Env.Root() + "/Claude";
    const std::string extension = root + "/Claude Extensions/ext.vexa";
    const std::string settings = root + "/Claude Extensions Settings/ext.vexa.json";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(extension)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/Claude Extensions Settings")));
    auto write = [&] {
        QFile file(QString::fromStdString(settings));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    };
    // The file has to exist before the connectors start, as one that finds none reports that and
    // watches nothing.
    write();
    TMcpTestClient& changed = Start({}, {"--extension-dir", extension});
    TMcpTestClient& deleted = Start({}, {"--extension-dir", extension});
    EXPECT_FALSE(changed.WaitForStdErr("vexa-mcp: no extension settings file to watch", 0));
    ASSERT_EQ(::unlink(settings.c_str()), 0);
    // Both connectors watch the same path, so changed lives through the deletion too; its turn
    // comes with the rewrite.
    EXPECT_TRUE(StillRunning(deleted, 1200));
    // A new last-write time, even an earlier one, counts.
    write();
    // The second entry is the modification time. It lies long before the first write, so a check
    // for "newer than before" would miss it, while a check for "different" does not.
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, settings.c_str(), times, 0), 0);
    for (TMcpTestClient* c : {&changed, &deleted}) {
        // Standard input is still open here, so the exit comes from the watcher and not from the
        // end of input.
        EXPECT_EQ(c->WaitExit(1500), 0);
        EXPECT_TRUE(c->WaitForStdErr("vexa-mcp: the extension settings changed, ending", 0));
    }
}

TEST_F(McpWatcherProcess, withoutAnExtensionSettingsFileNothingIsWatched) {
    // A copy beside VexaPro (no extension folder), and an extension folder
    // whose settings file is missing.
    TMcpTestClient& beside = Start();
    TMcpTestClient& missing = Start({}, {"--extension-dir", Env.Root() + "/Claude/Claude Extensions/none"});
    for (TMcpTestClient* c : {&beside, &missing}) {
        // A wait of 0 reads nothing, so the line must have arrived while Initialize waited for its
        // answer.
        EXPECT_TRUE(c->WaitForStdErr("vexa-mcp: no extension settings file to watch", 0));
        // Having nothing to watch is no error: the connector serves on until its input closes.
        EXPECT_TRUE(StillRunning(*c, 0));
        End(*c);
    }
}

} // namespace
