// The page control and its sheets.
#include "TabTestSupport.h"

#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with a page control, one sheet per caption and a line edit on each sheet. The
// constructor does not show the window; tests that need real visibility, focus or clicks call
// ShowAndWait.
struct PageFixture {
    QWidget Window;
    TVexaPageControl* Pages;
    std::vector<TVexaTabSheet*> Sheets;
    std::vector<QLineEdit*> Edits;
    int Changes = 0, PageChanges = 0, Asked = 0;

    explicit PageFixture(const QStringList& Captions) {
        auto* L = new QVBoxLayout(&Window);
        // Created without a parent; adding it to the layout makes Window its parent, which then
        // deletes it.
        Pages = new TVexaPageControl;
        Pages->setFont(TestFont());
        Pages->setMinimumSize(360, 200);
        L->addWidget(Pages);
        for (const QString& C : Captions) {
            auto* S = new TVexaTabSheet(Pages);
            S->SetCaption(C);
            auto* E = new QLineEdit(S);
            Sheets.push_back(S);
            Edits.push_back(E);
        }
        // Set after the sheets are built, so creating them is not counted.
        Pages->OnChange = [this](QObject*) { ++Changes; };
        Pages->OnPageChange = [this](QObject*) { ++PageChanges; };
        // Counts the question and leaves the bool as it came, so the fixture does not veto a
        // change.
        Pages->OnChanging = [this](QObject*, int, bool&) { ++Asked; };
    }
    void Reset() { Changes = PageChanges = Asked = 0; }
};

} // namespace

// Covers both ways to switch, by call before the window is shown and by a click on a tab. The
// click must ask once and report once through each event.
TEST(PageControl, activePageSwitchesTheShownSheet) {
    PageFixture F({"One", "Two", "Three"});
    F.Pages->SetActivePage(F.Sheets[1]);
    ShowAndWait(F.Window);
    EXPECT_EQ(F.Pages->ActivePage(), F.Sheets[1]);
    EXPECT_EQ(F.Pages->TabIndex(), 1);
    EXPECT_EQ(F.Pages->ActivePageIndex(), 1);
    EXPECT_TRUE(F.Sheets[1]->isVisible());
    EXPECT_FALSE(F.Sheets[0]->isVisible());
    EXPECT_EQ(F.Sheets[1]->geometry(), F.Pages->DisplayRect());
    // Drops the counts of the first switch, so that the exact numbers below belong to the click.
    F.Reset();
    QTest::mouseClick(F.Pages, Qt::LeftButton, {}, F.Pages->TabClientRect(2).center());
    EXPECT_EQ(F.Pages->ActivePage(), F.Sheets[2]);
    EXPECT_TRUE(F.Sheets[2]->isVisible());
    EXPECT_FALSE(F.Sheets[1]->isVisible());
    EXPECT_EQ(F.Asked, 1);
    EXPECT_EQ(F.Changes, 1);
    EXPECT_EQ(F.PageChanges, 1);
    // Out of range: no current tab, the page stays.
    F.Pages->SetActivePageIndex(7);
    EXPECT_EQ(F.Pages->TabIndex(), -1);
}

// A page can be active without a current tab, so ActivePage is set while TabIndex is -1.
// OnPageChange still reports the switch, but OnChanging is not asked and cannot stop it.
TEST(PageControl, sheetWithAHiddenTabIsShownWithoutAskingAndTakesNoTabIndex) {
    PageFixture F({"One", "Hidden"});
    F.Sheets[1]->SetTabVisible(false);
    F.Pages->SetActivePage(F.Sheets[0]);
    ShowAndWait(F.Window);
    F.Reset();
    F.Pages->SetActivePage(F.Sheets[1]);
    EXPECT_EQ(F.Pages->ActivePage(), F.Sheets[1]);
    EXPECT_EQ(F.Pages->TabIndex(), -1);
    EXPECT_EQ(F.Sheets[1]->TabIndex(), -1);
    EXPECT_TRUE(F.Sheets[1]->isVisible());
    EXPECT_EQ(F.Asked, 0);
    EXPECT_GE(F.PageChanges, 1);
}

TEST(PageControl, onlySheetWithAHiddenTabPassesTheFocusToItsControl) {
    PageFixture F({"Only"});
    F.Sheets[0]->SetTabVisible(false);
    F.Pages->SetActivePage(F.Sheets[0]);
    ShowAndWait(F.Window);
    // Keyboard focus needs an active window, so the test ends here if it does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F.Window));
    EXPECT_TRUE(F.Sheets[0]->isVisible());
    EXPECT_EQ(F.Pages->TabIndex(), -1);
    F.Pages->setFocus(Qt::TabFocusReason);
    // Polls, because the focus may reach the edit only after events have been processed.
    QTRY_VERIFY(F.Edits[0]->hasFocus());
}

// The caption belongs to a sheet that is not active, and the change must still be reported and
// reach the layout's tab data.
TEST(PageControl, captionChangeFiresChangeAndPageChange) {
    PageFixture F({"One", "Two"});
    F.Pages->SetActivePage(F.Sheets[0]);
    F.Reset();
    F.Sheets[1]->SetCaption("Zwei");
    EXPECT_EQ(F.Changes, 1);
    EXPECT_GE(F.PageChanges, 1);
    EXPECT_EQ(F.Pages->TabDataList()[1]->Caption, "Zwei");
    F.Reset();
    // An equal caption must not count as a change.
    F.Sheets[1]->SetCaption("Zwei");
    EXPECT_EQ(F.Changes, 0);
}

// Starting on sheet 2, Ctrl+Tab wraps to 0 and then skips the hidden tab 1 to reach 2. With Shift
// it skips back from 2 to 0 and wraps to 2.
TEST(PageControl, ctrlTabCyclesThroughPagesWithVisibleTabs) {
    PageFixture F({"One", "Hidden", "Three"});
    F.Sheets[1]->SetTabVisible(false);
    F.Pages->SetActivePage(F.Sheets[2]);
    ShowAndWait(F.Window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F.Window));
    F.Edits[2]->setFocus();
    QTRY_VERIFY(F.Edits[2]->hasFocus());
    struct Step {
        Qt::KeyboardModifiers Mods;
        int Expected;
    } Steps[] = {{Qt::ControlModifier, 0},
                 {Qt::ControlModifier, 2},
                 {Qt::ControlModifier | Qt::ShiftModifier, 0},
                 {Qt::ControlModifier | Qt::ShiftModifier, 2}};
    for (const Step& S : Steps) {
        // Looked up at every step, since a page switch can move the focus; the key has to go to
        // the control or something inside it.
        QWidget* Focus = QApplication::focusWidget();
        ASSERT_NE(Focus, nullptr);
        ASSERT_TRUE(Focus == F.Pages || F.Pages->isAncestorOf(Focus));
        QTest::keyClick(Focus, Qt::Key_Tab, S.Mods);
        EXPECT_EQ(F.Pages->ActivePage(), F.Sheets[size_t(S.Expected)]);
    }
}

TEST(PageControl, ownSheetColourSwitchesColouredTabsOnAndColoursTheCard) {
    PageFixture F({"One", "Two"});
    F.Pages->SetActivePage(F.Sheets[0]);
    EXPECT_FALSE(F.Pages->UseColoredTabs());
    // A sheet's own colour is enough to turn UseColoredTabs on; no separate call is made.
    F.Sheets[0]->SetColor(RGBColor(10, 200, 10));
    EXPECT_TRUE(F.Pages->UseColoredTabs());
    ShowAndWait(F.Window);
    const QImage I = F.Pages->grab().toImage();
    // Between the card's frame and the sheet, the card shows the page's colour.
    const QRect Card = F.Pages->CardRect(0), Display = F.Pages->DisplayRect();
    ASSERT_GT(Display.left() - Card.left(), 1);
    EXPECT_EQ(I.pixelColor(Card.left() + 2, Display.center().y()).rgb(), QColor(10, 200, 10).rgb());
}

// The sheets are deleted directly, so the control must forget them itself, both as default page
// and as active page. No other page is chosen in place of the freed active one. The pointers left
// in Sheets dangle and must not be used.
TEST(PageControl, freeingSheetsClearsTheirReferences) {
    PageFixture F({"One", "Two", "Three"});
    F.Pages->SetActivePageDefault(F.Sheets[2]);
    F.Pages->SetActivePage(F.Sheets[1]);
    delete F.Sheets[2];
    EXPECT_EQ(F.Pages->ActivePageDefault(), nullptr);
    EXPECT_EQ(F.Pages->PageCount(), 2);
    delete F.Sheets[1];
    EXPECT_EQ(F.Pages->ActivePage(), nullptr);
    EXPECT_EQ(F.Pages->PageCount(), 1);
    EXPECT_EQ(F.Pages->TabDataList().Count(), 1);
}

TEST(PageControl, badPageIndexAndVisibleRaiseTheirErrors) {
    PageFixture F({"One", "Two", "Three"});
    // The two values just outside the valid range 0 to 2 of three pages.
    for (int Bad : {-1, 3}) {
        try {
            F.Sheets[1]->SetPageIndex(Bad);
            ADD_FAILURE() << "no error for " << Bad;
        } catch (const EVexaTabControlError& E) {
            EXPECT_EQ(E.Message(),
                      QStringLiteral("%1 is an invalid PageIndex value. PageIndex must be between 0 and 2")
                          .arg(Bad));
        }
        // A refused index must leave the page where it was.
        EXPECT_EQ(F.Sheets[1]->PageIndex(), 1);
    }
    try {
        // Raises even for true.
        F.Sheets[0]->SetVisible(true);
        ADD_FAILURE() << "no error";
    } catch (const EVexaTabControlError& E) {
        EXPECT_EQ(E.Message(), "You cannot change the Visible property of a page");
    }
    // A good index moves the page and reports the new order.
    std::vector<std::pair<int, int>> Orders;
    F.Pages->OnTabOrderChange = [&](QObject*, int Old, int New) { Orders.push_back({Old, New}); };
    // The index is the final position: One, Two, Three becomes Two, Three, One, reported once as 0
    // to 2.
    F.Sheets[0]->SetPageIndex(2);
    EXPECT_EQ(F.Pages->Pages(2), F.Sheets[0]);
    EXPECT_EQ(F.Pages->TabDataList()[2]->Caption, "One");
    ASSERT_EQ(Orders.size(), 1u);
    EXPECT_EQ(Orders[0], std::make_pair(0, 2));
}

// Sheet 0 is made active during loading, yet Loaded must end on sheet 2, the default page, with
// TabIndex to match.
TEST(PageControl, loadingRestoresTheDefaultPageWithoutEvents) {
    QWidget Window;
    auto* Pages = new TVexaPageControl(&Window);
    Pages->BeginLoading();
    std::vector<TVexaTabSheet*> Sheets;
    for (const char* C : {"One", "Two", "Three"}) {
        auto* S = new TVexaTabSheet(Pages);
        S->SetCaption(C);
        Sheets.push_back(S);
    }
    Pages->SetActivePage(Sheets[0]);
    Pages->SetActivePageDefault(Sheets[2]);
    int Events = 0;
    // The handlers are set just before Loaded, so Events counts what Loaded itself fires.
    Pages->OnChange = [&](QObject*) { ++Events; };
    Pages->OnPageChange = [&](QObject*) { ++Events; };
    Pages->OnChanging = [&](QObject*, int, bool&) { ++Events; };
    Pages->Loaded();
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
    EXPECT_EQ(Pages->TabIndex(), 2);
    EXPECT_EQ(Events, 0);
    // The window is not shown here, so isVisible would be false for both sheets; isVisibleTo asks
    // whether the sheet would show along with the control.
    EXPECT_FALSE(Sheets[0]->isVisibleTo(Pages));
    EXPECT_TRUE(Sheets[2]->isVisibleTo(Pages));
}

TEST(PageControl, findNextPageWrapsAndSkipsHiddenTabs) {
    PageFixture F({"One", "Hidden", "Three"});
    F.Sheets[1]->SetTabVisible(false);
    TVexaPageControl& P = *F.Pages;
    // The second argument is the direction, true for forward. The third, when true, skips sheets
    // with hidden tabs. A null start gives the first sheet forward and the last one backward.
    EXPECT_EQ(P.FindNextPage(F.Sheets[2], true, true), F.Sheets[0]);
    EXPECT_EQ(P.FindNextPage(F.Sheets[0], true, true), F.Sheets[2]);
    EXPECT_EQ(P.FindNextPage(F.Sheets[0], true, false), F.Sheets[1]);
    EXPECT_EQ(P.FindNextPage(nullptr, true, true), F.Sheets[0]);
    EXPECT_EQ(P.FindNextPage(nullptr, false, true), F.Sheets[2]);
    // Tab numbers leave out hidden tabs, so tab 1 is "Three", although that is page 2.
    EXPECT_EQ(P.PageForTab(1), F.Sheets[2]);
    EXPECT_EQ(P.PageForTab(-1), nullptr);
    P.SetActivePage(F.Sheets[0]);
    // Given a control on another sheet, this must activate the sheet that holds it.
    P.MakeControlVisible(F.Edits[2]);
    EXPECT_EQ(P.ActivePage(), F.Sheets[2]);
    TVexaPageControl Empty;
    EXPECT_EQ(Empty.FindNextPage(nullptr, true, false), nullptr);
}

// The control's colour reaches the sheets while coloured tabs are off. Once they are on, a sheet
// keeps its own colour, until switching them off gives it the control's colour again.
TEST(PageControl, withoutColouredTabsSheetsFollowTheControlsColour) {
    PageFixture F({"One", "Two"});
    F.Pages->SetColor(RGBColor(1, 2, 3));
    EXPECT_EQ(F.Sheets[0]->Color(), RGBColor(1, 2, 3));
    EXPECT_EQ(F.Sheets[1]->Color(), RGBColor(1, 2, 3));
    F.Sheets[1]->SetColor(RGBColor(9, 9, 9));
    ASSERT_TRUE(F.Pages->UseColoredTabs());
    F.Pages->SetColor(RGBColor(4, 5, 6));
    EXPECT_EQ(F.Sheets[1]->Color(), RGBColor(9, 9, 9));
    F.Pages->SetUseColoredTabs(false);
    EXPECT_EQ(F.Sheets[1]->Color(), RGBColor(4, 5, 6));
}

TEST(PageControl, deletingTheCurrentTabShowsThePreviousPageOrTheOneInItsPlace) {
    struct Case {
        int Current, ShownSheet, TabIndex;
    };
    // Tab 0 stays tab 0: the page that moves into its place is shown.
    for (const Case& C : {Case{0, 1, 0}, Case{1, 0, 0}, Case{2, 1, 1}}) {
        // Names the failing case; each case builds its own fixture, since the deletion uses it up.
        SCOPED_TRACE(C.Current);
        PageFixture F({"One", "Two", "Three"});
        ShowAndWait(F.Window);
        F.Pages->SetActivePage(F.Sheets[size_t(C.Current)]);
        F.Reset();
        F.Pages->DeleteCurrentTab();
        ASSERT_EQ(F.Pages->PageCount(), 2);
        EXPECT_EQ(F.Pages->ActivePage(), F.Sheets[size_t(C.ShownSheet)]);
        EXPECT_EQ(F.Pages->TabIndex(), C.TabIndex);
        EXPECT_TRUE(F.Sheets[size_t(C.ShownSheet)]->isVisible());
        EXPECT_GE(F.PageChanges, 1);
    }
}

// Freeing the active sheet leaves no page active, unlike DeleteCurrentTab, which picks a
// neighbour.
TEST(PageControl, afterTheActiveSheetIsFreedClickingAnyTabShowsItsPage) {
    PageFixture F({"One", "Two", "Three"});
    ShowAndWait(F.Window);
    F.Pages->SetActivePage(F.Sheets[1]);
    delete F.Sheets[1];
    EXPECT_EQ(F.Pages->ActivePage(), nullptr);
    // If TabIndex stayed at 1, the click below could pass for one on the current tab and change
    // nothing.
    EXPECT_EQ(F.Pages->TabIndex(), -1);
    // "Three" now has tab 1, the place of the freed sheet's tab.
    QTest::mouseClick(F.Pages, Qt::LeftButton, {}, F.Pages->TabClientRect(1).center());
    EXPECT_EQ(F.Pages->ActivePage(), F.Sheets[2]);
    EXPECT_TRUE(F.Sheets[2]->isVisible());
    EXPECT_EQ(F.Pages->TabIndex(), 1);
}

TEST(PageControl, choosingAPageRightAfterTheCurrentTabWasDisabledShowsThatPage) {
    PageFixture F({"One", "Two", "Three"});
    ShowAndWait(F.Window);
    F.Pages->SetActivePage(F.Sheets[1]);
    // No events are processed between these two calls, so anything put off by disabling the tab
    // must not override the page chosen next.
    F.Sheets[1]->SetTabEnabled(false);
    F.Pages->SetActivePage(F.Sheets[2]);
    EXPECT_EQ(F.Pages->ActivePage(), F.Sheets[2]);
    EXPECT_EQ(F.Pages->TabIndex(), 2);
    EXPECT_TRUE(F.Sheets[2]->isVisible());
    EXPECT_FALSE(F.Sheets[1]->isVisible());
}

// Tag -1 takes text 1 and tag -2 takes text 2. Text 10002 is supplied to show that it does not
// replace the sheet's own hint.
TEST(PageControl, translatingTheFormCaptionsTheTabsAndLeavesTheirHints) {
    SetLangTexts({{1, "Item text"}, {2, "Attachments"}, {10002, "Not for sheets"}});
    PageFixture F({"One", "Two"});
    SetTag(F.Sheets[0], -1);
    SetTag(F.Sheets[1], -2);
    F.Sheets[1]->setToolTip(QStringLiteral("Own hint"));
    F.Reset();
    LocalizeComponent(&F.Window);
    EXPECT_EQ(F.Sheets[0]->Caption(), QStringLiteral("Item text"));
    EXPECT_EQ(F.Sheets[1]->Caption(), QStringLiteral("Attachments"));
    EXPECT_EQ(F.Sheets[1]->toolTip(), QStringLiteral("Own hint"));
    EXPECT_EQ(F.Pages->TabDataList()[1]->Caption, QStringLiteral("Attachments"));
    // Two captions change, so at least two reports are expected.
    EXPECT_GE(F.Changes, 2);
    // Empties the texts again, so that later tests do not find them.
    SetLangTexts({});
}
