// The tasks window's state and life cycle, its module slots, the selection
// operations every other part uses, the alert callback, the preview's
// place, shortcuts, form keys and the status line.
#include "modules/todo/ToDosFrm.h"

#include "core/db/DBEvents.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/BaseField.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/AssigneeFrame2.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosFieldsGrid.h"
#include "modules/todo/ToDosQuickAdd.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/TagText.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToDosShell.h"
#include "ui/foundation/ProgramIcon.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

std::unique_ptr<TUndoStack> TToDosForm::ToDosUndoStack;
bool TToDosForm::ToDosChanged = true;
bool TToDosForm::ToDoFieldsChanged = true;
bool TToDosForm::ContactsChanged = false;
bool TToDosForm::CategoriesChanged = false;
qint64 TToDosForm::PreviewedToDoID = 0;
int TToDosForm::ToDosScrollOffset = 0;
qint64 TToDosForm::LastCheckTick = 0;
std::function<void(const QString&)> TToDosForm::LoadLogHook;
std::function<Qt::KeyboardModifiers()> TToDosForm::ModifiersHook;

namespace {

TToDosForm* ToDosFrmInstance = nullptr;
bool ToDosFrmStopThreadsRegistered = false;

void ToDosFrmResetUndo() {
    // The database is about to close: what expanding changed is written first.
    if (ToDosFrmInstance) ToDosFrmInstance->StoreExpandedStates();
    if (TToDosForm::ToDosUndoStack) TToDosForm::ToDosUndoStack->Reset();
}

// The tasks window when it is the active module of a visible main window;
// without a main window (tests) the live window while it is visible.
TToDosForm* ToDosFrmActive() {
    if (auto* main = ShellMainWindow()) {
        if (!main->Widget()->isVisible()) return nullptr;
        return dynamic_cast<TToDosForm*>(main->ActiveForm());
    }
    return ToDosFrmInstance && ToDosFrmInstance->isVisible() ? ToDosFrmInstance : nullptr;
}

QWidget* ToDosFrmPanel(QWidget* Parent, const char* Name) {
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

QTimer* ToDosFrmTimer(QObject* Owner, const char* Name, int Ms) {
    auto* t = new QTimer(Owner);
    t->setObjectName(QString::fromLatin1(Name));
    t->setInterval(Ms);
    t->setSingleShot(true);
    return t;
}

QMenu* ToDosFrmMenu(QWidget* Owner, const char* Name, int Tag = 0) {
    auto* m = new QMenu(Owner);
    m->setObjectName(QString::fromLatin1(Name));
    if (Tag) {
        SetTag(m, Tag);
        SetTag(m->menuAction(), Tag);
        m->setTitle(GetLangStr(-Tag));
    }
    return m;
}

// A toolbar item carries its tag for the toolbar layout texts.
void ToDosFrmToolbarItem(QAction* Item, qint64 Tag) {
    TMenuItemData data = MenuItemData(Item);
    data.Tag = Tag;
    SetMenuItemData(Item, data);
}

QToolButton* ToDosFrmToolButton(QToolBar* Bar, const char* Name, int Tag, QMenu* Menu) {
    auto* b = new QToolButton(Bar);
    b->setObjectName(QString::fromLatin1(Name));
    SetTag(b, Tag);
    if (Menu) {
        b->setMenu(Menu);
        b->setPopupMode(QToolButton::InstantPopup);
    }
    ToDosFrmToolbarItem(Bar->addWidget(b), Tag);
    return b;
}

// The caption id of a view mode.
int ToDosFrmModeText(int Mode) {
    switch (Mode) {
    case 0: return 1946;
    case 2: return 1947;
    case 3: return 1970;
    default: return 420;
    }
}

// The "MainForm %dx%d" value, or its default when 0 or less.
int ToDosFrmScreenValue(TIntSetting& Setting, int Default) {
    const int value = Setting.Get();
    return value > 0 ? value : ScaleByDPI(Default);
}

} // namespace

TToDosForm* ToDosFormInstance() {
    return ToDosFrmInstance;
}

TToDosForm::TToDosForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("ToDosForm"));
    FormCreate();
    ToDosFrmInstance = this;
}

TToDosForm::~TToDosForm() {
    FormDestroy();
    if (ToDosFrmInstance == this) ToDosFrmInstance = nullptr;
}

void TToDosForm::LoadLog(const QString& Text) {
    if (LoadLogHook) LoadLogHook(Text);
    AddLog(Text);
}

bool TToDosForm::Ask(const QString& Text) {
    return ShowMessageBoxOwned(this, Text, GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TToDosForm::ShowError(const QString& Text) {
    AddLog(Text);
    ShowMessageBoxOwned(this, Text, GetLangStr(81), MB_OK | MB_ICONERROR);
}

bool TToDosForm::Modifier(Qt::KeyboardModifier Key) const {
    const Qt::KeyboardModifiers mods = ModifiersHook ? ModifiersHook() : QApplication::keyboardModifiers();
    return mods & Key;
}

// ---- Creation -------------------------------------------------------------------------

void TToDosForm::FormCreate() {
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("The tasks module needs an open database"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMenus();
    BuildTop();
    layout->addWidget(TopPan);
    BuildLists();
    BuildToDos();
    BuildPreview();
    Splitter2 = new QSplitter(Qt::Horizontal, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setHandleWidth(3);
    Splitter2->addWidget(ListsPan);
    Splitter1 = new QSplitter(Qt::Vertical, Splitter2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(3);
    Splitter1->addWidget(ToDosPan);
    Splitter1->addWidget(PreviewPnl);
    Splitter2->addWidget(Splitter1);
    Splitter2->setStretchFactor(1, 1);
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] { Splitter2Moved(); });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Dragged(); });
    // The lists and the preview get their widths back after a narrow window.
    Splitter1->installEventFilter(this);
    Splitter2->installEventFilter(this);
    layout->addWidget(Splitter2, 1);

    // The five timers, all stopped.
    ShowToDoTimer = ToDosFrmTimer(this, "ShowToDoTimer", 200);
    ShowToDosTimer = ToDosFrmTimer(this, "ShowToDosTimer", 200);
    EditAddNewTimer = ToDosFrmTimer(this, "EditAddNewTimer", 100);
    FindTimer = ToDosFrmTimer(this, "FindTimer", 300);
    ScrollTimer = ToDosFrmTimer(this, "ScrollTimer", 25);
    ScrollTimer->setSingleShot(false);
    StoreExpandedTimer = ToDosFrmTimer(this, "StoreExpandedTimer", 0);
    connect(StoreExpandedTimer, &QTimer::timeout, this, [this] { StoreExpandedStates(); });
    connect(ShowToDoTimer, &QTimer::timeout, this, [this] { ShowToDoTimerTimer(); });
    connect(ShowToDosTimer, &QTimer::timeout, this, [this] { ShowToDosTimerTimer(); });
    connect(EditAddNewTimer, &QTimer::timeout, this, [this] { EditAddNewTimerTimer(); });
    connect(FindTimer, &QTimer::timeout, this, [this] { FindTimerTimer(); });
    connect(ScrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });

    // Caches and the preview's state.
    FCaches = std::make_unique<TToDosCaches>(*this);
    FPreviewLoaded = false;
    FPreviewShown = false;
    FFieldsTextWidth = -1;
    FFieldsHeightRow = -1;
    // The tag strip.
    if (TagsFrameNew) {
        TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { TagDeleteClick(Tag); });
        TagsFrameNew->SetOnTagsChanged([this] { TagsChanged(); });
    }
    // Tags filtered by; the AI list filter and its menu items.
    FTagsFiltered.clear();
    TAIFilterParts ai = AIFilterNew(vmTasks);
    FAIFilter = std::move(ai.Filter);
    FAIFilterMenu = std::move(ai.Menu);
    if (FAIFilter) FAIFilter->OnChange = [this] { LoadToDos(false, QString()); };
    if (FAIFilterMenu) {
        FAIFilterMenu->Create();
        FAIFilterMenu->Attach(FilterTBPM);
        FAIFilterMenu->Attach(FilterMMSMI);
    }
    // Counts; the quick-add cancel; the search box marks that it holds text.
    FItemCounts.clear();
    FAddNewEditColumn = -1;
    FindCB->SetHasTextBorderColor(TColor(clHighlight));
    // The quick-add row's list and the search parents.
    FAddNewList = std::make_unique<TToDoList>(*db);
    FQFParents.clear();
    AssigneeFrame2->FOnDataChange = [this] { AssigneesChanged(); };
    // Accounts, the view and the lists.
    FAccounts = std::make_unique<TAccountList>(*db, itToDo);
    FView = std::make_unique<TToDoView>(*db, 3);
    FLists = std::make_unique<TToDoListInfoList>(*db);
    // The trees' painting and their mouse and keys.
    BuildTaskTreeHandlers();
    // Categories; the search box's button and recent searches.
    FCategories = std::make_unique<TCategoryList>(*db);
    FindCB->SetButtonToTheRight(true);
    QStringList recent = UIValues::SearchHistory::ToDoFind.Get();
    while (recent.size() > UIValues::SearchHistory::MaxSaved) recent.removeLast();
    FindCB->SetListItems(recent);
    // Captions in the current language.
    LanguageChanged();
    // Selections to restore; saved column filters.
    FSelectedID.clear();
    FListSelectedID.clear();
    FSavedFilters = std::make_unique<TTemplateList>(*db);
    FSavedFilters->Load(ttToDosFilter);
    if (FSavedFilters->Count() > 0) FFilters = std::make_unique<QStringList>();
    // The database alert, once per connection; a new window reads everything.
    db->AddEventAlert(QStringLiteral("TODO,TASKFIELD,CONTACT,CATEGORY,REMINDER,TODOLIST"), &ToDosEventAlert);
    ToDoFieldsChanged = true;
    ToDosChanged = true;
    // The assignee button of the tag toolbar needs the contacts module.
    if (IsModuleEnabled(itContact)) {
        if (auto* assign = findChild<QToolButton*>(QStringLiteral("AssignBtn")))
            connect(assign, &QToolButton::clicked, this, [this] { AssigneeFrame2->AddBtnClick(); });
    }
    // Tags typed into the description; the module colours.
    UpdateColors();
    // The handlers Qt has no event for, and the quick-add command.
    InstallRefreshAndQuickAdd();
    // The task commands and the cell editors.
    InstallCommands();
    InstallAttributeCommands();
    InstallPreviewHandlers();
    InstallDragAndDrop();
    // The column filters' command and header.
    InstallColumnFilters();
    // The filters panel and the filter menus.
    InstallFiltersPanel();
    InstallCustomizedBar();
    InstallViewOptions();
    InstallModuleCommands();
    // The toolbar's layout, once every part has put its items on it. Items
    // start in the first group, as a designed module toolbar's do.
    for (QAction* item : TopTB->actions())
        if (!IsToolbarSeparator(item) && ToolbarGroupIndex(item) == 0) SetToolbarGroupIndex(item, 3);
    const QString order = Settings::ToDos::MainToolbarOrder;
    if (!order.isEmpty() && GetToolbarLayout(TopTB, false) != order) SetToolbarLayout(TopTB, order, false, false);
}

void TToDosForm::BuildMenus() {
    // The hidden menu bar whose three submenus the main window merges.
    TBXToolbar1 = NewModuleMenuBar(this);
    // Edit and the to-do menu stand in the main menu bar under their own
    // captions, the view entries join the bottom of the main View menu; all
    // three belong to module 2 (high byte 3), so they go when it does.
    EditMM = ToDosFrmMenu(this, "EditMM", -20);
    ToDoViewMI = ToDosFrmMenu(this, "ToDoViewMI");
    ToDoMM = ToDosFrmMenu(this, "ToDoMM", -3205);
    const std::pair<QMenu*, int> groups[] = {{EditMM, 769}, {ToDoViewMI, 770}, {ToDoMM, 772}};
    for (const auto& [menu, group] : groups) {
        menu->setProperty("GroupIndex", group);
        menu->menuAction()->setProperty("GroupIndex", group);
    }
    ToDoViewMI->addSeparator();
    TBXToolbar1->addMenu(EditMM);
    TBXToolbar1->addMenu(ToDoViewMI);
    TBXToolbar1->addMenu(ToDoMM);

    const auto action = [this](const char* Name, int Text) { return NewLocalizedAction(this, Name, Text); };
    UndoAction = action("Undo", 111);
    RedoAction = action("Redo", 112);
    CutAction = action("Cut", 113);
    CopyAction = action("Copy", 114);
    PasteAction = action("Paste", 115);
    SelectAllAction = action("SelectAll", 116);
    DeleteAction = action("Delete", 0);
    UndoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    CutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    CopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    SelectAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    DeleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* a : {UndoAction, RedoAction, CutAction, CopyAction, PasteAction, SelectAllAction, DeleteAction}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        EditMM->addAction(a);
    }

    TableViewAction = action("TableView", 0);
    TreeViewAction = action("TreeView", 0);
    KanbanViewAction = action("KanbanView", 0);
    SetTag(TableViewAction, -1946);
    SetTag(TreeViewAction, -420);
    SetTag(KanbanViewAction, -1970);
    for (QAction* a : {TreeViewAction, TableViewAction, KanbanViewAction}) {
        a->setCheckable(true);
        ToDoViewMI->addAction(a);
    }
    HideComplAction = action("HideCompl", 0);
    ShowInSchAction = action("ShowInSch", 0);
    ToDoViewMI->addSeparator();
    FiltersPM = ToDosFrmMenu(this, "FiltersPM");
    for (int k = 0; k < 4; ++k) {
        QAction* item = FiltersPM->addAction(QString());
        TMenuItemData data;
        data.HelpContext = k;
        SetMenuItemData(item, data);
        ToDoViewMI->addAction(item);
    }
    LayoutMMSMI = ToDosFrmMenu(this, "LayoutMMSMI", -6042);
    connect(LayoutMMSMI, &QMenu::aboutToShow, this, [this] { LayoutMMSMIPopup(); });
    ToDoViewMI->addMenu(LayoutMMSMI);
    FilterMMSMI = ToDosFrmMenu(this, "FilterMMSMI", -1924);
    ToDoViewMI->addMenu(FilterMMSMI);

    // Captioned with their commands' names in the shortcut table.
    AddToRootAction = action("AddToRoot", 5452);
    AddAsChildAction = action("AddAsChild", 5454);
    AddAsSiblingAction = action("AddAsSibling", 5455);
    RightAction = action("Right", 0);
    LeftAction = action("Left", 0);
    UpAction = action("Up", 0);
    DownAction = action("Down", 0);
    ExpandCollapseAllAction = action("ExpandCollapseAll", 527);
    ReadOnlyAction = action("ReadOnly", 0);
    AccessToggleAction = action("AccessToggle", 0);
    AdjustDatesAction = action("AdjustDates", 0);
    SetTag(RightAction, -1922);
    SetTag(LeftAction, -1923);
    for (QAction* a : {AddToRootAction, AddAsChildAction, AddAsSiblingAction, RightAction, LeftAction, UpAction,
                       DownAction, AdjustDatesAction, ExpandCollapseAllAction})
        ToDoMM->addAction(a);
    ToDoMM->addMenu(FilterMMSMI);
    ListAddAction = action("ListAdd", 801);
    ListDeleteAction = action("ListDelete", 415);
    connect(ListAddAction, &QAction::triggered, this, [this] { ListAddMIClick(); });
    connect(ListDeleteAction, &QAction::triggered, this, [this] { ListDeleteMIClick(Modifier(Qt::ShiftModifier)); });

    // The pop-up menus the other parts fill.
    ToDoPM = ToDosFrmMenu(this, "ToDoPM");
    GrCollapseMI = ToDoPM->addAction(GetLangStr(1968));
    GrCollapseMI->setObjectName(QStringLiteral("GrCollapseMI"));
    SetTag(GrCollapseMI, -1968);
    GrExpandMI = ToDoPM->addAction(GetLangStr(1969));
    GrExpandMI->setObjectName(QStringLiteral("GrExpandMI"));
    SetTag(GrExpandMI, -1969);
    connect(GrCollapseMI, &QAction::triggered, this, [this] { GrCollapseMIClick(); });
    connect(GrExpandMI, &QAction::triggered, this, [this] { GrExpandMIClick(); });
    FieldsPM = ToDosFrmMenu(this, "FieldsPM");
    CustomizedPM = ToDosFrmMenu(this, "CustomizedPM");
    CustToolbarPM = ToDosFrmMenu(this, "CustToolbarPM");
    AddPM = ToDosFrmMenu(this, "AddPM");
    AddPM->addAction(AddAsChildAction);
    AddPM->addAction(AddAsSiblingAction);
}

void TToDosForm::BuildTop() {
    TopPan = ToDosFrmPanel(this, "TopPan");
    TopPan->setFixedHeight(ScaleByDPI(26));
    auto* topLayout = new QHBoxLayout(TopPan);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    TopTB = new QToolBar(TopPan);
    TopTB->setObjectName(QStringLiteral("TopTB"));
    AddBtn = new QToolButton(TopTB);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setPopupMode(QToolButton::MenuButtonPopup);
    AddBtn->setMenu(AddPM);
    SetTag(AddBtn, -2221);
    connect(AddBtn, &QToolButton::clicked, this, [this] { AddToRootAction->trigger(); });
    TopTB->addWidget(AddBtn);
    // The blank after the add button: the toolbar's layout text covers what follows it.
    TopTB->addAction(NewToolbarGap(TopTB, ScaleByDPI(5)));
    for (QAction* a : {RightAction, LeftAction, UpAction, DownAction}) {
        TopTB->addAction(a);
        ToDosFrmToolbarItem(a, TagOf(a));
    }
    ViewModePM = ToDosFrmMenu(this, "ViewModePM");
    for (QAction* a : {TreeViewAction, TableViewAction, KanbanViewAction}) ViewModePM->addAction(a);
    ViewModeMI = ToDosFrmToolButton(TopTB, "ViewModeMI", -420, ViewModePM);
    TopTB->addAction(ExpandCollapseAllAction);
    ToDosFrmToolbarItem(ExpandCollapseAllAction, -527);
    FilterTBPM = ToDosFrmMenu(this, "FilterTBPM");
    FilterTBSMI = ToDosFrmToolButton(TopTB, "FilterTBSMI", -1924, FilterTBPM);
    LayoutTBPM = ToDosFrmMenu(this, "LayoutTBPM");
    connect(LayoutTBPM, &QMenu::aboutToShow, this, [this] { LayoutTBSMIPopup(); });
    LayoutTBSMI = ToDosFrmToolButton(TopTB, "LayoutTBSMI", -6042, LayoutTBPM);
    LayoutTBSMI->setText(GetLangStr(6042));
    GiveButtonIcon(LayoutTBSMI);
    topLayout->addWidget(TopTB, 1);
    FindLbl = new QLabel(TopPan);
    FindLbl->setObjectName(QStringLiteral("FindLbl"));
    FindLbl->hide();
    topLayout->addWidget(FindLbl);
    Top2TB = new QToolBar(TopPan);
    Top2TB->setObjectName(QStringLiteral("Top2TB"));
    BuildFindFieldsPM();
    FindCB = new TMySearchEdit(Top2TB);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    FindCB->setFixedWidth(ScaleByDPI(205));
    FindCB->SetPopup(FindFieldsPM);
    FindCB->OnKeyDown = [this](TMySearchEdit*, QKeyEvent* Event) { FindCBKeyDown(Event); };
    connect(FindCB, &QLineEdit::textChanged, this, [this] { FindCBChange(); });
    connect(FindCB, &QLineEdit::editingFinished, this, [this] { FindCBExit(); });
    Top2TB->addWidget(FindCB);
    topLayout->addWidget(Top2TB);
}

void TToDosForm::BuildLists() {
    ListsPan = ToDosFrmPanel(this, "ListsPan");
    auto* listsLayout = new QVBoxLayout(ListsPan);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    listsLayout->setSpacing(0);
    FilterPan = ToDosFrmPanel(ListsPan, "FilterPan");
    auto* filterLayout = new QHBoxLayout(FilterPan);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    FilterVT = new QTreeView(FilterPan);
    FilterVT->setObjectName(QStringLiteral("FilterVT"));
    FilterVT->setHeaderHidden(true);
    FilterVT->setRootIsDecorated(false);
    filterLayout->addWidget(FilterVT, 1);
    FilterMoreBtn = new QToolButton(FilterPan);
    FilterMoreBtn->setObjectName(QStringLiteral("FilterMoreBtn"));
    FilterMoreBtn->setAutoRaise(true);
    filterLayout->addWidget(FilterMoreBtn, 0, Qt::AlignTop);
    listsLayout->addWidget(FilterPan);
    ListsVT = new TToDosTreeView(ListsPan);
    ListsVT->setObjectName(QStringLiteral("ListsVT"));
    ListsVT->setHeaderHidden(true);
    FListsModel = new TNodeTreeModel(1, ListsVT);
    FListsModel->SetEditable(true);
    ListsVT->setModel(FListsModel);
    ListsVT->setItemDelegate(new TToDoListsDelegate(this, ListsVT));
    listsLayout->addWidget(ListsVT, 1);
    BuildListPM();
}

void TToDosForm::BuildToDos() {
    ToDosPan = ToDosFrmPanel(this, "ToDosPan");
    auto* pan = new QVBoxLayout(ToDosPan);
    pan->setContentsMargins(0, 0, 0, 0);
    pan->setSpacing(0);
    CustomizedPnl = ToDosFrmPanel(ToDosPan, "CustomizedPnl");
    auto* cust = new QHBoxLayout(CustomizedPnl);
    cust->setContentsMargins(6, 2, 2, 2);
    CustomizedLbl = new TTagText(CustomizedPnl);
    CustomizedLbl->setObjectName(QStringLiteral("CustomizedLbl"));
    cust->addWidget(CustomizedLbl, 1);
    CustomizedPnl->hide();
    pan->addWidget(CustomizedPnl);
    ToDosPanX = ToDosFrmPanel(ToDosPan, "ToDosPanX");
    auto* x = new QVBoxLayout(ToDosPanX);
    x->setContentsMargins(0, 0, 0, 0);
    x->setSpacing(0);
    ToDosVT = new TToDosTreeView(ToDosPanX);
    ToDosVT->setObjectName(QStringLiteral("ToDosVT"));
    ToDosVT->setHeader(NewToDosHeader(this, ToDosVT));
    FToDosModel = new TToDoTreeModel(this, ToDosVT);
    FToDosModel->setSortRole(ToDoSortRole);
    ToDosVT->setModel(FToDosModel);
    ToDosVT->setIndentation(16);
    ToDosVT->setSortingEnabled(false);
    ToDosVT->header()->setSectionsMovable(true);
    // The columns keep the widths the view gives them: a last column
    // stretched over the free room would count as the user's resize and
    // make the fitted widths the remembered ones.
    ToDosVT->header()->setStretchLastSection(false);
    ToDosVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToDosVT->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { FieldsPM->popup(ToDosVT->header()->mapToGlobal(P)); });
    // Header rows and the quick-add row never stay selected; the status line follows.
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FLoading) UpdateStatusBar();
    });
    connect(ToDosVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
        if (!FLoading && !FInDestroy) ToDosVTFocusChanged(Current);
    });
    ToDosVT->OnStartDrag = [this] { return ToDosDragData(); };
    ToDosVT->OnEndDrag = [this] { ToDosVTEndDrag(); };
    ToDosVT->installEventFilter(this);
    x->addWidget(ToDosVT, 1);
    // The quick-add row lies over the top of the task tree.
    ToDosAddNewVT = new TToDosAddNewView(ToDosVT);
    ToDosAddNewVT->setObjectName(QStringLiteral("ToDosAddNewVT"));
    FAddNewModel = new QStandardItemModel(ToDosAddNewVT);
    ToDosAddNewVT->setModel(FAddNewModel);
    ToDosAddNewVT->setHeaderHidden(true);
    ToDosAddNewVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ToDosAddNewVT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ToDosAddNewVT->setCursor(Qt::PointingHandCursor);
    ToDosAddNewVT->hide();
    connect(ToDosVT->header(), &QHeaderView::sectionResized, this, [this](int Section, int, int Width) {
        ToDosAddNewVT->setColumnWidth(Section, Width);
    });
    KanbanFrame1 = new TKanbanFrame(ToDosPanX);
    KanbanFrame1->setObjectName(QStringLiteral("KanbanFrame1"));
    KanbanFrame1->FCompare = [](TToDo* A, TToDo* B) { return A->Index() < B->Index(); };
    KanbanFrame1->hide();
    x->addWidget(KanbanFrame1, 1);
    pan->addWidget(ToDosPanX, 1);
}

void TToDosForm::BuildPreview() {
    PreviewPnl = ToDosFrmPanel(this, "PreviewPnl");
    auto* layout = new QVBoxLayout(PreviewPnl);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToDoTabBtnsPnl = ToDosFrmPanel(PreviewPnl, "ToDoTabBtnsPnl");
    auto* tabs = new QHBoxLayout(ToDoTabBtnsPnl);
    tabs->setContentsMargins(4, 0, 4, 0);
    PageControl1 = new QStackedWidget(PreviewPnl);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    int page = 0;
    for (auto [button, name, tag] : {std::tuple{&MainTabBtn, "MainTabBtn", -417},
                                     std::tuple{&UserFieldsTabBtn, "UserFieldsTabBtn", -1961},
                                     std::tuple{&AttachmTabBtn, "AttachmTabBtn", -2300},
                                     std::tuple{&ReferencesTabBtn, "ReferencesTabBtn", -243}}) {
        *button = new QToolButton(ToDoTabBtnsPnl);
        (*button)->setObjectName(QString::fromLatin1(name));
        (*button)->setAutoRaise(true);
        (*button)->setCheckable(true);
        SetTag(*button, tag);
        connect(*button, &QToolButton::clicked, this, [this, page] { PageControl1->setCurrentIndex(page); });
        tabs->addWidget(*button);
        ++page;
    }
    tabs->addStretch(1);
    ForTagsPnl = ToDosFrmPanel(ToDoTabBtnsPnl, "ForTagsPnl");
    auto* tagsLayout = new QHBoxLayout(ForTagsPnl);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    TagsFrameNew = CreateTagsFrame(ForTagsPnl);
    if (TagsFrameNew) tagsLayout->addWidget(TagsFrameNew->Widget(), 1);
    TagsBtn = new QToolButton(ForTagsPnl);
    TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
    GiveButtonIcon(TagsBtn);
    TagsBtn->setAutoRaise(true);
    connect(TagsBtn, &QToolButton::clicked, this, [this] { SelectTagsBtnClick(); });
    tagsLayout->addWidget(TagsBtn);
    tabs->addWidget(ForTagsPnl);
    layout->addWidget(ToDoTabBtnsPnl);

    NotesTS = ToDosFrmPanel(PageControl1, "NotesTS");
    auto* notes = new QVBoxLayout(NotesTS);
    notes->setContentsMargins(0, 0, 0, 0);
    TagToolBarFrame1 = ToDosFrmPanel(NotesTS, "TagToolBarFrame1");
    notes->addWidget(TagToolBarFrame1);
    NotesMem = new TTagEditFrame(NotesTS);
    NotesMem->setObjectName(QStringLiteral("NotesMem"));
    NotesMem->IsNotesTEF = true;
    notes->addWidget(NotesMem, 1);
    AssigneeFrame2 = new TAssigneeFrame2(NotesTS);
    AssigneeFrame2->setObjectName(QStringLiteral("AssigneeFrame2"));
    notes->addWidget(AssigneeFrame2);
    AttachmFrame2 = new TAttachmFrame2(NotesTS);
    AttachmFrame2->setObjectName(QStringLiteral("AttachmFrame2"));
    notes->addWidget(AttachmFrame2);
    PageControl1->addWidget(NotesTS);
    UserFieldsTS = ToDosFrmPanel(PageControl1, "UserFieldsTS");
    auto* fields = new QVBoxLayout(UserFieldsTS);
    fields->setContentsMargins(0, 0, 0, 0);
    UserFieldsSG = new TToDoFieldsGrid(UserFieldsTS);
    UserFieldsSG->setObjectName(QStringLiteral("UserFieldsSG"));
    fields->addWidget(UserFieldsSG, 1);
    PageControl1->addWidget(UserFieldsTS);
    AttachmTS = ToDosFrmPanel(PageControl1, "AttachmTS");
    auto* att = new QVBoxLayout(AttachmTS);
    att->setContentsMargins(0, 0, 0, 0);
    AttachmFrame1 = new TAttachmFilesFrame(AttachmTS);
    AttachmFrame1->setObjectName(QStringLiteral("AttachmFrame1"));
    att->addWidget(AttachmFrame1);
    PageControl1->addWidget(AttachmTS);
    ReferencesTS = ToDosFrmPanel(PageControl1, "ReferencesTS");
    auto* refs = new QVBoxLayout(ReferencesTS);
    refs->setContentsMargins(0, 0, 0, 0);
    LinksFrame1 = CreateLinksPanel(ReferencesTS);
    if (LinksFrame1) refs->addWidget(LinksFrame1->PanelWidget());
    PageControl1->addWidget(ReferencesTS);
    layout->addWidget(PageControl1, 1);
}

void TToDosForm::NewAddNewToDo() {
    FAddNewList->Clear();
    TToDo* task = FAddNewList->AddNew();
    task->SetPriority(0);
    task->SetCompletion(-1);
    FAddNewIsFromTemplate = false;
    TTemplateList templates(FAddNewList->DB());
    templates.Load(ttToDo);
    for (qsizetype i = templates.Count() - 1; i >= 0; --i)
        if (templates.Get(i)->Default()) {
            FAddNewIsFromTemplate = true;
            task->Assign(*templates.Get(i));
            break;
        }
    if (FilterType() == 1) task->SetPriority(2);
    else if (FilterType() == 3) task->SetCompletion(100);
    task->SetModified(false);
}

// ---- Show, hide, destroy --------------------------------------------------------------------

void TToDosForm::FormShow() {
    PageControl1->setCurrentIndex(PageControl1->currentIndex());
    // A window that has not read its tasks yet reads them all in the data
    // update that follows its showing: a refresh beside it would read them
    // a second time and merge every row again.
    if (ToDosChanged && !FView->ToDos().IsEmpty() && MainDatabase() && MainDatabase()->Connected())
        ModuleRefresh::StartRefreshThread(FView->ToDos(), this);
}

void TToDosForm::ReadAhead() {
    // Only before the first showing, on an empty list nothing else reads.
    if (FDataShown || isVisible() || !FView->ToDos().IsEmpty()) return;
    if (!MainDatabase() || !MainDatabase()->Connected()) return;
    ModuleRefresh::StartRefreshThread(FView->ToDos(), this);
}

void TToDosForm::FormHide() {
    ModuleRefresh::CancelRefreshThreads(&FView->ToDos());
    FindTimer->stop();
}

void TToDosForm::FormDestroy() {
    StoreExpandedStates();
    FInDestroy = true;
    ToDosScrollOffset = ToDosVT->verticalScrollBar()->value();
    ModuleRefresh::CancelRefreshThreads(&FView->ToDos());
    ToDosVT->selectionModel()->disconnect(this);
    ListsVT->selectionModel()->disconnect(this);
    DonePreviewHandlers();
    FreeUserFieldRows();
    AttachmFrame1->Done();
    AttachmFrame2->Done();
    AssigneeFrame2->Done();
    if (LinksFrame1) LinksFrame1->DonePanel();
    if (TagsFrameNew) TagsFrameNew->UpdateTags(nullptr, true, nullptr, false);
    // The models and the board point into the lists: they go first.
    KanbanFrame1->Clear();
    FToDosModel->clear();
    FAddNewModel->clear();
    FListsModel->Clear();
    FAIFilterMenu.reset();
    FAIFilter.reset();
}

void TToDosForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    FormShow();
}

void TToDosForm::hideEvent(QHideEvent* Event) {
    FormHide();
    TSyncForm::hideEvent(Event);
}

bool TToDosForm::event(QEvent* Event) {
    switch (int(Event->type())) {
    case WM_TODOS_SYNCFINISHED: WMSyncFinished(); return true;
    case WM_TODOS_ATTACHMCHANGED: WMAttachmentsChanged(); return true;
    case WM_TODOS_RELOAD: WMListsChanged(); return true;
    case WM_TODOS_LOADPREVIEW: WMLoadPreview(); return true;
    default: break;
    }
    return TSyncForm::event(Event);
}

bool TToDosForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(Event), this)) return true;
    if (Watched == ToDosVT && Event->type() == QEvent::FocusIn) ToDosVTEnter();
    if ((Watched == Splitter1 || Watched == Splitter2) && Event->type() == QEvent::Resize)
        RestorePaneSize(static_cast<QSplitter*>(Watched));
    return TSyncForm::eventFilter(Watched, Event);
}

void TToDosForm::keyPressEvent(QKeyEvent* Event) {
    if (FormKeyDown(Event, this)) return;
    TSyncForm::keyPressEvent(Event);
}

// ---- The alert ------------------------------------------------------------------------------

void TToDosForm::ToDosEventAlert(const QString& EventName) {
    TToDosForm* active = ToDosFrmActive();
    // A reading ahead of the first showing may have missed the change: it
    // is let go, and the showing reads the tasks itself.
    if (ToDosFrmInstance && !ToDosFrmInstance->FDataShown)
        ModuleRefresh::CancelRefreshThreads(&ToDosFrmInstance->FView->ToDos());
    if (EventName == u"TASKFIELD") {
        ToDoFieldsChanged = true;
        if (active) QCoreApplication::postEvent(active, new QEvent(QEvent::Type(WM_TODOS_SYNCFINISHED)));
    } else if (EventName == u"TODO" || EventName == u"REMINDER") {
        ToDosChanged = true;
        if (active) ModuleRefresh::StartRefreshThread(active->FView->ToDos(), active);
    } else if (EventName == u"CONTACT") {
        ContactsChanged = true;
    } else if (EventName == u"CATEGORY" || EventName == u"TODOLIST") {
        if (EventName == u"CATEGORY") CategoriesChanged = true;
        if (active) QCoreApplication::postEvent(active, new QEvent(QEvent::Type(WM_TODOS_RELOAD)));
    }
}

// ---- Selection operations ---------------------------------------------------------------------

bool TToDosForm::IsKanban() const {
    return FView && FView->ViewMode() == 3;
}

TTreeInfo* TToDosForm::GetSelectedList() const {
    const QModelIndex node = ListsVT->currentIndex();
    if (!node.isValid() || !node.parent().isValid()) return nullptr;
    return dynamic_cast<TTreeInfo*>(NodeObject(node).Item);
}

qint32 TToDosForm::GetSelectedListID() const {
    TTreeInfo* list = GetSelectedList();
    return list ? qint32(list->idItem()) : 0;
}

qint32 TToDosForm::GetSelectedAccountID() const {
    QModelIndex node = ListsVT->currentIndex();
    if (!node.isValid()) node = FListsModel->index(0, 0);
    if (!node.isValid()) return 1;
    while (node.parent().isValid()) node = node.parent();
    if (NodeMark(node) != nmItem) return 1;
    const TNodeObject object = NodeObject(node);
    return object.Account ? object.Account->idAccount() : 1;
}

bool TToDosForm::IsSelectedListReadOnly() const {
    TTreeInfo* list = GetSelectedList();
    return list && list->GetReadOnly();
}

QString TToDosForm::GetSelectedListIDs() const {
    if (ListsVT->currentIndex().isValid()) return GetSelectedIDs(ListsVT, false, true);
    if (FView->SelectedID() != 0) return QString::number(FView->SelectedID());
    return QString();
}

TToDo* TToDosForm::ToDoOfNode(const QModelIndex& Node) const {
    if (!Node.isValid()) return nullptr;
    const QModelIndex first = Node.siblingAtColumn(0);
    if (NodeMark(first) != nmItem) return nullptr;
    return dynamic_cast<TToDo*>(NodeObject(first).Item);
}

TToDo* TToDosForm::GetFocusedToDo() const {
    if (IsKanban()) {
        const qsizetype i = FView->ToDos().IndexOfItem(KanbanFrame1->FocusedID);
        return i >= 0 ? FView->ToDos().Get(i) : nullptr;
    }
    return ToDoOfNode(ToDosVT->currentIndex());
}

void TToDosForm::RememberFocusedToDo() {
    TTreeInfo* list = GetSelectedList();
    if (!list || list->idItem() <= 0) return;
    qint64 id = 0;
    if (IsKanban()) id = KanbanFrame1->FocusedID;
    else if (TToDo* task = GetFocusedToDo()) id = task->idItem();
    if (id != 0) list->SetSelectedItem(id);
}

void TToDosForm::RepaintToDos() {
    if (IsKanban()) KanbanFrame1->RefreshCards();
    else ToDosVT->viewport()->update();
}

namespace {

// Every node of the model below Parent, in tree order.
template <class F> void ToDosFrmWalk(const QAbstractItemModel* Model, const QModelIndex& Parent, F&& Visit) {
    for (int r = 0; r < Model->rowCount(Parent); ++r) {
        const QModelIndex node = Model->index(r, 0, Parent);
        Visit(node);
        ToDosFrmWalk(Model, node, Visit);
    }
}

} // namespace

int TToDosForm::CountToDos(bool SelectedOnly) const {
    if (IsKanban()) return SelectedOnly ? KanbanFrame1->SelectedCount() : KanbanFrame1->TotalCount();
    int count = 0;
    // The selected rows are counted from the selection, not by a walk of every row.
    if (SelectedOnly) {
        for (const QModelIndex& node : ToDosVT->selectionModel()->selectedRows())
            if (NodeMark(node) == nmItem) ++count;
        return count;
    }
    ToDosFrmWalk(FToDosModel, QModelIndex(), [&](const QModelIndex& Node) {
        if (NodeMark(Node) == nmItem) ++count;
    });
    return count;
}

int TToDosForm::GetColumnFieldType(int Column) const {
    if (Column < 0 || Column >= FView->Fields().Count()) return 255;
    const qint32 id = FView->Fields().Get(Column)->idField();
    if (id < 1000) return 255;
    const TBaseField* field = FView->ToDos().Fields().FindField(id);
    return field ? int(field->GetFieldType()) : 255;
}

qint32 TToDosForm::GetDefaultidList() {
    TTreeInfo* list = GetSelectedList();
    if (list && !list->GetReadOnly()) return qint32(list->idItem());
    return GetDefaultToDoList(*MainDatabase(), GetSelectedAccountID(), false, true);
}

// ---- Module slots -----------------------------------------------------------------------------

TUndoStack* TToDosForm::GetUndoStack() {
    return ToDosUndoStack.get();
}

void TToDosForm::UpdateData() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    FDataShown = true;
    // One undo stack for the module, reset by every stop of the threads.
    FPreviewLoaded = false;
    if (!ToDosUndoStack) {
        ToDosUndoStack = std::make_unique<TUndoStack>(*db);
        if (!ToDosFrmStopThreadsRegistered) {
            TDBEvents::RegisterEvent(dbeStopThreads, &ToDosFrmResetUndo);
            ToDosFrmStopThreadsRegistered = true;
        }
    }
    ToDosUndoStack->RegisterList(FView->ToDos());
    ToDosUndoStack->RegisterList(*FLists);
    // Sizes and fonts.
    const int listsWidth = ToDosFrmScreenValue(Settings::Layout::ToDosListsWidth, 150);
    const int total = std::max(Splitter2->width(), listsWidth + 50);
    Splitter2->setSizes({listsWidth, total - listsWidth});
    QFont f = font();
    f.setPointSize(Settings::Layout::FontSize);
    setFont(f);
    FilterPan->setVisible(Settings::ToDos::Filter);
    // Row heights.
    const TRowMetrics& rows = ProgramRowMetrics();
    if (rows.TreeRow > 0) ToDosAddNewVT->setFixedHeight(rows.TreeRow + ScaleByDPI(4) + 3);
    // Old completed tasks go.
    db->DeleteOldCompletedToDos(false);
    // The preview's place.
    ArrangePreviewPanel();
    // Until the refresh merge reads them, the tasks are read here once.
    if (FView->ToDos().IsEmpty()) {
        FView->ToDos().LoadAll();
        ToDosChanged = false;
    }
    // The search box starts empty; the lists, then the tasks.
    FindCB->blockSignals(true);
    FindCB->clear();
    FindCB->blockSignals(false);
    LoadLists(GetSelectedListIDs());
    // Shortcuts; live spelling in the description.
    ApplyShortcuts();
    NotesMem->SetLiveSpelling((Settings::Options::SpellCheckModules.Get() & (1 << 4)) != 0);
}

void TToDosForm::SaveData() {
    if (!MainDatabase()) return;
    // Open editors commit.
    NotesMemExit();
    // The search text goes to the top of the recent searches.
    QStringList history = UIValues::SearchHistory::ToDoFind.Get();
    if (!FindCB->text().isEmpty()) MoveToTop(history, FindCB->text());
    UIValues::SearchHistory::ToDoFind = history;
    FindCB->SetListItems(history);
    // 3.-5. The selected task, list or account; the lists' own data.
    RememberFocusedToDo();
    const QModelIndex node = ListsVT->currentIndex();
    if (!node.isValid()) FView->SetSelectedID(0);
    else if (!node.parent().isValid()) FView->SetSelectedID(GetSelectedAccountID());
    else FView->SetSelectedID(GetSelectedListID());
    FLists->Store(false);
    // The view.
    if (IsKanban() || !SaveColumnsToView(ToDosVT->header(), *FView)) FView->Store();
    // The preview's size and the lists' width on this desktop, unless a
    // narrow window squeezed them (the tasks at their smallest).
    const QSize tasksMin = ToDosPan->minimumSizeHint().expandedTo(ToDosPan->minimumSize());
    if (Settings::ToDos::SplitVert) {
        if (ToDosPan->width() > tasksMin.width()) Settings::Layout::ToDosWidth = PreviewPnl->width();
    } else if (ToDosPan->height() > tasksMin.height()) {
        Settings::Layout::ToDosHeight = PreviewPnl->height();
    }
    const QSize rightMin = Splitter1->minimumSizeHint().expandedTo(Splitter1->minimumSize());
    if (Splitter1->width() > rightMin.width()) Settings::Layout::ToDosListsWidth = ListsPan->width();
}

void TToDosForm::RestorePaneSize(QSplitter* Splitter) {
    // A splitter keeps the sizes of its last layout, so panes a narrow
    // window squeezed would stay small after it grows again: each new size
    // starts from the settings, and the minimums decide what fits.
    const QList<int> sizes = Splitter->sizes();
    if (sizes.size() != 2) return;
    if (Splitter == Splitter2) {
        const int lists = ToDosFrmScreenValue(Settings::Layout::ToDosListsWidth, 150);
        if (sizes[0] == lists || !ListsPan->isVisibleTo(this)) return;
        Splitter2->setSizes({lists, std::max(1, Splitter2->width() - Splitter2->handleWidth() - lists)});
        return;
    }
    if (Settings::ToDos::HideNotes || !PreviewPnl->isVisibleTo(this)) return;
    const bool side = Settings::ToDos::SplitVert;
    const int preview = side ? ToDosFrmScreenValue(Settings::Layout::ToDosWidth, 200)
                             : ToDosFrmScreenValue(Settings::Layout::ToDosHeight, 200);
    const int length = (side ? Splitter1->width() : Splitter1->height()) - Splitter1->handleWidth();
    if (sizes[1] == preview || length <= 0) return;
    Splitter1->setSizes({std::max(1, length - preview), preview});
}

void TToDosForm::SelectRecord(qint64 ID, const QString& /*Params*/) {
    // The search box empties.
    FindCB->blockSignals(true);
    FindCB->clear();
    FindCB->blockSignals(false);
    // The task's list.
    qint32 idList = -1;
    if (const qsizetype i = FView->ToDos().IndexOfItem(ID); i >= 0) {
        idList = FView->ToDos().Get(i)->idList();
    } else {
        TSQL& q = *MainDatabase()->PrepareReadSQL(QStringLiteral("select idList from ToDoEditView where idToDo=:P0"));
        q.Params()[0].SetAsInt64(ID);
        q.ExecQuery();
        if (!q.Eof()) idList = q.Fields(0).AsInteger();
        q.Close();
    }
    // Another list is selected first.
    if (idList > 0 && idList != GetSelectedListID()) {
        LoadLists(QString::number(idList));
        if (ListsVT->currentIndex().isValid()) ListsVT->scrollTo(ListsVT->currentIndex());
    }
    // The tasks with this one selected.
    LoadToDos(true, QString::number(ID));
    // Into view; a task not shown is remembered for a later load.
    if (IsKanban()) KanbanFrame1->ScrollIntoView(ID);
    else if (ToDosVT->currentIndex().isValid()) ToDosVT->scrollTo(ToDosVT->currentIndex());
    if (!ToDosVT->currentIndex().isValid()) FView->SetSelectedID(ID);
}

QString TToDosForm::GetSelection(bool ForEdit) {
    QString ids = IsKanban() ? KanbanFrame1->GetSelectionID(ForEdit) : GetSelectedIDs(ToDosVT, ForEdit, true);
    if (!ids.isEmpty() || ForEdit) return ids;
    const qint32 idList = GetSelectedListID();
    if (idList == 0) return ids;
    TSQL& q = *MainDatabase()->PrepareReadSQL(
        QStringLiteral("select SelectedToDo from ToDoListUserDataView where idToDoList=:P0"));
    q.Params()[0].SetAsInteger(idList);
    q.ExecQuery();
    qint64 selected = 0;
    if (!q.Eof()) selected = q.Fields(0).AsInt64();
    q.Close();
    return selected > 0 ? QString::number(selected) : QString();
}

QString TToDosForm::GetDisplayed() {
    if (IsKanban()) {
        QStringList ids;
        for (TKanbanColumn column : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed}) {
            QTreeView* tree = KanbanFrame1->Tree(column);
            ToDosFrmWalk(tree->model(), QModelIndex(), [&](const QModelIndex& Node) {
                if (TVexaItem* item = NodeObject(Node).Item) ids << QString::number(item->idItem());
            });
        }
        return ids.join(u',');
    }
    QStringList ids;
    ToDosFrmWalk(FToDosModel, QModelIndex(), [&](const QModelIndex& Node) {
        if (TToDo* task = ToDoOfNode(Node)) ids << QString::number(task->idItem());
    });
    return ids.join(u',');
}

void TToDosForm::DropToTrash() {
    DeleteSBClick(this);
}

void TToDosForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    // Every part by its tag; the tags button shows no caption.
    LocalizeComponent(this);
    for (QAction* a : findChildren<QAction*>())
        if (TagOf(a) < 0) a->setText(GetLangStr(-TagOf(a)));
    TagsBtn->setText(QString());
    UpdatePreviewTabButtons();
    // The view mode's caption.
    if (FView) ViewModeMI->setText(GetLangStr(ToDosFrmModeText(FView->ViewMode())));
    LayoutTBSMI->setText(GetLangStr(6042));
    // The embedded frames.
    KanbanFrame1->LanguageChanged();
    AttachmFrame1->LanguageChanged();
    AttachmFrame2->LanguageChanged();
    AssigneeFrame2->LanguageChanged();
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    if (!FView) return;
    // A view without fields loads the module's.
    if (FView->Fields().Count() == 0) FView->Load(0);
    // The search field and the placeholder.
    UpdateFindPrompt();
    FindCB->SetButtonHintText(GetLangStr(8569));
    // Column captions and hints.
    for (int c = 0; c < FToDosModel->columnCount() && c < FView->Fields().Count(); ++c) {
        const QString name = FView->GetFieldName(FView->Fields().Get(c)->idField());
        if (FToDosModel->headerData(c, Qt::Horizontal, Qt::DecorationRole).isNull())
            FToDosModel->setHeaderData(c, Qt::Horizontal, name.toUpper());
        FToDosModel->setHeaderData(c, Qt::Horizontal, Format(GetLangStr(2320), {name}), Qt::ToolTipRole);
    }
    // Date headers change their texts.
    if (!IsKanban() && DateMode() > 0) ToDosVT->viewport()->update();
    // The add button's width; the saved-view bar.
    AddBtn->setFixedWidth(AddBtn->fontMetrics().horizontalAdvance(AddBtn->text()) + ScaleByDPI(48) + 16);
    UpdateCustomizedPnl();
    // The quick filters.
    for (QAction* item : FiltersPM->actions()) item->setText(GetLangStrItem(855, MenuItemData(item).HelpContext));
}

// ---- Window handlers --------------------------------------------------------------------------

void TToDosForm::GrCollapseMIClick() {
    ToDosVT->setUpdatesEnabled(false);
    for (int r = FToDosModel->rowCount() - 1; r >= 0; --r) {
        const QModelIndex node = FToDosModel->index(r, 0);
        if (IsGroupHeaderNode(node)) ToDosVT->collapse(node);
    }
    ToDosVT->setUpdatesEnabled(true);
}

void TToDosForm::GrExpandMIClick() {
    ToDosVT->setUpdatesEnabled(false);
    for (int r = 0; r < FToDosModel->rowCount(); ++r) {
        const QModelIndex node = FToDosModel->index(r, 0);
        if (IsGroupHeaderNode(node)) ToDosVT->expand(node);
    }
    ToDosVT->setUpdatesEnabled(true);
}

// The group-by and grid-lines submenus, which the view options fill.
void TToDosForm::LayoutMMSMIPopup() {
    for (const char* name : {"GroupByMMSMI", "GridLinesMMSMI"})
        if (auto* menu = findChild<QMenu*>(QString::fromLatin1(name))) menu->setEnabled(!IsKanban());
}

void TToDosForm::LayoutTBSMIPopup() {
    for (const char* name : {"GroupByTBSMI", "GridLinesTBSMI"})
        if (auto* menu = findChild<QMenu*>(QString::fromLatin1(name))) menu->setEnabled(!IsKanban());
}

void TToDosForm::ArrangePreviewPanel() {
    const bool shown = !Settings::ToDos::HideNotes;
    PreviewPnl->setVisible(shown);
    if (Settings::ToDos::SplitVert) {
        Splitter1->setOrientation(Qt::Horizontal);
        const int width = ToDosFrmScreenValue(Settings::Layout::ToDosWidth, 200);
        Splitter1->setStretchFactor(0, 1);
        Splitter1->setStretchFactor(1, 0);
        const int total = std::max(Splitter1->width(), width + 50);
        Splitter1->setSizes({total - width, width});
        PageControl1->show();
        PreviewPnl->setContentsMargins(0, 0, 0, 0);
    } else {
        Splitter1->setOrientation(Qt::Vertical);
        const int height = ToDosFrmScreenValue(Settings::Layout::ToDosHeight, 200);
        // The tasks take what the window gives; the preview keeps its height.
        Splitter1->setStretchFactor(0, 1);
        Splitter1->setStretchFactor(1, 0);
        const int total = std::max(Splitter1->height(), height + 50);
        Splitter1->setSizes({total - height, height});
    }
    ToDosPanX->layout()->setContentsMargins(0, 0, 0, Settings::ToDos::SplitVert ? 0 : 1);
    Splitter1Moved();
}

void TToDosForm::ApplyShortcuts() {
    const std::pair<QAction*, int> keys[] = {
        {TableViewAction, 400},  {TreeViewAction, 401},          {HideComplAction, 402},   {ShowInSchAction, 403},
        {RightAction, 405},      {LeftAction, 406},              {UpAction, 407},          {DownAction, 408},
        {ExpandCollapseAllAction, 410}, {AddToRootAction, 411},  {AddAsChildAction, 413}, {AddAsSiblingAction, 414},
        {KanbanViewAction, 415}, {ReadOnlyAction, 706},          {AccessToggleAction, 707}, {AdjustDatesAction, 711}};
    for (const auto& [action, id] : keys) action->setShortcut(ShortCutToKeySequence(GetShortCut(id, true)));
}

bool TToDosForm::FormKeyDown(QKeyEvent* Event, QObject* Sender) {
    const int key = Event->key();
    // Tab handed on by the main window while a quick-add cell is edited.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && Sender != this && FAddNewEditColumn >= 0 &&
        ToDosAddNewVT->Editing()) {
        MoveAddNewEdit(key == Qt::Key_Backtab || (Event->modifiers() & Qt::ShiftModifier));
        return true;
    }
    // Shift+Del deletes, whatever has the focus.
    if (key == Qt::Key_Delete && (Event->modifiers() & Qt::ShiftModifier) && DeleteAction->isEnabled()) {
        DeleteAction->trigger();
        return true;
    }
    return false;
}

// ---- Status line ------------------------------------------------------------------------------

double TToDosForm::SummedDuration(bool SelectedOnly) const {
    if (IsKanban()) return KanbanFrame1->GetNodesDuration(SelectedOnly);
    double sum = 0;
    const QItemSelectionModel* selection = ToDosVT->selectionModel();
    ToDosFrmWalk(FToDosModel, QModelIndex(), [&](const QModelIndex& Node) {
        TToDo* task = ToDoOfNode(Node);
        if (!task || (SelectedOnly && !selection->isRowSelected(Node.row(), Node.parent()))) return;
        const double start = task->StartTime().Value();
        if (start == 0) return;
        if (task->EndTime().Value() != 0) sum += task->EndTime().Value() - start;
        else if (task->Completed().Value() != 0) sum += task->Completed().Value() - start;
    });
    return sum;
}

void TToDosForm::UpdateStatusBar() {
    const int shown = CountToDos(false);
    const int selected = CountToDos(true);
    SetFindResultLabel(FindLbl, FindCB->text(), shown, FLoading);
    QPalette palette = FindCB->palette();
    palette.setColor(QPalette::Text, shown == 0 && !FindCB->text().trimmed().isEmpty()
                                         ? QColor(Qt::red)
                                         : QApplication::palette().color(QPalette::Text));
    FindCB->setPalette(palette);
    const QString gap = QStringLiteral("      ");
    QString text;
    if (Settings::Statusbar::ItemsInViewShow) {
        text = Format(GetLangStr(244), {shown});
        if (!FQFParents.isEmpty())
            text += gap + GetLangStr(1747) + QStringLiteral(": ") + QString::number(shown - FQFParents.size());
    }
    const double duration = Settings::Statusbar::DurationShow ? SummedDuration(false) : 0;
    if (Settings::Statusbar::DurationShow && duration != 0)
        text += gap + GetLangStr(838) + QStringLiteral(": ") + DurationToText(duration, false);
    if (Settings::Statusbar::SelectedInViewShow && selected > 1) {
        text += gap + GetLangStr(1725) + QStringLiteral(": ") + QString::number(selected);
        const double selectedDuration = SummedDuration(true);
        if (Settings::Statusbar::DurationShow && selectedDuration != 0)
            text += gap + GetLangStr(838) + QStringLiteral(": ") + DurationToText(selectedDuration, false);
    }
    text = text.trimmed();
    setProperty("StatusText", text);
    if (auto* main = ShellMainWindow(); main && main->ActiveForm() == this)
        if (QLabel* panel = main->StatusPanel(1)) {
            panel->setText(text);
            main->StatusBar1Resize(nullptr);
        }
}

// ---- Registration -----------------------------------------------------------------------------

namespace {

// The to-do module as the main window asks it.
class TToDosModuleShell final : public IToDosShell {
public:
    qint64 ToDosDefaultList(TSyncForm* Form) override {
        if (auto* todos = dynamic_cast<TToDosForm*>(Form)) return todos->GetDefaultidList();
        return MainDatabase() ? GetDefaultToDoList(*MainDatabase(), 1, false, true) : 0;
    }
};

TToDosModuleShell ToDosModuleShell;

} // namespace

void InstallToDosModule() {
    RegisterModuleForm(vmTasks, [](QWidget* Parent) -> TSyncForm* { return new TToDosForm(Parent); });
    // Tasks become calendar events through the event editor.
    TToDosForm::CreateTaskFromHook = [](const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                                        TVexaItem* Source, bool Silent) {
        CreateTaskFrom(Subject, Body, Attachments, Source, Silent, false);
    };
    RegisterShellInterface<IToDosShell>(&ToDosModuleShell);
}
