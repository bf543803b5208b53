#pragma once
// The contacts module window (view 4 of the main window): the groups tree
// (accounts, favourites, groups, collected addresses), the contact list in
// the table or the people layout with its quick-add row, the quick find and
// the detail pane. It owns its lists and views; the unit-wide state (undo
// stack, change flags, scroll offsets, quick filters) outlives it. Database
// alerts reach it only through the main window's active module.
//
// Members that later parts of the window fill (detail card, commands,
// refresh merge, saved views, tag strip) are declared here with least
// bodies at their call sites.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QImage>
#include <QItemSelection>
#include <QModelIndex>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class ITagsFrame;
class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QStyleOptionViewItem;
class QAction;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QStyleOptionViewItem;
class QMenu;
class QMenuBar;
class QPainter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TAccountList;
class TAttachmFilesFrame;
class TContact;
class TContactGroup;
class TContactField;
class TContGrid;
class TDateFieldFrame;
class TAttachmFrame2;
class TTagEditFrame;
class TContactList;
class TContactView;
class TContactsModel;
class TContactsTreeView;
class TGroupView;
class TLinksPanel;
class TMySearchEdit;
class TNodeTreeModel;
class TTagEditFrame;
class TTemplateList;
class TTagText;
class TUndoStack;
class TVexaItem;
class TView;
class TVTCustomEditor;
class IAIListFilter;
class IAIFilterMenu;
template <class T> class TLimitedCache;

// Node marks of the contact list.
inline constexpr int nmContQuickAdd = 1;
inline constexpr int nmContQuickAddEditing = 2;
// Node marks of the groups tree.
inline constexpr int nmGrCollAdr = 1;
inline constexpr int nmGrNewGroup = 100;
inline constexpr int nmGrFavorites = 200;

// The window's messages.
inline constexpr int WM_CONT_SYNCFINISHED = 1224;
inline constexpr int WM_CONT_ATTACHMCHANGED = 1225;
inline constexpr int WM_CONT_RELOAD = 1226;
inline constexpr int WM_CONT_ARRANGE = 1327;

// The program's own clipboard format of copied contacts and groups: the
// groups' list stream, then the contacts' list stream.
inline constexpr char ContactClipboardFormat[] = "application/x-vexa-contact";


// A photo thumbnail of the table layout's photo column, valid while Stamp
// equals the contact's last-changed time.
struct TContThumb {
    QImage Bmp;
    TDateTime Stamp;
};

class TContactsForm : public TSyncForm {
public:
    explicit TContactsForm(QWidget* Parent = nullptr);
    ~TContactsForm() override;

    // ---- Module slots ----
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

    // ---- Selection ----
    TContact* GetFocusedContact() const;
    TContactGroup* GetFocusedGroup() const;
    qint64 GetFocusedGroupID() const;
    TContact* GetCurrentItem() const;
    QString GetContactsSelection(bool ForEdit) const;
    QString GetGroupsSelection() const;
    QString GetSelectedGroupIDs(int Mode) const;
    int GetSelectedidAccount() const;
    bool IsCollAdrActive() const;
    bool IsCollAdrFocused() const { return IsCollAdrActive(); }
    bool IsFavoritesActive() const;
    QModelIndex FindGroupsRootNode(int AMark, int idAccount) const;
    qint64 GetNextContactID(qint64 CurrentID, bool Next) const;
    int GetListContactCount() const;
    int GetColumnFieldType(int Index) const;
    static bool IsQuickAddNode(const QModelIndex& Node);
    // The tag strip's operations (filled with the tag strip).
    void AddInputTag(QObject* Sender, const QString& TagName);
    void SelectTagsBtnClick();

    // ---- Loading ----
    void LoadGroups();
    void LoadContacts(const QString& SelectIDs, bool ShowSelected);
    void FillContactList(bool ShowSelected);
    bool ContactPassesFilters(TContact& Contact, TContactGroup* Group, int idAccount, const QString& FindText,
                              qint32 ExcludeFieldID);
    bool PassesQuickFilters(TContact& Contact) const;
    static bool HasPhone(TContact& Contact);
    static bool HasEmail(TContact& Contact);
    static bool HasPostalAddress(TContact& Contact);
    bool PassesColumnFilters(TContact& Contact, qint32 ExcludeFieldID);
    QString GetFilterCellText(TContact& Contact, qint32 FieldID);
    void RebuildColumns();
    void StoreAccountOrder();

    // ---- Layout and keys ----
    void ApplyLayoutMode();
    // True when the key was handled.
    bool FormKeyDown(QKeyEvent* Event);
    void FormResize();
    // The layout of [Contacts] VerticalSplit2 (odd: detail pane beside).
    static int LayoutMode();
    static bool PeopleLayout() { return LayoutMode() == 3; }

    // ---- Quick find and counts ----
    void FindCBChange();
    bool FindCBKeyDown(int Key);
    void FindCBEnter();
    void FindCBExit();
    void FindTimerTimer();
    void FindFieldsPMPopup();
    void FindPopupClick(QAction* Item);
    void ApplyQuickFind();
    bool QuickFindMatches(TContact& Contact, const QString& Term);
    void UpdateCountDisplay();
    // The placeholder text of the search box from FindField.
    void UpdateFindPrompt();

    // ---- Drawing ----
    // The avatar of a contact filling ARect: its photo through the main
    // window, else a disc of its colour with its initials.
    static void DrawAva(TContact* AContact, QPainter& ACanvas, const QRect& ARect, bool NoCache, TView* AView);
    // The contact's name as mini-markup, as the rows and card header show it.
    QString GetDisplayName(TContact* Contact) const;
    // Kind 99 the creator's name, 101 the last editor's, 117 the readers;
    // cached under keys that a changed contact misses.
    QString GetCachedCellText(int Kind, TContact& Contact);
    // The text of a table cell.
    QString ContactsCellText(TContact& Contact, qint32 idField);

    // ---- List layout and drawing (both contact trees) ----
    // The access glyph of a contact or group in the table images: private
    // 3 (read-only) or 34, read-only 2 for the user or 15 by status, 16 for
    // a read-only child unless SkipChildren; -1 for an ordinary one.
    static int GetAccessImageIndex(TVexaItem& Item, bool SkipChildren);
    // The row of the first node that is not hidden.
    static int FirstVisibleRow(const QTreeView* Tree);
    static bool IsFirstVisibleRow(const QTreeView* Tree, const QModelIndex& Node);
    // The photo column is among the view's fields and shown.
    bool PhotoColumnVisible() const;
    // The quick find's words are marked in this field's cells.
    bool HighlightsField(qint32 idField) const;
    int ContactsVTMeasureItem(const QTreeView* Sender, const QModelIndex& Node) const;
    int ContactsVTGetNodeWidth(const QTreeView* Sender, const QModelIndex& Node);
    // The cell background; false when the cell is not painted at all.
    bool ContactsVTBeforeCellPaint(const QTreeView* Sender, QPainter& Canvas, const QStyleOptionViewItem& Option,
                                   const QModelIndex& Node);
    void ContactsVTDrawNode(const QTreeView* Sender, QPainter& Canvas, const QStyleOptionViewItem& Option,
                            const QModelIndex& Node);
    void ContactsVTAfterItemPaint(const QTreeView* Sender, QPainter& Canvas, const QRect& Row, const QModelIndex& Node);
    void ContactsVTAfterPaint(QPainter& Canvas);
    bool ContactsVTHeaderDrawQueryElements(int Column) const;
    void ContactsVTAdvancedHeaderDraw(QPainter& Canvas, QRect& PaintRect, int Column);
    // The photo cut to a Size square, cached while the contact is unchanged;
    // null without a photo.
    QImage GetContactThumbnail(TContact& Contact, int Size);
    // The thumbnail through the round mask onto the canvas at (X, Y).
    void DrawMaskedThumbnail(QPainter& Canvas, int X, int Y, const QImage& Thumb);
    // Where a card's name and second line lie, and a table cell's text.
    QRect PeopleNameRect(const QTreeView* Sender, const QRect& Cell, const QModelIndex& Node, TContact& Contact) const;
    QString PeopleSecondLine(TContact& Contact);
    QRect TableTextRect(const QTreeView* Sender, const QRect& Cell, const QModelIndex& Node) const;
    // The link under a point of the list's viewport (empty when none, or
    // within the last 3 pixels of the text).
    QString ContactsLinkAt(const QPoint& Pos, TContact& Contact, const QModelIndex& Node);

    // ---- List interaction ----
    void ContactsVTHeaderClick(int Column, Qt::KeyboardModifiers Modifiers, int HeaderX);
    bool ContactsVTHeaderDragging() const;
    void ContactsVTHeaderDragged();
    void ContactsVTColumnResize(int Column, int NewWidth);
    int ContactsVTCompareNodes(const QModelIndex& A, const QModelIndex& B) const;
    void ContactsVTChange(QTreeView* Sender, const QModelIndex& Node);
    // A notice of the contacts list's selection that changes nothing chosen:
    // sent as the merge puts one row in or takes one out.
    bool SameContactsChosen(const QItemSelection& Chosen, const QItemSelection& LetGo) const;
    void ContactsVTClick(TContactsTreeView* Sender, const QPoint& Pos);
    void ContactsVTDblClick(TContactsTreeView* Sender, const QPoint& Pos);
    bool ContactsVTKeyDown(QKeyEvent* Event);
    bool ContactsVTKeyPress(QKeyEvent* Event);
    bool ContactsVTMouseDown(QMouseEvent* Event);
    void ContactsVTMouseUp(QMouseEvent* Event);
    void ContactsVTMouseMove(const QPoint& Pos);
    QString GetLinkHintText(const QString& Link);
    bool ContactsVTFocusChanging(const QModelIndex& NewNode, const QModelIndex& OldNode);
    bool ContactsVTEditing(const QTreeView* Sender, const QModelIndex& Node) const;
    std::unique_ptr<TVTCustomEditor> ContactsVTCreateEditor(QAbstractItemView* Sender, const QModelIndex& Node,
                                                            int Column);
    void ContactsVTNewData(const QVariant& Data);
    // Source: the drag's view; Y: the pointer in the viewport.
    bool ContactsVTDragOver(QObject* Source, int Y, const QModelIndex& Target, int Place);
    void ContactsVTDragDrop(const QModelIndex& Target, int Place);
    void ContactsVTResize();
    void ScrollTimerTimer();
    QString ListSortHint() const;
    // A link of a contact opened; a dead file link the user removes is
    // replaced by its text in the fields named (all when empty).
    void OpenContactLink(TContact& Contact, const QString& Link, const std::vector<qint32>& Fields);
    // The cursor and hint last set by a mouse move (tests read them).
    Qt::CursorShape FListCursor = Qt::ArrowCursor;
    int FHeaderPressX = 0;
    QString FListHint;

    // ---- Contact and group commands ----
    // What an editor is opened for: a contact or group (ID 0: a new one),
    // its parent group, account, the module's undo stack, whether it is a
    // collected address and whether a new contact starts as a favourite.
    struct TContactEditRequest {
        qint64 ID = 0;
        bool Group = false;
        qint64 idParentGroup = 0;
        int idAccount = 0;
        bool Collected = false;
        bool Favorite = false;
        TUndoStack* UndoStack = nullptr;
    };
    // The contact editor installs it; unset, the modal editors of the
    // pickers' seam open (without the parent group and account).
    static std::function<bool(const TContactEditRequest&)> EditContactHook;
    bool OpenEditor(const TContactEditRequest& Request);
    void EditMIClick();
    void NewItem(bool Group);
    void AddMIClick();
    void AddGroupMIClick();
    void DeleteSBClick();
    // Shift: for good, not to the trash.
    void DeleteMIClick(bool Shift);
    void GrDeleteMIClick(bool Shift);
    bool CopyToClipboard();
    void CopyMIClick();
    void CutMIClick();
    void PasteMIClick();
    void SelectAllExecute();
    void CopyLinkExecute();
    void PrintExecute();
    void UndoExecute();
    void RedoExecute();
    void StatusTBXMIPopup(QMenu* Menu);
    // Status 0 public, 1 private, 2 custom; AskUsers: the users dialog
    // chooses the custom mask first.
    void StatusMIClick(int Status, bool AskUsers);
    void ReadOnlyMIClick();
    bool ListsFocused() const;
    QString GetEmailFieldIDs();
    bool DeleteUpdate();
    bool CopyUpdate();
    bool PasteUpdate();
    bool EditUpdate();
    void ReadOnlyUpdate();
    void UpdateCommandActions();
    void ContactPMPopup();
    void GroupPMPopup();
    // Dialling: the focused item has a phone number; the menu of its
    // numbers; one of them dialled.
    bool ContactHasPhone() const;
    void DialSMIPopup(QMenu* Menu);
    void DialButtonClick(qint32 FieldID);
    // The selected contacts become events (itTask), to-dos (itToDo) or
    // notes (itNote), each with a link to its contact; one opens its
    // editor, several are stored at once and counted. The to-do editor and
    // the notes module are reached through their entries of the shared
    // hook tables; an unset entry hides its conversion.
    void ConvertContacts(int Kind);
    static bool ConversionAvailable(int Kind);
    // The e-mail commands: "Name <address>" of the selected contacts' field,
    // a new message to one field's addresses, the menu of the fields.
    QString GetEmailRecipients(qint32 FieldID);
    void SendEmailMIClick();
    void SendMailSMIPopup(QMenu* Menu);
    void SendMailFieldMIClick(qint32 FieldID);
    // The selected contacts as vCard attachments of a new message: through
    // the file exports' interface and the program's mail hand-off (IProgramShell);
    // the command is hidden while either is missing.
    void SendMailMIClick();
    static bool SendViaMailAvailable();
    QAction* SendViaMail = nullptr;

    // ---- View commands ----
    void BuildViewCommands();
    void FilterExecute();
    bool FilterUpdate();
    void FilterFormClose(class TFilterForm* Form, int Result);
    // The Filter menus' clear entry.
    bool FilterClearEnabled() const;
    void UnselectTagsTBMIClick();
    void ShowTagSelTBMIClick();
    // Number 1 today, 2 last 7 days, 3 last 30 days, 4 this year, 5 last
    // year, 0 a chosen range.
    void ModiFilterTodayTBMIClick(int Number);
    void ModiFilterTBSMIPopup(QMenu* Menu);
    // The entry the current range matches (0 custom), -1 when none is set.
    int CheckedModiFilter() const;
    void FavoritesVMIClick();
    void FavoritesUpdate();
    void FavoriteForTBExecute();
    void FavoriteForTBUpdate();
    // Code 3 name, 2 last changed, 4 created (again: reversed), 0 custom.
    void SortGroupsBy(int Code);
    QString GroupSortCaption(int Code) const;
    // A groups-order menu (the layout menus' and the group menu's): its four
    // entries name, last changed, created and custom order.
    QMenu* NewGroupSortMenu(const char* Name, int Text);
    void SortTBXMIPopup(QMenu* Menu);
    // The checks of the layout switches (hide groups, letters, quick add, counts).
    void LayoutSwitchesUpdate();
    void ShowNumberExecute();
    // The Filter menus' entries: clear enabled, quick filters checked, the
    // AI entries in step.
    void FilterTBSMIPopup(QMenu* Menu);
    // The header's column menu: a check entry per column, the groups the
    // columns can be applied to, the automatic widths entry.
    void FieldsPMPopup();
    // The current columns stored for a groups-tree node's container (0 a
    // top-level node, else the group; -1 every container but this one).
    void ApplyColumnsClick(qint64 Target);
    void FieldsPreventMIClick();
    void ContCustMIClick();
    // The list's panel changed width: the columns fit the new width.
    void ContactsPanCanResize(int OldWidth, int NewWidth);
    // The module toolbar's item leaves the toolbar (hidden, kept last).
    void RemoveToolbarItemClick(QAction* Item);
    QMenu* CustToolbarPM = nullptr;
    QAction* RemoveToolbarItemMI = nullptr;
    QMenu* ApplyColumnsMI = nullptr;
    QAction* FieldsPreventMI = nullptr;
    QAction* FieldsResetMI = nullptr;
    QAction* ContCustMI = nullptr;
    // False when the column stays (the last visible one).
    bool ContactFieldsPMClick(qint32 FieldID);
    void FieldsResetMIClick();

    // ---- Customised panel and saved views ----
    void CustomizedLblURLClick(const QString& URL);
    void CustomizedClearMIClick();
    void CustomizedClearFilterMIClick();
    void CustomizedShowMIClick();
    void CustomizedPinBtnClick();
    void CustHideBtnClick();
    void CustomizedSaveMIClick();
    // With a saved view of the combo box applied; without, the
    // management dialog.
    void CustomizedLoadMIClick(bool FromCombo);
    void ViewTemplatesCBChange(int Index);
    void ClearFilterTBMIClick();
    void CustToolbarMIClick();
    // The lines a saved view stores for the current shape of the list.
    QStringList CustomizedViewText();
    // Hidden private contacts shown again, only once the data password (when
    // one is set) was given; false when it was refused.
    bool ShowPrivateContactsAgain();
    // The data password check (tests replace it); unset, the main window's.
    static std::function<bool()> DataPasswordHook;
    std::unique_ptr<TTemplateList> FCustomizedViewTemplates;
    QMenu* CustomizedPM = nullptr;
    QAction* CustomizedShowMI = nullptr;
    QAction* CustomizedClearFilterMI = nullptr;
    QAction* CustomizedClearMI = nullptr;
    QAction* CustToolbarMI = nullptr;
    void BuildCustomizedPanel();

    // ---- Letters bar ----
    // The alphabets of the language files (English's, and the others that
    // differ from the plain Latin one), each with its language's index.
    void BuildAlphabetList();
    void BtnPanResize();
    void LayoutLetterColumn(QWidget* Panel, const QString& Alphabet, int LanguageID, int Column);
    // The letter buttons keep their distance to the bar's right edge (they
    // are anchored there) whenever the bar's width changes.
    void ApplyLetterAnchors();
    int FLettAnchorWidth = -1;
    void LetterButtonClick(QToolButton* Sender);
    // How a letter button's caption is drawn: its text, pixel size, colour
    // and rectangle.
    struct TLetterCaptionLook {
        QString Text;
        int PixelSize = 0;
        QColor Color;
        QRect Rect;
    };
    static TLetterCaptionLook LetterCaptionLook(const QToolButton* Sender, const QRect& Rect);
    static void LetterButtonDrawText(const QToolButton* Sender, QPainter& Canvas, const QRect& Rect);
    void LettersLangBtnPaint(QPainter& Canvas);
    void LettersLangBtnClick();
    void LettersLangMIClick(int Index, bool Checked);
    // The splitter right of the bar narrows it by whole columns; the drag
    // ends in Splitter3Moved.
    int Splitter3CanResize(int NewSize) const;
    void Splitter3Moved();
    void Splitter3Paint(QPainter& Canvas);
    void PaintBox1Paint(QPainter& Canvas);
    int FSplit3StartX = 0;
    int FSplit3StartWidth = 0;
    bool FSplit3Dragging = false;
    void ViewLettersExecute();
    bool ViewLettersUpdate();
    // The bar's column pitch and row height.
    int LettersPitch() const { return FLettBtnWidth + 3; }
    static int LettersRowHeight();
    // The bar's letter buttons (the "123" one first).
    QList<QToolButton*> LetterButtons() const;
    std::vector<int> FLettersLangIndex;
    bool FLettersBuilt = false;
    QMenu* LettersLangPM = nullptr;
    QAction* ViewLettersAction = nullptr;
    void BuildLettersBar();
    // The hidden menu bar whose menus the main window merges while the
    // contacts are shown (after every command exists).
    void BuildMenuBar();
    void EditMenuPopup();

    // ---- Meeting, membership and recent searches ----
    void MeetingACIClick();
    void MoreACSMIPopup();
    // Sender: AddToGroupACMI (the dialog below the More entry) or the
    // grid's button (the dialog places itself).
    void MembershBtnClick(QObject* Sender);
    void RecentSMIPopup();
    void RecentSearchMIClick(int Index);
    void BuildMailActions();
    // The new event of a meeting (tests replace it); unset, the event editor.
    static std::function<void(const QString& Subject, TContact& Contact)> MeetingHook;
    // The membership dialog at X, Y (-1: its own place); true on a change
    // (tests replace it).
    static std::function<bool(TContact& Contact, int X, int Y)> MembershipHook;
    QAction* MeetingACI = nullptr;
    QAction* AddToGroupACMI = nullptr;

    // ---- Layout commands, splitters and the list sort menu ----
    // Position: the entry of the layout submenu (0 people, 1 details at
    // the bottom, 2 details at the right).
    void SplitModeClick(int Position);
    void LayoutVSMIPopup(QMenu* Menu);
    void ListSortPMPopup();
    void ListSortItemClick(qint32 FieldID);
    // The size the details splitter allows for the pane it resizes.
    int Splitter1CanResize(int NewSize) const;
    void Splitter1Paint(QPainter& Canvas);
    void Splitter2Paint(QPainter& Canvas);
    void AttachmTabBtnClick();
    void BuildLayoutCommands();
    QMenu* TableViewVSMI = nullptr;
    QMenu* TableViewTBSMI = nullptr;
    // The toolbar's Layout menu: the table-view submenu and the layout switches.
    QMenu* LayoutTBSMI = nullptr;
    void BuildToolbarCommands();
    void BindContextMenus();
    QAction* DeleteTBI = nullptr;
    QAction* FavoriteTBI = nullptr;
    QAction* FilterAMI = nullptr;
    QMenu* SortGrVSMI = nullptr;
    QMenu* SortGrTBSMI = nullptr;
    QMenu* GrSortMI = nullptr;

    // ---- Quick-add row, column filter and commands (filled by their parts) ----
    void CommitQuickAdd(bool Cancel);
    void StartQuickAddEdit(int Column);
    // The open edit of the strip ends and keeps its value.
    void EndQuickAddEdit();
    // A value typed into the strip's Column.
    void ContactsAddNewVTNewData(int Column, const QVariant& Data);
    void ContactsAddNewVTEdited();
    bool ContactsAddNewVTKeyDown(QKeyEvent* Event);
    // The idle row's prompt (text 1899).
    void ContactsAddNewVTAfterPaint(QPainter& Canvas);
    // Tab moves the strip's editor on: the typed value stays in the row.
    bool FQuickAddTabbing = false;
    void ShowColumnFilter(qint32 FieldID);
    // Times the drop-down was asked for (until its part fills it).
    int FColumnFilterRequests = 0;

    // ---- Groups tree ----
    int GroupsVTCompareNodes(const QModelIndex& A, const QModelIndex& B) const;
    int GroupsVTMeasureItem(const QModelIndex& Node) const;
    void GroupsVTBeforePaint(QPainter& Canvas);
    void GroupsVTDrawNode(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node);
    void GroupsVTEnter(bool GroupsSide);
    void GroupsVTNodeClick(const QModelIndex& Node, const QPoint& GlobalPos);
    void GroupsVTClick(const QPoint& Pos, Qt::KeyboardModifiers Modifiers);
    void GroupsVTDblClick(const QPoint& Pos);
    bool GroupsVTKeyDown(QKeyEvent* Event);
    void GroupsVTMouseMove(const QPoint& Pos);
    bool GroupsVTFocusChanging(const QModelIndex& NewNode, const QModelIndex& OldNode);
    bool GroupsVTEditing(const QModelIndex& Node) const;
    std::unique_ptr<TVTCustomEditor> GroupsVTCreateEditor(const QModelIndex& Node);
    void GroupsVTNewText(const QModelIndex& Node, const QString& Text);
    bool GroupsVTDragOver(QObject* Source, int Y, const QModelIndex& Target, int Place);
    void GroupsVTDragDrop(QObject* Source, bool Copy, const QModelIndex& Target, int Place);
    // The tree's own entries dropped (accounts reordered, groups moved).
    void GroupsVTDropEntries(const QModelIndex& Target, int Place);
    // The group and its members among Contacts take the account.
    void MoveGroupToAccount(TContactGroup& Group, qint32 idAccount, TContactList& Contacts);
    // The group name's text rectangle and the link under a point.
    QString GroupsLinkAt(const QPoint& Pos, const QModelIndex& Node);
    QRect GroupsCountRect(const QModelIndex& Node) const;
    int FGroupsCountWidth = 0;
    Qt::CursorShape FGroupsCursor = Qt::ArrowCursor;
    QString FGroupsHint;
    void GroupsVTFocusChanged(const QModelIndex& Node);
    void GroupsVTExpandedCollapsed(const QModelIndex& Node, bool Expanded);
    // The count beside a node, cached per load under "-200", the account
    // id, "0" or the group id. IfKnown (the paint) asks the database for no
    // count: one not known yet is counted for the shown nodes just after
    // the paint, which then shows it, so the list is not held up by them.
    QString GroupsVTCountText(const QModelIndex& Node, bool IfKnown = false);
    // The key of a node's count; empty for a node without one.
    QString GroupsVTCountKey(const QModelIndex& Node) const;
    void CountShownGroups();
    // Calls Call for each node the groups tree shows, top down, with its rect.
    void ForEachShownGroup(const std::function<void(const QModelIndex& Node, const QRect& Rect)>& Call);
    // Paints again the shown nodes whose counts are under Keys.
    void RepaintGroupCounts(const QSet<QString>& Keys);
    void HideGrSBClick(QObject* Sender);
    static qint64 LastGroupExpandTick;

    // ---- Writes from the lists ----
    // The selected contact rows (the quick-add node left out).
    std::vector<TContact*> GetSelectedContacts() const;
    // Sets the favourite mark of the contacts the login may write, stored
    // in one transaction; true when any changed.
    bool SetContactsFavorite(const std::vector<TContact*>& Contacts, bool Value);
    // The star of a row: the mark toggled, nothing selected or focused.
    void ContactsVTStarClick(TContact& Contact);
    // The selected contacts dropped onto a groups-tree node (Copy: they
    // stay in the current group).
    void GroupsVTDropContacts(const QModelIndex& Target, bool Copy);
    // A refused write: the message, then the lists as the database has them.
    void WriteFailed(const std::exception& Error);
    // An error the window reports: the program's error box.
    void ShowError(const QString& Text);

    // ---- Members that later parts of the window fill ----
    void ShowContact(bool Force);
    void NotesMemExit();
    // The grid's row (its current one when negative) into the current item.
    void StoreCardGridRow(int Row);
    void FreeGridControls();
    void Splitter1Moved();
    void UpdateTagsStrip();
    void ContactsAddNewVTEditCancelled();
    void ContactsVTFocusChanged(const QModelIndex& Node);
    // The detail card shows the contact again (its active page).
    void PageShow();
    // Message 1224: the contacts, groups or fields changed in the database;
    // the lists are read again and the view reloaded.
    void WMSyncFinished();
    void WMAttachmentsChanged();
    // Message 1226: the list is loaded again.
    void WMReloadNeeded();
    // The deferred detail refresh and count of related items.
    void ShowContactTimerTimer();
    void LinksCountTimerTimer();
    // The related-items panel loads for the current item (Mode 0 shown,
    // 1 counts only for the references tab button, 2 counts with the mail
    // count stopped early).
    void LoadRelatedItems(int Mode);
    // The refresh thread's result merged into the list (the hook of the
    // undo stack off meanwhile) and the view reloaded; false without one.
    bool MergeContactResult(TContactList& List, bool* Changed = nullptr);
    // After a merge of changed and deleted contacts: when each changed one
    // stays where the list shows it (or stays hidden by the filters), the
    // shown rows follow without a fill — the gone ones' rows go, the changed
    // ones' rows are drawn again. False leaves the rows untouched.
    bool UpdateMergedRows(const std::vector<TContact*>& Changed, const QSet<const TVexaItem*>& Gone);
    // Past a few dozen rows one fill is cheaper than row by row.
    static constexpr qsizetype MaxMergedRows = 64;
    // The window's list in the view's order again after a merge that kept
    // the order of every contact but Moved (changed or new ones, each once):
    // they go to the end and are placed among the others, instead of a
    // sort of the whole list; the fill that follows then sorts nothing.
    void ResortMerged(const std::vector<TContact*>& Moved);
    // What the list's order depends on (its contacts, their places and
    // stamps, the sort fields): the fill sorts again when it changed.
    quint64 ContactsSortSignature() const;

    // ---- Detail pane: grid, card and editors ----
    // The all-fields page (photo, field grid, membership button, notes,
    // attachment tiles), the card page and the attachment list, built into
    // ContactEditPC's pages by BuildPreview; the card's notes editor and the
    // attachment list, made by BuildDetailPages between the two, are set up
    // by the second.
    void BuildPaneGridAndCard();
    void FinishPaneGridAndCard();
    // ContactEditPC's active page: Page shown, the other pages hidden.
    void SetDetailPage(QWidget* Page);
    QWidget* ActiveDetailPage() const;
    // One grid row for Field of Contact with its embedded control; Count
    // counts the rows added.
    void AddGridRow(TContact* Contact, TContactField* Field, const QString& Value, int& Count);
    void FitGridColumns();
    // Frees the controls a grid holds in its value cells (recursing into
    // the address sub-grids) and clears them.
    void FreeGridControls(TContGrid* Grid);
    void GridEditorChanged(QWidget* Control);
    void DateReminderChanged(TDateFieldFrame& Frame);
    void FillCardSections();
    void DistributeCardSections();
    // The heights of the card's text rows (only Row's when given).
    void AdjustCardRowHeights(QWidget* Row = nullptr);
    void RefreshCardHeader(TContact* Contact);
    // The card's e-mail button: a new message to FCurContactEMail.
    void SendEmailACIClick();
    // The field grid's own handlers.
    bool ContVertSGDrawCell(QPainter& Canvas, const QStyleOptionViewItem& Option, int Col, int Row);
    // Row became current, PreviousRow was left.
    void ContVertSGSelectCell(int Row, int PreviousRow);
    bool ContVertSGKeyDown(QKeyEvent* Event);
    void ContVertSGKeyUp(QKeyEvent* Event);
    void ContVertSGMouseMove(const QPoint& Pos);
    void ContVertSGMouseUp(const QPoint& Pos, Qt::MouseButton Button);
    void ContVertSGDblClick(const QPoint& Pos);
    QString ContVertSGGetEditMask(int Col, int Row) const;
    void ContVertSGSetEditText(int Col, int Row, const QString& Value);
    void ContVertSGExit();
    void ContVertSGClick();
    // The value of Row of Grid (AllSG or an address sub-grid's owner row;
    // its current row when negative) into the current item, stored.
    void StoreCardGridRow(TContGrid* Grid, int Row);
    // Every date field set again to its value, so that storing retitles
    // the yearly events.
    static void RestampDateFields(TContact& Contact);
    // The floating editors of the grid's rows and the address blocks.
    void ArrangeFieldEditors(int Row, bool Deferred);
    void PostFieldEditorsArrange();
    void RemeasureFieldRow(int Row);
    void ReleaseRowEditors(int KeepRow);
    void AttachRowEditor(int Row);
    QString FieldCellLinkAt(int Col, int Row, int X, int Y);
    void ContVertSGTopLeftChanged();
    void RowEditorExit(TTagEditFrame* Sender);
    bool RowEditorKeyDown(TTagEditFrame* Sender, QKeyEvent* Event);
    bool RowEditorKeyUp(TTagEditFrame* Sender, QKeyEvent* Event);
    bool RowEditorKeyPress(TTagEditFrame* Sender, QKeyEvent* Event);
    void CheckListButtonClick(QToolButton* Sender);
    bool AddressesDrawCell(TContGrid& Sender, QPainter& Canvas, const QStyleOptionViewItem& Option, int Line);
    // Sub-grids and the rows' rich-text editors.
    void AddressesEnter(QWidget* Sender);
    void AddressesExit(TContGrid& Sender);
    bool AddressesKeyDown(TContGrid& Sender, QKeyEvent* Event);
    bool AddressesMouseWheelDown(QWidget* Sender);
    bool AddressesMouseWheelUp(QWidget* Sender);
    void AddressesSelectCell(TContGrid& Sender, int Line);
    void AddressesSetEditText(TContGrid& Sender, int Line, const QString& Value);
    void MapButtonClick(QToolButton* Sender);
    // The arrangement's steps: the row heights, the controls' places; the
    // grid's rows in view; a control out of view hidden (or parked above
    // the grid while it holds the focus).
    void MeasureFieldRows();
    void PlaceFieldEditors(int Row, bool Deferred);
    int FieldRowHeight(int Row, const QRect& TextRect);
    void FieldVisibleRange(int& First, int& Last) const;
    void HideOrParkControl(QWidget* Control, bool Deferred, int Row);
    // The row holding Control (or its frame) in the grid; -1 when none.
    int FieldRowOfControl(const QObject* Control) const;
    // The quick find's words the pane highlights (empty when none).
    QString FieldFindWords() const;
    // The card's deferred arrangement (message 1327 to the window).
    void PostCardArrange();
    void ArrangeCard();
    void SizeCardNotes();
    void FreezeCard();
    void UnfreezeCard();
    void HideCardScrollBar();
    void ShowCardScrollBar();
    void RedrawTimerTimer();
    // The card's edit handlers.
    void CardEditExit(QLineEdit* Sender);
    void CardComboChange(QComboBox* Sender);
    void CardCheckBoxClick(QCheckBox* Sender);
    void CardCheckListClick(QToolButton* Sender);
    void CardDateEditChange(QLineEdit* Sender);
    void CardDateFrameChange(TDateFieldFrame& Sender);
    void CardNotesExit();
    void CardNotesChange();
    void CardPhoneEditChange(QLineEdit* Sender);
    void CardAddressEditChange(QLineEdit* Sender);
    void CardYesNoClick(QLabel* Sender);
    void CardRichFieldExit(TTagEditFrame* Sender);
    void CardRichFieldEnter(TTagEditFrame* Sender);
    // The minimum height of a card row.
    int CardRowMinHeight() const;
    // The field grid's arrangement state.
    bool FContVertArranging = false;
    bool FContVertAgain = false;
    bool FContVertHeights = true;
    // The card's arrangement state (with the header's three, set by its
    // resize handler).
    bool FContNewPosted = false;
    bool FContNewArranging = false;
    bool FContNewAgain = false;
    bool FContNewWide = false;
    int FContNewWidth = -1;
    int FContNewClient = -1;
    QPointer<QWidget> FContNewRow;
    bool FContNewFrozen = false;
    bool FContNewHidden = false;
    bool FContNewBarHidden = false;
    int FContNewBarPos = 0;
    // The pane's event rules (the grid's parent panel, the grid, the
    // card's scroll box and header): true when the event was handled.
    bool PaneEventFilter(QObject* Watched, QEvent* Event);
    // The parent panel's arrangement message is waiting.
    bool FContVertPosted = false;
    // Wheel units not yet turned into grid rows.
    int FContVertWheel = 0;
    // Pages and frames of the detail pane.
    QWidget* AllSGPan = nullptr;
    QWidget* ContNewSBPan = nullptr;
    QWidget* ContNewCol1Pan = nullptr;
    QWidget* ContNewCol2Pan = nullptr;
    TAttachmFrame2* AttachmFrame2 = nullptr;
    // Counts of the pane's rebuilds (tests).
    int FPageShows = 0;
    int FCardFills = 0;

    // ---- Detail pane: header, avatar, photo and item commands ----
    // The card header, the notes editors and the tab buttons.
    void NotesMemRichViewEditEnter();
    // True when the key was used (the editor does not see it).
    bool NotesMemRichViewEditKeyDown(QKeyEvent* Event);
    bool NotesMemRichViewEditKeyPress(QKeyEvent* Event);
    void NotesMemRichViewEditMouseWheelDown();
    // True when the wheel goes on in the grid instead.
    bool NotesMemRichViewEditMouseWheelUp();
    void ContNewNotesTEFRichViewEditEnter();
    void ContNewNameLblPaint(QPainter& Canvas);
    void ContNewNameLblClick(const QPoint& Pos);
    void ContNewNameLblMouseMove(const QPoint& Pos);
    // The link under a point of the name box; empty for none.
    QString ContNewNameLblLinkAt(const QPoint& Pos);
    // Caption: the caption label of a card row (a label with the property
    // "CardCaption" set reaches it through the window's event filter).
    void ContNewNameLblDblClick(QWidget* Caption);
    void MainTabBtnClick();
    void ReferencesTabBtnClick();
    void MainTabBtnDrawText(QToolButton* Button, QPainter& Canvas);
    void MainTabBtnMouseEnter(QToolButton* Button);
    void TagsFrameNewDelTagClick(const QString& Tag);
    void StoreCardDateReminders();
    void FreeRowPanels(QWidget* Panel);
    void ContNewSBCanResize(const QSize& OldSize, const QSize& NewSize);
    void ContNewPnlCanResize(int OldWidth, int NewWidth);
    void PreviewPnlResize();
    // The avatar boxes, the page control and the tag strip.
    void ContAvaPBPaint(QWidget* Box, QPainter& Canvas);
    void ContAvaPBMouseEnter(QWidget* Box);
    void ContAvaPBMouseLeave(QWidget* Box);
    void ContAvaPBMouseMove(QWidget* Box);
    void ContAvaPBMouseUp(QWidget* Box, QMouseEvent* Event);
    void ContactEditPCChange();
    void ContactEditPCPageChange();
    void ContactEditPCResize();
    void EditACMIClick();
    void UpdateTabButtons();
    int GetNameTextWidth();
    void PlaceTagsStrip();
    // A page's tab: whether the page may be shown (its tab button too).
    static bool PageTabVisible(const QWidget* Page);
    static void SetPageTabVisible(QWidget* Page, bool Visible);
    // The header's controls in place (table layout: the strip beside the
    // tab buttons; people layout: avatar, name and actions).
    void ArrangeCardHeader();
    // The photo commands.
    void PhotoPMPopup();
    void PhotoLoadMIClick();
    void PhotoSaveMIClick();
    void PhotoClearMIClick();
    // Conversions, tags, access, quick filters, properties, the Actions
    // menu and the groups tree's add-account entry.
    void ConvertUpdate();
    // The list the tag commands work on: the collected addresses while
    // their node is active, else the view's contacts; with its selection.
    TContactList& TagCommandsList();
    QString TagCommandsSelection();
    void TagsMIPopup(QMenu* Menu);
    void TagItemClick(QAction* Item);
    void TagsAddMIClick();
    void TagsEditMIClick();
    void TagsRemoveAllMIClick();
    void TagsTBSMIPopup(QMenu* Menu);
    void TagFilterItemClick(QMenu* Menu, QAction* Item);
    void TagsStripChanged();
    bool AccessToggleUpdate();
    void AccessToggleExecute();
    void QFPhonesBtnClick();
    void QFEMailsBtnClick();
    void QFAddressesBtnClick();
    void QFAttachmentBtnClick();
    void PropMIClick();
    void TBXSubmenuItem4Popup();
    void AC2Click();
    // True when the event was handled (the header's boxes and editors).
    bool DetailPaneEventFilter(QObject* Watched, QEvent* Event);
    // Change applied to Item, then Item stored; a failed store is reported
    // (WriteFailed) and answers false.
    bool StoreItemChange(TContact& Item, const std::function<void()>& Change = {});
    // A photo file's error shown; the contact stays as it was.
    void ShowPhotoError(const std::exception& Error);
    // Components of the header and the pages.
    ITagsFrame* TagsFrameNew = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
    TAttachmFilesFrame* AttachmFrame1 = nullptr;
    TTagEditFrame* ContNewNotesTEF = nullptr;
    QMenu* PhotoPM = nullptr;
    QAction* PhotoLoadMI = nullptr;
    QAction* PhotoSaveMI = nullptr;
    QAction* PhotoClearMI = nullptr;
    QMenu* MoreACSMI = nullptr;
    QAction* EditACMI = nullptr;
    QMenu* DialACSMI = nullptr;
    QAction* SendEmailACI = nullptr;
    QMenu* TBXSubmenuItem4 = nullptr;
    // The module's menus in the main menu bar: Edit, View (joining the main
    // View menu) and the Actions menu above.
    QMenuBar* TBXToolbar1 = nullptr;
    QMenu* EditMM = nullptr;
    QMenu* ContViewMI = nullptr;
    QMenu* StatusTBXMI = nullptr;
    QMenu* DialActionsSMI = nullptr;
    QMenu* ConvertToASMI = nullptr;
    QAction* SendEMailMI = nullptr;
    QMenu* SendMailASMI = nullptr;
    QAction* TagsAddMI = nullptr;
    QAction* TagsEditMI = nullptr;
    QAction* TagsRemoveAllMI = nullptr;
    QAction* AddNewGroupMI = nullptr;
    QAction* AC2 = nullptr;
    QAction* ConvertToAppointment = nullptr;
    QAction* ConvertToTask = nullptr;
    QAction* ConvertToNote = nullptr;
    // The header's controls and the pages' frames (called once by the
    // window's creation).
    void BuildCardHeader(QWidget* Pane);
    void BuildDetailPages();
    void BuildItemCommands();
    // The item whose notes NotesMem holds unstored (0: the current item).
    qint64 FNotesMemItemID = 0;
    // The header was resized; its controls stopped drawing until the card
    // is arranged; the header's width then.
    bool FContNewHdrResized = false;
    bool FContNewHdrFrozen = false;
    int FContNewHdrWidth = 0;

    // ---- Unit-wide state ----
    static std::unique_ptr<TUndoStack> ContactsUndoStack;
    static bool FieldsChanged;
    static bool ContactsChanged;
    static bool GroupsChanged;
    static QPoint ContactsListOffset;
    static QPoint GroupsTreeOffset;
    static qint64 LastShownContactID;
    static bool CollAdrExpanded;
    static bool QuickFilterAttachments;
    static bool QuickFilterPhones;
    static bool QuickFilterEmails;
    static bool QuickFilterAddresses;
    // Whether the loads write "Loading" and "Loading end" (tests count them).
    static std::function<void(const QString&)> LoadLogHook;

    // ---- Lists and views ----
    std::unique_ptr<TAccountList> FAccounts;
    std::unique_ptr<TContactView> FContView;
    std::unique_ptr<TGroupView> FGrView;
    std::unique_ptr<TContactList> FCollAdrs;
    std::unique_ptr<TContactList> FCollAdrGroups;
    std::unique_ptr<TContactList> FAddNewList;
    // ---- Selection across reloads ----
    QStringList FContSelectedID;
    QStringList FGrSelectedID;
    qint64 FJustCommitedID = 0;
    int FMembershRow = -2;
    int FNotesRow = -2;
    // ---- Filters ----
    QStringList FTagsFiltered; // sorted, each once
    TDateTime FModiFilterAfter;
    TDateTime FModiFilterBefore;
    std::unique_ptr<QStringList> FFilters;
    std::unique_ptr<TTemplateList> FSavedFilters;
    QWidget* FFilterForm = nullptr;
    quint64 FFilterClosedTick = 0;
    qint32 FLastFilterFieldID = 0;
    std::unique_ptr<IAIListFilter> FAIFilter;
    std::unique_ptr<IAIFilterMenu> FAIFilterMenu;
    // ---- Load state ----
    bool FCancelSearch = false;
    bool FSearchAgain = false;
    QString FSearchAgainID;
    bool FSearchAgainSelected = false;
    bool FSyncAgain = false;
    bool FAttachAgain = false;
    std::unique_ptr<std::set<qint64>> FAttachIDs;
    bool FGroupsLoading = false;
    // The groups were read (the first data update reads them: a refresh at
    // the first showing would read them a second time).
    bool FGroupsRead = false;
    // The first data update ran: before it, a refresh result read ahead
    // only fills the lists, and the first update shows them.
    bool FDataShown = false;
    bool FGroupActive = false;
    // ---- Detail pane ----
    bool FUpdatingContact = false;
    QString FCurContactEMail;
    qint64 FLinksCountID = 0;
    bool FRefsOpening = false;
    quint64 FLastNewUpdated = 0;
    int FLastNotesHeight = 0;
    QString FContNewNameLblText;
    bool FContNewNotesFocused = false;
    bool FContNewSplit = false;
    int FContVertTextWidth = -1;
    int FContVertHeightRow = -1;
    // ---- List and header ----
    int FAddNewEditColumn = -1;
    qint64 FHintID = 0;
    QString FHintText;
    QString FHintURL;
    QString FHintURLText;
    QRect FFavIconRect;
    QHash<QString, QString> FCellTexts;
    std::unique_ptr<TLimitedCache<TContThumb>> FThumbs;
    QImage FThumbMask;
    QHash<QString, int> FItemCounts;
    bool FCountsQueued = false;
    // While the contacts are read for the first time the paint counts
    // nothing: that read's end clears the counts, which would then be read
    // again.
    bool FCountsHeld = false;
    void HoldCounts(bool Hold);
    // Set by a merge by rows of the window's contacts that brought the
    // known counts up to date (those of the groups are read again).
    bool FCountsKept = false;
    // What a listed contact adds to the counts: one for its account and,
    // when a favourite, one for the favourites.
    struct TCountShare {
        qint32 Account = 0;
        bool Favorite = false;
    };
    // The known counts of the accounts and the favourites less what Gone
    // gave and plus what Come gives. With contacts come or gone
    // (Members) the groups' counts are read again; a change of a listed
    // contact leaves its groups as they were (members join and leave
    // through their groups, whose merge counts again).
    void ShiftCounts(const std::vector<TCountShare>& Gone, const std::vector<TCountShare>& Come, bool Members);
    // The counts ShiftCounts moved or dropped since the groups were last
    // painted for a merge: only their nodes are painted again.
    QSet<QString> FShiftedCounts;
    // ---- Letters bar, saved views ----
    QStringList FLettersList;
    std::unique_ptr<QStringList> FContLettersLangs;
    int FLettBtnBottom = 0;
    int FLettBtnWidth = 0;
    qint32 FCurCustTemplateID = -1;
    bool FPreventCustomizedHide = false;
    bool FIgnoreChanges = false;
    Qt::WindowStates FLastMainState;
    // Fills that ran (tests of the re-entrance).
    int FFillCount = 0;
    // The focused group's members during a fill; the list's order at its
    // last sort.
    QSet<qint64> FMemberSet;
    const TContactGroup* FMemberSetOf = nullptr;
    int FMemberSetStamp = -1;
    quint64 FSortSignature = 0;
    // The upper-cased text the quick find searched last, and whose.
    const TContact* FFindTextOf = nullptr;
    QString FFindText;
    // The upper-cased texts the quick find searches, kept per contact while
    // it is the same contact unchanged and the searched field stays: each
    // keystroke of a search reads them again.
    struct TFindTextEntry {
        qint64 ID = 0;
        TDateTime Stamp;
        QString Text;
        const TContact* Of = nullptr;
    };
    QHash<const TContact*, TFindTextEntry> FFindTexts;
    int FFindTextsField = -1;
    // The same texts by place in the list, as the fill walks it: in a long
    // list a look-up in the map above waits on memory for every contact,
    // while these are read one after the other. The map answers for
    // contacts that moved (a sort, a deletion before them).
    std::vector<TFindTextEntry> FFindRows;
    // The place in the list of the contact the fill tests, -1 outside the walk.
    qsizetype FFindRow = -1;

    // ---- Components ----
    QWidget* TopPan = nullptr;
    QToolBar* TopTB = nullptr;
    QToolBar* Top2TB = nullptr;
    QToolButton* AddBtn = nullptr;
    QMenu* AddPM = nullptr;
    TMySearchEdit* FindCB = nullptr;
    QLabel* FindLbl = nullptr;
    QMenu* FindFieldsPM = nullptr;
    QMenu* RecentSMI = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* AdvSearchMI = nullptr;
    QToolButton* FilterTBSMI = nullptr;
    QMenu* FilterMenu = nullptr;
    QAction* ClearFilterVMI = nullptr;
    QWidget* CustomizedPnl = nullptr;
    TTagText* CustomizedLbl = nullptr;
    QComboBox* ViewTemplatesCB = nullptr;
    QToolButton* CustomizedPinBtn = nullptr;
    QToolButton* CustSaveBtn = nullptr;
    QToolButton* CustHideBtn = nullptr;
    QWidget* ListsPan = nullptr;
    TContactsTreeView* GroupsVT = nullptr;
    TNodeTreeModel* FGroupsModel = nullptr;
    QMenu* GroupPM = nullptr;
    QWidget* Splitter2 = nullptr;
    QWidget* ContactsPan = nullptr;
    QWidget* BtnPan = nullptr;
    QWidget* PaintBox1 = nullptr;
    QToolButton* LettersLangBtn = nullptr;
    QWidget* Splitter3 = nullptr;
    TContactsTreeView* ContactsVT = nullptr;
    TContactsModel* FContactsModel = nullptr;
    QMenu* ContactPM = nullptr;
    QMenu* FieldsPM = nullptr;
    TContactsTreeView* ContactsAddNewVT = nullptr;
    TContactsModel* FAddNewModel = nullptr;
    QToolButton* ListSortBtn = nullptr;
    QMenu* ListSortPM = nullptr;
    QWidget* Splitter1 = nullptr;
    QWidget* PreviewPnl = nullptr;
    QWidget* ContNewPnl = nullptr;
    QWidget* ContAvaPB = nullptr;
    QWidget* ContNewNameLbl = nullptr;
    QWidget* ForTagsPnl = nullptr;
    QToolButton* TagsBtn = nullptr;
    QToolBar* ContActionsTB = nullptr;
    QWidget* ContTabBtnsPnl = nullptr;
    QToolButton* MainTabBtn = nullptr;
    QToolButton* AttachmTabBtn = nullptr;
    QToolButton* ReferencesTabBtn = nullptr;
    QStackedWidget* ContactEditPC = nullptr;
    QWidget* AllTS = nullptr;
    QWidget* AllNewTS = nullptr;
    QWidget* AttachmTS = nullptr;
    QWidget* ReferencesTS = nullptr;
    TContGrid* AllSG = nullptr;
    TTagEditFrame* NotesMem = nullptr;
    QToolButton* MembershBtn = nullptr;
    QWidget* ContPhotoPan = nullptr;
    QWidget* ContAva2PB = nullptr;
    QScrollArea* ContNewSB = nullptr;
    QWidget* ContNewNamesPan = nullptr;
    QWidget* ContNewPhonesPan = nullptr;
    QWidget* ContNewInternetPan = nullptr;
    QWidget* ContNewAddressesPan = nullptr;
    QWidget* ContNewAdditPan = nullptr;
    QWidget* ContNewMembPan = nullptr;
    QWidget* ContNewNotesPan = nullptr;
    QTimer* ShowContactTimer = nullptr;
    QTimer* LinksCountTimer = nullptr;
    QTimer* ScrollTimer = nullptr;
    QTimer* RedrawTimer = nullptr;
    QTimer* EditAddNewTimer = nullptr;
    QTimer* ShowContactsTimer = nullptr;
    QTimer* FindTimer = nullptr;
    // ActionList1.
    QAction* AddAction = nullptr;
    QAction* AddGroupAction = nullptr;
    QAction* HideGroupAction = nullptr;
    QAction* ReadOnlyAction = nullptr;
    QAction* AccessToggleAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* EditAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    QAction* CopyLinkAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* QuickAddBarAction = nullptr;
    QAction* FilterAction = nullptr;
    QAction* FavoritesAction = nullptr;
    QAction* FavoriteForTBAction = nullptr;
    QAction* FavoriteAction = nullptr;
    QAction* ShowNumberAction = nullptr;
    QMenu* AddNewGroupPM = nullptr;
    // Entries of the two context menus the commands show and enable.
    QMenu* StatusMI = nullptr;
    QMenu* TagsMI = nullptr;
    QAction* PropMI = nullptr;
    QMenu* DialSMI = nullptr;
    QMenu* ConvertSMI = nullptr;
    QAction* SendMailMMI = nullptr;
    QMenu* SendMailSMI = nullptr;
    QAction* GrEditMI = nullptr;
    QMenu* GrStatusMI = nullptr;
    QAction* GrPropMI = nullptr;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void FormHide();
    void FormDestroy();
    void BuildTop();
    void BuildLists();
    void BuildPreview();
    void NewAddNewContact();
    void SetFocusedGroupNode(const QModelIndex& Node);
    void SelectContactIDs(const QStringList& IDs);
    void FillBatch(std::vector<TContact*>& Batch, bool Sorted);
    void BuildCommands();
    // An action of the window, named, captioned by a language text.
    QAction* CommandAction(const char* Name, int Text, std::function<void()> Handler);
    // The rows and nodes let go of the items before the list deletes them.
    void DeleteContacts(const QString& IDs, bool ToTrash);
    void DeleteGroups(const QString& IDs, bool ToTrash);
    void SortListNodes();
    bool FInDestroy = false;
};

// The alert of "ACCOUNT,CONTACTFIELD,CONTACT,GROUP,REMINDER": reaches the
// contacts window only while it is the main window's active module (or,
// without a main window, the window shown last).
void ContactsEventAlert(const QString& EventName);
// Registers the window as view 4 and its shell services.
void InstallContactsModule();
// The live contacts window (tests, the shell services); null when none.
TContactsForm* ContactsFormInstance();
