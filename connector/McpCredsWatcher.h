#pragma once
// TMcpCredsWatcher: lets connector processes of one user and one pipe name
// learn that a newer connector started with other AI credentials, through a
// 52-byte shared memory block guarded by a lock file; the older one then
// stops its server. Owned by the server; runs its own thread only when
// set-up and publication succeeded.

#include "connector/McpServer.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The shared block, native little-endian; written only under the lock, the
// generation last.
struct TMcpCredsBlock {
    uint32_t Generation; // 0 while nobody has published; after 4294967295 comes 1
    uint8_t Key[16];     // random bytes of the newest publisher
    uint8_t Mac[32];     // HMAC-SHA256 with Key over the newest publisher's credentials
};
static_assert(sizeof(TMcpCredsBlock) == 52);
static_assert(offsetof(TMcpCredsBlock, Key) == 4 && offsetof(TMcpCredsBlock, Mac) == 20);

class TMcpCredsWatcher : public IMcpWatcher {
public:
    static constexpr uint32_t LockWaitMs = 2000;
    // The watcher sees a newer generation at most this much later.
    static constexpr uint32_t PollMs = 250;

    TMcpCredsWatcher(TMcpServer& Server, const TMcpConfig& Config);
    ~TMcpCredsWatcher() override;

    bool Running() const { return FThread.joinable(); }
    // "vexa-mcp-creds-1-" and 32 upper-case hex digits of SHA-256 over the
    // uid (4 bytes, little-endian) and the lower-cased UTF-8 pipe name.
    static std::string BaseName(uid_t Uid, const std::u16string& PipeName);
    static uint32_t NextGeneration(uint32_t Generation) { return Generation == 0xFFFFFFFFu ? 1 : Generation + 1; }

private:
    bool SetUp(const TMcpConfig& Config);
    bool Publish();
    bool TakeLock();
    void ReleaseLock();
    // Arms the wake-up on the generation after the given one.
    void GenerationEvent(uint32_t Generation) { FArmed = Generation; }
    void Execute();
    bool WaitStop(uint32_t Ms);

    TMcpServer& FServer;
    std::string FCredentials;
    std::string FName;
    uid_t FOwner = 0;
    int FMapping = -1;
    TMcpCredsBlock* FBlock = nullptr;
    int FLock = -1;
    uint32_t FArmed = 0;
    std::mutex FStopLock;
    std::condition_variable FStop;
    bool FStopping = false;
    std::thread FThread;
};
