#include "modules/tags/SelLinksDlg.h"
#include "modules/tags/TagsRegistration.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/BaseTask.h"
#include "core/items/Contact.h"
#include "core/items/ItemLinks.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/Trash.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItem.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "modules/tags/LinkColumnsView.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

std::function<bool(QWidget* Owner, TVexaItem& Item)> TSelLinksDialog::FEditModal;

namespace {

constexpr int SelLinksModuleRole = Qt::UserRole;
constexpr int SelLinksObjectRole = Qt::UserRole + 1;
// Mail nodes carry no item: their kind (1 account, 2 folder) and id.
constexpr int SelLinksMailKindRole = Qt::UserRole + 2;
constexpr int SelLinksMailIDRole = Qt::UserRole + 3;
// Rows between the checks of the fill's progress, and the time after
// which the rows so far are shown.
constexpr int SelLinksProgressRows = 100;
constexpr qint64 SelLinksRefreshMs = 200;
constexpr int SelLinksModuleTexts[7] = {582, 121, 122, 123, 124, 127, 128};

TItemTypeSet SelLinksKinds(int Module) {
    switch (Module) {
    case 1: return ItemTypeSetOf(itTask);
    case 2: return ItemTypeSetOf(itToDo);
    case 3: return ItemTypeSetOf(itNote) | ItemTypeSetOf(itNoteTab);
    case 4: return ItemTypeSetOf(itContact);
    case 5: return ItemTypeSetOf(itMessage);
    case 6: return ItemTypeSetOf(itPassEntry);
    default:
        return ItemTypeSetOf(itContact) | ItemTypeSetOf(itContGroup) | ItemTypeSetOf(itNote) |
               ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo) | ItemTypeSetOf(itNoteTab) |
               ItemTypeSetOf(itMessage) | ItemTypeSetOf(itPassEntry);
    }
}

// Kinds a module node is offered for (contacts count their groups too).
TItemTypeSet SelLinksCountedKinds(int Module) {
    return Module == 4 ? ItemTypeSetOf(itContact) | ItemTypeSetOf(itContGroup) : SelLinksKinds(Module);
}

TVexaItem* SelLinksObject(const QTreeWidgetItem* Node) {
    return Node ? reinterpret_cast<TVexaItem*>(Node->data(0, SelLinksObjectRole).value<quintptr>()) : nullptr;
}

int SelLinksLevel(const QTreeWidgetItem* Node) {
    int level = 0;
    for (const QTreeWidgetItem* p = Node ? Node->parent() : nullptr; p; p = p->parent()) ++level;
    return level;
}

} // namespace

QString LinkNamesText(const QStringList& Names) {
    QStringList parts;
    for (const QString& name : Names) {
        if (name.contains(u',') || name.contains(u'"')) {
            QString quoted = name;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << u'"' + quoted + u'"';
        } else {
            parts << name;
        }
    }
    return parts.join(u',');
}

qint64 SelectedIDOfLink(const QString& Link) {
    if (Link.isEmpty()) return 0;
    bool ok = false;
    if (GetItemLinkType(Link) == itNote) {
        const QString anchor = GetItemLinkAnchorID(Link);
        if (!anchor.isEmpty()) {
            const qint32 id = anchor.toInt(&ok);
            return ok ? id : 0;
        }
        const QString page = GetItemLinkSubID(Link);
        if (!page.isEmpty()) {
            const qint64 id = page.toLongLong(&ok);
            return ok ? id : 0;
        }
    }
    return GetItemLinkID(Link);
}

QString TSelLinksDialog::DisplayName(TVexaItem& Item) {
    if (Item.ItemType() == itNoteTab) {
        TNote* note = static_cast<TNoteTab&>(Item).Note();
        return (note ? note->Subject() : QString()) + QStringLiteral(" (") + Item.Subject() + u')';
    }
    return Item.Subject();
}

TSelLinksDialog::TSelLinksDialog(QWidget* Owner, TDB& DB) : TParentModalForm(Owner), FDB(&DB) {
    setObjectName(QStringLiteral("SelLinksDialog"));
    setWindowTitle(GetLangStr(10470));
    resize(888, 391);
    FColumns = std::make_unique<TLinkColumns>(DB, TLinkColumnsOwner::Picker);

    auto* splitter = new QSplitter(this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(GetLangStr(581), left));
    LookInVT = new QTreeWidget(left);
    LookInVT->setHeaderHidden(true);
    LookInVT->installEventFilter(this);
    leftLayout->addWidget(LookInVT);
    auto* right = new QWidget(splitter);
    right->setMinimumSize(300, 100);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(GetLangStr(584), right));
    FindCB = new QLineEdit(right);
    FindCB->setPlaceholderText(GetLangStr(513));
    FindCB->installEventFilter(this);
    findRow->addWidget(FindCB, 1);
    Label1 = new QLabel(GetLangStr(570), right);
    findRow->addWidget(Label1);
    DateRangeCB = new QComboBox(right);
    // The two ranges: a year back and ten ahead, or every event.
    QStringList ranges = GetLangStr(579).split(QRegularExpression(QStringLiteral("[|\r\n]+")), Qt::SkipEmptyParts);
    while (ranges.size() < 2) ranges << QString::number(ranges.size() + 1);
    DateRangeCB->addItems(ranges.mid(0, 2));
    findRow->addWidget(DateRangeCB);
    rightLayout->addLayout(findRow);
    ItemsVT = new QTreeView(right);
    ItemsVT->setUniformRowHeights(true);
    ItemsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemsVT->installEventFilter(this);
    FModel = new TLinkItemsModel(*FColumns, this);
    SetUpLinkItemsTree(ItemsVT, *FModel, *FColumns);
    ItemsVT->viewport()->installEventFilter(this);
    ItemsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ItemsVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateOKBtn(); });
    rightLayout->addWidget(ItemsVT, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({163, 725});

    OKBtn = new QPushButton(GetLangStr(10), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(GetLangStr(11), this);
    DetailsBtn = new QPushButton(GetLangStr(37), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DetailsBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    ItemsPM = new QMenu(this);
    Details = new QAction(GetLangStr(37), this);
    ItemsPM->addAction(Details);
    ItemsPM->addSeparator();
    ModulesMI = ItemsPM->addMenu(GetLangStr(583));
    ResFieldsPM = new QMenu(this);
    connect(Details, &QAction::triggered, this, [this] { DetailsExecute(); });
    connect(DetailsBtn, &QPushButton::clicked, this, [this] { DetailsExecute(); });
    connect(ModulesMI, &QMenu::aboutToShow, this, [this] { ModulesMIPopup(); });
    connect(ItemsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        Details->setEnabled(ItemsVT->currentIndex().isValid());
        ItemsPM->popup(ItemsVT->viewport()->mapToGlobal(Pos));
    });
    connect(ItemsVT->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        ResFieldsPMPopup();
        ResFieldsPM->popup(ItemsVT->header()->mapToGlobal(Pos));
    });

    ShowItemsTimer = new QTimer(this);
    ShowItemsTimer->setSingleShot(true);
    ShowItemsTimer->setInterval(200);
    connect(ShowItemsTimer, &QTimer::timeout, this, [this] {
        if (FLoading) {
            FCancelSearch = true;
            return;
        }
        ShowItems(false, true);
        ItemsVT->clearSelection();
        ItemsVT->setCurrentIndex({});
        // A container that is itself an item is offered as the list's row.
        QTreeWidgetItem* node = LookInVT->currentItem();
        TVexaItem* object = SelLinksObject(node);
        if (object && (object->ItemType() == itContGroup ||
                       ((object->ItemType() == itToDo || object->ItemType() == itNote) && SelLinksLevel(node) >= 3))) {
            const QModelIndex row = FModel->IndexOfItem(object->idItem());
            if (row.isValid())
                ItemsVT->selectionModel()->setCurrentIndex(
                    row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        UpdateOKBtn();
    });
    connect(LookInVT, &QTreeWidget::currentItemChanged, this, [this] { LookInFocusChanged(); });
    connect(LookInVT, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Node) { AddLookInChildren(Node); });
    connect(LookInVT, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (OKBtn->isEnabled()) OKBtnClick();
    });
    connect(FindCB, &QLineEdit::textChanged, this, [this] { ShowItems(false, false); });
    connect(DateRangeCB, &QComboBox::currentIndexChanged, this, [this] {
        FEvents.reset();
        ShowItemsTimer->stop();
        ShowItems(false, true);
    });
    connect(ItemsVT, &QTreeView::doubleClicked, this, [this] {
        if (OKBtn->isEnabled()) OKBtnClick();
    });
    connect(ItemsVT->header(), &QHeaderView::sectionClicked, this, [this](int Section) {
        TView* view = FColumns->View(FModel->Kind());
        if (!view || Section < 0 || Section >= view->Fields().Count()) return;
        ApplyHeaderClick(ItemsVT, *view, Section, QApplication::keyboardModifiers(), false);
        FModel->SortRows();
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

TSelLinksDialog::~TSelLinksDialog() = default;

void TSelLinksDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    if (Settings::SelLinks::Maximized.Get()) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else if (Settings::SelLinks::Width.Get() >= 0 && Settings::SelLinks::Height.Get() >= 0) {
        QSize size(Settings::SelLinks::Width.Get(), Settings::SelLinks::Height.Get());
        // Never larger than the screen the dialog is on.
        if (QScreen* screen = this->screen()) size = size.boundedTo(screen->availableSize());
        resize(size);
    }
    QTimer::singleShot(0, this, [this] { Activate(); });
}

void TSelLinksDialog::changeEvent(QEvent* Event) {
    TParentModalForm::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) Activate();
}

bool TSelLinksDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (ItemsVT && Watched == ItemsVT->viewport()) {
        if (Event->type() == QEvent::MouseMove)
            ShowLinkItemHint(*FDB, ItemsVT, *FModel, static_cast<QMouseEvent*>(Event)->position().toPoint(), false,
                             true);
        else if (Event->type() == QEvent::Leave)
            HideItemHint();
        return TParentModalForm::eventFilter(Watched, Event);
    }
    if (Event->type() == QEvent::FocusIn) {
        FLastFocusedLookIn = Watched == LookInVT;
        UpdateOKBtn();
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

void TSelLinksDialog::done(int Result) {
    SaveSettings();
    TParentModalForm::done(Result);
}

void TSelLinksDialog::SaveSettings() {
    if (TView* view = FColumns->View(FModel->Kind()))
        if (ItemsVT->header()->count() == view->Fields().Count() && view->Fields().Count() > 0)
            SaveColumnsToView(ItemsVT->header(), *view);
    const bool maximized = isMaximized();
    Settings::SelLinks::Maximized = maximized;
    if (!maximized) {
        Settings::SelLinks::Width = width();
        Settings::SelLinks::Height = height();
    }
}

// --- The Look-in tree -------------------------------------------------------

void TSelLinksDialog::Activate() {
    // Later activations (after the editor, the column dialog, a warning)
    // keep what the first one made.
    if (FActivated) return;
    FActivated = true;
    FAllItems = std::make_unique<TAllItemList>(*FDB);
    FContactGroupsList = std::make_unique<TContactList>(*FDB, true);
    FContactGroupsList->SetLoadPrivate(!HidePrivateItems(itContGroup));
    FContactGroupsList->LoadAll();
    FPasswordGroupsList = std::make_unique<TPassGroupList>(*FDB);
    FPasswordGroupsList->SetLoadPrivate(!HidePrivateItems(itPassEntry));
    FPasswordGroupsList->LoadAll();
    FillLookIn();
    ShowItemsTimer->stop();
    ShowItems(false, true);
    if (FSelected != 0) {
        const QModelIndex row = FModel->IndexOfItem(FSelected);
        if (row.isValid()) {
            ItemsVT->selectionModel()->setCurrentIndex(row,
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            ItemsVT->scrollTo(row);
        }
    }
    UpdateOKBtn();
}

void TSelLinksDialog::FillLookIn() {
    const QSignalBlocker block(LookInVT);
    LookInVT->clear();
    auto* all = new QTreeWidgetItem(LookInVT, {GetLangStr(582)});
    all->setData(0, SelLinksModuleRole, 0);
    for (int module = 1; module <= 6; ++module) {
        if (!ModuleEnabled[size_t(module)].load()) continue;
        // Mail is listed once the mail part can load messages.
        if (module == 5 && !MailMessageLoader()) continue;
        if (CountItems(*FDB, SelLinksCountedKinds(module), false, true) == 0) continue;
        auto* node = new QTreeWidgetItem(all, {GetLangStr(SelLinksModuleTexts[module])});
        node->setData(0, SelLinksModuleRole, module);
        if (TImageList* images = MainImageList(TMainImageList::TableIL))
            if (20 + module < images->Count()) node->setIcon(0, images->Icon(20 + module));
        bool expandable = module >= 2;
        if (module == 4) expandable = FContactGroupsList->Count() > 0;
        if (module == 6) expandable = FPasswordGroupsList->Count() > 0;
        if (expandable) node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    all->setExpanded(true);
    QTreeWidgetItem* start = all;
    for (int i = 0; i < all->childCount(); ++i)
        if (all->child(i)->data(0, SelLinksModuleRole).toInt() == FModule) start = all->child(i);
    LookInVT->setCurrentItem(start);
}

void TSelLinksDialog::AddLookInChildren(QTreeWidgetItem* Node) {
    if (!Node || Node->childCount() > 0 || SelLinksLevel(Node) == 0) return;
    const int module = Node->data(0, SelLinksModuleRole).toInt();
    TVexaItem* parent = SelLinksObject(Node);
    const auto add = [&](TVexaItem* Object, const QString& Text, bool Expandable) {
        auto* child = new QTreeWidgetItem(Node, {Text});
        child->setData(0, SelLinksModuleRole, module);
        child->setData(0, SelLinksObjectRole, QVariant::fromValue(quintptr(Object)));
        if (Expandable) child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        // Notes and password groups show their note icon.
        int icon = -1;
        if (Object->ItemType() == itNote) icon = static_cast<TNote*>(Object)->IconIndex();
        if (Object->ItemType() == itPassGroup && Settings::Passwords::ShowIcon.Get())
            icon = static_cast<TPassGroup*>(Object)->IconIndex();
        if (TImageList* images = icon >= 0 ? MainImageList(TMainImageList::NotesIL) : nullptr)
            if (icon < images->Count()) child->setIcon(0, images->Icon(icon));
    };
    const auto hasChildIn = [](TVexaItemList& List, qint64 ID) {
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List.Get(i)->idParent() == ID && List.Get(i)->idItem() != ID) return true;
        return false;
    };
    // Children of an item container: the items of its list below it.
    const auto addChildren = [&](TVexaItemList& List, qint64 ParentID, const std::function<bool(TVexaItem&)>& Root) {
        for (qsizetype i = 0; i < List.Count(); ++i) {
            TVexaItem* item = List.Get(i);
            const bool below = Root ? Root(*item) : item->idParent() == ParentID;
            if (!below) continue;
            const QString text = item->ItemType() == itToDo ? static_cast<TBaseTask*>(item)->Title() : item->Subject();
            add(item, text, hasChildIn(List, item->idItem()));
        }
    };
    switch (module) {
    case 2: {
        TToDoList& todos = static_cast<TToDoList&>(*ListOfModule(2));
        if (!parent) {
            TToDoListInfoList& lists = FColumns->GetToDoLists();
            for (qsizetype i = 0; i < lists.Count(); ++i) {
                TVexaItem* list = lists.Get(i);
                bool used = false;
                for (qsizetype k = 0; k < todos.Count() && !used; ++k)
                    used = static_cast<TToDo*>(todos.Get(k))->idList() == list->idItem();
                if (used) add(list, list->Subject(), true);
            }
        } else if (parent->ItemType() == itToDoList) {
            addChildren(todos, 0, [&](TVexaItem& t) {
                return t.idParent() == 0 && static_cast<TToDo&>(t).idList() == parent->idItem();
            });
        } else {
            addChildren(todos, parent->idItem(), {});
        }
        break;
    }
    case 3: {
        TNoteList& notes = static_cast<TNoteList&>(*ListOfModule(3));
        if (!parent) {
            TNoteTreeInfoList& trees = FColumns->GetNoteTrees();
            for (qsizetype i = 0; i < trees.Count(); ++i) {
                TVexaItem* tree = trees.Get(i);
                bool used = false;
                for (qsizetype k = 0; k < notes.Count() && !used; ++k)
                    used = static_cast<TNote*>(notes.Get(k))->idTree() == tree->idItem();
                if (used) add(tree, tree->Subject(), true);
            }
        } else if (parent->ItemType() == itNoteTree) {
            addChildren(notes, 0, [&](TVexaItem& n) {
                return n.idParent() == 0 && static_cast<TNote&>(n).idTree() == parent->idItem();
            });
        } else {
            addChildren(notes, parent->idItem(), {});
        }
        break;
    }
    case 4: addChildren(*FContactGroupsList, parent ? parent->idItem() : 0, {}); break;
    case 5: AddMailChildren(Node); break;
    case 6: addChildren(*FPasswordGroupsList, parent ? parent->idItem() : 0, {}); break;
    default: break;
    }
}

void TSelLinksDialog::AddMailChildren(QTreeWidgetItem* Node) {
    const auto add = [&](int Kind, qint64 ID, const QString& Text, bool Expandable) {
        auto* child = new QTreeWidgetItem(Node, {Text});
        child->setData(0, SelLinksModuleRole, 5);
        child->setData(0, SelLinksMailKindRole, Kind);
        child->setData(0, SelLinksMailIDRole, ID);
        if (Expandable) child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        else child->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    };
    const auto hasChildren = [](const IMailMessageLoader::TAccount& Account, qint64 idFolder) {
        return std::any_of(Account.Folders.begin(), Account.Folders.end(),
                           [&](const IMailMessageLoader::TFolder& F) { return F.idParent == idFolder; });
    };
    bool isAccount = false;
    const qint64 id = MailNodeID(Node, isAccount);
    if (id == 0) {
        // The accounts are read again whenever the mail node opens.
        const auto loader = MailMessageLoader();
        FAccountsList = loader ? loader->AccountsWithFolders(*FDB) : std::vector<IMailMessageLoader::TAccount>{};
        for (const auto& account : FAccountsList) add(1, account.ID, account.Name, !account.Folders.empty());
        return;
    }
    QTreeWidgetItem* accountNode = Node;
    while (accountNode && accountNode->data(0, SelLinksMailKindRole).toInt() != 1) accountNode = accountNode->parent();
    if (!accountNode) return;
    const qint64 idAccount = accountNode->data(0, SelLinksMailIDRole).toLongLong();
    for (const auto& account : FAccountsList) {
        if (account.ID != idAccount) continue;
        const qint64 parent = isAccount ? 0 : id;
        for (const auto& folder : account.Folders)
            if (folder.idParent == parent) add(2, folder.ID, folder.Name, hasChildren(account, folder.ID));
    }
}

qint64 TSelLinksDialog::MailNodeID(const QTreeWidgetItem* Node, bool& IsAccount) {
    const int kind = Node ? Node->data(0, SelLinksMailKindRole).toInt() : 0;
    IsAccount = kind == 1;
    return kind == 0 ? 0 : Node->data(0, SelLinksMailIDRole).toLongLong();
}

int TSelLinksDialog::CurrentModule() const {
    const QTreeWidgetItem* node = LookInVT->currentItem();
    return node ? node->data(0, SelLinksModuleRole).toInt() : 0;
}

qint64 TSelLinksDialog::CurrentContainer() const {
    const QTreeWidgetItem* node = LookInVT->currentItem();
    if (SelLinksLevel(node) < 2) return 0;
    bool isAccount = false;
    if (const qint64 mail = MailNodeID(node, isAccount)) return mail;
    TVexaItem* object = SelLinksObject(node);
    return object ? object->idItem() : 0;
}

bool TSelLinksDialog::FocusModule(int Module) {
    QTreeWidgetItem* all = LookInVT->topLevelItem(0);
    if (!all) return false;
    if (Module == 0) {
        LookInVT->setCurrentItem(all);
        return true;
    }
    for (int i = 0; i < all->childCount(); ++i)
        if (all->child(i)->data(0, SelLinksModuleRole).toInt() == Module) {
            LookInVT->setCurrentItem(all->child(i));
            return true;
        }
    return false;
}

void TSelLinksDialog::LookInFocusChanged() {
    if (TView* view = FColumns->View(FModel->Kind()))
        if (ItemsVT->header()->count() == view->Fields().Count() && view->Fields().Count() > 0)
            SaveColumnsToView(ItemsVT->header(), *view);
    const int module = CurrentModule();
    FCancelSearch = true;
    ShowItemsTimer->start();
    Label1->setVisible(module == 0 || module == 1);
    DateRangeCB->setVisible(module == 0 || module == 1);
    UpdateOKBtn();
}

// --- The list ---------------------------------------------------------------

TVexaItemList* TSelLinksDialog::ListOfModule(int Module) {
    TVexaItemList* list = nullptr;
    TItemType kind = itContact;
    switch (Module) {
    case 1: return &Events();
    case 2:
        list = &FColumns->GetToDosView().ToDos();
        kind = itToDo;
        break;
    case 3:
        list = &FColumns->GetNotesView().Notes();
        kind = itNote;
        break;
    case 4: list = &FColumns->GetContactView().Contacts(); break;
    case 5: {
        if (!FMessages)
            if (const auto loader = MailMessageLoader()) {
                FMessages = loader->NewMessageList(*FDB);
                FMessages->LoadAll();
            }
        return FMessages.get();
    }
    case 6:
        list = &FColumns->GetPassView().Entries();
        kind = itPassEntry;
        break;
    default: return nullptr;
    }
    // Each module's list is loaded once per dialog, on first need.
    if (!FLoadedModules.contains(Module)) {
        FLoadedModules.insert(Module);
        list->SetLoadPrivate(!HidePrivateItems(kind));
        list->Clear();
        list->LoadAll();
    }
    return list;
}

TTaskList& TSelLinksDialog::Events() {
    const int range = DateRangeCB->currentIndex();
    if (!FEvents || FEventsRange != range) {
        FEvents = std::make_unique<TTaskList>(*FDB);
        FEvents->SetLoadPrivate(!HidePrivateItems(itTask));
        FEventsRange = range;
        if (range == 1) {
            FEvents->LoadAll();
        } else {
            const TDateTime today = TDateTime::Today();
            FEvents->LoadTimeInterval(TDateTime(today.Value() - 365), TDateTime(today.Value() + 3650),
                                      ItemTypeSetOf(itTask));
        }
    }
    return *FEvents;
}

QList<qint64> TSelLinksDialog::MemberIDs(qint64 Group) {
    auto it = FMembers.find(Group);
    if (it != FMembers.end()) return it.value();
    QList<qint64> ids;
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0"));
    q.Params()[0].SetAsInt64(Group);
    q.ExecQuery();
    while (!q.Eof()) {
        ids << q.Fields(0).AsInt64();
        q.Next();
    }
    q.Close();
    FMembers.insert(Group, ids);
    return ids;
}

TVexaItem* TSelLinksDialog::Resolve(const TDeletedItem& Row) {
    switch (Row.ItemType) {
    case itContact: return ListOfModule(4)->FindItem(Row.idItem);
    case itContGroup: return FContactGroupsList->FindItem(Row.idItem);
    case itNote: return ListOfModule(3)->FindItem(Row.idItem);
    case itTask: return Events().FindItem(Row.idItem);
    case itToDo: return ListOfModule(2)->FindItem(Row.idItem);
    case itNoteTab: {
        auto* note = static_cast<TNote*>(ListOfModule(3)->FindItem(Row.idParent));
        if (!note) return nullptr;
        if (note->Tabs().Count() == 0) note->LoadTabs(false);
        return note->Tabs().FindItem(Row.idItem);
    }
    case itMessage: {
        TVexaItemList* messages = ListOfModule(5);
        return messages ? messages->FindItem(Row.idItem) : nullptr;
    }
    case itPassEntry: return ListOfModule(6)->FindItem(Row.idItem);
    default: return nullptr;
    }
}

bool TSelLinksDialog::InContainer(TVexaItem& Item, qint64 Container) {
    switch (Item.ItemType()) {
    case itContact: return MemberIDs(Container).contains(Item.idItem());
    case itContGroup: return Item.HasParent(Container);
    case itNote: return Item.HasParent(Container) || static_cast<TNote&>(Item).idTree() == Container;
    case itToDo: return Item.HasParent(Container) || static_cast<TToDo&>(Item).idList() == Container;
    case itPassEntry: return MemberIDs(Container).contains(Item.idItem());
    case itMessage: {
        const auto loader = MailMessageLoader();
        if (!loader) return false;
        const qint64 folder = loader->MessageFolderID(Item);
        // Container 1 is the pseudo account's: its folders, not account id 1.
        if (Container == 1) {
            for (const auto& account : FAccountsList)
                if (account.ID == 1)
                    for (const auto& f : account.Folders)
                        if (f.ID == folder) return true;
            return false;
        }
        return folder == Container || loader->MessageAccountID(Item) == Container;
    }
    default: return false;
    }
}

void TSelLinksDialog::ShowItems(bool KeepFocused, bool Columns) {
    ShowItemsTimer->stop();
    if (FLoading) {
        FCancelSearch = true;
        return;
    }
    FLoading = true;
    TVexaItem* focused = FModel->ItemOf(ItemsVT->currentIndex());
    const qint64 keepID = focused ? focused->idItem() : 0;
    UpdateOKBtn();
    if (Columns) BuildColumns();
    while (!Fill(KeepFocused, keepID)) {
    }
    FModel->SortRows();
    // Only the groups: a full expansion lays out every row.
    for (const QModelIndex& group : FModel->GroupRows()) ItemsVT->setExpanded(group, true);
    if (keepID != 0) {
        const QModelIndex row = FModel->IndexOfItem(keepID);
        if (row.isValid())
            ItemsVT->selectionModel()->setCurrentIndex(row,
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    FLoading = false;
    UpdateOKBtn();
}

void TSelLinksDialog::BuildColumns() {
    const auto kind = TLinkViewKind(CurrentModule());
    if (kind == lvkNotes) {
        // The picker's notes show their kind icon first.
        TFieldList& fields = FColumns->GetNotesView().Fields();
        if (fields.IndexOfField(501) < 0) {
            TField* f = fields.InsertNew(0);
            f->SetidField(501);
            f->SetVisible(true);
            f->SetWidth(28);
            for (qsizetype i = 0; i < fields.Count(); ++i) fields.Get(i)->SetIndex(qint32(i));
        }
    }
    if (kind == lvkAll) {
        // A layout still the shipped one gains the events' location as its third column.
        TSearchView& all = FColumns->GetAllItemsView();
        TFieldList& fields = all.Fields();
        if (fields.Count() > 2 && fields.Get(2)->idParent() == 0 && fields.Get(2)->idField() != 2304 &&
            fields.IndexOfField(2304) < 0) {
            TField* f = fields.InsertNew(2);
            f->SetidField(2304);
            f->SetVisible(true);
            f->SetWidth(110);
            for (qsizetype i = 0; i < fields.Count(); ++i) fields.Get(i)->SetIndex(qint32(i));
            all.Store();
        }
    }
    if (FColumns->View(kind))
        BuildLinkColumns(ItemsVT, *FColumns, *FModel, kind);
    else
        FModel->SetColumns(kind, {1002}, {TSearchView::GetName(1002).toUpper()});
}

void TSelLinksDialog::DetailsExecute() {
    TVexaItem* item = FModel->ItemOf(ItemsVT->currentIndex());
    if (!item) return;
    bool changed = false;
    if (FEditModal) {
        changed = FEditModal(this, *item);
    } else if (auto* main = ShellMainWindow()) {
        if (item->ItemType() == itNoteTab) {
            TNote* note = static_cast<TNoteTab*>(item)->Note();
            if (note) changed = main->EditItemModal(note->idItem(), itNote, false, QString::number(item->idItem()));
        } else {
            // Events go through the calendar's editor, which asks occurrence or series.
            changed = main->EditItemModal(item->idItem(), int(item->ItemType()), false, QString());
        }
    }
    if (changed) ShowItems(true, false);
}

void TSelLinksDialog::ModulesMIPopup() {
    ModulesMI->clear();
    auto* group = new QActionGroup(ModulesMI);
    const int current = CurrentModule();
    for (int module = 0; module <= 6; ++module) {
        if (module > 0 && !ModuleEnabled[size_t(module)].load()) continue;
        if (module == 5 && !MailMessageLoader()) continue;
        QAction* entry = ModulesMI->addAction(GetLangStr(SelLinksModuleTexts[module]));
        entry->setCheckable(true);
        entry->setChecked(module == current);
        entry->setData(module);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, module] {
            FocusModule(module);
            ShowItems(false, FModel->Kind() != TLinkViewKind(CurrentModule()));
        });
    }
}

void TSelLinksDialog::ResFieldsPMPopup() {
    const TLinkViewKind kind = FModel->Kind();
    FillLinkFieldsMenu(
        ResFieldsPM, *FColumns, kind,
        [this, kind](qint32 idField) { LinkFieldMenuItemClick(ItemsVT, *FColumns, kind, idField); },
        [this, kind] {
            if (CustomizeLinkColumns(this, ItemsVT, *FColumns, kind)) ShowItems(false, true);
        });
}

bool TSelLinksDialog::Fill(bool KeepFocused, qint64 KeepID) {
    FCancelSearch = false;
    ++FFillPasses;
    const int module = CurrentModule();
    const qint64 container = CurrentContainer();
    FAllItems->LoadPrivate = !AllModulesHidePrivate();
    FAllItems->Load(SelLinksKinds(module), false, true);
    QCoreApplication::processEvents();
    if (FCancelSearch) return false;

    // Rows kept for the container: events and note pages stay.
    std::vector<const TDeletedItem*> rows;
    rows.reserve(size_t(FAllItems->Count()));
    for (qsizetype i = 0; i < FAllItems->Count(); ++i) {
        const TDeletedItem* row = FAllItems->Get(i);
        if (container != 0 && row->ItemType != itTask && row->ItemType != itNoteTab && row->idItem != container) {
            TVexaItem* item = Resolve(*row);
            if (!item || !InContainer(*item, container)) continue;
        }
        rows.push_back(row);
    }
    FModel->Clear();
    const QString search = FindCB->text().toUpper();


    // Once per fill: each series' earliest start, and the pages of each note.
    TTaskList* events = (SelLinksKinds(module) & ItemTypeSetOf(itTask)) ? &Events() : nullptr;
    QHash<qint64, double> earliest;
    QHash<qint64, std::vector<TTask*>> occurrences;
    if (events)
        for (qsizetype i = 0; i < events->Count(); ++i) {
            auto* t = static_cast<TTask*>(events->Get(i));
            if (t->idParent() == 0 || t->Repeating() >= 2) continue;
            const double start = t->StartTime().Value();
            auto it = earliest.find(t->idParent());
            if (it == earliest.end() || start < it.value()) earliest.insert(t->idParent(), start);
        }
    QHash<qint64, std::vector<const TDeletedItem*>> pages;
    QHash<qint64, std::vector<const TDeletedItem*>> seriesRows;
    for (const TDeletedItem* row : rows) {
        if (row->ItemType == itNoteTab) pages[row->idParent].push_back(row);
        if (row->ItemType == itTask && row->idParent != 0) seriesRows[row->idParent].push_back(row);
    }
    QSet<qint64> seen;
    qint64 tick = QDateTime::currentMSecsSinceEpoch();
    int shownCount = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i % SelLinksProgressRows == 0 && QDateTime::currentMSecsSinceEpoch() - tick > SelLinksRefreshMs) {
            const int now = FModel->TopCount();
            if (now != shownCount) FModel->Publish();
            QCoreApplication::processEvents();
            if (FCancelSearch) return false;
            tick = QDateTime::currentMSecsSinceEpoch();
            shownCount = now;
        }
        const TDeletedItem* row = rows[i];
        if (row->ItemType == itNoteTab) continue; // listed below their notes
        TVexaItem* item = Resolve(*row);
        if (!item) continue;
        const bool matches = search.isEmpty() || item->GetFullText().toUpper().contains(search) ||
                             (KeepFocused && item->idItem() == KeepID);
        if (!matches) continue;
        if (item->ItemType() == itTask && static_cast<TTask*>(item)->Repeating() == 1) {
            // A series is listed once, under its first loaded occurrence.
            auto* task = static_cast<TTask*>(item);
            const qint64 series = task->idParent();
            if (seen.contains(series)) continue;
            if (task->StartTime().Value() > earliest.value(series, task->StartTime().Value())) continue;
            seen.insert(series);
            const int top = FModel->AddTop(item);
            for (const TDeletedItem* other : seriesRows.value(series)) {
                if (other == row) continue;
                auto* occurrence = static_cast<TTask*>(Events().FindItem(other->idItem));
                if (occurrence && occurrence != task && occurrence->Repeating() == 1) FModel->AddChild(top, occurrence);
            }
            continue;
        }
        const int top = FModel->AddTop(item);
        if (item->ItemType() == itNote)
            for (const TDeletedItem* page : pages.value(item->idItem()))
                if (TVexaItem* p = Resolve(*page)) FModel->AddChild(top, p);
    }
    return true;
}

// --- OK ---------------------------------------------------------------------

void TSelLinksDialog::SetMultiple(bool Multiple, bool IntoText) {
    FMultiple = Multiple;
    FIntoText = IntoText;
    ItemsVT->setSelectionMode(Multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TSelLinksDialog::UpdateOKBtn() {
    DetailsBtn->setEnabled(ItemsVT->currentIndex().isValid());
    Details->setEnabled(DetailsBtn->isEnabled());
    QTreeWidgetItem* node = LookInVT->currentItem();
    TVexaItem* object = SelLinksObject(node);
    if (LookInVT->hasFocus() && object && SelLinksLevel(node) >= 2 &&
        (object->ItemType() == itContGroup || object->ItemType() == itNote || object->ItemType() == itToDo)) {
        OKBtn->setEnabled(true);
        return;
    }
    OKBtn->setEnabled(ItemsVT->currentIndex().isValid());
}

std::vector<TVexaItem*> TSelLinksDialog::ChosenItems() const {
    if (FSelectedItem) return {FSelectedItem};
    std::vector<TVexaItem*> chosen;
    QModelIndexList rows = ItemsVT->selectionModel()->selectedRows();
    // Tree order: the rows as the list shows them.
    const std::vector<TVexaItem*> order = FModel->Items();
    for (TVexaItem* item : order) {
        const QModelIndex index = FModel->IndexOfItem(item->idItem());
        if (ItemsVT->selectionModel()->isRowSelected(index.row(), index.parent())) chosen.push_back(item);
        if (FIntoText && int(chosen.size()) == IntoTextLimit) break;
    }
    return chosen;
}

void TSelLinksDialog::OKBtnClick() {
    if (FIntoText && ItemsVT->selectionModel()->selectedRows().size() > IntoTextLimit) {
        const bool ok =
            ShowMessageBoxOwned(this, GetLangStr(597), GetLangStr(81), MB_OKCANCEL | MB_ICONWARNING) == IDOK;
        if (!ok) return;
    }
    FSelectedItem = nullptr;
    QTreeWidgetItem* node = LookInVT->currentItem();
    TVexaItem* object = SelLinksObject(node);
    if (FLastFocusedLookIn && object && SelLinksLevel(node) >= 2 &&
        (object->ItemType() == itContGroup || object->ItemType() == itNote || object->ItemType() == itToDo))
        FSelectedItem = object;
    else if (!FMultiple)
        FSelectedItem = FModel->ItemOf(ItemsVT->currentIndex());
    accept();
}

bool ShowSelLinksDialog(QWidget* Owner, QString& Names, QString& Link, bool Multiple, bool IntoText, int Module) {
    TDB* db = MainDatabase();
    if (!db) return false;
    if (!ConfirmPasswordForAllModules()) {
        Link.clear();
        return false;
    }
    TSelLinksDialog dialog(Owner, *db);
    dialog.SetMultiple(Multiple, IntoText);
    const QString first = Link.section(u',', 0, 0);
    dialog.FSelected = SelectedIDOfLink(first);
    dialog.FModule = Module;
    Names.clear();
    if (dialog.ShowParentModal() != mrOk) {
        Link.clear();
        return false;
    }
    SelLinksResult(dialog, Names, Link);
    return true;
}

void SelLinksResult(const TSelLinksDialog& Dialog, QString& Names, QString& Link) {
    QStringList links, names;
    for (TVexaItem* item : Dialog.ChosenItems()) {
        links << item->GetLink();
        names << TSelLinksDialog::DisplayName(*item);
    }
    Link = links.join(QStringLiteral("\r\n")).trimmed();
    Names = LinkNamesText(names);
}
