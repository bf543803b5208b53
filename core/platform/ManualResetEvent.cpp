/*
 * Implements an event that stays set until Reset, kept as a flag under a mutex and mirrored by a
 * byte in a pipe. Set wakes every thread blocked in Wait, and waiting doesn't clear the flag.
 */
#include "core/platform/ManualResetEvent.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

TManualResetEvent::TManualResetEvent() {
    // Without a pipe the event still works through the flag and condition variable.
    if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) FPipe[0] = FPipe[1] = -1;
}

TManualResetEvent::~TManualResetEvent() {
    if (FPipe[0] >= 0) ::close(FPipe[0]);
    if (FPipe[1] >= 0) ::close(FPipe[1]);
}

void TManualResetEvent::Set() {
    std::lock_guard<std::mutex> guard(FLock);
    if (FSet) return;
    FSet = true;
    // One byte in the pipe keeps its read end readable until Reset drains it.
    if (FPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(FPipe[1], &byte, 1);
    }
    FChanged.notify_all();
}

void TManualResetEvent::Reset() {
    std::lock_guard<std::mutex> guard(FLock);
    FSet = false;
    if (FPipe[0] >= 0) {
        char buffer[16];
        // The read end is non-blocking, so the loop ends once the pipe is empty instead of hanging
        // with the lock held.
        while (::read(FPipe[0], buffer, sizeof buffer) > 0) {
        }
    }
}

bool TManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FSet;
}

bool TManualResetEvent::Wait(int TimeoutMs) const {
    std::unique_lock<std::mutex> guard(FLock);
    if (TimeoutMs < 0) {
        FChanged.wait(guard, [this] { return FSet; });
        return true;
    }
    return FChanged.wait_for(guard, std::chrono::milliseconds(TimeoutMs), [this] { return FSet; });
}

TManualResetEvent& AttachmentWatchStopEvent() {
    static TManualResetEvent Event;
    return Event;
}
