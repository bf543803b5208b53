// The events pane's life cycle, its module slots, the day window, the
// loading of its days and how it follows changes of the database.
#include "modules/today/TasksSubFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/utils/LangText.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTimer>

bool TTasksSubForm::EventsChanged[2] = {true, true};
bool TTasksSubForm::CategoriesChanged[2] = {true, true};
quint64 TTasksSubForm::LastCheckTick = 0;
QPointer<QWidget> TTasksSubForm::TodayWindow;
QPointer<TTasksSubForm> TTasksSubForm::TodayPane;
QPointer<TTasksSubForm> TTasksSubForm::SidePane;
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
std::function<void(const QString&)> TTasksSubForm::ShowErrorHook;

TTasksSubForm* TodayTasksSubFormInstance() {
    return TTasksSubForm::TodayPane;
}

TTasksSubForm* SideTasksSubFormInstance() {
    return TTasksSubForm::SidePane;
}

// ---- The tree ---------------------------------------------------------------------------

TTasksSubTree::TTasksSubTree(TTasksSubForm& Form, QWidget* Parent) : QTreeView(Parent), FForm(&Form) {
    setObjectName(QStringLiteral("TasksVT"));
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QRect TTasksSubTree::RowRect(const QModelIndex& Node) const {
    const QRect item = visualRect(Node);
    if (!item.isValid()) return QRect();
    return QRect(0, item.top(), viewport()->width(), item.height());
}

void TTasksSubTree::ResetNodeHeights() {
    doItemsLayout();
}

void TTasksSubTree::mousePressEvent(QMouseEvent* Event) { QTreeView::mousePressEvent(Event); }
void TTasksSubTree::mouseReleaseEvent(QMouseEvent* Event) { QTreeView::mouseReleaseEvent(Event); }
void TTasksSubTree::mouseDoubleClickEvent(QMouseEvent* Event) { QTreeView::mouseDoubleClickEvent(Event); }
void TTasksSubTree::mouseMoveEvent(QMouseEvent* Event) { QTreeView::mouseMoveEvent(Event); }
void TTasksSubTree::keyPressEvent(QKeyEvent* Event) { QTreeView::keyPressEvent(Event); }
void TTasksSubTree::contextMenuEvent(QContextMenuEvent* Event) { QTreeView::contextMenuEvent(Event); }
void TTasksSubTree::paintEvent(QPaintEvent* Event) { QTreeView::paintEvent(Event); }
void TTasksSubTree::resizeEvent(QResizeEvent* Event) { QTreeView::resizeEvent(Event); }
bool TTasksSubTree::viewportEvent(QEvent* Event) { return QTreeView::viewportEvent(Event); }
void TTasksSubTree::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    FForm->TasksVTDrawRow(*Painter, Option, Index);
}
void TTasksSubTree::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    QTreeView::currentChanged(Current, Previous);
}
void TTasksSubTree::selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) {
    QTreeView::selectionChanged(Selected, Deselected);
}

// ---- The pane ---------------------------------------------------------------------------

TTasksSubForm::TTasksSubForm(QWidget* Parent, bool TodayHost) : TSyncForm(Parent), FTodayHost(TodayHost) {
    setObjectName(QStringLiteral("TasksSubForm"));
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
    FView = std::make_unique<TTaskView>(*db);
    BuildTaskMenu();
    BuildMoreMenu();
    EventsChanged[HostKind()] = true;
}

void TTasksSubForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopPan = new QWidget(this);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    TopPan->hide();
    TasksCaptionLbl = new QLabel(TopPan);
    TasksCaptionLbl->setObjectName(QStringLiteral("TasksCaptionLbl"));
    MorePB = new QWidget(TopPan);
    MorePB->setObjectName(QStringLiteral("MorePB"));
    TasksVT = new TTasksSubTree(*this, this);
    FTasksModel = new QStandardItemModel(0, 2, this);
    TasksVT->setModel(FTasksModel);
    layout->addWidget(TopPan);
    layout->addWidget(TasksVT, 1);
    ScrollTimer = new QTimer(this);
    ScrollTimer->setObjectName(QStringLiteral("ScrollTimer"));
    ScrollTimer->setInterval(25);
}

void TTasksSubForm::FormDestroy() {
    FTasksModel->clear();
}

void TTasksSubForm::FormShow() {}
void TTasksSubForm::FormHide() {}
bool TTasksSubForm::PaneActive() const { return isVisible(); }
void TTasksSubForm::MirrorSelectionOnce() {}

bool TTasksSubForm::event(QEvent* Event) { return TSyncForm::event(Event); }
void TTasksSubForm::showEvent(QShowEvent* Event) { TSyncForm::showEvent(Event); }
void TTasksSubForm::hideEvent(QHideEvent* Event) { TSyncForm::hideEvent(Event); }

void TTasksSubForm::LanguageChanged() { TSyncForm::LanguageChanged(); }
void TTasksSubForm::UpdateData() {}
void TTasksSubForm::SaveData() {}
QString TTasksSubForm::GetSelection(bool) { return GetSelectedIDs(TasksVT, false, true); }
QString TTasksSubForm::GetDisplayed() { return GetTreeIDs(TasksVT); }
void TTasksSubForm::AddTag(const QString&) {}
void TTasksSubForm::SetUndoStack(TUndoStack* UndoStack) { FUndoStack = UndoStack; }
bool TTasksSubForm::CalendarsFiltered() { return false; }

int TTasksSubForm::WorkDaysMask() { return 127; }
int TTasksSubForm::WorkDayShift(TDateTime, int Count) { return Count; }
int TTasksSubForm::DayCount() const { return 0; }
TDateTime TTasksSubForm::BaseDate() const { return TDateTime::Today(); }
std::vector<int> TTasksSubForm::ShownDayOffsets() const { return {}; }
void TTasksSubForm::RefreshRange(TDateTime& Start, TDateTime& End) const { Start = End = BaseDate(); }
int TTasksSubForm::TasksPreview() { return 3; }
int TTasksSubForm::TasksPreviewPrior() { return 0; }

int TTasksSubForm::NodeKind(const QModelIndex& Node) { return NodeMark(Node); }
int TTasksSubForm::NodeDayOffset(const QModelIndex&) const { return 0; }
TBaseTask* TTasksSubForm::ItemOfNode(const QModelIndex&) const { return nullptr; }
TDateTime TTasksSubForm::NodeDate(const QModelIndex&) const { return BaseDate(); }
QModelIndex TTasksSubForm::DayHeaderNode(int) const { return {}; }
TBaseTask* TTasksSubForm::FocusedItem() const { return nullptr; }
int TTasksSubForm::SelectedNodeCount() const { return 0; }

void TTasksSubForm::SelectRecords(const QString&) {}
void TTasksSubForm::UpdateWeather() {}
void TTasksSubForm::DropToTime(bool, TDateTime, int) {}
void TTasksSubForm::LoadList(const QString&) {}
void TTasksSubForm::BuildDays() {}
bool TTasksSubForm::ItemShownOnDay(TBaseTask&, TDateTime) const { return false; }
void TTasksSubForm::StartRefresh() {}
void TTasksSubForm::TasksEventAlert(const QString&) {}
void TTasksSubForm::WMSyncFinished() {}
void TTasksSubForm::WMReload() {}

void TTasksSubForm::TasksVTChange() {}
bool TTasksSubForm::TasksVTChecking(const QModelIndex&) const { return false; }
void TTasksSubForm::TasksVTChecked(const QModelIndex&) {}
void TTasksSubForm::ToggleCheck(const QModelIndex&) {}
bool TTasksSubForm::TasksVTEditing(const QModelIndex&, int) const { return false; }
std::unique_ptr<TVTCustomEditor> TTasksSubForm::TasksVTCreateEditor(const QModelIndex&) { return nullptr; }
void TTasksSubForm::TitleEdited(const QModelIndex&, const QString&) {}
bool TTasksSubForm::TasksVTKeyDown(QKeyEvent*) { return false; }
void TTasksSubForm::TasksVTDblClick(const QPoint&) {}
void TTasksSubForm::TasksVTClick(const QPoint&, Qt::KeyboardModifiers) {}
bool TTasksSubForm::TasksVTWeatherRightClick(const QPoint&) { return false; }
void TTasksSubForm::WeatherPMPopup() {}
