// The HTML pieces and sizes of the mass mail editor.

#include "exchange/reports/massmail/MassMailEditing.h"

#include <QColor>
#include <gtest/gtest.h>

namespace {

TEST(MassMailEditing, tablesSplitTheWidthIntoWholeCells) {
    struct Case {
        int Rows, Cols, Width;
        bool Percent;
        const char* Expected;
    };
    const Case Cases[] = {
        {2, 4, 100, true,
         "<table border=1 cellspacing=0 cellpadding=2 width=100%>"
         "<tr><td width=25%></td><td width=25%></td><td width=25%></td><td width=25%></td></tr>"
         "<tr><td width=25%></td><td width=25%></td><td width=25%></td><td width=25%></td></tr></table>"},
        {1, 3, 100, true,
         "<table border=1 cellspacing=0 cellpadding=2 width=100%>"
         "<tr><td width=33%></td><td width=33%></td><td width=33%></td></tr></table>"},
        {1, 2, 301, false,
         "<table border=1 cellspacing=0 cellpadding=2 width=301><tr><td width=150></td><td width=150></td></tr></table>"},
        {0, 3, 100, true, ""},
        {3, 0, 100, true, ""},
    };
    for (const Case& c : Cases)
        EXPECT_EQ(MassMailTableHTML(c.Rows, c.Cols, c.Width, c.Percent), QString::fromUtf8(c.Expected))
            << c.Rows << "x" << c.Cols;
}

TEST(MassMailEditing, picturesAreKnownByTheirExtensionInAnyCase) {
    for (const char* Path : {"/a/b.bmp", "x.DIB", "x.wmf", "x.art", "x.Ico", "x.jpg", "x.JPEG", "x.jpe", "x.jfif",
                             "x.png", "/tmp/dir.d/x.GIF"})
        EXPECT_TRUE(IsMassMailPictureFile(QString::fromUtf8(Path))) << Path;
    for (const char* Path : {"x.svg", "x.png.txt", "png", "/tmp/pic.png/readme", "x.", "", "x.tiff"})
        EXPECT_FALSE(IsMassMailPictureFile(QString::fromUtf8(Path))) << Path;
}

TEST(MassMailEditing, symbolsAndEmojiAreCharacterReferencesInTheirFace) {
    EXPECT_EQ(MassMailSymbolHTML(QStringLiteral("Symbol"), 167), QStringLiteral("<font face=\"Symbol\">&#167;</font>"));
    EXPECT_EQ(MassMailSymbolHTML(QStringLiteral("A\"><script>"), 65),
              QStringLiteral("<font face=\"A&quot;&gt;&lt;script&gt;\">&#65;</font>"));
    struct Case {
        const char* Name;
        const char* Expected;
    };
    const Case Cases[] = {
        {"0001_1f600", "<font face=\"Segoe UI Emoji\">&#128512;</font>"},
        {"0002_263a", "<font face=\"Segoe UI Emoji\">&#9786;</font>"},
        // An odd number of digits: "0" in front, the same code point.
        {"0003_2a", "<font face=\"Segoe UI Emoji\">&#42;</font>"},
        {"0004", ""},
        {"0005_", ""},
        {"0006_zz", ""},
    };
    for (const Case& c : Cases)
        EXPECT_EQ(MassMailEmojiHTML(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Expected)) << c.Name;
}

TEST(MassMailEditing, proportionalSizeKeepsTheDraggedArea) {
    EXPECT_EQ(ProportionalPictureSize(QSize(300, 300), QSize(200, 100)), QSize(424, 212));
    EXPECT_EQ(ProportionalPictureSize(QSize(200, 100), QSize(200, 100)), QSize(200, 100));
    EXPECT_EQ(ProportionalPictureSize(QSize(50, 200), QSize(100, 100)), QSize(100, 100));
    EXPECT_EQ(ProportionalPictureSize(QSize(120, 80), QSize(0, 0)), QSize(120, 80));
}

TEST(MassMailEditing, modeSwitchBodiesHoldTheTextAsOneBlockWithItsLineBreaks) {
    const QString css = QStringLiteral("FONT-FAMILY:arial,sans-serif;FONT-SIZE:10pt;");
    EXPECT_EQ(MassMailEditorBody(QStringLiteral("a\r\nb <c>"), false, css, QColor(0, 0, 0)),
              QStringLiteral("<body bgcolor=\"white\"><div style=\"FONT-FAMILY:arial,sans-serif;FONT-SIZE:10pt;\">"
                             "a<br>b &lt;c&gt;</div></body>"));
    EXPECT_EQ(MassMailEditorBody(QStringLiteral("a\nb"), true, css, QColor(16, 32, 255)),
              QStringLiteral("<body bgcolor=\"window\"><div style=\"FONT-SIZE:small;FONT-FAMILY:'Courier New';"
                             "COLOR:#1020ff\">a<br>b</div></body>"));
    EXPECT_EQ(MailFontDivHTML(css, QStringLiteral("&nbsp;")),
              QStringLiteral("<div style=\"FONT-FAMILY:arial,sans-serif;FONT-SIZE:10pt;\">&nbsp;</div>"));
}

TEST(MassMailEditing, onlyTheBareEmptyBlockCountsAsEmptied) {
    EXPECT_TRUE(IsEmptiedMassMailBody(QStringLiteral("<div>&nbsp;</div>")));
    EXPECT_TRUE(IsEmptiedMassMailBody(QStringLiteral("<DIV>&nbsp;</DIV>")));
    EXPECT_FALSE(IsEmptiedMassMailBody(QStringLiteral("<div style=\"FONT-SIZE:10pt\">&nbsp;</div>")));
    EXPECT_FALSE(IsEmptiedMassMailBody(QStringLiteral("<div>a</div>")));
    EXPECT_FALSE(IsEmptiedMassMailBody(QString()));
}

} // namespace
