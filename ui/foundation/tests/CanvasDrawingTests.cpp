// Colour arithmetic, colour squares, tag chips and their cache, toolbar
// captions, pictures checked where the program chooses the colours.
#include "ui/foundation/CanvasDrawing.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Tags.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives the pixel as a TColor, so it can be compared directly with what AdjustLuminance or
// ColorToRGB answers.
TColor CanvasTestPixel(const QImage& Image, int X, int Y) {
    return FromQColor(Image.pixelColor(X, Y));
}

// Each channel is compared by itself. With a tolerance of 8, a border expected at 224 passes from
// 216 to 232.
bool CanvasTestNear(TColor A, TColor B, int Tolerance = 2) {
    return std::abs(RedOf(A) - RedOf(B)) <= Tolerance && std::abs(GreenOf(A) - GreenOf(B)) <= Tolerance &&
           std::abs(BlueOf(A) - BlueOf(B)) <= Tolerance;
}

// Every pixel of Area lies between the colours From and To (antialiased
// text over a fill): each channel within their range.
bool CanvasTestBetween(const QImage& Image, const QRect& Area, TColor From, TColor To) {
    // bottom() and right() name the last row and column inside the rectangle, so both loops
    // include them. An area without pixels passes.
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const TColor c = CanvasTestPixel(Image, x, y);
            // The bounds may come in either order, with 3 to spare on each side: from 242 to 0 a
            // channel passes up to 245. Giving one colour twice checks for an even fill.
            auto inside = [](int v, int a, int b) {
                return v >= std::min(a, b) - 3 && v <= std::max(a, b) + 3;
            };
            if (!inside(RedOf(c), RedOf(From), RedOf(To)) ||
                !inside(GreenOf(c), GreenOf(From), GreenOf(To)) ||
                !inside(BlueOf(c), BlueOf(From), BlueOf(To)))
                return false;
        }
    return true;
}

// The tests paint on a small image and read its pixels back. The chip helpers repeat the geometry
// of DrawTagChips from the font's own measures, so expected positions hold with whatever font the
// machine has. The theme, the tag colours and the tag cache are shared by the whole process, so
// they are put back before and after each test.
class CanvasDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::Options::Theme = 0;
        // The fixed offsets in these tests, such as 4 pixels before a square or 24 before a step's
        // text, are those at 96 pixels per inch.
        SetPixelsPerInch(96);
        TagColors.Assign({});
        ClearTagsCache();
        Image.fill(Qt::white);
        Painter = std::make_unique<QPainter>(&Image);
        QFont font = Painter->font();
        font.setPixelSize(14);
        Painter->setFont(font);
    }
    void TearDown() override {
        // Ends the painting while Image still exists, since a painter must not outlive the image
        // it paints on.
        Painter.reset();
        TagColors.Assign({});
        ClearTagsCache();
        Settings::Options::Theme.Reset();
    }
    // The chip row's geometry DrawTagChips uses for a rectangle.
    QFont ChipFont() const {
        // Chips use the painter's own font at 12 pixels, not the 14 set in SetUp, so measuring
        // with the painter's font would give widths that are too large.
        QFont f = Painter->font();
        f.setPixelSize(12);
        return f;
    }
    int ChipHeight() const { return QFontMetrics(ChipFont(), &Image).height() + 5; }
    // Centres the chip, rounds a half up and goes one pixel further down. In a row 30 high a chip
    // of 19 leaves 11: 5.5 rounds to 6, and the chip starts at 7.
    int ChipTop(const QRect& r) const { return r.top() + int((r.height() - ChipHeight()) / 2.0 + 0.5) + 1; }
    int ChipWidth(const QString& tag) const {
        // Measures the shortened text, since that is what a cached chip shows. The 12 is the room
        // around it; the gap of 3 to the next chip is not included.
        return QFontMetrics(ChipFont(), &Image).horizontalAdvance(ShortenTagText(tag)) + 12;
    }

    QImage Image{320, 40, QImage::Format_RGB32};
    std::unique_ptr<QPainter> Painter;
};

// Delta counts in 240ths of the whole range, so 24 is a tenth, about 25 of 255: 128 goes to 153 or
// to 102, and 240 takes black to white. Results stop at black and white instead of wrapping round.
TEST_F(CanvasDrawingTest, brightnessAndLuminanceSteps) {
    EXPECT_DOUBLE_EQ(ColorBrightness(clWhite), 1.0);
    EXPECT_DOUBLE_EQ(ColorBrightness(clBlack), 0.0);
    // clNone is measured as the window colour, so a missing colour gets the brightness of the
    // ground it would leave visible.
    EXPECT_DOUBLE_EQ(ColorBrightness(clNone), ColorBrightness(ColorToRGB(clWindow)));
    struct Case {
        TColor In;
        int Delta;
        TColor Out;
    };
    const Case cases[] = {
        {RGBColor(128, 128, 128), 24, RGBColor(153, 153, 153)},
        {RGBColor(128, 128, 128), -24, RGBColor(102, 102, 102)},
        {clWhite, 30, clWhite},
        {clBlack, -30, clBlack},
        {clBlack, 240, clWhite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustLuminance(c.In, c.Delta), c.Out) << c.In << " " << c.Delta;
    // A saturated colour keeps its hue while it gets lighter.
    const TColor lighter = AdjustLuminance(RGBColor(200, 0, 0), 30);
    // Green and blue rise from zero by the same amount and stay below red. If they differed, the
    // colour would drift away from red.
    EXPECT_GT(GreenOf(lighter), 0);
    EXPECT_EQ(GreenOf(lighter), BlueOf(lighter));
    EXPECT_GT(RedOf(lighter), GreenOf(lighter));
}

// The border is the fill moved 24 steps away from what lies behind it, darker on white and lighter
// on black, so the square stands out on both. The background must therefore be painted before the
// square.
TEST_F(CanvasDrawingTest, colourSquareBorderFollowsTheBackground) {
    DrawColorSquare(*Painter, 2, 2, 10, clRed);
    EXPECT_EQ(CanvasTestPixel(Image, 2, 2), AdjustLuminance(clRed, -24));
    // A square of 10 placed at 2 covers 2 to 11, so this is its last corner, and 12 and 1 must
    // stay white.
    EXPECT_EQ(CanvasTestPixel(Image, 11, 11), AdjustLuminance(clRed, -24));
    EXPECT_EQ(CanvasTestPixel(Image, 6, 6), clRed);
    EXPECT_EQ(CanvasTestPixel(Image, 12, 12), clWhite);
    EXPECT_EQ(CanvasTestPixel(Image, 1, 1), clWhite);

    Painter->fillRect(QRect(100, 0, 40, 40), Qt::black);
    DrawColorSquare(*Painter, 110, 10, 8, clBlue);
    EXPECT_EQ(CanvasTestPixel(Image, 110, 10), AdjustLuminance(clBlue, 24));
    EXPECT_EQ(CanvasTestPixel(Image, 113, 13), clBlue);

    // clNone draws neither fill nor border.
    DrawColorSquare(*Painter, 50, 2, 10, clNone);
    EXPECT_EQ(CanvasTestPixel(Image, 50, 2), clWhite);
}

// A mark in column 30 goes unnoticed and one in column 20 is found, so the last column looked at
// lies between them. A caller cannot use this to learn whether the whole rectangle is empty.
TEST_F(CanvasDrawingTest, rectHasDrawingLooksAtTheFirstColumnsOnly) {
    EXPECT_FALSE(RectHasDrawing(*Painter, QRect(0, 0, 100, 20)));
    Painter->fillRect(QRect(30, 5, 1, 1), Qt::black);
    EXPECT_FALSE(RectHasDrawing(*Painter, QRect(0, 0, 100, 20)));
    Painter->fillRect(QRect(20, 5, 1, 1), Qt::black);
    EXPECT_TRUE(RectHasDrawing(*Painter, QRect(0, 0, 100, 20)));
}

TEST_F(CanvasDrawingTest, untintedTagIsALightGreyChipWithGreyBorderAndBlackText) {
    const QRect r(0, 0, 300, 30);
    // After the tags come right alignment, the text to mark, measuring without drawing, and
    // working without the cache. The answer is the width used, with a gap of 3 behind each chip.
    const int width = DrawTagChips(*Painter, r, QStringLiteral("work"), false, QString(), false, false);
    EXPECT_EQ(width, ChipWidth(QStringLiteral("work")) + 3);
    const int top = ChipTop(r), mid = top + ChipHeight() / 2;
    // The chip starts one pixel in: its left edge is the border, inside the fill.
    EXPECT_TRUE(CanvasTestNear(CanvasTestPixel(Image, 1, mid), RGBColor(224, 224, 224), 8));
    // Column 4 is past the border but still in the room before the text, so the plain fill can be
    // compared exactly.
    EXPECT_EQ(CanvasTestPixel(Image, 4, mid), RGBColor(242, 242, 242));
    EXPECT_EQ(CanvasTestPixel(Image, 0, mid), clWhite);
    // Text pixels are shades between the fill and black.
    const QRect inner(4, top + 2, ChipWidth(QStringLiteral("work")) - 8, ChipHeight() - 4);
    EXPECT_TRUE(CanvasTestBetween(Image, inner, RGBColor(242, 242, 242), clBlack));
    // The chip covers columns 1 to its width, so 3 beyond the width is already the ground behind
    // it.
    EXPECT_EQ(CanvasTestPixel(Image, ChipWidth(QStringLiteral("work")) + 3, mid), clWhite);
}

// The tag's colour decides the rest: on navy the text is white and the border 30 steps lighter, on
// pale yellow the text is black and the border 30 steps darker. The interior may hold only shades
// between fill and text, so text of the wrong colour shows up.
TEST_F(CanvasDrawingTest, darkTagColourGetsWhiteTextAndALighterBorder) {
    const TColor navy = RGBColor(0, 0, 128);
    // Tag colours are kept as text, the decimal number of the TColor.
    TagColors.SetValue(QStringLiteral("urgent"), QString::number(navy));
    const QRect r(0, 0, 300, 30);
    DrawTagChips(*Painter, r, QStringLiteral("urgent"), false, QString(), false, false);
    const int top = ChipTop(r), mid = top + ChipHeight() / 2;
    EXPECT_TRUE(CanvasTestNear(CanvasTestPixel(Image, 1, mid), AdjustLuminance(navy, 30), 8));
    EXPECT_EQ(CanvasTestPixel(Image, 4, mid), navy);
    const QRect inner(4, top + 2, ChipWidth(QStringLiteral("urgent")) - 8, ChipHeight() - 4);
    EXPECT_TRUE(CanvasTestBetween(Image, inner, navy, clWhite));

    // A light colour: darker border, black text.
    const TColor yellow = RGBColor(255, 255, 128);
    TagColors.SetValue(QStringLiteral("sun"), QString::number(yellow));
    // Wipes the "urgent" chip, which could otherwise show beside a narrower second one. The middle
    // line is used again because the chip's height and place do not depend on the tag.
    Image.fill(Qt::white);
    DrawTagChips(*Painter, r, QStringLiteral("sun"), false, QString(), false, false);
    EXPECT_TRUE(CanvasTestNear(CanvasTestPixel(Image, 1, mid), AdjustLuminance(yellow, -30), 8));
    EXPECT_EQ(CanvasTestPixel(Image, 4, mid), yellow);
    EXPECT_TRUE(CanvasTestBetween(
        Image, QRect(4, top + 2, ChipWidth(QStringLiteral("sun")) - 8, ChipHeight() - 4), yellow, clBlack));
}

// The row is 300 wide, so r.right() is 299 and the chips end at 298. Blue, the last tag, ends
// there; red ends one blue chip and a gap of 3 before it, and the left end of the row stays empty.
TEST_F(CanvasDrawingTest, rightAlignedChipsEndAtTheRightEdgeWithTheLastTagRightmost) {
    TagColors.SetValue(QStringLiteral("red"), QString::number(clRed));
    TagColors.SetValue(QStringLiteral("blue"), QString::number(clBlue));
    const QRect r(0, 0, 300, 30);
    DrawTagChips(*Painter, r, QStringLiteral("red,blue"), true, QString(), false, false);
    const int mid = ChipTop(r) + ChipHeight() / 2;
    const int right = r.right() - 1; // the chip row is one pixel in
    EXPECT_EQ(CanvasTestPixel(Image, right - 3, mid), clBlue);
    EXPECT_EQ(CanvasTestPixel(Image, right + 1, mid), clWhite);
    const int redRight = right - ChipWidth(QStringLiteral("blue")) - 3;
    EXPECT_EQ(CanvasTestPixel(Image, redRight - 3, mid), clRed);
    // Two pixels past red's end is inside the gap, which must show the ground.
    EXPECT_EQ(CanvasTestPixel(Image, redRight + 2, mid), clWhite);
    EXPECT_EQ(CanvasTestPixel(Image, 3, mid), clWhite);
}

// The same tags must measure alike before anything is cached, while being drawn, and from the
// cache, or a caller that measures first would place the chips wrongly.
TEST_F(CanvasDrawingTest, chipWidthsFromTheCacheAndWithoutIt) {
    const QRect r(0, 0, 300, 30);
    const QString longTag = QStringLiteral("averyveryverylongtagname");
    const QString tags = QStringLiteral("a,") + longTag;
    const QFontMetrics fm(ChipFont(), &Image);
    // Each chip takes its text plus 15: 12 of room inside and 3 of gap. The first term reaches
    // that through ChipWidth, the second adds it directly.
    const int expected =
        ChipWidth(QStringLiteral("a")) + 3 + fm.horizontalAdvance(ShortenTagText(longTag)) + 15;
    EXPECT_EQ(DrawTagChips(*Painter, r, tags, false, QString(), true, false), expected);
    EXPECT_EQ(TagsCacheCount(), 0); // measuring draws nothing
    EXPECT_EQ(DrawTagChips(*Painter, r, tags, false, QString(), false, false), expected);
    // One entry for each of the two tags.
    EXPECT_EQ(TagsCacheCount(), 2);
    EXPECT_EQ(DrawTagChips(*Painter, r, tags, false, QString(), true, false), expected);
    // Without the cache the long tag is not shortened.
    EXPECT_EQ(DrawTagChips(*Painter, r, tags, false, QString(), true, true),
              fm.horizontalAdvance(QStringLiteral("a")) + 15 + fm.horizontalAdvance(longTag) + 15);
    // No tags and a row without width both answer 0, so a caller reserves no room for them.
    EXPECT_EQ(DrawTagChips(*Painter, r, QString(), false, QString(), false, false), 0);
    EXPECT_EQ(DrawTagChips(*Painter, QRect(0, 0, 0, 30), tags, false, QString(), false, false), 0);
}

// The text to mark belongs to a cached chip's identity: "alpha" plain and "alpha" with "alp"
// marked make two entries, and repeating either adds none. Drawing without the cache leaves the
// count as it was.
TEST_F(CanvasDrawingTest, markedAndUnmarkedChipsAreCachedApartAndTheCacheEmpties) {
    const QRect r(0, 0, 300, 30);
    DrawTagChips(*Painter, r, QStringLiteral("alpha"), false, QString(), false, false);
    DrawTagChips(*Painter, r, QStringLiteral("alpha"), false, QStringLiteral("alp"), false, false);
    EXPECT_EQ(TagsCacheCount(), 2);
    DrawTagChips(*Painter, r, QStringLiteral("alpha"), false, QStringLiteral("alp"), false, false);
    EXPECT_EQ(TagsCacheCount(), 2);
    DrawTagChips(*Painter, r, QStringLiteral("alpha"), false, QString(), false, true);
    EXPECT_EQ(TagsCacheCount(), 2);

    ClearTagsCache();
    EXPECT_EQ(TagsCacheCount(), 0);
    // Fills the cache again first, since a count of zero after the event would otherwise prove
    // nothing.
    DrawTagChips(*Painter, r, QStringLiteral("alpha"), false, QString(), false, false);
    TDBEvents::DoEvent(dbeStopThreads);
    EXPECT_EQ(TagsCacheCount(), 0);
    DrawTagChips(*Painter, r, QStringLiteral("alpha"), false, QString(), false, false);
    const QPalette before = QApplication::palette();
    QPalette changed = before;
    changed.setColor(QPalette::Button, QColor(10, 20, 30));
    QApplication::setPalette(changed);
    // The change of palette reaches the cache through events. Chips drawn with the old colours
    // must go, or they would be shown under the new palette.
    QCoreApplication::processEvents();
    EXPECT_EQ(TagsCacheCount(), 0);
    // The palette belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setPalette(before);
}

TEST_F(CanvasDrawingTest, toolbarCaptionUnderTheMouseAndTheActiveViewBar) {
    QToolButton button;
    button.setText(QStringLiteral("&Calendar"));
    button.setCheckable(true);
    button.resize(120, 30);
    EXPECT_EQ(ToolbarCaptionColor(&button), FromQColor(button.palette().color(QPalette::ButtonText)));
    // Sets the attribute directly, so no real mouse movement is needed for the hover colour. That
    // colour differs between the two themes, so it is read under both.
    button.setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(ToolbarCaptionColor(&button), RGBColor(49, 157, 213));
    Settings::Options::Theme = 1;
    EXPECT_EQ(ToolbarCaptionColor(&button), RGBColor(88, 184, 254));
    Settings::Options::Theme = 0;

    // A checked button gets a bar under its caption. The mouse attribute is still set, so the
    // caption itself is in the hover colour.
    button.setChecked(true);
    QImage picture(120, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setFont(Painter->font());
    PaintToolbarCaption(&button, p, QRect(0, 0, 120, 30));
    p.end();
    QFont bold = Painter->font();
    bold.setBold(true);
    // Measured in bold and without the ampersand, which marks the shortcut and is not drawn. The
    // bar must be exactly as wide as this text and centred with it.
    const int textWidth = QFontMetrics(bold, &picture).horizontalAdvance(QStringLiteral("Calendar"));
    const int left = (120 - textWidth) / 2;
    const TColor highlight = ColorToRGB(clHighlight);
    // The bar fills the last two rows of the 30; row 27 above it must still be white.
    for (int y : {28, 29}) {
        if (textWidth > 0) {
            EXPECT_EQ(CanvasTestPixel(picture, left, y), highlight);
            EXPECT_EQ(CanvasTestPixel(picture, left + textWidth - 1, y), highlight);
        }
        EXPECT_EQ(CanvasTestPixel(picture, left - 1, y), clWhite);
        EXPECT_EQ(CanvasTestPixel(picture, left + textWidth, y), clWhite);
    }
    EXPECT_EQ(CanvasTestPixel(picture, left, 27), clWhite);
    // The caption is drawn in the hover colour only.
    EXPECT_TRUE(CanvasTestBetween(picture, QRect(0, 0, 120, 27), clWhite, RGBColor(49, 157, 213)));
}

// Current is 1, so "Account" is done, "Servers" is at hand and "Done" is still to come. Only the
// last must be grey: a pixel there darker than 153, give or take 3, means it was drawn in the
// normal text colour.
TEST_F(CanvasDrawingTest, stepsAfterTheCurrentOneAreGrey) {
    QStandardItemModel model;
    for (const char* t : {"Account", "Servers", "Done"})
        model.appendRow(new QStandardItem(QString::fromLatin1(t)));
    TStepListDelegate delegate;
    delegate.Current = 1;
    QImage steps(200, 60, QImage::Format_RGB32);
    steps.fill(Qt::white);
    QPainter painter(&steps);
    for (int row = 0; row < 3; ++row) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, row * 20, 200, 20);
        option.font = Painter->font();
        delegate.paint(&painter, option, model.index(row, 0));
    }
    // Painting is ended before the pixels are read.
    painter.end();
    const TColor text = ColorToRGB(clWindowText);
    EXPECT_TRUE(CanvasTestBetween(steps, QRect(0, 0, 200, 20), ColorToRGB(clWindow), text));
    EXPECT_TRUE(
        CanvasTestBetween(steps, QRect(0, 40, 200, 20), ColorToRGB(clWindow), RGBColor(153, 153, 153)));
    // The text starts 24 pixels in.
    EXPECT_TRUE(CanvasTestBetween(steps, QRect(0, 0, 24, 60), ColorToRGB(clWindow), ColorToRGB(clWindow)));
}

TEST_F(CanvasDrawingTest, calendarComboEntryWithItsColourSquare) {
    TDB db;
    TCalendarList calendars(db);
    // The list takes ownership of the calendar and the plain pointer is kept for the model. The
    // list is declared before the model, so the pointer is good for as long as the model holds it.
    auto* calendar = static_cast<TCalendar*>(
        calendars.Add(std::make_unique<TCalendar>(calendars, TVexaItem::TForLoading{})));
    calendar->SetColor(clRed);
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Home")));
    model.appendRow(new QStandardItem(QStringLiteral("Account")));
    // Only the first entry carries a calendar. "Account" has none, so it must be drawn without a
    // square.
    model.setData(model.index(0, 0), QVariant::fromValue(calendar), ComboObjectRole);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    option.font = Painter->font();
    DrawCalendarComboItem(*Painter, option, model.index(0, 0));
    // The square: 4 in, 2 down, the item height less 4.
    EXPECT_EQ(CanvasTestPixel(Image, 4, 2), AdjustLuminance(clRed, -24));
    EXPECT_EQ(CanvasTestPixel(Image, 10, 10), clRed);
    // With a row 20 high the square is 16 wide and covers columns 4 to 19, so columns 3 and 20 are
    // the first on either side that show the window colour.
    EXPECT_EQ(CanvasTestPixel(Image, 20, 10), ColorToRGB(clWindow));
    EXPECT_EQ(CanvasTestPixel(Image, 3, 10), ColorToRGB(clWindow));
    option.rect = QRect(0, 20, 200, 20);
    DrawCalendarComboItem(*Painter, option, model.index(1, 0));
    // Checks the columns in front of the entry without a calendar: they hold nothing but the
    // window colour.
    EXPECT_TRUE(CanvasTestBetween(Image, QRect(0, 20, 4, 20), ColorToRGB(clWindow), ColorToRGB(clWindow)));
}

TEST_F(CanvasDrawingTest, categoryComboEntryInItsColour) {
    TCategory category;
    category.SetColor(RGBColor(0, 100, 0));
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Green")));
    // The variant holds only a pointer to the category on the stack, which is declared before the
    // model and so outlives it.
    model.setData(model.index(0, 0), QVariant::fromValue(&category), ComboObjectRole);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    option.font = Painter->font();
    DrawCategoryComboItem(*Painter, option, model.index(0, 0), true);
    EXPECT_EQ(CanvasTestPixel(Image, 1, 10), RGBColor(0, 100, 0));
    // The whole row is the category's colour with white text, so no pixel may be darker than the
    // fill or take on another hue.
    EXPECT_TRUE(CanvasTestBetween(Image, QRect(0, 0, 200, 20), RGBColor(0, 100, 0), clWhite));
}

} // namespace
