#pragma once
// The sync status window: one row per listed run (newest on top) with the
// profile's title, the run's state and its progress, and the stop buttons.
// Made hidden with the first run and kept until the list is released; its
// 250 ms sweep removes the runs that ended cleanly and reports the failed
// ones to the main window, also while it is hidden.

#include "sync/framework/SyncRunsView.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class QTimer;
class QFrame;
class TBaseSynchrThread;

class TThreadsStatForm : public TAppWindowForm, public TSyncRunsView {
public:
    explicit TThreadsStatForm(QWidget* Owner = nullptr);
    ~TThreadsStatForm() override;

    QTreeWidget* ThreadsVT;
    QWidget* Panel1;
    QToolButton* StopBtn;
    QTimer* Timer1;
    QToolButton* HideBtn;
    QToolButton* StopAllBtn;
    QFrame* Shape1;

    bool NoAutoClose() const { return FNoAutoClose; }
    void SetNoAutoClose(bool Value) { FNoAutoClose = Value; }
    bool FErrorShow = false;
    bool FIgnoreError = false;
    // Runs waiting in their message loop do not count as busy.
    bool HideIfWait = true;
    // OK once the sweep found nothing busy during a modal wait; 0 before.
    int ModalResult() const { return FModalResult; }

    // Rows (under the lock of the list of runs).
    void AddRun(TBaseSynchrThread* Run);
    void RemoveRun(TBaseSynchrThread* Run) override;
    void MoveRunToTop(TBaseSynchrThread* Run) override;
    // The list of runs started one: its row, and errors are shown again.
    void RunStarted(TBaseSynchrThread* Run) override;
    void SetHideIfWait(bool Value) override { HideIfWait = Value; }
    QTreeWidgetItem* RowOf(const TBaseSynchrThread* Run) const;
    TBaseSynchrThread* RunOf(const QTreeWidgetItem* Row) const;

    // One pass of the timer.
    void Sweep();
    // The database-close wait: shown modally until no run is busy; the user
    // cannot close it meanwhile (Stop all can end the runs).
    void WaitModal();

    void LanguageChanged() override;

    // The main window's account-error notice and whether its status bar is
    // shown; they default to the main window's own.
    static std::function<void(int Id)>& AccountErrorHook();
    static std::function<bool()>& StatusBarVisibleHook();

    // The state text of a run's row.
    static QString SyncThreadStateText(TBaseSynchrThread& Run);

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    void UpdateButtons();
    void KeepBounds();
    void SaveColumns();

    bool FNoAutoClose = false;
    int FModalResult = 0;
    bool FInModal = false;
};

TThreadsStatForm* ThreadsStatForm();
TThreadsStatForm* CreateThreadsStatForm();
void FreeThreadsStatForm();
// The window on the user's request (the main window's notice and panel).
void ShowSyncStatus(bool NoAutoClose);
// At database close: while a run is busy the window waits modally.
void WaitForSyncThreads();

// The column widths packed into one number, 16 bits per column (zero
// widths, or a text that is no number: the design widths).
QList<int> StatThreadsColumnWidths(const QString& Packed);
