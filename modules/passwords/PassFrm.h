#pragma once
// The passwords module window (view 6): the groups tree, the entries list
// with its quick-add row, the find box and filters, the customised-view
// bar and the place of the details pane. Entries arrive through the module
// refresh thread after database events; reloads reuse the list's rows.
// The entry editor and the details pane plug in through OnOpenEntry and
// OnShowPassEntry.

#include "modules/passwords/PassFilters.h"
#include "modules/passwords/PassLetters.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QModelIndex>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QImage;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class TMySearchEdit;
class TNoteIconList;
class TPassEntriesModel;
class TPassDetailsPane;
class TPassEntry;
class TPassEntryList;
class TPassEntryView;
class TFetchIconThread;
class TPassGroup;
class TPassGroupView;
class TVexaItemList;
class TPassGroupsDelegate;
class TPassGroupsTree;
struct TPassListPaint;
class TPassTreeView;
class TUndoStack;
class TVTCustomEditor;
class TVTEditDelegate;

// The module's messages.
inline constexpr int WM_PASS_SYNCFINISHED = 1224;
inline constexpr int WM_PASS_ATTACHMENTSCHANGED = 1225;
inline constexpr int WM_PASS_RELOADENTRIES = 1226;
inline constexpr int WM_PASS_NEWARRANGE = 1327;

// The entries and groups copied as data.
inline constexpr char PassEntryClipboardFormat[] = "application/x-vexa-passentry";

class TPasswordsForm : public TSyncForm {
public:
    explicit TPasswordsForm(QWidget* Parent = nullptr);
    ~TPasswordsForm() override;

    // ---- Module operations ----
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override;
    void UpdateData() override;
    void ReadAhead() override;
    void SaveData() override;
    void SelectRecord(qint64 ID, const QString& Params) override;
    QString GetSelection(bool ForEdit) override;
    QString GetDisplayed() override;
    bool ViewIsCustomized() override;
    void DropToTrash() override;
    void AddTag(const QString& TagName) override;
    void UpdateCustomizedPnl() override;
    void UpdateColors() override;
    void CustomzToolbar() override;

    // ---- Loading ----
    void LoadPassEntries(const QString& SelectIDs, bool KeepSelected);
    void FillEntryNodes(bool KeepSelected);
    // The test a fill puts each entry to (the filters, the focused group,
    // the find text; KeepSelected lets the entries of FPassSelectedID pass
    // the find text).
    std::function<bool(TPassEntry& Entry)> ShownEntryTest(bool KeepSelected);
    // After a merge of changed entries the list already held: when each
    // stays where the list shows it (or stays hidden), their rows are drawn
    // again without a fill. False leaves the rows untouched.
    bool UpdateMergedRows(const std::vector<TPassEntry*>& Changed, bool KeepSelected);
    // Changes when the list, its items' stamps or the sort fields change.
    quint64 EntriesSortSignature() const;
    void PassDBEventAlert(const QString& EventName);
    void WMSyncFinished();
    void WMAttachmentsChanged();
    void WMReloadEntries();
    void ApplySplitMode();
    void BuildEntryColumns();

    // ---- Getters ----
    TPassEntry* GetFocusedPassEntry() const;
    TPassGroup* GetFocusedGroup() const;
    QString GetPassSelection(bool ForEdit) const;
    QString GetGroupSelection() const;
    QStringList GetGroupSelectionList(int Mode) const;
    int GetEntryCount() const;
    int SelectedEntryCount() const;
    static bool IsAddNewNode(const QModelIndex& Node);

    // ---- Entries list ----
    void CommitAddNew(bool Discard);
    void AddNewEditCancelled();
    // Starts editing a column of the quick-add row; false when refused.
    bool EditAddNewColumn(int Column);
    void PassEntriesVTHeaderClick(int Column, Qt::KeyboardModifiers Shift);
    void ResortEntries();
    // A click on a cell: Link is the link under the mouse, when there is one.
    void PassEntriesVTClickAt(const QModelIndex& Node, bool OnText, const QString& Link = QString());
    void PassEntriesVTDblClickAt(const QModelIndex& Node);
    bool PassEntriesVTEditing(const QModelIndex& Node, bool AddNewRow) const;
    void PassEntriesVTFocusChanged(const QModelIndex& Node);
    void ListSortPMPopup();
    void ListSortItemClick(qint32 idField);
    QString ListSortHint() const;
    void PassEntriesVTResize();
    // The hint and cursor over a point of the list's viewport.
    QString EntryHintAt(const QPoint& Pos, Qt::CursorShape& Cursor);
    QString EntryLinkAt(const QModelIndex& Node, const QPoint& Pos) const;
    // Drops of entries inside the list: above or below a row (not onto one
    // nor at the quick-add row) into the manual order.
    bool PassEntriesVTDragOver(const QModelIndex& Target, int Place) const;
    void PassEntriesVTDragDrop(const QModelIndex& Target, int Place);
    // The first visible columns the quick-add row may edit, in Tab order.
    int NextAddNewColumn(int From, bool Forward) const;
    // The creator ('c'), last editor ('e') and readers ('u') texts of a
    // cell, each a query, cached in FCellTexts until the next load.
    QString GetCellUserText(TPassEntry& Entry, char Kind);
    // The list's panel changed its width: the view's widths fitted again.
    void PassEntriesPanCanResize();
    // The paint state from the window: the find words and scope, the icon
    // set, whether an entry row has an icon. Before a paint (ForPaint) the
    // rows are looked at again only when they changed since it was known;
    // otherwise always.
    void UpdatePaintState(bool ForPaint = false);
    // The widest count of the groups in sight, which the access images
    // stand before.
    int GroupsCountWidth();
    // The groups whose counts a merge changed drawn again; all of them
    // when the widest count's width changed with it.
    void UpdateGroupCounts(const QHash<QString, int>& Before);
    void PickIconExecute();

    // ---- Groups tree ----
    void GroupsVTFocusChanged(const QModelIndex& Node);
    bool GroupsVTFocusChanging(const QModelIndex& Node) const;
    void GroupsVTEnter(bool GroupsTree);
    void GroupsVTDblClickAt(const QModelIndex& Node);
    bool GroupsVTKeyDown(int Key);
    // In-place editing: the add row always, a group below the top level
    // while the focused group may be changed.
    bool GroupsVTEditing(const QModelIndex& Node) const;
    void GroupsVTNodeClick(const QModelIndex& Node);
    // The cursor and the count hint over a point of the tree's viewport;
    // answers the hint shown (empty: hidden).
    QString GroupsVTMouseMove(const QPoint& Pos);
    void GroupsVTDrop(const QStringList& EntryIDs, const QModelIndex& Target, int Place, bool Copy,
                      bool FromGroups);
    void AddGroupMIClick();
    void GrEditMIClick();
    void GrDeleteMIClick();
    void GroupPMPopup();
    void HideGrSBClick(bool ByUser);
    void ShowNumberExecute();
    void ScrollTimerTimer();

    // ---- Find and filters ----
    void FindCBChange();
    void FindTimerTimer();
    bool FindCBKeyDown(int Key);
    void FindCBExit();
    void ApplyFind();
    void FindFieldsPMPopup();
    void FindPopupClick(qint32 idField);
    void RecentSMIPopup();
    void RecentItemClick(int Index);
    void FilterTBSMIPopup(QMenu* Menu);
    void ClearFilterTBMIClick();
    void HasAttachmentsTBMIClick();
    void TagsTBSMIPopup(QMenu* Menu);
    void TagItemClick(const QString& Key, bool Checked);
    void UnselectTagsTBMIClick();
    void ModiFilterTBSMIPopup(QMenu* Menu);
    void ModiFilterTodayTBMIClick(int Preset);
    void ShowTagSelTBMIClick();
    void CustomizedLblURLClick(const QString& URL);
    void CustomizedClearMIClick();
    void CustomizedShowMIClick();
    void CustHideBtnClick();
    void UpdateStatus();
    // The status area's notice while the main database has no data password
    // (its entries are stored readable); empty otherwise.
    static QString DataPasswordNotice();
    // After a new entry was stored: when it is the first entry of a database
    // without a data password, asks once whether to set one and on Yes runs
    // the File menu's "Database password..." command. Runs after the caller
    // has finished, since that command rebuilds the module windows.
    static void OfferDataPassword(qint64 idNewEntry);
    void CopiedTimerTimer();
    void FilterButtonUpdate();

    // ---- Copies ----
    void CopyUserMIClick();
    void CopyPassMIClick();
    void AutoTypeExecute();
    void UpdateActions();

    // ---- Entry and group commands ----
    // The groups side acts while the groups tree was entered last.
    bool GroupsSideActive() const;
    // The entries list has the focus, or the groups tree while it is active.
    bool ModuleTreeFocused() const;
    void EditMIClick();
    bool EditUpdate() const;
    void AddMIClick();
    void DeleteSBClick();
    void DeleteMIClick(bool Shift);
    // Deletes the entries (to the trash when it is on and ToTrash).
    void DeleteEntries(const QString& IDs, bool ToTrash);
    bool DeleteUpdate() const;
    void PassEntryPMPopup();
    void StatusTBXMIPopup(QMenu* Menu);
    // Status: 0 public, 1 private, 2 custom; AskUsers: the users item.
    void StatusMIClick(int Status, bool AskUsers);
    void AccessToggleExecute();
    bool AccessToggleUpdate();
    void ReadOnlyMIClick();
    void ReadOnlyUpdate();
    void PropMIClick();
    void PrintExecute();
    void SendMailMIClick();
    bool CopyUpdate(bool CopyAction) const;
    void UndoExecute();
    void RedoExecute();
    bool UndoUpdate() const;
    bool RedoUpdate() const;
    void SelectAllExecute();
    bool SelectAllUpdate() const;
    void MembershBtnClick();
    void TagsMIPopup();
    void TagsItemClick(const QString& Tag, bool Checked);
    void TagsAddMIClick();
    void TagsEditMIClick();
    void TagsRemoveAllMIClick();
    bool FetchFaviconUpdate() const;
    void FetchFaviconExecute();
    // A fetch ended; Pic is null without an icon.
    void FetchIconResult(TFetchIconThread& Thread, const QImage* Pic);
    void FetchIconTimerTimer();
    void RemoveIconExecute();
    bool RemoveIconUpdate() const;
    // Every command action's state, as the update handlers say.
    void UpdateCommandActions();
    // Tags changed, read-only or membership: the details pane follows.
    void RefreshAfterCommand();

    // ---- Letters strip ----
    void BtnPanResize();
    void BuildLetterButtons(const QString& Letters, qint32 LanguageID, int Column);
    void LetterBtnClick(const QString& Caption);
    void LettersLangBtnClick();
    void LettersLangMIClick(const QString& LanguageID);
    // The strip dragged to Width: fewer columns drop the last language;
    // one column from none shows English or the first alphabet offered.
    void Splitter3Moved(int Width);
    void ViewLettersExecute();
    void ViewLettersUpdate();
    QList<TPassLetterSet> FLettersList;
    QStringList FPassLettersLangs;
    int FLettBtnWidth = 27;
    int FLettBtnBottom = 19;
    bool FLettersLoaded = false;
    QToolButton* LettersLangBtn = nullptr;
    QMenu* LettersLangPM = nullptr;
    QAction* ViewLettersAction = nullptr;

    // ---- Columns, layout and toolbar ----
    void FieldsPMPopup();
    // Index: the column's position in the view's fields.
    void PassEntryFieldsPMClick(int Index);
    void FieldsPreventMIClick();
    void FieldsResetMIClick();
    // The columns dialog over the entries view; on OK the view is stored.
    void PassCustMIClick();
    // The header's layout copied to other views: Target 0 the all-entries
    // view, a group's id that group's view, negative every view but the
    // focused one.
    void ApplyColumnsClick(qint64 Target);
    // Mode: 0 table with the details below, 1 table with them at the
    // right, 2 cards with them at the right.
    void SplitModeClick(int Mode);
    void TableViewSMIPopup();
    void QuickAddBarExecute();
    void QuickAddBarUpdate();
    void CustToolbarPMPopup(const QPoint& Pos);
    void RemoveTBItemMIClick();
    static constexpr char PassToolbarDefaultLayout[] = "-6807,-6808,2,-6809,-6810,-6831,-1924,-6042";
    QMenu* FieldsPM = nullptr;
    QAction* FieldsPreventMI = nullptr;
    QMenu* ApplyColumnsToSMI = nullptr;
    QMenu* TableViewTBSMI = nullptr;
    QAction* QuickAddBarAction = nullptr;
    QMenu* CustToolbarPM = nullptr;
    QAction* RemoveTBItemMI = nullptr;
    QAction* FRemoveTBItem = nullptr;

    // ---- Entries and groups through the clipboard ----
    // Puts the selection on the clipboard: text, then the data format;
    // false when the data could not be placed.
    bool CopyToClipboard();
    void CopyMIClick();
    void CutMIClick();
    void PasteMIClick();
    bool PasteUpdate() const;
    void CopyLinkExecute();

    // A resize: after a change of the main window's state the details pane
    // arranges itself once more.
    void FormResize();
    // A field editor of the details pane: Enter and Down move to the next
    // one, Up to the one before.
    void RegisterDetailsEditor(QWidget* Editor);

    // The membership dialog of an entry (the contacts module fills it): true
    // on OK, the dialog having written the member rows. Unset: the
    // membership button stays hidden.
    static std::function<bool(QWidget* Parent, qint64 idEntry)> MembershipDialog;
    // The seams of the entry editor and details pane: open an entry (New:
    // a new one in the focused group) and show the focused entry.
    static std::function<void(TPasswordsForm& Form, TPassEntry* Entry, bool New)> OnOpenEntry;
    static std::function<void(TPasswordsForm& Form, TPassEntry* Entry, bool Force)> OnShowPassEntry;
    void ShowPassEntry(bool Force);
    void EditEntry();
    void AddEntry();

    // Opening a link (tests record it).
    static std::function<void(const QString& Target)> OpenLinkHook;
    // The site-icon fetch the picker's site-icon button asks for; unset:
    // the fetch command's own (tests record it instead).
    static std::function<void(TPasswordsForm& Form)> OnFetchFavicon;

    // ---- State ----
    std::unique_ptr<TPassEntryView> FPassView;
    std::unique_ptr<TPassGroupView> FGrView;
    std::unique_ptr<TNoteIconList> FGroupIcons;
    std::unique_ptr<TPassEntryList> FAddNewList;
    std::unique_ptr<TPassGroupsTree> FGroups;
    TPassFilters FFilters;
    QStringList FPassSelectedID;
    int FAddNewEditColumn = -1;
    qint64 FJustCommitedID = 0;
    QHash<QString, QString> FCellTexts;
    std::unique_ptr<QSet<qint64>> FAttachIDs;
    bool FHasIcons = false;
    // The entries model's change count at which FHasIcons was worked out
    // from its rows (0: not known); the paint looks at every row again only
    // when the rows changed since, or an entry's icon did.
    quint64 FIconsKnownAt = 0;
    std::unique_ptr<TPassListPaint> FPaint;
    qint64 FHintID = 0;
    TDateTime FHintChanged;
    QString FHintText;
    QString FHintURL;
    int FListSortHintField = 0;
    // What the list looked like at its last sort.
    quint64 FSortSignature = 0;
    // Set by an entries merge by rows that brought the group counts up to date.
    bool FCountsKept = false;

    // The running site-icon fetches by entry id; the waiting ones are not
    // started yet.
    QHash<qint64, TFetchIconThread*> FIconFetchThreads;
    QList<TFetchIconThread*> FIconFetchWaiting;
    // The main window's state at the last resize; the details pane checks
    // its columns once after a change.
    Qt::WindowStates FLastMainState;
    bool FPassNewCheckColumns = false;
    bool FArrangePosted = false;

    // Program-wide state of the module.
    static std::unique_ptr<TUndoStack> PassUndoStack;
    static bool FieldsChanged;
    static bool EntriesChanged;
    static bool GroupsChanged;
    static int PassListOffset;
    static int GroupsListOffset;
    static qint64 LastShownPassEntryID;

    // ---- Controls ----
    QMenuBar* TBXToolbar1 = nullptr;
    QMenu* TBXSubmenuItem1 = nullptr;
    QMenu* TBXSubmenuItem2 = nullptr;
    QMenu* TBXSubmenuItem4 = nullptr;
    QWidget* TopPan = nullptr;
    QToolBar* TopTB = nullptr;
    QToolButton* AddBtn = nullptr;
    QMenu* AddPM = nullptr;
    QToolButton* FilterTBSMI = nullptr;
    QMenu* FilterMenu = nullptr;
    QMenu* TagsTBSMI = nullptr;
    QMenu* ModiFilterTBSMI = nullptr;
    QAction* HasAttachmentsTBMI = nullptr;
    QAction* ShowPrivateTBMI = nullptr;
    QAction* ClearFilterTBMI = nullptr;
    QToolButton* LayoutTBSMI = nullptr;
    QLabel* FindLbl = nullptr;
    QToolBar* Top2TB = nullptr;
    TMySearchEdit* FindCB = nullptr;
    QMenu* FindFieldsPM = nullptr;
    QMenu* RecentSMI = nullptr;
    QWidget* CustomizedPnl = nullptr;
    QLabel* CustomizedLbl = nullptr;
    QToolButton* CustHideBtn = nullptr;
    QMenu* CustomizedPM = nullptr;
    QAction* CustomizedShowMI = nullptr;
    QAction* CustomizedClearMI = nullptr;
    int FCustomizedClear = 0;
    QSplitter* Splitter1 = nullptr;
    QSplitter* ListsPan = nullptr;
    TPassTreeView* GroupsVT = nullptr;
    QWidget* PassEntriesPan = nullptr;
    TPassTreeView* PassEntriesVT = nullptr;
    TPassTreeView* PassEntriesAddNewVT = nullptr;
    TPassEntriesModel* FEntriesModel = nullptr;
    TPassEntriesModel* FAddNewModel = nullptr;
    TVTEditDelegate* FAddNewDelegate = nullptr;
    TVTEditDelegate* FListDelegate = nullptr;
    TPassGroupsDelegate* FGroupsDelegate = nullptr;
    QToolButton* ListSortBtn = nullptr;
    QMenu* ListSortPM = nullptr;
    QWidget* BtnPan = nullptr;
    QWidget* PreviewPnl = nullptr;
    // The details pane inside PreviewPnl.
    TPassDetailsPane* FDetails = nullptr;
    QMenu* GroupPM = nullptr;
    QAction* GrEditMI = nullptr;
    QAction* GrStatusMI = nullptr;
    QMenu* GrStatusSMI = nullptr;
    QMenu* PassEntryPM = nullptr;
    QMenu* StatusSMI = nullptr;
    QMenu* TagsSMI = nullptr;
    QMenu* IconSMI = nullptr;
    QAction* PropMI = nullptr;
    QAction* GrReadOnlyMI = nullptr;
    QAction* GrPropMI = nullptr;
    QMenu* GrSortMI = nullptr;
    QTimer* FindTimer = nullptr;
    QTimer* ShowPassEntryTimer = nullptr;
    QTimer* EditAddNewTimer = nullptr;
    QTimer* CopiedTimer = nullptr;
    QTimer* ScrollTimer = nullptr;
    QTimer* FetchIconTimer = nullptr;
    QTimer* RedrawTimer = nullptr;
    int FScrollDirection = 0;
    // ActionList1.
    QAction* AddAction = nullptr;
    QAction* EditAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* AddGroupAction = nullptr;
    QAction* HideGroupAction = nullptr;
    QAction* CopyUsernameAction = nullptr;
    QAction* CopyPasswordAction = nullptr;
    QAction* AutoTypeAction = nullptr;
    QAction* ShowNumberAction = nullptr;
    QAction* PickIconAction = nullptr;
    QAction* ReadOnlyAction = nullptr;
    QAction* AccessToggleAction = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* CopyLinkAction = nullptr;
    QAction* SendMailAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* FetchFaviconAction = nullptr;
    QAction* RemoveIconAction = nullptr;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    // The lists' share of the module at first start (no width kept yet).
    void ApplyDefaultListsShare();
    // The narrowest the entries list gets beside the groups, in characters.
    static constexpr int PassEntriesReadableChars = 24;
    // Splitter's first pane back to its width of the settings, as far as the
    // splitter's width allows.
    void RestoreListsSize(QSplitter* Splitter);
    void hideEvent(QHideEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FormCreate();
    void BuildMenus();
    void BuildLists();
    void BuildCommands();
    void BuildLettersStrip();
    void BuildLayoutMenus();
    void StoreToolbarLayout();
    void SetLettersWidth();
    void RebuildLetters();
    void StoreLettersLangs();
    // Enter, Down and Up in a field editor of the details pane.
    bool MoveDetailsFocus(QWidget* Editor, bool Forward);
    void StartNextIconFetch();
    void EndIconFetch();
    // The running fetches get no result any more; the waiting ones go.
    void DetachIconFetches();
    // The selected entries (for editing: those that may be changed).
    QList<TPassEntry*> SelectedEntries(bool ForEdit) const;
    void NewAddNewEntry();
    std::unique_ptr<TVTCustomEditor> CreateEditor(TPassTreeView* Tree, const QModelIndex& Node, int Column);
    std::unique_ptr<TVTCustomEditor> CreateGroupEditor(const QModelIndex& Node);
    int FPanWidth = -1;
    bool FShownOnce = false;
    // The first data update ran: before it, a refresh result read ahead
    // only fills the entry list, and the first update shows it.
    bool FDataShown = false;
    void TakeEntriesReadAhead();
    void NewData(bool AddNewRow, const QString& Text);
    void SetFocusedNode(TPassTreeView* Tree, const QModelIndex& Node);
    bool IsActiveModule() const;
    void StartRefresh(bool Entries);
    void MergeEntries(bool& Merged);
    // Whether a group of the window's tree lists one of these entries.
    bool GroupsHoldAny(TVexaItemList& Entries);
    bool MergeGroups();
    void ShortCuts();
    bool FInLoad = false;
};

// Registers the window as view 6 of the main window.
void InstallPasswordsModule();
