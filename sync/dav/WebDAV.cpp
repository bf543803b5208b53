/*
 * Mirrors a WebDAV server as a tree of nodes and runs requests, listings and file transfers
 * against it. Folder calls go through the owner's main client on the calling thread; a node asks
 * for its children on first use and builds them from the parsed PROPFIND answer. Transfers and
 * multithreaded deletions pass through a queue: StartQueued gives a node a worker with its own
 * client, the worker ends in OperationDone, and that starts the next in the queue. FLock guards
 * the queue, the running operations and the changes to child lists. Destroying a node or the owner
 * first waits for the workers that still point to it.
 */
#include "sync/dav/WebDAV.h"

#include "core/utils/InetEncoders.h"
#include "core/utils/InternetDate.h"
#include "core/web/InetUtils.h"
#include "sync/dav/DAVWorkers.h"
#include "sync/dav/EncryptedFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>
#include <QThread>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cctype>
#include <cstring>
#include <thread>

namespace {

// Doubles as a marker: OperationDone compares a result with this text to keep a cancelled
// operation out of FTransferError, so places that report a cancel must use this very constant.
const QString CancelledText = QStringLiteral("Cancelled");

// An element of a PROPFIND answer: namespace, local name, text, children.
struct TWebDAVNode {
    QString NS;
    QString Name;
    QString Text;
    std::vector<TWebDAVNode> Childs;

    // A child of that name in this element's own namespace.
    const TWebDAVNode* Child(const QString& ChildName) const {
        // The first match wins and the prefix plays no part: below a response in "DAV:", both
        // "D:href" and "href" under a default namespace are found, an href of another namespace is
        // not.
        for (const TWebDAVNode& c : Childs)
            if (c.Name == ChildName && c.NS == NS) return &c;
        return nullptr;
    }
};

// The document's root element; false for text that is no XML document.
bool WebDAVParse(const QByteArray& Data, TWebDAVNode& Root) {
    QXmlStreamReader xml(Data);
    // Pointers into the Childs vectors. They stay valid because a vector grows only by a new child
    // of the innermost open element, which can move that child's closed siblings but no element
    // that is still open.
    std::vector<TWebDAVNode*> open;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            TWebDAVNode* node = nullptr;
            if (open.empty()) {
                if (haveRoot) return false;
                haveRoot = true;
                node = &Root;
            } else {
                open.back()->Childs.emplace_back();
                node = &open.back()->Childs.back();
            }
            node->NS = xml.namespaceUri().toString();
            node->Name = xml.name().toString();
            open.push_back(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Appended, not assigned: the reader may deliver the text of one element in several
            // pieces.
            if (!open.empty()) open.back()->Text += xml.text();
            break;
        default:
            break;
        }
    }
    // Root may be partly filled when this is false, so callers must not use it then.
    return haveRoot && !xml.hasError();
}

// One answer of a folder listing as the listing uses it: the href, the
// status and the properties of its first propstat's first prop.
struct TWebDAVListEntry {
    struct TProperty {
        QString Name;
        QString Text;
        bool Collection = false;
    };
    // Each flag says that the element was seen, even if it was empty. Once set, a later element of
    // the same kind in the same answer is ignored.
    bool HasHRef = false, HasStatus = false, HasProp = false;
    QString HRef;
    QString Status;
    std::vector<TProperty> Props;
};

// Collects the answers below the document's root element from its element
// events: a folder of thousands of files would otherwise be held as a tree
// of every element first. Each element is matched as WebDAVParse and Child
// find it (the first of its name in its parent's namespace; a property's
// "collection" in the property's namespace; text directly inside the
// element).
class TListingBuilder {
public:
    // The entries belong to the caller, who must not change the vector while the builder runs,
    // since FEntry points into it.
    explicit TListingBuilder(std::vector<TWebDAVListEntry>& Entries) : FEntries(Entries) {}

    // False for a second root element.
    bool Start(QStringView Name, QStringView NS) {
        ++FDepth;
        // The depth alone tells the role of an element: 1 multistatus, 2 response, 3 href or
        // propstat, 4 status or prop, 5 a property, 6 a child of a property. The names at depths 1
        // and 2 are not checked.
        switch (FDepth) {
        case 1:
            if (FHaveRoot) return false;
            FHaveRoot = true;
            break;
        case 2:
            // Each element at this depth makes an entry, whatever its name; one without an href is
            // passed over later in LoadChilds. FEntry is taken anew because the vector may have
            // moved its entries.
            FEntries.emplace_back();
            FEntry = &FEntries.back();
            // Kept as a string, as the view passed in need not outlive the call; copied only on a
            // change, so thousands of answers in one namespace cost one copy.
            if (NS != FResponseNS) FResponseNS = NS.toString();
            FInPropStat = FPropStatSeen = FInProp = false;
            break;
        case 3:
            if (NS != FResponseNS) break;
            if (Name == u"href" && !FEntry->HasHRef) {
                FEntry->HasHRef = true;
                FCapture = cHRef;
            } else if (Name == u"propstat" && !FPropStatSeen) {
                // FPropStatSeen stays set after the first propstat closes while FInPropStat falls,
                // so a second propstat, say the one listing properties with status 404, changes
                // neither status nor properties.
                FPropStatSeen = FInPropStat = true;
            }
            break;
        case 4:
            if (!FInPropStat || NS != FResponseNS) break;
            if (Name == u"status" && !FEntry->HasStatus) {
                FEntry->HasStatus = true;
                FCapture = cStatus;
            } else if (Name == u"prop" && !FEntry->HasProp) {
                FEntry->HasProp = FInProp = true;
            }
            break;
        case 5:
            if (!FInProp) break;
            if (FEntry->Props.empty()) FEntry->Props.reserve(8);
            FEntry->Props.push_back({PropertyName(Name), QString(), false});
            // Remembered for depth 6, where "collection" counts only in the namespace of the
            // property around it.
            if (NS != FPropertyNS) FPropertyNS = NS.toString();
            FCapture = cProperty;
            break;
        case 6:
            if (FInProp && Name == u"collection" && NS == FPropertyNS) FEntry->Props.back().Collection = true;
            break;
        default:
            break;
        }
        return true;
    }
    void End() {
        // A capture ends at the depth where it began, so this must run before FDepth falls. In a
        // resourcetype holding a collection, the End of the collection comes at depth 6 and leaves
        // the capture on; the End of the property at depth 5 clears it.
        if ((FDepth == 3 && FCapture == cHRef) || (FDepth == 4 && FCapture == cStatus) ||
            (FDepth == 5 && FCapture == cProperty))
            FCapture = cNone;
        if (FDepth == 3) FInPropStat = false;
        if (FDepth == 4) FInProp = false;
        --FDepth;
    }
    // Where text at the current element goes; null when nobody keeps it
    // (text inside a child of a captured element is that child's).
    QString* TextTarget() {
        // The pointer is good until the next Start, which may add an entry or a property and so
        // move the strings.
        if (FCapture == cHRef && FDepth == 3) return &FEntry->HRef;
        if (FCapture == cStatus && FDepth == 4) return &FEntry->Status;
        if (FCapture == cProperty && FDepth == 5) return &FEntry->Props.back().Text;
        return nullptr;
    }
    bool HaveRoot() const { return FHaveRoot; }

private:
    enum TCapture { cNone, cHRef, cStatus, cProperty };
    // The answers of a listing name the same few properties: each name is
    // made once and shared by every answer.
    QString PropertyName(QStringView Name) {
        for (const QString& known : FPropertyNames)
            if (known == Name) return known;
        FPropertyNames.push_back(Name.toString());
        return FPropertyNames.back();
    }
    std::vector<QString> FPropertyNames;
    std::vector<TWebDAVListEntry>& FEntries;
    TWebDAVListEntry* FEntry = nullptr;
    int FDepth = 0;
    bool FHaveRoot = false;
    QString FResponseNS, FPropertyNS;
    bool FInPropStat = false, FPropStatSeen = false, FInProp = false;
    TCapture FCapture = cNone;
};

// The listing through Qt's reader. False for text that is no XML document.
bool WebDAVParseListingQt(const QByteArray& Data, std::vector<TWebDAVListEntry>& Entries) {
    // Entries may hold the answers read so far when this returns false.
    QXmlStreamReader xml(Data);
    TListingBuilder builder(Entries);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!builder.Start(xml.name(), xml.namespaceUri())) return false;
            break;
        case QXmlStreamReader::EndElement:
            builder.End();
            break;
        case QXmlStreamReader::Characters:
            if (QString* target = builder.TextTarget()) *target += xml.text();
            break;
        default:
            break;
        }
    }
    return builder.HaveRoot() && !xml.hasError();
}

// The plain form of the listings servers send, read straight from the
// bytes: UTF-8 without a carriage return or other control character,
// elements and attributes of ASCII names, the five named character
// references and numeric ones, an XML declaration in front and nothing
// else. Anything outside that form (comments, CDATA sections, a document
// type, processing instructions, other encodings, or whatever might not be
// well-formed) gives up, and Qt's reader decides. A listing of ten
// thousand files is read several times faster so.
class TPlainListingReader {
public:
    // Nothing is copied: P, E and the names in FOpen point into Data, which has to outlive the
    // reader.
    TPlainListingReader(const QByteArray& Data, TListingBuilder& Builder)
        : P(Data.constData()), E(Data.constData() + Data.size()), FBuilder(Builder) {}

    // False when the text is not of the plain form.
    bool Read() {
        // A UTF-8 byte order mark is stepped over first, because the declaration is looked for at
        // the very start of what remains.
        if (E - P >= 3 && quint8(P[0]) == 0xEF && quint8(P[1]) == 0xBB && quint8(P[2]) == 0xBF) P += 3;
        if (!CheckCharacters()) return false;
        if (E - P >= 5 && std::memcmp(P, "<?xml", 5) == 0 && !SkipDeclaration()) return false;
        bool rootDone = false;
        while (P < E) {
            const char* lt = static_cast<const char*>(std::memchr(P, '<', size_t(E - P)));
            const char* textEnd = lt ? lt : E;
            if (textEnd > P) {
                // Outside the root element only blanks may stand, before it as well as after it.
                if (FOpen.empty()) {
                    for (const char* q = P; q < textEnd; ++q)
                        if (*q != ' ' && *q != '\t' && *q != '\n') return false;
                } else if (!Text(P, textEnd)) {
                    return false;
                }
            }
            if (!lt) break;
            P = lt + 1;
            if (P >= E) return false;
            if (*P == '/') {
                ++P;
                if (!EndTag()) return false;
                // No element is open any more, so the root has closed; another start tag after
                // this makes Read give up.
                if (FOpen.empty()) rootDone = true;
            } else {
                if (rootDone || *P == '!' || *P == '?') return false;
                if (!StartTag()) return false;
                // An empty root such as "<a/>" opens and closes within StartTag and leaves nothing
                // in FOpen.
                if (FOpen.empty()) rootDone = true;
            }
        }
        // A text cut off in the middle ends with elements still open, and one without any element
        // never sets rootDone; both are refused.
        return rootDone && FOpen.empty();
    }

private:
    struct TBinding {
        QByteArray Prefix; // empty: the default namespace
        QString URI;
    };
    struct TOpen {
        const char* Name;
        qsizetype NameSize;
        // FBindings is cut back to this count at the end tag, which drops the namespaces the
        // element declared.
        size_t Bindings; // the bindings in force outside it
    };

    // ASCII only: a name with any other letter may be good XML, but it is left to Qt's reader.
    static bool NameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool NameChar(char c) {
        return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }
    static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

    // Done once for the whole text, so the later steps can turn any piece between two ASCII marks
    // into a QString without checking it again. A carriage return gives up because XML requires
    // line ends to be normalised, which this reader does not do.
    bool CheckCharacters() const {
        for (const char* q = P; q < E; ++q) {
            const quint8 c = quint8(*q);
            if (c < 0x20 && c != '\t' && c != '\n') return false;
        }
        return QUtf8StringView(P, E - P).isValidUtf8();
    }
    // On success P stands behind "?>". A declaration without an encoding is taken, as XML then
    // means UTF-8; one that names anything but "utf-8", in either case, is refused, even a
    // spelling like "utf8".
    bool SkipDeclaration() {
        const char* end = Find("?>");
        if (!end) return false;
        const QByteArray decl(P, end - P);
        P = end + 2;
        if (!decl.startsWith("<?xml ") || !decl.contains("version")) return false;
        const qsizetype at = decl.indexOf("encoding");
        if (at < 0) return true;
        // Eight is the length of "encoding"; from there come optional blanks, the equals sign,
        // optional blanks and the quoted value.
        qsizetype q = at + 8;
        while (q < decl.size() && Space(decl[q])) ++q;
        if (q >= decl.size() || decl[q] != '=') return false;
        ++q;
        while (q < decl.size() && Space(decl[q])) ++q;
        if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\'')) return false;
        const qsizetype close = decl.indexOf(decl[q], q + 1);
        if (close < 0) return false;
        return decl.mid(q + 1, close - q - 1).compare("utf-8", Qt::CaseInsensitive) == 0;
    }
    const char* Find(const char* What) const {
        const size_t n = std::strlen(What);
        for (const char* q = P; q + n <= E; ++q)
            if (std::memcmp(q, What, n) == 0) return q;
        return nullptr;
    }
    // A name at P; its end, or null.
    const char* Name() const {
        if (P >= E || !NameStart(*P)) return nullptr;
        const char* q = P + 1;
        while (q < E && NameChar(*q)) ++q;
        return q;
    }
    // Text or an attribute value with its references replaced, into Into
    // when it is given; false for a reference that is not allowed.
    static bool Decode(const char* From, const char* To, QString* Into) {
        // Each round copies the text before one reference and then the character it stands for:
        // "a&amp;b" gives "a", then "&", and the last round adds "b". With a null Into the
        // references are still checked.
        while (From < To) {
            const char* amp = static_cast<const char*>(std::memchr(From, '&', size_t(To - From)));
            if (!amp) {
                // Mostly the whole text at once: made in place.
                if (Into && Into->isEmpty())
                    *Into = QString::fromUtf8(From, To - From);
                else if (Into)
                    Into->append(QString::fromUtf8(From, To - From));
                return true;
            }
            if (Into) Into->append(QString::fromUtf8(From, amp - From));
            const char* semi = static_cast<const char*>(std::memchr(amp, ';', size_t(To - amp)));
            // An ampersand with no semicolon before the end of the piece is not well-formed.
            if (!semi) return false;
            const QByteArray ref(amp + 1, int(semi - amp - 1));
            char16_t named = 0;
            if (ref == "amp")
                named = u'&';
            else if (ref == "lt")
                named = u'<';
            else if (ref == "gt")
                named = u'>';
            else if (ref == "quot")
                named = u'"';
            else if (ref == "apos")
                named = u'\'';
            if (named) {
                if (Into) Into->append(QChar(named));
            } else if (ref.size() > 1 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                const QByteArray digits = ref.mid(hex ? 2 : 1);
                // Eight digits at most keep the value within 32 bits in both bases, FFFFFFFF being
                // the largest in hex, so the conversion cannot overflow.
                if (digits.isEmpty() || digits.size() > 8) return false;
                // Checked one by one because toUInt accepts more than digits, for instance a
                // leading plus sign.
                for (const char c : digits)
                    if (hex ? !std::isxdigit(static_cast<unsigned char>(c)) : !std::isdigit(static_cast<unsigned char>(c)))
                        return false;
                bool ok = false;
                const uint code = digits.toUInt(&ok, hex ? 16 : 10);
                // The characters XML allows: no other control characters, no surrogates (D800 to
                // DFFF), not FFFE or FFFF, nothing above 10FFFF. "&#x41;" has the digits "41",
                // read in base 16 as 65, and gives "A".
                if (!ok || !(code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF)))
                    return false;
                const char32_t c32 = char32_t(code);
                // Through UCS-4, since a code above FFFF takes two QChars.
                if (Into) Into->append(QString::fromUcs4(&c32, 1));
            } else {
                return false;
            }
            From = semi + 1;
        }
        return true;
    }
    bool Text(const char* From, const char* To) {
        // "]]>" is not allowed in text.
        for (const char* q = From; q + 2 < To; ++q)
            if (q[0] == ']' && q[1] == ']' && q[2] == '>') return false;
        // Where nobody keeps the text the target is null, and Decode only checks it.
        return Decode(From, To, FBuilder.TextTarget());
    }
    const QString* Lookup(QByteArrayView Prefix) const {
        // From the newest binding back, so a prefix declared again on an inner element hides the
        // outer one. An empty Prefix looks up the default namespace.
        for (size_t k = FBindings.size(); k-- > 0;)
            if (FBindings[k].Prefix == Prefix) return &FBindings[k].URI;
        return nullptr;
    }
    // Reads all attributes before it resolves the element's name, because the declaration of its
    // prefix may stand in the same tag, as in "<D:multistatus xmlns:D=...>". Only namespace
    // declarations are kept.
    bool StartTag() {
        const char* nameEnd = Name();
        if (!nameEnd) return false;
        const char* name = P;
        const qsizetype nameSize = nameEnd - name;
        P = nameEnd;
        const size_t outer = FBindings.size();
        std::vector<QByteArrayView> attributes;
        bool empty = false;
        for (;;) {
            const char* before = P;
            while (P < E && Space(*P)) ++P;
            if (P >= E) return false;
            if (*P == '>') {
                ++P;
                break;
            }
            if (*P == '/') {
                if (P + 1 >= E || P[1] != '>') return false;
                P += 2;
                empty = true;
                break;
            }
            // No blank was skipped since the last name or value, as in a="1"b="2", which XML does
            // not allow.
            if (P == before) return false; // attributes are separated by blanks
            const char* attrEnd = Name();
            if (!attrEnd) return false;
            const QByteArrayView attr(P, attrEnd - P);
            for (const QByteArrayView& seen : attributes)
                if (seen == attr) return false;
            attributes.push_back(attr);
            P = attrEnd;
            while (P < E && Space(*P)) ++P;
            if (P >= E || *P != '=') return false;
            ++P;
            while (P < E && Space(*P)) ++P;
            if (P >= E || (*P != '"' && *P != '\'')) return false;
            const char quote = *P++;
            const char* valueEnd = static_cast<const char*>(std::memchr(P, quote, size_t(E - P)));
            // A "<" within an attribute value is not well-formed, so this gives up before the
            // value is used.
            if (!valueEnd || std::memchr(P, '<', size_t(valueEnd - P))) return false;
            const char* value = P;
            P = valueEnd + 1;
            const bool isDefault = attr == "xmlns";
            const bool isPrefix = attr.startsWith("xmlns:");
            const qsizetype colons = std::count(attr.begin(), attr.end(), ':');
            // Of the prefixed attributes only "xmlns:" and "xml:" pass. Any other would need its
            // prefix checked against the bindings, so Qt's reader takes over.
            if (colons > 1 || (colons == 1 && !isPrefix && !attr.startsWith("xml:"))) return false;
            if (!isDefault && !isPrefix) {
                // The value is of no use to a listing, but a bad reference in it still has to
                // refuse the document.
                if (!Decode(value, valueEnd, nullptr)) return false;
                continue;
            }
            // XML turns a raw tab or line end in an attribute value into a blank; since this
            // reader does not, the URI would differ from the one Qt reports.
            if (std::memchr(value, '\t', size_t(valueEnd - value)) || std::memchr(value, '\n', size_t(valueEnd - value)))
                return false;
            TBinding binding;
            // Six is the length of "xmlns:", so "xmlns:D" binds "D"; a plain "xmlns" binds the
            // empty prefix.
            binding.Prefix = isPrefix ? QByteArray(attr.data() + 6, attr.size() - 6) : QByteArray();
            // Prefixes that begin with "xml" are reserved and have rules of their own, which are
            // left to Qt's reader.
            if (isPrefix && (binding.Prefix.isEmpty() || binding.Prefix.startsWith("xml"))) return false;
            if (!Decode(value, valueEnd, &binding.URI)) return false;
            // A prefix cannot be bound to nothing. The default namespace can: xmlns="" is stored
            // as an empty URI and hides an outer default.
            if (isPrefix && binding.URI.isEmpty()) return false;
            FBindings.push_back(std::move(binding));
        }
        const QByteArrayView qname(name, nameSize);
        const qsizetype colon = qname.indexOf(':');
        if (std::count(qname.begin(), qname.end(), ':') > 1 || colon == 0 || colon == nameSize - 1) return false;
        QStringView ns;
        if (colon > 0) {
            const QString* uri = Lookup(qname.first(colon));
            // An undeclared prefix is an error, while a name without a prefix and without a
            // default namespace simply has an empty one.
            if (!uri) return false;
            ns = *uri;
        } else if (const QString* uri = Lookup(QByteArrayView())) {
            ns = *uri;
        }
        const QByteArrayView local = colon > 0 ? qname.sliced(colon + 1) : qname;
        // One buffer reused for all elements, so a name costs no allocation once it has grown. One
        // byte is one character here, because names are ASCII.
        FLocal.resize(local.size());
        for (qsizetype k = 0; k < local.size(); ++k) FLocal[k] = QChar(local[k]);
        // The view ns may point at a string inside FBindings, so the builder has to see it before
        // the bindings are cut back below.
        if (!FBuilder.Start(FLocal, ns)) return false;
        if (empty) {
            FBuilder.End();
            FBindings.resize(outer);
        } else {
            FOpen.push_back({name, nameSize, outer});
        }
        return true;
    }
    bool EndTag() {
        if (FOpen.empty()) return false;
        const char* nameEnd = Name();
        if (!nameEnd) return false;
        const TOpen open = FOpen.back();
        // Compared with the bytes of the start tag, prefix included, as XML demands: "</d:prop>"
        // does not close "<D:prop>" even if both prefixes name the same namespace.
        if (nameEnd - P != open.NameSize || std::memcmp(P, open.Name, size_t(open.NameSize)) != 0) return false;
        P = nameEnd;
        while (P < E && Space(*P)) ++P;
        if (P >= E || *P != '>') return false;
        ++P;
        FOpen.pop_back();
        FBuilder.End();
        FBindings.resize(open.Bindings);
        return true;
    }

    const char* P;
    const char* E;
    TListingBuilder& FBuilder;
    std::vector<TOpen> FOpen;
    std::vector<TBinding> FBindings;
    QString FLocal;
};

// The answers of a listing; false for text that is no XML document.
bool WebDAVParseListing(const QByteArray& Data, std::vector<TWebDAVListEntry>& Entries) {
    {
        // The quick reader may give up late, with many entries already made. Builder and reader
        // end with this block, and the entries are cleared below, so Qt's reader begins from
        // nothing and no answer appears twice.
        TListingBuilder builder(Entries);
        TPlainListingReader plain(Data, builder);
        if (plain.Read()) return true;
    }
    Entries.clear();
    return WebDAVParseListingQt(Data, Entries);
}

// Blanks around the number are dropped; empty text, other text or a number beyond 64 bits gives 0,
// so a missing size and a size of zero look alike.
qint64 WebDAVNumber(const QString& Text) {
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// False without an application object, so WaitEvent then simply blocks.
bool OnUIThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The ASCII letters of both in one case; other characters exactly.
bool SameNameASCIICase(const QString& A, const QString& B) {
    // "ReadMe.TXT" equals "readme.txt", but a name with "Ä" does not equal one with "ä". Equal
    // lengths are needed first, as the loop indexes both strings with one counter.
    if (A.size() != B.size()) return false;
    for (qsizetype k = 0; k < A.size(); ++k) {
        QChar x = A[k], y = B[k];
        if (x.unicode() < 128) x = x.toLower();
        if (y.unicode() < 128) y = y.toLower();
        if (x != y) return false;
    }
    return true;
}

} // namespace

// --- TWDEvent ----------------------------------------------------------------

void TWDEvent::Set() {
    std::lock_guard lock(FMutex);
    FSet = true;
    // Notified under the mutex: a waiter may destroy the event right after.
    FCondition.notify_all();
}

// The event stays set until this call, so a waiter that arrives after Set returns at once. Whoever
// starts an operation has to reset it before the operation can end.
void TWDEvent::Reset() {
    std::lock_guard lock(FMutex);
    FSet = false;
}

bool TWDEvent::IsSet() const {
    std::lock_guard lock(FMutex);
    return FSet;
}

// A negative time waits without limit and 0 only looks; the answer is whether the event was set.
// The condition is checked again after each wake-up, so a spurious one does no harm.
bool TWDEvent::WaitFor(int Ms) const {
    std::unique_lock lock(FMutex);
    if (Ms < 0) {
        FCondition.wait(lock, [this] { return FSet; });
        return true;
    }
    return FCondition.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FSet; });
}

// --- Workers -----------------------------------------------------------------

// A worker thread serving one node's operation with a client of its own.
// It owns itself (a detached thread); its end is counted by the TWebDAV.
class TWDWorker {
public:
    // The client is made here, on the thread that runs StartQueued, and takes over the owner's
    // settings as they are at that moment.
    TWDWorker(TWDObject* Node, TWebDAV* WebDAV)
        : FWDObject(Node), FWebDAV(WebDAV), FHTTP(WebDAV->NewThreadClient()) {}
    virtual ~TWDWorker() {
        // The client goes before the count falls, because its log functions refer to the TWebDAV,
        // which may be destroyed once CancelAll has seen the count reach 0. All of it runs under
        // FLock, which CancelAll takes once more at its end for the same reason.
        std::lock_guard lock(FWebDAV->FLock);
        FHTTP.reset();
        if (--FWebDAV->FThreadCount == 0) FWebDAV->FCancelAllWaitEvent.Set();
    }
    virtual bool IsTransfer() const { return false; }
    // Any thread: a transfer ends as cancelled; a deletion runs to its end.
    virtual void Cancel() {}
    // Any thread: the node is being destroyed.
    void Terminate() {
        // Set before Cancel, so a transfer that has not sent its request yet sees it in Execute
        // and ends without one.
        FTerminated = true;
        Cancel();
    }
    // On a thread of its own with the usual 8 MiB stack (the done handlers
    // decode pictures there); a parked one when there is.
    static void Start(std::unique_ptr<TWDWorker> Worker) {
        TWDWorker* w = Worker.release();
        try {
            StartDAVWorker<(size_t(8) << 20)>([w] {
                std::unique_ptr<TWDWorker> owned(w);
                owned->Run();
            });
        } catch (...) {
            // No thread took the worker, so it is deleted here, and its destructor takes back the
            // count StartQueued had added. StartQueued still holds FLock at that point and the
            // destructor locks it again, so the mutex must allow a second lock by the same thread.
            delete w;
            throw;
        }
    }

protected:
    virtual void Execute() = 0;
    void Run() {
        try {
            Execute();
        } catch (...) {
            // Execute reports its own errors; whatever escapes still ends the operation.
            Done(QStringLiteral("Unknown error"));
        }
    }
    void Done(const QString& Message) {
        // The first result counts. FFinished cannot serve as this test, because Report sets it on
        // a cancel before Done has passed the result on.
        if (FErrorHandled) return;
        FErrorHandled = true;
        FFinished = true;
        FErrorMessage = Message;
        // The node may be destroyed as soon as this has run, so a worker must not touch FWDObject
        // afterwards.
        FWDObject->OperationDone(Message);
    }

    TWDObject* FWDObject;
    TWebDAV* FWebDAV;
    std::unique_ptr<TIdWebDAV> FHTTP;
    bool FFinished = false;
    bool FErrorHandled = false;
    QString FErrorMessage;
    std::atomic<bool> FTerminated{false};
};

// Downloads and uploads with progress reports.
class TWDProgressThread : public TWDWorker {
public:
    // The progress functions are set on the worker's own client, so they run inside its requests,
    // and a false from Work asks the client to stop.
    TWDProgressThread(TWDObject* Node, TWebDAV* WebDAV, bool Upload)
        : TWDWorker(Node, WebDAV), FUpload(Upload) {
        THTTPClient& http = FHTTP->HTTP();
        if (FUpload)
            http.SendProgress = [this](qint64 Sent, qint64 Total) { return Work(Sent, Total); };
        else
            http.ReceiveProgress = [this](qint64 Received, qint64 Total) { return Work(Received, Total); };
    }
    bool IsTransfer() const override { return true; }
    void Cancel() override {
        // Set before the request is ended, so that the exception this causes finds FCancel true
        // and is reported as a cancel, not as a network error.
        FCancel = true;
        FHTTP->Cancel();
    }

protected:
    void Execute() override {
        TWDObject* node = FWDObject;
        try {
            if (node->OnStart) {
                // The handler gets copies it may replace; they are written back so that a start
                // handler can supply the stream just before the transfer begins.
                QIODevice* stream = node->FOperationStream;
                void* data = node->FUserData;
                node->OnStart(node, stream, data);
                node->FOperationStream = stream;
                node->FUserData = data;
            }
            // Catches a cancel that came while the start handler ran, or before it, so no request
            // goes out for it.
            if (FCancel || FTerminated) throw EWebDAVError(CancelledText);
            QIODevice* stream = node->FOperationStream;
            if (!stream) throw EWebDAVError(QStringLiteral("No stream for the transfer"));
            // Read once to choose the path. An upload keeps this password to its end even if it is
            // changed meanwhile; decryption of a download asks for the current one again.
            const QString password = FWebDAV->EncryptionPassword();
            if (FUpload) {
                // An upload follows no redirect: the body would go somewhere else.
                FHTTP->HTTP().HandleRedirects = false;
                // Stays at its top once a cancel put it there.
                int attempt = node->FUploadAttempt.load();
                // A plain increment could overflow INT_MAX or overwrite it when another thread
                // puts it there; the exchange succeeds only on the value just read, and the loop
                // stops at the top.
                while (attempt < INT_MAX &&
                       !node->FUploadAttempt.compare_exchange_weak(attempt, attempt + 1)) {
                }
                if (!password.isEmpty()) {
                    // Enciphered while it is sent.
                    TEncryptingStream sealed(password, *stream);
                    FHTTP->DoRequest("PUT", node->FHRef, sealed, nullptr, {200, 201});
                } else {
                    FHTTP->DoRequest("PUT", node->FHRef, *stream, nullptr, {200, 201});
                }
                AbortIfCancelled();
                node->FETag = QString::fromLatin1(FHTTP->HTTP().ResponseHeader("ETag"));
            } else if (!password.isEmpty()) {
                // An enciphered download is kept in memory whole and goes to the caller's stream
                // only through DecryptBytes, so a failed request writes nothing there. FSize is
                // just a hint for the reservation.
                QByteArray bytes;
                if (node->FSize > 0) bytes.reserve(node->FSize);
                {
                    QBuffer sealed(&bytes);
                    sealed.open(QIODevice::WriteOnly);
                    FHTTP->DoRequest("GET", node->FHRef, QByteArray(), &sealed, {});
                }
                AbortIfCancelled();
                EndWork();
                AbortIfCancelled();
                // False is taken as a cancel: AbortIfCancelled below then ends the operation with
                // "Cancelled" and not with an error.
                if (!FWebDAV->DecryptBytes(bytes, *stream)) FCancel = true;
            } else {
                FHTTP->DoRequest("GET", node->FHRef, QByteArray(), stream, {});
                AbortIfCancelled();
            }
            EndWork();
            AbortIfCancelled();
            // The first report in which the position equals the total; Work and EndWork stay one
            // byte behind.
            FPosition = FTotal;
            FRequestDone = true;
            // Cleared before the last Report, because a cancel in that report puts the counter to
            // INT_MAX and must have the last word.
            if (!FCancel) node->FUploadAttempt = 0;
            if (Report())
                Done(QString());
            else
                Done(CancelledText);
        } catch (const std::exception& e) {
            QString message = CancelledText;
            // After a cancel the text of the exception is dropped: whatever broke in the request
            // is a result of the cancel.
            if (!FCancel) {
                if (const auto* v = dynamic_cast<const EVexaError*>(&e))
                    message = v->Message();
                else
                    message = QString::fromLocal8Bit(e.what());
                if (message.isEmpty()) message = QStringLiteral("Unknown error");
            }
            Done(message);
        }
    }

private:
    // The silent abort: the request ended because of a cancel.
    void AbortIfCancelled() {
        if (FCancel) throw EWebDAVError(CancelledText);
    }
    // libcurl's progress: the first call begins the work.
    bool Work(qint64 Count, qint64 Total) {
        // The position stays one below the count, so a listener does not see a complete transfer
        // before the request has ended. With 100 bytes, a first call at 10 reports 0 and then 9 of
        // 100, a call at 100 reports 99, EndWork reports 99 again and Execute at last reports 100.
        if (!FBegun) {
            FBegun = true;
            FPosition = 0;
            FTotal = Total;
            if (!Report()) return false;
        }
        // The total may become known or grow after the first call; it is not lowered, so the
        // position cannot pass it by a smaller value sent later.
        if (Total > FTotal) FTotal = Total;
        FPosition = std::max<qint64>(Count - 1, 0);
        return Report();
    }
    // After the request: the end of the work (its beginning too when no
    // byte came).
    void EndWork() {
        // An enciphered download calls this before decrypting and again on the common path; the
        // second call does nothing.
        if (FWorkEnded) return;
        FWorkEnded = true;
        if (!FBegun) {
            FBegun = true;
            FPosition = 0;
            FTotal = 0;
            if (!Report()) return;
        }
        FPosition = std::max<qint64>(FTotal - 1, 0);
        Report();
    }
    // False when the transfer is to stop ("Cancelled").
    bool Report() {
        // After a cancel was reported, further calls just answer false, and the progress handler
        // is not asked again.
        if (FFinished) return !FCancel;
        bool cancel = FCancel;
        if (!cancel && FWDObject->OnProgress) FWDObject->OnProgress(FWDObject, FPosition, FTotal, cancel);
        if (cancel || FTerminated) {
            // From here the cancel sticks, whether it came from the handler, from Cancel or from
            // the node's destruction. The attempt counter goes to INT_MAX, where the loop in
            // Execute leaves it.
            FCancel = true;
            FErrorMessage = CancelledText;
            FWDObject->FUploadAttempt = INT_MAX;
            FFinished = true;
            return false;
        }
        return true;
    }

    bool FUpload;
    qint64 FPosition = 0;
    qint64 FTotal = 0;
    bool FBegun = false;
    bool FWorkEnded = false;
    std::atomic<bool> FCancel{false};
    bool FRequestDone = false;
};

class TWDDeleteThread : public TWDWorker {
public:
    using TWDWorker::TWDWorker;

protected:
    void Execute() override {
        QString message;
        try {
            // 404 and 410 count as success: the file is gone, which is what was asked for. The
            // direct form of Delete has no such exception and raises on them.
            FHTTP->DoRequest("DELETE", FWDObject->FHRef, QByteArray(), nullptr, {200, 404, 410});
        } catch (const EVexaError& e) {
            message = e.Message().isEmpty() ? QStringLiteral("Unknown error") : e.Message();
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
            if (message.isEmpty()) message = QStringLiteral("Unknown error");
        }
        Done(message);
    }
};

// --- TWDObject ---------------------------------------------------------------

TWDObject::TWDObject(TWebDAV* WebDAV, TWDObject* Parent, QString HRef)
    : FWebDAV(WebDAV), FParentObject(Parent), FHRef(std::move(HRef)) {}

// Takes the node out of the queue, ends its worker and waits for it before any member goes, as the
// worker uses the node until OperationDone. A transfer is cancelled; a deletion is waited for. The
// wait needs FLock released, because OperationDone has to take it.
TWDObject::~TWDObject() {
    bool wait = false;
    std::unique_ptr<std::vector<std::unique_ptr<TWDObject>>> children;
    {
        std::lock_guard lock(FWebDAV->FLock);
        FDestroying = true;
        auto& queue = FWebDAV->FOperationsQueue;
        queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
        if (FProgressThread) {
            FThreadTerminateWaitEvent.Reset();
            FProgressThread->Terminate();
            wait = true;
        }
        // Out of reach of workers that remove failed new files.
        children = std::move(FChildObjects);
    }
    // The event is set by OperationDone after the done handler returns, so a done handler must not
    // destroy its own node: it would wait here for itself.
    if (wait) TWebDAV::WaitEvent(FThreadTerminateWaitEvent);
    // Outside the lock, since the destructor of each child may wait for a worker that needs FLock
    // to finish.
    children.reset();
}

QString TWDObject::GetFileName() const {
    const qsizetype slash = FHRef.lastIndexOf(u'/');
    const QStringView name = slash < 0 ? QStringView(FHRef) : QStringView(FHRef).mid(slash + 1);
    // Nothing encoded (the names of a folder of many files mostly): the
    // text itself, without a round through UTF-8.
    if (!name.contains(u'%')) return name.toString();
    return URLPathDecode(name.toString());
}

TWDOperationType TWDObject::CurrentOperation() const {
    std::lock_guard lock(FWebDAV->FLock);
    return FCurrentOperation;
}

int TWDObject::GetChildsCount() {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Object is not collection and has no childs"));
    // A null list means not loaded, an empty one loaded without children. The first call therefore
    // sends a PROPFIND on the calling thread and may raise; after a failed load the count is 0
    // until Reset or LoadChilds.
    if (!FChildObjects) LoadChilds();
    return int(FChildObjects->size());
}

TWDObject* TWDObject::GetChild(int Index) {
    const int count = GetChildsCount();
    if (Index < 0 || Index >= count)
        throw EWebDAVError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return (*FChildObjects)[size_t(Index)].get();
}

int TWDObject::GetObjectsCount(bool Recursive) {
    const int count = GetChildsCount();
    int total = count;
    // Folders count as objects too. Going down loads each folder not yet loaded, one request
    // apiece, as do the recursive forms of the three counts below.
    if (Recursive)
        for (int i = 0; i < count; ++i)
            if (GetChild(i)->FIsFolder) total += GetChild(i)->GetObjectsCount(true);
    return total;
}

int TWDObject::GetFilesCount(bool Recursive) {
    const int count = GetChildsCount();
    int total = 0;
    for (int i = 0; i < count; ++i) {
        TWDObject* child = GetChild(i);
        if (!child->FIsFolder)
            ++total;
        else if (Recursive)
            total += child->GetFilesCount(true);
    }
    return total;
}

int TWDObject::GetFoldersCount(bool Recursive) {
    const int count = GetChildsCount();
    int total = 0;
    for (int i = 0; i < count; ++i) {
        TWDObject* child = GetChild(i);
        if (child->FIsFolder) total += 1 + (Recursive ? child->GetFoldersCount(true) : 0);
    }
    return total;
}

qint64 TWDObject::GetFilesSize(bool Recursive) {
    const int count = GetChildsCount();
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        TWDObject* child = GetChild(i);
        if (!child->FIsFolder)
            total += child->FSize;
        else if (Recursive)
            total += child->GetFilesSize(true);
    }
    return total;
}

TWDObject* TWDObject::FindChildObject(const QString& FileName) {
    // Loads the folder if needed and returns the first child whose name matches apart from the
    // case of ASCII letters; null when there is none.
    const int count = GetChildsCount();
    for (int i = 0; i < count; ++i) {
        TWDObject* child = (*FChildObjects)[size_t(i)].get();
        if (SameNameASCIICase(child->GetFileName(), FileName)) return child;
    }
    return nullptr;
}

QString TWDObject::ChildURL(const QString& Name) const {
    // The parent's href is decoded before the whole is encoded, so that an escape it already has,
    // such as "%20", is not escaped a second time.
    return URLPathEncode(URLPathDecode(FHRef) + u'/' + Name);
}

void TWDObject::Adopt(std::unique_ptr<TWDObject> Child) {
    // Workers take failed new files out of these lists under the lock.
    std::lock_guard lock(FWebDAV->FLock);
    if (!FChildObjects) FChildObjects = std::make_unique<std::vector<std::unique_ptr<TWDObject>>>();
    Child->FParentObject = this;
    FChildObjects->push_back(std::move(Child));
}

std::unique_ptr<TWDObject> TWDObject::Detach() {
    if (!FParentObject || !FParentObject->FChildObjects) return nullptr;
    // The caller holds FLock, as workers change these lists too. Null comes back for the root and
    // for a node whose parent has already given up its list; otherwise the caller owns the node.
    auto& list = *FParentObject->FChildObjects;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this) {
            std::unique_ptr<TWDObject> self = std::move(*it);
            list.erase(it);
            return self;
        }
    return nullptr;
}

bool TWDObject::IsInside(const TWDObject* Folder) const {
    // The walk starts at the node itself, so a folder is inside itself. Called on the destination,
    // this refuses to move "/a" into "/a" as well as into "/a/b/c".
    for (const TWDObject* p = this; p; p = p->FParentObject)
        if (p->FHRef == Folder->FHRef) return true;
    return false;
}

TWDObject* TWDObject::CreateFolder(const QString& NewFolderName) {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Object is not collection"));
    const QString url = ChildURL(NewFolderName);
    // Sent with a slash at the end, while the node keeps the href without it, like the nodes of a
    // listing. If the server refuses, this raises and no node is made.
    FWebDAV->DoRequest("MKCOL", url + u'/', QByteArray(), nullptr, {200, 201});
    auto node = std::make_unique<TWDObject>(FWebDAV, this, url);
    node->FIsFolder = true;
    node->FLastModified = node->FCreated = QDateTime::currentDateTimeUtc();
    TWDObject* made = node.get();
    Adopt(std::move(node));
    return made;
}

// Makes the node only on this side and sends nothing; the file exists on the server once an upload
// has succeeded.
TWDObject* TWDObject::NewFileObject(const QString& NewFileName) {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Object is not collection"));
    QString url = ChildURL(NewFileName);
    while (url.endsWith(u'/'))
        url.chop(1);
    auto node = std::make_unique<TWDObject>(FWebDAV, this, url);
    node->FLastModified = node->FCreated = QDateTime::currentDateTimeUtc();
    TWDObject* made = node.get();
    Adopt(std::move(node));
    return made;
}

void TWDObject::Delete(bool Multithreaded, void* UserData) {
    if (Multithreaded) {
        // Returns at once, and the node stays in the tree even after the server has deleted the
        // file: neither the worker nor OperationDone removes it. The outcome reaches OnDone.
        Enqueue(wdotDelete, nullptr, UserData, false);
        return;
    }
    FUserData = UserData;
    FWebDAV->DoRequest("DELETE", FHRef, QByteArray(), nullptr, {200});
    if (!FParentObject) {
        // For the root this destroys the whole tree, this node included, so nothing of the node
        // may be used afterwards; RemoveLocally below does the same to any other node.
        FWebDAV->Reset();
        return;
    }
    RemoveLocally();
}

void TWDObject::RemoveLocally() {
    if (!FParentObject) throw EWebDAVError(QStringLiteral("Can not remove root object"));
    std::unique_ptr<TWDObject> self;
    {
        std::lock_guard lock(FWebDAV->FLock);
        self = Detach();
    }
    // After the lock is released, because the destructor may have to wait for a worker that needs
    // it.
    self.reset(); // destroys this node
}

void TWDObject::Reset() {
    std::unique_ptr<std::vector<std::unique_ptr<TWDObject>>> children;
    {
        // The list is moved out under the lock and destroyed after it, when the destructors can
        // wait for their workers. The null list left behind makes the next use load the folder
        // again.
        std::lock_guard lock(FWebDAV->FLock);
        children = std::move(FChildObjects);
    }
}

void TWDObject::Rename(const QString& NewName) {
    if (!FParentObject) throw EWebDAVError(QStringLiteral("Can not rename root object"));
    const QString url = FParentObject->ChildURL(NewName);
    // Overwrites: a file that already has the new name is replaced. The href changes only after
    // the server has agreed, as a refusal raises here.
    FWebDAV->FHTTP.DAVMove(FHRef, url, true);
    FHRef = url;
}

void TWDObject::MoveObject(TWDObject* Destination, bool Overwrite) {
    if (!FParentObject) throw EWebDAVError(QStringLiteral("Can not move root object"));
    if (!Destination || !Destination->FIsFolder)
        throw EWebDAVError(QStringLiteral("Destination is not folder"));
    if (Destination->IsInside(this)) throw EWebDAVError(QStringLiteral("Can not move folder to itself"));
    const QString url = Destination->ChildURL(GetFileName());
    FWebDAV->FHTTP.DAVMove(FHRef, url, Overwrite);
    FHRef = url;
    // The node passes from one list to the other under one hold of FLock, so no worker sees it in
    // neither. Adopt locks FLock again, which needs a mutex that its owner may lock twice.
    std::lock_guard lock(FWebDAV->FLock);
    std::unique_ptr<TWDObject> self = Detach();
    if (self) Destination->Adopt(std::move(self));
}

TWDObject* TWDObject::CopyObject(TWDObject* Destination, bool Overwrite) {
    if (!FParentObject) throw EWebDAVError(QStringLiteral("Can not copy root object"));
    if (!Destination || !Destination->FIsFolder)
        throw EWebDAVError(QStringLiteral("Destination is not folder"));
    if (Destination->IsInside(this)) throw EWebDAVError(QStringLiteral("Can not copy folder to itself"));
    const QString url = Destination->ChildURL(GetFileName());
    FWebDAV->FHTTP.DAVCopy(FHRef, url, Overwrite);
    // The copy is described from the source without asking the server. Its dates are the present
    // moment, from NewFileObject, and no ETag is taken over, since the server may give the copy
    // another one.
    TWDObject* copy = Destination->NewFileObject(GetFileName());
    copy->FIsFolder = FIsFolder;
    copy->FDisplayName = FDisplayName;
    copy->FContentType = FContentType;
    copy->FSize = FSize;
    return copy;
}

void TWDObject::DownloadFile(QIODevice* Stream, void* UserData, bool Wait) {
    if (FIsFolder) throw EWebDAVError(QStringLiteral("Can not download folder"));
    Enqueue(wdotDownload, Stream, UserData, Wait);
}

void TWDObject::UpdateFile(QIODevice* Stream, void* UserData, bool Wait) {
    if (FIsFolder) throw EWebDAVError(QStringLiteral("Can not update folder"));
    Enqueue(wdotUpload, Stream, UserData, Wait);
}

TWDObject* TWDObject::UploadNewFile(const QString& Filename, QIODevice& Stream, void* UserData, bool Wait) {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Can not upload new file to file"));
    TWDObject* node = NewFileObject(Filename);
    node->FUploadByNew = true;
    // Measured before the transfer moves the position. It is the size of the plain content, also
    // when the upload is enciphered.
    const qint64 size = Stream.size() - Stream.pos();
    // With Wait, a failure destroys the new node and raises, so the lines below are not reached.
    // Without Wait the worker destroys the node when the upload fails, so a caller must not count
    // on the returned pointer after that.
    node->UpdateFile(&Stream, UserData, Wait);
    if (Wait) node->FSize = size;
    return node;
}

void TWDObject::Enqueue(TWDOperationType Operation, QIODevice* Stream, void* UserData, bool Wait) {
    TWebDAV* dav = FWebDAV;
    {
        std::lock_guard lock(dav->FLock);
        // A queued operation counts too: the node would sit twice in the queue.
        if (FProgressThread || FCurrentOperation != wdotNone)
            throw EWebDAVError(QStringLiteral("Some operation is in progress"));
        FUserData = UserData;
        FOperationStream = Operation == wdotDelete ? nullptr : Stream;
        FCurrentOperation = Operation;
        FWaiting = Operation == wdotDelete ? false : Wait;
        FErrorMessage.clear();
        // Reset before the node enters the queue: a quick worker could otherwise set the event
        // first, and the reset would then wipe it out and leave the caller waiting.
        if (Operation != wdotDelete) FFileTransferWaitEvent.Reset();
        dav->FOperationsQueue.push_back(this);
    }
    // May start nothing when FMaxThreads operations are running already; the node then waits until
    // one of them ends and calls StartQueued.
    dav->StartQueued();
    if (Operation == wdotDelete || !Wait) return;
    TWebDAV::WaitEvent(FFileTransferWaitEvent);
    // Copied, because RemoveLocally below destroys the node together with its FErrorMessage before
    // the text is raised.
    const QString message = FErrorMessage;
    if (message.isEmpty()) return;
    if (Operation == wdotUpload && FUploadByNew) RemoveLocally(); // destroys this node
    throw EWebDAVError(message);
}

void TWDObject::OperationDone(const QString& ErrorMessage) {
    TWebDAV* dav = FWebDAV;
    FErrorMessage = ErrorMessage;
    // Counted while the handler runs: the node has already left the
    // operations in process, but its result is not in place yet.
    struct TDoneStep {
        TWebDAV* DAV;
        ~TDoneStep() {
            {
                std::lock_guard lock(DAV->FLock);
                --DAV->FDoneRunning;
            }
            DAV->FUndoneChanged.notify_all();
        }
    };
    {
        std::lock_guard lock(dav->FLock);
        // Counted before the node leaves FObjectsInProcess below. The other way round, WaitUndone
        // could find everything empty for a moment while a result is still on its way.
        ++dav->FDoneRunning;
    }
    TDoneStep doneStep{dav};
    {
        std::lock_guard lock(dav->FLock);
        // Keeps the first real failure; later ones and cancels do not replace it.
        if (!ErrorMessage.isEmpty() && ErrorMessage != CancelledText && dav->FTransferError.isEmpty())
            dav->FTransferError = ErrorMessage;
        auto& list = dav->FObjectsInProcess;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    try {
        // What a handler throws is logged and dropped, so that the steps below still free the node
        // and wake those who wait.
        if (OnDone) OnDone(this, ErrorMessage);
    } catch (const EVexaError& e) {
        if (dav->OnLog) dav->OnLog(QStringLiteral("Error in a done handler: ") + e.Message());
    } catch (const std::exception& e) {
        if (dav->OnLog)
            dav->OnLog(QStringLiteral("Error in a done handler: ") + QString::fromLocal8Bit(e.what()));
    }
    std::unique_ptr<TWDObject> failedNew;
    {
        std::lock_guard lock(dav->FLock);
        // With a waiting caller the node stays, as Enqueue still has to read FErrorMessage and
        // then removes the node itself.
        const bool removeFailedNew = !ErrorMessage.isEmpty() && FUploadByNew && !FWaiting;
        if (ErrorMessage.isEmpty()) FUploadByNew = false;
        FOperationStream = nullptr;
        FCurrentOperation = wdotNone;
        FProgressThread = nullptr;
        // Taken out under the lock, so nobody destroys the node meanwhile.
        if (removeFailedNew && !FDestroying) failedNew = Detach();
        FThreadTerminateWaitEvent.Set();
        FFileTransferWaitEvent.Set();
    }
    dav->StartQueued();
    // FProgressThread is null by now, so the destructor does not wait for the very thread it runs
    // on. Done after the lock is released, like the other removals.
    failedNew.reset();
}

void TWDObject::SetProperty(const QString& Name, const QString& Text, bool HasCollection) {
    // Takes local names without their namespace. A name that is not listed here is ignored, and a
    // property the server leaves out keeps the node's initial value.
    if (Name == QLatin1String("getetag"))
        FETag = Text;
    else if (Name == QLatin1String("getlastmodified"))
        FLastModified = InternetDateToUTC(Text);
    else if (Name == QLatin1String("resourcetype"))
        FIsFolder = HasCollection;
    else if (Name == QLatin1String("getcontentlength"))
        FSize = WebDAVNumber(Text);
    else if (Name == QLatin1String("creationdate"))
        FCreated = InternetDateToUTC(Text);
    else if (Name == QLatin1String("displayname"))
        FDisplayName = Text;
    else if (Name == QLatin1String("getcontenttype"))
        FContentType = Text;
    else if (Name == QLatin1String("quota-available-bytes"))
        FAvailableBytes = WebDAVNumber(Text);
    else if (Name == QLatin1String("quota-used-bytes"))
        FUsedBytes = WebDAVNumber(Text);
}

void TWDObject::LoadChilds() {
    if (!FIsFolder) throw EWebDAVError(QStringLiteral("Object is not collection and has no childs"));
    // Destroys the present children first, which cancels their transfers and makes pointers to
    // them invalid.
    Reset();
    {
        // Empty until the answer is read, so a failed load leaves no list to load again.
        std::lock_guard lock(FWebDAV->FLock);
        FChildObjects = std::make_unique<std::vector<std::unique_ptr<TWDObject>>>();
    }
    std::vector<TWebDAVListEntry> answers;
    {
        const QByteArray answer = FWebDAV->PropFind(FHRef, "1");
        // An answer that is no XML leaves the folder loaded and empty, without an error; a failed
        // request raises from PropFind.
        if (!WebDAVParseListing(answer, answers)) return;
    }
    const QString schemeAndHost = FWebDAV->SchemeAndHost();
    // The files of a folder mostly share their dates: a text read once.
    struct TDateCache {
        QString Text;
        QDateTime Value;
        bool Has = false;
        // Remembers the last text only, which is enough for runs of equal dates. Modified and
        // created dates have a cache each, so that their alternation within one answer does not
        // push each other out.
        const QDateTime& Of(const QString& T) {
            if (!Has || T != Text) {
                Text = T;
                Value = InternetDateToUTC(T);
                Has = true;
            }
            return Value;
        }
    } modified, created;
    std::vector<std::unique_ptr<TWDObject>> nodes;
    nodes.reserve(answers.size());
    // The first answer is the folder itself.
    for (size_t k = 1; k < answers.size(); ++k) {
        TWebDAVListEntry& response = answers[k];
        if (!response.HasHRef) continue;
        QString url = response.HRef.trimmed();
        if (!url.contains(QStringLiteral("://")))
            url = schemeAndHost + url;
        else if (!FWebDAV->SameOrigin(url))
            continue; // another server: the credentials never go there
        while (url.endsWith(u'/'))
            url.chop(1);
        if (url.trimmed().isEmpty() || FWebDAV->FBaseURL.contains(url)) continue;
        // The status is that of the first propstat. An entry whose properties were not delivered
        // with 200 is left out rather than shown with empty values.
        if (!response.HasStatus || !response.Status.contains(QStringLiteral("200 OK")) || !response.HasProp) continue;
        auto node = std::make_unique<TWDObject>(FWebDAV, this, url);
        for (const TWebDAVListEntry::TProperty& p : response.Props) {
            if (p.Name == QLatin1String("getlastmodified"))
                node->FLastModified = modified.Of(p.Text);
            else if (p.Name == QLatin1String("creationdate"))
                node->FCreated = created.Of(p.Text);
            else
                node->SetProperty(p.Name, p.Text, p.Collection);
        }
        nodes.push_back(std::move(node));
    }
    answers.clear();
    // Workers take failed new files out of these lists under the lock.
    std::lock_guard lock(FWebDAV->FLock);
    // The nodes were built without the lock and go in at once. The list is looked at again, as the
    // lock was free during the request and the list may have been taken away.
    if (!FChildObjects) FChildObjects = std::make_unique<std::vector<std::unique_ptr<TWDObject>>>();
    FChildObjects->reserve(FChildObjects->size() + nodes.size());
    for (auto& node : nodes) FChildObjects->push_back(std::move(node));
}

void TWDObject::LoadTree() {
    // One request with depth 1 per folder, one after the other on this thread. An exception ends
    // the walk and leaves the folders loaded so far in place.
    LoadChilds();
    for (auto& child : *FChildObjects)
        if (child->FIsFolder) child->LoadTree();
}

// --- TWebDAV -----------------------------------------------------------------

TWebDAV::TWebDAV() : FHTTP(TIdWebDAV::TRole::Main) {
    // One function shared by the main client and the workers' clients. It reads OnLog at each
    // call, so a changed listener takes effect for running workers too. It refers to this object,
    // so no worker may outlive it; the destructor sees to that.
    FLogHook = std::make_shared<TOnLog>([this](const QString& Text) {
        if (OnLog) OnLog(Text);
    });
    FHTTP.LogHook = FLogHook;
    // A listing of thousands of files is not turned into a log line that
    // nobody takes.
    FHTTP.LogWanted = [this] { return bool(OnLog) && (!LogWanted || LogWanted()); };
}

TWebDAV::~TWebDAV() {
    // First the workers end, as they use the nodes and this object; then the tree goes, while
    // FLock and the queue that the node destructors use still exist.
    CancelAll();
    FRootObject.reset();
}

const QByteArray& TWebDAV::PropertyQuery() {
    // The properties asked for match the names SetProperty understands; one added here has no
    // effect until it is handled there as well.
    static const QByteArray query = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                    "<D:propfind xmlns:D=\"DAV:\">\r\n"
                                    "  <D:prop>\r\n"
                                    "    <D:getetag/>\r\n"
                                    "    <D:getlastmodified/>\r\n"
                                    "    <D:resourcetype/>\r\n"
                                    "    <D:getcontentlength/>\r\n"
                                    "    <D:creationdate/>\r\n"
                                    "    <D:displayname/>\r\n"
                                    "    <D:getcontenttype/>\r\n"
                                    "    <D:quota-available-bytes/>\r\n"
                                    "    <D:quota-used-bytes/>\r\n"
                                    "  </D:prop>\r\n"
                                    "</D:propfind>";
    return query;
}

void TWebDAV::ApplyProxy() {
    // Sets up the main client only. A worker's client is given the proxy values when it is made,
    // so a running transfer keeps the old ones.
    SetupHTTPClient(FHTTP.HTTP(), int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

void TWebDAV::SetProxyServer(const QString& Value) {
    if (Value == FProxyServer) return;
    FProxyServer = Value;
    ApplyProxy();
}
void TWebDAV::SetProxyPort(quint16 Value) {
    if (Value == FProxyPort) return;
    FProxyPort = Value;
    ApplyProxy();
}
void TWebDAV::SetProxyUsername(const QString& Value) {
    if (Value == FProxyUsername) return;
    FProxyUsername = Value;
    ApplyProxy();
}
void TWebDAV::SetProxyPassword(const QString& Value) {
    if (Value == FProxyPassword) return;
    FProxyPassword = Value;
    ApplyProxy();
}
void TWebDAV::SetProxyType(TProxyType Value) {
    if (Value == FProxyType) return;
    FProxyType = Value;
    ApplyProxy();
}

QString TWebDAV::EncryptionPassword() const {
    // A lock of its own, and a copy as the answer, because workers read the password while another
    // thread may be setting it.
    std::lock_guard lock(FPasswordLock);
    return FEncryptionPassword;
}

void TWebDAV::SetEncryptionPassword(const QString& Value) {
    std::lock_guard lock(FPasswordLock);
    FEncryptionPassword = Value;
}

void TWebDAV::SetMaxThreads(int Value) {
    std::lock_guard lock(FLock);
    // At least 1, since with 0 StartQueued would start nothing and waiting callers would not wake;
    // at most what quint16 holds. A lower value stops no running worker, and a higher one takes
    // effect at the next StartQueued.
    FMaxThreads = quint16(std::clamp(Value, 1, 65535));
}

void TWebDAV::SetBaseURL(const QString& URL) {
    QString url = URL;
    // The slash is added before the comparison, so the same address with and without it is no
    // change. A real change destroys the tree, and with it all nodes handed out.
    if (!url.endsWith(u'/')) url += u'/';
    if (url == FBaseURL) return;
    Reset();
    FBaseURL = url;
}

void TWebDAV::Reset() {
    // Each node's destructor ends its own operation and waits for it, so this can take as long as
    // a running deletion.
    FRootObject.reset();
}

QString TWebDAV::SchemeAndHost() const {
    const qsizetype scheme = FBaseURL.indexOf(QStringLiteral("://"));
    if (scheme < 0) return QString();
    const qsizetype slash = FBaseURL.indexOf(u'/', scheme + 3);
    return slash < 0 ? FBaseURL : FBaseURL.left(slash);
}

bool TWebDAV::SameOrigin(const QString& URL) const {
    const QUrl a(FBaseURL), b(URL);
    const int defaultA = a.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    const int defaultB = b.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultA) == b.port(defaultB);
}

TWDObject* TWebDAV::RootObject() {
    // Asked once with depth 0 and kept. A null result is not kept, so the next call asks again; a
    // request that fails raises instead of returning null.
    if (FRootObject) return FRootObject.get();
    QString url = FBaseURL;
    if (url.endsWith(u'/') || url.endsWith(u'\\')) url.chop(1);
    const QByteArray answer = PropFind(URLPathEncode(URLPathDecode(url)), "0");
    TWebDAVNode root;
    if (!WebDAVParse(answer, root) || root.Childs.empty()) return nullptr;
    const TWebDAVNode& response = root.Childs.front();
    const TWebDAVNode* href = response.Child(QStringLiteral("href"));
    if (!href) return nullptr;
    QString ref = href->Text.trimmed();
    if (!ref.contains(QStringLiteral("://")))
        ref = SchemeAndHost() + ref;
    else if (!SameOrigin(ref))
        return nullptr;
    while (ref.endsWith(u'/'))
        ref.chop(1);
    if (ref.trimmed().isEmpty()) return nullptr;
    const TWebDAVNode* propstat = response.Child(QStringLiteral("propstat"));
    const TWebDAVNode* status = propstat ? propstat->Child(QStringLiteral("status")) : nullptr;
    const TWebDAVNode* prop = propstat ? propstat->Child(QStringLiteral("prop")) : nullptr;
    if (!status || !status->Text.contains(QStringLiteral("200 OK")) || !prop) return nullptr;
    auto node = std::make_unique<TWDObject>(this, nullptr, ref);
    for (const TWebDAVNode& p : prop->Childs)
        node->SetProperty(p.Name, p.Text, p.Child(QStringLiteral("collection")) != nullptr);
    FRootObject = std::move(node);
    return FRootObject.get();
}

void TWebDAV::LoadAll() {
    Reset();
    TWDObject* root = RootObject();
    if (root && root->IsFolder()) root->LoadTree();
}

QByteArray TWebDAV::PropFind(const QString& URL, const char* Depth) {
    FHTTP.DAVPropFind(URL, PropertyQuery(), Depth);
    const THTTPClient& http = FHTTP.HTTP();
    // Stricter than the request itself: the usual 207 passes because 207 / 100 is 2, while a
    // redirect left unfollowed, such as 301, raises with its status line.
    if (http.Status() / 100 != 2) throw EWebDAVError(QString::fromLatin1(http.StatusLine()), http.Status());
    return http.ResponseBody();
}

void TWebDAV::Move(const QString& URL, const QString& DestinationURL, const QString& Depth, bool Overwrite) {
    FHTTP.DAVMove(URL, DestinationURL, Overwrite, Depth.toUtf8());
}

void TWebDAV::DoRequest(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                        QIODevice* Response, const QList<int>& Ignore, const THTTPHeaders& Headers) {
    FHTTP.DoRequest(Method, URL, Body, Response, Ignore, Headers);
}

std::unique_ptr<TIdWebDAV> TWebDAV::NewThreadClient() {
    auto client = std::make_unique<TIdWebDAV>(TIdWebDAV::TRole::Thread);
    THTTPClient& http = client->HTTP();
    // The settings of the main client are copied when the operation starts, so later changes reach
    // only workers started after them. The connection pool and the log hook are shared, not
    // copied.
    const THTTPClient& main = FHTTP.HTTP();
    http.UserAgent = main.UserAgent;
    http.Username = main.Username;
    http.Password = main.Password;
    http.CAFile = main.CAFile;
    http.ConnectTimeoutMs = main.ConnectTimeoutMs;
    http.ReadTimeoutMs = main.ReadTimeoutMs;
    client->LogHook = FLogHook;
    client->LogWanted = FHTTP.LogWanted;
    client->Connection = FHTTP.Connection;
    http.ConnectionPool = main.ConnectionPool;
    SetupHTTPClient(http, int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
    return client;
}

void TWebDAV::ShareConnections(std::shared_ptr<THTTPConnectionPool> Pool) {
    FHTTP.HTTP().ConnectionPool = std::move(Pool);
    // Needed with the pool: with the default "close" each connection would end after its request
    // and there would be nothing to share.
    FHTTP.Connection = QStringLiteral("keep-alive");
}

void TWebDAV::StartQueued() {
    std::lock_guard lock(FLock);
    // Runs after a node is queued and again after each operation, so the queue drains by itself.
    // All of it is under FLock, so two threads calling at once cannot go beyond FMaxThreads.
    while (!FOperationsQueue.empty() && FObjectsInProcess.size() < FMaxThreads) {
        TWDObject* node = FOperationsQueue.front();
        FOperationsQueue.pop_front();
        // Filled in when the operation starts, and only where the node has no handler of its own;
        // once filled in, it stays with the node even if the default changes.
        if (!node->OnStart) node->OnStart = OnStartDefault;
        if (!node->OnProgress) node->OnProgress = OnProgressDefault;
        if (!node->OnDone) node->OnDone = OnDoneDefault;
        std::unique_ptr<TWDWorker> worker;
        switch (node->FCurrentOperation) {
        case wdotDownload:
            worker = std::make_unique<TWDProgressThread>(node, this, false);
            break;
        case wdotUpload:
            worker = std::make_unique<TWDProgressThread>(node, this, true);
            break;
        case wdotDelete:
            worker = std::make_unique<TWDDeleteThread>(node, this);
            break;
        case wdotNone:
            continue;
        }
        FObjectsInProcess.push_back(node);
        node->FProgressThread = worker.get();
        // Counted before the thread exists, because a worker that ends at once, or one that could
        // not start, counts down in its destructor.
        ++FThreadCount;
        FCancelAllWaitEvent.Reset();
        TWDWorker::Start(std::move(worker));
    }
}

int TWebDAV::UndoneOperationsCount() const {
    std::lock_guard lock(FLock);
    // Leaves out operations whose done handler is still running; WaitUndone includes them.
    return int(FObjectsInProcess.size() + FOperationsQueue.size());
}

bool TWebDAV::WaitUndone(int Ms) {
    std::unique_lock lock(FLock);
    // Returns whether everything was done within Ms; a negative time counts as 0. It blocks
    // without handling UI events, unlike WaitEvent.
    return FUndoneChanged.wait_for(lock, std::chrono::milliseconds(std::max(Ms, 0)), [this] {
        return FObjectsInProcess.empty() && FOperationsQueue.empty() && FDoneRunning == 0;
    });
}

QString TWebDAV::TransferError() const {
    std::lock_guard lock(FLock);
    return FTransferError;
}

void TWebDAV::CancelAll() {
    {
        std::lock_guard lock(FLock);
        for (TWDObject* node : FOperationsQueue) {
            // Queued operations have no worker, so their done handlers are not called; a caller
            // waiting in Enqueue wakes up and raises "Cancelled".
            node->FErrorMessage = CancelledText;
            node->FCurrentOperation = wdotNone;
            node->FFileTransferWaitEvent.Set();
        }
        FOperationsQueue.clear();
        for (auto it = FObjectsInProcess.rbegin(); it != FObjectsInProcess.rend(); ++it)
            if ((*it)->FProgressThread && (*it)->FProgressThread->IsTransfer())
                (*it)->FProgressThread->Cancel();
    }
    // Waits until the last worker has counted itself out, deletions included, since those do not
    // stop on a cancel. FLock must be free meanwhile, as the workers need it to finish.
    WaitEvent(FCancelAllWaitEvent);
    // The last worker sets the event while it holds FLock. Taking the lock once more makes sure
    // that its destructor is through with this object before the caller may destroy it.
    std::lock_guard lock(FLock);
}

void TWebDAV::WaitEvent(const TWDEvent& Event) {
    if (!OnUIThread()) {
        Event.WaitFor(-1);
        return;
    }
    // The UI thread goes on handling events between waits of 10 ms, because a worker's handler may
    // itself be waiting for that thread. Other UI code can therefore run inside this call and
    // change the tree.
    while (!Event.WaitFor(10))
        QCoreApplication::processEvents();
}

void TWebDAV::EncryptStream(QIODevice& InStream, QIODevice& OutStream) {
    EncryptFileStream(EncryptionPassword(), InStream, OutStream);
}

std::function<bool()> TWebDAV::AskForPassword() {
    // An empty function when nobody listens, so there is no one to ask. Otherwise true means try
    // again, false that the user gave up.
    if (!OnWrongEncryptionPassword) return {};
    return [this] {
        bool cancel = false;
        OnWrongEncryptionPassword(this, cancel);
        return !cancel;
    };
}

bool TWebDAV::DecryptStream(QIODevice& InStream, QIODevice& OutStream) {
    // The password goes in as a function, not as a value, so that one the user sets in the handler
    // is read on the next try.
    return DecryptFileStream([this] { return EncryptionPassword(); }, AskForPassword(), InStream, OutStream);
}

bool TWebDAV::DecryptBytes(QByteArray& File, QIODevice& OutStream) {
    return DecryptFileBytes([this] { return EncryptionPassword(); }, AskForPassword(), File, OutStream);
}
