#pragma once
// What the list of runs tells the window that shows them (the status
// window of the UI). The UI installs the window's maker at start-up; the
// first start of a run makes it, the release of the list frees it. Without
// one the runs go unshown. Every call comes on the user-interface thread,
// the row calls under the lock of the list of runs.

#include <functional>

class TBaseSynchrThread;

class TSyncRunsView {
public:
    virtual ~TSyncRunsView() = default;
    // A run was started (a new row, and earlier errors are shown again).
    virtual void RunStarted(TBaseSynchrThread* Run) = 0;
    virtual void RemoveRun(TBaseSynchrThread* Run) = 0;
    virtual void MoveRunToTop(TBaseSynchrThread* Run) = 0;
    // Runs waiting in their message loop do not count as busy.
    virtual void SetHideIfWait(bool Value) = 0;
};

struct TSyncRunsViewHooks {
    // Makes the window when there is none and answers it.
    std::function<TSyncRunsView*()> Ensure;
    // The window, or null.
    std::function<TSyncRunsView*()> Current;
    std::function<void()> Free;
};
void SetSyncRunsViewHooks(TSyncRunsViewHooks Hooks);
// The window, or null (none made yet, or none installed).
TSyncRunsView* SyncRunsView();
