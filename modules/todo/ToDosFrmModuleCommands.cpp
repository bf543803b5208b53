// The tasks window's commands on the view and on the selected tasks that
// the other parts leave: the date grouping, floating, shifting dates, tasks
// turned into notes, the private switch, the tag menus and the tag filter,
// the item properties, a column layout copied to other lists, and shell
// files dropped on the task tree (a single iCalendar file is imported).
#include "modules/todo/ToDosFrm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/ToDoColumns.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/Tags.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "modules/calendar/TasksDragDrop.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/PropertiesDlg.h"
#include "modules/frames/TasksMoveDlg.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDragData.h"
#include "modules/todo/ToDoServices.h"
#include "modules/todo/ToDosFrmMenus_p.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/ToolsShell.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>


namespace {

// Language texts.
constexpr int ModCmdScopeQuestion = 1996;
constexpr int ModCmdQuestionCaption = 82;
constexpr int ModCmdInfoCaption = 83;
constexpr int ModCmdItemsCreated = 1972;
constexpr int ModCmdItemsCount = 1973;
constexpr int ModCmdFloating = 1971;
constexpr int ModCmdAdjustDates = 986;
constexpr int ModCmdNote = 401;
constexpr int ModCmdConvert = 6121;
constexpr int ModCmdTags = 225;
constexpr int ModCmdTagsAdd = 46;
constexpr int ModCmdTagsEdit = 8606;
constexpr int ModCmdTagsRemoveAll = 8607;
constexpr int ModCmdProperties = 184;
constexpr int ModCmdOnlyUntagged = 1934;
constexpr int ModCmdSelectTags = 1939;
constexpr int ModCmdGroupBy = 1995;
constexpr int ModCmdByNone = 899;
constexpr int ModCmdByDueDate = 1950;
constexpr int ModCmdByStartDate = 1963;
constexpr int ModCmdByDetailed = 1965;
// The unit word of notes (CountToText).
constexpr int ModCmdNoteUnit = 2;
// The conversion submenu takes at most this many tasks.
constexpr int ModCmdMaxConverted = 20;
// The grouping actions' tags.
constexpr int ByNoneTag = 0;
// The due and start tags double as date modes: 1 and 3 are the plain groupings, and adding 1 gives
// their day-by-day forms 2 and 4. The detailed tag 5 is no mode but a request to switch between
// the two forms, so renumbering the first two tags changes the modes DateModeExecute sets.
constexpr int ByDueDateTag = 1;
constexpr int ByStartDateTag = 3;
constexpr int ByDetailedTag = 5;

// A menu entry's tag as the item holds it (an escaped "&&" is one "&").
QString ModCmdTagOf(const QAction* Item) {
    // The tag name is read back from the menu text, where Qt needs a literal ampersand doubled:
    // "R&&D" comes back as "R&D". A single "&" is left as it is.
    return QString(Item->text()).replace(QLatin1String("&&"), QLatin1String("&"));
}

// The drags the task tree leaves to the window: data that is no task drag
// of this program, handed to the window's drop-target operations.
class TToDosShellDropFilter : public QObject {
public:
    // The target is also the parent, so the filter is deleted with the widget it watches. The form
    // is held by reference and has to live at least as long.
    TToDosShellDropFilter(TToDosForm& Form, QWidget* Target) : QObject(Target), FForm(Form), FTarget(Target) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FTarget) return false;
        switch (Event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(Event);
            // False passes the event on to the tree view, which then handles its own task drags;
            // true after the window's handler keeps the view from seeing the event at all.
            if (!IsShellDrag(e->mimeData())) return false;
            // The event's position is relative to the viewport. The window compares it with the
            // tree and the preview panel, so it gets screen coordinates that either widget can map
            // back.
            FForm.DragEnter(e, FTarget->mapToGlobal(e->position().toPoint()));
            return true;
        }
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(Event);
            if (!IsShellDrag(e->mimeData())) return false;
            FForm.DragOver(e, FTarget->mapToGlobal(e->position().toPoint()));
            return true;
        }
        // A leave event carries no mime data, so IsShellDrag cannot be asked here. FDataObj, which
        // the window's DragEnter sets, tells instead whether the drag was handed to the window.
        case QEvent::DragLeave:
            // The view keeps its own state for its own drags as well.
            if (FForm.FDataObj) FForm.DragLeave(static_cast<QDragLeaveEvent*>(Event));
            return false;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(Event);
            if (!IsShellDrag(e->mimeData())) return false;
            FForm.Drop(e, FTarget->mapToGlobal(e->position().toPoint()));
            return true;
        }
        default: return false;
        }
    }

private:
    static bool IsShellDrag(const QMimeData* Data) {
        // Task drags may carry URLs too, so the program's own format is tested as well: a drag
        // with both stays with the view.
        return Data && Data->hasUrls() && !Data->hasFormat(QLatin1String(ToDoNodesMimeType));
    }
    TToDosForm& FForm;
    QWidget* FTarget;
};

// Tests whether a screen point lies inside a widget's own rectangle. A null or hidden widget
// counts as not hit, so callers can pass a panel without checking it first.
bool ModCmdIsOver(const QWidget* Widget, const QPoint& ScreenPt) {
    if (!Widget || !Widget->isVisible()) return false;
    return Widget->rect().contains(Widget->mapFromGlobal(ScreenPt));
}

} // namespace

// ---- Building ------------------------------------------------------------------------------

void TToDosForm::InstallModuleCommands() {
    // The grouping actions, in the group-by submenus of both layout menus.
    const auto grouping = [this](const char* Name, int Text, int ActionTag) {
        // Qt flips the mark of a checkable action before it emits triggered, so after a click the
        // mark says nothing about the grouping until DateModeUpdate has set it from the mode.
        QAction* a = NewLocalizedAction(this, Name, Text);
        a->setCheckable(true);
        a->setData(ActionTag);
        connect(a, &QAction::triggered, this, [this, ActionTag] { DateModeExecute(ActionTag); });
        return a;
    };
    ByNoneAction = grouping("ByNone", ModCmdByNone, ByNoneTag);
    ByDueDateAction = grouping("ByDueDate", ModCmdByDueDate, ByDueDateTag);
    ByStartDateAction = grouping("ByStartDate", ModCmdByStartDate, ByStartDateTag);
    ByDetailedAction = grouping("ByDetailed", ModCmdByDetailed, ByDetailedTag);
    GroupByMMSMI = ToDosFrmTextMenu(this, "GroupByMMSMI", ModCmdGroupBy);
    GroupByTBSMI = ToDosFrmTextMenu(this, "GroupByTBSMI", ModCmdGroupBy);
    // Both submenus hold the same four action objects, so a mark or enabled state set once shows
    // in both. Either menu refreshes them from the current mode when it opens.
    for (QMenu* m : {GroupByMMSMI, GroupByTBSMI}) {
        m->addAction(ByNoneAction);
        m->addAction(ByDueDateAction);
        m->addAction(ByStartDateAction);
        m->addSeparator();
        m->addAction(ByDetailedAction);
        connect(m, &QMenu::aboutToShow, this, [this] { DateModeUpdate(); });
    }
    LayoutMMSMI->addMenu(GroupByMMSMI);
    LayoutTBPM->addMenu(GroupByTBSMI);

    // Floating, shifting dates, the private switch.
    FloatAction = NewLocalizedAction(this, "Float", ModCmdFloating);
    FloatAction->setCheckable(true);
    connect(FloatAction, &QAction::triggered, this, [this] { FloatExecute(); });
    EditMM->addAction(FloatAction);
    ToDoPM->addAction(FloatAction);
    SetTag(AdjustDatesAction, -ModCmdAdjustDates);
    AdjustDatesAction->setText(GetLangStr(ModCmdAdjustDates));
    connect(AdjustDatesAction, &QAction::triggered, this, [this] { AdjustDatesExecute(); });
    // Hidden from the menus: the switch works through its shortcut.
    AccessToggleAction->setCheckable(true);
    connect(AccessToggleAction, &QAction::triggered, this, [this] { AccessToggleExecute(); });

    // The conversion submenu (events and notes), shared by the task menu and the pop-up menu.
    SaveNoteAction = NewLocalizedAction(this, "SaveNote", ModCmdNote);
    connect(SaveNoteAction, &QAction::triggered, this, [this] { SaveNoteExecute(); });
    ConvertToSMI = ToDosFrmTextMenu(this, "ConvertToSMI", ModCmdConvert);
    ConvertToSMI->addAction(SaveAsAppointmentAction);
    ConvertToSMI->addAction(SaveNoteAction);
    // The event conversion moves from the top level of both menus into the submenu, which takes
    // its place before the mail entry. Both menus show the same submenu through one menuAction, so
    // hiding or disabling that action affects both.
    for (QMenu* m : {ToDoMM, ToDoPM}) {
        m->removeAction(SaveAsAppointmentAction);
        m->insertMenu(SendMailAction, ConvertToSMI);
    }
    connect(ToDoMM, &QMenu::aboutToShow, this, [this] { TBXSubmenuItem3Popup(); });
    connect(ConvertToSMI, &QMenu::aboutToShow, this, [this] { SaveNoteUpdate(); });

    // The pop-up menu's tags submenu: add, edit, separator, remove all, separator, the tags.
    TagsMI = ToDosFrmTextMenu(this, "TagsMI", ModCmdTags);
    // Appends an entry at the end of the given menu, so the order of the calls is the order on
    // screen. The negative tag marks the text for re-localisation.
    const auto entry = [](QMenu* Menu, int Text) {
        QAction* a = Menu->addAction(GetLangStr(Text));
        SetTag(a, -Text);
        return a;
    };
    connect(entry(TagsMI, ModCmdTagsAdd), &QAction::triggered, this, [this] { TagsAddMIClick(); });
    connect(entry(TagsMI, ModCmdTagsEdit), &QAction::triggered, this, [this] { TagsEditMIClick(); });
    TagsMI->addSeparator();
    connect(entry(TagsMI, ModCmdTagsRemoveAll), &QAction::triggered, this, [this] { TagsRemoveAllMIClick(); });
    TagsMI->addSeparator();
    connect(TagsMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
    // The properties entry is added first because the tags submenu is inserted before it below;
    // the pop-up menu thus ends with tags, then properties.
    PropMI = ToDoPM->addAction(GetLangStr(ModCmdProperties));
    PropMI->setObjectName(QStringLiteral("PropMI"));
    SetTag(PropMI, -ModCmdProperties);
    connect(PropMI, &QAction::triggered, this, [this] { PropMIClick(); });
    ToDoPM->insertMenu(PropMI, TagsMI);

    // The tag filter submenus: only untagged, separator, the tags, separator, select tags.
    TagsTBSMI = ToDosFrmTextMenu(this, "TagsTBSMI", ModCmdTags);
    TagsMMSMI = ToDosFrmTextMenu(this, "TagsMMSMI", ModCmdTags);
    for (QMenu* m : {TagsTBSMI, TagsMMSMI}) {
        // The toolbar's filter menu may already have an "only untagged" action. It is moved into
        // the submenu and keeps its connections, so only a newly created entry gets a click
        // handler here.
        QAction* untagged = m == TagsTBSMI && UnselectTagsTBMI ? UnselectTagsTBMI : nullptr;
        if (untagged) {
            FilterTBPM->removeAction(untagged);
            m->addAction(untagged);
        } else {
            untagged = entry(m, ModCmdOnlyUntagged);
            connect(untagged, &QAction::triggered, this, [this] { UnselectTagsTBMIClick(); });
        }
        m->addSeparator();
        // Two separators in a row mark the gap the tags go into. While nothing stands between
        // them, QMenu by default draws them as one.
        m->addSeparator();
        QAction* select = entry(m, ModCmdSelectTags);
        select->setObjectName(m == TagsTBSMI ? QStringLiteral("ShowTagSelTBMI") : QStringLiteral("ShowTagSelMMMI"));
        if (m == TagsTBSMI) ShowTagSelTBMI = select;
        connect(select, &QAction::triggered, this, [this] { ShowTagSelTBMIClick(); });
        // The loop's menu is captured by value, since one handler serves both submenus and has to
        // know which of them is opening.
        connect(m, &QMenu::aboutToShow, this, [this, m] { TagsTBSMIPopup(m); });
    }
    FilterTBPM->addMenu(TagsTBSMI);
    FilterMMSMI->addMenu(TagsMMSMI);

    // The states follow the menus and the selection.
    connect(ToDoPM, &QMenu::aboutToShow, this, [this] {
        FloatUpdate();
        SaveNoteUpdate();
    });
    connect(EditMM, &QMenu::aboutToShow, this, [this] {
        FloatUpdate();
        AccessToggleUpdate();
    });
    const auto update = [this] {
        // The updates below read the focused task and the selection, so they are skipped while the
        // window is hidden, loading, being destroyed or without a view.
        if (!isVisible() || FInDestroy || FLoading || !FView) return;
        FloatUpdate();
        AdjustDatesUpdate();
        AccessToggleUpdate();
        SaveNoteUpdate();
    };
    // The tree needs its model before this runs, as selectionModel() is null without one. The
    // connections belong to the selection model of this moment: giving the tree another model
    // replaces it, and they would have to be made again.
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::currentChanged, this, update);

    // Shell files dropped on the task tree.
    ToDosVT->viewport()->installEventFilter(new TToDosShellDropFilter(*this, ToDosVT->viewport()));
}

// ---- Scope of the view options -----------------------------------------------------------------

void TToDosForm::AskViewOptionsScope() {
    // The value -1 means the question is still unanswered. The answer replaces it with 0 or 1, so
    // later calls return here without asking.
    if (Settings::ToDos::ViewOptionsList != -1) return;
    const int answer = ShowMessageBoxOwned(this, GetLangStr(ModCmdScopeQuestion), GetLangStr(ModCmdQuestionCaption),
                                           MB_YESNO | MB_ICONQUESTION);
    // Yes: one grouping for all lists; No: each list keeps its own in its view.
    Settings::ToDos::ViewOptionsList = answer == IDYES ? 0 : 1;
}

// ---- Date grouping ---------------------------------------------------------------------------

void TToDosForm::DateModeExecute(int Tag) {
    if (!FView) return;
    // Asked before the new mode is set, so that the choice between one shared grouping and one per
    // list is already made when SetDateMode runs.
    AskViewOptionsScope();
    const int mode = DateMode();
    // The modes are 0 for no grouping, 1 and 2 for the due date, 3 and 4 for the start date; the
    // even ones above zero are the day-by-day forms.
    const bool dayByDay = mode == 2 || mode == 4;
    int next = mode;
    switch (Tag) {
    case ByNoneTag: next = 0; break;
    case ByDetailedTag:
        // 1 and 2, 3 and 4 are each other's day-by-day partners.
        if (mode == 0) return;
        // Switches to the partner and keeps the date in use: mode 3 becomes 4, mode 2 becomes 1.
        // Without a grouping there is no partner, hence the return above.
        next = dayByDay ? mode - 1 : mode + 1;
        break;
    case ByDueDateTag:
    // The day-by-day choice survives a change of date: from mode 2, picking the start date gives 3
    // + 1 = 4; from mode 1 it gives 3.
    case ByStartDateTag: next = Tag + (dayByDay ? 1 : 0); break;
    default: return;
    }
    FView->SetDateMode(next);
    SaveData();
    UpdateData();
    // Needed even when the mode stays the same: clicking the grouping already in force has just
    // cleared its mark, and this sets it again.
    DateModeUpdate();
}

void TToDosForm::DateModeUpdate() {
    // The window may ask for an update before InstallModuleCommands has created the grouping
    // actions; testing the first one stands for all four.
    if (!ByNoneAction) return;
    const int mode = DateMode();
    ByNoneAction->setChecked(mode == 0);
    ByDueDateAction->setChecked(mode == 1 || mode == 2);
    ByStartDateAction->setChecked(mode == 3 || mode == 4);
    // Day-by-day display needs a date to group by, so the action is disabled in mode 0, matching
    // the early return in DateModeExecute.
    ByDetailedAction->setEnabled(mode != 0);
    ByDetailedAction->setChecked(mode == 2 || mode == 4);
}

// ---- Floating and shifting dates ---------------------------------------------------------------

void TToDosForm::FloatUpdate() {
    // The mark and the enabled state follow the focused task alone, even when several are
    // selected. No focused task, no due date or a read-only task disables the action.
    TToDo* focused = GetFocusedToDo();
    FloatAction->setChecked(focused && focused->Floating());
    FloatAction->setEnabled(focused && !focused->EndTime().IsEmpty() && !focused->GetReadOnly());
}

void TToDosForm::FloatExecute() {
    TDatabase* db = MainDatabase();
    TToDo* focused = GetFocusedToDo();
    if (!db || !focused || focused->EndTime().IsEmpty() || focused->GetReadOnly()) return;
    NotesMemExit();
    const QString ids = SelectionForFlags();
    if (ids.isEmpty()) return;
    // The focused task decides for the whole selection, so a mixed selection ends up uniform: if
    // the focused task floats, floating is switched off for all given ids. The value comes from
    // the task, as the click has already flipped the action's mark.
    const int value = focused->Floating() ? 0 : 1;
    try {
        // Tasks without a due date stay as they are.
        UpdateToDosFloating(*db, ids, value != 0);
        // Storing the open floating tasks again moves the overdue ones to today.
        StoreFloatingToDos(*db);
        // Reached only when both calls above have returned; an exception from either goes to the
        // message and no undo entry is added.
        if (ToDosUndoStack) ToDosUndoStack->AddItems(ids, FView->ToDos(), TItemAction::iaModify);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TToDosForm::AdjustDatesUpdate() {
    TToDo* focused = GetFocusedToDo();
    AdjustDatesAction->setEnabled(focused && !focused->GetReadOnly());
}

void TToDosForm::AdjustDatesExecute() {
    TToDo* focused = GetFocusedToDo();
    if (!FView || !focused || focused->GetReadOnly()) return;
    SaveData();
    const QString ids = SelectionForChange();
    if (ids.isEmpty()) return;
    TToDoList& todos = FView->ToDos();
    const bool ok = ShowTasksMoveDialog(todos, ids);
    // Cancelling the dialog leaves before Store and UpdateData.
    if (!ok) return;
    try {
        todos.Store(false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    // Runs after a failed Store too, because the handler above only shows the message and does not
    // return.
    UpdateData();
}

// ---- Tasks as notes, the conversion menu, the private switch -------------------------------------

void TToDosForm::SaveNoteUpdate() {
    // Two conditions have to hold: the notes module is switched on and some part of the program
    // offers the note windows service. If either fails, the action is hidden, not just greyed.
    const bool visible = ModuleEnabled[miNotes].load() && ShellInterface<INoteWindowsShell>() != nullptr;
    SaveNoteAction->setVisible(visible);
    SaveNoteAction->setEnabled(visible && FocusedWithSelection());
}

void TToDosForm::SaveNoteExecute() {
    // The action's state may date from an earlier selection, so it is worked out again before it
    // is relied on. This also covers the missing notes service.
    SaveNoteUpdate();
    if (!SaveNoteAction->isEnabled()) return;
    SaveData();
    // The selection arrives as ids joined by commas: "12,15" gives two entries. Skipping empty
    // parts matters for an empty selection, which would otherwise split into one empty entry and
    // pass the test below.
    const QStringList ids = GetSelection(false).split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty()) return;
    // Several tasks become notes without a window each.
    const bool silent = ids.size() > 1;
    INoteWindowsShell* notes = ShellInterface<INoteWindowsShell>();
    if (!notes) return;
    int made = 0;
    TToDoList& todos = FView->ToDos();
    // Walks the view's list and not the ids, so notes are created in list order. Ids without a
    // task in this list are passed over and not counted.
    for (qsizetype i = 0; i < todos.Count(); ++i) {
        TToDo* todo = todos.Get(i);
        // Compares whole entries, so task 1 does not match a selected 12.
        if (!ids.contains(QString::number(todo->idItem()))) continue;
        // The note's title links back to the task; the title is text, never markup.
        const QString title = ItemLinkMarkup(todo->GetLink(), todo->Title());
        try {
            notes->CreateNoteFrom(title, todo->TextHTML(), &todo->GetAttachments(), false, QString(), todo,
                                  silent);
            ++made;
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
            // The first failure ends the whole run: the remaining tasks are not tried, no summary
            // appears, and nothing here takes back notes created before it.
            return;
        }
    }
    // The summary stands in for the note windows left out in a silent run, so a single note gets
    // none. It counts the notes created, not the ids selected.
    if (made > 1)
        ShowMessageBoxOwned(this,
                            GetLangStr(ModCmdItemsCreated) + QStringLiteral("\r\n") + GetLangStr(ModCmdItemsCount) +
                                u' ' + CountToText(made, ModCmdNoteUnit),
                            GetLangStr(ModCmdInfoCaption), MB_OK | MB_ICONINFORMATION);
}

void TToDosForm::TBXSubmenuItem3Popup() {
    // The board and the tree keep separate selections, so the count comes from whichever is in
    // use. The submenu is enabled for 1 to 20 tasks; with 0 or 21 it stays visible but greyed.
    const int selected = IsKanban() ? KanbanFrame1->SelectedCount() : SelectedToDoCount();
    ConvertToSMI->menuAction()->setVisible(ModuleEnabled[miCalendar].load() || ModuleEnabled[miNotes].load());
    ConvertToSMI->menuAction()->setEnabled(selected >= 1 && selected <= ModCmdMaxConverted);
    FloatUpdate();
    AdjustDatesUpdate();
    SaveNoteUpdate();
}

void TToDosForm::AccessToggleUpdate() {
    TToDo* focused = GetFocusedToDo();
    const bool enabled = focused && !focused->GetReadOnly() && FocusedWithSelection();
    AccessToggleAction->setEnabled(enabled);
    // A disabled switch is shown unchecked, even if the focused task is private.
    AccessToggleAction->setChecked(enabled && focused->GetStatus() == isPrivate);
}

void TToDosForm::AccessToggleExecute() {
    // The click has already flipped the mark. This call sets it back to the task's real status, so
    // isChecked() below gives the state before the click: for a private task it is true again and
    // the task becomes public. Without it the switch would work the wrong way round.
    AccessToggleUpdate();
    if (!AccessToggleAction->isEnabled()) return;
    // A private task becomes public, any other private.
    const bool wasPrivate = AccessToggleAction->isChecked();
    StatusMIClick(wasPrivate ? int(isPublic) : int(isPrivate), false);
}

// ---- Tags ----------------------------------------------------------------------------------------

void TToDosForm::TagsMIPopup() {
    // Filled anew at every opening, so the entries fit the tasks selected at that moment.
    FillTagsMenu(TagsMI, FView->ToDos(), GetSelection(false), [this](QAction* Item) { TagItemClick(Item); });
}

// Common path of the tag commands: it finds the tasks that may change, lets the callback alter
// them in the view's list, then stores the list. False means that nothing was selected and the
// callback never ran.
bool TToDosForm::ChangeSelectionTags(const std::function<void(TToDoList& Tasks, const QString& IDs)>& Change) {
    const QString ids = SelectionForChange();
    if (ids.isEmpty()) return false;
    NotesMemExit();
    Change(FView->ToDos(), ids);
    try {
        FView->ToDos().Store(false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    // True also after a failed Store: the callback has already changed the tasks in memory, so the
    // callers still have to refresh the display.
    return true;
}

void TToDosForm::TagItemClick(QAction* Item) {
    const QString tag = Item ? ModCmdTagOf(Item) : QString();
    if (tag.isEmpty()) return;
    // The click has toggled the entry: checked now means some task lacked the tag.
    const bool add = Item->isChecked();
    if (!ChangeSelectionTags([&](TToDoList& Tasks, const QString& IDs) {
            if (add) Tasks.AddTag(tag, IDs);
            else Tasks.RemoveTag(tag, IDs);
        }))
        return;
    RepaintToDos();
    LoadPreview(true);
}

void TToDosForm::TagsAddMIClick() {
    QString name;
    if (!CallEditTagProperties(this, name) || name.isEmpty()) return;
    // The dialog's own closing messages first.
    QCoreApplication::processEvents();
    // The selection is read inside this call, after the pending events have run, so the tag goes
    // to the tasks selected now and not to those selected when the dialog opened.
    if (!ChangeSelectionTags([&](TToDoList& Tasks, const QString& IDs) { Tasks.AddTag(name, IDs); })) return;
    RepaintToDos();
    LoadPreview(true);
}

void TToDosForm::TagsEditMIClick() {
    if (ITagExplorerShell* explorer = ShellInterfaceOrLog<ITagExplorerShell>("ITagExplorerShell"))
        explorer->ShowTagExplorer();
}

void TToDosForm::TagsRemoveAllMIClick() {
    if (!ChangeSelectionTags([](TToDoList& Tasks, const QString& IDs) { Tasks.SetTags(QString(), IDs); })) return;
    RepaintToDos();
    LoadPreview(true);
}

void TToDosForm::AddTag(const QString& TagName) {
    // A focused task is required, yet the tag goes to the whole changeable selection, as
    // ChangeSelectionTags takes its ids from there.
    if (!FView || !GetFocusedToDo() || TagName.isEmpty()) return;
    if (ChangeSelectionTags([&](TToDoList& Tasks, const QString& IDs) { Tasks.AddTag(TagName, IDs); }))
        LoadToDos(false, QString());
}

void TToDosForm::TagsChanged() {
    // The strip changed the previewed task's tags in memory.
    TToDo* task = GetPreviewToDo();
    // The previewed task is stored directly instead of through ChangeSelectionTags: its tags are
    // already changed, and other selected tasks must not be touched. The reload below follows a
    // failed Store as well.
    if (!task || task->GetReadOnly()) return;
    try {
        task->Store(false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    LoadToDos(false, QString());
}

void TToDosForm::TagsTBSMIPopup(QMenu* Menu) {
    // Both filter submenus work on the one list FTagsFiltered and are filled on opening, so a tag
    // chosen in one is known to the other.
    FillTagFilterMenu(Menu, [this, Menu](QAction* Item) { TagFilterItemClick(Menu, Item); }, FTagsFiltered);
}

void TToDosForm::TagFilterItemClick(QMenu* Menu, QAction* Item) {
    if (!Item) return;
    // The filter list has to change before the reload, which would otherwise run with the previous
    // choice.
    ToggleTagFilterEntry(FTagsFiltered, Menu, Item);
    LoadToDos(false, QString());
}

// ---- Properties and column layouts ---------------------------------------------------------------

void TToDosForm::PropMIClick() {
    TToDo* focused = GetFocusedToDo();
    if (!focused) return;
    ShowItemProperties(*focused);
}

void TToDosForm::ApplyColumnsClick(qint64 Target) {
    TDatabase* db = MainDatabase();
    if (!db || !FView || IsKanban()) return;
    const qint64 own = GetSelectedListID();
    QList<qint64> targets;
    // A target of zero or more names one layout, where 0 is the default one; a negative target
    // means the default and all lists but the current one. With lists 5, 7 and 9 and 7 shown, the
    // targets are 0, 5 and 9.
    if (Target >= 0) {
        targets << Target;
    } else {
        // The default layout first, then every other list.
        targets << 0;
        for (qsizetype i = 0; i < FLists->Count(); ++i) {
            const qint64 id = FLists->Get(i)->idItem();
            if (id != own) targets << id;
        }
    }
    try {
        // A list is not copied onto itself, so choosing the current list as the target does
        // nothing. The default layout 0 is let through even when the current id is 0. An exception
        // ends the loop, and the targets after it are left out.
        for (const qint64 idList : targets)
            if (idList != own || idList == 0)
                LoadViewLayout(ToDosVT->header(), std::make_unique<TToDoView>(*db, 3), *FView, idList);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

// ---- Shell files dropped on the task tree ----------------------------------------------------------

void TToDosForm::DragEnter(QDragEnterEvent* Event, const QPoint& ScreenPt) {
    // The mime data belongs to the drag and is only borrowed here. The pointer is good for the
    // length of the drag, so DragLeave and Drop both reset it.
    FDataObj = Event->mimeData();
    if (ModCmdIsOver(PreviewPnl, ScreenPt)) {
        if (TAttachmentsFrame* frame = AttachmentsDropTarget(PreviewPnl)) frame->DragEnter(Event);
        else Event->ignore();
        return;
    }
    // An enter event is also a move event in Qt, so the decision for places outside the preview
    // panel is left to DragOver and is the same for both.
    DragOver(Event, ScreenPt);
}

void TToDosForm::DragOver(QDragMoveEvent* Event, const QPoint& ScreenPt) {
    // Cleared at every move, so the name holds only for the latest position. A drop after the
    // pointer has left the tree therefore finds no file to import.
    FDragCalendarFileName.clear();
    if (ModCmdIsOver(ToDosVT, ScreenPt) && !IsKanban()) {
        QStringList files;
        GetDroppedFiles(Event->mimeData(), files);
        // Exactly one existing file with a calendar extension, in any case.
        const QString file = SingleICalendarFile(files);
        if (!file.isEmpty() && !ShellInterface<IImportShell>()) {
            ShellLogMissingService("ImportICalendar");
        } else if (!file.isEmpty()) {
            FDragCalendarFileName = file;
            // Copy is set whatever the drag source proposes, so that the source does not take the
            // file for moved and remove it.
            Event->setDropAction(Qt::CopyAction);
            Event->accept();
            return;
        }
    } else if (ModCmdIsOver(PreviewPnl, ScreenPt)) {
        if (TAttachmentsFrame* frame = AttachmentsDropTarget(PreviewPnl)) {
            frame->DragOver(Event);
            return;
        }
    }
    // All refused cases end here: other files over the tree, a missing import service, the board,
    // a preview without an attachments frame, and any other place.
    Event->setDropAction(Qt::IgnoreAction);
    Event->ignore();
}

void TToDosForm::DragLeave(QDragLeaveEvent* Event) {
    FDataObj = nullptr;
    FDragCalendarFileName.clear();
    // A leave event brings no position, so the attachments frame is told wherever the pointer was
    // last.
    if (TAttachmentsFrame* frame = PreviewPnl ? AttachmentsDropTarget(PreviewPnl) : nullptr) frame->DragLeave(Event);
}

void TToDosForm::Drop(QDropEvent* Event, const QPoint& ScreenPt) {
    // The name is copied before the member is cleared two lines below. Drop does not look into the
    // mime data again; it relies on the file the last DragOver accepted.
    const QString file = FDragCalendarFileName;
    FDataObj = nullptr;
    FDragCalendarFileName.clear();
    if (ModCmdIsOver(PreviewPnl, ScreenPt)) {
        if (TAttachmentsFrame* frame = AttachmentsDropTarget(PreviewPnl)) {
            // The frame settles the event itself, so the return skips the copy action and the
            // acceptance at the end.
            frame->Drop(Event);
            return;
        }
    } else if (IImportShell* imports = ShellInterface<IImportShell>();
               ModCmdIsOver(ToDosVT, ScreenPt) && !file.isEmpty() && imports) {
        // During a drop from another program that program usually has the focus, so the window is
        // raised before the import starts.
        if (QWidget* main = window()) BringWindowToFront(main);
        TDatabase* db = MainDatabase();
        try {
            // The import reports its own failures; only a success reloads.
            if (db && imports->ImportICalendar(*db, file, false, GetDefaultidList()))
                LoadToDos(true, QString());
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
        }
    }
    // The shell always hears of a successful drop.
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}
