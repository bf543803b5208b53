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
#include "ui/foundation/widgets/FilterForm.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <cmath>

std::function<bool(TDateTime& After, TDateTime& Before)> TContactsForm::DateRangeHook;
std::function<bool(QStringList& Tags)> TContactsForm::TagsDialogHook;

void TContactsForm::BuildViewCommands() {
    const auto action = [this](const char* Name, int Text, std::function<void()> Handler) {
        return CommandAction(Name, Text, std::move(Handler));
    };
    QuickAddBarAction = action("QuickAddBar", 1670, [this] {
        Settings::Contacts::QuickAdd = !Settings::Contacts::QuickAdd;
        QuickAddBarAction->setChecked(Settings::Contacts::QuickAdd);
        LoadContacts(QString(), false);
    });
    QuickAddBarAction->setCheckable(true);
    QuickAddBarAction->setChecked(Settings::Contacts::QuickAdd);
    FilterAction = action("Filter", 6266, [this] { FilterExecute(); });
    FilterAction->setCheckable(true);
    FavoritesAction = action("Favorites", 0, [this] { FavoritesVMIClick(); });
    FavoritesAction->setCheckable(true);
    FavoriteForTBAction = action("FavoriteForTB", 6166, [this] { FavoriteForTBExecute(); });
    FavoriteAction = action("Favorite", 249, [this] { FavoriteForTBExecute(); });
    FavoriteAction->setCheckable(true);
    ShowNumberAction = action("ShowNumber", 3267, [this] { ShowNumberExecute(); });
    ShowNumberAction->setCheckable(true);
}

// ---- Column filters ---------------------------------------------------------------------------

void TContactsForm::FilterExecute() {
    NotesMemExit();
    SaveColumnsToView(ContactsVT->header(), *FContView);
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
    FilterAction->setChecked(enabled && FFilters);
    return enabled;
}

void TContactsForm::ShowColumnFilter(qint32 FieldID) {
    FLastFilterFieldID = FieldID;
    ++FColumnFilterRequests;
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
    const int account = IsFavoritesActive() ? 0 : GetSelectedidAccount();
    const QString find = FindCB->text();
    const auto collect = [&](TContactList& List) {
        for (qsizetype i = 0; i < List.Count(); ++i) {
            TContact& c = *List.Get(i);
            if (!ContactPassesFilters(c, group, account, find, FieldID)) continue;
            if (FieldID == 95) {
                for (const QString& tag : c.GetTags().split(u',', Qt::SkipEmptyParts)) form->FVariants.Add(tag.trimmed());
                if (c.GetTags().trimmed().isEmpty()) form->FVariants.Add(QString());
            } else {
                form->FVariants.Add(GetFilterCellText(c, FieldID));
            }
        }
    };
    if (IsCollAdrActive()) collect(*FCollAdrs);
    else collect(FContView->Contacts());
    if (const qsizetype empty = form->FVariants.IndexOf(QString()); empty >= 0) {
        form->FVariants.Delete(empty);
        form->FVariants.Add(GetLangStr(1981));
    }
    form->LoadFromFilters(*FFilters, QString::number(FieldID));
    form->Loaded();
    // Right edge at the column's, top one pixel above the list's client area.
    QHeaderView* header = ContactsVT->header();
    const int column = FContactsModel->ColumnOfField(FieldID);
    const int right = column >= 0 ? header->sectionViewportPosition(column) + header->sectionSize(column)
                                  : ContactsVT->viewport()->width();
    QPoint topRight = ContactsVT->viewport()->mapToGlobal(QPoint(right, 0));
    int x = topRight.x() - form->width();
    if (x < 0 && x + form->width() > 0) x = 0;
    form->move(x, topRight.y() - 1);
    form->show();
}

void TContactsForm::FilterFormClose(TFilterForm* Form, int Result) {
    FLastFilterFieldID = Form->FFieldID;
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
    FFilterForm = nullptr;
    FFilterClosedTick = ShellTickCount();
}

bool TContactsForm::FilterClearEnabled() const {
    return !FTagsFiltered.isEmpty() || FModiFilterAfter != 0 || FModiFilterBefore != 0 || QuickFilterAttachments ||
           QuickFilterPhones || QuickFilterEmails || QuickFilterAddresses || HidePrivateInModule[miContacts] ||
           (FFilters && !FFilters->isEmpty()) || AIFilterActive(FAIFilter.get());
}

// ---- Tag and modified-date filters -------------------------------------------------------------

void TContactsForm::UnselectTagsTBMIClick() {
    FTagsFiltered = QStringList{QStringLiteral("_$_untagged_$_")};
    LoadContacts(QString(), false);
}

void TContactsForm::ShowTagSelTBMIClick() {
    QStringList tags = FTagsFiltered;
    const bool ok = TagsDialogHook ? TagsDialogHook(tags) : SelectTags(FContView->DB(), tags);
    if (!ok) return;
    tags.sort();
    tags.removeDuplicates();
    FTagsFiltered = tags;
    LoadContacts(QString(), false);
}

namespace {

TDateTime ContViewDay(TDateTime Value) {
    return TDateTime(std::floor(double(Value)));
}

// The range of a modified-date entry (1 today … 5 last year) on the day Now.
void ContViewPeriod(int Number, TDateTime Now, TDateTime& After, TDateTime& Before) {
    int year = 0, month = 0, day = 0;
    Now.DecodeDate(year, month, day);
    const TDateTime tomorrow = ContViewDay(TDateTime(double(Now) + 1));
    Before = tomorrow;
    switch (Number) {
    case 1: After = ContViewDay(Now); break;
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

int TContactsForm::CheckedModiFilter() const {
    if (FModiFilterAfter == 0 && FModiFilterBefore == 0) return -1;
    const TDateTime now = TDateTime::Now();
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
    if (Number >= 1 && Number <= 5 && CheckedModiFilter() == Number) {
        FModiFilterAfter = FModiFilterBefore = TDateTime();
        LoadContacts(QString(), false);
        return;
    }
    if (Number >= 1 && Number <= 5) {
        ContViewPeriod(Number, TDateTime::Now(), FModiFilterAfter, FModiFilterBefore);
    } else {
        TDateTime after = FModiFilterAfter, before = FModiFilterBefore;
        if (after == 0 || before == 0) {
            after = ContViewDay(TDateTime::Now());
            before = TDateTime(double(after) + 1);
        }
        const bool ok = DateRangeHook ? DateRangeHook(after, before) : SelectDateRange(after, before);
        if (!ok) return;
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
        if (number == 4) a->setText(GetLangStr(752).replace(QStringLiteral("%d"), QString::number(year)));
        if (number == 5) a->setText(GetLangStr(753).replace(QStringLiteral("%d"), QString::number(lastYear)));
        a->setCheckable(true);
        a->setChecked(number == checked);
    }
}

// ---- Favourites -----------------------------------------------------------------------------------

void TContactsForm::FavoritesVMIClick() {
    const bool wasFocused = IsFavoritesActive();
    Settings::Contacts::ShowFav = !Settings::Contacts::ShowFav;
    LoadGroups();
    if (wasFocused && !Settings::Contacts::ShowFav) {
        const QModelIndex first = FGroupsModel->index(0, 0);
        if (first.isValid()) {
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
    const QString selection = GetContactsSelection(false);
    const bool value = !focused->Favorite();
    NotesMemExit();
    std::vector<TContact*> contacts = GetSelectedContacts();
    if (std::find(contacts.begin(), contacts.end(), focused) == contacts.end()) contacts.push_back(focused);
    // Contacts the login may not write are left as they are.
    if (!SetContactsFavorite(contacts, value)) return;
    LoadContacts(selection, false);
    GroupsVT->viewport()->update();
}

void TContactsForm::FavoriteForTBUpdate() {
    TContact* focused = GetFocusedContact();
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
    FGrView->SetSortField(Code != 0 && current == Code ? -Code : Code);
    FGrSelectedID = GetGroupsSelection().split(u',', Qt::SkipEmptyParts);
    FGrView->Store();
    LoadGroups();
}

QString TContactsForm::GroupSortCaption(int Code) const {
    const int texts[] = {0, 0, 406, 405, 2801};
    QString caption = GetLangStr(Code == 0 ? 533 : texts[Code]);
    const qint32 sort = FGrView->SortField();
    if (Code != 0 && std::abs(sort) == Code) {
        // Up: by name in normal order, or by a date in reverse order.
        const bool up = (Code == 3) == (sort > 0);
        caption += up ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    }
    return caption;
}

void TContactsForm::ShowNumberExecute() {
    Settings::Contacts::ShowCount = !Settings::Contacts::ShowCount;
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
    for (qsizetype i = 0; i < fields.Count(); ++i) visible += fields.Get(i)->Visible() ? 1 : 0;
    // The last visible column stays.
    if (field->Visible() && visible <= 1) return false;
    SaveColumnsToView(ContactsVT->header(), *FContView);
    field->SetVisible(!field->Visible());
    fields.Store();
    FCurCustTemplateID = 0;
    FieldsChanged = true;
    LoadContacts(QString(), false);
    return true;
}

void TContactsForm::FieldsResetMIClick() {
    // The user's columns of this container go; the defaults load again.
    FContView->Fields().Reset();
    FContView->SetPersistentWidths(nullptr);
    FCurCustTemplateID = 0;
    FieldsChanged = true;
    LoadContacts(QString(), false);
}
