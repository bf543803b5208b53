// The tree view that keeps its rows' layout across inserts and removals:
// after every change its rows, their places, the scroll range and the
// picture it paints are what a layout of all rows gives.

#include "ui/foundation/RowsTreeView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>

namespace {

struct TShownRow {
    QString Text;
    QRect Rect;
    bool Expanded = false;
    bool operator==(const TShownRow&) const = default;
};

// Every shown row from the top, as the view's row table gives them.
std::vector<TShownRow> ShownRows(QTreeView& View) {
    std::vector<TShownRow> rows;
    for (QModelIndex at = View.model()->index(0, 0, View.rootIndex()); at.isValid(); at = View.indexBelow(at))
        rows.push_back({at.data().toString(), View.visualRect(at), View.isExpanded(at)});
    return rows;
}

struct TViewState {
    std::vector<TShownRow> Rows;
    int ScrollMax = 0;
    int ScrollValue = 0;
    QImage Picture;
    // What the window holds on screen: the rows painted again after the
    // change, over what stayed.
    QImage Screen;
};

TViewState StateOf(TRowsTreeView& View) {
    QApplication::processEvents();
    TViewState state;
    state.Rows = ShownRows(View);
    state.ScrollMax = View.verticalScrollBar()->maximum();
    state.ScrollValue = View.verticalScrollBar()->value();
    state.Picture = View.viewport()->grab().toImage();
    if (QScreen* screen = View.screen()) state.Screen = screen->grabWindow(View.winId()).toImage();
    return state;
}

// The view as it stands, against the same view once all rows are laid out.
void ExpectLaidOutAsAFullLayout(TRowsTreeView& View, const std::string& Step) {
    const TViewState kept = StateOf(View);
    View.doItemsLayout();
    const TViewState full = StateOf(View);
    ASSERT_EQ(kept.Rows.size(), full.Rows.size()) << Step;
    for (size_t i = 0; i < kept.Rows.size(); ++i) {
        EXPECT_EQ(kept.Rows[i].Text, full.Rows[i].Text) << Step << ", row " << i;
        EXPECT_EQ(kept.Rows[i].Rect, full.Rows[i].Rect) << Step << ", row " << i;
        EXPECT_EQ(kept.Rows[i].Expanded, full.Rows[i].Expanded) << Step << ", row " << i;
    }
    EXPECT_EQ(kept.ScrollMax, full.ScrollMax) << Step;
    EXPECT_EQ(kept.ScrollValue, full.ScrollValue) << Step;
    EXPECT_TRUE(kept.Picture == full.Picture) << Step << ": the branch lines or marks differ";
    EXPECT_FALSE(kept.Screen.isNull()) << Step;
    EXPECT_TRUE(kept.Screen == full.Screen) << Step << ": a changed row was not painted again";
}

class RowsTreeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three levels: tops T0..T7, each with children, some with
        // grandchildren; every other top open, and the open tops' first
        // child open too.
        for (int t = 0; t < 8; ++t) {
            auto* top = new QStandardItem(QStringLiteral("T%1").arg(t));
            for (int c = 0; c < 4; ++c) {
                auto* child = new QStandardItem(QStringLiteral("T%1.%2").arg(t).arg(c));
                if (c < 2)
                    for (int g = 0; g < 3; ++g) child->appendRow(new QStandardItem(QStringLiteral("T%1.%2.%3").arg(t).arg(c).arg(g)));
                top->appendRow(child);
            }
            Model.appendRow(top);
        }
        View.setModel(&Model);
        // A style that draws the branch lines, which show whether a row has
        // rows after it.
        Style.reset(QStyleFactory::create(QStringLiteral("Windows")));
        if (Style) View.setStyle(Style.get());
        View.resize(320, 400);
        View.show();
        for (int t = 0; t < 8; t += 2) {
            const QModelIndex top = Model.index(t, 0);
            View.expand(top);
            View.expand(Model.index(0, 0, top));
        }
        View.doItemsLayout();
        QApplication::processEvents();
    }

    QStandardItem* Item(const QModelIndex& Index) { return Index.isValid() ? Model.itemFromIndex(Index) : Model.invisibleRootItem(); }
    void Insert(const QModelIndex& Parent, int Row, const QString& Text) {
        Item(Parent)->insertRow(Row, new QStandardItem(Text));
    }
    void Remove(const QModelIndex& Parent, int Row, int Count = 1) { Item(Parent)->removeRows(Row, Count); }

    QStandardItemModel Model;
    std::unique_ptr<QStyle> Style;
    TRowsTreeView View;
};

TEST_F(RowsTreeViewTest, rowsPutInAndTakenOutAtTheTopAndUnderOpenRowsAreLaidOutAsAFullLayoutWithoutOne) {
    // T2 and its first child T2.0 are open; T4 is open and goes whole.
    const QPersistentModelIndex open(Model.index(2, 0));
    const QPersistentModelIndex openChild(Model.index(0, 0, open));
    const QPersistentModelIndex goes(Model.index(4, 0));
    struct TStep {
        const char* What;
        std::function<void()> Do;
    };
    const std::vector<TStep> steps = {
        {"a top row first", [&] { Insert({}, 0, "new first"); }},
        {"a top row between", [&] { Insert({}, 4, "new middle"); }},
        {"a top row last", [&] { Insert({}, Model.rowCount(), "new last"); }},
        {"a child first under an open row", [&] { Insert(open, 0, "child first"); }},
        {"a child last under an open row", [&] { Insert(open, Model.rowCount(open), "child last"); }},
        {"a grandchild under an open child", [&] { Insert(openChild, 1, "grandchild"); }},
        {"a leaf top row out", [&] { Remove({}, 0); }},
        {"an open top row with its rows out", [&] { Remove({}, goes.row()); }},
        {"the last child of an open row out", [&] { Remove(open, Model.rowCount(open) - 1); }},
        {"two children of an open row out", [&] { Remove(open, 2, 2); }},
        {"an open child with its rows out", [&] { Remove(open, openChild.row()); }},
        {"the last top row out", [&] { Remove({}, Model.rowCount() - 1); }},
    };
    for (const TStep& step : steps) {
        const int kept = View.KeptChanges();
        step.Do();
        EXPECT_EQ(View.KeptChanges(), kept + 1) << step.What << ": laid out all rows";
        ExpectLaidOutAsAFullLayout(View, step.What);
    }
}

TEST_F(RowsTreeViewTest, everyChildOfAnOpenRowTakenOutLeavesItWithoutAMarkAndRowsUnderAShutOneTakeQtsWay) {
    const QModelIndex top = Model.index(4, 0); // open, 4 children
    Remove(top, 0, Model.rowCount(top));
    ExpectLaidOutAsAFullLayout(View, "all children out");
    // Under a shut row, the table holds nothing to change.
    const int relaid = View.RelaidChanges();
    Insert(Model.index(1, 0), 0, "under a shut row");
    EXPECT_EQ(View.RelaidChanges(), relaid + 1);
    ExpectLaidOutAsAFullLayout(View, "under a shut row");
}

TEST_F(RowsTreeViewTest, aLongRunOfChangesScrolledDownStaysAsAFullLayoutAfterEachAndKeepsTheScrollPlace) {
    // Enough rows to scroll, the view scrolled by pixels to the middle.
    View.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < 60; ++i) Insert({}, Model.rowCount(), QStringLiteral("extra %1").arg(i));
    View.doItemsLayout();
    View.verticalScrollBar()->setValue(View.verticalScrollBar()->maximum() / 2);
    std::mt19937 random(20261230);
    for (int step = 0; step < 120; ++step) {
        // A parent among the top rows and the open rows' first children.
        QModelIndex parent;
        const int pick = int(random() % 4);
        if (pick == 1) parent = Model.index(0, 0);
        if (pick == 2 && Model.rowCount() > 2) parent = Model.index(2, 0);
        if (pick == 3 && Model.rowCount() > 2) parent = Model.index(0, 0, Model.index(2, 0));
        const int rows = Model.rowCount(parent);
        const bool insert = rows < 2 || random() % 2 == 0;
        const int row = int(random() % uint(rows + (insert ? 1 : 0)));
        const int scroll = View.verticalScrollBar()->value();
        if (insert)
            Insert(parent, row, QStringLiteral("step %1").arg(step));
        else
            Remove(parent, row);
        ExpectLaidOutAsAFullLayout(View, "step " + std::to_string(step));
        if (View.verticalScrollBar()->maximum() >= scroll) EXPECT_EQ(View.verticalScrollBar()->value(), scroll) << step;
        if (HasFailure()) break;
    }
    EXPECT_GT(View.KeptChanges(), 60);
}

// A list whose rows' indexes the view makes through the quick way.
class TFlatList : public QAbstractListModel, public TFlatRowIndexes {
public:
    int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : int(Rows.size()); }
    QVariant data(const QModelIndex& Index, int Role) const override {
        return Role == Qt::DisplayRole ? QVariant(Rows[size_t(Index.row())]) : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        return QAbstractListModel::flags(Index) | Qt::ItemNeverHasChildren;
    }
    QModelIndex RowIndex(int Row) const override { return createIndex(Row, 0); }
    bool RowIndexesHoldOnlyTheRow() const override { return OnlyTheRow; }
    bool OnlyTheRow = false;
    void Insert(int Row, const QString& Text) {
        beginInsertRows({}, Row, Row);
        Rows.insert(Rows.begin() + Row, Text);
        endInsertRows();
    }
    void Remove(int Row) {
        beginRemoveRows({}, Row, Row);
        Rows.erase(Rows.begin() + Row);
        endRemoveRows();
    }
    std::vector<QString> Rows;
};

TEST(RowsTreeViewFlat, aListsRowsPutInAndTakenOutAnywhereAreLaidOutAndShownAsAFullLayout) {
    // Rows of two heights, so that the rows moved on screen move by the
    // height of those put in or taken out; scrolled by rows and by pixels.
    // The view makes the moved rows' indexes itself or asks the list; some
    // rows hidden or none (those hidden are never the ones taken out).
    struct TCase {
        QAbstractItemView::ScrollMode Mode;
        bool OnlyTheRow;
        bool Hidden;
    };
    for (const TCase c : {TCase{QAbstractItemView::ScrollPerItem, false, false},
                          TCase{QAbstractItemView::ScrollPerPixel, false, false},
                          TCase{QAbstractItemView::ScrollPerItem, true, false},
                          TCase{QAbstractItemView::ScrollPerPixel, true, true},
                          TCase{QAbstractItemView::ScrollPerItem, false, true}}) {
        const auto mode = c.Mode;
        TFlatList list;
        list.OnlyTheRow = c.OnlyTheRow;
        for (int i = 0; i < 50; ++i) list.Rows.push_back(i % 3 ? QStringLiteral("row %1").arg(i) : QStringLiteral("row %1\ntwo lines").arg(i));
        TRowsTreeView view;
        view.setModel(&list);
        view.setRootIsDecorated(false);
        view.setVerticalScrollMode(mode);
        view.resize(240, 300);
        view.show();
        if (c.Hidden)
            for (const int row : {0, 3, 17, 18, 30}) view.setRowHidden(row, {}, true);
        view.doItemsLayout();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 3);
        std::mt19937 random(7);
        for (int step = 0; step < 80; ++step) {
            const int rows = int(list.Rows.size());
            int gone = rows < 2 || random() % 2 == 0 ? -1 : int(random() % uint(rows));
            while (gone >= 0 && view.isRowHidden(gone, {})) gone = (gone + 1) % rows;
            if (gone < 0)
                list.Insert(int(random() % uint(rows + 1)), step % 2 ? QStringLiteral("new %1").arg(step) : QStringLiteral("new %1\nand more").arg(step));
            else
                list.Remove(gone);
            ExpectLaidOutAsAFullLayout(view, "mode " + std::to_string(int(mode)) + (c.OnlyTheRow ? ", own indexes" : "") +
                                                 (c.Hidden ? ", rows hidden" : "") + ", flat step " + std::to_string(step));
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_EQ(view.KeptChanges(), 80);
    }
}

} // namespace

namespace {

// Rows as tall as their lines; the rows measured and painted are noted.
class TRowsCountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable std::set<int> Measured, Painted;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        Measured.insert(Index.row());
        return {60, 20 * int(1 + Index.data().toString().count(u'\n'))};
    }
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        Painted.insert(Index.row());
    }
};

} // namespace

// A merge tells the list of a whole row; one far below what is shown must
// not make it measure the thousands of rows before it, yet gets its new
// height, and a shown row is painted again.
TEST(RowsTreeViewChanges, aRowChangedOutsideTheShownRowsIsMeasuredAloneAndAShownOneIsPaintedAgain) {
    QStandardItemModel model(3000, 3);
    for (int r = 0; r < model.rowCount(); ++r) model.setItem(r, 0, new QStandardItem(QStringLiteral("row %1").arg(r)));
    TRowsTreeView view;
    auto* delegate = new TRowsCountingDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.indexAt(QPoint(1, 1)).isValid());
    const auto changeRow = [&](int Row, const QString& Text) {
        {
            const QSignalBlocker quiet(&model);
            model.item(Row, 0)->setText(Text);
        }
        emit model.dataChanged(model.index(Row, 0), model.index(Row, model.columnCount() - 1));
    };
    delegate->Measured.clear();
    changeRow(2500, QStringLiteral("three\nlines\nhigh"));
    EXPECT_LT(delegate->Measured.size(), 40u);
    EXPECT_EQ(delegate->Measured.count(2500), 1u);
    QCoreApplication::processEvents();
    delegate->Painted.clear();
    changeRow(1, QStringLiteral("row one"));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->Painted.count(1), 1u);
    view.scrollTo(model.index(2500, 0));
    EXPECT_EQ(view.visualRect(model.index(2500, 0)).height(), 60);
}
