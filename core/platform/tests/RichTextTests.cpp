// The rich-text document model: native and plain-text round trips, the
// style sheet's search and clean-up, and refusal of damaged data.
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/platform/tests/RichTextFixtures.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTextDocument>

#include <functional>
#include <gtest/gtest.h>


#include "core/platform/tests/RichTextCases.h"

namespace {

// Style 2 of every case differs from style 0 in one property.
TRVContent StyledText(const std::function<void(TFontInfo&)>& Change) {
    TRVContent C;
    TFontInfo F;
    Change(F);
    // A new TRVContent already holds text styles 0 and 1, so this one is number 2.
    C.Style.TextStyles.push_back(F);
    // Plain text on both sides shows whether the style begins and ends at the right character.
    C.Body.push_back(rvfix::Para({rvfix::Text("plain "), rvfix::Text("styled", 2), rvfix::Text(" plain")}));
    return C;
}

// The paragraph sheet starts with one entry, so the changed style is number 1. The first paragraph
// stays on style 0 for contrast.
TRVContent StyledPara(const std::function<void(TParaInfo&)>& Change) {
    TRVContent C;
    TParaInfo P;
    Change(P);
    C.Style.ParaStyles.push_back(P);
    C.Body.push_back(rvfix::Para({rvfix::Text("first")}));
    C.Body.push_back(rvfix::Para({rvfix::Text("second")}, 1));
    return C;
}

// Level 0 is a bullet character in a symbol font and level 1 a decimal counter from 3, so one list
// covers both kinds of marker.
TRVListInfo TwoLevelList() {
    TRVListInfo L;
    L.StyleName = "Mixed";
    TRVListLevel A;
    A.FormatString = QString(QChar(0x25CF));
    A.FontName = "Symbol";
    A.FontCharset = 2;
    TRVListLevel B;
    B.ListType = rvlstDecimal;
    B.FormatString = "%1:s.";
    B.LeftIndent = 48;
    B.StartFrom = 3;
    L.Levels = {A, B};
    return L;
}

} // namespace

// Build expects a new content: the style numbers 1 and 2 and the list number 0 used below are
// right only if nothing was added to the sheet before.
std::vector<TRoundTripCase> RoundTripCases() {
    std::vector<TRoundTripCase> Cases = {
        {"empty", [](TRVContent&) {}},
        {"plainText", [](TRVContent& C) { C.Body.push_back(rvfix::Para({rvfix::Text("Hello, world")})); }},
        {"bold", [](TRVContent& C) { C = StyledText([](TFontInfo& F) { F.Style = rvfsBold; }); }},
        {"italicStrike", [](TRVContent& C) { C = StyledText([](TFontInfo& F) { F.Style = rvfsItalic | rvfsStrikeOut; }); }},
        {"underlineKindColour", [](TRVContent& C) { C = StyledText([](TFontInfo& F) {
             F.Style = rvfsUnderline; F.UnderlineType = rvutDashDotted; F.UnderlineColor = QColor(10, 20, 30); }); }},
        {"fontNameSize", [](TRVContent& C) { C = StyledText([](TFontInfo& F) { F.FontName = "Calibri"; F.SizeHalfPoints = 31; }); }},
        {"colours", [](TRVContent& C) { C = StyledText([](TFontInfo& F) { F.Color = QColor(200, 0, 0); F.BackColor = QColor(255, 255, 0, 128); }); }},
        {"shiftScaleSpacing", [](TRVContent& C) { C = StyledText([](TFontInfo& F) { F.VShift = -33; F.CharScale = 150; F.CharSpacing = 40; }); }},
        {"jumpProtection", [](TRVContent& C) { C = StyledText([](TFontInfo& F) { F.Jump = true; F.Protection = 5; }); }},
        {"nameNextTemplate", [](TRVContent& C) { C = StyledText([](TFontInfo& F) {
             F.StyleName = "Quote"; F.NextStyleNo = 0; F.StyleTemplateId = 7; F.Charset = 204; }); }},
        {"paraAlignIndents", [](TRVContent& C) { C = StyledPara([](TParaInfo& P) {
             P.Alignment = rvaJustify; P.FirstIndent = -12; P.LeftIndent = 30; P.RightIndent = 8; }); }},
        {"paraSpacing", [](TRVContent& C) { C = StyledPara([](TParaInfo& P) {
             P.SpaceBefore = 6; P.SpaceAfter = 9; P.LineSpacing = 150; P.LineSpacingType = rvlsPercent; }); }},
        {"paraBackgroundBorder", [](TRVContent& C) { C = StyledPara([](TParaInfo& P) {
             P.Background = QColor(1, 2, 3); P.Border.Style = 2; P.Border.Width = 3; P.Border.VisibleSides = 5; }); }},
        {"paraRightToLeft", [](TRVContent& C) { C = StyledPara([](TParaInfo& P) { P.BiDiMode = rvbdRightToLeft; }); }},
        {"paraNameTemplate", [](TRVContent& C) { C = StyledPara([](TParaInfo& P) {
             P.StyleName = "Heading"; P.NextParaNo = 0; P.StyleTemplateId = 3; P.Options = 2; P.Protection = 1; }); }},
        {"unicodeTabsBreaks", [](TRVContent& C) {
             // One run mixes a tab, a character outside the BMP, which takes two QChars, and a
             // U+2028 break, which must stay inside the paragraph instead of ending it.
             C.Body.push_back(rvfix::Para({rvfix::Text(QString::fromUtf8("tab\there \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D") +
                                         QChar(0x2028) + "next line")})); }},
        {"tagsOnText", [](TRVContent& C) {
             // The second tag holds braces, which delimit groups in RTF, so a writer of that
             // format has to escape them.
             C.Body.push_back(rvfix::Para({rvfix::Text("see "), rvfix::Text("link", 1, "vexa://db/notes/5"), rvfix::Text(" and "),
                                    rvfix::Text("web", 1, "https://example.org/?q={x}")})); }},
        {"lists", [](TRVContent& C) {
             C.Style.ListStyles.push_back(TwoLevelList());
             // Levels run 0, 1, 0, 1. Only item 2 has a start number, and it lies on the bullet
             // level, so the 5 has to be kept even where no counter shows it.
             for (int i = 0; i < 4; ++i) {
                 TRVBlockData B = rvfix::Para({rvfix::Text(QStringLiteral("item %1").arg(i))});
                 B.Para.ListNo = 0;
                 B.Para.ListLevel = i % 2;
                 B.Para.ListStart = i == 2 ? 5 : -1;
                 C.Body.push_back(B);
             } }},
        // Long enough for the writers to hand on their text in parts: list
        // items and characters outside the BMP fall on every kind of border.
        {"longListsWithEmoji", [](TRVContent& C) {
             C.Style.ListStyles.push_back(TwoLevelList());
             // Each text is its number, i % 37 letters and one to five emoji. The periods 37, 5
             // and 7 (the last for the list state) share no factor, so their combinations repeat
             // only after 37 * 5 * 7 = 1295 items.
             for (int i = 0; i < 2400; ++i) {
                 QString T = QStringLiteral("%1 ").arg(i) + QString(i % 37, QChar('a' + i % 26));
                 for (int k = 0; k <= i % 5; ++k) T += QString::fromUtf8("\xF0\x9F\x98\x80");
                 TRVBlockData B = rvfix::Para({rvfix::Text(T)});
                 // Every seventh paragraph, from 0 on, is outside the list. Of the others,
                 // remainders 2 and 5 go to level 1, and 1, 3, 4 and 6 to level 0.
                 if (i % 7 != 0) {
                     B.Para.ListNo = 0;
                     B.Para.ListLevel = i % 7 % 3 == 2 ? 1 : 0;
                 }
                 C.Body.push_back(B);
             } }},
        {"picturesHotspotCheckpoint", [](TRVContent& C) {
             // Pixel size and display size differ, so storing one in place of the other would
             // show.
             TRVItemData P = rvfix::Picture(rvfix::Png(3, 2, 0xFF336699), 30, 20);
             P.Picture.SpacingH = 5; P.Picture.SpacingV = 1; P.Picture.BorderWidth = 1;
             P.Picture.BorderColor = QColor(9, 9, 9); P.Picture.VAlign = rvvaAbsMiddle; P.Picture.Name = "pic";
             P.Tag = "17";
             TRVItemData H;
             H.Kind = rvikHotspot; H.Tag = "CHECKED"; H.Picture.ImageIndex = 1; H.Picture.HotImageIndex = 1;
             TRVItemData K;
             K.Kind = rvikCheckpoint; K.Name = "anchor one"; K.Tag = "3";
             // The same picture stands twice in a row with nothing between, and must come back as
             // two items.
             C.Body.push_back(rvfix::Para({H, rvfix::Text("task"), P, P}));
             C.Body.push_back(rvfix::Para({K, rvfix::Text("anchored")})); }},
        {"horizontalLine", [](TRVContent& C) {
             C.Body.push_back(rvfix::Para({rvfix::Text("above")}));
             // A line is a paragraph block without items that carries its own colour and width.
             TRVBlockData L;
             L.Para.IsLine = true; L.Para.LineColor = QColor(0, 128, 0); L.Para.LineWidth = 2;
             C.Body.push_back(L);
             C.Body.push_back(rvfix::Para({rvfix::Text("below")})); }},
        {"tableWithSpansAndProperties", [](TRVContent& C) {
             C.Body.push_back(rvfix::Para({rvfix::Text("before")}));
             TRVBlockData T = rvfix::Table(3, 3);
             T.Table->Info.BorderWidth = 2; T.Table->Info.CellSpacing = -1; T.Table->Info.CellPadding = 4;
             T.Table->Info.Width = -100; T.Table->Info.Color = QColor(240, 240, 240); T.Table->Info.HeadingRows = 1;
             T.Table->Info.Alignment = 1; T.Table->Info.VisibleSides = 3;
             // r0c0 spans two columns; r1c2 two rows.
             auto& Cells = T.Table->Cells;
             // Cells are stored row by row, so in this 3 by 3 table index 0 is r0c0 and index 5 is
             // r1c2.
             Cells[0].ColSpan = 2;
             Cells[5].RowSpan = 2;
             Cells[5].Info.Color = QColor(255, 0, 0); Cells[5].Info.VAlign = 2; Cells[5].Info.Width = 80;
             // Places covered by a span may have no cell of their own, or the loader would refuse
             // the table as overlapping. r0c1 lies under the first span and r2c2 under the second,
             // which leaves seven of nine cells.
             std::vector<TRVCellData> Kept;
             for (auto& Cell : Cells)
                 if (!(Cell.Row == 0 && Cell.Col == 1) && !(Cell.Row == 2 && Cell.Col == 2)) Kept.push_back(Cell);
             // Cells is a reference into the table of T, so this replaces the cells of the block
             // pushed next.
             Cells = Kept;
             C.Body.push_back(T);
             C.Body.push_back(rvfix::Para({rvfix::Text("after")})); }},
        {"nestedTables", [](TRVContent& C) {
             // Three levels deep: a 1 by 1 table in the last cell of a 1 by 2 table, itself in the
             // last cell of a 2 by 2 one. An empty paragraph follows each table, as in
             // QTextDocument, where a text block always comes after a table.
             TRVBlockData Outer = rvfix::Table(2, 2);
             TRVBlockData Inner = rvfix::Table(1, 2);
             Inner.Table->Cells[1].Body.push_back(rvfix::Table(1, 1));
             Inner.Table->Cells[1].Body.push_back(rvfix::Para({}));
             Outer.Table->Cells[3].Body.push_back(Inner);
             Outer.Table->Cells[3].Body.push_back(rvfix::Para({}));
             C.Body.push_back(rvfix::Para({rvfix::Text("x")}));
             C.Body.push_back(Outer);
             C.Body.push_back(rvfix::Para({})); }},
        {"styleTemplates", [](TRVContent& C) {
             // The case adds no text that refers to this template, so it shows that the sheet is
             // kept whole and not just the part in use.
             TRVStyleTemplate T;
             T.Id = 3; T.Name = "Heading 1"; T.ParentId = 1; T.Kind = 1; T.ValidTextProperties = 0x5;
             T.ValidParaProperties = 0x80; T.ShortCut = "Ctrl+Alt+1"; T.TextStyle.Style = rvfsBold;
             C.Style.StyleTemplates.push_back(T);
             C.Body.push_back(rvfix::Para({rvfix::Text("x")})); }},
        {"megabyte", [](TRVContent& C) {
             C.Style.TextStyles.push_back(TFontInfo{});
             C.Style.TextStyles.back().Style = rvfsBold;
             // 8000 paragraphs of 60 + 4 characters make 512,000 UTF-16 units, about a megabyte in
             // memory. The change of style in each one keeps runs from joining into one long text.
             for (int i = 0; i < 8000; ++i)
                 C.Body.push_back(rvfix::Para({rvfix::Text(QString(60, QChar('a' + i % 26))), rvfix::Text(QString(4, QChar(0x4E2D)), 2)}));
         }},
    };
    return Cases;
}

namespace {

// Holds no state; it exists to give TEST_P its parameter type.
class RichTextRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// Goes through a live document twice. The first pass must show the same content as was built, and
// the second, fed from the saved bytes, must save to exactly those bytes again.
TEST_P(RichTextRoundTrip, nativeBytesSurviveLoadAndSave) {
    TRVContent Original;
    GetParam().Build(Original);
    TRVDocument D;
    D.FromContent(Original);
    const TRVContent Shown = D.ToContent();
    // Normalized only after the document was filled, so D receives the content as built and its
    // output is compared with the normal form.
    RVNormalizeContent(Original);
    // Everything built reaches the live document and comes back.
    EXPECT_TRUE(Shown.Style == Original.Style);
    EXPECT_TRUE(Shown.Body == Original.Body);

    const QByteArray Bytes = RVSaveNative(Shown);
    // RTF data begins this way, so native data has to be distinct from it in its first bytes.
    EXPECT_FALSE(Bytes.startsWith("{\\rtf1"));
    TRVContent Loaded;
    ASSERT_TRUE(RVLoadNative(Bytes, Loaded));
    TRVDocument D2;
    D2.FromContent(Loaded);
    EXPECT_EQ(RVSaveNative(D2.ToContent()), Bytes);
}

// gtest accepts only letters, digits and underscores in these names and no duplicates, which binds
// the Name of each case.
INSTANTIATE_TEST_SUITE_P(Documents, RichTextRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A refused load must leave its target untouched: Target goes through every failed call and has to
// read "kept" at the end.
TEST(RichTextNative, damagedOrTruncatedDataIsRefusedWhole) {
    TRVContent C;
    RoundTripCases()[20].Build(C); // the table case
    const QByteArray Bytes = RVSaveNative(C);
    TRVContent Target;
    Target.Body.push_back(rvfix::Para({rvfix::Text("kept")}));
    // Every seventh position is tried. The checksum at the end is eight bytes long, so at least
    // one flip falls inside it, and i = 0 also tests empty input with the cut.
    for (qsizetype i = 0; i < Bytes.size(); i += 7) {
        QByteArray Bad = Bytes;
        // The XOR changes exactly one bit, so the byte differs whatever its value was.
        Bad[i] = char(Bad[i] ^ 0x20);
        EXPECT_FALSE(RVLoadNative(Bad, Target)) << "flipped byte " << i;
        EXPECT_FALSE(RVLoadNative(Bytes.left(i), Target)) << "cut at " << i;
    }
    EXPECT_EQ(RVSaveText(Target), "kept");
}

// RVSaveNative writes the checksum itself, so only a check of the content can refuse these. They
// are a text style, a paragraph style and a list that do not exist, a 2 by 2 table with three
// cells, a span laid over its neighbour, and a raw newline inside a run.
TEST(RichTextNative, wellSealedButInconsistentDataIsRefused) {
    const std::vector<std::function<void(TRVContent&)>> Faults = {
        [](TRVContent& C) { C.Body.push_back(rvfix::Para({rvfix::Text("x", 99)})); },
        [](TRVContent& C) { C.Body.push_back(rvfix::Para({rvfix::Text("x")}, 5)); },
        [](TRVContent& C) { TRVBlockData B = rvfix::Para({rvfix::Text("x")}); B.Para.ListNo = 3; C.Body.push_back(B); },
        [](TRVContent& C) { TRVBlockData T = rvfix::Table(2, 2); T.Table->Cells.pop_back(); C.Body.push_back(T); C.Body.push_back(rvfix::Para({})); },
        [](TRVContent& C) { TRVBlockData T = rvfix::Table(1, 2); T.Table->Cells[0].ColSpan = 2; C.Body.push_back(T); C.Body.push_back(rvfix::Para({})); },
        [](TRVContent& C) { C.Body.push_back(rvfix::Para({rvfix::Text("a\nb")})); },
    };
    // Saved straight from the content, with no TRVDocument in between, so the fault reaches the
    // loader as it was built.
    for (size_t i = 0; i < Faults.size(); ++i) {
        TRVContent C;
        Faults[i](C);
        TRVContent Out;
        EXPECT_FALSE(RVLoadNative(RVSaveNative(C), Out)) << "fault " << i;
    }
}

// Pages whose runs begin with U+FEFF (files with byte-order marks joined
// into one): stored and reopened, they keep their formatting.
TEST(RichTextNative, runsBeginningWithAByteOrderMarkKeepTheirPage) {
    const QChar Bom(0xFEFF);
    struct TCase {
        const char* Name;
        std::function<bool(TRVContent&)> Load;
        QString RunStart; // a run that must come back beginning like this
    };
    const std::vector<TCase> Cases = {
        {"plain text", [](TRVContent& C) { RVLoadText(QString("\n") + QChar(0xFEFF), C); return true; }, QString(Bom)},
        {"rtf", [](TRVContent& C) { return RVLoadRtf("{\\rtf1\\ansi a\\par \\u65279?b\\par}", C); }, QString(Bom) + "b"},
        {"rtf bold", [](TRVContent& C) { return RVLoadRtf("{\\rtf1\\ansi a\\par {\\b \\u65279?b}\\par}", C); }, QString(Bom) + "b"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRVContent Read;
        ASSERT_TRUE(Case.Load(Read));
        TRVDocument D;
        D.FromContent(Read);
        const TRVContent Shown = D.ToContent();
        // Guards the test itself: had the reader dropped the mark, the comparisons below would
        // pass without having tested it.
        bool Found = false;
        for (const TRVBlockData& B : Shown.Body)
            for (const TRVItemData& It : B.Para.Items) Found = Found || It.Text.startsWith(Case.RunStart);
        ASSERT_TRUE(Found) << RVSaveText(Shown).toStdString();
        // The native form (older pages, the clipboard) and RTF (stored pages).
        const QByteArray Native = RVSaveNative(Shown);
        TRVContent Back;
        ASSERT_TRUE(RVLoadNative(Native, Back));
        EXPECT_TRUE(Back.Style == Shown.Style);
        EXPECT_TRUE(Back.Body == Shown.Body);
        EXPECT_EQ(RVSaveNative(Back), Native);
        TRVContent FromRtf;
        ASSERT_TRUE(RVLoadRtf(RVSaveRtf(Shown), FromRtf));
        TRVDocument D2;
        D2.FromContent(FromRtf);
        // The RTF result passes through a live document, as the first content did, before the
        // bytes are compared; a difference in runs, styles or their numbering would show here.
        EXPECT_EQ(RVSaveNative(D2.ToContent()), Native);
    }
}

// A sealed document whose run is not UTF-8 (another writer's) loses only
// those characters, not the page.
TEST(RichTextNative, aRunThatIsNotUtf8CostsOnlyItsCharacters) {
    // Four bytes in place of "QQQQ": the Q's stay, the rest reads as U+FFFD.
    const std::vector<QByteArray> Cases = {"Q\xFFQQ", "QQ\xE4\xB8", "\xC3QQQ", "\xED\xA0\x80Q"};
    TRVContent C;
    TFontInfo Bold;
    Bold.Style = rvfsBold;
    C.Style.TextStyles.push_back(Bold);
    // A bold paragraph ahead of the bad run shows that the rest of the page and its style survive.
    C.Body.push_back(rvfix::Para({rvfix::Text("kept", 2)}));
    C.Body.push_back(rvfix::Para({rvfix::Text("QQQQ")}));
    const QByteArray Good = RVSaveNative(C);
    for (const QByteArray& Bytes : Cases) {
        SCOPED_TRACE(Bytes.toHex().toStdString());
        QByteArray Bad = Good;
        const qsizetype At = Bad.indexOf("QQQQ");
        ASSERT_GT(At, 10);
        // Four bytes take the place of four, so lengths stored in the data and the place of the
        // seal stay right.
        Bad.replace(At, 4, Bytes);
        // Sealed again, as the writer that made it would.
        const QByteArray Body = Bad.mid(10, Bad.size() - 18);
        // The data is ten bytes of header, the body, and the first eight bytes of the body's MD5.
        // Hence size - 18 above: of 100 bytes, the 82 from index 10 to 91 are hashed and the last
        // eight replaced.
        Bad.replace(Bad.size() - 8, 8, QCryptographicHash::hash(Body, QCryptographicHash::Md5).left(8));
        TRVContent Out;
        ASSERT_TRUE(RVLoadNative(Bad, Out));
        ASSERT_EQ(Out.Body.size(), 2u);
        EXPECT_EQ(Out.Body[0].Para.Items[0].Text, "kept");
        EXPECT_TRUE(Out.Style.TextStyles[size_t(Out.Body[0].Para.Items[0].StyleNo)].Bold());
        const QString Text = Out.Body[1].Para.Items[0].Text;
        EXPECT_TRUE(Text.contains(QChar(0xFFFD)));
        // How many U+FFFD appear is left open; what remains without them must be the Q's of the
        // input in number. fromLatin1 maps each byte to one character, so the pattern can drop the
        // bad ones.
        EXPECT_EQ(QString(Text).remove(QChar(0xFFFD)), QString::fromLatin1(Bytes).remove(QRegularExpression("[^Q]")));
    }
}

// The picture leaves no character behind, so the text on its two sides joins as "b c". A U+2028
// ends a line just as a paragraph does, and nothing follows the last line.
TEST(RichTextPlain, writesALinePerParagraphAndCellWithTabsKept) {
    TRVContent C;
    C.Body.push_back(rvfix::Para({rvfix::Text("a\tb"), rvfix::Picture(rvfix::Png(1, 1, 0xFF000000), 1, 1), rvfix::Text(" c")}));
    C.Body.push_back(rvfix::Table(1, 2));
    C.Body.push_back(rvfix::Para({rvfix::Text(QString("x") + QChar(0x2028) + "y")}));
    TRVDocument D;
    D.FromContent(C);
    EXPECT_EQ(RVSaveText(D.ToContent()), "a\tb c\r\nr0c0\r\nr0c1\r\nx\r\ny");
}

// The inputs already use CRLF, the line end the writer produces, so they can come back unchanged.
// Empty text, an empty line and tabs at both ends of a line must survive too.
TEST(RichTextPlain, textSurvivesLoadAndSave) {
    for (const QString& T : {QString(""), QString("one"), QString("one\r\ntwo\r\n\r\n\tthree\t"),
                            QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87\r\n\xF0\x9F\x98\x80")}) {
        TRVContent C;
        RVLoadText(T, C);
        TRVDocument D;
        D.FromContent(C);
        EXPECT_EQ(RVSaveText(D.ToContent()), T);
    }
    // A bare LF and a bare CR each count as a line end when read, and both are written as CRLF.
    TRVContent C;
    RVLoadText("lf\nonly\rcr", C);
    EXPECT_EQ(RVSaveText(C), "lf\r\nonly\r\ncr");
}

TEST(RichTextStyle, searchPrefersTheGivenStyleAndIgnoresNextStyle) {
    TRVStyle S;
    TFontInfo Bold;
    Bold.Style = rvfsBold;
    S.TextStyles.push_back(Bold);
    S.TextStyles.push_back(Bold);
    S.TextStyles.back().NextStyleNo = 0;
    // Bold stands at 2 and 3. With no preference the first match wins; 3 matches and is returned
    // as asked, although its NextStyleNo was changed; 0 does not match, so the search falls back
    // to 2.
    EXPECT_EQ(S.FindTextStyle(Bold), 2);
    EXPECT_EQ(S.FindTextStyle(Bold, 3), 3);
    EXPECT_EQ(S.FindTextStyle(Bold, 0), 2);
    TFontInfo Italic;
    Italic.Style = rvfsItalic;
    EXPECT_EQ(S.FindTextStyle(Italic), -1);
    // The first call appends the style at index 4 and the second finds it there, so the sheet ends
    // at five entries.
    EXPECT_EQ(S.FindOrAddTextStyle(Italic), 4);
    EXPECT_EQ(S.FindOrAddTextStyle(Italic), 4);
    EXPECT_EQ(S.TextStyles.size(), 5u);
}

TEST(RichTextStyle, deleteUnusedStylesKeepsStandardAndRenumbers) {
    TRVContent C;
    for (int i = 0; i < 4; ++i) {
        C.Style.TextStyles.push_back(TFontInfo{});
        C.Style.TextStyles.back().SizeHalfPoints = 30 + i; // styles 2..5
    }
    C.Style.TextStyles[4].NextStyleNo = 5; // used style 4 keeps 5
    C.Style.ParaStyles.push_back(TParaInfo{});
    C.Style.ParaStyles.push_back(TParaInfo{});
    C.Style.ParaStyles[2].LeftIndent = 9;
    // The body uses only text style 4 and paragraph style 2. Style 5 is reached through
    // NextStyleNo alone, so a clean-up that looked just at the text would leave that number
    // pointing nowhere.
    C.Body.push_back(rvfix::Para({rvfix::Text("a", 4)}, 2));
    TRVDocument D;
    D.FromContent(C);
    D.DeleteUnusedStyles();
    const TRVContent R = D.ToContent();
    // 0 and 1 are standard; 2 and 3 go; 4 becomes 2 and 5 becomes 3.
    ASSERT_EQ(R.Style.TextStyles.size(), 4u);
    // The size tells which style this was: old number 4 was made at i = 2, so it has 30 + 2 = 32.
    EXPECT_EQ(R.Style.TextStyles[2].SizeHalfPoints, 32);
    EXPECT_EQ(R.Style.TextStyles[2].NextStyleNo, 3);
    EXPECT_EQ(R.Body[0].Para.Items[0].StyleNo, 2);
    ASSERT_EQ(R.Style.ParaStyles.size(), 2u);
    // Unused paragraph style 1 goes and 2 takes its number; the indent of 9 below shows that it is
    // the right one.
    EXPECT_EQ(R.Body[0].Para.ParaNo, 1);
    EXPECT_EQ(R.Style.ParaStyles[1].LeftIndent, 9);
}

TEST(RichTextStyle, listStyleTextFormRoundTrips) {
    TRVListInfo L = TwoLevelList();
    L.StyleName = "My, \"quoted\" bullets";
    // Binary data in a level has to pass through the text form as well.
    L.Levels[0].Picture = rvfix::Png(2, 2, 0xFFFF0000);
    const QString Text = ListStyleToText(L);
    // The name holds a comma and quotes, so the whole field is put in quotes and each quote inside
    // it is doubled; otherwise the comma would end the field.
    EXPECT_TRUE(Text.startsWith("\"BLName=My, \"\"quoted\"\" bullets\","));
    TRVListInfo Back;
    ASSERT_TRUE(ListStyleFromText(Text, Back));
    EXPECT_TRUE(Back == L);
    // Empty text, counts of 0 and 10 with no levels given, and an unclosed quote are all refused,
    // and the list passed in must keep its old value.
    for (const QString& Bad : {QString(""), QString("BLCount=0"), QString("BLCount=10"), QString("x,y,\"")}) {
        TRVListInfo Kept = L;
        EXPECT_FALSE(ListStyleFromText(Bad, Kept)) << Bad.toStdString();
        EXPECT_TRUE(Kept == L);
    }
}

// The list of items is flat: a checkpoint, two runs, the table as a single item of kind -1, and
// one item for the empty paragraph. The text inside the cell is not among the five.
TEST(RichTextItems, numbersTagsAndKinds) {
    TRVContent C;
    TRVItemData K;
    K.Kind = rvikCheckpoint;
    K.Name = "a";
    C.Body.push_back(rvfix::Para({K, rvfix::Text("x", 0, "t1"), rvfix::Text("y", 1, "vexa://db/notes/1")}));
    C.Body.push_back(rvfix::Table(1, 1));
    C.Body.push_back(rvfix::Para({}));
    TRVDocument D;
    D.FromContent(C);
    const auto Items = D.Items();
    ASSERT_EQ(Items.size(), 5u);
    EXPECT_EQ(Items[0].Kind, rvikCheckpoint);
    // NewPara marks the first item of a paragraph, whatever its kind; the run after the checkpoint
    // does not have it, while an empty paragraph does.
    EXPECT_TRUE(Items[0].NewPara);
    EXPECT_EQ(Items[1].Tag, "t1");
    EXPECT_FALSE(Items[1].NewPara);
    EXPECT_EQ(Items[2].StyleNo, 1);
    EXPECT_EQ(Items[3].Kind, -1);
    ASSERT_NE(Items[3].Table, nullptr);
    EXPECT_TRUE(Items[4].NewPara);
    // Items were gathered before either change, and Items[2] is used after the tag of Items[1] was
    // set, so setting a tag must not shift the items behind it.
    TRVDocument::SetItemTag(D.Document(), Items[1], "t2");
    D.SetItemStyle(Items[2], 0);
    const TRVContent R = D.ToContent();
    EXPECT_EQ(R.Body[0].Para.Items[1].Tag, "t2");
    EXPECT_EQ(R.Body[0].Para.Items[2].StyleNo, 0);
}

} // namespace

// In the two symbol fonts 0xF0B7 means the same as 0xB7, and the font name is compared without
// regard to case. A code with no entry, such as 0x41 in Symbol, comes back unchanged, and in other
// fonts even 0xF0B7 is left alone.
TEST(RichTextListMarkers, symbolFontCodesShowAsUnicode) {
    struct TCase {
        const char* Font;
        char16_t Code, Shown;
    };
    const TCase Cases[] = {
        {"Symbol", 0xB7, 0x2022},    {"Symbol", 0xF0B7, 0x2022}, {"symbol", 0xA7, 0x2663},
        {"Symbol", 0xAE, 0x2192},    {"Symbol", 0x41, 0x41},     {"Wingdings", 0xA7, 0x25AA},
        {"Wingdings", 0xF0A7, 0x25AA}, {"Wingdings", 0x6C, 0x25CF}, {"Wingdings", 0x6F, 0x25A1},
        {"Wingdings", 0x76, 0x2756}, {"Wingdings", 0xD8, 0x27A2}, {"Wingdings", 0xFC, 0x2714},
        {"Wingdings", 0x30, 0x30},   {"Arial", 0xB7, 0xB7},      {"Arial", 0xF0B7, 0xF0B7},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(RVSymbolFontToUnicode(QString::fromLatin1(C.Font), QString(QChar(C.Code))), QString(QChar(C.Shown)))
            << C.Font << " " << int(C.Code);
}

// Letters wrap without doubling: (27 - 1) % 26 = 0, so 27 gives A and not AA. Roman numerals reach
// from 1 to 3999; 0, 4000 and -2 fall back to plain digits.
TEST(RichTextListMarkers, countersOfEveryKind) {
    struct TCase {
        int Type, N;
        const char* Text;
    };
    const TCase Cases[] = {
        {rvlstDecimal, 12, "12"},       {rvlstLowerAlpha, 1, "a"},     {rvlstUpperAlpha, 27, "A"},
        {rvlstUpperRoman, 1, "I"},      {rvlstUpperRoman, 4, "IV"},    {rvlstUpperRoman, 9, "IX"},
        {rvlstUpperRoman, 14, "XIV"},   {rvlstUpperRoman, 40, "XL"},   {rvlstUpperRoman, 1994, "MCMXCIV"},
        {rvlstUpperRoman, 3999, "MMMCMXCIX"}, {rvlstLowerRoman, 3, "iii"}, {rvlstLowerRoman, 49, "xlix"},
        {rvlstLowerRoman, 0, "0"},      {rvlstUpperRoman, 4000, "4000"}, {rvlstUpperRoman, -2, "-2"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(RVListCounterText(C.Type, C.N), QString::fromLatin1(C.Text)) << C.Type << " " << C.N;
    TRVListLevel L;
    L.ListType = rvlstLowerRoman;
    // The counter text takes the place of %0:s, and the brackets around it stay.
    L.FormatString = QStringLiteral("(%0:s)");
    EXPECT_EQ(RVListMarkerText(L, 7), QStringLiteral("(vii)"));
}
