// A font's CSS declarations: every property in its order, black left out,
// and family names that cannot break out of the declaration.
#include "ui/foundation/FontToCSS.h"

#include <QColor>
#include <QFont>
#include <gtest/gtest.h>

namespace {

TEST(FontToCSS, writesTheFontsPropertiesInOrder) {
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
    QFont Pixels = Make("Pix", 10, false, false, false, false);
    Pixels.setPixelSize(16);
    const std::vector<TCase> Cases = {
        {"plain black", Make("Arial", 10, false, false, false, false), Qt::black,
         "font-family:\"Arial\";font-size:10pt;"},
        {"everything", Make("Liberation Serif", 10.5, true, true, true, true), QColor(0x12, 0x34, 0x56),
         "font-family:\"Liberation Serif\";font-size:10.5pt;color:#123456;font-style:italic;font-weight:bold;"
         "text-decoration:line-through underline;"},
        {"underline only", Make("A", 9, false, false, false, true), QColor(), "font-family:\"A\";font-size:9pt;text-decoration:underline;"},
        {"strike only", Make("A", 9, false, false, true, false), Qt::red,
         "font-family:\"A\";font-size:9pt;color:#FF0000;text-decoration:line-through;"},
        {"pixel size", Pixels, Qt::black, "font-family:\"Pix\";font-size:12pt;"},
        {"hostile family", Make("X\"; background:url(http://h/)</style>", 8, false, false, false, false), Qt::black,
         "font-family:\"X background:url(http://h/)/style\";font-size:8pt;"},
    };
    for (const TCase& Case : Cases) EXPECT_EQ(FontToCSS(Case.Font, Case.Color).toStdString(), std::string(Case.Want)) << Case.Name;
}

} // namespace
