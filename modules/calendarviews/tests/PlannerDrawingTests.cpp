/*
 * Runs the planner's drawing routines on small in-memory images and compares single pixels, or the
 * recorded arguments of a drawing callback, with fixed numbers. Colours are compared as TColor,
 * whose lowest byte is red, so 0x0000FF is red and 0xFF0000 blue. A painter is opened on the
 * image, the routine draws, the painter is ended, and then the pixels are read. The active style
 * and the pixel density are shared by the whole process, so tests that depend on them set them
 * first. Expected values were worked out with integer rounding, so a small change in the
 * arithmetic shows up.
 */
#include "modules/calendarviews/PlannerDrawing.h"
#include "modules/calendarviews/PlanIcons.h"
#include "modules/calendarviews/PlanTypes.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/TagsList.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The fill covers the whole image because a new QImage holds undefined pixels. With an opaque
// background, translucent drawing is blended into the colour that is read back.
QImage DrawingCanvas(int W, int H, QColor Fill = Qt::white) {
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    image.fill(Fill);
    return image;
}

TColor PixelOf(const QImage& Image, int X, int Y) {
    return FromQColor(Image.pixelColor(X, Y));
}

// Both styles for one test; the light one again afterwards.
struct DrawingStyle {
    // The style is global, so the destructor puts the light one back even when a failed ASSERT
    // leaves the test early. It does not remember the earlier style, so two of these should not be
    // nested.
    explicit DrawingStyle(bool Dark) {
        if (Dark)
            ApplyDarkStyle();
        else
            ApplyLightStyle();
    }
    ~DrawingStyle() { ApplyLightStyle(); }
};

} // namespace

TEST(PlannerDrawing, colourRules) {
    struct Case {
        const char* Name;
        TColor Got, Want;
    };
    // Fractions are dropped: 255 and 0 blend to 127, or 0x7F, and 80 percent of 0xFF, 0x80 and
    // 0x40 gives 204, 102 and 51, or 0xCC, 0x66 and 0x33. Blending a system colour with itself
    // must return the same constant, not its resolved value.
    const std::vector<Case> cases = {
        {"blend white and black", BlendColors(0xFFFFFF, 0x000000), 0x7F7F7F},
        {"blend a system colour with itself", BlendColors(clBtnFace, clBtnFace), clBtnFace},
        {"scale 80 %", ScaleColor(0xFF8040, 80), 0xCC6633},
        {"busy bar colour of a coloured item", ScaleColor(0x0000FF, 80), 0x0000CC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Got, c.Want) << c.Name;
    // The rest of each word is lowered, and the punctuation in these two strings starts a new word
    // just as a space does. That includes the apostrophe, hence "O'Clock".
    EXPECT_EQ(CapitalizeWords("MONDAY-friday (o'clock)"), "Monday-Friday (O'Clock)");
    EXPECT_EQ(CapitalizeWords("a/b.c<d[e\\f{g|h,i\"j"), "A/B.C<D[E\\F{G|H,I\"J");
    EXPECT_EQ(SignOf(-3), -1);
    // Zero counts as positive, so a caller cannot use the result to detect it.
    EXPECT_EQ(SignOf(0), 1);
    {
        DrawingStyle light(false);
        EXPECT_FALSE(IsDarkStyle());
        EXPECT_EQ(SelectionColor(), 0xF9ECE0);
        EXPECT_EQ(AccentColor(), 0xD37935);
        EXPECT_EQ(BarTextColor(), 0x5C5E60);
        // clNone is measured as the window colour, so its luminance depends on the active style:
        // above one half here and below it in the dark block.
        EXPECT_DOUBLE_EQ(ColorLuminance(clNone), ColorLuminance(clWindow));
        EXPECT_GT(ColorLuminance(clNone), 0.5);
    }
    {
        DrawingStyle dark(true);
        EXPECT_TRUE(IsDarkStyle());
        EXPECT_EQ(SelectionColor(), 0x9D5B26);
        EXPECT_EQ(AccentColor(), 0xE4AF78);
        EXPECT_EQ(BarTextColor(), 0xF4F4F4);
        EXPECT_LT(ColorLuminance(clNone), 0.5) << "clNone reads as the dark window";
        EXPECT_EQ(StyleColor(scGrid), RGBColor(37, 37, 40));
    }
}

// A bar shows a prefix of a long caption: the cut never leaves half a tag
// or entity, which the markup would draw as text.
TEST(PlannerDrawing, aCaptionPrefixNeverEndsInsideATagOrEntity) {
    // The opening tag takes 37 characters and the link text 11, so the text ends at 48 and the
    // closing tag at 52. A cut at 10 falls inside the opening tag and leaves nothing; a cut at 50
    // falls inside the closing tag and goes back to 48.
    const QString link = QStringLiteral("<a href=\"vexa://Contacts/1234567890\">John Sample</a>. Birthday");
    struct Case {
        QString Caption;
        // Counts UTF-16 units, as QString does. An emoji takes two, so a cut between them has to
        // step back: "x" plus half an emoji becomes "x". A count beyond the end gives the whole
        // caption.
        qsizetype N;
        QString Want;
    };
    // A lone "&" or "<" is ordinary text when no entity or tag follows, so "R&" and "a<" are kept
    // whole. In "Tom &amp; Jerry" the entity covers positions 4 to 8: a cut at 6 goes back to 4,
    // while a cut at 9 keeps it.
    const std::vector<Case> cases = {
        {link, 10, QString()},
        {link, 38, link.left(38)},
        {link, 39, link.left(39)},
        {link, 48, link.left(48)},
        {link, 50, link.left(48)}, // inside the closing tag: before it
        {link, 999, link},
        {QStringLiteral("Tom &amp; Jerry"), 6, QStringLiteral("Tom ")},
        {QStringLiteral("Tom &amp; Jerry"), 9, QStringLiteral("Tom &amp;")},
        {QStringLiteral("R&D meeting"), 2, QStringLiteral("R&")},
        {QStringLiteral("a<b"), 2, QStringLiteral("a<")},
        {QStringLiteral("x\U0001F600y"), 2, QStringLiteral("x")},
        {QStringLiteral("\U0001F600y"), 1, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarItemCaptionPrefix(c.Caption, c.N), c.Want) << c.Caption.toStdString() << " / " << c.N;
}

TEST(PlannerDrawing, busyBarAndBothFillsBlendChains) {
    QImage image = DrawingCanvas(8, 8);
    struct Busy {
        int Status;
        TColor Color, Want;
    };
    // With clNone the status picks the colour: red for out of office, green for busy. A colour of
    // the item's own replaces it at 80 percent, 0xFF becoming 0xCC, but a free item stays white
    // even when it is red.
    for (const Busy& b : std::vector<Busy>{{bsFree, clRed, 0xFFFFFF},
                                           {bsOutOfOffice, clNone, 0x0000FF},
                                           {bsBusy, clNone, 0x008000},
                                           {bsTentative, 0x0000FF, 0x0000CC}}) {
        QPainter p(&image);
        DrawBusyBar(p, QRect(0, 0, 8, 8), b.Status, b.Color);
        p.end();
        EXPECT_EQ(PixelOf(image, 4, 4), b.Want) << b.Status;
    }
    // Flag is the fourth argument of whichever routine Tinted selects. The fifth stays false here,
    // which keeps the fill plain; the checkerboard test passes true.
    struct Fill {
        bool Dark, Tinted, Flag;
        TColor Color, Want;
    };
    // Halving each byte, rounding down, and then adding explains the first rows: red with white
    // gives 254, 127, 127, a second blend 254, 190, 190 and a third 254, 222, 222. The dark cells
    // go from 255 through 127 to 63 and 31. White with the flag set must stay pure white, although
    // the same blend would make it 254.
    const std::vector<Fill> fills = {
        {false, false, false, 0x0000FF, RGBColor(254, 190, 190)},
        {false, false, true, 0x0000FF, RGBColor(254, 222, 222)},
        {false, false, true, 0xFFFFFF, 0xFFFFFF},
        {false, false, false, 0xFFFFFF, 0xF1F1F1},
        {false, true, false, 0x0000FF, RGBColor(223, 191, 191)},
        {false, true, true, 0x0000FF, RGBColor(223, 143, 143)},
        {true, false, true, 0x0000FF, RGBColor(63, 0, 0)},
        {true, false, false, 0x0000FF, RGBColor(31, 0, 0)},
        {true, true, false, 0x0000FF, RGBColor(72, 9, 10)},
        {true, true, false, 0, RGBColor(37, 37, 40)},
    };
    for (const Fill& f : fills) {
        // Built anew for each row, since the table mixes light and dark; the colours are looked up
        // while drawing, so the style must be in place before the fill.
        DrawingStyle style(f.Dark);
        QPainter p(&image);
        if (f.Tinted)
            FillTintedBackground(p, QRect(0, 0, 8, 8), f.Color, f.Flag, false);
        else
            FillCellBackground(p, QRect(0, 0, 8, 8), f.Color, f.Flag, false);
        p.end();
        EXPECT_EQ(PixelOf(image, 3, 3), f.Want) << f.Dark << f.Tinted << f.Flag << " " << f.Color;
    }
}

TEST(PlannerDrawing, checkerboardParityFollowsTheClientOrigin) {
    QImage image = DrawingCanvas(16, 16);
    QPainter p(&image);
    FillCellBackground(p, QRect(3, 3, 10, 10), 0x00FFFF, false, true);
    p.end();
    // clBtnShadow is a system constant, while a pixel holds a real colour, so it has to be
    // resolved before the two can be compared.
    const TColor shadow = ColorToRGB(clBtnShadow);
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x)
            EXPECT_EQ(PixelOf(image, x, y), (x + y) % 2 ? shadow : TColor(0x00FFFF)) << x << "," << y;
}

TEST(PlannerDrawing, shadowCornersOverWhite) {
    QImage image = DrawingCanvas(40, 40);
    QPainter p(&image);
    // The rectangle covers pixels 10 to 29, so 30 is the first column or row outside it. The
    // shadow falls to the right and below; the point at (9, 30) must stay white.
    DrawShadow(p, QRect(10, 10, 20, 20));
    DrawShadow(p, QRect(2, 34, 3, 2));  // too small for the stretched tiles
    p.end();
    // Black with this alpha over white leaves 255 minus alpha, so 80 gives 175. The check allows a
    // difference of 1 for rounding in the blend.
    auto over = [](int Alpha) { return 255 - Alpha; };
    struct Px {
        int X, Y, Alpha;
    };
    for (const Px& px : std::vector<Px>{{30, 10, 10}, {33, 10, 1}, {30, 13, 80}, {30, 30, 80}, {33, 33, 1},
                                        {10, 30, 10}, {13, 30, 80}, {31, 20, 68}, {20, 31, 68}, {9, 30, 0}}) {
        EXPECT_NEAR(image.pixelColor(px.X, px.Y).red(), over(px.Alpha), 1) << px.X << "," << px.Y;
        EXPECT_EQ(image.pixelColor(px.X, px.Y).red(), image.pixelColor(px.X, px.Y).blue());
    }
}

TEST(PlannerDrawing, gradientRunsFromTheFirstColourToTheSecond) {
    QImage image = DrawingCanvas(100, 10);
    QPainter p(&image);
    // Over 100 columns the brightness rises by about 2.5 per column, so the first and last lie
    // within 5 of pure black and white without having to match them exactly.
    FillGradient(p, QRect(0, 0, 100, 10), clBlack, clWhite, true);
    p.end();
    EXPECT_LT(image.pixelColor(0, 5).red(), 5);
    EXPECT_GT(image.pixelColor(99, 5).red(), 250);
    EXPECT_EQ(image.pixelColor(50, 0).red(), image.pixelColor(50, 9).red()) << "horizontal: columns are even";
}

TEST(PlannerDrawing, itemIconsStackCentreAndClip) {
    // The expected positions assume icons of 16 pixels, so the density is fixed before the list is
    // made.
    SetPixelsPerInch(96);
    TImageList images(nullptr, QString(), 16, 16);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    for (int i = 0; i < 3; ++i)
        images.Add(icon);
    TSPPlanIcons icons;
    // The list holds images 0 to 2, so 7 and -1 refer to nothing. They must be skipped without
    // leaving a gap in the layout.
    for (int index : {0, 7, 1, -1, 2})
        icons.Add(index);
    struct Drawn {
        int Index, Left, Top, Height;
    };
    std::vector<Drawn> drawn;
    TSPIconDrawEvent record = [&](QObject*, TImageList*, int AIndex, QPainter&, int ALeft, int ATop, int AWidth,
                                  int AHeight) {
        EXPECT_EQ(AWidth, 16);
        drawn.push_back({AIndex, ALeft, ATop, AHeight});
    };
    QImage canvas = DrawingCanvas(200, 60);
    QPainter p(&canvas);
    QRect r(10, 0, 100, 20);
    // The rectangle is passed by reference and shrinks to what is left for the text. The last icon
    // starts at 42 and is 16 wide, and a gap of 2 puts the new left edge at 60.
    DrawItemIcons(p, r, &images, &icons, false, record, nullptr);
    ASSERT_EQ(drawn.size(), 3u) << "indexes outside the list are skipped";
    EXPECT_EQ(drawn[0].Index, 0);
    EXPECT_EQ(drawn[0].Top, 2) << "a 20-pixel rectangle centres the first icon";
    EXPECT_EQ(drawn[1].Left, 26) << "and starts a new column for each further one";
    EXPECT_EQ(drawn[1].Top, 2);
    EXPECT_EQ(drawn[2].Left, 42);
    EXPECT_EQ(r.left(), 60);

    drawn.clear();
    QRect tall(10, 0, 100, 40);
    // The second icon starts at 2 + 16 + 2 = 20 and ends at 36. A third would start at 38 and pass
    // the bottom at 40, so it opens the next column at 26.
    DrawItemIcons(p, tall, &images, &icons, false, record, nullptr);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].Top, 2) << "stacked below the top";
    EXPECT_EQ(drawn[1].Top, 20);
    EXPECT_EQ(drawn[1].Left, 10);
    EXPECT_EQ(drawn[2].Left, 26);

    drawn.clear();
    QRect low(10, 0, 100, 10);
    DrawItemIcons(p, low, &images, &icons, true, record, nullptr);
    // At the end the first cell touches the right edge, inside the 12-pixel
    // margin, and is left out; the next columns move inward.
    ASSERT_EQ(drawn.size(), 2u);
    // Cells count back from the right edge at 110: 94 is left out, which also uses up icon 0, and
    // icons 1 and 2 land at 78 and 62.
    EXPECT_EQ(drawn[0].Index, 1);
    EXPECT_EQ(drawn[0].Left, 78);
    EXPECT_EQ(drawn[0].Top, -2);
    // The icon starts at -2 and the rectangle ends at 10, which leaves 12 of its 16 pixels.
    EXPECT_EQ(drawn[0].Height, 12) << "the height clipped to the rectangle";
    EXPECT_EQ(drawn[1].Left, 62);
    // Left plus width is used because QRect::right() is one less than the real edge. The remaining
    // space ends one pixel before the last icon.
    EXPECT_EQ(low.left() + low.width(), 62 - 1);
    p.end();
}

TEST(PlannerDrawing, theProgramsOwnImagesAreDrawnWhereTheRoutinesPutThem) {
    SetPixelsPerInch(96);
    // Stops at the first pixel that is not white, so it tells whether something was drawn in the
    // area, not what. The loops include bottom and right because QRect counts those as its last
    // pixels.
    auto marked = [](const QImage& Image, const QRect& Area) {
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                if (Image.pixelColor(x, y) != QColor(Qt::white)) return true;
        return false;
    };
    QImage image = DrawingCanvas(60, 40);
    QPainter p(&image);
    DrawMoreArrow(p, QRect(0, 0, 30, 40), false);
    // Drawn beside the more arrow, from column 30 on, so one image serves both. The white check on
    // columns 10 to 29 then shows that neither drawing strays into the gap.
    DrawBarArrows(p, QRect(30, 0, 30, 40), true, true, true);
    p.end();
    EXPECT_TRUE(marked(image, QRect(0, 40 - 2 - 7, 9, 7))) << "the more arrow above the cell's bottom-left";
    EXPECT_FALSE(marked(image, QRect(10, 0, 20, 40)));
    EXPECT_TRUE(marked(image, QRect(30, 0, 21, 8))) << "the up arrow at the bar's top";
    EXPECT_TRUE(marked(image, QRect(30, 32, 21, 8))) << "the down arrow 8 pixels above its bottom";

    QImage dark = DrawingCanvas(20, 20, Qt::black);
    QPainter g(&dark);
    // Four rows are too few for the glow, so it is left out and not squeezed. With 20 rows it
    // colours the last one and leaves row 5 black.
    DrawGlow(g, QRect(0, 0, 20, 4));
    EXPECT_EQ(dark.pixelColor(5, 3), QColor(Qt::black)) << "lower than the glow: nothing";
    DrawGlow(g, QRect(0, 0, 20, 20));
    g.end();
    EXPECT_NE(dark.pixelColor(5, 19), QColor(Qt::black)) << "the glow along the bottom";
    EXPECT_EQ(dark.pixelColor(5, 5), QColor(Qt::black));
    SetPixelsPerInch(0);
}
