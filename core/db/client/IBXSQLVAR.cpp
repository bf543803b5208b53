/*
 * Converts one parameter or column of a statement between its raw XSQLVAR buffer and C++ or Qt
 * values. Typed readers such as AsInt64 answer NULL with a zero or empty value, then switch on
 * SQLType() and decode the bytes that ValueBytes has length-checked. Typed writers such as
 * SetAsInt64 funnel into ApplyValue or StoreText, which rewrite type, length and data in the
 * variables that share the name, so a parameter used twice in a statement stays consistent. A blob
 * variable holds just an 8-byte id; its content moves through the statement's database and
 * transaction handles, passing the database's buffer hooks except on the Assign path.
 */
#include "core/db/client/IBXSQLVAR.h"

#include "core/db/client/BlobSegments.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBBase.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/platform/AnsiCodePage.h"
#include "core/platform/VexaError.h"
#include "core/utils/FormatSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
// The largest length the signed 16-bit sqllen can carry. StoreText and Assign compare against it
// before narrowing a size to ISC_SHORT.
constexpr int MaxTextLength = 32767;

// Being noreturn, it can end a switch default in a function that returns a value, with no dummy
// return after it.
[[noreturn]] void ConversionError() {
    RaiseClientError(ibxeInvalidDataConversion);
}

// The buffer is plain char storage without an alignment promise, so the value is copied out
// instead of being read through a cast pointer.
template <class T> T Load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// On an all-blank text the first loop stops at `to`, the second has nothing left to do, and the
// result is empty.
QString TrimBlanks(const QString& s) {
    qsizetype from = 0, to = s.size();
    while (from < to && IsSQLBlank(s[from]))
        ++from;
    while (to > from && IsSQLBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

QString TrimRightBlanks(const QString& s) {
    qsizetype to = s.size();
    while (to > 0 && IsSQLBlank(s[to - 1]))
        --to;
    return s.left(to);
}


// Works in 128 bits because n may pass 18, where 10^n no longer fits 64 bits. The result is good
// up to n = 38.
__int128 Pow10Wide(int n) {
    __int128 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// n must not be negative, since it becomes a table index. Up to 10^18 the exact table entry is
// used; beyond that std::pow is close enough for a double.
double Pow10Double(int n) {
    return n <= 18 ? double(PowersOfTen[size_t(n)]) : std::pow(10.0, n);
}

bool FitsInt64(__int128 v) {
    return v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max();
}

// value × 10^scale for a positive scale; false when it leaves 64 bits.
bool MultiplyByPowerOfTen(qint64 value, int scale, qint64& result) {
    // Zero is answered before the scale limit is tested, so 0 at scale 30 is still 0 and not an
    // overflow.
    if (value == 0) {
        result = 0;
        return true;
    }
    // 10^19 is already beyond a signed 64-bit number, so a nonzero value with a larger scale
    // cannot fit, and the table is not indexed past 18.
    if (scale > 18) return false;
    // The product is formed in 128 bits, where it cannot overflow (under 10^37), and is
    // range-checked before it is narrowed.
    const __int128 r = __int128(value) * PowersOfTen[size_t(scale)];
    if (!FitsInt64(r)) return false;
    result = qint64(r);
    return true;
}

// The low 32 bits of a whole-numbered double.
qint32 Low32(double whole) {
    if (!std::isfinite(whole)) ConversionError();
    // The bound lies just under 2^63, so the cast to qint64 is defined. The low half is then kept:
    // 4294967301 gives 5, and -1 stays -1.
    if (std::fabs(whole) < 9.2e18) return qint32(quint32(quint64(qint64(whole))));
    // Larger values are reduced modulo 2^32 in floating point first. fmod keeps the sign of its
    // first argument, so a negative remainder is lifted into 0..2^32 before the unsigned cast.
    double m = std::fmod(whole, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return qint32(quint32(m));
}

qint64 TruncToInt64(double value) {
    const double t = std::trunc(value);
    // The bounds differ because -2^63 is a valid qint64 while 2^63 is the first value too large.
    // The test is written as a negation so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) ConversionError();
    return qint64(t);
}

// A TCurrency counts ten-thousandths. For example 0.03125 becomes 312.5 and then 312, while
// 0.09375 becomes 937.5 and then 938.
TCurrency RoundToCurrency(double value) {
    // Ties to even: the default rounding mode.
    const double r = std::nearbyint(value * 10000.0);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) ConversionError();
    return qint64(r);
}

// Rounds a scaled value the way a fixed-point text of 15 significant digits
// and `decimals` places would show it, so that 12345 at scale -2 reads as
// the double nearest 123.45 whatever the division left in the last bit.
double RoundToDecimals(double value, int decimals) {
    if (!std::isfinite(value) || value == 0) return value;
    char text[64];
    // Scientific format with 14 places after the point gives 15 significant digits: 123.45 prints
    // as 1.23450000000000e+02.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    // One leading zero takes a carry out of the first digit.
    char digits[17] = {'0'};
    int count = 1;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over; a minus is left in
    // place for it to read.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
    // digits[k] stands for 10^(exponent + 1 - k).
    const int keep = std::min(exponent + 1 + decimals + 1, count);
    // Here the value is below a tenth of the last decimal place, so it rounds to zero and keeps
    // its sign. With keep equal to 1 the leading zero can still take a carry: 0.006 at 2 decimals
    // becomes 0.01.
    if (keep <= 0) return negative ? -0.0 : 0.0;
    if (keep < count && digits[keep] >= '5') {
        int k = keep - 1;
        // The leading zero ends this loop at the latest. 9.996 at 2 decimals holds 0999 with a 6
        // behind it; the nines turn to zeros and the carry makes 1000, which reads back as 10.
        while (digits[k] == '9')
            digits[k--] = '0';
        ++digits[k];
    }
    std::string rebuilt = negative ? "-0." : "0.";
    rebuilt.append(digits, size_t(keep));
    rebuilt += 'e';
    // The leading zero shifts the digits one place and the "0." another, hence exponent + 2:
    // 012345 with exponent 2 is rebuilt as 0.012345e4, which is 123.45.
    rebuilt += std::to_string(exponent + 2);
    double result = 0;
    std::from_chars(rebuilt.data(), rebuilt.data() + rebuilt.size(), result);
    return result;
}

// Accepts a whole decimal number, with blanks around it as a padded CHAR column delivers. Text
// such as "1.5", or a number beyond 64 bits, returns false.
bool ParseInt64(const QString& text, qint64& value) {
    bool ok = false;
    value = TrimBlanks(text).toLongLong(&ok, 10);
    return ok;
}

void CheckDateRange(double value) {
    // NaN fails both comparisons and so goes on to the error below.
    if (value >= MinDateTimeValue && value <= MaxDateTimeValue) return;
    // Far outside any calendar the value is shown as a number.
    const QString shown = !std::isfinite(value)    ? QString::number(value)
                          : std::fabs(value) < 1e9 ? DateTimeToStr(TDateTime(value))
                                                   : FloatToStr(value);
    throw EVexaError(QStringLiteral("value exceeds the range for date: ") + shown);
}

// The time of day of a day serial in 1/10000 seconds, and the day count it
// belongs to: a fraction that rounds up to a whole day moves the day on.
void SplitDateTime(double value, qint64& days, quint32& time) {
    // The whole part keeps the sign while the fraction is taken as a magnitude: -1.25 is day -1 at
    // 06:00. AsDateTime undoes this by subtracting the time on negative days.
    days = qint64(std::trunc(value));
    qint64 t = qint64(std::nearbyint(std::fabs(value - std::trunc(value)) * double(IBTimeUnitsPerDay)));
    // Rounding can reach a full day, which is not a valid time. The carry moves the day away from
    // zero, in the direction the fraction was pointing.
    if (t >= IBTimeUnitsPerDay) {
        t -= IBTimeUnitsPerDay;
        days += value >= 0 ? 1 : -1;
    }
    time = quint32(t);
}

// The time is carried in whole milliseconds, so the last decimal of a stamp kept in 1/10000
// seconds does not reach the QDateTime.
QDateTime ToLocalDateTime(TDateTime value) {
    int h, m, s, ms;
    value.DecodeTime(h, m, s, ms);
    return QDateTime(value.ToQDate(), QTime(h, m, s, ms));
}

QTime ToTime(TDateTime value) {
    int h, m, s, ms;
    value.DecodeTime(h, m, s, ms);
    return QTime(h, m, s, ms);
}

// Expects a type without the null bit. The raw SqlType() of a nullable variable is odd and would
// match neither constant.
bool IsTextType(int type) {
    return type == SQL_TEXT || type == SQL_VARYING;
}

// Qt's converter names of the Windows code pages the connection character
// sets map to.
QByteArray CodePageName(int codePage) {
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 20127:
        return "US-ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 20932:
    case 51932:
        return "EUC-JP";
    case 20936:
        return "GB2312";
    case 51949:
        return "EUC-KR";
    case 52936:
        return "HZ-GB-2312";
    case 54936:
        return "GB18030";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    // Derives the ISO number from the code page: 28592 gives ISO-8859-2.
    if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + QByteArray::number(codePage - 28590);
    // The three-digit code pages are the IBM ones, 437 giving IBM437. 932 to 950 are three-digit
    // too and have other names, so the switch above has to run first.
    if (codePage < 1000) return "IBM" + QByteArray::number(codePage);
    return "windows-" + QByteArray::number(codePage);
}

// 65001 is the Windows number for UTF-8, and 0 is treated the same way. Both skip the named
// converters in EncodeCodePage and DecodeCodePage.
bool IsUTF8CodePage(int codePage) {
    return codePage == 0 || codePage == 65001;
}

// A device may deliver fewer bytes than asked for, so the read repeats from where it stopped. End
// of data before `size` counts as an error, just like a failed read.
void ReadExactly(QIODevice& stream, char* into, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const qint64 got = stream.read(into + done, size - done);
        if (got <= 0)
            throw EStreamError(QStringLiteral("Stream read error: %1 of %2 bytes read").arg(done).arg(size));
        done += got;
    }
}

void WriteExactly(QIODevice& stream, const char* from, qint64 size) {
    if (stream.write(from, size) != size)
        throw EStreamError(QStringLiteral("Stream write error: %1").arg(stream.errorString()));
}

// Runs body on an open blob and closes the handle whatever happens; a close
// that fails on the way out of another failure raises its own error.
template <class F> void WithOpenBlob(TIBSQL& sql, IGDSLibrary& lib, isc_blob_handle& handle, F&& body) {
    // The handle must already be open. A body that returns early still reaches the close below it,
    // and the close may raise, which a destructor could not do while another exception is
    // unwinding.
    try {
        body();
    } catch (...) {
        sql.Call(lib.isc_close_blob(sql.StatusVector().data(), &handle), true);
        throw;
    }
    sql.Call(lib.isc_close_blob(sql.StatusVector().data(), &handle), true);
}

// Names under which a row key is described. StoreText leaves the layout of such a variable alone
// instead of turning it into text of the value's length.
bool IsDBKeyName(const QByteArray& name) {
    return name == "DB_KEY" || name == "RDB$DB_KEY";
}
} // namespace

QByteArray EncodeCodePage(const QString& text, int codePage) {
    if (IsUTF8CodePage(codePage)) return text.toUtf8();
    QStringEncoder encoder(CodePageName(codePage).constData());
    // The encoder is invalid when Qt has no converter of that name, so a conversion error is
    // raised before any text is touched.
    if (!encoder.isValid()) ConversionError();
    QByteArray bytes = encoder(text);
    // A character the code page cannot represent raises here, so that a replacement character is
    // not stored silently.
    if (encoder.hasError()) ConversionError();
    return bytes;
}

QString DecodeCodePage(const QByteArray& bytes, int codePage) {
    if (IsUTF8CodePage(codePage)) return QString::fromUtf8(bytes);
    QStringDecoder decoder(CodePageName(codePage).constData());
    if (!decoder.isValid()) ConversionError();
    // Reading is more lenient than EncodeCodePage: bytes that do not decode come out as
    // replacement characters and raise nothing.
    return decoder(bytes);
}

// The buffers go to the XSQLVAR wrapper and are also kept here, because BufferSize recognises the
// variable's own storage by its address. The three pointers must stay valid as long as this object
// uses them.
TIBXSQLVAR::TIBXSQLVAR(TIBXSQLDA* parent, TIBSQL* sql, TSQLVARBuffers* buffers)
    : FParent(parent), FSQL(sql), FXSQLVAR(std::make_unique<TSQLVAR_V1>(buffers)), FBuffers(buffers) {}

int TIBXSQLVAR::Dialect() const {
    return FSQL->SQLDialect();
}

int TIBXSQLVAR::CodePage() const {
    return FSQL->CharacterSetCodePage();
}

bool TIBXSQLVAR::CodePageIsUTF8() const {
    return IsUTF8CodePage(CodePage());
}

// Runs f on this variable and on the others of the same name. With parameters A, B, A a write to
// the first one touches entries 0 and 2. Writers go through here because the engine sees separate
// entries for what the caller regards as one parameter.
template <class F> void TIBXSQLVAR::ForEachSameName(F&& f) {
    // Unnamed variables stand alone; otherwise their empty names would match one another and a
    // single write would fill them all.
    if (FName.isEmpty()) {
        f(*this);
        return;
    }
    // Keep this call ahead of the FNameShared test, which decides whether the list is walked at
    // all. A name used once skips the scan over the statement's variables.
    FParent->KnowNameGroups();
    if (!FNameShared) {
        f(*this);
        return;
    }
    const int count = FParent->Count();
    for (int i = 0; i < count; ++i) {
        TIBXSQLVAR& v = *FParent->FXSQLVARs[size_t(i)];
        if (v.FName == FName) f(v);
    }
}

// Null state

bool TIBXSQLVAR::IsNullable() const {
    // Bit 0 of sqltype is the null flag and the other bits are the type: SQL_LONG is 496 and its
    // nullable form 497. Code that changes the type has to carry this bit over.
    return (FXSQLVAR->SqlType() & 1) != 0;
}

bool TIBXSQLVAR::IsNull() const {
    const ISC_SHORT* ind = FXSQLVAR->SqlInd();
    // An indicator of -1 counts only while the type is nullable, and a missing indicator means not
    // null.
    return IsNullable() && ind && *ind == -1;
}

void TIBXSQLVAR::SetIsNullable(bool value) {
    ForEachSameName([value](TIBXSQLVAR& v) {
        // A variable already in the wanted state is left alone, so the content of its indicator
        // survives.
        if (v.IsNullable() == value) return;
        TSQLVAR& x = *v.FXSQLVAR;
        if (value) {
            x.SetSqlType(ISC_SHORT(x.SqlType() | 1));
            // The indicator is one ISC_SHORT, hence 2 bytes. The null bit and the presence of the
            // indicator are changed together, as other methods rely on them agreeing.
            x.SetIndSize(0, 2);
        } else {
            x.SetSqlType(ISC_SHORT(x.SqlType() & ~1));
            x.SetIndSize(0, 0);
        }
    });
}

void TIBXSQLVAR::SetIsNull(bool value) {
    if (value) {
        // NULL can be expressed only through an indicator, so the variable is made nullable first.
        // Without that step the loop below would find nothing to write to.
        if (!IsNullable()) SetIsNullable(true);
        ForEachSameName([](TIBXSQLVAR& v) {
            if (ISC_SHORT* ind = v.FXSQLVAR->SqlInd()) {
                *ind = -1;
                v.FModified = true;
            }
        });
    } else if (IsNullable()) {
        // Reached only for a nullable variable. Clearing NULL leaves the data bytes as they were,
        // so a writer has to fill them afterwards.
        ForEachSameName([](TIBXSQLVAR& v) {
            if (ISC_SHORT* ind = v.FXSQLVAR->SqlInd()) {
                *ind = 0;
                v.FModified = true;
            }
        });
    }
}

// Raw values

qsizetype TIBXSQLVAR::BufferSize() const {
    const char* data = FXSQLVAR->SqlData();
    if (!data) return 0;
    // Comparing addresses tells whether the entry still points at its own storage, whose real size
    // is known.
    if (data == FBuffers->Data.data()) return qsizetype(FBuffers->Data.size());
    // Memory the caller pointed the entry at holds what its type says.
    return FXSQLVAR->SqlLen() + (FXSQLVAR->SqlDef() == SQL_VARYING ? 2 : 0);
}

const char* TIBXSQLVAR::ValueBytes(qsizetype size) const {
    // The bounds check behind the raw reads. No data counts as size 0, so a request for one byte
    // or more raises, while a request for 0 bytes passes and may return a null pointer.
    if (BufferSize() < size) ConversionError();
    return FXSQLVAR->SqlData();
}

// Returns the stored number without its scale: 123.45 in a column of scale -2 comes back as 12345.
// The default branch reads 8 bytes, so callers establish that the type is an integer one first.
qint64 TIBXSQLVAR::RawInteger() const {
    switch (SQLType()) {
    case SQL_SHORT:
        return Load<qint16>(ValueBytes(2));
    case SQL_LONG:
        return Load<qint32>(ValueBytes(4));
    default:
        return Load<qint64>(ValueBytes(8));
    }
}

double TIBXSQLVAR::RawDouble() const {
    if (SQLType() == SQL_FLOAT) return Load<float>(ValueBytes(4));
    return Load<double>(ValueBytes(8));
}

// Applies the scale in integers and drops decimals toward zero: 12399 at scale -2 gives 123, and
// -12399 gives -123.
qint64 TIBXSQLVAR::ScaledInteger() const {
    const qint64 value = RawInteger();
    const int scale = FXSQLVAR->SqlScale();
    if (scale > 0) {
        qint64 r;
        if (!MultiplyByPowerOfTen(value, scale, r)) ConversionError();
        return r;
    }
    // Beyond 18 decimals the divisor exceeds every 64-bit value, so the whole part is 0 and the
    // table is not consulted.
    if (scale < 0) return -scale > 18 ? 0 : value / PowersOfTen[size_t(-scale)];
    return value;
}

// Converting to double may lose digits above 2^53, and the division may leave an error in the last
// bit. AsDouble rounds that error away again.
double TIBXSQLVAR::ScaledDouble() const {
    const double value = double(RawInteger());
    const int scale = FXSQLVAR->SqlScale();
    if (scale < 0) return value / Pow10Double(-scale);
    if (scale > 0) return value * Pow10Double(scale);
    return value;
}

QByteArray TIBXSQLVAR::TextBytes() const {
    return AsTextView().toByteArray();
}

bool TIBXSQLVAR::IsTextValue() const {
    return !IsNull() && IsTextType(SQLType());
}

QByteArrayView TIBXSQLVAR::AsTextView() const {
    // A negative length is treated as an empty text.
    const int length = std::max<int>(0, FXSQLVAR->SqlLen());
    // SQL_TEXT has no count of its own, so the full described length is returned, including the
    // blanks that pad a CHAR column.
    if (SQLType() == SQL_TEXT) return QByteArrayView(ValueBytes(length), length);
    // SQL_VARYING starts with a 2-byte little-endian count, followed by the characters. The view
    // points into the variable's buffer, so it must not be used after a writer has resized that
    // buffer.
    const char* data = ValueBytes(2);
    // A count beyond the buffer reads what the buffer holds.
    const qsizetype counted = std::min<qsizetype>(qFromLittleEndian<quint16>(data), BufferSize() - 2);
    return QByteArrayView(data + 2, counted);
}

// Readers

bool TIBXSQLVAR::AsBoolean() const {
    if (IsNull()) return false;
    if (SQLType() != SQL_IB_BOOLEAN) ConversionError();
    // The stored word 1 is true and any other value reads as false.
    return Load<qint16>(ValueBytes(2)) == 1;
}

qint64 TIBXSQLVAR::AsInt64() const {
    if (IsNull()) return 0;
    switch (SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING: {
        qint64 v;
        // Text has to be a whole number, so "12.9" raises here, while a double of 12.9 is
        // truncated to 12 below.
        if (!ParseInt64(AsString(), v)) ConversionError();
        return v;
    }
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return TruncToInt64(RawDouble());
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
        return ScaledInteger();
    case SQL_IB_BOOLEAN:
        return Load<qint16>(ValueBytes(2)) == 1 ? 1 : 0;
    default:
        ConversionError();
    }
}

// Text outside the 32-bit range raises, but a numeric column is reduced to its low 32 bits: a
// stored 4294967301 reads as 5. AsInt64 keeps the full value.
qint32 TIBXSQLVAR::AsInteger() const {
    if (IsNull()) return 0;
    switch (SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING: {
        qint64 v;
        if (!ParseInt64(AsString(), v) || v < std::numeric_limits<qint32>::min() ||
            v > std::numeric_limits<qint32>::max())
            ConversionError();
        return qint32(v);
    }
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return Low32(std::trunc(RawDouble()));
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
        // Whole and scaled-down values are exact in integers; a positive scale
        // may leave 64 bits and goes through the double.
        if (FXSQLVAR->SqlScale() <= 0) return qint32(quint32(quint64(ScaledInteger())));
        return Low32(std::trunc(ScaledDouble()));
    case SQL_IB_BOOLEAN:
        return Load<qint16>(ValueBytes(2)) == 1 ? 1 : 0;
    default:
        ConversionError();
    }
}

qint16 TIBXSQLVAR::AsShort() const {
    try {
        // Narrows AsInteger once more to the low 16 bits, so 65537 reads as 1. Any standard
        // exception on the way is replaced by the conversion error.
        return qint16(quint16(quint32(AsInteger())));
    } catch (const std::exception&) {
        ConversionError();
    }
}

double TIBXSQLVAR::AsDouble() const {
    if (IsNull()) return 0;
    double value;
    switch (SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING:
        if (!TryStrToFloat(TrimBlanks(AsString()), value)) ConversionError();
        break;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        value = RawDouble();
        break;
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
        value = ScaledDouble();
        break;
    case SQL_IB_BOOLEAN:
        return Load<qint16>(ValueBytes(2)) == 1 ? 1.0 : 0.0;
    default:
        ConversionError();
    }
    // With scale 0 the value keeps all its bits. Otherwise it is rounded at its own number of
    // decimals, which also limits it to 15 significant digits.
    const int scale = FXSQLVAR->SqlScale();
    return scale == 0 ? value : RoundToDecimals(value, std::abs(scale));
}

float TIBXSQLVAR::AsFloat() const {
    const double value = AsDouble();
    // A finite double too large for a float raises, while infinities and NaN pass through
    // unchanged.
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
        ConversionError();
    return float(value);
}

TCurrency TIBXSQLVAR::AsCurrency() const {
    if (IsNull()) return 0;
    // Below dialect 3 the value goes through a double. From dialect 3 on integer columns are
    // converted in integers, so no digit within four decimals is lost.
    if (Dialect() < 3) return RoundToCurrency(AsDouble());
    switch (SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING: {
        TCurrency value;
        if (!TryStrToCurr(AsString(), value, FormatSettings()->DecimalSeparator)) ConversionError();
        return value;
    }
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return RoundToCurrency(RawDouble());
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64: {
        const qint64 value = RawInteger();
        const int scale = FXSQLVAR->SqlScale();
        qint64 result;
        if (scale >= 0) {
            // A TCurrency has four decimals of its own, so they are added to the scale: 7 at scale
            // 0 becomes 70000.
            if (!MultiplyByPowerOfTen(value, scale + 4, result)) ConversionError();
            return result;
        }
        // Up to four decimals the missing ones are filled with zeros: 12345 at scale -2 is
        // multiplied by 100 and gives 1234500, which is 123.45.
        if (scale >= -4) {
            if (!MultiplyByPowerOfTen(value, scale + 4, result)) ConversionError();
            return result;
        }
        // More than four decimals: rounded half away from zero, as the
        // decimal text of the value would be read.
        const __int128 divisor = Pow10Wide(-scale - 4);
        __int128 q = value / divisor;
        const __int128 rest = value % divisor;
        // 1234567 at scale -6 has the divisor 100, quotient 12345 and remainder 67; 134 is at
        // least 100, so the result is 12346, or 1.2346. The remainder takes the sign of the value,
        // hence the absolute value here and the step away from zero.
        if ((rest < 0 ? -rest : rest) * 2 >= divisor) q += value < 0 ? -1 : 1;
        return qint64(q);
    }
    default:
        ConversionError();
    }
}

TBcd TIBXSQLVAR::AsBcd() const {
    if (IsNull()) return TBcd();
    TBcd result;
    if (Dialect() < 3) {
        if (!TBcd::TryFromDouble(AsDouble(), result)) ConversionError();
        return result;
    }
    switch (SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING:
        if (!TBcd::TryFromString(AsString(), result, FormatSettings()->DecimalSeparator)) ConversionError();
        return result;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        if (!TBcd::TryFromDouble(RawDouble(), result)) ConversionError();
        return result;
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64: {
        qint64 mantissa = RawInteger();
        const int scale = FXSQLVAR->SqlScale();
        // A TBcd is built here with zero or more decimal places, so a positive scale is multiplied
        // into the mantissa: 5 at scale 2 becomes 500 with 0 places.
        if (scale > 0 && !MultiplyByPowerOfTen(mantissa, scale, mantissa)) ConversionError();
        const int places = std::max(0, -scale);
        // The limits are tested before the constructor is called, so a column value too wide for a
        // TBcd is a conversion error.
        if (places > TBcd::MaxDigits || mantissa > TBcd::MaxMantissa || mantissa < -TBcd::MaxMantissa)
            ConversionError();
        return TBcd(mantissa, places);
    }
    default:
        ConversionError();
    }
}

TDateTime TIBXSQLVAR::AsDateTime() const {
    if (IsNull()) return TDateTime();
    switch (SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING: {
        TDateTime value;
        if (!TryStrToDate(TrimBlanks(AsString()), value)) ConversionError();
        return value;
    }
    case SQL_TIMESTAMP: {
        const char* data = ValueBytes(8);
        // IBDateOffset moves the engine's day count to the one TDateTime uses. The subtraction is
        // done in 64 bits so that it cannot overflow a 32-bit date.
        const double days = double(qint64(Load<ISC_DATE>(data)) - IBDateOffset);
        const double time = double(Load<ISC_TIME>(data + 4)) / double(IBTimeUnitsPerDay);
        // On a negative day the time is subtracted, because the fraction of a TDateTime is a
        // magnitude: day -1 at 06:00 is -1.25, while adding would give -0.75, a different day.
        return TDateTime(days >= 0 ? days + time : days - time);
    }
    case SQL_TYPE_DATE:
        return TDateTime(double(qint64(Load<ISC_DATE>(ValueBytes(4))) - IBDateOffset));
    case SQL_TYPE_TIME:
        return TDateTime(double(Load<ISC_TIME>(ValueBytes(4))) / double(IBTimeUnitsPerDay));
    default:
        ConversionError();
    }
}

ISC_QUAD TIBXSQLVAR::AsQuad() const {
    if (IsNull()) return ISC_QUAD{0, 0};
    switch (SQLType()) {
    case SQL_BLOB:
    case SQL_ARRAY:
    case SQL_QUAD:
        // This is the id of the blob or array, not its content. SaveToStream and StoredBlob open
        // the blob with it.
        return Load<ISC_QUAD>(ValueBytes(8));
    default:
        ConversionError();
    }
}

// Points at the live buffer, so it holds only until the buffer is resized. For SQL_VARYING the
// first two bytes are the length count, not text.
void* TIBXSQLVAR::AsPointer() const {
    return IsNull() ? nullptr : FXSQLVAR->SqlData();
}

QString TIBXSQLVAR::FormattedValue() const {
    // The settings are fetched once, so a single value is formatted with one consistent set. Text
    // and blob types end in the default branch; callers deal with those, and with NULL,
    // beforehand.
    const auto fs = FormatSettings();
    switch (SQLType()) {
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return FloatToStr(AsDouble(), *fs);
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64: {
        const int scale = FXSQLVAR->SqlScale();
        if (scale == 0)
            return SQLType() == SQL_INT64 ? QString::number(AsInt64()) : QString::number(AsInteger());
        // Currency text has four decimals, so a column with more goes through the double and keeps
        // its further digits.
        if (scale < -4) return FloatToStr(AsDouble(), *fs);
        return CurrToStr(AsCurrency(), fs->DecimalSeparator);
    }
    case SQL_TIMESTAMP:
        return DateTimeToStr(AsDateTime(), *fs);
    case SQL_TYPE_TIME:
        return TimeToStr(AsDateTime(), *fs);
    case SQL_TYPE_DATE: {
        const int dialect = Dialect();
        // A dialect 1 date includes a time of day, so it is shown with it. Dialect 2 gives an
        // empty text for this type.
        if (dialect == 1) return DateTimeToStr(AsDateTime(), *fs);
        if (dialect == 2) return QString();
        return DateToStr(AsDateTime(), *fs);
    }
    case SQL_ARRAY:
        return QStringLiteral("(Array)");
    case SQL_IB_BOOLEAN:
        return AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        ConversionError();
    }
}

QByteArray TIBXSQLVAR::AsRawByteString() const {
    if (IsNull()) return QByteArray();
    const int type = SQLType();
    // Stored text and blob bytes are returned undecoded, in whatever code page they were written.
    // Other types are formatted and then converted to ANSI.
    if (IsTextType(type)) return TextBytes();
    if (type == SQL_BLOB) return BlobContent();
    return ToAnsi(FormattedValue());
}

QString TIBXSQLVAR::AsString() const {
    if (IsNull()) return QString();
    const int type = SQLType();
    if (IsTextType(type)) return DecodeCodePage(TextBytes(), CodePage());
    if (type == SQL_BLOB) return DecodeCodePage(BlobContent(), CodePage());
    return FormattedValue();
}

QString TIBXSQLVAR::AsUTF8String() const {
    if (IsNull()) return QString();
    const int type = SQLType();
    // The stored bytes are read as UTF-8 whatever code page the connection reports; AsString goes
    // by the connection instead.
    if (IsTextType(type)) return QString::fromUtf8(TextBytes());
    if (type == SQL_BLOB) return QString::fromUtf8(BlobContent());
    return FormattedValue();
}

QString TIBXSQLVAR::AsTrimString() const {
    return TrimRightBlanks(AsString());
}

QByteArray TIBXSQLVAR::AsBytes() const {
    if (IsNull()) return QByteArray();
    if (SQLType() == SQL_BLOB) return BlobContent();
    // Where the connection's code page is the program's own, decoding and
    // encoding again would only damage bytes that are not valid text.
    if (CodePageIsUTF8()) return AsRawByteString();
    return ToAnsi(AsString());
}

QVariant TIBXSQLVAR::AsVariant() const {
    if (IsNull()) return QVariant();
    switch (SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING:
        return AsString();
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return AsDouble();
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64: {
        const int scale = FXSQLVAR->SqlScale();
        if (scale == 0)
            return SQLType() == SQL_INT64 ? QVariant(qlonglong(AsInt64())) : QVariant(AsInteger());
        if (scale < -4) return AsDouble();
        // Qt has no currency variant: the exact decimal stands for it.
        return QVariant::fromValue(AsBcd());
    }
    case SQL_TIMESTAMP:
        return ToLocalDateTime(AsDateTime());
    case SQL_TYPE_DATE:
        return AsDateTime().ToQDate();
    case SQL_TYPE_TIME:
        return ToTime(AsDateTime());
    case SQL_IB_BOOLEAN:
        return AsBoolean();
    case SQL_BLOB:
        // A marker, so that asking for a variant does not read the blob from the server. AsString
        // and AsBytes fetch the content.
        return QStringLiteral("(Blob)");
    case SQL_ARRAY:
        return QStringLiteral("(Array)");
    default:
        ConversionError();
    }
}

// Writers

void TIBXSQLVAR::ApplyValue(std::optional<ISC_SHORT> sqlType, std::optional<ISC_SHORT> scale,
                            const void* bytes, ISC_SHORT length) {
    // NULL is cleared before the data is written, since a value under an indicator of -1 would
    // still be read as NULL.
    if (IsNullable()) SetIsNull(false);
    ForEachSameName([&](TIBXSQLVAR& v) {
        TSQLVAR& x = *v.FXSQLVAR;
        // Each variable keeps its own null bit, as the passed type comes without one. An absent
        // type or scale leaves the present one as it is.
        if (sqlType) x.SetSqlType(ISC_SHORT(*sqlType | (x.SqlType() & 1)));
        if (scale) x.SetSqlScale(*scale);
        x.SetSqlLen(length);
        x.SetDataSize(0, length);
        // The data address is asked for after SetDataSize, because sizing the buffer may move it.
        std::memcpy(x.SqlData(), bytes, size_t(length));
        v.FModified = true;
    });
}

void TIBXSQLVAR::SetAsBoolean(bool value) {
    if (BufferSize() < 2) return;
    const qint16 word = value ? 1 : 0;
    std::memcpy(FXSQLVAR->SqlData(), &word, sizeof word);
}

void TIBXSQLVAR::SetAsInt64(qint64 value) {
    ApplyValue(SQL_INT64, 0, &value, 8);
}

void TIBXSQLVAR::SetAsInteger(qint32 value) {
    bool anyShort = false;
    // One SQL_SHORT among the variables of this name makes the whole group 16 bits wide, so that
    // they keep a common type. The low half is stored: 70000 becomes 4464.
    ForEachSameName([&](TIBXSQLVAR& v) { anyShort = anyShort || v.SQLType() == SQL_SHORT; });
    if (anyShort) {
        SetAsShort(qint16(quint16(quint32(value))));
        return;
    }
    ApplyValue(SQL_LONG, 0, &value, 4);
}

void TIBXSQLVAR::SetAsShort(qint16 value) {
    ApplyValue(SQL_SHORT, 0, &value, 2);
}

void TIBXSQLVAR::SetAsDouble(double value) {
    ApplyValue(SQL_DOUBLE, 0, &value, 8);
}

void TIBXSQLVAR::SetAsFloat(float value) {
    ApplyValue(SQL_FLOAT, 0, &value, 4);
}

void TIBXSQLVAR::SetAsCurrency(TCurrency value) {
    if (Dialect() < 3) {
        // Below dialect 3 the amount is sent as a double: 15000 ten-thousandths become 1.5.
        SetAsDouble(double(value) / 10000.0);
        return;
    }
    // The integer already counts ten-thousandths, so it is stored unchanged with scale -4 and
    // stays exact.
    ApplyValue(SQL_INT64, -4, &value, 8);
}

void TIBXSQLVAR::SetAsBcd(const TBcd& value) {
    if (Dialect() < 3) {
        SetAsDouble(value.ToDouble());
        return;
    }
    const qint64 mantissa = value.Mantissa();
    // The decimal places become a negative scale: 123.45 is stored as 12345 with scale -2.
    ApplyValue(SQL_INT64, ISC_SHORT(-value.Places()), &mantissa, 8);
}

void TIBXSQLVAR::SetAsDateTime(TDateTime value) {
    // The range is checked before the day is narrowed to ISC_DATE, where a far-off value would not
    // fit.
    CheckDateRange(value);
    qint64 days;
    ISC_TIMESTAMP stamp;
    SplitDateTime(value, days, stamp.timestamp_time);
    stamp.timestamp_date = ISC_DATE(days + IBDateOffset);
    // The 8 bytes are the 4-byte day followed by the 4-byte time, the layout AsDateTime reads
    // back.
    ApplyValue(SQL_TIMESTAMP, std::nullopt, &stamp, 8);
}

void TIBXSQLVAR::SetAsDate(TDateTime value) {
    // Before dialect 3 the value is stored as a full timestamp, which keeps its time of day. The
    // dialect 3 branch below stores the whole day only.
    if (Dialect() < 3) {
        SetAsDateTime(value);
        return;
    }
    CheckDateRange(value);
    const ISC_DATE day = ISC_DATE(qint64(std::trunc(value.Value())) + IBDateOffset);
    ApplyValue(SQL_TYPE_DATE, std::nullopt, &day, 4);
}

void TIBXSQLVAR::SetAsTime(TDateTime value) {
    if (Dialect() < 3) {
        SetAsDateTime(value);
        return;
    }
    CheckDateRange(value);
    qint64 t =
        qint64(std::nearbyint(std::fabs(value - std::trunc(value.Value())) * double(IBTimeUnitsPerDay)));
    // A time alone has no day to carry into, so a fraction that rounds up to 24:00 wraps to
    // midnight. SplitDateTime moves the day on in the same case.
    if (t >= IBTimeUnitsPerDay) t -= IBTimeUnitsPerDay;
    const ISC_TIME time = ISC_TIME(t);
    ApplyValue(SQL_TYPE_TIME, std::nullopt, &time, 4);
}

void TIBXSQLVAR::SetAsQuad(const ISC_QUAD& value) {
    // The whole group is checked first, so an unsuitable type raises before any variable has been
    // changed. Type and scale then stay as they are, as the id does not say whether it names a
    // blob or an array.
    ForEachSameName([](TIBXSQLVAR& v) {
        if (v.SQLType() != SQL_BLOB && v.SQLType() != SQL_ARRAY) ConversionError();
    });
    ApplyValue(std::nullopt, std::nullopt, &value, 8);
}

void TIBXSQLVAR::SetAsPointer(const void* value) {
    // No bytes to copy from: the value is NULL.
    if (!value) {
        SetIsNull(true);
        return;
    }
    if (IsNullable()) SetIsNull(false);
    // Read after NULL has been cleared, and then applied to the whole group, so that the variables
    // agree on being nullable.
    const ISC_SHORT nullBit = ISC_SHORT(FXSQLVAR->SqlType() & 1);
    ForEachSameName([&](TIBXSQLVAR& v) {
        TSQLVAR& x = *v.FXSQLVAR;
        x.SetSqlType(ISC_SHORT(SQL_TEXT | nullBit));
        // The null bit came from this variable: a variable that takes it on
        // needs an indicator (not null), one that loses it needs none.
        if (nullBit && !x.SqlInd()) x.SetIndSize(0, 2);
        if (!nullBit && x.SqlInd()) x.SetIndSize(0, 0);
        // The number of bytes copied comes from the variable's described length, not from the
        // value. The memory behind the pointer must therefore hold at least the largest sqllen in
        // the group.
        const ISC_SHORT length = std::max<ISC_SHORT>(x.SqlLen(), 0);
        x.SetDataSize(0, std::max<qsizetype>(length, 1));
        std::memcpy(x.SqlData(), value, size_t(length));
        v.FModified = true;
    });
}

void TIBXSQLVAR::StoreText(const QByteArray& value, bool utf8) {
    const qsizetype total = value.size();
    // The whole value is sent, whatever length the variable was described
    // with: a text longer than its column is the engine's "string right
    // truncation", never a value quietly cut short. A length over 16 bits
    // would wrap sqllen: refused before anything changes.
    ForEachSameName([&](TIBXSQLVAR& v) {
        if (!IsDBKeyName(v.FXSQLVAR->SqlName()) && total > MaxTextLength)
            RaiseClientError(ibxeStringTooLarge, {total, MaxTextLength});
    });
    if (IsNullable()) SetIsNull(false);
    const ISC_SHORT nullBit = ISC_SHORT(FXSQLVAR->SqlType() & 1);
    ForEachSameName([&](TIBXSQLVAR& v) {
        TSQLVAR& x = *v.FXSQLVAR;
        if (IsDBKeyName(x.SqlName())) {
            // A row key keeps its type and length and takes that many bytes.
            const qsizetype n = std::min(v.BufferSize(), qsizetype(std::max<ISC_SHORT>(x.SqlLen(), 0)));
            // Zeros go in first, so a value shorter than the key leaves no bytes of an earlier key
            // behind. A longer value is cut to the key's length.
            if (n > 0) {
                std::memset(x.SqlData(), 0, size_t(n));
                std::memcpy(x.SqlData(), value.constData(), size_t(std::min(n, total)));
            }
            v.FModified = true;
            return;
        }
        const qsizetype n = total;
        x.SetSqlType(ISC_SHORT(SQL_TEXT | nullBit));
        if (nullBit && !x.SqlInd()) x.SetIndSize(0, 2);
        if (!nullBit && x.SqlInd()) x.SetIndSize(0, 0);
        x.SetSqlLen(ISC_SHORT(n));
        // sqllen counts the text alone; the extra byte keeps the block from being empty.
        x.SetDataSize(0, n + 1);
        std::memcpy(x.SqlData(), value.constData(), size_t(n));
        v.FModified = true;
    });
}

// The variable's type decides the route: a blob gets a new blob, a date or time type gets parsed
// text, and the rest become SQL_TEXT.
void TIBXSQLVAR::StoreBytes(const QByteArray& value, bool utf8) {
    // An empty text is stored as NULL.
    if (value.isEmpty()) {
        SetIsNull(true);
        return;
    }
    switch (SQLType()) {
    case SQL_BLOB:
        SetBlobContent(value);
        return;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: {
        const QString text = TrimBlanks(utf8 ? QString::fromUtf8(value) : DecodeCodePage(value, CodePage()));
        TDateTime parsed;
        // The complete date and time form is tried first, then a date alone, then a time alone.
        // Text that fits none of them raises before the variable changes.
        if (!TryStrToDateTime(text, parsed) && !TryStrToDate(text, parsed) && !TryStrToTime(text, parsed))
            ConversionError();
        // The result is stored as a timestamp even where the variable was described as a plain
        // date or time.
        SetAsDateTime(parsed);
        return;
    }
    default:
        StoreText(value, utf8);
    }
}

void TIBXSQLVAR::SetAsRawByteString(const QByteArray& value) {
    StoreBytes(value, false);
}

void TIBXSQLVAR::SetAsString(const QString& value) {
    // Encoding runs before anything is stored, so a character missing from the connection's code
    // page raises and leaves the old value in place.
    StoreBytes(EncodeCodePage(value, CodePage()), CodePageIsUTF8());
}

void TIBXSQLVAR::SetAsUTF8String(const QString& value) {
    // The bytes are stored as UTF-8 whatever the connection's code page is, the counterpart of
    // AsUTF8String.
    StoreBytes(value.toUtf8(), true);
}

void TIBXSQLVAR::SetAsTrimString(const QString& value) {
    SetAsString(TrimRightBlanks(value));
}

void TIBXSQLVAR::SetAsBytes(const QByteArray& value) {
    // Blob content is binary, so it is passed on without any code page conversion.
    if (SQLType() == SQL_BLOB) {
        SetBlobContent(value);
        return;
    }
    // The bytes are text in the program's code page; where the connection
    // uses the same one they are stored as they are.
    if (CodePageIsUTF8()) {
        StoreBytes(value, true);
        return;
    }
    SetAsString(FromAnsi(value));
}

void TIBXSQLVAR::SetAsVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        SetIsNull(true);
        return;
    }
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Bool:
        SetAsBoolean(value.toBool());
        return;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        SetAsInteger(value.toInt());
        return;
    case QMetaType::UInt: {
        // Above 2^31 - 1 it would wrap in 32 bits.
        const uint v = value.toUInt();
        if (v > uint(std::numeric_limits<qint32>::max()))
            SetAsInt64(qint64(v));
        else
            SetAsInteger(qint32(v));
        return;
    }
    case QMetaType::LongLong:
        SetAsInt64(value.toLongLong());
        return;
    case QMetaType::Float:
    case QMetaType::Double:
        SetAsDouble(value.toDouble());
        return;
    case QMetaType::QString:
        SetAsString(value.toString());
        return;
    case QMetaType::QByteArray:
        SetAsBytes(value.toByteArray());
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A variant can hold an invalid date without being null itself, so the test at the top
        // does not catch this. The date and time cases below check for the same reason.
        if (!dt.isValid()) {
            SetIsNull(true);
            return;
        }
        SetAsDateTime(TDateTime::FromQDateTime(dt));
        return;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid()) {
            SetIsNull(true);
            return;
        }
        SetAsDateTime(TDateTime::FromQDate(d));
        return;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (!t.isValid()) {
            SetIsNull(true);
            return;
        }
        // A time of day becomes a fraction of day 0: 06:00 is 21600000 of 86400000 milliseconds,
        // or 0.25.
        SetAsDateTime(TDateTime(t.msecsSinceStartOfDay() / TDateTime::MSecsPerDay));
        return;
    }
    default:
        break;
    }
    // TBcd is a custom metatype whose id is assigned at run time, so it cannot be a case label and
    // is compared here.
    if (type == QMetaType::fromType<TBcd>()) {
        SetAsBcd(value.value<TBcd>());
        return;
    }
    // Objects and pointers have no value to store; everything else has no
    // column type.
    if (type.flags() & (QMetaType::PointerToQObject | QMetaType::IsPointer))
        RaiseClientError(ibxeNotPermitted);
    RaiseClientError(ibxeNotSupported);
}

void TIBXSQLVAR::SetSqlVar(const TSQLVAR& source) {
    // Taken first: the source may be one of the variables written.
    const XSQLVAR entry = *source.XSqlVar();
    const bool nullable = (entry.sqltype & 1) != 0;
    // A nullable source without an indicator counts as not null.
    const ISC_SHORT indicator = nullable && entry.sqlind ? *entry.sqlind : 0;
    // For SQL_VARYING sqllen leaves out the 2-byte count in front of the text, so it is added to
    // copy the whole value.
    const qsizetype size =
        std::max<qsizetype>(0, entry.sqllen) + ((entry.sqltype & ~1) == SQL_VARYING ? 2 : 0);
    const QByteArray bytes = entry.sqldata ? QByteArray(entry.sqldata, size) : QByteArray(size, '\0');
    ForEachSameName([&](TIBXSQLVAR& v) {
        TSQLVAR& x = *v.FXSQLVAR;
        XSQLVAR* target = x.XSqlVar();
        // The struct copy below also brings the source's pointers. The target's own are saved here
        // and put back after it, otherwise two variables would share one buffer.
        char* data = target->sqldata;
        ISC_SHORT* ind = target->sqlind;
        *target = entry;
        target->sqldata = data;
        target->sqlind = ind;
        // Nullability follows the source, so the indicator is created or dropped to agree with the
        // type just copied.
        if (nullable) {
            x.SetIndSize(0, 2);
            *x.SqlInd() = indicator;
        } else {
            x.SetIndSize(0, 0);
        }
        x.SetDataSize(0, std::max<qsizetype>(size, 1));
        std::memcpy(x.SqlData(), bytes.constData(), size_t(size));
        v.FModified = true;
    });
}

void TIBXSQLVAR::Assign(const TIBXSQLVAR& source) {
    if (source.IsNull()) {
        SetIsNull(true);
        return;
    }
    const int sourceType = source.SQLType();
    const int targetType = SQLType();
    // An array on either side is not transferred, and the target keeps its value.
    if (sourceType == SQL_ARRAY || targetType == SQL_ARRAY) return;
    if (sourceType != SQL_BLOB && targetType != SQL_BLOB) {
        // Without a blob the source's type, scale and bytes are taken over as they are, with no
        // conversion to the target's former type.
        SetSqlVar(source.SqlVar());
        return;
    }
    // A blob on either side: the stored bytes move as they are, no hooks.
    QByteArray bytes;
    if (sourceType == SQL_BLOB)
        bytes = source.StoredBlob();
    else if (sourceType == SQL_VARYING)
        bytes = source.TextBytes();
    else
        bytes = QByteArray(source.ValueBytes(std::max(0, source.Size())), std::max(0, source.Size()));
    // The content is written to a new blob of this statement instead of copying the id, because an
    // id has meaning only within its own database.
    if (targetType == SQL_BLOB) {
        if (bytes.isEmpty()) {
            SetIsNull(true);
            return;
        }
        SetAsQuad(CreateStoredBlob(bytes));
        return;
    }
    if (bytes.size() > MaxTextLength) RaiseClientError(ibxeStringTooLarge, {bytes.size(), MaxTextLength});
    TSQLVAR& x = *FXSQLVAR;
    // The type is set without the null bit and the indicator is dropped with it. Both steps belong
    // together, as the value cannot be NULL at this point.
    x.SetSqlType(SQL_TEXT);
    x.SetIndSize(0, 0);
    x.SetSqlLen(ISC_SHORT(bytes.size()));
    x.SetDataSize(0, std::max<qsizetype>(bytes.size(), 1));
    std::memcpy(x.SqlData(), bytes.constData(), size_t(bytes.size()));
    FModified = true;
}

// Blobs

namespace {
// The whole-content buffer the hooks work on, kept per thread between calls:
// a fresh block of a blob's size costs more to fault in than the copy itself.
// Very large ones are let go again.
char* ScratchBuffer(qint64 size) {
    constexpr qint64 KeptAtMost = 64 * 1024 * 1024;
    thread_local std::unique_ptr<char[]> block;
    thread_local qint64 capacity = 0;
    // Reallocates when the block is too small, or when a block above 64 MiB is no longer needed at
    // that size. With 100 MiB held, a request for 80 MiB reuses it, while one for 1 MiB replaces
    // it with a 1 MiB block.
    if (size > capacity || (capacity > KeptAtMost && size <= KeptAtMost)) {
        block.reset();
        block.reset(new char[size_t(size)]);
        capacity = size;
    }
    // The content is left over or uninitialised, so callers fill it before use. The pointer holds
    // until the next call on the same thread, which may replace the block.
    return block.get();
}
} // namespace

namespace {
// A new blob of size bytes in the statement's transaction, filled by
// write(lib, status, handle, hook) while it is open, then named in var.
// A lost connection handled without an exception leaves nothing to write to.
template <class F> void WriteNewBlobWith(TIBXSQLVAR& var, TIBSQL& sql, qint64 size, F&& write) {
    const TBufferOperationEvent& hook = sql.Database()->BeforeBufferWrite;
    // The write hook takes a 32-bit size.
    if (hook && size > std::numeric_limits<qint32>::max()) RaiseClientError(ibxeBlobCannotBeWritten);
    IGDSLibrary& lib = *sql.GDSLibrary();
    TStatusVector& status = sql.StatusVector();
    isc_blob_handle handle = 0;
    ISC_QUAD id{0, 0};
    if (sql.Call(lib.isc_create_blob2(status.data(), sql.DBHandle(), sql.TRHandle(), &handle, &id, 0, nullptr), true) > 0)
        return;
    WithOpenBlob(sql, lib, handle, [&] {
        write(lib, status, handle, hook);
        // The id is stored only after the content has been written. If writing raises, the blob is
        // closed and the variable still has its former value.
        var.SetAsQuad(id);
    });
}
} // namespace

void TIBXSQLVAR::WriteNewBlob(const char* bytes, qint64 size) {
    // Empty content becomes NULL and no blob is created, the same rule StoreBytes applies to text.
    if (size == 0) {
        SetIsNull(true);
        return;
    }
    WriteNewBlobWith(*this, *FSQL, size, [&](IGDSLibrary& lib, TStatusVector& status, isc_blob_handle& handle,
                                             const TBufferOperationEvent& hook) {
        if (hook) {
            // The hook works in place: on a copy, never on the caller's bytes.
            char* buffer = ScratchBuffer(size);
            std::memcpy(buffer, bytes, size_t(size));
            hook(buffer, qint32(size));
            WriteBlobFromBuffer(lib, status, &handle, buffer, size);
        } else {
            WriteBlobFromBuffer(lib, status, &handle, bytes, size);
        }
    });
}

void TIBXSQLVAR::LoadFromStream(QIODevice& stream) {
    if (!stream.isReadable()) throw EStreamError(QStringLiteral("Stream read error: the stream is not open"));
    // A sequential stream has no size or start to go back to: what it still
    // delivers is the content.
    const bool sequential = stream.isSequential();
    const QByteArray delivered = sequential ? stream.readAll() : QByteArray();
    const qint64 size = sequential ? delivered.size() : stream.size();
    if (size == 0) {
        SetIsNull(true);
        return;
    }
    // Bytes in memory go as they are.
    if (sequential) {
        WriteNewBlob(delivered.constData(), size);
        return;
    }
    // The whole buffer is taken from its first byte, whatever its current position. This matches
    // the seek to 0 that other random-access streams get below.
    if (auto* memory = qobject_cast<QBuffer*>(&stream)) {
        WriteNewBlob(memory->data().constData(), size);
        return;
    }
    WriteNewBlobWith(*this, *FSQL, size, [&](IGDSLibrary& lib, TStatusVector& status, isc_blob_handle& handle,
                                             const TBufferOperationEvent& hook) {
        if (!stream.seek(0))
            throw EStreamError(QStringLiteral("Stream read error: %1").arg(stream.errorString()));
        // A hook needs the complete content in memory at once. Without one the stream is passed on
        // directly, which avoids a buffer of the blob's full size.
        if (hook) {
            char* buffer = ScratchBuffer(size);
            ReadExactly(stream, buffer, size);
            hook(buffer, qint32(size));
            WriteBlobFromBuffer(lib, status, &handle, buffer, size);
        } else {
            WriteBlobFromStream(lib, status, &handle, stream, size);
        }
    });
}

void TIBXSQLVAR::SaveToStream(QIODevice& stream) const {
    // NULL leaves the stream untouched, and is answered even before the stream is checked for
    // writing.
    if (IsNull()) return;
    ISC_QUAD id = AsQuad();
    if (!stream.isWritable())
        throw EStreamError(QStringLiteral("Stream write error: the stream is not open"));
    TIBSQL& sql = *FSQL;
    isc_db_handle* db = sql.DBHandle();
    isc_tr_handle* tr = sql.TRHandle();
    IGDSLibrary& lib = *sql.GDSLibrary();
    TStatusVector& status = sql.StatusVector();
    isc_blob_handle handle = 0;
    if (sql.Call(lib.isc_open_blob2(status.data(), db, tr, &handle, &id, 0, nullptr), true) > 0) return;
    WithOpenBlob(sql, lib, handle, [&] {
        const char items[] = {isc_info_blob_total_length};
        char answer[9] = {};
        if (sql.Call(lib.isc_blob_info(status.data(), &handle, sizeof items, items, sizeof answer, answer),
                     true) > 0)
            return;
        // The answer is the item, a 2-byte length and the 4-byte value.
        if (answer[0] != isc_info_blob_total_length) RaiseClientError(ibxeBlobCannotBeRead);
        // The value starts at offset 3, behind the 1-byte item and the 2-byte length, and is
        // little-endian on every platform.
        const qint32 length = qFromLittleEndian<qint32>(answer + 3);
        if (length < 0) RaiseClientError(ibxeBlobCannotBeRead);
        // Nothing is written for an empty blob. Returning from the body still lets WithOpenBlob
        // close the handle.
        if (length == 0) return;
        const TBufferOperationEvent& hook = sql.Database()->AfterBufferRead;
        if (auto* memory = qobject_cast<QBuffer*>(&stream)) {
            // A memory stream takes the content straight into its own bytes at
            // its position; the hook then works there in place.
            QByteArray& data = memory->buffer();
            const qint64 at = memory->pos();
            const qsizetype oldSize = data.size();
            // The array grows only when the content runs past its end, so bytes behind a shorter
            // content stay. The address is taken after this step, since growing may move the data.
            if (at + length > data.size()) data.resize(at + length);
            try {
                ReadBlobToBuffer(lib, status, &handle, data.data() + at, length);
                if (hook) hook(data.data() + at, length);
            } catch (...) {
                // A failure restores the former size, so no half-read tail is left. Bytes already
                // overwritten below that size are not brought back.
                data.resize(oldSize);
                throw;
            }
            // Moves the position behind the content, as an ordinary write to the device would.
            memory->seek(at + length);
        } else if (hook) {
            char* buffer = ScratchBuffer(length);
            ReadBlobToBuffer(lib, status, &handle, buffer, length);
            hook(buffer, length);
            WriteExactly(stream, buffer, length);
        } else {
            ReadBlobToStream(lib, status, &handle, stream, length);
        }
    });
}

void TIBXSQLVAR::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    LoadFromStream(file);
}

void TIBXSQLVAR::SaveToFile(const QString& fileName) const {
    // Written beside the target and renamed over it at the end: a failure
    // leaves the old file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EStreamError(QStringLiteral("Cannot create file \"%1\". %2")
                               .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // An exception here skips the commit, and QSaveFile then discards its temporary file. A NULL
    // value writes nothing but is still committed, which gives an empty file.
    SaveToStream(file);
    if (!file.commit())
        throw EStreamError(QStringLiteral("Cannot create file \"%1\". %2")
                               .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

QByteArray TIBXSQLVAR::BlobContent() const {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A QBuffer takes the in-memory branch of SaveToStream, so the AfterBufferRead hook has run on
    // these bytes. StoredBlob returns them without it.
    SaveToStream(buffer);
    return buffer.data();
}

void TIBXSQLVAR::SetBlobContent(const QByteArray& bytes) {
    // Goes through WriteNewBlob, so the BeforeBufferWrite hook applies and empty content is stored
    // as NULL.
    WriteNewBlob(bytes.constData(), bytes.size());
}

// Reads the blob exactly as the server holds it. Assign pairs this with CreateStoredBlob so that
// content a hook has transformed is copied in its stored form and not transformed again.
QByteArray TIBXSQLVAR::StoredBlob() const {
    ISC_QUAD id = AsQuad();
    TIBSQL& sql = *FSQL;
    isc_db_handle* db = sql.DBHandle();
    isc_tr_handle* tr = sql.TRHandle();
    IGDSLibrary& lib = *sql.GDSLibrary();
    TStatusVector& status = sql.StatusVector();
    isc_blob_handle handle = 0;
    QByteArray bytes;
    if (sql.Call(lib.isc_open_blob2(status.data(), db, tr, &handle, &id, 0, nullptr), true) > 0) return bytes;
    WithOpenBlob(sql, lib, handle, [&] {
        TBlobInfo info;
        QueryBlobInfo(lib, status, &handle, info);
        if (info.TotalSize < 0) RaiseClientError(ibxeBlobCannotBeRead);
        // The total size is known before reading, so the array is allocated once and filled in a
        // single pass.
        bytes.resize(info.TotalSize);
        ReadBlobToBuffer(lib, status, &handle, bytes.data(), info.TotalSize);
    });
    return bytes;
}

ISC_QUAD TIBXSQLVAR::CreateStoredBlob(const QByteArray& bytes) {
    TIBSQL& sql = *FSQL;
    isc_db_handle* db = sql.DBHandle();
    isc_tr_handle* tr = sql.TRHandle();
    IGDSLibrary& lib = *sql.GDSLibrary();
    TStatusVector& status = sql.StatusVector();
    isc_blob_handle handle = 0;
    ISC_QUAD id{0, 0};
    // Raises where WriteNewBlobWith simply returns, because the caller would otherwise store the
    // zero id as if it named a blob.
    if (sql.Call(lib.isc_create_blob2(status.data(), db, tr, &handle, &id, 0, nullptr), true) > 0)
        RaiseClientError(ibxeBlobCannotBeWritten);
    WithOpenBlob(sql, lib, handle,
                 [&] { WriteBlobFromBuffer(lib, status, &handle, bytes.constData(), bytes.size()); });
    // The id was filled in by the create call, and it is returned only after the content is
    // written and the blob closed.
    return id;
}
