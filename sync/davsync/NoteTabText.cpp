/*
 * Encodes page text as Windows-1252 or marked UTF-8, and decodes by looking for that mark alone.
 */
#include "sync/davsync/NoteTabText.h"

#include "core/utils/CharSets.h"

namespace {
const QByteArray Utf8Mark("\xEF\xBB\xBF", 3);
const QString Windows1252 = QStringLiteral("windows-1252");
} // namespace

QByteArray EncodePageText(const QString& Text) {
    if (CanEncodeToCharSet(Windows1252, Text)) {
        bool usedDefault = false;
        QByteArray ansi = EncodeCharSet(Windows1252, Text, '?', usedDefault);
        // A substituted character sends the text on to UTF-8 even though the first test passed.
        if (!usedDefault) return ansi;
    }
    return Utf8Mark + Text.toUtf8();
}

QString DecodePageText(const QByteArray& Data) {
    if (Data.startsWith(Utf8Mark)) return QString::fromUtf8(Data.mid(3));
    return DecodeCharSet(Windows1252, Data);
}
