#pragma once
// An event for worker threads and the operation that waits for them: a
// flag under a mutex, manual or automatic reset (a successful wait of an
// auto-reset event clears it). Set and Reset from any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TSyncEvent {
public:
    explicit TSyncEvent(bool ManualReset = false, bool InitialState = false)
        : FManual(ManualReset), FSet(InitialState) {}
    TSyncEvent(const TSyncEvent&) = delete;
    TSyncEvent& operator=(const TSyncEvent&) = delete;

    void Set() {
        {
            std::lock_guard lock(FLock);
            FSet = true;
        }
        FChanged.notify_all();
    }
    void Reset() {
        std::lock_guard lock(FLock);
        FSet = false;
    }
    bool IsSet() const {
        std::lock_guard lock(FLock);
        return FSet;
    }
    // True when the event was set within TimeoutMs (negative: no limit).
    bool Wait(int TimeoutMs = -1) {
        std::unique_lock lock(FLock);
        const auto set = [this] { return FSet; };
        if (TimeoutMs < 0)
            FChanged.wait(lock, set);
        else if (!FChanged.wait_for(lock, std::chrono::milliseconds(TimeoutMs), set))
            return false;
        if (!FManual) FSet = false;
        return true;
    }

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    const bool FManual;
    bool FSet;
};
