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
#include <functional>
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
// The same records handed to Step one by one, their values as views into
// Data (no copy per value), for loads of many rows.
void ForEachFieldDataRecord(QByteArrayView Data,
                            const std::function<void(qint32 idField, QByteArrayView Value)>& Step);

// The rich values of a card in item records: "|" between entries, an entry
// holding "|" or a quote in quotes with inner quotes doubled (a lone empty
// entry is written as two quotes, so that it reads back as one entry).
QString JoinDelimitedValues(const QStringList& Entries);
QStringList SplitDelimitedValues(const QString& Text);
