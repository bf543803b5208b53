// The cell helpers of report-style lists, also with moved header sections.

#include "ui/foundation/forms/ListViewCells.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class ListViewCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        View.setColumnCount(3);
        // The indentation of a decorated root would shift the first cell to the right, while the
        // rectangles below start at 0.
        View.setRootIsDecorated(false);
        // A stretched last section would fill the view, and column 2 would not keep its 60 pixels.
        View.header()->setStretchLastSection(false);
        for (int c = 0; c < 3; ++c) View.header()->resizeSection(c, 40 + 10 * c); // 40, 50, 60
        View.resize(400, 300);
        // This row holds a caption alone: columns 1 and 2 exist in the view but not in the item.
        Row = new QTreeWidgetItem(&View, QStringList{QStringLiteral("caption")});
        new QTreeWidgetItem(&View, QStringList{QStringLiteral("second"), QStringLiteral("b"), QStringLiteral("c")});
        View.show();
    }
    QTreeWidget View;
    QTreeWidgetItem* Row = nullptr;
};

TEST_F(ListViewCellsTest, cellTextAndImageBeyondTheSubItemsAreEmpty) {
    struct Case {
        int Column;
        QString Text;
        int Image;
    };
    SetListItemCellImage(Row, 0, 7);
    // -1 means no image. Columns 1 and 2 lie beyond the item's sub-items, column 5 beyond the
    // view's columns too, and they read alike.
    const Case cases[] = {{0, QStringLiteral("caption"), 7}, {1, QString(), -1}, {2, QString(), -1}, {5, QString(), -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ListItemCellText(Row, c.Column), c.Text) << c.Column;
        EXPECT_EQ(ListItemCellImage(Row, c.Column), c.Image) << c.Column;
    }
}

TEST_F(ListViewCellsTest, settingAnImageAddsEmptySubItems) {
    EXPECT_EQ(Row->columnCount(), 1);
    SetListItemCellImage(Row, 2, 1);
    EXPECT_EQ(Row->columnCount(), 3);
    EXPECT_EQ(ListItemCellText(Row, 1), QString());
    EXPECT_EQ(ListItemCellImage(Row, 1), -1);
    EXPECT_EQ(ListItemCellImage(Row, 2), 1);
    EXPECT_EQ(ListItemCellImage(Row, 0), -1);
}

TEST_F(ListViewCellsTest, rectanglesAndHitsFollowTheDisplayedOrder) {
    struct Case {
        int X;
        int Column;
    };
    // Order as designed: 0 [0,40) 1 [40,90) 2 [90,150).
    const int y = View.visualItemRect(Row).center().y();
    // x = 40 already belongs to column 1, since a cell excludes its right edge. 300 lies past the
    // last edge at 150 and still counts as column 2, the last one displayed.
    for (const Case& c : {Case{0, 0}, Case{39, 0}, Case{40, 1}, Case{95, 2}, Case{300, 2}})
        EXPECT_EQ(ListViewColumnAt(&View, c.X, y), c.Column) << c.X;
    EXPECT_EQ(ListViewCellRect(&View, 0, 1), QRect(40, View.visualItemRect(Row).top(), 50, View.visualItemRect(Row).height()));
    EXPECT_EQ(ListViewCellRect(&View, 0, -1).left(), 0);

    // Column 2 dragged to the front: 2 [0,60) 0 [60,100) 1 [100,150).
    View.header()->moveSection(2, 0);
    EXPECT_EQ(ListViewCellRect(&View, 0, 0).left(), 60);
    EXPECT_EQ(ListViewCellRect(&View, 0, 0).width(), 40);
    EXPECT_EQ(ListViewCellRect(&View, 0, 2).left(), 0);
    // 390 is past the last edge again; the answer is now column 1, last in displayed order, not
    // column 2 with the highest index.
    for (const Case& c : {Case{10, 2}, Case{61, 0}, Case{120, 1}, Case{390, 1}})
        EXPECT_EQ(ListViewColumnAt(&View, c.X, y), c.Column) << c.X;
}

TEST_F(ListViewCellsTest, noRowOrNoColumnsGivesMinusOne) {
    const QRect last = View.visualItemRect(View.topLevelItem(1));
    // 40 pixels below the last row there is no item, so a valid x does not help.
    EXPECT_EQ(ListViewColumnAt(&View, 10, last.bottom() + 40), -1);
    EXPECT_TRUE(ListViewCellRect(&View, 5, 0).isNull());
    QTreeWidget empty;
    empty.setColumnCount(0);
    EXPECT_EQ(ListViewColumnAt(&empty, 0, 0), -1);
}

} // namespace
