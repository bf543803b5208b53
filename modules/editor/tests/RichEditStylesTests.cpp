// The style set file and the records of the older style files, built byte
// by byte here.
#include "modules/editor/RichEditStyles.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using namespace RichEditStyles;

// One record of an older layout, the fields at their offsets.
struct OlderRecordBytes {
    // Zero filled at exactly one record's size, so a field a test leaves out reads as zero and two
    // buffers joined give two records in a row.
    QByteArray B;
    explicit OlderRecordBytes(TOlderLayout layout) : B(OlderRecordSize(layout), '\0') {}
    // Values are written little-endian whatever the host's byte order. Nothing checks the offset,
    // so all four bytes must lie inside the record.
    void I32(int at, qint32 v) { qToLittleEndian<qint32>(v, B.data() + at); }
    void U16(int at, quint16 v) { qToLittleEndian<quint16>(v, B.data() + at); }
    void Byte(int at, quint8 v) { B[at] = char(v); }
    // The font name is a length byte at offset 0 and then one byte per character with no
    // terminator: "Caf\x80 Sans" stores 9 and nine bytes.
    void Font(const QByteArray& ansi) {
        B[0] = char(ansi.size());
        for (int i = 0; i < ansi.size(); ++i)
            B[1 + i] = ansi[i];
    }
    // Names are UTF-16 units of two bytes each. A short name leaves zeros behind it; one of
    // `units` or more is cut there and has no terminator.
    void Name(int at, const QString& name, int units) {
        for (int i = 0; i < std::min<int>(units, name.size()); ++i)
            U16(at + 2 * i, name[i].unicode());
    }
};

// Each field gets a value of its own where it can, with negative, odd and translucent ones among
// them, so a field that is dropped, swapped or rounded on the way through the text makes the
// comparison fail.
TEST(RichEditStylesFile, aSetSavedReadsBackEqualInEveryPropertyAndShortcut) {
    std::vector<TRVStyleTemplate> set;
    TRVStyleTemplate t;
    t.Id = 7;
    t.Name = QStringLiteral("Überschrift \"1\"");
    t.ParentId = 3;
    t.NextId = 9;
    t.Kind = 0;
    t.ShortCut = QStringLiteral("Ctrl+Alt+1");
    t.ValidTextProperties = ProgramTextProperties;
    // Bits 63 and 0 are both set; a double has 53 bits of precision and would lose the low one.
    t.ValidParaProperties = 0x8000000000000001ull; // beyond a JSON number's exact range
    t.TextStyle.FontName = QStringLiteral("Calibri");
    t.TextStyle.SizeHalfPoints = 33;
    t.TextStyle.Style = rvfsBold | rvfsStrikeOut;
    t.TextStyle.UnderlineType = rvutDashed;
    t.TextStyle.UnderlineColor = QColor(1, 2, 3);
    t.TextStyle.Color = QColor(10, 20, 30, 200);
    t.TextStyle.BackColor = QColor(40, 50, 60);
    t.TextStyle.VShift = -33;
    t.TextStyle.CharScale = 120;
    t.TextStyle.CharSpacing = 15;
    t.TextStyle.Charset = 2;
    t.TextStyle.StyleTemplateId = 7;
    t.ParaStyle.Alignment = rvaCenter;
    t.ParaStyle.FirstIndent = -12;
    t.ParaStyle.LeftIndent = 40;
    t.ParaStyle.RightIndent = 41;
    t.ParaStyle.SpaceBefore = 10;
    t.ParaStyle.SpaceAfter = 8;
    t.ParaStyle.LineSpacing = 150;
    t.ParaStyle.LineSpacingType = rvlsLineHeightAtLeast;
    t.ParaStyle.Background = QColor(255, 238, 128);
    t.ParaStyle.Border.Style = 2;
    t.ParaStyle.Border.Color = QColor(9, 9, 9);
    set.push_back(t);
    // The second template leaves most fields at their initial values, which have to survive the
    // trip too.
    TRVStyleTemplate def;
    def.Id = 1;
    def.Name = DefaultStyleName();
    def.ValidTextProperties = DefaultTextProperties;
    set.push_back(def);

    std::vector<TRVStyleTemplate> back;
    QString error;
    ASSERT_TRUE(ReadSet(WriteSet(set), back, &error)) << error.toStdString();
    ASSERT_EQ(back.size(), set.size());
    EXPECT_TRUE(back[0] == set[0]);
    EXPECT_TRUE(back[1] == set[1]);
    EXPECT_TRUE(WriteSet(set).startsWith("{"));
}

// The cases are empty input, broken JSON, an array in place of an object, another format name and
// a later version. A failed read must give an error text and leave the caller's set as it was.
TEST(RichEditStylesFile, dataThatDoesNotParseOrComesFromANewerVersionIsRefused) {
    std::vector<TRVStyleTemplate> kept(1);
    kept[0].Name = QStringLiteral("kept");
    QByteArray newer = WriteSet(kept);
    // The replacement matches the exact spacing WriteSet puts after the colon. With other spacing
    // it would change nothing, and the still valid data would be read.
    newer.replace("\"version\": 1", "\"version\": 99");
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("{not json"), QByteArray("[1,2]"),
          QByteArray("{\"format\":\"other\",\"version\":1,\"templates\":[]}"), newer}) {
        QString error;
        EXPECT_FALSE(ReadSet(bad, kept, &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].Name, QStringLiteral("kept"));
    }
}

// Every layout gets one ordinary record, one with values out of range and 100 bytes of a third,
// and must give exactly two records.
TEST(RichEditStylesOlder, eachLayoutReadsItsFieldsShortcutsAndNamesAndDropsAPartialRecord) {
    struct Case {
        TOlderLayout layout;
        // paraAt is where the paragraph fields begin, nameUnits the length of the name field in
        // UTF-16 units. A shortcutAt of -1 marks a layout that stores no shortcut.
        int paraAt, nameAt, nameUnits, shortcutAt;
    };
    // In Styles3 the last paragraph field sits at 324, the shortcut follows at 328 and the name at
    // 330. Styles1 has no shortcut, so its name starts at 314, where Styles2 keeps the shortcut.
    const Case cases[] = {{TOlderLayout::Styles3, 292, 330, 257, 328},
                          {TOlderLayout::Styles2, 284, 316, 256, 314},
                          {TOlderLayout::Styles1, 284, 314, 257, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.layout));
        OlderRecordBytes r(c.layout);
        r.Font(QByteArray("Caf\x80 Sans"));
        // Older records count whole points, the template half points: 14 is read as 28.
        r.I32(256, 14);
        r.I32(260, 0x0000FF);   // red as 0x00BBGGRR
        r.I32(264, 0x1FFFFFFF); // no background
        r.Byte(268, 1);
        r.Byte(269, 1 | 2);
        r.I32(272, 30);
        r.I32(276, 90);
        r.I32(280, 4);
        r.I32(c.paraAt, -10);
        r.I32(c.paraAt + 4, 30);
        r.I32(c.paraAt + 8, 5);
        r.I32(c.paraAt + 12, 6);
        r.I32(c.paraAt + 16, 7);
        r.Byte(c.paraAt + 20, rvaRight);
        r.I32(c.paraAt + 24, 150);
        r.Byte(c.paraAt + 28, rvlsPercent);
        // Styles3 alone has an underline type and colour, at 284 and 288. They push its paragraph
        // fields from 284 to 292.
        if (c.layout == TOlderLayout::Styles3) {
            r.Byte(284, rvutDotted);
            r.I32(288, 0x00FF00);
            r.I32(324, 0xFF0000);
        }
        if (c.shortcutAt >= 0) r.U16(c.shortcutAt, 0x4000 | 'Q');
        r.Name(c.nameAt, QStringLiteral("Mine"), c.nameUnits);

        // A second record of absurd values and a name that fills its field.
        OlderRecordBytes odd(c.layout);
        // None of these may reach the document as they are: the size and indent are limited, and
        // the unknown alignment and spacing type fall back to left and percent.
        odd.I32(256, 100000);
        odd.I32(c.paraAt + 4, 999999);
        odd.Byte(c.paraAt + 20, 17);
        odd.Byte(c.paraAt + 28, 200);
        odd.Name(c.nameAt, QString(300, u'x'), c.nameUnits);

        const QByteArray data = r.B + odd.B + r.B.left(100);
        const std::vector<TOlderRecord> recs = ReadOlder(data, c.layout);
        ASSERT_EQ(recs.size(), 2u);
        const TOlderRecord& a = recs[0];
        // Byte 0x80 is the euro sign in Windows-1252, so the name has to be decoded with that code
        // page and not as Latin-1 or UTF-8.
        EXPECT_EQ(a.Text.FontName, QString::fromUtf8("Caf\u20AC Sans"));
        EXPECT_EQ(a.Text.SizeHalfPoints, 28);
        EXPECT_EQ(a.Text.Color, QColor(255, 0, 0));
        EXPECT_FALSE(a.Text.BackColor.isValid());
        EXPECT_EQ(a.Text.Style, rvfsBold | rvfsItalic);
        EXPECT_EQ(a.Text.VShift, 30);
        EXPECT_EQ(a.Text.CharScale, 90);
        EXPECT_EQ(a.Text.CharSpacing, 4);
        EXPECT_EQ(a.Para.FirstIndent, -10);
        EXPECT_EQ(a.Para.LeftIndent, 30);
        EXPECT_EQ(a.Para.RightIndent, 5);
        EXPECT_EQ(a.Para.SpaceBefore, 6);
        EXPECT_EQ(a.Para.SpaceAfter, 7);
        EXPECT_EQ(a.Para.Alignment, rvaRight);
        EXPECT_EQ(a.Para.LineSpacing, 150);
        EXPECT_EQ(a.Name, QStringLiteral("Mine"));
        EXPECT_EQ(a.ShortCut, c.shortcutAt >= 0 ? 0x4000 | 'Q' : 0);
        if (c.layout == TOlderLayout::Styles3) {
            EXPECT_EQ(a.Text.UnderlineType, rvutDotted);
            EXPECT_EQ(a.Text.UnderlineColor, QColor(0, 255, 0));
            EXPECT_EQ(a.Para.Background, QColor(0, 0, 255));
        }
        const TOlderRecord& b = recs[1];
        // With no terminator in the field, the reader has to stop at the field's width.
        EXPECT_EQ(b.Name, QString(c.nameUnits, u'x'));
        EXPECT_LE(b.Text.SizeHalfPoints, 1638 * 2);
        EXPECT_LE(b.Para.LeftIndent, 2000);
        EXPECT_EQ(b.Para.Alignment, rvaLeft);
        EXPECT_EQ(b.Para.LineSpacingType, rvlsPercent);
    }
    EXPECT_TRUE(ReadOlder(QByteArray(), TOlderLayout::Styles2).empty());
}

// Ids count up from the second argument, 2 to 9 here. The given names go to the first styles in
// order, and the third has an empty name because just two were passed.
TEST(RichEditStylesDefaults, theEightStylesOfAFirstStart) {
    const auto set = DefaultTemplates({QStringLiteral("H1"), QStringLiteral("H2")}, 2);
    ASSERT_EQ(set.size(), 8u);
    EXPECT_EQ(set[0].Id, 2);
    EXPECT_EQ(set[7].Id, 9);
    EXPECT_EQ(set[1].Name, QStringLiteral("H2"));
    EXPECT_TRUE(set[2].Name.isEmpty());
    EXPECT_EQ(set[0].TextStyle.Color, QColor(51, 102, 255));
    EXPECT_EQ(set[0].TextStyle.SizeHalfPoints, 32);
    EXPECT_EQ(set[0].ParaStyle.SpaceBefore, 12);
    EXPECT_EQ(set[3].TextStyle.Color, QColor(128, 128, 128));
    EXPECT_EQ(set[5].TextStyle.Style, rvfsBold);
    EXPECT_EQ(set[6].ParaStyle.Alignment, rvaCenter);
    EXPECT_EQ(set[6].ParaStyle.LeftIndent, 40);
    EXPECT_EQ(set[6].ParaStyle.RightIndent, 40);
    EXPECT_EQ(set[7].ParaStyle.LeftIndent, 30);
    for (const TRVStyleTemplate& t : set) {
        EXPECT_EQ(t.TextStyle.FontName, QStringLiteral("Calibri"));
        EXPECT_EQ(t.ValidTextProperties, ProgramTextProperties);
        EXPECT_EQ(t.ValidParaProperties, ProgramParaProperties);
        EXPECT_EQ(t.Kind, 0);
    }
}

} // namespace
