/*
 * Converts text to RTF escapes and back, with one Windows-1252 table serving both directions. The
 * encoder picks the shortest form that holds each UTF-16 unit: the plain byte, a hex escape or a
 * signed number. The decoder walks the bytes with one index, and each branch moves it past a whole
 * token, so unknown words leave no trace in the text.
 */
#include "core/utils/RtfText.h"

namespace {

// Windows-1252 characters 128 to 159; 0 marks the five unassigned codes.
constexpr char16_t RtfTextCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte of a character, or -1 when it has none above 127.
int RtfTextToCp1252(char16_t c) {
    // From 0xA0 to 0xFF the Windows-1252 byte equals the Unicode number; only 0x80 to 0x9F need
    // the table.
    if (c >= 0xA0 && c <= 0xFF) return int(c);
    for (int i = 0; i < 32; ++i)
        if (RtfTextCp1252High[i] != 0 && RtfTextCp1252High[i] == c) return 0x80 + i;
    return -1;
}

QChar RtfTextFromCp1252(int byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        // An unassigned code comes back as the character of the same number instead of being
        // dropped.
        const char16_t c = RtfTextCp1252High[byte - 0x80];
        return QChar(c != 0 ? c : char16_t(byte));
    }
    return QChar(char16_t(byte));
}

int RtfTextHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray RtfEncodeText(const QString& Text) {
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(Text.size());
    for (const QChar ch : Text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c < 0x80) {
            out += char(c);
        } else if (const int b = RtfTextToCp1252(c); b >= 0) {
            // For 0xE9 the two halves are 14 and 9, which writes \'e9.
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            // RTF numbers are signed 16-bit.
            out += "\\u" + QByteArray::number(qint16(c)) + '?';
        }
    }
    return out;
}

QString RtfDecodeText(const QByteArray& Rtf) {
    QString out;
    const qsizetype n = Rtf.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = Rtf[i];
        if (c != '\\') {
            if (c != '{' && c != '}' && c != '\r' && c != '\n') out += QChar(char16_t(uchar(c)));
            ++i;
            continue;
        }
        // A lone backslash at the very end starts no token and is dropped.
        if (i + 1 >= n) break;
        const char next = Rtf[i + 1];
        if (next == '\\' || next == '{' || next == '}') {
            out += QChar(char16_t(uchar(next)));
            i += 2;
        } else if (next == '\'') {
            const int hi = i + 2 < n ? RtfTextHexDigit(Rtf[i + 2]) : -1;
            const int lo = i + 3 < n ? RtfTextHexDigit(Rtf[i + 3]) : -1;
            // Without two hex digits only the \' itself is skipped, and what follows is read as
            // text: \'zz gives zz.
            if (hi < 0 || lo < 0) {
                i += 2;
                continue;
            }
            out += RtfTextFromCp1252(hi * 16 + lo);
            i += 4;
        } else if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
            qsizetype j = i + 1;
            while (j < n && ((Rtf[j] >= 'a' && Rtf[j] <= 'z') || (Rtf[j] >= 'A' && Rtf[j] <= 'Z'))) ++j;
            const QByteArray word = Rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < n && (Rtf[k] == '-' || (Rtf[k] >= '0' && Rtf[k] <= '9'))) {
                ++k;
                while (k < n && Rtf[k] >= '0' && Rtf[k] <= '9') ++k;
            }
            const QByteArray number = Rtf.mid(j, k - j);
            // One blank after a control word belongs to the word; a second one is text.
            if (k < n && Rtf[k] == ' ') ++k;
            if (word == "u" && !number.isEmpty()) {
                // The cast undoes the signed form: U+FF21 is 65313, written as -223, and turns
                // into 0xFF21 again.
                out += QChar(char16_t(qint16(number.toInt())));
                // The fallback character of the reader that knows no Unicode.
                if (k < n && Rtf[k] == '\\' && k + 3 < n && Rtf[k + 1] == '\'')
                    k += 4;
                else if (k < n)
                    ++k;
            } else if (word == "tab") {
                out += u'\t';
            } else if (word == "par" || word == "line") {
                out += u'\n';
            }
            i = k;
        } else {
            // Control symbols such as "\~" or "\-".
            if (next == '~') out += QChar(0xA0);
            i += 2;
        }
    }
    return out;
}
