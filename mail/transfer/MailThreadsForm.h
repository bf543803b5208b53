#pragma once
// The mail transfer window: one row per mail worker of the registry that
// runs or failed (an IMAP manager with a child row per busy or failed worker
// of its pool), with account, task, progress bar and status, and the stop
// buttons. One instance exists from the first start of a worker until the
// workers are stopped; it pops up once per error period and closes by itself
// when the work is done. User-interface thread only.

#include "ui/foundation/Forms.h"

#include <QString>
#include <functional>

class QFrame;
class QModelIndex;
class QPoint;
class QTimer;
class QToolButton;
class QTreeView;
class TDB;
class TMailThread;
class TMailThreadsModel;
enum TMailThreadMode : quint8;

class TMailThreadsForm : public TAppWindowForm {
public:
    // FormCreate: bounds, fonts, row height and column widths from the settings.
    explicit TMailThreadsForm(QWidget* Owner = nullptr);
    // FormDestroy: the column widths go to the settings.
    ~TMailThreadsForm() override;

    QTreeView* ThreadsVT;
    QFrame* Shape1;
    QWidget* Panel1;
    QToolButton* StopAll;
    QToolButton* StopBtn;
    QToolButton* HideBtn;
    QTimer* Timer1;

    bool FNoAutoClose = false;
    bool FErrorShow = false;
    bool FIgnoreError = false;

    // One tick of the 500 ms poll; FromMainWindow: the main window asked,
    // so errors pop the window up even beside a visible status bar.
    void Timer1Timer(bool FromMainWindow = false);
    void RefreshList();
    // The link target under a viewport point of the status column; empty
    // when none.
    QString LinkAt(const QPoint& Pos) const;
    // The worker a row shows; compare only, it may be gone.
    const TMailThread* RowThread(const QModelIndex& Row) const;

    void HideBtnClick();
    void StopBtnClick();
    void StopAllClick();
    void ThreadsVTClick(const QPoint& Pos);
    void ThreadsVTCollapsed(const QModelIndex& Row, bool Expanded);
    void ThreadsVTFocusChanged();
    void LanguageChanged() override;

    // The row height without the status column's growth.
    int DefaultRowHeight() const { return FDefaultRowHeight; }

    // The main window's account-error notice and whether its status bar is
    // shown; they default to the main window's own.
    static std::function<void(int Id)>& AccountErrorHook();
    static std::function<bool()>& StatusBarVisibleHook();
    // The connection the "reauth" link loads and stores the account on;
    // the main window's by default.
    static std::function<TDB*()>& AccountsDatabaseHook();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void KeepBounds();
    void Panel1Resize();
    void StoreColumns();

    TMailThreadsModel* FModel;
    int FDefaultRowHeight = 24;
    bool FRefreshing = false;
};

// A status text prepared for the status column: plain addresses as links,
// the account's sign-in refusal as the "reauth" link and a trailing part in
// round brackets dimmed (Selected: the lighter grey of selected rows).
QString MailThreadCellText(const QString& Text, bool Selected, bool Links);

// The state image of a worker: 4 failed; finished: 0 cancelled, 2 done;
// managers and IMAP workers: 2 idle (Progress below 0) or complete, 0
// working; else the mode (0 receiving, 1 sending).
int MailThreadStateIcon(bool Error, bool Finished, bool Cancelled, TMailThreadMode Mode, double Progress);

// The column widths packed in MailThreadsColumns; a zero width, or a text
// that is no number, gives the design width.
QList<int> MailThreadsColumnWidths(const QString& Packed);

TMailThreadsForm* MailThreadsForm();
// Fills the engine's progress-window hooks: made with the registry, shown
// by StartMailThread and ShowMailProgress, freed by StopMailThreads.
void InstallMailThreadsForm();
