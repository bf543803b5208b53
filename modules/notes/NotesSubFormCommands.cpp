// The note commands of the notes side list: its pop-up menu and actions,
// when each is available, and what each does to the selected notes.
#include "modules/notes/NotesSubForm.h"

#include "core/db/schema/Database.h"
#include "core/items/Invitations.h"
#include "core/items/ItemWrites.h"
#include "core/items/ModuleViews.h"
#include "core/items/ItemOperations.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/CalendarDlg.h"
#include "modules/frames/PropertiesDlg.h"
#include "modules/notes/NoteProp.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>

// The hooks start out empty, and the command that uses one tests it first. A set hook replaces the
// real window or dialog altogether. NewNoteDialogHook must also report whether the note was
// stored, since AddNote goes on only with a note that was.
std::function<void(const QString&, TUndoStack*)> TNotesSubForm::EditItemsHook;
std::function<bool(TNote&)> TNotesSubForm::NewNoteDialogHook;
std::function<void()> TNotesSubForm::PrintSelectedHook;

namespace {

// May return null, so callers test the result before they use it. With no main window and no hook,
// commands such as Edit, Go to and Print then simply do nothing.
IMainWindow* SubCommandsMainForm() {
    return ShellMainWindow();
}

// An action of the pane captioned with language text Text (its Tag -Text).
QAction* NewSubAction(QWidget* Owner, const char* Name, int Text) {
    auto* action = new QAction(GetLangStr(Text), Owner);
    action->setObjectName(QString::fromLatin1(Name));
    SetTag(action, -Text);
    return action;
}

QMenu* NewSubMenu(QWidget* Owner, const char* Name, int Text) {
    auto* menu = new QMenu(GetLangStr(Text), Owner);
    menu->setObjectName(QString::fromLatin1(Name));
    SetTag(menu->menuAction(), -Text);
    return menu;
}

} // namespace

void TNotesSubForm::ShowError(const QString& Text) {
    AddLog(Text);
    ShowMessageBoxOwned(this, Text, GetLangStr(80), MB_OK | MB_ICONERROR);
}

// ---- Building -----------------------------------------------------------------------------------

void TNotesSubForm::BuildCommands() {
    // NotePM and NotesVT, with its selection model, must exist before this runs: the menu is
    // filled and the signals are connected further down. FView may still be unset, because the
    // closing UpdateCommands returns at once without it.
    EditAction = NewSubAction(this, "Edit", 1904);
    AddAction = NewSubAction(this, "Add", 2222);
    AddAsChildAction = NewSubAction(this, "AddAsChild", 1921);
    AddAsSiblingAction = NewSubAction(this, "AddAsSibling", 440);
    DeleteAction = NewSubAction(this, "Delete", 1908);
    DeleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    CutAction = NewSubAction(this, "Cut", 113);
    CutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    CopyAction = NewSubAction(this, "Copy", 114);
    CopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    CopyLinkAction = NewSubAction(this, "CopyLink", 118);
    PasteAction = NewSubAction(this, "Paste", 115);
    PasteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    SaveAsAppointmentAction = NewSubAction(this, "SaveAsAppointment", 131);
    SaveTaskAction = NewSubAction(this, "SaveTask", 132);
    SendMailAction = NewSubAction(this, "SendMail", 204);
    PrintAction = NewSubAction(this, "Print", 3514);
    ReadOnlyAction = NewSubAction(this, "ReadOnly", 3456);
    ReadOnlyAction->setCheckable(true);
    // Reached by its shortcut only: the action stays out of every menu.
    AccessToggleAction = new QAction(this);
    AccessToggleAction->setObjectName(QStringLiteral("AccessToggle"));
    AccessToggleAction->setCheckable(true);
    // One table ties each action to its handler, so that they all get the same shortcut scope and
    // the same error handling in the loop below. An action left out of it would show in the menu
    // but do nothing when chosen.
    const std::pair<QAction*, void (TNotesSubForm::*)()> handlers[] = {
        {EditAction, &TNotesSubForm::EditMIClick},
        {AddAction, &TNotesSubForm::AddMIClick},
        {AddAsChildAction, &TNotesSubForm::AddChildMIClick},
        {AddAsSiblingAction, &TNotesSubForm::AddAsSiblingExecute},
        {DeleteAction, &TNotesSubForm::DeleteMIClick},
        {CutAction, &TNotesSubForm::CutMIClick},
        {CopyAction, &TNotesSubForm::CopyMIClick},
        {CopyLinkAction, &TNotesSubForm::CopyLinkMIClick},
        {PasteAction, &TNotesSubForm::PasteMIClick},
        {SaveAsAppointmentAction, &TNotesSubForm::SaveAsAppointmentExecute},
        {SaveTaskAction, &TNotesSubForm::SaveTaskExecute},
        {SendMailAction, &TNotesSubForm::SendMailExecute},
        {PrintAction, &TNotesSubForm::PrintExecute},
        {ReadOnlyAction, &TNotesSubForm::ReadOnlyMIClick},
        {AccessToggleAction, &TNotesSubForm::AccessToggleExecute},
    };
    for (const auto& [action, handler] : handlers) {
        // The keys act while the pane has the focus, beside the main window's own.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut with this context works only while its action belongs to a widget that has
        // the focus or holds the focused child. Being in NotePM is not enough, so the action is
        // added to the pane itself.
        addAction(action);
        // Init-capture: clang before 16 cannot capture a structured binding.
        connect(action, &QAction::triggered, this, [this, handler = handler] {
            // Qt does not support exceptions passing through its signal code, so a failing command
            // ends here with a log entry and a message. SubFormConvert counts on this when it
            // throws its error on.
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                ShowError(QString::fromUtf8(e.what()));
            }
        });
    }

    // Shift+Del: the key's own action, since the Shift state of a key is
    // known to its shortcut only.
    auto* deleteOutright = new QAction(this);
    deleteOutright->setObjectName(QStringLiteral("DeleteOutright"));
    deleteOutright->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    deleteOutright->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(deleteOutright);
    connect(deleteOutright, &QAction::triggered, this, [this] {
        // UpdateCommands does not touch this action, so it stays enabled all the time. The state
        // of DeleteAction is asked instead, which holds the rules on focus, selection and
        // read-only notebooks.
        if (!DeleteAction->isEnabled()) return;
        try {
            // Goes straight to the deletion, past the focus handling and the modifier test of
            // DeleteMIClick: the shortcut itself already says that Shift was held.
            DeleteSelection(true);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    });

    // The menu.
    EditMI = EditAction;
    // The menu names point to the same action objects, not to copies. A state, text or visibility
    // set through either name shows in both places: NotePMPopup, for instance, changes the caption
    // of DeleteAction when it sets the text of DeleteMI.
    AddMI = AddAction;
    AddChildMI = AddAsChildAction;
    AddAsSiblingMI = AddAsSiblingAction;
    DeleteMI = DeleteAction;
    CutMI = CutAction;
    CopyMI = CopyAction;
    CopyLinkMI = CopyLinkAction;
    PasteMI = PasteAction;
    SendMailMI = SendMailAction;
    PrintMI = PrintAction;
    GoToItemMI = NewSubAction(this, "GoToItemMI", 8508);
    connect(GoToItemMI, &QAction::triggered, this, [this] { GoToItemMIClick(); });
    PropMI = NewSubAction(this, "PropMI", 184);
    connect(PropMI, &QAction::triggered, this, [this] { PropMIClick(); });
    NotePM->addAction(EditMI);
    NotePM->setDefaultAction(EditMI);
    NotePM->addAction(AddMI);
    NotePM->addAction(AddChildMI);
    NotePM->addAction(AddAsSiblingMI);
    NotePM->addAction(DeleteMI);
    NotePM->addAction(GoToItemMI);
    NotePM->addSeparator();
    NotePM->addAction(CutMI);
    NotePM->addAction(CopyMI);
    NotePM->addAction(CopyLinkMI);
    NotePM->addAction(PasteMI);
    NotePM->addSeparator();
    ConvertToSMI = NewSubMenu(NotePM, "ConvertToSMI", 6121);
    ConvertToAppointmentMI = SaveAsAppointmentAction;
    ConvertToTaskMI = SaveTaskAction;
    ConvertToSMI->addAction(ConvertToAppointmentMI);
    ConvertToSMI->addAction(ConvertToTaskMI);
    NotePM->addMenu(ConvertToSMI);
    NotePM->addAction(SendMailMI);
    NotePM->addAction(PrintMI);
    NotePM->addSeparator();
    TagsMI = NewSubMenu(NotePM, "TagsMI", 225);
    TagsAddMI = TagsMI->addAction(GetLangStr(46));
    SetTag(TagsAddMI, -46);
    connect(TagsAddMI, &QAction::triggered, this, [this] { TagsAddMIClick(); });
    TagsEditMI = TagsMI->addAction(GetLangStr(8606));
    SetTag(TagsEditMI, -8606);
    connect(TagsEditMI, &QAction::triggered, this, [this] { TagsEditMIClick(); });
    TagsMI->addSeparator();
    TagsRemoveAllMI = TagsMI->addAction(GetLangStr(8607));
    SetTag(TagsRemoveAllMI, -8607);
    connect(TagsRemoveAllMI, &QAction::triggered, this, [this] { TagsRemoveAllMIClick(); });
    TagsMI->addSeparator();
    // The tag entries are filled in each time the submenu opens, because they depend on the notes
    // selected at that moment. Only the fixed entries are made here.
    connect(TagsMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
    NotePM->addMenu(TagsMI);
    MoveToListMI = NewSubMenu(NotePM, "MoveToListMI", 1976);
    CopyToListMI = NewSubMenu(NotePM, "CopyToListMI", 1977);
    for (QMenu* menu : {MoveToListMI, CopyToListMI}) {
        menu->addSeparator();
        QAction* add = menu->addAction(GetLangStr(1940));
        // The negative tag also marks this entry for MoveListMIClick: a tag above 0 is taken as
        // the id of a notebook, and any other, such as -1940, as the wish to create one first.
        SetTag(add, -1940);
        connect(add, &QAction::triggered, this, [this, add] { MoveListMIClick(add); });
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { ListsMIPopup(menu); });
        NotePM->addMenu(menu);
    }
    NotePM->addSeparator();
    NotePM->addSeparator();
    NotePM->addAction(PropMI);
    // The private toggle's entry: never shown.
    AccessToggleMI = new QAction(NotePM);
    AccessToggleMI->setVisible(false);
    NotePM->addAction(AccessToggleMI);
    connect(NotePM, &QMenu::aboutToShow, this, [this] { NotePMPopup(); });

    // The action framework's part: the states follow the focus, the
    // selection and the clipboard.
    NotesVT->installEventFilter(this);
    // Setting a model on a Qt view gives it a new selection model, so these two connections hold
    // only for the model that is set now. If NotesVT got another model later, they would have to
    // be made again.
    connect(NotesVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });
    connect(NotesVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateCommands(); });
    // The clipboard belongs to the application and outlives the pane. Passing the pane as the
    // context object makes Qt drop the connection when the pane is destroyed.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { UpdateCommands(); });
    // Has to come last: the handlers use the actions and also ConvertToSMI, which is created only
    // with the menu.
    UpdateCommands();
}

// ---- Availability ---------------------------------------------------------------------------

bool TNotesSubForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Qt has already moved the focus when it sends either event, so the hasFocus() tests in the
    // handlers see the new state. The filter only watches; the event goes on to the tree.
    if (Watched == NotesVT && (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut))
        UpdateCommands();
    return TSyncForm::eventFilter(Watched, Event);
}

int TNotesSubForm::SelectedNoteCount() const {
    int count = 0;
    for (const QModelIndex& row : NotesVT->selectionModel()->selectedRows())
        if (NoteOfNode(row)) ++count;
    return count;
}

void TNotesSubForm::UpdateCommands() {
    // The selection, focus and clipboard signals may come while the pane has no note view. The
    // handlers reach into the view and the tree, so there is nothing to work out until both exist.
    if (!FView || !NotesVT) return;
    EditUpdate();
    AddAction->setEnabled(true);
    AddAsChildUpdate();
    DeleteUpdate();
    CopyUpdate();
    PasteUpdate();
    // Must run before SaveTaskUpdate, which reads the visibility this handler gives the
    // appointment action.
    SendMailUpdate();
    SaveTaskUpdate();
    ReadOnlyUpdate();
    AccessToggleUpdate();
}

void TNotesSubForm::EditUpdate() {
    const int selected = SelectedNoteCount();
    // Between 1 and 15 notes can be opened at once: with 0 or 16 selected the command is off.
    // EditMIClick does not check the upper limit again.
    EditAction->setEnabled(NotesVT->hasFocus() && selected >= 1 && selected <= 15);
}

void TNotesSubForm::AddAsChildUpdate() {
    // Focused row and selection are separate things in a Qt view, so both are asked for: the new
    // note is placed by the focused row, while the selection must be exactly one note.
    const bool enabled = NotesVT->hasFocus() && !IsCurrentTreeReadOnly() && NotesVT->currentIndex().isValid() &&
                         SelectedNoteCount() == 1;
    AddAsChildAction->setEnabled(enabled);
    AddAsSiblingAction->setEnabled(enabled);
}

void TNotesSubForm::DeleteUpdate() {
    TDatabase* db = MainDatabase();
    // On a server a single read-only note in the selection turns the command off. On a local
    // database it stays on, and DeleteSelection sorts out the read-only notes by asking the user.
    const bool notes = SelectedNoteCount() >= 1 && !IsCurrentTreeReadOnly() &&
                       !(db && db->NetworkDB() && SelectionHasReadOnly(NotesVT));
    if (!NotesVT->hasFocus()) {
        // The focused text control takes the command when it can; the
        // rename editor's Delete (from a menu, the key stays in the editor)
        // deletes the notes.
        QWidget* focused = QApplication::focusWidget();
        const bool renaming = focused && NotesVT->isAncestorOf(focused);
        DeleteAction->setEnabled(renaming ? notes : EditCanDelete());
        // Cutting text needs both halves, copying and deleting: a read-only field with marked text
        // may allow the first but not the second. This holds during a rename too, where Delete
        // goes to the notes but Cut stays with the editor.
        CutAction->setEnabled(EditCanCopy() && EditCanDelete());
        return;
    }
    DeleteAction->setEnabled(notes);
    CutAction->setEnabled(notes);
}

void TNotesSubForm::CopyUpdate() {
    const bool tree = NotesVT->hasFocus() && SelectedNoteCount() >= 1;
    // With the focus in the tree only selected notes count; elsewhere the focused text control
    // decides. Copying links and printing have no meaning for a text control, so the next two
    // lines use the tree's part alone.
    CopyAction->setEnabled(tree || (!NotesVT->hasFocus() && EditCanCopy()));
    CopyLinkAction->setEnabled(tree);
    PrintAction->setEnabled(tree);
}

void TNotesSubForm::PasteUpdate() {
    if (!NotesVT->hasFocus()) {
        PasteAction->setEnabled(EditCanPaste());
        return;
    }
    PasteAction->setEnabled(ClipboardOffersNotes() && !IsCurrentTreeReadOnly());
}

void TNotesSubForm::SendMailUpdate() {
    const bool any = SelectedNoteCount() >= 1;
    SendMailAction->setEnabled(any);
    // Events are made by the calendar's editor: without it the command is hidden.
    SaveAsAppointmentAction->setVisible(bool(TNotesForm::CreateTaskFromHook));
    SaveAsAppointmentAction->setEnabled(any);
}

void TNotesSubForm::SaveTaskUpdate() {
    // Two conditions must hold: the to-do module is switched on and something has registered to
    // make to-dos from notes. If either is missing, the command is hidden and not merely greyed.
    const bool visible = ModuleEnabled[miToDo] && bool(TNotesForm::CreateToDoFromHook);
    SaveTaskAction->setVisible(visible);
    SaveTaskAction->setEnabled(visible && NotesVT->currentIndex().isValid() && SelectedNoteCount() >= 1);
    // The submenu goes only when both of its entries are hidden. The appointment entry's
    // visibility was set by SendMailUpdate, which UpdateCommands calls just before.
    ConvertToSMI->menuAction()->setVisible(SaveAsAppointmentAction->isVisible() || visible);
}

void TNotesSubForm::ReadOnlyUpdate() {
    TNote* focused = GetFocusedNote();
    const int selected = SelectedNoteCount();
    // Offered for two or more selected notes when the focused one is writable or is read-only
    // through its own status. A focused note that is read-only for another reason hides the
    // command, since changing the status would not make it writable.
    const bool visible = focused && (!focused->GetReadOnly() || focused->GetStatusReadOnly()) && selected >= 1 &&
                         !IsCurrentTreeReadOnly() && selected != 1;
    ReadOnlyAction->setVisible(visible);
    // The test of visible has to stand before the use of focused: visible is false when there is
    // no focused note, and the evaluation then stops before the null pointer is reached.
    ReadOnlyAction->setEnabled(NotesVT->hasFocus() && visible && !focused->GetNetworkReadOnly());
    ReadOnlyAction->setChecked(visible && focused->GetStatusReadOnly());
}

void TNotesSubForm::AccessToggleUpdate() {
    TNote* focused = GetFocusedNote();
    const bool enabled = NotesVT->hasFocus() && NotesVT->currentIndex().isValid() && focused &&
                         !focused->GetReadOnly() && SelectedNoteCount() >= 1;
    AccessToggleAction->setEnabled(enabled);
    AccessToggleAction->setChecked(enabled && focused->GetStatus() == isPrivate);
}

void TNotesSubForm::NotePMPopup() {
    // Brings every action up to date before the menu shows, as a change of a note's status or of
    // the notebook raises none of the signals connected in BuildCommands.
    UpdateCommands();
    DeleteMI->setText(GetLangStr(1908));
    const QModelIndex focusedRow = NotesVT->currentIndex();
    TNote* focused = GetFocusedNote();
    const int selected = SelectedNoteCount();
    // Only the focused note is tested for being writable. When a move or copy is chosen,
    // MoveListMIClick takes just the writable notes of the selection, so read-only ones among them
    // stay where they are.
    const bool writable = focusedRow.isValid() && !IsQuickAddNode(focusedRow) && focused && !focused->GetReadOnly() &&
                          selected >= 1;
    TagsMI->menuAction()->setVisible(writable);
    MoveToListMI->menuAction()->setVisible(writable);
    CopyToListMI->menuAction()->setVisible(writable);
    PropMI->setVisible(selected == 1 && focusedRow.isValid());
    GoToItemMI->setEnabled(selected == 1);
}

// ---- Open ----------------------------------------------------------------------------------

void TNotesSubForm::EditMIClick() {
    // False asks for read-only notes as well, since a note can be opened without being changed.
    const QString ids = GetSelection(false);
    if (ids.isEmpty()) return;
    if (EditItemsHook) EditItemsHook(ids, FUndoStack);
    else if (IMainWindow* main = SubCommandsMainForm()) main->EditItems(ids, itNote, FUndoStack);
}

void TNotesSubForm::GoToItemMIClick() {
    TNote* note = GetFocusedNote();
    if (!note) return;
    if (SelectRecordHook) SelectRecordHook(note->idItem());
    else if (IMainWindow* main = SubCommandsMainForm()) main->SelectRecord(note->idItem());
}

void TNotesSubForm::PropMIClick() {
    if (TNote* note = GetFocusedNote()) ShowItemProperties(*note);
}

// ---- Add -----------------------------------------------------------------------------------

void TNotesSubForm::AddMIClick() {
    int index = -1;
    const QModelIndex focused = NotesVT->currentIndex();
    if (ArrangeBy == 0 && NoteOfNode(focused)) {
        // Right after the focused note's top-level note, in the order shown.
        StoreNodeIndexes(NotesVT);
        // StoreNodeIndexes and this store come before Index() is read, so that the position worked
        // out below matches the rows as shown and not an older order.
        FView->Notes().Store(false);
        // Climbs from a sub-note at any depth to the note at the top of its branch. If that note
        // has index 2, the new one gets 3 and lands right after the whole branch, not inside it.
        QModelIndex top = focused.siblingAtColumn(0);
        while (top.parent().isValid()) top = top.parent();
        if (TNote* note = NoteOfNode(top)) index = note->Index() + 1;
    }
    AddNote(QModelIndex(), index);
}

void TNotesSubForm::AddChildMIClick() {
    AddNote(NotesVT->currentIndex(), -1);
}

void TNotesSubForm::AddAsSiblingExecute() {
    int index = -1;
    const QModelIndex focused = NotesVT->currentIndex();
    if (ArrangeBy == 0 && NoteOfNode(focused)) {
        // As in AddMIClick the order is stored before Index() is read, but here the focused note
        // itself counts, not its top-level note: index 4 gives 5 under the same parent. In other
        // arrangements the index stays -1, as the sort decides the place.
        StoreNodeIndexes(NotesVT);
        FView->Notes().Store(false);
        index = NoteOfNode(focused)->Index() + 1;
    }
    // The parent is asked of the cell in column 0. For a top-level row it is invalid, AddNote then
    // finds no parent note and the new note goes to the top level too.
    AddNote(focused.isValid() ? focused.siblingAtColumn(0).parent() : QModelIndex(), index);
}

void TNotesSubForm::AddNote(const QModelIndex& ParentRow, int Index) {
    // 1.-4.
    TNote* parent = NoteOfNode(ParentRow);
    // Parent id 0 means a top-level note, and notebook -1 means that there is no current notebook
    // to suggest. An index of -1 likewise names no fixed place.
    TTreeInfo* tree = GetCurrentTree();
    TNote* note = AddNoteThroughDialog(FView->Notes(), parent ? parent->idItem() : 0,
                                       tree ? qint32(tree->idItem()) : -1, Index, [this](TNote& Note) {
                                           return NewNoteDialogHook
                                                      ? NewNoteDialogHook(Note)
                                                      : EditNoteProperties(Note, FNoteIcons.get(), FUndoStack, false);
                                       });
    // Null when the dialog did not store the note, for example after a cancel. Nothing has to be
    // reloaded or selected then.
    if (!note) return;
    const QString id = QString::number(note->idItem());
    if (Settings::Notes::FilterType <= 0) {
        // The user can pick another notebook in the dialog, so the stored note is asked where it
        // is. In the current notebook a plain load shows and selects it, hence the early return.
        if (note->idTree() == GetCurrentTreeID()) {
            LoadItems(id);
            return;
        }
        // The note went to another notebook: that one is made the current one before the trees are
        // rebuilt, or the new note would have no row for SelectNodesByIDs to find.
        FView->SetSelectedID(note->idTree());
        FView->Store();
        ReloadTrees();
    } else {
        // The notes module's filter falls back to all notes.
        Settings::Notes::FilterType = 0;
        UpdateData();
    }
    SelectNodesByIDs(NotesVT, id);
}

// ---- Delete --------------------------------------------------------------------------------

void TNotesSubForm::DeleteMIClick() {
    // The rename editor takes the Delete key itself, so the command comes
    // from a menu: the rename ends and the notes go. Any other text control
    // deletes its own selection.
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != NotesVT && NotesVT->isAncestorOf(focused))
        NotesVT->setFocus();
    else if (!NotesVT->hasFocus() && EditDelete())
        return;
    // Shift: deleted for good.
    DeleteSelection(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
}

void TNotesSubForm::DeleteSelection(bool Outright) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // Comparing the two lists tells whether read-only notes are selected. With 5, 7 and 9 selected
    // and 7 read-only, they are "5,9" and "5,7,9", and the user is asked whether to go on with the
    // rest. If none is writable, a warning ends the command.
    const QString writable = GetSelection(true);
    const QString all = GetSelection(false);
    bool asked = false;
    if (writable != all) {
        if (writable.isEmpty()) {
            ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return;
        }
        if (ShowMessageBoxOwned(this, GetLangStr(245), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        asked = true;
    }
    // The user answers one question at most: whoever has agreed to leave out the read-only notes
    // is not asked again. Otherwise the text depends on whether sub-notes would go along.
    if (!asked) {
        const int text = SelectionHasChildren(NotesVT) ? 409 : 408;
        if (ShowMessageBoxOwned(this, GetLangStr(text), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    // The writable notes with their writable subtrees.
    const QString ids = GetSelectedIDList(NotesVT, &FView->Notes(), 2).join(u',');
    if (ids.isEmpty()) return;
    // Asked before anything is deleted, so a refusal leaves all notes as they are.
    if (!AskCancelInvitationsForIDs(*db, ids)) return;
    // Read while the rows still exist; after the deletion the tree could not be asked reliably. An
    // id of 0 or less makes the load below run without a note to select.
    const qint64 next = GetFocusedItem(NotesVT);
    FView->Notes().DeleteItems(ids, !Outright, false);
    LoadItems(next > 0 ? QString::number(next) : QString());
}

// ---- Clipboard -----------------------------------------------------------------------------

bool TNotesSubForm::CopyToClipboard() {
    TDatabase* db = MainDatabase();
    if (!db) return false;
    return CopyNotesToClipboard(*db, GetSelection(false), GetSelectedIDList(NotesVT, &FView->Notes(), 0));
}

void TNotesSubForm::CopyMIClick() {
    // A focused text control gets the first try. Only if it has nothing to copy does the command
    // fall through to the selected notes; Cut and Paste follow the same pattern.
    if (!NotesVT->hasFocus() && EditCopy()) return;
    CopyToClipboard();
}

void TNotesSubForm::CutMIClick() {
    if (!NotesVT->hasFocus() && EditCut()) return;
    TDatabase* db = MainDatabase();
    // The copy must succeed before anything is deleted, because the clipboard is the place a paste
    // takes the notes from.
    if (!db || !CopyToClipboard()) return;
    // For good, not into the trash: a paste brings them back.
    const QString ids = GetSelectedIDList(NotesVT, &FView->Notes(), 2).join(u',');
    if (ids.isEmpty()) return;
    DeleteNotes(*db, ids, false);
    // DeleteNotes works on the database and is not handed the view's list, so the undo stack can
    // still take the notes from that list after the deletion.
    if (FUndoStack) FUndoStack->AddItems(ids, FView->Notes(), TItemAction::iaDelete);
}

void TNotesSubForm::CopyLinkMIClick() {
    CopySelectedLinks(NotesVT, true);
}

void TNotesSubForm::PasteMIClick() {
    if (!NotesVT->hasFocus() && EditPaste()) return;
    TDatabase* db = MainDatabase();
    if (!db || !ClipboardOffersNotes()) return;
    // The focused note becomes the parent only while something is selected. With a focus but no
    // selection the parent id is 0, and the notes are pasted at the top level.
    TNote* focused = SelectedNoteCount() > 0 ? GetFocusedNote() : nullptr;
    const qint64 parent = focused ? focused->idItem() : 0;
    // 2., 3., 5.: the pasted notes are stored, and copies join the pane's list
    // at once, so the reload shows and selects them.
    TNoteList pasted(*db);
    const QStringList ids = PasteNotesFromClipboard(pasted, GetTargetTreeID(), parent);
    if (ids.isEmpty()) return;
    // The local list is gone when this method returns, so the view's list gets entries of its own,
    // filled by Assign, and not the pointers.
    for (qsizetype i = 0; i < pasted.Count(); ++i) FView->Notes().AddNew()->Assign(*pasted.Get(i), true);
    // Selected, the first of them focused.
    LoadItems(ids.join(u','));
}

// ---- Print, mail, conversions ------------------------------------------------------------------

void TNotesSubForm::PrintExecute() {
    if (PrintSelectedHook) PrintSelectedHook();
    else if (IMainWindow* main = SubCommandsMainForm()) main->PrintSelected();
}

void TNotesSubForm::SendMailExecute() {
    TDatabase* db = MainDatabase();
    const QString ids = GetSelection(false);
    if (!db || ids.isEmpty()) return;
    TNote* focused = GetFocusedNote();
    // Only a single note lends its title to the mail. For several notes no one title would fit, so
    // an empty one is passed.
    SendNotesByMail(*db, ids, SelectedNoteCount() == 1 && focused ? focused->Title() : QString());
}

namespace {

// The selected rows' notes made into events or to-dos; several are stored
// silently and counted.
void SubFormConvert(TNotesSubForm& Form, bool ToTask) {
    TDatabase* db = MainDatabase();
    const QString ids = GetSelectedIDs(Form.NotesVT, false, false);
    // Empty parts are skipped because splitting an empty string would otherwise give one part:
    // "12,15,20" counts 3 and no selection counts 0.
    const qsizetype count = ids.split(u',', Qt::SkipEmptyParts).size();
    if (!db || count == 0) return;
    int made = 0;
    try {
        // The number made comes back through the reference and not as a return value, so it is
        // still known when the conversion throws halfway.
        ConvertNotesToItems(*db, ids, ToTask, made);
    } catch (...) {
        // With five notes selected and a failure after two, the user first learns that two were
        // made, then the error goes on to the action's handler, which shows it. For a single note
        // the error alone says enough.
        if (count > 1 && made > 0)
            ShowMessageBoxOwned(&Form, ConvertedNotesText(made), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        throw;
    }
    if (count > 1) ShowMessageBoxOwned(&Form, ConvertedNotesText(made), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

} // namespace

void TNotesSubForm::SaveAsAppointmentExecute() {
    SubFormConvert(*this, false);
}

void TNotesSubForm::SaveTaskExecute() {
    SubFormConvert(*this, true);
}

// ---- Tags ----------------------------------------------------------------------------------

void TNotesSubForm::TagsMIPopup() {
    FillTagsMenu(TagsMI, FView->Notes(), GetSelection(false), [this](QAction* Entry) { TagMIClick(Entry); });
}

void TNotesSubForm::TagMIClick(QAction* Entry) {
    if (!Entry) return;
    // Menus treat a single ampersand as the mark of a shortcut letter, so a tag's own ampersand is
    // doubled in the entry: "R&&D" is turned back into the tag "R&D".
    const QString tag = QString(Entry->text()).replace(QLatin1String("&&"), QLatin1String("&"));
    const QString ids = GetSelection(false);
    if (tag.isEmpty() || ids.isEmpty()) return;
    // Checked when every selected note had the tag: the click has flipped it.
    const bool hadEvery = Entry->isCheckable() && !Entry->isChecked();
    // If two of three selected notes have the tag, the entry starts unchecked, the click checks it
    // and the tag is added. The next click unchecks it and removes the tag from the selection. An
    // entry that cannot be checked always adds.
    if (hadEvery) FView->Notes().RemoveTag(tag, ids);
    else FView->Notes().AddTag(tag, ids);
    FView->Notes().Store(false);
    // The tags can show in the rows, and a row's height depends on them, so the heights are
    // measured again after the change.
    RemeasureRows();
}

void TNotesSubForm::TagsAddMIClick() {
    QString name;
    if (!CallEditTagProperties(this, name) || name.isEmpty()) return;
    // Lets waiting events, such as the repaint after the dialog closed, run first. The selection
    // is read only afterwards, since those events may have changed it.
    QCoreApplication::processEvents();
    const QString ids = GetSelection(false);
    if (ids.isEmpty()) return;
    FView->Notes().AddTag(name, ids);
    FView->Notes().Store(false);
    RemeasureRows();
}

void TNotesSubForm::TagsEditMIClick() {
    if (IMainWindow* main = SubCommandsMainForm()) main->TagExplorerExecute();
}

void TNotesSubForm::TagsRemoveAllMIClick() {
    const QString ids = GetSelection(false);
    if (ids.isEmpty()) return;
    FView->Notes().SetTags(QString(), ids);
    FView->Notes().Store(false);
    RemeasureRows();
}

// ---- Access --------------------------------------------------------------------------------

void TNotesSubForm::ReadOnlyMIClick() {
    TDatabase* db = MainDatabase();
    TNote* focused = GetFocusedNote();
    if (!db || !focused) return;
    // On a server only the notes the user may write; else the whole
    // selection, so read-only notes can be made writable again.
    const QString ids = GetSelection(db->NetworkDB());
    if (ids.isEmpty()) return;
    // The mark before the click (a checkable action flips before it runs).
    const bool readOnly = !focused->GetStatusReadOnly();
    // The undo stack takes the notes before the status is written, so that it keeps the old state.
    // The focused note sets the direction for the whole selection: if it is writable, the selected
    // notes become read-only, whatever each was before.
    if (FUndoStack) FUndoStack->AddItems(ids, FView->Notes(), TItemAction::iaModify);
    SetItemsReadOnly(*db, itNote, readOnly, ids);
}

void TNotesSubForm::AccessToggleExecute() {
    TDatabase* db = MainDatabase();
    TNote* focused = GetFocusedNote();
    if (!db || !focused) return;
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // The focused note decides for all: if it is private, the selection becomes public; with any
    // other status, it becomes private. Notes with mixed states thus end up alike.
    const TItemStatus status = focused->GetStatus() == isPrivate ? isPublic : isPrivate;
    if (FUndoStack) FUndoStack->AddItems(ids, FView->Notes(), TItemAction::iaModify);
    SetItemsStatus(*db, itNote, status, ids);
}

// ---- Notebooks -----------------------------------------------------------------------------

void TNotesSubForm::ListsMIPopup(QMenu* Menu) {
    TNote* focused = GetFocusedNote();
    FillNoteTreeMenu(Menu, [this](QAction* Entry) { MoveListMIClick(Entry); }, *FLists,
                     focused ? focused->idTree() : -1, true);
}

TTreeInfo* TNotesSubForm::AddNotebook() {
    // The entry joins the list before the dialog opens, as the dialog edits it in place. AddNew
    // appends, so after a cancel the last entry is the one to drop: with four notebooks before, it
    // is index 4.
    TTreeInfo* tree = FLists->AddNew();
    const bool ok = EditListProperties(*tree);
    if (ok) return tree;
    FLists->Delete(FLists->Count() - 1);
    return nullptr;
}

void TNotesSubForm::MoveListMIClick(QAction* Sender) {
    if (!Sender) return;
    TDatabase* db = MainDatabase();
    if (!db) return;
    // Both submenus share this handler, and only the menu that holds the entry tells a move from a
    // copy.
    const bool move = MoveToListMI->actions().contains(Sender);
    // The fixed entry makes a notebook first.
    const qint64 tag = MenuItemData(Sender).Tag;
    qint32 target = qint32(tag);
    if (target <= 0) {
        TTreeInfo* tree = AddNotebook();
        if (!tree) return;
        target = qint32(tree->idItem());
        // The new notebook is made the view's selected one here because the clicked entry carries
        // no notebook id, so the ListMIClick at the end cannot switch to it.
        FView->SetSelectedID(target);
    }
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    if (move) {
        MoveNotesToTree(*db, ids, target);
        // The list still holds the old notebooks: undo moves the notes back.
        if (FUndoStack) FUndoStack->AddItems(ids, FView->Notes(), TItemAction::iaModify);
    } else {
        TNoteList& notes = FView->Notes();
        // The loop runs over the ids and not over the list, which may grow as copies are added to
        // it. An id whose note is no longer in the list is skipped.
        for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) {
            auto* note = static_cast<TNote*>(notes.FindItem(id.toLongLong()));
            // The copy takes the pages and attachments, which the list never read.
            if (note && !note->GetReadOnly()) CopyNoteInto(*note, notes, target);
        }
        // One store after the loop writes all the copies together.
        notes.Store(false);
    }
    // An existing notebook's entry also works as a click in the notebook chooser, so the pane
    // follows the notes to their target. With an empty selection the method has returned earlier
    // and the pane stays where it is.
    if (tag > 0) ListMIClick(Sender);
}
