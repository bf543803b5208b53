#pragma once
// The notes side list: the pane the main window shows in its side bar beside
// any module (layout digit 3). Its view's note list holds every live note of
// the database (all notebooks), filled and kept current only by the
// background refresh; the tree shows the notes of one notebook, filtered by
// the search box and arranged by the unit-wide arrangement, with a notebook
// chooser and a view menu above it, an optional quick-add row and the note
// commands on a pop-up menu. The main window creates the pane once and owns
// it; the arrangement, the scroll offset and the change flag outlive it.

#include "ui/foundation/Forms.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFont;
class QKeyEvent;
class QMenu;
class QMimeData;
class QPainter;
class QTimer;
class TMySearchEdit;
class TNodeTreeModel;
class TNote;
class TNoteIconList;
class TNoteList;
class TNoteTreeInfoList;
class TNoteView;
class TNotesSubForm;
class TTreeInfo;
class TUndoStack;
class TVTCustomEditor;
class TVexaItem;
class TVexaItemList;

// The two trees of the pane, NotesVT and the one-row quick-add tree
// NotesAddNewVT. Each hands its mouse, keys, focus, painting, editing and
// drags to the pane's handlers; the pane owns both.
class TNotesSubTree : public QTreeView {
public:
    TNotesSubTree(TNotesSubForm& Form, bool AddNewTree, QWidget* Parent);

    TNotesSubForm& Form() const { return *FForm; }
    bool IsAddNewTree() const { return FAddNewTree; }
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    bool Dragging() const { return state() == QAbstractItemView::DraggingState; }
    // Where the last drag-over put the drop: 0 nowhere, 1 above the target
    // row, 2 on it, 3 below it.
    int DropMode() const { return FDropMode; }
    void SetDropMode(int Value) { FDropMode = Value; }
    // The modifiers of the last mouse press or release over the tree.
    Qt::KeyboardModifiers LastMouseModifiers() const { return FMouseModifiers; }
    // The whole row of Node across the viewport (the tree's display rectangle
    // of the row); empty for a row not laid out.
    QRect RowRect(const QModelIndex& Node) const;
    // Every row's height is asked for again.
    void ResetRowHeights();
    // The in-place editor of the current row opens.
    void EditCurrent();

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
    void drawBranches(QPainter* Painter, const QRect& Rect, const QModelIndex& Index) const override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) override;
    void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;
    void setSelection(const QRect& Rect, QItemSelectionModel::SelectionFlags Command) override;
    // Drags (NotesSubFormDrag.cpp).
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;

private:
    TNotesSubForm* FForm;
    bool FAddNewTree;
    int FDropMode = 0;
    Qt::KeyboardModifiers FMouseModifiers;
    QPersistentModelIndex FPressed;
};

class TNotesSubForm : public TSyncForm {
public:
    explicit TNotesSubForm(QWidget* Parent = nullptr);
    ~TNotesSubForm() override;

    // ---- Slots of the module windows ----
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override;
    void UpdateData() override;
    void SaveData() override;
    QString GetSelection(bool ForEdit) override;
    QString GetDisplayed() override;
    void AddTag(const QString& TagName) override;
    bool ItemMatches(TVexaItem* Item, qint32 ListID) override;
    void LoadItems(const QString& SelectIDs) override;

    // ---- Operations ----
    void SetUndoStack(TUndoStack* UndoStack);
    void SelectRecords(const QString& IDs);
    void ReloadTrees();
    void RemeasureRows();
    void RememberFocusedNote();
    void UpdateSearchPanel();
    TNote* GetFocusedNote() const;
    qint32 GetCurrentTreeID() const;
    TTreeInfo* GetCurrentTree();
    bool IsCurrentTreeReadOnly();
    qint32 GetTargetTreeID();
    int GetArrangeBy() const { return ArrangeBy; }
    void SetArrangeBy(int Value);
    // The note of a note row (mark 0); none for other rows.
    TNote* NoteOfNode(const QModelIndex& Node) const;
    // The note of any row: a note row's note or the quick-add row's blank note.
    TNote* ItemOfNode(const QModelIndex& Node) const;
    // The row exists and is a quick-add row (mark 1 or 2).
    static bool IsQuickAddNode(const QModelIndex& Node);
    // The search box's text when the box is shown, else empty.
    QString SearchText() const;

    // ---- Refresh ----
    void NotesSubEventAlert(const QString& EventName);
    // Message 1224: the refresh result merged.
    void WMSyncFinished();
    // The merge of a refresh result (the changed notes, the deleted ids):
    // the tree is rebuilt only when a full load would give another tree.
    void MergeRefreshResult(TVexaItemList* Result, QStringList* Deleted);
    // Message 1226: the list loaded again.
    void WMReload();

    // ---- Notebook chooser and view menu ----
    void ListsPBPaint(QPainter& Canvas);
    void ListsPBClick();
    void ListMIClick(QAction* Sender);
    void ListAddMIClick();
    void ListManageMIClick();
    void NoteViewPBPaint(QPainter& Canvas);
    // The view-menu button's caption for the present arrangement and room,
    // and its width made to fit it (also right after every resize).
    QString NoteViewCaption() const;
    void NoteViewPBLayout();
    // Where the caption strip's controls end (strip coordinates): before the
    // side bar's close button at the pane's top right corner.
    int CaptionRight() const;
    // The chooser's width for the current notebook's name within the strip,
    // and the name as it shows there (shortened with an ellipsis when the
    // strip is too narrow for it).
    int ListsPBWidth() const;
    QString ListsPBText() const;
    QFont ListsPBFont() const;
    // The quick-add row's prompt as it shows in Width pixels: one line,
    // shortened with an ellipsis when it does not fit.
    QString QuickAddPrompt(int Width) const;
    void ViewModePBClick();
    void ViewModePMPopup();
    void ArrangeMIClick(QAction* Sender);
    void GridLinesMIClick();
    void AlternateLinesMIClick();
    void QuickAddMIClick();
    void ShowTagsMIClick();
    void SearchMIClick();
    void SearchCBChange();

    // ---- Rows ----
    QRect GetRowRect(const QModelIndex& Node, const TNotesSubTree* Tree);
    QRect GetTextRect(const QModelIndex& Node, const TNotesSubTree* Tree);
    int NotesVTMeasureItem(const TNotesSubTree* Tree, const QModelIndex& Node);
    int NotesVTGetNodeWidth(const TNotesSubTree* Tree, const QModelIndex& Node);
    void NotesVTBeforeCellPaint(QPainter& Canvas, const TNotesSubTree* Tree, const QModelIndex& Node,
                                const QRect& CellRect);
    void NotesVTDrawNode(QPainter& Canvas, const TNotesSubTree* Tree, const QModelIndex& Node,
                         const QRect& CellRect);
    void NotesVTAfterItemPaint(QPainter& Canvas, const QModelIndex& Node, const QRect& ItemRect);
    void NotesVTAfterPaint(QPainter& Canvas);
    void NotesAddNewVTAfterPaint(QPainter& Canvas);
    // Viewport positions of NotesVT.
    void NotesVTMouseMove(const QPoint& Pos);
    void NotesVTMouseDown(const QPoint& Pos);
    void NotesVTClick(TNotesSubTree* Tree, const QPoint& Pos, Qt::KeyboardModifiers Shift);
    void NotesVTDblClick(TNotesSubTree* Tree, const QPoint& Pos);
    // True: the key was used.
    bool NotesVTKeyDown(QKeyEvent* Event);
    bool NotesAddNewVTKeyDown(QKeyEvent* Event);
    void NotesVTFocusChanged(const QModelIndex& Node);
    void NotesVTEnter();
    void NotesVTChange();
    void NotesVTExpanded(const QModelIndex& Node, bool Expanded);
    bool NotesVTEditing(const TNotesSubTree* Tree, const QModelIndex& Node);
    std::unique_ptr<TVTCustomEditor> NotesVTCreateEditor(TNotesSubTree* Tree, const QModelIndex& Node);
    void EditorNewData(TNotesSubTree* Tree, const QString& Text);
    void CommitAddNew();
    void EditAddNewTimerTimer();
    // The sub-note badge of a row within Rect (the row's text rectangle
    // right edge); empty when no badge shows. Count out.
    QRect BadgeRect(const QModelIndex& Node, const QRect& Rect, int& Count);
    // The link of the title under a viewport point; empty for none.
    QString TitleLinkAt(const QModelIndex& Node, const QPoint& Pos);

    // ---- Drag and drop (NotesSubFormDrag.cpp) ----
    // State: 0 entering, 1 moving over, 2 leaving (the drag-leave state).
    bool NotesVTDragOver(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift, int State,
                         const QPoint& Pt, Qt::DropAction& Effect);
    // Mode: the drop mode of the tree (0 nowhere, 1 above, 2 on, 3 below).
    void NotesVTDragDrop(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift, const QPoint& Pt,
                         int Mode);
    void ScrollTimerTimer();
    // Places the notes of the drop list into notebook idTree at the target row.
    void PlaceDragNotes(qint32 idTree, const QModelIndex& Target, int Mode);
    // The data of a drag of the selected rows; none when nothing is dragged.
    QMimeData* NotesVTStartDrag();

    // ---- Note commands (NotesSubFormCommands.cpp) ----
    // Creates the actions of ActionList1 and fills NotePM (at creation).
    void BuildCommands();
    void NotePMPopup();
    void EditMIClick();
    void EditUpdate();
    void AddMIClick();
    void AddChildMIClick();
    void AddAsSiblingExecute();
    void AddAsChildUpdate();
    void AddNote(const QModelIndex& ParentRow, int Index);
    void DeleteMIClick();
    void DeleteUpdate();
    bool CopyToClipboard();
    void CopyMIClick();
    void CutMIClick();
    void CopyUpdate();
    void CopyLinkMIClick();
    void PasteMIClick();
    void PasteUpdate();
    void PrintExecute();
    void SendMailExecute();
    void SendMailUpdate();
    void SaveAsAppointmentExecute();
    void SaveTaskExecute();
    void SaveTaskUpdate();
    void ReadOnlyMIClick();
    void ReadOnlyUpdate();
    void AccessToggleExecute();
    void AccessToggleUpdate();
    void PropMIClick();
    void GoToItemMIClick();
    void TagsMIPopup();
    void TagMIClick(QAction* Entry);
    void TagsAddMIClick();
    void TagsEditMIClick();
    void TagsRemoveAllMIClick();
    void ListsMIPopup(QMenu* Menu);
    void MoveListMIClick(QAction* Sender);
    // Every update handler in turn (before a menu shows, after a change).
    void UpdateCommands();

    // ---- Drag and drop, note commands ----
    // What a drag over the list carries, told by its source and data.
    enum TDragKind { dkNone, dkNotes, dkEvents, dkMessages };
    TDragKind DragKind(QObject* Source, const QMimeData* Data) const;
    // The drop mode at a viewport point of NotesVT: 1 above the row there, 2
    // on it, 3 below it; 0 without a row.
    int DropModeAt(const QPoint& Pos) const;
    // The source of the drag over the list (its leave event names none).
    QPointer<QObject> FDragSource;
    // Notes of the list that are selected (quick-add rows do not count).
    int SelectedNoteCount() const;
    // The delete command's steps after the Shift state (Outright: not into
    // the trash).
    void DeleteSelection(bool Outright);
    // A note the drop made opened in its own window.
    void OpenDroppedNote(qint64 idNote);
    // A new notebook through its properties dialog, appended to FLists;
    // none when the dialog was cancelled (the entry is gone again).
    TTreeInfo* AddNotebook();
    void ShowError(const QString& Text);
    // The commands' states follow the focus of NotesVT.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // What the commands open (tests record them; unset: the real windows and
    // dialogs): note windows, the editors of notes, the properties dialog of
    // a new note (true: stored), the main window's print and tag explorer.
    static std::function<void(qint64 idNote)> OpenNoteWindowHook;
    static std::function<void(const QString& IDs, TUndoStack* UndoStack)> EditItemsHook;
    static std::function<bool(TNote& Note)> NewNoteDialogHook;
    static std::function<void()> PrintSelectedHook;

    // ---- Unit-wide state ----
    // The arrangement: 0 custom order, 2 newest change, 3 title, 4 newest
    // creation, 300 as the notes module; negative reversed. Not stored.
    static int ArrangeBy;
    static int SavedScrollOffset;
    static qint64 LastExpandTick;
    static bool NotesChanged;
    // Counts the change notices of notes: a refresh clears NotesChanged only
    // when none came after it started.
    static quint64 NotesChangeCount;
    // Shows a note in the notes module (tests; unset: the main window).
    static std::function<void(qint64 ID)> SelectRecordHook;
    // Opens a clicked link as OpenLink does (tests; unset: OpenLink with the
    // offer to remove a link to a missing file).
    static std::function<bool(const QString& Link)> OpenLinkHook;

    // ---- Lists ----
    std::unique_ptr<TNoteView> FView;
    std::unique_ptr<TNoteTreeInfoList> FLists;
    std::unique_ptr<TNoteIconList> FNoteIcons;
    std::unique_ptr<TNoteList> FAddNewList;
    std::unique_ptr<QStringList> FDragNotes;
    qint64 FJustCommitedID = 0;
    QString FSelectedID;
    TUndoStack* FUndoStack = nullptr;
    int FTopMargin = 0;
    // The default row height of both trees (the normal or the small one).
    int FDefaultNodeHeight = 24;
    int FListWidth = -1;
    bool FMeasuring = false;
    QRect FMeasureRect;
    bool FMeasureRectKnown = false;
    // Loads that rebuilt the tree so far (tests: a merge without new notes
    // does not rebuild).
    int FLoadCount = 0;
    // A refresh started and not yet merged (or cancelled): a data update
    // while it runs needs no second one. The notices counted at its start.
    bool FRefreshRunning = false;
    quint64 FRefreshNoticed = 0;
    // The hint shown last: the link or note it was for.
    QString FHintKey;
    // The shown notebook's notes in their order, with what the last sort of
    // them depended on; a load whose notes and arrangement are as they were
    // then does not sort again (the view's list itself keeps its order).
    struct TSortCache;
    std::unique_ptr<TSortCache> FSortCache;
    // Sorts that ran so far (tests).
    int FSortCount = 0;
    // The rows of the last load by note, while no row has come or gone
    // since (FRowOfValid); the notes that got rows then, by id.
    QHash<const TVexaItem*, QModelIndex> FRowOf;
    bool FRowOfValid = false;
    QList<qint64> FTaggedIDs;
    std::vector<TVexaItem*> FTagged;
    // The note list's tree changes when those notes got their rows.
    quint64 FTaggedFrom = ~quint64(0);
    // The measured heights of note rows of NotesVT, with what each depended
    // on: a row is measured again only when one of them changed.
    struct THeightEntry {
        QString Title;
        QString Tags;
        int Width = 0;
        int Serial = 0;
        bool First = false;
        bool TagsShown = false;
        int Height = 0;
    };
    QHash<const TVexaItem*, THeightEntry> FHeightCache;
    // Rows measured so far, and those whose height came from the cache (tests).
    int FMeasureCount = 0;
    int FMeasureHits = 0;
    // Bumped whenever the list font changes.
    int FFontSerial = 0;
    // The row of a note in NotesVT; invalid when it has none.
    QModelIndex RowOfNote(const TVexaItem* Note) const;

    // ---- Controls ----
    QWidget* NotesCaptionPan = nullptr;
    QWidget* ListsPB = nullptr;
    QWidget* NoteViewPB = nullptr;
    QWidget* SearchPan = nullptr;
    TMySearchEdit* SearchCB = nullptr;
    TNotesSubTree* NotesAddNewVT = nullptr;
    TNotesSubTree* NotesVT = nullptr;
    TNodeTreeModel* FNotesModel = nullptr;
    TNodeTreeModel* FAddNewModel = nullptr;
    QTimer* ScrollTimer = nullptr;
    QTimer* EditAddNewTimer = nullptr;
    QMenu* NotePM = nullptr;
    QMenu* ViewModePM = nullptr;
    QMenu* ListsPM = nullptr;
    // ListsPM's fixed entries.
    QAction* ListAddMI = nullptr;
    QAction* ListManageMI = nullptr;
    // ViewModePM.
    QMenu* ArrangeBySMI = nullptr;
    QList<QAction*> ArrangeItems;
    QAction* ArrCustomMI = nullptr;
    QAction* ArrAsNotesMI = nullptr;
    QAction* GridLinesMI = nullptr;
    QAction* AlternateLinesMI = nullptr;
    QAction* QuickAddMI = nullptr;
    QAction* ShowTagsMI = nullptr;
    QAction* SearchMI = nullptr;
    // NotePM's entries.
    QAction* EditMI = nullptr;
    QAction* AddMI = nullptr;
    QAction* AddChildMI = nullptr;
    QAction* AddAsSiblingMI = nullptr;
    QAction* DeleteMI = nullptr;
    QAction* GoToItemMI = nullptr;
    QAction* CutMI = nullptr;
    QAction* CopyMI = nullptr;
    QAction* CopyLinkMI = nullptr;
    QAction* PasteMI = nullptr;
    QMenu* ConvertToSMI = nullptr;
    QAction* ConvertToAppointmentMI = nullptr;
    QAction* ConvertToTaskMI = nullptr;
    QAction* SendMailMI = nullptr;
    QAction* PrintMI = nullptr;
    QMenu* TagsMI = nullptr;
    QAction* TagsAddMI = nullptr;
    QAction* TagsEditMI = nullptr;
    QAction* TagsRemoveAllMI = nullptr;
    QMenu* MoveToListMI = nullptr;
    QMenu* CopyToListMI = nullptr;
    QAction* PropMI = nullptr;
    QAction* AccessToggleMI = nullptr;
    // ActionList1.
    QAction* EditAction = nullptr;
    QAction* AddAction = nullptr;
    QAction* AddAsChildAction = nullptr;
    QAction* AddAsSiblingAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* CopyLinkAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* SaveAsAppointmentAction = nullptr;
    QAction* SaveTaskAction = nullptr;
    QAction* SendMailAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* ReadOnlyAction = nullptr;
    QAction* AccessToggleAction = nullptr;

protected:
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
    // A fresh blank note in the quick-add list (quick add on).
    void NewAddNewNote();
    // Whether the pane is on show: its host panel is visible (and the main
    // window, when there is one).
    bool PaneShown() const;
    void StartRefresh();
};

// Registers the pane as the side bar's notes pane (digit 3) and hands it the
// active module's undo stack on every side-bar update.
void InstallNotesSubForm();
// The live pane (tests, the shell services); null when none.
TNotesSubForm* NotesSubFormInstance();
