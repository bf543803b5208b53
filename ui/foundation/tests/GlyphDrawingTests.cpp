// Glyph drawing on dark and light rows, recoloured glyphs, pictures added
// without duplicates, colour variants and the toolbar helpers.
#include "core/utils/Picture.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// A 16 × 16 glyph: a dark grey opaque square in a transparent border.
QImage GlyphTestDarkGlyph() {
    QImage g(16, 16, QImage::Format_ARGB32);
    g.fill(Qt::transparent);
    // The square covers 4 to 11 on both axes, 64 opaque pixels out of 256. Pixel (8, 8) is
    // therefore inside it and (1, 1) in the border, and the drawing checks below read those two
    // places.
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) g.setPixel(x, y, qRgba(0x40, 0x40, 0x40, 255));
    return g;
}

QImage GlyphTestRow(QRgb Background) {
    // The row has no alpha channel, so a pixel read back after drawing is the blended, opaque
    // result and can be compared directly with a qRgb value.
    QImage row(40, 20, QImage::Format_RGB32);
    row.fill(Background);
    return row;
}

} // namespace

TEST(GlyphDrawing, ColorDistanceWeightsTheChannels) {
    EXPECT_FLOAT_EQ(ColorDistance(RGBColor(0, 0, 0), RGBColor(0, 0, 0)), 0.0f);
    EXPECT_NEAR(ColorDistance(RGBColor(255, 0, 0), RGBColor(0, 0, 0)), 195.0, 0.01);
    EXPECT_NEAR(ColorDistance(RGBColor(0, 255, 0), RGBColor(0, 0, 0)), 390.0, 0.01);
    EXPECT_NEAR(ColorDistance(RGBColor(0, 0, 0), RGBColor(0, 0, 255)), 65.0, 0.01);
    // The channels combine as the root of their squares: √(195² + 390² + 65²) = √194350 ≈ 440.85.
    // A plain sum of the three would give 650.
    EXPECT_NEAR(ColorDistance(RGBColor(255, 255, 255), RGBColor(0, 0, 0)), 440.85, 0.01);
}

TEST(GlyphDrawing, GlyphColorDistanceCountsOpaquePixelsOnly) {
    TImageList list;
    list.Add(GlyphTestDarkGlyph());
    QImage clear(16, 16, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    list.Add(clear);
    EXPECT_EQ(GlyphColorDistance(list, 0, RGBColor(0x40, 0x40, 0x40)), 0);
    // The value fits a mean over the 64 opaque pixels, cut to a whole number: 4.08 becomes 4. A
    // sum would give 261, and a mean over all 256 pixels would give 1.
    EXPECT_EQ(GlyphColorDistance(list, 0, RGBColor(0x40, 0x40, 0x50)), 4); // 16 × 0.254902
    // An image without opaque pixels has nothing to average and must yield 0, as must index 5,
    // which lies past the end of the two-image list.
    EXPECT_EQ(GlyphColorDistance(list, 1, RGBColor(255, 255, 255)), 0);
    EXPECT_EQ(GlyphColorDistance(list, 5, RGBColor(255, 255, 255)), 0);
}

TEST(GlyphDrawing, AdaptiveGlyphTurnsWhiteOnADarkRowOnly) {
    TImageList list;
    list.Add(GlyphTestDarkGlyph());
    struct Case {
        QRgb Background;
        bool NoAdapt;
        QRgb Expected;
    };
    // Glyph 0x40 on row 0x38 differs by 8 in each channel, a ColorDistance of about 14, so it
    // would be nearly invisible. The yellow row is about 259 away, and the white one about 330.
    const Case cases[] = {
        {qRgb(0x38, 0x38, 0x38), false, qRgb(255, 255, 255)},
        {qRgb(0x38, 0x38, 0x38), true, qRgb(0x40, 0x40, 0x40)},
        {qRgb(255, 255, 255), false, qRgb(0x40, 0x40, 0x40)},
        // A dark but distant background (strong yellow) keeps the glyph.
        {qRgb(0xF0, 0xD0, 0x00), false, qRgb(0x40, 0x40, 0x40)},
    };
    for (const Case& c : cases) {
        QImage row = GlyphTestRow(c.Background);
        {
            // The inner block ends the painter, so drawing is finished before the row's pixels are
            // read.
            QPainter p(&row);
            DrawImageAdaptive(p, &list, 0, 10, 2, c.NoAdapt);
            // Indexes -1 and 3 are both outside the one-image list, so these calls must be
            // tolerated.
            DrawImageAdaptive(p, &list, -1, 0, 0, false);
            DrawImageAdaptive(p, &list, 3, 0, 0, false);
        }
        // The glyph was drawn at (10, 2), so row pixel (18, 10) is glyph pixel (8, 8), inside the
        // square.
        EXPECT_EQ(row.pixel(18, 10), c.Expected) << std::hex << c.Background;
        // The transparent border leaves the row as it was.
        EXPECT_EQ(row.pixel(11, 3), c.Background | 0xFF000000u);
        EXPECT_EQ(row.pixel(0, 0), c.Background | 0xFF000000u);
    }
}

TEST(GlyphDrawing, ColoredGlyphKeepsAlphaAndNoColourKeepsTheGlyph) {
    TImageList list;
    QImage g = GlyphTestDarkGlyph();
    g.setPixel(5, 5, qRgba(0x40, 0x40, 0x40, 128));
    list.Add(g);
    QImage row = GlyphTestRow(qRgb(255, 255, 255));
    {
        QPainter p(&row);
        DrawImageColored(p, &list, 0, 0, 0, RGBColor(255, 0, 0));
        DrawImageColored(p, &list, 0, 20, 0, clNone);
    }
    EXPECT_EQ(row.pixel(8, 8), qRgb(255, 0, 0));
    // Half alpha: half red over white.
    EXPECT_EQ(qRed(row.pixel(5, 5)), 255);
    // Alpha 128 leaves 255 × (1 - 128/255) = 127 of the white's green; the tolerance of 2 allows
    // for rounding in the blend.
    EXPECT_NEAR(qGreen(row.pixel(5, 5)), 127, 2);
    // The second glyph starts at x = 20, so this is its pixel (8, 8), still grey because clNone
    // asks for no recolouring.
    EXPECT_EQ(row.pixel(28, 8), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(row.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(GlyphDrawing, AddPictureDedupesEqualImagesOnly) {
    TImageList list;
    QImage first(16, 16, QImage::Format_ARGB32);
    first.fill(qRgba(10, 20, 30, 255));
    QImage other = first;
    // Fifteen rows stay equal, so a comparison that stops early would take the two images for
    // duplicates.
    for (int x = 0; x < 16; ++x) other.setPixel(x, 15, qRgba(200, 0, 0, 255)); // differs in its last row
    TPicture a, b;
    a.SetImage(first);
    b.SetImage(other);
    EXPECT_EQ(AddPictureToImageList(list, a, true), 0);
    EXPECT_EQ(AddPictureToImageList(list, b, true), 1);
    // A picture already in the list is reported as -2 minus its index: image 0 gives -2 and image
    // 1 gives -3. This keeps -1 free for a picture with no image.
    EXPECT_EQ(AddPictureToImageList(list, a, true), -2);
    EXPECT_EQ(AddPictureToImageList(list, b, true), -3);
    EXPECT_EQ(list.Count(), 2);
    // Without deduplication the same picture is appended again, at index 2.
    EXPECT_EQ(AddPictureToImageList(list, a, false), 2);
    EXPECT_EQ(AddPictureToImageList(list, TPicture(), true), -1);
}

TEST(GlyphDrawing, AddPictureFitsOtherSizesAndKinds) {
    TImageList list;
    QImage big(32, 32, QImage::Format_ARGB32);
    big.fill(qRgba(0, 0, 255, 255));
    TPicture png;
    png.SetImage(big);
    ASSERT_EQ(AddPictureToImageList(list, png, false), 0);
    EXPECT_EQ(list.Image(0).size(), QSize(16, 16));
    // A bitmap is drawn onto transparency, not onto a key colour.
    QImage bmp(8, 8, QImage::Format_RGB32);
    bmp.fill(qRgb(0, 255, 0));
    QByteArray bytes;
    {
        // The bitmap is encoded in memory so that LoadFromData gets real BMP bytes and the picture
        // reports that format.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        bmp.save(&buffer, "BMP");
    }
    TPicture picture;
    picture.LoadFromData(bytes);
    ASSERT_EQ(picture.Format(), QByteArray("BMP"));
    ASSERT_EQ(AddPictureToImageList(list, picture, false), 1);
    // Pixel (8, 8) lies outside an 8 × 8 area drawn unscaled in the top left corner, so the bitmap
    // has to be enlarged or centred to colour it.
    EXPECT_EQ(list.Image(1).pixel(8, 8), qRgba(0, 255, 0, 255));
}

TEST(GlyphDrawing, ItemImagesAddThroughTheDedupingPath) {
    TImageList list;
    TImageListItemImages images(list);
    QImage g(20, 20, QImage::Format_ARGB32);
    g.fill(qRgba(1, 2, 3, 255));
    EXPECT_EQ(images.AddImage(g), 0);
    EXPECT_EQ(list.Image(0).size(), QSize(16, 16));
}

TEST(GlyphDrawing, AdjustHSLLuminanceDarkensAndLightens) {
    const TColor mid = RGBColor(128, 64, 64);
    // A TColor holds red in its low byte, then green, then blue, hence the shifts by 0, 8 and 16.
    QColor dark = QColor::fromRgb(AdjustHSLLuminance(mid, true) & 0xFF, (AdjustHSLLuminance(mid, true) >> 8) & 0xFF,
                                  (AdjustHSLLuminance(mid, true) >> 16) & 0xFF);
    EXPECT_NEAR(dark.lightnessF(), QColor(128, 64, 64).lightnessF() * 0.2, 0.01);
    // Lightening past 1 is held at white.
    EXPECT_EQ(AdjustHSLLuminance(mid, false), RGBColor(255, 255, 255));
    // Black has lightness 0 and stays black, which fits a factor applied to the lightness rather
    // than an amount added to it.
    EXPECT_EQ(AdjustHSLLuminance(RGBColor(0, 0, 0), false), RGBColor(0, 0, 0));
    EXPECT_EQ(AdjustHSLLuminance(mid, true) & ~0xFFFFFF, 0);
}

TEST(GlyphDrawing, MoveToolbarItemsTakesActionsAndControls) {
    TTBXToolbar target, source;
    target.addAction(QStringLiteral("main"));
    source.addAction(QStringLiteral("one"));
    auto* hosted = new QWidgetAction(&source);
    auto* label = new QLabel(QStringLiteral("box"));
    // The action takes ownership of the label, so the label has to travel with the action.
    hosted->setDefaultWidget(label);
    source.addAction(hosted);
    MoveToolbarItems(&target, &source);
    EXPECT_TRUE(source.actions().isEmpty());
    ASSERT_EQ(target.actions().size(), 3);
    EXPECT_EQ(target.actions()[1]->text(), QStringLiteral("one"));
    // The very same action object arrives, after the item the target already had, and it still
    // shows its own label rather than a new widget.
    EXPECT_EQ(target.actions()[2], hosted);
    EXPECT_EQ(target.widgetForAction(hosted), label);
}

TEST(GlyphDrawing, VAlignedToolbarStandsVertical) {
    TTBXToolbar bar;
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    bar.SetVAlign(true);
    EXPECT_TRUE(bar.VAlign());
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
}
