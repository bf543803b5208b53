// The tree helpers on a small list of notes with group headings and a
// new-entry row, over the program's node model.
#include "ui/foundation/TreeNodes.h"

#include "core/db/DB.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/tests/LoadedItems.h"

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Keeps items and rows apart: Note() makes an item in the loaded list, and Row() puts it into the
// model. A test can thus have items without rows, or rows whose nesting differs from the items'
// parents. Nothing is read from a database here.
class TreeNodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tree.setModel(&Model);
        Tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
        Tree.setSelectionBehavior(QAbstractItemView::SelectRows);
        Tree.resize(300, 400);
    }

    // Sets only the item's parent id; no row is added. Without a parent the note stays at the top
    // level.
    TNote* Note(const QString& title, TNote* parent = nullptr) {
        TNote* n = AddLoadedItem<TNote>(Notes, itNote);
        n->SetTitle(title);
        if (parent) n->SetidParent(parent->idItem());
        return n;
    }
    // Appends a row below the given parent row, whatever the note's own idParent says. Indexes
    // returned earlier keep their place while rows are only appended, but have to be looked up
    // again once a test moves or deletes rows before them.
    QModelIndex Row(const QModelIndex& parent, TNote* note, int mark = nmItem) {
        TNodeObject object;
        object.Item = note;
        return Model.AddNode(parent, object, mark, {note ? note->Title() : QStringLiteral("heading")});
    }
    // The row carries an empty node object, so it has a title and a mark but no item behind it.
    QModelIndex Heading(const QString& title, int mark = nmGroupHeader) {
        return Model.AddNode(QModelIndex(), TNodeObject(), mark, {title});
    }
    // Replaces the selection. The current row is set with NoUpdate, which leaves the selection
    // alone: Select({head}, ra) selects just the heading while ra is current. Without a valid
    // current index the old current row stays.
    void Select(std::initializer_list<QModelIndex> rows, const QModelIndex& current = QModelIndex()) {
        Tree.selectionModel()->clearSelection();
        for (const QModelIndex& r : rows)
            Tree.selectionModel()->select(r, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (current.isValid()) Tree.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    QString Id(TNote* n) const { return QString::number(n->idItem()); }
    // The order counts: a widget gets the keyboard focus only in an active, visible window, and
    // the events have to be processed before the change takes effect.
    void Focus() {
        Tree.show();
        QApplication::setActiveWindow(&Tree);
        Tree.setFocus();
        QCoreApplication::processEvents();
    }

    // The order of these members matters. Notes is built on DB, and Tree, declared last, is
    // destroyed before the model it shows.
    TDB DB;
    TNoteList Notes{DB};
    TNodeTreeModel Model{1};
    QTreeView Tree;
};

TEST(TreeNodeMarks, groupHeadingsAre100To109And200) {
    TNodeTreeModel model;
    struct Case {
        int Mark;
        bool Heading;
    };
    // Both ends of the range are covered, 99 and 100, then 109 and 110. The 200 stands alone, as
    // 220 is no heading.
    const Case cases[] = {{0, false},  {1, false},  {2, false},   {99, false}, {100, true},
                          {105, true}, {109, true}, {110, false}, {200, true}, {220, false}};
    for (const Case& c : cases) {
        const QModelIndex n = model.AddNode(QModelIndex(), TNodeObject(), c.Mark, {QStringLiteral("x")});
        EXPECT_EQ(IsGroupHeaderNode(n), c.Heading) << c.Mark;
    }
    EXPECT_FALSE(IsGroupHeaderNode(QModelIndex()));
}

// The mark changes only the item flags. What hasChildren() answers has to agree with rowCount() in
// both modes.
TEST(TreeNodeModel, leavesSayTheyHaveNoChildrenOnlyWhenAsked) {
    for (const bool mark : {false, true}) {
        SCOPED_TRACE(mark ? "leaves marked" : "leaves not marked");
        TNodeTreeModel model{2};
        model.SetMarkLeaves(mark);
        const QModelIndex a = model.AddNode({}, {}, 0, {QStringLiteral("a")});
        const QModelIndex b = model.AddNode({}, {}, 0, {QStringLiteral("b")});
        model.AddNode(a, {}, 0, {QStringLiteral("a1")});
        const QModelIndex a1 = model.index(0, 0, a);
        struct TRow {
            QModelIndex Index;
            bool Children;
        };
        // Children hang on column 0. The neighbour of a in column 1 therefore has none, yet it
        // does not get the leaf flag either, which is why the expectation below also tests the
        // column.
        for (const TRow& row : {TRow{a, true}, TRow{b, false}, TRow{a1, false}, TRow{a.siblingAtColumn(1), false}}) {
            EXPECT_EQ(model.hasChildren(row.Index), row.Children);
            EXPECT_EQ(model.hasChildren(row.Index), model.rowCount(row.Index) > 0);
            EXPECT_EQ(bool(model.flags(row.Index) & Qt::ItemNeverHasChildren),
                      mark && !row.Children && row.Index.column() == 0);
        }
        EXPECT_TRUE(model.hasChildren(QModelIndex()));
        // A leaf that gets a child says so at once, and a tree then opens it.
        QTreeView tree;
        tree.setModel(&model);
        model.AddNode(b, {}, 0, {QStringLiteral("b1")});
        EXPECT_FALSE(model.flags(b) & Qt::ItemNeverHasChildren);
        // QTreeView does not expand an index whose flags contain ItemNeverHasChildren, so a flag
        // left over from the time b was a leaf would make this fail.
        tree.setExpanded(b, true);
        EXPECT_TRUE(tree.isExpanded(b));
        // Removing the last child makes it a leaf again.
        ASSERT_TRUE(model.removeRows(0, 1, b));
        EXPECT_FALSE(model.hasChildren(b));
        EXPECT_EQ(bool(model.flags(b) & Qt::ItemNeverHasChildren), mark);
    }
}

TEST_F(TreeNodesTest, idsSkipMarkedRowsAndReadOnlyItemsWhenAsked) {
    TNote* a = Note(QStringLiteral("a"));
    TNote* b = Note(QStringLiteral("b"));
    b->SetStatusReadOnly(true);
    const QModelIndex head = Heading(QStringLiteral("group"));
    const QModelIndex ra = Row(QModelIndex(), a);
    const QModelIndex rb = Row(QModelIndex(), b);
    const QModelIndex fresh = Row(QModelIndex(), Note(QStringLiteral("new")), nmNewEntry);
    // 0 stands for "no id": headings, the new-entry row and an invalid index give it, and so does
    // a read-only item when the last argument is true.
    EXPECT_EQ(GetNodeItemID(&Tree, head, false), 0);
    EXPECT_EQ(GetNodeItemID(&Tree, fresh, false), 0);
    EXPECT_EQ(GetNodeItemID(&Tree, ra, false), a->idItem());
    EXPECT_EQ(GetNodeItemID(&Tree, rb, true), 0);
    EXPECT_EQ(GetNodeItemID(&Tree, QModelIndex(), false), 0);

    Select({head, ra, rb, fresh}, rb);
    EXPECT_EQ(GetSelectedIDs(&Tree, false, false), Id(a) + u',' + Id(b));
    // The last argument puts the current row's id first. Here rb is current, so "a,b" turns into
    // "b,a".
    EXPECT_EQ(GetSelectedIDs(&Tree, false, true), Id(b) + u',' + Id(a));
    EXPECT_EQ(GetSelectedIDs(&Tree, true, false), Id(a));
    Select({head}, ra);
    // The selected heading has no id to give, so the current row ra is used instead, although it
    // is not selected.
    EXPECT_EQ(GetSelectedIDs(&Tree, false, false), Id(a));
    EXPECT_EQ(GetTreeIDs(&Tree), Id(a) + u',' + Id(b));
    EXPECT_EQ(FindNodeByID(&Tree, b->idItem()), rb);
    EXPECT_EQ(FindNodeByObject(&Tree, a), ra);
    // Looking for 0 finds nothing, even though the heading and the new entry answer 0 when asked
    // for their id.
    EXPECT_FALSE(FindNodeByID(&Tree, 0).isValid());
}

// Only a and b get rows. Their descendants are found through the parent ids in Notes, not through
// the tree.
TEST_F(TreeNodesTest, selectedIdListAddsDescendantsByMode) {
    TNote* a = Note(QStringLiteral("a"));
    TNote* a1 = Note(QStringLiteral("a1"), a);
    TNote* a11 = Note(QStringLiteral("a11"), a1);
    TNote* b = Note(QStringLiteral("b"));
    TNote* b1 = Note(QStringLiteral("b1"), b);
    b1->SetStatusReadOnly(true);
    const QModelIndex ra = Row(QModelIndex(), a);
    const QModelIndex rb = Row(QModelIndex(), b);
    Select({ra, rb});
    auto sorted = [](QList<qint64> ids) {
        // The function returns its ids in ascending numeric order, so the expected ones are sorted
        // as numbers before they become text. Sorted as text, 10 would come before 9.
        std::sort(ids.begin(), ids.end());
        QStringList out;
        for (qint64 id : ids)
            out.append(QString::number(id));
        return out;
    };
    EXPECT_EQ(GetSelectedIDList(&Tree, &Notes, 0),
              sorted({a->idItem(), a1->idItem(), a11->idItem(), b->idItem(), b1->idItem()}));
    // Mode 1 takes the selected items alone, without descendants.
    EXPECT_EQ(GetSelectedIDList(&Tree, &Notes, 1), sorted({a->idItem(), b->idItem()}));
    // b has a read-only child and b1 is read-only: both left out.
    EXPECT_EQ(GetSelectedIDList(&Tree, &Notes, 2), sorted({a->idItem(), a1->idItem(), a11->idItem()}));
    // b is not marked read-only itself. Its child b1 makes the answer true although it has no row,
    // and with only a selected the answer is false.
    EXPECT_TRUE(SelectionHasReadOnly(&Tree));
    Select({ra});
    EXPECT_FALSE(SelectionHasReadOnly(&Tree));
}

TEST_F(TreeNodesTest, selectingTheCurrentSelectionChangesNothing) {
    TNote* a = Note(QStringLiteral("a"));
    TNote* b = Note(QStringLiteral("b"));
    TNote* c = Note(QStringLiteral("c"));
    Row(QModelIndex(), a);
    const QModelIndex rb = Row(QModelIndex(), b);
    const QModelIndex rc = Row(QModelIndex(), c);
    // The first id in the text becomes the current row, here c, and the others are just selected.
    EXPECT_TRUE(SelectNodesByIDs(&Tree, Id(c) + u',' + Id(b)));
    EXPECT_EQ(Tree.currentIndex(), rc);
    EXPECT_TRUE(Tree.selectionModel()->isSelected(rb));
    int changes = 0;
    QObject::connect(Tree.selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++changes; });
    QObject::connect(Tree.selectionModel(), &QItemSelectionModel::currentChanged, [&] { ++changes; });
    // The ids are read with the current one first, the order in which they are written back. The
    // selection is then already right, so neither signal is emitted and the result is false. False
    // thus means "nothing changed" here, but "first id not found" further down.
    EXPECT_FALSE(SelectNodesByIDs(&Tree, GetSelectedIDs(&Tree, false, true)));
    EXPECT_EQ(changes, 0);
    // An unknown first id: the others are selected, the result is false.
    EXPECT_FALSE(SelectNodesByIDs(&Tree, QStringLiteral("12345,") + Id(a)));
    EXPECT_EQ(GetSelectedIDs(&Tree, false, false), Id(a));
    // An empty text clears the selection.
    EXPECT_FALSE(SelectNodesByIDs(&Tree, QString()));
    EXPECT_EQ(GetSelectedIDs(&Tree, false, false), QString());
}

TEST_F(TreeNodesTest, deletingByIdsRaisesOnJunkButTheTextFormSkipsIt) {
    TNote* a = Note(QStringLiteral("a"));
    TNote* b = Note(QStringLiteral("b"));
    Row(QModelIndex(), a);
    Row(QModelIndex(), b);
    // The valid id stands before the junk, and still both rows remain: the ids are converted
    // before the first row is deleted.
    EXPECT_THROW(DeleteNodesByIDs(&Tree, {Id(a), QStringLiteral("x")}), EConvertError);
    EXPECT_EQ(Model.rowCount(), 2);
    DeleteNodesByIDText(&Tree, QStringLiteral("x,") + Id(a));
    EXPECT_EQ(Model.rowCount(), 1);
    EXPECT_EQ(GetTreeIDs(&Tree), Id(b));
}

// GetFocusedItem() names the item to focus once the selected rows are deleted, but deletes nothing
// itself, so the three cases share one tree. Here the rows are children of their headings.
TEST_F(TreeNodesTest, focusAfterDeletingTheLastRowsOfAGroup) {
    const QModelIndex g1 = Heading(QStringLiteral("one"));
    const QModelIndex g2 = Heading(QStringLiteral("two"));
    TNote* a = Note(QStringLiteral("a"));
    TNote* b = Note(QStringLiteral("b"));
    TNote* c = Note(QStringLiteral("c"));
    TNote* d = Note(QStringLiteral("d"));
    Row(g1, a);
    const QModelIndex rb = Row(g1, b);
    const QModelIndex rc = Row(g2, c);
    const QModelIndex rd = Row(g2, d);
    // The last row of group one: the first row of the next group.
    Select({rb}, rb);
    // Row a, just above in the same group, would remain as well, but the first row of the next
    // group is preferred.
    EXPECT_EQ(GetFocusedItem(&Tree), c->idItem());
    // The last rows of the last group: the last row of the previous group.
    Select({rc, rd}, rd);
    // There is no group after the second one, so the search turns back and ends at b, the last row
    // of the first group.
    EXPECT_EQ(GetFocusedItem(&Tree), b->idItem());
    // A row with an unselected next sibling: that sibling.
    Select({rc}, rc);
    EXPECT_EQ(GetFocusedItem(&Tree), d->idItem());
    Tree.selectionModel()->clearCurrentIndex();
    // Without a current row there is nothing to start from, and the result is 0.
    EXPECT_EQ(GetFocusedItem(&Tree), 0);
}

TEST_F(TreeNodesTest, indentNeedsAPreviousSiblingOfTheSameLevel) {
    TNote* a = Note(QStringLiteral("a"));
    TNote* a1 = Note(QStringLiteral("a1"), a);
    TNote* b = Note(QStringLiteral("b"));
    TNote* c = Note(QStringLiteral("c"));
    // A flat list: b's previous sibling a1 sits one level deeper.
    Row(QModelIndex(), a);
    // a1 has a as its parent item but stands at the top level of the model, as in a flat list.
    // Levels are therefore compared by the items, not by the nesting of the rows.
    Row(QModelIndex(), a1);
    const QModelIndex rb = Row(QModelIndex(), b);
    const QModelIndex rc = Row(QModelIndex(), c);
    Focus();
    Select({rb}, rb);
    EXPECT_FALSE(CanIndentNodes(&Tree));
    // IndentNodes() checks for itself as well: called in spite of the negative answer, it leaves
    // the parent and the rows as they are.
    IndentNodes(&Tree);
    EXPECT_EQ(b->idParent(), 0);
    EXPECT_EQ(Model.rowCount(), 4);
    // c under b.
    Select({rc}, rc);
    // The row above c is b, and both items are at the top level, so c can become its child.
    EXPECT_TRUE(CanIndentNodes(&Tree));
    IndentNodes(&Tree);
    EXPECT_EQ(c->idParent(), b->idItem());
    // The row moves along with the item: of four top-level rows three remain, and c is now the
    // only child of b, which is expanded to show it.
    EXPECT_EQ(Model.rowCount(), 3);
    EXPECT_EQ(Model.rowCount(rb), 1);
    EXPECT_TRUE(Tree.isExpanded(rb));
    // Outdent brings it back after b; a top-level item cannot go further.
    Select({Model.index(0, 0, rb)}, Model.index(0, 0, rb));
    // c is addressed through rb now, since rc still describes its old place. rb itself stays
    // usable because only a row below it has moved.
    EXPECT_TRUE(CanOutdentNodes(&Tree));
    OutdentNodes(&Tree);
    EXPECT_EQ(c->idParent(), 0);
    // Back at the top level the order is a, a1, b, c, so c is in row 3 and its stored index is 3
    // too.
    EXPECT_EQ(Model.index(3, 0), FindNodeByID(&Tree, c->idItem()));
    EXPECT_EQ(c->Index(), 3);
    Select({rb}, rb);
    EXPECT_FALSE(CanOutdentNodes(&Tree));
    // Outdenting a top-level item is a call without effect; the row count stays at 4.
    OutdentNodes(&Tree);
    EXPECT_EQ(Model.rowCount(), 4);
}

TEST_F(TreeNodesTest, movingUpDownAndStoringOrder) {
    TNote* a = Note(QStringLiteral("a"));
    TNote* b = Note(QStringLiteral("b"));
    TNote* c = Note(QStringLiteral("c"));
    Row(QModelIndex(), a);
    const QModelIndex rb = Row(QModelIndex(), b);
    Row(QModelIndex(), c);
    Select({rb}, rb);
    MoveNodesUp(&Tree);
    // Moving up swaps b with a, and the items' stored indexes follow at once, without
    // StoreNodeIndexes().
    EXPECT_EQ(GetTreeIDs(&Tree), Id(b) + u',' + Id(a) + u',' + Id(c));
    EXPECT_EQ(b->Index(), 0);
    EXPECT_EQ(a->Index(), 1);
    MoveNodesDown(&Tree);
    // No row is selected anew between the two calls, so the selection has to travel with b: b,a,c
    // becomes a,b,c and then a,c,b.
    MoveNodesDown(&Tree);
    EXPECT_EQ(GetTreeIDs(&Tree), Id(a) + u',' + Id(c) + u',' + Id(b));
    EXPECT_EQ(b->Index(), 2);
    // Puts the stored index out of step with the row on purpose. StoreNodeIndexes() writes the row
    // positions back into the items, so a gets 0 again.
    a->SetIndex(7);
    StoreNodeIndexes(&Tree);
    EXPECT_EQ(a->Index(), 0);
}

TEST_F(TreeNodesTest, draggingThreeSelectedItemsAboveATargetKeepsTheirOrder) {
    QList<TNote*> n;
    QList<QModelIndex> rows;
    for (const char* t : {"a", "b", "c", "d", "e", "f"}) {
        n.append(Note(QString::fromLatin1(t)));
        rows.append(Row(QModelIndex(), n.last()));
    }
    Select({rows[1], rows[3], rows[5]});
    // Place 1 is above the target. Rows b, d and f go before a in their old order, giving
    // b,d,f,a,c,e, so f ends at index 2 and a at index 3. Inserting them one by one directly at
    // the top would reverse them.
    MoveSelectedToDropTarget(&Tree, rows[0], 1, true);
    EXPECT_EQ(GetTreeIDs(&Tree),
              QStringList({Id(n[1]), Id(n[3]), Id(n[5]), Id(n[0]), Id(n[2]), Id(n[4])}).join(u','));
    EXPECT_EQ(n[5]->Index(), 2);
    EXPECT_EQ(n[0]->Index(), 3);
    // Dropped on a node: its children, reparented.
    const QModelIndex target = FindNodeByID(&Tree, n[0]->idItem());
    // The rows have moved, so the indexes kept in the list describe old places. The nodes are
    // looked up by id again.
    Select({FindNodeByID(&Tree, n[2]->idItem()), FindNodeByID(&Tree, n[4]->idItem())});
    // Place 2 is on the target itself: c and e become children of a in the model and by their
    // parent ids, and the target is expanded.
    MoveSelectedToDropTarget(&Tree, target, 2, true);
    EXPECT_EQ(Model.rowCount(target), 2);
    EXPECT_EQ(n[2]->idParent(), n[0]->idItem());
    EXPECT_EQ(n[4]->idParent(), n[0]->idItem());
    EXPECT_TRUE(Tree.isExpanded(target));
    // Other places do nothing.
    MoveSelectedToDropTarget(&Tree, target, 4, true);
    EXPECT_EQ(Model.rowCount(target), 2);
}

TEST_F(TreeNodesTest, alternatingColoursRestartAfterEveryHeading) {
    const QModelIndex g1 = Heading(QStringLiteral("one"));
    Q_UNUSED(g1);
    QList<QModelIndex> rows;
    for (int i = 0; i < 3; ++i)
        rows.append(Model.AddNode(QModelIndex(), {}, nmItem, {QStringLiteral("r")}));
    Heading(QStringLiteral("two"));
    const QModelIndex first2 = Model.AddNode(QModelIndex(), {}, nmItem, {QStringLiteral("s")});
    const QModelIndex second2 = Model.AddNode(QModelIndex(), {}, nmItem, {QStringLiteral("s")});
    // The rows are flat: headings at 0 and 4, entries at 1 to 3 and at 5 and 6. Counting starts
    // after the nearest heading above, so row 3 gives 2 and row 5 gives 0 again.
    EXPECT_EQ(RowIndexInGroup(&Tree, rows[0], false), 0);
    EXPECT_EQ(RowIndexInGroup(&Tree, rows[2], false), 2);
    EXPECT_EQ(RowIndexInGroup(&Tree, first2, false), 0);
    EXPECT_EQ(RowIndexInGroup(&Tree, second2, false), 1);
    // The fast count of a flat list is the row itself.
    EXPECT_EQ(RowIndexInGroup(&Tree, second2, true), second2.row());

    QImage image(300, 40, QImage::Format_RGB32);
    // Black is none of the expected row colours, so a pixel that is still black was not painted.
    image.fill(Qt::black);
    QPainter p(&image);
    QRect cell(0, 0, 300, 20);
    PaintTreeCellBackground(&Tree, p, first2, 0, cell, true, clWhite, false, false, false);
    // The call also shrinks the rectangle it is given, by 3 pixels at either side: a width of 300
    // becomes 294, starting at 3. Callers go on with the smaller cell.
    EXPECT_EQ(cell, QRect(3, 0, 294, 20));
    QRect cell2(0, 20, 300, 20);
    PaintTreeCellBackground(&Tree, p, second2, 0, cell2, true, clWhite, false, false, false);
    p.end();
    EXPECT_EQ(FromQColor(image.pixelColor(10, 10)), clWhite);
    // y = 30 lies in the second cell, whose row has the odd position 1 in its group and gets the
    // alternate colour. The pixel at x = 1 is in the side margin and stays black.
    EXPECT_EQ(FromQColor(image.pixelColor(10, 30)), ColorToRGB(TreeAlternateLinesColor()));
    EXPECT_EQ(FromQColor(image.pixelColor(1, 10)), clBlack);
}

TEST_F(TreeNodesTest, selectionHoverAndRoundedRowsPaintTheirColours) {
    TNote* a = Note(QStringLiteral("a"));
    const QModelIndex ra = Row(QModelIndex(), a);
    const QModelIndex rb = Row(QModelIndex(), Note(QStringLiteral("b")));
    const QModelIndex rc = Row(QModelIndex(), Note(QStringLiteral("c")));
    Select({rb});
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    QRect hot(0, 0, 300, 20);
    // The hover state is passed in as an argument, so no mouse has to be moved over the tree.
    PaintTreeCellBackground(&Tree, p, ra, 0, hot, false, clWhite, false, false, false,
                            QStyle::State_MouseOver);
    QRect selected(0, 20, 300, 20);
    PaintTreeCellBackground(&Tree, p, rb, 0, selected, false, clWhite, false, false, false);
    QRect rounded(0, 40, 300, 20);
    PaintTreeCellBackground(&Tree, p, rc, -1, rounded, false, clWhite, true, true, false);
    p.end();
    EXPECT_EQ(FromQColor(image.pixelColor(50, 12)), ColorToRGB(TreeHoverColor()));
    // The tree is neither shown nor focused in this test, so the inactive highlight colour is the
    // one expected.
    EXPECT_EQ(image.pixelColor(50, 30), Tree.palette().color(QPalette::Inactive, QPalette::Highlight));
    EXPECT_TRUE(IsNodeHighlighted(&Tree, rb, 0));
    EXPECT_FALSE(IsNodeHighlighted(&Tree, ra, 0));
    // Round corners: the corner pixel stays, the middle is filled.
    EXPECT_EQ(FromQColor(image.pixelColor(3, 40)), clBlack);
    EXPECT_EQ(FromQColor(image.pixelColor(150, 50)), clWhite);
    // The drop target of a move on the item is highlighted.
    SetTreeDropTarget(&Tree, ra, true);
    EXPECT_TRUE(IsNodeHighlighted(&Tree, ra, 0));
    // The same node passed with false ends the highlight.
    SetTreeDropTarget(&Tree, ra, false);
    EXPECT_FALSE(IsNodeHighlighted(&Tree, ra, 0));
}

TEST_F(TreeNodesTest, gridLinesAndFocusRectangle) {
    const QModelIndex ra = Row(QModelIndex(), Note(QStringLiteral("a")));
    const QModelIndex rb = Row(QModelIndex(), Note(QStringLiteral("b")));
    // This colour is a global setting, so it is reset at the end of the test.
    Settings::Options::GridLinesColor = RGBColor(10, 200, 30);
    QImage image(300, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintTreeRowLines(&Tree, p, rb, QRect(0, 20, 300, 20), true, false, true, false);
    p.end();
    const int total = Tree.header()->length();
    // The line is drawn in the cell's last pixel row, 20 + 20 - 1 = 39, and leaves 3 pixels free
    // at both ends. Its right end follows the width of the columns and not that of the rectangle:
    // with columns 100 wide in all, x = 96 is coloured and x = 97 is not.
    EXPECT_EQ(FromQColor(image.pixelColor(3, 39)), RGBColor(10, 200, 30));
    EXPECT_EQ(FromQColor(image.pixelColor(2, 39)), clWhite);
    EXPECT_EQ(FromQColor(image.pixelColor(total - 4, 39)), RGBColor(10, 200, 30));
    EXPECT_EQ(FromQColor(image.pixelColor(total - 3, 39)), clWhite);
    Settings::Options::GridLinesColor.Reset();
    Q_UNUSED(ra);
}

TEST_F(TreeNodesTest, editCursorAndCheckBoxes) {
    Model.SetEditable(true);
    Model.SetCheckable(true);
    const QModelIndex ra = Row(QModelIndex(), Note(QStringLiteral("a")));
    const QModelIndex rb = Row(QModelIndex(), Note(QStringLiteral("b")));
    Focus();
    Tree.setCurrentIndex(ra);
    Tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The text cursor needs three things together: an edit trigger for clicking a selected row,
    // the node being the current one, and an editable model. The four checks first lack the
    // trigger, then have everything, then take another row, then an uneditable model.
    EXPECT_EQ(CanEditNode(&Tree, ra, -1), Qt::ArrowCursor);
    Tree.setEditTriggers(QAbstractItemView::SelectedClicked);
    EXPECT_EQ(CanEditNode(&Tree, ra, -1), Qt::IBeamCursor);
    EXPECT_EQ(CanEditNode(&Tree, rb, -1), Qt::ArrowCursor);
    Model.SetEditable(false);
    EXPECT_EQ(CanEditNode(&Tree, ra, -1), Qt::ArrowCursor);

    QStyleOptionViewItem option;
    option.initFrom(Tree.viewport());
    option.rect = Tree.visualRect(rb);
    // The style places a check box only if the option says that the item has one, so the feature
    // has to be set before the rectangle is asked for.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = Tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &Tree);
    EXPECT_TRUE(IsPointOnCheckBox(&Tree, box.center()));
    // Same height and same row, but at the far right end: being on the row is not enough.
    EXPECT_FALSE(IsPointOnCheckBox(&Tree, QPoint(Tree.visualRect(rb).right() - 2, box.center().y())));
    EXPECT_EQ(CountChildren(&Tree, ra, false), 0);
}

TEST_F(TreeNodesTest, linksOfTheSelectionGoToTheClipboard) {
    TNote* a = Note(QStringLiteral("a"));
    TNote* b = Note(QStringLiteral("b"));
    const QModelIndex ra = Row(QModelIndex(), a);
    const QModelIndex head = Heading(QStringLiteral("group"));
    const QModelIndex rb = Row(QModelIndex(), b);
    // The heading stands between the two notes to show that it adds neither a link nor an empty
    // entry.
    Select({ra, head, rb});
    CopySelectedLinks(&Tree, true);
    EXPECT_EQ(GetClipboardText(), a->GetLink() + QStringLiteral(", ") + b->GetLink());
    QBuffer records;
    records.open(QIODevice::ReadWrite);
    // The clipboard holds the links a second time as binary records, one after another without a
    // separator, in the order of the rows. The buffer has to be open before it can be filled.
    EXPECT_TRUE(GetClipboardStream(records, CF_VexaLink));
    TMemoryStream expected;
    a->StoreLinkToStream(expected);
    b->StoreLinkToStream(expected);
    EXPECT_EQ(records.data(), expected.Data());
}

TEST_F(TreeNodesTest, childrenCountsAndMessageListRemoval) {
    const QModelIndex ra = Row(QModelIndex(), Note(QStringLiteral("a")));
    Model.SetCheckable(true);
    // The rows form a chain, a with the child c1 and c1 with the child c2, and c1 alone is
    // checked. Counting goes through the levels, so a has 2 descendants, 1 of them checked.
    const QModelIndex c1 = Row(ra, Note(QStringLiteral("c1")));
    Row(c1, Note(QStringLiteral("c2")));
    Model.setData(c1, Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(CountChildren(&Tree, ra, false), 2);
    EXPECT_EQ(CountChildren(&Tree, ra, true), 1);
    Select({ra});
    EXPECT_TRUE(SelectionHasChildren(&Tree));

    // Records the items passed to Remove() and does nothing else with them.
    struct Removed : TNodeMessageList {
        QList<TVexaItem*> Items;
        void Remove(TVexaItem* Message) override { Items.append(Message); }
    } list;
    DeleteSelectedFromList(&Tree, list);
    // Only the selected item is reported, not its descendants, although their rows disappear with
    // it. The title can still be read because the note belongs to Notes and not to the deleted
    // row.
    ASSERT_EQ(list.Items.size(), 1);
    EXPECT_EQ(static_cast<TNote*>(list.Items[0])->Title(), QStringLiteral("a"));
    EXPECT_EQ(Model.rowCount(), 0);
}

} // namespace
