// DOCX: our documents come back as the same document in DOCX's terms, a
// second save gives the same parts, the package keeps the format's rules
// (checked here by our own checks), what other writers produce reads into
// the expected document, and damaged or hostile files end quickly.
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVDocx.h"
#include "core/platform/richtext/RVDocxXml_p.h"
#include "core/platform/richtext/RVText.h"
#include "core/platform/tests/RichTextCases.h"
#include "core/platform/tests/RichTextDump.h"
#include "core/platform/tests/RichTextFixtures.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

#include <ctime>
#include <functional>
#include <map>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

std::string DocxS(const QString& Q) { return Q.toStdString(); }

// Sends content through a TRVDocument and back. The round trip does this on both sides of its
// comparison, so a change that the document class itself makes to content is not mistaken for a
// loss in DOCX.
TRVContent DocxTestShown(const TRVContent& C) {
    TRVDocument D;
    D.FromContent(C);
    return D.ToContent();
}

// CPU time of the calling thread, not wall-clock time, so a busy machine that keeps the thread
// waiting does not push a test over its limit. 2 s and 500000000 ns give 2.5.
double DocxTestSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The entries of a ZIP in their order, read with consistency checks.
bool DocxTestUnzip(const QByteArray& Zip, std::vector<std::pair<QString, QByteArray>>& Out, QString* Problem = nullptr) {
    Out.clear();
    zip_error_t Err;
    zip_error_init(&Err);
    zip_source_t* Src = zip_source_buffer_create(Zip.constData(), zip_uint64_t(Zip.size()), 0, &Err);
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory and refuse
    // the archive when they disagree; a plain open would let such a package pass. After a
    // successful open the archive owns Src, after a failed one the caller still does, which is why
    // the failure path frees it.
    zip_t* Z = Src ? zip_open_from_source(Src, ZIP_RDONLY | ZIP_CHECKCONS, &Err) : nullptr;
    if (!Z) {
        if (Src) zip_source_free(Src);
        if (Problem) *Problem = QStringLiteral("not a consistent ZIP: %1").arg(zip_error_strerror(&Err));
        return false;
    }
    const zip_int64_t N = zip_get_num_entries(Z, 0);
    for (zip_int64_t i = 0; i < N; ++i) {
        zip_stat_t St;
        zip_stat_index(Z, zip_uint64_t(i), 0, &St);
        QByteArray Data(qsizetype(St.size), '\0');
        zip_file_t* F = zip_fopen_index(Z, zip_uint64_t(i), 0);
        if (F) { zip_fread(F, Data.data(), St.size); zip_fclose(F); }
        Out.emplace_back(QString::fromUtf8(St.name), Data);
    }
    // Closes without writing anything and releases Src along with the archive. The entries' bytes
    // were copied into Out before, so nothing there points into the archive.
    zip_discard(Z);
    return true;
}

// A package from parts, in the given order.
QByteArray DocxTestZip(const std::vector<std::pair<QString, QByteArray>>& Parts) {
    zip_error_t Err;
    zip_error_init(&Err);
    zip_source_t* Src = zip_source_buffer_create(nullptr, 0, 0, &Err);
    zip_t* Z = zip_open_from_source(Src, ZIP_TRUNCATE, &Err);
    // zip_close gives up the archive's reference to the source, and the finished bytes can be read
    // only from that source. The extra reference taken here keeps it alive until the
    // zip_source_free at the end.
    zip_source_keep(Src);
    // The buffer sources don't copy the data, and libzip reads them only in zip_close, so Parts
    // must stay alive and unchanged until then. ZIP_FL_OVERWRITE lets a later part replace an
    // earlier one of the same name instead of failing.
    for (const auto& [Name, Data] : Parts)
        zip_file_add(Z, Name.toUtf8().constData(), zip_source_buffer(Z, Data.constData(), zip_uint64_t(Data.size()), 0), ZIP_FL_OVERWRITE);
    zip_close(Z);
    QByteArray Out;
    zip_source_open(Src);
    char Buf[65536];
    zip_int64_t K;
    while ((K = zip_source_read(Src, Buf, sizeof Buf)) > 0) Out.append(Buf, qsizetype(K));
    zip_source_close(Src);
    zip_source_free(Src);
    return Out;
}

const QString DocxW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// The package checked against the rules a DOCX reader relies on.
QString DocxFormatProblem(const QByteArray& Docx) {
    // Gives the first problem found as text, or an empty string when the package passes. The order
    // matters: the first loop shows that the XML parts are well-formed, so the later loops can
    // read them again without asking for parser errors. A part that is absent reads as empty and
    // simply yields no entries.
    std::vector<std::pair<QString, QByteArray>> Parts;
    QString Problem;
    if (!DocxTestUnzip(Docx, Parts, &Problem)) return Problem;
    QHash<QString, QByteArray> ByName;
    for (const auto& [Name, Data] : Parts) ByName.insert(Name, Data);
    static const std::map<QString, QString> RootNs = {
        {QStringLiteral("word/document.xml"), DocxW},
        {QStringLiteral("word/styles.xml"), DocxW},
        {QStringLiteral("word/numbering.xml"), DocxW},
        {QStringLiteral("[Content_Types].xml"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types")},
        {QStringLiteral("_rels/.rels"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships")},
        {QStringLiteral("word/_rels/document.xml.rels"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships")},
    };
    // Every XML part well-formed, roots in their namespaces.
    for (const auto& [Name, Data] : Parts) {
        if (!Name.endsWith(QLatin1String(".xml")) && !Name.endsWith(QLatin1String(".rels"))) continue;
        QXmlStreamReader X(Data);
        QString Root;
        while (!X.atEnd()) {
            X.readNext();
            if (X.isStartElement() && Root.isNull()) Root = X.namespaceUri().toString();
        }
        if (X.hasError()) return Name + QStringLiteral(": ") + X.errorString();
        // A part that has no entry in the table is checked for being well-formed but not for its
        // root's namespace.
        const auto It = RootNs.find(Name);
        if (It != RootNs.end() && Root != It->second) return Name + QStringLiteral(": root in namespace ") + Root;
    }
    // Content types: every part covered, every override present.
    QSet<QString> Defaults, Overrides;
    {
        QXmlStreamReader X(ByName.value(QStringLiteral("[Content_Types].xml")));
        while (!X.atEnd()) {
            X.readNext();
            if (!X.isStartElement()) continue;
            if (X.name() == QLatin1String("Default")) Defaults.insert(X.attributes().value(QLatin1String("Extension")).toString());
            if (X.name() == QLatin1String("Override")) Overrides.insert(X.attributes().value(QLatin1String("PartName")).toString());
        }
    }
    // Part names in the content types start with a slash while ZIP entry names don't:
    // "/word/document.xml" is looked up as "word/document.xml".
    for (const QString& O : Overrides)
        if (!ByName.contains(O.mid(1))) return QStringLiteral("listed part missing: ") + O;
    for (const auto& [Name, Data] : Parts) {
        if (Name == QLatin1String("[Content_Types].xml")) continue;
        // A part is covered by an override of its full name or by a default for its extension,
        // taken after the last dot: "word/media/p.png" needs "png", and "_rels/.rels" needs
        // "rels". The content types part can't list itself and is skipped above.
        if (!Overrides.contains(u'/' + Name) && !Defaults.contains(Name.section(u'.', -1))) return QStringLiteral("part not listed: ") + Name;
    }
    // Relationships: ids used are defined, internal targets exist.
    QSet<QString> RelIds;
    for (const QString& RelsName : {QStringLiteral("_rels/.rels"), QStringLiteral("word/_rels/document.xml.rels")}) {
        QXmlStreamReader X(ByName.value(RelsName));
        // Targets are relative to the folder of the part that owns the relationships, not to the
        // .rels file. "media/p.png" in the document's relationships therefore means
        // "word/media/p.png", while targets in _rels/.rels start at the package root.
        const QString Base = RelsName.startsWith(QLatin1String("word/")) ? QStringLiteral("word/") : QString();
        while (!X.atEnd()) {
            X.readNext();
            if (!X.isStartElement() || X.name() != QLatin1String("Relationship")) continue;
            const QXmlStreamAttributes A = X.attributes();
            // Just the document's own ids are collected, because the r: attributes checked further
            // down are those of document.xml; an id defined in _rels/.rels would not resolve
            // there.
            if (Base == QLatin1String("word/")) RelIds.insert(A.value(QLatin1String("Id")).toString());
            // An external target, such as a web address, has no part in the package. Its id was
            // collected before this test, so links that use it still count as defined.
            if (A.value(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
            const QString Target = Base + A.value(QLatin1String("Target")).toString();
            if (!ByName.contains(Target)) return QStringLiteral("relationship target missing: ") + Target;
        }
    }
    // Without a numbering part this set stays empty, so a numId used in the document is then
    // reported as not defined.
    QSet<QString> NumIds;
    {
        QXmlStreamReader X(ByName.value(QStringLiteral("word/numbering.xml")));
        while (!X.atEnd()) {
            X.readNext();
            if (X.isStartElement() && X.name() == QLatin1String("num")) NumIds.insert(X.attributes().value(DocxW, QLatin1String("numId")).toString());
        }
    }
    QXmlStreamReader X(ByName.value(QStringLiteral("word/document.xml")));
    // Column counts of one open table: Grid counts its gridCol elements, Row the columns the
    // current row has taken so far, Widest the largest finished row. The vector is a stack, since
    // a cell can hold another table; an inner table's rows must not count towards the outer one.
    struct TTbl { int Grid = 0; int Row = 0; int Widest = 0; };
    std::vector<TTbl> Tables;
    while (!X.atEnd()) {
        X.readNext();
        if (X.isStartElement()) {
            const QStringView N = X.name();
            for (const QXmlStreamAttribute& A : X.attributes())
                if (A.namespaceUri() == QLatin1String("http://schemas.openxmlformats.org/officeDocument/2006/relationships") &&
                    !RelIds.contains(A.value().toString()))
                    return QStringLiteral("relationship id not defined: ") + A.value().toString();
            if (N == QLatin1String("numId") && !NumIds.contains(X.attributes().value(DocxW, QLatin1String("val")).toString()))
                return QStringLiteral("numbering id not defined");
            // A cell counts as one column when it starts, and its gridSpan adds the rest. A cell
            // spanning 2 followed by a plain one gives 1 + (2 - 1) + 1 = 3, so the table needs at
            // least three gridCol elements.
            if (N == QLatin1String("tbl")) Tables.emplace_back();
            else if (N == QLatin1String("gridCol") && !Tables.empty()) ++Tables.back().Grid;
            else if (N == QLatin1String("tr") && !Tables.empty()) Tables.back().Row = 0;
            else if (N == QLatin1String("tc") && !Tables.empty()) Tables.back().Row += 1;
            else if (N == QLatin1String("gridSpan") && !Tables.empty())
                Tables.back().Row += X.attributes().value(DocxW, QLatin1String("val")).toInt() - 1;
        } else if (X.isEndElement()) {
            // The row's width is final only at its end tag, after the spans of its cells have been
            // added.
            if (X.name() == QLatin1String("tr") && !Tables.empty()) Tables.back().Widest = std::max(Tables.back().Widest, Tables.back().Row);
            if (X.name() == QLatin1String("tbl") && !Tables.empty()) {
                if (Tables.back().Grid < Tables.back().Widest) return QStringLiteral("tblGrid narrower than a row");
                Tables.pop_back();
            }
        }
    }
    return {};
}

// The choice of aspects handed to both dumps of the round trip. Both sides need the same mask, or
// the dumps would differ in what they describe rather than in the documents.
constexpr unsigned DocxKeeps = rvdump::kMarks | rvdump::kFont | rvdump::kFontDetail | rvdump::kPara | rvdump::kListKind |
                               rvdump::kListDetail | rvdump::kTableProps | rvdump::kPictureSize | rvdump::kCheckpoints |
                               rvdump::kEmptyParas | rvdump::kOpaque | rvdump::kPictureDetail;

class DocxRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// Builds a case, saves it, checks the package, loads it and compares the result with what was
// saved. It then saves the loaded document again, which must give the same parts in the same
// order. Comparing dumps finds properties lost on the way, while the second save finds differences
// that the dump doesn't show.
TEST_P(DocxRoundTrip, ourDocxComesBackAsTheSameDocument) {
    TRVContent Original;
    GetParam().Build(Original);
    const TRVContent Shown = DocxTestShown(Original);
    const QByteArray Docx = RVSaveDocx(Shown);
    // Comparing with an empty string rather than testing for emptiness makes a failure print the
    // problem itself.
    EXPECT_EQ(DocxS(DocxFormatProblem(Docx)), "");
    TRVContent Loaded;
    ASSERT_TRUE(RVLoadDocx(Docx, Loaded));
    const TRVContent Back = DocxTestShown(Loaded);
    EXPECT_EQ(DocxS(rvdump::Dump(Back, DocxKeeps)), DocxS(rvdump::Dump(Shown, DocxKeeps)));
    std::vector<std::pair<QString, QByteArray>> First, Second;
    ASSERT_TRUE(DocxTestUnzip(Docx, First));
    ASSERT_TRUE(DocxTestUnzip(RVSaveDocx(Back), Second));
    // Has to stop the test on a mismatch: the loop below indexes Second by the size of First.
    ASSERT_EQ(First.size(), Second.size());
    for (size_t i = 0; i < First.size(); ++i) {
        EXPECT_EQ(DocxS(Second[i].first), DocxS(First[i].first));
        // XML parts must match byte for byte. For other parts, such as pictures, the name and
        // position are compared but not the content.
        if (First[i].first.endsWith(QLatin1String(".xml")) || First[i].first.endsWith(QLatin1String(".rels")))
            EXPECT_EQ(Second[i].second.toStdString(), First[i].second.toStdString()) << DocxS(First[i].first);
    }
    // Saving the same content twice must give identical bytes for the whole package, ZIP headers
    // included, so the writer's output may not depend on things like the current time or the
    // iteration order of a hash.
    EXPECT_EQ(RVSaveDocx(Shown), Docx);
}

// The case names become part of the test names, so GoogleTest needs them to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, DocxRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Builds a package for the reader from XML fragments. It is deliberately minimal: the content
// types are empty and there is no _rels/.rels, so DocxFormatProblem would turn it down, yet
// RVLoadDocx is expected to read it. Body goes in as it is, which lets a caller leave elements
// open to get damaged XML.
QByteArray DocxTestPackage(const QByteArray& Body, const QByteArray& Styles = {}, const QByteArray& Numbering = {},
                           const QByteArray& Rels = {}, const std::vector<std::pair<QString, QByteArray>>& Extra = {}) {
    // Declared on the root of the document, styles and numbering parts so that the fragments can
    // use these prefixes freely; a prefix that isn't declared would be an XML error and end the
    // reading there.
    const QByteArray NS = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
    std::vector<std::pair<QString, QByteArray>> Parts = {
        {QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("word/document.xml"), "<?xml version=\"1.0\"?><w:document " + NS + "><w:body>" + Body + "</w:body></w:document>"},
    };
    if (!Styles.isEmpty()) Parts.emplace_back(QStringLiteral("word/styles.xml"), "<w:styles " + NS + ">" + Styles + "</w:styles>");
    if (!Numbering.isEmpty()) Parts.emplace_back(QStringLiteral("word/numbering.xml"), "<w:numbering " + NS + ">" + Numbering + "</w:numbering>");
    if (!Rels.isEmpty())
        Parts.emplace_back(QStringLiteral("word/_rels/document.xml.rels"),
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + Rels + "</Relationships>");
    for (const auto& E : Extra) Parts.push_back(E);
    return DocxTestZip(Parts);
}

// Makes a run with one picture. Wrapper names the wp: element around it, "inline" or "anchor", and
// RelId must match a relationship of the document. Cx and Cy are in EMU, 914400 to the inch, so a
// pixel at 96 dpi is 914400 / 96 = 9525, the factor the callers use.
QByteArray DocxTestDrawing(const char* Wrapper, const char* RelId, int Cx, int Cy) {
    return QByteArray("<w:r><w:drawing><wp:") + Wrapper + "><wp:extent cx=\"" + QByteArray::number(Cx) + "\" cy=\"" +
           QByteArray::number(Cy) + "\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" + RelId +
           "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:" + Wrapper + "></w:drawing></w:r>";
}

TEST(DocxReader, readsWhatOtherWritersProduce) {
    // At 4 by 2 pixels the picture has exactly the size the anchored drawing below asks for, so
    // that one is expected to read as Width 0, while the inline one, at 40 by 20, keeps its width
    // of 40.
    const QByteArray Png = rvfix::Png(4, 2, 0xFF112233);
    // A chain in which each link adds something: "Sub" sets only italics, takes bold, size 32 and
    // centring from "Heading1", and goes on to "Normal". Sizes are in half-points, so 32 is 16 pt.
    // The first paragraph names no style and must still get Calibri, which comes from the document
    // defaults.
    const QByteArray Styles =
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Sub\"><w:name w:val=\"Sub\"/><w:basedOn w:val=\"Heading1\"/>"
        "<w:rPr><w:i/></w:rPr></w:style>";
    // Both w:num elements use the same abstract list, and number 8 differs just in starting level
    // 0 at 5. The reader is expected to give them one list style, with the 5 kept at the paragraph
    // as ListStart. Number 99, used in the body, is left undefined so that its paragraph must come
    // out without a list.
    const QByteArray Numbering =
        "<w:abstractNum w:abstractNumId=\"4\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"o\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"4\"/></w:num>"
        "<w:num w:numId=\"8\"><w:abstractNumId w:val=\"4\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>";
    // The types here are not the standard relationship addresses, and the link and the pictures
    // must load all the same. The picture's target is relative to "word/", hence the part name
    // "word/media/p.png" in the call below.
    const QByteArray Rels =
        "<Relationship Id=\"rLink\" Type=\"x/hyperlink\" Target=\"https://a.test/\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rPic\" Type=\"x/image\" Target=\"media/p.png\"/>";
    // The checks below address blocks by position: 0 to 1 text, 2 to 5 lists, 6 links, 7 pictures,
    // 8 the table, 9 the last paragraph. A block inserted before the end shifts these indices and
    // the expected text.
    const QByteArray Body =
        // Run properties split over many runs.
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bo</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">ld </w:t></w:r>"
        "<w:r><w:rPr><w:i/><w:color w:val=\"FF0000\"/></w:rPr><w:t>red</w:t></w:r></w:p>"
        // Styles with basedOn.
        "<w:p><w:pPr><w:pStyle w:val=\"Sub\"/></w:pPr><w:r><w:t>heading</w:t></w:r></w:p>"
        // Lists through abstractNum/num with a level override.
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr><w:r><w:t>inner</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"8\"/></w:numPr></w:pPr><w:r><w:t>five</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"99\"/></w:numPr></w:pPr><w:r><w:t>no list</w:t></w:r></w:p>"
        // Hyperlinks by relationship and by anchor, a bookmark.
        "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"here\"/><w:bookmarkEnd w:id=\"1\"/><w:hyperlink r:id=\"rLink\"><w:r><w:t>web</w:t></w:r></w:hyperlink>"
        "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:hyperlink w:anchor=\"here\"><w:r><w:t>back</w:t></w:r></w:hyperlink></w:p>"
        // Pictures inline and anchored.
        "<w:p>" + DocxTestDrawing("inline", "rPic", 40 * 9525, 20 * 9525) + DocxTestDrawing("anchor", "rPic", 4 * 9525, 2 * 9525) + "</w:p>"
        // A table with a grid span, a vertical merge and a nested table.
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"1500\"/><w:gridCol w:w=\"1500\"/></w:tblGrid>"
        "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>wide</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>tall</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>inner</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr>"
        "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:r><w:t>last</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>end</w:t></w:r></w:p>"
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:p><w:r><w:t>ignored</w:t></w:r></w:p></w:sectPr>";
    TRVContent C;
    ASSERT_TRUE(RVLoadDocx(DocxTestPackage(Body, Styles, Numbering, Rels, {{QStringLiteral("word/media/p.png"), Png}}), C));
    // The first empty line is the picture paragraph, the second the empty paragraph after the
    // nested table. The cell that continues the vertical merge adds no line, since it belongs to
    // "tall", and the paragraph inside sectPr must not appear.
    EXPECT_EQ(DocxS(RVSaveText(C)), "bold red\r\nheading\r\none\r\ninner\r\nfive\r\nno list\r\nweb back\r\n\r\nwide\r\ntall\r\ninner\r\n\r\nlast\r\nend");
    const TRVStyle& S = C.Style;
    auto Font = [&](const TRVItemData& It) { return S.TextStyles[size_t(It.StyleNo)]; };
    // Three runs but two items: "bo" and "ld " have the same formatting and must be joined to
    // "bold ", while the red run stays apart.
    ASSERT_EQ(C.Body[0].Para.Items.size(), 2u);
    EXPECT_TRUE(Font(C.Body[0].Para.Items[0]).Bold());
    EXPECT_EQ(Font(C.Body[0].Para.Items[0]).FontName, "Calibri");
    EXPECT_EQ(Font(C.Body[0].Para.Items[1]).Color, QColor(255, 0, 0));
    const TFontInfo H = Font(C.Body[1].Para.Items[0]);
    EXPECT_TRUE(H.Bold());
    EXPECT_TRUE(H.Italic());
    EXPECT_EQ(H.SizeHalfPoints, 32);
    EXPECT_EQ(S.ParaStyles[size_t(C.Body[1].Para.ParaNo)].Alignment, rvaCenter);
    EXPECT_NE(S.FindTemplateByName("heading 1"), nullptr);
    ASSERT_GE(C.Body[2].Para.ListNo, 0);
    EXPECT_EQ(C.Body[3].Para.ListLevel, 1);
    EXPECT_EQ(C.Body[4].Para.ListNo, C.Body[2].Para.ListNo);
    EXPECT_EQ(C.Body[4].Para.ListStart, 5);
    EXPECT_LT(C.Body[5].Para.ListNo, 0);
    const auto& Links = C.Body[6].Para.Items;
    // The bookmark becomes a checkpoint item, followed by "web", the space between the links and
    // "back". A link to an anchor is stored as its name with "#" in front, so it can be told from
    // a web address.
    ASSERT_EQ(Links.size(), 4u);
    EXPECT_EQ(Links[0].Kind, rvikCheckpoint);
    EXPECT_EQ(Links[1].Tag, "https://a.test/");
    EXPECT_EQ(Links[3].Tag, "#here");
    EXPECT_TRUE(Font(Links[3]).Jump);
    const auto& Pics = C.Body[7].Para.Items;
    ASSERT_EQ(Pics.size(), 2u);
    EXPECT_EQ(Pics[0].Picture.Width, 40);
    EXPECT_EQ(Pics[1].Picture.Width, 0); // its own size
    ASSERT_TRUE(C.Body[8].IsTable);
    const TRVTableData& T = *C.Body[8].Table;
    EXPECT_EQ(T.Rows, 3);
    EXPECT_EQ(T.Cols, 2);
    // Positions covered by a span have no entry of their own: the first row holds just Cells[0],
    // so Cells[1] is already "tall" in the second row, and Cells[2] is the cell beside it with the
    // nested table.
    EXPECT_EQ(T.Cells[0].ColSpan, 2);
    EXPECT_EQ(T.Cells[1].RowSpan, 2);
    ASSERT_TRUE(T.Cells[2].Body[0].IsTable);
}

TEST(DocxReader, oddInputsFailOrEndQuicklyWithAConsistentDocument) {
    const QByteArray Good = DocxTestPackage("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    // A central directory that claims 2 GiB for document.xml.
    QByteArray Huge = Good;
    const qsizetype Dir = Huge.indexOf("PK\x01\x02", Huge.indexOf("word/document.xml") > 0 ? 0 : 0);
    qsizetype At = Dir;
    // Walks from one central directory record to the next by their signature. The file name starts
    // 46 bytes into a record, and 17 is the length of "word/document.xml".
    while (At >= 0) {
        if (Huge.mid(At + 46, 17) == "word/document.xml") break;
        At = Huge.indexOf("PK\x01\x02", At + 4);
    }
    ASSERT_GE(At, 0);
    // Bytes 24 to 27 of a record hold the uncompressed size, lowest byte first: 00 00 00 80 is
    // 0x80000000, or 2147483648 bytes. The local header and the data stay as they were, so the
    // size is merely a claim.
    Huge[At + 24] = 0; Huge[At + 25] = 0; Huge[At + 26] = 0; Huge[At + 27] = char(0x80);
    QByteArray Deep;
    // The 2000 tables are nested in one another and never closed, so this input tests the depth
    // limit and a document that breaks off at the same time.
    for (int i = 0; i < 2000; ++i) Deep += "<w:tbl><w:tr><w:tc>";
    Deep += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    // Each entry has a name, the input and whether loading must succeed. Trouble with the package
    // itself (no ZIP, no document part, an absurd size) must fail, whereas trouble inside the
    // document must still load with what could be read; even an empty document.xml counts as
    // loaded.
    const std::vector<std::tuple<const char*, QByteArray, bool>> Inputs = {
        {"no zip", "this is no zip", false},
        {"zip without document", DocxTestZip({{QStringLiteral("a.txt"), "x"}}), false},
        {"claimed two gigabytes", Huge, false},
        {"empty document", DocxTestZip({{QStringLiteral("word/document.xml"), QByteArray()}}), true},
        {"grid span beyond the grid", DocxTestPackage("<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"99999\"/></w:tcPr><w:p/></w:tc>"
                                                      "<w:tc><w:p/></w:tc></w:tr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"), true},
        {"merge without start", DocxTestPackage("<w:tbl><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>"), true},
        {"picture outside the archive",
         DocxTestPackage("<w:p>" + DocxTestDrawing("inline", "rOut", 9525, 9525) + "</w:p>", {}, {}, "<Relationship Id=\"rOut\" Target=\"../../x.png\"/>",
                         {{QStringLiteral("x.png"), rvfix::Png(1, 1, 0xFF000000)}}), true},
        {"undecodable picture",
         DocxTestPackage("<w:p>" + DocxTestDrawing("inline", "rBad", 9525, 9525) + "</w:p>", {}, {}, "<Relationship Id=\"rBad\" Target=\"media/b.png\"/>",
                         {{QStringLiteral("word/media/b.png"), "\x89PNG broken"}}), true},
        {"damaged xml", DocxTestPackage("<w:p><w:r><w:t>kept</w:t></w:r></w:p><w:p><w:r><w:t>half"), true},
        {"deep tables", DocxTestPackage(Deep), true},
        {"style loop", DocxTestPackage("<w:p><w:pPr><w:pStyle w:val=\"A\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>",
                                       "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/></w:style>"
                                       "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn w:val=\"A\"/></w:style>"), true},
    };
    for (const auto& [Name, Input, Loads] : Inputs) {
        SCOPED_TRACE(Name);
        const double Start = DocxTestSeconds();
        TRVContent C;
        // Gives the content something to lose: when loading fails, the check below expects this
        // paragraph to be still there, so a failed load may not clear or half fill the caller's
        // content.
        C.Body.push_back(rvfix::Para({rvfix::Text("before")}));
        EXPECT_EQ(RVLoadDocx(Input, C), Loads);
        if (!Loads) EXPECT_EQ(DocxS(RVSaveText(C)), "before");
        // Normalizing may change what it is given, so it gets a copy and the picture check below
        // still sees the content as it was loaded. The time limit covers loading and normalizing
        // together.
        TRVContent Copy = C;
        EXPECT_TRUE(RVNormalizeContent(Copy));
        EXPECT_LT(DocxTestSeconds() - Start, 1.0);
        // None of the inputs may yield a picture. "../../x.png" climbs above the package root from
        // "word/", and must not be matched with the x.png lying in that root; the other picture's
        // bytes can't be decoded.
        for (const auto& B : C.Body)
            if (!B.IsTable)
                for (const auto& It : B.Para.Items) EXPECT_NE(It.Kind, rvikPicture);
    }
    // The package helper adds its closing body and document tags right after "half", so the parser
    // meets an end tag that doesn't match. The text read up to that point must be kept, including
    // that of the paragraph left open.
    TRVContent C;
    ASSERT_TRUE(RVLoadDocx(DocxTestPackage("<w:p><w:r><w:t>kept</w:t></w:r></w:p><w:p><w:r><w:t>half"), C));
    EXPECT_EQ(DocxS(RVSaveText(C)), "kept\r\nhalf");
}

TEST(DocxWriter, hooksSeeItemsAndLinks) {
    TRVContent C;
    C.Body.push_back(rvfix::Para({rvfix::Text("a"), rvfix::Text("b", 1, "https://x.test/")}));
    TRVIOHooks H;
    // The two hooks leave different marks, so the final tag shows their order and number of calls:
    // saving turns the address into one ending in "#w", loading then adds "#r". A hook that ran
    // twice or not at all would show in the comparison.
    H.WriteHyperlink = [](int, const TRVItemData&, TRVSaveFormat, QString& T, QString&) { T += "#w"; };
    TRVIOHooks R;
    R.ReadHyperlink = [](QString& T) { T += "#r"; };
    TRVContent Back;
    ASSERT_TRUE(RVLoadDocx(RVSaveDocx(DocxTestShown(C), H), Back, R));
    ASSERT_EQ(Back.Body[0].Para.Items.size(), 2u);
    EXPECT_EQ(DocxS(Back.Body[0].Para.Items[1].Tag), "https://x.test/#w#r");
}

// The parts' own XML writer writes what QXmlStreamWriter writes, for each
// script of writes, run on both.
TEST(DocxWriter, partWriterWritesWhatQtsStreamWriterWrites) {
    const QString Ns = QStringLiteral("urn:test:main");
    const QString Other = QStringLiteral("urn:test:other");
    const QString Unknown = QStringLiteral("urn:test:undeclared");
    // Every character of the basic plane XML can hold, and some beyond.
    QString Units = QStringLiteral("\t\n\r");
    // Surrogate units D800 to DFFF have no meaning alone and are skipped here; the characters
    // added below supply them in valid pairs. The loop stops at FFFD because FFFE and FFFF are not
    // XML characters.
    for (int U = 0x20; U < 0xFFFE; ++U)
        if (U < 0xD800 || U > 0xDFFF) Units += QChar(char16_t(U));
    Units += QStringLiteral("\U0001F600 x \U00010000 \U0010FFFD");
    struct TCase {
        const char* What;
        std::function<void(QXmlStreamWriter&)> Qt;
        std::function<void(rvdocx::TDocxXml&)> Ours;
    };
    // Makes both functions of a case from one generic script, so the two writers can't be given
    // different calls. The scripts capture the test's local strings by reference and must
    // therefore be run within this test.
    const auto both = [](const char* What, auto Script) {
        return TCase{What, [Script](QXmlStreamWriter& X) { Script(X); }, [Script](rvdocx::TDocxXml& X) { Script(X); }};
    };
    // QXmlStreamWriter takes attribute values as text, while the other writer has an overload for
    // numbers. The branch has to be chosen at compile time, as the numeric call would not compile
    // for the Qt writer.
    const auto number = [](auto& X, const QString& N, const QString& Name, qint64 V) {
        if constexpr (std::is_same_v<std::decay_t<decltype(X)>, QXmlStreamWriter>) X.writeAttribute(N, Name, QString::number(V));
        else X.writeAttribute(N, Name, V);
    };
    const std::vector<TCase> Cases = {
        both("namespaces, nesting, empty elements and texts", [&](auto& X) {
            // Namespaces declared before an element is open belong to the next start tag, here the
            // root's, so the elements inside can use "m" and "o" without declaring them again.
            X.writeNamespace(Ns, QStringLiteral("m"));
            X.writeNamespace(Other, QStringLiteral("o"));
            X.writeStartElement(Ns, QStringLiteral("root"));
            // An element ended without content must come out in the short form "<m:empty/>", just
            // like one written with writeEmptyElement.
            X.writeStartElement(Ns, QStringLiteral("empty"));
            X.writeEndElement();
            X.writeEmptyElement(Other, QStringLiteral("mark"));
            X.writeAttribute(Ns, QStringLiteral("val"), QStringLiteral("a b"));
            X.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            X.writeStartElement(Ns, QStringLiteral("t"));
            X.writeCharacters(QStringLiteral("text <&> \"quoted\""));
            X.writeEndElement();
            X.writeEmptyElement(Ns, QStringLiteral("last"));
            X.writeEndElement();
            X.writeEndDocument();
        }),
        both("every code unit in a text and in an attribute", [&](auto& X) {
            X.writeNamespace(Ns, QStringLiteral("m"));
            X.writeStartElement(Ns, QStringLiteral("root"));
            X.writeAttribute(Ns, QStringLiteral("all"), Units);
            X.writeCharacters(Units);
            // The root is still open here; writeEndDocument has to close it and end the output
            // with a newline.
            X.writeEndDocument();
        }),
        both("a default namespace, numbers and an undeclared namespace", [&](auto& X) {
            X.writeDefaultNamespace(Ns);
            X.writeStartElement(Ns, QStringLiteral("Types"));
            X.writeEmptyElement(Ns, QStringLiteral("Default"));
            X.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
            X.writeStartElement(Other, QStringLiteral("inner"));
            // The namespace is declared nowhere, so the writer has to make up a prefix and declare
            // it in this tag, exactly as Qt does. The value doesn't fit in 32 bits, which would
            // reveal a narrowing conversion, and the zero after it must still give a digit.
            number(X, Unknown, QStringLiteral("n"), -1234567890123);
            number(X, Unknown, QStringLiteral("zero"), 0);
            X.writeTextElement(Ns, QStringLiteral("Application"), QStringLiteral("VexaPlanner"));
            X.writeEndDocument();
        }),
    };
    for (const TCase& C : Cases) {
        QByteArray Expected;
        {
            QXmlStreamWriter X(&Expected);
            C.Qt(X);
        }
        // Starting with some content shows that the writer appends to the array it is given and
        // neither clears it nor counts its positions from zero.
        QByteArray Written("before:");
        {
            rvdocx::TDocxXml X(&Written);
            C.Ours(X);
        }
        // Where they part, with some bytes around it.
        const QByteArray Want = "before:" + Expected;
        // Finds the first byte that differs, for the failure message. The excerpt is in hex
        // because the difference may lie in a control character or inside a multi-byte one; near
        // the start, mid() cuts off the part before position 0.
        qsizetype At = 0;
        while (At < Written.size() && At < Want.size() && Written[At] == Want[At]) ++At;
        EXPECT_EQ(Written, Want) << C.What << " at " << At << ": ours " << Written.mid(At - 20, 60).toHex(' ').constData()
                                 << " / Qt's " << Want.mid(At - 20, 60).toHex(' ').constData();
    }
    // Characters XML cannot hold are left out (QXmlStreamWriter gives up on
    // the rest of its document there).
    {
        QByteArray Written;
        {
            rvdocx::TDocxXml X(&Written);
            X.writeStartElement(Ns, QStringLiteral("t"));
            X.writeAttribute(Ns, QStringLiteral("a"), QStringLiteral("x\x01\vy") + QChar(char16_t(0xFFFE)) + u'\xe9');
            X.writeCharacters(QStringLiteral("\f\x1fz") + QChar(char16_t(0xFFFF)) + u'\xe9');
            X.writeEndDocument();
        }
        // U+0001, U+000B and U+FFFE vanish from the attribute, U+000C, U+001F and U+FFFF from the
        // text, and what follows them is still written; é becomes the UTF-8 bytes C3 A9. No prefix
        // was declared here, hence the made-up "n1".
        EXPECT_EQ(Written, QByteArray("<n1:t xmlns:n1=\"urn:test:main\" n1:a=\"xy\xc3\xa9\">z\xc3\xa9</n1:t>\n"));
    }
    // Markup written once and copied stands where writing it again would.
    QByteArray Expected;
    {
        QXmlStreamWriter X(&Expected);
        X.writeNamespace(Ns, QStringLiteral("m"));
        X.writeStartElement(Ns, QStringLiteral("root"));
        for (int i = 0; i < 2; ++i) {
            X.writeStartElement(Ns, QStringLiteral("p"));
            X.writeEmptyElement(Ns, QStringLiteral("sz"));
            X.writeAttribute(Ns, QStringLiteral("val"), QStringLiteral("20"));
            X.writeEndElement();
        }
        X.writeEndDocument();
    }
    QByteArray Written;
    {
        rvdocx::TDocxXml X(&Written);
        X.writeNamespace(Ns, QStringLiteral("m"));
        X.writeStartElement(Ns, QStringLiteral("root"));
        X.writeStartElement(Ns, QStringLiteral("p"));
        // Writes the ">" that still belongs to the start tag of "p" before the position is taken.
        // Without it that character would fall into the copied range and appear twice in the
        // second paragraph.
        X.closeStartTag();
        const qsizetype From = X.written();
        X.writeEmptyElement(Ns, QStringLiteral("sz"));
        X.writeAttribute(Ns, QStringLiteral("val"), 20);
        // Finishes the empty element, whose tag stays open for further attributes until then;
        // otherwise the copy would lack its "/>".
        X.closeStartTag();
        const QByteArray Markup = X.writtenFrom(From);
        X.writeEndElement();
        X.writeStartElement(Ns, QStringLiteral("p"));
        // The start tag of this "p" is still open, so writeRaw has to close it before adding the
        // bytes. The copied markup carries the prefix "m" as plain text and is valid here because
        // the root that declares it is still open.
        X.writeRaw(Markup);
        X.writeEndElement();
        X.writeEndDocument();
    }
    EXPECT_EQ(Written, Expected);
}

} // namespace
