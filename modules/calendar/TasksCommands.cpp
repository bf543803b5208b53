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
#include "modules/calendar/CalendarsList.h"
#include "modules/frames/PropertiesDlg.h"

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
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "ui/foundation/TagEditing.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>
#include <algorithm>

namespace {

// Null when there is no shell window. The callers here test the result, so a command that needs
// the shell then does nothing.
IMainWindow* CommandsMainForm() {
    return ShellMainWindow();
}

// The preview pane's resizes reach the window's handler.
class TPreviewResizeWatch : public QObject {
public:
    // The form is the QObject parent, so Qt deletes the watch together with it and the caller
    // keeps no pointer.
    explicit TPreviewResizeWatch(TTasksForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    // The event is passed on to the base class, which does not consume it, so the pane still
    // handles its own resize.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize) FForm.PreviewPnlResize();
        return QObject::eventFilter(Watched, Event);
    }

private:
    TTasksForm& FForm;
};

} // namespace

// Builds the commands and joins them to their handlers. The menus and actions it uses without
// creating them, such as TaskEditMI, LayoutTBSMI, ReadOnlyAct, AddAct and DeleteAct, must exist
// before the call. Run it once per form: a second run would add the entries and connections again.
void TTasksForm::CreateCommands() {
    // FGroupDeleteTarget is the group under the context menu, or -1. With -1 DeleteMIClick deletes
    // the selection; from 0 up it asks about that whole group first.
    OnDelete = [this](bool) { DeleteMIClick(FGroupDeleteTarget); };
    // The handler is connected with the form as context object, so the connection ends when the
    // form goes. The action belongs to Menu, and the returned pointer is for later enabling and
    // for reuse in TaskPM.
    auto add = [this](QMenu* Menu, const char* Name, int Text, const QKeySequence& Key, auto Handler) {
        QAction* a = Menu->addAction(GetLangStr(Text));
        a->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty()) {
            a->setShortcut(Key);
            // Limits the key to the time when focus is in the form or one of its children. With
            // Qt's default window-wide context, Ctrl+C here would compete with the same key of
            // other widgets in the window.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // The shortcut context is judged by the widgets that hold the action, so it must be
            // added to the form as well as to the menu.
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
    SendMailAct = add(TaskEditMI, "SendMailAct", 214, QKeySequence(), [this] { SendMailMIClick(); });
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
    // The entry position maps to the priority as 3 - k: entry 0 is priority 3, entry 3 is 0 and
    // entry 6 is -3. PriorityMIClick and the check marks in UpdateCommands use the same formula,
    // so all three must change together.
    for (int k = 0; k < 7; ++k) {
        QAction* a = PriorityMI->addAction(GetLangStrItem(865, k));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, k] { PriorityMIClick(k); });
    }
    CategoryMI = TaskEditMI->addMenu(GetLangStr(1916));
    CategoryMI->setObjectName(QStringLiteral("CategoryMI"));
    // Filled anew at each opening, so that categories edited since then and the focused item's
    // category show. The list is local to this call; the click handlers take the id from the
    // entry's tag and do not refer to it.
    connect(CategoryMI, &QMenu::aboutToShow, this, [this] {
        TCategoryList categories(TasksDB());
        TBaseTask* focused = FocusedEvent();
        const qint32 current = focused ? focused->Category().idCategory() : -1;
        FillCategoryMenu(
            CategoryMI, [this](QAction* Item) { CategoryMIClick(qint32(MenuItemData(Item).Tag)); }, categories,
            current, !GetSelection(true).isEmpty(), [this](QAction*) { EditCategorTBXMIClick(); });
    });
    CalendarSMI = TaskEditMI->addMenu(GetLangStr(121));
    CalendarSMI->setObjectName(QStringLiteral("CalendarSMI"));
    connect(CalendarSMI, &QMenu::aboutToShow, this, [this] { CalendarMIPopupFor(CalendarSMI); });
    TagsSMI = new QMenu(GetLangStr(225), this);
    TagsSMI->setObjectName(QStringLiteral("TagsSMI"));
    connect(TagsSMI->addAction(GetLangStr(46)), &QAction::triggered, this, [this] { TagsAddMIClick(); });
    connect(TagsSMI->addAction(GetLangStr(8606)), &QAction::triggered, this, [] {
        if (IMainWindow* main = CommandsMainForm()) main->TagExplorerExecute();
    });
    TagsSMI->addSeparator();
    connect(TagsSMI->addAction(GetLangStr(8607)), &QAction::triggered, this, [this] { TagsRemoveAllMIClick(); });
    TagsSMI->addSeparator();
    connect(TagsSMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
    StatusMI = TaskEditMI->addMenu(GetLangStr(242));
    StatusMI->setObjectName(QStringLiteral("StatusMI"));
    // Public, private, custom, and on a server database the entry that asks for the users.
    FillStatusMenu(StatusMI, nullptr, false, StatusMenuClick(), &TasksDB());
    connect(TaskEditMI, &QMenu::aboutToShow, this, [this] { TaskEditMIPopup(); });
    // Print and properties are entries of the context menu only.
    PrintAct = new QAction(GetLangStr(3514), this);
    PrintAct->setObjectName(QStringLiteral("PrintAct"));
    connect(PrintAct, &QAction::triggered, this, [this] { PrintExecute(); });
    PropertiesAct = new QAction(GetLangStr(21), this);
    PropertiesAct->setObjectName(QStringLiteral("PropertiesAct"));
    // Stays hidden until UpdateCommands finds exactly one selected item.
    PropertiesAct->setVisible(false);
    connect(PropertiesAct, &QAction::triggered, this, [this] { PropertiesMIClick(); });
    GoToItemAct = new QAction(GetLangStr(1506), this);
    GoToItemAct->setObjectName(QStringLiteral("GoToItemAct"));
    connect(GoToItemAct, &QAction::triggered, this, [this] { GoToItemMIClick(); });
    ConvertSMI = new QMenu(GetLangStr(6121), this);
    ConvertSMI->setObjectName(QStringLiteral("ConvertSMI"));
    // The hook is looked up when the submenu opens, not now, so it may be set after the form was
    // built.
    connect(ConvertSMI, &QMenu::aboutToShow, this, [this] {
        if (TasksFormParts().FillConvertMenu) TasksFormParts().FillConvertMenu(*this, ConvertSMI);
    });

    // The preview pane's placement, in the layout menu.
    LayoutTBSMI->addSeparator();
    PrevBottomAct = LayoutTBSMI->addAction(GetLangStr(14101));
    PrevBottomAct->setObjectName(QStringLiteral("PrevBottom"));
    PrevRightAct = LayoutTBSMI->addAction(GetLangStr(14102));
    PrevRightAct->setObjectName(QStringLiteral("PrevRight"));
    PrevHideAct = LayoutTBSMI->addAction(GetLangStr(14103));
    PrevHideAct->setObjectName(QStringLiteral("PrevHide"));
    // Checked marks are not exclusive by themselves: no action group joins the two, and PrevUpdate
    // sets both from the settings.
    for (QAction* a : {PrevBottomAct, PrevRightAct}) a->setCheckable(true);
    connect(PrevBottomAct, &QAction::triggered, this, [this] { PrevBottomExecute(); });
    connect(PrevRightAct, &QAction::triggered, this, [this] { PrevRightExecute(); });
    connect(PrevHideAct, &QAction::triggered, this, [this] { PrevHideExecute(); });
    connect(LayoutTBSMI, &QMenu::aboutToShow, this, [this] { PrevUpdate(); });
    // Owned by the form through its QObject parent. From here on a resize of the pane calls
    // PreviewPnlResize, which therefore has to cope with early calls.
    PreviewPnl->installEventFilter(new TPreviewResizeWatch(*this));
    TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { RemoveTagFromSelected(Tag); });

    // The category filter submenus of both filter menus.
    auto categoryFilter = [this](QMenu* Filter, const char* Name) -> QMenu* {
        // Either filter menu may be missing; its category submenu pointer is then null as well.
        if (!Filter) return nullptr;
        QMenu* m = Filter->addMenu(GetLangStr(1795));
        m->setObjectName(QString::fromLatin1(Name));
        connect(m->addAction(GetLangStr(1794)), &QAction::triggered, this, [this] { ShowCatSellMIClick(); });
        m->addSeparator();
        m->addSeparator();
        connect(m->addAction(GetLangStr(1934)), &QAction::triggered, this, [this] {
            // Only the items without a category.
            FView->SetShowCategories({NoCategoryFilterKey});
            // Read back from the view after setting, so that the form's copy and the view's list
            // stay the same.
            FShowCategories = FView->ShowCategories();
            FCurCustTemplateID = -1;
            LoadItems(false, false, QString(), true);
        });
        connect(m, &QMenu::aboutToShow, this, [this, m] { CategoriesTBSMIPopup(m); });
        return m;
    };
    CategoriesSMI = categoryFilter(FilterTBSMI ? FilterTBSMI->menu() : nullptr, "CategoriesSMI");
    CategoriesMBSMI = categoryFilter(FilterMenuBarSMI, "CategoriesMBSMI");

    // The context menu of the list and the planners.
    TaskPM = new QMenu(this);
    TaskPM->setObjectName(QStringLiteral("TaskPM"));
    for (QAction* a : {EditAct, CutAct, CopyAct, PasteAct, DeleteAct, SelectAllAct, CopyLinkAct, CompletedAct})
        TaskPM->addAction(a);
    // These submenus are shared objects: most also hang in TaskEditMI. Visibility set through
    // menuAction() therefore shows in both menus, and each has to refresh it before it opens, here
    // through TaskPMPopup and there through TaskEditMIPopup.
    TaskPM->addMenu(PriorityMI);
    TaskPM->addMenu(CategoryMI);
    TaskPM->addMenu(StatusMI);
    TaskPM->addMenu(TagsSMI);
    TaskPM->addMenu(CalendarSMI);
    TaskPM->addMenu(ConvertSMI);
    TaskPM->addSeparator();
    for (QAction* a : {PrintAct, GoToItemAct, PropertiesAct}) TaskPM->addAction(a);
    TaskPM->addMenu(TimeScaleTBXMI);
    AllDaySortAct = TaskPM->addAction(GetLangStr(8614));
    AllDaySortAct->setObjectName(QStringLiteral("AllDaySortAct"));
    AllDaySortAct->setCheckable(true);
    connect(AllDaySortAct, &QAction::triggered, this, [this] { AllDaySortMIClick(); });
    GroupCollapseAct = TaskPM->addAction(QString());
    GroupCollapseAct->setObjectName(QStringLiteral("GroupCollapseAct"));
    connect(GroupCollapseAct, &QAction::triggered, this, [this] {
        // The target is still set here because the hide handler below clears it through the event
        // queue. Outside a group menu it is -1 and nothing happens.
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
    // For a scrolling view Qt gives this position in viewport coordinates, hence the mapping
    // through the viewport. Mapping through TasksVT itself would be off by the header's height.
    connect(TasksVT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { TaskPMPopup(TasksVT->viewport()->mapToGlobal(P)); });
}

// View mode 4 is the list; the other modes show a planner. Focus in a child widget, such as an
// in-place editor, counts as focus in the list or planner too.
bool TTasksForm::ListHasFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (FTasksViewMode == 4) return focus && (focus == TasksVT || TasksVT->isAncestorOf(focus));
    QWidget* planner = ActivePlannerWidget();
    return planner && focus && (focus == planner || planner->isAncestorOf(focus));
}

// Falls back to the list when a planner mode has no active planner yet.
QWidget* TTasksForm::MainList() {
    if (FTasksViewMode != 4 && ActivePlannerWidget()) return ActivePlannerWidget();
    return TasksVT;
}

// The special captions apply to a single selected item. The organizer's cancellation is tested
// first, because such an event can have participants as well and would otherwise get the
// participants' caption.
QString TTasksForm::DeleteCaption() {
    if (SelectedCount() == 1)
        if (TBaseTask* item = FocusedEvent()) {
            if (item->OrganizerCancelled()) return GetLangStr(6195);
            if (item->Participants().Count() > 0) return GetLangStr(949);
        }
    return GetLangStr(802);
}

// Brings texts, checks, enabling and visibility in line with the selection, the focused item, the
// clipboard and the group under the menu. It reads FGroupDeleteTarget, so that must be set before
// the call.
void TTasksForm::UpdateCommands() {
    const int count = SelectedCount();
    TBaseTask* focused = FocusedEvent();
    // An item can keep the focus while nothing is selected, so the count is tested too. Where this
    // is true, focused is not null.
    const bool editableFocused = focused && !focused->GetReadOnly() && count > 0;
    const bool groupMenu = FGroupDeleteTarget >= 0 && FTasksViewMode == 4;
    EditAct->setEnabled(count >= 1 && count <= 15);
    EditTBAct->setEnabled(count >= 1 && count <= 15);
    // Over a group header the menu's delete works without a selection, because DeleteMIClick
    // selects the group itself. The toolbar button has no group and needs selected items.
    DeleteAct->setEnabled(count > 0 || groupMenu);
    DeleteTBAct->setEnabled(count > 0);
    const QString caption = DeleteCaption();
    DeleteAct->setText(caption);
    DeleteTBAct->setText(caption);
    CutAct->setEnabled(count > 0);
    CopyAct->setEnabled(count > 0);
    CopyLinkAct->setEnabled(count > 0);
    // Both the clipboard and its data can be null. Plain text does not enable pasting; one of the
    // two item formats must be there.
    const QMimeData* mime = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
    PasteAct->setEnabled(mime && (mime->hasFormat(CF_VexaTask) || mime->hasFormat(CF_VexaToDo)));
    SelectAllAct->setEnabled(FTasksViewMode == 4);
    SendMailAct->setVisible(bool(TasksFormParts().SendItemsAsICalendar));
    SendMailAct->setEnabled(count > 0);
    CompletedAct->setEnabled(editableFocused);
    CompletedAct->setChecked(focused && focused->Completion() >= 100);
    ReadOnlyAct->setVisible(focused && count > 0);
    // Shows the same value that ReadOnlyMIClick inverts, so a click flips what the check mark
    // says.
    ReadOnlyAct->setChecked(focused && focused->GetStatusReadOnly());
    for (QMenu* m : {PriorityMI, CategoryMI, StatusMI, TagsSMI}) m->menuAction()->setVisible(editableFocused);
    // editableFocused already implies a focused item, so the dereference after it is reached with
    // a valid pointer. To-dos get no calendar submenu.
    CalendarSMI->menuAction()->setVisible(editableFocused && focused->OwnKind() == itTask);
    PrintAct->setEnabled(count > 0);
    PropertiesAct->setVisible(count == 1);
    GoToItemAct->setVisible(FTasksViewMode == 4);
    GoToItemAct->setEnabled(focused != nullptr);
    ConvertSMI->menuAction()->setVisible(bool(TasksFormParts().FillConvertMenu) &&
                                         (ModuleEnabled[miToDo] || ModuleEnabled[miNotes]));
    ConvertSMI->menuAction()->setEnabled(count > 0);
    // The menu was first filled without an item in CreateCommands; here it follows the focused one
    // and is disabled when that is read-only.
    FillStatusMenu(StatusMI, focused, editableFocused, StatusMenuClick(), &TasksDB());
    if (focused) {
        const QList<QAction*> p = PriorityMI->actions();
        // A focused item of priority 2 checks entry 1, since 3 - 1 = 2. Without a focused item the
        // old checks stay, but the submenu is hidden then.
        for (int k = 0; k < p.size(); ++k) p.at(k)->setChecked(3 - k == focused->Priority());
    }
    GroupCollapseAct->setVisible(groupMenu);
    GroupExpandAct->setVisible(groupMenu);
    if (groupMenu) {
        GroupCollapseAct->setText(GetLangStr(1968));
        GroupExpandAct->setText(GetLangStr(1969));
    }
}

// In the day planner (modes 0 and 1) a selection that begins above the time grid has a negative
// top row: that is the all-day area. The mode is tested first, as the day planner's selection
// means nothing in the other views.
bool TTasksForm::SelectionInAllDayArea() const {
    return (FTasksViewMode == 0 || FTasksViewMode == 1) && DayViewDP->Selection().top() < 0;
}

void TTasksForm::TaskPMPopup(const QPoint& GlobalPos) {
    // Cleared first, so that a group from an earlier menu cannot carry over into a planner or an
    // empty spot of the list.
    FGroupDeleteTarget = -1;
    if (FTasksViewMode == 4 && EventList) {
        const QPoint p = TasksVT->viewport()->mapFromGlobal(GlobalPos);
        FGroupDeleteTarget = EventList->GroupAt(p);
    }
    // Must follow the group lookup: the delete, collapse and expand entries depend on
    // FGroupDeleteTarget.
    UpdateCommands();
    const bool dayViews = FTasksViewMode == 0 || FTasksViewMode == 1;
    // The time scale is offered over the day planner's time bar only.
    const bool overBar = dayViews && DayViewDP->BarRect().contains(DayViewDP->mapFromGlobal(GlobalPos));
    TimeScaleTBXMI->menuAction()->setVisible(overBar);
    if (overBar) TimeScaleTBXMIPopup();
    AllDaySortAct->setVisible((dayViews && SelectionInAllDayArea()) || FTasksViewMode == 3 || FTasksViewMode == 10);
    AllDaySortAct->setChecked(Settings::Tasks::AllDaySort.Get());
    // popup() returns at once, while the menu is still open; code added after it would run before
    // the user's choice.
    TaskPM->popup(GlobalPos);
}

void TTasksForm::EditMIClick() {
    // Leaves the notes editor before the item is opened, so this comes ahead of reading the
    // selection.
    NotesMemExit();
    // GetSelection(true) gives the editable items only, GetSelection(false) all selected ones. The
    // other commands rely on the same distinction.
    const QString ids = GetSelection(true);
    TBaseTask* focused = FocusedEvent();
    if (ids.isEmpty() && !focused) return;
    // One comma means at least two editable ids, which go to the main window's common editor with
    // the full selection, read-only items included. With none or one, the focused item opens
    // alone, so a read-only item can still be opened.
    if (ids.count(u',') > 0 || !focused) {
        if (IMainWindow* main = CommandsMainForm()) main->EditItems(GetSelection(false), -1, GetUndoStack());
        return;
    }
    // The cast relies on OwnKind() being itTask for TTask objects. Other items are to-dos, whose
    // dialog comes through a hook; without the hook nothing opens.
    if (focused->OwnKind() == itTask) EditTask(*static_cast<TTask*>(focused), GetUndoStack(), false);
    else if (ToDoHooks().ShowToDoDialog)
        ToDoHooks().ShowToDoDialog(focused->idItem(), GetUndoStack(), false, TDateTime(), TDateTime());
}

void TTasksForm::AddMIClick(bool FromPlanner) {
    NotesMemExit();
    // In a planner the marked time span becomes the new event's start and end. It counts as
    // all-day in modes 2, 3 and 10, and in the day planner when the all-day area is marked. From
    // the list the dialog gets empty times and a timed event.
    if (FTasksViewMode != 4 && FActivePlanner) {
        const bool allDay =
            FTasksViewMode == 2 || FTasksViewMode == 3 || FTasksViewMode == 10 || SelectionInAllDayArea();
        ShowNewTaskDialog(FActivePlanner->SelectionStart(), FActivePlanner->SelectionEnd(), allDay,
                          GetDefaultidCalendar(), GetUndoStack(), !FromPlanner);
        return;
    }
    ShowNewTaskDialog(TDateTime(), TDateTime(), false, GetDefaultidCalendar(), GetUndoStack(), false);
}

void TTasksForm::DeleteMIClick(int GroupDelete) {
    // Ends an edit in place first, so that no open editor is left on an item that is about to go.
    if (FActivePlanner && FTasksViewMode != 4) FActivePlanner->CancelEdit();
    if (GroupDelete >= 0 && FTasksViewMode == 4 && EventList) {
        // Asked before the group is selected, so a refusal leaves the user's selection as it was.
        if (ShowMessageBox(GetLangStr(358), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) != IDYES) return;
        EventList->SelectGroup(GroupDelete);
    }
    // Read after SelectGroup, so for a group it holds the group's items. Read-only ones are
    // included: DeleteCalendarItems gets both lists and handles the questions about them.
    const QString all = GetSelection(false);
    if (all.isEmpty()) return;
    // The row to focus afterwards: the next unselected one, else the one before.
    qint64 next = FTasksViewMode == 4 ? GetFocusedItem(TasksVT) : 0;
    // The arguments are editable ids first, then all ids, the reverse of CutCalendarItems; both
    // are strings, so the compiler does not notice a swap. When deleting does not go ahead, the
    // list is not reloaded. A next of 0 passes an empty id.
    if (DeleteCalendarItems(Tasks(), GetSelection(true), all)) {
        LoadItems(false, false, next ? QString::number(next) : QString(), true);
    }
}

void TTasksForm::CutMIClick() {
    // All ids first, then the editable ones. Read-only items are thus copied but stay in the
    // calendar, and the reload is needed only when something was deleted.
    if (CutCalendarItems(Tasks(), GetSelection(false), GetSelection(true))) LoadItems(false, false, QString(), true);
}

void TTasksForm::CopyMIClick() {
    // Copying changes nothing, so read-only items are taken too.
    const QString all = GetSelection(false);
    if (!all.isEmpty()) CopyItemsToClipboard(all);
}

void TTasksForm::PasteMIClick() {
    // Pasting writes in a transaction of its own, so it does not start while one is open.
    if (TasksWriteTransactionOpen()) return;
    TDateTime target;
    bool dateOnly = false;
    // A target date is used only when a planner is active and no item in it is selected, meaning
    // that the user marked an empty span. Otherwise target stays empty and dateOnly false.
    if (FTasksViewMode != 4 && FActivePlanner && FActivePlanner->SelectedCount() == 0) {
        target = FActivePlanner->SelectionStart();
        // Without a marked span the calendar's current date serves as the target.
        if (target.IsEmpty()) target = TasksModule::CurrentDate;
        dateOnly = FTasksViewMode == 2 || FTasksViewMode == 3 || FTasksViewMode == 10 || SelectionInAllDayArea();
    }
    QString ids;
    TCategoryList categories(TasksDB());
    PasteItems(ids, dateOnly, target, &categories, Tasks(), GetDefaultidCalendar(), GetUndoStack());
    // ids was filled by PasteItems and goes where the delete command passes the row to focus, so
    // the reload can lead to the new items.
    LoadItems(true, false, ids, true);
}

void TTasksForm::SelectAllExecute() {
    if (FTasksViewMode == 4) {
        // QTreeView selects just the rows that are laid out, so collapsed groups must be opened
        // first or their items would be missed.
        TasksVT->expandAll();
        TasksVT->selectAll();
        // The quick-add row and the headers are no part of a selection.
        QItemSelection drop;
        // The rows to drop are gathered first and deselected in one call, so the selection changes
        // once and not once per header.
        for (const QModelIndex& i : TasksVT->selectionModel()->selectedRows())
            if (NodeMark(i) != nmItem) drop.select(i, i.siblingAtColumn(TasksVT->model()->columnCount() - 1));
        TasksVT->selectionModel()->select(drop, QItemSelectionModel::Deselect);
    }
}

void TTasksForm::CopyLinkExecute() {
    // The list has its own routine for this; the code below serves the planners. Without an active
    // planner the loop does not run and the clipboard is left alone.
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
    // The links go out in two forms: as a stream under the program's link format and as text. Two
    // items give their links joined by a comma and a space.
    PutClipboardData(stream.Data(), CF_VexaLink, true);
    SetClipboardText(links.join(QStringLiteral(", ")), false);
}

void TTasksForm::SendMailMIClick() {
    const QString ids = GetSelection(false);
    // Tested again here although UpdateCommands hides the entry when the hook is unset.
    if (!ids.isEmpty() && TasksFormParts().SendItemsAsICalendar) TasksFormParts().SendItemsAsICalendar(ids);
}

void TTasksForm::CompletedMIClick() {
    TBaseTask* focused = FocusedEvent();
    if (!focused) return;
    // The focused item decides for the whole selection. If it is at 40 and another at 100, both
    // end at 100; if it is at 100, all the editable ones go back to 0.
    SetItemsCompletion(TasksDB(), GetSelection(true), focused->Completion() >= 100 ? 0 : 100);
    LoadItems(false, false, QString(), true);
}

void TTasksForm::ReadOnlyMIClick() {
    // On a network database only editable items are taken. On a local one read-only items are
    // included, as otherwise the mark could not be removed again by this command.
    const QString ids = GetSelection(TasksNetworkDB());
    TBaseTask* focused = FocusedEvent();
    if (ids.isEmpty() || !focused) return;
    const bool value = !focused->GetStatusReadOnly();
    // Adds the unchanged occurrences of each series and holds them loaded in Tasks() until the
    // method ends. It must live through the undo call and the writes, which use its ids.
    TSeriesCompletion series(Tasks(), ids);
    // Recorded before the writes, because undo needs the items' old state.
    if (GetUndoStack()) GetUndoStack()->AddItems(series.IDs(), Tasks(), TItemAction::iaModify);
    // The setter works on one kind at a time, so the mixed id list is split into events and
    // to-dos.
    SetItemsReadOnly(TasksDB(), itTask, value, FilterIDsByType(series.IDs(), itTask));
    SetItemsReadOnly(TasksDB(), itToDo, value, FilterIDsByType(series.IDs(), itToDo));
    LoadItems(false, false, QString(), true);
}

std::function<void(QAction*)> TTasksForm::StatusMenuClick() {
    return [this](QAction* Entry) {
        // Tags 0 to 2 are the statuses themselves. From 3 up the entry means the custom status
        // with the users dialog first: tag 1 calls StatusMIClick(1, false), tag 3 calls
        // StatusMIClick(2, true).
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
        // A replacement set in BatchPrompts() is asked instead of the real dialog, which lets
        // tests run without a window.
        if (!(ask ? ask(this, mask) : SelectUsers(this, mask))) return;
        // Set before status 2 is written below. The mask -1, everybody, becomes 64 set bits in the
        // unsigned type.
        CustomAccessMask = quint64(mask);
        Status = 2;
    }
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    TSeriesCompletion series(Tasks(), ids);
    if (GetUndoStack()) GetUndoStack()->AddItems(series.IDs(), Tasks(), TItemAction::iaModify);
    // Keeps the number within the three statuses before the cast, so that a stray value does not
    // become an undefined one.
    const auto status = TItemStatus(std::clamp(Status, 0, 2));
    SetItemsStatus(TasksDB(), itTask, status, FilterIDsByType(series.IDs(), itTask));
    SetItemsStatus(TasksDB(), itToDo, status, FilterIDsByType(series.IDs(), itToDo));
    LoadItems(false, false, QString(), true);
}

void TTasksForm::PriorityMIClick(int Position) {
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // Position 1 gives priority 2. Series occurrences and undo are left to SetItemsPriority, so no
    // TSeriesCompletion is needed here, unlike for the status.
    SetItemsPriority(ids, Tasks(), 3 - Position, GetUndoStack());
    LoadItems(false, false, QString(), true);
}

void TTasksForm::CategoryMIClick(qint32 idCategory) {
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    SetItemsCategory(ids, Tasks(), idCategory, GetUndoStack());
    // Marked before the reload, so that the reload already sees that the categories are outdated.
    TasksModule::CategoriesOutdated = true;
    LoadItems(false, false, QString(), true);
}

// ---- Category dialog, calendar and tags submenus ---------------------------------------------

void TTasksForm::EditCategorTBXMIClick() {
    TBaseTask* focused = FocusedEvent();
    // In and out: the dialog starts from the focused item's category, or 0 without one, and puts
    // the chosen id here.
    int id = focused ? focused->Category().idCategory() : 0;
    const auto& ask = BatchPrompts().ExecuteCategoryDialog;
    if (!(ask ? ask(this, id) : ExecuteCategoryDialog(this, id))) return;
    // Set for each confirmed dialog, also when no category was chosen, since the categories
    // themselves may have been edited in it.
    TasksModule::CategoriesOutdated = true;
    // A negative id means that nothing is to be assigned, so the view is just reloaded;
    // CategoryMIClick does its own reload.
    if (id >= 0) CategoryMIClick(id);
    else LoadItems(false, false, QString(), true);
}

void TTasksForm::CalendarMIPopupFor(QMenu* Menu) {
    TBaseTask* focused = FocusedEvent();
    // Only an event has a calendar to mark as current; to-dos and an empty focus give 0.
    const qint32 current = focused && focused->OwnKind() == itTask ? static_cast<TTask*>(focused)->idCalendar() : 0;
    CalendarMIPopup(Menu, TasksDB(), current, !GetSelection(true).isEmpty(), [this](QAction* Item) {
        // The selection is read at the click, not when the menu was filled, and to-dos in a mixed
        // selection are left out.
        const QString events = FilterIDsByType(GetSelection(true), itTask);
        if (events.isEmpty()) return;
        CalendarMIClick(Item, events, Tasks(), GetUndoStack());
        LoadItems(false, false, QString(), true);
    });
}

void TTasksForm::TagsMIPopup() {
    // The menu shows the tags of all selected items, read-only ones included, while a click
    // changes the editable ones.
    FillTagsMenu(TagsSMI, Tasks(), GetSelection(false), [this](QAction* Item) {
        // Qt marks the shortcut letter of a menu text with an ampersand, which must not get into
        // the tag.
        TagMenuItemClick(Item->text().remove(u'&'), Item->isChecked());
    });
}

void TTasksForm::TagMenuItemClick(const QString& Tag, bool Checked) {
    // The click toggled the entry: checked now means the tag was missing on some item.
    const QString ids = GetSelection(true);
    if (ids.isEmpty() || Tag.isEmpty()) return;
    // If one of two items has the tag, the click checks the entry and both get it; the next click
    // removes it from both.
    if (Checked) Tasks().AddTag(Tag, ids);
    else Tasks().RemoveTag(Tag, ids);
    // Stored before the reload, so that the changed tags are written by the time the view is built
    // again.
    Tasks().Store(false, false);
    LoadItems(false, false, QString(), true);
}

void TTasksForm::TagsAddMIClick() {
    QString name;
    if (!CallEditTagProperties(this, name) || name.isEmpty()) return;
    // Read after the dialog has closed. Without an editable selection the tag is assigned to
    // nothing.
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    Tasks().AddTag(name, ids);
    Tasks().Store(false, false);
    LoadItems(false, false, QString(), true);
}

void TTasksForm::TagsRemoveAllMIClick() {
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // Replaces each item's tags by none in one step, without going through the single tags.
    Tasks().SetTags(QString(), ids);
    Tasks().Store(false, false);
    LoadItems(false, false, QString(), true);
}

void TTasksForm::RemoveTagFromSelected(const QString& Tag) {
    TBaseTask* focused = FocusedEvent();
    // Changes the focused item alone, even when more are selected: the click comes from the
    // preview's tag frame, which shows that item's tags. A read-only item is left as it is.
    if (!focused || focused->GetReadOnly() || Tag.isEmpty()) return;
    focused->RemoveTag(Tag);
    focused->Store(false);
    LoadItems(false, false, QString(), true);
}

// ---- The main window's Edit menu, print, properties ---------------------------------------

void TTasksForm::TaskEditMIPopup() {
    // Must come first, as it hides the calendar submenu for read-only events. The line below shows
    // it again for every focused event; CalendarMIPopupFor tells the filling routine whether an
    // editable item is selected.
    UpdateCommands();
    TBaseTask* focused = FocusedEvent();
    CalendarSMI->menuAction()->setVisible(focused && focused->OwnKind() == itTask);
}

void TTasksForm::PrintExecute() {
    if (IMainWindow* main = CommandsMainForm()) main->PrintSelected();
    // Gives the focus back to the planner, so that the shortcuts bound to the form work again
    // after printing.
    if (FTasksViewMode != 4)
        if (QWidget* planner = ActivePlannerWidget()) planner->setFocus();
}

void TTasksForm::PropertiesMIClick() {
    // Checked again because the focused item need not be the whole selection.
    if (SelectedCount() != 1) return;
    if (TBaseTask* focused = FocusedEvent()) ShowItemProperties(*focused);
}

// ---- Preview placement --------------------------------------------------------------------

void TTasksForm::PrevUpdate() {
    // The two settings yield three states: hidden checks neither entry and disables the hide
    // entry, otherwise Vertical picks right or bottom.
    const bool show = Settings::Tasks::ShowPreview.Get();
    const bool right = Settings::Tasks::Vertical.Get();
    PrevBottomAct->setChecked(show && !right);
    PrevRightAct->setChecked(show && right);
    PrevHideAct->setEnabled(show);
}

namespace {

// The pane at the right or below: the checked placement hides it.
void PlacePreview(TTasksForm& Form, QAction* Placement, bool Right) {
    // Qt toggles a checkable action before it sends triggered, so the mark is first restored from
    // the settings. With the pane below, a click on bottom unchecks the entry, this checks it
    // again, and the test then hides the pane. Without this call that click would merely show the
    // pane again.
    Form.PrevUpdate();
    if (Placement->isChecked()) Settings::Tasks::ShowPreview.Set(false);
    else {
        Settings::Tasks::ShowPreview.Set(true);
        Settings::Tasks::Vertical.Set(Right);
    }
    // The settings must be written by now, since the layout follows them; the marks are refreshed
    // last.
    Form.UpdateLayout();
    Form.PrevUpdate();
}

} // namespace

void TTasksForm::PrevBottomExecute() {
    PlacePreview(*this, PrevBottomAct, false);
}

void TTasksForm::PrevRightExecute() {
    PlacePreview(*this, PrevRightAct, true);
}

void TTasksForm::PrevHideExecute() {
    // Vertical is left alone, so the last placement is remembered while the pane is hidden.
    Settings::Tasks::ShowPreview.Set(false);
    UpdateLayout();
    PrevUpdate();
}

void TTasksForm::PreviewPnlResize() {
    // Resizes can arrive before the tags frame exists or while the pane is hidden; there is
    // nothing to lay out then.
    if (!TagsFrameNew || !PreviewPnl->isVisible()) return;
    TBaseTask* item = FocusedEvent();
    // Without a focused item the frame gets null and counts as editable.
    TagsFrameNew->UpdateTags(item, item && item->GetReadOnly(), PreviewPnl, false);
}

// ---- The category filter menus ------------------------------------------------------------

void TTasksForm::CategoriesTBSMIPopup(QMenu* Menu) {
    TCategoryList categories(TasksDB());
    // The same routine serves both filter menus, each passed in as Menu. An empty list of shown
    // categories stands for no filter.
    FillCategoryFilterMenu(
        Menu,
        [this](QAction* Item) {
            // The entry was toggled by the click: checked now means it was unchecked.
            ShowCatMIClick(qint32(MenuItemData(Item).Tag), !Item->isChecked());
        },
        categories, FView->ShowCategories(), AllCategoryTypes);
}

// Checked is the entry's state before the click: true takes the category out of the filter, false
// puts it in. An empty list means that everything is shown, so both directions have to convert
// between empty and full.
void TTasksForm::ShowCatMIClick(qint32 idCategory, bool Checked) {
    QStringList shown = FView->ShowCategories();
    const QString id = QString::number(idCategory);
    if (Checked) {
        // With categories 1, 2 and 3 and an empty list, unchecking 2 cannot just remove an id: the
        // list is first written out in full and ends as the no-category key, 1 and 3.
        if (!shown.isEmpty()) shown.removeAll(id);
        else {
            // Everything was shown: every entry but this one stays.
            TCategoryList categories(TasksDB());
            categories.Load(AllCategoryTypes);
            shown << NoCategoryFilterKey;
            for (qsizetype i = 0; i < categories.Count(); ++i) shown << QString::number(categories.Get(i)->idCategory());
            shown.removeAll(id);
        }
    } else {
        // Checking 2 again in that example gives four entries, which equals 3 + 1, so the list is
        // emptied and the filter is off. The count works only without duplicates, hence the test
        // before adding.
        if (!shown.contains(id)) shown << id;
        TCategoryList categories(TasksDB());
        categories.Load(AllCategoryTypes);
        // Every category and the no-category entry: the filter shows all.
        if (shown.size() == categories.Count() + 1) shown.clear();
    }
    shown.removeDuplicates();
    // Sorted as text, so "10" comes before "2"; the order carries no meaning but makes equal
    // choices equal lists.
    shown.sort();
    FView->SetShowCategories(shown);
    // The view's list is read back before storing, so form, view and stored filter agree.
    FShowCategories = FView->ShowCategories();
    FView->Store();
    FCurCustTemplateID = -1;
    LoadItems(false, false, QString(), true);
    if (IMainWindow* main = CommandsMainForm())
        if (main->SubForm()) main->SubForm()->UpdateData();
}

void TTasksForm::ShowCatSellMIClick() {
    QStringList shown = FView->ShowCategories();
    // Cancel leaves before anything is set, so view and filter stay as they were. The dialog works
    // on a copy of the list.
    if (!SelectCategories(TasksDB(), shown)) return;
    shown.sort();
    FView->SetShowCategories(shown);
    FShowCategories = FView->ShowCategories();
    FView->Store();
    FCurCustTemplateID = -1;
    LoadItems(false, false, QString(), true);
}
