// The filters panel above the lists tree (all, important, flagged and
// completed tasks of every list, each with its count) and the filter menus:
// completed tasks, categories, tags, and clearing every filter at once.
#include "modules/todo/ToDosFrm.h"

#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "modules/frames/SelCatDlg.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>

namespace {

// Whether the window is the main window's active module (the live window in tests without one).
bool IsActiveModule(const TToDosForm* Form) {
    // A main window decides alone: the fallback to the form instance is reached only when there is
    // no main window at all.
    if (auto* main = ShellMainWindow()) return main->ActiveForm() == Form;
    return ToDosFormInstance() == Form;
}

// Holds the kind, 0 to 3, on a filter row and -1 on the header. FilterVTKind reads it back, so
// painting, clicks and focus changes tell the two apart by this number and not by position.
constexpr int FilterKindRole = Qt::UserRole + 1;
// Set on filter rows only. The header has none, so toInt() would give 0 for it.
constexpr int FilterCountRole = Qt::UserRole + 2;
// The table image list's picture of each kind.
constexpr int FilterKindImage[4] = {22, 9, 44, 45};

// Draws the filter rows' captions and counts; the header row as the tree does.
class TFilterRowsDelegate : public QStyledItemDelegate {
public:
    TFilterRowsDelegate(TToDosForm* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}
    // The style draws the background, selection and icon, then the form draws caption and count
    // itself, because the count needs a smaller font and its own place at the right.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        if (FForm->FilterVTKind(Index) < 0) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        QStyleOptionViewItem plain = Option;
        initStyleOption(&plain, Index);
        // Emptied so that the style does not paint the caption too; FilterVTDrawText would
        // otherwise write over it.
        plain.text.clear();
        plain.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, Painter, plain.widget);
        const QRect text = plain.widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &plain, plain.widget);
        // FilterVTDrawText changes the painter's font and pen; without save and restore these
        // would carry over into the rows painted next.
        Painter->save();
        FForm->FilterVTDrawText(Index, *Painter, text, (Option.state & QStyle::State_Selected) &&
                                                           (Option.state & QStyle::State_HasFocus));
        Painter->restore();
    }

private:
    // Not owned. The delegate is a child of the tree and calls back into the form for kinds and
    // text drawing.
    TToDosForm* FForm;
};

} // namespace

// Meant to run once per form: it connects signals and appends menu entries, so a second call would
// double both. The first fill of the rows comes last, when the model and its handlers are in
// place.
void TToDosForm::InstallFiltersPanel() {
    FFilterModel = new QStandardItemModel(FilterVT);
    FilterVT->setModel(FFilterModel);
    FilterVT->setItemDelegate(new TFilterRowsDelegate(this, FilterVT));
    FilterVT->setItemsExpandable(false);
    FilterVT->setExpandsOnDoubleClick(false);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would hang on the old one.
    connect(FilterVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current, const QModelIndex& Previous) {
                // FilterBtnClick clears the model and sets the current row, which also raises this
                // signal. Without the flag a mere rebuild would drop the list selection and start
                // a reload.
                if (FFilterBuilding || !Current.isValid()) return;
                if (!FilterVTFocusChanging(Previous, Current)) return;
                FilterVTFocusChanged(Current);
            });
    connect(FilterVT, &QAbstractItemView::clicked, this, [this](const QModelIndex& Node) { FilterVTClick(Node); });
    FilterMoreBtn->setText(QStringLiteral("\u2807"));
    connect(FilterMoreBtn, &QToolButton::clicked, this, [this] { FilterMoreBtnClick(); });

    // The panel menu: the four rows, auto-hide, close. The row items of the
    // menu bar are the quick filters themselves, so they leave this menu.
    for (QAction* a : FiltersPM->actions()) FiltersPM->removeAction(a);
    for (int k = 0; k < 4; ++k) {
        FiltersRowMI[k] = FiltersPM->addAction(GetLangStrItem(855, k));
        FiltersRowMI[k]->setCheckable(true);
        connect(FiltersRowMI[k], &QAction::triggered, this, [this, k] { FilterAllMIClick(k); });
    }
    FiltersPM->addSeparator();
    FiltersAutoHideMI = FiltersPM->addAction(GetLangStr(856));
    FiltersAutoHideMI->setCheckable(true);
    connect(FiltersAutoHideMI, &QAction::triggered, this, [this] { FiltersAutoHideMIClick(); });
    FiltersPM->addSeparator();
    FilterCloseMI = FiltersPM->addAction(GetLangStr(41));
    connect(FilterCloseMI, &QAction::triggered, this, [this] { FilterCloseBtnClick(); });
    // Check marks are taken from the settings each time the menu opens, so they need no update
    // when a setting changes elsewhere.
    connect(FiltersPM, &QMenu::aboutToShow, this, [this] { FiltersPMPopup(); });

    // The quick filters of the menu bar's view menu (their help context is the kind).
    int k = 0;
    // Takes the entries in ascending order of help context: contexts 0, 1, 7, 2, 3 fill the four
    // slots and pass over 7. An entry that stands before its turn is skipped for good, and its
    // slot stays unfilled.
    for (QAction* a : ToDoViewMI->actions()) {
        if (k >= 4) break;
        if (a->menu() || a->isSeparator() || !a->data().isValid()) continue;
        const TMenuItemData data = MenuItemData(a);
        if (data.HelpContext != k) continue;
        FilterKindActions[k] = a;
        a->setCheckable(true);
        // The lambda copies k, so the increment below does not alter the kind this action passes
        // on.
        connect(a, &QAction::triggered, this, [this, k] { FilterAllExecute(k); });
        ++k;
    }
    connect(ToDoViewMI, &QMenu::aboutToShow, this, [this] {
        FilterAllUpdate();
        HideComplUpdate();
    });
    // Hide completed (the to-do pop-up menu's item).
    HideComplAction->setText(GetLangStr(1928));
    HideComplAction->setCheckable(true);
    connect(HideComplAction, &QAction::triggered, this, [this] { HideComplMIClick(); });
    connect(ToDoPM, &QMenu::aboutToShow, this, [this] { HideComplUpdate(); });
    ToDoPM->addAction(HideComplAction);

    // The filter submenus: completed, categories, only untagged, clear.
    const auto buildFilterMenu = [this](QMenu* Menu, QAction*& Completed, QMenu*& Categories, QAction*& Clear) {
        Menu->addSeparator();
        Completed = Menu->addAction(GetLangStr(1914));
        Completed->setCheckable(true);
        connect(Completed, &QAction::triggered, this, [this] { CompletedTBMIClick(); });
        Categories = Menu->addMenu(GetLangStr(1795));
        QAction* unselect = Categories->addAction(GetLangStr(1934));
        connect(unselect, &QAction::triggered, this, [this] { UnselectCatTBMIClick(); });
        // Nothing stands between the two separators yet; QMenu by default shows neighbouring
        // separators as one.
        Categories->addSeparator();
        Categories->addSeparator();
        QAction* select = Categories->addAction(GetLangStr(1939));
        select->setObjectName(QStringLiteral("SelectCategoriesMI"));
        connect(select, &QAction::triggered, this, [this] { TBXItem46Click(); });
        // Categories is a reference parameter, but the capture copies the pointer it refers to, so
        // the lambda stays valid after the builder returns.
        connect(Categories, &QMenu::aboutToShow, this, [this, Categories] { CategoriesTBSMIPopup(Categories); });
        Clear = Menu->addAction(GetLangStr(1162));
        connect(Clear, &QAction::triggered, this, [this] { ClearFilterTBMIClick(); });
    };
    buildFilterMenu(FilterTBPM, CompletedTBMI, CategoriesTBSMI, ClearFilterTBMI);
    buildFilterMenu(FilterMMSMI, CompletedMMMI, CategoriesMMSMI, ClearFilterMMMI);
    // Added after the builder has run, so it sits below the clear entry, and in the toolbar menu
    // only.
    UnselectTagsTBMI = FilterTBPM->addAction(GetLangStr(1934));
    connect(UnselectTagsTBMI, &QAction::triggered, this, [this] { UnselectTagsTBMIClick(); });
    connect(FilterTBPM, &QMenu::aboutToShow, this, [this] { FilterTBSMIPopup(); });
    connect(FilterMMSMI, &QMenu::aboutToShow, this, [this] { FilterMMSMIPopup(); });
    // The to-do pop-up menu's category submenu (ordinary categories only).
    ShowCatMI = ToDoPM->addMenu(GetLangStr(1795));
    ShowCatMI->setObjectName(QStringLiteral("ShowCatMI"));
    QAction* unselect = ShowCatMI->addAction(GetLangStr(1934));
    connect(unselect, &QAction::triggered, this, [this] { UnselectCatTBMIClick(); });
    ShowCatMI->addSeparator();
    ShowCatMI->addSeparator();
    QAction* select = ShowCatMI->addAction(GetLangStr(1939));
    select->setObjectName(QStringLiteral("ShowCatSelMI"));
    connect(select, &QAction::triggered, this, [this] { ShowCatSelMIClick(); });
    connect(ShowCatMI, &QMenu::aboutToShow, this, [this] { ShowCatTBXMIPopup(ShowCatMI); });
    FilterBtnClick();
}

// ---- The panel ------------------------------------------------------------------------------

int TToDosForm::FilterRowCount(int Kind) const {
    int count = 0;
    const bool hidePrivate = HidePrivateInModule[miToDo];
    const QStringList& shown = FView->ShowCategories();
    TToDoList& tasks = FView->ToDos();
    for (qsizetype i = 0; i < tasks.Count(); ++i) {
        TToDo* task = tasks.Get(i);
        if (hidePrivate && task->GetStatus() == isPrivate) continue;
        // An empty list means no category filter; otherwise it holds category ids as decimal text,
        // hence the conversion.
        if (!shown.isEmpty() && !shown.contains(QString::number(task->Category().idCategory()))) continue;
        // Only exactly 100 is completed; a task at 99 still counts as open.
        const bool completed = task->Completion() == 100;
        switch (Kind) {
        case 0:
            if (completed && FView->HideCompleted()) continue;
            break;
        case 1:
            if (task->Priority() <= 1 || completed) continue;
            break;
        case 2:
            if (task->FollowUpID() == 0 || completed) continue;
            break;
        case 3:
            if (!completed) continue;
            break;
        default: continue;
        }
        ++count;
    }
    return count;
}

// Rebuilds the whole panel from the settings and fresh counts; the header toggle and the auto-hide
// switch both end here. It does nothing before the model and the view exist.
void TToDosForm::FilterBtnClick() {
    if (!FFilterModel || !FView) return;
    // Stays set until the last line. A return added in between would leave the panel deaf to
    // selection changes.
    FFilterBuilding = true;
    // Destroys the old items, so no model index taken before this point may be used afterwards.
    FFilterModel->clear();
    auto* header = new QStandardItem(GetLangStr(3258));
    header->setData(-1, FilterKindRole);
    // Enabled so that it can be clicked, but not selectable, since the header is no filter.
    header->setFlags(Qt::ItemIsEnabled);
    FFilterModel->appendRow(header);
    // One bit per kind, and the mask keeps the four in use. A value of 5 (bits 0 and 2) hides
    // kinds 0 and 2 and leaves 1 and 3.
    const int hidden = Settings::ToDos::FiltersHidden & 15;
    QModelIndex chosen;
    for (int k = 0; k < 4; ++k) {
        if (hidden & (1 << k)) continue;
        const int count = FilterRowCount(k);
        // This also drops the row of the current filter when its count is 0. Then chosen stays
        // invalid and the panel shows no selection, though the filter type is unchanged.
        if (Settings::ToDos::FiltersAutoHide && count == 0) continue;
        auto* row = new QStandardItem(GetLangStrItem(855, k));
        row->setData(k, FilterKindRole);
        row->setData(count, FilterCountRole);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (TImageList* images = MainImageList(TMainImageList::TableIL))
            row->setData(images->Icon(FilterKindImage[k]), Qt::DecorationRole);
        header->appendRow(row);
        // The index exists only once the row is in the model, so this comes after appendRow.
        if (k == FilterType()) chosen = row->index();
    }
    // Clearing the model lost the expansion, so it is restored from the setting.
    FilterVT->setExpanded(header->index(), Settings::ToDos::FilterExpanded);
    if (chosen.isValid()) {
        FilterVT->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
    } else {
        FilterVT->selectionModel()->clear();
    }
    // The size hint can be -1 when there is nothing to measure; the scaled 22 pixels serve as a
    // floor.
    const int rowHeight = std::max(FilterVT->sizeHintForRow(0), ScaleByDPI(22));
    const int rows = Settings::ToDos::FilterExpanded ? 1 + header->rowCount() : 1;
    // The tree is exactly as tall as its visible rows. With three filter rows, a row height of 22
    // and a frame of 1, it is 4 * 22 + 2 = 90 expanded and 24 collapsed.
    FilterVT->setFixedHeight(rows * rowHeight + 2 * FilterVT->frameWidth());
    FFilterBuilding = false;
}

void TToDosForm::FilterHeaderClick() {
    Settings::ToDos::FilterExpanded = !Settings::ToDos::FilterExpanded;
    FilterBtnClick();
}

// Gives -1 for the header and for an invalid index alike; callers take any negative value as "not
// a filter row".
int TToDosForm::FilterVTKind(const QModelIndex& Node) const {
    const QVariant kind = Node.data(FilterKindRole);
    return kind.isValid() ? kind.toInt() : -1;
}

// Searches by kind because hidden rows shift the positions: with kind 0 hidden, kind 1 is at row
// 0. The result is invalid when that kind has no row.
QModelIndex TToDosForm::FilterRowOfKind(int Kind) const {
    if (!FFilterModel || FFilterModel->rowCount() == 0) return {};
    const QModelIndex header = FFilterModel->index(0, 0);
    for (int r = 0; r < FFilterModel->rowCount(header); ++r) {
        const QModelIndex row = FFilterModel->index(r, 0, header);
        if (FilterVTKind(row) == Kind) return row;
    }
    return {};
}

QString TToDosForm::FilterVTGetText(const QModelIndex& Node) const {
    const int kind = FilterVTKind(Node);
    return kind < 0 ? GetLangStr(3258) : GetLangStrItem(855, kind);
}

int TToDosForm::FilterVTGetImageIndex(const QModelIndex& Node) const {
    const int kind = FilterVTKind(Node);
    return kind >= 0 && kind < 4 ? FilterKindImage[kind] : -1;
}

// Draws the count first at the right, then the caption in what is left. In a text width of 100 a
// number 14 wide leaves 100 - 14 - 8 = 78 for the caption, which is elided to fit.
void TToDosForm::FilterVTDrawText(const QModelIndex& Node, QPainter& Canvas, const QRect& Rect, bool Focused) const {
    QRect text = Rect;
    // Room for the panel's menu button at the right.
    const int limit = FilterVT->viewport()->width() - ScaleByDPI(11) - 3;
    if (text.right() > limit) text.setRight(limit);
    const bool selected = Focused || FilterVT->selectionModel()->isSelected(Node);
    // Highlight ink needs the tree to have the keyboard focus as well; a selected row in an
    // unfocused tree keeps the ordinary text colour.
    const QColor ink = FilterVT->palette().color(selected && FilterVT->hasFocus() ? QPalette::HighlightedText
                                                                                  : QPalette::WindowText);
    const int count = Node.data(FilterCountRole).toInt();
    if (count != 0) {
        QFont small = FilterVT->font();
        // A font set in pixels reports a point size of -1 and so keeps its size.
        if (small.pointSizeF() > 2) small.setPointSizeF(small.pointSizeF() - 2);
        const QString number = QString::number(count);
        const int width = QFontMetrics(small).horizontalAdvance(number);
        // When the row is too narrow the number is left out and the caption gets the full width.
        if (width + 8 < text.width()) {
            Canvas.setFont(small);
            Canvas.setPen(FilterVT->palette().color(QPalette::WindowText));
            Canvas.drawText(text, Qt::AlignRight | Qt::AlignVCenter, number);
            text.setRight(text.right() - width - 8);
        }
    }
    Canvas.setFont(FilterVT->font());
    Canvas.setPen(ink);
    const QString caption = QFontMetrics(FilterVT->font()).elidedText(FilterVTGetText(Node), Qt::ElideRight,
                                                                      text.width());
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}

// Runs before the new filter takes effect, so the column layout is saved while the old task list
// still stands. False only stops our reaction; the selection model has already moved its current
// row.
bool TToDosForm::FilterVTFocusChanging(const QModelIndex& /*OldNode*/, const QModelIndex& NewNode) {
    if (FilterVTKind(NewNode) < 0) return false;
    if (!IsKanban()) SaveColumnsToView(ToDosVT->header(), *FView);
    return true;
}

void TToDosForm::FilterVTFocusChanged(const QModelIndex& Node) {
    const int kind = FilterVTKind(Node);
    if (kind < 0) return;
    // A filter row and a list are alternatives, so the list's remembered id and its selection go
    // before the filter type is set.
    FListSelectedID.clear();
    ListsVT->selectionModel()->clearSelection();
    if (FView->ViewMode() != 1) FView->SetViewMode(1);
    Settings::ToDos::FilterType = kind;
    // Starting a running timer restarts it, so quick moves through the rows with the arrow keys
    // put off its timeout instead of queuing several.
    ShowToDosTimer->start();
}

void TToDosForm::FilterVTClick(const QModelIndex& Node) {
    if (!Node.isValid()) return;
    // The header toggles the panel; any other row is a click on a list.
    if (FilterVTKind(Node) < 0) FilterHeaderClick();
    else ListsVTClick(Node, QCursor::pos());
}

void TToDosForm::FilterMoreBtnClick() {
    const QPoint at = FilterMoreBtn->mapToGlobal(QPoint(0, FilterMoreBtn->height() - ScaleByDPI(12)));
    FiltersPM->popup(at);
}

void TToDosForm::FiltersPMPopup() {
    // The sense is reversed: a set bit means hidden, a check mark means shown. With the value 8,
    // only the entry of kind 3 is unchecked.
    for (int k = 0; k < 4; ++k) FiltersRowMI[k]->setChecked(!(Settings::ToDos::FiltersHidden & (1 << k)));
    FiltersAutoHideMI->setChecked(Settings::ToDos::FiltersAutoHide);
}

void TToDosForm::FiltersAutoHideMIClick() {
    Settings::ToDos::FiltersAutoHide = !Settings::ToDos::FiltersAutoHide;
    FilterBtnClick();
}

void TToDosForm::FilterCloseBtnClick() {
    Settings::ToDos::Filter = false;
    FilterPan->hide();
}

// ---- Quick filters and completed tasks ----------------------------------------------------

void TToDosForm::FilterAllExecute(int Kind) {
    if (FilterType() == Kind) {
        Settings::ToDos::FilterType = -1;
    } else {
        Settings::ToDos::FilterType = Kind;
    }
    FView->Store();
    UpdateData();
}

void TToDosForm::FilterAllUpdate() {
    for (int k = 0; k < 4; ++k) {
        QAction* a = FilterKindActions[k];
        // Slots that found no matching menu entry during installation are null.
        if (!a) continue;
        a->setText(GetLangStrItem(855, k));
        a->setVisible(IsActiveModule(this));
        a->setChecked(FilterType() == k);
    }
}

// Unlike CompletedTBMIClick, this asks for the scope of the change and stores the view. Store runs
// before the template id is set to 0.
void TToDosForm::HideComplMIClick() {
    NotesMemExit();
    AskViewOptionsScope();
    FView->SetHideCompleted(!FView->HideCompleted());
    FView->Store();
    FView->SetTemplateID(0);
    LoadToDos(false, QString());
}

void TToDosForm::HideComplUpdate() {
    // The completed tasks filter would be pointless with those tasks hidden, so there the entry is
    // disabled and unchecked; the view's own setting is kept and shows again under another filter.
    HideComplAction->setEnabled(FilterType() != 3);
    HideComplAction->setChecked(FView->HideCompleted() && FilterType() != 3);
}

// Flips the same setting as HideComplMIClick but does not call Store. Its entry is checked when
// completed tasks are shown, the reverse of the hide entry.
void TToDosForm::CompletedTBMIClick() {
    NotesMemExit();
    FView->SetHideCompleted(!FView->HideCompleted());
    FView->SetTemplateID(0);
    LoadToDos(false, QString());
}

// ---- Categories and tags ----------------------------------------------------------------------

void TToDosForm::CategoriesTBSMIPopup(QMenu* Menu) {
    FillCategoryFilterMenu(Menu, [this](QAction* Item) { ShowCatMIClick(Item); }, *FCategories,
                           FView->ShowCategories(),
                           CategoryTypeBit(ctCategory) | CategoryTypeBit(ctGoogleShared));
}

// Offers one category type where CategoriesTBSMIPopup offers two; both lead to ShowCatMIClick and
// mark the same list.
void TToDosForm::ShowCatTBXMIPopup(QMenu* Menu) {
    FillCategoryFilterMenu(Menu, [this](QAction* Item) { ShowCatMIClick(Item); }, *FCategories,
                           FView->ShowCategories(), CategoryTypeBit(ctCategory));
}

void TToDosForm::ShowCatMIClick(QAction* Item) {
    if (!Item) return;
    AskViewOptionsScope();
    const QString id = QString::number(MenuItemData(Item).Tag);
    QStringList shown = FView->ShowCategories();
    // The entry has already changed its check: unchecked now means it was checked.
    if (!Item->isChecked()) {
        // An empty list means all are shown, so there is no id to remove. The list is written out
        // from the other checked entries instead: unchecking 2 among 1, 2 and 3 gives 1 and 3. The
        // checkable test leaves out the command entries.
        if (shown.isEmpty()) {
            const QMenu* menu = qobject_cast<QMenu*>(Item->parent());
            const QList<QAction*> entries = menu ? menu->actions() : QList<QAction*>{};
            for (const QAction* a : entries)
                if (a != Item && a->isCheckable() && a->isChecked())
                    shown << QString::number(MenuItemData(a).Tag);
        } else {
            shown.removeAll(id);
        }
    } else {
        // The list falls back to empty once full: with five categories that happens at six ids,
        // the no-category entry being the sixth.
        if (!shown.contains(id)) shown << id;
        // Every category and the no-category entry: all are shown.
        if (shown.size() == FCategories->Count() + 1) shown.clear();
    }
    FView->SetShowCategories(shown);
    FView->Store();
    FView->SetTemplateID(0);
    LoadToDos(false, QString());
}

// Replaces the whole category list with the single no-category key, dropping earlier choices.
// Store is not called here, unlike in ShowCatMIClick.
void TToDosForm::UnselectCatTBMIClick() {
    AskViewOptionsScope();
    FView->SetShowCategories({NoCategoryFilterKey});
    FView->SetTemplateID(0);
    LoadToDos(false, QString());
}

void TToDosForm::ShowCatSelMIClick() {
    // The pop-up menu's item opens the filter menus' category dialog.
    TBXItem46Click();
}

// The tag filter lives in the form and not in the view, so a reload is enough and the template id
// stays.
void TToDosForm::UnselectTagsTBMIClick() {
    FTagsFiltered = QStringList{UntaggedFilterKey};
    LoadToDos(false, QString());
}

void TToDosForm::ShowTagSelTBMIClick() {
    // The dialog works on a copy, so cancelling leaves the filter as it was. Accepting with no
    // tags gives an empty list, which counts as no tag filter.
    QStringList tags = FTagsFiltered;
    const bool ok = SelectTags(FView->DB(), tags);
    if (!ok) return;
    tags.removeAll(QString());
    tags.removeDuplicates();
    tags.sort();
    FTagsFiltered = tags;
    LoadToDos(false, QString());
}

// Decides whether the clear entry is enabled. Hidden completed tasks and hidden private tasks
// count as filters; the quick filter type does not, so alone it leaves the entry disabled.
bool TToDosForm::AnyFilterActive() {
    // Comes first so that the menu is synchronised before the AI filter is tested below. The menu
    // and FFilters may both be null.
    if (FAIFilterMenu) FAIFilterMenu->Sync();
    return !FView->ShowCategories().isEmpty() || !FTagsFiltered.isEmpty() || FView->HideCompleted() ||
           (FFilters && !FFilters->isEmpty()) || HidePrivateInModule[miToDo] || AIFilterActive(FAIFilter.get());
}

// Brings the toolbar menu up to date as it opens; FilterMMSMIPopup does the same for the main
// menu's own actions, so a change to one belongs in both.
void TToDosForm::FilterTBSMIPopup() {
    CompletedTBMI->setChecked(!FView->HideCompleted());
    ClearFilterTBMI->setEnabled(AnyFilterActive());
    FilterUpdate();
}

void TToDosForm::FilterMMSMIPopup() {
    CompletedMMMI->setChecked(!FView->HideCompleted());
    ClearFilterMMMI->setEnabled(AnyFilterActive());
    FilterUpdate();
}
