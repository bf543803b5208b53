#pragma once
// The compact tasks pane: the to-dos of one list (or of every list) as a
// flat list or a tree, grouped by date if asked, completed by check boxes,
// added through a quick-add row, searched and filtered. The main window
// shows one in its side bar (layout digit 2); the Today view shows its own
// variant, TTodayToDosSubForm, as its tasks column. The pane's view holds
// every live to-do of the database, kept current by the refresh thread; the
// pane only decides what is shown and how. Its host owns it; the unit-wide
// flags, the scroll value and the tick of the last check change outlive it.

#include "core/settings/Startup.h"
#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QSize>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QKeyEvent;
class QMenu;
class QMimeData;
class QPainter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class TCategoryList;
struct TDateGroupRow;
class TMySearchEdit;
class TTemplateList;
class TToDo;
class TToDoList;
class TToDoListInfoList;
class TToDoView;
class TToDosSubForm;
class TUndoStack;
class TVTCustomEditor;
class TVexaItem;

// Posted to the pane: a refresh of its list has finished; reload the tree
// keeping the selection. Posted by the Today variant to the Today window
// after every load.
inline constexpr int WM_TODOSSUB_SYNCFINISHED = 1224;
inline constexpr int WM_TODOSSUB_RELOAD = 1226;
inline constexpr int WM_TODAY_TODOSLOADED = 1227;

// Drags inside the program: the pane's own to-dos (the tree's identity on
// the first line, then the ids) and the mail module's messages (the ids),
// ids as comma lists.
inline constexpr char ToDosSubItemsMimeType[] = "application/x-vexa-todo-items";

// The two trees of the pane, ToDosVT and the one-row quick-add tree
// ToDosAddNewVT. They hand mouse, keys, focus and painting to the pane; the
// pane owns both and paints every row through one delegate.
class TToDosSubTree : public QTreeView {
public:
    TToDosSubTree(TToDosSubForm& Form, bool AddNewTree, QWidget* Parent);

    TToDosSubForm& Form() const { return *FForm; }
    bool IsAddNewTree() const { return FAddNewTree; }
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // The whole row of Node across the viewport; empty for a row not laid out.
    QRect RowRect(const QModelIndex& Node) const;
    // Every row's height is asked for again.
    void ResetRowHeights();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) override;
    void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;
    void setSelection(const QRect& Rect, QItemSelectionModel::SelectionFlags Command) override;
    // Drags go to the pane (ToDosSubFrmDrag.cpp).
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void startDrag(Qt::DropActions SupportedActions) override;

private:
    TToDosSubForm* FForm;
    bool FAddNewTree;
    QPersistentModelIndex FPressed;
};

class TToDosSubForm : public TSyncForm {
public:
    explicit TToDosSubForm(QWidget* Parent = nullptr);
    ~TToDosSubForm() override;

    bool IsTodayVariant() const { return FTodayVariant; }

    // ---- Slots of the module windows ----
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override { return FUndoStack; }
    void UpdateData() override;
    void SaveData() override;
    QString GetSelection(bool ForEdit) override;
    QString GetDisplayed() override;
    void AddTag(const QString& TagName) override;
    bool ItemMatches(TVexaItem* Item, qint32 ListID) override { return ItemMatches(Item, ListID, 0); }
    // ExceptField: a field whose column filter is not applied (0 none).
    virtual bool ItemMatches(TVexaItem* Item, qint32 ListID, qint32 ExceptField);
    void LoadItems(const QString& SelectIDs) override;

    // ---- Properties ----
    TToDoView& View() const { return *FView; }
    // 0 flat list, 1 tree, 2 all lists; read from and written to the
    // variant's settings (a value out of range reads as 1).
    int ViewMode() const;
    void SetViewMode(int Value);
    // 0 manual order, 300 as the tasks module, 302-306 a field; negative
    // descending; a value out of that set reads as 300.
    int ArrangeBy() const;
    void SetArrangeBy(int Value);
    bool ShowDateTime() const;
    void SetShowDateTime(bool Value);
    void SetUndoStack(TUndoStack* UndoStack);
    QStringList& TagsFiltered() { return FTagsFiltered; }

    // ---- Operations ----
    void SelectRecords(const QString& IDs);
    void ReloadLists();
    void RememberSelectedToDo();
    void RemeasureRows();
    void ReMeasureAddNew();
    // The id of the shown list (the view's selected list).
    qint32 ShownListID() const;
    // The shown list when it exists and is writable, else the default list
    // of account 1 (made when there is none).
    qint32 GetTargetListID();
    TToDo* ToDoOfNode(const QModelIndex& Node) const;
    // A to-do row's to-do, or the quick-add row's new to-do.
    TToDo* ItemOfNode(const QModelIndex& Node) const;
    TToDo* GetFocusedToDo() const;
    // The search box's text while the box shows, else empty.
    QString SearchText() const;
    // The pane's text of a to-do field (column filters, the list's values).
    QString GetFieldValueText(TToDo& Item, qint32 idField);
    // Whether the to-do passes FFilters, ExceptField left out.
    bool PassesColumnFilters(TToDo& Item, qint32 ExceptField);
    bool PassesTagFilter(TToDo& Item) const;

    // ---- Refresh and messages ----
    void ToDosSubEventAlert(const QString& EventName);
    void WMSyncFinished();
    void WMReload();

    // ---- Caption strip, search and menus (ToDosSubFrmView.cpp) ----
    void ListsPBPaint(QPainter& Canvas);
    void ListsPBClick();
    void ListMIClick(QAction* Sender);
    void ListAddMIClick();
    void ListManageMIClick();
    QString ToDoViewCaption() const;
    void ToDoViewPBPaint(QPainter& Canvas);
    void ToDoViewPBLayout();
    // The width kept free at the strip's right for the side bar's close
    // button (0 where none lies over the pane), and the most the list
    // selector may take.
    int CloseButtonRoom() const;
    int ListsPBRoom() const;
    void ToDoViewPBClick();
    void ViewModePMPopup();
    void ViewModeMIClick(int Mode);
    void DateModeExecute(int Tag);
    void DateModeUpdate();
    void ArrangeMIClick(QAction* Sender);
    void ShowDateTimeExecute();
    void GridLinesMIClick();
    void AlternateLinesMIClick();
    void ShowTagsMIClick();
    void QuickAddMIClick();
    void SearchMIClick();
    void HideComplExecute();
    void HidePaneMIClick();
    void CategoriesSMIPopup();
    void CategoryFilterMIClick(QAction* Sender);
    void UnselectCatMIClick();
    void SelectCatMIClick();
    void TagsSMIPopup();
    void TagFilterMIClick(QAction* Sender);
    void UnselectTagsMIClick();
    void SelectTagsMIClick();
    void SearchCBChange();
    void SearchTimerTimer();

    // ---- Rows (ToDosSubFrmRows.cpp) ----
    QString GetCellText(const QModelIndex& Node, const TToDosSubTree* Tree);
    // The quick-add row's prompt as painted: shortened to its text room.
    QString QuickAddPromptText(const QModelIndex& Node, const TToDosSubTree* Tree);
    QRect GetTextRect(const QModelIndex& Node, const TToDosSubTree* Tree);
    // The check box and the expand button of a row, as painted and hit.
    QRect CheckBoxRect(const QModelIndex& Node, const TToDosSubTree* Tree);
    QRect ExpandButtonRect(const QModelIndex& Node, const TToDosSubTree* Tree);
    // The arrow of a header row (painted and clicked).
    QRect HeaderArrowRect(const QModelIndex& Node, const TToDosSubTree* Tree);
    // The follow-up flag of a to-do row (clicked).
    QRect FollowUpRect(const QModelIndex& Node, const TToDosSubTree* Tree);
    // The descendant badges of a to-do row within the cell CellRect: the
    // completed count (d; empty when not shown) and the total (c).
    void BadgeRects(const QModelIndex& Node, const QRect& CellRect, QRect& Done, QRect& Total, int& DoneCount,
                    int& TotalCount);
    int ToDosVTMeasureItem(const TToDosSubTree* Tree, const QModelIndex& Node);
    int ToDosVTGetNodeWidth(const TToDosSubTree* Tree, const QModelIndex& Node);
    int MeasureRow(const TToDosSubTree* Tree, const QModelIndex& Node);
    void ToDosVTBeforeCellPaint(QPainter& Canvas, const TToDosSubTree* Tree, const QModelIndex& Node,
                                const QRect& CellRect);
    void ToDosVTDrawNode(QPainter& Canvas, const TToDosSubTree* Tree, const QModelIndex& Node, const QRect& CellRect);
    void ToDosVTAfterItemPaint(QPainter& Canvas, const QModelIndex& Node, const QRect& ItemRect);
    void ToDosVTAfterPaint(QPainter& Canvas);
    void ToDosAddNewVTAfterPaint(QPainter& Canvas);
    // The font colour of a to-do row.
    QColor ToDoFontColor(TToDo& Item, bool Checked, bool Highlighted);
    void ToDosVTMouseMove(const QPoint& Pos);
    void ToDosVTMouseDown(TToDosSubTree* Tree, const QPoint& Pos);
    void ToDosVTClick(TToDosSubTree* Tree, const QPoint& Pos, Qt::KeyboardModifiers Shift);
    void ToDosVTDblClick(TToDosSubTree* Tree, const QPoint& Pos);
    bool ToDosVTKeyDown(QKeyEvent* Event);
    bool ToDosAddNewVTKeyDown(QKeyEvent* Event);
    void ToDosVTFocusChanged(const QModelIndex& Node);
    void ToDosVTEnter();
    void ToDosVTChange();
    void ToDosVTExpanded(const QModelIndex& Node, bool Expanded);
    // A click on a row's check box: the checking rule, the change, the
    // checked handler of its tree.
    void ToggleCheck(TToDosSubTree* Tree, const QModelIndex& Node);
    bool ToDosVTChecking(const QModelIndex& Node);
    void ToDosVTChecked(const QModelIndex& Node);
    void ToDosAddNewVTChecked(const QModelIndex& Node);
    bool ToDosVTEditing(const TToDosSubTree* Tree, const QModelIndex& Node);
    std::unique_ptr<TVTCustomEditor> ToDosVTCreateEditor(TToDosSubTree* Tree, const QModelIndex& Node);
    void TitleEdited(TToDosSubTree* Tree, const QString& Text);
    void CommitQuickAdd();
    void EditAddNewTimerTimer();
    // The quick-add row starts being typed into.
    void StartQuickAddEdit();
    QString TitleLinkAt(const QModelIndex& Node, const QPoint& Pos);
    QString GetLinkHintText(const QString& Link);
    QString GetItemHintText(TToDo& Item);
    void ClearHintCaches();
    void GrCollapseExpand(bool Expand);

    // ---- Commands the context menu and the hosts reach ----
    // Seams of the to-do commands: set by the to-do module or by tests;
    // empty ones leave their command out.
    static std::function<void(const QString& IDs, TUndoStack* UndoStack)> EditToDosHook;
    // The to-do editor for a new to-do (unset: the to-do module's editor).
    static std::function<void(qint64 idParent, qint32 idList, TUndoStack* UndoStack, qint32 NewIndex)> NewToDoHook;
    static std::function<void(qint64 ID)> GoToItemHook;
    static std::function<bool(const QString& Link)> OpenLinkHook;
    // Invitations of a changed to-do: 2 cancel, 6 send, other: do not send.
    static std::function<int(TToDo& Item)> AskSendInvitationsHook;
    static std::function<void(TToDo& Item)> SendInvitationsHook;
    // The calendar module's and the Today events pane's selection mirror.
    static std::function<void(const QString& IDs)> SelectRecordsHook;
    // The keys held while a command runs (tests hold Shift here).
    static std::function<Qt::KeyboardModifiers()> ModifiersHook;
    void EditMIClick();
    void AddMIClick();
    void GoToItemMIClick();
    // The rules of ToDoPM as it opens over Pos (viewport coordinates).
    void ToDoPMPopup(const QPoint& Pos);
    // Every update handler onto the pane's own actions.
    void UpdateCommands();
    bool EditUpdate() const;
    bool AddAsChildUpdate() const;
    void AddChildMIClick();
    void AddAsSiblingExecute();
    // FromMenu: the menu's own entry, which deletes a whole section when
    // the menu opened on its header.
    void DeleteMIClick(bool FromMenu = false);
    bool DeleteUpdate() const;
    void CutMIClick();
    // True when the clipboard took the to-dos.
    bool CopyMIClick();
    bool CopyUpdate() const;
    void CopyLinkMIClick();
    void PasteMIClick();
    bool PasteUpdate() const;
    void ShowInSchExecute();
    void SaveAsAppointmentExecute();
    void SaveNoteExecute();
    void AdjustDatesExecute();
    bool AdjustDatesUpdate() const;
    void SendMailExecute();
    bool SendMailUpdate() const;
    void PrintExecute();
    // The host's submenu or the pane's own is filled.
    void PriorityMIPopup(QMenu* Menu);
    void PriorityMIClick(QAction* Item);
    void CompletedMIClick();
    void CategoryMIPopup(QMenu* Menu);
    void CategoryMIClick(QAction* Item);
    void EditCategorTBXMIClick();
    void EditCategoryMIClick();
    void TagsMIPopup();
    void TagMIClick(QAction* Item);
    void TagsAddMIClick();
    void TagsEditMIClick();
    void TagsRemoveAllMIClick();
    void ListsMIPopup(QMenu* Menu);
    void MoveListMIClick(QAction* Sender);
    void StatusMIPopup(QMenu* Menu);
    void StatusMIClick(QAction* Item);
    void AccessToggleExecute();
    void ReadOnlyMIClick();
    void PropMIClick();
    // Update handlers that show, enable and check the action they are
    // given (a host's own, or the pane's).
    void ShowInSchUpdate(QAction* Action);
    void SaveNoteUpdate(QAction* Action);
    void CompletedUpdate(QAction* Action);
    void AccessToggleUpdate(QAction* Action);
    void ReadOnlyUpdate(QAction* Action);
    void HideComplUpdate(QAction* Action);

    // ---- Drag and drop (ToDosSubFrmDrag.cpp) ----
    // What a drag over ToDosVT brings: nothing the pane takes, its own
    // to-dos, calendar events (of an event list named "TasksVT" or of a
    // calendar view) or mail messages.
    enum TDragKind { dkNone, dkToDos, dkEvents, dkMessages };
    TDragKind DragKind(const QObject* Source, const QMimeData* Data) const;
    // The data of a drag of the selected to-dos; null when none is selected.
    QMimeData* ToDosVTStartDrag();
    // Where a drop at the viewport point lands (ToDoDropNowhere, ToDoDropAbove,
    // ToDoDropOn or ToDoDropBelow).
    int DropModeAt(const QPoint& Pos) const;
    // Whether a drop at Pt would be taken; Leaving: the drag left the tree.
    // Effect becomes the drop's action.
    bool ToDosVTDragOver(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift, bool Leaving,
                         const QPoint& Pt, Qt::DropAction& Effect);
    void ToDosVTDragDrop(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift, const QPoint& Pt,
                         int Mode);
    void ScrollTimerTimer();
    // The focused to-do dropped on a calendar time (Time 0: none); the
    // calendar views and the Today events pane call it.
    void DropToTime(bool AllDay, TDateTime Time, int TimeScaleIndex);
    // The to-do editor for a to-do made from a dropped message; empty: the
    // to-do module's editor.
    static std::function<void(qint64 ID)> OpenDroppedToDoHook;
    // Lets the calendar views schedule the focused to-do of the pane whose
    // to-do they took (InstallToDosSubForm calls it).
    static void InstallCalendarDrops();

    // ---- Unit-wide state ----
    // Per variant (0 side panel, 1 Today).
    static bool DataChanged[2];
    static bool CategoriesChanged[2];
    // Counts the change notices of to-dos: a refresh clears DataChanged only
    // when none came after it started.
    static quint64 DataChangeCount;
    static int SavedScrollOffset;
    static quint64 LastCheckTick;
    static QPointer<QWidget> TodayWindow;
    // The arrangement when no main window keeps it (tests, start-up).
    static int FallbackArrangeBy[2];

    // ---- Fields ----
    std::unique_ptr<TToDoView> FView;
    std::unique_ptr<TToDoListInfoList> FLists;
    std::unique_ptr<TCategoryList> FCategories;
    QStringList FTagsFiltered;
    std::unique_ptr<QStringList> FFilters;
    std::unique_ptr<TTemplateList> FSavedFilters;
    std::unique_ptr<TToDoList> FAddNewList;
    bool FAddNewIsFromTemplate = false;
    qint64 FJustCommitedID = 0;
    QPersistentModelIndex FSectionDeleteNode;
    std::unique_ptr<QStringList> FDragToDos;
    int FMeasuredWidth = -1;
    int FAddNewWidth = -1;
    QString FHintStamp, FHintText;
    QString FHintURL, FHintURLText;
    TUndoStack* FUndoStack = nullptr;
    QString FSelectedID;
    // A refresh started and not yet merged (or cancelled): a data update
    // while it runs needs no second one.
    bool FRefreshRunning = false;
    quint64 FRefreshNoticed = 0;
    // A refresh has read the pane's to-dos once (the side pane's first one
    // waits for the module's own read, later ones start at once).
    bool FFilled = false;
    // How long the side pane's first refresh waits at most while other
    // refresh threads run (unit-wide; tests change it), and how often it
    // looks again.
    static int FirstRefreshWaitMs;
    static constexpr int FirstRefreshPollMs = 15;
    int FTopMargin = 0;
    // The default row height of both trees (the normal or the small one).
    int FDefaultNodeHeight = 24;
    // Set while the view asks for row sizes: rows have no place yet.
    bool FMeasuring = false;
    // The command states wait for the load that runs.
    bool FCommandsPending = false;
    // Loads that rebuilt the tree (tests: a deletion alone rebuilds nothing).
    int FLoadCount = 0;

    // ---- Controls ----
    QWidget* ToDosCaptionPan = nullptr;
    QWidget* ListsPB = nullptr;
    QWidget* ToDoViewPB = nullptr;
    QWidget* SearchPan = nullptr;
    TMySearchEdit* SearchCB = nullptr;
    TToDosSubTree* ToDosAddNewVT = nullptr;
    TToDosSubTree* ToDosVT = nullptr;
    QStandardItemModel* FToDosModel = nullptr;
    QStandardItemModel* FAddNewModel = nullptr;
    QMenu* ToDoPM = nullptr;
    QObject* ActionList1 = nullptr;
    QMenu* ViewModePM = nullptr;
    QMenu* ListsPM = nullptr;
    QTimer* ScrollTimer = nullptr;
    QTimer* EditAddNewTimer = nullptr;
    QTimer* SearchTimer = nullptr;
    QAction* ListAddMI = nullptr;
    QAction* ListManageMI = nullptr;
    // ViewModePM.
    QAction* TreeMI = nullptr;
    QAction* ConsolidateMI = nullptr;
    QAction* TableMI = nullptr;
    QMenu* GroupBySMI = nullptr;
    QAction* ByNone = nullptr;
    QAction* ByDueDate = nullptr;
    QAction* ByStartDate = nullptr;
    QAction* ByDetailed = nullptr;
    QMenu* ArrangeBySMI = nullptr;
    QList<QAction*> ArrangeItems;
    QAction* ShowDateTimeMI = nullptr;
    QMenu* CategoriesSMI = nullptr;
    QAction* UnselectCatMI = nullptr;
    QAction* TBXItem46 = nullptr;
    QMenu* TagsSMI = nullptr;
    QAction* UnselectTagsTBMI = nullptr;
    QAction* ShowTagSelTBMI = nullptr;
    QAction* HideComplMMI = nullptr;
    QAction* GridLinesMI = nullptr;
    QAction* AlternateLinesMI = nullptr;
    QAction* ShowTagsMI = nullptr;
    QAction* QuickAddMI = nullptr;
    QAction* SearchMI = nullptr;
    QAction* d1 = nullptr;
    // ToDoPM and ActionList1.
    QAction* EditAction = nullptr;
    QAction* AddAction = nullptr;
    QAction* GoToItemAction = nullptr;
    QAction* ShowInSchAction = nullptr;
    QAction* AddAsChildAction = nullptr;
    QAction* ReadOnlyAction = nullptr;
    QAction* AccessToggleAction = nullptr;
    QAction* AdjustDatesAction = nullptr;
    QAction* GrCollapseMI = nullptr;
    QAction* GrExpandMI = nullptr;
    QAction* AddAsSiblingAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* CopyLinkAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* SaveAsAppointmentAction = nullptr;
    QAction* SaveNoteAction = nullptr;
    QAction* SendMailAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* CompletedAction = nullptr;
    QAction* HideComplAction = nullptr;
    QAction* PropMI = nullptr;
    QAction* AccessToggleMI = nullptr;
    QMenu* ConvertToSMI = nullptr;
    QMenu* PriorityMI = nullptr;
    QMenu* CategoryMI = nullptr;
    QMenu* TagsMI = nullptr;
    QMenu* MoveToListMI = nullptr;
    QMenu* CopyToListMI = nullptr;

protected:
    TToDosSubForm(QWidget* Parent, bool TodayVariant);
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void FormHide();
    void FormResize();
    void FormDestroy();
    void BuildCaption();
    void BuildTrees();
    void BuildViewMenu();
    void BuildToDoMenu();
    // The pieces the commands share (ToDosSubFrmCommands.cpp).
    bool TreeFocused() const;
    int SelectedNodeCount() const;
    bool ShownListWritable() const;
    bool Modifier(Qt::KeyboardModifier Key) const;
    void ShowCommandError(const QString& Text);
    // The selection the flag commands change: the writable one on a server
    // database, the whole one on a local file.
    QString SelectionForFlags();
    // Asks about sending updates for IDs: 2 cancel, 6 send, else not.
    int AskChangeInvitations(const QString& IDs);
    void SendChangeInvitations(const QString& IDs);
    void NewToDo(qint64 idParent, qint32 NewIndex);
    void SetCategoryOfSelection(qint32 idCategory);
    void SetStatusOfSelection(int Status);
    void ConvertSelection(bool ToNote);
    void PopulateTree(qint32 ListID);
    // The quick-add list holds one fresh new to-do, unchanged.
    void NewAddNewToDo();
    bool QuickAddShown() const;
    bool PaneShown() const;
    void StartRefresh();
    void StartRefreshNow();
    void WaitForFirstRefresh();
    void FirstRefreshTimerTimer();
    int Variant() const { return FTodayVariant ? 1 : 0; }

    bool FTodayVariant = false;
    QTimer* FFirstRefreshTimer = nullptr;
    QElapsedTimer FFirstRefreshWait;
    // Rows of to-dos with children and whether they open, from the fill.
    std::vector<std::pair<QStandardItem*, bool>> FExpandAfterGrouping;
    // While LoadItems runs: the rows it builds, in tree order, to be
    // grouped before the tree shows them (owned by LoadItems).
    std::vector<TDateGroupRow>* FFillRows = nullptr;
    // Heights of measured to-do rows with what they were measured from, for
    // the tree's font, default height and margin they were measured in.
    struct TMeasuredRow {
        QSize Size;
        QString Text, Tags;
        int Height = -1;
    };
    QHash<const TToDo*, TMeasuredRow> FHeights;
    QFont FHeightFont;
    int FHeightDefault = -1, FHeightMargin = -1;
    // The repeat image of each to-do id (its rule is a row of its own),
    // looked up once per load for measuring and painting.
    QHash<qint64, int> FRepeatImages;
};

// The Today view's tasks pane: the Today rule of what is shown.
class TTodayToDosSubForm : public TToDosSubForm {
public:
    explicit TTodayToDosSubForm(QWidget* Parent = nullptr);
    using TToDosSubForm::ItemMatches;
    bool ItemMatches(TVexaItem* Item, qint32 ListID, qint32 ExceptField) override;
};

// Registers the pane as the side bar's to-dos pane (digit 2) and hands it
// the active module's undo stack on every side-bar update.
void InstallToDosSubForm();
// The live side pane and the live Today pane; null when none.
TToDosSubForm* ToDosSubFormInstance();
TToDosSubForm* TodayToDosSubFormInstance();
