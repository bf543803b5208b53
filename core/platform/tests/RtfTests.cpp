// RTF: our own pages come back exactly, what other writers produce reads
// into the expected document, and bad input ends quickly with a consistent
// document.
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/platform/tests/RichTextCases.h"
#include "core/platform/tests/RichTextFixtures.h"
#include "core/platform/tests/RtfChecker.h"

#include <ctime>

#include <gtest/gtest.h>


namespace {

// Tags that RTF does not carry: pictures' and checkpoints'.
void RtfTestDropTags(TRVBody& B) {
    // Tables nest through their cells' bodies, so the function calls itself for each cell and
    // reaches pictures at any depth.
    for (TRVBlockData& X : B) {
        if (X.IsTable) { for (auto& C : X.Table->Cells) RtfTestDropTags(C.Body); continue; }
        for (TRVItemData& It : X.Para.Items)
            if (It.Kind == rvikPicture || It.Kind == rvikCheckpoint) It.Tag.clear();
    }
}

// Sends the content through a document object and back. Both sides of a comparison take this way,
// so what the document changes on loading is changed in both, and a difference left over comes
// from the RTF.
TRVContent RtfTestShown(const TRVContent& C) {
    TRVDocument D;
    D.FromContent(C);
    return D.ToContent();
}

class RtfRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// The result is compared twice: by its native form, which shows what reading lost or added, and by
// writing the RTF again, which must give the same bytes. The tags are dropped before the writing,
// as Back could not have them and the native forms would differ.
TEST_P(RtfRoundTrip, ourRtfComesBackAsTheSameDocument) {
    TRVContent Original;
    GetParam().Build(Original);
    TRVContent Shown = RtfTestShown(Original);
    RtfTestDropTags(Shown.Body);
    const QByteArray Rtf = RVSaveRtf(Shown);
    EXPECT_EQ(RtfStructureProblem(Rtf), QString());
    TRVContent Loaded;
    ASSERT_TRUE(RVLoadRtf(Rtf, Loaded));
    const TRVContent Back = RtfTestShown(Loaded);
    EXPECT_EQ(RVSaveNative(Back), RVSaveNative(Shown));
    EXPECT_EQ(RVSaveRtf(Back), Rtf);
}

INSTANTIATE_TEST_SUITE_P(Documents, RtfRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RtfWriter, linksAreFieldsWithEscapedTargets) {
    TRVContent C;
    const QString Target = QString::fromUtf8("vexa://db/notes/1?t=\"{x}\"&n=\xC3\xA9\xE4\xB8\xAD%20");
    C.Body.push_back(rvfix::Para({rvfix::Text("link", 1, Target)}));
    const QByteArray Rtf = RVSaveRtf(RtfTestShown(C));
    EXPECT_TRUE(Rtf.contains("{\\field{\\*\\fldinst HYPERLINK \"vexa://db/notes/1?t=%22\\{x\\}%22&n=\\u233 ?\\u20013 ?\\u37 ?20\"}{\\fldrslt"))
        << Rtf.constData();
    TRVContent Back;
    ASSERT_TRUE(RVLoadRtf(Rtf, Back));
    EXPECT_EQ(Back.Body[0].Para.Items[0].Tag, Target);
    EXPECT_TRUE(Back.Style.TextStyles[size_t(Back.Body[0].Para.Items[0].StyleNo)].Jump);
}

TEST(RtfWriter, hooksSeeItemsAndLinks) {
    TRVContent C;
    C.Body.push_back(rvfix::Para({rvfix::Text("a"), rvfix::Text("b", 1, "https://x.test/"), rvfix::Picture(rvfix::Png(2, 2, 0xFF000000), 2, 2)}));
    TRVIOHooks H;
    int Pictures = 0;
    // Clearing DoDefault makes Out stand in place of the picture; the other items keep DoDefault
    // as it came and are written as usual.
    H.SaveItem = [&](TRVItemData& It, TRVSaveFormat F, QString& Out, bool& DoDefault) {
        EXPECT_EQ(F, rvsfRTF);
        if (It.Kind == rvikPicture) { ++Pictures; Out = "{\\*\\mine}"; DoDefault = false; }
    };
    // The written target ends in #w and the reading hook adds #r, so the tag expected at the end
    // shows that each ran once, in this order.
    H.WriteHyperlink = [](int, const TRVItemData&, TRVSaveFormat, QString& T, QString&) { T += "#w"; };
    const QByteArray Rtf = RVSaveRtf(RtfTestShown(C), H);
    EXPECT_EQ(Pictures, 1);
    EXPECT_TRUE(Rtf.contains("{\\*\\mine}"));
    TRVIOHooks R;
    R.ReadHyperlink = [](QString& T) { T += "#r"; };
    TRVContent Back;
    ASSERT_TRUE(RVLoadRtf(Rtf, Back, R));
    EXPECT_EQ(Back.Body[0].Para.Items[1].Tag, "https://x.test/#w#r");
}

TEST(RtfWriter, searchMarkStylesAreNeverWritten) {
    TRVContent C;
    TFontInfo Mark;
    Mark.BackColor = QColor(255, 255, 0);
    Mark.StyleName = "MS_0";
    Mark.NextStyleNo = 0;
    C.Style.TextStyles.push_back(Mark);
    // The marked run is written in the style named by NextStyleNo, 0, which is also the style of
    // the rest. The two runs therefore come back joined as one item, and neither the mark's style
    // nor its background is in the RTF.
    C.Body.push_back(rvfix::Para({rvfix::Text("found", 2), rvfix::Text(" rest")}));
    const QByteArray Rtf = RVSaveRtf(RtfTestShown(C));
    EXPECT_FALSE(Rtf.contains("\\cs12"));
    EXPECT_FALSE(Rtf.contains("\\chcbpat"));
    TRVContent Back;
    ASSERT_TRUE(RVLoadRtf(Rtf, Back));
    ASSERT_EQ(Back.Body[0].Para.Items.size(), 1u);
    EXPECT_EQ(Back.Body[0].Para.Items[0].Text, "found rest");
    EXPECT_EQ(Back.Body[0].Para.Items[0].StyleNo, 0);
}

struct TForeignCase {
    const char* Name;
    const char* Rtf;
    const char* Text;               // RVSaveText of the result
    std::function<void(const TRVContent&)> Check;
};


// Small documents in the ways of other writers, each with the text expected from it. The checks
// are lambdas without a result, as the ASSERT_ macros need; a failed one leaves only its lambda,
// and the loop goes on with the next case.
std::vector<TForeignCase> ForeignCases() {
    return {
        {"ansiCodePage1251", "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", nullptr},
        {"fontCharset", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset161 Arial;}}\\f1 \\'e1}", "\xCE\xB1", nullptr},
        {"unicodeUc2", "{\\rtf1\\uc2 a\\u1071\\'3f\\'3fb\\u-3913 ??c}", "a\xD0\xAF" "b\xEF\x82\xB7" "c", nullptr},
        {"unicodeUc0", "{\\rtf1\\uc0 x\\u8364 y}", "x\xE2\x82\xACy", nullptr},
        {"surrogatePair", "{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80", nullptr},
        {"listtextBesideLs",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}"
         "{\\levelnumbers;}\\li720}\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
         "\\pard\\ls1{\\listtext \\'95\\tab}one\\par{\\listtext \\'95\\tab}two}",
         "one\r\ntwo", [](const TRVContent& C) {
             // The byte \'01 in \leveltext is the length of the marker text and the semicolon ends
             // it, so the format is the bullet alone. The second paragraph has no \ls1 of its own
             // and stays in the list because no \pard came between.
             ASSERT_EQ(C.Style.ListStyles.size(), 1u);
             EXPECT_EQ(C.Style.ListStyles[0].Levels[0].FormatString, QString(QChar(0x2022)));
             EXPECT_EQ(C.Body[0].Para.ListNo, 0);
             EXPECT_EQ(C.Body[1].Para.ListNo, 0);
         }},
        {"symbolFontBullet",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f3\\fcharset2 Symbol;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc23"
         "{\\leveltext\\'01\\'b7;}{\\levelnumbers;}\\f3\\li720}\\listid9}}"
         "{\\*\\listoverridetable{\\listoverride\\listid9\\listoverridecount0\\ls1}}\\pard\\ls1 one}",
         "one", [](const TRVContent& C) {
             ASSERT_EQ(C.Style.ListStyles.size(), 1u);
             const TRVListLevel& L = C.Style.ListStyles[0].Levels[0];
             // The model keeps font and code; only the drawn marker is Unicode.
             EXPECT_EQ(L.FontName, QStringLiteral("Symbol"));
             EXPECT_EQ(L.FormatString, QString(QChar(0xB7)));
             EXPECT_EQ(RVListMarkerText(L, 1), QString(QChar(0x2022)));
             const QByteArray Out = RVSaveRtf(C);
             EXPECT_TRUE(Out.contains("Symbol;")) << Out.constData();
             EXPECT_TRUE(Out.contains("\\'b7")) << Out.constData();
         }},
        {"pntextOldStyle",
         "{\\rtf1{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}first\\par"
         "{\\pntext 2.\\tab}second}",
         "first\r\nsecond", [](const TRVContent& C) {
             // Here no list table exists: the list comes from the \pn group, where \pndec makes it
             // numbered. The second paragraph has only its \pntext.
             ASSERT_FALSE(C.Style.ListStyles.empty());
             EXPECT_EQ(C.Body[0].Para.ListNo, 0);
             EXPECT_TRUE(C.Style.ListStyles[0].Levels[0].IsNumbered());
         }},
        {"wordListAndOverrideTables",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Calibri;}{\\f1\\fcharset2 Symbol;}}{\\*\\listtable"
         "{\\list\\listtemplateid100\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\levelstartat1"
         "{\\leveltext\\leveltemplateid101\\'01\\'b7;}{\\levelnumbers;}\\f1\\fi-360\\li720}{\\listname ;}\\listid1066}"
         "{\\list\\listtemplateid200{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
         "\\fi-360\\li720}{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}"
         "\\fi-360\\li1440}\\listid2077}}"
         "{\\*\\listoverridetable{\\listoverride\\listid2077\\listoverridecount0\\ls1}"
         "{\\listoverride\\listid1066\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat1}\\ls2}}"
         "{\\listtext\\f1 \\'b7\\tab}\\pard\\ls2\\fi-360\\li720 one\\par{\\listtext\\f1 \\'b7\\tab}two\\par"
         "\\pard plain\\par{\\listtext 1.\\tab}\\pard\\ls1\\fi-360\\li720 first\\par"
         "{\\listtext a)\\tab}\\pard\\ls1\\ilvl1\\fi-360\\li1440 sub\\par{\\listtext 2.\\tab}\\pard\\ls1\\ilvl0 second}",
         "one\r\ntwo\r\nplain\r\nfirst\r\nsub\r\nsecond", [](const TRVContent& C) {
             ASSERT_EQ(C.Body.size(), 6u);
             // \ls1 points to list 2077 and \ls2 to list 1066, the reverse of their order in the
             // list table, so a reader that takes the list by position mixes them up. The test
             // asks the paragraphs for their numbers and fixes no order of ListStyles.
             const int Bullets = C.Body[0].Para.ListNo, Numbers = C.Body[3].Para.ListNo;
             ASSERT_TRUE(C.Style.IsValidListNo(Bullets));
             ASSERT_TRUE(C.Style.IsValidListNo(Numbers));
             EXPECT_NE(Bullets, Numbers);
             EXPECT_EQ(C.Body[1].Para.ListNo, Bullets);
             EXPECT_EQ(C.Body[2].Para.ListNo, -1);
             EXPECT_EQ(C.Body[4].Para.ListNo, Numbers);
             EXPECT_EQ(C.Body[4].Para.ListLevel, 1);
             EXPECT_EQ(C.Body[5].Para.ListNo, Numbers);
             EXPECT_EQ(C.Body[5].Para.ListLevel, 0);
             const TRVListInfo& B = C.Style.ListStyles[size_t(Bullets)];
             const TRVListInfo& N = C.Style.ListStyles[size_t(Numbers)];
             EXPECT_EQ(RVListMarkerText(B.Levels[0], 1), QString(QChar(0x2022)));
             ASSERT_EQ(N.Levels.size(), 2u);
             // The level text \'02\'00. is two characters long, the place of the number of level 0
             // and a full stop, so number 2 shows as 2. with its stop. Level 1 has \levelnfc4,
             // small letters, and turns 1 into a).
             EXPECT_EQ(RVListMarkerText(N.Levels[0], 2), "2.");
             EXPECT_EQ(RVListMarkerText(N.Levels[1], 1), "a)");
         }},
        {"oldPnBulletsInSymbol",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\fnil\\fcharset2 Symbol;}}"
         "\\viewkind4\\uc1\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
         "\\fi-360\\li720\\f0\\fs22 one\\par{\\pntext\\f1\\'B7\\tab}two\\par\\pard after}",
         "one\r\ntwo\r\nafter", [](const TRVContent& C) {
             ASSERT_EQ(C.Body.size(), 3u);
             const int L = C.Body[0].Para.ListNo;
             ASSERT_TRUE(C.Style.IsValidListNo(L));
             EXPECT_EQ(C.Body[1].Para.ListNo, L);
             EXPECT_EQ(C.Body[2].Para.ListNo, -1);
             EXPECT_EQ(RVListMarkerText(C.Style.ListStyles[size_t(L)].Levels[0], 1), QString(QChar(0x2022)));
         }},
        {"oldPnNumbersWithTheirTexts",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Calibri;}}\\pard{\\pntext\\f0 1)\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0"
         "\\pnstart1\\pndec{\\pntxta)}}\\fi-360\\li720 one\\par{\\pntext\\f0 2)\\tab}two\\par"
         "\\pard{\\pntext (c)\\tab}{\\*\\pn\\pnlvlbody\\pnlcltr\\pnstart3{\\pntxtb (}{\\pntxta )}}three}",
         "one\r\ntwo\r\nthree", [](const TRVContent& C) {
             ASSERT_EQ(C.Body.size(), 3u);
             const int L = C.Body[0].Para.ListNo, A = C.Body[2].Para.ListNo;
             ASSERT_TRUE(C.Style.IsValidListNo(L));
             ASSERT_TRUE(C.Style.IsValidListNo(A));
             EXPECT_EQ(C.Body[1].Para.ListNo, L);
             EXPECT_EQ(RVListMarkerText(C.Style.ListStyles[size_t(L)].Levels[0], 2), "2)");
             // \pnlcltr counts in small letters from \pnstart3, and 3 is c; \pntxtb and \pntxta
             // put the brackets around it, giving (c).
             const TRVListLevel& V = C.Style.ListStyles[size_t(A)].Levels[0];
             EXPECT_EQ(V.StartFrom, 3);
             EXPECT_EQ(RVListMarkerText(V, V.StartFrom), "(c)");
         }},
        {"markersWithoutLists",
         "{\\rtf1{\\listtext 1.\\tab}first\\par{\\listtext 2.\\tab}second\\par{\\pntext \\bullet\\tab}dot\\par"
         "{\\listtext\\pard\\plain iv)\\tab}roman}",
         "first\r\nsecond\r\ndot\r\nroman", [](const TRVContent& C) {
             ASSERT_EQ(C.Body.size(), 4u);
             // These paragraphs have nothing but the marker's text, so the kind of list is read
             // from it: 1. gives a numbered list that 2. continues, and \bullet gives a bullet
             // list. iv) is taken as a Roman number, and its marker is asked for at the level's
             // own start.
             const int N = C.Body[0].Para.ListNo, B = C.Body[2].Para.ListNo, R = C.Body[3].Para.ListNo;
             ASSERT_TRUE(C.Style.IsValidListNo(N));
             ASSERT_TRUE(C.Style.IsValidListNo(B));
             ASSERT_TRUE(C.Style.IsValidListNo(R));
             EXPECT_EQ(C.Body[1].Para.ListNo, N);
             EXPECT_EQ(RVListMarkerText(C.Style.ListStyles[size_t(N)].Levels[0], 2), "2.");
             EXPECT_EQ(RVListMarkerText(C.Style.ListStyles[size_t(B)].Levels[0], 1), QString(QChar(0x2022)));
             const TRVListLevel& V = C.Style.ListStyles[size_t(R)].Levels[0];
             EXPECT_EQ(RVListMarkerText(V, V.StartFrom), "iv)");
         }},
        {"bulletAndDashWords",
         "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\bullet;}{\\levelnumbers;}\\li720}\\listid5}}"
         "{\\*\\listoverridetable{\\listoverride\\listid5\\listoverridecount0\\ls1}}\\pard\\ls1 one \\endash  two}",
         "one \xE2\x80\x93 two", [](const TRVContent& C) {
             ASSERT_TRUE(C.Style.IsValidListNo(C.Body[0].Para.ListNo));
             EXPECT_EQ(RVListMarkerText(C.Style.ListStyles[size_t(C.Body[0].Para.ListNo)].Levels[0], 1), QString(QChar(0x2022)));
         }},
        {"nestedTables",
         "{\\rtf1\\trowd\\cellx1000\\cellx2000 \\intbl a\\cell \\intbl b"
         "\\pard\\intbl\\itap2 in1\\nestcell in2\\nestcell{\\*\\nesttableprops\\trowd\\cellx500\\cellx900\\nestrow}"
         "{\\nonesttables\\par}\\pard\\intbl after\\cell\\row\\pard end}",
         "a\r\nb\r\nin1\r\nin2\r\nafter\r\nend", [](const TRVContent& C) {
             ASSERT_TRUE(C.Body[0].IsTable);
             const auto& Outer = *C.Body[0].Table;
             EXPECT_EQ(Outer.Cols, 2);
             // No \cell or \par ends b before the inner table: \itap2 alone starts it. The outer
             // cell therefore holds the paragraph b, then the table, and the text after it still
             // belongs to the same cell.
             const TRVBody& Cell = Outer.Cells[1].Body;
             ASSERT_GE(Cell.size(), 2u);
             ASSERT_EQ(Cell[0].Para.Items.size(), 1u);
             EXPECT_EQ(Cell[0].Para.Items[0].Text, "b");
             ASSERT_TRUE(Cell[1].IsTable);
             // The inner row's properties come after its cells, in \nesttableprops. The \par in
             // \nonesttables is for readers without nested tables and leaves no line in the text.
             EXPECT_EQ(Cell[1].Table->Cols, 2);
         }},
        {"formattedFieldResult",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\fldinst{HYPERLINK \"https://a.test/\"}}{\\fldrslt{\\b bo}{\\i it}}} x}",
         "boit x", [](const TRVContent& C) {
             const auto& Items = C.Body[0].Para.Items;
             // Bold and italic split the link into two items, and each has to carry the target, as
             // a tag belongs to one item. The space and x after the field's closing brace carry
             // none.
             ASSERT_EQ(Items.size(), 3u);
             EXPECT_EQ(Items[0].Tag, "https://a.test/");
             EXPECT_EQ(Items[1].Tag, "https://a.test/");
             EXPECT_TRUE(C.Style.TextStyles[size_t(Items[0].StyleNo)].Bold());
             EXPECT_TRUE(C.Style.TextStyles[size_t(Items[1].StyleNo)].Italic());
             EXPECT_TRUE(C.Style.TextStyles[size_t(Items[1].StyleNo)].Jump);
             EXPECT_TRUE(Items[2].Tag.isEmpty());
         }},
        {"wmetafileSkipped", "{\\rtf1 a{\\pict\\wmetafile8\\picw10\\pich10 0102030405}b}", "ab",
         [](const TRVContent& C) { EXPECT_EQ(C.Body[0].Para.Items.size(), 1u); }},
        {"parLineSect", "{\\rtf1 a\\line b\\par c\\sect d}", "a\r\nb\r\nc\r\nd",
         [](const TRVContent& C) { EXPECT_EQ(C.Body.size(), 3u); }},
        {"bookmarks", "{\\rtf1 x{\\*\\bkmkstart here}{\\*\\bkmkend here}y}", "xy", [](const TRVContent& C) {
             ASSERT_EQ(C.Body[0].Para.Items.size(), 3u);
             EXPECT_EQ(C.Body[0].Para.Items[1].Kind, rvikCheckpoint);
             EXPECT_EQ(C.Body[0].Para.Items[1].Name, "here");
         }},
        {"unknownWordsSkipped", "{\\rtf1\\foo12 a{\\*\\bar ignored}\\baz b}", "ab", nullptr},
    };
}

// Our RTF without the group that begins with Start (for readers that lack it).
QByteArray RtfTestWithoutGroup(QByteArray Rtf, const QByteArray& Start) {
    // Start must begin with the opening brace of the group, as the depth counts from there and the
    // cut ends at the brace that brings it back to 0. Without such a group the RTF comes back
    // whole, which the caller has to notice.
    const qsizetype From = Rtf.indexOf(Start);
    if (From < 0) return Rtf;
    int Depth = 0;
    for (qsizetype i = From; i < Rtf.size(); ++i) {
        // The byte after a backslash is passed over, so \{ and \} in the text do not count as
        // braces.
        if (Rtf[i] == '\\') { ++i; continue; }
        if (Rtf[i] == '{') ++Depth;
        else if (Rtf[i] == '}' && --Depth == 0) return Rtf.remove(From, i + 1 - From);
    }
    return Rtf;
}

// A bullet list and a numbered list as the program writes them, read by our
// reader, by one without our style sheet, and by one without list tables.
TEST(RtfLists, bulletAndNumberedListsComeBackAsTheSameLists) {
    TRVContent C;
    TRVListInfo Bullets;
    Bullets.StyleName = "Bullets";
    Bullets.Levels.emplace_back();
    TRVListInfo Numbers;
    Numbers.StyleName = "Numbers";
    TRVListLevel N;
    N.ListType = rvlstDecimal;
    N.FormatString = "%0:s.";
    Numbers.Levels = {N};
    // The assignment replaces the list styles, so the bullets are list 0 and the numbers list 1,
    // as Paras uses them; -1 is no list.
    C.Style.ListStyles = {Bullets, Numbers};
    const std::vector<std::pair<const char*, int>> Paras = {
        {"one", 0}, {"two", 0}, {"between", -1}, {"first", 1}, {"second", 1}, {"third", 1}};
    for (const auto& [Text, List] : Paras) {
        TRVBlockData B = rvfix::Para({rvfix::Text(Text)});
        B.Para.ListNo = List;
        C.Body.push_back(B);
    }
    const TRVContent Shown = RtfTestShown(C);
    const QByteArray Rtf = RVSaveRtf(Shown);
    EXPECT_EQ(RtfStructureProblem(Rtf), QString());
    // Every list paragraph shows its marker to readers without list tables.
    EXPECT_EQ(Rtf.count("{\\listtext"), 5) << Rtf.constData();
    EXPECT_TRUE(Rtf.contains("\\'95\\tab}")) << Rtf.constData();
    for (const char* Marker : {" 1.\\tab}", " 2.\\tab}", " 3.\\tab}"}) EXPECT_TRUE(Rtf.contains(Marker)) << Marker;

    TRVContent Ours;
    ASSERT_TRUE(RVLoadRtf(Rtf, Ours));
    const TRVContent Back = RtfTestShown(Ours);
    EXPECT_TRUE(Back.Style.ListStyles == Shown.Style.ListStyles);
    EXPECT_TRUE(Back.Body == Shown.Body);

    // The first cut takes away the program's own style group, so the lists have to come from the
    // list tables. The second takes those as well, so that the markers written before the
    // paragraphs have to be enough.
    const QByteArray WithoutSheet = RtfTestWithoutGroup(Rtf, "{\\*\\vexastylesheet");
    const QByteArray WithoutLists =
        RtfTestWithoutGroup(RtfTestWithoutGroup(WithoutSheet, "{\\*\\listtable"), "{\\*\\listoverridetable");
    for (const QByteArray& Other : {WithoutSheet, WithoutLists}) {
        SCOPED_TRACE(Other.constData());
        // If the style group was not found, the RTF would be as before, and the loop would only
        // repeat the reading above.
        ASSERT_NE(Other, Rtf);
        TRVContent R;
        ASSERT_TRUE(RVLoadRtf(Other, R));
        ASSERT_EQ(R.Body.size(), Paras.size());
        // The list numbers may differ from 0 and 1 here, so they are taken from the first bullet
        // and the first numbered paragraph, and the other paragraphs are compared with them.
        const int B = R.Body[0].Para.ListNo, Nu = R.Body[3].Para.ListNo;
        ASSERT_TRUE(R.Style.IsValidListNo(B));
        ASSERT_TRUE(R.Style.IsValidListNo(Nu));
        EXPECT_NE(B, Nu);
        for (size_t i = 0; i < Paras.size(); ++i)
            EXPECT_EQ(R.Body[i].Para.ListNo, Paras[i].second < 0 ? -1 : Paras[i].second == 0 ? B : Nu) << i;
        EXPECT_EQ(RVListMarkerText(R.Style.ListStyles[size_t(B)].Levels[0], 1), QString(QChar(0x2022)));
        EXPECT_EQ(RVListMarkerText(R.Style.ListStyles[size_t(Nu)].Levels[0], 3), "3.");
    }
}

TEST(RtfReader, aPictureInAListMarkerIsNoItemOfItsParagraph) {
    const QByteArray Pict = "{\\pict\\pngblip " + rvfix::Png(2, 2, 0xFF000000).toHex() + "}";
    const QByteArray Rtf = "{\\rtf1{\\listtext" + Pict + "\\tab}text " + Pict + "}";
    TRVContent C;
    ASSERT_TRUE(RVLoadRtf(Rtf, C));
    ASSERT_EQ(C.Body.size(), 1u);
    ASSERT_EQ(C.Body[0].Para.Items.size(), 2u);
    EXPECT_EQ(C.Body[0].Para.Items[0].Text, "text ");
    EXPECT_EQ(C.Body[0].Para.Items[1].Kind, rvikPicture);
}

TEST(RtfReader, readsWhatOtherWritersProduce) {
    for (const TForeignCase& Case : ForeignCases()) {
        SCOPED_TRACE(Case.Name);
        TRVContent C;
        ASSERT_TRUE(RVLoadRtf(QByteArray(Case.Rtf), C));
        EXPECT_EQ(RVSaveText(C), QString::fromUtf8(Case.Text));
        if (Case.Check) Case.Check(C);
        TRVContent Copy = C;
        EXPECT_TRUE(RVNormalizeContent(Copy));
    }
}

// Control words as the reader takes them: known and unknown, with and
// without parameters, negative parameters, "\*" destinations, hex and
// Unicode escapes, and where a word ends.
struct TControlWordCase {
    const char* Name;
    const char* Rtf;
    const char* Text; // RVSaveText of the result
    std::function<void(const TRVContent&)> Check;
};

// Looks into the first paragraph only, so the document must start with one. at() throws for an
// item that does not exist; the returned reference lives as long as C.
const TFontInfo& RtfTestStyleOf(const TRVContent& C, size_t Item) {
    return C.Style.TextStyles[size_t(C.Body[0].Para.Items.at(Item).StyleNo)];
}

TEST(RtfReader, controlWordsReadAsTheyAreMeant) {
    // Some results come from limits. \fs99999999999 does not fit and is held at 3276 half-points.
    // A word is cut after 32 letters: of the 36 in the last case ghij is left and becomes text,
    // and so does the space after it. In \'zb only the backslash and the apostrophe go, as z is no
    // hex digit.
    const std::vector<TControlWordCase> Cases = {
        {"knownWithoutAndWithParameter", "{\\rtf1 a\\b b\\b0 c}", "abc", [](const TRVContent& C) {
             ASSERT_EQ(C.Body[0].Para.Items.size(), 3u);
             EXPECT_FALSE(RtfTestStyleOf(C, 0).Bold());
             EXPECT_TRUE(RtfTestStyleOf(C, 1).Bold());
             EXPECT_FALSE(RtfTestStyleOf(C, 2).Bold());
         }},
        {"parameterValue", "{\\rtf1\\fs30 x}", "x",
         [](const TRVContent& C) { EXPECT_EQ(RtfTestStyleOf(C, 0).SizeHalfPoints, 30); }},
        {"parameterOutOfRange", "{\\rtf1\\fs99999999999 x}", "x",
         [](const TRVContent& C) { EXPECT_EQ(RtfTestStyleOf(C, 0).SizeHalfPoints, 3276); }},
        {"negativeParameter", "{\\rtf1\\fi-360\\li720 x}", "x", [](const TRVContent& C) {
             // Twips become units of 1/96 inch: 1440 twips are an inch, so -360 gives -360 / 15 =
             // -24 and 720 gives 48.
             const TParaInfo& P = C.Style.ParaStyles[size_t(C.Body[0].Para.ParaNo)];
             EXPECT_EQ(P.FirstIndent, -24);
             EXPECT_EQ(P.LeftIndent, 48);
         }},
        {"wordEndsAtAnyNonLetter", "{\\rtf1\\b1x\\b0;y}", "x;y", [](const TRVContent& C) {
             // A letter after the digits ends the word, so \b1x is a bold x. Only a space is
             // swallowed as the end of a word; the semicolon after \b0 stays as text.
             ASSERT_EQ(C.Body[0].Para.Items.size(), 2u);
             EXPECT_TRUE(RtfTestStyleOf(C, 0).Bold());
             EXPECT_FALSE(RtfTestStyleOf(C, 1).Bold());
         }},
        {"minusWithoutDigitsIsText", "{\\rtf1\\zzz- x}", "- x", nullptr},
        {"unknownWithAndWithoutParameter", "{\\rtf1 a\\zzz-12 b\\qqq c\\zzz7d}", "abcd", nullptr},
        {"unknownStarredDestination", "{\\rtf1 a{\\*\\zzz12 skipped {nested \\b text}}b}", "ab",
         [](const TRVContent& C) { EXPECT_FALSE(RtfTestStyleOf(C, 0).Bold()); }},
        {"starredWordThatIsNoDestination", "{\\rtf1 a{\\*\\b x}b}", "ab", nullptr},
        {"knownStarredDestination", "{\\rtf1 a{\\*\\bkmkstart m}b}", "ab", [](const TRVContent& C) {
             ASSERT_EQ(C.Body[0].Para.Items.size(), 3u);
             EXPECT_EQ(C.Body[0].Para.Items[1].Kind, rvikCheckpoint);
             EXPECT_EQ(C.Body[0].Para.Items[1].Name, "m");
         }},
        {"skippedDestinations", "{\\rtf1{\\info{\\title t}}{\\header h}a{\\footnote f}b}", "ab", nullptr},
        {"hexEscape", "{\\rtf1 caf\\'e9 \\'E9}", "caf\xC3\xA9 \xC3\xA9", nullptr},
        {"brokenHexEscapeDropped", "{\\rtf1 a\\'zb}", "azb", nullptr},
        {"unicodeWithFallback", "{\\rtf1 \\u8364?x}", "\xE2\x82\xACx", nullptr},
        {"negativeUnicode", "{\\rtf1 \\u-3913?y}", "\xEF\x82\xB7y", nullptr},
        {"unicodeFallbackAsHexEscape", "{\\rtf1 \\u233\\'e9z}", "\xC3\xA9z", nullptr},
        {"namedCharacters", "{\\rtf1 a\\emdash b\\bullet\\endash c\\lquote d\\rdblquote}",
         "a\xE2\x80\x94" "b\xE2\x80\xA2\xE2\x80\x93" "c\xE2\x80\x98" "d\xE2\x80\x9D", nullptr},
        {"symbolsAndOptionalHyphen", "{\\rtf1 a\\-b\\\\c\\{d\\}}", "ab\\c{d}", nullptr},
        {"tabAndLine", "{\\rtf1 a\\tab b\\line c}", "a\tb\r\nc", nullptr},
        {"paragraphWords", "{\\rtf1 a\\par b\\pard\\qc c}", "a\r\nbc", [](const TRVContent& C) {
             // Paragraph words hold for the whole paragraph up to its end: b stands before
             // \pard\qc and still shares the centred paragraph with c.
             ASSERT_EQ(C.Body.size(), 2u);
             EXPECT_EQ(C.Style.ParaStyles[size_t(C.Body[1].Para.ParaNo)].Alignment, rvaCenter);
         }},
        {"wordsAreCaseSensitive", "{\\rtf1 a\\PAR b\\Par c}", "abc",
         [](const TRVContent& C) { EXPECT_EQ(C.Body.size(), 1u); }},
        {"longWordIsCut", "{\\rtf1 a\\abcdefghijklmnopqrstuvwxyzabcdefghij b}", "aghij b", nullptr},
    };
    for (const TControlWordCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRVContent C;
        ASSERT_TRUE(RVLoadRtf(QByteArray(Case.Rtf), C));
        EXPECT_EQ(RVSaveText(C), QString::fromUtf8(Case.Text));
        if (Case.Check) Case.Check(C);
    }
}

namespace {
// Counts only while this thread runs, so it leaves out waiting and the work of other threads. Only
// the difference of two calls has a meaning.
double RtfTestsThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
} // namespace

TEST(RtfReader, oddInputsEndQuicklyWithAConsistentDocument) {
    // One row with 10,000 cell edges at 10, 20 and so on up to 100,000, and as many cells. Work
    // that grows with the square of the columns would show in the time.
    QByteArray Cols = "{\\rtf1\\trowd";
    for (int i = 0; i < 10000; ++i) Cols += "\\cellx" + QByteArray::number(i * 10 + 10);
    for (int i = 0; i < 10000; ++i) Cols += "\\intbl x\\cell";
    Cols += "\\row}";
    // These inputs are cut off, out of range or out of order. 100,000 open groups would exhaust
    // the stack of a reader that calls itself for each group, and \bin999999999 claims far more
    // data than there is. The input with NUL bytes gives its length, 17, because a plain literal
    // would end at the first NUL.
    const std::vector<std::pair<const char*, QByteArray>> Inputs = {
        {"header only", "{\\rtf1"},
        {"deep groups", "{\\rtf1" + QByteArray(100000, '{') + "x"},
        {"huge bin", "{\\rtf1{\\pict\\pngblip\\bin999999999 abc}}"},
        {"u minus one", "{\\rtf1\\u-1 x}"},
        {"u outside", "{\\rtf1\\u99999 x\\u-99999 y}"},
        {"bad hex", "{\\rtf1\\'zz}"},
        {"bad picture", "{\\rtf1{\\pict\\pngblip 00}}"},
        {"negative cellx", "{\\rtf1\\trowd\\cellx-5\\intbl a\\cell\\row}"},
        {"lone row", "{\\rtf1\\row}"},
        {"lone cell", "{\\rtf1 a\\cell b\\cell\\row c\\cell}"},
        {"ragged rows", "{\\rtf1\\trowd\\cellx1\\intbl a\\cell b\\cell c\\cell\\row\\trowd\\cellx1\\intbl d\\cell\\row}"},
        {"ten thousand columns", Cols},
        {"nul bytes", QByteArray("{\\rtf1 a\0b\0\\par\0}", 17)},
        {"deep nesting", "{\\rtf1\\pard\\intbl\\itap200 x\\nestcell\\nestrow}"},
        {"lone surrogates", "{\\rtf1\\u-10179 x\\u-8704 y}"},
    };
    for (const auto& [Name, Input] : Inputs) {
        SCOPED_TRACE(Name);
        // Processor time of this thread, so a busy machine does not fail the
        // test: reading and repairing within a second; showing the result
        // (Qt lays out a 10,000-column table) within three.
        const double start = RtfTestsThreadSeconds();
        TRVContent C;
        // The result is not asked for: an input may be refused or read in part. What counts is the
        // time, and that the content left in C is consistent.
        RVLoadRtf(Input, C);
        TRVContent Copy = C;
        EXPECT_TRUE(RVNormalizeContent(Copy));
        const double read = RtfTestsThreadSeconds();
        EXPECT_LT(read - start, 1.0);
        TRVDocument D;
        D.FromContent(C);
        EXPECT_LT(RtfTestsThreadSeconds() - read, 3.0);
    }
    TRVContent C;
    ASSERT_TRUE(RVLoadRtf("{\\rtf1\\u99999?x\\u-10179?y}", C));
    EXPECT_EQ(RVSaveText(C), QString::fromUtf8("\xEF\xBF\xBDx\xEF\xBF\xBDy"));
    // C still holds the last document, so this also shows that loading replaces it. The first row
    // has two cells for one \cellx and the second one cell for none; the table takes the wider
    // row, 2 columns, and is filled up to 2 x 2 = 4 cells.
    ASSERT_TRUE(RVLoadRtf("{\\rtf1\\trowd\\cellx1\\intbl a\\cell b\\cell\\row\\trowd\\intbl c\\cell\\row}", C));
    ASSERT_TRUE(C.Body[0].IsTable);
    EXPECT_EQ(C.Body[0].Table->Cols, 2);
    EXPECT_EQ(C.Body[0].Table->Cells.size(), 4u);
    EXPECT_FALSE(RVLoadRtf("not rtf", C));
}

TEST(RtfNative, truncatedNativeIsRefused) {
    TRVContent C;
    C.Body.push_back(rvfix::Para({rvfix::Text("x")}));
    const QByteArray B = RVSaveNative(C);
    // Tries the lengths from 0 up to one byte less than the whole, so a cut at whatever place must
    // be refused. B was made before the loop, so it does not matter what a failed load does to C.
    for (qsizetype i = 0; i < B.size(); ++i) EXPECT_FALSE(RVLoadNative(B.left(i), C));
}

} // namespace
