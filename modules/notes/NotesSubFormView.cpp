// The caption strip of the notes side list: the notebook chooser with its
// menu of notebooks, and the view-menu button with the arrangements and the
// pane's display switches.
#include "modules/notes/NotesSubForm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/CalendarDlg.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/widgets/PaintBox.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace {

// The strip places its two controls itself: the chooser at the left, the
// view-menu button at the right, each with its top margin.
class TNotesSubCaptionEvents : public QObject {
public:
    // The form is the filter's QObject parent, so the filter is deleted together with the form it
    // refers to.
    TNotesSubCaptionEvents(TNotesSubForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize && Watched == FForm.NotesCaptionPan) FForm.NoteViewPBLayout();
        // Returning false lets the event go on to the strip, which still handles its own resize.
        return false;
    }

private:
    TNotesSubForm& FForm;
};

// Without a widget, or for a widget with no screen, the scale falls back to 96 dots per inch, at
// which ListsPBFont gives exactly 16 pixels.
double NotesSubDpi(const QWidget* Widget) {
    const QScreen* screen = Widget ? Widget->screen() : nullptr;
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// The sign of ArrangeBy holds the direction and its absolute value the sort code: 3 gives the up
// arrow, -3 the down arrow. Zero also ends in the down branch, so callers leave the arrow off for
// the custom order.
QString NotesSubDirection() {
    return TNotesSubForm::ArrangeBy > 0 ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
}

} // namespace

// ---- Building ----------------------------------------------------------------------------

void TNotesSubForm::BuildCaption() {
    NotesCaptionPan = new QWidget(this);
    NotesCaptionPan->setObjectName(QStringLiteral("NotesCaptionPan"));
    NotesCaptionPan->setFixedHeight(32);
    NotesCaptionPan->setAutoFillBackground(true);
    NotesCaptionPan->setBackgroundRole(QPalette::Base);
    ListsPB = new TPaintBox(
        NotesCaptionPan, "ListsPB", [this](QPainter& Canvas) { ListsPBPaint(Canvas); }, [this] { ListsPBClick(); });
    // The width is only a starting value, as is the geometry of NoteViewPB below; NoteViewPBLayout
    // replaces both once the text and the strip can be measured.
    ListsPB->setGeometry(0, 6, 135, 32 - 6);
    NoteViewPB = new TPaintBox(
        NotesCaptionPan, "NoteViewPB", [this](QPainter& Canvas) { NoteViewPBPaint(Canvas); },
        [this] { ViewModePBClick(); });
    NoteViewPB->setGeometry(0, 12, 155, 32 - 12);
    // Installed last, because a resize runs NoteViewPBLayout, which reads both paint boxes.
    NotesCaptionPan->installEventFilter(new TNotesSubCaptionEvents(*this));

    SearchPan = new QWidget(this);
    SearchPan->setObjectName(QStringLiteral("SearchPan"));
    auto* searchLayout = new QVBoxLayout(SearchPan);
    searchLayout->setContentsMargins(4, 2, 4, 2);
    SearchCB = new TMySearchEdit(SearchPan);
    SearchCB->setObjectName(QStringLiteral("SearchCB"));
    SearchCB->setMaximumHeight(22);
    SearchCB->SetButtonToTheRight(false);
    searchLayout->addWidget(SearchCB);
    SearchPan->hide();
    // QLineEdit emits textChanged for text set by code as well as for typing, so clearing the
    // field from code reloads the list too.
    connect(SearchCB, &QLineEdit::textChanged, this, [this] { SearchCBChange(); });

    // The notebook chooser's menu: the notebooks go before the separator.
    ListsPM = new QMenu(this);
    ListsPM->setObjectName(QStringLiteral("ListsPM"));
    ListsPM->addSeparator();
    ListAddMI = TNotesForm::NewMenuEntry(ListsPM, "ListAddMI", 3958);
    connect(ListAddMI, &QAction::triggered, this, [this] { ListAddMIClick(); });
    ListManageMI = TNotesForm::NewMenuEntry(ListsPM, "ListManageMI", 3959);
    connect(ListManageMI, &QAction::triggered, this, [this] { ListManageMIClick(); });
}

void TNotesSubForm::BuildViewMenu() {
    ViewModePM = new QMenu(this);
    ViewModePM->setObjectName(QStringLiteral("ViewModePM"));
    ArrangeBySMI = ViewModePM->addMenu(GetLangStr(404));
    ArrangeBySMI->setObjectName(QStringLiteral("ArrangeBySMI"));
    // The tag keeps the text number negated, the form that ViewModePMPopup turns back with -TagOf.
    SetTag(ArrangeBySMI->menuAction(), -404);
    auto* group = new QActionGroup(ArrangeBySMI);
    // Each entry is object name, text number and sort code. The order matters: ArrCustomMI and
    // ArrAsNotesMI are picked below by their positions 3 and 4.
    const std::tuple<const char*, int, int> entries[] = {{"ArrTitleMI", 405, 3},
                                                         {"ArrChangedMI", 406, 2},
                                                         {"ArrCreatedMI", 2801, 4},
                                                         {"ArrCustomMI", 533, 0},
                                                         {"ArrAsNotesMI", 598, 300}};
    for (const auto& [name, text, code] : entries) {
        QAction* item = TNotesForm::NewMenuEntry(ArrangeBySMI, name, text, true);
        TMenuItemData data;
        // HelpContext carries the sort code. ArrangeMIClick and ViewModePMPopup compare it with
        // the absolute value of ArrangeBy, so the codes must stay the ones NoteViewCaption
        // switches on.
        data.HelpContext = code;
        SetMenuItemData(item, data);
        // The group is exclusive by default. Clicking the entry already checked leaves it checked
        // but still emits triggered, and ArrangeMIClick needs that signal to reverse the
        // direction.
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { ArrangeMIClick(item); });
        ArrangeItems << item;
    }
    ArrCustomMI = ArrangeItems[3];
    ArrAsNotesMI = ArrangeItems[4];
    ViewModePM->addSeparator();
    GridLinesMI = TNotesForm::NewMenuEntry(ViewModePM, "GridLinesMI", 1451, true);
    connect(GridLinesMI, &QAction::triggered, this, [this] { GridLinesMIClick(); });
    AlternateLinesMI = TNotesForm::NewMenuEntry(ViewModePM, "AlternateLinesMI", 1522, true);
    connect(AlternateLinesMI, &QAction::triggered, this, [this] { AlternateLinesMIClick(); });
    QuickAddMI = TNotesForm::NewMenuEntry(ViewModePM, "QuickAddMI", 1670, true);
    connect(QuickAddMI, &QAction::triggered, this, [this] { QuickAddMIClick(); });
    ShowTagsMI = TNotesForm::NewMenuEntry(ViewModePM, "ShowTagsMI", 1464, true);
    connect(ShowTagsMI, &QAction::triggered, this, [this] { ShowTagsMIClick(); });
    ViewModePM->addSeparator();
    SearchMI = TNotesForm::NewMenuEntry(ViewModePM, "SearchMI", 1982, true);
    connect(SearchMI, &QAction::triggered, this, [this] { SearchMIClick(); });
    // The check marks and arrows are set afresh before each showing, so the click handlers need
    // not keep the menu in step.
    connect(ViewModePM, &QMenu::aboutToShow, this, [this] { ViewModePMPopup(); });
}

// ---- Notebook chooser ----------------------------------------------------------------------

void TNotesSubForm::ListsPBPaint(QPainter& Canvas) {
    // 1.
    Canvas.fillRect(ListsPB->rect(), ToQColor(clWindow));
    // 2.
    const QFont f = ListsPBFont();
    Canvas.setFont(f);
    // The chooser fits its text; a name too long for the strip is
    // shortened with an ellipsis.
    if (ListsPB->width() != ListsPBWidth()) NoteViewPBLayout();
    // Read after the possible relayout above, because ListsPBText shortens the name to the box's
    // current width.
    const QString name = ListsPBText();
    const QFontMetrics metrics(f, ListsPB);
    const int width = metrics.horizontalAdvance(name);
    // 3.
    const TImageList* glyphs = MainImageList(TMainImageList::SortGlyphsIL);
    // The arrow is the second image, hence the test for more than one. The text starts at 14 and
    // the arrow at the text's width plus 18, which leaves a gap of 4 before scaling.
    if (glyphs && glyphs->Count() > 1)
        Canvas.drawPixmap(width + ScaleByDPI(18), ScaleByDPI(10), glyphs->Pixmap(1));
    // 4.
    Canvas.setPen(palette().color(QPalette::WindowText));
    // drawText takes the baseline, so the ascent puts the top of the letters at the top of the
    // box.
    Canvas.drawText(QPoint(ScaleByDPI(14), metrics.ascent()), name);
}

// Painting, measuring and shortening all take the font from here; with different fonts the width
// and the text would no longer agree. The size is 16 pixels at 96 dpi and 24 at 144 dpi.
QFont TNotesSubForm::ListsPBFont() const {
    QFont f = ListsPB->font();
    f.setPixelSize(int(std::lround(16 * NotesSubDpi(ListsPB) / 96)));
    return f;
}

int TNotesSubForm::CaptionRight() const {
    // The side bar's close button lies over the pane's top right corner.
    const QRect button = SideBarCloseButtonRect(*this);
    const int left = NotesCaptionPan->mapFrom(this, button.topLeft()).x() - ScaleByDPI(2);
    // Limited to 0 up to the strip's width. In a strip 200 wide at 96 dpi, a button starting at
    // 180 gives 178, and one lying beyond the strip gives 200.
    return std::max(0, std::min(NotesCaptionPan->width(), left));
}

int TNotesSubForm::ListsPBWidth() const {
    TTreeInfo* tree = const_cast<TNotesSubForm*>(this)->GetCurrentTree();
    const QString name = tree ? tree->GetName() : QString();
    const TImageList* glyphs = MainImageList(TMainImageList::SortGlyphsIL);
    // The 24 is made up of 14 before the text, 4 between text and arrow and 6 after the arrow.
    // ListsPBText subtracts the same amount, so the two must change together. Without a notebook
    // the name is empty and only this frame remains.
    const int wanted = QFontMetrics(ListsPBFont(), ListsPB).horizontalAdvance(name) + ScaleByDPI(24) +
                       (glyphs ? glyphs->Width() : 0);
    // The view-menu button keeps at least its dots.
    const int dots = QFontMetrics(NoteViewPB->font(), NoteViewPB).horizontalAdvance(QStringLiteral("\u2807")) +
                     ScaleByDPI(4);
    // With a right end of 178, dots needing 12 and a wanted width of 220, the chooser gets 166.
    // The result is never negative, even in a strip narrower than the dots.
    return std::max(0, std::min(wanted, CaptionRight() - dots));
}

QString TNotesSubForm::ListsPBText() const {
    TTreeInfo* tree = const_cast<TNotesSubForm*>(this)->GetCurrentTree();
    const QString name = tree ? tree->GetName() : QString();
    const TImageList* glyphs = MainImageList(TMainImageList::SortGlyphsIL);
    const int room = ListsPB->width() - ScaleByDPI(24) - (glyphs ? glyphs->Width() : 0);
    const QFontMetrics metrics(ListsPBFont(), ListsPB);
    // The width was made from the same measure: a name it fits stays whole.
    if (metrics.horizontalAdvance(name) <= room) return name;
    return metrics.elidedText(name, Qt::ElideRight, std::max(0, room));
}

void TNotesSubForm::ListsPBClick() {
    // The notebooks are filled in at each click, so the menu follows additions and changes to the
    // list since the last one.
    FillNoteTreeMenu(ListsPM, [this](QAction* Item) { ListMIClick(Item); }, *FLists, GetCurrentTreeID(), true);
    const QPoint at(ListsPB->x() + ScaleByDPI(14), ListsPB->geometry().bottom() + 1);
    ListsPM->popup(ListsPB->parentWidget()->mapToGlobal(at));
}

void TNotesSubForm::ListMIClick(QAction* Sender) {
    if (!Sender) return;
    // The notebook left keeps its focused note.
    RememberFocusedNote();
    // The menu item's tag is the notebook's id. The focused note has to be remembered before this
    // line, while the old notebook is still the selected one.
    FView->SetSelectedID(MenuItemData(Sender).Tag);
    FView->Store();
    LoadItems(QString());
    // A repaint is enough for a name of another length: ListsPBPaint notices that the width no
    // longer fits and calls NoteViewPBLayout.
    ListsPB->update();
}

void TNotesSubForm::ListAddMIClick() {
    TTreeInfo* tree = FLists->AddNew();
    const bool ok = EditListProperties(*tree);
    if (!ok) {
        // The notebook joins the list before its dialog opens, so a cancelled dialog has to take
        // it out again. It is removed as the last item, which relies on AddNew appending.
        FLists->Delete(FLists->Count() - 1);
        return;
    }
    FView->SetSelectedID(tree->idItem());
    FView->Store();
    ReloadTrees();
}

void TNotesSubForm::ListManageMIClick() {
    int id = GetCurrentTreeID();
    const bool ok = ManageItemLists(this, id, true);
    if (!ok) return;
    // The id is looked at again after the dialog; zero or less leaves the selected notebook as it
    // was.
    if (id > 0) FView->SetSelectedID(id);
    FView->Store();
    ReloadTrees();
}

// ---- View-menu button ------------------------------------------------------------------------

QString TNotesSubForm::NoteViewCaption() const {
    // 1., 2.
    QString caption;
    // The sign is dropped for the choice and comes back as the arrow. Codes 0 and 300 show no
    // arrow, and an unknown code leaves just the dots.
    switch (std::abs(ArrangeBy)) {
    case 0: caption = GetLangStr(533); break;
    case 300: caption = GetLangStr(599); break;
    case 2: caption = GetLangStr(406) + NotesSubDirection(); break;
    case 3: caption = GetLangStr(405) + NotesSubDirection(); break;
    case 4: caption = GetLangStr(2801) + NotesSubDirection(); break;
    default: break;
    }
    caption += QStringLiteral("  \u2807");
    // Too narrow a strip leaves the dots alone (the strip ends before
    // the close button's corner).
    const QFontMetrics metrics(NoteViewPB->font(), NoteViewPB);
    // With a right end of 178 and a chooser 100 wide, 78 remain; a caption needing 90 shrinks to
    // the dots. The chooser's current width is used, so it must be settled before this is called.
    if (CaptionRight() - ListsPB->width() < metrics.horizontalAdvance(caption) + ScaleByDPI(4))
        caption = QStringLiteral("\u2807");
    return caption;
}

void TNotesSubForm::NoteViewPBLayout() {
    // ListsPB needs no test of its own, since BuildCaption creates it before NoteViewPB.
    if (!NoteViewPB || !NotesCaptionPan) return;
    // The chooser first: the view-menu button takes what it leaves.
    const int listsWidth = ListsPBWidth();
    // Resizing only on a real difference matters because ListsPBPaint calls this method too: once
    // the width fits, painting asks for no further layout.
    if (ListsPB->width() != listsWidth) {
        ListsPB->resize(listsWidth, ListsPB->height());
        ListsPB->update();
    }
    // The view button stands at the right end of the strip, left of the close button.
    const QFontMetrics metrics(NoteViewPB->font(), NoteViewPB);
    // Must follow the chooser's resize, because NoteViewCaption decides between full caption and
    // dots from the chooser's width.
    const int width = metrics.horizontalAdvance(NoteViewCaption()) + ScaleByDPI(4);
    NoteViewPB->setGeometry(CaptionRight() - width, 12, width, NotesCaptionPan->height() - 12);
    NoteViewPB->update();
}

void TNotesSubForm::NoteViewPBPaint(QPainter& Canvas) {
    Canvas.fillRect(NoteViewPB->rect(), ToQColor(clWindow));
    Canvas.setPen(QColor(0x99, 0x99, 0x99));
    Canvas.setFont(NoteViewPB->font());
    Canvas.drawText(QPoint(0, Canvas.fontMetrics().ascent()), NoteViewCaption());
}

void TNotesSubForm::ViewModePBClick() {
    // The menu opens 12 scaled pixels above the button's lower edge, which is at 20 in the 32 high
    // strip at 96 dpi.
    const QPoint at(NoteViewPB->x(), NoteViewPB->y() + NoteViewPB->height() - ScaleByDPI(12));
    ViewModePM->popup(NoteViewPB->parentWidget()->mapToGlobal(at));
}

void TNotesSubForm::ViewModePMPopup() {
    // 1.
    SearchMI->setChecked(Settings::Layout::SubFormNotesShowSearch);
    GridLinesMI->setChecked(Settings::Options::SubNotesShowGridLines);
    AlternateLinesMI->setChecked(Settings::Options::SubNotesShowAlternateLines);
    // The setting says hide while the entry says show, so the value is inverted here.
    ShowTagsMI->setChecked(!Settings::Options::SubNotesHideTags);
    QuickAddMI->setVisible(true);
    QuickAddMI->setChecked(Settings::Notes::SideQuickAdd);
    // 2. The chosen sort entry shows the direction.
    for (QAction* item : ArrangeItems) {
        const int code = MenuItemData(item).HelpContext;
        const bool checked = code == std::abs(ArrangeBy);
        item->setChecked(checked);
        if (code == 0 || code == 300) continue;
        // The caption is rebuilt from its text number each time. Appending to the current text
        // would pile up arrows and leave one on an entry no longer chosen.
        QString caption = GetLangStr(-TagOf(item));
        if (checked) caption += NotesSubDirection();
        item->setText(caption);
    }
}

void TNotesSubForm::ArrangeMIClick(QAction* Sender) {
    if (!Sender) return;
    const int code = MenuItemData(Sender).HelpContext;
    // Choosing the active entry again reverses it: 2 becomes -2 and then 2 again. Choosing 3 while
    // -2 is active starts at 3. Zero has no opposite sign and is simply set.
    if (code != 0 && code == std::abs(ArrangeBy)) SetArrangeBy(-ArrangeBy);
    else SetArrangeBy(code);
    LoadItems(GetSelection(false));
}

void TNotesSubForm::GridLinesMIClick() {
    // Grid lines, like the alternate colouring below, change only the painting, so a viewport
    // update is enough and the rows are not measured again.
    Settings::Options::SubNotesShowGridLines = !Settings::Options::SubNotesShowGridLines;
    NotesVT->viewport()->update();
}

void TNotesSubForm::AlternateLinesMIClick() {
    Settings::Options::SubNotesShowAlternateLines = !Settings::Options::SubNotesShowAlternateLines;
    NotesVT->viewport()->update();
}

void TNotesSubForm::ShowTagsMIClick() {
    Settings::Options::SubNotesHideTags = !Settings::Options::SubNotesHideTags;
    // Tags change the row heights.
    RemeasureRows();
    NotesVT->viewport()->update();
}

void TNotesSubForm::SearchMIClick() {
    Settings::Layout::SubFormNotesShowSearch = !Settings::Layout::SubFormNotesShowSearch;
    UpdateData();
}

void TNotesSubForm::QuickAddMIClick() {
    Settings::Notes::SideQuickAdd = !Settings::Notes::SideQuickAdd;
    if (Settings::Notes::SideQuickAdd) {
        // The quick-add list uses the same database as the view's notes. It must exist before
        // NewAddNewNote is called, and an existing list is kept.
        if (!FAddNewList) FAddNewList = std::make_unique<TNoteList>(FView->Notes().DB());
        NewAddNewNote();
    } else {
        // The rows of the blank note go before it.
        FAddNewModel->Clear();
        // The first row is removed only if it really is the quick-add row; otherwise an ordinary
        // note would vanish from the tree.
        if (FNotesModel->rowCount() > 0 && IsQuickAddNode(FNotesModel->index(0, 0))) FNotesModel->removeRows(0, 1);
        FAddNewList.reset();
    }
    // The list's existence decides the bar's visibility, so both branches above must have finished
    // with it.
    NotesAddNewVT->setVisible(bool(FAddNewList));
    LoadItems(QString());
}

void TNotesSubForm::SearchCBChange() {
    LoadItems(QString());
}
