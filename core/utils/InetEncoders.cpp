/*
 * Turns bytes and text into percent-encoded, Base64 and quoted-printable form and back. The Base64
 * encoders reduce their input to bytes and share one line-wrapping helper, and the percent and
 * quoted-printable encoders share one table of upper-case digits. The decoders differ in
 * strictness: Base64 gives up at the first stray character, while quoted-printable lets malformed
 * escapes through. The stream functions move the device's position, so they need a device that can
 * seek.
 */
#include "core/utils/InetEncoders.h"

#include <QUrl>
#include <cstring>

#include "core/platform/AnsiCodePage.h"

#include <QBuffer>
#include <QIODevice>

namespace {

const char InetEncodersHex[] = "0123456789ABCDEF";

QString InetEncodersMimeLines(const QByteArray& bytes) {
    const QByteArray flat = bytes.toBase64();
    QString out;
    out.reserve(flat.size() + flat.size() / 76 * 2);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        // The break goes before each line but the first, so the text never ends in CR LF. 57 bytes
        // give 76 characters and no break; 58 bytes give 80, split into 76 and 4.
        if (i > 0) out += QLatin1String("\r\n");
        out += QLatin1String(flat.constData() + i, std::min<qsizetype>(76, flat.size() - i));
    }
    return out;
}

int InetEncodersHexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

} // namespace

QString URLPathEncode(const QString& URL) {
    qsizetype pathStart = 0;
    const qsizetype scheme = URL.indexOf(QStringLiteral("://"));
    if (scheme >= 0) {
        const qsizetype slash = URL.indexOf(u'/', scheme + 3);
        pathStart = slash < 0 ? URL.size() : slash;
    }
    QString out = URL.left(pathStart);
    const QByteArray path = URL.mid(pathStart).toUtf8();
    out.reserve(out.size() + path.size() * 3);
    for (const char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // strchr also finds the terminating zero of its list, so the test against 0 is needed to
        // have a NUL byte escaped. "%" is not in the list: a URL that is already encoded would be
        // encoded twice, "%20" becoming "%2520". "?" and "#" are escaped too, as part of the path.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c < 0x80 && std::strchr("-._~!$&'()*+,;=:@/", c) && c != 0)) {
            out += QChar(c);
        } else {
            out += u'%';
            out += QChar(InetEncodersHex[c >> 4]);
            out += QChar(InetEncodersHex[c & 15]);
        }
    }
    return out;
}

QString URLPathDecode(const QString& URL) {
    // A "+" stays a plus sign; it is not read as a blank.
    return QUrl::fromPercentEncoding(URL.toUtf8());
}

QString URLEncode(const QByteArray& Bytes) {
    QString out;
    out.reserve(Bytes.size() * 3);
    for (const char ch : Bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += QChar(c);
        } else {
            out += u'%';
            out += QChar(InetEncodersHex[c >> 4]);
            out += QChar(InetEncodersHex[c & 15]);
        }
    }
    return out;
}

QString Base64EncodeString(const QString& AString) {
    return InetEncodersMimeLines(ToAnsi(AString));
}

QString Base64EncodeBytes(const QByteArray& ABytes) {
    return InetEncodersMimeLines(ABytes);
}

QString Base64EncodeStreamText(QIODevice& Stream) {
    if (!Stream.isOpen()) return {};
    // The position the caller left the device at does not matter, and it is not restored.
    Stream.seek(0);
    const QByteArray bytes = Stream.readAll();
    Stream.seek(0);
    return InetEncodersMimeLines(bytes);
}

bool Base64DecodeToStream(const QString& AString, QIODevice& Stream) {
    auto empty = [&Stream] {
        if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
            buffer->buffer().clear();
            buffer->seek(0);
        } else {
            Stream.seek(0);
        }
    };
    empty();
    QByteArray clean;
    clean.reserve(AString.size());
    for (const QChar ch : AString) {
        const char16_t c = ch.unicode();
        if (c == u'\r' || c == u'\n' || c == u' ' || c == u'\t') continue;
        const bool base64 = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                            c == u'+' || c == u'/' || c == u'=';
        if (!base64) return false;
        clean.append(static_cast<char>(c));
    }
    // The loop above has checked single characters only; this option also rejects wrong padding,
    // such as "=" in the middle. Decoding ends before the first write, so a failure writes
    // nothing.
    auto decoded = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    Stream.write(*decoded);
    Stream.seek(0);
    return true;
}

QString QuotedPrintableEncode(const QString& AIn) {
    QByteArray bytes;
    bytes.reserve(AIn.size());
    // A character outside the basic plane is two code units here and so gives two "?".
    for (const QChar ch : AIn) bytes.append(ch.unicode() < 0x100 ? static_cast<char>(ch.unicode()) : '?');

    QString out;
    int lineLength = 0;
    auto put = [&](const QString& piece) {
        // A soft line break keeps every line within 76 characters.
        if (lineLength + piece.size() > 75) {
            // The limit is 75 because the closing "=" takes the 76th place. Pieces are added
            // whole, so an escape is never split: at length 73 a three-character escape would
            // reach 76 and moves to the next line.
            out += QLatin1String("=\r\n");
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Only the pair CR LF passes as a line break and restarts the count. A lone CR or LF falls
        // through and is escaped as "=0D" or "=0A".
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += QLatin1String("\r\n");
            lineLength = 0;
            ++i;
            continue;
        }
        // Blanks at the end of a line can be stripped in transit, so they are escaped there: "a "
        // before CR LF becomes "a=20".
        const bool atLineEnd = i + 1 == bytes.size() || bytes[i + 1] == '\r';
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
        if (literal) {
            put(QString(QChar(c)));
        } else {
            QString escape(u'=');
            escape += QChar(InetEncodersHex[c >> 4]);
            escape += QChar(InetEncodersHex[c & 15]);
            put(escape);
        }
    }
    return out;
}

QString QuotedPrintableDecode(const QString& AIn) {
    QString out;
    out.reserve(AIn.size());
    const qsizetype n = AIn.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AIn[i];
        if (c != u'=') {
            out += c;
            continue;
        }
        // A soft line break: "=", optional trailing blanks, then a line end.
        qsizetype j = i + 1;
        while (j < n && (AIn[j] == u' ' || AIn[j] == u'\t')) ++j;
        if (j < n && (AIn[j] == u'\r' || AIn[j] == u'\n')) {
            if (AIn[j] == u'\r' && j + 1 < n && AIn[j + 1] == u'\n') ++j;
            // Leaves i on the last character of the break; the loop's own step then moves past it.
            i = j;
            continue;
        }
        // "=" followed by nothing but blanks up to the end of the text is dropped with them. A
        // bare "=" as the last character has j equal to i + 1 and is kept.
        if (j == n && j > i + 1) {
            i = j - 1;
            continue;
        }
        if (i + 2 < n) {
            const int hi = InetEncodersHexValue(AIn[i + 1].unicode());
            const int lo = InetEncodersHexValue(AIn[i + 2].unicode());
            if (hi >= 0 && lo >= 0) {
                // "=E9" gives 14 * 16 + 9 = 233, the character U+00E9. Lower-case digits are
                // accepted as well.
                out += QChar(char16_t(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out += c; // malformed escapes pass unchanged
    }
    return out;
}
