#pragma once
// The tasks module window (view 2 of the main window): the task lists by
// account on the left, the tasks of the chosen lists as a tree, a flat
// table or the board, filtered by the lists, the quick filters, the
// categories, tags, column filters and the search box, and the preview of
// the focused task below or beside them. The window owns its lists and
// views; the module-wide state (undo stack, the four changed flags, the
// previewed task, the scroll offset, the last check tick) outlives it.
// Database alerts reach it only while it is the main window's active module.
//
// Members that later parts of the window fill (tree painting and clicks,
// the refresh merge and caches, the preview, the commands, cell editing,
// the filters panel, column filters, the saved-view bar, view options and
// conversions) are declared here with empty bodies at their call sites.

#include "core/utils/Colors.h"
#include "core/utils/DateTime.h"
#include "core/utils/LimitedCache.h"
#include "modules/todo/ToDoDragData.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QHeaderView;
class QImage;
class TFilterForm;
class QColor;
class QComboBox;
class QFont;
class QLabel;
class QPainter;
class QPoint;
class QRect;
class QMenu;
class QMenuBar;
class QMimeData;
class QSplitter;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QAbstractItemView;
class QVariant;
class TVTCustomEditor;
class QKeyEvent;
class TAccount;
class TAccountList;
class ITagsFrame;
class QTextEdit;
class TTagEditFrame;
class TAssigneeFrame2;
class TAttachmFilesFrame;
class TAttachmentList;
class TVexaItem;
class TAttachmFrame2;
class TBaseField;
class TToDoFieldsGrid;
class TLinksPanel;
class TCategoryList;
class TKanbanFrame;
class TMySearchEdit;
class TNodeTreeModel;
class TTagText;
class TTemplateList;
class TToDo;
class TToDoList;
class TToDoListInfoList;
class TToDoView;
class TTreeInfo;
class TUndoStack;
class IAIListFilter;
class IAIFilterMenu;
class TToDosTreeView;
class TToDosCaches;
class TVexaItemList;
class TToDosTreeDelegate;

// The window's messages.
inline constexpr int WM_TODOS_SYNCFINISHED = 1224;
inline constexpr int WM_TODOS_ATTACHMCHANGED = 1225;
inline constexpr int WM_TODOS_RELOAD = 1226;
inline constexpr int WM_TODOS_LOADPREVIEW = 1327;

// The trailing row of the lists tree that adds a list.
inline constexpr int nkListAdd = 100;


class TToDosForm : public TSyncForm {
public:
    explicit TToDosForm(QWidget* Parent = nullptr);
    ~TToDosForm() override;

    // ---- Module slots ----
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override;
    void UpdateData() override;
    void ReadAhead() override;
    void SaveData() override;
    void SelectRecord(qint64 ID, const QString& Params) override;
    QString GetSelection(bool ForEdit) override;
    QString GetDisplayed() override;
    void DropToTrash() override;
    // Slots 109, 111 to 114: the saved-view bar and the tag commands fill them.
    bool ViewIsCustomized() override;
    void AddTag(const QString& TagName) override;
    void UpdateCustomizedPnl() override;
    void UpdateColors() override;
    void CustomzToolbar() override;

    // ---- Selection operations ----
    TTreeInfo* GetSelectedList() const;
    qint32 GetSelectedListID() const;
    qint32 GetSelectedAccountID() const;
    bool IsSelectedListReadOnly() const;
    QString GetSelectedListIDs() const;
    TToDo* GetFocusedToDo() const;
    TToDo* ToDoOfNode(const QModelIndex& Node) const;
    void RememberFocusedToDo();
    void RepaintToDos();
    int CountToDos(bool SelectedOnly) const;
    // The custom-field type of the field in the column; 255 for built-in fields.
    int GetColumnFieldType(int Column) const;
    qint32 GetDefaultidList();
    bool IsKanban() const;

    // ---- Window handlers ----
    void GrCollapseMIClick();
    void GrExpandMIClick();
    void LayoutMMSMIPopup();
    void LayoutTBSMIPopup();
    void ArrangePreviewPanel();
    // Splitter's panes back to their sizes of the settings, as far as the
    // splitter's length allows.
    void RestorePaneSize(QSplitter* Splitter);
    void ApplyShortcuts();
    // True when the key was handled. Sender: the main window when it hands
    // on a key, else this window.
    bool FormKeyDown(QKeyEvent* Event, QObject* Sender);
    void UpdateStatusBar();
    // Summed days of the task rows (selected ones only when asked).
    double SummedDuration(bool SelectedOnly) const;
    // The database alert of "TODO,TASKFIELD,CONTACT,CATEGORY,REMINDER,TODOLIST".
    static void ToDosEventAlert(const QString& EventName);

    // ---- Loading ----
    void LoadLists(const QString& SelectIDs);
    void LoadToDos(bool Reload, const QString& SelectIDs);
    bool ToDoPassesFilters(TToDo& Task, const QString& SearchText, qint32 IgnoreFieldID);
    // The filters of one pass over the tasks, read once; the same rules as
    // ToDoPassesFilters, which prepares one for a single task.
    struct TToDoFilterPass {
        struct TColumn {
            QString Field;
            qint32 idField = 0;
            bool Include = false;
            QSet<QString> Values;
        };
        QString SearchText;
        int Filter = -1;
        bool KeepCompleted = false;
        bool HidePrivate = false;
        qint32 SelectedList = 0;
        QSet<QString> SelectedNodes;
        bool AnyCategory = true;
        // Sorted, for a binary search: mostly one or a few ids.
        std::vector<qint32> Categories;
        std::vector<TColumn> Columns;
        bool TagLines = false;
        bool CheckTags = false;
        // The tag filter as read when the pass began (empty when off):
        // whether it holds the untagged entry, and its other entries.
        QStringList TagFilter;
        bool TagUntagged = false;
        QStringList TagEntries;
    };
    TToDoFilterPass PrepareFilterPass(const QString& SearchText, qint32 IgnoreFieldID);
    bool ToDoPassesFilterPass(TToDo& Task, const TToDoFilterPass& Pass);
    void BuildColumns();
    void FillTaskTree();
    // The order of two rows of the task tree (the tree's compare event).
    int ToDosVTCompareNodes(const QModelIndex& A, const QModelIndex& B) const;
    int CompareRowItems(const QStandardItem* A, const QStandardItem* B) const;
    // The view's one-level order of two tasks, as prepared for a load's sort.
    int CompareToDos(TToDo* A, TToDo* B) const;
    void ShowToDosTimerTimer();
    // The quick filter in force: -1 none (the lists choose), 0 all, 1
    // important, 2 follow-up, 3 completed; other stored values read as -1.
    static int FilterType();
    // The view's date mode, 0 for stored values outside 0 to 4.
    int DateMode() const;

    // ---- Find box ----
    void FindCBChange();
    bool FindCBKeyDown(QKeyEvent* Event);
    void FindCBExit();
    void FindTimerTimer();
    void ApplySearch();
    bool ToDoMatchesSearchField(TToDo& Task, const QString& Term);
    void FindPopupClick(int Position);
    void FindFieldsPMPopup();
    void WithParentsMIClick();
    void RecentSMIPopup();
    void RecentSearchClick(int Position);
    // The search field's caption for the placeholder ("" for none).
    QString FindFieldCaption();
    void UpdateFindPrompt();

    // ---- Lists tree ----
    // Painting and text.
    void ListsVTBeforeCellPaint(const QModelIndex& Node, QPainter& Canvas, const QRect& CellRect);
    void ListsVTBeforePaint();
    void ListsVTDrawText(const QModelIndex& Node, QPainter& Canvas, const QRect& TextRect);
    void ListsVTPaintText(const QModelIndex& Node, QFont& Font, QColor& Color, bool Selected);
    int ListsVTMeasureItem(const QModelIndex& Node) const;
    // Column 0 the caption, 1 the static text (the count).
    QString ListsVTGetText(const QModelIndex& Node, int Kind);
    // Mouse and keys.
    void ListsVTClick(const QModelIndex& Node, const QPoint& GlobalPos);
    void ListsVTNodeClick(const QModelIndex& Node);
    void ListsVTCollExpanded(const QModelIndex& Node, bool Expanded);
    void ListsVTContextPopup(const QModelIndex& Node, const QPoint& GlobalPos);
    void ListsVTDblClick(const QModelIndex& Node);
    void ListsVTMouseMove(const QPoint& Pos);
    // Focus and editing.
    bool ListsVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& NewNode);
    void ListsVTFocusChanged(const QModelIndex& Node);
    bool ListsVTEditing(const QModelIndex& Node) const;
    void ListsVTNewText(const QModelIndex& Node, const QString& Text);
    void ListsVTEdited(const QModelIndex& Node);
    // Drops. Copy: Ctrl held. Mode: 1 above, 2 on, 3 below the target.
    bool ListsVTDragOver(const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy) const;
    void ListsVTDragDrop(const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy);
    // The data of a drag of the selected lists tree rows; null for none.
    QMimeData* ListsDragData() const;
    // The data of a drag of the selected tasks (the task tree or the board;
    // Source: the view it leaves, by default the task tree or the board).
    QMimeData* ToDosDragData(const QObject* Source = nullptr) const;
    // The count shown at the right of a row ("" for none or 0).
    QString ListsVTCountText(const QModelIndex& Node);
    // List commands.
    void ListPMPopup();
    void ListAddMIClick();
    bool ListAddUpdate() const;
    void ListRenameMIClick();
    void ListDeleteMIClick(bool Shift);
    bool ListDeleteUpdate() const;
    void ListColorMIPopup();
    void SetListColor(qint32 Color);
    void ListColorDrawItem(QAction* Item, QPainter& Canvas, const QRect& Rect, bool Selected);
    void ListMoveMIClick(bool Up);
    void ListEditMIClick();
    void AC2Click();
    void Splitter2Moved();
    void Splitter2Paint(QPainter& Canvas, const QRect& Rect);
    void StoreAccountOrder();

    // ---- Members that later parts of the window fill ----
    // Painting, hints and caches.
    void ClearCaches();
    void SyncCheckStates(const QModelIndex& Node);
    // Refresh messages.
    void WMSyncFinished();
    void WMAttachmentsChanged();
    void WMListsChanged();
    // The task tree: focus, expanding, quick-add and drags.
    void ToDosVTFocusChanged(const QModelIndex& Node);
    void ToDosVTEnter();
    void ToDosVTEndDrag();
    void ToDosAddNewVTEditCancelled();
    void EditAddNewTimerTimer();
    void MoveAddNewEdit(bool Backwards);
    // The preview.
    void LoadPreview(bool Force);
    bool PreviewIsStale() const;
    void PostPreviewLoad();
    void ShowToDoTimerTimer();
    void AssigneesChanged();
    void AddTagFromNotes(const QString& TagName);
    void SelectTagsBtnClick();
    void Splitter1Moved();
    void FreeUserFieldRows();
    // Commands.
    // Sender: one of the attachment frames when their attachments changed.
    void NotesMemExit(QObject* Sender = nullptr);
    void DeleteMIClick();
    void TagDeleteClick(const QString& TagName);
    void TagsChanged();
    // Filters panel and column filters.
    void FilterBtnClick();
    // A task's value of a field as column filters compare it; the view's
    // display text until the column filters give their own.
    QString GetFilterFieldText(TToDo& Task, qint32 FieldID);
    // Saved views.
    void ScrollTimerTimer();

    // ---- Refresh merge, quick-add row handlers and the task tree's caches ----
    // The drawing and hint caches (sub-task counts, user-name texts, hints,
    // link texts) the tree's delegate reads.
    TToDosCaches& Caches();
    // Merges a refresh result (the reloaded tasks, the deleted ids; either
    // may be null) into the window's list and tree; no database access.
    void MergeRefreshResult(TVexaItemList* Result, QStringList* Deleted);
    // The height of a row of either task tree for the tree's default row height.
    int ToDosVTMeasureItem(const QTreeView* Tree, const QModelIndex& Node, int DefaultHeight) const;
    // Before every paint of the task tree.
    void ToDosVTBeforePaint();
    // The quick-add row: its bottom line, its check box, the end of an edit,
    // keys (true when handled).
    void ToDosAddNewVTAfterItemPaint(QPainter& Canvas, const QRect& ItemRect);
    void ToDosAddNewVTChecked(Qt::CheckState State);
    void ToDosAddNewVTEdited();
    bool ToDosAddNewVTKeyDown(QKeyEvent* Event);
    // A task panel's width changed.
    void ToDosPanCanResize(int NewWidth);
    void QuickAddBarExecute();
    void QuickAddBarUpdate();
    // Hooks the handlers above, the refresh's and the leftover window events up (creation).
    void InstallRefreshAndQuickAdd();
    std::unique_ptr<TToDosCaches> FCaches;
    QAction* QuickAddBarAction = nullptr;
    // Tests: merges that rebuilt the tree's rows (in place or by a load).
    int FMergeRebuilds = 0;
    // A task row of the task tree: items for the node (column 0) and the
    // check box's cell only, the other cells left to the model; the check
    // box and read-only mark set from the task, a started task unchecked as
    // the check-state synchronisation that follows a fill leaves it, so
    // that the synchronisation changes no cell of its own.
    QList<QStandardItem*> NewTaskRow(TToDo* Task);
    // The check box and read-only mark of a row from its task; started
    // tasks show mixed until the check states are synchronised (Cells: the
    // row not yet placed).
    void SetTaskRowState(QStandardItem* Row, TToDo& Task, const QList<QStandardItem*>* Cells = nullptr);
    // The column of the title's check box (field 306), 0 without one.
    int CheckColumn() const;
    // Empties the task tree.
    void ClearTaskTree();
    // The tree after a merge, without a load where it can be done in place.
    // DurationsChanged: a task of Changed had or has a start.
    bool UpdateRowsInPlace(const std::vector<TToDo*>& Changed, bool DurationsChanged);

    // ---- Preview and custom fields grid ----
    // The stamp the preview keeps of a task (none: the empty stamp).
    TItemStamp MakePreviewStamp(TToDo* Task) const;
    // The task the preview shows: the focused one, unless the preview has
    // shown a task and the focused one is another.
    TToDo* GetPreviewToDo() const;
    // Message 1327.
    void WMLoadPreview();
    void FillFieldRow(TToDo& Task, TBaseField* Field, int Row);
    // A value control of a row changed (date button, drop-down list, check box).
    void FieldControlChanged(QWidget* Control);
    void UpdatePreviewTabButtons();
    void UpdateTagsStrip();
    // Writes the row (-1 the current one) back into the previewed task.
    void WriteBackFieldRow(int Row);
    // Row heights, then the controls' places; at most three runs.
    void ArrangeUserFields();
    // The row's height is measured again at the next arrangement.
    void FieldRowChanged(int Row);
    void SetFieldColumnWidths();
    // Frees the rich-text editors of every row but KeepRow.
    void FreeFieldEditors(int KeepRow);
    // Grid events (Pos in the grid's viewport).
    // LeftRow: the row being left (-1 for none).
    void UserFieldsSGSelectCell(int Column, int Row, int LeftRow);
    void UserFieldsSGCellSelected(int Column, int Row, int PreviousRow);
    void UserFieldsSGClick();
    void UserFieldsSGTopLeftChanged();
    void UserFieldsSGDblClick(const QPoint& Pos);
    void UserFieldsSGDrawCell(QPainter& Canvas, const QRect& Rect, int Column, int Row);
    void UserFieldsSGExit();
    QString UserFieldsSGGetEditMask(int Column, int Row);
    bool UserFieldsSGKeyDown(QKeyEvent* Event);
    void UserFieldsSGKeyUp(QKeyEvent* Event);
    void UserFieldsSGMouseMove(const QPoint& Pos);
    void UserFieldsSGMouseUp(const QPoint& Pos, Qt::MouseButton Button);
    void UserFieldsSGSetEditText(int Column, int Row, const QString& Text);
    // A yes/no or check-box row swaps its value and is written back; false
    // for other rows.
    bool ToggleFieldRow(int Row);
    void CheckListBtnClick(int Row);
    // The rich-text editor of a text row: entered, keys and wheel (true
    // when used), a change.
    void FieldEditorEnter(TTagEditFrame* Editor);
    bool FieldEditorKeyDown(TTagEditFrame* Editor, QKeyEvent* Event);
    bool FieldEditorWheel(TTagEditFrame* Editor, int Delta);
    void FieldEditorChange(TTagEditFrame* Editor);
    // The link of a value under a viewport point; empty for none.
    QString FieldLinkAt(const QPoint& Pos);
    // Page buttons and pages.
    void MainTabBtnClick();
    void AttachmTabBtnClick();
    void UserFieldsTabBtnClick();
    void MainTabBtnDrawText(QToolButton* Button, QPainter& Canvas);
    void MainTabBtnMouseEnter(QToolButton* Button);
    void NotesTSShow();
    void UserFieldsTSShow();
    void UserFieldsTSResize();
    // The preview splitter: whether a new preview size is taken, its drag, its paint.
    bool Splitter1CanResize(int NewSize);
    void Splitter1Dragged();
    void Splitter1Paint(QPainter& Canvas, const QRect& Rect);
    // Hooks the grid, the page buttons and the splitter up (creation).
    void InstallPreviewHandlers();
    void InstallFieldsGridHandlers();
    // Cuts the handlers off again before the window's parts go (destruction).
    void DonePreviewHandlers();
    // What a cell shows (the placeholder of an empty name included).
    QString UserFieldsSGCellText(int Column, int Row) const;
    TItemStamp FPreviewStamp;
    bool FFieldsArranging = false;
    bool FFieldsAgain = false;
    bool FFieldsHeights = false;
    // Whether the custom fields and the attachments pages are shown.
    bool FFieldsPageShown = false;
    bool FAttachmPageShown = true;
    bool FFieldEditorLoading = false;
    // The link under the mouse and its hint, looked up once per link.
    QString FFieldsHintLink;
    QString FFieldsHintText;
    // Tests: preview loads and arrangement runs.
    int FPreviewLoads = 0;
    int FFieldsRuns = 0;

    // ---- Module-wide state ----
    static std::unique_ptr<TUndoStack> ToDosUndoStack;
    static bool ToDosChanged;
    static bool ToDoFieldsChanged;
    static bool ContactsChanged;
    static bool CategoriesChanged;
    static qint64 PreviewedToDoID;
    static int ToDosScrollOffset;
    static qint64 LastCheckTick;
    // Load log lines (tests read them).
    static std::function<void(const QString&)> LoadLogHook;
    // Drops ask the keyboard for Ctrl, the list delete for Shift (tests set them).
    static std::function<Qt::KeyboardModifiers()> ModifiersHook;

    // ---- Window state ----
    std::unique_ptr<TAccountList> FAccounts;
    std::unique_ptr<TToDoView> FView;
    std::unique_ptr<TToDoListInfoList> FLists;
    std::unique_ptr<TCategoryList> FCategories;
    QStringList FSelectedID;
    QStringList FListSelectedID;
    std::unique_ptr<QStringList> FFilters;
    std::unique_ptr<TTemplateList> FSavedFilters;
    QStringList FTagsFiltered;
    QStringList FQFParents;
    std::unique_ptr<TToDoList> FAddNewList;
    int FAddNewEditColumn = -1;
    bool FAddNewIsFromTemplate = false;
    int FLastNewDataField = -1;
    qint64 FJustCommitedID = 0;
    // Decimal ids of accounts ("a" + id) and lists, each followed by its count.
    QStringList FItemCounts;
    QFont* FSaveFont = nullptr;
    bool FPreviewLoaded = false;
    // The first data update ran: before it, a refresh result read ahead
    // only fills the task list, and the first update shows it.
    bool FDataShown = false;
    void TakeToDosReadAhead();
    bool FPreviewShown = false;
    bool FPreviewPosted = false;
    bool FUpdatingToDo = false;
    // The tasks whose expanded state changed and is not written yet.
    QSet<qint64> FExpandedToStore;
    bool FListsLoading = false;
    TDateTime FDuration;
    std::unique_ptr<QStringList> FDragToDos;
    std::unique_ptr<IAIListFilter> FAIFilter;
    std::unique_ptr<IAIFilterMenu> FAIFilterMenu;
    int FFieldsTextWidth = -1;
    int FFieldsHeightRow = -1;
    // The one-level order of the last load: a position per task.
    QHash<const TToDo*, int> FSortRank;
    // The widest count text before a paint of the lists tree.
    int FCountWidth = 0;
    // Tests: how many loads reached the fill, and the open tree updates.
    int FFillCount = 0;
    int FTreeUpdates = 0;
    bool FInDestroy = false;

    // ---- Task tree painting and interaction (ToDosTreeDelegate, ToDosFrmTree) ----
    // Connects the delegates and the trees' events (the task tree, the
    // quick-add tree and the board's columns) to the handlers below.
    void BuildTaskTreeHandlers();
    // Whether the row's check box may change; then the change itself.
    bool ToDosVTChecking(const QModelIndex& Node) const;
    void ToDosVTChecked(QTreeView* Tree, const QModelIndex& Node);
    // Pos in the tree's viewport.
    void ToDosVTClick(TToDosTreeView* Tree, const QModelIndex& Node, const QPoint& Pos);
    void ToDosVTDblClick(TToDosTreeView* Tree, const QModelIndex& Node, const QPoint& Pos);
    void ToDosVTCollExpanded(const QModelIndex& Node, bool Expanded);
    // Writes the expanded states that expanding and collapsing rows changed
    // since the last write, in one transaction: run once the tree has
    // finished expanding (the event loop's next turn, StoreExpandedTimer),
    // and before anything reads the tasks again or the window goes.
    void StoreExpandedStates();
    bool ToDosVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& NewNode);
    void ToDosVTSelectionChanged();
    void ToDosVTMouseDown(const QModelIndex& Node);
    void ToDosVTColumnResize(int Column, int Width);
    void ToDosVTHeaderClick(int Column, const QPoint& Pos, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
    // True when the key was consumed.
    bool ToDosVTKeyDown(QKeyEvent* Event);
    void ToDosVTMouseMove(TToDosTreeView* Tree, const QPoint& Pos);
    // The messages of an empty view, after the rows are painted.
    void ToDosVTAfterPaint(QPainter& Canvas, const QRect& Rect);
    // The width a column needs for the node's content (fitting a column).
    int ToDosVTNodeWidth(const QModelIndex& Node, int Column);
    // Opens the column's filter drop-down (the column filters fill it).
    void ShowColumnFilterMenu(int Column);
    static std::function<void(TToDosForm& Form, int Column)> ColumnFilterMenuHook;
    // Opening a clicked link (tests replace it); false when nothing opened.
    // Raises EDeadLinkDecision when asked to remove a link to a missing file.
    static std::function<bool(const QString& Link)> OpenLinkHook;
    // The task commands the tree starts: edit the focused task, add one.
    void EditFocusedToDo();
    void AddToDoFromTree();
    TToDosTreeDelegate* FToDosDelegate = nullptr;
    TToDosTreeDelegate* FAddNewDelegate = nullptr;
    // The field whose filter drop-down closed last, and when (the reopen guard).
    qint32 FFilterClosedField = 0;
    quint64 FFilterClosedTick = 0;
    int FLastKey = 0;
    // The header row under the mouse and where (its arrow glyph is hot there).
    QPersistentModelIndex FHotHeader;
    QPoint FHotPos;

    // ---- Task commands and cell editing ----
    // The commands' own actions: edit, the toolbar's delete and the delete
    // item of the to-do pop-up menu.
    QAction* EditAction = nullptr;
    QAction* DeleteTBAction = nullptr;
    QAction* DeleteMI = nullptr;
    // The group header the to-do pop-up menu was opened over; its delete
    // item then takes the whole group.
    QPersistentModelIndex FSectionDeleteNode;
    // Connects the commands, the board's add buttons and the trees' cell
    // editors (creation).
    void InstallCommands();
    // The enabled states and captions of the commands.
    void UpdateCommands();
    bool AddAsChildUpdate() const;
    bool EditUpdate() const;
    bool DeleteTBUpdate() const;
    bool DeleteUpdate() const;
    bool RightUpdate() const;
    bool LeftUpdate() const;
    bool UpUpdate() const;
    bool DownUpdate() const;
    bool UndoUpdate() const;
    bool RedoUpdate() const;
    // Sender: a board column tree or its add button puts the task into that
    // column; anything else adds at the top level.
    void AddSBClick(QObject* Sender = nullptr);
    void AddChildSBClick();
    void AddAsSiblingExecute();
    void EditSBClick();
    // Sender: DeleteMI (the pop-up menu's item), this window (a drop on the
    // trash) or any other action.
    void DeleteSBClick(QObject* Sender);
    void RightSBClick();
    void LeftSBClick();
    // Indent and outdent: on the board a card changes column; in the tree
    // each selected row is handed to Move quietly, then the tasks are stored.
    void MoveSelectedTaskRows(bool Right, const std::function<void(QStandardItem*)>& Move);
    void UpSBClick();
    void DownSBClick();
    // Stores (or with Discard drops) the task typed into the quick-add row.
    void CommitQuickAdd(bool Discard);
    void CancelQuickAdd();
    void UndoExecute();
    void RedoExecute();
    void UndoRedo(bool Undo);
    // Up and down in the tree or the board's last focused column.
    void MoveUpDown(bool Up);
    // The board's focused card to the next (Right) or previous column.
    void MoveCardToColumn(bool Right);
    // Every card's index 0, 1, 2 ... through the to-do, in-progress and completed columns.
    void RenumberBoardIndexes();
    // The selected task rows of the task tree.
    int SelectedToDoCount() const;
    // Cell editing of both task trees.
    bool ToDosVTEditing(const QAbstractItemView* Tree, const QModelIndex& Node, int Column);
    std::unique_ptr<TVTCustomEditor> ToDosVTCreateEditor(QAbstractItemView* Tree, const QModelIndex& Node, int Column);
    void ToDosVTNewData(QAbstractItemView* Tree, const QVariant& Value);
    // The quick-add tree stays over the first row of the task tree.
    void ToDosVTResize();
    void ToDosVTScroll();
    // Hooks the cell editing up (creation).
    void InstallCellEditing();
    // The new to-do editor and the item editors; tests put recorders here.
    static std::function<void(qint64 idParent, qint32 idList, TUndoStack* UndoStack, qint32 Position)>
        ShowNewToDoEditorHook;
    static std::function<void(const QString& IDs, int ItemType, TUndoStack* UndoStack)> EditItemsHook;
    // The Tab walk of the quick-add row is ending an edit (no commit then).
    bool FAddNewTabbing = false;

    // ---- Drag and drop, board ----
    // Hooks the drags, drops, clicks and focus of the task tree and of the
    // board's column trees up (creation).
    void InstallDragAndDrop();
    // The view of this window a drag of ours left (the identity on its first
    // line); null for data of another process, another window or none.
    QObject* DragSource(const QMimeData* Data) const;
    // The task tree or one of the board's column trees.
    bool IsToDosDragSource(const QObject* Source) const;
    // The task tree. Mode: a ToDoDrop place (ToDoDropServices.h); Copy: Ctrl held.
    bool ToDosVTDragOver(const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy);
    void ToDosVTDragDrop(const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy);
    // The edge zones while a drag is at Pos of the tree's viewport; Left:
    // the drag left the tree or dropped.
    void ToDosVTDragScroll(const QPoint& Pos, bool Left);
    // The board's column trees (Sender: the column tree).
    void KanbanFrame1ToDoVTClick(QTreeView* Sender, const QModelIndex& Node);
    void KanbanFrame1ToDoVTDblClick(QTreeView* Sender, const QModelIndex& Node, const QPoint& Pos);
    QMimeData* KanbanFrame1ToDoVTStartDrag(QTreeView* Sender);
    void KanbanFrame1ToDoVTEndDrag();
    bool KanbanFrame1ToDoVTDragOver(QTreeView* Sender, const QMimeData* Data, bool Copy);
    void KanbanFrame1ToDoVTDragScroll(QTreeView* Sender, const QPoint& Pos, bool Left);
    void KanbanFrame1ToDoVTDragDrop(QTreeView* Sender, const QMimeData* Data, const QModelIndex& Target, int Mode,
                                    bool Copy);
    bool KanbanFrame1ToDoVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& NewNode);
    void KanbanFrame1ToDoVTFocusChanged(QTreeView* Sender, const QModelIndex& Node);
    // The ids of the dragged cards, from the start of a board drag to its end.
    std::unique_ptr<QStringList> FKanbanDragToDos;

    // ---- Column filters (ToDosFrmColumnFilters.cpp) ----
    // The task tree's header, which paints the filter glyphs (creation).
    static QHeaderView* NewToDosHeader(TToDosForm* Form, QWidget* Parent);
    // The column filter command and its menu items (creation).
    void InstallColumnFilters();
    // Column filter mode on or off.
    void FilterSBClick();
    void FilterUpdate();
    // The header: whether a column carries the filter glyph, its painting
    // (PaintRect ends where the caption may end), and whether columns may move.
    bool ToDosVTHeaderDrawQueryElements(int Column) const;
    void ToDosVTAdvancedHeaderDraw(const QHeaderView* Header, QPainter& Canvas, QRect& PaintRect, int Column) const;
    bool ToDosVTHeaderDragging() const;
    // Opens the filter pop-up of a field's column; its close.
    void ShowColumnFilter(qint32 FieldID);
    void ColumnFilterClose(TFilterForm* Sender, int ModalResult);
    bool IsDateFilterField(qint32 FieldID) const;
    // The saved filter's name: the selected list's id with view options per list, else "0".
    QString ColumnFilterTemplateName() const;
    // The lines of FFilters as the text of the saved filter of the current name.
    void StoreColumnFilters();
    // The values the pop-up offers for a field (each once).
    QStringList ColumnFilterValues(qint32 FieldID);
    // The filter glyph: 0 no filter, 1 filtered, 2 and 3 the same under the dark style.
    static QImage ColumnFilterGlyph(int Index);
    QAction* FilterAction = nullptr;
    QPointer<TFilterForm> FFilterForm;

    // ---- Filters panel and filter menus (ToDosFrmFiltersPanel.cpp) ----
    // The panel's model, the filter menus' items (creation).
    void InstallFiltersPanel();
    // A click on the panel's header row: expanded or collapsed, then rebuilt.
    void FilterHeaderClick();
    // How many loaded tasks a filter row of the kind (0 all, 1 important,
    // 2 flagged, 3 completed) would show.
    int FilterRowCount(int Kind) const;
    // The panel's rows: header (kind -1) or a filter row.
    int FilterVTKind(const QModelIndex& Node) const;
    QString FilterVTGetText(const QModelIndex& Node) const;
    int FilterVTGetImageIndex(const QModelIndex& Node) const;
    void FilterVTDrawText(const QModelIndex& Node, QPainter& Canvas, const QRect& Rect, bool Focused) const;
    bool FilterVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& NewNode);
    void FilterVTFocusChanged(const QModelIndex& Node);
    void FilterVTClick(const QModelIndex& Node);
    // The filter row of the kind; invalid when the panel leaves it out.
    QModelIndex FilterRowOfKind(int Kind) const;
    void FilterMoreBtnClick();
    void FiltersPMPopup();
    void FiltersAutoHideMIClick();
    void FilterCloseBtnClick();
    // The menu bar's quick filter items.
    void FilterAllExecute(int Kind);
    void FilterAllUpdate();
    void HideComplMIClick();
    void HideComplUpdate();
    void CompletedTBMIClick();
    // The category submenus (Menu: the one about to show) and their entries.
    void CategoriesTBSMIPopup(QMenu* Menu);
    void ShowCatTBXMIPopup(QMenu* Menu);
    void ShowCatMIClick(QAction* Item);
    void UnselectCatTBMIClick();
    // The category and tag filter dialogs of the pop-up and filter menus.
    void ShowCatSelMIClick();
    void UnselectTagsTBMIClick();
    void ShowTagSelTBMIClick();
    // The filter submenus: the completed item's check, the clear item's state.
    void FilterTBSMIPopup();
    void FilterMMSMIPopup();
    // Whether anything restricts the shown tasks (the clear item's rule).
    bool AnyFilterActive();
    QStandardItemModel* FFilterModel = nullptr;
    bool FFilterBuilding = false;
    QAction* FilterKindActions[4] = {};
    QAction* FiltersRowMI[4] = {};
    QAction* FiltersAutoHideMI = nullptr;
    QAction* FilterCloseMI = nullptr;
    QAction* CompletedTBMI = nullptr;
    QAction* CompletedMMMI = nullptr;
    QAction* ClearFilterTBMI = nullptr;
    QAction* ClearFilterMMMI = nullptr;
    QMenu* CategoriesTBSMI = nullptr;
    QMenu* CategoriesMMSMI = nullptr;
    QMenu* ShowCatMI = nullptr;
    QAction* UnselectTagsTBMI = nullptr;
    QAction* ShowTagSelTBMI = nullptr;

    // ---- Customized-view bar (ToDosFrmSavedViews.cpp) ----
    // The bar's links and menu (creation).
    void InstallCustomizedBar();
    // The bar's close button.
    void CustHideBtnClick();
    // The bar's pin button: the bar stays shown.
    void CustomizedPinBtnClick();
    // A link of the bar ("filtered", "categories", "tags", "private",
    // "completed"): the menu with the one item that clears it (GlobalPos: where).
    void CustomizedLblURLClick(const QString& Link, const QPoint& GlobalPos);
    QAction* CustomizedClearMI = nullptr;
    QAction* CustomizedClearFilterMI = nullptr;
    QAction* CustomizedShowMI = nullptr;
    QAction* CustomizedComplMI = nullptr;
    // The link the bar's menu was opened for.
    QString FCustomizedLink;
    bool FPreventCustomizedHide = false;
    // The saved-view box: an entry chosen (its index); the current view
    // stored under a name; the text a saved view keeps and its application.
    void ViewTemplatesCBChange(int Index);
    void CustomizedSaveMIClick();
    QStringList CustomizedViewText();
    void ApplyCustomizedViewText(QStringList& Text);
    // Every stored column filter deleted, also those another window stored since.
    void DeleteStoredColumnFilters();
    // Every filter off: the AI list filter, private, categories, tags,
    // completed, column filters; the plain view.
    void ClearFilterTBMIClick();
    // The category dialog of the filter menus; the row items of the filters
    // panel's menu (Bit: the row's kind); the filters panel shown or not.
    void TBXItem46Click();
    void FilterAllMIClick(int Bit);
    void ViewToDosFilterExecute();
    void ViewToDosFilterUpdate();
    // The toolbar's customisation and its context menu (Pos: on TopTB).
    void CustToolbarMIClick();
    void CustToolbarPMPopup(const QPoint& Pos);
    // The saved views (templates of ttToDosView) on the main connection.
    std::unique_ptr<TTemplateList> FCustomizedViewTemplates;
    bool FIgnoreChanges = false;
    QComboBox* ViewTemplatesCB = nullptr;
    QToolButton* CustomizedPinBtn = nullptr;
    QToolButton* CustSaveBtn = nullptr;
    QToolButton* CustHideBtn = nullptr;
    QAction* CustToolbarMI = nullptr;
    QAction* ViewToDosFilterAction = nullptr;

    // ---- View options (ToDosFrmViewOptions.cpp) ----
    void InstallViewOptions();
    // The view mode actions (Sender: the one chosen) and their states.
    void ViewModeSBClick(QAction* Sender);
    void ViewModeUpdate();
    // The header's column menu: a check item per column (its tag the
    // column's position), the apply-to-lists submenu, the fitting switch.
    void FieldsPMPopup();
    void FieldsPMClick(QAction* Item);
    void FieldsResetMIClick();
    void FieldsCustMIClick();
    void FieldsPreventMIClick();
    // After a column moved or changed: widths as shown, the quick-add row's columns alike.
    void ToDosVTHeaderDragged();
    // Where the preview sits ([ToDos] HideNotes, SplitVert).
    void PrevBottomExecute();
    void PrevBottomUpdate();
    void PrevRightExecute();
    void PrevRightUpdate();
    void PrevHideExecute();
    // The bottom (Right false) or right command: hides the preview shown
    // there, else shows it there.
    void PlacePreview(bool Right);
    void PreviewPnlResize();
    void PageControl1Change();
    void ReferencesTabBtnClick();
    void ReferencesTSShow();
    // The counts of the lists tree ([ToDos] ShowCount).
    void ShowNumberExecute();
    void ShowNumberUpdate();
    // Expands or collapses the whole task tree; the command's state (true: enabled).
    void ExpandCollapseMIClick();
    bool CollExpandUpdate();
    // Hides a toolbar item, moves it to the end and stores the layout.
    void RemoveToolbarItemClick(QAction* Item);
    QAction* FieldsResetMI = nullptr;
    QAction* FieldsCustMI = nullptr;
    QAction* FieldsPreventMI = nullptr;
    // Its first entry all lists (tag -1), then one per other list (tag the list's id).
    QMenu* ApplyColumnsToSMI = nullptr;
    QAction* PrevBottomAction = nullptr;
    QAction* PrevRightAction = nullptr;
    QAction* PrevHideAction = nullptr;
    QAction* ShowNumberAction = nullptr;
    // The toolbar menu's remove item; its property "ToolbarItem" is the item it removes.
    QAction* RemoveToolbarItemMI = nullptr;

    // ---- Components ----
    QMenuBar* TBXToolbar1 = nullptr;
    QMenu* EditMM = nullptr;
    QMenu* ToDoViewMI = nullptr;
    QMenu* ToDoMM = nullptr;
    QMenu* FilterMMSMI = nullptr;
    QMenu* LayoutMMSMI = nullptr;
    QWidget* TopPan = nullptr;
    QToolBar* TopTB = nullptr;
    QToolBar* Top2TB = nullptr;
    QToolButton* AddBtn = nullptr;
    QMenu* AddPM = nullptr;
    QToolButton* ViewModeMI = nullptr;
    QMenu* ViewModePM = nullptr;
    QToolButton* FilterTBSMI = nullptr;
    QMenu* FilterTBPM = nullptr;
    QToolButton* LayoutTBSMI = nullptr;
    QMenu* LayoutTBPM = nullptr;
    TMySearchEdit* FindCB = nullptr;
    QLabel* FindLbl = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* ListsPan = nullptr;
    QWidget* FilterPan = nullptr;
    QTreeView* FilterVT = nullptr;
    QToolButton* FilterMoreBtn = nullptr;
    TToDosTreeView* ListsVT = nullptr;
    TNodeTreeModel* FListsModel = nullptr;
    QWidget* ToDosPan = nullptr;
    QWidget* CustomizedPnl = nullptr;
    TTagText* CustomizedLbl = nullptr;
    QWidget* ToDosPanX = nullptr;
    TToDosTreeView* ToDosVT = nullptr;
    QStandardItemModel* FToDosModel = nullptr;
    TToDosTreeView* ToDosAddNewVT = nullptr;
    QStandardItemModel* FAddNewModel = nullptr;
    TKanbanFrame* KanbanFrame1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PreviewPnl = nullptr;
    QWidget* ToDoTabBtnsPnl = nullptr;
    QToolButton* MainTabBtn = nullptr;
    QToolButton* UserFieldsTabBtn = nullptr;
    QToolButton* AttachmTabBtn = nullptr;
    QToolButton* ReferencesTabBtn = nullptr;
    QWidget* ForTagsPnl = nullptr;
    ITagsFrame* TagsFrameNew = nullptr;
    QToolButton* TagsBtn = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QWidget* NotesTS = nullptr;
    QWidget* UserFieldsTS = nullptr;
    QWidget* AttachmTS = nullptr;
    QWidget* ReferencesTS = nullptr;
    QWidget* TagToolBarFrame1 = nullptr;
    TTagEditFrame* NotesMem = nullptr;
    TAssigneeFrame2* AssigneeFrame2 = nullptr;
    TAttachmFrame2* AttachmFrame2 = nullptr;
    TToDoFieldsGrid* UserFieldsSG = nullptr;
    TAttachmFilesFrame* AttachmFrame1 = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
    // Pop-up menus.
    QMenu* ToDoPM = nullptr;
    QMenu* FieldsPM = nullptr;
    QMenu* ListPM = nullptr;
    QMenu* FindFieldsPM = nullptr;
    QMenu* RecentSMI = nullptr;
    QAction* WithParentsMI = nullptr;
    QMenu* CustomizedPM = nullptr;
    QMenu* CustToolbarPM = nullptr;
    QMenu* FiltersPM = nullptr;
    QMenu* AddNewListPM = nullptr;
    QAction* ListAddMI = nullptr;
    QAction* ListRenameMI = nullptr;
    QAction* ListDeleteMI = nullptr;
    QMenu* ListColorMI = nullptr;
    QAction* ListMoveUpMI = nullptr;
    QAction* ListMoveDownMI = nullptr;
    QAction* ListEditMI = nullptr;
    QAction* NewListMI = nullptr;
    QAction* AC2 = nullptr;
    QAction* GrCollapseMI = nullptr;
    QAction* GrExpandMI = nullptr;
    // Timers.
    QTimer* ShowToDoTimer = nullptr;
    QTimer* ShowToDosTimer = nullptr;
    QTimer* EditAddNewTimer = nullptr;
    QTimer* FindTimer = nullptr;
    QTimer* ScrollTimer = nullptr;
    // Zero interval: fires once the expand or collapse that started it
    // (one row, or all of them) has finished.
    QTimer* StoreExpandedTimer = nullptr;
    // Actions with shortcuts of their own.
    QAction* TableViewAction = nullptr;
    QAction* TreeViewAction = nullptr;
    QAction* KanbanViewAction = nullptr;
    QAction* HideComplAction = nullptr;
    QAction* ShowInSchAction = nullptr;
    QAction* RightAction = nullptr;
    QAction* LeftAction = nullptr;
    QAction* UpAction = nullptr;
    QAction* DownAction = nullptr;
    QAction* ExpandCollapseAllAction = nullptr;
    QAction* AddToRootAction = nullptr;
    QAction* AddAsChildAction = nullptr;
    QAction* AddAsSiblingAction = nullptr;
    QAction* ReadOnlyAction = nullptr;
    QAction* AccessToggleAction = nullptr;
    QAction* AdjustDatesAction = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* ListDeleteAction = nullptr;
    QAction* ListAddAction = nullptr;

    // ---- Attributes, clipboard ----
    // The ids of the selected writable tasks, the focused one first (the
    // board's selection on the board).
    QString SelectionForChange();
    // The read-only and show-in-schedule commands: the writable part of the
    // selection on a server database shared by several users, else all of it.
    QString SelectionForFlags();
    // The selection has a focused task (the tree with rows selected, or the
    // board with a focused card and a selection).
    bool FocusedWithSelection() const;
    void PriorityTBXMIPopup(QMenu* Menu);
    // Priority: +3 (highest) to -3.
    void PriorityMIClick(int Priority);
    void CompletedUpdate();
    void CompletedMIClick();
    // The category submenus of the main menu and the pop-up menu, and the
    // toolbar's (CategoryTBSMIPopup).
    void CategoryTBXMIPopup(QMenu* Menu);
    void CategoryTBSMIPopup();
    void CategoryMIClick(qint32 idCategory);
    void EditCategorTBXMIClick();
    bool CategoriesUpdate() const;
    void StatusTBXMIPopup(QMenu* Menu);
    // Status 0 public, 1 private, 2 custom; AskUsers: the users entry was
    // chosen, whose mask becomes the custom access mask.
    void StatusMIClick(int Status, bool AskUsers);
    void ReadOnlyUpdate();
    void ReadOnlyMIClick();
    void ShowInSchUpdate();
    void ShowInSchExecute();
    void SaveAsAppointmentUpdate();
    void SaveAsAppointmentExecute();
    void SendMailMIClick();
    void PrintExecute();
    // Before the to-do pop-up menu opens over a viewport point of the task
    // tree (the board: any point).
    void ToDoPMPopup(const QPoint& Pos);
    void PreviewTagRemoved(const QString& TagName);
    // The invitation question of priority and completion changes: 6 send,
    // 7 do not, -1 nothing to ask; then, after the change, the invitations.
    int AskChangeInvitations(const QString& IDs);
    void SendChangeInvitations(const QString& IDs);
    // Clipboard commands and their states.
    bool CopyUpdate(const QAction* Action) const;
    bool PasteUpdate() const;
    bool SelectAllUpdate() const;
    void CutMIClick();
    void CopyMIClick();
    void CopyLinkExecute();
    // The ids pasted (also the selection to restore).
    QStringList PasteMIClick();
    void SelectAllExecute();
    void UpdateAttributeCommands();
    // Builds the menus and actions above and connects them (creation).
    void InstallAttributeCommands();
    // A new calendar event from a task (subject markup, body, attachments,
    // the task; Silent stores it at once). Unset: the command is hidden.
    using TCreateFromHook = std::function<void(const QString& Subject, const QString& Body,
                                               TAttachmentList* Attachments, TVexaItem* Source, bool Silent)>;
    static TCreateFromHook CreateTaskFromHook;
    // Mails tasks as iCalendar (IDs; Addresses and Invitation for an
    // invitation); unset: the mail layer's own.
    static std::function<void(const QString& IDs, const QString& Addresses, bool Invitation)> SendItemsHook;
    // The main window's print of the selection; unset: the main window's.
    static std::function<void()> PrintSelectedHook;
    QMenu* PriorityTBXMI = nullptr;
    QMenu* PriorityMI = nullptr;
    QMenu* CategoryTBPM = nullptr;
    QToolButton* CategoryTBSMI = nullptr;
    QMenu* CategoryTBXMI = nullptr;
    QMenu* CategoryMI = nullptr;
    QMenu* StatusTBXMI = nullptr;
    QMenu* StatusMI = nullptr;
    QAction* CompletedAction = nullptr;
    QAction* CategoriesAction = nullptr;
    QAction* SaveAsAppointmentAction = nullptr;
    QAction* SendMailAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* CopyLinkAction = nullptr;

    // ---- Grouping, floating, date shifting, notes, tags, file drops (ToDosFrmModuleCommands.cpp) ----
    // The actions and menus below, connected (creation).
    void InstallModuleCommands();
    // Asked once before a view option changes: whether the view options are
    // one for all lists ([ToDos] ViewOptionsList -1 asks, No 1, Yes 0).
    void AskViewOptionsScope();
    // The grouping actions; Tag 0 none, 1 by due date, 3 by start date, 5 day by day.
    void DateModeExecute(int Tag);
    void DateModeUpdate();
    void FloatExecute();
    void FloatUpdate();
    void AdjustDatesExecute();
    void AdjustDatesUpdate();
    void SaveNoteExecute();
    void SaveNoteUpdate();
    // The task menu of the menu bar: the conversion submenu's state.
    void TBXSubmenuItem3Popup();
    void AccessToggleExecute();
    void AccessToggleUpdate();
    // The to-do pop-up menu's tags submenu and its entries.
    void TagsMIPopup();
    void TagItemClick(QAction* Item);
    void TagsAddMIClick();
    void TagsEditMIClick();
    void TagsRemoveAllMIClick();
    // Changes the tags of the selection for editing in memory, then stores
    // the tasks; false (nothing done) without such a selection.
    bool ChangeSelectionTags(const std::function<void(TToDoList& Tasks, const QString& IDs)>& Change);
    // The tag filter submenus of both filter menus (Menu: the one about to show).
    void TagsTBSMIPopup(QMenu* Menu);
    void TagFilterItemClick(QMenu* Menu, QAction* Item);
    void PropMIClick();
    // The task tree's column layout for the list Target (-1: every list
    // and the default layout).
    void ApplyColumnsClick(qint64 Target);
    // The window as a drop target of shell files (ScreenPt: where the drag is).
    void DragEnter(QDragEnterEvent* Event, const QPoint& ScreenPt);
    void DragOver(QDragMoveEvent* Event, const QPoint& ScreenPt);
    void DragLeave(QDragLeaveEvent* Event);
    void Drop(QDropEvent* Event, const QPoint& ScreenPt);
    // The dragged data from enter to leave or drop; the iCalendar file a drop would import.
    QPointer<const QMimeData> FDataObj;
    QString FDragCalendarFileName;
    QAction* ByNoneAction = nullptr;
    QAction* ByDueDateAction = nullptr;
    QAction* ByStartDateAction = nullptr;
    QAction* ByDetailedAction = nullptr;
    QAction* FloatAction = nullptr;
    QAction* SaveNoteAction = nullptr;
    QAction* PropMI = nullptr;
    QMenu* GroupByMMSMI = nullptr;
    QMenu* GroupByTBSMI = nullptr;
    QMenu* ConvertToSMI = nullptr;
    QMenu* TagsMI = nullptr;
    QMenu* TagsTBSMI = nullptr;
    QMenu* TagsMMSMI = nullptr;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void FormHide();
    void FormDestroy();
    void BuildMenus();
    void BuildTop();
    void BuildLists();
    void BuildToDos();
    void BuildPreview();
    void BuildListPM();
    void BuildFindFieldsPM();
    void NewAddNewToDo();
    void PrepareSortRanks();
    void SetFocusedListNode(const QModelIndex& Node);
    QModelIndex ListNodeOfAccount(qint32 idAccount) const;
    bool Modifier(Qt::KeyboardModifier Key) const;
    void LoadLog(const QString& Text);
    bool Ask(const QString& Text);
    void ShowError(const QString& Text);
};

// Registers the window as view 2 and its shell services.
void InstallToDosModule();
// The live tasks window (tests, the shell services); null when none.
TToDosForm* ToDosFormInstance();
