// The one decoder of note text files.
#include "modules/notes/NotesFiles.h"

#include <QStringDecoder>

// Turns the bytes of a note file into text: a byte-order mark settles the encoding when there is
// one, otherwise strict UTF-8 is tried and Windows-1252 takes what fails.
QString ReadNoteTextFile(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(utf16(Bytes.mid(2)));
    }
    QByteArray body = Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.mid(3) : Bytes;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError means something only after
    // this line.
    const QString text = utf8(body);
    if (!utf8.hasError()) return text;
    // Windows-1252: Latin-1 with the printable characters of 0x80-0x9F.
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                      0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    QString out;
    out.reserve(body.size());
    for (const char c : body) {
        const uchar b = uchar(c);
        // Byte 0x93 gives high[19], U+201C; 0xE9 lies outside the table and stays U+00E9.
        out += b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}
