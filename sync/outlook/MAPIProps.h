#pragma once
// Property values of the message-store interface: the result check with its
// error text, the typed readers, the hex form of entry ids, the resolution
// of named properties, and TMAPIProps, the changes collected for one object
// and written in one go. The values a TMAPIProps holds are its own.

#include "core/utils/DateTime.h"
#include "core/utils/TextHelpers.h"
#include "sync/outlook/MapiStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A binary value (an entry id), owned by whoever holds it.
using TSBinary = QByteArray;

// The object a failed call was made on, for the extended error text.
struct TMAPIErrorSource {
    TMAPIErrorSource() = default;
    TMAPIErrorSource(std::nullptr_t) {}
    template <class T> TMAPIErrorSource(T* Obj) {
        if (Obj) LastError = [Obj](HRESULT R, QString& Text) { return Obj->GetLastError(R, Text); };
    }
    template <class T> TMAPIErrorSource(const std::shared_ptr<T>& Obj) : TMAPIErrorSource(Obj.get()) {}
    std::function<HRESULT(HRESULT, QString&)> LastError;
};

// Nothing for a result that is not negative; otherwise raises EVexaError with
// "Mapi Error: XXXXXXXX.\r\n" and the object's error text with its line break.
void CheckMAPI(HRESULT Result, const TMAPIErrorSource& Obj = {});
void FreeRowSet(TSRowSet& Rows);

// The code page of the stores' 8-bit values (Windows-1252).
QByteArray MAPIToAnsi(const QString& Text);
QString MAPIFromAnsi(const QByteArray& Bytes);

QByteArray PropValueToStr(const TSPropValue& Value);
// One trailing CR LF removed.
QString PropValueToWideStr(const TSPropValue& Value);
// Appends the whole property stream; nothing when it cannot be opened.
void ReadPropStream(IMAPIProp* Prop, quint32 Tag, QByteArray& Stream);
// A PT_ERROR value is read through the property's stream as UTF-16.
QString PropValueToLongWideStr(const TSPropValue& Value, IMAPIProp* Prop, quint32 Tag);
void PropValueToStrings(const TSPropValue& Value, QStringList& List);
// Local time; 0 for other types and for years after 3000.
TDateTime PropValueToDateTime(const TSPropValue& Value);
bool PropValueToBool(const TSPropValue& Value);
// A Boolean column counts as set only when its value is exactly 1.
inline bool BoolColumnSet(const TSPropValue& Value) {
    return Value.Type() == PT_BOOLEAN && Value.Int == 1;
}
void SetPropValueInt(TSPropValue& Value, qint32 Number);
void CopySBinary(const QByteArray& Source, TSBinary& Dest);
// 0 when the name cannot be resolved.
quint32 GetNamedPropTag(IMAPIProp* Prop, const QByteArray& Guid, qint32 ID, const QString& Name,
                        quint16 PropType);

// The 16 bytes of a GUID written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// (the first three groups little-endian).
QByteArray MAPIGuid(const char* Text);

QString BinToHex(const QByteArray& Value);
void HexToBin(const QString& Hex, TSBinary& Dest);
TSBinary HexToBin(const QString& Hex);
// The last zero-terminated UTF-16 text of a binary value given as hex
// (the file path in a store's entry id).
QString HexLastWideStr(const QString& Hex);
QString HexToAnsiStr(const QString& Hex);
QString HexToWideStr(const QString& Hex);

// Changes for one object: values to set and properties to delete, written by
// Save with one SetProps, one DeleteProps and one SaveChanges.
class TMAPIProps {
public:
    explicit TMAPIProps(std::shared_ptr<IMAPIProp> Prop);
    ~TMAPIProps();
    TMAPIProps(const TMAPIProps&) = delete;
    TMAPIProps& operator=(const TMAPIProps&) = delete;

    IMAPIProp* Prop() const { return FProp.get(); }
    const std::vector<TSPropValue>& SetProps() const { return FSetProps; }
    const std::vector<quint32>& DeleteProps() const { return FDeleteProps; }

    // Valid until the next append.
    TSPropValue& NewPropValue(quint32 Tag);
    void SetProp(quint32 Tag, const QByteArray& Value);
    void SetProp(quint32 Tag, const QString& Value, const QString& Default = QString());
    void SetProp(quint32 Tag, const char* Value) = delete;
    void SetProp(quint32 Tag, const QStringList& Value);
    void SetProp(quint32 Tag, bool Value);
    void SetProp(quint32 Tag, int Value);
    void SetProp(quint32 Tag, double Value);
    void SetProp(quint32 Tag, TDateTime Value) { SetProp(Tag, Value.Value()); }
    void SetProp(quint32 Tag, const char* Value, int Count);
    void SetProp(quint32 Tag, const std::vector<qint32>& Value);
    // Value as it is (no zone conversion); 0 deletes.
    void SetDateTimeProp(quint32 Tag, TDateTime Value);
    void DeleteProp(quint32 Tag);
    void Save();

private:
    std::shared_ptr<IMAPIProp> FProp;
    std::vector<TSPropValue> FSetProps;
    std::vector<quint32> FDeleteProps;
};
