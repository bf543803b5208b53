/*
 * Converts header text between Unicode and header bytes. DecodeHeaderWords walks a raw value,
 * replaces the encoded words by their text and decodes the bytes between them; EncodeHeaderWords
 * goes the other way and splits the text into Base64 words. Both rely on one character set lookup:
 * the registered coder if it handles the name, then UTF-8, then iconv, with UTF-8 again for a name
 * that is not known.
 */
#include "mail/model/mime/MimeHeaderCoder.h"

#include "core/utils/CharSets.h"
#include "mail/model/RawHeaderEncoding.h"

#include <atomic>

namespace {

// Not owned: nothing here deletes the coder, so it must stay alive while it is registered. Null
// means none is set.
std::atomic<TMimeHeaderCoder*> MimeRegisteredCoder{nullptr};

// A name that normalizes to nothing counts as UTF-8.
bool MimeIsUTF8Name(const QString& CharSet) {
    const QString r = NormalizeCharSetName(CharSet);
    return r.isEmpty() || r == QLatin1String("UTF8");
}

// One encoded word at Pos ("=?cs?e?text?="); false when the text there is
// not one.
bool MimeReadEncodedWord(const QByteArray& V, qsizetype Pos, qsizetype& End, QString& Out) {
    if (!V.mid(Pos, 2).startsWith("=?")) return false;
    const qsizetype q1 = V.indexOf('?', Pos + 2);
    // In "=?utf-8?B?..." q1 is 7, the coding letter is at 8, its question mark at 9, and the text
    // starts at 10.
    if (q1 < 0 || q1 + 2 >= V.size() || V[q1 + 2] != '?') return false;
    const char enc = char(QChar::toUpper(uint(uchar(V[q1 + 1]))));
    if (enc != 'B' && enc != 'Q') return false;
    // The search starts after the question mark that follows the coding letter. Otherwise Q text
    // beginning with "=", as in "?Q?=41?=", would be taken for the end mark.
    const qsizetype q3 = V.indexOf("?=", q1 + 3);
    if (q3 < 0) return false;
    QByteArray cs = V.mid(Pos + 2, q1 - Pos - 2);
    if (const qsizetype star = cs.indexOf('*'); star >= 0) cs.truncate(star); // RFC 2231 language
    const QByteArray text = V.mid(q1 + 3, q3 - q1 - 3);
    QByteArray data;
    if (enc == 'B') {
        data = QByteArray::fromBase64(text);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '_') {
                data += ' ';
            } else if (c == '=' && i + 2 < text.size()) {
                bool ok = false;
                const int b = text.mid(i + 1, 2).toInt(&ok, 16);
                if (ok) {
                    data += char(b);
                    i += 2;
                } else {
                    // An "=" without two hex digits is kept as a literal character instead of
                    // failing the word.
                    data += c;
                }
            } else {
                data += c;
            }
        }
    }
    Out = MimeDecodeCharSet(QString::fromLatin1(cs), data);
    End = q3 + 2;
    return true;
}

} // namespace

void SetMimeHeaderCoder(TMimeHeaderCoder* Coder) {
    MimeRegisteredCoder.store(Coder);
}

QString MimeDecodeCharSet(const QString& CharSet, const QByteArray& Data) {
    // The pointer is loaded once, so the test and the call use the same coder even if another is
    // registered meanwhile.
    if (TMimeHeaderCoder* c = MimeRegisteredCoder.load(); c && c->CanHandle(CharSet)) return c->Decode(CharSet, Data);
    if (MimeIsUTF8Name(CharSet)) return QString::fromUtf8(Data);
    const QByteArray Iconv = KnownCharSetIconvName(CharSet);
    if (Iconv.isEmpty()) return QString::fromUtf8(Data);
    return DecodeIconvCharSet(Iconv, Data);
}

QByteArray MimeEncodeCharSet(const QString& CharSet, const QString& Text, bool* ReplacementUsed) {
    // Cleared first, so that the paths that return early report no replacement; the iconv path
    // below sets it.
    if (ReplacementUsed) *ReplacementUsed = false;
    if (TMimeHeaderCoder* c = MimeRegisteredCoder.load(); c && c->CanHandle(CharSet)) return c->Encode(CharSet, Text);
    if (MimeIsUTF8Name(CharSet)) return Text.toUtf8();
    const QByteArray Iconv = KnownCharSetIconvName(CharSet);
    if (Iconv.isEmpty()) return Text.toUtf8();
    bool used = false;
    QByteArray r = EncodeIconvCharSet(Iconv, Text, '?', used);
    if (ReplacementUsed) *ReplacementUsed = used;
    return r;
}

QString DecodeHeaderWords(const QByteArray& Value, const QString& DefaultCharSet) {
    QString out;
    QByteArray plain; // pending raw bytes
    bool lastWasWord = false;
    QByteArray pendingBlank;
    // Decodes the pending bytes as one piece, so that multi-byte characters stay whole. Valid
    // UTF-8 takes precedence over DefaultCharSet, which serves for other 8-bit text.
    auto flushPlain = [&] {
        if (plain.isEmpty()) return;
        bool has8 = false;
        if (IsValidUTF8(plain, has8) || !has8)
            out += QString::fromUtf8(plain);
        else
            out += MimeDecodeCharSet(DefaultCharSet.isEmpty() ? QStringLiteral("ISO-8859-1") : DefaultCharSet,
                                     plain);
        plain.clear();
    };
    qsizetype i = 0;
    while (i < Value.size()) {
        const char c = Value[i];
        if (c == ' ' || c == '\t') {
            pendingBlank += c;
            ++i;
            continue;
        }
        QString word;
        qsizetype end = 0;
        if (c == '=' && MimeReadEncodedWord(Value, i, end, word)) {
            // Blanks between two encoded words are dropped, as RFC 2047 asks; blanks between plain
            // text and a word are kept. The pending bytes must be flushed before the word is
            // added, or the order would change.
            if (!lastWasWord) plain += pendingBlank;
            pendingBlank.clear();
            flushPlain();
            out += word;
            lastWasWord = true;
            i = end;
            continue;
        }
        plain += pendingBlank;
        pendingBlank.clear();
        plain += c;
        lastWasWord = false;
        ++i;
    }
    plain += pendingBlank;
    flushPlain();
    return out;
}

QByteArray EncodeHeaderWords(const QString& Text, const QString& CharSet) {
    bool ascii = true;
    for (QChar ch : Text)
        if (ch.unicode() > 126 || (ch.unicode() < 32 && ch != QLatin1Char('\t'))) ascii = false;
    // ASCII text that contains "=?" is encoded too, since a reader could take it for an encoded
    // word.
    if (ascii && !Text.contains(QLatin1String("=?"))) return Text.toLatin1();
    const QByteArray head = "=?" + CharSet.toLatin1() + "?B?";
    // Whole characters per word so no word splits a multi-byte sequence.
    QByteArray result;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        if (!result.isEmpty()) result += ' ';
        result += head + MimeEncodeCharSet(CharSet, chunk).toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar ch = Text[i];
        chunk += ch;
        // Keeps a surrogate pair in one chunk; half a pair cannot be converted.
        if (ch.isHighSurrogate() && i + 1 < Text.size()) chunk += Text[++i];
        // The size is taken in encoded bytes after the character is added, so a word can pass 45:
        // 44 bytes plus a three-byte character make 47.
        if (MimeEncodeCharSet(CharSet, chunk).size() >= 45) flush();
    }
    flush();
    return result;
}
