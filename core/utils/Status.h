#pragma once
// The progress reporter. A long operation opens a status for its thread,
// sets texts, steps and positions as it goes, polls for cancellation and
// closes the status. On the user-interface thread the status is a small
// window in front of all others (installed by the widget layer); on other
// threads nothing is shown by the status itself: watchers (the threads
// window, the options dialog) read the record through FindStatus, and the
// texts go to the main window's status bar.
//
// The records are shared: a watcher keeps the one it found alive while it
// reads, even when the owner frees it meanwhile. Texts are guarded by the
// record's own lock; counters and flags are atomic. Each thread writes only
// its own record, except Cancel, which any thread may set.

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TStatus {
public:
    explicit TStatus(quint32 ThreadID) : ThreadID(ThreadID) {}
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;

    const quint32 ThreadID; // the kernel thread id of the owner

    QString Text() const;
    void SetText(const QString& Text);
    // Empty: the application title.
    QString Title() const;
    void SetTitle(const QString& Title);

    // The current step, counted from 1 after the first text or step (0 right
    // after the number of steps was set).
    std::atomic<int> ProgressStep{0};
    // The number of steps; -1: no bar and a compact window; 0: no bar.
    std::atomic<int> ProgressCount{-1};
    // The position inside the current step: Pos of Max.
    std::atomic<int> Pos{0};
    std::atomic<int> Max{0};
    std::atomic<bool> Cancel{false};
    // Set when a background thread closed its status.
    std::atomic<bool> Finished{false};

    // The fraction done: -1 when there are no steps or Max is 0; else 1 when
    // Finished; else (Pos / Max + ProgressStep - 1) / ProgressCount.
    double Progress() const;

private:
    mutable std::mutex FLock;
    QString FText;
    QString FTitle;
};

using TStatusPtr = std::shared_ptr<TStatus>;

// The calling thread's kernel id, the key of its status.
quint32 StatusThreadID();

// Opens (or renews) the calling thread's status: Title, Text, the number of
// steps and Cancel := false; an existing status keeps its step, position and
// Finished. On the user-interface thread the status window opens; when it is
// open already nothing on screen changes.
void ShowStatus(const QString& Title, const QString& Text, int Steps, bool CanCancel);
// With an empty text.
void ShowStatus(const QString& Title, int Steps, bool CanCancel);
// Without a bar (Steps -1).
void ShowStatus(const QString& Title, const QString& Text, bool CanCancel);

// The next step with its text. Off the user-interface thread (also without a
// status) the text goes to the status bar as "Title: Text" while no status
// window is open.
void SetStatusText(const QString& Text);
// The next step without a text: Pos := 0, Max := 1.
void NextStatusStep();
// The position inside the current step.
void SetStatusPos(int Pos, int Max);
// A new number of steps; the step counter starts again at 0.
void SetStatusSteps(int Steps);
// Whether the user asked to cancel the calling thread's operation.
bool StatusCancelled();
// Closes the calling thread's status: on the user-interface thread the
// window goes and the record is freed; elsewhere the record only becomes
// Finished and stays for watchers until its owner frees it.
void HideStatus();
// The status of any thread, or nil.
TStatusPtr FindStatus(quint32 ThreadID);
// Removes the status from the list and clears the variable; the record
// itself lives on as long as a watcher holds it.
void FreeStatus(TStatusPtr& Status);
// Whether the status window exists and is visible.
bool StatusWindowVisible();
// The number of statuses in the list (for tests and diagnostics).
int StatusCount();

// The widget layer's status window. All members are called on the
// user-interface thread only (Visible on any thread). Open: ShowStatus opened or renewed the status
// (the window opens unless it is open already). The update members follow
// SetStatusText, NextStatusStep, SetStatusPos and SetStatusSteps. Close:
// HideStatus; the window goes and the previously active window comes back.
struct TStatusWindow {
    std::function<void(const TStatusPtr& Status, bool CanCancel)> Open;
    std::function<void(const TStatusPtr& Status)> TextChanged;
    std::function<void(const TStatusPtr& Status)> StepChanged;
    std::function<void(const TStatusPtr& Status)> PosChanged;
    std::function<void(const TStatusPtr& Status)> StepsChanged;
    std::function<void()> Close;
    std::function<bool()> Visible;
};
// Installs the window and returns the one installed before.
TStatusWindow SetStatusWindow(TStatusWindow Window);
