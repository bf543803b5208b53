/*
 * Encodes field values as records with a hexadecimal header, reads them back, and packs lists of
 * texts into one delimited string. Appending cuts the value through FieldDataUTF8 before it writes
 * the length. Decoding walks the bytes with ForEachFieldDataRecord, which gets each header from
 * ReadFieldDataHeader.
 */
#include "core/items/FieldData.h"

#include <algorithm>

namespace {

int FieldDataHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Any other character counts as zero, so a damaged header yields a number and not a failure.
    return 0;
}

// Digits read in pairs, most significant first; a pair cut off by the end
// of the data reads as a zero byte.
quint32 FieldDataHexValue(QByteArrayView Data, qsizetype From, int Digits) {
    quint32 result = 0;
    for (int i = 0; i < Digits; i += 2) {
        const qsizetype at = From + i;
        quint32 byte = 0;
        if (at + 1 < Data.size())
            byte = quint32(FieldDataHexDigit(Data[at]) * 16 + FieldDataHexDigit(Data[at + 1]));
        // The shift happens for a missing pair too, so digits keep their place: four digits asked
        // of a lone "01" give 0x0100.
        result = (result << 8) | byte;
    }
    return result;
}

} // namespace

QByteArray FieldDataUTF8(const QString& Value, qsizetype MaxBytes) {
    QByteArray bytes = Value.toUtf8();
    if (bytes.size() <= MaxBytes) return bytes;
    // bytes[cut] is the first byte dropped; a continuation byte there means a character straddles
    // the cut. "aé" is 61 C3 A9, and with a limit of 2 it is cut back to "a".
    qsizetype cut = MaxBytes;
    // Back off continuation bytes so that no sequence is split.
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.truncate(cut);
    return bytes;
}

void AppendFieldDataRecord(QByteArray& Data, qint32 idField, const QString& Value) {
    const QByteArray bytes = FieldDataUTF8(Value);
    // The unsigned cast writes a negative identifier as eight digits without a sign. Field 26 with
    // "Ann" becomes 0000001A0003Ann.
    Data += QByteArray::number(quint32(idField), 16).toUpper().rightJustified(8, '0');
    Data += QByteArray::number(quint32(bytes.size()), 16).toUpper().rightJustified(4, '0');
    Data += bytes;
}

std::pair<QByteArray, QByteArray> SplitFieldData(const QByteArray& Data, qsizetype SplitAt) {
    if (Data.size() <= SplitAt) return {Data, QByteArray()};
    // The cut ignores record and character boundaries, so both parts must be joined again before
    // decoding.
    return {Data.left(SplitAt), Data.mid(SplitAt)};
}

void ReadFieldDataHeader(QByteArrayView Data, qsizetype Pos, qint32& idField, qsizetype& Length) {
    idField = qint32(FieldDataHexValue(Data, Pos, 8));
    Length = qsizetype(FieldDataHexValue(Data, Pos + 8, 4));
}

std::vector<TFieldDataRecord> DecodeFieldData(const QByteArray& Data) {
    std::vector<TFieldDataRecord> result;
    ForEachFieldDataRecord(Data, [&result](qint32 idField, QByteArrayView Value) {
        result.push_back({idField, Value.toByteArray()});
    });
    return result;
}

QString JoinDelimitedValues(const QStringList& Entries) {
    if (Entries.size() == 1 && Entries.first().isEmpty()) return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString& e : Entries) {
        if (e.contains(QLatin1Char('|')) || e.contains(QLatin1Char('"'))) {
            QString q = e;
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << e;
        }
    }
    return parts.join(QLatin1Char('|'));
}

QStringList SplitDelimitedValues(const QString& Text) {
    QStringList result;
    if (Text.isEmpty()) return result;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('"')) {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"') && current.isEmpty()) {
            // A quote opens quoting only while the entry is still empty; later in an unquoted
            // entry it is an ordinary character.
            quoted = true;
        } else if (c == QLatin1Char('|')) {
            result << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last entry has no separator after it, so "a|" gives "a" and an empty entry.
    result << current;
    return result;
}
