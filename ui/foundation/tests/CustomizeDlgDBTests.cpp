// The columns chooser on a real view: moving rows, the Up and Down rules,
// Cancel putting the column order back, and reset to the shipped layout.

#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

class CustomizeDlgDBTest : public vexauitest::FormsDBTest {
protected:
    static std::vector<qint32> Order(const TFieldList& fields) {
        std::vector<qint32> ids;
        for (qsizetype i = 0; i < fields.Count(); ++i)
            ids.push_back(fields[i]->idField());
        return ids;
    }
    static std::vector<qint32> Shown(const TFieldList& fields) {
        std::vector<qint32> ids;
        for (qsizetype i = 0; i < fields.Count(); ++i)
            if (fields[i]->Visible()) ids.push_back(fields[i]->idField());
        return ids;
    }
    static void Select(QListWidget* list, std::initializer_list<int> rows) {
        list->clearSelection();
        for (int row : rows)
            list->item(row)->setSelected(true);
    }
};

TEST_F(CustomizeDlgDBTest, buttonsFollowTheListsAndTheSelection) {
    TTaskView view(*Main);
    view.Load(0);
    ASSERT_GE(Shown(view.Fields()).size(), 3u);
    TCustomizeDialog d;
    d.SetFields(&view.Fields(), &view, false);
    d.FillFromFields(view.Fields());
    EXPECT_EQ(TCustomizeDialog::RowIDs(d.EnabledFieldsLB), Shown(view.Fields()));

    Select(d.EnabledFieldsLB, {0});
    EXPECT_FALSE(d.UpBtn->isEnabled());
    EXPECT_TRUE(d.DownBtn->isEnabled());
    Select(d.EnabledFieldsLB, {0, 2});
    EXPECT_TRUE(d.UpBtn->isEnabled());
    const std::vector<qint32> before = TCustomizeDialog::RowIDs(d.EnabledFieldsLB);
    d.UpBtnClick();
    std::vector<qint32> expected = before;
    std::swap(expected[1], expected[2]);
    EXPECT_EQ(TCustomizeDialog::RowIDs(d.EnabledFieldsLB), expected);
    // The caller's list moved with it.
    EXPECT_EQ(Shown(view.Fields()), expected);

    // Moving rows keeps their order at the target's end.
    const int hiddenBefore = d.DisabledFieldsLB->count();
    Select(d.EnabledFieldsLB, {0, 2});
    d.ExcludeBtnClick();
    ASSERT_EQ(d.DisabledFieldsLB->count(), hiddenBefore + 2);
    EXPECT_EQ(d.DisabledFieldsLB->item(hiddenBefore)->data(Qt::UserRole + 1).toInt(), expected[0]);
    EXPECT_EQ(d.DisabledFieldsLB->item(hiddenBefore + 1)->data(Qt::UserRole + 1).toInt(), expected[2]);
    EXPECT_EQ(d.DisabledFieldsLB->currentRow(), hiddenBefore);
    EXPECT_EQ(d.EnabledFieldsLB->currentRow(), 0);

    d.ExAllBtnClick();
    EXPECT_EQ(d.EnabledFieldsLB->count(), 0);
    EXPECT_FALSE(d.OKBtn->isEnabled());
    EXPECT_FALSE(d.ExcludeBtn->isEnabled());
    d.IncAllBtnClick();
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_FALSE(d.IncludeBtn->isEnabled());
}

TEST_F(CustomizeDlgDBTest, cancelPutsTheOrderOfTheOpenBack) {
    TTaskView view(*Main);
    view.Load(0);
    const std::vector<qint32> opened = Order(view.Fields());
    auto handled = Once<TCustomizeDialog>([](TCustomizeDialog* d) {
        Select(d->EnabledFieldsLB, {1});
        d->UpBtn->click();
        Select(d->EnabledFieldsLB, {0});
        d->DownBtn->click();
        d->DownBtn->click();
        d->CancelBtn->click();
    });
    EXPECT_FALSE(CustomizeColumns(nullptr, view.Fields(), &view, false));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(Order(view.Fields()), opened);
}

TEST_F(CustomizeDlgDBTest, okStoresAndResetRestoresTheShippedLayout) {
    std::vector<qint32> defaultsShown, defaultsOrder;
    std::vector<qint32> defaultWidths;
    {
        TTaskView fresh(*Main);
        fresh.Load(-9999);
        defaultsShown = Shown(fresh.Fields());
        defaultsOrder = Order(fresh.Fields());
        for (qsizetype i = 0; i < fresh.Fields().Count(); ++i)
            defaultWidths.push_back(fresh.Fields()[i]->Width());
    }
    // The user's layout: the last shown column hidden, the first one wider.
    {
        TTaskView view(*Main);
        view.Load(0);
        Once<TCustomizeDialog>([](TCustomizeDialog* d) {
            Select(d->EnabledFieldsLB, {d->EnabledFieldsLB->count() - 1});
            d->ExcludeBtn->click();
            Select(d->EnabledFieldsLB, {1});
            d->UpBtn->click();
            d->OKBtn->click();
        });
        view.Fields()[0]->SetWidth(777);
        ASSERT_TRUE(CustomizeColumns(nullptr, view.Fields(), &view, false));
    }
    TTaskView stored(*Main);
    stored.Load(0);
    EXPECT_EQ(Shown(stored.Fields()).size(), defaultsShown.size() - 1);
    EXPECT_NE(Shown(stored.Fields()), defaultsShown);
    const std::vector<qint32> user = Order(stored.Fields());

    // Reset and Cancel changes nothing.
    Once<TCustomizeDialog>([&](TCustomizeDialog* d) {
        d->ResetToDefBtn->click();
        EXPECT_EQ(TCustomizeDialog::RowIDs(d->EnabledFieldsLB), defaultsShown);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(CustomizeColumns(nullptr, stored.Fields(), &stored, false));
    EXPECT_EQ(Order(stored.Fields()), user);

    Once<TCustomizeDialog>([](TCustomizeDialog* d) {
        d->ResetToDefBtn->click();
        d->OKBtn->click();
    });
    ASSERT_TRUE(CustomizeColumns(nullptr, stored.Fields(), &stored, false));
    TTaskView again(*Main);
    again.Load(0);
    EXPECT_EQ(Shown(again.Fields()), defaultsShown);
    for (qsizetype i = 0; i < again.Fields().Count(); ++i) {
        const qsizetype at = std::find(defaultsOrder.begin(), defaultsOrder.end(), again.Fields()[i]->idField()) -
                             defaultsOrder.begin();
        ASSERT_LT(size_t(at), defaultWidths.size());
        EXPECT_EQ(again.Fields()[i]->Width(), defaultWidths[size_t(at)]);
    }
}

TEST_F(CustomizeDlgDBTest, withoutAViewTheOwnersResetRuns) {
    TTaskView view(*Main);
    view.Load(0);
    TCustomizeDialog d;
    int resets = 0;
    d.OnReset = [&] { ++resets; };
    d.FillFromFields(view.Fields());
    d.ResetToDefBtnClick();
    EXPECT_EQ(resets, 1);
    // Every kind of the chooser has a fresh view of its own kind.
    EXPECT_NE(dynamic_cast<TTaskView*>(view.NewDefaultView().get()), nullptr);
    TToDoView todos(*Main, 5);
    auto fresh = todos.NewDefaultView();
    ASSERT_NE(dynamic_cast<TToDoView*>(fresh.get()), nullptr);
    EXPECT_EQ(fresh->idView(), 3);
    TTrashView trash(*Main, 7);
    EXPECT_EQ(trash.NewDefaultView()->idView(), 4);
    EXPECT_NE(dynamic_cast<TPassEntryView*>(TPassEntryView(*Main).NewDefaultView().get()), nullptr);
    EXPECT_NE(dynamic_cast<TSearchView*>(TSearchView(*Main).NewDefaultView().get()), nullptr);
    EXPECT_NE(dynamic_cast<TContactView*>(TContactView(*Main, false, false).NewDefaultView().get()), nullptr);
}

} // namespace
