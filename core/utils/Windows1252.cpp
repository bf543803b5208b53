/*
 * Converts between Windows-1252 bytes and UTF-16 through one 32-entry table for 0x80-0x9F, indexed
 * when decoding and searched when encoding; other byte values equal their character codes.
 */
#include "core/utils/Windows1252.h"

#include <QStringDecoder>

namespace {

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to the C1
// control of the same number, as Windows itself converts them.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QString DecodeWindows1252(const QByteArray& Bytes) {
    QString out(Bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(Bytes[i]);
        // Byte 0x80 takes entry 0, U+20AC, while 0xE9 lies outside the table's range and becomes
        // U+00E9.
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

int Windows1252Byte(char16_t Char) {
    if (Char < 0x80 || (Char >= 0xA0 && Char <= 0xFF)) return Char;
    for (int k = 0; k < 32; ++k)
        if (Cp1252High[k] == Char) return 0x80 + k;
    return -1;
}

QString DecodeUtf8OrWindows1252(const QByteArray& Bytes) {
    // Stateless makes a sequence cut short at the end of Bytes an error as well, so such text
    // falls back to Windows-1252.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(Bytes);
    return decoder.hasError() ? DecodeWindows1252(Bytes) : text;
}
