/*
 * Publishes a keyed digest of this process's credentials in shared memory, then polls for a later
 * publication. When the generation has changed, the watcher computes its own digest with the key
 * found in the block: an equal one means the same credentials and it goes on, a different one asks
 * the server to stop. Set-up must succeed before publication, and publication before the thread
 * starts. The block is read and written under the file lock, while the digests are computed
 * outside it.
 */
#include "connector/McpCredsWatcher.h"

#include "connector/McpRuntimeFolder.h"
#include "connector/McpSha256.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from what it already has.
bool RandomBytes(uint8_t* Out, size_t Size) {
    size_t done = 0;
    while (done < Size) {
        ssize_t n = ::getrandom(Out + done, Size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string TMcpCredsWatcher::BaseName(uid_t Uid, const std::u16string& PipeName) {
    std::u16string lower = PipeName;
    // Only A to Z are folded, so "Vexa" and "vexa" share one block while other letters keep their
    // case.
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    const uint32_t uid = static_cast<uint32_t>(Uid);
    std::string input;
    // Lowest byte first: uid 1000 is 0x3E8 and gives the bytes E8 03 00 00.
    for (int i = 0; i < 4; ++i)
        input.push_back(static_cast<char>((uid >> (8 * i)) & 0xFF));
    input += Utf8Encode(lower);
    const TMcpDigest digest = Sha256(input.data(), input.size());
    static const char hex[] = "0123456789ABCDEF";
    std::string name = "vexa-mcp-creds-1-";
    // Half of the 32-byte digest is used; 16 bytes make 32 hex digits.
    for (size_t i = 0; i < 16; ++i) {
        name.push_back(hex[digest[i] >> 4]);
        name.push_back(hex[digest[i] & 15]);
    }
    return name;
}

TMcpCredsWatcher::TMcpCredsWatcher(TMcpServer& Server, const TMcpConfig& Config) : FServer(Server) {
    // Publish sets FArmed before the thread exists, and afterwards only the thread touches it, so
    // it needs no mutex.
    if (SetUp(Config) && Publish()) FThread = std::thread([this] { Execute(); });
}

TMcpCredsWatcher::~TMcpCredsWatcher() {
    {
        // Set under the mutex, so that the change cannot fall between the waiter's check of
        // FStopping and its sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(FStopLock);
        FStopping = true;
    }
    FStop.notify_all();
    // Joined before the unmapping and closing below, because the thread still uses the block and
    // the lock file.
    if (FThread.joinable()) FThread.join();
    if (FBlock) ::munmap(FBlock, sizeof(TMcpCredsBlock));
    if (FMapping >= 0) ::close(FMapping);
    if (FLock >= 0) ::close(FLock);
    WipeString(FCredentials);
}

// Any failing step leaves the connector without the watcher, silently.
bool TMcpCredsWatcher::SetUp(const TMcpConfig& Config) {
    FOwner = ::geteuid();
    FName = BaseName(FOwner, Config.PipeName);
    std::string password = Utf8Encode(Config.Password);
    FCredentials = Utf8Encode(Config.Login);
    // The zero byte keeps the parts apart: without it, login "ab" with password "c" would give the
    // same digest as "a" with "bc".
    FCredentials.push_back('\0');
    FCredentials += password;
    WipeString(password);

    // An existing block of another user, with group or other bits or of
    // another size is not used.
    const std::string section = "/" + FName + "-block";
    FMapping = ::shm_open(section.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FMapping < 0) return false;
    struct stat st{};
    if (::fstat(FMapping, &st) != 0 || st.st_uid != FOwner || (st.st_mode & 077) != 0) return false;
    // A block just created has size 0. Growing it fills it with zeros, so its generation starts at
    // 0.
    if (st.st_size == 0 && ::ftruncate(FMapping, sizeof(TMcpCredsBlock)) != 0) return false;
    if (::fstat(FMapping, &st) != 0 || st.st_size != static_cast<off_t>(sizeof(TMcpCredsBlock))) return false;
    void* view = ::mmap(nullptr, sizeof(TMcpCredsBlock), PROT_READ | PROT_WRITE, MAP_SHARED, FMapping, 0);
    if (view == MAP_FAILED) return false;
    FBlock = static_cast<TMcpCredsBlock*>(view);

    const std::string folder = McpRuntimeFolder();
    if (RuntimeFolderState(folder) != fsPrivate) return false;
    FLock = ::open((folder + FName + "-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return FLock >= 0 && IsPrivateObject(FLock);
}

bool TMcpCredsWatcher::TakeLock() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMs);
    while (true) {
        // Tried without blocking every 10 ms, so that a process holding the lock for long delays
        // this one by about LockWaitMs and not forever.
        if (::flock(FLock, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TMcpCredsWatcher::ReleaseLock() {
    ::flock(FLock, LOCK_UN);
}

bool TMcpCredsWatcher::Publish() {
    uint8_t key[16];
    if (!RandomBytes(key, sizeof key)) return false;
    TMcpDigest mac = HmacSha256(key, sizeof key, FCredentials.data(), FCredentials.size());
    if (!TakeLock()) {
        WipeBytes(mac.data(), mac.size());
        return false;
    }
    // Read and raised under the same lock, so two connectors starting together get different
    // numbers, such as 8 and 9 after 7.
    const uint32_t generation = NextGeneration(FBlock->Generation);
    std::memcpy(FBlock->Key, key, sizeof key);
    std::memcpy(FBlock->Mac, mac.data(), mac.size());
    FBlock->Generation = generation;
    // Older watchers wake on this generation; ours on the one after it.
    GenerationEvent(generation);
    ReleaseLock();
    WipeBytes(key, sizeof key);
    WipeBytes(mac.data(), mac.size());
    return true;
}

bool TMcpCredsWatcher::WaitStop(uint32_t Ms) {
    std::unique_lock<std::mutex> lock(FStopLock);
    // True means stop. The condition is tested before waiting, so a stop asked earlier returns at
    // once, and a spurious wake-up does not end the wait.
    return FStop.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FStopping; });
}

// POSIX has no named events: the watcher looks at the block's generation
// every PollMs under the lock; one other than the generation it armed on
// is the wake-up.
void TMcpCredsWatcher::Execute() {
    try {
        while (!WaitStop(PollMs)) {
            if (!TakeLock()) {
                if (WaitStop(LockWaitMs)) return;
                continue;
            }
            const uint32_t generation = FBlock->Generation;
            if (generation == FArmed) {
                ReleaseLock();
                continue;
            }
            // Copied under the lock, so that key and digest come from the same publisher.
            uint8_t key[16], mac[32];
            std::memcpy(key, FBlock->Key, sizeof key);
            std::memcpy(mac, FBlock->Mac, sizeof mac);
            GenerationEvent(generation);
            ReleaseLock();
            TMcpDigest own = HmacSha256(key, sizeof key, FCredentials.data(), FCredentials.size());
            const bool same = std::memcmp(own.data(), mac, sizeof mac) == 0;
            WipeBytes(own.data(), own.size());
            if (!same) {
                LogLine(u"a newer connector process has other credentials, ending");
                FServer.RequestStop();
                return;
            }
        }
    } catch (const std::exception& e) {
        // An exception leaving the thread function would end the whole process; here it ends just
        // the watching.
        LogLine(u"credentials watcher failed: " + ExceptionClassName(e));
    }
}
