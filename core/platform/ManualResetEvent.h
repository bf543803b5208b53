#pragma once
// A manual-reset event that threads can wait on together with file
// descriptors: a flag under a mutex plus a pipe whose read end is readable
// exactly while the event is set, so poll(2) on ReadFD() wakes every waiter
// and keeps waking them until Reset. Thread-safe.

#include <condition_variable>
#include <mutex>

class TManualResetEvent {
public:
    TManualResetEvent();
    ~TManualResetEvent();
    TManualResetEvent(const TManualResetEvent&) = delete;
    TManualResetEvent& operator=(const TManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was set within TimeoutMs (negative: no limit).
    bool Wait(int TimeoutMs) const;
    // Readable while set; for poll(2) together with other descriptors.
    int ReadFD() const { return FPipe[0]; }

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FSet = false;
    int FPipe[2] = {-1, -1};
};

// The stop event of the attachment edit watches: created unset with the
// process, set by the stop-threads step (every watch ends), reset by the
// start-threads step.
TManualResetEvent& AttachmentWatchStopEvent();
