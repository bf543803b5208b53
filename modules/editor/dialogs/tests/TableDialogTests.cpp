// The sort, split-cells and insert-table dialogs offscreen: their texts, what
// they show for the values given and what OK and Cancel give back.
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVTableSortFrm.h"
#include "modules/editor/dialogs/TableParamDlg.h"
#include "modules/editor/dialogs/TableSplitDlg.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// When a window of type T shows, Answer runs on it (the parent-modal loop
// is no Qt modal dialog, so the top-level windows are searched).
template <class T>
void AnswerNextWindow(std::function<void(T*)> Answer) {
    // The timer lives on the heap because this function returns before the window exists. Answer
    // is copied into the handler for the same reason, and whatever it captures by reference must
    // live until the dialog has closed.
    auto* Poll = new QTimer;
    // An interval of 0 fires whenever the event loop has nothing else to do, so the search also
    // runs inside the loop of a blocking dialog call.
    Poll->setInterval(0);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Answer] {
        for (QWidget* W : QApplication::topLevelWidgets()) {
            auto* D = dynamic_cast<T*>(W);
            // A dialog that is built but not yet shown is passed over, since checks of visibility
            // and enabled state make sense only on a shown window.
            if (!D || !D->isVisible()) continue;
            // The timer stops before Answer runs. Answer may enter an event loop itself, and a
            // running timer would then find the same window and answer it twice.
            Poll->stop();
            Poll->deleteLater();
            Answer(D);
            // Each call serves one window, so a test that opens another dialog has to call this
            // function again.
            return;
        }
    });
    Poll->start();
}

class TableDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseEnglishTexts();
        // These defaults are shared by the whole process, and the insert test overwrites them, so
        // each test starts by setting them.
        Settings::Notes::TableDefCols.Set(3);
        Settings::Notes::TableDefRows.Set(3);
        Settings::Notes::TableDefSizeMode.Set(0);
        // The sign carries the unit: a negative width is in percent, a positive one in pixels. The
        // dialog shows -100 as 100 with the percent entry selected.
        Settings::Notes::TableDefSizeValue.Set(-100);
    }
};

TEST_F(TableDialogTest, theSortDialogNamesTheRowsThatMove) {
    TfrmRVTableSort D(nullptr);
    EXPECT_EQ(D.windowTitle(), GetLangStr(3778));
    EXPECT_EQ(D.rgOrder->Items(), (QStringList{GetLangStrItem(3785, 0), GetLangStrItem(3785, 1)}));
    EXPECT_EQ(D.rgDataType->Items(), (QStringList{GetLangStrItem(3786, 0), GetLangStrItem(3786, 1)}));
    EXPECT_EQ(D.rgOrder->ItemIndex(), 0);
    EXPECT_EQ(D.rgDataType->ItemIndex(), 0);
    EXPECT_EQ(D.cmbCol->maxVisibleItems(), 20);
    struct Case {
        int first, last;
        bool heading;
        QString label;
    };
    // Rows count from 0 in the fields and from 1 in the label, so 2 to 6 reads as 3 to 7. A
    // heading row stays where it is, which moves the start to 4.
    const Case cases[] = {{2, 6, false, "Rows 3 to 7 will be sorted."},
                          {2, 6, true, "Rows 4 to 7 will be sorted."},
                          {0, 1, false, "Rows 1 to 2 will be sorted."}};
    for (const Case& k : cases) {
        D.FirstRow = k.first;
        D.LastRow = k.last;
        // The box is cleared first so that ticking it is a real change: setChecked emits nothing
        // when the state stays the same. The rows are plain fields, so the label needs the
        // explicit call.
        D.cbHeading->setChecked(false);
        D.UpdateRowsLabel();
        // Ticking the heading box updates the label by itself.
        D.cbHeading->setChecked(k.heading);
        EXPECT_EQ(D.lblRows->text(), k.label);
    }
}

TEST_F(TableDialogTest, aPlainCellOffersOnlyNumbersAndAMergedOneItsCells) {
    struct Case {
        int rowSpan, colSpan;
        bool orig, cols, rows;
        int wantCols, wantRows;
    };
    // A plain cell has no original cells to return to, so the numbers typed count. A cell of 1 by
    // 3 can restore its three columns but no rows, and one of 2 by 2 can restore both.
    const Case cases[] = {{1, 1, false, false, false, 4, 5}, {1, 3, true, true, false, 3, 1},
                          {2, 2, true, true, true, 2, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rowSpan << "x" << k.colSpan);
        int cols = 2, rows = 2;
        AnswerNextWindow<TTableSplitDialog>([&](TTableSplitDialog* d) {
            EXPECT_EQ(d->windowTitle(), GetLangStr(554));
            EXPECT_TRUE(d->SpecRB->isChecked());
            EXPECT_EQ(d->ColCountUD->value(), 2);
            EXPECT_EQ(d->RowCountUD->value(), 2);
            EXPECT_EQ(d->OrigRB->isEnabled(), k.orig);
            // The two groups take turns: the one for the original cells stays hidden until its
            // radio button is chosen, and then replaces the one for the numbers.
            EXPECT_FALSE(d->OrigGB->isVisible());
            if (k.orig) {
                EXPECT_EQ(d->ColsCB->isEnabled(), k.cols);
                EXPECT_EQ(d->ColsCB->isChecked(), k.cols);
                EXPECT_EQ(d->RowsCB->isEnabled(), k.rows);
                EXPECT_EQ(d->RowsCB->isChecked(), k.rows);
                d->OrigRB->click();
                EXPECT_TRUE(d->OrigGB->isVisible());
                EXPECT_FALSE(d->SpecGB->isVisible());
            } else {
                d->ColCountUD->setValue(4);
                d->RowCountUD->setValue(5);
            }
            d->OKBtn->click();
        });
        // The numbers go in as 2 and 2 and come back through the references. For a merged cell
        // they must equal its spans although nothing was typed.
        ASSERT_TRUE(ExecuteTableSplitDialog(nullptr, k.rowSpan, k.colSpan, cols, rows));
        EXPECT_EQ(cols, k.wantCols);
        EXPECT_EQ(rows, k.wantRows);
    }
    // Cancel leaves the numbers.
    int cols = 2, rows = 2;
    AnswerNextWindow<TTableSplitDialog>([](TTableSplitDialog* d) {
        d->ColCountUD->setValue(9);
        d->CancelBtn->click();
    });
    // Only OK writes to the references, so the 9 set before Cancel is lost.
    EXPECT_FALSE(ExecuteTableSplitDialog(nullptr, 1, 1, cols, rows));
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 2);
}

TEST_F(TableDialogTest, theInsertDialogOpensWithTheDefaultsAndRemembersACustomWidth) {
    int rows = Settings::Notes::TableDefRows.Get(), cols = Settings::Notes::TableDefCols.Get();
    int layout = Settings::Notes::TableDefSizeMode.Get(), width = Settings::Notes::TableDefSizeValue.Get();
    AnswerNextWindow<TTableParamDialog>([&](TTableParamDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Caption"));
        EXPECT_EQ(d->GroupBox1->title(), QStringLiteral("Group"));
        // The dialog has two forms that share a class. This one hides the plain width field and
        // shows the layout group; the HTML test below expects the reverse.
        EXPECT_FALSE(d->WidthUD->isVisible());
        EXPECT_TRUE(d->GroupBox2->isVisible());
        EXPECT_EQ(d->ColCountUD->value(), 3);
        EXPECT_EQ(d->RowCountUD->value(), 3);
        EXPECT_TRUE(d->TLAutosizeRB->isChecked());
        EXPECT_FALSE(d->TLWidthUD->isEnabled());
        EXPECT_FALSE(d->TLWidthCB->isEnabled());
        EXPECT_EQ(d->TLWidthUD->value(), 100);
        EXPECT_EQ(d->TLWidthCB->currentIndex(), 0);
        // The width fields take input only with the custom size, so this click comes before the
        // values are set.
        d->TLCustomSizeRB->click();
        EXPECT_TRUE(d->TLWidthUD->isEnabled());
        d->ColCountUD->setValue(2);
        d->TLWidthUD->setValue(400);
        d->TLWidthCB->setCurrentIndex(1);
        d->RememberCB->setChecked(true);
        d->OKBtn->click();
    });
    ASSERT_TRUE(ExecuteTableLayoutDialog(nullptr, QStringLiteral("Caption"), QStringLiteral("Group"), rows, cols,
                                         layout, width));
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 3);
    // The layout number follows the radio buttons: 0 is autosize, 1 fits the window and 2 is a
    // custom size. The width of 400 comes back positive because pixels were chosen.
    EXPECT_EQ(layout, 2);
    EXPECT_EQ(width, 400);
    // The defaults change only because the remember box was ticked. Without it the values go to
    // the caller alone.
    EXPECT_EQ(Settings::Notes::TableDefCols.Get(), 2);
    EXPECT_EQ(Settings::Notes::TableDefSizeMode.Get(), 2);
    EXPECT_EQ(Settings::Notes::TableDefSizeValue.Get(), 400);

    // A stored custom width of 0 shows as percent; without the remember box
    // the defaults stay, and Cancel changes nothing.
    layout = 2;
    // 0 has no sign to tell the unit, and the dialog takes it as percent.
    width = 0;
    AnswerNextWindow<TTableParamDialog>([&](TTableParamDialog* d) {
        EXPECT_TRUE(d->TLCustomSizeRB->isChecked());
        EXPECT_EQ(d->TLWidthCB->currentIndex(), 0);
        d->TLFitWindowRB->click();
        d->OKBtn->click();
    });
    ASSERT_TRUE(ExecuteTableLayoutDialog(nullptr, QString(), QString(), rows, cols, layout, width));
    EXPECT_EQ(layout, 1);
    EXPECT_EQ(Settings::Notes::TableDefSizeMode.Get(), 2);
    AnswerNextWindow<TTableParamDialog>([](TTableParamDialog* d) {
        d->RowCountUD->setValue(9);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(ExecuteTableLayoutDialog(nullptr, QString(), QString(), rows, cols, layout, width));
    // Both values are still those of the previous OK, so the 9 typed before Cancel reached neither
    // the caller nor the defaults.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(layout, 1);
}

TEST_F(TableDialogTest, theHtmlFormAsksForAWidthInPercentOrPixels) {
    // In this form the unit is a separate flag and the width is never negative, unlike the signed
    // width of the layout form.
    int rows = 3, cols = 3, width = 100;
    bool percent = true;
    AnswerNextWindow<TTableParamDialog>([&](TTableParamDialog* d) {
        EXPECT_FALSE(d->GroupBox2->isVisible());
        EXPECT_FALSE(d->RememberCB->isVisible());
        EXPECT_TRUE(d->WidthUD->isVisible());
        EXPECT_EQ(d->WidthUD->value(), 100);
        EXPECT_EQ(d->WidthCB->currentIndex(), 0);
        // Typed numbers are held at the limits and shown without separators.
        d->WidthUD->setValue(20000);
        EXPECT_EQ(d->WidthUD->value(), 10000);
        // A group separator, as in 10,000, would depend on the locale, so the text must be the
        // bare digits.
        EXPECT_EQ(d->WidthUD->text(), QStringLiteral("10000"));
        d->WidthUD->setValue(640);
        d->WidthCB->setCurrentIndex(1);
        // A table needs at least one row, so 0 is raised to 1, and that is what the caller
        // receives.
        d->RowCountUD->setValue(0);
        d->OKBtn->click();
    });
    ASSERT_TRUE(ExecuteTableParamDialog(nullptr, GetLangStr(550), GetLangStr(551), rows, cols, width, percent));
    EXPECT_EQ(width, 640);
    EXPECT_FALSE(percent);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(cols, 3);
}

} // namespace
