// The XML document model against the Qt stream classes it is built on: a
// CalDAV multistatus answer of 20,000 responses (about 20 MB, made in memory)
// loaded by TXMLDocument.LoadFromStream against a QXmlStreamReader loop that
// copies every name, attribute and text into QStrings, the same at five times
// the size for linearity, and SaveToXML of the loaded tree against
// QXmlStreamWriter writing that tree.

#include "bench/utils_bench.h"
#include "core/utils/XMLDocument.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

using namespace vexabench;

namespace {

// Generates a calendar server's answer in memory and times loading and saving it, once through the
// document tree and once through bare Qt streams. Ctx holds the shared data: two byte arrays for
// the load benchmarks and one loaded tree that both save benchmarks only read.
// RegisterXMLBenchmarks fills it before anything runs and passes pointers into it to the load
// benchmarks, so it has to stay in place until the last one ends. CheckXMLRatios then compares the
// recorded times and decides which of them count towards the verdict.
constexpr int Responses = 20000;
// The large answer has 20,000 * 5 = 100,000 responses, the 100k in the benchmark names.
constexpr int LargeFactor = 5;

// About 1,000 bytes a response: the shape a calendar server sends for a
// calendar-multiget, calendar data escaped with "&#13;" before each line end.
QByteArray MakeMultistatus(int responses) {
    // The reserve allows 1,100 bytes a response plus room for the head and the end tag, to spare
    // the appends below repeated growth.
    QByteArray b;
    b.reserve(static_cast<qsizetype>(responses) * 1100 + 512);
    b += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:CS=\"http://calendarserver.org/ns/\">\r\n";
    for (int i = 0; i < responses; ++i) {
        const QByteArray n = QByteArray::number(i);
        // 165 to 264 characters, so that neighbouring responses differ in length: 165 for i = 0,
        // 202 for i = 1, 176 for i = 3.
        const QByteArray pad(165 + (i * 37) % 100, 'x');
        // For i = 100 this gives user3, event-100 and the tag c155c-4d2a in quotes (791,900 in
        // hex). An XML parser turns a raw CR LF into LF but keeps a CR written as a character
        // reference, so the calendar text is read back with CR LF line ends. The escaped
        // characters make both readers decode text instead of just copying it.
        b += "  <D:response>\r\n"
             "    <D:href>/dav/calendars/user" +
             QByteArray::number(i % 97) + "/home/event-" + n +
             ".ics</D:href>\r\n"
             "    <D:propstat>\r\n"
             "      <D:prop>\r\n"
             "        <D:getetag>&quot;" +
             QByteArray::number(i * 7919, 16) +
             "-4d2a&quot;</D:getetag>\r\n"
             "        <D:getlastmodified>Tue, 11 Jun 2024 08:00:00 GMT</D:getlastmodified>\r\n"
             "        <C:calendar-data>BEGIN:VCALENDAR&#13;\r\nVERSION:2.0&#13;\r\n"
             "PRODID:-//Vexa Bench//EN&#13;\r\nBEGIN:VEVENT&#13;\r\nUID:event-" +
             n +
             "@vexa.test&#13;\r\nDTSTAMP:20240611T080000Z&#13;\r\n"
             "DTSTART:20240612T090000Z&#13;\r\nDTEND:20240612T100000Z&#13;\r\n"
             "SUMMARY:Meeting " +
             n +
             " &amp; review of &lt;notes&gt;&#13;\r\nLOCATION:Room 4.11&#13;\r\n"
             "DESCRIPTION:" +
             pad +
             "&#13;\r\nEND:VEVENT&#13;\r\nEND:VCALENDAR&#13;\r\n</C:calendar-data>\r\n"
             "        <CS:getctag>ctag-" +
             n +
             "</CS:getctag>\r\n"
             "      </D:prop>\r\n"
             "      <D:status>HTTP/1.1 200 OK</D:status>\r\n"
             "    </D:propstat>\r\n"
             "  </D:response>\r\n";
    }
    b += "</D:multistatus>\r\n";
    return b;
}

// Both arrays are filled before the first benchmark and must not change afterwards, since the
// benchmarks hold pointers to them.
struct TXMLBenchData {
    QByteArray Small;
    QByteArray Large;
    std::unique_ptr<TXMLDocument> Tree; // the small answer, loaded once, for the writers
};

TXMLBenchData* XMLData = nullptr;

// Makes everything on the first call and returns the same object from then on. The first call
// comes from RegisterXMLBenchmarks, so the data is built outside the timed loops, even when a
// filter leaves the XML benchmarks out.
TXMLBenchData& Ctx() {
    if (!XMLData) {
        XMLData = new TXMLBenchData; // lives until the program ends, as the benchmarks do
        XMLData->Small = MakeMultistatus(Responses);
        XMLData->Large = MakeMultistatus(Responses * LargeFactor);
        XMLData->Tree = std::make_unique<TXMLDocument>();
        // The buffer reads Small where it lies, so Small has to be filled before the tree is
        // loaded.
        QBuffer buffer(&XMLData->Small);
        buffer.open(QIODevice::ReadOnly);
        XMLData->Tree->LoadFromStream(buffer);
    }
    return *XMLData;
}

// setData shares the bytes without copying them. The document is made and destroyed inside the
// loop, so freeing the tree is timed as well, just as LoadReader's time includes freeing its
// strings.
void LoadModel(benchmark::State& state, const QByteArray* bytes) {
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        TXMLDocument doc;
        doc.LoadFromStream(buffer);
        benchmark::DoNotOptimize(doc.DocumentElement());
    }
    state.SetBytesProcessed(state.iterations() * bytes->size());
}

// What a hand-written reader of the same answer does at the least: every
// name, declaration, attribute and text copied into a QString and kept.
void LoadReader(benchmark::State& state, const QByteArray* bytes) {
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        QXmlStreamReader r(&buffer);
        std::vector<QString> copies;
        // atEnd is also true after a parse error, so the loop ends on broken input too; hasError
        // below tells the two cases apart.
        while (!r.atEnd()) {
            switch (r.readNext()) {
            case QXmlStreamReader::StartElement:
                copies.push_back(r.qualifiedName().toString());
                // The reader lists namespace declarations apart from the attributes, so without
                // this loop the xmlns entries of the root would not be copied.
                for (const QXmlStreamNamespaceDeclaration& d : r.namespaceDeclarations()) {
                    copies.push_back(d.prefix().toString());
                    copies.push_back(d.namespaceUri().toString());
                }
                for (const QXmlStreamAttribute& a : r.attributes()) {
                    copies.push_back(a.qualifiedName().toString());
                    copies.push_back(a.value().toString());
                }
                break;
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::Comment:
                copies.push_back(r.text().toString());
                break;
            case QXmlStreamReader::ProcessingInstruction:
                copies.push_back(r.processingInstructionTarget().toString());
                copies.push_back(r.processingInstructionData().toString());
                break;
            // End tags and the start and end of the document carry nothing that is kept.
            default:
                break;
            }
        }
        if (r.hasError()) state.SkipWithError(r.errorString().toStdString().c_str());
        benchmark::DoNotOptimize(copies.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes->size());
}

// Only reads the shared tree, so repeated runs and SaveWriter find the same input.
void SaveModel(benchmark::State& state) {
    const TXMLDocument& doc = *Ctx().Tree;
    for (auto _ : state) {
        QString xml = doc.SaveToXML();
        benchmark::DoNotOptimize(xml.constData());
    }
}

// Writes a node and, by recursion, what lies below it. Attributes have to follow writeStartElement
// directly, because the writer closes the start tag at the first content. Both lists may be null,
// which counts as empty.
void WriteNode(QXmlStreamWriter& w, const TXMLNode& node) {
    switch (node.NodeType()) {
    case ntElement: {
        w.writeStartElement(node.NodeName());
        if (const TXMLNodeList* attrs = node.AttributeList())
            for (const auto& a : *attrs)
                w.writeAttribute(a->NodeName(), a->Text());
        if (const TXMLNodeList* children = node.ChildList())
            for (const auto& c : *children)
                WriteNode(w, *c);
        w.writeEndElement();
        break;
    }
    case ntText:
        w.writeCharacters(node.Text());
        break;
    case ntCData:
        w.writeCDATA(node.Text());
        break;
    case ntComment:
        w.writeComment(node.Text());
        break;
    case ntProcessingInstr:
        // The XML declaration is kept in the tree as a processing instruction named xml. The
        // writer has a call of its own for it, which is given just the version.
        if (node.NodeName() == u"xml")
            w.writeStartDocument(node.Attributes(QStringLiteral("version")).toString());
        else
            w.writeProcessingInstruction(node.NodeName(), node.Text());
        break;
    // Other node types write nothing, and their children are not visited.
    default:
        break;
    }
}

// The same tree through QXmlStreamWriter, indented with tabs as ours is.
void SaveWriter(benchmark::State& state) {
    TXMLDocument& doc = *Ctx().Tree;
    for (auto _ : state) {
        QString xml;
        QXmlStreamWriter w(&xml);
        w.setAutoFormatting(true);
        // A negative indent counts tabs, so -1 is one tab a level; a positive number would count
        // spaces.
        w.setAutoFormattingIndent(-1);
        for (const auto& n : doc.ChildNodes())
            WriteNode(w, *n);
        w.writeEndDocument();
        benchmark::DoNotOptimize(xml.constData());
    }
}

} // namespace

void RegisterXMLBenchmarks() {
    // The lambdas below capture this reference; it stays valid after the function returns because
    // the object is never freed.
    TXMLBenchData& ctx = Ctx();
    RegisterPair(
        "xml_load_20k", "TXMLDocument", "QXmlStreamReader",
        [&ctx](const std::string& name, bool subject) {
            // Both functions take the same parameters, so one registration serves either side,
            // with the address of the bytes passed on to each run.
            return benchmark::RegisterBenchmark(name.c_str(), subject ? LoadModel : LoadReader, &ctx.Small)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        },
        7);
    RegisterPair(
        "xml_load_100k", "TXMLDocument", "QXmlStreamReader",
        [&ctx](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? LoadModel : LoadReader, &ctx.Large)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        },
        4);
    RegisterPair(
        "xml_save_20k", "TXMLDocument", "QXmlStreamWriter",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? SaveModel : SaveWriter)
                ->Iterations(2)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        },
        7);
}

// Of the load times, the 20k ratio and the growth from 20k to 100k go into the caller's verdict.
// The growth check gets the reader's times at both sizes as well, so that a slowdown both sides
// share, such as from memory, can be told from one of the model alone.
void CheckXMLRatios(TVerdict& v, const TRecordingReporter& reporter) {
    std::printf("xml answers: %.1f MB and %.1f MB\n", Ctx().Small.size() / 1e6, Ctx().Large.size() / 1e6);
    v.Ratio(reporter, "xml LoadFromStream 20k responses TXMLDocument/QXmlStreamReader",
            "xml_load_20k/TXMLDocument", "xml_load_20k/QXmlStreamReader", 0, 2.0, "2");
    v.Scaling(reporter, "xml LoadFromStream 100k/20k responses", "xml_load_100k/TXMLDocument",
              "xml_load_20k/TXMLDocument", "xml_load_100k/QXmlStreamReader", "xml_load_20k/QXmlStreamReader");
    v.Ratio(reporter, "xml SaveToXML TXMLDocument/QXmlStreamWriter", "xml_save_20k/TXMLDocument",
            "xml_save_20k/QXmlStreamWriter", 0, 1.5, "1.5");
    // A verdict of its own that nobody reads: the 100k ratio is reported, but missing its bound
    // does not change the exit code.
    TVerdict info;
    info.Ratio(reporter, "(info) xml LoadFromStream 100k responses TXMLDocument/QXmlStreamReader",
               "xml_load_100k/TXMLDocument", "xml_load_100k/QXmlStreamReader", 0, 2.0, "2");
}
