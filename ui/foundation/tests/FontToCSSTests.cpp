// A font's CSS declarations: every property in its order, black left out,
// and family names that cannot break out of the declaration.
#include "ui/foundation/FontToCSS.h"

#include <QColor>
#include <QFont>
#include <gtest/gtest.h>

namespace {

TEST(FontToCSS, writesTheFontsPropertiesInOrder) {
    // One row per case: the font and colour to convert and the exact text expected, so a changed
    // order or blank fails too.
    struct TCase {
        const char* Name;
        QFont Font;
        QColor Color;
        const char* Want;
    };
    auto Make = [](const char* Family, double Points, bool Italic, bool Bold, bool Strike, bool Under) {
        QFont F;
        F.setFamily(QString::fromLatin1(Family));
        F.setPointSizeF(Points);
        F.setItalic(Italic);
        F.setBold(Bold);
        F.setStrikeOut(Strike);
        F.setUnderline(Under);
        return F;
    };
    // In QFont a pixel size replaces the point size, so the size has to be converted: 16 px at 96
    // px per inch is 16 * 72 / 96 = 12pt.
    QFont Pixels = Make("Pix", 10, false, false, false, false);
    Pixels.setPixelSize(16);
    // Black and an invalid colour both write no COLOR. Underline alone leaves a blank after the
    // colon, the same blank that parts it from line-through. In the last row the quote, the
    // semicolon and the angle brackets are dropped from the family.
    const std::vector<TCase> Cases = {
        {"plain black", Make("Arial", 10, false, false, false, false), Qt::black,
         "FONT-FAMILY:arial,sans-serif;FONT-SIZE:10pt;"},
        {"everything", Make("Times New Roman", 10.5, true, true, true, true), QColor(0x12, 0xAB, 0x56),
         "FONT-FAMILY:times new roman,serif;FONT-SIZE:10.5pt;COLOR:#12ab56;FONT-STYLE:italic;FONT-WEIGHT:bold;"
         "TEXT-DECORATION:line-through underline;"},
        {"underline only", Make("Georgia", 9, false, false, false, true), QColor(),
         "FONT-FAMILY:georgia,serif;FONT-SIZE:9pt;TEXT-DECORATION: underline;"},
        {"strike only", Make("serif", 9, false, false, true, false), Qt::red,
         "FONT-FAMILY:serif;FONT-SIZE:9pt;COLOR:#ff0000;TEXT-DECORATION:line-through;"},
        {"pixel size", Pixels, Qt::black, "FONT-FAMILY:pix,sans-serif;FONT-SIZE:12pt;"},
        {"hostile family", Make("X\"; background:url(http://h/)</style>", 8, false, false, false, false), Qt::black,
         "FONT-FAMILY:x background:url(http://h/)/style,sans-serif;FONT-SIZE:8pt;"},
    };
    for (const TCase& Case : Cases) EXPECT_EQ(FontToCSS(Case.Font, Case.Color).toStdString(), std::string(Case.Want)) << Case.Name;
}

TEST(FontToCSS, familiesGetTheirGenericFallback) {
    // Names are matched regardless of case. A generic name gets no second fallback, an unlisted
    // family gets sans-serif, and an empty name still keeps the comma.
    const std::pair<const char*, const char*> Families[] = {
        {"Georgia", "georgia,serif"},     {"GARAMOND", "garamond,serif"}, {"Times New Roman", "times new roman,serif"},
        {"serif", "serif"},               {"Sans-Serif", "sans-serif"},   {"Segoe UI", "segoe ui,sans-serif"},
        {"", ",sans-serif"},
    };
    // The name is added to the message so that a failure tells which row it came from.
    for (const auto& [Name, Want] : Families)
        EXPECT_EQ(CSSFontFamily(QString::fromLatin1(Name)).toStdString(), std::string(Want)) << Name;
}

} // namespace
