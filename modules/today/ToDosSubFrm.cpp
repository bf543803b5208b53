// The tasks pane's life cycle, its module slots, the loading, filtering and
// arranging of its tree, and how it follows changes of the database.
#include "modules/today/ToDosSubFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FindExpression.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/frames/SyncThr.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoServices.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <cmath>

bool TToDosSubForm::DataChanged[2] = {true, true};
bool TToDosSubForm::CategoriesChanged[2] = {true, true};
quint64 TToDosSubForm::DataChangeCount = 0;
int TToDosSubForm::FirstRefreshWaitMs = 1000;
int TToDosSubForm::SavedScrollOffset = 0;
quint64 TToDosSubForm::LastCheckTick = 0;
QPointer<QWidget> TToDosSubForm::TodayWindow;
int TToDosSubForm::FallbackArrangeBy[2] = {300, 300};
std::function<void(const QString&, TUndoStack*)> TToDosSubForm::EditToDosHook;
std::function<void(qint64, qint32, TUndoStack*, qint32)> TToDosSubForm::NewToDoHook;
std::function<void(qint64)> TToDosSubForm::GoToItemHook;
std::function<bool(const QString&)> TToDosSubForm::OpenLinkHook;
std::function<int(TToDo&)> TToDosSubForm::AskSendInvitationsHook;
std::function<void(TToDo&)> TToDosSubForm::SendInvitationsHook;
std::function<void(const QString&)> TToDosSubForm::SelectRecordsHook;

namespace {

TToDosSubForm* SidePane = nullptr;
TToDosSubForm* TodayPane = nullptr;

// One handler serves every pane: the event names of to-dos, lists and
// categories.
void ToDosSubFrmAlert(const QString& EventName) {
    if (EventName == u"TODO") {
        TToDosSubForm::DataChanged[0] = TToDosSubForm::DataChanged[1] = true;
        ++TToDosSubForm::DataChangeCount;
    } else if (EventName == u"CATEGORY") {
        TToDosSubForm::CategoriesChanged[0] = TToDosSubForm::CategoriesChanged[1] = true;
    }
    for (TToDosSubForm* pane : {TodayPane, SidePane})
        if (pane) pane->ToDosSubEventAlert(EventName);
}

void ToDosSubSearchColor(TMySearchEdit* Box, bool Red) {
    if (!Box) return;
    QPalette palette = Box->palette();
    palette.setColor(QPalette::Text, Red ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    Box->setPalette(palette);
}

bool ValidArrangeBy(int Value) {
    const int a = std::abs(Value);
    return Value == 0 || a == 300 || (a >= 302 && a <= 306);
}

} // namespace

TToDosSubForm* ToDosSubFormInstance() {
    return SidePane;
}

TToDosSubForm* TodayToDosSubFormInstance() {
    return TodayPane;
}

TToDosSubForm::TToDosSubForm(QWidget* Parent) : TToDosSubForm(Parent, false) {}

TToDosSubForm::TToDosSubForm(QWidget* Parent, bool TodayVariant) : TSyncForm(Parent), FTodayVariant(TodayVariant) {
    setObjectName(TodayVariant ? QStringLiteral("TodayToDosSubForm") : QStringLiteral("ToDosSubForm"));
    FormCreate();
    (TodayVariant ? TodayPane : SidePane) = this;
}

TToDosSubForm::~TToDosSubForm() {
    FormDestroy();
    if (SidePane == this) SidePane = nullptr;
    if (TodayPane == this) TodayPane = nullptr;
}

TTodayToDosSubForm::TTodayToDosSubForm(QWidget* Parent) : TToDosSubForm(Parent, true) {}

// ---- Creation and life cycle ------------------------------------------------------------

void TToDosSubForm::FormCreate() {
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("The tasks pane needs an open database"));
    // The window colour as a role, so that a change of theme reaches it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildCaption();
    BuildTrees();
    layout->addWidget(ToDosCaptionPan);
    layout->addWidget(SearchPan);
    layout->addWidget(ToDosAddNewVT);
    layout->addWidget(ToDosVT, 1);
    BuildViewMenu();
    BuildToDoMenu();
    ScrollTimer = new QTimer(this);
    ScrollTimer->setObjectName(QStringLiteral("ScrollTimer"));
    ScrollTimer->setInterval(25);
    connect(ScrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });
    EditAddNewTimer = new QTimer(this);
    EditAddNewTimer->setObjectName(QStringLiteral("EditAddNewTimer"));
    EditAddNewTimer->setInterval(100);
    connect(EditAddNewTimer, &QTimer::timeout, this, [this] { EditAddNewTimerTimer(); });
    SearchTimer = new QTimer(this);
    SearchTimer->setObjectName(QStringLiteral("SearchTimer"));
    SearchTimer->setInterval(300);
    connect(SearchTimer, &QTimer::timeout, this, [this] { SearchTimerTimer(); });
    // The category list; no tag filter to begin with.
    FCategories = std::make_unique<TCategoryList>(*db);
    FTagsFiltered.clear();
    // The quick-add row's new to-do (side panel only).
    if (!FTodayVariant && Settings::ToDos::SideQuickAdd) {
        FAddNewList = std::make_unique<TToDoList>(*db);
        NewAddNewToDo();
    }
    ToDosAddNewVT->setVisible(bool(FAddNewList));
    // The pane's own view settings, the to-do lists for the list menu, and
    // the saved column filters.
    FView = std::make_unique<TToDoView>(*db, FTodayVariant ? 19 : 18);
    FLists = std::make_unique<TToDoListInfoList>(*db);
    FSavedFilters = std::make_unique<TTemplateList>(*db);
    // Changes made elsewhere to to-dos, lists or categories reach the pane.
    db->AddEventAlert(QStringLiteral("TODO,TODOLIST,CATEGORY"), &ToDosSubFrmAlert);
    // Nothing is loaded yet: the first showing starts a refresh.
    DataChanged[Variant()] = true;
    LanguageChanged();
}

void TToDosSubForm::NewAddNewToDo() {
    if (!FAddNewList) return;
    FAddNewList->Clear();
    TToDo* todo = FAddNewList->AddNew();
    todo->SetModified(false);
    todo->SetUserDataModified(false);
}

bool TToDosSubForm::QuickAddShown() const {
    return FAddNewList && ToDosAddNewVT && !ToDosAddNewVT->isHidden();
}

bool TToDosSubForm::PaneShown() const {
    if (auto* main = ShellMainWindow(); main && !main->Widget()->isVisible()) return false;
    return isVisible();
}

void TToDosSubForm::StartRefresh() {
    // The side pane's first read of every to-do waits until the module it
    // stands beside has read its own list: the user looks at the module
    // first, and on a small machine the two reads would slow each other.
    if (!FTodayVariant && !FFilled) {
        WaitForFirstRefresh();
        return;
    }
    StartRefreshNow();
}

void TToDosSubForm::WaitForFirstRefresh() {
    if (!FFirstRefreshTimer) {
        FFirstRefreshTimer = new QTimer(this);
        FFirstRefreshTimer->setSingleShot(true);
        connect(FFirstRefreshTimer, &QTimer::timeout, this, [this] { FirstRefreshTimerTimer(); });
    }
    if (FFirstRefreshTimer->isActive()) return;
    FFirstRefreshWait.start();
    FRefreshRunning = true;
    // After the switch that showed the pane: the module's own read, made
    // there or on its refresh thread, has begun by then.
    FFirstRefreshTimer->start(0);
}

void TToDosSubForm::FirstRefreshTimerTimer() {
    FRefreshRunning = false;
    if (!PaneShown() || !DataChanged[Variant()]) return;
    // The module's read runs on a refresh thread of its own (the threads of
    // Today's panes count too). A read that takes longer than the wait does
    // not keep the pane empty.
    if (ModuleRefresh::TSyncThread::LiveCount() > 0 && FFirstRefreshWait.elapsed() < FirstRefreshWaitMs) {
        FRefreshRunning = true;
        FFirstRefreshTimer->start(FirstRefreshPollMs);
        return;
    }
    StartRefreshNow();
}

void TToDosSubForm::StartRefreshNow() {
    TDatabase* db = MainDatabase();
    if (db && db->Connected()) {
        FRefreshNoticed = DataChangeCount;
        // A refresh that finds the pane current says so: the flag clears and
        // the next showing reads nothing.
        const QPointer<TToDosSubForm> self(this);
        ModuleRefresh::StartRefreshThread(FView->ToDos(), this, TDateTime(), TDateTime(),
                                          [self, noticed = FRefreshNoticed] {
                                              if (!self) return;
                                              self->FRefreshRunning = false;
                                              self->FFilled = true;
                                              if (noticed == DataChangeCount) DataChanged[self->Variant()] = false;
                                          });
        FRefreshRunning = true;
    }
}

void TToDosSubForm::FormShow() {
    // Each pane refreshes on its own flag: the other pane's stays set until
    // that pane merges, which would make every showing read all to-dos.
    // The data update that mostly follows a showing starts the refresh
    // after its rows are built; shown without one, the pane starts it here.
    if (DataChanged[Variant()])
        QTimer::singleShot(0, this, [this] {
            if (DataChanged[Variant()] && !FRefreshRunning && isVisible()) StartRefresh();
        });
}

void TToDosSubForm::FormHide() {
    if (FFirstRefreshTimer) FFirstRefreshTimer->stop();
    ModuleRefresh::CancelRefreshThreads(&FView->ToDos());
    FRefreshRunning = false;
    SearchTimer->stop();
}

void TToDosSubForm::FormResize() {
    if (!ToDosVT) return;
    if (ToDosVT->viewport()->width() != FMeasuredWidth) RemeasureRows();
    if (QuickAddShown() && ToDosAddNewVT->viewport()->width() != FAddNewWidth) ReMeasureAddNew();
    ToDoViewPBLayout();
}

void TToDosSubForm::FormDestroy() {
    SavedScrollOffset = ToDosVT->verticalScrollBar()->value();
    ModuleRefresh::CancelRefreshThreads(&FView->ToDos());
    if (FUndoStack) SetUndoStack(nullptr);
    // The rows point into the lists: they go first.
    ToDosVT->selectionModel()->disconnect(this);
    ToDosVT->disconnect(this);
    FToDosModel->clear();
    FAddNewModel->clear();
    FDragToDos.reset();
    FAddNewList.reset();
    FFilters.reset();
}

void TToDosSubForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    FormShow();
}

void TToDosSubForm::hideEvent(QHideEvent* Event) {
    FormHide();
    TSyncForm::hideEvent(Event);
}

void TToDosSubForm::resizeEvent(QResizeEvent* Event) {
    TSyncForm::resizeEvent(Event);
    FormResize();
}

bool TToDosSubForm::event(QEvent* Event) {
    const int type = int(Event->type());
    if (type == WM_TODOSSUB_SYNCFINISHED || type == WM_TODOSSUB_RELOAD) {
        TDatabase* db = MainDatabase();
        if (!db || !db->Connected() || FLoading) return true;
        if (type == WM_TODOSSUB_SYNCFINISHED) WMSyncFinished();
        else WMReload();
        return true;
    }
    return TSyncForm::event(Event);
}

// ---- Properties ---------------------------------------------------------------------------

int TToDosSubForm::ViewMode() const {
    const int value = FTodayVariant ? int(Settings::Today::ToDosViewMode) : int(Settings::ToDos::SubViewMode);
    return value >= 0 && value <= 2 ? value : 1;
}

void TToDosSubForm::SetViewMode(int Value) {
    if (FTodayVariant) Settings::Today::ToDosViewMode = Value;
    else Settings::ToDos::SubViewMode = Value;
}

int TToDosSubForm::ArrangeBy() const {
    int value = FallbackArrangeBy[Variant()];
    if (auto* main = ShellMainWindow())
        value = main->ToDosArrangeBy(FTodayVariant);
    return ValidArrangeBy(value) ? value : 300;
}

void TToDosSubForm::SetArrangeBy(int Value) {
    FallbackArrangeBy[Variant()] = Value;
    if (auto* main = ShellMainWindow()) main->SetToDosArrangeBy(FTodayVariant, Value);
    ToDoViewPBLayout();
}

bool TToDosSubForm::ShowDateTime() const {
    return FTodayVariant ? bool(Settings::Today::ToDosShowDateTime) : bool(Settings::ToDos::SubShowDateTime);
}

void TToDosSubForm::SetShowDateTime(bool Value) {
    if (FTodayVariant) Settings::Today::ToDosShowDateTime = Value;
    else Settings::ToDos::SubShowDateTime = Value;
}

void TToDosSubForm::SetUndoStack(TUndoStack* UndoStack) {
    if (UndoStack == FUndoStack) return;
    TToDoList& todos = FView->ToDos();
    TUndoStack::UnregisterList(todos);
    FUndoStack = UndoStack;
    if (FUndoStack) FUndoStack->RegisterList(todos);
}

// ---- Slots ---------------------------------------------------------------------------------

void TToDosSubForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    if (SearchCB) SearchCB->SetGrayText(GetLangStr(1982));
    if (ToDosCaptionPan) ToDosCaptionPan->update();
    // The headers' captions are language texts.
    if (FView && FView->DateMode() != 0 && ToDosVT) ToDosVT->viewport()->update();
}

void TToDosSubForm::UpdateData() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // One registration per connection: a database opened again needs it anew.
    db->AddEventAlert(QStringLiteral("TODO,TODOLIST,CATEGORY"), &ToDosSubFrmAlert);
    // The search box, when the options show it.
    const bool search = FTodayVariant ? bool(Settings::Options::TodayToDosShowSearch)
                                      : bool(Settings::Layout::SubFormToDosShowSearch);
    SearchPan->setVisible(search);
    if (search) SearchPan->setFixedHeight(SearchCB->sizeHint().height() + ScaleByDPI(7));
    // The list font and row heights.
    const QScreen* screen = this->screen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    int size = IMainWindow::ValidFontSize(Settings::Layout::FontSize, dpi);
    if (!FTodayVariant && Settings::Layout::SubFormSmallFont) size = std::max(size - 2, 1);
    QFont f = ToDosVT->font();
    f.setPointSize(size);
    ToDosVT->setFont(f);
    ToDosAddNewVT->setFont(f);
    const int textHeight = QFontMetrics(f, ToDosVT).height();
    FDefaultNodeHeight = IMainWindow::RowMetrics(textHeight, size, dpi).TreeRow;
    if (FDefaultNodeHeight <= 0) FDefaultNodeHeight = textHeight + 8;
    ToDosAddNewVT->setFixedHeight(FDefaultNodeHeight + ScaleByDPI(6) + 3);
    FTopMargin = (FDefaultNodeHeight - textHeight) / 2;
    // The view's settings: tree or list, date groups, categories.
    FView->Load(0);
    // Column filters are kept only while some are saved.
    FSavedFilters->Load(ttToDosFilter);
    if (FSavedFilters->Count() > 0) {
        if (!FFilters) FFilters = std::make_unique<QStringList>();
    } else {
        FFilters.reset();
    }
    // The list menu, then the rows.
    ReloadLists();
    // The to-do menu's shortcuts follow the user's key settings.
    const std::pair<QAction*, int> keys[] = {
        {ShowInSchAction, 403}, {AddAsChildAction, 404}, {ReadOnlyAction, 706}, {AccessToggleAction, 707},
        {AdjustDatesAction, 711}};
    for (const auto& [action, id] : keys)
        if (action) action->setShortcut(ShortCutToKeySequence(GetShortCut(id, true)));
}

void TToDosSubForm::ReloadLists() {
    // Private lists are listed unless the To-Do module hides private items.
    FLists->SetLoadPrivate(!HidePrivateInModule[miToDo]);
    // Loads every list, and makes a first one when there is none.
    FillToDoListMenu(ListsPM, [this](QAction* Item) { ListMIClick(Item); }, *FLists, ShownListID(), true);
    // A list deleted meanwhile gives way to the first one.
    if (!FLists->FindItem(ShownListID()) && FLists->Count() > 0) FView->SetSelectedID(FLists->Get(0)->idItem());
    // The list button shows the list's name; the rows follow it, and a
    // refresh catches up with changes made while the pane was hidden.
    ListsPB->update();
    LoadItems(GetSelection(false));
    if (PaneShown() && DataChanged[Variant()]) StartRefresh();
}

qint32 TToDosSubForm::ShownListID() const {
    return qint32(FView->SelectedID());
}

qint32 TToDosSubForm::GetTargetListID() {
    if (auto* list = static_cast<TTreeInfo*>(FLists->FindItem(ShownListID())); list && !list->GetReadOnly())
        return qint32(list->idItem());
    TDatabase* db = MainDatabase();
    return db ? GetDefaultToDoList(*db, 1, false, true) : 0;
}

// ---- Filters ---------------------------------------------------------------------------------

bool TToDosSubForm::ItemMatches(TVexaItem* Item, qint32 ListID, qint32 ExceptField) {
    auto* todo = dynamic_cast<TToDo*>(Item);
    if (!todo) return false;
    // Completed to-dos are left out when hidden, or when they are deleted
    // as soon as they are completed.
    if (todo->Completion() == 100 && (FView->HideCompleted() || Settings::ToDos::DeleteCompletedDaysAfter == 0))
        return false;
    // Private to-dos, when private items are hidden.
    if (HidePrivateInModule[miToDo] && todo->GetStatus() == isPrivate) return false;
    // Only the shown list's to-dos, unless all lists show together.
    if (ViewMode() != 2 && todo->idList() != ListID) return false;
    // The view's category filter.
    const QStringList& categories = FView->ShowCategories();
    if (!categories.isEmpty() && !categories.contains(QString::number(todo->Category().idCategory()))) return false;
    // The column filters, leaving out ExceptField's own.
    if (FFilters && !PassesColumnFilters(*todo, ExceptField)) return false;
    // The search text, anywhere in the title and in any case.
    const QString search = SearchText();
    if (search.trimmed().isEmpty()) return true;
    return todo->Title().toLower().contains(search.toLower());
}

bool TTodayToDosSubForm::ItemMatches(TVexaItem* Item, qint32 ListID, qint32) {
    auto* todo = dynamic_cast<TToDo*>(Item);
    if (!todo) return false;
    // Only the shown list's to-dos unless all lists show, and no private
    // to-dos when the Today module hides them.
    if (todo->idList() != ListID && ViewMode() != 2) return false;
    if (HidePrivateInModule[miToday] && todo->GetStatus() == isPrivate) return false;
    // The Today category filter.
    const QStringList& categories = FView->ShowCategories();
    if (!categories.isEmpty() && !categories.contains(QString::number(todo->Category().idCategory()))) return false;
    // Completed to-dos are left out when Today hides them, or when they are
    // deleted as soon as they are completed.
    if (todo->Completion() == 100 && (Settings::Today::HideCompl || Settings::ToDos::DeleteCompletedDaysAfter == 0))
        return false;
    // To-dos without a due date show only when the Today options ask for them.
    const TDateTime due = todo->GetDueDate();
    if (!Settings::Today::DueDate && due.Value() == 0) return false;
    // Start or due before the end of the preview window; a task with
    // neither counts as due (its due of 0 lies before any window).
    int preview = Settings::Today::ToDosPreview;
    if (preview <= 0) preview = Settings::Today::ToDosPreview.Default();
    const double limit = TDateTime::Today().Value() + preview;
    const TDateTime start = todo->StartTime();
    if (start.Value() != 0 ? start.Value() >= limit : due.Value() >= limit) return false;
    // The search text, anywhere in the title and in any case.
    const QString search = SearchText();
    if (search.trimmed().isEmpty()) return true;
    return todo->Title().toLower().contains(search.toLower());
}

bool TToDosSubForm::PassesTagFilter(TToDo& Item) const {
    return MatchesTagFilter(FTagsFiltered, Item.GetTags());
}

QString TToDosSubForm::GetFieldValueText(TToDo& Item, qint32 idField) {
    QString text;
    switch (idField) {
    case 302: text = GetLangStrItem(865, 3 - Item.Priority()); break;
    case 304:
        if (Item.StartTime().Value() != 0) text = DateToStr(Item.StartTime());
        break;
    case 305: {
        // A due time of midnight belongs to the day before.
        const TDateTime due = Item.GetDueDate();
        if (due.Value() != 0) text = DateToStr(TDateTime(std::floor(due.Value())));
        break;
    }
    case 310: {
        const TItemStatus status = Item.GetStatus();
        text = GetLangStrItem(239, status == isPrivate ? 1 : status == isPublic ? 0 : 2);
        break;
    }
    default: text = FView->GetFieldText(Item, idField, false); break;
    }
    switch (idField) {
    case 309:
        if (!text.isEmpty()) text = GetLangStr(2304);
        break;
    case 316:
        if (!text.isEmpty()) text = GetLangStr(8532).remove(u'&');
        break;
    case 317: text = text == u"0" ? QString() : GetLangStr(844); break;
    case 399: text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")); break;
    default: break;
    }
    return text;
}

bool TToDosSubForm::PassesColumnFilters(TToDo& Item, qint32 ExceptField) {
    if (!FFilters) return true;
    const QStringList& lines = *FFilters;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // A line without a name=value pair or with no field id is skipped.
        if (eq <= 0) continue;
        bool ok = false;
        const qint32 field = line.left(eq).trimmed().toInt(&ok);
        if (!ok || field <= 0) continue;
        const QString value = line.mid(eq + 1);
        if (field == ExceptField || field == 320 || value == u"~AND~" || value == u"~INCLUDE~") continue;
        const QString name = QString::number(field);
        const QString text = GetFieldValueText(Item, field);
        if (lines.contains(name + QStringLiteral("=~INCLUDE~"))) {
            if (!lines.contains(name + u'=' + text)) return false;
        } else if (text == value) {
            return false;
        }
    }
    if (ExceptField == 320) return true;
    return MatchesFilterList(Item.GetTags(), QStringLiteral("320"), lines);
}

QString TToDosSubForm::SearchText() const {
    return SearchPan && SearchCB && !SearchPan->isHidden() ? SearchCB->text() : QString();
}

// ---- Loading -----------------------------------------------------------------------------------

void TToDosSubForm::LoadItems(const QString& SelectIDs) {
    // A refresh arriving while the rows are built waits for the next one.
    if (FLoading) return;
    FLoading = true;
    ClearHintCaches();
    // A reload follows every change of a to-do's rule.
    FRepeatImages.clear();
    if (FView->DB().Connected()) {
        // Which to-dos have a rule at all, in one statement; without it the
        // rows ask one by one.
        TSQL* q = nullptr;
        try {
            q = FView->DB().PrepareReadSQL(QStringLiteral("select idTask from RepeatInfo"));
            q->ExecQuery();
            for (; !q->Eof(); q->Next()) FRepeatImages.insert(q->Fields(0).AsInt64(), -1);
            q->Close();
            FRepeatImages.insert(0, 255);
        } catch (const std::exception& e) {
            if (q) q->Close();
            FRepeatImages.clear();
            AddLog(QStringLiteral("ToDosSubForm repeat rules: ") + QString::fromUtf8(e.what()));
        }
    }
    bool updating = false;
    const auto finish = [this, &updating] {
        if (updating) ToDosVT->setUpdatesEnabled(true);
        updating = false;
        RemeasureRows();
        if (QuickAddShown()) ReMeasureAddNew();
        // The search box is tinted when its text matches nothing (the
        // quick-add row alone counts as nothing).
        int rows = FToDosModel->rowCount();
        const bool onlyQuickAdd = rows == 1 && QuickAddShown() && IsAddNewNode(FToDosModel->index(0, 0));
        ToDosSubSearchColor(SearchCB, !SearchText().trimmed().isEmpty() && (rows == 0 || onlyQuickAdd));
        FLoading = false;
    };
    try {
        // The selection to restore: a to-do just added wins over the IDs given.
        if (FJustCommitedID != 0) FSelectedID = QString::number(FJustCommitedID);
        else if (!SelectIDs.isEmpty()) FSelectedID = SelectIDs;
        // The scroll position is kept, and painting waits for the new rows.
        if (FToDosModel->rowCount() > 0) SavedScrollOffset = ToDosVT->verticalScrollBar()->value();
        ToDosVT->setUpdatesEnabled(false);
        updating = true;
        // All lists show together in that mode, or when the shown list is gone.
        const int viewMode = ViewMode();
        qint32 listID = ShownListID();
        if (viewMode == 2 || !FLists->FindItem(listID)) listID = 0;
        // The old rows go before the to-dos they point at are reloaded.
        FToDosModel->setRowCount(0);
        // The rows are built, checked and grouped outside the model and shown
        // at once: moving them in the model signals every row to the view.
        QStandardItem fill;
        std::vector<TDateGroupRow> fillRows;
        FFillRows = &fillRows;
        struct TFillHold {
            std::vector<TDateGroupRow>*& Rows;
            ~TFillHold() {
                // Rows that never reached the tree go with the list.
                if (Rows)
                    for (TDateGroupRow& row : *Rows) qDeleteAll(row.Row);
                Rows = nullptr;
            }
        } fillHold{FFillRows};
        // A quick-add row being typed into keeps its to-do through a reload
        // (a refresh may come in the middle of typing).
        const bool keepQuickAdd = FAddNewList && FAddNewList->Count() == 1 && FAddNewModel->rowCount() == 1 &&
                                  (ToDosAddNewVT->Editing() ||
                                   NodeMark(FAddNewModel->index(0, 0)) == nmNewEntryEditing);
        if (FTodayVariant || !FAddNewList) {
            FView->Load(FView->SelectedID());
        } else {
            FView->Load(listID);
            if (!keepQuickAdd) {
                FAddNewModel->setRowCount(0);
                NewAddNewToDo();
            }
        }
        const int dateMode = FView->DateMode();
        // A flat list in date groups needs no indent; the quick-add row keeps
        // the same indent so that its columns line up with the list's.
        const int indent = viewMode == 0 && dateMode != 0 ? 0 : ScaleByDPI(15);
        ToDosVT->setIndentation(indent);
        ToDosAddNewVT->setIndentation(indent);
        // The column filters saved for this list, else those saved for all lists.
        if (FFilters) {
            FFilters->clear();
            TTemplate* saved = FSavedFilters->FindTemplate(QString::number(listID), false);
            if (!saved) saved = FSavedFilters->FindTemplate(QStringLiteral("0"), false);
            if (saved) *FFilters = saved->Text();
        }
        // The hidden copy of the quick-add row (0 px high) lets Up reach
        // the quick-add row from the first to-do.
        if (QuickAddShown() && FAddNewList->Count() > 0) {
            TToDo* todo = FAddNewList->Get(0);
            const auto addRow = [todo] {
                auto* item = new QStandardItem;
                item->setData(QVariant::fromValue(TNodeObject{todo, nullptr}), NodeObjectRole);
                item->setData(nmNewEntry, NodeMarkRole);
                item->setEditable(true);
                item->setDragEnabled(false);
                return item;
            };
            fillRows.push_back({QList<QStandardItem*>{addRow()}, todo, nmNewEntry, -1});
            if (!keepQuickAdd) FAddNewModel->invisibleRootItem()->appendRow(addRow());
        }
        if (QuickAddShown() && FAddNewList->Count() > 0 && !keepQuickAdd) {
            TToDo* todo = FAddNewList->Get(0);
            todo->SetCompletion(-1);
            TTemplateList templates(FView->DB());
            templates.Load(ttToDo);
            FAddNewIsFromTemplate = false;
            for (qsizetype i = templates.Count() - 1; i >= 0; --i) {
                if (!templates.Get(i)->Default()) continue;
                todo->Assign(*templates.Get(i));
                FAddNewIsFromTemplate = true;
                break;
            }
            todo->SetModified(false);
        }
        // A row for each to-do that passes the filters.
        PopulateTree(listID);
        // Date groups, when the view has them; then the rows move into the model.
        std::vector<std::pair<QStandardItem*, bool>> groupExpand;
        FFillRows = nullptr;
        GroupRowsByDate(ToDosVT, fillRows, &fill, 1, viewMode != 0, dateMode, TDateGroupClock::Current(), groupExpand);
        fillRows.clear();
        // Rows go in one by one as whole rows: only that form of insertion
        // hands the model to the rows below them too.
        if (fill.rowCount() > 0) {
            QStandardItem* modelRoot = FToDosModel->invisibleRootItem();
            for (QStandardItem* row : fill.takeColumn(0)) modelRoot->appendRow(QList<QStandardItem*>{row});
        }
        // Expanded rows are persistent indexes of the view, so they are
        // opened once the rows are in place.
        for (const auto& [item, expanded] : groupExpand) ToDosVT->setExpanded(item->index(), expanded);
        for (const auto& [item, expanded] : FExpandAfterGrouping)
            if (expanded) ToDosVT->setExpanded(item->index(), true);
        FExpandAfterGrouping.clear();
        ++FLoadCount;
        // The selection comes back.
        SelectNodesByIDs(ToDosVT, FSelectedID);
    } catch (...) {
        FJustCommitedID = 0;
        FExpandAfterGrouping.clear();
        finish();
        throw;
    }
    finish();
    // A to-do just added is centred; otherwise the list scrolls back to where it was.
    if (FJustCommitedID != 0) {
        if (ToDosVT->currentIndex().isValid())
            ToDosVT->scrollTo(ToDosVT->currentIndex(), QAbstractItemView::PositionAtCenter);
    } else {
        ToDosVT->verticalScrollBar()->setValue(SavedScrollOffset);
    }
    FJustCommitedID = 0;
    // The Today window hears that its to-dos are in.
    if (FTodayVariant && TodayWindow)
        QCoreApplication::postEvent(TodayWindow, new QEvent(QEvent::Type(WM_TODAY_TODOSLOADED)));
}

void TToDosSubForm::PopulateTree(qint32 ListID) {
    TToDoList& todos = FView->ToDos();
    // Categories changed since the last load are read again.
    if (CategoriesChanged[Variant()]) {
        todos.LoadCategories();
        CategoriesChanged[Variant()] = false;
    }
    // The Today category filter came with the view's load (its database
    // setting is what the view of the Today pane reads).
    // The to-dos that get rows; in a tree their ancestors join the sort (not
    // the rows), so that each row is ordered under them as in the whole list.
    // Marks while the rows are made: 1 a to-do with a row to come, 2 an
    // ancestor in the sort only; then the row's place in the list.
    constexpr qintptr ShownMark = 1, AncestorMark = 2;
    const int viewMode = ViewMode();
    const qsizetype count = todos.Count();
    std::vector<TVexaItem*> run;
    for (qsizetype i = 0; i < count; ++i) todos.Get(i)->Tag = 0;
    // However the rows end, no mark is left to be read as a row.
    struct TMarksEnd {
        std::vector<TVexaItem*>& Rows;
        ~TMarksEnd() {
            for (TVexaItem* row : Rows) row->Tag = 0;
        }
    } marksEnd{run};
    for (qsizetype i = 0; i < count; ++i) {
        TToDo* todo = todos.Get(i);
        if (!ItemMatches(todo, ListID, 0)) continue;
        if (FTodayVariant) {
            const QStringList& categories = FView->ShowCategories();
            if (!categories.isEmpty() && !categories.contains(QString::number(todo->Category().idCategory())))
                continue;
            if (!PassesTagFilter(*todo)) continue;
        }
        todo->Tag = ShownMark;
        run.push_back(todo);
    }
    if (viewMode != 0) {
        const size_t rows = run.size();
        for (size_t k = 0; k < rows; ++k) {
            // A parent loop ends at the depth a level can have.
            TVexaItem* p = run[k]->GetParent();
            for (int depth = run[k]->GetLevel(); p && depth > 0 && p->Tag == 0; --depth, p = p->GetParent()) {
                p->Tag = AncestorMark;
                run.push_back(p);
            }
        }
    }
    // The pane's arrangement, for this sort only.
    const qint32 ownMode = FView->ViewMode();
    const QStringList ownSort = FView->SortFields();
    const bool ownModified = FView->Modified();
    FView->SetViewMode(viewMode);
    const int arrange = ArrangeBy();
    if (std::abs(arrange) == 300) {
        const QString fields = FView->DB().ReadFieldAsString(
            QStringLiteral("select SortFields from ViewParamView where idView=3 and idParent=:P0"), ListID);
        FView->SetSortFields(fields.split(u',', Qt::SkipEmptyParts));
    } else {
        FView->SetSortField(arrange);
    }
    try {
        FView->SortPart(run);
    } catch (const std::exception& e) {
        // A damaged stored sort order leaves the rows in the list's order.
        AddLog(QStringLiteral("ToDosSubForm sort: ") + QString::fromUtf8(e.what()));
    }
    FView->SetViewMode(ownMode);
    FView->SetSortFields(ownSort);
    FView->SetModified(ownModified);
    // A to-do whose parent has no row (filtered out, missing, in
    // another list, or in a loop) sits at the top level. Rows are listed
    // when a fill is running, else they go straight into the model.
    std::vector<TDateGroupRow> own;
    std::vector<TDateGroupRow>& rows = FFillRows ? *FFillRows : own;
    // A row's to-do holds the row's place in the list, from RowMark on.
    constexpr qintptr RowMark = 16;
    std::vector<std::pair<QStandardItem*, bool>> expand;
    std::vector<char> hasChild;
    for (TVexaItem* row : run) {
        if (row->Tag != ShownMark) {
            row->Tag = 0;
            continue;
        }
        auto* todo = static_cast<TToDo*>(row);
        int parentRow = -1;
        if (todo->idParent() != 0 && viewMode != 0) {
            TVexaItem* parentToDo = todo->GetParent();
            if (parentToDo && parentToDo->Tag >= RowMark) parentRow = int(parentToDo->Tag - RowMark);
        }
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(TNodeObject{todo, nullptr}), NodeObjectRole);
        item->setData(nmItem, NodeMarkRole);
        // Editable and checkable in one step; the check state follows below.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        hasChild.resize(rows.size() + 1, 0);
        if (parentRow >= 0 && !hasChild[size_t(parentRow)]) {
            hasChild[size_t(parentRow)] = 1;
            expand.emplace_back(rows[size_t(parentRow)].Row.value(0), static_cast<TToDo*>(todo->GetParent())->Expanded());
        }
        todo->Tag = RowMark + qintptr(rows.size());
        rows.push_back({QList<QStandardItem*>{item}, todo, nmItem, parentRow});
    }
    FExpandAfterGrouping = std::move(expand);
    // Check boxes show completion: checked when done, mixed when a to-do
    // below is done.
    SyncRowListCheckStates(rows);
    if (!FFillRows) {
        std::vector<std::pair<QStandardItem*, bool>> none;
        GroupRowsByDate(nullptr, rows, FToDosModel->invisibleRootItem(), 1, viewMode != 0, 0,
                        TDateGroupClock::Current(), none);
    }
}

void TToDosSubForm::RemeasureRows() {
    ToDosVT->ResetRowHeights();
    FMeasuredWidth = ToDosVT->viewport()->width();
}

void TToDosSubForm::ReMeasureAddNew() {
    ToDosAddNewVT->ResetRowHeights();
    FAddNewWidth = ToDosAddNewVT->viewport()->width();
}

// ---- Refresh -------------------------------------------------------------------------------

void TToDosSubForm::ToDosSubEventAlert(const QString& EventName) {
    if (auto* main = ShellMainWindow(); main && !main->Widget()->isVisible()) return;
    // The Today pane counts only while the Today module shows.
    if (FTodayVariant && DateGroupActiveModule() && DateGroupActiveModule()() != miToday) return;
    if (!isVisible()) return;
    if (EventName == u"TODO") StartRefresh();
    else if (EventName == u"TODOLIST") ReloadLists();
    else if (EventName == u"CATEGORY") QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOSSUB_RELOAD)));
}

void TToDosSubForm::WMSyncFinished() {
    // Cached hints may describe the old data.
    ClearHintCaches();
    FRefreshRunning = false;
    TToDoList& todos = FView->ToDos();
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(todos, result, deleted)) return;
    AddLog(QStringLiteral("WMSyncFinished"));
    bool reported = false;
    try {
        // Merged changes are not the user's edits: the undo stack sees none.
        TListenerList::TSuspend quiet(todos.OnBeforeChange);
        // Fetched to-dos update their own copies in place, keeping their rows;
        // new ones join the list.
        const bool hadToDos = todos.Count() > 0;
        // A copy takes the participants and assignees along: read for every
        // fetched to-do at once, not by each copy on its own.
        if (auto* fetched = dynamic_cast<TToDoList*>(result)) {
            fetched->ReadParticipants();
            fetched->ReadAssignees();
        }
        for (qsizetype i = 0; result && i < result->Count(); ++i) {
            auto* fresh = dynamic_cast<TToDo*>(result->Get(i));
            if (!fresh) continue;
            reported = true;
            auto* mine = hadToDos ? static_cast<TToDo*>(todos.FindItem(fresh->idItem())) : nullptr;
            if (!mine) mine = todos.AddNew();
            const qintptr row = mine->Tag;
            mine->Assign(*fresh, true);
            mine->Tag = row;
        }
        // Rows and to-dos deleted meanwhile go.
        if (deleted && !deleted->isEmpty()) {
            DeleteNodesByIDText(ToDosVT, deleted->join(u','));
            for (const QString& id : *deleted)
                if (const qsizetype at = todos.IndexOfItem(id.toLongLong()); at >= 0) todos.Delete(at);
        }
        // The rows are rebuilt when anything changed, and always in date groups,
        // whose dates may have moved on.
        if (reported || FView->DateMode() != 0) LoadItems(GetSelection(false));
    } catch (...) {
        ModuleRefresh::CancelRefreshThreads(&todos);
        throw;
    }
    // The refresh is done: the pane's data is current again.
    ModuleRefresh::CancelRefreshThreads(&todos);
    FFilled = true;
    // A change noticed while the thread ran may be missing from what it read.
    if (FRefreshNoticed == DataChangeCount) DataChanged[Variant()] = false;
    CategoriesChanged[Variant()] = false;
    AddLog(QStringLiteral("WMSyncFinished end"));
}

void TToDosSubForm::WMReload() {
    LoadItems(GetSelection(false));
}

// ---- Selection and state -------------------------------------------------------------------

QString TToDosSubForm::GetSelection(bool ForEdit) {
    const QString ids = GetSelectedIDs(ToDosVT, ForEdit, true);
    if (!ids.isEmpty() || ForEdit) return ids;
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return QString();
    const qint64 remembered = db->ReadFieldAsInt64(
        QStringLiteral("select SelectedToDo from ToDoListUserDataView where idToDoList=:P0"), ShownListID());
    return remembered > 0 ? QString::number(remembered) : QString();
}

QString TToDosSubForm::GetDisplayed() {
    return GetTreeIDs(ToDosVT);
}

void TToDosSubForm::AddTag(const QString& TagName) {
    if (!ToDoOfNode(ToDosVT->currentIndex())) return;
    FView->ToDos().AddTag(TagName, GetSelection(true));
    FView->ToDos().Store(false);
}

void TToDosSubForm::SaveData() {
    // An edit in progress ends first.
    for (TToDosSubTree* tree : {ToDosVT, ToDosAddNewVT})
        if (tree->Editing())
            if (auto* delegate = dynamic_cast<TVTEditDelegate*>(tree->itemDelegate()))
                if (TVTCustomEditor* editor = delegate->CurrentEditor()) delegate->EndEdit(editor);
    RememberSelectedToDo();
    FLists->Store(false);
    FView->Store();
}

void TToDosSubForm::RememberSelectedToDo() {
    TToDo* todo = ToDoOfNode(ToDosVT->currentIndex());
    if (!todo) return;
    if (auto* list = static_cast<TTreeInfo*>(FLists->FindItem(todo->idList()))) list->SetSelectedItem(todo->idItem());
}

void TToDosSubForm::SelectRecords(const QString& IDs) {
    bool unselected = false;
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) {
        const QModelIndex node = FindNodeByID(ToDosVT, id.trimmed().toLongLong());
        if (node.isValid() && !ToDosVT->selectionModel()->isSelected(node)) unselected = true;
    }
    if (unselected) SelectNodesByIDs(ToDosVT, IDs);
}

// ---- Accessors -----------------------------------------------------------------------------

TToDo* TToDosSubForm::ToDoOfNode(const QModelIndex& Node) const {
    if (!Node.isValid()) return nullptr;
    const QModelIndex first = Node.siblingAtColumn(0);
    if (NodeMark(first) != nmItem) return nullptr;
    return dynamic_cast<TToDo*>(NodeObject(first).Item);
}

TToDo* TToDosSubForm::ItemOfNode(const QModelIndex& Node) const {
    if (!Node.isValid()) return nullptr;
    const QModelIndex first = Node.siblingAtColumn(0);
    const int mark = NodeMark(first);
    if (mark != nmItem && mark != nmNewEntry && mark != nmNewEntryEditing) return nullptr;
    return dynamic_cast<TToDo*>(NodeObject(first).Item);
}

TToDo* TToDosSubForm::GetFocusedToDo() const {
    return ToDosVT ? ToDoOfNode(ToDosVT->currentIndex()) : nullptr;
}

// ---- Registration --------------------------------------------------------------------------

void InstallToDosSubForm() {
    // Edits in the pane join the undo history of the module shown beside it.
    RegisterSideBarPane(
        2, [](QWidget* Parent) -> QWidget* { return new TToDosSubForm(Parent); },
        [](QWidget* Pane, TUndoStack* Stack) {
            if (auto* todos = dynamic_cast<TToDosSubForm*>(Pane)) todos->SetUndoStack(Stack);
        });
    TToDosSubForm::InstallCalendarDrops();
}
