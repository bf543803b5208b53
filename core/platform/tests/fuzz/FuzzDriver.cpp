// Our driver of the rich-text fuzz target, for builds without libFuzzer:
// runs the seeds, then a mutation batch from a fixed random seed for at most
// the given seconds (--seconds N, default 5) or --runs N inputs.
#include "core/platform/richtext/RVDocx.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include "testing/FuzzDriverLoop.h"

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {
// Builds the starting inputs of the rich-text fuzz run and hands them, with a list of format
// fragments, to the shared driver loop, whose result becomes the exit code. Each input is one raw
// format byte followed by the document: 0 native, 1 RTF, 2 plain text, 3 HTML, 4 Markdown, 5 DOCX.
// Some documents come from saving one sample content through the writers, so they are well formed
// and rich in features; the others are written by hand to hold odd or broken structure. The zip
// helpers make the DOCX packages in memory.
QByteArray FuzzDriverWithFormat(char Format, const QByteArray& Body) { return QByteArray(1, Format) + Body; }

// A package of the given parts, entries stored, for hand-made DOCX seeds.
QByteArray FuzzDriverZip(const std::vector<std::pair<const char*, QByteArray>>& Parts) {
    zip_error_t Err;
    zip_error_init(&Err);
    // An empty growable buffer serves as the archive's storage, so no temporary file is needed;
    // ZIP_TRUNCATE below makes libzip start a new archive instead of looking for one in it.
    zip_source_t* Src = zip_source_buffer_create(nullptr, 0, 0, &Err);
    zip_t* Z = zip_open_from_source(Src, ZIP_TRUNCATE, &Err);
    // Closing the archive drops its reference to the source. This extra one keeps the buffer alive
    // for the read further down, and zip_source_free releases it at the end.
    zip_source_keep(Src);
    for (const auto& [Name, Data] : Parts) {
        // The last 0 of the buffer call means libzip neither copies nor frees the bytes. It reads
        // them in zip_close, so Parts has to stay unchanged until then.
        const zip_int64_t I = zip_file_add(Z, Name, zip_source_buffer(Z, Data.constData(), zip_uint64_t(Data.size()), 0), 0);
        // Stored entries leave the XML readable in the package, so a changed byte lands in the
        // markup itself and not in a deflate stream.
        zip_set_file_compression(Z, zip_uint64_t(I), ZIP_CM_STORE, 0);
    }
    zip_close(Z);
    QByteArray Out;
    zip_source_open(Src);
    char Buf[4096];
    // Collects the finished archive in pieces of up to 4096 bytes; a result of 0 is the end and a
    // negative one an error, and both stop the loop.
    zip_int64_t K;
    while ((K = zip_source_read(Src, Buf, sizeof Buf)) > 0) Out.append(Buf, qsizetype(K));
    zip_source_close(Src);
    zip_source_free(Src);
    return Out;
}

QByteArray FuzzDriverDocx(const QByteArray& Body, const QByteArray& Rels = {}) {
    // Body and Rels are pasted in unescaped, so a seed can carry any markup. They may use the w
    // and r prefixes because the root element binds them here.
    const QByteArray NS = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    return FuzzDriverZip({{"word/document.xml", "<w:document " + NS + "><w:body>" + Body + "</w:body></w:document>"},
                          {"word/_rels/document.xml.rels",
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + Rels + "</Relationships>"}});
}

std::vector<QByteArray> FuzzDriverSeeds() {
    TRVContent C;
    TFontInfo Bold;
    Bold.Style = rvfsBold;
    C.Style.TextStyles.push_back(Bold);
    TRVListInfo L;
    L.Levels.emplace_back();
    C.Style.ListStyles.push_back(L);
    // Makes a block with a single text item. Style is a position in the text style list, and Tag
    // carries the link target, left empty for ordinary text.
    auto Para = [](const QString& T, int Style, const QString& Tag = QString()) {
        TRVBlockData B;
        TRVItemData It;
        It.Text = T;
        It.StyleNo = Style;
        It.Tag = Tag;
        B.Para.Items.push_back(It);
        return B;
    };
    C.Body.push_back(Para("plain\ttext", 0));
    C.Body.push_back(Para("link", 1, "vexa://db/notes/1"));
    // back() is the paragraph just added, so this has to stay directly after its push_back.
    C.Body.back().Para.ListNo = 0;
    // A target with what its coding escapes: a typed "%20", a run of
    // backslashes, quotes, braces and letters beyond ASCII.
    C.Body.push_back(Para("escaped link", 1,
                          QString::fromUtf8("vexa://\\\\srv\\a%20b \"q\" {c} caf\xC3\xA9 \xE4\xB8\xAD/notes/2")));
    TRVBlockData T;
    T.IsTable = true;
    T.Table = std::make_shared<TRVTableData>();
    T.Table->Rows = 2;
    T.Table->Cols = 2;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            // Each cell names its own row and column and has a body of blocks like the document's,
            // which makes the writers go one level down.
            TRVCellData Cell;
            Cell.Row = r;
            Cell.Col = c;
            Cell.Body.push_back(Para("cell", 2));
            T.Table->Cells.push_back(Cell);
        }
    C.Body.push_back(T);
    C.Body.push_back(Para("end", 0));
    // A run that begins with U+FEFF, and a numbered list beside the bullets.
    C.Body.push_back(Para(QString(QChar(0xFEFF)) + "joined", 2));
    TRVListLevel Numbered;
    Numbered.ListType = rvlstDecimal;
    Numbered.FormatString = "(%0:s)";
    C.Style.ListStyles.push_back(TRVListInfo{});
    // Replaces whatever levels the new list style starts with by the single decimal one. The two
    // paragraphs below share this list, so the writers have a number to carry on from first to
    // second.
    C.Style.ListStyles.back().Levels = {Numbered};
    for (const char* T : {"first", "second"}) {
        C.Body.push_back(Para(T, 0));
        C.Body.back().Para.ListNo = 1;
    }
    // Comes after the last change to C and before the savers below, so they all start from the
    // same normalized content.
    RVNormalizeContent(C);
    TRVContent Bom;
    RVLoadText(QString("\n") + QChar(0xFEFF), Bom);
    QByteArray DeepDivs;
    // Opens 2000 elements and closes none, 10000 bytes in all, to drive the HTML reader deep into
    // nesting.
    for (int i = 0; i < 2000; ++i) DeepDivs += "<div>";
    // The hand-made seeds aim at limits and missing partners: spans of 99999 in tiny tables, a
    // vertical merge with no cell that starts it, a relationship target that climbs out of the
    // package, an empty document part, a zip without one, 300 nested quote marks and 3000
    // asterisks in a row. In the RTF seeds, \bin4 must be followed by exactly four raw bytes, so
    // "abcd" can't change length alone.
    return {
        FuzzDriverWithFormat(5, RVSaveDocx(C)),
        FuzzDriverWithFormat(5, FuzzDriverDocx("<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"99999\"/>"
                                               "</w:tcPr><w:p/></w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>"
                                               "<w:p><w:r><w:drawing><a:blip r:embed=\"x\"/></w:drawing></w:r></w:p>",
                                               "<Relationship Id=\"x\" Target=\"../../x.png\"/>")),
        FuzzDriverWithFormat(5, FuzzDriverZip({{"word/document.xml", QByteArray()}})),
        FuzzDriverWithFormat(5, FuzzDriverZip({{"a.txt", "no docx"}})),
        FuzzDriverWithFormat(3, RVSaveHtml(C)),
        FuzzDriverWithFormat(3, "Version:0.9\r\nStartHTML:1\r\n<html><body><!--StartFragment--><p><b>b</b><br>"
                                "<span style=\"font-weight:bold\">s</span><fb color=\"#ff0\">m</fb></p><table><tr>"
                                "<td colspan=\"99999\">x</td></tr></table><table></table><img src=\"http://x.invalid/a.png\">"
                                "<ol start=\"5\"><li>a<ul><li>b</li></ul></li></ol><!--EndFragment--></body></html>"),
        FuzzDriverWithFormat(3, DeepDivs + "deep"),
        FuzzDriverWithFormat(4, RVSaveMarkdown(C).toUtf8()),
        FuzzDriverWithFormat(4, "- [ ] open\n- [x] done\n  1. nested\n\n| a | b |\n|---|---|\n| c | d \\| e |\n\n"
                                "**b** *i* ~~s~~ [l](x) \\*esc\\* ![p](data:image/png;base64,AAAA)\n\n---\n" +
                                    QByteArray(300, '>') + " q\n" + QByteArray(3000, '*')),
        FuzzDriverWithFormat(0, RVSaveNative(C)),
        FuzzDriverWithFormat(0, RVSaveNative(Bom)),
        FuzzDriverWithFormat(1, RVSaveRtf(C)),
        FuzzDriverWithFormat(1, "{\\rtf1\\ansi a\\par \\u65279?b\\par}"),
        // List forms of other writers: list and override tables, old \pn
        // paragraphs, markers alone.
        FuzzDriverWithFormat(1, "{\\rtf1{\\fonttbl{\\f0 Calibri;}{\\f1\\fcharset2 Symbol;}}{\\*\\listtable{\\list"
                                "{\\listlevel\\levelnfc23{\\leveltext\\'01\\'b7;}{\\levelnumbers;}\\f1\\fi-360\\li720}\\listid1066}"
                                "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}{\\listlevel\\levelnfc4"
                                "{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}}\\listid2077}}{\\*\\listoverridetable{\\listoverride"
                                "\\listid2077\\listoverridecount0\\ls1}{\\listoverride\\listid1066\\listoverridecount1{\\lfolevel"
                                "\\listoverridestartat\\levelstartat1}\\ls2}}{\\listtext\\f1 \\'b7\\tab}\\pard\\ls2 one\\par"
                                "{\\listtext 1.\\tab}\\pard\\ls1 two\\par{\\listtext a)\\tab}\\pard\\ls1\\ilvl1 three}"),
        FuzzDriverWithFormat(1, "{\\rtf1{\\fonttbl{\\f0 Calibri;}{\\f1\\fcharset2 Symbol;}}\\pard{\\pntext\\f1\\'B7\\tab}"
                                "{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}one\\par\\pard{\\pntext 1)\\tab}{\\*\\pn"
                                "\\pnlvlbody\\pndec{\\pntxtb (}{\\pntxta )}}two\\par\\pard{\\listtext iv)\\tab}three\\par"
                                "{\\pntext \\bullet\\tab}four \\emdash  five}"),
        FuzzDriverWithFormat(2, "one\r\ntwo\tthree\n"),
        FuzzDriverWithFormat(1, "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                                "\\f0\\cf1 \\'cf\\u1071?\\line{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt y}}"
                                "\\trowd\\clvmgf\\cellx100\\clmgf\\cellx200\\clmrg\\cellx300\\intbl a\\cell b\\cell c\\cell\\row"
                                "{\\pict\\pngblip\\bin4 abcd}{\\*\\bkmkstart b}\\pard\\intbl\\itap2 n\\nestcell"
                                "{\\*\\nesttableprops\\trowd\\cellx50\\nestrow}\\par}"),
    };
}

// Many fragments are left open on purpose, such as a group without its closing brace or \ls
// without its number, so the bytes after them decide the meaning. Others carry extreme values,
// like \fs99999999 or \f-3. The space after an RTF control word ends it; without it, following
// letters or digits would join the word.
const std::vector<const char*> FuzzDriverTokens = {"{", "}", "\\par ", "\\cell ", "\\row ", "\\trowd", "\\cellx100", "\\intbl ",
                                        "\\itap3 ", "\\nestcell ", "{\\listtext ", "{\\pntext ", "{\\*\\pn\\pnlvlblt{\\pntxtb ",
                                        "{\\listoverride\\listid1\\ls", "\\bullet ", "\\u65279?", "\\nestrow ", "\\bin5 ", "\\u-1 ", "\\uc2 ",
                                        "\\'e9", "{\\pict\\pngblip ", "{\\*\\vexatable 00}", "\\ls1 ", "\\clvmrg",
                                        "\\clmrg", "{\\*\\bkmkstart ", "{\\field{\\*\\fldinst HYPERLINK \"", "\\b ",
                                        "\\fs99999999 ", "\\f-3 ", "\\cf70000 ", "<table><tr><td>", "</td>", "<ol start=\"9\"><li>",
                                        "<b>", "<img src=\"data:image/png;base64,AAAA\">", "<fb color=\"red\">", "</fb>",
                                        "<a href=\"x\">", "<a name=\"n\">", "<hr>", "<br>", "| a | b |\n|---|\n", "- [x] ",
                                        "\n    1. ", "**", "~~", "![a](", "\\"};
} // namespace

int main(int argc, char** argv) {
    // Has to exist before the seeds are built, as that already runs the writers on fonts and
    // styles, and it stays alive for the whole run. Qt also takes its own options out of argc and
    // argv, so the driver parses what remains.
    QGuiApplication App(argc, argv);
    return vexafuzz::RunDriver(argc, argv, "richtext", FuzzDriverSeeds(), FuzzDriverTokens);
}
