#pragma once
// One parameter or column of a prepared statement: a view of its entry in the
// owning area (TIBXSQLDA) with the conversions between the program's values
// and the server's SQL types. Writers apply a value to every variable of the
// area with the same name, so a parameter named twice gets it at both places.
// Blob contents move through streams, passing the database's buffer hooks.
// The area owns the variable; the variable owns its accessor only.

#include "core/db/client/Bcd.h"
#include "core/db/client/SQLVar.h"
#include "core/platform/NotifyEvent.h"
#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <ibase.h>
#include <memory>
#include <optional>

class QIODevice;
class TIBSQL;
class TIBXSQLDA;

// Day numbers of the server count from 17.11.1858, ours from 30.12.1899.
constexpr qint64 IBDateOffset = 15018;
// Time of day in units of 1/10000 second.
constexpr qint64 IBTimeUnitsPerDay = 864000000;
// 01.01.0001 and 31.12.9999 as day serials.
constexpr double MinDateTimeValue = -693593;
constexpr double MaxDateTimeValue = 2958465;
// The BOOLEAN type of the value table; Firebird's own (32764) is not handled.
constexpr int SQL_IB_BOOLEAN = 590;

// Text in a connection character set's code page: 0 and 65001 are UTF-8,
// others go through Qt's converters by name. A code page Qt cannot convert,
// or a text it cannot represent, raises client error 38.
QByteArray EncodeCodePage(const QString& text, int codePage);
QString DecodeCodePage(const QByteArray& bytes, int codePage);

class TIBXSQLVAR : public TObject {
public:
    TIBXSQLVAR(TIBXSQLDA* parent, TIBSQL* sql, TSQLVARBuffers* buffers);
    TIBXSQLVAR(const TIBXSQLVAR&) = delete;
    TIBXSQLVAR& operator=(const TIBXSQLVAR&) = delete;

    bool AsBoolean() const;
    // Writes the 16-bit word into the current buffer only (BOOLEAN
    // variables); type, length, indicator and Modified stay. A buffer under
    // 2 bytes is left alone.
    void SetAsBoolean(bool value);
    TDateTime AsDate() const { return AsDateTime(); }
    void SetAsDate(TDateTime value);
    TDateTime AsTime() const { return AsDateTime(); }
    void SetAsTime(TDateTime value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    double AsDouble() const;
    void SetAsDouble(double value);
    float AsFloat() const;
    void SetAsFloat(float value);
    TCurrency AsCurrency() const;
    void SetAsCurrency(TCurrency value);
    qint64 AsInt64() const;
    void SetAsInt64(qint64 value);
    qint32 AsInteger() const;
    void SetAsInteger(qint32 value);
    qint32 AsLong() const { return AsInteger(); }
    void SetAsLong(qint32 value) { SetAsInteger(value); }
    // The value buffer; writing copies sqllen bytes from the pointer.
    void* AsPointer() const;
    void SetAsPointer(const void* value);
    ISC_QUAD AsQuad() const;
    void SetAsQuad(const ISC_QUAD& value);
    qint16 AsShort() const;
    void SetAsShort(qint16 value);
    QByteArray AsRawByteString() const;
    // A CHAR or VARCHAR value (not NULL): AsTextView reads its bytes in the
    // value buffer, valid until the next fetch.
    bool IsTextValue() const;
    QByteArrayView AsTextView() const;
    void SetAsRawByteString(const QByteArray& value);
    QString AsTrimString() const;
    void SetAsTrimString(const QString& value);
    QString AsString() const;
    void SetAsString(const QString& value);
    QString AsUTF8String() const;
    void SetAsUTF8String(const QString& value);
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant& value);
    QVariant Value() const { return AsVariant(); }
    void SetValue(const QVariant& value) { SetAsVariant(value); }
    TBcd AsBcd() const;
    void SetAsBcd(const TBcd& value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& value);

    TSQLVAR& SqlVar() const { return *FXSQLVAR; }
    // Copies the source entry (types, names, value, null state) onto every
    // variable of this name.
    void SetSqlVar(const TSQLVAR& source);
    TSQLVAR& Data() const { return *FXSQLVAR; }
    bool IsNull() const;
    void SetIsNull(bool value);
    bool IsNullable() const;
    void SetIsNullable(bool value);
    int Index() const { return FIndex; }
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    const QString& Name() const { return FName; }
    int Size() const { return FXSQLVAR->SqlLen(); }
    int SQLType() const { return FXSQLVAR->SqlDef(); }
    // The declared byte length of a CHAR or VARCHAR as described, else 0.
    qint16 MaxLen() const { return FMaxLen; }

    void Clear() { SetIsNull(true); }
    void Assign(const TIBXSQLVAR& source);

    // A new blob of the stream's whole content becomes the value; an empty
    // stream makes the variable NULL and creates no blob.
    void LoadFromStream(QIODevice& stream);
    // The blob's content is written at the stream's current position.
    void SaveToStream(QIODevice& stream) const;
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

private:
    friend class TIBXSQLDA;

    // Every variable of the area with this name; an unnamed variable only
    // matches itself.
    template <class F> void ForEachSameName(F&& f);
    // Bytes the value buffer holds.
    qsizetype BufferSize() const;
    // The value buffer when it holds at least size bytes, else client error 38.
    const char* ValueBytes(qsizetype size) const;
    qint64 RawInteger() const;
    double RawDouble() const;
    qint64 ScaledInteger() const;
    double ScaledDouble() const;
    // CHAR and VARCHAR bytes as stored.
    QByteArray TextBytes() const;
    // The text of a type that is neither text nor blob.
    QString FormattedValue() const;
    bool CodePageIsUTF8() const;
    // Stores bytes by this variable's type; utf8 says they are UTF-8 text,
    // to be cut only between whole characters.
    void StoreBytes(const QByteArray& value, bool utf8);
    void StoreText(const QByteArray& value, bool utf8);
    // Gives every same-named variable the type (its own null bit kept), the
    // scale and the length, a zeroed buffer of that length and the bytes.
    // An empty optional keeps what the variable has.
    void ApplyValue(std::optional<ISC_SHORT> sqlType, std::optional<ISC_SHORT> scale, const void* bytes,
                    ISC_SHORT length);
    // Blob contents through the buffer hooks.
    QByteArray BlobContent() const;
    void SetBlobContent(const QByteArray& bytes);
    // A new blob of these bytes (through the write hook) becomes the value;
    // none makes it NULL.
    void WriteNewBlob(const char* bytes, qint64 size);
    // Blob contents as stored, without the hooks (Assign).
    QByteArray StoredBlob() const;
    ISC_QUAD CreateStoredBlob(const QByteArray& bytes);
    int Dialect() const;
    int CodePage() const;

    TIBXSQLDA* FParent;
    TIBSQL* FSQL;
    int FIndex = 0;
    bool FModified = false;
    // Another variable of the area has the same name (valid while the
    // area's name groups are known).
    bool FNameShared = false;
    QString FName;
    std::unique_ptr<TSQLVAR> FXSQLVAR;
    qint16 FMaxLen = 0;
    TSQLVARBuffers* FBuffers;
};
