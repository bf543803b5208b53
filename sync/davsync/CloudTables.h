#pragma once
// The text form of the cloud tables: UTF-8 with a byte-order mark, a header
// line of field names, one record per line, ";" after every field and
// CR LF after every line. Values: decimal integers and colours, "0"/"1"
// Booleans, date-times in the iCalendar basic form (UTC with a time of day,
// a plain date without), texts quoted only when they need it.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TTextDB;

namespace CloudSync {

// The remote change tolerance in days.
inline constexpr double ToleranceDays = 5 / 86400.0;
// Two ids of a log line, source before target.
inline QString Ids(qint64 A, qint64 B) {
    return QString::number(A) + QLatin1String("  ") + QString::number(B);
}

// 1 January 2001, 00:00: the change time of built-in rows never edited.
extern const TDateTime UnchangedBuiltInDate;

// The value in double quotes (inner quotes doubled) when it holds a double
// quote, ";", CR or LF; else as it is.
QString QuoteCSVField(const QString& Value);
// yyyymmddThhnnssZ (converted to UTC) with a time of day, yyyymmdd without.
QString FormatICalDateTime(TDateTime Value);
// The reverse; "Z" values converted to local time; 0 when unparsable.
TDateTime ParseICalDateTime(const QString& Text);

QString TextIfNotDefault(const QString& Value, const QString& Default);
QString IntTextIfNotDefault(qint32 Value, qint32 Default);
QString Int64TextIfNotDefault(qint64 Value, qint64 Default);
QString DateTextIfSet(TDateTime Value);
QString FlagText(bool Value);

// Writes a table: the header fields (each followed by ";" unless
// NoLastSeparator), then rows appended field by field.
class TCloudTableWriter {
public:
    explicit TCloudTableWriter(const QStringList& Fields, bool NoLastSeparator = false);
    // Rows only, no header: a part of a table written on another thread.
    TCloudTableWriter() = default;
    // The cells go straight onto the text: a large table is written without
    // a string per cell or per row.
    void AddText(const QString& Value) {
        FText += QuoteCSVField(Value);
        FText += u';';
    }
    // A value that needs no quoting (ids as text).
    void AddRaw(const QString& Value) {
        FText += Value;
        FText += u';';
    }
    void AddInt(qint64 Value);
    void AddBool(bool Value) { FText += Value ? QLatin1String("1;") : QLatin1String("0;"); }
    void AddDate(TDateTime Value) {
        FText += FormatICalDateTime(Value);
        FText += u';';
    }
    void EndRow();
    // The whole file: BOM, header and rows.
    QByteArray Data() const;
    // The rows of a part, and a part's rows put after this writer's.
    QString TakeText() { return std::move(FText); }
    void Append(const QString& Part) { FText += Part; }

private:
    QString FText;
};

// Reads fields of the current record of a loaded table by name; a missing
// column gives the default.
QString FieldText(const TTextDB& DB, const QString& Name, const QString& Default = QString());
qint64 FieldInt(const TTextDB& DB, const QString& Name, qint64 Default = 0);
bool FieldBool(const TTextDB& DB, const QString& Name, bool Default = false);
TDateTime FieldDate(const TTextDB& DB, const QString& Name);
bool HasField(const TTextDB& DB, const QString& Name);

} // namespace CloudSync
