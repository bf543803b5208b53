// The contacts window's customised panel: the yellow bar naming every active
// filter as a link that switches it off, the saved views (filters, sort and
// columns under a name, applied on any day and from any group), the default
// view, the command clearing every filter, the panel's colours and the
// module toolbar's customisation.
#include "modules/contacts/ContactsForm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/FindExpression.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "ui/foundation/SavedViews.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/widgets/TagText.h"
#include "ui/shell/MainWindow.h"

#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

// Turns the window's filter state into a bar of links and into named views, and turns a stored
// view back into filters, sort and columns. A view is a list of text lines: CustomizedViewText
// writes them and CustomizedLoadMIClick takes the known keys out again, leaving the column filter.
// Changes to filters end in LoadContacts, and FCurCustTemplateID remembers which view is in force.
// The hook defined here, when set, answers the password question in place of the main window.
std::function<bool()> TContactsForm::DataPasswordHook;

namespace {

// The bar's two settings hold one bit per module in a shared number, so this code changes this bit
// alone and leaves the other modules' bits as they are.
constexpr quint32 ContactsModuleBit = 1u << miContacts;
const QString DefaultToolbarLayout = QStringLiteral("-228,-229,2,-1924,-6042");

// Whole days from the day of Bound to today.
int DaysBeforeToday(TDateTime Bound) {
    // Both sides are cut to whole days before subtracting, so the time of day does not matter: a
    // bound of 45000.9 seen on day 45003 gives 3. A bound in the future gives a negative number.
    return int(std::floor(double(TDateTime::Today())) - std::floor(double(Bound)));
}

} // namespace

// ---- Building ---------------------------------------------------------------------------------

void TContactsForm::BuildCustomizedPanel() {
    CustomizedLbl->OnURLClick = [this](TTagText*, const QString& URL) { CustomizedLblURLClick(URL); };
    // The activated signal comes only from a choice by the user, not from setCurrentIndex in code.
    connect(ViewTemplatesCB, QOverload<int>::of(&QComboBox::activated), this,
            [this](int Index) { ViewTemplatesCBChange(Index); });
    CustomizedPinBtn->setAutoRaise(true);
    CustomizedPinBtn->setFixedSize(24, 20);
    connect(CustomizedPinBtn, &QToolButton::clicked, this, [this] { CustomizedPinBtnClick(); });
    CustSaveBtn->setAutoRaise(true);
    CustSaveBtn->setText(GetLangStr(1300));
    SetTag(CustSaveBtn, -1300);
    connect(CustSaveBtn, &QToolButton::clicked, this, [this] { CustomizedSaveMIClick(); });
    CustHideBtn->setAutoRaise(true);
    CustHideBtn->setToolTip(GetLangStr(2022));
    CustHideBtn->setText(QStringLiteral("\u00D7"));
    connect(CustHideBtn, &QToolButton::clicked, this, [this] { CustHideBtnClick(); });

    // One menu serves all the links. CustomizedLblURLClick shows the one entry that fits the
    // clicked link before the menu opens, which is why two entries can share a caption.
    CustomizedPM = new QMenu(this);
    CustomizedPM->setObjectName(QStringLiteral("CustomizedPM"));
    CustomizedShowMI = CustomizedPM->addAction(GetLangStr(64));
    CustomizedShowMI->setObjectName(QStringLiteral("CustomizedShowMI"));
    connect(CustomizedShowMI, &QAction::triggered, this, [this] { CustomizedShowMIClick(); });
    CustomizedClearFilterMI = CustomizedPM->addAction(GetLangStr(17));
    CustomizedClearFilterMI->setObjectName(QStringLiteral("CustomizedClearFilterMI"));
    connect(CustomizedClearFilterMI, &QAction::triggered, this, [this] { CustomizedClearFilterMIClick(); });
    CustomizedClearMI = CustomizedPM->addAction(GetLangStr(17));
    CustomizedClearMI->setObjectName(QStringLiteral("CustomizedClearMI"));
    connect(CustomizedClearMI, &QAction::triggered, this, [this] { CustomizedClearMIClick(); });

    connect(ClearFilterVMI, &QAction::triggered, this, [this] { ClearFilterTBMIClick(); });
    CustToolbarPM->addSeparator();
    CustToolbarMI = CustToolbarPM->addAction(GetLangStr(544));
    CustToolbarMI->setObjectName(QStringLiteral("CustToolbarMI"));
    connect(CustToolbarMI, &QAction::triggered, this, [this] { CustToolbarMIClick(); });
}

// ---- The panel ----------------------------------------------------------------------------------

void TContactsForm::UpdateCustomizedPnl() {
    if (!CustomizedPnl || !FContView) return;
    const bool pinned = Settings::Options::CustomViewBarForced.Get() & ContactsModuleBit;
    // The pin button.
    if (TImageList* images = MainImageList(TMainImageList::ButtonsIL)) {
        // The index is checked against the list's size, so a shorter image list leaves the button
        // with the icon it had.
        const int image = pinned ? 39 : 30;
        if (image < int(images->Images().size())) CustomizedPinBtn->setIcon(images->Icon(image));
    }
    CustomizedPinBtn->setToolTip(GetLangStr(pinned ? 12024 : 12023));
    CustomizedPinBtn->setCheckable(true);
    CustomizedPinBtn->setChecked(pinned);
    // The saved view id follows the filters.
    const bool customized = ViewIsCustomized();
    // The id has three states: 0 for the plain view, -1 for a customised view without a saved one
    // behind it, and otherwise the saved view's id. A saved view's id survives here for as long as
    // anything remains customised.
    if (!customized) FCurCustTemplateID = 0;
    else if (FCurCustTemplateID == 0) FCurCustTemplateID = -1;
    // Shown while customised or pinned, unless the user closed it.
    const bool keep = !CustomizedPnl->isHidden() && FPreventCustomizedHide;
    // The hide bit outweighs both pinning and customising. The one exception is a panel already
    // open while FPreventCustomizedHide is set, so that the panel does not vanish under a user
    // working in its combo box.
    const bool show =
        keep || (!(Settings::Options::HideCustomViewBar.Get() & ContactsModuleBit) && (pinned || customized));
    CustomizedPnl->setVisible(show);
    // One link per active part.
    QString parts;
    // The targets given here are the names CustomizedLblURLClick compares with, so a renamed
    // target must be changed in both places. The text is escaped because the label reads it as
    // markup.
    const auto part = [&](const char* Target, const QString& Text) {
        parts += QStringLiteral(", <a href=\"%1\">%2</a>").arg(QLatin1String(Target), Text.toHtmlEscaped());
    };
    if (!FTagsFiltered.isEmpty()) part("tags", GetLangStr(2034));
    if (FModiFilterAfter != 0 || FModiFilterBefore != 0) part("modified", GetLangStr(2035));
    if (QuickFilterPhones) part("q_phone", GetLangStr(758).toLower());
    if (QuickFilterEmails) part("q_email", GetLangStr(759).toLower());
    if (QuickFilterAddresses) part("q_address", GetLangStr(760).toLower());
    if (QuickFilterAttachments) part("q_attachment", GetLangStr(757).toLower());
    if (FFilters && !FFilters->isEmpty()) part("filtered", GetLangStr(2010));
    if (HidePrivateInModule[miContacts]) part("private", GetLangStr(2006));
    const QString caption = GetLangStr(2004).toHtmlEscaped();
    // Each part starts with a comma and a space. Dropping the first character removes the leading
    // comma and keeps the space, so two parts read as "caption: tags, modified".
    CustomizedLbl->SetCaption(parts.isEmpty() ? caption : caption + QStringLiteral(":") + parts.mid(1));
    // The saved views.
    const bool ignoring = FIgnoreChanges;
    FIgnoreChanges = true;
    if (!FCustomizedViewTemplates) FCustomizedViewTemplates = std::make_unique<TTemplateList>(FContView->DB());
    FCustomizedViewTemplates->Load(ttContactsView);
    ViewTemplatesCB->clear();
    // Positions carry meaning: entry 0 is the default view, entry i + 1 is template i, and the
    // managing entry with the data -3 comes last. With three saved views they take entries 1 to 3
    // and managing is entry 4.
    ViewTemplatesCB->addItem(GetLangStr(1308), 0);
    ViewTemplatesCB->setCurrentIndex(0);
    for (qsizetype i = 0; i < FCustomizedViewTemplates->Count(); ++i) {
        TTemplate* t = FCustomizedViewTemplates->Get(i);
        ViewTemplatesCB->addItem(t->Name(), t->idTemplate());
        if (t->idTemplate() == FCurCustTemplateID) ViewTemplatesCB->setCurrentIndex(ViewTemplatesCB->count() - 1);
    }
    if (FCustomizedViewTemplates->Count() > 0) ViewTemplatesCB->addItem(GetLangStr(1309), -3);
    FIgnoreChanges = ignoring;
}

void TContactsForm::UpdateColors() {
    const bool dark = IsDarkTheme();
    if (CustomizedPnl) {
        QPalette p = CustomizedPnl->palette();
        p.setColor(QPalette::Window, ToQColor(dark ? 0x08444C : 0xD8FAFF));
        p.setColor(QPalette::WindowText, ToQColor(dark ? 0xB5F8FE : 0x157581));
        // A plain child widget does not paint its window colour by itself; without this the
        // palette's background would not show.
        CustomizedPnl->setAutoFillBackground(true);
        CustomizedPnl->setPalette(p);
    }
    if (GroupsVT) {
        QPalette p = GroupsVT->palette();
        const QColor tree = ToQColor(dark ? 0x141414 : 0xF4F5F6);
        p.setColor(QPalette::Base, tree);
        p.setColor(QPalette::Window, tree);
        GroupsVT->setPalette(p);
    }
}

void TContactsForm::CustomzToolbar() {
    CustToolbarMIClick();
}

void TContactsForm::CustToolbarMIClick() {
    bool hideText = Settings::Contacts::MainToolbarHideText.Get();
    // A dialog that is not accepted ends here, before either setting is written.
    if (!CustomizeToolbar(TopTB, DefaultToolbarLayout, hideText, false)) return;
    Settings::Contacts::MainToolbarHideText.Set(hideText);
    const QString layout = GetToolbarLayout(TopTB, false);
    // The standard layout is kept as an empty setting, so a text in it means that the toolbar
    // differs from the standard one.
    Settings::Contacts::MainToolbarOrder = layout == DefaultToolbarLayout ? QString() : layout;
    if (auto* main = ShellMainWindow()) main->TBXToolbar2Resize();
}

// ---- Links, pinning and closing -------------------------------------------------------------

void TContactsForm::CustomizedLblURLClick(const QString& URL) {
    // The numbers link a target to its case in CustomizedClearMIClick: "q_email" gives 22, which
    // switches off the e-mail filter there. Tags have 0, which the default case handles. A new
    // filter needs an entry here, a case there and a link in UpdateCustomizedPnl.
    static const std::pair<const char*, int> clearable[] = {{"tags", 0},       {"modified", 1},   {"q_phone", 21},
                                                            {"q_email", 22},   {"q_address", 23}, {"q_attachment", 24}};
    bool clear = false;
    for (const auto& [name, context] : clearable)
        if (URL == QLatin1String(name)) {
            clear = true;
            CustomizedClearMI->setProperty("HelpContext", context);
        }
    // The targets "private" and "filtered" are not in the table, so at most one of the three
    // entries is visible.
    CustomizedClearMI->setVisible(clear);
    CustomizedShowMI->setVisible(URL == u"private");
    CustomizedClearFilterMI->setVisible(URL == u"filtered");
    CustomizedPM->popup(QCursor::pos());
}

void TContactsForm::CustomizedClearMIClick() {
    // The click on the link left the number of the filter in this property; the menu entry itself
    // knows nothing else about what to clear.
    switch (CustomizedClearMI->property("HelpContext").toInt()) {
    case 1: FModiFilterAfter = FModiFilterBefore = TDateTime(); break;
    case 21: QuickFilterPhones = false; break;
    case 22: QuickFilterEmails = false; break;
    case 23: QuickFilterAddresses = false; break;
    case 24: QuickFilterAttachments = false; break;
    default: FTagsFiltered.clear(); break;
    }
    LoadContacts(QString(), false);
}

void TContactsForm::CustomizedClearFilterMIClick() {
    // Only this group's filter: the other groups keep theirs.
    if (TTemplate* t = FSavedFilters->FindTemplate(QString::number(GetFocusedGroupID()), false))
        FSavedFilters->DeleteTemplate(t->idTemplate(), false);
    // FFilters is not touched here: the load takes the group's filter from the saved ones, so the
    // deletion has to come first.
    LoadContacts(QString(), false);
}

void TContactsForm::CustomizedShowMIClick() {
    // While the shell shows the contacts, its own command does the whole job. In any other mode
    // the window asks and reloads for itself.
    if (auto* main = ShellMainWindow(); main && main->ViewMode() == miContacts) {
        main->ShowPrivateExecute();
        return;
    }
    if (ShowPrivateContactsAgain()) LoadContacts(QString(), false);
}

bool TContactsForm::ShowPrivateContactsAgain() {
    // The result tells whether private contacts are visible after the call. When they already are,
    // nobody is asked; a refused password leaves the flag set and returns false.
    if (!HidePrivateInModule[miContacts]) return true;
    bool given = true;
    if (DataPasswordHook) given = DataPasswordHook();
    else if (auto* main = ShellMainWindow()) given = main->DBCheckPassword(false);
    if (given) HidePrivateInModule[miContacts] = false;
    return given;
}

void TContactsForm::CustomizedPinBtnClick() {
    // Exclusive or flips this module's bit alone. Were the bit 8, a setting of 5 would become 13,
    // and a second click would make it 5 again.
    Settings::Options::CustomViewBarForced.Set(Settings::Options::CustomViewBarForced.Get() ^ ContactsModuleBit);
    UpdateCustomizedPnl();
}

void TContactsForm::CustHideBtnClick() {
    // Closing also unpins, so the two settings do not contradict each other. The filters
    // themselves stay in force; only the bar goes away.
    Settings::Options::HideCustomViewBar.Set(Settings::Options::HideCustomViewBar.Get() | ContactsModuleBit);
    Settings::Options::CustomViewBarForced.Set(Settings::Options::CustomViewBarForced.Get() & ~ContactsModuleBit);
    CustomizedPnl->hide();
}

// ---- Saved views --------------------------------------------------------------------------------

QStringList TContactsForm::CustomizedViewText() {
    QStringList text;
    // The column filter's lines go in as they are, ahead of the keys. The loader takes out the
    // keys it knows and treats whatever is left as this filter, so a key added here must also be
    // taken out there.
    if (FFilters) text = *FFilters;
    const auto set = [&text](const char* Key, const QString& Value) {
        // An empty value writes no line at all, so a view without tags has no Tags key.
        if (!Value.isEmpty()) text << QLatin1String(Key) + u'=' + Value;
    };
    set("HidePrivate", HidePrivateInModule[miContacts] ? QStringLiteral("1") : QStringLiteral("0"));
    // Several sort levels share the one value, joined by commas.
    set("SortFields", FContView->SortFields().join(u','));
    set("Fields", ColumnWidthsToText(ContactsVT->header(), *FContView));
    set("Tags", FTagsFiltered.join(u','));
    // Each name carries its own bar in front: attachments and e-mails together give
    // "|attachment|emails".
    QString quick;
    if (QuickFilterAttachments) quick += QStringLiteral("|attachment");
    if (QuickFilterPhones) quick += QStringLiteral("|phones");
    if (QuickFilterEmails) quick += QStringLiteral("|emails");
    if (QuickFilterAddresses) quick += QStringLiteral("|addr");
    set("Quick", quick);
    // Bounds are kept as a distance from today, so a view moves along with the calendar. A bound
    // of day 45003 saved on day 45010 is written as 7, and loaded on day 45020 it becomes 45013. A
    // bound of today is written as 0, which differs from no bound, where the key is left out.
    if (FModiFilterBefore != 0) set("ModiFilterBefore", QString::number(DaysBeforeToday(FModiFilterBefore)));
    if (FModiFilterAfter != 0) set("ModiFilterAfter", QString::number(DaysBeforeToday(FModiFilterAfter)));
    return text;
}

void TContactsForm::CustomizedSaveMIClick() {
    if (!FCustomizedViewTemplates) FCustomizedViewTemplates = std::make_unique<TTemplateList>(FContView->DB());
    const qint64 id =
        StoreNamedView(this, *FCustomizedViewTemplates, ttContactsView, CustomizedViewText(), nullptr);
    // An id of 0 means that no view was stored, and the current view stays as it was.
    if (id == 0) return;
    FCurCustTemplateID = id;
    UpdateCustomizedPnl();
}

void TContactsForm::CustomizedLoadMIClick(bool FromCombo) {
    if (!FromCombo) {
        ManageTemplates(this, ttContactsView);
        // Managing the views must not close the open panel, so the flag covers just this one
        // update.
        FPreventCustomizedHide = true;
        UpdateCustomizedPnl();
        FPreventCustomizedHide = false;
        return;
    }
    if (!FCustomizedViewTemplates) return;
    // The default view takes entry 0, so the templates are one behind the combo box. With two
    // views, entry 2 gives template 1, while entry 3, the managing one, gives 2 and is turned away
    // by the range check.
    const qsizetype index = ViewTemplatesCB->currentIndex() - 1;
    if (index < 0 || index >= FCustomizedViewTemplates->Count()) return;
    TTemplate* view = FCustomizedViewTemplates->Get(index);
    // The current columns become the common layout.
    const qint64 own = FContView->idParent();
    // The parent -1 stands for the common layout. It is set only around the save, and the view's
    // own parent returns before anything else is stored.
    FContView->SetidParent(-1);
    SaveColumnsToView(ContactsVT->header(), *FContView);
    FContView->SetidParent(own);
    // The view becomes the current saved view.
    FCurCustTemplateID = view->idTemplate();
    // The keys, each taken out of the text.
    QStringList text = view->Text();
    bool found = false;
    // A view that shows private contacts goes through the password question; if that is refused
    // they stay hidden, and the rest of the view is still applied.
    if (ViewKeyInt(TakeViewKey(text, QStringLiteral("HidePrivate"), found), 0) != 0) HidePrivateInModule[miContacts] = true;
    else ShowPrivateContactsAgain();
    QStringList sort;
    // Only whole numbers pass, as the sort fields are ids: "3, x, -5" becomes 3 and -5.
    for (const QString& entry : TakeViewKey(text, QStringLiteral("SortFields"), found).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        entry.trimmed().toInt(&ok);
        if (ok) sort << entry.trimmed();
    }
    FContView->SetSortFields(sort);
    const QString fields = TakeViewKey(text, QStringLiteral("Fields"), found);
    if (!fields.trimmed().isEmpty()) {
        // A text the field list cannot read keeps the current columns.
        try {
            FContView->Fields().LoadFromStr(fields);
        } catch (const std::exception& E) {
            AddLog(QStringLiteral("A saved view's columns were not read: %1").arg(QString::fromUtf8(E.what())));
        }
    }
    QStringList tags = SplitCommaList(TakeViewKey(text, QStringLiteral("Tags"), found));
    // The tags are brought into one form, trimmed, unique and in order: the entries b, a, an empty
    // one and b again become a, b.
    for (QString& tag : tags) tag = tag.trimmed();
    tags.removeAll(QString());
    tags.removeDuplicates();
    tags.sort();
    FTagsFiltered = tags;
    const QString quick = TakeViewKey(text, QStringLiteral("Quick"), found);
    // The names are the ones CustomizedViewText writes. All four flags are assigned, so a quick
    // filter that was on before goes off unless the view names it.
    QuickFilterAttachments = quick.contains(QLatin1String("|attachment"));
    QuickFilterPhones = quick.contains(QLatin1String("|phones"));
    QuickFilterEmails = quick.contains(QLatin1String("|emails"));
    QuickFilterAddresses = quick.contains(QLatin1String("|addr"));
    const auto bound = [&](const char* Key) {
        const QString days = TakeViewKey(text, QLatin1String(Key), found);
        // The found flag separates a missing key, which means no bound, from a stored 0, which
        // means today.
        return found ? TDateTime(std::floor(double(TDateTime::Today())) - ViewKeyInt(days, 0)) : TDateTime();
    };
    FModiFilterBefore = bound("ModiFilterBefore");
    FModiFilterAfter = bound("ModiFilterAfter");
    // The columns and sort are stored and the fields reread.
    FContView->Store();
    FieldsChanged = true;
    // The rest is the group's column filter.
    const QString rest = text.join(u'\n').trimmed();
    const QString groupName = QString::number(GetFocusedGroupID());
    if (!rest.isEmpty()) {
        // The list starts empty: the lines go into the group's saved filter, and the load below
        // reads them from there. The filter must therefore be stored before LoadContacts runs.
        FFilters = std::make_unique<QStringList>();
        if (TTemplate* f = FSavedFilters->FindTemplate(groupName, true)) {
            f->SetTemplateType(ttContactsFilter);
            f->SetText(rest.split(u'\n'));
            f->Store(false);
        }
    } else {
        // A view without a column filter also removes the group's saved one, which the load would
        // otherwise bring back.
        FFilters.reset();
        if (TTemplate* f = FSavedFilters->FindTemplate(groupName, false))
            FSavedFilters->DeleteTemplate(f->idTemplate(), false);
    }
    // The list is reloaded with the view applied.
    ContactsVT->header()->viewport()->update();
    LoadContacts(QString(), false);
    SaveData();
    SendAnaliticsEvent(QStringLiteral("Contacts"), QStringLiteral("CustomizedViewLoad"));
}

void TContactsForm::ViewTemplatesCBChange(int Index) {
    if (FIgnoreChanges || Index < 0) return;
    // The managing entry is tested first because its index is above 0 too, and it would otherwise
    // be taken for a saved view.
    if (ViewTemplatesCB->itemData(Index).toLongLong() == -3) {
        CustomizedLoadMIClick(false);
        return;
    }
    if (Index > 0) {
        CustomizedLoadMIClick(true);
        return;
    }
    // The default view: the common columns, no filters but the quick ones.
    FPreventCustomizedHide = true;
    // The destructor lowers the flag on every way out, including an exception from one of the
    // loads below.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FPreventCustomizedHide};
    FContView->SetPersistentWidths(nullptr);
    const qint64 own = FContView->idParent();
    // The columns are read under the common parent -1 but stored after the own parent is back, so
    // the view receives a copy of the common columns and the common layout is not written.
    FContView->SetidParent(-1);
    FContView->Fields().Load();
    FContView->SetidParent(own);
    FContView->Fields().Store();
    FieldsChanged = true;
    FFilters.reset();
    ShowPrivateContactsAgain();
    FTagsFiltered.clear();
    FModiFilterAfter = FModiFilterBefore = TDateTime();
    FCurCustTemplateID = 0;
    SaveData();
    LoadContacts(QString(), false);
}

void TContactsForm::ClearFilterTBMIClick() {
    if (FAIFilter) FAIFilter->Clear();
    auto* main = ShellMainWindow();
    // The command follows the module on screen: with another one showing, it is that module's
    // private items that come back. The password is asked for only if they are hidden.
    if (main && main->ViewMode() >= 0 && main->ViewMode() != miContacts && main->ViewMode() < int(ModuleCount)) {
        if (HidePrivateInModule[size_t(main->ViewMode())] && main->DBCheckPassword(false))
            HidePrivateInModule[size_t(main->ViewMode())] = false;
    } else {
        ShowPrivateContactsAgain();
    }
    FTagsFiltered.clear();
    if (FFilters && !FFilters->isEmpty()) {
        FFilters->clear();
        // The load reads the group's saved filter again: it goes too.
        if (TTemplate* f = FSavedFilters->FindTemplate(QString::number(GetFocusedGroupID()), false))
            FSavedFilters->DeleteTemplate(f->idTemplate(), false);
        // The saved view no longer describes the list. If something is still customised, the next
        // UpdateCustomizedPnl turns this 0 into -1.
        FCurCustTemplateID = 0;
    }
    FModiFilterAfter = FModiFilterBefore = TDateTime();
    // Here the quick filters go as well, unlike the return to the default view, which keeps them.
    QuickFilterAttachments = QuickFilterPhones = QuickFilterEmails = QuickFilterAddresses = false;
    LoadContacts(QString(), false);
}
