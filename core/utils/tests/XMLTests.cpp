// The XML document model: reading through the stream reader, the writer's
// exact text, namespace lookups, node lists, the document's text and state,
// encodings, and the documents of the program's peers (hand-made fixtures).

#include "core/utils/XMLDocument.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Prefixes differ from one peer to the next, so the lookups name these URIs and not the prefix a
// document happens to use.
const QString DAV = QStringLiteral("DAV:");
const QString CalDAV = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QString CardDAV = QStringLiteral("urn:ietf:params:xml:ns:carddav");
const QString CalendarServer = QStringLiteral("http://calendarserver.org/ns/");
const QString AppleICal = QStringLiteral("http://apple.com/ns/ical/");

QString Fixture(const char* name) {
    return vexatest::BuiltFile(VEXA_UTILS_FIXTURES) + u'/' + QString::fromUtf8(name);
}

// Malformed text raises EXMLException out of this helper. The returned document owns its nodes, so
// the caller has to hold it for as long as it uses a node pointer taken from it.
std::unique_ptr<TXMLDocument> Parsed(const QString& xml) {
    auto doc = std::make_unique<TXMLDocument>();
    doc->LoadFromXML(xml);
    return doc;
}

std::unique_ptr<TXMLDocument> FromFile(const char* name) {
    auto doc = std::make_unique<TXMLDocument>();
    doc->LoadFromFile(Fixture(name));
    return doc;
}

// Feeds raw bytes through the stream path, where the document has to find out the encoding itself.
// LoadFromXML gets text that is already decoded.
void LoadBytes(TXMLDocument& doc, const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.LoadFromStream(buffer);
}

// The document is not const because saving changes its state: it parses text that was assigned but
// not read yet, and it clears Modified.
QByteArray SavedBytes(TXMLDocument& doc) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.SaveToStream(buffer);
    return buffer.data();
}

QString Str(const QVariant& v) {
    return v.toString();
}

// The element reached from the document element by local names.
TXMLNode* Path(TXMLNode* from, std::initializer_list<const char*> names) {
    // FindNode without a URI searches the namespace of the parent, so each step has to stay in the
    // namespace of the step before. "prop" below "D:propstat" is found, "calendar-data" below
    // "D:prop" is not.
    TXMLNode* n = from;
    for (const char* name : names) {
        // A missing step ends the walk with null, which callers test with ASSERT_NE before going
        // on.
        if (!n) return nullptr;
        n = n->ChildNodes().FindNode(QString::fromUtf8(name));
    }
    return n;
}

} // namespace

// ---- reading ----

TEST(XMLReading, elementHoldingOnlyWhiteSpaceHasNoChildrenAndWritesAsEmptyTag) {
    // White space on its own makes no text node, and without children the writer uses the short
    // form, so "<a>  </a>" does not come back as it was.
    auto doc = Parsed(QStringLiteral("<a>  \r\n\t </a>"));
    TXMLNode* a = doc->DocumentElement();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->HasChildNodes());
    EXPECT_EQ(a->Text(), QString());
    EXPECT_EQ(doc->SaveToXML(), QStringLiteral("<a/>"));
}

TEST(XMLReading, ampersandBetweenWordsReadsPlainAndWritesEscaped) {
    auto doc = Parsed(QStringLiteral("<a>Tom &amp; Jerry</a>"));
    EXPECT_EQ(doc->DocumentElement()->Text(), QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(doc->SaveToXML(), QStringLiteral("<a>Tom &amp; Jerry</a>"));
}

// References above 0xFFFF become two QChars: 128512 is 0x1F600, the same character in both
// notations, and is stored as a surrogate pair.
TEST(XMLReading, decodesEveryCharacterReference) {
    const struct {
        const char* ref;
        QString text;
    } cases[] = {
        {"&#65;", QStringLiteral("A")},
        {"&#x41;", QStringLiteral("A")},
        {"&#8364;", QStringLiteral("\u20AC")},
        {"&#10004;", QStringLiteral("\u2714")}, // five decimal digits
        {"&#x2714;", QStringLiteral("\u2714")}, // four hexadecimal digits
        {"&#128512;", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"&#x1F600;", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"&lt;&gt;&apos;&quot;&amp;", QStringLiteral("<>'\"&")},
    };
    for (const auto& c : cases) {
        // The letters around the reference would show a decoder that takes in too many characters
        // or leaves some behind.
        auto doc = Parsed(QStringLiteral("<a>x%1y</a>").arg(QString::fromUtf8(c.ref)));
        EXPECT_EQ(doc->DocumentElement()->Text(), QStringLiteral("x") + c.text + u'y') << c.ref;
    }
}

TEST(XMLReading, lineEndsInTextAndAttributes) {
    auto doc = Parsed(QStringLiteral("<a lit=\"1\r\n2\" ref=\"1&#13;&#10;2\">one\r\ntwo&#13;</a>"));
    TXMLNode* a = doc->DocumentElement();
    // A literal CR LF in text is read as one LF, while the CR written as &#13; survives.
    // "one\r\ntwo&#13;" therefore gives "one\ntwo\r".
    EXPECT_EQ(a->Text(), QStringLiteral("one\ntwo\r"));
    // A conformant reader turns literal line ends in a value into blanks;
    // only references keep them.
    EXPECT_EQ(Str(a->Attributes(QStringLiteral("lit"))), QStringLiteral("1 2"));
    EXPECT_EQ(Str(a->Attributes(QStringLiteral("ref"))), QStringLiteral("1\r\n2"));
}

TEST(XMLReading, namespaceDeclarationsBecomeAttributesAheadOfTheOthers) {
    // Qt's stream reader reports namespace declarations apart from the other attributes. The
    // document puts them in front, each group in source order, so x, xmlns:p, y, xmlns becomes
    // xmlns:p, xmlns, x, y.
    auto doc = Parsed(QStringLiteral("<a x=\"1\" xmlns:p=\"urn:p\" y=\"2\" xmlns=\"urn:d\"><p:b/></a>"));
    TXMLNode* a = doc->DocumentElement();
    QStringList names;
    for (const auto& attr : a->AttributeNodes())
        names << attr->NodeName();
    EXPECT_EQ(names, (QStringList{"xmlns:p", "xmlns", "x", "y"}));
    EXPECT_EQ(a->NamespaceURI(), QStringLiteral("urn:d"));
    EXPECT_EQ(a->ChildNodes().Nodes(0)->NamespaceURI(), QStringLiteral("urn:p"));
    EXPECT_EQ(a->ChildNodes().Nodes(0)->Prefix(), QStringLiteral("p"));
}

TEST(XMLReading, xmlDeclarationBecomesProcessingInstructionWithVersionAndEncoding) {
    // Version() and Encoding() repeat what the declaration says and are empty without one. The
    // encoding the bytes were really read with is a separate value, StreamEncoding().
    auto doc = Parsed(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>"));
    EXPECT_EQ(doc->Version(), QStringLiteral("1.0"));
    EXPECT_EQ(doc->Encoding(), QStringLiteral("UTF-8"));
    TXMLNode* decl = doc->ChildNodes().Nodes(0);
    EXPECT_EQ(decl->NodeType(), ntProcessingInstr);
    EXPECT_EQ(decl->NodeName(), QStringLiteral("xml"));
    EXPECT_EQ(Str(decl->Attributes(QStringLiteral("version"))), QStringLiteral("1.0"));
    EXPECT_EQ(Str(decl->Attributes(QStringLiteral("encoding"))), QStringLiteral("UTF-8"));

    auto plain = Parsed(QStringLiteral("<a/>"));
    EXPECT_EQ(plain->Version(), QString());
    EXPECT_EQ(plain->Encoding(), QString());
}

TEST(XMLReading, adjacentCharacterDataMergesWhileCDataStaysApart) {
    // The expanded entity and the text on both sides of it form one node, "Hello World, again".
    // Each CDATA section ends the run, so "tail" becomes a node of its own and the count is four.
    auto doc = Parsed(QStringLiteral("<!DOCTYPE a [<!ENTITY who \"World\">]><a>Hello &who;, "
                                     "again<![CDATA[<raw> & ]]>tail<![CDATA[  ]]></a>"));
    const TXMLNodeList& children = doc->DocumentElement()->ChildNodes();
    ASSERT_EQ(children.Count(), 4);
    EXPECT_EQ(children.Nodes(0)->NodeType(), ntText);
    EXPECT_EQ(children.Nodes(0)->Text(), QStringLiteral("Hello World, again"));
    EXPECT_EQ(children.Nodes(1)->NodeType(), ntCData);
    EXPECT_EQ(children.Nodes(1)->Text(), QStringLiteral("<raw> & "));
    EXPECT_EQ(children.Nodes(2)->Text(), QStringLiteral("tail"));
    EXPECT_EQ(children.Nodes(3)->Text(), QStringLiteral("  ")); // a blank CDATA section is kept
    // The element's own text comes from its first text or CDATA child. The three children after it
    // do not count.
    EXPECT_EQ(doc->DocumentElement()->Text(), QStringLiteral("Hello World, again"));
}

TEST(XMLReading, commentsProcessingInstructionsAndDocTypeAreKept) {
    // The instruction keeps its data as written, with "&amp;" undecoded, because entities have no
    // meaning there. Its pseudo attributes can still be read, in double or single quotes.
    auto doc = Parsed(QStringLiteral("<!DOCTYPE note SYSTEM \"note.dtd\"><note><!-- keep  me -->"
                                     "<?app mode=\"fast\" level='2' &amp;?></note>"));
    TXMLNode* doctype = doc->ChildNodes().Nodes(0);
    EXPECT_EQ(doctype->NodeType(), ntDocType);
    EXPECT_EQ(doctype->Text(), QStringLiteral("note SYSTEM \"note.dtd\""));
    const TXMLNodeList& children = doc->DocumentElement()->ChildNodes();
    ASSERT_EQ(children.Count(), 2);
    EXPECT_EQ(children.Nodes(0)->NodeName(), QStringLiteral("#comment"));
    EXPECT_EQ(children.Nodes(0)->Text(), QStringLiteral(" keep  me "));
    TXMLNode* pi = children.Nodes(1);
    EXPECT_EQ(pi->NodeName(), QStringLiteral("app"));
    EXPECT_EQ(pi->Text(), QStringLiteral("mode=\"fast\" level='2' &amp;"));
    EXPECT_EQ(Str(pi->Attributes(QStringLiteral("mode"))), QStringLiteral("fast"));
    EXPECT_EQ(Str(pi->Attributes(QStringLiteral("level"))), QStringLiteral("2"));
    // Neither child is character data, so the writer indents them, although the source had them on
    // one line.
    EXPECT_EQ(doc->SaveToXML(),
              QStringLiteral("<!DOCTYPE note SYSTEM \"note.dtd\"><note>\t<!-- keep  me -->\r\n"
                             "\t<?app mode=\"fast\" level='2' &amp;?>\r\n</note>"));
}

TEST(XMLReading, documentWithoutElementHasNoDocumentElement) {
    // The three nodes are the declaration and the two comments. The line breaks between them make
    // no text nodes.
    auto doc = Parsed(QStringLiteral("<?xml version=\"1.0\"?>\r\n<!-- one -->\r\n<!-- two -->\r\n"));
    EXPECT_TRUE(doc->Active());
    EXPECT_EQ(doc->DocumentElement(), nullptr);
    EXPECT_EQ(doc->ChildNodes().Count(), 3);

    // Empty or blank text is accepted as a document without nodes and raises nothing, unlike the
    // malformed texts further down.
    for (const QString& empty : {QString(), QStringLiteral(" \r\n\t")}) {
        auto blank = Parsed(empty);
        EXPECT_EQ(blank->ChildNodes().Count(), 0);
        EXPECT_EQ(blank->SaveToXML(), QString());
    }
}

TEST(XMLReading, nodeNamesOfTheDataKinds) {
    auto doc = Parsed(QStringLiteral("<a>t<![CDATA[c]]><!--m--></a>"));
    const TXMLNodeList& children = doc->DocumentElement()->ChildNodes();
    EXPECT_EQ(children.Nodes(0)->NodeName(), QStringLiteral("#text"));
    EXPECT_EQ(children.Nodes(1)->NodeName(), QStringLiteral("#cdata-section"));
    EXPECT_EQ(children.Nodes(2)->NodeName(), QStringLiteral("#comment"));
    // IndexOf also takes the fixed names of the data kinds, not just element names.
    EXPECT_EQ(children.IndexOf(QStringLiteral("#comment")), 2);
    EXPECT_EQ(children.Nodes(0)->NamespaceURI(), QString());
}

// ---- documents that are not well-formed ----

TEST(XMLMalformed, everyWellFormednessFaultRaisesAndLeavesNoNodes) {
    // In the last row each entity repeats the one before it ten times, so &a3; stands for 1,000
    // copies of a0. It has to raise instead of filling memory.
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"undeclared prefix", QStringLiteral("<p:a/>")},
        {"undeclared prefix on attribute", QStringLiteral("<a q:x=\"1\"/>")},
        {"undeclared entity", QStringLiteral("<a>&nbsp;</a>")},
        {"upper-case X in reference", QStringLiteral("<a>&#X41;</a>")},
        {"reference to a forbidden character", QStringLiteral("<a>&#1;</a>")},
        {"forbidden character", QStringLiteral("<a>\x01</a>")},
        {"duplicate attribute", QStringLiteral("<a x=\"1\" x=\"2\"/>")},
        {"attribute without value", QStringLiteral("<a checked/>")},
        {"unquoted attribute value", QStringLiteral("<a x=1/>")},
        {"second root", QStringLiteral("<a/><b/>")},
        {"text after the root", QStringLiteral("<a/>junk")},
        {"text before the root", QStringLiteral("junk<a/>")},
        {"truncated start tag", QStringLiteral("<a x=\"1")},
        {"unterminated comment", QStringLiteral("<!-- abc")},
        {"external entity",
         QStringLiteral("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>")},
        {"entity of an unread DTD", QStringLiteral("<!DOCTYPE a SYSTEM \"a.dtd\"><a>&e;</a>")},
        {"entity expansion beyond the limit",
         QStringLiteral("<!DOCTYPE a [<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">"
                        "<!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;\">"
                        "<!ENTITY a2 \"&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;\">"
                        "<!ENTITY a3 \"&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;\">]><a>&a3;</a>")},
    };
    for (const auto& c : cases) {
        TXMLDocument doc;
        // A valid document is loaded first, so a count of zero afterwards proves that a failed
        // parse also removes the earlier tree.
        doc.LoadFromXML(QStringLiteral("<previous><child/></previous>"));
        // Assigning lines just deactivates the document. The parse, and with it the exception,
        // comes with SetActive(true).
        doc.XML().Assign(QStringList{c.text});
        try {
            doc.SetActive(true);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const EXMLException& e) {
            EXPECT_GT(e.Line(), 0) << c.what;
            EXPECT_TRUE(e.Message().contains(QStringLiteral("line"))) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(doc.Active()) << c.what;
        EXPECT_EQ(doc.ChildNodes().Count(), 0) << c.what;
        EXPECT_EQ(doc.XML().Lines(), QStringList{c.text}) << c.what << ": the text read stays for the log";
    }
}

// The message names the innermost element still open and quotes the text from its start tag on, up
// to 40 characters. In the third row "<D:response>" has 12, "<D:href>" 8 and the path adds 20
// before the cut.
TEST(XMLMalformed, elementNeverClosedNamesItWithTheTextFromItsStart) {
    const struct {
        QString text;
        QString message;
    } cases[] = {
        {QStringLiteral("<a>\r\n<b>text</a>"), QStringLiteral("Tag </b> not found\r\nText: <b>text</a>")},
        {QStringLiteral("<root><item id=\"7\">abc"),
         QStringLiteral("Tag </item> not found\r\nText: <item id=\"7\">abc")},
        {QStringLiteral("<D:ms xmlns:D=\"DAV:\"><D:response><D:href>/a/b/c/d/e/f/g/h/i/j/k/l/m</D:href>"),
         QStringLiteral("Tag </D:response> not found\r\nText: <D:response><D:href>/a/b/c/d/e/f/g/h/i/j")},
        {QString(QChar(0xFEFF)) + QStringLiteral("<a><b>"),
         QStringLiteral("Tag </b> not found\r\nText: <b>")},
    };
    for (const auto& c : cases) {
        TXMLDocument doc;
        try {
            doc.LoadFromXML(c.text);
            ADD_FAILURE() << c.text.toStdString();
        } catch (const EXMLException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_FALSE(doc.Active());
        EXPECT_EQ(doc.ChildNodes().Count(), 0);
    }
}

TEST(XMLMalformed, bytesThatAreNotTheirDeclaredEncodingRaise) {
    TXMLDocument doc;
    // The byte E9 is é in Latin-1 but starts a longer sequence in UTF-8, and "<" cannot continue
    // it. Declared as UTF-8, the bytes raise instead of being read with a substitute character.
    EXPECT_THROW(LoadBytes(doc, QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>caf\xE9</a>")),
                 EXMLException);
    EXPECT_FALSE(doc.Active());
    EXPECT_THROW(LoadBytes(doc, QByteArray("<?xml version=\"1.0\" encoding=\"x-unknown\"?><a/>")),
                 EXMLException);
}

// ---- the writer ----

TEST(XMLWriting, commandTemplateWritesDeclarationAndTabIndentedChildren) {
    TXMLDocument doc;
    // The blanks before "<name>" and the line ends are dropped on reading, so the indentation in
    // the result comes from the writer alone.
    doc.XML().Assign(QStringList{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                                 QStringLiteral("<command>"), QStringLiteral("  <name>sync</name>"),
                                 QStringLiteral("  <count>2</count>"), QStringLiteral("</command>")});
    doc.SetActive(true);
    // No line break follows the declaration or the start tag of the root, so the tab of the first
    // child comes directly behind "<command>". Each child ends with CR LF.
    EXPECT_EQ(doc.SaveToXML(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><command>"
                                              "\t<name>sync</name>\r\n\t<count>2</count>\r\n</command>"));
}

// An element whose children are all elements is indented by depth. Text anywhere among the
// children keeps the element on one line, since added blanks would become part of the content. A
// single comment or CDATA child stays on the line as well.
TEST(XMLWriting, indentsByDepthAndKeepsMixedContentOnOneLine) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("<a><b><c>1</c></b><d/></a>"),
         QStringLiteral("<a>\t<b>\r\n\t\t<c>1</c>\r\n\t</b>\r\n\t<d/>\r\n</a>")},
        {QStringLiteral("<p>Plain <b>bold</b> end</p>"), QStringLiteral("<p>Plain <b>bold</b> end</p>")},
        {QStringLiteral("<a><!--only--></a>"), QStringLiteral("<a><!--only--></a>")},
        {QStringLiteral("<a><![CDATA[x]]></a>"), QStringLiteral("<a><![CDATA[x]]></a>")},
        {QStringLiteral("<a k=\"v\" e=\"\"/>"), QStringLiteral("<a k=\"v\" e=\"\"/>")},
        {QStringLiteral("<a t='say \"hi\"'/>"), QStringLiteral("<a t='say &quot;hi&quot;'/>")},
        {QStringLiteral("<a t=\"it's\"/>"), QStringLiteral("<a t=\"it's\"/>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.in)->SaveToXML(), c.out) << c.in.toStdString();

    auto doc = Parsed(QStringLiteral("<a><b><c/></b></a>"));
    // The string is repeated once for each level, so <c/> at depth two gets four blanks.
    doc->SetNodeIndentStr(QStringLiteral("  "));
    EXPECT_EQ(doc->SaveToXML(), QStringLiteral("<a>  <b>\r\n    <c/>\r\n  </b>\r\n</a>"));
}

TEST(XMLWriting, escapeKeepsTabLineEndsAndApostropheAndDropsOtherControls) {
    // The characters 01 and 1F are left out because XML 1.0 does not allow them, not even as
    // references. The apostrophe stays, as text and values in double quotes may hold it.
    EXPECT_EQ(XMLEscape(QStringLiteral("a&b\"c<d>e'f\x01\x1F\tg\nh\ri")),
              QStringLiteral("a&amp;b&quot;c&lt;d&gt;e'f\tg\nh\ri"));
    EXPECT_EQ(XMLEscape(QString()), QString());
}

TEST(XMLWriting, valuesCommentsAndSectionsReadBackAsWritten) {
    // A reader turns a literal tab or line end in an attribute value into a blank. These values
    // come back unchanged only if the writer puts them out as references.
    const QString values[] = {
        QStringLiteral("it's \"quoted\""),  QStringLiteral("tab\there"), QStringLiteral("line\nfeed"),
        QStringLiteral("carriage\rreturn"), QStringLiteral("\r\n"),      QStringLiteral("<&>"),
    };
    for (const QString& value : values) {
        TXMLDocument doc;
        // Asking for a missing node by name creates it, which is how these tests build a root
        // element without any text to parse.
        doc.ChildNodes().Nodes(QStringLiteral("a"))->SetAttribute(QStringLiteral("v"), value);
        const QString written = doc.SaveToXML();
        EXPECT_EQ(Str(Parsed(written)->DocumentElement()->Attributes(QStringLiteral("v"))), value)
            << written.toStdString();
    }

    // A comment stays as stored through any number of round trips.
    QString text = QStringLiteral("<a><!-- spaced --><!--tight--></a>");
    // Three rounds would show blanks being added to the comment text, or indentation piling up,
    // with each pass.
    for (int round = 0; round < 3; ++round)
        text = Parsed(text)->SaveToXML();
    EXPECT_EQ(text, QStringLiteral("<a>\t<!-- spaced -->\r\n\t<!--tight-->\r\n</a>"));

    TXMLDocument built;
    TXMLNode* root = built.ChildNodes().Nodes(QStringLiteral("root"));
    // A comment may not contain "--" or end in "-", so the writer separates the hyphens with
    // blanks and "a--b-" reads back as "a- -b- ".
    root->ChildNodes().Add(built.CreateNode(QStringLiteral("a--b-"), ntComment));
    // "]]>" would end the section early, so the writer splits it into two. Reading back gives
    // three children in all, and the last two joined are the original text.
    root->ChildNodes().Add(built.CreateNode(QStringLiteral("x]]>y"), ntCData));
    auto back = Parsed(built.SaveToXML());
    const TXMLNodeList& children = back->DocumentElement()->ChildNodes();
    ASSERT_EQ(children.Count(), 3);
    EXPECT_EQ(children.Nodes(0)->Text(), QStringLiteral("a- -b- "));
    EXPECT_EQ(children.Nodes(1)->Text() + children.Nodes(2)->Text(), QStringLiteral("x]]>y"));
}

TEST(XMLWriting, fragmentCarriesTheDeclarationsItNeedsFromOutside) {
    auto doc = FromFile("dav-caldav-multistatus.xml");
    TXMLNode* response = doc->DocumentElement()->ChildNodes().Nodes(1);
    // The prefix D is declared on the root and C is needed further down, so both declarations have
    // to move to the start tag of the fragment. Unlike SaveToXML, a node's XML() breaks the line
    // after its start tag and at its end.
    const QString xml = response->XML();
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<D:response xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
                                              "xmlns:D=\"DAV:\">\r\n\t<D:href>")))
        << xml.toStdString();
    EXPECT_TRUE(xml.endsWith(QStringLiteral("\t</D:propstat>\r\n</D:response>\r\n")));
    // Parsing the fragment alone is the real proof, because an undeclared prefix raises.
    auto alone = Parsed(xml);
    TXMLNode* prop = Path(alone->DocumentElement(), {"propstat", "prop"});
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->ChildNodes().FindNode(QStringLiteral("calendar-data"), CalDAV)->NamespaceURI(), CalDAV);

    // A default namespace and a prefix used only deeper down are carried too.
    auto cards = FromFile("dav-carddav-default-ns.xml");
    const QString card = cards->DocumentElement()->ChildNodes().Nodes(0)->XML();
    EXPECT_TRUE(card.startsWith(
        QStringLiteral("<response xmlns=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">\r\n")))
        << card.toStdString();
    EXPECT_NO_THROW(Parsed(card));

    // Declarations inside the fragment are not repeated.
    auto inner = Parsed(QStringLiteral("<r xmlns:x=\"urn:x\"><x:a xmlns:y=\"urn:y\"><y:b/></x:a></r>"));
    // x comes from the root and is added, while y is declared on the node itself and must appear
    // once. A second declaration would be a duplicate attribute, which no parser accepts.
    EXPECT_EQ(inner->DocumentElement()->ChildNodes().Nodes(0)->XML(),
              QStringLiteral("<x:a xmlns:x=\"urn:x\" xmlns:y=\"urn:y\">\r\n\t<y:b/>\r\n</x:a>\r\n"));
}

TEST(XMLWriting, nodeWithoutDocumentIsWrittenWithoutIndentation) {
    // The indent string belongs to the document and a created node has none, so the lines are
    // broken but not indented.
    TXMLDocument doc;
    std::unique_ptr<TXMLNode> item = doc.CreateNode(QStringLiteral("item"));
    item->AddChild(QStringLiteral("a"))->SetText(QStringLiteral("1"));
    item->AddChild(QStringLiteral("b"));
    EXPECT_EQ(item->XML(), QStringLiteral("<item>\r\n<a>1</a>\r\n<b/>\r\n</item>\r\n"));
}

// ---- namespaces ----

TEST(XMLNamespaces, caldavMultistatusLookupsByLocalNameAndNamespace) {
    // The answer mixes several namespaces below one D:prop. A plain name finds DAV: children here,
    // while others need their URI, whatever prefix the server chose.
    auto doc = FromFile("dav-caldav-multistatus.xml");
    TXMLNode* ms = doc->DocumentElement();
    EXPECT_EQ(ms->NamespaceURI(), DAV);
    ASSERT_EQ(ms->ChildNodes().Count(), 3);

    TXMLNode* collection = ms->ChildNodes().Nodes(0);
    EXPECT_EQ(collection->ChildValues(QStringLiteral("href")).toString(),
              QStringLiteral("/dav/calendars/anna/work/"));
    TXMLNode* prop = Path(collection, {"propstat", "prop"});
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->ChildValues(QStringLiteral("displayname")).toString(), QStringLiteral("Work & Projects"));
    EXPECT_EQ(prop->ChildNodes().FindNode(QStringLiteral("getctag")), nullptr); // another namespace
    // The same name with the URI of its namespace finds the node that the plain lookup one line
    // above could not see.
    EXPECT_EQ(prop->ChildNodes().FindNode(QStringLiteral("getctag"), CalendarServer)->Text(),
              QStringLiteral("\"ctag-4711\""));
    EXPECT_EQ(prop->ChildNodes().FindNode(QStringLiteral("calendar-color"), AppleICal)->Text(),
              QStringLiteral("#3A7BD5FF"));
    TXMLNode* type = prop->ChildNodes().FindNode(QStringLiteral("resourcetype"));
    EXPECT_NE(type->ChildNodes().FindNode(QStringLiteral("collection")), nullptr);
    EXPECT_NE(type->ChildNodes().FindNode(QStringLiteral("calendar"), CalDAV), nullptr);
    TXMLNode* comps = prop->ChildNodes().FindNode(QStringLiteral("supported-calendar-component-set"), CalDAV);
    ASSERT_EQ(comps->ChildNodes().Count(), 2);
    EXPECT_EQ(Str(comps->ChildNodes().Nodes(1)->Attributes(QStringLiteral("name"))), QStringLiteral("VTODO"));

    TXMLNode* event = Path(ms->ChildNodes().Nodes(1), {"propstat", "prop"});
    EXPECT_EQ(event->ChildValues(QStringLiteral("getetag")).toString(), QStringLiteral("\"a1b2-0815\""));
    // Reading calendar-data without its URI looks in DAV: and gives an empty value, the same as
    // for a missing child. Callers get no other sign that they used the wrong namespace.
    EXPECT_EQ(event->ChildValues(QStringLiteral("calendar-data")).toString(), QString());
    // A literal CR LF is read as LF, so the CRs in this text can come only from character
    // references. The CDATA section below cannot hold references, and its lines end in LF alone.
    EXPECT_EQ(
        event->ChildNodes().FindNode(QStringLiteral("calendar-data"), CalDAV)->Text(),
        QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:meeting-0815@vexa.test\r\n"
                       "SUMMARY:Budget <Q3> review\r\nDTSTART:20240611T080000Z\r\nEND:VEVENT\r\n"
                       "END:VCALENDAR\r\n"));

    TXMLNode* todo = ms->ChildNodes().Nodes(2);
    TXMLNode* todoProp = Path(todo, {"propstat", "prop"});
    TXMLNode* data = todoProp->ChildNodes().FindNode(QStringLiteral("calendar-data"), CalDAV);
    EXPECT_EQ(data->ChildNodes().Nodes(0)->NodeType(), ntCData);
    EXPECT_EQ(data->Text(),
              QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTODO\nUID:todo-17@vexa.test\n"
                             "SUMMARY:Send <draft> & notes\nEND:VTODO\nEND:VCALENDAR\n"));
    // The second propstat reports the missing property.
    int statuses = 0;
    for (const auto& n : todo->ChildNodes())
        if (n->NodeName() == u"D:propstat" && ++statuses == 2) {
            EXPECT_EQ(n->ChildValues(QStringLiteral("status")).toString(),
                      QStringLiteral("HTTP/1.1 404 Not Found"));
        }
    EXPECT_EQ(statuses, 2);
}

TEST(XMLNamespaces, carddavAnswerWithDefaultNamespace) {
    // The same namespace as in the test before, but bound without a prefix: node names are bare
    // and the lookups work unchanged.
    auto doc = FromFile("dav-carddav-default-ns.xml");
    TXMLNode* ms = doc->DocumentElement();
    EXPECT_EQ(ms->NodeName(), QStringLiteral("multistatus"));
    EXPECT_EQ(ms->NamespaceURI(), DAV);
    TXMLNode* prop = Path(ms, {"response", "propstat", "prop"});
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->ChildValues(QStringLiteral("getetag")).toString(), QStringLiteral("\"e5f6-22\""));
    EXPECT_EQ(
        prop->ChildNodes().FindNode(QStringLiteral("address-data"), CardDAV)->Text(),
        QStringLiteral(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Peter Lund\r\nEMAIL:peter@lund.example\r\nEND:VCARD\r\n"));
    // A removed contact has its status directly below the response, without a propstat, so code
    // reading these answers must allow for that child being null.
    TXMLNode* gone = ms->ChildNodes().Nodes(1);
    EXPECT_EQ(gone->ChildNodes().FindNode(QStringLiteral("propstat")), nullptr);
    EXPECT_EQ(gone->ChildValues(QStringLiteral("status")).toString(),
              QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(ms->ChildValues(QStringLiteral("sync-token")).toString(),
              QStringLiteral("http://vexa.test/sync/addressbooks/anna/private/57"));
}

TEST(XMLNamespaces, propFindsAndAddsChildrenOfItsOwnNamespace) {
    auto doc = Parsed(QStringLiteral("<D:prop xmlns:D=\"DAV:\" xmlns:C=\"urn:c\"><C:getetag>other</C:getetag>"
                                     "<D:getetag>mine</D:getetag></D:prop>"));
    TXMLNode* prop = doc->DocumentElement();
    // The list takes the namespace of its element as its default. This is why the plain lookup
    // skips C:getetag, although that one comes first.
    EXPECT_EQ(prop->ChildNodes().DefaultNamespaceURI(), DAV);
    EXPECT_EQ(prop->ChildNodes().FindNode(QStringLiteral("getetag"))->Text(), QStringLiteral("mine"));
    // Namespace URIs are compared without regard to case here, so "URN:C" finds the child bound to
    // "urn:c".
    EXPECT_EQ(prop->ChildNodes().FindNode(QStringLiteral("getetag"), QStringLiteral("URN:C"))->Text(),
              QStringLiteral("other"));
    // A plain name takes over the parent's prefix as well as its namespace. The prefix is already
    // bound, so no declaration is added and the attribute list stays null.
    TXMLNode* added = prop->AddChild(QStringLiteral("getetag"));
    EXPECT_EQ(added->NodeName(), QStringLiteral("D:getetag"));
    EXPECT_EQ(added->NamespaceURI(), DAV);
    EXPECT_EQ(added->AttributeList(), nullptr);
    EXPECT_EQ(prop->ChildNodes().Nodes(2), added); // appended at the end
}

TEST(XMLNamespaces, addChildDeclaresANamespaceOnlyWhereItsPrefixIsNotBoundToIt) {
    // What counts is the prefix of the new tag. In the last row z is already bound to urn:x, but
    // the tag "x" has no prefix, so a default declaration is still added. With "URN:D" the
    // parent's binding fits and its spelling stays.
    const struct {
        QString parent;
        QString tag;
        QString uri; // empty: the one-argument form
        QString name;
        QString declaration; // "" when none is added
        QString namespaceURI;
    } cases[] = {
        {"<a/>", "x", "urn:x", "x", "xmlns=urn:x", "urn:x"},
        {"<a xmlns=\"urn:d\"/>", "x", "", "x", "", "urn:d"},
        {"<a xmlns=\"urn:d\"/>", "x", "URN:D", "x", "", "urn:d"},
        {"<p:a xmlns:p=\"urn:p\"/>", "b", "", "p:b", "", "urn:p"},
        {"<p:a xmlns:p=\"urn:p\"/>", "q:c", "urn:q", "q:c", "xmlns:q=urn:q", "urn:q"},
        {"<p:a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"/>", "q:c", "", "q:c", "", "urn:q"},
        {"<p:a xmlns:p=\"urn:p\"/>", "u:c", "", "u:c", "", ""},
        {"<a xmlns:z=\"urn:x\"/>", "x", "urn:x", "x", "xmlns=urn:x", "urn:x"},
    };
    for (const auto& c : cases) {
        auto doc = Parsed(c.parent);
        TXMLNode* parent = doc->DocumentElement();
        // An empty uri in the table selects the form without a namespace, in which an unknown
        // prefix such as u is kept and gives an empty NamespaceURI.
        TXMLNode* child = c.uri.isEmpty() ? parent->AddChild(c.tag) : parent->AddChild(c.tag, c.uri);
        EXPECT_EQ(child->NodeName(), c.name) << c.parent.toStdString() << " + " << c.tag.toStdString();
        QString declaration;
        // AttributeList() may be null for a child without attributes, and the expected declaration
        // is then the empty string.
        if (const TXMLNodeList* attrs = child->AttributeList())
            for (const auto& a : *attrs)
                declaration += a->NodeName() + u'=' + a->Text();
        EXPECT_EQ(declaration, c.declaration) << c.parent.toStdString() << " + " << c.tag.toStdString();
        EXPECT_EQ(child->NamespaceURI(), c.namespaceURI)
            << c.parent.toStdString() << " + " << c.tag.toStdString();
    }
}

TEST(XMLNamespaces, reservedPrefixesAndUnprefixedAttributes) {
    // A default namespace applies to elements but not to attributes, so "plain" has none. The
    // prefix xml is bound by the standard and works without a declaration.
    auto doc = Parsed(
        QStringLiteral("<a xmlns=\"urn:d\" xmlns:p=\"urn:p\" plain=\"1\" p:q=\"2\" xml:lang=\"de\"/>"));
    const TXMLNodeList& attrs = doc->DocumentElement()->AttributeNodes();
    const QString xmlns = QStringLiteral("http://www.w3.org/2000/xmlns/");
    EXPECT_EQ(attrs.Nodes(0)->NamespaceURI(), xmlns);
    EXPECT_EQ(attrs.Nodes(1)->NamespaceURI(), xmlns);
    EXPECT_EQ(attrs.Nodes(2)->NamespaceURI(), QString());
    EXPECT_EQ(attrs.Nodes(3)->NamespaceURI(), QStringLiteral("urn:p"));
    EXPECT_EQ(attrs.Nodes(4)->NamespaceURI(), QStringLiteral("http://www.w3.org/XML/1998/namespace"));
}

// ---- node lists ----

TEST(XMLNodeLists, readingNodesByNameCreatesWhileProbesDoNot) {
    auto doc = Parsed(QStringLiteral("<p:item xmlns:p=\"urn:p\"><p:title>T</p:title></p:item>"));
    TXMLNode* item = doc->DocumentElement();
    // The reference stays in use while children are added below, so Count() shows what each call
    // did to the same list.
    TXMLNodeList& children = item->ChildNodes();

    // FindNode and ChildValues are the probes: they report a missing child as null or empty and
    // leave the list alone. Use them where reading must not change the document.
    EXPECT_EQ(children.FindNode(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(item->ChildValues(QStringLiteral("missing")).toString(), QString());
    EXPECT_EQ(children.Count(), 1);
    EXPECT_EQ(item->ChildValues(QStringLiteral("title")).toString(), QStringLiteral("T"));

    // Nodes() with a name adds an empty element when there is none, with the prefix of the parent.
    // The second call finds that element instead of adding another.
    TXMLNode* created = children.Nodes(QStringLiteral("missing"));
    ASSERT_EQ(children.Count(), 2);
    EXPECT_EQ(created->NodeName(), QStringLiteral("p:missing"));
    EXPECT_EQ(created->NamespaceURI(), QStringLiteral("urn:p"));
    EXPECT_FALSE(created->HasChildNodes());
    EXPECT_EQ(children.Nodes(QStringLiteral("missing")), created);

    item->SetChildValue(QStringLiteral("note"), QStringLiteral("n"));
    EXPECT_EQ(children.Count(), 3);
    // The first call created the child and this one replaces its text, so the count stays at
    // three.
    item->SetChildValue(QStringLiteral("note"), 42);
    EXPECT_EQ(children.Count(), 3);
    EXPECT_EQ(children.Nodes(2)->Text(), QStringLiteral("42"));
    item->SetChildValue(0, QStringLiteral("first"));
    EXPECT_EQ(children.Nodes(0)->Text(), QStringLiteral("first"));

    EXPECT_EQ(children.GetNode(QVariant(1)), created);
    // With three children the valid positions are 0 to 2. A position out of range raises, whereas
    // an unknown name creates.
    EXPECT_THROW(children.GetNode(QVariant(3)), EListError);
    EXPECT_THROW(children.Nodes(-1), EListError);

    // A missing attribute read through the attribute list is an attribute.
    TXMLNode* id = item->AttributeNodes().Nodes(QStringLiteral("id"));
    EXPECT_EQ(id->NodeType(), ntAttribute);
    EXPECT_EQ(children.Count(), 3);
}

TEST(XMLNodeLists, settingAChildValueOnAnElementWithoutChildren) {
    auto doc = Parsed(QStringLiteral("<p:item xmlns:p=\"urn:p\"/>"));
    TXMLNode* item = doc->DocumentElement();
    // A position cannot say what to create, so index 0 raises on an empty list. The name in the
    // next call can, and makes p:done.
    EXPECT_THROW(item->SetChildValue(0, QStringLiteral("x")), EListError);
    item->SetChildValue(QStringLiteral("done"), true);
    EXPECT_EQ(doc->SaveToXML(),
              QStringLiteral("<p:item xmlns:p=\"urn:p\">\t<p:done>True</p:done>\r\n</p:item>"));
}

TEST(XMLNodeLists, valuesConvertToTextTheUsualWay) {
    // The spellings matter to whoever reads the file: booleans are capitalized, dates are in ISO
    // form, 0.1 has no rounding digits, and an empty variant gives empty text. The second row does
    // not fit into 32 bits.
    const struct {
        QVariant value;
        QString text;
    } cases[] = {
        {QVariant(42), "42"},
        {QVariant(qint64(-9000000000)), "-9000000000"},
        {QVariant(2.5), "2.5"},
        {QVariant(0.1), "0.1"},
        {QVariant(true), "True"},
        {QVariant(false), "False"},
        {QVariant(QDate(2024, 3, 5)), "2024-03-05"},
        {QVariant(QStringLiteral("x & y")), "x & y"},
        {QVariant(), ""},
    };
    for (const auto& c : cases) {
        TXMLDocument doc;
        TXMLNode* a = doc.ChildNodes().Nodes(QStringLiteral("a"));
        // The value goes in both as an attribute and as the node's content, since both ways have
        // to convert alike.
        a->SetAttribute(QStringLiteral("v"), c.value);
        a->SetNodeValue(c.value);
        EXPECT_EQ(Str(a->GetAttribute(QStringLiteral("v"))), c.text) << c.text.toStdString();
        EXPECT_EQ(Str(a->NodeValue()), c.text) << c.text.toStdString();
    }
}

TEST(XMLNodeLists, indexOfMatchesQualifiedOrLocalNameWithCase) {
    auto doc = Parsed(QStringLiteral("<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><a:x/><b:x/><Y/></r>"));
    const TXMLNodeList& children = doc->DocumentElement()->ChildNodes();
    // Without a URI the local name is enough in any namespace, so a:x is found from a root that
    // has none. A qualified name or a URI picks the second x. Case counts: "y" does not find "Y".
    EXPECT_EQ(children.IndexOf(QStringLiteral("x")), 0);
    EXPECT_EQ(children.IndexOf(QStringLiteral("b:x")), 1);
    EXPECT_EQ(children.IndexOf(QStringLiteral("x"), QStringLiteral("urn:b")), 1);
    EXPECT_EQ(children.IndexOf(QStringLiteral("y")), -1);
    EXPECT_EQ(children.IndexOf(QStringLiteral("Y")), 2);
    EXPECT_EQ(children.IndexOf(QStringLiteral("x"), QStringLiteral("urn:c")), -1);
}

TEST(XMLNodeLists, deleteByNameFreesTheFirstMatch) {
    auto doc = Parsed(QStringLiteral("<r><a>1</a><b/><a>2</a></r>"));
    TXMLNodeList& children = doc->DocumentElement()->ChildNodes();
    doc->SetModified(false);
    // Delete by name returns the position the node had, or -1 when nothing matched. Only the first
    // of the two <a> elements goes.
    EXPECT_EQ(children.Delete(QStringLiteral("a")), 0);
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(children.Delete(QStringLiteral("none")), -1);
    EXPECT_EQ(doc->SaveToXML(), QStringLiteral("<r>\t<b/>\r\n\t<a>2</a>\r\n</r>"));
    // The cast selects the overload that takes a position, which raises where the one taking a
    // name returns -1.
    EXPECT_THROW(children.Delete(qsizetype(5)), EListError);
}

TEST(XMLNodeLists, movingAnItemIntoAnotherDocument) {
    auto phone =
        Parsed(QStringLiteral("<items><item id=\"1\"><title>A</title></item><item id=\"2\"/></items>"));
    auto reply = std::make_unique<TXMLDocument>();
    reply->XML().Assign(QStringList{QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<reply/>")});
    reply->SetActive(true);
    // Parsing counts as a change, so both documents are reset first. The checks below then show
    // that the move alone marks the source and the target as modified.
    phone->SetModified(false);
    reply->SetModified(false);

    // These pointers stay valid through the move, because the node itself changes lists and is not
    // copied.
    TXMLNode* item = phone->DocumentElement()->ChildNodes().Nodes(0);
    TXMLNode* title = item->ChildNodes().Nodes(0);
    TXMLNode* id = item->AttributeNodes().Nodes(0);
    // Add with a plain pointer takes the node out of the list that owns it and returns its new
    // position.
    EXPECT_EQ(reply->DocumentElement()->ChildNodes().Add(item), 0);

    EXPECT_EQ(phone->DocumentElement()->ChildNodes().Count(), 1);
    EXPECT_EQ(item->ParentNode(), reply->DocumentElement());
    EXPECT_EQ(item->OwnerDocument(), reply.get());
    // The owner must change for the whole subtree, attributes and text included. A node still
    // pointing to the old document would report its changes to freed memory once phone is gone.
    EXPECT_EQ(title->OwnerDocument(), reply.get());
    EXPECT_EQ(title->ChildNodes().Nodes(0)->OwnerDocument(), reply.get());
    EXPECT_EQ(id->OwnerDocument(), reply.get());
    EXPECT_TRUE(phone->Modified());
    EXPECT_TRUE(reply->Modified());

    // The old document may go; the moved nodes report to the new one.
    phone.reset();
    reply->SetModified(false);
    // The attribute was parsed by the first document, which no longer exists, and its change now
    // marks the reply as modified.
    id->SetText(QStringLiteral("9"));
    EXPECT_TRUE(reply->Modified());
    EXPECT_EQ(reply->SaveToXML(),
              QStringLiteral("<?xml version=\"1.0\"?><reply>\t<item "
                             "id=\"9\">\r\n\t\t<title>A</title>\r\n\t</item>\r\n</reply>"));
}

TEST(XMLNodeLists, insertPlacesAndReordersWithinOneList) {
    auto doc = Parsed(QStringLiteral("<r><a/><b/><c/></r>"));
    TXMLNodeList& children = doc->DocumentElement()->ChildNodes();
    TXMLNode* c = children.Nodes(2);
    // A node already in this list is moved, not doubled, so c goes from the end to the front.
    children.Insert(0, c);
    EXPECT_EQ(doc->SaveToXML(), QStringLiteral("<r>\t<c/>\r\n\t<a/>\r\n\t<b/>\r\n</r>"));
    // The position is checked against the list without the moved node: two remain, so 0 to 2 are
    // valid and 3 raises. The list still has all three nodes afterwards.
    EXPECT_THROW(children.Insert(3, children.Nodes(0)), EListError); // two remain once it is out
    EXPECT_EQ(children.Count(), 3);
    // A node handed over with its unique_ptr needs no list to be taken from, and gets this
    // document as its owner.
    children.Insert(1, doc->CreateNode(QStringLiteral("new")));
    EXPECT_EQ(children.Nodes(1)->NodeName(), QStringLiteral("new"));
    EXPECT_EQ(children.Nodes(1)->OwnerDocument(), doc.get());
    EXPECT_THROW(children.Insert(9, doc->CreateNode(QStringLiteral("late"))), EListError);
}

TEST(XMLNodeLists, insertingANodeBelowItselfRaises) {
    auto doc = Parsed(QStringLiteral("<r><a><b><c/></b></a></r>"));
    TXMLNode* a = doc->DocumentElement()->ChildNodes().Nodes(0);
    TXMLNode* c = Path(a, {"b", "c"});
    // A list owns its nodes, so a node placed below itself would own itself and be cut off from
    // the document. The check has to cover all ancestors, as in the next call, where a is two
    // levels above c.
    EXPECT_THROW(a->ChildNodes().Add(a), EXMLException);
    EXPECT_THROW(c->ChildNodes().Add(a), EXMLException);
    // Both attempts were refused before anything moved, so the tree is still complete.
    EXPECT_EQ(doc->SaveToXML(),
              QStringLiteral("<r>\t<a>\r\n\t\t<b>\r\n\t\t\t<c/>\r\n\t\t</b>\r\n\t</a>\r\n</r>"));

    std::unique_ptr<TXMLNode> free = doc->CreateNode(QStringLiteral("f"));
    TXMLNode* inner = free->AddChild(QStringLiteral("g"));
    // The same rule holds for nodes outside any document, where the top of the subtree is handed
    // over by its owner.
    EXPECT_THROW(inner->ChildNodes().Add(std::move(free)), EXMLException);

    // A node that belongs to no list cannot be handed over without its owner.
    std::unique_ptr<TXMLNode> loose = doc->CreateNode(QStringLiteral("loose"));
    // loose still owns its node. Taking the plain pointer would give the node two owners and free
    // it twice.
    EXPECT_THROW(a->ChildNodes().Add(loose.get()), EXMLException);
}

TEST(XMLNodeLists, createdAndExtractedNodesBelongToNoDocument) {
    TXMLDocument doc;
    // For a text node the first argument is the content, and the node name is fixed. For an
    // element the same argument is the name, with its prefix split off.
    std::unique_ptr<TXMLNode> text = doc.CreateNode(QStringLiteral("hello"), ntText);
    EXPECT_EQ(text->Text(), QStringLiteral("hello"));
    EXPECT_EQ(text->NodeName(), QStringLiteral("#text"));
    EXPECT_EQ(text->OwnerDocument(), nullptr);
    std::unique_ptr<TXMLNode> element = doc.CreateNode(QStringLiteral("x:y"));
    EXPECT_EQ(element->Prefix(), QStringLiteral("x"));
    EXPECT_EQ(element->ParentNode(), nullptr);

    TXMLNode* root = doc.ChildNodes().Nodes(QStringLiteral("root"));
    // The plain pointer is saved before the next line moves the ownership into the list.
    TXMLNode* e = element.get();
    root->ChildNodes().Add(std::move(element));
    // The text joins an element that is already in the document, and so gets the document as owner
    // at once.
    e->ChildNodes().Add(std::move(text));
    EXPECT_EQ(e->ChildNodes().Nodes(0)->OwnerDocument(), &doc);

    // Extract hands the ownership back to the caller and clears parent and document, for the nodes
    // below as well. Asking again gives null, since the node is no longer in the list.
    std::unique_ptr<TXMLNode> out = root->ChildNodes().Extract(e);
    ASSERT_EQ(out.get(), e);
    EXPECT_EQ(out->ParentNode(), nullptr);
    EXPECT_EQ(out->OwnerDocument(), nullptr);
    EXPECT_EQ(out->ChildNodes().Nodes(0)->OwnerDocument(), nullptr);
    EXPECT_EQ(root->ChildNodes().Extract(e), nullptr);
}

TEST(XMLNodeLists, textOfAnElementIsItsFirstTextOrCDataChild) {
    auto doc = Parsed(QStringLiteral("<r><a><b/></a><c><![CDATA[old]]></c></r>"));
    TXMLNode* a = doc->DocumentElement()->ChildNodes().Nodes(0);
    // The element has a child but no text, so a text node is added next to <b/>.
    a->SetText(QStringLiteral("new"));
    EXPECT_EQ(a->ChildNodes().Count(), 2);
    EXPECT_EQ(a->Text(), QStringLiteral("new"));
    TXMLNode* c = doc->DocumentElement()->ChildNodes().Nodes(1);
    // Here the CDATA child is the element's text, so its content is replaced and no second node
    // appears.
    c->SetText(QStringLiteral("replaced"));
    EXPECT_EQ(c->ChildNodes().Count(), 1);
    EXPECT_EQ(c->Text(), QStringLiteral("replaced"));
    c->SetNodeName(QStringLiteral("q:c"));
    EXPECT_EQ(c->Prefix(), QStringLiteral("q"));
}

// ---- the document's text and state ----

TEST(XMLDocumentState, newDocumentIsInactiveAndEmpty) {
    // A document starts without any text to parse, so it is inactive, and saving it gives an empty
    // string and no error.
    TXMLDocument doc;
    EXPECT_FALSE(doc.Active());
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.XML().Count(), 0);
    EXPECT_EQ(doc.DocumentElement(), nullptr);
    EXPECT_EQ(doc.NodeIndentStr(), QStringLiteral("\t"));
    EXPECT_EQ(doc.SaveToXML(), QString());
}

TEST(XMLDocumentState, xmlTextIsRegeneratedAfterAChangeAndAfterASave) {
    TXMLDocument doc;
    doc.XML().Assign(QStringList{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                                 QStringLiteral("<command>"), QStringLiteral("<name>sync</name>"),
                                 QStringLiteral("<count>2</count></command>")});
    EXPECT_EQ(doc.XML().Count(), 4); // inactive: the lines as assigned
    doc.SetActive(true);
    EXPECT_EQ(doc.XML().Lines(),
              (QStringList{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><command>\t<name>sync</name>",
                           "\t<count>2</count>", "</command>"}));

    doc.DocumentElement()->SetChildValue(QStringLiteral("count"), 3);
    // The change in the tree is seen the next time the text is asked for. Producing it is no
    // change from outside, so the document stays active.
    EXPECT_EQ(doc.XML()[1], QStringLiteral("\t<count>3</count>"));
    EXPECT_TRUE(doc.Active());

    // A saved file ends with CR LF after the last line, which SaveToXML does not add.
    const QByteArray saved = SavedBytes(doc);
    EXPECT_EQ(saved, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><command>\t<name>sync</name>\r\n"
                                "\t<count>3</count>\r\n</command>\r\n"));
    EXPECT_FALSE(doc.Modified());
    // A change after the save has to reach the text too, although saving has just cleared
    // Modified.
    doc.DocumentElement()->SetChildValue(QStringLiteral("name"), QStringLiteral("stop"));
    EXPECT_EQ(doc.XML()[0],
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><command>\t<name>stop</name>"));
}

TEST(XMLDocumentState, changingTheTextFromOutsideDeactivatesUntilActivatedAgain) {
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<command/>"));
    EXPECT_TRUE(doc.Active());
    // The pointer is kept to show that assigning text leaves the old tree in place.
    // SetActive(true) then builds a new tree, after which this pointer must not be used.
    TXMLNode* before = doc.DocumentElement();
    doc.XML().Assign(QStringList{QStringLiteral("<other/>")});
    EXPECT_FALSE(doc.Active());
    EXPECT_EQ(doc.DocumentElement(), before); // the tree stays until activation
    doc.SetActive(true);
    EXPECT_EQ(doc.DocumentElement()->NodeName(), QStringLiteral("other"));
    TXMLNode* other = doc.DocumentElement();
    doc.SetActive(true); // already active: not parsed again
    EXPECT_EQ(doc.DocumentElement(), other);
    // Deactivating does not free the tree either, so node pointers remain good.
    doc.SetActive(false);
    EXPECT_EQ(doc.DocumentElement(), other);
}

TEST(XMLDocumentState, modifiedCounterFollowsChangesAndItsSetter) {
    // Whoever wants to know whether a loaded document was edited has to call SetModified(false)
    // after loading.
    auto doc = Parsed(QStringLiteral("<a/>"));
    EXPECT_TRUE(doc->Modified()); // parsing counts as a change
    doc->SetModified(false);
    EXPECT_FALSE(doc->Modified());
    doc->DocumentElement()->SetNodeName(QStringLiteral("a"));
    EXPECT_FALSE(doc->Modified()); // the same name is no change
    doc->DocumentElement()->SetNodeName(QStringLiteral("b"));
    EXPECT_TRUE(doc->Modified());
    doc->SetModified(false);
    doc->SetModified(true);
    EXPECT_TRUE(doc->Modified());
}

TEST(XMLDocumentState, savedLinesEndInCRLFAndLineFeedsComeBack) {
    TXMLDocument doc; // built in code: saved as built, not replaced by its empty text
    // The document is inactive and has no text, yet it holds a tree. Saving must write the tree,
    // and the document counts as active afterwards.
    doc.ChildNodes().Nodes(QStringLiteral("note"))->SetText(QStringLiteral("one\ntwo"));
    EXPECT_EQ(SavedBytes(doc), QByteArray("<note>one\r\ntwo</note>\r\n"));
    EXPECT_TRUE(doc.Active());
    TXMLDocument back;
    // The LF in the note was written as CR LF, and the reader turns it back into LF, so the round
    // trip keeps the text.
    LoadBytes(back, QByteArray("<note>one\r\ntwo</note>\r\n"));
    EXPECT_EQ(back.DocumentElement()->Text(), QStringLiteral("one\ntwo"));
}

TEST(XMLDocumentState, savingParsesTextGivenFromOutsideFirst) {
    TXMLDocument doc;
    doc.ChildNodes().Nodes(QStringLiteral("built"));
    // Lines assigned later win over the tree built before: saving parses them first, and <built/>
    // is dropped.
    doc.XML().Assign(QStringList{QStringLiteral("<template/>")});
    EXPECT_EQ(SavedBytes(doc), QByteArray("<template/>\r\n"));

    doc.LoadFromXML(QStringLiteral("<loaded><x/></loaded>"));
    // The child y lives in the tree only. Going inactive and active again parses the text that was
    // loaded, so the change is lost.
    doc.DocumentElement()->AddChild(QStringLiteral("y"));
    doc.SetActive(false);
    doc.SetActive(true); // reads its text again: the change is gone
    EXPECT_EQ(doc.SaveToXML(), QStringLiteral("<loaded>\t<x/>\r\n</loaded>"));
}

TEST(XMLDocumentState, linesHeldAcrossALoadStaySafe) {
    TXMLDocument doc;
    doc.XML().Assign(QStringList{QStringLiteral("<a>"), QStringLiteral("</a>")});
    // The reference is held across the load on purpose: the list object must stay the same one
    // while its content is replaced.
    TStringList& lines = doc.XML();
    LoadBytes(doc, QByteArray("<b/>"));
    EXPECT_THROW(lines.Delete(1), EListError); // filled only when asked for again
    // Adding through the held reference counts as a change from outside and deactivates the
    // document. The loaded line is not lost and stands before the new one.
    lines.Add(QStringLiteral("<!-- end -->"));
    EXPECT_FALSE(doc.Active());
    EXPECT_EQ(doc.XML().Lines(), (QStringList{"<b/>", "<!-- end -->"}));
}

TEST(XMLDocumentState, emptyStreamGivesAnEmptyDocument) {
    TXMLDocument doc;
    // A stream without bytes behaves like empty text: the document is active, has no nodes and
    // raises nothing.
    LoadBytes(doc, QByteArray());
    EXPECT_TRUE(doc.Active());
    EXPECT_EQ(doc.ChildNodes().Count(), 0);
    EXPECT_EQ(doc.XML().Count(), 0);
}

// ---- encodings ----

TEST(XMLEncodings, eachEncodingReadsTheSameTextAndIsWrittenBackInIt) {
    // The title holds characters whose bytes differ between the encodings: € is E2 82 AC in UTF-8
    // and the single byte 80 in Windows-1252.
    const QString title = QString::fromUtf8("Grüße – “Café” für 5 €");
    using E = TXMLDocument::TTextEncoding;
    // What a file declares and how it was read are separate columns: the two undeclared files have
    // an empty Encoding(), but are still read as UTF-8 and Windows-1252. The UTF-8 byte order mark
    // is not written back, the UTF-16 one is.
    const struct {
        const char* file;
        QString declared;
        E read;
        QByteArray savedStart;
    } cases[] = {
        {"encoding-utf8-bom.xml", "UTF-8", E::Utf8, "<?xml"},
        {"encoding-utf8.xml", "", E::Utf8, "<note"},
        {"encoding-utf16le.xml", "UTF-16", E::Utf16LE, "\xFF\xFE<"},
        {"encoding-windows1252.xml", "windows-1252", E::Windows1252, "<?xml"},
        {"encoding-windows1252-undeclared.xml", "", E::Windows1252, "<note"},
    };
    for (const auto& c : cases) {
        auto doc = FromFile(c.file);
        TXMLNode* note = doc->DocumentElement();
        ASSERT_NE(note, nullptr) << c.file;
        EXPECT_EQ(note->ChildValues(QStringLiteral("title")).toString(), title) << c.file;
        EXPECT_EQ(Str(note->Attributes(QStringLiteral("lang"))), QStringLiteral("de")) << c.file;
        EXPECT_EQ(doc->Encoding(), c.declared) << c.file;
        EXPECT_EQ(doc->StreamEncoding(), c.read) << c.file;

        const QByteArray saved = SavedBytes(*doc);
        EXPECT_TRUE(saved.startsWith(c.savedStart)) << c.file;
        // Each check has to be true for its own encoding and false for the others. The UTF-16 file
        // must match neither of the two byte patterns.
        EXPECT_EQ(saved.contains("5 \xE2\x82\xAC</title>"), c.read == E::Utf8) << c.file;
        EXPECT_EQ(saved.contains("5 \x80</title>"), c.read == E::Windows1252) << c.file;
        TXMLDocument back;
        LoadBytes(back, saved);
        EXPECT_EQ(back.DocumentElement()->ChildValues(QStringLiteral("title")).toString(), title) << c.file;
    }
}

TEST(XMLEncodings, textBuiltInCodeIsWrittenAsUtf8) {
    TXMLDocument doc;
    doc.XML().Assign(QStringList{QString::fromUtf8("<a>€</a>")});
    // No stream was read, so there is no encoding to go back to, and the writer uses UTF-8.
    doc.SetActive(true);
    EXPECT_EQ(SavedBytes(doc), QByteArray("<a>\xE2\x82\xAC</a>\r\n"));
}

TEST(XMLEncodings, charactersACodePageLacksBecomeReferences) {
    auto doc = FromFile("encoding-windows1252.xml");
    // Neither character exists in Windows-1252. Ω is U+03A9, written as &#937;, and the emoji
    // becomes one reference, &#128512;, not one for each half of its surrogate pair.
    doc->DocumentElement()->SetChildValue(QStringLiteral("title"), QString::fromUtf8("Ωmega 😀"));
    const QByteArray saved = SavedBytes(*doc);
    EXPECT_TRUE(saved.contains("<title>&#937;mega &#128512;</title>")) << saved.constData();
    TXMLDocument back;
    LoadBytes(back, saved);
    EXPECT_EQ(back.DocumentElement()->ChildValues(QStringLiteral("title")).toString(),
              QString::fromUtf8("Ωmega 😀"));

    TXMLDocument latin;
    // Latin-1 keeps é as the byte E9 but has no €, which becomes &#8364;. Windows-1252 would have
    // had a byte for it, so the two must not be treated as one.
    LoadBytes(latin, QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"));
    EXPECT_EQ(latin.DocumentElement()->Text(), QString::fromUtf8("café"));
    latin.DocumentElement()->SetText(QString::fromUtf8("café €"));
    EXPECT_TRUE(SavedBytes(latin).contains("<a>caf\xE9 &#8364;</a>"));
}

// ---- the peers' documents ----

TEST(XMLFixtures, phoneCommandReadsToItsItems) {
    auto doc = FromFile("iphone-command.xml");
    TXMLNode* command = doc->DocumentElement();
    EXPECT_EQ(Str(command->Attributes(QStringLiteral("name"))), QStringLiteral("SyncItems"));
    EXPECT_EQ(Str(command->Attributes(QStringLiteral("device"))), QStringLiteral("Anna's iPhone"));
    EXPECT_EQ(command->AttributeNodes().Count(), 3);
    // FindNode gives null if there is no such child. The fixture is known to have "items", so the
    // result is used directly.
    TXMLNodeList& items = command->ChildNodes().FindNode(QStringLiteral("items"))->ChildNodes();
    ASSERT_EQ(items.Count(), 2);
    TXMLNode* task = items.Nodes(0);
    EXPECT_EQ(Str(task->Attributes(QStringLiteral("type"))), QStringLiteral("task"));
    EXPECT_EQ(Str(task->Attributes(QStringLiteral("id"))), QStringLiteral("T-1001"));
    EXPECT_EQ(task->ChildValues(QStringLiteral("operation")).toString(), QStringLiteral("update"));
    // Values arrive as text, and numbers are converted by the caller through QVariant.
    EXPECT_EQ(task->ChildValues(QStringLiteral("opNum")).toInt(), 1);
    EXPECT_EQ(task->ChildValues(QStringLiteral("title")).toString(), QStringLiteral("Buy milk & bread"));
    EXPECT_EQ(task->ChildValues(QStringLiteral("due")).toString(), QStringLiteral("2024-03-05T09:00:00"));
    EXPECT_EQ(items.Nodes(1)->ChildValues(QStringLiteral("operation")).toString(), QStringLiteral("delete"));
}

TEST(XMLFixtures, toodledoReplyReadsToItsTasks) {
    auto doc = FromFile("toodledo-reply.xml");
    TXMLNode* tasks = doc->DocumentElement();
    EXPECT_EQ(tasks->NodeName(), QStringLiteral("tasks"));
    EXPECT_EQ(Str(tasks->Attributes(QStringLiteral("total"))).toInt(), 2);
    ASSERT_EQ(tasks->ChildNodes().Count(), 2);
    TXMLNode* first = tasks->ChildNodes().Nodes(0);
    EXPECT_EQ(first->ChildValues(QStringLiteral("id")).toString(), QStringLiteral("3751"));
    EXPECT_EQ(first->ChildValues(QStringLiteral("modified")).toLongLong(), 1709634000);
    EXPECT_EQ(first->ChildValues(QStringLiteral("note")).toString(),
              QStringLiteral("Ask about \"cleaning\" & the bill"));
    TXMLNode* second = tasks->ChildNodes().Nodes(1);
    EXPECT_EQ(second->ChildValues(QStringLiteral("completed")).toLongLong(), 1709806800);
    // An empty value does not tell an empty element from a missing one, so either form of the
    // reply reads the same.
    EXPECT_EQ(second->ChildValues(QStringLiteral("tag")).toString(), QString());
    EXPECT_EQ(second->ChildValues(QStringLiteral("note")).toString(), QString());
}

TEST(XMLFixtures, mailSettingsReadToTheirServers) {
    auto doc = FromFile("isp-mail-settings.xml");
    TXMLNode* provider = doc->DocumentElement()->ChildNodes().FindNode(QStringLiteral("emailProvider"));
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(Str(provider->Attributes(QStringLiteral("id"))), QStringLiteral("mail.vexa.test"));
    QStringList servers;
    // The loop takes each child whose name ends in "Server", in document order, so incoming and
    // outgoing servers land in one list.
    for (const auto& n : provider->ChildNodes())
        if (n->NodeName().endsWith(u"Server"))
            servers << Str(n->Attributes(QStringLiteral("type"))) + u' ' +
                           n->ChildValues(QStringLiteral("hostname")).toString() + u':' +
                           n->ChildValues(QStringLiteral("port")).toString() + u' ' +
                           n->ChildValues(QStringLiteral("socketType")).toString();
    EXPECT_EQ(servers, (QStringList{"imap imap.vexa.test:993 SSL", "pop3 pop.vexa.test:995 SSL",
                                    "smtp smtp.vexa.test:587 STARTTLS"}));
    // The placeholder is returned as it stands in the file; filling it in is left to the caller.
    EXPECT_EQ(provider->ChildNodes()
                  .FindNode(QStringLiteral("outgoingServer"))
                  ->ChildValues(QStringLiteral("username"))
                  .toString(),
              QStringLiteral("%EMAILADDRESS%"));
}

TEST(XMLFixtures, passwordListReadsToItsEntries) {
    auto doc = FromFile("password-list.xml");
    TXMLNode* list = doc->DocumentElement();
    EXPECT_EQ(doc->StreamEncoding(), TXMLDocument::TTextEncoding::Utf8);
    ASSERT_EQ(list->ChildNodes().Count(), 2);
    TXMLNode* bank = list->ChildNodes().Nodes(0);
    // The password contains <, &, and both kinds of quote, the characters most easily damaged by
    // wrong unescaping.
    EXPECT_EQ(bank->ChildValues(QStringLiteral("Password")).toString(), QStringLiteral("p<4&x\"Q'z"));
    EXPECT_EQ(bank->ChildValues(QStringLiteral("URL")).toString(),
              QStringLiteral("https://bank.vexa.test/login?lang=de&x=1"));
    // The CR in this note survived the reading, so the file must hold it as a reference. A literal
    // line end would give LF alone.
    EXPECT_EQ(bank->ChildValues(QStringLiteral("Notes")).toString(),
              QStringLiteral("PIN letter in the drawer\r\nCard ends 4411"));
    TXMLNode* wifi = list->ChildNodes().Nodes(1);
    EXPECT_EQ(wifi->ChildValues(QStringLiteral("Title")).toString(), QString::fromUtf8("Wi-Fi Büro"));
    EXPECT_EQ(wifi->ChildValues(QStringLiteral("User")).toString(), QString());
}

namespace {
// KeePass keeps the fields of an entry as Key/Value pairs.
QString KeePassField(TXMLNode* entry, const QString& key) {
    // All fields of an entry are elements named String, so a lookup by name would give the first
    // one whatever its key. The loop compares the Key child instead. A missing key gives an empty
    // string, just like an empty value.
    for (const auto& s : entry->ChildNodes())
        if (s->NodeName() == u"String" && s->ChildValues(QStringLiteral("Key")).toString() == key)
            return s->ChildValues(QStringLiteral("Value")).toString();
    return QString();
}
} // namespace

TEST(XMLFixtures, keePassExportReadsToItsEntries) {
    auto doc = FromFile("keepass-export.xml");
    TXMLNode* group = Path(doc->DocumentElement(), {"Root", "Group"});
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->ChildValues(QStringLiteral("Name")).toString(), QStringLiteral("Internet"));
    TXMLNode* entry = group->ChildNodes().FindNode(QStringLiteral("Entry"));
    EXPECT_EQ(KeePassField(entry, QStringLiteral("Title")), QStringLiteral("Mail provider"));
    EXPECT_EQ(KeePassField(entry, QStringLiteral("Password")), QStringLiteral("Zw&<rg-99"));
    // The note has a line feed and an emoji outside the 16-bit range, and both have to survive the
    // reading.
    EXPECT_EQ(KeePassField(entry, QStringLiteral("Notes")),
              QString::fromUtf8("Recovery code: 7H2K-Q9PL\nSecurity question: first pet 🐈"));
    // Other declaration attributes than version and encoding are kept as well and can be read from
    // the first node.
    EXPECT_EQ(Str(doc->ChildNodes().Nodes(0)->Attributes(QStringLiteral("standalone"))),
              QStringLiteral("yes"));
}

TEST(XMLFixtures, megabytesOfKeePassEntriesWithByteOrderMark) {
    QByteArray bytes("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KeePassFile><Root><Group>");
    // With 20,000 entries of well over 100 bytes each the text passes two megabytes, so anything
    // that grows faster than the input would show up here.
    const int entries = 20000;
    for (int i = 0; i < entries; ++i)
        bytes +=
            "<Entry><String><Key>Title</Key><Value>Entry " + QByteArray::number(i) +
            " \xC3\xA4</Value></String><String><Key>Password</Key><Value ProtectInMemory=\"True\">pw&amp;" +
            QByteArray::number(i * 31) + "</Value></String></Entry>\r\n";
    bytes += "</Group></Root></KeePassFile>\r\n";
    ASSERT_GT(bytes.size(), 2 * 1024 * 1024);
    TXMLDocument doc;
    LoadBytes(doc, bytes);
    TXMLNode* group = Path(doc.DocumentElement(), {"Root", "Group"});
    ASSERT_EQ(group->ChildNodes().Count(), entries);
    // The last entry is checked because errors that add up would show there: 19,999 times 31 is
    // 619,969.
    TXMLNode* last = group->ChildNodes().Nodes(entries - 1);
    EXPECT_EQ(KeePassField(last, QStringLiteral("Title")), QString::fromUtf8("Entry 19999 ä"));
    EXPECT_EQ(KeePassField(last, QStringLiteral("Password")), QStringLiteral("pw&619969"));
}

TEST(XMLFixtures, richTextReadsToParagraphsAndCheckBoxes) {
    auto doc = FromFile("richtext.xhtml");
    TXMLNode* body = doc->DocumentElement()->ChildNodes().FindNode(QStringLiteral("body"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->NamespaceURI(), QStringLiteral("http://www.w3.org/1999/xhtml"));
    TXMLNode* first = body->ChildNodes().Nodes(0);
    QStringList parts;
    for (const auto& n : first->ChildNodes())
        parts << n->NodeName() + u'=' + n->Text();
    // The blanks beside inline elements belong to the text: "Plain " and " and " keep them, or the
    // words would run together.
    EXPECT_EQ(parts, (QStringList{"#text=Plain ", "b=bold", "#text= and ", "i=italic", "#text= text."}));
    TXMLNode* done = body->ChildNodes().Nodes(1);
    EXPECT_EQ(Str(done->ChildNodes().Nodes(0)->Attributes(QStringLiteral("checked"))),
              QStringLiteral("checked"));
    EXPECT_EQ(done->ChildNodes().Nodes(1)->Text(), QStringLiteral(" Pack the tent"));
    // An unticked box has no such attribute at all, so HasAttribute is the right question. Reading
    // the node by name through the attribute list would create it.
    EXPECT_FALSE(body->ChildNodes().Nodes(2)->ChildNodes().Nodes(0)->HasAttribute(QStringLiteral("checked")));
    TXMLNode* list = body->ChildNodes().FindNode(QStringLiteral("ul"));
    EXPECT_EQ(list->ChildNodes().Nodes(1)->Text(), QStringLiteral("two & three"));
    // Mixed content is written back on one line and reads the same.
    EXPECT_EQ(first->XML(), QStringLiteral("<p xmlns=\"http://www.w3.org/1999/xhtml\">Plain <b>bold</b> and "
                                           "<i>italic</i> text.</p>\r\n"));
}

// ---- depth, files ----

TEST(XMLLimits, nestingIsLimitedTo10000Levels) {
    // Gives a chain of elements, each the sole child of the one before, with exactly the given
    // number of levels.
    auto nested = [](int depth) {
        QString text;
        for (int i = 0; i < depth; ++i)
            text += u"<e>";
        for (int i = 0; i < depth; ++i)
            text += u"</e>";
        return text;
    };
    TXMLDocument doc;
    // With one tab for each level, the start tags alone would need 0 + 1 + ... + 9,999 of them,
    // about 50 million characters.
    doc.SetNodeIndentStr(QString()); // keeps the text of 10,000 levels small
    doc.LoadFromXML(nested(XMLMaxNestingDepth));
    const QString written = doc.SaveToXML();
    // Text written at the limit must be readable again, so writer and reader have to count the
    // levels in the same way.
    EXPECT_NO_THROW(Parsed(written));
    try {
        doc.LoadFromXML(nested(XMLMaxNestingDepth + 1));
        ADD_FAILURE() << "nesting beyond the limit was read";
    } catch (const EXMLException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("10000"))) << e.what();
    }

    // Deeper trees made in code are refused by the writer and freed without
    // recursion. Built from the leaf up, each step is cheap.
    auto deep = std::make_unique<TXMLDocument>();
    std::unique_ptr<TXMLNode> top = deep->CreateNode(QStringLiteral("e"));
    TXMLNode* near = nullptr;
    // After each pass top is a chain of level elements, 30,000 at the end. Growing from the root
    // down would repeat the work for the ancestors at every step.
    for (int level = 2; level <= 3 * XMLMaxNestingDepth; ++level) {
        std::unique_ptr<TXMLNode> parent = deep->CreateNode(QStringLiteral("e"));
        parent->ChildNodes().Add(std::move(top));
        top = std::move(parent);
        // At this point the chain has three elements. The pointer stays valid, since the later
        // passes move the ownership and not the node.
        if (level == 3) near = top.get();
    }
    deep->ChildNodes().Add(std::move(top));
    EXPECT_THROW(deep->SaveToXML(), EXMLException);
    // The levels are counted from the node that is written, so this short end of the chain can be
    // written although the whole cannot. The indentation starts at zero for the same reason.
    EXPECT_EQ(near->XML(), QStringLiteral("<e>\r\n\t<e>\r\n\t\t<e/>\r\n\t</e>\r\n</e>\r\n"));
    deep.reset();
}

TEST(XMLFiles, savedFileReadsBackAndMissingFileNamesItsPath) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    TXMLDocument doc;
    doc.XML().Assign(QStringList{QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
                                 QStringLiteral("<a>\u00e9</a>")});
    // The document was never activated, so saving first parses the assigned lines. The declared
    // encoding and the default agree on UTF-8, which makes é the bytes C3 A9.
    doc.SaveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA9</a>\r\n"));
    TXMLDocument back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.DocumentElement()->Text(), QStringLiteral("\u00e9"));

    const QString missing = dir.filePath(QStringLiteral("none.xml"));
    try {
        // A file that cannot be opened raises EOSError, not EXMLException, so callers can tell it
        // from a malformed document. The message must hold the path for the user to act on.
        back.LoadFromFile(missing);
        ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.what();
    }
}

namespace {
// arg() fills both %1 marks with the same number, which lets ItemNumbers check each name against
// its number. ListText(7, 3) holds the items 7, 8 and 9.
QString ListText(int From, int Count) {
    QString xml = QStringLiteral("<list>");
    for (int i = From; i < From + Count; ++i)
        xml += QStringLiteral("<item><n>%1</n><name>entry %1</name></item>").arg(i);
    return xml + QStringLiteral("</list>");
}

// The numbers below the root, in order, each checked against its name.
std::vector<int> ItemNumbers(TXMLDocument& doc) {
    std::vector<int> out;
    // ChildList() gives a pointer and is used directly, so the document must have a root with
    // items, and each item its number first and its name second.
    for (const auto& item : *doc.DocumentElement()->ChildList()) {
        const int n = item->ChildList()->Nodes(0)->Text().toInt();
        EXPECT_EQ(item->ChildList()->Nodes(1)->Text(), QStringLiteral("entry %1").arg(n));
        out.push_back(n);
    }
    return out;
}
} // namespace

// Freed nodes are reused by later documents; documents made on one thread
// and freed on another, even after the first has ended, keep their own nodes.
TEST(XMLNodeStorage, documentsFreedOnOtherThreadsAndAfterTheirThreadEndsKeepTheirNodes) {
    std::unique_ptr<TXMLDocument> fromThread;
    // The document is made on this thread but handed out through the captured pointer, so it
    // outlives the thread that created its nodes.
    std::thread maker([&] {
        fromThread = std::make_unique<TXMLDocument>();
        fromThread->LoadFromXML(ListText(0, 500));
        TXMLDocument scratch; // freed here, its nodes kept for the thread's next document
        scratch.LoadFromXML(ListText(1000, 500));
    });
    // The thread has ended before anything is read, which is the case to test: the nodes must not
    // go away with it.
    maker.join();

    std::vector<int> expected(500);
    for (int i = 0; i < 500; ++i)
        expected[size_t(i)] = i;
    for (int round = 0; round < 3; ++round) {
        // Nodes freed in the last round come back for this one.
        TXMLDocument here;
        // The rounds use the numbers from 0, 500 and 1,000 on. The document is freed at the end of
        // each round, so the next one may get its nodes.
        here.LoadFromXML(ListText(round * 500, 500));
        std::vector<int> want(500);
        for (int i = 0; i < 500; ++i)
            want[size_t(i)] = round * 500 + i;
        EXPECT_EQ(ItemNumbers(here), want);
        // The first document is checked again in each round. If one of its nodes had been given
        // out a second time, it would now show the numbers of the other document.
        EXPECT_EQ(ItemNumbers(*fromThread), expected);
    }

    // A third thread frees nodes it did not make, and the one that made them no longer exists.
    std::thread freer([&] { fromThread.reset(); });
    freer.join();
    EXPECT_EQ(fromThread, nullptr);
    TXMLDocument after;
    // A new document after that has to read correctly, which would fail if the nodes had been
    // returned in a damaged state.
    after.LoadFromXML(ListText(7, 3));
    EXPECT_EQ(ItemNumbers(after), (std::vector<int>{7, 8, 9}));
    // A node taken out of one document and freed alone still goes back.
    std::unique_ptr<TXMLNode> taken = after.DocumentElement()->ChildNodes().Extract(after.DocumentElement()->ChildList()->Nodes(0));
    EXPECT_EQ(taken->ParentNode(), nullptr);
    // The extracted item is freed without its document. The two that remain must be untouched by
    // that.
    taken.reset();
    EXPECT_EQ(ItemNumbers(after), (std::vector<int>{8, 9}));
}
