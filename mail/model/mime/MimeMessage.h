#pragma once
// The parsed form of a raw MIME message: the top-level header lines kept as
// received and a flat list of parts in document order, each with its own
// header lines, raw (still encoded) body and the values read from its
// headers. Part 0 is the message itself; a part names its container by
// index. Writing the form back gives the raw bytes again, with CR LF line
// ends; a part whose body was replaced is written in its new encoding.
// Reading never fails: what cannot be read is kept as one plain part.
// GMime reads the structure and does the base64 and quoted-printable codings
// underneath; writing joins the kept lines itself, because GMime's writer
// makes delimiters and the blank lines around them afresh, and unchanged mail
// must come back byte for byte.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <vector>

enum class TMimePartType { mptText, mptAttachment, mptMultipart, mptMessage };

struct TMimePart {
    QByteArrayList Headers;
    // Raw body lines as received (transfer-encoded); empty for a container.
    QByteArrayList Body;
    // Lines before the first and after the last delimiter of a container.
    QByteArrayList Preamble;
    QByteArrayList Epilogue;
    int ParentIndex = -1;
    TMimePartType PartType = TMimePartType::mptText;
    // "type/subtype" lower-cased; "text/plain" when the header is missing.
    QString MediaType;
    QString ContentTypeValue; // the whole header value, decoded words kept raw
    QString CharSet;
    QString Boundary;
    QString Name;       // Content-Type name parameter, decoded
    QString FileName;   // Content-Disposition filename parameter, decoded
    QString ContentID;  // without angle brackets
    QString Disposition; // "inline", "attachment" or empty, lower-cased
    QString TransferEncoding; // lower-cased
    bool Closed = true; // a container whose closing delimiter was seen

    // The body with its transfer encoding removed.
    QByteArray Decoded() const;
    // The decoded body as text in the part's charset (or ForcedCharSet).
    QString Text(const QString& ForcedCharSet = QString()) const;
    // Replaces the body by Data in Encoding ("base64", "quoted-printable",
    // "7bit", "8bit"), rewriting the Content-Transfer-Encoding line.
    void SetDecoded(const QByteArray& Data, const QString& Encoding);
    // The first header of that name, unfolded; empty when absent.
    QByteArray RawHeader(const QByteArray& Name) const;
    // Replaces the first line of that name (and its continuation lines)
    // or appends one; an empty value removes it.
    void SetHeader(const QByteArray& Name, const QByteArray& Value);
    // Re-reads the values above from the header lines.
    void ReadHeaderValues();
};

class TMimeMessage {
public:
    static constexpr int MaxDepth = 32;

    static TMimeMessage Parse(const QByteArray& Raw);
    static TMimeMessage Parse(const QByteArrayList& Lines);

    std::vector<TMimePart>& Parts() { return FParts; }
    const std::vector<TMimePart>& Parts() const { return FParts; }
    TMimePart& Root() { return FParts.front(); }
    const TMimePart& Root() const { return FParts.front(); }
    // The parts directly inside Index.
    std::vector<int> Children(int Index) const;

    // Adds a part inside Parent (before the part Before of the same
    // container when it is one of them); returns its index.
    int AddPart(int Parent, const QByteArrayList& Headers, const QByteArrayList& Body, int Before = -1);
    // Removes the part with everything inside it; indexes are renumbered.
    void RemovePart(int Index);

    QByteArray Write() const;
    QByteArrayList WriteLines() const;

private:
    void WritePart(int Index, QByteArrayList& Out) const;

    std::vector<TMimePart> FParts;
};

// Transfer codings of bodies: decoding tolerates junk and missing padding;
// encoding writes lines of at most 76 characters.
QByteArray DecodeBase64Lines(const QByteArrayList& Lines);
QByteArray DecodeQuotedPrintable(const QByteArrayList& Lines);
QByteArrayList EncodeBase64Lines(const QByteArray& Data);
// The bytes EncodeBase64Lines(Data) takes written with a CR LF after every
// line, from the size of Data alone.
qint64 EncodedBase64LinesSize(qint64 DataSize);
QByteArrayList EncodeQuotedPrintableLines(const QByteArray& Data);
// A parameter of a structured header value with RFC 2231 continuations and
// charsets and RFC 2047 words decoded; empty when absent.
QString MimeHeaderParam(const QByteArray& HeaderValue, const QByteArray& Param);
// Lines split at CR LF, lone CR or lone LF (NUL bytes kept).
QByteArrayList SplitRawLines(const QByteArray& Raw);
