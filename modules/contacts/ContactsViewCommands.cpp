// The contacts window's view commands: the quick-add row, column filters
// with their drop-down and saved form, the tag and modified-date filters,
// favourites, the groups tree's order and counts, and the column menu.
#include "modules/contacts/ContactsForm.h"

#include "core/db/DB.h"
#include "core/items/ContactGroup.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/items/View.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/RemBeforeDlg.h"
#include "modules/frames/SelCatDlg.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/widgets/FilterForm.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QActionGroup>
#include <tuple>
#include <algorithm>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <cmath>
#include "core/items/ContactField.h"
#include "ui/foundation/PickMenus.h"
#include "core/utils/ShellServices.h"


// Builds actions and menu entries once and wires them to the handlers below. Check marks and
// variable captions are mostly refreshed later by the popup and update methods, several of which
// find entries by object name or position, so names and order here are part of their contract.
void TContactsForm::BuildViewCommands() {
    const auto action = [this](const char* Name, int Text, std::function<void()> Handler) {
        return CommandAction(Name, Text, std::move(Handler));
    };
    QuickAddBarAction = action("QuickAddBar", 1670, [this] {
        Settings::Contacts::QuickAdd = !Settings::Contacts::QuickAdd;
        // Qt already flips a checkable action when it is clicked. Setting the mark again from the
        // stored setting makes the setting decide, whichever way the command was started.
        QuickAddBarAction->setChecked(Settings::Contacts::QuickAdd);
        LoadContacts(QString(), false);
    });
    QuickAddBarAction->setCheckable(true);
    QuickAddBarAction->setChecked(Settings::Contacts::QuickAdd);
    FilterAction = action("Filter", 6266, [this] { FilterExecute(); });
    FilterAction->setCheckable(true);
    // Text 0 is only a placeholder here: FavoritesUpdate sets this action's caption and check
    // mark.
    FavoritesAction = action("Favorites", 0, [this] { FavoritesVMIClick(); });
    FavoritesAction->setCheckable(true);
    FavoriteForTBAction = action("FavoriteForTB", 6166, [this] { FavoriteForTBExecute(); });
    FavoriteAction = action("Favorite", 249, [this] { FavoriteForTBExecute(); });
    FavoriteAction->setCheckable(true);
    ShowNumberAction = action("ShowNumber", 3267, [this] { ShowNumberExecute(); });
    ShowNumberAction->setCheckable(true);

    // The Filter menu of the toolbar (the view menu shows the same entries).
    const auto item = [](QMenu* Menu, const char* Name, int Text) {
        QAction* a = Menu->addAction(GetLangStr(Text));
        a->setObjectName(QString::fromLatin1(Name));
        SetTag(a, -Text);
        return a;
    };
    ClearFilterVMI->setText(GetLangStr(1162));
    SetTag(ClearFilterVMI, -1162);
    FilterMenu->addAction(FilterAction);
    FilterMenu->addSeparator();
    QMenu* tags = FilterMenu->addMenu(GetLangStr(225));
    tags->setObjectName(QStringLiteral("TagsTBSMI"));
    tags->menuAction()->setObjectName(QStringLiteral("TagsTBSMI"));
    // The tag entries go between the first two and the last two items.
    connect(item(tags, "ShowTagSelTBMI", 1939), &QAction::triggered, this, [this] { ShowTagSelTBMIClick(); });
    tags->addSeparator();
    tags->addSeparator();
    connect(item(tags, "UnselectTagsTBMI", 1934), &QAction::triggered, this, [this] { UnselectTagsTBMIClick(); });
    connect(tags, &QMenu::aboutToShow, this, [this, tags] { TagsTBSMIPopup(tags); });
    QMenu* modified = FilterMenu->addMenu(GetLangStr(406));
    modified->menuAction()->setObjectName(QStringLiteral("ModiFilterTBSMI"));
    // The last number selects the period: 1 to 5 are the fixed ranges of ContViewPeriod, and 0
    // asks the user for a range. CheckedModiFilter returns the same numbers, so all three places
    // must change together.
    const std::tuple<const char*, int, int> periods[] = {{"ModiFilterTodayTBMI", 803, 1}, {"ModiFilter7TBMI", 750, 2},
                                                         {"ModiFilter30TBMI", 751, 3},   {"ModiFilterYearTBMI", 752, 4},
                                                         {"ModiFilterLastYearTBMI", 753, 5},
                                                         {"ModiFilterCustomTBMI", 754, 0}};
    for (const auto& [name, text, number] : periods) {
        QAction* a = item(modified, name, text);
        a->setCheckable(true);
        // ModiFilterTBSMIPopup reads this property back to decide which entry is checked and which
        // captions need a year, so it must equal the number passed to the click handler.
        a->setProperty("HelpContext", number);
        connect(a, &QAction::triggered, this, [this, number = number] { ModiFilterTodayTBMIClick(number); });
    }
    connect(modified, &QMenu::aboutToShow, this, [this, modified] { ModiFilterTBSMIPopup(modified); });
    FilterMenu->addSeparator();
    const std::tuple<const char*, int, void (TContactsForm::*)()> quick[] = {
        {"HasPhoneTBMI", 758, &TContactsForm::QFPhonesBtnClick},
        {"HasEmailTBMI", 759, &TContactsForm::QFEMailsBtnClick},
        {"HasPostalTBMI", 760, &TContactsForm::QFAddressesBtnClick},
        {"HasAttachmentsTBMI", 757, &TContactsForm::QFAttachmentBtnClick}};
    for (const auto& [name, text, handler] : quick) {
        QAction* a = item(FilterMenu, name, text);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    }
    connect(FilterMenu, &QMenu::aboutToShow, this, [this] { FilterTBSMIPopup(FilterMenu); });

    // The list header's column menu.
    FieldsPM->addSeparator();
    FieldsResetMI = item(FieldsPM, "FieldsResetMI", 57);
    connect(FieldsResetMI, &QAction::triggered, this, [this] { FieldsResetMIClick(); });
    ContCustMI = item(FieldsPM, "ContCustMI", 223);
    connect(ContCustMI, &QAction::triggered, this, [this] { ContCustMIClick(); });
    ApplyColumnsMI = FieldsPM->addMenu(GetLangStr(1991));
    ApplyColumnsMI->menuAction()->setObjectName(QStringLiteral("ApplyColumnsMI"));
    // The target -1 means every other container. Real targets are 0 or a group's id, which is why
    // ApplyColumnsClick tests for a value below zero.
    connect(item(ApplyColumnsMI, "AllGroupsMI", 1993), &QAction::triggered, this, [this] { ApplyColumnsClick(-1); });
    // FieldsPMPopup keeps exactly the first two entries, the one for all groups and this
    // separator, and rebuilds whatever follows. An entry added here would need that count raised.
    ApplyColumnsMI->addSeparator();
    FieldsPreventMI = item(FieldsPM, "FieldsPreventMI", 355);
    FieldsPreventMI->setCheckable(true);
    connect(FieldsPreventMI, &QAction::triggered, this, [this] { FieldsPreventMIClick(); });
    connect(FieldsPM, &QMenu::aboutToShow, this, [this] { FieldsPMPopup(); });
    ContactsVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ContactsVT->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FieldsPM->popup(ContactsVT->header()->mapToGlobal(p)); });

    // The module toolbar's own menu: the item under the mouse can leave it.
    CustToolbarPM = new QMenu(this);
    CustToolbarPM->setObjectName(QStringLiteral("CustToolbarPM"));
    RemoveToolbarItemMI = item(CustToolbarPM, "RemoveToolbarItemMI", 567);
    connect(RemoveToolbarItemMI, &QAction::triggered, this, [this] {
        RemoveToolbarItemClick(RemoveToolbarItemMI->property("Target").value<QAction*>());
    });
    TopTB->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TopTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QAction* under = TopTB->actionAt(p);
        // The items before the first separator are not the layout's.
        const QList<QAction*> items = TopTB->actions();
        // Without a separator find_if gives the end, so first equals the number of items and no
        // index can exceed it: nothing is removable. With the separator at index 2, items from
        // index 3 on are.
        const qsizetype first = std::find_if(items.begin(), items.end(),
                                             [](QAction* a) { return a->isSeparator(); }) - items.begin();
        const bool removable = under && !under->isSeparator() && items.indexOf(under) > first;
        RemoveToolbarItemMI->setVisible(removable);
        // The click handler gets its item from this property, as the mouse may have moved by then.
        // A null target overwrites the one left by an earlier right click.
        RemoveToolbarItemMI->setProperty("Target", QVariant::fromValue(removable ? under : nullptr));
        if (removable) CustToolbarPM->popup(TopTB->mapToGlobal(p));
    });
    ContactsPan->installEventFilter(this);
}

// ---- Column filters ---------------------------------------------------------------------------

void TContactsForm::FilterExecute() {
    // Pending edits and the present column layout are stored first, because the LoadContacts call
    // at the end loads the list anew from the view.
    NotesMemExit();
    SaveColumnsToView(ContactsVT->header(), *FContView);
    // FFilters has three states: null means column filtering is off, an empty list means it is on
    // without conditions, and a filled list holds lines of the form field id, equals sign, value.
    // Switching off drops the saved filters of FSavedFilters as a whole, while switching on stores
    // an empty one for the focused group.
    if (FFilters) {
        FFilters.reset();
        FSavedFilters->DeleteAllTemplates();
    } else {
        FFilters = std::make_unique<QStringList>();
        if (TTemplate* t = FSavedFilters->FindTemplate(QString::number(GetFocusedGroupID()), true)) {
            t->SetTemplateType(ttContactsFilter);
            t->SetText(QStringList());
            t->Store(false);
        }
    }
    FCurCustTemplateID = 0;
    FieldsChanged = true;
    LoadContacts(QString(), false);
}

bool TContactsForm::FilterUpdate() {
    const bool enabled = !PeopleLayout();
    FilterAction->setEnabled(enabled);
    // In the people layout the action is greyed and unchecked, but FFilters is left alone, so the
    // mark returns with the other layout.
    FilterAction->setChecked(enabled && FFilters);
    return enabled;
}

void TContactsForm::ShowColumnFilter(qint32 FieldID) {
    // The field and the request count are recorded before the early return, so they change even
    // when filtering is off or a filter form is already open.
    FLastFilterFieldID = FieldID;
    ++FColumnFilterRequests;
    // One filter form at a time: FFilterForm stays set until FilterFormClose clears it, and
    // requests made meanwhile open nothing.
    if (!FFilters || FFilterForm) return;
    auto* form = new TFilterForm(this);
    FFilterForm = form;
    form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form->OnClose = [this](TFilterForm* Sender, int Result) { FilterFormClose(Sender, Result); };
    form->FFieldID = FieldID;
    form->FVariants.Clear();
    const TContactField* field = FContView->Contacts().Fields().FindField(FieldID);
    form->Dates = FieldID == 93 || FieldID == 94 || (field && field->GetFieldType() == ftDate);
    form->AndVisible = FieldID == 95;
    // The values of the contacts every other filter lets through.
    TContactGroup* group = GetFocusedGroup();
    // The favourites cut across accounts, so account 0 is passed there instead of the selected
    // one.
    const int account = IsFavoritesActive() ? 0 : GetSelectedidAccount();
    const QString find = FindCB->text();
    const auto collect = [&](TContactList& List) {
        for (qsizetype i = 0; i < List.Count(); ++i) {
            TContact& c = *List.Get(i);
            // Passing FieldID leaves this column's own condition out of the test. Otherwise a
            // column already filtered to one value would offer just that value, and the user could
            // not widen the choice.
            if (!ContactPassesFilters(c, group, account, find, FieldID)) continue;
            if (FieldID == 95) {
                // Field 95 holds several tags in one text, so each becomes its own choice: "red,
                // blue" adds "red" and "blue". A contact without tags adds an empty value, so that
                // untagged contacts can be picked too.
                for (const QString& tag : c.GetTags().split(u',', Qt::SkipEmptyParts)) form->FVariants.Add(tag.trimmed());
                if (c.GetTags().trimmed().isEmpty()) form->FVariants.Add(QString());
            } else {
                form->FVariants.Add(GetFilterCellText(c, FieldID));
            }
        }
    };
    if (IsCollAdrActive()) collect(*FCollAdrs);
    else collect(FContView->Contacts());
    // An empty value would show as a blank row, so it is swapped for a readable text.
    // FilterFormClose turns that text back into an empty value and must use the same language
    // string.
    if (const qsizetype empty = form->FVariants.IndexOf(QString()); empty >= 0) {
        form->FVariants.Delete(empty);
        form->FVariants.Add(GetLangStr(1981));
    }
    form->LoadFromFilters(*FFilters, QString::number(FieldID));
    form->Loaded();
    // Right edge at the column's, top one pixel above the list's client area.
    QHeaderView* header = ContactsVT->header();
    // A field that has no column gives a negative index, and the form then lines up with the right
    // edge of the list.
    const int column = FContactsModel->ColumnOfField(FieldID);
    const int right = column >= 0 ? header->sectionViewportPosition(column) + header->sectionSize(column)
                                  : ContactsVT->viewport()->width();
    QPoint topRight = ContactsVT->viewport()->mapToGlobal(QPoint(right, 0));
    int x = topRight.x() - form->width();
    // Only a form that straddles the zero line is pushed right: 200 wide with its right edge at
    // 150, x is -50 and becomes 0. With the right edge at -300 x stays -500, since the form then
    // lies wholly on a screen left of the primary one.
    if (x < 0 && x + form->width() > 0) x = 0;
    form->move(x, topRight.y() - 1);
    form->show();
}

void TContactsForm::FilterFormClose(TFilterForm* Form, int Result) {
    FLastFilterFieldID = Form->FFieldID;
    // Filtering may have been switched off while the form was open, which leaves FFilters null;
    // the result is then dropped and only the closing steps below run.
    if (Result == mrOk && FFilters) {
        const QString id = QString::number(Form->FFieldID);
        Form->StoreFilterLines(*FFilters, id);
        // The empty values' entry stands for an empty value.
        const QString emptyLine = id + u'=' + GetLangStr(1981);
        for (QString& line : *FFilters)
            if (line == emptyLine) line = id + u'=';
        if (TTemplate* t = FSavedFilters->FindTemplate(QString::number(GetFocusedGroupID()), true)) {
            t->SetTemplateType(ttContactsFilter);
            t->SetText(*FFilters);
            t->Store(false);
        }
        FCurCustTemplateID = 0;
        ContactsVT->header()->viewport()->update();
        LoadContacts(QString(), false);
    }
    // Both lines run for every result, as ShowColumnFilter refuses to open another form while this
    // pointer is set.
    FFilterForm = nullptr;
    FFilterClosedTick = ShellTickCount();
}

// The menu comes as a parameter because another menu can show the same entries. They are matched
// by object name, so renaming one in BuildViewCommands would silently stop its check mark from
// following the filter.
void TContactsForm::FilterTBSMIPopup(QMenu* Menu) {
    for (QAction* a : Menu->actions()) {
        const QString name = a->objectName();
        if (name == QLatin1String("ClearFilterVMI")) a->setEnabled(FilterClearEnabled());
        else if (name == QLatin1String("HasPhoneTBMI")) a->setChecked(QuickFilterPhones);
        else if (name == QLatin1String("HasEmailTBMI")) a->setChecked(QuickFilterEmails);
        else if (name == QLatin1String("HasPostalTBMI")) a->setChecked(QuickFilterAddresses);
        else if (name == QLatin1String("HasAttachmentsTBMI")) a->setChecked(QuickFilterAttachments);
    }
    FilterUpdate();
    if (FAIFilterMenu) FAIFilterMenu->Sync();
}

bool TContactsForm::FilterClearEnabled() const {
    // Any one active filter is enough. Column filtering that is on but has no conditions does not
    // count, since there is nothing to clear.
    return !FTagsFiltered.isEmpty() || FModiFilterAfter != 0 || FModiFilterBefore != 0 || QuickFilterAttachments ||
           QuickFilterPhones || QuickFilterEmails || QuickFilterAddresses || HidePrivateInModule[miContacts] ||
           (FFilters && !FFilters->isEmpty()) || AIFilterActive(FAIFilter.get());
}

// ---- Tag and modified-date filters -------------------------------------------------------------

void TContactsForm::UnselectTagsTBMIClick() {
    // A marker in place of real tag names stands for contacts without tags. It replaces the whole
    // list, so earlier chosen tags are dropped.
    FTagsFiltered = QStringList{QStringLiteral("_$_untagged_$_")};
    LoadContacts(QString(), false);
}

void TContactsForm::ShowTagSelTBMIClick() {
    // The dialog works on a copy, so cancelling leaves the active filter as it was and causes no
    // reload.
    QStringList tags = FTagsFiltered;
    if (!SelectTags(FContView->DB(), tags)) return;
    tags.sort();
    tags.removeDuplicates();
    FTagsFiltered = tags;
    LoadContacts(QString(), false);
}

namespace {

TDateTime ContViewDay(TDateTime Value) {
    // The whole part of a date value counts days and the fraction is the time of day, so 45000.75
    // becomes 45000, the start of that day.
    return TDateTime(std::floor(double(Value)));
}

// The range of a modified-date entry (1 today … 5 last year) on the day Now.
void ContViewPeriod(int Number, TDateTime Now, TDateTime& After, TDateTime& Before) {
    int year = 0, month = 0, day = 0;
    Now.DecodeDate(year, month, day);
    // Before is the first moment no longer wanted. Starting from tomorrow's midnight lets ranges 1
    // to 4 include all of today; only last year's range replaces it.
    const TDateTime tomorrow = ContViewDay(TDateTime(double(Now) + 1));
    Before = tomorrow;
    switch (Number) {
    case 1: After = ContViewDay(Now); break;
    // With Now at 45000.6 this gives 44993 up to 45001: the seven days before today plus today
    // itself.
    case 2: After = ContViewDay(TDateTime(double(Now) - 7)); break;
    case 3: After = ContViewDay(TDateTime(double(Now) - 30)); break;
    case 4: After = TDateTime::EncodeDate(year, 1, 1); break;
    case 5: {
        // The year 12 months ago, up to this year's first day.
        After = TDateTime::EncodeDate(year - 1, 1, 1);
        Before = TDateTime::EncodeDate(year, 1, 1);
        break;
    }
    default: break;
    }
}

} // namespace

// Works out the checked entry from the two dates, since the chosen number is not stored. It
// returns 1 to 5 for a range that matches today's calculation, 0 for another range with both ends
// set, and -1 otherwise. "Today" left on past midnight therefore turns into a custom range.
int TContactsForm::CheckedModiFilter() const {
    if (FModiFilterAfter == 0 && FModiFilterBefore == 0) return -1;
    const TDateTime now = TDateTime::Now();
    // The lowest matching number wins where ranges coincide: on 1 January, today and this year
    // both run from 1 to 2 January, and 1 is returned.
    for (int n = 1; n <= 5; ++n) {
        TDateTime after, before;
        ContViewPeriod(n, now, after, before);
        if (qint64(std::floor(double(after))) == qint64(std::floor(double(FModiFilterAfter))) &&
            qint64(std::floor(double(before))) == qint64(std::floor(double(FModiFilterBefore))))
            return n;
    }
    return FModiFilterAfter != 0 && FModiFilterBefore != 0 ? 0 : -1;
}

void TContactsForm::ModiFilterTodayTBMIClick(int Number) {
    // Clicking the entry that is already in force clears the filter, so the fixed periods work as
    // switches. The custom entry instead reopens its dialog with the present range.
    if (Number >= 1 && Number <= 5 && CheckedModiFilter() == Number) {
        FModiFilterAfter = FModiFilterBefore = TDateTime();
        LoadContacts(QString(), false);
        return;
    }
    if (Number >= 1 && Number <= 5) {
        ContViewPeriod(Number, TDateTime::Now(), FModiFilterAfter, FModiFilterBefore);
    } else {
        TDateTime after = FModiFilterAfter, before = FModiFilterBefore;
        // Unless both ends are set, the dialog starts with today: from 45000 to 45001, for
        // instance. Only these local copies change until it is confirmed.
        if (after == 0 || before == 0) {
            after = ContViewDay(TDateTime::Now());
            before = TDateTime(double(after) + 1);
        }
        if (!SelectDateRange(after, before)) return;
        // Whole days: the first from its start, the last up to its start.
        FModiFilterAfter = ContViewDay(after);
        FModiFilterBefore = ContViewDay(before);
    }
    LoadContacts(QString(), false);
}

void TContactsForm::ModiFilterTBSMIPopup(QMenu* Menu) {
    int year = 0, month = 0, day = 0;
    const TDateTime now = TDateTime::Now();
    now.DecodeDate(year, month, day);
    const int lastYear = year - 1;
    const int checked = CheckedModiFilter();
    for (QAction* a : Menu->actions()) {
        const int number = a->property("HelpContext").toInt();
        // The caption is fetched afresh on each opening because replacing the placeholder uses it
        // up. Editing the shown text would keep the old year after New Year.
        if (number == 4) a->setText(GetLangStr(752).replace(QStringLiteral("%d"), QString::number(year)));
        if (number == 5) a->setText(GetLangStr(753).replace(QStringLiteral("%d"), QString::number(lastYear)));
        a->setCheckable(true);
        a->setChecked(number == checked);
    }
}

// ---- Favourites -----------------------------------------------------------------------------------

void TContactsForm::FavoritesVMIClick() {
    // Must be read before LoadGroups, which rebuilds the tree and can take the focused favourites
    // node away.
    const bool wasFocused = IsFavoritesActive();
    Settings::Contacts::ShowFav = !Settings::Contacts::ShowFav;
    LoadGroups();
    if (wasFocused && !Settings::Contacts::ShowFav) {
        const QModelIndex first = FGroupsModel->index(0, 0);
        if (first.isValid()) {
            // When the favourites were focused and have just been hidden, the first node takes
            // over. The focus handler is then called directly so that the list follows the new
            // node.
            GroupsVT->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
            GroupsVTFocusChanged(first);
        }
    }
    FavoritesUpdate();
}

void TContactsForm::FavoritesUpdate() {
    FavoritesAction->setText(GetLangStrItem(996, 1));
    FavoritesAction->setChecked(Settings::Contacts::ShowFav);
}

void TContactsForm::FavoriteForTBExecute() {
    TContact* focused = GetFocusedContact();
    if (!focused) return;
    // The selection is noted before anything is stored or reloaded, so that LoadContacts can
    // restore it afterwards.
    const QString selection = GetContactsSelection(false);
    // The focused contact decides for all: if it is a favourite, the whole selection is unmarked,
    // even the contacts that were not marked. A mixed selection thus ends up uniform instead of
    // each mark being flipped.
    const bool value = !focused->Favorite();
    // The reload below builds the card anew: its pending edits go first.
    NotesMemExit();
    StoreCardDateReminders();
    std::vector<TContact*> contacts = GetSelectedContacts();
    // The focused contact can lie outside the selection. It is added so that the contact whose
    // state set the new value is changed as well.
    if (std::find(contacts.begin(), contacts.end(), focused) == contacts.end()) contacts.push_back(focused);
    // Contacts the login may not write are left as they are.
    if (!SetContactsFavorite(contacts, value)) return;
    LoadContacts(selection, false);
    GroupsVT->viewport()->update();
}

void TContactsForm::FavoriteForTBUpdate() {
    TContact* focused = GetFocusedContact();
    // The focus alone is not enough; something must also be selected. The short-circuit on enabled
    // in the lines below also keeps a null focused contact from being read.
    const bool enabled = focused && !GetSelectedContacts().empty();
    FavoriteForTBAction->setEnabled(enabled);
    FavoriteForTBAction->setProperty("ImageIndex", enabled && focused->Favorite() ? 57 : 32);
    FavoriteAction->setVisible(enabled);
    FavoriteAction->setEnabled(enabled);
    FavoriteAction->setChecked(enabled && focused->Favorite());
}

// ---- Groups tree order and counts ------------------------------------------------------------------

void TContactsForm::SortGroupsBy(int Code) {
    const qint32 current = FGrView->SortField();
    // The sign of the sort field holds the direction. Clicking code 3 repeatedly gives 3, -3, 3,
    // while another code starts with its positive value. Code 0, the custom order, has no
    // direction.
    FGrView->SetSortField(Code != 0 && current == Code ? -Code : Code);
    // The selected ids are kept before LoadGroups rebuilds the tree.
    FGrSelectedID = GetGroupsSelection().split(u',', Qt::SkipEmptyParts);
    FGrView->Store();
    LoadGroups();
}

QString TContactsForm::GroupSortCaption(int Code) const {
    // Indexed by sort code, so Code must lie between 0 and 4; the direction is never passed in its
    // sign but read from the view.
    const int texts[] = {0, 0, 406, 405, 2801};
    QString caption = GetLangStr(Code == 0 ? 533 : texts[Code]);
    const qint32 sort = FGrView->SortField();
    if (Code != 0 && std::abs(sort) == Code) {
        // Up: by name in normal order, or by a date in reverse order.
        const bool up = (Code == 3) == (sort > 0);
        // For names (code 3) a sort value of 3 gives the up arrow and -3 the down arrow. For dates
        // it is the other way round: 2 shows down and -2 up.
        caption += up ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    }
    return caption;
}

QMenu* TContactsForm::NewGroupSortMenu(const char* Name, int Text) {
    auto* menu = new QMenu(GetLangStr(Text), this);
    menu->setObjectName(QString::fromLatin1(Name));
    menu->menuAction()->setObjectName(QString::fromLatin1(Name));
    SetTag(menu->menuAction(), -Text);
    auto* group = new QActionGroup(menu);
    // In menu order: name, last changed, created, custom order.
    const std::tuple<const char*, int, int> entries[] = {
        {"SortNameMI", 405, 3}, {"SortModifMI", 406, 2}, {"SortCreatMI", 2801, 4}, {"SortCustomMI", 533, 0}};
    for (const auto& [entryName, text, code] : entries) {
        QAction* a = menu->addAction(GetLangStr(text));
        a->setObjectName(QString::fromLatin1(entryName));
        a->setCheckable(true);
        SetTag(a, -text);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, code = code] { SortGroupsBy(code); });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { SortTBXMIPopup(menu); });
    return menu;
}

void TContactsForm::SortTBXMIPopup(QMenu* Menu) {
    // Must match the order of the entries in NewGroupSortMenu, since items are paired with codes
    // by position and not by name.
    const int codes[] = {3, 2, 4, 0};
    const QList<QAction*> items = Menu->actions();
    const qint32 sort = FGrView->SortField();
    for (int i = 0; i < 4 && i < items.size(); ++i) {
        const int code = codes[i];
        items[i]->setChecked(code == 0 ? sort == 0 : std::abs(sort) == code);
        // The captions come again, the checked one with its arrow.
        items[i]->setText(GroupSortCaption(code));
    }
}

void TContactsForm::ShowNumberExecute() {
    Settings::Contacts::ShowCount = !Settings::Contacts::ShowCount;
    // The counts held so far are dropped along with the switch, so none from before it is painted
    // again.
    FItemCounts.clear();
    GroupsVT->viewport()->update();
    ShowNumberAction->setChecked(Settings::Contacts::ShowCount);
}

// ---- Column menu ---------------------------------------------------------------------------------

bool TContactsForm::ContactFieldsPMClick(qint32 FieldID) {
    TFieldList& fields = FContView->Fields();
    TField* field = fields.FindField(FieldID);
    if (!field) return false;
    int visible = 0;
    // Counted before the change: with one visible column left, hiding it is refused and false
    // returned, while showing a hidden column is still allowed.
    for (qsizetype i = 0; i < fields.Count(); ++i) visible += fields.Get(i)->Visible() ? 1 : 0;
    // The last visible column stays.
    if (field->Visible() && visible <= 1) return false;
    // Widths and order dragged in the header are taken over before the flag changes, or the reload
    // below would bring back the older layout.
    SaveColumnsToView(ContactsVT->header(), *FContView);
    field->SetVisible(!field->Visible());
    fields.Store();
    FCurCustTemplateID = 0;
    FieldsChanged = true;
    LoadContacts(QString(), false);
    return true;
}

void TContactsForm::FieldsResetMIClick() {
    // The shipped layout (container -9999) becomes this container's.
    FContView->SetPersistentWidths(nullptr);
    // The view poses as container -9999 just for the load. Its own id must be back before Store,
    // or the fields would be written over the shipped layout instead of this container's.
    const qint64 own = FContView->idParent();
    FContView->SetidParent(-9999);
    FContView->Fields().Load();
    FContView->SetidParent(own);
    FContView->Fields().Store();
    FCurCustTemplateID = 0;
    FieldsChanged = true;
    LoadContacts(QString(), false);
}

void TContactsForm::FieldsPMPopup() {
    TFieldList& fields = FContView->Fields();
    FillFieldsMenu(FieldsPM, [this](QAction* Item) {
        // The tag is the field's position in the list, not its id. It is checked against the list
        // at click time, and the id is then taken from there.
        const qsizetype index = MenuItemData(Item).Tag;
        TFieldList& all = FContView->Fields();
        if (index >= 0 && index < all.Count()) ContactFieldsPMClick(all.Get(index)->idField());
    }, fields);
    // Every other container of the groups tree can take these columns.
    const QList<QAction*> targets = ApplyColumnsMI->actions();
    for (qsizetype i = 2; i < targets.size(); ++i) delete targets[i];
    const QModelIndex focused = GroupsVT->currentIndex();
    // Top nodes all lead to container 0, so when one of them is focused the others would copy the
    // columns onto themselves and are left out too.
    const bool focusedTop = focused.isValid() && !focused.parent().isValid();
    int nodes = 0;
    const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& Parent, int Level) {
        const QAbstractItemModel* model = GroupsVT->model();
        for (int row = 0; row < model->rowCount(Parent); ++row) {
            const QModelIndex node = model->index(row, 0, Parent);
            ++nodes;
            const bool top = Level == 0;
            if (node != focused && NodeMark(node) != nmGrNewGroup && !(top && focusedTop)) {
                auto* group = top ? nullptr : dynamic_cast<TContactGroup*>(NodeObject(node).Item);
                // Top nodes have no group behind them and use target 0. A deeper node that is not
                // a contact group gets no entry, though its children are still visited and it
                // counts in nodes.
                const qint64 target = group ? group->idItem() : 0;
                const QString text =
                    group ? QString(2 * (Level + 1), u' ') + group->Subject() : node.data(Qt::DisplayRole).toString();
                if (top || group) {
                    QAction* a = ApplyColumnsMI->addAction(text);
                    SetTag(a, target);
                    connect(a, &QAction::triggered, this, [this, target] { ApplyColumnsClick(target); });
                }
            }
            walk(node, Level + 1);
        }
    };
    walk(QModelIndex(), 0);
    // With a single node in the tree there is no other container to copy to, so the submenu is
    // hidden.
    ApplyColumnsMI->menuAction()->setVisible(nodes > 1);
    FieldsPreventMI->setChecked(!Settings::Options::AutoResizeColumns);
}

void TContactsForm::ApplyColumnsClick(qint64 Target) {
    QList<qint64> targets;
    const qint64 own = GetFocusedGroupID();
    // A target from the menu is used alone. For -1 the list is container 0 plus each group, less
    // the focused one, and the loop below tests again so that a view is never copied onto itself.
    if (Target >= 0) {
        targets << Target;
    } else {
        if (own != 0) targets << 0;
        TContactList& groups = FGrView->Groups();
        for (qsizetype i = 0; i < groups.Count(); ++i)
            if (groups.Get(i)->idItem() != own) targets << groups.Get(i)->idItem();
    }
    for (const qint64 parent : targets)
        if (parent != own)
            LoadViewLayout(ContactsVT->header(), std::make_unique<TContactView>(FContView->DB(), false, false), *FContView, parent);
}

void TContactsForm::FieldsPreventMIClick() {
    Settings::Options::AutoResizeColumns = !Settings::Options::AutoResizeColumns;
    // Only switching automatic widths back on needs work: the fixed widths are dropped first, then
    // the columns are fitted to the list. Switching it off leaves the columns as they stand.
    if (Settings::Options::AutoResizeColumns) {
        FContView->SetPersistentWidths(nullptr);
        ApplyViewColumns(ContactsVT, *FContView, ContactsVT->viewport()->width(), ContactsAddNewVT);
    }
}

void TContactsForm::ContCustMIClick() {
    // The dialog edits the view's fields, so the header's present state goes in first. Cancelling
    // skips the store and the reload.
    SaveColumnsToView(ContactsVT->header(), *FContView);
    if (!CustomizeColumns(this, FContView->Fields(), FContView.get(), false)) return;
    FContView->Store();
    FieldsChanged = true;
    LoadContacts(QString(), false);
}

void TContactsForm::ContactsPanCanResize(int OldWidth, int NewWidth) {
    if (PeopleLayout() || OldWidth <= 0 || OldWidth == NewWidth) return;
    // Works out the list's width ahead of the resize, keeping the margin between panel and list: a
    // panel going from 800 to 1000 with a list of 780 gives 980.
    ApplyViewColumns(ContactsVT, *FContView, NewWidth + ContactsVT->width() - OldWidth, ContactsAddNewVT);
}

void TContactsForm::RemoveToolbarItemClick(QAction* Item) {
    // The target was noted when the menu opened, so it may be null or have left the toolbar since.
    if (!Item || !TopTB->actions().contains(Item)) return;
    // The mark the layout text skips, with the sign of the item's group.
    SetToolbarGroupIndex(Item, ToolbarGroupIndex(Item) < 0 ? -999 : 999);
    Item->setVisible(false);
    // The hidden item goes to the end rather than away, so it stays in the toolbar's action list.
    // The layout is read only after the mark and the move, because the saved text must already
    // lack it.
    TopTB->removeAction(Item);
    TopTB->addAction(Item);
    Settings::Contacts::MainToolbarOrder = GetToolbarLayout(TopTB, false);
    if (auto* main = ShellMainWindow()) main->TBXToolbar2Resize();
}
