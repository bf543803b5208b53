#pragma once
// The main window: owns the user-interface database connection, opens and
// closes the database in one fixed order, starts and stops the background
// work, hosts the eight module windows and is the one gate through which
// anything opens an item. Its members are defined in several files, one
// per area (life cycle, database, idle duties, module hosting, file
// operations, editor dispatch, item windows).

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <memory>
#include <vector>

class TDatabase;
class TSyncForm;
class TUndoStack;
class QLabel;
class QTimer;
class QWidget;
class QAction;
class TVexaItem;
class TSwitchRedraw;
struct TEditRequest;

// Module windows by view index.
constexpr int ViewCount = 8;
enum TViewIndex : int {
    vmToday = 0, vmCalendar = 1, vmTasks = 2, vmNotes = 3, vmContacts = 4, vmMail = 5, vmPasswords = 6, vmTrash = 7
};

class TMainForm : public QMainWindow {
public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // ---- Window life cycle --------------------------------------------------

    // The user-interface database connection (owned).
    std::unique_ptr<TDatabase> FDB;
    // Module windows by view index; an empty slot until first used.
    std::array<TSyncForm*, ViewCount> FForms{};
    // The shown module, -1 while the views are rebuilt.
    int FViewMode = -1;
    // The visible module window (one of FForms).
    TSyncForm* FActiveForm = nullptr;

    // ---- Database open and close --------------------------------------------

    bool DBOpen(const QString& FileName, bool GoToday, int ViewMode, bool RemoteCheck);
    void DBSave();
    void DBClose(bool Force);
    void DBStartThreads(bool RunStartProfiles);
    void DBStopThreads();

    // ---- Idle duties --------------------------------------------------------

    // ---- Module hosting -----------------------------------------------------

    TSyncForm* GetViewForm(int ViewIndex);
    void SetViewMode(int ViewIndex);
    void RestoreViews();
    void ReleaseViews();
    // The switch itself; AskPassword: a locked target asks the database
    // password (false: the caller asked already).
    void ChangeViewMode(int ViewIndex, bool AskPassword);
    // Shows or hides the parts of the window that need an open database.
    void ShowModuleUI(bool Visible);
    // Moves the module window's menu-bar items into the main menu.
    void MergeModuleMenus(TSyncForm* Form);
    // Shows the main-menu items of the shown module, hides the others'.
    void UpdateModuleMenus();
    void FocusModuleList();
    void SetJustCreatedItemID(qint64 ID);
    // The first identifier of the given kind in the shown module's selection; 0 when none.
    qint64 SelectedItemOfType(int ItemType);
    // View > menu bar.
    void ShowMenuExecute();
    void ShowMenuUpdate(QAction* Action);

    // A module switch runs.
    bool FSetViewMode = false;
    // The offer to add a mail account was made since the database opened.
    bool FMailAccountOffered = false;

private:
    // A control of the window by object name (panels and toolbars).
    QWidget* ViewsControl(const char* Name);
    void SendViewUsageEvents(int ViewIndex);
    // The program-wide copy of the shown module and the visit stamps of the
    // idle duties.
    void SetCurrentModule(int ViewIndex);
    void StampModuleVisit(int ViewIndex);
    // [MainForm <W>x<H>] LeftPan.
    bool ShowLeftPan();
    // Filled by the side-bar and toolbar units.
    void SaveSideBarData();
    void RebuildSideBar();
    void ReleaseSideBarPanes();
    void LayoutMainToolbar();
public:

    // ---- Database file operations -------------------------------------------

    // Creates a database (a temporary one for an empty name) and opens it.
    bool CreateNewDatabase(const QString& FileName);
    // Whether the open database may be closed (an unsaved new one asks).
    bool ConfirmCloseNewDatabase();
    // Copies the open database under a new name and goes on with the copy.
    bool SaveDatabaseAs();
    void ReopenDatabase();
    bool DBOptimize();
    bool DBCheckPassword(bool ToEdit);
    void FilePasswordExecute();
    // Whether File > password is offered.
    bool FilePasswordUpdate();

    // ---- Item editor dispatch -----------------------------------------------

    void EditItem(qint64 idItem, int ItemType, bool Deleted, const QString& Params, TUndoStack* UndoStack);
    void SelectRecord(int ViewMode, qint64 ID, const QString& Params);
    void SelectRecord(qint64 ID);
    // The editor shown modally; true when it was closed with OK.
    bool EditItemModal(qint64 idItem, int ItemType, bool Deleted, const QString& Params);
    // EditItem for each identifier of a comma list.
    void EditItems(const QString& IDs, int ItemType, TUndoStack* UndoStack);
    // Opens what the first command-line argument names (first idle pass).
    void OpenStartupTarget();
    // The first command-line argument and the raw command line (tests set them).
    QStringList FStartupArguments;

private:
    // The checks before any editor opens; false stops.
    bool EditGate(TEditRequest& Request, bool Modal);
    bool DispatchEdit(TEditRequest& Request, bool Modal);
    qint64 ChosenContactGroup();
public:

    // ---- Item windows and history -------------------------------------------

    // Asks every open item window to close; false when one refused.
    bool CloseItemWindows();
    // Editor windows register under the identifier of the item they edit.
    void AddItemWindow(qint64 idItem, QWidget* Form);
    void DeleteItemWindow(QWidget* Form);
    QWidget* FindItemWindow(qint64 idItem);
    // Back/forward history of the selected items.
    void ItemsHistoryAdd(qint64 idItem);
    void ItemsHistoryBack();
    void ItemsHistoryForward();
    // An event list's cancel event: mails the cancellation to the invited.
    void CancelTask(TVexaItem& Item);

    // Open item windows by item identifier (decimal), one entry per window.
    struct TItemWindowEntry {
        QString ID;
        QPointer<QWidget> Form;
    };
    std::vector<TItemWindowEntry> FItemWindows;
    // Item identifiers, oldest first, and the current index (-1: empty).
    QStringList FItemsHistory;
    int FItemsHistoryCurrent = -1;

    // ---- Filled by the later shell units -------------------------------------

    // Brings the window back from the tray (the tray unit fills it).
    void RestoreFromTray();
};
