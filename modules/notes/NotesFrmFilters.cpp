// The notes window's filters panel (all notes, favourites, recently viewed
// and recently modified, each with its count), the filter and favourite
// commands, the quick-add row above the note list, the layout switches,
// the notice bar of hidden private notes, the toolbar's customisation and
// the theme colours.
#include "modules/notes/NotesFrm.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QCursor>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include "core/utils/ShellServices.h"

// The filter rows are rebuilt whole from the settings and the note counts by FilterBtnClick, which
// then refreshes the states of the actions through UpdateFilterActions. Choosing a row arrives as
// a change of the current index, sets Settings::Notes::FilterType and starts ShowNotesTimer; the
// menu actions go through FilterExecute, which stores the editor and the view and reloads.
// FFilterRebuilding separates the two kinds of selection change, so that a rebuild is not taken
// for a choice. The numbers 0 to 3 mean the same filter in the rows, the hidden bits, the menus
// and the image table. BuildFiltersPanel has to run first, as it creates the models, actions and
// connections the other methods use.
const char* const TNotesForm::NotesToolbarDefaultLayout =
    "-413,-415,-1922,-1923,-1936,-1937,2,-4000,-527,-469,-1924,-6042";
// Empty unless set. When set, CustToolbarMIClick calls it in place of the dialog; it changes the
// hide-text flag through the reference and returns true to accept.
std::function<bool(QToolBar*, const QString&, bool&)> TNotesForm::CustomizeToolbarHook;

namespace {

// Roles of the filter rows: the filter number (-1 the header) and the count.
constexpr int FilterNumberRole = Qt::UserRole + 1;
// The header row carries no count, and an unset role reads as 0 through toInt, so no number is
// drawn for it.
constexpr int FilterCountRole = Qt::UserRole + 2;
// The main window's button images of the four filters.
constexpr int FilterImages[4] = {71, 57, 73, 72};

// The rows, the panel's fixed height and the size of the "⠇" button all use this one value; if
// they differed, rows would be cut off or leave a gap. Metrics of zero or less fall back to 24
// scaled pixels.
int FilterRowHeight() {
    const int row = ProgramRowMetrics().TreeRow;
    return row > 0 ? row : ScaleByDPI(24);
}

// A missing image list or an index outside it gives a null icon rather than an invalid read.
QIcon FilterButtonImage(int Index) {
    TImageList* images = MainImageList(TMainImageList::ButtonsIL);
    if (!images || Index < 0 || Index >= images->Count()) return QIcon();
    return QIcon(images->Pixmap(Index));
}

// The filter rows: the window draws the texts and counts.
class TNotesFilterDelegate : public QStyledItemDelegate {
public:
    TNotesFilterDelegate(TNotesForm* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}
    // The base class's paint is not called, so the selection background, image, title and count
    // are all drawn here and in FilterVTDrawText.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        const bool selected = opt.state & QStyle::State_Selected;
        const bool focusedView = opt.widget && opt.widget->hasFocus();
        // A selected row in a view without the focus is filled with the quieter Mid colour.
        if (selected) Painter->fillRect(opt.rect, opt.palette.color(focusedView ? QPalette::Highlight : QPalette::Mid));
        QRect text = opt.rect;
        const int image = FForm->FilterVTGetImageIndex(Index);
        if (image >= 0) {
            const QIcon icon = FilterButtonImage(image);
            // The image is at most 16 scaled pixels and leaves 4 pixels of the row free. In a 24
            // pixel row without scaling it is min(20, 16) = 16, drawn 4 down and 4 in, and the
            // title starts at 24.
            const int size = std::min(opt.rect.height() - 4, ScaleByDPI(16));
            if (!icon.isNull())
                icon.paint(Painter, QRect(text.left() + ScaleByDPI(4), text.top() + (text.height() - size) / 2, size, size));
            // The space is taken even when the icon is null, so that the titles of all filter rows
            // line up.
            text.setLeft(text.left() + ScaleByDPI(8) + size);
        } else {
            text.setLeft(text.left() + ScaleByDPI(4));
        }
        // The highlighted text colour is asked for only over the Highlight fill; over Mid the
        // normal text colour is used.
        FForm->FilterVTDrawText(*Painter, text, Index, selected && focusedView);
    }
    // Only the height is replaced: it has to match the row height from which FilterBtnClick
    // computes the panel.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), FilterRowHeight());
    }

private:
    TNotesForm* FForm;
};

// The quick-add row: its grey prompt, and the one-line rich editor.
class TNotesAddNewDelegate : public TVTEditDelegate {
public:
    TNotesAddNewDelegate(TNotesForm* Form, QAbstractItemView* Tree, TCreateCellEditorEvent OnCreate)
        : TVTEditDelegate(Tree, std::move(OnCreate)), FForm(Form) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex&) const override {
        FForm->NotesAddNewVTDrawText(*Painter, Option.rect);
    }

private:
    TNotesForm* FForm;
};

// The result can be null, and the callers in this code test it before use.
IMainWindow* FiltersMainForm() {
    return ShellMainWindow();
}

} // namespace

// ---- Building ----------------------------------------------------------------------------

void TNotesForm::BuildFiltersPanel() {
    // The filters panel: a header row over the four filters, the "⠇" button at its right.
    FFilterModel = new QStandardItemModel(FilterVT);
    FilterVT->setModel(FFilterModel);
    FilterVT->setItemDelegate(new TNotesFilterDelegate(this, FilterVT));
    FilterVT->setRootIsDecorated(false);
    // This stops the user from expanding or collapsing the header directly; setExpanded in
    // FilterBtnClick still works and keeps the setting and the view in step.
    FilterVT->setItemsExpandable(false);
    FilterVT->setIndentation(0);
    FilterVT->setFrameShape(QFrame::NoFrame);
    FilterVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FilterVT->setSelectionMode(QAbstractItemView::SingleSelection);
    FilterVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FilterVT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel is rebuilt once the view has finished with the click.
    connect(FilterVT, &QTreeView::clicked, this, [this](const QModelIndex& Node) {
        // The persistent index turns invalid if a rebuild clears the model before the timer fires,
        // and the click is then dropped instead of reading a removed row.
        QTimer::singleShot(0, this, [this, node = QPersistentModelIndex(Node)] {
            if (node.isValid()) FilterVTClick(node);
        });
    });
    // The view gets its selection model from setModel, so this connection must come after it.
    // Rebuilds clear the same model rather than setting another, so the connection lasts.
    connect(FilterVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current, const QModelIndex& Previous) {
                // A rebuild moves and clears the current index itself. Without this test it would
                // clear the notebook choice and start a reload each time the counts are refreshed.
                if (FFilterRebuilding) return;
                if (!FilterVTFocusChanging(Current)) {
                    // The header row never keeps the focus.
                    FFilterRebuilding = true;
                    // Going back to the previous row emits currentChanged again from inside this
                    // handler, hence the flag around it.
                    FilterVT->selectionModel()->setCurrentIndex(Previous, QItemSelectionModel::ClearAndSelect);
                    FFilterRebuilding = false;
                    return;
                }
                FilterVTFocusChanged(Current);
            });
    FilterMoreBtn = new QToolButton(FilterVT);
    FilterMoreBtn->setObjectName(QStringLiteral("FilterMoreBtn"));
    FilterMoreBtn->setAutoRaise(true);
    FilterMoreBtn->setText(QStringLiteral("\u2807"));
    FilterMoreBtn->setToolTip(GetLangStr(3209));
    connect(FilterMoreBtn, &QToolButton::clicked, this, [this] { FilterMoreBtnClick(); });

    // The filters menu: the four filters offered, automatic hiding, closing.
    const QList<QAction*> items = FiltersPM->actions();
    // The first four entries of the menu must stand in filter order, since the position becomes
    // the filter number. The list was taken before the separator and the entries below are added.
    for (int k = 0; k < 4 && k < items.size(); ++k) {
        items[k]->setCheckable(true);
        // FiltersPMPopup recognises the filter entries by this pattern, for example "Filter0MI"
        // with its nine characters.
        items[k]->setObjectName(QStringLiteral("Filter%1MI").arg(k));
        connect(items[k], &QAction::triggered, this, [this, k] { FilterAllMIClick(k); });
    }
    FiltersPM->addSeparator();
    FiltersAutoHideMI = NewMenuEntry(FiltersPM, "FiltersAutoHideMI", 856, true);
    connect(FiltersAutoHideMI, &QAction::triggered, this, [this] { FiltersAutoHideMIClick(); });
    FilterCloseMI = NewMenuEntry(FiltersPM, "FilterCloseMI", 41);
    connect(FilterCloseMI, &QAction::triggered, this, [this] { FilterCloseBtnClick(); });
    // The check marks are read from the settings at each opening, so changes made elsewhere need
    // not update the menu.
    connect(FiltersPM, &QMenu::aboutToShow, this, [this] { FiltersPMPopup(); });

    // The View menu's actions of these parts.
    const std::pair<QAction*, int> filters[] = {
        {FilterAllAction, 0}, {FilterFavoriteAction, 1}, {FilterViewedAction, 2}, {FilterModifiedAction, 3}};
    for (const auto& [action, k] : filters) {
        // The data is read, changed and set back whole, so the action's other fields keep their
        // values.
        TMenuItemData data = MenuItemData(action);
        data.HelpContext = k;
        SetMenuItemData(action, data);
        action->setCheckable(true);
        // The init-capture makes a plain copy of k, because a structured binding cannot be
        // captured by name in C++17.
        connect(action, &QAction::triggered, this, [this, k = k] { FilterExecute(k); });
    }
    const auto newAction = [this](QAction*& Action, const char* Name, int Text, bool Checkable) {
        Action = NewLocalizedAction(this, Name, Text);
        Action->setCheckable(Checkable);
    };
    newAction(ClearFilterAction, "ClearFilter", 1162, false);
    connect(ClearFilterAction, &QAction::triggered, this, [this] { ClearFilterExecute(); });
    newAction(FavoriteAction, "Favorite", 997, true);
    newAction(FavoriteForTBAction, "FavoriteForTB", 6166, false);
    // Both actions run the same command. The toolbar's one is not checkable and shows its state by
    // its icon, set in FavoriteForTBUpdate.
    for (QAction* action : {FavoriteAction, FavoriteForTBAction})
        connect(action, &QAction::triggered, this, [this] { FavoriteExecute(); });
    newAction(NavigationAction, "Navigation", 3233, true);
    connect(NavigationAction, &QAction::triggered, this, [this] { NavigationExecute(); });
    newAction(ShowFilterAction, "ShowFilter", 3258, true);
    connect(ShowFilterAction, &QAction::triggered, this, [this] { ShowFilterExecute(); });
    newAction(QuickAddBarAction, "QuickAddBar", 1670, true);
    connect(QuickAddBarAction, &QAction::triggered, this, [this] { QuickAddBarExecute(); });

    // The quick-add row: one row over the note of FAddNewList.
    FAddNewModel = new TNodeTreeModel(1, NotesAddNewVT);
    FAddNewModel->SetEditable(true);
    NotesAddNewVT->setModel(FAddNewModel);
    NotesAddNewVT->setRootIsDecorated(false);
    NotesAddNewVT->setIndentation(0);
    NotesAddNewVT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no triggers, the row goes into editing only by the explicit edit call in
    // NotesAddNewVTClick.
    NotesAddNewVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NotesAddNewVT->setProperty("string tree", false);
    NotesAddNewVT->setItemDelegate(new TNotesAddNewDelegate(
        this, NotesAddNewVT, [this](QAbstractItemView*, const QModelIndex& Node, int) -> std::unique_ptr<TVTCustomEditor> {
            return NotesAddNewVTCreateEditor(Node);
        }));
    // Without a note in FAddNewList the model stays without rows, and a click on the view does
    // nothing.
    if (FAddNewList->Count() > 0) {
        TNodeObject object;
        object.Item = FAddNewList->Get(0);
        FAddNewModel->AddNode(QModelIndex(), object, nkQuickAdd, {QString()});
    }
    connect(NotesAddNewVT, &QTreeView::clicked, this, [this] { NotesAddNewVTClick(); });

    // The notice bar and the toolbar's menu.
    CustomizedLbl->setTextFormat(Qt::RichText);
    connect(CustomizedLbl, &QLabel::linkActivated, this, [this](const QString& URL) { CustomizedLblURLClick(URL); });
    connect(CustHideBtn, &QToolButton::clicked, this, [this] { CustHideBtnClick(); });
    CustHideBtn->setText(QStringLiteral("\u2715"));
    CustomizedShowMI = NewMenuEntry(CustomizedPM, "CustomizedShowMI", 64);
    connect(CustomizedShowMI, &QAction::triggered, this, [this] { CustomizedShowMIClick(); });
    CustToolbarMI = NewMenuEntry(CustToolbarPM, "CustToolbarMI", 544);
    connect(CustToolbarMI, &QAction::triggered, this, [this] { CustToolbarMIClick(); });
    RemoveToolbarItemMI = NewMenuEntry(CustToolbarPM, "RemoveToolbarItemMI", 567);
    // Hidden until CustToolbarPMPopup finds an item under the pointer that may be removed.
    RemoveToolbarItemMI->setVisible(false);
    connect(RemoveToolbarItemMI, &QAction::triggered, this, [this] {
        // The item to remove travels as a dynamic property set just before the menu opens. It is
        // held as a QObject pointer, hence the cast back to an action.
        RemoveToolbarItemClick(qobject_cast<QAction*>(RemoveToolbarItemMI->property("ToolbarItem").value<QObject*>()));
    });
    TopTB->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is prepared before it is shown, because the remove entry depends on the toolbar
    // item at this position.
    connect(TopTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        CustToolbarPMPopup(Pos);
        CustToolbarPM->popup(TopTB->mapToGlobal(Pos));
    });
}

// ---- Filters panel -------------------------------------------------------------------------

int TNotesForm::FilterCount(int Filter) const {
    // Where the module hides private notes, they are left out of the numbers too, whichever filter
    // is counted.
    const bool hidePrivate = HidePrivateInModule[miNotes];
    TNoteList& notes = FView->Notes();
    // Every match is counted and the cap is applied afterwards: 24 recent notes give 24, and 40
    // give 25.
    int count = 0;
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        if (hidePrivate && note->GetStatus() == isPrivate) continue;
        if (NotePassesFilter(*note, Filter)) ++count;
    }
    // The recent lists keep at most 25 notes.
    if ((Filter == 2 || Filter == 3) && count > 24) count = 25;
    return count;
}

void TNotesForm::UpdateFilterCounts() {
    // Changing the numbers in place would not be enough: with automatic hiding, a count that
    // reaches or leaves zero removes or adds a row and changes the panel's height.
    FilterBtnClick(false);
}

// Rebuilds the rows, the selection and the panel's height from the settings. FromUser also flips
// the expanded state first; the other callers pass false and keep it.
void TNotesForm::FilterBtnClick(bool FromUser) {
    // Calls that come before BuildFiltersPanel has made the model are ignored.
    if (!FFilterModel) return;
    if (FromUser) Settings::Notes::FilterExpanded = !Settings::Notes::FilterExpanded;
    // Set before the model is cleared and reset only after the selection is restored, so that no
    // signal in between counts as a choice of the user.
    FFilterRebuilding = true;
    FilterVT->setUpdatesEnabled(false);
    FFilterModel->clear();
    auto* header = new QStandardItem(GetLangStr(3258));
    header->setData(-1, FilterNumberRole);
    header->setEditable(false);
    QStandardItem* selected = nullptr;
    // One bit for each filter, set when it is hidden: a value of 5 (binary 0101) hides filters 0
    // and 2. The mask drops higher bits.
    const int hidden = Settings::Notes::FiltersHidden.Get() & 15;
    const int filterType = Settings::Notes::FilterType;
    for (int k = 0; k < 4; ++k) {
        if (hidden & (1 << k)) continue;
        const int count = FilterCount(k);
        if (Settings::Notes::FiltersAutoHide && count == 0) continue;
        auto* row = new QStandardItem(GetLangStrItem(996, k));
        row->setData(k, FilterNumberRole);
        row->setData(count, FilterCountRole);
        row->setEditable(false);
        header->appendRow(row);
        // This stays null when no filter is active (-1) or when the active one has no row. The
        // selection is then cleared below, but the FilterType setting is left as it is.
        if (k == filterType) selected = row;
    }
    FFilterModel->appendRow(header);
    const bool expanded = Settings::Notes::FilterExpanded;
    // Expansion is held by the view for an index, so the header must already be in the model here.
    FilterVT->setExpanded(header->index(), expanded);
    if (selected) FilterVT->selectionModel()->setCurrentIndex(selected->index(), QItemSelectionModel::ClearAndSelect);
    else FilterVT->selectionModel()->clear();
    // Collapsed, the panel is one row high. Expanded with three filters offered it is 1 + 3 = 4
    // rows, or 96 pixels plus the frame at a row height of 24.
    const int rows = expanded ? 1 + header->rowCount() : 1;
    FilterPan->setFixedHeight(rows * FilterRowHeight() + 2 * FilterVT->frameWidth());
    FilterPanResize();
    FilterVT->setUpdatesEnabled(true);
    FFilterRebuilding = false;
    UpdateFilterActions();
}

void TNotesForm::FilterPanResize() {
    // A resize can come before the button exists.
    if (!FilterMoreBtn) return;
    const int size = FilterRowHeight();
    // The button is a square at the right end of the header row: in a view 200 pixels wide with
    // rows of 24 and no frame it starts at 176. It is a child of the view itself, so it is raised
    // above the viewport.
    FilterMoreBtn->setGeometry(FilterVT->width() - size - FilterVT->frameWidth(), FilterVT->frameWidth(), size, size);
    FilterMoreBtn->raise();
}

void TNotesForm::FilterVTClick(const QModelIndex& Node) {
    // Only the header reacts to the click, by folding or unfolding. Filter rows are handled by the
    // change of the current index.
    if (Node.isValid() && Node.data(FilterNumberRole).toInt() < 0) FilterBtnClick(true);
}

bool TNotesForm::FilterVTFocusChanging(const QModelIndex& Node) const {
    // An invalid index is let through, so that the current row can be cleared; only the header is
    // refused.
    return !Node.isValid() || Node.data(FilterNumberRole).toInt() >= 0;
}

void TNotesForm::FilterVTFocusChanged(const QModelIndex& Node) {
    if (!Node.isValid()) return;
    const int filter = Node.data(FilterNumberRole).toInt();
    if (filter < 0) return;
    // A filter replaces the notebook choice.
    FTreeSelectedID.clear();
    TreesVT->selectionModel()->clear();
    Settings::Notes::FilterType = filter;
    // The reload is left to the timer rather than done inside the selection change.
    ShowNotesTimer->start();
}

QString TNotesForm::FilterVTGetText(const QModelIndex& Node) const {
    return Node.data(Qt::DisplayRole).toString();
}

int TNotesForm::FilterVTGetImageIndex(const QModelIndex& Node) const {
    const int filter = Node.data(FilterNumberRole).toInt();
    // The -1 for the header makes the delegate draw no image and use the smaller indent.
    return filter >= 0 && filter < 4 ? FilterImages[filter] : -1;
}

void TNotesForm::FilterVTDrawText(QPainter& Canvas, const QRect& CellRect, const QModelIndex& Node,
                                  bool Selected) const {
    QRect text = CellRect;
    const QColor color = palette().color(Selected ? QPalette::HighlightedText : QPalette::WindowText);
    const int count = Node.data(FilterCountRole).toInt();
    // The count is drawn first, because the title is cut to the room it leaves. A zero draws
    // nothing and the title keeps the full width.
    if (count != 0) {
        QFont small = FilterVT->font();
        // The lower bound of 1 is there because setPointSize accepts only sizes above zero.
        small.setPointSize(std::max(1, small.pointSize() - 2));
        const QString number = QString::number(count);
        const int width = QFontMetrics(small).horizontalAdvance(number);
        QRect cell = CellRect;
        // The number keeps clear of the viewport's right edge. With a width of 200 and no scaling
        // its cell ends at 186 at most; a number 12 pixels wide then moves the title's right edge
        // to 186 - 12 - 8 = 166.
        cell.setRight(std::min(cell.right(), FilterVT->viewport()->width() - ScaleByDPI(11) - 3));
        Canvas.save();
        Canvas.setFont(small);
        Canvas.setPen(palette().color(QPalette::WindowText));
        Canvas.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, number);
        Canvas.restore();
        if (cell.width() > width) text.setRight(cell.right() - width - 8);
    }
    Canvas.save();
    Canvas.setFont(FilterVT->font());
    Canvas.setPen(color);
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(FilterVT->font()).elidedText(FilterVTGetText(Node), Qt::ElideRight, text.width()));
    Canvas.restore();
}

void TNotesForm::FilterMoreBtnClick() {
    FiltersPM->popup(FilterMoreBtn->mapToGlobal(QPoint(0, FilterMoreBtn->height() - ScaleByDPI(12))));
}

void TNotesForm::FiltersPMPopup() {
    const int hidden = Settings::Notes::FiltersHidden.Get() & 15;
    for (QAction* item : FiltersPM->actions()) {
        const QString name = item->objectName();
        // The size test singles out the four filter entries: "FiltersAutoHideMI" and
        // "FilterCloseMI" have the same start and end but are longer.
        if (!name.startsWith(u"Filter") || !name.endsWith(u"MI") || name.size() != 9) continue;
        // Checked means offered, so the hidden bit is inverted. The entry's HelpContext has to be
        // the filter number used in FilterAllMIClick.
        item->setChecked(!(hidden & (1 << MenuItemData(item).HelpContext)));
    }
    FiltersAutoHideMI->setChecked(Settings::Notes::FiltersAutoHide);
    if (FAIFilterMenu) FAIFilterMenu->Sync();
}

void TNotesForm::FilterAllMIClick(int Filter) {
    // Exclusive or flips the one bit: with 5 (0101) hidden, choosing filter 1 gives 7 (0111), and
    // choosing it again gives 5.
    const int hidden = (Settings::Notes::FiltersHidden.Get() & 15) ^ (1 << Filter);
    Settings::Notes::FiltersHidden = hidden;
    // No filter left offered: the panel goes rather than stand empty.
    if (hidden == 15) {
        Settings::Notes::Filter = false;
        FilterPan->hide();
    }
    // This also runs when the panel has just been hidden, since it brings the actions' check marks
    // up to date as well.
    FilterBtnClick(false);
}

void TNotesForm::FiltersAutoHideMIClick() {
    Settings::Notes::FiltersAutoHide = !Settings::Notes::FiltersAutoHide;
    FilterBtnClick(false);
}

void TNotesForm::FilterCloseBtnClick() {
    // The same setting that ShowFilterExecute flips, so that command brings the panel back.
    Settings::Notes::Filter = false;
    FilterPan->hide();
    UpdateFilterActions();
}

// ---- Filter and favourite commands --------------------------------------------------------

void TNotesForm::FilterExecute(int Filter) {
    // The title and the text being edited are stored before the filter changes and the notes are
    // reloaded.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    if (Settings::Notes::FilterType == Filter) {
        // Choosing the active filter again turns it off; -1 matches none of the four, so no action
        // stays checked.
        Settings::Notes::FilterType = -1;
    } else {
        Settings::Notes::FilterType = Filter;
        const bool one = TreesVT->selectionModel()->selectedRows().size() == 1;
        // The notebook is remembered only when exactly one is selected; with none or several, 0 is
        // kept.
        FView->SetSelectedID(one ? SelectedTreeID() : 0);
    }
    FView->Store();
    UpdateData();
    NotesPan->update();
}

void TNotesForm::FilterUpdate(QAction* Action, int Filter) {
    Action->setText(GetLangStrItem(996, Filter));
    IMainWindow* main = FiltersMainForm();
    // Without a main window, the form's own visibility decides whether the action is offered.
    const bool shown = main ? main->ViewMode() == vmNotes : isVisible();
    Action->setEnabled(shown);
    Action->setVisible(shown);
    Action->setChecked(Settings::Notes::FilterType == Filter);
}

void TNotesForm::ClearFilterExecute() {
    if (FAIFilter) FAIFilter->Clear();
    LoadNotes(false, QString());
}

void TNotesForm::ClearFilterUpdate() {
    ClearFilterAction->setEnabled(AIFilterActive(FAIFilter.get()));
}

// Besides setting the action's state, the result tells FavoriteExecute whether the focused note
// may be marked: it must exist, have a selection with it and not be read-only from the network.
bool TNotesForm::FavoriteUpdate() {
    TNote* note = FocusedNote();
    const bool enabled = note && SelectedNodeCount() > 0 && !note->GetNetworkReadOnly();
    FavoriteAction->setEnabled(enabled);
    FavoriteAction->setChecked(enabled && note->Favorite());
    return enabled;
}

void TNotesForm::FavoriteForTBUpdate() {
    TNote* note = FocusedNote();
    const bool enabled = FavoriteUpdate();
    FavoriteForTBAction->setEnabled(enabled);
    // The note is read only when enabled is true, which already implies that it is not null. Image
    // 57 is also the one of the favourites filter.
    FavoriteForTBAction->setIcon(FilterButtonImage(enabled && note->Favorite() ? 57 : 32));
}

void TNotesForm::FavoriteExecute() {
    TNote* focused = FocusedNote();
    // The conditions are worked out again here, so the command does not rely on the action's state
    // having been refreshed.
    if (!focused || !FavoriteUpdate()) return;
    // The focused note decides for the whole selection. If it is unmarked and two of three others
    // are marked, all writable ones end up marked instead of each being flipped.
    const bool mark = !focused->Favorite();
    // The editor's copy first, so that its own store keeps the mark.
    if (TNote* edited = RichEditFrame1->FNote; edited && edited->idItem() == focused->idItem()) {
        edited->SetFavorite(mark);
        RichEditFrame1->Store();
    }
    for (const QModelIndex& row : NotesVT->selectionModel()->selectedRows()) {
        TNote* note = NoteOfNode(row);
        // Read-only notes in a mixed selection are passed over and the rest are still changed.
        if (!note || note->GetNetworkReadOnly()) continue;
        note->SetFavorite(mark);
        NotesVT->update(row);
    }
    // The focused note may lie outside the selected rows, so it is marked by itself;
    // FavoriteUpdate has ruled out that it is read-only.
    focused->SetFavorite(mark);
    try {
        FView->Notes().Store(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Under the favourites filter an unmarked note has to leave the list, so it is reloaded.
    // Otherwise only the counts can have changed.
    if (Settings::Notes::FilterType == 1) LoadNotes(false, QString());
    else FilterBtnClick(false);
}

void TNotesForm::UpdateFilterActions() {
    const std::pair<QAction*, int> filters[] = {
        {FilterAllAction, 0}, {FilterFavoriteAction, 1}, {FilterViewedAction, 2}, {FilterModifiedAction, 3}};
    for (const auto& [action, k] : filters) FilterUpdate(action, k);
    ClearFilterUpdate();
    FavoriteForTBUpdate();
    NavigationUpdate();
    ShowFilterUpdate();
    QuickAddBarUpdate();
}

// ---- Quick-add row ---------------------------------------------------------------------------

QString TNotesForm::NotesAddNewVTGetText() const {
    return GetLangStr(500);
}

void TNotesForm::NotesAddNewVTDrawText(QPainter& Canvas, const QRect& CellRect) const {
    Canvas.save();
    QFont plain = NotesAddNewVT->font();
    plain.setBold(false);
    plain.setItalic(false);
    Canvas.setFont(plain);
    Canvas.setPen(QColor(0x99, 0x99, 0x99));
    // The same indent as the left edge of the editor in NotesAddNewVTCreateEditor, so the typed
    // text starts where the prompt stood.
    const QRect text = CellRect.adjusted(ScaleByDPI(20), 0, 0, 0);
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(plain).elidedText(NotesAddNewVTGetText(), Qt::ElideRight, text.width()));
    Canvas.restore();
}

std::unique_ptr<TVTCustomEditor> TNotesForm::NotesAddNewVTCreateEditor(const QModelIndex& Node) {
    auto editor = std::make_unique<TVTTagTextEdit>(
        QString(),
        [this](QAbstractItemView*, const QVariant& Data) {
            // The list is rebuilt once the editor has closed.
            const QString markup = Data.toString();
            // The markup is copied into the lambda, since the Data reference is only good during
            // the call.
            QTimer::singleShot(0, this, [this, markup] { QuickAddNote(markup); });
        },
        false, false, true, false, true);
    QRect bounds = NotesAddNewVT->visualRect(Node);
    bounds.setLeft(ScaleByDPI(20));
    // QRect's right edge is inclusive: in a viewport 200 pixels wide the last column is 199.
    bounds.setRight(NotesAddNewVT->viewport()->width() - 1);
    editor->SetCustomBounds(bounds);
    return editor;
}

void TNotesForm::NotesAddNewVTClick() {
    if (FAddNewModel->rowCount() == 0) return;
    const QModelIndex node = FAddNewModel->index(0, 0);
    NotesAddNewVT->setCurrentIndex(node);
    NotesAddNewVT->edit(node);
}

void TNotesForm::NotesAddNewVTEnter() {
    // The note just added takes the focus in its text when it can.
    if (FFocusNoteID != 0) FocusEditor(0, true);
}

// Creates the note in memory, places it, writes it, records it for undo, then reloads the list and
// focuses it. A title of blanks adds nothing.
void TNotesForm::QuickAddNote(const QString& TitleMarkup) {
    if (TitleMarkup.trimmed().isEmpty()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    TNoteList& notes = FView->Notes();
    TNote* note = notes.AddNew();
    // The notebook has to be set before the loop below, which compares the other notes with it.
    note->SetidTree(GetDefaultidTree());
    // Last among the notebook's top notes.
    int largest = -1;
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* other = notes.Get(i);
        if (other != note && other->idParent() == 0 && other->idTree() == note->idTree())
            largest = std::max(largest, int(other->Index()));
    }
    // With top notes at 0, 1 and 4 the new one gets 5, so gaps are not filled; in an empty
    // notebook it gets -1 + 1 = 0.
    note->SetIndex(largest + 1);
    note->SetTitleHTML(TitleMarkup);
    // Without the mark, the new note would not pass the active favourites filter after the reload.
    if (Settings::Notes::FilterType == 1) note->SetFavorite(true);
    note->Tabs().AddNew();
    // The note and its first page in one write.
    TDB& db = notes.DB();
    try {
        TWriteTransaction write(db);
        note->Store(true);
        note->Tabs().Store(true);
        write.Commit();
    } catch (const std::exception& e) {
        // Taken out of the list again, so that memory does not hold a note whose write failed. The
        // pointer must not be used after this.
        notes.Delete(notes.IndexOf(note));
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // Recorded only after the commit, so a failed note leaves no undo step.
    if (NotesUndoStack) NotesUndoStack->AddStored(*note);
    // The id is copied before LoadNotes, after which the note pointer is no longer relied on.
    const qint64 id = note->idItem();
    LoadNotes(false, QString::number(id));
    if (NotesVT->currentIndex().isValid()) NotesVT->scrollTo(NotesVT->currentIndex());
    FocusEditor(id, false);
}

// ---- Layout switches --------------------------------------------------------------------------

namespace {

// A layout switch flips its setting; the module saves and reloads, which
// shows or hides the bar.
void NotesFlipLayout(TNotesForm& Form, TBoolSetting& Setting) {
    Setting = !Setting.Get();
    Form.SaveData();
    Form.UpdateData();
}

} // namespace

void TNotesForm::NavigationExecute() {
    NotesFlipLayout(*this, Settings::Notes::Navigation);
    // The path text is refreshed only for this switch, as the other two bars do not show it.
    UpdatePathString();
}

void TNotesForm::ShowFilterExecute() {
    NotesFlipLayout(*this, Settings::Notes::Filter);
}

void TNotesForm::QuickAddBarExecute() {
    NotesFlipLayout(*this, Settings::Notes::QuickAdd);
}

void TNotesForm::NavigationUpdate() {
    // setChecked does not emit triggered, so showing the state here cannot run NavigationExecute
    // again. The same holds for the two updates below.
    NavigationAction->setChecked(Settings::Notes::Navigation);
}

void TNotesForm::ShowFilterUpdate() {
    ShowFilterAction->setChecked(Settings::Notes::Filter);
}

void TNotesForm::QuickAddBarUpdate() {
    QuickAddBarAction->setChecked(Settings::Notes::QuickAdd);
}

// ---- Notice bar, toolbar, colours ------------------------------------------------------------

bool TNotesForm::ViewIsCustomized() {
    return HidePrivateInModule[miNotes];
}

void TNotesForm::CustHideBtnClick() {
    // One bit for each module: setting this one leaves the choices made for the other modules
    // alone.
    Settings::Options::HideCustomViewBar = Settings::Options::HideCustomViewBar.Get() | (1u << miNotes);
    CustomizedPnl->hide();
}

void TNotesForm::CustomizedLblURLClick(const QString& /*URL*/) {
    if (!property("NoPopups").toBool()) CustomizedPM->popup(QCursor::pos());
}

void TNotesForm::CustomizedShowMIClick() {
    if (IMainWindow* main = FiltersMainForm()) main->ShowPrivateExecute();
}

void TNotesForm::CustToolbarPMPopup(const QPoint& Pos) {
    // The entry and its target are reset first, so that an item from an earlier opening cannot be
    // removed when the pointer is now over nothing removable.
    RemoveToolbarItemMI->setVisible(false);
    RemoveToolbarItemMI->setProperty("ToolbarItem", QVariant());
    QAction* item = TopTB->actionAt(Pos);
    const QList<QAction*> items = TopTB->actions();
    // The add button and the gap after it stay.
    if (!item || IsToolbarSeparator(item) || items.indexOf(item) < 2) return;
    RemoveToolbarItemMI->setProperty("ToolbarItem", QVariant::fromValue(static_cast<QObject*>(item)));
    RemoveToolbarItemMI->setVisible(true);
}

void TNotesForm::CustomzToolbar() {
    CustToolbarMIClick();
}

void TNotesForm::CustToolbarMIClick() {
    // Worked on as a copy; the setting changes only if the customisation is accepted.
    bool hideText = Settings::Notes::MainToolbarHideText;
    const QString defaults = QString::fromLatin1(NotesToolbarDefaultLayout);
    // Taken before the dialog can change the toolbar, so that the result can be compared with it
    // afterwards.
    const QString shownDefault = ShownToolbarLayout(TopTB, defaults);
    const bool ok = CustomizeToolbarHook ? CustomizeToolbarHook(TopTB, defaults, hideText)
                                         : CustomizeToolbar(TopTB, defaults, hideText, false);
    if (!ok) return;
    Settings::Notes::MainToolbarHideText = hideText;
    const QString layout = GetToolbarLayout(TopTB, false);
    // The default layout is kept as no setting at all.
    Settings::Notes::MainToolbarOrder = layout == defaults || layout == shownDefault ? QString() : layout;
    if (IMainWindow* main = FiltersMainForm()) main->TBXToolbar2Resize();
}

void TNotesForm::UpdateColors() {
    const bool dark = DarkStyleActive();
    const auto paint = [](QWidget* Widget, QPalette::ColorRole Role, const QColor& Color) {
        if (!Widget) return;
        // The palette is copied, changed in one role and set back, so the widget's other colours
        // stay.
        QPalette p = Widget->palette();
        p.setColor(Role, Color);
        Widget->setPalette(p);
        // A plain widget does not fill its background from the palette unless this is on.
        Widget->setAutoFillBackground(true);
    };
    paint(PathFramePnl, QPalette::Window, dark ? ToQColor(clScrollBar) : ToQColor(TColor(0xE0E0E0)));
    paint(CustomizedPnl, QPalette::Window, ToQColor(TColor(dark ? 0x08444C : 0xD8FAFF)));
    paint(CustomizedLbl, QPalette::WindowText, ToQColor(TColor(dark ? 0xB5F8FE : 0x157581)));
    const QColor lists = ToQColor(TColor(dark ? 0x141414 : 0xF4F5F6));
    paint(TreesVT, QPalette::Base, lists);
    paint(FilterVT, QPalette::Base, lists);
    if (RichEditFrame1) {
        RichEditFrame1->UpdateScaleControls();
        // The page's default colour is the theme's window colour of when it
        // was set: set again.
        RichEditFrame1->UpdateEditorBackground();
    }
    // A widget's own style sheet keeps the colours of the style it was
    // polished with: set again, it takes the new theme's.
    if (NotesNavDropBtn) {
        const QString sheet = NotesNavDropBtn->styleSheet();
        NotesNavDropBtn->setStyleSheet(QString());
        NotesNavDropBtn->setStyleSheet(sheet);
    }
}
