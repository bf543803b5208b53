/*
 * Converts, trims and cleans text for the Android link and reads numbers from it, without ever
 * reporting an error.
 */
#include "sync/android/AndroidText.h"

QByteArray ToUTF8(const QString& Text) { return Text.toUtf8(); }

QString FromUTF8(const QByteArray& Bytes) { return QString::fromUtf8(Bytes); }

QByteArray TrimUTF8(const QByteArray& Bytes) {
    // Bytes are compared unsigned: as signed char, UTF-8 bytes from 128 up would be negative and
    // be trimmed like blanks.
    qsizetype from = 0;
    qsizetype to = Bytes.size();
    while (from < to && quint8(Bytes.at(from)) <= 32) ++from;
    while (to > from && quint8(Bytes.at(to - 1)) <= 32) --to;
    return Bytes.mid(from, to - from);
}

QString CleanText(const QString& Text) {
    QString out = Text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if ((u <= 8) || u == 11 || u == 12 || (u >= 14 && u <= 31) || u == 127) c = u' ';
    }
    return NormalizeLineBreaks(out);
}

qint32 AnSToInt(QStringView Text, qint32 Default) {
    bool ok = false;
    const qint32 v = Text.trimmed().toInt(&ok);
    return ok ? v : Default;
}
