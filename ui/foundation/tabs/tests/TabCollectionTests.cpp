// The collection tab control: item bookkeeping, renaming in place and marks.
#include "TabTestSupport.h"

#include <gtest/gtest.h>

// An unchanged index can stand for another tab, so each case checks the index and the caption
// behind it. With tabs A to D and tab 0 current, deleting tab 0 leaves index 0, which now means B;
// deleting tab 0 while tab 2 is current leaves C current at index 1.
TEST(TabCollection, deletingAnItemKeepsTheRightTabCurrent) {
    struct Case {
        const char* Name;
        int Count, Current, Deleted, Expected;
        const char* ExpectedCaption;
    } Cases[] = {
        {"before the current", 4, 2, 0, 1, "C"},
        {"the current: the previous", 4, 2, 2, 1, "B"},
        {"the current at 0: the one moving in", 4, 0, 0, 0, "B"},
        {"after the current", 4, 1, 3, 1, "B"},
        {"the only item", 1, 0, 0, -1, ""},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        QStringList Captions;
        for (int I = 0; I < K.Count; ++I)
            Captions << QString(QChar('A' + I));
        auto C = MakeTabs(Captions);
        C->SetTabIndex(K.Current);
        // The handlers are set after SetTabIndex, so the counters hold only what the delete itself
        // fires.
        int Changes = 0, Asked = 0;
        C->OnChange = [&](QObject*) { ++Changes; };
        C->OnChanging = [&](QObject*, int, bool&) { ++Asked; };
        C->Tabs().Delete(K.Deleted);
        EXPECT_EQ(C->TabIndex(), K.Expected);
        if (K.Expected >= 0) {
            EXPECT_EQ(C->Tabs().Items(C->TabIndex())->Caption(), K.ExpectedCaption);
        }
        // One change is expected in every case, even for "after the current", where index 1 and
        // caption B both stay as they were. OnChanging must stay silent throughout.
        EXPECT_EQ(Changes, 1);
        EXPECT_EQ(Asked, 0);
        EXPECT_EQ(C->TabDataList().Count(), K.Count - 1);
    }
}

// Deleting the only item reports a change, but Clear has to reach the same index of -1 silently.
TEST(TabCollection, clearingLeavesNoCurrentTabWithoutAnEvent) {
    auto C = MakeTabs({"A", "B"});
    C->SetTabIndex(1);
    int Changes = 0;
    C->OnChange = [&](QObject*) { ++Changes; };
    C->Tabs().Clear();
    EXPECT_EQ(C->TabIndex(), -1);
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(C->TabDataList().Count(), 0);
}

TEST(TabCollection, moveReportsTheOrderChangeAndMoveCurrentTabSelects) {
    auto C = MakeTabs({"A", "B", "C"});
    std::vector<std::pair<int, int>> Orders;
    C->OnTabOrderChange = [&](QObject*, int Old, int New) { Orders.push_back({Old, New}); };
    // A, B, C becomes B, C, A. The items and the tab data are separate lists, so the new order is
    // checked in both.
    C->Tabs().Move(0, 2);
    EXPECT_EQ(C->Tabs().Items(2)->Caption(), "A");
    EXPECT_EQ(C->TabDataList()[2]->Caption, "A");
    C->SetTabIndex(0);
    C->MoveCurrentTab(0); // the same place: nothing moves, it stays current
    EXPECT_EQ(C->Tabs().Items(0)->Caption(), "B");
    EXPECT_EQ(C->TabIndex(), 0);
    // The move from 0 to 0 is reported as well, so a handler must cope with equal positions.
    ASSERT_EQ(Orders.size(), 2u);
    EXPECT_EQ(Orders[0], std::make_pair(0, 2));
    EXPECT_EQ(Orders[1], std::make_pair(0, 0));
}

TEST(TabCollection, updatesHoldTheTabsBackUntilTheEnd) {
    auto C = MakeTabs({"A"});
    C->Tabs().BeginUpdate();
    C->Tabs().Add()->SetCaption("B");
    C->SetTabIndex(1); // stored only while updating
    // Until EndUpdate the index can point past the tab data: here it is already 1 while the data
    // still holds a single tab.
    EXPECT_EQ(C->TabDataList().Count(), 1);
    EXPECT_EQ(C->TabIndex(), 1);
    C->Tabs().EndUpdate();
    EXPECT_EQ(C->TabDataList().Count(), 2);
    EXPECT_EQ(C->TabDataList()[1]->Caption, "B");
}

TEST(TabCollection, hidingAllTabsLeavesTheIndexUntilALayoutFindsNothing) {
    auto C = MakeTabs({"A", "B"});
    C->SetTabIndex(1);
    C->HideAllTabs();
    EXPECT_EQ(C->TabIndex(), 1);
    (void)C->RowCount();
    EXPECT_EQ(C->TabIndex(), 1);
    // A hidden tab must not be hit, although the current index still names one.
    EXPECT_EQ(C->TabAtPos(10, 10), -1);
    C->ShowAllTabs();
    EXPECT_TRUE(C->TabIndexInView(0));
}

TEST(TabCollection, marksAreSetClearedAndReported) {
    auto C = MakeTabs({"Alpha", "Beta"});
    EXPECT_FALSE(C->MarksExist());
    // The start is assigned before the length, so both values are in place when the setter runs;
    // the tab data must then show the pair.
    C->Tabs().Items(1)->MarkStart = 2;
    C->Tabs().Items(1)->SetMarkLength(2);
    EXPECT_TRUE(C->MarksExist());
    EXPECT_EQ(C->TabDataList()[1]->MarkStart, 2);
    EXPECT_EQ(C->TabDataList()[1]->MarkLength, 2);
    C->ClearMarks();
    EXPECT_FALSE(C->MarksExist());
    EXPECT_EQ(C->TabDataList()[1]->MarkLength, 0);
}

// The rename is live: each key already changes the caption in the item and in the tab data. Escape
// therefore has to put the old caption back, and only a committed edit fires OnTabEditDone.
TEST(TabCollection, renamingToEmptyShowsABlankAndEscapeRestores) {
    auto C = MakeTabs({"First", "Second"});
    ShowAndWait(*C);
    int Done = 0;
    C->OnTabEditDone = [&](QObject*) { ++Done; };
    C->EditTab(1);
    EXPECT_EQ(C->TabIndex(), 1);
    TTabEdit* Edit = C->TabEditControl();
    ASSERT_NE(Edit, nullptr);
    // The edit may appear only after events have run, so this waits instead of checking once.
    QTRY_VERIFY(Edit->isVisible());
    EXPECT_EQ(Edit->text(), "Second");
    EXPECT_TRUE(C->TabClientRect(1).contains(Edit->geometry().center()));
    QTest::keyClick(Edit, Qt::Key_Backspace); // all text selected
    EXPECT_EQ(C->Tabs().Items(1)->Caption(), " ");
    EXPECT_EQ(C->TabDataList()[1]->Caption, " ");
    // The blank stands in the caption only and the edit itself is empty, so the typed text arrives
    // without a leading space.
    QTest::keyClicks(Edit, "Renamed");
    EXPECT_EQ(C->Tabs().Items(1)->Caption(), "Renamed");
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_EQ(C->Tabs().Items(1)->Caption(), "Second");
    EXPECT_EQ(C->TabEditControl(), nullptr);
    EXPECT_EQ(Done, 0);
    // Enter commits and reports it.
    C->EditTab(0);
    QTRY_VERIFY(C->TabEditControl() && C->TabEditControl()->isVisible());
    QTest::keyClicks(C->TabEditControl(), "Notes");
    QTest::keyClick(C->TabEditControl(), Qt::Key_Return);
    EXPECT_EQ(C->Tabs().Items(0)->Caption(), "Notes");
    EXPECT_EQ(Done, 1);
    // Bad requests are ignored.
    C->Tabs().Items(1)->SetEnabled(false);
    // -1 lies below the range, 1 is the tab just disabled and 7 lies past the two tabs.
    for (int Bad : {-1, 1, 7}) {
        C->EditTab(Bad);
        EXPECT_EQ(C->TabEditControl(), nullptr) << Bad;
    }
}

TEST(TabCollection, selectingAnotherTabCommitsTheRenameBeforeAskingForTheChange) {
    auto C = MakeTabs({"First", "Second"});
    ShowAndWait(*C);
    C->EditTab(0);
    QTRY_VERIFY(C->TabEditControl() && C->TabEditControl()->isVisible());
    QTest::keyClicks(C->TabEditControl(), "Changed");
    int Done = 0;
    C->OnTabEditDone = [&](QObject*) { ++Done; };
    QString CaptionWhenAsked;
    // Starting at -1 tells the outcomes apart: -1 means OnChanging never came, 0 that it came
    // before the commit, 1 that the commit was first.
    int DoneWhenAsked = -1;
    C->OnChanging = [&](QObject*, int, bool&) {
        CaptionWhenAsked = C->Tabs().Items(0)->Caption();
        DoneWhenAsked = Done;
    };
    QTest::mouseClick(C.get(), Qt::LeftButton, {}, C->TabClientRect(1).center());
    EXPECT_EQ(C->TabIndex(), 1);
    EXPECT_EQ(CaptionWhenAsked, "Changed");
    EXPECT_EQ(DoneWhenAsked, 1);
    EXPECT_EQ(C->TabEditControl(), nullptr);
}

TEST(TabCollection, captionsOfAnyShapeAreMeasuredAndDrawn) {
    const QString Long(500, QLatin1Char('x'));
    // The last three captions end in an ampersand, with no letter after it to underline. The long
    // one is wider than the control, so its tab has to be limited to the control's width.
    auto C = MakeTabs({"", Long, "one\r\ntwo\r\nthree", "&", "a&", "&&&"}, {400, 200});
    C->SetMultiLine(true);
    ShowAndWait(*C);
    const QImage I = C->grab().toImage();
    EXPECT_FALSE(I.isNull());
    const QFontMetrics FM(C->font());
    for (int K = 0; K < C->TabDataList().Count(); ++K) {
        const QRect R = C->TabClientRect(K);
        EXPECT_FALSE(R.isEmpty()) << K;
        EXPECT_LE(R.width(), C->width()) << K;
    }
    EXPECT_EQ(C->TabClientRect(2).height(), C->FixedDim());
    // The row height must have room for the caption with three lines, and the tab holding it is
    // exactly one row high.
    EXPECT_GE(C->FixedDim(), 3 * FM.height());
}
