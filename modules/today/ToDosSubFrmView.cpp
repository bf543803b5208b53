// The caption strip of the tasks pane: the list selector with its menu of
// lists, the view button with the view menu (view modes, date grouping,
// arrangement, the display switches and the Today filters), and the search.
#include "modules/today/ToDosSubFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/CalendarDlg.h"
#include "modules/frames/SelCatDlg.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>
#include <cmath>

namespace {

// An owner-painted control of the caption strip.
class TToDosSubPaintBox : public QWidget {
public:
    // The box knows nothing of the form. Painting and clicks go to the two callbacks, which are
    // called without a check, so both must be set; calling an empty std::function throws.
    TToDosSubPaintBox(QWidget* Parent, const char* Name, std::function<void(QPainter&)> OnPaint,
                      std::function<void()> OnClick)
        : QWidget(Parent), FOnPaint(std::move(OnPaint)), FOnClick(std::move(OnClick)) {
        setObjectName(QString::fromLatin1(Name));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter canvas(this);
        FOnPaint(canvas);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        // Qt sends the release to the widget that took the press, even if the mouse has moved off
        // it. The rect test lets the user cancel a click by dragging away before letting go.
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) FOnClick();
    }

private:
    std::function<void(QPainter&)> FOnPaint;
    std::function<void()> FOnClick;
};

// The strip keeps the view button at its right edge; Enter in the search
// box fires the search at once.
class TToDosSubCaptionEvents : public QObject {
public:
    // The filter is a child of the form, so Qt deletes it along with the form and BuildCaption
    // keeps no pointer to it.
    explicit TToDosSubCaptionEvents(TToDosSubForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize && Watched == FForm.ToDosCaptionPan) {
            FForm.ToDoViewPBLayout();
            // The list's name is shortened to the new room.
            FForm.ListsPB->update();
        }
        if (Event->type() == QEvent::KeyPress && Watched == FForm.SearchCB) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            // Enter is swallowed only while a search is pending. With the timer stopped there is
            // nothing to hurry, and the key goes on to the edit as usual. If SearchTimerTimer
            // finds the form busy, the key is still consumed and the running timer tries again.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FForm.SearchTimer->isActive()) {
                FForm.SearchTimerTimer();
                return true;
            }
        }
        return false;
    }

private:
    TToDosSubForm& FForm;
};

// Text is the number of a language string. It gives the caption and is also kept, negated, as the
// entry's tag: 420 becomes tag -420.
QAction* ToDosSubEntry(QMenu* Menu, const char* Name, int Text, bool Checkable = false) {
    QAction* entry = Menu->addAction(GetLangStr(Text));
    entry->setObjectName(QString::fromLatin1(Name));
    SetTag(entry, -Text);
    entry->setCheckable(Checkable);
    return entry;
}

QMenu* ToDosSubSubMenu(QMenu* Menu, const char* Name, int Text) {
    QMenu* sub = Menu->addMenu(GetLangStr(Text));
    sub->setObjectName(QString::fromLatin1(Name));
    SetTag(sub->menuAction(), -Text);
    return sub;
}

QString ToDosSubDirection(int ArrangeBy) {
    // The sign of the arrangement is its direction: 305 gives the up arrow, -305 the down arrow.
    // Zero has no direction, and both callers deal with it before they get here.
    return ArrangeBy > 0 ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
}

} // namespace

// ---- Building ----------------------------------------------------------------------------

void TToDosSubForm::BuildCaption() {
    ToDosCaptionPan = new QWidget(this);
    ToDosCaptionPan->setObjectName(QStringLiteral("ToDosCaptionPan"));
    ToDosCaptionPan->setFixedHeight(32);
    ToDosCaptionPan->setAutoFillBackground(true);
    ToDosCaptionPan->setBackgroundRole(QPalette::Base);
    ListsPB = new TToDosSubPaintBox(
        ToDosCaptionPan, "ListsPB", [this](QPainter& Canvas) { ListsPBPaint(Canvas); }, [this] { ListsPBClick(); });
    ListsPB->setGeometry(0, 0, 135, 32);
    ToDoViewPB = new TToDosSubPaintBox(
        ToDosCaptionPan, "ToDoViewPB", [this](QPainter& Canvas) { ToDoViewPBPaint(Canvas); },
        [this] { ToDoViewPBClick(); });
    ToDoViewPB->setGeometry(0, 12, 155, 20);
    // One filter serves both the strip and the search box and tells them apart by the watched
    // object.
    auto* events = new TToDosSubCaptionEvents(*this);
    ToDosCaptionPan->installEventFilter(events);

    SearchPan = new QWidget(this);
    SearchPan->setObjectName(QStringLiteral("SearchPan"));
    auto* searchLayout = new QVBoxLayout(SearchPan);
    searchLayout->setContentsMargins(3, 3, 3, 3);
    SearchCB = new TMySearchEdit(SearchPan);
    SearchCB->setObjectName(QStringLiteral("SearchCB"));
    SearchCB->setMaximumHeight(22);
    SearchCB->installEventFilter(events);
    searchLayout->addWidget(SearchCB);
    SearchPan->hide();
    connect(SearchCB, &QLineEdit::textChanged, this, [this] { SearchCBChange(); });

    // The list selector's menu: the lists go before the separator.
    ListsPM = new QMenu(this);
    ListsPM->setObjectName(QStringLiteral("ListsPM"));
    ListsPM->addSeparator();
    ListAddMI = ToDosSubEntry(ListsPM, "ListAddMI", 3958);
    connect(ListAddMI, &QAction::triggered, this, [this] { ListAddMIClick(); });
    ListManageMI = ToDosSubEntry(ListsPM, "ListManageMI", 3959);
    connect(ListManageMI, &QAction::triggered, this, [this] { ListManageMIClick(); });
}

void TToDosSubForm::BuildViewMenu() {
    ViewModePM = new QMenu(this);
    ViewModePM->setObjectName(QStringLiteral("ViewModePM"));
    // An action group is exclusive by default, so checking one view mode unchecks the others.
    auto* modes = new QActionGroup(ViewModePM);
    // Each entry holds the object name, the language string number and the view mode passed to
    // ViewModeMIClick. The menu order is not the numeric order: the table, mode 0, comes last.
    const std::tuple<const char*, int, int> modeEntries[] = {
        {"TreeMI", 420, 1}, {"ConsolidateMI", 1947, 2}, {"TableMI", 1946, 0}};
    for (const auto& [name, text, mode] : modeEntries) {
        QAction* item = ToDosSubEntry(ViewModePM, name, text, true);
        modes->addAction(item);
        // The mode is copied into the lambda, which runs long after the loop variable is gone.
        connect(item, &QAction::triggered, this, [this, m = mode] { ViewModeMIClick(m); });
        (mode == 1 ? TreeMI : mode == 2 ? ConsolidateMI : TableMI) = item;
    }
    ViewModePM->addSeparator();
    GroupBySMI = ToDosSubSubMenu(ViewModePM, "GroupBySMI", 1995);
    // The last number is the tag for DateModeExecute. Tags 0, 1 and 3 are date modes in their own
    // right, while 5 is a switch that can be on together with 1 or 3. That is why these entries
    // share no exclusive group and DateModeUpdate sets each check mark.
    const std::tuple<const char*, int, int> groupEntries[] = {
        {"GrByNoneMI", 899, 0}, {"GrByDueMI", 1950, 1}, {"GrByStartMI", 1963, 3}, {"GrByDetailedMI", 1965, 5}};
    for (const auto& [name, text, tag] : groupEntries) {
        QAction* item = ToDosSubEntry(GroupBySMI, name, text, true);
        connect(item, &QAction::triggered, this, [this, t = tag] { DateModeExecute(t); });
        (tag == 0 ? ByNone : tag == 1 ? ByDueDate : tag == 3 ? ByStartDate : ByDetailed) = item;
    }
    connect(GroupBySMI, &QMenu::aboutToShow, this, [this] { DateModeUpdate(); });
    ArrangeBySMI = ToDosSubSubMenu(ViewModePM, "ArrangeBySMI", 404);
    auto* arrange = new QActionGroup(ArrangeBySMI);
    // Here the last number is the arrangement code. A text number of 0 means the entry is created
    // without a caption; ViewModePMPopup fills it in from the view's field name each time the menu
    // opens.
    const std::tuple<const char*, int, int> arrangeEntries[] = {{"ArrSubjectMI", 0, 306}, {"ArrStartMI", 0, 304},
                                                                {"ArrDueMI", 0, 305},     {"ArrPriorityMI", 0, 302},
                                                                {"ArrCategoryMI", 0, 303}, {"ArrCustomMI", 533, 0},
                                                                {"ArrAsToDosMI", 534, 300}};
    for (const auto& [name, text, code] : arrangeEntries) {
        QAction* item = text ? ToDosSubEntry(ArrangeBySMI, name, text, true) : ArrangeBySMI->addAction(QString());
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        TMenuItemData data;
        // The code travels in HelpContext, where ArrangeMIClick and ViewModePMPopup read it back.
        // It is always positive or zero; the direction is held only in the form's arrangement.
        data.HelpContext = code;
        SetMenuItemData(item, data);
        arrange->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { ArrangeMIClick(item); });
        ArrangeItems << item;
    }
    ShowDateTimeMI = ToDosSubEntry(ViewModePM, "ShowDateTimeMI", 1989, true);
    connect(ShowDateTimeMI, &QAction::triggered, this, [this] { ShowDateTimeExecute(); });
    ViewModePM->addSeparator();
    CategoriesSMI = ToDosSubSubMenu(ViewModePM, "CategoriesSMI", 2000);
    UnselectCatMI = ToDosSubEntry(CategoriesSMI, "UnselectCatMI", 1934);
    connect(UnselectCatMI, &QAction::triggered, this, [this] { UnselectCatMIClick(); });
    CategoriesSMI->addSeparator();
    CategoriesSMI->addSeparator();
    TBXItem46 = ToDosSubEntry(CategoriesSMI, "TBXItem46", 1939);
    connect(TBXItem46, &QAction::triggered, this, [this] { SelectCatMIClick(); });
    connect(CategoriesSMI, &QMenu::aboutToShow, this, [this] { CategoriesSMIPopup(); });
    TagsSMI = ToDosSubSubMenu(ViewModePM, "TagsSMI", 225);
    UnselectTagsTBMI = ToDosSubEntry(TagsSMI, "UnselectTagsTBMI", 1934);
    connect(UnselectTagsTBMI, &QAction::triggered, this, [this] { UnselectTagsMIClick(); });
    TagsSMI->addSeparator();
    TagsSMI->addSeparator();
    ShowTagSelTBMI = ToDosSubEntry(TagsSMI, "ShowTagSelTBMI", 1939);
    connect(ShowTagSelTBMI, &QAction::triggered, this, [this] { SelectTagsMIClick(); });
    connect(TagsSMI, &QMenu::aboutToShow, this, [this] { TagsSMIPopup(); });
    HideComplMMI = ToDosSubEntry(ViewModePM, "HideComplMMI", 1928, true);
    connect(HideComplMMI, &QAction::triggered, this, [this] { HideComplExecute(); });
    ViewModePM->addSeparator();
    GridLinesMI = ToDosSubEntry(ViewModePM, "GridLinesMI", 1451, true);
    connect(GridLinesMI, &QAction::triggered, this, [this] { GridLinesMIClick(); });
    AlternateLinesMI = ToDosSubEntry(ViewModePM, "AlternateLinesMI", 1522, true);
    connect(AlternateLinesMI, &QAction::triggered, this, [this] { AlternateLinesMIClick(); });
    ShowTagsMI = ToDosSubEntry(ViewModePM, "ShowTagsMI", 1464, true);
    connect(ShowTagsMI, &QAction::triggered, this, [this] { ShowTagsMIClick(); });
    QuickAddMI = ToDosSubEntry(ViewModePM, "QuickAddMI", 1670, true);
    connect(QuickAddMI, &QAction::triggered, this, [this] { QuickAddMIClick(); });
    SearchMI = ToDosSubEntry(ViewModePM, "SearchMI", 1982, true);
    connect(SearchMI, &QAction::triggered, this, [this] { SearchMIClick(); });
    ViewModePM->addSeparator();
    d1 = ToDosSubEntry(ViewModePM, "d1", 68);
    connect(d1, &QAction::triggered, this, [this] { HidePaneMIClick(); });
    // Check marks, captions and visibility are brought up to date whenever the menu opens, so the
    // click handlers only change the state and leave the entries alone.
    connect(ViewModePM, &QMenu::aboutToShow, this, [this] { ViewModePMPopup(); });
}

// ---- List selector -------------------------------------------------------------------------

void TToDosSubForm::ListsPBPaint(QPainter& Canvas) {
    // Painting is also where the selector gets its width: the name is looked up, shortened and
    // measured here. Code that changes the shown list therefore only has to call update() on
    // ListsPB.
    Canvas.fillRect(ListsPB->rect(), ToQColor(clWindow));
    QFont f = Canvas.font();
    f.setPixelSize(ScaleByDPI(16));
    Canvas.setFont(f);
    QString name;
    // View mode 2 shows a fixed caption instead of a list's name. In the other modes a list that
    // cannot be found leaves the name empty, and the box shrinks to its margins and glyph.
    if (ViewMode() == 2) name = GetLangStr(538);
    else if (auto* list = static_cast<TTreeInfo*>(FLists->FindItem(ShownListID()))) name = list->GetName();
    const QFontMetrics metrics(f, ListsPB);
    // A name too long for the room left of the view button is shortened.
    const TImageList* glyphs = MainImageList(TMainImageList::SortGlyphsIL);
    // The width around the text, at 100% scaling: 14 pixels before it, 4 between it and the glyph,
    // the glyph itself and 6 after it. The drawing offsets 14 and 18 below must stay in step with
    // the 24 used here.
    const int chrome = ScaleByDPI(24) + (glyphs ? glyphs->Width() : 0);
    name = metrics.elidedText(name, Qt::ElideRight, std::max(ListsPBRoom() - chrome, 0));
    const int width = metrics.horizontalAdvance(name);
    if (glyphs && glyphs->Count() > 1) Canvas.drawPixmap(width + ScaleByDPI(18), ScaleByDPI(10), glyphs->Pixmap(1));
    Canvas.setPen(palette().color(QPalette::WindowText));
    // drawText takes the baseline, not the top. With a height of 32, an ascent of 15 and a descent
    // of 4 the baseline falls at 21, which centres the text vertically.
    Canvas.drawText(QPoint(ScaleByDPI(14), (ListsPB->height() + metrics.ascent() - metrics.descent()) / 2), name);
    // The selector always fits its text.
    const int wanted = width + chrome;
    // Resizing inside a paint event causes another paint, and this test ends the cycle, since the
    // second pass computes the same width. A name 80 wide with a 10 pixel glyph wants 80 + 24 + 10
    // = 114. The event filter watches only the strip, so the view button, whose caption depends on
    // this width, must be laid out explicitly.
    if (ListsPB->width() != wanted) {
        ListsPB->resize(wanted, ListsPB->height());
        ToDoViewPBLayout();
    }
}

void TToDosSubForm::ListsPBClick() {
    // The lists are filled in anew at each click, so the menu reflects the current content of
    // FLists and the list shown now.
    FillToDoListMenu(ListsPM, [this](QAction* Item) { ListMIClick(Item); }, *FLists, ShownListID(), true);
    const QPoint at(ListsPB->x() + ScaleByDPI(14), ListsPB->geometry().bottom() + 1);
    ListsPM->popup(ListsPB->parentWidget()->mapToGlobal(at));
}

void TToDosSubForm::ListMIClick(QAction* Sender) {
    if (!Sender) return;
    // The list left keeps its focused to-do.
    RememberSelectedToDo();
    FView->SetSelectedID(MenuItemData(Sender).Tag);
    FView->Store();
    // Mode 2 does not show the name of a single list, so choosing a list there switches to mode 1.
    // Modes 0 and 1 stay as they are.
    if (ViewMode() == 2) SetViewMode(1);
    LoadItems(QString());
    ListsPB->update();
}

void TToDosSubForm::ListAddMIClick() {
    TTreeInfo* list = FLists->AddNew();
    // The list is already in FLists while its properties are edited. If the dialog is cancelled,
    // it is removed again as the last entry, and neither the selection nor the view is touched.
    if (!EditListProperties(*list)) {
        FLists->Delete(FLists->Count() - 1);
        return;
    }
    FView->SetSelectedID(list->idItem());
    FView->Store();
    ReloadLists();
}

void TToDosSubForm::ListManageMIClick() {
    qint32 id = ShownListID();
    // The shown list's id goes into the dialog in value and the chosen one comes back in it. An id
    // of 0 or less leaves the view's selected list unchanged, but the lists are still reloaded
    // because they may have been edited.
    int value = id;
    if (!ManageItemLists(this, value, false)) return;
    id = value;
    if (id > 0) FView->SetSelectedID(id);
    FView->Store();
    ReloadLists();
}

// ---- View button -----------------------------------------------------------------------------

QString TToDosSubForm::ToDoViewCaption() const {
    // Both the layout and the painting of the view button call this, so the measured text and the
    // drawn text agree. Arrangements 0 and 300 have fixed texts without an arrow; -305 gives the
    // name of field 305 with the down arrow.
    const int arrange = ArrangeBy();
    QString caption;
    if (arrange == 0) caption = GetLangStr(533);
    else if (std::abs(arrange) == 300) caption = GetLangStr(529);
    else caption = FView->GetFieldName(std::abs(arrange)) + ToDosSubDirection(arrange);
    caption += QStringLiteral("  \u2807");
    if (!ToDoViewPB || !ToDosCaptionPan || !ListsPB) return caption;
    // Too narrow a strip leaves the dots alone.
    const QFontMetrics metrics(ToDoViewPB->font(), ToDoViewPB);
    // The caption gets what the list selector and the close button leave over. In a strip of 300
    // with a selector of 150 and no close button, 150 remain; a caption of 147 needs 147 + 4 = 151
    // and is cut to the dots.
    if (ToDosCaptionPan->width() - CloseButtonRoom() - ListsPB->width() <
        metrics.horizontalAdvance(caption) + ScaleByDPI(4))
        caption = QStringLiteral("\u2807");
    return caption;
}

int TToDosSubForm::CloseButtonRoom() const {
    // The side bar lays its close button over the pane's top right corner.
    auto* main = ShellMainWindow();
    // Room is kept only when this form is the main window's current side pane and the close button
    // exists. In the Today variant the button never covers the strip, so the result is 0.
    if (FTodayVariant || !main || !main->SubPaneCloseButton() || main->SubForm() != this) return 0;
    return main->SubPaneCloseButton()->width() + ScaleByDPI(2);
}

int TToDosSubForm::ListsPBRoom() const {
    // Left of the view button at its narrowest (the dots alone).
    if (!ToDosCaptionPan || !ToDoViewPB) return 0;
    // The room is measured with the dots, not with the current view caption. The list's name
    // therefore takes its space first and the view caption adapts to what is left, so the two
    // widths do not depend on each other in a circle. The result can be negative in a very narrow
    // strip; ListsPBPaint clamps it to 0.
    const QFontMetrics metrics(ToDoViewPB->font(), ToDoViewPB);
    return ToDosCaptionPan->width() - CloseButtonRoom() - metrics.horizontalAdvance(QStringLiteral("\u2807")) -
           ScaleByDPI(4);
}

void TToDosSubForm::ToDoViewPBLayout() {
    if (!ToDoViewPB || !ToDosCaptionPan || !FView) return;
    const QFontMetrics metrics(ToDoViewPB->font(), ToDoViewPB);
    const int width = metrics.horizontalAdvance(ToDoViewCaption()) + ScaleByDPI(4);
    // The button is aligned to the right: a strip of 300 with no close button and a button width
    // of 104 puts it at x = 196. The 12 above it is unscaled, like the strip's fixed height.
    ToDoViewPB->setGeometry(ToDosCaptionPan->width() - CloseButtonRoom() - width, 12, width,
                            ToDosCaptionPan->height() - 12);
    ToDoViewPB->update();
}

void TToDosSubForm::ToDoViewPBPaint(QPainter& Canvas) {
    Canvas.fillRect(ToDoViewPB->rect(), ToQColor(clWindow));
    Canvas.setPen(QColor(0x99, 0x99, 0x99));
    Canvas.setFont(ToDoViewPB->font());
    Canvas.drawText(QPoint(0, Canvas.fontMetrics().ascent()), ToDoViewCaption());
}

void TToDosSubForm::ToDoViewPBClick() {
    // The text is drawn at the top of the button, so the menu opens 12 scaled pixels above the
    // button's lower edge, close under the text.
    const QPoint at(ToDoViewPB->x(), ToDoViewPB->y() + ToDoViewPB->height() - ScaleByDPI(12));
    ViewModePM->popup(ToDoViewPB->parentWidget()->mapToGlobal(at));
}

// ---- View menu ---------------------------------------------------------------------------------

void TToDosSubForm::ViewModePMPopup() {
    const int mode = ViewMode();
    TreeMI->setChecked(mode == 1);
    ConsolidateMI->setChecked(mode == 2);
    TableMI->setChecked(mode == 0);
    DateModeUpdate();
    const int arrange = ArrangeBy();
    for (QAction* item : ArrangeItems) {
        const int code = MenuItemData(item).HelpContext;
        // The sign is ignored for the check mark, so -305 checks the entry with code 305.
        const bool checked = code == std::abs(arrange);
        item->setChecked(checked);
        // These two keep the captions given at creation and show no direction. The others are set
        // from the bare field name each time, which also drops an arrow left from an earlier
        // opening.
        if (code == 0 || code == 300) continue;
        QString caption = FView->GetFieldName(code);
        if (checked) caption += ToDosSubDirection(arrange);
        item->setText(caption);
    }
    ShowDateTimeMI->setChecked(ShowDateTime());
    // The Today entries, and the side panel's quick-add switch.
    CategoriesSMI->menuAction()->setVisible(FTodayVariant);
    TagsSMI->menuAction()->setVisible(FTodayVariant);
    HideComplMMI->setVisible(FTodayVariant);
    HideComplMMI->setChecked(FView->HideCompleted());
    d1->setVisible(FTodayVariant);
    QuickAddMI->setVisible(!FTodayVariant);
    QuickAddMI->setChecked(Settings::ToDos::SideQuickAdd);
    GridLinesMI->setChecked(FTodayVariant ? bool(Settings::Options::TodayToDosShowGridLines)
                                          : bool(Settings::Options::TasksToDosShowGridLines));
    AlternateLinesMI->setChecked(FTodayVariant ? bool(Settings::Options::TodayToDosShowAlternateLines)
                                               : bool(Settings::Options::TasksToDosShowAlternateLines));
    // The setting stores whether tags are hidden, while the entry says whether they are shown,
    // hence the negation.
    ShowTagsMI->setChecked(!(FTodayVariant ? bool(Settings::Options::TodayToDosHideTags)
                                           : bool(Settings::Options::TasksToDosHideTags)));
    SearchMI->setChecked(FTodayVariant ? bool(Settings::Options::TodayToDosShowSearch)
                                       : bool(Settings::Layout::SubFormToDosShowSearch));
}

void TToDosSubForm::ViewModeMIClick(int Mode) {
    SetViewMode(Mode);
    FView->Store();
    ToDoViewPB->update();
    UpdateData();
}

void TToDosSubForm::DateModeExecute(int Tag) {
    // Mode 0 is no grouping, 1 and 2 group by due date, 3 and 4 by start date; 2 and 4 are the
    // per-day forms. Tag 5 switches between the two forms of a pair, so 1 becomes 2 and 4 becomes
    // 3. Choosing the start date (tag 3) in mode 2 gives 3 + 1 = 4. Choosing no grouping gives 0,
    // and the per-day choice is lost.
    const int mode = FView->DateMode();
    int next = mode;
    if (Tag == 5) {
        // Without grouping there is no per-day form to switch to, so mode 0 stays; DateModeUpdate
        // disables the entry in that case.
        if (mode != 0) next = mode == 2 || mode == 4 ? mode - 1 : mode + 1;
    } else if (Tag == 0) {
        next = 0;
    } else {
        // The per-day form stays when the grouping changes.
        next = Tag + (mode == 2 || mode == 4 ? 1 : 0);
    }
    FView->SetDateMode(next);
    FView->Store();
    UpdateData();
}

void TToDosSubForm::DateModeUpdate() {
    // Splits the one mode number into check marks: mode 4 checks both the start date and the
    // per-day entry. It runs when the view menu opens and again when its grouping submenu opens.
    const int mode = FView->DateMode();
    ByDetailed->setEnabled(mode != 0);
    ByDetailed->setChecked(mode == 2 || mode == 4);
    ByNone->setChecked(mode == 0);
    ByDueDate->setChecked(mode == 1 || mode == 2);
    ByStartDate->setChecked(mode == 3 || mode == 4);
}

void TToDosSubForm::ArrangeMIClick(QAction* Sender) {
    if (!Sender) return;
    const int code = MenuItemData(Sender).HelpContext;
    const int arrange = ArrangeBy();
    if (code == 0) SetArrangeBy(0);
    else if (code == std::abs(arrange)) SetArrangeBy(-arrange);
    else SetArrangeBy(code);
    LoadItems(GetSelection(false));
}

void TToDosSubForm::ShowDateTimeExecute() {
    SetShowDateTime(!ShowDateTime());
    LoadItems(QString());
}

void TToDosSubForm::GridLinesMIClick() {
    // The reference matters: the toggle must be written to the setting of this variant, not to a
    // copy. The two variants keep separate settings.
    auto& setting = FTodayVariant ? Settings::Options::TodayToDosShowGridLines : Settings::Options::TasksToDosShowGridLines;
    setting = !setting;
    ToDosVT->viewport()->update();
}

void TToDosSubForm::AlternateLinesMIClick() {
    auto& setting =
        FTodayVariant ? Settings::Options::TodayToDosShowAlternateLines : Settings::Options::TasksToDosShowAlternateLines;
    setting = !setting;
    ToDosVT->viewport()->update();
}

void TToDosSubForm::ShowTagsMIClick() {
    auto& setting = FTodayVariant ? Settings::Options::TodayToDosHideTags : Settings::Options::TasksToDosHideTags;
    setting = !setting;
    // Tags change the row heights.
    RemeasureRows();
    ToDosVT->viewport()->update();
}

void TToDosSubForm::QuickAddMIClick() {
    // The menu hides this entry in the Today variant, and the handler holds to the same rule.
    if (FTodayVariant) return;
    Settings::ToDos::SideQuickAdd = !Settings::ToDos::SideQuickAdd;
    // The rows of the quick-add to-do go before it.
    FAddNewModel->setRowCount(0);
    // The row count is tested first because an empty model has no valid index at 0, 0. Only a
    // leading quick-add row is removed; an ordinary first to-do stays until the reload.
    if (FToDosModel->rowCount() > 0 && IsAddNewNode(FToDosModel->index(0, 0))) FToDosModel->removeRows(0, 1);
    if (Settings::ToDos::SideQuickAdd) {
        // NewAddNewToDo runs only once the list exists. Switching off drops the list, and the
        // visibility below follows the list itself.
        if (!FAddNewList) FAddNewList = std::make_unique<TToDoList>(FView->DB());
        NewAddNewToDo();
    } else {
        FAddNewList.reset();
    }
    ToDosAddNewVT->setVisible(bool(FAddNewList));
    LoadItems(QString());
}

void TToDosSubForm::SearchMIClick() {
    auto& setting = FTodayVariant ? Settings::Options::TodayToDosShowSearch : Settings::Layout::SubFormToDosShowSearch;
    setting = !setting;
    UpdateData();
}

void TToDosSubForm::HideComplExecute() {
    FView->SetHideCompleted(!FView->HideCompleted());
    FView->Store();
    LoadItems(GetSelection(false));
}

void TToDosSubForm::HidePaneMIClick() {
    if (!FTodayVariant) return;
    // The data is saved before the Today window is updated, and the setting is cleared before that
    // too, so the update already sees the pane as switched off.
    SaveData();
    Settings::Today::ToDo = false;
    if (TodayWindow)
        if (auto* today = dynamic_cast<TSyncForm*>(TodayWindow.data())) today->UpdateData();
}

// ---- Today category and tag filters -------------------------------------------------------------

namespace {

void ToDosSubStoreTodayCategories(TToDoView& View) {
    // The view writes its category filter under the Today pane's own
    // database setting (view 19).
    View.SetModified(true);
    View.Store();
}

} // namespace

void TToDosSubForm::CategoriesSMIPopup() {
    // The menu is filled from the current filter on each opening, so a change made through the
    // selection dialog shows up the next time.
    FillCategoryFilterMenu(CategoriesSMI, [this](QAction* Item) { CategoryFilterMIClick(Item); }, *FCategories,
                           FView->ShowCategories(), 5);
}

void TToDosSubForm::CategoryFilterMIClick(QAction* Sender) {
    if (!Sender) return;
    // The filter is changed in a local list and then set on the view as a whole.
    QStringList filter = FView->ShowCategories();
    ToggleCategoryFilterEntry(filter, CategoriesSMI, Sender, FCategories->Count());
    FView->SetShowCategories(filter);
    ToDosSubStoreTodayCategories(*FView);
    LoadItems(QString());
}

void TToDosSubForm::UnselectCatMIClick() {
    // This replaces the whole filter with the single key, so categories chosen before are dropped.
    FView->SetShowCategories({NoCategoryFilterKey});
    ToDosSubStoreTodayCategories(*FView);
    LoadItems(QString());
}

void TToDosSubForm::SelectCatMIClick() {
    QStringList filter = FView->ShowCategories();
    // Cancelling leaves the view alone, since the dialog works on the local list.
    if (!SelectCategories(FView->DB(), filter)) return;
    FView->SetShowCategories(filter);
    ToDosSubStoreTodayCategories(*FView);
    LoadItems(QString());
}

void TToDosSubForm::TagsSMIPopup() {
    FillTagFilterMenu(TagsSMI, [this](QAction* Item) { TagFilterMIClick(Item); }, FTagsFiltered);
}

void TToDosSubForm::TagFilterMIClick(QAction* Sender) {
    if (!Sender) return;
    // The tag filter is a member of the form and is edited in place. Unlike the category filter,
    // the tag handlers do not store it in the view.
    ToggleTagFilterEntry(FTagsFiltered, TagsSMI, Sender);
    LoadItems(QString());
}

void TToDosSubForm::UnselectTagsMIClick() {
    FTagsFiltered = QStringList{UntaggedFilterKey};
    LoadItems(QString());
}

void TToDosSubForm::SelectTagsMIClick() {
    if (!SelectTags(FView->DB(), FTagsFiltered)) return;
    LoadItems(QString());
}

// ---- Search ----------------------------------------------------------------------------------------

void TToDosSubForm::SearchCBChange() {
    // Each change restarts the wait, so typing several letters quickly leads to one search after
    // the last of them. Clearing the box needs no wait and reloads at once.
    SearchTimer->stop();
    if (!SearchCB->text().isEmpty()) SearchTimer->start();
    else LoadItems(QString());
}

void TToDosSubForm::SearchTimerTimer() {
    // Busy: the timer keeps running and tries again.
    if (FLoading || !ModalOwners().IsEmpty() || QApplication::activePopupWidget()) return;
    // The timer repeats, so it must be stopped before loading or the search would run again. From
    // here on the request is spent: if the form is hidden or the database is not connected,
    // nothing is loaded and no retry follows until the text changes again.
    SearchTimer->stop();
    TDatabase* db = MainDatabase();
    if (isVisible() && db && db->Connected()) LoadItems(QString());
}
