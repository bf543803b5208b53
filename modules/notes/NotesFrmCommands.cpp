// The notes window's structure commands: adding notes at the root, as a
// child or a sibling, adding a page, opening notes in their own windows,
// the properties command, deleting, moving right, left, up and down,
// expanding or collapsing all, undo, redo and select all, with the rules
// that enable each. Every command that changes notes stores the editor
// first, so that typing in the open page is never lost.
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/LocalizedAction.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/notes/NoteProp.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

QAction* NotesCmdAction(QWidget* Owner, const char* Name, int Text) {
    return NewLocalizedAction(Owner, Name, Text);
}

// Asked at the moment a delete command fires; DeleteMIClick passes the answer on, and it decides
// between the trash and deletion for good.
bool NotesCmdShiftHeld() {
    return QApplication::keyboardModifiers() & Qt::ShiftModifier;
}

} // namespace

// Needs two things done before it runs. The actions that are only tagged here, such as
// AddToRootAction and RightAction, must already exist. The tree must already have its model,
// because the connection below holds on to the current selection model and Qt gives a view a new
// one with each setModel.
void TNotesForm::BuildCommands() {
    LeafAddAction = NotesCmdAction(this, "LeafAdd", 428);
    EditAction = NotesCmdAction(this, "Edit", 0);
    ModifyAction = NotesCmdAction(this, "Modify", 418);
    DeleteTBAction = NotesCmdAction(this, "DeleteTB", 415);
    UndoAction = NotesCmdAction(this, "Undo", 111);
    RedoAction = NotesCmdAction(this, "Redo", 112);
    SelectAllAction = NotesCmdAction(this, "SelectAll", 116);
    CutAction = NotesCmdAction(this, "Cut", 113);
    // CopyUpdate looks for the object name "Copy" before it lets a text control enable the
    // command, so name and test belong together.
    CopyAction = NotesCmdAction(this, "Copy", 114);
    PasteAction = NotesCmdAction(this, "Paste", 115);
    connect(CutAction, &QAction::triggered, this, [this] { CutMIClick(); });
    connect(CopyAction, &QAction::triggered, this, [this] { CopyMIClick(); });
    connect(PasteAction, &QAction::triggered, this, [this] { PasteMIClick(); });
    SetTag(AddToRootAction, -2222);
    SetTag(AddAsChildAction, -3207);
    SetTag(AddAsSiblingAction, -441);
    SetTag(DeleteAction, -34);
    SetTag(RightAction, -1922);
    SetTag(LeftAction, -1923);
    SetTag(UpAction, -1936);
    SetTag(DownAction, -1937);
    SetTag(ExpandCollapseAllAction, -527);
    connect(AddToRootAction, &QAction::triggered, this, [this] { AddToRootMIClick(); });
    connect(AddAsChildAction, &QAction::triggered, this, [this] { AddMIClick(); });
    connect(AddAsSiblingAction, &QAction::triggered, this, [this] { AddSibSBClick(); });
    connect(LeafAddAction, &QAction::triggered, this, [this] { LeafAddExecute(); });
    connect(EditAction, &QAction::triggered, this, [this] { EditMIClick(); });
    connect(ModifyAction, &QAction::triggered, this, [this] { ModifyMIClick(); });
    connect(DeleteAction, &QAction::triggered, this, [this] { DeleteMIClick(NotesCmdShiftHeld()); });
    connect(DeleteTBAction, &QAction::triggered, this, [this] { DeleteMIClick(NotesCmdShiftHeld()); });
    connect(RightAction, &QAction::triggered, this, [this] { RightSBClick(); });
    connect(LeftAction, &QAction::triggered, this, [this] { LeftSBClick(); });
    connect(UpAction, &QAction::triggered, this, [this] { UpSBClick(); });
    connect(DownAction, &QAction::triggered, this, [this] { DownSBClick(); });
    connect(ExpandCollapseAllAction, &QAction::triggered, this, [this] { ExpandCollapseMIClick(); });
    connect(UndoAction, &QAction::triggered, this, [this] { UndoExecute(); });
    connect(RedoAction, &QAction::triggered, this, [this] { RedoExecute(); });
    connect(SelectAllAction, &QAction::triggered, this, [this] { SelectAllExecute(); });
    // The states follow the selection and the focus.
    connect(NotesVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });
    // Only while shown: a hidden module's keys stay off in the main window,
    // which carries them for the merged menus.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (!FInDestroy && isVisible()) UpdateCommands();
    });
}

// LeafAddAction is the first action BuildCommands creates, so a null there means the commands are
// not built yet. FInDestroy matters because the application's focusChanged signal can still arrive
// while the window is being taken down.
void TNotesForm::UpdateCommands() {
    if (FInDestroy || !LeafAddAction) return;
    // All answers are worked out before the first action changes, so no setEnabled can influence a
    // rule asked later. Some rules serve two commands: a child needs the same single focused note
    // as a sibling, and cutting is allowed where deleting is.
    const std::pair<QAction*, bool> states[] = {
        {AddToRootAction, AddToRootUpdate()}, {AddAsChildAction, AddAsSiblingUpdate()},
        {AddAsSiblingAction, AddAsSiblingUpdate()}, {LeafAddAction, LeafAddUpdate()},
        {EditAction, EditUpdate()}, {ModifyAction, ModifyUpdate()},
        {DeleteAction, DeleteUpdate()}, {DeleteTBAction, DeleteTBUpdate()},
        {RightAction, RightUpdate()}, {LeftAction, LeftUpdate()},
        {UpAction, UpUpdate()}, {DownAction, DownUpdate()},
        {ExpandCollapseAllAction, CollExpanUpdate()}, {UndoAction, UndoUpdate()},
        {RedoAction, RedoUpdate()}, {SelectAllAction, SelectAllUpdate()},
        {CutAction, DeleteUpdate()}, {CopyAction, CopyUpdate(CopyAction)}, {PasteAction, PasteUpdate()}};
    for (const auto& [action, enabled] : states) action->setEnabled(enabled);
}

// Counts rows, not cells: selectedRows gives one index for a row that is selected across all its
// columns, so a note counts once however many columns the tree shows.
int TNotesForm::SelectedNodeCount() const {
    return int(NotesVT->selectionModel()->selectedRows().size());
}

// ---- Enabling ---------------------------------------------------------------------------

bool TNotesForm::AddToRootUpdate() const {
    // With filter types 1 to 3 a read-only selected tree does not block adding; with every other
    // value, such as 0, it does.
    const int filter = Settings::Notes::FilterType;
    return filter == 1 || filter == 2 || filter == 3 || !SelectedTreeReadOnly();
}

bool TNotesForm::AddAsSiblingUpdate() const {
    return !SelectedTreeReadOnly() && FocusedNote() && SelectedNodeCount() == 1;
}

// The tree is not asked here, only the note itself: a page goes into the focused note, so that
// note must be writable and be the only one selected.
bool TNotesForm::LeafAddUpdate() const {
    TNote* note = FocusedNote();
    return note && !note->GetReadOnly() && SelectedNodeCount() == 1;
}

bool TNotesForm::EditUpdate() const {
    const int count = SelectedNodeCount();
    // The range is 1 to 15 inclusive; a sixteenth selected note turns the command off.
    return count >= 1 && count <= 15;
}

bool TNotesForm::ModifyUpdate() const {
    return FocusedNote() && SelectedNodeCount() == 1;
}

// On a network database one read-only note in the selection is enough to disable deleting.
// Elsewhere, and also when there is no main database, the command stays on for a mixed selection,
// and DeleteSelectedNotes leaves the read-only notes out after asking.
bool TNotesForm::DeleteTBUpdate() const {
    if (SelectedNodeCount() == 0) return false;
    TDatabase* db = MainDatabase();
    return !(db && db->NetworkDB()) || !SelectionHasReadOnly(NotesVT);
}

bool TNotesForm::DeleteUpdate() const {
    // The tree's own rename editor counts as the tree: it takes the Delete
    // key itself, the menu's Delete deletes the notes.
    QWidget* focus = QApplication::focusWidget();
    if (NotesVT->hasFocus() || (focus && NotesVT->isAncestorOf(focus))) return DeleteTBUpdate();
    return EditCanDelete();
}

// The shared condition of all four moves. Filter types from 2 upward rule out moving, whatever the
// selection is.
bool TNotesForm::MovesAllowed() const {
    return Settings::Notes::FilterType < 2 && !SelectedTreeReadOnly();
}

bool TNotesForm::RightUpdate() const {
    return MovesAllowed() && CanIndentNodes(NotesVT);
}

bool TNotesForm::LeftUpdate() const {
    return MovesAllowed() && CanOutdentNodes(NotesVT);
}

bool TNotesForm::UpUpdate() const {
    if (!MovesAllowed() || !NotesVT->hasFocus() || SelectedNodeCount() == 0 || !FocusedNote()) return false;
    // The row is counted within the parent, so the first sub-note of any note is row 0 and cannot
    // go up, even though other rows stand above it on the screen.
    return NotesVT->currentIndex().row() > 0;
}

bool TNotesForm::DownUpdate() const {
    if (!MovesAllowed() || !NotesVT->hasFocus() || SelectedNodeCount() == 0) return false;
    const QModelIndex node = NotesVT->currentIndex();
    // With three siblings the last one is row 2; sibling(3, 0) is then invalid and the command is
    // off. The first test covers a tree without a current node.
    return node.isValid() && node.sibling(node.row() + 1, 0).isValid();
}

bool TNotesForm::CollExpanUpdate() const {
    // indexBelow steps through the visible rows only, which is why the headers need the second
    // loop. Rows that carry no note do not count, so a tree without notes leaves the command
    // disabled.
    for (QModelIndex node = FNotesModel->index(0, 0); node.isValid(); node = NotesVT->indexBelow(node))
        if (NoteOfNode(node)) return true;
    // Notes under collapsed headers count too.
    for (int r = 0; r < FNotesModel->rowCount(); ++r) {
        const QModelIndex top = FNotesModel->index(r, 0);
        if (IsGroupNode(NodeMark(top)) && FNotesModel->rowCount(top) > 0) return true;
    }
    return false;
}

// Tells whether the focus is at a place where undo and redo may use the module's own stack.
// Elsewhere, for example in a text control outside the tree and the side bar, that stack stays out
// of reach, so the command cannot change notes behind the user's typing.
bool TNotesForm::UndoFocusAllowed() const {
    QWidget* focus = QApplication::focusWidget();
    if (NotesVT->hasFocus()) return true;
    auto* main = ShellMainWindow();
    if (!focus || !main) return false;
    // A pane of the side bar edits with the module's undo stack.
    for (QWidget* pane : main->SubPanels())
        if (pane && (pane == focus || pane->isAncestorOf(focus))) return true;
    return false;
}

// A text control with something to undo comes first, the same order in which UndoRedo acts. The
// stack pointer may be null, so it is tested before it is used.
bool TNotesForm::UndoUpdate() const {
    if (EditCanUndo()) return true;
    return UndoFocusAllowed() && NotesUndoStack && NotesUndoStack->CanUndo();
}

bool TNotesForm::RedoUpdate() const {
    if (EditCanRedo()) return true;
    return UndoFocusAllowed() && NotesUndoStack && NotesUndoStack->CanRedo();
}

bool TNotesForm::SelectAllUpdate() const {
    return NotesVT->hasFocus() || EditCanSelectAll();
}

// ---- Adding ----------------------------------------------------------------------------------

int TNotesForm::ManualPositionAfter(const QModelIndex& Node) {
    // Positions count only in manual order.
    if (FView->SortField() != 0 || !NoteOfNode(Node)) return -1;
    // The order on the screen is written to the notes and saved before the index is read, because
    // the new position is derived from it: a note with index 4 gives 5 for the note that follows.
    // The result -1 means that no position is asked for.
    StoreNodeIndexes(NotesVT);
    FView->Notes().Store(false);
    TNote* note = NoteOfNode(Node);
    return note ? note->Index() + 1 : -1;
}

void TNotesForm::AddToRootMIClick() {
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Right after the top-level ancestor of the focused note.
    const int position = ManualPositionAfter(TopLevelNode(NotesVT->currentIndex()));
    AddNote(QModelIndex(), position);
    FFindAlreadySorted = false;
}

void TNotesForm::AddSibSBClick() {
    StoreHeaderTitle();
    RichEditFrame1->Store();
    const QModelIndex node = NotesVT->currentIndex().siblingAtColumn(0);
    const int position = ManualPositionAfter(node);
    // A parent that is the root or a date header gives a top note.
    QModelIndex parent = node.parent();
    if (parent.isValid() && !NoteOfNode(parent)) parent = QModelIndex();
    AddNote(parent, position);
    FFindAlreadySorted = false;
}

// The new note goes under the focused one. Without a focused note the invalid parent index stands
// for the root, as in AddToRootMIClick.
void TNotesForm::AddMIClick() {
    const QModelIndex node = NotesVT->currentIndex();
    AddNote(FocusedNote() ? node.siblingAtColumn(0) : QModelIndex(), -1);
}

void TNotesForm::LeafAddExecute() {
    // The state of an action is only as fresh as the last UpdateCommands, so the rule is asked
    // again before the page is added.
    if (!LeafAddUpdate()) return;
    RichEditFrame1->TabAddMIClick();
}

void TNotesForm::EditMIClick() {
    // A note window brings its own find dialog.
    FreeSearchView();
    StoreHeaderTitle();
    RichEditFrame1->Store();
    const QString ids = GetSelectedIDs(NotesVT, false, true);
    if (ids.isEmpty()) return;
    // A hook that is set takes over completely: it receives the comma-separated ids and the main
    // window is not asked.
    if (EditNotesHook) {
        EditNotesHook(ids);
        return;
    }
    if (auto* main = ShellMainWindow()) main->EditItems(ids, itNote, NotesUndoStack.get());
}

void TNotesForm::ModifyMIClick() {
    TNote* note = FocusedNote();
    if (!note) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Pending events may reload the notes and so replace the note objects. The pointer from before
    // is therefore not used again; the focused note is fetched anew and may by now be missing.
    QCoreApplication::processEvents();
    note = FocusedNote();
    if (!note) return;
    // Kept as a number because the list is searched again after the dialog, where the pointer may
    // no longer be the way to the note.
    const qint64 id = note->idItem();
    if (NewNoteDialogHook) NewNoteDialogHook(*this, *note);
    else EditNoteProperties(*note, FNoteIcons.get(), NotesUndoStack.get(), false);
    if (Settings::Notes::FilterType <= 0) {
        const qsizetype at = FView->Notes().IndexOfItem(id);
        // The note's tree is read after the dialog, as it may have changed there. Suppose the
        // filter type is -1, tree 3 is selected and the note now belongs to tree 8: the trees are
        // loaded with 8 selected and the note is selected in it. With filter type 0 reloading the
        // notes is enough. A note no longer in the list counts as belonging to the selected tree.
        const qint32 idTree = at >= 0 ? FView->Notes().Get(at)->idTree() : SelectedTreeID();
        if (idTree == SelectedTreeID() || Settings::Notes::FilterType == 0) {
            LoadNotes(false, QString::number(id));
        } else {
            FSelectedID = QStringList{QString::number(id)};
            LoadTrees(QString::number(idTree));
            SelectNodesByIDs(NotesVT, QString::number(id));
        }
    } else {
        ReloadAllNotes();
        LoadNotes(false, QString::number(id));
    }
}

// ---- Deleting --------------------------------------------------------------------------------

QStringList TNotesForm::WritableSelectionIDs() const {
    // The selected notes with their sub-notes, leaving out every read-only
    // note and every note above one.
    QStringList ids = GetSelectedIDList(NotesVT, &FView->Notes(), 2);
    QStringList out;
    for (const QString& id : ids) {
        const qsizetype at = FView->Notes().IndexOfItem(id.toLongLong());
        if (at < 0) continue;
        TNote* note = FView->Notes().Get(at);
        // Take a selected note A with the sub-notes B, read-only, and C. B is left out for itself
        // and A because deleting it would take B along, so only C is returned. The result can be
        // empty although notes are selected, and callers have to test for that.
        if (note->GetReadOnly() || note->HasReadOnlyChild()) continue;
        out << id;
    }
    return out;
}

// Clears up whose selection is meant before any note is touched. The notes are deleted only if the
// focus is in the tree or EditDelete reports that no text control took the command.
void TNotesForm::DeleteMIClick(bool Shift) {
    // The tree's own rename editor takes the Delete key itself, so the
    // command comes from the menu or the toolbar: the rename ends and the
    // notes go. Any other text control deletes its own selection.
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != NotesVT && NotesVT->isAncestorOf(focused)) {
        NotesVT->setFocus();
    } else if (!NotesVT->hasFocus() && EditDelete()) {
        return;
    }
    DeleteSelectedNotes(Shift);
}

// Asks first and changes nothing until the answer is yes. A selection with read-only notes is
// reduced to the writable ones beforehand, so that a selection with nothing to delete gets a
// warning instead of a question.
void TNotesForm::DeleteSelectedNotes(bool Shift) {
    if (SelectedNodeCount() == 0) return;
    QStringList ids;
    if (SelectionHasReadOnly(NotesVT)) {
        ids = WritableSelectionIDs();
        if (ids.isEmpty()) {
            ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return;
        }
        if (ShowMessageBoxOwned(this, GetLangStr(245), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    } else {
        const int text = SelectionHasChildren(NotesVT) ? 409 : 408;
        if (ShowMessageBoxOwned(this, GetLangStr(text), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        ids = WritableSelectionIDs();
    }
    if (ids.isEmpty()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // The note to show next: a neighbour that stays.
    const qint64 next = GetFocusedItem(NotesVT);
    try {
        // The second argument chooses the trash: without Shift it is true and the notes go there,
        // with Shift it is false and they are gone for good, as when cutting. If this throws, the
        // method ends before the list is reloaded.
        FView->Notes().DeleteItems(ids.join(u','), !Shift, false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    LoadNotes(false, next > 0 ? QString::number(next) : QString());
    PruneHistory();
    UpdatePathString();
    FSearchChanged = true;
}

void TNotesForm::DropToTrash() {
    // Passing false for Shift means the trash whatever keys are held; the confirmation still
    // appears.
    DeleteSelectedNotes(false);
}

// ---- Moving ----------------------------------------------------------------------------------

void TNotesForm::StoreMovedNodes() {
    StoreNodeIndexes(NotesVT);
    try {
        FView->Notes().Store(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    UpdatePathString();
    FFindAlreadySorted = false;
}

void TNotesForm::RightSBClick() {
    // Checked before the editor is stored, so a move that is not allowed has no side effects.
    if (!RightUpdate()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    IndentNodes(NotesVT);
    StoreMovedNodes();
}

void TNotesForm::LeftSBClick() {
    if (!LeftUpdate()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    OutdentNodes(NotesVT);
    StoreMovedNodes();
}

void TNotesForm::MoveUpDown(bool Up) {
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Moving a note switches the view to manual order.
    if (FView->SortField() != 0) {
        // Positions count only when the sort field is 0, so under another order the move would
        // have no lasting effect. The changed setting is saved with the view and stays after the
        // move.
        FView->SetSortField(0);
        FView->Store();
    }
    if (Up) MoveNodesUp(NotesVT);
    else MoveNodesDown(NotesVT);
    RemeasureNodes(QString());
    StoreMovedNodes();
}

void TNotesForm::UpSBClick() {
    if (UpUpdate()) MoveUpDown(true);
}

void TNotesForm::DownSBClick() {
    if (DownUpdate()) MoveUpDown(false);
}

void TNotesForm::ExpandCollapseMIClick() {
    // Anything open is closed; a closed tree opens whole.
    bool anyExpanded = false;
    // Only visible rows are looked at, and the search ends at the first open one. An open note
    // hidden under a closed parent is not found, so in that case the whole tree opens.
    for (QModelIndex node = FNotesModel->index(0, 0); node.isValid() && !anyExpanded; node = NotesVT->indexBelow(node))
        if (!IsQuickAddNode(NodeMark(node)) && FNotesModel->rowCount(node) > 0 && NotesVT->isExpanded(node))
            anyExpanded = true;
    // The earlier value is put back afterwards instead of a plain false, so that a load already in
    // progress keeps its flag.
    const bool loading = FLoading;
    // The per-note handler must not store each node on its own.
    FLoading = true;
    if (anyExpanded) NotesVT->collapseAll();
    else NotesVT->expandAll();
    FLoading = loading;
    std::function<void(const QModelIndex&)> mark = [&](const QModelIndex& Parent) {
        for (int r = 0; r < FNotesModel->rowCount(Parent); ++r) {
            const QModelIndex node = FNotesModel->index(r, 0, Parent);
            // With the handler silenced, the notes have not learned of the change, so each gets
            // its new state here: if one of ten notes was open, all ten are marked closed. The
            // walk goes through the model and thus reaches hidden rows too; one Store then saves
            // them together.
            if (TNote* note = NoteOfNode(node)) note->SetExpanded(!anyExpanded);
            mark(node);
        }
    };
    mark(QModelIndex());
    FStaticWidthKey.clear();
    try {
        FView->Notes().Store(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// ---- Undo, redo, select all ------------------------------------------------------------------

void TNotesForm::UndoRedo(bool Undo) {
    // Outside the tree a text control gets the first chance, and the note stack is used only if it
    // declines. With the focus in the tree the text control is not asked at all.
    if (!NotesVT->hasFocus() && (Undo ? EditUndo() : EditRedo())) return;
    if (!NotesUndoStack || !(Undo ? NotesUndoStack->CanUndo() : NotesUndoStack->CanRedo())) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    try {
        if (Undo) NotesUndoStack->Undo();
        else NotesUndoStack->Redo();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Reached after a failure as well, since an undo or redo that stopped halfway may already have
    // changed some notes.
    ReloadAllNotes();
    UpdateData();
}

void TNotesForm::UndoExecute() {
    UndoRedo(true);
}

void TNotesForm::RedoExecute() {
    UndoRedo(false);
}

void TNotesForm::SelectAllExecute() {
    // The same precedence as in undo: a focused tree selects its notes directly, otherwise a text
    // control may take the command first.
    if (!NotesVT->hasFocus() && EditSelectAll()) return;
    NotesVT->selectAll();
}
