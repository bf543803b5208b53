// The notes window's sort orders and layout options: the sort menus with
// their arrows, sorting a note's sub-notes by title, the note counts beside
// the notebooks, the note list below or beside the notebooks, the painting
// of the two splitters and the removal of toolbar items.
#include "modules/notes/NotesFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include "modules/editor/RichEditFrame.h"
#include "core/utils/ShellServices.h"

// ---- Sort orders ------------------------------------------------------------------------------

void TNotesForm::SortMIClick(int Field) {
    // Pending title and page edits are stored before the tree is loaded again. From field 3, a
    // click on 3 gives -3; the next finds -3 unequal to 3 and gives 3 again.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // The same field again flips the order; manual order has none.
    FView->SetSortField(FView->SortField() == Field ? -Field : Field);
    SortNotesTree();
    FFindAlreadySorted = false;
}

void TNotesForm::SortNotesTree() {
    // The focus is taken as an id, not as a row, before the load. With no note focused an empty
    // string goes along.
    TNote* focused = FocusedNote();
    LoadNotes(true, focused ? QString::number(focused->idItem()) : QString());
}

void TNotesForm::SortTBXMIPopup(QMenu* Menu) {
    if (!Menu) return;
    const int field = FView->SortField();
    // Fields 3, -2 and -4 take the up arrow, all others the down arrow: 3 gives up, -3 down, 4
    // down, -4 up.
    const QString arrow = field == 3 || field == -2 || field == -4 ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    for (QAction* item : Menu->actions()) {
        // This entry is a one-time command, not an order, so it gets no check mark. It shows only
        // while the current row is a note with rows below it.
        if (item == SortSubItemsNameMI) {
            const QModelIndex node = NotesVT->currentIndex().siblingAtColumn(0);
            item->setVisible(NoteOfNode(node) && FNotesModel->rowCount(node) > 0);
            continue;
        }
        // An entry carries the number of its caption text in Tag and its sort field in
        // HelpContext. Entries without a Tag are left as they are.
        const TMenuItemData data = MenuItemData(item);
        if (item->isSeparator() || data.Tag == 0) continue;
        const int own = data.HelpContext;
        // The sign is left out of the match, so field -3 still checks the entry whose HelpContext
        // is 3.
        const bool checked = own == 0 ? field == 0 : std::abs(field) == own;
        item->setChecked(checked);
        // The caption is built afresh from the language text each time, so arrows from earlier
        // popups do not pile up.
        item->setText(GetLangStr(int(data.Tag)) + (checked && own != 0 ? arrow : QString()));
    }
}

// Sorts the direct children of the current note by title once, then leaves the whole view in
// manual order (field 0). Deeper levels keep their order.
void TNotesForm::SortSubItemsNameMIClick() {
    const QModelIndex parent = NotesVT->currentIndex().siblingAtColumn(0);
    const int count = FNotesModel->rowCount(parent);
    // With no current row the count above is that of the top level, so the test for a note is
    // needed as well as the test for zero.
    if (!NoteOfNode(parent) || count == 0) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // CompareItem goes by the view's sort field, so 3 must be set before the sort; it stays only
    // until the rows are in place.
    FView->SetSortField(3);
    std::vector<TNote*> children;
    for (int r = 0; r < count; ++r)
        if (TNote* note = NoteOfNode(FNotesModel->index(r, 0, parent))) children.push_back(note);
    // A stable sort, so children that compare equal keep the order they have now.
    std::stable_sort(children.begin(), children.end(),
                     [this](TNote* A, TNote* B) { return FView->CompareItem(A, B) < 0; });
    // Row by row into place; the positions are written back with the tree's next store.
    for (int target = 0; target < int(children.size()); ++target) {
        // Rows above target are already in place, so the search starts there. With rows C, A, B,
        // target 0 finds A at 1 and moves it up, giving A, C, B; target 1 finds B at 2, giving A,
        // B, C; target 2 moves nothing.
        int current = -1;
        for (int r = target; r < count && current < 0; ++r)
            if (NoteOfNode(FNotesModel->index(r, 0, parent)) == children[size_t(target)]) current = r;
        // A child that was not found leaves current at -1, which fails this test too.
        if (current > target) FNotesModel->moveRows(parent, current, 1, parent, target);
    }
    // Manual order comes back only after the last CompareItem call; setting it earlier would
    // change what the sort compares.
    FView->SetSortField(0);
    FFindAlreadySorted = false;
    NotesVT->viewport()->update();
}

// ---- Layout ---------------------------------------------------------------------------------------

void TNotesForm::SplitModeMIPopup() {
    SortTBSMI->menuAction()->setEnabled(Settings::Notes::FilterType < 2);
}

void TNotesForm::ShowNumberExecute() {
    Settings::Notes::ShowCount = !Settings::Notes::ShowCount;
    // The counts are dropped on switching on as well as off, before the list is painted again.
    FItemCounts.clear();
    TreesVT->viewport()->update();
    ShowNumberUpdate();
}

void TNotesForm::ShowNumberUpdate() {
    ShowNumberAction->setChecked(Settings::Notes::ShowCount);
}

void TNotesForm::SplitModeClick(QAction* Action) {
    // Without an action the call is a plain toggle. With one, anything but NotesBelowListsAction
    // means beside, so repeating the same choice changes nothing.
    if (!Action) Settings::Notes::BelowLists = !Settings::Notes::BelowLists;
    else Settings::Notes::BelowLists = Action == NotesBelowListsAction;
    ApplySplitMode();
    SplitModeUpdate();
}

void TNotesForm::SplitModeUpdate() {
    auto* main = ShellMainWindow();
    // Without a main window the form's own visibility decides.
    const bool shown = main ? main->ActiveForm() == this : isVisible();
    NotesBelowListsAction->setVisible(shown);
    NotesBesideListsAction->setVisible(shown);
    NotesBelowListsAction->setChecked(Settings::Notes::BelowLists);
    NotesBesideListsAction->setChecked(!Settings::Notes::BelowLists);
}

// ---- Splitters and scrolling ------------------------------------------------------------------

void TNotesForm::Splitter1Paint(QWidget* Splitter) {
    QPainter canvas(Splitter);
    const QRect r = Splitter->rect();
    canvas.fillRect(r, ToQColor(ColorToRGB(clWindow)));
    canvas.setPen(ToQColor(ColorToRGB(clScrollBar)));
    // The line runs along the top edge when the notes are below, otherwise one pixel in from the
    // right: with right() at 5 it is drawn at x = 4.
    if (Settings::Notes::BelowLists) canvas.drawLine(r.left(), r.top(), r.right(), r.top());
    else canvas.drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom());
}

void TNotesForm::Splitter2Paint(QWidget* Splitter) {
    QPainter canvas(Splitter);
    const QRect r = Splitter->rect();
    canvas.fillRect(r, TreesVT->palette().color(QPalette::Base));
    const QColor own = Splitter->palette().color(QPalette::Mid);
    canvas.setPen(own);
    // The top line stops one pixel short, as the last column belongs to the vertical line drawn
    // next.
    canvas.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    canvas.drawLine(r.right(), r.top(), r.right(), r.bottom());
    if (Settings::Notes::BelowLists) {
        // Below the notebook list the splitter takes the window colour.
        const int below = TreesVT->mapTo(Splitter->window(), QPoint(0, TreesVT->height())).y() -
                          Splitter->mapTo(Splitter->window(), QPoint(0, 0)).y() + 1;
        // Both positions are taken in window coordinates to get the list's lower end within the
        // splitter. A list ending at 400 and a splitter starting at 100 give 301; at or past the
        // splitter's bottom nothing is repainted.
        if (below < r.bottom()) {
            // The fill ends at right() - 1, so the vertical line in the last column survives it.
            canvas.fillRect(QRect(QPoint(r.left(), below), QPoint(r.right() - 1, r.bottom())),
                            ToQColor(ColorToRGB(clWindow)));
            canvas.drawLine(r.left(), below, r.right() - 1, below);
        }
    }
}

void TNotesForm::Splitter2Moved() {
    // The splitter handle stays glued to the notes area; only its painting follows.
    if (auto* handle = findChild<QWidget*>(QStringLiteral("Splitter2"))) handle->update();
}

void TNotesForm::NotesVTScroll() {
    NotesVT->viewport()->update();
}

// ---- Toolbar ----------------------------------------------------------------------------------------

void TNotesForm::RemoveToolbarItemClick(QAction* Item) {
    if (!Item || !TopTB->actions().contains(Item)) return;
    const int group = ToolbarGroupIndex(Item);
    // The sign of the group is kept while its number moves to the far end: 5 becomes 999, -2
    // becomes -999, and 0 stays 0.
    SetToolbarGroupIndex(Item, group > 0 ? 999 : group < 0 ? -999 : 0);
    Item->setVisible(false);
    // Taking the item out and adding it again puts it last. It stays among the toolbar's actions,
    // only hidden.
    TopTB->removeAction(Item);
    TopTB->addAction(Item);
    // The layout is read after the move, so the stored order already has the item at its new
    // place.
    Settings::Notes::MainToolbarOrder = GetToolbarLayout(TopTB, false);
    if (auto* main = ShellMainWindow()) main->TBXToolbar2Resize();
}
