#pragma once
// The notes module window (view 3 of the main window): the notebooks by
// account, the note tree of the chosen notebook or filter view narrowed by
// the quick find, and the focused note's title, tags and pages in the note
// editor. It owns its lists and views; the unit-wide state (undo stack,
// change flag, last shown note, scroll offset) outlives it. Database alerts
// reach it only while it is the main window's active module.
//
// Members that later parts of the window fill (structure commands,
// clipboard, refresh merge, path and status bar, filters panel, quick-add
// row, favourites, sorting, find dialog, word counts, page drags, sticky
// notes, the note window) are declared here with empty bodies at their call
// sites.

#include "core/items/VexaItemList.h"
#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDrag;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeData;
class QPainter;
class QStandardItemModel;
class TVTCustomEditor;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QKeyEvent;
class QLineEdit;
class TTagEditFrame;
class ITagsFrame;
class TAttachmFilesFrame;
class TLinksPanel;
class TAccount;
class TAttachmentList;
class TVexaItem;
class TAccountList;
class TDB;
class TDropper;
class TRVHunSpell;
class TMySearchEdit;
class TNodeTreeModel;
class TNote;
class TNoteIconList;
class TNoteList;
class TNoteTreeInfoList;
class TNoteView;
class TNotesRowChange;
class TRichEditFrame;
class TTreeInfo;
class TUndoStack;
class TVexaItemList;
class IAIListFilter;
class IAIFilterMenu;
class TNotesTreeDelegate;
class TNotesTreesDelegate;

// Node kinds of the note tree.
inline constexpr int nkNote = 0;
inline constexpr int nkQuickAdd = 1;
inline constexpr int nkQuickAddEditing = 2;
inline constexpr int nkDateGroup = 100; // + the group 0..14
// The trailing row of the notebook list that adds a notebook.
inline constexpr int nkTreeAdd = 100;

// The window's messages.
inline constexpr int WM_NOTES_SYNCFINISHED = 1224;
inline constexpr int WM_NOTES_ATTACHMCHANGED = 1225;
inline constexpr int WM_NOTES_RELOAD = 1226;

// Drags inside the program: note ids of the note tree, notebook or account
// ids of the notebook list ("t" or "a" before each id), and a page as
// "note id/page id".
inline constexpr const char* NoteNodesMimeType = "application/x-vexa-note-nodes";
inline constexpr const char* NoteTreesMimeType = "application/x-vexa-note-trees";
inline constexpr const char* NoteTabMimeType = "application/x-vexa-note-tab";

bool IsGroupNode(int Kind);
bool IsQuickAddNode(int Kind);

class TNotesForm : public TSyncForm {
public:
    explicit TNotesForm(QWidget* Parent = nullptr);
    ~TNotesForm() override;

    // ---- Module slots ----
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override;
    void UpdateData() override;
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

    // ---- Operations the commands use ----
    TNote* FocusedNote() const;
    TNote* NoteOfNode(const QModelIndex& Node) const;
    TTreeInfo* SelectedTree() const;
    bool SelectedTreeReadOnly() const;
    qint32 SelectedTreeID() const;
    qint32 SelectedAccountID() const;
    QString GetSelectedTreeIDs() const;
    qint32 GetDefaultidTree();
    int CountNotes() const;
    void RememberFocusedNote();
    void ShowNote(bool Reload);
    void UpdateHeader(bool Editing);
    void UpdateTabButtons();
    // The focused note's tags were changed in the header: stored and re-measured.
    void NoteTagsChanged();
    void AddNote(const QModelIndex& ParentNode, int Index);
    // True when the key was handled (and consumed).
    bool FormKeyDown(QKeyEvent* Event);
    void ApplySplitMode();
    void ApplyShortcuts();
    void InsDateTimeExecute(bool Dialog);
    bool InsDateTimeUpdate() const;
    void GrCollapseMIClick();
    void GrExpandMIClick();
    void LayoutTBSMIPopup();
    // The database alert of "NOTE,NOTETREE,REMINDER".
    void NotesEventAlert(const QString& EventName);

    // ---- Loading ----
    void LoadTrees(const QString& SelectIDs);
    void LoadNotes(bool KeepSelected, const QString& SelectIDs);
    // Reads every note again; the tree is emptied first, since its nodes
    // point at the notes replaced.
    void ReloadAllNotes();
    // The date group 0..14 of a note in the recent views.
    static int NoteDateGroup(TNote& Note, bool ByLastViewed);
    // The group starts for today T (day serial) and the week's first day.
    static void ComputeDateGroupStarts(qint64 Today, qint64 WeekStart);
    bool TreeHasNoMatch(qint32 idTree, const QString& FindText);
    bool CollectTrees(const QString& FindText, std::vector<std::pair<TAccount*, TTreeInfo*>>& Pairs);
    void FillTreesList(const std::vector<std::pair<TAccount*, TTreeInfo*>>& Pairs);
    bool NoteAccountSelected(TNote& Note) const;
    bool NotePassesFilter(TNote& Note, int FilterType) const;
    bool CollectQuickFindMatches(bool KeepSelected, QSet<qint64>& Matches);
    // True when every note row it made lies under its parent's row or has
    // no parent (see FRowsFollowParents).
    bool FillNotesTree(bool KeepSelected, const QSet<qint64>& Matches);

    // ---- Quick find ----
    void FindCBChange();
    void FindCBExit();
    void FindFieldsPMPopup();
    void FindPopupClick(int Position);
    void RecentSMIPopup();
    void RecentSearchClick(int Position);
    void WithParentsMIClick();
    void QFTimerTimer();
    void ScrollTimerTimer();
    // The mode: 0 everything, 1 titles, 2 page texts, 3 tags.
    static int FindMode();
    bool NoteMatchesQuickFind(TNote& Note, const QString& Term);
    bool NoteTitleOrTagsMatch(TNote& Note, const QString& Term) const;
    // Whether the note matches the find box text.
    bool NoteMatchesFindText(TNote& Note, const QString& FindText);
    void UpdateFindPrompt();
    // Loads, in one query, the plain page texts of the notes whose pages
    // are not loaded yet.
    void LoadMissingPageTexts();

    // ---- Notebook list ----
    void TreesVTFocusChanged(const QModelIndex& Node);
    void TreePMPopup();
    void TreeAddMIClick();
    void TreesVTNewData(const QString& Name);
    void TreeRenameMIClick();
    void TreeRenamed(TTreeInfo& Tree, const QString& Name);
    void TreeDeleteMIClick(bool Outright);
    bool TreeDeleteUpdate() const;
    void SetTreeColor(qint32 Color);
    void TreeMoveMIClick(bool Up);
    void TreeEditMIClick();
    void StoreAccountOrder();
    // A drop of notes (Copy: Ctrl held) or notebooks on the notebook list.
    bool TreesVTDragOver(const QMimeData* Data, const QModelIndex& Target, bool Copy) const;
    void TreesVTDragDrop(const QMimeData* Data, const QModelIndex& Target, bool Copy);
    QString TreesVTCountText(const QModelIndex& Node);
    // Where a notebook row draws its count (empty without one), the access
    // icon a notebook row shows (-1 for none), and the pointer over the list
    // (the hint asked for, empty for none).
    QRect TreesVTCountRect(const QModelIndex& Node);
    int TreesVTAccessIcon(const QModelIndex& Node) const;
    QString TreesVTMouseMove(const QPoint& Pos);

    // ---- Note tree ----
    void NotesVTFocusChanged(const QModelIndex& Node);
    void NotesVTExpandedCollapsed(const QModelIndex& Node, bool Expanded);
    void NotesVTDblClick(const QModelIndex& Node);
    // A click at Pos (viewport): a header's arrow toggles it, the star
    // toggles the note's favourite mark. True when it was one of them.
    bool NotesVTClick(const QPoint& Pos);
    // Where a note row shows its favourite star (the favourite icon, or the
    // hover star left of the status icons).
    QRect NoteFavRect(const QModelIndex& Node) const;
    // Where a note row shows its reminder icon; empty without a reminder.
    QRect NoteRemRect(const QModelIndex& Node) const;
    // The status icons of a note, right to left: access, attachments (33),
    // reminder (36), favourite (40), as indexes of the table images.
    static QList<int> NoteStatusIcons(TNote& Note);
    static int StatusIconWidth();
    // The first line of a row (the second belongs to the chips).
    QRect NoteLineRect(const QModelIndex& Node) const;
    // Where the title is drawn in the row: after the note's icon, its
    // measured width.
    // Measure: placed at the top 0 without the view's row geometry (while
    // the row itself is measured).
    QRect NodeTextRect(const QModelIndex& Node, bool Measure = false);
    QRect MeasureRowRect(const QModelIndex& Node) const;
    // The room for a row's chips beside its title.
    QRect TagChipsRect(const QModelIndex& Node, bool Measure = false);
    // The sub-note count shown at the right, or empty.
    QString NotesVTStaticText(const QModelIndex& Node) const;
    // The widest static text of the rows shown, worked out again only
    // when its key (font, size, ShowSubCount) changed or the tree did.
    int StaticWidth();
    QString FStaticWidthKey;
    int FStaticWidth = 0;
    // The client width at the last full re-measure.
    int FListWidth = -1;
    // The link under Pos in the title of the row Node; empty for none.
    QString NoteTitleLinkAt(const QModelIndex& Node, const QPoint& Pos);
    // Hint and cursor for the pointer at Pos (viewport).
    void NotesVTMouseMove(const QPoint& Pos);
    // The order of the recent views: headers by kind, a header against a
    // note equal, notes by the view's comparison or newest stamp first.
    int NotesVTCompareNodes(const QModelIndex& A, const QModelIndex& B) const;
    static int CompareRecentNotes(TNote& A, TNote& B, int FilterType, TNoteView* View);
    QString FHintURL;
    QString FHintText;
    void TitleEditDone(TNote& Note, const QString& Title);
    // The row of the note shows it again (its title text, its size and its
    // painting); the other rows, the selection and the scroll position stay.
    void NoteRowChanged(TNote& Note);
    // The note's row stands where the view's order puts it among its
    // neighbours (in a dated view: under the header of its day).
    bool NoteRowInOrder(TNote& Note) const;
    // A store of a note of the window's list, also through the editor's
    // copy: the list's note takes what was stored, its row and the header follow.
    void NoteStored(qint64 idNote);
    TListenerHandle FNoteStoredListener;
    // The in-place editor of the focused, writable note's rich title; none otherwise.
    std::unique_ptr<TVTCustomEditor> NotesVTCreateEditor(const QModelIndex& Node);
    // A drop of notes switches a sorted view to manual order.
    void NotesDropToManualOrder();
    // The shown title of a note: its own, or for an unnamed note the
    // first line of its text.
    QString NoteDisplayTitle(TNote& Note) const;
    bool NotesVTDragOver(const QMimeData* Data, const QModelIndex& Target, bool Copy) const;
    void NotesVTDragDrop(const QMimeData* Data, const QModelIndex& Target, bool Copy);
    // Copies of the notes (with their pages and attachments) and of their
    // sub-notes into a notebook, under Parent (0: the top); the new ids.
    QStringList DuplicateNotes(const QStringList& IDs, qint32 idTree, qint64 idParent);
    // Places the copies (their top ones) among their new siblings: before
    // the target (Mode 1), after it (3), or last (onto, or no target).
    void PlaceCopiedNotes(const QStringList& Copies, qint64 idTarget, int Mode);
    // Dropped files imported at the remembered drop target and mode.
    void ImportDroppedAtTarget(const QStringList& Files);
    QStringList ImportDroppedFiles(const QStringList& Files, qint32 idTree, qint64 idParent);
    QModelIndex TopLevelNode(const QModelIndex& Node) const;
    void RemeasureNodes(const QString& IDs);
    // Writes the dragged-out notes as DOCX files into Folder; their paths.
    QStringList DropperDropUp(const QString& Folder);
    void DropperEndDrag(const QStringList& Files);

    // ---- Header and editor hand-over ----
    void HeaderTEFEnter();
    void HeaderTEFExit();
    bool HeaderTEFKeyDown(QKeyEvent* Event);
    void HeaderPanResize();
    void MainTabBtnClick(int Page);
    void PageControl1Change();
    void RichEditFrame1TabsTCChange();
    void RichEditFrame1Exit();
    void RichEditFrame1ReminderExecute();
    void ConnectEditorReminder();
    void ReleaseEditorStrip();
    void ShowNoteTimerTimer();
    void ShowNotesTimerTimer();
    void HistoryItemClick(int Position);
    // Puts the focus into the editor of note NoteID as soon as it can take
    // it; Clear drops a request the editor cannot take now.
    void FocusEditor(qint64 NoteID, bool Clear);
    void HeaderTEFChange();
    // Stores the title typed in the header into the focused note.
    void StoreHeaderTitle();

    // ---- Structure commands ----
    void BuildCommands();
    // The enabled state of every command, from the selection and focus.
    void UpdateCommands();
    int SelectedNodeCount() const;
    bool AddToRootUpdate() const;
    bool AddAsSiblingUpdate() const;
    bool LeafAddUpdate() const;
    bool EditUpdate() const;
    bool ModifyUpdate() const;
    bool DeleteUpdate() const;
    bool DeleteTBUpdate() const;
    bool MovesAllowed() const;
    bool RightUpdate() const;
    bool LeftUpdate() const;
    bool UpUpdate() const;
    bool DownUpdate() const;
    bool CollExpanUpdate() const;
    bool UndoFocusAllowed() const;
    bool UndoUpdate() const;
    bool RedoUpdate() const;
    bool SelectAllUpdate() const;
    // In manual order: the node positions stored, and the position right
    // after Node's note; -1 otherwise.
    int ManualPositionAfter(const QModelIndex& Node);
    void AddToRootMIClick();
    void AddSibSBClick();
    void AddMIClick();
    void LeafAddExecute();
    void EditMIClick();
    void ModifyMIClick();
    // The selected notes and their sub-notes without the read-only ones and
    // those above one.
    QStringList WritableSelectionIDs() const;
    // Shift: deleted for good, else into the trash.
    void DeleteMIClick(bool Shift);
    // The tree's selection deleted, whatever has the focus.
    void DeleteSelectedNotes(bool Shift);
    void StoreMovedNodes();
    void RightSBClick();
    void LeftSBClick();
    void MoveUpDown(bool Up);
    void UpSBClick();
    void DownSBClick();
    void ExpandCollapseMIClick();
    void UndoRedo(bool Undo);
    void UndoExecute();
    void RedoExecute();
    void SelectAllExecute();
    // ---- Clipboard ----
    // The selected notes to the clipboard: their text, and the notes with
    // their sub-notes as "Vexa Note"; true when the notes were placed.
    bool CopyToClipboard();
    void CopyMIClick();
    // Copied, then deleted for good (writable ones only).
    void CutMIClick();
    void CutSelectedNotes();
    // The pasted notes' ids; none when nothing was pasted.
    QStringList PasteMIClick();
    // The clipboard's notes pasted at the tree's focus, whatever has the focus.
    QStringList PasteNotes();
    bool CopyUpdate(const QAction* Action) const;
    bool PasteUpdate() const;
    // Opens note windows for the ids (tests; else the main window's editors).
    static std::function<void(const QString& IDs)> EditNotesHook;
    // Cleared by every command that changes positions (the find dialog sorts again).
    bool FFindAlreadySorted = false;

    // ---- Navigation bar, path bar, status panels, filters panel, favourites, quick-add row and view options ----
    // Builds the path bar, the filters panel's controls, the quick-add row
    // and the actions and menu entries of these parts (window creation).
    void BuildNavigationAndFilters();
    void BuildFiltersPanel();
    // A menu entry captioned and tagged with language text Text.
    static QAction* NewMenuEntry(QMenu* Menu, const char* Name, int Text, bool Checkable = false);
    void NavBackBtnClick();
    void NavFwdBtnClick();
    // Fills NotesNavPM: each note of the history once, oldest visit first.
    void NavDropBtnPopup();
    void NavPathScrollLeftBtnClick();
    void NavPathScrollRightBtnClick();
    void PathPnlResize();
    void PathButtonClick(QToolButton* Button);
    void NotesPathPMPopup();
    void CopyPathMIClick();
    void ClearHistoryMIClick();
    // Whether the navigation may go to the note of a history entry: it is
    // listed and not a private note while private notes are hidden.
    bool HistoryEntryShown(const QString& ID) const;
    // The path bar's scrolled offset and the content width, in pixels.
    int FPathScroll = 0;
    // What the path strip was last built from (empty when it shows nothing).
    QString FPathShownKey;
    void LayoutPathButtons();
    // The word count and the dates in the status bar.
    void UpdateStatusBar2(int WordsCount, int SelectedWordsCount);
    // The module's status panels and the zoom panel given back (the module hides).
    void ReleaseStatusPanels();
    void PlaceZoomPanel();
    QWidget* FScalePnlHome = nullptr;
    QWidget* PathPnl = nullptr;
    QWidget* PathSB = nullptr;
    QToolButton* PathLeftBtn = nullptr;
    QToolButton* PathRightBtn = nullptr;
    QAction* CopyPathMI = nullptr;
    QAction* ClearHistoryMI = nullptr;
    // Filters panel. FromUser: the header was clicked (the panel folds).
    void FilterBtnClick(bool FromUser);
    // The count of filter k over the loaded notes (recent lists capped at 25).
    int FilterCount(int Filter) const;
    void FilterVTClick(const QModelIndex& Node);
    void FilterVTFocusChanged(const QModelIndex& Node);
    bool FilterVTFocusChanging(const QModelIndex& Node) const;
    QString FilterVTGetText(const QModelIndex& Node) const;
    int FilterVTGetImageIndex(const QModelIndex& Node) const;
    void FilterVTDrawText(QPainter& Canvas, const QRect& CellRect, const QModelIndex& Node, bool Selected) const;
    void FilterMoreBtnClick();
    void FiltersPMPopup();
    void FilterAllMIClick(int Filter);
    void FiltersAutoHideMIClick();
    void FilterCloseBtnClick();
    void FilterExecute(int Filter);
    void FilterUpdate(QAction* Action, int Filter);
    void ClearFilterExecute();
    void ClearFilterUpdate();
    void FavoriteExecute();
    bool FavoriteUpdate();
    void FavoriteForTBUpdate();
    // The enabled state and checks of the filter, favourite and layout actions.
    void UpdateFilterActions();
    bool FFilterRebuilding = false;
    void FilterPanResize();
    // Quick-add row.
    void NotesAddNewVTClick();
    std::unique_ptr<TVTCustomEditor> NotesAddNewVTCreateEditor(const QModelIndex& Node);
    void NotesAddNewVTEnter();
    QString NotesAddNewVTGetText() const;
    void NotesAddNewVTDrawText(QPainter& Canvas, const QRect& CellRect) const;
    void QuickAddNote(const QString& TitleMarkup);
    // Layout switches.
    void NavigationExecute();
    void NavigationUpdate();
    void ShowFilterExecute();
    void ShowFilterUpdate();
    void QuickAddBarExecute();
    void QuickAddBarUpdate();
    // Notice bar and toolbar customisation.
    void CustHideBtnClick();
    void CustomizedLblURLClick(const QString& URL);
    void CustomizedShowMIClick();
    void CustToolbarPMPopup(const QPoint& Pos);
    void CustToolbarMIClick();
    QToolButton* FilterMoreBtn = nullptr;
    QStandardItemModel* FFilterModel = nullptr;
    TNodeTreeModel* FAddNewModel = nullptr;
    QAction* FiltersAutoHideMI = nullptr;
    QAction* FilterCloseMI = nullptr;
    QAction* ClearFilterAction = nullptr;
    QAction* FavoriteAction = nullptr;
    QAction* FavoriteForTBAction = nullptr;
    QAction* NavigationAction = nullptr;
    QAction* ShowFilterAction = nullptr;
    QAction* QuickAddBarAction = nullptr;
    QAction* CustomizedShowMI = nullptr;
    QAction* CustToolbarMI = nullptr;
    // The toolbar menu's remove entry; its "ToolbarItem" property holds the
    // item right-clicked when the menu opened (none: the entry is hidden).
    QAction* RemoveToolbarItemMI = nullptr;
    // Tests answer the toolbar dialog and the menus at the mouse.
    static std::function<bool(QToolBar* Toolbar, const QString& DefOrder, bool& HideText)> CustomizeToolbarHook;
    static const char* const NotesToolbarDefaultLayout;

    // ---- Members that later parts of the window fill ----
    void UpdateNavButtons();
    void TrimHistory();
    // The path strip of the focused note built again. With KeepIfSame, a
    // strip that would come out as it is (same notes, titles and room) is
    // left alone, with its scroll.
    void UpdatePathString(bool KeepIfSame = false);
    void UpdateStatusBar();
    void UpdateFilterCounts();
    void RefreshStickyNotes();
    // Message 1224: the refresh thread's result merged into the list.
    void WMSyncFinished();
    void MergeRefreshResult(TVexaItemList* Result, QStringList* Deleted, qint64 FocusedID);
    // Rows for notes just appended to the list, placed as a fill places
    // them; false (nothing done) where only a fill can place them.
    // Rows, when given, repaints the band the new rows move instead of the whole view.
    // Inserted, when given, counts the rows put in.
    bool InsertNoteRows(const std::vector<TNote*>& Appended, TNotesRowChange* Rows = nullptr,
                        int* Inserted = nullptr);
    // The notes in a row and the rows under it.
    int ShownNotesUnder(const QModelIndex& Row) const;
    // The row under Parent where a fill would show the note. Appended: the
    // notes just added to the list, rows not given yet; RowsHoldList: every
    // other note of the list has its row.
    int NoteSiblingPlace(const QModelIndex& Parent, TNote& Note, const std::vector<TNote*>& Appended,
                         bool RowsHoldList);
    // The latest stamps of the notes in Row and the rows under it.
    void RowStamps(const QModelIndex& Row, double& Created, double& LastChanged) const;
    // Message 1225: attachments changed somewhere.
    void WMAttachmentsChanged();
    // History entries of notes no longer in the list go.
    void PruneHistory();
    void CountWordsTimerTimer();
    void NoteSwitchTimerTimer();
    void DragActionTimerTimer();
    void StartNotesDrag();
    void FreeSearchView();
    void SortNotesTree();
    void AddInputTag(QObject* Sender, const QString& TagName);

    // ---- Attribute, tag, mail, format, reminder, conversion, sort and layout commands ----
    // Builds the actions and menus of these commands (before the toolbar's layout is applied).
    void BuildAttributeCommands();
    void StatusTBXMIPopup(QMenu* Menu);
    // Status 0 public, 1 private, 2 custom; AskUsers: the users dialog chooses the custom mask.
    void StatusMIClick(int Status, bool AskUsers);
    void ReadOnlyMIClick();
    void ReadOnlyUpdate();
    void StickyExecute();
    void StickyUpdate();
    void RemoveIconExecute();
    bool RemoveIconUpdate() const;
    // Every writable selected note (rows below collapsed parents too) takes the icon.
    void SetSelectedIcons(int Icon);
    // Stores the note; false, with the error shown, when the store failed.
    bool StoreNoteOrShowError(TNote& Note);
    void TagsMIPopup();
    void TagClick(QAction* Item);
    void TagsAddMIClick();
    void TagsRemoveAllMIClick();
    void TagsEditMIClick();
    void TagsBtnClick();
    void InputTag(const QString& TagName);
    void DelTagClick(const QString& TagName);
    // The changed notes re-measured, repainted and the focused one shown again.
    void TagsApplied(const QString& IDs);
    void SendMailMIClick();
    void PrintExecute();
    // Fills Note (a note of the print dialog's own list) with the editor's selection.
    void StoreSelectedText(TNote& Note);
    void CopyLinkExecute();
    void NotePMPopup();
    // Kind 0 bold, 1 italic, 2 underline (Value 1 sets, else clears), 3 font
    // colour, 4 background colour; the stored titles of the notes IDs names.
    static void SetNotesTitleFormat(TDB& DB, const QString& IDs, int Kind, int Value);
    void FormatFontSMIPopup();
    void FontStyleMIClick(int Kind);
    void FontColorMIPopup();
    void FontBackColorMIPopup();
    // -1: the colour dialog chooses.
    void SetFontColor(qint64 Color);
    void SetBackColor(qint64 Color);
    void ApplyTitleFormat(int Kind, int Value);
    void PickIconExecute();
    void PropMIClick();
    bool SetReminderUpdate() const;
    void SetReminderExecute();
    bool ConvertToAppointmentUpdate() const;
    bool ConvertToTaskUpdate() const;
    void ConvertToAppointmentExecute();
    void ConvertToTaskExecute();
    void ConvertNotes(bool ToTask);
    void TBXSubmenuItem3Popup();
    void ViewShowPDFExecute();
    void ViewShowPDFUpdate();
    void AccessToggleExecute();
    bool AccessToggleUpdate();
    // Field: 0 manual, 2 modification, 3 title, 4 creation.
    void SortMIClick(int Field);
    void SortTBXMIPopup(QMenu* Menu);
    void SortSubItemsNameMIClick();
    void SplitModeMIPopup();
    void ShowNumberExecute();
    void ShowNumberUpdate();
    // Null: a menu item of its own, which flips the position.
    void SplitModeClick(QAction* Action);
    void SplitModeUpdate();
    void Splitter1Paint(QWidget* Splitter);
    void Splitter2Paint(QWidget* Splitter);
    void Splitter2Moved();
    void NotesVTScroll();
    void RemoveToolbarItemClick(QAction* Item);
    // New events and to-dos made from notes (the calendar and to-do editors
    // fill them at start-up; the conversions are hidden while unset).
    using TCreateFromHook = std::function<void(const QString& SubjectMarkup, const QString& Body,
                                               TAttachmentList* Attachments, TVexaItem* Source, bool Silent)>;
    static TCreateFromHook CreateTaskFromHook;
    static TCreateFromHook CreateToDoFromHook;
    // The mail body of notes (IDs, AsHTML, Attachments); unset: their plain text.
    static std::function<QString(const QString& IDs, bool AsHTML, TAttachmentList* Attachments)> NotesToMailBodyHook;
    QMenu* StatusMI = nullptr;
    QMenu* TagsMI = nullptr;
    QMenu* IconSMI = nullptr;
    QMenu* FormatFontSMI = nullptr;
    QMenu* FontColorMI = nullptr;
    QMenu* FontBackColorMI = nullptr;
    QMenu* ConvertSMI = nullptr;
    QMenu* ConvertTBSMI = nullptr;
    QMenu* SortPMI = nullptr;
    QMenu* SortTBSMI = nullptr;
    QMenu* LayoutMI = nullptr;
    QMenu* SplitModeSMI = nullptr;
    QMenu* TBXSubmenuItem3 = nullptr;
    // The module's menus in the main menu bar: Edit, View (joining the main
    // View menu), the Actions menu above, Insert and Tools (joining the
    // main Tools menu).
    QMenuBar* TBXToolbar1 = nullptr;
    QMenu* EditMM = nullptr;
    QMenu* NotesViewMI = nullptr;
    QMenu* InsertMM = nullptr;
    QMenu* NotesToolsMI = nullptr;
    QAction* ReplaceMI = nullptr;
    // Insert entries standing for the editor's own commands, which keep
    // their keys on the editor.
    QList<std::pair<QAction*, QAction*>> FInsertItems;
    QAction* GrCollapseMI = nullptr;
    QAction* GrExpandMI = nullptr;
    QAction* EditMI = nullptr;
    QAction* PropMI = nullptr;
    QAction* StickyAction = nullptr;
    QAction* RemoveIconAction = nullptr;
    QAction* PickIconAction = nullptr;
    QAction* SendMailAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* CopyLinkAction = nullptr;
    QAction* SetReminderAction = nullptr;
    QAction* ConvertToAppointmentAction = nullptr;
    QAction* ConvertToTaskAction = nullptr;
    QAction* ViewShowPDFAction = nullptr;
    QAction* ShowNumberAction = nullptr;
    QAction* NotesBelowListsAction = nullptr;
    QAction* NotesBesideListsAction = nullptr;
    QAction* SortSubItemsNameMI = nullptr;
    QList<QAction*> FontStyleItems;
    // ---- Find and replace across notes, word counts and editor view commands, page drags ----
    // One match of the find dialog: a note's title (page -1), a page's text
    // or a page's name.
    struct TNoteFindMatch {
        qint64 idNote = 0;
        qint64 idPage = -1;
        bool IsPageName = false;
    };
    // The search list (plain page texts), the scope it was loaded for, and
    // the ordered matches of the last search.
    std::unique_ptr<TNoteView> FSearchView;
    QString FLastFindIDs;
    std::vector<TNoteFindMatch> FNoteFindResult;
    // Loads of the search list so far (it is read once per scope).
    int FSearchLoads = 0;
    QAction* FindTBIAction = nullptr;
    QAction* CheckSpellingAction = nullptr;
    QAction* WordsCountAction = nullptr;
    QMenu* ZoomSMI = nullptr;
    QAction* ZoomInMI = nullptr;
    QAction* ZoomOutMI = nullptr;
    QAction* ZoomResetMI = nullptr;
    // Connects the find, word-count, zoom, word-wrap and page-drag handlers.
    void InstallFindWordsAndDrags();
    void FindSBClick();
    void RichEditFrame1FindExecute();
    void RichEditFrame1ReplaceExecute();
    void RichEditFrame1FindNextExecute();
    // Opens the one find dialog on its find or replace page.
    void OpenFindDialog(bool Replace);
    bool SelectionHasUnselectedChildren() const;
    void DoFind();
    // Reads the search list for the dialog's scope when it must.
    void LoadSearchList(const QString& ScopeIDs);
    // The matches of the search list in order: notebook position, note
    // position, page position, title before text before name.
    std::vector<TNoteFindMatch> CollectFindMatches(const QString& Needle, int What, bool MatchCase, bool WholeWord,
                                                   bool SkipReadOnly);
    // The 1-based position of Needle in Text at or after From (0: none).
    // Without MatchCase the needle is already upper-cased; the text is
    // upper-cased per code unit so positions stay those of Text.
    static int FindMatch(const QString& Needle, const QString& Text, int From, bool MatchCase, bool WholeWord);
    // Every code unit upper-cased on its own: the length stays the same.
    static QString FindUpperCase(const QString& Text);
    bool IsCurrentMatch(const TNoteFindMatch& Match) const;
    bool IsMatchShown(const TNoteFindMatch& Match) const;
    void GoToMatch(const TNoteFindMatch& Match);
    int ReplaceInTitle(const QString& Needle, const QString& With, bool MatchCase, bool WholeWord);
    int ReplaceInPageName(qint64 idPage, const QString& Needle, const QString& With, bool MatchCase, bool WholeWord);
    void FindDialogHidden();
    // Word counts of the selected notes.
    quint32 FWordsCount = 0;
    quint32 FCharsCount = 0;
    quint32 FCharsNoSpaces = 0;
    // Shows the total in the status bar (the status bar sets it).
    std::function<void(int Words, int SelectedWords)> WordsCountedHook;
    void CountWords();
    void CountChars();
    void RestartCountWords();
    void WordsCountExecute();
    void CheckSpellingExecute();
    bool CheckSpellingUpdate() const;
    void RVHunSpellSpellFormAction(int Action);
    void ZoomInMIClick();
    void ZoomOutMIClick();
    void ZoomResetMIClick();
    void WordWrapExecute();
    // Visible only while the main window shows the notes; checked with WordWrap.
    bool WordWrapUpdate() const;
    std::unique_ptr<TRVHunSpell> FRVHunSpell;
    // Page drags: the note the tree would switch to, the node of the last switch.
    QPersistentModelIndex FSwitchTarget;
    QPersistentModelIndex FPrevNode;
    // A drag of notes from the tree is running; it is to become a drag of files.
    bool FNotesDragging = false;
    bool FDragOutPending = false;
    // The dragged page and its note may be changed.
    bool FDragTabWritable = false;
    std::unique_ptr<TDropper> FDropper;
    void RichEditFrame1TabsTCStartDrag(QDrag* Drag);
    void RichEditFrame1TabsTCEndDrag();
    // Whether a page dragged from the strip may drop on the editor's note.
    bool RichEditFrame1DragOver(const QMimeData* Data) const;
    bool RichEditFrame1TabsTCDragOver(const QMimeData* Data, int Target, int& Marker);
    // Copy: Ctrl held. False when nothing was moved or copied.
    bool RichEditFrame1TabsTCDragDrop(const QMimeData* Data, bool Copy);
    void NotesVTEndDrag();

    // ---- Unit-wide state ----
    static std::unique_ptr<TUndoStack> NotesUndoStack;
    static bool NotesChanged;
    static qint64 LastShownNoteID;
    static int NotesScrollOffset;
    static std::array<qint64, 14> DateGroupStarts;
    static qint64 LastExpandTick;
    // Load and tree-update logging (tests count them).
    static std::function<void(const QString&)> LoadLogHook;
    // The note properties dialog for a new note (tests answer it).
    static std::function<bool(TNotesForm&, TNote&)> NewNoteDialogHook;

    // ---- Lists and views ----
    std::unique_ptr<TNoteView> FView;
    std::unique_ptr<TNoteTreeInfoList> FTrees;
    std::unique_ptr<TAccountList> FAccounts;
    std::unique_ptr<TNoteIconList> FNoteIcons;
    std::unique_ptr<TNoteList> FAddNewList;
    std::unique_ptr<IAIListFilter> FAIFilter;
    std::unique_ptr<IAIFilterMenu> FAIFilterMenu;
    // ---- Selection and history ----
    QStringList FSelectedID;
    QStringList FTreeSelectedID;
    QSet<qint64> FQFParents;
    QStringList FItemCounts;
    QStringList FWordCounts;
    QStringList FHistory;
    int FHistoryCurrent = -1;
    // ---- Load control ----
    bool FTreesLoading = false;
    bool FCancelSearch = false;
    bool FSearching = false;
    bool FSearchAgain = false;
    bool FSearchAgainSelected = false;
    QString FSearchAgainID;
    int FAnchorToGo = 0;
    qint64 FHintID = 0;
    qint64 FFocusNoteID = 0;
    bool FSearchChanged = false;
    qint64 FDragTabNoteID = -1;
    qint64 FDragTabID = -1;
    // Open tree updates (one while a load runs; tests check it).
    int FTreeUpdates = 0;
    // Note loads that reached the fill.
    int FFillCount = 0;
    // The last miss of the quick find, by note id.
    qint64 FFindMissID = 0;
    QString FFindMissText;
    // Drags: copies being placed, the drop target and mode of dropped
    // files, the refusal or warning to show, the files of a drag-out.
    bool FDraggedOut = false;
    qint64 FDragTargetNoteId = 0;
    int FDragDropMode = 0;
    int FDragMessageType = 0;
    QStringList FDragFilesList;
    // Measuring caches, valid until the next full re-measure.
    QHash<QString, int> FMeasureTags;
    QHash<qint64, int> FMeasureTitles;
    int TitleWidth(TNote& Note);
    int ChipsWidth(const QString& Tags);
    int NodeLevel(const QModelIndex& Node) const;
    // Parent nodes the fill expands once it has ended.
    QList<QModelIndex> FPendingExpand;
    // Notes whose pages were asked for and that have none.
    QSet<qint64> FNoPages;
    bool FInDestroy = false;

    // ---- Components ----
    QWidget* TopPan = nullptr;
    QToolBar* TopTB = nullptr;
    QToolBar* Top2TB = nullptr;
    QToolButton* AddBtn = nullptr;
    QToolButton* FilterTBSMI = nullptr;
    QMenu* AddPM = nullptr;
    TMySearchEdit* FindCB = nullptr;
    QLabel* FindLbl = nullptr;
    QWidget* CustomizedPnl = nullptr;
    QLabel* CustomizedLbl = nullptr;
    QToolButton* CustHideBtn = nullptr;
    QWidget* NotesNavPnl = nullptr;
    QToolButton* NotesNavBackBtn = nullptr;
    QToolButton* NotesNavFwdBtn = nullptr;
    QToolButton* NotesNavDropBtn = nullptr;
    QWidget* PathFramePnl = nullptr;
    QWidget* TreesPan = nullptr;
    QWidget* FilterPan = nullptr;
    QTreeView* FilterVT = nullptr;
    QTreeView* TreesVT = nullptr;
    TNodeTreeModel* FTreesModel = nullptr;
    QWidget* NotesPan = nullptr;
    QWidget* Notes2Pan = nullptr;
    QWidget* NotesAddNewPan = nullptr;
    QTreeView* NotesAddNewVT = nullptr;
    QTreeView* NotesVT = nullptr;
    TNodeTreeModel* FNotesModel = nullptr;
    // The notes the tree shows, as last counted; -1 once its rows changed.
    int FShownNotes = -1;
    // Every note row lies under its parent note's row, or at the top when
    // the note has no parent (none waits at the top for a parent listed
    // after it): then a note's rows hold its subtree. Cleared by any change
    // of the rows, unless the change keeps it.
    bool FRowsFollowParents = false;
    QWidget* PreviewPnl = nullptr;
    QWidget* HeaderPan = nullptr;
    TTagEditFrame* HeaderTEF = nullptr;
    QWidget* ForTagsPnl = nullptr;
    QToolButton* TagsBtn = nullptr;
    ITagsFrame* TagsFrameNew = nullptr;
    TAttachmFilesFrame* AttachmFilesFrame1 = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
    QWidget* NoteTabBtnsPnl = nullptr;
    QToolButton* MainTabBtn = nullptr;
    QToolButton* AttachmTabBtn = nullptr;
    QToolButton* ReferencesTabBtn = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QWidget* TextTS = nullptr;
    QWidget* AttachmTS = nullptr;
    QWidget* ReferencesTS = nullptr;
    TRichEditFrame* RichEditFrame1 = nullptr;
    QLabel* NoPnl = nullptr;
    QTimer* NoteSwitchTimer = nullptr;
    QTimer* ShowNoteTimer = nullptr;
    QTimer* ScrollTimer = nullptr;
    QTimer* DragActionTimer = nullptr;
    QTimer* ShowNotesTimer = nullptr;
    QTimer* QFTimer = nullptr;
    QTimer* CountWordsTimer = nullptr;
    QMenu* NotePM = nullptr;
    QMenu* TreePM = nullptr;
    QMenu* FindFieldsPM = nullptr;
    QMenu* RecentSMI = nullptr;
    QMenu* NotesNavPM = nullptr;
    QMenu* CustomizedPM = nullptr;
    QMenu* NotesPathPM = nullptr;
    QMenu* CustToolbarPM = nullptr;
    QMenu* FiltersPM = nullptr;
    QList<QAction*> FindFieldItems;
    QAction* WithParentsMI = nullptr;
    QAction* AdvSearchMI = nullptr;
    QAction* TreeAddMI = nullptr;
    QAction* TreeRenameMI = nullptr;
    QAction* TreeDeleteMI = nullptr;
    QAction* TreeEditMI = nullptr;
    QAction* TreeMoveUpMI = nullptr;
    QAction* TreeMoveDownMI = nullptr;
    QMenu* TreeColorMI = nullptr;
    // ActionList1 (the keyed commands).
    QAction* AddToRootAction = nullptr;
    QAction* AddAsChildAction = nullptr;
    QAction* AddAsSiblingAction = nullptr;
    QAction* RightAction = nullptr;
    QAction* LeftAction = nullptr;
    QAction* UpAction = nullptr;
    QAction* DownAction = nullptr;
    QAction* ExpandCollapseAllAction = nullptr;
    QAction* WordWrapAction = nullptr;
    QAction* FilterAllAction = nullptr;
    QAction* FilterFavoriteAction = nullptr;
    QAction* FilterViewedAction = nullptr;
    QAction* FilterModifiedAction = nullptr;
    QAction* ReadOnlyAction = nullptr;
    QAction* AccessToggleAction = nullptr;
    QAction* FindNextAction = nullptr;
    QAction* InsDateTimeAction = nullptr;
    QAction* InsDateTimeDialogAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* LeafAddAction = nullptr;
    QAction* EditAction = nullptr;
    QAction* ModifyAction = nullptr;
    QAction* DeleteTBAction = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PasteAction = nullptr;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormHide();
    void FormDestroy();
    void BuildTop();
    void BuildLists();
    void BuildPreview();
    void BuildTreePM();
    // The hidden menu bar whose menus the main window merges while the notes
    // are shown (after every command exists).
    void BuildMenuBar();
    // The Edit, Insert and Tools entries' states, when their menu opens.
    void EditMenuPopup();
    void InsertMenuPopup();
    void NewAddNewNote();
    void SetFocusedTreeNode(const QModelIndex& Node);
    void LoadLog(const QString& Text);
    bool Ask(const QString& Text);
    void ShowError(const QString& Text);
};

// Registers the window as view 3 and its shell services.
void InstallNotesModule();
// The live notes window (tests, the shell services); null when none.
TNotesForm* NotesFormInstance();
// Moves a page to another note, last among its pages, in one write
// transaction; refused (false) when the page or either note is read-only.
bool MoveNoteTab(TDB& DB, qint64 idTab, qint64 idTargetNote);
// Language text 520 with the word count and the two character counts.
QString WordCountMessage(int Words, int CharsNoSpaces, int Chars);

// ---- Note operations the notes window and the side list share ----
// A new note of Into copied from Source without its id and parent (its
// pages with their rich text and its attachments with their data read
// first, so the copy is complete), in notebook idTree; not stored.
TNote* CopyNoteInto(TNote& Source, TNoteList& Into, qint32 idTree);
// Copies of the notes IDs of Notes, in Notes' order, appended to Into (which
// may be Notes itself): a copy whose source's parent is copied too hangs
// under that parent's copy, the others under idParent. Not stored.
std::vector<TNote*> DuplicateNotesInto(TNoteList& Notes, const QStringList& IDs, TNoteList& Into, qint32 idTree,
                                       qint64 idParent);
// The notes to the clipboard: the plain text of Selected (comma ids in their
// order) and, as "Vexa Note", the notes WithSubNotes (parents first, with
// pages, anchors, attachments and links). True when the notes were placed.
bool CopyNotesToClipboard(TDB& DB, const QString& Selected, const QStringList& WithSubNotes);
// The clipboard's "Vexa Note" notes read into Pasted and stored in notebook
// idTree, top ones under idParent (0: the top), in one write transaction;
// their ids, none when the clipboard holds no notes. A damaged stream
// raises before anything is stored.
QStringList PasteNotesFromClipboard(TNoteList& Pasted, qint32 idTree, qint64 idParent);
// Whether the clipboard offers "Vexa Note" notes.
bool ClipboardOffersNotes();
// The notes IDs as a message: with the default mail account in the
// composer, else through the desktop's mail program.
void SendNotesByMail(TDB& DB, const QString& IDs, const QString& Subject);
// Events (ToTask: to-dos) made from the notes IDs in that order through the
// notes window's conversion hooks, each titled with a link back to its note
// and stored silently when there are several; Made counts them, also when
// one fails and raises (those made stay).
void ConvertNotesToItems(TDB& DB, const QString& IDs, bool ToTask, int& Made);
// What a silent conversion of several notes reports.
QString ConvertedNotesText(int Made);
