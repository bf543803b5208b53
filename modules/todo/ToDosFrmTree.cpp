// How the task trees react to the user: check boxes that complete tasks
// (also on the board's columns), clicks on links and flags, double clicks,
// expanding, focus and selection, header clicks, keys, and the cursor and
// hints under the mouse; the messages of an empty view and the width a
// column needs.
#include "modules/todo/ToDosFrm.h"
#include "modules/todo/ToDoServices.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseField.h"
#include "core/items/Invitations.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/calendar/TasksForm.h"
#include "modules/frames/TagMarkup.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeDelegate.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include "ui/foundation/SystemColors.h"

std::function<void(TToDosForm& Form, int Column)> TToDosForm::ColumnFilterMenuHook;
std::function<bool(const QString& Link)> TToDosForm::OpenLinkHook;

namespace {

// Language text of the question whether a parent's completion follows its sub-tasks.
constexpr int ToDoTreeParentCompletionText = 14220;
// Clicks this soon after a check or expand are part of it.
constexpr quint64 ToDoTreeClickGuard = 500;
constexpr quint64 ToDoTreeDblClickGuard = 1000;

TToDo* ToDoTreeTaskOf(const QModelIndex& Node) {
    if (!Node.isValid() || NodeMark(Node.siblingAtColumn(0)) != nmItem) return nullptr;
    return dynamic_cast<TToDo*>(NodeObject(Node.siblingAtColumn(0)).Item);
}

// The header's mouse: its moves go to the main window's header hints, its
// left clicks to the window with the place and keys of the release.
class TToDosHeaderFilter : public QObject {
public:
    TToDosHeaderFilter(TToDosForm* Form, QHeaderView* Header) : QObject(Header), FForm(Form), FHeader(Header) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseMove) {
            if (auto* main = ShellMainWindow())
                main->VTHeaderMouseMove(FHeader, static_cast<QMouseEvent*>(Event)->position().toPoint());
        } else if (Event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(Event);
            FPressSection = FHeader->logicalIndexAt(mouse->position().toPoint());
            FPressX = mouse->position().toPoint().x();
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(Event);
            const QPoint pos = mouse->position().toPoint();
            const int section = FHeader->logicalIndexAt(pos);
            // A click, not the end of a resize or a move of the section.
            const bool click = section >= 0 && section == FPressSection && std::abs(pos.x() - FPressX) < 4 &&
                               FHeader->cursor().shape() != Qt::SplitHCursor;
            FPressSection = -1;
            if (click) {
                const bool handled = QObject::eventFilter(Watched, Event);
                FForm->ToDosVTHeaderClick(section, pos, mouse->button(), mouse->modifiers());
                return handled;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TToDosForm* FForm;
    QHeaderView* FHeader;
    int FPressSection = -1;
    int FPressX = 0;
};

} // namespace

// ---- Wiring ---------------------------------------------------------------------------

void TToDosForm::BuildTaskTreeHandlers() {
    FToDosDelegate = new TToDosTreeDelegate(this, ToDosVT, false);
    FAddNewDelegate = new TToDosTreeDelegate(this, ToDosAddNewVT, true);
    ToDosVT->setItemDelegate(FToDosDelegate);
    ToDosAddNewVT->setItemDelegate(FAddNewDelegate);
    for (TToDosTreeView* tree : {ToDosVT, ToDosAddNewVT}) {
        TToDosTreeDelegate* delegate = tree == ToDosVT ? FToDosDelegate : FAddNewDelegate;
        tree->OnDrawRow = [delegate](QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) {
            return delegate->DrawHeaderRow(Canvas, Option, Node);
        };
        tree->OnAfterDrawRow = [delegate](QPainter& Canvas, const QStyleOptionViewItem& Option,
                                          const QModelIndex& Node) { delegate->DrawRowLines(Canvas, Option, Node); };
        tree->OnClick = [this, tree](const QModelIndex& Node, const QPoint& GlobalPos) {
            ToDosVTClick(tree, Node, tree->viewport()->mapFromGlobal(GlobalPos));
        };
        tree->OnDoubleClick = [this, tree](const QModelIndex& Node, const QPoint& Pos) { ToDosVTDblClick(tree, Node, Pos); };
        tree->OnMouseDown = [this](const QModelIndex& Node, const QPoint&) { ToDosVTMouseDown(Node); };
        tree->OnHoverMove = [this, tree](const QPoint& Pos) { ToDosVTMouseMove(tree, Pos); };
        tree->OnMouseLeave = [this] {
            HideItemHint();
            if (FHotHeader.isValid()) {
                FHotHeader = QPersistentModelIndex();
                ToDosVT->viewport()->update();
            }
        };
    }
    // The caches are checked before each paint (ToDosVTBeforePaint) and
    // emptied by each load (ClearCaches); the delegates take the layout.
    ToDosVT->OnBeforePaint = [this] { FToDosDelegate->BeginPaint(); };
    ToDosAddNewVT->OnBeforePaint = [this] { FAddNewDelegate->BeginPaint(); };
    ToDosAddNewVT->OnAfterPaint = [this](QPainter&, const QRect&) { FAddNewDelegate->EndPaint(); };
    ToDosVT->OnAfterPaint = [this](QPainter& Canvas, const QRect& Rect) {
        FToDosDelegate->EndPaint();
        ToDosVTAfterPaint(Canvas, Rect);
    };
    ToDosVT->OnKeyDown = [this](QKeyEvent* Event) { return ToDosVTKeyDown(Event); };
    ToDosVT->OnFocusChanging = [this](const QModelIndex& OldNode, const QModelIndex& NewNode) {
        return ToDosVTFocusChanging(OldNode, NewNode);
    };
    // Runs after the window's own focus handling of the same change.
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
        if (FLoading || FInDestroy || IsGroupHeaderNode(Current)) return;
        if (TToDo* task = ToDoTreeTaskOf(Current)) FSelectedID = QStringList{QString::number(task->idItem())};
    });
    connect(ToDosVT, &QTreeView::expanded, this, [this](const QModelIndex& Node) { ToDosVTCollExpanded(Node, true); });
    connect(ToDosVT, &QTreeView::collapsed, this, [this](const QModelIndex& Node) { ToDosVTCollExpanded(Node, false); });
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ToDosVTSelectionChanged(); });
    connect(ToDosVT->header(), &QHeaderView::sectionResized, this,
            [this](int Section, int, int Width) { ToDosVTColumnResize(Section, Width); });
    ToDosVT->header()->viewport()->setMouseTracking(true);
    ToDosVT->header()->viewport()->installEventFilter(new TToDosHeaderFilter(this, ToDosVT->header()));
    // The board's columns complete their tasks through the same steps.
    for (TKanbanColumn column : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed}) {
        QTreeView* tree = KanbanFrame1->Tree(column);
        if (!tree || !tree->model()) continue;
        connect(tree->model(), &QAbstractItemModel::dataChanged, this,
                [this, tree](const QModelIndex& First, const QModelIndex&, const QList<int>& Roles) {
                    if (FUpdatingToDo || FLoading || (!Roles.isEmpty() && !Roles.contains(Qt::CheckStateRole))) return;
                    TToDo* task = ToDoTreeTaskOf(First);
                    if (!task) return;
                    const bool checked = First.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                    if (checked == (task->Completion() == 100)) return;
                    if (!ToDosVTChecking(First)) {
                        // A read-only task keeps its state.
                        FUpdatingToDo = true;
                        tree->model()->setData(First, int(checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
                        FUpdatingToDo = false;
                        return;
                    }
                    ToDosVTChecked(tree, First);
                });
    }
}

void TToDosForm::SyncCheckStates(const QModelIndex& Node) {
    // Completion travels to sub-tasks and parents: every row's box follows its task.
    const bool was = FUpdatingToDo;
    FUpdatingToDo = true;
    ::SyncCheckStates(ToDosVT, Node);
    FUpdatingToDo = was;
}

// ---- Check boxes ----------------------------------------------------------------------

bool TToDosForm::ToDosVTChecking(const QModelIndex& Node) const {
    if (FLoading) return true;
    TToDo* task = ToDoTreeTaskOf(Node);
    return task && !task->GetReadOnly();
}

void TToDosForm::ToDosVTChecked(QTreeView* Tree, const QModelIndex& Node) {
    const bool board = Tree != ToDosVT;
    // The filter indicator.
    const bool filtered = !FView->ShowCategories().isEmpty() || !FTagsFiltered.isEmpty() || FView->HideCompleted() ||
                          (FFilters && !FFilters->isEmpty());
    FilterTBSMI->setCheckable(true);
    FilterTBSMI->setChecked(filtered);
    // 2.-3.
    if (FLoading) return;
    TToDo* task = ToDoTreeTaskOf(Node);
    if (!task) return;
    NotesMemExit();
    try {
        // Asked once per database: does a parent's completion follow its sub-tasks?
        if (Settings::ToDos::CalcParentCompletion.Get() == -1)
            Settings::ToDos::CalcParentCompletion = Ask(GetLangStr(ToDoTreeParentCompletionText)) ? 1 : 0;
        // The column layout goes with the view.
        if (!board) SaveColumnsToView(ToDosVT->header(), *FView);
        // 6.-7.
        const int send = AskSendInvitations(task, false);
        const bool checked = Node.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        if (checked) task->SetCompletion(100);
        else if (task->Completion() == 100) task->SetCompletion(-1);
        const bool completed = task->Completion() == 100;
        // The focus leaves a row that is about to disappear.
        const QModelIndex focused = ToDosVT->currentIndex();
        if (!board && completed && focused.isValid() && focused.siblingAtColumn(0) == Node.siblingAtColumn(0) &&
            ((FView->HideCompleted() && FilterType() != 3) || Settings::ToDos::DeleteCompletedDaysAfter.Get() == 0)) {
            const qint64 next = GetFocusedItem(ToDosVT);
            if (next != 0) SelectNodesByIDs(ToDosVT, QString::number(next));
        }
        // Invitation updates.
        // The update goes to the participants themselves; taking their
        // addresses marks them invited, which the store keeps.
        if (send == 6) {
            const QString addresses = GetParticipantAddresses(task, false);
            if (!addresses.isEmpty()) {
                task->Store(false);
                MailICalendarUpdate(task, addresses, false);
            }
        }
        // Stored, and old completed tasks removed, in one transaction.
        TToDoList& tasks = FView->ToDos();
        QHash<qint64, QStandardItem*> rows;
        if (completed)
            for (qsizetype i = 0; i < tasks.Count(); ++i)
                if (tasks.Get(i)->Tag) rows.insert(tasks.Get(i)->idItem(), reinterpret_cast<QStandardItem*>(tasks.Get(i)->Tag));
        TDB& db = tasks.DB();
        bool removed = false;
        TWriteTransaction tr(db);
        tasks.Store(true);
        if (completed) removed = tasks.DeleteCompletedToDos(true);
        tr.Commit();
        // The rows of removed tasks go before anything paints them
        // (their tasks are freed); the board drops its cards.
        if (removed) {
            Caches().InvalidateBranchCounts();
            QStringList goneIDs;
            QSet<QStandardItem*> gone;
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                if (tasks.IndexOfItem(it.key()) < 0) {
                    goneIDs << QString::number(it.key());
                    gone.insert(it.value());
                }
            if (board) {
                KanbanFrame1->DeleteIDs(goneIDs);
            } else {
                FUpdatingToDo = true;
                // First the rows forget their freed tasks, so that nothing the
                // removal signals reaches reads them; then the outermost go.
                for (QStandardItem* row : gone) {
                    const int columns = row->parent() ? row->parent()->columnCount() : FToDosModel->columnCount();
                    QStandardItem* parent = row->parent() ? row->parent() : FToDosModel->invisibleRootItem();
                    for (int c = 1; c < columns; ++c)
                        if (auto* cell = dynamic_cast<TToDoCellItem*>(parent->child(row->row(), c))) cell->ForgetTask();
                    if (auto* cell = dynamic_cast<TToDoCellItem*>(row)) cell->ForgetTask();
                }
                for (QStandardItem* row : gone) row->setData(QVariant::fromValue(TNodeObject{}), NodeObjectRole);
                QList<QStandardItem*> outermost;
                for (QStandardItem* row : gone) {
                    bool inside = false;
                    for (QStandardItem* up = row->parent(); up && !inside; up = up->parent()) inside = gone.contains(up);
                    if (!inside) outermost << row;
                }
                for (QStandardItem* row : outermost)
                    (row->parent() ? row->parent() : FToDosModel->invisibleRootItem())->removeRow(row->row());
                FUpdatingToDo = false;
            }
        } else if (!board) {
            SyncCheckStates(QModelIndex());
        }
        // The time of this check guards the next one.
        LastCheckTick = ShellTickCount();
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOS_RELOAD)));
        Tree->viewport()->update();
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        LoadToDos(false, QString());
    }
}

// ---- Clicks ----------------------------------------------------------------------------

void TToDosForm::ToDosVTClick(TToDosTreeView* Tree, const QModelIndex& Node, const QPoint& Pos) {
    // The quick-add row becomes the row being typed into.
    if (Tree == ToDosAddNewVT && IsAddNewNode(Node)) {
        QStandardItem* first = FAddNewModel->itemFromIndex(Node.siblingAtColumn(0));
        if (first) first->setData(nmNewEntryEditing, NodeMarkRole);
        for (int c = 0; c < FAddNewModel->columnCount(); ++c)
            if (QStandardItem* cell = FAddNewModel->item(Node.row(), c);
                cell && c < FView->Fields().Count() && FView->Fields().Get(c)->idField() == 306) {
                cell->setCheckable(true);
                cell->setUserTristate(false);
            }
        if (FAddNewIsFromTemplate && FAddNewList && FAddNewList->Count() > 0) FAddNewList->Get(0)->SetModified(true);
        const QModelIndex cell = Tree->currentIndex().isValid() ? Tree->currentIndex() : Node;
        Tree->edit(cell);
        return;
    }
    // A task typed into the quick-add row is stored first.
    CommitQuickAdd(false);
    // Not within the check or expand just made.
    if (ShellTickCount() - LastCheckTick < ToDoTreeClickGuard || !Node.isValid()) return;
    if (IsGroupHeaderNode(Node)) {
        if (FToDosDelegate->HeaderArrowRect(Node).contains(Pos))
            Tree->setExpanded(Node.siblingAtColumn(0), !Tree->isExpanded(Node.siblingAtColumn(0)));
        return;
    }
    TToDo* task = ToDoTreeTaskOf(Node);
    if (!task) return;
    const int column = Node.column();
    const qint32 field = column < FView->Fields().Count() ? FView->Fields().Get(column)->idField() : 306;
    // 2.1-2.2 A link under the mouse opens.
    const QString link = static_cast<TToDosTreeDelegate*>(Tree->itemDelegate())->LinkAt(Node, Pos);
    if (!link.isEmpty()) {
        FDragToDos.reset();
        try {
            if (!(OpenLinkHook ? OpenLinkHook(link) : OpenLink(link, QString(), true)))
                AddLog(QStringLiteral("The link of task %1 could not be opened: %2").arg(task->idItem()).arg(link));
        } catch (const EDeadLinkDecision& Decision) {
            if (Decision.Remove()) {
                QString markup = field == 306 ? task->TitleHTML() : task->GetFieldByIDHTML(field);
                if (ReplaceLinkText(markup, link)) {
                    if (field == 306) task->SetTitleHTML(markup);
                    else task->SetFieldByIDHTML(field, markup);
                    task->Store(false);
                    LoadToDos(false, QString());
                }
            }
        } catch (const std::exception& E) {
            // Opening failed: the user sees nothing more, the log keeps why.
            AddLog(QStringLiteral("Opening the link of task %1 failed: %2").arg(task->idItem()).arg(QString::fromUtf8(E.what())));
        }
        return;
    }
    // 2.3 Toggles by the field.
    if (task->GetReadOnly()) return;
    try {
        const TBaseField* custom = field >= 1000 ? FView->ToDos().Fields().FindField(field) : nullptr;
        if (field == 397) {
            if (task->FollowUpID() == 0) return;
            // The follow-up flag takes the task away for good.
            QStandardItem* row = FToDosModel->itemFromIndex(Node.siblingAtColumn(0));
            QStandardItem* parent = row && row->parent() ? row->parent() : FToDosModel->invisibleRootItem();
            Caches().InvalidateBranchCounts();
            if (row) parent->removeRow(row->row());
            FView->ToDos().DeleteItem(task, false, false);
            return;
        }
        if (field == 310) task->SetStatus(task->GetStatus() == isPrivate ? isPublic : isPrivate);
        else if (field == 318) task->SetShowInSchedule(!task->ShowInSchedule());
        else if (field == 321) task->SetFloating(!task->Floating());
        else if (custom && custom->GetFieldType() == ftCheckBox)
            task->SetFieldByID(field, task->GetFieldByID(field).isEmpty() ? GetLangStrItem(27, 0) : QString());
        else if (custom && custom->GetFieldType() == ftYesNo && custom->Values().size() >= 2)
            task->SetFieldByID(field, task->GetFieldByID(field) != custom->Values().at(0) ? custom->Values().at(0)
                                                                                         : custom->Values().at(1));
        else return;
        task->Store(false);
        Tree->viewport()->update(Tree->visualRect(Node).adjusted(-Tree->viewport()->width(), 0, Tree->viewport()->width(), 0));
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TToDosForm::ToDosVTDblClick(TToDosTreeView* Tree, const QModelIndex& Node, const QPoint& Pos) {
    if (IsAddNewNode(Node)) {
        EditAddNewTimer->start();
        return;
    }
    if (IsGroupHeaderNode(Node)) {
        Tree->setExpanded(Node.siblingAtColumn(0), !Tree->isExpanded(Node.siblingAtColumn(0)));
        return;
    }
    const quint64 now = ShellTickCount();
    if (now - LastCheckTick < ToDoTreeDblClickGuard) return;
    LastCheckTick = now;
    if (IsPointOnCheckBox(Tree, Pos)) return;
    if (Node.isValid()) EditFocusedToDo();
    else AddToDoFromTree();
}

void TToDosForm::EditFocusedToDo() {
    EditSBClick();
}

void TToDosForm::AddToDoFromTree() {
    AddSBClick(nullptr);
}

// ---- Expanding, focus, selection ------------------------------------------------------

void TToDosForm::ToDosVTCollExpanded(const QModelIndex& Node, bool Expanded) {
    if (FLoading || FUpdatingToDo) return;
    const QModelIndex first = Node.siblingAtColumn(0);
    if (NodeMark(first) == DayGroupHeaderMark) {
        SetDayCollapsed(first.data(Qt::UserRole).toInt(), !Expanded);
    } else if (IsGroupHeaderNode(first)) {
        ToggleGroupCollapsed(NodeMark(first) - nmGroupHeaderFirst);
    } else if (TToDo* task = ToDoTreeTaskOf(first)) {
        // Only the per-user flag changes (no undo step): an expand of all
        // rows emits one event per row, and they are written together once
        // the tree has finished.
        task->SetExpanded(Expanded);
        if (task->UserDataModified()) {
            FExpandedToStore.insert(task->idItem());
            if (!StoreExpandedTimer->isActive()) StoreExpandedTimer->start();
        }
    }
    LastCheckTick = ShellTickCount();
}

void TToDosForm::StoreExpandedStates() {
    StoreExpandedTimer->stop();
    if (FExpandedToStore.isEmpty() || !FView) return;
    TToDoList& tasks = FView->ToDos();
    QList<TToDo*> changed;
    changed.reserve(FExpandedToStore.size());
    // A task that left the list meanwhile has nothing left to write here.
    for (const qint64 id : std::as_const(FExpandedToStore))
        if (auto* task = static_cast<TToDo*>(tasks.FindItem(id))) changed << task;
    FExpandedToStore.clear();
    TDatabase* db = MainDatabase();
    if (changed.isEmpty() || !db || !db->Connected()) return;
    try {
        tasks.StoreUserData(changed, false);
    } catch (const std::exception& E) {
        // The flags stay set: the task's next store writes them.
        ShowError(QString::fromUtf8(E.what()));
    }
}

bool TToDosForm::ToDosVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& NewNode) {
    if (!FLoading && OldNode.isValid() && OldNode.siblingAtColumn(0) != NewNode.siblingAtColumn(0)) {
        FreeUserFieldRows();
        NotesMemExit();
    }
    return true;
}

void TToDosForm::ToDosVTFocusChanged(const QModelIndex& Node) {
    // The placeholder row hands over to the quick-add tree.
    if (IsAddNewNode(Node) && ToDosAddNewVT->isVisible() && ToDosAddNewVT->isEnabled() && FAddNewModel->rowCount() > 0) {
        const int column = std::max(Node.column(), 0);
        ToDosVT->selectionModel()->clearSelection();
        const QModelIndex target = FAddNewModel->index(0, std::min(column, FAddNewModel->columnCount() - 1));
        FAddNewEditColumn = target.column();
        ToDosAddNewVT->setFocus();
        ToDosAddNewVT->setCurrentIndex(target);
        ToDosVTClick(ToDosAddNewVT, target, QPoint());
        return;
    }
    // The preview follows the focused task.
    if (FLoading || IsGroupHeaderNode(Node)) return;
    TToDo* task = ToDoTreeTaskOf(Node);
    if (!task) return;
    const QString id = QString::number(task->idItem());
    if (FSelectedID.size() == 1 && FSelectedID.first() == id) return;
    ShowToDoTimer->start();
    // The user's focus changes remember the task (the tree's current-changed
    // connection, below); the end of a load leaves the remembered ids empty.
}

void TToDosForm::ToDosVTSelectionChanged() {
    if (FUpdatingToDo) return;
    QItemSelectionModel* selection = ToDosVT->selectionModel();
    QItemSelection drop;
    for (const QModelIndex& node : selection->selectedRows())
        if ((IsGroupHeaderNode(node) && !node.parent().isValid()) || IsAddNewNode(node)) drop.select(node, node);
    if (drop.isEmpty()) return;
    FUpdatingToDo = true;
    selection->select(drop, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    FUpdatingToDo = false;
    if (!FLoading) UpdateStatusBar();
}

void TToDosForm::ToDosVTMouseDown(const QModelIndex& Node) {
    if (!Node.isValid()) FSelectedID.clear();
}

void TToDosForm::ToDosVTColumnResize(int /*Column*/, int /*Width*/) {
    // From now on the header's widths hold, not the ones the view remembered.
    if (!FLoading && FView) FView->SetPersistentWidths(nullptr);
}

// ---- Header ---------------------------------------------------------------------------

void TToDosForm::ShowColumnFilterMenu(int Column) {
    if (ColumnFilterMenuHook) ColumnFilterMenuHook(*this, Column);
    else if (Column >= 0 && Column < FView->Fields().Count()) ShowColumnFilter(FView->Fields().Get(Column)->idField());
}

void TToDosForm::ToDosVTHeaderClick(int Column, const QPoint& Pos, Qt::MouseButton Button,
                                    Qt::KeyboardModifiers Modifiers) {
    if (Button != Qt::LeftButton || Column < 0) return;
    QHeaderView* header = ToDosVT->header();
    // The filter glyph at the right of a column's header.
    const int right = header->sectionViewportPosition(Column) + header->sectionSize(Column);
    if (FFilters && Pos.x() >= right - 17 && Pos.x() < right) {
        const qint32 field = Column < FView->Fields().Count() ? FView->Fields().Get(Column)->idField() : 0;
        // The click that closed this field's drop-down does not open it again.
        if (field == FFilterClosedField && ShellTickCount() - FFilterClosedTick < 500) return;
        ShowColumnFilterMenu(Column);
        return;
    }
    // The sort order: Shift adds a further sort field.
    try {
        Qt::KeyboardModifiers keys = Modifiers & ~Qt::ShiftModifier;
        if (Modifiers & Qt::ShiftModifier) keys |= Qt::ControlModifier;
        else keys &= ~Qt::ControlModifier;
        ApplyHeaderClick(ToDosVT, *FView, Column, keys, false);
        FView->Store();
        PrepareSortRanks();
        FToDosModel->sort(0);
        ResetNodeHeights(ToDosVT);
        UpdateSideBar();
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

// ---- Keys -----------------------------------------------------------------------------

bool TToDosForm::ToDosVTKeyDown(QKeyEvent* Event) {
    FLastKey = Event->key();
    const QModelIndex focused = ToDosVT->currentIndex();
    const QModelIndex first = focused.siblingAtColumn(0);
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ToDoTreeTaskOf(focused) && !ToDosVT->Editing()) {
            EditFocusedToDo();
            return true;
        }
        return false;
    case Qt::Key_Left:
        if (first.isValid() && ToDosVT->model()->hasChildren(first) && ToDosVT->isExpanded(first)) {
            ToDosVT->collapse(first);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (first.isValid() && ToDosVT->model()->hasChildren(first) && !ToDosVT->isExpanded(first)) {
            ToDosVT->expand(first);
            return true;
        }
        return false;
    default: break;
    }
    // A character starts editing the focused cell and becomes its first one;
    // "+" and "-" of the numeric keypad stay the tree's (expand, collapse).
    const QString text = Event->text();
    if (text.isEmpty() || text.at(0) <= u' ' || (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if ((Event->modifiers() & Qt::KeypadModifier) && (text == u"+" || text == u"-")) {
        if (first.isValid() && ToDosVT->model()->hasChildren(first)) {
            ToDosVT->setExpanded(first, text == u"+");
            return true;
        }
        return false;
    }
    if (!ToDoTreeTaskOf(focused) || ToDosVT->Editing()) return false;
    ToDosVT->edit(focused);
    if (!ToDosVT->Editing()) return false;
    // The character goes to the control of the editor that has the focus
    // (a rich-text editor inside its frame, for instance).
    QWidget* editor = ToDosVT->indexWidget(focused);
    if (QWidget* focus = QApplication::focusWidget(); focus && (!editor || editor->isAncestorOf(focus))) editor = focus;
    if (editor) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
        } else {
            QKeyEvent key(QEvent::KeyPress, Event->key(), Event->modifiers(), text);
            QApplication::sendEvent(editor, &key);
        }
    }
    return true;
}

// ---- Mouse move -------------------------------------------------------------------------

void TToDosForm::ToDosVTMouseMove(TToDosTreeView* Tree, const QPoint& Pos) {
    const QModelIndex node = Tree->indexAt(Pos);
    // A header row under the mouse repaints (its glyph follows).
    const QPersistentModelIndex hot = IsGroupHeaderNode(node) ? QPersistentModelIndex(node.siblingAtColumn(0))
                                                              : QPersistentModelIndex();
    if (hot != FHotHeader || (hot.isValid() && FHotPos != Pos)) {
        const QModelIndex old = FHotHeader;
        FHotHeader = hot;
        FHotPos = Pos;
        for (const QModelIndex& n : {old, QModelIndex(hot)})
            if (n.isValid()) Tree->viewport()->update(QRect(0, Tree->visualRect(n).top(), Tree->viewport()->width(),
                                                            Tree->visualRect(n).height()));
    }
    // No task row.
    TToDo* task = ToDoTreeTaskOf(node);
    if (!task) {
        Tree->viewport()->setCursor(Qt::ArrowCursor);
        HideItemHint();
        return;
    }
    // The column; left of the main column's text counts as none.
    int column = node.column();
    const QRect cell = Tree->visualRect(node);
    if (column == Tree->treePosition() && Pos.x() < cell.left()) column = -1;
    const qint32 field = column >= 0 && column < FView->Fields().Count() ? FView->Fields().Get(column)->idField() : 0;
    auto* delegate = static_cast<TToDosTreeDelegate*>(Tree->itemDelegate());
    QString url;
    const QPoint global = Tree->viewport()->mapToGlobal(Pos) + QPoint(8, 16);
    // The title's badges have hints of their own.
    if (field == 306) {
        const TToDoTitleLayout layout = delegate->TitleLayout(node, delegate->ContentRect(node, cell), true);
        if (!layout.DoneBadge.isEmpty() && layout.DoneBadge.contains(Pos)) {
            ShowItemHint(global, GetLangStr(972));
            return;
        }
        if (!layout.AllBadge.isEmpty() && layout.AllBadge.contains(Pos)) {
            ShowItemHint(global, GetLangStr(971));
            return;
        }
    }
    // 3.-4. The link under the mouse.
    const TBaseField* custom = field >= 1000 ? FView->ToDos().Fields().FindField(field) : nullptr;
    if (field == 306 || (custom && custom->GetFieldType() == ftText)) url = delegate->LinkAt(node.siblingAtColumn(column), Pos);
    // The cursor.
    if (!url.isEmpty()) Tree->viewport()->setCursor(VexaCursor(101));
    else Tree->viewport()->setCursor(CanEditNode(Tree, node, column));
    // The hint.
    if (Settings::Options::DisableTooltips.Get()) return;
    QString hint;
    // The linked item's text and the task's hint come from the caches: the
    // first is read again only for another link, the second only when the
    // task's stamp changed.
    if (url.startsWith(QStringLiteral("vexa://"), Qt::CaseInsensitive) && IsItemLinkOfDatabase(url, task->DB()))
        hint = Caches().LinkText(url);
    else if (custom && custom->GetFieldType() == ftText)
        hint = url;
    else
        hint = Caches().HintText(*task);
    ShowItemHint(global, hint);
}

// ---- Empty view, widths -----------------------------------------------------------------

void TToDosForm::ToDosVTAfterPaint(QPainter& Canvas, const QRect& Rect) {
    bool taskRow = false;
    int rows = FToDosModel->rowCount();
    for (int r = 0; r < rows && !taskRow; ++r) taskRow = !IsAddNewNode(FToDosModel->index(r, 0));
    const QString search = FindCB->text().trimmed();
    Canvas.save();
    if (!search.isEmpty() && !taskRow) {
        // Nothing found.
        QRect r(ScaleByDPI(10), ScaleByDPI(20), Rect.width() - 2 * ScaleByDPI(10), Rect.height() - ScaleByDPI(20));
        if (ToDosAddNewVT->isVisible()) r.translate(0, ToDosAddNewVT->height());
        const QString text = GetLangStr(8840).replace(QStringLiteral("%s"), search);
        Canvas.setPen(ToQColor(ColorToRGB(clGrayText)));
        Canvas.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
        if (TToDosTreeDelegate::CellPaintHook)
            TToDosTreeDelegate::CellPaintHook({-1, 0, QStringLiteral("empty"), text, Canvas.pen().color(), false, QString(), r});
    } else if (search.isEmpty() && FilterType() != -1 && (FilterType() == 2 ? rows == 0 : !taskRow)) {
        // A quick filter that leaves nothing.
        const int row = ProgramRowMetrics().TreeRow > 0 ? ProgramRowMetrics().TreeRow : ToDosVT->fontMetrics().height() + 6;
        const QRect r = Rect.adjusted(ScaleByDPI(20), ScaleByDPI(20) + row, -ScaleByDPI(20), -ScaleByDPI(20) + row);
        const QString text = GetLangStrItem(3259, FilterType());
        Canvas.setPen(QColor(128, 128, 128));
        Canvas.setBackground(ToQColor(ColorToRGB(clWindow)));
        Canvas.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
        if (TToDosTreeDelegate::CellPaintHook)
            TToDosTreeDelegate::CellPaintHook({-1, 0, QStringLiteral("empty"), text, Canvas.pen().color(), false, QString(), r});
    }
    Canvas.restore();
}

int TToDosForm::ToDosVTNodeWidth(const QModelIndex& Node, int Column) {
    if (IsGroupHeaderNode(Node)) return 0;
    const qint32 field = Column >= 0 && Column < FView->Fields().Count() ? FView->Fields().Get(Column)->idField() : 306;
    TToDo* task = ToDoTreeTaskOf(Node);
    static const QList<qint32> images{300, 302, 303, 309, 310, 316, 317};
    if (!task || images.contains(field)) return 20;
    return QFontMetrics(ToDosVT->font()).horizontalAdvance(FView->GetFieldText(*task, field, false)) + 6;
}
