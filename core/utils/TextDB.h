#pragma once
// A table of delimited text held in memory: the first line names the
// fields, every further line is one record. All lines stay text; only the
// current record is split into the TField objects, and changing a field's
// value rewrites that record's line at once. A field beginning with a
// double quote may hold separators, line breaks and doubled quotes. One
// thread at a time uses a table; the table owns its fields.

#include "core/platform/VexaError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TField;

class ETextDBError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

using TFieldNotifyEvent = std::function<void(TField* Sender)>;

// One column of a TTextDB with its value in the current record.
class TField {
public:
    explicit TField(QString Name) : FName(std::move(Name)) {}

    const QString& Name() const { return FName; }
    const QString& AsString() const { return FValue; }
    // Stores the value only when it differs, then calls OnChange.
    void SetAsString(const QString& Value);
    // 0 when the value is not a whole number.
    int AsInteger() const;
    qint64 AsInt64() const;
    void SetAsInteger(int Value) { SetAsString(QString::number(Value)); }
    void SetAsInt64(qint64 Value) { SetAsString(QString::number(Value)); }

    TFieldNotifyEvent OnChange;

private:
    friend class TTextDB;
    QString FName;
    QString FValue;
};

class TTextDB {
public:
    // How the last load read the bytes; a table never loaded writes UTF-8
    // with its mark, so no character is lost.
    enum class TEncoding { None, Ansi, UTF8, UTF8Marked, UTF16LE, UTF16BE };

    // One empty line, no fields, no current record, the locale's list
    // separator (";" where the decimal separator is ",", else ",").
    TTextDB();
    ~TTextDB();
    TTextDB(const TTextDB&) = delete;
    TTextDB& operator=(const TTextDB&) = delete;

    // Reads the device from its position to its end. A read failure raises
    // ETextDBError after the fields were emptied.
    void LoadFromStream(QIODevice& Stream);
    void LoadFromFile(const QString& FileName);
    // The program's data resource ":/rcdata/<ResID>"; Compressed: a zlib
    // stream inflated while reading.
    void LoadFromResource(int ResID, bool Compressed);
    // A Qt resource by path; Compressed as above, or rcc's own compression.
    void LoadFromResource(const QString& Name, bool Compressed);
    // Bytes already read (the encoding detected from them).
    void LoadFromBytes(const QByteArray& Data);
    // Text already decoded; written back as UTF-8 with its mark.
    void LoadFromText(const QString& Text);
    void SaveToStream(QIODevice& Stream) const;
    // Written atomically.
    void SaveToFile(const QString& FileName) const;

    // ETextDBError for an index outside the fields.
    TField* GetField(int Index) const;
    TField* Fields(int Index) const { return GetField(Index); }
    int FieldCount() const { return int(FFields.size()); }
    // Lines minus one: -1 for a table loaded from nothing.
    int RecordCount() const { return int(FRecords.size()) - 1; }
    int RecordNumber() const { return FRecordNumber; }
    // Selects a record; "Invalid record number" outside 0..RecordCount-1.
    void SetRecordNumber(int Value);
    QChar Separator() const { return FSeparator; }
    void SetSeparator(QChar Value) { FSeparator = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    TEncoding Encoding() const { return FEncoding; }

    // Exact name, searched from the last field; -1 when none.
    int IndexOfField(const QString& FieldName) const;
    TField* FindField(const QString& FieldName) const;
    // ETextDBError "Field '%s' not found".
    TField* FieldByName(const QString& FieldName) const;
    // The first record whose field FieldIndex holds Value, found in the raw
    // lines: a quoted value only in its quoted form, and the last field of
    // a line without a closing separator never; -1 when none.
    int FindRecord(int FieldIndex, const QString& Value) const;
    void AddRecord();
    // Removes the current record; none is current afterwards.
    void DeleteRecord();

    // Read-only access by record and field name without selecting (for
    // shared catalogues read from several places).
    int RowCount() const { return RecordCount() < 0 ? 0 : RecordCount(); }
    QStringList Columns() const;
    // ETextDBError "Field '%s' not found".
    int FieldIndex(const QString& Name) const;
    QString AsString(int Row, const QString& Name) const;
    int AsInteger(int Row, const QString& Name) const;

private:
    // The values of a record line in field order; ETextDBError when the
    // line holds more fields than the header.
    QStringList SplitRecord(const QString& Line) const;
    void FieldChanged(TField* Sender);
    void LoadLines(QStringList Lines);

    QStringList FRecords;
    std::vector<std::unique_ptr<TField>> FFields;
    int FRecordNumber = -1;
    QChar FSeparator;
    bool FModified = false;
    TEncoding FEncoding = TEncoding::None;
};
