#pragma once
// The program's XML document model. Documents are read by QXmlStreamReader
// (namespace processing on) into a tree of TXMLNode and written back by a
// writer of our own that gives a stable, indented text. DAV, phone, Toodledo,
// import, mail-wizard and rich-text code read and build documents through it.
// A document and its nodes belong to one thread at a time.

#include "core/platform/StringList.h"
#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class TXMLDocument;
class TXMLNodeList;

enum TNodeType {
    ntReserved,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

// Any fault of a document (with the reader's line and column, 0 when the
// fault has no place in a text) or of an operation on the tree.
class EXMLException : public EVexaError {
public:
    explicit EXMLException(QString message, qint64 line = 0, qint64 column = 0)
        : EVexaError(std::move(message)), FLine(line), FColumn(column) {}
    qint64 Line() const noexcept { return FLine; }
    qint64 Column() const noexcept { return FColumn; }

private:
    qint64 FLine;
    qint64 FColumn;
};

// "&", '"', "<" and ">" as entity references; control characters other than
// tab, line feed and carriage return dropped; everything else copied.
QString XMLEscape(const QString& text);

// Deeper trees are refused by the reader and the writer.
constexpr int XMLMaxNestingDepth = 10000;

// One node: an element, attribute, text, CDATA section, processing
// instruction, comment or DOCTYPE. A node owns its attribute and child lists
// and with them everything below it.
class TXMLNode {
public:
    TXMLNode(TXMLDocument* ownerDocument, TNodeType type, const QString& name = QString());
    ~TXMLNode();
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;
    // Storage comes from a small per-thread cache of freed nodes (see the
    // source); any thread may free a node.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    // Created empty on first use.
    TXMLNodeList& AttributeNodes();
    TXMLNodeList& ChildNodes();
    // The lists when they exist, without creating them.
    const TXMLNodeList* AttributeList() const { return FAttributeNodes.get(); }
    const TXMLNodeList* ChildList() const { return FChildNodes.get(); }
    bool HasChildNodes() const;

    TXMLDocument* OwnerDocument() const { return FOwnerDocument; }
    // "#text", "#cdata-section", "#comment" for those kinds, else the qualified name.
    QString NodeName() const;
    void SetNodeName(const QString& name);
    QString NamespaceURI() const;
    TNodeType NodeType() const { return FType; }
    QVariant NodeValue() const { return QVariant(Text()); }
    void SetNodeValue(const QVariant& value);
    TXMLNode* ParentNode() const { return FParentNode; }
    const QString& Prefix() const { return FPrefix; }
    // An element's text is that of its first text or CDATA child.
    QString Text() const;
    void SetText(const QString& text);
    // The node written on its own, indented, with the namespace declarations
    // it needs from outside it.
    QString XML() const;

    QVariant Attributes(const QString& attrName) const { return GetAttribute(attrName); }
    QVariant ChildValues(const QVariant& indexOrName) const { return GetChildValue(indexOrName); }

    // Appends an element child (index is accepted and ignored: the phone apps
    // expect new elements last). A name without prefix takes this node's
    // prefix and namespace; a prefixed name takes the namespace declared for
    // that prefix here or above.
    TXMLNode* AddChild(const QString& tagName, int index = -1);
    // Declares namespaceURI on the child when its prefix is not yet bound to it.
    TXMLNode* AddChild(const QString& tagName, const QString& namespaceURI, int index = -1);

    bool HasAttribute(const QString& name) const;
    QVariant GetAttribute(const QString& attrName) const;
    void SetAttribute(const QString& attrName, const QVariant& value);
    // Looks the child up by name (an integer is used as a name too); empty
    // when missing, and nothing is added.
    QVariant GetChildValue(const QVariant& indexOrName) const;
    // Through ChildNodes().GetNode, which adds a missing named child.
    void SetChildValue(const QVariant& indexOrName, const QVariant& value);

    // The text for NodeValue, attributes and child values: numbers in plain
    // decimal form with a point, Booleans as True/False, dates in ISO 8601.
    static QString VariantToText(const QVariant& value);

private:
    friend class TXMLNodeList;
    friend class TXMLDocument;
    friend class TXMLTreeReader;
    friend class TXMLTreeWriter;

    void Changed();
    void SetNameRaw(const QString& name, const QString& prefix);
    // The namespace bound to prefix on this node or its nearest ancestor.
    QString DeclaredNamespaceURI(const QString& prefix) const;
    const TXMLNode* FindDeclaration(const QString& prefix) const;
    // The attribute among these that binds prefix (empty: the default namespace).
    static const TXMLNode* DeclarationOn(const TXMLNodeList* attributes, QStringView prefix);
    TXMLNodeList& ChildNodesWithDefault(const QString& defaultNamespaceURI);

    std::unique_ptr<TXMLNodeList> FAttributeNodes;
    std::unique_ptr<TXMLNodeList> FChildNodes;
    TXMLDocument* FOwnerDocument;
    QString FName;
    TNodeType FType;
    TXMLNode* FParentNode = nullptr;
    QString FPrefix;
    QString FText;
};

// The attributes or children of one node; owns its nodes. Every insertion,
// extraction and deletion marks the owner's document modified.
class TXMLNodeList {
public:
    TXMLNodeList(TXMLNode* owner, QString defaultNamespaceURI, bool attributes);
    ~TXMLNodeList();
    TXMLNodeList(const TXMLNodeList&) = delete;
    TXMLNodeList& operator=(const TXMLNodeList&) = delete;
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    qsizetype Count() const { return static_cast<qsizetype>(FNodes.size()); }
    TXMLNode* Owner() const { return FOwner; }
    const QString& DefaultNamespaceURI() const { return FDefaultNamespaceURI; }

    // A bad index raises the list index error.
    TXMLNode* Nodes(qsizetype index) const;
    TXMLNode* Nodes(qsizetype index) { return std::as_const(*this).Nodes(index); }
    // A missing name adds an empty element of that name to the owner (an
    // attribute, in an attribute list) and returns it; probe with FindNode.
    TXMLNode* Nodes(const QString& name);
    // An integer is an index, anything else a name.
    TXMLNode* GetNode(const QVariant& indexOrName);

    // Takes a node that belongs to nobody (from CreateNode or Extract).
    qsizetype Add(std::unique_ptr<TXMLNode> node);
    void Insert(qsizetype index, std::unique_ptr<TXMLNode> node);
    // Moves a node out of the list that holds it, in this or another
    // document; a node cannot go below itself.
    qsizetype Add(TXMLNode* node);
    void Insert(qsizetype index, TXMLNode* node);
    // Takes the node out without freeing it; it then belongs to no document.
    std::unique_ptr<TXMLNode> Extract(TXMLNode* node);
    // Frees the first node IndexOf finds; its former index, -1 when none.
    qsizetype Delete(const QString& nodeName);
    void Delete(qsizetype index);
    void Clear();

    TXMLNode* FindNode(const QString& name) const { return FindNode(name, FDefaultNamespaceURI); }
    TXMLNode* FindNode(const QString& nodeName, const QString& namespaceURI) const;
    // Matches the qualified or the local name (case-sensitive) and, when a
    // namespace is given, the node's namespace (case-insensitive).
    qsizetype IndexOf(const QString& nodeName) const { return IndexOf(nodeName, FDefaultNamespaceURI); }
    qsizetype IndexOf(const QString& name, const QString& namespaceURI) const;
    qsizetype IndexOf(const TXMLNode* node) const;

    auto begin() const { return FNodes.cbegin(); }
    auto end() const { return FNodes.cend(); }

private:
    friend class TXMLNode;
    friend class TXMLTreeReader;

    static void SetDocument(TXMLNode* node, TXMLDocument* document);
    void Notify();
    void CheckInsertIndex(qsizetype index, qsizetype count) const;
    // Appends a node the reader made for this list's owner.
    void AppendParsed(std::unique_ptr<TXMLNode> node);
    std::vector<std::unique_ptr<TXMLNode>>& Items() { return FNodes; }

    TXMLNode* FOwner;
    QString FDefaultNamespaceURI;
    bool FAttributes;
    std::vector<std::unique_ptr<TXMLNode>> FNodes;
};

// A document: an invisible root element whose children are the top-level
// nodes, and the document as text (XML). Assigning the text and setting
// Active parses it; reading XML while active regenerates it from the nodes
// when they changed.
class TXMLDocument {
public:
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    bool Active() const { return FActive; }
    // Activating parses the text; a fault leaves the document inactive
    // without top-level nodes and raises EXMLException.
    void SetActive(bool value);
    TXMLNodeList& ChildNodes() { return FRootNode->ChildNodes(); }
    TXMLNode* DocumentElement() const;
    // From the XML declaration, set by parsing only.
    const QString& Encoding() const { return FEncoding; }
    const QString& Version() const { return FVersion; }
    bool Modified() const { return FModified != 0; }
    void SetModified(bool value);
    const QString& NodeIndentStr() const { return FNodeIndentStr; }
    void SetNodeIndentStr(const QString& value);
    // The document as lines. Changing them from outside makes the document
    // inactive. Take the reference afresh after a load or save: the lines are
    // filled when asked for.
    TStringList& XML();

    // A node of that kind with no parent and no document: nameOrData is the
    // text of text, CDATA, comment and DOCTYPE nodes, else the name.
    std::unique_ptr<TXMLNode> CreateNode(const QString& nameOrData, TNodeType nodeType = ntElement) const;
    // Parses the text into the tree and makes the document active.
    void LoadFromXML(const QString& xml);
    void SaveToXML(QString& xml) const;
    QString SaveToXML() const;
    // Bytes go to the reader as they are: a byte-order mark or the
    // declaration decides, else UTF-8, else (bytes that are no UTF-8)
    // Windows-1252.
    void LoadFromStream(QIODevice& stream);
    void LoadFromFile(const QString& fileName);
    // Activates first (parsing text given from outside), then writes the
    // text with every line ending in CR LF; UTF-8 unless the text was last
    // read from a stream in another encoding.
    void SaveToStream(QIODevice& stream);
    void SaveToFile(const QString& fileName);

    // How the text was last read from a stream (and is written back).
    enum class TTextEncoding { None, Utf8, Utf16LE, Utf16BE, Windows1252, Named };
    TTextEncoding StreamEncoding() const { return FStreamEncoding; }

private:
    friend class TXMLNode;
    friend class TXMLNodeList;
    friend class TXMLTreeReader;

    void Parse(const QString* text, const QByteArray* bytes);
    void ClearNodes();
    QString CurrentText() const;
    void SetTextLazily(const QString& text);
    void SetBytesLazily(const QByteArray& bytes, TTextEncoding encoding, const QByteArray& name);
    void FillLines();
    TStringList& Lines();
    void LinesChanging();
    QByteArray EncodeForStream(const QString& text) const;

    bool FActive = false;
    std::unique_ptr<TXMLNode> FRootNode;
    QString FEncoding;
    QString FNodeIndentStr;
    qint64 FModified = 0;
    qint64 FXMLStrRead = -1;
    QString FVersion;
    std::unique_ptr<TStringList> FXMLStrings;

    // The text not yet split into FXMLStrings: the writer's output or the
    // bytes of a stream, kept whole so that loading and saving large
    // documents do not pay for lines nobody reads.
    enum class TPending { None, Text, Bytes };
    TPending FPending = TPending::None;
    QString FPendingText;
    QByteArray FPendingBytes;
    TTextEncoding FPendingEncoding = TTextEncoding::None;
    QByteArray FPendingEncodingName;
    bool FFillingLines = false;
    // The lines hold text from outside (assigned or loaded) that the tree does
    // not reflect yet.
    bool FTextFromOutside = false;

    TTextEncoding FStreamEncoding = TTextEncoding::None;
    QByteArray FStreamEncodingName;
};
