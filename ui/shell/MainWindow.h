#pragma once
// What module windows use of the main window: the shown module, the status
// bar and side panes, item windows, module switching and the commands they
// forward. TMainForm implements it; modules reach it through ShellMainWindow()
// and never include the window's own header.

#include "ui/foundation/RowMetrics.h"

#include <QEvent>
#include <QList>
#include <QString>
#include <QtGlobal>

class QAction;
class QHeaderView;
class QLabel;
class QMenu;
class QObject;
class QPainter;
class QPoint;
class QRect;
class QStatusBar;
class QToolButton;
class QWidget;
class TContact;
class TDB;
class TDatabase;
class TDateTime;
class TSyncForm;
class TUndoStack;
class TVexaItem;

// Module windows by view index.
constexpr int ViewCount = 8;
enum TViewIndex : int {
    vmToday = 0, vmCalendar = 1, vmTasks = 2, vmNotes = 3, vmContacts = 4, vmMail = 5, vmPasswords = 6, vmTrash = 7
};

class IMainWindow {
public:
    // A window message of this system posted to a window as an event of its
    // own number, with the message's two parameters.
    class TWindowMessage : public QEvent {
    public:
        TWindowMessage(int Message, qint64 WParam, qint64 LParam)
            : QEvent(QEvent::Type(Message)), WParam(WParam), LParam(LParam) {}
        qint64 WParam;
        qint64 LParam;
    };

    // The font size the layout uses and the row heights that follow from it.
    static int ValidFontSize(int FontSize, double DotsPerInch);
    static TRowMetrics RowMetrics(int TextHeight, int FontSize, double DotsPerInch);
    // Message 1326: the visual style switches now.
    static constexpr int ThemeChangedMessage = 1326;
    // The mail list's Hide read messages, kept with the view settings.
    static bool ReadMailHideRead(TDB& DB);
    static void WriteMailHideRead(TDB& DB, bool Value);

    // The window itself, for what Qt offers of every window.
    virtual QWidget* Widget() = 0;
    // The window's own program database connection; null while closed.
    virtual TDatabase* Database() const = 0;
    // File > Exit: the window closes as the user's command does.
    virtual void FileExitExecute() = 0;
    // Items changed behind the module windows: they reload on the next show.
    virtual void MarkItemsChanged() = 0;
    // The layout follows a changed font size.
    virtual void FontSizeChanged() = 0;

    // ---- Modules and side panes --------------------------------------------
    // The shown module, -1 while the views are rebuilt.
    virtual int ViewMode() const = 0;
    virtual void SetViewMode(int ViewIndex) = 0;
    // The visible module window; null before the first is shown.
    virtual TSyncForm* ActiveForm() const = 0;
    // A module window by view index; null until first used.
    virtual TSyncForm* ModuleForm(int ViewIndex) const = 0;
    // The module window, made when it is first asked for.
    virtual TSyncForm* GetViewForm(int ViewIndex) = 0;
    // The side pane's module window, and every side pane.
    virtual TSyncForm* SubForm() const = 0;
    virtual const QList<QWidget*>& SubPanels() const = 0;
    virtual QToolButton* SubPaneCloseButton() const = 0;
    virtual bool SidebarFocused() const = 0;
    virtual bool HasHiddenModule() const = 0;
    virtual void FocusModuleList() = 0;
    // The arrangement of the to-do side pane (Today: of the Today window's).
    virtual int ToDosArrangeBy(bool Today) const = 0;
    virtual void SetToDosArrangeBy(bool Today, int Value) = 0;

    // ---- Status bar and tool bar --------------------------------------------
    virtual QStatusBar* StatusBar() const = 0;
    virtual int StatusPanelCount() const = 0;
    virtual QLabel* StatusPanel(int Index) const = 0;
    virtual void StatusBar1Resize(QObject* Sender) = 0;
    virtual void SetStatusText(const QString& Caption, const QString& Hint, int Tag) = 0;
    virtual void ShowNotesStatusPanels(bool Show) = 0;
    virtual int NotesWordPanelIndex() const = 0;
    virtual void TBXToolbar2Resize() = 0;
    virtual QAction* CommandAction(const QString& Name) const = 0;
    virtual void UpdateShortCuts() = 0;
    virtual void UpdateTagShortcuts() = 0;
    virtual void VTHeaderMouseMove(QHeaderView* Header, const QPoint& Pos) = 0;

    // ---- Items and their windows --------------------------------------------
    virtual void EditItem(qint64 idItem, int ItemType, bool Deleted, const QString& Params, TUndoStack* UndoStack) = 0;
    virtual bool EditItemModal(qint64 idItem, int ItemType, bool Deleted, const QString& Params) = 0;
    virtual void EditItems(const QString& IDs, int ItemType, TUndoStack* UndoStack) = 0;
    virtual void SelectRecord(int ViewMode, qint64 ID, const QString& Params) = 0;
    virtual void SelectRecord(qint64 ID) = 0;
    virtual void SetJustCreatedItemID(qint64 ID) = 0;
    virtual void ItemsHistoryAdd(qint64 idItem) = 0;
    virtual void AddItemWindow(qint64 idItem, QWidget* Form) = 0;
    virtual void DeleteItemWindow(QWidget* Form) = 0;
    virtual QWidget* FindItemWindow(qint64 idItem) = 0;
    virtual void CancelTask(TVexaItem& Item) = 0;
    virtual qint64 AddressContactID(const QString& Text) = 0;
    // The address menus of the mail headers: the menu an address button
    // drops down (none before the window made it), adding the address a
    // button or the menu stands for to the contacts, and the commands for
    // one address of a list.
    virtual QMenu* AddressMenu() = 0;
    virtual void AddAddressToContacts(QObject* Sender) = 0;
    virtual QList<QAction*> AddressMenuActions(const QString& Address) = 0;
    virtual bool DrawContactAva(QPainter& Canvas, const QRect& Rect, TContact* Contact, bool NoCache) = 0;

    // ---- Commands the modules forward ---------------------------------------
    virtual void PrintSelected() = 0;
    // The File menu's export of the mail list's selected messages, as .eml
    // files or as one PDF.
    virtual void ExportMailMessages(bool AsPDF, QObject* Sender) = 0;
    virtual void QuickPrint(int ViewMode, const QString& ID, int TasksViewMode, TDateTime TaskFromDate,
                            TDateTime TaskToDate) = 0;
    virtual void TagExplorerExecute() = 0;
    virtual void ShowPrivateExecute() = 0;
    virtual void SubscribeExecute() = 0;
    virtual bool DBCheckPassword(bool ToEdit) = 0;
    virtual bool FilePasswordUpdate() = 0;
    virtual bool Connected() const = 0;
    virtual bool CheckOnline(QWidget* ParentWnd, bool DontSaveUpdate) = 0;
    virtual void StartClearCBTimer() = 0;
    virtual void PlaySomeSound(const QString& FileName) = 0;
    virtual void CalendarDateChanged(double Date) = 0;
    virtual void CalendarDateDblClick() = 0;
    virtual void AppendDuration(qint64 Minutes) = 0;
    virtual QString DurationsText() const = 0;
    virtual void WeatherPMPopup(QMenu* Menu) = 0;
    virtual void PlaceNameResult(double Latitude, double Longitude, const QString& PlaceName) = 0;
    // Whether the program is the desktop's mail program; making it so.
    virtual bool CheckDefaultEmailClient() = 0;
    virtual void SetDefaultEmailClient() = 0;
    // Rewrites the launcher entry's tasks (no tasks with ClearOnly).
    virtual void UpdateJumpList(bool ClearOnly) = 0;
    // Looks for a newer version: false when none is offered.
    virtual bool CheckNewVersion(bool ShowError) = 0;
    // The data password command of the File menu.
    virtual void FilePasswordExecute() = 0;
    // The Google account that gives events their Meet links.
    virtual QString& GoogleMeetRefreshToken() = 0;
    virtual QString& GoogleMeetEMail() = 0;
    // Removes the categories the Google sharing made.
    virtual void DeleteGoogleSharedCategories() = 0;
    // The last error of a mail or sync account, shown to the user.
    virtual void ShowAccountError(int Id) = 0;
    // The database's compaction; false when it did not finish.
    virtual bool DBOptimize() = 0;

    // ---- The database kept in Dropbox ---------------------------------------
    // The Dropbox file name (empty when the database is not kept there) and
    // its tokens.
    virtual QString& DropboxName() = 0;
    virtual QString& DropboxToken() = 0;
    virtual QString& DropboxRefreshToken() = 0;
    virtual void MoveToDropboxExecute() = 0;
    virtual void MoveFromDropboxExecute() = 0;

    // ---- Mail senders -------------------------------------------------------
    // Whether an address (or a text holding one) belongs to a contact.
    virtual bool IsContactAddress(const QString& Text) = 0;
    // The sender's picture or initials for a mail header.
    virtual void DrawMailIcon(QPainter& Canvas, const QRect& Rect, const QString& Address,
                              const QString& Name) = 0;

protected:
    IMainWindow() = default;
    ~IMainWindow() = default;
};

// The program's main window; null while there is none (tests without one).
IMainWindow* ShellMainWindow();
