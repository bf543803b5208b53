#pragma once
// A desktop keyring for the secret store's tests that never answers (a
// prompt nobody sees, a stuck bus) or refuses every call (a declined
// prompt, a locked collection), and a deadline for work that only a hang
// reaches.

#include "core/platform/SecretStore.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace vexatest {

class TStandInKeyring : public TKeyringBackend {
public:
    explicit TStandInKeyring(bool refuses = false) : FRefuses(refuses) {}
    std::optional<QString> Lookup(const QString&, const QString&, const QString&) override {
        Hang();
        return std::nullopt;
    }
    void Store(const QString&, const QString&, const QString&, const QString&) override { Hang(); }
    void Clear(const QString&, const QString&, const QString&) override { Hang(); }
    void Cancel() override {
        std::lock_guard lock(FLock);
        FCancelled = true;
        FWake.notify_all();
    }
    int Calls() {
        std::lock_guard lock(FLock);
        return FCalls;
    }
    bool Cancelled() {
        std::lock_guard lock(FLock);
        return FCancelled;
    }

private:
    void Hang() {
        std::unique_lock lock(FLock);
        ++FCalls;
        if (FRefuses) throw ESecretStoreError(QStringLiteral("The prompt was dismissed"));
        // Only the store giving up ends the wait (a test that hangs here fails by its deadline).
        FWake.wait(lock, [this] { return FCancelled; });
    }
    const bool FRefuses;
    std::mutex FLock;
    std::condition_variable FWake;
    int FCalls = 0;
    bool FCancelled = false;
};

// Runs work on a thread of its own; false when it has not ended within a
// deadline only a hang reaches.
template <class F> bool FinishesInTime(F work) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread([done, work] {
        work();
        done->set_value();
    }).detach();
    return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

} // namespace vexatest
