// The mail window's customized-view bar (a link per active filter, the saved
// views with their save, load and return to the normal view, pin and close),
// the column menu of the list header with its command that applies the
// columns to other folders, the sort menu of the card layout's bar and the
// sender-icon command.

#include "mail/window/MailFrm.h"
#include "mail/window/MailFolderNodes.h"
#include "mail/window/MessageListModel.h"

#include "core/db/DB.h"
#include "core/items/Template.h"
#include "core/items/View.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SavedViews.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/widgets/TagText.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>

namespace {

// Holds the state that makes a mail view differ from the normal one (filters, categories, tags,
// quick flags, sort and columns), shows it on a bar and turns it into text lines and back.
// CreateSavedViewComponents comes first, since it makes the widgets and menus that the handlers
// fill and read. A handler that alters the list changes the form's flags, FFilters or FView first
// and calls RebuildMessageList after that. FCurCustTemplateID ties the bar to the saved views: 0
// is the normal view, -1 a customized view without a saved one, any other value the saved view's
// id.
constexpr quint32 MailBarModuleBit = 1u << miMail;
// The data of the column menu's entry that applies to a node and those below.
constexpr int ApplyBelowGroup = 10;

// The quick-filter markers of a saved view's "Quick" value, in their order.
const char* const QuickMarkers[] = {"|unread", "|tags", "|starred", "|contact", "|category", "|attachment", "|followup"};

// The sort fields of the sort menu, in their order; -1: text 6005.
const struct {
    qint32 Field;
    int Item;
} SortMenuFields[] = {{704, 0}, {701, 1}, {702, 2}, {712, 3}, {703, 4}, {706, 5}, {707, 6}, {709, -1}, {713, 7}};

} // namespace

// ---- Building ---------------------------------------------------------------------------------

void TMailForm::CreateSavedViewComponents() {
    auto* bar = new QHBoxLayout(CustomizedPnl);
    bar->setContentsMargins(6, 2, 2, 2);
    CustomizedLbl = new TTagText(CustomizedPnl);
    CustomizedLbl->setObjectName(QStringLiteral("CustomizedLbl"));
    bar->addWidget(CustomizedLbl, 1);
    ViewTemplatesCB = new QComboBox(CustomizedPnl);
    ViewTemplatesCB->setObjectName(QStringLiteral("ViewTemplatesCB"));
    ViewTemplatesCB->setMinimumWidth(90);
    ViewTemplatesCB->setMaximumWidth(145);
    ViewTemplatesCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ViewTemplatesCB->setMinimumContentsLength(8);
    ViewTemplatesCB->setMaxVisibleItems(16);
    bar->addWidget(ViewTemplatesCB);
    // The pairs hold the addresses of the member pointers, so the loop can both create the buttons
    // and assign the members. Their order here is their order on the bar.
    for (auto [button, name] : {std::pair{&CustomizedPinBtn, "CustomizedPinBtn"}, std::pair{&CustSaveBtn, "CustSaveBtn"},
                                std::pair{&CustHideBtn, "CustHideBtn"}}) {
        *button = new QToolButton(CustomizedPnl);
        (*button)->setObjectName(QString::fromLatin1(name));
        (*button)->setAutoRaise(true);
        bar->addWidget(*button);
    }
    CustomizedLbl->OnURLClick = [this](TTagText*, const QString& URL) { CustomizedLblURLClick(URL); };
    // The activated signal comes from a choice of the user and not from setCurrentIndex, and it
    // also fires when the current row is chosen again, so the same view can be loaded twice in a
    // row.
    connect(ViewTemplatesCB, QOverload<int>::of(&QComboBox::activated), this,
            [this](int Index) { ViewTemplatesCBChange(Index); });
    CustomizedPinBtn->setCheckable(true);
    CustomizedPinBtn->setFixedSize(24, 20);
    connect(CustomizedPinBtn, &QToolButton::clicked, this, [this] { CustomizedPinBtnClick(); });
    CustSaveBtn->setText(GetLangStr(1300));
    SetTag(CustSaveBtn, -1300);
    connect(CustSaveBtn, &QToolButton::clicked, this, [this] { CustomizedSaveMIClick(); });
    CustHideBtn->setToolTip(GetLangStr(2022));
    CustHideBtn->setText(QStringLiteral("\u00D7"));
    connect(CustHideBtn, &QToolButton::clicked, this, [this] { CustHideBtnClick(); });

    // These three entries share one popup. CustomizedLblURLClick decides at each click on a link
    // which of them is visible, so two of them can carry the same text.
    CustomizedShowMI = CustomizedPM->addAction(GetLangStr(64));
    CustomizedShowMI->setObjectName(QStringLiteral("CustomizedShowMI"));
    connect(CustomizedShowMI, &QAction::triggered, this, [this] { CustomizedShowMIClick(); });
    CustomizedClearFilterMI = CustomizedPM->addAction(GetLangStr(17));
    CustomizedClearFilterMI->setObjectName(QStringLiteral("CustomizedClearFilterMI"));
    connect(CustomizedClearFilterMI, &QAction::triggered, this, [this] { CustomizedClearFilterMIClick(); });
    CustomizedClearMI = CustomizedPM->addAction(GetLangStr(17));
    CustomizedClearMI->setObjectName(QStringLiteral("CustomizedClearMI"));
    connect(CustomizedClearMI, &QAction::triggered, this, [this] { CustomizedClearMIClick(); });

    // The column menu: the field entries come before the first separator.
    FieldsPM->addSeparator();
    FieldsResetMI = FieldsPM->addAction(GetLangStr(57));
    FieldsResetMI->setObjectName(QStringLiteral("FieldsResetMI"));
    connect(FieldsResetMI, &QAction::triggered, this, [this] { FieldsResetMIClick(); });
    ApplyColumnsToSMI = FieldsPM->addMenu(GetLangStr(1991));
    ApplyColumnsToSMI->setObjectName(QStringLiteral("ApplyColumnsToSMI"));
    AllFoldersMI = ApplyColumnsToSMI->addAction(GetLangStr(1994));
    AllFoldersMI->setObjectName(QStringLiteral("AllFoldersMI"));
    SetTag(AllFoldersMI, -1994);
    // The entry for all folders and this separator are the two fixed entries of the submenu.
    // FieldsPMPopup deletes everything from index 2 on, so another fixed entry here needs that
    // index raised.
    ApplyColumnsToSMI->addSeparator();
    // A menu also emits triggered for the actions of its submenus, so this one connection serves
    // the whole nested folder tree that AddApplyColumnsEntries builds.
    connect(ApplyColumnsToSMI, &QMenu::triggered, this, [this](QAction* Item) { ApplyColumnsClick(Item); });
    FieldsPreventMI = FieldsPM->addAction(GetLangStr(355));
    FieldsPreventMI->setObjectName(QStringLiteral("FieldsPreventMI"));
    FieldsPreventMI->setCheckable(true);
    connect(FieldsPreventMI, &QAction::triggered, this, [this] { FieldsPreventMIClick(); });
    connect(FieldsPM, &QMenu::aboutToShow, this, [this] { FieldsPMPopup(); });
    QHeaderView* header = MessagesVT->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this, header](const QPoint& At) { FieldsPM->popup(header->mapToGlobal(At)); });

    // The sort menu of the card layout's bar.
    QSortPM = new QMenu(QSortBtn);
    QSortPM->setObjectName(QStringLiteral("QSortPM"));
    QSortBtn->setToolTip(GetLangStr(6184));
    QSortBtn->setMenu(QSortPM);
    QSortBtn->setPopupMode(QToolButton::InstantPopup);
    SortByLabelVexaMI = QSortPM->addAction(GetLangStr(6154));
    SortByLabelVexaMI->setObjectName(QStringLiteral("SortByLabelVexaMI"));
    QSortPM->addSeparator();
    GroupByLabelVexaMI = QSortPM->addAction(GetLangStr(6182));
    GroupByLabelVexaMI->setObjectName(QStringLiteral("GroupByLabelVexaMI"));
    // The two labels are disabled actions that serve as captions. QSortBtnPopup also finds its
    // insertion places by them, so they must stay in the menu.
    for (QAction* label : {SortByLabelVexaMI, GroupByLabelVexaMI}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setEnabled(false);
    }
    connect(QSortPM, &QMenu::aboutToShow, this, [this] { QSortBtnPopup(); });

    ShowIcons = new QAction(GetLangStr(6186), this);
    ShowIcons->setObjectName(QStringLiteral("ShowIcons"));
    SetTag(ShowIcons, -6186);
    ShowIcons->setCheckable(true);
    ViewMenu->addAction(ShowIcons);
    connect(ShowIcons, &QAction::triggered, this, [this] { ShowIconsExecute(); });
    connect(ViewMenu, &QMenu::aboutToShow, this, [this] { ShowIconsUpdate(); });
}

// ---- The bar ----------------------------------------------------------------------------------

bool TMailForm::ViewIsCustomized() {
    // The sort order and the columns are not looked at here: only something that filters the list
    // makes a view customized. FFilters may be null or an empty list, and both count as no filter.
    if (FFilters && !FFilters->isEmpty()) return true;
    if (HideReadMsg && HideReadMsg->isChecked()) return true;
    if (FView && !FView->ShowCategories().isEmpty()) return true;
    if (!FTagsFiltered.isEmpty()) return true;
    return FUnreadQuickFilter || FQFCategorized || FQFStarred || FQFContact || FQFTags || FQFAttachment || FQFFollowUp;
}

// Redraws the whole bar from the current state: pin button, visibility, links and the box of saved
// views. It changes no filter, so it can be called after any change, but it does bring
// FCurCustTemplateID in line with the state.
void TMailForm::UpdateCustomizedPnl() {
    if (!CustomizedPnl || !CustomizedLbl || !FView) return;
    // The setting is a mask with one bit per module, so the mail window tests and changes its own
    // bit alone.
    const bool pinned = Settings::Options::CustomViewBarForced.Get() & MailBarModuleBit;
    if (TImageList* images = MainImageList(TMainImageList::ButtonsIL)) {
        // The image is 30 when unpinned and 39 when pinned. The size check leaves the button's
        // icon as it was if the list has no such image.
        const int image = 30 + 9 * int(pinned);
        if (image < int(images->Images().size())) CustomizedPinBtn->setIcon(images->Icon(image));
    }
    CustomizedPinBtn->setToolTip(GetLangStr(12023 + int(pinned)));
    CustomizedPinBtn->setChecked(pinned);
    const bool customized = ViewIsCustomized();
    // Without any filter the id falls back to 0. With one, 0 becomes -1, while the id of a loaded
    // view stays, even if the user has changed the filters since.
    if (!customized) FCurCustTemplateID = 0;
    else if (FCurCustTemplateID == 0) FCurCustTemplateID = -1;
    bool show;
    // The order of the tests matters. A bar already on screen stays while FPreventCustomizedHide
    // is set, then the user's hide bit wins over pinning, and only then do pinning or
    // customization show the bar.
    if (!CustomizedPnl->isHidden() && FPreventCustomizedHide) show = true;
    else if (Settings::Options::HideCustomViewBar.Get() & MailBarModuleBit) show = false;
    else show = pinned || customized;
    CustomizedPnl->setVisible(show);
    QString parts;
    // Each link is added with a leading comma and space, and its text is escaped because the
    // caption is markup. The targets must match the names that CustomizedLblURLClick compares.
    const auto part = [&](bool On, const char* Target, const QString& Text) {
        if (On) parts += QStringLiteral(", <a href=\"%1\">%2</a>").arg(QLatin1String(Target), Text.toHtmlEscaped());
    };
    part(FUnreadQuickFilter, "q_unread", GetLangStr(6080).toLower());
    part(FQFCategorized, "q_category", GetLangStr(6181).toLower());
    part(FQFStarred, "q_star", GetLangStr(6081).toLower());
    part(FQFContact, "q_contact", GetLangStr(2033).toLower());
    part(FQFTags, "q_tag", GetLangStr(2036).toLower());
    part(FQFAttachment, "q_attachment", GetLangStr(757).toLower());
    part(FQFFollowUp, "q_followup", GetLangStr(2037).toLower());
    part(FFilters && !FFilters->isEmpty(), "filtered", GetLangStr(2010));
    part(!FView->ShowCategories().isEmpty(), "categories", GetLangStr(2005));
    part(!FTagsFiltered.isEmpty(), "tags", GetLangStr(2034));
    part(HideReadMsg && HideReadMsg->isChecked(), "hidden_read", GetLangStr(2011));
    const QString caption = GetLangStr(2004).toHtmlEscaped();
    // Dropping the first character removes the first comma but keeps the space: ", A, B" becomes "
    // A, B" and the caption reads "caption: A, B". Without links there is no colon.
    CustomizedLbl->SetCaption(parts.isEmpty() ? caption : caption + QStringLiteral(":") + parts.mid(1));
    // The label keeps the width of its text on one line where the bar allows.
    QString plain = CustomizedLbl->Caption();
    plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // The tags are stripped first so that only the text is measured. A text of 180 pixels asks for
    // 192, one of 400 is held at 300, which leaves room for the box and the buttons.
    CustomizedLbl->setMinimumWidth(std::min(CustomizedLbl->fontMetrics().horizontalAdvance(plain) + 12, 300));
    // Filling the box must not be taken for a choice of the user, so ViewTemplatesCBChange returns
    // while this flag is set. The old value is put back instead of false, in case the caller had
    // set it already.
    const bool ignoring = FIgnoreChanges;
    FIgnoreChanges = true;
    if (!FCustomizedViewTemplates) FCustomizedViewTemplates = std::make_unique<TTemplateList>(FView->DB());
    FillSavedViewsBox(ViewTemplatesCB, *FCustomizedViewTemplates, ttMailView, FCurCustTemplateID);
    FIgnoreChanges = ignoring;
}

// ---- Saved views --------------------------------------------------------------------------------

QStringList TMailForm::CustomizedViewText() {
    // The filter lines come first, without a key of their own, and the "Key=value" lines follow.
    // CustomizedLoadMIClick takes the known keys out and treats what is left as filter lines, so a
    // key added here must be taken out there too.
    QStringList text;
    if (FFilters) text = *FFilters;
    text << QStringLiteral("HideRead=") + (HideReadMsg && HideReadMsg->isChecked() ? u'1' : u'0');
    text << QStringLiteral("ShowCategories=") + FView->ShowCategories().join(u',');
    text << QStringLiteral("Tags=") + FTagsFiltered.join(u',');
    // Only the first sort field is saved, or an empty value if there is none.
    text << QStringLiteral("SortFields=") + (FView->SortFields().isEmpty() ? QString() : FView->SortFields().first());
    // With the header hidden there are no widths to read. The value is then empty, and loading
    // such a view leaves the columns as they are.
    text << QStringLiteral("Fields=") +
                (MessagesVT->isHeaderHidden() ? QString() : ColumnWidthsToText(MessagesVT->header(), *FView));
    // The order must match QuickMarkers and the array of pointers in CustomizedLoadMIClick, as the
    // three are joined by index alone. With unread and starred on, the line is
    // "Quick=|unread|starred".
    const bool flags[] = {FUnreadQuickFilter, FQFTags, FQFStarred, FQFContact, FQFCategorized, FQFAttachment, FQFFollowUp};
    QString quick;
    for (size_t i = 0; i < std::size(flags); ++i)
        if (flags[i]) quick += QLatin1String(QuickMarkers[i]);
    text << QStringLiteral("Quick=") + quick;
    return text;
}

// Saves the current state through StoreNamedView. An id of 0 means that nothing was stored and
// leaves the bar alone. Any other id becomes the current view, and the redraw refills the box so
// that it can show it.
void TMailForm::CustomizedSaveMIClick() {
    if (!FView) return;
    if (!FCustomizedViewTemplates) FCustomizedViewTemplates = std::make_unique<TTemplateList>(FView->DB());
    const qint64 id = StoreNamedView(this, *FCustomizedViewTemplates, ttMailView, CustomizedViewText(), {});
    if (id == 0) return;
    FCurCustTemplateID = int(id);
    UpdateCustomizedPnl();
}

// Does two jobs. Without FromCombo it opens the management of saved views and then redraws the
// bar, which stays open if it was visible. With FromCombo it replaces the whole state of the view
// by the saved one chosen in the box.
void TMailForm::CustomizedLoadMIClick(bool FromCombo) {
    if (!FView) return;
    if (!FromCombo) {
        ManageTemplates(this, ttMailView);
        FPreventCustomizedHide = true;
        UpdateCustomizedPnl();
        FPreventCustomizedHide = false;
        return;
    }
    if (!FCustomizedViewTemplates) return;
    // Row 0 of the box is the normal view, so row 3 is the template at index 2. The upper check
    // also turns away rows after the last template.
    const qsizetype index = ViewTemplatesCB->currentIndex() - 1;
    if (index < 0 || index >= FCustomizedViewTemplates->Count()) return;
    TTemplate* view = FCustomizedViewTemplates->Get(index);
    // The columns of the moment become the normal view.
    if (!MessagesVT->isHeaderHidden()) {
        // The columns are stored under parent -1 by lending the view that id for the one call. The
        // folder's own id must come back before the FView->Store() below, or the loaded view would
        // be written to the wrong parent. ViewTemplatesCBChange reads the columns back from -1.
        const qint64 own = FView->idParent();
        FView->SetidParent(-1);
        SaveColumnsToView(MessagesVT->header(), *FView);
        FView->SetidParent(own);
    }
    FCurCustTemplateID = int(view->idTemplate());
    // A working copy: each TakeViewKey call takes its key out, and the lines still there at the
    // end are the column filter.
    QStringList text = view->Text();
    bool found = false;
    HideReadMsg->setChecked(ViewKeyInt(TakeViewKey(text, QStringLiteral("HideRead"), found), 0) != 0);
    ClearKeptRead();
    QStringList categories;
    // Only entries that parse as whole numbers are kept, so "12, x,15" gives 12 and 15.
    for (const QString& id : TakeViewKey(text, QStringLiteral("ShowCategories"), found).split(u',', Qt::SkipEmptyParts))
        if (bool ok = false; id.trimmed().toLongLong(&ok), ok) categories << id.trimmed();
    FView->SetShowCategories(categories);
    QStringList tags;
    for (const QString& tag : TakeViewKey(text, QStringLiteral("Tags"), found).split(u',', Qt::SkipEmptyParts))
        if (!tag.trimmed().isEmpty()) tags << tag.trimmed();
    tags.removeDuplicates();
    FTagsFiltered = tags;
    const QString sort = TakeViewKey(text, QStringLiteral("SortFields"), found).trimmed();
    // The saved sort must be one number, and a negative one such as -704 is valid, as the sign
    // holds the direction. Anything else leaves the view without sort fields.
    bool sortOK = false;
    sort.toInt(&sortOK);
    FView->SetSortFields(sortOK ? QStringList{sort} : QStringList());
    const QString fields = TakeViewKey(text, QStringLiteral("Fields"), found);
    if (!fields.trimmed().isEmpty()) {
        // Column text that cannot be read is only logged. The rest of the view is still applied,
        // so a damaged line does not leave the state half loaded.
        try {
            FView->Fields().LoadFromStr(fields);
        } catch (const std::exception& E) {
            AddLog(QStringLiteral("A saved view's columns were not read: %1").arg(QString::fromUtf8(E.what())));
        }
    }
    const QString quick = TakeViewKey(text, QStringLiteral("Quick"), found);
    bool* flags[] = {&FUnreadQuickFilter, &FQFTags, &FQFStarred, &FQFContact, &FQFCategorized, &FQFAttachment, &FQFFollowUp};
    // Every flag is assigned, so a marker that is absent switches its filter off. A plain search
    // is enough because no marker is contained in another.
    for (size_t i = 0; i < std::size(flags); ++i) *flags[i] = quick.contains(QLatin1String(QuickMarkers[i]));
    FView->Store();
    // The rest is the folder's column filter.
    const QString rest = text.join(u'\n').trimmed();
    if (!rest.isEmpty()) {
        FFilters = std::make_unique<QStringList>(rest.split(u'\n'));
        StoreColumnFilterLines();
    } else {
        // A view without filter lines also deletes the stored filter templates, so that the
        // previous filter is gone from the database as well as from memory.
        FFilters.reset();
        if (FSavedFilters) {
            FSavedFilters->Load(ttMailFilter);
            FSavedFilters->DeleteAllTemplates();
        }
    }
    // Columns can be dragged to another place only while no column filter is set.
    MessagesVT->header()->setSectionsMovable(!FFilters);
    MessagesVT->header()->viewport()->update();
    UpdateFilterActions();
    RebuildMessageList(false, QString(), true);
    SaveData();
    SendAnaliticsEvent(QStringLiteral("Mail"), QStringLiteral("CustomizedViewLoad"));
}

// Handles the three kinds of row: the entry for managing views, a saved view, and row 0 for the
// normal view. The first is known by its data and not by its position, which shifts with the
// number of views.
void TMailForm::ViewTemplatesCBChange(int Index) {
    if (FIgnoreChanges || Index < 0 || !FView) return;
    if (ViewTemplatesCB->itemData(Index).toLongLong() == SavedViewsManageEntry) {
        CustomizedLoadMIClick(false);
        return;
    }
    if (Index > 0) {
        CustomizedLoadMIClick(true);
        return;
    }
    // The normal view: the columns of the moment before the last load, no
    // filters but the quick ones, the sort kept.
    FPreventCustomizedHide = true;
    // Clears the flag whenever the function is left, also by an exception. If it stayed set, a
    // visible bar would no longer close by itself.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FPreventCustomizedHide};
    FView->SetPersistentWidths(nullptr);
    // The reverse of the step in CustomizedLoadMIClick: the columns are read from parent -1 and,
    // once the own id is back, stored for this folder. Storing before that would write to -1
    // again.
    const qint64 own = FView->idParent();
    FView->SetidParent(-1);
    FView->Fields().Load();
    FView->SetidParent(own);
    FView->Fields().Store();
    FFilters.reset();
    MessagesVT->header()->setSectionsMovable(true);
    HideReadMsg->setChecked(false);
    ClearKeptRead();
    FView->SetShowCategories({});
    FTagsFiltered.clear();
    // The quick flags are left on here. If one of them is set, the next UpdateCustomizedPnl turns
    // this 0 into -1.
    FCurCustTemplateID = 0;
    UpdateFilterActions();
    SaveData();
    RebuildMessageList(false, QString(), true);
}

// ---- Links, pinning and closing -------------------------------------------------------------

void TMailForm::CustomizedLblURLClick(const QString& URL) {
    // Gives each link that can be cleared a number, which CustomizedClearMIClick uses in its
    // switch. A new link needs an entry here, a case there and its part in UpdateCustomizedPnl.
    static const std::pair<const char*, int> clearable[] = {
        {"categories", 0}, {"tags", 1},     {"q_unread", 21},     {"q_category", 22}, {"q_star", 23},
        {"q_contact", 24}, {"q_tag", 25},   {"q_attachment", 26}, {"q_followup", 27}};
    bool clear = false;
    for (const auto& [name, context] : clearable)
        if (URL == QLatin1String(name)) {
            clear = true;
            // The popup returns at once, so the clicked link is remembered on the action itself
            // until the user picks the entry.
            CustomizedClearMI->setProperty("HelpContext", context);
        }
    CustomizedClearMI->setVisible(clear);
    CustomizedClearFilterMI->setVisible(URL == u"filtered");
    CustomizedShowMI->setVisible(URL == u"hidden_read");
    CustomizedPM->popup(QCursor::pos());
}

// Clears the one filter whose number CustomizedLblURLClick left on the action. The default branch
// stands for the categories, number 0, and these are the only ones stored with the view. The other
// filters are members of the form.
void TMailForm::CustomizedClearMIClick() {
    switch (CustomizedClearMI->property("HelpContext").toInt()) {
    case 1: FTagsFiltered.clear(); break;
    case 21:
        FUnreadQuickFilter = false;
        ClearKeptRead();
        break;
    case 22: FQFCategorized = false; break;
    case 23: FQFStarred = false; break;
    case 24: FQFContact = false; break;
    case 25: FQFTags = false; break;
    case 26: FQFAttachment = false; break;
    case 27: FQFFollowUp = false; break;
    default:
        if (FView) {
            FView->SetShowCategories({});
            FView->Store();
        }
        break;
    }
    UpdateFilterActions();
    RebuildMessageList(false);
}

// Removes the column filter in both places, first the stored templates and then the lines in
// memory, before the list is rebuilt from them.
void TMailForm::CustomizedClearFilterMIClick() {
    if (FSavedFilters) {
        FSavedFilters->Load(ttMailFilter);
        FSavedFilters->DeleteAllTemplates();
    }
    if (FFilters) FFilters->clear();
    RebuildMessageList(false);
}

// The new check state is set before the command's handler is called, so the handler finds it in
// place.
void TMailForm::CustomizedShowMIClick() {
    HideReadMsg->setChecked(!HideReadMsg->isChecked());
    HideReadMsgExecute();
}

// The exclusive or flips the mail bit and keeps those of the other modules. The redraw then sets
// the button from the setting, not from the click.
void TMailForm::CustomizedPinBtnClick() {
    Settings::Options::CustomViewBarForced.Set(Settings::Options::CustomViewBarForced.Get() ^ MailBarModuleBit);
    UpdateCustomizedPnl();
}

// The hide bit outlasts this moment: later filters do not bring the bar back while it is set. The
// pin bit is removed with it, so that the bar is not still pinned once hiding is undone.
void TMailForm::CustHideBtnClick() {
    Settings::Options::HideCustomViewBar.Set(Settings::Options::HideCustomViewBar.Get() | MailBarModuleBit);
    Settings::Options::CustomViewBarForced.Set(Settings::Options::CustomViewBarForced.Get() & ~MailBarModuleBit);
    CustomizedPnl->hide();
}

// ---- The column menu --------------------------------------------------------------------------

void TMailForm::FieldsPMPopup() {
    if (!FView) return;
    // The field entries carry their position in Tag, and FieldsPMClick uses it as an index into
    // the view's fields.
    FillFieldsMenu(FieldsPM, [this](QAction* Item) { FieldsPMClick(MenuItemData(Item).Tag); }, FView->Fields());
    const QAbstractItemModel* tree = FoldersVT->model();
    // Counts only as far as needed to know whether there is more than one node. One root with
    // children gives 1 + 1 = 2 and shows the submenu, while a single root without children gives 1
    // and hides it.
    int nodes = 0;
    if (tree)
        for (int row = 0; row < tree->rowCount() && nodes < 2; ++row) nodes += 1 + (tree->rowCount(tree->index(row, 0)) > 0);
    ApplyColumnsToSMI->menuAction()->setVisible(nodes > 1);
    const QList<QAction*> entries = ApplyColumnsToSMI->actions();
    // The list is a copy, so removing entries does not shift the indexes. Submenus are deleted as
    // well as their entries, or each opening would leave the old ones behind.
    for (qsizetype i = 2; i < entries.size(); ++i) {
        ApplyColumnsToSMI->removeAction(entries[i]);
        if (QMenu* sub = entries[i]->menu()) sub->deleteLater();
        entries[i]->deleteLater();
    }
    if (tree) AddApplyColumnsEntries(ApplyColumnsToSMI, QModelIndex());
    // The entry says the opposite of the setting: it is checked when automatic resizing is off.
    FieldsPreventMI->setChecked(!Settings::Options::AutoResizeColumns.Get());
}

// Adds one level of the folder tree and calls itself for the next. A node without children becomes
// a plain entry. One with children becomes a submenu that offers the node alone, the node with all
// below it, and then its children.
void TMailForm::AddApplyColumnsEntries(QMenu* Menu, const QModelIndex& Parent) {
    const QAbstractItemModel* tree = FoldersVT->model();
    for (int row = 0; row < tree->rowCount(Parent); ++row) {
        const QModelIndex node = tree->index(row, 0, Parent);
        const TMailFolderNodeInfo info = MailFolderNodeInfo(node);
        // A node skipped here takes its whole branch with it, as the recursion comes later in the
        // loop.
        if (info.Kind != 0 || (!info.Folder && !info.Account)) continue;
        const QString name = info.Folder ? info.Folder->GetName() : info.Account->GetName();
        // A persistent index follows its node when rows are added or removed, and becomes invalid
        // if the node goes. ApplyColumnsClick checks for that.
        const QVariant where = QVariant::fromValue(QPersistentModelIndex(node));
        if (tree->rowCount(node) == 0) {
            // A single ampersand in a menu text marks a shortcut letter, so "R&D" is passed as
            // "R&&D" to appear as written.
            QAction* a = Menu->addAction(QString(name).replace(u'&', QStringLiteral("&&")));
            a->setData(where);
            continue;
        }
        QMenu* sub = Menu->addMenu(QString(name).replace(u'&', QStringLiteral("&&")));
        QAction* self = sub->addAction(GetLangStr(6684));
        self->setData(where);
        QAction* below = sub->addAction(GetLangStr(6685));
        below->setData(where);
        below->setProperty("GroupIndex", ApplyBelowGroup);
        sub->addSeparator();
        AddApplyColumnsEntries(sub, node);
    }
}

// Switches one column on or off. The list is rebuilt before the columns are saved, because the
// save reads them from the header.
void TMailForm::FieldsPMClick(int Position) {
    if (!FView || Position < 0 || Position >= FView->Fields().Count()) return;
    TField* field = FView->Fields().Get(Position);
    field->SetVisible(!field->Visible());
    RebuildMessageList(false, QString(), false, false, true);
    SaveColumnsToView(MessagesVT->header(), *FView);
}

void TMailForm::FieldsResetMIClick() {
    if (!FView) return;
    FView->SetPersistentWidths(nullptr);
    FView->Fields().Reset();
    RebuildMessageList(false, QString(), true);
    MessagesVTHeaderDragged();
}

void TMailForm::FieldsPreventMIClick() {
    Settings::Options::AutoResizeColumns.Set(!Settings::Options::AutoResizeColumns.Get());
    // When automatic resizing is switched on, the fixed widths are dropped and the columns saved
    // anew. Switching it off changes only the setting.
    if (Settings::Options::AutoResizeColumns.Get() && FView) {
        FView->SetPersistentWidths(nullptr);
        SaveColumnsToView(MessagesVT->header(), *FView);
    }
}

// Gives the id under which a node's columns are kept: the folder's if there is one, else the
// account's. 0 means that the node has no view of its own.
qint64 TMailForm::NodeViewParent(const QModelIndex& Node) const {
    const TMailFolderNodeInfo info = MailFolderNodeInfo(Node);
    if (info.Kind != 0) return 0;
    if (info.Folder) return info.Folder->idItem();
    if (info.Account) return info.Account->GetidAccount();
    return 0;
}

// Gives the current columns to one node and, if asked, to its whole subtree. A node without a view
// parent is passed over, but its children are still visited.
void TMailForm::ApplyColumnsToNode(const QModelIndex& Node, bool WithChildren) {
    if (const qint64 parent = NodeViewParent(Node); parent != 0)
        LoadViewLayout(MessagesVT->header(), std::make_unique<TMessageView>(FView->DB()), *FView, parent);
    if (!WithChildren) return;
    const QAbstractItemModel* tree = FoldersVT->model();
    for (int row = 0; row < tree->rowCount(Node); ++row) ApplyColumnsToNode(tree->index(row, 0, Node), true);
}

// Copies the shown columns to all folders or to the node of the chosen entry. With the header
// hidden there are no columns to copy, so nothing happens.
void TMailForm::ApplyColumnsClick(QAction* Item) {
    if (!FView || !Item || MessagesVT->isHeaderHidden()) return;
    const QAbstractItemModel* tree = FoldersVT->model();
    if (!tree) return;
    if (Item == AllFoldersMI) {
        if (ShowMessageBox(GetLangStr(6177), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        const QModelIndex focused = FoldersVT->currentIndex();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
            for (int row = 0; row < tree->rowCount(Parent); ++row) {
                const QModelIndex node = tree->index(row, 0, Parent);
                // The focused node is left out because its columns are the ones being copied. The
                // children are not asked for, as the walk reaches them itself: otherwise a node on
                // the third level would be written three times.
                if (node != focused) ApplyColumnsToNode(node, false);
                walk(node);
            }
        };
        walk(QModelIndex());
        return;
    }
    const QPersistentModelIndex node = Item->data().value<QPersistentModelIndex>();
    if (!node.isValid()) return;
    // An entry without the property reads as 0 and so applies to its node alone.
    ApplyColumnsToNode(node, Item->property("GroupIndex").toInt() == ApplyBelowGroup);
}

// ---- The sort menu ----------------------------------------------------------------------------

void TMailForm::QSortBtnPopup() {
    if (!FView) return;
    SortByLabelVexaMI->setText(GetLangStr(6154).remove(u':'));
    GroupByLabelVexaMI->setText(GetLangStr(6182).remove(u':'));
    // The entries of the last opening go: the sort items after the first
    // label and every copy after the group-by label.
    QList<QAction*> all = QSortPM->actions();
    const qsizetype sortAt = all.indexOf(SortByLabelVexaMI);
    const qsizetype groupAt = all.indexOf(GroupByLabelVexaMI);
    // Goes backwards over a copy of the list and keeps the group label and the separator before
    // it. Separators after that label belong to the copied entries and go too.
    for (qsizetype i = all.size() - 1; i > sortAt; --i) {
        QAction* a = all[i];
        if (a == GroupByLabelVexaMI || (i < groupAt && a->isSeparator())) continue;
        QSortPM->removeAction(a);
        a->deleteLater();
    }
    // The group-by entries, copied.
    GroupByBtnPopup();
    for (QAction* source : GroupByBtn->menu()->actions()) {
        QAction* copy = QSortPM->addAction(source->text());
        copy->setCheckable(source->isCheckable());
        copy->setChecked(source->isChecked());
        copy->setData(source->data());
        // A copy only passes its click on to the original entry, so grouping is handled in one
        // place.
        connect(copy, &QAction::triggered, source, &QAction::trigger);
    }
    // The sort entries after the first label.
    const qint32 current = FView->SortField();
    QAction* before = nullptr;
    all = QSortPM->actions();
    // This is the separator after the sort entries. Inserting each entry before this same action
    // keeps them in the order of the table.
    if (const qsizetype at = all.indexOf(SortByLabelVexaMI); at + 1 < all.size()) before = all[at + 1];
    for (const auto& entry : SortMenuFields) {
        QString caption = entry.Item >= 0 ? GetLangStrItem(6153, entry.Item) : GetLangStr(6005);
        qint32 tag = entry.Field;
        const bool chosen = std::abs(current) == entry.Field;
        if (chosen) {
            if (current < 0) caption += QStringLiteral(" \u2193");
            else {
                caption += QStringLiteral(" \u2191");
                // Choosing the active field again turns its direction. With 704 active the entry
                // shows the up arrow and carries -704; with -704 active it shows the down arrow
                // and carries 704. Fields that are not active carry their positive number.
                tag = -tag;
            }
        }
        auto* a = new QAction(caption, QSortPM);
        a->setCheckable(true);
        a->setChecked(chosen);
        a->setData(tag);
        SetTag(a, tag);
        connect(a, &QAction::triggered, this, [this, tag] { ApplySortField(tag); });
        QSortPM->insertAction(before, a);
    }
}

// Replaces all sort fields by this one, with the direction in its sign. The current row may land
// elsewhere after the rebuild, so it is scrolled back into view.
void TMailForm::ApplySortField(qint32 Field) {
    if (!FView) return;
    FView->SetSortFields({QString::number(Field)});
    FView->Store();
    RebuildMessageList(false, QString(), true);
    if (MessagesVT->currentIndex().isValid()) MessagesVT->scrollTo(MessagesVT->currentIndex());
}

// ---- Sender icons -------------------------------------------------------------------------------

void TMailForm::ShowIconsUpdate() {
    if (!ShowIcons) return;
    // Sender icons belong to the card layout, so the command is hidden and unchecked in the other
    // one. The stored choice is kept.
    ShowIcons->setVisible(Settings::Mail::CardView.Get());
    ShowIcons->setChecked(Settings::Mail::CardView.Get() && Settings::Mail::ShowSenderIcons.Get());
}

void TMailForm::ShowIconsExecute() {
    Settings::Mail::ShowSenderIcons = !Settings::Mail::ShowSenderIcons.Get();
    ShowIconsUpdate();
    // The row heights are worked out again before the repaint, so that the rows are not drawn with
    // the old ones.
    ResetRowHeights();
    MessagesVT->viewport()->update();
}
