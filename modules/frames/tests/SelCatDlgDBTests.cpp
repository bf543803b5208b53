// The category filter dialog over a real database: rows and their marks,
// OK held back until a click, the empty list for "all", the no-category
// row, and the hook the shared dialogs call.

#include "core/items/Category.h"
#include "modules/frames/SelCatDlg.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

class SelCatDlgDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        SetLangTexts({{1160, QStringLiteral("No category")}, {1795, QStringLiteral("Show categories")}});
        InstallSelCatDialog();
    }
    void TearDown() override {
        SetSelectCategoriesHook({});
        FormsDBTest::TearDown();
    }
    static void Click(QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
};

TEST_F(SelCatDlgDBTest, rowsFollowTheFilterAndOKWaitsForAClick) {
    TCategoryList categories(*Main);
    categories.Load(CategoryTypeBit(ctCategory));
    ASSERT_GE(categories.Count(), 2);
    QStringList filter{QStringLiteral("0"), QString::number(categories.Get(1)->idCategory())};
    auto handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Show categories"));
        ASSERT_EQ(d->CategoriesLB->count(), categories.Count() + 1);
        EXPECT_EQ(d->CategoriesLB->item(0)->text(), QStringLiteral("No category"));
        EXPECT_TRUE(d->CategoriesLB->item(0)->isSelected());
        EXPECT_FALSE(d->CategoriesLB->item(1)->isSelected());
        EXPECT_TRUE(d->CategoriesLB->item(2)->isSelected());
        EXPECT_FALSE(d->OKBtn->isEnabled()) << "rows selected from the filter do not enable OK";
        Click(d->CategoriesLB, 0); // off again
        EXPECT_TRUE(d->OKBtn->isEnabled());
        Click(d->CategoriesLB, 2);
        EXPECT_FALSE(d->OKBtn->isEnabled()) << "no row selected";
        Click(d->CategoriesLB, 1);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectCategories(*Main, filter));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(filter, QStringList{QString::number(categories.Get(0)->idCategory())});

    // Only the no-category row: "0".
    handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        Click(d->CategoriesLB, 1);
        Click(d->CategoriesLB, 0);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectCategories(*Main, filter));
    EXPECT_EQ(filter, QStringList{QStringLiteral("0")});
}

TEST_F(SelCatDlgDBTest, everyRowSelectedGivesTheEmptyListAndCancelKeepsTheFilter) {
    QStringList filter{QStringLiteral("0")};
    auto handled = Once<TSelCatDialog>([](TSelCatDialog* d) {
        for (int i = 1; i < d->CategoriesLB->count(); ++i)
            Click(d->CategoriesLB, i);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectCategories(*Main, filter));
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(filter.isEmpty());
    filter = QStringList{QStringLiteral("7")};
    handled = Once<TSelCatDialog>([](TSelCatDialog* d) {
        Click(d->CategoriesLB, 0);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(SelectCategories(*Main, filter));
    EXPECT_EQ(filter, QStringList{QStringLiteral("7")});
}

TEST_F(SelCatDlgDBTest, aCategoryRowShowsItsColourSquareAndASelectedOneItsFrame) {
    Exec(QStringLiteral("update Categories set Color=%1 where idCategory=(select min(idCategory) from Categories)")
             .arg(RGBColor(10, 200, 30)));
    QStringList filter;
    TSelCatDialog d(*Main, filter);
    d.show();
    // Row 1 is the first category in list order; find the one recoloured.
    int row = -1;
    TCategoryList categories(*Main);
    categories.Load(CategoryTypeBit(ctCategory));
    for (qsizetype i = 0; i < categories.Count(); ++i)
        if (categories.Get(i)->Color() == RGBColor(10, 200, 30)) row = int(i) + 1;
    ASSERT_GT(row, 0);
    d.CategoriesLB->item(row)->setSelected(true);
    const QRect rect = d.CategoriesLB->visualItemRect(d.CategoriesLB->item(row));
    QImage image(d.CategoriesLB->viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.initFrom(d.CategoriesLB);
        option.rect = rect;
        option.state |= QStyle::State_Selected;
        d.CategoriesLB->itemDelegate()->paint(&p, option, d.CategoriesLB->model()->index(row, 0));
    }
    const int size = rect.height() - 4;
    EXPECT_EQ(image.pixelColor(rect.left() + 2 + size / 2, rect.top() + 2 + size / 2), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(rect.left() + rect.width() / 2, rect.top()), ToQColor(clActiveCaption));
}

} // namespace
