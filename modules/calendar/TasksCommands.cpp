// The calendar module window's commands: edit, add, delete, cut, copy,
// paste, priority, category, status, completion, read-only, select all,
// copy link, send by mail, their enabling and the context menu.
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/TasksBatch.h"
#include "modules/calendar/TasksList.h"
#include "modules/calendar/ItemsCompletion.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/calendar/TasksData.h"

#include "core/items/Category.h"
#include "core/items/MemoryStream.h"
#include "core/items/ToDo.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Participant.h"
#include "core/items/Task.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>
#include <algorithm>

namespace {

TMainForm* CommandsMainForm() {
    return dynamic_cast<TMainForm*>(MainForm());
}

bool IsPlannerMode(int Mode) {
    return Mode != 4;
}

} // namespace

void TTasksForm::CreateCommands() {
    OnDelete = [this](bool) { DeleteMIClick(FGroupDeleteTarget); };
    auto add = [this](QMenu* Menu, const char* Name, int Text, const QKeySequence& Key, auto Handler) {
        QAction* a = Menu->addAction(GetLangStr(Text));
        a->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty()) {
            a->setShortcut(Key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, Handler);
        return a;
    };
    EditAct = add(TaskEditMI, "EditAct", 373, QKeySequence(), [this] { EditMIClick(); });
    CutAct = add(TaskEditMI, "CutAct", 113, QKeySequence::Cut, [this] { CutMIClick(); });
    CopyAct = add(TaskEditMI, "CopyAct", 114, QKeySequence::Copy, [this] { CopyMIClick(); });
    PasteAct = add(TaskEditMI, "PasteAct", 115, QKeySequence::Paste, [this] { PasteMIClick(); });
    SelectAllAct = add(TaskEditMI, "SelectAllAct", 116, QKeySequence::SelectAll, [this] { SelectAllExecute(); });
    CopyLinkAct = add(TaskEditMI, "CopyLinkAct", 118, QKeySequence(), [this] { CopyLinkExecute(); });
    SendMailAct = add(TaskEditMI, "SendMailAct", 0, QKeySequence(), [this] { SendMailMIClick(); });
    CompletedAct = add(TaskEditMI, "CompletedAct", 1903, QKeySequence(), [this] { CompletedMIClick(); });
    CompletedAct->setCheckable(true);
    connect(ReadOnlyAct, &QAction::triggered, this, [this] { ReadOnlyMIClick(); });
    ReadOnlyAct->setCheckable(true);
    ReadOnlyAct->setText(GetLangStr(3456));
    EditTBAct->setEnabled(true);
    connect(EditTBAct, &QAction::triggered, this, [this] { EditMIClick(); });
    connect(AddAct, &QAction::triggered, this, [this] { AddMIClick(false); });

    PriorityMI = TaskEditMI->addMenu(GetLangStr(1915));
    PriorityMI->setObjectName(QStringLiteral("PriorityMI"));
    for (int k = 0; k < 7; ++k) {
        QAction* a = PriorityMI->addAction(GetLangStrItem(865, k));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, k] { PriorityMIClick(k); });
    }
    CategoryMI = TaskEditMI->addMenu(GetLangStr(1916));
    CategoryMI->setObjectName(QStringLiteral("CategoryMI"));
    connect(CategoryMI, &QMenu::aboutToShow, this, [this] {
        CategoryMI->clear();
        TCategoryList categories(TasksDB());
        categories.Load();
        TBaseTask* focused = FocusedEvent();
        const qint32 current = focused ? focused->Category().idCategory() : -1;
        for (qsizetype i = 0; i < categories.Count(); ++i) {
            TCategory* c = categories.Get(i);
            QAction* a = CategoryMI->addAction(c->GetName());
            a->setCheckable(true);
            a->setChecked(c->idCategory() == current);
            const qint32 id = c->idCategory();
            connect(a, &QAction::triggered, this, [this, id] { CategoryMIClick(id); });
        }
    });
    StatusMI = TaskEditMI->addMenu(GetLangStr(242));
    StatusMI->setObjectName(QStringLiteral("StatusMI"));
    // Public, private, custom, and on a server database the entry that asks for the users.
    FillStatusMenu(StatusMI, nullptr, false, StatusMenuClick(), &TasksDB());
    connect(TaskEditMI, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });

    // The context menu of the list and the planners.
    TaskPM = new QMenu(this);
    TaskPM->setObjectName(QStringLiteral("TaskPM"));
    for (QAction* a : {EditAct, CutAct, CopyAct, PasteAct, DeleteAct, SelectAllAct, CopyLinkAct, CompletedAct})
        TaskPM->addAction(a);
    TaskPM->addMenu(PriorityMI);
    TaskPM->addMenu(CategoryMI);
    TaskPM->addMenu(StatusMI);
    GroupCollapseAct = TaskPM->addAction(QString());
    GroupCollapseAct->setObjectName(QStringLiteral("GroupCollapseAct"));
    connect(GroupCollapseAct, &QAction::triggered, this, [this] {
        if (EventList && FGroupDeleteTarget >= 0) EventList->SetGroupCollapsed(FGroupDeleteTarget, true);
    });
    GroupExpandAct = TaskPM->addAction(QString());
    GroupExpandAct->setObjectName(QStringLiteral("GroupExpandAct"));
    connect(GroupExpandAct, &QAction::triggered, this, [this] {
        if (EventList && FGroupDeleteTarget >= 0) EventList->SetGroupCollapsed(FGroupDeleteTarget, false);
    });
    connect(TaskPM, &QMenu::aboutToHide, this, [this] {
        // The triggered action runs after the hide: the target is dropped then.
        QMetaObject::invokeMethod(this, [this] { FGroupDeleteTarget = -1; }, Qt::QueuedConnection);
    });
    TasksVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TasksVT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { TaskPMPopup(TasksVT->viewport()->mapToGlobal(P)); });
}

bool TTasksForm::ListHasFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (FTasksViewMode == 4) return focus && (focus == TasksVT || TasksVT->isAncestorOf(focus));
    QWidget* planner = ActivePlannerWidget();
    return planner && focus && (focus == planner || planner->isAncestorOf(focus));
}

QWidget* TTasksForm::MainList() {
    if (FTasksViewMode != 4 && ActivePlannerWidget()) return ActivePlannerWidget();
    return TasksVT;
}

QString TTasksForm::DeleteCaption() {
    if (SelectedCount() == 1)
        if (TBaseTask* item = FocusedEvent()) {
            if (item->OrganizerCancelled()) return GetLangStr(6195);
            if (item->Participants().Count() > 0) return GetLangStr(949);
        }
    return GetLangStr(802);
}

void TTasksForm::UpdateCommands() {
    const int count = SelectedCount();
    TBaseTask* focused = FocusedEvent();
    const bool editableFocused = focused && !focused->GetReadOnly() && count > 0;
    const bool groupMenu = FGroupDeleteTarget >= 0 && FTasksViewMode == 4;
    EditAct->setEnabled(count >= 1 && count <= 15);
    EditTBAct->setEnabled(count >= 1 && count <= 15);
    DeleteAct->setEnabled(count > 0 || groupMenu);
    DeleteTBAct->setEnabled(count > 0);
    const QString caption = DeleteCaption();
    DeleteAct->setText(caption);
    DeleteTBAct->setText(caption);
    CutAct->setEnabled(count > 0);
    CopyAct->setEnabled(count > 0);
    CopyLinkAct->setEnabled(count > 0);
    const QMimeData* mime = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
    PasteAct->setEnabled(mime && (mime->hasFormat(CF_VexaTask) || mime->hasFormat(CF_VexaToDo)));
    SelectAllAct->setEnabled(FTasksViewMode == 4);
    SendMailAct->setVisible(bool(TasksFormParts().SendItemsAsICalendar));
    SendMailAct->setEnabled(count > 0);
    CompletedAct->setEnabled(editableFocused);
    CompletedAct->setChecked(focused && focused->Completion() >= 100);
    ReadOnlyAct->setVisible(focused && count > 0);
    ReadOnlyAct->setChecked(focused && focused->GetStatusReadOnly());
    for (QMenu* m : {PriorityMI, CategoryMI, StatusMI}) m->menuAction()->setVisible(editableFocused);
    FillStatusMenu(StatusMI, focused, editableFocused, StatusMenuClick(), &TasksDB());
    if (focused) {
        const QList<QAction*> p = PriorityMI->actions();
        for (int k = 0; k < p.size(); ++k) p.at(k)->setChecked(3 - k == focused->Priority());
    }
    GroupCollapseAct->setVisible(groupMenu);
    GroupExpandAct->setVisible(groupMenu);
    if (groupMenu) {
        GroupCollapseAct->setText(GetLangStr(1968));
        GroupExpandAct->setText(GetLangStr(1969));
    }
}

void TTasksForm::TaskPMPopup(const QPoint& GlobalPos) {
    FGroupDeleteTarget = -1;
    if (FTasksViewMode == 4 && EventList) {
        const QPoint p = TasksVT->viewport()->mapFromGlobal(GlobalPos);
        FGroupDeleteTarget = EventList->GroupAt(p);
    }
    UpdateCommands();
    TaskPM->popup(GlobalPos);
}

void TTasksForm::EditMIClick() {
    const QString ids = GetSelection(true);
    TBaseTask* focused = FocusedEvent();
    if (ids.isEmpty() && !focused) return;
    if (ids.count(u',') > 0 || !focused) {
        if (TMainForm* main = CommandsMainForm()) main->EditItems(GetSelection(false), -1, GetUndoStack());
        return;
    }
    if (focused->OwnKind() == itTask) EditTask(*static_cast<TTask*>(focused), GetUndoStack(), false);
    else if (ToDoHooks().ShowToDoDialog)
        ToDoHooks().ShowToDoDialog(focused->idItem(), GetUndoStack(), false, TDateTime(), TDateTime());
}

void TTasksForm::AddMIClick(bool FromPlanner) {
    if (FTasksViewMode != 4 && FActivePlanner) {
        const bool allDay = FTasksViewMode == 2 || FTasksViewMode == 3 || FTasksViewMode == 10;
        ShowNewTaskDialog(FActivePlanner->SelectionStart(), FActivePlanner->SelectionEnd(), allDay,
                          GetDefaultidCalendar(), GetUndoStack(), !FromPlanner);
        return;
    }
    ShowNewTaskDialog(TDateTime(), TDateTime(), false, GetDefaultidCalendar(), GetUndoStack(), false);
}

void TTasksForm::DeleteMIClick(int GroupDelete) {
    if (FActivePlanner && FTasksViewMode != 4) FActivePlanner->CancelEdit();
    if (GroupDelete >= 0 && FTasksViewMode == 4 && EventList) {
        if (ShowMessageBox(GetLangStr(358), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) != IDYES) return;
        EventList->SelectGroup(GroupDelete);
    }
    const QString all = GetSelection(false);
    if (all.isEmpty()) return;
    // The row to focus afterwards: the next unselected one, else the one before.
    qint64 next = FTasksViewMode == 4 ? GetFocusedItem(TasksVT) : 0;
    if (DeleteCalendarItems(Tasks(), GetSelection(true), all)) {
        LoadItems(false, false, next ? QString::number(next) : QString(), true);
    }
}

void TTasksForm::CutMIClick() {
    const QString all = GetSelection(false);
    if (all.isEmpty()) return;
    if (!CopyItemsToClipboard(all)) return;
    const QString editable = GetSelection(true);
    if (editable.isEmpty()) return;
    // A cut never goes through the trash.
    Tasks().DeleteTasks(FilterIDsByType(editable, itTask), false);
    const QString todos = FilterIDsByType(editable, itToDo);
    if (!todos.isEmpty()) DeleteToDos(TasksDB(), todos, false);
    for (const QString& id : editable.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype i = Tasks().IndexOfItem(id.toLongLong());
        if (i >= 0) Tasks().Delete(i);
    }
    LoadItems(false, false, QString(), true);
}

void TTasksForm::CopyMIClick() {
    const QString all = GetSelection(false);
    if (!all.isEmpty()) CopyItemsToClipboard(all);
}

void TTasksForm::PasteMIClick() {
    if (TasksWriteTransactionOpen()) return;
    TDateTime target;
    bool dateOnly = false;
    if (FTasksViewMode != 4 && FActivePlanner && FActivePlanner->SelectedCount() == 0) {
        target = FActivePlanner->SelectionStart();
        if (target.IsEmpty()) target = TasksModule::CurrentDate;
        dateOnly = FTasksViewMode == 2 || FTasksViewMode == 3 || FTasksViewMode == 10;
    }
    QString ids;
    TCategoryList categories(TasksDB());
    PasteItems(ids, dateOnly, target, &categories, Tasks(), GetDefaultidCalendar(), GetUndoStack());
    LoadItems(true, false, ids, true);
}

void TTasksForm::SelectAllExecute() {
    if (FTasksViewMode == 4) {
        TasksVT->expandAll();
        TasksVT->selectAll();
        // The quick-add row and the headers are no part of a selection.
        QItemSelection drop;
        for (const QModelIndex& i : TasksVT->selectionModel()->selectedRows())
            if (NodeMark(i) != nmItem) drop.select(i, i.siblingAtColumn(TasksVT->model()->columnCount() - 1));
        TasksVT->selectionModel()->select(drop, QItemSelectionModel::Deselect);
    }
}

void TTasksForm::CopyLinkExecute() {
    if (FTasksViewMode == 4) {
        CopySelectedLinks(TasksVT, true);
        return;
    }
    QStringList links;
    TMemoryStream stream;
    for (int i = 0; FActivePlanner && i < FActivePlanner->SelectedCount(); ++i)
        if (TBaseTask* item = ItemOfPlanItem(FActivePlanner->GetSelectedItems(i))) {
            links << item->GetLink();
            item->StoreLinkToStream(stream);
        }
    if (links.isEmpty()) return;
    PutClipboardData(stream.Data(), CF_VexaLink, true);
    SetClipboardText(links.join(QStringLiteral(", ")), false);
}

void TTasksForm::SendMailMIClick() {
    const QString ids = GetSelection(false);
    if (!ids.isEmpty() && TasksFormParts().SendItemsAsICalendar) TasksFormParts().SendItemsAsICalendar(ids);
}

void TTasksForm::CompletedMIClick() {
    TBaseTask* focused = FocusedEvent();
    if (!focused) return;
    SetItemsCompletion(TasksDB(), GetSelection(true), focused->Completion() >= 100 ? 0 : 100);
    LoadItems(false, false, QString(), true);
}

void TTasksForm::ReadOnlyMIClick() {
    const QString ids = GetSelection(TasksNetworkDB());
    TBaseTask* focused = FocusedEvent();
    if (ids.isEmpty() || !focused) return;
    const bool value = !focused->GetStatusReadOnly();
    TSeriesCompletion series(Tasks(), ids);
    if (GetUndoStack()) GetUndoStack()->AddItems(series.IDs(), Tasks(), TItemAction::iaModify);
    SetItemsReadOnly(TasksDB(), itTask, value, FilterIDsByType(series.IDs(), itTask));
    SetItemsReadOnly(TasksDB(), itToDo, value, FilterIDsByType(series.IDs(), itToDo));
    LoadItems(false, false, QString(), true);
}

std::function<void(QAction*)> TTasksForm::StatusMenuClick() {
    return [this](QAction* Entry) {
        const int tag = int(MenuItemData(Entry).Tag);
        StatusMIClick(tag >= 3 ? 2 : tag, tag >= 3);
    };
}

void TTasksForm::StatusMIClick(int Status, bool AskUsers) {
    if (AskUsers) {
        // The users dialog starts from the focused item's read mask; its
        // choice becomes the program's custom mask, cancel changes nothing.
        TBaseTask* focused = FocusedEvent();
        if (!focused) return;
        qint64 mask = qint64(focused->Access());
        const auto& ask = BatchPrompts().SelectUsers;
        if (!(ask ? ask(this, mask) : SelectUsers(this, mask))) return;
        CustomAccessMask = quint64(mask);
        Status = 2;
    }
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    TSeriesCompletion series(Tasks(), ids);
    if (GetUndoStack()) GetUndoStack()->AddItems(series.IDs(), Tasks(), TItemAction::iaModify);
    const auto status = TItemStatus(std::clamp(Status, 0, 2));
    SetItemsStatus(TasksDB(), itTask, status, FilterIDsByType(series.IDs(), itTask));
    SetItemsStatus(TasksDB(), itToDo, status, FilterIDsByType(series.IDs(), itToDo));
    LoadItems(false, false, QString(), true);
}

void TTasksForm::PriorityMIClick(int Position) {
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    SetItemsPriority(ids, Tasks(), 3 - Position, GetUndoStack());
    LoadItems(false, false, QString(), true);
}

void TTasksForm::CategoryMIClick(qint32 idCategory) {
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    SetItemsCategory(ids, Tasks(), idCategory, GetUndoStack());
    TasksModule::CategoriesOutdated = true;
    LoadItems(false, false, QString(), true);
}
