// The item commands of the tasks pane: the pop-up menu ToDoPM and its
// actions, when each is available, and what each does to the selected
// to-dos. The host windows call the same handlers while the pane's tree has
// the keyboard focus. Commands that change many rows do it by one statement
// per to-do and record the to-dos, as the pane still holds them, on the
// undo stack; the database's change alert then refreshes every pane.
#include "modules/today/ToDosSubFrm.h"

#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/CalendarDlg.h"
#include "modules/frames/PropertiesDlg.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TasksMoveDlg.h"
#include "core/items/ToDoColumns.h"
#include "modules/todo/ToDoCompletion.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoDlg.h"
#include "modules/todo/ToDoServices.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>
#include <set>

// While this is empty, Modifier() reads the real keyboard through QApplication. The hook is tested
// again on each call, so it can be set or cleared at any time.
std::function<Qt::KeyboardModifiers()> TToDosSubForm::ModifiersHook;

namespace {

// The negated text number becomes the tag: Edit, made from text 1904, gets -1904. MoveListMIClick
// depends on the sign, since it takes a tag above 0 as a list id and anything else as its fixed
// "new list" entry, which is built here from text 1940. A positive tag on such an entry would be
// taken for a list.
QAction* ToDoSubCmdAction(QObject* Owner, const char* Name, int Text, bool Checkable = false) {
    auto* action = new QAction(GetLangStr(Text), Owner);
    action->setObjectName(QString::fromLatin1(Name));
    SetTag(action, -Text);
    action->setCheckable(Checkable);
    return action;
}

QMenu* ToDoSubCmdMenu(QWidget* Owner, const char* Name, int Text) {
    auto* menu = new QMenu(GetLangStr(Text), Owner);
    menu->setObjectName(QString::fromLatin1(Name));
    SetTag(menu->menuAction(), -Text);
    return menu;
}

// The answer of the box is returned as it is. Callers compare it with IDYES, so closing the box by
// any other way counts as a refusal.
int ToDoSubCmdAsk(QObject* Owner, int Text) {
    return ShowMessageBoxOwned(Owner, GetLangStr(Text), GetLangStr(82), MB_YESNO | MB_ICONQUESTION);
}

// Every row below Node, at all depths.
void ToDoSubCmdRowsBelow(const QAbstractItemModel* Model, const QModelIndex& Node, QItemSelection& Rows) {
    // Adds a row before the rows under it, so the first range is the topmost child, which
    // DeleteMIClick makes the current row. Only column 0 is collected; the caller widens the
    // selection to whole rows by the Rows flag.
    for (int r = 0; r < Model->rowCount(Node); ++r) {
        const QModelIndex row = Model->index(r, 0, Node);
        Rows.select(row, row);
        ToDoSubCmdRowsBelow(Model, row, Rows);
    }
}

} // namespace

// ---- Building -----------------------------------------------------------------------------------

void TToDosSubForm::BuildToDoMenu() {
    ToDoPM = new QMenu(this);
    ToDoPM->setObjectName(QStringLiteral("ToDoPM"));
    // This object only owns the actions and gives them a named parent. It is no widget, so the
    // shortcuts work through the addAction calls on the pane further down.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    const auto action = [this](const char* Name, int Text, bool Checkable = false) {
        return ToDoSubCmdAction(ActionList1, Name, Text, Checkable);
    };
    EditAction = action("Edit", 1904);
    AddAction = action("Add", 132);
    AddAsChildAction = action("AddAsChild", 1935);
    AddAsSiblingAction = action("AddAsSibling", 440);
    DeleteAction = action("Delete", 1908);
    DeleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    GoToItemAction = action("GoToItem", 8508);
    CutAction = action("Cut", 113);
    CutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    CopyAction = action("Copy", 114);
    CopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    CopyLinkAction = action("CopyLink", 118);
    PasteAction = action("Paste", 115);
    PasteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    ShowInSchAction = action("ShowInSch", 1941, true);
    SaveAsAppointmentAction = action("SaveAsAppointment", 864);
    SaveNoteAction = action("SaveNote", 401);
    AdjustDatesAction = action("AdjustDates", 986);
    SendMailAction = action("SendMail", 204);
    PrintAction = action("Print", 3514);
    CompletedAction = action("Completed", 1914, true);
    HideComplAction = action("HideCompl", 1928, true);
    HideComplAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // Reached by their shortcuts only (set from the shortcut settings):
    // kept out of the menu rather than hidden, since a hidden action
    // takes no keys.
    AccessToggleAction = new QAction(ActionList1);
    AccessToggleAction->setObjectName(QStringLiteral("AccessToggle"));
    AccessToggleAction->setCheckable(true);
    ReadOnlyAction = action("ReadOnly", 3456, true);

    const std::pair<QAction*, std::function<void()>> handlers[] = {
        {EditAction, [this] { EditMIClick(); }},
        {AddAction, [this] { AddMIClick(); }},
        {AddAsChildAction, [this] { AddChildMIClick(); }},
        {AddAsSiblingAction, [this] { AddAsSiblingExecute(); }},
        {DeleteAction, [this] { DeleteMIClick(true); }},
        {GoToItemAction, [this] { GoToItemMIClick(); }},
        {CutAction, [this] { CutMIClick(); }},
        {CopyAction, [this] { CopyMIClick(); }},
        {CopyLinkAction, [this] { CopyLinkMIClick(); }},
        {PasteAction, [this] { PasteMIClick(); }},
        {ShowInSchAction, [this] { ShowInSchExecute(); }},
        {SaveAsAppointmentAction, [this] { SaveAsAppointmentExecute(); }},
        {SaveNoteAction, [this] { SaveNoteExecute(); }},
        {AdjustDatesAction, [this] { AdjustDatesExecute(); }},
        {SendMailAction, [this] { SendMailExecute(); }},
        {PrintAction, [this] { PrintExecute(); }},
        {CompletedAction, [this] { CompletedMIClick(); }},
        {HideComplAction, [this] { HideComplExecute(); }},
        {AccessToggleAction, [this] { AccessToggleExecute(); }},
        {ReadOnlyAction, [this] { ReadOnlyMIClick(); }},
    };
    for (const auto& [a, handler] : handlers) {
        // The keys act while the pane has the focus, beside the host's own.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The action has to sit on the pane itself. An action that is only in a pop-up menu would
        // not answer its keys with the pane's focus scope set above.
        addAction(a);
        // The handler is copied into the lambda, as the table is a local that is gone when this
        // method returns. Exceptions are caught here because Qt does not support letting them pass
        // through signal delivery; the user gets a message instead.
        connect(a, &QAction::triggered, this, [this, run = handler] {
            try {
                run();
            } catch (const std::exception& E) {
                ShowCommandError(QString::fromUtf8(E.what()));
            }
        });
    }
    // Shift+Del has an action of its own: the Del key's does not match it;
    // the handler reads the Shift state itself.
    auto* deleteOutright = new QAction(ActionList1);
    deleteOutright->setObjectName(QStringLiteral("DeleteOutright"));
    deleteOutright->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    deleteOutright->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(deleteOutright);
    connect(deleteOutright, &QAction::triggered, this, [this] {
        // UpdateCommands does not keep the enabled state of this action, so the rule is asked at
        // the moment of the key press. The false below keeps the key from starting the deletion of
        // a whole section.
        if (!DeleteUpdate()) return;
        try {
            DeleteMIClick(false);
        } catch (const std::exception& E) {
            ShowCommandError(QString::fromUtf8(E.what()));
        }
    });

    // The menu, in its order.
    GrCollapseMI = ToDoSubCmdAction(ToDoPM, "GrCollapseMI", 356);
    connect(GrCollapseMI, &QAction::triggered, this, [this] { GrCollapseExpand(false); });
    GrExpandMI = ToDoSubCmdAction(ToDoPM, "GrExpandMI", 357);
    connect(GrExpandMI, &QAction::triggered, this, [this] { GrCollapseExpand(true); });
    ToDoPM->addAction(GrCollapseMI);
    ToDoPM->addAction(GrExpandMI);
    ToDoPM->addSeparator();
    for (QAction* a : {EditAction, AddAction, AddAsChildAction, AddAsSiblingAction, DeleteAction, GoToItemAction})
        ToDoPM->addAction(a);
    ToDoPM->setDefaultAction(EditAction);
    ToDoPM->addSeparator();
    for (QAction* a : {CutAction, CopyAction, CopyLinkAction, PasteAction}) ToDoPM->addAction(a);
    ToDoPM->addSeparator();
    ToDoPM->addAction(ShowInSchAction);
    ConvertToSMI = ToDoSubCmdMenu(ToDoPM, "ConvertToSMI", 6121);
    ConvertToSMI->addAction(SaveAsAppointmentAction);
    ConvertToSMI->addAction(SaveNoteAction);
    ToDoPM->addMenu(ConvertToSMI);
    for (QAction* a : {AdjustDatesAction, SendMailAction, PrintAction}) ToDoPM->addAction(a);
    ToDoPM->addSeparator();
    PriorityMI = ToDoSubCmdMenu(ToDoPM, "PriorityMI", 1915);
    connect(PriorityMI, &QMenu::aboutToShow, this, [this] { PriorityMIPopup(PriorityMI); });
    ToDoPM->addMenu(PriorityMI);
    ToDoPM->addAction(CompletedAction);
    CategoryMI = ToDoSubCmdMenu(ToDoPM, "CategoryMI", 1916);
    connect(CategoryMI, &QMenu::aboutToShow, this, [this] { CategoryMIPopup(CategoryMI); });
    ToDoPM->addMenu(CategoryMI);
    TagsMI = ToDoSubCmdMenu(ToDoPM, "TagsMI", 225);
    QAction* tagsAdd = ToDoSubCmdAction(TagsMI, "TagsAddMI", 46);
    connect(tagsAdd, &QAction::triggered, this, [this] { TagsAddMIClick(); });
    QAction* tagsEdit = ToDoSubCmdAction(TagsMI, "TagsEditMI", 8606);
    connect(tagsEdit, &QAction::triggered, this, [this] { TagsEditMIClick(); });
    QAction* tagsRemoveAll = ToDoSubCmdAction(TagsMI, "TagsRemoveAllMI", 8607);
    connect(tagsRemoveAll, &QAction::triggered, this, [this] { TagsRemoveAllMIClick(); });
    TagsMI->addAction(tagsAdd);
    TagsMI->addAction(tagsEdit);
    TagsMI->addSeparator();
    TagsMI->addAction(tagsRemoveAll);
    TagsMI->addSeparator();
    connect(TagsMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
    ToDoPM->addMenu(TagsMI);
    MoveToListMI = ToDoSubCmdMenu(ToDoPM, "MoveToListMI", 1976);
    CopyToListMI = ToDoSubCmdMenu(ToDoPM, "CopyToListMI", 1977);
    for (QMenu* menu : {MoveToListMI, CopyToListMI}) {
        menu->addSeparator();
        QAction* add = ToDoSubCmdAction(menu, menu == MoveToListMI ? "TBXItem1" : "TBXItem2", 1940);
        menu->addAction(add);
        // The entry passes itself as the sender. MoveListMIClick finds out from the menu that
        // contains it whether to move or to copy, so the same handler serves both menus.
        connect(add, &QAction::triggered, this, [this, add] { MoveListMIClick(add); });
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { ListsMIPopup(menu); });
        ToDoPM->addMenu(menu);
    }
    ToDoPM->addSeparator();
    ToDoPM->addAction(HideComplAction);
    ToDoPM->addSeparator();
    PropMI = ToDoSubCmdAction(ToDoPM, "PropMI", 184);
    connect(PropMI, &QAction::triggered, this, [this] { PropMIClick(); });
    ToDoPM->addAction(PropMI);
    // The private toggle's entry: never shown.
    AccessToggleMI = new QAction(ToDoPM);
    AccessToggleMI->setObjectName(QStringLiteral("AccessToggleMI"));
    AccessToggleMI->setVisible(false);
    ToDoPM->addAction(AccessToggleMI);

    // The states follow the selection and the clipboard; the menu and the
    // hosts ask again as they open.
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });
    // Both signals are needed: the rules read the number of selected rows and also the focused
    // to-do, and the current row can move without the selection changing, as with setCurrentIndex
    // and NoUpdate.
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateCommands(); });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { UpdateCommands(); });
}

// ---- Shared pieces -------------------------------------------------------------------------------

bool TToDosSubForm::TreeFocused() const {
    // True only while the tree itself has the focus. While a title editor inside it holds the
    // keyboard this is false, and so are the rules built on it, such as EditUpdate and CopyUpdate.
    return ToDosVT && ToDosVT->hasFocus();
}

int TToDosSubForm::SelectedNodeCount() const {
    // Counts selected rows once each, however many columns they have, and does not look at what a
    // row holds. A tree not yet built gives 0, so callers need no null test of their own.
    return ToDosVT && ToDosVT->selectionModel() ? int(ToDosVT->selectionModel()->selectedRows().size()) : 0;
}

bool TToDosSubForm::ShownListWritable() const {
    // A shown id without an entry in FLists counts as not writable, which turns off deleting,
    // pasting and adding children rather than letting them run against an unknown list.
    auto* list = static_cast<TTreeInfo*>(FLists->FindItem(ShownListID()));
    return list && !list->GetReadOnly();
}

bool TToDosSubForm::Modifier(Qt::KeyboardModifier Key) const {
    const Qt::KeyboardModifiers mods = ModifiersHook ? ModifiersHook() : QApplication::keyboardModifiers();
    return mods & Key;
}

void TToDosSubForm::ShowCommandError(const QString& Text) {
    // The log line is written first, so the error is on record even while the message box waits
    // for an answer.
    AddLog(QStringLiteral("ToDosSubForm: ") + Text);
    ShowMessageBoxOwned(this, Text, GetLangStr(81), MB_OK | MB_ICONERROR);
}

QString TToDosSubForm::SelectionForFlags() {
    TDatabase* db = MainDatabase();
    return GetSelection(db && db->NetworkDB());
}

int TToDosSubForm::AskChangeInvitations(const QString& IDs) {
    // Callers ask before they write, because the answer 2 must leave the to-dos untouched. They
    // call SendChangeInvitations only after the write, when the answer was 6, so that the change
    // is in the database by then.
    return AskToDosChangeInvitations(FView->ToDos(), IDs, AskSendInvitationsHook);
}

void TToDosSubForm::SendChangeInvitations(const QString& IDs) {
    if (TDatabase* db = MainDatabase()) SendToDosChangeInvitations(*db, IDs, SendInvitationsHook);
}

// ---- Availability -------------------------------------------------------------------------------

void TToDosSubForm::UpdateCommands() {
    // EditAction is the first action BuildToDoMenu creates, so null here means that the menu has
    // not been built and there is nothing to set.
    if (!FView || !ToDosVT || !EditAction) return;
    // A load moves the selection many times: the states are set once after it.
    if (FLoading) {
        // However many selection changes a load causes, one timer is started, and the flag holds
        // back the others. The timer runs from the event loop; should a load still be running
        // then, the call lands here again and starts the next one. With the pane as context, the
        // timer's call is dropped if the pane is destroyed first.
        if (!FCommandsPending) {
            FCommandsPending = true;
            QTimer::singleShot(0, this, [this] {
                FCommandsPending = false;
                UpdateCommands();
            });
        }
        return;
    }
    EditAction->setEnabled(EditUpdate());
    // Needs no condition: a new to-do goes to the list from GetTargetListID, which falls back to
    // the default list when the shown one is missing or read-only.
    AddAction->setEnabled(true);
    AddAsChildAction->setEnabled(AddAsChildUpdate());
    AddAsSiblingAction->setEnabled(AddAsChildUpdate());
    DeleteAction->setEnabled(DeleteUpdate());
    CutAction->setEnabled(DeleteUpdate());
    GoToItemAction->setEnabled(SelectedNodeCount() == 1);
    const bool copy = CopyUpdate();
    for (QAction* a : {CopyAction, CopyLinkAction, PrintAction}) a->setEnabled(copy);
    PasteAction->setEnabled(PasteUpdate());
    ShowInSchUpdate(ShowInSchAction);
    const bool mail = SendMailUpdate();
    // Visibility and enabled state answer different questions. The entry is there only if
    // something has installed the hook that can send, and it is enabled only with a selection.
    SendMailAction->setVisible(bool(TToDosForm::SendItemsHook));
    SendMailAction->setEnabled(mail);
    SaveAsAppointmentAction->setVisible(ModuleEnabled[miCalendar].load() && bool(TToDosForm::CreateTaskFromHook));
    SaveAsAppointmentAction->setEnabled(mail);
    SaveNoteUpdate(SaveNoteAction);
    AdjustDatesAction->setEnabled(AdjustDatesUpdate());
    CompletedUpdate(CompletedAction);
    HideComplUpdate(HideComplAction);
    AccessToggleUpdate(AccessToggleAction);
    ReadOnlyUpdate(ReadOnlyAction);
}

bool TToDosSubForm::EditUpdate() const {
    const int selected = SelectedNodeCount();
    // Between 1 and 15 rows may be opened at once; 16 selected rows disable the command.
    // EditMIClick does not check the upper limit itself, so the limit holds only through the
    // disabled action.
    return TreeFocused() && selected >= 1 && selected <= 15;
}

bool TToDosSubForm::AddAsChildUpdate() const {
    TToDo* focused = GetFocusedToDo();
    // A child takes its place under one definite to-do, hence exactly one selected row. A
    // read-only category on the focused to-do rules it out even in a writable list. Adding a
    // sibling uses the same rule.
    return TreeFocused() && ShownListWritable() && focused && SelectedNodeCount() == 1 &&
           !focused->Category().GetReadOnly();
}

bool TToDosSubForm::DeleteUpdate() const {
    if (FSectionDeleteNode.isValid()) return true;
    if (!TreeFocused() || SelectedNodeCount() == 0 || !ShownListWritable()) return false;
    TDatabase* db = MainDatabase();
    // On a server database one read-only to-do in the selection disables the command. On a local
    // file it stays enabled, and DeleteMIClick sorts out the read-only ones and asks about the
    // rest.
    return !(db && db->NetworkDB() && SelectionHasReadOnly(ToDosVT));
}

bool TToDosSubForm::CopyUpdate() const {
    return TreeFocused() && SelectedNodeCount() > 0;
}

bool TToDosSubForm::PasteUpdate() const {
    return TreeFocused() && ClipboardOffersToDos() && ShownListWritable();
}

bool TToDosSubForm::AdjustDatesUpdate() const {
    TToDo* focused = GetFocusedToDo();
    return TreeFocused() && focused && !focused->GetReadOnly();
}

bool TToDosSubForm::SendMailUpdate() const {
    // Unlike CopyUpdate, this does not ask for the keyboard focus, so mailing and saving as an
    // appointment stay available while the focus is elsewhere.
    return SelectedNodeCount() > 0;
}

void TToDosSubForm::ShowInSchUpdate(QAction* Action) {
    if (!Action) return;
    TToDo* focused = GetFocusedToDo();
    Action->setVisible(focused != nullptr);
    Action->setChecked(focused && focused->ShowInSchedule());
    // One of the two times is enough. A to-do with neither start nor end has no place in a
    // schedule, so the command is disabled for it though still visible.
    Action->setEnabled(TreeFocused() && focused &&
                       (!focused->StartTime().IsEmpty() || !focused->EndTime().IsEmpty()));
}

void TToDosSubForm::SaveNoteUpdate(QAction* Action) {
    if (!Action) return;
    // The same interface is what ConvertSelection calls to create the note. Without it the entry
    // is hidden and not just disabled.
    const bool visible = ModuleEnabled[miNotes].load() && ShellInterface<INoteWindowsShell>() != nullptr;
    Action->setVisible(visible);
    Action->setEnabled(visible && GetFocusedToDo() && SelectedNodeCount() > 0);
}

void TToDosSubForm::CompletedUpdate(QAction* Action) {
    if (!Action) return;
    TToDo* focused = GetFocusedToDo();
    const bool enabled = focused && !focused->GetReadOnly();
    Action->setEnabled(enabled);
    // Only a full 100 counts as completed, so a to-do at 99 shows no check. CompletedMIClick makes
    // the same comparison, which keeps the check mark and the effect of the click in step.
    Action->setChecked(enabled && focused->Completion() == 100);
}

void TToDosSubForm::HideComplUpdate(QAction* Action) {
    if (Action) Action->setChecked(FView->HideCompleted());
}

void TToDosSubForm::AccessToggleUpdate(QAction* Action) {
    if (!Action) return;
    TToDo* focused = GetFocusedToDo();
    const bool enabled = TreeFocused() && focused && !focused->GetReadOnly() && SelectedNodeCount() > 0;
    Action->setEnabled(enabled);
    Action->setChecked(enabled && focused->GetStatus() == isPrivate);
}

void TToDosSubForm::ReadOnlyUpdate(QAction* Action) {
    if (!Action) return;
    TToDo* focused = GetFocusedToDo();
    const int selected = SelectedNodeCount();
    // A to-do read-only for another reason than its own mark cannot change here.
    bool visible = focused && (!focused->GetReadOnly() || focused->GetStatusReadOnly()) && selected > 0 &&
                   ShownListWritable();
    // With a single row selected, a read-only category hides the entry as well. With several rows
    // the category of the focused one does not decide.
    if (visible && selected == 1 && focused->Category().GetReadOnly()) visible = false;
    Action->setVisible(visible);
    // visible can be true only with a focused to-do, so the tests behind the && never use a null
    // pointer. A to-do that is read-only through the network still shows its mark but cannot
    // change it.
    Action->setEnabled(visible && TreeFocused() && !focused->GetNetworkReadOnly());
    Action->setChecked(visible && focused->GetStatusReadOnly());
}

// ---- The menu as it opens -----------------------------------------------------------------------

void TToDosSubForm::ToDoPMPopup(const QPoint& Pos) {
    // A right click on a group header is remembered, so Delete removes that whole section.
    const QModelIndex node = ToDosVT->indexAt(Pos).siblingAtColumn(0);
    // Set anew at each opening, so a header from an earlier menu is not carried over when the next
    // one opens on a to-do or on empty space. The persistent index follows its row and turns
    // invalid when the row is removed, after which DeleteUpdate no longer allows a section
    // deletion.
    FSectionDeleteNode = TreeFocused() && IsGroupHeaderNode(node) ? QPersistentModelIndex(node)
                                                                  : QPersistentModelIndex();
    // Collapse and expand only make sense over a group header.
    GrCollapseMI->setVisible(IsGroupHeaderNode(node));
    GrExpandMI->setVisible(IsGroupHeaderNode(node));
    // The delete entry is worded for a single to-do cancelled by its organizer, or one with
    // invited participants.
    TToDo* focused = GetFocusedToDo();
    const int selected = SelectedNodeCount();
    int deleteText = 1908;
    // The first match wins: a single to-do that is both cancelled by its organizer and has invited
    // participants gets text 6195, not 949. With several rows selected the usual text 1908 stays.
    if (selected == 1 && focused && focused->OrganizerCancelled()) deleteText = 6195;
    else if (selected == 1 && focused && HasInvitedParticipants(focused, true)) deleteText = 949;
    DeleteAction->setText(GetLangStr(deleteText));
    // Entries that change to-dos show only when the focused one is writable.
    const bool editable = focused && !focused->GetReadOnly() && selected > 0;
    // Copying is hidden together with moving, which fits MoveListMIClick: it works on the writable
    // selection and skips read-only to-dos in its copy branch too.
    for (QMenu* m : {PriorityMI, CategoryMI, TagsMI, MoveToListMI, CopyToListMI}) m->menuAction()->setVisible(editable);
    PropMI->setVisible(selected == 1 && focused);
    // Has to come after FSectionDeleteNode is set above, because DeleteUpdate reads it to enable
    // the entry over a group header.
    UpdateCommands();
    GoToItemAction->setEnabled(selected == 1);
}

// ---- Editors ------------------------------------------------------------------------------------

void TToDosSubForm::EditMIClick() {
    // Read-only to-dos are included, so they can be opened too. The ids go to the hook if one is
    // set, else to the main window; with neither, only a log line tells that nothing opened.
    const QString ids = GetSelection(false);
    if (ids.isEmpty()) return;
    if (EditToDosHook) EditToDosHook(ids, FUndoStack);
    else if (auto* main = ShellMainWindow()) main->EditItems(ids, itToDo, FUndoStack);
    else AddLog(QStringLiteral("ToDosSubForm: no to-do editor for %1").arg(ids));
}

void TToDosSubForm::NewToDo(qint64 idParent, qint32 NewIndex) {
    // The list is settled here for all three ways of adding. A parent of 0 puts the to-do at the
    // top level, and an index of -1 leaves its position open; only AddAsSiblingExecute passes a
    // definite index.
    const qint32 list = GetTargetListID();
    if (NewToDoHook) NewToDoHook(idParent, list, FUndoStack, NewIndex);
    else ShowNewToDoDialog(idParent, list, FUndoStack, NewIndex);
}

void TToDosSubForm::AddMIClick() {
    NewToDo(0, -1);
}

void TToDosSubForm::AddChildMIClick() {
    if (TToDo* focused = GetFocusedToDo()) NewToDo(focused->idItem(), -1);
}

void TToDosSubForm::AddAsSiblingExecute() {
    // The new to-do goes after the focused one in the manual order shown.
    StoreNodeIndexes(ToDosVT);
    // Read after StoreNodeIndexes, so that Index() below matches the order on the screen and not
    // one from before the rows were last rearranged.
    TToDo* focused = GetFocusedToDo();
    if (!focused) {
        NewToDo(0, -1);
        return;
    }
    // With the focused to-do at index 4, the new one gets the same parent and index 5, right
    // behind it.
    NewToDo(focused->idParent(), focused->Index() + 1);
}

void TToDosSubForm::GoToItemMIClick() {
    // Works on the focused to-do alone, whatever else is selected, since the tasks module is asked
    // to show one record.
    TToDo* todo = GetFocusedToDo();
    if (!todo) return;
    if (GoToItemHook) GoToItemHook(todo->idItem());
    else if (auto* main = ShellMainWindow()) main->SelectRecord(todo->idItem());
    else AddLog(QStringLiteral("ToDosSubForm: no tasks module to show to-do %1").arg(todo->idItem()));
}

void TToDosSubForm::PropMIClick() {
    if (TToDo* focused = GetFocusedToDo()) ShowItemProperties(*focused);
}

// ---- Delete, cut, copy, paste -------------------------------------------------------------------

void TToDosSubForm::DeleteMIClick(bool FromMenu) {
    // With Shift held the to-dos are deleted for good instead of going to the trash.
    const bool toTrash = !Modifier(Qt::ShiftModifier);
    const QPersistentModelIndex section = FSectionDeleteNode;
    // Cleared at once and not at the end, as the method can return at several questions. A header
    // left behind would make DeleteUpdate report true and turn a later menu deletion into the
    // deletion of that section.
    FSectionDeleteNode = QPersistentModelIndex();
    TToDoList& todos = FView->ToDos();
    bool asked = false;
    // Opened over a group header, the menu deletes the whole section: select every row below it.
    if (FromMenu && section.isValid()) {
        if (ToDoSubCmdAsk(this, 358) != IDYES) return;
        // Spares the user the general confirmation further down. The question about read-only
        // to-dos can still follow, because it is about something else.
        asked = true;
        QItemSelection rows;
        ToDoSubCmdRowsBelow(FToDosModel, QModelIndex(section).siblingAtColumn(0), rows);
        if (rows.isEmpty()) return;
        // From here on the section is handled like a selection made by hand: everything below
        // reads the tree's selection and not the header.
        ToDosVT->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Moves the focus into the section and leaves the selection as it is. GetFocusedItem is
        // asked later for the to-do to focus after the deletion.
        ToDosVT->selectionModel()->setCurrentIndex(rows.first().topLeft(), QItemSelectionModel::NoUpdate);
    }
    if (SelectedNodeCount() == 0) return;
    // Read-only to-dos stay; when some are selected, ask once whether to delete the others.
    const QString writable = GetSelection(true);
    // The two lists are equal when nothing read-only is selected. With three to-dos selected and
    // one of them read-only, they hold two and three ids and the question comes up; with all three
    // read-only, the first is empty and only a warning is shown.
    if (writable != GetSelection(false)) {
        if (writable.isEmpty()) {
            ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return;
        }
        if (ToDoSubCmdAsk(this, 245) != IDYES) return;
        asked = true;
    }
    // Unless already asked, confirm, with a different question when sub-tasks go too.
    if (!asked && ToDoSubCmdAsk(this, SelectionHasChildren(ToDosVT) ? 1930 : 1911) != IDYES) return;
    // Take the writable to-dos with their sub-tasks; participants may be told of the cancellation.
    const QString ids = GetSelectedIDList(ToDosVT, &todos, 2).join(u',');
    TDB& db = todos.DB();
    // The list can be empty although writable was not, because a to-do with read-only ones below
    // it stays as well. Backing out of the invitation question ends the command here, before the
    // tree or the database has been touched.
    if (ids.isEmpty() || !AskCancelInvitationsForIDs(db, ids)) return;
    // Has to be asked while the rows still exist, as the tree is emptied next. 0 means that no
    // to-do is left to focus.
    const qint64 next = GetFocusedItem(ToDosVT);
    // Empty the tree first so no row points at a freed to-do; it is rebuilt whether the
    // deletion succeeds or not.
    FToDosModel->removeRows(0, FToDosModel->rowCount());
    try {
        TWriteTransaction tr(db);
        // The deletion and its store share one transaction, so the database gets both or, if
        // either throws before Commit, neither is committed.
        todos.DeleteItems(ids, toTrash, true);
        todos.Store(true);
        tr.Commit();
    } catch (...) {
        // DeleteItems may already have changed the list in memory when the failure came. The list
        // is therefore emptied and read again from the database before rows are built from it, and
        // the exception then goes on to the caller; for the pane's own actions that is the wrapper
        // which shows it.
        todos.Clear();
        todos.LoadAll();
        LoadItems(QString());
        throw;
    }
    // Rebuild the tree, focusing the to-do picked before the deletion.
    LoadItems(next != 0 ? QString::number(next) : QString());
}

bool TToDosSubForm::CopyMIClick() {
    TDatabase* db = MainDatabase();
    if (!db) return false;
    // Two lists go to the clipboard function: the to-dos actually selected, and those together
    // with their sub-tasks. If the second comes back empty, the first stands in for it. CutMIClick
    // relies on the result to know whether it may delete.
    const QString selected = GetSelection(false);
    if (selected.isEmpty()) return false;
    const QString withChildren = GetSelectedIDList(ToDosVT, &FView->ToDos(), 0).join(u',');
    return CopyToDosToClipboard(*db, selected, withChildren.isEmpty() ? selected : withChildren);
}

void TToDosSubForm::CutMIClick() {
    TDatabase* db = MainDatabase();
    // The copy is made as part of the condition. If the clipboard does not take the to-dos,
    // nothing is deleted, since a cut to-do skips the trash and the clipboard would be the way to
    // paste it back.
    if (!db || !CopyMIClick()) return;
    TToDoList& todos = FView->ToDos();
    // Read-only to-dos, and those with read-only ones below, stay.
    const QString ids = GetSelectedIDList(ToDosVT, &todos, 2).join(u',');
    // With nothing but read-only to-dos selected, the command ends here as a plain copy.
    if (ids.isEmpty()) return;
    const qint64 next = GetFocusedItem(ToDosVT);
    // Recorded as they are before they go: undo brings them back.
    if (FUndoStack) FUndoStack->AddItems(ids, todos, TItemAction::iaDelete);
    // The rows refer to to-dos that are about to leave the list, so they go first. LoadItems at
    // the end builds the tree anew from what is left.
    FToDosModel->removeRows(0, FToDosModel->rowCount());
    // Gone for good, not to the trash: a paste brings them back.
    DeleteToDos(*db, ids, false);
    // DeleteToDos was given the database and the ids but not the pane's list, so the same to-dos
    // are taken out of the list here. They are collected first and removed in one call, because
    // removing them one at a time would shift the indexes; ids not found are passed over.
    QSet<const TVexaItem*> gone;
    for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
        if (const qsizetype at = todos.IndexOfItem(id.toLongLong()); at >= 0) gone.insert(todos.Get(at));
    todos.Delete(gone);
    LoadItems(next != 0 ? QString::number(next) : QString());
}

void TToDosSubForm::CopyLinkMIClick() {
    if (CopyUpdate()) CopySelectedLinks(ToDosVT, true);
}

void TToDosSubForm::PasteMIClick() {
    TDatabase* db = MainDatabase();
    // The clipboard is checked again because the handler can be called directly, without the state
    // PasteUpdate gave the action. Nothing is pasted while the database reports a running
    // transaction.
    if (!db || db->InTransaction(1) || !ClipboardOffersToDos()) return;
    // Paste under the focused to-do; below a day header, onto that header's day.
    qint64 idParent = 0;
    // Stays empty unless a day header is found below, so pasting without date groups passes no day
    // on.
    TDateTime day;
    const QModelIndex focused = ToDosVT->currentIndex().siblingAtColumn(0);
    if (focused.isValid()) {
        if (TToDo* todo = ToDoOfNode(focused)) idParent = todo->idItem();
        // Group headers are top-level rows, so the climb goes up to the outermost parent. A
        // focused sub-task two levels below a day header gives both results: itself as the parent
        // and the header's day. A header of another kind leaves the day empty, since only a day
        // header holds one day number in its user data.
        QModelIndex top = focused;
        while (top.parent().isValid()) top = top.parent();
        if (NodeMark(top) == DayGroupHeaderMark) day = TDateTime(top.data(Qt::UserRole).toInt());
    }
    // The day sets the start date in date modes 3 and 4, the due date otherwise.
    const int mode = FView->DateMode();
    const QString ids = PasteToDosFromClipboard(*db, GetTargetListID(), idParent, day, mode == 3 || mode == 4,
                                                nullptr, FUndoStack);
    // No ids means that nothing was pasted, and the tree with its selection stays as it is.
    if (ids.isEmpty()) return;
    // The pasted to-dos join the pane's list and are shown selected.
    FView->ToDos().Load(ids);
    LoadItems(ids);
}

// ---- One attribute of the selection -------------------------------------------------------------

void TToDosSubForm::ShowInSchExecute() {
    TDatabase* db = MainDatabase();
    TToDo* focused = GetFocusedToDo();
    if (!db || !focused) return;
    const QString ids = SelectionForFlags();
    if (ids.isEmpty()) return;
    // The focused to-do decides for the whole selection: if it is shown in the schedule, all
    // selected ones are taken out, even those that were not in it, and the other way round. They
    // are not flipped one by one.
    UpdateToDosShowInSch(*db, ids, !focused->ShowInSchedule());
    // The statement before this went to the database by id, so the objects in the pane's list
    // still hold the old values, and those are what undo needs. Changing the objects before this
    // line would record the new values instead. The other commands with this pattern depend on the
    // same order.
    if (FUndoStack) FUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
}

void TToDosSubForm::PriorityMIPopup(QMenu* Menu) {
    TToDo* focused = GetFocusedToDo();
    FillPriorityMenu(
        Menu, [this](QAction* Item) { PriorityMIClick(Item); }, TreeFocused() && !GetSelection(true).isEmpty(),
        focused);
}

void TToDosSubForm::PriorityMIClick(QAction* Item) {
    TDatabase* db = MainDatabase();
    if (!db || !Item) return;
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // Priorities run from -3 to 3, so a tag of 5 would be stored as 3.
    const int priority = std::clamp(int(MenuItemData(Item).Tag), -3, 3);
    const int answer = AskChangeInvitations(ids);
    // Cancelling must come before the update, since nothing below asks again or takes the change
    // back.
    if (answer == 2) return;
    UpdateToDosPriority(*db, ids, priority);
    if (FUndoStack) FUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
    if (answer == 6) SendChangeInvitations(ids);
}

void TToDosSubForm::CompletedMIClick() {
    TDatabase* db = MainDatabase();
    TToDo* focused = GetFocusedToDo();
    if (!db || !focused) return;
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // A completed focused to-do takes the whole selection back to 0.
    const int completion = focused->Completion() == 100 ? 0 : 100;
    const int answer = AskChangeInvitations(ids);
    if (answer == 2) return;
    // All ids get the same value. With the focused to-do at 40 and another at 100, both end at
    // 100; with the focused one at 100, both go to 0.
    SetToDosCompletion(*db, ids, completion);
    if (answer == 6) SendChangeInvitations(ids);
}

void TToDosSubForm::CategoryMIPopup(QMenu* Menu) {
    const bool any = !GetSelection(true).isEmpty();
    TToDo* focused = GetFocusedToDo();
    // A category id of -1 marks no entry. It is passed when there is no focused to-do or when
    // nothing selected is writable.
    FillCategoryMenu(
        Menu, [this](QAction* Item) { CategoryMIClick(Item); }, *FCategories,
        any && focused ? focused->Category().idCategory() : -1, TreeFocused() && any,
        [this](QAction*) { EditCategorTBXMIClick(); });
}

void TToDosSubForm::SetCategoryOfSelection(qint32 idCategory) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // Shared by the menu and the category dialog. The selection is read here and not before the
    // dialog, so the category goes to what is selected after the dialog has closed.
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    UpdateToDosCategory(*db, ids, idCategory);
    if (FUndoStack) FUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
}

void TToDosSubForm::CategoryMIClick(QAction* Item) {
    if (Item) SetCategoryOfSelection(qint32(MenuItemData(Item).Tag));
}

void TToDosSubForm::EditCategorTBXMIClick() {
    TToDo* focused = GetFocusedToDo();
    qint32 id = focused ? focused->Category().idCategory() : -1;
    // The dialog marks the categories the selection carries, as in the tasks window.
    int chosen = id;
    const bool ok = ExecuteCategoryDialog(this, chosen, GetSelectedCategoryIDs(ToDosVT));
    // An id of 0 is applied like any other category, while -1, the starting value without a
    // focused to-do, changes nothing even if the dialog was confirmed.
    if (ok && chosen >= 0) SetCategoryOfSelection(chosen);
}

void TToDosSubForm::EditCategoryMIClick() {
    EditCategorTBXMIClick();
}

// ---- Tags -----------------------------------------------------------------------------------------

void TToDosSubForm::TagsMIPopup() {
    FillTagsMenu(TagsMI, FView->ToDos(), GetSelection(false), [this](QAction* Entry) { TagMIClick(Entry); });
}

void TToDosSubForm::TagMIClick(QAction* Item) {
    if (!Item) return;
    // Menu texts double an ampersand so that it is not taken as a key marker. An entry reading
    // "R&&D" stands for the tag "R&D", and without this step the doubled name would be stored.
    const QString tag = QString(Item->text()).replace(QLatin1String("&&"), QLatin1String("&"));
    // Tags are set on read-only to-dos too, unlike priority and category, which ask for the
    // writable selection.
    const QString ids = GetSelection(false);
    if (tag.isEmpty() || ids.isEmpty()) return;
    // Checked when every selected to-do had the tag: the click has flipped it.
    const bool hadEvery = Item->isCheckable() && !Item->isChecked();
    // If all three selected to-dos carry the tag, its entry was checked, the click unchecks it,
    // and the tag is removed from all three. If only two carry it, it is added for all.
    if (hadEvery) FView->ToDos().RemoveTag(tag, ids);
    else FView->ToDos().AddTag(tag, ids);
    // The tag was changed on the objects in the pane's list, so it reaches the database only by
    // this call. The commands that update by id need no such step.
    FView->ToDos().Store(false);
    // The height of a row also depends on its tags, so rows measured before may now be too low or
    // too high.
    RemeasureRows();
}

void TToDosSubForm::TagsAddMIClick() {
    QString name;
    if (!CallEditTagProperties(this, name) || name.isEmpty()) return;
    // The tag dialog's own messages (the new tag's store) come first.
    QCoreApplication::processEvents();
    // Read after the events have run, because they can reload the tree and change what is
    // selected.
    const QString ids = GetSelection(false);
    if (ids.isEmpty()) return;
    FView->ToDos().AddTag(name, ids);
    FView->ToDos().Store(false);
    RemeasureRows();
}

void TToDosSubForm::TagsEditMIClick() {
    if (auto* main = ShellMainWindow()) main->TagExplorerExecute();
    else if (ITagExplorerShell* explorer = ShellInterface<ITagExplorerShell>()) explorer->ShowTagExplorer();
}

void TToDosSubForm::TagsRemoveAllMIClick() {
    const QString ids = GetSelection(false);
    if (ids.isEmpty()) return;
    FView->ToDos().SetTags(QString(), ids);
    FView->ToDos().Store(false);
    RemeasureRows();
}

// ---- Lists ----------------------------------------------------------------------------------------

void TToDosSubForm::ListsMIPopup(QMenu* Menu) {
    TToDo* focused = GetFocusedToDo();
    FillToDoListMenu(
        Menu, [this](QAction* Entry) { MoveListMIClick(Entry); }, *FLists, focused ? focused->idList() : -1, true);
}

void TToDosSubForm::MoveListMIClick(QAction* Sender) {
    TDatabase* db = MainDatabase();
    if (!Sender || !db) return;
    // An entry found in the move menu means a move; any other sender is treated as a copy.
    const bool move = MoveToListMI->actions().contains(Sender);
    // The menu's fixed "new list" entry creates the target list first.
    const qint64 tag = MenuItemData(Sender).Tag;
    qint32 target = qint32(tag);
    // Reached by the fixed entry, whose tag is not positive. Entries for existing lists carry the
    // list id and skip this block.
    if (target <= 0) {
        TTreeInfo* list = FLists->AddNew();
        if (!EditListProperties(*list)) {
            // AddNew has put the unfinished list at the end, so cancelling the dialog takes off
            // the last one again. Anything that adds to FLists between the two calls would make
            // this remove the wrong list.
            FLists->Delete(FLists->Count() - 1);
            return;
        }
        // Taken only after the dialog has been confirmed, when the new list is there to stay.
        target = qint32(list->idItem());
        FView->SetSelectedID(target);
    }
    const QString ids = GetSelection(true);
    if (!ids.isEmpty()) {
        TToDoList& todos = FView->ToDos();
        if (move) {
            // Move: the to-dos change list, recorded for undo.
            MoveToDosToList(*db, ids, target);
            if (FUndoStack) FUndoStack->AddItems(ids, todos, TItemAction::iaModify);
        } else {
            // Copy: each writable to-do is duplicated into the target list with an id of its own.
            for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) {
                const qsizetype at = todos.IndexOfItem(id.toLongLong());
                TToDo* source = at >= 0 ? todos.Get(at) : nullptr;
                // An id that is no longer in the list, or a to-do that is read-only, is left out
                // without stopping the copying of the others.
                if (!source || source->GetReadOnly()) continue;
                TToDo* copy = todos.AddNew();
                copy->Assign(*source, false);
                // Must follow Assign, which brings the values of the source along; set before it,
                // the target list could be overwritten by the source's own.
                copy->SetidList(target);
            }
            // One call stores all copies made in the loop.
            todos.Store(false);
        }
    }
    // Moving or copying to an existing list also shows that list.
    if (tag > 0) ListMIClick(Sender);
}

// ---- Access -------------------------------------------------------------------------------------

void TToDosSubForm::StatusMIPopup(QMenu* Menu) {
    TToDo* focused = GetFocusedToDo();
    FillStatusMenu(
        Menu, focused, focused && !focused->GetReadOnly() && SelectedNodeCount() > 0,
        [this](QAction* Item) { StatusMIClick(Item); }, MainDatabase());
}

void TToDosSubForm::SetStatusOfSelection(int Status) {
    TDatabase* db = MainDatabase();
    // Also the lower bound for StatusMIClick, which caps its value only at the top. A status
    // outside the range changes nothing.
    if (!db || Status < int(isPublic) || Status > int(isCustom)) return;
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    SetItemsStatus(*db, itToDo, TItemStatus(Status), ids);
    if (FUndoStack) FUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
}

void TToDosSubForm::StatusMIClick(QAction* Item) {
    if (!Item) return;
    int status = std::min(int(MenuItemData(Item).Tag), int(isCustom));
    // The entry for choosing users is recognized by its caption and not by its tag, so the menu
    // must have been filled with the same language text. The user dialog starts from the access
    // mask of the focused to-do.
    if (Item->text() == GetLangStr(3464)) {
        TToDo* focused = GetFocusedToDo();
        if (!focused) return;
        qint64 mask = qint64(focused->Access());
        if (!SelectUsers(this, mask)) return;
        // SetItemsStatus takes no mask as an argument, so the chosen users are put into this
        // shared variable before SetStatusOfSelection runs.
        CustomAccessMask = quint64(mask);
        status = int(isCustom);
    }
    SetStatusOfSelection(status);
}

void TToDosSubForm::AccessToggleExecute() {
    TToDo* focused = GetFocusedToDo();
    if (!focused) return;
    // By the to-do, not by the action: a checkable action flips before it runs.
    SetStatusOfSelection(focused->GetStatus() == isPrivate ? int(isPublic) : int(isPrivate));
}

void TToDosSubForm::ReadOnlyMIClick() {
    TDatabase* db = MainDatabase();
    TToDo* focused = GetFocusedToDo();
    if (!db || !focused) return;
    // On a local file this includes read-only to-dos. The writable selection would leave out those
    // already marked, and their mark could not be taken off again.
    const QString ids = SelectionForFlags();
    if (ids.isEmpty()) return;
    // The mark before the click.
    const bool readOnly = !focused->GetStatusReadOnly();
    SetItemsReadOnly(*db, itToDo, readOnly, ids);
    if (FUndoStack) FUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
}

// ---- Dates, conversion, mail, print -------------------------------------------------------------

void TToDosSubForm::AdjustDatesExecute() {
    // Stores pending input first, so that the dialog works with current values and the reload at
    // the end does not lose them.
    SaveData();
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    if (!ShowTasksMoveDialog(FView->ToDos(), ids)) return;
    // The dialog was given the pane's list, and its changes are written from there. UpdateData
    // then brings the pane up to date; when the dialog is cancelled, neither step runs.
    FView->ToDos().Store(false);
    UpdateData();
}

void TToDosSubForm::ConvertSelection(bool ToNote) {
    INoteWindowsShell* notes = ShellInterface<INoteWindowsShell>();
    const auto& createEvent = TToDosForm::CreateTaskFromHook;
    // Each direction has its own requirement: the notes interface for a note, the hook for an
    // appointment. Without it nothing happens, not even the saving below.
    if (ToNote ? !notes : !createEvent) return;
    // What an editor holds is stored first.
    SaveData();
    const QStringList ids = GetSelection(false).split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty()) return;
    // Several to-dos are converted without an editor each.
    const bool silent = ids.size() > 1;
    // made counts the conversions carried out, not the ids selected: with four selected and one no
    // longer in the list, the message below reports three.
    TToDoList& todos = FView->ToDos();
    int made = 0;
    for (const QString& id : ids) {
        const qsizetype at = todos.IndexOfItem(id.toLongLong());
        if (at < 0) continue;
        TToDo* todo = todos.Get(at);
        // The to-do's link is worked into the title, as neither target gets it as a separate
        // argument.
        const QString title = ItemLinkMarkup(todo->GetLink(), todo->Title());
        if (ToNote)
            notes->CreateNoteFrom(title, todo->TextHTML(), &todo->GetAttachments(), false, QString(), todo,
                                  silent);
        else createEvent(title, todo->TextHTML(), &todo->GetAttachments(), todo, silent);
        ++made;
    }
    // A single to-do opens in its editor, which is feedback enough. This goes by the number
    // selected, so with two selected and one missing, the message still appears and reports one.
    if (silent)
        ShowMessageBoxOwned(this, GetLangStr(1972) + QStringLiteral("\r\n") + GetLangStr(1973) + u' ' +
                                      CountToText(made, 4),
                            GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

void TToDosSubForm::SaveAsAppointmentExecute() {
    ConvertSelection(false);
}

void TToDosSubForm::SaveNoteExecute() {
    ConvertSelection(true);
}

void TToDosSubForm::SendMailExecute() {
    // The conditions are tested again because a host can call this without going through the
    // action. The ids include read-only to-dos, since mailing changes nothing in them.
    if (!SendMailUpdate() || !TToDosForm::SendItemsHook) return;
    const QString ids = GetSelection(false);
    if (!ids.isEmpty()) TToDosForm::SendItemsHook(ids, QString(), false);
}

void TToDosSubForm::PrintExecute() {
    if (auto* main = ShellMainWindow()) main->PrintSelected();
}
