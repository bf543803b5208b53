// The calendar module window's event actions: events turned into to-dos or
// notes, a new to-do for the selected span, a to-do's schedule flag and the
// jump to it in the tasks module, private or public, shifted dates, the
// selection of given items from outside and the preview's tag strip. While
// the side pane's list has the focus, the pane's own commands (actions of
// its own, found by name) take over where the pane has one.
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/TasksList.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/frames/TasksMoveDlg.h"

#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/TagEditing.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTreeView>
#include <cmath>

std::function<bool()> TTasksForm::FSidePaneFocused;

namespace {

IMainWindow* ActionsMainForm() {
    return ShellMainWindow();
}

// The side pane's own command of that name, or null.
QAction* SidePaneAction(const char* Name) {
    IMainWindow* main = ActionsMainForm();
    if (!main || !main->SubForm()) return nullptr;
    return main->SubForm()->findChild<QAction*>(QString::fromLatin1(Name));
}

bool SidePaneHasSelection() {
    IMainWindow* main = ActionsMainForm();
    return main && main->SubForm() && !main->SubForm()->GetSelection(false).isEmpty();
}

// The subject of an item made from an event: a link back to the event
// under the event's own title.
QString LinkedSubject(TBaseTask& Item) {
    return QStringLiteral("<a href=\"") + Item.GetLink().toHtmlEscaped() + QStringLiteral("\">") +
           Item.Title().toHtmlEscaped() + QStringLiteral("</a>");
}

void ReportCreated(QWidget* Owner, int Count) {
    if (Count <= 1) return;
    ShowMessageBoxOwned(Owner,
                        GetLangStr(1972) + QStringLiteral("\r\n") + GetLangStr(1973) + u' ' + CountToText(Count, 3),
                        GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

} // namespace

bool TTasksForm::SidePaneFocused() const {
    if (FSidePaneFocused) return FSidePaneFocused();
    IMainWindow* main = ActionsMainForm();
    if (!main || !main->SubForm()) return false;
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == main->SubForm() || main->SubForm()->isAncestorOf(focus));
}

void TTasksForm::CreateEventActions() {
    auto make = [this](const char* Name, int Text, auto Handler) {
        auto* a = new QAction(GetLangStr(Text), this);
        a->setObjectName(QString::fromLatin1(Name));
        connect(a, &QAction::triggered, this, Handler);
        return a;
    };
    SaveToDoAct = make("SaveToDoAct", 1945, [this] { SaveToDoExecute(); });
    SaveNoteAct = make("SaveNoteAct", 401, [this] { SaveNoteExecute(); });
    AddToDoAct = make("AddToDoAct", 132, [this] { AddToDoMIClick(); });
    // Ctrl+Shift+T is the new-event command's (101): a new to-do has the
    // user's key of the new-to-do command (102), none by default.
    AddToDoAct->setShortcut(ShortCutToKeySequence(GetShortCut(102, true)));
    AddToDoAct->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(AddToDoAct);
    ShowInSchAct = make("ShowInSchAct", 1941, [this] { ShowInSchExecute(); });
    // A to-do on view in the calendar is one shown in the schedule.
    ShowInSchAct->setCheckable(true);
    ShowInSchAct->setChecked(true);
    JumpToDoAct = make("JumpToDoAct", 1942, [this] { JumpToDoExecute(); });

    // Private or public is a command of no menu, reached by its shortcut: a
    // hidden action would be a disabled one, so it leaves the Edit menu and
    // lives on the window.
    TaskEditMI->removeAction(AccessToggleAct);
    AccessToggleAct->setText(GetLangStr(242));
    AccessToggleAct->setVisible(true);
    AccessToggleAct->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(AccessToggleAct);
    AccessToggleAct->setCheckable(true);
    connect(AccessToggleAct, &QAction::triggered, this, [this] { AccessToggleExecute(); });
    AdjustDatesAct->setText(GetLangStr(986));
    connect(AdjustDatesAct, &QAction::triggered, this, [this] { AdjustDatesExecute(); });

    // The Actions menu: the convert submenu, the new to-do, the to-do's
    // schedule entries and the date shift.
    QMenu* convert = new QMenu(GetLangStr(6121), ActionsSMI);
    convert->setObjectName(QStringLiteral("ConvertToASMI"));
    convert->addAction(SaveToDoAct);
    convert->addAction(SaveNoteAct);
    ActionsSMI->insertMenu(AdjustDatesAct, convert);
    ActionsSMI->insertAction(AdjustDatesAct, AddToDoAct);
    ActionsSMI->insertAction(AdjustDatesAct, ShowInSchAct);
    ActionsSMI->insertAction(AdjustDatesAct, JumpToDoAct);
    connect(ActionsSMI, &QMenu::aboutToShow, this, [this] { ActionsSMIPopup(); });
    // The context menu: the to-do's schedule entries beside the convert submenu.
    TaskPM->insertAction(ConvertSMI->menuAction(), ShowInSchAct);
    TaskPM->insertAction(ConvertSMI->menuAction(), JumpToDoAct);
    connect(TaskPM, &QMenu::aboutToShow, this, [this] {
        ShowInSchUpdate();
        // The convert submenu goes with its last visible entry.
        SaveToDoUpdate();
        SaveNoteUpdate();
        if (!SaveToDoAct->isVisible() && !SaveNoteAct->isVisible()) ConvertSMI->menuAction()->setVisible(false);
    });

    TagsFrameNew->SetOnTagsChanged([this] { TagStripChanged(); });
}

// ---- Convert to to-dos and notes -----------------------------------------------------------

void TTasksForm::SaveToDoUpdate() {
    const bool visible = !SidePaneFocused() && ModuleEnabled[miToDo] && bool(ToDoHooks().CreateToDoFrom);
    SaveToDoAct->setVisible(visible);
    TBaseTask* focused = FocusedEvent();
    SaveToDoAct->setEnabled(visible && SelectedCount() > 0 && focused && focused->OwnKind() != itToDo);
}

void TTasksForm::SaveToDoExecute() {
    SaveToDoUpdate();
    if (!SaveToDoAct->isEnabled() || !ToDoHooks().CreateToDoFrom) return;
    NotesMemExit();
    const QStringList selected = GetSelection(false).split(u',', Qt::SkipEmptyParts);
    if (selected.isEmpty()) return;
    // The module's list order; to-dos among the selection stay as they are.
    std::vector<TBaseTask*> events;
    for (qsizetype i = 0; i < Tasks().Count(); ++i) {
        TBaseTask* item = Tasks().Get(i);
        if (item->OwnKind() == itTask && selected.contains(QString::number(item->idItem()))) events.push_back(item);
    }
    const bool silent = events.size() > 1;
    int made = 0;
    for (TBaseTask* event : events)
        if (ToDoHooks().CreateToDoFrom(LinkedSubject(*event), event->TextHTML(), &event->GetAttachments(), event,
                                       silent))
            ++made;
    ReportCreated(this, made);
}

void TTasksForm::SaveNoteUpdate() {
    const bool visible = ModuleEnabled[miNotes] && ShellInterface<INoteWindowsShell>() != nullptr;
    SaveNoteAct->setVisible(visible);
    const bool pane = SidePaneFocused();
    SaveNoteAct->setEnabled(visible && (pane ? SidePaneHasSelection() : SelectedCount() > 0));
}

void TTasksForm::SaveNoteExecute() {
    SaveNoteUpdate();
    if (!SaveNoteAct->isEnabled()) return;
    if (SidePaneFocused()) {
        if (QAction* pane = SidePaneAction("SaveNote")) pane->trigger();
        return;
    }
    INoteWindowsShell* notes = ShellInterface<INoteWindowsShell>();
    if (!notes) return;
    NotesMemExit();
    std::vector<TBaseTask*> items;
    if (FTasksViewMode == 4) {
        if (EventList)
            for (const QString& id : EventList->Selection(false).split(u',', Qt::SkipEmptyParts)) {
                const qsizetype at = Tasks().IndexOfItem(id.toLongLong());
                if (at >= 0) items.push_back(Tasks().Get(at));
            }
    } else if (FActivePlanner) {
        for (int i = 0; i < FActivePlanner->SelectedCount(); ++i)
            if (TBaseTask* item = ItemOfPlanItem(FActivePlanner->GetSelectedItems(i))) items.push_back(item);
    }
    const bool silent = items.size() > 1;
    int made = 0;
    for (TBaseTask* item : items) {
        notes->CreateNoteFrom(LinkedSubject(*item), item->TextHTML(), &item->GetAttachments(), false,
                              QString(), item, silent);
        ++made;
    }
    ReportCreated(this, made);
}

void TTasksForm::ActionsSMIPopup() {
    const bool pane = SidePaneFocused();
    SaveToDoUpdate();
    SaveNoteUpdate();
    ShowInSchUpdate();
    AdjustDatesUpdate();
    QMenu* convert = ActionsSMI->findChild<QMenu*>(QStringLiteral("ConvertToASMI"));
    if (!convert) return;
    const bool visible = (!pane && ModuleEnabled[miToDo]) || (pane && ModuleEnabled[miCalendar]) ||
                         ModuleEnabled[miNotes];
    convert->menuAction()->setVisible(visible && (SaveToDoAct->isVisible() || SaveNoteAct->isVisible()));
    convert->menuAction()->setEnabled(visible && (pane ? SidePaneHasSelection() : SelectedCount() > 0));
}

// ---- A new to-do for the selection ----------------------------------------------------------

void TTasksForm::AddToDoMIClick() {
    NotesMemExit();
    if (!ToDoHooks().ShowToDoDialog) return;
    TDateTime start, end;
    if (FTasksViewMode != 4 && FActivePlanner) {
        start = FActivePlanner->SelectionStart();
        end = FActivePlanner->SelectionEnd();
        // The editor takes the span with its end exclusive (a bare due date
        // is stored as the following midnight and shown as the day before),
        // so whole days from midnight to midnight end on their last day.
    } else {
        start = TDateTime::Now();
        end = TDateTime(start.Value() + 60.0 / 1440);
    }
    ToDoHooks().ShowToDoDialog(0, GetUndoStack(), false, start, end);
}

// ---- The to-do's schedule flag and the jump to it ---------------------------------------------

void TTasksForm::ShowInSchUpdate() {
    TBaseTask* focused = FocusedEvent();
    const bool one = SelectedCount() == 1 && focused && focused->OwnKind() == itToDo;
    ShowInSchAct->setVisible(one);
    JumpToDoAct->setVisible(one);
    ShowInSchAct->setChecked(true);
}

void TTasksForm::ShowInSchExecute() {
    ShowInSchAct->setChecked(true);
    TBaseTask* focused = FocusedEvent();
    if (!focused || focused->OwnKind() != itToDo || focused->GetReadOnly()) return;
    auto* todo = static_cast<TToDo*>(focused);
    const bool was = todo->ShowInSchedule();
    // The item model refuses the flag for a to-do without start and due.
    todo->SetShowInSchedule(!was);
    if (todo->ShowInSchedule() == was) return;
    todo->Store(false);
    LoadItems(false, false, QString(), true);
}

void TTasksForm::JumpToDoExecute() {
    TBaseTask* focused = FocusedEvent();
    if (!focused || focused->OwnKind() != itToDo) return;
    if (IMainWindow* main = ActionsMainForm()) main->SelectRecord(vmTasks, focused->idItem(), QString());
}

// ---- Private or public, dates -------------------------------------------------------------

void TTasksForm::AccessToggleUpdate() {
    if (SidePaneFocused()) {
        QAction* pane = SidePaneAction("AccessToggle");
        AccessToggleAct->setEnabled(pane && pane->isEnabled());
        AccessToggleAct->setChecked(pane && pane->isChecked());
        return;
    }
    TBaseTask* focused = FocusedEvent();
    AccessToggleAct->setEnabled(focused && !focused->GetReadOnly() && SelectedCount() > 0);
    AccessToggleAct->setChecked(focused && focused->GetStatus() == isPrivate);
}

void TTasksForm::AccessToggleExecute() {
    if (SidePaneFocused()) {
        if (QAction* pane = SidePaneAction("AccessToggle")) pane->trigger();
        return;
    }
    // The click toggled the check: it is read back from the focused item.
    AccessToggleUpdate();
    if (!AccessToggleAct->isEnabled()) return;
    StatusMIClick(AccessToggleAct->isChecked() ? 0 : 1);
}

void TTasksForm::AdjustDatesUpdate() {
    if (SidePaneFocused()) {
        QAction* pane = SidePaneAction("AdjustDates");
        AdjustDatesAct->setEnabled(pane && pane->isEnabled());
        return;
    }
    TBaseTask* focused = FocusedEvent();
    AdjustDatesAct->setEnabled(focused && !focused->GetReadOnly());
}

void TTasksForm::AdjustDatesExecute() {
    if (SidePaneFocused()) {
        if (QAction* pane = SidePaneAction("AdjustDates")) pane->trigger();
        return;
    }
    TBaseTask* focused = FocusedEvent();
    if (!focused || focused->GetReadOnly()) return;
    NotesMemExit();
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    if (!ShowTasksMoveDialog(Tasks(), ids)) return;
    Tasks().Store(false, false);
    LoadItems(false, false, ids, true);
}

// ---- Selection from outside, the tag strip -----------------------------------------------------

void TTasksForm::SelectRecords(const QString& IDs) {
    const QStringList ids = IDs.split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty()) return;
    if (FTasksViewMode == 4) {
        if (!EventList) return;
        bool any = false;
        for (const QString& id : ids)
            if (FindNodeByID(TasksVT, id.trimmed().toLongLong()).isValid()) {
                any = true;
                break;
            }
        if (any) SelectNodesByIDs(TasksVT, IDs);
        return;
    }
    if (!FActivePlanner || !TasksSource) return;
    // The last plan item of an id (an occurrence shown twice counts once).
    auto lastOf = [this](const QString& ID) -> TSPPlanItem* {
        for (int i = TasksSource->Count() - 1; i >= 0; --i) {
            TSPPlanItem* p = TasksSource->Items(i);
            TBaseTask* item = ItemOfPlanItem(p);
            if (item && QString::number(item->idItem()) == ID.trimmed()) return p;
        }
        return nullptr;
    };
    bool any = false;
    for (const QString& id : ids)
        if (lastOf(id)) {
            any = true;
            break;
        }
    if (!any) return;
    FActivePlanner->ClearSelected();
    for (const QString& id : ids)
        if (TSPPlanItem* p = lastOf(id)) FActivePlanner->AddToSelected(p);
    FActivePlanner->update();
}

void TTasksForm::TagStripChanged() {
    TBaseTask* focused = FocusedEvent();
    if (!focused) return;
    focused->Store(false);
    LoadItems(false, false, QString(), true);
}

// The convert submenu of the context menu holds the two convert actions.
void TTasksForm::InstallEventActions() {
    TasksFormParts().FillConvertMenu = [](TTasksForm& Form, QMenu* Menu) {
        Form.SaveToDoUpdate();
        Form.SaveNoteUpdate();
        if (!Menu->actions().contains(Form.SaveToDoAct)) Menu->addAction(Form.SaveToDoAct);
        if (!Menu->actions().contains(Form.SaveNoteAct)) Menu->addAction(Form.SaveNoteAct);
    };
}
