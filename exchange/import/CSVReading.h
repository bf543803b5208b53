#pragma once
// Reading of delimited text files for the CSV import: the file's text in its
// encoding, the delimiter and header detections, the parse into rows and
// columns, and the reading of date and time cells by a chosen format. The
// import dialog owns the table and the per-field formats these fill.

#include "core/platform/StringList.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

class QByteArray;
struct TFormatSettings;

// A file over the import's size cap; the text names the file and the cap.
class ECSVFileTooLarge : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// Larger files are refused before they are read: a delimited export of this
// size is not a personal address book, and the grid would hold it all.
inline constexpr qint64 MaxCSVFileSize = qint64(64) * 1024 * 1024;

// ---- the file's text -------------------------------------------------------

// A byte-order mark selects UTF-8 or UTF-16 (little or big endian); without
// one the bytes are UTF-8 when valid, else Windows-1252. UTF-16 of an odd
// length gives an empty text (the file counts as empty).
QString DecodeCSVText(const QByteArray& Bytes);
// The file decoded as above. EFOpenError with the platform's error text when
// it cannot be read, ECSVFileTooLarge over MaxCSVFileSize.
QString ReadCSVText(const QString& FileName);
// Lines split at CR LF, LF or CR; no line for an empty text, none after a
// final line break.
QStringList SplitCSVLines(const QString& Text);
QStringList ReadCSVLines(const QString& FileName);

// ---- detections ------------------------------------------------------------

// The locale's list separator: ";" where the decimal separator is a comma,
// else ",".
QChar LocaleListSeparator();
// The candidate (, ; tab . : & + - | / \ * blank) that occurs outside double
// quotes equally often, and at least once, in every non-empty line; the most
// frequent wins, the earlier one on a tie; Default when none qualifies.
QChar DetectDelimiter(const QStringList& Lines, QChar Default);
QChar DetectDelimiter(const QStringList& Lines);
// Whether a value of the first non-empty line, split at Delimiter with quotes
// respected, equals one of FieldNames, letter case ignored.
bool DetectHeaderRow(const QStringList& Lines, QChar Delimiter, const QStringList& FieldNames);

// ---- rows and columns ------------------------------------------------------

// The values of one record by column from 0. Only non-empty values are kept:
// setting an empty value changes nothing, reading past the end is empty.
class TCSVRow {
public:
    QString Value(qsizetype Column) const { return Column < FValues.size() ? FValues[Column] : QString(); }
    void SetValue(qsizetype Column, const QString& Value);
    // One past the last column that holds a value (or held one).
    qsizetype Count() const { return FValues.size(); }

private:
    QStringList FValues;
};

// A parsed file: its rows in file order (the header row removed) and one
// caption per column, the name of the column's target field (empty: the
// column is not imported).
struct TCSVTable {
    std::vector<TCSVRow> Rows;
    QStringList Captions;
    qsizetype ColumnCount() const { return Captions.size(); }
};

// One row per record: quoted values may hold the delimiter, doubled quotes
// and line breaks (joined with CR LF, blank lines inside kept); text after a
// closing quote up to the next delimiter is dropped; empty lines outside
// quotes are skipped; an unclosed value at the end keeps its quote and the
// rest as written. With FirstRowIsHeader the first row gives the captions.
// Columns without a value in any row are removed.
TCSVTable LoadCSV(const QStringList& Lines, QChar Delimiter, bool FirstRowIsHeader);

// ---- dates and times -------------------------------------------------------

enum class TCSVImportKind { Contacts, Passwords, Events, ToDos };

// The nine date and time target fields by their texts: start date, end date
// and due date read dates; start time, end time, due time, start, end and
// due read dates with times. An empty name is none of them.
bool IsDateTimeField(const QString& FieldName);
bool IsDateField(const QString& FieldName);
// The candidate formats of a field in the order they are tried: six date
// formats for the date fields, 24 with a time for the others (date first,
// then time first), none for a field that is no date or time field.
void FillDateTimeFormats(const QString& FieldName, QStringList& Formats);
// The value read as a date, a date with a time or a time alone, in the day,
// month and year order of Format and with its date separator; a lenient
// date reading when Format has no time separator; -1 when nothing reads.
TDateTime StrToDateTimeFmt(const QString& Text, const QString& Format);
// The same on the given locale settings instead of the program's.
TDateTime StrToDateTimeFmt(const QString& Text, const QString& Format, const TFormatSettings& Locale);
// For every column captioned with a date or time field that has no entry in
// Formats ("name=format" lines) yet, the first candidate that reads all the
// column's non-empty values is entered.
void GuessDateTimeFormats(const TCSVTable& Table, TStringList& Formats);

// What the check before an import found: TextId 0 when all is well; 936 for
// a date or time column without a format; 937 (events) or 938 (to-dos) for a
// value its format cannot read. FieldName is the column's caption.
struct TDateTimeCheck {
    int TextId = 0;
    QString FieldName;
};
// Every date or time column must have a format, then every value must read
// with it (for to-dos blank values are skipped).
TDateTimeCheck CheckDateTimeValues(const TCSVTable& Table, const TStringList& Formats, TCSVImportKind Kind);
