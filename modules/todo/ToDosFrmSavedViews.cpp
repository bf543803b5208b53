// The customized-view bar above the task tree: whether the view differs
// from the plain one, what is active (each part a link that clears it), the
// saved views (filters, sort, columns and grouping under a name), clearing
// every filter, the filters panel's visibility, the module toolbar's
// customisation and the window's colours.
#include "modules/todo/ToDosFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SavedViews.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "ui/shell/MainWindow.h"
#include "ui/foundation/widgets/TagText.h"
#include "modules/frames/SelCatDlg.h"
#include "modules/todo/ToDosTreeView.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <exception>


namespace {

// Edit, delete, indent, outdent, up, down, a line, the view mode, a line,
// expand or collapse all, the filter menu, the layout menu.
const QString ToDosToolbarDefaultLayout =
    QStringLiteral("-1907,-1908,-1922,-1923,-1936,-1937,0,-2312,2,-527,-1924,-6042");

// Both bar settings, HideCustomViewBar and CustomViewBarForced, are masks shared by several
// modules, one bit each at the module's number. Callers combine this bit with the value they have
// read, so the other modules' bits survive.
unsigned ToDoModuleBit() {
    return 1u << unsigned(miToDo);
}

// Target goes into the href as it is, so it has to be a plain word; only the caption is escaped.
// The same word comes back to CustomizedLblURLClick when the link is clicked.
QString BarLink(const QString& Target, int Text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(Target, GetLangStr(Text).toHtmlEscaped());
}

// Written as a digit because ApplyCustomizedViewText reads the flag back as a number and tests it
// against 0.
QString Flag(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// Comma-separated entries, trimmed, without empty ones (tag names may hold spaces).
QStringList CommaEntries(const QString& Value) {
    // For example "3, ,home work" gives "3" and "home work". Order and duplicates are kept; a
    // caller that wants them gone removes them itself.
    QStringList out;
    for (const QString& entry : Value.split(u','))
        if (const QString e = entry.trimmed(); !e.isEmpty()) out << e;
    return out;
}

// Clears a flag when the scope ends, also on an early return.
struct TFlagScope {
    bool& Flag;
    bool Was;
    // The earlier value is remembered and not simply assumed to be false: an inner scope on the
    // same flag then leaves it true until the outer one ends.
    explicit TFlagScope(bool& F) : Flag(F), Was(F) { Flag = true; }
    ~TFlagScope() { Flag = Was; }
};

} // namespace

// Hidden completed tasks do not count while FilterType() is 3. An applied saved view (id above 0)
// counts even without filters, but the marker -1 does not, so the marker alone cannot keep a view
// customized.
bool TToDosForm::ViewIsCustomized() {
    if (!FView) return false;
    return (FFilters && !FFilters->isEmpty()) || (FView->HideCompleted() && FilterType() != 3) ||
           !FView->ShowCategories().isEmpty() || HidePrivateInModule[miToDo] || FView->TemplateID() > 0 ||
           !FTagsFiltered.isEmpty();
}

// Rebuilds the whole bar from the view's present state. It also runs before the pin button or the
// box of saved views exists, hence the separate tests for each. Besides drawing, it corrects the
// view's template id, but does not store the view.
void TToDosForm::UpdateCustomizedPnl() {
    if (!FView || !CustomizedPnl) return;
    const bool pinned = Settings::Options::CustomViewBarForced.Get() & ToDoModuleBit();
    // The pin button.
    if (CustomizedPinBtn) {
        if (TImageList* images = MainImageList(TMainImageList::ButtonsIL)) {
            const int image = pinned ? 39 : 30;
            if (image < int(images->Images().size())) CustomizedPinBtn->setIcon(images->Icon(image));
        }
        CustomizedPinBtn->setToolTip(GetLangStr(pinned ? 12024 : 12023));
        // setChecked does not send clicked, so this does not run CustomizedPinBtnClick and flip
        // the setting again.
        CustomizedPinBtn->setChecked(pinned);
    }
    // The applied view: -1 customized but not saved, 0 plain.
    const bool customized = ViewIsCustomized();
    // With a filter set, id 0 becomes -1, and once the filter goes, -1 becomes 0 again. An id such
    // as 12 stays, since ViewIsCustomized counts an applied saved view by itself.
    if (customized && FView->TemplateID() == 0) FView->SetTemplateID(-1);
    else if (!customized) FView->SetTemplateID(0);
    // The bar shows while customised or pinned, unless the user closed it.
    const bool hidden = Settings::Options::HideCustomViewBar.Get() & ToDoModuleBit();
    // FPreventCustomizedHide only keeps a bar that is already visible; it does not open a closed
    // one. Otherwise the user's closing outranks both pinning and customizing.
    const bool show = (FPreventCustomizedHide && CustomizedPnl->isVisible()) || (!hidden && (pinned || customized));
    CustomizedPnl->setVisible(show);
    // What is active, each part a link.
    QStringList parts;
    // The tests match those of ViewIsCustomized, except that an applied saved view has no link. If
    // it is the only difference, the caption stands without a list. Each target word needs its
    // branch in CustomizedLblURLClick, or the menu would open without an entry for it.
    if (FFilters && !FFilters->isEmpty()) parts << BarLink(QStringLiteral("filtered"), 2010);
    if (!FView->ShowCategories().isEmpty()) parts << BarLink(QStringLiteral("categories"), 2005);
    if (!FTagsFiltered.isEmpty()) parts << BarLink(QStringLiteral("tags"), 2034);
    if (HidePrivateInModule[miToDo]) parts << BarLink(QStringLiteral("private"), 2006);
    if (FView->HideCompleted() && FilterType() != 3) parts << BarLink(QStringLiteral("completed"), 2007);
    QString text = GetLangStr(2004).toHtmlEscaped();
    if (!parts.isEmpty()) text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    CustomizedLbl->SetCaption(text);
    // The saved views, the applied one chosen.
    if (!ViewTemplatesCB) return;
    // Filling the box also chooses an entry. While the flag is set, ViewTemplatesCBChange returns
    // at once, so that choice cannot apply a view.
    TFlagScope ignoring(FIgnoreChanges);
    try {
        // Created on first need and then kept: ViewTemplatesCBChange looks up the chosen id in
        // this same list.
        if (!FCustomizedViewTemplates) FCustomizedViewTemplates = std::make_unique<TTemplateList>(FView->DB());
        FillSavedViewsBox(ViewTemplatesCB, *FCustomizedViewTemplates, ttToDosView, FView->TemplateID());
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("The saved task views were not read: %1").arg(QString::fromUtf8(E.what())));
    }
}

void TToDosForm::UpdateColors() {
    const bool dark = IsDarkTheme();
    const auto paint = [](QWidget* Widget, QPalette::ColorRole Role, TColor Color) {
        if (!Widget) return;
        // A copy of the widget's palette with one role changed, so its other colours stay as they
        // were. The change reaches the widget only through setPalette.
        QPalette p = Widget->palette();
        p.setColor(Role, ToQColor(Color));
        Widget->setPalette(p);
        Widget->setAutoFillBackground(true);
    };
    // Colours as BGR: the bar #4C4408 / #FFFAD8, its text #FEF8B5 / #817515,
    // the lists and the filters panel #141414 / #F6F5F4.
    paint(CustomizedPnl, QPalette::Window, TColor(dark ? 0x08444C : 0xD8FAFF));
    // The lowest byte is red: 0xB5F8FE is read from the right as FE, F8, B5, which gives #FEF8B5.
    paint(CustomizedLbl, QPalette::WindowText, TColor(dark ? 0xB5F8FE : 0x157581));
    const TColor lists(dark ? 0x141414 : 0xF4F5F6);
    paint(ListsVT, QPalette::Base, lists);
    paint(FilterVT, QPalette::Base, lists);
}

void TToDosForm::CustomzToolbar() {
    CustToolbarMIClick();
}

// Meant to run once per window, since each call would add another set of buttons, menu entries and
// connections. It has to come before any link is clicked, because CustomizedLblURLClick uses the
// menu entries made here without testing them.
void TToDosForm::InstallCustomizedBar() {
    auto* bar = qobject_cast<QHBoxLayout*>(CustomizedPnl->layout());
    CustomizedLbl->OnURLClick = [this](TTagText*, const QString& URL) { CustomizedLblURLClick(URL, QCursor::pos()); };
    // Pin, the saved views, save and close at the bar's right.
    CustomizedPinBtn = new QToolButton(CustomizedPnl);
    CustomizedPinBtn->setObjectName(QStringLiteral("CustomizedPinBtn"));
    CustomizedPinBtn->setAutoRaise(true);
    // A click flips the button's own checked state first; UpdateCustomizedPnl then sets it from
    // the stored setting, which decides.
    CustomizedPinBtn->setCheckable(true);
    connect(CustomizedPinBtn, &QToolButton::clicked, this, [this] { CustomizedPinBtnClick(); });
    ViewTemplatesCB = new QComboBox(CustomizedPnl);
    ViewTemplatesCB->setObjectName(QStringLiteral("ViewTemplatesCB"));
    ViewTemplatesCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The activated signal comes from the user's choice only, and also when the entry already
    // shown is picked again, so a saved view can be applied afresh.
    connect(ViewTemplatesCB, QOverload<int>::of(&QComboBox::activated), this,
            [this](int Index) { ViewTemplatesCBChange(Index); });
    CustSaveBtn = new QToolButton(CustomizedPnl);
    CustSaveBtn->setObjectName(QStringLiteral("CustSaveBtn"));
    CustSaveBtn->setAutoRaise(true);
    CustSaveBtn->setText(GetLangStr(1300));
    SetTag(CustSaveBtn, -1300);
    connect(CustSaveBtn, &QToolButton::clicked, this, [this] { CustomizedSaveMIClick(); });
    CustHideBtn = new QToolButton(CustomizedPnl);
    CustHideBtn->setObjectName(QStringLiteral("CustHideBtn"));
    CustHideBtn->setAutoRaise(true);
    CustHideBtn->setText(QStringLiteral("\u00D7"));
    CustHideBtn->setToolTip(GetLangStr(2022));
    connect(CustHideBtn, &QToolButton::clicked, this, [this] { CustHideBtnClick(); });
    // With another kind of layout the cast gives null: the buttons exist as children of the panel
    // but are not placed in a row.
    if (bar)
        for (QWidget* w : std::initializer_list<QWidget*>{CustomizedPinBtn, ViewTemplatesCB, CustSaveBtn, CustHideBtn})
            bar->addWidget(w);

    // The links' menu.
    CustomizedClearMI = CustomizedPM->addAction(GetLangStr(1162));
    // Same caption as the entry before, but a separate action: clearing the column filters also
    // deletes their stored copy and refreshes the side pane. CustomizedLblURLClick shows just one
    // of the four entries for each link.
    CustomizedClearFilterMI = CustomizedPM->addAction(GetLangStr(1162));
    CustomizedShowMI = CustomizedPM->addAction(GetLangStr(2006));
    CustomizedComplMI = CustomizedPM->addAction(GetLangStr(1928));
    // One entry serves two links, so the word remembered at the click decides. The other case can
    // only be tags, as the entry is hidden for the remaining links.
    connect(CustomizedClearMI, &QAction::triggered, this, [this] {
        // Categories: cleared and stored; tags: cleared.
        if (FCustomizedLink == u"categories") {
            FView->SetShowCategories({});
            FView->Store();
        } else {
            FTagsFiltered.clear();
        }
        LoadToDos(false, QString());
    });
    connect(CustomizedClearFilterMI, &QAction::triggered, this, [this] {
        DeleteStoredColumnFilters();
        // The list is emptied but kept; an empty list counts as no filter wherever FFilters is
        // tested here.
        if (FFilters) FFilters->clear();
        LoadToDos(false, QString());
        // The side pane's tasks follow the same filters.
        UpdateSideBar();
    });
    connect(CustomizedShowMI, &QAction::triggered, this, [this] {
        // The main window's command is preferred; without a main window the module's own flag is
        // cleared directly. The tasks are loaded again either way.
        if (auto* main = ShellMainWindow()) {
            main->ShowPrivateExecute();
        } else {
            HidePrivateInModule[miToDo] = false;
        }
        LoadToDos(false, QString());
    });
    connect(CustomizedComplMI, &QAction::triggered, this, [this] { HideComplMIClick(); });

    // The filters panel shown or not, from both layout menus.
    ViewToDosFilterAction = new QAction(GetLangStr(3258), this);
    ViewToDosFilterAction->setObjectName(QStringLiteral("ViewToDosFilter"));
    ViewToDosFilterAction->setCheckable(true);
    SetTag(ViewToDosFilterAction, -3258);
    connect(ViewToDosFilterAction, &QAction::triggered, this, [this] { ViewToDosFilterExecute(); });
    // Both menus hold the same action, so there is one check mark. It is brought up to date each
    // time either menu is about to open.
    for (QMenu* menu : {LayoutTBPM, LayoutMMSMI}) {
        menu->addAction(ViewToDosFilterAction);
        connect(menu, &QMenu::aboutToShow, this, [this] { ViewToDosFilterUpdate(); });
    }

    // The toolbar's context menu: remove the item under the mouse, customise.
    TopTB->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TopTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // Has to run before the menu opens, as it decides whether the remove entry is visible and
        // which item it concerns. It takes the position in toolbar coordinates, while popup needs
        // screen coordinates.
        CustToolbarPMPopup(Pos);
        CustToolbarPM->popup(TopTB->mapToGlobal(Pos));
    });
    // The object name is the key by which CustToolbarPMPopup finds this entry again. A menu that
    // already has such an entry does not get a second one.
    if (!CustToolbarPM->findChild<QAction*>(QStringLiteral("RemoveToolbarItemMI"))) {
        QAction* remove = CustToolbarPM->addAction(GetLangStr(567));
        remove->setObjectName(QStringLiteral("RemoveToolbarItemMI"));
        SetTag(remove, -567);
        remove->setVisible(false);
    }
    CustToolbarPM->addSeparator();
    CustToolbarMI = CustToolbarPM->addAction(GetLangStr(544));
    CustToolbarMI->setObjectName(QStringLiteral("CustToolbarMI"));
    SetTag(CustToolbarMI, -544);
    connect(CustToolbarMI, &QAction::triggered, this, [this] { CustToolbarMIClick(); });
}

// ---- Links, pinning and closing -------------------------------------------------------------

void TToDosForm::CustomizedLblURLClick(const QString& Link, const QPoint& GlobalPos) {
    // Kept in a field because popup returns at once: the entry's handler runs later and asks it
    // which link was meant.
    FCustomizedLink = Link;
    CustomizedClearMI->setVisible(Link == u"categories" || Link == u"tags");
    CustomizedClearFilterMI->setVisible(Link == u"filtered");
    CustomizedShowMI->setVisible(Link == u"private");
    CustomizedComplMI->setVisible(Link == u"completed");
    CustomizedPM->popup(GlobalPos);
}

// Closing also unpins. Were this module's bit 4, a hide mask of 1 would become 5 and a pin mask of
// 6 would become 2, the other bits untouched.
void TToDosForm::CustHideBtnClick() {
    Settings::Options::HideCustomViewBar = Settings::Options::HideCustomViewBar.Get() | ToDoModuleBit();
    Settings::Options::CustomViewBarForced = Settings::Options::CustomViewBarForced.Get() & ~ToDoModuleBit();
    CustomizedPnl->hide();
}

void TToDosForm::CustomizedPinBtnClick() {
    // Exclusive or flips this module's bit alone: pinned becomes unpinned and the reverse.
    Settings::Options::CustomViewBarForced = Settings::Options::CustomViewBarForced.Get() ^ ToDoModuleBit();
    UpdateCustomizedPnl();
}

// ---- Saved views --------------------------------------------------------------------------------

QStringList TToDosForm::CustomizedViewText() {
    // The column filters go in first as raw lines, followed by one "Name=value" line for each view
    // option. ApplyCustomizedViewText treats every line it does not take out as filter text, so a
    // key added here must also be taken there.
    QStringList text;
    if (FFilters) text = *FFilters;
    text << QStringLiteral("HideCompleted=") + Flag(FView->HideCompleted());
    text << QStringLiteral("HidePrivate=") + Flag(HidePrivateInModule[miToDo]);
    text << QStringLiteral("ShowCategories=") + FView->ShowCategories().join(u',');
    text << QStringLiteral("Tags=") + FTagsFiltered.join(u',');
    text << QStringLiteral("SortFields=") + FView->SortFields().join(u',');
    // The board has no column header to read, so the value stays empty. Applying such a view later
    // leaves the columns alone.
    text << QStringLiteral("Fields=") + (IsKanban() ? QString() : ColumnWidthsToText(ToDosVT->header(), *FView));
    text << QStringLiteral("DateMode=") + QString::number(FView->DateMode());
    return text;
}

// Text is both input and output: each known key is taken out as it is applied, and the caller
// keeps what is left as column filters. The view is changed in memory only; the caller stores it.
void TToDosForm::ApplyCustomizedViewText(QStringList& Text) {
    bool found = false;
    FView->SetHideCompleted(ViewKeyInt(TakeViewKey(Text, QStringLiteral("HideCompleted"), found), 0) != 0);
    HidePrivateInModule[miToDo] = ViewKeyInt(TakeViewKey(Text, QStringLiteral("HidePrivate"), found), 0) != 0;
    // Older views kept the hidden categories too: dropped.
    TakeViewKey(Text, QStringLiteral("HideCategories"), found);
    // Only ids that read as 0 or more are kept. The default of -1 makes an unreadable entry fail
    // the same test as a negative one.
    QStringList categories;
    for (const QString& id : CommaEntries(TakeViewKey(Text, QStringLiteral("ShowCategories"), found)))
        if (ViewKeyInt(id, -1) >= 0) categories << QString::number(ViewKeyInt(id, -1));
    FView->SetShowCategories(categories);
    QStringList tags = CommaEntries(TakeViewKey(Text, QStringLiteral("Tags"), found));
    // The list is kept sorted and free of duplicates: "work,home,work" becomes "home", "work".
    tags.removeDuplicates();
    tags.sort();
    FTagsFiltered = tags;
    // Sort levels by fields the view knows, a minus sorting descending.
    QStringList sort;
    for (const QString& entry : CommaEntries(TakeViewKey(Text, QStringLiteral("SortFields"), found))) {
        // The sign is only the direction, so the field is looked up by the absolute value and the
        // signed number is kept. "-5,0" gives "-5" if the view knows field 5; the 0 is skipped.
        const int id = ViewKeyInt(entry, 0);
        if (id == 0) continue;
        if (FView->Fields().FindField(std::abs(id)) || !FView->GetFieldName(std::abs(id)).isEmpty())
            sort << QString::number(id);
    }
    FView->SetSortFields(sort);
    const QString fields = TakeViewKey(Text, QStringLiteral("Fields"), found);
    if (!fields.trimmed().isEmpty()) {
        // A text the field list cannot read keeps the current columns.
        try {
            FView->Fields().LoadFromStr(fields);
        } catch (const std::exception& E) {
            AddLog(QStringLiteral("A saved view's columns were not read: %1").arg(QString::fromUtf8(E.what())));
        }
    }
    const QString mode = TakeViewKey(Text, QStringLiteral("DateMode"), found);
    // The current mode is the default, and a number outside 0 to 4 is ignored, so a value such as
    // 7 leaves the grouping unchanged.
    const int dateMode = ViewKeyInt(mode, FView->DateMode());
    if (dateMode >= 0 && dateMode <= 4) FView->SetDateMode(dateMode);
}

// Handles three kinds of entry: the one that manages saved views, the first one for the plain
// view, and the rest, whose data is the id of a saved view.
void TToDosForm::ViewTemplatesCBChange(int Index) {
    if (FIgnoreChanges || Index < 0 || !FView) return;
    const qint64 data = ViewTemplatesCB->itemData(Index).toLongLong();
    if (data == SavedViewsManageEntry) {
        ManageTemplates(this, ttToDosView);
        // Deleting the applied view in the dialog may leave nothing customized; the flag keeps the
        // visible bar from vanishing under the user. The update also refills the box, so it shows
        // the applied view again and not the manage entry.
        TFlagScope keep(FPreventCustomizedHide);
        UpdateCustomizedPnl();
        return;
    }
    NotesMemExit();
    if (Index == 0) {
        // The plain view: the columns kept before a saved view was applied.
        try {
            FView->SetPersistentWidths(nullptr);
            const qint64 own = FView->idParent();
            // Under parent id -1 lies the layout that the saved-view branch below puts aside. The
            // view's own id is set again before Store, so the loaded columns are written as its
            // own and not back to -1.
            FView->SetidParent(-1);
            FView->Fields().Load();
            FView->SetidParent(own);
            FView->Fields().Store();
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
        }
        // While this flag is set, WMSyncFinished reads the field definitions and all tasks again.
        ToDoFieldsChanged = true;
        FFilters.reset();
        DeleteStoredColumnFilters();
        FView->SetHideCompleted(false);
        FView->SetShowCategories({});
        FTagsFiltered.clear();
        HidePrivateInModule[miToDo] = false;
        // Needed along with the resets above: an id above 0 would by itself make ViewIsCustomized
        // true and keep the bar up.
        FView->SetTemplateID(0);
        LoadToDos(true, QString());
        return;
    }
    TTemplate* view = FCustomizedViewTemplates ? FCustomizedViewTemplates->FindTemplate(qint32(data)) : nullptr;
    // An id that is not in the list, or a list that was not created, changes nothing: no columns
    // are put aside and no load starts.
    if (!view) return;
    try {
        // The columns in use become the layout the plain view restores.
        if (!IsKanban()) SaveColumnsToView(ToDosVT->header(), *FView);
        // The counterpart of the plain branch: the columns are written under parent id -1. This
        // has to come before ApplyCustomizedViewText, which may replace them with the saved view's
        // columns.
        const qint64 own = FView->idParent();
        FView->SetidParent(-1);
        FView->Fields().Store();
        FView->SetidParent(own);
        FView->SetTemplateID(view->idTemplate());
        // A local list, because ApplyCustomizedViewText removes the keys it reads; the saved view
        // itself keeps its full text.
        QStringList text = view->Text();
        ApplyCustomizedViewText(text);
        FView->Store();
        // The rest is column filter text, kept as the common saved filter.
        FFilters.reset();
        // Must come before the new filter is stored below, or it would delete that one too.
        DeleteStoredColumnFilters();
        const QString rest = text.join(u'\n').trimmed();
        // For a text with the lines "HideCompleted=1" and one filter line, only the filter line is
        // left here. FFilters is created empty; the text itself goes to the stored template named
        // "0".
        if (!rest.isEmpty()) {
            FFilters = std::make_unique<QStringList>();
            TTemplate* saved = FSavedFilters->FindTemplate(QStringLiteral("0"), true);
            saved->SetTemplateType(ttToDosFilter);
            saved->SetText(rest.split(u'\n'));
            saved->Store(false);
        }
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    ToDosVT->header()->setSectionsMovable(ToDosVTHeaderDragging());
    ToDosVT->header()->viewport()->update();
    // Reached after an error too, so the window shows whatever was applied. True is passed where
    // the columns may have changed, as in the plain branch; changes to filters alone pass false.
    LoadToDos(true, QString());
    SaveData();
    SendAnaliticsEvent(ModuleName(miToDo), QStringLiteral("CustomizedViewLoad"));
}

void TToDosForm::CustomizedSaveMIClick() {
    if (!FView) return;
    NotesMemExit();
    if (!FCustomizedViewTemplates) FCustomizedViewTemplates = std::make_unique<TTemplateList>(FView->DB());
    qint64 id = 0;
    try {
        // The text is put together before the name is settled, from the filters, options and
        // column widths now in use.
        id = StoreNamedView(this, *FCustomizedViewTemplates, ttToDosView, CustomizedViewText(), nullptr);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        return;
    }
    // With id 0 there is no view to refer to, so the view keeps its template id and the stored
    // filters stay.
    if (id == 0) return;
    FView->SetTemplateID(id);
    // The filters are now part of the saved view's text, so their common stored copy goes.
    // FFilters stays, and the tasks shown do not change.
    DeleteStoredColumnFilters();
    UpdateCustomizedPnl();
}

// Removes only the stored filters; callers clear or reset FFilters themselves. An error is shown
// and not passed on, so the caller still finishes its own clearing and loading.
void TToDosForm::DeleteStoredColumnFilters() {
    try {
        FSavedFilters->Clear();
        FSavedFilters->Load(ttToDosFilter);
        FSavedFilters->DeleteAllTemplates();
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

// Resets every condition that ViewIsCustomized tests, the template id included, with one store and
// one load at the end.
void TToDosForm::ClearFilterTBMIClick() {
    if (FAIFilter) FAIFilter->Clear();
    HidePrivateInModule[miToDo] = false;
    FView->SetShowCategories({});
    FTagsFiltered.clear();
    FView->SetHideCompleted(false);
    if (FFilters) {
        FFilters->clear();
        DeleteStoredColumnFilters();
    }
    FView->SetTemplateID(0);
    FView->Store();
    LoadToDos(false, QString());
}

// ---- Category dialog and the filters panel's visibility ----------------------------------------

void TToDosForm::TBXItem46Click() {
    // The dialog works on a copy, so cancelling leaves the view's categories as they were.
    QStringList shown = FView->ShowCategories();
    const bool ok = SelectCategories(FView->DB(), shown);
    if (!ok) return;
    AskViewOptionsScope();
    FView->SetShowCategories(shown);
    FView->Store();
    LoadToDos(false, QString());
}

void TToDosForm::FilterAllMIClick(int Bit) {
    if (Bit < 0 || Bit > 3) return;
    // A set bit means a hidden row, and the mask keeps the four row bits only. With 5 stored, Bit
    // 1 hides its row and gives 7, while Bit 0 shows its row again and gives 4.
    const int hidden = (Settings::ToDos::FiltersHidden ^ (1 << Bit)) & 15;
    Settings::ToDos::FiltersHidden = hidden;
    // With all four rows gone the panel closes.
    if (hidden == 15) FilterCloseBtnClick();
    FilterBtnClick();
}

void TToDosForm::ViewToDosFilterExecute() {
    Settings::ToDos::Filter = !Settings::ToDos::Filter;
    // With all four rows hidden the panel would open empty, so they all show again.
    if ((Settings::ToDos::FiltersHidden & 15) == 15) Settings::ToDos::FiltersHidden = 0;
    UpdateData();
}

void TToDosForm::ViewToDosFilterUpdate() {
    // setChecked does not send triggered, so updating the mark does not switch the panel.
    ViewToDosFilterAction->setChecked(Settings::ToDos::Filter);
}

// ---- The module toolbar -------------------------------------------------------------------------

void TToDosForm::CustToolbarMIClick() {
    bool hideText = Settings::ToDos::MainToolbarHideText;
    // Read before the dialog can rearrange the toolbar. The default may look different once shown,
    // so the result is compared with both forms below.
    const QString shownDefault = ShownToolbarLayout(TopTB, ToDosToolbarDefaultLayout);
    const bool ok = CustomizeToolbar(TopTB, ToDosToolbarDefaultLayout, hideText, false);
    if (!ok) return;
    Settings::ToDos::MainToolbarHideText = hideText;
    // Read from the toolbar after the dialog, so it describes the arrangement just accepted.
    const QString layout = GetToolbarLayout(TopTB, false);
    // The default layout is kept as no setting at all.
    Settings::ToDos::MainToolbarOrder =
        layout == ToDosToolbarDefaultLayout || layout == shownDefault ? QString() : layout;
    if (auto* main = ShellMainWindow()) main->TBXToolbar2Resize();
}

void TToDosForm::CustToolbarPMPopup(const QPoint& Pos) {
    auto* remove = CustToolbarPM->findChild<QAction*>(QStringLiteral("RemoveToolbarItemMI"));
    if (!remove) return;
    // Hidden and emptied first: on an early return the entry must not still offer the item of a
    // previous right click.
    remove->setVisible(false);
    remove->setProperty("ToolbarItem", QVariant());
    QAction* item = TopTB->actionAt(Pos);
    // The add button and the gap after it stay.
    if (!item || IsToolbarSeparator(item) || TopTB->actions().indexOf(item) < 2) return;
    // The item is remembered on the menu entry itself, so the entry still knows it when chosen,
    // after the mouse has moved on.
    remove->setProperty("ToolbarItem", QVariant::fromValue(static_cast<QObject*>(item)));
    remove->setVisible(true);
}
