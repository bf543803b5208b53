#include "modules/passwords/PassFrm.h"
#include "ui/foundation/LocalizedAction.h"
#include "modules/passwords/PassDetails.h"

#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/NoteIcon.h"
#include "core/items/PassEntry.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "modules/frames/SyncThr.h"
#include "modules/passwords/PassClipboard.h"
#include "modules/passwords/PassEditDlg.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassGen.h"
#include "modules/passwords/PassGroupsTree.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "modules/passwords/PassGroupDlg.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/PasswordsShell.h"
#include "ui/shell/ShellInterfaces.h"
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
#include <QMimeData>
#include <QPointer>
#include <QPainter>
#include <QScrollBar>
#include <QFontMetrics>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

std::unique_ptr<TUndoStack> TPasswordsForm::PassUndoStack;
bool TPasswordsForm::FieldsChanged = true;
bool TPasswordsForm::EntriesChanged = true;
bool TPasswordsForm::GroupsChanged = true;
int TPasswordsForm::PassListOffset = 0;
int TPasswordsForm::GroupsListOffset = 0;
qint64 TPasswordsForm::LastShownPassEntryID = 0;
std::function<void(TPasswordsForm&, TPassEntry*, bool)> TPasswordsForm::OnOpenEntry;
std::function<void(TPasswordsForm&, TPassEntry*, bool)> TPasswordsForm::OnShowPassEntry;
std::function<void(const QString&)> TPasswordsForm::OpenLinkHook;
std::function<void(TPasswordsForm&)> TPasswordsForm::OnFetchFavicon;

namespace {

// The window that hears the database events: the events component keeps
// its registrations for the run, so it calls this function, which finds
// the live window.
TPasswordsForm* PassFrmInstance = nullptr;

void PassFrmEventAlert(const QString& EventName) {
    if (PassFrmInstance) PassFrmInstance->PassDBEventAlert(EventName);
}

void PassFrmResetUndoStack() {
    if (TPasswordsForm::PassUndoStack) TPasswordsForm::PassUndoStack->Reset();
}

QAction* PassFrmAction(QWidget* Owner, const char* Name, int Text) {
    return NewLocalizedAction(Owner, Name, Text);
}

} // namespace

TPasswordsForm::TPasswordsForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("PasswordsForm"));
    FormCreate();
}

TPasswordsForm::~TPasswordsForm() {
    // The focus moves while the controls go: no command state is asked then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    EditAction = nullptr;
    DetachIconFetches();
    StoreLettersLangs();
    if (PassFrmInstance == this) PassFrmInstance = nullptr;
    if (FPassView) ModuleRefresh::CancelRefreshThreads(&FPassView->Entries());
    if (FGrView) ModuleRefresh::CancelRefreshThreads(&FGrView->Groups());
    if (PassEntriesVT) PassListOffset = PassEntriesVT->verticalScrollBar()->value();
    if (GroupsVT) GroupsListOffset = GroupsVT->verticalScrollBar()->value();
    if (FindTimer) FindTimer->stop();
    // The details pane stores through the lists: it goes while they are here.
    delete FDetails;
    FDetails = nullptr;
    // No handler runs while the controls go; the models point into the
    // lists, so they go first.
    for (TPassTreeView* tree : {GroupsVT, PassEntriesVT, PassEntriesAddNewVT}) {
        if (!tree) continue;
        tree->OnFocusChanging = nullptr;
        tree->OnEnter = nullptr;
        tree->OnResize = nullptr;
        if (tree->selectionModel()) tree->selectionModel()->disconnect(this);
        tree->disconnect(this);
    }
    if (PassEntriesVT) PassEntriesVT->setModel(nullptr);
    if (PassEntriesAddNewVT) PassEntriesAddNewVT->setModel(nullptr);
    FGroups.reset();
}

void TPasswordsForm::FormCreate() {
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("The passwords module needs an open database"));
    FPassView = std::make_unique<TPassEntryView>(*db);
    FGrView = std::make_unique<TPassGroupView>(*db);
    FGroupIcons = std::make_unique<TNoteIconList>(*db);
    FAddNewList = std::make_unique<TPassEntryList>(*db);
    FPaint = std::make_unique<TPassListPaint>();
    FPaint->Icons = FGroupIcons.get();
    FPaint->UserText = [this](TPassEntry& entry, char kind) { return GetCellUserText(entry, kind); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMenus();
    layout->addWidget(TopPan);
    // The customised-view bar.
    CustomizedPnl = new QWidget(this);
    CustomizedPnl->setObjectName(QStringLiteral("CustomizedPnl"));
    auto* barLayout = new QHBoxLayout(CustomizedPnl);
    barLayout->setContentsMargins(6, 2, 2, 2);
    CustomizedLbl = new QLabel(CustomizedPnl);
    CustomizedLbl->setObjectName(QStringLiteral("CustomizedLbl"));
    CustomizedLbl->setTextFormat(Qt::RichText);
    connect(CustomizedLbl, &QLabel::linkActivated, this, [this](const QString& url) { CustomizedLblURLClick(url); });
    barLayout->addWidget(CustomizedLbl, 1);
    CustHideBtn = new QToolButton(CustomizedPnl);
    CustHideBtn->setObjectName(QStringLiteral("CustHideBtn"));
    CustHideBtn->setText(QStringLiteral("\u2715"));
    CustHideBtn->setAutoRaise(true);
    connect(CustHideBtn, &QToolButton::clicked, this, [this] { CustHideBtnClick(); });
    barLayout->addWidget(CustHideBtn);
    CustomizedPM = new QMenu(this);
    CustomizedPM->setObjectName(QStringLiteral("CustomizedPM"));
    CustomizedShowMI = CustomizedPM->addAction(GetLangStr(64));
    CustomizedShowMI->setObjectName(QStringLiteral("CustomizedShowMI"));
    SetTag(CustomizedShowMI, -64);
    connect(CustomizedShowMI, &QAction::triggered, this, [this] { CustomizedShowMIClick(); });
    CustomizedClearMI = CustomizedPM->addAction(GetLangStr(17));
    CustomizedClearMI->setObjectName(QStringLiteral("CustomizedClearMI"));
    SetTag(CustomizedClearMI, -17);
    connect(CustomizedClearMI, &QAction::triggered, this, [this] { CustomizedClearMIClick(); });
    CustomizedPnl->hide();
    layout->addWidget(CustomizedPnl);

    BuildLists();
    layout->addWidget(Splitter1, 1);

    const auto timer = [this](const char* name, int ms, std::function<void()> tick) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        t->setSingleShot(false);
        connect(t, &QTimer::timeout, this, std::move(tick));
        return t;
    };
    FindTimer = timer("FindTimer", 300, [this] { FindTimerTimer(); });
    ShowPassEntryTimer = timer("ShowPassEntryTimer", 250, [this] {
        ShowPassEntryTimer->stop();
        ShowPassEntry(false);
        UpdateStatus();
    });
    EditAddNewTimer = timer("EditAddNewTimer", 100, [this] {
        EditAddNewTimer->stop();
        EditAddNewColumn(std::max(0, PassEntriesAddNewVT->currentIndex().column()));
    });
    CopiedTimer = timer("CopiedTimer", PassCopiedNoticeMs, [this] { CopiedTimerTimer(); });
    ScrollTimer = timer("ScrollTimer", 25, [this] { ScrollTimerTimer(); });
    // The details pane's redraw after a burst of resizes.
    FetchIconTimer = timer("FetchIconTimer", 100, [this] { FetchIconTimerTimer(); });
    RedrawTimer = timer("RedrawTimer", 100, [this] { RedrawTimer->stop(); });

    BuildCommands();
    NewAddNewEntry();
    HideGrSBClick(false);
    FindCB->SetListItems(Settings::Passwords::PassFind.Get());
    LanguageChanged();
    PassFrmInstance = this;
    db->AddEventAlert(QStringLiteral("PASSENTRYFIELD,PASSENTRY,PASSGROUP"), &PassFrmEventAlert);
    FieldsChanged = EntriesChanged = GroupsChanged = true;
    UpdateColors();
}

void TPasswordsForm::BuildMenus() {
    // Actions.
    AddAction = PassFrmAction(this, "Add", 6806);
    connect(AddAction, &QAction::triggered, this, [this] { AddMIClick(); });
    EditAction = PassFrmAction(this, "Edit", 222);
    connect(EditAction, &QAction::triggered, this, [this] { EditMIClick(); });
    DeleteAction = PassFrmAction(this, "Delete", 221);
    connect(DeleteAction, &QAction::triggered, this, [this] { DeleteSBClick(); });
    AddGroupAction = PassFrmAction(this, "AddGroup", 231);
    connect(AddGroupAction, &QAction::triggered, this, [this] { AddGroupMIClick(); });
    HideGroupAction = PassFrmAction(this, "HideGroup", 10234);
    HideGroupAction->setCheckable(true);
    connect(HideGroupAction, &QAction::triggered, this, [this] { HideGrSBClick(true); });
    CopyUsernameAction = PassFrmAction(this, "CopyUsername", 6809);
    connect(CopyUsernameAction, &QAction::triggered, this, [this] { CopyUserMIClick(); });
    CopyPasswordAction = PassFrmAction(this, "CopyPassword", 6810);
    connect(CopyPasswordAction, &QAction::triggered, this, [this] { CopyPassMIClick(); });
    AutoTypeAction = PassFrmAction(this, "AutoType", 6831);
    connect(AutoTypeAction, &QAction::triggered, this, [this] { AutoTypeExecute(); });
    ShowNumberAction = PassFrmAction(this, "ShowNumber", 3267);
    ShowNumberAction->setCheckable(true);
    connect(ShowNumberAction, &QAction::triggered, this, [this] { ShowNumberExecute(); });
    PickIconAction = PassFrmAction(this, "PickIcon", 0);
    // The rest of the list: the fixed editing keys, the two access
    // commands with configurable keys, and commands without keys; the
    // entry commands connect to them by name.
    const std::pair<const char*, QKeySequence> fixedKeys[] = {
        {"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)}, {"Redo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},  {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V)}, {"SelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)}};
    for (const auto& [name, keys] : fixedKeys) {
        QAction* a = PassFrmAction(this, name, 0);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    DeleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    DeleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ReadOnlyAction = PassFrmAction(this, "ReadOnly", 0);
    AccessToggleAction = PassFrmAction(this, "AccessToggle", 0);
    AccessToggleAction->setVisible(false);
    for (const char* name : {"CopyLink", "SendMail", "Print", "ViewLetters", "FetchFavicon", "RemoveIcon", "QuickAddBar"})
        PassFrmAction(this, name, 0);
    connect(PickIconAction, &QAction::triggered, this, [this] { PickIconExecute(); });

    // The hidden menu bar the main window merges.
    TBXToolbar1 = NewModuleMenuBar(this);
    const auto submenu = [this](const char* name, int text, int group) {
        QMenu* m = TBXToolbar1->addMenu(text ? GetLangStr(text) : QString());
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setProperty("GroupIndex", group);
        if (text) SetTag(m->menuAction(), -text);
        return m;
    };
    TBXSubmenuItem1 = submenu("TBXSubmenuItem1", 20, 1793);
    TBXSubmenuItem2 = submenu("TBXSubmenuItem2", 1781, 1794);
    TBXSubmenuItem4 = submenu("TBXSubmenuItem4", 3205, 1796);
    TBXSubmenuItem1->addSeparator();
    TBXSubmenuItem1->addActions({CopyUsernameAction, CopyPasswordAction});
    TBXSubmenuItem4->addSeparator();
    TBXSubmenuItem4->addActions({AddAction, AddGroupAction, EditAction, DeleteAction, AutoTypeAction});

    // The top panel with its toolbar and the find box.
    TopPan = new QWidget(this);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    auto* top = new QHBoxLayout(TopPan);
    top->setContentsMargins(0, 0, 0, 0);
    TopTB = new QToolBar(TopPan);
    TopTB->setObjectName(QStringLiteral("TopTB"));
    AddBtn = new QToolButton(TopTB);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setDefaultAction(AddAction);
    AddPM = new QMenu(AddBtn);
    AddPM->setObjectName(QStringLiteral("AddPM"));
    AddPM->addActions({AddAction, AddGroupAction});
    AddBtn->setMenu(AddPM);
    AddBtn->setPopupMode(QToolButton::MenuButtonPopup);
    TopTB->addWidget(AddBtn);
    const std::pair<QAction*, const char*> buttons[] = {{EditAction, "EditTBI"},
                                                        {DeleteAction, "DeleteTBI"},
                                                        {CopyUsernameAction, "CopyUsernameTBI"},
                                                        {CopyPasswordAction, "CopyPasswordTBI"},
                                                        {AutoTypeAction, "AutoTypeTBI"}};
    for (const auto& [action, name] : buttons) {
        TopTB->addAction(action);
        if (QWidget* w = TopTB->widgetForAction(action)) w->setObjectName(QString::fromLatin1(name));
    }

    // The filter menu.
    FilterTBSMI = new QToolButton(TopTB);
    FilterTBSMI->setObjectName(QStringLiteral("FilterTBSMI"));
    SetTag(FilterTBSMI, -1924);
    FilterTBSMI->setText(GetLangStr(1924));
    FilterTBSMI->setPopupMode(QToolButton::InstantPopup);
    FilterMenu = new QMenu(FilterTBSMI);
    FilterMenu->setObjectName(QStringLiteral("FilterMenu"));
    ClearFilterTBMI = FilterMenu->addAction(GetLangStr(1162));
    ClearFilterTBMI->setObjectName(QStringLiteral("ClearFilterTBMI"));
    connect(ClearFilterTBMI, &QAction::triggered, this, [this] { ClearFilterTBMIClick(); });
    FilterMenu->addSeparator();
    TagsTBSMI = FilterMenu->addMenu(GetLangStr(225));
    TagsTBSMI->setObjectName(QStringLiteral("TagsTBSMI"));
    QAction* unselect = TagsTBSMI->addAction(GetLangStr(1934));
    unselect->setObjectName(QStringLiteral("UnselectTagsTBMI"));
    connect(unselect, &QAction::triggered, this, [this] { UnselectTagsTBMIClick(); });
    TagsTBSMI->addSeparator();
    TagsTBSMI->addSeparator();
    QAction* tagSel = TagsTBSMI->addAction(GetLangStr(1939));
    tagSel->setObjectName(QStringLiteral("ShowTagSelTBMI"));
    connect(tagSel, &QAction::triggered, this, [this] { ShowTagSelTBMIClick(); });
    connect(TagsTBSMI, &QMenu::aboutToShow, this, [this] { TagsTBSMIPopup(TagsTBSMI); });
    ModiFilterTBSMI = FilterMenu->addMenu(GetLangStr(406));
    ModiFilterTBSMI->setObjectName(QStringLiteral("ModiFilterTBSMI"));
    const std::pair<const char*, int> periods[] = {{"ModiFilterTodayTBMI", ppToday},     {"ModiFilterLast7TBMI", ppLast7},
                                                   {"ModiFilterLast30TBMI", ppLast30},   {"ModiFilterThisYearTBMI", ppThisYear},
                                                   {"ModiFilterLastYearTBMI", ppLastYear}, {"ModiFilterCustomTBMI", ppCustom}};
    for (const auto& [name, preset] : periods) {
        QAction* a = ModiFilterTBSMI->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setProperty("HelpContext", preset);
        // Init-capture: clang before 16 cannot capture a structured binding.
        connect(a, &QAction::triggered, this, [this, preset = preset] { ModiFilterTodayTBMIClick(preset); });
    }
    connect(ModiFilterTBSMI, &QMenu::aboutToShow, this, [this] { ModiFilterTBSMIPopup(ModiFilterTBSMI); });
    HasAttachmentsTBMI = FilterMenu->addAction(GetLangStr(757));
    HasAttachmentsTBMI->setObjectName(QStringLiteral("HasAttachmentsTBMI"));
    HasAttachmentsTBMI->setCheckable(true);
    connect(HasAttachmentsTBMI, &QAction::triggered, this, [this] { HasAttachmentsTBMIClick(); });
    ShowPrivateTBMI = FilterMenu->addAction(GetLangStr(238));
    ShowPrivateTBMI->setObjectName(QStringLiteral("ShowPrivateTBMI"));
    SetTag(ShowPrivateTBMI, -238);
    ShowPrivateTBMI->setCheckable(true);
    connect(ShowPrivateTBMI, &QAction::triggered, this, [this] { CustomizedShowMIClick(); });
    connect(FilterMenu, &QMenu::aboutToShow, this, [this] { FilterTBSMIPopup(FilterMenu); });
    FilterTBSMI->setMenu(FilterMenu);
    TopTB->addWidget(FilterTBSMI);
    LayoutTBSMI = new QToolButton(TopTB);
    LayoutTBSMI->setObjectName(QStringLiteral("LayoutTBSMI"));
    LayoutTBSMI->setPopupMode(QToolButton::InstantPopup);
    LayoutTBSMI->setText(GetLangStr(6042));
    SetTag(LayoutTBSMI, -6042);
    GiveButtonIcon(LayoutTBSMI);
    auto* layoutMenu = new QMenu(LayoutTBSMI);
    layoutMenu->addActions({HideGroupAction, ShowNumberAction});
    LayoutTBSMI->setMenu(layoutMenu);
    // The menu bar's view menu offers the same layout and filter menus as
    // the toolbar.
    layoutMenu->setTitle(GetLangStr(6042));
    layoutMenu->setObjectName(QStringLiteral("SplitModeMI"));
    SetTag(layoutMenu->menuAction(), -6042);
    FilterMenu->setTitle(GetLangStr(1924));
    SetTag(FilterMenu->menuAction(), -1924);
    TBXSubmenuItem2->addSeparator();
    TBXSubmenuItem2->addMenu(layoutMenu);
    TBXSubmenuItem2->addMenu(FilterMenu);
    TopTB->addWidget(LayoutTBSMI);
    top->addWidget(TopTB);
    top->addStretch(1);
    FindLbl = new QLabel(TopPan);
    FindLbl->setObjectName(QStringLiteral("FindLbl"));
    top->addWidget(FindLbl);
    Top2TB = new QToolBar(TopPan);
    Top2TB->setObjectName(QStringLiteral("Top2TB"));
    FindCB = new TMySearchEdit(Top2TB);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    FindCB->setFixedWidth(205);
    FindFieldsPM = new QMenu(this);
    FindFieldsPM->setObjectName(QStringLiteral("FindFieldsPM"));
    RecentSMI = FindFieldsPM->addMenu(GetLangStr(10487));
    RecentSMI->setObjectName(QStringLiteral("RecentSMI"));
    connect(RecentSMI, &QMenu::aboutToShow, this, [this] { RecentSMIPopup(); });
    FindFieldsPM->addSeparator();
    QAction* all = FindFieldsPM->addAction(GetLangStr(208));
    all->setObjectName(QStringLiteral("MenuItem1"));
    all->setCheckable(true);
    all->setProperty("HelpContext", 0);
    connect(all, &QAction::triggered, this, [this] { FindPopupClick(0); });
    FindFieldsPM->addSeparator();
    QAction* adv = FindFieldsPM->addAction(GetLangStr(3214));
    adv->setObjectName(QStringLiteral("AdvSearchMI"));
    connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });
    FindCB->SetPopup(FindFieldsPM);
    FindCB->SetButtonToTheRight(true);
    connect(FindCB, &QLineEdit::textChanged, this, [this] { FindCBChange(); });
    connect(FindCB, &QLineEdit::editingFinished, this, [this] { FindCBExit(); });
    FindCB->installEventFilter(this);
    Top2TB->addWidget(FindCB);
    top->addWidget(Top2TB);
}

void TPasswordsForm::BuildLists() {
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    ListsPan = new QSplitter(Qt::Horizontal, Splitter1);
    ListsPan->setObjectName(QStringLiteral("ListsPan"));
    GroupsVT = new TPassTreeView(ListsPan);
    GroupsVT->setObjectName(QStringLiteral("GroupsVT"));
    FGroups = std::make_unique<TPassGroupsTree>(*FGrView, *GroupsVT);
    FGroups->ListOffset = &GroupsListOffset;
    GroupsVT->setDragDropMode(QAbstractItemView::DragDrop);
    // A click on the focused group renames it in place.
    GroupsVT->setEditTriggers(QAbstractItemView::SelectedClicked);
    FGroupsDelegate = new TPassGroupsDelegate(
        GroupsVT, [this](QAbstractItemView*, const QModelIndex& n, int) { return CreateGroupEditor(n); },
        [this](const QModelIndex& n) {
            return Settings::Passwords::ShowCount && !TPassGroupsTree::IsAddNewNode(n) ? FGroups->StaticText(n, true) : QString();
        });
    FGroupsDelegate->Paint = FPaint.get();
    GroupsVT->setItemDelegate(FGroupsDelegate);
    PassEntriesPan = new QWidget(ListsPan);
    PassEntriesPan->setObjectName(QStringLiteral("PassEntriesPan"));
    PassEntriesVT = new TPassTreeView(PassEntriesPan);
    PassEntriesVT->setObjectName(QStringLiteral("PassEntriesVT"));
    FEntriesModel = new TPassEntriesModel(*FPassView, PassEntriesVT);
    PassEntriesVT->setHeader(NewPassEntriesHeader(PassEntriesVT, *FPassView));
    PassEntriesVT->setModel(FEntriesModel);
    PassEntriesVT->setRootIsDecorated(false);
    PassEntriesVT->setUniformRowHeights(false);
    PassEntriesVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PassEntriesVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    PassEntriesVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PassEntriesVT->setProperty("string tree", false);
    FListDelegate = new TPassEntriesDelegate(
        PassEntriesVT, [this](QAbstractItemView*, const QModelIndex& n, int c) { return CreateEditor(PassEntriesVT, n, c); },
        *FEntriesModel);
    static_cast<TPassEntriesDelegate*>(FListDelegate)->Paint = FPaint.get();
    PassEntriesVT->setItemDelegate(FListDelegate);
    auto* entriesLayout = new QVBoxLayout(PassEntriesPan);
    entriesLayout->setContentsMargins(0, 0, 0, 0);
    entriesLayout->addWidget(PassEntriesVT);
    PassEntriesAddNewVT = new TPassTreeView(PassEntriesVT);
    PassEntriesAddNewVT->setObjectName(QStringLiteral("PassEntriesAddNewVT"));
    FAddNewModel = new TPassEntriesModel(*FPassView, PassEntriesAddNewVT);
    PassEntriesAddNewVT->setModel(FAddNewModel);
    PassEntriesAddNewVT->setHeaderHidden(true);
    PassEntriesAddNewVT->setRootIsDecorated(false);
    PassEntriesAddNewVT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PassEntriesAddNewVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PassEntriesAddNewVT->setDragDropMode(QAbstractItemView::NoDragDrop);
    PassEntriesAddNewVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PassEntriesAddNewVT->setProperty("string tree", false);
    auto* addNewDelegate = new TPassEntriesDelegate(
        PassEntriesAddNewVT,
        [this](QAbstractItemView*, const QModelIndex& n, int c) { return CreateEditor(PassEntriesAddNewVT, n, c); },
        *FAddNewModel);
    addNewDelegate->Prompt = GetLangStr(1898);
    addNewDelegate->Paint = FPaint.get();
    addNewDelegate->AddNewRow = true;
    FAddNewDelegate = addNewDelegate;
    PassEntriesAddNewVT->setItemDelegate(FAddNewDelegate);
    connect(FAddNewDelegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::RevertModelCache) AddNewEditCancelled();
                else FAddNewEditColumn = -1;
            });
    ListSortBtn = new QToolButton(PassEntriesVT);
    ListSortBtn->setObjectName(QStringLiteral("ListSortBtn"));
    GiveButtonIcon(ListSortBtn);
    ListSortBtn->setFixedSize(24, 24);
    ListSortBtn->setAutoRaise(true);
    ListSortBtn->setPopupMode(QToolButton::InstantPopup);
    ListSortPM = new QMenu(ListSortBtn);
    ListSortPM->setObjectName(QStringLiteral("ListSortPM"));
    connect(ListSortPM, &QMenu::aboutToShow, this, [this] { ListSortPMPopup(); });
    ListSortBtn->setMenu(ListSortPM);
    ListSortBtn->hide();
    BtnPan = new QWidget(ListsPan);
    BtnPan->setObjectName(QStringLiteral("BtnPan"));
    BtnPan->setFixedWidth(1);
    ListsPan->setCollapsible(0, false);
    // Growing or shrinking the window changes the entries list and the
    // pane, not the tree.
    ListsPan->setStretchFactor(0, 0);
    ListsPan->setStretchFactor(1, 1);
    ListsPan->setStretchFactor(2, 0);
    // A narrow window takes from the groups before the entries, which keep
    // room for a readable title.
    PassEntriesPan->setMinimumWidth(QFontMetrics(PassEntriesVT->font()).averageCharWidth() * PassEntriesReadableChars +
                                    ScaleByDPI(24));
    PreviewPnl = new QWidget(Splitter1);
    PreviewPnl->setObjectName(QStringLiteral("PreviewPnl"));
    FDetails = new TPassDetailsPane(*this, PreviewPnl);
    if (QSplitterHandle* h = ListsPan->handle(1)) {
        // The splitter beside the tree: the tree's colour with a line along
        // its top and right edge.
        // Its colours are set with the theme's (UpdateColors).
        h->setObjectName(QStringLiteral("Splitter2"));
    }
    if (QSplitterHandle* h = ListsPan->handle(2)) h->setObjectName(QStringLiteral("Splitter3"));

    // Widths the user gives the lists and the groups are the ones they keep,
    // and get back after the window was narrow.
    Splitter1->installEventFilter(this);
    ListsPan->installEventFilter(this);
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = Splitter1->sizes();
        if (sizes.size() != 2) return;
        if (Settings::Passwords::VerticalSplit && Splitter1->orientation() == Qt::Horizontal && sizes[0] > 0)
            Settings::Layout::PassWidth = sizes[0];
        else if (!Settings::Passwords::VerticalSplit && sizes[1] > 0)
            Settings::Layout::PassHeight = sizes[1];
    });
    connect(ListsPan, &QSplitter::splitterMoved, this, [this] {
        if (ListsPan->sizes().value(0) > 0) Settings::Layout::PassGroupsWidth = ListsPan->sizes().value(0);
    });

    // Handlers.
    PassEntriesVT->OnResize = [this] { PassEntriesVTResize(); };
    PassEntriesPan->installEventFilter(this);
    PassEntriesVT->OnBeforePaint = [this] { UpdatePaintState(true); };
    PassEntriesAddNewVT->OnBeforePaint = [this] { UpdatePaintState(true); };
    PassEntriesVT->OnAfterItemPaint = [this](QPainter& canvas, const QRect& row, const QModelIndex& node) {
        // The table's grid lines and focus frame; the cards draw their own.
        if (FEntriesModel->Card || IsAddNewNode(node)) return;
        const quint32 bit = 1u << miPasswords;
        PaintTreeRowLines(PassEntriesVT, canvas, node, row, Settings::Options::ShowGridLines.Get() & bit,
                          Settings::Options::ShowVertGridLines.Get() & bit, false, false);
    };
    PassEntriesAddNewVT->OnAfterItemPaint = [this](QPainter& canvas, const QRect& row, const QModelIndex& node) {
        const QColor grid = ToQColor(TreeGridLinesColor());
        canvas.fillRect(QRect(row.left() + 3, row.bottom() - ScaleByDPI(2), std::max(0, row.width() - 6), 1), grid);
        if (node.isValid() && NodeMark(node) == nmNewEntryEditing && !FEntriesModel->Card)
            PaintTreeRowLines(PassEntriesAddNewVT, canvas, node, row, false,
                              Settings::Options::ShowVertGridLines.Get() & (1u << miPasswords), true, false);
    };
    PassEntriesVT->header()->setSectionsClickable(true);
    connect(PassEntriesVT->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { PassEntriesVTHeaderClick(c, QApplication::keyboardModifiers()); });
    connect(PassEntriesVT->header(), &QHeaderView::sectionResized, this, [this](int c, int, int w) {
        if (FPassView->PersistentWidths()) FPassView->SetPersistentWidths(nullptr);
        PassEntriesAddNewVT->setColumnWidth(c, w);
    });
    connect(PassEntriesVT->header(), &QHeaderView::sectionMoved, this, [this] {
        FPassView->SetPersistentWidths(nullptr);
        for (int c = 0; c < FEntriesModel->columnCount(); ++c)
            PassEntriesAddNewVT->header()->moveSection(PassEntriesAddNewVT->header()->visualIndex(c),
                                                       PassEntriesVT->header()->visualIndex(c));
    });
    connect(PassEntriesVT->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PassEntriesVTResize(); });
    PassEntriesVT->OnFocusChanging = [this](const QModelIndex& current, const QModelIndex& previous) {
        if (!FInLoad && previous.isValid() && !IsAddNewNode(previous) && previous.row() != current.row())
            if (TPassEntry* left = FEntriesModel->EntryAt(previous.row()); left && left->Modified())
                left->Store(false);
        return true;
    };
    connect(PassEntriesVT->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                PassEntriesVTFocusChanged(current);
                // The toolbar's commands follow the row, not only the focus.
                UpdateCommandActions();
            });
    connect(PassEntriesVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The placeholder row is never selected.
        if (FEntriesModel->NodeCount() > 0 && IsAddNewNode(FEntriesModel->index(0, 0)))
            PassEntriesVT->selectionModel()->select(FEntriesModel->index(0, 0),
                                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        if (!FInLoad) UpdateStatus();
    });
    PassEntriesVT->OnClick = [this](QMouseEvent* e) {
        const QModelIndex node = PassEntriesVT->indexAt(e->position().toPoint());
        const QRect r = PassEntriesVT->visualRect(node);
        const int textWidth = node.isValid() ? PassEntriesVT->fontMetrics().horizontalAdvance(node.data().toString()) : 0;
        const QString link = EntryLinkAt(node, e->position().toPoint());
        PassEntriesVTClickAt(node, node.isValid() && e->position().x() < r.left() + 4 + textWidth, link);
    };
    PassEntriesVT->OnDblClick = [this](QMouseEvent* e) { PassEntriesVTDblClickAt(PassEntriesVT->indexAt(e->position().toPoint())); };
    PassEntriesVT->OnKeyDown = [this](QKeyEvent* e) {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && GetFocusedPassEntry() &&
            !PassEntriesVT->IsEditing()) {
            EditEntry();
            return true;
        }
        if (!e->text().isEmpty() && e->text().at(0).unicode() > 32 && GetFocusedPassEntry() &&
            PassEntriesVTEditing(PassEntriesVT->currentIndex(), false)) {
            PassEntriesVT->edit(PassEntriesVT->currentIndex());
            if (QWidget* editor = PassEntriesVT->indexWidget(PassEntriesVT->currentIndex()); editor)
                QApplication::sendEvent(editor, e);
            return true;
        }
        return false;
    };
    PassEntriesVT->OnEnter = [this] { GroupsVTEnter(false); };
    PassEntriesVT->OnMouseMove = [this](QMouseEvent* e) {
        Qt::CursorShape cursor = Qt::ArrowCursor;
        const QString hint = EntryHintAt(e->position().toPoint(), cursor);
        PassEntriesVT->viewport()->setCursor(cursor);
        if (hint.isEmpty() || Settings::Options::DisableTooltips) HideItemHint();
        else ShowItemHint(PassEntriesVT->viewport()->mapToGlobal(e->position().toPoint()) + QPoint(8, 16), hint);
    };
    PassEntriesVT->OnDragOver = [this](QDragMoveEvent* e, const QModelIndex& target, int place) {
        if (!e) {
            ScrollTimer->stop();
            return false;
        }
        const int y = int(e->position().y());
        const int d = std::min(PassEntriesVT->sizeHintForRow(0) > 0 ? PassEntriesVT->sizeHintForRow(0) : 20,
                               PassEntriesVT->viewport()->height() / 3);
        FScrollDirection = y > PassEntriesVT->viewport()->height() - d ? 4 : (y < d ? 3 : 0);
        if (FScrollDirection) ScrollTimer->start();
        else ScrollTimer->stop();
        return e->source() == PassEntriesVT && PassEntriesVTDragOver(target, place);
    };
    PassEntriesVT->OnDragDrop = [this](QDropEvent* e, const QModelIndex& target, int place) {
        ScrollTimer->stop();
        if (e->source() == PassEntriesVT && PassEntriesVTDragOver(target, place)) PassEntriesVTDragDrop(target, place);
    };
    PassEntriesVT->OnAfterPaint = [this](QPainter& canvas) {
        if (FindCB->text().trimmed().isEmpty() || GetEntryCount() > 0) return;
        canvas.setPen(QColor(0x99, 0x99, 0x99));
        const int top = 20 + (PassEntriesAddNewVT->isVisible() ? PassEntriesAddNewVT->height() : 0);
        canvas.drawText(QRect(10, top, PassEntriesVT->viewport()->width() - 20, 40), Qt::AlignHCenter | Qt::AlignTop,
                        GetLangStr(8840).replace(QStringLiteral("%s"), FindCB->text()));
    };
    PassEntriesAddNewVT->OnClick = [this](QMouseEvent* e) {
        const QModelIndex node = PassEntriesAddNewVT->indexAt(e->position().toPoint());
        if (!node.isValid()) return;
        FAddNewModel->SetMark(0, nmNewEntryEditing);
        EditAddNewColumn(node.column());
    };
    PassEntriesAddNewVT->OnDblClick = [this](QMouseEvent*) { EditAddNewTimer->start(); };
    PassEntriesAddNewVT->OnKeyDown = [this](QKeyEvent* e) {
        if (e->key() != Qt::Key_Down || PassEntriesVT->IsEditing()) return false;
        PassEntriesVT->setFocus();
        for (int row = 0; row < FEntriesModel->NodeCount(); ++row)
            if (FEntriesModel->Node(row).Mark == 0) {
                SetFocusedNode(PassEntriesVT, FEntriesModel->index(row, 0));
                break;
            }
        return true;
    };

    GroupsVT->OnFocusChanging = [this](const QModelIndex& current, const QModelIndex&) {
        return GroupsVTFocusChanging(current);
    };
    connect(GroupsVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { GroupsVTFocusChanged(current); });
    connect(GroupsVT, &QTreeView::expanded, this, [this](const QModelIndex& n) {
        if (FGroups->FGroupsLoading) return;
        if (n == FGroups->AllEntriesNode()) TPassGroupsTree::AllEntriesExpanded = true;
        else if (TPassGroup* g = TPassGroupsTree::GroupOf(n)) {
            g->SetExpanded(true);
            g->Store(false);
        }
        FGroups->NodeExpandedOrCollapsed();
    });
    connect(GroupsVT, &QTreeView::collapsed, this, [this](const QModelIndex& n) {
        if (FGroups->FGroupsLoading) return;
        if (n == FGroups->AllEntriesNode()) TPassGroupsTree::AllEntriesExpanded = false;
        else if (TPassGroup* g = TPassGroupsTree::GroupOf(n)) {
            g->SetExpanded(false);
            g->Store(false);
        }
        FGroups->NodeExpandedOrCollapsed();
    });
    GroupsVT->OnEnter = [this] { GroupsVTEnter(true); };
    GroupsVT->OnDblClick = [this](QMouseEvent* e) { GroupsVTDblClickAt(GroupsVT->indexAt(e->position().toPoint())); };
    GroupsVT->OnKeyDown = [this](QKeyEvent* e) { return GroupsVTKeyDown(e->key()); };
    GroupsVT->OnMouseMove = [this](QMouseEvent* e) { GroupsVTMouseMove(e->position().toPoint()); };
    GroupsVT->OnClick = [this](QMouseEvent* e) { GroupsVTNodeClick(GroupsVT->indexAt(e->position().toPoint())); };
    GroupsVT->OnBeforePaint = [this] {
        UpdatePaintState(true);
        FGroupsDelegate->CountWidth = GroupsCountWidth();
        FGroupsDelegate->ShowIcons = Settings::Passwords::ShowIcon;
    };
    connect(GroupsVT->horizontalScrollBar(), &QScrollBar::valueChanged, GroupsVT->viewport(), [this] {
        GroupsVT->viewport()->update();
    });
    GroupsVT->OnDragOver = [this](QDragMoveEvent* e, const QModelIndex& target, int place) {
        if (!e) return false;
        const TPassGroupsTree::TDropAt at = place == 1   ? TPassGroupsTree::TDropAt::Above
                                            : place == 3 ? TPassGroupsTree::TDropAt::Below
                                                         : TPassGroupsTree::TDropAt::OnNode;
        if (e->source() == GroupsVT) {
            std::vector<QModelIndex> dragged;
            for (const QModelIndex& i : GroupsVT->selectionModel()->selectedRows()) dragged.push_back(i);
            return place > 0 && FGroups->CanDropGroups(dragged, target);
        }
        return place > 0 && FGroups->CanDropEntries(target, at);
    };
    GroupsVT->OnDragDrop = [this](QDropEvent* e, const QModelIndex& target, int place) {
        const bool copy = e->modifiers() & Qt::ControlModifier;
        if (e->source() == GroupsVT) {
            GroupsVTDrop({}, target, place, copy, true);
            return;
        }
        const QString ids = QString::fromLatin1(e->mimeData()->data(QString::fromLatin1(PassItemsMimeType)));
        GroupsVTDrop(ids.split(u',', Qt::SkipEmptyParts), target, place, copy, false);
    };
    GroupsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    GroupPM = new QMenu(this);
    GroupPM->setObjectName(QStringLiteral("GroupPM"));
    GrEditMI = GroupPM->addAction(GetLangStr(222));
    GrEditMI->setObjectName(QStringLiteral("GrEditMI"));
    connect(GrEditMI, &QAction::triggered, this, [this] { GrEditMIClick(); });
    QAction* addPass = GroupPM->addAction(GetLangStr(6806));
    addPass->setObjectName(QStringLiteral("GrAddPassMI"));
    connect(addPass, &QAction::triggered, this, [this] { AddEntry(); });
    GroupPM->addAction(AddGroupAction);
    GroupPM->addAction(DeleteAction);
    GroupPM->addSeparator();
    // The clipboard items; the group clipboard commands connect to them.
    for (const char* name : {"GrCutMI", "GrCopyMI", "GrCopyLinkMI", "GrPasteMI"}) {
        QAction* a = GroupPM->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
    }
    GroupPM->addSeparator();
    GrStatusSMI = GroupPM->addMenu(GetLangStr(242));
    GrStatusMI = GrStatusSMI->menuAction();
    GrStatusMI->setObjectName(QStringLiteral("GrStatusMI"));
    SetTag(GrStatusMI, -242);
    connect(GrStatusSMI, &QMenu::aboutToShow, this, [this] { StatusTBXMIPopup(GrStatusSMI); });
    GrReadOnlyMI = GroupPM->addAction(GetLangStr(3456));
    GrReadOnlyMI->setObjectName(QStringLiteral("GrReadOnlyMI"));
    GrReadOnlyMI->setCheckable(true);
    GroupPM->addSeparator();
    GrSortMI = GroupPM->addMenu(GetLangStr(404));
    GrSortMI->setObjectName(QStringLiteral("GrSortMI"));
    const qint32 sortFields[] = {3, 2, 4, 0};
    const char* sortNames[] = {"SortNameMI", "SortModifMI", "SortCreatMI", "SortCustomMI"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = GrSortMI->addAction(QString());
        a->setObjectName(QString::fromLatin1(sortNames[i]));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, f = sortFields[i]] { FGroups->SortBy(f); });
    }
    // The same four items in the layout menu and the menu bar's view menu.
    const auto sortTBXMIPopup = [this] {
        int checked = -1;
        const QStringList captions = FGroups->SortCaptions(checked);
        const QList<QAction*> items = GrSortMI->actions();
        for (int i = 0; i < items.size() && i < captions.size(); ++i) {
            items[i]->setText(captions[i]);
            items[i]->setChecked(i == checked);
        }
    };
    connect(GrSortMI, &QMenu::aboutToShow, this, sortTBXMIPopup);
    for (const auto& [owner, name] : {std::pair<QMenu*, const char*>{LayoutTBSMI->menu(), "SortTBSMI"}}) {
        QMenu* copy = owner->addMenu(GetLangStr(404));
        copy->setObjectName(QString::fromLatin1(name));
        copy->addActions(GrSortMI->actions());
        connect(copy, &QMenu::aboutToShow, this, sortTBXMIPopup);
    }
    GroupPM->addSeparator();
    GrPropMI = GroupPM->addAction(GetLangStr(184));
    GrPropMI->setObjectName(QStringLiteral("GrPropMI"));
    connect(GroupPM, &QMenu::aboutToShow, this, [this] { GroupPMPopup(); });
    connect(GroupsVT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { GroupPM->popup(GroupsVT->viewport()->mapToGlobal(p)); });
}

// ---- Life cycle ---------------------------------------------------------------

void TPasswordsForm::NewAddNewEntry() {
    FAddNewList->Clear();
    TPassEntry* entry = FAddNewList->AddNew();
    entry->SetFieldByID(803, GenerateDefaultPasswordOrEmpty());
    entry->SetModified(false);
    entry->SetUserDataModified(false);
}

void TPasswordsForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    if (FPassView->Fields().Count() == 0) FPassView->Load(0);
    if (Settings::Passwords::FindField > 0 && FPassView->Fields().IndexOfField(Settings::Passwords::FindField.Get()) < 0)
        Settings::Passwords::FindField = 0;
    const qint32 field = Settings::Passwords::FindField;
    QString gray = GetLangStr(209) + u' ' + (field == 0 ? GetLangStr(208) : FPassView->GetFieldName(field));
    if (const TShortCut sc = GetShortCut(701, true); sc != 0)
        gray += QStringLiteral("  <") + ShortCutToKeySequence(sc).toString(QKeySequence::NativeText) + u'>';
    FindCB->SetGrayText(gray);
    FindCB->SetButtonHintText(GetLangStr(8569));
    GroupsVT->viewport()->update();
    ShowPassEntry(true);
    // The add button fits its caption, the drop-down arrow and one image.
    AddBtn->setMinimumWidth(AddBtn->fontMetrics().horizontalAdvance(AddAction->text()) + ScaleByDPI(48) +
                            TopTB->iconSize().width());
    UpdateCustomizedPnl();
}

TUndoStack* TPasswordsForm::GetUndoStack() {
    return PassUndoStack.get();
}

void TPasswordsForm::UpdateData() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    FDataShown = true;
    if (!PassUndoStack) {
        PassUndoStack = std::make_unique<TUndoStack>(*db);
        TDBEvents::RegisterEvent(dbeStopThreads, &PassFrmResetUndoStack);
    }
    PassUndoStack->RegisterList(FPassView->Entries());
    PassUndoStack->RegisterList(FGrView->Groups());
    const TRowMetrics& rows = ProgramRowMetrics();
    if (rows.ListRow > 0) PassEntriesAddNewVT->setFixedHeight(rows.ListRow + ScaleByDPI(4) + 3);
    ApplySplitMode();
    if (Settings::Layout::PassGroupsWidth > 0) {
        // The tree keeps its own width; the entries take what is left of the
        // lists (with the pane on the right, the lists' width is its own setting).
        const int groups = Settings::Layout::PassGroupsWidth;
        const QList<int> outer = Splitter1->sizes();
        const bool paneRight = Splitter1->orientation() == Qt::Horizontal;
        const int lists = paneRight && !outer.isEmpty() && outer[0] > 0 ? outer[0] : std::max(ListsPan->width(), Splitter1->width());
        ListsPan->setSizes({groups, std::max(ScaleByDPI(100), lists - groups - 1), 1});
    }
    FindCB->clear();
    FGroupIcons->LoadAll();
    FGrView->Load(0);
    FGroups->FGrSelectedID = GetGroupSelection().split(u',', Qt::SkipEmptyParts);
    FGroups->LoadGroupsTree();
    GroupsChanged = false;
    LoadPassEntries(GetPassSelection(false), false);
    ShortCuts();
    BtnPan->setVisible(Settings::Passwords::ShowLetters);
    if (ViewLettersAction) ViewLettersUpdate();
}

void TPasswordsForm::ShortCuts() {
    const std::pair<QAction*, int> keys[] = {{AddAction, 904},          {AddGroupAction, 900},
                                             {HideGroupAction, 901},    {CopyUsernameAction, 902},
                                             {CopyPasswordAction, 903}, {AutoTypeAction, 905},
                                             {ReadOnlyAction, 706},     {AccessToggleAction, 707}};
    for (const auto& [action, id] : keys)
        if (const TShortCut sc = GetShortCut(id, true); sc != 0) action->setShortcut(ShortCutToKeySequence(sc));
}

void TPasswordsForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    if (!FShownOnce) {
        // The tree was filled before it had its size: the offset kept from
        // the last window is applied now that the scroll range is known.
        FShownOnce = true;
        // Never placed by the user: once the window has its size the lists
        // take half of it, so that the entries are not squeezed beside the
        // groups.
        if (Settings::Passwords::VerticalSplit && Settings::Layout::PassWidth.Get() == Settings::Layout::PassWidth.Default())
            QTimer::singleShot(0, this, [this] { ApplyDefaultListsShare(); });
        if (GroupsListOffset > 0 && GroupsVT->model()->rowCount() > 1) {
            GroupsVT->doItemsLayout();
            GroupsVT->verticalScrollBar()->setValue(GroupsListOffset);
        }
    }
    // Groups not read yet are read by the data update that follows the
    // showing, as every data update reads them.
    if (GroupsChanged && FGroups->GroupsRead()) StartRefresh(false);
    if (EntriesChanged) StartRefresh(true);
    ApplySplitMode();
}

void TPasswordsForm::hideEvent(QHideEvent* Event) {
    if (FGroups) FGroups->HoldCounts(false);
    ModuleRefresh::CancelRefreshThreads(&FPassView->Entries());
    ModuleRefresh::CancelRefreshThreads(&FGrView->Groups());
    ShowPassEntryTimer->stop();
    FindTimer->stop();
    TSyncForm::hideEvent(Event);
}

void TPasswordsForm::ReadAhead() {
    // Only before the first showing, on an empty list nothing else reads.
    if (FDataShown || isVisible() || !EntriesChanged || !FPassView->Entries().IsEmpty()) return;
    if (!MainDatabase() || !MainDatabase()->Connected()) return;
    ModuleRefresh::StartRefreshThread(FPassView->Entries(), this);
}

void TPasswordsForm::StartRefresh(bool Entries) {
    if (!MainDatabase() || !MainDatabase()->Connected()) return;
    if (!Entries) {
        ModuleRefresh::StartRefreshThread(FGrView->Groups(), this);
        return;
    }
    // The first reading of the entries holds the group counts until it ends.
    const bool first = FPassView->Entries().IsEmpty();
    const QPointer<TPasswordsForm> self(this);
    ModuleRefresh::StartRefreshThread(FPassView->Entries(), this, TDateTime(), TDateTime(), [self] {
        if (self) self->FGroups->HoldCounts(false);
    });
    FGroups->HoldCounts(first);
}

bool TPasswordsForm::IsActiveModule() const {
    auto* main = ShellMainWindow();
    if (!main) return isVisible();
    return main->Widget()->isVisible() && main->ActiveForm() == this;
}

void TPasswordsForm::PassDBEventAlert(const QString& EventName) {
    const bool active = IsActiveModule();
    // A reading ahead of the first showing may have missed the change: it
    // is let go, and the showing reads the entries itself.
    if (!FDataShown) ModuleRefresh::CancelRefreshThreads(&FPassView->Entries());
    if (EventName == u"PASSENTRYFIELD") {
        FieldsChanged = true;
        if (active) QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_PASS_SYNCFINISHED)));
    } else if (EventName == u"PASSENTRY") {
        EntriesChanged = true;
        if (active) StartRefresh(true);
    } else if (EventName == u"PASSGROUP") {
        GroupsChanged = true;
        if (active) StartRefresh(false);
    }
}

bool TPasswordsForm::event(QEvent* Event) {
    switch (int(Event->type())) {
    case WM_PASS_SYNCFINISHED: WMSyncFinished(); return true;
    case WM_PASS_ATTACHMENTSCHANGED: WMAttachmentsChanged(); return true;
    case WM_PASS_RELOADENTRIES: WMReloadEntries(); return true;
    case WM_PASS_NEWARRANGE:
        FArrangePosted = false;
        if (FPassNewCheckColumns && FDetails) {
            FDetails->FPassNewSplit = true;
            FDetails->PostPassNewArrange();
        }
        ShowPassEntry(false);
        return true;
    default: return TSyncForm::event(Event);
    }
}

void TPasswordsForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Delete && (Event->modifiers() & Qt::ShiftModifier) && DeleteAction->isEnabled()) {
        DeleteAction->trigger();
        return;
    }
    TSyncForm::keyPressEvent(Event);
}

bool TPasswordsForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PassEntriesPan && Event->type() == QEvent::Resize) PassEntriesPanCanResize();
    if ((Watched == Splitter1 || Watched == ListsPan) && Event->type() == QEvent::Resize)
        RestoreListsSize(static_cast<QSplitter*>(Watched));
    if (Watched == BtnPan && Event->type() == QEvent::Resize) BtnPanResize();
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        auto* editor = qobject_cast<QWidget*>(Watched);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
        if (editor && plain && editor->property("HelpContext").toInt() == 99) {
            const int k = key->key();
            if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down) && MoveDetailsFocus(editor, true)) return true;
            if (k == Qt::Key_Up && MoveDetailsFocus(editor, false)) return true;
        }
    }
    if (Watched == FindCB && Event->type() == QEvent::KeyPress) {
        if (FindCBKeyDown(static_cast<QKeyEvent*>(Event)->key())) return true;
    }
    // Tab and Shift+Tab in a quick-add cell move to the next column.
    if (Event->type() == QEvent::KeyPress && FAddNewEditColumn >= 0 && !FEntriesModel->Card) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            const int from = FAddNewEditColumn;
            if (TVTCustomEditor* editor = FAddNewDelegate->CurrentEditor()) FAddNewDelegate->EndEdit(editor);
            int column = from;
            const int count = FAddNewModel->columnCount();
            for (int tries = 0; tries < count; ++tries) {
                column = NextAddNewColumn(column, forward);
                if (column < 0) break;
                PassEntriesVT->scrollTo(FEntriesModel->index(0, column));
                if (EditAddNewColumn(column)) break;
            }
            return true;
        }
    }
    return TSyncForm::eventFilter(Watched, Event);
}

void TPasswordsForm::ApplyDefaultListsShare() {
    if (!Settings::Passwords::VerticalSplit || Splitter1->orientation() != Qt::Horizontal) return;
    const int total = Splitter1->width();
    const int lists = std::max(ScaleByDPI(400), total / 2);
    if (total <= lists) return;
    Splitter1->setSizes({lists, total - lists});
    const QList<int> inner = ListsPan->sizes();
    if (inner.size() == 3) {
        const int groups = std::min(inner[0] > 0 ? inner[0] : ScaleByDPI(200), lists / 3);
        ListsPan->setSizes({groups, std::max(ScaleByDPI(100), lists - groups - inner[2]), inner[2]});
    }
}

void TPasswordsForm::RestoreListsSize(QSplitter* Splitter) {
    // A splitter keeps the sizes of its last layout, so lists a narrow window
    // squeezed would stay narrow after it grows again: each new size starts
    // from the settings, and the minimums decide what fits.
    const QList<int> sizes = Splitter->sizes();
    if (Splitter == Splitter1) {
        // Never placed by the user: the lists take half the window, as at
        // first start.
        const int lists = Settings::Layout::PassWidth.Get() == Settings::Layout::PassWidth.Default()
                              ? std::max(ScaleByDPI(400), Splitter1->width() / 2)
                              : Settings::Layout::PassWidth.Get();
        if (!Settings::Passwords::VerticalSplit || Splitter1->orientation() != Qt::Horizontal || sizes.size() != 2 ||
            lists <= 0 || sizes[0] == lists)
            return;
        Splitter1->setSizes({lists, std::max(1, Splitter1->width() - Splitter1->handleWidth() - lists)});
    } else {
        const int groups = Settings::Layout::PassGroupsWidth.Get();
        if (sizes.size() != 3 || groups <= 0 || sizes[0] == groups || Settings::Passwords::HideGroups) return;
        ListsPan->setSizes({groups, std::max(1, ListsPan->width() - groups - sizes[2]), sizes[2]});
    }
}

void TPasswordsForm::resizeEvent(QResizeEvent* Event) {
    TSyncForm::resizeEvent(Event);
    FormResize();
}

void TPasswordsForm::FormResize() {
    QWidget* main = window();
    const Qt::WindowStates state =
        main->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state != FLastMainState) {
        // Maximising or restoring changes the room by a lot at once: the
        // details pane decides its columns again, once.
        FPassNewCheckColumns = true;
        if (!FArrangePosted) {
            FArrangePosted = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_PASS_NEWARRANGE)));
        }
    }
    FLastMainState = state;
    // The notes editor of the details pane gets the focus back.
    QWidget* notes = PreviewPnl ? PreviewPnl->findChild<QWidget*>(QStringLiteral("NotesMem")) : nullptr;
    if (notes && notes->property("HadFocus").toBool() && notes->isVisible() && notes->isEnabled() && !notes->hasFocus())
        notes->setFocus();
}

void TPasswordsForm::RegisterDetailsEditor(QWidget* Editor) {
    Editor->setProperty("HelpContext", 99);
    Editor->installEventFilter(this);
}

bool TPasswordsForm::MoveDetailsFocus(QWidget* Editor, bool Forward) {
    if (!PreviewPnl || !PreviewPnl->isAncestorOf(Editor)) return false;
    const auto isEditor = [this](QWidget* w) {
        return w->property("HelpContext").toInt() == 99 && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
               w->isEnabled() && PreviewPnl->isAncestorOf(w);
    };
    // The next editor in tab order, not wrapping round the pane.
    QWidget* w = Editor;
    for (int guard = 0; guard < 10000; ++guard) {
        w = Forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == Editor || !PreviewPnl->isAncestorOf(w)) return true;
        if (isEditor(w)) {
            w->setFocus(Forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void TPasswordsForm::ApplySplitMode() {
    const bool vertical = Settings::Passwords::VerticalSplit;
    Splitter1->setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
    // The lists at the left keep their width and the details pane takes the
    // rest; the details pane at the bottom keeps its height.
    Splitter1->setStretchFactor(0, vertical ? 0 : 1);
    Splitter1->setStretchFactor(1, vertical ? 1 : 0);
    const int total = vertical ? std::max(Splitter1->width(), 800) : std::max(Splitter1->height(), 600);
    if (vertical) {
        const int w = Settings::Layout::PassWidth > 0 ? Settings::Layout::PassWidth.Get() : ScaleByDPI(400);
        Splitter1->setSizes({w, std::max(1, total - w)});
    } else {
        const int h = Settings::Layout::PassHeight > 0 ? Settings::Layout::PassHeight.Get() : ScaleByDPI(200);
        Splitter1->setSizes({std::max(1, total - h), h});
    }
    const bool card = Settings::Passwords::VerticalSplit && Settings::Passwords::VertEntryMode;
    if (card != FEntriesModel->Card) FieldsChanged = true;
    ShowPassEntry(false);
}

void TPasswordsForm::SaveData() {
    const QString find = FindCB->text();
    if (!find.trimmed().isEmpty()) {
        QStringList list = Settings::Passwords::PassFind.Get();
        MoveToTop(list, find);
        while (list.size() > 15) list.removeLast();
        Settings::Passwords::PassFind = list;
        FindCB->SetListItems(list);
    }
    TPassEntry* focused = GetFocusedPassEntry();
    FPassView->SetSelectedID(focused ? focused->idItem() : 0);
    TPassGroup* group = GetFocusedGroup();
    FGrView->SetSelectedID(group ? group->idItem() : 0);
    FGrView->Store();
    if (!FEntriesModel->Card)
        for (int c = 0; c < FEntriesModel->columnCount(); ++c)
            if (TField* f = FPassView->Fields().FindField(FEntriesModel->FieldOf(c))) {
                const int w = PassEntriesVT->columnWidth(c);
                if (w > 0 && w != f->Width()) f->SetWidth(w);
            }
    FPassView->Store();
    // Widths a narrow window squeezed are not the user's: the groups beside
    // entries at their narrowest and lists never placed keep their settings.
    const QList<int> lists = ListsPan->sizes();
    if (!lists.isEmpty() && lists[0] > 0 && PassEntriesPan->width() > PassEntriesPan->minimumWidth())
        Settings::Layout::PassGroupsWidth = lists[0];
    const QList<int> outer = Splitter1->sizes();
    if (outer.size() == 2) {
        if (Settings::Passwords::VerticalSplit) {
            if (outer[0] > 0 && Settings::Layout::PassWidth.Get() != Settings::Layout::PassWidth.Default())
                Settings::Layout::PassWidth = outer[0];
        } else if (outer[1] > 0) {
            Settings::Layout::PassHeight = outer[1];
        }
    }
}

void TPasswordsForm::SelectRecord(qint64 ID, const QString& /*Params*/) {
    FindCB->blockSignals(true);
    FindCB->clear();
    FindCB->blockSignals(false);
    if (TPassGroup* group = GetFocusedGroup(); group && !group->GetPassEntries().contains(QString::number(ID))) {
        FGroups->FGrSelectedID.clear();
        FGroups->LoadGroupsTree();
        FieldsChanged = true;
    }
    LoadPassEntries(QString::number(ID), false);
    if (!PassEntriesVT->currentIndex().isValid()) FPassView->SetSelectedID(ID);
    GroupsVT->scrollTo(GroupsVT->currentIndex());
}

QString TPasswordsForm::GetSelection(bool ForEdit) {
    QString result = GetPassSelection(ForEdit);
    const QString groups = GetGroupSelection();
    if (!groups.isEmpty() && groups != u"0") result += u',' + groups;
    return result;
}

QString TPasswordsForm::GetDisplayed() {
    QStringList ids;
    for (int row = 0; row < FEntriesModel->NodeCount(); ++row)
        if (FEntriesModel->Node(row).Mark == 0 && FEntriesModel->Node(row).Entry)
            ids << QString::number(FEntriesModel->Node(row).Entry->idItem());
    TPassGroupList& groups = FGrView->Groups();
    for (qsizetype i = 0; i < groups.Count(); ++i) ids << QString::number(groups.Get(i)->idItem());
    return ids.join(u',');
}

bool TPasswordsForm::ViewIsCustomized() {
    return FFilters.ViewIsCustomized(HidePrivateInModule[miPasswords]);
}

void TPasswordsForm::DropToTrash() {
    DeleteAction->trigger();
}

void TPasswordsForm::UpdateColors() {
    const bool dark = IsDarkTheme();
    CustomizedPnl->setStyleSheet(dark ? QStringLiteral("background:rgb(76,68,8);color:rgb(254,248,181)")
                                      : QStringLiteral("background:rgb(255,250,216);color:rgb(129,117,21)"));
    // The groups tree's own background, which its counts and add row follow.
    QPalette palette = GroupsVT->palette();
    palette.setColor(QPalette::Base, dark ? QColor(20, 20, 20) : QColor(246, 245, 244));
    GroupsVT->setPalette(palette);
    // The splitter beside the tree: the tree's colour with a line along its
    // top and right edge.
    if (QSplitterHandle* h = ListsPan ? ListsPan->handle(1) : nullptr)
        h->setStyleSheet(QStringLiteral("QSplitterHandle#Splitter2 { background: %1; "
                                        "border-top: 1px solid palette(mid); border-right: 1px solid palette(mid); }")
                             .arg(palette.color(QPalette::Base).name()));
}

void TPasswordsForm::ShowPassEntry(bool Force) {
    if (FDetails) FDetails->ShowPassEntry(Force);
    TPassEntry* entry = GetFocusedPassEntry();
    if (entry) LastShownPassEntryID = entry->idItem();
    if (OnShowPassEntry) OnShowPassEntry(*this, entry, Force);
}

void TPasswordsForm::EditEntry() {
    if (TPassEntry* entry = GetFocusedPassEntry(); entry && OnOpenEntry) OnOpenEntry(*this, entry, false);
}

void TPasswordsForm::AddEntry() {
    if (OnOpenEntry) OnOpenEntry(*this, nullptr, true);
}

// ---- Getters ------------------------------------------------------------------

bool TPasswordsForm::IsAddNewNode(const QModelIndex& Node) {
    const int mark = Node.isValid() ? NodeMark(Node.siblingAtColumn(0)) : 0;
    return mark == nmNewEntry || mark == nmNewEntryEditing;
}

TPassEntry* TPasswordsForm::GetFocusedPassEntry() const {
    const QModelIndex node = PassEntriesVT->currentIndex();
    if (!node.isValid() || IsAddNewNode(node)) return nullptr;
    return FEntriesModel->EntryAt(node.row());
}

TPassGroup* TPasswordsForm::GetFocusedGroup() const {
    return FGroups->GetFocusedGroup();
}

QString TPasswordsForm::GetPassSelection(bool ForEdit) const {
    QString ids = PassEntriesVT->currentIndex().isValid() || PassEntriesVT->selectionModel()->hasSelection()
                      ? GetSelectedIDs(PassEntriesVT, ForEdit, true)
                      : QString();
    if (ids == u"0") ids.clear();
    if (ids.isEmpty() && !ForEdit && FPassView->SelectedID() != 0) ids = QString::number(FPassView->SelectedID());
    return ids;
}

QString TPasswordsForm::GetGroupSelection() const {
    if (GroupsVT->currentIndex().isValid()) return GetSelectedIDs(GroupsVT, false, true);
    return QString::number(FGrView->SelectedID());
}

QStringList TPasswordsForm::GetGroupSelectionList(int Mode) const {
    return GetSelectedIDList(GroupsVT, &FGrView->Groups(), Mode);
}

int TPasswordsForm::GetEntryCount() const {
    int count = FEntriesModel->NodeCount();
    if (count > 0 && FEntriesModel->Node(0).Mark != 0) --count;
    return count;
}

int TPasswordsForm::SelectedEntryCount() const {
    int count = 0;
    for (const QModelIndex& i : PassEntriesVT->selectionModel()->selectedRows())
        if (!IsAddNewNode(i)) ++count;
    return count;
}

namespace {

// A password group opened from elsewhere (a link, the search, the history)
// edits in the module's dialog, undoable with the module's edits.
class TPasswordsModuleShell final : public IPasswordsShell {
public:
    bool EditPassGroupModal(TPassGroup& Group) override {
        return EditPassGroup(Group, TPasswordsForm::PassUndoStack.get());
    }
};

TPasswordsModuleShell PasswordsModuleShell;

} // namespace

void InstallPasswordsModule() {
    InstallPassEntryEditor();
    RegisterModuleForm(vmPasswords, [](QWidget* Parent) -> TSyncForm* { return new TPasswordsForm(Parent); });
    RegisterShellInterface<IPasswordsShell>(&PasswordsModuleShell);
}
