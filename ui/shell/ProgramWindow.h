#pragma once
// The main window as the program's composition (app/), its end-to-end walk
// and the benchmarks see it: what the modules see (IMainWindow) and the
// commands the composition wires to the desktop, the user's commands the
// walk drives, and a read-only look at the window's state. TMainForm
// implements it; CreateMainWindow makes one. Nothing outside ui/shell needs
// the window's own header.
//
// Controls, menus and actions are found by their object names through the
// widget tree (Control, CommandAction): "TBXToolbar1" the menu bar, its
// menus "FileMI", "ViewMI", "GoMI", "ToolsMI", "HelpMI"; "TBXToolbar2" the
// module toolbar; "NavGroup<N>" the navigation panel's entry of module N.

#include "ui/shell/MainWindow.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>
#include <functional>
#include <memory>

class QPoint;
class TFieldList;
class TToDoList;

class IProgramWindow : public IMainWindow {
public:
    // The composition owns the window through this interface.
    virtual ~IProgramWindow() = default;

    // A control of the window by its object name; null when there is none.
    template <class T> T* Control(const QString& Name) { return Widget()->findChild<T*>(Name); }

    // ---- What the composition wires to the desktop --------------------------
    // The window closes without questions (a quit signal, the session end).
    virtual void CloseForSessionEnd() = 0;
    // The new-mail list changed: the tray icon and the notices follow it.
    virtual void UpdateNewMail() = 0;
    // A desktop notice was clicked.
    virtual void NotificationClick() = 0;
    // A sender's picture arrived: the mail headers show it.
    virtual void MailIconLoaded() = 0;
    // A notice queued to be shown when the desktop is ready for it.
    virtual void QueueToast(const QString& Title, const QString& Body) = 0;
    // The position the weather uses: found automatically or chosen.
    virtual void AutoLocationResult(double Latitude, double Longitude) = 0;
    virtual void ChosenLocationResult(double Latitude, double Longitude) = 0;

    // ---- The user's commands -------------------------------------------------
    // Go to the module of that view index (the Go menu's command).
    virtual void GoExecute(int ViewIndex) = 0;
    // The visual style was switched: every window repaints in it.
    virtual void ThemeChanged() = 0;
    // A click on the status bar at Pos (in the status bar's coordinates).
    virtual void StatusBar1Click(const QPoint& Pos) = 0;
    // Every command's enabled state follows the shown module and database.
    virtual void UpdateCommandStates() = 0;
    // Opens a program database file (GoToday: the Today module shown after;
    // ViewMode: the module to show, -1 the remembered one); false when it
    // did not open. Closes it (Force: without the questions of a close).
    virtual bool DBOpen(const QString& FileName, bool GoToday, int ViewMode, bool RemoteCheck) = 0;
    virtual void DBClose(bool Force) = 0;

    // ---- The window's state, read only ---------------------------------------
    // The modules the idle passes made ahead of their first show, and those
    // that read their items ahead, as bits by view index (1 << index).
    virtual quint32 ModulesTriedAhead() const = 0;
    virtual quint32 ModulesReadAhead() const = 0;

    // ---- New-mail notices, as the benchmark of a big first sync drives them --
    // Desktop notices count as available and queue without being shown; the
    // new-mail icon is made without asking the desktop's tray.
    virtual void HoldNewMailNotices() = 0;
    // The messages waiting for a notice.
    virtual int QueuedNewMailNotices() const = 0;
    // The message counts as not announced again: the queue empties and the
    // last record of the new-mail list is looked at again on the next update.
    virtual void ForgetNewMailNotice(qint64 idMessage) = 0;

protected:
    IProgramWindow() = default;
};

// The main window, made but not shown.
std::unique_ptr<IProgramWindow> CreateMainWindow();

// A pointer to the main window that turns null once the window is gone, for
// what reaches the window later (queued calls, answers of other threads).
class TProgramWindowPointer {
public:
    TProgramWindowPointer(IProgramWindow* Window = nullptr)
        : FWidget(Window ? Window->Widget() : nullptr), FWindow(Window) {}
    explicit operator bool() const { return !FWidget.isNull(); }
    IProgramWindow* get() const { return FWidget.isNull() ? nullptr : FWindow; }
    IProgramWindow* operator->() const { return get(); }

private:
    QPointer<QWidget> FWidget;
    IProgramWindow* FWindow;
};

// ---- The window's own dialogs, which tests answer in place of the desktop's --

// A file dialog of the exports and transfers: Filter as "text|mask;mask|…",
// the filter's extension added when the user typed none; FileName in and out.
struct TExportFileRequest {
    bool Save = true;
    QString DefaultExt;
    QString Filter;
    QString Folder;
    QString FileName;
};
// The selection dialogs of the exports: the shared selection dialog (the
// chosen index, -1 cancelled), the event range, the HTML calendar period and
// the contacts' range.
struct TExportDialogs {
    std::function<int(const QString& Caption, const QStringList& Items, int Preset, TFieldList* Fields,
                      QStringList* Categories, bool ShowNames)>
        SelectItems;
    std::function<bool(TDB& DB, double& From, double& To, QStringList* Categories, qint32& idCalendar,
                       bool& Selected)>
        EventRange;
    std::function<bool(TDB& DB, int& ViewKind, double& From, double& To, QStringList* Categories,
                       qint32& idCalendar, bool& Selected)>
        EventPeriod;
    std::function<bool(int& Flags, TFieldList* ContFields, TFieldList* GrFields, bool OneKind, bool ShowNames)>
        ContactRange;
};
// The shared open and save dialogs of the imports and file exports. Filter is
// "text|mask;mask|..."; Files out (one unless MultiSelect).
struct TFileDialogRequest {
    bool Save = false;
    bool MultiSelect = false;
    QString Filter;
    QString DefaultExt;
    QString Folder;
    QString FileName;
};

// The dialogs every main window of the process uses; a test replaces one and
// puts back what it found.
struct TMainWindowDialogs {
    std::function<bool(QWidget* Owner, TExportFileRequest& Request)>& ExportFile;
    TExportDialogs& Export;
    std::function<bool(QWidget* Owner, const TFileDialogRequest& Request, QStringList& Files)>& Files;
    // The folder dialog (Folder in and out).
    std::function<bool(QWidget* Owner, const QString& Caption, QString& Folder)>& BrowseForFolder;
    // The mail exports' choice: 0 the selected folder's messages, 1 the
    // selected messages; false when cancelled.
    std::function<bool(QWidget* Owner, int& Choice)>& MailExportChoice;
    // The CSV file of the contacts' CSV import (FileName out).
    std::function<bool(QWidget* Owner, const QString& Folder, QString& FileName)>& OpenCSV;
};
TMainWindowDialogs MainWindowDialogs();

// Whether the program filled the window's seams that it leaves empty on
// purpose (the sync profiles' shortcut table, the media player of sounds).
bool MainWindowSyncShortcutSeamFilled();
bool MainWindowMediaPlayerSeamFilled();

// The identifiers and categories of a to-do export's transfer, as the
// window's export lists them.
void ToDoTransferIDs(TToDoList& ToDos, QString& IDs, QString& Categories);
