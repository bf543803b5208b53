// The calendar module window: its controls, creation and destruction, the
// database-event reload, UpdateData, LoadItems, SaveData, the selection
// queries, the birthdays strip, the preview pane, the status text and the
// module registration.
#include "modules/calendar/TasksForm.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/CalendarsList.h"
#include "modules/calendar/ChineseLunarDates.h"
#include "modules/calendar/TasksData.h"
#include "modules/calendar/TasksFormServices.h"
#include "modules/calendar/TasksList.h"
#include "modules/calendar/TaskPreviewDlg.h"

#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/ContactGroup.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/Template.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/web/WebFunctions.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/WeekPlanner.h"
#include "modules/calendarviews/YearPlanner.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/calendar/weather/WeatherService.h"
#include "modules/calendar/weather/WeatherView.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "core/items/Invitations.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/CalendarFrameHook.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/WindowUtils.h"
#include "core/utils/DateUtils.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/foundation/ProgramIcon.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QPainter>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

namespace TasksModule {
// This state belongs to the module and not to the window, so it outlasts TTasksForm: a window
// created later takes up the same day, since FormCreate fills in today just for an empty date.
TDateTime CurrentDate;
// The first day of the period that is read and listed. A value of 1 or less stands for no lower
// limit.
TDateTime PeriodStart;
// The day after the last one shown: a period of one day has an end of start + 1. MaxDate + 1
// stands for no upper limit.
TDateTime PeriodEnd;
// Set by database alerts and by changes of the period. FormShow looks at it to decide whether a
// window that was hidden has to read again.
bool DataOutdated = false;
// Set by a CATEGORY alert and used up by the next LoadItems, so several alerts in a row lead to
// one reading of the categories.
bool CategoriesOutdated = false;
// SaveData keeps the first day of the day, week, month or agenda view here and leaves it empty for
// the year view and the list. ApplySettings clears it when the first day of the week changes.
TDateTime SavedFirstDate;
// The active planner's top row, kept by SaveData and FormDestroy and put back by LoadItems. Minus
// one means that nothing is saved.
int SavedTopRow = -1;
QPoint SavedListOffset;
// Owned by the module, so the undo steps are not deleted with the window. UpdateData creates the
// stack when first needed and registers the current window's list with it.
std::unique_ptr<TUndoStack> ModuleUndoStack;
// The event whose notes the preview holds, or 0 for none. NotesMemExit stores to this ID, so it
// must not change before pending notes are saved.
qint64 PreviewItemID = 0;
// The pickers take this as their latest date, and the period code compares with it to recognise an
// open end.
const TDateTime MaxDate = TDateTime::EncodeDate(2499, 12, 31);

// Puts the module's variables back to their starting values, which closing a window does not do.
// Dropping the stack here also discards its undo steps.
void ResetForTesting() {
    CurrentDate = TDateTime();
    PeriodStart = PeriodEnd = TDateTime();
    DataOutdated = CategoriesOutdated = false;
    SavedFirstDate = TDateTime();
    SavedTopRow = -1;
    SavedListOffset = QPoint();
    ModuleUndoStack.reset();
    PreviewItemID = 0;
}
} // namespace TasksModule

using namespace TasksModule;

// The callbacks live in one function-local object, built at the first call. They may be empty, so
// the code here tests a callback before using it.
TTasksFormParts& TasksFormParts() {
    static TTasksFormParts Parts;
    return Parts;
}


namespace {

// Custom events of the window: the refresh result and the reload request.
constexpr int TasksRefreshDoneEvent = ModuleRefresh::WM_REFRESHDONE;
// Alerts post this event where they could have called LoadItems, so the reload runs later from the
// event loop and not inside the alert.
constexpr int TasksReloadEvent = 1226;

// The one live window: the database alert reaches it through this pointer,
// so an alert arriving after the window is gone does nothing.
QPointer<TTasksForm>& LiveTasksForm() {
    static QPointer<TTasksForm> Form;
    return Form;
}

// A free function without any window in hand, so it looks the window up at the moment the alert
// arrives.
void TasksFormEventAlert(const QString& EventName) {
    if (TTasksForm* form = LiveTasksForm()) form->EventAlert(EventName);
}

IMainWindow* TasksMainForm() {
    return ShellMainWindow();
}

int ScaledPx(int Value) {
    // Rounds to the nearest pixel: 200 at a device pixel ratio of 1.5 gives 300.
    return int(std::lround(Value * qApp->devicePixelRatio()));
}

} // namespace

// ---- Creation and destruction ----------------------------------------------------------------

TTasksForm::TTasksForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("TasksForm"));
    FormCreate();
}

TTasksForm::~TTasksForm() {
    FormDestroy();
}

QWidget* TTasksForm::ActivePlannerWidget() const {
    return FActivePlanner;
}

void TTasksForm::PlannerDates(TDateTime& DayStart, TDateTime& MonthStart, TDateTime& WeekStart, int& YearMonth,
                              int& Year) const {
    // The values are read from the planners themselves, whether or not one of them is the view now
    // shown.
    DayStart = DayViewDP->Date();
    MonthStart = MonthViewMP->StartDate();
    WeekStart = WeekViewWP->StartDate();
    YearMonth = YearViewYP->StartMonth();
    Year = YearViewYP->Year();
}

TTaskList& TTasksForm::Tasks() const {
    // Usable only while FView exists, between FormCreate and FormDestroy. Code that may run
    // outside that span tests FView first.
    return FView->Tasks();
}

// The order counts. The controls are made before the filter menu attaches to their menus and
// before the event list takes TasksVT, and FCreated is set last. The events themselves are not
// read here; DataOutdated leaves that to a later update or to FormShow.
void TTasksForm::FormCreate() {
    TDB& db = TasksDB();
    // The AI filter: its change reloads the view.
    TAIFilterParts ai = AIFilterNew(1);
    FAIFilter = std::move(ai.Filter);
    FAIFilterMenu = std::move(ai.Menu);
    // Either part of the AI filter may be missing, so both are tested wherever they are used.
    if (FAIFilter) FAIFilter->OnChange = [this] { LoadItems(false, false, QString(), true); };

    CreateControls();
    if (FAIFilterMenu) {
        FAIFilterMenu->Create();
        if (FilterTBSMI && FilterTBSMI->menu()) FAIFilterMenu->Attach(FilterTBSMI->menu());
        if (FilterMenuBarSMI) FAIFilterMenu->Attach(FilterMenuBarSMI);
        // The checks follow the filter whenever one of the menus opens.
        for (QMenu* m : {FilterTBSMI ? FilterTBSMI->menu() : nullptr, FilterMenuBarSMI})
            if (m) connect(m, &QMenu::aboutToShow, this, [this] {
                if (FAIFilterMenu) FAIFilterMenu->Sync();
            });
    }
    FAddNewEditColumn = -1;

    FAccounts = std::make_unique<TAccountList>(db, itTask);
    FView = std::make_unique<TTaskView>(db);
    FCategories = std::make_unique<TCategoryList>(db);
    FCurCustTemplateID = -1;
    EventList = new TEventList(*this, TasksVT);
    CreateCommands();
    CreateFilterControls();
    CreateEventActions();

    LanguageChanged();
    // Minus one equals no view mode, so the first mode set by UpdateData counts as a change.
    FTasksViewMode = -1;
    // An earlier window may have left a period behind, and that one is kept. Otherwise the period
    // is today alone, from today to tomorrow.
    if (PeriodStart.IsEmpty()) {
        PeriodStart = TDateTime::Today();
        PeriodEnd = PeriodStart + 1;
    }
    if (CurrentDate.IsEmpty()) CurrentDate = TDateTime::Today();

    TasksRegisterAlert(&TasksFormEventAlert);
    // From here on alerts reach this window. The lists and controls they may touch have been
    // created above.
    LiveTasksForm() = this;
    DataOutdated = true;

    FCalendarHeight = ScaledPx(200);
    // The stored count is held to 0 to 12 and written back before the month frames are made.
    Settings::Layout::CalendarCount.Set(std::clamp(Settings::Layout::CalendarCount.Get(), 0, 12));
    CreateMonthFrames();
    OnDateChange = [this](QObject*) { SyncMonthNavigator(); };
    UpdateColors();
    FPreviewLoaded = false;
    if (TasksFormParts().WindowCreated) TasksFormParts().WindowCreated(*this);
    InstallPointerHandling();
    InstallDragAndDrop();
    // Lets showEvent call FormShow. Set at the very end, so a show during construction cannot
    // start a refresh on a half-built window.
    FCreated = true;
}

// Takes the window apart in order of dependence: input and pending work are stopped first, then
// the planners, the source and the event list go, and only then the view that owns the events.
// Moving FView's release upwards would leave plan items pointing at freed events.
void TTasksForm::FormDestroy() {
    qApp->removeEventFilter(this);
    ClosePreview();
    CancelWeatherDeliveries(this);
    if (FActivePlanner) {
        FActivePlanner->CancelEdit();
        // Read while the planner still has its items, since the source is taken away further down.
        SavedTopRow = FActivePlanner->TopRow();
    }
    // The refresh threads work for FView's list, so they are cancelled before that list is freed.
    if (FView) ModuleRefresh::CancelRefreshThreads(&FView->Tasks());
    // The pointer is cleared only if it still names this window; a second window created meanwhile
    // has put itself there and must go on receiving alerts.
    if (LiveTasksForm() == this) LiveTasksForm() = nullptr;
    if (AttachmFrame2) AttachmFrame2->Done();
    if (AttachmFrame1) AttachmFrame1->Done();
    if (LinksFrame1) LinksFrame1->DonePanel();
    // The planners refer to the source and the source's items to the list:
    // both go before the list.
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP), static_cast<TSPBasePlanner*>(WeekViewWP)})
        if (p) p->SetSource(nullptr);
    if (TasksSource) TasksSource->Clear();
    FAccounts.reset();
    // The event list holds a reference to this form and shows its events, so it is deleted by hand
    // ahead of FView. The null that follows serves the many tests of EventList elsewhere.
    delete EventList;
    EventList = nullptr;
    FView.reset();
    FContacts.clear();
    FCategories.reset();
    FSelectedID.clear();
    FTagsFiltered.clear();
    FAIFilterMenu.reset();
    FAIFilter.reset();
    FCellTexts.clear();
    FRepeatEnds.clear();
    FAttachIDs.reset();
    FAttachKeys.clear();
}

void TTasksForm::CreateControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The menus come first because viewAction below adds its actions to TaskViewMI as well as to
    // the toolbar.
    CreateMenus();

    // The module toolbar, hosted by the main window.
    TopPan = new QWidget(this);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    auto* topLayout = new QHBoxLayout(TopPan);
    topLayout->setContentsMargins(0, 0, 0, 0);
    TopTB = new QToolBar(TopPan);
    TopTB->setObjectName(QStringLiteral("TopTB"));
    topLayout->addWidget(TopTB);
    // Every toolbar item carries its tag and group index, which the layout
    // strings of the toolbar customisation name.
    const auto tagged = [](QAction* A, qint64 Tag, int Group) {
        // The item data is read, changed and written back as a whole, so whatever else it holds is
        // kept.
        TMenuItemData data = MenuItemData(A);
        data.Tag = Tag;
        SetMenuItemData(A, data);
        SetToolbarGroupIndex(A, Group);
        return A;
    };
    AddAct = tagged(TopTB->addAction(QString()), -830, 0);
    AddAct->setObjectName(QStringLiteral("AddTBI"));
    TopTB->addSeparator();
    EditTBAct = tagged(TopTB->addAction(QString()), -831, 3);
    EditTBAct->setObjectName(QStringLiteral("EditTB"));
    EditTBAct->setEnabled(false);
    DeleteTBAct = tagged(TopTB->addAction(QString()), -832, 3);
    DeleteTBAct->setObjectName(QStringLiteral("DeleteTB"));
    TopTB->addSeparator();
    // One action serves the View menu and the toolbar, so caption, check mark and shortcut cannot
    // differ between them. It is filed in ViewActions under its mode, where ApplyShortcuts and
    // LanguageChanged find it.
    auto viewAction = [this, tagged](int Mode, const char* Name, qint64 Tag, QMenu* Drop) {
        QAction* a = tagged(new QAction(this), Tag, 2);
        a->setObjectName(QString::fromLatin1(Name));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, Mode] { TasksViewModeClick(Mode); });
        ViewActions.insert(Mode, a);
        TaskViewMI->addAction(a);
        TopTB->addAction(a);
        if (Drop) {
            // The drop-down arrow is a toolbar item of its own, just after its button.
            QAction* arrow = tagged(new QAction(this), -Tag, 2);
            arrow->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Arrow"));
            arrow->setMenu(Drop);
            TopTB->addAction(arrow);
            // The toolbar makes the button itself, so it has to be asked for. InstantPopup opens
            // the menu on a plain click, as this action does nothing of its own.
            if (auto* b = qobject_cast<QToolButton*>(TopTB->widgetForAction(arrow)))
                b->setPopupMode(QToolButton::InstantPopup);
        }
        return a;
    };
    WeekSMI = new QMenu(this);
    WeekSMI->setObjectName(QStringLiteral("WeekSMI"));
    WeekSMI->setProperty("Tag", 825);
    MonthSMI = new QMenu(this);
    MonthSMI->setObjectName(QStringLiteral("MonthSMI"));
    MonthSMI->setProperty("Tag", 826);
    MonthSMI->addSeparator();
    MonthTodayModeSMI = MonthSMI->addMenu(QString());
    MonthTodayModeSMI->setObjectName(QStringLiteral("MonthTodayModeSMI"));
    // The three entries are made without captions; LanguageChanged fills them in by position, so
    // their order here must match the texts from 1633 on.
    for (int i = 0; i < 3; ++i) {
        QAction* a = MonthTodayModeSMI->addAction(QString());
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { MonthTodayDefMIClick(i); });
    }
    connect(MonthTodayModeSMI, &QMenu::aboutToShow, this, [this] { MonthTodayModeSMIPopup(); });
    YearSMI = new QMenu(this);
    YearSMI->setObjectName(QStringLiteral("YearSMI"));
    YearSMI->setProperty("Tag", 827);
    for (QMenu* m : {WeekSMI, MonthSMI, YearSMI})
        connect(m, &QMenu::aboutToShow, this, [this, m] { WeekSMIPopup(m); });
    // The order of these calls is the order on the toolbar and in the View menu. The agenda has
    // mode 10, outside the run of 0 to 4, so range checks on the mode have to allow for it
    // separately.
    viewAction(0, "DayView", -824, nullptr);
    viewAction(1, "WeekView", -825, WeekSMI);
    viewAction(10, "WeekAgendaView", -850, nullptr);
    viewAction(2, "MonthView", -826, MonthSMI);
    viewAction(3, "YearView", -827, YearSMI);
    viewAction(4, "TableView", -1919, nullptr);
    TopTB->addSeparator();
    auto* filterMenu = new QMenu(this);
    filterMenu->setObjectName(QStringLiteral("FilterSMI"));
    FilterTBSMI = tagged(TopTB->addAction(QString()), -1924, -2);
    FilterTBSMI->setObjectName(QStringLiteral("FilterTBSMI"));
    FilterTBSMI->setMenu(filterMenu);
    LayoutTBSMI = new QMenu(this);
    LayoutTBSMI->setObjectName(QStringLiteral("LayoutTBSMI"));
    TimeScaleTBXMI = LayoutTBSMI->addMenu(QString());
    TimeScaleTBXMI->setObjectName(QStringLiteral("TimeScaleTBXMI"));
    // LanguageChanged relies on this order: the five scales take positions 0 to 4 and the
    // automatic scale comes sixth, at position 5.
    for (int i = 0; i < 5; ++i) {
        QAction* a = TimeScaleTBXMI->addAction(QString());
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { TaskScaleMIClick(i); });
    }
    QAction* autoScale = TimeScaleTBXMI->addAction(QString());
    autoScale->setObjectName(QStringLiteral("AutoScaleMI"));
    autoScale->setCheckable(true);
    connect(autoScale, &QAction::triggered, this, [this] { TaskScaleMIClick(5); });
    connect(TimeScaleTBXMI, &QMenu::aboutToShow, this, [this] { TimeScaleTBXMIPopup(); });
    connect(LayoutTBSMI, &QMenu::aboutToShow, this, [this] { LayoutTBSMIPopup(); });
    QAction* layoutAct = tagged(TopTB->addAction(QString()), -6042, -2);
    layoutAct->setObjectName(QStringLiteral("LayoutTBSMIAction"));
    layoutAct->setMenu(LayoutTBSMI);
    // The same menu object hangs on the toolbar and in the View menu, so one handler prepares it
    // for both. The filter has two separate menus instead, and FormCreate attaches the AI filter
    // to each.
    TaskViewMI->addMenu(LayoutTBSMI);
    // The menu bar's own filter submenu, beside the toolbar's.
    FilterMenuBarSMI = TaskViewMI->addMenu(QString());
    FilterMenuBarSMI->setObjectName(QStringLiteral("FilterMenuBarSMI"));
    // The module toolbar as stored, else its default layout.
    const QString order = Settings::Tasks::MainToolbarOrder.Get();
    SetToolbarLayout(TopTB, order.isEmpty() ? CalendarDefaultToolbarLayout : order, true, false);
    // False asks for the ordinary deletion; Shift+Delete passes true through HandleKey.
    connect(DeleteTBAct, &QAction::triggered, this, [this] {
        if (OnDelete) OnDelete(false);
    });
    TopPan->hide();

    // Left: the calendars tree above the month navigator.
    Splitter2 = new QSplitter(Qt::Horizontal, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    root->addWidget(Splitter2, 1);
    CalendarsPan = new QWidget(Splitter2);
    CalendarsPan->setObjectName(QStringLiteral("CalendarsPan"));
    auto* calLayout = new QVBoxLayout(CalendarsPan);
    calLayout->setContentsMargins(0, 0, 0, 0);
    Splitter3 = new QSplitter(Qt::Vertical, CalendarsPan);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->setChildrenCollapsible(true);
    calLayout->addWidget(Splitter3);
    CalendarsVT = new QTreeView(Splitter3);
    CalendarsVT->setObjectName(QStringLiteral("CalendarsVT"));
    CalendarsVT->setHeaderHidden(true);
    CalendarPan = new QWidget(Splitter3);
    CalendarPan->setObjectName(QStringLiteral("CalendarPan"));
    CalendarPan->setAutoFillBackground(true);
    CalendarPan->installEventFilter(this);
    // The second size is the month navigator's height, the first being that of the calendars tree.
    // The count is tested before the second one is read.
    connect(Splitter3, &QSplitter::splitterMoved, this, [this](int, int) {
        const QList<int> sizes = Splitter3->sizes();
        if (sizes.size() == 2) Splitter3Moved(sizes.at(1));
    });

    // The view area: the search bar above the planners and the list.
    TablePan = new QWidget(Splitter2);
    TablePan->setObjectName(QStringLiteral("TablePan"));
    auto* tableLayout = new QVBoxLayout(TablePan);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    CreateNavigationBar();
    tableLayout->addWidget(SearchBar);
    ViewStack = new QStackedWidget(TablePan);
    ViewStack->setObjectName(QStringLiteral("ViewStack"));
    tableLayout->addWidget(ViewStack, 1);

    // The planners get their plan items from this source, and the form answers its callbacks: it
    // supplies the items of a date range and takes over changes and saves.
    TasksSource = new TSPPlannerSource(this);
    TasksSource->setObjectName(QStringLiteral("TasksSource"));
    TasksSource->OnRequestItems = [this](QObject* S, TDateTime A, TDateTime B) { TasksSourceRequestItems(S, A, B); };
    TasksSource->OnItemChange = [this](QObject* S, TSPPlanItem* I) { TasksSourceItemChange(S, I); };
    TasksSource->OnItemSave = [this](QObject* S, TSPPlanItem* I) { TasksSourceItemSave(S, I); };
    if (TImageList* images = MainImageList(TMainImageList(0))) TasksSource->SetImages(images);

    // This planner serves two modes, the day (0) and the week (1); ApplySettings gives it the
    // week's day count in mode 1. For that reason SaveData keeps a time scale for each mode.
    DayViewDP = new TSPDayPlanner(ViewStack);
    DayViewDP->setObjectName(QStringLiteral("DayViewDP"));
    DayViewDP->SetNewLookProperty(true);
    DayViewDP->SetItemRightSpace(6);
    DayViewDP->SetItemBottomSpace(3);
    DayViewDP->SetMaxAllDayAreaPercent(80);
    DayViewDP->SetDate(TDateTime::Today());
    MonthViewMP = new TSPMonthPlanner(ViewStack);
    MonthViewMP->setObjectName(QStringLiteral("MonthViewMP"));
    MonthViewMP->SetNewLookProperty(true);
    YearViewYP = new TSPYearPlanner(ViewStack);
    YearViewYP->setObjectName(QStringLiteral("YearViewYP"));
    YearViewYP->SetNewLookProperty(true);
    YearViewYP->SetBarOnBothSides(true);
    WeekViewWP = new TSPWeekPlanner(ViewStack);
    WeekViewWP->setObjectName(QStringLiteral("WeekViewWP"));
    WeekViewWP->SetNewLookProperty(true);
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP), static_cast<TSPBasePlanner*>(WeekViewWP)}) {
        p->SetColor(clWindow);
        p->SetBorderStyle(bsNone);
        ViewStack->addWidget(p);
        WirePlanner(p);
        // The filter lets eventFilter see the planner's keys, which go on to HandleKey.
        p->installEventFilter(this);
    }

    // The list view with the preview pane (rows: the event list's unit).
    TableSubPan = new QWidget(ViewStack);
    TableSubPan->setObjectName(QStringLiteral("TableSubPan"));
    auto* subLayout = new QVBoxLayout(TableSubPan);
    subLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, TableSubPan);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    subLayout->addWidget(Splitter1);
    TasksVT = new TEventTreeView(Splitter1);
    TasksVT->setObjectName(QStringLiteral("TasksVT"));
    TasksVT->setIndentation(0);
    PreviewPnl = new QWidget(Splitter1);
    PreviewPnl->setObjectName(QStringLiteral("PreviewPnl"));
    auto* prevLayout = new QVBoxLayout(PreviewPnl);
    prevLayout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = PrevTabBtnsPnl = new QWidget(PreviewPnl);
    tabs->setObjectName(QStringLiteral("PrevTabBtnsPnl"));
    auto* tabsLayout = new QHBoxLayout(tabs);
    tabsLayout->setContentsMargins(ScaledPx(3), 0, 0, 0);
    MainTabBtn = new QToolButton(tabs);
    MainTabBtn->setObjectName(QStringLiteral("MainTabBtn"));
    AttachmTabBtn = new QToolButton(tabs);
    AttachmTabBtn->setObjectName(QStringLiteral("AttachmTabBtn"));
    ReferencesTabBtn = new QToolButton(tabs);
    ReferencesTabBtn->setObjectName(QStringLiteral("ReferencesTabBtn"));
    for (QToolButton* b : {MainTabBtn, AttachmTabBtn, ReferencesTabBtn}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        tabsLayout->addWidget(b);
    }
    // The tag strip starts 12 right of the last tab button and ends 12 before the row's end.
    tabsLayout->addSpacing(ScaledPx(12));
    tabsLayout->setContentsMargins(ScaledPx(3), 0, ScaledPx(12), 0);
    ForTagsPnl = new QWidget(tabs);
    ForTagsPnl->setObjectName(QStringLiteral("ForTagsPnl"));
    auto* tagsLayout = new QHBoxLayout(ForTagsPnl);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    TagsBtn = new QToolButton(ForTagsPnl);
    TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
    GiveButtonIcon(TagsBtn);
    TagsBtn->setAutoRaise(true);
    tagsLayout->addWidget(TagsBtn);
    TagsFrameNew = CreateTagsFrame(ForTagsPnl);
    tagsLayout->addWidget(TagsFrameNew->Widget(), 1);
    // The focused event is looked up at the click, not remembered. The view is reloaded only when
    // the tag editor reports a change.
    connect(TagsBtn, &QToolButton::clicked, this, [this] {
        TBaseTask* item = FocusedEvent();
        if (item && CallEditItemTags(this, QCursor::pos(), *item, true)) LoadItems(false, false, QString(), true);
    });
    tabsLayout->addWidget(ForTagsPnl, 1);
    prevLayout->addWidget(tabs);
    PageControl1 = new QStackedWidget(PreviewPnl);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    prevLayout->addWidget(PageControl1, 1);
    // The pages' contents (notes editor, attachments, references) are made
    // when the list view first shows an item: see CreatePreviewContents.
    NotesTS = new QWidget(PageControl1);
    NotesTS->setObjectName(QStringLiteral("NotesTS"));
    // The pages get empty layouts now, and CreatePreviewContents adds to them later. It casts this
    // one to QVBoxLayout, so the type has to stay.
    new QVBoxLayout(NotesTS);
    AttachmTS = new QWidget(PageControl1);
    AttachmTS->setObjectName(QStringLiteral("AttachmTS"));
    new QVBoxLayout(AttachmTS);
    ReferencesTS = new QWidget(PageControl1);
    ReferencesTS->setObjectName(QStringLiteral("ReferencesTS"));
    new QVBoxLayout(ReferencesTS);
    for (QWidget* page : {NotesTS, AttachmTS, ReferencesTS}) {
        page->layout()->setContentsMargins(0, 0, 0, 0);
        PageControl1->addWidget(page);
    }
    // The attachments' page and its button show only while the module lists
    // its attachments there (SelectAttachmentsView).
    SetPageButtons({{NotesTS, MainTabBtn}, {AttachmTS, AttachmTabBtn}, {ReferencesTS, ReferencesTabBtn}});
    ViewStack->addWidget(TableSubPan);

    // The strip lies below the views and stays hidden until UpdateBirthdays finds a line to show.
    // Its row numbers are indexes into FContacts.
    BirthdayLB = new QListWidget(TablePan);
    BirthdayLB->setObjectName(QStringLiteral("BirthdayLB"));
    BirthdayLB->hide();
    tableLayout->addWidget(BirthdayLB);
    connect(BirthdayLB, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { BirthdayLBDblClick(BirthdayLB->row(Item)); });

    Splitter2->setStretchFactor(1, 1);
    // The window filters its own events too, so a key pressed while the window itself has the
    // focus also reaches HandleKey.
    installEventFilter(this);
}

void TTasksForm::CreatePreviewContents() {
    // NotesMem marks that the contents exist, so LoadPreview can call this at each load in the
    // list view. Until the first such call the frames are null, and code outside tests them.
    if (NotesMem) return;
    auto* notesLayout = static_cast<QVBoxLayout*>(NotesTS->layout());
    NotesMem = new TTagEditFrame(NotesTS);
    NotesMem->setObjectName(QStringLiteral("NotesMem"));
    NotesMem->IsNotesTEF = true;
    // Notes are stored when the editor loses the focus, not while the user types.
    NotesMem->OnExit = [this](TTagEditFrame*) { NotesMemExit(); };
    notesLayout->addWidget(NotesMem, 1);
    AttachmFrame2 = new TAttachmFrame2(NotesTS);
    AttachmFrame2->setObjectName(QStringLiteral("AttachmFrame2"));
    notesLayout->addWidget(AttachmFrame2);
    AttachmFrame1 = new TAttachmFilesFrame(AttachmTS);
    AttachmFrame1->setObjectName(QStringLiteral("AttachmFrame1"));
    AttachmTS->layout()->addWidget(AttachmFrame1);
    // No links panel may be available; LinksFrame1 is then null and the references page stays
    // empty.
    LinksFrame1 = CreateLinksPanel(ReferencesTS);
    if (LinksFrame1) ReferencesTS->layout()->addWidget(LinksFrame1->PanelWidget());
    // Translated as they would have been with the window.
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    AttachmFrame1->LanguageChanged();
    AttachmFrame2->LanguageChanged();
}

void TTasksForm::CreateMenus() {
    // The hidden menu bar: the main window shows its four submenus by group.
    // Edit and Actions stand in the menu bar under their own captions; the
    // view and go entries begin with a separator, so they join the bottom of
    // the main window's View and Go menus (the Go menu keeps its modules).
    TBXToolbar1 = NewModuleMenuBar(this);
    auto sub = [this](const char* Name, int Text, int Group) {
        QMenu* m = NewModuleMenu(TBXToolbar1, Name, Text, Group);
        TBXToolbar1->addMenu(m);
        return m;
    };
    TaskEditMI = sub("TaskEditMI", 20, 513);
    TaskViewMI = sub("TaskViewMI", 0, 514);
    GoMI = sub("GoMI", 0, 515);
    ActionsSMI = sub("ActionsSMI", 3205, 516);
    TaskViewMI->addSeparator();
    GoMI->addSeparator();

    UndoAct = TaskEditMI->addAction(GetLangStr(111));
    UndoAct->setObjectName(QStringLiteral("UndoAct"));
    SetTag(UndoAct, -111);
    UndoAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoAct = TaskEditMI->addAction(GetLangStr(112));
    RedoAct->setObjectName(QStringLiteral("RedoAct"));
    SetTag(RedoAct, -112);
    RedoAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    DeleteAct = TaskEditMI->addAction(QString());
    DeleteAct->setObjectName(QStringLiteral("DeleteAct"));
    // Starts disabled. Shift+Delete and DropToTrash look at this action's state before they
    // delete, so it guards those ways as well.
    DeleteAct->setEnabled(false);
    connect(DeleteAct, &QAction::triggered, this, [this] {
        if (OnDelete) OnDelete(false);
    });
    ReadOnlyAct = TaskEditMI->addAction(QString());
    ReadOnlyAct->setObjectName(QStringLiteral("ReadOnlyAct"));
    AccessToggleAct = TaskEditMI->addAction(QString());
    AccessToggleAct->setObjectName(QStringLiteral("AccessToggleAct"));
    AccessToggleAct->setVisible(false);
    HideComplAct = TaskViewMI->addAction(QString());
    HideComplAct->setObjectName(QStringLiteral("HideComplAct"));
    HideComplAct->setCheckable(true);
    TodayAct = GoMI->addAction(QString());
    TodayAct->setObjectName(QStringLiteral("TodayAct"));
    // The menu entry and the Today button in the navigation bar share one handler, as do the two
    // Go to date controls.
    connect(TodayAct, &QAction::triggered, this, [this] { TodayMIClick(); });
    GoToDateAct = GoMI->addAction(QString());
    GoToDateAct->setObjectName(QStringLiteral("GoToDateAct"));
    connect(GoToDateAct, &QAction::triggered, this, [this] { DateMIClick(); });
    AdjustDatesAct = ActionsSMI->addAction(QString());
    AdjustDatesAct->setObjectName(QStringLiteral("AdjustDatesAct"));
    SaveAsTaskAct = ActionsSMI->addAction(QString());
    SaveAsTaskAct->setObjectName(QStringLiteral("SaveAsTaskAct"));
    SaveAsTaskAct->setVisible(false);
}

void TTasksForm::CreateNavigationBar() {
    SearchBar = new QWidget(TablePan);
    SearchBar->setObjectName(QStringLiteral("SearchBar"));
    auto* bar = new QHBoxLayout(SearchBar);
    bar->setContentsMargins(2, 2, 2, 2);

    DuraPan = new QWidget(SearchBar);
    DuraPan->setObjectName(QStringLiteral("DuraPan"));
    auto* dura = new QHBoxLayout(DuraPan);
    dura->setContentsMargins(0, 0, 0, 0);
    DuraLbl1 = new QLabel(DuraPan);
    DuraLbl1->setObjectName(QStringLiteral("DuraLbl1"));
    DuraLbl3 = new QLabel(DuraPan);
    DuraLbl3->setObjectName(QStringLiteral("DuraLbl3"));
    DuraAmmCB = new QComboBox(DuraPan);
    DuraAmmCB->setObjectName(QStringLiteral("DuraAmmCB"));
    // The user may type an amount that the list does not offer; DuraUnitMIClick reads the text for
    // this reason.
    DuraAmmCB->setEditable(true);
    DuraLbl2 = new QLabel(DuraPan);
    DuraLbl2->setObjectName(QStringLiteral("DuraLbl2"));
    dura->addWidget(DuraLbl1);
    dura->addWidget(DuraLbl3);
    dura->addWidget(DuraAmmCB);
    dura->addWidget(DuraLbl2);
    // The activated signal comes from a choice by the user and not from changes made in code, so
    // filling the box does not start the filter.
    connect(DuraAmmCB, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ApplyDurationFilter(false); });
    bar->addWidget(DuraPan);

    // The pointers are passed by reference, so the lambda sets the form's own members for both
    // pickers.
    auto picker = [this](QWidget*& Pan, QLabel*& Label, TCheckDateEdit*& Edit, const char* PanName,
                         const char* LabelName, const char* EditName) {
        Pan = new QWidget(SearchBar);
        Pan->setObjectName(QString::fromLatin1(PanName));
        auto* l = new QHBoxLayout(Pan);
        l->setContentsMargins(0, 0, 0, 0);
        Label = new QLabel(Pan);
        Label->setObjectName(QString::fromLatin1(LabelName));
        Edit = new TCheckDateEdit(Pan);
        Edit->setObjectName(QString::fromLatin1(EditName));
        // Day 1 is also the value that stands for an open start. For the To picker this limit is
        // raised later to the start of the period.
        Edit->SetMinDate(TDateTime(1));
        Edit->SetMaxDate(MaxDate);
        l->addWidget(Label);
        l->addWidget(Edit);
    };
    picker(FromPan, FromLbl, FromDateDTP, "FromPan", "FromLbl", "FromDateDTP");
    picker(ToPan, ToLbl, ToDateDTP, "ToPan", "ToLbl", "ToDateDTP");
    bar->addWidget(FromPan);
    bar->addWidget(ToPan);

    NavPan = new QWidget(SearchBar);
    NavPan->setObjectName(QStringLiteral("NavPan"));
    auto* nav = new QHBoxLayout(NavPan);
    nav->setContentsMargins(0, 0, 0, 0);
    auto button = [this](const char* Name) {
        auto* b = new QToolButton(NavPan);
        b->setObjectName(QString::fromLatin1(Name));
        b->setAutoRaise(true);
        return b;
    };
    TodayBtn = button("TodayBtn");
    NavLeftBtn = button("NavLeftBtn");
    NavLeftBtn->setText(QStringLiteral("‹"));
    NavRightBtn = button("NavRightBtn");
    NavRightBtn->setText(QStringLiteral("›"));
    GoToBtn = button("GoToBtn");
    WeekLab = new QLabel(NavPan);
    WeekLab->setObjectName(QStringLiteral("WeekLab"));
    QFont big = WeekLab->font();
    big.setPixelSize(ScaledPx(16));
    WeekLab->setFont(big);
    for (QWidget* w : {static_cast<QWidget*>(TodayBtn), static_cast<QWidget*>(NavLeftBtn),
                       static_cast<QWidget*>(NavRightBtn), static_cast<QWidget*>(GoToBtn),
                       static_cast<QWidget*>(WeekLab)})
        nav->addWidget(w);
    connect(TodayBtn, &QToolButton::clicked, this, [this] { TodayMIClick(); });
    // False steps back and true steps forward.
    connect(NavLeftBtn, &QToolButton::clicked, this, [this] { NavBtnClick(false); });
    connect(NavRightBtn, &QToolButton::clicked, this, [this] { NavBtnClick(true); });
    connect(GoToBtn, &QToolButton::clicked, this, [this] { DateMIClick(); });
    bar->addWidget(NavPan);
    bar->addStretch(1);
}

// Connects one planner with the form. All four get the holiday lookup and the handler for the
// "more" rectangle; the day planner adds its corner button, while the other three report scrolling
// past their edges.
void TTasksForm::WirePlanner(TSPBasePlanner* Planner) {
    Planner->OnMoreRectClicked = [this](TSPMoreRect* R) { MoreRectClicked(R); };
    Planner->OnIsHolidayDate = [this](QObject*, TDateTime Date, bool& IsHoliday) {
        // The time of day is cut off, so one answer serves the whole day: 45000.25 and 45000.75
        // both use key 45000. LoadItems empties the cache, and changed holidays appear with the
        // next load.
        const qint64 day = qint64(std::floor(Date.Value()));
        auto it = FHolidays.constFind(day);
        if (it != FHolidays.constEnd()) {
            IsHoliday = it.value();
            return;
        }
        if (TasksFormParts().IsHolidayDate) IsHoliday = TasksFormParts().IsHolidayDate(*this, Date);
        FHolidays.insert(day, IsHoliday);
    };
    if (Planner == DayViewDP) {
        // The corner (map) button of an item with a place opens the map search for it.
        DayViewDP->OnCornerButtonClick = [this](QObject*, TSPPlanItem* P) {
            TBaseTask* item = ItemOfPlanItem(P);
            if (!item) return;
            // An event without a usable place gives an empty address, and then no link is opened.
            const QString url = MapSearchURL(item->LocationForMap());
            if (!url.isEmpty()) OpenLink(url);
        };
        DayViewDP->OnDrawCornerButton = [this](QObject*, TImageList* Images, int Index, QPainter& Canvas, int Left,
                                               int Top, int Width, int Height) {
            const QRect button(Left, Top, Width, Height);
            TColor color = clNone;
            // The callback hands over only the button's rectangle, so the event's colour is found
            // by comparing that rectangle with the ones stored in the plan items. Without a match
            // the colour stays clNone and the icon is drawn unchanged.
            for (int i = 0; i < TasksSource->Count(); ++i)
                if (TasksSource->Items(i)->CornerButtonRect == button) {
                    color = TasksSource->Items(i)->Color();
                    break;
                }
            // The pointer over the button comes first, then the background: on a colour with
            // brightness below 0.5 the icon is drawn white to stay visible, otherwise in its own
            // colours.
            if (button.contains(DayViewDP->mapFromGlobal(QCursor::pos())))
                DrawImageColored(Canvas, Images, Index, Left, Top, TColor(0xFEB858));
            else if (color != clNone && ColorBrightness(color) < 0.5)
                DrawImageColored(Canvas, Images, Index, Left, Top, clWhite);
            else
                Canvas.drawImage(QPoint(Left, Top), Images->Image(Index));
        };
    } else {
        Planner->OnScrollUp = [this](QObject* S) { PlannerScrollUp(S); };
        Planner->OnScrollDown = [this](QObject* S) { PlannerScrollDown(S); };
    }
}

// ---- Show, hide and events ----------------------------------------------------------------

void TTasksForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    // Qt may show the window before FormCreate is done; FormShow must wait for the lists it uses.
    if (FCreated) FormShow();
}

void TTasksForm::hideEvent(QHideEvent* Event) {
    TSyncForm::hideEvent(Event);
    FormHide();
}

void TTasksForm::FormShow() {
    // Before its first period is read the window leaves the reading to the
    // data update that follows a module switch (it sets the period first);
    // shown without one, a refresh reads it.
    if (DataOutdated && FView && !FPeriodRead && Tasks().Count() == 0)
        QTimer::singleShot(0, this, [this] {
            // The conditions are tested again because the data update may have run, or the window
            // may have been hidden, before the event loop got here.
            if (DataOutdated && !FPeriodRead && isVisible()) StartRefresh();
        });
    else if (DataOutdated)
        StartRefresh();
    CheckMoveToday();
}

void TTasksForm::FormHide() {
    ClosePreview();
    // A hidden window needs no refresh result. If DataOutdated is still set at the next show,
    // FormShow starts a new refresh.
    if (FView) ModuleRefresh::CancelRefreshThreads(&FView->Tasks());
}

// True when the main window is visible and shows this module. EventAlert uses it to choose between
// reloading now and leaving a flag for later.
bool TTasksForm::ModuleActive() const {
    IMainWindow* main = TasksMainForm();
    return main && main->Widget()->isVisible() && main->ActiveForm() == this;
}

void TTasksForm::StartRefresh() {
    if (!FView) return;
    // Filter type 0 lists events without limits, so the refresh gets no dates. Planners and the
    // other two filter types read PeriodStart to PeriodEnd.
    if (FTasksViewMode == 4 && Settings::Tasks::FilterType.Get() == 0) {
        ModuleRefresh::StartRefreshThread(Tasks(), this);
        return;
    }
    // With the duration filter the period depends on the amount set, so the filter is applied
    // before the period is handed to the refresh.
    if (FTasksViewMode == 4 && Settings::Tasks::FilterType.Get() == 1) ApplyDurationFilter(true);
    ModuleRefresh::StartRefreshThread(Tasks(), this, PeriodStart, PeriodEnd);
}

void TTasksForm::EventAlert(const QString& EventName) {
    const QString name = EventName.trimmed().toUpper();
    // What was read ahead may miss the change: the first period is read.
    FEventsAhead.reset();
    // An inactive window just keeps the flag, and FormShow reads when the module is shown again.
    // An active one refreshes at once.
    if (name == u"TASK" || name == u"REMINDER") {
        DataOutdated = true;
        if (ModuleActive()) StartRefresh();
    } else if (name == u"CATEGORY") {
        // The flag is set even while the module is inactive; the next LoadItems reads the
        // categories before it fills the view.
        CategoriesOutdated = true;
        if (ModuleActive()) QApplication::postEvent(this, new QEvent(QEvent::Type(TasksReloadEvent)));
    } else if (name == u"CALENDAR") {
        // No flag is left for calendars when the module is inactive, since UpdateData loads them
        // in any case.
        if (ModuleActive()) {
            LoadCalendars(QString());
            QApplication::postEvent(this, new QEvent(QEvent::Type(TasksReloadEvent)));
        }
    }
}

// Handles the module's own event numbers and passes the rest to the base class. True marks an
// event as done, so the base does not see it.
bool TTasksForm::event(QEvent* Event) {
    const int type = int(Event->type());
    if (type == TasksRefreshDoneEvent) {
        RefreshDone();
        return true;
    }
    if (type == AttachmentsChangedEventType) {
        AttachmentsChanged();
        if (TasksFormParts().Message1225) TasksFormParts().Message1225(*this);
        return true;
    }
    if (type == 1230) {
        // In-place editing in a planner ended: the list takes the focus back.
        if (ModuleActive())
            if (IMainWindow* main = TasksMainForm()) main->FocusModuleList();
        return true;
    }
    if (type == TasksReloadEvent) {
        // An installed callback takes the place of the plain reload; the two do not both run.
        if (TasksFormParts().Message1226) TasksFormParts().Message1226(*this);
        else LoadItems(false, false, QString(), true);
        return true;
    }
    return TSyncForm::event(Event);
}

TTaskPreviewDialog* TTasksForm::PreviewForm() const {
    return FPreviewForm;
}

bool TTasksForm::eventFilter(QObject* Watched, QEvent* Event) {
    // The program's input reaches the card's closing while the module is active.
    const QEvent::Type t = Event->type();
    // The month frames stand at fixed places in their pane: they take its width.
    if (t == QEvent::Resize && Watched == CalendarPan)
        for (TCalendarFrameBase* f : FMonthFrames) f->resize(CalendarPan->width(), f->height());
    // Input is also examined while the preview card is open and this window is hidden, so that the
    // card can still react to it.
    if ((t == QEvent::MouseButtonPress || t == QEvent::NonClientAreaMouseButtonPress || t == QEvent::KeyPress ||
         t == QEvent::Wheel) &&
        Watched->isWidgetType() && (isVisible() || FPreviewForm)) {
        // True means that the click, key or wheel turn has been used up, and the widget does not
        // receive it.
        if (InputMessage(Watched, Event)) return true;
    }
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // Tab in a quick-add cell editor moves to the next cell's editor.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && EventList &&
            EventList->AddNewEditColumn() >= 0 && Watched->isWidgetType() &&
            TasksVT->isAncestorOf(static_cast<QWidget*>(Watched))) {
            // Backtab or Shift moves to the previous cell, plain Tab to the next. This has to come
            // before HandleKey, or the editor's Tab could be taken for navigation.
            EventList->QuickAddTab(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        // The filter can see keys of widgets outside this window, so the keys are handled only for
        // the window and its descendants.
        if (Watched == this || (Watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(Watched)))) {
            if (HandleKey(key->key(), key->modifiers())) return true;
        }
    }
    return TSyncForm::eventFilter(Watched, Event);
}

bool TTasksForm::HandleKey(int Key, Qt::KeyboardModifiers Shift) {
    // Shift+Delete counts as handled even when nothing may be deleted, so it does not go on to the
    // focused widget.
    if (Key == Qt::Key_Delete && (Shift & Qt::ShiftModifier)) {
        if (DeleteAct && DeleteAct->isEnabled() && OnDelete) OnDelete(true);
        return true;
    }
    return NavigationKey(Key);
}

// ---- UpdateData, LoadItems, SaveData ----------------------------------------------------------

TUndoStack* TTasksForm::GetUndoStack() {
    // Null until UpdateData has run for the first time.
    return ModuleUndoStack.get();
}

// Copies the stored options into the planners. UpdateData calls ClampSpanSettings first, because
// the day, week and month counts are used here without a check of their own.
void TTasksForm::ApplySettings() {
    using namespace Settings::Tasks;
    const int firstDay = std::clamp(Settings::Tasks::FirstDay.Get(), 0, 6);
    const auto weekStart = TSPWeekStart(firstDay);
    // The saved first day was aligned to the old start of the week. The comparison has to stand
    // before SetWeekStart below, after which the two would be equal.
    if (DayViewDP->WeekStart() != weekStart) SavedFirstDate = TDateTime();
    WeekViewWP->SetLToROrientation(AgendaLeftToRight.Get());
    const TColor background = TColor(Settings::Options::TaskBackgrColor.Get());
    // The low seven bits stand for the days of the week. If none is set, 31 is used, the lowest
    // five bits, so that a view limited to work days cannot end up with no days: 128 & 127 is 0
    // and becomes 31.
    const int workDays = WorkDays.Get() & 127 ? WorkDays.Get() & 127 : 31;
    const auto times = TSPShowTimesMode(std::clamp(ShowTimesType.Get(), 0, 4));
    DayViewDP->SetBackgroundColor(background);
    DayViewDP->SetWorkDays(workDays);
    DayViewDP->SetActiveDayStart(WorkStart.Get());
    DayViewDP->SetActiveDayEnd(WorkEnd.Get());
    // Equal start and end times would leave no hours to show, so the limit to working time is
    // dropped and the whole day appears.
    DayViewDP->SetShowActiveTimeOnly(ShowOnlyWorkTime.Get() && WorkStart.Get() != WorkEnd.Get());
    DayViewDP->SetAutoSizeRows(AutoScale.Get());
    DayViewDP->SetWeekStart(weekStart);
    DayViewDP->SetVisibleDaysProperty(ShowOnlyWorkDays.Get() ? workDays : 127);
    DayViewDP->SetShowTimesMode(times);
    // Only the week mode sets its length here; in the other modes the planner keeps the day count
    // it has.
    if (FTasksViewMode == 1) DayViewDP->SetDayCount(WeekViewDays.Get());
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(WeekViewWP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP)}) {
        p->SetBackgroundColor(background);
        p->SetWorkDays(workDays);
        p->SetWeekStart(weekStart);
        p->SetShowTimesMode(times);
    }
    MonthViewMP->SetVisibleDaysProperty(ShowOnlyWorkDays.Get() ? workDays : 127);
    YearViewYP->SetVisibleDaysProperty(ShowOnlyWorkDays.Get() ? workDays : 127);
    MonthViewMP->SetWeeksCount(MonthViewWeeks.Get());
    MonthViewMP->SetShowWeekNums(ShowMonthWeekNumbers.Get());
    YearViewYP->SetMonthsCount(YearViewMonths.Get());
}

// The stored spans held to the values their menus offer.
static void ClampSpanSettings() {
    using namespace Settings::Tasks;
    // The corrected values are written back, so later readers of the settings need no check: a
    // stored 20 days becomes 14 and 1 becomes 3.
    WeekViewDays.Set(std::clamp(WeekViewDays.Get(), 3, 14));
    MonthViewWeeks.Set(std::clamp(MonthViewWeeks.Get(), 2, 10));
    YearViewMonths.Set(std::clamp(YearViewMonths.Get(), 1, 48));
    // An unknown filter type falls back on the date range, not on the unlimited list.
    if (FilterType.Get() < 0 || FilterType.Get() > 2) FilterType.Set(2);
    if (FilterUnits.Get() < 0 || FilterUnits.Get() > 2) FilterUnits.Set(0);
    if (FilterDirection.Get() < 0 || FilterDirection.Get() > 1) FilterDirection.Set(1);
    if (FilterAmmount.Get() < 0) FilterAmmount.Set(0);
}

// Brings the whole window up to date after a module switch. Settings are corrected and applied
// first, then the stored view, the calendars and the filter bar are read, and SetTasksViewMode at
// the end leads to the reading of the events.
void TTasksForm::UpdateData() {
    if (!FView) return;
    FAttachIDs.reset();
    FPreviewLoaded = false;
    // The stack may come from an earlier window. It is kept, and this window's list is registered
    // with it each time.
    if (!ModuleUndoStack) ModuleUndoStack.reset(TasksCreateUndoStack());
    ModuleUndoStack->RegisterList(Tasks());
    // Open in-place editors are closed before settings and items change beneath them.
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP), static_cast<TSPBasePlanner*>(WeekViewWP)})
        p->CancelEdit();
    ClampSpanSettings();
    ApplySettings();
    // Lunar dates in the day headers.
    const bool lunar = Settings::Tasks::AlternativeCalendar.Get() == 1 && bool(TasksFormParts().AlternativeDateText);
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP), static_cast<TSPBasePlanner*>(WeekViewWP)}) {
        if (lunar)
            p->SetOnGetAlternativeCalendarDate([](QObject*, TDateTime Date, QString& Text) {
                Text = TasksFormParts().AlternativeDateText(Date);
            });
        else
            p->SetOnGetAlternativeCalendarDate({});
    }
    // Switched off: the lunar table is not kept in memory for nothing.
    if (Settings::Tasks::AlternativeCalendar.Get() != 1) FreeChineseLunarDates();
    if (Splitter2) Splitter2->setSizes({Settings::Layout::TasksCalendarsWidth.Get(), width()});

    FView->Load(0);
    FShowCategories = FView->ShowCategories();

    // The per-user view row.
    const TTasksViewRow row = ReadTasksViewRow();
    int mode = row.Mode;
    FDayViewTimeScale = row.DayScale;
    FWeekViewTimeScale = row.WeekScale;
    FHideCompleted = row.HideCompleted;
    FDayViewTimeScale = std::clamp(FDayViewTimeScale, 0, 5);
    FWeekViewTimeScale = std::clamp(FWeekViewTimeScale, 0, 5);
    // Modes 0 to 4 and 10 exist; any other stored number opens the day view.
    if (!(mode >= 0 && mode <= 4) && mode != 10) mode = 0;
    // Zero means that no table period has been stored yet, so the current one is taken as the
    // starting value.
    if (Settings::Tasks::TableStartDate.Get() == 0) {
        Settings::Tasks::TableStartDate.Set(int(PeriodStart.Value()));
        Settings::Tasks::TableEndDate.Set(int(PeriodEnd.Value()));
    }
    // The selection is read before the calendars and the view are loaded, while the present items
    // still exist. Empty parts are skipped, so no selection gives an empty list and not one blank
    // ID.
    const QString selection = GetSelection(false);
    FSelectedID = selection.split(QLatin1Char(','), Qt::SkipEmptyParts);
    FSetFirstDay = sfdWeekStart;
    UpdateDurationBar();
    LoadCalendars(QString());
    // The calendars just read asked whether any to-do is in the schedule:
    // with none, a first read of the period that follows at once needs
    // only the events.
    FNoToDosScheduled = Services && Services->CalendarsTree && !Services->CalendarsTree->ToDosScheduled();
    if (FTasksViewMode == mode) {
        // The mode is kept: position and reload as a change would.
        FTasksViewMode = -1;
    }
    SetTasksViewMode(mode);
    // The flag describes the calendars just read and holds for this one call; a later load must
    // not rely on it.
    FNoToDosScheduled = false;
    ApplyShortcuts();
    UpdateWeather();
    UpdateCalendar();
}

// Pairs command numbers with actions and fetches each key anew, so changed shortcuts take effect
// at the next UpdateData. Actions not present are passed over.
void TTasksForm::ApplyShortcuts() {
    const std::pair<int, QAction*> table[] = {
        {300, ViewActions.value(0)}, {301, ViewActions.value(1)}, {302, ViewActions.value(2)},
        {303, ViewActions.value(3)}, {304, ViewActions.value(4)}, {305, TodayAct},
        {306, GoToDateAct},          {307, HideComplAct},         {308, ViewActions.value(10)},
        {309, AddAct},               {706, ReadOnlyAct},          {707, AccessToggleAct},
        {711, AdjustDatesAct}};
    for (const auto& [command, action] : table)
        if (action) action->setShortcut(ShortCutToKeySequence(GetShortCut(command, true)));
}

void TTasksForm::ApplyFilterIndicator() {
    // Categories, tags, hidden completed events and the AI filter change the caption. The find
    // text does not count, as it has its own label and colour.
    const bool filtered = !FShowCategories.isEmpty() || !FTagsFiltered.isEmpty() || FHideCompleted ||
                          AIFilterActive(FAIFilter.get());
    if (FilterTBSMI) FilterTBSMI->setText(GetLangStr(filtered ? 1925 : 1924));
}

// Fills the current view from what FView holds, without reading a new period itself. It drops the
// per-load caches, settles the selection, then refills either the list or the active planner, and
// last the preview, caption and status. Both the find box and the refresh events end up here.
void TTasksForm::LoadItems(bool ShowSelectedAnyway, bool RebuildColumns, const QString& SelectIDs,
                           bool LoadPreviewPane) {
    FJustCreatedID = 0;
    if (FAIFilter) FAIFilter->Prepare();
    ApplyFilterIndicator();
    // A refill can cause events that ask for another load. The second call ends here, after the
    // filter indicator has been updated, and does not disturb the first.
    if (FLoading || !FView) return;
    FLoading = true;
    // These caches hold values worked out for the previous load; kept on, they could show old
    // texts for changed events.
    FRepeatEnds.clear();
    FAttachKeys.clear();
    FCellTexts.clear();
    ReloadColumnFilters();
    FHintStamp = TItemStamp();
    FHintURL.clear();
    FHolidays.clear();
    AddLog(QStringLiteral("Loading"));
    // The destructor runs on any way out, so FLoading cannot stay set and block later loads. It
    // also closes updates still open on the source, which would otherwise keep the planners from
    // repainting.
    struct TLoadingEnd {
        TTasksForm* Form;
        ~TLoadingEnd() {
            Form->FLoading = false;
            AddLog(QStringLiteral("Loading end"));
            if (Form->TasksSource) {
                while (Form->TasksSource->UpdateCount() > 0) Form->TasksSource->EndUpdate();
            }
        }
    } end{this};
    // An event just saved is selected in preference to the IDs passed in. With neither, the former
    // selection stays.
    if (FJustCommitedID != 0) FSelectedID = QStringList{QString::number(FJustCommitedID)};
    else if (!SelectIDs.isEmpty()) FSelectedID = SelectIDs.split(QLatin1Char(','), Qt::SkipEmptyParts);

    // Categories are read before the rows are filled, so the rows show the new ones.
    if (CategoriesOutdated) {
        Tasks().LoadCategories();
        CategoriesOutdated = false;
    }
    if (FTasksViewMode == 4) {
        // The list view's rows are the event list's; the pickers follow the period.
        if (Settings::Tasks::FilterType.Get() > 0) {
            // Setting a picker triggers its OnChange. The flag makes FromDateDTPChange and
            // ToDateDTPChange return, or each load would start a new refresh.
            FIgnoreChanges = true;
            if (PeriodStart <= 1) FromDateDTP->SetChecked(false);
            else {
                FromDateDTP->SetDate(PeriodStart);
                FromDateDTP->SetChecked(true);
                // The lower limit is moved before the To date is set, because a limit left from a
                // later period would reject an earlier date.
                ToDateDTP->SetMinDate(PeriodStart);
            }
            // The picker shows the last day included, one before PeriodEnd: an end of 1 June
            // appears as 31 May. An end past MaxDate appears as an unchecked box.
            if (PeriodEnd - 1 >= MaxDate) ToDateDTP->SetChecked(false);
            else {
                ToDateDTP->SetDate(PeriodEnd - 1);
                ToDateDTP->SetChecked(true);
            }
            FIgnoreChanges = false;
        }
        FJustCommitedID = 0;
        ++FRefillCount;
        if (EventList) EventList->Refill(RebuildColumns, ShowSelectedAnyway);
    } else if (FActivePlanner) {
        RefillPlanner(ShowSelectedAnyway);
        // The refill may scroll the planner, so the saved row is put back afterwards.
        if (SavedTopRow >= 0) FActivePlanner->SetTopRow(SavedTopRow);
    }
    // Even when the caller asks for the preview, it is forced only if the event or its stamp has
    // changed. This keeps the cursor in the notes through reloads that do not concern them.
    LoadPreview(LoadPreviewPane && PreviewNeedsReload());
    // The load is finished, so the flag is cleared before caption and status are updated; the
    // destructor merely repeats it.
    FLoading = false;
    UpdateNavigationCaption();
    UpdateStatusText();
    UpdateCustomizedPnl();
}

// Keeps what the next UpdateData or window needs. Pending edits are finished first, since they may
// still store events.
void TTasksForm::SaveData() {
    if (!FView) return;
    NotesMemExit();
    // Moving the focus to the window takes it away from the planner's in-place editor, which ends
    // the editing.
    if (FActivePlanner && FActivePlanner->Editing()) setFocus();
    // Modes 0 and 1 share the day planner. The year view and the list have no first day to restore
    // and clear the value.
    switch (FTasksViewMode) {
    case 0:
    case 1: SavedFirstDate = DayViewDP->Date(); break;
    case 2: SavedFirstDate = MonthViewMP->StartDate(); break;
    case 10: SavedFirstDate = WeekViewWP->StartDate(); break;
    default: SavedFirstDate = TDateTime(); break;
    }
    const qint32 account = FocusedAccountID();
    const qint32 calendar = FocusedCalendarID();
    // No focused node: nothing; an account node: the account; else the calendar.
    const bool focused = CalendarsVT && CalendarsVT->currentIndex().isValid();
    FView->SetSelectedID(!focused ? 0 : (calendar ? calendar : account));
    if (FView->Modified()) FView->Store();
    // The one day planner has a single time scale, so it is copied to the variable of the mode now
    // shown; the other mode keeps its own.
    if (FTasksViewMode == 0) FDayViewTimeScale = int(DayViewDP->TimeScale());
    else if (FTasksViewMode == 1) FWeekViewTimeScale = int(DayViewDP->TimeScale());
    if (FActivePlanner) SavedTopRow = FActivePlanner->TopRow();
    TTasksViewRow row;
    // A window whose view was never set still has -1, which is stored as the day view.
    row.Mode = FTasksViewMode < 0 ? 0 : FTasksViewMode;
    row.DayScale = FDayViewTimeScale;
    row.WeekScale = FWeekViewTimeScale;
    row.HideCompleted = FHideCompleted;
    WriteTasksViewRow(row);
    if (CalendarsPan) Settings::Layout::TasksCalendarsWidth.Set(CalendarsPan->width());
}

// ---- Selection ----------------------------------------------------------------------------

void TTasksForm::SelectRecord(qint64 ID, const QString& Params) {
    Q_UNUSED(Params);
    if (!FView) return;
    // Shows the event with this ID. The first load marks it as selected; then the list is left for
    // the day view and the date is moved to the event's.
    LoadItems(false, false, QString::number(ID), true);
    if (FTasksViewMode == 4) {
        SetTasksViewMode(0);
    }
    const TDateTime date = TasksItemDate(ID);
    // The load and the change of view can replace the selection, so it is set again before the
    // date moves.
    FSelectedID = QStringList{QString::number(ID)};
    // An event without a date leaves the calendar where it is.
    if (!date.IsEmpty()) SetCalendarDate(date);
    FView->SetSelectedID(ID);
}

// Returns the selected IDs joined by commas, the form that LoadItems and UpdateData split again.
// With ForEdit read-only events are left out, so the result may be empty although something is
// selected.
QString TTasksForm::GetSelection(bool ForEdit) {
    QStringList ids;
    if (FActivePlanner && FTasksViewMode != 4) {
        for (int i = 0; i < FActivePlanner->SelectedCount(); ++i) {
            TBaseTask* item = ItemOfPlanItem(FActivePlanner->GetSelectedItems(i));
            // A plan item need not have an event behind it; such items are skipped.
            if (!item) continue;
            if (ForEdit && item->GetReadOnly()) continue;
            ids << QString::number(item->idItem());
        }
    }
    if (FTasksViewMode == 4 && EventList) return EventList->Selection(ForEdit);
    return ids.join(QLatin1Char(','));
}

QString TTasksForm::GetDisplayed() {
    QStringList ids;
    // In the list view the result is empty; the IDs come from the planners' source.
    if (FTasksViewMode != 4 && TasksSource) {
        for (int i = 0; i < TasksSource->Count(); ++i)
            if (TBaseTask* item = ItemOfPlanItem(TasksSource->Items(i))) ids << QString::number(item->idItem());
    }
    return ids.join(QLatin1Char(','));
}

void TTasksForm::DropToTrash() {
    if (DeleteAct && DeleteAct->isEnabled() && OnDelete) OnDelete(false);
}

// In a planner this is the first selected item, in the list the focused row. The result can be
// null in either, so callers test it.
TBaseTask* TTasksForm::FocusedEvent() {
    if (FActivePlanner && FTasksViewMode != 4 && FActivePlanner->SelectedCount() > 0)
        return ItemOfPlanItem(FActivePlanner->GetSelectedItems(0));
    if (FTasksViewMode == 4 && EventList) return EventList->FocusedItem();
    return nullptr;
}

int TTasksForm::SelectedCount() {
    if (FActivePlanner && FTasksViewMode != 4) return FActivePlanner->SelectedCount();
    if (FTasksViewMode == 4 && EventList) return EventList->SelectedCount();
    return 0;
}

int TTasksForm::ShownItemCount(bool SelectedOnly) {
    if (SelectedOnly) return SelectedCount();
    // The list counts its event rows, whereas a planner view counts what the source holds.
    if (FTasksViewMode == 4) return EventList ? EventList->Model().ItemRowCount() : 0;
    return TasksSource ? TasksSource->Count() : 0;
}

qint32 TTasksForm::FocusedCalendarID() {
    // Zero means that no calendar has the focus, or that no callback is installed.
    return TasksFormParts().FocusedCalendarID ? TasksFormParts().FocusedCalendarID(*this) : 0;
}

qint32 TTasksForm::FocusedAccountID() {
    return TasksFormParts().FocusedAccountID ? TasksFormParts().FocusedAccountID(*this) : 0;
}

// Picks the calendar for a new event. The focused one is taken if it can be written to and is of
// type ctTasks; otherwise the default calendar of the focused account is used, and with no account
// in focus that of account 1.
qint32 TTasksForm::GetDefaultidCalendar() {
    const qint32 focused = FocusedCalendarID();
    if (focused && FView) {
        const qsizetype i = FView->Calendars().IndexOfCalendar(qint64(focused));
        if (i >= 0) {
            TCalendar* c = FView->Calendars().Get(i);
            if (!c->ReadOnly() && c->Type() == ctTasks) return focused;
        }
    }
    const qint32 account = FocusedAccountID();
    return TasksDefaultCalendar(account ? account : 1);
}

TTasksForm* TTasksForm::Live() {
    return LiveTasksForm();
}

TDateTime TTasksForm::GetCalendarDate() {
    return CurrentDate;
}

void TTasksForm::LoadCalendars(const QString& SelectIDs) {
    // Building the calendars tree may lead back here; the flag makes the inner call return, and
    // the small struct clears it on any way out.
    if (FCalendarsLoading || !FView) return;
    FCalendarsLoading = true;
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{FCalendarsLoading};
    // Cleared beforehand, because the tree's callback loads the same list and would otherwise add
    // to the old entries.
    FView->Calendars().Clear();
    // The calendars tree loads the list itself while it builds its nodes.
    if (TasksFormParts().LoadCalendars) TasksFormParts().LoadCalendars(*this, SelectIDs);
    else FView->Calendars().LoadAll();
}

// ---- Birthdays strip --------------------------------------------------------------------

void TTasksForm::UpdateBirthdays() {
    if (FTasksViewMode == 4) {
        BirthdayLB->hide();
        return;
    }
    // The two lists run in parallel: row 2 of the box belongs to entry 2 of FContacts. They are
    // cleared together and filled together.
    FContacts.clear();
    BirthdayLB->clear();
    if (TasksDBConnected()) {
        TContactDateList& dates = GetContactDates(TasksDB());
        const bool hidePrivate = HidePrivateItems(itContact);
        const QLocale locale = QLocale::system();
        // The strip covers three days, the current date and the two after it, and repeats the
        // whole contact list for each, so the lines come out in order of date.
        const TDateTime first = CurrentDate.DatePart();
        for (int d = 0; d < 3; ++d) {
            const TDateTime day = first + d;
            for (qsizetype i = 0; i < dates.Count(); ++i) {
                if (!dates.IsAnniversary(i, day)) continue;
                TContactDate* rec = dates.Get(i);
                if (rec->IsPrivate && hidePrivate) continue;
                QString line = QStringLiteral("%1:  %2 %3")
                                   .arg(locale.toString(day.ToQDate(), QStringLiteral("d MMMM")), rec->FullName,
                                        rec->FieldName);
                int y, m, dd;
                rec->Date.DecodeDate(y, m, dd);
                // Days divided by 365 and rounded give full years on an anniversary: 40 years are
                // about 14610 days, 14610 / 365 is 40.03, and the result is 40.
                const int age = int(std::lround((day.Value() - rec->Date.DatePart().Value()) / 365.0));
                // Years up to 1900 and results of zero or less are shown without an age.
                if (age > 0 && y > 1900) line += QStringLiteral("  (%1 %2)").arg(age).arg(GetLangStr(224));
                FContacts << QString::number(rec->idContact);
                BirthdayLB->addItem(line);
            }
        }
    }
    const int count = BirthdayLB->count();
    const int line = BirthdayLB->fontMetrics().height() + 2;
    // Room is made for three lines at most: with a line of 18 pixels that is 3 * 18 + 4 = 58.
    // Further lines are reached by scrolling.
    BirthdayLB->setFixedHeight(line * std::min(count, 3) + 4);
    BirthdayLB->setVisible(count > 0);
}

void TTasksForm::BirthdayLBDblClick(int Row) {
    // The row is checked against FContacts, since that list supplies the contact's ID.
    if (Row < 0 || Row >= FContacts.size()) return;
    if (IMainWindow* main = TasksMainForm()) main->SelectRecord(vmContacts, FContacts.at(Row).toLongLong(), QString());
}

// ---- Preview pane -----------------------------------------------------------------------

TItemStamp TTasksForm::MakePreviewStamp(TBaseTask* Item) {
    if (!Item) return TItemStamp();
    // The stamp takes in the ID, the time of the last change and the read-only state, so a change
    // in any of them makes the preview load again.
    return MakeItemStamp(Item, Item->idItem(), Item->LastChanged(), Item->GetReadOnly(), QString());
}

// True when nothing is loaded, no event has the focus or another one has it. For the same event
// the stamps decide.
bool TTasksForm::PreviewNeedsReload() {
    TBaseTask* item = FocusedEvent();
    if (!FPreviewLoaded || !item || item->idItem() != PreviewItemID) return true;
    return !SameItemStamp(MakePreviewStamp(item), FPreviewStamp);
}

// Shows the focused event in the pane below the list. Without Force, an event already shown is
// left alone, which spares the attachments and links from being loaded again.
void TTasksForm::LoadPreview(bool Force) {
    // A delayed preview still waiting is stopped, as this call does its work.
    if (Services && Services->ShowTaskTimer) Services->ShowTaskTimer->stop();
    // Only the list view shows the pane.
    if (FTasksViewMode == 4) CreatePreviewContents();
    // The attachment list or the tiles, by the module's setting.
    SelectAttachmentsView(PreviewPnl, vmCalendar, false);
    TBaseTask* item = FocusedEvent();
    // The contents exist only once the list view has been used, so the other modes must stop here
    // before NotesMem is touched.
    if (FTasksViewMode != 4) return;
    const qint64 id = item ? item->idItem() : 0;
    if (id == PreviewItemID && !Force) return;
    // Notes typed for the item shown so far are kept before another one loads.
    NotesMemExit();
    // Changed only after NotesMemExit has run, because that method stores the typed notes under
    // the old ID.
    PreviewItemID = id;
    FPreviewLoaded = true;
    FPreviewStamp = MakePreviewStamp(item);
    ++FPreviewLoads;
    NotesMem->setEnabled(item != nullptr);
    if (item) {
        NotesMem->SetText(item->TextHTML());
        NotesMem->RichViewEdit()->setReadOnly(item->GetReadOnly());
        // Putting a text into the editor may mark it as modified. Without this reset, NotesMemExit
        // would store notes that the user had not touched.
        NotesMem->RichViewEdit()->document()->setModified(false);
        AttachmFrame2->Load(*item, item->GetReadOnly(), false);
        AttachmFrame1->Load(*item, item->GetReadOnly(), false);
        if (IMainWindow* main = TasksMainForm()) main->ItemsHistoryAdd(item->idItem());
    } else {
        NotesMem->SetText(QString());
        NotesMem->RichViewEdit()->document()->setModified(false);
        AttachmFrame2->Done();
        AttachmFrame1->Done();
    }
    if (LinksFrame1) {
        if (item) LinksFrame1->LoadPanel(item, QString(), false, true, 0);
        else LinksFrame1->DonePanel();
    }
    ForTagsPnl->setVisible(item != nullptr);
    // A read-only event shows its tags but has no button to edit them.
    TagsBtn->setVisible(item && !item->GetReadOnly());
    TagsFrameNew->UpdateTags(item, item && item->GetReadOnly(), PreviewPnl, true);
    if (Services) Services->UpdateTabButtons();
}

// Stores the notes typed in the preview. It is called when the editor loses the focus, before
// another event loads and from SaveData, and returns at once if nothing was typed.
void TTasksForm::NotesMemExit() {
    if (FTasksViewMode != 4 || !NotesMem || !NotesMem->RichViewEdit()->document()->isModified()) return;
    // The markup is read while the editor still counts as changed.
    const QString markup = NotesMem->GetText();
    // Reset before the steps below, which may ask the user something: if the focus change calls
    // this method again, it finds nothing to store.
    NotesMem->RichViewEdit()->document()->setModified(false);
    // The event may have left the list since it was shown; its notes then have no place to go and
    // are not stored.
    TBaseTask* item = PreviewItemID ? static_cast<TBaseTask*>(Tasks().FindItem(PreviewItemID)) : nullptr;
    if (!item || item->GetReadOnly()) return;
    // The question comes before the event is stored, while the mail goes out after it, so the
    // invitation carries the new notes.
    const int answer = AskSendInvitations(item, true);
    item->SetTextHTML(markup);
    item->Store(false);
    // The kind is tested before the cast, since the list can hold items that are not a TTask.
    if (item->OwnKind() == itTask && TasksFormParts().AddGoogleMeetLink &&
        static_cast<TTask*>(item)->GoogleMeeting().startsWith(QStringLiteral("http")))
        TasksFormParts().AddGoogleMeetLink(item->idItem());
    if (answer == 6) MailICalendarUpdate(item, GetParticipantAddresses(item, false), false);
    // Storing alters the time of the last change. A new stamp keeps this window's own save from
    // looking like a foreign one and reloading the editor.
    FPreviewStamp = MakePreviewStamp(item);
}

void TTasksForm::CustomzToolbar() {
    if (TasksFormParts().CustomizeToolbar) TasksFormParts().CustomizeToolbar(*this);
}

// ---- Status text, language, colours ------------------------------------------------------

void TTasksForm::UpdateStatusText() {
    double duration = 0;
    double selectedDuration = 0;
    if (FTasksViewMode == 4) {
        if (EventList) {
            duration = EventList->ItemsDuration(false);
            selectedDuration = EventList->ItemsDuration(true);
        }
    } else if (TasksSource) {
        for (int i = 0; i < TasksSource->Count(); ++i) {
            TSPPlanItem* p = TasksSource->Items(i);
            if (TBaseTask* item = ItemOfPlanItem(p)) {
                // Times are counted in days, so an event of an hour and a half adds 0.0625.
                const double d = item->EndTime() - item->StartTime();
                duration += d;
                if (FActivePlanner && FActivePlanner->IsItemSelected(p)) selectedDuration += d;
            }
        }
    }
    const int shown = ShownItemCount(false);
    if (FindCB) {
        const QString findText = FindCB->text();
        SetFindResultLabel(FindLbl, findText, shown, false);
        QPalette palette = FindCB->palette();
        // The text turns red when a search that is not blank leaves no events; otherwise it takes
        // the program's normal text colour again.
        palette.setColor(QPalette::Text, shown == 0 && !findText.trimmed().isEmpty()
                                             ? QColor(Qt::red)
                                             : QApplication::palette().color(QPalette::Text));
        FindCB->setPalette(palette);
    }
    const QString gap = QStringLiteral("      ");
    QString status;
    if (Settings::Statusbar::ItemsInViewShow.Get()) status = GetLangStr(244).replace(QStringLiteral("%d"), QString::number(shown));
    if (Settings::Statusbar::DurationShow.Get() && duration != 0)
        status += gap + GetLangStr(838) + QStringLiteral(": ") + DurationToText(duration, false);
    // The number of selected events appears from two upwards, and their total duration only beside
    // it.
    const int selected = SelectedCount();
    if (Settings::Statusbar::SelectedInViewShow.Get() && selected > 1) {
        status += gap + GetLangStr(1725) + QStringLiteral(": ") + QString::number(selected);
        if (Settings::Statusbar::DurationShow.Get() && selectedDuration != 0)
            status += QStringLiteral("  ") + DurationToText(selectedDuration, false);
    }
    // Each part brings its own gap in front. Trimming removes it when the first part is switched
    // off.
    FStatusText = status.trimmed();
    // The status bar is shared by the modules, so it is written only while this one is active.
    // FStatusText keeps the text in any case.
    if (IMainWindow* main = TasksMainForm())
        if (main->ActiveForm() == this)
            if (QLabel* panel = main->StatusPanel(1)) {
                panel->setText(FStatusText);
                main->StatusBar1Resize(nullptr);
            }
}

void TTasksForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    // The view actions are captioned with their commands' names.
    const std::pair<int, int> views[] = {{0, 300}, {1, 301}, {2, 302}, {3, 303}, {4, 304}, {10, 308}};
    // The pointers in this method are tested one by one, because FormCreate calls it before the
    // preview frames exist, and it runs again at a change of language.
    for (const auto& [mode, text] : views)
        if (QAction* a = ViewActions.value(mode)) a->setText(GetLangStr(text));
    if (TodayAct) TodayAct->setText(GetLangStr(305));
    if (TodayBtn) TodayBtn->setText(GetLangStr(305));
    if (GoToDateAct) GoToDateAct->setText(GetLangStr(306));
    // A label here has no use for the access-key mark, so the ampersand is taken out of the text.
    if (FromLbl) FromLbl->setText(GetLangStr(897).remove(QLatin1Char('&')));
    if (ToLbl) ToLbl->setText(GetLangStr(898).remove(QLatin1Char('&')));
    for (TCheckDateEdit* e : {FromDateDTP, ToDateDTP})
        if (e) e->Localize();
    if (MonthTodayModeSMI) {
        MonthTodayModeSMI->setTitle(GetLangStr(1632));
        const QList<QAction*> items = MonthTodayModeSMI->actions();
        for (int i = 0; i < items.size() && i < 3; ++i) items.at(i)->setText(GetLangStr(1633 + i));
    }
    if (TimeScaleTBXMI) {
        const QList<QAction*> items = TimeScaleTBXMI->actions();
        // Five scale names come from texts 819 to 823 by position. The sixth entry, the automatic
        // scale, is captioned separately below.
        for (int i = 0; i < items.size() && i < 5; ++i) items.at(i)->setText(GetLangStr(819 + i));
        if (items.size() > 5) items.at(5)->setText(GetLangStr(1564));
    }
    if (HideComplAct) HideComplAct->setText(GetLangStr(307));
    if (FilterMenuBarSMI) FilterMenuBarSMI->setTitle(GetLangStr(1924));
    if (TagsBtn) TagsBtn->setText(QString());
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    if (AttachmFrame1) AttachmFrame1->LanguageChanged();
    if (AttachmFrame2) AttachmFrame2->LanguageChanged();
    if (Services) Services->UpdateTabButtons();
    if (QuickAddBarAct) QuickAddBarAct->setText(GetLangStr(1670));
    if (AddAct) AddAct->setText(GetLangStr(309));
    // The toolbar's edit button is the Edit menu's command.
    if (EditTBAct) EditTBAct->setText(GetLangStr(373));
    // The caption depends on the period and the view, so it is left until FView exists.
    if (FView) UpdateNavigationCaption();
    UpdateDurationBar();
}

void TTasksForm::UpdateColors() {
    const bool dark = DarkStyleActive();
    // A palette colour shows on a plain widget only if it fills its own background, so both are
    // set together. Missing widgets are passed over.
    auto fill = [](QWidget* W, QColor C, QPalette::ColorRole Role) {
        if (!W) return;
        QPalette p = W->palette();
        p.setColor(Role, C);
        W->setPalette(p);
        W->setAutoFillBackground(true);
    };
    if (WeekLab) {
        QPalette p = WeekLab->palette();
        // Muted, yet readable on the navigation bar in either theme.
        p.setColor(QPalette::WindowText, dark ? QColor(0xA8, 0xA8, 0xA8) : QColor(0x5F, 0x5F, 0x5F));
        WeekLab->setPalette(p);
    }
    fill(CalendarPan, dark ? QColor(0x1F, 0x1F, 0x1F) : QColor(0xFA, 0xFA, 0xFA), QPalette::Window);
    fill(CalendarsVT, dark ? QColor(0x14, 0x14, 0x14) : QColor(0xF3, 0xF2, 0xF1), QPalette::Base);
    UpdateDurationBar();
}

// ---- Registration ---------------------------------------------------------------------

void InstallCalendarModule() {
    // The callbacks and hooks are installed before the module is registered, so a window made by
    // the factory finds them in place.
    InstallTasksFormParts();
    TTasksForm::InstallEventActions();
    InstallPlannerDrawingHooks();
    InstallWeatherServices();
    // Registers a way to create the window, not the window itself; the form is made when the
    // factory is called, and the parent passed in then owns it.
    RegisterModuleForm(vmCalendar, [](QWidget* Parent) -> TSyncForm* { return new TTasksForm(Parent); });
}
