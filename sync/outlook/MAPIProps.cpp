/*
 * Converts between the store's typed property values and Qt types, and gathers edits to one object
 * until they are written together. The tag's low word, its type, steers the code: readers pick the
 * value's field by it, and the SetProp overloads skip values that do not fit it. Binary values
 * travel through string lists as hex and come back the same way. TMAPIProps only queues sets and
 * deletions; nothing reaches the object before Save, where a failed call raises an exception
 * through CheckMAPI.
 */
#include "sync/outlook/MAPIProps.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Windows1252.h"

#include <algorithm>

namespace {
// Copies of property streams go through a buffer of this size.
constexpr qint64 StreamCopyBuffer = 0x100000;
} // namespace

void CheckMAPI(HRESULT Result, const TMAPIErrorSource& Obj) {
    if (Result >= 0) return;
    // Stays empty when the object offers no extended text, so the message then ends after its
    // first line break.
    QString text;
    if (Obj.LastError) {
        QString extended;
        if (!MAPIFailed(Obj.LastError(Result, extended)) && !extended.isEmpty())
            text = extended + QStringLiteral("\r\n");
    }
    // The cast to unsigned keeps the sign out of the hex digits: MAPI_E_LOGON_FAILED gives
    // "80040111". Both arguments go into one arg call, so a "%1" inside the object's text is not
    // taken for a placeholder.
    throw EVexaError(QStringLiteral("Mapi Error: %1.\r\n%2")
                         .arg(QString::number(quint32(Result), 16).rightJustified(8, u'0').toUpper(), text));
}

void FreeRowSet(TSRowSet& Rows) {
    Rows.clear();
}

// Gives one byte per UTF-16 unit, with '?' where the code page has no equivalent, so the
// conversion can lose text.
QByteArray MAPIToAnsi(const QString& Text) {
    QByteArray out;
    out.reserve(Text.size());
    for (QChar c : Text) {
        const int b = Windows1252Byte(c.unicode());
        out += char(b < 0 ? '?' : b);
    }
    return out;
}

QString MAPIFromAnsi(const QByteArray& Bytes) {
    return DecodeWindows1252(Bytes);
}

QByteArray PropValueToStr(const TSPropValue& Value) {
    switch (Value.Type()) {
    case PT_STRING8:
        return Value.Bytes;
    case PT_UNICODE:
        return MAPIToAnsi(Value.Text);
    default:
        return {};
    }
}

QString PropValueToWideStr(const TSPropValue& Value) {
    QString s;
    switch (Value.Type()) {
    case PT_STRING8:
        s = MAPIFromAnsi(Value.Bytes);
        break;
    case PT_UNICODE:
        s = Value.Text;
        break;
    default:
        return {};
    }
    if (s.endsWith(QLatin1String("\r\n"))) s.chop(2);
    return s;
}

// Appends to what Stream already holds. A failed open is silent, and a read error ends the loop
// just as the end of the data does, so callers cannot tell a partial value from a whole one.
void ReadPropStream(IMAPIProp* Prop, quint32 Tag, QByteArray& Stream) {
    if (!Prop) return;
    std::shared_ptr<IPropStream> stream;
    if (MAPIFailed(Prop->OpenProperty(Tag, false, stream)) || !stream) return;
    QByteArray buffer(StreamCopyBuffer, Qt::Uninitialized);
    for (;;) {
        const qint64 n = stream->Read(buffer.data(), buffer.size());
        if (n <= 0) break;
        Stream.append(buffer.constData(), n);
    }
}

QString PropValueToLongWideStr(const TSPropValue& Value, IMAPIProp* Prop, quint32 Tag) {
    if (Value.Type() != PT_ERROR) return PropValueToWideStr(Value);
    QByteArray bytes;
    ReadPropStream(Prop, Tag, bytes);
    // The byte count is halved to get UTF-16 units, so an odd last byte is dropped. The QString
    // copies the data before the local buffer goes away.
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

void PropValueToStrings(const TSPropValue& Value, QStringList& List) {
    switch (Value.Type()) {
    case PT_MV_STRING8:
        for (const QByteArray& b : Value.MVBytes)
            List.append(MAPIFromAnsi(b));
        break;
    case PT_MV_UNICODE:
        List.append(Value.MVText);
        break;
    case PT_MV_BINARY:
        for (const QByteArray& b : Value.MVBytes)
            List.append(BinToHex(b));
        break;
    default:
        break;
    }
}

TDateTime PropValueToDateTime(const TSPropValue& Value) {
    return Value.Type() == PT_SYSTIME ? FileTimeToLocal(Value.FileTime) : TDateTime();
}

// Any non-zero value counts as true here, unlike BoolColumnSet: a stored -1 is true for this
// function and false for that one.
bool PropValueToBool(const TSPropValue& Value) {
    return Value.Type() == PT_BOOLEAN && Value.Int != 0;
}

// The tag must be set beforehand, as its type picks the width. A PT_I2 value keeps only the low 16
// bits, so 70000 becomes 4464.
void SetPropValueInt(TSPropValue& Value, qint32 Number) {
    if (Value.Type() == PT_I2)
        Value.Int = qint16(Number);
    else if (Value.Type() == PT_LONG)
        Value.Int = Number;
}

void CopySBinary(const QByteArray& Source, TSBinary& Dest) {
    // Built from pointer and size to force a buffer of its own; plain assignment would share
    // Source's data, which may be memory that Source merely wraps.
    Dest = QByteArray(Source.constData(), Source.size());
}

quint32 GetNamedPropTag(IMAPIProp* Prop, const QByteArray& Guid, qint32 ID, const QString& Name,
                        quint16 PropType) {
    quint32 tag = 0;
    // A negative ID means the property is known by its string name; otherwise the name is left out
    // and the number counts. A failed call raises, while an unresolved tag gives 0, which the
    // SetProp overloads and DeleteProp then ignore.
    CheckMAPI(Prop->GetIDsFromNames(Guid, ID, ID < 0 ? Name : QString(), MAPI_CREATE, tag), Prop);
    if (PROP_TYPE(tag) != PT_ERROR && PROP_ID(tag) != 0) return CHANGE_PROP_TYPE(tag, PropType);
    return 0;
}

QByteArray MAPIGuid(const char* Text) {
    const QByteArray hex = QByteArray(Text).replace('{', "").replace('}', "").replace('-', "");
    QByteArray b = QByteArray::fromHex(hex);
    if (b.size() != 16) return {};
    // The first three groups are reversed into little-endian order, the last two stay as written:
    // a first group of 01020304 becomes the bytes 04 03 02 01.
    std::reverse(b.begin(), b.begin() + 4);
    std::reverse(b.begin() + 4, b.begin() + 6);
    std::reverse(b.begin() + 6, b.begin() + 8);
    return b;
}

QString BinToHex(const QByteArray& Value) {
    return QString::fromLatin1(Value.toHex().toUpper());
}

void HexToBin(const QString& Hex, TSBinary& Dest) {
    const qsizetype count = Hex.size() / 2;
    Dest = QByteArray(count, '\0');
    for (qsizetype i = 0; i < count; ++i)
        Dest[i] = char(HexDigitValue(Hex[2 * i]) * 16 + HexDigitValue(Hex[2 * i + 1]));
}

TSBinary HexToBin(const QString& Hex) {
    TSBinary b;
    HexToBin(Hex, b);
    return b;
}

namespace {
// Takes the text as UTF-16 when its second byte is zero: "41004200" is wide, "4142" is 8-bit.
bool IsWideHex(const QString& Hex) {
    return Hex.size() >= 4 && Hex.mid(2, 2) == QLatin1String("00");
}

QString DecodeHexText(const QString& Hex) {
    QString out;
    if (IsWideHex(Hex)) {
        for (qsizetype i = 0; i + 4 <= Hex.size(); i += 4) {
            // The low byte comes first: in "4100AC20" the second group gives 0xAC + 0x2000 =
            // U+20AC. A zero unit ends the text, and an incomplete last group is ignored.
            const char16_t c = char16_t(HexDigitValue(Hex[i]) * 16 + HexDigitValue(Hex[i + 1]) +
                                        ((HexDigitValue(Hex[i + 2]) * 16 + HexDigitValue(Hex[i + 3])) << 8));
            if (c == 0) break;
            out += QChar(c);
        }
    } else {
        QByteArray bytes;
        for (qsizetype i = 0; i + 2 <= Hex.size(); i += 2) {
            const char b = char(HexDigitValue(Hex[i]) * 16 + HexDigitValue(Hex[i + 1]));
            if (b == 0) break;
            bytes += b;
        }
        out = MAPIFromAnsi(bytes);
    }
    return out;
}
} // namespace

QString HexToAnsiStr(const QString& Hex) {
    return DecodeHexText(Hex);
}
QString HexToWideStr(const QString& Hex) {
    return DecodeHexText(Hex);
}

QString HexLastWideStr(const QString& Hex) {
    // Searches backwards, byte by byte, for the terminator in front of the last text. Starting 8
    // digits from the end passes over that text's own terminator, including the false match made
    // with the zero high byte before it. In "000041000000" the search starts at 4, matches at 0
    // and decodes "41000000" to "A". At most 1000 digits, 250 characters, are decoded.
    for (qsizetype i = Hex.size() - 8; i >= 0; i -= 2)
        if (Hex.mid(i, 4) == QLatin1String("0000")) return DecodeHexText(Hex.mid(i + 4, 1000));
    return {};
}

// ---- TMAPIProps --------------------------------------------------------------

TMAPIProps::TMAPIProps(std::shared_ptr<IMAPIProp> Prop) : FProp(std::move(Prop)) {}
// Changes still queued are dropped; only Save writes them.
TMAPIProps::~TMAPIProps() = default;

TSPropValue& TMAPIProps::NewPropValue(quint32 Tag) {
    FSetProps.emplace_back();
    FSetProps.back().ulPropTag = Tag;
    return FSetProps.back();
}

void TMAPIProps::SetProp(quint32 Tag, const QByteArray& Value) {
    // Emptiness is tested before the type, so an empty value queues a deletion whatever type the
    // tag has.
    if (Value.isEmpty()) return DeleteProp(Tag);
    if (PROP_TYPE(Tag) == PT_STRING8)
        NewPropValue(Tag).Bytes = Value;
    else if (PROP_TYPE(Tag) == PT_UNICODE)
        NewPropValue(Tag).Text = MAPIFromAnsi(Value);
}

void TMAPIProps::SetProp(quint32 Tag, const QString& Value, const QString& Default) {
    // A value equal to the default is removed rather than stored. With no default given, an empty
    // string deletes; with the default "Normal", "Normal" deletes and an empty string is written.
    if (Value == Default) return DeleteProp(Tag);
    if (PROP_TYPE(Tag) == PT_STRING8)
        NewPropValue(Tag).Bytes = MAPIToAnsi(Value);
    else if (PROP_TYPE(Tag) == PT_UNICODE)
        NewPropValue(Tag).Text = Value;
}

void TMAPIProps::SetProp(quint32 Tag, const QStringList& Value) {
    const quint16 type = PROP_TYPE(Tag);
    if (type != PT_MV_STRING8 && type != PT_MV_UNICODE && type != PT_MV_BINARY) return;
    if (Value.isEmpty()) return DeleteProp(Tag);
    TSPropValue& v = NewPropValue(Tag);
    for (const QString& s : Value) {
        if (type == PT_MV_UNICODE)
            v.MVText.append(s);
        else if (type == PT_MV_STRING8)
            v.MVBytes.append(MAPIToAnsi(s));
        else
            v.MVBytes.append(HexToBin(s));
    }
}

void TMAPIProps::SetProp(quint32 Tag, bool Value) {
    if (PROP_TYPE(Tag) != PT_BOOLEAN) return;
    // False is written as 0 and does not delete the property, unlike the empty values of the
    // string overloads.
    NewPropValue(Tag).Int = Value ? 1 : 0;
}

void TMAPIProps::SetProp(quint32 Tag, int Value) {
    if (PROP_TYPE(Tag) != PT_I2 && PROP_TYPE(Tag) != PT_LONG) return;
    SetPropValueInt(NewPropValue(Tag), Value);
}

// Zero deletes the property. For PT_SYSTIME the number is a local date and time and is converted
// to UTC, also when it arrives through the TDateTime overload; SetDateTimeProp is the way to store
// a time already in UTC.
void TMAPIProps::SetProp(quint32 Tag, double Value) {
    const quint16 type = PROP_TYPE(Tag);
    if (type != PT_DOUBLE && type != PT_SYSTIME) return;
    if (Value == 0) return DeleteProp(Tag);
    if (type == PT_DOUBLE)
        NewPropValue(Tag).Dbl = Value;
    else
        NewPropValue(Tag).FileTime = DateTimeToFileTime(LocalToUTC(TDateTime(Value)));
}

void TMAPIProps::SetProp(quint32 Tag, const char* Value, int Count) {
    if (PROP_TYPE(Tag) != PT_BINARY) return;
    if (Count <= 0) return DeleteProp(Tag);
    // Copies exactly Count bytes, so embedded zeros are kept and the caller's buffer may go
    // afterwards.
    NewPropValue(Tag).Bytes = QByteArray(Value, Count);
}

void TMAPIProps::SetProp(quint32 Tag, const std::vector<qint32>& Value) {
    if (PROP_TYPE(Tag) != PT_MV_LONG) return;
    if (Value.empty()) return DeleteProp(Tag);
    TSPropValue& v = NewPropValue(Tag);
    for (qint32 n : Value)
        v.Longs.append(n);
}

void TMAPIProps::SetDateTimeProp(quint32 Tag, TDateTime Value) {
    if (Value.IsEmpty()) return DeleteProp(Tag);
    if (PROP_TYPE(Tag) != PT_SYSTIME) return;
    NewPropValue(Tag).FileTime = DateTimeToFileTime(Value);
}

// Leaves a value already queued for the same tag in place; Save deletes after setting, so a tag in
// both lists ends up deleted, whichever call came first.
void TMAPIProps::DeleteProp(quint32 Tag) {
    if (Tag) FDeleteProps.push_back(Tag);
}

// With nothing queued the object is not touched at all. An error in one step raises before the
// next, so SaveChanges runs only after the sets and deletions succeeded. The lists are not
// cleared, and a second Save sends them again.
void TMAPIProps::Save() {
    if (!FSetProps.empty()) CheckMAPI(FProp->SetProps(FSetProps), FProp);
    if (!FDeleteProps.empty()) CheckMAPI(FProp->DeleteProps(FDeleteProps), FProp);
    if (!FSetProps.empty() || !FDeleteProps.empty())
        CheckMAPI(FProp->SaveChanges(KEEP_OPEN_READWRITE), FProp);
}
