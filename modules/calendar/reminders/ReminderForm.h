#pragma once
// The reminder window: the one top-level window in which fired reminders
// appear, on two tabs (active and snoozed), with snooze, dismiss, dismiss
// all, open, go to, mark complete, delete and keep on top. It lists the
// scheduler's due reminders and writes through the scheduler's connection.
//
// TReminderWindowHost is the scheduler's window side: it creates the form on
// first use (parentless, shown without taking the activation), keeps it
// until the database closes and answers the scheduler's window interface.
// User-interface thread only.

#include "core/utils/DateTime.h"
#include "modules/calendar/reminders/ReminderScheduler.h"
#include "ui/foundation/Localize.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeView;
class QWidget;

namespace Reminders {

class TReminderForm;
class TReminderListModel;
class TReminderView;

// What the window asks of the main window and the dialogs. A new host has
// the module reload, the flash, the snooze dialog and the completion; the
// main window's entries come with InstallReminderWindow; tests record them.
// Empty members do nothing (or answer false).
struct TReminderWindowServices {
    // Panel 2 of the main window's status bar shows the active count.
    std::function<void(int ActiveCount)> StatusCount;
    // The main window opens the item's editor.
    std::function<void(qint64 idItem)> EditItem;
    // The main window switches to the module and selects the item, and
    // comes to the foreground.
    std::function<void(int Module, qint64 idItem)> SelectRecord;
    // The main window takes input (no modal dialog is open); empty: true.
    std::function<bool()> MainWindowEnabled;
    // The active module reloads its data.
    std::function<void()> UpdateActiveModule;
    // Flashes the window's taskbar entry until it is brought forward.
    std::function<void(QWidget* Window)> Alert;
    // The custom snooze dialog: Before (days) and Exact in and out, true
    // on OK with one of them not zero.
    std::function<bool(QWidget* Owner, TDateTime& Before, TDateTime& Exact)> SelectSnoozeTime;
    // The items of the comma list get the completion percent.
    std::function<void(TDB& DB, const QString& IDs, int Percent)> SetItemsCompletion;
};

class TReminderWindowHost : public TReminderWindow {
public:
    explicit TReminderWindowHost(TReminderScheduler& Scheduler);
    ~TReminderWindowHost() override;
    TReminderWindowHost(const TReminderWindowHost&) = delete;
    TReminderWindowHost& operator=(const TReminderWindowHost&) = delete;

    TReminderScheduler& Scheduler() const { return *FScheduler; }
    TReminderWindowServices& Services() { return FServices; }
    // The window, none before the first reminder or command.
    TReminderForm* Form() const;

    // The main window's command (both true) and the first reminder shown:
    // creates the window on first use, places it from the saved rectangle,
    // shows it without activation; Focus makes the list its focused
    // control, Reload fills the due list and the list again.
    void ShowReminderWindow(bool Reload, bool Focus);

    // The scheduler's window interface.
    bool IsShown() const override;
    void ShowOne(TReminder& Reminder, bool Focus, bool Batch) override;
    void Flash() override;
    void Refill(qint64 idReminder) override;
    qint64 FocusedReminderID() const override;
    void RemoveRows(qint64 idReminder) override;
    void ClearRows() override;
    void UpdateCount() override;
    void Close() override;

private:
    TReminderScheduler* FScheduler;
    TReminderWindowServices FServices;
    QPointer<TReminderForm> FForm;
};

// The window. Created by its host; the close box hides it.
class TReminderForm : public TLanguageForm {
public:
    explicit TReminderForm(TReminderWindowHost& Host);
    ~TReminderForm() override;

    TReminderWindowHost& Host() const { return *FHost; }
    TReminderScheduler& Scheduler() const { return FHost->Scheduler(); }

    void LanguageChanged() override;

    // The list of the shown tab from the due list, the row of idReminder
    // focused (else the first); then the captions.
    void FillList(qint64 idReminder);
    // Adds a row for the reminder (replacing one it has), focused and
    // selected when no row is focused; Sort: the list is sorted after.
    void AddRow(TReminder& Reminder, bool Sort);
    void RemoveRowsOf(qint64 idReminder);
    void ClearList();
    void SortList();
    void UpdateCaptions();
    void UpdateStatusCount();
    void FlashReminderWindow();
    int ActiveCount() const;
    int SnoozedCount() const;
    // Unless KeepInList the selected rows' reminders leave the due list;
    // the rows go, the next unselected row takes the focus; the window
    // hides (minimised) when nothing is left to show on its tab.
    void RemoveSelected(bool KeepInList);
    // Snoozes the selected reminders: Value above 1000 is the time to
    // remind again, else a duration in days from now. Written in one
    // transaction; on an error nothing changes and the error goes on.
    void SnoozeSelected(double Value);
    void DismissSelected();
    // Every reminder of the shown tab is dismissed in one transaction; on
    // an error nothing changes and the error goes on.
    void DismissAll();
    void OpenItem();
    void GotoItem();
    void MarkComplete();
    void DeleteItems();
    void TogglePin();
    QString GetSelectedItemIDs() const;
    void UpdateShowButton();
    void ApplyAlwaysOnTop();
    // The snooze durations: at most 3 recent ones, then the fixed ones
    // not among them, then the custom entry.
    void FillSnoozeList();
    // The snooze box's choice of entry Index (the custom entry opens the
    // dialog).
    void SnoozeListChosen(int Index);
    // The snooze button: the first entry's duration.
    void SnoozeButtonClick();
    // Enter, Space and a double click on a row.
    void ShowButtonClick();
    // The clock of the shown window: the show button's state and the due
    // texts' minute.
    void TimerTick();
    void UpdateActions();
    // The bottom panel's controls and the list take input while anything
    // is due.
    void EnableControls();
    // The tab shown: 0 active, 1 snoozed.
    int TabIndex() const;
    QString TabCaption(int Index) const;
    // Shows a tab without filling the list (the caller fills it).
    void SetTabIndex(int Index);
    // The user's click on a tab: the layout of the old tab's columns is
    // kept, the list shows the new tab's reminders.
    void ChooseTab(int Index);

    // The reminders of the rows in list order; the focused one (none).
    std::vector<TReminder*> ListedReminders() const;
    TReminder* FocusedReminder() const;
    TReminderView* CurrentView() const { return FCurrentView; }
    const QStringList& LastReminders() const { return FLastReminders; }
    // The minutes of the snooze entries in order, the custom entry last (0).
    QList<int> SnoozeMinutes() const;

    // The default row height: the text height of "0" and 5 pixels.
    int DefaultRowHeight() const { return FDefaultRowHeight; }

    QWidget* RemindersTC = nullptr;
    QTreeView* RemindersVT = nullptr;
    QFrame* Shape1 = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* PinBtn = nullptr;
    QPushButton* RemindBtn = nullptr;
    QComboBox* RemindCB = nullptr;
    QPushButton* DismissAllBtn = nullptr;
    QPushButton* DismissBtn = nullptr;
    QToolButton* ShowBtn = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* ReminderPM = nullptr;
    QAction* ShowItem2MI = nullptr;
    QAction* GotoItem2MI = nullptr;
    QAction* MarkCompleteMI = nullptr;
    QAction* DeleteMI = nullptr;
    QMenu* ShowPM = nullptr;
    QAction* GotoItemMI = nullptr;
    QAction* ShowItemMI = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TReminderListModel;
    void FormShow();
    void FormHide();
    void FormCanResize();
    void BuildColumns();
    void TabChanging();
    void TabChanged();
    void HeaderClicked(int Column);
    void FieldsPopup(const QPoint& Pos);
    void RowPopup(const QPoint& Pos);
    void ListMouseMove(const QPoint& Pos);
    void ListClick(const QPoint& Pos);
    void ListDoubleClick();
    void ClearHintCache();
    void SelectRow(int Row);
    void WriteStatus(const std::vector<TReminder*>& Reminders, int Status, int idTR);
    void MoveToFrontOfRecent(int Minutes);
    void LoadLastReminders();
    bool ShownTabSnoozed() const;
    QString HintFor(TReminder& Reminder, int Column, const QPoint& Pos);

    TReminderWindowHost* FHost;
    TReminderListModel* FModel = nullptr;
    std::unique_ptr<TReminderView> FActiveView;
    std::unique_ptr<TReminderView> FSnoozedView;
    TReminderView* FCurrentView = nullptr;
    QStringList FLastReminders;
    bool FLastRemindersLoaded = false;
    int FLastMinute = -1;
    qint64 FHintRemID = 0;
    QString FHintRemText;
    QString FHintURL;
    QString FHintURLText;
    int FDefaultRowHeight = 24;
    qint64 FDoubleClickBlockedUntil = 0;
    bool FRecentSeparator = false;
};

// The row painting and row height of the list (public for the tests):
// the wanted height of a row whose subject needs TextHeight pixels.
int ReminderRowHeight(int TextHeight, int DefaultRowHeight);
// The colour a reminder's row is filled with: the category colour or the
// calendar (list) colour of events and to-dos as DisplCat says, no colour
// for other kinds.
TColor ReminderRowColor(const TReminder& Reminder);

// The program's window host, installed beside the program's scheduler:
// fills the main window's reminder-window command, the status bar's
// count, the editor and go-to entries, the sounds, the completion and the
// custom snooze dialog. Called once at start-up.
void InstallReminderWindow();
TReminderWindowHost* ProgramReminderWindow();

} // namespace Reminders
