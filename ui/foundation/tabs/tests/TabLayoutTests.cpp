// Layout, hit testing and the current-tab rules of the tab strip.
#include "TabTestSupport.h"

#include "testing/TestSupport.h"
#include "ui/foundation/tabs/VexaTabsScrollBar.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds a tab control for each case, sets properties, and compares the rectangles, row numbers
// and tab indexes it reports with values worked out from font metrics and fixed spacings. Setters
// only mark the layout as out of date, and a later query or paint brings it up to date, so the
// tests read a value such as RowCount() before checking what depends on it. Most controls are
// never shown; ShowAndWait() is used where visibility, painting or a parent's layout matters. The
// TabLayout tests cover geometry and hit testing, the TabCurrent tests cover how the current tab
// is chosen, refused and scrolled into view.
QStringList Pages15() {
    QStringList L;
    for (int I = 0; I < 15; ++I)
        L << QStringLiteral("Page %1").arg(I);
    return L;
}

// One side of the control paired with one tab order. Name goes into SCOPED_TRACE, so a failure
// inside a loop tells which pair it belongs to.
struct SideCase {
    TVexaTabOrientation Orientation;
    TVexaTabSequence Sequence;
    const char* Name;
};

// Each of the four sides with both sequences, eight cases in all. Tests that loop over this table
// must hold for every pair.
const SideCase Sides[] = {
    {toTop, tsStandard, "top"},       {toTop, tsReverse, "top reverse"},
    {toLeft, tsStandard, "left"},     {toLeft, tsReverse, "left reverse"},
    {toBottom, tsStandard, "bottom"}, {toBottom, tsReverse, "bottom reverse"},
    {toRight, tsStandard, "right"},   {toRight, tsReverse, "right reverse"},
};

} // namespace

TEST(TabLayout, placesTabsOnEverySideInBothSequences) {
    const QStringList Captions{"One", "Second tab", "3"};
    for (const SideCase& S : Sides) {
        SCOPED_TRACE(S.Name);
        // A fresh control per case, so no orientation or sequence is carried over from the one
        // before.
        auto C = MakeTabs(Captions, {400, 300});
        C->SetTabOrientation(S.Orientation);
        C->SetTabSequence(S.Sequence);
        const QFontMetrics FM(C->font());
        const bool Horz = S.Orientation == toTop || S.Orientation == toBottom;
        const int FD = C->FixedDim();
        // Thickness across the strip: one text line (or the widest caption) plus spacing.
        int Widest = 0;
        // TabLengthFor() includes 6 pixels of spacing. They come off here because the check below
        // adds them back for either kind of strip.
        for (const QString& Cap : Captions)
            Widest = std::max(Widest, TabLengthFor(C->font(), Cap) - 6);
        EXPECT_EQ(FD, Horz ? FM.height() + 6 : Widest + 6);

        std::vector<QRect> R;
        for (int I = 0; I < 3; ++I) {
            R.push_back(C->TabClientRect(I));
            const int Along = Horz ? R[I].width() : R[I].height();
            const int Across = Horz ? R[I].height() : R[I].width();
            // On a side strip a tab's length is one text line plus 6 whatever its caption. On top
            // and bottom strips the caption decides.
            EXPECT_EQ(Along, Horz ? TabLengthFor(C->font(), Captions[I]) : FM.height() + 6) << I;
            EXPECT_EQ(Across, FD) << I;
            // Ties hit testing to the reported rectangle: the centre of each tab must lead back to
            // its own index.
            EXPECT_EQ(C->TabAtPos(R[I].center().x(), R[I].center().y()), I);
            EXPECT_TRUE(C->TabIndexInView(I));
        }
        // Tab 0 at the start edge, neighbours one pixel apart (TabOverlap -1),
        // the first tab 2 pixels in from the strip's end.
        const QRect Strip = C->TabStripRect();
        // The sequence decides at which end tab 0 sits. Left strips run from the bottom up in
        // standard order, while right strips run from the top down.
        const bool Std = S.Sequence == tsStandard;
        switch (S.Orientation) {
        case toTop:
        case toBottom:
            if (Std) {
                // QRect::right() is the last pixel inside, so a gap of one pixel reads as 2: with
                // tab 0 ending at 50, the gap is 51 and tab 1 starts at 52.
                EXPECT_EQ(R[1].left() - R[0].right(), 2);
                EXPECT_EQ(R[0].left() - Strip.left(), 2);
            } else {
                EXPECT_EQ(R[0].left() - R[1].right(), 2);
                // Reversed, tab 0 sits at the far end, so the inset of 2 is measured from the
                // strip's right edge.
                EXPECT_EQ(Strip.right() + 1 - (R[0].right() + 1), 2);
            }
            break;
        case toLeft:
            if (Std) {
                // Tab 0 is the lowest one here, so its neighbour ends above it and the inset is
                // taken from the strip's bottom.
                EXPECT_EQ(R[0].top() - R[1].bottom(), 2);
                EXPECT_EQ(Strip.bottom() - R[0].bottom(), 2);
            } else {
                EXPECT_EQ(R[1].top() - R[0].bottom(), 2);
                EXPECT_EQ(R[0].top() - Strip.top(), 2);
            }
            break;
        case toRight:
            if (Std) {
                EXPECT_EQ(R[1].top() - R[0].bottom(), 2);
                EXPECT_EQ(R[0].top() - Strip.top(), 2);
            } else {
                EXPECT_EQ(R[0].top() - R[1].bottom(), 2);
                EXPECT_EQ(Strip.bottom() - R[0].bottom(), 2);
            }
            break;
        }
        // The card of row 0 adjoins the tabs; the display rectangle lies inside it.
        const QRect Card = C->CardRect(0);
        switch (S.Orientation) {
        case toTop:
            // bottom() is inclusive, so the card starts on the very next pixel row, with neither
            // gap nor overlap.
            EXPECT_EQ(Card.top(), R[0].bottom() + 1);
            break;
        case toBottom:
            EXPECT_EQ(Card.bottom() + 1, R[0].top());
            break;
        case toLeft:
            EXPECT_EQ(Card.left(), R[0].right() + 1);
            break;
        case toRight:
            EXPECT_EQ(Card.right() + 1, R[0].left());
            break;
        }
        const QRect Display = C->DisplayRect();
        EXPECT_FALSE(Display.isEmpty());
        // The card rectangle stops one pixel short on the right and at the bottom, so it is
        // widened by one there before the containment check.
        EXPECT_TRUE(Card.adjusted(0, 0, 1, 1).contains(Display)) << Display.x() << "," << Display.y();
        EXPECT_FALSE(Display.intersects(R[0]));
        // A point of the card belongs to no tab.
        EXPECT_EQ(C->TabAtPos(Display.center().x(), Display.center().y()), -1);
    }
}

TEST(TabLayout, stripSpaceRunsAlongTheStripAndTowardsTheCard) {
    // Moving along the strip (x) and towards the card (y), per side.
    struct Case {
        TVexaTabOrientation Orientation;
        // Unit steps in client coordinates, where y grows downwards. A bottom strip therefore
        // reaches its card with (0, -1), and a left strip advances with (0, -1).
        QPoint Along, Towards;
    } Cases[] = {{toTop, {1, 0}, {0, 1}},
                 {toBottom, {1, 0}, {0, -1}},
                 {toLeft, {0, -1}, {1, 0}},
                 {toRight, {0, 1}, {-1, 0}}};
    for (const Case& K : Cases)
        for (TVexaTabSequence Seq : {tsStandard, tsReverse}) {
            // Packs both loop variables into one trace number: the tens give the orientation, the
            // last digit the sequence.
            SCOPED_TRACE(int(K.Orientation) * 10 + int(Seq));
            auto C = MakeTabs({"One", "Two"}, {400, 300});
            C->SetTabOrientation(K.Orientation);
            C->SetTabSequence(Seq);
            (void)C->RowCount();
            // Later points are compared with this one, so the strip's offset drops out and only
            // direction and scale are tested. The expected steps are the same for both sequences:
            // reversing moves the tabs, not the strip's axes.
            const QPoint O = C->StripToClient({10, 10});
            EXPECT_EQ(C->StripToClient({17, 10}) - O, 7 * K.Along);
            EXPECT_EQ(C->StripToClient({10, 13}) - O, 3 * K.Towards);
            // Row 0's card-side edge lies on the card's tab-side edge.
            const QPoint Edge = C->StripToClient({C->TabDataList()[0]->RawRect.Left, C->TabAreaDepth()});
            const QRect Card = C->CardRect(0);
            switch (K.Orientation) {
            case toTop:
                EXPECT_EQ(Edge.y(), Card.top());
                break;
            case toBottom:
                // The mapped point is a boundary between pixels, so on the bottom and right sides
                // it equals the card's inclusive edge plus one.
                EXPECT_EQ(Edge.y(), Card.bottom() + 1);
                break;
            case toLeft:
                EXPECT_EQ(Edge.x(), Card.left());
                break;
            case toRight:
                EXPECT_EQ(Edge.x(), Card.right() + 1);
                break;
            }
        }
}

TEST(TabLayout, currentTabStandsOutAndIsFoundFirstWhereItOverlapsItsNeighbour) {
    for (const SideCase& S : Sides) {
        SCOPED_TRACE(S.Name);
        auto C = MakeTabs({"One", "Two", "Three"}, {400, 300});
        C->SetTabOrientation(S.Orientation);
        C->SetTabSequence(S.Sequence);
        // Both rectangles are taken while neither tab is current, as the baseline for the growth
        // measured below.
        const QRect Plain0 = C->TabClientRect(0), Plain1 = C->TabClientRect(1);
        C->SetTabIndex(1);
        const QRect Grown = C->TabClientRect(1);
        // The classic look grows the current tab by 2 on both ends and outwards.
        const bool Horz = S.Orientation == toTop || S.Orientation == toBottom;
        EXPECT_EQ(Horz ? Grown.width() : Grown.height(), (Horz ? Plain1.width() : Plain1.height()) + 4);
        EXPECT_EQ(Horz ? Grown.height() : Grown.width(), (Horz ? Plain1.height() : Plain1.width()) + 2);
        // A pixel of tab 0 that the current tab now covers belongs to the current tab.
        const QRect Overlap = Grown & Plain0;
        ASSERT_FALSE(Overlap.isEmpty());
        EXPECT_EQ(C->TabAtPos(Overlap.center().x(), Overlap.center().y()), 1);
    }
}

TEST(TabLayout, twoRowsIndentAndStackAwayFromTheCard) {
    const QFont F = TestFont();
    const QString Cap = "Wide caption";
    const int L = TabLengthFor(F, Cap);
    // Wide enough for two tabs of length L, with 20 pixels to spare for the gap, the edges and the
    // row indent, but too narrow for a third. The wrap therefore holds for any font.
    auto C = MakeTabs({Cap, Cap, Cap}, {2 * L + 20, 200});
    C->SetMultiLine(true);
    ASSERT_EQ(C->RowCount(), 2);
    const int FD = C->FixedDim();
    const auto& Tabs = C->TabDataList();
    EXPECT_EQ(Tabs[0]->Row, 0);
    EXPECT_EQ(Tabs[1]->Row, 0);
    EXPECT_EQ(Tabs[2]->Row, 1);
    const QRect R0 = C->TabClientRect(0), R1 = C->TabClientRect(1), R2 = C->TabClientRect(2);
    // Row 1 lies FD - RowOverlap further from the card and 5 pixels along.
    EXPECT_EQ(R0.top() - R2.top(), FD - 5);
    EXPECT_EQ(R2.left() - R0.left(), 5);
    // Justified: both rows end at the same place of their (indented) row.
    EXPECT_EQ(R2.right() - R1.right(), 5);
    // Row 0 has to stop at least 5 pixels early, or row 1, shifted by its indent, would run past
    // the strip.
    EXPECT_LE(R1.right() + 1, C->TabStripRect().right() + 1 - 5);
    const QRect Card0 = C->CardRect(0), Card1 = C->CardRect(1);
    EXPECT_EQ(Card1.left() - Card0.left(), 5);
    // The right edge moves by the same 5 pixels as the left, so the card of row 1 is shifted, not
    // narrowed.
    EXPECT_EQ(Card0.right() - Card1.right(), -5);
    EXPECT_EQ(Card0.top() - Card1.top(), FD - 5);
    // The rows overlap by 5 pixels, yet the centre of a tab must still belong to that tab alone.
    for (int I = 0; I < 3; ++I) {
        const QRect R = C->TabClientRect(I);
        EXPECT_EQ(C->TabAtPos(R.center().x(), R.center().y()), I);
    }
    // Multi-line strips report no extent.
    EXPECT_EQ(C->GetExtentOfAllTabs(), 0);
}

TEST(TabLayout, aTabLongerThanTheStripIsCutAndSitsInARowOfItsOwn) {
    const QString Long(200, QLatin1Char('W'));
    auto C = MakeTabs({"a", Long, "b"}, {300, 300});
    C->SetMultiLine(true);
    const auto& Tabs = C->TabDataList();
    // The long tab fills a whole row, so "a" stays alone before it and "b" has to start a third
    // row.
    EXPECT_EQ(C->RowCount(), 3);
    // For the width below: 300 - 3 leaves 297, two indents of 5 leave 287, and the last 4 leave
    // 283.
    EXPECT_EQ(Tabs[1]->Row, 1);
    // Available length: strip (width - 1 - 2 for the shadow) less two row indents, less 4.
    EXPECT_EQ(Tabs[1]->RawRect.Width(), (300 - 3) - 2 * 5 - 4);
    // Single-line: cut by the scroll buttons as well, and the strip scrolls.
    C->SetMultiLine(false);
    EXPECT_TRUE(C->ScrollerNeeded());
    // Without row indents the strip alone would allow 300 - 3 - 4 = 293. Being strictly below that
    // shows that the scroll buttons took their share.
    EXPECT_LT(C->TabDataList()[1]->RawRect.Width(), 300 - 3 - 4);
}

TEST(TabLayout, alignTabsFillsASingleRow) {
    auto C = MakeTabs({"One", "Two"}, {400, 100});
    C->SetMultiLine(true);
    // The natural end of the row before it is stretched. A single row is not filled just because
    // multi-line is on.
    const int Before = C->TabClientRect(1).right();
    C->SetAlignTabs(true);
    ASSERT_EQ(C->RowCount(), 1);
    const QRect R0 = C->TabClientRect(0), R1 = C->TabClientRect(1);
    EXPECT_GT(R1.right(), Before);
    // The row ends 4 pixels short of the strip's length.
    EXPECT_EQ(C->TabDataList()[1]->RawRect.Right, C->TabStripRect().width() - 4);
    // The spare is shared: the two tabs grew by amounts at most one pixel apart.
    const int G0 = R0.width() - TabLengthFor(C->font(), "One"),
              G1 = R1.width() - TabLengthFor(C->font(), "Two");
    // An odd spare cannot be halved evenly: 101 pixels would go out as 50 and 51, hence the
    // tolerance of one.
    EXPECT_LE(std::abs(G0 - G1), 1);
}

TEST(TabLayout, addButtonFollowsTheLastTabAndStaysAtTheEndWhenScrolling) {
    auto C = MakeTabs({"One", "Two"}, {400, 100});
    C->SetNewLook(true);
    // The handler claims the painting and draws nothing, since only the button's rectangle matters
    // here. It is assigned without a setter, so TabsChanged() follows to have the strip laid out
    // with the button.
    C->OnPaintAddButton = [](QObject*, QPainter&, int, const QRect&, bool& Handled) { Handled = true; };
    C->TabsChanged();
    const QRect Add = C->AddBtnRect();
    ASSERT_FALSE(Add.isEmpty());
    EXPECT_EQ(Add.left(), C->TabClientRect(1).right() + 1);
    // The button takes as much length along the strip as the strip is thick.
    EXPECT_EQ(Add.width(), C->FixedDim());
    // The button lies on the strip but is no tab, so a hit on it must not return the index of a
    // neighbour.
    EXPECT_EQ(C->TabAtPos(Add.center().x(), Add.center().y()), -1);

    // Twelve more tabs overflow the 400 pixels, which turns the scroller on and pins the button to
    // the end.
    for (int I = 0; I < 12; ++I)
        C->Tabs().Add()->SetCaption(QStringLiteral("Page %1").arg(I));
    ASSERT_TRUE(C->ScrollerNeeded());
    const QRect End = C->AddBtnRect();
    C->ScrollStrip(true);
    EXPECT_GT(C->FirstInView(), 0);
    // Scrolling moves the tabs only. The button's rectangle has to stay exactly the same, inside
    // the control and in its right half.
    EXPECT_EQ(C->AddBtnRect(), End);
    EXPECT_GT(End.left(), C->width() / 2);
    EXPECT_LT(End.right(), C->width());
}

TEST(TabLayout, maxLinesShowsTheScrollBarAndOnlyThoseRowsAreHit) {
    QStringList Captions;
    for (int I = 0; I < 12; ++I)
        Captions << QStringLiteral("Page %1").arg(I);
    auto C = MakeTabs(Captions, {260, 260});
    C->SetNewLook(true);
    C->SetTabOrientation(toBottom);
    C->SetMultiLine(true);
    C->SetMaxLines(2);
    ASSERT_TRUE(C->ShowVScrollbar());
    // More than two rows means that the scroll bar's maximum is at least 1. Otherwise setValue(1)
    // below would be clamped to 0 and the second pass would repeat the first.
    ASSERT_GT(C->RowCount(), 2);
    // A child widget counts as visible only once its window is shown, so this must come before the
    // isVisible() check.
    ShowAndWait(*C);
    ASSERT_NE(C->VScrollBar(), nullptr);
    EXPECT_TRUE(C->VScrollBar()->isVisible());
    // The value is the first row shown, so the last useful one leaves two rows in view: with 4
    // rows the range is 0 to 2.
    EXPECT_EQ(C->VScrollBar()->maximum(), C->RowCount() - 2);
    for (int Pos : {0, 1}) {
        C->VScrollBar()->setValue(Pos);
        for (int I = 0; I < C->TabDataList().Count(); ++I) {
            const int Row = C->TabDataList()[I]->Row;
            // A window of two rows, its end excluded: Pos 1 shows rows 1 and 2 but not 0 or 3.
            const bool Shown = Row >= Pos && Row < Pos + 2;
            EXPECT_EQ(C->TabIndexInView(I), Shown) << I;
            const QRect R = C->TabClientRect(I);
            if (Shown) {
                EXPECT_TRUE(C->rect().contains(R.center()));
                EXPECT_EQ(C->TabAtPos(R.center().x(), R.center().y()), I);
            } else if (C->rect().contains(R.center())) {
                // A row scrolled out of view still has rectangles, and they may fall inside the
                // control. Hit testing must not report such a tab even there.
                EXPECT_NE(C->TabAtPos(R.center().x(), R.center().y()), I);
            }
        }
    }
}

TEST(TabLayout, extentOfAllTabsEndsAfterTheLastTab) {
    auto C = MakeTabs({}, {400, 100});
    // An empty strip gives plain 0, without the constants for the end pixel and the shadow.
    EXPECT_EQ(C->GetExtentOfAllTabs(), 0);
    C->Tabs().Add()->SetCaption("One");
    C->Tabs().Add()->SetCaption("Two");
    const int L0 = TabLengthFor(C->font(), "One"), L1 = TabLengthFor(C->font(), "Two");
    // Two tabs one pixel apart, plus 1, plus 3 for the shadow of top tabs.
    EXPECT_EQ(C->GetExtentOfAllTabs(), L0 + 1 + L1 + 1 + 3);
    // Only the 3 shadow pixels may go; the gap and the end pixel stay in the sum.
    C->SetShowShadow(false);
    EXPECT_EQ(C->GetExtentOfAllTabs(), L0 + 1 + L1 + 1);
}

TEST(TabLayout, layoutRunsOncePerChangeNotPerPaint) {
    auto C = MakeTabs({"One", "Two"});
    ShowAndWait(*C);
    // Read after showing, so the layouts caused by creation and the first display are already
    // counted.
    const int Before = C->LayoutCount();
    C->repaint();
    C->repaint();
    (void)C->TabAtPos(5, 5);
    EXPECT_EQ(C->LayoutCount(), Before);
    // The margin starts at 0, so 3 is a real change. It costs one layout, which both repaints and
    // the DisplayRect() query then share.
    C->SetMargin(3);
    C->repaint();
    C->repaint();
    (void)C->DisplayRect();
    EXPECT_EQ(C->LayoutCount(), Before + 1);
}

TEST(TabLayout, ampersandsAreMeasuredAsTheyShow) {
    auto C = MakeTabs({});
    const QFontMetrics FM(C->font());
    struct Case {
        // Measured is the text that takes up width. A single ampersand is dropped, a double one
        // counts as one, and one at the end stays because no letter follows it. In "x&y&z" only
        // the first is a prefix, which leaves "xy&z".
        QString Caption, Measured;
    } Cases[] = {{"&File", "File"}, {"a&&b", "a&b"}, {"Save&", "Save&"}, {"", ""}, {"x&y&z", "xy&z"}};
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Caption.toStdString());
        const QSize E = C->CaptionExtent(K.Caption, true);
        // The 6 extra pixels are added even to an empty caption, whose width is therefore 6 and
        // not 0.
        EXPECT_EQ(E.width(), FM.horizontalAdvance(K.Measured) + 6);
    }
    // Lines: widest by the sum of the heights; vertical text exchanges them.
    const QString Two = "short\r\nmuch longer line\r\n";
    EXPECT_EQ(C->CaptionExtent(Two, true),
              QSize(FM.horizontalAdvance("much longer line") + 6, 2 * FM.height()));
    EXPECT_EQ(C->CaptionExtent(Two, false),
              QSize(2 * FM.height(), FM.horizontalAdvance("much longer line") + 6));
}

TEST(TabLayout, negativeSizesAreIgnoredAndBadCacheCapacitiesRejected) {
    auto C = MakeTabs({"One"});
    // None of the six setters reports an error. The old value stays, so the checks below also pin
    // down the defaults.
    C->SetCutCornerSize(-1);
    C->SetImageMargin(-1);
    C->SetMargin(-1);
    C->SetRowIndent(-1);
    C->SetRowOverlap(-1);
    C->SetTabWidth(-1);
    EXPECT_EQ(C->CutCornerSize(), 6);
    EXPECT_EQ(C->ImageMargin(), 2);
    EXPECT_EQ(C->Margin(), 0);
    EXPECT_EQ(C->RowIndent(), 5);
    EXPECT_EQ(C->RowOverlap(), 5);
    EXPECT_EQ(C->TabWidth(), 0);
    for (int Bad : {0, -2}) {
        // The control takes a bad size quietly and reads 1, while the cache class throws on the
        // same value.
        C->SetTabRegionCacheSize(Bad);
        EXPECT_EQ(C->TabRegionCacheSize(), 1);
        TVexaTabRegionCache Cache;
        try {
            Cache.SetCapacity(Bad);
            // Reached only if SetCapacity() returns normally, which would otherwise let a missing
            // exception pass unnoticed.
            ADD_FAILURE() << "no error for " << Bad;
        } catch (const EVexaTabControlError& E) {
            EXPECT_EQ(E.Message(), "Capacity must be -1 (to cache all regions) or > 0");
        }
    }
    // -1 is the one negative size that is accepted; it stands for a cache without limit.
    C->SetTabRegionCacheSize(-1);
    EXPECT_EQ(C->TabRegionCacheSize(), -1);
}

TEST(TabLayout, regionCacheKeepsTheMostRecentRegions) {
    TVexaTabRegionCache Cache;
    const QRect A(0, 0, 5, 5), B(10, 0, 5, 5), D(20, 0, 5, 5);
    Cache.Add(A, QRegion(A));
    Cache.Add(B, QRegion(B));
    // A new cache holds one region, so adding B has pushed A out.
    EXPECT_EQ(Cache.Count(), 1);
    EXPECT_EQ(Cache.Find(A), nullptr);
    ASSERT_NE(Cache.Find(B), nullptr);
    Cache.SetCapacity(-1);
    Cache.Add(A, QRegion(A));
    Cache.Add(D, QRegion(D));
    // With no limit, B survives from before and A and D join it. From newest to oldest the order
    // is D, A, B.
    EXPECT_EQ(Cache.Count(), 3);
    Cache.Add(B, QRegion(B)); // moves to the front
    // Adding B again made the order B, D, A, so shrinking to two drops A. Had B kept its old
    // place, B would be lost instead.
    Cache.SetCapacity(2);
    EXPECT_NE(Cache.Find(B), nullptr);
    EXPECT_NE(Cache.Find(D), nullptr);
    EXPECT_EQ(Cache.Find(A), nullptr);
}

TEST(TabLayout, justifyingSkipsARowHoldingOnlyTheAddButton) {
    // Tabs that fill their rows exactly push the add button into a row of its own.
    const QFont F = TestFont();
    auto C = MakeTabs({"One"}, {200, 200});
    C->SetNewLook(true);
    C->SetMultiLine(true);
    C->OnPaintAddButton = [](QObject*, QPainter&, int, const QRect&, bool& Handled) { Handled = true; };
    // Widen the tab until the add button no longer fits beside it.
    C->SetTabWidth(C->TabStripRect().width() - 10);
    ASSERT_GE(C->RowCount(), 2);
    EXPECT_EQ(C->TabDataList()[0]->Row, 0);
    C->SetTabWidth(0);
    // Second way to the same state: with the fixed width gone, a caption too long for the strip
    // fills the row by itself.
    C->Tabs().Items(0)->SetCaption(QString(30, QLatin1Char('M')));
    ASSERT_GE(C->RowCount(), 2); // no division by zero on the add button's row
    const QRect Add = C->AddBtnRect();
    EXPECT_FALSE(Add.isEmpty());
    EXPECT_LT(Add.top(), C->TabClientRect(0).top()); // a row of its own, farther out
}

// ---------------------------------------------------------------- current tab

TEST(TabCurrent, emptyControlHasNoCurrentTabAndNoHits) {
    auto C = MakeTabs({});
    EXPECT_EQ(C->TabIndex(), -1);
    EXPECT_EQ(C->TabAtPos(10, 10), -1);
    // A point outside the control is a plain miss as well, not an error.
    EXPECT_EQ(C->TabAtPos(-5, 500), -1);
    // With no tabs there is no strip to set aside, so the card takes the whole control less the
    // usual last pixel.
    EXPECT_EQ(C->CardRect(0), QRect(0, 0, C->width() - 1, C->height() - 1));
    EXPECT_FALSE(C->TabIndexInView(0));
}

TEST(TabCurrent, sameValueAndOutOfRangeFireNothing) {
    auto C = MakeTabs({"One", "Two"});
    // Done before the handlers are attached, so the setup is not counted.
    C->SetTabIndex(1);
    int Changes = 0, Asked = 0;
    C->OnChange = [&](QObject*) { ++Changes; };
    C->OnChanging = [&](QObject*, int, bool&) { ++Asked; };
    C->SetTabIndex(1);
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Asked, 0);
    for (int Bad : {-5, 2, 100}) {
        C->SetTabIndex(1);
        // The SetTabIndex(1) that ends the previous pass is a real change from -1 and may have
        // been counted, so the counter starts again.
        Changes = 0;
        // An index outside the range clears the current tab and does not keep the old one, and
        // OnChange stays silent.
        C->SetTabIndex(Bad);
        EXPECT_EQ(C->TabIndex(), -1) << Bad;
        EXPECT_EQ(Changes, 0) << Bad;
        C->SetTabIndex(1);
    }
}

TEST(TabCurrent, unselectableCurrentTabMovesForwardsThenBackwards) {
    struct Case {
        const char* Name;
        std::vector<int> Hidden, Disabled;
        // The search starts after tab 1 and turns back only when nothing later can be selected.
        // With 1 hidden and 2 disabled it reaches 3; with 3 disabled too it falls back to 0.
        int Expected;
    } Cases[] = {
        {"hidden moves forward", {1}, {}, 2},
        {"disabled moves forward", {}, {1}, 2},
        {"skips a disabled follower", {1}, {2}, 3},
        {"backwards when nothing follows", {1}, {2, 3}, 0},
        {"nothing selectable keeps it", {0, 1}, {2, 3}, 1},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        auto C = MakeTabs({"A", "B", "C", "D"});
        C->SetTabIndex(1);
        int Asked = 0;
        C->OnChanging = [&](QObject*, int, bool&) { ++Asked; };
        // The current tab must not move while these flags are being set. In the last case, moving
        // at once would go from 1 to 2 and then to 3, but the expected result is 1.
        for (int I : K.Hidden)
            C->Tabs().Items(I)->SetVisible(false);
        for (int I : K.Disabled)
            C->Tabs().Items(I)->SetEnabled(false);
        (void)C->RowCount();
        EXPECT_EQ(C->TabIndex(), K.Expected);
    }
}

TEST(TabCurrent, selectingATabBeyondTheVisiblePartScrollsJustFarEnough) {
    QStringList Captions;
    for (int I = 0; I < 15; ++I)
        Captions << QStringLiteral("Page %1").arg(I);
    auto C = MakeTabs(Captions, {300, 80});
    ASSERT_TRUE(C->ScrollerNeeded());
    EXPECT_EQ(C->FirstInView(), 0);
    C->SetTabIndex(14);
    EXPECT_GT(C->FirstInView(), 0);
    // The second argument asks for the whole tab to be in view, not just a part of it.
    EXPECT_TRUE(C->TabInView(14, true));
    // One tab less of scrolling would not show it wholly.
    C->ScrollStrip(false);
    // Stepping back one tab must cut tab 14 again, which proves that the selection scrolled no
    // further than needed.
    EXPECT_FALSE(C->TabInView(14, true));
    // Back to a tab before the first in view: it becomes the first.
    C->SetTabIndex(2);
    EXPECT_EQ(C->FirstInView(), 2);
}

TEST(TabCurrent, selectingRightAfterAddingTabsScrollsToo) {
    // Nothing is queried between adding the tabs and selecting one, so the layout is still pending
    // when SetTabIndex() has to scroll.
    auto C = MakeTabs(Pages15(), {300, 80});
    int Changes = 0;
    C->OnChange = [&](QObject*) { ++Changes; };
    C->SetTabIndex(14);
    EXPECT_EQ(C->TabIndex(), 14);
    EXPECT_TRUE(C->TabInView(14, true));
    EXPECT_GT(C->FirstInView(), 0);
    // Catching up on the layout during the selection must not raise a second event.
    EXPECT_EQ(Changes, 1);
}

TEST(TabCurrent, refusedChangeKeepsEverything) {
    QStringList Captions;
    for (int I = 0; I < 15; ++I)
        Captions << QStringLiteral("Page %1").arg(I);
    auto C = MakeTabs(Captions, {300, 80});
    C->SetTabIndex(0);
    int Changes = 0, AskedFor = -1;
    C->OnChange = [&](QObject*) { ++Changes; };
    // The handler gets the index asked for and refuses the change by clearing Allow.
    C->OnChanging = [&](QObject*, int NewIndex, bool& Allow) {
        AskedFor = NewIndex;
        Allow = false;
    };
    C->SetTabIndex(14);
    EXPECT_EQ(AskedFor, 14);
    EXPECT_EQ(C->TabIndex(), 0);
    // Scrolling has to wait for permission: tab 14 is out of view, so scrolling first would leave
    // the strip moved after a refusal.
    EXPECT_EQ(C->FirstInView(), 0);
    EXPECT_EQ(Changes, 0);
}

TEST(TabCurrent, tabIndexDefaultWinsWhenLoaded) {
    auto C = std::make_unique<TVexaTabControl>();
    C->BeginLoading();
    for (const char* S : {"A", "B", "C"})
        C->Tabs().Add()->SetCaption(S);
    // Both values are set while loading, and they differ, so the outcome shows which one Loaded()
    // applies.
    C->SetTabIndex(0);
    C->SetTabIndexDefault(2);
    int Changes = 0;
    // Attached just before Loaded(), so only the change made there is counted.
    C->OnChange = [&](QObject*) { ++Changes; };
    C->Loaded();
    EXPECT_EQ(C->TabIndex(), 2);
    EXPECT_EQ(Changes, 1);
}

namespace {
// A descendant's way of setting the current tab without asking.
class TProbeTabs : public TVexaTabControl {
public:
    // FChangingDone tells SetTabIndex() that the question has already been asked, so OnChanging is
    // passed over. The flag is cleared afterwards so that later changes ask again.
    void ForceTabIndex(int I) {
        FChangingDone = true;
        SetTabIndex(I);
        FChangingDone = false;
    }
};
} // namespace

TEST(TabCurrent, maxLinesSearchForAHiddenTabEndsAtTheFirstRow) {
    // MakeTabs() builds the base class only, so its font, size and captions are repeated here for
    // the derived one.
    TProbeTabs C;
    C.setFont(TestFont());
    C.resize(260, 260);
    for (int I = 0; I < 12; ++I)
        C.Tabs().Add()->SetCaption(QStringLiteral("Page %1").arg(I));
    C.SetNewLook(true);
    C.SetTabOrientation(toBottom);
    C.SetMultiLine(true);
    C.SetMaxLines(2);
    ASSERT_TRUE(C.ShowVScrollbar());
    // A hidden tab lies in no visible row, so scrolling row by row can never bring it into view.
    C.Tabs().Items(11)->SetVisible(false);
    (void)C.RowCount();
    // A tab that is never in view: the row search ends at row 0.
    C.ForceTabIndex(11);
    EXPECT_EQ(C.TabIndex(), 11);
    // Reaching this line at all shows that the search ends; the position shows that it ran down to
    // row 0.
    EXPECT_EQ(C.VScrollBarPos(), 0);
}

// A strip that fits its height to its tabs: alone in its owner's layout it
// is as high as one row, and higher when a narrower width needs more rows.
TEST(TabLayout, aStripFittedToItsTabsTakesTheHeightOfItsRows) {
    QWidget Owner;
    auto* Layout = new QVBoxLayout(&Owner);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto* Page = new QWidget(&Owner);
    // The page takes all the stretch, so the strip gets only the height it asks for.
    Layout->addWidget(Page, 1);
    auto* C = new TVexaTabControl(&Owner);
    Layout->addWidget(C);
    C->SetNewLook(true);
    C->SetTabOrientation(toBottom);
    C->SetMultiLine(true);
    for (int I = 0; I < 6; ++I) C->Tabs().Add()->SetCaption(QStringLiteral("Page %1").arg(I));
    C->SetFitHeightToTabs(true);
    Owner.resize(900, 400);
    ShowAndWait(Owner);
    // Fitted once the strip has laid out its rows at the owner's width.
    const auto Fitted = [&] {
        // Keeps handling events until the size settles or 5 seconds pass. The rows depend on the
        // width and the height on the rows, so one pass of the parent's layout may not be enough.
        return vexatest::ProcessUntil(
            [&] {
                // Brings the rows up to date on each try; otherwise TabAreaDepth() could still
                // describe the previous width.
                C->EnsureLayout();
                return C->width() == Owner.width() && C->height() == C->TabAreaDepth() + 1;
            },
            5000);
    };
    ASSERT_TRUE(Fitted());
    ASSERT_EQ(C->RowCount(), 1);
    const int OneRow = C->height();
    EXPECT_GE(OneRow, C->FixedDim() - 4);
    // The strip is the last item in the column, so it has to end flush with the owner's bottom
    // edge.
    EXPECT_EQ(C->y() + C->height(), Owner.height());
    Owner.resize(200, 400);
    // Waits for the new width first, since the row count that follows depends on it.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return C->width() == 200; }, 5000));
    ASSERT_TRUE(Fitted());
    ASSERT_GT(C->RowCount(), 1);
    EXPECT_GT(C->height(), OneRow);
    Owner.resize(900, 400);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return C->width() == 900; }, 5000));
    ASSERT_TRUE(Fitted());
    // The strip must shrink again as well as grow: back at 900 pixels it returns to its first
    // height.
    EXPECT_EQ(C->height(), OneRow);
}
