// The events pane's life cycle, its module slots, the day window, the
// loading of its days and how it follows changes of the database.
#include "modules/today/TasksSubFrm.h"
#include "modules/today/ToDosSubFrm.h"

#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FindExpression.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/ShellServices.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/weather/WeatherData.h"
#include "modules/calendar/weather/WeatherService.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QCoreApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <unordered_set>

// One flag for each kind of host, indexed by HostKind(). True means events changed since that pane
// last completed a refresh. Both start true, so the first look at either pane finds a refresh due;
// RefreshCompleted clears just the entry of its own pane.
bool TTasksSubForm::EventsChanged[2] = {true, true};
// Indexed like EventsChanged. BuildDays reloads the categories of the task list when its entry is
// true and clears it, so a hidden pane catches up at its next rebuild.
bool TTasksSubForm::CategoriesChanged[2] = {true, true};
// A running count of noticed event changes. StartRefresh notes it and RefreshCompleted compares it
// for equality to learn whether something changed while the thread was reading.
quint64 TTasksSubForm::EventsChangeCount = 0;
quint64 TTasksSubForm::OfferedChangeCount = 0;
// The tick of the last check-box toggle, shared by both panes. TasksVTDblClick ignores a double
// click that comes within TasksSubDblClickGuard of it.
quint64 TTasksSubForm::LastCheckTick = 0;
// A reference to the pointer held by TToDosSubForm, not a second pointer: setting it through
// either class is seen by both. LoadList posts its "list rebuilt" event there.
QPointer<QWidget>& TTasksSubForm::TodayWindow = TToDosSubForm::TodayWindow;
// Set at the end of the constructor. As a QPointer it turns null by itself when the pane is
// destroyed, which is why TasksSubFrmAlert can test it and no destructor has to reset it.
QPointer<TTasksSubForm> TTasksSubForm::TodayPane;
QPointer<TTasksSubForm> TTasksSubForm::SidePane;
// When set, this replaces the test of view mode and visibility in PaneActive and the view mode
// test in TasksVTChange. A hidden main window still makes the pane inactive in PaneActive before
// the hook is asked.
std::function<bool()> TTasksSubForm::TodayPaneActiveHook;
std::function<bool()> TTasksSubForm::SidePaneActiveHook;
std::function<int(TBaseTask&, TDateTime, TDateTime, TUndoStack*)> TTasksSubForm::MoveEventTimesHook;
std::function<void(TBaseTask&, TUndoStack*)> TTasksSubForm::EditTaskHook;
std::function<void(TDateTime, TDateTime, TUndoStack*)> TTasksSubForm::OpenNewEventEditorHook;
std::function<void(qint64)> TTasksSubForm::GoToItemHook;
std::function<bool(const QString&)> TTasksSubForm::OpenLinkHook;
std::function<void(TDateTime)> TTasksSubForm::ShowCalendarDateHook;
std::function<void(TTasksSubForm&)> TTasksSubForm::RequestWeatherHook;
std::function<void(TTasksSubForm&)> TTasksSubForm::CancelWeatherRequestsHook;
std::function<int(TBaseTask&)> TTasksSubForm::AskSendInvitationsHook;
std::function<void(const QString&, const QStringList&)> TTasksSubForm::SendInvitationsHook;
std::function<void(TBaseTask&)> TTasksSubForm::AddGoogleMeetLinkHook;
std::function<Qt::KeyboardModifiers()> TTasksSubForm::ModifiersHook;

namespace {

// A double click this soon after a check-box click is the check box's.
constexpr quint64 TasksSubDblClickGuard = 1000;

// One handler serves both panes: the event names of events and categories.
void TasksSubFrmAlert(const QString& EventName) {
    if (EventName == u"TASK") ++TTasksSubForm::EventsChangeCount;
    for (TTasksSubForm* pane : {TTasksSubForm::TodayPane.data(), TTasksSubForm::SidePane.data()})
        if (pane) pane->TasksEventAlert(EventName);
    // A living pane sets the flags for both hosts in TasksEventAlert. Without any pane nobody
    // would, and a pane created later would take old data for current, so the handler sets them
    // here.
    if (!TTasksSubForm::TodayPane && !TTasksSubForm::SidePane) {
        if (EventName == u"TASK") TTasksSubForm::EventsChanged[0] = TTasksSubForm::EventsChanged[1] = true;
        else if (EventName == u"CATEGORY")
            TTasksSubForm::CategoriesChanged[0] = TTasksSubForm::CategoriesChanged[1] = true;
    }
}

// What decides which calendars the calendars submenu offers changed.
void TasksSubFrmOfferedAlert(const QString&) {
    ++TTasksSubForm::OfferedChangeCount;
}

// Callers test the result for null, so the pane also works without a main window; keep that test
// in new code.
IMainWindow* TasksSubMainForm() {
    return ShellMainWindow();
}

// The delegate paints and measures through the pane, and opens the pane's
// title editor; a click on a check box toggles it through the pane.
class TTasksSubDelegate : public TVTEditDelegate {
public:
    TTasksSubDelegate(TTasksSubForm& Form, TTasksSubTree* Tree)
        : TVTEditDelegate(Tree,
                          [&Form](QAbstractItemView*, const QModelIndex& Node,
                                  int Column) -> std::unique_ptr<TVTCustomEditor> {
                              // A null editor is how the refusal reaches the view: TasksVTEditing
                              // allows just column 1 of the focused item, and not when that item
                              // is read-only.
                              if (!Form.TasksVTEditing(Node, Column)) return nullptr;
                              return Form.TasksVTCreateEditor(Node);
                          }),
          FForm(Form) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        FForm.TasksVTPaintCell(*Painter, Option, Index);
    }
    // A node is measured whole, once: the row takes the tallest column,
    // and column 1 adds nothing to column 0's height.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        if (Index.column() != 0) return QSize(Option.rect.width(), 0);
        return QSize(Option.rect.width(), FForm.MeasuredNodeHeight(Index));
    }
    bool editorEvent(QEvent* Event, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex& Index) override {
        const QEvent::Type type = Event->type();
        if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonPress &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton) return false;
        // The box belongs to column 0, but the event may come for either column, so the index is
        // moved there first. The rectangle is in viewport coordinates, like the mouse position.
        const QRect box = FForm.CheckBoxRect(Index.siblingAtColumn(0));
        if (box.isEmpty() || !box.contains(mouse->position().toPoint())) return false;
        // The release toggles, not the press, so one click toggles once. The press in the box
        // still returns true, which tells the view that it is used and keeps it from starting the
        // title editor.
        if (type == QEvent::MouseButtonRelease) FForm.ToggleCheck(Index.siblingAtColumn(0));
        return true;
    }

private:
    TTasksSubForm& FForm;
};

// Items are the children of a day header, while headers and day ends stand at the top level. Both
// the depth and the mark in column 0 must agree, so the test works for an index of either column.
bool TasksSubIsItem(const QModelIndex& Node) {
    return Node.isValid() && Node.parent().isValid() && NodeMark(Node.siblingAtColumn(0)) == TasksNodeItem;
}

} // namespace

TTasksSubForm* TodayTasksSubFormInstance() {
    return TTasksSubForm::TodayPane;
}

TTasksSubForm* SideTasksSubFormInstance() {
    return TTasksSubForm::SidePane;
}

// Until this has run, the two weather hooks set here are empty; UpdateWeather and FormDestroy test
// them and then do nothing.
void InstallTasksSubForm() {
    TTasksSubForm::InstallCalendarDrops();
    // The forecast comes from the weather service; a pane being destroyed
    // takes back what it asked for.
    TTasksSubForm::RequestWeatherHook = [](TTasksSubForm& Pane) {
        // The data may be delivered after the pane is gone. The guarded pointer covers that,
        // besides the cancelling that FormDestroy does through the second hook.
        QPointer<TTasksSubForm> pane(&Pane);
        StartWeatherUpdate(&Pane, [pane](std::unique_ptr<TWeatherData> Data) {
            if (pane) pane->WeatherArrived(std::move(Data));
        });
    };
    TTasksSubForm::CancelWeatherRequestsHook = [](TTasksSubForm& Pane) { CancelWeatherDeliveries(&Pane); };
}

// ---- The tree ---------------------------------------------------------------------------

TTasksSubTree::TTasksSubTree(TTasksSubForm& Form, QWidget* Parent) : QTreeView(Parent), FForm(&Form) {
    setObjectName(QStringLiteral("TasksVT"));
    setHeaderHidden(true);
    // Rows differ in height: the delegate's sizeHint measures every node on its own, which uniform
    // heights would bypass.
    setUniformRowHeights(false);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive just while a button is held, and TasksVTMouseMove would not
    // learn of plain hovering.
    setMouseTracking(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // The user can neither fold nor unfold a day. BuildDays expands the headers from code, which
    // this setting does not prevent.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed must stay in this set, as EditByKey passes it as its trigger and the view
    // refuses a trigger that is not enabled. A double click is left out because TasksVTDblClick
    // handles it.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// visualRect covers a single cell; the result is stretched over the viewport's width, so it is the
// same for both columns. A node that is not laid out gives an empty rectangle.
QRect TTasksSubTree::RowRect(const QModelIndex& Node) const {
    const QRect item = visualRect(Node);
    if (!item.isValid()) return QRect();
    return QRect(0, item.top(), viewport()->width(), item.height());
}

// Opens the protected edit() to the pane. The key event goes along so that the character that
// started the editing is also the first one typed into the editor.
bool TTasksSubTree::EditByKey(const QModelIndex& Node, QKeyEvent* Event) {
    return edit(Node, QAbstractItemView::AnyKeyPressed, Event);
}

void TTasksSubTree::ResetNodeHeights() {
    // Must come before the heights are asked for again: it drops the cached heights if the width,
    // the font or a display setting changed, and MeasuredNodeHeight would otherwise return the old
    // ones.
    FForm->CheckMeasureKey();
    ::ResetNodeHeights(this);
}

QItemSelectionModel::SelectionFlags TTasksSubTree::selectionCommand(const QModelIndex& Index,
                                                                    const QEvent* Event) const {
    // Day headers and day ends are never selected.
    if (Index.isValid() && !TasksSubIsItem(Index)) return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(Index, Event);
}

void TTasksSubTree::mousePressEvent(QMouseEvent* Event) {
    FPressed = indexAt(Event->position().toPoint());
    // A right click that opened the weather menu goes no further, so it changes neither the
    // selection nor the focused node.
    if (Event->button() == Qt::RightButton && FForm->TasksVTWeatherRightClick(Event->position().toPoint())) return;
    QTreeView::mousePressEvent(Event);
}

void TTasksSubTree::mouseReleaseEvent(QMouseEvent* Event) {
    // The base class goes first, as it passes the release to the delegate, which may toggle a
    // check box. The toggle posts its reload instead of running it, so the node under the mouse
    // still exists for TasksVTClick.
    QTreeView::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton) FForm->TasksVTClick(Event->position().toPoint(), Event->modifiers());
}

void TTasksSubTree::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(Event);
        return;
    }
    // The base class is not called for the left button: its own double-click handling is replaced
    // by TasksVTDblClick, which tells check box, item and empty space apart.
    FForm->TasksVTDblClick(Event->position().toPoint());
}

void TTasksSubTree::mouseMoveEvent(QMouseEvent* Event) {
    FForm->TasksVTMouseMove(Event->position().toPoint());
    QTreeView::mouseMoveEvent(Event);
}

void TTasksSubTree::keyPressEvent(QKeyEvent* Event) {
    if (FForm->TasksVTKeyDown(Event)) return;
    QTreeView::keyPressEvent(Event);
}

void TTasksSubTree::contextMenuEvent(QContextMenuEvent* Event) {
    const QPoint pos = viewport()->mapFromGlobal(Event->globalPos());
    FForm->TaskPMPopup(pos);
    if (FForm->TaskPM) FForm->TaskPM->popup(Event->globalPos());
}

void TTasksSubTree::paintEvent(QPaintEvent* Event) {
    QTreeView::paintEvent(Event);
    // Opened after the base class has finished with its own painter, since a widget takes one
    // painter at a time. What is drawn here lies on top of the rows.
    QPainter painter(viewport());
    FForm->TasksVTAfterPaint(painter);
}

void TTasksSubTree::resizeEvent(QResizeEvent* Event) {
    QTreeView::resizeEvent(Event);
    FForm->TasksVTResize();
}

bool TTasksSubTree::viewportEvent(QEvent* Event) {
    // The point (-1, -1) lies in no node, so leaving the tree takes the same path as moving to a
    // place without a node.
    if (Event->type() == QEvent::Leave) FForm->TasksVTMouseMove(QPoint(-1, -1));
    return QTreeView::viewportEvent(Event);
}

void TTasksSubTree::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    FForm->TasksVTDrawRow(*Painter, Option, Index);
}

void TTasksSubTree::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    // The focus stays on item nodes.
    if (Current.isValid() && !TasksSubIsItem(Current)) {
        // Sends the focus back to the item it came from, or to nothing. This calls currentChanged
        // again, but the new current node is an item or invalid, so the second call goes straight
        // to the base class. NoUpdate leaves the selection as it is.
        selectionModel()->setCurrentIndex(TasksSubIsItem(Previous) ? Previous : QModelIndex(),
                                          QItemSelectionModel::NoUpdate);
        return;
    }
    QTreeView::currentChanged(Current, Previous);
}

void TTasksSubTree::selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) {
    QTreeView::selectionChanged(Selected, Deselected);
    FForm->TasksVTChange();
}

// ---- Creation and life cycle ------------------------------------------------------------

TTasksSubForm::TTasksSubForm(QWidget* Parent, bool TodayHost) : TSyncForm(Parent), FTodayHost(TodayHost) {
    setObjectName(QStringLiteral("TasksSubForm"));
    // Runs before the pane is entered in TodayPane or SidePane. FormCreate throws without an open
    // database, and the static pointer then never gets to see the half-built pane.
    FormCreate();
    (TodayHost ? TodayPane : SidePane) = this;
}

TTasksSubForm::~TTasksSubForm() {
    FormDestroy();
}

void TTasksSubForm::FormCreate() {
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("The events pane needs an open database"));
    BuildControls();
    FCategories = std::make_unique<TCategoryList>(*db);
    FTagsFiltered.clear();
    if (TasksCaptionLbl) {
        QFont f = TasksCaptionLbl->font();
        f.setPixelSize(ScaleByDPI(16));
        TasksCaptionLbl->setFont(f);
    }
    FView = std::make_unique<TTaskView>(*db);
    FRepeatEnds.clear();
    BuildTaskMenu();
    BuildMoreMenu();
    // Changes made elsewhere to events or categories reach the pane.
    db->AddEventAlert(QStringLiteral("TASK,CATEGORY"), &TasksSubFrmAlert);
    db->AddEventAlert(QStringLiteral("CALENDAR,ACCOUNT,TODO"), &TasksSubFrmOfferedAlert);
    // Nothing is loaded yet: the first reload starts a refresh.
    EventsChanged[HostKind()] = true;
    LanguageChanged();
}

void TTasksSubForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopPan = new QWidget(this);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    TopPan->setFixedHeight(ScaleByDPI(32));
    TopPan->hide();
    TasksCaptionLbl = new QLabel(TopPan);
    TasksCaptionLbl->setObjectName(QStringLiteral("TasksCaptionLbl"));
    TasksCaptionLbl->move(ScaleByDPI(12), ScaleByDPI(6));
    MorePB = new QWidget(TopPan);
    MorePB->setObjectName(QStringLiteral("MorePB"));
    TasksVT = new TTasksSubTree(*this, this);
    FTasksModel = new QStandardItemModel(0, 2, this);
    // The model has to be set before the column width below: the header has no section 1 until it
    // knows a model with two columns.
    TasksVT->setModel(FTasksModel);
    TasksVT->setItemDelegate(new TTasksSubDelegate(*this, TasksVT));
    TasksVT->setColumnWidth(1, 532);
    layout->addWidget(TopPan);
    layout->addWidget(TasksVT, 1);
    ScrollTimer = new QTimer(this);
    ScrollTimer->setObjectName(QStringLiteral("ScrollTimer"));
    ScrollTimer->setInterval(25);
    connect(ScrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });
    WeatherPM = new QMenu(this);
    WeatherPM->setObjectName(QStringLiteral("WeatherPM"));
    connect(WeatherPM, &QMenu::aboutToShow, this, [this] { WeatherPMPopup(); });
}

void TTasksSubForm::FormDestroy() {
    // The order matters. Weather deliveries and refresh threads are called off first, as they
    // refer to this pane and its task list; then the list leaves the undo stack. All of it needs
    // FView, so it happens here, before the members are destroyed.
    if (CancelWeatherRequestsHook) CancelWeatherRequestsHook(*this);
    ModuleRefresh::CancelRefreshThreads(&FView->Tasks());
    if (FUndoStack) SetUndoStack(nullptr);
    // The nodes point into the event list: they go first.
    TasksVT->selectionModel()->disconnect(this);
    FTasksModel->clear();
}

void TTasksSubForm::FormShow() {
    if (RefreshNeeded()) StartRefresh();
}

void TTasksSubForm::FormHide() {
    // A refresh cut off here never reaches RefreshCompleted, so neither the change flag nor the
    // loaded range is updated, and the next FormShow starts the refresh again.
    ModuleRefresh::CancelRefreshThreads(&FView->Tasks());
}

void TTasksSubForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    FormShow();
}

void TTasksSubForm::hideEvent(QHideEvent* Event) {
    FormHide();
    TSyncForm::hideEvent(Event);
}

bool TTasksSubForm::event(QEvent* Event) {
    const int type = int(Event->type());
    // Both messages are posted, so a rebuild runs from the event loop after the handler that asked
    // for it has returned, and not while that handler still holds nodes. With the database closed
    // or LoadList at work nothing is done, since both handlers may rebuild the tree.
    if (type == WM_TASKSSUB_SYNCFINISHED || type == WM_TASKSSUB_RELOAD) {
        TDatabase* db = MainDatabase();
        if (!db || !db->Connected() || FLoading) return true;
        if (type == WM_TASKSSUB_SYNCFINISHED) WMSyncFinished();
        else WMReload();
        return true;
    }
    return TSyncForm::event(Event);
}

// Decides whether a change is read now or left for the next showing. A hidden main window settles
// it for both kinds of pane; after that a Today pane also needs the main window to be in the Today
// view, while a side pane just has to be visible.
bool TTasksSubForm::PaneActive() const {
    if (IMainWindow* main = TasksSubMainForm(); main && !main->Widget()->isVisible()) return false;
    if (FTodayHost) {
        if (TodayPaneActiveHook) return TodayPaneActiveHook();
        if (IMainWindow* main = TasksSubMainForm(); main && main->ViewMode() != vmToday) return false;
        return isVisible();
    }
    return SidePaneActiveHook ? SidePaneActiveHook() : isVisible();
}

bool TTasksSubForm::RefreshNeeded() const {
    if (EventsChanged[HostKind()]) return true;
    TDateTime start, end;
    RefreshRange(start, end);
    // A start date of 0 means that no refresh has completed yet, and then there is no range to
    // compare. Otherwise a moved window counts: a side pane loaded for days 100 to 107 and then
    // set to day 101 asks for 101 to 108, so it has to read again.
    return FLastLoadStartDate.Value() != 0 && !(FLastLoadStartDate == start && FLastLoadEndDate == end);
}

// Noticed is the change count from when the refresh began. If it was 7 and an event changed
// meanwhile, the count is now above 7, the flag stays set and the next check finds a refresh due.
// The range is recorded in either case.
void TTasksSubForm::RefreshCompleted(quint64 Noticed, TDateTime Start, TDateTime End) {
    FLastLoadStartDate = Start;
    FLastLoadEndDate = End;
    // A change noticed while the thread ran may be missing from what it read.
    if (Noticed == EventsChangeCount) EventsChanged[HostKind()] = false;
}

// ---- Properties -------------------------------------------------------------------------

void TTasksSubForm::SetUndoStack(TUndoStack* UndoStack) {
    if (UndoStack == FUndoStack) return;
    TTaskList& tasks = FView->Tasks();
    // The list leaves the old stack before it joins the new one, so that no change is recorded
    // twice. With null it stays unregistered, which FormDestroy relies on.
    TUndoStack::UnregisterList(tasks);
    FUndoStack = UndoStack;
    if (FUndoStack) FUndoStack->RegisterList(tasks);
}

// ---- The day window ---------------------------------------------------------------------

int TTasksSubForm::TasksPreview() {
    return std::clamp(int(Settings::Today::TasksPreview), 0, 14);
}

int TTasksSubForm::TasksPreviewPrior() {
    return std::clamp(int(Settings::Today::TasksPreviewPrior), 0, 14);
}

int TTasksSubForm::WorkDaysMask() {
    const int mask = int(Settings::Tasks::WorkDays) & 127;
    // Seven bits, one for each weekday; 127 stands for no restriction and lets the callers skip
    // the weekday test. An empty mask would leave no day to show, so it is read as 127 too.
    return Settings::Tasks::ShowOnlyWorkDays && mask != 0 ? mask : 127;
}

int TTasksSubForm::WorkDayShift(TDateTime Date, int Count) {
    const int mask = WorkDaysMask();
    // Turns a number of shown days into an offset in calendar days. Without a restriction the two
    // are equal: 3 gives 3.
    return mask == 127 ? Count : WorkDayOffset(mask, Date, Count);
}

TDateTime TTasksSubForm::BaseDate() const {
    // In Today mode the clock is read at every call, so after midnight the day window moves by
    // itself and RefreshNeeded sees that the loaded range no longer fits. The side pane uses its
    // own date with the time cut off.
    return TodayMode() ? TDateTime::Today() : FSideBarDate.DatePart();
}

std::vector<int> TTasksSubForm::ShownDayOffsets() const {
    std::vector<int> out;
    if (!TodayMode()) {
        // The side pane shows seven days in a row from its date; neither the preview settings nor
        // the work days apply to it.
        for (int o = 0; o < 7; ++o) out.push_back(o);
        return out;
    }
    const TDateTime d = BaseDate();
    const int mask = WorkDaysMask();
    const int first = WorkDayShift(d, -TasksPreviewPrior());
    // Today itself counts as the first day of the preview, hence the -1. With a preview of 3, 1
    // prior day and no restriction the offsets are -1, 0, 1 and 2. With both settings at 0 the
    // range runs from 0 to -1 and the result is empty, which BuildDays copes with.
    const int last = WorkDayShift(d, TasksPreview() - 1);
    for (int o = first; o <= last; ++o)
        if (mask == 127 || DayInWeekMask(mask, TDateTime(d.Value() + o))) out.push_back(o);
    return out;
}

int TTasksSubForm::DayCount() const {
    return TodayMode() ? int(ShownDayOffsets().size()) : 7;
}

void TTasksSubForm::RefreshRange(TDateTime& Start, TDateTime& End) const {
    const TDateTime d = BaseDate();
    if (!TodayMode()) {
        Start = d;
        End = TDateTime(d.Value() + 7);
        return;
    }
    Start = TDateTime(d.Value() + WorkDayShift(d, -TasksPreviewPrior()));
    // End is exclusive, so here the preview is taken without the -1 of ShownDayOffsets: offsets -1
    // to 2 are read as the range from d - 1 up to d + 3. The two methods must be changed together,
    // or days would be shown that were never read.
    End = TDateTime(d.Value() + WorkDayShift(d, TasksPreview()));
}

// ---- Nodes ------------------------------------------------------------------------------

int TTasksSubForm::NodeKind(const QModelIndex& Node) {
    return NodeMark(Node.siblingAtColumn(0));
}

// The offset is stored at the day header alone. An item goes up to its parent, and a day end goes
// to the row before it, since BuildDays appends header and end in pairs: the end in row 3 belongs
// to the header in row 2. An invalid node gives 0, the base day.
int TTasksSubForm::NodeDayOffset(const QModelIndex& Node) const {
    if (!Node.isValid()) return 0;
    QModelIndex top = Node.siblingAtColumn(0);
    if (top.parent().isValid()) top = top.parent();
    if (NodeMark(top) == TasksNodeDayEnd && top.row() > 0) top = top.siblingAtRow(top.row() - 1);
    return top.data(Qt::UserRole).toInt();
}

TBaseTask* TTasksSubForm::ItemOfNode(const QModelIndex& Node) const {
    if (!TasksSubIsItem(Node)) return nullptr;
    return dynamic_cast<TBaseTask*>(NodeObject(Node.siblingAtColumn(0)).Item);
}

TDateTime TTasksSubForm::NodeDate(const QModelIndex& Node) const {
    // No node, as after a double click on empty space, means today, in the side pane as well, and
    // not the pane's base date.
    if (!Node.isValid()) return TDateTime::Today();
    return TDateTime(BaseDate().Value() + NodeDayOffset(Node));
}

// Returns an invalid index when the day has no header, for instance a day off that the work day
// setting leaves out.
QModelIndex TTasksSubForm::DayHeaderNode(int Offset) const {
    for (int r = FTasksModel->rowCount() - 1; r >= 0; --r) {
        const QModelIndex top = FTasksModel->index(r, 0);
        if (NodeMark(top) == Offset + TasksNodeDayHeaderBase) return top;
    }
    return QModelIndex();
}

TBaseTask* TTasksSubForm::FocusedItem() const {
    return ItemOfNode(TasksVT->currentIndex());
}

int TTasksSubForm::SelectedNodeCount() const {
    return int(TasksVT->selectionModel()->selectedRows(0).size());
}

// ---- Slots ------------------------------------------------------------------------------

void TTasksSubForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    if (TasksCaptionLbl) {
        TasksCaptionLbl->setText(GetLangStr(121).toUpper());
        // The label is placed with move(), not by a layout, so it has to be fitted to its new text
        // by hand.
        TasksCaptionLbl->adjustSize();
    }
    LocalizeCommands();
    UpdateColumn0Width();
}

void TTasksSubForm::UpdateData() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // One registration per connection: a database opened again needs it anew.
    db->AddEventAlert(QStringLiteral("TASK,CATEGORY"), &TasksSubFrmAlert);
    db->AddEventAlert(QStringLiteral("CALENDAR,ACCOUNT,TODO"), &TasksSubFrmOfferedAlert);
    // Check boxes only in Today mode; weather only there.
    FCheckBoxes = TodayMode();
    if (TodayMode()) UpdateWeather();
    // The list font and the default node height.
    const QScreen* screen = this->screen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    int size = IMainWindow::ValidFontSize(Settings::Layout::FontSize, dpi);
    if (!TodayMode() && Settings::Layout::SubFormSmallFont) size = std::max(size - 2, 1);
    QFont f = TasksVT->font();
    f.setPointSize(size);
    TasksVT->setFont(f);
    const int textHeight = QFontMetrics(f, TasksVT).height();
    FDefaultNodeHeight = IMainWindow::RowMetrics(textHeight, size, dpi).TreeRow;
    if (FDefaultNodeHeight <= 0) FDefaultNodeHeight = textHeight + 6;
    // Centres one line of text in a default row: a height of 24 with text 16 high leaves 4 above
    // it. Both values are part of the measuring key, so they have to be settled before the list is
    // built.
    FTopMargin = (FDefaultNodeHeight - textHeight) / 2;
    UpdateColumn0Width();
    if (AdjustDates) AdjustDates->setShortcut(ShortCutToKeySequence(GetShortCut(711, true)));
    FView->Load(0);
    if (!TodayMode()) {
        FView->Calendars().LoadAll();
        LoadList(GetSelection(false));
        // A pane whose host is hidden (another pane chosen in a switchable
        // side bar) reads nothing now: its showing starts the refresh.
        // Reading a week of events on every module switch slowed the module
        // shown beside it.
        if (PaneActive() && (RefreshNeeded() || FLastLoadStartDate.Value() == 0)) StartRefresh();
        return;
    }
    // What the view already holds is listed at once; the refresh started afterwards works in a
    // thread and brings its changes through WMSyncFinished.
    LoadList(GetSelection(false));
    if (RefreshNeeded()) StartRefresh();
    const std::pair<QAction*, int> keys[] = {{ShowInSch, 403}, {ReadOnly, 706}, {AccessToggle, 707}};
    for (const auto& [action, id] : keys)
        if (action) action->setShortcut(ShortCutToKeySequence(GetShortCut(id, true)));
}

void TTasksSubForm::SaveData() {
    // Ends an open title editor through the delegate that created it. Without an editor there is
    // nothing to do here, as the other edits in this pane store their item themselves.
    if (!TasksVT->Editing()) return;
    if (auto* delegate = dynamic_cast<TVTEditDelegate*>(TasksVT->itemDelegate()))
        if (TVTCustomEditor* editor = delegate->CurrentEditor()) delegate->EndEdit(editor);
}

QString TTasksSubForm::GetSelection(bool ForEdit) {
    return GetSelectedIDs(TasksVT, ForEdit, true);
}

QString TTasksSubForm::GetDisplayed() {
    return GetTreeIDs(TasksVT);
}

void TTasksSubForm::AddTag(const QString& TagName) {
    if (!FocusedItem()) return;
    FView->Tasks().AddTag(TagName, GetSelection(true));
    FView->Tasks().Store(false, true);
}

void TTasksSubForm::SelectRecords(const QString& IDs) {
    // Only a selection that adds something: the Today panes would mirror
    // each other back and forth otherwise.
    const std::unordered_set<qint64> wanted = [&IDs] {
        std::unordered_set<qint64> out;
        for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) out.insert(id.trimmed().toLongLong());
        return out;
    }();
    // Turns true at the first listed node that is wanted but not selected. Ids this pane does not
    // list are passed over, so they alone never cause a new selection.
    bool unselected = false;
    QItemSelectionModel* selection = TasksVT->selectionModel();
    for (int r = 0; r < FTasksModel->rowCount() && !unselected; ++r) {
        const QModelIndex top = FTasksModel->index(r, 0);
        for (int c = 0; c < FTasksModel->rowCount(top); ++c) {
            const QModelIndex node = FTasksModel->index(c, 0, top);
            TBaseTask* item = ItemOfNode(node);
            if (item && wanted.count(item->idItem()) && !selection->isSelected(node)) {
                unselected = true;
                break;
            }
        }
    }
    if (unselected) SelectNodesByIDs(TasksVT, IDs);
}

void TTasksSubForm::UpdateWeather() {
    if (RequestWeatherHook) RequestWeatherHook(*this);
}

// ---- Loading ----------------------------------------------------------------------------

void TTasksSubForm::StartRefresh() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return;
    TDateTime start, end;
    RefreshRange(start, end);
    // Noted before the thread starts, so that a change made while it reads makes the counts
    // differ. The members serve WMSyncFinished, while the callback below carries its own copies,
    // because a later StartRefresh overwrites the members.
    FRefreshNoticed = EventsChangeCount;
    FRefreshStart = start;
    FRefreshEnd = end;
    // A refresh that finds the pane current says so: the flag clears and
    // the next showing reads nothing.
    const QPointer<TTasksSubForm> self(this);
    ModuleRefresh::StartRefreshThread(FView->Tasks(), this, start, end, [self, noticed = FRefreshNoticed, start, end] {
        if (self) self->RefreshCompleted(noticed, start, end);
    });
}

// Rebuilds the whole tree from the items the view holds; it reads no events itself. The calendars
// are loaded first because PassesFilters asks whether an item's calendar is selected.
void TTasksSubForm::LoadList(const QString& SelectIDs) {
    FView->Calendars().LoadAll();
    // While this is set, TasksVTChange mirrors no selection and the posted messages do nothing.
    // TFinish resets it and turns painting on again on every way out, an exception included, so
    // the tree cannot stay frozen.
    FLoading = true;
    struct TFinish {
        TTasksSubForm& Form;
        ~TFinish() {
            Form.FLoading = false;
            Form.TasksVT->setUpdatesEnabled(true);
            if (Form.TodayMode() && TodayWindow)
                QCoreApplication::postEvent(TodayWindow, new QEvent(QEvent::Type(1227)));
        }
    } finish{*this};
    ClearHintCaches();
    FRepeatEnds.clear();
    if (!SelectIDs.isEmpty()) {
        bool ok = false;
        const qint64 id = SelectIDs.trimmed().toLongLong(&ok);
        // One single id is taken over: "15" gives 15, while "15,18" is not a number and gives 0,
        // which selects nothing. An empty text skips this and keeps the id set before;
        // TasksVTChecked uses that to find its item again after the posted reload.
        FSelectedID = ok ? id : 0;
    }
    // Some item is listed: the scroll position is kept.
    bool listed = FTasksModel->rowCount() > 2 * DayCount();
    for (int r = 0; r < FTasksModel->rowCount() && !listed; ++r) listed = FTasksModel->hasChildren(FTasksModel->index(r, 0));
    if (listed)
        Offset = QPoint(TasksVT->horizontalScrollBar()->value(), TasksVT->verticalScrollBar()->value());
    TasksVT->setUpdatesEnabled(false);
    // Cleared before the rows go, as the selection model would otherwise move the focus along to a
    // neighbouring row while they are removed.
    TasksVT->selectionModel()->clear();
    FTasksModel->removeRows(0, FTasksModel->rowCount());
    BuildDays();
    ++FLoadCount;
    QModelIndex base;
    for (int r = FTasksModel->rowCount() - 1; r >= 0; --r) {
        const QModelIndex top = FTasksModel->index(r, 0);
        // A day end carries no offset of its own and would read as 0, the same as the base day, so
        // it has to be skipped. If the base day is not shown, base stays invalid and just the
        // saved scroll position applies.
        if (NodeMark(top) == TasksNodeDayEnd) continue;
        if (top.data(Qt::UserRole).toInt() == 0) {
            base = top;
            break;
        }
    }
    // The heights come first: the range of the scroll bars depends on them, and an offset set
    // earlier would be cut to a wrong range. The scrollTo calls below then bring the focused item
    // or the base day into view.
    TasksVT->ResetNodeHeights();
    TasksVT->horizontalScrollBar()->setValue(Offset.x());
    TasksVT->verticalScrollBar()->setValue(Offset.y());
    if (TasksVT->currentIndex().isValid()) TasksVT->scrollTo(TasksVT->currentIndex());
    else if (base.isValid()) TasksVT->scrollTo(base);
}

// The day runs from t up to, but not including, t + 1. For day 100 an event from 99.5 to 100 is
// out, as it ends at midnight, but one from 100 to 100 is in, because a zero-length event at
// midnight would otherwise appear on no day. An event from 100.75 to 101.25 is shown on days 100
// and 101.
bool TTasksSubForm::PassesDayRules(TBaseTask& Item, TDateTime Day) {
    const double t = Day.Value();
    const double start = Item.CalendarStartTime().Value();
    const double end = Item.CalendarEndTime().Value();
    if (!(end > t || (end == t && end == start))) return false;
    return start < t + 1;
}

bool TTasksSubForm::PassesFilters(TBaseTask& Item) const {
    if (!MatchesTagFilter(FTagsFiltered, Item.GetTags())) return false;
    if (HidePrivateInModule[miToday] && Item.GetStatus() == isPrivate) return false;
    if (Item.Completion() == 100 && Settings::Today::TasksHideCompl) return false;
    const QStringList& categories = FView->ShowCategories();
    // Categories are compared as texts of their ids. An empty list means no restriction, not that
    // nothing passes.
    if (!categories.isEmpty() && !categories.contains(QString::number(Item.Category().idCategory()))) return false;
    // A to-do shown in the calendar belongs to the calendar of scheduled
    // to-dos, which the calendars menu offers like any other.
    // (without that calendar, or while it is not listed, nothing hides them).
    if (Item.idCalendar() == 0 && Item.OwnKind() == itToDo) {
        const qint32 idToDos = FView->Tasks().ToDosidCalendar();
        TCalendarList* calendars = FView->Tasks().Calendars();
        auto* scheduled =
            idToDos != 0 && calendars ? static_cast<TCalendar*>(calendars->FindItem(idToDos)) : nullptr;
        return !scheduled || scheduled->Selected();
    }
    // Any other item needs a calendar that is found and selected: with the id 0, or without the
    // calendar object, it is not shown.
    TCalendar* calendar = Item.idCalendar() != 0 ? Item.Calendar() : nullptr;
    return calendar && calendar->Selected();
}

// ---- Node heights ----------------------------------------------------------------------

void TTasksSubForm::CheckMeasureKey() {
    // Everything outside the item itself on which a measured height depends. A setting that newly
    // influences TasksVTMeasureItem has to be added here, or rows would keep the height measured
    // under its old value.
    const QList<int> key{TasksVT->viewport()->width(),
                         TasksVT->font().pointSize(),
                         FDefaultNodeHeight,
                         FTopMargin,
                         TodayMode() ? 1 : 0,
                         Settings::Options::TodayTasksHideTags ? 1 : 0,
                         int(Settings::Options::HideTags.Get()),
                         int(Settings::Tasks::DisplCat),
                         int(Settings::ToDos::DisplCat)};
    if (key == FMeasureKey) return;
    FMeasureKey = key;
    FMeasuredHeights.clear();
}

int TTasksSubForm::MeasuredNodeHeight(const QModelIndex& Node) {
    // Day nodes are cheap and depend on their neighbours: always measured.
    TBaseTask* item = ItemOfNode(Node);
    if (!item) return TasksVTMeasureItem(Node);
    // An item's height follows its own data and the measuring key: an
    // unchanged item keeps the height it was measured with.
    const auto found = FMeasuredHeights.constFind(item);
    if (found != FMeasuredHeights.constEnd() && found->Stamp == item->LastChanged().Value() &&
        found->ID == item->idItem())
        return found->Height;
    const int height = TasksVTMeasureItem(Node);
    FMeasuredHeights.insert(item, {item->idItem(), item->LastChanged().Value(), height});
    return height;
}

bool TTasksSubForm::SortStillValid() const {
    const TTaskList& tasks = FView->Tasks();
    // The stamps were taken right after the last sort, in list order, so they are compared
    // position by position. An added, removed, moved or edited item makes the two differ, and
    // BuildDays sorts again and takes new stamps.
    if (FSortStamp.size() != size_t(tasks.Count())) return false;
    for (qsizetype i = 0; i < tasks.Count(); ++i) {
        const TBaseTask* item = tasks.Get(i);
        const TSortStamp& stamp = FSortStamp[size_t(i)];
        if (stamp.Item != item || stamp.LastChanged != item->LastChanged().Value() ||
            stamp.Start != item->CalendarStartTime().Value() || stamp.End != item->CalendarEndTime().Value())
            return false;
    }
    return true;
}

bool TTasksSubForm::ItemShownOnDay(TBaseTask& Item, TDateTime Day) const {
    return PassesFilters(Item) && PassesDayRules(Item, Day);
}

void TTasksSubForm::BuildDays() {
    TTaskList& tasks = FView->Tasks();
    if (CategoriesChanged[HostKind()]) {
        tasks.LoadCategories();
        CategoriesChanged[HostKind()] = false;
    }
    const std::vector<int> days = ShownDayOffsets();
    const int last = days.empty() ? -1 : days.back();
    // Indexed by day offset, so the size is the last offset plus one: offsets -1 to 2 give three
    // entries, for 0, 1 and 2. Days before today have none, and an empty window gives an empty
    // list.
    FWeatherIconRects.assign(size_t(std::max(last + 1, 0)), QRect());
    FTemperRect = QRect();
    if (TodayMode()) {
        // The categories come from the stored parameter, not from a change made in the view, so
        // its modified state is put back to what it was.
        const bool modified = FView->Modified();
        FView->SetShowCategories(ReadParam2(FView->DB(), QLatin1String(TasksTodayCategoriesParam), 0)
                                     .split(u',', Qt::SkipEmptyParts));
        FView->SetModified(modified);
    }
    FView->SetSortField(204);
    // The list is sorted again only when its items or their times changed
    // since the last sort (a rebuild without changes keeps the order).
    if (!SortStillValid()) {
        FView->Sort();
        FSortStamp.clear();
        FSortStamp.reserve(size_t(tasks.Count()));
        for (qsizetype i = 0; i < tasks.Count(); ++i) {
            TBaseTask* item = tasks.Get(i);
            FSortStamp.push_back({item, item->LastChanged().Value(), item->CalendarStartTime().Value(),
                                  item->CalendarEndTime().Value()});
        }
    }
    // The rules that do not depend on the day are asked once per item.
    std::vector<TBaseTask*> candidates;
    candidates.reserve(size_t(tasks.Count()));
    for (qsizetype i = 0; i < tasks.Count(); ++i)
        if (TBaseTask* item = tasks.Get(i); PassesFilters(*item)) candidates.push_back(item);
    const TDateTime base = BaseDate();
    QStandardItem* root = FTasksModel->invisibleRootItem();
    QModelIndex selected;
    for (const int offset : days) {
        auto* header = new QStandardItem;
        header->setData(offset + TasksNodeDayHeaderBase, NodeMarkRole);
        header->setData(offset, Qt::UserRole);
        // Without ItemIsSelectable a header cannot be selected, but it accepts drops, so that
        // something can be dropped on the day as a whole.
        header->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
        const TDateTime day(base.Value() + offset);
        // Column 1 of an item node has no item of its own: the model's
        // default flags (enabled, selectable, editable, draggable) are its.
        header->setColumnCount(2);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        if (FCheckBoxes) flags |= Qt::ItemIsUserCheckable;
        QList<QStandardItem*> rows;
        for (TBaseTask* item : candidates) {
            if (!PassesDayRules(*item, day)) continue;
            auto* first = new QStandardItem;
            // The node holds a bare pointer to the item in the task list. An event over several
            // days gets a node under each of them, all with the same pointer, so all of these
            // nodes must be gone before the item is deleted.
            first->setData(QVariant::fromValue(TNodeObject{item, nullptr}), NodeObjectRole);
            first->setData(TasksNodeItem, NodeMarkRole);
            first->setData(item->GetReadOnly(), TasksNodeReadOnlyRole);
            if (FCheckBoxes)
                first->setData(item->Completion() == 100 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            first->setFlags(flags);
            rows.append(first);
        }
        // The header gets its items while it is not yet in the model, so the view hears of one
        // insertion for the day instead of one for every item.
        header->appendRows(rows);
        root->appendRow(header);
        auto* end = new QStandardItem;
        end->setData(TasksNodeDayEnd, NodeMarkRole);
        end->setFlags(Qt::ItemIsEnabled);
        root->appendRow(end);
        // The first day that lists the item wins, so an event over several days is focused at its
        // earliest shown day.
        if (FSelectedID != 0 && !selected.isValid())
            for (int c = 0; c < header->rowCount(); ++c)
                if (auto* item = static_cast<TBaseTask*>(NodeObject(header->child(c)->index()).Item);
                    item->idItem() == FSelectedID) {
                    selected = header->child(c)->index();
                    break;
                }
    }
    // Expanded one by one: the layout that follows lays the rows out once.
    for (int r = 0; r < FTasksModel->rowCount(); ++r) TasksVT->setExpanded(FTasksModel->index(r, 0), true);
    if (selected.isValid())
        TasksVT->selectionModel()->setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    FArrowNode = QPersistentModelIndex();
}

// ---- Refresh ----------------------------------------------------------------------------

void TTasksSubForm::TasksEventAlert(const QString& EventName) {
    if (EventName == u"TASK") {
        // Set for both hosts, whichever pane is told. A pane that is not active reads nothing now;
        // it finds its flag at the next showing.
        EventsChanged[0] = EventsChanged[1] = true;
        ++EventsChangeCount;
        if (PaneActive()) StartRefresh();
    } else if (EventName == u"CATEGORY") {
        CategoriesChanged[0] = CategoriesChanged[1] = true;
        // No events need to be read for a changed category. A rebuild is enough, since BuildDays
        // reloads the categories when the flag is set; it is posted so that it does not run inside
        // the database's alert.
        if (PaneActive()) QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TASKSSUB_RELOAD)));
    }
}

void TTasksSubForm::WMSyncFinished() {
    TTaskList& tasks = FView->Tasks();
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (ModuleRefresh::GetRefreshResult(tasks, result, deleted)) {
        try {
            ClearHintCaches();
            FRepeatEnds.clear();
            // Merged changes are not the user's edits: the undo stack sees none.
            TListenerList::TSuspend quiet(tasks.OnBeforeChange);
            bool changed = false;
            for (qsizetype i = 0; result && i < result->Count(); ++i) {
                auto* fresh = dynamic_cast<TBaseTask*>(result->Get(i));
                if (!fresh) continue;
                changed = true;
                // A changed event is copied into the object the list already has, so that nodes
                // pointing to it stay valid. An unknown id gets a new item whose type is derived
                // from the id.
                auto* mine = static_cast<TBaseTask*>(tasks.FindItem(fresh->idItem()));
                if (!mine) mine = tasks.AddNew(ItemTypeOfID(fresh->idItem()));
                mine->Assign(*fresh, true);
            }
            if (deleted && !deleted->isEmpty()) {
                std::unordered_set<qint64> gone;
                for (const QString& id : *deleted) gone.insert(id.toLongLong());
                for (int r = 0; r < FTasksModel->rowCount(); ++r) {
                    const QModelIndex top = FTasksModel->index(r, 0);
                    // Walked from the bottom up, because removing a row moves the later ones: when
                    // row 2 of four goes, row 3 becomes row 2, but it has been looked at already.
                    // All days are searched, as a deleted event may have had a node on several.
                    for (int c = FTasksModel->rowCount(top) - 1; c >= 0; --c)
                        if (TBaseTask* item = ItemOfNode(FTasksModel->index(c, 0, top)); item && gone.count(item->idItem()))
                            FTasksModel->removeRow(c, top);
                }
                for (const QString& id : *deleted)
                    if (const qsizetype at = tasks.IndexOfItem(id.toLongLong()); at >= 0) {
                        // Last of three steps: the nodes are gone by now, then the cached height
                        // goes, and then the item itself. In another order a node or the cache
                        // would be left with a pointer to a deleted item.
                        FMeasuredHeights.remove(tasks.Get(at));
                        tasks.Delete(at);
                    }
            }
            // New or changed events may belong to other days or places, so the tree is rebuilt.
            // After deletions alone the nodes are already right, but the day nodes depend on their
            // neighbours, so the heights are taken again.
            if (changed) LoadList(GetSelection(false));
            else TasksVT->ResetNodeHeights();
        } catch (...) {
            ModuleRefresh::CancelRefreshThreads(&tasks);
            throw;
        }
        ModuleRefresh::CancelRefreshThreads(&tasks);
    }
    // Also reached when there was no result to merge. The values noted by StartRefresh are passed
    // on, so a change that arrived since then keeps the flag set.
    RefreshCompleted(FRefreshNoticed, FRefreshStart, FRefreshEnd);
    CategoriesChanged[HostKind()] = false;
}

void TTasksSubForm::WMReload() {
    LoadList(QString());
}

// ---- Selection, check boxes, editing ----------------------------------------------------

void TTasksSubForm::TasksVTChange() {
    if (FLoading || !TasksVT->selectionModel()->hasSelection()) return;
    // With neither a hook nor a main window to ask, the Today view counts as active and the
    // selection is passed on.
    bool todayActive = true;
    if (TodayPaneActiveHook) todayActive = TodayPaneActiveHook();
    else if (IMainWindow* main = TasksSubMainForm()) todayActive = main->ViewMode() == vmToday;
    if (!todayActive || !MirrorSelection) return;
    const QString ids = GetSelectedIDs(TasksVT, false, true);
    if (!ids.isEmpty()) MirrorSelection(ids);
}

bool TTasksSubForm::TasksVTChecking(const QModelIndex& Node) const {
    if (FLoading) return true;
    TBaseTask* item = ItemOfNode(Node);
    // Read-only items keep their check state; day nodes have no item and are refused as well.
    return item && !item->GetReadOnly();
}

void TTasksSubForm::ToggleCheck(const QModelIndex& Node) {
    const QModelIndex first = Node.siblingAtColumn(0);
    if (!FCheckBoxes || !ItemOfNode(first) || !TasksVTChecking(first)) return;
    const bool checked = Qt::CheckState(first.data(Qt::CheckStateRole).toInt()) != Qt::Checked;
    // The new state goes into the model first, because TasksVTChecked reads it back from the node
    // to decide on the completion.
    FTasksModel->setData(first, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    TasksVTChecked(first);
}

void TTasksSubForm::TasksVTChecked(const QModelIndex& Node) {
    if (FLoading) return;
    TBaseTask* item = ItemOfNode(Node);
    if (!item) return;
    const bool checked = Qt::CheckState(Node.siblingAtColumn(0).data(Qt::CheckStateRole).toInt()) == Qt::Checked;
    // Unchecked is "not started" (-1), not 0 %.
    item->SetCompletion(checked ? 100 : -1);
    item->Store(false);
    // When the setting is exactly 0, completed to-dos are cleaned up at once, right after this one
    // was stored.
    if (checked && item->OwnKind() == itToDo && Settings::ToDos::DeleteCompletedDaysAfter == 0)
        if (TDatabase* db = MainDatabase()) db->DeleteOldCompletedToDos(false);
    TasksVT->selectionModel()->setCurrentIndex(Node.siblingAtColumn(0), QItemSelectionModel::ClearAndSelect |
                                                                            QItemSelectionModel::Rows);
    // The reload posted below replaces all nodes. With the id kept here and an empty selection
    // passed to LoadList, BuildDays can focus the same item again.
    FSelectedID = item->idItem();
    LastCheckTick = ShellTickCount();
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TASKSSUB_RELOAD)));
}

bool TTasksSubForm::TasksVTEditing(const QModelIndex& Node, int Column) const {
    if (Column != 1) return false;
    TBaseTask* focused = FocusedItem();
    // The item must already have the focus, so an unfocused title is not opened for editing. The
    // items are compared, not the nodes, as one event may have several nodes.
    return focused && focused == ItemOfNode(Node) && !focused->GetReadOnly();
}

std::unique_ptr<TVTCustomEditor> TTasksSubForm::TasksVTCreateEditor(const QModelIndex& Node) {
    TBaseTask* item = ItemOfNode(Node);
    if (!item) return nullptr;
    QRect r = TitleRect(Node.siblingAtColumn(0));
    if (r.isEmpty()) r = TasksVT->visualRect(Node.siblingAtColumn(1));
    const int rowHeight = TasksVT->RowRect(Node).height();
    // In a taller row of an item with tags, the bottom is raised by one line of text plus a scaled
    // margin, so that the editor covers the title and leaves the tags below it free.
    if (rowHeight > FDefaultNodeHeight + 2 && !item->TagsRaw().isEmpty())
        r.setBottom(r.bottom() - (QFontMetrics(TasksVT->font()).height() + ScaleByDPI(7)));
    r.adjust(-5, -1, 3, 1);
    // The tree may be rebuilt while the editor is open. A persistent index then turns invalid
    // instead of pointing to another row, and TitleEdited falls back to the focused item.
    const QPersistentModelIndex node(Node.siblingAtColumn(0));
    auto editor = std::make_unique<TVTTagTextEdit>(
        item->TitleHTML(), [this, node](QAbstractItemView*, const QVariant& Data) { TitleEdited(node, Data.toString()); },
        (Settings::Options::SpellCheckModules.Get() & 8) != 0, false, true, false, false);
    editor->SetCustomBounds(r);
    return editor;
}

void TTasksSubForm::TitleEdited(const QModelIndex& Node, const QString& Markup) {
    TBaseTask* item = Node.isValid() ? ItemOfNode(Node) : FocusedItem();
    if (!item) item = FocusedItem();
    if (!item) return;
    // A title emptied in place is not stored: the row shows its title again.
    if (TagTextToPlain(Markup).trimmed().isEmpty()) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TASKSSUB_RELOAD)));
        return;
    }
    // Asked before anything is changed, so the answer 2 can drop the edit without a trace. The
    // answer 6 also collects the participants' addresses; any other stores the title without
    // sending an update.
    const int answer = AskSendInvitationsHook ? AskSendInvitationsHook(*item) : AskSendInvitations(item, true);
    if (answer == 2) return;
    item->SetTitleHTML(Markup);
    QString addresses;
    if (answer == 6) addresses = GetParticipantAddresses(item, false);
    item->Store(false);
    // An event with a Google meeting has its Google copy brought up to date.
    if (auto* event = dynamic_cast<TTask*>(item))
        if (event->GoogleMeeting().toLower().startsWith(QLatin1String("http"))) {
            if (AddGoogleMeetLinkHook) AddGoogleMeetLinkHook(*item);
            else if (TasksFormParts().AddGoogleMeetLink) TasksFormParts().AddGoogleMeetLink(item->idItem());
        }
    // Sent after Store, so that the participants are not told of a title that has not been stored
    // yet.
    if (!addresses.isEmpty()) {
        if (SendInvitationsHook) SendInvitationsHook(QString::number(item->idItem()), QStringList{addresses});
        else MailICalendarUpdate(item, addresses, false);
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TASKSSUB_RELOAD)));
}

// ---- Keys and mouse ---------------------------------------------------------------------

bool TTasksSubForm::TasksVTKeyDown(QKeyEvent* Event) {
    const QModelIndex current = TasksVT->currentIndex();
    const int key = Event->key();
    // While a title is being edited, Return is left alone here and does not open the event's
    // editor.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ItemOfNode(current) && !TasksVT->Editing()) {
        EditMIClick();
        return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && current.isValid()) {
        const bool down = key == Qt::Key_Down;
        QModelIndex next = down ? TasksVT->indexBelow(current) : TasksVT->indexAbove(current);
        // Top-level nodes cannot hold the focus, so the arrows jump over them: from the last item
        // of a day down past its end and the next header, and past days without items. If no item
        // follows, the key is still used up and the focus stays. Steps within a day are left to
        // the tree.
        if (next.isValid() && !next.parent().isValid()) {
            while (next.isValid() && !TasksSubIsItem(next))
                next = down ? TasksVT->indexBelow(next) : TasksVT->indexAbove(next);
            if (next.isValid()) {
                const auto flags = (Event->modifiers() & Qt::ShiftModifier)
                                       ? QItemSelectionModel::Select | QItemSelectionModel::Rows
                                       : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
                TasksVT->selectionModel()->setCurrentIndex(next.siblingAtColumn(0), flags);
                TasksVT->scrollTo(next);
            }
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Delete && (Event->modifiers() & Qt::ShiftModifier)) {
        if (DeleteUpdate()) DeleteMIClick();
        return true;
    }
    // A printable key starts editing the title and goes to the editor.
    const QString text = Event->text();
    // Space (32) and the control characters below it do not start editing, and keys held with Ctrl
    // or Alt are left to the shortcuts.
    if (!text.isEmpty() && text.at(0).unicode() > 32 && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        ItemOfNode(current) && !TasksVT->Editing() && TasksVTEditing(current, 1)) {
        TasksVT->EditByKey(current.siblingAtColumn(1), Event);
        return true;
    }
    return false;
}

void TTasksSubForm::TasksVTDblClick(const QPoint& Pos) {
    const quint64 now = ShellTickCount();
    if (now - LastCheckTick <= TasksSubDblClickGuard) {
        // Renewing the tick keeps a run of fast clicks guarded: after a toggle at 5000, a double
        // click at 5400 is ignored and the guard then runs to 6400.
        LastCheckTick = now;
        return;
    }
    const QModelIndex node = TasksVT->indexAt(Pos);
    if (const QRect box = CheckBoxRect(node.siblingAtColumn(0)); !box.isEmpty() && box.contains(Pos)) return;
    if (ItemOfNode(node)) {
        TasksVT->selectionModel()->setCurrentIndex(node.siblingAtColumn(0), QItemSelectionModel::ClearAndSelect |
                                                                                QItemSelectionModel::Rows);
        EditMIClick();
        return;
    }
    // A double click on a day node or on empty space adds an event. The day is handed over in
    // FTaskDate, so it must be set before AddMIClick is called.
    FTaskDate = NodeDate(node);
    AddMIClick();
}

void TTasksSubForm::TasksVTClick(const QPoint& Pos, Qt::KeyboardModifiers Shift) {
    const QModelIndex node = TasksVT->indexAt(Pos);
    TBaseTask* item = ItemOfNode(node);
    if (Shift & Qt::AltModifier) {
        if (!item) return;
        TasksVT->selectionModel()->setCurrentIndex(node.siblingAtColumn(0), QItemSelectionModel::ClearAndSelect |
                                                                                QItemSelectionModel::Rows);
        GoToItemMIClick();
        return;
    }
    if (item) {
        const QString link = TitleLinkAt(node.siblingAtColumn(0), Pos);
        if (link.isEmpty()) return;
        try {
            // A link that fails to open without an exception is just logged; the title stays as it
            // is.
            if (!(OpenLinkHook ? OpenLinkHook(link) : OpenLink(link, QString(), true)))
                AddLog(QStringLiteral("The link of event %1 could not be opened: %2").arg(item->idItem()).arg(link));
        } catch (const EDeadLinkDecision& Decision) {
            if (!Decision.Remove()) return;
            QString markup = item->TitleHTML();
            // The title is stored only if the link was found in its markup and replaced. LoadList
            // then rebuilds the tree at once, so the clicked node must not be used after it.
            if (ReplaceLinkText(markup, link)) {
                item->SetTitleHTML(markup);
                item->Store(false);
                LoadList(QString());
            }
        } catch (const EVexaError&) {
            // Any other decision leaves the link as it is.
        }
        return;
    }
    // Of the top-level nodes just the headers carry a link; day ends are ruled out before the
    // position is tested.
    if (node.isValid() && !node.parent().isValid() && NodeKind(node) != TasksNodeDayEnd &&
        DayHeaderLinkAt(node.siblingAtColumn(0), Pos)) {
        const TDateTime day = NodeDate(node);
        if (ShowCalendarDateHook) ShowCalendarDateHook(day);
        else if (IMainWindow* main = TasksSubMainForm()) {
            main->SetViewMode(vmCalendar);
            if (ICalendarShell* calendar = ShellInterface<ICalendarShell>()) calendar->SetCalendarDate(day.Value());
        }
    }
}

bool TTasksSubForm::TasksVTWeatherRightClick(const QPoint& Pos) {
    if (!TodayMode()) return false;
    const QModelIndex node = TasksVT->indexAt(Pos);
    if (!node.isValid() || node.parent().isValid() || NodeKind(node) == TasksNodeDayEnd) return false;
    const int offset = NodeDayOffset(node);
    // The icon rectangles are indexed by the offset, and days before today have none, so a
    // negative offset has to leave here.
    if (offset < 0) return false;
    const QRect row = TasksVT->RowRect(node.siblingAtColumn(0));
    // The weather rectangles are relative to the top left corner of their row, while Pos is
    // relative to the viewport: a click at height 130 in a row that starts at 100 is tested at 30.
    const QPoint local = Pos - row.topLeft();
    const bool icon = size_t(offset) < FWeatherIconRects.size() && FWeatherIconRects[size_t(offset)].contains(local);
    // There is one temperature rectangle, and it belongs to today's header; the same spot in
    // another day's header must not count.
    const bool temperature = offset == 0 && FTemperRect.contains(local);
    if (!icon && !temperature) return false;
    WeatherPM->popup(TasksVT->viewport()->mapToGlobal(Pos));
    return true;
}

void TTasksSubForm::WeatherPMPopup() {
    if (IMainWindow* main = TasksSubMainForm()) main->WeatherPMPopup(WeatherPM);
}
