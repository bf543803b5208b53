#pragma once
// The main window: owns the user-interface database connection, opens and
// closes the database in one fixed order, starts and stops the background
// work, hosts the eight module windows and is the one gate through which
// anything opens an item. Its members are defined in several files, one
// per area (life cycle, database, idle duties, module hosting, file
// operations, editor dispatch, item windows).

#include "ui/foundation/RowMetrics.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProgramWindow.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <memory>
#include <vector>

class TDatabase;
class TDB;
class TSyncForm;
class TUndoStack;
class QLabel;
class QTimer;
class QWidget;
class QAction;
class TVexaItem;
class TSwitchRedraw;
class TDateTime;
struct TShellCalendarPlanner;
// Used by the export and transfer commands.
class QMenu;
class TContactView;
class TFieldList;
class TGroupView;
class TNoteView;
class TPassEntryView;
class TPassGroupView;
class TTaskList;
class TTaskView;
class TToDoList;
class TToDoView;
class TVexaItemList;
struct TEditRequest;

// Used by the window life cycle and the database areas.
#include <QHash>
#include <QList>
#include <QRect>
#include <QIcon>
#include <QSet>
#include <QEvent>
#include <functional>
#include <vector>
class QAction;
class QImage;
class QIcon;
class QKeySequence;
class QMenu;
class QMenuBar;
class QPoint;
class QStatusBar;
class QToolBar;
class QToolButton;
class QPainter;
class QDate;
class QColor;
class QBrush;
class QScrollBar;
class QHeaderView;
template <class T> class TScalarSetting;
using TIntSetting = TScalarSetting<int>;
using TBoolSetting = TScalarSetting<bool>;
class TAttachmentList;
class TImageList;
class TThreadParamList;


class TMainForm : public QMainWindow, public IProgramWindow {
public:
    // The main-window interface over the members below.
    QWidget* Widget() override { return this; }
    int ViewMode() const override { return FViewMode; }
    TSyncForm* ActiveForm() const override { return FActiveForm; }
    TSyncForm* ModuleForm(int ViewIndex) const override {
        return ViewIndex >= 0 && ViewIndex < ViewCount ? FForms[size_t(ViewIndex)] : nullptr;
    }
    TSyncForm* SubForm() const override { return FSubForm; }
    const QList<QWidget*>& SubPanels() const override { return FSubPanels; }
    QToolButton* SubPaneCloseButton() const override { return SubCloseBtn; }
    int ToDosArrangeBy(bool Today) const override { return Today ? FTodayToDosArrangeBy : FToDosSubArrangeBy; }
    void SetToDosArrangeBy(bool Today, int Value) override {
        (Today ? FTodayToDosArrangeBy : FToDosSubArrangeBy) = Value;
    }
    QStatusBar* StatusBar() const override { return StatusBar1; }
    quint32 ModulesTriedAhead() const override { return FModulesTriedAhead; }
    quint32 ModulesReadAhead() const override { return FModulesReadAhead; }
    int QueuedNewMailNotices() const override { return int(FNewMailWin10.size()); }
    void HoldNewMailNotices() override;
    void ForgetNewMailNotice(qint64 idMessage) override;

    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // ---- Window life cycle --------------------------------------------------

    // The user-interface database connection (owned).
    std::unique_ptr<TDatabase> FDB;
    TDatabase* Database() const override { return FDB.get(); }
    // Module windows by view index; an empty slot until first used.
    std::array<TSyncForm*, ViewCount> FForms{};
    // The shown module, -1 while the views are rebuilt.
    int FViewMode = -1;
    // The visible module window (one of FForms).
    TSyncForm* FActiveForm = nullptr;

    // Creation and destruction in their fixed order; the constructor and
    // the destructor run them. FormDestroy(false) leaves the database as
    // it is (the path without a sender).
    void FormCreate();
    void FormDestroy(bool WithSender);
    // The close rules: may the window close, and does it close or only
    // minimise (false = cancelled, a minimise is queued).
    bool FormCloseQuery();
    bool FormClose();
    void FormDeactivate();
    // Always allowed; remembers the rectangle of an ordinary window.
    bool FormCanResize(int NewWidth, int NewHeight);
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void FormKeyUp(int Key, Qt::KeyboardModifiers Shift);
    void MenuHideTimerTimer();
    // Window-level wheel rules; true when handled.
    bool FormMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint& MousePos);
    // Whether a key sequence is a shortcut of the window's own actions
    // (the menu's actions count also while the menu bar is hidden).
    bool IsShortCut(const QKeySequence& Key) const;
    // The window bounds rule: a rectangle below the minimum becomes the
    // default one centred on Screen; the result lies inside Screen.
    static QRect CheckedWindowBounds(const QRect& Saved, const QRect& Screen, double Scale);
    // The pale copy of a folder picture (every non-zero pixel's colour
    // bytes c become 127 + ceil(c / 2), alpha 255).
    static QImage PaleImage(const QImage& Source);
    // The settings section of the window layout, "MainForm <W>x<H>".
    static QString LayoutSection();
    // Asks the window to close without questions (a quit signal, the
    // session end): SessionEnding is set first.
    void CloseForSessionEnd() override;
    // The hand-off unit answers requests of other copies here (Result);
    // false while it does not handle them, which answers 0.
    bool HandOffHook(quint64 Id, const QString& Text, qint64& Result);

    // Controls by their names (objectName carries the same name).
    QWidget* TopPan = nullptr;
    QMenuBar* TBXToolbar1 = nullptr;
    QToolBar* TBXToolbar2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 6> StatusPanels{};
    QWidget* LeftPan = nullptr;
    QWidget* NavPanel = nullptr;
    std::array<QWidget*, ViewCount> NavGroups{};
    QWidget* FormPan = nullptr;
    QWidget* FormPan2 = nullptr;
    QWidget* SubFormPan = nullptr;
    QWidget* Sub1Pan = nullptr;
    QWidget* Sub2Pan = nullptr;
    QWidget* Sub3Pan = nullptr;
    QWidget* SubSwitchPan = nullptr;
    QWidget* SubSwLinePan = nullptr;
    QLabel* NoDBOpenLab = nullptr;
    QTimer* AutoSaveTimer = nullptr;
    QTimer* MenuHideTimer = nullptr;
    QTimer* Win10MailTimer = nullptr;
    QTimer* ToastTimer = nullptr;
    QTimer* StatusTextTimer = nullptr;
    TImageList* FoldersIL = nullptr;
    TImageList* CheckBoxIL = nullptr;
    // The main menu's top items (GroupIndex 0, 2, 3, 6, 7).
    QMenu* FileMI = nullptr;
    QMenu* ViewMI = nullptr;
    QMenu* GoMI = nullptr;
    QMenu* ToolsMI = nullptr;
    QMenu* HelpMI = nullptr;
    QMenu* ToolsLangMI = nullptr;
    QAction* FileExitMI = nullptr;

    QList<QWidget*> FSubPanels;
    QStringList FStatusTexts;
    QList<int> FErrorAccounts;
    QStringList FToastQueue;
    QStringList FItemsHistory;
    int FItemsHistoryCurrent = -1;
    bool FMinimized = false;
    bool FAltPressed = false;
    int FCalendarHeight = 0;
    // The saved rectangle, kept up to date by FormCanResize.
    QRect FWindowBounds;
    // Clears the clipboard after a password copy (the status bar starts it).
    QTimer* FClearCBTimer = nullptr;
    // The side-bar to-do pane (the side bar fills it).
    TSyncForm* FSubForm = nullptr;
    // The window closes without asking (session end, quit signal).
    bool FClosingForSessionEnd = false;
    bool FDestroyed = false;
    // The control FormMouseWheel is sending the wheel to, so the wheel it sends is not handled again.
    QWidget* FWheelTarget = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

public:
    void BuildControls();
    void BuildMainMenu();
    // Adds a command to a menu of the main menu and to the window, so that
    // its shortcut works while the menu bar is hidden.
    void AddMenuAction(QMenu* Menu, QAction* Action);

    // ---- Database open and close --------------------------------------------

    bool DBOpen(const QString& FileName, bool GoToday, int ViewMode, bool RemoteCheck) override;
    void DBSave();
    void DBClose(bool Force) override;
    void DBStartThreads(bool RunStartProfiles);
    void DBStopThreads();

    // Names of database files in the settings: a server name whole, a file
    // in the program or data folder as its bare name, any other full path.
    static QString ShortenDatabasePath(const QString& Name);
    // The mail module's per-user switch that hides read messages, the
    // column MailHideRead of ParamView (off when the user has no row).
    static bool ReadMailHideRead(TDB& DB);
    static void WriteMailHideRead(TDB& DB, bool Value);
    static QString ExpandDatabasePath(const QString& Name);
    // Two connection names naming one database: server names as text,
    // local files as canonical paths, case-sensitively.
    static bool SameDatabaseName(const QString& A, const QString& B);
    void RememberDatabaseFile();
    void UpdateCaption();
    void DeleteGoogleSharedCategories();
    // The recent event durations: Minutes is the event's length.
    void AppendDuration(qint64 Minutes);
    // "TasksDurations" text into the list (bad entries dropped) and back.
    void ReadDurations(const QString& Text);
    QString DurationsText() const;
    // The access and refresh token of a database kept in Dropbox, as
    // ParamView stores them ("$RT$" + refresh token).
    void ReadDropboxToken(const QString& Stored);
    QString StoredDropboxToken();
    bool Connected() const;

    bool FOpening = false;
    bool FClosing = false;
    bool FNetworkDatabase = false;
    std::unique_ptr<TAttachmentList> FGlobalAttachments;
    std::unique_ptr<TThreadParamList> FSyncAccounts;
    // Mail accounts live above this layer: their count at open.
    int FMailAccountCount = 0;
    struct TDurationEntry {
        QString Text;   // minutes, 8 digits
        qint64 Stamp;   // minutes since 30.12.1899 of the last use
    };
    std::vector<TDurationEntry> FDurations;
    QStringList FMailCollapsedFieldSections;
    int FTodayToDosArrangeBy = 300;
    int FToDosSubArrangeBy = 300;
    QString FTasksGoogleMeetEMail;
    QString FTasksGoogleMeetRefreshToken;
    QString& GoogleMeetRefreshToken() override { return FTasksGoogleMeetRefreshToken; }
    QString& GoogleMeetEMail() override { return FTasksGoogleMeetEMail; }
    // The Dropbox copies: file name, tokens, revision, the failed flag.
    QString FDropboxName;
    QString FDropboxToken;
    QString FDropboxRefreshToken;
    QString FDropboxRevision;
    bool FDropboxFailed = false;
    QString& DropboxName() override { return FDropboxName; }
    QString& DropboxToken() override { return FDropboxToken; }
    QString& DropboxRefreshToken() override { return FDropboxRefreshToken; }
    bool FMailAddOffered = false;
    int FMailUnreadCount = 0;
    bool FMailUnreadChanged = false;
    bool FItemsChanged = false;
    void MarkItemsChanged() override { FItemsChanged = true; }
    bool FContactsChanged = false;
    double FLastDate = 0;
    std::array<quint64, ViewCount> FLastActivityModules{};
    // The per-database settings as the database holds them.
    QHash<QString, QString> FStoredParams;
    // The event alert callbacks, in their registration order.
    void DateCachesAlert(const QString& EventName);
    void ItemsChangedAlert();
    void AttachmentAlert();
    void TagColorsAlert();
    void ContactAlert();
    // The module an open chose (CurrentModule); shown by the views' restore.
    int FOpenModule = 0;

    // Steps of the other shell areas that the open and close run; each area
    // sets its own when the window is made (empty: skipped).
    std::function<bool()> FConfirmCloseNewDatabaseStep;
    std::function<void(bool Show)> FShowModuleUIStep;
    std::function<void()> FUpdateModuleMenusStep;
    bool ConfirmCloseForOpen();
    void ShowModuleUIStep(bool Show);
    void UpdateModuleMenusStep();
    // Filled by the later shell units (navigation panel, hot keys and jump
    // list, tag shortcuts, notifications).
    void ArrangeNavPanel(bool KeepWidth = false);
    void CollapseNavPanel();
    void UpdateShortCuts();
    void UpdateTagShortcuts();
    void FillJumpList();
    void ClearJumpList();
    // Hot keys First to 107 (the close: from 101).
    void UnregisterHotKeys(int First = 100);

    // ---- Idle duties --------------------------------------------------------

    void AppIdle();
    // Posts one idle event when the loop is about to block, re-armed only
    // after another event was processed.
    void InstallIdleHook();
    bool FIdleArmed = true;
    bool FIdlePosted = false;
    bool FFirstRun = false;
    // The start-up questions (accounts on a first run, the mail links, the
    // AI welcome, a mail module without an account) in their order, asked by
    // the idle passes once the window is up, on the screen and has the keys;
    // the first one that asks ends the list for this start. Each answers 1
    // asked, 2 not yet (asked again later), 0 nothing to ask.
    std::vector<std::function<int()>> FStartQuestions;
    bool FStartQuestionsDone = false;
    // One of them came up this start (a welcome due later waits for the next).
    bool FStartQuestionAsked = false;
    bool StartQuestionsMayAsk();
    void AskStartQuestion();
    // The idle passes' helpers: whether the database has a data password,
    // the start-up target (the editor dispatch sets its own; without one
    // the remembered database, or "test.vexa" in the data folder, created
    // when missing).
    bool HasDataPassword() const;
    std::function<void()> FOpenStartupTargetStep;
    void OpenStartupTargetStep();
    void OpenDefaultDatabase();
    // The trash button's picture: 8 with items in the trash, else 7.
    int FTrashImageIndex = 7;
    // Makes one not yet made window of the item modules (calendar, to-dos,
    // notes, contacts, passwords, in the navigation panel's order, enabled
    // and not locked), hidden, so that a first switch to it finds it built;
    // false when none is left. Mail and the trash are made on first use.
    // Each module is tried once per set of views: a window that fails to be
    // made is logged and left to the user's own switch.
    // The idle moment after a window is made lets it start its first
    // reading while it is not shown (TSyncForm::ReadAhead), once per set of
    // views.
    bool BuildModuleAhead();
    quint32 FModulesTriedAhead = 0;
    quint32 FModulesReadAhead = 0;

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
    // Binds the hosting steps that the open and close run (the confirmation
    // of a new database, the module user interface, the menus, the start-up
    // target) as the window is made: declared after them, so set before
    // the window's creation runs.
    struct THostingSteps {
        explicit THostingSteps(TMainForm* Form);
    };
    THostingSteps FHostingSteps{this};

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
    // The side bar within the room the window leaves it: its width capped in a
    // small window, the stacked panes sharing the height by their stored heights.
    void FitSideBarToWindow();
    int SideBarFittingWidth() const;
    void FitStackedSideBarPanes();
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
    void FilePasswordExecute() override;
    // Whether File > password is offered.
    bool FilePasswordUpdate();

    // The save dialog of Save as (FileName in and out), the test for a
    // folder on a network file system and the file copy; tests replace them.
    static std::function<bool(QWidget* Owner, QString& FileName)> FSaveDatabaseDialog;
    static std::function<bool(const QString& Folder)> FIsNetworkFolder;
    static std::function<bool(const QString& Source, const QString& Target, QString& Error)> FCopyDatabaseFile;
    // The optimisation's backup and restore; empty: the connection's own.
    static std::function<void(TDatabase& DB)> FCompressDatabase;

private:
    // The logins attached to the open database besides the program's own.
    QStringList OtherDatabaseLogins();
    // Opens the database again after a maintenance step closed it.
    void ReopenAfterMaintenance(const QString& FileName, const QByteArray& Password);
public:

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
    // The command-line arguments after the program (tests set their own).
    static QStringList ProgramArguments();
    QStringList FStartupArguments = ProgramArguments();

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

    // ---- Side bar ---------------------------------------------------------------

    // The shown module's pane digits as they count (a pane once, without
    // the panes of disabled modules or without a registered window; other
    // digits kept) and the number of panes.
    static QString SideBarDigits(int Module, int& Counted);
    // Rebuilds the shown module's side bar.
    void UpdateSideBar() { RebuildSideBar(); }
    // The panes by digit (1 calendar, 2 to-dos, 3 notes), made on first use.
    std::array<QPointer<QWidget>, 4> FSideBarPanes{};
    void ReleaseSideBarPaneWindows();
    int FSideBarDepth = 0;
    // The hosts' resize handling is off while the side bar is rebuilt.
    bool FSideBarHandlersAttached = true;
    // The keyboard focus is in a side-bar pane (undo and redo go there).
    bool SidebarFocused() const;
    // Switch mode on (with the first pane) or off.
    void SubSwitchableExecute();
    bool SubSwitchableUpdate() const;
    // A switch button chose its pane.
    void SubSwTasksMouseDown(int Pane);
    void ViewCalendarsExecute();
    void ViewCalendarsUpdate(QAction* Action);
    // A pane host was resized (Host; none for a plain re-placing): its
    // height is stored for the module by its Tag, and the mini-calendar's
    // close button goes to the top right corner of its host.
    void Sub3PanResize(QWidget* Host);
    // The splitters, switch buttons and close buttons of the side bar
    // (window creation).
    void InstallSideBar();
    // Splitter1 under Sub1Pan, Splitter3 under Sub2Pan (pane heights),
    // Splitter2 between the module area and the side bar (its width).
    QWidget* Splitter1 = nullptr;
    QWidget* Splitter2 = nullptr;
    QWidget* Splitter3 = nullptr;
    // A drag of a side-bar splitter to a new size (height of the pane above
    // it, or the side bar's width), through the splitter's size rule; the
    // size taken.
    int SideBarSplitterDrag(QWidget* Splitter, int NewSize);
    void SideBarSplitterMoved(QWidget* Splitter);
    // The switch buttons by pane digit: SubSwTasks (1), SubSwToDos (2), SubSwNotes (3).
    std::array<QToolButton*, 4> SubSwitchButtons{};
    // Close the to-do, notes and mini-calendar panes.
    QToolButton* SubCloseBtn = nullptr;
    QToolButton* SubNotesCloseBtn = nullptr;
    QToolButton* SubCalCloseBtn = nullptr;
    // A pane's close button at its top right corner, in front.
    void PlacePaneCloseButton(int Digit);
    // The side bar's mini-calendars: a double click shows the calendar
    // module, a click (a day serial) moves it there.
    void CalendarDateDblClick();
    void CalendarDateChanged(double Date);

    // ---- Navigation panel -----------------------------------------------------

    // Own-painted module buttons placed in the module order (window creation).
    void InstallNavPanel();
    // The expanded panel scrolls its buttons when they do not fit; a compact
    // one moves them into the more menu instead.
    QScrollBar* NavPanelScroll = nullptr;
    static int NavCollapsedWidth();
    // The splitter beside a pinned panel.
    static int NavSplitterWidth();
    static int NavButtonHeight();
    // The splitter's rule for a requested panel width: at most 400, and
    // below 87 it snaps to the collapsed width (with the splitter).
    static int LeftPanSplCanResize(int NewWidth);
    void LeftPanSplMoved();
    void NavMorePMPopup();
    void NavMoreItemClick(QAction* Item);
    // The trash button takes drops while these modules are shown.
    static bool NavTrashAcceptsDrop(int ViewMode);
    void NavGroup7DragDrop();
    // The switched-on module Step places away in the order (wrapping); -1
    // without a shown module.
    int NextModule(int Step) const;
    void ToNextModuleExecute();
    void ToPrevModuleExecute();
    // A module other than the shown one is locked.
    bool HasHiddenModule() const;
    // A module button's face, and the day and unread badges in its image.
    void NavGroupPaint(QPainter& Painter, QWidget& Button, int Module, bool Hot);
    // A module's picture on its button and in the more menu (the trash's
    // shows whether it holds items).
    QIcon NavModuleIcon(int Module) const;
    // A side-bar switch button's face (selected: the module's switch choice).
    void SubSwitchButtonPaint(QPainter& Painter, QWidget& Button, int Pane, bool Hot);
    void NavHeaderDrawText(QPainter& Painter, int Module, const QRect& ImageRect);
    // Today for the calendar button (tests fix it).
    static std::function<QDate()> FNavToday;
    static QDate NavToday();
    QMenu* NavMorePM = nullptr;
    QToolButton* NavMoreBtn = nullptr;
    QAction* ToNextModule = nullptr;
    QAction* ToPrevModule = nullptr;

    // ---- View toggles, navigation presentation, language ----------------------

    // The pin button, the splitter, the module menu and the auto-save rule
    // (window creation).
    void InstallViewToggles();
    // The View menu's commands of the frame and of the shown module's lists
    // (after the main menu exists); each is brought up to date when the
    // menu opens.
    void InstallViewMenu();
    // The pin button's click (Sender the button), the window's resize
    // (Sender the window) and a plain re-layout (none): compact, overlay
    // over the module area, or pinned.
    void NavPanResizeBtnClick(QObject* Sender);
    int NavHintTag() const;
    void SetNavHintTag(int Tag);
    void LeaveNavOverlay();
    bool FNavOverlay = false;
    QToolButton* NavPanResizeBtn = nullptr;
    QWidget* LeftPanSpl = nullptr;
    QMenu* NavPanelPM = nullptr;
    void NavPanelPMPopup();
    // Switches a module on or off and reopens the database.
    void NavPanelMIClick(int Module);
    void ViewStatusBarExecute();
    void ViewNavPanelExecute();
    // Checked by their layout settings.
    void ViewStatusBarUpdate(QAction* Action);
    void ViewNavPanelUpdate(QAction* Action);
    // The shown module's side-bar code with a pane digit switched (2 the
    // to-do pane, 3 the notes pane); the new code.
    int SwitchSideBarPane(int Digit);
    bool SideBarHasPane(int Digit) const;
    void ViewNotesExecute();
    void ViewSubFormExecute();
    void ViewNotesUpdate(QAction* Action);
    void ViewSubFormUpdate(QAction* Action);
    void HidePrivateExecute();
    // Tags shown or hidden in the shown module's lists: not in Today and
    // the trash; in mail, passwords and contacts only while the list shows
    // no column header, in tasks while the to-do tree ("ToDoTree") is
    // hidden, in the calendar while the table panel ("TablePan") is.
    static bool HideTagsActionAvailable(int ViewMode, TSyncForm* Form);
    void HideTagsActionUpdate(QAction* Action);
    void HideTagsActionExecute();
    void AutoSaveTimerTimer();
    void LanguageMIClick(QAction* Item);
    void LanguageChanged();

    // ---- Main toolbar and tag shortcuts ---------------------------------------

    // The resize handling and the search toolbar's re-layout hook.
    void InstallMainToolbar();
    void TBXToolbar2Resize() { LayoutMainToolbar(); }
    // The module's search box for a window width: at least 205 px.
    static int SearchBoxWidth(int WindowWidth);
    // The sum of the visible buttons' widths.
    static int ToolbarNeededWidth(QToolBar* Toolbar);
    // Labels dropped from the right while too wide, added from the left
    // while there is room.
    void LayoutModuleToolbar(QToolBar* Toolbar, int Width);
    void TagShortcutExecute(const QString& TagName);
    // The text colour of a tag's menu item: white on dark tags, black on
    // light ones, Own for a tag without colour.
    static QColor TagMenuFontColor(int TagColor, const QColor& Own);
    // The menu items that list tags: the font colour unless highlighted
    // (Own for a tag without colour), the background in the current brush,
    // and the caption drawn as the tag's chip over the item's width.
    static QColor TagsMMIAdjustFont(const QString& TagName, bool Highlighted, const QColor& Own);
    static void TagsMMIDraw(QPainter& Canvas, const QRect& ItemRect, const QBrush& Brush);
    static void TagsMMIPaintCaption(QPainter& Canvas, const QString& TagName, const QRect& ItemRect);
    // Gives a menu the main window's drawing: tag items as chips, items
    // that need the network in the offline look while offline.
    static void UseShellMenuDraw(QMenu* Menu);
    static void MarkTagsMenuItem(QAction* Item);
    // The add button of every tab strip: the strip's background, a line at
    // the left edge of the first tab place, the plus image centred (tinted
    // while the mouse is over it).
    void TCPaintAddButton(QObject* Sender, QPainter& Canvas, int TabIndex, const QRect& Rect, bool& Handled);
    // Image 0: the add button's plus.
    TImageList* TabsIconsIL = nullptr;
    // One action per tag with a shortcut, captioned with the tag.
    QList<QAction*> FTagActions;
    // The active window (tests fix it).
    static std::function<QWidget*()> FActiveWindowQuery;

    // ---- View options, row metrics, theme ---------------------------------------

    void InstallViewOptions();
    enum TListOption { loGridLines, loVGridLines, loAlternateLines };
    struct TActionState {
        bool Visible = true;
        bool Checked = false;
        bool Enabled = true;
    };
    // The rule of a list option's command in a module (Flag: the module's setting).
    static TActionState ListOptionState(TListOption Option, int ViewMode, bool Flag);
    void ListOptionUpdate(TListOption Option, QAction* Action);
    void ListOptionExecute(TListOption Option);
    void ShowPrivateExecute();
    // Shown by the action's group index (its module), checked while the
    // shown module shows private items.
    void ShowPrivateUpdate(QAction* Action);
    void ViewToolBarExecute();
    void ViewToolBarUpdate(QAction* Action);
    // The heights every list, tree and grid takes for its rows (the
    // program-wide copy is ui/foundation's ProgramRowMetrics).
    using TRowMetrics = ::TRowMetrics;
    static TRowMetrics RowMetrics(int TextHeight, int FontSize, double DotsPerInch);
    // A font size outside 6-32 gives the default for the screen.
    static int ValidFontSize(int FontSize, double DotsPerInch);
    void FontSizeChanged();
    static TRowMetrics FRowMetrics;
    void ThemeChanged() override;
    // Message 1228: the spelling dictionary changed. Every window or frame
    // that owns a rich-text editor or browser hears it, once.
    static constexpr int DictionaryChangedMessage = 1228;
    static void DictionaryChanged();
    static QWidget* EditorOwner(QWidget* Editor);
    // The Today more menu: a day-count submenu (items From..To, filled on
    // first opening, the stored one checked) and its on/off items.
    void TodayPreviewMenuPopup(QMenu* Menu, int From, int To, TIntSetting& Setting);
    void TodayMoreToggle(TBoolSetting& Setting);
    // Binds the Today module's more menu (TodayMorePM), whose submenus and
    // items carry their names: CalendarMSMI with CalendarShowMMI,
    // EventsInAdvanceMMI and EventsPriorMMI; ToDosMSMI with ToDosShowMMI,
    // ToDosInAdvanceMMI and ToDosWithoutMMI; MailMSMI with MailShowMMI;
    // AnnivMSMI with AnnivShowMMI. Missing entries are left out.
    void InstallTodayMoreMenu(QMenu* TodayMorePM);
    void CalendarMSMIPopup(QMenu* CalendarMSMI);
    void CalendarShowMMIClick();
    void ToDosMSMIPopup(QMenu* ToDosMSMI);
    void ToDosShowMMIClick();
    // The side-bar splitters' size rules (heights and widths in pixels).
    static int Splitter1CanResize(int NewSize, int SideBarHeight, int Splitter1Height, int Sub2Height,
                                  int Splitter3Height);
    static int Splitter3CanResize(int NewSize, int SideBarHeight, int Sub2Top, int Splitter3Height);
    static int Splitter2CanResize(int NewSize, int ModuleAreaWidth, int SplitterWidth, int FormPan2MinWidth);
    // The side bar's width becomes the shown module's.
    void Splitter2Moved();
    // Focuses the module's search box with its text selected.
    void FocusSearchBoxExecute();
    void ViewRemWindowExecute();
    // The reminder window is offered while one of its modules is on; the
    // status bar's reminders panel is enabled under the same rule.
    static bool ViewRemWindowAvailable();
    void ViewRemWindowUpdate(QAction* Action);
    void ViewCustomViewBarUpdate(QAction* Action);
    void ViewCustomViewBarExecute();
    void CustToolbarUpdate(QAction* Action);
    void CustToolbarExecute();
    // Hints of a list's column headers.
    void VTHeaderMouseMove(QHeaderView* Header, const QPoint& Pos);
    void InstallEditBoxRule();

    // ---- Status bar and online state ----------------------------------------

    // The panels by role: 0 spacer, 1 the module's counters, 2 due
    // reminders, 3 the shared status text; the last but one the online
    // state, the last the right margin (the notes module may put two of
    // its own before the last two). Each panel is a label placed by
    // StatusBar1Resize; "Tag", "Hint" and "Image" are its properties.
    int StatusPanelCount() const;
    QLabel* StatusPanel(int Index) const;
    int OnlinePanelIndex() const { return StatusPanelCount() - 2; }
    // The notes module's two panels (zoom, then words), placed after
    // panel 3 while it is shown; their widths are the module's ("Width").
    void ShowNotesStatusPanels(bool Show);
    bool NotesStatusPanelsShown() const { return FNotesPanelsShown; }
    // The word panel's index, -1 while the notes panels are absent.
    int NotesWordPanelIndex() const { return FNotesPanelsShown ? 5 : -1; }
    std::array<QLabel*, 2> FNotesPanels{};
    bool FNotesPanelsShown = false;
    // Takes the panels out of the bar's own layout and binds the bar's
    // events, the status-text hook and the menus (window creation).
    void InstallStatusBar();
    // The File menu's offline and cloud items (after the main menu).
    void InstallOnlineMenuItems();
    // Panel widths; with no sender the bar is also repainted.
    void StatusBar1Resize(QObject* Sender);
    // The panel under a point of the bar, -1 when none.
    int StatusPanelAt(const QPoint& Pos) const;
    void StatusBar1Click(const QPoint& Pos) override;
    // Hints at a point of the bar (GlobalPos: the mouse on the screen).
    void StatusBar1MouseMove(const QPoint& Pos, const QPoint& GlobalPos);
    // The left inset of a panel's content.
    int StatusBar1AdjustContentRect(int Index) const;
    void StatusPMPopup();
    void StatusTextTimerTimer();
    void ClearStatusTexts();
    // Panel 3's caption, hint and tag in one go.
    void SetStatusText(const QString& Caption, const QString& Hint, int Tag);
    // Asks to go online before a network command; true when online.
    bool CheckOnline(QWidget* ParentWnd, bool DontSaveUpdate);
    void OfflineMIClick(QObject* Sender);
    // The offline look of an action that needs the network (its "Online"
    // property is true): while offline and enabled it carries "OfflineLook",
    // which the window's menus draw with image 49 of the buttons list and
    // grey text; elsewhere (toolbars) its own image shows in the disabled
    // look unless the mouse is over it.
    void OnlineMIAdjustFont(QAction* Action);
    static QIcon OnlineMIDrawImage(const QIcon& Own);
    void FileMIPopup();
    // The clipboard countdown after a password copy. At zero the clipboard
    // is emptied only while it still holds that copy (by its fingerprint)
    // and this program still owns it.
    void StartClearCBTimer();
    void ClearCBTimerTick();
    // Closing the window: a running countdown clears at once, by the same rule.
    void ClearCBOnClose();
    // SHA-256 over the clipboard's text and its copied-entries data: the
    // countdown keeps this, never the secret itself.
    static QByteArray ClipboardFingerprint();
    // The clipboard changed, by anyone.
    void ClipboardViewerChanged();
    // The main connection reported its loss: reconnect after a pause.
    void MainConnectionLost();
    void ReconnectMainConnection();
    // Binds MainConnectionLost to the main connection (database open).
    void InstallConnectionLostHandler();
    // The menu of the bar and its toggles (object names as the handlers).
    QMenu* StatusPM = nullptr;
    QAction* OfflineMI = nullptr;
    QMenu* CloudSMI = nullptr;
    QAction* CloudMI = nullptr;
    QAction* FileSyncAddCloudMI = nullptr;
    // The countdown: seconds left (0 clears, below 0 the cleared text stays).
    int FClearCBCount = 0;
    bool FClipboardMember = false;
    // The fingerprint of the copy and the watch of the clipboard while it counts.
    QByteArray FClearCBPrint;
    QMetaObject::Connection FClipboardWatch;
    void LeaveClipboardChain();
    // The account-error display (filled by the account-error unit): 0 shows
    // the newest error again, -2 clears the mail errors, -3 the sync ones.
    std::function<void(int Which)> FShowAccountErrorStep;
    // Seams of the tests: the random pick among the texts (0 .. Bound-1),
    // the pause before a reconnect and the end of the process.
    static std::function<int(int Bound)> FStatusRandom;
    static int FReconnectDelayMs;
    static std::function<void(int ExitCode)> FEndProcess;

    // ---- Hand-offs, message filter, minimise and restore, tray icons ----------

    // A window message of this system posted to the window as an event of
    // its own number, with the message's two parameters.
    using TWindowMessage = IMainWindow::TWindowMessage;
    static constexpr int TrayIconMessage = 1025;
    static constexpr int MailTrayIconMessage = 1026;
    static constexpr int MailUnreadMessage = 1036;
    // The mail hand-off of a local program: the shared memory block
    // "VexaMAPIMESSAGE", its byte length as the hand-off's text.
    static constexpr quint64 MapiHandOffID = 1424;
    // The mouse messages of a tray icon: a left click and the context request.
    static constexpr int TrayLeftClick = 514;
    static constexpr int TrayContextClick = 517;

    // The message a local program hands over for sending.
    struct TMapiMessage {
        struct TRecipient {
            QString Name;
            QString Address;
        };
        struct TFile {
            QString Path;
            QString FileName;
        };
        QString Subject;
        QString Text;
        std::vector<TRecipient> Recipients;
        std::vector<TFile> Files;
    };
    // Reads Size bytes of the shared block (never more than the segment
    // holds); false when it cannot be opened.
    static bool ReadMapiSharedMemory(qint64 Size, QByteArray& Block);
    // One counted UTF-8 string at Pos, which moves past it; false when the
    // count runs past the block's end.
    static bool ReadCountedString(const QByteArray& Block, qsizetype& Pos, QString& Text);
    // The whole block; false when any field runs past its end.
    static bool ParseMapiBlock(const QByteArray& Block, TMapiMessage& Message);
    // "Name <address>" entries joined by ", ".
    static QString MapiRecipientsText(const TMapiMessage& Message);
    // The command-line hand-off (jump-list words, mailto, item links, item
    // files); false when it names nothing this copy takes.
    bool HandOffCommandLine(const QString& Text);
    void MapiHandOff(qint64 Size);
    // The desktop's locale or formats changed.
    void SettingsChanged();
    // The application-wide filter: activity, overlay collapse, hints,
    // editor and search-box shortcuts, browser keys and help (true: handled).
    bool AppMessage(QObject* Watched, QEvent* Event);
    // A window action by object name (another unit's command); nullptr when none.
    QAction* WindowAction(const QString& Name) const;
    // A new item of the kind, through the window's insert command of that
    // name when there is one.
    void InsertItemOfKind(const QString& ActionName, int ItemType);

    // Minimise and restore.
    void AppMinimize();
    void AppRestore();
    // Every restore request (tray, taskbar, hand-off, hot key) passes this
    // gate: a locked shown module asks the password first.
    void RestoreRequest();
    // A window-state change the window manager made or the program asked for.
    void WindowStateChanged(Qt::WindowStates OldState);
    void WindowMoved();
    void WMTrayIconNotify(qint64 LParam);
    void WMMailTrayIconNotify(qint64 LParam);
    void WMActivate(bool Active);
    // 1 browser back, 2 browser forward.
    void WMAppCommand(int Command);
    // false refuses the end of the session.
    bool WMQueryEndSession();
    void WMEndSession(bool Ending);
    // Minimising to the tray needs a system tray; without one the taskbar.
    bool MinimizesToTray() const;
    bool FMinimizing = false;
    bool FRestoring = false;
    bool FRestoreAllowed = false;
    bool FRestorePending = false;
    bool FRestoreMail = false;
    // A Dropbox upload runs: the session may not end.
    bool FBlockClosing = false;
    // The module area stays hidden while a locked module waits for its password.
    bool FModuleAreaHidden = false;
    quint64 FLastTrayClick = 0;
    bool FTrayClicked = false;

    // Tray icons: one handle per icon shown; it reports a left click (514)
    // and a context request (517). Tests put fakes in the factory.
    class TTrayIconHandle {
    public:
        virtual ~TTrayIconHandle() = default;
    };
    using TTrayIconFactory = std::function<std::unique_ptr<TTrayIconHandle>(
        TMainForm& Form, quint32 Identifier, const QIcon& Icon, const QString& Tip,
        std::function<void(int MouseMessage)> Notify)>;
    static TTrayIconFactory FTrayIconFactory;
    static std::function<bool()> FSystemTrayAvailable;
    // One icon's record; Size 0 means the icon is not present.
    struct TTrayIconData {
        quint32 Size = 0;
        quint32 ID = 0;
        int CallbackMessage = 0;
        QString Tip;
        std::unique_ptr<TTrayIconHandle> Handle;
    };
    static constexpr quint32 TrayIconDataSize = 976;
    static constexpr int TrayTipLength = 127;
    TTrayIconData FTrayIconData;
    TTrayIconData FMailTrayIconData;
    void AddTrayIcon(TTrayIconData& Data, quint32 Identifier, int CallbackMessage, const QIcon& Icon,
                     const QString& Tip);
    void DeleteTrayIcon(TTrayIconData& Data);
    QMenu* TrayPM = nullptr;
    QAction* TrayRestoreMI = nullptr;
    QAction* TrayMinimizeMI = nullptr;
    // Made on first use.
    QMenu* EnsureTrayMenu();
    void TrayPMPopup();
    void TrayRestoreMIClick();
    void TrayMinimizeMIClick();
    bool RestoreFromTray(int ViewMode, bool& PasswordAsked);
    bool CheckPasswordRestoring();
    // The new-mail icon and the notices of new mail.
    void UpdateNewMail() override;
    void Win10MailTimerTimer();
    // Message identifiers waiting for a notice, and every one given one.
    QList<qint64> FNewMailWin10;
    QSet<qint64> FNewMailWin10Showed;
    // The new-mail list's records up to this sequence number were looked at.
    quint64 FNewMailSequenceDone = 0;
    int FLastNewMailCount = 0;
    bool FNotificationsAvailable = false;
    // Binds the desktop units as the window is made.
    struct TDesktopSteps {
        explicit TDesktopSteps(TMainForm* Form);
        ~TDesktopSteps();
        TMainForm* FForm;
    };
    TDesktopSteps FDesktopSteps{this};


    // ---- Hot keys, launcher tasks, weather menu, File/Go/Help commands ---------

    // The File, Go, new-item, options and Help commands, the recent
    // databases, hot key 100 and the zoom-reset key (window creation, after
    // the main menu).
    void InstallCommands();
    // Command identifiers of the hot keys (100-107) and of the zoom reset.
    static constexpr int ZoomResetHotKey = 0x7FFFFFFA;
    // Registers command N's hot key (100-107); true when it has no
    // shortcut or the key was grabbed.
    bool RegisterGlobalHotKey(int Command);
    // After every open and the options dialog: the hot keys again (a
    // refused one named in text 2604) and the actions' shortcuts.
    // UpdateShortCuts is declared with the open and close steps.
    // A hot key or the zoom-reset key was pressed (Id: the command or
    // ZoomResetHotKey).
    void WMHotKey(quint64 Id);
    // The launcher entry: the tasks of the enabled modules while a
    // database is connected, no tasks when ClearOnly.
    void UpdateJumpList(bool ClearOnly) override;
    // Rewrites the launcher entry (the options' shortcut refresh).
    void RefreshShortcutIcons();
    // The weather location submenu and its items.
    void WeatherPMPopup(QMenu* Menu);
    void WeatherMIClick(QAction* Item);

    // File commands; the update rules answer the action's state.
    void FileNewExecute();
    void FileOpenMIClick();
    void FileOpenDropBoxMIClick();
    void FileConnectMIClick();
    void FileSaveExecute();
    void FileSaveAsExecute();
    void FileSaveToDropboxExecute();
    void FileCloseExecute();
    void FileDBManExecute();
    void FileHistoryExecute(int Index);
    void FileExitExecute();
    bool FileNewEnabled() const;
    bool FileSaveEnabled() const;
    bool FileSaveAsEnabled() const;
    bool FileSaveToDropboxEnabled() const;
    // A connection name naming a local file (no colon, or a drive colon as
    // the second character); otherwise a server's database.
    static bool IsLocalDatabaseName(const QString& Name);
    // Recent database k (0-4): shown, enabled, its caption.
    TActionState FileHistoryState(int Index) const;
    QString FileHistoryCaption(int Index) const;
    // Go to module (the action's help context is the view index).
    void GoExecute(int ViewIndex) override;
    // New item by the action's Tag (-131 event, -132 to-do, -133 note,
    // -134 contact, -8005 password entry, else message).
    void InsertModeMIClick(int Tag);
    // The new-item actions' rule (also NewAccount): GroupIndex of the action.
    TActionState InsertUpdate(int Tag, int GroupIndex) const;
    // Options: Sender is the menu item, button or label that asked (its
    // Tag chooses the page; FromControl: a control, not the menu).
    void ToolsOptionsMIClick(QObject* Sender, bool FromControl);
    // The options page a sender's Tag names ("": the first).
    static QString OptionsPageFor(int Tag);
    void UsersExecute();
    bool UsersVisible() const;
    // Help.
    void HelpContentsMIClick();
    void HelpSubscribeMIClick();
    void HelpSuppForumMIClick();
    void HelpEmailSuppMIClick();
    void HelpMIPopup();
    // The support mail's subject and body.
    static QString SupportMailSubject();
    static QString SupportMailBody();
    // Re-evaluates the commands' update rules (menus about to open).
    void UpdateCommands();
    void UpdateCommandStates() override;
    // The account-error indicator of status panel 3 (account id; -1 show
    // the last again, -2 clear the mail accounts, -3 the sync profiles,
    // below -3 sync profile -Id).
    void ShowAccountError(int Id);

    // The commands by name (object names as the commands).
    QAction* CommandAction(const QString& Name) const;
    // The hot keys of the X display (made by InstallCommands).
    std::shared_ptr<class TGlobalHotKeys> FHotKeys;
    // Names of the shortcuts that failed in the last registration round.
    QStringList FFailedHotKeys;
    // The options dialog's answer and the program path of the launcher
    // entry (tests set their own).
    static std::function<QString()> FProgramPathQuery;
    // The open dialog (file name out; Folder the initial folder).
    static std::function<bool(QWidget* Owner, const QString& Folder, QString& FileName)> FOpenDatabaseDialog;
    QMenu* FileHistoryMI = nullptr;
    QAction* ZoomResetHK = nullptr;

    // ---- Export commands and program-database transfer ------------------------

    // The Export submenu and the program-database items of both submenus
    // (window creation, after the commands).
    void InstallExportCommands();
    // The Export submenu's share of its opening rule (FileImpExpMIPopup):
    // entries whose writer is missing hide; the program-database import
    // items need the sync framework and their module.
    void ExportMenuServiceStates(QMenu* Menu);
    QMenu* FileExpMI = nullptr;
    // The guards of every export: the module's lock (true when shown, not
    // locked or the password given) and the private items of a list.
    bool ConfirmModuleUnlock(int Module);
    bool ConfirmPrivateExport(TVexaItemList& List);

    // Export selections; false when cancelled (the list is then not to be
    // used). ViewKind given: an HTML calendar (in and out: 0 day, 1 week,
    // 2 month, 4 table).
    bool SelectTasksForExport(TTaskView& View, double& FromDate, double& ToDate, int* ViewKind = nullptr);
    bool SelectToDosForExport(TToDoView& View, const QString& Title, bool WithFields, bool ShowNames);
    struct TNotesExportChoice {
        bool Headers = true;
        bool OneFile = false;
        bool SplitPages = false;
        int Naming = 0;
    };
    bool SelectNotesForExport(TNoteView& View, TNotesExportChoice& Choice, bool ForDatabase);
    // Flags out: 1 all contacts, 2 those of the selected groups, 4 the
    // selected ones, 8 all groups, 16 the selected groups.
    bool SelectContactsForExport(TContactView& View, TGroupView& Groups, bool OneKind, bool ForDatabase,
                                 bool ShowNames, int& Flags);
    bool SelectPassEntriesForExport(TPassEntryView& View, TPassGroupView* Groups, bool ForDatabase, bool ShowNames);

    // The export commands (Format of the contacts: 0 CSV, 1 HTML, 2 RTF, 3 text).
    void FileExpTasksHTMLMIClick();
    void FileExpTasksiCalMIClick();
    void FileExpTasksCSVMIClick();
    void FileExpToDosHTMLMIClick();
    void FileExpToDosiCalMIClick();
    void FileExpToDosCSVMIClick();
    void FileExpContMIClick(int Format);
    void FileExpContvCardMIClick();
    void FileExpPassCSVMIClick();
    void FileExpOutlMIClick();
    // The report of an export: 1739 for a negative count, else 1705, 1707
    // and the count phrase.
    void ReportExportCount(int Count, int Unit);

    // Program databases: the import of the kind bits (bit k: item kind k),
    // its five handlers, and the five exports (NewFile: the "new file" item).
    void ImportFromProgramDatabase(quint32 Kinds);
    void FileImpVexaMIClick();
    void FileImpTasksVexaMIClick();
    void FileImpToDosVexaMIClick();
    void FileImpNotesVexaMIClick();
    void FileImpContVexaMIClick();
    void FileImpPassVexaMIClick();
    void FileExpTasksVexaMIClick(bool NewFile);
    void FileExpToDosVexaMIClick(bool NewFile);
    void FileExpNotesVexaMIClick(bool NewFile);
    void FileExpContVexaMIClick(bool NewFile);
    void FileExpPassVexaMIClick(bool NewFile);
    // The other database, open as a secondary one; null when cancelled,
    // refused or failed. A new file is made under a temporary name beside
    // the chosen one and takes its place only once it exists.
    std::unique_ptr<TDatabase> OpenTargetDatabase(bool CreateNew);
    // One sync pass on a clone of the main connection (Direction 1: into
    // Other, 2: from it), sync type 5.
    void TransferItems(TDatabase& Other, int Direction, quint32 Kinds, bool Option, const QString& IDs,
                       const QString& Categories);
    // The name a new file's default container carries during an export,
    // so that no exported list or tree is matched to it.
    static QString TransferPlaceholderName();
    // Items copied into the target and left alone as equal, per item kind.
    std::array<int, 18> FTransferCopied{};
    std::array<int, 18> FTransferUnchanged{};
    // The identifier lists of the transfers: the items' ids, then (to-dos)
    // each assignee once; the distinct categories apart (none skipped).
    static void EventTransferIDs(TTaskList& Events, QString& IDs, QString& Categories);
    static void ToDoTransferIDs(TToDoList& ToDos, QString& IDs, QString& Categories);

    // The file dialogs of the exports and transfers (tests answer here):
    // Filter as "text|mask;mask|…", the filter's extension added when the
    // user typed none.
    using TExportFileRequest = ::TExportFileRequest;
    static std::function<bool(QWidget* Owner, TExportFileRequest& Request)> FExportFileDialog;
    // The selection dialogs (tests answer here): the shared selection
    // dialog (the chosen index, -1 cancelled), the event range, the HTML
    // calendar period and the contacts' range.
    using TExportDialogs = ::TExportDialogs;
    static TExportDialogs FExportDialogs;
    // The database object of a transfer's other file (tests make failing ones).
    static std::function<std::unique_ptr<TDatabase>()> FNewTransferDatabase;

    // ---- File exports, import and print commands ------------------------------

    // The File menu's Import submenu (FileImpMI) and the print commands
    // (window creation, after the File commands). The Export submenu
    // (FileExpMI, made by the export commands) shares the opening rule.
    void InstallFileCommands();
    QMenu* FileImpMI = nullptr;
    // Before the Import or Export submenu opens: each entry shown while its
    // modules are (its group index, property "ModuleGroupIndex"), the mail
    // submenu's first two items enabled with a database and a mail account.
    void FileImpExpMIPopup(QMenu* Menu);
    // Every leaf of both submenus follows the database state; the print
    // commands their update rule; commands whose services are missing hide.
    void UpdateFileCommandStates();
    // Puts the items other units make into the submenus: the program-database
    // and CSV imports (by name) into the Import submenu, the note and mail
    // exports to files into the Export submenu's note and mail submenus.
    void PlaceFileCommandItems();

    // The shared open and save dialogs. Filter is "text|mask;mask|..."; the
    // masks match in any case and the default extension is added when the
    // user typed none. Files out (one unless MultiSelect).
    using TFileDialogRequest = ::TFileDialogRequest;
    static std::function<bool(QWidget* Owner, const TFileDialogRequest& Request, QStringList& Files)> FFileDialog;
    // "text|mask|text|mask" as the dialog's filter list ("text (masks)").
    static QStringList QtFileFilters(const QString& Filter);
    // The chosen name with the filter's extension when it has none.
    static QString WithDefaultExtension(const QString& FileName, const QString& DefaultExt);
    // Multi-select of the open dialog: on only during the commands that take
    // several files, off again on every path.
    bool FOpenDialogMultiSelect = false;
    // The frame of a file import: the dialog at [Files] LastImportDir, which
    // becomes the chosen file's folder; the active module's pending edits
    // committed. False when cancelled.
    bool ChooseImportFiles(const QString& DefaultExt, const QString& Filter, bool MultiSelect, QStringList& Files);
    // The report of an importer's count (Unit of text 1050; -1: mail, text
    // 1733), then the receiving module shown and reloaded.
    void ReportImportCount(int Count, int Unit, int ViewMode);
    // The module that received imported items is shown and reloads.
    void ShowImportedModule(int ViewMode);
    void ImportICalendarCommand(bool Events);
    void ImportNoteFilesCommand(bool Markdown);

    void FileImpTasksiCalMIClick();
    void FileImpToDosiCalMIClick();
    void FileImpNotesTextMIClick();
    void FileImpNotesMarkdownMIClick();
    void FileImpNotesTreePadMIClick();
    void FileImpNotesKeyNoteMIClick();
    void FileImpContCSVMIClick();
    void FileImpContvCardMIClick();
    void FileImpMailEMLMIClick();
    void FileImpPassCSVMIClick();
    void FileImpPassRoboHTMLMIClick();
    void FileImpPassXMLMIClick();
    void FileImpOutlMIClick();
    // The import targets: the contacts account (the contacts module's when
    // it is shown, else 1), the note tree and selected note, the calendar
    // and the to-do list (the shown module's default, else the database's,
    // created when missing).
    qint64 ImportContactsAccount();
    qint32 ImportNoteTree();
    qint64 ImportSelectedNote();
    qint32 ImportCalendar();
    qint32 ImportToDoList();
    // When Outlook data cannot be reached: the question (text 1713) and the
    // maker's page; true when the command may go on.
    bool CheckOutlookAvailable();

    // Note export. What the export choice answered (the export unit's
    // SelectNotesForExport and guards fill the view and this).
    struct TNoteExportChoice {
        bool WithHeaders = true;
        bool OneFile = false;
        bool SplitPages = false;
        int Naming = 0;
    };
    // Format by the item's position: 0 HTML, 1 RTF, 2 text, 3 DOCX, 4 Markdown.
    void FileExpNotesMIClick(int Format);
    // The module lock, the selection and the private-items guard of the note
    // export (tests replace them through the member; empty: the export
    // commands' own steps).
    std::function<bool(TNoteView& View, TNoteExportChoice& Choice)> FSelectNotesForFileExport;
    bool SelectNotesForFileExport(TNoteView& View, TNoteExportChoice& Choice);
    // One file or a file per note (or page) in a folder; reports the count.
    void ExportNotesToFiles(TNoteView& View, const TNoteExportChoice& Choice, int Format);
    // The overwrite question (text 8822): a QMessageBox button (Yes, No,
    // Cancel, NoToAll, YesToAll); closing it is Cancel. Tests replace it.
    static std::function<int(QWidget* Owner, const QString& Text)> FOverwriteQuestion;
    // The folder dialog (Folder in and out); tests replace it.
    static std::function<bool(QWidget* Owner, const QString& Caption, QString& Folder)> FBrowseForFolder;

    // The mail exports' choice (texts 1767, 1768): 0 the selected folder's
    // messages, 1 the selected messages; false when cancelled. Tests replace it.
    static std::function<bool(QWidget* Owner, int& Choice)> FMailExportChoice;
    // Mail export; the selection mode when Sender is the mail module's
    // "SaveAsFileMI", else the menu mode.
    void FileExpMailEMLMIClick(QObject* Sender);
    void FileExpMailPDFMIClick(QObject* Sender);
    // The module lock of the mail exports (tests replace it; empty: the
    // export commands' ConfirmModuleUnlock).
    std::function<bool(int Module)> FExportUnlockStep;
    bool MailExportUnlocked();
    // One message of the running .eml export into its file; false (logged,
    // not counted) when it could not be written.
    bool SaveMessageAsEML(qint64 idMessage);
    struct TEMLExportRun;
    TEMLExportRun* FEMLExport = nullptr;

    // Print, print preview and page setup of the shown module.
    void FilePageSetupExecute();
    void FilePrintPreviewExecute();
    void FilePrintExecute();
    bool FilePrintUpdate(bool Preview);
    // The dates the calendar's layout shows (whole days).
    static void CalendarPrintRange(const TShellCalendarPlanner& Planner, int WeekViewDays, int MonthViewWeeks,
                                   int YearViewMonths, const std::function<int(int Days, TDateTime From)>& VisibleToReal,
                                   TDateTime& From, TDateTime& To);
    // The identifiers a preview prints: the selection, or the displayed
    // ones when it holds one item (one note prints alone) or none.
    static QString PreviewIDs(int ViewMode, const QString& Selection, const QString& Displayed);
    // Prints the listed items of a module with its quick-print report, every
    // other window disabled meanwhile.
    void QuickPrint(int ViewMode, const QString& ID, int TasksViewMode, TDateTime TaskFromDate, TDateTime TaskToDate);
    void PrintSelected();
    void ExportMailMessages(bool AsPDF, QObject* Sender) override;

    // ---- Filled by the later shell units -------------------------------------

    // Brings the window back from the tray (the tray unit fills it).
    void RestoreFromTray();

    // ---- Tools and help commands, notifications, sync menus, Dropbox-kept database ----

    // Tool windows of other subsystems (each records its usage event; a
    // command whose service is missing is hidden), the CSV imports and the
    // help links. InstallTools binds them at window creation.
    void InstallTools();
    void AdvSearchExecute();
    void MassMailMIClick();
    void LabWizardMIClick();
    void EnvWizardMIClick();
    void AttManagerExecute();
    void PGPKeyManMIClick();
    void PGPWizardMIClick();
    void PassGenMIClick();
    void TagExplorerExecute();
    void ViewShowStickiesExecute();
    void FileImpTasksCSVMIClick();
    void FileImpToDosCSVMIClick();
    // Index 0: the first companion tool, any other the second.
    void FreeToolsMIClick(int Index);
    void PrevVersionsMIClick();
    void KnowledgeBaseMIClick();
    // The CSV file chooser (file name out; Folder the starting folder).
    static std::function<bool(QWidget* Owner, const QString& Folder, QString& FileName)> FOpenCSVDialog;

    // One desktop notice: nothing while notices are unavailable or both
    // texts are empty; the texts are cut to 200 characters.
    void ShowToast(const QString& Title, const QString& Body, const QString& ActionText, bool Silent);
    // Runs the new-mail notice timer's first pass now (it finds out whether
    // the desktop shows notices).
    void EnsureNotificationCenter();
    // The queue of "title=body" lines shown one by one, 5 s apart.
    void QueueToast(const QString& Title, const QString& Body) override;
    void ToastQueueChanged();
    void ToastTimerTimer();
    // A click on one of our notices.
    void NotificationClick() override;

    // Sounds: ".wav" played at once, ".mp3" through the one media player,
    // anything else as a sound-theme name.
    void PlaySomeSound(const QString& FileName);
    void PlayMP3Sound(const QString& FileName);
    // The media player's report on the last request (open, then play).
    void PlayerNotify(bool Success);
    // A media player for one file; it reports through Notify after Open
    // and after Play (success, or false on an error or at the end).
    class TMediaPlayer {
    public:
        virtual ~TMediaPlayer() = default;
        virtual void Open(const QString& FileName) = 0;
        virtual void Play() = 0;
    };
    // The sound backends: ".wav" files go to the sound card (no media player:
    // other files do not play); tests set their own.
    static std::function<std::unique_ptr<TMediaPlayer>(TMainForm& Form)> FNewMediaPlayer;
    static std::function<void(const QString& FileName)> FPlayWaveSound;
    static std::function<void()> FBeep;
    // A sound-theme name's file in the XDG data folders ("" when none).
    static QString SoundThemeFile(const QString& Alias);
    std::unique_ptr<TMediaPlayer> FPlayer;
    QString FLastPlayerAction;

    // ---- Database kept in Dropbox ----

    void FileNewDropboxExecute();
    void MoveToDropboxExecute();
    void MoveFromDropboxExecute();
    // Uploads the closed local file, stores the tokens and revision, and
    // starts the change watcher when StartCheck; the connection is open
    // again afterwards, also after a failure (which travels on).
    void UploadDatabaseToDropbox(bool StartCheck);
    // Message 1325 of the change watcher: another copy was uploaded.
    static constexpr int DropboxChangedMessage = 1325;
    void WMDropboxChanged();
    void InstallDropboxMessages();
    // The refresh token lives in the secret store under the database's
    // identifier, never in the database file; a token still found in the
    // column is taken and moved at the next write.
    QString DropboxSecretKey() const;
    void LoadDropboxRefreshToken();
    void SaveDropboxRefreshToken();
    // Seams: the session's shutdown block (a handle released on
    // destruction; none when the desktop offers none).
    class TShutdownBlock {
    public:
        virtual ~TShutdownBlock() = default;
    };
    static std::function<std::unique_ptr<TShutdownBlock>(const QString& Why)> FBlockShutdown;

    // ---- Sync, send/receive and subscription menus ----

    // Sync types that need no network, for running and for adding.
    static bool IsLocalSyncType(int SyncType);
    static bool IsLocalForAdding(int SyncType);
    // Cloud and feed profiles have menus of their own.
    static bool IsHiddenSyncType(int SyncType);
    // The program action (1000-1099) whose table entry names a sync type,
    // 0 when none; its configured shortcut goes on the profile's item.
    // Unset: the program's shortcut table (tests give their own).
    static std::function<int(int SyncType)> FSyncTypeActionID;
    void InstallSyncMenus();
    void FileSyncAddMIClick(int SyncType);
    void FileSyncMIPopup();
    void SyncThrMIClick(QAction* Item);
    void FileSyncAllMIClick();
    void FileSyncDeleteAllClick();
    void FileSubscriptionsMIPopup();
    void SubscribeExecute();
    void SubsThrMIClick(QAction* Item);
    qint32 CloudProfileID();
    void CloudSMIPopup(QMenu* Menu, bool FileMenu);
    void CloudSingInMIClick();
    // The navigation panel's cloud button: its pop-up at the button's right
    // edge, one pixel below its top (the pop-up never signs out).
    void CloudPMPopup();
    void CloudBtnClick(QWidget* Button);
    QMenu* CloudPM = nullptr;
    void CloudSingOutMIClick();
    void SendReceiveMIPopup(QMenu* Menu, int Kind);
    // Kind: 0 receive, 1 send, 2 both; idAccount 0 = all.
    void TransferMail(int Kind, qint64 idAccount);
    bool SendReceiveVisible();
    void ToolsMIPopup();
    QMenu* FileSyncMI = nullptr;
    QMenu* FileSyncAddSMI = nullptr;
    QMenu* FileSyncSettingsSMI = nullptr;
    QAction* FileSyncAllMI = nullptr;
    QMenu* FileSubscriptionsMI = nullptr;
    std::array<QMenu*, 3> FSendReceiveMenus{};

    // ---- Trash, default mail client, new-version check, sender pictures, weather location ----

    // Trash: empties the item trash (the trash module reloads when shown);
    // the command is there while the trash is on.
    void EmptyTrashExecute();
    bool EmptyTrashUpdate() const;
    // The database close empties the deleted-items folders of the accounts
    // set to empty them on exit and queues their sync and expunge.
    void EmptyMailTrashesOnExit();
    // The add-account chooser for every kind (online first).
    void NewAccountExecute();
    // The Go, mass-mail, wizard and OpenPGP commands: with a database and
    // their modules on (GroupIndex as InsertUpdate).
    TActionState ItemUpdate(int GroupIndex) const;
    void HelpNewVerMIClick();
    void HelpAboutMIClick();
    // The desktop's mail program: whether this program is it, the question
    // (with [Mail] CheckDefClient from its check box) and the registration.
    bool CheckDefaultEmailClient() override;
    void SetDefaultEmailClient() override;
    void RegisterMailClient();
    // The new-version check (ShowError: asked by the user). True when the
    // notice was shown or an error reported.
    bool CheckNewVersion(bool ShowError) override;
    // Seams of the tests: the update service ("https://host"), the rollout
    // draw (0..99) and the launcher entry and mimeapps.list files (empty:
    // the user's own).
    static QString FUpdateHost;
    static std::function<int()> FUpdateRandom;
    static QString FLauncherEntryFile;
    static QString FMimeAppsFile;

    // Weather location: the answers of the position request while the
    // weather follows the automatic location or a chosen place, and of the
    // place-name look-up. 999 is an unknown coordinate.
    void AutoLocationResult(double Latitude, double Longitude) override;
    void ChosenLocationResult(double Latitude, double Longitude) override;
    // The weather position is [Tasks] WeatherWeatherLat/Lng, the position
    // of the last place name WeatherWeatherCurrLat/Lng.
    void PlaceNameResult(double Latitude, double Longitude, const QString& PlaceName);
    // Sender pictures of the mail views (made on first use, freed with the
    // database's lists); the sender icon comes from the mail model.
    class TSenderPictures& SenderPictures();
    bool IsContactAddress(const QString& Text) override;
    void DrawMailIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name);
    bool DrawContactAva(QPainter& Canvas, const QRect& Rect, class TContact* Contact, bool NoCache);
    std::unique_ptr<class TSenderPictures> FSenderPictures;
    // The IP-based position (false when unknown); tests give their own.
    static std::function<bool(double& Latitude, double& Longitude)> FIPLocation;

    // The address menus of the mail headers: AddrTBXPM drops down from an
    // address button (held while open), AddrSMI is the submenu of one
    // address of a list (its caption and origin flags given at opening).
    // Origin flags: bit 0 the header is the sender's, bit 1 the message lies
    // in an Outbox or Sent Items folder; a button's come from its panel's
    // "Tag" property. Commands whose service is missing are hidden.
    struct TAddrMenuItems {
        class QWidgetAction* EmailEd = nullptr;
        class QLineEdit* Edit = nullptr;
        class QAction* AddToCont = nullptr;
        class QAction* ComposeMessage = nullptr;
        class QAction* CopyEmail = nullptr;
        class QAction* CopyFull = nullptr;
        class QAction* CreateMessRule = nullptr;
    };
    class QMenu* AddrTBXPM = nullptr;
    class QMenu* AddrSMI = nullptr;
    TAddrMenuItems FAddrTB;
    TAddrMenuItems FAddrS;
    QPointer<class QAbstractButton> FAddrButton;
    QString FAddrSMIText;
    int FAddrSMIFlags = 0;
    void CreateAddressMenus();
    void AddrPMPopup(class QAbstractButton* Button);
    void AddrSMIPopup(const QString& Caption, int OriginFlags);
    // Sender: the menu item, or the address button itself (add only).
    void AddrAddToContMIClick(QObject* Sender);
    void AddrComposeMessageMIClick(QObject* Sender);
    void AddrCopyEmailMIClick(QObject* Sender);
    void AddrCopyFullMIClick(QObject* Sender);
    void AddrCreateMessRuleMIClick(QObject* Sender);
    // Ctrl+C or Ctrl+X in an address edit copies its selection; true when handled.
    bool AddrEmailEdTBMITyping(class QLineEdit* Edit, class QKeyEvent* Event);
    // The sender-icon list fetched an icon.
    void MailIconLoaded() override;
    // The contact of an address text (0: none).
    qint64 AddressContactID(const QString& Text);
    class QMenu* AddressMenu() { return AddrTBXPM; }
    void AddAddressToContacts(QObject* Sender) { AddrAddToContMIClick(Sender); }
    QList<class QAction*> AddressMenuActions(const QString& Address);
    static QString FirstEMailAddress(const QString& Text);
private:
    QString AddressMenuText(QObject* Sender) const;
    int AddressMenuFlags(QObject* Sender) const;
    void AddressMenuFill(TAddrMenuItems& Items, const QString& Text);
public:
};
