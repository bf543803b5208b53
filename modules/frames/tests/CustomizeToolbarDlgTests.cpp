// The toolbar customisation dialog on real toolbars: the fixed and marker
// rows of module toolbars, gaps and lines, companions, Reset and Cancel, and
// the layout the toolbar has after OK.
#include "modules/frames/CustomizeToolbarDlg.h"

#include "core/utils/LangText.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexauitest::Once;

// Runs the toolbar customisation dialog on a toolbar built action by action, then compares the
// dialog's two lists and the toolbar's layout string. ModuleToolbar builds the usual starting
// point, and the step given to Run works the dialog and ends with OK or Cancel. The layout string
// lists tags in order. For a module toolbar 2 marks the start of the second group and 0 a gap
// inside a group, while fixed, hidden and companion buttons are left out.
class CustomizeToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {12, QStringLiteral("Add")},
                      {632, QStringLiteral("Delete")},
                      {691, QStringLiteral("(Second group)")},
                      {692, QStringLiteral("Gap")},
                      {697, QStringLiteral("Line")},
                      {3914, QStringLiteral("(Fixed buttons)")},
                      {204, QStringLiteral("E&ee")}});
        Window = std::make_unique<QWidget>();
        Toolbar = new TTBXToolbar(Window.get());
    }
    void TearDown() override {
        Window.reset();
        ClearLangTexts();
    }
    // On a module toolbar group 0 makes a fixed button, 3 puts it in the first group and 2 in the
    // second, whatever the sign. 999 means not shown, which is why the action is hidden for it.
    QAction* Button(const QString& Text, qint64 Tag, int Group) {
        auto* a = new QAction(Text, Toolbar);
        TMenuItemData data;
        data.Tag = Tag;
        SetMenuItemData(a, data);
        SetToolbarGroupIndex(a, Group);
        Toolbar->addAction(a);
        a->setVisible(std::abs(Group) != 999);
        return a;
    }
    void Gap() { Toolbar->addAction(NewToolbarGap(Toolbar, 5)); }
    void Line() { Toolbar->addSeparator(); }
    // Fixed | Bee, Main (+ companion) | Dee in the second group, Eee not shown.
    void ModuleToolbar() {
        Button(QStringLiteral("Fixed"), -100, 0);
        Gap();
        Button(QStringLiteral("&Bee"), -201, 3);
        Main = Button(QStringLiteral("Main"), -825, 3);
        // The companion carries its button's tag without the minus, 825 for -825, and sits
        // directly after the button.
        Companion = Button(QStringLiteral("Companion"), 825, 3);
        Gap();
        Button(QStringLiteral("Dee"), -203, -2);
        // With no text of its own, the action is listed under text 204, its tag without the sign,
        // and the ampersand is dropped.
        Button(QString(), -204, 999);
    }
    static QStringList Rows(QListWidget* List) {
        QStringList rows;
        for (int i = 0; i < List->count(); ++i) rows << List->item(i)->text();
        return rows;
    }
    static void Click(QListWidget* List, int Row, Qt::KeyboardModifiers Keys = {}) {
        // A list view receives mouse events on its viewport, and visualItemRect is given in
        // viewport coordinates, so the two belong together.
        QTest::mouseClick(List->viewport(), Qt::LeftButton, Keys, List->visualItemRect(List->item(Row)).center());
    }
    static int Find(QListWidget* List, const QString& Text) { return int(Rows(List).indexOf(Text)); }
    QString Layout() const { return GetToolbarLayout(Toolbar, false); }
    bool Run(const std::function<void(TCustomizeToolbarDialog*)>& Step, bool NonModule = false) {
        bool hide = false;
        auto handled = Once<TCustomizeToolbarDialog>(Step);
        const bool ok = CustomizeToolbar(Toolbar, DefOrder, hide, NonModule);
        EXPECT_TRUE(*handled);
        return ok;
    }

    std::unique_ptr<QWidget> Window;
    QToolBar* Toolbar = nullptr;
    QAction* Main = nullptr;
    QAction* Companion = nullptr;
    // Eee, tag -204, stands in the first group here although ModuleToolbar starts with it hidden,
    // so a Reset shows as a visible change.
    QString DefOrder = QStringLiteral("-201,-825,-204,2,-203");
};

TEST_F(CustomizeToolbarTest, moduleRowsKeepTheFixedRowFirstAndTheMarkerOutOfReach) {
    ModuleToolbar();
    ASSERT_EQ(Layout(), QStringLiteral("-201,-825,2,-203"));
    EXPECT_FALSE(Run([&](TCustomizeToolbarDialog* d) {
        QListWidget* shown = d->EnabledItemsLB;
        EXPECT_EQ(Rows(shown), (QStringList{QStringLiteral("(Fixed buttons)"), QStringLiteral("Bee"),
                                            QStringLiteral("Main"), QStringLiteral("(Second group)"),
                                            QStringLiteral("Dee")}))
            << "the companion is never listed";
        EXPECT_EQ(Rows(d->DisabledItemsLB), (QStringList{QStringLiteral("Eee"), QStringLiteral("- Gap -")}))
            << "an empty caption takes the tag's text";
        EXPECT_EQ(d->IncludeBtn->text(), QStringLiteral("Add  >"));
        EXPECT_EQ(d->ExcludeBtn->text(), QStringLiteral("<  Delete"));
        Click(shown, 0);
        EXPECT_TRUE(shown->selectedItems().isEmpty()) << "a press on the fixed row is ignored";
        Click(shown, 3);
        EXPECT_TRUE(shown->selectedItems().isEmpty()) << "a press on the marker is ignored";
        EXPECT_FALSE(d->ExcludeBtn->isEnabled());
        // Keys travelling onto the marker skip it.
        Click(shown, 2);
        // Row 3 is the marker, so Down goes from Main in row 2 to Dee in row 4, and Up comes back
        // the same way.
        QTest::keyClick(shown, Qt::Key_Down);
        EXPECT_EQ(shown->currentRow(), 4);
        QTest::keyClick(shown, Qt::Key_Up);
        EXPECT_EQ(shown->currentRow(), 2);
        Click(shown, 1);
        EXPECT_FALSE(d->UpBtn->isEnabled()) << "nothing moves above the fixed row";
        EXPECT_TRUE(d->DownBtn->isEnabled());
        Click(shown, 4);
        EXPECT_FALSE(d->DownBtn->isEnabled()) << "the last row";
        d->CancelBtn->click();
    }));
    EXPECT_EQ(Layout(), QStringLiteral("-201,-825,2,-203"));
}

TEST_F(CustomizeToolbarTest, gapsStayAvailableAndExcludedRowsFindTheirPlaces) {
    ModuleToolbar();
    ASSERT_TRUE(Run([&](TCustomizeToolbarDialog* d) {
        QListWidget* shown = d->EnabledItemsLB;
        QListWidget* available = d->DisabledItemsLB;
        Click(shown, 1);
        // Row 1 of the available list is the gap row. Include adds a new gap below Bee and leaves
        // this row in place, so the same click works twice.
        Click(available, 1);
        d->IncludeBtn->click();
        Click(available, 1);
        d->IncludeBtn->click();
        EXPECT_EQ(Rows(available).last(), QStringLiteral("- Gap -")) << "the gap row stays available";
        EXPECT_EQ(Rows(shown).mid(1, 3),
                  (QStringList{QStringLiteral("Bee"), QStringLiteral("- Gap -"), QStringLiteral("- Gap -")}));
        // A gap excluded is dropped; a button goes back before the gap row.
        Click(shown, 2);
        // Control keeps the gap in row 2 selected, so a single Exclude handles both kinds of row
        // together.
        Click(shown, Find(shown, QStringLiteral("Dee")), Qt::ControlModifier);
        d->ExcludeBtn->click();
        EXPECT_EQ(Rows(available), (QStringList{QStringLiteral("Eee"), QStringLiteral("Dee"), QStringLiteral("- Gap -")}));
        EXPECT_EQ(Rows(shown), (QStringList{QStringLiteral("(Fixed buttons)"), QStringLiteral("Bee"),
                                            QStringLiteral("- Gap -"), QStringLiteral("Main"),
                                            QStringLiteral("(Second group)")}));
        // Included rows go after the last selected shown row.
        Click(shown, Find(shown, QStringLiteral("Main")));
        Click(available, 0);
        d->IncludeBtn->click();
        // Main is in row 3 with the marker below it, so Eee lands in row 4, above the marker, and
        // joins the first group.
        EXPECT_EQ(Rows(shown)[4], QStringLiteral("Eee"));
        EXPECT_EQ(Rows(available), (QStringList{QStringLiteral("Dee"), QStringLiteral("- Gap -")}));
        d->OKBtn->click();
    }));
    // No button is left below the marker, so the layout has no 2. The 0 is the remaining gap
    // between Bee and Main.
    EXPECT_EQ(Layout(), QStringLiteral("-201,0,-825,-204"));
    const QList<QAction*> items = Toolbar->actions();
    const int dee = IndexOfTag(Toolbar, -203);
    EXPECT_FALSE(items[dee]->isVisible());
    // Dee had group -2, so hiding it gives -999 and not 999. Eee goes the other way, from 999 to
    // 3, the value of the first group.
    EXPECT_EQ(ToolbarGroupIndex(items[dee]), -999) << "the sign is kept";
    EXPECT_EQ(ToolbarGroupIndex(items[IndexOfTag(Toolbar, -204)]), 3);
    EXPECT_EQ(IndexOfTag(Toolbar, 825), IndexOfTag(Toolbar, -825) + 1) << "the companion follows";
}

TEST_F(CustomizeToolbarTest, aCompanionFollowsItsButtonAndLeavesWithIt) {
    ModuleToolbar();
    ASSERT_TRUE(Run([&](TCustomizeToolbarDialog* d) {
        QListWidget* shown = d->EnabledItemsLB;
        Click(shown, Find(shown, QStringLiteral("Main")));
        // The marker counts as a step: the first press takes Main from row 2 to row 3, just below
        // the marker, and the second puts it after Dee in row 4.
        d->DownBtn->click();
        d->DownBtn->click();
        EXPECT_EQ(Rows(shown).last(), QStringLiteral("Main"));
        d->OKBtn->click();
    }));
    EXPECT_EQ(Layout(), QStringLiteral("-201,2,-203,-825"));
    EXPECT_EQ(IndexOfTag(Toolbar, 825), IndexOfTag(Toolbar, -825) + 1);
    EXPECT_EQ(ToolbarGroupIndex(Companion), 2);
    EXPECT_EQ(ToolbarGroupIndex(Main), 2);

    // Moving the last button above the marker puts it in the first group.
    ASSERT_TRUE(Run([&](TCustomizeToolbarDialog* d) {
        QListWidget* shown = d->EnabledItemsLB;
        // The toolbar keeps what the previous run applied, so Main starts in row 4, and two
        // presses bring it back to row 2 above the marker.
        Click(shown, shown->count() - 1);
        d->UpBtn->click();
        d->UpBtn->click();
        d->OKBtn->click();
    }));
    EXPECT_EQ(Layout(), QStringLiteral("-201,-825,2,-203"));
    EXPECT_EQ(ToolbarGroupIndex(Main), 3);

    // Excluded, both go.
    ASSERT_TRUE(Run([&](TCustomizeToolbarDialog* d) {
        Click(d->EnabledItemsLB, Find(d->EnabledItemsLB, QStringLiteral("Main")));
        d->ExcludeBtn->click();
        d->OKBtn->click();
    }));
    EXPECT_FALSE(Main->isVisible());
    EXPECT_FALSE(Companion->isVisible());
    EXPECT_EQ(ToolbarGroupIndex(Companion), 999);
    EXPECT_EQ(Layout(), QStringLiteral("-201,2,-203"));
}

TEST_F(CustomizeToolbarTest, resetShowsTheDefaultButCancelLeavesTheToolbar) {
    ModuleToolbar();
    const QString before = Layout();
    const int count = int(Toolbar->actions().size());
    EXPECT_FALSE(Run([&](TCustomizeToolbarDialog* d) {
        // Reset fills the lists from DefOrder but leaves the toolbar alone until OK. The action
        // count is compared as well because gaps are actions too, and leftover ones would not have
        // to show in the layout.
        d->ResetBtn->click();
        EXPECT_EQ(Rows(d->EnabledItemsLB),
                  (QStringList{QStringLiteral("(Fixed buttons)"), QStringLiteral("Bee"), QStringLiteral("Main"),
                               QStringLiteral("Eee"), QStringLiteral("(Second group)"), QStringLiteral("Dee")}));
        EXPECT_EQ(Rows(d->DisabledItemsLB), QStringList{QStringLiteral("- Gap -")});
        d->HideTextCB->setChecked(true);
        d->CancelBtn->click();
    }));
    EXPECT_EQ(Layout(), before);
    EXPECT_EQ(int(Toolbar->actions().size()), count);
    EXPECT_FALSE(Toolbar->actions()[IndexOfTag(Toolbar, -204)]->isVisible());

    // Run keeps its hide flag to itself, so the dialog is opened directly here. The flag is passed
    // by reference and holds the state of the box after OK.
    bool hide = false;
    auto handled = Once<TCustomizeToolbarDialog>([](TCustomizeToolbarDialog* d) {
        d->ResetBtn->click();
        d->HideTextCB->setChecked(true);
        d->OKBtn->click();
    });
    ASSERT_TRUE(CustomizeToolbar(Toolbar, DefOrder, hide, false));
    EXPECT_TRUE(hide);
    EXPECT_EQ(Layout(), DefOrder);
}

TEST_F(CustomizeToolbarTest, aNonModuleToolbarOffersLinesAndGapsAndIsCustomisedWhole) {
    Button(QStringLiteral("Reply"), -301, 0);
    Line();
    Button(QStringLiteral("Forward"), -302, 0);
    Gap();
    Button(QStringLiteral("Print"), -303, 0)->setVisible(false);
    // In a non-module layout 3 is a line and 0 a gap. Group 0 does not mean fixed here, so Reply
    // is listed and can be moved like the rest. Print is hidden and therefore missing.
    ASSERT_EQ(GetToolbarLayout(Toolbar, true), QStringLiteral("-301,3,-302,0"));
    ASSERT_TRUE(Run(
        [&](TCustomizeToolbarDialog* d) {
            QListWidget* shown = d->EnabledItemsLB;
            QListWidget* available = d->DisabledItemsLB;
            EXPECT_EQ(Rows(shown), (QStringList{QStringLiteral("Reply"), QStringLiteral("- Line -"),
                                                QStringLiteral("Forward"), QStringLiteral("- Gap -")}));
            EXPECT_EQ(Rows(available), (QStringList{QStringLiteral("Print"), QStringLiteral("- Line -"),
                                                    QStringLiteral("- Gap -")}));
            Click(shown, 0);
            EXPECT_FALSE(d->UpBtn->isEnabled());
            Click(shown, 2);
            d->UpBtn->click();
            EXPECT_EQ(Rows(shown)[1], QStringLiteral("Forward"));
            // Nothing selected in the shown list: the rows go to the end.
            shown->clearSelection();
            Click(available, 0);
            Click(available, 1, Qt::ControlModifier);
            d->IncludeBtn->click();
            EXPECT_EQ(Rows(available), (QStringList{QStringLiteral("- Line -"), QStringLiteral("- Gap -")}));
            Click(shown, Find(shown, QStringLiteral("- Gap -")));
            d->ExcludeBtn->click();
            d->OKBtn->click();
        },
        true));
    // The rows at OK are Reply, Forward, Line, Print and Line. The old gap went with Exclude, and
    // the second line was made from the available row.
    EXPECT_EQ(GetToolbarLayout(Toolbar, true), QStringLiteral("-301,-302,3,-303,3"));
}

} // namespace
