#pragma once
// The field-data encoding: the values of a contact (and the custom fields of
// password entries, events and to-dos) kept as one byte string of records,
// each an 8-digit hexadecimal field identifier, a 4-digit hexadecimal byte
// length and the UTF-8 value. The string is stored in a text column of a
// fixed size and a blob holding the rest; the split point is the caller's.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>
#include <algorithm>
#include <vector>

struct TFieldDataRecord {
    qint32 idField = 0;
    QByteArray Value;
};

// The longest value a record can carry (its length has four hex digits).
inline constexpr qsizetype FieldDataMaxValueBytes = 0xFFFF;

// The UTF-8 form of Value, cut at a character boundary to at most MaxBytes.
QByteArray FieldDataUTF8(const QString& Value, qsizetype MaxBytes = FieldDataMaxValueBytes);
// Appends one record; a value over the record's limit is cut at a character boundary.
void AppendFieldDataRecord(QByteArray& Data, qint32 idField, const QString& Value);
// The column part (the first SplitAt bytes) and the overflow (the rest).
std::pair<QByteArray, QByteArray> SplitFieldData(const QByteArray& Data, qsizetype SplitAt);
// The records of damaged data are read as far as the bytes go: never raises.
std::vector<TFieldDataRecord> DecodeFieldData(const QByteArray& Data);
// The header of the record at Pos: its field identifier and value length.
// Digits cut off by the end of the data read as zero.
void ReadFieldDataHeader(QByteArrayView Data, qsizetype Pos, qint32& idField, qsizetype& Length);
// The same records handed to Step(idField, Value) one by one, their values
// as views into Data (no copy per value), for loads of many rows.
template <class TStep>
void ForEachFieldDataRecord(QByteArrayView Data, TStep&& Step) {
    qsizetype pos = 0;
    while (pos < Data.size()) {
        qint32 id = 0;
        qsizetype length = 0;
        ReadFieldDataHeader(Data, pos, id, length);
        QByteArrayView value;
        // A record cut short gives what its bytes hold.
        if (pos + 12 < Data.size())
            value = QByteArrayView(Data.constData() + pos + 12, std::min(length, Data.size() - pos - 12));
        Step(id, value);
        pos += length + 12;
    }
}

// The field-data string in a stream record's string: each byte widened to
// the UTF-16 code unit of the same value, and narrowed back the same way
// (exact for every byte, whatever the machine's code page).
inline QString WidenFieldData(const QByteArray& Data) {
    return QString::fromLatin1(Data);
}
inline QByteArray NarrowFieldData(const QString& Text) {
    return Text.toLatin1();
}

// The rich values of a card in item records: "|" between entries, an entry
// holding "|" or a quote in quotes with inner quotes doubled (a lone empty
// entry is written as two quotes, so that it reads back as one entry).
QString JoinDelimitedValues(const QStringList& Entries);
QStringList SplitDelimitedValues(const QString& Text);
