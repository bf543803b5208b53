/*
 * Turns raw mail into a flat vector of parts linked by ParentIndex and joins that vector into
 * lines again. Text that opens with a header line goes through GMimeReadParts; other text becomes
 * a single plain part. The typed values of a part are a cache over its Headers: ReadHeaderValues
 * fills them and SetHeader refreshes them, so code that edits Headers directly must call
 * ReadHeaderValues itself. Writing recurses from part 0 through Children and relies on the vector
 * standing in document order, with a container before its contents. AddPart and RemovePart keep
 * that order by renumbering the parent indexes.
 */
#include "mail/model/mime/MimeMessage.h"

#include "core/utils/MailHeaders.h"
#include "mail/model/mime/MimeGMime_p.h"
#include "mail/model/mime/MimeHeaderCoder.h"

#include <QMap>
#include <functional>

namespace {

// The name before the colon must be printable ASCII without blanks, so "Subject: x" passes, while
// "Subject : x" and a line such as "From me 10:00" do not.
bool MimeIsHeaderLine(const QByteArray& L) {
    if (L.isEmpty()) return false;
    const qsizetype colon = L.indexOf(':');
    // Catches both a missing colon (-1) and a colon in first place, which would leave an empty
    // name.
    if (colon <= 0) return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const uchar c = uchar(L[i]);
        if (c <= 32 || c >= 127) return false;
    }
    return true;
}

bool MimeIsContinuation(const QByteArray& L) {
    return !L.isEmpty() && (L[0] == ' ' || L[0] == '\t');
}

// Leading blanks stay, since they belong to the text; trimmed() would remove them as well.
QByteArray MimeTrimRight(const QByteArray& L) {
    qsizetype n = L.size();
    while (n > 0 && (L[n - 1] == ' ' || L[n - 1] == '\t')) --n;
    return L.left(n);
}

// -1 marks a character that is no hex digit, so that callers can tell it from the digit 0.
int MimeHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The parameters of a structured value, split at ";" outside quotes.
QList<QByteArray> MimeSplitParams(const QByteArray& V) {
    // The list holds at least one entry, even for an empty value, so entry 0 can stand for the
    // value itself. For example, attachment; filename="a;b" gives "attachment" and filename="a;b",
    // the quotes still in place for MimeUnquote.
    QList<QByteArray> out;
    QByteArray cur;
    bool quoted = false;
    for (qsizetype i = 0; i < V.size(); ++i) {
        const char c = V[i];
        if (c == '"') quoted = !quoted;
        // An escaped pair is copied whole, so that \" does not end the quoted text; the backslash
        // is taken out later by MimeUnquote.
        if (c == '\\' && quoted && i + 1 < V.size()) {
            cur += c;
            cur += V[++i];
            continue;
        }
        if (c == ';' && !quoted) {
            out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last entry has no ";" after it. A value that ends in ";" yields an empty entry here,
    // which MimeParamOf passes over because it has no "=".
    out << cur.trimmed();
    return out;
}

QByteArray MimeUnquote(QByteArray V) {
    V = V.trimmed();
    // Without a quote at both ends the text is returned trimmed, its backslashes untouched.
    if (V.size() >= 2 && V.startsWith('"') && V.endsWith('"')) {
        V = V.mid(1, V.size() - 2);
        QByteArray r;
        for (qsizetype i = 0; i < V.size(); ++i) {
            // A backslash in last place has nothing to escape and is kept as a character.
            if (V[i] == '\\' && i + 1 < V.size()) ++i;
            r += V[i];
        }
        return r;
    }
    return V;
}

QByteArray MimePercentDecode(const QByteArray& V) {
    QByteArray r;
    for (qsizetype i = 0; i < V.size(); ++i) {
        // A "%" without two hex digits after it stands for itself: "a%20b" becomes "a b", while
        // "100%" and "%zz" pass unchanged.
        if (V[i] == '%' && i + 2 < V.size()) {
            const int h = MimeHexValue(V[i + 1]), l = MimeHexValue(V[i + 2]);
            if (h >= 0 && l >= 0) {
                r += char(h * 16 + l);
                i += 2;
                continue;
            }
        }
        r += V[i];
    }
    return r;
}

} // namespace

QByteArrayList SplitRawLines(const QByteArray& Raw) {
    QByteArrayList out;
    qsizetype start = 0;
    const qsizetype n = Raw.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = Raw[i];
        // CR LF counts as one line end, a lone CR or LF as one each: "a\r\n\r\nb" gives "a", ""
        // and "b".
        if (c == '\r' || c == '\n') {
            out << Raw.mid(start, i - start);
            if (c == '\r' && i + 1 < n && Raw[i + 1] == '\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    // No empty entry follows a final line end, so "a\n" and "a" both give the single line "a";
    // empty input gives an empty list.
    if (start < n) out << Raw.mid(start);
    return out;
}

QByteArray DecodeBase64Lines(const QByteArrayList& Lines) {
    qsizetype n = 0;
    for (const QByteArray& l : Lines) n += l.size();
    // The characters of all lines are gathered into one run, because a group of four may cross a
    // line end. The 3 spare bytes leave room for the padding added below.
    QByteArray clean(n + 3, Qt::Uninitialized);
    char* out = clean.data();
    for (const QByteArray& l : Lines)
        for (const char c : l)
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
                *out++ = c;
    qsizetype size = out - clean.data();
    // Padding and junk are dropped; a trailing lone sextet carries no byte,
    // and a short last group is padded so that its bytes are not lost.
    if (size % 4 == 1) --size;
    while (size % 4 != 0) clean[size++] = '=';
    // Cuts off the uninitialized rest of the buffer. "QUI" is padded to "QUI=" and yields "AB";
    // "QUJDR" loses its fifth character and yields "ABC".
    clean.truncate(size);
    return GMimeDecode(TGMimeCoding::Base64, clean);
}

QByteArray DecodeQuotedPrintable(const QByteArrayList& Lines) {
    // Blanks at a line end were added in transport and do not belong to the
    // text.
    QByteArray in;
    // The line ends go back in before decoding, since a "=" at a line end marks a soft break only
    // when the line end follows it directly. That is also why the blanks have to go first.
    for (qsizetype li = 0; li < Lines.size(); ++li) {
        if (li > 0) in += "\r\n";
        in += MimeTrimRight(Lines[li]);
    }
    return GMimeDecode(TGMimeCoding::QuotedPrintable, in);
}

namespace {

QByteArrayList MimeEncodedLines(const QByteArray& Encoded) {
    QByteArrayList out = Encoded.split('\n');
    // Splitting at a final LF leaves an empty piece that is no line of the encoded text. Empty
    // output without an LF still gives one empty line.
    if (Encoded.endsWith('\n')) out.removeLast();
    return out;
}

} // namespace

QByteArrayList EncodeBase64Lines(const QByteArray& Data) {
    return MimeEncodedLines(GMimeEncode(TGMimeCoding::Base64, Data));
}

qint64 EncodedBase64LinesSize(qint64 DataSize) {
    // 4 characters for every 3 bytes begun, in lines of 76; no data is one
    // empty line.
    const qint64 chars = (qMax<qint64>(DataSize, 0) + 2) / 3 * 4;
    // 100 bytes make 136 characters in 2 lines, so 140 bytes with the line ends; 57 bytes fill one
    // line exactly and make 78; no data makes 2. The result has to follow EncodeBase64Lines if its
    // line length ever changes.
    const qint64 lines = qMax<qint64>((chars + 75) / 76, 1);
    return chars + 2 * lines;
}

QByteArrayList EncodeQuotedPrintableLines(const QByteArray& Data) {
    QByteArrayList out = MimeEncodedLines(GMimeEncode(TGMimeCoding::QuotedPrintable, Data));
    // A last line end of the data is a line of its own when written back.
    if (Data.endsWith('\n') || Data.endsWith('\r')) out << QByteArray();
    return out;
}

namespace {

// A parameter out of a value already split at its ";" (the first entry is
// the value itself).
QString MimeParamOf(const QList<QByteArray>& params, const QByteArray& Param) {
    // Handles three spellings: name=, name*= and numbered sections such as name*0= or name*1*=. A
    // section, once found, wins over the plain form, wherever the two stand in the header.
    const QByteArray want = Param.toLower();
    QByteArray plain;
    bool havePlain = false;
    QMap<int, QPair<QByteArray, bool>> sections; // number -> (value, extended)
    for (qsizetype k = 1; k < params.size(); ++k) {
        const QByteArray& p = params[k];
        const qsizetype eq = p.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray name = p.left(eq).trimmed().toLower();
        const QByteArray value = p.mid(eq + 1).trimmed();
        if (name == want) {
            // The first plain value counts and later duplicates are ignored.
            if (!havePlain) plain = MimeUnquote(value);
            havePlain = true;
            continue;
        }
        if (!name.startsWith(want + '*')) continue;
        // What follows the first "*" is the section number, with a second "*" if that section is
        // percent-encoded: "name*1*" leaves "1*", so number 1, extended.
        QByteArray rest = name.mid(want.size() + 1);
        bool ext = false;
        if (rest.endsWith('*')) {
            ext = true;
            rest.chop(1);
        }
        int number = 0;
        if (!rest.isEmpty()) {
            bool ok = false;
            number = rest.toInt(&ok);
            if (!ok || number < 0 || number > 999) continue;
        } else {
            ext = true; // "name*=" is the extended form
        }
        // The map sorts by number, so sections may arrive in any order; a repeated number replaces
        // the earlier one. "name*" has no number and shares 0 with "name*0". An extended value
        // stays quoted until the charset prefix has been taken off.
        sections.insert(number, {ext ? value : MimeUnquote(value), ext});
    }
    if (!sections.isEmpty()) {
        QString charset;
        QByteArray bytes;
        for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
            QByteArray v = it.value().first;
            if (it.value().second) {
                // The charset'language' prefix stands in the first section alone. From
                // UTF-8''a%20b the charset is "UTF-8", the language is dropped and "a%20b"
                // remains; without two apostrophes the whole value is kept as text.
                if (it.key() == 0) {
                    const qsizetype a = v.indexOf('\'');
                    const qsizetype b = a >= 0 ? v.indexOf('\'', a + 1) : -1;
                    if (b > a) {
                        charset = QString::fromLatin1(v.left(a));
                        v = v.mid(b + 1);
                    }
                }
                bytes += MimePercentDecode(MimeUnquote(v));
            } else {
                bytes += v;
            }
        }
        // The charset is applied to the joined bytes, not to each section, because a multi-byte
        // character may be split between two sections.
        return charset.isEmpty() ? DecodeHeaderWords(bytes) : MimeDecodeCharSet(charset, bytes);
    }
    return havePlain ? DecodeHeaderWords(plain) : QString();
}

} // namespace

QString MimeHeaderParam(const QByteArray& HeaderValue, const QByteArray& Param) {
    return MimeParamOf(MimeSplitParams(HeaderValue), Param);
}

// ---- parts --------------------------------------------------------------

QByteArray TMimePart::RawHeader(const QByteArray& Name) const {
    return RawHeaderValue(Name, Headers);
}

void TMimePart::SetHeader(const QByteArray& Name, const QByteArray& Value) {
    // The colon is part of the comparison, so that setting "Content-Type" does not touch a longer
    // name that begins the same way.
    const QByteArray prefix = Name + ':';
    // The values read from the headers come from these four alone; any
    // other header (a one-line value) leaves them as they are.
    bool reread = Value.contains('\r') || Value.contains('\n');
    for (const char* read : {"content-type", "content-disposition", "content-id", "content-transfer-encoding"})
        reread = reread || Name.compare(read, Qt::CaseInsensitive) == 0;
    for (qsizetype i = 0; i < Headers.size(); ++i) {
        const QByteArray& line = Headers[i];
        if (line.size() < prefix.size() || qstrnicmp(line.constData(), prefix.constData(), prefix.size()) != 0)
            continue;
        // The folded lines of the old value go with it; left behind, they would continue whichever
        // header comes before them.
        qsizetype j = i + 1;
        while (j < Headers.size() && MimeIsContinuation(Headers[j])) ++j;
        Headers.remove(i, j - i);
        // The new line takes the old one's place, which keeps the header order. Later headers of
        // the same name are not touched, since the method returns after the first match.
        if (!Value.isEmpty()) Headers.insert(i, Name + ": " + Value);
        if (reread) ReadHeaderValues();
        return;
    }
    if (!Value.isEmpty()) Headers << Name + ": " + Value;
    if (reread) ReadHeaderValues();
}

void TMimePart::ReadHeaderValues() {
    // The results are read by position, v[0] to v[3], so the order of names here and the indexes
    // below belong together.
    const QByteArrayList v = RawHeaderValues({"content-type", "content-disposition", "content-id",
                                              "content-transfer-encoding"},
                                             Headers);
    const QByteArray& ct = v[0];
    ContentTypeValue = QString::fromLatin1(ct);
    // Each value is split once for all the parameters read from it.
    const QList<QByteArray> ctParams = MimeSplitParams(ct);
    const QByteArray media = ctParams.value(0).trimmed().toLower();
    MediaType = media.contains('/') ? QString::fromLatin1(media) : QStringLiteral("text/plain");
    CharSet = MimeParamOf(ctParams, "charset");
    Boundary = MimeParamOf(ctParams, "boundary");
    Name = MimeParamOf(ctParams, "name");
    const QList<QByteArray> cdParams = MimeSplitParams(v[1]);
    Disposition = QString::fromLatin1(cdParams.value(0).trimmed().toLower());
    FileName = MimeParamOf(cdParams, "filename");
    ContentID = StripAngleBrackets(QString::fromLatin1(v[2].trimmed()));
    TransferEncoding = QString::fromLatin1(v[3].trimmed().toLower());
    // The order of the tests decides: an attached message/rfc822 stays mptMessage, whatever its
    // disposition. A text/plain part with disposition "attachment" becomes mptAttachment, and so
    // does an inline image/png.
    if (MediaType.startsWith(QLatin1String("multipart/")))
        PartType = TMimePartType::mptMultipart;
    else if (MediaType == QLatin1String("message/rfc822"))
        PartType = TMimePartType::mptMessage;
    else if (Disposition == QLatin1String("attachment") || !MediaType.startsWith(QLatin1String("text/")))
        PartType = TMimePartType::mptAttachment;
    else
        PartType = TMimePartType::mptText;
}

QByteArray TMimePart::Decoded() const {
    if (TransferEncoding == QLatin1String("base64")) return DecodeBase64Lines(Body);
    if (TransferEncoding == QLatin1String("quoted-printable")) return DecodeQuotedPrintable(Body);
    // Any other encoding, known or not, leaves the lines as they are. They are joined with CR LF
    // whatever line end they came with, and none follows the last line.
    return Body.join("\r\n");
}

QString TMimePart::Text(const QString& ForcedCharSet) const {
    return MimeDecodeCharSet(ForcedCharSet.isEmpty() ? CharSet : ForcedCharSet, Decoded());
}

void TMimePart::SetDecoded(const QByteArray& Data, const QString& Encoding) {
    const QString enc = Encoding.toLower();
    if (enc == QLatin1String("base64"))
        Body = EncodeBase64Lines(Data);
    else if (enc == QLatin1String("quoted-printable"))
        Body = EncodeQuotedPrintableLines(Data);
    else
        Body = SplitRawLines(Data);
    // Comes after the body is replaced and re-reads TransferEncoding through SetHeader, so that
    // Decoded undoes the coding just applied. An empty Encoding removes the header line.
    SetHeader("Content-Transfer-Encoding", enc.toLatin1());
}

// ---- message ------------------------------------------------------------

TMimeMessage TMimeMessage::Parse(const QByteArray& Raw) {
    return Parse(SplitRawLines(Raw));
}

TMimeMessage TMimeMessage::Parse(const QByteArrayList& Lines) {
    TMimeMessage m;
    if (Lines.isEmpty() || !MimeIsHeaderLine(Lines.front())) {
        // Text without a header block is one plain part; an empty first
        // line is the separator of an empty header block.
        TMimePart whole;
        // WritePart puts an empty line after the headers, even when there are none; keeping the
        // separator in the body would write it twice.
        whole.Body = !Lines.isEmpty() && Lines.front().isEmpty() ? Lines.mid(1) : Lines;
        whole.ReadHeaderValues();
        m.FParts.push_back(std::move(whole));
        return m;
    }
    GMimeReadParts(Lines, MaxDepth, m.FParts);
    return m;
}

// Scans the whole vector, so the result is in document order, which WritePart needs. Index -1
// finds the root.
std::vector<int> TMimeMessage::Children(int Index) const {
    std::vector<int> out;
    for (size_t i = 0; i < FParts.size(); ++i)
        if (FParts[i].ParentIndex == Index) out.push_back(int(i));
    return out;
}

int TMimeMessage::AddPart(int Parent, const QByteArrayList& Headers, const QByteArrayList& Body, int Before) {
    TMimePart p;
    p.Headers = Headers;
    p.Body = Body;
    p.ParentIndex = Parent;
    p.ReadHeaderValues();
    // Document order: after the last descendant of Parent, or at Before.
    size_t at = FParts.size();
    if (Before > 0 && size_t(Before) < FParts.size()) {
        at = size_t(Before);
    } else {
        std::function<bool(int, int)> inside = [&](int i, int anc) {
            for (int q = FParts[size_t(i)].ParentIndex; q >= 0; q = FParts[size_t(q)].ParentIndex)
                if (q == anc) return true;
            return false;
        };
        // With 1 in 0, 2 and 3 in 1, and 4 in 0, adding to part 1 starts at 2, passes 2 and 3, and
        // stops at 4. The new part becomes 4 and the old 4 becomes 5.
        at = size_t(Parent) + 1;
        while (at < FParts.size() && inside(int(at), Parent)) ++at;
    }
    // Parents at or behind the insertion point move up by one. The new part is not in the vector
    // yet, so its own ParentIndex is left alone.
    for (TMimePart& q : FParts)
        if (q.ParentIndex >= int(at)) ++q.ParentIndex;
    // Inserting may move the whole vector, so references and pointers into Parts() taken earlier
    // are no longer valid.
    FParts.insert(FParts.begin() + qsizetype(at), std::move(p));
    return int(at);
}

void TMimeMessage::RemovePart(int Index) {
    // The root cannot be removed; an index out of range is ignored.
    if (Index <= 0 || size_t(Index) >= FParts.size()) return;
    size_t end = size_t(Index) + 1;
    auto inside = [&](size_t i) {
        for (int q = FParts[i].ParentIndex; q >= 0; q = FParts[size_t(q)].ParentIndex)
            if (q == Index) return true;
        return false;
    };
    while (end < FParts.size() && inside(end)) ++end;
    // The descendants follow the part directly, so one range covers them all. With 1 in 0, 2 and 3
    // in 1, and 4 in 0, removing 1 erases 1 to 3, and the old 4 becomes 1.
    const int removed = int(end) - Index;
    FParts.erase(FParts.begin() + Index, FParts.begin() + qsizetype(end));
    for (TMimePart& q : FParts)
        if (q.ParentIndex > Index) q.ParentIndex -= removed;
}

void TMimeMessage::WritePart(int Index, QByteArrayList& Out) const {
    const TMimePart& p = FParts[size_t(Index)];
    Out += p.Headers;
    Out << QByteArray();
    const std::vector<int> kids = Children(Index);
    // A multipart with children is put together from them; any other part is written from its
    // Body, so a changed Body takes effect there.
    if (p.PartType != TMimePartType::mptMultipart || kids.empty()) {
        Out += p.Body;
        return;
    }
    const QByteArray open = "--" + p.Boundary.toLatin1();
    Out += p.Preamble;
    for (int k : kids) {
        Out << open;
        WritePart(k, Out);
    }
    Out << open + "--";
    Out += p.Epilogue;
}

QByteArrayList TMimeMessage::WriteLines() const {
    QByteArrayList out;
    if (!FParts.empty()) WritePart(0, out);
    return out;
}

// The last line gets a CR LF too, which is the way EncodedBase64LinesSize counts.
QByteArray TMimeMessage::Write() const {
    QByteArray out;
    for (const QByteArray& l : WriteLines()) out += l + "\r\n";
    return out;
}
