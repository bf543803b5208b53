/*
 * Plays the part of a window that owns a filter form: saved "field=value" lines go in, ticks
 * change in the form's list or tree, and the lines handed back are checked. FilterFormTestOwner
 * keeps those lines and the modal result, and its close callback stores new lines on mrOk alone. A
 * "~INCLUDE~" line marks the field's saved values as the ticked ones; without it they are the
 * unticked ones. The tests call handlers such as OKBtnClick directly instead of sending input
 * events.
 */
#include "ui/foundation/widgets/FilterForm.h"

#include "core/utils/FormatSettings.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A module window's part of the calling order, with the filter list it keeps.
struct FilterFormTestOwner {
    QStringList Filters;
    int Result = -1;
    QPointer<TFilterForm> Form;

    // The field number, the date mode and the variants are in place before LoadFromFilters and
    // Loaded build the rows, and showing comes last. The returned reference is valid only while
    // the form lives.
    TFilterForm& Open(const QStringList& Values, bool Dates = false) {
        Form = new TFilterForm();
        // The callback captures this owner, so the form must not outlive it; the destructor sees
        // to that.
        Form->OnClose = [this](TFilterForm* Sender, int ModalResult) {
            Result = ModalResult;
            if (ModalResult == mrOk) Sender->StoreFilterLines(Filters, "5");
        };
        Form->FFieldID = 5;
        Form->Dates = Dates;
        for (const QString& v : Values) Form->FVariants.Add(v);
        Form->LoadFromFilters(Filters, "5");
        Form->Loaded();
        Form->show();
        return *Form;
    }
    ~FilterFormTestOwner() {
        // The QPointer reads null once the form is gone, so a form that was already destroyed is
        // not deleted twice.
        if (Form) delete Form.data();
    }
};

QStringList FilterFormTestsRows(const TFilterForm& Form) {
    QStringList rows;
    for (int k = 0; k < Form.VariantsLB->count(); ++k) rows << Form.VariantsLB->item(k)->text();
    return rows;
}

} // namespace

TEST(FilterForm, allTickedStoresNoLines) {
    FilterFormTestOwner owner;
    // The line of field 7 must survive. Field 5 starts with only "a" ticked, ticking row 0 ticks
    // "b" and "c" too, and a full set means no filter, so both lines of field 5 go.
    owner.Filters = {"7=x", "5=a", "5=~INCLUDE~"};
    TFilterForm& form = owner.Open({"a", "b", "c"});
    EXPECT_EQ(form.VariantsLB->item(2)->checkState(), Qt::Unchecked);
    form.VariantsLB->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.OKBtn->isEnabled());
    form.OKBtnClick();
    EXPECT_EQ(owner.Result, mrOk);
    EXPECT_EQ(owner.Filters, QStringList({"7=x"}));
}

TEST(FilterForm, searchThenOKKeepsOnlyTheFoundTicks) {
    FilterFormTestOwner owner;
    TFilterForm& form = owner.Open({"apple", "banana", "cherry"});
    form.SearchEd->setText("AN");
    // Setting the text sends no key event, so the handler is called by hand. "AN" matches "banana"
    // regardless of case, and row 0 changes its text for the search.
    form.SearchEdKeyUp();
    EXPECT_EQ(FilterFormTestsRows(form), QStringList({GetLangStr(2025), "banana"}));
    EXPECT_EQ(form.VariantsLB->item(1)->checkState(), Qt::Checked);
    form.OKBtnClick();
    EXPECT_EQ(owner.Filters, QStringList({"5=banana", "5=~INCLUDE~"}));
}

TEST(FilterForm, okIsDisabledWithNothingTicked) {
    FilterFormTestOwner owner;
    TFilterForm& form = owner.Open({"a", "b"});
    EXPECT_TRUE(form.OKBtn->isEnabled());
    form.VariantsLB->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(form.OKBtn->isEnabled());
    form.VariantsLB->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.OKBtn->isEnabled());
    // Row 0 sums up the rows below it: one tick out of two makes it partial.
    EXPECT_EQ(form.VariantsLB->item(0)->checkState(), Qt::PartiallyChecked);
    form.CancelBtnClick();
    EXPECT_EQ(owner.Result, mrCancel);
    EXPECT_TRUE(owner.Filters.isEmpty());
}

TEST(FilterForm, excludeFormIsReadAndTheEmptyEntryComesLast) {
    FilterFormTestOwner owner;
    owner.Filters = {"5=b"};
    TFilterForm& form = owner.Open({"", "a", "b"});
    // The empty value was added first but is listed last, under a text of its own and with -1 as
    // its index. "5=b" has no include mark, so "b" is the one left unticked.
    EXPECT_EQ(FilterFormTestsRows(form), QStringList({GetLangStr(1980), "a", "b", GetLangStr(1981)}));
    EXPECT_EQ(form.VariantsLB->item(3)->data(Qt::UserRole + 1).toInt(), -1);
    EXPECT_EQ(form.VariantsLB->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form.VariantsLB->item(1)->checkState(), Qt::Checked);
    form.OKBtnClick();
    // The kept set is sorted by text: the empty entry's text comes first.
    EXPECT_EQ(owner.Filters, QStringList({"5=", "5=a", "5=~INCLUDE~"}));
}

TEST(FilterForm, datesMakeOneNodePerDayAndUnreadableDatesGoToTheEmptyNode) {
    FilterFormTestOwner owner;
    // Two consecutive days within one month, so that they share a month node. DateToStr writes
    // them in the date format in force.
    const QString d1 = DateToStr(TDateTime(45000)), d2 = DateToStr(TDateTime(45001));
    TFilterForm& form = owner.Open({d1, d2, "not a date"}, true);
    EXPECT_FALSE(form.VariantsLB->isVisible());
    QTreeWidgetItem* top = form.VariantsVT->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->data(0, Qt::UserRole).toInt(), 0);
    // Child 0 collects the unreadable text; child 1 is the year, and its first child the month
    // with both days.
    QTreeWidgetItem* month = top->child(1)->child(0);
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->childCount(), 2);
    EXPECT_EQ(month->child(0)->text(0).size(), 2);
    month->child(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(top->checkState(0), Qt::PartiallyChecked);
    form.OKBtnClick();
    // The three lines are the first day, the empty entry and the include mark.
    EXPECT_EQ(owner.Filters.size(), 3);
    EXPECT_TRUE(owner.Filters.contains("5=" + d1));
    EXPECT_FALSE(owner.Filters.contains("5=" + d2));
}

TEST(FilterForm, resizingStopsAtTheMinimumAndNeverFromTheTop) {
    FilterFormTestOwner owner;
    TFilterForm& form = owner.Open({"a"});
    EXPECT_EQ(form.minimumWidth(), ScaleByDPI(201));
    form.Shape1MouseDown(Qt::LeftButton, QPoint(2, 50));
    EXPECT_EQ(form.FResizeModes, unsigned(rsLeft));
    form.Shape1MouseUp();
    // A press near the top edge starts no resize.
    form.Shape1MouseDown(Qt::LeftButton, QPoint(50, 2));
    EXPECT_EQ(form.FResizeModes, 0u);
    form.Shape1MouseDown(Qt::LeftButton, QPoint(form.width() - 2, 50));
    form.Shape1MouseMove(QPoint(40, 50), QPoint(40, 50), true);
    EXPECT_EQ(form.width(), form.minimumWidth());
    // The drag is still active after stopping at the minimum, so moving out again widens the form.
    form.Shape1MouseMove(QPoint(300, 50), QPoint(300, 50), true);
    EXPECT_EQ(form.width(), 300);
    form.Shape1MouseUp();
    EXPECT_EQ(form.FResizeModes, 0u);
}
