/*
 * Splits a raw message at its first empty line, parses the header block into fields, rewrites
 * those that need encoding or folding, and puts the body back unchanged. CompleteOutgoingHeaders
 * drives this: one pass over the fields finds out what is missing, a second writes them in their
 * old order, and the added lines follow at the end. Address headers are encoded name by name,
 * other free text as a whole. Folding comes after encoding, because the blanks between encoded
 * words are the places where a long value can be broken. No state is kept between calls.
 */
#include "mail/transfer/OutgoingHeaders.h"

#include "core/utils/MailHeaders.h"
#include "mail/model/RawHeaderEncoding.h"
#include "mail/model/mime/MimeHeaderCoder.h"

#include <QUrl>
#include <QUuid>

namespace {

// UTF-8 bytes per encoded word: 48 Base64 characters, 60 with the frame, so
// that "Subject: " and one word fit a line of 78.
constexpr qsizetype OutgoingWordBytes = 36;

// One header field held twice: Value is the text that gets decoded and encoded again, Lines lets a
// field that needs no change go out with its own folding.
struct TOutgoingField {
    QByteArray Name;     // as written
    QByteArray Value;    // unfolded (line ends removed, blanks kept)
    QByteArrayList Lines; // the lines as they came
};

bool OutgoingIsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The cast matters where char is signed: byte 0xC3 is negative there and would not compare as 0x80
// or more.
bool OutgoingHas8Bit(const QByteArray& Text) {
    for (char c : Text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Expects a trimmed, lower-case name. These headers are encoded per display name, since one
// encoded word over the whole value would hide the addresses and commas from a mail server.
bool OutgoingIsAddressHeader(const QByteArray& Lower) {
    static const char* const names[] = {"from", "to", "cc", "bcc", "reply-to", "sender", "resent-from", "resent-to",
                                        "resent-cc", "resent-sender", "disposition-notification-to",
                                        "return-receipt-to", "mail-followup-to", "mail-reply-to"};
    for (const char* n : names)
        if (Lower == n) return true;
    return false;
}

// Structured headers whose syntax an encoded word would break: their 8-bit
// bytes are left to the writer that made them.
bool OutgoingIsStructured(const QByteArray& Lower) {
    // The prefix covers the whole family, such as Content-Type and Content-Disposition. A field
    // matched here is not encoded, but it is still refolded when one of its lines is too long.
    return Lower.startsWith("content-") || Lower == "message-id" || Lower == "in-reply-to" ||
           Lower == "references" || Lower == "date" || Lower == "mime-version" || Lower == "received" ||
           Lower == "return-path";
}

QString OutgoingText(const QByteArray& Value) {
    bool high = false;
    // UTF-8 has to be tried first, because Latin-1 accepts every byte sequence: C3 A9 would then
    // read as two characters instead of one.
    if (IsValidUTF8(Value, high)) return QString::fromUtf8(Value);
    // Not UTF-8: the single-byte set most such writers used.
    return QString::fromLatin1(Value);
}

// True when Name holds a character with a meaning of its own in address syntax. Unquoted, a comma
// would split one name into two list entries.
bool OutgoingNeedsQuotes(const QString& Name) {
    for (QChar c : Name)
        if (QStringLiteral("()<>[]:;@\\,.\"").contains(c)) return true;
    return false;
}

QByteArray OutgoingAddressList(const QString& Text) {
    QByteArrayList parts;
    for (TEMailAddressItem a : ParseEMailAddressList(Text)) {
        QByteArray name;
        // Words that are already encoded are decoded first, so that the name is encoded once and
        // not wrapped a second time.
        if (a.Name.contains(QLatin1String("=?"))) a.Name = DecodeHeaderWords(a.Name.toUtf8());
        if (!a.Name.isEmpty()) {
            bool ascii = true;
            for (QChar c : a.Name) ascii = ascii && c.unicode() < 128;
            if (!ascii) {
                // An encoded word goes out without quotes, because readers do not decode one
                // inside a quoted string.
                name = EncodeOutgoingWords(a.Name);
            } else if (OutgoingNeedsQuotes(a.Name)) {
                QString quoted = a.Name;
                // Backslashes are doubled before quotes are escaped; the other way round, the
                // backslashes added for the quotes would be doubled too. The name A "B", C becomes
                // "A \"B\", C".
                quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
                name = '"' + quoted.toUtf8() + '"';
            } else {
                name = a.Name.toUtf8();
            }
        }
        if (a.Address.isEmpty()) parts.append(name);
        else if (name.isEmpty()) parts.append(a.Address.toUtf8());
        else parts.append(name + " <" + a.Address.toUtf8() + '>');
    }
    return parts.join(", ");
}

// Takes the domain of the first address in the first From field. When that field yields none, the
// search stops there and "localhost" is used; later From fields are not tried.
QByteArray OutgoingMessageIdDomain(const QList<TOutgoingField>& Fields) {
    for (const TOutgoingField& f : Fields) {
        if (f.Name.trimmed().toLower() != "from") continue;
        const TEMailAddressList list = ParseEMailAddressList(OutgoingText(f.Value));
        if (list.isEmpty()) break;
        const QString address = list.first().Address;
        // The last "@" counts, since a quoted local part may contain one itself.
        const qsizetype at = address.lastIndexOf(u'@');
        if (at < 0) break;
        const QString domain = address.mid(at + 1).trimmed();
        if (domain.isEmpty()) break;
        if (domain.startsWith(u'[')) return domain.toLatin1();
        // toAce gives an empty result for a name it cannot convert, which leads to the fallback.
        const QByteArray ace = QUrl::toAce(domain);
        if (!ace.isEmpty()) return ace;
        break;
    }
    return QByteArrayLiteral("localhost");
}

} // namespace

QByteArray EncodeOutgoingWords(const QString& Text) {
    bool ascii = true;
    // Control characters other than tab also force encoding, so a CR or LF inside Text cannot end
    // the header line early.
    for (QChar c : Text) ascii = ascii && c.unicode() < 128 && (c.unicode() >= 32 || c == u'\t');
    // Plain text that contains "=?" is encoded as well; otherwise a reader could take it for an
    // encoded word and decode it.
    if (ascii && !Text.contains(QLatin1String("=?"))) return Text.toUtf8();
    QByteArrayList words;
    QByteArray chunk;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        QString one(Text[i]);
        // A surrogate pair is taken as one unit: halves converted separately would not give valid
        // UTF-8, and a character must not be divided between two words.
        if (Text[i].isHighSurrogate() && i + 1 < Text.size()) one += Text[++i];
        const QByteArray bytes = one.toUtf8();
        // The word is closed before it would pass the limit. Twenty characters of two bytes each
        // give one word of 18 (36 bytes) and a second of 2.
        if (chunk.size() + bytes.size() > OutgoingWordBytes) {
            words.append(EncodeWordUTF8(chunk));
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty()) words.append(EncodeWordUTF8(chunk));
    // Blanks between adjacent encoded words are dropped by the reader.
    return words.join(' ');
}

// Works through Line from start, emitting one piece per round. A fold inserts CR LF in front of an
// existing blank and keeps that blank, so removing the line ends gives Line back exactly.
QByteArray FoldHeaderLine(const QByteArray& Line, int Width) {
    QByteArray out;
    qsizetype start = 0;
    while (Line.size() - start > Width) {
        // The last blank within the width that leaves text before it on
        // the line; else the first one after it.
        // Never right after the field's colon: a value that begins on the
        // next line reads with a leading blank.
        const qsizetype from = start == 0 ? Line.indexOf(':') + 1 : start;
        // Tells whether the piece up to this blank would hold visible text. Without it, the blank
        // that opens a continuation line could be chosen again and the loop would not advance.
        auto textBefore = [&](qsizetype at) {
            for (qsizetype k = from; k < at; ++k)
                if (!OutgoingIsBlank(Line[k])) return true;
            return false;
        };
        qsizetype cut = -1;
        // The search starts at start + Width, because a blank exactly there leaves a piece of
        // Width characters, which still fits.
        for (qsizetype i = start + Width; i > start; --i)
            if (OutgoingIsBlank(Line[i]) && textBefore(i)) {
                cut = i;
                break;
            }
        // No blank within the width, as with one very long token: the piece runs over the width up
        // to the next usable blank.
        if (cut < 0)
            for (qsizetype i = start + Width + 1; i < Line.size(); ++i)
                if (OutgoingIsBlank(Line[i]) && textBefore(i)) {
                    cut = i;
                    break;
                }
        // A line folded there would hold blanks only.
        if (cut < 0 || cut + 1 >= Line.size()) break;
        bool restBlank = true;
        for (qsizetype k = cut; k < Line.size() && restBlank; ++k) restBlank = OutgoingIsBlank(Line[k]);
        if (restBlank) break;
        out += Line.mid(start, cut - start);
        out += "\r\n";
        // The next piece begins with the blank itself, which is what marks it as a continuation
        // line.
        start = cut;
    }
    out += Line.mid(start);
    return out;
}

TOutgoingMessage CompleteOutgoingHeaders(const QByteArray& Raw, const QDateTime& Now, bool DropBcc,
                                         const QByteArray& MailAgent) {
    qsizetype end = Raw.indexOf("\r\n\r\n");
    qsizetype sep = 4;
    const qsizetype lfEnd = Raw.indexOf("\n\n");
    // The earlier of the two separators ends the header block. A message with LF line ends may
    // have CR LF pairs in its body, and those must not be taken for the end of its headers. With
    // neither present, end stays negative and all of Raw is header.
    if (end < 0 || (lfEnd >= 0 && lfEnd < end)) {
        end = lfEnd;
        sep = 2;
    }
    const QByteArray head = end < 0 ? Raw : Raw.left(end);
    const QByteArray body = end < 0 ? QByteArray() : Raw.mid(end + sep);

    QList<TOutgoingField> fields;
    for (QByteArray line : head.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // A line that starts with a blank continues the field before it. "Subject: a" followed by
        // " b" gives the Value " a b".
        if (OutgoingIsBlank(line[0]) && !fields.isEmpty()) {
            fields.last().Value += line;
            fields.last().Lines.append(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        TOutgoingField f;
        f.Name = colon < 0 ? line : line.left(colon);
        f.Value = colon < 0 ? QByteArray() : line.mid(colon + 1);
        f.Lines.append(line);
        fields.append(f);
    }

    bool hasDate = false, hasId = false, hasAgent = false;
    for (const TOutgoingField& f : fields) {
        const QByteArray lower = f.Name.trimmed().toLower();
        // A Date or Message-ID with an empty value counts as missing, whereas an X-Mailer line
        // counts as present even when it is empty.
        hasDate = hasDate || (lower == "date" && !f.Value.trimmed().isEmpty());
        hasId = hasId || (lower == "message-id" && !f.Value.trimmed().isEmpty());
        hasAgent = hasAgent || lower == "x-mailer";
    }

    TOutgoingMessage result;
    QByteArrayList lines;
    for (const TOutgoingField& f : fields) {
        const QByteArray lower = f.Name.trimmed().toLower();
        if (DropBcc && lower == "bcc") continue;
        // An empty Date or Message-ID is replaced below.
        if ((lower == "date" || lower == "message-id") && f.Value.trimmed().isEmpty()) continue;
        bool tooLong = false;
        // Measured on the lines as they came, so a long value that is already folded well is not
        // touched.
        for (const QByteArray& l : f.Lines) tooLong = tooLong || l.size() > 78;
        const bool structured = OutgoingIsStructured(lower);
        const bool eightBit = OutgoingHas8Bit(f.Value) && !structured;
        // An acceptable field keeps its folding and its spelling; just its line ends become CR LF.
        if (!tooLong && !eightBit) {
            lines.append(f.Lines.join("\r\n"));
            continue;
        }
        QByteArray value = f.Value;
        // Raw 8-bit text is encoded; encoded words too long to fold between
        // (another writer's) are written again in shorter ones.
        if (eightBit || (!structured && f.Value.contains("=?"))) {
            if (OutgoingIsAddressHeader(lower))
                value = ' ' + OutgoingAddressList(OutgoingText(f.Value).trimmed());
            else
                value = ' ' + EncodeOutgoingWords(DecodeHeaderWords(f.Value.trimmed(), QStringLiteral("ISO-8859-1")));
        }
        // Value begins with the blank after the colon, either the field's own or the one put in
        // above, so none is added here. A long field without 8-bit text or encoded words is folded
        // without other changes.
        lines.append(FoldHeaderLine(f.Name + ':' + value));
    }
    if (!hasDate) result.Added.append("Date: " + Now.toString(Qt::RFC2822Date).toLatin1());
    if (!hasId) {
        // Id128 is the form of 32 hexadecimal digits without braces or hyphens, which needs no
        // quoting to the left of the "@".
        const QByteArray local = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
        result.Added.append("Message-ID: <" + local + '@' + OutgoingMessageIdDomain(fields) + '>');
    }
    for (const QByteArray& added : result.Added) lines.append(added);
    // The agent line is not put into Added, which lists just the Date and Message-ID lines.
    if (!hasAgent && !MailAgent.isEmpty()) lines.append(FoldHeaderLine("X-Mailer: " + MailAgent));
    result.Message = lines.join("\r\n");
    result.Message += "\r\n\r\n";
    result.Message += body;
    return result;
}
