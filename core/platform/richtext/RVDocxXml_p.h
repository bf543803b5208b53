#pragma once
// The XML writer of the DOCX parts: the members of QXmlStreamWriter the
// writer uses, writing the same text, appended as UTF-8 straight into a byte
// array. A page of 40,000 paragraphs is some 17 MB of markup in a few
// million pieces; QXmlStreamWriter converts each piece on its own and hands
// it to its device (or, on a string, converts every piece of markup from
// UTF-8 first), which costs several times the writing itself.
//
// As QXmlStreamWriter: namespaces declared before an element are declared on
// it and hold until it ends; an element whose namespace has no declaration
// declares one with a made-up prefix ("n1", "n2", ...); an element ended
// without content is closed as an empty one; texts and attribute values
// escape '<', '>', '&' and '"', attribute values also tabs and line breaks;
// characters XML cannot hold are left out. No indenting.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace rvdocx {

class TDocxXml {
public:
    // Appends to Out, which holds whatever comes before the markup. Out has
    // its final size once the document is ended.
    explicit TDocxXml(QByteArray* Out) : FOut(*Out), FSize(Out->size()) { Grow(0); }
    // (Out may be shared by then: cut only when the document was not ended.)
    ~TDocxXml() {
        if (FOut.size() != FSize) FOut.resize(FSize);
    }
    TDocxXml(const TDocxXml&) = delete;
    TDocxXml& operator=(const TDocxXml&) = delete;

    void writeNamespace(const QString& Uri, const QString& Prefix) {
        FNamespaces.push_back({Uri, Prefix});
        if (FInStart) Declaration(FNamespaces.back());
    }
    void writeDefaultNamespace(const QString& Uri) { writeNamespace(Uri, QString()); }

    void writeStartElement(const QString& Ns, const QString& Name) { Start(Ns, Name); }
    void writeEmptyElement(const QString& Ns, const QString& Name) {
        Start(Ns, Name);
        FInEmpty = true;
    }
    void writeAttribute(const QString& QualifiedName, const QString& Value) {
        Put(' ');
        Ascii(QualifiedName);
        Put("=\"", 2);
        Escaped(Value, true);
        Put('"');
    }
    void writeAttribute(const QString& Ns, const QString& Name, const QString& Value) {
        AttributeStart(Ns, Name);
        Escaped(Value, true);
        Put('"');
    }
    // A whole number, as QString::number writes it.
    void writeAttribute(const QString& Ns, const QString& Name, qint64 Value) {
        AttributeStart(Ns, Name);
        char Digits[24];
        const auto End = std::to_chars(Digits, Digits + sizeof Digits, Value).ptr;
        Put(Digits, End - Digits);
        Put('"');
    }
    void writeCharacters(const QString& Text) {
        Finish();
        Escaped(Text, false);
    }
    void writeTextElement(const QString& Ns, const QString& Name, const QString& Text) {
        writeStartElement(Ns, Name);
        writeCharacters(Text);
        writeEndElement();
    }
    void writeEndElement() {
        if (FTags.empty()) return;
        if (FInStart && !FInEmpty) {
            // Nothing inside: closed as an empty element.
            Put("/>", 2);
            FInStart = false;
            FNamespaces.resize(FTags.back().Declared);
            FFirstNew = FNamespaces.size();
            FTags.pop_back();
            return;
        }
        Finish();
        if (FTags.empty()) return;
        const TTag Tag = FTags.back();
        FTags.pop_back();
        // The name as the start tag has it, copied from there.
        char* Dst = Room(Tag.Length + 3);
        Dst[0] = '<';
        Dst[1] = '/';
        std::memcpy(Dst + 2, FBuf + Tag.At, size_t(Tag.Length));
        Dst[Tag.Length + 2] = '>';
        FNamespaces.resize(Tag.Declared);
        FFirstNew = FNamespaces.size();
    }
    // Ends a start tag still open, as the next element or text would: what
    // is written from here on stands on its own.
    void closeStartTag() { Finish(); }
    // The bytes written so far, and those written from a count of them on.
    qsizetype written() const { return FSize; }
    QByteArray writtenFrom(qsizetype From) const { return QByteArray(FBuf + From, FSize - From); }
    // Markup written before (whole elements), again.
    void writeRaw(const QByteArray& Markup) {
        Finish();
        Put(Markup.constData(), Markup.size());
    }
    void writeEndDocument() {
        while (!FTags.empty()) writeEndElement();
        Put('\n');
        FOut.resize(FSize);
        Grow(0);
    }

private:
    // ' prefix:Name="' of an attribute in the namespace Ns.
    void AttributeStart(const QString& Ns, const QString& Name) {
        const TNamespace& N = FNamespaces[Find(Ns, true)];
        Put(' ');
        if (!N.Prefix.isEmpty()) {
            Ascii(N.Prefix);
            Put(':');
        }
        Ascii(Name);
        Put("=\"", 2);
    }
    struct TNamespace {
        QString Uri;
        QString Prefix;
    };
    struct TTag {
        qsizetype At;       // where the qualified name stands in the start tag
        qsizetype Length;
        size_t Declared;    // the declarations in force outside the element
    };

    QByteArray& FOut;
    qsizetype FSize;        // the bytes written; FOut is larger while writing
    char* FBuf = nullptr;   // FOut's bytes
    qsizetype FCapacity = 0;
    std::vector<TNamespace> FNamespaces;
    std::vector<TTag> FTags;
    size_t FFirstNew = 0;   // the declarations not yet written
    bool FInStart = false;
    bool FInEmpty = false;
    int FMadeUp = 0;

    // Room for N more bytes at the end of what is written.
    char* Room(qsizetype N) {
        if (FSize + N > FCapacity) Grow(N);
        char* At = FBuf + FSize;
        FSize += N;
        return At;
    }
    void Grow(qsizetype N) {
        if (N > 0) FOut.resize(std::max(FSize + N, qsizetype(2) * FOut.size() + 4096));
        FBuf = FOut.data();
        FCapacity = FOut.size();
    }
    void Put(char C) { *Room(1) = C; }
    void Put(const char* S, qsizetype N) { std::memcpy(Room(N), S, size_t(N)); }

    void Ascii(QStringView S) {
        for (const QChar C : S) {
            if (C.unicode() >= 0x80) {
                const QByteArray U = S.toUtf8();
                Put(U.constData(), U.size());
                return;
            }
        }
        char* Dst = Room(S.size());
        for (const QChar C : S) *Dst++ = char(C.unicode());
    }

    void Declaration(const TNamespace& N) {
        Put(" xmlns", 6);
        if (!N.Prefix.isEmpty()) {
            Put(':');
            Ascii(N.Prefix);
        }
        Put("=\"", 2);
        Ascii(N.Uri);
        Put('"');
    }

    // The declaration of Ns in force, the latest first; an attribute needs
    // one with a prefix. Without one, one is made up and declared.
    size_t Find(const QString& Ns, bool Prefixed) {
        for (size_t i = FNamespaces.size(); i-- > 0;) {
            const TNamespace& N = FNamespaces[i];
            if ((N.Uri.constData() == Ns.constData() || N.Uri == Ns) && (!Prefixed || !N.Prefix.isEmpty())) return i;
        }
        FNamespaces.push_back({Ns, QStringLiteral("n%1").arg(++FMadeUp)});
        if (FInStart) Declaration(FNamespaces.back());
        return FNamespaces.size() - 1;
    }

    // Ends a start tag still open before content.
    void Finish() {
        if (!FInStart) return;
        if (FInEmpty) {
            Put("/>", 2);
            FNamespaces.resize(FTags.back().Declared);
            FTags.pop_back();
            FInEmpty = false;
        } else {
            Put('>');
        }
        FInStart = false;
        FFirstNew = FNamespaces.size();
    }

    void Start(const QString& Ns, const QString& Name) {
        Finish();
        const size_t Declared = FFirstNew;
        const TNamespace& N = FNamespaces[Find(Ns, false)];
        Put('<');
        const qsizetype At = FSize;
        if (!N.Prefix.isEmpty()) {
            Ascii(N.Prefix);
            Put(':');
        }
        Ascii(Name);
        FTags.push_back({At, FSize - At, Declared});
        FInStart = true;
        for (size_t i = FFirstNew; i < FNamespaces.size(); ++i) Declaration(FNamespaces[i]);
        FFirstNew = FNamespaces.size();
    }

    // The text escaped: ASCII byte by byte; from the first other character
    // on, escaped as UTF-16 and converted once, as the stream writer does.
    void Escaped(QStringView S, bool Attribute) {
        const qsizetype N = S.size();
        const char16_t* P = S.utf16();
        for (qsizetype i = 0; i < N; ++i) {
            // A stretch of characters that stay as they are, in one step.
            qsizetype End = i;
            while (End < N && P[End] >= 0x20 && P[End] < 0x80 && P[End] != u'<' && P[End] != u'>' && P[End] != u'&' &&
                   P[End] != u'"')
                ++End;
            if (End > i) {
                char* Dst = Room(End - i);
                for (qsizetype k = i; k < End; ++k) *Dst++ = char(P[k]);
                i = End - 1;
                continue;
            }
            const char16_t C = P[i];
            switch (C) {
            case u'<': Put("&lt;", 4); break;
            case u'>': Put("&gt;", 4); break;
            case u'&': Put("&amp;", 5); break;
            case u'"': Put("&quot;", 6); break;
            case u'\t': if (Attribute) Put("&#9;", 4); else Put('\t'); break;
            case u'\n': if (Attribute) Put("&#10;", 5); else Put('\n'); break;
            case u'\r': if (Attribute) Put("&#13;", 5); else Put('\r'); break;
            default:
                if (C >= 0x80) {
                    const QByteArray U = EscapedRest(S.mid(i), Attribute).toUtf8();
                    Put(U.constData(), U.size());
                    return;
                }
                break;
            }
        }
    }

    static QString EscapedRest(QStringView S, bool Attribute) {
        QString Out;
        Out.reserve(S.size());
        for (const QChar Ch : S) {
            switch (Ch.unicode()) {
            case u'<': Out += QLatin1String("&lt;"); break;
            case u'>': Out += QLatin1String("&gt;"); break;
            case u'&': Out += QLatin1String("&amp;"); break;
            case u'"': Out += QLatin1String("&quot;"); break;
            case u'\t': if (Attribute) Out += QLatin1String("&#9;"); else Out += Ch; break;
            case u'\n': if (Attribute) Out += QLatin1String("&#10;"); else Out += Ch; break;
            case u'\r': if (Attribute) Out += QLatin1String("&#13;"); else Out += Ch; break;
            default:
                if (Ch.unicode() > 0x1f && Ch.unicode() < 0xFFFE) Out += Ch;
                break;
            }
        }
        return Out;
    }
};

} // namespace rvdocx
