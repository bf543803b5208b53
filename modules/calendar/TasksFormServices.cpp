// The calendar window's services that need the window (see the header), and
// the filling of the window's hooks.
#include "modules/calendar/TasksFormServices.h"

#include "core/items/Calendar.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/CalendarsList.h"
#include "modules/calendar/ChineseLunarDates.h"
#include "modules/calendar/TasksData.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/TasksForm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

namespace {

// May return null. The callers in this file test the result before using it.
IMainWindow* ServicesMainForm() {
    return ShellMainWindow();
}

// Rounds to the nearest whole pixel, not down: at a ratio of 1.25, 20 becomes 25 and 10 (12.5)
// becomes 13.
int ServicesScaled(int Value) {
    return int(std::lround(Value * qApp->devicePixelRatio()));
}

// The focus is in Widget or one of its children.
bool ServicesHasFocus(const QWidget* Widget) {
    // Qt returns null here when no widget of the application has the keyboard focus. That case and
    // a null Widget both give false, so callers may pass a widget that does not exist at the
    // moment.
    const QWidget* focus = QApplication::focusWidget();
    return Widget && focus && (focus == Widget || Widget->isAncestorOf(focus));
}

} // namespace

// The form becomes the QObject parent and so deletes this object; nobody else has to keep the
// pointer. Form.Services is set before the parts are built, and the hooks at the end of the file
// reach this object only through it.
TTasksFormServices::TTasksFormServices(TTasksForm& Form)
    : QObject(&Form), Form(Form), FHolidays(std::make_unique<THolidayDays>()) {
    setObjectName(QStringLiteral("TasksFormServices"));
    Form.Services = this;
    MakeCalendarsTree();
    MakeToolbarCustomizer();
    MakeUndoRedo();
    MakePreviewPane();
    MakeLayoutMenu();
}

// Clears the form's pointer only if it still names this object, so a successor that has taken the
// place stays attached. The hooks read null as "no services".
TTasksFormServices::~TTasksFormServices() {
    if (Form.Services == this) Form.Services = nullptr;
}

// ---- The calendars tree ----------------------------------------------------------------------

void TTasksFormServices::MakeCalendarsTree() {
    QTreeView* plain = Form.CalendarsVT;
    auto* tree = new TCalendarsTree(TasksDB(), Form.View().Calendars(), Form.CalendarsPan);
    tree->setObjectName(QStringLiteral("CalendarsVT"));
    // indexOf gives -1 when the plain tree is not a direct child of the splitter. Then there is no
    // place to take over, and the new tree goes in as the first pane.
    const int at = Form.Splitter3->indexOf(plain);
    if (at >= 0) {
        Form.Splitter3->replaceWidget(at, tree);
        // replaceWidget hands the old widget back without deleting it, so it is deleted here.
        // Form.CalendarsVT dangles from this point until it is reassigned below.
        delete plain;
    } else {
        Form.Splitter3->insertWidget(0, tree);
    }
    // Both pointers name the same tree: the form's for general use, this object's with the full
    // type for LoadCalendars and the focus queries.
    Form.CalendarsVT = CalendarsTree = tree;
    // The callbacks capture the form and not this object, so they do not depend on how long the
    // services live.
    TTasksForm* form = &Form;
    tree->Events.CheckedChanged = [form] { form->LoadItems(false, false, QString(), true); };
    tree->Events.SaveData = [form] { form->SaveData(); };
    tree->Events.Subscribe = [] {
        if (IMainWindow* main = ServicesMainForm()) main->SubscribeExecute();
    };
    // The tree's own colours follow the window's.
    Form.UpdateColors();
}

// ---- Holidays ---------------------------------------------------------------------------------

bool TTasksFormServices::IsHolidayDate(TDateTime Day) {
    // Computed once per refill of the planners, then a binary search.
    if (FHolidaysRefill != Form.RefillCount()) {
        // The stored refill count is the key of the cache: if it holds 6 and the form reports 7,
        // the days are rebuilt once, and further questions during refill 7 go straight to the
        // search. A change to the tasks that does not raise RefillCount is not seen here.
        FHolidays->Refill(Form.Tasks());
        FHolidaysRefill = Form.RefillCount();
        ++FHolidayRefills;
    }
    return FHolidays->IsHolidayDate(Day);
}

// ---- The module toolbar --------------------------------------------------------------------------

void TTasksFormServices::MakeToolbarCustomizer() {
    Toolbar = std::make_unique<TCalendarToolbarCustomizer>(Form.TopTB);
    // With this policy Qt emits customContextMenuRequested instead of showing a menu of its own.
    Form.TopTB->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Form.TopTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        TopTBContextMenu(Pos);
        // The menu is prepared first and shown second. Pos is relative to the toolbar, while popup
        // wants screen coordinates. popup returns at once, without waiting for a choice.
        Toolbar->CustToolbarPM->popup(Form.TopTB->mapToGlobal(Pos));
    });
    Toolbar->Relayout = [] {
        RelayoutSearchToolbar();
    };
}

void TTasksFormServices::TopTBContextMenu(const QPoint& Pos) {
    Toolbar->CustToolbarPMPopup(Pos);
}

// ---- Undo and redo ------------------------------------------------------------------------------

void TTasksFormServices::MakeUndoRedo() {
    connect(Form.UndoAct, &QAction::triggered, this, [this] { UndoExecute(); });
    connect(Form.RedoAct, &QAction::triggered, this, [this] { RedoExecute(); });
    // The menu shows whether each command would act; the shortcuts stay
    // live and the commands check again when they run.
    connect(Form.TaskEditMI, &QMenu::aboutToShow, this, [this] {
        Form.UndoAct->setEnabled(UndoUpdate());
        Form.RedoAct->setEnabled(RedoUpdate());
        SaveAsTaskUpdate();
    });
    connect(Form.TaskEditMI, &QMenu::aboutToHide, this, [this] {
        // A disabled QAction ignores its shortcut too. Without this reset, a menu opened while
        // there was nothing to undo would leave the undo key dead until the menu was next opened.
        Form.UndoAct->setEnabled(true);
        Form.RedoAct->setEnabled(true);
    });
}

// The module's list or planner, or the main window's side bar, has the focus.
static bool TasksUndoFocus(TTasksForm& Form) {
    // ActivePlannerWidget may be null; ServicesHasFocus then answers false.
    if (ServicesHasFocus(Form.TasksVT) || ServicesHasFocus(Form.ActivePlannerWidget()))
        return true;
    IMainWindow* main = ServicesMainForm();
    return main && main->SidebarFocused();
}

// Either source is enough. While the user types in the find box the first part is false, yet the
// command is enabled because the edit control can undo. UndoExecute tries the two in the opposite
// order.
bool TTasksFormServices::UndoUpdate() const {
    TUndoStack* stack = Form.GetUndoStack();
    return (TasksUndoFocus(Form) && stack && stack->CanUndo()) || EditCanUndo();
}

bool TTasksFormServices::RedoUpdate() const {
    TUndoStack* stack = Form.GetUndoStack();
    return (TasksUndoFocus(Form) && stack && stack->CanRedo()) || EditCanRedo();
}

void TTasksFormServices::UndoExecute() {
    // The focused edit control takes the undo first (the find box's typing).
    if (EditUndo()) return;
    TUndoStack* stack = Form.GetUndoStack();
    // The same test as in UndoUpdate, made again because the shortcut can arrive without the menu
    // having been opened.
    if (!TasksUndoFocus(Form) || !stack || !stack->CanUndo()) return;
    // Notes typed into the preview are stored first, so the step undone is
    // the last one the user sees.
    Form.NotesMemExit();
    stack->Undo();
}

// Mirrors UndoExecute: the edit control first, then the focus and stack test, then the preview's
// notes, then the step itself.
void TTasksFormServices::RedoExecute() {
    if (EditRedo()) return;
    TUndoStack* stack = Form.GetUndoStack();
    if (!TasksUndoFocus(Form) || !stack || !stack->CanRedo()) return;
    Form.NotesMemExit();
    stack->Redo();
}

// ---- Message 1226 ---------------------------------------------------------------------------------

void TTasksFormServices::Message1226() {
    // Does nothing without a connected database or while FLoading is set, so the message does not
    // start a reload in the middle of a load.
    if (TasksDBConnected() && !Form.FLoading) Form.LoadItems(false, false, QString(), true);
}

// ---- Preview timers, tabs and splitter -------------------------------------------------------------

void TTasksFormServices::MakePreviewPane() {
    ShowTaskTimer = new QTimer(this);
    ShowTaskTimer->setObjectName(QStringLiteral("ShowTaskTimer"));
    // Starting a single-shot timer again before it fires begins the 100 ms anew, so a quick run of
    // starts ends in one LoadPreview.
    ShowTaskTimer->setSingleShot(true);
    ShowTaskTimer->setInterval(100);
    connect(ShowTaskTimer, &QTimer::timeout, this, [this] { ShowTaskTimerTimer(); });
    ShowPreviewTimer = new QTimer(this);
    ShowPreviewTimer->setObjectName(QStringLiteral("ShowPreviewTimer"));
    // No interval is set here, unlike the timer above, so whoever starts it has to supply the
    // delay.
    ShowPreviewTimer->setSingleShot(true);
    connect(ShowPreviewTimer, &QTimer::timeout, this, [this] { ShowPreviewTimerTimer(); });

    connect(Form.MainTabBtn, &QToolButton::clicked, this, [this] { MainTabBtnClick(); });
    connect(Form.AttachmTabBtn, &QToolButton::clicked, this, [this] { AttachmTabBtnClick(); });
    connect(Form.ReferencesTabBtn, &QToolButton::clicked, this, [this] { ReferencesTabBtnClick(); });
    connect(Form.PageControl1, &QStackedWidget::currentChanged, this, [this](int) { UpdateTabButtons(); });
    // currentChanged reports later changes only; this call gives the buttons their first captions,
    // widths and checked state.
    UpdateTabButtons();

    // The pane at the right of the list, or below it.
    const bool right = Settings::Tasks::Vertical.Get();
    Form.Splitter1->setOrientation(right ? Qt::Horizontal : Qt::Vertical);
    // Stops Qt from collapsing a pane to zero, so the smallest size is the pane's minimum.
    // Splitter1CanResize does the snapping instead.
    Form.Splitter1->setChildrenCollapsible(false);
    // The pane may be dragged down to one pixel (where it snaps shut).
    if (!right) Form.PreviewPnl->setMinimumHeight(1);
    const int stored = right ? Settings::Layout::TasksWidth.Get() : Settings::Layout::TasksHeight.Get();
    // 2000 is a nominal total, since QSplitter fits the given sizes to the space it really has. A
    // stored 300 gives {1700, 300}; a stored 2500 gives {1, 2500}, because max keeps the first
    // size positive. A stored 0 leaves the splitter's own division.
    if (stored > 0) Form.Splitter1->setSizes({std::max(1, 2000 - stored), stored});
    connect(Form.Splitter1, &QSplitter::splitterMoved, this, [this](int, int) { Splitter1Dragged(); });
    connect(Form.Splitter2, &QSplitter::splitterMoved, this, [this](int, int) { Splitter2Moved(); });
}

void TTasksFormServices::ShowTaskTimerTimer() {
    ShowTaskTimer->stop();
    Form.LoadPreview(false);
}

void TTasksFormServices::ShowPreviewTimerTimer() {
    ShowPreviewTimer->stop();
    // A Tag that was never set reads as 0.
    const int tag = ShowPreviewTimer->property("Tag").toInt();
    // Cleared before the test below, so a Tag of 1 suppresses one firing and not the following
    // ones.
    ShowPreviewTimer->setProperty("Tag", 0);
    if (tag == 1 || !Form.FocusedEvent()) return;
    IMainWindow* main = ServicesMainForm();
    // The delay may have outlasted the user's stay in the window. The card opens only if the form
    // is still visible and the main window active; otherwise the last click is forgotten. Both
    // callbacks are optional.
    if (Form.isVisible() && main && main->Widget()->isActiveWindow()) {
        if (OpenPreviewCard) OpenPreviewCard(Form, PreviewItemRect);
    } else if (ForgetLastClicked) {
        ForgetLastClicked(Form);
    }
}

// Only the page is switched here. The change of page emits currentChanged, which brings
// UpdateTabButtons to set the checked states.
void TTasksFormServices::MainTabBtnClick() {
    Form.PageControl1->setCurrentWidget(Form.NotesTS);
}

void TTasksFormServices::AttachmTabBtnClick() {
    Form.PageControl1->setCurrentWidget(Form.AttachmTS);
}

void TTasksFormServices::ReferencesTabBtnClick() {
    Form.PageControl1->setCurrentWidget(Form.ReferencesTS);
}

void TTasksFormServices::UpdateTabButtons() {
    const std::pair<QToolButton*, QWidget*> tabs[] = {
        {Form.MainTabBtn, Form.NotesTS}, {Form.AttachmTabBtn, Form.AttachmTS}, {Form.ReferencesTabBtn, Form.ReferencesTS}};
    // Runs parallel to tabs, so the order must match. Each pair holds the number of the caption's
    // text and the extra width in unscaled pixels.
    const std::pair<int, int> captions[] = {{417, 10}, {2300, 20}, {243, 20}};
    const QFontMetrics metrics(Form.TopPan->font());
    for (size_t i = 0; i < 3; ++i) {
        QToolButton* b = tabs[i].first;
        const QString caption = GetLangStr(captions[i].first);
        b->setText(caption);
        // A caption 50 pixels wide with an extra of 20 gives 70 at a ratio of 1 and 80 at a ratio
        // of 1.5, as only the extra is scaled here.
        b->setFixedWidth(metrics.horizontalAdvance(caption) + ServicesScaled(captions[i].second));
        b->setChecked(Form.PageControl1->currentWidget() == tabs[i].second);
    }
}

int TTasksFormServices::PreviewSize() const {
    const QList<int> sizes = Form.Splitter1->sizes();
    // Index 1 is the preview pane. Anything but two panes counts as size 0.
    return sizes.size() == 2 ? sizes.at(1) : 0;
}

// With Vertical set the pane stands at the right and its width passes unchanged. Below the list, a
// height under the scaled 60 becomes 1: at a ratio of 1, 59 gives 1 and 60 stays 60; at 1.5 the
// limit is 90.
int TTasksFormServices::Splitter1CanResize(int NewSize) const {
    if (Settings::Tasks::Vertical.Get()) return NewSize;
    return NewSize < ServicesScaled(60) ? 1 : NewSize;
}

void TTasksFormServices::Splitter1Dragged() {
    // Ignores a splitterMoved that arrives while the code below is itself changing the sizes.
    if (FSplitterSnapping) return;
    const int size = PreviewSize();
    const int snapped = Splitter1CanResize(size);
    if (snapped != size) {
        FSplitterSnapping = true;
        const QList<int> sizes = Form.Splitter1->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // The pages go first, so that the pane may become that small.
        Form.PrevTabBtnsPnl->setVisible(snapped > 1);
        Form.PageControl1->setVisible(snapped > 1);
        // The total is kept, so the list gains what the pane loses: {400, 40} becomes {439, 1}.
        Form.Splitter1->setSizes({total - snapped, snapped});
        FSplitterSnapping = false;
    }
    // Runs after the snap too, and reads the size afresh, so the snapped value is what gets
    // stored.
    Splitter1Moved();
}

void TTasksFormServices::Splitter1Moved() {
    const int size = PreviewSize();
    // Width and height have separate settings, so each orientation remembers its own size.
    if (Settings::Tasks::Vertical.Get()) Settings::Layout::TasksWidth.Set(size);
    else Settings::Layout::TasksHeight.Set(size);
    // A snapped pane has size 1, so its buttons and pages are hidden; dragging it open again
    // brings them back.
    const bool room = size > 1;
    Form.PrevTabBtnsPnl->setVisible(room);
    Form.PageControl1->setVisible(room);
}

void TTasksFormServices::Splitter2Moved() {
    // The splitter itself keeps its handle beside the view area; the width
    // of the calendars panel is what the next window opens with.
    if (Form.CalendarsPan) Settings::Layout::TasksCalendarsWidth.Set(Form.CalendarsPan->width());
}

// ---- The layout menu, quick add, convert to event -------------------------------------------------

void TTasksFormServices::MakeLayoutMenu() {
    // The form owns the action and keeps the pointer, which QuickAddBarUpdate uses.
    QAction* quick = Form.QuickAddBarAct = new QAction(GetLangStr(1670), &Form);
    quick->setObjectName(QStringLiteral("QuickAddBar"));
    quick->setCheckable(true);
    Form.LayoutTBSMI->addAction(quick);
    connect(quick, &QAction::triggered, this, [this] { QuickAddBarExecute(); });
    connect(Form.LayoutTBSMI, &QMenu::aboutToShow, this, [this] { SplitModeMIPopup(); });

    SaveAsTaskAct = Form.SaveAsTaskAct;
    connect(SaveAsTaskAct, &QAction::triggered, this, [this] { SaveAsTaskExecute(); });
    // The state is refreshed when this menu opens as well as when TaskEditMI does, because focus
    // and selection change between openings.
    connect(Form.ActionsSMI, &QMenu::aboutToShow, this, [this] { SaveAsTaskUpdate(); });
}

void TTasksFormServices::SplitModeMIPopup() {
    Form.LayoutTBSMIPopup();
    QuickAddBarUpdate();
}

void TTasksFormServices::QuickAddBarExecute() {
    // The setting is the source of truth. It is flipped first, the reload then runs with the new
    // value, and the check mark is finally set from it.
    Settings::Tasks::QuickAdd.Set(!Settings::Tasks::QuickAdd.Get());
    Form.LoadItems(false, false, QString(), true);
    QuickAddBarUpdate();
}

void TTasksFormServices::QuickAddBarUpdate() {
    // View mode 4 is the only one in which the command is enabled. In other modes the check mark
    // still shows the stored choice.
    Form.QuickAddBarAct->setEnabled(Form.TasksViewMode() == 4);
    Form.QuickAddBarAct->setChecked(Settings::Tasks::QuickAdd.Get());
}

// The side bar's to-do pane owns the conversion of its selection into
// events; it offers it as its action named "SaveAsTask".
static QAction* SideBarConversion(IMainWindow* Main) {
    if (!Main || !Main->SubForm()) return nullptr;
    // findChild searches all levels below the pane and matches the object name exactly, so
    // renaming that action would disable the command here. The result is null if there is none.
    return Main->SubForm()->findChild<QAction*>(QStringLiteral("SaveAsTask"));
}

void TTasksFormServices::SaveAsTaskUpdate() {
    IMainWindow* main = ServicesMainForm();
    // True only if both the main window and its pane exist, so the lines below may dereference
    // them once this has been tested.
    const bool paneFocused = main && main->SubForm() && ServicesHasFocus(main->SubForm());
    SaveAsTaskAct->setVisible(ModuleEnabled[miCalendar] && paneFocused);
    // Visibility needs the calendar module and the focus in the pane; enabling also needs a
    // selection and a conversion action to pass the command to.
    SaveAsTaskAct->setEnabled(paneFocused && !main->SubForm()->GetSelection(false).isEmpty() &&
                              SideBarConversion(main));
}

void TTasksFormServices::SaveAsTaskExecute() {
    // Focus or selection may have changed since a menu last set the state, so it is worked out
    // again before being trusted.
    SaveAsTaskUpdate();
    if (!SaveAsTaskAct->isVisible() || !SaveAsTaskAct->isEnabled()) return;
    if (QAction* conversion = SideBarConversion(ServicesMainForm())) conversion->trigger();
}

// ---- The hooks ----------------------------------------------------------------------------------

namespace {

// The calendar module as the main window and the other modules' panes ask it.
class TCalendarModuleShell final : public ICalendarShell {
public:
    void CalendarGoToToday() override {
        // With a live window the date goes through its own command; without one only the shared
        // calendar date is set.
        if (TTasksForm* form = TTasksForm::Live()) form->TodayMIClick();
        else TTasksForm::SetCalendarDate(TDateTime::Now());
    }
    void SetCalendarDate(double DateTime) override { TTasksForm::SetCalendarDate(TDateTime(DateTime)); }
    void EditTask(TTask& Event, TUndoStack* UndoStack) override { ::EditTask(Event, UndoStack, false); }
    void OpenNewEventEditor(TDateTime Start, TDateTime End, bool AllDay, qint32 idCalendar,
                            TUndoStack* UndoStack) override {
        ShowNewTaskDialog(Start, End, AllDay, idCalendar, UndoStack, false);
    }
    void SetEventsCalendar(const QString& IDs, TTaskList& Events, qint32 idCalendar, TUndoStack* UndoStack) override {
        MoveEventsToCalendar(IDs, Events, idCalendar, UndoStack);
    }
    qint32 CalendarDefaultCalendar(TSyncForm* CalendarForm) override {
        // The cast gives null for a null pointer as well as for a form of another module, and both
        // answer 0.
        auto* form = dynamic_cast<TTasksForm*>(CalendarForm);
        return form ? form->GetDefaultidCalendar() : 0;
    }
    int CalendarViewMode(TSyncForm* CalendarForm) override {
        auto* form = dynamic_cast<TTasksForm*>(CalendarForm);
        // A negative view mode is reported as 0, so callers never receive a negative number.
        return form && form->TasksViewMode() >= 0 ? form->TasksViewMode() : 0;
    }
    double CalendarCurrentDate(TSyncForm*) override { return TTasksForm::GetCalendarDate().Value(); }
    // The list's loaded period, end inclusive.
    void CalendarTableRange(TSyncForm*, double& From, double& To) override {
        From = TasksModule::PeriodStart.Value();
        // PeriodEnd is the first day after the period, and date values count in days. A period
        // from 100 to 107 is reported as 100 to 106.
        To = TasksModule::PeriodEnd.Value() - 1;
    }
    TShellCalendarPlanner CalendarPlanner(TSyncForm* CalendarForm) override {
        TShellCalendarPlanner planner;
        planner.CurrentDate = TTasksForm::GetCalendarDate();
        planner.TableFrom = TasksModule::PeriodStart;
        planner.TableTo = TasksModule::PeriodEnd - 1;
        // The current date and the table range do not depend on the form. If it is not a calendar
        // form, the layout and the planner dates keep the defaults of the structure.
        if (auto* form = dynamic_cast<TTasksForm*>(CalendarForm)) {
            planner.Layout = form->TasksViewMode() >= 0 ? form->TasksViewMode() : 0;
            form->PlannerDates(planner.DayStart, planner.MonthStart, planner.WeekStart, planner.YearMonth,
                               planner.Year);
        }
        return planner;
    }
};

// One object without state serves all callers. Its address is registered below, so it needs static
// lifetime.
TCalendarModuleShell CalendarModuleShell;

} // namespace

// Must run before a calendar window is created, since it is the WindowCreated hook that attaches
// the services. The other hooks take the form as an argument and test Form.Services, so they cope
// with a window that has none.
void InstallTasksFormParts() {
    TTasksFormParts& parts = TasksFormParts();
    // The pointer is not lost: the constructor stores it in Form.Services and makes the form the
    // owner.
    parts.WindowCreated = [](TTasksForm& Form) { new TTasksFormServices(Form); };
    parts.LoadCalendars = [](TTasksForm& Form, const QString& SelectIDs) {
        if (!Form.Services) return;
        TCalendarsTree* tree = Form.Services->CalendarsTree;
        QString select = SelectIDs;
        // With no node focused, the calendar or account the view remembered.
        if (select.isEmpty() && !tree->currentIndex().isValid() && Form.View().SelectedID() != 0)
            select = QString::number(Form.View().SelectedID());
        // An explicit SelectIDs wins over the remembered ID. If a node already has the focus, the
        // string stays empty.
        tree->LoadCalendars(select);
    };
    parts.FocusedCalendarID = [](TTasksForm& Form) -> qint32 {
        if (!Form.Services) return 0;
        TCalendar* c = Form.Services->CalendarsTree->FocusedCalendar();
        // 0 stands for "no calendar focused", the same answer as for a form without services.
        return c ? qint32(c->idItem()) : 0;
    };
    parts.FocusedAccountID = [](TTasksForm& Form) -> qint32 {
        return Form.Services ? Form.Services->CalendarsTree->FocusedAccountID() : 0;
    };
    parts.Message1226 = [](TTasksForm& Form) {
        if (Form.Services) Form.Services->Message1226();
    };
    parts.IsHolidayDate = [](TTasksForm& Form, TDateTime Date) {
        // Without services no day counts as a holiday.
        return Form.Services && Form.Services->IsHolidayDate(Date);
    };
    parts.AlternativeDateText = [](TDateTime Date) { return GetAlternativeDateText(Date); };
    parts.CustomizeToolbar = [](TTasksForm& Form) {
        if (Form.Services) Form.Services->Toolbar->CustomzToolbar();
    };

    // What the main window asks of the calendar module.
    RegisterShellInterface<ICalendarShell>(&CalendarModuleShell);
}
