// The item commands of the events pane: the pop-up menu TaskPM with the
// actions of ActionList1, when each is available and what each does to the
// selected events and scheduled to-dos, and the pane menu MorePM with the
// calendar, category and tag filters. The changes of many items go through
// the calendar module's batch operations (one statement per item, one undo
// group); the database's change alert then refreshes every pane.
#include "modules/today/TasksSubFrm.h"

#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/ItemsCompletion.h"
#include "modules/calendar/TasksBatch.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/frames/PropertiesDlg.h"
#include "modules/frames/SelCatDlg.h"
#include "modules/frames/TasksMoveDlg.h"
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
#include "ui/foundation/pickers/SelectCategories.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <array>

namespace {

// An entry that takes its caption from language text Text again whenever
// the pane is localised (the tag holds -Text).
QAction* TasksSubCmdAction(QObject* Owner, const char* Name, int Text, bool Checkable = false) {
    auto* action = new QAction(GetLangStr(Text), Owner);
    action->setObjectName(QString::fromLatin1(Name));
    SetTag(action, -Text);
    action->setCheckable(Checkable);
    return action;
}

// The language tag sits on the menu's own menuAction(), because that is where LocalizeCommands
// looks for it when it sets the title again.
QMenu* TasksSubCmdMenu(QWidget* Owner, const char* Name, int Text) {
    auto* menu = new QMenu(GetLangStr(Text), Owner);
    menu->setObjectName(QString::fromLatin1(Name));
    SetTag(menu->menuAction(), -Text);
    return menu;
}

IMainWindow* TasksSubCmdMainForm() {
    return ShellMainWindow();
}

// Writes the text to the log before the box opens, so it is recorded even while the message is
// still waiting for an answer. The box is owned by the pane.
void TasksSubCmdError(TTasksSubForm& Pane, const QString& Text) {
    AddLog(QStringLiteral("TasksSubForm: ") + Text);
    ShowMessageBoxOwned(&Pane, Text, GetLangStr(81), MB_OK | MB_ICONERROR);
}

// Runs a command, reporting what it raises instead of letting it reach the
// event loop.
void TasksSubCmdRun(TTasksSubForm& Pane, const std::function<void()>& Command) {
    try {
        // Only exceptions derived from std::exception are turned into a message here; anything
        // else passes through. A handler that has to tidy up first, as CutExecute does, rethrows
        // and still ends in this report.
        Command();
    } catch (const std::exception& E) {
        TasksSubCmdError(Pane, QString::fromUtf8(E.what()));
    }
}

bool TasksSubCmdClipboardOffersItems() {
    // Either of the two formats is enough. A missing clipboard or missing mime data counts as
    // nothing to paste, so PasteUpdate and PasteExecute can call this without checks of their own.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    return mime && (mime->hasFormat(CF_VexaTask) || mime->hasFormat(CF_VexaToDo));
}

// The editors the pane opens: the pane's seams first (tests), else the
// calendar module's; without either the command is hidden.
bool TasksSubCmdCanEditEvents() {
    // Tests the same two editors that EditMIClick tries for an event, in the same order. A further
    // way to open the editor has to be added in both places.
    return TTasksSubForm::EditTaskHook || ShellInterface<ICalendarShell>();
}

bool TasksSubCmdCanAddEvents() {
    return TTasksSubForm::OpenNewEventEditorHook || ShellInterface<ICalendarShell>();
}

// The calendar entries of CalendarsMSMI carry this kind in their data.
constexpr int TasksSubCmdCalendarEntry = 1;

// The kind is a small number stored in the pointer field, so it is only compared and must never be
// dereferenced. The checkable test and the kind together keep out the fixed entries, the
// separators and the account headings of the same submenu.
bool TasksSubCmdIsCalendarEntry(const QAction* Entry) {
    return Entry && Entry->isCheckable() && MenuItemData(Entry).Object ==
                                                reinterpret_cast<const void*>(quintptr(TasksSubCmdCalendarEntry));
}

// Left clicks on the pane's paint box MorePB.
class TTasksSubCmdClick : public QObject {
public:
    TTasksSubCmdClick(TTasksSubForm& Pane, QObject* Parent) : QObject(Parent), FPane(Pane) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(Event);
            const auto* box = qobject_cast<QWidget*>(Watched);
            // The release counts as a click only inside the box, so dragging off it before letting
            // go cancels. The mouse position is relative to the watched widget, which is why it is
            // compared with rect() and not with geometry().
            if (mouse->button() == Qt::LeftButton && box && box->rect().contains(mouse->position().toPoint())) {
                FPane.MorePBClick();
                // The release is consumed here and does not reach the paint box itself.
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TTasksSubForm& FPane;
};

// The list's focus-in refreshes the command states.
class TTasksSubCmdFocusIn : public QObject {
public:
    TTasksSubCmdFocusIn(TTasksSubForm& Pane, QObject* Parent) : QObject(Parent), FPane(Pane) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The states are refreshed on the way through and the event is still passed on, so the
        // list handles its focus as usual.
        if (Event->type() == QEvent::FocusIn) FPane.UpdateCommands();
        return QObject::eventFilter(Watched, Event);
    }

private:
    TTasksSubForm& FPane;
};

} // namespace

// ---- Building -----------------------------------------------------------------------------------

void TTasksSubForm::BuildTaskMenu() {
    // Creates the actions first, then their keys and handlers, then the menu, and last the signals
    // that keep the states current. TasksVT must already have its model: the connections at the
    // end go to its present selection model, and a model set later would bring a new one without
    // them.
    TaskPM = new QMenu(this);
    TaskPM->setObjectName(QStringLiteral("TaskPM"));
    // A plain object that owns the actions. As it is a child of the pane, the recursive search in
    // LocalizeCommands still finds them.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    const auto action = [this](const char* Name, int Text, bool Checkable = false) {
        return TasksSubCmdAction(ActionList1, Name, Text, Checkable);
    };
    EditMI = action("EditMI", 800);
    AddMI = action("AddMI", 131);
    AddMI->setShortcut(QKeySequence(Qt::Key_Insert));
    AddToDoMI = action("AddToDoMI", 132);
    // Ctrl+Shift+T is the new-event command's (101): a new to-do has the
    // user's key of the new-to-do command (102), none by default.
    AddToDoMI->setShortcut(ShortCutToKeySequence(GetShortCut(102, true)));
    DeleteMI = action("DeleteMI", 802);
    DeleteMI->setShortcut(QKeySequence(Qt::Key_Delete));
    GoToItemMI = action("GoToItemMI", 8508);
    Cut = action("Cut", 113);
    Cut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy = action("Copy", 114);
    Copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    CopyLink = action("CopyLink", 118);
    Paste = action("Paste", 115);
    Paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    SelectAll = action("SelectAll", 116);
    SelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    ShowInSch = action("ShowInSch", 1941, true);
    SaveToDo = action("SaveToDo", 1945);
    SaveNote = action("SaveNote", 401);
    AdjustDates = action("AdjustDates", 986);
    SendMail = action("SendMail", 204);
    Print = action("Print", 3514);
    Completed = action("Completed", 1914, true);
    ReadOnly = action("ReadOnly", 3456, true);
    HideCompl = action("HideCompl", 1928, true);
    HideCompl->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    ShowTags = action("ShowTags", 1464, true);
    // Reached by its shortcut only: kept out of the menu rather than hidden,
    // since a hidden action takes no keys.
    AccessToggle = new QAction(ActionList1);
    // This action is made without TasksSubCmdAction, so it has neither a caption nor a language
    // tag, and LocalizeCommands has nothing to translate for it.
    AccessToggle->setObjectName(QStringLiteral("AccessToggle"));
    AccessToggle->setCheckable(true);
    // The commands whose keys the user assigns start from the stored keys.
    const std::pair<QAction*, int> keys[] = {
        {ShowInSch, 403}, {ReadOnly, 706}, {AccessToggle, 707}, {AdjustDates, 711}};
    for (const auto& [a, id] : keys) a->setShortcut(ShortCutToKeySequence(GetShortCut(id, true)));

    // One table ties each action to its method, and the loop below gives all of them the same
    // shortcut scope and error handling. An action missing here would show in the menu but do
    // nothing.
    const std::pair<QAction*, std::function<void()>> handlers[] = {
        {EditMI, [this] { EditMIClick(); }},
        {AddMI, [this] { AddMIClick(); }},
        {AddToDoMI, [this] { AddToDoMIClick(); }},
        {DeleteMI, [this] { DeleteMIClick(); }},
        {GoToItemMI, [this] { GoToItemMIClick(); }},
        {Cut, [this] { CutExecute(); }},
        {Copy, [this] { CopyExecute(); }},
        {CopyLink, [this] { CopyLinkExecute(); }},
        {Paste, [this] { PasteExecute(); }},
        {SelectAll, [this] { SelectAllExecute(); }},
        {ShowInSch, [this] { ShowInSchExecute(); }},
        {SaveToDo, [this] { SaveToDoExecute(); }},
        {SaveNote, [this] { SaveNoteExecute(); }},
        {AdjustDates, [this] { AdjustDatesExecute(); }},
        {SendMail, [this] { SendMailExecute(); }},
        {Print, [this] { PrintExecute(); }},
        {Completed, [this] { CompletedExecute(); }},
        {ReadOnly, [this] { ReadOnlyExecute(); }},
        {HideCompl, [this] { HideComplExecute(); }},
        {ShowTags, [this] { ShowTagsExecute(); }},
        {AccessToggle, [this] { AccessToggleExecute(); }},
    };
    for (const auto& [a, handler] : handlers) {
        // The keys act while the pane has the focus.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut works through the widgets its action was added to. Adding the action to the
        // pane makes the key act anywhere inside it with the menu closed; for AccessToggle this is
        // the only place it is added to.
        addAction(a);
        // The handler is copied into the connection because the table is local to this method.
        // Only triggered is connected: setChecked in UpdateCommands does not emit it, so
        // refreshing a check mark never runs a command.
        connect(a, &QAction::triggered, this, [this, run = handler] { TasksSubCmdRun(*this, run); });
    }
    // The menu, in its order.
    for (QAction* a : {EditMI, AddMI, AddToDoMI, DeleteMI, GoToItemMI}) TaskPM->addAction(a);
    TaskPM->setDefaultAction(EditMI);
    TaskPM->addSeparator();
    for (QAction* a : {Cut, Copy, CopyLink, Paste}) TaskPM->addAction(a);
    TaskPM->addSeparator();
    TaskPM->addAction(ShowInSch);
    ConvertToSMI = TasksSubCmdMenu(TaskPM, "ConvertToSMI", 6121);
    ConvertToSMI->addAction(SaveToDo);
    ConvertToSMI->addAction(SaveNote);
    TaskPM->addMenu(ConvertToSMI);
    for (QAction* a : {AdjustDates, SendMail, Print}) TaskPM->addAction(a);
    TaskPM->addSeparator();
    CalendarMI = TasksSubCmdMenu(TaskPM, "CalendarMI", 121);
    // The submenus are filled as they open, so their entries and check marks reflect the selection
    // of that moment and nothing has to be kept up to date while they are closed.
    connect(CalendarMI, &QMenu::aboutToShow, this, [this] { TasksSubCmdRun(*this, [this] { CalendarMIPopup(); }); });
    PriorityMI = TasksSubCmdMenu(TaskPM, "PriorityMI", 1915);
    connect(PriorityMI, &QMenu::aboutToShow, this, [this] { PriorityMIPopup(); });
    CategoryMI = TasksSubCmdMenu(TaskPM, "CategoryMI", 1916);
    connect(CategoryMI, &QMenu::aboutToShow, this, [this] { TasksSubCmdRun(*this, [this] { CategoryMIPopup(); }); });
    TagsMI = TasksSubCmdMenu(TaskPM, "TagsMI", 225);
    TagsAddMI = TasksSubCmdAction(TagsMI, "TagsAddMI", 46);
    TagsEditMI = TasksSubCmdAction(TagsMI, "TagsEditMI", 8606);
    TagsRemoveAllMI = TasksSubCmdAction(TagsMI, "TagsRemoveAllMI", 8607);
    connect(TagsAddMI, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { TagsAddMIClick(); }); });
    connect(TagsEditMI, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { TagsEditMIClick(); }); });
    connect(TagsRemoveAllMI, &QAction::triggered, this,
            [this] { TasksSubCmdRun(*this, [this] { TagsRemoveAllMIClick(); }); });
    // The five fixed entries; the tags follow them.
    TagsMI->addAction(TagsAddMI);
    TagsMI->addAction(TagsEditMI);
    TagsMI->addSeparator();
    TagsMI->addAction(TagsRemoveAllMI);
    TagsMI->addSeparator();
    connect(TagsMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
    StatusMI = TasksSubCmdMenu(TaskPM, "StatusMI", 242);
    connect(StatusMI, &QMenu::aboutToShow, this, [this] { StatusMIPopup(); });
    TaskPM->addMenu(CalendarMI);
    TaskPM->addMenu(PriorityMI);
    TaskPM->addAction(Completed);
    TaskPM->addMenu(CategoryMI);
    TaskPM->addMenu(TagsMI);
    TaskPM->addMenu(StatusMI);
    TaskPM->addAction(ReadOnly);
    TaskPM->addSeparator();
    TaskPM->addAction(HideCompl);
    TaskPM->addSeparator();
    PropMI = TasksSubCmdAction(TaskPM, "PropMI", 184);
    connect(PropMI, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { PropMIClick(); }); });
    TaskPM->addAction(PropMI);

    // The states follow the selection and the clipboard; the menu asks again
    // as it opens.
    connect(TasksVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });
    // The focused item can change while the selection stays the same, for example when the current
    // row is moved with Ctrl and an arrow key. Several states depend on the focused item, so both
    // signals are needed.
    connect(TasksVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateCommands(); });
    // Paste depends on what the clipboard holds, which can change without any action in this pane.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { UpdateCommands(); });
    // Most commands need the list focused: their keys are enabled as it
    // takes the focus.
    TasksVT->installEventFilter(new TTasksSubCmdFocusIn(*this, TasksVT));
}

// Each of the three filter submenus has fixed entries around a pair of separators. The variable
// entries are filled in on opening, so adding, removing or moving a fixed entry also affects the
// code that fills the submenu.
void TTasksSubForm::BuildMoreMenu() {
    MorePM = new QMenu(this);
    MorePM->setObjectName(QStringLiteral("MorePM"));
    // The calendars: the first three and the last two entries stay, the
    // calendars are put between them on every opening.
    CalendarsMSMI = TasksSubCmdMenu(MorePM, "CalendarsMSMI", 1074);
    CalSelAllMMI = TasksSubCmdAction(CalendarsMSMI, "CalSelAllMMI", 116);
    // The entry is hidden but still counts in actions(). It is the first of the three leading
    // entries that FillCalendarsMenu skips by position, so taking it out would shift the count
    // there.
    CalSelAllMMI->setVisible(false);
    CalUnselAllMMI = TasksSubCmdAction(CalendarsMSMI, "CalUnselAllMMI", 1934);
    ShowCalSelMMI = TasksSubCmdAction(CalendarsMSMI, "ShowCalSelMMI", 1939);
    CalendarsMSMI->addAction(CalSelAllMMI);
    CalendarsMSMI->addAction(CalUnselAllMMI);
    CalendarsMSMI->addSeparator();
    // The two separators mark the gap for the calendars. With no calendar between them QMenu by
    // default draws adjacent separators as one.
    CalendarsMSMI->addSeparator();
    CalendarsMSMI->addAction(ShowCalSelMMI);
    UseCategoryDraw(CalendarsMSMI);
    connect(CalSelAllMMI, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { CalSelAllMMIClick(); }); });
    connect(CalUnselAllMMI, &QAction::triggered, this,
            [this] { TasksSubCmdRun(*this, [this] { CalUnselAllMMIClick(); }); });
    connect(ShowCalSelMMI, &QAction::triggered, this,
            [this] { TasksSubCmdRun(*this, [this] { ShowCalSelMMIClick(); }); });
    connect(CalendarsMSMI, &QMenu::aboutToShow, this, [this] { TasksSubCmdRun(*this, [this] { FillCalendarsMenu(); }); });
    MorePM->addMenu(CalendarsMSMI);

    CategoriesSMI = TasksSubCmdMenu(MorePM, "CategoriesSMI", 2000);
    UnselectCatMI = TasksSubCmdAction(CategoriesSMI, "UnselectCatMI", 1934);
    TBXItem46 = TasksSubCmdAction(CategoriesSMI, "TBXItem46", 1939);
    CategoriesSMI->addAction(UnselectCatMI);
    CategoriesSMI->addSeparator();
    CategoriesSMI->addSeparator();
    CategoriesSMI->addAction(TBXItem46);
    connect(UnselectCatMI, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { UnselectCatMIClick(); }); });
    connect(TBXItem46, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { TBXItem46Click(); }); });
    connect(CategoriesSMI, &QMenu::aboutToShow, this,
            [this] { TasksSubCmdRun(*this, [this] { CategoriesSMIPopup(); }); });
    MorePM->addMenu(CategoriesSMI);

    TagsSMI = TasksSubCmdMenu(MorePM, "TagsSMI", 225);
    UnselectTagsTBMI = TasksSubCmdAction(TagsSMI, "UnselectTagsTBMI", 1934);
    ShowTagSelTBMI = TasksSubCmdAction(TagsSMI, "ShowTagSelTBMI", 1939);
    TagsSMI->addAction(UnselectTagsTBMI);
    TagsSMI->addSeparator();
    TagsSMI->addSeparator();
    TagsSMI->addAction(ShowTagSelTBMI);
    connect(UnselectTagsTBMI, &QAction::triggered, this,
            [this] { TasksSubCmdRun(*this, [this] { UnselectTagsTBMIClick(); }); });
    connect(ShowTagSelTBMI, &QAction::triggered, this,
            [this] { TasksSubCmdRun(*this, [this] { ShowTagSelTBMIClick(); }); });
    connect(TagsSMI, &QMenu::aboutToShow, this, [this] { TagsSMIPopup(); });
    MorePM->addMenu(TagsSMI);

    MorePM->addSeparator();
    // The entries of the two display actions.
    HideComplMMI = TasksSubCmdAction(MorePM, "HideComplMMI", 1928, true);
    // These two entries are separate actions from ShowTags and HideCompl. A click flips the
    // entry's own check mark, but the shared handlers toggle the stored setting and ignore that
    // mark; it is copied again at the next opening.
    ShowTagsMI = TasksSubCmdAction(MorePM, "ShowTagsMI", 1464, true);
    connect(HideComplMMI, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { HideComplExecute(); }); });
    connect(ShowTagsMI, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { ShowTagsExecute(); }); });
    MorePM->addAction(HideComplMMI);
    MorePM->addAction(ShowTagsMI);
    MorePM->addSeparator();
    d1 = TasksSubCmdAction(MorePM, "d1", 68);
    connect(d1, &QAction::triggered, this, [this] { TasksSubCmdRun(*this, [this] { d1Click(); }); });
    MorePM->addAction(d1);
    // A click on the paint box opens the menu.
    if (MorePB) MorePB->installEventFilter(new TTasksSubCmdClick(*this, MorePB));
    connect(MorePM, &QMenu::aboutToShow, this, [this] {
        // UpdateCommands has to come first: it reads the settings into HideCompl and ShowTags, and
        // the two entries then copy their check marks from those actions.
        UpdateCommands();
        HideComplMMI->setChecked(HideCompl->isChecked());
        ShowTagsMI->setChecked(ShowTags->isChecked());
    });
}

// A negative tag is a language text number with its sign turned: EditMI carries -800 and gets text
// 800 again. Entries without such a tag, like the calendars by name, are left alone. DeleteMI also
// returns to its plain wording until TaskPMPopup next chooses one.
void TTasksSubForm::LocalizeCommands() {
    for (QAction* a : findChildren<QAction*>())
        if (const int tag = TagOf(a); tag < 0) a->setText(GetLangStr(-tag));
    for (QMenu* m : findChildren<QMenu*>())
        if (const int tag = TagOf(m->menuAction()); tag < 0) m->setTitle(GetLangStr(-tag));
    // Setting the captions does not touch the states, so they are worked out again at the end.
    UpdateCommands();
}

// ---- Availability -------------------------------------------------------------------------------

bool TTasksSubForm::ListFocused() const {
    return TasksVT && TasksVT->hasFocus();
}

// The one place where the states of the item commands are derived from the focused item, the
// selection, the keyboard focus, the clipboard, the enabled modules and the settings. It changes
// only the actions, not the items, so it may be called as often as needed.
void TTasksSubForm::UpdateCommands() {
    // Calls may arrive while the pane is still being put together. EditMI is the first action
    // BuildTaskMenu creates, so a null one means there are no commands yet.
    if (!FView || !TasksVT || !EditMI) return;
    // A rebuild moves the selection many times: the states are set once after it.
    if (FLoading) {
        if (!FCommandsPending) {
            FCommandsPending = true;
            // The timer fires from the event loop after the current work is done. With the pane as
            // its context it is dropped if the pane is destroyed first. FCommandsPending keeps
            // many selection changes down to one waiting call.
            QTimer::singleShot(0, this, [this] {
                // Cleared before the call, so that a load still running at that moment can queue
                // another update instead of being blocked by the old flag.
                FCommandsPending = false;
                UpdateCommands();
            });
        }
        return;
    }
    // The focused item and the selection are independent: either can be there without the other.
    // Each state below therefore tests the one it needs, and those that need both say so.
    TBaseTask* focused = FocusedItem();
    const int selected = SelectedNodeCount();
    const bool listFocused = ListFocused();
    const bool tasksModule = ModuleEnabled[miToDo].load();
    const bool writableFocused = focused && !focused->GetReadOnly();
    EditMI->setVisible(TasksSubCmdCanEditEvents());
    // From 1 to 15 selected items; with 16 the command is off. The same range is tested in
    // TaskPMPopup and EditMIClick, so a change of the limit has to be made in all three.
    EditMI->setEnabled(selected >= 1 && selected <= 15);
    AddMI->setVisible(TasksSubCmdCanAddEvents());
    AddMI->setEnabled(true);
    AddToDoMI->setVisible(tasksModule && bool(ToDoHooks().ShowToDoDialog));
    DeleteMI->setEnabled(DeleteUpdate());
    // Cutting removes the items as deleting does, so it has the same condition.
    Cut->setEnabled(DeleteUpdate());
    GoToItemMI->setEnabled(selected == 1);
    const bool copy = CopyUpdate();
    for (QAction* a : {Copy, CopyLink, Print}) a->setEnabled(copy);
    Paste->setEnabled(PasteUpdate());
    SelectAll->setEnabled(listFocused);
    // Showing in the calendar is a to-do's flag.
    const bool oneToDo = selected == 1 && focused && focused->OwnKind() == itToDo;
    // The cast may still give null, which is why the check mark below tests the pointer as well
    // and not just oneToDo.
    auto* todo = oneToDo ? dynamic_cast<TToDo*>(focused) : nullptr;
    ShowInSch->setVisible(oneToDo);
    ShowInSch->setEnabled(oneToDo && listFocused);
    ShowInSch->setChecked(todo && todo->ShowInSchedule());
    SaveToDo->setVisible(tasksModule && bool(ToDoHooks().CreateToDoFrom));
    SaveToDo->setEnabled(selected > 0);
    SaveNote->setVisible(ModuleEnabled[miNotes].load() && ShellInterface<INoteWindowsShell>() != nullptr);
    SaveNote->setEnabled(copy);
    // Moving dates needs a focused item that can be written, though AdjustDatesExecute then works
    // on all editable items of the selection.
    AdjustDates->setEnabled(listFocused && writableFocused);
    SendMail->setVisible(bool(TToDosForm::SendItemsHook));
    SendMail->setEnabled(listFocused && selected > 0);
    Completed->setEnabled(writableFocused);
    // Only a completion of exactly 100 counts as done, so 99 leaves the entry unchecked.
    // CompletedExecute uses the same comparison to decide which way it goes.
    Completed->setChecked(focused && focused->Completion() == 100);
    // An item read-only for another reason than its own flag cannot change here.
    const bool readOnlyShown = focused && (!focused->GetReadOnly() || focused->GetStatusReadOnly()) && selected > 0;
    ReadOnly->setVisible(readOnlyShown);
    // readOnlyShown already implies a focused item, so the pointer is reached only when it is set.
    // The entry stays visible but disabled while the list lacks the focus or the item is read-only
    // through the network.
    ReadOnly->setEnabled(readOnlyShown && listFocused && !focused->GetNetworkReadOnly());
    ReadOnly->setChecked(readOnlyShown && focused->GetStatusReadOnly());
    HideCompl->setChecked(Settings::Today::TasksHideCompl.Get());
    // The settings store hiding while the entry says showing, hence the negations. Outside Today
    // mode only bit 1 of HideTags belongs to this pane: a value of 5 has that bit clear and gives
    // a checked entry, a value of 7 an unchecked one.
    ShowTags->setChecked(TodayMode() ? !Settings::Options::TodayTasksHideTags.Get()
                                     : !(Settings::Options::HideTags.Get() & (1u << 1)));
    const bool access = listFocused && writableFocused && selected > 0;
    AccessToggle->setEnabled(access);
    // The check mark is tied to access, so it is cleared whenever the command cannot run. That
    // test also guarantees that focused is not null here.
    AccessToggle->setChecked(access && focused->GetStatus() == isPrivate);
    PropMI->setVisible(selected == 1 && focused);
}

bool TTasksSubForm::DeleteUpdate() const {
    if (!ListFocused() || SelectedNodeCount() == 0) return false;
    // On a server database every selected item must be editable.
    TDatabase* db = MainDatabase();
    // On a local database, or without one, read-only items in the selection do not disable the
    // command. They are told apart later, when the handlers ask for the full and the editable
    // selection separately.
    return !(db && db->NetworkDB() && SelectionHasReadOnly(TasksVT));
}

bool TTasksSubForm::CopyUpdate() const {
    // The focused item is required besides a selection. Copy, CopyLink, Print and SaveNote all
    // take their enabled state from this answer.
    return ListFocused() && FocusedItem() && SelectedNodeCount() > 0;
}

bool TTasksSubForm::PasteUpdate() const {
    return ListFocused() && TasksSubCmdClipboardOffersItems();
}

// ---- The menu as it opens -----------------------------------------------------------------------

void TTasksSubForm::TaskPMPopup(const QPoint& Pos) {
    UpdateCommands();
    TBaseTask* focused = FocusedItem();
    const int selected = SelectedNodeCount();
    // The delete entry is worded for a meeting its organizer cancelled, or
    // one with invited participants.
    int deleteText = 802;
    // Cancellation is tested first, so a cancelled meeting that also has participants gets text
    // 6195 and not 949. With several items selected the plain text 802 stays.
    if (selected == 1 && focused && focused->OrganizerCancelled()) deleteText = 6195;
    else if (selected == 1 && focused && HasInvitedParticipants(focused, true)) deleteText = 949;
    DeleteMI->setText(GetLangStr(deleteText));
    AddToDoMI->setVisible(ModuleEnabled[miToDo].load() && bool(ToDoHooks().ShowToDoDialog));
    EditMI->setEnabled(selected >= 1 && selected <= 15);
    // The entries that change items show only over a writable focused item.
    const bool editable = focused && !focused->GetReadOnly() && selected > 0;
    // These submenus are removed from view, not just greyed out, when the focused item cannot be
    // changed. The calendar submenu below also needs the calendar module, since its click handler
    // has no other way to make the change.
    for (QMenu* m : {PriorityMI, CategoryMI, StatusMI, TagsMI}) m->menuAction()->setVisible(editable);
    CalendarMI->menuAction()->setVisible(editable && ShellInterface<ICalendarShell>());
    PropMI->setVisible(selected == 1 && focused);
    GoToItemMI->setEnabled(selected == 1);
    // One of the two modules is enough to show the submenu; UpdateCommands has already hidden the
    // single entry whose module is off.
    ConvertToSMI->menuAction()->setVisible(ModuleEnabled[miToDo].load() || ModuleEnabled[miNotes].load());
    ConvertToSMI->menuAction()->setEnabled(selected > 0);
    // The day new items get: that of the node under the mouse.
    FTaskDate = NodeDate(TasksVT->indexAt(Pos));
}

// ---- Editors ------------------------------------------------------------------------------------

void TTasksSubForm::EditMIClick() {
    const int selected = SelectedNodeCount();
    TBaseTask* focused = FocusedItem();
    if (!focused || selected < 1 || selected > 15) return;
    // A to-do leaves the method here whether or not its dialog is available, so it can never reach
    // the event editor below.
    if (focused->OwnKind() == itToDo) {
        if (const auto& show = ToDoHooks().ShowToDoDialog)
            show(focused->idItem(), FUndoStack, false, TDateTime(), TDateTime());
        return;
    }
    // The hook takes any item, while the calendar module needs a TTask. An item that fails the
    // cast is passed over without a message.
    if (EditTaskHook) EditTaskHook(*focused, FUndoStack);
    else if (auto* event = dynamic_cast<TTask*>(focused); event && ShellInterface<ICalendarShell>())
        ShellInterface<ICalendarShell>()->EditTask(*event, FUndoStack);
}

void TTasksSubForm::AddMIClick() {
    // An all-day event on the day the menu or the double click was over.
    const TDateTime start = FTaskDate.IsEmpty() ? BaseDate() : FTaskDate.DatePart();
    // TDateTime counts in days, so adding 1 ends the event a day after its start: a day of value
    // 45000 gives the range 45000 to 45001.
    const TDateTime end(start.Value() + 1);
    if (OpenNewEventEditorHook) OpenNewEventEditorHook(start, end, FUndoStack);
    else if (ICalendarShell* calendar = ShellInterface<ICalendarShell>())
        calendar->OpenNewEventEditor(start, end, true, 0, FUndoStack);
}

// Uses the same day as AddMIClick, but start and due day are equal here instead of a day apart.
// The id 0 stands where EditMIClick passes the id of an existing to-do. The module is tested again
// because the visibility was set earlier.
void TTasksSubForm::AddToDoMIClick() {
    if (!ModuleEnabled[miToDo].load()) return;
    const TDateTime day = FTaskDate.IsEmpty() ? BaseDate() : FTaskDate.DatePart();
    if (const auto& show = ToDoHooks().ShowToDoDialog) show(0, FUndoStack, false, day, day);
}

void TTasksSubForm::GoToItemMIClick() {
    TBaseTask* focused = FocusedItem();
    if (!focused || SelectedNodeCount() != 1) return;
    // The hook replaces the main window's jump completely when it is set. With neither present
    // nothing happens.
    if (GoToItemHook) GoToItemHook(focused->idItem());
    else if (IMainWindow* main = TasksSubCmdMainForm()) main->SelectRecord(focused->idItem());
}

void TTasksSubForm::PropMIClick() {
    if (TBaseTask* focused = FocusedItem(); focused && SelectedNodeCount() == 1) ShowItemProperties(*focused);
}

// ---- Delete, cut, copy, paste -------------------------------------------------------------------

void TTasksSubForm::DeleteMIClick() {
    // GetSelection(false) gives all selected ids and GetSelection(true) only those that may be
    // changed. The full set decides whether there is anything to do, so a selection of read-only
    // items still reaches the calendar module.
    const QString all = GetSelection(false);
    if (all.isEmpty()) return;
    // The confirmations, the series questions and Shift (no trash) are the
    // calendar module's; the change alert takes the rows out of the pane.
    DeleteCalendarItems(FView->Tasks(), GetSelection(true), all);
}

// Both id lists are taken before any row is removed, because removing the rows also clears the
// selection they are read from. Note the argument order: CutCalendarItems takes all ids and then
// the editable ones, DeleteCalendarItems the other way round.
void TTasksSubForm::CutExecute() {
    const QString all = GetSelection(false);
    const QString editable = GetSelection(true);
    if (all.isEmpty()) return;
    // The rows go before their items do; the list is rebuilt in any case.
    FTasksModel->removeRows(0, FTasksModel->rowCount());
    try {
        CutCalendarItems(FView->Tasks(), all, editable);
    } catch (...) {
        // Without this reload a failed cut would leave the pane empty. The exception goes on to
        // TasksSubCmdRun, which reports it.
        LoadList(QString());
        throw;
    }
    LoadList(QString());
}

void TTasksSubForm::CopyExecute() {
    // Read-only items are included, since copying does not change them.
    const QString all = GetSelection(false);
    if (!all.isEmpty()) CopyItemsToClipboard(all);
}

void TTasksSubForm::CopyLinkExecute() {
    // Applies the condition of the enabled state again, so nothing is copied unless the list has
    // the focus and holds a selection.
    if (CopyUpdate()) CopySelectedLinks(TasksVT, true);
}

void TTasksSubForm::PasteExecute() {
    TDatabase* db = MainDatabase();
    // The clipboard is asked again because its content may have changed since the state was set. A
    // database that is already in a transaction is left alone.
    if (!db || db->InTransaction(1) || !TasksSubCmdClipboardOffersItems()) return;
    // The items keep their dates; no undo group (the pasted items are new).
    QString ids;
    // The list of ids starts empty, is filled by the paste and is then handed to LoadList, so the
    // rebuilt list knows which items have just arrived.
    PasteItems(ids, false, TDateTime(), FCategories.get(), FView->Tasks(), 0, nullptr);
    LoadList(ids);
}

void TTasksSubForm::SelectAllExecute() {
    // The item nodes: headers and day ends take no part in a selection.
    QItemSelection rows;
    for (int r = 0; r < FTasksModel->rowCount(); ++r) {
        const QModelIndex top = FTasksModel->index(r, 0);
        const int children = FTasksModel->rowCount(top);
        // A top row without children is passed over: its last child row would be -1, which gives
        // no valid index. A day with three items adds the range of rows 0 to 2 under that day.
        if (children > 0)
            rows.select(FTasksModel->index(0, 0, top),
                        FTasksModel->index(children - 1, FTasksModel->columnCount() - 1, top));
    }
    // All ranges are applied in one call, so the selection is replaced in a single step and the
    // connected UpdateCommands is not run for every day.
    TasksVT->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- Conversions, dates, mail, print ------------------------------------------------------------

void TTasksSubForm::ShowInSchExecute() {
    TBaseTask* focused = FocusedItem();
    auto* todo = focused && focused->OwnKind() == itToDo ? dynamic_cast<TToDo*>(focused) : nullptr;
    if (!todo || SelectedNodeCount() != 1) return;
    // The new value comes from the item and not from the action, whose check mark has already
    // flipped by the time the handler runs. Only this one to-do is then stored.
    todo->SetShowInSchedule(!todo->ShowInSchedule());
    todo->Store(false);
}

// Walks the item list and picks the selected ids, so the to-dos are made in list order and not in
// the order of selection. SaveData comes first, ahead of reading titles and texts from the items.
void TTasksSubForm::SaveToDoExecute() {
    const auto& create = ToDoHooks().CreateToDoFrom;
    if (!create) return;
    SaveData();
    // The selection is a comma-separated text; skipping empty parts makes an empty selection give
    // an empty list instead of one blank id.
    const QStringList ids = GetSelection(false).split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty()) return;
    const QSet<QString> selected(ids.begin(), ids.end());
    // Several items become to-dos without an editor each.
    const bool silent = ids.size() > 1;
    TTaskList& list = FView->Tasks();
    int made = 0;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TBaseTask* item = list.Get(i);
        if (!selected.contains(QString::number(item->idItem()))) continue;
        create(ItemLinkMarkup(item->GetLink(), item->Title()), item->TextHTML(), &item->GetAttachments(), item,
               silent);
        // Counts the items really found in the list, so the closing message gives the number
        // converted and not the number of ids selected. It is shown only for several items.
        ++made;
    }
    if (silent)
        ShowMessageBoxOwned(this,
                            GetLangStr(1972) + QStringLiteral("\r\n") + GetLangStr(1973) + u' ' + CountToText(made, 3),
                            GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

// Unlike SaveToDoExecute this goes by the selected rows, so the notes follow the order of the
// selection. Day headers are dropped by their node kind.
void TTasksSubForm::SaveNoteExecute() {
    INoteWindowsShell* notes = ShellInterface<INoteWindowsShell>();
    if (!notes) return;
    SaveData();
    // The selected item nodes in selection order, an item listed on two days once.
    std::vector<TBaseTask*> items;
    QSet<qint64> seen;
    for (const QModelIndex& row : TasksVT->selectionModel()->selectedRows())
        if (TBaseTask* item = NodeKind(row) == TasksNodeItem ? ItemOfNode(row) : nullptr;
            item && !seen.contains(item->idItem())) {
            seen.insert(item->idItem());
            items.push_back(item);
        }
    // With only headers or nothing selected there is nothing to convert, and neither a note nor a
    // message results.
    if (items.empty()) return;
    const bool silent = items.size() > 1;
    for (TBaseTask* item : items)
        notes->CreateNoteFrom(ItemLinkMarkup(item->GetLink(), item->Title()), item->TextHTML(),
                              &item->GetAttachments(), false, QString(), item, silent);
    if (silent)
        ShowMessageBoxOwned(this,
                            GetLangStr(1972) + QStringLiteral("\r\n") + GetLangStr(1973) + u' ' +
                                CountToText(qint64(items.size()), 3),
                            GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

// Offers only the editable items for moving. The dialog works directly on the pane's task list,
// which is stored only after it is confirmed; UpdateData then brings the pane in line with the new
// dates.
void TTasksSubForm::AdjustDatesExecute() {
    SaveData();
    const QString ids = GetSelection(true);
    if (ids.isEmpty() || !ShowTasksMoveDialog(FView->Tasks(), ids)) return;
    FView->Tasks().Store(false, true);
    UpdateData();
}

// Read-only items may be sent too. The hook is tested again although the entry is hidden without
// it.
void TTasksSubForm::SendMailExecute() {
    const QString ids = GetSelection(false);
    // iCalendar without addresses: the user picks them in the message.
    if (!ids.isEmpty() && TToDosForm::SendItemsHook) TToDosForm::SendItemsHook(ids, QString(), false);
}

void TTasksSubForm::PrintExecute() {
    if (IMainWindow* main = TasksSubCmdMainForm()) main->PrintSelected();
}

// ---- One attribute of the selection -------------------------------------------------------------

void TTasksSubForm::CalendarMIPopup() {
    TBaseTask* focused = FocusedItem();
    // A to-do has no calendar of its own: nothing checked.
    auto* event = focused && focused->OwnKind() == itTask ? dynamic_cast<TTask*>(focused) : nullptr;
    // The id 0 stands for no current calendar, as for a to-do or an empty focus. The last argument
    // enables the entries only if something in the selection can be changed.
    FillCalendarMenu(
        CalendarMI, [this](QAction* Item) { TasksSubCmdRun(*this, [this, Item] { CalendarMIClick(Item); }); },
        FView->Calendars(), event ? event->idCalendar() : 0, !GetSelection(true).isEmpty());
}

void TTasksSubForm::CalendarMIClick(QAction* Item) {
    ICalendarShell* calendar = ShellInterface<ICalendarShell>();
    if (!Item || !calendar) return;
    // To-dos in a mixed selection are dropped here, so two events and one to-do change the
    // calendar of the two events only. The calendar's id comes from the entry's Tag.
    const QString events = FilterIDsByType(GetSelection(true), itTask);
    if (events.isEmpty()) return;
    calendar->SetEventsCalendar(events, FView->Tasks(), qint32(MenuItemData(Item).Tag), FUndoStack);
}

void TTasksSubForm::PriorityMIPopup() {
    FillPriorityMenu(
        PriorityMI, [this](QAction* Item) { TasksSubCmdRun(*this, [this, Item] { PriorityMIClick(Item); }); },
        ListFocused() && !GetSelection(true).isEmpty(), FocusedItem());
}

void TTasksSubForm::PriorityMIClick(QAction* Item) {
    if (!Item || !PriorityMI) return;
    // The priority follows from the entry's place in the menu: the first gives 3, the fourth 0 and
    // the seventh -3. Later entries are refused, so nothing may be inserted ahead of these seven
    // or between them.
    const qsizetype position = PriorityMI->actions().indexOf(Item);
    if (position < 0 || position > 6) return;
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // Entry i is priority 3 - i; no undo group, as in the calendar module.
    SetItemsPriority(ids, FView->Tasks(), 3 - int(position), nullptr);
    // The changed priority only needs drawing again, so the viewport is repainted and the list is
    // not reloaded here.
    TasksVT->viewport()->update();
}

void TTasksSubForm::CompletedExecute() {
    TDatabase* db = MainDatabase();
    TBaseTask* focused = FocusedItem();
    if (!db || !focused || focused->GetReadOnly()) return;
    // The focused item decides for all: if it stands at 40 and the others at 100, every editable
    // item goes to 100; if it stands at 100, all go to 0, including those at 40.
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // A completed focused item takes the whole selection back to 0.
    SetItemsCompletion(*db, ids, focused->Completion() == 100 ? 0 : 100);
}

void TTasksSubForm::CategoryMIPopup() {
    // While the entries are disabled or no item is focused, -1 is passed as the current category
    // in place of an item's category id. The second callback serves the entry that opens the
    // category dialog.
    const bool enabled = ListFocused() && !GetSelection(true).isEmpty();
    TBaseTask* focused = FocusedItem();
    FillCategoryMenu(
        CategoryMI, [this](QAction* Item) { TasksSubCmdRun(*this, [this, Item] { CategoryMIClick(Item); }); },
        *FCategories, enabled && focused ? focused->Category().idCategory() : -1, enabled,
        [this](QAction*) { TasksSubCmdRun(*this, [this] { EditCategoryMIClick(); }); });
}

void TTasksSubForm::CategoryMIClick(QAction* Item) {
    if (!Item) return;
    const QString ids = GetSelection(true);
    if (!ids.isEmpty()) SetItemsCategory(ids, FView->Tasks(), qint32(MenuItemData(Item).Tag), FUndoStack);
}

void TTasksSubForm::EditCategoryMIClick() {
    TBaseTask* focused = FocusedItem();
    // The id goes both ways: the dialog starts from the focused item's category, or 0 without one,
    // and returns the choice in the same variable.
    int id = focused ? focused->Category().idCategory() : 0;
    const auto& ask = BatchPrompts().ExecuteCategoryDialog;
    // A prompt set in BatchPrompts replaces the real dialog. Both a cancelled dialog and a
    // negative id end the command without a change.
    if (!(ask ? ask(this, id) : ExecuteCategoryDialog(this, id)) || id < 0) return;
    const QString ids = GetSelection(true);
    if (!ids.isEmpty()) SetItemsCategory(ids, FView->Tasks(), id, FUndoStack);
}

// ---- Tags ---------------------------------------------------------------------------------------

void TTasksSubForm::TagsMIPopup() {
    // The entries are built from the whole selection, read-only items included, while a click
    // changes only the editable ones.
    FillTagsMenu(TagsMI, FView->Tasks(), GetSelection(false),
                 [this](QAction* Item) { TasksSubCmdRun(*this, [this, Item] { TagMIClick(Item); }); });
}

void TTasksSubForm::TagMIClick(QAction* Item) {
    if (!Item) return;
    // Menu captions double an ampersand to show it literally, so the name is turned back before
    // use: the caption R&&D means the tag R&D. Without this a second, misspelt tag would be
    // attached.
    const QString tag = QString(Item->text()).replace(QLatin1String("&&"), QLatin1String("&"));
    const QString ids = GetSelection(true);
    if (tag.isEmpty() || ids.isEmpty()) return;
    // The click has toggled the entry: unchecked now means every item had it.
    if (Item->isCheckable() && !Item->isChecked()) FView->Tasks().RemoveTag(tag, ids);
    else FView->Tasks().AddTag(tag, ids);
    // The change is first made in the list in memory and only this call writes it. The rows are
    // measured again afterwards because tags take up space in them.
    FView->Tasks().Store(false, true);
    TasksVT->ResetNodeHeights();
}

void TTasksSubForm::TagsAddMIClick() {
    QString name;
    // The name is filled in by the dialog. A cancelled dialog or an empty name leaves the items as
    // they are.
    if (!CallEditTagProperties(this, name) || name.isEmpty()) return;
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    FView->Tasks().AddTag(name, ids);
    FView->Tasks().Store(false, true);
    TasksVT->ResetNodeHeights();
}

void TTasksSubForm::TagsEditMIClick() {
    // The main window's own command is preferred; the tag explorer is opened directly only when
    // there is no main window.
    if (IMainWindow* main = TasksSubCmdMainForm()) main->TagExplorerExecute();
    else if (ITagExplorerShell* explorer = ShellInterface<ITagExplorerShell>()) explorer->ShowTagExplorer();
}

void TTasksSubForm::TagsRemoveAllMIClick() {
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    FView->Tasks().SetTags(QString(), ids);
    FView->Tasks().Store(false, true);
    TasksVT->ResetNodeHeights();
}

// ---- Access -------------------------------------------------------------------------------------

void TTasksSubForm::StatusMIPopup() {
    FillStatusMenu(
        StatusMI, FocusedItem(), !GetSelection(true).isEmpty(),
        [this](QAction* Item) { TasksSubCmdRun(*this, [this, Item] { StatusMIClick(Item); }); }, MainDatabase());
}

void TTasksSubForm::StatusMIClick(QAction* Item) {
    TDatabase* db = MainDatabase();
    if (!Item || !db) return;
    // Tags below 3 are used as the status itself. From 3 on the entry asks for users first, and
    // the status then becomes isCustom.
    int status = int(MenuItemData(Item).Tag);
    // The users entry: its mask becomes the program's custom one.
    if (status >= 3) {
        TBaseTask* focused = FocusedItem();
        if (!focused) return;
        // The user selection starts from the focused item's present access mask. The result is
        // applied to the whole editable selection, not only to that item.
        qint64 mask = qint64(focused->Access());
        const auto& ask = BatchPrompts().SelectUsers;
        if (!(ask ? ask(this, mask) : SelectUsers(this, mask))) return;
        // The mask is kept in a global and is not handed to SetItemsStatus, so it has to be set
        // before the items are changed. It is left untouched when the user cancels.
        CustomAccessMask = quint64(mask);
        status = int(isCustom);
    }
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // The undo stack must get the items before they change, since it has to take down their old
    // state. Events and to-dos go into the same call although they are updated separately below.
    if (FUndoStack) FUndoStack->AddItems(ids, FView->Tasks(), TItemAction::iaModify);
    // The clamp keeps a stray tag within the range of the status values before the cast.
    const auto value = TItemStatus(std::clamp(status, int(isPublic), int(isCustom)));
    // One call handles one kind of item, so the ids are split: a selection of two events and one
    // to-do gives two ids here and one in the next call. Either part may be empty.
    SetItemsStatus(*db, itTask, value, FilterIDsByType(ids, itTask));
    SetItemsStatus(*db, itToDo, value, FilterIDsByType(ids, itToDo));
}

// The focused item sets the direction for the whole editable selection: if it is private, all
// become public, even those that were public before; otherwise all become private.
void TTasksSubForm::AccessToggleExecute() {
    TDatabase* db = MainDatabase();
    TBaseTask* focused = FocusedItem();
    if (!db || !focused || focused->GetReadOnly()) return;
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // By the item, not by the action: a checkable action flips before it runs.
    const TItemStatus value = focused->GetStatus() == isPrivate ? isPublic : isPrivate;
    if (FUndoStack) FUndoStack->AddItems(ids, FView->Tasks(), TItemAction::iaModify);
    SetItemsStatus(*db, itTask, value, FilterIDsByType(ids, itTask));
    SetItemsStatus(*db, itToDo, value, FilterIDsByType(ids, itToDo));
}

void TTasksSubForm::ReadOnlyExecute() {
    TDatabase* db = MainDatabase();
    TBaseTask* focused = FocusedItem();
    // Unlike the other commands this one does not turn back on a read-only focused item, because
    // the command must also be able to take that flag off. For the same reason a local database
    // passes the whole selection and not just the editable part.
    if (!db || !focused) return;
    // On a server database only what the user may edit.
    const QString ids = GetSelection(db->NetworkDB());
    if (ids.isEmpty()) return;
    // One value is taken from the focused item and given to every item, so a mixed selection ends
    // up uniform instead of each item being flipped.
    const bool value = !focused->GetStatusReadOnly();
    if (FUndoStack) FUndoStack->AddItems(ids, FView->Tasks(), TItemAction::iaModify);
    SetItemsReadOnly(*db, itTask, value, FilterIDsByType(ids, itTask));
    SetItemsReadOnly(*db, itToDo, value, FilterIDsByType(ids, itToDo));
}

// ---- Display ------------------------------------------------------------------------------------

void TTasksSubForm::HideComplExecute() {
    Settings::Today::TasksHideCompl.Set(!Settings::Today::TasksHideCompl.Get());
    // The selected ids are read before the list is rebuilt and passed along, since the rebuild
    // discards the rows that held the selection.
    LoadList(GetSelection(false));
    UpdateCommands();
}

void TTasksSubForm::ShowTagsExecute() {
    if (TodayMode()) {
        Settings::Options::TodayTasksHideTags.Set(!Settings::Options::TodayTasksHideTags.Get());
    } else {
        // The exclusive or flips bit 1 only and keeps the other bits of the setting: 5 becomes 7
        // and the next click gives 5 again.
        Settings::Options::HideTags.Set(Settings::Options::HideTags.Get() ^ (1u << 1));
    }
    // Tags change the row heights.
    TasksVT->ResetNodeHeights();
    TasksVT->viewport()->update();
    UpdateCommands();
}

// Switches the pane off. SaveData runs before the setting changes and before the reload, while the
// pane is still in place.
void TTasksSubForm::d1Click() {
    SaveData();
    Settings::Today::Task.Set(false);
    // The active module (the Today window) reloads and leaves the pane out.
    IMainWindow* main = TasksSubCmdMainForm();
    // The form in the main window is used if there is one; otherwise the Today window is updated
    // directly. A missing Today window makes the cast give null and nothing is refreshed.
    if (main && main->ActiveForm()) main->ActiveForm()->UpdateData();
    else if (auto* today = dynamic_cast<TSyncForm*>(TodayWindow.data())) today->UpdateData();
}

// ---- The pane menu: calendars -------------------------------------------------------------------

void TTasksSubForm::MorePBClick() {
    // The menu opens a little above the lower edge of the box: with a height of 30 and an unscaled
    // 12 it starts 18 below the top.
    if (MorePM && MorePB)
        MorePM->popup(MorePB->mapToGlobal(QPoint(0, MorePB->height() - ScaleByDPI(12))));
}

void TTasksSubForm::FillCalendarsMenu() {
    if (!CalendarsMSMI) return;
    // Everything between the first three and the last two entries goes.
    QList<QAction*> entries = CalendarsMSMI->actions();
    // The loop runs over a copy of the action list, so the positions hold while entries are
    // removed. With eight entries it takes out 3, 4 and 5; entries 6 and 7 are the closing
    // separator and the selection command.
    for (qsizetype i = 3; i + 2 < entries.size(); ++i) {
        CalendarsMSMI->removeAction(entries[i]);
        // Only entries owned by this submenu are deleted. The headings, separators and calendars
        // below are created with it as parent, so none of them pile up from one opening to the
        // next.
        if (entries[i]->parent() == CalendarsMSMI) delete entries[i];
    }
    TDatabase* db = MainDatabase();
    // Without a database the submenu keeps just its fixed entries.
    if (!db) return;
    TCalendarList& calendars = FView->Calendars();
    calendars.LoadAll();
    // Looked up after the removal, when position 3 is again the second fixed separator. Everything
    // is inserted in front of it, so accounts and calendars appear in the order they are offered.
    QAction* before = CalendarsMSMI->actions().value(3);
    ForEachOfferedCalendar(
        *db, calendars,
        [this, before](TAccount& Account) {
            // Each account starts with a separator and a bold heading. The heading is disabled, so
            // it cannot be clicked, and it carries no calendar kind, so the select and unselect
            // commands pass over it.
            QAction* separator = new QAction(CalendarsMSMI);
            separator->setSeparator(true);
            CalendarsMSMI->insertAction(before, separator);
            auto* heading = new QAction(Account.GetName(), CalendarsMSMI);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            heading->setEnabled(false);
            CalendarsMSMI->insertAction(before, heading);
        },
        [this, before](TCalendar& Calendar) {
            // An ampersand in the name is doubled, or the menu would take it as the mark of an
            // access key and not show it.
            auto* entry = new QAction(QString(Calendar.GetName()).replace(u'&', QLatin1String("&&")), CalendarsMSMI);
            entry->setCheckable(true);
            entry->setChecked(Calendar.Selected());
            entry->setToolTip(QString::number(Calendar.idItem()));
            TMenuItemData data;
            // The id in Tag is what CalendarMMIClick and TasksSubCmdSelectListed use to find the
            // calendar again; the entry's position or caption is not used for that.
            data.Tag = Calendar.idItem();
            data.HelpContext = Calendar.Color();
            data.DrawKind = mdCategoryCaption;
            data.Object = reinterpret_cast<const void*>(quintptr(TasksSubCmdCalendarEntry));
            SetMenuItemData(entry, data);
            connect(entry, &QAction::triggered, this,
                    [this, entry] { TasksSubCmdRun(*this, [this, entry] { CalendarMMIClick(entry); }); });
            CalendarsMSMI->insertAction(before, entry);
        });
}

// Tells whether the calendar choice hides anything: true as soon as one calendar that the menu
// would offer is not selected. The set of offered calendars is cached, while the selected state is
// read afresh on every call and therefore is not part of the key.
bool TTasksSubForm::CalendarsFiltered() {
    TDatabase* db = MainDatabase();
    if (!db) return false;
    TCalendarList& calendars = FView->Calendars();
    // The list is loaded only if it is empty; unlike FillCalendarsMenu, which reloads on every
    // opening, this check uses what is already there.
    if (calendars.Count() == 0) calendars.LoadAll();
    // Reading the accounts and their profiles for every showing of Today
    // cost a query per account each time.
    // The calendars in id order: a stored selection may reorder the list.
    std::vector<std::array<qint64, 4>> rows;
    for (qsizetype i = 0; i < calendars.Count(); ++i) {
        TCalendar* calendar = calendars.Get(i);
        rows.push_back({calendar->idItem(), calendar->idAccount(), qint64(calendar->GetStatus()),
                        qint64(calendar->Type())});
    }
    // Each row starts with the calendar's id, so sorting gives the same key for the same calendars
    // in whatever order the list holds them.
    std::sort(rows.begin(), rows.end());
    // The key holds three general numbers and then four for each calendar, so two calendars give
    // eleven. Whatever else comes to influence which calendars are offered has to be added here or
    // counted in OfferedChangeCount, or the cached set goes stale.
    std::vector<qint64> key{qint64(quintptr(db)), HidePrivateItems(itTask) ? 1 : 0, qint64(OfferedChangeCount)};
    for (const auto& row : rows) key.insert(key.end(), row.begin(), row.end());
    if (key != FOfferedKey) {
        FOfferedCalendars.clear();
        // No account callback is needed, as only the calendars themselves are collected.
        ForEachOfferedCalendar(*db, calendars, nullptr,
                               [this](TCalendar& Calendar) { FOfferedCalendars.insert(Calendar.idItem(), true); });
        // The key is stored last. If collecting the calendars fails, the old key stays and the
        // next call with this key builds the set again.
        FOfferedKey = std::move(key);
    }
    for (qsizetype i = 0; i < calendars.Count(); ++i) {
        const TCalendar* calendar = calendars.Get(i);
        // A calendar that is unselected but not offered does not count, because the user could not
        // switch it on in the menu.
        if (!calendar->Selected() && FOfferedCalendars.contains(calendar->idItem())) return true;
    }
    return false;
}

void TTasksSubForm::CalendarMMIClick(QAction* Item) {
    if (!Item) return;
    TCalendarList& calendars = FView->Calendars();
    // The calendar is found by id, since the list may have changed after the entry was made. A
    // calendar that is gone gives a negative index and the click does nothing.
    const qsizetype at = calendars.IndexOfCalendar(MenuItemData(Item).Tag);
    if (at < 0) return;
    TCalendar* calendar = calendars.Get(at);
    calendar->SetSelected(!calendar->Selected());
    // Only the clicked calendar is written; the commands that change several store the whole list
    // at once.
    calendar->Store(false);
    // The month grids count the shown calendars' events.
    EventDaysChanged = true;
    LoadList(QString());
}

namespace {

// Every calendar the submenu lists takes the shown state Selected.
void TasksSubCmdSelectListed(TTasksSubForm& Pane, bool Selected) {
    // Works from the entries now in the submenu, so a calendar that is not offered there keeps its
    // state. The states are changed in memory first, then stored together, and the list is loaded
    // once at the end.
    TCalendarList& calendars = Pane.View().Calendars();
    for (const QAction* entry : Pane.CalendarsMSMI->actions()) {
        if (!TasksSubCmdIsCalendarEntry(entry)) continue;
        if (const qsizetype at = calendars.IndexOfCalendar(MenuItemData(entry).Tag); at >= 0)
            calendars.Get(at)->SetSelected(Selected);
    }
    calendars.Store(false);
    EventDaysChanged = true;
    Pane.LoadList(QString());
}

} // namespace

void TTasksSubForm::CalSelAllMMIClick() {
    TasksSubCmdSelectListed(*this, true);
}

void TTasksSubForm::CalUnselAllMMIClick() {
    TasksSubCmdSelectListed(*this, false);
}

void TTasksSubForm::ShowCalSelMMIClick() {
    TCalendarList& calendars = FView->Calendars();
    // Nothing is stored or reloaded unless the selection dialog is confirmed.
    if (!SelectCalendars(calendars)) return;
    calendars.Store(false);
    EventDaysChanged = true;
    LoadList(QString());
}

// ---- The pane menu: category and tag filters ----------------------------------------------------

namespace {

// Today mode's category filter is kept per database.
void TasksSubCmdStoreCategories(TTasksSubForm& Pane, const QStringList& Filter) {
    // The view gets the filter first and the stored text is then read back from it, so the
    // database receives the filter as the view holds it, joined with commas.
    Pane.View().SetShowCategories(Filter);
    // Without a database the filter still applies to the view but is not written anywhere.
    if (TDatabase* db = MainDatabase())
        WriteParam2(*db, QLatin1String(TasksTodayCategoriesParam), Pane.View().ShowCategories().join(u','), 0);
    Pane.LoadList(QString());
}

} // namespace

void TTasksSubForm::CategoriesSMIPopup() {
    FillCategoryFilterMenu(
        CategoriesSMI,
        [this](QAction* Item) { TasksSubCmdRun(*this, [this, Item] { CategoryFilterMIClick(Item); }); },
        *FCategories, FView->ShowCategories(), 5);
}

void TTasksSubForm::CategoryFilterMIClick(QAction* Item) {
    if (!Item) return;
    // The toggle works on a copy; the view takes the new filter only through
    // TasksSubCmdStoreCategories, which also saves it and reloads the list.
    QStringList filter = FView->ShowCategories();
    ToggleCategoryFilterEntry(filter, CategoriesSMI, Item, FCategories->Count());
    TasksSubCmdStoreCategories(*this, filter);
}

void TTasksSubForm::UnselectCatMIClick() {
    // Unselecting does not leave an empty filter: it leaves the single key NoCategoryFilterKey.
    TasksSubCmdStoreCategories(*this, {NoCategoryFilterKey});
}

void TTasksSubForm::TBXItem46Click() {
    TDatabase* db = MainDatabase();
    QStringList filter = FView->ShowCategories();
    // The dialog edits a copy of the filter, so cancelling leaves the view and the stored value
    // unchanged.
    if (db && SelectCategories(*db, filter)) TasksSubCmdStoreCategories(*this, filter);
}

void TTasksSubForm::TagsSMIPopup() {
    FillTagFilterMenu(
        TagsSMI, [this](QAction* Item) { TasksSubCmdRun(*this, [this, Item] { TagFilterMIClick(Item); }); },
        FTagsFiltered);
}

void TTasksSubForm::TagFilterMIClick(QAction* Item) {
    if (!Item) return;
    // The tag filter lives with the pane only.
    ToggleTagFilterEntry(FTagsFiltered, TagsSMI, Item);
    LoadList(QString());
}

void TTasksSubForm::UnselectTagsTBMIClick() {
    // As with the categories, one key remains in the filter instead of an empty list. Nothing is
    // written to the database here.
    FTagsFiltered = QStringList{UntaggedFilterKey};
    LoadList(QString());
}

void TTasksSubForm::ShowTagSelTBMIClick() {
    TDatabase* db = MainDatabase();
    // The dialog is given the pane's own filter list to edit, and the list is reloaded only when
    // it is confirmed.
    if (db && SelectTags(*db, FTagsFiltered)) LoadList(QString());
}
