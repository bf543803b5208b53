/*
 * Reads XML text or bytes into a tree of nodes and writes the tree back as text. TXMLDocument
 * holds its source as pending text, pending bytes or a list of lines; activating it runs
 * TXMLTreeReader over that source and fills FRootNode, and TXMLTreeWriter turns nodes into text
 * again. Node and list changes raise FModified, which is compared with FXMLStrRead to decide
 * whether the stored text must be written anew. Lists own their nodes, while nodes point back to
 * parent and document without owning them. The encoding found on loading a stream is kept for
 * saving.
 */
#include "core/utils/XMLDocument.h"

#include "core/utils/TextLines.h"
#include "core/utils/Windows1252.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QTime>
#include <QXmlStreamReader>
#include <cerrno>
#include <map>
#include <unordered_map>

namespace {

const QString& XmlnsNamespace() {
    static const QString uri = QStringLiteral("http://www.w3.org/2000/xmlns/");
    return uri;
}

const QString& XmlNamespace() {
    static const QString uri = QStringLiteral("http://www.w3.org/XML/1998/namespace");
    return uri;
}

constexpr QStringView CRLF = u"\r\n";

// The part before the first colon: "a:b" gives "a", and a name without a colon gives an empty
// string.
QString PrefixOf(const QString& name) {
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? QString() : name.left(colon);
}

// The kinds for which CreateNode takes its argument as content. A processing instruction is not
// among them, so there the argument is its name.
bool IsDataKind(TNodeType type) {
    return type == ntText || type == ntCData || type == ntComment || type == ntDocType;
}

// Gives the same names as TXMLNode::NodeName but as a view, so that a search over a list builds no
// string per node. The view may point into name, which must outlive it.
QStringView NameView(const TXMLNode& node, const QString& name) {
    switch (node.NodeType()) {
    case ntText:
        return u"#text";
    case ntCData:
        return u"#cdata-section";
    case ntComment:
        return u"#comment";
    default:
        return name;
    }
}

// Separates an index from a name where a QVariant may be either. The integer 3 is an index; the
// string "3" is a name, and so are booleans and floating-point values once converted to text.
bool IsOrdinal(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Escapes for element content and attribute values. Attribute values keep
// tab, line feed and carriage return as references, since a conformant
// reader turns the literal characters into blanks.
void AppendEscaped(QString& out, const QString& text, bool attribute, bool apostrophe) {
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    // Counts the leading characters that need no escape. Most text has none to escape and is then
    // appended in one piece; otherwise the second loop starts at the first special character.
    qsizetype plain = 0;
    while (plain < n) {
        const char16_t c = p[plain].unicode();
        if (c < 0x20 || c == u'&' || c == u'"' || c == u'<' || c == u'>' || (apostrophe && c == u'\'')) break;
        ++plain;
    }
    if (plain == n) {
        out += text;
        return;
    }
    out.append(p, plain);
    for (qsizetype i = plain; i < n; ++i) {
        const char16_t c = p[i].unicode();
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'\'':
            if (apostrophe)
                out += u"&apos;";
            else
                out += p[i];
            break;
        case u'\t':
            if (attribute)
                out += u"&#9;";
            else
                out += p[i];
            break;
        case u'\n':
            if (attribute)
                out += u"&#10;";
            else
                out += p[i];
            break;
        case u'\r':
            if (attribute)
                out += u"&#13;";
            else
                out += p[i];
            break;
        default:
            if (c >= 0x20) out += p[i]; // other control characters cannot appear in XML 1.0
            break;
        }
    }
}

// Double quotes, or single quotes when the value holds a double quote.
void AppendAttributeValue(QString& out, const QString& value) {
    // The double quote is escaped in either case, and the apostrophe just when it is the
    // delimiter: it's is written as "it's", while a"b'c is written as 'a&quot;b&apos;c'.
    const bool single = value.contains(u'"');
    const QChar quote = single ? u'\'' : u'"';
    out += quote;
    AppendEscaped(out, value, true, single);
    out += quote;
}

// The five predefined entities and character references, for the
// pseudo-attributes of processing instructions, which the reader leaves raw.
QString DecodeReferences(QStringView text) {
    if (!text.contains(u'&')) return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        // In a&#65;b the ampersand is at 1 and the semicolon at 5, so ref is #65, the code is 65
        // and the result is aAb. Without a later semicolon the rest is copied unchanged.
        const qsizetype semi = text.indexOf(u';', i + 1);
        if (semi < 0) {
            out += text.mid(i);
            break;
        }
        const QStringView ref = text.mid(i + 1, semi - i - 1);
        char32_t code = 0;
        bool ok = true;
        if (ref == u"amp")
            code = u'&';
        else if (ref == u"lt")
            code = u'<';
        else if (ref == u"gt")
            code = u'>';
        else if (ref == u"apos")
            code = u'\'';
        else if (ref == u"quot")
            code = u'"';
        else if (ref.startsWith(u"#x"))
            code = ref.mid(2).toUInt(&ok, 16);
        else if (ref.startsWith(u'#'))
            code = ref.mid(1).toUInt(&ok, 10);
        else
            ok = false;
        // An unknown name, a bad number, zero or a code beyond Unicode leaves the ampersand as it
        // is; the loop then copies the characters after it as plain text.
        if (!ok || code == 0 || code > 0x10FFFF) {
            out += text[i];
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        // The loop's own increment steps past the semicolon.
        i = semi;
    }
    return out;
}

// Everything up to U+0020 counts as blank, control characters included, and so does an empty text,
// on which Finish relies for an empty source.
bool IsBlank(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() > 0x20) return false;
    return true;
}

// The text with each of its lines ending in CR LF, the last one included.
QString WithCRLFLines(const QString& text) {
    QString out;
    // An estimate of one added character per 32, plus the final line break; more breaks than that
    // just make the string grow.
    out.reserve(text.size() + text.size() / 32 + 2);
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        out.append(text.constData() + start, i - start);
        out += CRLF;
        // A CR LF pair is one line end. Without this step the LF would be taken as a second, empty
        // line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // A last line without a break gets one. Text that already ends in a break has start equal to n
    // here, so no empty line is added, and empty text stays empty.
    if (start < n) {
        out.append(text.constData() + start, n - start);
        out += CRLF;
    }
    return out;
}

// Decimal form in plain ASCII, so the bytes mean the same in the code pages written here: U+0416
// becomes &#1046;.
void AppendCharacterReference(QByteArray& out, char32_t code) {
    out += "&#";
    out += QByteArray::number(static_cast<uint>(code));
    out += ';';
}

// Characters the code page lacks become character references, which is right
// in text and attribute values, where such characters almost always are.
QByteArray EncodeWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // In these two ranges the byte equals the character code; the gap between them, 0x80-0x9F,
        // goes through the table in Windows1252Byte.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        const int b = Windows1252Byte(c);
        if (b >= 0) {
            out += static_cast<char>(b);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Both halves of a surrogate pair form one reference, since a reference names a whole
            // character: U+1F600 becomes &#128512;. The extra increment skips the second half.
            AppendCharacterReference(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else {
            AppendCharacterReference(out, c);
        }
    }
    return out;
}

// Any other single-byte or multi-byte code page the reader understood: ASCII
// as is, each other character through the code page when it survives the
// round trip, else as a character reference.
QByteArray EncodeNamed(const QString& text, const QByteArray& name) {
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid() || !decoder.isValid()) return text.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // A surrogate pair has to be converted as a unit, because neither half is a character that
        // a code page could hold.
        const qsizetype len =
            (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView one(text.constData() + i, len);
        // The conversion runs when the result is turned into a QByteArray, so this must come
        // before hasError is asked.
        const QByteArray bytes = encoder.encode(one);
        // An encoder may replace a character with a similar one or a question mark; decoding the
        // bytes again and comparing shows whether the character itself survived.
        if (!encoder.hasError() && QString(decoder.decode(bytes)) == one) {
            out += bytes;
        } else {
            AppendCharacterReference(out, len == 2 ? QChar::surrogateToUcs4(c, text[i + 1].unicode()) : c);
            // Clears the error flags, so that one character without a byte does not turn the
            // following ones into references too.
            encoder.resetState();
            decoder.resetState();
        }
        // Together with the loop's increment this skips the second half of a pair.
        i += len - 1;
    }
    return out;
}

// The encoding name of the XML declaration at the start of ASCII-compatible bytes.
QByteArray DeclaredEncoding(const QByteArray& bytes) {
    // The declaration must be the very first thing in the bytes; after a blank or a comment it
    // does not count, and the result is empty like in the other failing cases.
    if (!bytes.startsWith("<?xml")) return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 1024) return {};
    const QByteArray decl = bytes.left(end);
    qsizetype i = decl.indexOf("encoding");
    if (i < 0) return {};
    // Steps over the eight letters of the word just found; blanks are then allowed on both sides
    // of the equals sign.
    i += 8;
    auto skipBlanks = [&] {
        while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n'))
            ++i;
    };
    skipBlanks();
    if (i >= decl.size() || decl[i] != '=') return {};
    ++i;
    skipBlanks();
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    // The value must end with the same kind of quote it began with; without one the encoding
    // counts as undeclared.
    const char quote = decl[i++];
    const qsizetype close = decl.indexOf(quote, i);
    return close < 0 ? QByteArray() : decl.mid(i, close - i);
}

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a lazy object, and the bytes are converted when a QString is made from it.
    // This otherwise unneeded string is therefore what sets the error flag read below.
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

using TTextEncoding = TXMLDocument::TTextEncoding;

// How stream bytes are handed to the reader: a byte-order mark decides, then
// UTF-16 without one, then the declaration; undeclared bytes are UTF-8 when
// they are valid UTF-8 and otherwise come from Windows.
TTextEncoding DetectEncoding(const QByteArray& bytes, QByteArray& name) {
    // Name is filled just for the Named result, so an old value must not remain in the other
    // cases.
    name.clear();
    if (bytes.startsWith("\xEF\xBB\xBF")) return TTextEncoding::Utf8;
    if (bytes.startsWith("\xFF\xFE")) return TTextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF")) return TTextEncoding::Utf16BE;
    // Without a mark, an XML text still starts with the character 0x3C, whose zero byte shows the
    // order: 3C 00 is little endian, 00 3C big endian.
    if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == 0) return TTextEncoding::Utf16LE;
    if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == '<') return TTextEncoding::Utf16BE;
    const QByteArray declared = DeclaredEncoding(bytes);
    if (declared.isEmpty()) return IsValidUtf8(bytes) ? TTextEncoding::Utf8 : TTextEncoding::Windows1252;
    const QByteArray lower = declared.toLower();
    if (lower == "utf-8" || lower == "utf8") return TTextEncoding::Utf8;
    if (lower == "windows-1252" || lower == "cp1252" || lower == "x-cp1252")
        return TTextEncoding::Windows1252;
    // The name keeps the spelling of the declaration, since it goes to Qt's converters both for
    // decoding and for saving.
    name = declared;
    return TTextEncoding::Named;
}

QString DecodeBytes(const QByteArray& bytes, TTextEncoding encoding, const QByteArray& name) {
    switch (encoding) {
    case TTextEncoding::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    case TTextEncoding::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    case TTextEncoding::Windows1252:
        return DecodeWindows1252(bytes);
    case TTextEncoding::Named: {
        QStringDecoder decoder(name.constData());
        if (decoder.isValid()) return decoder.decode(bytes);
        // Latin-1 gives some character for each byte, so a text for messages and lines exists even
        // when Qt does not know the declared name.
        return QString::fromLatin1(bytes);
    }
    default:
        return QStringDecoder(QStringDecoder::Utf8).decode(bytes);
    }
}

// With is_transparent on both the hash and the comparison, the maps can be searched by a view from
// the reader, and a QString is made just for a name seen for the first time. A stored key is
// hashed as a view too, so both forms give the same value.
struct TViewHash {
    using is_transparent = void;
    size_t operator()(QStringView v) const noexcept { return qHash(v); }
};
struct TViewEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

} // namespace

// Reads one document from QXmlStreamReader into the document's root. Names
// and namespace URIs repeat throughout a document and are shared, so only
// values and texts cost an allocation each.
class TXMLTreeReader {
public:
    // The source text is passed as a function because producing it may mean decoding the whole
    // document; it is called just when an error or a missing root element is examined.
    TXMLTreeReader(TXMLDocument& document, QXmlStreamReader& reader, std::function<QString()> sourceText)
        : FDocument(document), FReader(reader), FSourceText(std::move(sourceText)) {}

    void Read();

private:
    struct TName {
        QString Name;
        QString Prefix;
    };
    // Node is not owned here: it lies in the gathered children of its parent, or in the root's
    // list, and keeps its address when those containers move their pointers.
    struct TOpen {
        TXMLNode* Node;
        qint64 Offset; // just past the start tag
        // The element's namespace as the reader resolved it, needed at the end tag for the child
        // list.
        QString NamespaceURI;
    };

    // The references returned by these three lookups stay valid while more entries are added,
    // since std::unordered_map does not move its elements.
    const TName& Intern(QStringView qualifiedName);
    const QString& InternValue(QStringView value);
    const TName& DeclarationName(QStringView prefix);
    void Append(std::unique_ptr<TXMLNode> node);
    void EndElement();
    void FlushText();
    void StartElement();
    void AddDeclaration();
    void AddProcessingInstruction();
    void AddDocType();
    [[noreturn]] void Fail(const QString& message) const;
    [[noreturn]] void FailUnclosed() const;
    void Finish();

    TXMLDocument& FDocument;
    QXmlStreamReader& FReader;
    std::function<QString()> FSourceText;
    std::unordered_map<QString, TName, TViewHash, TViewEqual> FNames;
    // Keyed by the declared prefix, with the attribute name to write as the value: "a" leads to
    // "xmlns:a".
    std::unordered_map<QString, TName, TViewHash, TViewEqual> FDeclarationNames;
    std::unordered_map<QString, QString, TViewHash, TViewEqual> FValues;
    // The path from the document's root element to the innermost open one. Its size is the current
    // depth, and FChildren uses the same index.
    std::vector<TOpen> FOpen;
    // The children of each open element, gathered until its end tag so that
    // its list is made once at its final size; the vectors are reused.
    std::vector<std::vector<std::unique_ptr<TXMLNode>>> FChildren;
    QString FRun; // character data of the text run being read
    // Set once character data has arrived since the last flush, blank or not; FRunHasContent says
    // whether any of it was more than blanks.
    bool FRunOpen = false;
    bool FRunHasContent = false;
    bool FRootSeen = false;
    qint64 FSettled = 0; // end of the last complete construct outside the root
};

const TXMLTreeReader::TName& TXMLTreeReader::Intern(QStringView qualifiedName) {
    auto it = FNames.find(qualifiedName);
    if (it == FNames.end()) {
        QString name = qualifiedName.toString();
        it = FNames.emplace(name, TName{name, PrefixOf(name)}).first;
    }
    return it->second;
}

const QString& TXMLTreeReader::InternValue(QStringView value) {
    auto it = FValues.find(value);
    if (it == FValues.end()) {
        const QString v = value.toString();
        it = FValues.emplace(v, v).first;
    }
    return it->second;
}

// An empty prefix stands for the default namespace, whose declaration is the plain name "xmlns"
// and has no prefix of its own.
const TXMLTreeReader::TName& TXMLTreeReader::DeclarationName(QStringView prefix) {
    auto it = FDeclarationNames.find(prefix);
    if (it == FDeclarationNames.end()) {
        const QString name =
            prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:").append(prefix);
        it = FDeclarationNames
                 .emplace(prefix.toString(),
                          TName{name, prefix.isEmpty() ? QString() : QStringLiteral("xmlns")})
                 .first;
    }
    return it->second;
}

void TXMLTreeReader::Append(std::unique_ptr<TXMLNode> node) {
    // A node outside the root element has no end tag to wait for and goes straight into the
    // document's list.
    if (FOpen.empty()) {
        FDocument.FRootNode->ChildNodes().AppendParsed(std::move(node));
        return;
    }
    // The parent is the innermost open element. The node's parent pointer stays null until that
    // element ends and AppendParsed sets it.
    FChildren[FOpen.size() - 1].push_back(std::move(node));
}

void TXMLTreeReader::EndElement() {
    const TOpen& open = FOpen.back();
    std::vector<std::unique_ptr<TXMLNode>>& children = FChildren[FOpen.size() - 1];
    // An element without children gets no list at all, which the writer treats like an empty one.
    if (!children.empty()) {
        // The namespace is passed in because this element may not be linked to its parent yet: the
        // parent's own EndElement does that later. A search through the ancestors would miss the
        // declarations above.
        TXMLNodeList& list = open.Node->ChildNodesWithDefault(open.NamespaceURI);
        list.Items().reserve(children.size());
        for (auto& c : children)
            list.AppendParsed(std::move(c));
        // The moved-from pointers must go before the next element at this depth uses the slot; the
        // vector keeps its capacity.
        children.clear();
    }
    FOpen.pop_back();
}

void TXMLTreeReader::FlushText() {
    if (!FRunOpen) return;
    // A run of nothing but blanks is dropped, so the line breaks and indentation between elements
    // do not become nodes. Blanks around other text are kept with it.
    if (FRunHasContent) {
        auto node = std::make_unique<TXMLNode>(&FDocument, ntText);
        node->FText = QString(FRun.constData(), FRun.size()); // exact copy; the buffer is reused
        Append(std::move(node));
    }
    // Emptied even when the run was dropped, or its blanks would lead the next text.
    FRun.resize(0);
    FRunOpen = false;
    FRunHasContent = false;
}

void TXMLTreeReader::StartElement() {
    // FOpen holds the ancestors, so an element at level XMLMaxNestingDepth is still accepted and
    // the next level fails. The writer counts from 1 and has the same limit.
    if (FOpen.size() >= static_cast<size_t>(XMLMaxNestingDepth))
        Fail(QStringLiteral("Elements are nested deeper than %1 levels").arg(XMLMaxNestingDepth));
    const TName& name = Intern(FReader.qualifiedName());
    auto node = std::make_unique<TXMLNode>(&FDocument, ntElement);
    // Sets the name without counting a change; Parse marks the document as modified itself.
    node->SetNameRaw(name.Name, name.Prefix);
    const QXmlStreamNamespaceDeclarations declarations = FReader.namespaceDeclarations();
    const QXmlStreamAttributes attributes = FReader.attributes();
    if (!declarations.isEmpty() || !attributes.isEmpty()) {
        TXMLNodeList& list = node->AttributeNodes();
        // Declarations come first, as the names the document wrote them with.
        for (const QXmlStreamNamespaceDeclaration& d : declarations) {
            const TName& declName = DeclarationName(d.prefix());
            auto attr = std::make_unique<TXMLNode>(&FDocument, ntAttribute);
            attr->SetNameRaw(declName.Name, declName.Prefix);
            // Namespace URIs tend to repeat and come from the shared table; ordinary attribute
            // values below get a string of their own.
            attr->FText = InternValue(d.namespaceUri());
            list.AppendParsed(std::move(attr));
        }
        for (const QXmlStreamAttribute& a : attributes) {
            if (a.isDefault()) continue; // from the DTD, not from the text
            const TName& attrName = Intern(a.qualifiedName());
            auto attr = std::make_unique<TXMLNode>(&FDocument, ntAttribute);
            attr->SetNameRaw(attrName.Name, attrName.Prefix);
            attr->FText = a.value().toString();
            list.AppendParsed(std::move(attr));
        }
    }
    TXMLNode* raw = node.get();
    // Must come before the push: Append takes the innermost open element as the parent, which
    // would otherwise be this element itself.
    Append(std::move(node));
    FOpen.push_back({raw, FReader.characterOffset(), InternValue(FReader.namespaceUri())});
    // Grows just when a new greatest depth is reached. A slot used before was emptied by
    // EndElement and is taken again.
    if (FChildren.size() < FOpen.size()) FChildren.resize(FOpen.size());
    FRootSeen = true;
}

void TXMLTreeReader::AddDeclaration() {
    const QString version = FReader.documentVersion().toString();
    const QString encoding = FReader.documentEncoding().toString();
    // The declaration is kept as a processing instruction named xml, which Parse looks for as the
    // first top-level node to learn encoding and version.
    auto pi = std::make_unique<TXMLNode>(&FDocument, ntProcessingInstr, QStringLiteral("xml"));
    // The text is built from the parsed values rather than copied, so quotes and spacing take one
    // form. The writer prints FText and lookups use the attributes, which is why both are filled.
    QString text = QStringLiteral("version=\"%1\"").arg(version);
    pi->SetAttribute(QStringLiteral("version"), version);
    if (!encoding.isEmpty()) {
        text += QStringLiteral(" encoding=\"%1\"").arg(encoding);
        pi->SetAttribute(QStringLiteral("encoding"), encoding);
    }
    if (FReader.isStandaloneDocument()) {
        text += QStringLiteral(" standalone=\"yes\"");
        pi->SetAttribute(QStringLiteral("standalone"), QStringLiteral("yes"));
    }
    pi->FText = text;
    Append(std::move(pi));
}

void TXMLTreeReader::AddProcessingInstruction() {
    auto pi = std::make_unique<TXMLNode>(&FDocument, ntProcessingInstr);
    const TName& name = Intern(FReader.processingInstructionTarget());
    pi->SetNameRaw(name.Name, name.Prefix);
    const QStringView data = FReader.processingInstructionData();
    pi->FText = data.toString();
    // Pseudo-attributes (href="..." type="..."), read leniently: the data is
    // free text, and what does not look like name=value is skipped.
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    auto endsName = [&](QChar c) {
        return isBlank(c) || c == u'/' || c == u'<' || c == u'=' || c == u'>' || c == u'?';
    };
    qsizetype i = 0;
    const qsizetype n = data.size();
    // Each round reads one pair: from href="a&amp;b" type=x come href with the value a&b and type
    // with the value x.
    while (i < n) {
        while (i < n && isBlank(data[i]))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && !endsName(data[i]))
            ++i;
        // An empty name means the end of the data or a stray delimiter such as a slash or an
        // equals sign; stopping here keeps the loop from standing still.
        if (i == nameStart) break;
        const QStringView attrName = data.mid(nameStart, i - nameStart);
        while (i < n && isBlank(data[i]))
            ++i;
        // A word without an equals sign is skipped, and the next round starts at the character
        // reached.
        if (i >= n || data[i] != u'=') continue;
        ++i;
        while (i < n && isBlank(data[i]))
            ++i;
        QStringView value;
        if (i < n && (data[i] == u'"' || data[i] == u'\'')) {
            const QChar quote = data[i++];
            // A value whose closing quote is missing runs to the end of the data. The index then
            // becomes n + 1, which the i < n tests treat as the end.
            qsizetype close = data.indexOf(quote, i);
            if (close < 0) close = n;
            value = data.mid(i, close - i);
            i = close + 1;
        } else {
            const qsizetype start = i;
            while (i < n && !endsName(data[i]))
                ++i;
            value = data.mid(start, i - start);
        }
        // SetAttribute replaces the value of a name that occurs twice, so the later one stays.
        pi->SetAttribute(attrName.toString(), DecodeReferences(value));
    }
    Append(std::move(pi));
}

void TXMLTreeReader::AddDocType() {
    // External entities are never loaded; a document that declares one would
    // silently lose the text its references stand for.
    for (const QXmlStreamEntityDeclaration& e : FReader.entityDeclarations())
        if (!e.systemId().isEmpty() && e.notationName().isEmpty())
            Fail(QStringLiteral("External entity '%1' is not loaded").arg(e.name()));
    // The reader may give the whole declaration. Its nine-character opening, the blanks after it
    // and the closing bracket are removed, since WriteLeaf adds them again; what stays is the name
    // with its identifiers and internal subset.
    QStringView text = FReader.text();
    if (text.startsWith(u"<!DOCTYPE")) text = text.mid(9);
    while (!text.isEmpty() && text.front().unicode() <= 0x20)
        text = text.mid(1);
    if (text.endsWith(u'>')) text.chop(1);
    auto node = std::make_unique<TXMLNode>(&FDocument, ntDocType);
    node->FText = text.toString();
    Append(std::move(node));
}

// The position goes into the message as well as into the exception's own fields. Throwing leaves
// Read at once, and Parse then clears the nodes built so far.
void TXMLTreeReader::Fail(const QString& message) const {
    const qint64 line = FReader.lineNumber();
    const qint64 column = FReader.columnNumber();
    throw EXMLException(QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column), line,
                        column);
}

// Names the innermost element still open and quotes the source from its start tag. For an outer
// element a closed by its end tag while b is open, the message names b. FOpen must not be empty.
void TXMLTreeReader::FailUnclosed() const {
    const TOpen& open = FOpen.back();
    const QString source = FSourceText();
    // The reader's offsets do not count a leading byte-order mark.
    qint64 pos = open.Offset;
    if (source.startsWith(QChar(0xFEFF))) ++pos;
    // Keeps the position inside the source, in case the text obtained for the message is shorter
    // than what the reader counted.
    pos = qMin<qint64>(pos, source.size());
    // The offset lies just past the start tag, and a raw "<" cannot occur within a tag, so the
    // nearest one before it begins the tag. At most 40 characters are quoted.
    const qsizetype lt = source.lastIndexOf(u'<', pos - 1);
    const QString excerpt = lt < 0 ? QString() : source.mid(lt, 40);
    throw EXMLException(QStringLiteral("Tag </%1> not found\r\nText: %2").arg(open.Node->NodeName(), excerpt),
                        FReader.lineNumber(), FReader.columnNumber());
}

void TXMLTreeReader::Finish() {
    // The reader's loop ends on an error in the same way as at a proper end, so the difference is
    // found here.
    if (!FReader.hasError()) return;
    const QXmlStreamReader::Error error = FReader.error();
    if (!FOpen.empty()) {
        // Qt has no error code of its own for mismatched tags, so the text is compared. It goes
        // through the same translation as the reader's message, to match in a translated program
        // too.
        static const QString mismatch =
            QCoreApplication::translate("QXmlStream", "Opening and ending tag mismatch.");
        if (error == QXmlStreamReader::PrematureEndOfDocumentError || FReader.errorString() == mismatch)
            FailUnclosed();
    } else if (error == QXmlStreamReader::PrematureEndOfDocumentError && !FRootSeen) {
        // No element at all: empty, or only a declaration, comments and
        // processing instructions. Truncation inside one of those is not.
        const QString source = FSourceText();
        // If just blanks follow the last complete construct, the document has no root element and
        // is accepted as empty or as a mere prolog. A comment cut off before its end leaves other
        // characters there and is reported below.
        qint64 pos = FSettled;
        if (source.startsWith(QChar(0xFEFF))) ++pos;
        if (IsBlank(QStringView(source).mid(qMin<qint64>(pos, source.size())))) return;
    }
    Fail(FReader.errorString());
}

void TXMLTreeReader::Read() {
    // atEnd is true after an error too, so a malformed document ends the loop and Finish reports
    // it.
    while (!FReader.atEnd()) {
        const QXmlStreamReader::TokenType token = FReader.readNext();
        // The run must be closed before the token is handled: the text node then stands before the
        // next sibling, and at an end tag its element is still open to receive it.
        if (token != QXmlStreamReader::Characters || FReader.isCDATA()) FlushText();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            // The reader reports the start of a document without a declaration as well; the
            // version is empty then, and no node is made.
            if (!FReader.documentVersion().isEmpty()) {
                AddDeclaration();
                FSettled = FReader.characterOffset();
            }
            break;
        case QXmlStreamReader::StartElement:
            StartElement();
            break;
        case QXmlStreamReader::EndElement:
            EndElement();
            if (FOpen.empty()) FSettled = FReader.characterOffset();
            break;
        case QXmlStreamReader::Characters:
            if (FReader.isCDATA()) {
                // A CDATA section becomes a node of its own, neither joined with neighbouring text
                // nor dropped when blank.
                auto node = std::make_unique<TXMLNode>(&FDocument, ntCData);
                node->FText = FReader.text().toString();
                Append(std::move(node));
            } else if (FOpen.empty()) {
                FSettled = FReader.characterOffset(); // blanks between top-level nodes
            } else {
                // One stretch of text may arrive in several tokens; they are joined here into one
                // node.
                FRun.append(FReader.text());
                FRunOpen = true;
                if (!FReader.isWhitespace()) FRunHasContent = true;
            }
            break;
        case QXmlStreamReader::Comment: {
            auto node = std::make_unique<TXMLNode>(&FDocument, ntComment);
            node->FText = FReader.text().toString();
            Append(std::move(node));
            if (FOpen.empty()) FSettled = FReader.characterOffset();
            break;
        }
        case QXmlStreamReader::DTD:
            AddDocType();
            FSettled = FReader.characterOffset();
            break;
        case QXmlStreamReader::EntityReference:
            // Fail does not return, so control cannot run into the next case.
            Fail(QStringLiteral("Entity '%1' cannot be expanded").arg(FReader.name()));
        case QXmlStreamReader::ProcessingInstruction:
            AddProcessingInstruction();
            if (FOpen.empty()) FSettled = FReader.characterOffset();
            break;
        default:
            break;
        }
    }
    FlushText();
    Finish();
}

// Writes nodes as the model's text: elements whose children are all
// elements put them on lines of their own, indented by depth; mixed content
// stays on one line.
class TXMLTreeWriter {
public:
    // The top node is the one that receives gathered declarations. SaveToXML passes the nameless
    // root, which it does not write itself, so a whole document gets none.
    TXMLTreeWriter(QString& out, const TXMLNode* top) : FOut(out), FTop(top) {}
    // Level sets the indentation; depth counts nested elements from 1 for the limit. Indent says
    // whether this node stands on a line of its own.
    void Write(const TXMLNode* node, int level, bool indent, int depth);

private:
    // The view points into FIndents and is valid until the next call, so it must be appended at
    // once.
    QStringView Indent(const TXMLNode* node, int level);
    void WriteElement(const TXMLNode* node, int level, bool indent, int depth);
    [[gnu::noinline]] void WriteLeaf(const TXMLNode* node, int level, bool indent);
    // Writes "<name attributes" and ">" or "/>"; StartTagClosed when there are
    // no children, else whether the children go on lines of their own.
    static constexpr int StartTagClosed = -1;
    [[gnu::noinline]] int WriteStartTag(const TXMLNode* node, int level, bool indent);
    [[gnu::noinline]] void WriteEndTag(const TXMLNode* node, int level, bool indent, bool onLines);
    void WriteGatheredDeclarations(const TXMLNode* top);

    QString& FOut;
    const TXMLNode* FTop;
    QString FUnit;    // the indentation unit FIndents repeats
    QString FIndents; // the unit repeated for the deepest level so far
};

QStringView TXMLTreeWriter::Indent(const TXMLNode* node, int level) {
    const TXMLDocument* doc = node->OwnerDocument();
    // An empty unit has to leave here, because its size is a divisor below.
    if (!doc || level <= 0 || doc->NodeIndentStr().isEmpty()) return {};
    const QString& unit = doc->NodeIndentStr();
    if (unit != FUnit) {
        FUnit = unit;
        FIndents.clear();
    }
    const qsizetype length = unit.size() * level;
    // Grows to at least twice the old size, so that descending level by level does not rebuild the
    // string each time. With a one-character unit, levels 1, 2 and 3 give lengths 1, 2 and 4, and
    // level 4 then fits already.
    if (FIndents.size() < length)
        FIndents = unit.repeated(qMax<qsizetype>(level, 2 * FIndents.size() / unit.size()));
    return QStringView(FIndents).left(length);
}

// The recursion runs through Write and WriteElement only; everything with
// locals of its own lives in the functions they call, so that each level of
// a deep tree costs little stack.
void TXMLTreeWriter::Write(const TXMLNode* node, int level, bool indent, int depth) {
    if (node->NodeType() == ntElement)
        WriteElement(node, level, indent, depth);
    else
        WriteLeaf(node, level, indent);
}

void TXMLTreeWriter::WriteLeaf(const TXMLNode* node, int level, bool indent) {
    switch (node->NodeType()) {
    // Text gets neither indentation nor a line break, since both would become part of its content
    // when read back.
    case ntText:
        AppendEscaped(FOut, node->FText, false, false);
        break;
    case ntCData: {
        // A "]]>" inside would end the section: it is split over two.
        FOut += u"<![CDATA[";
        const QString& t = node->FText;
        if (t.contains(u"]]>")) {
            // For a]]>b the first section ends up holding a]] and the second one >b, so a reader
            // that joins them gets the original text. The copy is needed because replace changes
            // the string in place.
            QString copy = t;
            FOut += copy.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
        } else {
            FOut += t;
        }
        FOut += u"]]>";
        break;
    }
    case ntProcessingInstr:
        if (indent) FOut += Indent(node, level);
        FOut += u"<?";
        FOut += node->FName;
        FOut += u' ';
        FOut += node->FText;
        FOut += u"?>";
        if (indent) FOut += CRLF;
        break;
    case ntComment: {
        // Written as stored; "--" and a closing "-" cannot stand in a comment.
        if (indent) FOut += Indent(node, level);
        FOut += u"<!--";
        const QString& t = node->FText;
        // A blank is put between two hyphens and after a final one: a--b- is written as a- -b-
        // with a blank at its end. Other comments are copied unchanged.
        if (t.contains(u"--") || t.endsWith(u'-')) {
            QString safe;
            for (const QChar c : t) {
                if (c == u'-' && safe.endsWith(u'-')) safe += u' ';
                safe += c;
            }
            if (safe.endsWith(u'-')) safe += u' ';
            FOut += safe;
        } else {
            FOut += t;
        }
        FOut += u"-->";
        if (indent) FOut += CRLF;
        break;
    }
    case ntDocType:
        if (indent) FOut += Indent(node, level);
        FOut += u"<!DOCTYPE ";
        FOut += node->FText;
        FOut += u'>';
        if (indent) FOut += CRLF;
        break;
    // The remaining kinds give no text here; attributes are written within their element's start
    // tag.
    default:
        break;
    }
}

namespace {
[[noreturn, gnu::noinline]] void RaiseNestedTooDeep() {
    throw EXMLException(QStringLiteral("Elements are nested deeper than %1 levels").arg(XMLMaxNestingDepth));
}
} // namespace

void TXMLTreeWriter::WriteElement(const TXMLNode* node, int level, bool indent, int depth) {
    // Trees built in code have not passed the reader's check, so the limit is tested again before
    // the recursion goes deeper.
    if (depth > XMLMaxNestingDepth) RaiseNestedTooDeep();
    const int start = WriteStartTag(node, level, indent);
    if (start == StartTagClosed) return;
    const bool onLines = start == 1;
    // The child list exists and is not empty here, since WriteStartTag would have closed the
    // element otherwise.
    for (const auto& c : *node->ChildList())
        Write(c.get(), level + 1, onLines, depth + 1);
    WriteEndTag(node, level, indent, onLines);
}

int TXMLTreeWriter::WriteStartTag(const TXMLNode* node, int level, bool indent) {
    if (indent) FOut += Indent(node, level);
    FOut += u'<';
    FOut += node->FName;
    // Gathered declarations come before the node's own attributes, and just on the node the writer
    // was created for.
    if (node == FTop) WriteGatheredDeclarations(node);
    if (const TXMLNodeList* attrs = node->AttributeList()) {
        for (const auto& a : *attrs) {
            FOut += u' ';
            FOut += a->FName;
            FOut += u'=';
            AppendAttributeValue(FOut, a->FText);
        }
    }
    const TXMLNodeList* children = node->ChildList();
    // A list can exist without holding nodes, for instance after its last child was deleted; the
    // element is then closed in the start tag too.
    if (!children || children->Count() == 0) {
        FOut += u"/>";
        if (indent) FOut += CRLF;
        return StartTagClosed;
    }
    bool anyText = false;
    for (const auto& c : *children)
        if (c->NodeType() == ntText) {
            anyText = true;
            break;
        }
    // Inserted line breaks would change the content of an element that holds text, so one text
    // child is enough to rule them out. A single child that is not an element, such as a CDATA
    // section, stays beside the tags as well.
    const bool onLines =
        !((children->Count() == 1 && children->Nodes(0)->NodeType() != ntElement) || anyText);
    FOut += u'>';
    if (onLines && indent) FOut += CRLF;
    return onLines ? 1 : 0;
}

void TXMLTreeWriter::WriteEndTag(const TXMLNode* node, int level, bool indent, bool onLines) {
    if (onLines && indent) FOut += Indent(node, level);
    FOut += u"</";
    FOut += node->FName;
    FOut += u'>';
    if (indent) FOut += CRLF;
}

// A fragment carries the declarations it relies on from outside itself, so
// that it reads back on its own: for every prefix its elements and
// attributes use whose binding lies above the fragment, that declaration,
// sorted by name.
void TXMLTreeWriter::WriteGatheredDeclarations(const TXMLNode* top) {
    // A quick look at the ancestors first: if none of them declares a namespace, nothing can be
    // missing, and the walk over the whole fragment is saved.
    bool outsideDeclarations = false;
    for (const TXMLNode* p = top->ParentNode(); p && !outsideDeclarations; p = p->ParentNode())
        if (const TXMLNodeList* attrs = p->AttributeList())
            for (const auto& a : *attrs)
                if (a->FName == u"xmlns" || a->FPrefix == u"xmlns") outsideDeclarations = true;
    if (!outsideDeclarations) return;

    // The map gives the order by name and holds each declaration once, however many nodes need it.
    std::map<QString, QString> gathered;
    auto need = [&](const TXMLNode* e, const QString& prefix) {
        if (prefix == u"xml" || prefix == u"xmlns") return;
        // Turns false once top has been examined, so a declaration on top itself still counts as
        // inside. When a:b is written alone from below an element that declares a, the search
        // finds the declaration above top and copies it.
        bool inside = true;
        for (const TXMLNode* n = e; n; n = n->ParentNode()) {
            if (const TXMLNode* d = TXMLNode::DeclarationOn(n->AttributeList(), prefix)) {
                if (!inside) gathered.emplace(d->FName, d->FText);
                // The nearest declaration decides. One further up is hidden by it and must not be
                // written.
                return;
            }
            if (n == top) inside = false;
        }
    };
    // A stack of its own instead of recursion, so the depth of the fragment costs no call stack.
    std::vector<const TXMLNode*> stack{top};
    while (!stack.empty()) {
        const TXMLNode* e = stack.back();
        stack.pop_back();
        // An empty prefix is looked up as well, because an element without a prefix takes the
        // default namespace.
        need(e, e->FPrefix);
        // An attribute without a prefix belongs to no namespace and needs no declaration, unlike
        // an element.
        if (const TXMLNodeList* attrs = e->AttributeList())
            for (const auto& a : *attrs)
                if (!a->FPrefix.isEmpty()) need(e, a->FPrefix);
        if (const TXMLNodeList* children = e->ChildList())
            for (const auto& c : *children)
                if (c->NodeType() == ntElement) stack.push_back(c.get());
    }
    for (const auto& [name, value] : gathered) {
        FOut += u' ';
        FOut += name;
        FOut += u'=';
        AppendAttributeValue(FOut, value);
    }
}

// Follows the rules of element content: tabs and line breaks stay as they are, double quotes are
// escaped and apostrophes are not.
QString XMLEscape(const QString& text) {
    QString out;
    AppendEscaped(out, text, false, false);
    return out;
}

// ---- node storage ----

namespace {

// A parsed message frees thousands of nodes and lists at once. Handed back
// to the allocator one by one, they are merged again by its next large
// request and split apart for the next document, which costs about as much
// as reading the document. Up to a budget they are kept per thread instead
// and reused as they are. Every block comes from and goes back to the global
// allocator, so a node made on one thread may be freed and reused on another.
struct TBlockCache {
    // First block of a linked list that needs no memory of its own: the first bytes of each free
    // block hold the pointer to the next one.
    void* Head = nullptr;
    std::size_t Count = 0;
    bool Gone = false; // the thread is ending: free directly
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers see every free, so that a node used after its end is found.
constexpr std::size_t BlockCacheBudget = 0;
#else
constexpr std::size_t BlockCacheBudget = std::size_t(2) << 20; // bytes per kind and thread
#endif

template <class T>
TBlockCache& CacheFor() {
    // Trivially destructible, so it stays usable while the thread's other
    // objects are destroyed; the drain below empties it and marks it gone.
    thread_local TBlockCache cache;
    // Its destructor runs when the thread ends and gives the kept blocks back to the global
    // allocator.
    struct TDrain {
        ~TDrain() {
            TBlockCache& c = cache;
            while (c.Head) {
                // The link lies within the block, so it must be read before the block is freed.
                void* next = *static_cast<void**>(c.Head);
                ::operator delete(c.Head, sizeof(T));
                c.Head = next;
            }
            c.Count = 0;
            // Nodes destroyed later during the thread's end are then freed directly; keeping them
            // would leak, since the drain has already run.
            c.Gone = true;
        }
    };
    // Reaching this line for the first time in a thread registers the drain, so a thread that does
    // not use the cache has nothing to clean up.
    thread_local TDrain drain;
    (void)drain;
    return cache;
}

template <class T>
void* TakeBlock(std::size_t size) {
    // A free block must have room for the link to the next one.
    static_assert(sizeof(T) >= sizeof(void*));
    // Blocks of another size, as a derived class would request, do not fit the list and go to the
    // global allocator.
    if (size == sizeof(T)) {
        TBlockCache& c = CacheFor<T>();
        if (c.Head) {
            void* p = c.Head;
            c.Head = *static_cast<void**>(p);
            --c.Count;
            return p;
        }
    }
    return ::operator new(size);
}

template <class T>
void GiveBlock(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size == sizeof(T)) {
        TBlockCache& c = CacheFor<T>();
        // The budget is in bytes, so the number of blocks depends on the type: at 128 bytes each,
        // two mebibytes would hold 16384 of them. Beyond that, blocks are freed normally.
        if (!c.Gone && c.Count < BlockCacheBudget / sizeof(T)) {
            *static_cast<void**>(p) = c.Head;
            c.Head = p;
            ++c.Count;
            return;
        }
    }
    ::operator delete(p, size);
}

} // namespace

// make_unique and unique_ptr reach these operators through ordinary new and delete. The size given
// to delete must be the one given to new, as it decides whether a block is kept.
void* TXMLNode::operator new(std::size_t size) { return TakeBlock<TXMLNode>(size); }
void TXMLNode::operator delete(void* p, std::size_t size) noexcept { GiveBlock<TXMLNode>(p, size); }
void* TXMLNodeList::operator new(std::size_t size) { return TakeBlock<TXMLNodeList>(size); }
void TXMLNodeList::operator delete(void* p, std::size_t size) noexcept { GiveBlock<TXMLNodeList>(p, size); }

// ---- TXMLNode ----

TXMLNode::TXMLNode(TXMLDocument* ownerDocument, TNodeType type, const QString& name)
    : FOwnerDocument(ownerDocument), FType(type) {
    // Building a node does not count as a change to the document; that happens when it enters a
    // list.
    if (!name.isEmpty()) SetNameRaw(name, PrefixOf(name));
}

TXMLNode::~TXMLNode() {
    // Leaves and plain attributes have no lists and skip the work list.
    if (!FAttributeNodes && !FChildNodes) return;
    // Frees the nodes below from a work list rather than recursively, so a
    // deep tree cannot exhaust the stack.
    std::vector<std::unique_ptr<TXMLNode>> pending;
    // Moves the nodes out of both lists into the work list and removes the emptied pointers.
    auto take = [&pending](TXMLNode& n) {
        for (TXMLNodeList* list : {n.FAttributeNodes.get(), n.FChildNodes.get()}) {
            if (!list) continue;
            for (auto& c : list->Items())
                pending.push_back(std::move(c));
            list->Items().clear();
        }
    };
    take(*this);
    while (!pending.empty()) {
        std::unique_ptr<TXMLNode> n = std::move(pending.back());
        pending.pop_back();
        // Node n dies at the end of this round with its lists already empty, so its own destructor
        // goes no deeper.
        take(*n);
    }
}

// The list is made on first use, so most nodes carry none. Code that just looks should test the
// pointer instead, as HasAttribute does.
TXMLNodeList& TXMLNode::AttributeNodes() {
    if (!FAttributeNodes) FAttributeNodes = std::make_unique<TXMLNodeList>(this, QString(), true);
    return *FAttributeNodes;
}

TXMLNodeList& TXMLNode::ChildNodes() {
    // The default namespace is the node's namespace at this moment; a list that exists already is
    // not adjusted when the name or a declaration changes later.
    if (!FChildNodes) FChildNodes = std::make_unique<TXMLNodeList>(this, NamespaceURI(), false);
    return *FChildNodes;
}

// For a caller that knows the namespace already, such as the reader. The argument has no effect
// when the list exists.
TXMLNodeList& TXMLNode::ChildNodesWithDefault(const QString& defaultNamespaceURI) {
    if (!FChildNodes) FChildNodes = std::make_unique<TXMLNodeList>(this, defaultNamespaceURI, false);
    return *FChildNodes;
}

bool TXMLNode::HasChildNodes() const {
    return FChildNodes && FChildNodes->Count() > 0;
}

QString TXMLNode::NodeName() const {
    switch (FType) {
    case ntText:
        return QStringLiteral("#text");
    case ntCData:
        return QStringLiteral("#cdata-section");
    case ntComment:
        return QStringLiteral("#comment");
    default:
        return FName;
    }
}

// Does not mark the document as changed, and trusts the caller that prefix is the part of name
// before the colon, which namespace lookups depend on.
void TXMLNode::SetNameRaw(const QString& name, const QString& prefix) {
    FName = name;
    FPrefix = prefix;
}

void TXMLNode::SetNodeName(const QString& name) {
    if (name == FName) return;
    SetNameRaw(name, PrefixOf(name));
    Changed();
}

// A node outside a document has nothing to mark. FModified is a counter, so that two readings can
// tell whether something changed in between.
void TXMLNode::Changed() {
    if (FOwnerDocument) ++FOwnerDocument->FModified;
}

const TXMLNode* TXMLNode::DeclarationOn(const TXMLNodeList* attributes, QStringView prefix) {
    if (!attributes) return nullptr;
    for (const auto& a : *attributes) {
        if (prefix.isEmpty()) {
            // The default namespace is declared by the attribute named exactly "xmlns"; a named
            // prefix needs "xmlns:" before it, whose length is the 6 below. For prefix ab the full
            // name has 8 characters.
            if (a->FName == u"xmlns") return a.get();
        } else if (a->FPrefix == u"xmlns" && a->FName.size() == 6 + prefix.size() &&
                   QStringView(a->FName).mid(6) == prefix) {
            return a.get();
        }
    }
    return nullptr;
}

// Starts at the node itself, so its own declaration hides one of the same prefix further up.
const TXMLNode* TXMLNode::FindDeclaration(const QString& prefix) const {
    for (const TXMLNode* n = this; n; n = n->FParentNode)
        if (const TXMLNode* d = DeclarationOn(n->FAttributeNodes.get(), prefix)) return d;
    return nullptr;
}

QString TXMLNode::NamespaceURI() const {
    if (FName == u"xmlns" || FPrefix == u"xmlns") return XmlnsNamespace();
    // Text, CDATA and comment nodes made by the reader have no name and therefore no namespace.
    if (FName.isEmpty()) return QString();
    // By the namespace rules the default namespace applies to elements but not to attributes.
    if (FPrefix.isEmpty() && FType == ntAttribute) return QString();
    if (FPrefix == u"xml") return XmlNamespace(); // bound by definition, never declared
    // An attribute's parent is its element, so the search passes through that element's
    // declarations too. An unbound prefix gives an empty string.
    const TXMLNode* d = FindDeclaration(FPrefix);
    return d ? d->FText : QString();
}

// Resolves a prefix as seen from this node. Unlike NamespaceURI, an empty prefix gives nothing
// here rather than the default namespace.
QString TXMLNode::DeclaredNamespaceURI(const QString& prefix) const {
    if (prefix == u"xml") return XmlNamespace();
    if (prefix.isEmpty()) return QString();
    const TXMLNode* d = FindDeclaration(prefix);
    return d ? d->FText : QString();
}

// For an element this is the first text or CDATA child alone: of an element holding x, a child
// element and y, the result is x. Texts of nested elements are not gathered.
QString TXMLNode::Text() const {
    if (FType != ntElement) return FText;
    if (FChildNodes)
        for (const auto& c : *FChildNodes)
            if (c->FType == ntText || c->FType == ntCData) return c->FText;
    return QString();
}

void TXMLNode::SetText(const QString& text) {
    if (FType == ntElement) {
        // The child Text reads is the one that is set, CDATA included.
        if (FChildNodes)
            for (const auto& c : *FChildNodes)
                if (c->FType == ntText || c->FType == ntCData) {
                    c->SetText(text);
                    return;
                }
        // Even an empty text adds a node here, and the writer then gives the element separate
        // start and end tags instead of the closed form.
        auto node = std::make_unique<TXMLNode>(FOwnerDocument, ntText);
        node->FText = text;
        ChildNodes().Add(std::move(node));
        return;
    }
    // Setting the same text again leaves the document unmodified, so its stored text stays valid.
    if (FText == text) return;
    FText = text;
    Changed();
}

void TXMLNode::SetNodeValue(const QVariant& value) {
    SetText(VariantToText(value));
}

// Writes this node as a fragment that reads back alone, with an element ending in a line break. An
// attribute as the start gives an empty string.
QString TXMLNode::XML() const {
    QString out;
    TXMLTreeWriter writer(out, this);
    writer.Write(this, 0, true, 1);
    return out;
}

// A name without a colon takes over this node's prefix and namespace: below a:list, the name item
// creates a:item. A name with a prefix takes the namespace that prefix is bound to here.
TXMLNode* TXMLNode::AddChild(const QString& tagName, int index) {
    const qsizetype colon = tagName.indexOf(u':');
    if (colon < 0) {
        const QString name = FPrefix.isEmpty() ? tagName : FPrefix + u':' + tagName;
        return AddChild(name, NamespaceURI(), index);
    }
    return AddChild(tagName, DeclaredNamespaceURI(tagName.left(colon)), index);
}

TXMLNode* TXMLNode::AddChild(const QString& tagName, const QString& namespaceURI, int /*index*/) {
    auto node = std::make_unique<TXMLNode>(FOwnerDocument, ntElement, tagName);
    TXMLNode* child = node.get();
    // The child must be in the list before its namespace is checked, because the lookup climbs
    // through its parent.
    ChildNodes().Add(std::move(node));
    // The child's own prefix is what must be bound to the namespace.
    if (!namespaceURI.isEmpty() && child->NamespaceURI().compare(namespaceURI, Qt::CaseInsensitive) != 0) {
        const QString declaration =
            child->FPrefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + child->FPrefix;
        // Reached when the prefix is unbound or bound to something else: p:x with namespace u then
        // carries xmlns:p with the value u. Where the binding already fits, no declaration is
        // repeated.
        child->SetAttribute(declaration, namespaceURI);
    }
    // The list owns the child; the pointer is valid until the child is deleted or the tree goes.
    return child;
}

bool TXMLNode::HasAttribute(const QString& name) const {
    return FAttributeNodes && FAttributeNodes->IndexOf(name) >= 0;
}

QVariant TXMLNode::GetAttribute(const QString& attrName) const {
    if (FAttributeNodes) {
        const qsizetype i = FAttributeNodes->IndexOf(attrName);
        if (i >= 0) return QVariant(FAttributeNodes->Nodes(i)->Text());
    }
    // A missing attribute reads as an empty string, just like an attribute with an empty value;
    // HasAttribute tells the two apart.
    return QVariant(QString());
}

void TXMLNode::SetAttribute(const QString& attrName, const QVariant& value) {
    const QString text = VariantToText(value);
    if (FAttributeNodes) {
        const qsizetype i = FAttributeNodes->IndexOf(attrName);
        if (i >= 0) {
            // Changing the existing node keeps its place among the attributes, while a new one
            // goes to the end.
            FAttributeNodes->Nodes(i)->SetText(text);
            return;
        }
    }
    auto attr = std::make_unique<TXMLNode>(FOwnerDocument, ntAttribute, attrName);
    // Set directly, since the node has no place in a list yet and Add marks the document as
    // changed.
    attr->FText = text;
    AttributeNodes().Add(std::move(attr));
}

QVariant TXMLNode::GetChildValue(const QVariant& indexOrName) const {
    if (FChildNodes)
        if (const TXMLNode* n = FChildNodes->FindNode(VariantToText(indexOrName))) return n->NodeValue();
    return QVariant(QString());
}

void TXMLNode::SetChildValue(const QVariant& indexOrName, const QVariant& value) {
    TXMLNode* child;
    if (FChildNodes) {
        // Adds a child when a name is not found, but raises an error for an index outside the
        // list.
        child = FChildNodes->GetNode(indexOrName);
    } else {
        // No children yet: an index cannot name one, and a name is added.
        if (IsOrdinal(indexOrName)) RaiseListIndexError(indexOrName.toLongLong(), 0);
        child = AddChild(VariantToText(indexOrName));
    }
    child->SetNodeValue(value);
}

QString TXMLNode::VariantToText(const QVariant& value) {
    // An invalid or null value becomes an empty string, so assigning one clears the text.
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits keep 0.1 as 0.1, where seventeen would show the binary
        // rounding error.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return value.toString();
    }
}

// ---- TXMLNodeList ----

TXMLNodeList::TXMLNodeList(TXMLNode* owner, QString defaultNamespaceURI, bool attributes)
    : FOwner(owner), FDefaultNamespaceURI(std::move(defaultNamespaceURI)), FAttributes(attributes) {}

TXMLNodeList::~TXMLNodeList() = default;

// A list whose owner belongs to no document has no counter to raise.
void TXMLNodeList::Notify() {
    if (FOwner && FOwner->FOwnerDocument) ++FOwner->FOwnerDocument->FModified;
}

void TXMLNodeList::CheckInsertIndex(qsizetype index, qsizetype count) const {
    // -1 means append. An index equal to count is valid too and has the same effect, unlike in
    // Nodes, where it is out of range.
    if (index != -1 && (index < 0 || index > count)) RaiseListIndexError(index, count);
}

TXMLNode* TXMLNodeList::Nodes(qsizetype index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index, Count());
    return FNodes[static_cast<size_t>(index)].get();
}

// Looking up a missing name adds a node with it and so changes the document; FindNode is the
// lookup without that effect.
TXMLNode* TXMLNodeList::Nodes(const QString& name) {
    if (TXMLNode* n = FindNode(name)) return n;
    if (!FOwner) return nullptr;
    if (FAttributes) {
        // A missing attribute is added as an attribute, not as a child element.
        auto attr = std::make_unique<TXMLNode>(FOwner->FOwnerDocument, ntAttribute, name);
        TXMLNode* raw = attr.get();
        Add(std::move(attr));
        return raw;
    }
    // Goes through AddChild so that the new element takes the owner's prefix and namespace.
    return FOwner->AddChild(name);
}

TXMLNode* TXMLNodeList::GetNode(const QVariant& indexOrName) {
    if (IsOrdinal(indexOrName)) return Nodes(static_cast<qsizetype>(indexOrName.toLongLong()));
    return Nodes(TXMLNode::VariantToText(indexOrName));
}

void TXMLNodeList::SetDocument(TXMLNode* node, TXMLDocument* document) {
    // The whole subtree, attributes included, so that no node keeps pointing
    // at a document it has left.
    std::vector<TXMLNode*> stack{node};
    while (!stack.empty()) {
        TXMLNode* n = stack.back();
        stack.pop_back();
        n->FOwnerDocument = document;
        for (const TXMLNodeList* list : {n->FAttributeNodes.get(), n->FChildNodes.get()})
            if (list)
                for (const auto& c : list->FNodes)
                    stack.push_back(c.get());
    }
}

// Takes ownership. The checks come before the first change to the tree; when one of them throws,
// the list is untouched and the node is freed with the argument.
void TXMLNodeList::Insert(qsizetype index, std::unique_ptr<TXMLNode> node) {
    if (!node) throw EXMLException(QStringLiteral("No node to insert"));
    CheckInsertIndex(index, Count());
    // Walks from the owner up to the top. A node placed below itself would own itself in a circle,
    // and upward searches would not end.
    for (const TXMLNode* p = FOwner; p; p = p->FParentNode)
        if (p == node.get()) throw EXMLException(QStringLiteral("A node cannot be inserted below itself"));
    TXMLDocument* document = FOwner ? FOwner->FOwnerDocument : nullptr;
    node->FParentNode = FOwner;
    // The walk over the subtree is needed just when it comes from another document or from none.
    if (node->FOwnerDocument != document) SetDocument(node.get(), document);
    Notify();
    if (index == -1)
        FNodes.push_back(std::move(node));
    else
        FNodes.insert(FNodes.begin() + index, std::move(node));
}

qsizetype TXMLNodeList::Add(std::unique_ptr<TXMLNode> node) {
    Insert(-1, std::move(node));
    return Count() - 1;
}

// Moves a node that already lies in some list, possibly in another document. A node without a
// parent is refused, because a plain pointer does not say who owns it.
void TXMLNodeList::Insert(qsizetype index, TXMLNode* node) {
    if (!node) throw EXMLException(QStringLiteral("No node to insert"));
    TXMLNode* oldParent = node->FParentNode;
    if (!oldParent)
        throw EXMLException(
            QStringLiteral("A node that belongs to no list must be handed over with its ownership"));
    // Tested before the node is taken out: once extracted it belongs to a temporary, and an
    // exception from the other overload would destroy it.
    for (const TXMLNode* p = FOwner; p; p = p->FParentNode)
        if (p == node) throw EXMLException(QStringLiteral("A node cannot be inserted below itself"));
    // The parent may hold the node as a child or as an attribute, so both lists are searched.
    TXMLNodeList* from = nullptr;
    for (TXMLNodeList* list : {oldParent->FChildNodes.get(), oldParent->FAttributeNodes.get()})
        if (list && list->IndexOf(node) >= 0) from = list;
    if (!from) throw EXMLException(QStringLiteral("The node is not in its parent's lists"));
    // Within one list the index counts after the removal. Moving A in A, B, C to index 2 leaves B,
    // C first and gives B, C, A; index 3 would be refused.
    CheckInsertIndex(index, Count() - (from == this ? 1 : 0));
    Insert(index, from->Extract(node));
}

qsizetype TXMLNodeList::Add(TXMLNode* node) {
    Insert(-1, node);
    return Count() - 1;
}

// Hands the node with its subtree to the caller, who then owns it. A node that is not in this list
// gives null and changes nothing.
std::unique_ptr<TXMLNode> TXMLNodeList::Extract(TXMLNode* node) {
    const qsizetype i = IndexOf(node);
    if (i < 0) return nullptr;
    Notify();
    std::unique_ptr<TXMLNode> owned = std::move(FNodes[static_cast<size_t>(i)]);
    FNodes.erase(FNodes.begin() + i);
    owned->FParentNode = nullptr;
    // A free node must not point at a document that may go before it does.
    SetDocument(owned.get(), nullptr);
    return owned;
}

// Frees the node with its whole subtree, so pointers to nodes in it become invalid.
void TXMLNodeList::Delete(qsizetype index) {
    if (index < 0 || index >= Count()) RaiseListIndexError(index, Count());
    Notify();
    FNodes.erase(FNodes.begin() + index);
}

// Deletes just the first match and returns the position it had, or -1 when there was none.
qsizetype TXMLNodeList::Delete(const QString& nodeName) {
    const qsizetype i = IndexOf(nodeName);
    if (i >= 0) Delete(i);
    return i;
}

void TXMLNodeList::Clear() {
    // Clearing an empty list does not count as a change.
    if (FNodes.empty()) return;
    Notify();
    FNodes.clear();
}

// The short way for the reader: no check for null, for a circle or for a foreign document. The
// node must have been made for the owner's document.
void TXMLNodeList::AppendParsed(std::unique_ptr<TXMLNode> node) {
    node->FParentNode = FOwner;
    Notify();
    FNodes.push_back(std::move(node));
}

TXMLNode* TXMLNodeList::FindNode(const QString& nodeName, const QString& namespaceURI) const {
    const qsizetype i = IndexOf(nodeName, namespaceURI);
    return i < 0 ? nullptr : FNodes[static_cast<size_t>(i)].get();
}

qsizetype TXMLNodeList::IndexOf(const QString& name, const QString& namespaceURI) const {
    for (size_t i = 0; i < FNodes.size(); ++i) {
        const TXMLNode& n = *FNodes[i];
        const QStringView nodeName = NameView(n, n.FName);
        bool match = nodeName == name;
        if (!match) {
            // A name also matches on the part after the colon, so item finds a:item. The first
            // node that matches in either way is the result.
            const qsizetype colon = nodeName.indexOf(u':');
            match = colon >= 0 && nodeName.mid(colon + 1) == name;
        }
        // The namespace is compared last, since resolving it may climb through the ancestors. An
        // empty namespaceURI accepts whatever the node has.
        if (match &&
            (namespaceURI.isEmpty() || n.NamespaceURI().compare(namespaceURI, Qt::CaseInsensitive) == 0))
            return static_cast<qsizetype>(i);
    }
    return -1;
}

qsizetype TXMLNodeList::IndexOf(const TXMLNode* node) const {
    for (size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i].get() == node) return static_cast<qsizetype>(i);
    return -1;
}

// ---- TXMLDocument ----

TXMLDocument::TXMLDocument()
    : FRootNode(std::make_unique<TXMLNode>(this, ntElement)), FNodeIndentStr(QStringLiteral("\t")) {}

TXMLDocument::~TXMLDocument() = default;

// The first element among the top-level nodes, past a declaration, comments or a document type;
// null when there is none.
TXMLNode* TXMLDocument::DocumentElement() const {
    if (const TXMLNodeList* top = FRootNode->ChildList())
        for (const auto& n : *top)
            if (n->NodeType() == ntElement) return n.get();
    return nullptr;
}

void TXMLDocument::SetModified(bool value) {
    if (value) {
        ++FModified;
    } else {
        // With 0 and -1 the two counters differ, so the next read of XML from an active document
        // writes the text anew.
        FModified = 0;
        FXMLStrRead = -1;
    }
}

void TXMLDocument::SetNodeIndentStr(const QString& value) {
    FNodeIndentStr = value;
}

void TXMLDocument::SetActive(bool value) {
    // The nodes stay in place when the document is deactivated. Activating it again replaces them
    // with what the stored text says.
    if (!value) {
        FActive = false;
        return;
    }
    if (FActive) return;
    // Set before parsing; Parse takes it back when the text is malformed.
    FActive = true;
    // Windows-1252 bytes are decoded here, because without a declaration the reader would take
    // them for UTF-8. Other bytes go to the reader, which decodes them itself.
    if (FPending == TPending::Bytes && FPendingEncoding != TTextEncoding::Windows1252) {
        // A second reference to the shared data, so the bytes stay alive whatever happens to the
        // pending fields during the parse.
        const QByteArray bytes = FPendingBytes;
        Parse(nullptr, &bytes);
    } else {
        const QString text = CurrentText();
        Parse(&text, nullptr);
    }
}

void TXMLDocument::ClearNodes() {
    FRootNode->ChildNodes().Clear();
}

// Exactly one of the two pointers is set. The pending source must stay unchanged until the reader
// is done, since messages about bytes are built from CurrentText.
void TXMLDocument::Parse(const QString* text, const QByteArray* bytes) {
    FEncoding.clear();
    FVersion.clear();
    ClearNodes();
    ++FModified; // so that the next read of XML gives the writer's form
    // Bytes go through a device so that the reader decodes them block by
    // block; handed over whole, it would decode megabytes at once. Text keeps
    // the reader's own entry, which ignores the declared encoding.
    QXmlStreamReader reader;
    QBuffer device;
    if (text) {
        reader.addData(*text);
    } else {
        device.setData(*bytes);
        device.open(QIODevice::ReadOnly);
        reader.setDevice(&device);
    }
    try {
        TXMLTreeReader(*this, reader, [this, text] { return text ? *text : CurrentText(); }).Read();
    } catch (...) {
        // A failed parse leaves no partial tree: the document is empty and inactive, while its
        // source text remains readable.
        ClearNodes();
        FActive = false;
        throw;
    }
    FTextFromOutside = false;
    if (const TXMLNodeList* top = FRootNode->ChildList(); top && top->Count() > 0) {
        // A declaration can stand just at the very beginning, so the first node is the only one to
        // check. Without it, encoding and version stay empty as cleared above.
        const TXMLNode* first = top->Nodes(0);
        if (first->NodeType() == ntProcessingInstr && first->NodeName() == u"xml") {
            FEncoding = first->GetAttribute(QStringLiteral("encoding")).toString();
            FVersion = first->GetAttribute(QStringLiteral("version")).toString();
        }
    }
    FActive = true;
}

void TXMLDocument::LoadFromXML(const QString& xml) {
    // The text becomes the document's own, so deactivating and activating
    // again reads the same document.
    SetTextLazily(xml);
    Parse(&xml, nullptr);
}

void TXMLDocument::SaveToXML(QString& xml) const {
    xml.clear();
    // The writer visits the root's children, not the root, which is a nameless holder and not part
    // of the document.
    TXMLTreeWriter writer(xml, FRootNode.get());
    if (const TXMLNodeList* top = FRootNode->ChildList())
        for (const auto& n : *top)
            writer.Write(n.get(), 0, false, 1);
}

QString TXMLDocument::SaveToXML() const {
    QString xml;
    SaveToXML(xml);
    return xml;
}

// The new node belongs to the caller and to no document until Add or Insert takes it. With ntText
// the argument becomes the text; with ntElement, a:b becomes the name and a its prefix.
std::unique_ptr<TXMLNode> TXMLDocument::CreateNode(const QString& nameOrData, TNodeType nodeType) const {
    auto node = std::make_unique<TXMLNode>(nullptr, nodeType);
    if (IsDataKind(nodeType))
        node->FText = nameOrData;
    else
        node->SetNameRaw(nameOrData, PrefixOf(nameOrData));
    return node;
}

TStringList& TXMLDocument::Lines() {
    if (!FXMLStrings) {
        FXMLStrings = std::make_unique<TStringList>();
        // The hook reports changes that callers make to the list, which is how an edit of the
        // lines reaches the document.
        FXMLStrings->OnChanging = [this] { LinesChanging(); };
    }
    return *FXMLStrings;
}

void TXMLDocument::LinesChanging() {
    // The document's own filling and clearing must not count as an edit from outside.
    if (FFillingLines) return;
    // The change applies to the text as it stands.
    if (FPending != TPending::None) FillLines();
    // From here on the lines are the source and the nodes are out of date; the next activation
    // parses the edited text.
    FActive = false;
    FTextFromOutside = true;
}

void TXMLDocument::FillLines() {
    // Fetched before the early return, so that the list exists afterwards in either case; XML
    // dereferences it without a test.
    TStringList& lines = Lines();
    if (FPending == TPending::None) return;
    // Must be done before the pending fields are cleared, because CurrentText reads them.
    const QStringList split = SplitTextLines(CurrentText());
    FPending = TPending::None;
    FPendingText.clear();
    FPendingBytes.clear();
    FFillingLines = true;
    try {
        lines.Assign(split);
    } catch (...) {
        // Left set, the flag would hide later edits by callers.
        FFillingLines = false;
        throw;
    }
    FFillingLines = false;
}

// The source in whichever of its three forms is current. Bytes are decoded anew on each call, and
// lines are joined without a break after the last one.
QString TXMLDocument::CurrentText() const {
    switch (FPending) {
    case TPending::Text:
        return FPendingText;
    case TPending::Bytes:
        return DecodeBytes(FPendingBytes, FPendingEncoding, FPendingEncodingName);
    default:
        return FXMLStrings ? FXMLStrings->Lines().join(CRLF) : QString();
    }
}

// Stores the text without splitting it, since many documents are loaded and read with their lines
// never asked for. The active flag and the counters are left to the caller.
void TXMLDocument::SetTextLazily(const QString& text) {
    FPending = TPending::Text;
    FPendingText = text;
    FPendingBytes.clear();
    // Whoever still holds the lines sees an empty list rather than old ones.
    if (FXMLStrings && !FXMLStrings->IsEmpty()) {
        FFillingLines = true;
        FXMLStrings->Clear();
        FFillingLines = false;
    }
}

void TXMLDocument::SetBytesLazily(const QByteArray& bytes, TTextEncoding encoding, const QByteArray& name) {
    // Empties the old text and lines first. The order matters, as that call sets the pending kind
    // to text and clears the bytes.
    SetTextLazily(QString());
    FPending = TPending::Bytes;
    FPendingBytes = bytes;
    FPendingEncoding = encoding;
    FPendingEncodingName = name;
}

TStringList& TXMLDocument::XML() {
    // An inactive document shows its source as it was given. An active one is written from the
    // nodes, but just when something changed since the last time.
    if (FActive && FModified != FXMLStrRead) {
        SetTextLazily(SaveToXML());
        // Records which state the text belongs to, so that repeated reads do not write the tree
        // again.
        FXMLStrRead = FModified;
        FTextFromOutside = false;
    }
    FillLines();
    return *FXMLStrings;
}

void TXMLDocument::LoadFromStream(QIODevice& stream) {
    // Otherwise SetActive at the end would return at once for a document that is already active.
    FActive = false;
    // An in-memory stream hands over its bytes without a copy.
    QByteArray bytes;
    if (const auto* buffer = qobject_cast<const QBuffer*>(&stream))
        bytes = buffer->data();
    else {
        if (!stream.isSequential()) stream.seek(0);
        bytes = stream.readAll();
    }
    if (bytes.isEmpty()) {
        SetTextLazily(QString());
    } else {
        QByteArray name;
        const TTextEncoding encoding = DetectEncoding(bytes, name);
        // Kept apart from the pending encoding, which describes just the bytes waiting now; this
        // one is used later when the document is saved.
        FStreamEncoding = encoding;
        FStreamEncodingName = name;
        SetBytesLazily(bytes, encoding, name);
    }
    // Set before parsing on purpose of order: if the parse fails it remains set, and a later
    // SaveToStream parses again and reports the error rather than writing an empty document.
    FTextFromOutside = true;
    SetActive(true);
}

void TXMLDocument::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EOSError(errno,
                       QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

QByteArray TXMLDocument::EncodeForStream(const QString& text) const {
    // A declared UTF-8 decides before the encoding of the loaded stream, so that the bytes agree
    // with the declaration.
    if (FEncoding.compare(u"utf-8", Qt::CaseInsensitive) == 0) return text.toUtf8();
    switch (FStreamEncoding) {
    case TTextEncoding::Utf16LE:
        // UTF-16 must start with its byte-order mark to be read back.
        return QStringEncoder(QStringEncoder::Utf16LE, QStringConverter::Flag::WriteBom).encode(text);
    case TTextEncoding::Utf16BE:
        return QStringEncoder(QStringEncoder::Utf16BE, QStringConverter::Flag::WriteBom).encode(text);
    case TTextEncoding::Windows1252:
        return EncodeWindows1252(text);
    case TTextEncoding::Named:
        return EncodeNamed(text, FStreamEncodingName);
    default:
        return text.toUtf8();
    }
}

void TXMLDocument::SaveToStream(QIODevice& stream) {
    // Text given from outside is parsed first; a tree built in code, whose
    // document never had a text of its own, is written as it stands.
    if (FActive || FTextFromOutside)
        SetActive(true);
    else
        FActive = true;
    QString text;
    // The tree is written just when it differs from the stored text; otherwise the text last
    // produced is used again.
    if (FModified != FXMLStrRead) {
        text = SaveToXML();
        SetTextLazily(text);
        FXMLStrRead = FModified;
    } else {
        text = CurrentText();
    }
    // Line ends are unified on the text, before encoding, since in UTF-16 a line break is more
    // than one byte.
    const QByteArray data = EncodeForStream(WithCRLFLines(text));
    // A short write counts as a failure. The exception comes before SetModified, so the document
    // still counts as changed.
    if (stream.write(data) != data.size())
        throw EStreamError(QStringLiteral("Stream write error: %1").arg(stream.errorString()));
    SetModified(false);
}

void TXMLDocument::SaveToFile(const QString& fileName) {
    // QSaveFile writes to a temporary file that replaces the target in commit. If SaveToStream
    // throws, commit is not reached and an existing file keeps its old content.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EOSError(errno,
                       QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        throw EOSError(errno,
                       QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}
