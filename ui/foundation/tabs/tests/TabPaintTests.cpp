// Pictures of the tab strip, taken with grab() on the offscreen platform.
#include "TabTestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Checks what the tab controls draw by showing a widget, grabbing it into an image and examining
// pixels inside rectangles that the control reports. Picture() takes a single snapshot, so
// colours, handlers and the current tab are set before it is called. The RGB32 format makes every
// pixel opaque, so its value can be compared directly with an opaque QColor. Colour checks count
// exact matches, often against a small threshold, while the ampersand test compares the extent of
// the drawn ink.
QImage Picture(QWidget& W) {
    ShowAndWait(W);
    return W.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Large bold letters have solid strokes. Smoothed edges blend with the background, so small thin
// text might hold too few pixels of the exact text colour to count.
QFont BigFont() {
    QFont F = QApplication::font();
    F.setPixelSize(22);
    F.setBold(true);
    return F;
}

} // namespace

TEST(TabPaint, darkTabInTheClassicLookGetsHighlightTextUnlessAHandlerDecides) {
    const QColor HighlightText = ToQColor(clHighlightText);
    const QColor Handler(200, 0, 0);
    for (bool WithHandler : {false, true}) {
        SCOPED_TRACE(WithHandler ? "handler" : "no handler");
        auto C = MakeTabs({"One", "MMMM"}, {300, 100});
        // Replaces the small font from MakeTabs(), so the rectangle of tab 1 must be read after
        // this.
        C->setFont(BigFont());
        C->SetUseColoredTabs(true);
        C->Tabs().Items(1)->SetColor(RGBColor(20, 20, 60));
        // Keeps tab 1 from being the current one, so its own dark colour decides the text.
        C->SetTabIndex(0);
        if (WithHandler)
            C->OnGetTextColor = [&](QObject*, int, TVexaTextStyle, TColor& Color, bool& Handled) {
                Color = FromQColor(Handler);
                Handled = true;
            };
        const QImage I = Picture(*C);
        const QRect Tab = C->TabClientRect(1);
        // Both sides are truth values, so one line covers both passes: highlight text must appear
        // without the handler and be absent with it.
        EXPECT_EQ(CountPixels(I, Tab, HighlightText) > 5, !WithHandler);
        EXPECT_EQ(CountPixels(I, Tab, Handler) > 5, WithHandler);
    }
}

TEST(TabPaint, newLookBottomStripMarksTheCurrentTabWithABand) {
    struct Case {
        const char* Name;
        TColor TabColor;
        // The expected colour. For the own colour each channel is halved and 127 added, so (200,
        // 60, 60) becomes (227, 157, 157).
        QColor Band;
    } Cases[] = {
        {"system colour: blue band", clBtnFace,
         Luminance(clWindow) > 0.5 ? QColor(30, 139, 205) : QColor(70, 160, 225)},
        // A dark own colour on a light window: its average with white.
        {"own colour", RGBColor(200, 60, 60), QColor(100 + 127, 30 + 127, 30 + 127)},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        auto C = MakeTabs({"One", "Two"}, {300, 100});
        C->SetNewLook(true);
        C->SetTabOrientation(toBottom);
        C->SetHighlightSelectedTab(true);
        C->Tabs().Items(1)->SetColor(K.TabColor);
        C->SetTabIndex(1);
        const QImage I = Picture(*C);
        const QRect Tab = C->TabClientRect(1);
        // The current tab grows outwards and may reach past the control, so the row is limited to
        // the last one in the picture.
        const int Bottom = std::min(Tab.bottom(), C->height() - 1);
        EXPECT_EQ(I.pixelColor(Tab.center().x(), Bottom).rgb(), K.Band.rgb());
        // A second row of the same colour shows that the band is at least two pixels thick and not
        // just an outline.
        EXPECT_EQ(I.pixelColor(Tab.center().x(), Bottom - 1).rgb(), K.Band.rgb());
        // The other tab has no band.
        const QRect Other = C->TabClientRect(0);
        EXPECT_NE(I.pixelColor(Other.center().x(), std::min(Other.bottom(), C->height() - 1)).rgb(),
                  K.Band.rgb());
    }
}

TEST(TabPaint, handledTabBackgroundHasNoOutlineButKeepsItsCaption) {
    const QColor Fill(255, 0, 255);
    for (bool Handle : {false, true}) {
        SCOPED_TRACE(Handle ? "handled" : "unhandled");
        auto C = MakeTabs({"One", "MMMM"}, {300, 100});
        C->setFont(BigFont());
        // Gives the outline a green of its own, so it can be told from the fill and the text.
        C->SetFlatColor(RGBColor(0, 128, 0));
        C->SetTabIndex(0);
        C->OnPaintTabBackground = [&](QObject*, QPainter& P, int Index, const QRect& R, bool& Handled) {
            if (Index == 0 && Handle) {
                P.fillRect(R, Fill);
                Handled = true;
            }
        };
        // Tab 0 is the one the handler paints, so the selection moves to tab 1 and tab 0 is drawn
        // as an ordinary tab.
        C->SetTabIndex(1);
        const QImage I = Picture(*C);
        const QRect Tab = C->TabClientRect(0);
        // The outline's left edge runs along the tab's left column.
        const QColor Edge = I.pixelColor(Tab.left(), Tab.center().y());
        // Taking over the background also suppresses the outline, so green is expected only in the
        // unhandled pass.
        EXPECT_EQ(Edge.rgb() == QColor(0, 128, 0).rgb(), !Handle);
        EXPECT_EQ(CountPixels(I, Tab, Fill) > 0, Handle);
        // The caption is drawn either way.
        EXPECT_GT(CountPixels(I, Tab, ToQColor(clBtnText)), 5);
    }
}

TEST(TabPaint, searchMarkShowsOnEveryLineOfACaption) {
    const QColor MarkBack = UsesDarkStyle() ? QColor(255, 255, 0) : ToQColor(clHighlight);
    // A start of 0 means no mark even though a length is set; 2 is a real position.
    for (int Start : {0, 2}) {
        SCOPED_TRACE(Start);
        auto C = MakeTabs({"Mark\r\nMark"}, {300, 140});
        C->setFont(BigFont());
        // Both lines begin at the same x, so the same characters are marked at the same place on
        // each.
        C->SetTextAlignment(haLeft);
        C->Tabs().Items(0)->MarkStart = Start;
        C->Tabs().Items(0)->SetMarkLength(2);
        const QImage I = Picture(*C);
        const QRect Tab = C->TabClientRect(0);
        const QRect Upper(Tab.left(), Tab.top(), Tab.width(), Tab.height() / 2);
        // The lower half takes the odd pixel row: a height of 53 splits into 26 and 27.
        const QRect Lower(Tab.left(), Tab.top() + Tab.height() / 2, Tab.width(),
                          Tab.height() - Tab.height() / 2);
        const int U = CountPixels(I, Upper, MarkBack), L = CountPixels(I, Lower, MarkBack);
        if (Start == 0) {
            EXPECT_EQ(U + L, 0);
        } else {
            EXPECT_GT(U, 20);
            EXPECT_GT(L, 20);
            // The same characters on both lines: marks of the same width.
            EXPECT_NEAR(U, L, U / 4);
            EXPECT_TRUE(C->MarksExist());
        }
    }
}

TEST(TabPaint, ampersandIsLiteralOnTabControlsAndAPrefixOnPageControls) {
    auto InkOf = [](TVexaCustomTabControl& C) {
        // A focus rectangle would count as ink and widen the box being measured.
        C.SetShowFocusRect(false);
        const QImage I = Picture(C);
        // Three pixels come off each side to leave out the outline. The corner of what remains
        // gives the background colour.
        const QRect Tab = C.TabClientRect(0).adjusted(3, 3, -3, -3);
        return InkBox(I, Tab, I.pixelColor(Tab.topLeft()));
    };
    auto Tabs = MakeTabs({"&l"}, {300, 100});
    Tabs->setFont(BigFont());
    const QRect TabInk = InkOf(*Tabs);

    auto Page = [](const QString& Caption) {
        auto P = std::make_unique<TVexaPageControl>();
        P->setFont(BigFont());
        P->resize(300, 100);
        auto* S = new TVexaTabSheet(P.get());
        S->SetCaption(Caption);
        P->SetActivePage(S);
        return P;
    };
    auto Prefixed = Page("&l");
    const QRect PrefixedInk = InkOf(*Prefixed);
    // The same letter without a prefix is the baseline. It has no descender, so any ink below it
    // in the other picture is the underline.
    auto Plain = Page("l");
    const QRect PlainInk = InkOf(*Plain);
    const QFontMetrics FM(BigFont());
    // The tab control shows "&" before the letter; the page control does not.
    EXPECT_GT(TabInk.width(), PrefixedInk.width() + FM.horizontalAdvance('&') / 2);
    // The page control underlines the letter: its ink reaches lower than the plain letter's.
    EXPECT_GT(PrefixedInk.bottom(), PlainInk.bottom());
}

TEST(TabPaint, transparentControlLeavesItsBackgroundToTheParent) {
    for (bool Transparent : {false, true}) {
        SCOPED_TRACE(Transparent);
        QWidget Parent;
        Parent.resize(300, 100);
        QPalette P = Parent.palette();
        P.setColor(QPalette::Window, QColor(250, 0, 0));
        Parent.setPalette(P);
        Parent.setAutoFillBackground(true);
        auto* C = new TVexaTabControl(&Parent);
        C->setFont(TestFont());
        // The control covers the whole parent, so the parent's red can show only where the control
        // leaves its background unpainted.
        C->setGeometry(0, 0, 300, 100);
        C->Tabs().Add()->SetCaption("One");
        C->SetBackgroundColor(RGBColor(0, 0, 250));
        C->SetTransparent(Transparent);
        // Grabs the parent, not the control, so that what lies behind the control is in the
        // picture.
        const QImage I = Picture(Parent);
        // The strip's empty end, right of the only tab.
        const QPoint Empty(280, 2);
        EXPECT_EQ(I.pixelColor(Empty).rgb(), Transparent ? QColor(250, 0, 0).rgb() : QColor(0, 0, 250).rgb());
    }
}

TEST(TabPaint, dropMarkerIsDrawnAtTheWindowsPositionAndNothingOnAnEmptyStrip) {
    auto C = MakeTabs({}, {300, 100});
    // Set while the strip is still empty. The position is kept, so the last picture draws the
    // marker at tab 1 without setting it again.
    C->SetDragIndicatorPos(1);
    EXPECT_TRUE(C->DropMarkerRect(1).isEmpty());
    (void)Picture(*C); // paints without a tab to measure from
    C->Tabs().Add()->SetCaption("One");
    C->Tabs().Add()->SetCaption("Two");
    const QRect AtTab = C->DropMarkerRect(1);
    const QRect Tab1 = C->TabClientRect(1);
    EXPECT_EQ(AtTab.size(), QSize(16, 8));
    // The centre of an even width rounds down: a marker from 40 to 55 reports 47, so adding one
    // gives its true middle, 48.
    EXPECT_EQ(AtTab.center().x() + 1, Tab1.left());
    // Position 2 equals the number of tabs and stands for the place after the last one.
    const QRect AtEnd = C->DropMarkerRect(2);
    EXPECT_EQ(AtEnd.center().x() + 1, Tab1.right() + 1);
    const QImage I = Picture(*C);
    // The marker contrasts with the window: black on a light one, nearly white on a dark one.
    const QColor Fill = Luminance(clWindow) >= 0.5 ? QColor(0, 0, 0) : QColor(254, 255, 255);
    EXPECT_GT(CountPixels(I, AtTab, Fill), 10);
}
