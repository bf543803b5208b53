/*
 * Shows the items linked to one host item, and those that link to it, in a tabbed and filtered
 * tree. Load takes the host item, LoadRelatedItems gathers the related ids in FIDs and fills lists
 * by item kind, and FillList turns those lists into model rows for the selected tab. Mail found by
 * address comes later from a search thread, whose event fills the tree again. Rows point at items
 * owned by the lists, so a reload needs a new fill. A fill lets events run midway, which is why
 * FLoading and FCancelSearch guard it.
 */
#include "modules/tags/LinksFrame.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/BackLinks.h"
#include "core/items/Contact.h"
#include "core/items/Invitations.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemWrites.h"
#include "core/items/Links.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/VexaItem.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/tags/LinkColumnsView.h"
#include "modules/tags/MailSearch.h"
#include "modules/tags/SelLinksDlg.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

// Shared by all panels and empty by default. When set, this function takes the place of the
// selection dialog in LinkItems, and FNewItemEditor takes the place of the main window's editor in
// CreateLinkedItem.
TLinksFrame::TPickLinks TLinksFrame::FPickLinks;
TLinksFrame::TNewItemEditor TLinksFrame::FNewItemEditor;
// Least time in milliseconds between two pauses of a running fill. Zero or less makes each
// progress check due, so the fill then pauses every 250 rows whatever the clock says.
qint64 TLinksFrame::FillRefreshMs = 500;

namespace {

// Module index of each tab, in design order (the tab's image less 22, the
// trash last).
constexpr int LinksFrameTabKinds[8] = {0, 1, 2, 3, 4, 5, 6, 7};
// Caption texts of the module indices.
constexpr int LinksFrameCaptions[8] = {803, 121, 122, 123, 124, 127, 128, 126};
// Rows between the checks of the fill's progress.
constexpr int LinksFrameProgressRows = 250;

// The image of a module index's tab in the main window's button images;
// -1 for the all-items tab.
int LinksFrameTabImage(int Kind) {
    // Kinds 1 to 6 map to images 23 to 28; kind 7, the trash, falls outside that run and has image
    // 20.
    if (Kind <= 0) return -1;
    return Kind == 7 ? 20 : Kind + 22;
}

// The panel's tabs: sized to their captions, or in a narrow panel the tabs
// with an image to a fixed length along the side.
class LinksFrameTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    // Length in pixels of a tab that has an icon; 0 leaves the sizes to the captions. FrameResize
    // sets it, and TabsShowImagesOnly takes a value above 0 as the sign of the narrow layout.
    int FixedTabWidth = 0;

protected:
    QSize tabSizeHint(int Index) const override {
        QSize size = QTabBar::tabSizeHint(Index);
        // A tab without an icon keeps its caption's length even in the narrow layout, since its
        // text is all it has to show.
        if (FixedTabWidth > 0 && !tabIcon(Index).isNull()) {
            // The tabs stand on the left: their length runs downwards.
            if (shape() == QTabBar::RoundedWest || shape() == QTabBar::TriangularWest)
                size.setHeight(FixedTabWidth);
            else
                size.setWidth(FixedTabWidth);
        }
        return size;
    }

    // The selected tab is set off by lines in the frame colour along its
    // bottom edge (one pixel above it) and, unless it is the first, its top.
    void paintEvent(QPaintEvent* Event) override {
        // The base class paints first, so that the lines below land on top of the finished tabs.
        QTabBar::paintEvent(Event);
        const int current = currentIndex();
        if (current < 0) return;
        const QRect tab = tabRect(current);
        QPainter painter(this);
        painter.setPen(ToQColor(FrameColor()));
        painter.drawLine(tab.left(), tab.bottom() - 1, tab.right(), tab.bottom() - 1);
        if (current > 0) painter.drawLine(tab.left(), tab.top(), tab.right(), tab.top());
    }
};

} // namespace

// Builds the widgets, then the menus, then the connections. The order matters: adding the first
// tab already makes it current, so currentChanged is connected after the tabs exist, or it would
// start a fill in a half-built panel.
TLinksFrame::TLinksFrame(QWidget* Parent, TDB* DB) : QWidget(Parent), FDB(DB) {
    setObjectName(QStringLiteral("LinksFrame1"));
    setMinimumWidth(440);
    // Without a database from the caller the panel works on the main one; the column views below
    // need the pointer settled.
    if (!FDB) FDB = MainDatabase();
    FColumns = std::make_unique<TLinkColumns>(*FDB, TLinkColumnsOwner::Panel);

    auto* top = new QHBoxLayout;
    DetailsBtn = new QPushButton(this);
    GoToItemBtn = new QPushButton(this);
    AddBtn = new QPushButton(this);
    CreateBtn = new QToolButton(this);
    CreatePM = new QMenu(this);
    CreateBtn->setMenu(CreatePM);
    CreateBtn->setPopupMode(QToolButton::MenuButtonPopup);
    CountLab = new QLabel(this);
    FindEd = new QLineEdit(this);
    FindEd->setClearButtonEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{DetailsBtn, GoToItemBtn, AddBtn, CreateBtn}) {
        w->setFixedSize(90, 26);
        top->addWidget(w);
    }
    top->addWidget(CountLab, 1);
    FindEd->setFixedWidth(148);
    top->addWidget(FindEd);

    VexaTabControl = new LinksFrameTabBar(this);
    VexaTabControl->setShape(QTabBar::RoundedWest);
    VexaTabControl->setDrawBase(false);
    VexaTabControl->setExpanding(false);
    for (int kind : LinksFrameTabKinds) {
        const int tab = VexaTabControl->addTab(QString());
        // The kind travels with the tab as its data, because Load moves tabs about and an index
        // then says nothing about the kind. KindOfTab reads it back.
        VexaTabControl->setTabData(tab, kind);
    }
    ItemsVT = new QTreeView(this);
    ItemsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ItemsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemsVT->setUniformRowHeights(true);
    ItemsVT->setMouseTracking(true);
    FModel = new TLinkItemsModel(*FColumns, this);
    SetUpLinkItemsTree(ItemsVT, *FModel, *FColumns);
    ItemsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of an item view go to its viewport, so the filter sits there and not on the
    // tree itself. It drives the hints and the double click on empty space.
    ItemsVT->viewport()->installEventFilter(this);
    ResFieldsPM = new QMenu(this);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(VexaTabControl, 0, Qt::AlignTop);
    body->addWidget(ItemsVT, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    ResultsPM = new QMenu(this);
    OpenMI = ResultsPM->addAction(QString(), this, [this] { OpenSelected(); });
    GoToMI = ResultsPM->addAction(QString(), this, [this] { GoToItem(); });
    AddNewMI = ResultsPM->addAction(QString(), this, [this] { LinkItems(); });
    PrintMI = ResultsPM->addAction(QString(), this, [this] { PrintItem(); });
    DeleteMI = ResultsPM->addAction(QString(), this, [this] {
        DeleteItems(QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    DeleteLinkMI = ResultsPM->addAction(QString(), this, [this] { RemoveLinks(); });
    ResultsPM->addSeparator();
    HideCompletedMI = ResultsPM->addAction(QString(), this, [this] { ToggleHideCompleted(); });
    HideCompletedMI->setCheckable(true);
    ResultsPM->addSeparator();
    PrintListMI = ResultsPM->addAction(QString(), this, [this] { PrintListMIClick(); });
    PrintListMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    PrintListMI->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is added to the panel as well as to the menu, so that Ctrl+P works while the
    // focus is inside the panel and the menu is closed.
    addAction(PrintListMI);
    ResultsPM->setDefaultAction(OpenMI);

    // The entries of the create menu carry the kind they make.
    for (const auto& [text, type] : std::initializer_list<std::pair<int, int>>{
             {131, itTask}, {132, itToDo}, {133, itNote}, {134, itContact}, {6050, itMessage}, {6805, itPassEntry}}) {
        QAction* a = CreatePM->addAction(GetLangStr(text));
        a->setData(type);
        connect(a, &QAction::triggered, this, [this, type = type] { CreateLinkedItem(type); });
    }
    connect(CreatePM, &QMenu::aboutToShow, this, [this] { CreatePMPopup(); });

    SearchTimer = new QTimer(this);
    SearchTimer->setInterval(500);
    connect(SearchTimer, &QTimer::timeout, this, [this] {
        // The number of dots comes from the clock and not from a counter: at 1500 ms it is 3, at
        // 2000 ms it is 0 again. Stopping and restarting the timer therefore needs no reset.
        CountLab->setText(GetLangStr(8507) + QString(int((QDateTime::currentMSecsSinceEpoch() / 500) % 4), u'.'));
    });

    connect(DetailsBtn, &QPushButton::clicked, this, [this] { OpenSelected(); });
    connect(GoToItemBtn, &QPushButton::clicked, this, [this] { GoToItem(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { LinkItems(); });
    connect(CreateBtn, &QToolButton::clicked, this, [this] { LinkItems(); });
    // Each change of the text asks for a fill. While one is running, the call only marks it for a
    // restart, so quick typing does not nest fills.
    connect(FindEd, &QLineEdit::textChanged, this, [this] { FillList(); });
    connect(VexaTabControl, &QTabBar::currentChanged, this, [this] { VexaTabControlChange(); });
    connect(ItemsVT, &QTreeView::doubleClicked, this, [this] { OpenSelected(); });
    connect(ItemsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        ResultsPMPopup();
        ResultsPM->popup(ItemsVT->viewport()->mapToGlobal(p));
    });
    // A view gets a new selection model whenever a model is set on it, so this connection has to
    // follow the setting up of the tree and would be lost with a later setModel.
    connect(ItemsVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    connect(ItemsVT->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        ResFieldsPMPopup();
        ResFieldsPM->popup(ItemsVT->header()->mapToGlobal(p));
    });
    connect(ItemsVT->header(), &QHeaderView::sectionClicked, this, [this](int Section) {
        TView* view = FColumns->View(FModel->Kind());
        // A section index is good only as an index into the fields of the view on display; with no
        // view or a section outside them the click is dropped.
        if (!view || Section < 0 || Section >= view->Fields().Count()) return;
        ApplyHeaderClick(ItemsVT, *view, Section, QApplication::keyboardModifiers(), false);
        FModel->SortRows();
    });
    auto* del = new QAction(this);
    del->setShortcut(QKeySequence::Delete);
    del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(del, &QAction::triggered, this, [this] {
        // The key can be pressed without the menu ever having been opened, so the menu's state is
        // worked out first. Its visible entry then decides whether the focused item's link can be
        // removed.
        ResultsPMPopup();
        if (DeleteLinkMI->isVisible()) RemoveLinks();
    });
    ItemsVT->addAction(del);
    // Sets the tab images and, through LanguageChanged, the texts of the buttons, menus and tabs,
    // so it needs all of them to exist.
    FrameResize();
    UpdateButtons();
}

void InstallLinksPanel() {
    // The shell gets a function and not a panel, so a new panel is made per call. It is a child of
    // Parent, which deletes it in the usual Qt way.
    SetLinksPanelFactory([](QWidget* Parent, TDB* DB) -> TLinksPanel* { return new TLinksFrame(Parent, DB); });
}

TLinksFrame::~TLinksFrame() {
    Done();
}

// Lends the list without giving it away. It is null until a load or a mail search has made it, and
// again after ClearLists.
TVexaItemList* TLinksFrame::Messages() const {
    return FMessages.get();
}

// --- Loading ----------------------------------------------------------------

TLinkViewKind TLinksFrame::KindOfTab(int Tab) const {
    // A tab bar without a current tab reports -1, which counts as the all-items view.
    if (Tab < 0) return lvkAll;
    return TLinkViewKind(VexaTabControl->tabData(Tab).toInt());
}

int TLinksFrame::SelectedKind() const {
    return KindOfTab(VexaTabControl->currentIndex());
}

void TLinksFrame::SelectTab(int Kind) {
    // A change of tab runs VexaTabControlChange and so fills the tree. If the kind's tab is
    // already current, or no tab has that kind, nothing happens.
    for (int i = 0; i < VexaTabControl->count(); ++i)
        if (KindOfTab(i) == Kind) VexaTabControl->setCurrentIndex(i);
}

// Takes over a new host item, which may be null. The tabs are arranged first, then the item is
// set, and then its relations are loaded. llShow also fills the tree, while the other modes stop
// at the counts in the captions.
void TLinksFrame::Load(TVexaItem* Item, const QString& Emails, bool StoreInDB, bool LoadMessages,
                       TLinksLoadMode Mode) {
    // The user's column layout is saved before anything changes. The header matches the view only
    // when both have the same number of columns; otherwise a header not yet built for this view
    // would overwrite the stored layout.
    if (TView* view = FColumns->View(FModel->Kind()))
        if (ItemsVT->header()->count() == view->Fields().Count()) SaveColumnsToView(ItemsVT->header(), *view);
    FCounts.fill(0);
    {
        // Moving, hiding and selecting tabs can emit currentChanged, which would start a load with
        // the previous item still in FItem.
        const QSignalBlocker block(VexaTabControl);
        if (SelectedKind() == lvkTrash) VexaTabControl->setCurrentIndex(0);
        // Tabs in the navigation order; switched-off modules hidden, mail
        // also while no message loader is registered.
        for (int kind = 1; kind <= 7; ++kind) {
            int from = -1;
            for (int i = 0; i < VexaTabControl->count(); ++i)
                if (KindOfTab(i) == kind) from = i;
            // Clamped to 1 up to the last index, so the all-items tab stays at index 0. With eight
            // tabs, a position of 0 becomes 1 and one of 9 becomes 7.
            const int to = std::clamp(int(ModulePosition[size_t(kind)].load()), 1, VexaTabControl->count() - 1);
            if (from >= 0 && from != to) VexaTabControl->moveTab(from, to);
        }
        // Ends at index 1, so the all-items tab is not hidden whatever modules are switched off.
        for (int i = VexaTabControl->count() - 1; i >= 1; --i) {
            const int kind = KindOfTab(i);
            VexaTabControl->setTabVisible(i, ModuleEnabled[size_t(kind)].load() &&
                                                 (kind != lvkMail || MailMessageLoader() != nullptr));
        }
        if (VexaTabControl->currentIndex() < 0) VexaTabControl->setCurrentIndex(0);
    }
    FItem = Item;
    FEmails = Emails;
    if (FItem) {
        FReadOnly = FItem->GetReadOnly();
        // Links of a stored item are read from the database here. An item not yet stored has its
        // links in memory alone, and there is nothing to read.
        if (FItem->GetIsStored()) FItem->GetNonTextLinks().Load();
    }
    FStoreInDB = StoreInDB;
    const bool trash = SelectedKind() == lvkTrash;
    // The full way: exact mail count, then the rows. The modes below leave the tree empty.
    if (Mode == llShow) {
        LoadRelatedItems(trash, LoadMessages, 0);
        FillList();
        return;
    }
    if (FLoading)
        FCancelSearch = true;
    else
        FModel->Clear();
    // The quick count gives up on mails beyond 1000, and LoadRelatedItems then clears FCountExact;
    // with 0 there is no limit.
    LoadRelatedItems(trash, LoadMessages, Mode == llCountQuick ? 1000 : 0);
    UpdateCaptions();
    UpdateButtons();
}

// Frees the lists together with the items they hold, so item pointers taken from them, the model's
// rows included, must not be used afterwards.
void TLinksFrame::ClearLists() {
    FContacts.reset();
    FContGroups.reset();
    FNotes.reset();
    FTasks.reset();
    FToDos.reset();
    FPasswords.reset();
    FMessages.reset();
}

// The kind is worked out from the id itself, without a query. Related tasks 7 and 9 give "7,9" or
// "9,7", as a hash has no fixed order.
QString TLinksFrame::IDsOfType(TItemType ItemType) const {
    QStringList ids;
    for (auto it = FIDs.cbegin(); it != FIDs.cend(); ++it)
        if (ItemTypeOfID(it.key()) == ItemType) ids << QString::number(it.key());
    return ids.join(u',');
}

// Notes can be related directly or through one of their tabs, and both end up as the note's id. If
// note 5 is linked and two of its tabs are too, the result still holds 5 once.
QString TLinksFrame::NoteIDsOfLinks() {
    QStringList ids;
    QSet<qint64> seen;
    for (auto it = FIDs.cbegin(); it != FIDs.cend(); ++it) {
        qint64 id = it.key();
        const TItemType kind = ItemTypeOfID(id);
        if (kind == itNoteTab)
            id = FDB->ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), id);
        else if (kind != itNote)
            continue;
        // A zero comes from a tab for which the query found no note; such a tab is left out.
        if (id == 0 || seen.contains(id)) continue;
        seen.insert(id);
        ids << QString::number(id);
    }
    return ids.join(u',');
}

// Fills FIDs and then the lists of the enabled modules. Any running mail search is stopped first
// and a new one is made when LoadMessages asks for it. Without a host item it leaves empty lists
// and zero counts.
void TLinksFrame::LoadRelatedItems(bool Deleted, bool LoadMessages, int MailLimit) {
    for (int i = 0; i < 3; ++i)
        FHideCompleted[size_t(i)] =
            ReadParam2(*FDB, QStringLiteral("HideCompletedLinks") + QString::number(i), 0) == QLatin1String("1");
    // The lists are made for either live or deleted items, as FDeleted is handed to their
    // constructors. When that side changes they have to be dropped, and FDeleted must be set
    // before the new ones are made below.
    if (Deleted != FDeleted || !FItem) ClearLists();
    FDeleted = Deleted;
    FCount = 0;
    FCountExact = true;
    FCounts.fill(0);
    StopMailSearch();
    if (!FItem) return;

    if (ModuleEnabled[miMail].load() && !MailAddressList(FEmails).isEmpty() && HasAnyMailAccount(*FDB)) {
        const qint32 n = CountContactMails(*FDB, FEmails, MailLimit);
        // With a limit of 1000, a count of 1001 ends the load here with FCount at 0, while exactly
        // 1000 goes on to the other kinds.
        if (MailLimit > 0 && n > MailLimit) {
            // The quick count stops here; the host asks for the exact one later.
            FCountExact = false;
            return;
        }
        FCounts[miMail] = n;
        if (LoadMessages) {
            // Each search gets its own number. WMMailSearchDone compares it with the event's, so a
            // late event of an earlier search is told apart from the current one.
            ++FMailSearchRequest;
            FMailSearchThread = std::make_unique<TMailSearchThread>(this, *FDB, FEmails, Deleted, FMailSearchRequest);
            if (!FMessages)
                if (const auto loader = MailMessageLoader()) FMessages = loader->NewMessageList(*FDB);
            SearchTimer->start();
        }
    }

    // Related ids; an id both linked and linking counts as linked.
    FIDs.clear();
    const auto addReferences = [this](TVexaItem& Item) {
        for (const TItemReference& r : GetItemReferences(Item, false)) {
            if (r.ID == 0) continue;
            // A relation of 1, a link from the host side, is never overwritten. An id first met
            // with 2 and then with 1 ends as 1, and so does one met the other way round.
            if (FIDs.value(r.ID, -1) == 1) continue;
            FIDs.insert(r.ID, r.Relation);
        }
    };
    std::unique_ptr<TTaskList> master;
    if (FItem->GetIsStored()) {
        addReferences(*FItem);
        // The test on idParent leaves out the series master itself, whose parent is its own id and
        // whose relations were just looked up.
        if (FIDs.isEmpty() && FItem->ItemType() == itTask && FItem->idParent() != 0 &&
            FItem->idParent() != FItem->idItem()) {
            // An occurrence without relations of its own shows its series'.
            master = std::make_unique<TTaskList>(*FDB);
            master->Load(QString::number(FItem->idParent()));
            // The series may not be found, for the load is by id alone; the list is then empty and
            // the occurrence stays without relations.
            if (master->Count() > 0) {
                master->Get(0)->GetNonTextLinks().Load();
                addReferences(*master->Get(0));
            }
        }
    } else {
        // An item that is not stored is read from its own link list, and what it holds are own
        // links, hence the fixed relation of 1.
        TLinkList& links = FItem->GetNonTextLinks();
        for (qsizetype i = 0; i < links.Count(); ++i) {
            const qint64 id = GetItemLinkID(links.Get(i)->Link());
            if (id != 0) FIDs.insert(id, 1);
        }
    }
    if (FItem->ItemType() == itNote) {
        auto& note = static_cast<TNote&>(*FItem);
        // Tabs already in memory are kept, since they may belong to a note being edited; they are
        // loaded only when there are none.
        if (note.Tabs().Count() == 0 && note.GetIsStored()) note.LoadTabs(false);
        for (qsizetype i = 0; i < note.Tabs().Count(); ++i) addReferences(*note.Tabs().Get(i));
    }
    // The item can turn up among its own relations, for instance when a note's tab links to the
    // note, and must not be listed under itself.
    FIDs.remove(FItem->idItem());

    if (ModuleEnabled[miContacts].load()) {
        if (!FContacts) FContacts = std::make_unique<TContactList>(*FDB, false, false, FDeleted);
        if (!FContGroups) FContGroups = std::make_unique<TContactList>(*FDB, true, false, FDeleted);
        FContacts->Clear();
        FContGroups->Clear();
        FContacts->Load(IDsOfType(itContact));
        FContGroups->Load(IDsOfType(itContGroup));
    }
    if (ModuleEnabled[miNotes].load()) {
        if (!FNotes) FNotes = std::make_unique<TNoteList>(*FDB, FDeleted);
        FNotes->Clear();
        FNotes->Load(NoteIDsOfLinks());
        for (qsizetype i = 0; i < FNotes->Count(); ++i) static_cast<TNote*>(FNotes->Get(i))->LoadTabs(false);
    }
    if (ModuleEnabled[miCalendar].load()) {
        if (!FTasks) FTasks = std::make_unique<TTaskList>(*FDB, FDeleted);
        FTasks->Clear();
        FTasks->Load(IDsOfType(itTask));
        // A linked series master brings its whole series.
        for (qsizetype i = FTasks->Count() - 1; i >= 0; --i) {
            auto* task = static_cast<TTask*>(FTasks->Get(i));
            if (task->Repeating() <= 0 || task->idParent() != task->idItem() || !IsOwnLink(task->idItem())) continue;
            QSet<qint64> before;
            // Remembers what was listed before the series came in, so that an event loaded a
            // second time can be told from the first.
            for (qsizetype k = 0; k < FTasks->Count(); ++k) before.insert(FTasks->Get(k)->idItem());
            const qsizetype first = FTasks->Count();
            FTasks->LoadSerie(task->idItem());
            for (qsizetype k = FTasks->Count() - 1; k >= first; --k) {
                auto* added = static_cast<TTask*>(FTasks->Get(k));
                // Drops added events that are related in their own right or were listed already,
                // so no event appears twice, as well as those with Repeating 2. Going down keeps
                // the remaining indices right while deleting.
                if (added->Repeating() == 2 || FIDs.contains(added->idItem()) || before.contains(added->idItem()))
                    FTasks->Delete(k);
            }
        }
        // Counted once here so that UpdateCaptions can take the completed events off the number
        // when they are hidden, without going through the list again.
        FCompletedTasksCount = 0;
        for (qsizetype i = 0; i < FTasks->Count(); ++i)
            if (static_cast<TBaseTask*>(FTasks->Get(i))->Completion() == 100) ++FCompletedTasksCount;
    }
    if (ModuleEnabled[miToDo].load()) {
        if (!FToDos) FToDos = std::make_unique<TToDoList>(*FDB, FDeleted);
        FToDos->Clear();
        FToDos->Load(IDsOfType(itToDo));
        FCompletedToDosCount = 0;
        for (qsizetype i = 0; i < FToDos->Count(); ++i)
            if (static_cast<TBaseTask*>(FToDos->Get(i))->Completion() == 100) ++FCompletedToDosCount;
    }
    if (ModuleEnabled[miMail].load()) {
        if (!FMessages)
            if (const auto loader = MailMessageLoader()) FMessages = loader->NewMessageList(*FDB);
        if (FMessages) {
            FMessages->Clear();
            if (!Deleted) FMessages->Load(IDsOfType(itMessage));
        }
    }
    if (ModuleEnabled[miPasswords].load()) {
        if (!FPasswords) FPasswords = std::make_unique<TPassEntryList>(*FDB, FDeleted);
        FPasswords->Clear();
        FPasswords->Load(IDsOfType(itPassEntry));
    }
    CountRelatedItems(false);
}

// Works out the counts per tab from the lists and adds them up in FCount. Mail and trash are added
// to what is already there, so Reset has to clear them when this runs again without a fresh load.
void TLinksFrame::CountRelatedItems(bool Reset) {
    FCount = 0;
    if (Reset) {
        if (FDeleted)
            FCounts[miTrash] = 0;
        else
            for (int i = 1; i <= 6; ++i) FCounts[size_t(i)] = 0;
    }
    const auto size = [](const auto& List) { return List ? int(List->Count()) : 0; };
    if (FDeleted) {
        FCounts[miTrash] += size(FContacts) + size(FContGroups) + size(FNotes) + size(FTasks) + size(FToDos) +
                            size(FPasswords);
    } else {
        FCounts[miContacts] = size(FContacts) + size(FContGroups);
        FCounts[miNotes] = size(FNotes);
        int events = 0;
        if (FTasks)
            for (qsizetype i = 0; i < FTasks->Count(); ++i) {
                // A listed master with nine listed occurrences counts as 1, whereas three
                // occurrences whose master is not in the list count as 3.
                TVexaItem* t = FTasks->Get(i);
                // Occurrences whose series master is listed count with it.
                if (t->idParent() != 0 && t->idParent() != t->idItem() && FTasks->FindItem(t->idParent())) continue;
                ++events;
            }
        FCounts[miCalendar] = events;
        FCounts[miToDo] = size(FToDos);
        FCounts[miPasswords] = size(FPasswords);
        // Adds the messages in the list to the mails counted by address in LoadRelatedItems: 5 by
        // address and 2 linked give 7.
        FCounts[miMail] += size(FMessages);
    }
    for (int i = 1; i <= 7; ++i) FCount += FCounts[size_t(i)];
    if (FCount > 0) SendAnaliticsEvent(QStringLiteral("RelatedItems"), QString());
}

// --- The mail search --------------------------------------------------------

void TLinksFrame::StopMailSearch() {
    if (FMailSearchThread) {
        // The stopped thread is put aside and not destroyed on the spot, so the panel need not
        // deal with its end now. FreeOldMailSearches removes it once it has finished.
        FMailSearchThread->Terminate();
        FOldMailSearches.push_back(std::move(FMailSearchThread));
        SearchTimer->stop();
    }
    FreeOldMailSearches(false);
}

void TLinksFrame::FreeOldMailSearches(bool All) {
    // Runs from the end, since erasing moves the later entries down. With All set, threads that
    // have not finished are destroyed as well, which Done uses at the end.
    for (qsizetype i = qsizetype(FOldMailSearches.size()) - 1; i >= 0; --i)
        if (All || FOldMailSearches[size_t(i)]->isFinished()) FOldMailSearches.erase(FOldMailSearches.begin() + i);
}

bool TLinksFrame::event(QEvent* Event) {
    // The search runs on its own thread and reports by an event, so the lists and the tree are
    // touched from the panel's thread alone.
    if (Event->type() == QEvent::Type(MailSearchDoneEventType)) {
        WMMailSearchDone(static_cast<TMailSearchDoneEvent*>(Event)->Request());
        return true;
    }
    return QWidget::event(Event);
}

void TLinksFrame::WMMailSearchDone(int Request) {
    FreeOldMailSearches(false);
    // A superseded or stopped search's result is never used.
    if (!FMailSearchThread || FMailSearchThread->Terminated() || FMailSearchThread->Request() != Request) return;
    SearchTimer->stop();
    // The event can arrive before the thread has quite ended; waiting makes sure that it no longer
    // works on the results read below.
    FMailSearchThread->wait();
    const auto loader = MailMessageLoader();
    if (loader && FMessages) {
        QStringList ids;
        for (const auto& m : FMailSearchThread->MessageInfo()) ids << QString::number(m.idItem);
        FMessages->Load(ids.join(u','));
        // Ids that the load did not bring into the list get a placeholder, built from what the
        // search knows about the message, so that they still have a row.
        for (const TMailSearchThread::TMessageInfo& m : FMailSearchThread->MessageInfo())
            if (!FMessages->FindItem(m.idItem)) loader->AddPlaceholder(*FMessages, m.idItem, m.CharSet, m.LastChanged);
    }
    FillList();
}

// --- The list ---------------------------------------------------------------

void TLinksFrame::BuildColumns() {
    BuildLinkColumns(ItemsVT, *FColumns, *FModel, TLinkViewKind(SelectedKind()));
}

// Adds one list's items to the model as far as the tab, the filter and the completed setting
// allow. False means that the fill was interrupted and must start over; a list that does not
// belong to the tab gives true. Filter has to be in upper case, as the item text is raised before
// the comparison. LastRefresh and Counter run on across the lists.
bool TLinksFrame::AddListItems(TVexaItemList* List, const QString& Filter, qint64& LastRefresh, int& Counter) {
    if (!List) return true;
    const int tab = SelectedKind();
    const int module = LinkModuleOfType(List->ItemType());
    if (tab != lvkAll && tab != lvkTrash && module != tab) return true;
    if (tab == lvkTrash && List->ItemType() == itMessage) return true;
    // The completed setting exists for the first three kinds only, so the test on the tab also
    // keeps the index inside the array.
    const bool hideCompleted = tab <= 2 && FHideCompleted[size_t(tab)];
    const bool events = List->ItemType() == itTask;

    // The group test from each series' earliest start, made once: events
    // without a series (parent 0) never form a group.
    QHash<qint64, double> earliest;
    QSet<qint64> ids;
    if (events) {
        for (qsizetype i = 0; i < List->Count(); ++i) {
            auto* t = static_cast<TTask*>(List->Get(i));
            ids.insert(t->idItem());
            if (t->idParent() == 0 || t->Repeating() > 1) continue;
            const double start = t->StartTime().Value();
            auto it = earliest.find(t->idParent());
            if (it == earliest.end() || start < it.value()) earliest.insert(t->idParent(), start);
        }
    }
    QHash<qint64, std::vector<TTask*>> members;
    if (events)
        for (qsizetype i = 0; i < List->Count(); ++i) {
            auto* t = static_cast<TTask*>(List->Get(i));
            if (t->idParent() != 0 && t->Repeating() != 2) members[t->idParent()].push_back(t);
        }
    QSet<TVexaItem*> shown;

    const auto progress = [&]() -> bool {
        // The clock is read every 250 rows. With 500 ms set, a check at 300 ms goes on at once,
        // and the next one at 620 ms lets events run and sorts what is there so far.
        if (++Counter % LinksFrameProgressRows != 0) return true;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (FillRefreshMs > 0 && now - LastRefresh <= FillRefreshMs) return true;
        QCoreApplication::processEvents();
        // Events run just before may have reloaded the lists and freed the items in hand. The
        // caller has to return at once on false without touching any item.
        if (FCancelSearch) return false;
        FModel->SortRows();
        LastRefresh = now;
        return true;
    };

    // Events in start order, so that each group's leader comes before the
    // rest of its group.
    std::vector<TVexaItem*> order;
    order.reserve(size_t(List->Count()));
    for (qsizetype i = 0; i < List->Count(); ++i) order.push_back(List->Get(i));
    if (events)
        std::stable_sort(order.begin(), order.end(), [](TVexaItem* A, TVexaItem* B) {
            return static_cast<TTask*>(A)->StartTime().Value() < static_cast<TTask*>(B)->StartTime().Value();
        });

    for (TVexaItem* item : order) {
        // Events already placed as children of an earlier leader are not listed again at the top.
        if (events && shown.contains(item)) continue;
        auto* task = events ? static_cast<TTask*>(item) : nullptr;
        if (task && task->idParent() != 0 && task->idParent() != task->idItem() && ids.contains(task->idParent()))
            continue; // listed under its series
        if (!progress()) return false;
        if (hideCompleted && (item->ItemType() == itTask || item->ItemType() == itToDo) &&
            static_cast<TBaseTask*>(item)->Completion() == 100)
            continue;
        // The text filter does not apply to the trash, which is listed whole.
        if (tab != lvkTrash && !Filter.isEmpty() && !item->GetFullText().toUpper().contains(Filter)) continue;
        if (!task) {
            FModel->AddTop(item);
            continue;
        }
        const bool linked = IsOwnLink(task->idItem());
        const qint64 parent = task->idParent();
        const bool master = parent != 0 && parent == task->idItem();
        bool leads = false;
        if (parent != 0) {
            // Events not linked by the host form a group by series. If three of them start on days
            // 10, 17 and 24 and their master is not listed, day 10 equals the earliest start and
            // leads, and the other two become its children.
            if (!linked && task->Repeating() != 2)
                leads = task->StartTime().Value() <= earliest.value(parent, task->StartTime().Value());
            else if (linked && master)
                leads = true;
        }
        shown.insert(item);
        const int row = FModel->AddTop(item);
        if (!leads) continue;
        // Members join without passing the filter or the completed test, so a group is shown whole
        // once its leader has got through.
        for (TTask* other : members.value(parent)) {
            if (other == task || shown.contains(other)) continue;
            // An event the host links to itself is not hidden under an unlinked leader; it gets a
            // top row when its turn comes.
            if (IsOwnLink(other->idItem()) && !linked) continue;
            if (!progress()) return false;
            shown.insert(other);
            FModel->AddChild(row, other);
        }
    }
    return true;
}

// Rebuilds the tree from the lists and repeats the pass until one runs through without being
// interrupted. A call made during a fill, by typing for example, only sets FCancelSearch and
// returns; the running fill then starts again with the current text.
void TLinksFrame::FillList() {
    if (FLoading) {
        FCancelSearch = true;
        return;
    }
    FLoading = true;
    // The dots are also used by the mail search. The timer is started here only if it is idle, and
    // stopped below only if it was started here, so a fill does not end the search's sign.
    const bool timerOn = !FindEd->text().isEmpty() && !SearchTimer->isActive();
    if (timerOn) SearchTimer->start();
    BuildColumns();
    qint64 lastRefresh = QDateTime::currentMSecsSinceEpoch();
    int counter = 0;
    do {
        // Cleared at the start of each pass, so that a request made during this pass is seen and
        // not one already answered.
        FCancelSearch = false;
        ++FFillPasses;
        const QString filter = FindEd->text().toUpper();
        FModel->Clear();
        bool done = true;
        for (TVexaItemList* list : std::initializer_list<TVexaItemList*>{
                 FContacts.get(), FContGroups.get(), FNotes.get(), FTasks.get(), FToDos.get(), FPasswords.get(),
                 FMessages.get()}) {
            if (!AddListItems(list, filter, lastRefresh, counter)) {
                done = false;
                break;
            }
        }
        if (!done) FCancelSearch = true;
    } while (FCancelSearch);
    FModel->SortRows();
    // Only the groups: a full expansion lays out every row.
    for (const QModelIndex& group : FModel->GroupRows()) ItemsVT->setExpanded(group, true);
    if (timerOn) SearchTimer->stop();
    // Released after the rows are complete and the timer is stopped: UpdateCaptions clears the
    // label only when the timer is idle, or the last dots would stay.
    FLoading = false;
    UpdateCaptions();
    UpdateButtons();
}

void TLinksFrame::VexaTabControlChange() {
    if (FLoading) {
        FCancelSearch = true;
        return;
    }
    if (TView* view = FColumns->View(FModel->Kind()))
        if (ItemsVT->header()->count() == view->Fields().Count()) SaveColumnsToView(ItemsVT->header(), *view);
    const bool trash = SelectedKind() == lvkTrash;
    // Only a change to or from the trash needs other data. The remaining tabs show parts of the
    // lists already loaded, so a new fill is enough.
    if (trash != FDeleted) LoadRelatedItems(trash, true, 0);
    FillList();
}

// --- Captions and buttons ---------------------------------------------------

QString TLinksFrame::TabCaption(int Kind) const {
    return Kind >= 0 && Kind < int(FTabCaptions.size()) ? FTabCaptions[size_t(Kind)] : QString();
}

bool TLinksFrame::TabsShowImagesOnly() const {
    return static_cast<LinksFrameTabBar*>(VexaTabControl)->FixedTabWidth > 0;
}

void TLinksFrame::SetTabCaption(int Tab, const QString& Caption) {
    // The full caption is kept even when the tab shows its image alone, so TabCaption gives the
    // same text in both layouts.
    FTabCaptions[size_t(KindOfTab(Tab))] = Caption;
    // A narrow panel shows the images alone, the caption as the tab's hint.
    const bool imageOnly = TabsShowImagesOnly() && !VexaTabControl->tabIcon(Tab).isNull();
    VexaTabControl->setTabText(Tab, imageOnly ? QString() : Caption);
    VexaTabControl->setTabToolTip(Tab, imageOnly ? Caption : QString());
}

void TLinksFrame::UpdateCaptions() {
    // While the timer runs, the label belongs to the dots and is left alone.
    if (!SearchTimer->isActive()) CountLab->clear();
    for (int i = 0; i < VexaTabControl->count(); ++i) {
        const int kind = KindOfTab(i);
        // The all-items tab carries no number; LanguageChanged gives it its caption.
        if (kind == 0) continue;
        int n = FCounts[size_t(kind)];
        // With five single events, two of them completed and hidden, the caption reads 3. At zero
        // or below the brackets are left out.
        if (kind == lvkEvents && FHideCompleted[1]) n -= FCompletedTasksCount;
        if (kind == lvkToDos && FHideCompleted[2]) n -= FCompletedToDosCount;
        QString caption = GetLangStr(LinksFrameCaptions[kind]);
        if (n > 0) caption += QStringLiteral("  (") + QString::number(n) + u')';
        SetTabCaption(i, caption);
    }
}

std::vector<TVexaItem*> TLinksFrame::SelectedItems() const {
    std::vector<TVexaItem*> items;
    for (const QModelIndex& index : ItemsVT->selectionModel()->selectedRows())
        if (TVexaItem* item = FModel->ItemOf(index)) items.push_back(item);
    return items;
}

void TLinksFrame::UpdateButtons() {
    const bool focused = ItemsVT->currentIndex().isValid();
    const int selected = int(ItemsVT->selectionModel()->selectedRows().size());
    // Opening is offered for 1 to 15 selected rows, going to an item and printing it for exactly
    // one.
    DetailsBtn->setEnabled(focused && selected >= 1 && selected <= 15);
    OpenMI->setEnabled(DetailsBtn->isEnabled());
    GoToItemBtn->setEnabled(focused && selected == 1);
    GoToMI->setEnabled(GoToItemBtn->isEnabled());
    PrintMI->setEnabled(GoToItemBtn->isEnabled());
    DeleteMI->setEnabled(selected >= 1);
    // This state is the panel's single test for whether links may be added: the create button, the
    // menu entry, the empty double click and OpenSelected all follow it.
    AddBtn->setEnabled(FItem && !FReadOnly);
    CreateBtn->setEnabled(AddBtn->isEnabled());
    AddNewMI->setVisible(AddBtn->isEnabled());
}

void TLinksFrame::LanguageChanged() {
    DetailsBtn->setText(GetLangStr(37));
    GoToItemBtn->setText(GetLangStr(8508));
    AddBtn->setText(GetLangStr(1138));
    CreateBtn->setText(GetLangStr(448));
    OpenMI->setText(GetLangStr(37));
    GoToMI->setText(GetLangStr(8508));
    AddNewMI->setText(GetLangStr(1138));
    DeleteMI->setText(GetLangStr(34));
    DeleteLinkMI->setText(GetLangStr(8587));
    HideCompletedMI->setText(GetLangStr(1928));
    PrintMI->setText(GetLangStr(3514));
    PrintListMI->setText(GetLangStr(8604));
    FindEd->setPlaceholderText(GetLangStr(1982));
    for (int i = 0; i < VexaTabControl->count(); ++i)
        if (KindOfTab(i) == lvkAll)
            SetTabCaption(i, width() >= 500 ? QStringLiteral("  ") + GetLangStr(241) : GetLangStr(8037));
    UpdateCaptions();
    UpdateLinkColumnCaptions(*FColumns, *FModel);
}

// Chooses between the wide and the narrow layout, the border being a width of 500. Runs on each
// resize and once at the end of the constructor.
void TLinksFrame::FrameResize() {
    // The tab images come from the main window's button images when it has them.
    TImageList* images = MainImageList(TMainImageList::ButtonsIL);
    int imageWidth = 16;
    for (int i = 0; i < VexaTabControl->count(); ++i) {
        const int image = LinksFrameTabImage(KindOfTab(i));
        if (images && image >= 0 && image < images->Count()) {
            VexaTabControl->setTabIcon(i, images->Icon(image));
            imageWidth = images->Width();
        } else {
            VexaTabControl->setTabIcon(i, QIcon());
        }
    }
    if (images) VexaTabControl->setIconSize(images->Size());
    // Wide: the tabs as long as their captions; narrow: their images alone.
    auto* tabs = static_cast<LinksFrameTabBar*>(VexaTabControl);
    constexpr int imageMargin = 16;
    // With images 16 wide the fixed length is 16 + 16 + 6 = 38.
    tabs->FixedTabWidth = width() >= 500 ? 0 : imageWidth + imageMargin + 6;
    // Has to follow the icons and FixedTabWidth, because SetTabCaption looks at both to decide
    // between text and hint.
    LanguageChanged();
    // The size hints changed with the mode: the bar lays its tabs out again.
    VexaTabControl->setIconSize(VexaTabControl->iconSize());
    VexaTabControl->updateGeometry();
}

void TLinksFrame::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FrameResize();
}

void TLinksFrame::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    // The fill ends with UpdateButtons, which brings the buttons in line with the new state.
    FillList();
}

// Relations are tested as bits: 1 for a link the host holds, 2 for one the other item holds. An id
// that is not in FIDs is neither.
bool TLinksFrame::IsOwnLink(qint64 ID) const {
    const auto it = FIDs.constFind(ID);
    return it != FIDs.cend() && (it.value() & 1) != 0;
}

bool TLinksFrame::IsBackLink(qint64 ID) const {
    const auto it = FIDs.constFind(ID);
    return it != FIDs.cend() && (it.value() & 2) != 0;
}

// --- Commands ---------------------------------------------------------------

qsizetype TLinksFrame::FindLinkTo(TVexaItem& Item, const QString& Link) {
    // By the parsed kind, id and page, never by the text containing digits:
    // a link to 12 is not one to 123.
    const int type = GetItemLinkType(Link);
    const qint64 id = GetItemLinkID(Link);
    // A link without an item id cannot be matched and counts as not found, so LinkItems will add
    // it.
    if (id == 0) return -1;
    const QString sub = GetItemLinkSubID(Link);
    // Both links are brought to the form stored for this item's database before their database
    // parts are compared, as the same target can be written with or without it.
    const QString database = GetItemLinkDatabase(GetItemLinkStored(Link, Item.DB()));
    TLinkList& links = Item.GetNonTextLinks();
    for (qsizetype i = links.Count() - 1; i >= 0; --i) {
        const QString other = links.Get(i)->Link();
        if (GetItemLinkID(other) != id || GetItemLinkType(other) != type || GetItemLinkSubID(other) != sub) continue;
        if (GetItemLinkDatabase(GetItemLinkStored(other, Item.DB())).compare(database, Qt::CaseInsensitive) != 0)
            continue;
        return i;
    }
    return -1;
}

// Finds the link in Item that leads to a given item. The result is an index into the non-text
// links, or -1.
qsizetype TLinksFrame::FindLinkTo(TVexaItem& Item, TVexaItem& Target) {
    const qint64 id = Target.idItem();
    const int type = GetItemLinkType(Target.GetLink());
    TLinkList& links = Item.GetNonTextLinks();
    for (qsizetype i = links.Count() - 1; i >= 0; --i) {
        const QString link = links.Get(i)->Link();
        // A link that names another database cannot mean Target, even if the ids are equal, since
        // each database numbers its own items.
        if (!GetItemLinkDatabase(GetItemLinkStored(link, Item.DB())).isEmpty()) continue;
        if (Target.ItemType() == itNoteTab) {
            bool ok = false;
            // A note tab is identified by the link's sub id. The check of ok keeps a sub id that
            // is no number from passing as 0.
            if (GetItemLinkSubID(link).toLongLong(&ok) == id && ok) return i;
            continue;
        }
        if (GetItemLinkID(link) == id && GetItemLinkType(link) == type) return i;
    }
    return -1;
}

// A changed link can alter the related ids, the lists and the counts, so all are read anew. Item
// pointers taken before this call are no longer good.
void TLinksFrame::ReloadAfterLinkChange() {
    LoadRelatedItems(SelectedKind() == lvkTrash, true, 0);
    FillList();
}

void TLinksFrame::LinkItems() {
    if (!FItem || FReadOnly) return;
    QString names, links;
    const bool ok = FPickLinks ? FPickLinks(this, SelectedKind(), names, links)
                               : ShowSelLinksDialog(this, names, links, true, false, SelectedKind());
    if (!ok) return;
    bool added = false;
    for (const QString& line : links.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString link = line.trimmed();
        // The search covers links added earlier in this loop, so a line that comes twice is added
        // once.
        if (link.isEmpty() || FindLinkTo(*FItem, link) >= 0) continue;
        FItem->GetNonTextLinks().AddNew()->SetLink(GetItemLinkStored(link, *FDB));
        added = true;
    }
    // Without FStoreInDB the new links stay in the item in memory. It is stored once after the
    // loop, not per link.
    if (added && FStoreInDB) FItem->Store(false);
    ReloadAfterLinkChange();
}

void TLinksFrame::CreateLinkedItem(int ItemType) {
    if (!FItem || FReadOnly) return;
    // Emptied first, so that a link left from an earlier save cannot be taken for the item made
    // now.
    LastSavedItemLink.clear();
    bool changed = false;
    if (FNewItemEditor)
        changed = FNewItemEditor(this, ItemType);
    else if (auto* main = ShellMainWindow())
        changed = main->EditItemModal(0, ItemType, false, QString());
    if (!changed) return;
    bool added = false;
    for (const QString& line : LastSavedItemLink.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        if (FindLinkTo(*FItem, line) >= 0) continue;
        FItem->GetNonTextLinks().AddNew()->SetLink(GetItemLinkStored(line, *FDB));
        added = true;
    }
    if (added && FStoreInDB) FItem->Store(false);
    ReloadAfterLinkChange();
}

// Removes the selected relations at whichever end holds the link. A back link is in the other
// item, which is changed and stored on the spot; own links are collected and the host item is
// stored once at the end.
void TLinksFrame::RemoveLinks() {
    if (!FItem || FReadOnly) return;
    bool ownChanged = false;
    for (TVexaItem* other : SelectedItems()) {
        if (IsBackLink(other->idItem())) {
            // The other item comes from a list, so its links are read from the database before one
            // is removed and the rest are stored.
            if (FStoreInDB) other->GetNonTextLinks().Load();
            const qsizetype at = FindLinkTo(*other, *FItem);
            if (at < 0) continue;
            other->GetNonTextLinks().Delete(at);
            if (FStoreInDB) other->Store(false);
        } else {
            const qsizetype at = FindLinkTo(*FItem, *other);
            if (at < 0) continue;
            FItem->GetNonTextLinks().Delete(at);
            ownChanged = true;
        }
    }
    if (ownChanged && FStoreInDB) FItem->Store(false);
    ReloadAfterLinkChange();
}

void TLinksFrame::ResultsPMPopup() {
    const int tab = SelectedKind();
    HideCompletedMI->setVisible(tab <= 2);
    HideCompletedMI->setChecked(tab <= 2 && FHideCompleted[size_t(tab)]);
    TVexaItem* focused = FModel->ItemOf(ItemsVT->currentIndex());
    bool removable = false;
    if (!FReadOnly && FItem && focused)
        removable = FindLinkTo(*FItem, *focused) >= 0 || IsBackLink(focused->idItem());
    DeleteLinkMI->setVisible(removable);
    // The print entries need the reports part.
    PrintMI->setVisible(ShellInterface<IReportShell>() != nullptr);
    PrintListMI->setVisible(CanPrintLinkList());
    PrintListMI->setEnabled(FModel->TopCount() > 0);
    UpdateButtons();
}

void TLinksFrame::CreatePMPopup() {
    // The entries follow the module order; the trash standing before a
    // module moves it one place less.
    std::vector<std::pair<int, QAction*>> entries;
    for (QAction* a : CreatePM->actions()) {
        const auto type = TItemType(a->data().toInt());
        const int module = LinkModuleOfType(type);
        int place = module >= 0 ? ModulePosition[size_t(module)].load() - 1 : 0;
        // If the trash is at position 2, a module at 1 gets place 0, and one at 3 gets 3 - 1 - 1 =
        // 1, so the places have no gap.
        if (module >= 0 && ModulePosition[size_t(lvkTrash)].load() < ModulePosition[size_t(module)].load()) --place;
        entries.emplace_back(place, a);
        // New messages need the mail part.
        a->setVisible(type != itMessage && IsModuleEnabled(type));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    // Removing all entries before adding them again is what gives the menu the sorted order, as
    // addAction puts an entry at the end.
    for (const auto& entry : entries) CreatePM->removeAction(entry.second);
    for (const auto& entry : entries) CreatePM->addAction(entry.second);
}

void TLinksFrame::PrintItem() {
    TVexaItem* item = FModel->ItemOf(ItemsVT->currentIndex());
    auto* main = ShellMainWindow();
    if (!item || !main) return;
    main->QuickPrint(LinkModuleOfType(item->ItemType()), QString::number(item->idItem()), 4, TDateTime(), TDateTime());
}

void TLinksFrame::PrintListMIClick() {
    // Brings the state of the entry up to date first, because the shortcut gets here without the
    // menu having been opened.
    ResultsPMPopup();
    if (!PrintListMI->isVisible() || !PrintListMI->isEnabled()) return;
    PrintLinkList(ItemsVT, *FColumns, *FModel, FDeleted);
}

void TLinksFrame::ResFieldsPMPopup() {
    // Captured by value below, so the entries act on the view the menu was filled for.
    const TLinkViewKind kind = FModel->Kind();
    FillLinkFieldsMenu(
        ResFieldsPM, *FColumns, kind,
        [this, kind](qint32 idField) { LinkFieldMenuItemClick(ItemsVT, *FColumns, kind, idField); },
        [this, kind] {
            if (CustomizeLinkColumns(this, ItemsVT, *FColumns, kind)) FillList();
        });
}

bool TLinksFrame::eventFilter(QObject* Watched, QEvent* Event) {
    if (ItemsVT && Watched == ItemsVT->viewport()) {
        if (Event->type() == QEvent::MouseMove) {
            ShowLinkItemHint(*FDB, ItemsVT, *FModel, static_cast<QMouseEvent*>(Event)->position().toPoint(), FDeleted,
                             false);
        } else if (Event->type() == QEvent::Leave) {
            HideItemHint();
        } else if (Event->type() == QEvent::MouseButtonDblClick &&
                   !ItemsVT->indexAt(static_cast<QMouseEvent*>(Event)->position().toPoint()).isValid()) {
            // A double click on empty space adds a link. The event ends here either way, so the
            // tree does not handle it as well.
            if (AddBtn->isEnabled()) LinkItems();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TLinksFrame::ToggleHideCompleted() {
    const int tab = SelectedKind();
    if (tab > 2) return;
    // The first three kinds each have their own flag, so hiding completed items in one tab leaves
    // the other two as they were.
    FHideCompleted[size_t(tab)] = !FHideCompleted[size_t(tab)];
    for (int i = 0; i < 3; ++i)
        WriteParam2(*FDB, QStringLiteral("HideCompletedLinks") + QString::number(i),
                    FHideCompleted[size_t(i)] ? QStringLiteral("1") : QStringLiteral("0"), 0);
    FillList();
    // FillList returns early when a fill is already running, so the numbers are brought up to date
    // here as well.
    UpdateCaptions();
}

void TLinksFrame::OpenSelected() {
    const auto items = SelectedItems();
    if (items.empty()) {
        // With nothing selected, opening turns into adding a link, just as a double click on empty
        // space does.
        if (AddBtn->isEnabled()) LinkItems();
        return;
    }
    auto* main = ShellMainWindow();
    if (!main) return;
    for (TVexaItem* item : items) main->EditItem(item->idItem(), int(item->ItemType()), FDeleted, QString(), nullptr);
}

void TLinksFrame::GoToItem() {
    TVexaItem* item = FModel->ItemOf(ItemsVT->currentIndex());
    auto* main = ShellMainWindow();
    if (!item || !main) return;
    if (FDeleted)
        main->SelectRecord(miTrash, item->idItem(), QString());
    else
        main->SelectRecord(item->idItem());
    main->Widget()->raise();
    main->Widget()->activateWindow();
}

// Deletes the selected items themselves, not just their links. Shift, or the trash view, deletes
// them for good; otherwise they go to the trash.
void TLinksFrame::DeleteItems(bool Shift) {
    const std::vector<TVexaItem*> items = SelectedItems();
    if (items.empty()) return;
    if (!FDeleted)
        for (TVexaItem* item : items)
            if (item->GetStatusReadOnly()) {
                ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
                return;
            }
    const bool toTrash = !Shift && !FDeleted;
    const bool yes =
        ShowMessageBoxOwned(this, GetLangStr(8501), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (!yes) return;
    QStringList ids;
    for (TVexaItem* item : items) ids << QString::number(item->idItem());
    // The last question is asked before the transaction is opened, so no write is held open while
    // the user makes up their mind.
    if (!AskCancelInvitationsForIDs(*FDB, ids.join(u','))) return;

    const auto loader = MailMessageLoader();
    TWriteTransaction tr(*FDB);
    for (TVexaItem* item : items) {
        if (item->ItemType() != itMessage) {
            item->List().DeleteItem(item->idItem(), toTrash, true);
            continue;
        }
        const qint64 account = loader ? loader->MessageAccountID(*item) : 0;
        const qint64 folder = loader ? loader->MessageFolderID(*item) : 0;
        if (toTrash) {
            // Each mail account has its own folder for deleted messages, so it is looked up for
            // the message's account and the message is moved there, first in the database and then
            // through the loader.
            const qint64 deletedFolder = FDB->ReadFieldAsInt64(
                QStringLiteral("select DelFolder from MailAccountView where idAccount=:P0"), account);
            MoveMessageToFolder(*FDB, item->idItem(), deletedFolder);
            if (loader) loader->SeenAndMoveMessages(*FDB, account, {item->idItem()}, folder, deletedFolder);
        } else {
            DeleteMessageRow(*FDB, item->idItem());
            if (loader)
                loader->ChangeFlags(*FDB, account, {item->idItem()}, QStringLiteral("\\Deleted"), true);
        }
    }
    tr.Commit();
    // The rows go before the items: the model holds pointers into the lists, and the loop below
    // deletes what they point at.
    FModel->RemoveItems(items);
    // The lists no longer hold the deleted items.
    for (TVexaItem* item : items) {
        TVexaItemList& list = item->List();
        const qsizetype at = list.IndexOf(item);
        if (at >= 0) list.Delete(at);
    }
    // The lists have shrunk without a new load, so the old numbers are cleared first; otherwise
    // mail and trash would be added on top of them.
    CountRelatedItems(true);
    UpdateCaptions();
    UpdateButtons();
}

// Ends the panel's work and can be called before the destructor, which calls it again. The second
// time the model has no fields, so the column layout is not saved twice.
void TLinksFrame::Done() {
    // Only a layout that was shown is saved (no view is made here).
    if (FModel && !FModel->Fields().isEmpty())
        if (TView* view = FColumns->View(FModel->Kind()))
            if (ItemsVT->header()->count() == view->Fields().Count()) SaveColumnsToView(ItemsVT->header(), *view);
    if (FModel) FModel->SetColumns(lvkAll, {}, {});
    FCancelSearch = true;
    // The searches were given this panel and the database, so they are destroyed while both still
    // exist, and before the lists go.
    FMailSearchThread.reset();
    FreeOldMailSearches(true);
    // The rows are cleared before the lists, as they point at items the lists own.
    if (FModel) FModel->Clear();
    ClearLists();
    FItem = nullptr;
}
