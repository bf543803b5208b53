// The list side of the shared link columns on offscreen widgets over a real
// database: the printed cells through a recording report entry (masked
// values, icon files), the columns dialog with its module chooser and
// reset, the header menu and its last column, the cell pictures and
// auto-size widths, and the item hint.

#include "core/items/Contact.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "modules/tags/LinkColumnsView.h"
#include "modules/tags/LinksFrame.h"
#include "testing/TestSupport.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "testing/ReportShellFake.h"
#include <memory>
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Adds a fake report shell to the widget fixture, so that printing ends up in Printed as one map
// per row, from column number to text. The nested list bundles columns, model and tree as the
// panel would use them.
class LinkColumnsViewDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        Reports = std::make_unique<vexatest::TReportShellFake>();
        // The file name carries the image kind and index it was asked for, so a test can read both
        // back from a printed cell.
        Reports->OnReportImageFile = [](int Kind, int Index, qint32) {
            return QStringLiteral("img%1_%2").arg(Kind).arg(Index);
        };
        Reports->OnTableReport = [this](QTreeView* Tree, const IReportShell::TTableItemGetText& GetText) {
            // The report's walk: every row, every visible column.
            for (int row = 0; row < Tree->model()->rowCount(); ++row) {
                // Cells are keyed by column number instead of position, so the checks do not
                // depend on the column order. The cast below needs the tree to show a
                // TLinkItemsModel directly, with no proxy model between.
                QMap<qint32, QString> cells;
                for (int column = 0; column < Tree->model()->columnCount(); ++column)
                    if (!Tree->isColumnHidden(column))
                        cells.insert(static_cast<TLinkItemsModel*>(Tree->model())->ColumnID(column),
                                     GetText(Tree->model()->index(row, 0), column));
                // Rows are appended over several reports; a test that prints twice has to clear
                // the list in between.
                Printed.push_back(cells);
            }
        };
    }
    void TearDown() override {
        // A test may have dropped the fake already; resetting an empty pointer does nothing.
        Reports.reset();
        // The hook holds lambdas that capture locals of the test by reference, so it must not
        // survive the test.
        LinkColumnsDialogRun = {};
        Settings::Options::DisableTooltips.Reset();
        // A hint still waiting or shown is taken down before the fixture is torn down.
        HideItemHint();
        FormsDBTest::TearDown();
    }
    TPassEntry* NewEntry(TPassEntryList& List, const QString& Title, const QString& Password) {
        TPassEntry* e = List.AddNew();
        e->SetFieldByID(801, Title);
        e->SetFieldByID(803, Password);
        e->Store(false);
        return e;
    }
    // A list of the panel's all-items layout showing Shown.
    struct TList {
        // The layout is applied before the columns are built, as the tree gets its columns from
        // it. An empty Shown keeps the layout already stored.
        TList(TDB& DB, const QList<qint32>& Shown) : Columns(DB, TLinkColumnsOwner::Panel), Model(Columns) {
            if (!Shown.isEmpty()) Columns.ApplyShownFields(Shown, false);
            SetUpLinkItemsTree(&Tree, Model, Columns);
            BuildLinkColumns(&Tree, Columns, Model, lvkAll);
            Tree.resize(600, 300);
        }
        // Gives the model's column position for a field number, or -1 when the layout has no such
        // column.
        int ColumnOf(qint32 id) const {
            for (int c = 0; c < Model.columnCount(); ++c)
                if (Model.ColumnID(c) == id) return c;
            return -1;
        }
        // The order of the members matters: the model is built from the columns, and the tree,
        // declared last, is destroyed first, while the model it shows still exists.
        TLinkColumns Columns;
        TLinkItemsModel Model;
        QTreeView Tree;
    };
    // Copies the row numbers into a QList, which compares directly with the expected lists and
    // prints well on failure.
    static QList<qint32> IDs(const QListWidget* List) {
        QList<qint32> ids;
        for (const qint32 id : TCustomizeDialog::RowIDs(List)) ids << id;
        return ids;
    }
    // Replaces the selection by the row with this field number, which the list keeps under
    // Qt::UserRole + 1. An unknown number leaves nothing selected.
    static void Choose(QListWidget* List, qint32 id) {
        List->clearSelection();
        for (int i = 0; i < List->count(); ++i)
            if (List->item(i)->data(Qt::UserRole + 1).toInt() == id) List->item(i)->setSelected(true);
    }
    std::vector<QMap<qint32, QString>> Printed;
    std::unique_ptr<vexatest::TReportShellFake> Reports;
};

// The tree is A with children A1 and A2, then B, then C. Removing A1, A and C has to leave A2 and
// B, with A2 moved up to the top level where A was.
TEST_F(LinkColumnsViewDBTest, removedItemsLeaveByRowsAndTheChildrenOfARemovedRowStayInItsPlace) {
    TPassEntryList entries(*Main);
    TPassEntry* a = NewEntry(entries, QStringLiteral("A"), QString());
    TPassEntry* a1 = NewEntry(entries, QStringLiteral("A1"), QString());
    TPassEntry* a2 = NewEntry(entries, QStringLiteral("A2"), QString());
    TPassEntry* b = NewEntry(entries, QStringLiteral("B"), QString());
    TPassEntry* c = NewEntry(entries, QStringLiteral("C"), QString());
    TList list(*Main, {1002});
    // AddTop returns the position that AddChild takes as the parent; A is the first row, so the
    // next line can pass 0 for it.
    list.Model.AddChild(list.Model.AddTop(a), a1);
    list.Model.AddChild(0, a2);
    list.Model.AddTop(b);
    list.Model.AddTop(c);
    list.Model.Publish();
    list.Tree.setCurrentIndex(list.Model.IndexOfItem(b->idItem()));
    // The spies start after Publish, so they count the signals of the removal alone.
    QSignalSpy resets(&list.Model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy removed(&list.Model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&list.Model, &QAbstractItemModel::rowsInserted);
    list.Model.RemoveItems({a1, a, c});
    // A reset would also give the right rows, but the view would lose its current row, selection
    // and scroll position.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 3);
    EXPECT_EQ(inserted.count(), 1) << "A2 as a row of its own";
    std::vector<TVexaItem*> expected{a2, b};
    EXPECT_EQ(list.Model.Items(), expected);
    // The promoted row must not take over children from the row it replaces.
    EXPECT_EQ(list.Model.rowCount(list.Model.index(0, 0)), 0);
    EXPECT_EQ(list.Model.ItemOf(list.Tree.currentIndex()), b) << "the current row stays";
}

TEST_F(LinkColumnsViewDBTest, aSortOfShownRowsMovesThemAsALayoutChangeKeepingTheCurrentAndSelectedRows) {
    TPassEntryList entries(*Main);
    TPassEntry* c = NewEntry(entries, QStringLiteral("Carol"), QString());
    TPassEntry* a = NewEntry(entries, QStringLiteral("Alice"), QString());
    TPassEntry* b = NewEntry(entries, QStringLiteral("Bob"), QString());
    TList list(*Main, {1002});
    // Added as Carol, Alice, Bob, an order that neither the ascending nor the descending sort
    // leaves as it is.
    for (TPassEntry* e : {c, a, b}) list.Model.AddTop(e);
    TSearchView& order = list.Columns.GetAllItemsView();
    order.SetSortFields({QStringLiteral("1002")});
    // A fill's rows reach the view with the sort that ends it.
    {
        QSignalSpy resets(&list.Model, &QAbstractItemModel::modelAboutToBeReset);
        // The rows have not been published yet, so this sort hands them to the view with a single
        // reset.
        list.Model.SortRows();
        EXPECT_EQ(resets.count(), 1);
    }
    std::vector<TVexaItem*> sorted{a, b, c};
    ASSERT_EQ(list.Model.Items(), sorted);
    // The other way round: the shown rows move, the current and selected row stays on its item.
    list.Tree.setCurrentIndex(list.Model.IndexOfItem(b->idItem()));
    // Select without Clear adds Alice to the selection that setCurrentIndex made for Bob, so two
    // rows are selected before the sort.
    list.Tree.selectionModel()->select(list.Model.IndexOfItem(a->idItem()),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    order.SetSortFields({QStringLiteral("-1002")});
    // From here on the rows are known to the view, and the same SortRows call has to announce a
    // layout change in place of a reset.
    QSignalSpy resets(&list.Model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layouts(&list.Model, &QAbstractItemModel::layoutChanged);
    list.Model.SortRows();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 1);
    std::vector<TVexaItem*> reversed{c, b, a};
    EXPECT_EQ(list.Model.Items(), reversed);
    // The view holds persistent indexes for the current and selected rows. They stay on their
    // items only if the model moves these indexes along with the rows.
    EXPECT_EQ(list.Model.ItemOf(list.Tree.currentIndex()), b);
    const QModelIndexList selected = list.Tree.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 2);
    // Compared as a set, because selectedRows promises no order.
    QSet<TVexaItem*> chosen;
    for (const QModelIndex& row : selected) chosen.insert(list.Model.ItemOf(row));
    EXPECT_EQ(chosen, (QSet<TVexaItem*>{a, b}));
}

TEST_F(LinkColumnsViewDBTest, printedCellsAreTheShownTextsMaskedAndIconFiles) {
    TPassEntryList entries(*Main);
    TPassEntry* bank = NewEntry(entries, QStringLiteral("Bank"), QStringLiteral("s3cret"));
    TList list(*Main, {1001, 1002, 2903});
    list.Model.AddTop(bank);
    list.Model.Publish();

    PrintLinkList(&list.Tree, list.Columns, list.Model, false);
    // Checked with ASSERT, since the lines below read the first row and would run past the end of
    // an empty list.
    ASSERT_EQ(Printed.size(), 1u);
    EXPECT_EQ(Printed[0].value(2903), QStringLiteral("********")) << "the password never prints in clear";
    EXPECT_EQ(Printed[0].value(1002), QStringLiteral("Bank"));
    const int kind = GetItemTypeImageIndex(nullptr, bank->idItem());
    // The fake's file name shows kind 5 here; with the trash flag set further down, the same index
    // comes with kind 105.
    EXPECT_EQ(Printed[0].value(1001), QStringLiteral("img5_%1").arg(kind));
    EXPECT_EQ(list.Model.data(list.Model.index(0, list.ColumnOf(2903)), Qt::DisplayRole).toString(),
              QStringLiteral("********"))
        << "the screen shows the same";

    Printed.clear();
    PrintLinkList(&list.Tree, list.Columns, list.Model, true);
    ASSERT_EQ(Printed.size(), 1u);
    EXPECT_EQ(Printed[0].value(1001), QStringLiteral("img105_%1").arg(kind)) << "trashed items carry the mark";

    // Without a registered report shell there is nothing to print with, so printing is not offered
    // at all.
    Reports.reset();
    EXPECT_FALSE(CanPrintLinkList());
}

// Uses the real panel: a note links to a password entry, and the panel loaded for the note lists
// that entry.
TEST_F(LinkColumnsViewDBTest, thePanelOffersPrintingOnlyWithTheReportEntry) {
    TPassEntryList entries(*Main);
    TPassEntry* bank = NewEntry(entries, QStringLiteral("Bank"), QStringLiteral("s3cret"));
    TNoteList notes(*Main);
    TNote* note = notes.AddNew();
    note->SetTitle(QStringLiteral("About"));
    note->GetNonTextLinks().AddNew()->SetLink(bank->GetLink());
    // The note is stored with its link before the panel loads it.
    note->Store(false);

    TLinksFrame frame(nullptr, Main.get());
    frame.Load(note, QString(), true, false, llShow);
    ASSERT_TRUE(frame.Model()->IndexOfItem(bank->idItem()).isValid());
    // Opening the popup is what updates the menu items, so it is called again after the report
    // shell has gone.
    frame.ResultsPMPopup();
    EXPECT_TRUE(frame.PrintListMI->isVisible());
    EXPECT_TRUE(frame.PrintListMI->isEnabled());
    frame.PrintListMIClick();
    ASSERT_EQ(Printed.size(), 1u);
    EXPECT_EQ(Printed[0].value(1002), QStringLiteral("Bank"));

    Reports.reset();
    frame.ResultsPMPopup();
    EXPECT_FALSE(frame.PrintListMI->isVisible());
    Printed.clear();
    // Hiding the menu item is not enough: the handler called directly must also do nothing without
    // the report shell.
    frame.PrintListMIClick();
    EXPECT_TRUE(Printed.empty());
    frame.Done();
}

// The hook stands in for the dialog's modal run: it works the controls and returns the button that
// would have closed the dialog.
TEST_F(LinkColumnsViewDBTest, theColumnsDialogOffersEachModulesFieldsAndResetsToTheDefaults) {
    TList list(*Main, {1001, 1002, 1003});
    // Counts the runs of the hook. The checks inside the lambdas would pass unnoticed if the
    // dialog never opened; the count of 2 rules that out.
    int runs = 0;
    // First run: a to-do field is added and kept.
    LinkColumnsDialogRun = [&](TCustomizeDialog& Dialog) {
        ++runs;
        auto* moduleCB = Dialog.findChild<QComboBox*>(QStringLiteral("ModuleCB"));
        EXPECT_NE(moduleCB, nullptr);
        // ASSERT cannot be used in a lambda that returns a value, so a lost combo box ends the run
        // with Cancel instead of a null access.
        if (!moduleCB) return int(mrCancel);
        EXPECT_EQ(moduleCB->count(), 7);
        // The eight base fields are split between the two lists: three are shown and the other
        // five are on offer.
        EXPECT_EQ(IDs(Dialog.EnabledFieldsLB), (QList<qint32>{1001, 1002, 1003}));
        EXPECT_EQ(IDs(Dialog.DisabledFieldsLB), (QList<qint32>{1004, 1005, 1006, 1008, 1010}));
        // Entry 6 lists the password fields and entry 2 the to-do fields; entry 0, chosen at
        // first, lists the base fields.
        moduleCB->setCurrentIndex(6);
        const QList<qint32> passwords = IDs(Dialog.DisabledFieldsLB);
        EXPECT_TRUE(passwords.contains(2902));
        // These numbers must not be offered. 2901, for one, is the title, which the base fields
        // already have as 1002.
        for (const qint32 excluded : {2901, 2904, 2992, 2993, 2994, 2999}) EXPECT_FALSE(passwords.contains(excluded));
        moduleCB->setCurrentIndex(2);
        const QList<qint32> todos = IDs(Dialog.DisabledFieldsLB);
        EXPECT_TRUE(todos.contains(2404));
        for (const qint32 excluded : {2401, 2403, 2406, 2409, 2413, 2414}) EXPECT_FALSE(todos.contains(excluded));
        // The selected field has to leave the one list and enter the other, or it could be added
        // twice.
        Choose(Dialog.DisabledFieldsLB, 2404);
        Dialog.IncludeBtn->click();
        EXPECT_TRUE(IDs(Dialog.EnabledFieldsLB).contains(2404));
        EXPECT_FALSE(IDs(Dialog.DisabledFieldsLB).contains(2404));
        return int(mrOk);
    };
    EXPECT_TRUE(CustomizeLinkColumns(nullptr, &list.Tree, list.Columns, lvkAll));
    {
        TLinkColumns again(*Main, TLinkColumnsOwner::Panel);
        // The included field comes last, behind the columns shown before.
        EXPECT_EQ(again.ShownFields(), (QList<qint32>{1001, 1002, 1003, 2404}));
        EXPECT_EQ(again.GetAllItemsView().Fields().FindField(2404)->Width(), 110);
    }

    // Second run: an excluded module field leaves the base fields' list; the reset.
    LinkColumnsDialogRun = [&](TCustomizeDialog& Dialog) {
        ++runs;
        auto* moduleCB = Dialog.findChild<QComboBox*>(QStringLiteral("ModuleCB"));
        // The base fields are listed at this point, so the excluded to-do field belongs to a list
        // that is not on screen. It shows up again once entry 2 is chosen.
        Choose(Dialog.EnabledFieldsLB, 2404);
        Dialog.ExcludeBtn->click();
        EXPECT_FALSE(IDs(Dialog.EnabledFieldsLB).contains(2404));
        EXPECT_FALSE(IDs(Dialog.DisabledFieldsLB).contains(2404)) << "the base fields are listed";
        moduleCB->setCurrentIndex(2);
        EXPECT_TRUE(IDs(Dialog.DisabledFieldsLB).contains(2404));
        moduleCB->setCurrentIndex(0);
        // The reset fills the lists with the five defaults, leaving 1006, 1008 and 1010 on offer;
        // OK then puts it into effect.
        Dialog.ResetToDefBtn->click();
        EXPECT_EQ(IDs(Dialog.EnabledFieldsLB), (QList<qint32>{1001, 1002, 1003, 1004, 1005}));
        EXPECT_EQ(IDs(Dialog.DisabledFieldsLB), (QList<qint32>{1006, 1008, 1010}));
        return int(mrOk);
    };
    EXPECT_TRUE(CustomizeLinkColumns(nullptr, &list.Tree, list.Columns, lvkAll));
    EXPECT_EQ(runs, 2);
    TLinkColumns again(*Main, TLinkColumnsOwner::Panel);
    EXPECT_EQ(again.ShownFields(), (QList<qint32>{1001, 1002, 1003, 1004, 1005}));
    // The to-do field is gone from the stored layout, not merely hidden as a base field would be.
    EXPECT_EQ(again.GetAllItemsView().Fields().FindField(2404), nullptr);

    // Cancel changes nothing.
    LinkColumnsDialogRun = [](TCustomizeDialog& Dialog) {
        // Resets in the dialog and then cancels, so a reset that took effect too early would be
        // seen.
        Dialog.ResetToDefBtn->click();
        return int(mrCancel);
    };
    // A single column differs from the five defaults, so the stored layout shows whether the
    // cancelled reset came through.
    list.Columns.ApplyShownFields({1002}, false);
    EXPECT_FALSE(CustomizeLinkColumns(nullptr, &list.Tree, list.Columns, lvkAll));
    EXPECT_EQ(TLinkColumns(*Main, TLinkColumnsOwner::Panel).ShownFields(), QList<qint32>{1002});
}

TEST_F(LinkColumnsViewDBTest, theHeaderMenuTogglesColumnsButKeepsTheLastVisible) {
    TList list(*Main, {1001, 1002});
    QMenu menu;
    bool customize = false;
    // Kind is captured by value because the menu entries are triggered after this lambda has
    // returned, when its parameter no longer exists. The list and the flag belong to the test and
    // can be taken by reference.
    const auto fill = [&](TLinkViewKind Kind) {
        FillLinkFieldsMenu(
            &menu, list.Columns, Kind,
            [&, Kind](qint32 id) { LinkFieldMenuItemClick(&list.Tree, list.Columns, Kind, id); },
            [&] { customize = true; });
    };
    fill(lvkAll);
    TFieldList& fields = list.Columns.GetAllItemsView().Fields();
    QList<QAction*> items = menu.actions();
    // One entry per field, hidden ones included, then a separator and the customize entry.
    ASSERT_EQ(items.size(), fields.Count() + 2);
    EXPECT_TRUE(items.at(items.size() - 2)->isSeparator());
    EXPECT_EQ(items.last()->text(), GetLangStr(223));
    // The field's index is at once the position of its menu entry and its column in the tree.
    const qsizetype kindAt = fields.IndexOfField(1001);
    EXPECT_EQ(items.at(kindAt)->text(), list.Columns.GetFieldCaption(1001));
    EXPECT_TRUE(items.at(kindAt)->isChecked());
    // Hiding 1001 leaves 1002 as the only visible column, which the next steps rely on.
    items.at(kindAt)->trigger();
    EXPECT_TRUE(list.Tree.isColumnHidden(int(kindAt)));
    EXPECT_FALSE(TLinkColumns(*Main, TLinkColumnsOwner::Panel).ShownFields().contains(1001)) << "stored at once";

    // An entry's enabled state is set when the menu is filled, so the menu is filled again and its
    // actions are fetched anew.
    fill(lvkAll);
    items = menu.actions();
    const qsizetype titleAt = fields.IndexOfField(1002);
    EXPECT_FALSE(items.at(titleAt)->isEnabled()) << "the only visible column";
    // The click handler refuses by itself too, so the last column stays even if the disabled entry
    // is bypassed.
    EXPECT_FALSE(LinkFieldMenuItemClick(&list.Tree, list.Columns, lvkAll, 1002));
    EXPECT_FALSE(list.Tree.isColumnHidden(int(titleAt)));
    items.last()->trigger();
    EXPECT_TRUE(customize);

    // A module view uses the shared field menu, which names fields by position.
    TContactView& contacts = list.Columns.GetContactView();
    fill(lvkContacts);
    ASSERT_GE(menu.actions().size(), contacts.Fields().Count() + 2);
    // Remembers the state instead of assuming one, so the check holds whether the first contact
    // field starts out visible or hidden.
    const bool wasVisible = contacts.Fields().Get(0)->Visible();
    menu.actions().at(0)->trigger();
    EXPECT_NE(contacts.Fields().Get(0)->Visible(), wasVisible);
}

// An index of -1 stands for an empty cell. The to-do and the contact are used without being
// stored.
TEST_F(LinkColumnsViewDBTest, iconCellsAndAutoSizeWidths) {
    TToDoList todos(*Main);
    TToDo* todo = todos.AddNew();
    todo->SetTitle(QStringLiteral("Call"));
    todo->SetPriority(2);
    todo->SetCompletion(100);
    TContactList contacts(*Main);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));

    TLinkColumns columns(*Main, TLinkColumnsOwner::Panel);
    const TLinkCellImage priority = LinkCellImage(columns, *todo, 2402);
    EXPECT_EQ(priority.List, TMainImageList::Export12IL);
    EXPECT_EQ(priority.Index, PriorityImageIndex(2));
    // 2302 is an events field, so a to-do has no value for it even though it has a priority of its
    // own in 2402.
    EXPECT_EQ(LinkCellImage(columns, *todo, 2302).Index, -1) << "an events column shows nothing for a to-do";
    EXPECT_EQ(LinkCellImage(columns, *todo, 2416).Index, -1) << "no reminder";
    // The same cell is asked before and after the reminder is set, so image 19 can only come from
    // the reminder.
    todo->Reminder().SetTime(TDateTime(46000.5));
    EXPECT_EQ(LinkCellImage(columns, *todo, 2416).Index, 19);
    EXPECT_EQ(LinkCellImage(columns, *ann, 1006).Index, -1) << "no attachments";
    EXPECT_EQ(LinkCellImage(columns, *ann, 1001).Index, GetItemTypeImageIndex(nullptr, ann->idItem()));
    EXPECT_TRUE(IsLinkIconColumn(2991));
    EXPECT_FALSE(IsLinkIconColumn(1002));

    TList list(*Main, {1001, 1002});
    list.Model.AddTop(todo);
    list.Model.AddTop(ann);
    list.Model.Publish();
    TLinkItemsDelegate delegate(list.Model, list.Columns, nullptr);
    QStyleOptionViewItem option;
    // Takes the font from the tree, so the width measured below uses the same metrics as the
    // delegate.
    option.initFrom(&list.Tree);
    const QModelIndex title = list.Model.index(1, list.ColumnOf(1002));
    // An icon column has a fixed width of 20; a text column is as wide as its text plus 6.
    EXPECT_EQ(delegate.sizeHint(option, list.Model.index(0, list.ColumnOf(1001))).width(), 20);
    EXPECT_EQ(delegate.sizeHint(option, title).width(), option.fontMetrics.horizontalAdvance(QStringLiteral("Ann")) + 6);
    // Painting the rows, the struck-out to-do among them, draws without faults.
    const QImage shot = list.Tree.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(LinkColumnsViewDBTest, theHintShowsTheRowsTextUnlessTooltipsAreOff) {
    TContactList contacts(*Main);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->Store(false);
    // Makes sure that the contact has a text to show. Without it, a missing hint would say nothing
    // about the tooltip setting.
    ASSERT_FALSE(GetItemFullText(*Main, ann->idItem(), int(itContact), 0, false).isEmpty());
    TList list(*Main, {1002});
    list.Model.AddTop(ann);
    list.Model.Publish();
    list.Tree.show();
    // The tree is shown first, so that the row has a real place on screen.
    const QPoint onRow = list.Tree.visualRect(list.Model.index(0, 0)).center();
    // Two pixels above the lower edge of the viewport, far below the only row.
    const QPoint below(onRow.x(), list.Tree.viewport()->height() - 2);

    // A request elsewhere first: a repeated request at the last point stays silent.
    ShowItemHint(QPoint(-100, -100), QString());
    Settings::Options::DisableTooltips = true;
    ShowLinkItemHint(*Main, &list.Tree, list.Model, onRow, false, false);
    // The point lies on a row with a text, so only the setting can keep the hint away.
    EXPECT_FALSE(ItemHintPending());
    Settings::Options::DisableTooltips = false;
    // The hint waits for the mouse over the list.
    QCursor::setPos(list.Tree.viewport()->mapToGlobal(onRow));
    // Moving the cursor may take effect late, so this waits until a widget is found under it.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return QApplication::widgetAt(QCursor::pos()) != nullptr; }));
    ShowLinkItemHint(*Main, &list.Tree, list.Model, onRow, false, false);
    // The hint appears after a delay, which may or may not have passed by now, so both a waiting
    // and a visible hint count.
    EXPECT_TRUE(ItemHintPending() || (ItemHintWindow() && ItemHintWindow()->isVisible()));
    ShowLinkItemHint(*Main, &list.Tree, list.Model, below, false, false);
    EXPECT_FALSE(ItemHintPending()) << "empty space hides the hint";
    // The window may never have been created, which counts as hidden as well.
    EXPECT_TRUE(!ItemHintWindow() || !ItemHintWindow()->isVisible());
}

} // namespace
