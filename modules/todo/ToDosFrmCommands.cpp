// The tasks window's commands: adding a task at the top level, as a child,
// as a sibling or into a board column; opening, deleting, indenting,
// outdenting and moving tasks, also between the board's columns; the
// quick-add row's commit and cancel; undo and redo; with the rules that
// enable each. Every command that changes tasks first stores the
// description typed in the preview, so that nothing typed is lost.
#include "modules/todo/ToDosFrm.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDlg.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeDelegate.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSet>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include "core/utils/ShellServices.h"

std::function<void(qint64 idParent, qint32 idList, TUndoStack* UndoStack, qint32 Position)>
    TToDosForm::ShowNewToDoEditorHook;
std::function<void(const QString& IDs, int ItemType, TUndoStack* UndoStack)> TToDosForm::EditItemsHook;

namespace {

// Language texts of the commands.
constexpr int ToDoCmdDeleteGroupText = 358;
constexpr int ToDoCmdReadOnlyText = 215;
constexpr int ToDoCmdSomeReadOnlyText = 245;
constexpr int ToDoCmdDeleteSubtasksText = 1930;
constexpr int ToDoCmdDeleteText = 1911;
constexpr int ToDoCmdDeleteCaption = 1908;
constexpr int ToDoCmdCancelledCaption = 6195;
constexpr int ToDoCmdMeetingCaption = 949;
// At most this many tasks open in editors at once.
constexpr int ToDoCmdMaxEdited = 15;

TToDo* ToDoCmdTaskOf(const QModelIndex& Node) {
    if (!Node.isValid() || NodeMark(Node.siblingAtColumn(0)) != nmItem) return nullptr;
    return dynamic_cast<TToDo*>(NodeObject(Node.siblingAtColumn(0)).Item);
}

// The board column of a column tree or of its add button; -1 for neither.
int ToDoCmdBoardColumn(TKanbanFrame* Board, const QObject* Sender) {
    if (!Sender) return -1;
    for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
        if (Sender == Board->Tree(c) || Sender == Board->AddButton(c)) return int(c);
    return -1;
}

int ToDoCmdAsk(QObject* Owner, int Text) {
    return ShowMessageBoxOwned(Owner, GetLangStr(Text), GetLangStr(82), MB_YESNO | MB_ICONQUESTION);
}

// The column-0 items of the selected task rows, in tree order.
QList<QStandardItem*> ToDoCmdSelectedRows(const QTreeView* Tree, const QStandardItemModel* Model) {
    QList<QModelIndex> rows = Tree->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& A, const QModelIndex& B) {
        std::vector<int> a, b;
        for (QModelIndex n = A; n.isValid(); n = n.parent()) a.insert(a.begin(), n.row());
        for (QModelIndex n = B; n.isValid(); n = n.parent()) b.insert(b.begin(), n.row());
        return a < b;
    });
    QList<QStandardItem*> items;
    for (const QModelIndex& node : rows)
        if (ToDoCmdTaskOf(node)) items << Model->itemFromIndex(node.siblingAtColumn(0));
    return items;
}

QStandardItem* ToDoCmdParentItem(QStandardItem* Row, QStandardItemModel* Model) {
    return Row->parent() ? Row->parent() : Model->invisibleRootItem();
}

TToDo* ToDoCmdTaskOf(const QStandardItem* Row) {
    if (!Row || Row->data(NodeMarkRole).toInt() != nmItem) return nullptr;
    return dynamic_cast<TToDo*>(Row->data(NodeObjectRole).value<TNodeObject>().Item);
}

} // namespace

// ---- Wiring -----------------------------------------------------------------------------

void TToDosForm::InstallCommands() {
    EditAction = NewLocalizedAction(this, "Edit", 0);
    DeleteTBAction = NewLocalizedAction(this, "DeleteTB", 0);
    DeleteMI = ToDoPM->addAction(QString());
    DeleteMI->setObjectName(QStringLiteral("DeleteMI"));
    SetTag(EditAction, -1907);
    SetTag(DeleteTBAction, -ToDoCmdDeleteCaption);
    SetTag(DeleteMI, -ToDoCmdDeleteCaption);
    SetTag(UpAction, -1936);
    SetTag(DownAction, -1937);
    for (QAction* a : {EditAction, DeleteTBAction, DeleteMI, UpAction, DownAction, RightAction, LeftAction}) {
        a->setText(GetLangStr(-TagOf(a)));
        a->setToolTip(GetLangStr(10000 - TagOf(a)));
    }
    ToDoMM->insertAction(ToDoMM->actions().value(0), EditAction);
    // Edit and delete lead the module toolbar, after the add button and its blank.
    QAction* first = TopTB->actions().value(2);
    for (QAction* a : {EditAction, DeleteTBAction}) {
        TopTB->insertAction(first, a);
        TMenuItemData data = MenuItemData(a);
        data.Tag = TagOf(a);
        SetMenuItemData(a, data);
    }
    connect(AddToRootAction, &QAction::triggered, this, [this] { AddSBClick(AddToRootAction); });
    connect(AddAsChildAction, &QAction::triggered, this, [this] { AddChildSBClick(); });
    connect(AddAsSiblingAction, &QAction::triggered, this, [this] { AddAsSiblingExecute(); });
    connect(EditAction, &QAction::triggered, this, [this] { EditSBClick(); });
    connect(DeleteAction, &QAction::triggered, this, [this] { DeleteSBClick(DeleteAction); });
    connect(DeleteTBAction, &QAction::triggered, this, [this] { DeleteSBClick(DeleteTBAction); });
    connect(DeleteMI, &QAction::triggered, this, [this] { DeleteMIClick(); });
    connect(RightAction, &QAction::triggered, this, [this] { RightSBClick(); });
    connect(LeftAction, &QAction::triggered, this, [this] { LeftSBClick(); });
    connect(UpAction, &QAction::triggered, this, [this] { UpSBClick(); });
    connect(DownAction, &QAction::triggered, this, [this] { DownSBClick(); });
    connect(UndoAction, &QAction::triggered, this, [this] { UndoExecute(); });
    connect(RedoAction, &QAction::triggered, this, [this] { RedoExecute(); });
    for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed}) {
        QToolButton* button = KanbanFrame1->AddButton(c);
        if (button) connect(button, &QToolButton::clicked, this, [this, button] { AddSBClick(button); });
        if (QTreeView* tree = KanbanFrame1->Tree(c); tree && tree->selectionModel())
            connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });
    }
    // The description commits when the focus leaves it, and when the
    // attachments change.
    NotesMem->OnExit = [this](TTagEditFrame*) { NotesMemExit(); };
    AttachmFrame1->FOnDataChange = [this] { NotesMemExit(AttachmFrame1); };
    AttachmFrame2->OnDataChange = [this] { NotesMemExit(AttachmFrame2); };
    // The states follow the selection, the focus and the menus.
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateCommands(); });
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible()) UpdateCommands();
    });
    for (QMenu* menu : {EditMM, ToDoMM, ToDoPM})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
    InstallCellEditing();
    UpdateCommands();
}

// ---- Enabling ---------------------------------------------------------------------------

namespace {

// A task the commands may move: writable and without a read-only task below.
bool ToDoCmdMovable(TToDosForm& Form, TToDo* Task) {
    return Task && !Task->GetReadOnly() && !Form.Caches().HasReadOnlyBelow(*Task);
}

// The column-0 node of the board's last focused column that is selected,
// when it is the only one; else invalid.
QModelIndex ToDoCmdSingleCard(const TKanbanFrame* Board) {
    const QTreeView* tree = Board->FLastFocusedVT;
    if (!tree || !tree->selectionModel()) return {};
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first() : QModelIndex();
}

int ToDoCmdColumnOfTree(const TKanbanFrame* Board, const QTreeView* Tree) {
    for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
        if (Board->Tree(c) == Tree) return int(c);
    return -1;
}

} // namespace

void TToDosForm::UpdateCommands() {
    if (FInDestroy || FLoading || !EditAction || !FView) return;
    // Indent and outdent have board captions of their own.
    const int right = IsKanban() ? -1969 : -1922;
    const int left = IsKanban() ? -1968 : -1923;
    for (auto [action, tag] : {std::pair{RightAction, right}, std::pair{LeftAction, left}})
        if (TagOf(action) != tag) {
            SetTag(action, tag);
            action->setText(GetLangStr(-tag));
            action->setToolTip(GetLangStr(10000 - tag));
        }
    const std::pair<QAction*, bool> states[] = {
        {AddToRootAction, true},        {AddAsChildAction, AddAsChildUpdate()}, {AddAsSiblingAction, AddAsChildUpdate()},
        {EditAction, EditUpdate()},     {DeleteTBAction, DeleteTBUpdate()},     {DeleteAction, DeleteUpdate()},
        {DeleteMI, DeleteUpdate()},     {RightAction, RightUpdate()},           {LeftAction, LeftUpdate()},
        {UpAction, UpUpdate()},         {DownAction, DownUpdate()},             {UndoAction, UndoUpdate()},
        {RedoAction, RedoUpdate()}};
    for (const auto& [action, enabled] : states) action->setEnabled(enabled);
    // The delete commands speak of a meeting when one task with participants is selected.
    int caption = ToDoCmdDeleteCaption;
    const int selected = IsKanban() ? KanbanFrame1->SelectedCount() : SelectedToDoCount();
    if (TToDo* task = GetFocusedToDo(); task && selected == 1) {
        if (task->OrganizerCancelled()) caption = ToDoCmdCancelledCaption;
        else if (HasInvitedParticipants(task, true)) caption = ToDoCmdMeetingCaption;
    }
    for (QAction* a : {DeleteAction, DeleteTBAction, DeleteMI}) a->setText(GetLangStr(caption));
    if (ExpandCollapseAllAction) CollExpandUpdate();
}

int TToDosForm::SelectedToDoCount() const {
    int count = 0;
    for (const QModelIndex& node : ToDosVT->selectionModel()->selectedRows())
        if (ToDoCmdTaskOf(node)) ++count;
    return count;
}

bool TToDosForm::AddAsChildUpdate() const {
    TToDo* task = GetFocusedToDo();
    if (IsSelectedListReadOnly() || !task || task->Category().GetReadOnly()) return false;
    const int selected = IsKanban() ? KanbanFrame1->SelectedCount() : int(ToDosVT->selectionModel()->selectedRows().size());
    return selected == 1;
}

bool TToDosForm::EditUpdate() const {
    const int selected = IsKanban() ? KanbanFrame1->SelectedCount()
                                    : (GetFocusedToDo() ? SelectedToDoCount() : 0);
    return selected >= 1 && selected <= ToDoCmdMaxEdited;
}

bool TToDosForm::DeleteTBUpdate() const {
    if (IsSelectedListReadOnly()) return false;
    TDatabase* db = MainDatabase();
    const bool shared = db && db->NetworkDB();
    if (IsKanban()) {
        if (!KanbanFrame1->Focused() || KanbanFrame1->SelectedCount() == 0) return false;
        return !shared || KanbanFrame1->GetSelectionChildID(&FView->ToDos(), 2) ==
                              KanbanFrame1->GetSelectionChildID(&FView->ToDos(), 0);
    }
    if (!ToDosVT->hasFocus() || !GetFocusedToDo() || SelectedToDoCount() == 0) return false;
    if (!shared) return true;
    const QList<QStandardItem*> rows = ToDoCmdSelectedRows(ToDosVT, FToDosModel);
    auto& form = const_cast<TToDosForm&>(*this);
    return std::all_of(rows.begin(), rows.end(), [&](QStandardItem* Row) { return ToDoCmdMovable(form, ToDoCmdTaskOf(Row)); });
}

bool TToDosForm::DeleteUpdate() const {
    return DeleteTBUpdate() || FSectionDeleteNode.isValid() || EditCanDelete();
}

bool TToDosForm::RightUpdate() const {
    if (IsKanban()) {
        const QModelIndex card = ToDoCmdSingleCard(KanbanFrame1);
        TToDo* task = GetFocusedToDo();
        return card.isValid() && ToDoCmdColumnOfTree(KanbanFrame1, KanbanFrame1->FLastFocusedVT) != int(TKanbanColumn::Completed) &&
               task && !task->GetReadOnly();
    }
    if (FView->ViewMode() == 0 || !ToDosVT->hasFocus() || IsSelectedListReadOnly()) return false;
    auto& form = const_cast<TToDosForm&>(*this);
    for (QStandardItem* row : ToDoCmdSelectedRows(ToDosVT, FToDosModel)) {
        TToDo* task = ToDoCmdTaskOf(row);
        if (!ToDoCmdMovable(form, task) || row->row() == 0) continue;
        TToDo* previous = ToDoCmdTaskOf(ToDoCmdParentItem(row, FToDosModel)->child(row->row() - 1, 0));
        if (previous && previous->idParent() == task->idParent() && previous->GetLevel() == task->GetLevel()) return true;
    }
    return false;
}

bool TToDosForm::LeftUpdate() const {
    if (IsKanban()) {
        const QModelIndex card = ToDoCmdSingleCard(KanbanFrame1);
        TToDo* task = GetFocusedToDo();
        return card.isValid() && ToDoCmdColumnOfTree(KanbanFrame1, KanbanFrame1->FLastFocusedVT) != int(TKanbanColumn::ToDo) &&
               task && !task->GetReadOnly();
    }
    if (FView->ViewMode() == 0 || !ToDosVT->hasFocus() || IsSelectedListReadOnly()) return false;
    auto& form = const_cast<TToDosForm&>(*this);
    for (QStandardItem* row : ToDoCmdSelectedRows(ToDosVT, FToDosModel)) {
        TToDo* task = ToDoCmdTaskOf(row);
        if (ToDoCmdMovable(form, task) && task->idParent() != 0 && ToDoCmdTaskOf(row->parent())) return true;
    }
    return false;
}

bool TToDosForm::UpUpdate() const {
    if (IsKanban()) {
        const QModelIndex card = ToDoCmdSingleCard(KanbanFrame1);
        return card.isValid() && card.row() > 0;
    }
    if (!ToDosVT->hasFocus() || IsSelectedListReadOnly()) return false;
    const QModelIndex focused = ToDosVT->currentIndex().siblingAtColumn(0);
    if (!ToDoCmdTaskOf(focused) || focused.row() == 0) return false;
    // Only past a task of the same parent: never above the quick-add row
    // or a group header, whether the quick-add row is shown or not.
    return ToDoCmdTaskOf(focused.sibling(focused.row() - 1, 0)) != nullptr;
}

bool TToDosForm::DownUpdate() const {
    if (IsKanban()) {
        const QModelIndex card = ToDoCmdSingleCard(KanbanFrame1);
        return card.isValid() && card.row() + 1 < card.model()->rowCount(card.parent());
    }
    if (!ToDosVT->hasFocus() || IsSelectedListReadOnly()) return false;
    const QModelIndex focused = ToDosVT->currentIndex().siblingAtColumn(0);
    if (!ToDoCmdTaskOf(focused)) return false;
    return ToDoCmdTaskOf(focused.sibling(focused.row() + 1, 0)) != nullptr;
}

namespace {

// The task tree, the board or the main window's side panel holds the focus:
// the module's undo stack is the one the user means.
bool ToDoCmdUndoFocus(const TToDosForm& Form) {
    if (Form.ToDosVT->hasFocus() || Form.KanbanFrame1->Focused()) return true;
    const QWidget* focus = QApplication::focusWidget();
    auto* main = ShellMainWindow();
    if (!focus || !main) return false;
    for (QWidget* pane : main->SubPanels())
        if (pane && (pane == focus || pane->isAncestorOf(focus))) return true;
    return false;
}

} // namespace

bool TToDosForm::UndoUpdate() const {
    if (EditCanUndo()) return true;
    return ToDoCmdUndoFocus(*this) && ToDosUndoStack && ToDosUndoStack->CanUndo();
}

bool TToDosForm::RedoUpdate() const {
    if (EditCanRedo()) return true;
    return ToDoCmdUndoFocus(*this) && ToDosUndoStack && ToDosUndoStack->CanRedo();
}

// ---- The description ----------------------------------------------------------------------

void TToDosForm::NotesMemExit(QObject* Sender) {
    // An open cell edit ends with its value.
    if (FToDosDelegate && ToDosVT->Editing())
        if (TVTCustomEditor* editor = FToDosDelegate->CurrentEditor()) FToDosDelegate->EndEdit(editor);
    // Only a changed description, or changed attachments.
    QTextDocument* document = NotesMem->RichViewEdit()->document();
    const bool attachments = Sender && (Sender == AttachmFrame1 || Sender == AttachmFrame2);
    if (!document->isModified() && !attachments) return;
    // The task the preview shows.
    TToDo* task = GetPreviewToDo();
    if (!task) return;
    try {
        // 4.-5.
        const int answer = AskSendInvitations(task, false);
        task->SetTextHTML(NotesMem->GetText());
        const QString addresses = answer == 6 ? GetParticipantAddresses(task, false) : QString();
        // 6.-7.
        task->Store(false);
        document->setModified(false);
        if (!addresses.isEmpty()) MailICalendarUpdate(task, addresses, false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

// ---- Adding and opening ----------------------------------------------------------------------

namespace {

void ToDoCmdShowNewEditor(qint64 idParent, qint32 idList, qint32 Position) {
    TUndoStack* undo = TToDosForm::ToDosUndoStack.get();
    if (TToDosForm::ShowNewToDoEditorHook) TToDosForm::ShowNewToDoEditorHook(idParent, idList, undo, Position);
    else ShowNewToDoDialog(idParent, idList, undo, Position);
}

} // namespace

void TToDosForm::AddSBClick(QObject* Sender) {
    NotesMemExit();
    const qint32 idList = GetDefaultidList();
    qint32 position = -1;
    if (const int column = ToDoCmdBoardColumn(KanbanFrame1, Sender); column >= 0) {
        // The board column and its card count, for the editor to decode.
        const int count = KanbanFrame1->Tree(TKanbanColumn(column))->model()->rowCount();
        position = -(3 * count + 2 + column);
    } else if (!IsKanban() && DateMode() == 0) {
        // At the end of the top level.
        position = 0;
        for (int r = FToDosModel->rowCount() - 1; r >= 0; --r)
            if (TToDo* task = ToDoCmdTaskOf(FToDosModel->index(r, 0))) {
                position = task->Index() + 1;
                break;
            }
    }
    ToDoCmdShowNewEditor(0, idList, position);
}

void TToDosForm::AddChildSBClick() {
    NotesMemExit();
    TToDo* task = GetFocusedToDo();
    ToDoCmdShowNewEditor(task ? task->idItem() : 0, GetDefaultidList(), -1);
}

void TToDosForm::AddAsSiblingExecute() {
    NotesMemExit();
    // The manual order starts from the order on screen.
    StoreNodeIndexes(ToDosVT);
    try {
        FView->ToDos().Store(false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    TToDo* task = GetFocusedToDo();
    ToDoCmdShowNewEditor(task ? task->idParent() : 0, GetDefaultidList(), task ? task->Index() + 1 : -1);
}

void TToDosForm::EditSBClick() {
    NotesMemExit();
    const QString ids = IsKanban() ? KanbanFrame1->GetSelectionID(false) : GetSelectedIDs(ToDosVT, false, true);
    if (ids.isEmpty()) return;
    if (EditItemsHook) EditItemsHook(ids, itToDo, ToDosUndoStack.get());
    else if (auto* main = ShellMainWindow()) main->EditItems(ids, itToDo, ToDosUndoStack.get());
}

// ---- Deleting --------------------------------------------------------------------------------

void TToDosForm::DeleteMIClick() {
    DeleteSBClick(DeleteMI);
}

void TToDosForm::DeleteSBClick(QObject* Sender) {
    const bool toTrash = !Modifier(Qt::ShiftModifier);
    // A text control deletes its own selection.
    if (Sender != this && EditDelete()) return;
    TToDoList& tasks = FView->ToDos();
    TDB& db = tasks.DB();
    if (IsKanban()) {
        if (KanbanFrame1->SelectedCount() == 0) return;
        const QString all = KanbanFrame1->GetSelectionChildID(&tasks, 0);
        const QString ids = KanbanFrame1->GetSelectionChildID(&tasks, 2);
        if (ids != all) {
            if (ids.isEmpty()) {
                ShowMessageBoxOwned(this, GetLangStr(ToDoCmdReadOnlyText), GetLangStr(81), MB_OK | MB_ICONWARNING);
                return;
            }
            if (ToDoCmdAsk(this, ToDoCmdSomeReadOnlyText) != IDYES) return;
        } else if (ToDoCmdAsk(this, ToDoCmdDeleteText) != IDYES) {
            return;
        }
        if (ids.isEmpty() || !AskCancelInvitationsForIDs(db, ids)) return;
        // The cards let go of the tasks before the list frees them.
        KanbanFrame1->DeleteIDs(ids.split(u','));
        try {
            tasks.DeleteItems(ids, toTrash, false);
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
            StoreExpandedStates();
            tasks.Clear();
            tasks.LoadAll();
        }
        LoadToDos(false, QString());
        return;
    }
    bool asked = false;
    // The pop-up menu over a group header deletes the whole group.
    if (Sender == DeleteMI && FSectionDeleteNode.isValid()) {
        if (ToDoCmdAsk(this, ToDoCmdDeleteGroupText) != IDYES) return;
        asked = true;
        const QModelIndex header = QModelIndex(FSectionDeleteNode).siblingAtColumn(0);
        QItemSelection group;
        std::function<void(const QModelIndex&)> take = [&](const QModelIndex& Parent) {
            for (int r = 0; r < FToDosModel->rowCount(Parent); ++r) {
                const QModelIndex node = FToDosModel->index(r, 0, Parent);
                group.select(node, node);
                take(node);
            }
        };
        take(header);
        if (group.isEmpty()) return;
        ToDosVT->selectionModel()->select(group, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ToDosVT->selectionModel()->setCurrentIndex(FToDosModel->index(0, 0, header), QItemSelectionModel::NoUpdate);
    }
    if (ToDoCmdSelectedRows(ToDosVT, FToDosModel).isEmpty()) return;
    // Read-only tasks stay; the others go after one question.
    if (SelectionHasReadOnly(ToDosVT)) {
        if (GetSelectedIDList(ToDosVT, &tasks, 2).isEmpty()) {
            ShowMessageBoxOwned(this, GetLangStr(ToDoCmdReadOnlyText), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return;
        }
        if (ToDoCmdAsk(this, ToDoCmdSomeReadOnlyText) != IDYES) return;
        asked = true;
    }
    // A deletion is asked once, naming the sub-tasks when there are any.
    if (!asked && ToDoCmdAsk(this, SelectionHasChildren(ToDosVT) ? ToDoCmdDeleteSubtasksText : ToDoCmdDeleteText) != IDYES)
        return;
    // The writable tasks with their sub-tasks; invited participants may be told.
    const QString ids = GetSelectedIDList(ToDosVT, &tasks, 2).join(u',');
    if (ids.isEmpty() || !AskCancelInvitationsForIDs(db, ids)) return;
    const qint64 next = GetFocusedItem(ToDosVT);
    // The rows let go of the tasks before the list frees them; the tree is
    // built again below whatever happens.
    ClearTaskTree();
    // One write transaction: all of them or none.
    try {
        TWriteTransaction tr(db);
        tasks.DeleteItems(ids, toTrash, true);
        tasks.Store(true);
        tr.Commit();
    } catch (const std::exception& E) {
        // The list gave up the tasks it had deleted before the failure.
        StoreExpandedStates();
        tasks.Clear();
        tasks.LoadAll();
        LoadToDos(false, QString());
        ShowError(QString::fromUtf8(E.what()));
        return;
    }
    // The list is reloaded with the next task focused.
    LoadToDos(false, next != 0 ? QString::number(next) : QString());
}

// ---- Indent, outdent, board moves ------------------------------------------------------------

namespace {

// Walks a moved branch and expands its rows as their tasks say (a row
// taken out of the model forgets its expanded state).
void ToDoCmdRestoreExpanded(QTreeView* Tree, QStandardItem* Row) {
    for (int r = 0; r < Row->rowCount(); ++r) ToDoCmdRestoreExpanded(Tree, Row->child(r, 0));
    if (Row->rowCount() == 0) return;
    if (TToDo* task = ToDoCmdTaskOf(Row)) Tree->setExpanded(Row->index(), task->Expanded());
}

// The selection and focus by task ids across a change of the rows.
struct TToDoCmdSelection {
    QStringList IDs;
    int Column = 0;
    explicit TToDoCmdSelection(QTreeView* Tree)
        : IDs(GetSelectedIDs(Tree, false, true).split(u',', Qt::SkipEmptyParts)),
          Column(std::max(Tree->currentIndex().column(), 0)) {}
    void Restore(QTreeView* Tree) const {
        Tree->selectionModel()->clear();
        SelectNodesByIDList(Tree, IDs);
        const QModelIndex current = Tree->currentIndex();
        if (current.isValid())
            Tree->selectionModel()->setCurrentIndex(current.siblingAtColumn(Column), QItemSelectionModel::NoUpdate);
    }
};

} // namespace

void TToDosForm::MoveSelectedTaskRows(bool Right, const std::function<void(QStandardItem*)>& Move) {
    NotesMemExit();
    if (IsKanban()) {
        MoveCardToColumn(Right);
        return;
    }
    const TToDoCmdSelection selection(ToDosVT);
    {
        // The rows move quietly: no handler reads the half-moved tree.
        const bool loading = FLoading;
        FLoading = true;
        try {
            for (QStandardItem* row : ToDoCmdSelectedRows(ToDosVT, FToDosModel)) Move(row);
        } catch (...) {
            FLoading = loading;
            throw;
        }
        FLoading = loading;
    }
    selection.Restore(ToDosVT);
    Caches().InvalidateBranchCounts();
    try {
        FView->ToDos().Store(false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    UpdateCommands();
}

void TToDosForm::RightSBClick() {
    if (!RightUpdate()) return;
    MoveSelectedTaskRows(true, [this](QStandardItem* row) {
        TToDo* task = ToDoCmdTaskOf(row);
        if (!ToDoCmdMovable(*this, task) || row->row() == 0) return;
        QStandardItem* parent = ToDoCmdParentItem(row, FToDosModel);
        QStandardItem* target = parent->child(row->row() - 1, 0);
        TToDo* owner = ToDoCmdTaskOf(target);
        if (!owner || owner->idParent() != task->idParent() || owner->GetLevel() != task->GetLevel()) return;
        task->SetidParent(owner->idItem());
        if (task->idParent() != owner->idItem()) return;
        // The last child of the sibling, which opens; then its children are sorted.
        target->appendRow(parent->takeRow(row->row()));
        owner->SetExpanded(true);
        target->sortChildren(0);
        ToDoCmdRestoreExpanded(ToDosVT, target);
    });
}

void TToDosForm::LeftSBClick() {
    if (!LeftUpdate()) return;
    MoveSelectedTaskRows(false, [this](QStandardItem* row) {
        TToDo* task = ToDoCmdTaskOf(row);
        QStandardItem* parentRow = row->parent();
        TToDo* parentTask = ToDoCmdTaskOf(parentRow);
        if (!ToDoCmdMovable(*this, task) || task->idParent() == 0 || !parentTask) return;
        task->SetidParent(parentTask->idParent());
        if (task->idParent() != parentTask->idParent()) return;
        // Right after its former parent, under the grandparent (a task, a header or the top).
        QStandardItem* grand = ToDoCmdParentItem(parentRow, FToDosModel);
        const int at = parentRow->row() + 1;
        grand->insertRow(at, parentRow->takeRow(row->row()));
        if (TToDo* grandTask = ToDoCmdTaskOf(grand)) {
            grandTask->SetExpanded(true);
            ToDosVT->setExpanded(grand->index(), true);
        }
        ToDoCmdRestoreExpanded(ToDosVT, row);
        task->SetIndex(row->row());
    });
}

void TToDosForm::RenumberBoardIndexes() {
    int index = 0;
    for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed}) {
        const QAbstractItemModel* model = KanbanFrame1->Tree(c)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (TToDo* task = ToDoCmdTaskOf(model->index(r, 0))) task->SetIndex(index++);
    }
}

void TToDosForm::MoveCardToColumn(bool Right) {
    QTreeView* from = KanbanFrame1->FLastFocusedVT;
    const QModelIndex card = ToDoCmdSingleCard(KanbanFrame1);
    TToDo* task = ToDoCmdTaskOf(card);
    const int column = ToDoCmdColumnOfTree(KanbanFrame1, from);
    if (!task || column < 0) return;
    try {
        KanbanFrame1->BeginUpdate();
        from->model()->removeRows(card.row(), 1, card.parent());
        KanbanFrame1->ClearSelection();
        TKanbanColumn to = TKanbanColumn::InProgress;
        if (Right && column != int(TKanbanColumn::ToDo)) to = TKanbanColumn::Completed;
        else if (!Right && column != int(TKanbanColumn::Completed)) to = TKanbanColumn::ToDo;
        SetKanbanColumn(*task, to, TDateTime::Now());
        // Right appends to the next column, Left puts the card first.
        QModelIndex node = KanbanFrame1->AddToDo(task);
        QTreeView* target = KanbanFrame1->Tree(to);
        if (node.isValid() && node.model() == target->model() && !Right && node.row() > 0) {
            target->model()->moveRows(QModelIndex(), node.row(), 1, QModelIndex(), 0);
            node = target->model()->index(0, 0);
        }
        if (node.isValid())
            const_cast<QAbstractItemModel*>(node.model())
                ->setData(node, int(to == TKanbanColumn::Completed ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
        task->Tag = qintptr(node.internalPointer());
        KanbanFrame1->EndUpdate();
        KanbanFrame1->SelectNodes({QString::number(task->idItem())});
        for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
            if (FindNodeByID(KanbanFrame1->Tree(c), task->idItem()).isValid()) {
                KanbanFrame1->FLastFocusedVT = KanbanFrame1->Tree(c);
                KanbanFrame1->Tree(c)->setFocus();
            }
        RenumberBoardIndexes();
        KanbanFrame1->RefreshCards();
        FView->ToDos().Store(false);
    } catch (const std::exception& E) {
        KanbanFrame1->EndUpdate();
        ShowError(QString::fromUtf8(E.what()));
    }
    UpdateCommands();
}

// ---- Up and down -----------------------------------------------------------------------------

void TToDosForm::MoveUpDown(bool Up) {
    NotesMemExit();
    // Moving by hand ends a sort by a column: the order on screen becomes the manual one.
    if (FView->SortField() != 0) {
        FView->SetSortFields(QStringList());
        SetHeaderSort(ToDosVT->header(), *FView);
        StoreNodeIndexes(ToDosVT);
        for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
            if (IsKanban()) StoreNodeIndexes(KanbanFrame1->Tree(c));
        try {
            FView->Store();
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
        }
        PrepareSortRanks();
    }
    if (IsKanban()) {
        // The board's last focused column.
        QTreeView* tree = KanbanFrame1->FLastFocusedVT;
        if (!tree) return;
        if (Up) MoveNodesUp(tree);
        else MoveNodesDown(tree);
        ResetNodeHeights(tree);
        RenumberBoardIndexes();
    } else {
        // Each selected task past its neighbouring task.
        const TToDoCmdSelection selection(ToDosVT);
        const bool loading = FLoading;
        FLoading = true;
        QList<QStandardItem*> rows = ToDoCmdSelectedRows(ToDosVT, FToDosModel);
        if (!Up) std::reverse(rows.begin(), rows.end());
        for (QStandardItem* row : rows) {
            TToDo* task = ToDoCmdTaskOf(row);
            QStandardItem* parent = ToDoCmdParentItem(row, FToDosModel);
            const int neighbourRow = row->row() + (Up ? -1 : 1);
            if (!ToDoCmdMovable(*this, task) || neighbourRow < 0 || neighbourRow >= parent->rowCount()) continue;
            QStandardItem* neighbour = parent->child(neighbourRow, 0);
            TToDo* other = ToDoCmdTaskOf(neighbour);
            if (!other) continue;
            // The neighbour changes places: the moved row keeps its selection.
            const QList<QStandardItem*> cells = parent->takeRow(neighbourRow);
            parent->insertRow(Up ? row->row() + 1 : row->row(), cells);
            ToDoCmdRestoreExpanded(ToDosVT, neighbour);
            task->SetIndex(row->row());
            other->SetIndex(neighbour->row());
        }
        FLoading = loading;
        selection.Restore(ToDosVT);
        ResetNodeHeights(ToDosVT);
    }
    try {
        FView->ToDos().Store(false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    UpdateCommands();
}

void TToDosForm::UpSBClick() {
    if (UpUpdate()) MoveUpDown(true);
}

void TToDosForm::DownSBClick() {
    if (DownUpdate()) MoveUpDown(false);
}

// ---- The quick-add row -----------------------------------------------------------------------

void TToDosForm::CommitQuickAdd(bool Discard) {
    // Only a visible quick-add row with a task in it is committed.
    if (!ToDosAddNewVT->isVisible() || !FAddNewList || FAddNewList->IsEmpty()) return;
    TToDo* task = FAddNewList->Get(0);
    // Nothing typed: the row is idle again.
    if (!task->Modified()) {
        if (QStandardItem* first = FAddNewModel->item(0, 0)) first->setData(nmNewEntry, NodeMarkRole);
        for (int c = 0; c < FAddNewModel->columnCount(); ++c)
            if (QStandardItem* cell = FAddNewModel->item(0, c); cell && cell->isCheckable()) {
                cell->setCheckable(false);
                cell->setData(QVariant(), Qt::CheckStateRole);
            }
        ToDosAddNewVT->viewport()->update();
        return;
    }
    // The typed task is stored in the selected list or the default one.
    bool stored = false;
    if (!Discard) {
        try {
            if (task->idList() == 0) task->SetidList(GetDefaultidList());
            // The row's task was made when the list last loaded; it comes into being now.
            const TDateTime now = TDateTime::Now();
            task->SetCreated(now);
            task->SetLastChanged(now);
            task->Store(false);
            stored = true;
        } catch (const std::exception& E) {
            // A to-do that was not stored must not look like one: its row
            // goes with the task, and the reason is shown.
            ShowError(QString::fromUtf8(E.what()));
        }
    }
    if (stored) {
        FJustCommitedID = task->idItem();
        TToDo* shown = FView->ToDos().AddNew();
        shown->Assign(*task, true);
        shown->SetModified(false);
        if (ToDosUndoStack) ToDosUndoStack->AddStored(*shown);
    }
    // The rows let go of the task before the list frees it.
    if (FToDosModel->rowCount() > 0 && IsAddNewNode(FToDosModel->index(0, 0)))
        FToDosModel->item(0, 0)->setData(QVariant::fromValue(TNodeObject{}), NodeObjectRole);
    FAddNewModel->removeRows(0, FAddNewModel->rowCount());
    FAddNewList->Clear();
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOS_RELOAD)));
}

void TToDosForm::CancelQuickAdd() {
    FAddNewEditColumn = -1;
    CommitQuickAdd(true);
    ToDosVT->setFocus();
}

// ---- Undo and redo ---------------------------------------------------------------------------

void TToDosForm::UndoRedo(bool Undo) {
    // A text control undoes its own typing.
    if (Undo ? EditUndo() : EditRedo()) return;
    if (!ToDosUndoStack || !(Undo ? ToDosUndoStack->CanUndo() : ToDosUndoStack->CanRedo())) return;
    NotesMemExit();
    if (!IsKanban()) SaveColumnsToView(ToDosVT->header(), *FView);
    RememberFocusedToDo();
    // The tasks the step touches, read again afterwards.
    ToDosUndoStack->EndUndoGroup();
    const TItemActions actions{TItemAction::iaAdd, TItemAction::iaModify, TItemAction::iaDelete};
    QString ids;
    if (Undo && ToDosUndoStack->UndoGroupIndex() >= 0)
        ids = ToDosUndoStack->UndoGroup(ToDosUndoStack->UndoGroupIndex())->GetItems(itToDo, actions);
    else if (!Undo && ToDosUndoStack->RedoGroupIndex() >= 0)
        ids = ToDosUndoStack->RedoGroup(ToDosUndoStack->RedoGroupIndex())->GetItems(itToDo, actions);
    try {
        if (Undo) ToDosUndoStack->Undo();
        else ToDosUndoStack->Redo();
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    if (!ids.isEmpty()) {
        try {
            TToDoList fresh(FView->ToDos().DB());
            fresh.Load(ids);
            QStringList gone;
            for (const QString& id : ids.split(u','))
                if (fresh.IndexOfItem(id.toLongLong()) < 0) gone << id;
            // Quietly: the rows are built again below, and a row going away
            // must not hand the focus to the quick-add row meanwhile.
            const bool loading = FLoading;
            FLoading = true;
            try {
                MergeRefreshResult(&fresh, &gone);
            } catch (...) {
                FLoading = loading;
                throw;
            }
            FLoading = loading;
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
        }
    }
    UpdateData();
}

void TToDosForm::UndoExecute() {
    UndoRedo(true);
}

void TToDosForm::RedoExecute() {
    UndoRedo(false);
}
