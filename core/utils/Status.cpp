/*
 * Keeps one shared progress record per kernel thread id and passes changes on to the installed
 * window callbacks. An operation runs ShowStatus, then the text, step and position calls, then
 * HideStatus, all on one thread, because each of them finds its record through the calling
 * thread's id. On the user-interface thread a change also reaches the matching callback; elsewhere
 * texts go to the status bar while no status window is visible. The list, the callbacks and each
 * record's texts have separate locks.
 */
#include "core/utils/Status.h"

#include "core/utils/ShellServices.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <unistd.h>
#include <unordered_map>

namespace {

struct TStatusList {
    std::mutex Lock;
    std::unordered_map<quint32, TStatusPtr> Statuses;
};

TStatusList& List() {
    static TStatusList list;
    return list;
}

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

TStatusWindow& InstalledWindow() {
    static TStatusWindow window;
    return window;
}

// Hands out a copy, so the lock is free again while a callback runs; a callback may then call
// StatusWindowVisible or SetStatusWindow itself without blocking on this non-recursive mutex.
TStatusWindow Window() {
    std::lock_guard lock(HookMutex());
    return InstalledWindow();
}

// Without an application object no thread counts as the user-interface thread, and every status
// takes the background path.
bool OnUserInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

TStatusPtr OwnStatus() {
    return FindStatus(StatusThreadID());
}

} // namespace

QString TStatus::Text() const {
    std::lock_guard lock(FLock);
    return FText;
}

void TStatus::SetText(const QString& Text) {
    std::lock_guard lock(FLock);
    FText = Text;
}

QString TStatus::Title() const {
    std::lock_guard lock(FLock);
    return FTitle;
}

void TStatus::SetTitle(const QString& Title) {
    std::lock_guard lock(FLock);
    FTitle = Title;
}

// With 4 steps, step 2 and position 50 of 100 the result is (0.5 + 2 - 1) / 4 = 0.375. The test
// for missing steps comes first, so a finished record without a bar still gives -1.
double TStatus::Progress() const {
    const int count = ProgressCount.load();
    const int max = Max.load();
    if (count <= 0 || max == 0) return -1;
    if (Finished.load()) return 1;
    return (double(Pos.load()) / max + ProgressStep.load() - 1) / count;
}

quint32 StatusThreadID() {
    return quint32(::gettid());
}

void ShowStatus(const QString& Title, const QString& Text, int Steps, bool CanCancel) {
    const quint32 id = StatusThreadID();
    const auto fill = [&](TStatus& status) {
        status.SetTitle(Title);
        status.SetText(Text);
        status.ProgressCount = Steps;
        status.Cancel = false;
    };
    // Lookup and insertion lock separately; that is enough because no other thread inserts under
    // this thread's id.
    TStatusPtr status = FindStatus(id);
    if (status) {
        fill(*status);
    } else {
        // Watchers never see a new record before its texts are set.
        status = std::make_shared<TStatus>(id);
        fill(*status);
        TStatusList& list = List();
        std::lock_guard lock(list.Lock);
        list.Statuses[id] = status;
    }
    if (OnUserInterfaceThread()) {
        const TStatusWindow window = Window();
        if (window.Open) window.Open(status, CanCancel);
    }
}

void ShowStatus(const QString& Title, int Steps, bool CanCancel) {
    ShowStatus(Title, QString(), Steps, CanCancel);
}

void ShowStatus(const QString& Title, const QString& Text, bool CanCancel) {
    ShowStatus(Title, Text, -1, CanCancel);
}

void SetStatusText(const QString& Text) {
    const TStatusPtr status = OwnStatus();
    if (status) {
        ++status->ProgressStep;
        status->SetText(Text);
    }
    if (OnUserInterfaceThread()) {
        const TStatusWindow window = Window();
        // A hidden window gets no TextChanged, though the record already holds the new step and
        // text.
        if (status && window.TextChanged && window.Visible && window.Visible()) window.TextChanged(status);
        return;
    }
    // A background text never covers the status window's operation.
    if (StatusWindowVisible()) return;
    const QString title = status ? status->Title() : QString();
    StatusbarText(title.isEmpty() ? Text : title + QStringLiteral(": ") + Text, StatusThreadID());
}

void NextStatusStep() {
    const TStatusPtr status = OwnStatus();
    if (!status) return;
    ++status->ProgressStep;
    status->Pos = 0;
    // Max 1 instead of 0 keeps Progress defined: entering step 2 of 4 gives (0 / 1 + 2 - 1) / 4 =
    // 0.25.
    status->Max = 1;
    if (OnUserInterfaceThread()) {
        const TStatusWindow window = Window();
        if (window.StepChanged) window.StepChanged(status);
    }
}

void SetStatusPos(int Pos, int Max) {
    const TStatusPtr status = OwnStatus();
    if (!status) return;
    status->Pos = Pos;
    status->Max = Max;
    // A Max of 0 is stored and makes Progress return -1, but the window is not told of it.
    if (OnUserInterfaceThread() && Max != 0) {
        const TStatusWindow window = Window();
        if (window.PosChanged) window.PosChanged(status);
    }
}

void SetStatusSteps(int Steps) {
    const TStatusPtr status = OwnStatus();
    if (!status) return;
    status->ProgressCount = Steps;
    status->ProgressStep = 0;
    if (OnUserInterfaceThread()) {
        const TStatusWindow window = Window();
        if (window.StepsChanged) window.StepsChanged(status);
    }
}

bool StatusCancelled() {
    const TStatusPtr status = OwnStatus();
    return status && status->Cancel.load();
}

void HideStatus() {
    TStatusPtr status = OwnStatus();
    if (!status) return;
    if (!OnUserInterfaceThread()) {
        // The record stays in the list, so FindStatus still delivers it until FreeStatus is called
        // with it.
        status->Finished = true;
        return;
    }
    const TStatusWindow window = Window();
    if (window.Close) window.Close();
    FreeStatus(status);
}

TStatusPtr FindStatus(quint32 ThreadID) {
    TStatusList& list = List();
    std::lock_guard lock(list.Lock);
    const auto found = list.Statuses.find(ThreadID);
    return found == list.Statuses.end() ? nullptr : found->second;
}

void FreeStatus(TStatusPtr& Status) {
    if (!Status) return;
    {
        TStatusList& list = List();
        std::lock_guard lock(list.Lock);
        const auto found = list.Statuses.find(Status->ThreadID);
        // A thread id may be reused after its thread ended: only this very
        // record leaves the list.
        if (found != list.Statuses.end() && found->second == Status) list.Statuses.erase(found);
    }
    // Runs after the list lock is released; if this was the last reference, the record is
    // destroyed outside the lock.
    Status.reset();
}

bool StatusWindowVisible() {
    const TStatusWindow window = Window();
    return window.Visible && window.Visible();
}

int StatusCount() {
    TStatusList& list = List();
    std::lock_guard lock(list.Lock);
    return int(list.Statuses.size());
}

TStatusWindow SetStatusWindow(TStatusWindow Window) {
    std::lock_guard lock(HookMutex());
    // After the swap the parameter holds the callbacks installed before, which a caller can pass
    // back later to restore them.
    std::swap(InstalledWindow(), Window);
    return Window;
}
