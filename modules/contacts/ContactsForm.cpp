// The contacts window's state and life cycle, its selection operations and
// its module slots, layout switch and keys.
#include "modules/contacts/ContactsForm.h"
#include "ui/foundation/LocalizedAction.h"

#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/LimitedCache.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/contacts/ContEditGrid.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/TagText.h"
#include "core/settings/Modules.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ContactsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/foundation/ProgramIcon.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionViewItem>
#include <QScrollBar>
#include <QStyle>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Static, so the undo stack is shared by successive windows. The first UpdateData makes it, and
// each window registers its own lists with it.
std::unique_ptr<TUndoStack> TContactsForm::ContactsUndoStack;
// The three flags begin raised so that a first showing reads its data. ContactsEventAlert raises
// them whether or not a window is active, and FormShow consults the ones for contacts and groups,
// so a change made while the window was hidden is caught up on.
bool TContactsForm::FieldsChanged = true;
bool TContactsForm::ContactsChanged = true;
bool TContactsForm::GroupsChanged = true;
// Both offsets are written by FormDestroy, with the horizontal scroll value in x and the vertical
// one in y, and as statics they outlive the window they came from.
QPoint TContactsForm::ContactsListOffset;
QPoint TContactsForm::GroupsTreeOffset;
qint64 TContactsForm::LastShownContactID = 0;
bool TContactsForm::CollAdrExpanded = false;
// Any of these four quick filters being on makes ViewIsCustomized report true.
bool TContactsForm::QuickFilterAttachments = false;
bool TContactsForm::QuickFilterPhones = false;
bool TContactsForm::QuickFilterEmails = false;
bool TContactsForm::QuickFilterAddresses = false;
qint64 TContactsForm::LastGroupExpandTick = 0;
std::function<void(const QString&)> TContactsForm::LoadLogHook;

namespace {

// Set after FormCreate has succeeded and cleared by the destructor. It is a plain pointer that
// owns nothing and is null while no contacts window exists.
TContactsForm* ContFrmInstance = nullptr;

void ContFrmResetUndo() {
    // The stack is made late, by UpdateData, so its absence has to be allowed for.
    if (TContactsForm::ContactsUndoStack) TContactsForm::ContactsUndoStack->Reset();
}

// The contacts window when it is the active module of a visible main
// window; without a main window (tests, a window of its own) the live
// window while it is visible.
TContactsForm* ContFrmActive() {
    if (auto* main = ShellMainWindow()) {
        if (!main->Widget()->isVisible()) return nullptr;
        // When another module is active the cast gives null, which callers take as no window to
        // refresh.
        return dynamic_cast<TContactsForm*>(main->ActiveForm());
    }
    return ContFrmInstance && ContFrmInstance->isVisible() ? ContFrmInstance : nullptr;
}

QAction* ContFrmAction(QWidget* Owner, const char* Name, int Text) {
    return NewLocalizedAction(Owner, Name, Text);
}

QWidget* ContFrmPanel(QWidget* Parent, const char* Name) {
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

// A toolbar item carries its tag for the toolbar layout texts.
void ContFrmToolbarItem(QAction* Item, qint64 Tag) {
    // The item's data is read, changed and written back whole, so that its other values survive
    // the new tag.
    TMenuItemData data = MenuItemData(Item);
    data.Tag = Tag;
    SetMenuItemData(Item, data);
}

QTimer* ContFrmTimer(QObject* Owner, const char* Name, int Ms) {
    auto* t = new QTimer(Owner);
    t->setObjectName(QString::fromLatin1(Name));
    t->setInterval(Ms);
    // Each start fires once; a restart moves the deadline.
    t->setSingleShot(true);
    return t;
}

} // namespace

TContactsForm* ContactsFormInstance() {
    return ContFrmInstance;
}

void ContactsEventAlert(const QString& EventName) {
    // A change always raises its flag, and an active window also starts reading again at once. A
    // hidden window is left to FormShow.
    TContactsForm* active = ContFrmActive();
    // A reading ahead of the first showing may have missed the change: it
    // is let go, and the showing reads the list itself.
    if (ContFrmInstance && !ContFrmInstance->FDataShown)
        ModuleRefresh::CancelRefreshThreads(&ContFrmInstance->FContView->Contacts());
    if (EventName == u"CONTACTFIELD") {
        TContactsForm::FieldsChanged = true;
        // Posted instead of called, so the work runs from the event loop. There event() can put it
        // off while a load is under way. Qt deletes the posted event.
        if (active) QCoreApplication::postEvent(active, new QEvent(QEvent::Type(WM_CONT_SYNCFINISHED)));
    } else if (EventName == u"CONTACT" || EventName == u"REMINDER") {
        TContactsForm::ContactsChanged = true;
        if (active) {
            // The event's name does not tell whether an own contact or a collected address
            // changed, so both lists are read again.
            ModuleRefresh::StartRefreshThread(active->FContView->Contacts(), active);
            ModuleRefresh::StartRefreshThread(*active->FCollAdrs, active);
        }
    } else if (EventName == u"GROUP" || EventName == u"ACCOUNT") {
        // Accounts are the top nodes of the groups tree, so a changed account is handled as a
        // change of the groups.
        TContactsForm::GroupsChanged = true;
        if (active) ModuleRefresh::StartRefreshThread(active->FGrView->Groups(), active);
    }
}

TContactsForm::TContactsForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("ContactsForm"));
    FormCreate();
    // Registered last: FormCreate throws without a database, and a pointer set before that would
    // be left pointing at an object that was never finished.
    ContFrmInstance = this;
}

TContactsForm::~TContactsForm() {
    // Runs while the members are still alive, since it reads scroll bars, settings and lists. The
    // instance pointer is cleared only if it is still this window's, as a newer window may have
    // taken it over.
    FormDestroy();
    if (ContFrmInstance == this) ContFrmInstance = nullptr;
}

// ---- Creation ------------------------------------------------------------------

void TContactsForm::FormCreate() {
    // Checked before anything is built, because the lists and views below are constructed on this
    // database.
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("The contacts module needs an open database"));
    // The contacts' thumbnails: at most 500 are kept.
    FThumbs = std::make_unique<TLimitedCache<TContThumb>>(500);
    // Lists and views on the main connection.
    FAccounts = std::make_unique<TAccountList>(*db, itContact);
    // Has to exist before BuildLists, which hands the view's raw pointer to the contact list's
    // header.
    FContView = std::make_unique<TContactView>(*db, false, false);
    FGrView = std::make_unique<TGroupView>(*db);
    FCollAdrs = std::make_unique<TContactList>(*db, false, true, false);
    FCollAdrGroups = std::make_unique<TContactList>(*db, true, true, false);

    setFont(QFont(QStringLiteral("Tahoma"), 8));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildTop();
    layout->addWidget(TopPan);
    CustomizedPnl = ContFrmPanel(this, "CustomizedPnl");
    auto* custLayout = new QHBoxLayout(CustomizedPnl);
    custLayout->setContentsMargins(6, 2, 2, 2);
    CustomizedLbl = new TTagText(CustomizedPnl);
    CustomizedLbl->setObjectName(QStringLiteral("CustomizedLbl"));
    custLayout->addWidget(CustomizedLbl, 1);
    ViewTemplatesCB = new QComboBox(CustomizedPnl);
    ViewTemplatesCB->setObjectName(QStringLiteral("ViewTemplatesCB"));
    ViewTemplatesCB->setFixedWidth(145);
    ViewTemplatesCB->setMaxVisibleItems(16);
    custLayout->addWidget(ViewTemplatesCB);
    // The pairs hold the addresses of the member pointers, so the loop both creates each button
    // and stores it in its member.
    for (auto [button, name] : {std::pair{&CustomizedPinBtn, "CustomizedPinBtn"}, std::pair{&CustSaveBtn, "CustSaveBtn"},
                                std::pair{&CustHideBtn, "CustHideBtn"}}) {
        *button = new QToolButton(CustomizedPnl);
        (*button)->setObjectName(QString::fromLatin1(name));
        custLayout->addWidget(*button);
    }
    CustomizedPnl->hide();
    layout->addWidget(CustomizedPnl);
    BuildLists();
    BuildPreview();
    auto* outer = new QSplitter(Qt::Horizontal, this);
    outer->setObjectName(QStringLiteral("ContactsSplit"));
    outer->setHandleWidth(3);
    outer->setChildrenCollapsible(false);
    outer->addWidget(ListsPan);
    outer->addWidget(PreviewPnl);
    // A handle belongs to the widget to its right, and Qt keeps handle 0 hidden. Handle 1 is the
    // bar between the two panes and exists only after both have been added.
    Splitter1 = outer->handle(1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(outer, 1);

    // The timers, all stopped.
    ShowContactTimer = ContFrmTimer(this, "ShowContactTimer", 100);
    LinksCountTimer = ContFrmTimer(this, "LinksCountTimer", 200);
    ScrollTimer = ContFrmTimer(this, "ScrollTimer", 25);
    RedrawTimer = ContFrmTimer(this, "RedrawTimer", 100);
    EditAddNewTimer = ContFrmTimer(this, "EditAddNewTimer", 100);
    ShowContactsTimer = ContFrmTimer(this, "ShowContactsTimer", 100);
    FindTimer = ContFrmTimer(this, "FindTimer", 300);
    connect(FindTimer, &QTimer::timeout, this, [this] { FindTimerTimer(); });
    connect(ShowContactsTimer, &QTimer::timeout, this, [this] {
        ShowContactsTimer->stop();
        // An empty id text leaves the load without any contact of the caller's choosing, unlike
        // ApplyQuickFind, which passes the selected ids.
        LoadContacts(QString(), false);
    });
    connect(ShowContactTimer, &QTimer::timeout, this, [this] { ShowContactTimerTimer(); });
    connect(LinksCountTimer, &QTimer::timeout, this, [this] { LinksCountTimerTimer(); });
    connect(ScrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });
    connect(RedrawTimer, &QTimer::timeout, this, [this] { RedrawTimerTimer(); });
    connect(EditAddNewTimer, &QTimer::timeout, this, [this] {
        EditAddNewTimer->stop();
        // With no current row the column is -1, which is raised to the first column.
        StartQuickAddEdit(std::max(0, ContactsVT->currentIndex().column()));
    });

    // ActionList1.
    AddAction = ContFrmAction(this, "Add", 0);
    AddGroupAction = ContFrmAction(this, "AddGroup", 0);
    HideGroupAction = ContFrmAction(this, "HideGroup", 0);
    HideGroupAction->setCheckable(true);
    // The action passes itself as the sender, and it is the non-null sender that makes
    // HideGrSBClick flip the stored setting.
    connect(HideGroupAction, &QAction::triggered, this, [this] { HideGrSBClick(HideGroupAction); });
    ReadOnlyAction = ContFrmAction(this, "ReadOnly", 0);
    AccessToggleAction = ContFrmAction(this, "AccessToggle", 0);
    DeleteAction = ContFrmAction(this, "Delete", 0);
    EditAction = ContFrmAction(this, "Edit", 0);
    connect(DeleteAction, &QAction::triggered, this, [this] { DeleteSBClick(); });

    BuildItemCommands();
    BuildCommands();
    BuildViewCommands();
    BuildCustomizedPanel();
    BuildLayoutCommands();
    BuildMailActions();
    BuildLettersBar();
    BuildMenuBar();
    // Has to follow the command builders and DeleteAction, because it uses the favourite actions,
    // ContactPM and the TagsMI submenu as already made.
    BuildToolbarCommands();
    BindContextMenus();

    // The quick-add row's contact.
    FAddNewEditColumn = -1;
    FAddNewList = std::make_unique<TContactList>(*db, false, false, false);
    // FAddNewEditColumn is -1 while no quick-add cell is being edited; FormKeyDown relies on that
    // value to tell whether Tab belongs to the strip.
    NewAddNewContact();
    // Seeding the state keeps the first FormResize from taking an unchanged main window state for
    // a change.
    if (auto* main = qobject_cast<QWidget*>(MainForm())) FLastMainState = main->windowState();
    FindCB->SetHasTextBorderColor(TColor(clHighlight));
    // The module toolbar's layout.
    const QString order = Settings::Contacts::MainToolbarOrder;
    // The layout texts name toolbar items by their tags, -228 being the add button, -229 the
    // delete button and -1924 the filter button. The items must therefore be on the toolbar with
    // their tags before this point. An empty setting gives the built-in order.
    if (order.isEmpty()) SetToolbarLayout(TopTB, QStringLiteral("-228,-229,2,-1924,-6042"), false, false);
    else if (GetToolbarLayout(TopTB, false) != order) SetToolbarLayout(TopTB, order, false, false);
    // No customization template is chosen; ViewIsCustomized counts ids above 0 only.
    FCurCustTemplateID = -1;
    QFont nameFont = font();
    nameFont.setPixelSize(ScaleByDPI(22));
    ContNewNameLbl->setFont(nameFont);
    FLettBtnWidth = LettersLangBtn->width();
    FLettBtnBottom = LettersLangBtn->height() + 1;
    // The groups pane as stored.
    HideGrSBClick(nullptr);
    FNotesRow = -2;
    // The search history.
    FindCB->SetListItems(UIValues::SearchHistory::ContFind.Get());
    FindCB->SetButtonToTheRight(true);
    LanguageChanged();
    // Saved column filters: only when one exists is column filtering on.
    FSavedFilters = std::make_unique<TTemplateList>(*db);
    FSavedFilters->Load(ttContactsFilter);
    // A null FFilters means column filtering is off, while an empty list means it is on with
    // nothing set. ViewIsCustomized reports a filter only for a list that has entries.
    if (FSavedFilters->Count() > 0) FFilters = std::make_unique<QStringList>();
    // The AI filter, when the AI host made one.
    TAIFilterParts ai = AIFilterNew(4);
    // Either part may be null when there is no AI host, so the filter and its menu are tested one
    // by one here.
    FAIFilter = std::move(ai.Filter);
    FAIFilterMenu = std::move(ai.Menu);
    if (FAIFilter) FAIFilter->OnChange = [this] { LoadContacts(QString(), false); };
    if (FAIFilterMenu) {
        FAIFilterMenu->Create();
        FAIFilterMenu->Attach(FilterMenu);
    }
    // One registration per connection: the procedure form adds nothing
    // the second time.
    db->AddEventAlert(QStringLiteral("ACCOUNT,CONTACTFIELD,CONTACT,GROUP,REMINDER"), &ContactsEventAlert);
    // The flags are shared with earlier windows and may have been lowered by one of them, but this
    // window's lists are new and empty. Raising them again makes the first showing read
    // everything.
    FieldsChanged = true;
    ContactsChanged = true;
    GroupsChanged = true;
    UpdateColors();
}

void TContactsForm::BuildTop() {
    TopPan = ContFrmPanel(this, "TopPan");
    auto* topLayout = new QHBoxLayout(TopPan);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    TopTB = new QToolBar(TopPan);
    TopTB->setObjectName(QStringLiteral("TopTB"));
    // The items the layout text arranges follow the toolbar's first separator.
    TopTB->addSeparator();
    AddPM = new QMenu(this);
    AddPM->setObjectName(QStringLiteral("AddPM"));
    AddBtn = new QToolButton(TopTB);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    // A click on the button itself and a click on its arrow are separate here: the arrow opens
    // AddPM. The filter button below has no action of its own, so a click anywhere on it opens its
    // menu.
    AddBtn->setPopupMode(QToolButton::MenuButtonPopup);
    AddBtn->setMenu(AddPM);
    SetTag(AddBtn, -228);
    // The tag is set twice because the button and the toolbar action that holds it are different
    // objects, and the layout text is matched against the action's menu data.
    ContFrmToolbarItem(TopTB->addWidget(AddBtn), -228);
    FilterMenu = new QMenu(this);
    FilterMenu->setObjectName(QStringLiteral("FilterMenu"));
    ClearFilterVMI = FilterMenu->addAction(QString());
    ClearFilterVMI->setObjectName(QStringLiteral("ClearFilterVMI"));
    FilterTBSMI = new QToolButton(TopTB);
    FilterTBSMI->setObjectName(QStringLiteral("FilterTBSMI"));
    FilterTBSMI->setMenu(FilterMenu);
    FilterTBSMI->setPopupMode(QToolButton::InstantPopup);
    SetTag(FilterTBSMI, -1924);
    ContFrmToolbarItem(TopTB->addWidget(FilterTBSMI), -1924);
    topLayout->addWidget(TopTB, 1);
    FindLbl = new QLabel(TopPan);
    FindLbl->setObjectName(QStringLiteral("FindLbl"));
    FindLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FindLbl->hide();
    topLayout->addWidget(FindLbl);
    Top2TB = new QToolBar(TopPan);
    Top2TB->setObjectName(QStringLiteral("Top2TB"));
    FindFieldsPM = new QMenu(this);
    FindFieldsPM->setObjectName(QStringLiteral("FindFieldsPM"));
    // The order of these five fixed entries is relied on elsewhere: recent searches 0, separator
    // 1, MenuItem1 2, separator 3, advanced search 4. ContFindEntry counts from position 2, and
    // FindFieldsPMPopup inserts and removes at position 3, so another fixed entry means changing
    // both.
    RecentSMI = FindFieldsPM->addMenu(GetLangStr(10487));
    RecentSMI->setObjectName(QStringLiteral("RecentSMI"));
    FindFieldsPM->addSeparator();
    MenuItem1 = FindFieldsPM->addAction(GetLangStr(208));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem1->setCheckable(true);
    // A negative tag tells FindPopupClick and UpdateFindPrompt that the entry stands for no
    // column.
    SetTag(MenuItem1, -208);
    connect(MenuItem1, &QAction::triggered, this, [this] { FindPopupClick(MenuItem1); });
    FindFieldsPM->addSeparator();
    AdvSearchMI = FindFieldsPM->addAction(GetLangStr(3214));
    AdvSearchMI->setObjectName(QStringLiteral("AdvSearchMI"));
    // The field entries are made anew at each opening, so they follow the view's current columns
    // and their names.
    connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });
    FindCB = new TMySearchEdit(Top2TB);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    FindCB->setFixedWidth(205);
    FindCB->SetPopup(FindFieldsPM);
    // Text set or cleared by code raises this signal too. That is why UpdateData and SelectRecord
    // block the box's signals around clear().
    connect(FindCB, &QLineEdit::textChanged, this, [this] { FindCBChange(); });
    // Qt sends this on Enter as well as on losing the focus, so both put the term at the top of
    // the history.
    connect(FindCB, &QLineEdit::editingFinished, this, [this] { FindCBExit(); });
    // The filter sees keys before the edit does, which is what lets FindCBKeyDown take Enter away
    // from it.
    FindCB->installEventFilter(this);
    Top2TB->addWidget(FindCB);
    topLayout->addWidget(Top2TB);
}

void TContactsForm::BuildToolbarCommands() {
    // The delete button of the default layout and the favourite button the
    // user may add; each shows its command's state.
    const auto item = [this](const char* Name, QAction* Command, qint64 Tag) {
        auto* button = new QToolButton(TopTB);
        button->setObjectName(QString::fromLatin1(Name));
        // With a default action the button takes its text, tip and enabled state from the command
        // and triggers it on a click, so no connection of its own is needed.
        button->setDefaultAction(Command);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Qt shows or hides a toolbar widget through the action that addWidget returns, so the
        // name, tag and group go on that action.
        QAction* placed = TopTB->addWidget(button);
        placed->setObjectName(QString::fromLatin1(Name));
        ContFrmToolbarItem(placed, Tag);
        // A group of its own sign, so that a layout without it hides it.
        SetToolbarGroupIndex(placed, 3);
        return placed;
    };
    DeleteTBI = item("DeleteTBI", DeleteAction, -229);
    FavoriteTBI = item("FavoriteTBI", FavoriteForTBAction, -6166);
    // The contact menu's favourite entry, shown for a focused contact.
    ContactPM->insertAction(TagsMI->menuAction(), FavoriteAction);
    connect(ContactPM, &QMenu::aboutToShow, this, [this] { FavoriteForTBUpdate(); });
    // The states follow the rows chosen, not only the focus.
    const auto follow = [this] {
        // Selection signals still come while the window is hidden or being torn down, when there
        // is nothing to show and the actions' lists may be going.
        if (FInDestroy || !isVisible()) return;
        UpdateCommandActions();
        FavoriteForTBUpdate();
    };
    for (QTreeView* tree : {static_cast<QTreeView*>(ContactsVT), static_cast<QTreeView*>(GroupsVT)}) {
        connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, tree, follow](const QItemSelection& Chosen, const QItemSelection& LetGo) {
                    // A contact row put in or taken out, none of the chosen
                    // ones among them: the same rows stay chosen.
                    if (tree == ContactsVT && SameContactsChosen(Chosen, LetGo)) return;
                    follow();
                });
        // The focus can move without the selection changing, for instance with Ctrl and the arrow
        // keys, so both signals are followed.
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
    }
}

void TContactsForm::BindContextMenus() {
    // A right click selects as a left one does (the view's own press), then
    // the list's menu opens; the new-group row keeps its own menu.
    ContactsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ContactsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // For a scrolling view Qt gives the position in viewport coordinates, so it is the
        // viewport that maps it to the screen.
        ContactPM->popup(ContactsVT->viewport()->mapToGlobal(Pos));
    });
    GroupsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GroupsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        const QModelIndex node = GroupsVT->indexAt(Pos);
        // A click on empty space gives an invalid index and opens the ordinary group menu.
        QMenu* menu = node.isValid() && NodeMark(node) == nmGrNewGroup ? AddNewGroupPM : GroupPM;
        menu->popup(GroupsVT->viewport()->mapToGlobal(Pos));
    });
}

void TContactsForm::BuildLists() {
    ListsPan = ContFrmPanel(this, "ListsPan");
    auto* listsLayout = new QVBoxLayout(ListsPan);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QSplitter(Qt::Horizontal, ListsPan);
    inner->setObjectName(QStringLiteral("ListsSplit"));
    inner->setHandleWidth(3);
    inner->setChildrenCollapsible(false);
    listsLayout->addWidget(inner);

    GroupsVT = new TContactsTreeView(inner);
    GroupsVT->setObjectName(QStringLiteral("GroupsVT"));
    GroupsVT->setHeaderHidden(true);
    GroupsVT->setRootIsDecorated(true);
    GroupsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    GroupsVT->setExpandsOnDoubleClick(false);
    // A group's name is edited by a click on the row already selected or by the edit key. A double
    // click does not expand the node by itself; it goes to OnDblClick.
    GroupsVT->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    FGroupsModel = new TNodeTreeModel(1, GroupsVT);
    FGroupsModel->SetEditable(true);
    // A view gets a new selection model with setModel, so the connections to selectionModel()
    // below have to come after it.
    GroupsVT->setModel(FGroupsModel);
    auto* groupsDelegate = new TContactsDelegate(GroupsVT, [this](QAbstractItemView*, const QModelIndex& Node, int) {
        return GroupsVTCreateEditor(Node);
    });
    groupsDelegate->OnDrawNode = [this](QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) {
        GroupsVTDrawNode(Canvas, Option, Node);
    };
    groupsDelegate->OnMeasureItem = [this](const QStyleOptionViewItem&, const QModelIndex& Node) {
        return GroupsVTMeasureItem(Node);
    };
    GroupsVT->setItemDelegate(groupsDelegate);
    AddNewGroupPM = new QMenu(this);
    AddNewGroupPM->setObjectName(QStringLiteral("AddNewGroupPM"));
    connect(GroupsVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current) { GroupsVTFocusChanged(Current); });
    connect(GroupsVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // While the tree is being filled its selection moves by itself, and FGroupsLoading keeps
        // those moves from being handled as the user's. The handler is shared with the contact
        // list, so it is told which tree calls.
        if (!FGroupsLoading) ContactsVTChange(GroupsVT, GroupsVT->currentIndex());
    });
    connect(GroupsVT, &QTreeView::expanded, this, [this](const QModelIndex& N) { GroupsVTExpandedCollapsed(N, true); });
    connect(GroupsVT, &QTreeView::collapsed, this, [this](const QModelIndex& N) { GroupsVTExpandedCollapsed(N, false); });
    // Scrolling would shift the painted pixels and paint just the strip laid bare. Here the whole
    // viewport is painted again.
    connect(GroupsVT->horizontalScrollBar(), &QScrollBar::valueChanged, GroupsVT->viewport(),
            [this] { GroupsVT->viewport()->update(); });
    GroupsVT->OnFocusChanging = [this](const QModelIndex& N, const QModelIndex& O) { return GroupsVTFocusChanging(N, O); };
    GroupsVT->OnBeforePaint = [this](QPainter& Canvas) { GroupsVTBeforePaint(Canvas); };
    GroupsVT->OnEnter = [this] { GroupsVTEnter(true); };
    GroupsVT->OnKeyDown = [this](QKeyEvent* Event) { return GroupsVTKeyDown(Event); };
    GroupsVT->OnMouseMove = [this](QMouseEvent* Event) { GroupsVTMouseMove(Event->position().toPoint()); };
    // The node handler runs before the general click handler. The first gets the screen position
    // for anything it pops up, the second the position in the viewport and the modifier keys.
    GroupsVT->OnClick = [this](QMouseEvent* Event) {
        const QPoint pos = Event->position().toPoint();
        GroupsVTNodeClick(GroupsVT->indexAt(pos), Event->globalPosition().toPoint());
        GroupsVTClick(pos, Event->modifiers());
    };
    GroupsVT->OnDblClick = [this](QMouseEvent* Event) { GroupsVTDblClick(Event->position().toPoint()); };
    // A null event is passed on as no source, an invalid target and place -1, so the handler must
    // accept that combination before it looks at the target.
    GroupsVT->OnDragOver = [this](QDragMoveEvent* Event, const QModelIndex& Target, int Place) {
        return Event ? GroupsVTDragOver(Event->source(), int(Event->position().y()), Target, Place)
                     : GroupsVTDragOver(nullptr, 0, {}, -1);
    };
    GroupsVT->OnDragDrop = [this](QDropEvent* Event, const QModelIndex& Target, int Place) {
        // Ctrl held at the moment of the drop is handed over as a flag, along with the widget the
        // drag came from.
        GroupsVTDragDrop(Event->source(), Event->modifiers().testFlag(Qt::ControlModifier), Target, Place);
    };
    inner->addWidget(GroupsVT);

    ContactsPan = ContFrmPanel(inner, "ContactsPan");
    auto* contLayout = new QHBoxLayout(ContactsPan);
    contLayout->setContentsMargins(0, 0, 0, 0);
    contLayout->setSpacing(0);
    // The letters bar: its buttons are placed by the bar's own layout.
    BtnPan = ContFrmPanel(ContactsPan, "BtnPan");
    PaintBox1 = ContFrmPanel(BtnPan, "PaintBox1");
    LettersLangBtn = new QToolButton(BtnPan);
    LettersLangBtn->setObjectName(QStringLiteral("LettersLangBtn"));
    LettersLangBtn->setArrowType(Qt::DownArrow);
    LettersLangBtn->setAutoRaise(true);
    LettersLangBtn->setFixedSize(ScaleByDPI(27), ScaleByDPI(18));
    contLayout->addWidget(BtnPan);
    Splitter3 = ContFrmPanel(ContactsPan, "Splitter3");
    // This is a plain panel with a splitter's cursor, not a handle of a QSplitter, so Qt does not
    // move anything when it is dragged.
    Splitter3->setFixedWidth(ScaleByDPI(3));
    Splitter3->setCursor(Qt::SplitHCursor);
    contLayout->addWidget(Splitter3);
    auto* listBox = new QWidget(ContactsPan);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    ContactsAddNewVT = new TContactsTreeView(listBox);
    ContactsAddNewVT->setObjectName(QStringLiteral("ContactsAddNewVT"));
    ContactsAddNewVT->setHeaderHidden(true);
    // The strip holds the quick-add row alone and gets a fixed height of about one row in
    // UpdateData, so there is nothing to scroll, and a scroll bar would cover the row.
    ContactsAddNewVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ContactsAddNewVT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ContactsAddNewVT->setDragEnabled(false);
    ContactsAddNewVT->setAcceptDrops(false);
    // A model of its own, filled separately from the list's. Both use the same cellText function
    // below, so a field reads alike in the strip and in the list.
    FAddNewModel = new TContactsModel(ContactsAddNewVT);
    ContactsAddNewVT->setModel(FAddNewModel);
    listLayout->addWidget(ContactsAddNewVT);
    ContactsVT = new TContactsTreeView(listBox);
    ContactsVT->setObjectName(QStringLiteral("ContactsVT"));
    ContactsVT->setProperty("string tree", false);
    auto* header = new TContactsHeader(ContactsVT);
    // Replacing the header discards the view's default one, so this has to come before the event
    // filter and the signal connections are put on it.
    ContactsVT->setHeader(header);
    FContactsModel = new TContactsModel(ContactsVT);
    FContactsModel->SourceName = ContactsVT->objectName();
    const auto cellText = [this](TContact& Contact, qint32 idField) { return ContactsCellText(Contact, idField); };
    FContactsModel->CellText = cellText;
    FAddNewModel->CellText = cellText;
    ContactsVT->setModel(FContactsModel);
    // The header keeps a raw pointer into the form's FContView, which is why the form creates the
    // view before any widget.
    header->SetView(FContView.get());
    header->OnQueryElements = [this](int Column) { return ContactsVTHeaderDrawQueryElements(Column); };
    header->OnAdvancedDraw = [this](QPainter& Canvas, QRect& Rect, int Column) {
        ContactsVTAdvancedHeaderDraw(Canvas, Rect, Column);
    };
    header->setSortIndicatorShown(false);
    header->viewport()->installEventFilter(this);
    // Without tracking, moves arrive only while a button is down, and eventFilter needs the plain
    // moves for the header hints.
    header->viewport()->setMouseTracking(true);
    // Qt's signal carries just the column. The horizontal position comes from FHeaderPressX, which
    // eventFilter noted at the press, and the modifier keys are read from the application.
    connect(header, &QHeaderView::sectionClicked, this, [this](int Column) {
        ContactsVTHeaderClick(Column, QGuiApplication::keyboardModifiers(), FHeaderPressX);
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] { ContactsVTHeaderDragged(); });
    connect(header, &QHeaderView::sectionResized, this,
            [this](int Column, int, int NewWidth) { ContactsVTColumnResize(Column, NewWidth); });
    // Scrolling sideways is treated like a resize, since both change where the columns lie in the
    // viewport.
    connect(ContactsVT->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { ContactsVTResize(); });
    // The list and the quick-add strip share their handlers, and the captured tree tells them
    // which one is meant. Each tree still gets a delegate of its own.
    for (TContactsTreeView* tree : {ContactsVT, ContactsAddNewVT}) {
        auto* delegate = new TContactsDelegate(tree, [this](QAbstractItemView* Sender, const QModelIndex& Node, int Column) {
            return ContactsVTCreateEditor(Sender, Node, Column);
        });
        delegate->OnDrawNode = [this, tree](QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) {
            ContactsVTDrawNode(tree, Canvas, Option, Node);
        };
        delegate->OnMeasureItem = [this, tree](const QStyleOptionViewItem&, const QModelIndex& Node) {
            return ContactsVTMeasureItem(tree, Node);
        };
        delegate->OnGetNodeWidth = [this, tree](const QStyleOptionViewItem&, const QModelIndex& Node) {
            return ContactsVTGetNodeWidth(tree, Node);
        };
        tree->setItemDelegate(delegate);
        tree->OnAfterItemPaint = [this, tree](QPainter& Canvas, const QRect& Row, const QModelIndex& Node) {
            ContactsVTAfterItemPaint(tree, Canvas, Row, Node);
        };
        tree->OnClick = [this, tree](QMouseEvent* Event) { ContactsVTClick(tree, Event->position().toPoint()); };
        tree->OnDblClick = [this, tree](QMouseEvent* Event) { ContactsVTDblClick(tree, Event->position().toPoint()); };
    }
    ContactPM = new QMenu(this);
    ContactPM->setObjectName(QStringLiteral("ContactPM"));
    FieldsPM = new QMenu(this);
    FieldsPM->setObjectName(QStringLiteral("FieldsPM"));
    // A load moves the current row as it rebuilds the list. FLoading keeps these moves from being
    // taken for a choice of the user.
    ContactsVT->OnFocusChanged = [this](const QModelIndex& Current) {
        if (!FLoading) ContactsVTFocusChanged(Current);
    };
    ContactsVT->OnFocusChanging = [this](const QModelIndex& N, const QModelIndex& O) {
        return ContactsVTFocusChanging(N, O);
    };
    connect(ContactsVT->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& Chosen, const QItemSelection& LetGo) {
                // Rows put in or taken out also raise this signal. When SameContactsChosen finds
                // the same contacts still chosen, the change handler has nothing to do.
                if (!FLoading && !SameContactsChosen(Chosen, LetGo))
                    ContactsVTChange(ContactsVT, ContactsVT->currentIndex());
            });
    ContactsVT->OnAfterPaint = [this](QPainter& Canvas) { ContactsVTAfterPaint(Canvas); };
    ContactsVT->OnKeyDown = [this](QKeyEvent* Event) { return ContactsVTKeyDown(Event); };
    ContactsVT->OnKeyPress = [this](QKeyEvent* Event) { return ContactsVTKeyPress(Event); };
    ContactsVT->OnMouseDown = [this](QMouseEvent* Event) { return ContactsVTMouseDown(Event); };
    ContactsVT->OnMouseUp = [this](QMouseEvent* Event) { ContactsVTMouseUp(Event); };
    ContactsVT->OnMouseMove = [this](QMouseEvent* Event) { ContactsVTMouseMove(Event->position().toPoint()); };
    // Both lists report focus to one handler; the argument is true for the groups and false for
    // the contacts.
    ContactsVT->OnEnter = [this] { GroupsVTEnter(false); };
    ContactsVT->OnResize = [this] { ContactsVTResize(); };
    ContactsVT->OnDragOver = [this](QDragMoveEvent* Event, const QModelIndex& Target, int Place) {
        return Event ? ContactsVTDragOver(Event->source(), int(Event->position().y()), Target, Place)
                     : ContactsVTDragOver(nullptr, 0, {}, -1);
    };
    ContactsVT->OnDragDrop = [this](QDropEvent*, const QModelIndex& Target, int Place) {
        ContactsVTDragDrop(Target, Place);
    };
    listLayout->addWidget(ContactsVT, 1);
    ListSortPM = new QMenu(this);
    ListSortPM->setObjectName(QStringLiteral("ListSortPM"));
    // A child of the viewport, outside every layout, so it floats over the rows and has to be
    // placed and shown by hand.
    ListSortBtn = new QToolButton(ContactsVT->viewport());
    ListSortBtn->setObjectName(QStringLiteral("ListSortBtn"));
    GiveButtonIcon(ListSortBtn);
    ListSortBtn->setMenu(ListSortPM);
    ListSortBtn->setPopupMode(QToolButton::InstantPopup);
    ListSortBtn->setAutoRaise(true);
    ListSortBtn->hide();
    contLayout->addWidget(listBox, 1);
    inner->addWidget(ContactsPan);
    Splitter2 = inner->handle(1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
}

void TContactsForm::BuildPreview() {
    PreviewPnl = ContFrmPanel(this, "PreviewPnl");
    SetTag(PreviewPnl, -206);
    auto* layout = new QVBoxLayout(PreviewPnl);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The card header, the tab buttons and the tag strip.
    BuildCardHeader(PreviewPnl);
    // The first two pages show the same contact in two designs, and ApplyLayoutMode offers just
    // one of them at a time. The other two hold the attachments and the references.
    ContactEditPC = new QStackedWidget(PreviewPnl);
    ContactEditPC->setObjectName(QStringLiteral("ContactEditPC"));
    AllTS = ContFrmPanel(ContactEditPC, "AllTS");
    ContactEditPC->addWidget(AllTS);
    AllNewTS = ContFrmPanel(ContactEditPC, "AllNewTS");
    ContactEditPC->addWidget(AllNewTS);
    AttachmTS = ContFrmPanel(ContactEditPC, "AttachmTS");
    ContactEditPC->addWidget(AttachmTS);
    ReferencesTS = ContFrmPanel(ContactEditPC, "ReferencesTS");
    ContactEditPC->addWidget(ReferencesTS);
    // The grid and the card; the notes, attachments and related items of
    // the pages; then the card's notes editor joined to the card.
    BuildPaneGridAndCard();
    BuildDetailPages();
    FinishPaneGridAndCard();
    layout->addWidget(ContactEditPC, 1);
}

void TContactsForm::NewAddNewContact() {
    // The list holds exactly one contact, the blank behind the quick-add row; a previous one is
    // dropped first. Clearing both modified flags keeps the untouched blank from counting as an
    // edit.
    FAddNewList->Clear();
    TContact* contact = FAddNewList->AddNew();
    contact->SetModified(false);
    contact->SetUserDataModified(false);
}

// ---- Show, hide, destroy -----------------------------------------------------------

void TContactsForm::FormShow() {
    // Without a connection nothing is read and the flags stay raised for a later showing.
    if (!MainDatabase() || !MainDatabase()->Connected()) return;
    // Groups not read yet are read by the data update that follows the
    // showing, as every data update reads them.
    if (GroupsChanged && FGroupsRead) ModuleRefresh::StartRefreshThread(FGrView->Groups(), this);
    if (ContactsChanged) {
        // The first reading of the contacts holds the group counts until it ends.
        const bool first = FContView->Contacts().IsEmpty();
        // The reading may end after the window is gone. The guarded pointer turns null then, and
        // the callback does nothing.
        const QPointer<TContactsForm> self(this);
        ModuleRefresh::StartRefreshThread(FContView->Contacts(), this, TDateTime(), TDateTime(), [self] {
            if (self) self->HoldCounts(false);
        });
        // With contacts already in the list this releases the counts; only a first reading into an
        // empty list holds them.
        HoldCounts(first);
    }
}

void TContactsForm::ReadAhead() {
    // Only before the first showing, on an empty list nothing else reads.
    if (FDataShown || isVisible() || !ContactsChanged || !FContView->Contacts().IsEmpty()) return;
    // Changes reported before the first showing cancel this reading in ContactsEventAlert, and so
    // does hiding the window. ContactsChanged is not lowered here.
    if (!MainDatabase() || !MainDatabase()->Connected()) return;
    ModuleRefresh::StartRefreshThread(FContView->Contacts(), this);
}

void TContactsForm::FormHide() {
    // A cancelled reading may never reach its callback, so the counts it held are released here.
    HoldCounts(false);
    ModuleRefresh::CancelRefreshThreads(&FContView->Contacts());
    ModuleRefresh::CancelRefreshThreads(&FGrView->Groups());
    // These timers lead to loads or repaints of the card that nobody would see; a search still
    // waiting is dropped with them.
    for (QTimer* t : {ShowContactsTimer, ShowContactTimer, LinksCountTimer, FindTimer}) t->stop();
}

void TContactsForm::FormDestroy() {
    // Set before anything else, because eventFilter and the toolbar's state updates test it and
    // would otherwise reach into parts that are already going.
    FInDestroy = true;
    // The reading threads fill these lists, which are freed after the destructor's body, so they
    // have to be stopped first.
    ModuleRefresh::CancelRefreshThreads(&FContView->Contacts());
    ModuleRefresh::CancelRefreshThreads(FCollAdrs.get());
    ModuleRefresh::CancelRefreshThreads(&FGrView->Groups());
    // Read while the rows are still there: once the models are cleared below, the scroll bars fall
    // back to 0.
    ContactsListOffset = QPoint(ContactsVT->horizontalScrollBar()->value(), ContactsVT->verticalScrollBar()->value());
    GroupsTreeOffset = QPoint(GroupsVT->horizontalScrollBar()->value(), GroupsVT->verticalScrollBar()->value());
    FreeGridControls();
    if (AttachmFrame1) AttachmFrame1->Done();
    if (AttachmFrame2) AttachmFrame2->Done();
    if (LinksFrame1) LinksFrame1->DonePanel();
    // The languages are written back only if they were read at all; a null list leaves the stored
    // setting as it is.
    if (FContLettersLangs) Settings::Contacts::LettersLangs = FContLettersLangs->join(u',');
    // No handler may run while the controls go; the models point into the
    // lists, so they go first.
    ContactsVT->OnFocusChanged = nullptr;
    ContactsVT->OnAfterPaint = nullptr;
    ContactsAddNewVT->OnAfterPaint = nullptr;
    ContactsAddNewVT->OnKeyDown = nullptr;
    // Removes the connections from this selection model to the form, so clearing the models
    // further down cannot call the focus and change handlers.
    GroupsVT->selectionModel()->disconnect(this);
    ContactsVT->selectionModel()->disconnect(this);
    GroupsVT->disconnect(this);
    FContactsModel->Clear();
    FAddNewModel->Clear();
    FGroupsModel->Clear();
    // Taken down in the opposite order to their use in FormCreate, the menu before the filter.
    FAIFilterMenu.reset();
    FAIFilter.reset();
}

void TContactsForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    FormShow();
}

void TContactsForm::hideEvent(QHideEvent* Event) {
    // The form's own clean-up comes before the base class's here, the reverse of showEvent.
    FormHide();
    TSyncForm::hideEvent(Event);
}

bool TContactsForm::event(QEvent* Event) {
    switch (int(Event->type())) {
    case WM_CONT_SYNCFINISHED:
        // Handling the message in the middle of a load would change the lists under it. It is
        // noted in a flag instead, and several messages arriving in that time collapse into one.
        if (FLoading) FSyncAgain = true;
        else WMSyncFinished();
        return true;
    case WM_CONT_ATTACHMCHANGED:
        if (FLoading) FAttachAgain = true;
        else WMAttachmentsChanged();
        return true;
    case WM_CONT_RELOAD:
        WMReloadNeeded();
        return true;
    // Posted by FormResize when the main window's state changes.
    case WM_CONT_ARRANGE:
        ArrangeCard();
        return true;
    default: return TSyncForm::event(Event);
    }
}

bool TContactsForm::eventFilter(QObject* Watched, QEvent* Event) {
    // The detail pane looks at the event first and may end it. It is left out during destruction,
    // when its widgets are no longer to be relied on.
    if (!FInDestroy && DetailPaneEventFilter(Watched, Event)) return true;
    if (Watched == ContactsPan && Event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(Event);
        ContactsPanCanResize(resize->oldSize().width(), resize->size().width());
    } else if (Watched == FindCB) {
        // True keeps the Enter that ran a pending search from reaching the edit, so it does not
        // also raise editingFinished.
        if (Event->type() == QEvent::KeyPress && FindCBKeyDown(static_cast<QKeyEvent*>(Event)->key())) return true;
        if (Event->type() == QEvent::FocusIn) FindCBEnter();
    } else if (Watched == ContactsVT->header()->viewport()) {
        // The shared header hints of the main window.
        if (Event->type() == QEvent::MouseMove)
            if (auto* main = ShellMainWindow())
                main->VTHeaderMouseMove(ContactsVT->header(), static_cast<QMouseEvent*>(Event)->position().toPoint());
        if (Event->type() == QEvent::MouseButtonPress)
            FHeaderPressX = static_cast<QMouseEvent*>(Event)->position().toPoint().x();
        // A press with another button ends here, after its position has been noted, so the header
        // does not start a click, a move or a resize from it.
        if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() != Qt::LeftButton)
            return true;
    }
    return TSyncForm::eventFilter(Watched, Event);
}

void TContactsForm::keyPressEvent(QKeyEvent* Event) {
    // A key used by FormKeyDown goes no further; the rest are left to the base class.
    if (FormKeyDown(Event)) return;
    TSyncForm::keyPressEvent(Event);
}

void TContactsForm::resizeEvent(QResizeEvent* Event) {
    TSyncForm::resizeEvent(Event);
    FormResize();
}

// ---- Selection -----------------------------------------------------------------------

bool TContactsForm::IsQuickAddNode(const QModelIndex& Node) {
    const int mark = NodeMark(Node);
    // The row counts as the quick-add row both at rest and while one of its cells is edited.
    return mark == nmContQuickAdd || mark == nmContQuickAddEditing;
}

TContact* TContactsForm::GetFocusedContact() const {
    // The current row decides, not the selection, so with several rows selected this is the one
    // that has the focus.
    const QModelIndex node = ContactsVT->currentIndex();
    if (!node.isValid()) return nullptr;
    return FContactsModel->ContactAt(node.row());
}

TContactGroup* TContactsForm::GetFocusedGroup() const {
    const QModelIndex node = GroupsVT->currentIndex();
    // Top nodes stand for accounts and special places, so only a node with a parent can be a
    // group. Callers read null as no group chosen.
    if (!node.isValid() || !node.parent().isValid()) return nullptr;
    return dynamic_cast<TContactGroup*>(NodeObject(node).Item);
}

qint64 TContactsForm::GetFocusedGroupID() const {
    const TContactGroup* group = GetFocusedGroup();
    return group ? group->idItem() : 0;
}

TContact* TContactsForm::GetCurrentItem() const {
    // A group is returned as a contact only while the groups tree is the active list and the
    // collected addresses are not shown. With no group focused the focused contact is used after
    // all.
    if (FGroupActive && !IsCollAdrActive())
        if (TContactGroup* group = GetFocusedGroup()) return group;
    return GetFocusedContact();
}

QString TContactsForm::GetContactsSelection(bool ForEdit) const {
    QString ids = GetSelectedIDs(ContactsVT, ForEdit, true);
    // For reloading, an empty selection falls back to the contact the view remembers, so the list
    // can return to it. For editing it stays empty, since otherwise a contact nobody selected
    // would be changed.
    if (ids.isEmpty() && !ForEdit && FContView->SelectedID() != 0) ids = QString::number(FContView->SelectedID());
    return ids;
}

QString TContactsForm::GetGroupsSelection() const {
    if (!GroupsVT->currentIndex().isValid())
        return FGrView->SelectedID() != 0 ? QString::number(FGrView->SelectedID()) : QString();
    return GetSelectedIDs(GroupsVT, false, true);
}

QString TContactsForm::GetSelectedGroupIDs(int Mode) const {
    return GetSelectedIDList(GroupsVT, &FGrView->Groups(), Mode).join(u',');
}

int TContactsForm::GetSelectedidAccount() const {
    QModelIndex node = GroupsVT->currentIndex();
    // With nothing focused the first top node is used. From there the loop climbs to the root: a
    // group two levels below account 3 gives 3. A root that is no account, such as the collected
    // addresses, gives 1.
    if (!node.isValid()) node = FGroupsModel->index(0, 0);
    if (!node.isValid()) return 1;
    while (node.parent().isValid()) node = node.parent();
    const TNodeObject object = NodeObject(node);
    if (NodeMark(node) == 0 && object.Account) return object.Account->idAccount();
    return 1;
}

bool TContactsForm::IsCollAdrActive() const {
    const QModelIndex node = GroupsVT->currentIndex();
    return node.isValid() && NodeMark(node) == nmGrCollAdr;
}

bool TContactsForm::IsFavoritesActive() const {
    const QModelIndex node = GroupsVT->currentIndex();
    return node.isValid() && NodeMark(node) == nmGrFavorites;
}

QModelIndex TContactsForm::FindGroupsRootNode(int AMark, int idAccount) const {
    for (int row = 0; row < FGroupsModel->rowCount(); ++row) {
        const QModelIndex node = FGroupsModel->index(row, 0);
        const int mark = NodeMark(node);
        // Mark 0 belongs to accounts, of which there may be several, so the id decides. For any
        // other mark the first root with it is taken and idAccount is ignored.
        if (AMark == 0) {
            const TAccount* account = NodeObject(node).Account;
            if (mark == 0 && account && account->idAccount() == idAccount) return node;
        } else if (mark == AMark) {
            return node;
        }
    }
    return {};
}

qint64 TContactsForm::GetNextContactID(qint64 CurrentID, bool Next) const {
    const int row = FContactsModel->RowOfID(CurrentID);
    if (row < 0) return 0;
    const int other = row + (Next ? 1 : -1);
    // Returns 0 when there is no neighbour: before row 0, past the last row, or when the neighbour
    // is a marked row such as the quick-add one.
    if (other < 0 || other >= FContactsModel->NodeCount() || FContactsModel->MarkAt(other) != 0) return 0;
    TContact* contact = FContactsModel->ContactAt(other);
    return contact ? contact->idItem() : 0;
}

int TContactsForm::GetListContactCount() const {
    int count = FContactsModel->NodeCount();
    // A marked first row is no contact: six rows starting with the quick-add row count as five.
    if (count > 0 && FContactsModel->MarkAt(0) != 0) --count;
    return count;
}

int TContactsForm::GetColumnFieldType(int Index) const {
    const qint32 id = FContactsModel->FieldOf(Index);
    // 255 stands for no field type. It is given for a column without a field, for ids 90 to 99,
    // and for an id the field list does not know.
    if (id == 0 || (id >= 90 && id <= 99)) return 255;
    const TContactField* field = FContView->Contacts().Fields().FindField(id);
    return field ? int(field->GetFieldType()) : 255;
}


// ---- Module slots ------------------------------------------------------------------------

TUndoStack* TContactsForm::GetUndoStack() {
    return ContactsUndoStack.get();
}

int TContactsForm::LayoutMode() {
    // Reduces the stored value to 0, 1 or 3: 3 stays, another odd value such as 5 becomes 1, and
    // an even one such as 4 becomes 0. Callers test mode % 2 for the panes being side by side,
    // which holds for 1 and 3.
    const int value = Settings::Contacts::VerticalSplit2;
    if (value == 3) return 3;
    return (value % 2 != 0) ? 1 : 0;
}

void TContactsForm::UpdateData() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // From here on ReadAhead does nothing, and ContactsEventAlert no longer cancels this window's
    // readings.
    FDataShown = true;
    // The stack is shared, so the reset on dbeStopThreads is registered once, together with its
    // making. The lists belong to this window and are registered at every update.
    if (!ContactsUndoStack) {
        ContactsUndoStack = std::make_unique<TUndoStack>(*db);
        TDBEvents::RegisterEvent(dbeStopThreads, &ContFrmResetUndo);
    }
    ContactsUndoStack->RegisterList(FContView->Contacts());
    ContactsUndoStack->RegisterList(FGrView->Groups());
    // The card rows are built again with the current font.
    for (QWidget* section : {ContNewNamesPan, ContNewPhonesPan, ContNewInternetPan, ContNewAddressesPan})
        FreeRowPanels(section);
    // Fonts and heights.
    QFont f = font();
    f.setPointSize(Settings::Layout::FontSize);
    setFont(f);
    const TRowMetrics& rows = ProgramRowMetrics();
    // A height of 0 means the metrics are not known, and the present height is kept. With a
    // ListRow of 20 and a scaled 4, the strip becomes 27 high.
    if (rows.ListRow > 0) ContactsAddNewVT->setFixedHeight(rows.ListRow + ScaleByDPI(4) + 3);
    if (rows.GridRow > 0) AllSG->verticalHeader()->setDefaultSectionSize(rows.GridRow);
    // The card list keeps room for a name beside the initials, the detail
    // pane gives way to it in a small window and the groups give way first.
    {
        const QFontMetrics metrics(ContactsVT->font(), ContactsVT);
        const int scrollBar = ContactsVT->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ContactsVT);
        // About eighteen characters, the initials' circle and the letter bar.
        ContactsPan->setMinimumWidth(18 * metrics.averageCharWidth() + 5 * metrics.height() + scrollBar);
        PreviewPnl->setMinimumWidth(24 * metrics.averageCharWidth());
    }
    ApplyLayoutMode();
    if (auto* inner = qobject_cast<QSplitter*>(GroupsVT->parentWidget())) {
        // Stretch 0 keeps the groups at their width when the window grows; the contacts take the
        // extra space.
        inner->setStretchFactor(0, 0);
        inner->setStretchFactor(1, 1);
        const int total = std::max(inner->width(), 1);
        const int room = std::max(total - ContactsPan->minimumWidth() - inner->handleWidth(), 50);
        // The stored width gives way when space is short. With 300 pixels in all, a contacts
        // minimum of 195 and a handle of 3, room is 102, so a stored 180 becomes 102 and the
        // contacts get 198.
        const int width = std::min({int(Settings::Layout::ContGroupsWidth), std::max(total - 50, 50), room});
        inner->setSizes({width, std::max(total - width, 1)});
    }
    GroupsVT->setRootIsDecorated(true);
    // Clearing with signals on would run FindCBChange and load the contacts at once, before the
    // groups are loaded.
    FindCB->blockSignals(true);
    FindCB->clear();
    FindCB->blockSignals(false);
    FGrView->Load(0);
    // The ids are taken after the view is loaded and before LoadGroups rebuilds the tree. Skipping
    // empty parts makes no selection an empty list, not a list with one empty id. The contacts
    // come last because they depend on the chosen group.
    FGrSelectedID = GetGroupsSelection().split(u',', Qt::SkipEmptyParts);
    LoadGroups();
    LoadContacts(GetContactsSelection(false), false);
    const std::pair<QAction*, int> keys[] = {
        {AddAction, 602}, {AddGroupAction, 600}, {HideGroupAction, 601}, {ReadOnlyAction, 706}, {AccessToggleAction, 707}};
    // A shortcut of 0 means none is set, and the action then keeps what it has.
    for (const auto& [action, id] : keys)
        if (const TShortCut sc = GetShortCut(id, true); sc != 0) action->setShortcut(ShortCutToKeySequence(sc));
    Splitter3->setVisible(Settings::Contacts::ShowLetters);
    BtnPan->setVisible(Settings::Contacts::ShowLetters);
    // Live spelling of the notes field: bit 0.
    NotesMem->SetLiveSpelling((int(Settings::Options::SpellCheckModules) & 1) != 0);
}

void TContactsForm::SaveData() {
    // Pending edits of the detail pane.
    if (ContactsVT->currentIndex().isValid()) StoreCardGridRow(-1);
    NotesMemExit();
    // The search history.
    QStringList history = UIValues::SearchHistory::ContFind.Get();
    // The term still in the box is added here too, since the box may not have lost the focus and
    // so not have run FindCBExit.
    MoveToTop(history, FindCB->text());
    UIValues::SearchHistory::ContFind = history;
    FindCB->SetListItems(history);
    // An id of 0 belongs to an item not stored yet, which could not be found again, so the
    // remembered one stays.
    if (TContact* current = GetCurrentItem(); current && current->idItem() != 0)
        FContView->SetSelectedID(current->idItem());
    const QModelIndex groupNode = GroupsVT->currentIndex();
    // A focused group is remembered by its own id, a top node by its account's id.
    FGrView->SetSelectedID(groupNode.isValid() && groupNode.parent().isValid() ? GetFocusedGroupID()
                                                                               : GetSelectedidAccount());
    FGrView->Store();
    // When SaveColumnsToView returns false the view is stored here instead, so the selected
    // contact set above is kept either way.
    if (!SaveColumnsToView(ContactsVT->header(), *FContView)) FContView->Store();
    Settings::Layout::ContGroupsWidth = GroupsVT->width();
    // Mirrors ApplyLayoutMode: beside each other the lists' width is stored, below each other the
    // detail pane's height. The other value keeps what its own layout last stored.
    if (LayoutMode() % 2 != 0) Settings::Layout::ContListWidth = ListsPan->width();
    else Settings::Layout::ContactsHeight = PreviewPnl->height();
}

void TContactsForm::SelectRecord(qint64 ID, const QString& /*Params*/) {
    FindCB->blockSignals(true);
    FindCB->clear();
    FindCB->blockSignals(false);
    const QString id = QString::number(ID);
    SelectNodesByIDs(ContactsVT, id);
    // One selected row may also be an older selection, so the record's own row is asked for as
    // well. If it is listed, neither the tree nor the list has to change.
    if (ContactsVT->selectionModel()->selectedRows().size() == 1 && FContactsModel->RowOfID(ID) >= 0) {
        ContactsVT->setFocus();
        return;
    }
    // A group.
    if (FGrView->Groups().IndexOfItem(ID) >= 0) {
        // Groups share the id space with contacts, so an id that is no listed contact is tried as
        // a group before the tree is moved.
        const QModelIndex node = FindNodeByID(GroupsVT, ID);
        if (node.isValid()) {
            SetFocusedGroupNode(node);
            return;
        }
    }
    // Can the current position show it?
    TContact* contact = nullptr;
    bool collected = false;
    // Collected addresses are kept in a list of their own and are looked for first. An id found in
    // neither list leaves contact null.
    if (const qsizetype i = FCollAdrs->IndexOfItem(ID); i >= 0) {
        contact = FCollAdrs->Get(i);
        collected = true;
    } else if (const qsizetype k = FContView->Contacts().IndexOfItem(ID); k >= 0) {
        contact = FContView->Contacts().Get(k);
    }
    TContactGroup* group = GetFocusedGroup();
    const bool favorites = IsFavoritesActive();
    // Without a focused group, as on an account's top node, every contact passes. Group membership
    // is held as id texts, hence the comparison with id.
    const auto inGroup = [&] { return !group || group->GetContacts().contains(id); };
    bool canShow = false;
    // A collected address is listed under the collected addresses, or under the favourites if it
    // is one, and in both cases must also pass the group test. An own contact is never looked for
    // among the collected ones.
    if (contact && collected) {
        canShow = (IsCollAdrActive() || (favorites && contact->Favorite())) && inGroup();
    } else if (!contact || IsCollAdrActive()) {
        canShow = false;
    } else if (favorites) {
        // Favourites of every account are listed there.
        canShow = contact->Favorite();
    } else {
        canShow = inGroup() && contact->idAccount() == GetSelectedidAccount();
    }
    // Move the tree.
    if (!canShow) {
        QModelIndex node = collected ? FindGroupsRootNode(nmGrCollAdr, 1)
                                     : FindGroupsRootNode(0, contact ? contact->idAccount() : 1);
        // The wanted root may be absent from the tree; the top node of account 1 is the last
        // resort.
        if (!node.isValid()) node = FindGroupsRootNode(0, 1);
        if (node.isValid()) SetFocusedGroupNode(node);
    }
    // A delayed load would run without an id and could drop the selection made here, so it is
    // replaced by this one.
    ShowContactsTimer->stop();
    LoadContacts(id, false);
    const QModelIndex focused = ContactsVT->currentIndex();
    // A filter may still keep the record out of the list. Its id is then remembered in the view,
    // where GetContactsSelection finds it for a later load.
    if (focused.isValid() && FContactsModel->RowOfID(ID) == focused.row())
        ContactsVT->scrollTo(focused, QAbstractItemView::PositionAtCenter);
    else FContView->SetSelectedID(ID);
    ContactsVT->setFocus();
    if (GroupsVT->currentIndex().isValid()) GroupsVT->scrollTo(GroupsVT->currentIndex());
}

void TContactsForm::SetFocusedGroupNode(const QModelIndex& Node) {
    // Current node and selection move together; otherwise the old group would stay selected beside
    // the new focus.
    GroupsVT->selectionModel()->setCurrentIndex(Node, QItemSelectionModel::ClearAndSelect);
}

QString TContactsForm::GetSelection(bool ForEdit) {
    QString result = GetContactsSelection(ForEdit);
    const QString groups = GetGroupsSelection();
    if (!groups.isEmpty()) result += u',' + groups;
    return result;
}

QString TContactsForm::GetDisplayed() {
    QString result = GetTreeIDs(ContactsVT);
    TContactList& groups = FGrView->Groups();
    // The ids come from the list and not from the tree, so groups under collapsed nodes are
    // included.
    for (qsizetype i = 0; i < groups.Count(); ++i) result += u',' + QString::number(groups.Get(i)->idItem());
    return result;
}

bool TContactsForm::ViewIsCustomized() {
    // Takes in the filters of columns, privacy, templates, tags, modification time and the four
    // quick ones. The quick find's text takes no part.
    return (FFilters && !FFilters->isEmpty()) || HidePrivateInModule[miContacts] || FCurCustTemplateID > 0 || !FTagsFiltered.isEmpty() ||
           FModiFilterAfter != 0 || FModiFilterBefore != 0 || QuickFilterAttachments || QuickFilterPhones ||
           QuickFilterEmails || QuickFilterAddresses;
}


void TContactsForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    LocalizeComponent(this);
    // Has to follow LocalizeComponent, which may just have given the button a text.
    TagsBtn->setText(QString());
    // The captions and the find prompt need the view's fields, and FormCreate calls this before
    // UpdateData has loaded anything.
    if (FContView->Fields().Count() == 0) FContView->Load(0);
    QStringList captions;
    FContactsModel->HeaderHints.clear();
    for (int c = 0; c < FContactsModel->columnCount(); ++c) {
        const qint32 id = FContactsModel->FieldOf(c);
        if (id == 0) continue;
        const QString name = FContView->GetFieldName(id);
        // Three narrow columns get no caption; their hint still names the field.
        captions << ((id == 91 || id == 92 || id == 97) ? QString() : name.toUpper());
        FContactsModel->HeaderHints << GetLangStr(2320).replace(QStringLiteral("%s"), name);
    }
    // The same fields are set again just to replace their captions. Without fields there is
    // nothing to caption yet.
    if (!FContactsModel->Fields().empty()) FContactsModel->SetFields(FContactsModel->Fields(), captions);
    UpdateFindPrompt();
    GroupsVT->viewport()->update();
    ShowContact(true);
    // The width grows with the translated text and the screen's density: a text of 30 at 144 dpi
    // gives 30 + 72 + 16 = 118.
    AddBtn->setFixedWidth(AddBtn->fontMetrics().horizontalAdvance(AddBtn->text()) +
                          qRound(logicalDpiX() * 48.0 / 96.0) + 16);
    UpdateCustomizedPnl();
}

void TContactsForm::ApplyLayoutMode() {
    const int mode = LayoutMode();
    // The tag strip's place.
    QWidget* tagsHost = mode == 3 ? ContNewPnl : ContTabBtnsPnl;
    if (ForTagsPnl->parentWidget() != tagsHost) {
        // Placed by hand in either host (UpdateTagsStrip).
        ForTagsPnl->setParent(tagsHost);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        ForTagsPnl->show();
    }
    ContNewPnl->setVisible(mode == 3);
    SetPageTabVisible(AllNewTS, mode == 3);
    SetPageTabVisible(AllTS, mode != 3);
    // The page is switched only if one of the two contact designs is open; an open attachments or
    // references page stays.
    if (QWidget* page = ContactEditPC->currentWidget(); page == AllTS || page == AllNewTS)
        ContactEditPC->setCurrentWidget(mode == 3 ? AllNewTS : AllTS);
    // Odd: the detail pane beside the lists; even: below them.
    auto* outer = qobject_cast<QSplitter*>(ListsPan->parentWidget());
    if (outer) {
        outer->setOrientation(mode % 2 != 0 ? Qt::Horizontal : Qt::Vertical);
        // What keeps its size is what the layout stores: the lists' width
        // beside the pane, the pane's height below the lists.
        const bool beside = mode % 2 != 0;
        outer->setStretchFactor(0, beside ? 0 : 1);
        outer->setStretchFactor(1, beside ? 1 : 0);
        // At least 2, so that each side can be given 1 even before the splitter has a size.
        const int total = std::max(mode % 2 != 0 ? outer->width() : outer->height(), 2);
        if (mode % 2 != 0) {
            const int least = std::min(ListsPan->minimumSizeHint().width(), std::max(total - 1, 1));
            // Raised to least when the window is too small, because std::clamp needs a lower bound
            // no greater than the upper one. With a total of 1000, a detail minimum of 150 and a
            // handle of 3, most is 847, so a stored 900 becomes 847.
            const int most = std::max(total - PreviewPnl->minimumWidth() - outer->handleWidth(), least);
            const int lists = std::clamp(int(Settings::Layout::ContListWidth), std::max(least, 1), std::max(most, 1));
            outer->setSizes({lists, std::max(total - lists, 1)});
        } else {
            // The stored height is cut to leave the lists one pixel at least: 700 stored in a
            // total of 600 gives 599.
            const int preview = std::clamp(int(Settings::Layout::ContactsHeight), 1, std::max(total - 1, 1));
            outer->setSizes({std::max(total - preview, 1), preview});
        }
    }
    Splitter1Moved();
    FieldsChanged = true;
    Splitter3->update();
    Splitter2->update();
}

bool TContactsForm::FormKeyDown(QKeyEvent* Event) {
    QWidget* focus = QApplication::focusWidget();
    // Tab while the quick-add row is edited in the table: on to the next
    // visible column (back with Shift), wrapping, until one takes the edit.
    if ((Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab) && FAddNewEditColumn != -1 && !PeopleLayout() &&
        focus && ContactsAddNewVT->isAncestorOf(focus)) {
        // Shift and Tab may arrive as Backtab or as Tab with the modifier, so both are accepted.
        const bool back = Event->key() == Qt::Key_Backtab || (Event->modifiers() & Qt::ShiftModifier);
        QHeaderView* header = ContactsVT->header();
        const int count = header->count();
        // The user can move columns, so the walk goes by visual position and turns back to the
        // column's own index at each stop.
        int visual = header->visualIndex(FAddNewEditColumn);
        // The typed value stays in the row; only leaving the row stores it.
        FQuickAddTabbing = true;
        // The flag must be up during this call alone, since it is what tells leaving a cell from
        // leaving the row.
        EndQuickAddEdit();
        FQuickAddTabbing = false;
        // At most one round of the columns, so the loop ends even when none of them accepts an
        // edit.
        for (int step = 0; step < count; ++step) {
            do {
                // Wraps at both ends: with 5 columns, forward from 4 comes to 0 and back from 0
                // comes to 4.
                visual = back ? (visual - 1 + count) % count : (visual + 1) % count;
            } while (header->isSectionHidden(header->logicalIndex(visual)) && visual != header->visualIndex(FAddNewEditColumn));
            const int column = header->logicalIndex(visual);
            ContactsVT->scrollTo(FContactsModel->index(std::min(1, FContactsModel->NodeCount() - 1), column));
            // Set to -1 first so that the result can be read: StartQuickAddEdit leaves it at -1
            // when the column takes no edit, and the walk goes on.
            FAddNewEditColumn = -1;
            StartQuickAddEdit(column);
            if (FAddNewEditColumn != -1) break;
        }
        return true;
    }
    // Tab on the membership button.
    if (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab) {
        // The button sits between the field grid and the notes in the Tab order: back goes to
        // AllSG, forward into the notes editor.
        if (focus == MembershBtn) {
            if (Event->modifiers() & Qt::ShiftModifier || Event->key() == Qt::Key_Backtab) AllSG->setFocus();
            else NotesMem->RichViewEdit()->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Every other Tab is left to Qt's own focus chain.
        return false;
    }
    if (Event->key() == Qt::Key_Delete && (Event->modifiers() & Qt::ShiftModifier)) {
        // The key counts as used even when deleting is disabled, so no other widget acts on it.
        if (DeleteAction->isEnabled()) DeleteAction->trigger();
        return true;
    }
    // The card's field editors move on with Enter and the arrows.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Event->key() == Qt::Key_Up ||
         Event->key() == Qt::Key_Down) &&
        focus && focus->property("HelpContext").toInt() == 99) {
        QWidget* next = Event->key() == Qt::Key_Up ? focus->previousInFocusChain() : focus->nextInFocusChain();
        // The focus chain is a ring. Widgets that do not take the focus by Tab are passed over,
        // and coming back to the start ends the search.
        while (next && next != focus && !(next->focusPolicy() & Qt::TabFocus)) 
            next = Event->key() == Qt::Key_Up ? next->previousInFocusChain() : next->nextInFocusChain();
        if (next) next->setFocus(Event->key() == Qt::Key_Up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    return false;
}

void TContactsForm::FormResize() {
    if (auto* main = qobject_cast<QWidget*>(MainForm())) {
        // Only a changed window state, such as maximizing or restoring, asks for a new card
        // arrangement; plain resizing does not. The work is posted so that it runs after the
        // layouts have settled.
        if (main->windowState() != FLastMainState) {
            FContNewSplit = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_CONT_ARRANGE)));
        }
        FLastMainState = main->windowState();
    }
}

// ---- Members that later parts fill -----------------------------------------------------

void TContactsForm::ContactsVTFocusChanged(const QModelIndex& Node) {
    if (FGroupsLoading || FLoading) return;
    if (Node.isValid() && IsQuickAddNode(Node)) {
        // The list's copy of the quick-add row hands the input to the strip.
        ContactsVT->selectionModel()->clearSelection();
        StartQuickAddEdit(Node.column());
        return;
    }
    TContact* contact = GetFocusedContact();
    const QString id = contact ? QString::number(contact->idItem()) : QString();
    // With no contact and nothing remembered both texts are empty, so nothing is started. Several
    // remembered ids never equal the single one, so the card is shown anew.
    if (id != FContSelectedID.join(u',').trimmed()) {
        // Each further move restarts the 100 ms, so running down the list with the arrow keys
        // shows the card of the row where it stops.
        ShowContactTimer->start();
        // With no focused row the next load falls back to the view's own.
        FContSelectedID = contact ? QStringList{id} : QStringList();
    }
}

void TContactsForm::HideGrSBClick(QObject* Sender) {
    // A null sender, as passed by FormCreate, applies the stored setting without flipping it.
    if (Sender) Settings::Contacts::HideGroups = !Settings::Contacts::HideGroups;
    const bool hidden = Settings::Contacts::HideGroups;
    // Brings the action in line with the setting when the change did not come from it. setChecked
    // does not raise triggered, so this is not entered again.
    HideGroupAction->setChecked(hidden);
    Splitter2->setVisible(!hidden);
    GroupsVT->setVisible(!hidden);
}

// ---- Registration ------------------------------------------------------------------------

namespace {

// The contacts module as the main window asks it.
class TContactsModuleShell final : public IContactsShell {
public:
    qint64 ContactsSelectedAccount(TSyncForm* Form) override {
        auto* contacts = dynamic_cast<TContactsForm*>(Form);
        // A form that is not the contacts window, or none at all, is answered with account 1.
        return contacts ? contacts->GetSelectedidAccount() : 1;
    }
    bool ContactsCollectedActive(TSyncForm* Form) override {
        auto* contacts = dynamic_cast<TContactsForm*>(Form);
        return contacts && contacts->IsCollAdrActive();
    }
    TShellContactsGroupNode ContactsFocusedGroup(TSyncForm* Form) override {
        TShellContactsGroupNode result;
        auto* contacts = dynamic_cast<TContactsForm*>(Form);
        if (!contacts) return result;
        QModelIndex node = contacts->GroupsVT->currentIndex();
        if (!node.isValid()) return result;
        // A top node has depth 1 and a group directly below it depth 2. With nothing focused, or
        // another module's form, the result goes back with its defaults.
        int depth = 1;
        for (QModelIndex p = node.parent(); p.isValid(); p = p.parent()) ++depth;
        result.Depth = depth;
        // True only for a direct child of the tree's first top node; deeper groups do not count.
        result.ParentIsFirstTop = depth == 2 && node.parent().row() == 0;
        result.idGroup = contacts->GetFocusedGroupID();
        return result;
    }
};

// The registration keeps a pointer to this object, so it has static lifetime.
TContactsModuleShell ContactsModuleShell;

} // namespace

void InstallContactsModule() {
    // This hands over a factory, so no window and no database are needed until the module is first
    // asked for. The parent it is given owns the new form.
    RegisterModuleForm(vmContacts, [](QWidget* Parent) -> TSyncForm* { return new TContactsForm(Parent); });
    RegisterShellInterface<IContactsShell>(&ContactsModuleShell);
}
