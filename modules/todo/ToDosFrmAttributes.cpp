// The tasks window's commands that change one attribute of every selected
// task at once (priority, completion, category, access, read-only, shown in
// the calendar), the commands that hand the selection on (calendar events,
// mail, print), the to-do pop-up menu's rules and the tag removed in the
// preview. The batch commands change the rows by one statement per task and
// record the tasks as the window still holds them on the undo stack; the
// database's change alert then refreshes the window.
#include "modules/todo/ToDosFrm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/ToDoColumns.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoCompletion.h"
#include "modules/todo/ToDoServices.h"
#include "modules/todo/ToDosFrmMenus_p.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "core/utils/ShellServices.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

// These hooks are static, so one setting serves all windows of the class. They start empty, and
// calling an empty std::function throws, so each command tests its hook first: mail is hidden
// without one, the event command needs one, and printing falls back to the main window.
TToDosForm::TCreateFromHook TToDosForm::CreateTaskFromHook;
std::function<void(const QString&, const QString&, bool)> TToDosForm::SendItemsHook;
std::function<void()> TToDosForm::PrintSelectedHook;

namespace {

// Language texts of the commands.
constexpr int ToDoAttrPriorityText = 1915;
constexpr int ToDoAttrCategoryText = 1916;
constexpr int ToDoAttrCategoriesText = 2000;
constexpr int ToDoAttrStatusText = 242;
constexpr int ToDoAttrCompletedText = 892;
constexpr int ToDoAttrReadOnlyText = 3456;
constexpr int ToDoAttrShowInSchText = 1941;
constexpr int ToDoAttrSaveAsEventText = 131;
constexpr int ToDoAttrSendMailText = 214;
constexpr int ToDoAttrPrintText = 3514;
constexpr int ToDoAttrCopyLinkText = 118;
constexpr int ToDoAttrUsersText = 3464;
// The conversion submenu takes at most this many tasks.
constexpr int ToDoAttrMaxConverted = 20;

QAction* ToDoAttrAction(QWidget* Owner, const char* Name, int Text) {
    QAction* a = NewLocalizedAction(Owner, Name, Text);
    a->setText(GetLangStr(Text));
    return a;
}

} // namespace

// ---- Building ------------------------------------------------------------------------------

void TToDosForm::InstallAttributeCommands() {
    CompletedAction = ToDoAttrAction(this, "Completed", ToDoAttrCompletedText);
    CompletedAction->setCheckable(true);
    CategoriesAction = ToDoAttrAction(this, "Categories", ToDoAttrCategoriesText);
    SaveAsAppointmentAction = ToDoAttrAction(this, "SaveAsAppointment", ToDoAttrSaveAsEventText);
    SendMailAction = ToDoAttrAction(this, "SendMail", ToDoAttrSendMailText);
    PrintAction = ToDoAttrAction(this, "Print", ToDoAttrPrintText);
    CopyLinkAction = ToDoAttrAction(this, "CopyLink", ToDoAttrCopyLinkText);
    for (auto [action, text] : {std::pair{ReadOnlyAction, ToDoAttrReadOnlyText},
                                std::pair{ShowInSchAction, ToDoAttrShowInSchText}}) {
        SetTag(action, -text);
        action->setText(GetLangStr(text));
        action->setCheckable(true);
    }
    // The handlers hang on triggered and not on toggled: setChecked, which the update methods call
    // to show a task's state, emits toggled but not triggered. With toggled, merely refreshing a
    // check mark would write to the database.
    connect(CompletedAction, &QAction::triggered, this, [this] { CompletedMIClick(); });
    connect(ReadOnlyAction, &QAction::triggered, this, [this] { ReadOnlyMIClick(); });
    connect(ShowInSchAction, &QAction::triggered, this, [this] { ShowInSchExecute(); });
    connect(SaveAsAppointmentAction, &QAction::triggered, this, [this] { SaveAsAppointmentExecute(); });
    connect(SendMailAction, &QAction::triggered, this, [this] { SendMailMIClick(); });
    connect(PrintAction, &QAction::triggered, this, [this] { PrintExecute(); });
    connect(CopyLinkAction, &QAction::triggered, this, [this] { CopyLinkExecute(); });
    connect(CutAction, &QAction::triggered, this, [this] { CutMIClick(); });
    connect(CopyAction, &QAction::triggered, this, [this] { CopyMIClick(); });
    connect(PasteAction, &QAction::triggered, this, [this] { PasteMIClick(); });
    connect(SelectAllAction, &QAction::triggered, this, [this] { SelectAllExecute(); });

    // The submenus: main menu (TBX), pop-up menu (MI) and the toolbar's categories.
    PriorityTBXMI = ToDosFrmTextMenu(this, "PriorityTBXMI", ToDoAttrPriorityText);
    // A submenu is built once for each place it appears in, and its items are filled in when it
    // opens. The lambdas below capture the menu pointer by value, since the loop variable is gone
    // by the time a menu is shown.
    PriorityMI = ToDosFrmTextMenu(this, "PriorityMI", ToDoAttrPriorityText);
    CategoryTBXMI = ToDosFrmTextMenu(this, "CategoryTBXMI", ToDoAttrCategoryText);
    CategoryMI = ToDosFrmTextMenu(this, "CategoryMI", ToDoAttrCategoryText);
    CategoryTBPM = ToDosFrmTextMenu(this, "CategoryTBPM", ToDoAttrCategoriesText);
    StatusTBXMI = ToDosFrmTextMenu(this, "StatusTBXMI", ToDoAttrStatusText);
    StatusMI = ToDosFrmTextMenu(this, "StatusMI", ToDoAttrStatusText);
    for (QMenu* m : {PriorityTBXMI, PriorityMI})
        connect(m, &QMenu::aboutToShow, this, [this, m] { PriorityTBXMIPopup(m); });
    for (QMenu* m : {CategoryTBXMI, CategoryMI})
        connect(m, &QMenu::aboutToShow, this, [this, m] { CategoryTBXMIPopup(m); });
    connect(CategoryTBPM, &QMenu::aboutToShow, this, [this] { CategoryTBSMIPopup(); });
    for (QMenu* m : {StatusTBXMI, StatusMI})
        connect(m, &QMenu::aboutToShow, this, [this, m] { StatusTBXMIPopup(m); });
    // The action owns no click handler of its own here. As the button's default action it lends it
    // text, state and menu, and InstantPopup opens that menu on the first press.
    CategoriesAction->setMenu(CategoryTBPM);
    CategoryTBSMI = new QToolButton(TopTB);
    CategoryTBSMI->setObjectName(QStringLiteral("CategoryTBSMI"));
    CategoryTBSMI->setDefaultAction(CategoriesAction);
    CategoryTBSMI->setPopupMode(QToolButton::InstantPopup);
    // addWidget returns a separate action that stands for the button in the toolbar. The tag
    // belongs on that one, not on CategoriesAction. The data is read, changed and written back so
    // that its other fields keep their values.
    QAction* toolbarItem = TopTB->addWidget(CategoryTBSMI);
    TMenuItemData data = MenuItemData(toolbarItem);
    data.Tag = -ToDoAttrCategoriesText;
    SetMenuItemData(toolbarItem, data);

    // The main menu's task menu.
    ToDoMM->addSeparator();
    ToDoMM->addMenu(PriorityTBXMI);
    ToDoMM->addAction(CompletedAction);
    ToDoMM->addMenu(CategoryTBXMI);
    ToDoMM->addMenu(StatusTBXMI);
    ToDoMM->addAction(ReadOnlyAction);
    ToDoMM->addAction(ShowInSchAction);
    ToDoMM->addSeparator();
    for (QAction* a : {SaveAsAppointmentAction, SendMailAction, PrintAction}) ToDoMM->addAction(a);
    EditMM->insertAction(SelectAllAction, CopyLinkAction);
    // The to-do pop-up menu.
    ToDoPM->addSeparator();
    // Submenus have their own copy in this menu, but the plain commands are the same QAction
    // objects as in the main menu. Setting their enabled, visible or checked state once therefore
    // changes both menus.
    ToDoPM->addMenu(PriorityMI);
    ToDoPM->addAction(CompletedAction);
    ToDoPM->addMenu(CategoryMI);
    ToDoPM->addMenu(StatusMI);
    ToDoPM->addAction(ReadOnlyAction);
    ToDoPM->addAction(ShowInSchAction);
    ToDoPM->addSeparator();
    for (QAction* a : {CutAction, CopyAction, PasteAction, CopyLinkAction}) ToDoPM->addAction(a);
    ToDoPM->addSeparator();
    for (QAction* a : {SaveAsAppointmentAction, SendMailAction, PrintAction}) ToDoPM->addAction(a);
    ToDosVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToDosVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        ToDoPMPopup(Pos);
        ToDoPM->popup(ToDosVT->viewport()->mapToGlobal(Pos));
    });
    for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed}) {
        QTreeView* tree = KanbanFrame1->Tree(c);
        // A column may have no tree, here and in the selection wiring further down, so it is
        // skipped.
        if (!tree) continue;
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& Pos) {
            ToDoPMPopup(Pos);
            ToDoPM->popup(tree->viewport()->mapToGlobal(Pos));
        });
    }
    // The preview's tag strip hands a removed tag to the window.
    if (TagsFrameNew) TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { PreviewTagRemoved(Tag); });

    // The states follow the selection, the focus and the menus.
    auto update = [this] {
        // Focus changes arrive from the whole application, also while this window is hidden; the
        // states are then left alone until a later signal finds it visible.
        if (isVisible()) UpdateAttributeCommands();
    };
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    // Several states depend on where the keyboard focus is, for example ReadOnlyUpdate, which
    // hides its command when the task view is not focused. A selection signal alone would miss
    // that.
    connect(qApp, &QApplication::focusChanged, this, update);
    // Refreshing as a menu opens also catches changes that move neither selection nor focus, such
    // as a new value in the focused task.
    for (QMenu* menu : {EditMM, ToDoMM, ToDoPM}) connect(menu, &QMenu::aboutToShow, this, update);
    for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
        if (QTreeView* tree = KanbanFrame1->Tree(c); tree && tree->selectionModel())
            connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
}

// ---- Selections and states -----------------------------------------------------------------

QString TToDosForm::SelectionForChange() {
    // Priority, completion, category and access take their ids from here. An empty text means
    // there is nothing to change, and the callers stop on it before they ask or write anything.
    return GetSelection(true);
}

// Read-only and show in the calendar use this instead of SelectionForChange. On a network database
// both give the same ids; otherwise, also without a database, the ids come straight from the board
// or the tree.
QString TToDosForm::SelectionForFlags() {
    TDatabase* db = MainDatabase();
    if (db && db->NetworkDB()) return GetSelection(true);
    return IsKanban() ? KanbanFrame1->GetSelectionID(false) : GetSelectedIDs(ToDosVT, false, true);
}

// A tree can have a current row while nothing is selected, so a focused task alone does not
// suffice: at least one task must be selected too.
bool TToDosForm::FocusedWithSelection() const {
    if (!GetFocusedToDo()) return false;
    return IsKanban() ? KanbanFrame1->SelectedCount() > 0 : SelectedToDoCount() > 0;
}

void TToDosForm::UpdateAttributeCommands() {
    // Signals can arrive while the window is loading, closing or not yet built. CompletedAction is
    // the first action InstallAttributeCommands creates, so a null there means the actions below
    // cannot be used yet.
    if (FInDestroy || FLoading || !CompletedAction || !FView) return;
    CompletedUpdate();
    CategoriesAction->setEnabled(CategoriesUpdate());
    ReadOnlyUpdate();
    ShowInSchUpdate();
    SaveAsAppointmentUpdate();
    const bool withSelection = FocusedWithSelection();
    SendMailAction->setVisible(bool(SendItemsHook));
    SendMailAction->setEnabled(withSelection);
    PrintAction->setEnabled(CopyUpdate(PrintAction));
    CopyLinkAction->setEnabled(CopyUpdate(CopyLinkAction));
    CopyAction->setEnabled(CopyUpdate(CopyAction));
    CutAction->setEnabled(DeleteTBUpdate() || EditCanCopy());
    PasteAction->setEnabled(PasteUpdate());
    SelectAllAction->setEnabled(SelectAllUpdate());
}

// ---- Invitations ------------------------------------------------------------------------------

int TToDosForm::AskChangeInvitations(const QString& IDs) {
    // The question is answered from the tasks the window holds, so it has to be asked before the
    // change is written and the list refreshed.
    return AskToDosChangeInvitations(FView->ToDos(), IDs);
}

// Called after the update has succeeded, and inside the caller's try block, so a failure while
// sending is shown like a failed update.
void TToDosForm::SendChangeInvitations(const QString& IDs) {
    if (TDatabase* db = MainDatabase()) SendToDosChangeInvitations(*db, IDs);
}

// ---- Priority and completion -----------------------------------------------------------------

void TToDosForm::PriorityTBXMIPopup(QMenu* Menu) {
    TToDo* focused = GetFocusedToDo();
    // An item's tag carries the priority itself, which is what PriorityMIClick receives. The menu
    // is still filled when the focused task is read-only or nothing is selected, but with the
    // enabled flag false.
    FillPriorityMenu(
        Menu, [this](QAction* Item) { PriorityMIClick(int(MenuItemData(Item).Tag)); },
        focused && !focused->GetReadOnly() && FocusedWithSelection(), focused);
}

void TToDosForm::PriorityMIClick(int Priority) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    NotesMemExit();
    const QString ids = SelectionForChange();
    if (ids.isEmpty()) return;
    // Values outside the range are pulled to its nearest end: 5 becomes 3 and -7 becomes -3.
    const int priority = std::clamp(Priority, -3, 3);
    // The answer does not decide whether the priority changes. It is kept until the update is
    // done, and anything but 6 just means that nothing is sent.
    const int answer = AskChangeInvitations(ids);
    try {
        // The order inside the try block matters: if the statement throws, neither the undo record
        // nor the invitations follow. The exception is caught here because Qt does not support
        // exceptions passing through its signal delivery.
        UpdateToDosPriority(*db, ids, priority);
        if (ToDosUndoStack) ToDosUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
        if (answer == 6) SendChangeInvitations(ids);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TToDosForm::CompletedUpdate() {
    TToDo* focused = GetFocusedToDo();
    // Unlike most of the other commands this looks at the focused task alone, not at the selection
    // count. A read-only task shows the command grey and unticked, even when its completion is
    // 100.
    const bool enabled = focused && !focused->GetReadOnly();
    CompletedAction->setEnabled(enabled);
    CompletedAction->setChecked(enabled && focused->Completion() == 100);
}

void TToDosForm::CompletedMIClick() {
    TDatabase* db = MainDatabase();
    TToDo* focused = GetFocusedToDo();
    // Tested again on the click, because the action's state dates from the last refresh.
    if (!db || !focused || focused->GetReadOnly()) return;
    NotesMemExit();
    const QString ids = SelectionForChange();
    if (ids.isEmpty()) return;
    // A completed focused task takes the whole selection back to 0.
    const int completion = focused->Completion() == 100 ? 0 : 100;
    const int answer = AskChangeInvitations(ids);
    try {
        // One value goes to the whole selection, whatever each task had. With the focused task at
        // 40, all get 100; with it at 100, all get 0, including a selected task that stood at 60.
        SetToDosCompletion(*db, ids, completion, GetSelectedAccountID());
        if (answer == 6) SendChangeInvitations(ids);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

// ---- Category ------------------------------------------------------------------------------

bool TToDosForm::CategoriesUpdate() const {
    // Decides both the toolbar button's state and whether the items of the category menus are
    // enabled.
    TToDo* focused = GetFocusedToDo();
    return focused && !focused->GetReadOnly() && FocusedWithSelection();
}

void TToDosForm::CategoryTBXMIPopup(QMenu* Menu) {
    TToDo* focused = GetFocusedToDo();
    // Without a focused task -1 is passed as the current category; CategoryMIClick refuses
    // negative ids, so it cannot be written back. The last callback opens the category dialog
    // instead of assigning directly.
    FillCategoryMenu(
        Menu, [this](QAction* Item) { CategoryMIClick(qint32(MenuItemData(Item).Tag)); }, *FCategories,
        focused ? focused->Category().idCategory() : -1, CategoriesUpdate(),
        [this](QAction*) { EditCategorTBXMIClick(); });
}

void TToDosForm::CategoryTBSMIPopup() {
    CategoryTBXMIPopup(CategoryTBPM);
}

void TToDosForm::CategoryMIClick(qint32 idCategory) {
    TDatabase* db = MainDatabase();
    if (!db || idCategory < 0) return;
    NotesMemExit();
    const QString ids = SelectionForChange();
    if (ids.isEmpty()) return;
    try {
        UpdateToDosCategory(*db, ids, idCategory);
        if (ToDosUndoStack) ToDosUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TToDosForm::EditCategorTBXMIClick() {
    TToDo* focused = GetFocusedToDo();
    qint32 id = focused ? focused->Category().idCategory() : -1;
    // The dialog starts on the focused task's category and is also told which categories occur in
    // the selection. It returns its choice through chosen; a cancelled dialog or a negative choice
    // changes nothing. The rest goes through CategoryMIClick, so undo and error handling are the
    // same.
    const QString selected = IsKanban() ? KanbanFrame1->GetSelectedCategories() : GetSelectedCategoryIDs(ToDosVT);
    int chosen = id;
    const bool ok = ExecuteCategoryDialog(this, chosen, selected);
    if (ok && chosen >= 0) CategoryMIClick(chosen);
}

// ---- Access status and read-only -------------------------------------------------------------

void TToDosForm::StatusTBXMIPopup(QMenu* Menu) {
    TToDo* focused = GetFocusedToDo();
    FillStatusMenu(
        Menu, focused, focused && !focused->GetReadOnly() && FocusedWithSelection(),
        [this](QAction* Item) {
            // The entry that asks for users is recognised by its text in the current language, not
            // by its position. Tags above isCustom are capped to isCustom, which then applies
            // without the user dialog.
            const bool users = Item->text() == GetLangStr(ToDoAttrUsersText);
            const int position = int(MenuItemData(Item).Tag);
            StatusMIClick(users ? int(isCustom) : std::min(position, int(isCustom)), users);
        },
        MainDatabase());
}

void TToDosForm::StatusMIClick(int Status, bool AskUsers) {
    TDatabase* db = MainDatabase();
    if (!db || Status < 0 || Status > int(isCustom)) return;
    if (AskUsers) {
        TToDo* focused = GetFocusedToDo();
        if (!focused) return;
        // The dialog starts from the focused task's access. The mask is signed for the dialog and
        // turned back to unsigned afterwards, which keeps all 64 bits.
        qint64 mask = qint64(focused->Access());
        const bool chosen = SelectUsers(this, mask);
        if (!chosen) return;
        // SetItemsStatus receives the status but not the mask, so the mask has to be in place
        // before that call. A cancelled dialog has returned by now and leaves the earlier mask
        // untouched.
        CustomAccessMask = quint64(mask);
        Status = int(isCustom);
    }
    NotesMemExit();
    const QString ids = SelectionForChange();
    if (ids.isEmpty()) return;
    try {
        SetItemsStatus(*db, itToDo, TItemStatus(Status), ids);
        if (ToDosUndoStack) ToDosUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TToDosForm::ReadOnlyUpdate() {
    TToDo* focused = GetFocusedToDo();
    // The state depends on the keyboard focus being in the view on display, board or tree.
    const bool focus = IsKanban() ? KanbanFrame1->Focused() : ToDosVT->hasFocus();
    // A task read-only for another reason than its own status cannot change here.
    bool visible = focused && !(focused->GetReadOnly() && !focused->GetStatusReadOnly()) && focus &&
                   FocusedWithSelection() && !IsSelectedListReadOnly();
    const int selected = IsKanban() ? KanbanFrame1->SelectedCount() : SelectedToDoCount();
    // A read-only category hides the command when one task is selected. With several selected the
    // focused task's category is not consulted.
    if (visible && selected == 1 && focused->Category().GetReadOnly()) visible = false;
    ReadOnlyAction->setVisible(visible);
    // Testing visible first also protects the pointer: without a focused task it is false, and
    // focused is not read. A task locked by its own status stays visible and ticked, so the same
    // command can release it.
    ReadOnlyAction->setEnabled(visible && !focused->GetNetworkReadOnly());
    ReadOnlyAction->setChecked(visible && focused->GetStatusReadOnly());
}

void TToDosForm::ReadOnlyMIClick() {
    // A click flips a checkable action before this handler runs. The refresh sets the mark back to
    // the task's real state and brings the enabled state, tested next, up to date.
    ReadOnlyUpdate();
    TDatabase* db = MainDatabase();
    TToDo* focused = GetFocusedToDo();
    if (!db || !focused || !ReadOnlyAction->isEnabled()) return;
    NotesMemExit();
    const QString ids = SelectionForFlags();
    if (ids.isEmpty()) return;
    // The focused task sets the direction for all: if its own status is read-only the whole
    // selection is released, otherwise the whole selection is locked.
    const bool readOnly = !focused->GetStatusReadOnly();
    try {
        SetItemsReadOnly(*db, itToDo, readOnly, ids);
        if (ToDosUndoStack) ToDosUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    // Runs after a failed update as well, so the preview is reloaded either way.
    LoadPreview(true);
}

// ---- Show in schedule --------------------------------------------------------------------------

void TToDosForm::ShowInSchUpdate() {
    TToDo* focused = GetFocusedToDo();
    // One of the two times is enough: a task with a due time and no start can be shown.
    const bool dated = focused && (!focused->StartTime().IsEmpty() || !focused->EndTime().IsEmpty());
    ShowInSchAction->setEnabled(dated);
    ShowInSchAction->setChecked(focused && focused->ShowInSchedule());
}

void TToDosForm::ShowInSchExecute() {
    TDatabase* db = MainDatabase();
    TToDo* focused = GetFocusedToDo();
    if (!db || !focused) return;
    NotesMemExit();
    const QString ids = SelectionForFlags();
    if (ids.isEmpty()) return;
    // The new value comes from the focused task and not from the action's check mark, which the
    // click has already flipped. A mixed selection ends up with one common value.
    const int value = focused->ShowInSchedule() ? 0 : 1;
    try {
        // Tasks without start and due time stay off the schedule.
        UpdateToDosShowInSch(*db, ids, value != 0);
        if (ToDosUndoStack) ToDosUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

// ---- Handing the selection on ----------------------------------------------------------------

void TToDosForm::SaveAsAppointmentUpdate() {
    const bool visible = ModuleEnabled[miCalendar].load() && bool(CreateTaskFromHook);
    SaveAsAppointmentAction->setVisible(visible);
    SaveAsAppointmentAction->setEnabled(visible && FocusedWithSelection());
}

void TToDosForm::SaveAsAppointmentExecute() {
    // The module switch and the hook can have changed since the last refresh, so the state is
    // worked out anew before it is trusted.
    SaveAsAppointmentUpdate();
    if (!SaveAsAppointmentAction->isEnabled()) return;
    // What the editor holds is stored first.
    SaveData();
    // Skipping empty parts matters for an empty selection: splitting an empty text would otherwise
    // give one empty entry and pass the test below.
    const QStringList ids = GetSelection(false).split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty()) return;
    // Several tasks become events without an editor each.
    const bool silent = ids.size() > 1;
    int created = 0;
    TToDoList& todos = FView->ToDos();
    // The loop walks the window's list, not the ids, so events are made in list order and an id
    // missing from the list is passed over. Ids are compared as whole texts, so 1 does not match
    // 12.
    for (qsizetype i = 0; i < todos.Count(); ++i) {
        TToDo* todo = todos.Get(i);
        if (!ids.contains(QString::number(todo->idItem()))) continue;
        const QString subject = ItemLinkMarkup(todo->GetLink(), todo->Title());
        try {
            // The hook gets pointers to the listed task and its attachments, not copies. The
            // subject is a link to the task that carries its title.
            CreateTaskFromHook(subject, todo->TextHTML(), &todo->GetAttachments(), todo, silent);
            ++created;
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
            // The first failure ends the run. Events already made are not taken back, and the
            // closing count is not shown.
            return;
        }
    }
    // Several events made at once are counted in one message.
    if (created > 1)
        ShowMessageBoxOwned(this,
                            GetLangStr(1972) + QStringLiteral("\r\n") + GetLangStr(1973) + u' ' +
                                CountToText(created, 4),
                            GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

void TToDosForm::SendMailMIClick() {
    if (!FocusedWithSelection() || !SendItemsHook) return;
    NotesMemExit();
    const QString ids = GetSelection(false);
    if (!ids.isEmpty()) SendItemsHook(ids, QString(), false);
}

void TToDosForm::PrintExecute() {
    if (!CopyUpdate(PrintAction)) return;
    NotesMemExit();
    // A hook that is set replaces the main window's printing entirely. Without a hook and without
    // a main window nothing happens.
    if (PrintSelectedHook) {
        PrintSelectedHook();
        return;
    }
    if (auto* main = ShellMainWindow()) main->PrintSelected();
}

// ---- The to-do pop-up menu and the preview's tags --------------------------------------------

void TToDosForm::ToDoPMPopup(const QPoint& Pos) {
    // Cleared on each opening, so a header from an earlier click cannot linger. The index is
    // persistent because rows may move while the menu is open; it turns invalid if its row is
    // removed.
    FSectionDeleteNode = QPersistentModelIndex();
    if (!IsKanban()) {
        // The click may land in any column, so the index is moved to column 0 before the header
        // test. The board skips this, which keeps the collapse and expand entries hidden there.
        const QModelIndex node = ToDosVT->indexAt(Pos).siblingAtColumn(0);
        if (IsGroupHeaderNode(node)) FSectionDeleteNode = node;
    }
    GrCollapseMI->setVisible(FSectionDeleteNode.isValid());
    GrExpandMI->setVisible(FSectionDeleteNode.isValid());
    TToDo* focused = GetFocusedToDo();
    const bool editable = focused && !focused->GetReadOnly() && FocusedWithSelection();
    for (QMenu* m : {PriorityMI, CategoryMI, StatusMI}) m->menuAction()->setVisible(editable);
    // These entries are looked up by object name and may be absent. Renaming one would silently
    // switch off its rule here.
    if (auto* tags = findChild<QMenu*>(QStringLiteral("TagsMI"))) tags->menuAction()->setVisible(editable);
    if (auto* prop = findChild<QAction*>(QStringLiteral("PropMI"))) prop->setVisible(focused != nullptr);
    if (auto* convert = findChild<QMenu*>(QStringLiteral("ConvertToSMI"))) {
        const int selected = IsKanban() ? KanbanFrame1->SelectedCount() : SelectedToDoCount();
        convert->menuAction()->setVisible(ModuleEnabled[miCalendar].load() || ModuleEnabled[miNotes].load());
        // Both ends count: 1 and 20 tasks enable the submenu, 0 and 21 leave it grey.
        convert->menuAction()->setEnabled(selected >= 1 && selected <= ToDoAttrMaxConverted);
    }
    UpdateCommands();
    UpdateAttributeCommands();
}

void TToDosForm::PreviewTagRemoved(const QString& TagName) {
    // The tag belongs to the task in the preview, which is asked for directly instead of through
    // the selection.
    TToDo* task = GetPreviewToDo();
    if (!task || task->GetReadOnly()) return;
    // The task in memory changes first and is then stored. The repaint and the preview reload
    // follow even if storing fails, so the window shows what the task object holds.
    task->RemoveTag(TagName);
    try {
        task->Store(false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    RepaintToDos();
    LoadPreview(true);
}
